// The review tools: an agent's edits as proposed changes it may only withdraw, and storyboards
// held until someone approves them, with nothing built before.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/review.hpp"
#include "tools_support.hpp"

namespace tools_review_test {

using nlohmann::json;
using qm_core::edit::Document;
using namespace tools_support;
namespace review = qm_mcp::review;

// The refusal table compares the whole string, so any change to the tool's wording has to be made
// here too. Three of its rows expect it: review_set with accepted true, and review_finish with
// keep "all" or "ticked".
constexpr const char* person_accepts =
    "Only the person accepts proposed changes, in Quillmont's review bar. Tell them what you "
    "changed and let them decide.";

// Arguments default to an empty object rather than null, so a tool called without any still
// receives an object.
json call(qm_mcp::ToolHost& host, const char* name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}

// The count leaves through the captured n because the callback has to return an Answer. The null
// JSON only fills that place, and n stays 0 if the callback never runs.
std::size_t clip_count(qm_mcp::MemoryHost& host) {
  std::size_t n = 0;
  host.with_project([&](Document& d) {
    n = d.project().timeline.clips.size();
    return qm_mcp::Answer(json(nullptr));
  });
  return n;
}

// With a duration of 1'000'000, the starts 0 and 2'000'000 used by these tests give two clips that
// don't overlap.
json add_text(const char* text, std::int64_t start) {
  return {{"text", text}, {"start", start}, {"duration", 1'000'000}};
}

// A host whose agent's edits wait for the person's review.
struct ReviewedAgent {
  // The project goes in through the member initializer, so the host already has it when the
  // constructor body sets the options.
  qm_mcp::MemoryHost host{project_with()};
  ReviewedAgent() {
    // The author's number comes back as the review's id and the name as its source, which is why
    // the tests below ask for review 7.
    host.options().edit_author = qm_mcp::EditAuthor{7, "Claude"};
    // An author alone doesn't make edits into proposals; this flag does.
    // EditsOfAnUnreviewedHostAreNoProposals sets only the author and gets no review.
    host.options().agent_edits_reviewed = true;
  }
};

// One review is followed from its first edit to its end. The steps depend on each other: the clip
// count goes 2, 2 after the refusals, 1 after one withdrawal, then 0.
TEST(ReviewQueue, AnAgentsEditsAreProposalsItMayOnlyWithdraw) {
  ReviewedAgent agent;
  auto& host = agent.host;
  ASSERT_FALSE(is_error(call(host, "clip_add_text", add_text("Hello", 0))));
  ASSERT_FALSE(is_error(call(host, "clip_add_text", add_text("World", 2'000'000))));
  EXPECT_EQ(clip_count(host), 2u);  // on the timeline at once

  const json status = first_json(call(host, "review_status"));
  // This has to stop the test on failure, because the next line takes element 0 and indexing past
  // the end of a const JSON array is undefined.
  ASSERT_EQ(status["reviews"].size(), 1u) << status.dump();
  // A reference into status, so status must outlive every use of open below.
  const json& open = status["reviews"][0];
  EXPECT_EQ(open["id"], 7);
  EXPECT_EQ(open["source"], "Claude");
  ASSERT_EQ(open["changes"].size(), 2u);
  EXPECT_EQ(open["changes"][0]["label"], "Added text “Hello”");
  // A proposal starts out accepted, since its clip is already on the timeline. Setting accepted to
  // false is what withdraws it.
  EXPECT_EQ(open["changes"][0]["accepted"], true);
  EXPECT_TRUE(status["ended"].is_null());
  EXPECT_EQ(status["storyboards"], json::array());
  // The id is read from the answer instead of assumed, and it is used both in the refusal rows and
  // for the real withdrawal.
  const std::uint64_t first = open["changes"][0]["id"];

  // Accepting is the person's; an empty list is refused before anything else.
  const struct {
    // The second row breaks two rules at once, an empty list and accepted true. It expects the
    // message about the list, which fixes the order of the checks.
    const char* tool;
    json args;
    std::string text;
  } refusals[] = {
      {"review_set",
       {{"review_id", 7}, {"change_ids", {first}}, {"accepted", true}},
       person_accepts},
      {"review_set",
       {{"review_id", 7}, {"change_ids", json::array()}, {"accepted", true}},
       "change_ids: name at least one change"},
      {"review_set",
       {{"review_id", 99}, {"change_ids", {first}}, {"accepted", false}},
       "no open AI review 99"},
      {"review_finish", {{"review_id", 7}, {"keep", "all"}}, person_accepts},
      {"review_finish", {{"review_id", 7}, {"keep", "ticked"}}, person_accepts},
  };
  // The row for review 99 asks to withdraw, not to accept, so its refusal can only come from the
  // unknown id.
  for (const auto& r : refusals) {
    const json answer = call(host, r.tool, r.args);
    EXPECT_TRUE(is_error(answer)) << r.args.dump();
    EXPECT_EQ(first_text(answer), r.text) << r.args.dump();
  }
  // None of the five refused calls may have touched the timeline, so both clips are still there.
  EXPECT_EQ(clip_count(host), 2u);

  // Withdrawing one change takes its clip off and answers that review's status.
  const json withdrawn =
      call(host, "review_set", {{"review_id", 7}, {"change_ids", {first}}, {"accepted", false}});
  ASSERT_FALSE(is_error(withdrawn)) << first_text(withdrawn);
  // A withdrawn change stays in the review at its old place with accepted false, so index 0 still
  // finds it.
  EXPECT_EQ(first_json(withdrawn)["reviews"][0]["changes"][0]["accepted"], false);
  EXPECT_EQ(clip_count(host), 1u);

  const json finished = call(host, "review_finish", {{"review_id", 7}, {"keep", "none"}});
  ASSERT_FALSE(is_error(finished)) << first_text(finished);
  // Both changes count as rejected: the one withdrawn by hand above and the one that keep "none"
  // takes back now.
  EXPECT_EQ(first_json(finished)["ended"]["rejected"].size(), 2u);
  EXPECT_EQ(clip_count(host), 0u);

  // Once finished, a review leaves the open list. Asking for it by id still gives its outcome
  // under "ended".
  const json ended = first_json(call(host, "review_status", {{"review_id", 7}}));
  EXPECT_EQ(ended["reviews"], json::array());
  EXPECT_EQ(ended["ended"]["accepted"], json::array());
  // A negative id counts as none; one that isn't a whole number is refused, naming it.
  EXPECT_TRUE(first_json(call(host, "review_status", {{"review_id", -7}}))["ended"].is_null());
  EXPECT_EQ(first_text(call(host, "review_status", {{"review_id", "7"}})),
            "review_status: review_id: invalid type: string \"7\", expected a whole number");
  EXPECT_EQ(
      first_text(call(host, "review_status", {{"review_id", 7.5}})),
      "review_status: review_id: invalid type: floating point `7.5`, expected a whole number");
}

// Ownership follows the author who made the edits, not the host. Changing the author on the same
// host lets a second agent reach for the first one's review.
TEST(ReviewQueue, AnotherAgentsProposalsAreNotItsToWithdraw) {
  ReviewedAgent agent;
  auto& host = agent.host;
  ASSERT_FALSE(is_error(call(host, "clip_add_text", add_text("Mine", 0))));
  // This has to come after the edit: review 7 already belongs to the first author, and only the
  // calls from here on come from author 8.
  host.options().edit_author = qm_mcp::EditAuthor{8, "Codex"};
  const std::string refused =
      "review 7 holds another agent's proposals: only the person can take those back";
  EXPECT_EQ(first_text(call(host, "review_set",
                            {{"review_id", 7}, {"change_ids", {1}}, {"accepted", false}})),
            refused);
  EXPECT_EQ(first_text(call(host, "review_finish", {{"review_id", 7}, {"keep", "none"}})), refused);
  // Neither refusal may take the clip off.
  EXPECT_EQ(clip_count(host), 1u);
}

TEST(ReviewQueue, EditsOfAnUnreviewedHostAreNoProposals) {
  qm_mcp::MemoryHost host(project_with());
  // An author is set but agent_edits_reviewed is left alone, so the edit goes through as an
  // ordinary one.
  host.options().edit_author = qm_mcp::EditAuthor{3, "Codex"};
  ASSERT_FALSE(is_error(call(host, "clip_add_text", add_text("Hi", 0))));
  EXPECT_EQ(first_json(call(host, "review_status"))["reviews"], json::array());
  qm_mcp::MemoryHost empty;
  EXPECT_TRUE(is_error(call(empty, "review_status")));  // no project open
}

// A held build stands in for scenes_build here: batch with the plan's edits.
json planned_build() {
  // The brief becomes the storyboard's title in review_status, where "Launch teaser" is expected
  // again.
  return {{"brief", "Launch teaser"},
          {"calls",
           {{{"command", "clip_add_text"}, {"args", add_text("Title", 0)}},
            {{"command", "clip_add_text"}, {"args", add_text("End", 2'000'000)}}}}};
}

// The id stays JSON, so it can be handed back as a tool argument without assuming its type.
json held_id(const json& answer) { return first_json(answer)["storyboard_id"]; }

// Covers the whole life of a held plan: held, replaced by a newer one, approved, and then closed
// to any further decision.
TEST(Storyboards, NothingIsBuiltUntilApprovedAndADecisionIsFinal) {
  ReviewedAgent agent;
  auto& host = agent.host;
  EXPECT_TRUE(review::is_agent_call(host));
  const json scenes = json::array({{{"scene", "Title"}}, {{"scene", "End"}}});

  // The hold is made by a direct call, not through a tool. The tool name and arguments given here
  // are what storyboard_decide runs on approval.
  auto held = review::hold_storyboard(host, "batch", planned_build(), scenes);
  // The result may be empty, so it is checked before it is dereferenced.
  ASSERT_TRUE(held);
  const json hold = first_json(*held);
  EXPECT_EQ(hold["held"], true);
  EXPECT_EQ(hold["ok"], true);
  EXPECT_EQ(hold["scenes"], scenes);
  // The hold answers ok although nothing was built, so the timeline is checked separately.
  EXPECT_EQ(clip_count(host), 0u);

  const json listed = first_json(call(host, "review_status"))["storyboards"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], hold["storyboard_id"]);
  EXPECT_EQ(listed[0]["title"], "Launch teaser");
  EXPECT_EQ(listed[0]["source"], "Claude");
  EXPECT_EQ(listed[0]["movable"], false);
  // The scenes come back as they were given, but under the key "scene" here and "scenes" in the
  // hold's own answer.
  EXPECT_EQ(listed[0]["scene"], scenes);

