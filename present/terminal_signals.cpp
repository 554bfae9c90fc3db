// SPDX-License-Identifier: MIT
// Handlers do only what is async-signal-safe (write, tcsetattr, signal, raise); the rest
// is left to the presenter's loop, woken through a pipe.

#include "present/terminal_signals.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "files/write_all.h"

namespace kelp::terminal_signals {

namespace {

// Told to the loop through the pipe.
constexpr int piped_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT};
// Every other signal whose default action ends the process: ended by that action after the
// terminal is given back, so the exit status still tells the signal (SIGQUIT: 131).
constexpr int fatal_signals[] = {SIGQUIT,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGUSR1, SIGUSR2,   SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS,  SIGIO,   SIGSTKFLT, SIGPWR};

termios saved_termios{}, raw_termios{};
volatile std::sig_atomic_t terminal_changed = 0;
volatile std::sig_atomic_t continues = 0;  // SIGCONTs so far: whether a stop took
// Standard error, when it is the picture's terminal, goes to `captured` while the picture is
// up (other libraries' messages would stay inside it) and is shown once the terminal is back.
int captured = -1, real_stderr = -1;
int signal_pipe[2] = {-1, -1};
std::array<char, 128> enter_bytes{}, leave_bytes{};
size_t enter_size = 0, leave_size = 0;
bool atexit_installed = false;

void on_fatal(int sig) {
  give_back();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Back to the default action, unless the signal is ignored.
void restore_default(int sig) {
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == on_fatal) std::signal(sig, SIG_DFL);
}

void on_stop(int) {
  const int saved = errno;
  suspend();
  errno = saved;
}

void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGCONT) continues = continues + 1;
  const auto byte = static_cast<char>(sig);
  ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::isatty(a) && ::isatty(b) && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// What the picture kept from standard error, after the terminal is given back.
void show_captured() {
  ::dup2(real_stderr, STDERR_FILENO);
  ::lseek(captured, 0, SEEK_SET);
  char text[512];
  ssize_t n;
  while ((n = ::read(captured, text, sizeof text)) > 0) files::write_all(STDERR_FILENO, text, static_cast<size_t>(n));
  if (::ftruncate(captured, 0) == 0) ::lseek(captured, 0, SEEK_SET);
}

void store(std::array<char, 128>& to, size_t& size, const std::string& from) {
  size = std::min(from.size(), to.size());
  std::copy_n(from.begin(), size, to.begin());
}

}  // namespace

bool take(const std::string& enter, const std::string& leave) {
  store(enter_bytes, enter_size, enter);
  store(leave_bytes, leave_size, leave);
  if (::tcgetattr(STDIN_FILENO, &saved_termios) != 0) return false;
  if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  raw_termios = saved_termios;
  raw_termios.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_termios.c_cflag |= CS8;
  // Reads wait on poll first, so one byte is always there; and a shell left with these
  // settings by an uncatchable SIGSTOP still blocks in read instead of seeing end-of-file.
  raw_termios.c_cc[VMIN] = 1;
  raw_termios.c_cc[VTIME] = 0;
  // One ignored from the start (nohup, a parent's choice) stays ignored.
  const auto on_fatal_unless_ignored = [](int sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) std::signal(sig, on_fatal);
  };
  for (int sig : fatal_signals) on_fatal_unless_ignored(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) on_fatal_unless_ignored(sig);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : piped_signals) ::sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_stop;
  ::sigaction(SIGTSTP, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  if (captured < 0 && same_terminal(STDOUT_FILENO, STDERR_FILENO)) {
    captured = ::memfd_create("kelp-intro-stderr", MFD_CLOEXEC);
    real_stderr = captured < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (real_stderr < 0 && captured >= 0) {
      ::close(captured);
      captured = -1;
    }
  }
  if (!atexit_installed) std::atexit(give_back);
  atexit_installed = true;
  return retake();
}

bool retake() {
  terminal_changed = 1;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_termios) != 0) return false;
  files::write_all(STDOUT_FILENO, enter_bytes.data(), enter_size);
  if (captured >= 0) ::dup2(captured, STDERR_FILENO);
  return true;
}

void give_back() {
  if (!terminal_changed) return;
  terminal_changed = 0;
  files::write_all(STDOUT_FILENO, leave_bytes.data(), leave_size);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
  if (captured >= 0) show_captured();
}

void suspend() {
  give_back();
  // Stopped by the default action; this returns once the process is continued.
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t before;
  ::pthread_sigmask(SIG_UNBLOCK, &tstp, &before);
  const std::sig_atomic_t continues_before = continues;
  std::raise(SIGTSTP);  // a continue's handler has run when this returns
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (continues == continues_before) {
    // The kernel drops a stop in an orphaned process group (started by exec in a tmux pane,
    // or by xterm -e): nothing will continue it, so the loop takes the terminal back now.
    const auto byte = static_cast<char>(SIGCONT);
    ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
    (void)ignored;
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, nullptr);  // the loop takes the terminal again on SIGCONT
}

void release() {
  give_back();
  for (int sig : piped_signals) std::signal(sig, SIG_DFL);
  for (int sig : fatal_signals) restore_default(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) restore_default(sig);
  std::signal(SIGTSTP, SIG_DFL);
}

int wake_fd() { return signal_pipe[0]; }

Received drain() {
  Received r;
  char sigs[64];
  ssize_t n;
  while ((n = ::read(signal_pipe[0], sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (sigs[i] == SIGWINCH) r.resized = true;
      if (sigs[i] == SIGINT || sigs[i] == SIGTERM) r.quit = true;
      if (sigs[i] == SIGHUP) r.hangup = true;
      if (sigs[i] == SIGCONT) r.continued = true;
    }
  }
  return r;
}

}  // namespace kelp::terminal_signals
