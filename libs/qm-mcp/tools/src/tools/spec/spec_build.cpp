// project_apply's build: the spec's format, scenes laid end to end, top-level layers, the stacking
// of the lanes the layers used and the named groups, every step an ordinary edit command folded
// into one undo step.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/decode/probe.hpp"
#include "tools/json_access.hpp"
#include "tools/media/media_add.hpp"
#include "tools/modules/document_steps.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/spec/spec_tools.hpp"
#include "qm/core/commands/recipe.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/clip/icon_layer.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/clip/code_layer.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/captions/caption_add.hpp"

namespace qm_mcp::spec {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::timeline::LaneKey;

namespace {

constexpr std::int64_t kDefaultSceneUs = 3'000'000;
// The least length of a scene layer that names no duration and starts near or after its scene's
// end.
constexpr std::int64_t kShortestSceneLayerUs = 100'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The keys of a layer that never reach its add command.
constexpr std::string_view kSpecKeys[] = {"x",
                                          "y",
                                          "z",
                                          "id",
                                          "fit",
                                          "type",
                                          "name",
                                          "crop",
                                          "echo",
                                          "start",
                                          "group",
                                          "width",
                                          "style",
                                          "grade",
                                          "frame",
                                          "focus",
                                          "height",
                                          "reveal",
                                          "flip_h",
                                          "flip_v",
                                          "opacity",
                                          "content",
                                          "focus_x",
                                          "focus_y",
                                          "reverse",
                                          "duration",
                                          "rotation",
                                          "rotate_x",
                                          "rotate_y",
                                          "keyframes",
                                          "track_kind",
                                          "clip_to_frame",
                                          "remove_background"};  // not a tool: a clip's member

// The place and look of a layer's clips, given to clip_modify in this order.
constexpr std::string_view kModifyKeys[] = {"x",
                                            "y",
                                            "width",
                                            "height",
                                            "opacity",
                                            "rotation",
                                            "grade",
                                            "frame",
                                            "crop",
                                            "fit",
                                            "reveal",
                                            "echo",
                                            "rotate_x",
                                            "rotate_y",
                                            "z",
                                            "flip_h",
                                            "flip_v",
                                            "focus",
                                            "focus_x",
                                            "focus_y",
                                            "reverse",
                                            "remove_background",  // not a tool: a clip's member
                                            "clip_to_frame"};

// Content fields that also feed the add command when the layer has none of its own.
constexpr std::string_view kContentFeeds[] = {"text",      "shape",  "html",
                                              "generator", "preset", "vars"};

// Keys that are not on the list pass straight to the add command as arguments: a layer's "text"
// does, its "opacity" waits for clip_modify.
bool is_spec_key(std::string_view key) {
  return std::ranges::find(kSpecKeys, key) != std::end(kSpecKeys);
}

// A JSON integer that fits a signed 64-bit value; anything else counts as missing.
std::optional<std::int64_t> whole(const json* value) {
  // Takes the pointer as tools::member returns it, so a missing key and a value of the wrong kind
  // end alike.
  if (!value) return std::nullopt;
  // Asked first because nlohmann's is_number_integer is true for unsigned values too, and reading
  // one above the signed maximum as signed would wrap to a negative time.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMax)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // Floats don't get through, not even 3.0.
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return std::nullopt;
}

// Sums and differences of agent-given times hold at the ends of the range instead of wrapping.
std::int64_t plus(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // A sum can only run over in the direction of `b`, so its sign picks the end: kMax plus 1 stays
  // kMax.
  return b > 0 ? kMax : kMin;
}
std::int64_t minus(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // Taking away a negative number raises the result, so here a negative `b` means the upper end.
  return b < 0 ? kMax : kMin;
}

// Null both for a missing key and for a value that isn't an array, so callers pass over a
// malformed list as if it weren't there.
const json* array_member(const json& object, std::string_view key) {
  const json* m = tools::member(object, key);
  return m && m->is_array() ? m : nullptr;
}

json id_list(const std::vector<ClipId>& ids) {
  json out = json::array();
  for (const ClipId& id : ids) out.push_back(id.to_string());
  return out;
}

// Indexes count from 0, as in "scenes[0].layers[2]", and the text opens the error messages about
// that layer.
std::string scene_layer_path(std::size_t scene, std::size_t layer) {
  return "scenes[" + std::to_string(scene) + "].layers[" + std::to_string(layer) + "]";
}
std::string top_layer_path(std::size_t layer) { return "layers[" + std::to_string(layer) + "]"; }

// Every layer with its path, scene layers first, scene by scene.
template <typename Visit>
void each_layer(const json& spec, Visit&& visit) {
  // Lists that are missing or aren't arrays are skipped. The visitor has no way to stop the walk,
  // so one that is done must ignore the remaining visits itself.
  if (const json* scenes = array_member(spec, "scenes"))
    for (std::size_t s = 0; s < scenes->size(); ++s)
      if (const json* layers = array_member((*scenes)[s], "layers"))
        for (std::size_t l = 0; l < layers->size(); ++l)
          visit((*layers)[l], scene_layer_path(s, l));
  if (const json* layers = array_member(spec, "layers"))
    for (std::size_t l = 0; l < layers->size(); ++l) visit((*layers)[l], top_layer_path(l));
}

// Carries one build from spec to finished timeline. Each step goes through apply_spec_command with
// the same context_. build_layer records what it made in built_ and groups_, which stack_order and
// groups_and_layouts read afterwards. The document, the spec and the media map are held by
// reference and have to outlive the builder, which is meant for a single run.
class Builder {
 public:
  Builder(Document& document, const json& spec, const MediaMap& media)
      : document_(document), spec_(spec), media_(media) {
    // Taken from the clip count before anything changes, and settled here because all of the
    // build's commands have to carry the same key.
    context_.merge_key =
        "project_apply:" + std::to_string(document.project().timeline.clips.size());
    // A step an earlier build left under the same key must not take in this build's commands.
    const auto& undo = document.undo_steps();
    // With 4 clips and 7 undo steps, the last of them keyed "project_apply:4", this build uses
    // "project_apply:4/7".
    if (!undo.empty() && undo.back().merge_key == context_.merge_key)
      context_.merge_key += "/" + std::to_string(undo.size());
  }

