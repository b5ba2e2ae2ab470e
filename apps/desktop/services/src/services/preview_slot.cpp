/*
 * Owns the preview stream and passes projects, sizes and view settings to it. A project copy goes
 * through the chosen short, the ghosts and the colour selection before it is sent as a shared
 * constant; sizes go through the quality's scale. The settings are stored whether or not a stream
 * is attached, so a new stream starts from them. content_mutex_ guards the stream pointer and
 * isn't recursive: methods that call one another release it first.
 */
#include "services/preview_slot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "assets/font_packs.hpp"
#include "qm/core/commands/short_project.hpp"
#include "qm/engine/preview/ghosts.hpp"
#include "services/host.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::preview {

namespace {

constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();

// Converting a double outside the target's range is undefined in C++, so the ends are handled
// first: NaN and negatives give 0, values from 4294967295 up give the maximum.
std::uint32_t to_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return kNoLimit;
  return static_cast<std::uint32_t>(v);
}

// Half away from zero, as std::round.
std::uint32_t rounded(double v) { return to_u32(std::round(v)); }

}  // namespace

// Fits the physical size into the limits without enlarging it, then moves its share of the limit's
// width up to the next fixed step. For 800x450 at scale 2 within 1920x1080 the size is 1600x900, a
// share of 0.833; the step is 0.85, so the answer is 1632x918. A share above 0.85 goes to the full
// fit.
std::pair<std::uint32_t, std::uint32_t> preview_render_size(
    const records::StageRect& rect, double scale,
    std::optional<std::array<std::uint32_t, 2>> max_size) {
  const double pw = rect.width * scale, ph = rect.height * scale;
  const double mw = max_size ? (*max_size)[0] : kNoLimit;
  const double mh = max_size ? (*max_size)[1] : kNoLimit;
  const double a = mw / std::max(pw, 1.0), b = mh / std::max(ph, 1.0);
  double fit = std::isnan(b) ? a : std::min(a, b);
  fit = std::min(fit, 1.0);
  // With a side unlimited there is no width to take fractions of, so the fitted size is only
  // rounded, to at least one pixel.
  if (mw == kNoLimit || mh == kNoLimit)
    return {std::max(rounded(pw * fit), 1u), std::max(rounded(ph * fit), 1u)};
  const double r = pw * fit / std::max(mw, 1.0);
  double m = 1.0;
  for (double step : {0.25, 0.35, 0.5, 0.7, 0.85})
    if (step >= r - 0.000001) {
      m = step;
      break;
    }
  const double fit2 = fit * m / std::max(r, 0.000001);
  const auto clamp = [](double v, double hi) {
    return static_cast<std::uint32_t>(std::clamp<double>(std::round(v), 1.0, hi));
  };
  return {clamp(pw * fit2, mw), clamp(ph * fit2, mh)};
}

PreviewSlot::PreviewSlot(services::Host& app)
    : app_(app), proxies_(std::make_unique<Proxies>(app)) {}

// Destroys the proxies, whose destructor joins the workers, while the stream and the mutexes that
// publish uses still exist.
PreviewSlot::~PreviewSlot() {
  // The proxy workers publish to this slot: they end first.
  proxies_.reset();
  detach();
}

// Starts a stream or resizes the one there. The project and the proxies are sent after
// content_mutex_ is released, because both paths end in methods that take it again.
bool PreviewSlot::attach(std::uint32_t width, std::uint32_t height, std::int64_t start_us) {
  {
    std::unique_lock lock(content_mutex_);
    if (stream_) {
      // resize takes content_mutex_ itself, so holding it here would deadlock.
      lock.unlock();
      resize(width, height);
      return false;
    }
    // The first size goes through the same rule as every later one, so that attaching again
    // with the same rectangle keeps the renderer.
    {
      std::lock_guard size_lock(size_mutex_);
      last_size_ = {width, height};
    }
    const auto [w, h] = engine::stream_size(width, height, records::quality_scale(quality()));
    engine::StreamOptions o;
    o.width = w;
    o.height = h;
    o.start_us = start_us;
    o.on_time = [&app = app_](std::int64_t t) { app.emit("preview:time", t); };
    stream_ = std::make_shared<engine::PreviewStream>(std::move(o));
    // A stream made while resting is on hasn't had the message that set_resting sent, so it gets
    // its own.
    if (resting_) stream_->send(engine::SetResting{true});
  }
  push_open_project();
  proxies_->publish();
  return true;
}

