// Revisions, checkpoints, the expected-revision check and edit scopes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "tools_support.hpp"

namespace tools_revision_test {

using nlohmann::json;
using qm_core::edit::ChangeList;
using qm_core::edit::CoreError;
using qm_core::edit::Document;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;
using qm_core::model::project::revision_id;
using namespace tools_support;
namespace revision = qm_mcp::revision;
namespace change = qm_core::edit::change;

// A project state no other test has.
Project unique_state() {
  Project p = project_with();
  // Remembered revisions are shared by all tests in the process and the same state gets the same
  // id. A random title gives each call its own id, so tests don't rename or find each other's
  // states.
  p.metadata.title = qm_core::rec::Uuid::random().to_string();
  return p;
}

// A state is stored once under its id, with at most one name. Remembering it again under "b" drops
// "a", while remembering it without a name changes nothing.
TEST(ToolsRevisionStore, NamingTheSameStateRenamesIt) {
  const Project p = unique_state();
  const std::string id = revision::remember_revision(p, "a");
  EXPECT_EQ(revision::remember_revision(p, "b"), id);
  EXPECT_FALSE(revision::find_revision("a"));
  ASSERT_TRUE(revision::find_revision("b"));
  EXPECT_EQ(revision::find_revision("b")->second, id);
  revision::remember_revision(p, std::nullopt);
  EXPECT_TRUE(revision::find_revision("b")) << "an unnamed remember keeps the name";
  // A lookup works by id as well as by name, and gives the project first and its id second.
  EXPECT_EQ(revision::find_revision(id)->first, p);
}

// Named and unnamed states are counted apart, twelve of each, and the oldest of a kind goes first.
TEST(ToolsRevisionStore, KeepsTwelveOfEachKind) {
  const Project plain = unique_state();
  const std::string plain_id = revision::remember_revision(plain, std::nullopt);
  std::vector<std::string> checkpoints;
  // Thirteen named states are one more than fit, so the first is dropped and checkpoints[1]
  // becomes the oldest one kept.
  for (int i = 0; i < 13; ++i) {
    checkpoints.push_back(qm_core::rec::Uuid::random().to_string());
    revision::remember_revision(unique_state(), checkpoints.back());
  }
  EXPECT_FALSE(revision::find_revision(checkpoints.front()));
  EXPECT_TRUE(revision::find_revision(checkpoints[1]));
  EXPECT_TRUE(revision::find_revision(plain_id)) << "checkpoints don't push plain states out";
  // With plain that makes thirteen unnamed states, so plain, the oldest, is pushed out.
  for (int i = 0; i < 12; ++i) revision::remember_revision(unique_state(), std::nullopt);
  EXPECT_FALSE(revision::find_revision(plain_id));
  // Twelve unnamed states later the newest checkpoint is still there, so the limits hold apart in
  // this direction too.
  EXPECT_TRUE(revision::find_revision(checkpoints.back()));
}

// Here two different states share a name, unlike the renaming test where one state gets two names.
TEST(ToolsRevisionStore, NameUsedTwiceFindsTheNewer) {
  const std::string name = qm_core::rec::Uuid::random().to_string();
  revision::remember_revision(unique_state(), name);
  const std::string newer = revision::remember_revision(unique_state(), name);
  EXPECT_EQ(revision::find_revision(name)->second, newer);
}

TEST(ToolsRevisionTools, CheckpointNamesTheCurrentState) {
  qm_mcp::MemoryHost host(unique_state());
  const json named =
      qm_mcp::dispatch::call_tool(host, "project_checkpoint", {{"name", "  before captions "}});
  ASSERT_FALSE(is_error(named)) << named.dump();
  const json answer = first_json(named);
  // The spaces around the given name are trimmed.
  EXPECT_EQ(answer["name"], "before captions");
  EXPECT_EQ(answer["next"], "project_diff {from: name} later shows what changed since.");
  // The raw text is searched because parsed JSON doesn't show where a key stood; position 0 means
  // the answer begins with the name.
  EXPECT_EQ(first_text(named).find("{\"name\""), 0u);

  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "project_checkpoint", {{"name", 3}})),
            "project_checkpoint: name: invalid type: integer `3`, expected a string");
  // Blank and null names count as no name and get a generated one, whereas the number above is
  // refused.
  for (const json& args : {json{{"name", "   "}}, json{{"name", nullptr}}}) {
    const json unnamed = qm_mcp::dispatch::call_tool(host, "project_checkpoint", args);
    const std::string name = first_json(unnamed)["name"];
    EXPECT_TRUE(name.starts_with("checkpoint ")) << name;
    // "checkpoint " is 11 characters long, so a longer name has something after the prefix.
    EXPECT_GT(name.size(), 11u);
  }
  qm_mcp::MemoryHost empty;
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(empty, "project_checkpoint", json::object())),
            "No project is open.");
}

