#include "qm/engine/export/frame_loop.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include <fmt/format.h>

#include "encode/channel.hpp"
#include "export/export_thread.hpp"
#include "export/packet_channel.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/encode/webm_alpha.hpp"
#include "qm/engine/memory/shortage.hpp"
#include "qm/engine/scene/cursor_glide.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::export_ {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t channel_capacity = 4;
// Frames of sound mixed ahead of the pictures: about a second, 13 KB a frame at 30 fps.
constexpr std::size_t sound_ahead_frames = 32;
constexpr double sample_rate = 48000.0;
constexpr std::uint64_t join_fade_frames = 480;  // 10 ms

// Planes the writer is done with, handed back for the next frames to be packed into: a frame's
// buffers are then made once, not every frame anew.
class SparePlanes {
 public:
  void give(FramePicture&& picture) {
    // Lent planes go back to their lender now, not when the buffers are next used.
    picture.lent.reset();
    std::lock_guard lock(mutex_);
    if (spares_.size() < kept) spares_.push_back(std::move(picture));
  }
  void take(FramePicture& into) {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return;
    into = std::move(spares_.back());
    spares_.pop_back();
  }

 private:
  static constexpr std::size_t kept = 4;
  std::mutex mutex_;
  std::vector<FramePicture> spares_;
};

struct EncoderInputs {
  std::string path;
  std::uint32_t width = 0, height = 0, fps = 1;
  bool sound = false;
  bool alpha = false;
  std::optional<encode::anim::AnimKind> anim;
  const ExportSettings* settings = nullptr;
  std::uint32_t guard_passes = 0;
  float ceiling_db = -1.0f;
  SparePlanes* spares = nullptr;
};

struct EncoderResult {
  std::optional<ExportError> error;
  double busy_s = 0;  // time inside the writer
  bool panicked = false;
  bool out_of_memory = false;
  bool peak_measured = false;
  float output_peak_db = -120.0f;
};

// The animated picture's writer: frames only, the sound is not used.
template <class Timed>
void run_anim_encoder(PacketChannel& channel, const EncoderInputs& in, EncoderResult& result,
                      const Timed& timed) {
  const auto fail = [&](encode::anim::AnimError e) {
    result.error = Anim{std::move(e)};
    channel.receiver_done();
  };
  auto writer = encode::anim::AnimWriter::open(in.path, in.width, in.height, in.fps, *in.anim,
                                               in.alpha, encode::anim::frames_ahead());
  if (!writer) return fail(writer.error());
  while (auto packet = channel.receive()) {
    const FramePicture& p = packet->picture;
    auto ok = timed([&] {
      return in.alpha ? writer->add_rgba_frame(p.rgba)
                      : writer->add_frame(encode::anim::AnimFrame{in.width, in.height,
                                                                  p.nv12_luma(), p.nv12_chroma()});
    });
    if (!ok) return fail(ok.error());
  }
  if (channel.abandoned()) return;
  if (auto done = timed([&] { return std::move(*writer).finish(); }); !done)
    return fail(done.error());
}

