// SPDX-License-Identifier: MIT
// Turns the run's frames and sound into the files asked for, all from one pass.

#include "present/record/recorder.h"

#include <algorithm>
#include <cstdio>

#include "console/vga_timing.h"
#include "display/png_image.h"
#include "present/record/frame_log.h"

namespace kelp::record {

namespace {

__extension__ typedef unsigned __int128 u128;

std::string megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::string frame_png_name(uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(number));
  return name;
}

bool check_containers(const RecorderPlan& plan, std::string& error) {
  if (!plan.video.empty() && container_for(plan.video, false).empty())
    return (error = plan.video + ": the video must be .mp4, .mkv or .webm"), false;
  if (!plan.audio.empty() && container_for(plan.audio, true).empty())
    return (error = plan.audio + ": the sound must be .wav or .flac"), false;
  return true;
}

Recorder::~Recorder() { discard(); }

bool Recorder::fail(const std::string& error) {
  if (error_.empty()) error_ = error;
  return false;
}

bool Recorder::open(const RecorderPlan& plan, std::string& error) {
  plan_ = plan;
  std::stable_sort(plan_.stills.begin(), plan_.stills.end(),
                   [](const StillPlan& a, const StillPlan& b) { return a.at_ns < b.at_ns; });
  if (!check_containers(plan_, error)) return false;
  if ((!plan_.video.empty() || !plan_.audio.empty()) && plan_.media == nullptr)
    return (error = "recording needs FFmpeg's libraries"), false;
  std::string why;
  const auto replace = plan_.force ? files::Replace::regular_files : files::Replace::never;
  if (!plan_.video.empty()) {
    const std::string format = container_for(plan_.video, false);
    video_ = std::make_unique<MediaWriter>(*plan_.media);
    // A video at the VGA's rate starts with frame 0, shown from its presentation: its sound
    // starts there too, so every frame meets the sound of its own moment.
    if (plan_.fps == 0)
      video_skip_ = static_cast<size_t>(static_cast<u128>(vga::presentation_time(0)) *
                                        static_cast<unsigned>(plan_.video_settings.sample_rate) / 1'000'000'000u);
    if (!video_file_.create_file(plan_.video, replace, error)) return false;
    if (!video_->open(video_file_.temporary(), format, plan_.video_settings, why))
      return (error = plan_.video + ": " + why), false;
  }
  if (!plan_.audio.empty()) {
    const std::string format = container_for(plan_.audio, true);
    audio_ = std::make_unique<MediaWriter>(*plan_.media);
    MediaSettings settings;
    settings.video = false;
    settings.sample_rate = plan_.video_settings.sample_rate;
    if (!audio_file_.create_file(plan_.audio, replace, error)) return false;
    if (!audio_->open(audio_file_.temporary(), format, settings, why)) return (error = plan_.audio + ": " + why), false;
  }
  for (const StillPlan& still : plan_.stills) {
    stills_.emplace_back();
    if (!stills_.back().create_file(still.file, replace, error)) return false;
  }
  // A fresh folder swapped in at the end holds this run's frames and nothing else; an
  // earlier run's folder is replaced whole with --force, a folder holding other files never.
  const auto frame_file = [](const std::string& name) {
    unsigned long long number = 0;
    return std::sscanf(name.c_str(), "frame-%llu", &number) == 1 && name == frame_png_name(number);
  };
  if (!plan_.frames_dir.empty() && !frames_folder_.create_folder(plan_.frames_dir, replace, frame_file, error))
    return false;
  if (!plan_.log.empty() && !log_file_.create_file(plan_.log, replace, error)) return false;
  return true;
}

void Recorder::pass_sound() {
  engine_.take_samples(samples_);
  if (samples_.empty()) return;
  std::string why;
  const size_t count = samples_.size() / 2;
  const size_t skipped = std::min<size_t>(count, video_skip_);
  video_skip_ -= skipped;
  if (video_ && count > skipped && !video_->add_sound(samples_.data() + 2 * skipped, count - skipped, why))
    fail(plan_.video + ": " + why);
  if (audio_ && !audio_->add_sound(samples_.data(), count, why)) fail(plan_.audio + ": " + why);
}

bool Recorder::write_png(files::PendingOutput* still, uint64_t number) {
  std::string why;
  const std::vector<uint8_t> png = encode_png(renderer_.pixels().data(), frame_width, frame_height, why);
  if (png.empty()) return fail((still ? still->target() : plan_.frames_dir) + ": " + why);
  if (still != nullptr) return still->write(png.data(), png.size(), why) || fail(why);
  if (!frames_folder_.add_to_folder(frame_png_name(number), png.data(), png.size(), why)) return fail(why);
  ++frame_files_;
  return true;
}

void Recorder::pictures_until(uint64_t ns) {
  // What the screen shows until `ns` is the frame rendered last.
  if (video_ && plan_.fps > 0) {
    while (true) {
      const uint64_t instant =
          static_cast<uint64_t>(static_cast<u128>(next_instant_) * 1'000'000'000u / static_cast<unsigned>(plan_.fps));
      if (instant >= ns || failed()) break;
      std::string why;
      if (!video_->add_picture(renderer_.pixels().data(), instant_changed_, why)) fail(plan_.video + ": " + why);
      instant_changed_ = false;
      ++next_instant_;
    }
  }
  for (; next_still_ < plan_.stills.size() && plan_.stills[next_still_].at_ns < ns && !failed(); ++next_still_)
    write_png(&stills_[next_still_], 0);
}

void Recorder::on_frame(const Frame& frame) {
  if (failed()) return;
  engine_.render_until(frame.machine_ns);
  pass_sound();
  // Nothing was drawn before the first frame: it is what the screen shows from time 0.
  if (frames_ == 0) renderer_.render(frame);
  pictures_until(frame.machine_ns);
  const bool changed = renderer_.render(frame).count > 0 || frames_ == 0;
  instant_changed_ = instant_changed_ || changed;
  ++frames_;
  last_frame_ns_ = frame.machine_ns;
  std::string why;
  if (video_ && plan_.fps == 0 && !video_->add_picture(renderer_.pixels().data(), changed, why))
    fail(plan_.video + ": " + why);
  if (!plan_.frames_dir.empty()) write_png(nullptr, frame.number);
  if (!plan_.log.empty()) {
    log_text_ += frame_log_line(frame, engine_.playing() ? engine_.volume() : 0);
    if (log_text_.size() > 256 * 1024) flush_log();
  }
}

bool Recorder::flush_log() {
  std::string why;
  if (!log_file_.write(log_text_.data(), log_text_.size(), why)) return fail(why);
  log_text_.clear();
  return true;
}

bool Recorder::finish(uint64_t end_ns, std::string& error) {
  if (!failed()) {
    engine_.render_until(end_ns);
    pass_sound();
    pictures_until(end_ns + 1);  // a still at the very end shows the last frame
    if (next_still_ < plan_.stills.size()) fail(plan_.stills[next_still_].file + ": the show ended before that time");
  }
  std::string why;
  if (!failed() && video_ && !video_->finish(why)) fail(plan_.video + ": " + why);
  if (!failed() && audio_ && !audio_->finish(why)) fail(plan_.audio + ": " + why);
  if (!failed() && !plan_.log.empty()) flush_log();
  if (failed()) {
    error = error_;
    discard();
    return false;
  }
  std::vector<files::PendingOutput*> outputs;
  for (files::PendingOutput* f : {&video_file_, &audio_file_, &log_file_, &frames_folder_})
    if (!f->temporary().empty()) outputs.push_back(f);
  for (files::PendingOutput& f : stills_) outputs.push_back(&f);
  if (!files::publish(outputs, why)) {
    error = why;
    fail(why);
    discard();
    return false;
  }
  return true;
}

void Recorder::discard() {
  video_.reset();
  audio_.reset();
  for (files::PendingOutput* f : {&video_file_, &audio_file_, &log_file_, &frames_folder_}) f->discard();
  for (files::PendingOutput& f : stills_) f.discard();
}

std::vector<std::string> Recorder::written() const {
  std::vector<std::string> out;
  if (!plan_.video.empty())
    out.push_back(plan_.video + " (" + (video_ ? video_->codecs() + ", " : "") + megabytes(video_file_.size()) + ")");
  if (!plan_.audio.empty()) out.push_back(plan_.audio + " (" + megabytes(audio_file_.size()) + ")");
  if (!plan_.stills.empty()) out.push_back(std::to_string(plan_.stills.size()) + " still(s)");
  if (!plan_.frames_dir.empty()) out.push_back(std::to_string(frame_files_) + " PNGs in " + plan_.frames_dir);
  if (!plan_.log.empty()) out.push_back(plan_.log + " (" + megabytes(log_file_.size()) + ")");
  return out;
}

}  // namespace kelp::record
