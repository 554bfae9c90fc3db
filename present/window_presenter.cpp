// SPDX-License-Identifier: MIT
// The show in an SDL window, scaled sharply at 4:3.

#include "present/window_presenter.h"

#include <SDL.h>
#include <poll.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "display/frame_renderer.h"
#include "present/gl_on_gpu.h"
#include "present/sdl_keys.h"
#include "present/window_icon.h"
#include "present/window_surface.h"

namespace kelp {

namespace {

volatile std::sig_atomic_t hangup = 0;
void on_hangup(int) { hangup = 1; }

// Draws through an SDL renderer, or, with none, straight to the window's surface.
class WindowPresenter final : public Presenter {
 public:
  WindowPresenter(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* source)
      : window_(window), renderer_(renderer), source_(source) {}

  ~WindowPresenter() override {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (source_) SDL_DestroyTexture(source_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void run(MachineDoor& machine, LatestFrame& frames, const std::atomic<bool>& show_done) override {
    // A newer frame, or the show's end, wakes the event wait below: one event at a time.
    const Uint32 frame_event = SDL_RegisterEvents(1);
    std::atomic<bool> frame_event_queued{false};
    const auto queue_frame_event = [&] {
      if (frame_event_queued.exchange(true)) return;
      SDL_Event e{};
      e.type = frame_event;
      SDL_PushEvent(&e);
    };
    ScopedNotify notify(frames, queue_frame_event);
    queue_frame_event();  // for a frame that came before the notification was set
    Frame frame, shown;
    uint64_t seen = 0;
    bool have_frame = false, dirty = true, closing = false;
    while (!show_done.load()) {
      SDL_Event e;
      // Nothing is done until a window event or a newer frame comes; the timeout only
      // bounds how late a hangup, which wakes nothing, is seen.
      bool got = SDL_WaitEventTimeout(&e, 500) != 0;
      for (; got; got = SDL_PollEvent(&e) != 0) {
        if (e.type == frame_event) {
          frame_event_queued.store(false);
        } else if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
          closing = true;
        } else if (e.type == SDL_WINDOWEVENT) {
          dirty = true;  // resized, exposed, restored
        } else if (e.type == SDL_KEYUP && !closing && is_alt(e.key.keysym.scancode)) {
          if (alt_held_) post(machine, KeyPress::modifier_only(), have_frame ? &shown : nullptr);
          alt_held_ = false;
        } else if (e.type == SDL_KEYDOWN && !closing) {
          const SDL_Keysym& k = e.key.keysym;
          if (is_alt(k.scancode)) {
            // Alt going down is the show's key only once it is known to start none of the
            // window's own keys: at its release, or at the next key that is the show's.
            if (!e.key.repeat) alt_held_ = true;
            continue;
          }
          if ((k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER) && (k.mod & KMOD_ALT)) {
            if (!e.key.repeat) toggle_fullscreen();
            alt_held_ = false;
            continue;  // the window's own key, not the program's
          }
          const KeyPress press = key_press_for(k);
          std::string said;
          if (host_keys_ != nullptr && host_keys_->take(press, have_frame ? &shown : nullptr, said)) {
            if (!said.empty()) tell(said);
            alt_held_ = false;
            continue;
          }
          if (alt_held_) machine.post_key(KeyPress::modifier_only());
          alt_held_ = false;
          machine.post_key(press);
        }
      }
      update_title();
      if (hangup) closing = true;
      if (closing && !machine.quit_requested()) {
        SDL_HideWindow(window_);
        machine.request_quit();
      }
      if (closing) {
        // The rest of the show runs unseen; no one waits in SDL meanwhile, so the show's thread
        // sends it no more wake-ups. Each is a message to the window on SDL's second X
        // connection, and one still on its way when the window is destroyed is an X error
        // that ends the program.
        notify.end();
        pollfd woken{frames.notify_fd(), POLLIN, 0};
        while (!show_done.load()) {
          ::poll(&woken, 1, 500);  // the show's end wakes it
          frames.clear_notify();
        }
        break;
      }
      if (frames.take_if_newer(frame, seen)) {
        // Only the text rows that changed go to the texture.
        const FrameRenderer::Rows rows = image_.render(frame);
        // A new border colour alone redraws the whole window on either path.
        const bool border_changed = !have_frame || !(border_colour(frame) == border_colour(shown));
        if (renderer_ == nullptr) {
          if (border_changed)
            dirty = true;
          else if (rows.count > 0)
            surface_.paint(window_, image_.pixels(), rows, border_colour(frame), false);
        } else {
          if (rows.count > 0) {
            const SDL_Rect band{0, rows.first * cell_height, frame_width, rows.count * cell_height};
            SDL_UpdateTexture(source_, &band, image_.pixels().data() + static_cast<size_t>(band.y) * frame_width,
                              frame_width * 4);
          }
          dirty = dirty || border_changed || rows.count > 0;
        }
        shown = frame;
        have_frame = true;
      }
      if (dirty && have_frame) {
        if (renderer_ == nullptr)
          surface_.paint(window_, image_.pixels(), {}, border_colour(shown), true);
        else
          present(border_colour(shown));
        dirty = false;
      }
    }
  }

 private:
  static bool is_alt(SDL_Scancode code) { return code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT; }

  // A key for the show, unless the program keeps it (while paused).
  void post(MachineDoor& machine, const KeyPress& press, const Frame* shown) {
    std::string said;
    if (host_keys_ == nullptr || !host_keys_->take(press, shown, said)) machine.post_key(press);
  }

  // A host key's message in the title for two seconds; "paused" for as long as that lasts.
  void tell(const std::string& said) {
    told_ = said;
    told_until_ = SDL_GetTicks64() + 2000;
    title_ = "";
  }

  void update_title() {
    const bool paused = host_keys_ != nullptr && host_keys_->paused();
    std::string title = "kelp-intro";
    if (SDL_GetTicks64() < told_until_)
      title += " - " + told_;
    else if (paused)
      title += " - paused (Alt+P resumes)";
    if (title != title_) SDL_SetWindowTitle(window_, title.c_str());
    title_ = title;
  }

  void toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Integer prescale with nearest pixels, then a smooth scale of the rest: sharp edges
  // without the uneven pixel widths of a plain nearest scale.
  void present(Rgb border) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const SDL_Rect dest = aspect_rect(w, h);
    const int kx = std::max(1, dest.w / frame_width), ky = std::max(1, dest.h / frame_height);
    SDL_Texture* image = source_;
    if (SDL_RenderTargetSupported(renderer_) && (kx > 1 || ky > 1)) {
      if (!scaled_ || kx != scaled_kx_ || ky != scaled_ky_) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, frame_width * kx,
                                    frame_height * ky);
        if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        scaled_kx_ = kx;
        scaled_ky_ = ky;
      }
      if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        image = scaled_;
      }
    }
    SDL_SetRenderDrawColor(renderer_, border.red, border.green, border.blue, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, image, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* source_;
  SDL_Texture* scaled_ = nullptr;
  int scaled_kx_ = 0, scaled_ky_ = 0;
  FrameRenderer image_;
  WindowSurfacePainter surface_;
  std::string told_, title_ = "kelp-intro";
  Uint64 told_until_ = 0;
  bool alt_held_ = false;
};

// A 4:3 size of whole multiples of 320 x 240 that fits the desktop, 960 x 720 if it can.
void initial_size(int& w, int& h) {
  w = 960;
  h = 720;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  for (int k : {3, 2}) {
    w = 320 * k;
    h = 240 * k;
    if (w <= usable.w && h <= usable.h) return;
  }
}

// A GL that the CPU rasterises, where gl_on_gpu could not tell beforehand.
bool gl_is_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).find("opengl") == std::string_view::npos)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
  if (name == nullptr) return false;
  const std::string_view n(name);
  return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos || n.find("swrast") != n.npos;
}