  // A second hold for the project supersedes the first.
  const json second = held_id(*review::hold_storyboard(host, "batch", planned_build(), scenes));
  // A replaced storyboard is answered as unknown, not as already decided, because nobody decided
  // it.
  EXPECT_EQ(first_text(call(host, "storyboard_decide",
                            {{"storyboard_id", hold["storyboard_id"]}, {"approve", true}})),
            "No such storyboard for the open project (review_status lists them).");
  EXPECT_EQ(clip_count(host), 0u);

  // Approval builds the plan as its own one step, not as a proposal.
  const json built =
      call(host, "storyboard_decide", {{"storyboard_id", second}, {"approve", true}});
  ASSERT_FALSE(is_error(built)) << first_text(built);
  // The plan holds two clip_add_text calls, so approval reports two new clips.
  EXPECT_EQ(first_json(built)["added_clip_ids"].size(), 2u);
  EXPECT_EQ(clip_count(host), 2u);
  EXPECT_EQ(first_json(call(host, "review_status"))["storyboards"], json::array());
  // The second decision is the opposite of the first, and it is refused instead of undoing the
  // build.
  EXPECT_EQ(
      first_text(call(host, "storyboard_decide", {{"storyboard_id", second}, {"approve", false}})),
      "This storyboard was already decided.");
}

