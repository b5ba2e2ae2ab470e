// An animated text's raster pieces as sprite instances: unit start times, each unit's entrance,
// exit and pop worked by hand, shadows and keep colours; text mattes and LUTs in the recorded
// draw commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "compositor/references.hpp"
#include "compositor/sprite_pass.hpp"
#include "layers/sprite_support.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/gpu/recording.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace qm_engine::compositor {
namespace {

namespace clip = qm_core::model::clip;
using layers::TextLayer;
using layers::WordAnimation;
using Order = clip::StaggerOrder;

WordAnimation timing(float t, float delay, float duration, float stagger,
                     Order order = Order::forward) {
  WordAnimation w;
  w.timing = {t, delay, duration, stagger};
  w.start.order = order;
  w.easing = qm_core::model::animation::Easing{qm_core::model::animation::easing::Linear{}};
  return w;
}

TEST(TextPieces, UnitStartTimes) {
  struct Row {
    const char* name;
    WordAnimation w;
    std::size_t groups;
    std::vector<float> starts;
  };
  auto listed = timing(0, 0, 0, 0.01f);
  listed.unit_starts = {0.2f, 0.5f};
  const std::vector<Row> rows = {
      {"in order", timing(0, 0.25f, 0, 0.1f), 4, {0.25f, 0.35f, 0.45f, 0.55f}},
      {"reverse", timing(0, 0, 0, 0.1f, Order::reverse), 5, {0.4f, 0.3f, 0.2f, 0.1f, 0}},
      {"from the middle", timing(0, 0, 0, 0.1f, Order::center), 5, {0.2f, 0.1f, 0, 0.1f, 0.2f}},
      {"from the middle, even", timing(0, 0, 0, 1, Order::center), 4, {1.5f, 0.5f, 0.5f, 1.5f}},
      // Past the list, the last time plus at least 0.05 s a unit.
      {"listed", listed, 4, {0.2f, 0.5f, 0.55f, 0.6f}},
  };
  for (const Row& r : rows) {
    const auto got = unit_start_times(r.w, r.groups);
    ASSERT_EQ(got.size(), r.starts.size()) << r.name;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], r.starts[i], 1e-6) << r.name << " " << i;
  }
  // A shuffle starts every unit once, at a fixed place.
  const auto shuffled = unit_start_times(timing(0, 0, 0, 1, Order::random), 6);
  auto sorted = shuffled;
  std::ranges::sort(sorted);
  EXPECT_EQ(sorted, (std::vector<float>{0, 1, 2, 3, 4, 5}));
  EXPECT_NE(shuffled, sorted);
  EXPECT_EQ(unit_start_times(timing(0, 0, 0, 1, Order::random), 6), shuffled);
}

// A 300 x 100 raster cut into three 100 x 100 words, drawn at (0, 0) in a box of its size.
TextLayer animated(const WordAnimation& w) {
  TextLayer l;
  text::TextSpec spec;
  spec.text = "one two six";
  l.source = layers::TextSource{spec};
  l.size = {300, 100};
  l.words = w;
  return l;
}
const TexturePieces kWords{
    {{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}}, {}, {0, 1, 2}, false, {}};