// Fullscreen from creation on, so that SDL asks for it before the window is mapped; w x h
// stays the size that Alt+Enter returns to.
SDL_Window* create_window(int w, int h, bool fullscreen) {
  return SDL_CreateWindow("kelp-intro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                              (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
}

// The desktop icon's picture, so the window and its menu entry look alike in a task bar.
void set_icon(SDL_Window* window) {
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(window_icon_argb), window_icon_size, window_icon_size,
                                         32, window_icon_size * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;  // a window without an icon still shows the show
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

std::unique_ptr<Presenter> shown(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* source) {
  std::signal(SIGHUP, on_hangup);
  std::signal(SIGPIPE, SIG_IGN);  // a write to a closed socket or pipe fails instead, as in the terminal
  SDL_SetWindowMinimumSize(window, 320, 240);
  set_icon(window);
  SDL_ShowWindow(window);
  SDL_ShowCursor(SDL_DISABLE);
  return std::make_unique<WindowPresenter>(window, renderer, source);
}

// Where GL would be drawn by the CPU: no renderer, and a window surface that is no GL
// texture either.
std::unique_ptr<Presenter> on_surface(SDL_Window* window, std::string& why) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window) == nullptr) {
    why = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return shown(window, nullptr, nullptr);
}

}  // namespace

std::unique_ptr<Presenter> open_window_presenter(std::string& why, bool fullscreen) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
    return nullptr;
  }
  // SDL falls back to drivers that draw nowhere when it cannot reach the display.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev" || driver.empty()) {
    why = "SDL could open no display, only its '" + std::string(driver) + "' video driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  int w = 0, h = 0;
  initial_size(w, h);
  SDL_Window* window = create_window(w, h, fullscreen);
  if (!window) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  if (!gl_on_gpu(window)) return on_surface(window, why);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer && gl_is_software(renderer)) {
    // A window that has had a GL context keeps it: start again without GL.
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    window = create_window(w, h, fullscreen);
    if (!window) {
      why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return nullptr;
    }
    return on_surface(window, why);
  }
  SDL_Texture* source = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                     frame_width, frame_height)
                                 : nullptr;
  if (!source) {
    why = SDL_GetError();
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetTextureScaleMode(source, SDL_ScaleModeNearest);
  return shown(window, renderer, source);
}

}  // namespace kelp
