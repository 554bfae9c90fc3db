// SPDX-License-Identifier: MIT
// Waits for a window to ask the window manager for fullscreen (an EWMH _NET_WM_STATE
// message to the root window), which is all a test can see when no window manager runs.
//   x11_watch_fullscreen SECONDS   prints "ready", then the window's id; exit 1 on timeout

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_watch_fullscreen SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_watch_fullscreen: cannot open the display\n");
    return 1;
  }
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  while (std::chrono::steady_clock::now() < deadline) {
    if (XPending(display) == 0) {
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      ::poll(&fd, 1, 100);
      continue;
    }
    XEvent e{};
    XNextEvent(display, &e);
    const long add = 1;
    if (e.type == ClientMessage && e.xclient.message_type == state && e.xclient.data.l[0] == add &&
        (static_cast<Atom>(e.xclient.data.l[1]) == fullscreen ||
         static_cast<Atom>(e.xclient.data.l[2]) == fullscreen)) {
      std::printf("%lu\n", e.xclient.window);
      XCloseDisplay(display);
      return 0;
    }
  }
  XCloseDisplay(display);
  return 1;
}
