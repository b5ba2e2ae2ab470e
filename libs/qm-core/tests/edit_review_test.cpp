// The AI edit review on the document: filing agent steps as changes, ticking and unticking
// them against later edits, finishing, the outcomes kept, and the baseline before the AI's
// steps.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/edit/review.hpp"
#include "qm/core/edit/undo_steps.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"

namespace edit_review_test {

using namespace qm_test::clips;
namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace rec = qm_core::rec;
using edit::AiReviewOutcome;
using edit::Document;
using edit::ReviewKeepChoice;
using edit::ReviewTag;

// Titles 1 and 2 on one lane, a shape on its own track.
Project project() {
  // The titles cover 0 to 2 and 3 to 5 seconds, which leaves room from 5 on for the moves to 6.
  // The shape shares neither clip nor lane with them, so edits to it are independent of theirs.
  return qm_test::clips::project(
      {title(1, 0, 2), title(2, 3, 2), clip(3, TrackKind::Shapes, 0, 2, ClipKind::Shape)});
}

// The label is captured by value because the returned call runs after this function has ended.
edit::EditCall rename(int n, std::string label) {
  return change_clip(cid(n), [label](Clip& c) { c.label = label; });
}

// Only the start changes, so the clip keeps its length and its end moves along.
edit::EditCall move_to(int n, double start) {
  return change_clip(cid(n), [start](Clip& c) { c.start = secs(start); });
}

// Applies `call` as a step of change `change` of review `review`.
void agent_step(Document& doc, std::uint64_t review, std::uint64_t change, std::string label,
                const edit::EditCall& call) {
  // The context tags what is applied while it is set, and no review has to be opened first: the
  // first step files it. It is cleared before the assertion, so a failed step can't leave later
  // edits tagged. The assertion itself ends only this helper, not the calling test.
  doc.set_context(edit::EditContext{.review = edit::ReviewPart{{review, change}, label, "agent"}});
  const auto r = doc.apply(call);
  doc.set_context(std::nullopt);
  ASSERT_TRUE(r) << r.error().message();
}

// The ticks come in the order in which the changes were filed. A review that isn't open gives an
// empty vector, which no expectation below mistakes for unticked changes.
std::vector<bool> ticks(const Document& doc, std::uint64_t review) {
  std::vector<bool> out;
  for (const auto& r : doc.reviews())
    if (r.id == review)
      for (const auto& c : r.changes) out.push_back(c.accepted);
  return out;
}

// Both deciding on single changes and rejecting the whole review are held to this one text.
const char* const edited_after =
    "the project was edited after these AI changes: accept them as they are, or undo those edits "
    "first";

// ---- filing and status ----

TEST(ReviewStatus, StepsBecomeChangesWithDependenciesAndSpans) {
  Document doc(project());
  agent_step(doc, 1, 10, "Rename title", rename(1, "Intro"));
  agent_step(doc, 1, 11, "Move title", move_to(1, 6));
  agent_step(doc, 1, 12, "Name shape", rename(3, "Box"));

  const auto s = doc.open_review_summary(1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->source, "agent");
  // The title is empty because only review_open sets one; a step brings its source and the label
  // of its change.
  EXPECT_EQ(s->title, "");
  EXPECT_TRUE(s->decidable);
  ASSERT_EQ(s->changes.size(), 3u);
  EXPECT_EQ(s->changes[0].depends_on, std::vector<std::uint64_t>{});
  // Change 11 moves the clip that change 10 renamed. They set different fields, but editing the
  // same clip is enough for a dependency.
  EXPECT_EQ(s->changes[1].depends_on, std::vector<std::uint64_t>{10});
  EXPECT_EQ(s->changes[2].depends_on, std::vector<std::uint64_t>{});
  EXPECT_EQ(s->changes[1].clips, std::vector{cid(1)});
  // The clip goes from 0 to 2 seconds to 6 to 8, and the span covers both places: from 0 to
  // 8'000'000 microseconds.
  EXPECT_EQ(s->changes[1].start_us, 0);
  EXPECT_EQ(s->changes[1].end_us, 8'000'000) << "over the states before and after";
  EXPECT_FALSE(s->changes[1].project);
  EXPECT_EQ(doc.review_summaries().size(), 1u);

  const std::string text = rec::to_text(*s);
  EXPECT_TRUE(
      text.starts_with("{\"id\":1,\"source\":\"agent\",\"title\":\"\",\"changes\":[{\"id\":10,"
                       "\"label\":\"Rename title\",\"accepted\":true,\"depends_on\":[],"))
      << text;
  EXPECT_TRUE(text.ends_with("\"decidable\":true}")) << text;
}

TEST(ReviewStatus, FootprintsMeetThroughMediaAndParents) {
  const auto lists_of = [](std::vector<Clip> clips) {
    ChangeList l;
    for (Clip& c : clips) edit::push_clip_added(l, std::move(c));
    return l;
  };
  // Clips 1 and 2 have different ids and no parent, so the shared media is the only link the test
  // can find between them.
  MediaId media{};
  media.uuid.bytes[3] = 7;
  Clip a = title(1, 0, 1);
  a.media_id = media;
  Clip b = title(2, 0, 1);
  b.media_id = media;
  Clip child = title(4, 0, 1);
  child.parent = cid(3);
  const ChangeList shared_media_a = lists_of({a}), shared_media_b = lists_of({b});
  const ChangeList adds_child = lists_of({child});
  // The parent, clip 3, is edited here but isn't in the list that adds the child. The link has to
  // be found through the child's parent field.
  ChangeList edits_parent;
  edit::push_clip_changed(edits_parent, title(3, 0, 1), title(3, 1, 1));
  const ChangeList other = lists_of({title(5, 0, 1)});

  // The footprint is taken over pointers to lists, here a span of one. The pointer is a local, so
  // the span is good only for the duration of the call.
  const auto fp = [](const ChangeList& l) {
    const ChangeList* p = &l;
    return edit::footprint_of(std::span(&p, 1));
  };
  // Order matters: a print can depend only on those before it, and the results are positions in
  // this vector, not change ids. The parent's edit is at 2 and the child's at 3.
  const std::vector<edit::Footprint> prints = {fp(shared_media_a), fp(shared_media_b),
                                               fp(edits_parent), fp(adds_child), fp(other)};
  const auto deps = edit::dependencies_of(prints);
  EXPECT_EQ(deps[1], std::vector<std::size_t>{0}) << "same media";
  EXPECT_EQ(deps[3], std::vector<std::size_t>{2}) << "a new clip whose parent another edits";
  // Title 5 lies on the same lane and at the same time as other titles here. Sharing a place makes
  // no dependency.
  EXPECT_EQ(deps[4], std::vector<std::size_t>{});
}

TEST(ReviewStatus, OpenReviewsWithoutChangesAreNotListedAndGoOnTheNextOpen) {
  Document doc(project());
  doc.review_open(5, "assistant", "Tidy");
  // The review exists in the document at this point but stays out of the summaries until a step is
  // filed under it.
  EXPECT_TRUE(doc.review_summaries().empty());
  EXPECT_FALSE(doc.open_review_summary(5));
  // Opening the same id again renames the review instead of adding a second one.
  doc.review_open(5, "assistant", "Tidy up");
  ASSERT_EQ(doc.reviews().size(), 1u);
  EXPECT_EQ(doc.reviews()[0].title, "Tidy up");
  doc.review_open(6, "assistant", "Other");
  ASSERT_EQ(doc.reviews().size(), 1u) << "the empty review 5 is dropped";
  agent_step(doc, 6, 1, "Rename", rename(1, "A"));
  // The step brought its own label and source, and the title given on opening is still there.
  EXPECT_EQ(doc.open_review_summary(6)->title, "Other");
}

// ---- ticking and unticking ----

TEST(ReviewSet, UntickingTakesDependentsAlongAndTickingTheirBases) {
  Document doc(project());
  const Project start = doc.project();
  agent_step(doc, 1, 10, "Rename title", rename(1, "Intro"));
  agent_step(doc, 1, 11, "Move title", move_to(1, 6));
  agent_step(doc, 1, 12, "Name shape", rename(3, "Box"));

  const std::uint64_t first[] = {10};
  // Only change 10 is named. Change 11 edits the same clip after it and can't stand without it, so
  // both are unticked, while the independent change 12 stays.
  const auto off = doc.review_set(1, first, false);
  ASSERT_TRUE(off) << off.error().message();
  EXPECT_EQ(ticks(doc, 1), (std::vector{false, false, true}));
  EXPECT_EQ(find(doc.project(), cid(1)), find(start, cid(1)));
  EXPECT_EQ(find(doc.project(), cid(3)).label, "Box");
  // Clip 3 is reported as touched although it ends with the label it had. The list covers what was
  // worked through, not just what differs in the end.
  EXPECT_EQ(off->clips, (std::vector{cid(3), cid(1)}));

  const std::uint64_t second[] = {11};
  // The other direction: ticking 11 needs the rename beneath it, so change 10 is ticked again as
  // well.
  ASSERT_TRUE(doc.review_set(1, second, true));
  EXPECT_EQ(ticks(doc, 1), (std::vector{true, true, true}));
  EXPECT_EQ(find(doc.project(), cid(1)).label, "Intro");
  EXPECT_EQ(find(doc.project(), cid(1)).start, Time::from_secs(6));
  // Ticking works from the lists parked on the changes, so neither call leaves anything for redo.
  EXPECT_TRUE(doc.redo_steps().empty());

  // Already as asked: nothing moves.
  const auto steps = doc.undo_steps();
  const auto same = doc.review_set(1, second, true);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, edit::Touched{});
  EXPECT_EQ(doc.undo_steps(), steps);
}

