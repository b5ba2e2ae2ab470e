// The export frame loop: for every output frame a picture is rendered and read back, the
// matching slice of sound is mixed, and both go as one packet through a bounded queue to the
// encoder thread that owns the writer. Memory stays flat however long the video is.
//
// Pictures come from a `FrameSource` (the scene builder and compositor behind it) and sound from
// a `SoundSource` (the program mix), so the loop is the same whoever draws the frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "qm/engine/encode/anim.hpp"
#include "qm/engine/encode/error.hpp"
#include "qm/engine/encode/lent_planes.hpp"
#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/running_exports/running_exports.hpp"
#include "qm/engine/export/sizing.hpp"

namespace qm_engine::export_ {

struct Range {
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
  bool operator==(const Range&) const = default;
};

// How the picture is handed over: NV12 planes for video files, straight RGBA for see-through;
// yuva is the see-through video's planes already converted (luma, chroma as NV12's, alpha),
// asked for only of sources that can pack them.
enum class FrameForm : std::uint8_t { nv12, rgba, yuva };

// One read-back picture; only the planes of the asked-for form are filled. Planes are packed
// rows (stride = width).
struct FramePicture {
  std::vector<std::uint8_t> luma;
  std::vector<std::uint8_t> chroma;
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> alpha;
  // NV12 only: planes lent by the source in place of `luma` and `chroma`, whose bytes are then
  // not the picture's (a frame that is its footage's planes as decoded).
  encode::LentPlanes lent;

  // The NV12 planes, lent or filled.
  std::span<const std::uint8_t> nv12_luma() const { return lent ? lent.nv12_luma() : luma; }
  std::span<const std::uint8_t> nv12_chroma() const { return lent ? lent.nv12_chroma() : chroma; }
};

struct GpuFailure {
  enum class Kind : std::uint8_t { no_adapter, device_unavailable, readback_failed };
  Kind kind = Kind::readback_failed;
  std::string cause;
  bool operator==(const GpuFailure&) const = default;
};

// Seconds spent in each step of drawing frames, summed over the frames so far.
struct DrawTimes {
  double scene = 0;     // building the scene of a time
  double render = 0;    // media frames in, GPU passes
  double readback = 0;  // the picture read back and packed for the encoder
  // Frames whose layers were drawn alone and blended onto their footage's planes.
  std::uint64_t frames_over_footage = 0;
  // Frames made over the layers drawn for an earlier one, kept: nothing but footage changed.
  std::uint64_t frames_over_kept_layers = 0;
  // Frames that were their one canvas-sized footage's planes as decoded.
  std::uint64_t frames_of_lone_footage = 0;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // What drawing has cost so far; none when the source does not measure it.
  virtual std::optional<DrawTimes> draw_times() const { return std::nullopt; }
  // Media files the ranges need that cannot be read; checked before anything else.
  virtual std::vector<std::string> missing_media(std::span<const Range> ranges) = 0;
  // Called once, on the loop's thread, with the even output size.
  virtual std::expected<void, GpuFailure> open(Size size) = 0;
  virtual std::expected<void, GpuFailure> render(std::int64_t time_us, FrameForm form,
                                                 FramePicture& out) = 0;
  // Frames in flight: how many frames `begin` may start before `finish` hands over the oldest,
  // in order, so the next frame is drawn while the last is read back. 1 (the default): the
  // loop calls `render` only.
  virtual std::size_t frames_in_flight() const { return 1; }
  virtual std::expected<void, GpuFailure> begin(std::int64_t time_us, FrameForm form);
  virtual std::expected<void, GpuFailure> finish(FramePicture& out);
  // Whether `render` can give the yuva form (the see-through video's planes); a source that
  // can't is asked for straight RGBA, which the writer converts itself.
  virtual bool packs_yuva() const { return false; }
  // The cover shown before the timeline when an export asks for it: false when there is none,
  // a text when it can't be made. Called before `open`.
  virtual std::expected<bool, std::string> prepare_cover() { return false; }
  // The cover prepared above; only called after `prepare_cover` answered true.
  virtual std::expected<void, GpuFailure> render_cover(FrameForm form, FramePicture& out);
  // Asks, ahead of the first frame, for the optical flow the frames will need, so that it is
  // worked out while the export counts as running. Called once, after the media check.
  virtual void prefetch_flow() {}
  // Makes, ahead of the first frame, what the media must be read through (the videos large
  // animations are turned into), so no frame waits on it; false when `stop` ended it.
  virtual bool prepare_media(const std::stop_token& /*stop*/) { return true; }
};

class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual bool has_sound() = 0;
  // Interleaved stereo f32 at 48 kHz, `frames` frames from `position_us`.
  virtual std::vector<float> render(std::int64_t position_us, std::size_t frames) = 0;
  // The ceiling (dB) the encoded sound must stay under when the mix asks for limiting: AAC
  // can decode with peaks above a limited mix. None leaves the settings' guard in charge.
  virtual std::optional<float> peak_guard_db() { return std::nullopt; }
  // Once before the first render, with the span every exported range lies in: a source that
  // levels its loudness measures the programme here.
  virtual void prepare(std::int64_t /*start_us*/, std::int64_t /*end_us*/) {}
};