TEST(TextPieces, EachWordAtItsOwnEntrance) {
  // Linear second-long entrances half a second apart, from 40 px lower, half size, 0.2 opacity,
  // turned 0.5 rad; at 0.75 s word 0 is 3/4 in, word 1 1/4, word 2 not started.
  auto w = timing(0.75f, 0, 1, 0.5f);
  w.start.offset = {0, 40};
  w.start.scale = 0.5f;
  w.start.opacity = 0.2f;
  w.start.rotation = 0.5f;
  w.start.blur = 8;
  TextLayer l = animated(w);
  l.opacity = 0.5f;
  std::vector<Placed> out;
  place_layer(l, 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 3u);
  const float e[] = {0.75f, 0.25f, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const float scale = 0.5f + 0.5f * e[i], side = 100 * scale;
    const float cx = 50 + 100 * float(i), cy = 50 + 40 * (1 - e[i]);
    EXPECT_NEAR(out[i].rect.x, cx - side / 2, 1e-3);
    EXPECT_NEAR(out[i].rect.y, cy - side / 2, 1e-3);
    EXPECT_NEAR(out[i].rect.z, side, 1e-3);
    EXPECT_NEAR(out[i].params.x, (0.2f + 0.8f * e[i]) * 0.5f, 1e-5);
    EXPECT_NEAR(out[i].params.y, 0.5f * (1 - e[i]), 1e-5);
    EXPECT_NEAR(out[i].params.z, 8 * (1 - e[i]), 1e-5);
    EXPECT_NEAR(out[i].uv.x, float(i) / 3, 1e-6);
    EXPECT_NEAR(out[i].uv.z, float(i + 1) / 3, 1e-6);
    EXPECT_NEAR(out[i].warp_box.x, float(i) / 3, 1e-6);
  }
  // From opacity 0 a word not yet started is left out; a step entrance is all or nothing.
  w.start.opacity = 0;
  out.clear();
  place_layer(animated(w), 300, 100, 0, 0, out, &kWords);
  EXPECT_EQ(out.size(), 2u);
  auto step = timing(1.2f, 0, 0, 0.5f);
  out.clear();
  place_layer(animated(step), 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].rect, (draw_list::Vec4{100, 0, 100, 100}));
  // A layer turned a quarter turn turns its words' places about its centre (150, 50).
  TextLayer turned = animated(step);
  turned.rotation = std::numbers::pi_v<float> / 2;
  out.clear();
  place_layer(turned, 300, 100, 0, 0, out, &kWords);
  EXPECT_NEAR(out[0].rect.x + 50, 150, 1e-3);
  EXPECT_NEAR(out[0].rect.y + 50, -50, 1e-3);
}

TEST(TextPieces, WordsLeaveFirstToLast) {
  // A clip of 4 s; leaving takes 1 s a word, 0.5 s apart: word 2 leaves from 3 s, word 1 from
  // 2.5 s, word 0 from 2 s. At 3.25 s: word 0 gone, word 1 3/4 gone, word 2 1/4.
  auto w = timing(3.25f, 0, 0, 0);
  w.leave = layers::UnitLeaveState{
      4,       1,
      0.5f,    qm_core::model::animation::Easing{qm_core::model::animation::easing::Linear{}},
      {20, 0}, 2,
      6};
  std::vector<Placed> out;
  place_layer(animated(w), 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 2u) << "a word that has gone is left out";
  const float x[] = {0.75f, 0.25f};
  for (std::size_t k = 0; k < 2; ++k) {
    const float scale = 1 + x[k], side = 100 * scale;
    EXPECT_NEAR(out[k].params.x, 1 - x[k], 1e-5);
    EXPECT_NEAR(out[k].rect.z, side, 1e-3);
    EXPECT_NEAR(out[k].rect.x + side / 2, 150 + 100 * float(k) + 20 * x[k], 1e-3);
    EXPECT_NEAR(out[k].params.z, 6 * x[k], 1e-5);
  }
}

TEST(TextPieces, TheActiveWordPopsAndItsNeighboursStepAside) {
  // Word 1 started 0.06 s ago with a pop of 1.2: it is 1 + 0.2 back_out(0.5) of its size.
  auto w = timing(0.56f, 0, 0, 0.5f);
  w.active.mode = 0;
  w.active.scale = 1.2f;
  std::vector<Placed> out;
  place_layer(animated(w), 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 2u);
  const float c1 = 1.70158f, p = 0.5f - 1;
  const float pop = 1 + 0.2f * (1 + (c1 + 1) * p * p * p + c1 * p * p);
  EXPECT_NEAR(out[1].rect.z, 100 * pop, 1e-3);
  EXPECT_NEAR(out[0].rect.x, -100 * (pop - 1) / 2, 1e-3) << "the word before steps left";
  // Without an active unit nothing pops.
  w.active.mode = 2;
  out.clear();
  place_layer(animated(w), 300, 100, 0, 0, out, &kWords);
  EXPECT_EQ(out[1].rect.z, 100);
  EXPECT_EQ(out[0].rect.x, 0);
}

