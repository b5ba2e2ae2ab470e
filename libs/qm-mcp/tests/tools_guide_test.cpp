// The agent guide: its parts and headings, the topics it answers and the generated topics.
#include <string>
#include <vector>

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/guide/guide.hpp"
#include "tools_support.hpp"

namespace tools_guide_test {

using nlohmann::json;
namespace guide = qm_mcp::guide;

// Text without a newline comes back whole: find gives npos and substr takes everything, so
// one-line answers work too.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(AgentGuide, HasTheFixedTitlesOtherTextsSendAgentsTo) {
  const auto parts = guide::parse(guide::agent_guide());
  // The order counts as much as the names, because lookup answers with the first title that
  // matches. Some titles hold commas themselves, so the joined text can't be split back into
  // parts.
  EXPECT_EQ(guide::part_titles(parts),
            "PROJECT, ANIMATION, CAMERA, SOUND, BACKGROUNDS, LUTS AND COLOR LAYERS, MUSIC, FIGMA "
            "STORYBOARDS, LOOK AND CHECK, ICONS, FONTS AND PICTURES, CATALOGUE ITEMS ARE YOUR OWN "
            "COPY, BLEND MODES, RIGS (CUT-OUT CHARACTERS), CHARACTERS (RIVE), MOTION FROM A "
            "REFERENCE, RECREATING A VIDEO (WHEN THE PERSON WANTS IT THE SAME), STORIES AND "
            "TALKING HEADS, SHORTS (ONE LONG VIDEO INTO SHORT ONES), WATCH, LISTEN AND KNOW THE "
            "FOOTAGE, EDITORIAL TRIMS, MOTION, SEAMS, EDITING LANGUAGE, WORK WITH THE PERSON, "
            "CHECK BEFORE EXPORT, SCREENSHOTS, LOGOS, LAYOUT, DEPTH, LOOKS, BY HAND");
  // A body made only of newlines counts as empty here, so a heading followed straight by another
  // heading fails.
  for (const auto& p : parts)
    EXPECT_NE(p.body.find_first_not_of("\n"), std::string::npos) << p.title;
}

TEST(AgentGuide, HeadingsAreUpperCaseLinesWithALetter) {
  // A heading starts with neither a space nor a dash, has no lower-case letter and has at least
  // one letter. That is why 9:16 is refused, while ÉTÉ shows that letters outside ASCII count.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"SEAMS", true},      {"SEAMS:", true}, {"ÉTÉ", true},         {"- NOT A HEADING", false},
      {" INDENTED", false}, {"9:16", false},  {"Mixed Case", false}, {"", false},
  };
  for (const auto& [line, heading] : cases) EXPECT_EQ(guide::is_heading(line), heading) << line;

  // The title line has lower-case letters, so it opens no part and is dropped. ONE loses both
  // colons and its carriage return, and the blank line before TWO stays in ONE's body.
  const auto parts = guide::parse("Title line\n\nONE::\r\n- a\r\n\nTWO\nb\n");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], (guide::GuidePart{"ONE", "- a\n\n"}));
  EXPECT_EQ(parts[1], (guide::GuidePart{"TWO", "b\n"}));
}

TEST(AgentGuide, TopicsFindTheFirstPartWhoseTitleHoldsThem) {
  // Matching ignores case and takes any piece of a title, in guide order. MOTION therefore lands
  // on MOTION FROM A REFERENCE, which stands before the part called just MOTION, and an empty
  // topic is held by the first title, PROJECT.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"seams", "SEAMS"},
      {"MOTION", "MOTION FROM A REFERENCE"},
      {"CHARACTERS", "RIGS (CUT-OUT CHARACTERS)"},
      {"look", "LOOK AND CHECK"},
      {"Watch", "WATCH, LISTEN AND KNOW THE FOOTAGE"},
      {"catalogue items", "CATALOGUE ITEMS ARE YOUR OWN COPY"},
      {"own copy", "CATALOGUE ITEMS ARE YOUR OWN COPY"},
      {"", "PROJECT"},
  };
  for (const auto& [topic, title] : cases)
    EXPECT_EQ(first_line(guide::lookup(topic)), title) << topic;
  // A miss is answered with the topic as it was typed and the titles to choose from.
  EXPECT_EQ(guide::lookup("reels"), "No part called \"reels\". There are: " +
                                        guide::part_titles(guide::parse(guide::agent_guide())) +
                                        ".");
}

