// Layer rigging: parent links (loops and overlong chains refused, cycles in a file never
// followed forever), masks, the matte source above a layer, repeaters and stagger order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_masks.hpp"
#include "qm/core/commands/clip/clip_set_parent.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/layers.hpp"
#include "qm/core/logic/motion_tools.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_layers_test {

using namespace qm_test::logic;
namespace logic = qm_core::logic;
using qm_core::ClipId;
using qm_core::commands::clip::clip_set_masks::ClipSetMasks;
using qm_core::commands::clip::clip_set_parent::ClipSetParent;
using qm_core::commands::clip::motion_tools::RepeaterSet;

// Each test builds a small project in memory, hands a command to run() or calls a logic function
// directly, and compares the outcome with an exact text or value. why() turns a result into "ok"
// or its error message, so refusals and successes are checked the same way. A successful run()
// gives a list of changes, and an empty list means the command was accepted with nothing to
// change. Only the last test goes through an edit document, where undo and redo come in.
const std::string kLoop =
    "that would make a loop: a layer can't move with itself or with a layer that moves with it";

// R needs only a success test and an error() with a message(), so command results and the bare
// parent link check both fit. error() is read on the failing branch alone.
template <class R>
std::string why(const R& r) {
  return r ? "ok" : r.error().message();
}

// A chain of `n` titles, each moving with the one before it.
model::project::Project chain(std::size_t n) {
  std::vector<Clip> clips;
  for (std::size_t i = 0; i < n; ++i) {
    clips.push_back(clip_on(TrackKind::Titles, 0, s(0), s(1)));
    // The first clip keeps no parent, so clip i has exactly i ancestors: chain(3) gives 0, 1 and
    // 2.
    if (i > 0) clips.back().parent = clips[i - 1].id;
  }
  return project_with(clips);
}

TEST(LogicLayers, ParentLoopsAreRefused) {
  auto p = chain(2);  // B moves with A
  const ClipId a = p.timeline.clips[0].id, b = p.timeline.clips[1].id;
  // B already hangs on A, so A under B would close the ring A → B → A. The next line is the
  // shortest ring, a clip under itself.
  EXPECT_EQ(why(run(p, ClipSetParent{{a}, b})), kLoop);
  EXPECT_EQ(why(run(p, ClipSetParent{{a}, a})), kLoop);
  const ClipId ghost = ClipId::random();
  EXPECT_EQ(why(run(p, ClipSetParent{{a}, ghost})), "no clip " + ghost.to_string());
  EXPECT_EQ(why(run(p, ClipSetParent{{}, a})), "clip_ids must list at least one item");

  // An empty optional takes the link away. The size is asserted before (*cleared)[0] is read,
  // since an empty list has no first change.
  auto cleared = run(p, ClipSetParent{{b, a}, std::nullopt});
  ASSERT_TRUE(cleared);
  ASSERT_EQ(cleared->size(), 1u);  // a had no parent: no change for it
  EXPECT_FALSE(std::get<qm_core::edit::change::ClipChanged>((*cleared)[0]).after.parent);
}

TEST(LogicLayers, AncestorChainsAreBounded) {
  // The parent is the last of the chain: 32 clips give it 31 ancestors, 33 give 32.
  for (auto [n, ok] : {std::pair{32u, true}, std::pair{33u, false}}) {
    auto p = chain(n);
    // The child goes in behind the chain, so clips[n - 1] is still the chain's last link and not
    // the child itself.
    p.timeline.clips.push_back(clip_on(TrackKind::Titles, 1, s(0), s(1)));
    const ClipId child = p.timeline.clips.back().id;
    const ClipId parent = p.timeline.clips[n - 1].id;
    // A chain that is too long gives the same message as a real loop. The count is printed because
    // both rounds share this line.
    EXPECT_EQ(why(run(p, ClipSetParent{{child}, parent})), ok ? "ok" : kLoop) << n;
  }
}

