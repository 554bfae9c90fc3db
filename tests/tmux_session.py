# SPDX-License-Identifier: MIT
"""What the tests that run the real program in a terminal share: a tmux server of their own,
a session started in it without the caller's display, its screen read back, and polls with
a deadline instead of sleeps."""

import os
import subprocess
import time

# The artist's mark in the opening picture, as a terminal shows it: the sign that the
# opening is on screen.
OPENING_TAG = "zazu!"


def wait_for(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class TmuxServer:
    def __init__(self, socket):
        self.socket = socket

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), capture_output=True, text=True, check=check,
                              timeout=20)

    def start(self, command, cols=80, rows=25, session="k"):
        """A session, "k" unless named, running `command`, with no display, so the program
        takes the terminal."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX")}
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-s", session, "-x",
                        str(cols), "-y", str(rows), command], env=env, check=True, timeout=20)

    def screen(self, escapes=False, session="k"):
        return self.run("capture-pane", "-p", "-t", session, *(["-e"] if escapes else [])).stdout

    def alternate_and_cursor(self, session="k"):
        """ "1 0" while a program shows its own screen, "0 1" once the shell's is back."""
        return self.run("display", "-p", "-t", session, "#{alternate_on} #{cursor_flag}").stdout.strip()

    def kill(self):
        self.run("kill-server", check=False)
