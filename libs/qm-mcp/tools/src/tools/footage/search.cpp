// `media_search`: every video and picture of the project described, each shot turned into a
// bag of words, the query's words matched against it, and the best shots answered with a
// range ready to place.

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/footage/footage.hpp"
#include "tools/footage/index_steps.hpp"
#include "tools/text/utf8.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::footage {

using nlohmann::json;
using qm_core::model::media::MediaKind;

namespace {

constexpr std::string_view kNote =
    "Found by the media index, worked out on this computer (measures, on-screen text, kinds of "
    "picture, clicks and typing): confirm a pick with media_contact_sheet or media_preview.";

// Splits at everything but letters and numbers and drops pieces under two bytes, so "a red-car"
// gives "red" and "car". The size is in UTF-8 bytes, so a single accented letter is long enough to
// stay. A word given twice stays twice and weighs double in the score.
std::vector<std::string> query_words(std::string_view lowered) {
  std::vector<std::string> out;
  std::string piece;
  const auto flush = [&] {
    if (piece.size() >= 2) out.push_back(piece);
    piece.clear();
  };
  std::size_t at = 0;
  while (at < lowered.size()) {
    const std::size_t from = at;
    const char32_t c = qm_core::text::utf8::next(lowered, at);
    // Guards against a decode step that doesn't advance, which would keep the loop from ending.
    if (at == from) ++at;
    if (text::is_alphabetic(c) || text::is_numeric(c))
      piece.append(lowered.substr(from, at - from));
    else
      flush();
  }
  // The last word has no separator after it, so it is flushed here.
  flush();
  return out;
}

bool flag_of(const json& args, const char* key, bool fallback) {
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A missing, fractional or non-numeric value means no minimum, and so does an unsigned one too
// large for the signed type. A negative number passes through but filters nothing, as no length is
// below it.
std::int64_t min_length_of(const json& args) {
  const auto it = args.find("min_length_us");
  if (it == args.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

// Zero becomes 1 and values above 40 become 40, while negative, fractional and non-numeric ones
// fall back to 8, as a missing one does.
std::size_t limit_of(const json& args) {
  const auto it = args.find("limit");
  if (it == args.end()) return 8;
  std::uint64_t v = 0;
  if (it->is_number_unsigned())
    v = it->get<std::uint64_t>();
  else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    v = static_cast<std::uint64_t>(it->get<std::int64_t>());
  else
    return 8;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(v, 1, 40));
}

std::string replaced(std::string text, std::string_view from, char to) {
  for (char& c : text)
    if (from.find(c) != std::string_view::npos) c = to;
  return text;
}

// The range of the shot to offer: its longest usable part, or the whole shot.
std::optional<Range> chosen_range(const Description& d, const Shot& shot, bool usable_only) {
  // The end is at least 1 µs past the start, so an empty shot still gives a range with a length.
  if (!usable_only) return Range{shot.start_us, std::max(shot.end_us, shot.start_us + 1)};
  std::optional<Range> best;
  for (const Range& u : d.usable) {
    const Range cut{std::max(u[0], shot.start_us), std::min(u[1], shot.end_us)};
    if (cut[1] - cut[0] <= 0) continue;
    // Equal lengths replace the earlier pick, so the later of two equally long parts wins.
    if (!best || cut[1] - cut[0] >= (*best)[1] - (*best)[0]) best = cut;
  }
  return best;
}

// Gathers everything a shot can be found by into one lower-cased string. Tags, flags and measures
// bring everyday synonyms along, so "website" finds a shot tagged "ui" and "handheld" one flagged
// "shaky".
std::string haystack(const MediaRef& media, const Description& d, const Shot& shot) {
  std::vector<std::string> bag{shot.camera, shot.focus, shot.light, shot.colour};
  for (const std::string& f : shot.flags) bag.push_back(f);
  const auto has_flag = [&](std::string_view f) {
    return std::ranges::find(shot.flags, f) != shot.flags.end();
  };
  if (has_flag("too dark")) bag.emplace_back("underexposed");
  if (has_flag("too bright")) bag.emplace_back("overexposed");
  if (has_flag("shaky")) bag.insert(bag.end(), {"shake", "handheld", "jitter"});
  for (const std::string& c : shot.colours) bag.push_back(c);
  for (const std::string& tag : look_tags_in_range(d.looks, shot.start_us, shot.end_us)) {
    if (tag == "ui")
      bag.insert(bag.end(), {"ui", "interface", "app", "screen", "dashboard", "website"});
    else if (tag == "code")
      bag.insert(bag.end(), {"code", "editor", "programming", "terminal"});
    else if (tag == "chart")
      bag.insert(bag.end(), {"chart", "graph", "numbers", "stats"});
    else if (tag == "text-heavy")
      bag.insert(bag.end(), {"text-heavy", "document", "page"});
    else
      bag.push_back(tag);
  }
  for (const std::string& line : look_text_in_range(d.looks, shot.start_us, shot.end_us))
    bag.push_back(line);
  for (const std::string& w :
       media_index::input_event_words(media.input, shot.start_us, shot.end_us))
    bag.push_back(w);
  if (shot.camera == "still") bag.insert(bag.end(), {"steady", "static", "locked"});
  if (shot.camera == "moving" || shot.camera == "fast")
    bag.insert(bag.end(), {"motion", "action", "pan"});
  // Each focus word but "sharp" makes the shot findable as blurry, "soft" included.
  if (shot.focus == "sharp")
    bag.emplace_back("crisp");
  else
    bag.emplace_back("blurry");
  if (face_in_range(media, shot.start_us, shot.end_us))
    bag.insert(bag.end(), {"face", "person", "people", "presenter"});
  if (std::string said = words_said_in_range(media, shot.start_us, shot.end_us); !said.empty()) {
    // Any speech makes the shot findable by these words, besides the words actually said.
    bag.insert(bag.end(), {"speech", "talking", "speaking"});
    bag.push_back(std::move(said));
  }
  // Separators become spaces, so a name like "beach_day-2.mp4" goes in as "beach day 2 mp4".
  bag.push_back(replaced(media_file_name(media), "-._", ' '));
  if (media.folder) bag.push_back(replaced(*media.folder, "/", ' '));
  // Query words hold no spaces, so joining with them keeps a word from matching across two
  // neighbouring items.
  std::string joined;
  for (const std::string& item : bag) {
    if (!joined.empty()) joined += ' ';
    joined += item;
  }
  return text::lower(joined);
}

// Narrows a long range to the moment around the look that matches the most words.
Range best_moment(const Description& d, const Shot& shot, Range range,
                  std::span<const std::string> found) {
  // Ranges of up to 8 s are offered whole, as is any range when no word matched and there is
  // nothing to centre on.
  if (found.empty() || range[1] - range[0] <= 8'000'000) return range;
  const IndexLook* best = nullptr;
  std::size_t best_count = 0;
  for (const IndexLook& look : d.looks) {
    if (look.t < range[0] || look.t >= range[1]) continue;
    const bool in_shot = shot.start_us >= shot.end_us
                             ? look.t == shot.start_us
                             : shot.start_us <= look.t && look.t < shot.end_us;
    if (!in_shot) continue;
    const std::size_t count = look_match_count(found, look);
    // The strict comparison keeps the first of equally good looks and passes over looks that match
    // no word, such as when the match came from the file name.
    if (count > best_count) {
      best = &look;
      best_count = count;
    }
  }
  if (!best) return range;
  // Runs from 2 s before the look to 4 s after it, cut to the range: a look at 10 s within 0 to 30
  // s gives 8 to 14 s.
  const Range narrowed{std::max(range[0], best->t - 2'000'000),
                       std::min(best->t + 4'000'000, range[1])};
  return narrowed[1] - narrowed[0] < 1'000'000 ? range : narrowed;
}

}  // namespace

// Describes each video and picture, filters and scores their shots, then sorts and cuts to the
// limit. Items not yet in the cache are analysed during the call, so a first search can take far
// longer than the next. A query without usable words is no error: the shots that pass the filters
// are then ranked by sharpness and use alone.
Answer media_search(ToolHost& host, const json& args) {
  auto project = watch::open_project_copy(host);
  if (!project) return std::unexpected(std::move(project.error()));
  // Arguments that aren't an object count as empty and end in the query error below. The empty
  // object is a named variable because a reference to it is used for the rest of the call.
  const json no_args = json::object();
  const json& a = args.is_object() ? args : no_args;
  const auto query_it = a.find("query");
  if (query_it == a.end() || !query_it->is_string())
    return std::unexpected(std::string("query is required"));
  const std::string query = text::lower(query_it->get<std::string>());
  const std::vector<std::string> words = query_words(query);
  const bool usable_only = flag_of(a, "usable_only", true);
  const bool unused_only = flag_of(a, "unused_only", false);
  const std::int64_t min_length = min_length_of(a);
  const std::size_t limit = limit_of(a);

  std::vector<std::pair<double, json>> candidates;
  json skipped = json::array();
  // describe_media takes a stop flag; this one is never set, so the search doesn't cancel a
  // description.
  const std::atomic<bool> never{false};
  for (const MediaRef& media : project->media) {
    if (media.kind == MediaKind::audio) continue;
    const std::string id = media.id.to_string();
    auto d = describe_media(media, never);
    if (!d) {
      // An item that can't be described doesn't fail the search; its reason goes out with the
      // answer.
      skipped.push_back(json{{"media_id", id}, {"why", d.error()}});
      continue;
    }
    const std::vector<Range> used = clip_source_ranges(*project, media);
    for (const Shot& shot : d->shots) {
      std::optional<Range> range = chosen_range(*d, shot, usable_only);
      if (media.kind == MediaKind::image) {
        // A picture is offered even without a usable part, and the minimum length doesn't apply to
        // it. Its empty range becomes a duration of 1 in place_with.
        if (!range) range = Range{0, 0};
      } else if (!range || (*range)[1] - (*range)[0] < min_length) {
        continue;
      }
      // Use is judged on the whole range, before best_moment narrows it, so a shot can count as
      // used though the moment offered isn't on the timeline.
      const bool is_used = overlaps_used(used, (*range)[0], (*range)[1]);
      if (is_used && unused_only) continue;
      const std::string hay = haystack(media, *d, shot);
      // A word counts wherever it occurs, also inside a longer one: "graph" matches "graphics".
      // One match keeps the shot; how many words match decides its rank.
      std::vector<std::string> found;
      for (const std::string& w : words)
        if (hay.find(w) != std::string::npos) found.push_back(w);
      if (!words.empty() && found.empty()) continue;
      const Range chosen = best_moment(*d, shot, *range, found);
      json on_screen = json::array();
      if (!found.empty())
        for (const std::string& line : look_text_in_range(d->looks, shot.start_us, shot.end_us)) {
          if (on_screen.size() == 3) break;
          const std::string lowered = text::lower(line);
          if (std::ranges::any_of(found, [&](const std::string& w) {
                return lowered.find(w) != std::string::npos;
              }))
            on_screen.push_back(line);
        }
      // The share of words found leads, sharpness adds at most 0.1 and use takes off 0.15: 2 of 4
      // words at sharpness 0.8 give 0.58, or 0.43 when used. The max avoids a division by zero for
      // a query without words.
      double score = static_cast<double>(found.size()) /
                         static_cast<double>(std::max<std::size_t>(words.size(), 1)) +
                     0.1 * std::min(static_cast<double>(shot.sharpness), 1.0);
      if (is_used) score -= 0.15;
      json entry = json::object();
      entry["media_id"] = id;
      entry["file"] = media_file_name(media);
      entry["source_start_us"] = chosen[0];
      entry["source_end_us"] = chosen[1];
      entry["score"] = std::round(score * 100.0) / 100.0;
      entry["why"] = found;
      entry["on_screen"] = std::move(on_screen);
      entry["shot"] = shot_output(media, d->looks, shot, used);
      entry["place_with"] = json{{"media_id", id},
                                 {"source_in", chosen[0]},
                                 {"duration", std::max<std::int64_t>(chosen[1] - chosen[0], 1)}};
      // The score is kept unrounded for the sort, so entries that show the same two decimals can
      // still differ in rank.
      candidates.emplace_back(score, std::move(entry));
    }
  }
  // strong_order is a total order over doubles, NaN included, so the comparison stays valid for
  // the sort. The highest score comes first, and ties keep the order of the project's media and
  // their shots.
  std::ranges::stable_sort(candidates, [](const auto& x, const auto& y) {
    return std::strong_order(x.first, y.first) > 0;
  });
  json found = json::array();
  for (std::size_t i = 0; i < candidates.size() && i < limit; ++i)
    found.push_back(std::move(candidates[i].second));
  json answer = json::object();
  // This is the lower-cased query the words were taken from, not the caller's spelling.
  answer["query"] = query;
  answer["found"] = std::move(found);
  answer["skipped"] = std::move(skipped);
  answer["note"] = kNote;
  return dispatch::text_result(dispatch::compact_json(answer));
}

}  // namespace qm_mcp::footage
