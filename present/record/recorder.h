// SPDX-License-Identifier: MIT
#pragma once
// The recorder, the third output of a frame: every published frame becomes a video frame,
// a PNG, a line of the frame log or a still, and the sound follows machine time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/frame.h"
#include "display/frame_renderer.h"
#include "files/published_file.h"
#include "music/machine_time_engine.h"
#include "present/record/media_writer.h"

namespace kelp::record {

struct StillPlan {
  uint64_t at_ns;
  std::string file;
};

struct RecorderPlan {
  std::string video;  // each output empty when not wanted
  MediaSettings video_settings;
  const KelpMediaPlugin* media = nullptr;  // FFmpeg's side, which the video and the sound need
  int fps = 0;                             // 0: every frame at the VGA's rate
  std::string audio;
  std::vector<StillPlan> stills;
  std::string frames_dir;
  std::string log;
  bool force = false;
};

// Whether the video and sound files' names give containers we write; says why not in `error`.
bool check_containers(const RecorderPlan& plan, std::string& error);

// frame-000123.png, a frame's file in the --frames folder
std::string frame_png_name(uint64_t number);

class Recorder final : public FrameSink {
 public:
  explicit Recorder(MachineTimeEngine& engine) : engine_(engine) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder() override;

  // Creates every output's temporary file and opens the encoders; nothing is run yet.
  bool open(const RecorderPlan& plan, std::string& error);
  void on_frame(const Frame& frame) override;
  // The show ended at machine time `end_ns`: the last sound and pictures, then every file
  // renamed into place. On failure nothing is left behind.
  bool finish(uint64_t end_ns, std::string& error);
  void discard();
  // Stops writing: the run goes on unrecorded, and finish() fails with `why`.
  void cancel(const std::string& why) { fail(why); }

  bool failed() const { return !error_.empty(); }
  uint64_t frames() const { return frames_; }
  uint64_t last_frame_ns() const { return last_frame_ns_; }
  // One phrase per output written, e.g. "out.mp4 (h264 + aac, 1.2 MB)".
  std::vector<std::string> written() const;

 private:
  bool fail(const std::string& error);
  void pictures_until(uint64_t ns);  // constant-rate frames and stills showing the last frame
  void pass_sound();
  // The picture rendered last as a still, or as frame `number` in the frames' folder.
  bool write_png(files::PendingOutput* still, uint64_t number);
  bool flush_log();

  MachineTimeEngine& engine_;
  RecorderPlan plan_;
  FrameRenderer renderer_;
  std::string error_;
  uint64_t frames_ = 0;
  uint64_t last_frame_ns_ = 0;

  files::PendingOutput video_file_, audio_file_, log_file_, frames_folder_;
  std::unique_ptr<MediaWriter> video_, audio_;
  std::vector<files::PendingOutput> stills_;
  size_t next_still_ = 0;  // stills in time order
  uint64_t frame_files_ = 0;
  uint64_t next_instant_ = 0;  // of the constant-rate video
  bool instant_changed_ = true;
  std::vector<int16_t> samples_;
  size_t video_skip_ = 0;  // samples before the first frame's moment
  std::string log_text_;
};

}  // namespace kelp::record