TEST(ReviewSet, RefusedSelectionsNameWhy) {
  Document doc(project());
  agent_step(doc, 1, 10, "Rename", rename(1, "Intro"));
  const std::uint64_t ten[] = {10};
  // Change 10 does exist, so this shows that a single unknown id refuses the whole selection.
  const std::uint64_t five[] = {10, 5};
  EXPECT_EQ(doc.review_set(9, ten, false).error(), CoreError::invalid("no open AI review 9"));
  EXPECT_EQ(doc.review_set(1, five, false).error(),
            CoreError::invalid("change 5 isn't in review 1"));
  EXPECT_EQ(doc.review_finish(9, ReviewKeepChoice::all, "").error(),
            CoreError::invalid("no open AI review 9"));
}

TEST(ReviewSet, EditsOnTopRefuseDecisionsButKeepAllCloses) {
  Document doc(project());
  agent_step(doc, 1, 10, "Rename", rename(1, "Intro"));
  agent_step(doc, 1, 11, "Name shape", rename(3, "Box"));
  ASSERT_TRUE(doc.apply(rename(2, "Mine")));  // the person's own edit on top
  // Taking an AI step out would mean going beneath the person's edit, so the review can no longer
  // be decided piece by piece.
  EXPECT_FALSE(doc.open_review_summary(1)->decidable);

  const std::uint64_t ten[] = {10};
  EXPECT_EQ(doc.review_set(1, ten, false).error(), CoreError::invalid(edited_after));
  EXPECT_EQ(doc.review_finish(1, ReviewKeepChoice::none, "").error(),
            CoreError::invalid(edited_after));

  // Keeping everything moves no step and changes no clip, which is why it still works with an edit
  // on top.
  const auto done = doc.review_finish(1, ReviewKeepChoice::all, "AI edits");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->touched, edit::Touched{});
  // After the accepted and rejected labels come the review id, 1, and the number of steps it
  // leaves behind, 2.
  EXPECT_EQ(done->outcome, (AiReviewOutcome{{"Rename", "Name shape"}, {}, 1, 2}));
  ASSERT_EQ(doc.undo_steps().size(), 3u) << "the steps stay as they were";
  // With the tags gone, the former AI steps are ordinary undo steps.
  for (const auto& s : doc.undo_steps()) EXPECT_FALSE(s.review);
  EXPECT_TRUE(doc.reviews().empty());
}

