/*
 * Turns a template and its fill into scene plans, works out the values that presets need, and
 * applies edits through the host. Planning needs no host: plan_scenes() gathers transcript lines
 * and cuts, has choose_shot() pick a look, and leaves flags that unused_fill_keys() reads later.
 * Edits from here go through apply_command_via_host(), which runs a batch of commands and then
 * tells the host the project changed. align_top() and punch_in() read a project snapshot first,
 * compute a position from it, and send that as one command. Host and id failures come back as
 * error text in std::expected.
 */
#include <algorithm>
#include <cmath>
#include <set>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/catalog/templates.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/edit/project_text.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "tools/design_review/project_steps.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/presets/presets.hpp"
#include "tools/text/unbuilt_tools.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "tools/project_template/project_template.hpp"

namespace qm_mcp::project_template {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::model::media::MediaKind;

std::expected<Project, std::string> project_snapshot(ToolHost& host) {
  return project_steps::open_project_copy(host);
}

// Puts the command name in front of the error, so that a caller preparing several commands can
// tell which one was refused.
std::expected<CommandCall, std::string> make_command_call(std::string_view name, const json& args) {
  auto call = dispatch::read_command(name, args);
  if (!call) return std::unexpected(std::string(name) + ": " + call.error());
  return std::move(*call);
}

// Runs the calls inside one with_project() callback, which fills `added` by reference. On failure
// it returns before project_changed(), and anything already collected in `added` is dropped.
std::expected<std::vector<std::string>, std::string> apply_command_via_host(
    ToolHost& host, std::span<const CommandCall> calls) {
  std::vector<std::string> added;
  auto ran = host.with_project([&](qm_core::edit::Document& d) {
    return project_steps::step_apply_template(d, calls, added);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  host.project_changed();
  return added;
}

// Views the single call as a one-element span without copying it; the span is used only until this
// function returns.
std::expected<std::vector<std::string>, std::string> apply_call(ToolHost& host,
                                                                const CommandCall& call) {
  return apply_command_via_host(host, std::span<const CommandCall>(&call, 1));
}

// All or nothing: the first text that doesn't parse ends the call with its error. Otherwise order
// and duplicates are kept, and empty input gives an empty list.
std::expected<std::vector<qm_core::ClipId>, std::string> clip_ids_of(
    std::span<const std::string> texts) {
  std::vector<qm_core::ClipId> out;
  for (const auto& text : texts) {
    auto id = qm_core::ClipId::parse(text);
    if (!id) return std::unexpected(std::move(id.error()));
    out.push_back(*id);
  }
  return out;
}

// Anything that isn't an object, null included, gives an empty map.
std::map<std::string, qm_core::rec::JsonValue> preset_values(const json& values) {
  std::map<std::string, qm_core::rec::JsonValue> out;
  if (values.is_object())
    for (const auto& [key, value] : values.items()) out.emplace(key, value);
  return out;
}

// The arguments are read before the host is touched, so ones that can't be read leave the project
// as it was.
std::expected<std::vector<std::string>, std::string> apply_named(ToolHost& host,
                                                                 std::string_view name,
                                                                 const json& args) {
  auto call = make_command_call(name, args);
  if (!call) return std::unexpected(std::move(call.error()));
  return apply_command_via_host(host, std::span<const CommandCall>(&*call, 1));
}

// Folds two kinds of failure into one: an error from run_tool(), and an answer that arrives
// normally but is flagged isError. For the second, the message is the text of the first content
// item, or "<name> failed" when that is missing or empty.
std::expected<json, std::string> run_other_tool(ToolHost& host, std::string_view name, json args) {
  // A tool this server doesn't offer would otherwise run as an unknown edit command.
  if (!text::catalogue_offers(name) && !dispatch::is_edit_command(name))
    return std::unexpected(std::string(name) + " isn't available in this tool server");
  auto answer = dispatch::run_tool(host, name, std::move(args));
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The is_object() test has to come first, because value() throws on JSON that isn't an object.
  if (answer->is_object() && answer->value("isError", false)) {
    std::string text;
    if (const json* content = answer->contains("content") ? &(*answer)["content"] : nullptr;
        content && content->is_array() && !content->empty() && (*content)[0].contains("text") &&
        (*content)[0]["text"].is_string())
      text = (*content)[0]["text"].get<std::string>();
    return std::unexpected(text.empty() ? std::string(name) + " failed" : text);
  }
  return std::move(*answer);
}

// Reads the JSON that a tool answer carries as text in its first content item. Parsing runs with
// exceptions off, so malformed text gives null, the same result as having no text at all.
json answer_report(const json& answer) {
  const json::json_pointer first("/content/0/text");
  if (!answer.contains(first) || !answer.at(first).is_string()) return nullptr;
  json report = json::parse(answer.at(first).get<std::string>(), nullptr, false);
  return report.is_discarded() ? json(nullptr) : report;
}

// A given id matches media of any kind, with or without a transcript. Without an id, the first
// video whose transcript has words is taken. The result points into `media`, so that storage must
// outlive it.
const MediaRef* find_take(std::span<const MediaRef> media, const std::optional<std::string>& id) {
  for (const MediaRef& m : media) {
    if (id) {
      if (m.id.to_string() == *id) return &m;
    } else if (m.kind == MediaKind::video && m.transcript && !m.transcript->words.empty()) {
      return &m;
    }
  }
  return nullptr;
}

// An `option` key naming a usable shot wins outright; one that matches none is ignored and scoring
// decides. A shot scores its required slots plus its values that the fill has text for, so two
// slots and one filled value make 3. Returns null when no shot is usable.
const tpl::TemplateShot* choose_shot(const tpl::TemplateScene& scene, const tpl::JsonMap& fill,
                                     bool person_ready, std::uint64_t seed,
                                     std::uint64_t position) {
  const auto usable = tpl::usable_shots(scene, fill, person_ready);
  if (auto named = fill.find("option"); named != fill.end() && named->second.get().is_string()) {
    const auto& key = named->second.get().get_ref<const std::string&>();
    for (const tpl::TemplateShot* shot : usable)
      if (tpl::template_item_key(*shot) == key) return shot;
  }
  if (usable.empty()) return nullptr;
  auto score = [&](const tpl::TemplateShot& shot) {
    std::size_t s = shot.required_slots.size();
    for (const auto& [variable, blank] : shot.values)
      if (tpl::json_text_field(fill, blank)) ++s;
    return s;
  };
  std::size_t best = 0;
  for (const tpl::TemplateShot* shot : usable) best = std::max(best, score(*shot));
  std::vector<const tpl::TemplateShot*> candidates;
  for (const tpl::TemplateShot* shot : usable)
    if (score(*shot) == best) candidates.push_back(shot);
  // Ties are shared out by position: with three candidates and seed 7, position 2 takes index 0
  // and position 3 takes index 1. The list can't be empty here, since `best` came from one of the
  // same shots.
  return candidates[(seed + position) % candidates.size()];
}

// A known height with an unknown width counts as portrait; an unknown height or a square doesn't.
// aspect_for_take() applies the same test to its take.
bool is_portrait(const MediaRef& media) {
  return media.height && (!media.width || *media.width < *media.height);
}

namespace {

// The whole text must be a finite number: "16" gives 16, while "16x", empty text and out-of-range
// values give 0. stod() throws for the last two, hence the catch.
double leading_number(std::string_view text) {
  try {
    std::size_t used = 0;
    const std::string s(text);
    double v = std::stod(s, &used);
    return used == s.size() && std::isfinite(v) ? v : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Only a wide aspect gives way to a portrait take: "16:9" becomes "9:16", while "1:1" and "4:5"
// stay. Without a take or a colon, the aspect is returned unchanged.
std::string aspect_for_take(std::string_view aspect, const MediaRef* take) {
  const bool portrait = take && take->height && (!take->width || *take->height > *take->width);
  const auto colon = aspect.find(':');
  if (colon == std::string_view::npos) return std::string(aspect);
  const double w = leading_number(aspect.substr(0, colon));
  const double h = leading_number(aspect.substr(colon + 1));
  return portrait && w > h ? std::string("9:16") : std::string(aspect);
}

// The starting value is fixed, so the same text gives the same seed and shot picks based on it can
// be repeated.
std::uint64_t template_seed(std::string_view text) {
  return qm_core::edit::project_text::fnv1a(0xcbf29ce484222325ull, text);
}

// Plans follow the template's scene order, and scenes absent from the fill are skipped. `position`
// keeps the template index, so filling scenes 0 and 2 gives positions 0 and 2. `plan.scene` points
// into `t`, which must outlive the plans.
std::vector<ScenePlan> plan_scenes(const tpl::ProjectTemplate& t, const tpl::TemplateFill& fill,
                                   std::span<const tpl::PhraseLine> lines,
                                   std::span<const Word> words, bool cutout, std::uint64_t seed) {
  std::vector<ScenePlan> plans;
  for (std::size_t i = 0; i < t.scenes.size(); ++i) {
    const tpl::TemplateScene& scene = t.scenes[i];
    auto entry = fill.scenes.find(scene.id);
    if (entry == fill.scenes.end()) continue;
    ScenePlan plan;
    plan.scene = &scene;
    plan.position = i;
    plan.fill = entry->second;
    // Lines keep the order json_lines_field() gives, repeats included; a number with no matching
    // line is dropped silently.
    for (std::uint64_t n : tpl::json_lines_field(plan.fill)) {
      auto line = std::find_if(lines.begin(), lines.end(),
                               [&](const tpl::PhraseLine& l) { return l.line_number == n; });
      if (line != lines.end()) plan.lines.push_back(*line);
    }
    for (const tpl::PhraseLine& line : plan.lines) {
      // A line's words always come from the same transcript; a damaged one reads no further.
      const std::size_t first = std::min(line.first_word, words.size());
      // Using `first` as the lower bound keeps `end - first` from wrapping below zero. With 10
      // words, a line covering 8 to 15 reads 8 to 10, and one starting at 12 reads nothing.
      const std::size_t end = std::clamp(line.end_word, first, words.size());
      const auto line_words = words.subspan(first, end - first);
      if (t.pace) {
        // Converts seconds to whole microseconds, so 0.5 gives 500000. The clamp comes before
        // rounding because llround() has no defined result outside the 64-bit range, whose limit
        // is about 9.22e18.
        auto to_us = [](double s) {
          if (!std::isfinite(s)) return qm_core::Time{0};
          const double us = std::clamp(s * 1e6, -9.2e18, 9.2e18);
          return qm_core::Time{static_cast<std::int64_t>(std::llround(us))};
        };
        for (const auto& chunk : tpl::caption_chunks(line_words, to_us(t.pace->beat_seconds[0]),
                                                     to_us(t.pace->beat_seconds[1]))) {
          // Both lists grow together, so in a paced template a cut and its text share an index.
          // Without a pace, `cut_texts` stays empty.
          plan.cuts.push_back({chunk.start, chunk.length});
          plan.cut_texts.push_back(chunk.text);
        }
      } else {
        for (const auto& span : tpl::speech_spans(line_words)) plan.cuts.push_back(span);
      }
    }
    plan.shot = choose_shot(scene, plan.fill, cutout, seed, i);
    // Must follow the shot choice, since it asks whether that shot shows text from the fill.
    // Having no shot counts as showing none, so the flag is then set for any paced template.
    plan.word_flag = t.pace.has_value() && !shot_shows_text(plan.fill, plan.shot);
    plans.push_back(std::move(plan));
  }
  return plans;
}

std::string look_name(const tpl::TemplateShot* shot) { return option_name(shot); }

// Finds blanks that were filled with text but that nothing in the plan reads. `lines` and `option`
// are skipped because plan_scenes() and choose_shot() use them directly.
std::vector<std::string> unused_fill_keys(const ScenePlan& plan) {
  // These maps go from a preset's variable to the name of a blank, so the fill key is compared
  // with the mapped value, not the map key.
  const auto reads = [](const std::map<std::string, std::string>& values, const std::string& key) {
    return std::ranges::any_of(values, [&](const auto& v) { return v.second == key; });
  };
  std::vector<std::string> out;
  for (const auto& [key, value] : plan.fill) {
    if (key == "lines" || key == "option") continue;
    if (!tpl::json_text_field(plan.fill, key)) continue;
    // In a hook scene with word_flag set, `word` counts as used even though no shot value or
    // overlay names it.
    if (key == "word" && plan.scene->role == "hook" && plan.word_flag) continue;
    if (plan.shot &&
        (plan.shot->work == key || reads(plan.shot->values, key) ||
         std::ranges::find(plan.shot->required_slots, key) != plan.shot->required_slots.end()))
      continue;
    if (std::ranges::any_of(plan.scene->overlays,
                            [&](const tpl::TemplateOverlay& o) { return reads(o.values, key); }))
      continue;
    out.push_back(key);
  }
  return out;
}

json fill_json(const tpl::JsonMap& fill) {
  json out = json::object();
  for (const auto& [key, value] : fill) out[key] = value.get();
  return out;
}

// Text values of the preset that the shot doesn't map are set to "", which overrides their
// defaults. Mapped ones whose blank has no text are left out instead. For an unknown preset, just
// the filled values are written, as plain text.
json shot_values(std::string_view preset, const std::map<std::string, std::string>& values,
                 const tpl::JsonMap& fill, std::span<const MediaRef> media) {
  json out = json::object();
  const auto* entry = qm_core::catalog::presets::find(preset);
  if (entry) {
    for (const auto& v : entry->values)
      if (v.kind == "text" && !values.contains(v.name)) out[v.name] = "";
  }
  for (const auto& [variable, blank] : values) {
    auto text = tpl::json_text_field(fill, blank);
    if (!text) continue;
    bool media_list = false;
    if (entry)
      for (const auto& v : entry->values)
        media_list = media_list || (v.name == variable && v.kind == "media_list");
    if (media_list) {
      // A media_list value takes an array of paths, while the fill holds a media id. If no media
      // has that id, the text itself is passed on as the path.
      std::string path = *text;
      for (const MediaRef& m : media)
        if (m.id.to_string() == *text) path = m.path;
      out[variable] = json::array({path});
    } else {
      out[variable] = *text;
    }
  }
  return out;
}

bool shot_shows_text(const tpl::JsonMap& fill, const tpl::TemplateShot* shot) {
  if (!shot) return false;
  for (const auto& [variable, blank] : shot->values)
    if (tpl::json_text_field(fill, blank)) return true;
  return false;
}

// The phrase goes into a single text value, the first of `model`, `heading` and `text` that the
// preset has; other text values are emptied so that it isn't shown twice. An unknown preset gives
// an empty object, and kinds not handled below are left out.
json title_values(std::string_view preset, std::string_view phrase, std::string_view font,
                  double seconds, double width_share) {
  json out = json::object();
  const auto* entry = qm_core::catalog::presets::find(preset);
  if (!entry) return out;
  std::string chosen;
  for (const char* name : {"model", "heading", "text"}) {
    for (const auto& v : entry->values)
      if (v.kind == "text" && v.name == name && chosen.empty()) chosen = name;
  }
  // Length of the longest word, counted in bytes and split at spaces: "big launch" gives 6.
  // Letters outside ASCII count more than once in UTF-8.
  std::size_t longest = 0, run = 0;
  for (char c : phrase) {
    run = c == ' ' ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  for (const auto& v : entry->values) {
    if (v.kind == "seconds") {
      out[v.name] = seconds;
    } else if (v.kind == "slider" && v.name == "size") {
      const json& d = v.default_value.get();
      const double base = d.is_number() ? d.get<double>() : 0.5;
      // Longer words get a smaller size, but never below the preset's default. With width_share 1,
      // words of up to 8 bytes give 1.0, and one of 10 gives 0.8.
      out[v.name] = std::max(
          base, 8.0 * width_share / static_cast<double>(std::max<std::size_t>(8, longest)));
    } else if (v.kind == "text") {
      out[v.name] = v.name == chosen ? std::string(phrase) : std::string();
    } else if (v.kind == "list") {
      out[v.name] = "";
    } else if (v.kind == "font") {
      out[v.name] = font;
    }
  }
  return out;
}

// Moves the clips together by one offset, which keeps their spacing. With tops at 0.3 and 0.5 and
// a target of 0.1, dy is -0.2 and they land at 0.1 and 0.3. The ids are parsed before anything is
// applied, so a bad one changes nothing.
std::expected<void, std::string> align_top(ToolHost& host, const std::vector<std::string>& ids,
                                           float target) {
  auto project = project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));
  float top = 1.0f;
  qm_core::commands::clip::clips_nudge::ClipsNudge nudge;
  for (const auto& id : ids) {
    auto read = qm_core::ClipId::parse(id);
    if (!read) return std::unexpected(std::move(read.error()));
    nudge.clip_ids.push_back(*read);
  }
  for (const auto& c : project->timeline.clips)
    if (std::ranges::find(ids, c.id.to_string()) != ids.end()) top = std::min(top, c.transform.y);
  nudge.dy = static_cast<float>(static_cast<double>(target) - static_cast<double>(top));
  auto applied = apply_call(host, nudge);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return {};
}

// Enlarges a clip around a face, with `variation` cycling through the scales so that successive
// cuts can differ: 4 picks 1.3. The default centre stays when the clip, its media or any faces
// can't be found.
std::expected<void, std::string> punch_in(ToolHost& host, const std::string& clip_id,
                                          std::uint64_t variation) {
  auto project = project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));
  static constexpr double scales[] = {1.2, 1.3, 1.25};
  const double s = scales[variation % 3];
  double cx = 0.5, cy = 0.35;
  for (const auto& c : project->timeline.clips) {
    if (c.id.to_string() != clip_id || !c.media_id) continue;
    const MediaRef* m = nullptr;
    for (const auto& item : project->media)
      if (item.id == *c.media_id) m = &item;
    if (!m || m->faces.empty()) break;
    // Converts the clip's start within its source to seconds, the unit it is compared in with the
    // face times. The nearest face wins, and on a tie the earlier entry stays.
    const double at = static_cast<double>(c.source_in.us) / 1e6;
    const auto* best = &m->faces.front();
    for (const auto& f : m->faces)
      if (std::abs(f.t - at) < std::abs(best->t - at)) best = &f;
    cx = best->x;
    cy = best->y;
  }
  // Keeps the offset between -(s - 1) and 0, so the enlarged picture still covers the whole frame.
  // At scale 1.3 a centre of 0.5 gives -0.15, and the picture runs from -0.15 to 1.15.
  auto offset = [&](double centre) { return -std::min(s - 1, std::max(0.0, centre * (s - 1))); };
  auto id = qm_core::ClipId::parse(clip_id);
  if (!id) return std::unexpected(std::move(id.error()));
  qm_core::commands::clip::clip_modify::ClipModify zoom;
  zoom.clip_ids = {*id};
  zoom.width = static_cast<float>(s);
  zoom.height = static_cast<float>(s);
  zoom.x = static_cast<float>(offset(cx));
  zoom.y = static_cast<float>(offset(cy));
  auto applied = apply_call(host, zoom);
  if (!applied) return std::unexpected(std::move(applied.error()));
  return {};
}

}  // namespace qm_mcp::project_template
