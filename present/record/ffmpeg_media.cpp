// SPDX-License-Identifier: MIT
// kelp-media.so, the recorder's only contact with FFmpeg's libraries (C API): encoders,
// scaling, muxing, behind the table of present/record/media_plugin.h.

#include "present/record/media_plugin.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <exception>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int source_width = 720, source_height = 400;

std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecChoice {
  const char* name;  // the encoder wanted
  AVCodecID id;      // or any encoder of this format
  const char* what;  // for the error line
};

struct ContainerCodecs {
  CodecChoice video, lossless_video, audio;
};

ContainerCodecs codecs_of(const std::string& format) {
  if (format == "mp4")
    return {{"libx264", AV_CODEC_ID_H264, "H.264"},
            {"libx264", AV_CODEC_ID_H264, "H.264"},
            {"aac", AV_CODEC_ID_AAC, "AAC"}};
  if (format == "matroska")
    return {
        {"libx264", AV_CODEC_ID_H264, "H.264"}, {"ffv1", AV_CODEC_ID_FFV1, "FFV1"}, {"flac", AV_CODEC_ID_FLAC, "FLAC"}};
  if (format == "webm")
    return {{"libvpx-vp9", AV_CODEC_ID_VP9, "VP9"},
            {"libvpx-vp9", AV_CODEC_ID_VP9, "VP9"},
            {"libopus", AV_CODEC_ID_OPUS, "Opus"}};
  if (format == "wav") return {{}, {}, {"pcm_s16le", AV_CODEC_ID_PCM_S16LE, "PCM"}};
  return {{}, {}, {"flac", AV_CODEC_ID_FLAC, "FLAC"}};
}

const AVCodec* find_encoder(const CodecChoice& c) {
  const AVCodec* codec = avcodec_find_encoder_by_name(c.name);
  return codec != nullptr ? codec : avcodec_find_encoder(c.id);
}

template <typename T, typename Terminator>
bool supports(const T* list, T wanted, Terminator end) {
  if (list == nullptr) return true;
  for (; *list != end; ++list)
    if (*list == wanted) return true;
  return false;
}

}  // namespace

struct KelpMediaWriter {
  AVFormatContext* format = nullptr;
  bool header_written = false;
  bool pb_open = false;
  // Video.
  AVCodecContext* video = nullptr;
  AVStream* video_stream = nullptr;
  SwsContext* prescale = nullptr;  // integer nearest-neighbour step, when the size asks for one
  SwsContext* convert = nullptr;
  AVFrame* prescaled = nullptr;
  AVFrame* picture = nullptr;
  int64_t next_video_pts = 0;
  bool converted = false;
  // Sound.
  AVCodecContext* audio = nullptr;
  AVStream* audio_stream = nullptr;
  SwrContext* resample = nullptr;
  AVFrame* sound = nullptr;
  int chunk = 1024;
  std::vector<int16_t> waiting;  // interleaved, not yet a whole chunk
  int64_t next_audio_pts = 0;
  AVPacket* packet = nullptr;

  std::string said;  // the last failure's line, which the table hands out

  ~KelpMediaWriter() {
    if (format != nullptr && pb_open) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(prescale);
    sws_freeContext(convert);
    swr_free(&resample);
    av_frame_free(&prescaled);
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
  }

  bool drain(AVCodecContext* codec, AVStream* stream, std::string& error) {
    while (true) {
      const int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        error = "encoding failed: " + av_error(r);
        return false;
      }
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int w = av_interleaved_write_frame(format, packet);
      if (w < 0) {
        error = "cannot write: " + av_error(w);
        return false;
      }
    }
  }

  bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame, std::string& error) {
    const int r = avcodec_send_frame(codec, frame);
    if (r < 0) {
      error = "encoding failed: " + av_error(r);
      return false;
    }
    return drain(codec, stream, error);
  }

  bool encode_sound(int frames, std::string& error) {
    if (av_frame_make_writable(sound) < 0) {
      error = "out of memory";
      return false;
    }
    sound->nb_samples = frames;
    const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(waiting.data())};
    if (swr_convert(resample, sound->data, frames, in, frames) != frames) {
      error = "cannot convert the sound";
      return false;
    }
    sound->pts = next_audio_pts;
    next_audio_pts += frames;
    waiting.erase(waiting.begin(), waiting.begin() + 2 * frames);
    return encode(audio, audio_stream, sound, error);
  }
};

