// Whole videos from the built-in project templates: the project's media with numbered spoken
// lines, the templates and their blanks, the check and the build of a fill, and the rework of one
// scene of a video a template built. A build lands as one undo step or leaves nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/template_lines.hpp"
#include "qm/core/catalog/template_records.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::project_template {

namespace tpl = qm_core::catalog::project_template;
using qm_core::model::media::MediaRef;
using qm_core::model::media::Word;
using qm_core::model::project::Project;

// The module's tool entries, in list order.
nlohmann::json definitions();
// The answer of one of the module's tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// ---- Reading the project and applying commands one at a time ----

// A copy of the open project: the host's text, or "no project is open".
std::expected<Project, std::string> project_snapshot(ToolHost& host);
// {"command": name, "args": args} read as a command: the name, ": " and the reader's message.
std::expected<qm_core::commands::CommandCall, std::string> make_command_call(
    std::string_view name, const nlohmann::json& args);
// The commands as one undo step "Template"; the ids of the clips they added, in timeline order.
std::expected<std::vector<std::string>, std::string> apply_command_via_host(
    ToolHost& host, std::span<const qm_core::commands::CommandCall> calls);
// apply_command_via_host of that one command.
std::expected<std::vector<std::string>, std::string> apply_call(
    ToolHost& host, const qm_core::commands::CommandCall& call);
// The ids the build's own steps answered, as clip ids; the first that doesn't read stops it.
std::expected<std::vector<qm_core::ClipId>, std::string> clip_ids_of(
    std::span<const std::string> texts);
// A preset's values (a JSON object) as the preset command holds them.
std::map<std::string, qm_core::rec::JsonValue> preset_values(const nlohmann::json& values);
// make_command_call, then apply_command_via_host of that one command.
std::expected<std::vector<std::string>, std::string> apply_named(ToolHost& host,
                                                                 std::string_view name,
                                                                 const nlohmann::json& args);
// Another tool run by name; its error text, also when it answered an error result.
std::expected<nlohmann::json, std::string> run_other_tool(ToolHost& host, std::string_view name,
                                                          nlohmann::json args);
// A tool answer's first text block read as JSON; null when there is none or it isn't JSON.
nlohmann::json answer_report(const nlohmann::json& answer);

// ---- Choices every template tool makes the same way ----

// With an id: the media item whose id text equals it byte for byte (any kind). Without: the
// first video whose transcript has at least one word.
const MediaRef* find_take(std::span<const MediaRef> media, const std::optional<std::string>& id);
// The option named by the fill's "option" when usable, else one of the best-scoring usable
// shots picked by (seed + position) mod their count; none without a usable shot.
const tpl::TemplateShot* choose_shot(const tpl::TemplateScene& scene, const tpl::JsonMap& fill,
                                     bool person_ready, std::uint64_t seed, std::uint64_t position);
// "9:16" for a portrait take and a landscape template aspect; the template's aspect otherwise.
std::string aspect_for_take(std::string_view aspect, const MediaRef* take);
// 64-bit FNV-1a of the text.
std::uint64_t template_seed(std::string_view text);
bool is_portrait(const MediaRef& media);

// One scene of a fill as the build cuts and dresses it.
struct ScenePlan {
  const tpl::TemplateScene* scene = nullptr;
  std::size_t position = 0;  // among the template's scenes
  tpl::JsonMap fill;
  std::vector<tpl::PhraseLine> lines;   // in the fill's order; repeats kept
  std::vector<tpl::SpeechSpan> cuts;    // source in and length, µs
  std::vector<std::string> cut_texts;   // the words of each cut (empty without a pace)
  const tpl::TemplateShot* shot = nullptr;
  // The build shows the fill's "word" as the hook's own title: the template has a pace and the
  // chosen shot shows none of the fill's texts.
  bool word_flag = false;
};

// Plans of the template's scenes that the fill names, in template order.
std::vector<ScenePlan> plan_scenes(const tpl::ProjectTemplate& t, const tpl::TemplateFill& fill,
                                   std::span<const tpl::PhraseLine> lines,
                                   std::span<const Word> words, bool cutout, std::uint64_t seed);

// The display name of a shot: its preset's name (or id), "Full-screen footage", or "plain".
std::string look_name(const tpl::TemplateShot* shot);
// The fill's keys, in ascending order, whose text nothing of the scene shows: not "lines" or
// "option" (which choose the words and the shot), a key with text, not the hook's "word" when
// the plan's word flag is set, not a key of the chosen shot or its work, and read by no overlay.
std::vector<std::string> unused_fill_keys(const ScenePlan& plan);
// The preset values a shot or overlay takes from the scene's fill: blanked text variables the
// mapping doesn't set, then each mapped variable whose blank has text.
nlohmann::json shot_values(std::string_view preset,
                           const std::map<std::string, std::string>& values,
                           const tpl::JsonMap& fill, std::span<const MediaRef> media);
// Whether a blank named in the shot's values has text in the fill.
bool shot_shows_text(const tpl::JsonMap& fill, const tpl::TemplateShot* shot);
// The values of a title preset showing `phrase`: its text, length, a size that fits the
// longest word into `width_share`, and the font.
nlohmann::json title_values(std::string_view preset, std::string_view phrase, std::string_view font,
                            double seconds, double width_share);

