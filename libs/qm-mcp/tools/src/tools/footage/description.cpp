// The description record as its cache file holds it, the cache file's name and reading, and
// the description itself: sampled frames measured, cut into shots, usable runs, and the looks
// of the on-device reader.

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "qm/core/folders.hpp"
#include "tools/footage/footage.hpp"
#include "tools/footage/index_steps.hpp"
#include "tools/footage/media_index.hpp"
#include "tools/watch/inspect.hpp"

namespace qm_mcp::footage {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;
using nlohmann::json;
using qm_core::model::media::MediaKind;

// parse_description compares against these same words, so a changed word makes older cache files
// unreadable.
std::string_view vision_name(VisionStatus status) {
  switch (status) {
    case VisionStatus::done:
      return "done";
    case VisionStatus::failed:
      return "failed";
    case VisionStatus::unavailable:
      break;
  }
  return "unavailable";
}

namespace {

// Every float is exactly representable as a double, so float_of gets the same float back when it
// narrows the value read from the file.
double widened(float v) { return static_cast<double>(v); }

// The ordered object keeps members in the order they are set here. The keys are the cache format
// and must match read_stats letter for letter, including "colorfulness" beside the shots'
// "colour".
ordered stats_json(const FrameStats& s) {
  ordered o = ordered::object();
  o["brightness"] = widened(s.brightness);
  o["contrast"] = widened(s.contrast);
  o["sharpness"] = widened(s.sharpness);
  o["motion"] = widened(s.motion);
  o["colorfulness"] = widened(s.colorfulness);
  return o;
}

ordered shot_json(const Shot& s) {
  ordered o = ordered::object();
  o["start_us"] = s.start_us;
  o["end_us"] = s.end_us;
  o["camera"] = s.camera;
  o["focus"] = s.focus;
  o["light"] = s.light;
  o["colour"] = s.colour;
  o["brightness"] = widened(s.brightness);
  o["sharpness"] = widened(s.sharpness);
  o["motion"] = widened(s.motion);
  o["flags"] = s.flags;
  o["colours"] = s.colours;
  return o;
}

// Readers of the cache file's members: a member of another form fails the whole record.
struct Bad {};

// The reference returned points into `o`, so the parsed tree must outlive it. The object check
// comes first because looking up a key makes sense only there.
const json& member(const json& o, const char* key) {
  if (!o.is_object()) throw Bad{};
  const auto it = o.find(key);
  if (it == o.end()) throw Bad{};
  return *it;
}
std::int64_t int_of(const json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  throw Bad{};
}
// Accepts whole numbers as well as fractions; the narrowing to float undoes `widened`.
float float_of(const json& v) {
  if (!v.is_number()) throw Bad{};
  return static_cast<float>(v.get<double>());
}
std::string text_of(const json& v) {
  if (!v.is_string()) throw Bad{};
  return v.get<std::string>();
}
std::vector<std::string> texts_of(const json& v) {
  if (!v.is_array()) throw Bad{};
  std::vector<std::string> out;
  for (const json& t : v) out.push_back(text_of(t));
  return out;
}
const json& array_of(const json& v) {
  if (!v.is_array()) throw Bad{};
  return v;
}
bool one_of(const std::string& word, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (word == w) return true;
  return false;
}

// The values are passed by position, so their order must follow the fields of FrameStats; swapping
// two would still compile.
FrameStats read_stats(const json& o) {
  return FrameStats{float_of(member(o, "brightness")), float_of(member(o, "contrast")),
                    float_of(member(o, "sharpness")), float_of(member(o, "motion")),
                    float_of(member(o, "colorfulness"))};
}

Shot read_shot(const json& o) {
  Shot s;
  s.start_us = int_of(member(o, "start_us"));
  s.end_us = int_of(member(o, "end_us"));
  s.camera = text_of(member(o, "camera"));
  s.focus = text_of(member(o, "focus"));
  s.light = text_of(member(o, "light"));
  s.colour = text_of(member(o, "colour"));
  // The four words must come from the fixed sets that analysis.cpp produces. Flags and colours are
  // checked only for being lists of strings.
  if (!one_of(s.camera, {"still", "slow", "moving", "fast"}) ||
      !one_of(s.focus, {"blurred", "soft", "sharp"}) ||
      !one_of(s.light, {"black", "dark", "normal", "bright"}) ||
      !one_of(s.colour, {"muted", "natural", "colourful"}))
    throw Bad{};
  s.brightness = float_of(member(o, "brightness"));
  s.sharpness = float_of(member(o, "sharpness"));
  s.motion = float_of(member(o, "motion"));
  s.flags = texts_of(member(o, "flags"));
  s.colours = texts_of(member(o, "colours"));
  return s;
}

// A range is stored as a bare pair, [start, end], which is how description_text writes it.
Range read_range(const json& v) {
  if (!v.is_array() || v.size() != 2) throw Bad{};
  return Range{int_of(v[0]), int_of(v[1])};
}

}  // namespace

// Writes the record that parse_description reads back. A member added here needs its reader there,
// and since a missing member fails the whole record, files written before the change then count as
// cache misses.
std::string description_text(const Description& d) {
  ordered o = ordered::object();
  o["version"] = d.version;
  o["length_us"] = d.length_us;
  ordered shots = ordered::array();
  for (const Shot& s : d.shots) shots.push_back(shot_json(s));
  o["shots"] = std::move(shots);
  ordered usable = ordered::array();
  for (const Range& r : d.usable) usable.push_back(ordered::array({r[0], r[1]}));
  o["usable"] = std::move(usable);
  ordered samples = ordered::array();
  for (const auto& [t, s] : d.samples)
    samples.push_back(ordered::array({ordered(t), stats_json(s)}));
  o["samples"] = std::move(samples);
  o["vision"] = std::string(vision_name(d.vision));
  ordered looks = ordered::array();
  for (const IndexLook& l : d.looks) {
    ordered look = ordered::object();
    look["t"] = l.t;
    look["text"] = l.text;
    look["tags"] = l.tags;
    looks.push_back(std::move(look));
  }
  o["looks"] = std::move(looks);  // not a tool: a member of the description
  // Compact output on one line. Text that isn't valid UTF-8, such as an odd line read off the
  // screen, gets replacement characters; the default handler would throw.
  return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Takes the record whole or not at all: the readers throw Bad at the first misfit, and it is
// caught here, so a half-filled description never reaches the caller. Any version that fits 32
// bits passes; read_cached_description decides which one is usable.
std::expected<Description, std::string> parse_description(std::string_view text) {
  // With exceptions turned off, a syntax error comes back as a discarded value, tested on the next
  // line.
  json tree = json::parse(text, nullptr, false);
  if (tree.is_discarded()) return std::unexpected(std::string("the description isn't JSON"));
  try {
    Description d;
    const json& version = member(tree, "version");
    // Rejects negative and fractional versions as well as those too large for the field.
    if (!version.is_number_unsigned() || version.get<std::uint64_t>() > UINT32_MAX) throw Bad{};
    d.version = version.get<std::uint32_t>();
    d.length_us = int_of(member(tree, "length_us"));
    for (const json& s : array_of(member(tree, "shots"))) d.shots.push_back(read_shot(s));
    for (const json& r : array_of(member(tree, "usable"))) d.usable.push_back(read_range(r));
    for (const json& s : array_of(member(tree, "samples"))) {
      if (!s.is_array() || s.size() != 2) throw Bad{};
      d.samples.emplace_back(int_of(s[0]), read_stats(s[1]));
    }
    const std::string vision = text_of(member(tree, "vision"));
    if (vision == "done")
      d.vision = VisionStatus::done;
    else if (vision == "unavailable")
      d.vision = VisionStatus::unavailable;
    else if (vision == "failed")
      d.vision = VisionStatus::failed;
    else
      throw Bad{};
    for (const json& l :
         array_of(member(tree, "looks")))  // not a tool: a member of the description
      d.looks.push_back(IndexLook{int_of(member(l, "t")), texts_of(member(l, "text")),
                                  texts_of(member(l, "tags"))});
    return d;
  } catch (const Bad&) {
    return std::unexpected(std::string("the description has a member of the wrong form"));
  }
}

fs::path describe_cache_dir() { return qm_core::folders::cache_dir() / "media-describe"; }

// Builds the file name from the path, size and modification time in whole seconds, so a file whose
// size or time has changed gets another name and its old description is no longer found. None
// means the file can't be cached; describe_media then still works, without storing its result.
std::optional<fs::path> describe_cache_path(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  const fs::file_time_type modified = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  std::int64_t seconds = 0;
  try {
    const auto system = std::chrono::file_clock::to_sys(modified);
    seconds = std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
  } catch (...) {
    return std::nullopt;
  }
  if (seconds < 0) return std::nullopt;
  // For example "/clips/a.mp4|1048576|1700000000".
  const std::string key = fmt::format("{}|{}|{}", path, size, seconds);
  // 64-bit FNV-1a over the bytes of the key. The product wraps modulo 2^64, and the unsigned char
  // keeps bytes above 127 from being sign-extended. Changing any of this orphans every existing
  // cache file.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return describe_cache_dir() / fmt::format("{:016x}.json", hash);
}

// Every failure is a plain miss: no path, no file, a read error, a damaged record or another
// version.
std::optional<Description> read_cached_description(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  auto d = parse_description(text);
  // Raise this number together with the one new descriptions carry when the record changes
  // meaning. Older files then miss, and describe_media replaces them under the same name.
  if (!d || d->version != 2) return std::nullopt;
  return std::move(*d);
}

// Reads and parses the whole record, so true means describe_media could use it, not merely that a
// file exists.
bool has_cached_description(const MediaRef& media) {
  return read_cached_description(describe_cache_path(media.path)).has_value();
}

namespace {

// One lock per media file, shared by every call on that file at the time.
std::mutex g_locks_mutex;
// Touched only under g_locks_mutex; the mutexes it points to are locked after that one is
// released.
std::map<std::string, std::shared_ptr<std::mutex>> g_locks;

std::shared_ptr<std::mutex> file_lock(const std::string& path) {
  const std::lock_guard guard(g_locks_mutex);
  // Past 64 entries, drops the locks that only the map still holds. Copies are handed out under
  // g_locks_mutex alone, so a count of 1 can't rise during the sweep. Locks in use stay, so the
  // map may remain larger than 64.
  if (g_locks.size() > 64)
    std::erase_if(g_locks, [](const auto& entry) { return entry.second.use_count() == 1; });
  auto& slot = g_locks[path];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

// Only `cancelled` makes describe_media fail; the other two end up as the description's vision
// status.
enum class ReadFailure : std::uint8_t { unavailable, cancelled, failed };

// The on-device text and tag reader, when its model is installed; the lines kept and the tags
// as the media index keeps them.
std::expected<std::vector<IndexLook>, ReadFailure> read_looks(const std::string& path,
                                                              std::span<const std::int64_t> times,
                                                              bool still,
                                                              const std::atomic<bool>& cancel) {
  auto read = media_index::read_frames_on_device(
      path, std::vector<std::int64_t>(times.begin(), times.end()), still, cancel);
  if (!read) {
    switch (read.error()) {
      case media_index::LookFailure::stopped:
        return std::unexpected(ReadFailure::cancelled);
      case media_index::LookFailure::unavailable:
        return std::unexpected(ReadFailure::unavailable);
      case media_index::LookFailure::failed:
        break;
    }
    return std::unexpected(ReadFailure::failed);
  }
  std::vector<IndexLook> looks;
  // Lines and tags are moved out of the readings, which are not used again.
  for (media_index::IndexedReading& r : *read)
    looks.push_back(IndexLook{r.time, std::move(r.lines), std::move(r.tags)});
  return looks;
}

}  // namespace

std::string missing_file_text(const MediaRef& media) {
  return fmt::format("The file for media {} is missing ({}): relink it with media_relink.",
                     media.id.to_string(), media.path);
}

std::expected<std::string, std::string> media_file_path(const MediaRef& media) {
  std::error_code ec;
  (void)fs::status(media.path, ec);
  // A path that can't be examined gets the same answer as one that doesn't exist: the advice to
  // relink.
  if (ec || !fs::exists(media.path, ec) || ec) return std::unexpected(missing_file_text(media));
  return media.path;
}

// Looks in the cache, then under the file's lock samples frames, measures them, cuts shots and
// usable runs, reads the looks and stores the record. Both ways of being stopped return before the
// store, so a partial description never enters the cache.
std::expected<Description, std::string> describe_media(const MediaRef& media,
                                                       const std::atomic<bool>& cancel) {
  auto path = media_file_path(media);
  if (!path) return std::unexpected(std::move(path.error()));
  const auto cache = describe_cache_path(*path);
  if (auto hit = read_cached_description(cache)) return std::move(*hit);

  // Declared before the guard so that it is destroyed after it: the mutex must outlive its
  // unlocking, even if the map has dropped its entry.
  const std::shared_ptr<std::mutex> lock = file_lock(*path);
  const std::lock_guard hold(*lock);
  // Asked again because another call may have finished while this one waited. Of two calls on the
  // same new file, the second finds the first one's record here and skips the work.
  if (auto hit = read_cached_description(cache)) return std::move(*hit);

  const std::int64_t duration = media.duration ? media.duration->us : 0;
  // Media without a length is treated like a picture and sampled once, at time 0.
  const bool picture = duration == 0 || media.kind == MediaKind::image;
  const std::vector<std::int64_t> times = sample_times(duration, picture);
  const auto frames = watch::inspect::frames_at(*path, times, 320, &cancel);
  // Tested before the empty check, since a stopped read may also have no frames and shouldn't be
  // reported as an unreadable file.
  if (cancel.load()) return std::unexpected(std::string("Indexing stopped."));
  if (frames.empty())
    return std::unexpected(
        fmt::format("Couldn't read frames from media {}.", media.id.to_string()));

  Description d;
  d.length_us = duration;
  std::vector<std::vector<std::string>> colours;
  // Points into `frames`, which isn't changed during the loop. It is null for the first frame,
  // which has nothing to be compared with.
  const DecodedFrame* previous = nullptr;
  for (const auto& [t, frame] : frames) {
    d.samples.emplace_back(t, frame_stats(frame, previous));
    // Pushed in step with the samples, because shots_of pairs the two lists by index.
    colours.push_back(media_index::frame_colour_words(frame));
    previous = &frame;
  }
  d.shots = shots_of(d.samples, colours, duration);
  d.usable = usable_ranges(d.samples, duration);

  // The reader is given times chosen from the finished shots, so the shots must be cut first.
  std::vector<Range> spans;
  for (const Shot& s : d.shots) spans.push_back(Range{s.start_us, s.end_us});
  const std::vector<std::int64_t> looks_at = media_index::sample_times(spans);
  auto looks = read_looks(*path, looks_at, picture, cancel);
  if (looks) {
    d.vision = VisionStatus::done;
    d.looks = std::move(*looks);
  } else if (looks.error() == ReadFailure::cancelled) {
    return std::unexpected(std::string("Indexing stopped."));
  } else {
    // A missing or failing reader doesn't spoil the measures: the description is still returned
    // and stored, with no looks and the reason in `vision`.
    d.vision = looks.error() == ReadFailure::unavailable ? VisionStatus::unavailable
                                                         : VisionStatus::failed;
  }

  // Storing is best effort: if the folder or the rename fails, the caller still gets the
  // description.
  if (cache) {
    std::error_code ec;
    fs::create_directories(cache->parent_path(), ec);
    if (!ec) {
      // Written beside the final name and moved over it, so a reader never sees half a file.
      const fs::path part = cache->string() + ".part";
      {
        // The inner scope closes the stream, which flushes it, before the rename below. The part
        // file lies in the same folder, so the rename stays within one file system.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << description_text(d);
      }
      fs::rename(part, *cache, ec);
      // Clears away the part file after a failed rename; the error of the removal itself is
      // ignored.
      if (ec) fs::remove(part, ec);
    }
  }
  return d;
}

}  // namespace qm_mcp::footage