// Owns the writer; an abandoned channel drops it unfinished, which removes its temporary file.
void run_encoder(PacketChannel& channel, const EncoderInputs& in, EncoderResult& result) {
  // Counts the writer's own time, not the waits for the next packet.
  const auto timed = [&](auto&& step) {
    const auto begun = Clock::now();
    auto outcome = step();
    result.busy_s += std::chrono::duration<double>(Clock::now() - begun).count();
    return outcome;
  };
  const auto fail = [&](const encode::EncoderError& e) {
    result.error = Encode{e};
    channel.receiver_done();
  };
  if (in.anim) return run_anim_encoder(channel, in, result, timed);
  if (in.alpha) {
    auto writer = encode::alpha::AlphaVideoWriter::open(in.path, in.width, in.height, in.fps, true,
                                                        in.settings->give_back_encoder_zeroes);
    if (!writer) return fail(writer.error());
    while (auto packet = channel.receive()) {
      const FramePicture& p = packet->picture;
      // Planes packed by the source, else straight RGBA converted here.
      if (auto ok = timed([&] {
            return p.alpha.empty() ? writer->write_rgba_frame(p.rgba)
                                   : writer->write_yuva_frame(p.luma, p.chroma, p.alpha);
          });
          !ok)
        return fail(ok.error());
      if (auto ok = writer->write_audio(packet->audio); !ok) return fail(ok.error());
    }
    if (channel.abandoned()) return;
    if (auto done = timed([&] { return std::move(*writer).finish(); }); !done)
      return fail(done.error());
    return;
  }
  const ExportSettings& s = *in.settings;
  encode::VideoEncoderSettings vs;
  vs.path = in.path;
  vs.width = in.width;
  vs.height = in.height;
  vs.fps = in.fps;
  vs.bitrate = s.bitrate;
  vs.constant_quality = s.constant_quality;
  vs.quality = s.quality;
  vs.codec = s.codec;
  vs.with_audio = in.sound;
  vs.chapters = s.chapters;
  vs.max_threads = s.max_encoder_threads;
  vs.give_back_zeroed = s.give_back_encoder_zeroes;
  auto writer = encode::VideoEncoder::open(vs);
  if (!writer) return fail(writer.error());
  if (in.sound) writer->set_peak_guard(in.guard_passes, in.ceiling_db);
  while (auto packet = channel.receive()) {
    FramePicture& p = packet->picture;
    // The luma plane is read in place; what comes back is packed into again. Lent planes are
    // read in place too, held until the encoder is done with them.
    if (auto ok = timed([&] {
          return p.lent ? writer->write_frame(p.lent) : writer->write_frame(p.luma, p.chroma);
        });
        !ok)
      return fail(ok.error());
    if (auto ok = timed([&] { return writer->write_audio(packet->audio); }); !ok)
      return fail(ok.error());
    if (in.spares) in.spares->give(std::move(packet->picture));
  }
  if (channel.abandoned()) return;
  auto done = timed([&] { return std::move(*writer).finish(); });
  if (!done) return fail(done.error());
  if (*done) {
    result.peak_measured = (*done)->measured;
    result.output_peak_db = (*done)->output_peak_db;
  }
}

std::int64_t saturating_time(std::int64_t start, double offset_us) {
  if (std::isnan(offset_us)) return start;
  const double t = static_cast<double>(start) + std::trunc(offset_us);
  if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

std::uint64_t round_samples(double x) {
  if (!(x > 0)) return 0;
  if (x >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::round(x));
}

struct FramePlan {
  std::vector<std::uint64_t> cum;  // cum[0] = 0, cum[i + 1] = cum[i] + frames of range i
  std::uint64_t total() const { return cum.back(); }
  std::size_t range_of(std::uint64_t h) const {
    for (std::size_t g = 0; g + 1 < cum.size(); ++g)
      if (cum[g] <= h && h < cum[g + 1]) return g;
    return cum.size() - 2;
  }
};

// The sound of output frame h, with 10 ms fades where two ranges join.
std::vector<float> frame_sound(SoundSource& sound, std::span<const Range> ranges,
                               const FramePlan& plan, std::size_t g, std::uint64_t h, double spf) {
  const std::uint64_t a0 = round_samples(static_cast<double>(h) * spf);
  const std::uint64_t a1 = round_samples(static_cast<double>(h + 1) * spf);
  const std::uint64_t seg0 = round_samples(static_cast<double>(plan.cum[g]) * spf);
  const std::uint64_t offset = a0 > seg0 ? a0 - seg0 : 0;
  const std::size_t n = static_cast<std::size_t>(a1 - a0);
  std::vector<float> out = sound.render(
      saturating_time(ranges[g].start_us, static_cast<double>(offset) / sample_rate * 1e6), n);
  out.resize(n * 2, 0.0f);
  if (ranges.size() > 1 && n > 0) {
    const auto seg_len =
        static_cast<std::uint64_t>(static_cast<double>(plan.cum[g + 1] - plan.cum[g]) * spf);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t p = offset + k;
      const std::uint64_t rest = seg_len > p + 1 ? seg_len - (p + 1) : 0;
      double gain = 1.0;
      if (p < join_fade_frames && g != 0) gain = static_cast<double>(p) / join_fade_frames;
      if (rest < join_fade_frames && g + 1 != ranges.size())
        gain = std::min(gain, static_cast<double>(rest) / join_fade_frames);
      if (gain < 1.0) {
        out[2 * k] *= static_cast<float>(gain);
        out[2 * k + 1] *= static_cast<float>(gain);
      }
    }
  }
  return out;
}

