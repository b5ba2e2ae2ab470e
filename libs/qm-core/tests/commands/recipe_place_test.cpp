// Layout-node trees placed as layers: what each node kind adds, the stagger of starts, the
// layout marks and the flex tree given back, block placement and pinning, and the small
// shared recipe operations.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/place.hpp"
#include "commands/recipe/place_steps.hpp"
#include "qm/core/flex/apply.hpp"
#include "support/clip_fixtures.hpp"
#include "support/recipe_build.hpp"

namespace recipe_place_test {

using namespace qm_core::commands::recipe;
using namespace qm_test::clips;
namespace mflex = qm_core::model::flex;
using mflex::LayoutAlign;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;

RecipeText words(const char* text, float size = 40) {
  return recipe_text_node(text, 700, "#FFFFFF", size);
}

// The builder and the context point at members of this same object, so a Fixture must stay where
// it was made: a copy would still point into the first one. Assigning a new value to a member, as
// the media test does with project, keeps the pointers good.
struct Fixture {
  Project project = qm_test::clips::project({});
  RecipeAdd args;
  RecipeBuilder b;
  PlaceContext ctx;
  explicit Fixture(float aspect = 16.0f / 9, float duration = 4) {
    b.project = &project;
    b.aspect = aspect;
    b.duration = duration;
    ctx.builder = &b;
    ctx.args = &args;
    // A round starting slot makes the derived ones easy to check: a kid at index i of the root
    // stack gets 1000 · 37 + i + 1.
    ctx.slot = 1000;
  }
  // Appends the node's layers to b.clips and returns its part of the flex tree, or nothing when
  // the node is blank. Calls on one fixture pile up, so clip indexes carry on from the call
  // before.
  std::optional<FlexKid> place(const RecipeNode& n, std::uint8_t align = 0, float x = 0,
                               float y = 0, float avail = 1080, float time = 0) {
    return place_recipe_node(ctx, n, align, x, y, avail, time);
  }
  // Divides as double before narrowing, so microsecond starts keep their precision. at() throws
  // for a missing clip, which fails the test instead of reading past the end.
  float start_of(std::size_t i) const {
    return static_cast<float>(static_cast<double>(b.clips.at(i).start.us) / 1e6);
  }
};

// The clip must have content of this very kind: std::get throws on another alternative, and the
// optional is not checked first.
const TextContent& text_of(const Clip& c) { return std::get<TextContent>(*c.content); }
const ShapeContent& shape_of(const Clip& c) { return std::get<ShapeContent>(*c.content); }
// Throws if the kid is a bare text or another leaf. The reference points into the kid's box, so
// the FlexKid must outlive it.
const mflex::FlexNode& node_of(const FlexKid& k) {
  return *std::get<qm_core::rec::Box<mflex::FlexNode>>(k);
}

TEST(PlaceNodes, ColumnOfTextsSkipsBlankKidsAndNumbersSlotsByIndex) {
  Fixture f;
  // The blank text has index 0 and would own slot 37001. "One" at index 1 therefore gets 37002 and
  // "Two" 37003.
  RecipeStack column = recipe_stack({words("  "), words("One"), words("Two")}, 10, false);
  const auto kid = f.place(column);
  ASSERT_TRUE(kid);
  ASSERT_EQ(f.b.clips.size(), 2u);
  EXPECT_EQ(text_of(f.b.clips[0]).text, "One");
  // Slots follow the kids' places in the full list, blank ones counted.
  EXPECT_EQ(f.b.clips[0].flex->slot, 1000u * 37 + 2);
  EXPECT_EQ(f.b.clips[1].flex->slot, 1000u * 37 + 3);
  EXPECT_EQ(f.b.clips[1].flex->size, 40.0f);
  const auto& n = node_of(*kid);
  ASSERT_EQ(n.kids.size(), 2u);
  // The tree names a text by the same slot its clip carries, and that shared number is what ties
  // the two together.
  EXPECT_EQ(std::get<mflex::kid::Text>(n.kids[1]).slot, 1000u * 37 + 3);
  EXPECT_FALSE(n.frame);
  // The second text sits one text height plus the gap below the first.
  const float h0 = recipe_node_size(RecipeNode{words("One")}).h;
  // Transforms are fractions of the canvas, hence the multiplication back to pixels before
  // comparing with a measured height.
  EXPECT_NEAR(f.b.clips[1].transform.y * f.b.canvas_h(), h0 + 10, 1e-3);
  // Every layer runs to the build's end and rises in.
  for (const Clip& c : f.b.clips) {
    // A later start shortens the layer rather than moving its end past the 4 s build.
    EXPECT_EQ(c.start.us + c.duration.us, 4000000);
    // Two Y keys make one rise: where it starts from and where it rests.
    EXPECT_EQ(std::count_if(c.keyframes.begin(), c.keyframes.end(),
                            [](const auto& k) { return k.property == AnimProp::Y; }),
              2);
  }
}

TEST(PlaceNodes, TextBoxesStayOnTheCanvas) {
  // A text almost the canvas wide, centred on it: the room around it would push the box off
  // both edges, so the box keeps its centre and the canvas width.
  Fixture f(1);  // 1080 × 1080
  RecipeText wide = words("WWWWWWWWWWWWWWWWWW", 60);
  const float tw = recipe_node_size(RecipeNode{wide}).w;
  // A centred box wants a fifth more than the text, so above 1080 / 1.2 = 900 px it cannot fit;
  // below 1080 px the text itself still does. Font changes that move the width out of this range
  // should stop the test here, since it would no longer exercise the clamp.
  ASSERT_GT(tw, 1080 / 1.2f);
  ASSERT_LT(tw, 1080);
  f.place(wide, 1, 0, 0, 1080);
  const auto& t = f.b.clips[0].transform;
  EXPECT_NEAR(t.x, 0, 1e-5);
  EXPECT_NEAR(t.width, 1, 1e-5);

  struct Case {
    const char* name;
    std::uint8_t align;
    float x, avail;
    float left, width;  // canvas px
  };
  Fixture g(1);
  RecipeText short_text = words("Hi", 40);
  const float sw = recipe_node_size(RecipeNode{short_text}).w;
  // The box a text gets when nothing narrows it: its width, 8 px and a fifth of its width again as
  // slack.
  const float box = sw + 8 + 0.2f * sw;
  // For start alignment x is the left edge, and the canvas edge cuts the box from the right. For
  // end alignment the area ends at x + avail, so 100 + 400 = 500 is the right edge and the box
  // reaches back from there. With an area of just box / 2 from x = 0 it would start at −box / 2,
  // so the left edge is held at 0 and half the box remains.
  const Case cases[] = {
      {"start, narrowed at the right edge", 0, 1080 - box / 2, 100, 1080 - box / 2, box / 2},
      {"end, at the area's end", 2, 100, 400, 500 - box, box},
      {"end, clamped at the left edge", 2, 0, box / 2, 0, box / 2},
  };
  for (const Case& c : cases) {
    // Starting each case with no clips lets index 0 below mean the text just placed.
    g.b.clips.clear();
    g.place(short_text, c.align, c.x, 0, c.avail);
    const auto& r = g.b.clips.at(0).transform;
    EXPECT_NEAR(r.x * 1080, c.left, 1e-2) << c.name;
    // A start-aligned box is not narrowed below the measured text. Half the box is 0.6 · sw + 4,
    // which is less than sw as soon as the text is wider than 10 px, so sw is the width expected
    // in the first case.
    EXPECT_NEAR(r.width * 1080, std::max(c.width, c.align == 0 ? sw : 0.0f), 1e-2) << c.name;
  }
}

TEST(PlaceNodes, StaggerStepsThirtyFiveMillisecondsUpToAThirdOfASecond) {
  Fixture f;
  std::vector<RecipeNode> kids;
  for (int i = 0; i < 12; ++i) kids.push_back(words("x"));
  // The last argument is the start of the whole stack, so each step is added to 0.5 s rather than
  // to zero.
  f.place(recipe_stack(kids, 0, false), 0, 0, 0, 1080, 0.5f);
  ASSERT_EQ(f.b.clips.size(), 12u);
  EXPECT_FLOAT_EQ(f.start_of(0), 0.5f);
  EXPECT_NEAR(f.start_of(1), 0.535f, 1e-6);
  // Ten steps of 0.035 s reach 0.35 s, which is the cap. The twelfth text would come at 0.885 s by
  // plain counting, but it starts together with the eleventh at 0.85 s.
  EXPECT_NEAR(f.start_of(10), 0.85f, 1e-6);
  EXPECT_NEAR(f.start_of(11), 0.85f, 1e-6);
}

TEST(PlaceNodes, BackgroundsNamesAndCollapsedLevels) {
  // A named stack without fill: no background and no frame, but its name labels its kids.
  Fixture f;
  RecipeStack named = recipe_stack({words("A"), words("B")}, 0, true);
  named.name = "Chips";
  // Without a fill the stack adds no clip of its own, so the two clips are the two texts, and the
  // name has nowhere to go but onto them.
  const auto kid = f.place(named);
  ASSERT_EQ(f.b.clips.size(), 2u);
  EXPECT_FALSE(node_of(*kid).frame);
  for (const Clip& c : f.b.clips) EXPECT_EQ(c.label, "Chips");

  // A filled, bordered, shadowed stack that grows in: one background first, marked with the
  // stack's own slot, which the tree names as its frame.
  Fixture g;
  RecipeStack card = recipe_node_with_outline(
      recipe_node_with_color(recipe_stack({words("Title")}, 0, false), "#202020"), "#FF0000", 2);
  card.pad = {10, 20, 10, 20};
  card.shadow = true;
  // Zero is a set value here, not "off": the background still gets the Width keys counted below.
  card.grow = 0;
  card.round_side = 't';
  // The context's scale turns layout px into canvas px. The border of 2 becomes 4 and the side
  // padding of 20 becomes 40 in the checks that follow.
  g.ctx.scale = 2;
  const auto framed = g.place(card);
  // The order of the clips matters, because the background pieces have to come before the text
  // that sits on them.
  ASSERT_EQ(g.b.clips.size(), 3u);  // background, its square half, the title
  const auto& bg = shape_of(g.b.clips[0]);
  EXPECT_EQ(bg.fill, "#202020");
  EXPECT_EQ(bg.stroke, "#FF0000");
  EXPECT_FLOAT_EQ(bg.stroke_width, 4);
  EXPECT_TRUE(bg.shadow);
  EXPECT_EQ(g.b.clips[0].flex->slot, 1000u);
  // Both pieces carry the stack's slot, so the layout treats them as parts of one frame.
  EXPECT_EQ(g.b.clips[1].flex->slot, 1000u);
  // The bottom half is drawn square for round side 't'.
  EXPECT_NEAR(g.b.clips[1].transform.y,
              g.b.clips[0].transform.y + g.b.clips[0].transform.height / 2, 1e-6);
  const auto& n = node_of(*framed);
  EXPECT_EQ(n.frame, 1000u);
  // Index 1 is the right side, and the tree stores it already scaled: 20 · 2.
  EXPECT_FLOAT_EQ(n.pad[1], 40);
  const auto width_keys =
      std::count_if(g.b.clips[0].keyframes.begin(), g.b.clips[0].keyframes.end(),
                    [](const auto& k) { return k.property == AnimProp::Width; });
  // One key for the width it grows from and one for the full width.
  EXPECT_EQ(width_keys, 2);

  // A stack whose only kid is a bare stack gives that kid's own kid.
  Fixture h;
  // A bare stack, with no fill, padding or name, adds nothing to the layout beyond its kid, which
  // is why that level can be dropped.
  RecipeStack inner = recipe_stack({words("Only")}, 0, true);
  const auto collapsed = h.place(recipe_stack({RecipeNode{inner}}, 0, false));
  ASSERT_TRUE(collapsed);
  // The outer node stays (it is the root); its one kid is the text, not the inner stack.
  ASSERT_EQ(node_of(*collapsed).kids.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<mflex::kid::Text>(node_of(*collapsed).kids[0]));
  // Placing keeps the root level, but collapsing it explicitly goes one step further: with a
  // single kid left, the root gives way to the text too.
  EXPECT_TRUE(std::holds_alternative<mflex::kid::Text>(collapse_flex_kid(*collapsed)));

  // A blank text places nothing at all.
  Fixture e;
  EXPECT_FALSE(e.place(words(" \n")));
  EXPECT_TRUE(e.b.clips.empty());
}

TEST(PlaceNodes, GroupNodesRecordTheirClips) {
  Fixture f;
  // Puts a clip in front so that the group's first index is 1, which would tell a real index from
  // a default of zero.
  f.place(words("before"));
  const auto kid = f.place(
      node::Group{RecipeNode{recipe_stack({words("a"), words("b")}, 0, true)}, 7}, 0, 30, 40);
  ASSERT_TRUE(kid);
  ASSERT_EQ(f.b.node_groups.size(), 1u);
  // The record holds the first clip, the clip one past the last, the group's number and the x and
  // y it was placed at. Clips 1 and 2 belong to the group, so the end is 3; a count would have
  // been 2.
  EXPECT_EQ(f.b.node_groups[0], (NodeGroupRecord{1, 3, 7, 30, 40}));
}

TEST(PlaceNodes, CountdownTitlesShareSecondsThatShowOneNumber) {
  Fixture f(16.0f / 9, 5);
  // Counts down from 3 in units of 1 second with a modulo too large to matter here. The build
  // lasts 5 s, longer than the countdown, so the number has to stay at 0 for seconds 3 and 4, and
  // those share a single title.
  f.place(node::Countdown{"#FFFFFF", 3, 1, 1000, 50});
  std::vector<std::pair<std::string, std::pair<double, double>>> got;
  for (const Clip& c : f.b.clips)
    got.push_back({text_of(c).text, {c.start.us / 1e6, (c.start.us + c.duration.us) / 1e6}});
  // Whole seconds divide exactly out of microseconds, so these doubles can be compared for
  // equality.
  const decltype(got) want = {{"3", {0, 1}}, {"2", {1, 2}}, {"1", {2, 3}}, {"0", {3, 5}}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(text_of(f.b.clips[0]).font, "JetBrains Mono");

  // Minutes of a clock: the number changes every 60 s, and wraps at the modulo.
  Fixture g(16.0f / 9, 130.5f);
  // 150 s are 2 whole minutes, then 1, then 0 as the time runs down. Modulo 2 turns that into 0,
  // 1, 0. The first and last titles show the same digit but are separate, because a different
  // number lies between them.
  g.place(node::Countdown{"#FFFFFF", 150, 60, 2, 50});
  std::vector<std::string> shown;
  for (const Clip& c : g.b.clips) shown.push_back(text_of(c).text);
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "1", "0"}));
  // The last title runs to the build's fractional end at 130.5 s rather than stopping at a whole
  // second.
  EXPECT_EQ(g.b.clips.back().start.us + g.b.clips.back().duration.us, 130500000);
}