  // The order matters: the old clips go and the canvas is set before layers are added, and
  // stacking and grouping come last because they need the finished clips. The first error ends the
  // run, and no later step is tried.
  Answer run() {
    if (auto r = format(); !r) return std::unexpected(std::move(r.error()));
    json scenes = json::array();
    if (auto r = build_scenes(scenes); !r) return std::unexpected(std::move(r.error()));
    json layers = json::array();
    if (const json* list = array_member(spec_, "layers"))
      for (std::size_t l = 0; l < list->size(); ++l) {
        const json& layer = (*list)[l];
        // Top-level layers count from the timeline's start, not from a scene. Without a duration
        // none is passed on, unlike scene layers, which get the rest of their scene.
        const std::int64_t start = whole(tools::member(layer, "start")).value_or(0);
        auto ids =
            build_layer(layer, start, whole(tools::member(layer, "duration")), top_layer_path(l));
        if (!ids) return std::unexpected(std::move(ids.error()));
        // One list of ids per layer, kept even when it is empty, so the answer's positions match
        // the spec's.
        layers.push_back(id_list(*ids));
      }
    if (auto r = stack_order(); !r) return std::unexpected(std::move(r.error()));
    if (auto r = groups_and_layouts(); !r) return std::unexpected(std::move(r.error()));

    const auto& undo = document_.undo_steps();
    json out = json::object();
    out["ok"] = true;
    out["scenes"] = std::move(scenes);
    out["layers"] = std::move(layers);
    // Read after the last step, so it covers scenes, top-level layers and clips that were there
    // before.
    out["duration_us"] = document_.project().timeline.duration().us;
    out["undo"] = undo.empty() ? json(nullptr) : json(undo.back().label);
    return out;
  }

 private:
  using Ids = std::expected<std::vector<ClipId>, std::string>;

  // The command that takes `Record`, its arguments given as the record's fields.
  template <class Record>
  Ids apply(json args, std::string_view path) {
    // The command's name comes from the record type, so a caller can't pair a name with another
    // command's record. `path` tells the reader of an error which part of the spec it came from.
    return apply_spec_command(
        context_, document_,
        json{{"command", CommandCall::name_of<Record>()}, {"args", std::move(args)}}, path);
  }