TEST(TextPieces, TheActiveWordsBoxRingAndColour) {
  // Word 1 is active (word 2 not started). Its copies: a box behind the words, a ring of
  // 32 + 16 + 8 copies at 2, 1.32 and 0.66 px, then its own colour on top.
  auto w = timing(0.7f, 0, 0, 0.5f);
  w.start.opacity = 0;
  w.active.mode = 1;
  w.active.color = {1, 1, 0, 1};
  w.active.box_color = layers::Rgba{0, 0, 1, 0.5f};
  w.active.box_radius = 6;
  w.active.outline = layers::Rgba{0, 0, 0, 1};
  w.active.outline_width = 2;
  TextLayer l = animated(w);
  l.keep_colors = {65281, 0, 0, 0};
  std::vector<Placed> out;
  place_layer(l, 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 1u + 2 + 56 + 1);
  EXPECT_EQ(out[0].rect, (draw_list::Vec4{100 - 18, -4, 136, 108}));
  EXPECT_EQ(out[0].misc, (draw_list::Vec4{0.5f, 0, 6, 1})) << "an analytic rounded box";
  EXPECT_EQ(out[0].tint, (draw_list::Vec4{0, 0, 1, 0.5f}));
  EXPECT_EQ(out[2].rect, (draw_list::Vec4{100, 0, 100, 100})) << "then the words themselves";
  EXPECT_EQ(out[3].tint, (draw_list::Vec4{0, 0, 0, 1}));
  EXPECT_NEAR(out[3].rect.x, 102, 1e-4);
  EXPECT_NEAR(out[3 + 32].rect.x, 101.32, 1e-4);
  EXPECT_NEAR(out[3 + 48].rect.x, 100.66, 1e-4);
  EXPECT_EQ(out.back().tint, (draw_list::Vec4{1, 1, 0, 1}));
  EXPECT_EQ(out.back().keep, (draw_list::Vec4{65281, 0, 0, 0}))
      << "the recolour keeps the kept colours";
  // Without a colour of its own (mode 0) a plain copy tops the ring.
  w.active.mode = 0;
  w.active.box_color.reset();
  out.clear();
  place_layer(animated(w), 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 2u + 56 + 1);
  EXPECT_EQ(out.back().tint, draw_list::Vec4{});
  EXPECT_EQ(out.back().rect, out[1].rect);
}

TEST(TextPieces, RowsAndDistanceFromTheActiveWord) {
  // Words 1 and 2 form a row moved 10 px right, turned a quarter turn about its centre, at
  // half opacity, blurring towards its left end by 8 px.
  auto w = timing(5, 0, 0, 0.1f);
  w.start.unit = clip::TextUnit::word;
  layers::TextRowItem row;
  row.first_word = 1;
  row.end_word = 3;
  row.x = 10;
  row.turn = std::numbers::pi_v<float> / 2;
  row.opacity = 0.5f;
  row.blur = 8;
  row.blur_edge = 1;
  w.rows = {row};
  std::vector<Placed> out;
  place_layer(animated(w), 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].rect, (draw_list::Vec4{0, 0, 100, 100}));
  EXPECT_EQ(out[0].warp, draw_list::Vec4{});
  // The row's box runs 100..300 (centre 200, 50), moved to 210: word 1's centre (160, 50)
  // turns to (210, 0), word 2's (260, 50) to (210, 100).
  EXPECT_NEAR(out[1].rect.x + 50, 210, 1e-3);
  EXPECT_NEAR(out[1].rect.y + 50, 0, 1e-3);
  EXPECT_NEAR(out[2].rect.y + 50, 100, 1e-3);
  EXPECT_NEAR(out[1].params.y, std::numbers::pi_v<float> / 2, 1e-6);
  EXPECT_EQ(out[1].params.x, 0.5f);
  EXPECT_EQ(out[1].warp, (draw_list::Vec4{0, 8, 4, 0})) << "left half of the row: 8 to 4";
  EXPECT_EQ(out[2].warp, (draw_list::Vec4{0, 4, 0, 0}));

  // Word 0 active: word 1 starts right at its edge, word 2 100 px off. Within a reach of 200 px
  // an edge d px away blurs by 10 S(d / 200) and a centre dims by 0.8 S(d / 200), with
  // S(u) = (3 - 2u) u^2.
  auto near = timing(0.05f, 0, 0, 0.1f);
  near.active.mode = 0;
  near.active.rest_blur = 10;
  near.active.rest_opacity = 0.2f;
  near.active.rest_reach = 200;
  near.start.opacity = 1;
  out.clear();
  place_layer(animated(near), 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].warp, draw_list::Vec4{});
  EXPECT_EQ(out[0].params.x, 1);
  EXPECT_NEAR(out[1].warp.y, 0, 1e-5);               // its left edge touches the active word
  EXPECT_NEAR(out[1].warp.z, 10 * 0.5f, 1e-4);       // its right edge 100 px away: S(0.5)
  EXPECT_NEAR(out[2].warp.y, 10 * 0.5f, 1e-4);
  EXPECT_NEAR(out[2].warp.z, 10 * 1, 1e-4);          // 200 px: the whole reach
  EXPECT_NEAR(out[1].params.x, 1 - 0.8f * 0.15625f, 1e-5);  // centre 50 px away: S(0.25)
  EXPECT_NEAR(out[2].params.x, 1 - 0.8f * 0.84375f, 1e-5);  // 150 px: S(0.75)
}