nlohmann::json fill_json(const tpl::JsonMap& fill);

// ---- Check and build ----

struct BuildRequest {
  const tpl::ProjectTemplate* templ = nullptr;
  std::string brief;
  tpl::TemplateFill fill;
  Project project;  // the snapshot before the build
  std::string take_id;
  std::vector<tpl::PhraseLine> lines;
  std::vector<Word> words;
  std::uint64_t seed = 0;
  bool cutout_ready = false;
};

// Turns the fill into the video, step by step through the host: the report object, or the
// first stopping error (the caller takes every step back).
std::expected<nlohmann::json, std::string> build_from_fill(ToolHost& host, const BuildRequest& r);

// The check or the build of a fill for the template `id`.
Answer build_from_template(ToolHost& host, std::string_view id, const std::string& brief,
                           const tpl::TemplateFill& fill, bool build, bool replace);

// ---- The lesson template (made from a topic) ----

// A list blank: a text cut at newlines and commas, or an array's texts; trimmed, empty ones
// dropped; anything else, or an absent blank, is empty.
std::vector<std::string> lesson_list_fill(const tpl::TemplateFill& fill, std::string_view scene,
                                          std::string_view blank);
// A text blank: a text trimmed, or an array's texts joined with ", "; none when empty.
std::optional<std::string> lesson_text_fill(const tpl::TemplateFill& fill, std::string_view scene,
                                            std::string_view blank);
// The check or the build of a lesson through scenes_build, one undo step or nothing.
Answer build_lesson(ToolHost& host, const tpl::ProjectTemplate& t, const std::string& brief,
                    const tpl::TemplateFill& fill, bool build, bool replace);

// Tops the clips' highest edge at `target` with one clips_nudge.
std::expected<void, std::string> align_top(ToolHost& host, const std::vector<std::string>& ids,
                                           float target);
// Zooms the clip in towards the face of its media nearest its start.
std::expected<void, std::string> punch_in(ToolHost& host, const std::string& clip_id,
                                          std::uint64_t variation);

}  // namespace qm_mcp::project_template

namespace qm_mcp::template_promo {

// What the promo's build is handed once its checks pass.
struct BuildInputs {
  const qm_core::catalog::project_template::ProjectTemplate* templ = nullptr;
  std::string brief;
  qm_core::catalog::project_template::TemplateFill fill;
  qm_core::model::project::Project project;  // the copy the checks read
  std::vector<const qm_core::model::media::MediaRef*> recordings;  // into `project`, not empty
  const qm_core::model::media::MediaRef* first = nullptr;
  const qm_core::model::media::MediaRef* voiced = nullptr;  // with transcript words
  std::string name;
  std::optional<std::string> line;
};

// One keyframe to set: µs from the clip's start, the value, the easing's name.
struct KeySpec {
  std::int64_t time = 0;
  float value = 0;
  const char* easing = "linear";
};

// The whole promo through the host, each edit its own undo step: the build report, or the
// first stopping error.
std::expected<nlohmann::json, std::string> build(ToolHost& host, const BuildInputs& in);

// One stretch of a recording on the screen track (labelled "app"): the new clip's id.
std::expected<std::string, std::string> add_app_clip(
    ToolHost& host, const qm_core::model::media::MediaRef& recording, std::int64_t start,
    std::int64_t duration, std::int64_t source_in, bool keep_sound);
// One keyframe_set of the property's keys on the clip.
std::expected<void, std::string> set_keyframes(ToolHost& host, const std::string& clip_id,
                                               std::string_view property,
                                               std::span<const KeySpec> keys);
std::expected<void, std::string> set_keyframes(ToolHost& host, const std::string& clip_id,
                                               std::string_view property,
                                               std::initializer_list<KeySpec> keys);
// The big white title seen through over a dark rectangle: the opening (it zooms away through
// its letters) or the end card (it falls in out of a zoom).
std::expected<void, std::string> title_card(ToolHost& host, const std::string& title,
                                            const std::string& font, float frame_width,
                                            std::int64_t start, std::int64_t d, bool opening);
// The footage clip sized `size` at (x, y) with rounded corners and a soft shadow.
std::expected<void, std::string> frame_footage(ToolHost& host, const std::string& clip_id,
                                               float size, float x, float y);
// The end scene's answer of that name, trimmed; none when blank, not a text or missing.
std::optional<std::string> end_slot(const qm_core::catalog::project_template::TemplateFill& fill,
                                    std::string_view slot);

// {"fix": [{"do", "problem", "slot"}], "ok": false} as compact text.
Answer fix_answer(std::string slot, std::string problem, std::string action);
// The promo's checks in their order (a recording, the product's name, a line or a voice, room on
// the timeline when building), then its plan of three scenes.
Answer run(ToolHost& host, const qm_core::catalog::project_template::ProjectTemplate& t,
           const std::string& brief, const qm_core::catalog::project_template::TemplateFill& fill,
           bool build, bool replace);

}  // namespace qm_mcp::template_promo