// Mixes every frame's sound, in frame order, on its own thread ahead of the frame loop, so the
// loop never waits for the mix. The calls into the source are the ones the loop would make, in
// the same order, so the sound is the same.
class SoundAhead {
 public:
  SoundAhead(SoundSource& sound, std::span<const Range> ranges, const FramePlan& plan,
             std::uint64_t lead, double spf) {
    auto [tx, rx] = encode::Channel<std::vector<float>>::make(sound_ahead_frames);
    frames_ = std::move(rx);
    thread_ = std::jthread([this, &sound, ranges, &plan, lead, spf, tx = std::move(tx)]() mutable {
      try {
        const std::uint64_t total = plan.total() + lead;
        for (std::uint64_t m = 0; m < total; ++m) {
          const auto begun = Clock::now();
          std::vector<float> samples;
          if (m < lead) {
            const std::uint64_t a0 = round_samples(static_cast<double>(m) * spf);
            const std::uint64_t a1 = round_samples(static_cast<double>(m + 1) * spf);
            samples.assign(static_cast<std::size_t>(2 * (a1 - a0)), 0.0f);
          } else {
            const std::uint64_t h = m - lead;
            samples = frame_sound(sound, ranges, plan, plan.range_of(h), h, spf);
          }
          busy_s_ += std::chrono::duration<double>(Clock::now() - begun).count();
          // False once the loop has stopped taking frames.
          if (!tx.send(std::move(samples))) return;
        }
      } catch (...) {
        // The loop sees the end of the frames before the last one and stops.
        tx.close();
      }
    });
  }
  ~SoundAhead() { stop(); }
  SoundAhead(const SoundAhead&) = delete;
  SoundAhead& operator=(const SoundAhead&) = delete;

  // The next frame's sound; none when the mix stopped with an error.
  std::optional<std::vector<float>> next() { return frames_.receive(); }

  // Ends the thread (a mix under way finishes first); the time spent mixing is then final.
  double stop() {
    frames_.close();
    if (thread_.joinable()) thread_.join();
    return busy_s_;
  }

 private:
  encode::Channel<std::vector<float>>::Receiver frames_;
  double busy_s_ = 0;
  std::jthread thread_;
};

}  // namespace

std::string fmt_error(const ExportError& error) {
  struct Text {
    std::string operator()(const Empty&) const {
      return "nothing to export: the timeline is empty";
    }
    std::string operator()(const Cancelled&) const { return "export cancelled"; }
    std::string operator()(const Gpu& g) const {
      // A device that couldn't start for want of memory: the memory is the news, said first.
      if (g.failure.cause.starts_with("out of memory")) return g.failure.cause;
      switch (g.failure.kind) {
        case GpuFailure::Kind::no_adapter:
          return "no GPU adapter: " + g.failure.cause;
        case GpuFailure::Kind::device_unavailable:
          return "GPU device unavailable: " + g.failure.cause;
        case GpuFailure::Kind::readback_failed:
          break;
      }
      return "readback failed: " + g.failure.cause;
    }
    std::string operator()(const Encode& e) const { return encode::to_text(e.error); }
    std::string operator()(const Write& w) const { return "couldn't write the file: " + w.text; }
    std::string operator()(const Anim& a) const { return encode::anim::to_text(a.error); }
    std::string operator()(const MissingMedia& m) const {
      std::string names;
      for (const std::string& p : m.paths) {
        if (!names.empty()) names += ", ";
        names += display_name(p);
      }
      return fmt::format(
          "couldn't read {} of the project's files, so the export didn't start. Check that the "
          "drive they're on is connected, then try again: {}",
          m.paths.size(), names);
    }
  };
  return std::visit(Text{}, error);
}

