// SPDX-License-Identifier: MIT
// The show in the terminal it was started from, restored on every way out.

#include "present/terminal_presenter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/cell_look.h"
#include "files/write_all.h"
#include "present/terminal_capabilities.h"
#include "present/terminal_keys.h"
#include "present/terminal_painter.h"
#include "present/terminal_signals.h"

namespace kelp {

namespace {

// Undone on every way out: alternate screen, hidden cursor, raw mode, kitty key flags.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[>11u\x1b[2J";
constexpr char leave_sequence[] = "\x1b[<u\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

bool write_all(const std::string& s) { return files::write_all(STDOUT_FILENO, s.data(), s.size()); }

bool terminal_size(int& cols, int& rows) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

class TerminalPresenterImpl final : public TerminalPresenter {
 public:
  explicit TerminalPresenterImpl(TerminalColours colours) : painter_(colours), colours_(colours) {}
  ~TerminalPresenterImpl() override { terminal_signals::release(); }

  bool start() {
    std::string leave = leave_sequence;
    if (colours_ == TerminalColours::console16) leave += console_palette_reset;
    return terminal_signals::take(enter_sequence, leave);
  }

  bool wait_until_large_enough() override {
    bool told = false;
    while (true) {
      int cols = 0, rows = 0;
      if (!terminal_size(cols, rows) || (cols >= 80 && rows >= 25)) return true;
      if (!told) {
        write_all("\x1b[0m\x1b[2J\x1b[H");
        write_all("kelp-intro needs a terminal of at least 80 x 25 (this one is " + std::to_string(cols) + " x " +
                  std::to_string(rows) + ").\r\nMake it larger and the show starts; Ctrl-C leaves.");
        told = true;
      }
      Wake w = wait(-1);
      if (w.quit || w.hangup) return false;
      if (w.suspend) {  // Ctrl-Z: stopped here until continued, then taken again at once
        terminal_signals::suspend();
        w.continued = true;
      }
      if (w.continued && !terminal_signals::retake()) return false;
      if (w.resized || w.continued) told = false;
    }
  }

  void run(MachineDoor& machine, LatestFrame& frames, const std::atomic<bool>& show_done) override {
    Frame frame, shown;
    uint64_t seen = 0;
    bool have = false, gone = false, small = false, got_frame = false;
    int cols = 80, rows = 25;
    terminal_size(cols, rows);
    frames_fd_ = frames.notify_fd();
    while (!show_done.load()) {
      Wake w = wait(-1);  // a frame, a key, a signal or the show's end wakes it
      if (w.frame) frames.clear_notify();
      if (w.quit || w.hangup) {
        if (!machine.quit_requested()) machine.request_quit();
        gone = gone || w.hangup;
      }
      for (const TerminalKey& k : w.keys) {
        if (k.quit) {
          machine.request_quit();
        } else if (!k.suspend && !kept_by_host(k.press, got_frame ? &frame : nullptr)) {
          machine.post_key(k.press);
        }
      }
      if (w.suspend) {  // Ctrl-Z: stopped here until continued, then taken again at once
        terminal_signals::suspend();
        w.continued = true;
      }
      if (w.continued) gone = gone || !terminal_signals::retake();
      if (w.resized || w.continued) {  // after a stop the screen holds whatever the shell wrote
        terminal_size(cols, rows);
        painter_.invalidate();
        have = false;
      }
      if (gone || machine.quit_requested()) continue;
      if (frames.take_if_newer(frame, seen))
        got_frame = true;
      else if (have || !got_frame)
        continue;  // nothing new, or nothing yet to draw again
      if (cols < 80 || rows < 25) {
        if (!small) write_all("\x1b[0m\x1b[2J\x1b[HThe terminal is smaller than 80 x 25: make it larger to go on.");
        small = true;
        continue;
      }
      if (small) {
        small = false;
        painter_.invalidate();
        have = false;
      }
      if (have && looks_same(frame, shown)) continue;
      // Written whole and at once: a slow terminal holds the next frame back, and that
      // one is the newest, so frames are dropped, never queued.
      if (!write_all(painter_.paint(frame, cols, rows))) gone = true;
      shown = frame;
      have = true;
    }
  }

 private:
  struct Wake {
    bool quit = false, hangup = false, resized = false, frame = false, suspend = false, continued = false;
    std::vector<TerminalKey> keys;
  };

  Wake wait(int timeout_ms) {
    Wake w;
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {terminal_signals::wake_fd(), POLLIN, 0}, {frames_fd_, POLLIN, 0}};
    if (::poll(fds, frames_fd_ >= 0 ? 3 : 2, timeout_ms) <= 0) return w;
    w.frame = (fds[2].revents & POLLIN) != 0;
    if (fds[1].revents & POLLIN) {
      const terminal_signals::Received r = terminal_signals::drain();
      w.quit = r.quit;
      w.hangup = r.hangup;
      w.resized = r.resized;
      w.continued = r.continued;
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) w.hangup = true;
    if (fds[0].revents & POLLIN) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        w.keys = parser_.feed(std::string(buffer, static_cast<size_t>(n)));
        for (const TerminalKey& k : w.keys) {
          w.quit = w.quit || k.quit;
          w.suspend = w.suspend || k.suspend;
        }
      } else if (n == 0) {
        w.hangup = true;
      }
    }
    return w;
  }

  // A host key's message goes to stderr, where it does not draw over the picture.
  bool kept_by_host(const KeyPress& press, const Frame* shown) {
    std::string said;
    if (host_keys_ == nullptr || !host_keys_->take(press, shown, said)) return false;
    if (host_key_for(press) == HostKey::screenshot) host_keys_->report(said);
    return true;
  }

  TerminalPainter painter_;
  TerminalColours colours_;
  TerminalKeyParser parser_;
  int frames_fd_ = -1;
};

}  // namespace

std::unique_ptr<TerminalPresenter> open_terminal_presenter(std::string& why_not) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    why_not = "standard input and output must be a terminal";
    return nullptr;
  }
  // A background job's first change of the terminal's mode would stop it, for good if no
  // one brings it to the foreground: said at once instead.
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  if (foreground > 0 && foreground != ::getpgrp()) {
    why_not = "it belongs to another process group (a background job); run the program in the foreground";
    return nullptr;
  }
  const auto colours = terminal_colours(std::getenv("TERM"), std::getenv("COLORTERM"), why_not);
  if (!colours) return nullptr;
  auto p = std::make_unique<TerminalPresenterImpl>(*colours);
  if (!p->start()) {
    why_not = std::string("cannot set the terminal up: ") + std::strerror(errno);
    return nullptr;
  }
  return p;
}

}  // namespace kelp
