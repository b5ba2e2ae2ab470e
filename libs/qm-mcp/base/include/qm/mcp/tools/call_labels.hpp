// The short texts the person sees for agents and their tool calls: an agent's name from its
// greeting, and one past-tense line per call ("Added text “Hello”").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::activity {

// "Claude Code", "Codex", ... for well-known agents; anything else as written, up to 40
// characters; "Agent" for a blank name.
std::string client_label(std::string_view name);

std::string describe_tool_call(std::string_view tool, const nlohmann::json& args);
// The fixed label of a tool, else its name made readable.
std::string tool_activity_label(std::string_view tool);
// "clip_modify" -> "Clip modify".
std::string readable_tool_name(std::string_view name);
// The first five words between typographic quotes, with "…" when there were more.
std::string quote_first_words(std::string_view text);
// "https://example.com/a/b" -> "example.com".
std::string fetch_host(std::string_view url);

// A call's line read from its arguments, as tools' rows name them (`describe`); none when the
// arguments don't say: its own "label", the built-in track added, the site fetched from, the
// sound added or generated, the music generated.
std::optional<std::string> line_from_label(const nlohmann::json& args);
std::optional<std::string> line_of_music_added(const nlohmann::json& args);
std::optional<std::string> line_of_fetch(const nlohmann::json& args);
std::optional<std::string> line_of_sound(const nlohmann::json& args);
std::optional<std::string> line_of_generated_music(const nlohmann::json& args);
// Edit commands' lines, as their rows name them: the recipe added, the caption's or the text's
// first words.
std::optional<std::string> line_of_recipe(const nlohmann::json& args);
std::optional<std::string> line_of_caption(const nlohmann::json& args);
std::optional<std::string> line_of_text(const nlohmann::json& args);

}  // namespace qm_mcp::activity