TEST(ReviewSet, InterleavedChangesOnlyGoTogether) {
  Document doc(project());
  agent_step(doc, 1, 10, "Title", rename(1, "One"));
  agent_step(doc, 1, 11, "Shape", rename(3, "Box"));
  // A third step under an id already used joins change 10 instead of making a new change. The
  // steps now run 10, 11, 10.
  agent_step(doc, 1, 10, "Title", change_clip(cid(1), [](Clip& c) { c.volume = 0.5f; }));
  ASSERT_EQ(doc.reviews()[0].changes.size(), 2u);

  const std::uint64_t shape[] = {11};
  // Change 11 lies between the two steps of change 10 and can't be taken out alone. Change 10
  // reaches around it and can, as the next part shows.
  EXPECT_EQ(doc.review_set(1, shape, false).error(),
            CoreError::invalid("these AI changes are interleaved and can't be decided one by "
                               "one: accept or reject them all"));

  const std::uint64_t title_change[] = {10};
  const Project start = project();
  ASSERT_TRUE(doc.review_set(1, title_change, false));
  EXPECT_EQ(ticks(doc, 1), (std::vector{false, true}));
  const auto& parked = doc.reviews()[0].changes[0].parked;
  ASSERT_EQ(parked.size(), 2u) << "both steps of the title change, in the order applied";
  EXPECT_EQ(std::get<ch::ClipChanged>(parked[0][0]).after.label, "One");
  EXPECT_EQ(std::get<ch::ClipChanged>(parked[1][0]).after.volume, 0.5f);
  ASSERT_EQ(doc.undo_steps().size(), 1u) << "the shape change, written back as one step";
  // The step written back keeps its tag. Without it, the shape edit would no longer count as part
  // of the review.
  EXPECT_EQ(doc.undo_steps()[0].review, (ReviewTag{1, 11}));
  EXPECT_EQ(find(doc.project(), cid(1)), find(start, cid(1)));
  EXPECT_EQ(find(doc.project(), cid(3)).label, "Box");

  // Both parked lists are applied again, the label and the volume, not just the last one.
  ASSERT_TRUE(doc.review_set(1, title_change, true));
  EXPECT_EQ(find(doc.project(), cid(1)).label, "One");
  EXPECT_EQ(find(doc.project(), cid(1)).volume, 0.5f);
}

