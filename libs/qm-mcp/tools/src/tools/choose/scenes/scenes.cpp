/*
 * Turns a checked list of scenes into clips, music, transitions and sounds on the project's
 * timeline, and reports what is left for the person to do. `build_scenes` drives one `SceneBuild`
 * through its steps in a fixed order, each reading fields that earlier steps filled: own lengths
 * give the scale, the scale gives the lengths, and lengths and beats give the starts and cuts.
 * Scene and transition commands pile up in `scene_commands` until `apply_scenes` applies them,
 * while the opening, music and sounds change the project at once. `scenes_build` wraps it all and
 * rolls the project back to its earlier undo depth when a step fails.
 */
#include "tools/choose/scenes/scenes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/review.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/brand/kit_apply.hpp"
#include "tools/choose/scenes/brief_checks.hpp"
#include "tools/choose/scenes/build_steps.hpp"
#include "tools/choose/scenes/cues.hpp"
#include "tools/choose/scenes/decisions.hpp"
#include "tools/choose/scenes/explainer.hpp"
#include "tools/choose/scenes/scene_check.hpp"
#include "tools/choose/blanks.hpp"
#include "tools/choose/facts.hpp"
#include "tools/choose/looks.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/design_review/readable_words.hpp"
#include "tools/json_access.hpp"
#include "tools/music/music.hpp"
#include "tools/presets/presets.hpp"
#include "tools/text/utf8.hpp"
#include "tools/tool_entry.hpp"
#include "tools/shared/timeline_facts.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/project/project_set_backdrop.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/project/project_set_presentation.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/clip/camera_move.hpp"

