#include "qm/engine/preview/stream.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "preview/thread_count.hpp"
#include "qm/engine/audio/audio_fingerprint.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/engine/preview/preview_clock.hpp"
#include "qm/engine/preview/timing_ring.hpp"
#include "qm/engine/stabilize/registry.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::preview {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

std::atomic<int> threads_running{0};

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

class EngineFrames final : public FrameMaker {
 public:
  EngineFrames(export_::FrameRenderer renderer, int quality)
      : renderer_(std::move(renderer)), quality_(quality) {
    // A frame never waits for an animation's video to be made: the frame after it shows it.
    renderer_.decoder_pool().set_waits_for_conversions(false);
  }

  std::expected<std::vector<std::uint8_t>, std::string> render_jpeg(const Project& project,
                                                                    std::int64_t time_us) override {
    auto rgba = renderer_.render_rgba(project, time_us);
    if (!rgba) return std::unexpected(export_::to_text(rgba.error()));
    const auto from = Clock::now();
    auto jpeg = encode_jpeg(*rgba, renderer_.width(), renderer_.height(), quality_, time_us);
    jpeg_seconds_ += std::chrono::duration<double>(Clock::now() - from).count();
    return jpeg;
  }
  StageTimes stage_times() const override {
    const auto t = renderer_.draw_times();
    return {t.scene, t.render, t.readback, jpeg_seconds_};
  }

  bool decodes_proxies() const override { return true; }
  void set_proxies(std::map<std::string, std::string> proxies) override {
    renderer_.decoder_pool().set_proxies(std::move(proxies));
  }
  void set_playing(bool on) override { renderer_.decoder_pool().set_playing(on); }
  void set_settled(bool on) override { renderer_.decoder_pool().set_settled(on); }
  bool poll(std::chrono::milliseconds timeout) override {
    return renderer_.decoder_pool().poll(timeout);
  }
  bool has_pending() const override { return renderer_.decoder_pool().has_pending(); }
  std::uint64_t proxy_frames() const override {
    return renderer_.decoder_pool().counters().proxy_frames;
  }

 private:
  mutable export_::FrameRenderer renderer_;
  int quality_;
  double jpeg_seconds_ = 0;
};

// Samples kept for the statistics.
struct Samples {
  std::deque<double> values;
  void add(double v) {
    values.push_back(v);
    if (values.size() > 240) values.pop_front();
  }
  double percentile(double p) const { return timing_ring::percentile(values, p); }
  double max() const { return values.empty() ? 0 : *std::ranges::max_element(values); }
};

bool changes_picture(const StreamMessage& m) {
  return std::holds_alternative<Resize>(m) || std::holds_alternative<Seek>(m) ||
         std::holds_alternative<SetProject>(m) || std::holds_alternative<SetProxies>(m);
}

}  // namespace

ThreadCount::ThreadCount() { threads_running.fetch_add(1); }
ThreadCount::~ThreadCount() { threads_running.fetch_sub(1); }
int preview_threads_running() { return threads_running.load(); }

FrameMakerFactory engine_frame_maker(int quality) {
  return [quality](std::uint32_t w,
                   std::uint32_t h) -> std::expected<std::unique_ptr<FrameMaker>, std::string> {
    auto renderer = export_::FrameRenderer::create(w, h);
    if (!renderer) return std::unexpected(export_::to_text(renderer.error()));
    return std::make_unique<EngineFrames>(std::move(*renderer), quality);
  };
}

std::pair<std::uint32_t, std::uint32_t> stream_size(std::uint32_t width, std::uint32_t height,
                                                    double scale) {
  const auto to_u32 = [](double v) {
    if (!(v > 0)) return std::uint32_t{0};
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
  };
  const double w = std::max<double>(64, to_u32(width * scale));
  const double h = std::max<double>(64, to_u32(height * scale));
  const double k = std::min(1280.0 / std::max({w, h, 1.0}), 1.0);
  const auto fit = [&](double v) {
    std::uint32_t r = to_u32(std::round(v * k));
    if (r < 3) r = 2;
    return r & ~std::uint32_t{1};
  };
  return {fit(w), fit(h)};
}

struct PreviewStream::Channel {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<StreamMessage, Clock::time_point>> queue;
  bool closed = false;
  bool started = false;
  // Picture-changing messages that came since the frame being drawn was started.
  std::atomic<std::uint64_t> changes{0};
  const Clock::time_point started_at = Clock::now();

