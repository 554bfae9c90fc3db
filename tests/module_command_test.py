#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""kelp-modconv and kelp-loader on real modules from Debian's game data packages, fetched
with apt-get download into a cache in the build tree (skipped when that is impossible):
each converted and compared with its source through libxmp, XM and IT refused; and the
tool's command lines: one line and exit 1 on bad input with no output file, 2 on a wrong
command line."""

import argparse
import array
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

ARGS = None
PACKAGES = {
    "tecnoballz-data": "usr/share/games/tecnoballz/musics",  # ProTracker MODs, one XM named .mod
    "pingus-data": "usr/share/games/pingus/data/music",  # one S3M among IT files
}
FIGURES = re.compile(r"compare: (\d+) s compared: lowest correlation (-?[\d.]+) \(second (\d+)\), of loudness "
                     r"(-?[\d.]+) \(second (\d+)\), largest level "
                     r"difference ([\d.]+) dB, song length ([\d.]+) s \(source\) and ([\d.]+) s \(GDM\), loudest second "
                     r"(-?[\d.]+) dBFS")


def fetch(cache):
    """The folders holding each package's modules, or the reason they cannot be had."""
    cache = os.path.abspath(cache)
    os.makedirs(cache, exist_ok=True)
    folders = {}
    for package, inside in PACKAGES.items():
        root = os.path.join(cache, package)
        if not os.path.isdir(os.path.join(root, inside)):
            debs = glob.glob(os.path.join(cache, package + "_*.deb"))
            if not debs:
                try:
                    r = subprocess.run(["apt-get", "download", package], cwd=cache, capture_output=True, text=True,
                                       timeout=300)
                except (OSError, subprocess.TimeoutExpired) as e:
                    return None, "apt-get download %s: %s" % (package, e)
                debs = glob.glob(os.path.join(cache, package + "_*.deb"))
                if r.returncode != 0 or not debs:
                    return None, "apt-get download %s failed: %s" % (package, r.stderr.strip()[-200:])
            shutil.rmtree(root, ignore_errors=True)
            try:
                subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True, capture_output=True)
            except (OSError, subprocess.CalledProcessError) as e:
                shutil.rmtree(root, ignore_errors=True)
                return None, "dpkg-deb -x %s: %s" % (debs[0], e)
        folders[package] = os.path.join(root, inside)
    return folders, ""


def modconv(*args):
    return subprocess.run([ARGS.modconv] + list(args), capture_output=True, text=True, timeout=300,
                          stdin=subprocess.DEVNULL)