// Letters at rest in one row.
WordAnimation letters_in(const layers::TextRowItem& row) {
  auto w = timing(5, 0, 0, 0.1f);
  w.start.unit = clip::TextUnit::character;
  w.start.opacity = 1;
  w.rows = {row};
  return w;
}

TEST(TextPieces, LettersJoinTheirWordsRowLinedUpAgainstTheBiggestRow) {
  // "ab" (word 0, letters 10 x 20 at x 120..140, y 60) is a row above "BIG" (word 1, letters
  // 20 x 60 at x 100..160, y 100), which is in no row and so the biggest row. Before the rows
  // line up the block spans x 100..160, centre 130.
  const TexturePieces letters{{{120, 60, 10, 20},
                               {130, 60, 10, 20},
                               {100, 100, 20, 60},
                               {120, 100, 20, 60},
                               {140, 100, 20, 60}},
                              {},
                              {0, 1, 2, 3, 4},
                              false,
                              {0, 0, 1, 1, 1}};
  using Align = clip::RowAlign;
  struct Case {
    Align align;
    float a, b, big0;  // centres x of the two row letters and of the first big letter
  };
  const Case cases[] = {
      {Align::center, 125, 135, 110},  // as laid out
      {Align::left, 105, 115, 110},    // left edges at 100
      {Align::right, 145, 155, 110},   // right edges at 160
      // Its right edge at 100 (letters at 80..100); the block, now 80..160 (centre 120), moves
      // 10 px right to centre 130 again.
      {Align::before, 95, 105, 120},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.align));
    layers::TextRowItem row;
    row.first_word = 0;
    row.end_word = 1;
    row.y = 4;
    row.opacity = 0.5f;
    row.align = std::uint8_t(k.align);
    TextLayer l = animated(letters_in(row));
    l.size = {300, 200};
    std::vector<Placed> out;
    place_layer(l, 300, 200, 0, 0, out, &letters);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(out[0].rect.x + out[0].rect.z / 2, k.a, 1e-3);
    EXPECT_NEAR(out[1].rect.x + out[1].rect.z / 2, k.b, 1e-3);
    EXPECT_NEAR(out[2].rect.x + out[2].rect.z / 2, k.big0, 1e-3);
    EXPECT_NEAR(out[4].rect.x + out[4].rect.z / 2, k.big0 + 40, 1e-3);
    // The row's letters take its move and opacity; the big word's don't.
    EXPECT_NEAR(out[0].rect.y + out[0].rect.w / 2, 74, 1e-3);
    EXPECT_NEAR(out[2].rect.y + out[2].rect.w / 2, 130, 1e-3);
    EXPECT_EQ(out[0].params.x, 0.5f);
    EXPECT_EQ(out[2].params.x, 1);
  }
}

