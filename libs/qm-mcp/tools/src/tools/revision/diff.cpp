/*
 * Compares two states of a project and reports the differences as JSON. Clips are matched by id:
 * an id found on one side is added or removed, and one found on both is compared in detail when
 * the clips differ. `diff_clip` names the edits a person would recognise, such as moved or
 * trimmed, and lists other differing values by path from flattened trees. Cuts, media and project
 * settings are compared apart from the clips. The code reads both projects and changes neither.
 */
#include "qm/mcp/tools/revision.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/protect.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::revision {

using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;

namespace {

// Seconds rounded to two decimals, halves away from zero.
double seconds(std::int64_t us) {
  // Works on the absolute value so both signs round alike: 1,005,000 us gives 1,010,000 / 10,000 =
  // 101, so 1.01, and -1,005,000 gives -1.01.
  const std::int64_t whole = (std::llabs(us) + 5000) / 10000;
  return static_cast<double>(us < 0 ? -whole : whole) / 100.0;
}

// Cuts at either kind of slash, so paths from Windows and from other systems both work. A path
// ending in a slash gives an empty name.
std::string file_name(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// nullopt covers a clip without media, an id the project doesn't list, and an empty file name; the
// output shows them alike as null.
std::optional<std::string> media_file_name(const Project& project, const Clip& clip) {
  if (!clip.media_id) return std::nullopt;
  for (const auto& m : project.media)
    if (m.id == *clip.media_id) {
      std::string name = file_name(m.path);
      if (name.empty()) return std::nullopt;
      return name;
    }
  return std::nullopt;
}

json name_or_null(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// Looks for a string `text` in the content's tree, so it needs no case for each kind of content.
std::optional<std::string> clip_text(const Clip& clip) {
  if (!clip.content) return std::nullopt;
  const json content = qm_core::rec::to_tree(*clip.content);
  if (auto it = content.find("text"); it != content.end() && it->is_string())
    return it->get<std::string>();
  return std::nullopt;
}

// A label wins even when it is empty. Text of 48 characters stays whole; with 49 it is cut to 48
// and an ellipsis is added.
std::string display_name(const Clip& clip) {
  if (clip.label) return *clip.label;
  std::string text = clip_text(clip).value_or("");
  if (text::char_count(text) > 48) return text::first_chars(text, 48) + "…";
  return text;
}

// `project` must be the one the clip comes from, as the media name is looked up there. Times are
// whole microseconds, unlike the rounded `_s` values.
json clip_summary(const Project& project, const Clip& clip) {
  json out = json::object();
  out["id"] = clip.id.to_string();
  out["track"] = qm_core::rec::to_tree(clip.track);
  out["name"] = display_name(clip);
  out["start_us"] = clip.start.us;
  out["end_us"] = clip.start.us + clip.duration.us;
  out["media"] = name_or_null(media_file_name(project, clip));
  return out;
}

// Turns {"a": {"b": [1, 2]}} into `a.b[0]` = 1 and `a.b[1]` = 2. An array of more than 16 items
// stays one value, so a long list gives one difference instead of many. Empty arrays and objects
// add no path.
void flatten_json(const json& value, const std::string& prefix, std::map<std::string, json>& out) {
  if (value.is_object()) {
    for (const auto& [key, v] : value.items())
      flatten_json(v, prefix.empty() ? key : prefix + "." + key, out);
  } else if (value.is_array()) {
    if (value.empty()) return;
    if (value.size() > 16) {
      out[prefix] = value;
      return;
    }
    for (std::size_t i = 0; i < value.size(); ++i)
      flatten_json(value[i], fmt::format("{}[{}]", prefix, i), out);
  } else {
    out[prefix] = value;
  }
}

// Keeps values that `changes` or the keyframe count cover out of the `values` list, where they
// would appear twice.
bool reported_elsewhere(const std::string& path) {
  return path == "start" || path == "label" || path == "duration" || path == "media_id" ||
         path == "source_in" || path == "content.text" || path.starts_with("keyframes");
}

json span_s(const Clip& c) {
  return json::array({seconds(c.start.us), seconds(c.start.us + c.duration.us)});
}

json diff_clip(const Project& earlier, const Project& later, const Clip& a, const Clip& b) {
  json out = clip_summary(later, b);
  json aspects = json::array();
  const auto& names =
      describe(static_cast<const qm_core::model::project::EditAspect*>(nullptr)).values;
  // The aspect's number is used as an index, so the described names must be in the order of the
  // enum's values.
  for (auto aspect : qm_core::protect::clip_aspects(a, b))
    aspects.push_back(std::string(names[static_cast<std::size_t>(aspect)].name));
  out["aspects"] = std::move(aspects);

  json changes = json::array();
  const auto ta = clip_text(a);
  const auto tb = clip_text(b);
  if (ta && tb && *ta != *tb) changes.push_back({{"text", {{"before", *ta}, {"after", *tb}}}});
  if (a.label != b.label)
    changes.push_back(
        {{"name", {{"before", name_or_null(a.label)}, {"after", name_or_null(b.label)}}}});
  if (a.start != b.start || a.duration != b.duration) {
    std::string what;
    // A clip at 2–6 s that becomes 2–5 or 3–6 keeps one edge and was trimmed; at 4–8 it keeps its
    // length and was moved; at 3–9 it keeps neither and was both.
    if (a.start == b.start)
      what = "trimmed";
    else if (a.duration == b.duration)
      what = "moved";
    else if (a.start.us + a.duration.us == b.start.us + b.duration.us)
      what = "trimmed";
    else
      what = "moved and trimmed";
    changes.push_back(
        {{"timing", {{"what", what}, {"before_s", span_s(a)}, {"after_s", span_s(b)}}}});
  }
  // Source offsets are compared just when the media is the same, since an offset into another file
  // says nothing about a slip.
  if (a.media_id != b.media_id) {
    changes.push_back({{"source",
                        {{"replaced",
                          {{"before", name_or_null(media_file_name(earlier, a))},
                           {"after", name_or_null(media_file_name(later, b))}}}}}});
  } else if (a.source_in != b.source_in) {
    changes.push_back({{"source", {{"slipped_s", seconds(b.source_in.us - a.source_in.us)}}}});
  }
  out["changes"] = std::move(changes);

  std::map<std::string, json> fa;
  std::map<std::string, json> fb;
  flatten_json(qm_core::rec::to_tree(a), "", fa);
  flatten_json(qm_core::rec::to_tree(b), "", fb);
  // Takes the paths of both sides, so a value that exists on one side is found too; the set puts
  // them in a stable order.
  std::set<std::string> paths;
  for (const auto& [p, v] : fa) paths.insert(p);
  for (const auto& [p, v] : fb) paths.insert(p);
  json values = json::array();
  for (const std::string& p : paths) {
    if (reported_elsewhere(p)) continue;
    auto ia = fa.find(p);
    auto ib = fb.find(p);
    const json before = ia == fa.end() ? json(nullptr) : ia->second;
    const json after = ib == fb.end() ? json(nullptr) : ib->second;
    // A side without the path is shown as null, so presence is tested as well: a missing value
    // against a stored null still counts as a difference.
    if (ia != fa.end() && ib != fb.end() && before == after) continue;
    values.push_back({{"path", p}, {"before", before}, {"after", after}});
    // Stops at 12 values to keep the answer short. The keyframe entry comes after the loop, so the
    // cap can't push it out.
    if (values.size() == 12) break;
  }
  if (a.keyframes != b.keyframes)
    values.push_back(
        {{"path", "keyframes"}, {"before", a.keyframes.size()}, {"after", b.keyframes.size()}});
  out["values"] = std::move(values);
  return out;
}

// Collects the edges of screen, camera and b-roll clips. The set counts an edge shared by two
// clips once and keeps the times ascending, as `missing_from` needs. Time 0 isn't a cut.
std::vector<std::int64_t> cut_times(const Project& project) {
  const std::int64_t length = project.timeline.duration().us;
  std::set<std::int64_t> cuts;
  for (const Clip& c : project.timeline.clips) {
    if (c.track != TrackKind::Screen && c.track != TrackKind::Camera && c.track != TrackKind::Broll)
      continue;
    for (std::int64_t t : {c.start.us, c.start.us + c.duration.us})
      if (t > 0 && t < length + 1) cuts.insert(t);
  }
  return {cuts.begin(), cuts.end()};
}

// `other` must be ascending for the binary search. Times are compared in exact microseconds and
// rounded for output, so two cuts that print alike can still differ.
json missing_from(const std::vector<std::int64_t>& from, const std::vector<std::int64_t>& other) {
  json out = json::array();
  for (std::int64_t t : from)
    if (!std::binary_search(other.begin(), other.end(), t)) out.push_back(seconds(t));
  return out;
}

// The pointers lead into the project's clip list, so the project must outlive the map and stay
// unchanged. With a repeated id the first clip is kept.
std::map<qm_core::ClipId, const Clip*> by_id(const Project& p) {
  std::map<qm_core::ClipId, const Clip*> out;
  for (const Clip& c : p.timeline.clips) out.emplace(c.id, &c);
  return out;
}

// Canvas and background are given with both values, while the backdrop and the presentation keys
// are just marked as changed. A presentation key found on one side counts as a change.
json project_changes(const Project& a, const Project& b) {
  json out = json::array();
  if (!(a.aspect == b.aspect))
    out.push_back({{"canvas", {{"before", a.aspect.fmt()}, {"after", b.aspect.fmt()}}}});
  if (a.background != b.background)
    out.push_back(
        {{"background",
          {{"before", name_or_null(a.background)}, {"after", name_or_null(b.background)}}}});
  if (a.backdrop != b.backdrop) out.push_back({{"backdrop", "changed"}});
  const json pa = qm_core::rec::to_tree(a.presentation);
  const json pb = qm_core::rec::to_tree(b.presentation);
  std::set<std::string> keys;
  for (const auto& [k, v] : pa.items()) keys.insert(k);
  for (const auto& [k, v] : pb.items()) keys.insert(k);
  for (const std::string& k : keys) {
    auto ia = pa.find(k);
    auto ib = pb.find(k);
    if (ia == pa.end() || ib == pb.end() || *ia != *ib) out.push_back({{k, "changed"}});
  }
  return out;
}

}  // namespace

json diff_projects(const Project& earlier, const Project& later) {
  const auto ea = by_id(earlier);
  const auto la = by_id(later);
  json added = json::array();
  json removed = json::array();
  json changed = json::array();
  json effects_added = json::array();
  for (const auto& [id, clip] : la)
    if (!ea.contains(id)) {
      json s = clip_summary(later, *clip);
      // An effects clip goes into both lists, so it is copied here before the summary is moved
      // into `added`.
      if (clip->track == TrackKind::Effects) effects_added.push_back(s);
      added.push_back(std::move(s));
    }
  for (const auto& [id, clip] : ea) {
    auto other = la.find(id);
    if (other == la.end())
      removed.push_back(clip_summary(earlier, *clip));
    else if (!(*clip == *other->second))
      changed.push_back(diff_clip(earlier, later, *clip, *other->second));
  }

  const auto cuts_a = cut_times(earlier);
  const auto cuts_b = cut_times(later);
  json cuts = json::object();
  cuts["added_s"] = missing_from(cuts_b, cuts_a);
  cuts["removed_s"] = missing_from(cuts_a, cuts_b);

  json media_added = json::array();
  for (const auto& m : later.media) {
    // Media is matched by id, so an entry whose path alone changed isn't reported as added.
    const bool known = std::any_of(earlier.media.begin(), earlier.media.end(),
                                   [&](const auto& e) { return e.id == m.id; });
    if (!known) media_added.push_back(file_name(m.path));
  }

  json out = json::object();
  // Has to come before the moves below, since the counts are read from the arrays that are then
  // moved away.
  out["summary"] = fmt::format(
      "{} added, {} removed, {} changed; {} cuts added, {} removed; length {:.2f} s → {:.2f} s",
      added.size(), removed.size(), changed.size(), cuts["added_s"].size(),
      cuts["removed_s"].size(), seconds(earlier.timeline.duration().us),
      seconds(later.timeline.duration().us));
  out["added"] = std::move(added);
  out["removed"] = std::move(removed);
  out["changed"] = std::move(changed);
  out["cuts"] = std::move(cuts);
  out["effects_added"] = std::move(effects_added);
  out["media_added"] = std::move(media_added);
  out["project"] = project_changes(earlier, later);
  return out;
}

}  // namespace qm_mcp::revision