std::expected<void, GpuFailure> FrameSource::render_cover(FrameForm, FramePicture&) {
  return std::unexpected(GpuFailure{GpuFailure::Kind::readback_failed, "no cover to draw"});
}

std::expected<void, GpuFailure> FrameSource::begin(std::int64_t, FrameForm) {
  return std::unexpected(
      GpuFailure{GpuFailure::Kind::readback_failed, "frames in flight are not offered"});
}

std::expected<void, GpuFailure> FrameSource::finish(FramePicture&) {
  return std::unexpected(
      GpuFailure{GpuFailure::Kind::readback_failed, "frames in flight are not offered"});
}

std::uint64_t range_frames(const Range& range, std::uint32_t fps) {
  if (range.end_us <= range.start_us) return 0;
  const auto span = static_cast<unsigned __int128>(static_cast<__int128>(range.end_us) -
                                                   static_cast<__int128>(range.start_us));
  const unsigned __int128 product = span * std::max<std::uint32_t>(fps, 1);
  const unsigned __int128 frames = product / 1'000'000 + (product % 1'000'000 != 0 ? 1 : 0);
  return static_cast<std::uint64_t>(
      std::min<unsigned __int128>(frames, std::numeric_limits<std::uint64_t>::max()));
}

namespace {

std::expected<ExportOutcome, ExportError> export_ranges_here(FrameSource& frames,
                                                             SoundSource* sound,
                                                             const ExportSettings& settings,
                                                             std::span<const Range> ranges_in,
                                                             const ExportControl& control) {
  const std::vector<Range> ranges(ranges_in.begin(), ranges_in.end());
  if (auto missing = frames.missing_media(ranges); !missing.empty())
    return std::unexpected<ExportError>(MissingMedia{std::move(missing)});
  const running_exports::RunningExport counted;
  if (ranges.empty()) return std::unexpected<ExportError>(Empty{});
  // The cursor's loop glide reads which piece of the timeline this thread exports; the span
  // the thread had before comes back when the export ends.
  struct SpanScope {
    scene::ExportSpan before;
    explicit SpanScope(const scene::ExportSpan& span)
        : before(scene::export_thread_state_swap(span)) {}
    ~SpanScope() { scene::set_export_span(before); }
  } const span_scope(scene::ExportSpan{true, ranges.front().start_us, ranges.back().start_us,
                                       ranges.back().end_us});

  const std::uint32_t width = settings.width & ~1u, height = settings.height & ~1u;
  if (width < min_side || height < min_side || width > max_side || height > max_side)
    return std::unexpected<ExportError>(Write{size_error(settings.width, settings.height)});
  const fs::path target(settings.path);
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected<ExportError>(Write{ec.message()});
  }
  const std::uint32_t fps = std::max<std::uint32_t>(settings.fps, 1);
  const double frame_us = 1e6 / fps;
  const double spf = sample_rate / fps;

