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
#include "present/terminal_keys.h"
#include "present/terminal_painter.h"

namespace kelp {

namespace {

// Undone on every way out: alternate screen, hidden cursor, raw mode, kitty key flags.
constexpr char enter_sequence[] = "\x1b[?1049h\x1b[?25l\x1b[>11u\x1b[2J";
constexpr char leave_sequence[] = "\x1b[<u\x1b[0m\x1b[2J\x1b[?25h\x1b[?1049l";

termios saved_termios{};
volatile std::sig_atomic_t terminal_changed = 0;
int signal_pipe[2] = {-1, -1};

// Async-signal-safe: write() and tcsetattr() only.
void restore_terminal() {
  if (!terminal_changed) return;
  terminal_changed = 0;
  ssize_t ignored = ::write(STDOUT_FILENO, leave_sequence, sizeof leave_sequence - 1);
  (void)ignored;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void on_crash(int sig) {
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void on_signal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<char>(sig);
  ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

bool write_all(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool terminal_size(int& cols, int& rows) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

class TerminalPresenterImpl final : public TerminalPresenter {
 public:
  TerminalPresenterImpl() : painter_(truecolor()) {}
  ~TerminalPresenterImpl() override {
    restore_terminal();
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      std::signal(sig, SIG_DFL);
  }

  bool start() {
    if (::tcgetattr(STDIN_FILENO, &saved_termios) != 0) return false;
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    termios raw = saved_termios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, on_crash);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) ::sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    terminal_changed = 1;
    std::atexit(restore_terminal);
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
    return write_all(enter_sequence);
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
      const Wake w = wait(-1);
      if (w.quit) return false;
      if (w.resized) told = false;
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
      const Wake w = wait(-1);  // a frame, a key, a signal or the show's end wakes it
      if (w.frame) frames.clear_notify();
      if (w.quit || w.hangup) {
        if (!machine.quit_requested()) machine.request_quit();
        gone = gone || w.hangup;
      }
      for (const TerminalKey& k : w.keys) {
        if (k.quit) {
          machine.request_quit();
        } else {
          machine.post_key(k.press);
        }
      }
      if (w.resized) {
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
    bool quit = false, hangup = false, resized = false, frame = false;
    std::vector<TerminalKey> keys;
  };

  static bool truecolor() {
    const char* c = std::getenv("COLORTERM");
    return c != nullptr && (std::strcmp(c, "truecolor") == 0 || std::strcmp(c, "24bit") == 0);
  }

  Wake wait(int timeout_ms) {
    Wake w;
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {frames_fd_, POLLIN, 0}};
    if (::poll(fds, frames_fd_ >= 0 ? 3 : 2, timeout_ms) <= 0) return w;
    w.frame = (fds[2].revents & POLLIN) != 0;
    if (fds[1].revents & POLLIN) {
      char sigs[16];
      const ssize_t n = ::read(signal_pipe[0], sigs, sizeof sigs);
      for (ssize_t i = 0; i < n; ++i) {
        if (sigs[i] == SIGWINCH) w.resized = true;
        if (sigs[i] == SIGINT || sigs[i] == SIGTERM) w.quit = true;
        if (sigs[i] == SIGHUP) w.hangup = true;
      }
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) w.hangup = true;
    if (fds[0].revents & POLLIN) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        w.keys = parser_.feed(std::string(buffer, static_cast<size_t>(n)));
        for (const TerminalKey& k : w.keys) w.quit = w.quit || k.quit;
      } else if (n == 0) {
        w.hangup = true;
      }
    }
    return w;
  }

  TerminalPainter painter_;
  TerminalKeyParser parser_;
  int frames_fd_ = -1;
};

}  // namespace

std::unique_ptr<TerminalPresenter> open_terminal_presenter() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
  auto p = std::make_unique<TerminalPresenterImpl>();
  if (!p->start()) return nullptr;
  return p;
}

}  // namespace kelp