TEST(ReviewSet, SelectionThatBreaksTheProjectIsUndone) {
  Document doc(project());
  // Title 1 leaves 0 to 2 seconds free and title 2 then takes that place. They are different
  // clips, so no dependency links the changes, yet unticking only the first puts title 1 back on
  // top of title 2.
  agent_step(doc, 1, 10, "Move title 1 away", move_to(1, 6));
  agent_step(doc, 1, 11, "Move title 2 to the start", move_to(2, 0));
  const Project before = doc.project();
  const auto steps = doc.undo_steps();

  const std::uint64_t first[] = {10};
  const auto r = doc.review_set(1, first, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::invalid("clips " + cid(1).to_string() + " and " +
                                          cid(2).to_string() + " would overlap on the same lane"));
  // The clash shows up only once the selection has been applied, so the ticks, the project and the
  // steps all have to be put back.
  EXPECT_EQ(ticks(doc, 1), (std::vector{true, true}));
  EXPECT_EQ(doc.project(), before);
  EXPECT_EQ(doc.undo_steps().size(), steps.size());
}

// ---- finishing ----

TEST(ReviewFinish, KeepingTheTickedSquashesTheRunIntoOneStep) {
  Document doc(project());
  // This step lies below the review and must survive both the squash and the undo that follows.
  ASSERT_TRUE(doc.apply(rename(2, "Before")));
  agent_step(doc, 1, 10, "Rename", rename(1, "Intro"));
  agent_step(doc, 1, 11, "Shape", rename(3, "Box"));
  const Project shown = doc.project();

  const auto done = doc.review_finish(1, ReviewKeepChoice::ticked, "Agent: 2 changes");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->touched, edit::Touched{});
  // Two changes were accepted, but they leave one step, so the last number is 1.
  EXPECT_EQ(done->outcome, (AiReviewOutcome{{"Rename", "Shape"}, {}, 1, 1}));
  ASSERT_EQ(doc.undo_steps().size(), 2u);
  EXPECT_EQ(doc.undo_steps().back().label, "Agent: 2 changes");
  EXPECT_FALSE(doc.undo_steps().back().review);
  // The squashed step holds the two change lists side by side; they aren't merged into one.
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 2u);
  EXPECT_EQ(doc.project(), shown);
  // The outcome can still be looked up by id after the review itself is closed.
  EXPECT_EQ(doc.ended_review(1), done->outcome);

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(find(doc.project(), cid(1)).label, std::nullopt) << "one undo takes the review back";
  EXPECT_EQ(find(doc.project(), cid(2)).label, "Before");
}

