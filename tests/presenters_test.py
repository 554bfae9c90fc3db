#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The real kelp-intro binary, in real time: in a window under Xvfb and in a terminal
under tmux. Waits are polls for what the screen must show, each with a deadline."""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import faulthandler

from tmux_session import OPENING_TAG, TmuxServer, wait_for

ARGS = None

TEXT_COLOUR_TO_DAC = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]


def end(proc):
    """Kills `proc` if a test left it running; waits for it either way."""
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def dac_default(i):
    b = [(i >> n) & 1 for n in range(6)]
    return (42 * b[2] + 21 * b[5], 42 * b[1] + 21 * b[4], 42 * b[0] + 21 * b[3])


def to_rgb(dac):
    return tuple((255 * v + 31) // 63 for v in dac)


def colour_rgb(text_colour):
    return to_rgb(dac_default(TEXT_COLOUR_TO_DAC[text_colour]))


WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def load_art(name):
    """Cells of an .art source: {(row, col): (char, attribute)}, 1-based."""
    legend, chars, attrs, section = {}, [], [], None
    with open(os.path.join(ARGS.assets, name + ".art"), encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line in ("[chars]", "[attrs]"):
                section = line
            elif section == "[chars]":
                chars.append(line)
            elif section == "[attrs]":
                attrs.append(line)
            elif line.startswith("legend "):
                _, key, hexa = line.split()
                legend[key] = int(hexa, 16)
    cells = {}
    for r, keys in enumerate(attrs[:25]):
        for c, k in enumerate(keys):
            ch = chars[r][c] if c < len(chars[r]) else " "
            cells[(r + 1, c + 1)] = (ch, legend[k])
    return cells


def full_blocks(cells):
    """Cells drawn as a full block, with the colour they show."""
    return {pos: colour_rgb(at & 15) for pos, (ch, at) in cells.items() if ch == "\u2588"}


def descendant_running(root, binary):
    """The newest process under `root` whose program is `binary`, or None."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue  # gone meanwhile
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            todo.append(child)
            try:
                with open("/proc/%d/cmdline" % child, "rb") as f:
                    if f.read().split(b"\0")[0] == os.fsencode(binary):
                        found.append(child)
            except OSError:
                pass
    return max(found) if found else None


def read(path):
    with open(path) as f:
        return f.read()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Screenshot:
    def __init__(self, window):
        data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, check=True,
                              env=os.environ, timeout=20).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.w, self.h = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():]
        # The 4:3 picture centred in the window, as the presenter draws it.
        dw, dh = self.w, self.w * 3 // 4
        if dh > self.h:
            dh, dw = self.h, self.h * 4 // 3
        self.x0, self.y0, self.dw, self.dh = (self.w - dw) // 2, (self.h - dh) // 2, dw, dh

    def at(self, x720, y400):
        x = self.x0 + int((x720 + 0.5) * self.dw / 720)
        y = self.y0 + int((y400 + 0.5) * self.dh / 400)
        i = 3 * (y * self.w + x)
        return tuple(self.pixels[i:i + 3])

    def cell_centre(self, row, col):
        return self.at((col - 1) * 9 + 4, (row - 1) * 16 + 8)

    def cell_pixels(self, row, col):
        return [self.at((col - 1) * 9 + x, (row - 1) * 16 + y) for y in range(1, 15) for x in range(0, 8)]


