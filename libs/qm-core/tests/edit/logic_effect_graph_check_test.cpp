// The layer tree of an effect: the walks the checks share, the rules a stack must keep (first
// broken rule, in the order and words people read), and what a clip effect's stack may read.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "logic/effect_check.hpp"
#include "logic/effect_graph_check.hpp"

namespace qm_core::logic::effect_graph_check {
namespace {

namespace te = model::transition_effect;
namespace kind = graph::layer_kind;
using edit::CoreError;
using Layers = std::vector<graph::EffectGraphLayer>;

graph::EffectGraphLayer layer(std::string id, graph::LayerKind k = kind::Solid{}) {
  graph::EffectGraphLayer l;
  l.id = std::move(id);
  l.kind = std::move(k);
  return l;
}

graph::EffectGraphLayer group(std::string id, Layers kids) {
  kind::Group g;
  g.layers = std::move(kids);
  return layer(std::move(id), g);
}

// Each letter takes two bytes in UTF-8, so 64 of them are 128 bytes: a limit counted in bytes
// would refuse an id that must pass.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "é";
  return s;
}

// Turns a result into one string, so that tables can hold passing and failing cases side by side
// and compare the exact words of the message.
std::string first_error(const Check& c) { return c ? std::string("passes") : c.error().message(); }

TEST(EffectGraphWalks, ListInDrawingOrderAndFindLoopsOfReferences) {
  // [A, G(B, G2(C)), D] flattens to A, G, B, G2, C, D.
  const Layers tree = {layer("A"), group("G", {layer("B"), group("G2", {layer("C")})}), layer("D")};
  // A group comes before its own layers, and those come before the group's next sibling.
  std::string order;
  for (const auto* l : layers_flat(tree)) order += l->id + " ";
  EXPECT_EQ(order, "A G B G2 C D ");

  // Entry i of `nodes` lists the nodes that node i refers to, by index.
  const struct {
    const char* what;
    std::vector<std::vector<std::size_t>> nodes;
    bool acyclic;
  } cases[] = {
      {"0 -> 1 -> 2 -> 0", {{1}, {2}, {0}}, false},
      {"a shared matte: 0 -> 1, 2 -> 1", {{1}, {}, {1}}, true},
      {"a node naming itself", {{0}}, false},
  };
  for (const auto& c : cases) {
    // The marks are carried from one start to the next. In the shared matte case node 1 is already
    // visited when the walk from node 2 reaches it, and that must not be taken for a loop.
    std::vector<std::uint8_t> marks(c.nodes.size(), 0);
    bool all = true;
    for (std::size_t i = 0; i < c.nodes.size() && all; ++i)
      all = references_acyclic_from(i, c.nodes, marks);
    EXPECT_EQ(all, c.acyclic) << c.what;
  }
}

// Messages are compared word for word, so a change of wording in the checks has to be made here
// too. Except where a case is about several layers, each stack breaks one rule and keeps the
// others, so the answer can't come from a neighbouring rule.
TEST(EffectGraphCheck, TheFirstBrokenRuleOfAStackIsAnswered) {
  auto with_matte = [](graph::EffectGraphLayer l, std::string of) {
    l.matte = graph::Matte{std::move(of)};
    return l;
  };
  auto displaced = [](graph::EffectGraphLayer l, std::string map) {
    graph::filter::Displace d;
    d.map = std::move(map);
    l.filters.push_back({d, false});
    return l;
  };
  // The points are one flat list with five numbers to a point, so ten numbers are two points and
  // seven are refused.
  auto stroke = [](std::vector<float> points) {
    kind::Paint p;
    graph::Stroke s;
    s.points = std::move(points);
    p.strokes = {s};
    return layer("paint", p);
  };
  auto shader = [](std::string code) {
    kind::Shader s;
    s.code = std::move(code);
    return layer("fx", s);
  };
  const std::string ok_code =
      "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(1.0); }";
  // The ids all differ, so the count is the only rule that 129 layers break.
  Layers many;
  for (int i = 0; i < 129; ++i) many.push_back(layer("l" + std::to_string(i)));
  // The outermost layers are level 1, so three groups put the kid at level 4, the deepest allowed.
  // `deeper` adds one more group and puts it at level 5.
  Layers deep = {group("g1", {group("g2", {group("g3", {layer("kid")})})})};
  Layers deeper = {group("g1", {group("g2", {group("g3", {group("g4", {layer("kid")})})})})};
  graph::EffectGraphLayer backwards = layer("late");
  // Both values lie within 0–1; only their order is wrong.
  backwards.from = 0.6f;
  backwards.to = 0.4f;
  graph::EffectGraphLayer tilted = layer("tilted");
  tilted.transform.skew = te::fixed(86);
  kind::Group three_d;
  three_d.space = graph::GroupSpace::three_d;
  // The group gets a kid so that it isn't refused for being empty before its filter is looked at.
  three_d.layers = {layer("kid")};
  auto space = layer("space", three_d);
  space.filters.push_back({graph::filter::Blur{}, false});

  // Ids must be unique across the whole tree, but a matte is looked up only among the layers of
  // its own group: `top` exists one level up and still isn't found. Mattes and maps count as the
  // same kind of reference, so a loop made of one of each is caught. The word `loop` is refused
  // only as a word of the code, not in a comment or inside `looping`.
  const struct {
    const char* what;
    Layers stack;
    std::string error;  // "passes" when it passes
  } cases[] = {
      {"no layers", {}, CoreError::out_of_range("layers", 1, 128, 0).message()},
      {"128 layers pass and 129 fail", many,
       CoreError::out_of_range("layers", 1, 128, 129).message()},
      {"one id twice, in two groups",
       {group("a", {layer("x")}), group("b", {layer("x")})},
       "two layers are called x: ids are unique"},
      {"an id of 64 letters of two bytes", {layer(letters(64))}, "passes"},
      {"an id of 65", {layer(letters(65))}, "a layer id is 1–64 characters"},
      {"an id of spaces", {layer("   ")}, "a layer id is 1–64 characters"},
      {"to before from", {backwards}, "late: from and to sit at 0–1, from first"},
      {"a skew past its range", {tilted}, "transform.skew: values go from -85 to 85"},
      {"a matte from the level above",
       {layer("top"), group("g", {with_matte(layer("kid"), "top")})},
       "kid: top isn't a layer in the same group"},
      {"a map of noise needs no layer", {displaced(layer("a"), "noise")}, "passes"},
      {"an empty map", {displaced(layer("a"), "")}, "displace.map: `noise` or a layer id"},
      {"a layer mapped by itself",
       {displaced(layer("a"), "a")},
       "a: a layer can't use itself as its matte or map"},
      {"a matte and a map round in a loop",
       {with_matte(layer("A"), "B"), displaced(layer("B"), "A")},
       "mattes and maps go round in a loop"},
      {"kids at level 4", deep, "passes"},
      {"kids at level 5", deeper, "groups nest at most 4 deep"},
      {"an empty group", {group("g", {})}, "g: an empty group"},
      {"a 3D group with a filter",
       {space},
       "space: a 3D group can't have filters, a matte or an aspect (put it inside a group that has "
       "them)"},
      {"a stroke of one point", {stroke({0.5f, 0.5f, 1, 0, 0})}, "passes"},
      {"a stroke of seven numbers",
       {stroke({0.5f, 0.5f, 1, 0, 0, 1, 1})},
       "stroke points are five numbers each: x, y, pressure, tilt, t"},
      {"two points at one time", {stroke({0, 0, 1, 0, 0.5f, 1, 1, 1, 0, 0.5f})}, "passes"},
      {"loop in a comment and a word holding it",
       {shader(ok_code + " // loop\n fn looping() {}")},
       "passes"},
      {"a loop",
       {shader(ok_code + " fn f() { loop { } }")},
       "shaders can't use `loop` (use `for` with a fixed count)"},
      {"enable at the end of a word",
       {shader(ok_code + " reenable x;")},
       "shaders can't declare `enable`: the Lab provides the inputs"},
      {"no entry",
       {shader("fn main() {}")},
       "a shader needs `fn effect(uv: vec2<f32>, p: f32) -> vec4<f32>`"},
  };
  // No assets are passed, so no stack in this table may contain a media layer that is meant to
  // pass.
  for (const auto& c : cases) EXPECT_EQ(first_error(check_stack(c.stack, {})), c.error) << c.what;

  // Assets: unique ids and a file each; a media layer names one of them.
  kind::Media m;
  m.asset = "plate";
  const graph::EffectAsset plate{"plate", graph::AssetKind::video, "assets/plate.mp4", {}, {}};
  EXPECT_EQ(first_error(check_stack({layer("m", m)}, {plate})), "passes");
  // The message names both the layer and the asset it asked for.
  EXPECT_EQ(first_error(check_stack({layer("m", m)}, {})), "m: no asset called plate");
  // The layer's reference is good here; the list of assets itself is refused because one id
  // appears twice.
  EXPECT_EQ(first_error(check_stack({layer("m", m)}, {plate, plate})),
            "assets need unique ids and a file");
}

// A ladder of functions each calling the one below twice: every rung doubles the code the GPU
// compiler makes of `effect` by copying each call's function into it.
std::string ladder(int depth, std::string_view step = "f{}(x) + f{}(x * 0.5)") {
  // The bottom rung calls nothing, so the ladder ends here. With the default step, rung k holds
  // 2^k copies of it once inlined: 16 for 4 rungs, 4096 for 12.
  std::string code = "fn f0(x: f32) -> f32 { return x * 0.5 + 0.25; }\n";
  for (int k = 1; k <= depth; ++k) {
    std::string body(step);
    // Each `{}` becomes the number of the rung below, so rung 3 reads `f2(x) + f2(x * 0.5)`. The
    // search starts over after each replacement and ends because the digits put in hold no `{}`.
    for (std::size_t at; (at = body.find("{}")) != std::string::npos;)
      body.replace(at, 2, std::to_string(k - 1));
    code += "fn f" + std::to_string(k) + "(x: f32) -> f32 { return " + body + "; }\n";
  }
  // Only the top rung is called from `effect`; the others are reached through it.
  return code + "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> { return vec4<f32>(f" +
         std::to_string(depth) + "(p)); }\n";
}

TEST(EffectGraphCheck, AShaderIsHeldToItsSizeOnceItsCallsAreInlined) {
  const std::string over = "`effect` is too large once its calls are inlined: ";
  struct Case {
    const char* what;
    std::string code;
    bool refused;
  };
  // Growth by doubling is what gets refused, not depth: 200 rungs that call once each stay small,
  // while 12 that call twice don't. A second call inside a comment must not count, or the last
  // case would double like the refused ones.
  const Case cases[] = {
      {"a short ladder", ladder(4), false},
      {"twelve rungs", ladder(12), true},
      {"twenty-six rungs", ladder(26), true},
      {"each rung calling once", ladder(200, "f{}(x) * 0.5"), false},
      // Calls of the shader library's functions and the builtins aren't the code's own.
      {"library calls", ladder(12, "perlin(vec3<f32>(x), 1u) + sin(x)"), false},
      // A call named in a comment is no call.
      {"calls in comments", ladder(12, "f{}(x) /* + f{}(x) */"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Check r = check_shader_source(c.code);
    // A case that should pass ends here, because the lines below read the error, which a passing
    // result doesn't have.
    if (!c.refused) {
      EXPECT_TRUE(r.has_value()) << first_error(r);
      continue;
    }
    ASSERT_FALSE(r.has_value());
    // Only the fixed parts of the message are looked for, so the sizes it states may change
    // without breaking the test.
    EXPECT_NE(r.error().message().find(over), std::string::npos) << r.error().message();
    EXPECT_NE(r.error().message().find(" KB of code, over the limit of "), std::string::npos)
        << r.error().message();
  }
  // Sizes past any sum are said as such.
  const Check huge = check_shader_source(ladder(60));
  // Sixty rungs would make 2^60 copies of the bottom one. The message then gives a lower bound,
  // "more than", in place of a size.
  ASSERT_FALSE(huge.has_value());
  EXPECT_NE(huge.error().message().find(over + "more than "), std::string::npos)
      << huge.error().message();
}

TEST(EffectGraphCheck, BrushStampsAreCountedAcrossTheWholeGraph) {
  // A tip of 2 px at half its size apart: a stamp every pixel of a 1920 x 1080 frame. One
  // stroke goes 208 times across half the width (199680 px, 199681 stamps); single dabs of
  // 16 and 15 stamps at once make up the rest.
  auto stroke = [](std::vector<float> points, std::uint8_t count) {
    // Spacing is a share of the tip size, so 2 px × 0.5 puts the stamps 1 px apart. `count` is how
    // many stamps land at each place.
    graph::Stroke s;
    s.brush.size = 2;
    s.brush.spacing = 0.5f;
    s.brush.count = count;
    s.points = std::move(points);
    return s;
  };
  std::vector<float> across;
  // 209 points make 208 crossings between x = 0 and x = 0.5, each 960 px wide on a 1920 px frame.
  // All share the time 0, which the point rules allow.
  for (int i = 0; i <= 208; ++i) across.insert(across.end(), {i % 2 ? 0.5f : 0.0f, 0.5f, 1, 0, 0});
  kind::Paint p;
  p.strokes.push_back(stroke(across, 1));
  for (int i = 0; i < 19; ++i) p.strokes.push_back(stroke({0.5f, 0.5f, 1, 0, 0}, 16));
  p.strokes.push_back(stroke({0.5f, 0.5f, 1, 0, 0}, 15));
  EXPECT_EQ(first_error(check_stack({layer("p1", p)}, {})), "passes");
  // One stamp is harmless on its own. It is refused only because the count runs over both layers:
  // 200000 + 1.
  kind::Paint one_more;
  one_more.strokes.push_back(stroke({0.5f, 0.5f, 1, 0, 0}, 1));
  EXPECT_EQ(first_error(check_stack({layer("p1", p), layer("p2", one_more)}, {})),
            "the brush strokes make 200001 stamps; an effect has at most 200000 (wider spacing or "
            "fewer strokes)");
}

TEST(EffectGraphCheck, AClipEffectReadsItsOneClipAtFewMomentsAndOnlyItsControls) {
  // A clip layer shows another moment either through a held time or through an offset. With
  // neither, as in the `live` case, it is the live picture and doesn't count towards the limit of
  // 4.
  auto clip_at = [](std::string id, te::EffectClip which, std::int64_t offset,
                    std::optional<float> hold) {
    kind::Clip c;
    c.clip = which;
    c.time.offset = offset;
    c.time.hold = hold;
    return layer(std::move(id), c);
  };
  // All the subjects in the table share offset 0, so five of them stay within a limit of 4 that
  // counts moments rather than layers.
  auto subject = [](std::string id, std::int64_t offset) {
    kind::Subject s;
    s.time.offset = offset;
    return layer(std::move(id), s);
  };
  model::clip_effect::ClipEffectSettings settings;
  // `speed` is the one control this effect names, so a layer whose opacity uses `size` must be
  // refused.
  settings.controls = {{"speed", "Speed"}};
  auto controlled = [](std::string control) {
    auto l = layer("c");
    l.opacity.control = model::clip_effect::ControlUse{std::move(control)};
    return l;
  };
  // In the passing case of held pictures, h4 has no hold but an offset of -100000, so it fills the
  // fourth place. The next case has five held at different times and goes one over.
  const struct {
    const char* what;
    Layers stack;
    std::string error;
  } cases[] = {
      {"Clip B",
       {clip_at("b", te::EffectClip::incoming, 0, {})},
       "b: a clip effect has one picture, \"clip\": \"this\""},
      {"four held pictures and the live one",
       {clip_at("live", te::EffectClip::self, 0, {}), clip_at("h1", te::EffectClip::self, 0, 0.1f),
        clip_at("h2", te::EffectClip::self, 0, 0.2f), clip_at("h3", te::EffectClip::self, 0, 0.3f),
        clip_at("h4", te::EffectClip::self, -100000, {})},
       "passes"},
      {"a fifth",
       {clip_at("h1", te::EffectClip::self, 0, 0.1f), clip_at("h2", te::EffectClip::self, 0, 0.2f),
        clip_at("h3", te::EffectClip::self, 0, 0.3f), clip_at("h4", te::EffectClip::self, 0, 0.4f),
        clip_at("h5", te::EffectClip::self, 0, 0.5f)},
       CoreError::out_of_range("pictures at other moments and subjects", 0, 4, 5).message()},
      {"subjects at one moment count once",
       {subject("s1", 0), subject("s2", 0), subject("s3", 0), subject("s4", 0), subject("s5", 0)},
       "passes"},
      {"a control the effect names", {controlled("speed")}, "passes"},
      {"one it does not",
       {controlled("size")},
       "a value uses control \"size\", which the effect doesn't name in clip.controls"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_error(check_clip_effect_stack(c.stack, settings)), c.error) << c.what;
}

TEST(EffectGraphCheck, TheFirstUndeclaredControlUseIsFoundInKeyOrder) {
  using model::clip_effect::EffectControl;
  const auto use = [](const char* id) { return nlohmann::json{{"control", {{"id", id}}}}; };
  // "b" is written first on purpose. `nlohmann::json` keeps object keys sorted, so the search
  // meets "a" first and answers x; arrays keep their written order instead.
  const nlohmann::json both{{"b", use("y")}, {"a", use("x")}};
  const auto control = [](const char* id) {
    EffectControl c;
    c.id = id;
    return c;
  };
  // The table stores pointers to these lists, so they have to outlive it.
  const std::vector<EffectControl> none, x{control("x")}, xy{control("x"), control("y")};
  // In the `outer` case the key "a" sorts before "control", so the object's own use has to be
  // looked at before its members are walked. A `control` that isn't an object with a text id is
  // passed over without an error.
  struct Case {
    nlohmann::json value;
    const std::vector<EffectControl>* known;
    std::optional<std::string> found;
  } cases[] = {
      {both, &none, "x"},
      {both, &x, "y"},
      {both, &xy, std::nullopt},
      {nlohmann::json::array({use("y"), use("x")}), &none, "y"},  // arrays in order
      {{{"control", {{"id", "outer"}}}, {"a", use("inner")}},
       &none,
       "outer"},  // the object's own use first
      {{{"control", "x"}}, &none, std::nullopt},                  // a string is no use
      {{{"control", {{"id", 3}}}}, &none, std::nullopt},          // nor a number id
      {{{"values", {1, "two", nullptr, true}}}, &none, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(undeclared_control_use(c.value, *c.known), c.found) << c.value.dump();
}

// A particles layer: how many can be alive, shares, colours and the size, each refused with the
// layer's name; the stack check runs it on every particles layer.
TEST(EffectGraphCheck, ParticlesKeepToWhatTheRendererDraws) {
  using P = model::particles::Particles;
  // One message answers for every numeric rule of the emitter, including an endless speed or a
  // spin that isn't a number, though it names neither.
  const std::string crowd =
      "sparks: particles need rate 0–400, life 0.1–10 s, at most 2000 alive (rate × life), fades "
      "and twinkle 0–1";
  // The number alive is rate × life: 400 × 5 = 2000 passes and 400 × 5.1 = 2040 doesn't. A rate of
  // 401 with a life of 0.1 s has only about 40 alive, so there the rate's own limit refuses it.
  // NaN compares false with everything, so a check written as "below the minimum or above the
  // maximum" would let it through.
  const struct {
    const char* what;
    std::function<void(P&)> change;
    std::string error;
  } cases[] = {
      {"as made", [](P&) {}, "passes"},
      {"400 a second for 5 s: 2000 alive", [](P& p) { p.rate = 400, p.life = 5; }, "passes"},
      {"for 5.1 s", [](P& p) { p.rate = 400, p.life = 5.1f; }, crowd},
      {"a rate of 401", [](P& p) { p.rate = 401, p.life = 0.1f; }, crowd},
      {"a negative rate", [](P& p) { p.rate = -1; }, crowd},
      {"a life of 0.05 s", [](P& p) { p.life = 0.05f; }, crowd},
      {"life not a number", [](P& p) { p.life = std::nanf(""); }, crowd},
      {"an endless speed", [](P& p) { p.speed = INFINITY; }, crowd},
      {"spin not a number", [](P& p) { p.spin = std::nanf(""); }, crowd},
      {"fade out past 1", [](P& p) { p.fade_out = 1.01f; }, crowd},
      {"twinkle below 0", [](P& p) { p.twinkle = -0.1f; }, crowd},
      {"no fades at all", [](P& p) { p.fade_in = 0, p.fade_out = 0; }, "passes"},
      {"a colour name", [](P& p) { p.color = "red"; }, "sparks: colours are #RRGGBB"},
      {"a second colour with alpha", [](P& p) { p.color2 = "#FF000080"; },
       "sparks: colours are #RRGGBB"},
      {"a second colour", [](P& p) { p.color2 = "#ff0000"; }, "passes"},
      {"a size keyed past 2000", [](P& p) { p.size.keys = {{0, 10, {}}, {1, 2400, {}}}; },
       "size: values go from 0 to 2000"},
  };
  for (const auto& c : cases) {
    // Each case starts from fresh defaults and changes only what it names; "as made" shows that
    // the defaults themselves pass.
    P p;
    c.change(p);
    EXPECT_EQ(first_error(check_particles(p, "sparks")), c.error) << c.what;
  }
  // Through the stack check, the layer's id takes the place of the name given by hand above. The
  // three-digit form of a colour is refused.
  P bad;
  bad.color = "#FFF";
  EXPECT_EQ(first_error(check_stack({layer("dust", rec::Box<P>(bad))}, {})),
            "dust: colours are #RRGGBB");
}

// An effect's own check runs the stack's rules: a transition's, then a clip effect's own. An
// effect with no layers yet is let in as before.
TEST(EffectGraphCheck, AnEffectsCheckRunsItsStacksRules) {
  te::TransitionEffect transition;
  transition.format = 2;
  transition.id = EffectId::random();
  transition.name = "Wipe";
  transition.duration = Time{600000};
  // Copied before any layers are added, so both effects share their name and duration and differ
  // only in format, kind and clip settings.
  te::TransitionEffect clip = transition;
  clip.format = 3;
  clip.kind = model::clip_effect::EffectKind::clip;
  clip.clip = model::clip_effect::ClipEffectSettings{};
  // No layers at all is not a stack.
  EXPECT_EQ(first_error(check_transition_effect(transition)), first_error(check_stack({}, {})));
  // Both kinds must answer an empty stack just as the stack check does, so the expected text is
  // taken from that check instead of being written out again.
  EXPECT_EQ(first_error(check_transition_effect(clip)), first_error(check_stack({}, {})));

  kind::Clip incoming;
  incoming.clip = te::EffectClip::incoming;
  // The incoming clip is a valid picture in a transition. The same layer is refused further down,
  // once it sits in a clip effect.
  transition.stack = {layer("b", incoming)};
  EXPECT_EQ(first_error(check_transition_effect(transition)), "passes");
  graph::filter::Displace d;
  d.map = "a";
  auto a = layer("a");
  a.filters.push_back({d, false});
  // A layer mapped by itself breaks a rule of the stack check, so this message shows that the
  // effect's check really runs it.
  transition.stack = {a};
  EXPECT_EQ(first_error(check_transition_effect(transition)),
            "a: a layer can't use itself as its matte or map");

  kind::Clip self;
  self.clip = te::EffectClip::self;
  clip.stack = {layer("c", self)};
  EXPECT_EQ(first_error(check_transition_effect(clip)), "passes");
  clip.stack = {layer("b", incoming)};
  EXPECT_EQ(first_error(check_transition_effect(clip)),
            "b: a clip effect has one picture, \"clip\": \"this\"");
  // A variant is checked with the same rules.
  clip.stack = {layer("c", self)};
  te::EffectVariant other;
  other.name = "Both";
  // The path points at the `clip` field of the first layer and swaps its value for "incoming". The
  // rules therefore have to run on the stack with the variant's values put in, and the message
  // starts with the variant's name.
  other.set = {te::VariantSet{"/stack/0/clip", nlohmann::json("incoming")}};
  clip.variants = {other};
  EXPECT_EQ(first_error(check_transition_effect(clip)),
            "variant \"Both\": c: a clip effect has one picture, \"clip\": \"this\"");
}

}  // namespace
}  // namespace qm_core::logic::effect_graph_check