class RealModules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folders, why = fetch(ARGS.cache)
        if cls.folders is None:
            raise unittest.SkipTest(why)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelp-modconv-")
        self.addCleanup(shutil.rmtree, self.dir)

    def modules(self):
        mods = sorted(glob.glob(os.path.join(self.folders["tecnoballz-data"], "*.mod")))
        s3ms = sorted(glob.glob(os.path.join(self.folders["pingus-data"], "*.s3m")))
        self.assertGreater(len(mods), 5)
        self.assertEqual(len(s3ms), 1)
        return mods, s3ms

    def test_each_converts_and_sounds_as_its_source(self):
        mods, s3ms = self.modules()
        print("\nmodule | kind | lowest correlation per second (second) | of loudness (second) | largest level "
              "difference | song length source / GDM | warnings", file=sys.stderr)
        converted = 0
        for source in mods + s3ms:
            with self.subTest(module=os.path.basename(source)):
                out = os.path.join(self.dir, "out.gdm")
                r = modconv(source, out, "--compare")
                if "this is an XM module" in r.stderr:
                    continue  # tecnoballz carries one XM under a .mod name: refused below
                self.assertEqual(r.returncode, 0, r.stderr)
                figures = FIGURES.search(r.stdout)
                self.assertIsNotNone(figures, r.stdout)
                seconds, corr, worst, loud_corr, loud_worst, level, length_source, length_gdm, loudest = figures.groups()
                warnings = [line for line in r.stderr.splitlines() if ": warning: " in line]
                print("%s | %s | %s (%s) | %s (%s) | %s dB | %s s / %s s | %d" % (
                    os.path.basename(source), r.stdout.split(": ", 1)[1].split(",")[0], corr, worst, loud_corr,
                    loud_worst, level, length_source, length_gdm, len(warnings)), file=sys.stderr)
                self.assertGreater(float(loudest), -40, "nothing heard")
                self.assertEqual(int(seconds), min(60, int(float(length_source))))
                self.assertAlmostEqual(float(length_source), float(length_gdm), delta=0.05)
                self.assertLess(float(level), 1.0)
                if source.endswith(".s3m"):
                    self.assertGreaterEqual(float(corr), 0.99)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(4), b"GDM\xfe")
                converted += 1
        self.assertGreater(converted, 5)

    def test_xm_and_it_refused_with_what_to_do(self):
        xm = os.path.join(self.folders["tecnoballz-data"], "area1-game2.mod")
        it = sorted(glob.glob(os.path.join(self.folders["pingus-data"], "*.it")))[0]
        for source, kind in ((xm, "XM"), (it, "IT")):
            out = os.path.join(self.dir, "out.gdm")
            r = modconv(source, out)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertEqual(r.stderr.splitlines(), [
                "kelp-modconv: %s: this is an %s module: its instruments have envelopes that GDM cannot hold: "
                "save it as S3M or MOD in the tracker" % (source, kind)])
            self.assertFalse(os.path.exists(out))

    def test_bad_inputs_one_line_exit_1_no_output(self):
        mods, s3ms = self.modules()
        with open(mods[0], "rb") as f:
            mod = f.read()
        with open(s3ms[0], "rb") as f:
            s3m = f.read()
        cases = [
            ("cut.mod", mod[:3000], "ends inside its pattern"),
            ("cut-samples.mod", mod[:len(mod) - 100], "ends inside its sample"),
            ("cut.s3m", s3m[:len(s3m) // 2], "ends inside its"),
            ("empty.mod", b"", "not a MOD, S3M or GDM module"),
        ]
        for name, data, part in cases:
            with self.subTest(file=name):
                source, out = os.path.join(self.dir, name), os.path.join(self.dir, "out.gdm")
                with open(source, "wb") as f:
                    f.write(data)
                r = modconv(source, out)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(part, r.stderr)
                self.assertFalse(os.path.exists(out))
        r = modconv(mods[0], os.path.join(self.dir, "missing", "out.gdm"))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        r = modconv(os.path.join(self.dir, "nothing.mod"), os.path.join(self.dir, "out.gdm"))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out.gdm")))

    def test_strict_refuses_what_a_plain_run_warns_of(self):
        mods, _ = self.modules()
        with open(mods[0], "rb") as f:
            mod = bytearray(f.read())
        first = mod[952]  # the first order's pattern, its first cell: a pattern loop, which GDM lacks
        cell = 1084 + first * 1024
        mod[cell + 2] = (mod[cell + 2] & 0xF0) | 0x0E
        mod[cell + 3] = 0x61
        source = os.path.join(self.dir, "loop.mod")
        with open(source, "wb") as f:
            f.write(mod)
        warning = "kelp-modconv: warning: %s: pattern %d, row 0, channel 1: effect E61 has no GDM form; dropped" % (
            source, first)
        r = modconv(source, os.path.join(self.dir, "plain.gdm"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.splitlines(), [warning])
        out = os.path.join(self.dir, "strict.gdm")
        r = modconv(source, out, "--strict")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.splitlines(), ["kelp-modconv: %s: pattern %d, row 0, channel 1: effect E61 has no GDM "
                                                 "form; dropped (refused with --strict; 1 such places in all)"
                                                 % (source, first)])
        self.assertFalse(os.path.exists(out))

    def test_a_loader_build_names_what_the_conversion_dropped(self):
        mods, _ = self.modules()
        with open(mods[0], "rb") as f:
            mod = bytearray(f.read())
        cell = 1084 + mod[952] * 1024 + 4  # the first order's pattern, row 0, channel 2: a glissando control
        mod[cell + 2] = (mod[cell + 2] & 0xF0) | 0x0E
        mod[cell + 3] = 0x31
        d = os.path.join(self.dir, "d")
        self.assertEqual(subprocess.run([ARGS.loader, "new", d], capture_output=True).returncode, 0)
        source = os.path.join(d, "tune.mod")
        with open(source, "wb") as f:
            f.write(mod)
        toml = os.path.join(d, "loader.toml")
        with open(toml) as f:
            description = f.read()
        with open(toml, "w") as f:
            f.write(description.replace('module = "kelpbed.gdm"', 'module = "tune.mod"'))
        r = subprocess.run([ARGS.loader, "build", toml, "-o", os.path.join(self.dir, "intro")], capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("%s: pattern %d, row 0, channel 2: effect E31 has no GDM form; dropped" % (source, mod[952]),
                      r.stderr.splitlines())

    def test_a_loader_built_with_a_real_mod_and_s3m_plays_them(self):
        mods, s3ms = self.modules()
        d = os.path.join(self.dir, "d")
        self.assertEqual(subprocess.run([ARGS.loader, "new", d], capture_output=True).returncode, 0)
        toml = os.path.join(d, "loader.toml")
        with open(toml) as f:
            description = f.read()
        for source in (mods[0], s3ms[0]):
            with self.subTest(module=os.path.basename(source)):
                with open(toml, "w") as f:
                    f.write(description.replace('module = "kelpbed.gdm"', 'module = "%s"' % source))
                out = os.path.join(self.dir, "intro")
                r = subprocess.run([ARGS.loader, "build", toml, "-o", out, "--force"], capture_output=True, text=True,
                                   timeout=120)
                self.assertEqual(r.returncode, 0, r.stderr)
                r = subprocess.run([ARGS.loader, "info", out], capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                stem = re.sub(r"[^A-Z0-9_-]", "", os.path.splitext(os.path.basename(source))[0].upper())[:8]
                self.assertRegex(r.stdout, r"module: %s\.GDM, .*, (4|\d\d?) channels" % re.escape(stem))
                # The built intro plays it: its sound track is not silence. Sound files are
                # written by the media plugin, found beside the program.
                plugin = os.path.join(os.path.dirname(os.path.abspath(ARGS.loader)), "kelp-media.so")
                if os.path.exists(plugin):
                    shutil.copy(plugin, self.dir)
                wav = os.path.join(self.dir, "sound.wav")
                r = subprocess.run([out, "--audio", wav, "--key-at", "4", "--force"], capture_output=True, text=True,
                                   timeout=300)
                if not os.path.exists(plugin):
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                with wave.open(wav) as w:
                    frames = w.readframes(w.getnframes())
                samples = array.array("h", frames[:len(frames) // 2 * 2])
                self.assertGreater(max(abs(v) for v in samples), 1000)


class CommandLine(unittest.TestCase):
    def test_wrong_command_lines_exit_2(self):
        for args in ([], ["a.mod"], ["a.mod", "b.gdm", "c"], ["a.mod", "b.gdm", "--fast"]):
            with self.subTest(args=args):
                r = modconv(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr, "usage: kelp-modconv IN OUT.gdm [--strict] [--compare]\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--modconv", required=True)
    parser.add_argument("--loader", required=True)
    parser.add_argument("--cache", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