TEST(TextPieces, LettersTakeTheirRowsTurnAndEdgeBlur) {
  // Letters of words 1 and 2 (ten 10 px letters, words of five at x 100..150 and 150..200)
  // form a row turned a quarter turn about its centre (150, 50), blurring by 10 px towards its
  // left end; word 0 (x 0..50) stays.
  TexturePieces letters;
  for (std::uint32_t i = 0; i < 15; ++i) {
    const float x = i < 5 ? float(i) * 10 : 100 + float(i - 5) * 10;
    letters.rects.push_back({x, 40, 10, 20});
    letters.groups.push_back(i);
    letters.words.push_back(i / 5);
  }
  layers::TextRowItem row;
  row.first_word = 1;
  row.end_word = 3;
  row.turn = std::numbers::pi_v<float> / 2;
  row.blur = 10;
  row.blur_edge = 1;
  std::vector<Placed> out;
  place_layer(animated(letters_in(row)), 300, 100, 0, 0, out, &letters);
  ASSERT_EQ(out.size(), 15u);
  EXPECT_NEAR(out[0].rect.x + 5, 5, 1e-3);
  EXPECT_EQ(out[0].params.y, 0);
  // Letter 5 (centre 105, 50) turns to (150, 5), letter 14 (195, 50) to (150, 95).
  EXPECT_NEAR(out[5].rect.x + 5, 150, 1e-3);
  EXPECT_NEAR(out[5].rect.y + 10, 5, 1e-3);
  EXPECT_NEAR(out[14].rect.y + 10, 95, 1e-3);
  EXPECT_NEAR(out[5].params.y, std::numbers::pi_v<float> / 2, 1e-6);
  // The first letter of the row is blurred 10 px at its left edge and 9 px at its right.
  EXPECT_NEAR(out[5].warp.y, 10, 1e-4);
  EXPECT_NEAR(out[5].warp.z, 9, 1e-4);
  EXPECT_NEAR(out[14].warp.y, 1, 1e-4);
  EXPECT_NEAR(out[14].warp.z, 0, 1e-4) << "the row ends sharp";
}

TEST(TextPieces, HighlightSweepTintsThePiecesItReaches) {
  // Pieces centred at 1/6, 1/2 and 5/6 of the text; a band 0.2 wide at the middle tints only
  // the middle piece, fully; a kept fill up to the middle tints the first fully, the middle
  // half; right to left the fill comes from the other end.
  struct Row {
    const char* name;
    bool keep, rtl;
    std::vector<std::pair<float, float>> copies;  // x of the piece, tint alpha
  };
  const std::vector<Row> rows = {
      {"band", false, false, {{100, 1}}},
      {"fill", true, false, {{0, 1}, {100, 0.5f}}},
      {"fill, right to left", true, true, {{100, 0.5f}, {200, 1}}},
  };
  for (const Row& r : rows) {
    TextLayer l = animated({});
    l.words.reset();
    l.highlight = layers::Highlight{0.5f, 0.2f, {1, 0.5f, 0}, r.keep};
    TexturePieces pieces = kWords;
    pieces.rtl = r.rtl;
    std::vector<Placed> out;
    place_layer(l, 300, 100, 0, 0, out, &pieces);
    ASSERT_EQ(out.size(), 3 + r.copies.size()) << r.name;
    for (std::size_t k = 0; k < r.copies.size(); ++k) {
      EXPECT_EQ(out[3 + k].rect.x, r.copies[k].first) << r.name;
      EXPECT_NEAR(out[3 + k].tint.w, r.copies[k].second, 1e-5) << r.name;
      EXPECT_EQ(out[3 + k].tint.x, 1) << r.name;
    }
  }
  // A text that isn't cut into pieces sits at the middle of its own sweep.
  TextLayer whole = animated({});
  whole.words.reset();
  whole.highlight = layers::Highlight{0.45f, 0.2f, {1, 1, 1}, false};
  std::vector<Placed> out;
  place_layer(whole, 300, 100, 0, 0, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[1].tint.w, 0.5f, 1e-5);  // halfway into the band: 1 - S(0.5)
}