TEST(ReviewFinish, KeepingNoneLeavesNothingAndUntickedDropsOut) {
  Document doc(project());
  const Project start = doc.project();
  agent_step(doc, 1, 10, "Rename", rename(1, "Intro"));
  agent_step(doc, 1, 11, "Shape", rename(3, "Box"));
  // Rejecting everything takes the steps off the undo list. They aren't kept there with a reversal
  // on top, hence 0 steps in the outcome.
  const auto none = doc.review_finish(1, ReviewKeepChoice::none, "");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->outcome, (AiReviewOutcome{{}, {"Rename", "Shape"}, 1, 0}));
  EXPECT_EQ(doc.project(), start);
  EXPECT_TRUE(doc.undo_steps().empty());

  // Change ids 10 and 11 are used again under another review, so they only have to be unique
  // within one.
  agent_step(doc, 2, 10, "Rename", rename(1, "Intro"));
  agent_step(doc, 2, 11, "Shape", rename(3, "Box"));
  const std::uint64_t shape[] = {11};
  // The shape change is parked when the review is finished. Keeping the ticked ones then discards
  // it and lists its label as rejected.
  ASSERT_TRUE(doc.review_set(2, shape, false));
  const auto ticked = doc.review_finish(2, ReviewKeepChoice::ticked, "Kept");
  ASSERT_TRUE(ticked);
  EXPECT_EQ(ticked->outcome, (AiReviewOutcome{{"Rename"}, {"Shape"}, 2, 1}));
  EXPECT_EQ(find(doc.project(), cid(3)).label, std::nullopt);

  const std::string text = rec::to_text(ticked->outcome);
  // In the text the id comes first, although it follows the two label lists in the struct.
  EXPECT_EQ(text, "{\"id\":2,\"accepted\":[\"Rename\"],\"rejected\":[\"Shape\"],\"steps\":1}");
  EXPECT_EQ(qm_test::read_same<ReviewKeepChoice>("\"none\""), ReviewKeepChoice::none);
}