TEST(ToolsRevisionTools, DiffNeedsACheckpointOrAKnownName) {
  qm_mcp::MemoryHost host(unique_state());
  const json unknown = qm_mcp::dispatch::call_tool(host, "project_diff", {{"from", "nowhere"}});
  ASSERT_TRUE(is_error(unknown));
  EXPECT_EQ(first_text(unknown),
            "No revision or checkpoint called \"nowhere\" is remembered (they last while Quillmont "
            "runs). Make one with project_checkpoint.");
  // A random name keeps this checkpoint apart from those other tests leave in the shared store.
  const std::string name = qm_core::rec::Uuid::random().to_string();
  const json cp = qm_mcp::dispatch::call_tool(host, "project_checkpoint", {{"name", name}});
  // The clip is added after the checkpoint, so it is the only difference the diff can find.
  qm_mcp::dispatch::call_tool(host, "clip_add_text", {{"text", "Hello"}, {"start", 0}});
  const json diff = first_json(qm_mcp::dispatch::call_tool(host, "project_diff", {{"from", name}}));
  // The diff reports the revision id that the name stands for, not the name it was given.
  EXPECT_EQ(diff["from"], first_json(cp)["revision"]);
  EXPECT_EQ(diff["added"].size(), 1u);
  EXPECT_EQ(diff["added"][0]["name"], "Hello");
}

// ---- expected_revision ----

struct Scene {
  // The clips cover 0 to 1 s and 2 to 3 s. The gap leaves room for the half-second moves below
  // without an overlap.
  Clip mine = clip_at(0, 1'000'000);
  Clip other = clip_at(2'000'000, 1'000'000);
  // Members are initialized in the order they are declared, so both clips must stand above the
  // host that is built from them.
  qm_mcp::MemoryHost host{project_with({mine, other})};
  std::string planned;

  Scene() {
    // The unnamed checkpoint does two things: it gives the id the agent plans from, and it stores
    // that state so later changes can be compared with it.
    planned = first_json(
        qm_mcp::dispatch::call_tool(host, "project_checkpoint", json::object()))["revision"];
  }
  // The person moves a clip in the window.
  void person_moves(const Clip& clip) {
    // The edit goes straight to the document and not through a tool, so no expected revision is
    // checked for it.
    host.with_project([&](Document& d) {
      // Copied before the edit, since the change needs both the old and the new clip. The clip
      // must be on the timeline, because the result is dereferenced unchecked.
      const Clip before = *d.project().timeline.find_clip(clip.id);
      Clip after = before;
      after.start.us += 500'000;
      // The edit ignores what it is given and returns a ready-made change. Capturing by value
      // gives it its own copies of both clips.
      qm_core::edit::EditCall call{"Move",
                                   [=](const auto&) -> std::expected<ChangeList, CoreError> {
                                     return ChangeList{change::ClipChanged{before, after}};
                                   }};
      EXPECT_TRUE(d.apply(call));
      return qm_mcp::Answer(json(nullptr));
    });
  }
  // The expected revision is JSON and not a string, so a test can also pass a value of the wrong
  // type.
  json agent_moves(const Clip& clip, json expected) {
    json args = {{"clip_ids", {clip.id.to_string()}}, {"delta", 100}};
    args["expected_revision"] = std::move(expected);
    return qm_mcp::dispatch::call_tool(host, "clip_move", args);
  }
};

// Nothing changed since the checkpoint, so the answer has a single content block and no note about
// other changes.
TEST(ToolsExpectedRevision, CurrentRevisionRunsWithoutNote) {
  Scene s;
  const json r = s.agent_moves(s.mine, s.planned);
  ASSERT_FALSE(is_error(r)) << r.dump();
  EXPECT_EQ(r["content"].size(), 1u);
}

TEST(ToolsExpectedRevision, RevisionThatIsNoTextIsIgnoredAndRemoved) {
  Scene s;
  // The project has moved on since the plan, so a revision that was really checked would bring a
  // refusal or a note. The number 5 brings neither.
  s.person_moves(s.mine);
  const json r = s.agent_moves(s.mine, 5);
  ASSERT_FALSE(is_error(r)) << r.dump();
  EXPECT_EQ(r["content"].size(), 1u);
}

