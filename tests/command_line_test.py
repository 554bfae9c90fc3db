#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real kelp-intro's command lines: exit status and first line of output, as a user meets
them, with no terminal on standard input and output and no display unless a case sets one;
and where it finds its media plugin, or not."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
USAGE = "Usage: kelp-intro [OPTION]..."
TRY = "Try 'kelp-intro --help' for more information."

# (command line, environment added, exit status, stream, its first line; None: check the start only)
CASES = [
    (["--help"], {}, 0, "stdout", USAGE),
    (["-h"], {}, 0, "stdout", USAGE),
    (["--sound=modern", "--help"], {}, 0, "stdout", USAGE),
    (["--version"], {}, 0, "stdout", "kelp-intro {version}"),
    (["-V"], {}, 0, "stdout", "kelp-intro {version}"),
    (["--bogus"], {}, 2, "stderr", "kelp-intro: unknown option '--bogus'"),
    (["-x"], {}, 2, "stderr", "kelp-intro: unknown option '-x'"),
    (["--sound=loud"], {}, 2, "stderr", "kelp-intro: --sound takes card or modern, not 'loud'"),
    (["--sound", "loud"], {}, 2, "stderr", "kelp-intro: --sound takes card or modern, not 'loud'"),
    (["--sound"], {}, 2, "stderr", "kelp-intro: --sound needs a value"),
    (["--mute=yes"], {}, 2, "stderr", "kelp-intro: unknown option '--mute=yes'"),
    (["show"], {}, 2, "stderr", "kelp-intro: unexpected argument 'show'"),
    (["--window", "--still", "1:x.png"], {}, 2, "stderr", "kelp-intro: a recording shows nothing and plays nothing"),
    (["--fps", "30"], {}, 2, "stderr", "kelp-intro: the recording options need an output"),
    # An empty value is no "no output": refused, never a show started.
    (["--record="], {}, 2, "stderr", "kelp-intro: --record needs a file name"),
    (["--record", ""], {}, 2, "stderr", "kelp-intro: --record needs a file name"),
    (["--audio="], {}, 2, "stderr", "kelp-intro: --audio needs a file name"),
    (["--log="], {}, 2, "stderr", "kelp-intro: --log needs a file name"),
    (["--frames="], {}, 2, "stderr", "kelp-intro: --frames needs a folder"),
    (["--still="], {}, 2, "stderr", "kelp-intro: --still takes SECONDS:FILE.png, SECONDS from 0 to 86400, not ''"),
    (["--still", "1:"], {}, 2, "stderr", "kelp-intro: --still takes SECONDS:FILE.png, SECONDS from 0 to 86400"),
    (["--still", "90000:a.png"], {}, 2, "stderr", "kelp-intro: --still takes SECONDS:FILE.png, SECONDS from 0 to 86400"),
    (["--still", "-1:a.png"], {}, 2, "stderr", "kelp-intro: --still takes SECONDS:FILE.png, SECONDS from 0 to 86400"),
    (["--still", "1:a.jpg"], {}, 2, "stderr", "kelp-intro: --still writes PNG only: the file must end in .png, not 'a.jpg'"),
    (["--still", "1:.png"], {}, 2, "stderr", "kelp-intro: --still writes PNG only: the file must end in .png, not '.png'"),
    (["--still", "1:png"], {}, 2, "stderr", "kelp-intro: --still writes PNG only"),
    (["--key-at", "x"], {}, 2, "stderr", "kelp-intro: --key-at takes machine seconds from 0 to 86400, not 'x'"),
    (["--log", "a", "--key-after-line", "0"], {}, 2, "stderr",
     "kelp-intro: --key-after-line takes a credit line from 1 to 20000 (16 is line 1 again), not '0'"),
    (["--log", "a", "--start-time", "noon"], {}, 2, "stderr",
     "kelp-intro: --start-time takes HH:MM:SS or HH:MM:SS.ss from 00:00:00 to 23:59:59.99, not 'noon'"),
    (["--start-time", "12:00:00"], {}, 2, "stderr", "kelp-intro: the recording options need an output"),
    (["--terminal"], {}, 1, "stderr", "kelp-intro: cannot use the terminal: standard input and output must be a terminal"),
    (["--terminal", "--mute"], {"DISPLAY": ":0"}, 1, "stderr", "kelp-intro: cannot use the terminal"),
    (["--window"], {}, 1, "stderr", "kelp-intro: cannot open a window: no display"),
    (["--window", "--fullscreen", "--mute"], {}, 1, "stderr", "kelp-intro: cannot open a window: no display"),
    (["--window"], {"DISPLAY": ":kelp-none", "SDL_VIDEODRIVER": "x11"}, 1, "stderr", "kelp-intro: cannot open a window: "),
    ([], {}, 1, "stderr", "kelp-intro: needs a display (no display) or a terminal on standard input and output"),
    (["--mute"], {}, 1, "stderr", "kelp-intro: needs a display (no display) or a terminal"),
]