namespace {

bool open_writer(KelpMediaWriter& s, const std::string& path, const std::string& format_name,
                 const KelpMediaSettings& settings, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);  // failures come back as one line of ours
  s.packet = av_packet_alloc();
  int r = avformat_alloc_output_context2(&s.format, nullptr, format_name.c_str(), path.c_str());
  if (r < 0 || s.format == nullptr || s.packet == nullptr) {
    error = "the local libraries cannot write " + format_name + " files";
    return false;
  }
  const ContainerCodecs choices = codecs_of(format_name);
  const bool global_header = (s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  if (settings.video) {
    const CodecChoice& choice = settings.lossless ? choices.lossless_video : choices.video;
    const AVCodec* codec = find_encoder(choice);
    if (codec == nullptr) {
      error = std::string("the local libraries have no ") + choice.what + " encoder";
      return false;
    }
    s.video = avcodec_alloc_context3(codec);
    s.video->width = settings.width;
    s.video->height = settings.height;
    s.video->time_base = {settings.rate_den, settings.rate_num};
    s.video->framerate = {settings.rate_num, settings.rate_den};
    // Players show the picture at 4:3 whatever its size.
    const int gcd = std::gcd(4 * settings.height, 3 * settings.width);
    s.video->sample_aspect_ratio = {4 * settings.height / gcd, 3 * settings.width / gcd};
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    if (codec->id == AV_CODEC_ID_FFV1)
      format = AV_PIX_FMT_0RGB32;
    else if (settings.lossless)
      format = AV_PIX_FMT_YUV444P;
    if (!supports(codec->pix_fmts, format, AV_PIX_FMT_NONE)) format = codec->pix_fmts[0];
    s.video->pix_fmt = format;
    s.video->gop_size = 600;
    if (global_header) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (codec->id == AV_CODEC_ID_H264) {
      av_dict_set(&options, "preset", "ultrafast", 0);
      av_dict_set(&options, settings.lossless ? "qp" : "crf", settings.lossless ? "0" : "18", 0);
    } else if (codec->id == AV_CODEC_ID_VP9) {
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, settings.lossless ? "lossless" : "crf", settings.lossless ? "1" : "24", 0);
      if (!settings.lossless) s.video->bit_rate = 0;
    } else if (codec->id == AV_CODEC_ID_FFV1) {
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slices", "4", 0);
    }
    r = avcodec_open2(s.video, codec, &options);
    av_dict_free(&options);
    if (r < 0) {
      error = std::string("cannot open the ") + choice.what + " encoder: " + av_error(r);
      return false;
    }
    s.video_stream = avformat_new_stream(s.format, nullptr);
    avcodec_parameters_from_context(s.video_stream->codecpar, s.video);
    s.video_stream->time_base = s.video->time_base;
    s.video_stream->avg_frame_rate = s.video->framerate;
    s.video_stream->sample_aspect_ratio = s.video->sample_aspect_ratio;

    // As the window scales: the largest whole multiple that fits, then linear to the size.
    const int k = std::max(1, std::min(settings.width / source_width, settings.height / source_height));
    int from_w = source_width, from_h = source_height;
    if (k > 1) {
      s.prescaled = av_frame_alloc();
      s.prescaled->format = AV_PIX_FMT_RGB32;
      s.prescaled->width = from_w = source_width * k;
      s.prescaled->height = from_h = source_height * k;
      av_frame_get_buffer(s.prescaled, 0);
      s.prescale = sws_getContext(source_width, source_height, AV_PIX_FMT_RGB32, from_w, from_h, AV_PIX_FMT_RGB32,
                                  SWS_POINT, nullptr, nullptr, nullptr);
    }
    const bool same_size = from_w == settings.width && from_h == settings.height;
    s.convert = sws_getContext(from_w, from_h, AV_PIX_FMT_RGB32, settings.width, settings.height, format,
                               same_size ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
    s.picture = av_frame_alloc();
    s.picture->format = format;
    s.picture->width = settings.width;
    s.picture->height = settings.height;
    if (s.convert == nullptr || (k > 1 && s.prescale == nullptr) || av_frame_get_buffer(s.picture, 0) < 0) {
      error = "cannot set up the picture conversion";
      return false;
    }
  }

  {
    const AVCodec* codec = find_encoder(choices.audio);
    if (codec == nullptr) {
      error = std::string("the local libraries have no ") + choices.audio.what + " encoder";
      return false;
    }
    s.audio = avcodec_alloc_context3(codec);
    AVSampleFormat format = AV_SAMPLE_FMT_S16;
    if (!supports(codec->sample_fmts, format, AV_SAMPLE_FMT_NONE)) format = codec->sample_fmts[0];
    s.audio->sample_fmt = format;
    s.audio->sample_rate = settings.sample_rate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&s.audio->ch_layout, &stereo);
    s.audio->time_base = {1, settings.sample_rate};
    if (codec->id == AV_CODEC_ID_AAC || codec->id == AV_CODEC_ID_OPUS) s.audio->bit_rate = 192'000;
    if (global_header) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (codec->id == AV_CODEC_ID_AAC) av_dict_set(&options, "aac_coder", "fast", 0);
    r = avcodec_open2(s.audio, codec, &options);
    av_dict_free(&options);
    if (r < 0) {
      error = std::string("cannot open the ") + choices.audio.what + " encoder: " + av_error(r);
      return false;
    }
    if (s.audio->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      s.chunk = s.audio->frame_size;
    s.audio_stream = avformat_new_stream(s.format, nullptr);
    avcodec_parameters_from_context(s.audio_stream->codecpar, s.audio);
    s.audio_stream->time_base = s.audio->time_base;
    r = swr_alloc_set_opts2(&s.resample, &stereo, format, settings.sample_rate, &stereo, AV_SAMPLE_FMT_S16,
                            settings.sample_rate, 0, nullptr);
    s.sound = av_frame_alloc();
    if (r < 0 || swr_init(s.resample) < 0 || s.sound == nullptr) {
      error = "cannot set up the sound conversion";
      return false;
    }
    s.sound->format = format;
    s.sound->sample_rate = settings.sample_rate;
    av_channel_layout_copy(&s.sound->ch_layout, &stereo);
    s.sound->nb_samples = s.chunk;
    if (av_frame_get_buffer(s.sound, 0) < 0) {
      error = "out of memory";
      return false;
    }
  }

  r = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) {
    error = "cannot write " + path + ": " + av_error(r);
    return false;
  }
  s.pb_open = true;
  r = avformat_write_header(s.format, nullptr);
  if (r < 0) {
    error = "cannot write the header: " + av_error(r);
    return false;
  }
  s.header_written = true;
  return true;
}

