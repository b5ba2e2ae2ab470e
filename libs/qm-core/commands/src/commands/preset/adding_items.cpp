// Catalogue items that add layers at the start (text styles, generators) or restyle the picked
// picture or video (looks, grade effects, device frames): the commands each writes, in order.
#include "commands/preset/expand.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "commands/preset/motion.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::commands::preset {

namespace {

using model::clip::Clip;
using nlohmann::json;

constexpr std::int64_t default_length = 3'000'000;

std::expected<void, CoreError> write(std::string_view name, json args, WorkingProject& working) {
  auto call = motion::call_from_parts(name, std::move(args));
  if (!call) return std::unexpected(std::move(call.error()));
  return working.apply(*call);
}

std::set<ClipId> ids_of(const Project& p) {
  std::set<ClipId> out;
  for (const Clip& c : p.timeline.clips) out.insert(c.id);
  return out;
}

// The first clip the last command added.
std::optional<ClipId> added_since(const Project& p, const std::set<ClipId>& before) {
  for (const Clip& c : p.timeline.clips)
    if (!before.contains(c.id)) return c.id;
  return std::nullopt;
}

json given_or(const JsonObject& values, const std::string& name, json fallback) {
  const auto found = values.find(name);
  if (found != values.end() && value_given(found->second.get())) return found->second.get();
  return fallback;
}

json object_of(const JsonObject& o) {
  json out = json::object();
  for (const auto& [k, v] : o) out[k] = v.get();
  return out;
}

// The grade of the clip as an object, the default grade for a clip without one.
json grade_object(const Clip& clip) {
  return rec::to_tree(clip.grade.value_or(model::clip::ColorGrade{}));
}

}  // namespace