  mutable std::mutex stats_mutex;
  StreamStats stats;
  Samples intervals, cpu, latency;
  // Under stats_mutex: whether a renderer is held and the preview plays; `renderer` is told of
  // each change.
  bool holds_renderer = false;
  bool playing = false;
  std::condition_variable renderer;

  void set_holds(bool holds) {
    {
      std::lock_guard lock(stats_mutex);
      holds_renderer = holds;
    }
    renderer.notify_all();
  }

  // Every message queued, waiting up to `wait` for the first; none once closed.
  std::optional<std::vector<std::pair<StreamMessage, Clock::time_point>>> take(microseconds wait) {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, wait, [&] { return closed || !queue.empty(); });
    if (closed) return std::nullopt;
    std::vector<std::pair<StreamMessage, Clock::time_point>> out(
        std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    queue.clear();
    return out;
  }
};

namespace {

struct Runner {
  StreamOptions options;
  std::shared_ptr<LatestFrame> latest;
  std::shared_ptr<PreviewStream::Channel> channel;

  std::uint32_t width = 0, height = 0;
  std::int64_t current = 0;
  bool playing = false;
  std::unique_ptr<FrameMaker> maker;
  std::shared_ptr<const Project> project;
  std::shared_ptr<const Project> shown;  // the project as drawn: proxies in place when used
  std::map<std::string, std::string> proxies;
  bool use_proxies = false;
  std::map<std::string, std::string> copies;
  std::optional<ViewLayout> layout, detail;
  LoopSpan loop{};
  bool resting = false;
  std::optional<AudioOut> sound;
  // The play clock; while playing starts it holds still until the sound fixes its point.
  PreviewClock clock{0};
  bool scrubbed = false;  // a paused seek in this pass
  bool sound_changed = false;  // an edit changed what the playing mix hears
  std::int64_t last_drawn = -1;
  Clock::time_point last_seek = Clock::now();
  bool settled = false;
  std::optional<Clock::time_point> changed_at;  // the oldest change not drawn yet
  std::optional<Clock::time_point> last_publish;
  // While playing: when the next pass is due, and whether the last pass played.
  Clock::time_point next_pass;
  bool was_playing = false;
  bool made_renderer = false;
  bool counting_from_play = false;  // the next frame published is the first of a play