TEST(ReviewFinish, SixteenOutcomesAreKeptNewestFirstForLookUp) {
  Document doc(project());
  // Seventeen reviews for sixteen places: the outcome of review 1 falls out and review 2 becomes
  // the oldest one kept. The list runs from oldest to newest, so its front is the next to go.
  for (std::uint64_t r = 1; r <= 17; ++r) {
    agent_step(doc, r, 1, "Step " + std::to_string(r), rename(1, "L" + std::to_string(r)));
    ASSERT_TRUE(doc.review_finish(r, r == 17 ? ReviewKeepChoice::none : ReviewKeepChoice::all, ""));
  }
  ASSERT_EQ(doc.review_outcomes().size(), 16u);
  EXPECT_EQ(doc.review_outcomes().front().id, 2u);
  EXPECT_FALSE(doc.ended_review(1));

  // Review id 5 is used a second time while its earlier outcome is still among those kept. The
  // lookup has to start from the newest end, or it would return the accepted "Step 5".
  agent_step(doc, 5, 1, "Again", rename(1, "Again"));
  ASSERT_TRUE(doc.review_finish(5, ReviewKeepChoice::none, ""));
  EXPECT_EQ(doc.ended_review(5)->rejected, std::vector<std::string>{"Again"}) << "the newest";
}

// ---- undo, baseline ----

TEST(ReviewUndo, UndoingAChangesLastStepDropsItUnlessParked) {
  Document doc(project());
  agent_step(doc, 1, 10, "Rename", rename(1, "Intro"));
  agent_step(doc, 1, 11, "Shape", rename(3, "Box"));
  const std::uint64_t first[] = {10};
  // From here on change 10 has no step, only its parked list, and the undo list holds nothing but
  // the shape change.
  ASSERT_TRUE(doc.review_set(1, first, false));
  ASSERT_TRUE(doc.undo());  // the shape change's step
  ASSERT_EQ(doc.reviews().size(), 1u);
  ASSERT_EQ(doc.reviews()[0].changes.size(), 1u) << "the parked change stays";
  // Undo took the last step of change 11, which had nothing parked, so it left the review. Change
  // 10 can still be ticked again and therefore stays.
  EXPECT_EQ(doc.reviews()[0].changes[0].id, 10u);
}

TEST(ReviewUndo, StepsRolledBackLeaveTheReviewToo) {
  Document doc(project());
  doc.set_context(
      edit::EditContext{.owner = 4, .review = edit::ReviewPart{{1, 10}, "Rename", "agent"}});
  // Both steps are filed under the one change and carry owner 4, so the rollback below has to
  // remove two steps before the change is empty.
  ASSERT_TRUE(doc.apply(rename(1, "Intro")));
  ASSERT_TRUE(doc.apply(rename(3, "Box")));
  doc.set_context(std::nullopt);
  ASSERT_EQ(doc.reviews().size(), 1u);
  ASSERT_TRUE(doc.roll_back_owned(4));
  EXPECT_TRUE(doc.undo_steps().empty());
  // With its only change gone the review disappears too, instead of staying open and empty.
  EXPECT_TRUE(doc.reviews().empty());
}

TEST(ReviewBaseline, TheProjectBeforeThePendingSteps) {
  Document doc(project());
  // Without pending AI steps there is no baseline, rather than one equal to the current project.
  EXPECT_FALSE(doc.review_baseline());
  // The person's edit lies beneath the AI steps and so belongs to the baseline. A baseline taken
  // from the very start would lose it.
  ASSERT_TRUE(doc.apply(rename(2, "Mine")));
  const Project mine = doc.project();
  agent_step(doc, 1, 10, "Rename", rename(1, "Intro"));
  agent_step(doc, 1, 11, "Shape", rename(3, "Box"));
  const auto base = doc.review_baseline();
  ASSERT_TRUE(base);
  EXPECT_EQ(*base, mine);
  EXPECT_EQ(find(doc.project(), cid(3)).label, "Box") << "the document itself is untouched";
}

