// An agent's edits held for the person's review in the window, and storyboards decided there:
// each edit is a proposed change the person keeps or drops, finishing keeps the chosen ones as
// one undo step, and an approved storyboard builds as one undo step too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/review/review_commands.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;

// Each test starts on a new project. The agent's tool calls and the person's window commands go to
// the same app, so whatever one side does shows in what the other reads next.
struct ReviewCommandsTest : ::testing::Test {
  void SetUp() override { t.ok("project_new", {{"title", "Review"}}); }
  // Asks for the project anew each time, so the answer is the state right now, in the timeline's
  // clip order. Clips without a text are passed over.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    // Kept in a named value because the loop walks a reference into it; looping straight over the
    // call's result could leave that reference dangling.
    const json p = t.ok("project_get");
    for (const auto& c : p["timeline"]["clips"])
      if (c.contains("content") && c["content"].contains("text"))
        out.push_back(c["content"]["text"]);
    return out;
  }
  // Runs a tool as the agent: the author goes with each call, which is how separate calls gather
  // in one review. The answer's first content item is text that itself holds JSON. Parsing with
  // exceptions off gives a discarded value for other text, so a caller that needs an object checks
  // for one.
  json agent(const std::string& tool, const json& args) {
    const json result =
        commands::run_tool_for_review(app::window_tools(*t.app), author, tool, args);
    EXPECT_NE(result.value("isError", false), true) << result.dump();
    return json::parse(result["content"][0]["text"].get<std::string>(), nullptr, false);
  }
  // A running count, so a test that asks about one step takes the count before it and compares.
  std::size_t told(const std::string& name) {
    std::size_t n = 0;
    for (const auto& e : t.shell.events()) n += e.name == name;
    return n;
  }
  // The number serves as the review's id in the review commands, and the name is the source shown
  // and the start of the undo label.
  qm_mcp::EditAuthor author{4242, "Codex"};
  TestApp t;
};

TEST_F(ReviewCommandsTest, AnAgentsEditsWaitAndThePersonKeepsOneAndDropsOne) {
  agent("clip_add_text", {{"text", "Keep me"}, {"start", 0}});
  agent("clip_add_text", {{"text", "Drop me"}, {"start", 2'000'000}});
  agent("clip_add_text", {{"text", "Also keep"}, {"start", 4'000'000}});
  // Shown at once, and the window hears of it.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Keep me", "Drop me", "Also keep"}));
  EXPECT_GT(told("project:external"), 0u);

  const json status = t.ok("review_status");
  // Three calls by one author make one review with three changes. The sizes are asserted first
  // because the indexing below doesn't check its range.
  ASSERT_EQ(status["reviews"].size(), 1u);
  const json review = status["reviews"][0];
  EXPECT_EQ(review["id"], author.id);
  EXPECT_EQ(review["source"], "Codex");
  ASSERT_EQ(review["changes"].size(), 3u);
  // An id with no review gives an empty list, not a failure.
  EXPECT_EQ(t.ok("review_status", {{"reviewId", 999}})["reviews"], json::array());

  // Reject the middle one: it leaves the project at once; the others stay.
  t.ok("review_set", {{"call",
                       {{"review_id", author.id},
                        {"change_ids", {review["changes"][1]["id"]}},
                        {"accepted", false}}}});
  EXPECT_EQ(texts(), (std::vector<std::string>{"Keep me", "Also keep"}));
  // Ticked again, it comes back; unticked once more for the finish.
  t.ok("review_set", {{"call",
                       {{"review_id", author.id},
                        {"change_ids", {review["changes"][1]["id"]}},
                        {"accepted", true}}}});
  // Back in its old place between the other two, not at the end.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Keep me", "Drop me", "Also keep"}));
  t.ok("review_set", {{"call",
                       {{"review_id", author.id},
                        {"change_ids", {review["changes"][1]["id"]}},
                        {"accepted", false}}}});

  // The ticks now stand at yes, no, yes, so "ticked" keeps two changes and drops one: hence the
  // label's 2 and the counts of 2 and 1 below.
  const json finished =
      t.ok("review_finish", {{"call", {{"review_id", author.id}, {"keep", "ticked"}}}});
  EXPECT_EQ(finished["undo_label"], "Codex: 2 changes");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Keep me", "Also keep"}));
  // A finished review is gone from the open list, but asking by its id still tells how it ended.
  const json ended = t.ok("review_status", {{"reviewId", author.id}});
  EXPECT_EQ(ended["reviews"], json::array());
  EXPECT_EQ(ended["ended"]["accepted"].size(), 2u);
  EXPECT_EQ(ended["ended"]["rejected"].size(), 1u);
  // The kept changes are one undo step.
  t.ok("history_undo");
  // Both kept texts go in the one step, and the rejected one doesn't come back with it.
  EXPECT_TRUE(texts().empty());
}