TEST(AgentGuide, GeneratedTopicsInAnyCase) {
  const std::string all = guide::lookup("All");
  EXPECT_EQ(all, guide::agent_guide());
  EXPECT_EQ(first_line(all), "Quillmont agent guide");
  // The list ends with the two generated topics, which are not parts of the written guide.
  EXPECT_TRUE(guide::lookup("list").ends_with(", CATALOGUE, CODE"));

  // The bare word also occurs in the title CATALOGUE ITEMS ARE YOUR OWN COPY, so the generated
  // topic has to win over the search through titles.
  const std::string catalogue = guide::lookup("catalogue");
  const auto items = qm_core::catalog::presets::all();
  EXPECT_TRUE(catalogue.starts_with("CATALOGUE\n" + std::to_string(items.size()) +
                                    " items. preset_apply {preset_id, start, duration, values}"))
      << first_line(catalogue);
  // min_element on an empty list returns end, which must not be dereferenced below.
  ASSERT_FALSE(items.empty());
  // The first group in (tab, section, group) order opens its section; its line ends with the
  // first member's use.
  const auto& item =
      *std::min_element(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // Among equal keys min_element keeps the earliest, so this is the group's first member in
        // preset order.
        return std::tie(a.tab, a.section, a.group) < std::tie(b.tab, b.section, b.group);
      });
  EXPECT_NE(catalogue.find("\n" + item.tab + " / " + item.section + "\n- " + item.group + " ("),
            std::string::npos);
  EXPECT_NE(catalogue.find(". Like: " + item.use_when + "\n"), std::string::npos);

  const std::string code = guide::lookup("Code");
  EXPECT_EQ(first_line(code), "CODE (scripts for `run`)");
  // Cutting the text here keeps names mentioned earlier in the topic out of the checks below. If
  // the sentence is gone, substr throws and the test fails.
  const std::string index = code.substr(code.find("Every tool a script may call, by area:\n"));
  EXPECT_NE(index.find("\n- clip: "), std::string::npos);
  EXPECT_NE(index.find("clip_move"), std::string::npos);
  // Tools a script may not call are left out of its index.
  for (const char* direct : {"history_undo", "export_video", "project_open"})
    EXPECT_EQ(index.find(direct), std::string::npos) << direct;
}

TEST(AgentGuide, ScriptIndexGroupsByAreaInByteOrder) {
  // The area is the name up to its first underscore, and batch, having none, is its own area.
  // clip_move comes first in the input but second in the answer, and agent_done is left out.
  const json catalogue = {{"tools",
                           {{{"name", "clip_move"}},
                            {{"name", "batch"}},
                            {{"name", "clip_add_text"}},
                            {{"name", "agent_done"}},
                            {{"name", "keyframe_set"}}}}};
  EXPECT_EQ(guide::script_tool_index(catalogue),
            "- batch: batch\n- clip: clip_add_text, clip_move\n- keyframe: keyframe_set\n");
}

TEST(AgentGuide, TheToolAnswersTheLookupOrTheStandingText) {
  // This host has no project, so the guide must answer without one.
  qm_mcp::MemoryHost host;
  const auto call = [&](json args) { return qm_mcp::dispatch::call_tool(host, "guide", args); };
  EXPECT_EQ(tools_support::first_text(call({{"topic", "seams"}})), guide::lookup("seams"));
  const std::string standing = tools_support::first_text(call(json::object()));
  EXPECT_NE(standing.find("Parts of the guide (guide {topic}): " + guide::lookup("list") + "."),
            std::string::npos);
}

}  // namespace tools_guide_test
