/*
 * Turns presets and projects into JPEG posters on one background thread. Callers hand
 * render_poster a whole project and wait on a future while the thread takes the jobs in order,
 * picks or makes a renderer of the right size, draws the frame, crops it if asked and fulfils the
 * promise. preset_preview runs on the caller's side before that: it lays a preset on a small
 * project and picks the moment to show. The job list is shared under a mutex; the renderers belong
 * to the thread alone and need no lock.
 */
#include "commands/shots/poster_worker.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/assets/stand_in.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/thumbnail.hpp"

namespace qm_desktop::shots {

namespace {

using nlohmann::json;
using qm_core::model::clip::TrackKind;

// One drawing and the place for its answer. Every path in the loop must set the reply once: a job
// dropped without one would make the waiting caller's get() throw.
struct Job {
  Project project;
  std::int64_t time_us = 0;
  bool cropped = false;
  std::promise<std::expected<std::vector<std::uint8_t>, std::string>> reply;
};

constexpr auto kIdleRenderers = std::chrono::seconds(10);

// One queue and one thread for every poster of the program; renderers are kept between jobs.
class PosterQueue {
 public:
  PosterQueue() : thread_([this](std::stop_token stop) { loop(stop); }) {}
  // The stop request ends the loop once the waiting jobs are done, and the jthread then joins as
  // it is destroyed.
  ~PosterQueue() {
    thread_.request_stop();
    changed_.notify_all();
  }

  // The future has to be taken before the job is moved into the queue, since the promise goes with
  // it.
  std::future<std::expected<std::vector<std::uint8_t>, std::string>> send(Job job) {
    auto answer = job.reply.get_future();
    {
      const std::scoped_lock hold(mutex_);
      jobs_.push_back(std::move(job));
    }
    changed_.notify_one();
    return answer;
  }