  std::expected<void, std::string> format() {
    const auto& project = document_.project();
    // Replacing deletes the clips only; the project's media entries stay. An empty timeline skips
    // the command.
    if (tools::true_member(spec_, "replace") && !project.timeline.clips.empty()) {
      json ids = json::array();
      // The ids are written out as text first, because `project` refers to the live document and
      // its clip list changes when the delete runs.
      for (const Clip& c : project.timeline.clips) ids.push_back(c.id.to_string());
      if (auto r = apply<qm_core::commands::clip::clip_delete::ClipDelete>(
              json{{"clip_ids", std::move(ids)}}, "replace");
          !r)
        return std::unexpected(std::move(r.error()));
    }
    // An aspect equal to the present one adds no command. A value that isn't text is not dropped
    // here but handed to the command to judge.
    if (const json* aspect = tools::member(spec_, "aspect");
        aspect && !(aspect->is_string() && *aspect == aspect_name(document_.project())))
      if (auto r = apply<qm_core::commands::project::project_set_aspect::ProjectSetAspect>(
              json{{"aspect", *aspect}}, "aspect");
          !r)
        return std::unexpected(std::move(r.error()));
    if (const json* background = tools::member(spec_, "background"))
      if (auto r = apply<qm_core::commands::project::project_set_background::ProjectSetBackground>(
              json{{"color", *background}}, "background");
          !r)
        return std::unexpected(std::move(r.error()));
    return {};
  }

  // A scene's own whole-number length, else the latest end of its layers that have one, else 3 s.
  static std::int64_t scene_duration(const json& scene) {
    // A scene's own length wins even when its layers run longer or shorter.
    if (auto own = whole(tools::member(scene, "duration"))) return *own;
    std::optional<std::int64_t> latest;
    if (const json* layers = array_member(scene, "layers"))
      for (const json& layer : *layers)
        if (auto d = whole(tools::member(layer, "duration"))) {
          // A layer that starts at 1 s and lasts 2 s ends at 3 s and outlasts one from 0 to 2.5 s,
          // so the scene lasts 3 s. Layers without a duration have no say.
          const std::int64_t end = plus(whole(tools::member(layer, "start")).value_or(0), *d);
          latest = latest ? std::max(*latest, end) : end;
        }
    return latest.value_or(kDefaultSceneUs);
  }

  // Lays the scenes end to end by carrying scene_start forward, and fills `summaries` with one
  // entry per scene in the spec's order.
  std::expected<void, std::string> build_scenes(json& summaries) {
    const json* scenes = array_member(spec_, "scenes");
    if (!scenes) return {};
    std::int64_t scene_start = 0;
    for (std::size_t s = 0; s < scenes->size(); ++s) {
      const json& scene = (*scenes)[s];
      const std::int64_t duration = scene_duration(scene);
      json layer_ids = json::array();
      if (const json* layers = array_member(scene, "layers"))
        for (std::size_t l = 0; l < layers->size(); ++l) {
          const json& layer = (*layers)[l];
          const std::int64_t start = whole(tools::member(layer, "start")).value_or(0);
          // In a 3 s scene a layer starting at 1 s gets the remaining 2 s. One starting at 5 s
          // would get −2 s and is raised to 0.1 s.
          const std::int64_t rest = std::max(minus(duration, start), kShortestSceneLayerUs);
          // A layer's own duration is taken as given and may run past the scene's end; it isn't
          // trimmed.
          const std::int64_t length = whole(tools::member(layer, "duration")).value_or(rest);
          // Layer starts are relative to their scene, and adding scene_start makes them timeline
          // times. For a scene at 3 s, a start of 0.5 s becomes 3.5 s.
          auto ids = build_layer(layer, plus(scene_start, start), length, scene_layer_path(s, l));
          if (!ids) return std::unexpected(std::move(ids.error()));
          layer_ids.push_back(id_list(*ids));
        }
      const json* name = tools::member(scene, "name");
      summaries.push_back(json{{"name", name ? *name : json(nullptr)},
                               {"start", scene_start},
                               {"duration", duration},
                               {"layers", std::move(layer_ids)}});
      // The next scene follows the scene's length, not its longest layer: after scenes of 3 s and
      // 2 s the third starts at 5 s. The sum holds at the range's end and doesn't wrap.
      scene_start = plus(scene_start, duration);
    }
    return {};
  }

