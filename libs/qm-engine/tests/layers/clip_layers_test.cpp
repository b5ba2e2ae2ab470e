/*
 * Checks how a clip becomes drawing data, at both the scene level and the helper level. The scene
 * tests build a clip, pass it through clip_layers with a placement, a time and an adjustment, and
 * then read the resulting Scene: its draw order, its quads and sprites, and the separate privacy
 * list. Other tests call the path, colour, text effect, warp and paint functions directly and
 * compare strings or numbers. The last test applies a LayerAdjust straight to a quad and to sprite
 * layers. Expected pixel values rest on a 1920 x 1080 frame, so changing that size in the draw
 * helper changes the numbers throughout.
 */
#include <gtest/gtest.h>

#include <functional>

#include "layers/layer_parts.hpp"
#include "qm/engine/layers/clip_layers.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/text_effects.hpp"

namespace qm_engine::layers {
namespace {

namespace clip = qm_core::model::clip;
namespace te = qm_core::model::clip::text_effect;
using draw_list::Scene;
// Shared by the media entry that draw registers and by the picture clip that refers to it, so the
// two match although the id differs from run to run.
const qm_core::MediaId kPic = qm_core::MediaId::random();

struct Drawn {
  Scene scene;
  // Separate from scene.privacy_shapes: a shape with a privacy style lands here and leaves the
  // scene's order empty, while a magnifier goes into the scene and leaves this list empty.
  std::vector<draw_list::PrivacyShape> privacy;
};

// Runs one clip through clip_layers against a project that holds a single picture. Seconds are
// turned into whole microseconds, so 0.025 becomes 25000.
Drawn draw(const clip::Clip& c, Placed placed = {}, double seconds = 0, LayerAdjust adjust = {}) {
  qm_core::model::project::Project project;
  qm_core::model::media::MediaRef media;
  media.id = kPic;
  media.path = "/tmp/picture.png";
  project.media.push_back(media);
  Drawn d;
  // A placement of exactly 1 x 1 is swapped for the centred half of the frame, whatever its x and
  // y were, so a full-frame placement can't be tested through this helper. Opacity, progress and
  // the other values stay. In pixels the half is x 480, y 270, width 960, height 540, which is
  // where many expected values below come from.
  if (placed.width == 1 && placed.height == 1) {
    placed.x = 0.25f;
    placed.y = 0.25f;
    placed.width = 0.5f;
    placed.height = 0.5f;
  }
  clip_layers(project, c, placed, qm_core::Time::from_us(std::int64_t(seconds * 1e6)),
              FrameSize{1920, 1080, 1}, adjust, d.scene, d.privacy);
  return d;
}

clip::Clip shape_clip(clip::ShapeContent s) {
  clip::Clip c;
  c.kind = clip::ClipKind::Shape;
  // kind and content are set separately, so a helper has to keep the two in step; the content type
  // is named outright rather than deduced.
  c.content = clip::ClipContent(std::in_place_type<clip::ShapeContent>, std::move(s));
  return c;
}
// The kind is a parameter because the same text content draws differently by kind: a Caption gets
// a default box behind it and a Title doesn't.
clip::Clip text_clip(clip::TextContent t, clip::ClipKind kind = clip::ClipKind::Title) {
  clip::Clip c;
  c.kind = kind;
  c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, std::move(t));
  return c;
}
// The bounds-checked at throws when a sprite is absent, so the test fails there instead of reading
// past the end. Keep the Drawn alive while using the returned reference.
const TextLayer& layer(const Drawn& d, std::size_t i) { return *d.scene.sprites.at(i).layer; }
std::string shown(const Drawn& d, std::size_t i) {
  // std::get throws if the sprite's source isn't text, so a wrong source type fails the test too.
  return std::get<TextSource>(layer(d, i).source).spec.text;
}

TEST(ClipLayers, SceneListsOfTheLayerRules) {
  clip::ShapeContent rect;
  rect.fill = "#FF0000";
  clip::ShapeContent star = rect;
  star.shape = clip::ShapeKind::star;
  clip::ShapeContent hexagon = rect;
  hexagon.shape = clip::ShapeKind::polygon;
  hexagon.sides = 6;
  clip::ShapeContent dim = rect;
  dim.dim_outside = 0.5f;
  clip::ShapeContent dim_ellipse = dim;
  dim_ellipse.shape = clip::ShapeKind::ellipse;
  clip::ShapeContent shadowed = rect;
  // The colour's alpha 80 is 128 / 255, about 0.502, and differs from the opacity 0.6, so the
  // check further down can tell which of the two reached the quad. The offset of 4 moves the
  // shadow from x 480 to 484.
  shadowed.shadow = clip::Shadow{"#00000080", 0.6f, 10, 4, 4};
  clip::ShapeContent privacy = rect;
  privacy.privacy = clip::Privacy{};
  clip::ShapeContent trimmed_star = star;
  trimmed_star.trim = clip::ShapeTrim{0, 0.5f};

  clip::TextContent title;
  title.text = "Hello";
  title.size = 40;
  clip::TextContent half_alpha = title;
  half_alpha.color = "#FF000080";
  // Takes the clip by value and returns the changed copy, so the shared contents above can be
  // reused by other cases.
  auto screen = [](clip::Clip c) {
    c.blend = clip::BlendMode::Screen;
    return c;
  };
  // Multiply is set along with the mask flag, so a resulting blend of 0 shows that the flag wins
  // over the blend mode.
  auto as_mask = [](clip::Clip c) {
    c.blend = clip::BlendMode::Multiply;
    c.mask = true;
    return c;
  };
  clip::Clip picture;
  picture.kind = clip::ClipKind::Image;
  picture.media_id = kPic;
  clip::Clip missing = picture;
  // A fresh random id that isn't in the project, so the media lookup finds nothing to draw.
  missing.media_id = qm_core::MediaId::random();
  clip::ShapeContent lens = rect;
  lens.lens = clip::Lens{};
  // Copied after lens.lens was set, which makes the -> accesses on the optional below valid.
  clip::ShapeContent aimed = lens;
  // A point in shares of the frame: 0.1 of 1920 x 1080 is the pixel 192, 108.
  aimed.lens->source = std::array{0.1f, 0.1f};
  aimed.lens->line = true;
  clip::Clip generator;
  generator.kind = clip::ClipKind::Overlay;
  generator.content = clip::ClipContent(std::in_place_type<clip::GeneratorContent>);
  clip::ShapeContent stroked = rect;
  stroked.stroke = "#00FF00";
  stroked.stroke_width = 2;
  LayerAdjust lit;
  lit.lit = true;
  lit.light_depth = 2;
  LayerAdjust lit_tinted = lit;
  lit_tinted.tint_on = true;
  Placed half;
  half.x = 0.25f;
  half.y = 0.25f;
  half.width = 0.5f;
  half.height = 0.5f;
  Placed faded = half;
  // Multiplies with the dimming of 0.5 to give the alpha 0.4 checked in the dim case.
  faded.opacity = 0.8f;
  Placed invisible = half;
  invisible.opacity = 0;
  Placed hue_turned = half;
  // Degrees of hue: 120 takes the red fill to green and the green stroke to blue.
  hue_turned.gradient_hue = 120;
  Placed drawing_on = half;
  drawing_on.progress = 0.5f;
  Placed trimming = half;
  trimming.trim_end = 0.5f;
  clip::ShapeContent line = stroked;
  line.shape = clip::ShapeKind::line;
  line.stroke_style.dash = std::pair<std::uint16_t, std::uint16_t>{6, 4};

  struct Case {
    const char* name;
    clip::Clip clip;
    Placed placed;
    LayerAdjust adjust;
    // The kinds of item in drawing order. In these cases 0 is a shape quad, 1 a sprite, 3 a shape
    // of the privacy pass and 5 a text matte. An empty list means the scene draws nothing.
    std::vector<std::uint8_t> order;
    // May be null when the order alone settles the case; the loop tests it before calling.
    std::function<void(const Drawn&)> check;
  };
  const std::vector<Case> cases = {
      {"opacity 0 draws nothing", shape_clip(rect), invisible, {}, {}, nullptr},
      {"polygon is quad kind 2",
       shape_clip(hexagon),
       half,
       {},
       {0},
       [](const Drawn& d) {
         EXPECT_EQ(d.scene.quads[0].shape.x, 2);
         // A polygon carries its number of sides in extra.x, so one quad kind serves for all side
         // counts.
         EXPECT_EQ(d.scene.quads[0].extra.x, 6);
         EXPECT_EQ(d.scene.quads[0].rect, (draw_list::Vec4{480, 270, 960, 540}));
       }},
      {"star with progress stays a quad",
       shape_clip(star),
       drawing_on,
       {},
       {0},
       [](const Drawn& d) {
         EXPECT_EQ(d.scene.quads[0].shape.x, 3);
         // Progress travels in extra.z, so drawing a star on needs no path. A trim does need one,
         // as the next case shows.
         EXPECT_EQ(d.scene.quads[0].extra.z, 0.5f);
       }},
      {"trimmed star is a path sprite",
       shape_clip(trimmed_star),
       half,
       {},
       {1},
       [](const Drawn& d) {
         ASSERT_TRUE(std::holds_alternative<PathSource>(layer(d, 0).source));
         // The trim is a fixed part of the content here, so the path doesn't count as animated.
         // When the trim comes from the placement instead, as in the next case, it does.
         EXPECT_FALSE(std::get<PathSource>(layer(d, 0).source).path.animated);
       }},
      {"a keyed trim makes a rectangle a trimmed drawing",
       shape_clip(stroked),
       trimming,
       {},
       {1},
       [](const Drawn& d) {
         ASSERT_TRUE(std::holds_alternative<PathSource>(layer(d, 0).source));
         EXPECT_TRUE(std::get<PathSource>(layer(d, 0).source).path.animated);
         // The trim isn't also handed on as the layer's reveal, which stays at 1; otherwise the
         // outline would be shortened twice.
         EXPECT_EQ(layer(d, 0).reveal, 1.0f);
       }},
      {"a dashed line drawing on is a new drawing every frame",
       shape_clip(line),
       drawing_on,
       {},
       {1},
       [](const Drawn& d) {
         ASSERT_TRUE(std::holds_alternative<PathSource>(layer(d, 0).source));
         const auto& p = std::get<PathSource>(layer(d, 0).source).path;
         EXPECT_TRUE(p.animated);
         EXPECT_TRUE(p.return_buffers);
       }},
      {"dim outside a rectangle",
       shape_clip(dim),
       faded,
       {},
       {0, 0},
       [](const Drawn& d) {
         // The dimming quad comes first and covers the whole frame, with the shape's own quad
         // after it. Its alpha is dim 0.5 x opacity 0.8 = 0.4.
         const auto& q = d.scene.quads[0];
         EXPECT_EQ(q.rect, (draw_list::Vec4{0, 0, 1920, 1080}));
         EXPECT_NEAR(q.fill.w, 0.4f, 1e-6);
         EXPECT_EQ(q.mask.x, 29);
         // The hole is given as centre and half size, not as a corner and size: 480 + 960 / 2 =
         // 960, 270 + 540 / 2 = 540, then 480 and 270.
         EXPECT_EQ(q.mask_box, (draw_list::Vec4{960, 540, 480, 270}));
       }},
      {"dim outside an ellipse",
       shape_clip(dim_ellipse),
       half,
       {},
       {0, 0},
       [](const Drawn& d) { EXPECT_EQ(d.scene.quads[0].mask.x, 30); }},
      {"privacy style only goes to the privacy list",
       shape_clip(privacy),
       half,
       {},
       {},
       [](const Drawn& d) { EXPECT_EQ(d.privacy.size(), 1u); }},
      {"screen blend spares the soft shadow",
       screen(shape_clip(shadowed)),
       half,
       {},
       {0, 0},
       [](const Drawn& d) {
         // One blend entry per quad: the shadow, drawn first, keeps the normal 0 and the shape
         // behind the second entry takes 1 for Screen.
         EXPECT_EQ(d.scene.quad_blend, (std::vector<float>{0, 1}));
         // fx.x tells special quads apart: 3 on the soft shadow here, 4 on the light quad in a
         // later case.
         EXPECT_EQ(d.scene.quads[0].fx.x, 3);
         EXPECT_EQ(d.scene.quads[0].fill.w, 0.6f);  // the colour's alpha pair is ignored
         EXPECT_EQ(d.scene.quads[0].rect.x, 484);
       }},
      {"keyed hue turns fill and stroke",
       shape_clip(stroked),
       hue_turned,
       {},
       {0},
       [](const Drawn& d) {
         EXPECT_EQ(d.scene.quads[0].fill, (draw_list::Vec4{0, 1, 0, 1}));
         EXPECT_EQ(d.scene.quads[0].stroke, (draw_list::Vec4{0, 0, 1, 1}));
       }},
      {"a mask keeps normal blend",
       as_mask(shape_clip(rect)),
       half,
       {},
       {0},
       [](const Drawn& d) { EXPECT_EQ(d.scene.blend_of(0), 0); }},
      {"caption gets the default box",
       text_clip(title, clip::ClipKind::Caption),
       half,
       {},
       {0, 1},
       [](const Drawn& d) {
         // No box was set on the content, so this black at 0.7 is the caption's own default. The
         // box is a quad drawn before the text sprite, hence the order 0, 1.
         EXPECT_EQ(d.scene.quads[0].fill, (draw_list::Vec4{0, 0, 0, 0.7f}));
         EXPECT_EQ(d.scene.quads[0].shape.y, 12);
         // The text is laid out in 912 pixels, 48 fewer than the placed width of 960, which leaves
         // room inside the box.
         EXPECT_EQ(std::get<TextSource>(layer(d, 0).source).spec.width, 960 - 48);
       }},
      {"title has no box", text_clip(title), half, {}, {1}, nullptr},
      {"text colour keeps its alpha",
       text_clip(half_alpha),
       half,
       {},
       {1},
       [](const Drawn& d) {
         // Hex 80 is 128, and it must survive on the text's colour, unlike the shadow colour
         // above, whose alpha is dropped.
         EXPECT_EQ(std::get<TextSource>(layer(d, 0).source).spec.color,
                   (text::Rgba{255, 0, 0, 128}));
       }},
      {"unreadable text colour is white",
       text_clip(title),
       half,
       {},
       {1},
       [](const Drawn& d) {
         EXPECT_EQ(std::get<TextSource>(layer(d, 0).source).spec.color,
                   (text::Rgba{255, 255, 255, 255}));
       }},
      {"masking text is a matte", as_mask(text_clip(title)), half, {}, {5}, nullptr},
      {"lit picture gets a light copy",
       picture,
       half,
       lit,
       {1, 1},
       [](const Drawn& d) {
         // The light copy is a second sprite after the picture with blend 3. Only the copy carries
         // the light settings; the picture itself stays plain. A tinted picture gets no such copy,
         // as the next case shows.
         EXPECT_EQ(d.scene.sprites[1].blend, 3);
         ASSERT_TRUE(layer(d, 1).light.has_value());
         EXPECT_EQ(layer(d, 1).light->distance, 2);
         EXPECT_FALSE(layer(d, 0).light.has_value());
       }},
      {"lit tinted picture gets none", picture, half, lit_tinted, {1}, nullptr},
      {"lit shape quad gets a light quad",
       shape_clip(rect),
       half,
       lit,
       {0, 0},
       [](const Drawn& d) {
         EXPECT_EQ(d.scene.quads[1].fx.x, 4);
         EXPECT_EQ(d.scene.blend_of(1), 3);
       }},
      {"picture of missing media draws nothing", missing, half, {}, {}, nullptr},
      {"a magnifier is a lens of the privacy pass, not a fill",
       shape_clip(lens),
       half,
       {},
       {3},
       [](const Drawn& d) {
         // The first word of the lens shape is its rectangle in pixels, the same half-frame
         // placement the quads use.
         const auto& w = d.scene.privacy_shapes.at(0).words;
         EXPECT_EQ(w[0], (draw_list::Vec4{480, 270, 960, 540}));
         EXPECT_EQ(w[6].y, 1);
         EXPECT_TRUE(d.privacy.empty());
       }},
      {"one aimed elsewhere outlines its spot and lines it to the glass",
       shape_clip(aimed),
       half,
       {},
       {3, 0, 0, 0, 0},
       [](const Drawn& d) {
         // The outlined spot is centred on the source point 192, 108 and is half the glass in each
         // direction, 480 x 270 against 960 x 540. Its corner may lie outside the frame: 192 - 240
         // = -48.
         EXPECT_EQ(d.scene.quads[0].rect, (draw_list::Vec4{192 - 240, 108 - 135, 480, 270}));
         EXPECT_EQ(d.scene.quads[2].shape.x, 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = draw(c.clip, c.placed, 0, c.adjust);
    EXPECT_EQ(d.scene.order, c.order);
    if (c.check) c.check(d);
  }
  // A generator draws as shape quads only.
  const Drawn g = draw(generator, half, 0, {});
  // Without this check an empty order would let the loop below pass without testing anything.
  ASSERT_FALSE(g.scene.order.empty());
  for (const std::uint8_t kind : g.scene.order) EXPECT_EQ(kind, 0);
}

// Follows two timed effects through the scene: a fading word cycle, which may need two sprites at
// once, and a sweep, which adds a highlight to the text's layer.
TEST(ClipLayers, CycleAndSweepAtTimes) {
  clip::TextContent t;
  t.text = "x";
  t.size = 40;
  t.effect = clip::TextEffect(te::Cycle{{"one", "two", "three"},
                                        qm_core::Time::from_ms(1000),
                                        qm_core::Time::from_ms(500),
                                        clip::CycleStyle::fade,
                                        qm_core::model::animation::Easing{},
                                        {}});
  struct Row {
    double t;
    std::vector<std::string> words;
  };
  // Each word holds for 1 s and each change takes 0.5 s, so "one" stands alone until 1, fades into
  // "two" until 1.5, and "two" fades into "three" from 2.5 to 3. At 1.25 and 2.75 a fade is half
  // done and both words are drawn, the outgoing one first. The last word stays, as 9 s shows.
  for (const Row& r : {Row{0.5, {"one"}}, Row{1.25, {"one", "two"}}, Row{1.5, {"two"}},
                       Row{2.75, {"two", "three"}}, Row{9, {"three"}}}) {
    SCOPED_TRACE(r.t);
    const Drawn d = draw(text_clip(t), {}, r.t);
    ASSERT_EQ(d.scene.sprites.size(), r.words.size());
    for (std::size_t i = 0; i < r.words.size(); ++i) EXPECT_EQ(shown(d, i), r.words[i]);
    if (r.words.size() == 2) {
      // The two fading layers share the opacity between them, so what one loses the other gains.
      EXPECT_NEAR(layer(d, 0).opacity + layer(d, 1).opacity, 1.0f, 1e-5);
    }
  }

  t.effect = clip::TextEffect(te::Sweep{"#FF0000", 0.25f, {}, {}, false, true});
  struct Band {
    double t;
    // The band starts one width before the text and ends one width past it, from -0.25 to 1.25. A
    // share p of the run therefore lies at p x 1.5 - 0.25: 0.025 s is half of 0.05 s and gives
    // 0.5.
    float position;
  };
  // Duration 0 counts as 0.05 s; with repeat the band waits beyond the text.
  for (const Band& b : {Band{0, -0.25f}, Band{0.025, 0.5f * 1.5f - 0.25f}, Band{0.075, 1.25f}}) {
    const Drawn d = draw(text_clip(t), {}, b.t);
    ASSERT_TRUE(layer(d, 0).highlight.has_value());
    EXPECT_NEAR(layer(d, 0).highlight->position, b.position, 1e-4) << b.t;
    EXPECT_EQ(layer(d, 0).highlight->color, (std::array<float, 3>{1, 0, 0}));
  }
}

// Colours of the box, stroke and paint that a tint must leave alone, as the text layer carries
// them: R x 65536 + G x 256 + B + 1.
TEST(TextLayers, KeepColours) {
  // The added 1 keeps black, which becomes 1, apart from an unused slot, which is 0.
  constexpr std::uint32_t red = 255 * 65536 + 1, green = 255 * 256 + 1, blue = 255 + 1,
                          yellow = 255 * 65536 + 255 * 256 + 1, black = 1;
  auto background = [](const char* c) {
    clip::TextBackground b;
    b.color = c;
    return b;
  };
  auto gradient = [](std::vector<const char*> colours) {
    clip::TextPaint paint;
    clip::TextGradient g;
    // Every stop sits at position 0, since these rows look at the colours and their order, not at
    // where they lie.
    for (const char* c : colours) g.stops.push_back({0, c});
    paint.gradient = g;
    return paint;
  };
  struct Row {
    const char* what;
    std::function<void(clip::TextContent&)> set;
    // Filled from the front in the order box, stroke, gradient stops; slots left over stay 0.
    std::array<std::uint32_t, 4> want;
  };
  const Row rows[] = {
      {"nothing but the text", [](clip::TextContent&) {}, {}},
      {"five far colours keep the first four in order",
       [&](clip::TextContent& t) {
         t.background = background("#FF0000");
         t.stroke = "#00FF00";
         t.stroke_width = 2;
         // With the box and the stroke ahead of them, these stops are colours three to five. Blue
         // and yellow take the last two slots and #FF00FF is dropped.
         t.paint = gradient({"#0000FF", "#FFFF00", "#FF00FF"});
       },
       {red, green, blue, yellow}},
      {"a colour within 0.1 of the text's is not kept",
       [&](clip::TextContent& t) {
         t.color = "#808080";
         // Hex 85 against 80 is 133 against 128, a difference of 5 / 255 or about 0.02 per
         // channel, well within 0.1. The black stroke is far enough away and is kept.
         t.background = background("#858585");
         t.stroke = "#000000";
         t.stroke_width = 1;
       },
       {black, 0, 0, 0}},
      {"a stroke without width and a clear box are not kept",
       [&](clip::TextContent& t) {
         // The last pair is the alpha, 00, so the box is invisible despite its red.
         t.background = background("#FF000000");
         t.stroke = "#00FF00";
         t.stroke_width = 0;
       },
       {}},
      {"a colour met twice is kept once",
       [&](clip::TextContent& t) {
         t.box_color = "#0000FF";
         // Written in lower case but the same blue as the box, so colours are matched by value and
         // not by spelling. Of the stops after it, red is new and blue is again a repeat.
         t.stroke = "#0000ff";
         t.stroke_width = 3;
         t.paint = gradient({"#FF0000", "#0000FF"});
       },
       {blue, red, 0, 0}},
      {"an unreadable text colour counts as white",
       [&](clip::TextContent& t) {
         // A colour name isn't a readable colour here. Since the text then counts as white, the
         // white box is too close to it and only the black stop is kept.
         t.color = "white";
         t.background = background("#FFFFFF");
         t.paint = gradient({"#000000"});
       },
       {black, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    clip::TextContent t;
    t.text = "Keep";
    r.set(t);
    const Drawn d = draw(text_clip(t));
    // Also keeps size() - 1 below from wrapping round on an empty list.
    ASSERT_FALSE(d.scene.sprites.empty());
    EXPECT_EQ(layer(d, d.scene.sprites.size() - 1).keep_colors, r.want);
  }
}

TEST(ShapePaths, PerforationsSpokesAndSidedBorders) {
  auto count = [](const std::string& s, std::string_view what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so a match needn't end before the next may
    // start.
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  // r = 5, period 20: four notches on the long edges (margins 15), two on the short (10).
  const std::string stamp = perforated_rect_path(100, 50, 10, 10);
  // Four notches of 10 with three gaps of 10 fill 70 of the long edge's 100, leaving 15 at either
  // end; two notches and a gap fill 30 of 50, leaving 10. Each notch is one arc, so 2 x (4 + 2) =
  // 12.
  EXPECT_EQ(count(stamp, " a"), 12u);
  EXPECT_EQ(stamp.substr(0, 20), "M0 0 l15.000 0.000 a");
  EXPECT_NE(stamp.find(" l0.000 10.000 a"), std::string::npos);
  // Asking for 2 still gives three subpaths, so the count is raised to at least 3.
  EXPECT_EQ(count(asterisk_path(2, 10, 10, 0.2f, 0), "M"), 3u);
  const std::string bumps = scallop_path(8, 100, 100, 0.5f, 1);
  EXPECT_EQ(count(bumps, " A"), 8u);
  EXPECT_EQ(bumps.substr(0, 15), "M50.000 0.000 A");
  // The end of an SVG arc's flags is the sweep direction. The sign of the last argument sets it: 1
  // gives sweep 1 and -1 gives sweep 0, which bends the bumps the other way.
  EXPECT_NE(bumps.find(" 0 0 1 "), std::string::npos);
  EXPECT_NE(scallop_path(8, 100, 100, 0.5f, -1).find(" 0 0 0 "), std::string::npos);

  clip::ShapeContent bordered;
  bordered.fill = "#FFFFFF";
  bordered.stroke = "#000000";
  bordered.stroke_width = 2;
  // Widths per side can't be drawn as one stroked quad, so the shape becomes two path sprites:
  // first the fill, with its own stroke width at 0, then the border as a band between two
  // outlines.
  bordered.stroke_sides = std::array<float, 4>{0, 0, 4, 0};
  const Drawn d = draw(shape_clip(bordered));
  ASSERT_EQ(d.scene.order, (std::vector<std::uint8_t>{1, 1}));
  const auto& band = std::get<PathSource>(layer(d, 1).source).path;
  EXPECT_NE(band.path_data.find(" M "), std::string::npos);  // an outer and an inner outline
  EXPECT_EQ(std::get<PathSource>(layer(d, 0).source).path.stroke_width, 0);
}

TEST(TextEffects, CharactersAtTimes) {
  using E = std::optional<clip::TextEffect>;
  // Makes a counter that runs for 1 s. The rows read it at 2 s, past its end, so the expected text
  // doesn't depend on easing.
  auto counter = [](double from, double to, int decimals) {
    te::Counter c;
    c.from = from;
    c.to = to;
    c.decimals = std::uint8_t(decimals);
    c.duration = qm_core::Time::from_ms(1000);
    return E(clip::TextEffect(c));
  };
  te::Typewriter tw;
  // Ten characters a second after a 1 s delay: at 1.3 s that is 3 characters, and at 1.25 s it is
  // 2.5, cut down to 2. Characters are counted rather than bytes, or the two-byte é would be
  // split.
  tw.speed = 10;
  tw.delay = qm_core::Time::from_ms(1000);
  te::Typewriter slow;
  // A speed of 0 is raised to 0.1 characters a second, so 20 s shows 2 characters and the effect
  // still moves forward.
  slow.speed = 0;
  slow.cursor = false;
  te::Retype retype;
  // The versions are typed before the clip's own text. "Ship weekly" takes 11 / 10 = 1.1 s and
  // holds 1 s; then the 6 characters after the shared "Ship " are erased in 0.6 s and "daily" is
  // typed. At 0.35 s into a phase 3.5 is cut to 3, which leaves "Ship wee" and later "Ship dai".
  retype.versions = {"Ship weekly"};
  retype.speed = 10;
  retype.erase = 10;
  retype.hold = qm_core::Time::from_ms(1000);
  retype.cursor = false;
  te::Cycle cycle;
  cycle.words = {"a", "b", "c"};
  cycle.hold = qm_core::Time::from_ms(1000);
  // The next word shows from the start of a change: "b" at 1.0 s and "c" at 1.0 + 0.2 + 1.0 = 2.2
  // s.
  cycle.change = qm_core::Time::from_ms(200);
  te::Scramble scramble;
  struct Row {
    const char* name;
    std::string text;
    E effect;
    double t;
    std::string expect;
  };
  const std::vector<Row> rows = {
      {"counter end with separators", "", counter(0, 1500000, 0), 2, "1,500,000"},
      {"counter never shows -0", "", counter(-0.004, -0.004, 0), 2, "0"},
      {"counter negative", "", counter(-1234.5, -1234.5, 1), 2, "-1,234.5"},
      {"decimals above 6 write 6", "", counter(1, 1, 9), 2, "1.000000"},
      {"typewriter before its delay", "Hello", E(clip::TextEffect(tw)), 0.5, "|"},
      {"typewriter part way", "Hello", E(clip::TextEffect(tw)), 1.3, "Hel|"},
      {"typewriter speed 0 types at 0.1/s", "Hello", E(clip::TextEffect(slow)), 20, "He"},
      {"typewriter counts characters", "héllo", E(clip::TextEffect(tw)), 1.25, "hé|"},
      {"retype erases after the common prefix", "Ship daily", E(clip::TextEffect(retype)),
       1.1 + 1 + 0.35, "Ship wee"},
      {"retype types the last text", "Ship daily", E(clip::TextEffect(retype)),
       1.1 + 1 + 0.6 + 0.35, "Ship dai"},
      {"cycle word 1 from 1 s", "x", E(clip::TextEffect(cycle)), 1.0, "b"},
      {"cycle word 2 from 2.2 s", "x", E(clip::TextEffect(cycle)), 2.2, "c"},
      {"cycle keeps the last word", "x", E(clip::TextEffect(cycle)), 50, "c"},
      {"scramble settled at its end", "Hi there", E(clip::TextEffect(scramble)), 1.2, "Hi there"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(text_effect_at(r.text, {}, r.effect, r.t).text, r.expect) << r.name;

  const std::string noisy = text_effect_at("ab cd", {}, clip::TextEffect(scramble), 0).text;
  // At time 0 the letters are replaced, but the length and the space stay as they were, so the
  // word break doesn't move.
  EXPECT_EQ(noisy.size(), 5u);
  EXPECT_EQ(noisy[2], ' ');
  EXPECT_NE(noisy, "ab cd");
}

TEST(TextEffects, TypedRunsKeepTheirStyleAndCursor) {
  std::vector<clip::TextSpan> spans(2);
  spans[0].text = "Red ";
  spans[0].color = "#FF000080";
  spans[1].text = "plain";
  spans[1].color = "nope";
  // The limit of 6 counts across spans: 4 characters of "Red " and then 2 of "plain". The cursor
  // becomes a third span of its own.
  const ShownText s = typed_text("", spans, 6, true);
  EXPECT_EQ(s.text, "Red pl|");
  ASSERT_EQ(s.spans.size(), 3u);
  EXPECT_TRUE(s.spans[0].has_color);
  EXPECT_EQ(s.spans[0].color, 0xFF0000FFu);  // alpha forced to 255
  EXPECT_FALSE(s.spans[1].has_color);
  EXPECT_EQ(s.spans[2].span.text, "|");
}

TEST(Colors, HexAndHueAndRoundedRects) {
  EXPECT_EQ(parse_hex_rgba("#FF8000"), (Rgba{1, 128 / 255.0f, 0, 1}));
  EXPECT_EQ((*parse_hex_rgba("#ff800080"))[3], 128 / 255.0f);
  // In turn: a digit short, no #, a G among the digits, and two non-ASCII bytes where the alpha
  // pair would be. The last has the right byte length for a colour with alpha, so checking the
  // length alone isn't enough.
  for (const char* bad : {"#FF800", "FF8000", "#FF80G0", "#FF8000\xC3\xA9"})
    EXPECT_FALSE(parse_hex_rgba(bad)) << bad;
  EXPECT_EQ(parse_hex_rgb_ignoring_alpha("#FF8000zz"), (Rgb{1, 128 / 255.0f, 0}));
  // The literal is split because a hex escape takes in as many hex digits as follow; joined up,
  // \xA9 and 0 would be read as one escape. The bad byte falls on the sixth digit, which this
  // parser still needs.
  EXPECT_FALSE(
      parse_hex_rgb_ignoring_alpha("#FF800\xC3\xA9"
                                   "0"));
  // Grey has no hue to turn, so the colour stays, but the result is still written out with its
  // alpha pair. A string that can't be read, as two lines below, comes back untouched.
  EXPECT_EQ(hue_turned_color("#808080", 90), "#808080FF");
  EXPECT_EQ(hue_turned_color("#FF0000", 120), "#00FF00FF");
  EXPECT_EQ(hue_turned_color("junk", 120), "junk");
  // Radii scaled so adjacent corners never overlap: 30 each in a 100 x 40 box gives 20.
  const std::string ring = rounded_ring_path(100, 40, {30, 30, 30, 30}, {}, {});
  EXPECT_EQ(ring.substr(0, 17), "M 0.00 20.00 C 0.");
  // Without border widths there is one outline only; a width on a single side is enough to add the
  // inner one.
  EXPECT_EQ(ring.find(" M "), std::string::npos);
  EXPECT_NE(rounded_ring_path(100, 40, {}, {}, {2, 0, 0, 0}).find(" M "), std::string::npos);
  // Zero radii still write a curve for each corner, with all its points on the corner itself, so
  // the list of commands keeps its shape.
  EXPECT_EQ(rounded_rect_path({0, 0, 10, 10}, {}, false),
            "M 0.00 0.00 C 0.00 0.00 0.00 0.00 0.00 0.00 L 10.00 0.00 C 10.00 0.00 10.00 0.00 "
            "10.00 0.00 L 10.00 10.00 C 10.00 10.00 10.00 10.00 10.00 10.00 L 0.00 10.00 C 0.00 "
            "10.00 0.00 10.00 0.00 10.00 Z");
}

TEST(TextWarp, RequestValues) {
  namespace clip = qm_core::model::clip;
  struct Row {
    const char* name;
    clip::TextWarp warp;
    double seconds;
    // Kind, amount, waves and phase. The amount is held to no less than -2 and the waves between
    // 0.1 and 12. The phase is seconds x speed x 2 pi, so 2 s at 0.5 is one full turn, kept as
    // 6.283 and not wrapped to 0.
    std::array<float, 4> want;
  };
  const Row rows[] = {
      {"arc is kind 1", {clip::WarpKind::arc, 0.5f, 1, 0}, 0, {1, 0.5f, 1, 0}},
      {"ripple is kind 6", {clip::WarpKind::ripple, 0.5f, 1, 0}, 0, {6, 0.5f, 1, 0}},
      {"amount and waves are held", {clip::WarpKind::wave, -5, 40, 0}, 0, {2, -2, 12, 0}},
      {"few waves are held too", {clip::WarpKind::wave, 1, 0, 0}, 0, {2, 1, 0.1f, 0}},
      {"the phase runs with time and speed",
       {clip::WarpKind::flag, 1, 1, 0.5f},
       2,
       {5, 1, 1, float(2 * 0.5 * 6.283185307179586)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = text_warp(r.warp, r.seconds);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[std::size_t(i)], r.want[std::size_t(i)]) << i;
  }
}

TEST(TextWarp, TextOnAPathIsNotWarped) {
  namespace clip = qm_core::model::clip;
  for (const bool on_path : {false, true}) {
    SCOPED_TRACE(on_path);
    clip::TextContent t;
    t.text = "Hi";
    t.warp = clip::TextWarp{clip::WarpKind::arc, 0.5f, 1, 0};
    // An engaged path, even with its default values, is enough to switch the warp off.
    if (on_path) t.path = clip::TextPath{};
    clip::Clip c;
    c.kind = clip::ClipKind::Title;
    c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, t);
    Placed placed;
    draw_list::Scene scene;
    std::vector<draw_list::PrivacyShape> privacy;
    // Calls clip_layers directly with an empty project, which is enough because a text clip needs
    // no media.
    clip_layers({}, c, placed, {}, FrameSize{}, {}, scene, privacy);
    ASSERT_EQ(scene.sprites.size(), 1u);
    EXPECT_EQ(scene.sprites[0].layer->warp.has_value(), !on_path);
  }
}

TEST(TextPaint, ForTheTextSystem) {
  namespace clip = qm_core::model::clip;
  clip::TextPaint paint;
  paint.gradient = clip::TextGradient{{{0, "#FF0000"}, {0.5f, "nope"}, {1, "#0000FF80"}},
                                      30,
                                      clip::GradientKind::radial,
                                      std::nullopt,
                                      {{0.2f, 0.9f}}};
  paint.outlines = {{"#00FF00", 4}, {"bad", 2}};
  // The end colour is unreadable while the main one is fine, so the extrude is kept with one
  // colour throughout. An unreadable main colour, set further down, removes it altogether.
  paint.extrude = clip::TextExtrude{"#102030", std::string("#zz"), 10, 45};
  // The factor 0.5 scales lengths: the outline goes from 4 to 2 and the depth from 10 to 5. The
  // gradient's angle and stop positions aren't lengths and stay as given.
  const auto got = text_paint(paint, 0.5f);
  ASSERT_TRUE(got.gradient);
  ASSERT_EQ(got.gradient->stops.size(), 3u);
  EXPECT_EQ(got.gradient->stops[1].position, 0.5f);
  EXPECT_EQ(got.gradient->stops[1].color,
            (text::Rgba{0, 0, 0, 255}));  // the unreadable stop is black
  EXPECT_EQ(got.gradient->stops[2].position, 1.0f);
  EXPECT_EQ(got.gradient->stops[2].color, (text::Rgba{0, 0, 255, 128}));
  EXPECT_EQ(got.gradient->angle, 30.0f);
  ASSERT_TRUE(got.gradient->radial);
  // No centre was given, so it falls to the middle, 0.5, 0.5, followed by the reach of 0.2 to 0.9.
  EXPECT_EQ(*got.gradient->radial, (text::RadialReach{0.5f, 0.5f, 0.2f, 0.9f}));
  // The outline with the unreadable colour is dropped, whereas an unreadable gradient stop stays
  // as black, so the stop count doesn't change.
  ASSERT_EQ(got.outlines.size(), 1u);
  EXPECT_EQ(got.outlines[0].width, 2.0f);
  ASSERT_TRUE(got.extrude);
  EXPECT_EQ(got.extrude->color, (text::Rgba{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(got.extrude->end_color, got.extrude->color);  // an unreadable end: the colour
  EXPECT_EQ(got.extrude->depth, 5.0f);

  paint.extrude->color = "#12";
  // The reach is still set in the paint, but a linear gradient passes none of it on.
  paint.gradient->kind = clip::GradientKind::linear;
  const auto plain = text_paint(paint, 1);
  EXPECT_FALSE(plain.extrude);
  EXPECT_FALSE(plain.gradient->radial);
}

// What a clip hands down to everything it draws: a shift, a flat colour with an opacity factor
// and a reveal mask, on a shape quad and on a sprite layer.
TEST(LayerRestyle, FlatColourShiftAndRevealOnQuadsAndSprites) {
  using draw_list::Shape;
  using draw_list::Vec4;
  Shape quad;
  quad.rect = {10, 20, 30, 40};
  quad.fill = {0.2f, 0.3f, 0.4f, 0.5f};
  quad.stroke = {0.9f, 0.9f, 0.9f, 0};  // no stroke
  quad.fill2 = {0.1f, 0.1f, 0.1f, 1};
  quad.extra = {0, 0, 0, 0.8f};
  quad.mask_box = {1, 2, 3, 4};
  quad.mask = {5, 0.5f, 0, 1};

  LayerAdjust flat;
  flat.tint_on = true;
  flat.tint = {1, 0, 0};
  flat.tint_alpha = 0.5f;
  flat.offset = {3, -4};
  Shape q = quad;
  flat.apply_to_quad(q);
  // The shift moves the corner, 10 + 3 and 20 - 4, and leaves the size alone.
  EXPECT_EQ(q.rect, (Vec4{13, 16, 30, 40}));
  EXPECT_EQ(q.fill, (Vec4{1, 0, 0, 0.5f})) << "the colour goes, the alpha stays";
  EXPECT_EQ(q.fill2, (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(q.stroke, quad.stroke) << "a shape without a stroke gains none";
  // The opacity factor goes into extra.w, 0.8 x 0.5 = 0.4, and not into the fill's alpha, or it
  // would count twice.
  EXPECT_FLOAT_EQ(q.extra.w, 0.4f);
  EXPECT_EQ(q.mask_box, quad.mask_box) << "without a reveal the quad's own mask stays";
  EXPECT_EQ(q.mask, quad.mask);

  LayerAdjust revealed;
  revealed.offset = {3, -4};
  revealed.mask_box = {100, 50, 20, 10};
  revealed.mask = {2, 0.7f, 0.1f, 1.5f};
  revealed.focus_point = {0.2f, 0.8f};
  revealed.lens_focus = 4096;
  // apply_to_quad changes its argument in place, so the quad is reset before the second
  // adjustment; otherwise the first shift and colour would still be there.
  q = quad;
  revealed.apply_to_quad(q);
  EXPECT_EQ(q.fill, quad.fill) << "no flat colour";
  // The reveal's box is shifted along with the quad, 100 + 3 and 50 - 4, so the two stay aligned;
  // the mask's other values don't move.
  EXPECT_EQ(q.mask_box, (Vec4{103, 46, 20, 10})) << "a quad takes the clip's reveal, shifted";
  EXPECT_EQ(q.mask, (Vec4{2, 0.7f, 0.1f, 1.5f}));

  // A sprite keeps its own mask when it has one; the focus pair and value always go in.
  TextLayer own;
  own.position = {10, 20};
  own.pivot = std::array<float, 2>{15, 25};
  own.mask_box = {1, 2, 3, 4};
  own.mask = {5, 0.5f, 0, 1};
  TextLayer l = own;
  revealed.apply_to_sprite(l);
  EXPECT_EQ(l.position, (std::array<float, 2>{13, 16}));
  // The pivot shifts by the same amount as the position, which keeps any turn about the same point
  // of the layer.
  EXPECT_EQ(*l.pivot, (std::array<float, 2>{18, 21}));
  EXPECT_EQ(l.mask, own.mask) << "a sprite with a mask of its own keeps it";
  EXPECT_EQ(l.focus_point, (std::array<float, 2>{0.2f, 0.8f}));
  EXPECT_EQ(l.lens_focus, 4096);
  TextLayer bare;
  revealed.apply_to_sprite(bare);
  EXPECT_EQ(bare.mask_box, (std::array<float, 4>{103, 46, 20, 10}));
  EXPECT_EQ(bare.mask, revealed.mask);
  EXPECT_FALSE(bare.tint);
  // This layer has already been through the other adjustment and is shifted a second time here, so
  // only its tint is checked afterwards.
  flat.apply_to_sprite(bare);
  ASSERT_TRUE(bare.tint);
  EXPECT_EQ(*bare.tint, (std::array<float, 4>{1, 0, 0, 0.5f}))
      << "the colour and the opacity factor";
}

}  // namespace
}  // namespace qm_engine::layers
