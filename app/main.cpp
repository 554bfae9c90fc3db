// SPDX-License-Identifier: MIT
// kelp-intro: shows the intro in a window when a display is there, else in the
// terminal; or records it, unseen, to files.

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/options.h"
#include "app/own_executable.h"
#include "app/recording.h"
#include "app/version.h"
#include "console/machine.h"
#include "music/device_engine.h"
#include "music/sdl_audio_device.h"
#include "present/latest_frame.h"
#include "present/terminal_presenter.h"
#include "present/window_presenter.h"
#include "show/program.h"

namespace {

int run_intro(const kelp::Options& options) {
  std::string why_no_window = "no display";
  std::unique_ptr<kelp::Presenter> presenter;
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (options.presenter != kelp::PresenterChoice::terminal && display)
    presenter = kelp::open_window_presenter(why_no_window, options.fullscreen);
  if (options.presenter == kelp::PresenterChoice::window && !presenter) {
    std::fprintf(stderr, "kelp-intro: cannot open a window: %s\n", why_no_window.c_str());
    return 1;
  }
  std::string why_no_terminal;
  if (!presenter) {
    auto terminal = kelp::open_terminal_presenter(why_no_terminal);
    if (terminal && !terminal->wait_until_large_enough()) return 0;
    presenter = std::move(terminal);
  }
  if (!presenter) {
    if (options.presenter == kelp::PresenterChoice::terminal || ::isatty(STDOUT_FILENO))
      std::fprintf(stderr, "kelp-intro: cannot use the terminal: %s\n", why_no_terminal.c_str());
    else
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
  kelp::SdlAudioDevice audio_device;
  kelp::DeviceEngine music(audio_device, options.sound);
  kelp::NoCardEngine no_card;
  kelp::MusicEngine& engine = options.mute ? static_cast<kelp::MusicEngine&>(no_card) : music;

  kelp::HostKeys host_keys(machine, options.mute ? nullptr : &music);
  presenter->set_host_keys(&host_keys);

  std::atomic<bool> done{false};
  int code = 0;
  std::thread show([&] {
    pthread_setname_np(pthread_self(), "kelp-show");  // told apart in per-thread figures
    code = kelp::run_program(machine, engine);
    SDL_TLSCleanup();  // the engine called SDL from this thread
    done.store(true);
    frames.wake();
  });
  presenter->run(machine, frames, done);
  show.join();
  presenter.reset();  // the window closes, the terminal is restored
  host_keys.print_kept_reports();
  return code;
}

// A help text cut short by a full disk or a closed pipe is a failure the caller must see.
int print_all(const std::string& text, const char* what) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "kelp-intro: cannot write %s: %s\n", what, errno != 0 ? std::strerror(errno) : "write error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const kelp::ParsedOptions parsed = kelp::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kelp-intro: %s\nTry 'kelp-intro --help' for more information.\n", parsed.error.c_str());
    return 2;
  }
  const kelp::Options& options = parsed.options;
  if (options.help) return print_all(kelp::usage_text(), "the help");
  if (options.version) return print_all(kelp::version_text(), "the version");
  if (options.record.any_output()) return kelp::run_recording(options.record, options.sound);
  const int code = run_intro(options);
  SDL_Quit();  // what SDL's subsystems keep until the very end
  return code;
}