  // Adds the layer's clips with one command, then gives the new ids their place and look,
  // expressions and keyframes in that order. `start` is already timeline time. It returns the new
  // ids, or the first error with the layer's place in front.
  Ids build_layer(const json& layer, std::int64_t start, std::optional<std::int64_t> duration,
                  const std::string& path) {
    json args = json::object();
    if (layer.is_object())
      for (auto it = layer.begin(); it != layer.end(); ++it)
        if (!is_spec_key(it.key())) args[it.key()] = it.value();
    if (const json* content = tools::member(layer, "content"); content && content->is_object()) {
      // The layer's own key beats the one inside `content`. With "text" in both, the layer's is
      // what the add command gets.
      for (std::string_view key : kContentFeeds)
        if (const json* v = tools::member(*content, key); v && !tools::member(layer, key))
          args[std::string(key)] = *v;
      // A path shape (an icon as project_spec writes it) can't be added without its outline.
      const json* outline = tools::member(*content, "path");
      if (outline && tools::text_or_empty(*content, "type") == "shape" &&
          !tools::member(layer, "path"))
        args["path"] = *outline;
    }

    const std::string* type = tools::text_member(layer, "type");
    // Reads like "scenes[0].layers[1] (text)", so a message names both the position and the type.
    const std::string place = path + " (" + (type ? *type : std::string()) + ")";
    static constexpr const char* kTypes =
        "(text, shape, icon, code, recipe, caption, media, generator or command)";
    if (!type || type->empty()) return std::unexpected(place + ": type is required " + kTypes);
    namespace cmd = qm_core::commands;
    using Add = Ids (Builder::*)(json, std::string_view);
    // Ties each type name to the add command of its record. A new type takes one row here and its
    // name in kTypes, which the error messages show.
    static const std::pair<std::string_view, Add> kAdd[] = {
        {"text", &Builder::apply<cmd::clip::clip_add_content::ClipAddText>},
        {"shape", &Builder::apply<cmd::clip::clip_add_content::ClipAddShape>},
        {"icon", &Builder::apply<cmd::clip::icon_layer::ClipAddIcon>},
        {"code", &Builder::apply<cmd::clip::code_layer::ClipAddCode>},
        {"recipe", &Builder::apply<cmd::recipe::RecipeAdd>},
        {"caption", &Builder::apply<cmd::captions::caption_add::CaptionAdd>},
        {"media", &Builder::apply<cmd::clip::clip_add_from_media::ClipAddFromMedia>},
        {"generator", &Builder::apply<cmd::clip::clip_add_content::ClipAddGenerator>}};
    const auto add =
        std::ranges::find(kAdd, std::string_view(*type), &std::pair<std::string_view, Add>::first);
    // Handled apart from the table, because such a layer names its command itself.
    if (*type == "command") {
      const json* command = tools::member(layer, "command");
      const json* command_args = tools::member(layer, "args");
      // The command gets only its own args: the layer's start, duration, look, keyframes and group
      // are not used, since this branch returns ahead of them. Its clips still join built_ and
      // take part in the stacking.
      auto ids = apply_spec_command(context_, document_,
                                    json{{"command", command ? *command : json(nullptr)},
                                         {"args", command_args ? *command_args : json::object()}},
                                    place);
      if (ids) built_.push_back(*ids);
      return ids;
    }
    if (add == std::end(kAdd))
      return std::unexpected(place + ": unknown type \"" + *type + "\" " + kTypes);

    // Both were held back as spec keys, so these are the only values the add command sees: the
    // start moved to timeline time, and the length worked out for scene layers.
    args["start"] = start;
    if (duration) args["duration"] = *duration;
    // Has to run before the add, because it imports the file's entry when needed and puts its
    // media_id in the arguments.
    if (*type == "media")
      if (auto r = media_arguments(layer, args, place); !r)
        return std::unexpected(std::move(r.error()));

    auto ids = (this->*add->second)(std::move(args), place);
    if (!ids) return ids;
    // Recorded in spec order, which is the order stack_order takes as back to front.
    built_.push_back(*ids);
    // Without new clips there is nothing for the commands below to act on, and the layer joins no
    // group.
    if (ids->empty()) return ids;

    // Read from the layer again and not from `args`, which has been moved away and never held
    // these keys.
    json modify = json::object();
    for (std::string_view key : kModifyKeys)
      if (const json* v = tools::member(layer, key)) modify[std::string(key)] = *v;
    // The whole `content` goes here as well, even if some of its fields already fed the add
    // command.
    if (const json* v = tools::member(layer, "content")) modify["content"] = *v;
    if (const json* v = tools::member(layer, "style")) modify["style"] = *v;
    // The spec says "name" where the clip's field is "label".
    if (const json* v = tools::member(layer, "name")) modify["label"] = *v;
    // A layer with no place or look of its own causes no clip_modify at all.
    if (!modify.empty()) {
      modify["clip_ids"] = id_list(*ids);
      if (auto r = apply<qm_core::commands::clip::clip_modify::ClipModify>(std::move(modify),
                                                                           place + " place/style");
          !r)
        return std::unexpected(std::move(r.error()));
    }
    if (const json* expressions = tools::member(layer, "expressions"))
      if (auto r = apply<qm_core::commands::clip::keyframes::ClipSetExpressions>(
              json{{"clip_ids", id_list(*ids)}, {"expressions", *expressions}},
              place + ".expressions");
          !r)
        return std::unexpected(std::move(r.error()));
    // Each entry is its own command with its index in the path, so a refusal points at the entry
    // that caused it.
    if (const json* keyframes = array_member(layer, "keyframes"))
      for (std::size_t k = 0; k < keyframes->size(); ++k) {
        const std::string key_path = place + ".keyframes[" + std::to_string(k) + "]";
        // A null entry goes on as an empty object and leaves it to the command to say what it
        // lacks.
        json entry = (*keyframes)[k].is_null() ? json::object() : (*keyframes)[k];
        // Other kinds have to stop here: writing the clip_ids member into a JSON array, number or
        // text would throw.
        if (!entry.is_object())
          return std::unexpected(key_path +
                                 " (keyframe_set): an entry is an object {property, keys}");
        entry["clip_ids"] = id_list(*ids);
        if (auto r =
                apply<qm_core::commands::clip::keyframes::KeyframeSet>(std::move(entry), key_path);
            !r)
          return std::unexpected(std::move(r.error()));
      }
    // Members are only collected now, since layers of different scenes may share a group name.
    // groups_and_layouts makes the groups when all of them exist.
    if (const std::string* group = tools::text_member(layer, "group")) {
      auto& members = groups_[*group];
      members.insert(members.end(), ids->begin(), ids->end());
    }
    return ids;
  }

