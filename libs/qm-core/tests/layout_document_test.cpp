// Auto layout inside the edit document: the follow-up joins the edit's undo step, undo gives
// the project back byte for byte, and a stacking edit solves every catalogue card again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace layout_document_test {

using namespace qm_test::clips;
using qm_core::edit::Document;
using qm_core::edit::EditCall;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupLayout;
using qm_core::model::clip::LayoutDirection;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using qm_core::model::timeline::LaneKey;
namespace mflex = qm_core::model::flex;
namespace rec = qm_core::rec;

constexpr float W = 1920, H = 1080;

Clip box(int n, std::uint16_t lane, float x, float y, float w, float h, int group,
         std::optional<GroupLayout> layout) {
  Clip c = clip(n, TrackKind::Shapes, 0, 4, qm_core::model::clip::ClipKind::Shape, lane);
  ShapeContent s;
  s.shape = qm_core::model::clip::ShapeKind::ellipse;
  c.content = qm_core::model::clip::ClipContent(s);
  c.transform.x = x / W;
  c.transform.y = y / H;
  c.transform.width = w / W;
  c.transform.height = h / H;
  ClipGroup g;
  g.id = gid(group);
  g.name = "Row";
  g.layout = std::move(layout);
  c.group = std::move(g);
  return c;
}

GroupLayout row_of(int gap) {
  GroupLayout l;
  l.direction = LayoutDirection::row;
  l.gap = gap;
  return l;
}

std::string text_of(const Project& p) { return rec::to_text(p, rec::Style::pretty); }

float px(const Clip& c) { return c.transform.x * W; }

// Three boxes lined up in a row with a gap of 10 at x = 100.
Project laid_out_row() {
  return project({box(1, 0, 100, 200, 50, 40, 7, row_of(10)),
                  box(2, 1, 160, 200, 60, 40, 7, row_of(10)),
                  box(3, 2, 230, 200, 70, 40, 7, row_of(10))});
}

TEST(LayoutDocument, MovingOneLayerIsOneStepWithTheMoveAndTheFollowUp) {
  const Project start = laid_out_row();
  Document doc(start);
  // The middle box dragged far right: the layout puts it back in its place in the line.
  ASSERT_TRUE(doc.apply(change_clip(cid(2), [](Clip& c) { c.transform.x = 900 / W; })));
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  const auto& lists = doc.undo_steps().back().changes;
  ASSERT_EQ(lists.size(), 2u) << "the move, then the layout";
  EXPECT_NEAR(px(find(doc.project(), cid(2))), 160, 0.01);
  EXPECT_NEAR(px(find(doc.project(), cid(3))), 230, 0.01);

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(text_of(doc.project()), text_of(start));
}

TEST(LayoutDocument, SettingALayoutLinesTheLayersUpInTheSameStep) {
  Project p = project(
      {box(1, 0, 300, 100, 50, 40, 7, std::nullopt), box(2, 1, 100, 500, 60, 40, 7, std::nullopt)});
  const std::string before = text_of(p);
  Document doc(std::move(p));
  qm_core::commands::clip::group_layout::ClipGroupLayout args{gid(7), row_of(20)};
  ASSERT_TRUE(doc.apply(qm_core::commands::CommandCall(args)));
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  // The union of the boxes starts at x = 100, y = 100: the row begins there, and reads the
  // higher layer first.
  EXPECT_NEAR(px(find(doc.project(), cid(1))), 100, 0.01);
  EXPECT_NEAR(px(find(doc.project(), cid(2))), 170, 0.01);
  EXPECT_NEAR(find(doc.project(), cid(1)).transform.y * H, 100, 0.01);
  EXPECT_NEAR(find(doc.project(), cid(2)).transform.y * H, 100, 0.01);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(text_of(doc.project()), before);
}

TEST(LayoutDocument, ABatchLaysOutOnceAfterItsLastCommand) {
  const Project start = laid_out_row();
  Document doc(start);
  const std::vector<EditCall> calls{change_clip(cid(1), [](Clip& c) { c.transform.x = 700 / W; }),
                                    change_clip(cid(3), [](Clip& c) { c.transform.x = 800 / W; })};
  ASSERT_TRUE(doc.apply_batch_coalescing("Drag", calls, "drag"));
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 3u) << "two moves, one layout";
  EXPECT_NEAR(px(find(doc.project(), cid(1))), 100, 0.01);
  EXPECT_NEAR(px(find(doc.project(), cid(3))), 230, 0.01);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(text_of(doc.project()), text_of(start));
}

