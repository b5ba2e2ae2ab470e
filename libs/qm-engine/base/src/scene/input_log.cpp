/*
 * Reads a recorded log of pointer moves, clicks, keys and cursors from JSON, and answers where the
 * pointer was at a given time. parse_input_log hands each section to its own reader, and one
 * malformed entry rejects the whole log. input_log_cached keeps the parsed logs by path and shares
 * them as read-only objects. The sampling functions search by time and so need moves in ascending
 * order, which read_moves provides; the resampled track and the smoothed position are both built
 * on pointer_position_at.
 */
#include "scene/input_log.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "qm/engine/caches/caches.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_engine::scene {

namespace {

using json = nlohmann::json;

// Refuses numbers that are not finite, so later range checks and conversions needn't deal with
// them.
std::optional<double> number(const json& j) {
  if (!j.is_number()) return std::nullopt;
  const double v = j.get<double>();
  return std::isfinite(v) ? std::optional(v) : std::nullopt;
}
std::optional<std::int64_t> micros(const json& j) {
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    return u > std::uint64_t(INT64_MAX) ? std::nullopt : std::optional(std::int64_t(u));
  }
  const auto d = number(j);
  // The bound lies just under the largest 64-bit integer, about 9.22e18, so the cast stays in
  // range. A fraction is cut off: 12.9 becomes 12.
  if (!d || std::fabs(*d) > 9.2e18) return std::nullopt;
  return std::int64_t(*d);
}
std::optional<std::array<float, 2>> pair(const json& j) {
  if (!j.is_array() || j.size() != 2) return std::nullopt;
  const auto a = number(j[0]), b = number(j[1]);
  if (!a || !b) return std::nullopt;
  return std::array<float, 2>{float(*a), float(*b)};
}
// Null means the key is absent. A key holding a JSON null still gives a pointer, so the readers
// treat it as malformed and not as missing. The pointer is valid as long as the parsed tree is.
const json* member(const json& o, const char* key) {
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// Takes either [x, y, width, height] or an object with those four keys, and gives the values in
// that order. Other keys of the object are ignored.
std::optional<std::array<double, 4>> read_rect(const json& j) {
  std::array<double, 4> r{};
  if (j.is_array() && j.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      const auto v = number(j[i]);
      if (!v) return std::nullopt;
      r[i] = *v;
    }
    return r;
  }
  if (!j.is_object()) return std::nullopt;
  const char* keys[] = {"x", "y", "width", "height"};
  for (std::size_t i = 0; i < 4; ++i) {
    const json* v = member(j, keys[i]);
    const auto d = v ? number(*v) : std::nullopt;
    if (!d) return std::nullopt;
    r[i] = *d;
  }
  return r;
}