  // A media layer's file as the entry found before the build, imported first when the project
  // doesn't hold it yet.
  std::expected<void, std::string> media_arguments(const json& layer, json& args,
                                                   const std::string& place) {
    // "path" isn't a spec key and was copied along with the rest. The clip is added by media_id,
    // so the file's path is taken out.
    args.erase("path");
    const json* path = tools::member(layer, "path");
    // Text is used as it stands and any other value as its JSON, so a path of 5 still shows in the
    // message below.
    const std::string path_text = !path               ? std::string()
                                  : path->is_string() ? path->get<std::string>()
                                                      : path->dump();
    // The map is keyed by the path exactly as the spec writes it, the way media_prepass stored it,
    // so the two must use the same text.
    const auto found = path && path->is_string() ? media_.find(path_text) : media_.end();
    if (found == media_.end()) return std::unexpected(place + ": no file at " + path_text);
    const MediaRef& entry = found->second;
    // The track is chosen by the kind of file only when the layer names none; its own "track" came
    // through with the leftover keys.
    if (!args.contains("track")) {
      switch (entry.kind) {
        case MediaKind::video:
          args["track"] = "broll";
          break;
        case MediaKind::audio:
          args["track"] = "sound_effects";
          break;
        case MediaKind::image:
          args["track"] = "images";
          break;
      }
    }
    args["media_id"] = entry.id.to_string();
    const auto& held = document_.project().media;
    // Compared by id against the live project, so two layers with the same path share one entry:
    // the first imports it and the second finds it held.
    if (std::ranges::none_of(held, [&](const MediaRef& m) { return m.id == entry.id; }))
      if (auto r = apply<qm_core::commands::media::media_import::MediaImport>(
              json{{"media", qm_core::rec::to_tree(entry)}}, place);
          !r)
        return std::unexpected(std::move(r.error()));
    return {};
  }

