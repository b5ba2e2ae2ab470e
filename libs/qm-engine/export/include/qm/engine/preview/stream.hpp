// The live preview's frame stream: one thread ("qm-stream-preview") that takes messages, draws
// the project at the current time with the engine's compositor and publishes JPEG frames into
// a LatestFrame. Messages are taken in order, all that are queued before each frame, so the
// newest edit or seek wins; a frame overtaken while it was drawn is dropped unless the picture
// would otherwise stand still. While playing, the time follows the sound output's clock and the
// picture drops frames when drawing can't keep up; the sound never waits for the picture.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/preview/latest_frame.hpp"
#include "qm/engine/preview/audio_out.hpp"

namespace qm_engine::preview {

using qm_core::model::project::Project;

// Seconds spent per stage, summed over the frames drawn.
struct StageTimes {
  double scene = 0;
  double render = 0;
  double readback = 0;
  double jpeg = 0;
};

// Draws one frame of a project as JPEG at a fixed size.
class FrameMaker {
 public:
  virtual ~FrameMaker() = default;
  virtual std::expected<std::vector<std::uint8_t>, std::string> render_jpeg(
      const Project& project, std::int64_t time_us) = 0;
  virtual StageTimes stage_times() const { return {}; }

  // A maker that decodes proxies itself is given the proxy table and draws the project as it
  // is; any other is given the project with the proxy files in place of the media.
  virtual bool decodes_proxies() const { return false; }
  virtual void set_proxies(std::map<std::string, std::string>) {}
  virtual void set_playing(bool) {}
  // The paused preview has rested: originals are brought in the background.
  virtual void set_settled(bool) {}
  // Waits up to `timeout` for background decoding; true when the next frame would show more.
  virtual bool poll(std::chrono::milliseconds) { return false; }
  virtual bool has_pending() const { return false; }
  // Frames of proxy files decoded so far.
  virtual std::uint64_t proxy_frames() const { return 0; }
};
using FrameMakerFactory = std::function<std::expected<std::unique_ptr<FrameMaker>, std::string>(
    std::uint32_t width, std::uint32_t height)>;
// The engine's frame renderer at that size, JPEG at `quality`.
FrameMakerFactory engine_frame_maker(int quality = 85);

struct ViewLayout {
  std::array<float, 2> orbit{};
  std::array<float, 2> target{};
  float distance = 0;
  std::array<float, 3> void_colour{};
  bool camera_pane = false;
};
struct LoopSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t last = 0;
};

struct Resize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct Seek {
  std::int64_t time_us = 0;
};
struct Play {
  bool playing = false;
};
struct SetProject {
  std::shared_ptr<const Project> project;
};
// Media path -> proxy file.
struct SetProxies {
  std::map<std::string, std::string> proxies;
  bool use = false;
};
// Media path -> sound copy.
struct SetSoundCopies {
  std::map<std::string, std::string> copies;
};
struct SetLayout {
  bool on = false;
  ViewLayout layout;
};
struct SetDetail {
  bool on = false;
  ViewLayout layout;
};
struct SetLoopSpan {
  LoopSpan span;
};
// While on, a paused stream lets its renderer go (its decoders, frames and GPU buffers) once it
// has drawn and no message came for a pass, and makes it again for the next frame: something
// else (an export) needs the memory more than a still picture needs a renderer standing by.
struct SetResting {
  bool on = false;
};
using StreamMessage = std::variant<Resize, Seek, Play, SetProject, SetProxies, SetSoundCopies,
                                   SetLayout, SetDetail, SetLoopSpan, SetResting>;

struct StreamStats {
  std::uint64_t frames = 0;    // published
  std::uint64_t dropped = 0;   // drawn but overtaken before they were published
  double fps = 0;
  double interval_p50 = 0, interval_p95 = 0, interval_max = 0;  // ms between published frames
  double cpu_p50 = 0, cpu_p95 = 0;                              // ms drawing a frame
  double latency_p50 = 0, latency_p95 = 0;  // ms from the message that changed it to the frame
  StageTimes stages;
  std::uint64_t proxy_frames = 0;  // frames drawn with at least one proxy in place
  // ms from the stream's start to its first frame published (0 before it), and making the
  // renderer took of it: opening the GPU device and building its pipelines.
  double first_frame_ms = 0;
  double first_renderer_ms = 0;
  // Renderers made, and let go while resting.
  std::uint64_t renderers_made = 0;
  std::uint64_t renderers_rested = 0;
};

struct StreamOptions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int64_t start_us = 0;
  // While playing, the current time on every pass.
  std::function<void(std::int64_t)> on_time;
  FrameMakerFactory make_frames = engine_frame_maker();
  // The sound output, started on the first play; empty: one on ALSA's default device.
  std::function<std::optional<AudioOut>()> make_sound;
  // While playing, a pass a frame of the project; this pace for a project without a frame rate.
  std::chrono::microseconds play_pass{33333};
};

class PreviewStream {
 public:
  explicit PreviewStream(StreamOptions options);
  // Closes the channel and waits for the thread (at most the frame being drawn).
  ~PreviewStream();
  PreviewStream(const PreviewStream&) = delete;
  PreviewStream& operator=(const PreviewStream&) = delete;

  void send(StreamMessage message);
  // Waits up to `limit` for the stream to hold no renderer (as a resting, paused stream lets
  // its one go); a playing stream keeps its renderer, so that ends the wait too. True when none
  // is held.
  bool wait_renderer_gone(std::chrono::milliseconds limit) const;
  const std::shared_ptr<LatestFrame>& latest() const { return latest_; }
  StreamStats stats() const;
  bool thread_started() const;

  struct Channel;

 private:
  std::shared_ptr<LatestFrame> latest_;
  std::shared_ptr<Channel> channel_;
  std::thread thread_;
};

// The size a stream draws at for a requested one: at least 64 each way, times `scale`, fitted
// into 1280 on the longer side, even.
// Sound and stream threads alive in this process (for checks that nothing is left running).
int preview_threads_running();

// A scrub's burst of sound: 80 ms.
inline constexpr std::size_t kScrubBurstFrames = 3840;

std::pair<std::uint32_t, std::uint32_t> stream_size(std::uint32_t width, std::uint32_t height,
                                                    double scale);

}  // namespace qm_engine::preview