std::expected<void, CoreError> expand_generator(const std::string& generator, Time start,
                                                const JsonObject& values,
                                                WorkingProject& working) {
  const std::optional<Time> length = given_length(values);
  json args{{"generator", generator},
            {"start", start.us},
            {"duration", length ? length->us : default_length},
            {"color", given_or(values, "color", "#F2EDE4")},
            {"accent", given_or(values, "accent", "#E8583A")}};
  for (const char* name : {"density", "speed"})
    if (const auto f = values.find(name); f != values.end() && value_given(f->second.get()))
      args[name] = f->second.get();
  const auto before = ids_of(working.project());
  if (auto r = write("clip_add_generator", std::move(args), working); !r) return r;
  const auto added = added_since(working.project(), before);
  if (!added) return {};
  return write("keyframe_set",
               json{{"clip_ids", json::array({added->to_string()})},
                    {"property", "progress"},
                    {"keys", json::array({json{{"time", 0}, {"value", 0}, {"easing", "expo_out"}},
                                          json{{"time", 500'000}, {"value", 1}}})}},
               working);
}

std::expected<void, CoreError> expand_text_style(const catalog::presets::how::TextStyle& style,
                                                 const std::string& name, Time start,
                                                 const JsonObject& values,
                                                 WorkingProject& working) {
  const auto before_all = ids_of(working.project());
  const std::optional<Time> length = given_length(values);
  const std::int64_t duration = length ? length->us : default_length;
  const json whole{{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}};
  if (style.paper) {
    if (auto r = write("clip_add_shape",
                       json{{"shape", "rectangle"}, {"start", start.us}, {"duration", duration},
                            {"rect", whole}, {"fill", *style.paper}, {"corner_radius", 0}},
                       working);
        !r)
      return r;
    const auto before = ids_of(working.project());
    if (auto r = write("clip_add_generator",
                       json{{"generator", "grain"}, {"start", start.us}, {"duration", duration},
                            {"rect", whole}, {"color", "#3A3226"}, {"density", 0.8}},
                       working);
        !r)
      return r;
    if (const auto grain = added_since(working.project(), before))
      if (auto r = write("clip_modify",
                         json{{"clip_ids", json::array({grain->to_string()})}, {"opacity", 0.35}},
                         working);
          !r)
        return r;
  }
  json args = object_of(style.args);
  args["start"] = start.us;
  args["duration"] = duration;
  for (const auto& [name, value] : values)
    if (name != "length") args[name] = value.get();
  const auto before = ids_of(working.project());
  if (auto r = write("clip_add_text", std::move(args), working); !r) return r;
  const auto title = added_since(working.project(), before);
  if (!title) return std::unexpected(CoreError::invalid("the title wasn't added"));
  const json ids = json::array({title->to_string()});
  for (const auto& [property, keys] : style.enter)
    if (auto r = write("keyframe_set",
                       json{{"clip_ids", ids}, {"property", property}, {"keys", keys.get()}},
                       working);
        !r)
      return r;
  if (style.ramp) {
    json ramp = object_of(*style.ramp);
    ramp["clip_ids"] = ids;
    if (auto r = write("clip_set_blur_ramp", std::move(ramp), working); !r) return r;
  }
  // A title on paper is three layers: grouped, so the item is found again from any of them.
  if (style.paper) {
    json ids_made = json::array();
    for (const Clip& c : working.project().timeline.clips)
      if (!before_all.contains(c.id)) ids_made.push_back(c.id.to_string());
    if (ids_made.size() > 1)
      return write("clip_group_create", json{{"clip_ids", std::move(ids_made)}, {"name", name}},
                   working);
  }
  return {};
}

std::expected<void, CoreError> expand_look(const catalog::presets::PresetHow& how,
                                           const std::optional<ClipId>& target, Time start,
                                           const JsonObject& values, WorkingProject& working) {
  const auto clip = target_clip(working.project(), target, start);
  if (!clip) return std::unexpected(CoreError::invalid("select a video first"));
  const json ids = json::array({clip->id.to_string()});
  json grade = grade_object(*clip);
  if (const auto* look = std::get_if<catalog::presets::how::Look>(&how)) {
    grade["look"] = look->look == "none" ? json(nullptr) : json(look->look);
    // A new look drops the stylised parts of the old one.
    grade["gradient_map"] = nullptr;
    grade["posterize"] = nullptr;
    grade["grain"] = nullptr;
    if (look->grade)
      for (const auto& [k, v] : *look->grade) grade[k] = v.get();
  } else if (const auto* effect = std::get_if<catalog::presets::how::GradeEffect>(&how)) {
    for (const auto& [k, v] : effect->grade) grade[k] = v.get();
  } else if (const auto* device = std::get_if<catalog::presets::how::Device>(&how)) {
    json args{{"clip_ids", ids}, {"device", device->device}};
    for (const char* name : {"fit", "finish", "tilt", "entrance"})
      if (const auto f = values.find(name); f != values.end() && value_given(f->second.get()))
        args[name] = f->second.get();
    return write("clip_set_device", std::move(args), working);
  }
  // Grades written back without the nulls: a left-out field reads as its default.
  for (auto it = grade.begin(); it != grade.end();)
    it = it->is_null() ? grade.erase(it) : std::next(it);
  return write("clip_modify", json{{"clip_ids", ids}, {"grade", std::move(grade)}}, working);
}

std::expected<void, CoreError> expand_app_icon(const std::optional<ClipId>& target, Time start,
                                               WorkingProject& working) {
  const auto clip = target_clip(working.project(), target, start);
  if (!clip) return std::unexpected(CoreError::invalid("select a picture first"));
  const auto* image =
      clip->content ? std::get_if<model::clip::ImageContent>(&*clip->content) : nullptr;
  const json fit = image ? rec::to_tree(image->fit) : json("cover");
  const json content{{"type", "image"},
                     {"fit", fit},
                     {"app_icon", true},
                     {"shadow", {{"color", "#000000"}, {"opacity", 0.35}, {"blur", 40}, {"x", 0}, {"y", 14}}}};
  return write("clip_modify",
               json{{"clip_ids", json::array({clip->id.to_string()})}, {"content", content}},
               working);
}

}  // namespace qm_core::commands::preset