  // A pass a frame of the project while playing, at least ten a second (a pass is also when
  // a pause or a seek is taken up); the stream's own pace for a project without a frame rate.
  Clock::duration play_period() const {
    if (!project || project->frame_rate == 0) return options.play_pass;
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / project->frame_rate));
    return std::min<Clock::duration>(frame, milliseconds(100));
  }

  // What a wait for the renderer to go hears of playing.
  void tell_playing() {
    {
      std::lock_guard lock(channel->stats_mutex);
      channel->playing = playing;
    }
    channel->renderer.notify_all();
  }

  void apply(StreamMessage& message, bool& time_changed) {
    std::visit(
        [&](auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, Resize>) {
            if (m.width != width || m.height != height) {
              maker.reset();
              channel->set_holds(false);
              width = m.width;
              height = m.height;
            }
          } else if constexpr (std::is_same_v<M, Seek>) {
            current = std::max<std::int64_t>(m.time_us, 0);
            clock.seek(current);
            last_seek = Clock::now();
            if (playing)
              time_changed = true;
            else
              scrubbed = true;
          } else if constexpr (std::is_same_v<M, Play>) {
            if (maker) maker->set_playing(m.playing);
            if (m.playing != playing) {
              time_changed = true;
              counting_from_play = m.playing;
              // Paused where the clock stands now; a seek after this in the same batch wins.
              if (!m.playing) current = clock.position(out());
            }
            playing = m.playing;
            tell_playing();
          } else if constexpr (std::is_same_v<M, SetProject>) {
            const bool sound_differs =
                playing && project && m.project && sound_part_differs(*project, *m.project);
            project = std::move(m.project);
            rebuild_shown();
            if (sound_differs) sound_changed = true;
          } else if constexpr (std::is_same_v<M, SetProxies>) {
            proxies = std::move(m.proxies);
            use_proxies = m.use;
            rebuild_shown();
          } else if constexpr (std::is_same_v<M, SetSoundCopies>) {
            copies = std::move(m.copies);
            if (sound) sound->set_substitutes(copies);
          } else if constexpr (std::is_same_v<M, SetLayout>) {
            layout = m.on ? std::optional(m.layout) : std::nullopt;
            detail.reset();
          } else if constexpr (std::is_same_v<M, SetDetail>) {
            detail = m.on ? std::optional(m.layout) : std::nullopt;
            layout.reset();
          } else if constexpr (std::is_same_v<M, SetLoopSpan>) {
            loop = m.span;
          } else if constexpr (std::is_same_v<M, SetResting>) {
            resting = m.on;
          }
        },
        message);
  }

  // What the mix hears. Titles, looks and the like leave it alone.
  static bool sound_part_differs(const Project& a, const Project& b) {
    return audio::audio_fingerprint(a) != audio::audio_fingerprint(b);
  }

  bool proxies_in_use() const { return use_proxies && !proxies.empty(); }

  void rebuild_shown() {
    const bool maker_decodes = maker && maker->decodes_proxies();
    if (maker_decodes)
      maker->set_proxies(use_proxies ? proxies : std::map<std::string, std::string>{});
    if (!project || !proxies_in_use() || maker_decodes) {
      shown = project;
      return;
    }
    auto copy = std::make_shared<Project>(*project);
    for (auto& m : copy->media)
      if (auto it = proxies.find(m.path); it != proxies.end()) m.path = it->second;
    shown = std::move(copy);
  }

  bool uses_proxy() const { return shown && shown != project; }

  std::int64_t end_us() const { return project ? export_::timeline_end_us(*project) : 0; }

  AudioOut* out() { return sound ? &*sound : nullptr; }

  void make_sound() {
    if (sound) return;
    sound = options.make_sound ? options.make_sound() : AudioOut::start();
    if (sound) sound->set_substitutes(copies);
  }

  // Paused seeks with the scrub-sound switch on: a short burst of the mix at the new moment, so
  // dragging the playhead over the timeline lets the person hear where it is.
  void scrub_burst() {
    if (!project) return;
    make_sound();
    if (!sound) return;
    auto mixer = audio::AudioMixer::build(*project, *sound->substitutes());
    mixer.phone_check = audio::phone_check_switch();
    auto block = mixer.render(qm_core::Time{current}, kScrubBurstFrames);
    block.resize(kScrubBurstFrames * 2, 0.0f);
    // 5 ms in and out, so a burst never clicks.
    const std::size_t fade = std::min<std::size_t>(240, kScrubBurstFrames / 2);
    for (std::size_t i = 0; i < fade; ++i) {
      const float g = static_cast<float>(i) / static_cast<float>(fade);
      for (std::size_t ch = 0; ch < 2; ++ch) {
        block[2 * i + ch] *= g;
        block[2 * (kScrubBurstFrames - 1 - i) + ch] *= g;
      }
    }
    sound->play_samples(block);
  }

  void restart_at(std::int64_t t) {
    current = t;
    if (project) make_sound();
    clock.play(out(), project, t);
  }

  void stop_at(std::int64_t t) {
    clock.pause(out());
    clock.seek(t);
    current = t;
  }

  // Whether the picture still waits to be drawn: the frame was dropped for a newer state.
  bool draw(Clock::time_point now) {
    if (!maker) {
      const auto making = Clock::now();
      auto made = options.make_frames(width, height);
      if (made) {
        std::lock_guard lock(channel->stats_mutex);
        ++channel->stats.renderers_made;
        if (!made_renderer) channel->stats.first_renderer_ms = ms_between(making, Clock::now());
        made_renderer = true;
        channel->holds_renderer = true;
      }
      if (!made) {
        latest->fail(made.error());
        return false;
      }
      maker = std::move(*made);
      maker->set_playing(playing);
      maker->set_settled(settled);
      rebuild_shown();
    }
    const std::uint64_t changes_before = channel->changes.load();
    const std::uint64_t proxy_before = maker->proxy_frames();
    const auto from = Clock::now();
    auto jpeg = maker->render_jpeg(*shown, current);
    std::optional<std::vector<std::uint8_t>> second;
    if (jpeg && detail) {
      auto d = maker->render_jpeg(*shown, current);
      if (d) second = std::move(*d);
    }
    const auto done = Clock::now();
    if (!jpeg) {
      latest->fail(jpeg.error());
      return false;
    }
    // Overtaken by an edit or a seek while it was drawn: the next pass draws the newer state.
    // Kept anyway when nothing was shown for a while, so a steady drag still shows frames.
    const bool overtaken = channel->changes.load() != changes_before && !playing;
    const bool stale_ok = !last_publish || done - *last_publish > milliseconds(100);
    std::lock_guard lock(channel->stats_mutex);
    auto& stats = channel->stats;
    stats.stages = maker->stage_times();
    channel->cpu.add(ms_between(from, done));
    if (overtaken && !stale_ok) {
      ++stats.dropped;
      return true;
    }
    latest->publish(std::move(*jpeg), std::move(second), current);
    if (stats.frames == 0) stats.first_frame_ms = ms_between(channel->started_at, done);
    ++stats.frames;
    if (uses_proxy() || maker->proxy_frames() != proxy_before) ++stats.proxy_frames;
    // The frame rate is counted over the frames of this play, from its first with the clock
    // running: the wait before it (the sound getting going) is no interval between frames, and
    // a count left from before it would read low for seconds.
    if (counting_from_play && playing && !clock.waiting()) {
      channel->intervals.values.clear();
      counting_from_play = false;
    } else if (last_publish) {
      channel->intervals.add(ms_between(*last_publish, done));
    }
    if (changed_at) channel->latency.add(ms_between(*changed_at, done));
    if (!overtaken) changed_at.reset();
    last_publish = done;
    (void)now;
    return false;
  }

  void run() {
    width = options.width;
    height = options.height;
    current = std::max<std::int64_t>(options.start_us, 0);
    clock.seek(current);
    bool pending = false;
    // Results computed in the background (smooth slow-motion flow, stabilised camera paths)
    // change what a paused frame shows: a new one redraws it.
    const auto background_results = [] {
      return flow::generation() + stabilize::results_generation();
    };
    std::uint64_t results_seen = background_results();
    for (;;) {
      const bool background = maker && maker->has_pending();
      const auto wait = (playing || pending)             ? microseconds(0)
                        : background                     ? microseconds(20000)
                        : (proxies_in_use() && !settled) ? microseconds(120000)
                                                         : microseconds(250000);
      auto messages = channel->take(project || !pending ? wait : microseconds(250000));
      if (!messages) break;
      const auto pass_start = Clock::now();
      bool time_changed = false;
      for (auto& [m, when] : *messages) {
        const bool redraw = changes_picture(m) || std::holds_alternative<SetLayout>(m) ||
                            std::holds_alternative<SetDetail>(m);
        if (redraw && !changed_at) changed_at = when;
        apply(m, time_changed);
        pending |= redraw;
      }
      if (time_changed) {
        if (playing)
          restart_at(current);
        else
          stop_at(current);
      } else if (sound_changed && playing) {
        clock.resync(out(), project);
      }
      sound_changed = false;
      if (scrubbed && !playing && audio::scrub_sound_switch()) scrub_burst();
      scrubbed = false;
      if (playing) {
        const bool waiting = clock.waiting();
        current = clock.position(out());
        const std::int64_t end = end_us();
        if (loop.end > loop.start && current >= loop.end) {
          restart_at(loop.start);
        } else if (end > 0 && current >= end) {
          // The end of the project: playback stops on its last moment.
          playing = false;
          stop_at(end);
        }
        if (!waiting && options.on_time) options.on_time(current);
      }
      // Paused and resting on one moment with proxies in use: the originals are brought in the
      // background and replace the proxies' frames as they arrive.
      const bool now_settled =
          !playing && proxies_in_use() && pass_start - last_seek >= milliseconds(350);
      if (now_settled != settled) {
        settled = now_settled;
        if (maker) maker->set_settled(settled);
        if (settled && maker && maker->decodes_proxies()) pending = true;
      }
      if (maker && maker->has_pending() && maker->poll(milliseconds(4))) pending = true;
      if (const auto results = background_results(); results != results_seen) {
        results_seen = results;
        pending = true;
      }
      // While the sound gets going the clock stands still: nothing new to draw unless a
      // message changed the picture.
      const bool clock_moves = playing && !clock.waiting() && current != last_drawn;
      if (shown && width > 0 && height > 0 && (pending || clock_moves)) {
        pending = draw(pass_start);
        last_drawn = current;
      }
      // Let go only once a whole idle wait passed with no message, so that a person scrubbing
      // meanwhile keeps one renderer for the drag.
      if (resting && !playing && !pending && maker && messages->empty()) {
        maker.reset();
        // What the renderer freed goes back to the system: left in this thread's heap, no
        // other thread (the export's) could use it.
        malloc_trim(0);
        {
          std::lock_guard lock(channel->stats_mutex);
          ++channel->stats.renderers_rested;
          channel->holds_renderer = false;
        }
        channel->renderer.notify_all();
      }
      if (playing) {
        // The passes keep the frame rate's cadence from the moment playing started: a pass that
        // began late (a busy machine wakes this thread late, or a frame took long) leaves the
        // next one's moment where it was, so the frames a second stay the rate's. A pass more
        // than a frame behind starts the cadence again from now instead of catching up.
        const auto period = play_period();
        if (!was_playing) next_pass = pass_start;
        next_pass += period;
        const auto now = Clock::now();
        if (next_pass + period < now) next_pass = now;
        std::unique_lock lock(channel->mutex);
        channel->wake.wait_until(lock, next_pass, [&] { return channel->closed; });
      }
      // The play's end stops it too.
      if (playing != was_playing) tell_playing();
      was_playing = playing;
    }
    maker.reset();
    channel->set_holds(false);
    if (sound) {
      sound->quit();
      sound->join();
    }
    sound.reset();
  }
};

}  // namespace

