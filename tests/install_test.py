#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What `cmake --install` and `cpack -G DEB` make of a build tree: the files, the music kept
through --strip, the package's dependencies, and the packaged program run from a temporary
root, in a terminal under tmux, and recording with its media plugin."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from tmux_session import TmuxServer, wait_for

ARGS = None

LOADER, LOADER_MANUAL_PAGE = "bin/kelp-loader", "share/man/man6/kelp-loader.6.gz"
PROGRAM, DESKTOP_ENTRY, COPYRIGHT, ICON, MANUAL_PAGE = (
    "bin/kelp-intro",
    "share/applications/kelp-intro.desktop",
    "share/doc/kelp-intro/copyright",
    "share/icons/hicolor/256x256/apps/kelp-intro.png",
    "share/man/man6/kelp-intro.6.gz",
)
PLUGIN = None  # LIBDIR/kelp-intro/kelp-media.so, LIBDIR as the build tree was configured
INSTALLED = None
FFMPEG_LIBRARIES = ("libavformat", "libavcodec", "libswscale", "libswresample", "libavutil")


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def has_symbols(path):
    sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True, check=True).stdout
    return ".symtab" in sections


def install_libdir(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return re.search(r"(?m)^CMAKE_INSTALL_LIBDIR:PATH=(.*)$", f.read()).group(1)


def check_ffmpeg_listed(test, program):
    """--version of an installed program: FFmpeg's libraries, from the installed plugin."""
    r = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30)
    test.assertEqual(r.returncode, 0, r.stderr)
    for library in FFMPEG_LIBRARIES:
        test.assertRegex(r.stdout, r"(?m)^%s \d+\.\d+\.\d+$" % library)
    return r.stdout


