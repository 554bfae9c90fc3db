// SPDX-License-Identifier: MIT
// Times from exec to the first picture on the screen, seen from outside the program:
// in a window (its pixels read back from the X server) or in a terminal (a pty it owns).
//   first_picture window BINARY [ARGS...]    prints "MS PID" and leaves the program running
//   first_picture terminal BINARY [ARGS...]  prints "MS" and ends the program

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "first_picture: %s\n", what);
  std::exit(1);
}

// The viewable top-level window named `name`, or 0.
Window find_window(Display* d, Window parent, std::string_view name) {
  Window root_return, parent_return, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    XWindowAttributes a{};
    if (XFetchName(d, children[i], &title) && title != nullptr && name == title &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    if (title != nullptr) XFree(title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the window shows anything but black yet (the server's root is black with -br).
bool shows_picture(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
  XImage* image =
      XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool lit = false;
  for (int y = 0; y < a.height && !lit; ++y)
    for (int x = 0; x < a.width && !lit; ++x) lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
  XDestroyImage(image);
  return lit;
}

int time_window(char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) fail("cannot open the display");
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go under us
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("cannot fork");
  if (pid == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  const Window root = DefaultRootWindow(d);
  Window w = 0;
  while (ms_since(start) < 10'000) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) fail("the program ended before it showed a picture");
    if (w == 0) w = find_window(d, root, "kelp-intro");
    if (w != 0 && shows_picture(d, w)) {
      std::printf("%.0f %d\n", ms_since(start), pid);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGTERM);
  fail("no picture within 10 s");
}

int time_terminal(char** argv) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) fail("cannot open a pty");
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("TERM", "xterm-256color", 1);
    execv(argv[0], argv);
    _exit(127);
  }
  // The first picture is the first paint of all 2000 cells after the switch to the
  // alternate screen: at least that many bytes.
  constexpr size_t picture_bytes = 2'000;
  size_t seen = 0;
  bool alternate = false;
  std::string tail;
  double at = -1;
  while (at < 0 && ms_since(start) < 10'000) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) fail("the program ended before it showed a picture");
    if (!alternate) {
      tail.append(buffer, static_cast<size_t>(n));
      const size_t enter = tail.find("\x1b[?1049h");
      if (enter == std::string::npos) continue;
      alternate = true;
      seen = tail.size() - enter;
    } else {
      seen += static_cast<size_t>(n);
    }
    if (seen >= picture_bytes) at = ms_since(start);
  }
  kill(pid, SIGTERM);
  // Drain until it has gone, so it never blocks on a full pty.
  while (waitpid(pid, nullptr, WNOHANG) != pid) {
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      waitpid(pid, nullptr, 0);
      break;
    }
  }
  if (at < 0) fail("no picture within 10 s");
  std::printf("%.0f\n", at);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "terminal") != 0)) {
    std::fprintf(stderr, "usage: first_picture window|terminal BINARY [ARGS...]\n");
    return 2;
  }
  return std::strcmp(argv[1], "window") == 0 ? time_window(argv + 2) : time_terminal(argv + 2);
}