  FramePlan plan;
  plan.cum.push_back(0);
  for (const Range& r : ranges) plan.cum.push_back(plan.cum.back() + range_frames(r, fps));
  // A file without frames cannot be played; say so instead of writing one.
  if (plan.total() == 0) return std::unexpected<ExportError>(Empty{});
  // A size the animated picture's format cannot hold is refused before anything is drawn.
  if (settings.anim)
    if (auto refused = encode::anim::refusal(*settings.anim, width, height))
      return std::unexpected<ExportError>(Anim{std::move(*refused)});
  frames.prefetch_flow();
  if (!frames.prepare_media(control.stop)) return std::unexpected<ExportError>(Cancelled{});
  const bool alpha = settings.alpha.has_value();
  const bool animated = settings.anim.has_value();
  // ceil(100 ms / frame length) frames of cover: 3 at 25 or 30 fps, 6 at 60.
  std::uint64_t lead = 0;
  if (settings.cover_lead_in && !alpha && !animated) {
    auto cover = frames.prepare_cover();
    if (!cover) return std::unexpected<ExportError>(Write{std::move(cover.error())});
    if (*cover) lead = (std::uint64_t{fps} + 9) / 10;
  }
  const std::uint64_t total = plan.total() + lead;

  const auto started = Clock::now();
  const auto go_on = [&](std::uint64_t done) {
    if (control.stop.stop_requested()) return false;
    return !control.progress || control.progress(done, total, Clock::now() - started);
  };
  if (!go_on(0)) return std::unexpected<ExportError>(Cancelled{});

  const bool sound_on = !alpha && !animated && sound && sound->has_sound();
  if (sound_on)
    sound->prepare(std::ranges::min(ranges, {}, &Range::start_us).start_us,
                   std::ranges::max(ranges, {}, &Range::end_us).end_us);
  PacketChannel channel(channel_capacity);
  SparePlanes spares;
  EncoderInputs inputs{settings.path,
                       width,
                       height,
                       fps,
                       sound_on,
                       alpha,
                       settings.anim,
                       &settings,
                       settings.guard_passes,
                       settings.ceiling_db,
                       &spares};
  if (const auto guard = sound_on ? sound->peak_guard_db() : std::nullopt) {
    inputs.guard_passes = 1;
    inputs.ceiling_db = *guard;
  }
  EncoderResult result;
  std::optional<GpuFailure> frame_failure;
  bool frames_out_of_memory = false;
  bool cancelled = false;
  bool sound_failed = false;
  double sound_s = 0;
  {
    // The writer sets itself up (the encoder's threads and buffers, the file's header) while
    // the GPU opens; a source that can't open abandons it, which leaves no file.
    std::jthread encoder([&] {
      // The system keeps 15 characters of it: "qm-export-encod".
      name_this_thread("qm-export-encode");
      try {
        run_encoder(channel, inputs, result);
      } catch (const std::bad_alloc&) {
        result.panicked = true;
        result.out_of_memory = true;
        channel.receiver_done();
      } catch (...) {
        result.panicked = true;
        channel.receiver_done();
      }
    });
    // Should the source throw, the encoder stops waiting for frames before it is joined.
    struct AbandonOnThrow {
      PacketChannel& channel;
      int entered = std::uncaught_exceptions();
      ~AbandonOnThrow() {
        if (std::uncaught_exceptions() > entered) channel.close(true);
      }
    } const abandon_on_throw{channel};
    if (auto opened = frames.open(Size{width, height}); !opened) frame_failure = opened.error();
    // A see-through video takes its planes packed by the source where it can; an animated
    // picture keeps straight RGBA.
    const FrameForm form = !alpha                                               ? FrameForm::nv12
                           : !animated && !frame_failure && frames.packs_yuva() ? FrameForm::yuva
                                                                                : FrameForm::rgba;
    std::optional<SoundAhead> mixed;
    if (sound_on && !frame_failure) mixed.emplace(*sound, ranges, plan, lead, spf);
    const auto time_of = [&](std::uint64_t h) {
      const std::size_t g = plan.range_of(h);
      return saturating_time(ranges[g].start_us, static_cast<double>(h - plan.cum[g]) * frame_us);
    };
    // Timeline frames begun ahead of the one handed over: the next frame is drawn while the
    // last one is read back, packed and encoded.
    const std::uint64_t depth = std::clamp<std::uint64_t>(frames.frames_in_flight(), 1, 3);
    std::uint64_t begun = 0, finished = 0;
    for (std::uint64_t m = 0; m < total && !frame_failure; ++m) {
      EncodePacket packet;
      spares.take(packet.picture);
      if (m < lead) {
        if (auto drawn = frames.render_cover(form, packet.picture); !drawn) {
          frame_failure = drawn.error();
          break;
        }
      } else if (depth == 1) {
        if (auto drawn = frames.render(time_of(m - lead), form, packet.picture); !drawn) {
          frame_failure = drawn.error();
          break;
        }
      } else {
        const std::uint64_t h = m - lead;
        while (!frame_failure && begun < plan.total() && begun < h + depth) {
          if (auto started = frames.begin(time_of(begun), form); !started)
            frame_failure = started.error();
          else
            ++begun;
        }
        if (frame_failure) break;
        ++finished;
        if (auto drawn = frames.finish(packet.picture); !drawn) {
          frame_failure = drawn.error();
          break;
        }
      }
      if (mixed) {
        auto samples = mixed->next();
        if (!samples) {
          sound_failed = true;
          break;
        }
        packet.audio = std::move(*samples);
      }
      if (!channel.send(std::move(packet), control.stop)) {
        cancelled = control.stop.stop_requested();
        break;
      }
      if (!go_on(m + 1)) {
        cancelled = true;
        break;
      }
    }
    // A GPU that failed while nothing more could be mapped failed for want of memory, which is
    // what the person can act on (the driver's own words blame the device).
    frames_out_of_memory = frame_failure && memory_short();
    channel.close(cancelled || frame_failure.has_value() || sound_failed);
    // Frames begun and not handed over when the loop stopped early are taken back and dropped.
    for (FramePicture dropped; finished < begun; ++finished) (void)frames.finish(dropped);
    if (mixed) sound_s = mixed->stop();
  }