// The id was never remembered, so there is no old state to compare with. The edit is refused even
// though nobody has changed this project.
TEST(ToolsExpectedRevision, ForgottenRevisionIsRefused) {
  Scene s;
  const json r = s.agent_moves(s.mine, "r0123456789abcdef");
  ASSERT_TRUE(is_error(r));
  std::string current;
  s.host.with_project([&](Document& d) {
    // The refusal ends with the current revision, so the test has to read it from the document to
    // build the full text.
    current = revision_id(d.project());
    return qm_mcp::Answer(json(nullptr));
  });
  EXPECT_EQ(first_text(r),
            "The project changed since revision r0123456789abcdef, and that revision isn't "
            "remembered any more: read it again (project_get) and plan from the new revision " +
                current + ".");
}

// The person and the agent move the same clip, so the edit is refused and the answer lists what
// the person did.
TEST(ToolsExpectedRevision, ChangedClipThatTheEditTouchesRefusesIt) {
  Scene s;
  s.person_moves(s.mine);
  const json r = s.agent_moves(s.mine, s.planned);
  ASSERT_TRUE(is_error(r));
  const std::string text = first_text(r);
  // Only the beginning is compared, up to the opening of the list of changes; the clip's id in it
  // shows which clip conflicts.
  EXPECT_TRUE(text.starts_with("Not applied: since revision " + s.planned +
                               " someone changed clips this edit touches (" +
                               s.mine.id.to_string() + "). Their changes: [{"))
      << text;
  s.host.with_project([&](Document& d) {
    EXPECT_EQ(d.undo_steps().size(), 1u) << "only the person's step";
    return qm_mcp::Answer(json(nullptr));
  });
}

// The person moves one clip and the agent the other, so the edit goes through and the agent is
// told about the change.
TEST(ToolsExpectedRevision, ChangesElsewhereRunWithANote) {
  Scene s;
  s.person_moves(s.other);
  const json r = s.agent_moves(s.mine, s.planned);
  ASSERT_FALSE(is_error(r)) << r.dump();
  // The first block is the tool's own answer and the second is the note.
  ASSERT_EQ(r["content"].size(), 2u);
  EXPECT_EQ(r["content"][1]["text"],
            "The project changed since revision " + s.planned +
                " (1 clips), but not the clips this edit touches, so it was applied. Now at the "
                "revision below.");
}

// The check's dry run of the edit runs on the open document itself: whatever its verdict, the
// project, the undo and redo steps and the revision are as they were before the call.
TEST(ToolsExpectedRevision, TheDryRunLeavesTheDocumentAsItWas) {
  Scene s;
  s.person_moves(s.mine);
  s.person_moves(s.other);
  s.host.with_project([&](Document& d) {
    // Two moves and one undo leave one undo step and one redo step. Without the redo step, a dry
    // run that cleared the redo list would go unnoticed.
    EXPECT_TRUE(d.undo());
    return qm_mcp::Answer(json(nullptr));
  });
  struct Seen {
    Project project;
    std::string revision;
    std::vector<qm_core::edit::UndoStep> undo, redo;
    // The defaulted comparison covers all four members, so one check catches a difference in the
    // project, the revision or either list of steps.
    bool operator==(const Seen&) const = default;
  };
  const auto seen = [&] {
    Seen out;
    s.host.with_project([&](Document& d) {
      out = Seen{d.project(), d.revision_id(), d.undo_steps(), d.redo_steps()};
      return qm_mcp::Answer(json(nullptr));
    });
    return out;
  };
  const Seen before = seen();
  // Both lists must start non-empty, or the comparisons below would prove little.
  ASSERT_EQ(before.undo.size(), 1u);
  ASSERT_EQ(before.redo.size(), 1u);

  // Refused: the agent's clip was moved since.
  ASSERT_TRUE(is_error(s.agent_moves(s.mine, s.planned)));
  EXPECT_TRUE(seen() == before);
  // A batch whose second call fails takes its first write back too.
  json calls = json::array({{{"command", "clip_move"},
                             {"args", {{"clip_ids", {s.other.id.to_string()}}, {"delta", 100}}}},
                            {{"command", "clip_move"}, {"args", {{"clip_ids", {"nope"}}}}}});
  // The first call moves the clip whose change was undone, so it is valid and matches the plan.
  // The second names a clip that doesn't exist and fails the batch.
  const json batch = qm_mcp::dispatch::call_tool(
      s.host, "batch", {{"calls", calls}, {"expected_revision", s.planned}});
  EXPECT_TRUE(is_error(batch));
  EXPECT_TRUE(seen() == before);
  // Passed with a note: only the agent's own step is new.
  const json r = s.agent_moves(s.other, s.planned);
  ASSERT_FALSE(is_error(r)) << r.dump();
  // The person's move of the first clip still stands, so the project differs from the plan and the
  // note is expected.
  ASSERT_EQ(r["content"].size(), 2u);
  const Seen after = seen();
  // The person's remaining step plus the agent's new one makes two.
  EXPECT_EQ(after.undo.size(), 2u);
  // A real edit clears the redo steps, which the dry runs before it had to leave alone.
  EXPECT_TRUE(after.redo.empty());
  EXPECT_EQ(after.project.timeline.find_clip(s.mine.id)->start,
            before.project.timeline.find_clip(s.mine.id)->start);
}