struct ExportSettings {
  std::optional<Range> range;  // export_project: none = the whole timeline
  std::string path;
  std::uint64_t bitrate = 8'000'000;
  std::uint32_t width = 1920;  // rounded down to even
  std::uint32_t height = 1080;
  std::uint32_t fps = 30;  // 0 counts as 1
  bool constant_quality = true;
  std::uint8_t quality = 80;
  // The project's cover for the first tenth of a second (whole frames, silent), so players
  // that take the first frame as the thumbnail show it. Not for see-through videos.
  bool cover_lead_in = false;
  // Set: a see-through video (WebM, VP9 with alpha, no sound).
  std::optional<std::uint8_t> alpha;
  // Set: an animated picture without sound, and no cover lead-in. With `alpha` too its frames
  // keep their transparency.
  std::optional<encode::anim::AnimKind> anim;
  encode::VideoCodec codec = encode::VideoCodec::Vp9;
  // The sound track's peak guard: passes and ceiling, used when the sound source asks for none.
  std::uint32_t guard_passes = 0;
  float ceiling_db = -1.0f;
  std::vector<encode::Chapter> chapters;
  // The most encoding threads, when not 0: an export beside the window keeps the memory each
  // thread holds down (the picture is the same).
  std::uint32_t max_encoder_threads = 0;
  // The encoder gives back the pages of its large blocks it zeroed and hasn't filled (the
  // picture is the same).
  bool give_back_encoder_zeroes = false;
};

// Where an export's time went, in seconds. Drawing runs on the loop's thread, sound mixing and
// encoding each on a thread of their own beside it, so the stages overlap and need not add up
// to the whole.
struct StageTimes {
  DrawTimes draw;
  double encode = 0;  // video and sound encoding and writing, on the encoder thread
  double sound = 0;   // mixing the sound of each frame, on the mixing thread
};

struct ExportOutcome {
  std::string path;
  StageTimes stages;
  bool peak_measured = false;
  float output_peak_db = -120.0f;
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;  // the cover lead-in's included
  double seconds = 0;
};

struct Empty {
  bool operator==(const Empty&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
struct Gpu {
  GpuFailure failure;
  bool operator==(const Gpu&) const = default;
};
struct Encode {
  encode::EncoderError error;
  bool operator==(const Encode&) const = default;
};
struct Write {
  std::string text;
  bool operator==(const Write&) const = default;
};
struct MissingMedia {
  std::vector<std::string> paths;
  bool operator==(const MissingMedia&) const = default;
};
// The animated picture writer failed, or the export's size is past the format's limits.
struct Anim {
  encode::anim::AnimError error;
  bool operator==(const Anim&) const = default;
};
using ExportError = std::variant<Empty, Cancelled, Gpu, Encode, Write, MissingMedia, Anim>;

std::string fmt_error(const ExportError& error);

// Told (done, total, elapsed) once before rendering and after every frame; false stops.
using Progress = std::function<bool(std::uint64_t, std::uint64_t, std::chrono::nanoseconds)>;

struct ExportControl {
  Progress progress;  // may be empty
  // The caller's cancel state, read between frames and while waiting on the encoder.
  std::stop_token stop;
};

// Frames of a range: ceil(duration x fps / 1e6), exact; nothing for an empty range.
std::uint64_t range_frames(const Range& range, std::uint32_t fps);

std::expected<ExportOutcome, ExportError> export_ranges(FrameSource& frames, SoundSource* sound,
                                                        const ExportSettings& settings,
                                                        std::span<const Range> ranges,
                                                        const ExportControl& control);

// One range: the settings' range, else 0 to `timeline_end_us`.
std::expected<ExportOutcome, ExportError> export_project(FrameSource& frames, SoundSource* sound,
                                                         const ExportSettings& settings,
                                                         std::int64_t timeline_end_us,
                                                         const ExportControl& control);

}  // namespace qm_engine::export_