def close(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class WindowPresenter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        display = next(n for n in range(91, 140) if not os.path.exists("/tmp/.X%d-lock" % n))
        cls.display = ":%d" % display
        # -noreset: a server that resets when its last client leaves refuses the next one for a while.
        cls.xvfb = subprocess.Popen(["Xvfb", cls.display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.environ["DISPLAY"] = cls.display
        wait_for("Xvfb", lambda: subprocess.run(["xdpyinfo"], capture_output=True, timeout=20).returncode == 0, 10)

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait()

    def start(self, *options, stderr=subprocess.DEVNULL, env_added=None):
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        env.update(env_added or {})
        if ARGS.sanitized:
            # Leaks are checked here too; only libdbus's, kept until exit with no frame of
            # ours, is suppressed.
            env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=1"
            env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(
                os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        # Nothing of the test runner's is inherited: a left-over process cannot hold its pipes.
        proc = subprocess.Popen([ARGS.binary, *options], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=stderr, start_new_session=True)
        try:
            # A first start may compile the GL driver's shaders: give it time.
            window = wait_for("the window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^kelp-intro$"], capture_output=True, text=True,
                timeout=20).stdout.split(), 60)[0]
        except BaseException:
            proc.kill()
            proc.wait()
            raise
        return proc, window

    def test_show_key_and_close(self):
        opening = full_blocks(load_art("opening"))
        backdrop = full_blocks(load_art("backdrop"))
        proc, window = self.start()
        try:
            # The opening: every full block in its colour.
            sample = sorted(opening.items())[::7][:40]
            wait_for("the opening picture", lambda: all(
                close(Screenshot(window).cell_centre(*pos), rgb) for pos, rgb in sample[:1]), 10)
            shot = Screenshot(window)
            for pos, rgb in sample:
                self.assertTrue(close(shot.cell_centre(*pos), rgb), (pos, shot.cell_centre(*pos), rgb))
            # Black between the pictures: the opening's blocks and the backdrop's all dark.
            # Fully black lasts a frame or two, so a palette within 12 of 63 levels counts.
            probe = [p for p, _ in sample] + [p for p, _ in sorted(backdrop.items())[::9][:30]]
            def dark():
                s = Screenshot(window)
                return all(max(s.cell_centre(*p)) <= 50 for p in probe)
            wait_for("the palette faded to black", dark, 10)
            # The first credit line at row 22 from column 21, in white.
            def line_one_white():
                s = Screenshot(window)
                return s.cell_pixels(22, 21).count(WHITE) > 10 and s.cell_pixels(22, 20).count(WHITE) == 0
            wait_for("credit line 1 in white", line_one_white, 15)
            shot = Screenshot(window)
            for pos, rgb in sorted(backdrop.items())[::9][:30]:
                self.assertTrue(close(shot.cell_centre(*pos), rgb), (pos, shot.cell_centre(*pos), rgb))
            # A key: after the pass, the wipe and the end screen, black text on white.
            subprocess.run(["xdotool", "key", "--window", window, "space"], check=True, timeout=20)
            def end_screen():
                s = Screenshot(window)
                box = s.cell_pixels(23, 2)  # 'Z' of the sign-off
                return s.cell_centre(24, 70) == WHITE and box.count(BLACK) > 10 and box.count(WHITE) > 10
            wait_for("the end screen, black on white", end_screen, 20)
            # Closing the window ends the program through its normal end.
            subprocess.run([ARGS.close_window, window], check=True, timeout=20)
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            end(proc)

    def test_icon_and_host_keys(self):
        # The window carries the desktop icon's picture.
        config, pictures = tempfile.mkdtemp(prefix="kelp-config-"), tempfile.mkdtemp(prefix="kelp-pictures-")
        self.addCleanup(subprocess.run, ["rm", "-rf", config, pictures])
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="%s"\n' % pictures)
        audio = os.path.join(config, "audio.raw")
        proc, window = self.start(env_added={"XDG_CONFIG_HOME": config, "SDL_AUDIODRIVER": "disk",
                                             "SDL_DISKAUDIOFILE": audio})
        try:
            icon = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], capture_output=True, text=True,
                                  timeout=20).stdout
            self.assertIn("Icon (128 x 128)", icon)
            title = lambda: subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                                           timeout=20).stdout.strip()
            def line_one_white():
                s = Screenshot(window)
                return s.cell_pixels(22, 21).count(WHITE) > 10
            wait_for("credit line 1 in white", line_one_white, 20)
            key = lambda k: subprocess.run(["xdotool", "key", "--window", window, k], check=True, timeout=20)
            key("alt+s")
            said = wait_for("the screenshot named in the title",
                            lambda: re.match(r"^kelp-intro - screenshot: (.*\.png)$", title()), 10)
            self.assertEqual(os.path.dirname(said.group(1)), pictures)
            png = read_bytes(said.group(1))
            self.assertEqual(png[16:24], bytes([0, 0, 2, 0xD0, 0, 0, 1, 0x90]))  # 720 x 400
            wait_for("the title back", lambda: title() == "kelp-intro", 5)  # after two seconds
            key("alt+minus")
            wait_for("the volume in the title", lambda: title() == "kelp-intro - volume 90%", 5)
            key("alt+m")
            wait_for("muted", lambda: title() == "kelp-intro - music muted", 5)
            key("alt+m")
            before_pause = os.path.getsize(audio)
            key("alt+p")
            wait_for("the pause", lambda: os.path.getsize(audio) > before_pause + 0.25 * 176400, 5)
            at_pause = Screenshot(window).pixels
            paused_from = os.path.getsize(audio)
            key("space")  # kept from the show while paused
            wait_for("3 s of sound while paused", lambda: os.path.getsize(audio) > paused_from + 3 * 176400, 10)
            self.assertEqual(Screenshot(window).pixels, at_pause)
            self.assertIn("paused", title())
            with open(audio, "rb") as f:
                f.seek(paused_from - paused_from % 4)
                self.assertFalse(any(f.read(int(2.5 * 176400))))
            key("alt+p")
            # Line 1 fades and line 2 comes up white on the backdrop: the show went on with its
            # cycle, as no key reached it (one would have brought the white wipe instead).
            wait_for("the credit row dark", lambda: Screenshot(window).cell_pixels(22, 30).count(WHITE) == 0, 15)
            def line_two_white():
                s = Screenshot(window)
                return s.cell_pixels(22, 30).count(WHITE) > 10 and s.cell_centre(24, 70) != WHITE
            wait_for("credit line 2 in white", line_two_white, 15)
            key("space")
            def end_screen():
                s = Screenshot(window)
                return s.cell_centre(24, 70) == WHITE
            wait_for("the end screen", end_screen, 25)
            subprocess.run([ARGS.close_window, window], check=True, timeout=20)
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            end(proc)

    def test_close_during_the_opening(self):
        proc, window = self.start()
        try:
            time.sleep(0.3)
            started = time.monotonic()
            subprocess.run([ARGS.close_window, window], check=True, timeout=20)
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertLess(time.monotonic() - started, 3.0)  # the rest ran unseen, at once
        finally:
            end(proc)

    def test_fullscreen_is_asked_for(self):
        # With no window manager under Xvfb, the request itself is what can be seen.
        watch = subprocess.Popen([ARGS.watch_fullscreen, "60"], stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(watch.stdout.readline().strip(), "ready")
            proc, window = self.start("--fullscreen", "--mute")
            try:
                self.assertEqual(int(watch.stdout.readline()), int(window))
                self.assertEqual(watch.wait(timeout=10), 0)
                subprocess.run([ARGS.close_window, window], check=True, timeout=20)
                self.assertEqual(proc.wait(timeout=10), 0)
            finally:
                end(proc)
        finally:
            end(watch)

    def test_no_gl_driver_where_the_cpu_would_draw_it(self):
        # Xvfb has no direct rendering: GL there is the CPU's, so none is loaded at all.
        proc, window = self.start()
        try:
            time.sleep(0.5)
            with open("/proc/%d/maps" % proc.pid) as f:
                maps = f.read()
            for driver in ("swrast_dri", "libLLVM", "libGLX_mesa", "libEGL_mesa"):
                self.assertNotIn(driver, maps)
            # A window asleep in its event wait still ends at once on SIGTERM.
            started = time.monotonic()
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertLess(time.monotonic() - started, 3.0)
        finally:
            end(proc)


    def test_quit_signals_in_the_end_screens_pause(self):
        # Each quit signal once the end screen shows: the program ends normally, with no X error
        # from a window destroyed under a message still on its way to it.
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(sig).name):
                proc, window = self.start(stderr=subprocess.PIPE)
                try:
                    wait_for("a credit line", lambda: any(
                        Screenshot(window).cell_pixels(22, c).count(WHITE) > 10 for c in range(20, 60, 4)), 20)
                    subprocess.run(["xdotool", "key", "--window", window, "space"], check=True, timeout=20)

                    def end_screen():
                        s = Screenshot(window)
                        return s.cell_centre(24, 70) == WHITE and s.cell_pixels(23, 2).count(BLACK) > 10
                    wait_for("the end screen", end_screen, 20)
                    proc.send_signal(sig)
                    self.assertEqual(proc.wait(timeout=20), 0)
                    self.assertNotIn(b"X Error", proc.stderr.read())
                finally:
                    end(proc)
                    proc.stderr.close()

    def test_a_broken_pipe_does_not_end_it(self):
        # As in the terminal: a write to a closed pipe fails, and the show goes on.
        proc, window = self.start("--mute")
        try:
            proc.send_signal(signal.SIGPIPE)
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(timeout=10), 0)
        finally:
            end(proc)