// Calls the check directly with a hand-written list of what the edit touches, where "project"
// stands for the settings.
TEST(ToolsExpectedRevision, ProjectSettingsCountOnlyForProjectEdits) {
  Project before = unique_state();
  const std::string planned = revision::remember_revision(before, std::nullopt);
  Project after = before;
  // Only a project setting differs, so no clip can be named in either answer.
  after.background = "#102030";
  // The edit touches the settings that changed, so it is refused, with an empty clip list and an
  // empty list of changes in the text.
  const auto refused = revision::check_expected_revision(after, planned, {"project"});
  ASSERT_TRUE(std::holds_alternative<revision::Refuse>(refused));
  EXPECT_NE(std::get<revision::Refuse>(refused).text.find("touches (). Their changes: []."),
            std::string::npos)
      << std::get<revision::Refuse>(refused).text;
  // The same difference lets a clip edit through, with a note that counts 0 clips.
  const auto passed = revision::check_expected_revision(after, planned, {"some-clip"});
  ASSERT_TRUE(std::holds_alternative<revision::PassWithNote>(passed));
  EXPECT_NE(std::get<revision::PassWithNote>(passed).note.find("(0 clips)"), std::string::npos);
  // An expected revision equal to the current one passes without a note, even when the edit
  // touches nothing.
  EXPECT_TRUE(std::holds_alternative<revision::Pass>(
      revision::check_expected_revision(before, revision_id(before), {})));
}

// ---- edit scope ----

TEST(ToolsEditScope, SetAndClearAnswerTheirSentences) {
  qm_mcp::MemoryHost host(project_with());
  // Scopes are kept per session key, so each scope test uses a key of its own.
  host.options().session_key = 9001;
  // Random ids, so they match no clip in the project. Setting a scope accepts them all the same,
  // and the sentence only counts them.
  const std::string ids[] = {qm_core::ClipId::random().to_string(),
                             qm_core::ClipId::random().to_string(),
                             qm_core::ClipId::random().to_string()};
  struct Case {
    json args;
    const char* text;
  };
  // An empty allow list reads as "anything", while a missing one is refused further down. The
  // cases run on one session without clearing between them.
  const Case cases[] = {
      {{{"allow", {"text"}}}, "Scope set: only text may change until edit_scope_clear."},
      {{{"allow", {"timing", "style"}}, {"clip_ids", ids}},
       "Scope set: only timing, style may change, on 3 clips until edit_scope_clear."},
      {{{"allow", json::array()}}, "Scope set: only anything may change until edit_scope_clear."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "edit_scope_set", c.args)), c.text);
  const json bad = qm_mcp::dispatch::call_tool(host, "edit_scope_set", json::object());
  ASSERT_TRUE(is_error(bad));
  EXPECT_TRUE(first_text(bad).starts_with("scope: ")) << first_text(bad);
  // Clearing twice gives the same sentence, so a caller needn't know whether a scope is set.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "edit_scope_clear", json::object())),
            "Scope cleared.");
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "edit_scope_clear", json::object())),
            "Scope cleared.");
}

