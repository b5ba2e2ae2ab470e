// A project file in the forms an earlier version wrote opens in today's forms, saves in them,
// and opens again the same; a file already current reads as it stands.
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "qm/core/model/project/canvas_alpha.hpp"
#include "package_test_support.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/logic/upgrades.hpp"
#include "qm/library/package/package.hpp"

namespace qm_package_upgrade_test {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
using namespace qm_package_test;
using json = nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;

// Fixed ids, so the hand-written JSON and the expectations can name the same records: kFootage is
// both the clip's id and the layer's target, and kEffect is looked for again after the upgrade.
constexpr const char* kFootage = "1b0c7e52-6c1d-4f0e-9a3b-2d4e5f607182";
constexpr const char* kLayer = "2c1d8f63-7d2e-4a1f-8b4c-3e5f60718293";
constexpr const char* kEffect = "3d2e9074-8e3f-4b20-9c5d-4f6071829304";

// The old forms, written out by hand: a transparent backdrop, an Effect layer aimed at the
// footage clip from 2 s into it, and a blur ramp on the footage.
std::string old_project_text() {
  Project p = sample_project();
  Clip footage = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen,
                            qm_core::Time::from_us(1000000), qm_core::Time::from_us(8000000));
  footage.id.uuid = *rec::Uuid::parse(kFootage);
  p.timeline.clips.push_back(footage);
  // Starts from the text today's serializer writes and then puts the old members in, so whatever
  // the test doesn't touch is already valid.
  json j = json::parse(rec::to_text(p, rec::Style::pretty));

  // Lower-case and without alpha; together with the transparent backdrop it should open as
  // "#1A2B3C00", the same colour with alpha 00.
  j["background"] = "#1a2b3c";
  j["backdrop"] = json::parse(R"({"style": "transparent"})");
  json& clips = j["timeline"]["clips"];
  clips[0]["blur_ramp"] =
      json::parse(R"({"amount": 12, "start": 0.2, "end": 0.6, "direction": "bottom_to_top"})");
  // A copy of the footage clip, so the layer has the other members a clip needs. The blur ramp was
  // set just above and came along, so it is taken off again.
  json layer = clips[0];
  layer.erase("blur_ramp");
  layer["id"] = kLayer;
  layer["track"] = "effects";
  layer["kind"] = "effect";
  // Times are microseconds on the timeline. The footage runs from 1 s to 9 s and the layer from 3
  // s to 7 s, so the layer lies wholly inside its target and starts 3000000 - 1000000 = 2000000
  // into it.
  layer["start"] = 3000000;
  layer["duration"] = 4000000;
  layer["content"] = json::parse(std::string(R"({"type": "lab_effect", "effect": ")") + kEffect +
                                 R"(", "variant": 1, "target": {"clip": ")" + kFootage + R"("}})");
  clips.push_back(layer);
  return j.dump(2);
}

TEST(PackageUpgrade, OldFormsOpenUpgradedAndSaveInTheNewForm) {
  ScratchDir dir;
  const fs::path package = dir / "Old.quillmont";
  write_bytes(package / "project.json", old_project_text());

  auto opened = pkg::open_project_package(package);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  const Project& p = opened->project;
  EXPECT_FALSE(p.backdrop.has_value());
  EXPECT_EQ(p.background, "#1A2B3C00");
  EXPECT_EQ(qm_core::model::project::background_alpha(p), 0.0f);
  // Stops here on a wrong count, because the next line indexes the first clip.
  ASSERT_EQ(p.timeline.clips.size(), 1u) << "the Effect layer became a clip effect";
  const Clip& footage = p.timeline.clips[0];
  ASSERT_EQ(footage.effects.size(), 1u);
  // The id's text form is a JSON string, quotes included, so the expected value is quoted too.
  EXPECT_EQ(rec::to_text(footage.effects[0].effect), std::string("\"") + kEffect + "\"");
  EXPECT_EQ(footage.effects[0].variant, 1);
  // Measured from the start of the clip and no longer from the start of the timeline; the length
  // is carried over unchanged.
  EXPECT_EQ(footage.effects[0].at, qm_core::Time::from_us(2000000));
  EXPECT_EQ(footage.effects[0].length, qm_core::Time::from_us(4000000));
  EXPECT_FALSE(footage.blur_ramp.has_value());
  ASSERT_TRUE(footage.focus.has_value());
  // The ramp's "bottom_to_top" direction comes out as an angle of 270, and its start fraction is
  // kept.
  EXPECT_EQ(footage.focus->angle, 270);
  EXPECT_EQ(footage.focus->start, 0.2f);

  ASSERT_TRUE(pkg::save_project_package(package, p).has_value());
  const std::string saved = read_bytes(package / "project.json");
  // The saved text is searched directly, because opening it again would upgrade leftover old forms
  // and hide them.
  for (const char* old : {"\"transparent\"", "lab_effect", "blur_ramp"})
    EXPECT_EQ(saved.find(old), std::string::npos) << old;
  auto again = pkg::open_project_package(package);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(again->project, p);
  EXPECT_EQ(read_bytes(package / "project.json"), saved) << "opening never writes";

  Project current = again->project;
  // Runs on a copy of the reopened project; a false answer means the upgrade found nothing to
  // change.
  EXPECT_FALSE(qm_core::upgrades::upgrade_project(current)) << "nothing left to upgrade";
}

// An Effect layer over everything below it is today's form too: it stays a layer.
TEST(PackageUpgrade, ALayerOverEverythingBelowStays) {
  Project p = sample_project();
  Clip layer =
      Clip::make(ClipKind::Effect, TrackKind::Effects, {}, qm_core::Time::from_us(2000000));
  // No target is set here, unlike the old layer above, which named a clip. That difference is what
  // keeps this one a layer through saving and opening.
  qm_core::model::clip::ClipContent::LabEffect content;
  content.effect.uuid = *rec::Uuid::parse(kEffect);
  layer.content = qm_core::model::clip::ClipContent{content};
  p.timeline.clips.push_back(layer);
  ScratchDir dir;
  const fs::path package = dir / "Layer.quillmont";
  ASSERT_TRUE(pkg::save_project_package(package, p).has_value());
  auto opened = pkg::open_project_package(package);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->project.timeline.clips, p.timeline.clips);
}

}  // namespace qm_package_upgrade_test
