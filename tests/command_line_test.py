#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real kelp-intro's command lines: exit status and first line of output, as a user meets
them, with no terminal on standard input and output and no display unless a case sets one."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None
USAGE = "Usage: kelp-intro [OPTION]..."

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
                if status == 2:  # one line, a blank line, then the usage
                    self.assertEqual(out.split("\n")[1:3], ["", USAGE])
                elif status == 1:
                    self.assertEqual(len(out.strip().split("\n")), 1, out)

    def test_help_names_keys_and_exit_statuses(self):
        out = subprocess.run([ARGS.binary, "--help"], capture_output=True, text=True, timeout=30).stdout
        for needed in ("--window", "--terminal", "--fullscreen", "--mute", "--sound MODE", "Keys:", "Alt+Enter",
                       "Exit status:", "2 the command line was wrong"):
            self.assertIn(needed, out)

    def test_version_names_the_libraries(self):
        out = subprocess.run([ARGS.binary, "--version"], capture_output=True, text=True, timeout=30).stdout
        self.assertRegex(out, r"(?m)^SDL \d+\.\d+\.\d+$")
        self.assertRegex(out, r"(?m)^libxmp \d+\.\d+\.\d+$")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--sanitized", action="store_true")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