class TerminalPresenter(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kelp-tmux-")
        self.terminal = TmuxServer("kelp-test-%d-%s" % (os.getpid(), self._testMethodName))

    def tmux(self, *args, check=True):
        return self.terminal.run(*args, check=check)

    def tearDown(self):
        self.terminal.kill()

    def start(self, cols=80, rows=25, binary=None, env_line="", wait_for_file=None):
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            # The exit code is written last, so that what the test reads is complete.
            f.write("cd %s\nstty -g > before\n" % self.dir)
            if wait_for_file:  # the test sets something up in tmux before the program starts
                f.write("while [ ! -e %s ]; do sleep 0.05; done\n" % wait_for_file)
            f.write("COLORTERM=truecolor %s %s\ncode=$?\nstty -g > after\n"
                    "echo $code > exit.tmp && mv exit.tmp exit\nsleep 120\n" % (env_line, binary or ARGS.binary))
        self.terminal.start("sh " + script, cols, rows)

    def screen(self, escapes=False):
        return self.terminal.screen(escapes)

    def exit_code(self):
        path = os.path.join(self.dir, "exit")
        return read(path).strip() if os.path.exists(path) else None

    def pid(self, binary=None):
        """The program's process under this test's own pane: the same binary may run at the
        same time in another test's window or terminal."""
        shell = int(self.tmux("display", "-p", "-t", "k", "#{pane_pid}").stdout)
        return wait_for("the program's process", lambda: descendant_running(shell, binary or ARGS.binary), 10)

    def assert_restored(self):
        wait_for("the exit code", self.exit_code, 15)
        self.assertEqual(self.exit_code(), "0")
        self.assertEqual(read(os.path.join(self.dir, "before")), read(os.path.join(self.dir, "after")))
        self.assertEqual(self.tmux("display", "-p", "-t", "k", "#{alternate_on} #{cursor_flag}").stdout.strip(), "0 1")

    def test_show_key_and_restore(self):
        self.start()
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)
        self.assertIn("38;2;85;85;85", self.screen(escapes=True))  # grey, in truecolor
        line = "KELP! -- A Revolutionary New Art Group"
        wait_for("credit line 1", lambda: len(self.screen().split("\n")) > 21 and
                 self.screen().split("\n")[21].find(line) == 20, 15)
        self.tmux("send-keys", "-t", "k", "Space")
        wait_for("the end screen", lambda: "ZAZUv Productionz" in self.screen(), 20)
        self.assert_restored()

    def test_sigterm_restores(self):
        self.start()
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)
        os.kill(self.pid(), signal.SIGTERM)
        self.assert_restored()

    def test_crash_signal_restores(self):
        self.start()
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)
        os.kill(self.pid(), signal.SIGSEGV)
        wait_for("the exit code", self.exit_code, 15)
        self.assertEqual(self.exit_code(), str(128 + signal.SIGSEGV))  # it still dies of the signal
        self.assertEqual(read(os.path.join(self.dir, "before")), read(os.path.join(self.dir, "after")))
        self.assertEqual(self.tmux("display", "-p", "-t", "k", "#{alternate_on} #{cursor_flag}").stdout.strip(), "0 1")

    def test_sigquit_restores(self):
        self.start()
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)
        os.kill(self.pid(), signal.SIGQUIT)  # Ctrl-\\ where the terminal is not raw
        wait_for("the exit code", self.exit_code, 15)
        self.assertEqual(self.exit_code(), str(128 + signal.SIGQUIT))  # it still dies of the signal
        self.assertEqual(read(os.path.join(self.dir, "before")), read(os.path.join(self.dir, "after")))
        self.assertEqual(self.tmux("display", "-p", "-t", "k", "#{alternate_on} #{cursor_flag}").stdout.strip(), "0 1")

    def test_hangup_ends_the_wait_for_a_larger_terminal(self):
        self.start(60, 20)
        wait_for("the message", lambda: "at least 80 x 25" in self.screen(), 10)
        os.kill(self.pid(), signal.SIGHUP)
        self.assert_restored()

    def test_terminals_that_cannot_show_it(self):
        for n, (env_line, why) in enumerate((("TERM=dumb", "cannot place text"), ("env -u TERM", "TERM is not set"),
                                             ("TERM=vt52", "cannot show colours"),
                                             # timeout runs the program in a process group of its own
                                             ("timeout 20", "belongs to another process group"))):
            with self.subTest(env_line):
                self.tearDown()
                self.setUp()
                # A server of its own: the last one may still be going away.
                self.terminal = TmuxServer(self.terminal.socket + "-%d" % n)
                self.start(env_line=env_line)
                wait_for("the exit code", self.exit_code, 15)
                self.assertEqual(self.exit_code(), "1")
                lines = [l for l in self.screen().split("\n") if "kelp-intro" in l]
                self.assertEqual(len(lines), 1, self.screen())
                self.assertIn("cannot use the terminal", lines[0])
                self.assertIn(why, lines[0])
                self.assertEqual(read(os.path.join(self.dir, "before")), read(os.path.join(self.dir, "after")))

    def test_linux_console_palette_set_and_reset(self):
        raw, piped = os.path.join(self.dir, "raw"), os.path.join(self.dir, "piped")
        self.start(env_line="TERM=linux", wait_for_file=piped)
        self.tmux("pipe-pane", "-o", "-t", "k", "cat >> " + raw)
        open(piped, "w").close()

        def output():
            with open(raw, "rb") as f:
                return f.read()
        # Grey, text colour 8, as the console's palette entry 8: set exactly, not approximated.
        wait_for("the palette set", lambda: os.path.exists(raw) and b"\x1b]P8555555" in output(), 10)
        os.kill(self.pid(), signal.SIGTERM)
        wait_for("the exit code", self.exit_code, 15)
        self.assertEqual(self.exit_code(), "0")
        out = output()
        self.assertNotIn(b"38;2;", out)
        self.assertNotIn(b"38;5;", out)
        self.assertGreater(out.rfind(b"\x1b]R"), out.rfind(b"\x1b]P"))  # reset after the last change

    def interactive_shell(self):
        # A stop reaches only a job of an interactive shell: elsewhere the kernel discards it.
        self.terminal.start("sh -i")
        self.tmux("send-keys", "-t", "k", "cd %s && stty -g > before" % self.dir, "Enter")
        self.tmux("send-keys", "-t", "k", "COLORTERM=truecolor " + ARGS.binary, "Enter")
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)

    def alternate_and_cursor(self):
        return self.tmux("display", "-p", "-t", "k", "#{alternate_on} #{cursor_flag}").stdout.strip()

    def end_in_the_shell(self):
        self.tmux("send-keys", "-t", "k", "Space")
        wait_for("the end screen", lambda: "ZAZUv Productionz" in self.screen(), 20)
        wait_for("the shell back", lambda: self.alternate_and_cursor() == "0 1", 15)
        self.tmux("send-keys", "-t", "k", "stty -g > after; echo done > exit", "Enter")
        wait_for("the shell's last command", self.exit_code, 10)
        self.assertEqual(read(os.path.join(self.dir, "before")), read(os.path.join(self.dir, "after")))

    def test_stop_and_continue_from_an_interactive_shell(self):
        self.interactive_shell()
        self.tmux("send-keys", "-t", "k", "C-z")
        wait_for("the shell back", lambda: self.alternate_and_cursor() == "0 1" and OPENING_TAG not in self.screen(), 10)
        tty = self.tmux("display", "-p", "-t", "k", "#{pane_tty}").stdout.strip()
        self.assertEqual(subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True).stdout,
                         read(os.path.join(self.dir, "before")))  # cooked again while stopped
        self.tmux("send-keys", "-t", "k", "fg", "Enter")
        # The whole picture again, in raw mode: the shell's text gone, a key goes straight in.
        wait_for("the picture again", lambda: OPENING_TAG in self.screen() or "KELP!" in self.screen(), 10)
        self.assertEqual(self.alternate_and_cursor(), "1 0")
        wait_for("credit line 1", lambda: "KELP! -- A Revolutionary New Art Group" in self.screen(), 15)
        self.assertNotIn("Stopped", self.screen())
        self.end_in_the_shell()

    def test_sigstop_leaves_the_shell_usable(self):
        # SIGSTOP cannot be caught: the terminal stays raw, but the shell must neither read
        # end-of-file there and leave, nor lose the job; fg (with Ctrl-J) brings the show back.
        self.interactive_shell()
        pid = self.pid()
        os.kill(pid, signal.SIGSTOP)
        wait_for("the shell's prompt", lambda: "Stopped" in self.screen(), 10)
        time.sleep(0.5)
        self.tmux("send-keys", "-t", "k", "fg", "C-j")
        wait_for("the picture again", lambda: self.alternate_and_cursor() == "1 0" and "Stopped" not in self.screen(),
                 10)
        self.end_in_the_shell()

    def test_a_pasted_unfinished_sequence_neither_stalls_the_picture_nor_eats_the_keys(self):
        paste = os.path.join(self.dir, "paste")
        with open(paste, "w") as f:
            f.write("\x1b[" + "1;" * 500000)  # 1 MB that never ends
        self.start()
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)
        self.tmux("load-buffer", "-b", "unfinished", paste)
        self.tmux("paste-buffer", "-b", "unfinished", "-t", "k")
        wait_for("credit line 1", lambda: "KELP! -- A Revolutionary New Art Group" in self.screen(), 20)
        self.tmux("send-keys", "-t", "k", "Space")
        wait_for("the end screen", lambda: "ZAZUv Productionz" in self.screen(), 20)
        self.assert_restored()

    def test_a_stop_that_does_not_take_keeps_the_terminal(self):
        # Started by the pane's shell script, the program's process group is orphaned: the
        # kernel drops a stop, so the show goes on, and must go on in its own screen.
        self.start()
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)
        os.kill(self.pid(), signal.SIGTSTP)
        wait_for("credit line 1", lambda: "KELP! -- A Revolutionary New Art Group" in self.screen(), 20)
        self.assertEqual(self.terminal.alternate_and_cursor(), "1 0")
        self.tmux("send-keys", "-t", "k", "Space")
        wait_for("the end screen", lambda: "ZAZUv Productionz" in self.screen(), 20)
        self.assert_restored()

    def test_other_programs_messages_wait_until_the_terminal_is_back(self):
        # ALSA, with no configuration it can read, writes its complaints to standard error.
        self.start(env_line="SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/nonexistent")
        wait_for("credit line 1", lambda: "KELP! -- A Revolutionary New Art Group" in self.screen(), 20)
        self.assertNotIn("ALSA lib", self.screen())
        os.kill(self.pid(), signal.SIGTERM)
        self.assert_restored()
        self.assertIn("ALSA lib", self.screen())  # shown once the shell's screen is back

    def test_small_terminal_waits(self):
        self.start(60, 20)
        wait_for("the message", lambda: "at least 80 x 25" in self.screen(), 10)
        self.tmux("resize-window", "-t", "k", "-x", "80", "-y", "25")
        wait_for("the opening picture", lambda: OPENING_TAG in self.screen(), 10)
        os.kill(self.pid(), signal.SIGTERM)
        self.assert_restored()


    def press_after_line_one(self):
        wait_for("credit line 1", lambda: "KELP! -- A Revolutionary New Art Group" in self.screen(), 15)
        time.sleep(1.0)  # some music while the credit line shows
        self.tmux("send-keys", "-t", "k", "Space")

    def test_music_plays_and_fades_out(self):
        audio = os.path.join(self.dir, "audio.raw")
        self.start(env_line="SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + audio)
        self.press_after_line_one()
        self.assert_restored()
        with open(audio, "rb") as f:
            raw = f.read()
        samples = memoryview(raw).cast("h")  # S16 stereo, 44,100 frames a second
        def rms(first_s, last_s):
            part = samples[int(first_s * 88200):int(last_s * 88200)]
            return (sum(x * x for x in part) / max(1, len(part))) ** 0.5
        seconds = len(samples) / 88200
        self.assertGreater(seconds, 5)
        # The card's sound by default: one channel, on both speakers alike.
        self.assertEqual(samples[0::2].tolist(), samples[1::2].tolist())
        # Music from the first seconds on (the tune opens with a kick on each bar).
        self.assertGreater(rms(0, 3), 300)
        loud = rms(3.5, 5.5)
        self.assertGreater(loud, 1000)
        # After the key, the closing ramp takes the volume down to 1 of 64: the last
        # half-second before the end is almost silent.
        self.assertLess(rms(seconds - 0.6, seconds - 0.1), loud / 10)

    def test_host_keys_never_reach_the_show(self):
        # A screenshot into the pictures folder that user-dirs.dirs names, the volume keys,
        # and a pause: the machine and the music stand still together, and afterwards the
        # credit lines go on to line 2, which a key reaching the show would have prevented.
        config, pictures = os.path.join(self.dir, "config"), os.path.join(self.dir, "pictures")
        os.makedirs(config)
        os.makedirs(pictures)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="%s"\n' % pictures)
        audio = os.path.join(self.dir, "audio.raw")
        self.start(env_line="XDG_CONFIG_HOME=%s SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=%s" % (config, audio))
        wait_for("credit line 1", lambda: "KELP! -- A Revolutionary New Art Group" in self.screen(), 15)
        self.tmux("send-keys", "-t", "k", "M-s")
        shots = wait_for("the screenshot", lambda: [f for f in os.listdir(pictures) if not f.startswith(".")], 10)
        self.assertEqual(len(shots), 1)
        self.assertRegex(shots[0], r"^kelp-intro-\d{4}-\d\d-\d\d-\d{6}\.png$")
        png = wait_for("the screenshot whole", lambda: read_bytes(os.path.join(pictures, shots[0])), 5)
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(png[16:24], bytes([0, 0, 2, 0xD0, 0, 0, 1, 0x90]))  # 720 x 400
        for key in ("M--", "M-=", "M-m", "M-m", "M-+"):
            self.tmux("send-keys", "-t", "k", key)

        before_pause = os.path.getsize(audio)
        self.tmux("send-keys", "-t", "k", "M-p")
        # Taken at the machine's next step and the device's next block, well within a quarter second.
        wait_for("the pause", lambda: os.path.getsize(audio) > before_pause + 0.25 * 176400, 5)
        at_pause = self.screen()
        paused_from = os.path.getsize(audio)
        self.tmux("send-keys", "-t", "k", "Space")  # kept from the show while paused
        # Longer than a credit line's turn: had the machine run, the screen would have changed.
        wait_for("4.5 s of sound while paused", lambda: os.path.getsize(audio) > paused_from + 4.5 * 176400, 15)
        self.assertEqual(self.screen(), at_pause)
        with open(audio, "rb") as f:
            f.seek(paused_from - paused_from % 4)
            self.assertFalse(any(f.read(int(4 * 176400))))  # the music stood still too

        self.tmux("send-keys", "-t", "k", "M-p")
        wait_for("credit line 2", lambda: "Dis is Kelp in Da House" in self.screen(), 15)
        self.tmux("send-keys", "-t", "k", "Space")
        self.assert_restored()
        # Said after the terminal was restored, where it draws over nothing.
        said = "".join(self.screen().split("\n"))
        self.assertIn("kelp-intro: screenshot: " + os.path.join(pictures, shots[0]), said)

    def test_stripped_copy_runs_silent(self):
        stripped = os.path.join(self.dir, "kelp-stripped")
        subprocess.run(["cp", ARGS.binary, stripped], check=True)
        subprocess.run(["strip", stripped], check=True)
        self.assertLess(os.path.getsize(stripped), os.path.getsize(ARGS.binary))
        audio = os.path.join(self.dir, "stripped.raw")
        self.start(binary=stripped, env_line="SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + audio)
        self.press_after_line_one()
        self.assert_restored()
        if os.path.exists(audio):
            with open(audio, "rb") as f:
                self.assertFalse(any(f.read()))


class NoDisplayNoTerminal(unittest.TestCase):
    def test_says_so_and_fails(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        r = subprocess.run([ARGS.binary], env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=20)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("needs a display", r.stderr)
        self.assertEqual(len(r.stderr.strip().split("\n")), 1)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--watch-fullscreen", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--sanitized", action="store_true")
    ARGS, rest = parser.parse_known_args()
    ARGS.binary = os.path.abspath(ARGS.binary)
    faulthandler.dump_traceback_later(240, exit=True)  # a hang shows where, and ends the run
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
