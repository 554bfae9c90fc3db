#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real kelp-loader as a group uses it: a starter folder built unchanged gives the same
show as kelp-intro, frame for frame; info and extract take an intro apart and put it back
byte for byte; every bad input is one line naming the file and the place, exit 1 and no
output file; a wrong command line exits 2."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def run(*args, cwd=None):
    return subprocess.run([ARGS.loader] + list(args), capture_output=True, text=True, timeout=60, cwd=cwd,
                          stdin=subprocess.DEVNULL)


def r_offset(info, name):
    """The offset `kelp-loader info` lists for the entry `name`."""
    for line in info.splitlines():
        if line.split()[:1] == [name]:
            return line.split()[2].rstrip(",")
    raise AssertionError("no entry " + name)


class Loader(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelp-loader-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def starter(self, name="d"):
        r = run("new", self.path(name))
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.path(name)

    def build(self, description, output):
        return run("build", description, "-o", output)

    def test_starter_built_unchanged_shows_what_kelp_intro_shows(self):
        d = self.starter()
        self.assertEqual(sorted(os.listdir(d)),
                         ["backdrop.art", "credits.txt", "end.txt", "kelpbed.gdm", "loader.toml", "opening.art"])
        # Same length of path for both: the machine reads its own path byte by byte.
        ours, theirs = self.path("x"), self.path("k")
        r = self.build(os.path.join(d, "loader.toml"), ours)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        shutil.copy(ARGS.intro, theirs)
        logs = []
        for program in (ours, theirs):
            log = program + ".jsonl"
            r = subprocess.run([program, "--log", log], capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(log, "rb") as f:
                logs.append(f.read())
        self.assertGreater(len(logs[0]), 0)
        self.assertTrue(logs[0] == logs[1], "the built loader's frame log differs from kelp-intro's")

    def test_info_lists_what_a_loader_carries(self):
        d = self.starter()
        x = self.path("x")
        self.assertEqual(self.build(os.path.join(d, "loader.toml"), x).returncode, 0)
        r = run("info", x)
        self.assertEqual(r.returncode, 0, r.stderr)
        for expected in ['title "Kelp Text/SB Loader"', "OPENING.SCR", "BACKDROP.SCR", "CREDITS.TXT", "END.TXT",
                         "4 channels", "opening: 80x25, its own", "  1: KELP! -- A Revolutionary New Art Group"]:
            self.assertIn(expected, r.stdout)
        r = run("info", ARGS.intro)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("opening: 80x25, the compiled-in one", r.stdout)
        self.assertNotIn("OPENING.SCR", r.stdout)
        # A record whose length word does not match its entry: one line, exit 1.
        with open(x, "rb") as f:
            data = bytearray(f.read())
        at = int(r_offset(run("info", x).stdout, "OPENING.SCR"))
        data[at + 4] ^= 0x40
        with open(x, "wb") as f:
            f.write(data)
        r = run("info", x)
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stderr, r"^kelp-loader: %s: OPENING.SCR: the record's length word does not match its "
                         r"\d+ bytes\n$" % re.escape(x))

    def test_extract_and_build_again_gives_the_same_file(self):
        d = self.starter()
        x, y = self.path("x"), self.path("y")
        self.assertEqual(self.build(os.path.join(d, "loader.toml"), x).returncode, 0)
        r = run("extract", x, self.path("back"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("opening.bin", os.listdir(self.path("back")))
        r = self.build(self.path("back", "loader.toml"), y)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(x, "rb") as a, open(y, "rb") as b:
            self.assertTrue(a.read() == b.read(), "extracted and built again, the loader differs")

    def test_xbin_palette_font_and_ice_survive_extract_and_build(self):
        d = self.starter()
        header = b"XBIN\x1a" + bytes([80, 0, 25, 0, 16, 0x01 | 0x02 | 0x08])
        palette = bytes((i * 5) % 64 for i in range(48))
        font = bytes((ch + y) % 256 for ch in range(256) for y in range(16))
        cells = bytes(v for i in range(80 * 25) for v in (0x41 + i % 26, (i * 7) % 256))
        with open(os.path.join(d, "ours.xb"), "wb") as f:
            f.write(header + palette + font + cells)
        toml = os.path.join(d, "loader.toml")
        with open(toml) as f:
            text = f.read()
        with open(toml, "w") as f:
            f.write(text.replace('backdrop = "backdrop.art"', 'backdrop = "ours.xb"'))
        x, y = self.path("x"), self.path("y")
        r = self.build(toml, x)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("backdrop: 80x25, its own, iCE colours (bright backgrounds), own palette, own font",
                      run("info", x).stdout)
        self.assertEqual(run("extract", x, self.path("back")).returncode, 0)
        self.assertEqual(self.build(self.path("back", "loader.toml"), y).returncode, 0)
        with open(x, "rb") as a, open(y, "rb") as b:
            self.assertTrue(a.read() == b.read(), "extracted and built again, the loader differs")

    def test_web_writes_the_page_and_the_loader(self):
        d = self.starter()
        x = self.path("x")
        self.assertEqual(self.build(os.path.join(d, "loader.toml"), x).returncode, 0)
        page = self.path("built-page")
        os.makedirs(page)
        names = ["index.html", "kelp-page.js", "kelp-audio-worklet.js", "kelp-intro.js", "kelp-intro.wasm"]
        for name in names:
            with open(os.path.join(page, name), "w") as f:
                f.write("<html><head>\n<title>t</title>\n</head></html>\n" if name == "index.html" else name)
        out = self.path("site")
        r = run("web", x, out, "--page", page)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(out)), sorted(names + ["kelp-loader.bin"]))
        with open(os.path.join(out, "index.html")) as f:
            self.assertIn('<meta name="kelp-loader" content="kelp-loader.bin">\n</head>', f.read())
        with open(x, "rb") as a, open(os.path.join(out, "kelp-loader.bin"), "rb") as b:
            self.assertTrue(a.read() == b.read())
        # Without a built page, or of a file that is no intro: one line, nothing written.
        os.remove(os.path.join(page, "kelp-intro.wasm"))
        r = run("web", x, self.path("site2"), "--page", page)
        self.assertEqual(r.returncode, 1)
        self.assertIn("kelp-intro.wasm: the page is not built there", r.stderr)
        self.assertFalse(os.path.exists(self.path("site2")))
        r = run("web", os.path.join(d, "credits.txt"), self.path("site3"), "--page", page)
        self.assertEqual(r.returncode, 1)
        self.assertIn("not an intro file", r.stderr)

    def test_real_pieces_need_a_row_window_when_taller(self):
        piece = os.path.join(ARGS.realart, "burps", "bs-alove.ans")
        if not os.path.exists(piece):
            self.skipTest("no real pieces at " + ARGS.realart)
        d = self.starter()
        toml = os.path.join(d, "loader.toml")
        with open(toml) as f:
            text = f.read()
        with open(toml, "w") as f:
            f.write(text.replace('opening = "opening.art"', 'opening = "%s"' % piece))
        out = self.path("x")
        r = self.build(toml, out)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.strip(), "kelp-loader: %s: the picture is 80x59 (columns x rows), taller than "
                         "the screen's 25 rows: give opening_first_row to choose the rows shown" % piece)
        self.assertFalse(os.path.exists(out))
        with open(toml, "a") as f:
            f.write("opening_first_row = 20\n")
        r = self.build(toml, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("opening: 80x25, its own", run("info", out).stdout)


# (file to change, its new text or a function of the old, the error's expected text after
# "kelp-loader: "; {d} is the folder)
BAD_INPUTS = [
    ("loader.toml", lambda t: t.replace("title =", "title = = "), "{d}/loader.toml:3:9: "),
    ("loader.toml", lambda t: t.replace('group = "Kelp"', 'group = "' + "K" * 21 + '"'),
     "{d}/loader.toml:5:9: 'group' has 21 characters, at most 20"),
    ("loader.toml", lambda t: t.replace('author = "Multiple Artists"', 'author = "Art \u20ac"'),
     "{d}/loader.toml:4:15: 'author': character U+20AC is not in code page 437"),
    ("loader.toml", lambda t: t.replace("date = 1995-08-20", 'date = "1995"'),
     "{d}/loader.toml:6:8: 'date' must be a date such as 1995-08-20"),
    ("loader.toml", lambda t: t.replace('module = "kelpbed.gdm"', ""), "{d}/loader.toml: the key 'module' is missing"),
    ("loader.toml", lambda t: t + "colour = 3\n", "{d}/loader.toml:14:10: unknown key 'colour'"),
    ("loader.toml", lambda t: t + "opening_first_row = 0\n",
     "{d}/loader.toml:14:21: 'opening_first_row' must be a row number from 1"),
    ("loader.toml", lambda t: t + "opening_first_row = 2\n",
     "{d}/opening.art: the picture is 80x25 (columns x rows): opening_first_row 2 is past its last possible "
     "first row, 1"),
    ("credits.txt", lambda t: t + "a sixteenth line\n",
     "{d}/credits.txt:16:1: the credits need exactly 15 lines, the file has 16"),
    ("credits.txt", lambda t: t.replace("---", "-" * 81, 1),
     "{d}/credits.txt:12:81: the line is 81 columns wide, at most 80"),
    ("credits.txt", lambda t: t.replace("Greetz", "Gr\u00fc\u00dfe \u2603", 1),
     "{d}/credits.txt:3:7: character U+2603 is not in code page 437"),
    ("credits.txt", lambda t: t.replace("Greetz", "Gr\udcff", 1),
     "{d}/credits.txt:3:3: malformed UTF-8"),
    ("end.txt", lambda t: t + "\n" * 3, "{d}/end.txt:26:1: the end screen has 26 rows, at most 25"),
    ("narrow.xb", "XBIN\x1a\x46\x00\x01\x00\x10\x00" + "a\x07" * 70,
     "{d}/narrow.xb: the picture is 70x1 (columns x rows); the intro shows pictures 80 columns wide"),
    ("opening.art", lambda t: t.replace("[attrs]", "[attrs]\n!"), "{d}/opening.art: line "),
    ("kelpbed.gdm", "not a module", "{d}/kelpbed.gdm: not a MOD, S3M or GDM module"),
    ("tune.mod", "M.K.", "{d}/tune.mod: not a MOD, S3M or GDM module"),
    ("bad.xb", "XBIN\x1a\x50\x00\x19\x00\x10\x02", "{d}/bad.xb: byte 11: the file ends inside the font"),
    ("bad.ans", "\x1b[3000B\x1b[1000Bx", "{d}/bad.ans: byte 7: the cursor goes below row 4000"),
    ("bad.bin", "abc", "{d}/bad.bin: byte 2: the data ends inside a cell"),
    ("opening.pcx", "", "{d}/opening.pcx: not a picture format (.ans, .bin, .xb or .art): .pcx"),
]


class BadInput(unittest.TestCase):
    def test_each_is_one_line_exit_1_and_no_output(self):
        for name, change, expected in BAD_INPUTS:
            with self.subTest(file=name, expected=expected):
                base = tempfile.mkdtemp(prefix="kelp-loader-bad-")
                try:
                    d = os.path.join(base, "d")
                    self.assertEqual(run("new", d).returncode, 0)
                    target = os.path.join(d, name)
                    toml = os.path.join(d, "loader.toml")
                    if os.path.exists(target):
                        with open(target, encoding="utf-8", errors="surrogateescape") as f:
                            text = f.read()
                    else:
                        text = ""
                        with open(toml) as f:
                            description = f.read()
                        key = "module" if name.endswith(".mod") else "opening"
                        old = {"module": 'module = "kelpbed.gdm"', "opening": 'opening = "opening.art"'}[key]
                        with open(toml, "w") as f:
                            f.write(description.replace(old, '%s = "%s"' % (key, name)))
                    new = change(text) if callable(change) else change
                    with open(target, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
                        f.write(new)
                    out = os.path.join(base, "x")
                    r = subprocess.run([ARGS.loader, "build", toml, "-o", out], capture_output=True, timeout=60)
                    stderr = r.stderr.decode("utf-8", "replace")
                    self.assertEqual(r.returncode, 1, stderr)
                    self.assertEqual(len(stderr.splitlines()), 1, stderr)
                    self.assertTrue(stderr.startswith("kelp-loader: " + expected.format(d=d)), stderr)
                    self.assertFalse(os.path.exists(out))
                    self.assertEqual([n for n in os.listdir(base) if n != "d"], [])
                finally:
                    shutil.rmtree(base)


COMMAND_LINES = [
    ([], "kelp-loader: no command"),
    (["bake"], "kelp-loader: unknown command bake"),
    (["build", "a.toml"], "kelp-loader: build needs -o FILE"),
    (["build", "a.toml", "-o"], "kelp-loader: -o needs a file name"),
    (["build", "-o", "x"], "kelp-loader: build takes 1 operand"),
    (["new"], "kelp-loader: new takes 1 operand"),
    (["info", "x", "--force"], "kelp-loader: info takes no --force"),
    (["extract", "x"], "kelp-loader: extract takes 2 operands"),
    (["info", "x", "-o", "y"], "kelp-loader: info takes no -o"),
    (["--bogus"], "kelp-loader: unknown option --bogus"),
    (["web", "x"], "kelp-loader: web takes 2 operands"),
    (["info", "x", "--page", "p"], "kelp-loader: info takes no --page"),
    (["web", "x", "d", "--page"], "kelp-loader: --page needs a folder"),
]


class CommandLine(unittest.TestCase):
    def test_wrong_command_lines_exit_2(self):
        for args, first in COMMAND_LINES:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.splitlines()[0], first)
                self.assertEqual(r.stderr.splitlines()[1:], ["Try 'kelp-loader --help' for more information."])

    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith("usage: kelp-loader build"))
        r = run("--version")
        self.assertEqual((r.returncode, r.stdout), (0, "kelp-loader %s\n" % ARGS.version))
        # Cut short by a full disk, they fail.
        for option in ("--help", "--version"):
            with open("/dev/full", "w") as full:
                r = subprocess.run([ARGS.loader, option], stdout=full, stderr=subprocess.PIPE,
                                   text=True, timeout=60)
            self.assertEqual(r.returncode, 1, option)
            self.assertIn("kelp-loader: cannot write", r.stderr)

    def test_existing_output_needs_force(self):
        with tempfile.TemporaryDirectory() as base:
            d = os.path.join(base, "d")
            self.assertEqual(run("new", d).returncode, 0)
            r = run("new", d)
            self.assertEqual(r.returncode, 1)
            self.assertIn("exists (--force overwrites it)", r.stderr)
            self.assertEqual(run("new", d, "--force").returncode, 0)
            out = os.path.join(base, "x")
            open(out, "w").close()
            r = run("build", os.path.join(d, "loader.toml"), "-o", out)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(os.path.getsize(out), 0)
            self.assertEqual(run("build", os.path.join(d, "loader.toml"), "-o", out, "--force").returncode, 0)
            r = run("info", os.path.join(d, "credits.txt"))
            self.assertEqual(r.returncode, 1)
            self.assertEqual(len(r.stderr.splitlines()), 1)
            self.assertIn("credits.txt: not an intro file:", r.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--loader", required=True)
    parser.add_argument("--intro", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--realart", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