TEST(Storyboards, DeclinedOnesBuildNothing) {
  ReviewedAgent agent;
  auto& host = agent.host;
  const json id = held_id(*review::hold_storyboard(host, "batch", planned_build(), json::array()));
  const json dropped = call(host, "storyboard_decide", {{"storyboard_id", id}, {"approve", false}});
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(first_json(dropped), (json{{"dropped", id}, {"ok", true}}));
  EXPECT_EQ(clip_count(host), 0u);
  // Declining is as final as approving: a later approval can't bring the plan back.
  EXPECT_EQ(first_text(call(host, "storyboard_decide", {{"storyboard_id", id}, {"approve", true}})),
            "This storyboard was already decided.");
  EXPECT_EQ(clip_count(host), 0u);
}

// An approval only uses up the storyboard when its build succeeds.
TEST(Storyboards, AFailedApprovalStaysPending) {
  ReviewedAgent agent;
  auto& host = agent.host;
  json broken = planned_build();
  broken["calls"][1]["args"]["text"] = "";  // refused by clip_add_text: the batch applies nothing
  const json id = held_id(*review::hold_storyboard(host, "batch", broken, json::array()));
  EXPECT_TRUE(
      is_error(call(host, "storyboard_decide", {{"storyboard_id", id}, {"approve", true}})));
  // The first call of the batch is valid by itself, so a count of 0 and not 1 shows that its clip
  // was taken back.
  EXPECT_EQ(clip_count(host), 0u);
  // Still listed, so the person can decide on it again.
  EXPECT_EQ(first_json(call(host, "review_status"))["storyboards"].size(), 1u);
}

