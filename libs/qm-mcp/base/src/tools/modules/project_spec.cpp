// The open project written as a spec: the format, then every clip that a spec layer describes as
// one top-level layer, then the group layouts. Reading it back rebuilds the project.
#include <algorithm>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "tools/modules/document_steps.hpp"

namespace qm_mcp::spec {

using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipContent;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;

// Compares the aspect's record form with the known names; a form that isn't a string goes straight
// to the fallback.
std::string aspect_name(const Project& project) {
  const json form = qm_core::rec::to_tree(project.aspect);
  if (form.is_string())
    for (const char* name : {"9:16", "1:1", "4:5"})
      if (form == name) return name;
  return "16:9";
}

namespace {

// Media is tested first, so a clip with both media and content is a "media" layer. Content kinds
// not named below, the camera among them, give none.
std::optional<std::string> layer_type(const Clip& clip) {
  if (clip.media_id) return "media";
  if (!clip.content) return std::nullopt;
  // The cast hands visit the underlying variant rather than the class built on it.
  return std::visit(
      [&]<typename C>(const C&) -> std::optional<std::string> {
        if constexpr (std::is_same_v<C, ClipContent::Text>)
          return clip.track == TrackKind::Captions ? "caption" : "text";
        else if constexpr (std::is_same_v<C, ClipContent::Shape>)
          return "shape";
        else if constexpr (std::is_same_v<C, ClipContent::Code>)
          return "code";
        else if constexpr (std::is_same_v<C, ClipContent::Generator>)
          return "generator";
        else
          return std::nullopt;
      },
      static_cast<const qm_core::model::clip::ClipContentBase&>(*clip.content));
}

// A look record in its model form, when set and not null.
template <typename T>
void put_set(json& layer, const char* key, const T& value) {
  if (!value) return;
  json form = qm_core::rec::to_tree(*value);
  if (!form.is_null()) layer[key] = std::move(form);
}

}  // namespace

// Three outcomes: an error, an empty optional for a clip to skip, or the layer. The type is
// checked first, so a clip that is skipped anyway can't fail the export through a bad transform.
std::expected<std::optional<json>, std::string> spec_layer(const Project& project,
                                                           const Clip& clip) {
  const auto type = layer_type(clip);
  if (!type) return std::nullopt;
  const auto& t = clip.transform;
  // JSON has no form for NaN or infinity, so these are stopped before any of them is written.
  for (const float v : {t.x, t.y, t.width, t.height, t.opacity, t.rotation})
    if (!std::isfinite(v))
      return std::unexpected("the clip " + clip.id.to_string() +
                             " has a place, opacity or turn that isn't a number");
  json layer = json::object();
  layer["type"] = *type;
  layer["id"] = clip.id.to_string();
  layer["start"] = clip.start.us;
  layer["duration"] = clip.duration.us;
  layer["x"] = static_cast<double>(t.x);
  layer["y"] = static_cast<double>(t.y);
  layer["width"] = static_cast<double>(t.width);
  layer["height"] = static_cast<double>(t.height);
  // Opacity and rotation are written only when they differ from fully opaque and unturned, so a
  // reader must take a missing key as 1 or 0.
  if (t.opacity < 1) layer["opacity"] = static_cast<double>(t.opacity);
  if (t.rotation != 0) layer["rotation"] = static_cast<double>(t.rotation);
  if (clip.label) layer["name"] = *clip.label;
  if (clip.group) layer["group"] = clip.group->name;
  // When the project has no media item for the clip, the layer keeps its "media" type but carries
  // neither path nor track.
  if (clip.media_id)
    if (const auto* media = qm_core::model::project::media_of(project, clip)) {
      layer["path"] = media->path;
      layer["track"] = qm_core::rec::to_tree(clip.track);
    }
  // Camera content is left out; such a clip gets this far only because it also has media.
  if (clip.content && !std::holds_alternative<ClipContent::Camera>(*clip.content))
    layer["content"] = qm_core::rec::to_tree(*clip.content);
  put_set(layer, "grade", clip.grade);
  put_set(layer, "frame", clip.frame);
  put_set(layer, "crop", clip.crop);
  put_set(layer, "fit", clip.fit);
  put_set(layer, "reveal", clip.reveal);
  put_set(layer, "echo", clip.echo);
  if (!clip.expressions.empty()) layer["expressions"] = qm_core::rec::to_tree(clip.expressions);
  if (!clip.keyframes.empty()) {
    // Turns the clip's flat key list into one entry per property. Keys for A, B and A again become
    // two entries, A with two keys and B with one, and within a property the clip's own order is
    // kept.
    std::map<std::string, json> by_property;  // byte order of the names
    for (const auto& k : clip.keyframes) {
      const json name = qm_core::rec::to_tree(k.property);
      json& keys = by_property[name.is_string() ? name.get<std::string>() : std::string()];
      // A property seen for the first time starts as a null value in the map and becomes an array
      // here.
      if (keys.is_null()) keys = json::array();
      keys.push_back(json{{"time", k.time.us},
                          {"value", static_cast<double>(k.value)},
                          {"easing", qm_core::rec::to_tree(k.easing)}});
    }
    json list = json::array();
    // The loop variable is a mutable reference so that the key arrays can be moved out; the map
    // isn't used afterwards.
    for (auto& [property, keys] : by_property)
      list.push_back(json{{"property", property}, {"keys", std::move(keys)}});
    layer["keyframes"] = std::move(list);
  }
  return layer;
}

// Walks the timeline once, gathering layers in clip order and group layouts on the side, then
// assembles the result.
std::expected<json, std::string> project_as_spec(const qm_core::edit::Document& document) {
  const Project& project = document.project();
  json layers = json::array();
  // Group name to layout; the last clip in the list carrying a layout for a name wins.
  std::map<std::string, json> layouts;
  for (const Clip& clip : project.timeline.clips) {
    auto layer = spec_layer(project, clip);
    // The first refused clip ends the export, and the layers gathered so far are dropped.
    if (!layer) return std::unexpected(std::move(layer.error()));
    // The outer check was for an error; this one is for a clip that has no layer type.
    if (*layer) layers.push_back(std::move(**layer));
    // Runs for skipped clips too, so a group's layout survives even when the clip carrying it has
    // no layer.
    if (clip.group && clip.group->layout)
      layouts[clip.group->name] = qm_core::rec::to_tree(*clip.group->layout);
  }
  // Starting as an object makes a project without layouts give {} rather than null.
  json layout_object = json::object();
  for (auto& [name, layout] : layouts) layout_object[name] = std::move(layout);
  // Each element is a pair led by a string, which makes the library build an object instead of an
  // array. An unset background is written as null, so the key is present either way.
  return json{{"layouts", std::move(layout_object)},
              {"aspect", aspect_name(project)},
              {"fps", project.frame_rate},
              {"background", project.background ? json(*project.background) : json(nullptr)},
              {"duration_us", project.timeline.duration().us},
              {"layers", std::move(layers)}};
}

}  // namespace qm_mcp::spec