  if (result.out_of_memory)
    return std::unexpected<ExportError>(
        Write{"the encoder ran out of memory: close other programs and try again"});
  if (frames_out_of_memory)
    return std::unexpected<ExportError>(
        Write{"the computer ran out of memory drawing the frames: close other programs or ask "
              "for less at once (a smaller size), then try again"});
  if (result.panicked) return std::unexpected<ExportError>(Write{"encoder thread stopped"});
  if (sound_failed) return std::unexpected<ExportError>(Write{"mixing the sound stopped"});
  if (cancelled) return std::unexpected<ExportError>(Cancelled{});
  if (frame_failure) return std::unexpected<ExportError>(Gpu{*frame_failure});
  if (result.error) return std::unexpected<ExportError>(*result.error);
  ExportOutcome outcome;
  outcome.path = settings.path;
  outcome.peak_measured = result.peak_measured;
  outcome.output_peak_db = result.output_peak_db;
  outcome.bytes = file_len(settings.path);
  outcome.frames = total;
  outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  outcome.stages.draw = frames.draw_times().value_or(DrawTimes{});
  outcome.stages.encode = result.busy_s;
  outcome.stages.sound = sound_s;
  return outcome;
}

}  // namespace

std::expected<ExportOutcome, ExportError> export_ranges(FrameSource& frames, SoundSource* sound,
                                                        const ExportSettings& settings,
                                                        std::span<const Range> ranges,
                                                        const ExportControl& control) {
  std::optional<std::expected<ExportOutcome, ExportError>> outcome;
  run_on_export_thread(
      [&] { outcome.emplace(export_ranges_here(frames, sound, settings, ranges, control)); });
  return std::move(*outcome);
}

std::expected<ExportOutcome, ExportError> export_project(FrameSource& frames, SoundSource* sound,
                                                         const ExportSettings& settings,
                                                         std::int64_t timeline_end_us,
                                                         const ExportControl& control) {
  const Range range = settings.range.value_or(Range{0, std::max<std::int64_t>(timeline_end_us, 0)});
  return export_ranges(frames, sound, settings, std::span<const Range>(&range, 1), control);
}

}  // namespace qm_engine::export_
