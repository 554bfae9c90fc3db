// kelp-intro: shows the intro in a window when a display is there, else in the
// terminal. Takes no arguments and reads no configuration.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/own_executable.h"
#include "console/machine.h"
#include "music/xmp_engine.h"
#include "present/latest_frame.h"
#include "present/terminal_presenter.h"
#include "present/window_presenter.h"
#include "show/program.h"

namespace {

int run_intro() {
  std::string why_no_window = "no display";
  std::unique_ptr<kelp::Presenter> presenter;
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (display) presenter = kelp::open_window_presenter(why_no_window);
  if (!presenter) {
    auto terminal = kelp::open_terminal_presenter();
    if (terminal && !terminal->wait_until_large_enough()) return 0;
    presenter = std::move(terminal);
  }
  if (!presenter) {
    std::fprintf(stderr, "kelp-intro: needs a display (%s) or a terminal on standard input and output\n",
                 why_no_window.c_str());
    return 1;
  }

  kelp::LatestFrame frames;
  kelp::MachineConfig config;
  config.clock = kelp::ClockMode::real_time;
  config.sink = &frames;
  config.program_path = kelp::own_executable_path();
  kelp::Machine machine(std::move(config));
  kelp::XmpEngine engine;

  std::atomic<bool> done{false};
  int code = 0;
  std::thread show([&] {
    code = kelp::run_program(machine, engine);
    SDL_TLSCleanup();  // the engine called SDL from this thread
    done.store(true);
    frames.wake();
  });
  presenter->run(machine, frames, done);
  show.join();
  presenter.reset();  // the window closes, the terminal is restored
  return code;
}

}  // namespace

int main() {
  const int code = run_intro();
  SDL_Quit();  // what SDL's subsystems keep until the very end
  return code;
}