bool add_picture(KelpMediaWriter& s, const uint32_t* argb, bool changed, std::string& error) {
  // The encoder may still hold the last picture: a writable copy keeps its content, so an
  // unchanged frame needs no conversion.
  if (av_frame_make_writable(s.picture) < 0) {
    error = "out of memory";
    return false;
  }
  if (changed || !s.converted) {
    const uint8_t* source[] = {reinterpret_cast<const uint8_t*>(argb)};
    const int stride[] = {source_width * 4};
    if (s.prescale != nullptr) {
      sws_scale(s.prescale, source, stride, 0, source_height, s.prescaled->data, s.prescaled->linesize);
      sws_scale(s.convert, s.prescaled->data, s.prescaled->linesize, 0, s.prescaled->height, s.picture->data,
                s.picture->linesize);
    } else {
      sws_scale(s.convert, source, stride, 0, source_height, s.picture->data, s.picture->linesize);
    }
    s.converted = true;
  }
  s.picture->pts = s.next_video_pts++;
  return s.encode(s.video, s.video_stream, s.picture, error);
}

bool add_sound(KelpMediaWriter& s, const int16_t* stereo, size_t frames, std::string& error) {
  s.waiting.insert(s.waiting.end(), stereo, stereo + 2 * frames);
  while (s.waiting.size() >= 2 * static_cast<size_t>(s.chunk))
    if (!s.encode_sound(s.chunk, error)) return false;
  return true;
}