TEST(Storyboards, EditsCheckTheirSceneBeforeBuildingAgain) {
  ReviewedAgent agent;
  auto& host = agent.host;
  const json one_scene = {{"scenes", {{{"fill", json::object()}}}}};
  const json scenes_id =
      held_id(*review::hold_storyboard(host, "scenes_build", one_scene, json::array({{}})));
  // The arguments are taken by value so the storyboard's id can be added to them before the call.
  const auto edit = [&](json id, json more) {
    more["storyboard_id"] = id;
    return first_text(call(host, "storyboard_edit", more));
  };
  // Scene 0 is the only one, so removing it would leave none.
  EXPECT_EQ(edit(scenes_id, {{"scene", 0}, {"remove", true}}),
            "A storyboard needs at least one scene.");
  // Scenes count from 0, so with one scene only index 0 exists and 3 is refused.
  EXPECT_EQ(edit(scenes_id, {{"scene", 3}}), "scene 3: the storyboard has 1 scenes");

  // A hold replaces the earlier one for the same project, so the template needs a project of its
  // own to leave scenes_id pending.
  ReviewedAgent other;  // another project: its own pending storyboard
  const json template_id =
      held_id(*review::hold_storyboard(other.host, "project_template_build", {{"mode", "build"}},
                                       json::array({{{"scene", "Intro"}}})));
  const auto edit_template = [&](json more) {
    more["storyboard_id"] = template_id;
    return first_text(call(other.host, "storyboard_edit", more));
  };
  // The new title doesn't rescue the call: asking for a move is enough to have a template edit
  // refused.
  EXPECT_EQ(edit_template({{"scene", 0}, {"move_to", 1}, {"fields", {{"title", "Hi"}}}}),
            "A template's scenes keep their order.");
  // This call also asks for a move, yet it gets the message about the index, so the scene is
  // looked up before the rule about order.
  EXPECT_EQ(edit_template({{"scene", 5}, {"move_to", 1}}), "scene 5 isn't in this storyboard");
  // Another project's storyboard is not this one's.
  EXPECT_EQ(edit(template_id, {{"scene", 0}}),
            "No such storyboard for the open project (review_status lists them).");
}

// The limit is shared by all projects in the process. Each hold here has its own project, so the
// first one goes because of the 25th hold and not because a newer one replaced it.
TEST(Storyboards, TheRegistryKeepsTheNewest24) {
  // All 25 hosts stay alive so the first and the last can be asked afterwards. The pointers keep
  // each host in place while the vector grows.
  std::vector<std::unique_ptr<ReviewedAgent>> projects;
  std::vector<json> ids;
  for (int i = 0; i < 25; ++i) {
    projects.push_back(std::make_unique<ReviewedAgent>());
    ids.push_back(held_id(
        *review::hold_storyboard(projects.back()->host, "batch", planned_build(), json::array())));
  }
  EXPECT_EQ(first_json(call(projects[0]->host, "review_status"))["storyboards"], json::array());
  EXPECT_EQ(first_json(call(projects[24]->host, "review_status"))["storyboards"].size(), 1u);
}

TEST(Storyboards, TemplateHoldsCarryEachScenesWords) {
  ReviewedAgent agent;
  // Written by hand in place of a real checking answer; its scenes fix the order in which the hold
  // lists them, Intro then Outro.
  const json checking = qm_mcp::dispatch::json_text_result(
      {{"ok", true}, {"scenes", {{{"scene", "Intro"}}, {{"scene", "Outro"}}}}});
  // Words are keyed by scene name, and only Intro has any.
  const json args = {{"fill", {{"scenes", {{"Intro", {{"title", "Hello"}}}}}}}};
  const json hold = first_json(review::hold_template_build(agent.host, args, checking));
  EXPECT_EQ(hold["scenes"][0]["fields"], (json{{"title", "Hello"}}));
  // A scene without words gets an empty object, not null or a missing key.
  EXPECT_EQ(hold["scenes"][1]["fields"], json::object());
  // A checking answer that isn't ok comes back unchanged, and nothing is held.
  const json refused = qm_mcp::dispatch::json_text_result({{"ok", false}});
  EXPECT_EQ(review::hold_template_build(agent.host, args, refused), refused);
}

}  // namespace tools_review_test