// Moves and clicks are written as arrays: [t, x, y, cursor] and [press, release, x, y, flag].
bool read_moves(const json& j, std::vector<PointerMove>& out) {
  if (!j.is_array()) return false;
  for (const json& m : j) {
    if (!m.is_array() || m.size() < 3) return false;
    const auto t = micros(m[0]);
    const auto x = number(m[1]), y = number(m[2]);
    if (!t || !x || !y) return false;
    PointerMove pm{*t, float(*x), float(*y), 0};
    // The cursor is optional and stays 0 when left out. Its range is checked before narrowing to
    // 16 bits, and a fraction is dropped.
    if (m.size() > 3) {
      const auto c = number(m[3]);
      if (!c || *c < 0 || *c > 65535) return false;
      pm.cursor = std::uint16_t(*c);
    }
    out.push_back(pm);
  }
  // Sampling searches by time: keep them ordered whatever the file held.
  std::ranges::stable_sort(out, {}, &PointerMove::t);
  return true;
}
// Clicks keep the order of the file, unlike moves, and a release earlier than its press is not
// refused. The fifth value is optional and must fit a byte.
bool read_clicks(const json& j, std::vector<Click>& out) {
  if (!j.is_array()) return false;
  for (const json& c : j) {
    if (!c.is_array() || c.size() < 4) return false;
    const auto press = micros(c[0]), release = micros(c[1]);
    const auto x = number(c[2]), y = number(c[3]);
    if (!press || !release || !x || !y) return false;
    Click k{*press, *release, float(*x), float(*y), 0};
    if (c.size() > 4) {
      const auto f = number(c[4]);
      if (!f || *f < 0 || *f > 255) return false;
      k.flag = std::uint8_t(*f);
    }
    out.push_back(k);
  }
  return true;
}
bool read_keys(const json& j, std::vector<KeyPress>& out) {
  if (!j.is_array()) return false;
  for (const json& k : j) {
    if (!k.is_object()) return false;
    const json* label = member(k, "label");
    const json* t = member(k, "t");
    if (!label || !label->is_string() || !t) return false;
    const auto time = micros(*t);
    if (!time) return false;
    KeyPress press{label->get<std::string>(), *time, 0};
    if (const json* mods = member(k, "mods")) {
      // Modifiers may be a plain true or false, stored as 1 or 0, or a number that fits 32 bits.
      // Any other kind rejects the log, while a missing key leaves 0.
      if (mods->is_boolean()) {
        press.mods = mods->get<bool>() ? 1 : 0;
      } else if (const auto m = number(*mods); m && *m >= 0 && *m <= 4294967295.0) {
        press.mods = std::uint32_t(*m);
      } else {
        return false;
      }
    }
    out.push_back(std::move(press));
  }
  return true;
}
bool read_cursors(const json& j, std::vector<CursorImage>& out) {
  if (!j.is_array()) return false;
  for (const json& c : j) {
    if (!c.is_object()) return false;
    const json* file = member(c, "file");
    const json* hot = member(c, "hot");
    const json* size = member(c, "size");
    // All three keys are required; a cursor has no defaults.
    if (!file || !file->is_string() || !hot || !size) return false;
    const auto h = pair(*hot), s = pair(*size);
    if (!h || !s) return false;
    out.push_back({file->get<std::string>(), *h, *s});
  }
  return true;
}

}  // namespace

// Sections that are absent keep the log's defaults, so an empty object is a valid log. Failure
// gives no partial result, even when earlier sections were read.
std::optional<InputLog> parse_input_log(std::string_view text) {
  auto tree = qm_core::rec::parse_json(text);
  if (!tree || !tree->is_object()) return std::nullopt;
  InputLog log;
  const json& j = *tree;
  if (const json* r = member(j, "rect")) {
    const auto rect = read_rect(*r);
    if (!rect) return std::nullopt;
    log.rect = *rect;
  }
  if (const json* m = member(j, "moves"); m && !read_moves(*m, log.moves)) return std::nullopt;
  if (const json* c = member(j, "clicks"); c && !read_clicks(*c, log.clicks)) return std::nullopt;
  if (const json* k = member(j, "keys"); k && !read_keys(*k, log.keys)) return std::nullopt;
  if (const json* c = member(j, "cursors"); c && !read_cursors(*c, log.cursors))
    return std::nullopt;
  return log;
}

namespace {

// The mutex guards the map. A null value is a real entry: it records a log that could not be read
// or parsed.
struct ReadLogs {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const InputLog>, std::less<>> cache;
};

}  // namespace

// Failures are cached like successes, and a hit doesn't look at the file again. A file that
// appears or changes after the first call is therefore not noticed while its entry stays.
std::shared_ptr<const InputLog> input_log_cached(const std::string& path) {
  ReadLogs& logs = caches::current().get<ReadLogs>();
  std::mutex& mutex = logs.mutex;
  auto& cache = logs.cache;
  {
    const std::lock_guard lock(mutex);
    if (const auto it = cache.find(path); it != cache.end()) return it->second;
  }
  // Read and parsed outside the lock; two threads may both parse one log, the later store wins.
  std::shared_ptr<const InputLog> result;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.bad())
      if (auto log = parse_input_log(text)) result = std::make_shared<const InputLog>(std::move(*log));
  }
  const std::lock_guard lock(mutex);
  cache[path] = result;
  return result;
}