namespace qm_mcp::choose::scenes {

namespace catalog = qm_core::catalog::presets;
using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;

// Spaces the colours evenly from 0 to 1: three colours land at 0, 0.5 and 1. An empty list gives
// an empty array.
json gradient_stops(std::span<const std::string> colours) {
  json out = json::array();
  // Counting at least two colours keeps the divisor at 1 or more, so a single colour gets position
  // 0 and not 0/0.
  const float last = static_cast<float>(std::max<std::size_t>(colours.size(), 2) - 1);
  for (std::size_t i = 0; i < colours.size(); ++i)
    out.push_back(json{{"color", colours[i]}, {"pos", static_cast<float>(i) / last}});
  return out;
}

namespace {

// The undo label of the opening batch and the scene batch, and of the one step they are squashed
// into at the end.
constexpr const char* kLabel = "Build scenes";
constexpr const char* kNext =
    "A score can't see everything. If you have render_frame (time in seconds), look at each "
    "scene. Then say what you made and every need_you item. To change words, call scenes_build "
    "again: it replaces this build and any edits to it.";

// An ordinary result with `ok` false, not an error, so `scenes_build` passes it on without rolling
// back. It is returned before the first edit, so there is nothing to take back.
json fix_answer(json fixes) {
  return dispatch::json_text_result(
      json{{"fix", std::move(fixes)}, {"next", "Fix each one and call again."}, {"ok", false}});
}

std::string text_of(const json& v, const char* key) { return tools::text_or_empty(v, key); }

// A true `explains` settles it; a false or absent one still lets the wording of the brief decide.
bool is_explainer(const json& args, const std::string& brief) {
  if (tools::true_member(args, "explains")) return true;
  // Lower case lets one spelling of each phrase match however the brief is capitalised.
  const std::string b = text::lower(brief);
  auto has = [&](std::string_view w) { return b.find(w) != std::string::npos; };
  for (const char* w :
       {"explain", "what is ", "what are ", "lesson", "teach", "why do ", "why does "})
    if (has(w)) return true;
  // " work" is also tried at the very end, where no space follows it: "how do magnets work"
  // matches by its ending, "how magnets work in motors" by " work ".
  return has("how ") && (has(" works") || has(" work ") || b.ends_with(" work"));
}

// A blank the fill leaves without words: absent, null, an empty list, or blank text.
bool fill_lacks(const json& fill, const std::string& name) {
  auto it = fill.find(name);
  if (it == fill.end() || it->is_null()) return true;
  if (it->is_array()) return it->empty();
  if (it->is_string()) return text::trim(it->get_ref<const std::string&>()).empty();
  // Numbers, booleans and objects count as given, so a 0 or a false is not overwritten by the
  // brand kit.
  return false;
}

// Puts the kit's words and logo into blanks the plan left empty; words already given stay. A scene
// with an id the catalogue doesn't know, or without a `fill` object, is passed over.
void fill_brand_blanks(json& scenes, const qm_core::model::brand::Brand& kit) {
  // The mark is preferred to the full logo; with neither, the image blanks stay as they are.
  const std::optional<std::string> logo = kit.logo_mark ? kit.logo_mark : kit.logo;
  for (json& scene : scenes) {
    if (!scene.is_object()) continue;
    const catalog::PresetEntry* item = catalog::find(text_of(scene, "id"));
    auto fill = scene.find("fill");
    if (!item || fill == scene.end() || !fill->is_object()) continue;
    const std::string role = text_of(scene, "role");
    const bool ending = role == "name" || role == "cta";
    for (const auto& blank : item->values) {
      const std::string& n = blank.name;
      if (!fill_lacks(*fill, n)) continue;
      // These blanks belong to the closing scenes, so an empty one in a "hook" or "feature" scene
      // is not given the address, button words or tagline.
      if ((n == "url" || n == "button" || n == "website" || n == "subheading") && !ending) continue;
      if (blank.kind == "text") {
        std::optional<std::string> value;
        if ((n == "url" || n == "website") && kit.website) value = kit.website;
        // A call to action of up to four words fits a button: "Start your free trial" is used,
        // "Start your free trial today" is not.
        if (n == "button" && kit.cta &&
            qm_core::text::utf8::split_white_space(*kit.cta).size() <= 4)
          value = kit.cta;
        if (n == "subheading" && kit.tagline) value = kit.tagline;
        if ((n == "app_name" || n == "product_name" || n == "brand") && !kit.name.empty())
          value = kit.name;
        // A value longer than the blank's `max` is not cut short; the blank simply stays empty. No
        // `max` means no limit.
        if (value && (!blank.max || static_cast<double>(text::char_count(*value)) <= *blank.max))
          (*fill)[n] = *value;
      } else if ((blank.kind == "image" || blank.kind == "images" || blank.kind == "media_list") &&
                 (n == "logo" || n == "icon" || n == "app_icon") && logo) {
        (*fill)[n] = json::array({*logo});
      }
    }
  }
}

// The scene's own length: a saved preset's layers, else the time its words take to read.
double scene_seconds(const json& scene, const std::vector<presets::SavedPreset>& saved) {
  // A saved preset is timed by its layers alone, so a `seconds` or `role` on that scene has no
  // effect here.
  const std::string id = text_of(scene, "id");
  if (id.starts_with("saved:")) {
    std::int64_t end = 0;
    if (auto preset = find_saved_preset(id, saved))
      for (const auto& c : preset->preset.clips) end = std::max(end, c.start.us + c.duration.us);
    // Clip times are in microseconds, hence the division by 1e6. A preset that isn't found, or has
    // no clips, leaves `end` at 0 and comes out as one second.
    return std::max(1.0, static_cast<double>(end) / 1e6);
  }
  // Three seconds for an id the catalogue doesn't know.
  const catalog::PresetEntry* item = catalog::find(id);
  const json* fill = tools::member(scene, "fill");
  const double reading =
      item ? reading_seconds(*item, fill && fill->is_object() ? fill : nullptr) : 3.0;
  // Asked seconds can lengthen a scene but not push it under its reading time: 2 asked against 3.5
  // to read gives 3.5, and 6 asked gives 6.
  if (const json* s = tools::member(scene, "seconds"); s && s->is_number())
    return std::max(s->get<double>(), reading);
  const std::string role = text_of(scene, "role");
  // Without asked seconds the role bends the reading time: 4 seconds of reading becomes 5.2 for a
  // "cta" and 3 for a "hook".
  if (role == "cta") return reading * 1.3;
  if (role == "hook") return reading * 0.75;
  return reading;
}

}  // namespace

// One note per dropped extra. `apply_scenes` moves them into `build_notes`, from where they reach
// the answer's `need_you` list.
std::vector<json> extra_removed_fixes(std::span<const std::string> names) {
  std::vector<json> fixes;
  for (const std::string& name : names)
    fixes.push_back(json{
        {"rule", "extra_removed"},
        {"do", name + " would have covered its scene's words, so it's not in the video. Try it "
                      "on another scene, or leave it out."}});
  return fixes;
}

// Describes the plan for approval without touching the project. `seconds` holds the own lengths in
// scene order, and the loop stops at the shorter of the two lists, so a missing length drops the
// row and is not read out of range.
json storyboard_rows(const json& scenes, std::span<const double> seconds, double scale) {
  json rows = json::array();
  for (std::size_t i = 0; i < scenes.size() && i < seconds.size(); ++i) {
    const json& r = scenes[i];
    const std::string id = text_of(r, "id");
    const catalog::PresetEntry* item = catalog::find(id);
    const json* fill = tools::member(r, "fill");
    std::string says;
    json fields = json::object();
    if (fill && fill->is_object())
      for (const auto& [key, value] : fill->items()) {
        if (!value.is_string()) continue;
        const std::string& words = value.get_ref<const std::string&>();
        // The object's keys are iterated in sorted order, so the words are joined by blank name
        // and not in the order the plan gave them. Blank strings add no separator.
        if (!text::trim(words).empty()) says += (says.empty() ? "" : " · ") + words;
        // Keys that start with an underscore, and "lines", are kept out of `fields`, though their
        // words still count in `says`. The untouched fill goes into the row as well.
        if (!key.empty() && !key.starts_with('_') && key != "lines") fields[key] = value;
      }
    const json* role = tools::member(r, "role");
    json row = json::object();
    // A scene without a text role is labelled by its id.
    row["scene"] = role && role->is_string() ? *role : json(id);
    // Rounded to a tenth: 3.47 seconds at a scale of 1.2 is 4.164 and shows as 4.2.
    row["seconds"] = std::round(seconds[i] * scale * 10.0) / 10.0;
    row["says"] = std::move(says);
    row["shot"] = item ? item->name : id;
    row["preset"] = id;
    row["fill"] = fill && fill->is_object() ? *fill : json::object();
    row["fields"] = std::move(fields);
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// The result's first text block read as JSON.
std::optional<json> result_json(const json& result) {
  // `contains` is asked first because reading a missing path through a const object is not
  // allowed; a result with another shape gives nullopt instead.
  const json::json_pointer first("/content/0/text");
  if (!result.contains(first) || !result[first].is_string()) return std::nullopt;
  return json_from_text(result[first].get_ref<const std::string&>());
}

std::string one_decimal(double seconds) { return fmt::format("{:.1f}", seconds); }

// The keys that begin with `prefix`, the prefix taken off, in set order.
std::vector<std::string> favourite_keys_by_prefix(const std::set<std::string>& favourites,
                                                  std::string_view prefix) {
  // Walking a sorted set gives the same list for the same favourites, so a seeded pick from it
  // doesn't depend on the order they were added in.
  std::vector<std::string> out;
  for (const std::string& key : favourites)
    if (key.starts_with(prefix)) out.push_back(key.substr(prefix.size()));
  return out;
}

// Anything but an array gives an empty list, and entries that aren't strings are skipped, so a
// host without favourites doesn't stop a build.
std::vector<std::string> host_favourite_keys(ToolHost& host) {
  std::vector<std::string> out;
  const json keys = host.favourites();
  if (keys.is_array())
    for (const json& k : keys)
      if (k.is_string()) out.push_back(k.get<std::string>());
  return out;
}

using Step = std::expected<void, std::string>;

// Builds the typed command from JSON and appends it. When the arguments are refused, the list is
// left as it was and the reason is returned.
template <class Record>
Step add_call(std::vector<CommandCall>& list, const json& a) {
  auto call = command_call<Record>(a);
  if (!call) return std::unexpected(std::move(call.error()));
  list.push_back(std::move(*call));
  return {};
}

// One build from a plan: what it read of the project and what it has made so far, step by step.
struct SceneBuild {
  // `host`, `args` and `aspect_text` are held by reference and must outlive the build;
  // `aspect_text` points into `args` here. The scenes are owned, since preparation rewrites them.
  SceneBuild(ToolHost& host, const json& args, json scenes, const std::string& aspect_text)
      : host(host), args(args), scenes(std::move(scenes)), aspect_text(aspect_text) {}

  ToolHost& host;
  const json& args;
  json scenes;
  const std::string& aspect_text;

  // A copy taken before the first edit and not refreshed later. `fix_new_words` relies on that to
  // tell the new clips from the old ones.
  Project project;
  // The number of undo steps before the build: the point `apply_scenes` rolls back to and the
  // point the final squash starts from.
  std::size_t depth = 0;
  ProjectFacts facts;
  Aspect aspect;
  std::string brief;
  bool explainer = false;
  std::vector<presets::SavedPreset> saved;

  // Each scene's own length, and the scale that brings them to the asked length.
  std::vector<double> own_seconds;
  bool seconds_given = false;
  double scale = 1.0;

  std::string mood;
  std::optional<Direction> look;
  std::string font;

  std::vector<double> lengths;
  double total = 0;
  std::int64_t total_us = 0;
  // In seconds, from the answer of the music tool. Empty when no music was placed or its answer
  // had no end.
  std::optional<double> music_end;
  std::vector<double> beats;

  std::vector<CommandCall> scene_commands;
  json lines = json::array();
  // Microseconds. While scenes are placed, each pushes its end here; the last one is then removed,
  // so entry i is the border between scenes i and i + 1 and three scenes leave two cuts.
  std::vector<std::int64_t> cut_times;
  // Start and end of each scene in microseconds, in scene order, used later for the push-in and
  // the kit's ending.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  // The running start of the next scene in microseconds; `place` reads it and `place_scenes` moves
  // it on.
  std::int64_t start = 0;
  std::vector<Texture> textures;
  json build_notes = json::array();

  // Reads the project copy, so it is empty until `read_project` has run.
  const std::optional<qm_core::model::brand::Brand>& kit() const {
    return project.presentation.brand;
  }

  Step read_project();
  void prepare_scenes();
  void time_scenes();
  Step open_build();
  void lay_out_lengths();
  Step add_music();
  Step place(const json& entry, const std::string& role, bool own_scene, double length);
  Step place_scenes();
  Step add_cuts_and_texture();
  Step apply_scenes();
  void add_sounds_and_camera();
  Step fix_new_words();
};

// Must run first: the later steps take the brief, the aspect, the facts and the kit from the
// fields it fills.
Step SceneBuild::read_project() {
  auto snapshot = host.with_project([&](Document& d) -> Answer {
    project = d.project();
    depth = d.undo_steps().size();
    return json();
  });
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  facts = project_facts(project);
  // The host's favourites join in when the project has no brand kit; with a kit, just those found
  // in the project's facts count.
  if (!kit())
    for (auto& key : host_favourite_keys(host)) facts.favourites.insert(std::move(key));
  const auto parsed_aspect = Aspect::parse(aspect_text);
  // Aspect text that can't be parsed falls back to the project's own aspect for the checks.
  // `open_build` still hands the text itself to the aspect command.
  aspect = parsed_aspect ? *parsed_aspect : project.aspect;
  brief = tools::text_or_empty(args, "brief");
  explainer = is_explainer(args, brief);
  return {};
}

// Runs before `check_scenes`, so blanks the kit can fill are not reported as missing. The steps
// are expanded first, so the scenes that come out of that get the kit's words too.
void SceneBuild::prepare_scenes() {
  scenes = expand_explainer_steps(std::move(scenes), explainer);
  if (kit()) fill_brand_blanks(scenes, *kit());
  for (json& scene : scenes) {
    blank_shown_text(scene, aspect);
    // `contains` guards the lookup because `[]` on a mutable object would insert a null "extra"
    // into scenes that have none.
    if (scene.is_object() && scene.contains("extra")) blank_shown_text(scene["extra"], aspect);
  }
  saved = presets::saved_presets();
}

// Finds the one factor that stretches or shrinks all scenes alike. Own lengths of 4 and 6 seconds
// with 15 asked give 15 / 10 = 1.5, so 6 and 9.
void SceneBuild::time_scenes() {
  double own_total = 0;
  for (const json& scene : scenes) {
    own_seconds.push_back(scene_seconds(scene, saved));
    own_total += own_seconds.back();
  }
  const json* seconds_arg = tools::member(args, "seconds");
  // A numeric `seconds` argument outranks a length found in the brief.
  seconds_given = seconds_arg && seconds_arg->is_number();
  std::optional<double> target =
      seconds_given ? std::optional(seconds_arg->get<double>()) : seconds_in_brief(brief);
  // With no target, a target of zero or less, or no scenes to divide by, the scenes keep their own
  // lengths.
  scale = target && *target > 0 && own_total > 0 ? *target / own_total : 1.0;
}

// The earlier build goes, the aspect and backdrop are set; the look and font are chosen.
Step SceneBuild::open_build() {
  std::vector<CommandCall> opening;
  json cleared = json::array();
  // Clips without media, and everything on the music and sound effect tracks, are removed. The
  // person's own media on other tracks stays, which is why a repeated call replaces the build and
  // not their footage.
  for (const auto& c : project.timeline.clips)
    if (!c.media_id || c.track == qm_core::model::clip::TrackKind::Music ||
        c.track == qm_core::model::clip::TrackKind::SoundEffects)
      cleared.push_back(c.id.to_string());
  // With nothing to clear, no delete command is made at all.
  if (!cleared.empty())
    if (auto made = add_call<qm_core::commands::clip::clip_delete::ClipDelete>(
            opening, json{{"clip_ids", cleared}});
        !made)
      return std::unexpected(made.error());
  if (auto made = add_call<qm_core::commands::project::project_set_aspect::ProjectSetAspect>(
          opening, json{{"aspect", aspect_text}});
      !made)
    return std::unexpected(made.error());

  // The mood also steers the choice of look below, so its default has to be set before
  // `pick_look`.
  mood = text::lower(tools::text_or_empty(args, "music"));
  if (!tools::text_member(args, "music")) mood = "minimal";
  const std::string* direction = tools::text_member(args, "direction");
  look = pick_look(direction ? std::optional(*direction) : std::nullopt, mood, facts.variation);

  // The kit's colours win over the look's, and a dark pair serves when neither has any. The kit's
  // background stands at both ends with the primary between, at positions 0, 0.5 and 1.
  std::vector<std::string> stops;
  if (kit())
    stops = {kit()->background, kit()->primary, kit()->background};
  else if (look && !look->stops.empty())
    stops = look->stops;
  else
    stops = {"#0B0B12", "#16161D"};
  const json stop_list = gradient_stops(stops);
  if (auto made = add_call<qm_core::commands::project::project_set_backdrop::ProjectSetBackdrop>(
          opening,
          json{{"backdrop",
                {{"grain", 0.04}, {"kind", "mesh"}, {"stops", stop_list}, {"style", "gradient"}}}});
      !made)
    return std::unexpected(made.error());

  // The same ranking as the colours: the kit's heading font, then the look's, then the default.
  font = default_heading_font();
  if (kit() && kit()->heading_font)
    font = *kit()->heading_font;
  else if (look && !look->font.empty())
    font = look->font;

  // Applied now and not with the scenes, so the old clips are gone and the aspect is set before
  // music and scenes arrive.
  auto opened = host.with_project([&](Document& d) -> Answer {
    if (auto applied = d.apply_batch(kLabel, opening); !applied)
      return std::unexpected(applied.error().message());
    return json();
  });
  if (!opened) return std::unexpected("Nothing changed: " + opened.error());
  return {};
}

// Every scene is held between 1 and 30 seconds after scaling, so the total can miss the asked
// length: 20 seconds at a scale of 2 is held to 30, not 40. `add_music` needs `total_us`, so this
// comes before it.
void SceneBuild::lay_out_lengths() {
  for (double s : own_seconds) {
    lengths.push_back(std::min(30.0, std::max(1.0, s * scale)));
    total += lengths.back();
  }
  total_us = static_cast<std::int64_t>(std::llround(total * 1e6));
}

// The music under the whole build, its beats for the cuts, trimmed to an asked length.
Step SceneBuild::add_music() {
  // Runs before `place_scenes`, which needs the beats and the music's end. A favourite track goes
  // ahead of the mood.
  std::optional<std::string> track;
  if (auto favourite_tracks = favourite_keys_by_prefix(facts.favourites, "music:");
      !favourite_tracks.empty())
    track = pick_by_seed(favourite_tracks, facts.variation);
  else
    // A mood no built-in track has ("warm") takes the minimal one, as music_auto does: a build
    // is never silent for the word it was given.
    for (const std::string& word : {mood, std::string("minimal")})
      if (!track)
        track = music::pick_track(std::vector<std::string>{word}, "track", facts.variation);
  const bool target_present = seconds_given || seconds_in_brief(brief).has_value();
  // No track to be had is not a failure: the build goes on without beats or a music end.
  if (!track) return {};
  auto added = dispatch::run_tool(host, tool_names::music_add,
                                  json{{"duration", total_us}, {"id", *track}, {"volume", 0.5}});
  if (!added) return std::unexpected(std::move(added.error()));
  const std::optional<json> answer = result_json(*added);
  // The music is already on the timeline here, so an answer that can't be read just leaves `beats`
  // and `music_end` empty.
  if (!answer || !answer->is_object()) return {};
  if (const json* end = tools::member(*answer, "end_s"); end && end->is_number())
    music_end = end->get<double>();
  if (const json* b = tools::member(*answer, "beats"))
    if (auto list = number_list(*b)) beats = std::move(*list);
  // The end is trimmed when a length was asked for and the track runs past the planned total.
  // Otherwise the music keeps its own end.
  if (target_present && music_end && total < *music_end) {
    auto trim = command_call<qm_core::commands::clip::clip_trim::ClipTrim>(
        json{{"clip_id", answer->value("clip_id", json())}, {"edge", "end"}, {"to", total_us}});
    if (!trim) return std::unexpected(std::move(trim.error()));
    auto trimmed = host.with_project([&](Document& d) -> Answer {
      if (auto applied = d.apply(*trim); !applied)
        return std::unexpected(applied.error().message());
      return json();
    });
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  }
  return {};
}

// The command that places one scene (or its extra) at `start`, its blanks filled.
Step SceneBuild::place(const json& entry, const std::string& role, bool own_scene, double length) {
  // Adds to `scene_commands` without changing the project. A scene and its extra share `start`,
  // because `place_scenes` moves it on after both are placed.
  const std::string id = text_of(entry, "id");
  const json* fill = tools::member(entry, "fill");
  // A copy, so the values added below don't show up in the plan itself.
  json values = fill && fill->is_object() ? *fill : json::object();
  const catalog::PresetEntry* item = catalog::find(id);
  auto has_blank = [&](const char* name, const char* kind = nullptr) {
    return item && std::any_of(item->values.begin(), item->values.end(), [&](const auto& v) {
             return v.name == name && (!kind || v.kind == kind);
           });
  };
  // Length, accent and font are set only where the preset declares such a blank, and they replace
  // what the plan gave there.
  if (has_blank("length")) values["length"] = length;
  // With a brand kit the look's accent is left out, so it can't override the kit's colours.
  if (!kit() && look && has_blank("accent")) values["accent"] = look->accent;
  if (has_blank("font")) values["font"] = font;
  if (own_scene) {
    static const std::set<std::string> vertical_roles{"hook",  "steps",   "recap",
                                                      "proof", "feature", "problem"};
    // A hook is enlarged in every aspect, to 1.3; the other listed roles get 1.2, and that in 9:16
    // alone. Extras keep their size, since they are placed with `own_scene` false.
    const bool bigger = (aspect_text == "9:16" && vertical_roles.contains(role)) || role == "hook";
    // The kind is checked too, since a number like 1.3 suits a slider and not a blank that merely
    // shares the name "size".
    if (bigger && has_blank("size", "slider")) values["size"] = role == "hook" ? 1.3 : 1.2;
  }
  if (id.starts_with("saved:")) {
    auto preset = find_saved_preset(id, saved);
    if (!preset) return std::unexpected("no saved preset " + id.substr(6));
    // Saved presets take text values only, so other values are written out as JSON: 2.5 becomes
    // "2.5" and true becomes "true".
    std::map<std::string, std::string> texts;
    for (const auto& [k, v] : values.items())
      texts[k] = v.is_string() ? v.get<std::string>() : v.dump();
    auto call = presets::add_command(host, preset->preset, texts, start);
    if (!call) return std::unexpected(std::move(call.error()));
    scene_commands.push_back(std::move(*call));
    return {};
  }
  // Mind the units: `start` is in microseconds, while the `length` among the values is in seconds.
  auto call = command_call<qm_core::commands::preset::apply::PresetApply>(
      json{{"preset_id", id}, {"start", start}, {"values", values}});
  if (!call) return std::unexpected(std::move(call.error()));
  scene_commands.push_back(std::move(*call));
  return {};
}

// The scenes one after another, each cut on the beat nearest its end; the last runs to the
// music's end.
Step SceneBuild::place_scenes() {
  // Sums the planned lengths and not the snapped ones, so shifts to the beat don't add up. With
  // lengths 3 and 4, a first cut snapped to 3.2 still leaves the second aiming at 7, so that scene
  // gets 3.8 seconds. At least one scene is needed, as the last cut is popped after the loop.
  double running = 0;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const json& scene = scenes[i];
    running += lengths[i];
    double cut = running;
    if (i + 1 == scenes.size())
      cut = music_end ? std::max(running, *music_end) : running;
    else
      cut = snap_to_beat(beats, running);
    // Measured from where the previous scene really ended. The floor of one second holds even when
    // a snapped cut falls close to `start` or before it.
    const double length = std::max(1.0, cut - static_cast<double>(start) / 1e6);
    const std::string role = text_of(scene, "role");
    if (auto placed = place(scene, role, true, length); !placed)
      return std::unexpected(placed.error());
    if (const json* extra = tools::member(scene, "extra"); extra && extra->is_object())
      if (auto placed = place(*extra, role, false, length); !placed)
        return std::unexpected(placed.error());
    lines.push_back(text_of(scene, "id") + " " + one_decimal(length) + " s");
    // The span and the next start use this same whole number of microseconds, so neighbouring
    // scenes meet without a gap or overlap.
    const auto length_us = static_cast<std::int64_t>(length * 1e6);
    spans.emplace_back(start, start + length_us);
    start += length_us;
    cut_times.push_back(start);
  }
  // The last scene's end is no cut between scenes.
  cut_times.pop_back();
  return {};
}

// The look's transitions at the cuts that part two scenes, and its texture over the whole.
Step SceneBuild::add_cuts_and_texture() {
  // Without a look there is neither a transition nor a texture, and the scenes are applied as they
  // are.
  if (!look) return {};
  std::size_t cursor = 0;
  // `cursor` carries the search from one call to the next. Limiting it to the number of cuts keeps
  // `cut_times[*i]` in range.
  while (const auto i = next_separable_cut(scenes, cursor, cut_times.size())) {
    auto call = command_call<qm_core::commands::preset::apply::PresetApply>(
        json{{"preset_id", look->cut}, {"start", cut_times[*i]}});
    if (!call) return std::unexpected(std::move(call.error()));
    scene_commands.push_back(std::move(*call));
  }
  // The length value is capped at 30 seconds: an 18-second build asks for 18, a 42-second one for
  // 30.
  auto call = command_call<qm_core::commands::preset::apply::PresetApply>(
      json{{"preset_id", look->texture},
           {"start", 0},
           {"values", {{"length", std::min(static_cast<double>(total_us) / 1e6, 30.0)}}}});
  if (!call) return std::unexpected(std::move(call.error()));
  scene_commands.push_back(std::move(*call));
  // The opacity travels separately from the command; `apply_scenes` hands this list over together
  // with the commands.
  textures.emplace_back(look->texture, look->texture_opacity);
  return {};
}

// Applies all the gathered commands in one go, so it must follow `place_scenes` and
// `add_cuts_and_texture`.
Step SceneBuild::apply_scenes() {
  std::vector<std::string> dropped;
  auto placed = host.with_project([&](Document& d) -> Answer {
    return apply_scenes_with_fixups(d, kLabel, scene_commands, textures, font, dropped, scenes);
  });
  if (!placed) {
    // Rolling back to `depth` also takes away the opening and the music applied earlier, which is
    // what makes "Nothing changed" true. If the rollback itself fails, its error is returned
    // instead.
    auto back = host.with_project([&](Document& d) -> Answer {
      if (auto r = d.roll_back_to(depth); !r) return std::unexpected(r.error().message());
      return json();
    });
    if (!back) return std::unexpected(std::move(back.error()));
    return std::unexpected("Nothing changed: " + placed.error());
  }
  for (json& fix : extra_removed_fixes(dropped)) build_notes.push_back(std::move(fix));
  return {};
}

// Sounds at the cuts, the loudness target and the push-in.
void SceneBuild::add_sounds_and_camera() {
  // From here on the scenes stand, so a sound, loudness or camera call that fails is ignored and
  // doesn't undo the build.
  if (look) {
    std::string sound = look->sound;
    if (auto favourite_sounds = favourite_keys_by_prefix(facts.favourites, "sfx:");
        !favourite_sounds.empty())
      sound = pick_by_seed(favourite_sounds, facts.variation);
    // Counts the sounds that were really made, since the top-up below depends on it.
    std::int64_t made = 0;
    for (std::size_t cut : sound_cut_indices(scenes, scenes.size(), total))
      if (cut < cut_times.size() &&
          dispatch::run_tool(host, tool_names::sfx_generate,
                             json{{"preset", sound}, {"start", cut_times[cut]}}))
        ++made;
    // Aims at about one sound per five seconds and adds at most one more, at the start. A
    // 23-second build gives 23000000 / 5000000 = 4, so with three sounds made it gets a fourth.
    if (total >= 10.0 && made < total_us / 5000000)
      (void)dispatch::run_tool(host, tool_names::sfx_generate,
                               json{{"preset", look->sound}, {"start", 0}});
  }
  // A loudness the project already had is left alone; the target is set only when there was none
  // before the build.
  if (!project.presentation.mix.loudness)
    (void)dispatch::run_tool(
        host,
        qm_core::commands::CommandCall::name_of<
            qm_core::commands::project::project_set_presentation::ProjectSetPresentation>(),
        json{{"mix", {{"loudness", -14}}}});
  if (auto at = push_in_scene(scenes)) {
    // The move covers the scene's whole span and is skipped for spans under two seconds.
    const auto [from, to] = spans[*at];
    if (to - from >= 2000000)
      (void)dispatch::run_tool(host,
                               qm_core::commands::CommandCall::name_of<
                                   qm_core::commands::clip::camera_move::CameraMoveAdd>(),
                               json{{"duration", to - from}, {"move", "push_in"}, {"start", from}});
  }
}

// Words the look leaves too faint on its backdrop (an accent label on a textured gradient) get
// a colour that reads there; the polish's shadow can't lift what the frame under them shows.
Step SceneBuild::fix_new_words() {
  // The live project is read again and compared with the copy from before the build, so clips that
  // were there already are not recoloured.
  std::set<std::string> made;
  std::set<std::string> before;
  dispatch::extend_with_clip_ids(before, project.timeline.clips);
  auto now = host.with_project([&](Document& d) -> Answer {
    for (const auto& c : d.project().timeline.clips)
      if (!before.contains(c.id.to_string())) made.insert(c.id.to_string());
    return json();
  });
  if (!now) return std::unexpected(std::move(now.error()));
  if (auto lifted = design_fix::lift_faint_words(host, made); !lifted)
    return std::unexpected(std::move(lifted.error()));
  return {};
}

// Gathers what the build couldn't settle, in this order: design rules still broken, facts missing
// from the brief, media left out, then the build's own notes.
json need_you_notes(const design_fix::AutoFixReport& fixed, const std::string& brief,
                    std::size_t unplaced, json build_notes) {
  json need_you = json::array();
  for (auto& rule : design_fix::rule_summaries(fixed.remaining))
    need_you.push_back(std::move(rule));
  for (auto& note : missing_fact_notes(brief)) need_you.push_back(std::move(note));
  if (unplaced > 0)
    need_you.push_back(json{
        {"do", std::to_string(unplaced) + " of the person's files in Media aren't in the video. If "
                                          "they asked for their files, place each with "
                                          "clip_add_from_media (ids from media_overview)."},
        {"rule", "media_unplaced"}});
  for (auto& note : build_notes) need_you.push_back(std::move(note));
  return need_you;
}

// The order matters: nothing edits the project until the plan has passed `check_scenes` and, for
// an agent call, that call has returned with the storyboard. After that any error leaves edits
// behind, which `scenes_build` takes back.
Answer build_scenes(ToolHost& host, const json& args) {
  // Checks and preparation.
  const json* scenes_value = tools::member(args, "scenes");
  // A missing `scenes`, or one that isn't an array, becomes an empty list and ends in the same
  // message as an empty plan.
  json scenes = scenes_value && scenes_value->is_array() ? *scenes_value : json::array();
  const std::string* aspect_text = tools::text_member(args, "aspect");
  if (!aspect_text) return std::unexpected(std::string("Give the aspect."));
  if (scenes.empty()) return std::unexpected(std::string("Give at least one scene."));

  SceneBuild b{host, args, std::move(scenes), *aspect_text};
  if (auto read = b.read_project(); !read) return std::unexpected(std::move(read.error()));
  b.prepare_scenes();
  json fixes = check_scenes(b.scenes, b.brief, b.aspect, b.explainer, b.saved);
  if (!fixes.empty()) return fix_answer(std::move(fixes));
  // Timed before the storyboard branch, because its rows need both the own lengths and the scale.
  b.time_scenes();

  // Where whole builds wait for the person's approval, the plan becomes a storyboard.
  if (review::is_agent_call(host))
    return review::hold_scenes_build(host, args, storyboard_rows(b.scenes, b.own_seconds, b.scale));

  // Building: the opening, then scene lengths, music and cuts.
  if (auto opened = b.open_build(); !opened) return std::unexpected(std::move(opened.error()));
  b.lay_out_lengths();
  if (auto music = b.add_music(); !music) return std::unexpected(std::move(music.error()));
  if (auto placed = b.place_scenes(); !placed) return std::unexpected(std::move(placed.error()));
  if (auto looked = b.add_cuts_and_texture(); !looked)
    return std::unexpected(std::move(looked.error()));
  if (auto applied = b.apply_scenes(); !applied) return std::unexpected(std::move(applied.error()));
  b.add_sounds_and_camera();

  // The brand kit's extras, the design fixes, and one undo step for all of it.
  std::optional<qm_core::Range> ending;
  // The kit is told of an ending only when the last scene is a "cta". The span exists by now
  // because `place_scenes` has run.
  if (text_of(b.scenes.back(), "role") == "cta")
    ending =
        qm_core::Range{qm_core::Time{b.spans.back().first}, qm_core::Time{b.spans.back().second}};
  json kit_notes = json::array();
  for (auto& note : kit_apply::apply_kit_assets(host, ending)) kit_notes.push_back(std::move(note));
  // Comes after the kit's assets, so clips they add are among the new ones looked at, and before
  // the general design fixes, whose report goes into the answer.
  if (auto lifted = b.fix_new_words(); !lifted) return std::unexpected(std::move(lifted.error()));
  auto fixed = design_fix::auto_fix(host);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  std::size_t unplaced = 0;
  auto merged = host.with_project([&](Document& d) -> Answer {
    // Must come after the last edit: a step made later would stay a separate undo. From here one
    // undo takes back the whole build.
    d.squash_since(b.depth, kLabel);
    unplaced = count_unplaced_media(d.project());
    return json();
  });
  if (!merged) return std::unexpected(std::move(merged.error()));
  host.project_changed();

  const json need_you = need_you_notes(*fixed, b.brief, unplaced, std::move(b.build_notes));
  // `look` is null when none was picked. The seconds come from the planned total in microseconds,
  // rounded to a tenth: 23460000 / 100000 = 234.6, rounded to 235, gives 23.5.
  const json out{{"auto_fixed", fixed->fixes_applied},
                 {"brand_kit", kit_notes},
                 {"fixed_rules", fixed->fixed_rules},
                 {"look", b.look ? json(b.look->id) : json(nullptr)},
                 {"need_you", need_you},
                 {"next", kNext},
                 {"ok", true},
                 {"scenes", b.lines},
                 {"score", fixed->score_after},
                 {"seconds", std::round(static_cast<double>(b.total_us) / 100000.0) / 10.0}};
  return dispatch::json_text_result(out);
}

// Role and seconds are optional because `scene_seconds` falls back to the reading time without
// them.
json scene_schema() {
  return json{{"type", "object"},
              {"required", {"id", "fill"}},
              {"properties",
               {{"id", {{"type", "string"}}},
                {"role", {{"type", "string"}}},
                {"seconds", {{"type", "number"}, {"description", "Default: time to read."}}},
                {"fill", {{"type", "object"}}},
                {"extra",
                 {{"type", "object"},
                  {"description", "Small item on top: {id, fill} from role extra."}}}}}};
}

}  // namespace

// Checks and times a plan without a host or any edit, with explainer steps always expanded. The
// kit's words are not filled in, and the seconds are own lengths before any scaling, given even
// when there are fixes.
PlanCheck check_explainer_plan(json scenes, std::string_view brief, const Aspect& aspect) {
  PlanCheck out;
  out.scenes = expand_explainer_steps(std::move(scenes), true);
  const std::vector<presets::SavedPreset> saved = presets::saved_presets();
  out.fixes = check_scenes(out.scenes, brief, aspect, true, saved);
  for (const json& scene : out.scenes) out.seconds.push_back(scene_seconds(scene, saved));
  return out;
}

// The aspect and the scenes are required here just as `build_scenes` insists on them.
nlohmann::json scenes_build_definition() {
  return tools::tool_entry(
      "scenes_build",
      "Builds the whole video from scenes, with music and checks. Each scene: the id from "
      "presets_choose and every `fill` blank in real words, or \"\". If it returns `fix`, do "
      "what each item says. Calling again replaces the build.",
      json{{"type", "object"},
           {"required", {"aspect", "scenes"}},
           {"properties",
            {{"aspect", {{"type", "string"}, {"enum", {"9:16", "16:9", "1:1", "4:5"}}}},
             {"brief",
              {{"type", "string"}, {"description", "The person's request, word for word."}}},
             {"explains", {{"type", "boolean"}}},
             {"seconds", {{"type", "number"}, {"description", "Whole video, if asked."}}},
             {"direction",
              {{"type", "string"},
               {"description", "midnight-tech, signal, aurora, warm-film or pop-block."}}},
             {"music",
              {{"type", "string"},
               {"description", "One word: energetic, tech, warm, minimal, playful, cinematic."}}},
             {"scenes", {{"type", "array"}, {"items", scene_schema()}}}}}});
}

// The depth is read before the build starts, so rolling back to it removes exactly the build's
// steps. A `fix` answer or a held storyboard counts as success and skips the rollback.
Answer scenes_build(ToolHost& host, const nlohmann::json& args) {
  // Whatever the build applied before failing is taken back, in however many steps.
  auto depth = host.with_project([](Document& d) -> Answer { return d.undo_steps().size(); });
  if (!depth) return std::unexpected(std::move(depth.error()));
  Answer built = build_scenes(host, args);
  if (built) return built;
  (void)host.with_project([&](Document& d) -> Answer {
    (void)d.roll_back_to(depth->get<std::size_t>());
    return json();
  });
  // Tells the host after the rollback, and the build's own error is what the caller gets, whether
  // or not the rollback worked.
  host.project_changed();
  return built;
}

}  // namespace qm_mcp::choose::scenes
