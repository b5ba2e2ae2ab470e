// The storyboard tool: a script cut into scenes, timed by reading speed or fitted to a length,
// added as chapter markers and titles in one undo step; and, when the person reviews an agent's
// edits, held as a storyboard that changes nothing until someone approves it.
//
// Expected lengths were worked out with Python's IEEE doubles (math.trunc(max(0.38 * w + 0.6,
// 1.8) * scale * 1e6)), not with the code under test.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/review.hpp"
#include "tools/storyboard/storyboard.hpp"
#include "tools_support.hpp"

namespace tools_storyboard_test {

using nlohmann::json;
using qm_core::edit::Document;
using namespace tools_support;
namespace storyboard = qm_mcp::storyboard;

// Takes the host as an argument because tests here use several kinds: with a project, without one,
// and with edits held for review.
json call(qm_mcp::ToolHost& host, const char* name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}

// n words "w1 w2 …" with `last` appended to the final one.
std::string words(int n, const std::string& last = "", const std::string& stem = "w") {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    // The space goes between words only, so `words(3, ".")` is "w1 w2 w3." with the mark tied to
    // the last word, where a sentence end is looked for. Numbering makes the words distinct, so a
    // cut in the wrong place shows up in the comparison.
    if (i > 1) out += ' ';
    out += stem + std::to_string(i);
  }
  return out + last;
}

// What the project holds that the tool may change.
struct Snapshot {
  std::vector<std::string> markers;  // "time-range_end title"
  std::vector<std::string> texts;    // "start+duration text"
  // Counts clips of any kind, so a change that adds no text is still noticed.
  std::size_t clips = 0;
  std::vector<std::string> undo;
  // Compares the four fields together, which lets the refusal tests state "nothing changed" as one
  // equality.
  bool operator==(const Snapshot&) const = default;
};

// Flattens markers, text clips and undo labels into strings, so a failed comparison prints
// readable values. Tests take one before and one after a call.
Snapshot snapshot(qm_mcp::MemoryHost& host) {
  Snapshot s;
  host.with_project([&](Document& d) {
    for (const auto& m : d.project().timeline.markers)
      s.markers.push_back(std::to_string(m.time.us) + "-" +
                          (m.range_end ? std::to_string(m.range_end->us) : std::string("none")) +
                          " " + m.title);
    for (const auto& c : d.project().timeline.clips) {
      ++s.clips;
      // Clips without content, or with content that isn't text, are counted above but add nothing
      // to `texts`.
      if (!c.content) continue;
      if (const auto* t = std::get_if<qm_core::model::clip::TextContent>(&*c.content))
        s.texts.push_back(std::to_string(c.start.us) + "+" + std::to_string(c.duration.us) + " " +
                          t->text);
    }
    for (const auto& step : d.undo_steps()) s.undo.push_back(step.label);
    return qm_mcp::Answer(json(nullptr));
  });
  return s;
}

std::vector<std::string> scene_texts(const std::string& script) {
  return storyboard::storyboard_scenes(script);
}

