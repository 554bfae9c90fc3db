#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every signal that ends the program, at a few stages of the terminal presenter under tmux:
the terminal is given back each time (cooked mode, the shell's screen, the cursor), a quit
signal ends the show normally and any other ends it with the signal's own status, 128 + n.
The programs of one stage run side by side, one tmux session each, so the whole table costs
a few stages' time, not a run per signal."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import faulthandler

from tmux_session import OPENING_TAG, TmuxServer, wait_for

ARGS = None

QUITS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
FATAL = [signal.SIGQUIT, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGABRT, signal.SIGUSR1,
         signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ,
         signal.SIGTRAP, signal.SIGSYS, signal.SIGIO, signal.SIGSTKFLT, signal.SIGPWR, signal.SIGRTMIN + 2,
         signal.SIGRTMAX]

# (stage, pane size, what the screen shows once the program is there)
STAGES = [
    ("waiting for a larger terminal", (60, 20), lambda s: "at least 80 x 25" in s),
    ("the opening picture", (80, 25), lambda s: OPENING_TAG in s),
    ("credit line 1", (80, 25), lambda s: "KELP! -- A Revolutionary New Art Group" in s),
]


def read(path):
    with open(path) as f:
        return f.read()


class Signals(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelp-signals-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def start(self, terminal, name, cols, rows):
        """The program in session `name`; its folder gets the terminal's settings before and
        after, and its exit status."""
        place = tempfile.mkdtemp(prefix=name + "-", dir=self.dir)
        script = os.path.join(place, "run.sh")
        with open(script, "w") as f:
            # No core files: a crash signal's dump would only slow the table down.
            f.write("cd %s\nulimit -c 0\nstty -g > before\nCOLORTERM=truecolor %s --mute\ncode=$?\n"
                    "stty -g > after\necho $code > exit.tmp && mv exit.tmp exit\nsleep 120\n" % (place, ARGS.binary))
        terminal.start("sh " + script, cols, rows, session=name)
        return place

    def program_pid(self, terminal, name):
        shell = int(terminal.run("display", "-p", "-t", name, "#{pane_pid}").stdout)
        children = subprocess.run(["pgrep", "-P", str(shell)], capture_output=True, text=True).stdout.split()
        return int(children[0]) if children else None

    def test_every_ending_signal_at_each_stage_gives_the_terminal_back(self):
        for number, (stage, (cols, rows), there) in enumerate(STAGES):
            terminal = TmuxServer("kelp-signals-%d-%d" % (os.getpid(), number))
            self.addCleanup(terminal.kill)
            places = {}
            for sig in QUITS + FATAL:
                name = "s%d" % sig
                places[sig] = self.start(terminal, name, cols, rows)
            pids = {}
            for sig in places:
                name = "s%d" % sig
                wait_for("%s in %s" % (stage, name), lambda: there(terminal.screen(session=name)), 40)
                pids[sig] = self.program_pid(terminal, name)
            for sig, pid in pids.items():
                os.kill(pid, sig)
            for sig, place in places.items():
                name = "s%d" % sig
                with self.subTest(stage=stage, signal=signal.Signals(sig).name if sig < signal.SIGRTMIN else sig):
                    exit_path = os.path.join(place, "exit")
                    wait_for("the exit status", lambda: os.path.exists(exit_path), 15)
                    self.assertEqual(int(read(exit_path)), 0 if sig in QUITS else 128 + sig)
                    self.assertEqual(read(os.path.join(place, "before")), read(os.path.join(place, "after")))
                    self.assertEqual(terminal.alternate_and_cursor(session=name), "0 1")
            terminal.kill()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.binary = os.path.abspath(ARGS.binary)
    faulthandler.dump_traceback_later(240, exit=True)  # a hang shows where, and ends the run
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
