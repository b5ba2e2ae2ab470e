/*
 * Pins how clip placement settings turn into numbers, how their writer drops defaults and what
 * their JSON schemas promise. The numeric tests call the settings directly with in-range and
 * out-of-range input, so the clamping limits appear as literal expectations. The writer tests
 * search the compact text for a key, because a field left out and a field written as null mean
 * different things. The schema tests build each type's root schema and check the required list,
 * the defaults and the descriptions. The tests share no state and can run in any order.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/blend.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/api.hpp"

namespace {

namespace rec = qm_core::rec;
using namespace qm_core::model::clip;
using json = nlohmann::json;

// The crop members run left, top, right, bottom, and the result is x, y, width, height. The second
// case gives width 1 - 0.1 - 0.3 = 0.6 and height 1 - 0.2 - 0.1 = 0.7. Cuts of 0.6 from both sides
// would leave -0.2, so the width stops at 0.05 while x stays 0.6. In the last case the negative
// cuts count as 0 and the bottom cut of 2 as 0.95.
TEST(CropKeptRect, EachCutStopsAt95PercentAndTheKeptPartAt5) {
  struct Case {
    Crop crop;
    std::array<float, 4> kept;
  };
  const Case cases[] = {
      {{}, {0, 0, 1, 1}},
      {{0.1f, 0.2f, 0.3f, 0.1f}, {0.1f, 0.2f, 0.6f, 0.7f}},
      {{0.6f, 0, 0.6f, 0}, {0.6f, 0, 0.05f, 1}},
      {{1.2f, 0, 0, 0}, {0.95f, 0, 0.05f, 1}},
      {{-0.5f, -1, 0, 2}, {0, 0, 1, 0.05f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rec::to_text(c.crop));
    const auto kept = c.crop.kept_rect();
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(kept[i], c.kept[i], 1e-6f) << i;
  }
}

// The size is bounded first, then blended from 1 by the given amount. Grow 4.0 is held to 2.5, so
// at 0.5 the scale is 1 + 1.5 * 0.5 = 1.75. Shrink stays within 0.3 to 1, and Grow never drops
// below 1. An amount of 2 counts as 1, which gives the default size of 0.6.
TEST(ZoomSyncScale, BoundsTheSizeByItsMode) {
  EXPECT_NEAR((ZoomSync{ZoomSyncMode::Shrink, 0.1f}.scale_at(1)), 0.3f, 1e-6f);
  EXPECT_NEAR((ZoomSync{ZoomSyncMode::Grow, 4.0f}.scale_at(0.5f)), 1.75f, 1e-6f);
  EXPECT_NEAR((ZoomSync{ZoomSyncMode::Shrink, 2.0f}.scale_at(1)), 1.0f, 1e-6f);
  EXPECT_NEAR((ZoomSync{ZoomSyncMode::Grow, 0.5f}.scale_at(1)), 1.0f, 1e-6f);
  EXPECT_NEAR((ZoomSync{}.scale_at(2)), 0.6f, 1e-6f);
  // At zero or below the scale is exactly 1, hence the exact comparison here instead of a
  // tolerance.
  for (const ZoomSync z : {ZoomSync{}, ZoomSync{ZoomSyncMode::Grow, 2.5f}}) {
    EXPECT_EQ(z.scale_at(0), 1.0f);
    EXPECT_EQ(z.scale_at(-1), 1.0f);
  }
}

// Strength is clamped to 0–1 before use: 3.0 gives the same window as 1, and -1.0 the margin of 0.
// Both window values fit 0.25 + 1.75 * strength. The margin also depends on the mode, as Smooth
// and Locked differ at full strength.
TEST(StabilizeSettings, WindowAndMarginFollowTheClampedStrength) {
  auto with = [](float strength, StabilizeMode mode = StabilizeMode::Smooth) {
    Stabilize s;
    s.strength = strength;
    s.mode = mode;
    return s;
  };
  EXPECT_NEAR(with(0.5f).window(), 1.125f, 1e-6f);
  EXPECT_NEAR(with(3.0f).window(), 2.0f, 1e-6f);
  EXPECT_NEAR(with(1.0f).margin(), 0.10f, 1e-6f);
  EXPECT_NEAR(with(1.0f, StabilizeMode::Locked).margin(), 0.14f, 1e-6f);
  EXPECT_NEAR(with(-1.0f, StabilizeMode::Target).margin(), 0.06f, 1e-6f);
  EXPECT_NEAR(with(0.0f).margin(), 0.04f, 1e-6f);
}

// The comparison is strict: a distance of exactly 2^-23 is already written, on either side. Floats
// lie closer together just below 0.5 than just above it, so the nearest neighbours on both sides
// still count as the middle. NaN fails every comparison and is therefore written.
TEST(TransformWriter, FocusPointIsLeftOutWithinOneEpsilonOfTheMiddle) {
  const float eps = 0x1p-23f;
  struct Case {
    float focus_x;
    bool written;
  };
  const Case cases[] = {
      {0.5f, false},
      {0.50000006f, false},                 // 0.5 + 2^-24
      {std::nextafter(0.5f, 0.0f), false},  // 0.5 - 2^-25
      {0.5f + eps, true},                   // the next step up
      {0.5f - eps, true},
      {0.5001f, true},
      {0.25f, true},
      {std::numeric_limits<float>::quiet_NaN(), true},
  };
  for (const auto& c : cases) {
    Transform t;
    t.focus_x = c.focus_x;
    const std::string text = rec::to_text(t);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("\"focus_x\"") != std::string::npos, c.written);
    // Each field is judged alone, so an untouched focus_y stays out even when focus_x is written.
    EXPECT_EQ(text.find("\"focus_y\""), std::string::npos);
  }
}

// No tolerance applies here, unlike the focus point: 1e-30 is written. Negative zero compares
// equal to zero and is left out.
TEST(TransformWriter, DepthAndFocusAreLeftOutOnlyAtExactlyZero) {
  Transform t;
  t.z = -0.0f;
  EXPECT_EQ(rec::to_text(t).find("\"z\""), std::string::npos);
  t.z = std::numeric_limits<float>::quiet_NaN();
  t.focus = 1e-30f;
  const std::string text = rec::to_text(t);
  // JSON has no NaN, so the writer puts null in its place.
  EXPECT_NE(text.find(R"("z":null)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("focus":1e-30)"), std::string::npos) << text;
}

// No field is required, because the reader can fill in each one.
TEST(PlacementSchema, TransformCarriesTheDefaultsOfItsAlwaysWrittenFields) {
  const json s = rec::root_schema<Transform>();
  EXPECT_FALSE(s.contains("required"));
  EXPECT_EQ(s["description"],
            "Position, size and orientation on the canvas. Sizes are 0–1 of the canvas.");
  const json& p = s["properties"];
  EXPECT_EQ(p.size(), 14u);
  EXPECT_EQ(p["width"]["default"], 1.0);
  EXPECT_EQ(p["opacity"]["default"], 1.0);
  EXPECT_EQ(p["flip_h"]["default"], false);
  EXPECT_EQ(p["x"]["default"], 0.0);
  EXPECT_EQ(p["x"]["format"], "float");
  // Fields the writer may leave out carry no default in the schema, which sets them apart from the
  // fields that are always written.
  for (const char* k : {"z", "focus", "focus_x", "focus_y"})
    EXPECT_FALSE(p[k].contains("default")) << k;
  EXPECT_EQ(p["focus_x"]["description"],
            "The sharp point on the layer, 0–1 across (with `focus_y`).");
}

TEST(PlacementSchema, RecordsStateTheirRequiredFieldsAndDefaults) {
  const json echo = rec::root_schema<Echo>();
  // A float default is widened to double in the schema, so 0.6f shows as 0.6000000238418579 and a
  // plain 0.6 would not match.
  EXPECT_EQ(echo["properties"]["fade"]["default"], 0.6000000238418579);
  EXPECT_EQ(echo["properties"]["delay"]["default"], 50000);
  EXPECT_EQ(echo["properties"]["delay"]["$ref"], "#/$defs/Time");
  EXPECT_EQ(echo["properties"]["count"]["default"], 4);
  EXPECT_EQ(echo["properties"]["count"]["maximum"], 255);

  const json zoom = rec::root_schema<ZoomSync>();
  EXPECT_EQ(zoom["properties"]["size"]["default"], 0.6000000238418579);
  EXPECT_EQ(zoom["properties"]["mode"]["default"], "shrink");

  const json reveal = rec::root_schema<Reveal>();
  EXPECT_EQ(reveal["properties"]["kind"]["default"], "wipe");
  EXPECT_EQ(reveal["properties"]["feather"]["default"], 6.0);
  EXPECT_EQ(reveal["$defs"]["RevealKind"]["oneOf"].size(), 6u);

  const json blur = rec::root_schema<ClipMotionBlur>();
  EXPECT_EQ(blur["required"], json::array({"on"}));
  // The whole property is compared, so an extra key would fail too. The bounds come from the
  // 16-bit type; the 0–360 range appears only in the description.
  EXPECT_EQ(blur["properties"]["shutter_deg"],
            json({{"type", {"integer", "null"}},
                  {"format", "uint16"},
                  {"minimum", 0},
                  {"maximum", 65535},
                  {"description", "Its own shutter angle, 0–360° (None: the project's)."}}));

  const json shadow = rec::root_schema<Shadow>();
  EXPECT_EQ(shadow["required"], json::array({"color"}));
  EXPECT_EQ(shadow["properties"]["blur"]["default"], 20.0);

  const json material = rec::root_schema<Material>();
  EXPECT_FALSE(material.contains("required"));
  EXPECT_FALSE(material["properties"]["emissive"].contains("default"));
  EXPECT_EQ(material["properties"]["gloss"]["default"], 0.5);

  const json stabilize = rec::root_schema<Stabilize>();
  EXPECT_EQ(stabilize["required"], json::array({"strength"}));
  // A missing default does not make a field required: mode is in neither list.
  EXPECT_FALSE(stabilize["properties"]["mode"].contains("default"));
  // An optional record becomes a choice between its reference and null.
  EXPECT_EQ(stabilize["properties"]["target"]["anyOf"],
            json::array({{{"$ref", "#/$defs/StabilizeTarget"}}, {{"type", "null"}}}));
  const json target = stabilize["$defs"]["StabilizeTarget"];
  EXPECT_EQ(target["required"], json::array({"region", "at"}));
  // Equal minimum and maximum item counts are how a fixed array of four is expressed.
  EXPECT_EQ(target["properties"]["region"]["minItems"], 4);
  EXPECT_EQ(target["properties"]["region"]["maxItems"], 4);
}

TEST(PlacementSchema, BlendModeHasSevenValuesWithTexts) {
  const json s = rec::root_schema<BlendMode>();
  // A fatal check, because the loop below indexes seven entries.
  ASSERT_EQ(s["oneOf"].size(), 7u);
  const char* names[] = {"normal", "screen", "add", "multiply", "lighten", "darken", "subtract"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(s["oneOf"][i]["const"], names[i]);
  EXPECT_EQ(s["oneOf"][1]["description"],
            "Lightens: black disappears, light adds glow (light leaks, flares, overlays "
            "on\nblack).");
  EXPECT_EQ(s["description"], "How a layer's colours mix with what's under it.");
  // Darken is also at index 5 in the list above, so the schema order and the numeric values agree.
  // Reordering the enumeration would change the number.
  EXPECT_EQ(static_cast<int>(BlendMode::Darken), 5);  // the shaders' number
}

TEST(PlacementSchema, EnumerationsKeepTheirMultiLineTexts) {
  const json slow = rec::root_schema<SlowMotion>();
  ASSERT_EQ(slow["oneOf"].size(), 3u);
  EXPECT_EQ(slow["description"],
            "How a clip played slower than its own frames looks (Speed \u203a Slow motion).");
  const std::string smooth = slow["oneOf"][2]["description"];
  // Three line breaks mean a text of four lines, kept as separate lines and not joined into one.
  EXPECT_EQ(std::count(smooth.begin(), smooth.end(), '\n'), 3);
  EXPECT_EQ(rec::root_schema<DuckUnder>()["oneOf"][2]["description"], "Either.");
  EXPECT_EQ(rec::root_schema<StabilizeMode>()["description"], "What Stabilize keeps steady.");
  EXPECT_EQ(rec::root_schema<ZoomSyncMode>()["oneOf"].size(), 2u);
}

}  // namespace