void PreviewSlot::detach() {
  std::shared_ptr<engine::PreviewStream> gone;
  {
    std::lock_guard lock(content_mutex_);
    // Moving the pointer out leaves stream_ empty, so later calls find nothing attached while the
    // old stream is still ending.
    gone = std::move(stream_);
  }
  // Ends the stream's thread (after the frame it is drawing) outside the lock.
  gone.reset();
}

std::shared_ptr<engine::LatestFrame> PreviewSlot::latest() const {
  std::lock_guard lock(content_mutex_);
  return stream_ ? stream_->latest() : nullptr;
}

bool PreviewSlot::attached() const {
  std::lock_guard lock(content_mutex_);
  return stream_ != nullptr;
}

std::optional<engine::StreamStats> PreviewSlot::stats() const {
  std::lock_guard lock(content_mutex_);
  if (!stream_) return std::nullopt;
  return stream_->stats();
}

void PreviewSlot::set_resting(bool on) {
  std::lock_guard lock(content_mutex_);
  if (resting_ == on) return;
  resting_ = on;
  if (stream_) stream_->send(engine::SetResting{on});
}

void PreviewSlot::wait_rested(std::chrono::milliseconds limit) const {
  std::shared_ptr<engine::PreviewStream> stream;
  {
    std::lock_guard lock(content_mutex_);
    // The copied pointer keeps the stream alive during the wait, and the wait doesn't block
    // callers that need content_mutex_.
    stream = stream_;
  }
  if (stream) stream->wait_renderer_gone(limit);
}

void PreviewSlot::send(engine::StreamMessage message) {
  std::lock_guard lock(content_mutex_);
  if (stream_) stream_->send(std::move(message));
}

engine::LoopSpan PreviewSlot::loop_record() const {
  std::lock_guard lock(loop_mutex_);
  if (!loop_) return {};
  return {loop_->start, loop_->end, loop_->last};
}

// The steps build on each other: the short replaces the whole project, so ghosts and selection
// have to be applied to its result. Each setting is read under its own lock, and the stream's lock
// is taken last, once the copy is finished.
void PreviewSlot::set_project(qm_core::model::project::Project copy) {
  const engine::LoopSpan span = loop_record();
  {
    // A chosen short shows as its own project; one that can't be made leaves the whole.
    std::lock_guard lock(short_mutex_);
    if (short_)
      if (auto made = qm_core::commands::shorts::short_to_project(copy, *short_))
        copy = std::move(*made);
  }
  {
    std::lock_guard lock(ghosts_mutex_);
    if (ghosts_) {
      engine::GhostSet set{ghosts_->clip, {}};
      for (const auto& k : ghosts_->keys) set.keys.push_back({k.time_us, k.opacity});
      engine::add_ghost_clips(copy, set);
    }
  }
  {
    // The selected colour layer shows what it grades; other clips show as they are.
    std::lock_guard lock(selection_mutex_);
    if (selection_) qm_core::model::project::show_key_selection(copy, *selection_);
  }
  auto shared = std::make_shared<const qm_core::model::project::Project>(std::move(copy));
  // The script packs the shown project's texts need are fetched in the background.
  assets::request_font_packs(shared);
  std::lock_guard lock(content_mutex_);
  if (!stream_) return;
  // The loop span goes ahead of the project, so it is already queued when the project arrives.
  stream_->send(engine::SetLoopSpan{span});
  stream_->send(engine::SetProject{std::move(shared)});
}

void PreviewSlot::push_open_project() {
  auto doc = app_.state().lock_document();
  set_project(doc->project());
}