TEST(ToolsEditScope, RefusesEditsOutsideItForItsSessionOnly) {
  qm_mcp::MemoryHost agent(project_with());
  agent.options().session_key = 9002;
  ASSERT_FALSE(is_error(qm_mcp::dispatch::call_tool(agent, "edit_scope_set",
                                                    {{"allow", {"text"}}, {"label", "wording"}})));
  // The clip holds text, but adding one is more than a change of wording, so a scope of "text"
  // doesn't cover it.
  const json refused =
      qm_mcp::dispatch::call_tool(agent, "clip_add_text", {{"text", "New"}, {"start", 0}});
  ASSERT_TRUE(is_error(refused));
  EXPECT_NE(first_text(refused).find("outside this edit's scope"), std::string::npos)
      << first_text(refused);

  // A second session makes the same call while the first one's scope is still set, and it isn't
  // held back.
  qm_mcp::MemoryHost other(project_with());
  other.options().session_key = 9003;
  EXPECT_FALSE(is_error(
      qm_mcp::dispatch::call_tool(other, "clip_add_text", {{"text", "New"}, {"start", 0}})));

  // The call refused above succeeds once the scope is cleared, so the scope was what stopped it.
  qm_mcp::dispatch::call_tool(agent, "edit_scope_clear", json::object());
  EXPECT_FALSE(is_error(
      qm_mcp::dispatch::call_tool(agent, "clip_add_text", {{"text", "New"}, {"start", 0}})));
}

TEST(ToolsEditScope, SettingTwiceKeepsTheSecond) {
  qm_mcp::MemoryHost host(project_with());
  host.options().session_key = 9004;
  qm_mcp::dispatch::call_tool(host, "edit_scope_set", {{"allow", {"timing"}}});
  // The second scope takes effect without a clear in between, and "structure" lets a clip be
  // added.
  qm_mcp::dispatch::call_tool(host, "edit_scope_set", {{"allow", {"structure"}}});
  EXPECT_FALSE(is_error(
      qm_mcp::dispatch::call_tool(host, "clip_add_text", {{"text", "New"}, {"start", 0}})));
  // Cleared at the end so that no scope stays behind under this session key.
  qm_mcp::dispatch::call_tool(host, "edit_scope_clear", json::object());
}

// ---- the diff ----

TEST(ToolsDiff, DescribesClipAndProjectChanges) {
  // The expected values follow from two clips, one from 0 to 1 s and one from 2 to 4 s, which make
  // the project 4 s long.
  Project earlier = unique_state();
  const Clip moved = clip_at(0, 1'000'000);
  const Clip trimmed = clip_at(2'000'000, 2'000'000);
  earlier.timeline.clips = {moved, trimmed};
  EXPECT_EQ(revision::diff_projects(earlier, earlier)["summary"],
            "0 added, 0 removed, 0 changed; 0 cuts added, 0 removed; length 4.00 s → 4.00 s");

  Project later = earlier;
  // Only the start changes, so 0 to 1 s becomes 0.5 to 1.5 s and the change counts as moved.
  later.timeline.clips[0].start.us = 500'000;
  // The start goes from 2 s to 2.5 s and the duration from 2 s to 1.5 s. The end stays at 4 s, so
  // this counts as trimmed although the start moved.
  later.timeline.clips[1].start.us = 2'500'000;
  later.timeline.clips[1].duration.us = 1'500'000;
  later.timeline.clips.push_back(
      clip_at(4'000'000, 1'000'000, qm_core::model::clip::TrackKind::Effects));
  later.aspect = qm_core::model::project::Aspect::tall();

  const json diff = revision::diff_projects(earlier, later);
  ASSERT_EQ(diff["changed"].size(), 2u);
  // Entries are told apart by clip id, so the test doesn't depend on their order.
  for (const json& entry : diff["changed"]) {
    const json timing = entry["changes"][0]["timing"];
    const bool is_moved = entry["id"] == moved.id.to_string();
    EXPECT_EQ(timing["what"], is_moved ? "moved" : "trimmed");
    if (is_moved) {
      EXPECT_EQ(timing["after_s"], json::array({0.5, 1.5}));
    }
  }
  EXPECT_EQ(diff["added"].size(), 1u);
  // The new clip is on an effects track, so it is listed twice: among all added clips and among
  // the added effects.
  EXPECT_EQ(diff["effects_added"], diff["added"]);
  EXPECT_EQ(diff["project"], json::parse(R"([{"canvas":{"after":"9:16","before":"16:9"}}])"));
  // Only the counts at the front are compared; the parts about cuts and length are left open.
  EXPECT_TRUE(diff["summary"].get<std::string>().starts_with("1 added, 0 removed, 2 changed;"));
}

}  // namespace tools_revision_test