 private:
  // Draws jobs until a stop is asked for and the queue is empty. A job that fails answers its
  // error and the loop goes on with the next.
  void loop(std::stop_token stop) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, qm_engine::export_::FrameRenderer> renderers;
    for (;;) {
      Job job;
      {
        std::unique_lock hold(mutex_);
        const auto has_job = [&] { return !jobs_.empty(); };
        // Renderers left idle go with their decoders and GPU targets: posters come in bursts
        // (a panel opened, a search typed), and a kept renderer holds tens of megabytes.
        if (renderers.empty()) {
          // With no renderers to let go there is nothing to time out for, so the thread sleeps
          // until a job or a stop comes.
          changed_.wait(hold, stop, has_job);
        } else if (!changed_.wait_for(hold, stop, kIdleRenderers, has_job) &&
                   !stop.stop_requested()) {
          // Clearing happens without the lock, so a caller can queue a job while the renderers are
          // torn down.
          hold.unlock();
          renderers.clear();
          continue;
        }
        // Both waits can end without a job only on a stop. Jobs still queued at that point are
        // drawn first, so their callers get an answer.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      const auto size = poster_size(job.project, job.cropped);
      auto it = renderers.find(size);
      if (it == renderers.end()) {
        // At most three sizes are kept. A fourth clears them all before its own renderer is made,
        // which bounds the memory held when the aspect keeps changing.
        if (renderers.size() >= 3) renderers.clear();
        auto made = qm_engine::export_::FrameRenderer::create(size.first, size.second);
        if (!made) {
          job.reply.set_value(std::unexpected(std::string("no renderer")));
          continue;
        }
        it = renderers.emplace(size, std::move(*made)).first;
      }
      auto& renderer = it->second;
      if (!job.cropped) {
        auto jpeg = renderer.render_jpeg(job.project, job.time_us);
        if (jpeg)
          job.reply.set_value(std::move(*jpeg));
        else
          job.reply.set_value(std::unexpected(qm_engine::export_::to_text(jpeg.error())));
        continue;
      }
      // A cropped poster is drawn as raw NV12 first, because the crop copies pixels and has to
      // come before the JPEG is made.
      auto frame = renderer.render_nv12(job.project, job.time_us);
      if (!frame) {
        job.reply.set_value(std::unexpected(qm_engine::export_::to_text(frame.error())));
        continue;
      }
      crop_to_content(*frame, job.project.timeline.clips);
      auto jpeg = qm_engine::thumbnail::frame_to_jpeg(*frame, 768);
      if (jpeg)
        job.reply.set_value(std::move(*jpeg));
      else
        job.reply.set_value(std::unexpected(qm_engine::thumbnail::fmt_error(jpeg.error())));
    }
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Job> jobs_;
  // Declared last, so it starts after the mutex, the condition and the queue exist, and is joined
  // before they are destroyed.
  std::jthread thread_;
};

// Made on first use, so the thread doesn't start until a poster is asked for.
PosterQueue& queue() {
  static PosterQueue q;
  return q;
}

// Clips on these tracks have no picture, so their transforms must not widen the crop.
bool is_sound_track(TrackKind t) {
  return t == TrackKind::Microphone || t == TrackKind::SystemAudio || t == TrackKind::Music ||
         t == TrackKind::SoundEffects || t == TrackKind::InteractionSounds;
}

// A preset applied from its fields as they are given.
std::expected<void, base::AppError> apply_preset(qm_core::edit::Document& doc, const json& args) {
  auto read =
      qm_core::commands::CommandCall::from_args<qm_core::commands::preset::apply::PresetApply>(
          args);
  if (!read) return std::unexpected(base::app_error_internal(read.error().message));
  auto applied = doc.apply(*read);
  if (!applied) return std::unexpected(base::app_error_internal(applied.error().message()));
  return {};
}

// `project` with the stand-in presenter's video at its start, as long as the item plays (4 s when
// it names no length), and the clip's id; nothing when the stand-in can't be written out.
std::optional<std::pair<Project, std::string>> with_stand_in_presenter(
    Project project, const std::string& preset_id) {
  auto person = qm_engine::stand_in::person_media();
  if (!person) {
    poster_log("stand-in presenter: " + person.error());
    return std::nullopt;
  }
  // A length in the catalogue is in seconds and becomes microseconds: 2.5 gives 2,500,000.
  const auto* entry = qm_core::catalog::presets::find(preset_id);
  std::int64_t length =
      entry && entry->seconds > 0 ? static_cast<std::int64_t>(entry->seconds * 1e6) : 4'000'000;
  // The clip can't outlast its video: an item of 6 s on a video of 5 s gets 5 s.
  if (person->duration) length = std::clamp<std::int64_t>(length, 100'000, person->duration->us);
  using qm_core::model::clip::Clip;
  auto video = Clip::make(qm_core::model::clip::ClipKind::ScreenVideo, TrackKind::Screen,
                          qm_core::Time{0}, qm_core::Time{length});
  video.media_id = person->id;
  // The id is read before the clip is moved into the timeline; the caller needs it as the preset's
  // target.
  std::string id = video.id.to_string();
  project.media.push_back(std::move(*person));
  project.timeline.clips.push_back(std::move(video));
  return std::make_pair(std::move(project), std::move(id));
}

}  // namespace

// The width is fixed, 384 or 768 for a picture to be cropped, which loses part of its area later.
// The height follows the aspect: 16:9 gives 216 or 432, and a zero first side counts as 16:9. An
// odd height goes up by one, as NV12 keeps one colour row for two rows of brightness; both limits
// of the clamp are even too.
std::pair<std::uint32_t, std::uint32_t> poster_size(const Project& project, bool cropped) {
  const std::uint32_t w = cropped ? 768 : 384;
  const auto [aw, ah] = project.aspect.sides();
  std::uint32_t h = aw ? static_cast<std::uint32_t>(std::uint64_t{w} * ah / aw) : w * 9 / 16;
  h = (h + 1) & ~1u;
  return {w, std::clamp<std::uint32_t>(h, 2, 8192)};
}

// Blocks until the picture is ready, including the time for jobs queued before it. It must not be
// called on the poster thread, which would then wait for itself.
std::expected<std::vector<std::uint8_t>, std::string> render_poster(Project project,
                                                                    std::int64_t time_us,
                                                                    bool cropped) {
  return queue().send(Job{std::move(project), time_us, cropped, {}}).get();
}

// Cuts the frame down to the box around all clips with a picture, plus a margin. Every clip
// counts, whether or not it shows at the drawn moment. When no usable box comes out, the frame
// stays as it was.
void crop_to_content(qm_engine::decode::DecodedFrame& frame,
                     const std::vector<qm_core::model::clip::Clip>& clips) {
  const std::uint32_t W = frame.width(), H = frame.height();
  if (W == 0 || H == 0) return;
  const float a = static_cast<float>(W) / static_cast<float>(H);
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const auto& c : clips) {
    if (is_sound_track(c.track)) continue;
    const auto& t = c.transform;
    const float th = t.rotation * static_cast<float>(M_PI) / 180.0f;
    const float cx = t.x + t.width / 2, cy = t.y + t.height / 2;
    // Widths are fractions of the frame's width and heights of its height, so a turned side is
    // converted by the aspect. In a 16:9 frame a clip 0.4 wide and 0.2 high turned by 90 degrees
    // covers about 0.11 by 0.71.
    const float ex = std::fabs(std::cos(th)) * t.width + std::fabs(std::sin(th)) * t.height / a;
    const float ey = std::fabs(std::cos(th)) * t.height + std::fabs(std::sin(th)) * t.width * a;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(ex) || !std::isfinite(ey))
      continue;
    left = std::min(left, cx - ex / 2);
    right = std::max(right, cx + ex / 2);
    top = std::min(top, cy - ey / 2);
    bottom = std::max(bottom, cy + ey / 2);
  }
  // With no clip counted the edges are still infinite and the width is negative infinity, so this
  // returns. Written as a negation, the test also catches a NaN.
  if (!(right - left > 0) || !(bottom - top > 0)) return;
  // The margin is 6% of the box on each side, cut off at the frame's edge. A box from 0.25 to 0.75
  // becomes 0.22 to 0.78.
  const float mx = (right - left) * 0.06f, my = (bottom - top) * 0.06f;
  left = std::clamp(left - mx, 0.0f, 1.0f);
  right = std::clamp(right + mx, 0.0f, 1.0f);
  top = std::clamp(top - my, 0.0f, 1.0f);
  bottom = std::clamp(bottom + my, 0.0f, 1.0f);
  // The upper bound is the largest float below 2 to the power of 32, so the conversion can't
  // overflow.
  const auto px = [](float f, std::uint32_t n) {
    return static_cast<std::uint32_t>(
        std::clamp(std::floor(f * static_cast<float>(n)), 0.0f, 4294967040.0f));
  };
  // The corner is rounded down to even numbers so that it falls on a whole colour pair. In a frame
  // 768 wide, 0.22 to 0.78 gives 168 to 599, a width of 431 that is cut to 430 below.
  const std::uint32_t x0 = px(left, W) & ~1u, y0 = px(top, H) & ~1u;
  const std::uint32_t x1 = px(right, W), y1 = px(bottom, H);
  std::uint32_t cw = x1 > x0 ? x1 - x0 : 0, ch = y1 > y0 ? y1 - y0 : 0;
  if (cw < 2 || ch < 2) return;
  cw &= ~1u;
  ch &= ~1u;
  const auto luma = frame.luma();
  const auto chroma = frame.chroma();
  qm_engine::decode::DecodedFrame out;
  auto planes = out.reshape(cw, ch, false);
  for (std::uint32_t r = 0; r < ch; ++r)
    std::copy_n(luma.data() + std::size_t{y0 + r} * W + x0, cw,
                planes.data() + std::size_t{r} * cw);
  // The colour plane follows the brightness plane directly. It has half as many rows, but each is
  // as many bytes wide because U and V alternate, so the column offset stays x0 while the row
  // offset is halved.
  auto* uv = planes.data() + std::size_t{cw} * ch;
  for (std::uint32_t r = 0; r < ch / 2; ++r)
    std::copy_n(chroma.data() + std::size_t{y0 / 2 + r} * W + x0, cw, uv + std::size_t{r} * cw);
  frame = std::move(out);
}

// Only background and text colours are replaced; the rest of the brand still shows in the poster.
// No brand stays no brand.
std::optional<qm_core::model::brand::Brand> neutral_poster_brand(
    const std::optional<qm_core::model::brand::Brand>& brand) {
  if (!brand) return std::nullopt;
  auto b = *brand;
  b.background = "#1B1B1E";
  b.text = "#FFFFFF";
  return b;
}

// Lays a preset on a copy of the target clip, or on an empty project when no target is given or
// its id isn't found, and picks the moment to draw. The source project is only read.
std::expected<PresetPreview, base::AppError> preset_preview(
    const Project& source, const std::string& preset_id, const json& values,
    const std::optional<std::string>& target, std::optional<std::int64_t> at) {
  const qm_core::model::clip::Clip* on = nullptr;
  if (target)
    for (const auto& c : source.timeline.clips)
      if (c.id.to_string() == *target) {
        on = &c;
        break;
      }
  Project p = qm_core::model::project::new_project("Preset preview");
  p.aspect = source.aspect;
  // On a real clip the preview keeps the project's own background and brand. Without one it gets
  // the neutral look of the posters.
  if (on) {
    p.background = source.background.value_or("#1B1B1E");
    p.presentation.brand = source.presentation.brand;
  } else {
    p.background = "#1B1B1E";
    p.presentation.brand = neutral_poster_brand(source.presentation.brand);
  }
  p.media = source.media;
  const std::int64_t start = on ? on->start.us : 0;
  if (on) p.timeline.clips.push_back(*on);
  // Takes its project by value, so a failed first try leaves p untouched for the second.
  const auto apply = [&](Project project, const std::optional<std::string>& onto)
      -> std::expected<qm_core::edit::Document, base::AppError> {
    qm_core::edit::Document doc(std::move(project));
    const json args = {{"preset_id", preset_id},
                       {"start", start},
                       {"target", onto ? json(*onto) : json(nullptr)},
                       {"values", values.is_object() ? values : json::object()}};
    if (auto applied = apply_preset(doc, args); !applied) return std::unexpected(applied.error());
    return doc;
  };
  auto made = apply(p, on ? std::optional<std::string>(on->id.to_string()) : std::nullopt);
  // An item that works on a video (a presenter's effect) is shown on the stand-in presenter when
  // nothing was given to lay it on.
  if (!made && !on)
    if (auto presenter = with_stand_in_presenter(p, preset_id))
      if (auto tried = apply(std::move(presenter->first), presenter->second))
        made = std::move(tried);
  // If the presenter didn't help either, the error of the first try is the one answered.
  if (!made) return std::unexpected(made.error());
  const qm_core::edit::Document& doc = *made;
  std::int64_t end = start;
  bool any = false;
  for (const auto& c : doc.project().timeline.clips) {
    end = std::max(end, c.start.us + c.duration.us);
    any = true;
  }
  // A preset that leaves no clips counts as 2 s long.
  if (!any) end = start + 2'000'000;
  // By default the moment lies 70% of the way through: from 2 s to 6 s that is 4.8 s. A given
  // moment counts from the start and is held between it and the last microsecond before the end.
  std::int64_t time = start + (7 * (end - start)) / 10;
  if (at) time = std::clamp(start + *at, start, std::max(end - 1, start));
  return PresetPreview{doc.project(), time};
}

// Appends one line and closes the file again. An unset or empty TMPDIR means /tmp, and a file that
// can't be opened loses the line without an error.
void poster_log(const std::string& line) {
  const char* tmp = std::getenv("TMPDIR");
  std::ofstream out(std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-poster.log", std::ios::app);
  out << line << '\n';
}

}  // namespace qm_desktop::shots
