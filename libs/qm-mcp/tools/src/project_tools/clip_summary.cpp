/*
 * Turns clips into the JSON rows an agent reads, and decides which clips a filter lets through. A
 * clip can be written whole, as a summary or as a short entry cut down from that summary. Fields
 * with a special written form are taken from the record writer's tree, while plain numbers and ids
 * come straight from the clip. For filtering, read_filter_ids can run once beforehand so that
 * clip_passes compares parsed ids; without it, clip_passes compares text and gives the same
 * result.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/project_tools/summary.hpp"

namespace qm_mcp::summary {

using nlohmann::json;

namespace {

// The writer's value under `key`, or null when it left the key out.
json written(const json& tree, const char* key) {
  // find() on a value that isn't an object gives end(), so this answers null there too instead of
  // throwing.
  auto it = tree.find(key);
  return it == tree.end() ? json(nullptr) : *it;
}

double seconds(std::int64_t us) { return static_cast<double>(us) / 1'000'000.0; }

json group_path(const qm_core::model::clip::ClipGroup& group) {
  json out = json::object();
  out["id"] = group.id.to_string();
  out["path"] = clip_group_list(clip_group_brief(group), group.parts);
  return out;
}

// Stands in for the full rig: bones in written form, but the mesh only as counts. The triangles
// are a flat list of vertex indices, three to a triangle, so 12 indices count as 4. A skeleton
// without a mesh reports 0 for both counts.
json skeleton_brief(const qm_core::model::skeleton::Skeleton& skeleton, const json& written_form) {
  json out = json::object();
  out["aspect"] = static_cast<double>(skeleton.aspect);
  out["bones"] = written_form.is_object() && written_form.contains("bones") ? written_form["bones"]
                                                                            : json::array();
  out["vertices"] = skeleton.mesh ? skeleton.mesh->vertices.size() : 0;
  out["triangles"] = skeleton.mesh ? skeleton.mesh->triangles.size() / 3 : 0;
  out["full_mesh_tool"] = "skeleton_get";
  return out;
}

}  // namespace

// Order carries meaning: the first entry is the clip's own group and the parts follow in their
// stored order. Without a first entry the list holds just the parts.
json clip_group_list(const std::optional<json>& first,
                     std::span<const qm_core::model::clip::GroupPart> further) {
  json list = json::array();
  if (first) list.push_back(*first);
  for (const auto& part : further)
    list.push_back(json{{"id", part.id.to_string()}, {"name", part.name}});
  return list;
}

json clip_group_brief(const qm_core::model::clip::ClipGroup& group) {
  return json{{"id", group.id.to_string()}, {"name", group.name}};
}

// The clip is written to a tree once and the fields are picked from it. Keys up to "crop" are
// present in each summary, with crop null when unset; later ones are left out when the clip has no
// value, so a reader must test for them.
json clip_summary(const Clip& clip) {
  const json tree = qm_core::rec::to_tree(clip);
  json out = json::object();
  out["id"] = clip.id.to_string();
  out["kind"] = written(tree, "kind");
  out["track"] = written(tree, "track");
  out["lane"] = clip.lane_index;
  out["start_us"] = clip.start.us;
  out["duration_us"] = clip.duration.us;
  out["start_s"] = seconds(clip.start.us);
  // Only the seconds form has an end. A start of 2000000 and a duration of 500000 give start_s 2.0
  // and end_s 2.5.
  out["end_s"] = seconds(clip.start.us + clip.duration.us);
  out["transform"] = written(tree, "transform");
  out["crop"] = clip.crop ? written(tree, "crop") : json(nullptr);

  if (clip.group) {
    out["group"] = group_path(*clip.group);
    // The same list is given twice, inside "group" and as "groups", the key that the brief row
    // uses as well.
    out["groups"] = out["group"]["path"];
  }
  if (clip.label) out["label"] = *clip.label;
  if (clip.content) out["content"] = written(tree, "content");
  if (!clip.keyframes.empty()) out["keyframes"] = written(tree, "keyframes");
  if (clip.pivot) out["pivot"] = written(tree, "pivot");
  if (clip.parent) out["parent"] = clip.parent->to_string();
  if (clip.skeleton) out["skeleton"] = skeleton_brief(*clip.skeleton, written(tree, "skeleton"));

  // Sound belongs to media clips only, whatever else makes a clip audible.
  if (clip.media_id) {
    out["media_id"] = clip.media_id->to_string();
    out["source_in_us"] = clip.source_in.us;
    out["speed"] = static_cast<double>(clip.speed);
    json sound = json::object();
    sound["volume"] = static_cast<double>(clip.volume);
    sound["duck"] = static_cast<double>(clip.duck);
    sound["denoise"] = static_cast<double>(clip.denoise);
    sound["pitch"] = static_cast<double>(clip.pitch);
    sound["muted"] = clip.muted;
    sound["looped"] = clip.looped;
    sound["fade_in_us"] = clip.fade_in.us;
    sound["fade_out_us"] = clip.fade_out.us;
    out["sound"] = std::move(sound);
  }
  if (clip.preset_ref) out["preset_ref"] = written(tree, "preset_ref");
  return out;
}

namespace {

// An id's text (hex digits in groups of 8-4-4-4-12) without making a string of it.
template <class Id>
std::string_view id_text(const Id& id, std::array<char, 36>& text) {
  // Each byte gives two lowercase digits, high half first, so 0xa7 becomes "a7". Dashes go before
  // bytes 4, 6, 8 and 10: 32 digits and 4 dashes fill the 36 characters exactly. The view points
  // into the caller's array and is valid only as long as that array.
  static constexpr char digits[] = "0123456789abcdef";
  std::size_t n = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[n++] = '-';
    text[n++] = digits[id.uuid.bytes[i] >> 4];
    text[n++] = digits[id.uuid.bytes[i] & 15];
  }
  return {text.data(), n};
}

}  // namespace

// An absent list leaves the filter alone. Otherwise ids is set even when nothing parses, and an
// empty ids list lets no clip through, just as unmatched text would.
void read_filter_ids(ClipFilter& filter) {
  if (!filter.clip_ids) return;
  std::vector<qm_core::ClipId> ids;
  for (const std::string& wanted : *filter.clip_ids) {
    const auto id = qm_core::ClipId::parse(wanted);
    std::array<char, 36> text;
    // Parsing alone isn't enough: the id must also spell back to the same text. An id in capitals
    // is dropped here because the text comparison in clip_passes would not match it either.
    if (id && id_text(*id, text) == wanted) ids.push_back(*id);
  }
  filter.ids = std::move(ids);
}

// The conditions are joined by "and", while a list matches on any one entry. Time is an overlap
// test with open edges: for a range of 5 s to 10 s, a clip from 4 s to 6 s passes, but one ending
// at 5 s or starting at 10 s doesn't.
bool clip_passes(const Clip& clip, const ClipFilter& filter) {
  const std::int64_t end = clip.start.us + clip.duration.us;
  if (filter.start && *filter.start >= end) return false;
  if (filter.end && clip.start.us >= *filter.end) return false;
  if (filter.ids) {
    if (std::ranges::find(*filter.ids, clip.id) == filter.ids->end()) return false;
  } else if (filter.clip_ids) {
    std::array<char, 36> text;
    const std::string_view id = id_text(clip.id, text);
    bool found = false;
    for (const auto& wanted : *filter.clip_ids)
      if (wanted == id) found = true;
    if (!found) return false;
  }
  if (filter.tracks) {
    // Names are compared with the track's written form, so the filter takes the same spelling that
    // a summary shows under "track".
    const json track = qm_core::rec::to_tree(clip.track);
    bool found = false;
    for (const auto& name : *filter.tracks)
      if (track.is_string() && track.get_ref<const std::string&>() == name) found = true;
    if (!found) return false;
  }
  return true;
}

// "full" wins when both flags are set.
json clip_row(const Clip& clip, bool full, bool brief) {
  if (full) return qm_core::rec::to_tree(clip);
  json row = clip_summary(clip);
  if (!brief) return row;
  json entry = json::object();
  for (const char* key : {"id", "kind", "start_s", "end_s"})
    entry[key] = row.contains(key) ? row[key] : json(nullptr);
  // The pointer lookup answers false when content or its text is absent, so a clip without text
  // gets null instead of an exception from at().
  const json::json_pointer text_at("/content/text");
  entry["text"] = row.contains(text_at) ? row.at(text_at) : json(nullptr);
  if (clip.group) {
    entry["group"] = clip_group_brief(*clip.group);
    entry["groups"] = clip_group_list(entry["group"], clip.group->parts);
  }
  return entry;
}

}  // namespace qm_mcp::summary