  // Later layers draw in front of earlier ones that they cover in time and place.
  std::expected<void, std::string> stack_order() {
    // One item per layer with its lane, its run and its box. Rules between lanes are drawn from
    // the items, and the lanes are then sorted so that every rule holds where that is possible.
    struct Item {
      LaneKey lane;
      std::int64_t start, end;
      double left, right, top, bottom;
    };
    const auto& timeline = document_.project().timeline;
    std::vector<Item> items;
    for (const auto& ids : built_) {
      if (ids.empty()) continue;
      // A layer's first clip stands for the whole layer. Clips that are no longer there and tracks
      // that don't draw have no part in the stacking.
      const Clip* clip = timeline.find_clip(ids.front());
      if (!clip || !qm_core::model::timeline::is_visual_track(clip->track)) continue;
      const auto& t = clip->transform;
      // The box comes from the transform's position and size alone, so rotation doesn't count. The
      // edges are added up as doubles and the end holds at the range's limit.
      items.push_back(Item{LaneKey{clip->track, clip->lane_index}, clip->start.us,
                           plus(clip->start.us, clip->duration.us), t.x,
                           static_cast<double>(t.x) + t.width, t.y,
                           static_cast<double>(t.y) + t.height});
    }
    std::vector<LaneKey> lanes;
    std::vector<std::size_t> last;  // per lane, the index of its last item
    // Gives lanes.size() for a lane not seen yet, which the loop below takes as the sign to add
    // it.
    const auto lane_of = [&](const LaneKey& k) {
      return static_cast<std::size_t>(std::ranges::find(lanes, k) - lanes.begin());
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::size_t at = lane_of(items[i].lane);
      if (at == lanes.size()) {
        lanes.push_back(items[i].lane);
        last.push_back(i);
      } else {
        // Keeps the latest item of the lane. Items in lanes A, B, A give lanes A, B with last 2
        // and 1.
        last[at] = i;
      }
    }
    // A single lane can't be reordered.
    if (lanes.size() < 2) return {};
    std::vector<std::set<std::size_t>> behind(lanes.size());  // lanes that must be behind each
    for (std::size_t i = 0; i < items.size(); ++i)
      for (std::size_t j = i + 1; j < items.size(); ++j) {
        const Item& a = items[i];
        const Item& b = items[j];
        // Lanes are moved as a whole, so two items in the same lane set no rule.
        if (a.lane == b.lane) continue;
        // Strict comparisons let items that only touch go free: one from 0 to 3 s and one from 3
        // to 5 s don't overlap. The edges of the boxes work the same way.
        const bool in_time = a.start < b.end && b.start < a.end;
        const bool in_place =
            a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
        // `b` comes later in the spec, so its lane goes in front and the lane of `a` is noted as
        // one that must be placed before it.
        if (in_time && in_place) behind[lane_of(b.lane)].insert(lane_of(a.lane));
      }
    std::vector<LaneKey> order;
    std::vector<bool> placed(lanes.size(), false);
    // Each round places one lane, the back one first: among lanes whose `behind` set is already
    // placed, the one whose last item comes earliest. For items in lanes A, B, A with no overlap
    // that gives B, then A. If B covers only the first A, A has to go first.
    while (order.size() < lanes.size()) {
      std::optional<std::size_t> ready, any;
      for (std::size_t l = 0; l < lanes.size(); ++l) {
        if (placed[l]) continue;
        // Remembers the best lane regardless of rules. One unplaced lane is left in every round,
        // so `any` is set and the loop always moves on.
        if (!any || last[l] < last[*any]) any = l;
        const bool free = std::ranges::all_of(behind[l], [&](std::size_t b) { return placed[b]; });
        if (free && (!ready || last[l] < last[*ready])) ready = l;
      }
      // If B covers the first A and the second A covers B, each waits for the other and none is
      // ready. B, whose last item is earlier, is placed, which frees A.
      const std::size_t take = ready ? *ready : *any;  // a cycle: the earliest lane goes first
      placed[take] = true;
      order.push_back(lanes[take]);
    }
    std::vector<LaneKey> current;
    // Keeps just the lanes this build used, in the order they have now. When that equals the
    // wanted order, no command is added.
    for (const LaneKey& k : timeline.lane_stack())
      if (std::ranges::find(lanes, k) != lanes.end()) current.push_back(k);
    if (current == order) return {};
    json keys = json::array();
    // Only the lanes the build's layers used are named in the order; others on the timeline are
    // not listed.
    for (const LaneKey& k : order) keys.push_back(qm_core::rec::to_tree(k));
    if (auto r = apply<qm_core::commands::clip::clip_arrange::LaneStackSet>(
            json{{"order", std::move(keys)}}, "stack");
        !r)
      return std::unexpected(std::move(r.error()));
    return {};
  }

