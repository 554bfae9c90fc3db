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

from tmux_session import OPENING_TAG, TmuxServer, wait_for

ARGS = None

APP_ID = "org.kelp_intro.KelpIntro"
LOADER, LOADER_MANUAL_PAGE = "bin/kelp-loader", "share/man/man6/kelp-loader.6.gz"
LOADER_COMPLETION = "share/bash-completion/completions/kelp-loader"
PROGRAM, DESKTOP_ENTRY, METAINFO, COPYRIGHT, CHANGELOG, COMPLETION, MANUAL_PAGE = (
    "bin/kelp-intro",
    "share/applications/%s.desktop" % APP_ID,
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/doc/kelp-intro/copyright",
    "share/doc/kelp-intro/changelog.gz",
    "share/bash-completion/completions/kelp-intro",
    "share/man/man6/kelp-intro.6.gz",
)
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# The info and pedantic tags lintian may still give the package, each for a reason.
LINTIAN_EXPLAINED = {
}
ICONS = ["share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in ICON_SIZES]
PLUGIN = None  # lib/TRIPLET/kelp-intro/kelp-media.so, as the build tree was configured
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


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return re.search(r"(?m)^%s:\w+=(.*)$" % name, f.read()).group(1)


def check_icons(test, prefix):
    """Every hicolor size: a PNG of that size with an alpha channel, transparent in its corners."""
    for size, icon in zip(ICON_SIZES, ICONS):
        path = os.path.join(prefix, icon)
        data = read_bytes(path)
        test.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n", icon)
        test.assertEqual(data[16:24], size.to_bytes(4, "big") * 2, icon)
        test.assertEqual(data[25], 6, icon)  # colour type: RGB with alpha
        corner = subprocess.run(["convert", path, "-format", "%[fx:int(255*p{0,0}.a)] %[fx:int(255*p{"
                                 + str(size // 2) + "," + str(size // 2) + "}.a)]", "info:"],
                                capture_output=True, text=True, check=True).stdout.split()
        test.assertEqual(corner, ["0", "255"], icon)  # a transparent band, an opaque picture


def check_ffmpeg_listed(test, program):
    """--version of an installed program: FFmpeg's libraries, from the installed plugin."""
    r = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30)
    test.assertEqual(r.returncode, 0, r.stderr)
    for library in FFMPEG_LIBRARIES:
        test.assertRegex(r.stdout, r"(?m)^%s \d+\.\d+\.\d+$" % library)
    return r.stdout


def check_copyright(test, text):
    """Debian's machine-readable form: our code MIT, the font GPL-2 from console-data, the page's
    static libraries LGPL-2.1+, each licence given once in full or by its common-licenses file."""
    test.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
    stanzas = [dict(re.findall(r"(?m)^(\w[\w-]*): ?(.*)$", block)) for block in text.split("\n\n")]
    licence_of = {s["Files"]: s["License"] for s in stanzas if "Files" in s}
    test.assertEqual(licence_of["*"], "MIT")
    font = [s for s in stanzas if s.get("License") == "GPL-2" and "Files" in s]
    test.assertEqual(len(font), 1)
    test.assertIn("default8x16", text)
    test.assertIn("console-data", text)
    test.assertEqual(sorted(f for f, l in licence_of.items() if l == "LGPL-2.1+"),
                     ["build-web/cache/libsoxr-source/*", "build-web/cache/libxmp/*"])
    standalone = sorted(s["License"] for s in stanzas if "License" in s and "Files" not in s)
    test.assertEqual(standalone, ["GPL-2", "LGPL-2.1+", "MIT"])
    test.assertIn("/usr/share/common-licenses/GPL-2", text)
    test.assertIn("/usr/share/common-licenses/LGPL-2.1", text)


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
        with open(os.path.join(prefix, DESKTOP_ENTRY)) as f:
            entry = f.read()
        self.assertIn("\nIcon=%s\n" % APP_ID, entry)
        self.assertIn("\nCategories=Game;Amusement;\n", entry)
        # Validated as software centres read it, without the network.
        r = subprocess.run(["appstreamcli", "validate", "--no-net", os.path.join(prefix, METAINFO)],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(os.path.join(prefix, METAINFO)) as f:
            metainfo = f.read()
        self.assertIn("<id>%s</id>" % APP_ID, metainfo)
        self.assertIn('<release version="%s"' % ARGS.version, metainfo)
        self.assertIn("<launchable type=\"desktop-id\">%s.desktop</launchable>" % APP_ID, metainfo)
        check_icons(self, prefix)
        page = subprocess.run(["gzip", "-dc", os.path.join(prefix, MANUAL_PAGE)], capture_output=True, text=True,
                              check=True).stdout
        self.assertTrue(page.startswith(".\\\" SPDX") and ".TH KELP-INTRO 6" in page)
        self.assertNotIn("@", page)  # every placeholder filled
        self.assertIn(os.path.join(prefix, "bin/kelp-intro"), page)
        self.assertIn(os.path.join(prefix, PLUGIN), page)
        check_copyright(self, read_bytes(os.path.join(prefix, COPYRIGHT)).decode())
        changelog = subprocess.run(["gzip", "-dc", os.path.join(prefix, CHANGELOG)], capture_output=True, text=True,
                                   check=True).stdout
        self.assertTrue(changelog.startswith("kelp-intro (%s) unstable; urgency=medium\n" % ARGS.version), changelog)
        self.assertIn("\n -- %s  " % cache_value(ARGS.build, "KELP_MAINTAINER"), changelog)

    def test_bash_completion(self):
        prefix = self.install()
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        for name in ("show.mp4", "show.txt", "a.png", "b.jpg", "song.flac", "loader.toml"):
            open(os.path.join(work, name), "w").close()
        os.makedirs(os.path.join(work, "frames"))

        def complete_for(program, function):
            script = os.path.join(prefix, "share/bash-completion/completions", program)

            def complete(*words):
                """COMPREPLY for the last word, with the words as bash splits them (at ':' too)."""
                line = program + " " + " ".join(words).replace(" : ", ":").replace(" :", ":")
                r = subprocess.run(["bash", "-c", 'source /usr/share/bash-completion/bash_completion; source "$1"; '
                                    'COMP_LINE="$2"; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(%s "${@:3}"); '
                                    'COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); %s; printf "%%s\\n" "${COMPREPLY[@]}"'
                                    % (program, function), "complete", script, line, *words], cwd=work,
                                   capture_output=True, text=True, check=True)
                return sorted(x for x in r.stdout.split("\n") if x)
            return complete

        self.assertEqual(os.path.join(prefix, COMPLETION), os.path.join(prefix, "share/bash-completion/completions",
                                                                       "kelp-intro"))
        complete = complete_for("kelp-intro", "_kelp_intro")
        cases = [
            (["--so"], ["--sound="]),
            (["--sound", ""], ["card", "modern"]),
            (["--sound", "m"], ["modern"]),
            (["--record", ""], ["frames", "show.mp4"]),
            (["--audio", ""], ["frames", "song.flac"]),
            (["--frames", ""], ["frames"]),
            (["--still", "1", ":", ""], ["a.png", "frames"]),  # the file after SECONDS:
            (["--key-after-line", "1"], ["1", "10", "11", "12", "13", "14", "15"]),
            (["--help", ""], []),
        ]
        for words, want in cases:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), want)
        # Every long option --help names is completed.
        listed = set(re.findall(r"(?m)^\s+(?:-\w, )?(--[\w-]+)", subprocess.run(
            [ARGS.packed, "--help"], capture_output=True, text=True).stdout))
        offered = {o.rstrip("=") for o in complete("--")}
        self.assertEqual(offered, listed)
        # kelp-loader: its commands, then each command's files.
        loader = complete_for("kelp-loader", "_kelp_loader")
        for words, want in [
            ([""], ["build", "extract", "info", "new", "web"]),
            (["b"], ["build"]),
            (["build", ""], ["frames", "loader.toml"]),
            (["build", "loader.toml", "-o", "s"], ["show.mp4", "show.txt", "song.flac"]),
            (["new", ""], ["frames"]),
            (["web", "x", ""], ["frames"]),
            (["--f"], ["--force"]),
        ]:
            with self.subTest(program="kelp-loader", words=words):
                self.assertEqual(loader(*words), want)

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


def packaged(path):
    """Where the package puts an installed file: its programs in games/, as its section asks."""
    return "games/" + os.path.basename(path) if path in (PROGRAM, LOADER) else path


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
        cls.program = os.path.join(cls.root, "usr/games/kelp-intro")  # Section games
        cls.terminal = TmuxServer("kelp-deb-%d" % os.getpid())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_loader_finds_the_packaged_program(self):
        loader = os.path.join(self.root, "usr", packaged(LOADER))
        work = tempfile.mkdtemp(prefix="kelp-deb-loader-")
        self.addCleanup(shutil.rmtree, work, True)
        subprocess.run([loader, "new", os.path.join(work, "d")], check=True, capture_output=True, timeout=60)
        out = os.path.join(work, "ours")
        subprocess.run([loader, "build", os.path.join(work, "d", "loader.toml"), "-o", out], check=True,
                       capture_output=True, timeout=60)
        # Its program part is the packaged program's, up to where the packer appends.
        self.assertEqual(read_bytes(out)[:4096], read_bytes(self.program)[:4096])

    def test_files_and_fields(self):
        listed = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True, check=True).stdout
        files = sorted(line.split()[-1] for line in listed.splitlines() if not line.startswith("d"))
        self.assertEqual(files, sorted("./usr/" + packaged(f) for f in INSTALLED))
        self.assertEqual(self.field("Package"), "kelp-intro")
        self.assertEqual(self.field("Version"), ARGS.version)
        self.assertEqual(self.field("Section"), "games")
        self.assertEqual(self.field("Maintainer"), cache_value(ARGS.build, "KELP_MAINTAINER"))
        check_copyright(self, read_bytes(os.path.join(self.root, "usr", COPYRIGHT)).decode())
        # From the linked libraries, with the versions their symbols need.
        depends = self.field("Depends")
        for library in ("libc6", "libsdl2-2.0-0", "libxmp4", "libstdc++6"):
            self.assertRegex(depends, r"(^|, )%s \(>= [0-9][^)]*\)" % re.escape(library))
        # FFmpeg's, from the plugin alone, which the program no longer links.
        for library in FFMPEG_LIBRARIES:
            self.assertRegex(depends, r"(^|, )%s[0-9]+ \(>= [0-9][^)]*\)" % re.escape(library))
        self.assertFalse(has_symbols(self.program))
        self.assertFalse(has_symbols(os.path.join(self.root, "usr", PLUGIN)))

    def test_hardened_and_clean_binaries(self):
        for path in (self.program, os.path.join(self.root, "usr", PLUGIN)):
            with self.subTest(path=os.path.basename(path)):
                dynamic = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True,
                                         check=True).stdout
                self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags: NOW")  # -z now
                headers = subprocess.run(["readelf", "-l", "-W", path], capture_output=True, text=True,
                                         check=True).stdout
                self.assertIn("GNU_RELRO", headers)
                sections = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True,
                                          check=True).stdout
                self.assertNotIn(" .comment ", sections)
                symbols = subprocess.run(["readelf", "--dyn-syms", "-W", path], capture_output=True, text=True,
                                         check=True).stdout
                self.assertIn("__stack_chk_fail", symbols)  # -fstack-protector-strong
        self.assertRegex(subprocess.run(["readelf", "--dyn-syms", "-W", self.program], capture_output=True,
                                        text=True, check=True).stdout, r"__\w+_chk@")  # _FORTIFY_SOURCE

    def test_no_maintainer_scripts_for_a_private_plugin(self):
        control = os.path.join(self.dir, "control")
        subprocess.run(["dpkg-deb", "-e", self.deb, control], check=True)
        for name in os.listdir(control):
            self.assertNotIn(b"ldconfig", read_bytes(os.path.join(control, name)), name)

    def test_lintian_pedantic(self):
        r = subprocess.run(["lintian", "--pedantic", "--display-info", "--no-tag-display-limit", self.deb],
                           capture_output=True, text=True, timeout=240)
        tags = [line for line in r.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        for line in tags:
            self.assertTrue(line.startswith(("I: ", "P: ")), "\n".join(tags))
            tag = line.split()[2]
            self.assertIn(tag, LINTIAN_EXPLAINED, line)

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
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 15)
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
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 15)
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
    PLUGIN = cache_value(ARGS.build, "KELP_MEDIA_PLUGIN_DIR") + "/kelp-media.so"
    INSTALLED = sorted([PROGRAM, PLUGIN, DESKTOP_ENTRY, METAINFO, COPYRIGHT, CHANGELOG, COMPLETION, MANUAL_PAGE,
                        LOADER, LOADER_MANUAL_PAGE, LOADER_COMPLETION]
                       + ICONS)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
