/*
 * Examines the arguments of a clip change against the project: it rewrites `content` as `style`,
 * turns a move of clips in a laid-out group into an offset for the whole group, and lists warnings
 * where keyframes or auto layout control the geometry. None of this alters the project; the
 * results are new arguments, a refusal or texts. Arguments that don't fit a rewrite give an empty
 * optional or `NotAMove`.
 */
#include "tools/design_review/clip_modify_checks.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/uuid.hpp"
#include "tools/design_review/collect.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/design_review/fix_steps.hpp"

namespace qm_mcp::design_fix {

using nlohmann::json;
using qm_core::model::animation::AnimProp;
using qm_core::model::clip::Clip;
using qm_core::model::clip::FrameSize;
using qm_core::model::project::Project;

namespace {

// The string elements of an array member, in order; other elements are ignored.
std::optional<std::vector<std::string>> id_texts(const json& args) {
  // No value means there is no `clip_ids` array at all; an empty array gives an empty list, which
  // callers must tell apart.
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("clip_ids");
  if (it == args.end() || !it->is_array()) return std::nullopt;
  return design_review::json_array_strings(&*it);
}

// The id an argument names, when it is a clip id written as the project writes them: the
// clips are then matched by their bytes, with no text made per clip.
std::optional<qm_core::rec::Uuid> written_id(const std::string& text) {
  // Text that parses but differs from what `to_string` writes is rejected, so comparing ids as
  // bytes accepts no spelling that comparing them as text would refuse.
  auto u = qm_core::rec::Uuid::parse(text);
  if (!u || u->to_string() != text) return std::nullopt;
  return *u;
}

}  // namespace

// Gives one kind per id, in the order of `ids`, read from the "type" of the content's serialized
// form. It is all or nothing: one unknown clip, or one without content or a string type, voids the
// whole result. No ids give an empty list, not a failure.
std::optional<std::vector<std::string>> clip_content_kinds(std::span<const std::string> ids,
                                                           const Project& project) {
  std::vector<std::string> kinds;
  for (const std::string& id : ids) {
    const Clip* clip = find_clip(project, id);
    if (!clip || !clip->content) return std::nullopt;
    const json form = qm_core::rec::to_tree(*clip->content);
    const auto type = form.find("type");
    if (type == form.end() || !type->is_string()) return std::nullopt;
    kinds.push_back(type->get<std::string>());
  }
  return kinds;
}

// Turns {clip_ids, content: {type: "text", size: 40, bold: true}, style: {size: 50}} into
// {clip_ids, style: {size: 50, bold: true}} when the clips named are of kind "text". Other
// arguments are carried over unchanged.
std::optional<json> content_as_style(const Project& project, const json& args) {
  if (!args.is_object()) return std::nullopt;
  auto content = args.find("content");
  if (content == args.end() || !content->is_object()) return std::nullopt;
  const auto ids = id_texts(args);
  if (!ids) return std::nullopt;
  const auto kinds = clip_content_kinds(*ids, project);
  if (!kinds || kinds->empty()) return std::nullopt;
  // A stated type must equal the kind of every clip, since a different one asks for other content
  // and not for a restyle. Without a type, clips of mixed kinds are accepted.
  if (auto type = content->find("type"); type != content->end() && type->is_string())
    for (const std::string& k : *kinds)
      if (k != type->get_ref<const std::string&>()) return std::nullopt;
  json style = json::object();
  for (const auto& [key, value] : content->items())
    if (key != "type") style[key] = value;
  // Written after the content's values so that an explicit `style` wins where both set a key. A
  // `style` that isn't an object is replaced.
  if (auto given = args.find("style"); given != args.end() && given->is_object())
    for (const auto& [key, value] : given->items()) style[key] = value;
  json out = args;
  out.erase("content");
  out["style"] = std::move(style);
  return out;
}

// Recognises a pure move of clips that share one laid-out group. It answers with an offset for all
// the group's members, a refusal that explains what to use instead, or `NotAMove` when any
// condition fails.
GroupMove group_move(const Project& project, const json& args) {
  if (!args.is_object()) return NotAMove{};
  // One further key, such as `width`, makes it more than a move.
  for (const auto& [key, value] : args.items())
    if (key != "x" && key != "y" && key != "clip_ids") return NotAMove{};
  const auto number = [&](const char* key) -> std::optional<double> {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  const auto x = number("x"), y = number("y");
  // One numeric axis is enough; an axis that is absent or not a number gets an offset of 0 below.
  if (!x && !y) return NotAMove{};
  const auto ids = id_texts(args);
  if (!ids) return NotAMove{};
  const std::vector<const Clip*> found = find_clips(project, *ids);
  // Every id must have been found, so a list that is only partly known moves nothing.
  if (found.empty() || found.size() != ids->size()) return NotAMove{};
  const Clip& first = *found.front();
  // Each clip must be in the first one's group, with a layout, and neither have `flex` nor be
  // sized absolute. The list isn't empty, so this loop also proves that `first.group` and its
  // layout exist before they are dereferenced below.
  for (const Clip* c : found) {
    if (c->flex) return NotAMove{};
    if (c->sizing && c->sizing->absolute) return NotAMove{};
    if (!c->group || !first.group || c->group->id != first.group->id) return NotAMove{};
    if (!c->group->layout) return NotAMove{};
  }
  const auto& group = *first.group;
  const FrameSize frame = group.layout->frame;
  if (frame == FrameSize::fill_canvas || frame == FrameSize::safe_area)
    return GroupRefusal{fmt::format(
        "Not moved: group {} is laid out on {}, which places its layers on any canvas, so a move "
        "can't stay and would split it. Move it with clip_group_layout on that group: `justify` "
        "and `align` (start, center, end) pick the edge it sits by, `padding` and `padding_y` "
        "how far in (px at 1080). Or set a layer apart with clip_set_sizing {{absolute: true}} "
        "to place it on its own.",
        group.id.to_string(), frame == FrameSize::fill_canvas ? "the canvas" : "the safe area")};
  json out = json::object();
  // The offset is measured from the first clip found and given for the whole group, even when only
  // some members were named. With that clip at x 100, a request for x 160 gives dx 60, so the
  // layers keep their distances.
  out["clip_ids"] = group_members(project, group);
  out["dx"] = x ? *x - static_cast<double>(first.transform.x) : 0.0;
  out["dy"] = y ? *y - static_cast<double>(first.transform.y) : 0.0;
  return out;
}

std::vector<std::string> geometry_warnings(const Project& project, const json& args) {
  std::vector<std::string> out;
  if (!args.is_object()) return out;
  static const std::map<std::string, AnimProp> properties{{"x", AnimProp::X},
                                                          {"y", AnimProp::Y},
                                                          {"width", AnimProp::Width},
                                                          {"height", AnimProp::Height}};
  std::vector<AnimProp> present;
  // `at` throws for a key outside the table, so a key added to `geometry_keys_in` needs a row
  // there too.
  for (const std::string& key : design_review::geometry_keys_in(args))
    present.push_back(properties.at(key));
  if (present.empty()) return out;
  const auto ids_at = args.find("clip_ids");
  // As a set, it makes a clip named twice warn once. Ids not in the project's own spelling are
  // dropped without a warning.
  std::set<qm_core::rec::Uuid> targets;
  for (std::string_view text :
       design_review::json_array_strs(ids_at == args.end() ? nullptr : &*ids_at))
    if (auto uuid = written_id(std::string(text))) targets.insert(*uuid);
  // Walks the timeline and not the ids, so warnings come in timeline order and an unknown id adds
  // none.
  for (const Clip& c : project.timeline.clips) {
    if (!targets.contains(c.id.uuid)) continue;
    const std::string id = c.id.to_string();
    for (const AnimProp prop : present) {
      const bool keyed = std::any_of(c.keyframes.begin(), c.keyframes.end(),
                                     [&](const auto& k) { return k.property == prop; });
      if (keyed) {
        out.push_back(
            fmt::format("Keyframes control this on {}: change them with keyframe_set too.", id));
        // One keyframe warning per clip is enough, as its text names no property. The break leaves
        // only the property loop, so a clip that is also in a laid-out group gets the second
        // warning as well.
        break;
      }
    }
    if (c.group && c.group->layout)
      out.push_back(fmt::format(
          "Auto layout places {}: move its group with clip_group_layout (justify, align, "
          "padding), or set the layer apart with clip_set_sizing {{absolute: true}}. Don't take "
          "layers out of a saved preset's group: what's left behind (its sound, a bar) no longer "
          "goes with it.",
          id));
  }
  return out;
}

}  // namespace qm_mcp::design_fix