TEST(PlaceNodes, FixedKindsAddTheirLayers) {
  // A picture without media and without hint is its placeholder alone.
  Fixture photo;
  // The final flag asks for the picture without colour, which shows up as the "mono" look on the
  // placeholder too.
  photo.place(node::Photo{200, 100, 8, true});
  ASSERT_EQ(photo.b.clips.size(), 1u);
  EXPECT_EQ(photo.b.clips[0].label, "Photo");
  EXPECT_EQ(photo.b.clips[0].grade->look, "mono");
  photo.ctx.hint = "Your photo";
  photo.place(node::Photo{200, 100, 8, false});
  // The first photo's clip is still there; the second adds its placeholder and the hint text above
  // it, which is therefore at index 2.
  ASSERT_EQ(photo.b.clips.size(), 3u);
  EXPECT_EQ(text_of(photo.b.clips[2]).text, "Your photo");
  EXPECT_FLOAT_EQ(text_of(photo.b.clips[2]).size, 36);

  // With a picture of the project named, the picture itself.
  Fixture media;
  // Assigned in place, so the builder's pointer to the project stays good and sees the new media.
  media.project =
      qm_test::clips::project({}, {qm_test::clips::media(7, MediaKind::image, std::nullopt)});
  // Media is named by its id as text, and the placed clip must come back with the id itself.
  media.args.media = {mid(7).to_string()};
  media.place(node::Photo{200, 100, 0, false});
  ASSERT_EQ(media.b.clips.size(), 1u);
  EXPECT_EQ(media.b.clips[0].media_id, mid(7));
  EXPECT_EQ(media.b.clips[0].track, TrackKind::Images);
  // A media slot takes the option named like it before the call's media; unknown: placeholder.
  media.args.options["logo"] = qm_core::rec::JsonValue(nlohmann::json::parse("\"nothing-here\""));
  // An option that names unknown media does not fall back to the call's media, although a usable
  // picture is listed there. The placeholder takes the slot's name as its label.
  media.place(node::Slot{"logo", 50, 50, 0});
  EXPECT_EQ(media.b.clips.back().label, "logo");
  EXPECT_FALSE(media.b.clips.back().media_id);

  // An icon that bobs only after its end gets no bob, but still fades in.
  Fixture icon(16.0f / 9, 2);
  // The motion is due at 5 s while the build ends at 2 s, so keys for it would lie beyond the
  // layer.
  icon.place(node::Icon{"M0 0L24 24", "#FFFFFF", 2, 5, 32});
  ASSERT_EQ(icon.b.clips.size(), 1u);
  const auto& keys = icon.b.clips[0].keyframes;
  EXPECT_TRUE(std::none_of(keys.begin(), keys.end(),
                           [](const auto& k) { return k.property == AnimProp::Y; }));
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                          [](const auto& k) { return k.property == AnimProp::Opacity; }),
            2);
  EXPECT_FLOAT_EQ(shape_of(icon.b.clips[0]).stroke_width, 2.72f);
  // The same icon with its motion due at 0.1 s, well inside the build, gets its Y keys.
  icon.place(node::Icon{"M0 0", "#FFFFFF", 2, 0.1f, 32});
  const auto& bob = icon.b.clips[1].keyframes;
  EXPECT_EQ(std::count_if(bob.begin(), bob.end(),
                          [](const auto& k) { return k.property == AnimProp::Y; }),
            6);

  // A panel without fill or border adds no background but still takes a stagger step.
  Fixture panel;
  node::Panel p;
  p.w = 100;
  p.h = 100;
  // A panel's kid comes with its own offset inside the panel, unlike the kids of a stack, which
  // are laid out one after another.
  p.kids.push_back({10, 20, RecipeNode{words("in")}});
  // The steps go panel 0, "in" 1, "after" 2. Leaving the panel out of the count would move both
  // texts 0.035 s earlier.
  panel.place(RecipeNode{recipe_stack({RecipeNode{p}, RecipeNode{words("after")}}, 0, true)});
  ASSERT_EQ(panel.b.clips.size(), 2u);
  EXPECT_NEAR(panel.start_of(0), 0.035f, 1e-6);  // "in": the panel took the first step
  EXPECT_NEAR(panel.start_of(1), 0.07f, 1e-6);
  // The panel's kids move with it: they carry its slot.
  EXPECT_EQ(panel.b.clips[0].flex->slot, 1000u * 37 + 1);
}

