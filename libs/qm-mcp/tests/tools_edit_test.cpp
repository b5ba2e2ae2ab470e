// Tool edits as one undo step, and edit commands run as tools.
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/shared/timeline_facts.hpp"
#include "tools_support.hpp"

namespace tools_edit_test {

using nlohmann::json;
using qm_core::edit::ChangeList;
using qm_core::edit::CoreError;
using qm_core::edit::Document;
using qm_core::edit::EditCall;
using qm_core::model::clip::Clip;
using namespace tools_support;
namespace change = qm_core::edit::change;

// The clip is copied into the lambda, so the call can run after the argument is gone. It ignores
// the project it is given and returns a fixed list with one entry.
EditCall adds(Clip clip) {
  return EditCall{"Add", [clip](const auto&) -> std::expected<ChangeList, CoreError> {
                    return ChangeList{change::ClipAdded{clip}};
                  }};
}

// `before` supplies nothing but the id. The clip is looked up in the project the call runs on, so
// inside a batch this move starts from whatever the earlier calls left, such as a clip added one
// call before.
EditCall moves(Clip before, std::int64_t to_us) {
  return EditCall{"Move",
                  [before, to_us](const auto& project) -> std::expected<ChangeList, CoreError> {
                    const Clip* now = project.timeline.find_clip(before.id);
                    // A missing clip is an error, not an empty list. An empty list would count as
                    // an edit that changes nothing, and the batch would go on without the move.
                    if (!now) return std::unexpected(CoreError::not_found("clip", before.id));
                    Clip after = *now;
                    // Nothing but the start is replaced. If `to_us` is the start the clip already
                    // has, the list still holds a change, with two equal sides; the "Same place"
                    // batch is built on that.
                    after.start = qm_core::Time{to_us};
                    return ChangeList{change::ClipChanged{*now, after}};
                  }};
}

// Unlike `moves`, this puts the caller's copy into the list without a look at the timeline, so
// pass the clip as it stands at that point of the batch.
EditCall removes(Clip clip) {
  return EditCall{"Remove", [clip](const auto&) -> std::expected<ChangeList, CoreError> {
                    return ChangeList{change::ClipRemoved{clip}};
                  }};
}

// Fails whatever the project holds. FailingCallRollsTheWholeBatchBack compares this text twice,
// with and without the batch's own prefix, so a new wording has to be made in all three places.
EditCall refuses() {
  return EditCall{"Refuse", [](const auto&) -> std::expected<ChangeList, CoreError> {
                    return std::unexpected(CoreError::invalid("roll needs two touching clips"));
                  }};
}

// Label and calls are captured by value because an action may run later than the expression that
// built it, as in the loop over two batches in AnEditThatChangesNothingTakesNoStepAndSaysSo.
qm_mcp::dispatch::EditAction batch(std::string label, std::vector<EditCall> calls) {
  return [label, calls](Document& d) { return d.apply_batch(label, calls); };
}

TEST(ToolsEditStep, ReportsAddedChangedAndRemovedClipsOfOneStep) {
  const Clip kept = clip_at(0, 1'000'000);
  const Clip gone = clip_at(1'000'000, 1'000'000);
  Document doc(project_with({kept, gone}));
  const Clip fresh = clip_at(5'000'000, 2'000'000);

  // The order of the calls matters: `fresh` has to be added before it can be moved, since `moves`
  // looks it up in the project the add has left.
  auto r = qm_mcp::dispatch::apply_and_report(
      doc,
      batch("Tidy", {adds(fresh), moves(fresh, 6'000'000), removes(gone), moves(kept, 500'000)}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["added_clip_ids"], json::array({fresh.id.to_string()}));
  // `fresh` is touched by two calls but listed once, and the removed clip counts as changed too.
  // The ids stand in the order in which the calls first touch them: fresh, gone, kept.
  EXPECT_EQ((*r)["changed_clip_ids"],
            json::array({fresh.id.to_string(), gone.id.to_string(), kept.id.to_string()}));
  // The end of the last clip after the step: `fresh` was moved from 5 s to 6 s and lasts 2 s, so
  // 6'000'000 + 2'000'000.
  EXPECT_EQ((*r)["duration_us"], 8'000'000);
  EXPECT_EQ((*r)["undo"], "Tidy");
  EXPECT_EQ((*r)["ok"], true);
  // With no new group the key is left out altogether, not given as an empty list.
  EXPECT_FALSE(r->contains("new_groups"));
  EXPECT_FALSE(r->contains("shorts"));
  // Four calls went in, but the batch is one entry on the undo stack.
  EXPECT_EQ(doc.undo_steps().size(), 1u);
  // Keys in ascending order: "ok" after "new_groups" would be, before "shorts".
  EXPECT_EQ(r->dump().find("\"added_clip_ids\""), 1u);
}

// An edit that changes nothing (an empty batch, a clip moved to where it stands) takes no
// undo step and says so.
TEST(ToolsEditStep, AnEditThatChangesNothingTakesNoStepAndSaysSo) {
  const Clip kept = clip_at(0, 1'000'000);
  Document doc(project_with({kept}));
  // Two different roads to the same answer: a batch without calls, and a batch whose one call
  // lists a change from a clip to its equal. Both run on the same document, which works because
  // neither may alter it.
  for (auto action : {batch("Nothing", {}), batch("Same place", {moves(kept, 0)})}) {
    auto r = qm_mcp::dispatch::apply_and_report(doc, action);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["added_clip_ids"], json::array());
    EXPECT_EQ((*r)["changed_clip_ids"], json::array());
    EXPECT_EQ((*r)["duration_us"], 1'000'000);
    EXPECT_EQ((*r)["undo"], nullptr);
    EXPECT_EQ((*r)["unchanged"], true);
    EXPECT_EQ((*r)["note"],
              "Nothing changed: the project already stood so; no undo step was taken.");
    EXPECT_TRUE(doc.undo_steps().empty());
  }
}

// Every clip a step adds is named with its kind and label, the ones a command adds beside the
// one asked for too.
TEST(ToolsEditStep, EveryAddedClipIsNamedWithWhatItIs) {
  Document doc(project_with());
  Clip asked = clip_at(0, 1'000'000);
  Clip beside = clip_at(2'000'000, 3'000'000);
  beside.label = "Caption shade";
  auto r = qm_mcp::dispatch::apply_and_report(doc, batch("Two", {adds(asked), adds(beside)}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["added_clip_ids"], json::array({asked.id.to_string(), beside.id.to_string()}));
  ASSERT_EQ((*r)["added_clips"].size(), 2u);
  // Entries are matched by id, so the order of `added_clips` is left open here, while the check on
  // `added_clip_ids` above does fix an order.
  for (const json& e : (*r)["added_clips"]) {
    EXPECT_TRUE(e.contains("kind"));
    if (e["id"] == beside.id.to_string()) {
      EXPECT_EQ(e["label"], "Caption shade");
      EXPECT_EQ(e["start_us"], 2'000'000);
      EXPECT_EQ(e["duration_us"], 3'000'000);
    }
  }
}

TEST(ToolsEditStep, FailingCallRollsTheWholeBatchBack) {
  const Clip kept = clip_at(0, 1'000'000);
  Document doc(project_with({kept}));
  // Seeds the redo stack, so that the last size check on it can tell a batch that was rolled back
  // from one that threw away the redo steps before it failed.
  ASSERT_TRUE(doc.apply_batch("Earlier", std::vector<EditCall>{moves(kept, 5)}));
  ASSERT_TRUE(doc.undo());  // one step on the redo stack
  const auto before = doc.project();

  // The refusal stands in the middle on purpose: the add before it has already worked and must be
  // taken back, and the move after it must not take effect.
  auto r = qm_mcp::dispatch::apply_and_report(
      doc, batch("Three", {adds(clip_at(2'000'000, 1'000'000)), refuses(), moves(kept, 9)}));
  ASSERT_FALSE(r);
  // The number in the text counts from zero, so the second of the three calls is #1.
  EXPECT_EQ(r.error(), "command #1 in the batch failed: roll needs two touching clips");
  EXPECT_EQ(doc.project(), before);
  EXPECT_TRUE(doc.undo_steps().empty());
  EXPECT_EQ(doc.redo_steps().size(), 1u);

  // A batch of a single call passes on that call's text as it is, without the "command #" prefix.
  auto single = qm_mcp::dispatch::apply_and_report(doc, batch("One", {refuses()}));
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error(), "roll needs two touching clips");
}

TEST(ToolsEditStep, ListsGroupsThatAreNewAfterTheStep) {
  Clip a = clip_at(0, 1'000'000);
  Clip b = clip_at(2'000'000, 1'000'000);
  qm_core::model::clip::ClipGroup existing;
  existing.id = qm_core::GroupId::random();
  existing.name = "Intro";
  a.group = existing;
  Document doc(project_with({a, b}));

  Clip grouped = b;
  qm_core::model::clip::ClipGroup fresh;
  fresh.id = qm_core::GroupId::random();
  fresh.name = "Card";
  qm_core::model::clip::GroupPart part;
  part.id = qm_core::GroupId::random();
  part.name = "Row";
  fresh.parts.push_back(part);
  grouped.group = fresh;
  // The copy keeps the id of the group "Intro" and changes just its name. Groups are told apart by
  // id, so "Opening" must not show up as new.
  Clip renamed = a;
  renamed.group->name = "Opening";
  EditCall group{"Group", [=](const auto&) -> std::expected<ChangeList, CoreError> {
                   return ChangeList{change::ClipChanged{b, grouped},
                                     change::ClipChanged{a, renamed}};
                 }};
  auto r = qm_mcp::dispatch::apply_and_report(doc, batch("Group", {group}));
  ASSERT_TRUE(r) << r.error();
  // A part is listed as an entry of its own, straight after the group that holds it, with the same
  // two keys.
  EXPECT_EQ((*r)["new_groups"],
            json::parse(R"([{"id":")" + fresh.id.to_string() + R"(","name":"Card"},{"id":")" +
                        part.id.to_string() + R"(","name":"Row"}])"));
}

// The answer reckoned from the step's lists equals the one reckoned from the whole timeline before
// and after: new ids are those not on the timeline before, new groups those no clip named.
TEST(ToolsEditStep, NewClipsAndGroupsEqualTheWholeTimelinesReckoning) {
  // Each call draws new random ids, so calling it twice with the same name gives two different
  // groups. To put two clips in one group, make it once and pass the same object on, as is done
  // with `card`.
  const auto group_of = [](const char* name, std::vector<const char*> parts = {}) {
    qm_core::model::clip::ClipGroup g;
    g.id = qm_core::GroupId::random();
    g.name = name;
    for (const char* p : parts) {
      qm_core::model::clip::GroupPart part;
      part.id = qm_core::GroupId::random();
      part.name = p;
      g.parts.push_back(part);
    }
    return g;
  };
  Clip plain = clip_at(0, 1'000'000);
  Clip intro = clip_at(2'000'000, 1'000'000);
  intro.group = group_of("Intro", {"Top"});
  Clip outro = clip_at(4'000'000, 1'000'000);
  outro.group = group_of("Outro");
  // Both helpers take the clip by value and return the altered copy, which leaves `plain`, `intro`
  // and `outro` as they are for the cases that follow.
  const auto with_group = [](Clip c, const qm_core::model::clip::ClipGroup& g) {
    c.group = g;
    return c;
  };
  const auto later = [](Clip c, std::int64_t us) {
    c.start = qm_core::Time{us};
    return c;
  };
  const Clip fresh = clip_at(8'000'000, 1'000'000);
  const auto card = group_of("Card", {"Row", "Cell"});
  const auto lists = [](std::vector<ChangeList> l) { return l; };
  // Each inner list becomes one call, and all calls of a case run in order as one step. The old
  // side of a change has to be the clip as the lists before it left it, which is why the last case
  // with `card` changes back from `with_group(outro, card)`.
  struct Case {
    const char* what;
    std::vector<ChangeList> lists;
  };
  const std::vector<Case> cases = {
      {"a plain change", lists({{change::ClipChanged{plain, later(plain, 6'000'000)}}})},
      {"a new clip in a new group", lists({{change::ClipAdded{with_group(fresh, card)}}})},
      {"a new clip in a group another clip has",
       lists({{change::ClipAdded{with_group(fresh, *intro.group)}}})},
      {"a group moved from a removed clip to a new one",
       lists({{change::ClipRemoved{outro}}, {change::ClipAdded{with_group(fresh, *outro.group)}}})},
      {"removed and put back under its id",
       lists({{change::ClipRemoved{plain}}, {change::ClipAdded{later(plain, 9'000'000)}}})},
      {"added, then removed again", lists({{change::ClipAdded{with_group(fresh, card)}},
                                           {change::ClipRemoved{with_group(fresh, card)}}})},
      {"a clip joins a new group and a part of an old one",
       lists({{change::ClipChanged{plain, with_group(plain,
                                                     [&] {
                                                       // The copy of `card` ends up with the parts Row,
                                                       // Cell and Top. Top's id is already on the timeline
                                                       // through `intro`, so Card, Row and Cell are new and
                                                       // Top is not.
                                                       auto g = card;
                                                       g.parts.push_back(intro.group->parts[0]);
                                                       return g;
                                                     }())}}})},
      {"two clips share one new group, one renamed back",
       lists({{change::ClipChanged{plain, with_group(plain, card)}},
              {change::ClipChanged{outro, with_group(outro, card)}},
              {change::ClipChanged{with_group(outro, card), outro}}})},
      {"an old group's clip changed in place",
       lists({{change::ClipChanged{intro, later(intro, 2'500'000)}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc(project_with({plain, intro, outro}));
    // A copy, taken before the step, because the document's own clip list is changed by it.
    const auto before = doc.project().timeline.clips;
    std::vector<EditCall> calls;
    for (const ChangeList& l : c.lists)
      calls.push_back(
          EditCall{"Step", [l](const auto&) -> std::expected<ChangeList, CoreError> { return l; }});
    auto r = qm_mcp::dispatch::apply_and_report(doc, batch("Step", calls));
    ASSERT_TRUE(r) << r.error();

    // Expected ids are the changed ones that were not there before. `plain`, removed and put back
    // at 9 s, has an id from before, so it counts as changed and not as added.
    json added = json::array();
    for (const json& id : (*r)["changed_clip_ids"]) {
      const bool was = std::any_of(before.begin(), before.end(),
                                   [&](const Clip& b) { return b.id.to_string() == id; });
      if (!was) added.push_back(id);
    }
    EXPECT_EQ((*r)["added_clip_ids"], added);
    const auto groups_before = qm_mcp::dispatch::timeline_groups(before);
    json fresh_groups = json::array();
    // Walking the timeline after the step gives the order the answer must keep, and groups are
    // compared by id, so a shared name would not hide a new one.
    for (const auto& g : qm_mcp::dispatch::timeline_groups(doc.project().timeline.clips)) {
      if (std::any_of(groups_before.begin(), groups_before.end(),
                      [&](const auto& b) { return b.id == g.id; }))
        continue;
      fresh_groups.push_back(json{{"id", g.id.to_string()}, {"name", g.name}});
    }
    // The key is missing when no group is new, as when Outro moves to another clip, so an empty
    // array stands in for it.
    EXPECT_EQ(r->value("new_groups", json::array()), fresh_groups);
  }
}

// ---- edit commands as tools, through the whole call ----

TEST(ToolsEditCommand, AppliesOneCommandAsOneStepUnderItsLabel) {
  qm_mcp::MemoryHost host(project_with());
  const json result = qm_mcp::dispatch::call_tool(
      host, "clip_add_text", json{{"text", "Hello"}, {"start", 0}, {"duration", 2'000'000}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  const json answer = first_json(result);
  EXPECT_EQ(answer["added_clip_ids"].size(), 1u);
  // The one command adds a clip and touches no other, so both lists hold the same single id.
  EXPECT_EQ(answer["added_clip_ids"], answer["changed_clip_ids"]);
  EXPECT_EQ(answer["duration_us"], 2'000'000);
  EXPECT_EQ(answer["undo"], "Add text");
  ASSERT_TRUE(answer["revision"].is_string());
  // Nothing is assumed about the revision except that it is a string of 17 characters.
  EXPECT_EQ(answer["revision"].get<std::string>().size(), 17u);
  EXPECT_EQ(host.changes(), 1u);
  // `with_project` wants an Answer back from its callback, so a null one is returned where just
  // the checks inside matter.
  host.with_project([&](Document& d) {
    EXPECT_EQ(d.undo_steps().size(), 1u);
    EXPECT_EQ(d.undo_steps().back().label, "Add text");
    EXPECT_EQ(d.project().timeline.clips.size(), 1u);
    EXPECT_FALSE(d.context()) << "the call's context stays on the document only during a step";
    return qm_mcp::Answer(json(nullptr));
  });
}

TEST(ToolsEditCommand, RefusedEditChangesNothingAndAnswersTheErrorText) {
  qm_mcp::MemoryHost host(project_with());
  // A random id on an empty project cannot match a clip, so the arguments are well formed and it
  // is the edit itself that refuses.
  const json result = qm_mcp::dispatch::call_tool(
      host, "clip_move", json{{"clip_ids", {qm_core::ClipId::random().to_string()}}, {"delta", 5}});
  ASSERT_TRUE(is_error(result));
  EXPECT_EQ(result["content"].size(), 1u);
  EXPECT_NE(first_text(result).find("not found"), std::string::npos) << first_text(result);
  EXPECT_EQ(host.changes(), 0u);
  host.with_project([&](Document& d) {
    EXPECT_TRUE(d.undo_steps().empty());
    return qm_mcp::Answer(json(nullptr));
  });
}

TEST(ToolsEditCommand, ArgumentErrorTexts) {
  // A project is open, so the errors below are about the arguments and not about a missing
  // project.
  qm_mcp::MemoryHost host(project_with());
  struct Case {
    const char* tool;
    json args;
    std::string starts;  // the whole text, or its start when `whole` is false
    bool whole;
  };
  // This advice belongs to a `media_id` that is a string but no id. The loop checks that a bad
  // `start`, a numeric `media_id` and an unknown tool do not bring it up.
  const std::string hint =
      ": media_id is a file's id from media_overview, not its name or path. A file not in the "
      "project's Media yet (the library, a path): media_add {path}.";
  const Case cases[] = {
      {"clip_add_from_media", {{"media_id", "intro.mp4"}}, "clip_add_from_media" + hint, true},
      {"clip_add_from_media",
       {{"media_id", qm_core::MediaId::random().to_string()}, {"start", "x"}},
       "clip_add_from_media: ",
       false},
      {"clip_add_from_media", {{"media_id", 5}}, "clip_add_from_media: ", false},
      {"no_such_tool", json::object(), "No tool named no_such_tool. Nearest: ", false},
  };
  for (const Case& c : cases) {
    const json result = qm_mcp::dispatch::call_tool(host, c.tool, c.args);
    ASSERT_TRUE(is_error(result)) << c.tool;
    const std::string text = first_text(result);
    if (c.whole) {
      EXPECT_EQ(text, c.starts);
    } else {
      EXPECT_TRUE(text.starts_with(c.starts)) << text;
      EXPECT_EQ(text.find("media_overview"), std::string::npos) << text;
    }
  }
  // An unknown name's message names the few nearest it, not every command.
  const std::string unknown = first_text(qm_mcp::dispatch::call_tool(host, "clip_mvoe", {}));
  // The name has two letters swapped. `clip_move` must come first among the suggestions, and a
  // name as far off as `clip_add_text` must not appear.
  EXPECT_TRUE(unknown.starts_with("No tool named clip_mvoe. Nearest: clip_move, ")) << unknown;
  EXPECT_EQ(unknown.find("clip_add_text"), std::string::npos) << unknown;
}

TEST(ToolsEditCommand, WithoutProjectTheHostsSentenceComesBack) {
  // Built without a project. The answer must be the host's sentence word for word, with no tool
  // name in front of it.
  qm_mcp::MemoryHost host;
  const json result =
      qm_mcp::dispatch::call_tool(host, "clip_add_text", json{{"text", "Hi"}, {"start", 0}});
  ASSERT_TRUE(is_error(result));
  EXPECT_EQ(first_text(result), "No project is open. Call project_new or project_open first.");
}

}  // namespace tools_edit_test