PreviewStream::PreviewStream(StreamOptions options)
    : latest_(std::make_shared<LatestFrame>()), channel_(std::make_shared<Channel>()) {
  try {
    auto runner = std::make_shared<Runner>();
    runner->options = std::move(options);
    runner->latest = latest_;
    runner->channel = channel_;
    thread_ = std::thread([runner] {
      ThreadCount counted;
      qm_engine::name_this_thread("qm-stream-previ");
      {
        std::lock_guard lock(runner->channel->mutex);
        runner->channel->started = true;
      }
      try {
        runner->run();
      } catch (const std::exception& e) {
        runner->latest->fail(std::string("the preview stopped: ") + e.what());
      }
    });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "preview: the frame stream could not start: %s\n", e.what());
  }
}

PreviewStream::~PreviewStream() {
  {
    std::lock_guard lock(channel_->mutex);
    channel_->closed = true;
  }
  channel_->wake.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PreviewStream::send(StreamMessage message) {
  {
    std::lock_guard lock(channel_->mutex);
    if (channel_->closed) return;
    // Counted before the render thread can take it: counted after, a frame begun with this
    // message already applied would be judged overtaken by it and dropped, with nothing left
    // in the queue to draw it again.
    if (changes_picture(message)) channel_->changes.fetch_add(1);
    channel_->queue.emplace_back(std::move(message), Clock::now());
  }
  channel_->wake.notify_all();
}

bool PreviewStream::wait_renderer_gone(std::chrono::milliseconds limit) const {
  std::unique_lock lock(channel_->stats_mutex);
  channel_->renderer.wait_for(lock, limit,
                              [&] { return !channel_->holds_renderer || channel_->playing; });
  return !channel_->holds_renderer;
}

StreamStats PreviewStream::stats() const {
  std::lock_guard lock(channel_->stats_mutex);
  StreamStats s = channel_->stats;
  const auto& iv = channel_->intervals;
  if (!iv.values.empty()) {
    double sum = 0;
    for (double v : iv.values) sum += v;
    s.fps = sum > 0 ? 1000.0 * static_cast<double>(iv.values.size()) / sum : 0;
  }
  s.interval_p50 = iv.percentile(0.5);
  s.interval_p95 = iv.percentile(0.95);
  s.interval_max = iv.max();
  s.cpu_p50 = channel_->cpu.percentile(0.5);
  s.cpu_p95 = channel_->cpu.percentile(0.95);
  s.latency_p50 = channel_->latency.percentile(0.5);
  s.latency_p95 = channel_->latency.percentile(0.95);
  return s;
}

bool PreviewStream::thread_started() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->started;
}

}  // namespace qm_engine::preview
