// Catalogue items that add layers at the start (recipes, text styles, generators) or restyle the
// picked picture or video (looks, grade effects, device frames): the commands each writes, in
// order.
#include "commands/preset/expand.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "commands/preset/motion.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/recipe.hpp"

namespace qm_core::commands::preset {

namespace {

using model::clip::Clip;
using nlohmann::json;

// In microseconds, so three seconds: the length of a generator or a title when the values hold no
// numeric length.
constexpr std::int64_t default_length = 3'000'000;

// Builds the typed command from loose arguments and applies it to the working project at once, so
// the next write already sees its result. A bad argument or a failed command comes back as the
// error. Writes done before it stay on the working copy, so callers must return the error and not
// carry on.
template <class Record>
std::expected<void, CoreError> write(json args, WorkingProject& working) {
  auto call = motion::call_from_parts<Record>(std::move(args));
  if (!call) return std::unexpected(std::move(call.error()));
  return working.apply(*call);
}

// A snapshot to take just before a command that adds clips; added_since compares the timeline with
// it afterwards, as the commands' new ids aren't handed back here.
std::set<ClipId> ids_of(const Project& p) {
  std::set<ClipId> out;
  for (const Clip& c : p.timeline.clips) out.insert(c.id);
  return out;
}

// The first clip the last command added.
std::optional<ClipId> added_since(const Project& p, const std::set<ClipId>& before) {
  // Goes by the order of the timeline's clip list. When several clips are new since the snapshot,
  // the earliest in that list wins, so the snapshot must be taken right before the one command
  // that matters.
  for (const Clip& c : p.timeline.clips)
    if (!before.contains(c.id)) return c.id;
  return std::nullopt;
}

// Null, an empty list and blank text count as not given and take the fallback, just as a missing
// name does.
json given_or(const JsonObject& values, const std::string& name, json fallback) {
  const auto found = values.find(name);
  if (found != values.end() && value_given(found->second.get())) return found->second.get();
  return fallback;
}

// Makes a plain object that the caller may add to or overwrite without touching the catalogue's
// own record.
json object_of(const JsonObject& o) {
  json out = json::object();
  for (const auto& [k, v] : o) out[k] = v.get();
  return out;
}

// The grade of the clip as an object, the default grade for a clip without one.
json grade_object(const Clip& clip) {
  return rec::to_tree(clip.grade.value_or(model::clip::ColorGrade{}));
}

// A recipe's number list: one number, the numbers of a comma-separated text (pieces that don't
// read, and "nan" or "inf", are skipped), or the numbers of a list.
json number_list(const json& value) {
  json out = json::array();
  if (value.is_number()) {
    // A lone number becomes a list of one, so the recipe gets an array whatever form the value
    // had.
    out.push_back(value.get<double>());
  } else if (value.is_array()) {
    for (const json& e : value)
      if (e.is_number() && std::isfinite(e.get<double>())) out.push_back(e.get<double>());
  } else if (value.is_string()) {
    for (const std::string& item :
         model::text_lists::comma_list_items(value.get_ref<const std::string&>())) {
      std::string_view piece = item;
      // from_chars doesn't accept a leading plus, so "+5" is read as "5".
      if (piece.front() == '+') piece.remove_prefix(1);
      double number = 0;
      const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
      // The whole piece must be used up: "12px" stops after 12 and is skipped, and so is a number
      // too large for a double. "3,x,+4.5" gives 3 and 4.5.
      if (!piece.empty() && ec == std::errc() && end == piece.data() + piece.size() &&
          std::isfinite(number))
        out.push_back(number);
    }
  }
  return out;
}

// Whether a value of a recipe item is passed on: given, or an empty text that blanks a text
// value whose default isn't empty.
bool recipe_value_kept(const PresetEntry& item, const std::string& name, const json& value) {
  if (value_given(value)) return true;
  // Text of spaces only stops here too: it isn't given, yet it isn't empty either, so it can't be
  // used to blank a value.
  if (!value.is_string() || !value.get_ref<const std::string&>().empty()) return false;
  for (const catalog::presets::PresetValue& v : item.values)
    if (v.name == name && v.kind == "text") {
      // With a default of "Hello", an empty text is passed on and clears the words. With an empty
      // default it is dropped, as it would change nothing.
      const json& d = v.default_value.get();
      return d.is_string() && !d.get_ref<const std::string&>().empty();
    }
  return false;
}

// Recipes that draw over the picked layer: they are given that layer's box.
bool covers_target(const std::string& recipe) {
  static constexpr std::array<std::string_view, 9> covering{
      "tap",        "sheen",      "scanline",   "spotlight",    "bar_chart",
      "frame_draw", "line_chart", "donut_stat", "select_cursor"};
  return std::ranges::find(covering, recipe) != covering.end();
}

}  // namespace

// Sorts the settled values by name: some become arguments of the command itself, length becomes
// the duration, lists are split into items, and every other name ends up in the recipe's options.
// It only reads the project, so it can be called without applying anything.
json recipe_add_arguments(const PresetEntry& item, const catalog::presets::how::Recipe& recipe,
                          Time start, const std::optional<ClipId>& target, const JsonObject& values,
                          const Project& project) {
  const std::optional<Time> length = given_length(values);
  // Here the start means the cut, and the item is centred on it. With a span of 2'000'000 a cut at
  // 5'000'000 starts the item at 4'000'000; a cut at 600'000 would give a negative start and is
  // held at 0. Without a given length the item's own seconds set the span.
  if (item.where_ == "cut_centre") {
    const std::int64_t span =
        length ? length->us : time::round_saturating(double(item.seconds) * 1'000'000.0);
    const std::int64_t moved = time::saturating_sub(start.us, span / 2);
    start = Time::from_us(moved > 0 ? moved : 0);
  }
  json args{{"recipe", recipe.recipe}, {"start", start.us}};
  // The recipe's fixed options go in first, so a given value of the same name replaces them in the
  // last branch of the loop.
  json options = recipe.fixed ? object_of(*recipe.fixed) : json::object();
  json words = json::array();
  json numbers = json::array();
  for (const auto& [name, held] : values) {
    const json& value = held.get();
    if (!recipe_value_kept(item, name, value)) continue;
    if (name == "text" || name == "font" || name == "color" || name == "accent" ||
        name == "subtitle")
      args[name] = value;
    else if (name == "length") {
      // The value is in seconds while the command takes microseconds. A length that isn't a number
      // is left out altogether; it doesn't fall through to the options.
      if (length) args["duration"] = length->us;
    } else if (name == "words")
      words = model::text_lists::list_argument_items(value);
    else if (name == "media")
      args["media"] = model::text_lists::list_argument_items(value);
    else if (name == "values")
      numbers = number_list(value);
    else
      options[name] = value;
  }
  // Both lists are sent even when empty, while options are sent only when there is at least one.
  args["words"] = std::move(words);
  args["values"] = std::move(numbers);
  if (!options.empty()) args["options"] = std::move(options);
  if (target) {
    args["target"] = target->to_string();
    // The id is passed on even if no clip has it; the box needs the clip itself, so it is left out
    // when the lookup fails.
    if (covers_target(recipe.recipe))
      if (const Clip* c = project.timeline.find_clip(*target))
        args["rect"] = json{{"x", c->transform.x},
                            {"y", c->transform.y},
                            {"width", c->transform.width},
                            {"height", c->transform.height}};
  }
  return args;
}

std::expected<void, CoreError> expand_recipe(const PresetEntry& item,
                                             const catalog::presets::how::Recipe& recipe,
                                             Time start, const std::optional<ClipId>& target,
                                             const JsonObject& values, WorkingProject& working) {
  return write<commands::recipe::RecipeAdd>(
      recipe_add_arguments(item, recipe, start, target, values, working.project()), working);
}

// Adds the generator, looks up the clip it became and keys its progress. The second command needs
// the id that only exists after the first.
std::expected<void, CoreError> expand_generator(const std::string& generator, Time start,
                                                const JsonObject& values, WorkingProject& working) {
  const std::optional<Time> length = given_length(values);
  // These arguments are always sent, each with a fallback. Density and speed below are sent only
  // when given, which leaves their defaults to the command.
  json args{{"generator", generator},
            {"start", start.us},
            {"duration", length ? length->us : default_length},
            {"color", given_or(values, "color", "#F2EDE4")},
            {"accent", given_or(values, "accent", "#E8583A")}};
  for (const char* name : {"density", "speed"})
    if (const auto f = values.find(name); f != values.end() && value_given(f->second.get()))
      args[name] = f->second.get();
  const auto before = ids_of(working.project());
  if (auto r = write<commands::clip::clip_add_content::ClipAddGenerator>(std::move(args), working);
      !r)
    return r;
  const auto added = added_since(working.project(), before);
  // With no new clip there is nothing to animate, and the expansion still counts as done.
  if (!added) return {};
  // Progress goes from 0 to 1 in the first half second, however long the generator lasts.
  return write<commands::clip::keyframes::KeyframeSet>(
      json{{"clip_ids", json::array({added->to_string()})},
           {"property", "progress"},
           {"keys", json::array({json{{"time", 0}, {"value", 0}, {"easing", "expo_out"}},
                                 json{{"time", 500'000}, {"value", 1}}})}},
      working);
}

// Writes in a fixed order: paper and its grain when the style has them, the title, the title's
// entrance keys, its blur ramp, and last the group. Each step after the title needs the title's
// id, and the group needs all the layers to exist.
std::expected<void, CoreError> expand_text_style(const catalog::presets::how::TextStyle& style,
                                                 const std::string& name, Time start,
                                                 const JsonObject& values,
                                                 WorkingProject& working) {
  // Taken before the first write and kept to the end, so the group can pick up every layer made
  // here. The later snapshots serve to find one single clip each.
  const auto before_all = ids_of(working.project());
  const std::optional<Time> length = given_length(values);
  const std::int64_t duration = length ? length->us : default_length;
  const json whole{{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}};
  if (style.paper) {
    if (auto r = write<commands::clip::clip_add_content::ClipAddShape>(json{{"shape", "rectangle"},
                                                                            {"start", start.us},
                                                                            {"duration", duration},
                                                                            {"rect", whole},
                                                                            {"fill", *style.paper},
                                                                            {"corner_radius", 0}},
                                                                       working);
        !r)
      return r;
    // Taken after the paper is added; with the earlier snapshot the lookup could return the paper,
    // and the opacity would go to the wrong layer.
    const auto before = ids_of(working.project());
    if (auto r =
            write<commands::clip::clip_add_content::ClipAddGenerator>(json{{"generator", "grain"},
                                                                           {"start", start.us},
                                                                           {"duration", duration},
                                                                           {"rect", whole},
                                                                           {"color", "#3A3226"},
                                                                           {"density", 0.8}},
                                                                      working);
        !r)
      return r;
    // The opacity needs a second command on the finished clip. If no grain clip turns up, the step
    // is skipped without an error.
    if (const auto grain = added_since(working.project(), before))
      if (auto r = write<commands::clip::clip_modify::ClipModify>(
              json{{"clip_ids", json::array({grain->to_string()})}, {"opacity", 0.35}}, working);
          !r)
        return r;
  }
  // Later writes win: the style's arguments come first, then start and duration, then the item's
  // values. So a given color replaces the one the style brings.
  json args = object_of(style.args);
  args["start"] = start.us;
  args["duration"] = duration;
  for (const auto& [name, value] : values)
    if (name != "length") args[name] = value.get();
  const auto before = ids_of(working.project());
  if (auto r = write<commands::clip::clip_add_content::ClipAddText>(std::move(args), working); !r)
    return r;
  const auto title = added_since(working.project(), before);
  // Unlike a generator without a clip this is an error, since the keys, the ramp and the group all
  // depend on the title.
  if (!title) return std::unexpected(CoreError::invalid("the title wasn't added"));
  const json ids = json::array({title->to_string()});
  // One command per property, in the order the style lists them.
  for (const auto& [property, keys] : style.enter)
    if (auto r = write<commands::clip::keyframes::KeyframeSet>(
            json{{"clip_ids", ids}, {"property", property}, {"keys", keys.get()}}, working);
        !r)
      return r;
  if (style.ramp) {
    json ramp = object_of(*style.ramp);
    // Set after the copy, so the new title is the clip acted on whatever the style's ramp holds.
    ramp["clip_ids"] = ids;
    if (auto r =
            write<commands::clip::clip_set_blur_ramp::ClipSetBlurRamp>(std::move(ramp), working);
        !r)
      return r;
  }
  // A title on paper is three layers: grouped, so the item is found again from any of them.
  if (style.paper) {
    json ids_made = json::array();
    for (const Clip& c : working.project().timeline.clips)
      if (!before_all.contains(c.id)) ids_made.push_back(c.id.to_string());
    // A group is made only from two clips or more.
    if (ids_made.size() > 1)
      return write<commands::clip::clip_group::ClipGroupCreate>(
          json{{"clip_ids", std::move(ids_made)}, {"name", name}}, working);
  }
  return {};
}

// Serves three kinds of item. A look and a grade effect both change a copy of the clip's grade and
// write it back through clip_modify; a device leaves early with its own command and doesn't touch
// the grade.
std::expected<void, CoreError> expand_look(const catalog::presets::PresetHow& how,
                                           const std::optional<ClipId>& target, Time start,
                                           const JsonObject& values, WorkingProject& working) {
  const auto clip = target_clip(working.project(), target, start);
  if (!clip) return std::unexpected(CoreError::invalid("select a video first"));
  const json ids = json::array({clip->id.to_string()});
  // Starts from the clip's present grade, so settings that the item doesn't name are kept.
  json grade = grade_object(*clip);
  if (const auto* look = std::get_if<catalog::presets::how::Look>(&how)) {
    // The null for "none" is erased before the write, which leaves the clip without a look.
    grade["look"] = look->look == "none" ? json(nullptr) : json(look->look);
    // A new look drops the stylised parts of the old one.
    grade["gradient_map"] = nullptr;
    grade["posterize"] = nullptr;
    grade["grain"] = nullptr;
    // Must follow the three resets: a look that brings its own grain would lose it if they came
    // after.
    if (look->grade)
      for (const auto& [k, v] : *look->grade) grade[k] = v.get();
  } else if (const auto* effect = std::get_if<catalog::presets::how::GradeEffect>(&how)) {
    // Only the named fields change here, so an effect can be put on top of a look that is already
    // set.
    for (const auto& [k, v] : effect->grade) grade[k] = v.get();
  } else if (const auto* device = std::get_if<catalog::presets::how::Device>(&how)) {
    // Only these four values are forwarded, and only when given; other names are ignored.
    json args{{"clip_ids", ids}, {"device", device->device}};
    for (const char* name : {"fit", "finish", "tilt", "entrance"})
      if (const auto f = values.find(name); f != values.end() && value_given(f->second.get()))
        args[name] = f->second.get();
    return write<commands::clip::clip_set_device::ClipSetDevice>(std::move(args), working);
  }
  // Grades written back without the nulls: a left-out field reads as its default.
  for (auto it = grade.begin(); it != grade.end();)
    it = it->is_null() ? grade.erase(it) : std::next(it);
  return write<commands::clip::clip_modify::ClipModify>(
      json{{"clip_ids", ids}, {"grade", std::move(grade)}}, working);
}

// Turns the picked clip into an app icon by writing a new image content onto it, with its id
// unchanged.
std::expected<void, CoreError> expand_app_icon(const std::optional<ClipId>& target, Time start,
                                               WorkingProject& working) {
  const auto clip = target_clip(working.project(), target, start);
  if (!clip) return std::unexpected(CoreError::invalid("select a picture first"));
  // Null both for a clip without content and for one whose content is of another kind; such clips
  // get the fit "cover".
  const auto* image =
      clip->content ? std::get_if<model::clip::ImageContent>(&*clip->content) : nullptr;
  const json fit = image ? rec::to_tree(image->fit) : json("cover");
  // Built from scratch: the fit is the one thing read from the old content.
  const json content{
      {"type", "image"},
      {"fit", fit},
      {"app_icon", true},
      {"shadow", {{"color", "#000000"}, {"opacity", 0.35}, {"blur", 40}, {"x", 0}, {"y", 14}}}};
  return write<commands::clip::clip_modify::ClipModify>(
      json{{"clip_ids", json::array({clip->id.to_string()})}, {"content", content}}, working);
}

}  // namespace qm_core::commands::preset