TEST(TextPieces, ShadowsUnderEveryPieceAndKeepColoursOnTheMainOnes) {
  TextLayer l = animated(timing(5, 0, 0, 0.1f));
  l.drop_shadow = layers::DropShadow{{0, 0, 0, 0.5f}, {3, 4}, 2};
  l.keep_colors = {16711681, 65281, 0, 0};  // red and green
  std::vector<Placed> out;
  place_layer(l, 300, 100, 0, 0, out, &kWords);
  ASSERT_EQ(out.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].tint, (draw_list::Vec4{0, 0, 0, 0.5f}));
    EXPECT_EQ(out[i].keep, draw_list::Vec4{}) << "a shadow is one colour";
    EXPECT_EQ(out[i].rect.x, out[i + 3].rect.x + 3);
    EXPECT_EQ(out[i + 3].keep, (draw_list::Vec4{16711681, 65281, 0, 0}));
  }
  // Without pieces, or without an animator, the raster is one instance.
  out.clear();
  place_layer(l, 300, 100, 0, 0, out);
  EXPECT_EQ(out.size(), 2u);
  TextLayer still = l;
  still.words.reset();
  out.clear();
  place_layer(still, 300, 100, 0, 0, out, &kWords);
  EXPECT_EQ(out.size(), 2u);
}

TEST(TextPieces, TextClipsAskForUnitBoxes) {
  struct Row {
    clip::TextUnit unit;
    text::TextUnit asked;
    bool glyph_boxes;
  };
  for (const Row& r : {Row{clip::TextUnit::character, text::TextUnit::Character, true},
                       Row{clip::TextUnit::word, text::TextUnit::Word, false},
                       Row{clip::TextUnit::line, text::TextUnit::Line, false}}) {
    clip::TextContent t;
    t.text = "two words";
    clip::TextAnimator a;
    a.unit = r.unit;
    a.stagger = qm_core::Time{100'000};
    t.animator = a;
    clip::Clip c;
    c.kind = clip::ClipKind::Title;
    c.duration = qm_core::Time{3'000'000};
    c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, t);
    layers::Placed placed;
    placed.width = placed.height = 0.5f;
    draw_list::Scene scene;
    std::vector<draw_list::PrivacyShape> privacy;
    layers::clip_layers({}, c, placed, qm_core::Time{1'000'000}, layers::FrameSize{1920, 1080, 1},
                        {}, scene, privacy);
    ASSERT_EQ(scene.sprites.size(), 1u);
    const TextLayer& l = *scene.sprites[0].layer;
    const auto& spec = std::get<layers::TextSource>(l.source).spec;
    EXPECT_EQ(spec.unit, r.asked);
    EXPECT_EQ(spec.glyph_boxes, r.glyph_boxes);
    ASSERT_TRUE(l.words.has_value());
    EXPECT_FLOAT_EQ(l.words->timing[0], 1);
    EXPECT_FLOAT_EQ(l.words->timing[3], 0.1f);
  }
}

// The text a clip's layer asks the text system for.
text::TextSpec requested(const clip::TextContent& t) {
  clip::Clip c;
  c.kind = clip::ClipKind::Title;
  c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, t);
  layers::Placed placed;
  placed.width = placed.height = 0.5f;
  draw_list::Scene scene;
  std::vector<draw_list::PrivacyShape> privacy;
  layers::clip_layers({}, c, placed, {}, layers::FrameSize{1920, 1080, 1}, {}, scene, privacy);
  EXPECT_EQ(scene.sprites.size(), 1u);
  if (scene.sprites.empty()) return {};
  return std::get<layers::TextSource>(scene.sprites[0].layer->source).spec;
}

TEST(TextRequest, TextOnAPathIsOneLongLine) {
  clip::TextContent t;
  t.text = "two\nlines";
  clip::TextSpan a, b;
  a.text = "two\n";
  b.text = "lines";
  t.spans = {a, b};
  t.align = clip::TextAlign::right;
  t.sizing = clip::TextSizing::hug;
  const auto flat = requested(t);
  EXPECT_EQ(flat.text, "two\nlines");
  EXPECT_EQ(flat.width, 960);
  EXPECT_TRUE(flat.auto_width);
  EXPECT_EQ(flat.align, text::TextAlign::Right);
  t.path = clip::TextPath{};
  const auto along = requested(t);
  EXPECT_EQ(along.text, "two lines");
  ASSERT_EQ(along.spans.size(), 2u);
  EXPECT_EQ(along.spans[0].text, "two ");
  EXPECT_EQ(along.width, 4000);
  EXPECT_FALSE(along.auto_width) << "a text on a path is never a single hugging line";
  EXPECT_EQ(along.align, text::TextAlign::Left);
}

