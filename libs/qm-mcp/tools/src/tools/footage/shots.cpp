// The per-shot answer and the helpers around a description: what the looks saw in a range,
// what was said and done in it, faces, the timeline's use of the media, and file names.

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/core/model/clip/timing.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/scene/recorded_input.hpp"
#include "tools/footage/footage.hpp"
#include "tools/footage/index_steps.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::footage {

using nlohmann::json;
using qm_core::model::media::MediaKind;

namespace {

// Treats the range as half-open, so a look exactly on the cut between two shots belongs to the
// later one: with shots 0 to 2000000 and 2000000 to 5000000, a look at 2000000 counts for the
// second only. A range with no length still matches a look taken exactly at its start.
bool look_in(std::int64_t t, std::int64_t start, std::int64_t end) {
  return start >= end ? t == start : start <= t && t < end;
}

// Converting a NaN or an out-of-range double to an integer is undefined behaviour, so NaN becomes
// 0 and values too large or too small stop at the int64 limits.
std::int64_t face_time(float seconds) {
  const double us = static_cast<double>(seconds) * 1e6;
  if (std::isnan(us)) return 0;
  // The literal rounds up to 2^63 as a double, the first value that no longer fits, which is why
  // the test is >= and not >.
  if (us >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (us <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

void add_once(std::vector<std::string>& out, std::string_view word) {
  if (std::ranges::find(out, word) == out.end()) out.emplace_back(word);
}

}  // namespace

// Keeps the order in which lines first appear, and a line seen by several looks comes back once.
std::vector<std::string> look_text_in_range(std::span<const IndexLook> looks, std::int64_t start,
                                            std::int64_t end) {
  std::vector<std::string> out;
  for (const IndexLook& look : looks)
    if (look_in(look.t, start, end))
      for (const std::string& line : look.text) add_once(out, line);
  return out;
}

// Ranks tags by how many times the looks in the range carry them. Looks tagged {a, b} and {b} give
// b with 2, then a with 1.
std::vector<std::string> look_tags_in_range(std::span<const IndexLook> looks, std::int64_t start,
                                            std::int64_t end) {
  std::vector<std::pair<std::string, std::size_t>> counted;
  for (const IndexLook& look : looks) {
    if (!look_in(look.t, start, end)) continue;
    for (const std::string& tag : look.tags) {
      auto it = std::ranges::find(counted, tag, &std::pair<std::string, std::size_t>::first);
      if (it == counted.end())
        counted.emplace_back(tag, 1);
      else
        ++it->second;
    }
  }
  // The sort must be stable: tags with equal counts then stay in the order they were first seen,
  // so the same looks give the same answer.
  std::ranges::stable_sort(counted, std::ranges::greater{},
                           &std::pair<std::string, std::size_t>::second);
  std::vector<std::string> out;
  for (auto& [tag, _] : counted) out.push_back(std::move(tag));
  return out;
}

// Goes shot by shot and takes each shot's ranked tags in turn, so the cut to 8 favours tags from
// earlier shots over tags that are frequent later in the file.
std::vector<std::string> description_tags(const Description& d) {
  std::vector<std::string> out;
  for (const Shot& shot : d.shots)
    for (const std::string& tag : look_tags_in_range(d.looks, shot.start_us, shot.end_us))
      add_once(out, tag);
  if (out.size() > 8) out.resize(8);
  return out;
}

// Counts how many of the words occur somewhere in the look's text or tags. Only the look's side is
// lowered here, so the words must already be in lower case. The match is on substrings: "car" also
// counts for "scarf".
std::size_t look_match_count(std::span<const std::string> words, const IndexLook& look) {
  std::string lines, tags;
  for (const std::string& l : look.text) lines += (lines.empty() ? "" : " ") + l;
  for (const std::string& t : look.tags) tags += (tags.empty() ? "" : " ") + t;
  const std::string text = text::lower(lines + " " + tags);
  std::size_t count = 0;
  for (const std::string& w : words)
    if (text.find(w) != std::string::npos) ++count;
  return count;
}

// A word belongs to the range in which it starts, so one spoken across a cut is reported for a
// single shot. Without a transcript the result is empty.
std::string words_said_in_range(const MediaRef& media, std::int64_t start, std::int64_t end) {
  std::string out;
  if (!media.transcript) return out;
  for (const auto& word : media.transcript->words)
    if (word.start.us >= start && word.start.us < end) {
      if (!out.empty()) out += ' ';
      out += word.text;
    }
  return out;
}

bool face_in_range(const MediaRef& media, std::int64_t start, std::int64_t end) {
  return std::ranges::any_of(media.faces, [&](const auto& face) {
    const std::int64_t t = face_time(face.t);
    return start <= t && t < end;
  });
}

// Ranges that merely touch don't overlap: for a used range 0 to 5 and a shot 5 to 10, the second
// test is 5 > 5, which fails.
bool overlaps_used(std::span<const Range> used, std::int64_t start, std::int64_t end) {
  return std::ranges::any_of(used, [&](const Range& r) { return r[0] < end && r[1] > start; });
}

// Empty when the path has no file name, such as one ending in a slash. A name on disk needn't be
// valid UTF-8, so it is converted before it goes into JSON.
std::string media_file_name(const MediaRef& media) {
  const std::filesystem::path name = std::filesystem::path(media.path).filename();
  if (name.empty() || name == "..") return {};
  return qm_core::text::utf8::lossy(name.native());
}

std::vector<Range> clip_source_ranges(const Project& project, const MediaRef& media) {
  std::vector<Range> out;
  for (const auto& clip : project.timeline.clips) {
    if (!clip.media_id || *clip.media_id != media.id) continue;
    const std::int64_t in = clip.source_in.us;
    const std::int64_t length = qm_core::model::timing::source_length(clip.time_map());
    std::int64_t end = 0;
    // On overflow the builtin leaves a wrapped value in end, so it is replaced by the limit in the
    // direction of the length.
    if (__builtin_add_overflow(in, length, &end))
      end = length > 0 ? std::numeric_limits<std::int64_t>::max()
                       : std::numeric_limits<std::int64_t>::min();
    out.push_back(Range{in, end});
  }
  return out;
}

// Sorts but doesn't merge: two clips that use the same stretch leave two equal ranges.
std::vector<Range> used_source_ranges(const Project& project, const MediaRef& media) {
  std::vector<Range> out = clip_source_ranges(project, media);
  std::ranges::sort(out);
  return out;
}

json shot_output(const MediaRef& media, std::span<const IndexLook> looks, const Shot& shot,
                 std::span<const Range> used) {
  const std::int64_t start = shot.start_us, end = shot.end_us;
  std::vector<std::string> tags = look_tags_in_range(looks, start, end);
  if (tags.size() > 8) tags.resize(8);
  std::string text;
  for (const std::string& line : look_text_in_range(looks, start, end))
    text += (text.empty() ? "" : " \u00b7 ") + line;
  // The cut comes after joining, so the separators count towards the 200 characters.
  text = text::first_chars(text, 200);
  const std::string said = text::first_chars(words_said_in_range(media, start, end), 240);
  const std::vector<std::string> input = media_index::input_event_words(media.input, start, end);
  // Null means no input events in the shot. Otherwise the kinds are listed once each in the fixed
  // order below, whatever order the events came in.
  json kinds = nullptr;
  if (!input.empty()) {
    kinds = json::array();
    for (const char* kind : {"click", "drag", "typing", "shortcut"})
      if (std::ranges::find(input, kind) != input.end()) kinds.push_back(kind);
  }
  json o = json::object();
  o["start_us"] = start;
  o["end_us"] = end;
  o["camera"] = shot.camera;
  o["focus"] = shot.focus;
  o["light"] = shot.light;
  o["colour"] = shot.colour;
  o["colours"] = shot.colours;
  o["flags"] = shot.flags;
  o["tags"] = std::move(tags);
  o["text"] = text.empty() ? json(nullptr) : json(text);
  o["face"] = face_in_range(media, start, end);
  o["speech"] = said.empty() ? json(nullptr) : json(said);
  o["input"] = std::move(kinds);
  o["used"] = overlaps_used(used, start, end);
  return o;
}

// Sounds give no entry, which the caller skips. A file that can't be described still gets an entry
// with its id, name and the error, so one bad file doesn't spoil the whole list.
std::optional<json> media_brief(const Project& project, const MediaRef& media) {
  if (media.kind == MediaKind::audio) return std::nullopt;
  json o = json::object();
  o["media_id"] = media.id.to_string();
  o["file"] = media_file_name(media);
  const std::atomic<bool> never{false};
  auto d = describe_media(media, never);
  if (!d) {
    o["error"] = std::move(d.error());
    return o;
  }
  // The camera word that covers the most of the file.
  std::vector<std::pair<std::string, std::int64_t>> cover;
  for (const Shot& s : d->shots) {
    auto it = std::ranges::find(cover, s.camera, &std::pair<std::string, std::int64_t>::first);
    if (it == cover.end()) it = cover.insert(cover.end(), {s.camera, 0});
    // Time is summed per camera word, so 3 s and 2 s of one word beat a single 4 s shot of
    // another. The floor at 0 keeps a shot whose end precedes its start from taking time away.
    it->second += std::max<std::int64_t>(s.end_us - s.start_us, 0);
  }
  // Stable, so when two words cover equal time the one seen first in the file wins.
  std::ranges::stable_sort(cover, std::ranges::greater{},
                           &std::pair<std::string, std::int64_t>::second);
  json usable = json::array();
  for (const Range& r : d->usable) usable.push_back(json::array({r[0], r[1]}));
  o["length_us"] = d->length_us;
  o["shots"] = d->shots.size();
  o["camera"] = cover.empty() ? json(nullptr) : json(cover.front().first);
  o["tags"] = description_tags(*d);
  o["vision"] = std::string(vision_name(d->vision));
  o["usable_us"] = std::move(usable);
  o["used"] = !clip_source_ranges(project, media).empty();
  return o;
}

}  // namespace qm_mcp::footage