TEST(LayoutDocument, AnEditOutsideAnyLayoutRunsNone) {
  Document doc(project({box(1, 0, 100, 200, 50, 40, 7, std::nullopt), title(9, 0, 4)}));
  ASSERT_TRUE(doc.apply(change_clip(cid(1), [](Clip& c) { c.transform.x = 0.5f; })));
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 1u);
}

// A card: a column of two texts whose tree sits on the first clip.
Clip card_text(int n, int group, std::uint16_t lane, std::uint32_t slot, std::string words,
               std::optional<mflex::FlexLayout> tree) {
  Clip c = clip(n, TrackKind::Titles, 0, 4, qm_core::model::clip::ClipKind::Title, lane);
  TextContent t;
  t.text = std::move(words);
  t.size = 40;
  t.weight = 400;
  c.content = qm_core::model::clip::ClipContent(t);
  mflex::ClipFlex f;
  f.slot = slot;
  f.size = 40;
  f.tree = std::move(tree);
  c.flex = f;
  ClipGroup g;
  g.id = gid(group);
  g.name = "Card";
  c.group = std::move(g);
  return c;
}

mflex::FlexLayout column_card(std::uint32_t a, std::uint32_t b, float x) {
  mflex::FlexNode node;
  node.gap = 12;
  node.kids.emplace_back(mflex::kid::Text{a, 1, std::nullopt});
  node.kids.emplace_back(mflex::kid::Text{b, 1, std::nullopt});
  mflex::FlexRoot root;
  root.node = std::move(node);
  root.at = {x, 0.1f};
  root.room = {0, 0, 1, 1};
  return mflex::FlexLayout{{root}};
}

TEST(LayoutDocument, AStackingEditSolvesEveryCardAgain) {
  Project p = project({card_text(1, 30, 0, 1, "Upper line", column_card(1, 2, 0.1f)),
                       card_text(2, 30, 1, 2, "Lower line", std::nullopt),
                       card_text(3, 31, 2, 3, "Other upper", column_card(3, 4, 0.6f)),
                       card_text(4, 31, 3, 4, "Other lower", std::nullopt)});
  // The lowest lane in front, so each card's first slot is its front layer.
  p.timeline.stack = {{TrackKind::Titles, 3},
                      {TrackKind::Titles, 2},
                      {TrackKind::Titles, 1},
                      {TrackKind::Titles, 0}};
  // Settle the cards first, as any edit of them would.
  {
    Document settle(p);
    ASSERT_TRUE(settle.apply(change_clip(
        cid(2), [](Clip& c) { std::get<TextContent>(*c.content).text = "Lower line!"; })));
    ASSERT_TRUE(settle.apply(change_clip(
        cid(4), [](Clip& c) { std::get<TextContent>(*c.content).text = "Other lower!"; })));
    p = settle.project();
  }
  const float top1 = find(p, cid(1)).transform.y, top2 = find(p, cid(2)).transform.y;
  const float top3 = find(p, cid(3)).transform.y, top4 = find(p, cid(4)).transform.y;
  ASSERT_LT(top1, top2);
  ASSERT_LT(top3, top4);

  // Every lane's stacking reversed: the front lane of each card now holds its second slot, so
  // each card's column turns over.
  const std::vector<LaneKey> was = p.timeline.stack;
  const std::vector<LaneKey> now{{TrackKind::Titles, 0},
                                 {TrackKind::Titles, 1},
                                 {TrackKind::Titles, 2},
                                 {TrackKind::Titles, 3}};
  const std::string before = text_of(p);
  Document doc(std::move(p));
  EditCall restack{"Restack", [was, now](const Project&) -> qm_core::commands::Result {
                     qm_core::edit::ChangeList l;
                     l.push_back(qm_core::edit::change::StackChanged{was, now});
                     return l;
                   }};
  ASSERT_TRUE(doc.apply(restack));
  const Project& q = doc.project();
  EXPECT_GT(find(q, cid(1)).transform.y, find(q, cid(2)).transform.y);
  EXPECT_GT(find(q, cid(3)).transform.y, find(q, cid(4)).transform.y);
  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(text_of(doc.project()), before);

  // A change the card's layout does not read adds nothing to the step.
  ASSERT_TRUE(doc.apply(change_clip(cid(2), [](Clip& c) { c.label = "note"; })));
  EXPECT_EQ(doc.undo_steps().back().changes.size(), 1u);
}

}  // namespace layout_document_test
