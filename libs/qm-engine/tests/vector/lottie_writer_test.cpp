// The Lottie writer's document: its keys, layer order and names, tracks reduced to keyframes,
// paints, masks and the drop shadow, read back as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qm/engine/vector/lottie.hpp"

namespace qm_engine::vector {
namespace {

using nlohmann::json;

// Fills each track with end - start equal samples, one per frame from start up to but not
// including end. The difference is unsigned, so end must not be below start. Scales and opacities
// are percentages, the two progress tracks run from 0 to 1, and a test overwrites just the tracks
// it cares about.
VectorLayer layer_of(std::vector<VectorShape> shapes, std::uint64_t start, std::uint64_t end) {
  VectorLayer l;
  l.name = "Shape";
  l.shapes = std::move(shapes);
  const std::size_t n = end - start;
  l.positions.assign(n, Vec2{10, 20});
  l.scales.assign(n, Vec2{100, 100});
  l.rotations.assign(n, 0);
  l.opacities.assign(n, 100);
  l.draw_progress.assign(n, 1);
  l.wipe_progress.assign(n, 1);
  l.start = start;
  l.end = end;
  l.box_width = 100;
  l.box_height = 40;
  return l;
}

VectorPath red_rect() {
  VectorPath r;
  r.geometry = RectGeometry{200, 100, 12};
  r.fill = Colour{1, 0, 0, 0.5f};
  return r;
}

TEST(LottieWriter, DocumentKeysAndLayersTopFirst) {
  VectorDoc doc{{}, 30, 1919.5f, 1080, 30};
  std::vector<std::uint8_t> png{1, 2, 3};
  // The first layer pushed is the bottom one, so this picture must come out last, at index 3. Its
  // bytes 1, 2, 3 are no real PNG: the writer only has to carry them into the data URI, where they
  // read AQID.
  doc.layers.push_back(layer_of({VectorPicture{png, 99.4f, 10, -5, -6}}, 0, 30));
  VectorPath outlined = red_rect();
  outlined.stroke = Colour{0, 0, 1, 1};
  outlined.stroke_width = 3;
  // Each of the three shapes becomes a Lottie layer of its own, which with the picture makes four.
  // The last shape is on top and comes first; the bottom one gets the background suffix.
  doc.layers.push_back(layer_of({red_rect(), outlined, red_rect()}, 10, 20));
  const std::string text = write_lottie(doc, "Title", false);
  // Compact (what a JSON reader writes back of it is as long), members in key order with the
  // type first, as players read them.
  EXPECT_EQ(json::parse(text).dump().size(), text.size());
  EXPECT_NE(text.find("{\"ty\":4,\"ao\":0,\"bm\":0,\"ddd\":0,\"ind\":1,\"ip\":10,\"ks\":"),
            std::string::npos);
  EXPECT_NE(text.find("\"shapes\":[{\"ty\":\"gr\",\"it\":[{\"ty\":\"rc\",\"d\":1,"),
            std::string::npos);
  EXPECT_EQ(text.find("anchor"), std::string::npos);
  EXPECT_EQ(text.find("clipMasks"), std::string::npos);
  const json d = json::parse(text);
  EXPECT_EQ(d["v"], "5.7.4");
  // The first 38 characters end just after image_0, before its closing quote, which pins the
  // asset's leading keys and their order.
  EXPECT_EQ(text.substr(0, 38), "{\"assets\":[{\"e\":1,\"h\":10,\"id\":\"image_0");
  // Sizes are written as whole numbers: 1919.5 rounds to 1920 and the picture's 99.4 to 99.
  EXPECT_EQ(d["w"].dump(), "1920");
  EXPECT_EQ(d["meta"].dump(), "{\"g\":\"Quillmont\",\"loop\":false}");
  EXPECT_EQ(d["assets"][0]["w"].dump(), "99");
  EXPECT_EQ(d["assets"][0]["p"], "data:image/png;base64,AQID");
  ASSERT_EQ(d["layers"].size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d["layers"][i]["ind"], i + 1);
  EXPECT_EQ(d["layers"][0]["nm"], "Shape");
  EXPECT_EQ(d["layers"][2]["nm"], "Shape \u00b7 background");
  EXPECT_EQ(d["layers"][2]["ip"], 10);
  EXPECT_EQ(d["layers"][3]["ty"], 2);
  EXPECT_EQ(d["layers"][3]["refId"], "image_0");
  // The picture's offset of (-5, -6) turns into an anchor of the opposite sign, (5, 6).
  EXPECT_EQ(d["layers"][3]["ks"]["a"].dump(), "{\"a\":0,\"k\":[5.0,6.0]}");
  const json& group = d["layers"][0]["shapes"][0];
  EXPECT_EQ(group["it"][0]["s"].dump(), "{\"a\":0,\"k\":[200.0,100.0]}");
  // The alpha of 0.5 is not in the colour, whose fourth component stays 1; it becomes the fill's
  // opacity of 50.
  EXPECT_EQ(group["it"][1]["c"].dump(), "{\"a\":0,\"k\":[1.0,0.0,0.0,1]}");
  EXPECT_EQ(group["it"][1]["o"].dump(), "{\"a\":0,\"k\":50.0}");
  EXPECT_EQ(group["it"][2]["s"].dump(), "{\"a\":0,\"k\":[100,100.0]}");
  // Higher items are drawn on top: the stroke over the fill.
  const json& stroked = d["layers"][1]["shapes"][0]["it"];
  EXPECT_EQ(stroked[1]["ty"], "st");
  EXPECT_EQ(stroked[1]["w"].dump(), "{\"a\":0,\"k\":3.0}");
  EXPECT_EQ(stroked[2]["ty"], "fl");
}

TEST(LottieWriter, TracksBecomeLinearKeyframesAtKeptFrames) {
  VectorDoc doc{{}, 20, 100, 100, 30};
  // Sample i belongs to document frame 10 + i, so the key times below are 10 and 13, not 0 and 3.
  auto l = layer_of({red_rect()}, 10, 14);
  l.rotations = {0, 1, 2, 3};
  // A wobble of 0.2 percent around 100 is within the opacity tolerance, so the track collapses to
  // a single static value.
  l.opacities = {100, 100.2f, 99.8f, 100};
  // The one-unit bump at sample 2 can't be reached by a line from either side, so its neighbours
  // stay keys as well and all four samples are kept.
  l.positions = {{0, 0}, {0, 0}, {0, 1}, {0, 0}};
  doc.layers.push_back(l);
  const json ks = json::parse(write_lottie(doc, "t", true))["layers"][0]["ks"];
  EXPECT_EQ(ks["r"].dump(),
            "{\"a\":1,\"k\":[{\"i\":{\"x\":[1],\"y\":[1]},\"o\":{\"x\":[0],\"y\":[0]},\"s\":[0.0],"
            "\"t\":10},"
            "{\"s\":[3.0],\"t\":13}]}");  // the last key ends the segment, opening none
  EXPECT_EQ(ks["o"].dump(), "{\"a\":0,\"k\":100.0}");
  ASSERT_EQ(ks["p"]["a"], 1);
  EXPECT_EQ(ks["p"]["k"].size(), 4u);
  EXPECT_EQ(ks["p"]["k"][2]["s"].dump(), "[0.0,1.0]");
}

TEST(LottieWriter, ClipMasksRevealAndShadow) {
  VectorDoc doc{{}, 2, 100, 100, 30};
  VectorPath ring = red_rect();
  // A square of half side r around the origin; reversing its points flips the winding, which the
  // writer needs to tell a hole from an outline.
  const auto square = [](float r, bool ccw) {
    std::vector<Vec2> pts{{-r, -r}, {r, -r}, {r, r}, {-r, r}};
    if (ccw) std::reverse(pts.begin(), pts.end());
    return BezPath::from_polygon(pts, true);
  };
  // The small square is listed first on purpose: the masks must come out ordered by size, not by
  // input order.
  ring.clip = ShapeClip{{square(5, true), square(20, false)}, false};
  auto l = layer_of({ring}, 0, 2);
  l.wipe_angle = 0;
  // The reveal rectangle is the 100 × 40 box grown by half, 150 × 60 around the origin. At
  // progress 0.5 and angle 0 it covers the left 75 units, from x = -75 to 0.
  l.wipe_progress = {0.5f, 0.5f};
  // The alpha of 0.5 is written on a 0 to 255 scale as 127.5, the offset (0, 10) as direction 180
  // and distance 10, and the blur of 4 doubles to a softness of 8.
  l.glow = LayerGlow{{0, 0, 0, 0.5f}, 4, 0, 10};
  doc.layers.push_back(l);
  const json layer = json::parse(write_lottie(doc, "t", true))["layers"][0];
  EXPECT_EQ(layer["hasMask"], true);
  const json& masks = layer["masksProperties"];
  ASSERT_EQ(masks.size(), 3u);
  EXPECT_EQ(masks[0]["mode"], "a");  // the larger outline adds
  EXPECT_EQ(masks[0]["pt"]["k"]["v"][1].dump(), "[20.0,-20.0]");
  EXPECT_EQ(masks[1]["mode"], "s");  // the smaller one, wound the other way, cuts
  EXPECT_EQ(masks[2]["nm"], "Reveal");
  EXPECT_EQ(masks[2]["mode"], "i");
  EXPECT_EQ(masks[2]["pt"]["a"], 1);  // two samples always keyframe
  EXPECT_EQ(masks[2]["pt"]["k"][0]["s"][0]["v"].dump(),
            "[[-75.0,-30.0],[0.0,-30.0],[0.0,30.0],[-75.0,30.0]]");
  const json& shadow = layer["ef"][0];
  EXPECT_EQ(shadow["mn"], "ADBE Drop Shadow");
  EXPECT_EQ(shadow["ef"][1]["v"]["k"].dump(), "127.5");
  EXPECT_EQ(shadow["ef"][2]["v"]["k"].dump(), "180.0");
  EXPECT_EQ(shadow["ef"][3]["v"]["k"].dump(), "10.0");
  EXPECT_EQ(shadow["ef"][4]["v"]["k"].dump(), "8.0");
}

TEST(LottieWriter, EllipticalRadialGradientsStretchTheirGroup) {
  VectorDoc doc{{}, 1, 100, 100, 30};
  VectorPath p;
  p.geometry = PathsGeometry{{BezPath::from_polygon({{10, 30}, {20, 20}}, false)}};
  // The centre is (10, 20) and the radii are 50 and 25. The gradient is written as a circle of
  // radius 50, ending at x = 60, and the group's y scale of 25 / 50 = 50 percent flattens it. Stop
  // offsets are clamped, so -0.2 and 1.5 become 0 and 1.
  p.gradient = VectorGradient{
      {{-0.2f, 1, 0, 0, 1}, {1.5f, 0, 0, 1, 0.5f}}, GradientKind::Radial, {10, 20}, {50, 25}};
  p.fill = Colour{1, 1, 1, 1};
  doc.layers.push_back(layer_of({p}, 0, 1));
  const json items = json::parse(write_lottie(doc, "t", true))["layers"][0]["shapes"][0]["it"];
  // The geometry is stretched beforehand to cancel the group's scale: y = 30 lies 10 below the
  // centre, 10 / 0.5 = 20, hence 40.
  EXPECT_EQ(items[0]["it"][0]["ks"]["k"]["v"][0].dump(), "[10.0,40.0]");
  EXPECT_EQ(items[1]["ty"], "gf");
  EXPECT_EQ(items[1]["e"]["k"].dump(), "[60.0,20.0]");
  EXPECT_EQ(items[1]["g"]["p"], 2);
  // The stops lie flat as offset, red, green, blue, so the second offset is at index 4.
  EXPECT_EQ(items[1]["g"]["k"]["k"][0].dump(), "0.0");
  EXPECT_EQ(items[1]["g"]["k"]["k"][4].dump(), "1.0");
  EXPECT_EQ(items[2]["s"]["k"].dump(), "[100,50.0]");
  EXPECT_EQ(items[2]["p"]["k"].dump(), "[10.0,20.0]");
}

}  // namespace
}  // namespace qm_engine::vector