TEST(UndoStepLists, ChangeListsOfStepsInOrder) {
  // The colours only serve to tell the lists apart. The first step gets two lists and the second
  // one, to show that the result is flattened in step order and then in list order.
  ChangeList l1{ch::BackgroundChanged{std::nullopt, "#111111"}};
  ChangeList l2{ch::BackgroundChanged{"#111111", "#222222"}};
  ChangeList l3{ch::BackgroundChanged{"#222222", "#333333"}};
  std::vector<edit::UndoStep> steps(2);
  steps[0].changes = {l1, l2};
  steps[1].changes = {l3};
  EXPECT_EQ(edit::change_lists_of_steps(steps), (std::vector{l1, l2, l3}));
}

TEST(UndoStepLists, ReviewEntriesAreTheTaggedStepsListsThenTheParkedOnes) {
  // Each list holds a single background change whose new colour acts as its name, which is how the
  // texts helper below identifies the lists.
  const auto bg = [](const char* c) { return ChangeList{ch::BackgroundChanged{std::nullopt, c}}; };
  std::vector<edit::UndoStep> steps(4);
  steps[0].review = ReviewTag{7, 1};
  steps[0].changes = {bg("#000001"), bg("#000002")};
  steps[1].changes = {bg("#000003")};  // untagged
  steps[2].review = ReviewTag{7, 2};   // another change of the review
  steps[2].changes = {bg("#000004")};
  steps[3].review = ReviewTag{7, 1};
  steps[3].changes = {bg("#000005")};
  const std::vector<ChangeList> parked{bg("#000006")};
  const auto texts = [](const std::vector<const ChangeList*>& lists) {
    std::vector<std::string> out;
    for (const ChangeList* l : lists)
      out.push_back(*std::get<ch::BackgroundChanged>(l->front()).after);
    return out;
  };
  // The untagged 3 and the other change's 4 are passed over. The tagged steps give 1, 2 and 5
  // although they aren't neighbours, and the parked 6 comes last.
  EXPECT_EQ(texts(edit::review_entries_with(steps, ReviewTag{7, 1}, parked)),
            (std::vector<std::string>{"#000001", "#000002", "#000005", "#000006"}));
  // Change number 1 exists, but under review 7. Both halves of the tag have to match.
  EXPECT_EQ(texts(edit::review_entries_with(steps, ReviewTag{8, 1}, {})),
            std::vector<std::string>{});
  // A change that is completely unticked has no steps left, and its parked list is found all the
  // same.
  EXPECT_EQ(texts(edit::review_entries_with({}, ReviewTag{7, 1}, parked)),
            std::vector<std::string>{"#000006"});
  // The result points into the steps and the parked lists, so both must outlive it and mustn't be
  // resized while it is in use.
  const auto first = edit::review_entries_with(steps, ReviewTag{7, 1}, parked);
  EXPECT_EQ(first.front(), &steps[0].changes[0]) << "references, not copies";
}

TEST(ReviewUpkeep, SquashedAndUndoneChangesLeaveTheReview) {
  edit::AiReview review{
      "agent", "", {{"A", {}, 1, true}, {"B", {}, 2, true}, {"C", {}, 3, true}}, 7};
  const ReviewTag squashed[] = {{7, 1}, {7, 2}, {8, 3}};
  // Change 1 is the one the others were squashed into, so it stays although its own tag is in the
  // list. Change 2 goes. The tag for change 3 belongs to review 8 and has no effect on review 7.
  edit::drop_squashed_review_changes(review, 1, 7, squashed);
  ASSERT_EQ(review.changes.size(), 2u);
  EXPECT_EQ(review.changes[0].id, 1u);
  EXPECT_EQ(review.changes[1].id, 3u) << "another review's tag";

  // Even an empty parked list counts: what matters is that one is there, not what it holds.
  review.changes[1].parked.push_back({});
  edit::drop_undone_review_change(review, 3);
  EXPECT_EQ(review.changes.size(), 2u) << "a change with parked lists stays";
  // Change 1 has nothing parked, so the same call that spared change 3 removes it.
  edit::drop_undone_review_change(review, 1);
  EXPECT_EQ(review.changes.size(), 1u);
}

}  // namespace edit_review_test