using Pass = testing::RecordedTextPass;

draw_list::Sprite red_path() {
  TextLayer l;
  sprite::PathSprite p;
  p.path_data = "M0 0 L10 0 L10 10 Z";
  p.width = p.height = 10;
  p.box_size = {10, 10};
  p.fill_color = {255, 0, 0, 255};
  l.source = layers::PathSource{p};
  l.size = {20, 20};
  draw_list::Sprite s;
  s.layer = std::make_shared<const TextLayer>(l);
  return s;
}

TEST(TextPieces, AMatteDrawReadsTheFrameBehind) {
  Pass p;
  const auto draws = p.pass->prepare(std::vector<draw_list::Sprite>{red_path()});
  gpu::CommandList before;
  p.pass->draw_layer(before, draws, 0, true);
  EXPECT_TRUE(before.commands.empty()) << "no frame to read yet";
  auto copy = p.dev.create_texture({.label = "privacy scratch", .width = 64, .height = 64});
  auto size = p.dev.create_buffer({"size", 16, gpu::buffer_usage::Uniform});
  p.pass->bind_behind(copy, size);
  gpu::CommandList list;
  p.pass->draw_layer(list, draws, 0, true);
  ASSERT_EQ(list.commands.size(), 5u);
  const auto pipeline = std::get<gpu::cmd::SetPipeline>(list.commands[0]).pipeline;
  EXPECT_EQ(p.dev.object(pipeline.id).pipeline.fragment_entry, "text_matte_fs");
  EXPECT_EQ(std::get<gpu::cmd::SetBindGroup>(list.commands[2]).index, 1u);
}

TEST(TextPieces, AGradedPictureDrawsThroughItsTableOrWithoutIt) {
  Pass p;
  LutTextures luts(p.dev, [](std::string_view key) -> std::shared_ptr<const lut::LutTable> {
    if (key != "good") return nullptr;
    auto t = std::make_shared<lut::LutTable>();
    t->size = 5;
    t->values.assign(5 * 5 * 5 * 3, 0.5f);
    return t;
  });
  const auto file = testing::work_dir() / "flat.png";
  ASSERT_TRUE(testing::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=red:s=32x32", "-frames:v", "1", file.string()}));
  // The grade as written for the frame: its LUT strength and points, and the view bound at 4.
  auto drawn = [&](const char* lut) {
    TextLayer l;
    l.source = layers::ImageSource{file.string(), 32};
    l.size = {32, 32};
    l.grade = layers::PictureGrade{};
    l.grade->tone = {0, 0.8f, 33, 0};
    l.lut = lut;
    draw_list::Sprite s;
    s.layer = std::make_shared<const TextLayer>(l);
    const auto writes = p.dev.buffer_writes.size();
    const auto draws = p.pass->prepare(std::vector<draw_list::Sprite>{s}, &luts);
    EXPECT_NE(draws[0].graded.id, 0u);
    layers::PictureGrade grade{};
    for (std::size_t i = writes; i < p.dev.buffer_writes.size(); ++i)
      if (p.dev.object(p.dev.buffer_writes[i].target).label == "sprite grade")
        std::memcpy(&grade, p.dev.buffer_writes[i].data.data(), sizeof grade);
    const auto& group = p.dev.object(draws[0].graded.id).bind_group;
    const auto view = std::get<gpu::TextureView>(group.entries.at(4).resource);
    return std::pair{grade.tone, view};
  };
  const auto [good, good_view] = drawn("good");
  EXPECT_EQ(good, (std::array<float, 4>{0, 0.8f, 5, 0}));
  EXPECT_EQ(good_view, luts.view("good"));
  const auto [missing, missing_view] = drawn("missing.cube");
  EXPECT_EQ(missing, (std::array<float, 4>{0, 0, 33, 0}));
  EXPECT_NE(missing_view, luts.view("good"));
}

}  // namespace
}  // namespace qm_engine::compositor