// Checks how sentences are gathered into scenes: they join while the total stays at 22 words or
// fewer, and a paragraph break always parts them.
TEST(StoryboardScript, ParagraphsSentencesAndScenes) {
  const std::string eight = words(8, ".");
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> scenes;
  };
  // With eights, 8 + 8 = 16 fits but 24 doesn't, so the third sentence starts a new scene. 11 + 11
  // = 22 is the largest total that fits and 11 + 12 = 23 the smallest that doesn't. In the CR LF
  // case a carriage return stands between the two line feeds, so they aren't adjacent and count as
  // plain white space.
  const Case cases[] = {
      {"one sentence", "Hello world.", {"Hello world."}},
      {"white space between words collapses", "  Hello \t world.\n", {"Hello world."}},
      {"two short paragraphs stay apart", "Hi.\n\nBye.", {"Hi.", "Bye."}},
      {"8 + 8 words together, the third 8 apart",
       eight + " " + eight + " " + eight,
       {eight + " " + eight, eight}},
      {"22 words together is the most",
       words(11, ".") + " " + words(11, "!"),
       {words(11, ".") + " " + words(11, "!")}},
      {"23 words together are two scenes",
       words(11, ".") + " " + words(12, "?"),
       {words(11, "."), words(12, "?")}},
      {"a long sentence is never cut", words(30), {words(30)}},
      {"a long sentence after a short one",
       "Short one. " + words(30, "."),
       {"Short one.", words(30, ".")}},
      {"CR LF CR LF is no paragraph break", "Hi.\r\n\r\nBye.", {"Hi. Bye."}},
      {"three line feeds break once", "Hi.\n\n\nBye.", {"Hi.", "Bye."}},
      {"empty paragraphs are dropped", "\n\nHi.\n\n \n\n\t\n\nBye.\n\n", {"Hi.", "Bye."}},
      {"no-break and ideographic spaces part words", "one\u00a0two\u3000three", {"one two three"}},
      {"white space only", " \n\n\t\u2003 ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scene_texts(c.script), c.scenes) << c.what;
}

TEST(StoryboardScript, OnlyAStopAtAWordsEndEndsASentence) {
  // The stop has to be the last character of a word. "3.5" has it inside, a closing quote or
  // bracket hides it, and the single ellipsis character doesn't count. "e.g." does end in one, so
  // it closes a sentence even in the middle of a phrase.
  const struct {
    const char* text;
    std::vector<std::string> sentences;
  } cases[] = {
      {"Use it e.g. daily. Done", {"Use it e.g.", "daily.", "Done"}},
      {"Version 3.5 ships now", {"Version 3.5 ships now"}},
      {"He said \"stop.\" Then left.", {"He said \"stop.\" Then left."}},
      {"(Really!) Yes?", {"(Really!) Yes?"}},
      {"Wait\u2026 more", {"Wait\u2026 more"}},
      {"Why?! Because.", {"Why?!", "Because."}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(storyboard::split_sentences(c.text), c.sentences) << c.text;
}

TEST(StoryboardScript, MarkerAndTitleTexts) {
  // A marker is the scene number padded to two digits, then up to five words. A title is the
  // scene's first sentence, up to nine words: exactly nine stay as they are, while ten become nine
  // and an ellipsis. Number 100 shows that padding doesn't cut longer numbers.
  const struct {
    std::size_t number;
    std::string scene;
    std::string marker;
    std::string title;
  } cases[] = {
      {1, "Hello world.", "01 Hello world.", "Hello world."},
      {9, words(9, ".") + " Next one.", "09 " + words(5), words(9, ".")},
      {10, words(10, "."), "10 " + words(5), words(9) + "…"},
      // the ninth word's trailing comma goes before the ellipsis
      {100, words(8) + " nine, ten eleven twelve.", "100 " + words(5), words(8) + " nine…"},
      {12, words(8) + " nine;:, ten.", "12 " + words(5), words(8) + " nine…"},
      {3, "Four words in total", "03 Four words in total", "Four words in total"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storyboard::marker_title(c.number, c.scene), c.marker) << c.scene;
    EXPECT_EQ(storyboard::title_text(c.scene), c.title) << c.scene;
  }
}

TEST(StoryboardScript, ReadingTimesScaleAndRows) {
  // Covers both sides of the 1.8 s minimum: three words would give 0.38 × 3 + 0.6 = 1.74 and are
  // raised, four give 2.12 and are not. In the last text a no-break space parts two words, making
  // four.
  const std::vector<std::string> texts = {"",       " \t ",    words(3),      words(4),
                                          words(9), words(10), "a\u00a0b c d"};
  // The value already present must survive, which shows that the function adds to the list instead
  // of replacing it.
  std::vector<double> seconds = {99.0};  // appended to
  storyboard::scene_read_seconds(texts, seconds);
  ASSERT_EQ(seconds.size(), 8u);
  EXPECT_EQ(seconds[0], 99.0);
  const std::vector<double> natural(seconds.begin() + 1, seconds.end());
  EXPECT_EQ(natural, (std::vector<double>{1.8, 1.8, 1.8, 0.38 * 4 + 0.6, 0.38 * 9 + 0.6,
                                          0.38 * 10 + 0.6, 0.38 * 4 + 0.6}));

  const std::vector<double> two = {1.8, 1.8};
  // The factor is the wanted length over the natural one: 10 / (1.8 + 1.8), about 2.78.
  EXPECT_EQ(storyboard::storyboard_scale_factor(10.0, two), 10.0 / 3.6);
  // No length, zero and a negative length mean "don't scale", so the factor is 1.
  for (const std::optional<double> given :
       {std::optional<double>(), std::optional(0.0), std::optional(-4.0)})
    EXPECT_EQ(storyboard::storyboard_scale_factor(given, two), 1.0);
  // Without scenes the natural length is 0; the factor stays 1 instead of coming from a division
  // by zero.
  EXPECT_EQ(storyboard::storyboard_scale_factor(5.0, {}), 1.0);

  // Lengths truncate toward zero; the shorter list ends the pairing; the cursor moves on.
  std::int64_t cursor = 0;
  const std::vector<std::string> three = {words(9), words(4), words(2)};
  // Three texts but two lengths, so two scenes are expected.
  const auto timed = storyboard::scene_times(three, std::vector<double>{4.02, 2.12}, 1.0, cursor);
  ASSERT_EQ(timed.size(), 2u);
  // 4.02 has no exact double; times 1e6 it falls just under 4,020,000, and truncation gives
  // 4,019,999. Rounding would break this and the later bounds in this file.
  EXPECT_EQ(timed[0], (storyboard::StoryboardScene{words(9), 0, 4'019'999}));
  // Starts where the first scene ended: 4,019,999 + 2,120,000 = 6,139,999. The cursor is left at
  // that same end for the next call.
  EXPECT_EQ(timed[1], (storyboard::StoryboardScene{words(4), 4'019'999, 6'139'999}));
  EXPECT_EQ(cursor, 6'139'999);
  // Lengths beyond the 64-bit range hold at its end; not-a-number gives 0.
  cursor = 0;
  const auto huge =
      storyboard::scene_times(three, std::vector<double>{1e300, std::nan(""), 1.0}, 1.0, cursor);
  // The first length fills the range. The second adds 0 and the third a second more, but the end
  // must stay at the maximum rather than wrap round to a negative time.
  EXPECT_EQ(huge[0].end, INT64_MAX);
  EXPECT_EQ(huge[1].end, INT64_MAX);
  EXPECT_EQ(huge[2].end, INT64_MAX);

  const std::vector<json> titles = {json("id-1")};
  // The arguments after the scenes are the index of the first one and the shift added to the
  // times: 4,019,999 + 500 = 4,020,499. One title id is given for two scenes, so the second row
  // gets null.
  const auto rows = storyboard::scene_rows(timed, 0, 500, titles);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (json{{"end_us", 4'020'499},
                           {"scene", 1},
                           {"start_us", 500},
                           {"text", words(9)},
                           {"title_clip_id", "id-1"}}));
  EXPECT_EQ(rows[1]["title_clip_id"], nullptr);
  // A first index of 1 numbers the row 2, as scene numbers count from one.
  EXPECT_EQ(storyboard::scene_rows(timed, 1, 0, titles)[0]["scene"], 2);
}

// ---------------------------------------------------------------------------------------------
// The tool on a project

// "Hello world." (2 words, 1.8 s), then a paragraph of a 9-word and a 14-word sentence: 23
// words together, so two scenes (4,019,999 µs and 5,920,000 µs).
std::string three_scene_script() {
  // The 14-word sentence uses the stem "x", so its words can't be mistaken for those of the 9-word
  // one.
  return "Hello world.\n\n" + words(9, ".") + " " + words(14, ".", "x");
}

TEST(StoryboardTool, ScenesLandAsMarkersAndTitlesInOneUndoStep) {
  qm_mcp::MemoryHost host(project_with());
  // Gives the project a text clip and some undo history of its own, so the test can show that both
  // survive the storyboard and its undo.
  ASSERT_FALSE(is_error(
      call(host, "clip_add_text", {{"text", "Before"}, {"start", 0}, {"duration", 500'000}})));
  const Snapshot before = snapshot(host);
  const std::uint64_t changes = host.changes();

  const json answer =
      call(host, "storyboard", {{"script", three_scene_script()}, {"start", 1'000'000}});
  ASSERT_FALSE(is_error(answer)) << first_text(answer);
  const std::string text = first_text(answer);
  EXPECT_EQ(text, json::parse(text).dump(2));  // two-space indented, keys in byte order
  const json scenes = json::parse(text)["scenes"];
  ASSERT_EQ(scenes.size(), 3u) << text;
  // Four bounds for three scenes, since one scene's end is the next one's start. From the start at
  // 1,000,000: + 1,800,000 = 2,800,000, + 4,019,999 = 6,819,999, + 5,920,000 = 12,739,999.
  const std::int64_t bounds[] = {1'000'000, 2'800'000, 6'819'999, 12'739'999};
  const std::string scene_words[] = {"Hello world.", words(9, "."), words(14, ".", "x")};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(scenes[i]["scene"], i + 1);
    EXPECT_EQ(scenes[i]["start_us"], bounds[i]);
    EXPECT_EQ(scenes[i]["end_us"], bounds[i + 1]);
    EXPECT_EQ(scenes[i]["text"], scene_words[i]);
    // The five fields compared here are the whole row, counting the title's clip id, which is
    // checked further down.
    EXPECT_EQ(scenes[i].size(), 5u);
  }

  const Snapshot after = snapshot(host);
  // A marker spans its scene as a range, with the end equal to the next marker's time.
  EXPECT_EQ(after.markers, (std::vector<std::string>{"1000000-2800000 01 Hello world.",
                                                     "2800000-6819999 02 " + words(5),
                                                     "6819999-12739999 03 " + words(5, "", "x")}));
  // The 14-word scene keeps its full text in the answer above, but its title on the timeline is
  // cut to nine words and an ellipsis.
  EXPECT_EQ(after.texts,
            (std::vector<std::string>{"0+500000 Before", "1000000+1800000 Hello world.",
                                      "2800000+4019999 " + words(9, "."),
                                      "6819999+5920000 " + words(9, "…", "x")}));
  std::vector<std::string> undo = before.undo;
  undo.push_back("Storyboard");
  EXPECT_EQ(after.undo, undo);  // one step for all six edits
  // The host is told of one change for the batch, not one for each marker and title.
  EXPECT_EQ(host.changes(), changes + 1);

  // Each title id names the clip that carries that scene's title.
  host.with_project([&](Document& d) {
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& clips = d.project().timeline.clips;
      const auto it = std::find_if(clips.begin(), clips.end(), [&](const auto& c) {
        return c.id.to_string() == scenes[i]["title_clip_id"].get<std::string>();
      });
      // The iterator is checked first, so a missing clip fails the test without being
      // dereferenced.
      EXPECT_TRUE(it != clips.end() && it->start.us == bounds[i]) << i;
    }
    return qm_mcp::Answer(json(nullptr));
  });

  // Undoing the step takes every marker and title away again.
  ASSERT_FALSE(is_error(call(host, "history_undo")));
  EXPECT_EQ(snapshot(host).markers, before.markers);
  // The "Before" clip must still be there, so the undo went back exactly one step.
  EXPECT_EQ(snapshot(host).texts, before.texts);
}

TEST(StoryboardTool, ArgumentsAreReadOrTheirDefaults) {
  const std::string two_short = "Hi there.\n\nBye now.";  // two scenes of 1.8 s
  struct Case {
    const char* what;
    json args;
    std::vector<std::int64_t> bounds;  // scene starts, then the last end
    bool titles;
  };
  // The fit to 1.8 s halves two 1.8 s scenes to 900,000 each. Three scenes last 11.74 s, so
  // fitting them to 10 s scales by about 0.852: 1,533,219 + 3,424,190 + 5,042,589 = 9,999,998. The
  // two missing microseconds come from truncating scene by scene. A start that is negative or too
  // large for 64 signed bits is read as 0, not refused.
  const Case cases[] = {
      {"natural lengths", {{"script", two_short}}, {0, 1'800'000, 3'600'000}, true},
      {"fitted to 10 s",
       {{"script", two_short}, {"seconds", 10}},
       {0, 5'000'000, 10'000'000},
       true},
      {"a fractional fit",
       {{"script", two_short}, {"seconds", 1.8}},
       {0, 900'000, 1'800'000},
       true},
      {"three scenes fitted to 10 s",
       {{"script", three_scene_script()}, {"seconds", 10.0}},
       {0, 1'533'219, 4'957'409, 9'999'998},
       true},
      {"seconds 0", {{"script", two_short}, {"seconds", 0}}, {0, 1'800'000, 3'600'000}, true},
      {"negative seconds",
       {{"script", two_short}, {"seconds", -5}},
       {0, 1'800'000, 3'600'000},
       true},
      {"start shifts",
       {{"script", two_short}, {"start", 1'000'000}},
       {1'000'000, 2'800'000, 4'600'000},
       true},
      {"negative start", {{"script", two_short}, {"start", -5}}, {0, 1'800'000, 3'600'000}, true},
      {"start beyond 64 bits",
       {{"script", two_short}, {"start", UINT64_MAX}},
       {0, 1'800'000, 3'600'000},
       true},
      {"titles off", {{"script", two_short}, {"titles", false}}, {0, 1'800'000, 3'600'000}, false},
  };
  for (const Case& c : cases) {
    // A fresh host per case keeps the timeline empty at the start, so the counts and the single
    // undo label below belong to this call.
    qm_mcp::MemoryHost host(project_with());
    const json answer = call(host, "storyboard", c.args);
    ASSERT_FALSE(is_error(answer)) << c.what << ": " << first_text(answer);
    const json scenes = first_json(answer)["scenes"];
    ASSERT_EQ(scenes.size() + 1, c.bounds.size()) << c.what;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      EXPECT_EQ(scenes[i]["start_us"], c.bounds[i]) << c.what;
      EXPECT_EQ(scenes[i]["end_us"], c.bounds[i + 1]) << c.what;
      // With titles off the field is still in the row, but it isn't a string.
      EXPECT_EQ(scenes[i]["title_clip_id"].is_string(), c.titles) << c.what;
    }
    const Snapshot s = snapshot(host);
    EXPECT_EQ(s.markers.size(), scenes.size()) << c.what;
    // Turning titles off leaves the markers in place and adds no text clips.
    EXPECT_EQ(s.texts.size(), c.titles ? scenes.size() : 0u) << c.what;
    EXPECT_EQ(s.undo, std::vector<std::string>{"Storyboard"}) << c.what;
  }
}

TEST(StoryboardTool, RefusalsChangeNothing) {
  // A null script, and arguments that aren't an object, count as a missing script. A script of
  // white space alone, no-break space included, counts as empty. The other optional arguments are
  // refused on a wrong type instead of falling back to their defaults, even though the script
  // beside them is valid.
  const struct {
    json args;
    const char* error;
  } cases[] = {
      {json::object(), "script is required"},
      {{{"script", 42}}, "storyboard: script: invalid type: integer `42`, expected a string"},
      {{{"script", "One.\n\nTwo."}, {"seconds", "10"}},
       "storyboard: seconds: invalid type: string \"10\", expected a number"},
      {{{"script", "One.\n\nTwo."}, {"start", 2.5}},
       "storyboard: start: invalid type: floating point `2.5`, expected a whole number"},
      {{{"script", "One.\n\nTwo."}, {"titles", "no"}},
       "storyboard: titles: invalid type: string \"no\", expected a boolean"},
      {{{"script", nullptr}}, "script is required"},
      {json::array({"Hello."}), "script is required"},
      {{{"script", ""}}, "the script is empty"},
      {{{"script", " \n\n \t\u00a0\n\n"}}, "the script is empty"},
  };
  for (const auto& c : cases) {
    qm_mcp::MemoryHost host(project_with());
    const Snapshot before = snapshot(host);
    const json answer = call(host, "storyboard", c.args);
    EXPECT_TRUE(is_error(answer)) << c.args.dump();
    EXPECT_EQ(first_text(answer), c.error) << c.args.dump();
    EXPECT_EQ(snapshot(host), before) << c.args.dump();
    // Beyond an unchanged project, the host must not have been told of a change.
    EXPECT_EQ(host.changes(), 0u);
  }
  // A command the batch refuses rolls the whole layout back: fitted to an absurd length, the
  // first scene runs to the end of time and the second title has no length left.
  {
    qm_mcp::MemoryHost host(project_with());
    const Snapshot before = snapshot(host);
    const json answer = call(host, "storyboard", {{"script", "One.\n\nTwo."}, {"seconds", 1e300}});
    EXPECT_TRUE(is_error(answer)) << first_text(answer);
    // The comparison includes the undo labels, so a rolled-back batch must leave no "Storyboard"
    // step behind either.
    EXPECT_EQ(snapshot(host), before);
    EXPECT_EQ(host.changes(), 0u);
  }
  // Built without a project. The test asks just for an error with some text and doesn't fix the
  // wording.
  qm_mcp::MemoryHost no_project;
  const json answer = call(no_project, "storyboard", {{"script", "Hello world."}});
  EXPECT_TRUE(is_error(answer));
  EXPECT_FALSE(first_text(answer).empty());
}

// ---------------------------------------------------------------------------------------------
// Waiting for approval

// A host whose agent's edits wait for the person's review.
struct ReviewedAgent {
  qm_mcp::MemoryHost host{project_with()};
  // The options are set before the first call, so in these tests `storyboard` proposes and holds
  // instead of editing. The author's name set here comes back as the `source` of the held
  // storyboard.
  ReviewedAgent() {
    host.options().edit_author = qm_mcp::EditAuthor{7, "Claude"};
    host.options().agent_edits_reviewed = true;
  }
};

TEST(StoryboardApproval, NothingLandsUntilApprovedAndThenAsOneStep) {
  ReviewedAgent agent;
  auto& host = agent.host;
  const Snapshot empty = snapshot(host);
  // The same arguments are proposed twice, so the outcomes differ through the decision alone.
  const json args = {{"script", three_scene_script()}, {"start", 1'000'000}};

  // Proposed: held, with the scenes' times and words, and nothing on the project.
  const json held = call(host, "storyboard", args);
  ASSERT_FALSE(is_error(held)) << first_text(held);
  const json hold = first_json(held);
  EXPECT_EQ(hold["held"], true);
  EXPECT_EQ(hold["ok"], true);
  ASSERT_EQ(hold["scenes"].size(), 3u);
  // The row has four fields, with no `title_clip_id`, because no clip has been made yet.
  EXPECT_EQ(
      hold["scenes"][1],
      (json{
          {"end_us", 6'819'999}, {"scene", 2}, {"start_us", 2'800'000}, {"text", words(9, ".")}}));
  // The snapshot covers markers, clips and undo labels, so holding a proposal must not leave a
  // trace in any of them.
  EXPECT_EQ(snapshot(host), empty);
  const json listed = first_json(call(host, "review_status"))["storyboards"];
  ASSERT_EQ(listed.size(), 1u);
  // `review_status` lists the same rows under `scene` that the hold answered under `scenes`.
  EXPECT_EQ(listed[0]["scene"], hold["scenes"]);
  EXPECT_EQ(listed[0]["source"], "Claude");
  // Goes with the refusal below: a storyboard made from a script can't be edited by scene.
  EXPECT_EQ(listed[0]["movable"], false);

  // It changes with its script, not scene by scene.
  const json edited =
      call(host, "storyboard_edit",
           {{"storyboard_id", hold["storyboard_id"]}, {"scene", 0}, {"remove", true}});
  EXPECT_TRUE(is_error(edited));
  EXPECT_EQ(first_text(edited),
            "A script's storyboard changes with its script: call storyboard again with the new "
            "script; it replaces this one.");

  // Declined: the project and its history stay as they were.
  const json dropped = call(host, "storyboard_decide",
                            {{"storyboard_id", hold["storyboard_id"]}, {"approve", false}});
  EXPECT_EQ(first_json(dropped), (json{{"dropped", hold["storyboard_id"]}, {"ok", true}}));
  EXPECT_EQ(snapshot(host), empty);
  // Once declined, the storyboard leaves the list instead of staying there marked as dropped.
  EXPECT_EQ(first_json(call(host, "review_status"))["storyboards"], json::array());

  // Proposed again and approved: built as one "Storyboard" step, answered like a direct call.
  const json again = first_json(call(host, "storyboard", args));
  // The same script gets a new id, so the earlier decision can't apply to the new proposal.
  EXPECT_NE(again["storyboard_id"], hold["storyboard_id"]);
  EXPECT_EQ(snapshot(host), empty);
  const json built = call(host, "storyboard_decide",
                          {{"storyboard_id", again["storyboard_id"]}, {"approve", true}});
  ASSERT_FALSE(is_error(built)) << first_text(built);
  const json scenes = first_json(built)["scenes"];
  ASSERT_EQ(scenes.size(), 3u);
  // The ids that were absent while the storyboard was held are present now that approval has made
  // the clips.
  for (const json& s : scenes) EXPECT_TRUE(s["title_clip_id"].is_string()) << s.dump();
  const Snapshot after = snapshot(host);
  // The sole undo label: neither the declined proposal nor the holding left a step of its own.
  EXPECT_EQ(after.undo, std::vector<std::string>{"Storyboard"});
  EXPECT_EQ(after.markers.size(), 3u);
  EXPECT_EQ(after.texts.size(), 3u);

  // A decision is final: a second approval builds nothing more.
  EXPECT_EQ(first_text(call(host, "storyboard_decide",
                            {{"storyboard_id", again["storyboard_id"]}, {"approve", true}})),
            "This storyboard was already decided.");
  // Equal to the state after the first approval, so no second set of markers and titles was added.
  EXPECT_EQ(snapshot(host), after);
  EXPECT_EQ(first_json(call(host, "review_status"))["storyboards"], json::array());
}

TEST(StoryboardApproval, AProposalWithBadArgumentsHoldsNothing) {
  ReviewedAgent agent;
  // The arguments are checked when the storyboard is proposed, with the same texts as in a direct
  // call, so a person is never asked to approve a script that can't be built.
  EXPECT_EQ(first_text(call(agent.host, "storyboard", {{"script", "  "}})), "the script is empty");
  EXPECT_EQ(first_text(call(agent.host, "storyboard", json::object())), "script is required");
  // Neither refused call left an entry waiting for a decision.
  EXPECT_EQ(first_json(call(agent.host, "review_status"))["storyboards"], json::array());
}

}  // namespace tools_storyboard_test
