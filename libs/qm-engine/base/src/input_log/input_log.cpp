/*
 * Turns the JSON text of a recorded input log into an InputLog and answers questions about it by
 * time. Text is parsed to a tree, older shapes are rewritten in that tree, the tree is read into
 * private records, and their contents are moved into the log with the pointer moves sorted. Files
 * take the same path, optionally through a cache shared between threads under a mutex. The pointer
 * lookups are binary searches over the moves, so they depend on that sort; resampling and
 * smoothing are built on the single position lookup. The remaining checks find times outside a
 * recording and cursor pictures that don't lie beside the log.
 */
#include "input_log/input_log.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "files/regular_file.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/tuple_record.hpp"

namespace qm_engine::input_log {

namespace rec = qm_core::rec;

// The log's records as the recorder writes them: moves [t, x, y, cursor] and clicks
// [press, release, x, y, flag] as arrays, keys and cursor images as objects.
const rec::RecordDesc& describe(const PointerMove*) {
  // An array has no names, so the order of this list gives each place its meaning.
  // bring_to_present_form builds its arrays in the same order, and the two must change together.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PointerMove::t>("t", rec::required),
      rec::field<&PointerMove::x>("x", rec::required),
      rec::field<&PointerMove::y>("y", rec::required),
      rec::field<&PointerMove::cursor>("cursor", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{
      "CursorMove", fields, {}, "qm_engine::scene::PointerMove", rec::record_tuple};
  return desc;
}
const rec::RecordDesc& describe(const Click*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Click::press>("press", rec::required),
      rec::field<&Click::release>("release", rec::required),
      rec::field<&Click::x>("x", rec::required),
      rec::field<&Click::y>("y", rec::required),
      rec::field<&Click::flag>("flag", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{
      "Click", fields, {}, "qm_engine::scene::Click", rec::record_tuple};
  return desc;
}
const rec::RecordDesc& describe(const KeyPress*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&KeyPress::label>("label", rec::required),
      rec::field<&KeyPress::t>("t", rec::required),
      rec::field<&KeyPress::mods>("mods", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"KeyPress", fields, {}, "qm_engine::scene::KeyPress"};
  return desc;
}
const rec::RecordDesc& describe(const CursorImage*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&CursorImage::file>("file", rec::required),
      rec::field<&CursorImage::hot>("hot", rec::required),
      rec::field<&CursorImage::size>("size", rec::required),
  };
  static constexpr rec::RecordDesc desc{"CursorImage", fields, {}, "qm_engine::scene::CursorImage"};
  return desc;
}

namespace {

using json = nlohmann::json;

// The recorded area, as an object {x, y, width, height} or as the array of the four.
struct LogRect {
  double x = 0, y = 0, width = 0, height = 0;
};
struct LogRecord {
  std::uint32_t version = 1;
  LogRect rect;
  std::vector<PointerMove> moves;
  std::vector<Click> clicks;
  std::vector<KeyPress> keys;
  std::vector<CursorImage> cursors;
};

const rec::RecordDesc& describe(const LogRect*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LogRect::x>("x", rec::required),
      rec::field<&LogRect::y>("y", rec::required),
      rec::field<&LogRect::width>("width", rec::required),
      rec::field<&LogRect::height>("height", rec::required),
  };
  static constexpr rec::RecordDesc desc{"Rect", fields, {}, "qm_engine::scene::LogRect"};
  return desc;
}
const rec::RecordDesc& describe(const LogRecord*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LogRecord::version>("version", rec::defaulted),
      rec::field<&LogRecord::rect>("rect", rec::defaulted),
      rec::field<&LogRecord::moves>("moves", rec::defaulted),
      rec::field<&LogRecord::clicks>("clicks", rec::defaulted),
      rec::field<&LogRecord::keys>("keys", rec::defaulted),
      rec::field<&LogRecord::cursors>("cursors", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{
      "InputLog", fields, {}, "qm_engine::scene::LogRecord", rec::record_no_array};
  return desc;
}

// Recordings made before the log took its present form hold moves, clicks and keys as objects
// timed by "t_us" ({t_us, x, y}, {t_us, x, y, button}, {t_us, key, modifiers}), and some logs
// give a key's modifiers as one flag. Those are brought to the present form before reading.
constexpr const char* kButtons[] = {"left", "right", "middle"};
constexpr std::pair<const char*, std::uint32_t> kModifierBits[] = {
    {"Ctrl", 1}, {"Alt", 4}, {"Shift", 2}, {"Super", 8}};

// Works in place and leaves whatever it doesn't recognise for the reader to judge, including a
// root that is no object. Entries without "t_us" pass through, apart from a key's true or false
// modifiers, so a log already in the present form is not disturbed.
void bring_to_present_form(json& log) {
  if (!log.is_object()) return;
  const auto each = [&](const char* key, auto&& fix) {
    if (const auto it = log.find(key); it != log.end() && it->is_array())
      for (json& item : *it) fix(item);
  };
  const auto timed = [](const json& item) { return item.is_object() && item.contains("t_us"); };
  each("moves", [&](json& m) {
    // A missing x or y becomes null rather than being dropped, so the later values keep their
    // places in the array.
    if (timed(m)) m = json::array({m["t_us"], m.value("x", json()), m.value("y", json())});
  });
  each("clicks", [&](json& c) {
    if (!timed(c)) return;
    std::uint8_t flag = 0;
    if (const auto b = c.find("button"); b != c.end() && b->is_string())
      for (std::uint8_t i = 0; i < 3; ++i)
        if (*b == kButtons[i]) flag = i;
    // The older form has a single time, which serves as both press and release. {t_us: 5, x: 1, y:
    // 2, button: "right"} becomes [5, 5, 1, 2, 1]; a button that is missing or not in kButtons
    // gives flag 0.
    c = json::array({c["t_us"], c["t_us"], c.value("x", json()), c.value("y", json()), flag});
  });
  each("keys", [&](json& k) {
    if (timed(k)) {
      std::string label;
      std::uint32_t mods = 0;
      // Names join the label in the order the log lists them, while the bits don't depend on
      // order. Modifiers ["Ctrl", "Shift"] with key "S" give the label "Ctrl+Shift+S" and mods 1 |
      // 2 = 3. Names outside the table add nothing.
      if (const auto held = k.find("modifiers"); held != k.end() && held->is_array())
        for (const json& name : *held)
          for (const auto& [modifier, bit] : kModifierBits)
            if (name == modifier) {
              mods |= bit;
              label += std::string(modifier) + "+";
            }
      // A key that isn't text stays as it is, for the reader to refuse in its own words.
      json named = label;
      if (const auto key = k.find("key"); key != k.end())
        named = key->is_string() ? json(label + key->get<std::string>()) : *key;
      k = json{{"label", std::move(named)}, {"t", k["t_us"]}, {"mods", mods}};
    } else if (k.is_object()) {
      // Here the flag becomes a number, true giving 1 and false 0, since the same field otherwise
      // holds a bit set.
      if (const auto mods = k.find("mods"); mods != k.end() && mods->is_boolean())
        *mods = mods->get<bool>() ? 1 : 0;
    }
  });
}

}  // namespace

// The rewriting has to come between parsing and from_tree, because the record descriptions know
// only the present form. Either step's failure ends the read with its own message. Clicks and keys
// keep the order of the file; only moves are sorted.
std::expected<InputLog, std::string> read_input_log(std::string_view text) {
  auto tree = rec::parse_json(text);
  if (!tree) return std::unexpected(tree.error().message);
  bring_to_present_form(*tree);
  auto read = rec::from_tree<LogRecord>(std::move(*tree));
  if (!read) return std::unexpected(read.error().message);
  InputLog log;
  log.rect = {read->rect.x, read->rect.y, read->rect.width, read->rect.height};
  log.moves = std::move(read->moves);
  // Sampling searches by time: keep them ordered whatever the file held.
  std::ranges::stable_sort(log.moves, {}, &PointerMove::t);
  log.clicks = std::move(read->clicks);
  log.keys = std::move(read->keys);
  log.cursors = std::move(read->cursors);
  return log;
}

// For callers that need no reason: the error text is dropped and a failure is just an empty
// result.
std::optional<InputLog> parse_input_log(std::string_view text) {
  auto log = read_input_log(text);
  if (!log) return std::nullopt;
  return std::move(*log);
}

// Gives separate messages for a file that can't be read, which includes what read_regular refuses
// under the kMostLogBytes limit, and for one whose contents don't parse.
std::expected<InputLog, std::string> read_input_log_file(const std::string& path) {
  const std::string shown = qm_core::text::utf8::path_text(std::filesystem::path(path));
  const auto bytes = files::read_regular(path, kMostLogBytes);
  if (!bytes)
    return std::unexpected(fmt::format("the input log {} can't be read: {}", shown, bytes.error()));
  auto log =
      read_input_log(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!log)
    return std::unexpected(fmt::format("the input log {} doesn't read: {}", shown, log.error()));
  return log;
}

namespace {

// Entries are keyed by the path exactly as given, so two spellings of one file are two entries. A
// null entry records a log that failed to read.
struct ReadLogs {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const InputLog>, std::less<>> cache;
};

}  // namespace

// A failed read is stored as null too, so later calls return null without touching the file again.
// A hit doesn't look at the file either: changes on disk go unseen while the entry stays.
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
  if (auto log = read_input_log_file(path))
    result = std::make_shared<const InputLog>(std::move(*log));
  const std::lock_guard lock(mutex);
  // Replacing an entry is harmless to callers that hold the earlier log, as their shared pointer
  // keeps it alive.
  cache[path] = result;
  return result;
}

// Needs moves sorted by time. There is no position before the first move, and the last one holds
// for good after the end. In between, x and y are interpolated: with x 0.2 at 1000 and 0.6 at
// 2000, time 1500 gives 0.4. The cursor can't be blended, so it comes from the earlier move.
std::optional<PointerSample> pointer_position_at(std::span<const PointerMove> moves,
                                                 std::int64_t t) {
  if (moves.empty() || t < moves.front().t) return std::nullopt;
  // Finds the first move later than t. The test above guarantees one at or before t, so stepping
  // back is valid; among moves with equal times the last one counts.
  const auto after = std::ranges::upper_bound(moves, t, {}, &PointerMove::t);
  const PointerMove& a = *(after - 1);
  if (after == moves.end()) return PointerSample{a.x, a.y, a.cursor};
  const PointerMove& b = *after;
  // Subtracting as doubles avoids integer overflow for times far apart. Very large neighbouring
  // times can round to the same double, and the floor of 1 then prevents a division by zero.
  const double span = std::max<double>(double(b.t) - double(a.t), 1.0);
  const float f = float((double(t) - double(a.t)) / span);
  return PointerSample{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.cursor};
}

// Same search and same need for sorted moves: with moves at 10 and 20, time 15 gives 10, time 5
// gives nothing and time 99 gives 20.
std::optional<std::int64_t> pointer_time_at_or_before(std::span<const PointerMove> moves,
                                                      std::int64_t t) {
  const auto after = std::ranges::upper_bound(moves, t, {}, &PointerMove::t);
  if (after == moves.begin()) return std::nullopt;
  return (after - 1)->t;
}

// Samples the track at `rate` per second, giving times in seconds and positions held to 0..1. A
// rate of 60 steps by 16666 µs. If the first move comes after `length`, both ends clamp to
// `length`, the lookup finds no position there and the result is empty.
std::vector<ResampledPointer> pointer_track_resample(std::span<const PointerMove> moves,
                                                     double rate, std::int64_t length) {
  std::vector<ResampledPointer> out;
  if (moves.empty() || moves.front().t > moves.back().t) return out;
  // max() keeps a rate that is not a number as it is, and its step reads as 1 µs.
  const double wanted = 1e6 / std::max(rate, 0.1);
  // Converting a NaN to an integer is undefined, so it is tested first. Rates below 0.1, zero and
  // negatives included, count as 0.1 and step by 10,000,000 µs; an infinite rate gives 0 and so
  // ends up at 1.
  std::int64_t step = std::isnan(wanted) ? 0 : std::int64_t(wanted);
  if (step < 2) step = 1;
  // The recording's own span only: a log may hold times its video never reaches.
  const std::int64_t end = std::max<std::int64_t>(length, 0);
  const std::int64_t first = std::clamp<std::int64_t>(moves.front().t, 0, end);
  const std::int64_t last = std::clamp<std::int64_t>(moves.back().t, 0, end);
  // Unsigned, the distances can't overflow.
  const std::uint64_t span = std::uint64_t(last) - std::uint64_t(first);
  // Widens the step so the number of samples stays under the limit. Were the limit 11, a span of
  // 1000 would get step 1000 / 10 + 1 = 101 and yield 10 samples.
  if (span / std::uint64_t(step) >= kMostResampled)
    step = std::int64_t(span / (kMostResampled - 1) + 1);
  out.reserve(std::size_t(span / std::uint64_t(step)) + 1);
  // clamp passes a NaN through unchanged, hence the separate test.
  const auto share = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  for (std::int64_t c = first;; c += step) {
    if (const auto at = pointer_position_at(moves, c))
      out.push_back({double(c) / 1e6, share(at->x), share(at->y)});
    // Tested before the step is added, so c neither passes `last` nor overflows. A span of 100
    // with step 30 samples at 0, 30, 60 and 90; the end itself is hit only when the step divides
    // the span.
    if (std::uint64_t(last) - std::uint64_t(c) < std::uint64_t(step)) break;
  }
  return out;
}

// Returns the first offending time, looking through moves, then clicks, then keys, or nothing when
// all fit. Both bounds are allowed: length 1000 with slack 50 accepts −50 to 1050. A negative
// slack counts as zero.
std::optional<std::int64_t> time_outside(const InputLog& log, std::int64_t length,
                                         std::int64_t slack) {
  const std::int64_t lo = -std::max<std::int64_t>(slack, 0);
  // lo is zero or less, so max() + lo can't overflow, and the upper bound stops at the largest
  // integer where length plus slack would pass it.
  const std::int64_t hi = length > std::numeric_limits<std::int64_t>::max() + lo
                              ? std::numeric_limits<std::int64_t>::max()
                              : length - lo;
  const auto outside = [&](std::int64_t t) { return t < lo || t > hi; };
  for (const PointerMove& m : log.moves)
    if (outside(m.t)) return m.t;
  for (const Click& c : log.clicks) {
    if (outside(c.press)) return c.press;
    if (outside(c.release)) return c.release;
  }
  for (const KeyPress& k : log.keys)
    if (outside(k.t)) return k.t;
  return std::nullopt;
}

// Returns the first cursor file name that is not a plain name beside the log, or nothing. The name
// itself is checked even without a log path; the look at the disk needs one. An empty name is
// passed over.
std::optional<std::string> cursor_file_elsewhere(const InputLog& log, const std::string& log_path) {
  namespace fs = std::filesystem;
  const fs::path log_file(log_path);
  const fs::path folder = log_file.has_parent_path() ? log_file.parent_path() : ".";
  for (const CursorImage& c : log.cursors) {
    const fs::path file(c.file);
    // A name with a NUL byte names no file.
    if (c.file.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
        file.is_absolute() || c.file == "." || c.file == "..")
      return c.file;
    // A missing picture only draws the built-in one; one that is there must lie beside the log.
    std::error_code ec;
    // symlink_status sees the link itself, so a link whose target is gone still counts as there.
    // cursor_picture_path can't resolve it, and its name is returned.
    if (!log_path.empty() && !c.file.empty() && fs::exists(fs::symlink_status(folder / file, ec)) &&
        !cursor_picture_path(log_path, c.file))
      return c.file;
  }
  return std::nullopt;
}

// Gives the picture's real path only if it exists and sits directly in the log's own folder. Links
// are resolved before comparing, so a link beside the log that leads to another folder gives
// nothing, as does a file in a subfolder.
std::optional<std::string> cursor_picture_path(const std::string& log_path,
                                               const std::string& file) {
  namespace fs = std::filesystem;
  if (file.empty() || file.find('\0') != std::string::npos ||
      log_path.find('\0') != std::string::npos)
    return std::nullopt;
  std::error_code ec;
  const fs::path log(log_path);
  // The folder is resolved as well, since the picture's resolved parent is compared with it; a log
  // reached through a linked folder would otherwise never match. A bare log name means the current
  // folder.
  const fs::path folder = fs::canonical(log.has_parent_path() ? log.parent_path() : ".", ec);
  if (ec) return std::nullopt;
  const fs::path picture = fs::canonical(folder / file, ec);
  if (ec || picture.parent_path() != folder) return std::nullopt;
  return qm_core::text::utf8::path_text(picture);
}

// Averages the position at t with up to nine earlier ones, a third of `smoothing` seconds apart,
// with weights falling as exp(-k / 3). For 0.3 the step is 100000 µs: the position 0.3 s back
// weighs about 0.37 and the oldest, 0.9 s back, about 0.05. Only the past is used, so the result
// trails the real pointer. The cursor is the one at t.
std::optional<PointerSample> smoothed_pointer_at(const InputLog& log, std::int64_t t,
                                                 float smoothing) {
  const auto p0 = pointer_position_at(log.moves, t);
  // Written as a negated test so that a NaN also returns the plain position.
  if (!p0 || !(smoothing > 0)) return p0;
  const auto step = std::int64_t(double(smoothing) * 1e6 / 3);
  double sx = p0->x, sy = p0->y, weights = 1;
  // A tiny smoothing truncates to a step of 0, which would add the same position nine times; the
  // loop is skipped instead.
  for (int k = 1; k <= 9 && step > 0; ++k) {
    const auto p = pointer_position_at(log.moves, t - k * step);
    // Anything further back also lies before the first move. Dividing by the weights gathered so
    // far keeps the average right near the start of the log.
    if (!p) break;
    const double w = std::exp(-k / 3.0);
    sx += w * p->x;
    sy += w * p->y;
    weights += w;
  }
  return PointerSample{float(sx / weights), float(sy / weights), p0->cursor};
}

}  // namespace qm_engine::input_log
