/*
 * Builds the JSON summary of a project that a client reads, cut down by the call's arguments.
 * build_summary reads the filter and flags, takes the project-wide members from `overview`, adds
 * clip rows, shortens the media entries, lists broken references and then drops the groups
 * `fields` doesn't name. A caller can take the result as a tree or as text. For text, the clip
 * rows are left out of the tree and written straight into the string, with the size measured along
 * the way so that an answer too large is given up early.
 */
#include "qm/mcp/project_tools/summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools/revision/scope_args.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_mcp::summary {

using nlohmann::json;
using qm_core::model::brand::SafeZone;

namespace {

constexpr const char* units_text =
    "Times ending _us are microseconds (edits take µs); _s are seconds. Positions and sizes are "
    "0–1 of the canvas.";
constexpr const char* transcript_hint = "project_get {transcripts: true, fields: [\"media\"]}";
constexpr const char* interactions_text = "recorded pointer and keys (interactions)";

// Shares of the canvas, 0–1, to keep clear at each edge.
struct Margins {
  float left, right, top, bottom;
};

// The pixel counts are for a 1080 × 1920 canvas, so the shares suit a 9:16 project only. `all`
// takes the widest margin of the other zones on each side, for example 192 on the right from
// shorts and 120 on the left from tiktok; a change to one zone may need a change there too.
Margins margins_of(SafeZone zone) {
  switch (zone) {
    case SafeZone::tiktok:
      return {120.f / 1080.f, 120.f / 1080.f, 240.f / 1920.f, 660.f / 1920.f};
    case SafeZone::reels:
    case SafeZone::facebook:
      return {65.f / 1080.f, 65.f / 1080.f, 269.f / 1920.f, 672.f / 1920.f};
    case SafeZone::shorts:
      return {48.f / 1080.f, 192.f / 1080.f, 288.f / 1920.f, 672.f / 1920.f};
    case SafeZone::all:
      return {120.f / 1080.f, 192.f / 1080.f, 288.f / 1920.f, 672.f / 1920.f};
  }
  return {0, 0, 0, 0};
}

// The length counts the pieces only, not the gaps between them: pieces of 0–2,000,000 and
// 5,000,000–6,000,000 give 3,000,000.
json short_row(const qm_core::model::shorts::Short& s) {
  json out = qm_core::rec::to_tree(s);
  std::int64_t total = 0;
  for (const auto& piece : s.pieces) total += piece.range.end.us - piece.range.start.us;
  out["duration_us"] = total;
  return out;
}

// One object per short, in order, each with its pieces' summed length.
json short_rows(const std::vector<qm_core::model::shorts::Short>& shorts) {
  json rows = json::array();
  for (const auto& s : shorts) rows.push_back(short_row(s));
  return rows;
}

// An absent key and an empty list differ: nullopt means the argument wasn't given as a list, while
// [] is a list that names nothing. Items that aren't strings are dropped, so [1] comes out as the
// empty list.
std::optional<std::vector<std::string>> text_list(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json& item : *it)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// Only a JSON true counts; 1 and "true" read as false.
bool flag(const json& args, const char* key) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::int64_t> signed_integer(const json& value) {
  // Tested first because is_number_integer also holds for unsigned numbers, and a value above the
  // int64 maximum would come out negative there. Such a value is refused, not clamped.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::int64_t seconds_to_us(double s) {
  if (std::isnan(s)) return 0;
  // 1.5 gives 1,500,000. The bounds below are 2^63 as a double: casting a double outside the int64
  // range is undefined, so such times, infinities included, stop at the nearest end of the range.
  const double us = std::round(s * 1'000'000.0);
  if (us >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (us <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

// Stands in for a long transcript: a word count, the language, the first twelve words and a hint
// on how to ask for the whole. "words" is a number here but a list in range_transcript.
json cut_down_transcript(const qm_core::model::media::Transcript& t) {
  std::string starts;
  for (std::size_t i = 0; i < t.words.size() && i < 12; ++i) {
    if (i) starts += ' ';
    starts += t.words[i].text;
  }
  json out = json::object();
  out["words"] = t.words.size();
  out["language"] = t.language ? json(*t.language) : json(nullptr);
  out["starts"] = std::move(starts);
  out["full"] = transcript_hint;
  return out;
}

json range_transcript(const qm_core::model::media::Transcript& t, std::int64_t start,
                      std::int64_t end) {
  json words = json::array();
  // Keeps each word that overlaps the range, whole even when it sticks out. For
  // 1,000,000–2,000,000, a word at 900,000–1,100,000 stays, while one ending exactly at 1,000,000
  // is left out.
  for (const auto& w : t.words)
    if (w.start.us < end && w.end.us > start) words.push_back(qm_core::rec::to_tree(w));
  json out = json::object();
  out["language"] = t.language ? json(*t.language) : json(nullptr);
  out["words"] = std::move(words);
  return out;
}

std::string ascii_lower_trimmed(std::string_view s) {
  std::string out(qm_core::text::utf8::trim_ascii_space(s));
  // The cast matters: std::tolower is undefined for a negative char, which the bytes of non-ASCII
  // text can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The saved caption style a brand favourite names, when it names one.
std::optional<std::string> saved_style_named(std::string_view favourite) {
  constexpr std::string_view saved = "saved-caption:";
  constexpr std::string_view caption = "caption:";
  if (favourite.starts_with(saved)) return std::string(favourite.substr(saved.size()));
  if (favourite.size() >= caption.size() && favourite.starts_with(caption)) {
    const std::string_view rest = favourite.substr(caption.size());
    // The "caption:" prefix also serves names that aren't saved styles. A rest made only of a–z
    // and underscores is taken as one of those, and any other character marks a saved style:
    // "caption:bold_pop" gives nullopt, "caption:My Style" gives "My Style".
    for (char c : rest)
      if (!((c >= 'a' && c <= 'z') || c == '_')) return std::string(rest);
  }
  return std::nullopt;
}

// Most groups are a single member of the same name, but "settings" stands for a set of top-level
// members. A new project-wide member has to be added to this list if `fields` is to leave it out.
// Erasing a key that isn't there does nothing.
void remove_group(json& summary, std::string_view group) {
  static const std::vector<std::string> settings_keys = {
      "title",   "frame_rate", "aspect",    "duration_us", "background", "recovery_notes",
      "folders", "safe_zone",  "safe_rect", "watermark",   "mix"};
  if (group == "settings") {
    for (const auto& key : settings_keys) summary.erase(key);
  } else {
    summary.erase(std::string(group));
  }
}

}  // namespace

// Looks for name_us, then name_s, then the bare name, which is read as microseconds. A value of
// the wrong type falls through to the next form rather than failing: {"start_s": 1.5} gives
// 1,500,000, but {"start": 1.5} gives nullopt because the bare form takes integers only.
std::optional<std::int64_t> time_argument(const json& args, std::string_view name) {
  if (!args.is_object()) return std::nullopt;
  const std::string base(name);
  if (auto it = args.find(base + "_us"); it != args.end())
    if (auto v = signed_integer(*it)) return v;
  if (auto it = args.find(base + "_s"); it != args.end() && it->is_number())
    return seconds_to_us(it->get<double>());
  if (auto it = args.find(base); it != args.end())
    if (auto v = signed_integer(*it)) return v;
  return std::nullopt;
}

namespace {

// The one line a brief reading gives a clip: the members of the clip's row it keeps, made
// without writing the rest of the clip.
json brief_row(const Clip& clip) {
  // write_brief_rows writes these same members as text, so a member added or changed here must be
  // changed there too.
  json entry = json::object();
  entry["id"] = clip.id.to_string();
  entry["kind"] = qm_core::rec::to_tree(clip.kind);
  entry["start_s"] = static_cast<double>(clip.start.us) / 1'000'000.0;
  entry["end_s"] = static_cast<double>(clip.start.us + clip.duration.us) / 1'000'000.0;
  // Of the content kinds only text writes a "text" member.
  const auto* text =
      clip.content ? std::get_if<qm_core::model::clip::TextContent>(&*clip.content) : nullptr;
  entry["text"] = text ? json(text->text) : json(nullptr);
  if (clip.group) {
    entry["group"] = clip_group_brief(*clip.group);
    entry["groups"] = clip_group_list(entry["group"], clip.group->parts);
  }
  return entry;
}

json overview(const Project& project, bool clip_rows, std::optional<qm_core::Time> length);

// Calls `fn` with each clip the filter keeps, in the timeline's order. Clips asked for by id are
// found by the timeline's id hints when they hold for every id (ids known unique, so the clips
// with those ids are the ones found), without walking the other clips.
template <class Fn>
void each_kept(const Project& project, const ClipFilter& filter, Fn&& fn) {
  const auto& timeline = project.timeline;
  if (filter.ids && timeline.clip_hints.on) {
    std::vector<const Clip*> found;
    // One id without a hint gives up the short way, and the whole timeline is walked instead.
    bool all = true;
    for (const auto& id : *filter.ids) {
      const Clip* c = timeline.clip_hints.find(timeline.clips, id);
      if (!c) {
        all = false;
        break;
      }
      found.push_back(c);
    }
    if (all) {
      // The ids come in the caller's order. Sorting by address puts the clips back in the
      // timeline's order, as long as they lie in that order in memory, and brings repeats together
      // so that an id given twice yields one row.
      std::sort(found.begin(), found.end(), std::less<>());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      // The ids only chose the candidates; the filter's other conditions still have to hold.
      for (const Clip* c : found)
        if (clip_passes(*c, filter)) fn(*c);
      return;
    }
  }
  for (const Clip& clip : timeline.clips)
    if (clip_passes(clip, filter)) fn(clip);
}

}  // namespace

namespace {

// Makes the members that don't depend on the call's arguments. Title, media, clips and the like
// are there even when empty or null, while folders, brand, shorts, notes, watermark and safe_zone
// appear only when the project has them.
json overview(const Project& project, bool clip_rows, std::optional<qm_core::Time> length) {
  json out = json::object();
  out["title"] = project.metadata.title;
  out["frame_rate"] = project.frame_rate;
  out["aspect"] = qm_core::rec::to_tree(project.aspect);
  // The caller's length wins over the timeline's own duration when one was given.
  out["duration_us"] = length.value_or(project.timeline.duration()).us;
  out["background"] = project.background ? json(*project.background) : json(nullptr);
  // The sound's level as the export sets it: loudness target (null: left alone), ceiling, limiter.
  const auto& mix = project.presentation.mix;
  out["mix"] = json{{"loudness", mix.loudness ? json(static_cast<double>(*mix.loudness)) : json()},
                    {"peak", static_cast<double>(mix.peak)},
                    {"limit", mix.limit}};
  json clips = json::array();
  if (clip_rows)
    for (const auto& clip : project.timeline.clips) clips.push_back(clip_summary(clip));
  out["clips"] = std::move(clips);
  json media = json::array();
  for (const auto& m : project.media) media.push_back(qm_core::rec::to_tree(m));
  out["media"] = std::move(media);
  out["recovery_notes"] = project.metadata.recovery_notes;

  const auto& presentation = project.presentation;
  if (!project.folders.empty()) out["folders"] = project.folders;
  if (presentation.brand) out["brand"] = qm_core::rec::to_tree(*presentation.brand);
  if (!project.timeline.shorts.empty()) {
    out["shorts"] = short_rows(project.timeline.shorts);
  }
  if (!presentation.notes.empty()) {
    json notes = json::array();
    for (const auto& note : presentation.notes) notes.push_back(qm_core::rec::to_tree(note));
    out["notes"] = std::move(notes);
  }
  if (presentation.watermark) out["watermark"] = qm_core::rec::to_tree(*presentation.watermark);
  if (presentation.safe_zone) {
    out["safe_zone"] = qm_core::rec::to_tree(*presentation.safe_zone);
    // The margins were measured on a 9:16 canvas, so other aspects get the zone's name without a
    // rectangle.
    if (out["aspect"] == "9:16") {
      const Margins m = margins_of(*presentation.safe_zone);
      // The rectangle is left, top, width, height. For tiktok the width is 1 − 120/1080 −
      // 120/1080, about 0.778, and the height 1 − 240/1920 − 660/1920, about 0.531.
      const float width = 1.f - m.left - m.right;
      const float height = 1.f - m.top - m.bottom;
      out["safe_rect"] = json::array({static_cast<double>(m.left), static_cast<double>(m.top),
                                      static_cast<double>(width), static_cast<double>(height)});
    }
  }
  return out;
}

}  // namespace

json project_summary(const Project& project, const json& args,
                     std::span<const std::string> brand_favourites, const Lookups& lookups) {
  return project_summary(project, args, brand_favourites, lookups,
                         revision::remember_revision(project, std::nullopt));
}

namespace {

// The answer, with the brief clip rows left to the caller when `rows_later`: the "clips" member
// then stays an empty list and the filter and flag say which rows belong there.
struct Built {
  json summary;
  ClipFilter filter{};
  bool brief_rows_later = false;
  // The other rows (`clip_row(clip, full, brief)`), left to the caller as the brief ones are.
  bool rows_later = false;
  bool full = false;
  bool brief = false;
};

// Shared by the tree and the text forms. With rows_later set, "clips" stays an empty list as a
// place marker, and the filter and flags in Built tell the caller which rows to write there.
// `remembered` is taken ready made and only stored.
Built build_summary(const Project& project, const json& args,
                    std::span<const std::string> brand_favourites, const Lookups& lookups,
                    std::string remembered, bool rows_later) {
  ClipFilter filter;
  filter.start = time_argument(args, "start");
  filter.end = time_argument(args, "end");
  filter.tracks = text_list(args, "tracks");
  filter.clip_ids = text_list(args, "clip_ids");
  // Comes after clip_ids is filled and before each_kept, which looks at `filter.ids`.
  read_filter_ids(filter);
  const bool full = flag(args, "full");
  const bool brief = flag(args, "brief");
  const bool transcripts = flag(args, "transcripts");
  const auto fields = text_list(args, "fields");

  // Groups left out by `fields` are not made at all; a brief reading needs a few members of
  // each clip, not its whole row.
  const auto wanted = [&](std::string_view group) {
    // Without `fields` every group is wanted; with an empty list none is.
    return !fields || std::find(fields->begin(), fields->end(), group) != fields->end();
  };
  // `full` wins when both flags are set: the rows then come from clip_row, which is still told
  // about `brief`.
  const bool brief_only = brief && !full;
  // Rows are made for the kept clips only: one clip read of a long timeline writes one clip.
  json summary = overview(project, false, lookups.length);
  bool brief_rows_later = false;
  bool later_rows = false;
  if (!wanted("clips")) {
    // The member goes altogether, so with both later flags false the text form writes the summary
    // as it stands.
    summary.erase("clips");
  } else if (brief_only && rows_later) {
    brief_rows_later = true;
  } else if (rows_later) {
    later_rows = true;
  } else if (brief_only) {
    json rows = json::array();
    each_kept(project, filter, [&](const Clip& clip) { rows.push_back(brief_row(clip)); });
    summary["clips"] = std::move(rows);
  } else {
    json rows = json::array();
    each_kept(project, filter,
              [&](const Clip& clip) { rows.push_back(clip_row(clip, full, brief)); });
    summary["clips"] = std::move(rows);
  }

  if (json& media = summary["media"]; media.is_array()) {
    // Entry i was made from project.media[i], so the two lists are paired by position.
    const std::size_t n = std::min(media.size(), project.media.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto& item = project.media[i];
      json& entry = media[i];
      if (!transcripts) {
        if (item.transcript) entry["transcript"] = cut_down_transcript(*item.transcript);
        if (entry.contains("input") && !entry["input"].is_null())
          entry["input"] = interactions_text;
      } else if (filter.start && filter.end && item.transcript) {
        entry["transcript"] = range_transcript(*item.transcript, *filter.start, *filter.end);
      }
    }
  }

  if (!project.presentation.protections.empty()) {
    json locks = json::array();
    for (const auto& lock : project.presentation.protections)
      locks.push_back(qm_core::rec::to_tree(lock));
    summary["locks"] = std::move(locks);
  }

  if (auto scope = revision::current_edit_scope()) {
    const revision::ScopeArgs written{scope->allow, scope->clip_ids, scope->label};
    summary["scope"] = qm_core::rec::to_tree(written);
  }

  json broken = json::array();
  // A lookup the caller didn't set turns its check off; nothing is then reported as broken on that
  // account.
  if (lookups.catalogue_has) {
    for (const auto& clip : project.timeline.clips) {
      if (!clip.preset_ref || lookups.catalogue_has(clip.preset_ref->id)) continue;
      json entry = json::object();
      entry["clip_id"] = clip.id.to_string();
      entry["preset_id"] = clip.preset_ref->id;
      entry["problem"] = "catalogue item \"" + clip.preset_ref->id +
                         "\" no longer exists, so preset_variables_set can't rebuild this clip; "
                         "edit its layers directly or put a current item in its place "
                         "(presets_list)";
      broken.push_back(std::move(entry));
    }
  }
  if (lookups.saved_caption_styles) {
    std::optional<std::vector<std::string>> saved;
    for (const auto& favourite : brand_favourites) {
      const auto style = saved_style_named(favourite);
      if (!style) continue;
      // The saved styles are listed at most once, and only when some favourite names one.
      if (!saved) saved = lookups.saved_caption_styles();
      // Names are compared trimmed and lowercased, so " My Style" still matches "my style".
      const std::string wanted = ascii_lower_trimmed(*style);
      bool found = false;
      for (const auto& name : *saved)
        if (ascii_lower_trimmed(name) == wanted) found = true;
      if (found) continue;
      json entry = json::object();
      entry["brand_favourite"] = favourite;
      entry["problem"] = "the brand kit stars the saved caption style \"" + *style +
                         "\", which isn't saved any more (renamed or deleted): caption tools skip "
                         "it; pick another with caption_styles, or save it again";
      broken.push_back(std::move(entry));
    }
  }
  if (!broken.empty()) summary["broken_refs"] = std::move(broken);

  if (fields) {
    // Shorts, scope and broken_refs belong to no group, so `fields` never takes them away. With
    // ["media"], those stay beside the media while the settings, brand, notes and locks go.
    for (std::string_view group : {"settings", "clips", "media", "brand", "notes", "locks"}) {
      bool named = false;
      for (const auto& f : *fields)
        if (f == group) named = true;
      if (!named) remove_group(summary, group);
    }
  }

  // Added after the groups are dropped, so these members are in every answer whatever `fields`
  // says.
  summary["revision"] = std::move(remembered);
  summary["schema_version"] = project.schema_version;
  summary["read_version"] = 2;
  summary["units"] = units_text;
  return Built{std::move(summary), std::move(filter), brief_rows_later, later_rows, full, brief};
}

// Writes JSON values as nlohmann's compact dump does (invalid UTF-8 replaced), into one text.
class CompactWriter {
 public:
  // The serializer and the raw calls append to the same string, so the order of calls is the order
  // of the text. The writer keeps a reference: the string must outlive it.
  explicit CompactWriter(std::string& out)
      : out_(out),
        serializer_(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                    json::error_handler_t::replace) {}

  // Nothing is escaped or checked here; the caller must pass finished JSON.
  void raw(std::string_view s) { out_.append(s); }
  void value(const json& v) { serializer_.dump(v, false, false, 0); }
  void number(double v) { value(json(v)); }
  void string(const std::string& s) {
    // Printable ASCII other than the quote and the backslash is written as it is.
    const bool plain = std::all_of(
        s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
      out_.push_back('"');
      out_.append(s);
      out_.push_back('"');
      return;
    }
    // One JSON string is kept and refilled for text that needs escaping. It must stay a string, or
    // get_ref throws.
    std::string& held = scratch_.get_ref<std::string&>();
    held.assign(s);
    value(scratch_);
  }
  // An id as its text (hex digits in groups of 8-4-4-4-12), quoted: nothing in it is escaped.
  template <class Id>
  void id(const Id& id) {
    static constexpr char digits[] = "0123456789abcdef";
    // Exactly enough: 32 hex digits, 4 dashes and 2 quotes, with no terminating NUL.
    char text[38];
    std::size_t n = 0;
    text[n++] = '"';
    for (std::size_t i = 0; i < 16; ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) text[n++] = '-';
      text[n++] = digits[id.uuid.bytes[i] >> 4];
      text[n++] = digits[id.uuid.bytes[i] & 15];
    }
    text[n++] = '"';
    out_.append(text, n);
  }

 private:
  std::string& out_;
  nlohmann::detail::serializer<json> serializer_;
  json scratch_ = json::string_t();
};

// The rows brief_row makes, written straight into the text: members in name order, as the
// tree's objects keep them.
void write_brief_rows(CompactWriter& w, const Project& project, const ClipFilter& filter) {
  // Each kind is turned into JSON text once and reused for later clips. The returned reference
  // lasts only until the next new kind is added, since the vector may then move its strings, so it
  // has to be used at once.
  std::vector<std::pair<qm_core::model::clip::ClipKind, std::string>> kinds;
  const auto kind_text = [&](qm_core::model::clip::ClipKind kind) -> const std::string& {
    for (const auto& [k, text] : kinds)
      if (k == kind) return text;
    kinds.emplace_back(kind, dispatch::compact_json(qm_core::rec::to_tree(kind)));
    return kinds.back().second;
  };
  w.raw("[");
  bool first = true;
  each_kept(project, filter, [&](const Clip& clip) {
    w.raw(first ? "{\"end_s\":" : ",{\"end_s\":");
    first = false;
    w.number(static_cast<double>(clip.start.us + clip.duration.us) / 1'000'000.0);
    if (clip.group) {
      w.raw(",\"group\":{\"id\":");
      w.id(clip.group->id);
      w.raw(",\"name\":");
      w.string(clip.group->name);
      w.raw("},\"groups\":");
      w.raw(dispatch::compact_json(
          clip_group_list(clip_group_brief(*clip.group), clip.group->parts)));
    }
    w.raw(",\"id\":");
    w.id(clip.id);
    w.raw(",\"kind\":");
    w.raw(kind_text(clip.kind));
    w.raw(",\"start_s\":");
    w.number(static_cast<double>(clip.start.us) / 1'000'000.0);
    w.raw(",\"text\":");
    const auto* text =
        clip.content ? std::get_if<qm_core::model::clip::TextContent>(&*clip.content) : nullptr;
    // Only text content gives a string; clips with other content or none write null, as in
    // brief_row.
    if (text)
      w.string(text->text);
    else
      w.raw("null");
    w.raw("}");
  });
  w.raw("]");
}

}  // namespace

json project_summary(const Project& project, const json& args,
                     std::span<const std::string> brand_favourites, const Lookups& lookups,
                     std::string remembered) {
  return build_summary(project, args, brand_favourites, lookups, std::move(remembered), false)
      .summary;
}

// Returns the text, or the escaped size reached when `fits` refused it. That size may cover only
// part of the text, so it is a lower bound. An empty `fits` means no limit.
std::expected<std::string, std::size_t> project_summary_text(
    const Project& project, const json& args, std::span<const std::string> brand_favourites,
    const Lookups& lookups, std::string remembered, const std::function<bool(std::size_t)>& fits) {
  Built built =
      build_summary(project, args, brand_favourites, lookups, std::move(remembered), true);
  // No rows are waiting, because `fields` left the clips out, so the tree is dumped in one go and
  // measured once.
  if (!built.brief_rows_later && !built.rows_later) {
    std::string whole = dispatch::compact_json(built.summary);
    if (fits && !fits(escaped_bytes(whole))) return std::unexpected(escaped_bytes(whole));
    return whole;
  }
  // The members in the tree's order; the clip rows, one per kept clip, go in without a tree of
  // them all, measured as they go: a text that can't fit is given up as soon as it is known.
  std::string out;
  // About a hundred bytes a brief row, a little more with a group.
  if (built.brief_rows_later) out.reserve(4096 + 128 * project.timeline.clips.size());
  CompactWriter w(out);
  // `escaped` starts at 2 for the quotes around the whole text. escaped_bytes adds 2 for quotes on
  // each call, so `over` takes them off again for each part.
  std::size_t measured_to = 0, escaped = 2;
  const auto over = [&] {
    // Measures only what was appended since the last call, so the whole text is scanned once
    // however often this runs.
    escaped += escaped_bytes(std::string_view(out).substr(measured_to)) - 2;
    measured_to = out.size();
    return fits && !fits(escaped);
  };
  w.raw("{");
  bool first = true;
  for (const auto& [key, value] : built.summary.items()) {
    if (!first) w.raw(",");
    first = false;
    w.value(json(key));
    w.raw(":");
    if (key != "clips") {
      w.value(value);
    } else if (built.brief_rows_later) {
      // Brief rows are written in full before they are measured, while the longer rows below are
      // measured one by one.
      write_brief_rows(w, project, built.filter);
    } else {
      w.raw("[");
      bool first_row = true;
      bool given_up = false;
      each_kept(project, built.filter, [&](const Clip& clip) {
        // each_kept has no way to stop early, so the remaining clips are passed over without being
        // written.
        if (given_up) return;
        if (!first_row) w.raw(",");
        first_row = false;
        w.value(clip_row(clip, built.full, built.brief));
        given_up = over();
      });
      if (given_up) return std::unexpected(escaped);
      w.raw("]");
    }
    if (over()) return std::unexpected(escaped);
  }
  w.raw("}");
  if (over()) return std::unexpected(escaped);
  return out;
}

std::string project_summary_text(const Project& project, const json& args,
                                 std::span<const std::string> brand_favourites,
                                 const Lookups& lookups, std::string remembered) {
  // With an empty `fits` nothing is ever given up, so the result holds a value and can be
  // dereferenced.
  return *project_summary_text(project, args, brand_favourites, lookups, std::move(remembered),
                               std::function<bool(std::size_t)>{});
}

std::size_t escaped_bytes(std::string_view text) {
  std::size_t n = 2 + text.size();
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      n += 1;
    else if (u < 0x20)
      n += 5;
  }
  return n;
}

}  // namespace qm_mcp::summary