class Install(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelp-install-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def install(self, *options):
        prefix = os.path.join(self.dir, "prefix" + "".join(options))
        subprocess.run(["cmake", "--install", ARGS.build, "--prefix", prefix, *options], check=True,
                       capture_output=True, timeout=120)
        return prefix

    def test_files_and_the_packed_program(self):
        prefix = self.install()
        self.assertEqual(files_under(prefix), INSTALLED)
        program = os.path.join(prefix, "bin/kelp-intro")
        self.assertEqual(read_bytes(program), read_bytes(ARGS.packed))  # appended data and all
        self.assertTrue(os.access(program, os.X_OK))
        check_ffmpeg_listed(self, program)
        subprocess.run(["desktop-file-validate", os.path.join(prefix, DESKTOP_ENTRY)], check=True)
        icon = read_bytes(os.path.join(prefix, ICON))
        self.assertEqual(icon[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(icon[16:24], bytes([0, 0, 1, 0, 0, 0, 1, 0]))  # 256 x 256, as its folder says
        page = subprocess.run(["gzip", "-dc", os.path.join(prefix, MANUAL_PAGE)], capture_output=True, text=True,
                              check=True).stdout
        self.assertTrue(page.startswith(".\\\" SPDX") and ".TH KELP-INTRO 6" in page)
        self.assertNotIn("@", page)  # every placeholder filled
        self.assertIn(os.path.join(prefix, "bin/kelp-intro"), page)
        self.assertIn(os.path.join(prefix, PLUGIN), page)
        self.assertIn("MIT License", read_bytes(os.path.join(prefix, COPYRIGHT)).decode())

    def test_loader_builds_from_the_installed_program(self):
        prefix = self.install("--strip")
        loader = os.path.join(prefix, LOADER)
        work = os.path.join(self.dir, "loader")
        subprocess.run([loader, "new", os.path.join(work, "d")], check=True, capture_output=True, timeout=60)
        out = os.path.join(work, "ours")
        subprocess.run([loader, "build", os.path.join(work, "d", "loader.toml"), "-o", out], check=True,
                       capture_output=True, timeout=60)
        info = subprocess.run([loader, "info", out], check=True, capture_output=True, text=True, timeout=60).stdout
        self.assertIn("OPENING.SCR", info)
        page = subprocess.run(["gzip", "-dc", os.path.join(prefix, LOADER_MANUAL_PAGE)], capture_output=True,
                              text=True, check=True).stdout
        self.assertIn(".TH KELP-LOADER 6", page)
        self.assertNotIn("@", page)

    def test_strip_keeps_the_music(self):
        self.assertTrue(has_symbols(ARGS.packed))
        prefix = self.install("--strip")
        self.assertEqual(files_under(prefix), INSTALLED)
        program = os.path.join(prefix, "bin/kelp-intro")
        self.assertFalse(has_symbols(program))
        self.assertIn(read_bytes(ARGS.module), read_bytes(program))
        self.assertTrue(has_symbols(os.path.join(ARGS.build, "kelp-media.so")))
        self.assertFalse(has_symbols(os.path.join(prefix, PLUGIN)))
        check_ffmpeg_listed(self, program)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kelp-deb-")
        subprocess.run(["cpack", "-G", "DEB", "-B", cls.dir, "--config", os.path.join(ARGS.build, "CPackConfig.cmake")],
                       check=True, capture_output=True, timeout=300)
        debs = [f for f in os.listdir(cls.dir) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.dir, debs[0])
        cls.root = os.path.join(cls.dir, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)
        cls.program = os.path.join(cls.root, "usr/bin/kelp-intro")
        cls.terminal = TmuxServer("kelp-deb-%d" % os.getpid())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_files_and_fields(self):
        listed = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True, check=True).stdout
        files = sorted(line.split()[-1] for line in listed.splitlines() if not line.startswith("d"))
        self.assertEqual(files, ["./usr/" + f for f in INSTALLED])
        self.assertEqual(self.field("Package"), "kelp-intro")
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertEqual(self.field("Section"), "games")
        # From the linked libraries, with the versions their symbols need.
        depends = self.field("Depends")
        for library in ("libc6", "libsdl2-2.0-0", "libxmp4", "libstdc++6"):
            self.assertRegex(depends, r"(^|, )%s \(>= [0-9][^)]*\)" % re.escape(library))
        # FFmpeg's, from the plugin alone, which the program no longer links.
        for library in FFMPEG_LIBRARIES:
            self.assertRegex(depends, r"(^|, )%s[0-9]+ \(>= [0-9][^)]*\)" % re.escape(library))
        self.assertFalse(has_symbols(self.program))
        self.assertFalse(has_symbols(os.path.join(self.root, "usr", PLUGIN)))

    def test_version_from_the_package(self):
        out = check_ffmpeg_listed(self, self.program)
        self.assertEqual(out.split("\n")[0], "kelp-intro " + ARGS.version)

    def test_recording_from_the_package(self):
        work = os.path.join(self.dir, "record")
        os.makedirs(work)
        r = subprocess.run([self.program, "--record", "show.mp4", "--size", "180x100", "--key-at", "0.1"], cwd=work,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stderr, r"show\.mp4 \(\S+ \+ aac, ")  # the codecs, named by the plugin
        self.assertEqual(read_bytes(os.path.join(work, "show.mp4"))[4:8], b"ftyp")

    # --- the program in a terminal -----------------------------------------------------------

    def run_in_terminal(self, options, work):
        os.makedirs(work)
        script = os.path.join(work, "run.sh")
        with open(script, "w") as f:
            f.write("cd %s\nSDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw %s %s\n"
                    "echo $? > exit.tmp && mv exit.tmp exit\nsleep 120\n" % (work, self.program, options))
        self.terminal.start("sh " + script)
        self.addCleanup(self.terminal.kill)

    def screen(self):
        return self.terminal.screen()

    def exit_code(self, work):
        path = os.path.join(work, "exit")
        return read_bytes(path).decode().strip() if os.path.exists(path) else None

    def test_terminal_run_with_a_key_plays_music(self):
        work = os.path.join(self.dir, "key")
        self.run_in_terminal("--terminal", work)
        wait_for("the opening picture", lambda: "kelp!" in self.screen(), 15)
        wait_for("credit line 1", lambda: "KELP! -- A Revolutionary New Art Group" in self.screen(), 20)
        self.terminal.run("send-keys", "-t", "k", "Space")
        wait_for("the end", lambda: self.exit_code(work) is not None, 40)
        self.assertEqual(self.exit_code(work), "0")
        # The stripped, packaged program still carries its music.
        samples = memoryview(read_bytes(os.path.join(work, "audio.raw"))).cast("h")
        first = samples[:3 * 88200]
        self.assertGreater((sum(x * x for x in first) / max(1, len(first))) ** 0.5, 300)

    def test_mute_opens_no_audio_device(self):
        work = os.path.join(self.dir, "mute")
        self.run_in_terminal("--terminal --mute", work)
        wait_for("the opening picture", lambda: "kelp!" in self.screen(), 15)
        pid = int(subprocess.run(["pgrep", "-n", "-f", "^" + re.escape(self.program)], capture_output=True,
                                 text=True).stdout.split()[0])
        os.kill(pid, signal.SIGTERM)
        wait_for("the end", lambda: self.exit_code(work) is not None, 15)
        self.assertEqual(self.exit_code(work), "0")
        self.assertFalse(os.path.exists(os.path.join(work, "audio.raw")))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--packed", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    PLUGIN = install_libdir(ARGS.build) + "/kelp-intro/kelp-media.so"
    INSTALLED = sorted([PROGRAM, PLUGIN, DESKTOP_ENTRY, COPYRIGHT, ICON, MANUAL_PAGE, LOADER, LOADER_MANUAL_PAGE])
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