class CommandLines(unittest.TestCase):
    def test_table(self):
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        if ARGS.sanitized:
            # SDL's video start leaves libdbus's connection behind at exit: not ours to check.
            suppressions = tempfile.NamedTemporaryFile("w", suffix=".supp")
            self.addCleanup(suppressions.close)
            suppressions.write("leak:libdbus-1.so\n")
            suppressions.flush()
            base["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + suppressions.name
        for args, env, status, stream, first in CASES:
            with self.subTest(args=args, env=env):
                r = subprocess.run([ARGS.binary] + args, env=dict(base, **env), stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=30)
                self.assertEqual(r.returncode, status, r.stderr)
                out = r.stdout if stream == "stdout" else r.stderr
                other = r.stderr if stream == "stdout" else r.stdout
                self.assertTrue(out.split("\n")[0].startswith(first.format(version=ARGS.version)), out)
                self.assertEqual(other, "")
                if status == 2:  # one line and where to look, not the whole usage
                    self.assertEqual(out.split("\n")[1:], [TRY, ""])
                elif status == 1:
                    self.assertEqual(len(out.strip().split("\n")), 1, out)

    def test_help_names_keys_and_exit_statuses(self):
        out = subprocess.run([ARGS.binary, "--help"], capture_output=True, text=True, timeout=30).stdout
        for needed in ("--window", "--terminal", "--fullscreen", "--mute", "--sound MODE", "Keys:", "Alt+Enter", "Alt+S", "Alt+P", "Alt+=", "Alt+-", "Alt+M",
                       "Exit status:", "2 the command line was wrong"):
            self.assertIn(needed, out)

    def test_help_fits_80_columns(self):
        out = subprocess.run([ARGS.binary, "--help"], capture_output=True, text=True, timeout=30).stdout
        for line in out.splitlines():
            self.assertLessEqual(len(line), 79, line)  # the 80th column wraps in some terminals
            self.assertNotIn("\t", line)

    def test_help_and_version_on_a_full_disk_fail(self):
        # A shell script that trusts `kelp-intro --help > file` must learn that nothing was written.
        for option in ("--help", "--version"):
            with self.subTest(option=option), open("/dev/full", "w") as full:
                r = subprocess.run([ARGS.binary, option], stdout=full, stderr=subprocess.PIPE, text=True, timeout=30)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertRegex(r.stderr, r"^kelp-intro: cannot write the (help|version): No space left on device\n$")

    def test_version_names_the_licences(self):
        out = subprocess.run([ARGS.binary, "--version"], capture_output=True, text=True, timeout=30).stdout
        for line in out.splitlines():
            self.assertLessEqual(len(line), 79, line)
        self.assertIn("MIT", out)
        self.assertIn("GPL-2", out)  # the console font it carries

    def test_version_names_the_libraries(self):
        out = subprocess.run([ARGS.binary, "--version"], capture_output=True, text=True, timeout=30).stdout
        self.assertRegex(out, r"(?m)^SDL \d+\.\d+\.\d+$")
        self.assertRegex(out, r"(?m)^libxmp \d+\.\d+\.\d+$")
        self.assertRegex(out, r"(?m)^libavformat \d+\.\d+\.\d+$")  # from the plugin beside it


class MediaPlugin(unittest.TestCase):
    """FFmpeg's libraries come from kelp-media.so, looked for only at fixed places beside the
    program's real path: without a usable one, the outputs that need it are refused and the
    others work."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelp-plugin-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.bin = os.path.join(self.dir, "bin")
        self.work = os.path.join(self.dir, "work")
        os.makedirs(self.bin)
        os.makedirs(self.work)
        self.program = os.path.join(self.bin, "kelp-intro")
        shutil.copy2(ARGS.binary, self.program)
        self.beside = os.path.join(self.bin, "kelp-media.so")
        self.built_plugin = os.path.join(os.path.dirname(os.path.realpath(ARGS.binary)), "kelp-media.so")

    def run_program(self, program, *args):
        return subprocess.run([program, *args], cwd=self.work, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)

    def test_without_a_usable_plugin_recordings_are_refused_and_stills_work(self):
        refused = "kelp-intro: recording needs FFmpeg's libraries: "

        def junk():
            with open(self.beside, "w") as f:
                f.write("not a library\n")

        # (case, what is put in place, what the refusal says after its start)
        cases = [
            ("missing", lambda: None, "found neither "),
            ("not a library", junk, self.beside + ": "),
            ("from another build", lambda: shutil.copy(ARGS.stale_plugin, self.beside),
             self.beside + ": from another build"),
            ("only in the current directory", lambda: shutil.copy(self.built_plugin, self.work), "found neither "),
        ]
        for case, put, says in cases:
            with self.subTest(case=case):
                for f in os.listdir(self.work):
                    os.remove(os.path.join(self.work, f))
                if os.path.exists(self.beside):
                    os.remove(self.beside)
                put()
                before = sorted(os.listdir(self.work))
                for args in (["--record", "x.mp4"], ["--audio", "x.wav"], ["--log", "x.jsonl", "--audio", "x.flac"]):
                    r = self.run_program(self.program, *args, "--key-at", "0.1")
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(r.stdout, "")
                    self.assertTrue(r.stderr.startswith(refused + says), r.stderr)
                    self.assertEqual(len(r.stderr.strip().split("\n")), 1, r.stderr)
                    self.assertEqual(sorted(os.listdir(self.work)), before)  # nothing left behind
                if case == "missing":
                    self.assertIn(self.beside, r.stderr)  # and the installed place before it

                r = self.run_program(self.program, "--version")
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = r.stdout.splitlines()
                self.assertEqual(lines[0], "kelp-intro " + ARGS.version)
                self.assertRegex(lines[1], r"^SDL \d+\.\d+\.\d+$")
                self.assertRegex(lines[2], r"^libxmp \d+\.\d+\.\d+$")
                self.assertTrue(lines[3].startswith("FFmpeg's libraries: not available ("), lines[3])
                self.assertEqual(lines[4], "", r.stdout)  # then the licences
                self.assertTrue(lines[5].startswith("Licences: "), r.stdout)

                r = self.run_program(self.program, "--still", "1:a.png", "--key-at", "0.1")
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(os.path.join(self.work, "a.png"), "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_found_beside_the_programs_real_path(self):
        # Through a link in another folder, the program still finds the plugin beside its file.
        link = os.path.join(self.dir, "link")
        os.symlink(os.path.realpath(ARGS.binary), link)
        r = self.run_program(link, "--version")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"(?m)^libavformat \d+\.\d+\.\d+$")
        # A copy of both records wherever they are put.
        shutil.copy(self.built_plugin, self.beside)
        r = self.run_program(self.program, "--record", "x.mp4", "--size", "180x100", "--key-at", "0.1")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.work, "x.mp4"), "rb") as f:
            self.assertEqual(f.read(12)[4:8], b"ftyp")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--stale-plugin", required=True)
    parser.add_argument("--sanitized", action="store_true")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
