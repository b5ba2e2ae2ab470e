// The storyboard tool: a written script turned into timed scenes on the timeline, each with a
// chapter marker over its span and a title carrying its first sentence, added as one undo step
// labelled "Storyboard". When an agent's edits wait for the person's review, the scenes are held
// as a storyboard instead and are only added once someone approves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::storyboard {

// One scene, built and dropped within one call. Times are microseconds relative to the first
// scene; a scene ends where the next one starts.
struct StoryboardScene {
  std::string text;  // the scene's words, separated by single spaces
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const StoryboardScene&) const = default;
};

// The module's tool entry (one), in list order.
nlohmann::json definitions();
// The answer of `storyboard`; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// The sentences of a text, in order: a sentence ends after a word whose last character is '.',
// '!' or '?'; words after the last such word form a final sentence. Words are joined by single
// spaces.
std::vector<std::string> split_sentences(std::string_view text);
// The scene texts of a script, in order: paragraphs (split at "\n\n") cut into sentences, which
// are grouped greedily while a scene stays at 22 words or fewer; a sentence is never cut and a
// scene never spans two paragraphs.
std::vector<std::string> storyboard_scenes(std::string_view script);
// Appends one reading time in seconds per text: max(0.38 × words + 0.6, 1.8).
void scene_read_seconds(std::span<const std::string> texts, std::vector<double>& seconds);
// `seconds` over the sum of the reading times when both are above 0; otherwise 1.
double storyboard_scale_factor(std::optional<double> seconds, std::span<const double> read);
// The scenes laid end to end from `cursor`, each seconds × factor long (truncated to whole
// microseconds); the cursor ends after the last. The shorter list ends the pairing.
std::vector<StoryboardScene> scene_times(std::span<const std::string> texts,
                                         std::span<const double> seconds, double factor,
                                         std::int64_t& cursor);
// One answer row per scene, numbered from `first`: {"end_us", "scene", "start_us", "text",
// "title_clip_id"}; times shifted by `offset`; the title clip id is the titles list's entry for
// the scene, or null when the list has none.
std::vector<nlohmann::json> scene_rows(std::span<const StoryboardScene> scenes, std::size_t first,
                                       std::int64_t offset, std::span<const nlohmann::json> titles);

// "01 " and the scene's first five words.
std::string marker_title(std::size_t number, std::string_view text);
// The scene's first sentence; past nine words, the first nine without trailing ',', ';' or ':',
// then "…".
std::string title_text(std::string_view text);
// Two edit commands per scene, in scene order: its chapter marker and, with `titles`, its title.
std::vector<qm_core::commands::CommandCall> scene_commands(std::span<const StoryboardScene> scenes,
                                                           std::int64_t start, bool titles);

// The edit step run on the open document: the commands as one undo step labelled "Storyboard".
Answer apply_scenes(qm_core::edit::Document& document,
                    const std::vector<qm_core::commands::CommandCall>& commands);

}  // namespace qm_mcp::storyboard