// Decodes the path's modules as a picture with an outside reader.
std::string decode_qr(const QrPath& q) {
  const char* root = std::getenv("QM_TEST_WORK_DIR");
  // The process id in the folder's name keeps test processes that run side by side out of each
  // other's files.
  const auto dir =
      std::filesystem::path(root ? root : "/tmp") / ("recipe_qr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int n = static_cast<int>(q.modules);
  {
    // The block around the stream closes the file before the converter reads it; without that,
    // part of the SVG could still sit in the buffer.
    std::ofstream svg(dir / "qr.svg");
    // Leaves four light modules around the code, the quiet zone readers need to find it, and draws
    // each module 8 px wide. A code of 21 modules gives (21 + 8) · 8 = 232 px a side.
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << (n + 8) * 8 << "' height='"
        << (n + 8) * 8 << "' viewBox='-4 -4 " << n + 8 << " " << n + 8
        << "'><rect x='-4' y='-4' width='100%' height='100%' fill='#fff'/><path fill='#000' d='"
        << q.path << "'/></svg>";
  }
  // The && chain runs the reader once the conversion has worked. --raw and -q leave just the
  // decoded text on the output, and the binary setting keeps its bytes as they are, which the
  // non-ASCII case relies on.
  const std::string cmd = "rsvg-convert -o '" + (dir / "qr.png").string() + "' '" +
                          (dir / "qr.svg").string() + "' && zbarimg -q --raw -Sbinary '" +
                          (dir / "qr.png").string() + "'";
  // Stays empty when a tool fails, so the caller's comparison fails and shows the text concerned.
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  // pclose has waited for the command by now, so neither tool still needs the files.
  std::filesystem::remove_all(dir);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(PlaceNodes, QrCodesDecodeAndTooLongTextsGiveAnEmptyPath) {
  // Both tools are optional on a machine that runs the tests. A missing one makes the shell
  // command return non-zero and skips the whole test, including the empty-path checks at its end.
  if (std::system("command -v zbarimg >/dev/null && command -v rsvg-convert >/dev/null") != 0)
    GTEST_SKIP() << "zbarimg or rsvg-convert missing";
  // A link, a text with a two-byte letter and a single character, which between them cover
  // different lengths and the byte handling.
  for (const std::string text : {"https://example.com/get?app=1", "Hello, wörld", "1"}) {
    const QrPath q = qr_path(text);
    // The smallest QR code has 21 modules a side, so anything lower means that no code was made.
    ASSERT_GT(q.modules, 20u) << text;
    EXPECT_EQ(decode_qr(q), text);
  }
  Fixture f;
  // 5000 bytes exceed what the largest QR code can hold.
  f.place(node::Qr{std::string(5000, 'x'), 100});
  ASSERT_EQ(f.b.clips.size(), 1u);
  const auto& s = shape_of(f.b.clips[0]);
  EXPECT_EQ(f.b.clips[0].label, "QR code");
  EXPECT_EQ(s.path, "");
  // The fallback view box is 1 × 1 and not 0 × 0, so the empty layer keeps a usable coordinate
  // system.
  EXPECT_EQ(s.view_box, (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(qr_path("").path, "");
}

using qm_test::recipes::expect_layout_fixed_point;

// The fill matters: it gives the block a frame and keeps it from collapsing to a leaf, which
// pinning would pass over.
RecipeNode card() {
  RecipeStack s = recipe_node_with_color(
      recipe_stack({words("Heading"), RecipeNode{node::Photo{10, 10, 0, false}}}, 6, false),
      "#101010");
  s.pad = {8, 8, 8, 8};
  s.cross = 0;
  return s;
}

TEST(PinBlocks, OneTreeHoldsEveryRootAndEarlierBlocksStayPut) {
  Fixture f;
  place_recipe_block(f.b, f.args, "", card(), 0, 436, 300, 24);
  // A copy, not a reference, because the second block appends to the same vector and the positions
  // from before are needed afterwards.
  const auto first = f.b.clips;
  place_recipe_block(f.b, f.args, "", card(), 1, 436, 300, 24);
  ASSERT_EQ(f.b.roots.size(), 2u);
  int trees = 0;
  // The tree sits on a single clip, the first one, and holds one root for each block; the other
  // clips carry just their marks. A second tree would leave two descriptions of the same layout.
  for (const Clip& c : f.b.clips) {
    ASSERT_TRUE(c.flex);
    if (c.flex->tree) ++trees;
  }
  EXPECT_EQ(trees, 1);
  EXPECT_EQ(f.b.clips[0].flex->tree->roots.size(), 2u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(first[i].transform.x, f.b.clips[i].transform.x, 1e-5);
    EXPECT_NEAR(first[i].transform.y, f.b.clips[i].transform.y, 1e-5);
  }
  expect_layout_fixed_point(f.b);

  // A tree that collapses to one text is not pinned.
  Fixture g;
  std::array<float, 4> room{0.1f, 0.1f, 0.9f, 0.9f};
  PlaceContext& ctx = g.ctx;
  const auto kid = place_recipe_node(ctx, words("Alone"), 0, 0, 0, 1000, 0);
  // No root is registered, so the text keeps its flex mark but gets no tree.
  pin_recipe_block(g.b, kid, LayoutAlign::start, LayoutAlign::start, room, 0, 0, 0);
  EXPECT_TRUE(g.b.roots.empty());
  EXPECT_FALSE(g.b.clips[0].flex->tree);

  // A block as wide as the canvas may use all of it.
  Fixture h;
  RecipeStack full = recipe_box_node("#000000", 1920, 100, 0);
  const auto wide = place_recipe_node(h.ctx, full, 0, 0, 0, 1920, 0);
  // The room is passed by reference and widened in place. It offers 0.8 · 1920 = 1536 px, too
  // little for 1920, so its left and right go to 0 and 1. The height of 100 px fits, and top and
  // bottom stay at 0.1 and 0.9.
  pin_recipe_block(h.b, wide, LayoutAlign::start, LayoutAlign::start, room, 0, 0, 0);
  EXPECT_EQ(room, (std::array<float, 4>{0, 0.1f, 1, 0.9f}));
}

TEST(PinBlocks, BlockScaleAndPlaces) {
  // The scale shows in a fixed kid's width: 10 layout px.
  struct Case {
    const char* name;
    float aspect;
    const char* options;
    std::uint8_t placement;
    float scale;
  };
  // The scale is the smaller of canvas width / 436 and canvas height / 300. On 1920 × 1080 that is
  // min(4.40, 3.6) = 3.6, and the clamped size gives 3.6 · 1.8 = 6.48. On 1080 × 1920 it is 1080 /
  // 436 = 2.477, which placement 0 raises by 1.7 to 4.211 and placement 5 leaves alone.
  const Case cases[] = {
      {"wide", 16.0f / 9, "{}", 0, 3.6f},
      {"size clamps to 1.8", 16.0f / 9, R"({"size":2})", 0, 6.48f},
      {"size as text counts as 1", 16.0f / 9, R"({"size":"2"})", 0, 3.6f},
      {"tall", 9.0f / 16, "{}", 0, 4.2110f},
      {"tall at the origin", 9.0f / 16, "{}", 5, 4.2110f / 1.7f},
  };
  for (const Case& c : cases) {
    Fixture f(c.aspect);
    // Kept in a variable because items() refers to the object it walks; a temporary would be gone
    // before the loop reads it.
    const auto options = nlohmann::json::parse(c.options);
    for (auto& [k, v] : options.items()) f.args.options[k] = v;
    RecipeStack box = recipe_box_node("#FFFFFF", 10, 10, 0);
    place_recipe_block(f.b, f.args, "", box, c.placement, 436, 300, 0);
    EXPECT_NEAR(f.b.clips.at(0).transform.width * f.b.canvas_w(), 10 * c.scale, 1e-3) << c.name;
  }

  // "top" takes a bottom-left block to the top centre: 0.15 × H down on a tall canvas.
  Fixture top(9.0f / 16);
  top.args.options["position"] = qm_core::rec::JsonValue(nlohmann::json::parse("\"top\""));
  place_recipe_block(top.b, top.args, "", recipe_box_node("#FFFFFF", 100, 20, 0), 0, 436, 300, 20);
  const auto& t = top.b.clips.at(0).transform;
  EXPECT_NEAR(t.y, 0.15f, 1e-4);
  // The middle is compared rather than the left edge, so the check does not depend on the block's
  // width.
  EXPECT_NEAR(t.x + t.width / 2, 0.5f, 1e-4);
  // "center" takes a bottom-right block to the left, middle.
  Fixture mid(16.0f / 9);
  mid.args.options["position"] = qm_core::rec::JsonValue(nlohmann::json::parse("\"center\""));
  place_recipe_block(mid.b, mid.args, "", recipe_box_node("#FFFFFF", 100, 20, 0), 1, 436, 300, 20);
  const auto& m = mid.b.clips.at(0).transform;
  // The margin is given in layout px as well: 20 · 3.6 = 72 canvas px from the left edge.
  EXPECT_NEAR(m.x * 1920, 20 * 3.6f, 1e-2);
  EXPECT_NEAR(m.y + m.height / 2, 0.5f, 1e-4);
  // The root has to remember the middle as its anchor, otherwise a later layout could move the
  // block back towards an edge.
  EXPECT_EQ(mid.b.roots.at(0).anchor_v, LayoutAlign::center);
}

TEST(PinBlocks, TreePlacementScalesAnchorsAndKeepsASafeRoom) {
  const RecipeNode box = recipe_box_node("#FFFFFF", 100, 50, 0);
  Fixture f;
  // Corner 0 is the bottom left, and the two 36s are the distances from the left and bottom edges
  // in layout px.
  const PlacedTree at = place_recipe_tree(f.b, f.args, box, {0, 36, 36}, false, 462, 260);
  // 1920 / 462 = 4.156 and 1080 / 260 = 4.154, so the height decides, and 36 layout px come to
  // about 149.5 canvas px.
  const float S = std::min(1920 / 462.0f, 1080 / 260.0f);
  EXPECT_NEAR(at.scale, S, 1e-4);
  const auto& t = f.b.clips.at(0).transform;
  EXPECT_NEAR(t.x * 1920, 36 * S, 1e-2);
  // Measured from the lower edge of the block, since that is the side this corner holds in place.
  EXPECT_NEAR((t.y + t.height) * 1080, 1080 - 36 * S, 1e-2);
  EXPECT_NEAR(at.x, 36 * S, 1e-2);

  Fixture big;
  big.args.options["size"] = qm_core::rec::JsonValue(nlohmann::json::parse("3"));
  // A size of 3 is cut to 1.8 before it multiplies the scale, the same limit the blocks above
  // have.
  EXPECT_NEAR(place_recipe_tree(big.b, big.args, box, {3, 0, 0}, false, 462, 260).scale, 1.8f * S,
              1e-3);
  Fixture hang;
  // For anchor 4 the first number is a distance from the top: 186 · S is about 772.6 px.
  place_recipe_tree(hang.b, hang.args, box, {4, 186, 0}, false, 462, 260);
  EXPECT_NEAR(hang.b.clips.at(0).transform.y * 1080, 186 * S, 1e-2);

  for (const bool no_margins : {false, true}) {
    Fixture tall(9.0f / 16);
    place_recipe_tree(tall.b, tall.args, box, {1, 16, 16}, no_margins, 360, 640);
    // Room is left, top, right, bottom as fractions. With margins on a tall canvas the right side
    // gives up 57 of 360 layout px, and the bottom stops at 485 / 640 = 0.7578125, so 155 px below
    // it stay free.
    const auto& room = tall.b.roots.at(0).room;
    if (no_margins) {
      EXPECT_EQ(room, (std::array<float, 4>{0, 0, 1, 1}));
    } else {
      EXPECT_NEAR(room[2], 1 - 57.0f / 360, 1e-6);
      EXPECT_NEAR(room[3], 0.7578125f, 1e-6);
    }
  }

  // A bare text registers no root, and the corner is where it went.
  Fixture bare;
  const PlacedTree text =
      place_recipe_tree(bare.b, bare.args, words("Hi"), {2, 10, 10}, false, 462, 260);
  EXPECT_TRUE(bare.b.roots.empty());
  // The returned x comes from the placement itself, so it is right even though no root exists to
  // read it from.
  EXPECT_NEAR(text.x, 10 * S, 1e-3);
}

TEST(PinBlocks, CardsAtAPointStayOnTheCanvas) {
  const RecipeNode card400 = recipe_box_node("#FFFFFF", 400, 100, 0);
  struct Case {
    float x;
    float want;
  };
  // The x asked for is the card's left edge, held 8 px inside the canvas. 1800 comes back to 1920
  // − 400 − 8 = 1512, −50 moves up to 8, and 300 fits and stays.
  for (const Case c : {Case{1800, 1512}, Case{-50, 8}, Case{300, 300}}) {
    Fixture f;
    place_recipe_node_at(f.b, f.args, card400, 1, c.x, 500, 0.25f);
    EXPECT_NEAR(f.b.clips.at(0).transform.x * 1920, c.want, 1e-2) << c.x;
    EXPECT_NEAR(f.start_of(0), 0.25f, 1e-6);
  }
  Fixture wide;
  // At 3000 px no position satisfies both margins: the right one alone would give 1920 − 3000 − 8
  // = −1088. The left margin wins, so the start of the card stays in view.
  place_recipe_node_at(wide.b, wide.args, recipe_box_node("#FFFFFF", 3000, 100, 0), 1, 900, 500, 0);
  EXPECT_NEAR(wide.b.roots.at(0).at[0] * 1920, 8, 1e-3);
}

TEST(SharedRecipeOps, TargetDotRings) {
  // The second accent already has an alpha. The rings must replace it with 33 and 66 rather than
  // append to it, which would make a ten-digit colour; the dot in the middle keeps the accent as
  // given.
  for (const std::string accent : {"#12AB34", "#12AB3480"}) {
    Fixture f;
    recipe_target_dot(f.b, accent, 500, 300, 1);
    ASSERT_EQ(f.b.clips.size(), 3u);
    EXPECT_EQ(shape_of(f.b.clips[0]).fill, "#12AB3433");
    EXPECT_EQ(shape_of(f.b.clips[1]).fill, "#12AB3466");
    EXPECT_EQ(shape_of(f.b.clips[2]).fill, accent);
    EXPECT_EQ(shape_of(f.b.clips[2]).stroke, "#FFFFFF");
    EXPECT_FLOAT_EQ(shape_of(f.b.clips[2]).stroke_width, 2);
    EXPECT_NEAR(f.b.clips[0].transform.width * 1920, 44, 1e-3);
    // All three circles come from one point, so the dot's middle, not its left edge, has to land
    // on x = 500.
    EXPECT_NEAR((f.b.clips[2].transform.x + f.b.clips[2].transform.width / 2) * 1920, 500, 1e-3);
  }
}

TEST(SharedRecipeOps, ColoursLabelsAndRestyling) {
  struct Contrast {
    const char* in;
    const char* want;
  };
  // The switch from white to dark text lies between 9E and A0 of grey. Alpha digits are ignored.
  // Anything that is not plain hex digits of full length counts as unreadable and gives white: the
  // short form, signs that a lenient number parser would accept, and multi-byte letters.
  for (const Contrast c : {Contrast{"#FFFFFF", "#10120C"},
                           {"#9E9E9E", "#FFFFFF"},
                           {"#A0A0A0", "#10120C"},
                           {"#FFF", "#FFFFFF"},
                           {"#FFFFFFAA", "#10120C"},
                           {"#+F+F+F", "#FFFFFF"},
                           {"", "#FFFFFF"},
                           {"#é€€€", "#FFFFFF"}})
    EXPECT_EQ(contrast_text_color(c.in), c.want) << c.in;

  // Underscores become spaces and the first character is raised, by Unicode rules rather than by
  // byte: "é" turns into "É" and "ß" into the two letters "SS". With a leading underscore the
  // first character is a space, so the x after it stays small.
  for (const auto& [in, want] :
       std::vector<std::pair<std::string, std::string>>{{"task_checklist", "Task checklist"},
                                                        {"_x", " x"},
                                                        {"", ""},
                                                        {"été", "Été"},
                                                        {"ß_a", "SS a"}})
    EXPECT_EQ(id_to_label(in), want) << in;

  // Upper-casing can lengthen the text, here from one letter to two, so it cannot be done in place
  // byte by byte.
  EXPECT_EQ(recipe_text_upper(words("straße")).text, "STRASSE");

  Fixture f;
  // The build functions return indexes into b.clips. Those stay right when later layers make the
  // vector grow, which references would not.
  const std::size_t s =
      build::shape(f.b, build::ShapeKind::rectangle, {0, 0, 1, 1}, std::string("#000000"), 0, 1, 0);
  const std::size_t t = build::title(f.b, "x", {0, 0, 1, 1}, 400, "#FFFFFF", 0, 1, 20);
  build::set_shape_shadow(f.b, s, "#111111", 0.5f, 4, 1, 2);
  build::set_shape_shadow(f.b, s, "", 0.25f, 8, 3, 4);
  // The second call replaces the first shadow whole, colour included, instead of merging the two.
  EXPECT_EQ(shape_of(f.b.clips[s]).shadow, (qm_core::model::clip::Shadow{"", 0.25f, 8, 3, 4}));
  const Clip before = f.b.clips[t];
  // A title has no shape to style, so both calls must leave the clip exactly as it was.
  build::set_shape_gradient(f.b, t, "#5C7CD6", "#2B3A73", 135);
  build::set_shape_shadow(f.b, t, "#000000", 1, 1, 1, 1);
  EXPECT_EQ(f.b.clips[t], before);
  build::set_shape_gradient(f.b, s, "#5C7CD6", "#2B3A73", 135);
  EXPECT_EQ(shape_of(f.b.clips[s]).gradient->angle, 135);

  const std::size_t path = build::path_shape(f.b, {0, 0, 0.1f, 0.1f}, "M0 0L1 1", {0, 0, 1, 1},
                                             std::nullopt, "#FFFFFF", 2);
  // No times were passed, so the layer runs for the build's full 4 s.
  EXPECT_EQ(f.b.clips[path].duration.us, 4000000);
  EXPECT_EQ(shape_of(f.b.clips[path]).path, "M0 0L1 1");

  const RecipeNode icon = recipe_icon_node(" no-such-icon ", "#FFFFFF", 0, 24, 3);
  const RecipeNode circle = recipe_icon_node("circle", "#FFFFFF", 0, 24, 3);
  EXPECT_EQ(std::get<node::Icon>(icon).path, std::get<node::Icon>(circle).path);
  // Guards the comparison above, which two empty paths would also satisfy.
  EXPECT_FALSE(std::get<node::Icon>(circle).path.empty());
  EXPECT_EQ(std::get<node::Icon>(recipe_icon_node(" circle\t", "#FFFFFF", 2, 24, 3)).motion_at, 3);
}

TEST(SharedRecipeOps, TailFadeSkipsShortAndEarlyLayers) {
  Fixture f;
  const std::size_t full =
      build::shape(f.b, build::ShapeKind::rectangle, {0, 0, 1, 1}, std::string("#000000"), 0, 4, 0);
  // Stops at 2 s, well before the build's end at 4 s, so there is no tail for it to fade in.
  const std::size_t early =
      build::shape(f.b, build::ShapeKind::rectangle, {0, 0, 1, 1}, std::string("#000000"), 0, 2, 0);
  const std::size_t faded =
      build::shape(f.b, build::ShapeKind::rectangle, {0, 0, 1, 1}, std::string("#000000"), 1, 3, 0);
  // A fade in and a fade out take two opacity keys each, and these four must still be there, with
  // none added, after the tail pass.
  build::fade(f.b, faded, 0.2f, 0.5f);
  build::fade_out_recipe_tail(f.b);
  const auto opacity = [&](std::size_t i) {
    std::vector<std::pair<std::int64_t, float>> out;
    for (const auto& k : f.b.clips[i].keyframes)
      if (k.property == AnimProp::Opacity) out.push_back({k.time.us, k.value});
    return out;
  };
  // Full opacity holds until 0.2 s before the end and reaches 0 exactly at 4 s.
  EXPECT_EQ(opacity(full),
            (std::vector<std::pair<std::int64_t, float>>{{3800000, 1}, {4000000, 0}}));
  EXPECT_TRUE(opacity(early).empty());
  EXPECT_EQ(opacity(faded).size(), 4u);  // it already fades out at its end
}

}  // namespace recipe_place_test
