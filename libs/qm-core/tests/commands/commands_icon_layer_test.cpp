// `clip_add_icon`: an icon of the built-in set as a path shape clip.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "commands/body.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/commands/clip/icon_layer.hpp"
#include "qm/core/commands/command_call.hpp"
#include "support/clip_fixtures.hpp"
#include "support/rec_test_support.hpp"

namespace commands_icon_layer_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using model::clip::ShapeContent;
using model::project::Aspect;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::icon_layer::ClipAddIcon;

// The name is passed on untouched, spaces included, so that tests can check how the command treats
// them.
ClipAddIcon icon_args(std::string icon) {
  ClipAddIcon a;
  a.icon = std::move(icon);
  a.start = secs(1);
  return a;
}

// The canvas shape matters because the default icon is square in pixels while its box is stored as
// fractions of the canvas.
Project on(Aspect aspect) {
  Project p = project({});
  p.aspect = aspect;
  return p;
}

// Holds copies, so the values stay usable after the command's result is gone.
struct Made {
  Clip clip;
  ShapeContent shape;
};

// Expects one added clip with shape content. A failure is recorded and empty values come back, so
// the calling test carries on without reading something that isn't there.
Made made(const Result& r) {
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return {};
  const auto* added = std::get_if<ch::ClipAdded>(&r->front());
  EXPECT_NE(added, nullptr);
  if (!added) return {};
  const auto* shape =
      added->clip.content ? std::get_if<ShapeContent>(&*added->clip.content) : nullptr;
  EXPECT_NE(shape, nullptr);
  return {added->clip, shape ? *shape : ShapeContent{}};
}

TEST(ClipAddIcon, PathShapeOfTheIcon) {
  // The spaces around the name are ignored in the lookup.
  const Made m = made(run(on(Aspect::wide()), icon_args("  rocket ")));
  EXPECT_EQ(m.clip.start, secs(1));
  EXPECT_EQ(m.clip.duration, secs(3));
  EXPECT_EQ(m.shape.shape, model::clip::ShapeKind::path);
  // Compared with the catalogue's own path data, so redrawing the icon there doesn't break this
  // test.
  EXPECT_EQ(m.shape.path, qm_core::catalog::icon_by_name("rocket")->d);
  EXPECT_EQ(m.shape.view_box, (std::array<float, 4>{0, 0, 24, 24}));
  EXPECT_EQ(m.shape.stroke, "#FFFFFF");
  EXPECT_EQ(m.shape.fill, std::nullopt);  // no fill, not the shape command's own default
  EXPECT_EQ(m.shape.stroke_style.cap, model::clip::StrokeCap::round);
  EXPECT_EQ(m.shape.stroke_style.join, model::clip::StrokeJoin::round);
  EXPECT_EQ(m.shape.corner_radius, 0);
}

TEST(ClipAddIcon, PlaceAndLineWidth) {
  struct Case {
    const char* name;
    Aspect aspect;
    std::optional<CanvasRect> rect;
    // Unset means the width is worked out from the icon's size; a given width is used as it is,
    // without scaling.
    std::optional<float> stroke_width;
    std::array<float, 4> box;
    float width;
  };
  // The default box is 160 pixels square in the middle: on 1920 by 1080 that is about 0.083 wide
  // and 0.148 high. The line is 2 units of the 24-unit view box, so 160 * 2 / 24 is about 13.3
  // pixels. The given rect is 384 by 108 pixels, and its shorter side sets the line: 108 * 2 / 24
  // = 9.
  const Case cases[] = {
      {"16:9, the middle square",
       Aspect::wide(),
       {},
       {},
       {0.5f - 80 / 1920.f, 0.5f - 80 / 1080.f, 160 / 1920.f, 160 / 1080.f},
       160 * 2 / 24.f},
      {"9:16, the middle square",
       Aspect::tall(),
       {},
       {},
       {0.5f - 80 / 1080.f, 0.5f - 80 / 1920.f, 160 / 1080.f, 160 / 1920.f},
       160 * 2 / 24.f},
      {"a given rect sets the width",
       Aspect::wide(),
       CanvasRect{0.1f, 0.2f, 0.2f, 0.1f},
       {},
       {0.1f, 0.2f, 0.2f, 0.1f},
       9},
      {"a given width",
       Aspect::square(),
       {},
       3.5f,
       {0.5f - 80 / 1080.f, 0.5f - 80 / 1080.f, 160 / 1080.f, 160 / 1080.f},
       3.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipAddIcon a = icon_args("rocket");
    a.rect = c.rect;
    a.stroke_width = c.stroke_width;
    const Made m = made(run(on(c.aspect), a));
    const auto& t = m.clip.transform;
    // The fractions come from float divisions, so they are compared with a tolerance. The line
    // width is in pixels and gets a looser one.
    EXPECT_NEAR(t.x, c.box[0], 1e-6);
    EXPECT_NEAR(t.y, c.box[1], 1e-6);
    EXPECT_NEAR(t.width, c.box[2], 1e-6);
    EXPECT_NEAR(t.height, c.box[3], 1e-6);
    EXPECT_NEAR(m.shape.stroke_width, c.width, 1e-3);
  }
}

TEST(ClipAddIcon, GivenColours) {
  ClipAddIcon a = icon_args("check");
  a.color = "#112233";
  a.fill = "#445566";
  const Made m = made(run(on(Aspect::wide()), a));
  EXPECT_EQ(m.shape.stroke, "#112233");
  EXPECT_EQ(m.shape.fill, "#445566");
}

TEST(ClipAddIcon, Refusals) {
  // Builds the expected suggestions from the same catalogue search, up to five names joined by
  // commas, so adding icons doesn't break the test.
  const std::string close = [] {
    std::string s;
    for (const auto& n : qm_core::catalog::icons_search("Rocket", 5))
      s += (s.empty() ? "" : ", ") + n;
    return s;
  }();
  // With no close names the command words its refusal differently, so the first case would be
  // checking the wrong message.
  ASSERT_FALSE(close.empty());
  struct Case {
    const char* name;
    ClipAddIcon args;
    std::string refused;
  };
  ClipAddIcon flat = icon_args("rocket");
  // The rect has a width but no height; the refusal is the same one the other clip commands give
  // for such a box.
  flat.rect = CanvasRect{0, 0, 0.2f, 0};
  // "Rocket" isn't accepted for "rocket", but the search still offers names for it. The message
  // quotes the name as typed, with its spaces, although the lookup ignores them.
  const Case cases[] = {
      {"letter case counts", icon_args("Rocket"), "no icon called \"Rocket\"; close: " + close},
      {"nothing close", icon_args(" qqqxqqq "),
       "no icon called \" qqqxqqq \"; icons_search finds them by word"},
      {"the shape command's own refusal", flat, "rect width and height must be positive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(on(Aspect::wide()), c.args)), c.refused);
  }
}

TEST(ClipAddIcon, ReadAndRunAsJson) {
  // The start is in microseconds, so 500000 is the 0.5 s checked below.
  const auto command = qm_test::read_same<qm_core::commands::CommandCall>(
      R"({"command":"clip_add_icon","args":{"icon":"sparkles","start":500000,"color":"#FF0000"}})");
  EXPECT_EQ(std::string(command.label()), "Add icon");
  const Made m = made(command.apply(on(Aspect::wide())));
  EXPECT_EQ(m.clip.start, secs(0.5));
  EXPECT_EQ(m.shape.stroke, "#FF0000");
  EXPECT_EQ(m.shape.path, qm_core::catalog::icon_by_name("sparkles")->d);
}

}  // namespace commands_icon_layer_test