  // Makes the groups in byte order of their names, each followed by its layout when the spec has
  // one under the same name.
  std::expected<void, std::string> groups_and_layouts() {
    const json* layouts = tools::member(spec_, "layouts");
    for (const auto& [name, ids] : groups_) {
      // A name with a single clip makes no group, and a layout given for it is passed over too.
      if (ids.size() < 2) continue;
      const std::string group_path = "group \"" + name + "\"";
      if (auto r = apply<qm_core::commands::clip::clip_group::ClipGroupCreate>(
              json{{"clip_ids", id_list(ids)}, {"name", name}}, group_path);
          !r)
        return std::unexpected(std::move(r.error()));
      const json* layout = layouts ? tools::member(*layouts, name) : nullptr;
      if (!layout) continue;
      // apply answers with clip ids, not with the group's, so the new group's id is read back from
      // its first clip. The lookup has to come after the create command.
      const Clip* first = document_.project().timeline.find_clip(ids.front());
      if (!first || !first->group) continue;
      if (auto r = apply<qm_core::commands::clip::group_layout::ClipGroupLayout>(
              json{{"group_id", first->group->id.to_string()}, {"layout", *layout}},
              "layouts." + name);
          !r)
        return std::unexpected(std::move(r.error()));
    }
    return {};
  }

  Document& document_;
  const json& spec_;
  const MediaMap& media_;
  // Passed to every apply_spec_command call, with the merge key that the constructor settled.
  SpecCommandContext context_;
  std::map<std::string, std::vector<ClipId>> groups_;  // byte order of the names
  std::vector<std::vector<ClipId>> built_;  // the new ids of each layer that was applied, in order
};

}  // namespace

// Runs before the build and does its file work there: it locates and probes each media layer's
// file and returns the entries by path text. build_spec then needs only this map and reads no file
// for them itself. The first problem becomes the answer, and no map is returned.
std::expected<MediaMap, std::string> media_prepass(ToolHost& host, const json& spec) {
  MediaMap media;
  std::optional<std::string> failure;
  const fs::path home = qm_core::folders::home_dir();
  // The base folders of the folder-permission gate that let the call through, in its order, so
  // the file read is the file it checked; a relative path is never tried under the server's
  // own working folder.
  std::vector<fs::path> bases;
  // The project's path is tried first and the library folder second. Either may be absent, which
  // leaves fewer bases.
  if (auto project = host.project_path()) bases.push_back(*project);
  if (fs::path library = host.library_folder(); !library.empty()) bases.push_back(library);
  each_layer(spec, [&](const json& layer, const std::string& path) {
    // each_layer keeps visiting after a failure, so this keeps the first message and skips further
    // probing.
    if (failure) return;
    const std::string* type = tools::text_member(layer, "type");
    if (!type || *type != "media") return;
    const std::string* file = tools::text_member(layer, "path");
    if (!file) {
      failure = path + " (media): path is required";
      return;
    }
    // A path used by several layers is probed once. The comparison is by text, so two spellings of
    // one file are two entries.
    if (media.contains(*file)) return;
    const fs::path located = safe_path::locate(*file, bases, home);
    // Taking an error code makes a place that can't be looked at count as not there, where the
    // other overload of exists would throw.
    std::error_code ec;
    if (!located.is_absolute() || !fs::exists(located, ec)) {
      failure = path + " (media): no file at " + *file;
      return;
    }
    auto probed = qm_engine::probe::probe_media(located.string());
    if (!probed) {
      failure = path + ": " + probed.error().text();
      return;
    }
    // The entry is only noted in the map here. media_arguments imports it during the build if the
    // project doesn't hold its id by then.
    auto entry = media_tools::existing_media_or_new(host, std::move(*probed));
    if (!entry) {
      failure = std::move(entry.error());
      return;
    }
    media.emplace(*file, std::move(*entry));
  });
  if (failure) return std::unexpected(std::move(*failure));
  return media;
}

// `media` has to come from media_prepass on the same spec, since a media layer whose path isn't in
// the map is refused. The builder lives only for this call, so the references it keeps stay valid.
Answer build_spec(Document& document, const json& spec, const MediaMap& media) {
  return Builder(document, spec, media).run();
}

}  // namespace qm_mcp::spec