void PreviewSlot::project_changed(const qm_core::model::project::Project& project) {
  if (attached()) set_project(project);
}

// The requested size is remembered before scaling, so that set_quality can apply another factor to
// it later. Without a stream the remembered size stays as it was.
void PreviewSlot::resize(std::uint32_t width, std::uint32_t height) {
  std::lock_guard lock(content_mutex_);
  if (!stream_) return;
  {
    std::lock_guard size_lock(size_mutex_);
    last_size_ = {width, height};
  }
  const double q = records::quality_scale(quality());
  const auto [w, h] = engine::stream_size(width, height, q);
  stream_->send(engine::Resize{w, h});
}

// Answers false for the same clip, so a caller can tell when the project needn't be sent again.
bool PreviewSlot::set_selection(std::optional<qm_core::ClipId> clip) {
  std::lock_guard lock(selection_mutex_);
  if (selection_ == clip) return false;
  selection_ = clip;
  return true;
}

bool PreviewSlot::set_ghosts(std::optional<records::Ghosts> ghosts) {
  std::lock_guard lock(ghosts_mutex_);
  const auto same_keys = [](const std::vector<records::GhostKey>& a,
                            const std::vector<records::GhostKey>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].time_us != b[i].time_us || !(a[i].opacity == b[i].opacity)) return false;
    return true;
  };
  // Unchanged means no ghosts before and after, or the same clip with equal keys in the same
  // order.
  const bool unchanged =
      (!ghosts && !ghosts_) || (ghosts && ghosts_ && ghosts->clip == ghosts_->clip &&
                                same_keys(ghosts->keys, ghosts_->keys));
  if (unchanged) return false;
  ghosts_ = std::move(ghosts);
  return true;
}

void PreviewSlot::set_short(std::optional<qm_core::ShortId> id) {
  std::lock_guard lock(short_mutex_);
  short_ = id;
}

void PreviewSlot::set_loop_span(std::optional<records::LoopSpan> span) {
  {
    std::lock_guard lock(loop_mutex_);
    loop_ = span;
  }
  // loop_record locks loop_mutex_ again, which is why the block above has already released it.
  send(engine::SetLoopSpan{loop_record()});
}

records::PreviewQuality PreviewSlot::quality() const {
  std::lock_guard lock(quality_mutex_);
  return quality_;
}

void PreviewSlot::set_quality(records::PreviewQuality q) {
  {
    std::lock_guard lock(quality_mutex_);
    quality_ = q;
  }
  const auto [w, h] = last_size();
  // The size is 0x0 until the first attach, and then there is nothing to resize.
  if (w != 0 && h != 0) resize(w, h);
}

std::pair<std::uint32_t, std::uint32_t> PreviewSlot::last_size() const {
  std::lock_guard lock(size_mutex_);
  return last_size_;
}

void PreviewSlot::set_use_proxies(bool on) { proxies_->set_use_proxies(on); }

// Picks the last reading not later than t, relying on the queue being in time order, and answers
// it if it is less than 200000 old. With readings at 0, 100000 and 200000, t = 150000 picks 100000
// and makes it the new lower bound; asking for 50000 afterwards finds no reading at or before it
// and answers none.
std::optional<qm_engine::audio::LevelSnapshot> PreviewSlot::levels_at(std::int64_t t) {
  std::lock_guard lock(levels_mutex_);
  std::vector<qm_engine::audio::LevelSnapshot> kept;
  for (auto& s : qm_engine::audio::level_queue()->snapshots())
    if (s.time >= levels_used_before_) kept.push_back(std::move(s));
  std::size_t first = 0;
  while (kept.size() - first > 1 && kept[first + 1].time <= t) ++first;
  if (first < kept.size()) levels_used_before_ = kept[first].time;
  if (first >= kept.size()) return std::nullopt;
  const auto& r = kept[first];
  if (r.time <= t && t < r.time + 200000) return r;
  return std::nullopt;
}

}  // namespace qm_desktop::preview