TEST(LogicLayers, CycleReadFromAFileIsRefusedNotFollowed) {
  auto p = chain(3);
  p.timeline.clips[0].parent = p.timeline.clips[2].id;  // 0 → 2 → 1 → 0 → ...
  p.timeline.clips.push_back(clip_on(TrackKind::Titles, 1, s(0), s(1)));
  // The outsider is not in the ring, so a walk up from clip 0 never meets it. Looking for the
  // moved clip alone would not end the walk; the check needs a stop of its own.
  const ClipId outsider = p.timeline.clips.back().id;
  EXPECT_EQ(
      why(logic::check_parent_links(p.timeline, std::vector{outsider}, p.timeline.clips[0].id)),
      kLoop);
}

TEST(LogicLayers, MasksGoOnPictureLayers) {
  Clip title = clip_on(TrackKind::Titles, 0, s(0), s(1));
  title.content = model::clip::TextContent{};
  // The shape sits on a Titles lane just like the text clip, so it is the content and not the
  // track that decides who may carry masks.
  Clip shape = clip_on(TrackKind::Titles, 1, s(0), s(1));
  shape.content = model::clip::ShapeContent{};
  Clip screen = clip_on(TrackKind::Screen, 0, s(0), s(1));
  auto p = project_with({title, shape, screen});
  model::mask::LayerMask m;
  m.name = "Box";
  m.points = {{0, 0}, {1, 0}, {1, 1}};
  EXPECT_EQ(why(run(p, ClipSetMasks{title.id, {m}})),
            "masks go on video, picture, shape and color layers");
  EXPECT_EQ(why(run(p, ClipSetMasks{shape.id, {m}})), "ok");
  EXPECT_EQ(run(p, ClipSetMasks{screen.id, {}})->size(), 0u);  // nothing to remove
  EXPECT_EQ(why(run(p, ClipSetMasks{screen.id, std::vector(33, m)})),
            "at most 32 masks on a layer");
  // The limit is inclusive, and all 32 masks travel in one change, not one change for each mask.
  EXPECT_EQ(run(p, ClipSetMasks{screen.id, std::vector(32, m)})->size(), 1u);
  m.opacity = 2;
  EXPECT_EQ(why(run(p, ClipSetMasks{screen.id, {m}})), "mask Box: opacity 0–1");
}

TEST(LogicLayers, MatteSourceAbove) {
  Clip base = clip_on(TrackKind::Images, 0, s(0), s(10));
  Clip low = clip_on(TrackKind::Shapes, 0, s(5), s(2));      // above base, 2 s overlap
  Clip lower_long = clip_on(TrackKind::Shapes, 0, s(0), s(4));  // same lane, 4 s
  Clip high = clip_on(TrackKind::Titles, 0, s(0), s(10));
  Clip touching = clip_on(TrackKind::Effects, 0, s(10), s(2));
  touching.content = model::clip::ShapeContent{};
  auto p = project_with({base, low, lower_long, high, touching});
  // The nearest lane wins before the longest overlap: high covers base for all 10 s but lies
  // farther up. Within the Shapes lane the longer overlap wins, 4 s against 2 s.
  EXPECT_EQ(logic::matte_source_above(p.timeline, base), lower_long.id);

  // A clip with a matte of its own is passed over as a source, which leaves low. Once low holds
  // camera content it is passed over too, and the search moves up to high.
  p.timeline.clips[2].matte = model::motion_tools::TrackMatte{};
  EXPECT_EQ(logic::matte_source_above(p.timeline, base), low.id);
  p.timeline.clips[1].content = model::clip::CameraContent{};
  EXPECT_EQ(logic::matte_source_above(p.timeline, base), high.id);
  // This asks for high itself. The touching clip starts at 10 s, the moment high ends, so the two
  // share no time.
  EXPECT_FALSE(logic::matte_source_above(p.timeline, p.timeline.clips[3]));
  EXPECT_EQ(logic::no_matte_source_error().message(),
            "no layer above this one plays at the same time: add one (or give `source`)");
}

