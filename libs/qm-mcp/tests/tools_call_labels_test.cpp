// What the person sees for agents and their calls: the agent's short name and one past-tense
// line per tool call.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/call_labels.hpp"

namespace tools_call_labels_test {

using nlohmann::json;
namespace activity = qm_mcp::activity;

TEST(ClientLabel, WellKnownAgentsGetTheirSpellingOthersAsWritten) {
  // Spaces around the name and its case don't matter for a known agent. A near miss isn't taken
  // for one: Codey stays Codey. Other names are cut to 40 characters, so 45 letters and an é leave
  // 40 letters, and a name that is blank after trimming becomes Agent.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  CLAUDE-CODE  ", "Claude Code"},
      {"claude-code-cli", "Claude"},
      {"Claude Code for VS Code", "Claude Code"},
      {"codex-mcp-client", "Codex"},
      {"Cursor", "Cursor"},
      {"gemini-cli", "Gemini"},
      {"Zed", "Zed"},
      {"Codey", "Codey"},
      {" \t ", "Agent"},
      {"", "Agent"},
      {std::string(60, 'z'), std::string(40, 'z')},
      {std::string(45, 'e') + "é", std::string(40, 'e')},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(activity::client_label(name), label) << name;
}

TEST(CallDescriptions, ArgumentsChooseTheLineElseTheLabelElseTheName) {
  // A usable argument gives the most specific line: a batch label is trimmed and capitalised, and
  // quoted text keeps five words, with "…" standing for a sixth or later one. A blank label, a
  // number as label or an unknown music id falls back to the tool's fixed line, and arguments that
  // are null don't fail. A tool without such a line shows its name with spaces for underscores.
  // The first letter is capitalised by Unicode rules, so ß becomes SS.
  const struct {
    const char* tool;
    json args;
    std::string line;
  } cases[] = {
      {"batch", {{"label", "  fix the captions "}}, "Fix the captions"},
      {"batch", {{"label", "   "}}, "Edited the timeline"},
      {"batch", {{"label", 4}}, "Edited the timeline"},
      {"clip_add_text",
       {{"text", "one two three four five"}},
       "Added text “one two three four five”"},
      {"clip_add_text",
       {{"text", "one  two\tthree four five six"}},
       "Added text “one two three four five…”"},
      {"caption_add", json::object(), "Caption add"},
      {"music_add", {{"id", "not-built-in"}}, "Added music"},
      {"music_add", {{"id", "track-01-punchy-launch"}}, "Added music: Punchy Launch"},
      {"music_add", {{"path", "/home/a/song.mp3"}}, "Added music"},
      {"recipe_add", {{"recipe", "blur_rise"}}, "Added the blur rise shot"},
      {"sfx_generate", {{"preset", "cinematic_whoosh"}}, "Added a cinematic whoosh sound"},
      {"sfx_generate", {{"prompt", "a door slams shut"}}, "Generated a sound: “a door slams shut”"},
      {"sfx_generate", json::object(), "Added a sound"},
      {"media_fetch",
       {{"url", "https://example.com/clips/a.mp4"}},
       "Fetched media from example.com"},
      {"media_fetch", {{"url", "example.com/clips/a.mp4"}}, "Fetched media from example.com"},
      {"rive_inspect", json(nullptr), "Looked inside the Rive character"},
      {"guide", json::object(), "Read the guide"},
      {"clip_modify", json::object(), "Clip modify"},
      {"ǆ_tool", json::object(), "Ǆ tool"},
      {"ß_x", json::object(), "SS x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(activity::describe_tool_call(c.tool, c.args), c.line)
        << c.tool << " " << c.args.dump();
}

}  // namespace tools_call_labels_test