TEST_F(ReviewCommandsTest, FinishingWithNoneTakesEverythingBack) {
  agent("clip_add_text", {{"text", "A"}, {"start", 0}});
  agent("clip_add_text", {{"text", "B"}, {"start", 1'000'000}});
  t.ok("review_finish", {{"call", {{"review_id", author.id}, {"keep", "none"}}}});
  EXPECT_TRUE(texts().empty());
  const auto again =
      t.call("review_finish", {{"call", {{"review_id", author.id}, {"keep", "none"}}}});
  // The first finish closed the review, so the same call again is refused with a message for the
  // person.
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value["message"], "that AI review is no longer open");
}

TEST_F(ReviewCommandsTest, AStoryboardDecidedInTheWindowBuildsAsOneUndoStep) {
  // Built beside the person's own work.
  t.ok("command_execute",
       {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "Mine"}, {"start", 0}}}}},
        {"merge", nullptr}});
  // Blank lines part the script into three paragraphs, which become the three scenes counted after
  // approval. Until then only the storyboard exists and the timeline keeps its single text.
  const json held =
      agent("storyboard", {{"script", "First we open.\n\nThen we show it.\n\nFinally the end."}});
  ASSERT_TRUE(held.is_object());
  EXPECT_EQ(held["held"], true);
  EXPECT_EQ(texts(), std::vector<std::string>{"Mine"});
  const json listed = t.ok("review_status")["storyboards"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["source"], "Codex");
  const json id = held["storyboard_id"];

  // Edited in the window: a script's storyboard changes with its script.
  const auto edit = t.call("storyboard_edit",
                           {{"call", {{"storyboard_id", id}, {"scene", 0}, {"remove", true}}}});
  // The refused edit leaves the storyboard open, as the approval below still builds all three
  // scenes.
  ASSERT_FALSE(edit.ok);
  EXPECT_EQ(edit.value["kind"], "internal");

  // Earlier steps may have told the window already, so only a rise from here shows that the build
  // did.
  const auto external_before = told("project:external");
  const auto decided =
      t.call("storyboard_decide", {{"call", {{"storyboard_id", id}, {"approve", true}}}});
  ASSERT_TRUE(decided.ok) << decided.value.dump();
  const json built = decided.value;
  EXPECT_EQ(built["scenes"].size(), 3u) << built.dump();
  // The person's own text and one for each of the three scenes.
  EXPECT_EQ(texts().size(), 4u);
  EXPECT_GT(told("project:external"), external_before);
  EXPECT_EQ(t.ok("review_status")["storyboards"], json::array());
  const auto twice =
      t.call("storyboard_decide", {{"call", {{"storyboard_id", id}, {"approve", true}}}});
  // Deciding is final: a second approval can't build the scenes again, so the one undo below is
  // enough to leave just the person's text.
  ASSERT_FALSE(twice.ok);
  EXPECT_EQ(twice.value["message"], "This storyboard was already decided.");
  t.ok("history_undo");
  EXPECT_EQ(texts(), std::vector<std::string>{"Mine"});
}

}  // namespace
}  // namespace qm_desktop
