/*
 * Answers the project template tools, from listing media and templates to checking, drafting,
 * building and changing a video. call picks a handler by tool name; building, setting a scene and
 * drafting all end in build_from_template, which passes topic and recording templates to their own
 * builders and handles takes itself. No state is held here between calls: scene tools read the
 * template use stored on the project, change or describe its fill, and a change rebuilds the whole
 * video. A take's build reads an undo mark before its first edit, so a failure rolls back to it
 * and a success is folded under one label. Problems a caller can mend come back as an "ok": false
 * answer with a fix list, other failures as an error text.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "qm/core/catalog/template_fill_check.hpp"
#include "qm/core/catalog/templates.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/assets/listing.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/review.hpp"
#include "tools/design_review/project_steps.hpp"
#include "tools/json_access.hpp"
#include "tools/project_template/project_template.hpp"

namespace qm_mcp::project_template {

using nlohmann::json;
using qm_core::model::media::MediaKind;

namespace {

constexpr std::string_view not_built_text = "This project wasn't built from a template.";

Answer answer_of(const json& value) { return dispatch::json_text_result(value); }

json seconds_pair(const tpl::SecondsSpan& s) {
  json out = json::array();
  for (double v : s) out.push_back(std::isfinite(v) ? json(v) : json(nullptr));
  return out;
}

double one_decimal(std::int64_t us) {
  // Rounds in tenths of a second: 2,340,000 µs is 23.4 tenths, which becomes 23 and then 2.3.
  return std::round(static_cast<double>(us) / 100'000.0) / 10.0;
}

// Lists every id in the catalogue, drafts included, so the caller can retry with a valid one.
std::string missing_template_text(std::string_view id) {
  std::string ids;
  for (const auto& t : tpl::all()) {
    if (!ids.empty()) ids += ", ";
    ids += t.id;
  }
  return fmt::format("No template \"{}\". Use one of: {}.", id, ids);
}

std::string_view kind_name(MediaKind kind) {
  return kind == MediaKind::video ? "video" : kind == MediaKind::audio ? "audio" : "image";
}
// These names have to match the text form of TrackKind, because media_overview compares them with
// track_json_text to find where a track ends. A kind that is neither video nor audio is treated as
// an image.
std::string_view track_name(MediaKind kind) {
  return kind == MediaKind::video ? "broll" : kind == MediaKind::audio ? "music" : "images";
}
std::string_view source_name(tpl::TemplateSource s) {
  return s == tpl::TemplateSource::take        ? "take"
         : s == tpl::TemplateSource::recording ? "recording"
                                               : "topic";
}

// `slot` is a path such as "scene.blank", or a bare name such as "take" when the problem isn't in
// a scene.
json fix_item(std::string slot, std::string problem, std::string action) {
  return json{
      {"slot", std::move(slot)}, {"problem", std::move(problem)}, {"do", std::move(action)}};
}

// ---- media_overview ----

std::string track_json_text(qm_core::model::clip::TrackKind track) {
  // get<std::string> throws unless the track's tree is a string, so TrackKind has to be written as
  // text.
  return qm_core::rec::to_tree(track).get<std::string>();
}

Answer media_overview(ToolHost& host) {
  auto project = project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));
  // Holds the next free start for each track, in µs. It is filled the first time a track is needed
  // and moved on after each file, so the suggested starts don't overlap.
  std::map<std::string, std::int64_t> next_start;
  json media = json::array();
  for (const MediaRef& m : project->media) {
    // Entries whose path starts with "qm:" are left out of the list, and so out of the count too.
    if (m.path.starts_with("qm:")) continue;
    json e = json::object();
    e["id"] = m.id.to_string();
    // Both separators are looked for, so a path written with backslashes is cut to its file name
    // as well.
    const auto slash = m.path.find_last_of("/\\");
    e["file"] = slash == std::string::npos ? m.path : m.path.substr(slash + 1);
    e["kind"] = kind_name(m.kind);
    e["seconds"] = m.duration ? json(one_decimal(m.duration->us)) : json(nullptr);
    const std::string track(track_name(m.kind));
    e["track"] = track;
    auto slot = next_start.find(track);
    if (slot == next_start.end()) {
      std::int64_t end = 0;
      // The clips are scanned once per track, for the latest end among them. If the music clips
      // end at 12 s, two songs of 30 s and 20 s get starts of 12,000,000 and 42,000,000.
      for (const auto& c : project->timeline.clips)
        if (track_json_text(c.track) == track) end = std::max(end, c.start.us + c.duration.us);
      slot = next_start.emplace(track, end).first;
    }
    e["start"] = slot->second;
    // A file without a known duration reserves 5 s, so that the next one on its track doesn't get
    // the same start.
    slot->second += m.duration ? m.duration->us : 5'000'000;
    std::vector<tpl::PhraseLine> lines;
    if (m.transcript) lines = tpl::phrase_lines(m.transcript->words);
    if (!lines.empty()) {
      json texts = json::array();
      for (const auto& l : lines)
        texts.push_back(fmt::format("{}. [{:.1f}s] {}", l.line_number,
                                    static_cast<double>(l.end.us - l.start.us) / 1e6, l.text));
      e["lines"] = std::move(texts);
    } else if (m.kind == MediaKind::video && m.has_audio) {
      e["transcribed"] = false;
    }
    media.push_back(std::move(e));
  }
  json out = json::object();
  out["count"] = media.size();
  out["place"] = media.empty()
                     ? "The project's Media is empty."
                     : "These are all the project's files. Put one on the timeline with "
                       "clip_add_from_media {media_id: its id, track: its track, start: its "
                       "start}: with those starts they play in turn, after what's on the "
                       "timeline. Don't ask the person for paths.";
  // Taken before `media` is moved into the answer, since the library text below still needs the
  // number.
  const std::size_t count = media.size();
  out["media"] = std::move(media);
  const auto library = host.brand_kits_dir().parent_path();
  std::error_code ec;
  // The error_code form doesn't throw when the folder can't be read; the library hint is then
  // simply left out.
  if (!library.empty() && std::filesystem::is_directory(library, ec)) {
    const auto files = qm_library::assets::list_assets(library, {}).size();
    if (files > 0)
      out["library"] = fmt::format(
          "The person's asset library has {} files{}. When they mean those (\"the library\", or "
          "files not listed here), call library_assets now and media_add {{path}} for each one "
          "they asked for. Don't ask the person for paths or permission.",
          files, count > 0 ? " more" : "");
  }
  return answer_of(out);
}

// ---- project_template_list and project_template_get ----

bool has_footage_slot(const tpl::ProjectTemplate& t) {
  for (const auto& s : t.scenes)
    for (const auto& [name, slot] : s.slots)
      if (slot.kind == tpl::SlotKind::footage) return true;
  return false;
}

Answer template_list(const json& args) {
  // The variable only has to be set: any value turns drafts on, even "0".
  const bool drafts = tools::true_member(args, "drafts") || std::getenv("QM_TEMPLATE_DRAFTS");
  json entries = json::array();
  for (const auto& t : tpl::all()) {
    if (!drafts && t.status != tpl::TemplateStatus::shipped) continue;
    entries.push_back(
        json{{"id", t.id},
             {"name", t.name},
             {"use_when", t.use_when},
             {"aspect", t.aspect},
             {"seconds", seconds_pair(t.length_s)},
             {"status", t.status == tpl::TemplateStatus::shipped ? "shipped" : "draft"},
             {"footage", has_footage_slot(t)},
             {"source", source_name(t.source)}});
  }
  json out = json::object();
  // Set before the entries are moved out, because it depends on whether there are any.
  out["next"] = entries.empty() ? "No template is ready yet. Use the guide to build this by hand."
                                : "Pick one, then project_template_get.";
  out["templates"] = std::move(entries);
  return answer_of(out);
}

// Builds the one-line help for a blank. A words slot with a minimum of 2, a maximum of 5 and the
// hint "Name" reads "Name (2-5 words, required)"; limits the slot doesn't give fall back to the
// numbers below.
std::string blank_description(const tpl::TemplateSlot& slot) {
  std::string limits;
  switch (slot.kind) {
    case tpl::SlotKind::transcript_lines:
      limits = fmt::format("up to {} line numbers", slot.max.value_or(1));
      break;
    case tpl::SlotKind::words:
      limits = fmt::format("{}-{} words", slot.min.value_or(1), slot.max.value_or(9));
      break;
    case tpl::SlotKind::list:
      limits =
          fmt::format("{}-{} items, comma separated", slot.min.value_or(1), slot.max.value_or(9));
      break;
    case tpl::SlotKind::number:
      limits = "a number";
      break;
    case tpl::SlotKind::footage:
      limits = "media id";
      break;
  }
  return fmt::format("{} ({}, {})", slot.hint, limits, slot.required ? "required" : "optional");
}

// Shown when a template has no example of its own. "<media id>" is text for the caller to replace
// with an id from media_overview.
json default_example_fill() {
  return json{{"scenes",
               {{"hook", {{"lines", {3}}, {"word", "STOP"}}},
                {"product", {{"lines", {4, 5}}, {"footage", "<media id>"}, {"label", "Free"}}},
                {"cta", {{"lines", {9}}}}}}};
}

Answer template_get(const json& args) {
  const std::string id = tools::text_or_empty(args, "id");
  const tpl::ProjectTemplate* t = tpl::find(id);
  if (!t) return std::unexpected(missing_template_text(id));
  const bool form = tools::true_member(args, "form");
  json scenes = json::array();
  for (const auto& s : t->scenes) {
    json blanks = json::object();
    for (const auto& [name, slot] : s.slots) blanks[name] = blank_description(slot);
    // "slots" is present in every scene but null unless "form" is asked for, in which case it
    // carries the full slot records next to the readable blanks.
    json slots = nullptr;
    if (form) {
      slots = json::object();
      for (const auto& [name, slot] : s.slots) slots[name] = qm_core::rec::to_tree(slot);
    }
    scenes.push_back(json{{"scene", s.id},
                          {"required", s.required},
                          {"seconds", seconds_pair(s.seconds)},
                          {"blanks", std::move(blanks)},
                          {"slots", std::move(slots)}});
  }
  json out = json::object();
  out["id"] = t->id;
  out["seconds"] = seconds_pair(t->length_s);
  out["scenes"] = std::move(scenes);
  out["example_fill"] = t->example_fill.is_null() ? default_example_fill() : t->example_fill.get();
  // A topic template is built without a take, so the caller is sent straight to the check without
  // looking at the media first.
  out["next"] = t->source == tpl::TemplateSource::topic
                    ? "project_template_build with mode check, every blank filled."
                    : "media_overview, then project_template_build with mode check.";
  return answer_of(out);
}

// ---- project_template_build ----

std::expected<tpl::TemplateFill, std::string> read_fill(const json& value) {
  // Turns loose JSON into the typed fill. It serves both a caller's argument and the fill stored
  // on the project, and passes on only the message of an error.
  auto fill = qm_core::rec::from_tree<tpl::TemplateFill>(value);
  if (!fill) return std::unexpected(std::move(fill.error().message));
  return std::move(*fill);
}

Answer template_build(ToolHost& host, const json& args) {
  const std::string id = tools::text_or_empty(args, "id");
  // Tested here although build_from_template tests it again, because this message lists the valid
  // ids.
  if (!tpl::find(id)) return std::unexpected(missing_template_text(id));
  const std::string brief = tools::text_or_empty(args, "brief");
  const json* given = tools::member(args, "fill");
  // A missing "fill" is read as an empty object, so the caller gets the check's list of problems
  // instead of a parse error.
  auto fill = read_fill(given ? *given : json::object());
  if (!fill)
    return std::unexpected("fill should be {\"scenes\": {\"hook\": {\"lines\": [1]}}}: " +
                           fill.error());
  const bool replace = tools::true_member(args, "replace");
  const std::string* mode = tools::text_member(args, "mode");
  // Any other mode, or none, only checks; a build has to be asked for by name.
  const bool build = mode && *mode == "build";
  if (build && review::is_agent_call(host)) {
    // An agent's build isn't run here. The same arguments go through a check first, and that
    // answer is handed to hold_template_build with the original call. An error returns at once,
    // whereas a fix list is still an answer and is passed on.
    auto checked = build_from_template(host, id, brief, *fill, false, replace);
    if (!checked) return checked;
    return review::hold_template_build(host, args, *checked);
  }
  return build_from_template(host, id, brief, *fill, build, replace);
}

// ---- the scene tools ----

struct BuiltFrom {
  Project project;
  qm_core::model::presentation::TemplateUse use;
  tpl::TemplateFill fill;
};

std::expected<BuiltFrom, std::string> built_from(ToolHost& host) {
  auto project = project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!project->presentation.template_use) return std::unexpected(std::string(not_built_text));
  // Copied out of the snapshot because the project itself is moved into the result below.
  auto use = *project->presentation.template_use;
  auto fill = read_fill(use.fill.get());
  if (!fill) return std::unexpected(std::move(fill.error()));
  return BuiltFrom{std::move(*project), std::move(use), std::move(*fill)};
}

// Changes one scene in the stored fill and rebuilds the whole video from it. Scenes that aren't
// named keep their blanks, and the id and brief come from the stored use.
Answer scene_set(ToolHost& host, const json& args) {
  auto built = built_from(host);
  if (!built) return std::unexpected(std::move(built.error()));
  const json* blanks = tools::member(args, "fill");
  // An explicit null counts as no blanks given; any other value that isn't an object is refused
  // before the fill is touched.
  if (blanks && !blanks->is_null() && !blanks->is_object())
    return std::unexpected(std::string("fill should be an object of the scene's blanks"));
  const std::string scene = tools::text_or_empty(args, "scene");
  tpl::TemplateFill fill = std::move(built->fill);
  if (tools::true_member(args, "remove")) {
    // Erasing a scene the fill doesn't have changes nothing, but the video is still rebuilt.
    fill.scenes.erase(scene);
  } else {
    // The index operator creates the scene when it's absent, which is how a left-out scene is
    // added. Given blanks are merged over the old ones: setting "label" leaves "lines" as it was.
    tpl::JsonMap& target = fill.scenes[scene];
    if (blanks && blanks->is_object())
      for (const auto& [key, value] : blanks->items()) target[key] = value;
    // Written after the blanks, so this argument wins over an "option" inside "fill".
    if (const std::string* option = tools::text_member(args, "option"))
      target["option"] = json(*option);
  }
  // `replace` is true because the timeline already holds the earlier build, whose clips would
  // otherwise stop this one with a question.
  return build_from_template(host, built->use.id, built->use.brief, fill, true, true);
}

Answer scene_options(ToolHost& host, const json& args) {
  auto built = built_from(host);
  if (!built) return std::unexpected(std::move(built.error()));
  const tpl::ProjectTemplate* t = tpl::find(built->use.id);
  if (!t) return std::unexpected(std::string("no such template"));
  // Stays empty when the fill names no take, or when that take is gone or has no transcript; the
  // scenes are still described.
  std::vector<tpl::PhraseLine> lines;
  if (built->fill.take)
    for (const MediaRef& m : built->project.media)
      if (m.id.to_string() == *built->fill.take && m.transcript)
        lines = tpl::phrase_lines(m.transcript->words);
  const std::string* only = tools::text_member(args, "scene");
  // Declared outside the loop because `fill` below may refer to it for a scene the stored fill
  // leaves out.
  const tpl::JsonMap empty;
  json rows = json::array();
  for (std::size_t i = 0; i < t->scenes.size(); ++i) {
    const tpl::TemplateScene& s = t->scenes[i];
    if (only && s.id != *only) continue;
    auto entry = built->fill.scenes.find(s.id);
    const tpl::JsonMap& fill = entry == built->fill.scenes.end() ? empty : entry->second;
    // The index of the first scene with this id, so scenes that share an id are given the same
    // position.
    std::size_t position = i;
    for (std::size_t k = 0; k < t->scenes.size(); ++k)
      if (t->scenes[k].id == s.id) {
        position = k;
        break;
      }
    // May be null, so "in_use" tests it before comparing keys.
    const tpl::TemplateShot* chosen = choose_shot(s, fill, true, built->use.seed, position);
    json options = json::array();
    for (const auto& shot : s.shots) {
      // The required blanks this look still lacks, given the scene's present fill. An empty list
      // means that none is missing.
      json needs = json::array();
      for (const auto& name : shot.required_slots)
        if (!tpl::json_text_field(fill, name)) needs.push_back(name);
      options.push_back(json{
          {"key", tpl::template_item_key(shot)},
          {"name", look_name(&shot)},
          {"in_use", chosen && tpl::template_item_key(*chosen) == tpl::template_item_key(shot)},
          {"needs", std::move(needs)},
          {"needs_cut_out", shot.needs == "person"}});
    }
    json shown = fill_json(fill);
    // "option" selects a look and isn't one of the scene's blanks, so it's kept out of the values
    // shown.
    shown.erase("option");
    json blank = json::array();
    for (const auto& [name, slot] : s.slots) {
      // Only blanks a person can type are listed here. The picked phrases go out under "lines",
      // and footage is seen only in "fill".
      if (slot.kind != tpl::SlotKind::words && slot.kind != tpl::SlotKind::list &&
          slot.kind != tpl::SlotKind::number)
        continue;
      auto value = tpl::json_text_field(fill, name);
      blank.push_back(json{
          {"name", name}, {"hint", slot.hint}, {"value", value ? json(*value) : json(nullptr)}});
    }
    json picked = json::array();
    for (std::uint64_t n : tpl::json_lines_field(fill)) picked.push_back(n);
    std::optional<std::int64_t> at;
    std::int64_t total = 0;
    for (const auto& c : built->project.timeline.clips) {
      // A scene's clips are found by their label on the Screen track. "at_us" is the earliest
      // start and "seconds" the sum of lengths, so clips of 2 s and 3 s give 5 whatever lies
      // between them.
      if (c.track != qm_core::model::clip::TrackKind::Screen || c.label != s.id) continue;
      at = at ? std::min(*at, c.start.us) : c.start.us;
      total += c.duration.us;
    }
    rows.push_back(json{{"scene", s.id},
                        {"role", s.role},
                        {"required", s.required},
                        {"in_video", entry != built->fill.scenes.end()},
                        {"options", std::move(options)},
                        {"fill", std::move(shown)},
                        {"lines", std::move(picked)},
                        {"blank", std::move(blank)},
                        {"at_us", at ? json(*at) : json(nullptr)},
                        {"seconds", static_cast<double>(total) / 1e6}});
  }
  json line_rows = json::array();
  for (const auto& l : lines) {
    json scene = nullptr;
    // The first scene in the fill's own order that uses the line is reported, even if a later one
    // picked it too; a line nobody uses gets null.
    for (const auto& [id, fill] : built->fill.scenes) {
      const auto picked = tpl::json_lines_field(fill);
      if (std::ranges::find(picked, l.line_number) != picked.end()) {
        scene = id;
        break;
      }
    }
    line_rows.push_back(json{{"n", l.line_number}, {"text", l.text}, {"scene", std::move(scene)}});
  }
  json out = json::object();
  out["template"] = t->name;
  out["scenes"] = std::move(rows);
  out["lines"] = std::move(line_rows);
  return answer_of(out);
}

// ---- project_template_draft ----

const MediaRef* pick_broll_video(std::span<const MediaRef> media, const MediaRef& take) {
  // Picks the footage for a draft. A video with the take's orientation beats one without, and
  // length decides after that: for a portrait take, a portrait clip of 5 s wins over a landscape
  // one of 60 s. An unknown duration ranks lowest within its orientation, and on an exact tie the
  // later file is taken. Returns null when nothing qualifies.
  const MediaRef* best = nullptr;
  auto key = [&](const MediaRef& m) {
    return std::pair{is_portrait(m) == is_portrait(take),
                     m.duration ? m.duration->us : std::numeric_limits<std::int64_t>::min()};
  };
  for (const MediaRef& m : media) {
    // The path is compared as well as the id, because the take's file may be in the media twice.
    if (m.kind != MediaKind::video || m.id == take.id || m.path == take.path) continue;
    // A video with transcribed words is passed over.
    if (m.transcript && !m.transcript->words.empty()) continue;
    if (!best || key(m) >= key(*best)) best = &m;
  }
  return best;
}

Answer template_draft(ToolHost& host, const json& args) {
  const tpl::ProjectTemplate* t = tpl::find(tools::text_or_empty(args, "id"));
  if (!t) return std::unexpected(std::string("no such template"));
  const bool replace = tools::true_member(args, "replace");
  // A recording template has no take to draft from, so its three scenes are named directly and
  // only "open" may carry words. They have to be present in the fill even when empty.
  if (t->source == tpl::TemplateSource::recording) {
    tpl::TemplateFill fill;
    tpl::JsonMap open;
    if (const std::string* name = tools::text_member(args, "name")) open["name"] = json(*name);
    if (const std::string* line = tools::text_member(args, "line")) open["line"] = json(*line);
    fill.scenes["open"] = std::move(open);
    fill.scenes["app"] = {};
    fill.scenes["end"] = {};
    return build_from_template(host, t->id, "", fill, true, replace);
  }
  auto project = project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));
  std::optional<std::string> take_id;
  if (const std::string* take = tools::text_member(args, "take")) take_id = *take;
  const MediaRef* take = find_take(project->media, take_id);
  if (!take) {
    json out = json::object();
    out["ok"] = false;
    out["fix"] =
        json::array({fix_item("take", "no_transcribed_video", "Transcribe the video first.")});
    return answer_of(out);
  }
  std::vector<Word> words;
  if (take->transcript) words = take->transcript->words;
  const auto lines = tpl::phrase_lines(words);
  // Aims for 30 s within the template's range: 15 to 25 s gives 25, and 40 to 60 s gives 40. The
  // two ends are put in order first because std::clamp requires it.
  const double target = std::clamp(30.0, std::min(t->length_s[0], t->length_s[1]),
                                   std::max(t->length_s[0], t->length_s[1]));
  tpl::TemplateFill fill = tpl::draft_fill(*t, lines, target);
  fill.take = take->id.to_string();
  if (const MediaRef* broll = pick_broll_video(project->media, *take)) {
    // Only scenes the draft already uses get footage, and only in their first footage blank.
    for (auto& [scene_id, scene_fill] : fill.scenes) {
      for (const auto& s : t->scenes) {
        if (s.id != scene_id) continue;
        for (const auto& [name, slot] : s.slots)
          if (slot.kind == tpl::SlotKind::footage) {
            scene_fill[name] = json(broll->id.to_string());
            break;
          }
      }
    }
  }
  auto exists = [&](std::string_view text) {
    return std::ranges::any_of(project->media,
                               [&](const MediaRef& m) { return m.id.to_string() == text; });
  };
  // Mends the draft by removal. Each pass deals with the first problem only and then checks again,
  // since one removal can settle or cause others. After eight passes, or an early stop, whatever
  // is left goes to build_from_template, which checks again and answers with the fix list.
  for (int pass = 0; pass < 8; ++pass) {
    const auto issues = tpl::check_fill(*t, fill, lines, words, "", exists);
    if (issues.empty()) break;
    const std::string& path = issues.front().slot;
    const auto dot = path.find('.');
    // "product.label" gives the scene "product" and the blank "label"; "hook.lines.2" gives "hook"
    // and "lines". A path without a dot is all scene.
    const std::string scene = path.substr(0, dot);
    std::string rest = dot == std::string::npos ? "" : path.substr(dot + 1);
    rest = rest.substr(0, rest.find('.'));
    auto entry = fill.scenes.find(scene);
    // A problem that isn't about a drafted scene can't be mended by removing something, so the
    // loop stops.
    if (entry == fill.scenes.end()) break;
    if (rest.empty() || rest == "lines") {
      const auto s =
          std::ranges::find_if(t->scenes, [&](const auto& ts) { return ts.id == scene; });
      // A scene with bad lines is dropped whole, but a required one has to stay, and its problem
      // is left for the caller to see.
      if (s != t->scenes.end() && s->required) break;
      fill.scenes.erase(entry);
    } else {
      entry->second.erase(rest);
    }
  }
  return build_from_template(host, t->id, "", fill, true, replace);
}

}  // namespace

// Returns nullopt for a name that isn't handled here, which differs from an Answer holding an
// error: that means the tool was found and failed.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "media_overview") return media_overview(host);
  if (name == "project_template_list") return template_list(args);
  if (name == "project_template_get") return template_get(args);
  if (name == "project_template_build") return template_build(host, args);
  if (name == "project_template_scene_set") return scene_set(host, args);
  if (name == "project_template_draft") return template_draft(host, args);
  if (name == "project_template_scene_options") return scene_options(host, args);
  return std::nullopt;
}

// ---- check and build ----

Answer build_from_template(ToolHost& host, std::string_view id, const std::string& brief,
                           const tpl::TemplateFill& fill, bool build, bool replace) {
  const tpl::ProjectTemplate* t = tpl::find(id);
  if (!t) return std::unexpected(std::string("no such template"));
  // Both branches leave before the snapshot and the search for a take, which these templates don't
  // use.
  if (t->source == tpl::TemplateSource::topic)
    return build_lesson(host, *t, brief, fill, build, replace);
  if (t->source == tpl::TemplateSource::recording)
    return template_promo::run(host, *t, brief, fill, build, replace);
  auto project = project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));
  const MediaRef* take = find_take(project->media, fill.take);
  if (!take) {
    const bool any_video = std::ranges::any_of(
        project->media, [](const MediaRef& m) { return m.kind == MediaKind::video; });
    json out = json::object();
    out["ok"] = false;
    out["fix"] = json::array(
        {fix_item("take", "no_transcribed_video",
                  any_video ? "Transcribe the video first with transcribe, then media_overview."
                            : "Add the person's video first with media_add, then transcribe it.")});
    return answer_of(out);
  }
  BuildRequest r;
  r.templ = t;
  r.brief = brief;
  r.fill = fill;
  // The id of the take actually found, which is also what the seed is made from.
  r.take_id = take->id.to_string();
  if (take->transcript) r.words = take->transcript->words;
  r.lines = tpl::phrase_lines(r.words);
  auto exists = [&](std::string_view text) {
    return std::ranges::any_of(project->media,
                               [&](const MediaRef& m) { return m.id.to_string() == text; });
  };
  // Runs in both modes, so a build never starts on a fill with known problems.
  const auto issues = tpl::check_fill(*t, fill, r.lines, r.words, brief, exists);
  if (!issues.empty()) {
    json items = json::array();
    for (const auto& issue : issues) {
      json item = fix_item(issue.slot, issue.problem, issue.action);
      if (issue.have) item["have"] = *issue.have;
      if (issue.max) item["max"] = *issue.max;
      items.push_back(std::move(item));
    }
    return answer_of(json{{"ok", false},
                          {"fix", std::move(items)},
                          {"next", "Fix each one and call again with mode check."}});
  }
  // Made from the take's id instead of being drawn afresh, so check and build are given the same
  // seed and plan from the same inputs.
  r.seed = template_seed(r.take_id);
  if (take->matte) {
    std::filesystem::path matte(*take->matte);
    // A relative matte path is taken from the project's folder; without one it stays as it is. A
    // file that is missing or can't be read leaves cutout_ready false.
    if (matte.is_relative())
      if (auto folder = host.project_path()) matte = *folder / matte;
    std::error_code ec;
    r.cutout_ready = std::filesystem::is_regular_file(matte, ec);
  }
  if (!build) {
    json rows = json::array();
    // The check ends with this plan and makes no edit. "seconds" adds up the scene's cuts, so cuts
    // of 1.2 s and 2 s show as 3.2.
    for (const ScenePlan& plan : plan_scenes(*t, fill, r.lines, r.words, r.cutout_ready, r.seed)) {
      std::int64_t length = 0;
      for (const auto& cut : plan.cuts) length += cut.length.us;
      std::string says;
      for (const auto& line : plan.lines) says += (says.empty() ? "" : " ") + line.text;
      json unused = json::array();
      for (auto& name : unused_fill_keys(plan)) unused.push_back(std::move(name));
      rows.push_back(json{
          {"scene", plan.scene->id},
          {"seconds", one_decimal(length)},
          {"says", std::move(says)},
          {"shot", look_name(plan.shot)},
          {"preset", plan.shot && plan.shot->preset ? json(*plan.shot->preset) : json(nullptr)},
          {"needs_cut_out", plan.shot && plan.shot->needs == "person"},
          {"unused_blanks", std::move(unused)}});
    }
    return answer_of(json{{"ok", true},
                          {"scenes", std::move(rows)},
                          {"next",
                           "Show this to the person. If background removal isn't available, "
                           "shots with needs_cut_out become plainer ones. Build with mode build "
                           "when they agree."}});
  }
  const bool others = std::ranges::any_of(project->timeline.clips, [&](const auto& c) {
    // A clip without a media id counts as other content, as does one from another file. A timeline
    // holding only the take's own clips can be built over without asking.
    return !(c.media_id && *c.media_id == take->id);
  });
  // Asked only in build mode, after the fill has passed, so a check can succeed and the build
  // still come back with this question.
  if (others && !replace)
    return answer_of(json{{"ok", false},
                          {"fix", json::array({fix_item("replace", "timeline_has_other_clips",
                                                        "Ask the person, then call again with "
                                                        "replace: true.")})}});
  // `project` is moved from here on, so the timeline test above and every use of `exists` have to
  // come before this line.
  r.project = std::move(*project);
  // Read before build_from_fill makes its first edit; a later mark would leave part of a failed
  // build in place.
  auto depth = project_steps::read_undo_mark(host);
  if (!depth) return std::unexpected(std::move(depth.error()));
  const std::size_t mark = *depth;
  auto report = build_from_fill(host, r);
  if (!report) {
    std::string failure = "Nothing changed: " + report.error();
    // Undoes what the failed build had already done. If that fails too, its error is added in
    // brackets after the first one, so neither is lost.
    auto undone = host.with_project(
        [&](qm_core::edit::Document& d) { return project_steps::step_roll_back_to_mark(d, mark); });
    // Sent after the rollback as well, because the project was edited and then put back.
    host.project_changed();
    if (!undone) failure += " (" + undone.error() + ")";
    return std::unexpected(std::move(failure));
  }
  (void)host.with_project([&](qm_core::edit::Document& d) {
    // Gathers the edits made since the mark under one label. The outcome is deliberately
    // discarded: the video is already built, so its report is returned either way.
    return project_steps::step_squash_labelled(d, mark, "Build: " + t->name);
  });
  host.project_changed();
  (*report)["next"] = "Tell the person what you made. Export only if they asked.";
  return answer_of(*report);
}

}  // namespace qm_mcp::project_template