// Blends linearly between the samples on either side of t: with x 10 at time 0 and x 20 at time
// 1000, time 250 gives 12.5. Before the first sample there is no position, and after the last one
// its position holds.
std::optional<PointerSample> pointer_position_at(std::span<const PointerMove> moves,
                                                 std::int64_t t) {
  if (moves.empty() || t < moves.front().t) return std::nullopt;
  // The first sample later than t. As t is not before the first sample, there is one ahead of it
  // to step back to, and among samples of equal time the last is used.
  const auto after = std::ranges::upper_bound(moves, t, {}, &PointerMove::t);
  const PointerMove& a = *(after - 1);
  if (after == moves.end()) return PointerSample{a.x, a.y, a.cursor};
  const PointerMove& b = *after;
  // Subtracting as doubles can't overflow the integers. The floor of 1 prevents a division by zero
  // where two large times round to the same double.
  const double span = std::max<double>(double(b.t) - double(a.t), 1.0);
  const float f = float((double(t) - double(a.t)) / span);
  // The cursor can't be blended, so the earlier sample's cursor holds until the next one is
  // reached.
  return PointerSample{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.cursor};
}

std::optional<std::int64_t> pointer_time_at_or_before(std::span<const PointerMove> moves,
                                                      std::int64_t t) {
  // Same search as in pointer_position_at, but the result is the time of a recorded sample, not t
  // itself.
  const auto after = std::ranges::upper_bound(moves, t, {}, &PointerMove::t);
  if (after == moves.begin()) return std::nullopt;
  return (after - 1)->t;
}

// Samples the track at even steps from its first time, with times in seconds and positions held to
// 0..1. At rate 60 the step is 16666, so a track from 0 to 50000 gives points at 0, 16666, 33332
// and 49998; the last recorded time gets a point only when a step lands on it.
std::vector<ResampledPointer> pointer_track_resample(std::span<const PointerMove> moves, double rate) {
  std::vector<ResampledPointer> out;
  if (moves.empty() || moves.front().t > moves.back().t) return out;
  // At most 10 s; max() keeps a rate that is not a number as it is, and its step reads as 1.
  const double wanted = 1e6 / std::max(rate, 0.1);
  std::int64_t step = std::isnan(wanted) ? 0 : std::int64_t(wanted);
  // High rates would truncate to a step of 0, with which the loop would not advance.
  if (step < 2) step = 1;
  const std::int64_t first = moves.front().t, last = moves.back().t;
  // Not-a-number is turned into 0 first, because clamp would let it through.
  const auto share = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  // The end test sits in the body, before c is raised, so c neither passes the last time nor
  // overflows.
  for (std::int64_t c = first;; c += step) {
    if (const auto at = pointer_position_at(moves, c))
      out.push_back({double(c) / 1e6, share(at->x), share(at->y)});
    // Unsigned, the distance to the last sample can't overflow.
    if (std::uint64_t(last) - std::uint64_t(c) < std::uint64_t(step)) break;
  }
  return out;
}

// A weighted mean of the position at t and up to nine earlier ones, with weights falling by a
// factor of e for each smoothing length back. It looks only into the past, so the result trails
// the pointer. The test is written as a negation so that a smoothing that is not a number also
// returns the plain position.
std::optional<PointerSample> smoothed_pointer_at(const InputLog& log, std::int64_t t,
                                                 float smoothing) {
  const auto p0 = pointer_position_at(log.moves, t);
  if (!p0 || !(smoothing > 0)) return p0;
  // A third of the smoothing time in microseconds: 0.75 s gives 250000, and nine steps reach back
  // 2.25 s, where the weight is about 0.05. Under 3 microseconds the step is 0 and the loop is
  // skipped.
  const auto step = std::int64_t(double(smoothing) * 1e6 / 3);
  double sx = p0->x, sy = p0->y, weights = 1;
  for (int k = 1; k <= 9 && step > 0; ++k) {
    const auto p = pointer_position_at(log.moves, t - k * step);
    // Nothing was recorded before this point. Dividing by the weights gathered so far keeps a
    // shortened window a true mean, so positions near the start are not pulled towards 0.
    if (!p) break;
    const double w = std::exp(-k / 3.0);
    sx += w * p->x;
    sy += w * p->y;
    weights += w;
  }
  return PointerSample{float(sx / weights), float(sy / weights), p0->cursor};
}

}  // namespace qm_engine::scene