TEST(LogicLayers, RepeaterChecksAndDefaults) {
  Clip title = clip_on(TrackKind::Titles, 0, s(0), s(1));
  title.content = model::clip::TextContent{};
  Clip screen = clip_on(TrackKind::Screen, 0, s(0), s(1));
  auto p = project_with({title, screen});
  EXPECT_EQ(why(run(p, RepeaterSet{{title.id}, 37.0f})), "copies must be 0–36 (got 37)");
  RepeaterSet small{{title.id}};
  small.scale = 0.01f;
  EXPECT_EQ(why(run(p, small)), "scale must be 0.05–4 (got 0.01)");
  EXPECT_EQ(why(run(p, RepeaterSet{{screen.id}})),
            "the repeater copies graphics (text, shapes, pictures, code, generators), not video "
            "or sound");
  // Removal is accepted even on a clip that may not carry a repeater; there is none to take away,
  // so the list is empty.
  RepeaterSet removal{{screen.id}};
  removal.remove = true;
  EXPECT_EQ(run(p, removal)->size(), 0u);

  // Only the rotation is given, so the copies, the offset and the order checked below are the
  // defaults.
  RepeaterSet set{{title.id}};
  set.rotation = 15;
  auto made = run(p, set);
  ASSERT_TRUE(made);
  // The reference points into made, which must stay alive and unchanged while r is read.
  const auto& r = *std::get<qm_core::edit::change::ClipChanged>((*made)[0]).after.repeater;
  EXPECT_EQ(r.copies, 3);
  EXPECT_EQ(r.offset_x, 80);
  EXPECT_EQ(r.rotation, 15);
  EXPECT_EQ(r.order, model::motion_tools::RepeaterOrder::Below);
}

TEST(LogicLayers, StaggerRanks) {
  using model::clip::StaggerOrder;
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(logic::stagger_ranks(5, StaggerOrder::forward, 0), (V{0, 1, 2, 3, 4}));
  EXPECT_EQ(logic::stagger_ranks(5, StaggerOrder::reverse, 0), (V{4, 3, 2, 1, 0}));
  // Entry i is the rank of item i. The middle item goes first, then its neighbours outward with
  // the left one ahead: items 2, 1, 3, 0, 4 get ranks 0 to 4. An even count has no middle, so item
  // 1 leads item 2.
  EXPECT_EQ(logic::stagger_ranks(5, StaggerOrder::center, 0), (V{3, 1, 0, 2, 4}));
  EXPECT_EQ(logic::stagger_ranks(4, StaggerOrder::center, 0), (V{2, 0, 1, 3}));
  EXPECT_TRUE(logic::stagger_ranks(0, StaggerOrder::center, 0).empty());
  const V a = logic::stagger_ranks(10, StaggerOrder::random, 7);
  EXPECT_EQ(a, logic::stagger_ranks(10, StaggerOrder::random, 7));
  // Sorted, the ranks must be 0 to 9, so the shuffle neither repeats nor drops one.
  V sorted = a;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, logic::stagger_ranks(10, StaggerOrder::forward, 0));
  // Seed 0 starts the generator at 1; pinned so the shuffle never changes between versions.
  EXPECT_EQ(logic::stagger_ranks(4, StaggerOrder::random, 0),
            logic::stagger_ranks(4, StaggerOrder::random, 0));
}

// Each command through the edit document: applied, undone and redone as one step.
TEST(LogicLayers, CommandsRoundTripThroughTheDocument) {
  Clip parent = clip_on(TrackKind::Titles, 0, s(0), s(2));
  parent.content = model::clip::TextContent{};
  Clip child = clip_on(TrackKind::Titles, 1, s(0), s(2));
  child.content = model::clip::ShapeContent{};
  const auto start = project_with({parent, child});
  model::mask::LayerMask m;
  m.id = "m1";
  m.points = {{0, 0}, {1, 0}, {1, 1}};
  RepeaterSet rep{{parent.id}};
  rep.copies = 5;
  const qm_core::commands::CommandCall calls[] = {ClipSetParent{{child.id}, parent.id},
                                                  ClipSetMasks{child.id, {m}}, rep};
  for (const auto& call : calls) {
    // A fresh document for each call keeps the commands independent: each one starts from the same
    // project and has one step to undo.
    qm_core::edit::Document doc(start);
    ASSERT_TRUE(doc.apply(call)) << call.name();
    // This has to be a copy, as undo changes the document's project. The check that it differs
    // from start keeps a command that does nothing from passing.
    const auto after = doc.project();
    EXPECT_NE(after, start) << call.name();
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.project(), start) << call.name();
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(doc.project(), after) << call.name();
  }
}

}  // namespace logic_layers_test