bool finish(KelpMediaWriter& s, std::string& error) {
  if (!s.waiting.empty() && !s.encode_sound(static_cast<int>(s.waiting.size() / 2), error)) return false;
  if (s.audio != nullptr && !s.encode(s.audio, s.audio_stream, nullptr, error)) return false;
  if (s.video != nullptr && !s.encode(s.video, s.video_stream, nullptr, error)) return false;
  int r = av_write_trailer(s.format);
  if (r < 0) {
    error = "cannot write: " + av_error(r);
    return false;
  }
  if (s.format->pb->error < 0) {
    error = "cannot write: " + av_error(s.format->pb->error);
    return false;
  }
  r = avio_closep(&s.format->pb);
  s.pb_open = false;
  if (r < 0) {
    error = "cannot write: " + av_error(r);
    return false;
  }
  return true;
}

std::string codecs(const KelpMediaWriter& s) {
  std::string out;
  if (s.video != nullptr) out = std::string(s.video->codec->name) + " + ";
  if (s.audio != nullptr) out += s.audio->codec->name;
  return out;
}

std::string library_versions() {
  auto v = [](const char* name, unsigned version) {
    return std::string(name) + ' ' + std::to_string(AV_VERSION_MAJOR(version)) + '.' +
           std::to_string(AV_VERSION_MINOR(version)) + '.' + std::to_string(AV_VERSION_MICRO(version)) + '\n';
  };
  return v("libavformat", avformat_version()) + v("libavcodec", avcodec_version()) +
         v("libswscale", swscale_version()) + v("libswresample", swresample_version()) +
         v("libavutil", avutil_version());
}

// Every call of the table: no exception crosses into the program, and a failure becomes the
// writer's line.
template <typename Step>
const char* guarded(KelpMediaWriter* w, Step step) {
  try {
    w->said.clear();
    if (step(w->said)) return nullptr;
    if (w->said.empty()) w->said = "failed";
  } catch (const std::bad_alloc&) {
    w->said = "out of memory";
  } catch (const std::exception& e) {
    w->said = e.what();
  }
  return w->said.c_str();
}

const KelpMediaPlugin table = {
    kelp_media_interface_version,
    []() -> const char* {
      static const std::string versions = library_versions();
      return versions.c_str();
    },
    []() noexcept -> KelpMediaWriter* { return new (std::nothrow) KelpMediaWriter; },
    [](KelpMediaWriter* w) { delete w; },
    [](KelpMediaWriter* w, const char* path, const char* format, const KelpMediaSettings* settings) {
      return guarded(w, [&](std::string& error) { return open_writer(*w, path, format, *settings, error); });
    },
    [](KelpMediaWriter* w, const uint32_t* argb, int changed) {
      return guarded(w, [&](std::string& error) { return add_picture(*w, argb, changed != 0, error); });
    },
    [](KelpMediaWriter* w, const int16_t* stereo, size_t frames) {
      return guarded(w, [&](std::string& error) { return add_sound(*w, stereo, frames, error); });
    },
    [](KelpMediaWriter* w) { return guarded(w, [&](std::string& error) { return finish(*w, error); }); },
    [](KelpMediaWriter* w) -> const char* {
      w->said = codecs(*w);  // no call fails after this: the line is free to hold it
      return w->said.c_str();
    },
};

}  // namespace

extern "C" const KelpMediaPlugin* kelp_media_plugin() { return &table; }
