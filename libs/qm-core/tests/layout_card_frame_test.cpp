// A catalogue card moved or resized as a whole keeps its place and size when its layout is
// solved again: it is solved in the frame its tree was laid out in and put back.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "logic/group_lists.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace layout_card_frame_test {

using namespace qm_test::clips;
namespace logic = qm_core::logic;
namespace mflex = qm_core::model::flex;
using qm_core::edit::Document;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::TextContent;

constexpr float W = 1920, H = 1080;

Clip card_text(int n, std::uint16_t lane, std::uint32_t slot, std::string words,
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
  g.id = gid(30);
  g.name = "Card";
  c.group = std::move(g);
  return c;
}

mflex::FlexLayout column_card() {
  mflex::FlexNode node;
  node.gap = 12;
  node.kids.emplace_back(mflex::kid::Text{1, 1, std::nullopt});
  node.kids.emplace_back(mflex::kid::Text{2, 1, std::nullopt});
  mflex::FlexRoot root;
  root.node = std::move(node);
  root.at = {0.1f, 0.1f};
  root.room = {0, 0, 1, 1};
  return mflex::FlexLayout{{root}};
}

// A laid-out card of two lines.
Project settled_card() {
  Document settle(project({card_text(1, 0, 1, "Upper line", column_card()),
                           card_text(2, 1, 2, "Lower line", std::nullopt)}));
  EXPECT_TRUE(settle.apply(change_clip(
      cid(2), [](Clip& c) { std::get<TextContent>(*c.content).text = "Lower line!"; })));
  return settle.project();
}

// The whole card scaled about the canvas corner and moved, as resizing its group does.
void resize_card(Project& p, float s, float dx_px, float dy_px) {
  for (Clip& c : p.timeline.clips) {
    c.transform.x = c.transform.x * s + dx_px / W;
    c.transform.y = c.transform.y * s + dy_px / H;
    c.transform.width *= s;
    c.transform.height *= s;
    std::get<TextContent>(*c.content).size *= s;
  }
}

TEST(CardFrame, MappingOfACardResizedAsAWhole) {
  const Project p = settled_card();
  EXPECT_FALSE(logic::card_frame_mapping(p.timeline.clips, W, H)) << "a card in its frame";

  Project moved = p;
  resize_card(moved, 0.5f, 300, 120);
  const auto m = logic::card_frame_mapping(moved.timeline.clips, W, H);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->scale[0], 0.5f, 1e-5);
  EXPECT_NEAR(m->scale[1], 0.5f, 1e-5);
  EXPECT_EQ(m->offset[0], 300);
  EXPECT_EQ(m->offset[1], 120);
  EXPECT_NEAR(m->size, 0.5f, 1e-5);

  // One layer resized by hand is not the card resized: no frame to solve in.
  Project one = p;
  one.timeline.clips[1].transform.width *= 2;
  EXPECT_FALSE(logic::card_frame_mapping(one.timeline.clips, W, H));
  Project both = moved;
  both.timeline.clips[0].transform.height *= 1.5f;
  EXPECT_FALSE(logic::card_frame_mapping(both.timeline.clips, W, H));

  // Into the frame gives the card as it was laid out; out again, the values the solve left
  // alone come back exactly.
  std::vector<Clip> copies = moved.timeline.clips;
  logic::map_card_clips(copies, *m, W, H, true);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_NEAR(copies[i].transform.x * W, p.timeline.clips[i].transform.x * W, 0.01);
    EXPECT_NEAR(copies[i].transform.width * W, p.timeline.clips[i].transform.width * W, 0.01);
    EXPECT_NEAR(std::get<TextContent>(*copies[i].content).size, 40, 1e-4);
  }
  const std::vector<Clip> mapped = copies;
  logic::map_card_clips_back(copies, mapped, moved.timeline.clips, *m, W, H);
  EXPECT_EQ(copies, moved.timeline.clips);
}

TEST(CardFrame, ACardResizedAsAWholeStaysWhereItIsWhenSolvedAgain) {
  // The same edit on the card in its frame and on the card at half size, 300 px across.
  const auto edit = change_clip(
      cid(1), [](Clip& c) { std::get<TextContent>(*c.content).text = "A much longer upper line"; });
  Document plain(settled_card());
  ASSERT_TRUE(plain.apply(edit));
  Project resized = settled_card();
  resize_card(resized, 0.5f, 300, 120);
  Document small(resized);
  ASSERT_TRUE(small.apply(edit));
  ASSERT_EQ(small.undo_steps().back().changes.size(), 2u) << "the edit and the card's solve";

  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    const Clip& a = find(plain.project(), cid(n));
    const Clip& b = find(small.project(), cid(n));
    EXPECT_NEAR(b.transform.x * W, a.transform.x * W * 0.5 + 300, 0.5);
    EXPECT_NEAR(b.transform.y * H, a.transform.y * H * 0.5 + 120, 0.5);
    EXPECT_NEAR(b.transform.width * W, a.transform.width * W * 0.5, 0.5);
    EXPECT_NEAR(b.transform.height * H, a.transform.height * H * 0.5, 0.5);
    EXPECT_NEAR(std::get<TextContent>(*b.content).size,
                std::get<TextContent>(*a.content).size * 0.5f, 1e-3);
  }
  // A change the card's layout doesn't read changes nothing of it, mapped or not.
  ASSERT_TRUE(small.apply(change_clip(cid(2), [](Clip& c) { c.label = "note"; })));
  EXPECT_EQ(small.undo_steps().back().changes.size(), 1u);
}

}  // namespace layout_card_frame_test
