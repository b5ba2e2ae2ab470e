// Transition-effect packages from the page: the footage lands in the saved project's package,
// the checked definition comes back, and the project changes only when the page adds it; and an
// effect's preview strip, of the project's effect or of a package.
#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "effects/effect_fixture.hpp"
#include "qm/core/model/project/effects.hpp"
#include "qm/core/rec/api.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::ProjectEffect;
using qm_desktop::testing::read_file;
using qm_desktop::testing::write_file;
using testing::TestApp;

ProjectEffect burn_effect() {
  ProjectEffect e;
  e.format = 2;
  e.id = qm_core::EffectId::random();
  e.name = "Burn";
  e.stack = {qm_engine::effects::testing::layer(
      "incoming", qm_core::model::effect_graph::LayerKind::Clip{
                      qm_core::model::transition_effect::EffectClip::incoming, {}})};
  e.assets.push_back(
      {"pic", qm_core::model::effect_graph::AssetKind::image, "assets/burn.png", {}, {}});
  return e;
}

// A package made by Python's zipfile, the picture deflated.
fs::path package(const fs::path& folder, const std::string& name, const ProjectEffect& effect,
                 const std::string& picture) {
  write_file(folder / "effect.json", qm_core::rec::to_text(effect));
  write_file(folder / "burn.png", picture);
  const fs::path file = folder / name;
  const auto made = testing::run_child(
      {"python3", "-c",
       "import sys, zipfile\n"
       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
       "z.write(sys.argv[2], 'effect.json')\n"
       "z.write(sys.argv[3], 'assets/burn.png')\n"
       "z.close()\n",
       file.string(), (folder / "effect.json").string(), (folder / "burn.png").string()});
  EXPECT_EQ(made.status, 0) << made.out;
  return file;
}

TEST(TransitionImport, TheFootageGoesIntoThePackageAndTheCheckedEffectComesBack) {
  TestApp t;
  const std::string picture(4000, 'p');
  const ProjectEffect effect = burn_effect();
  const fs::path file = package(t.base / "made", "burn.qmtransition", effect, picture);

  // Nothing is read before the project has a package.
  ASSERT_FALSE(t.app->state().project_path());
  const auto unsaved = t.call("transition_effect_import", {{"path", file.string()}});
  ASSERT_FALSE(unsaved.ok);
  EXPECT_EQ(unsaved.value["code"], "project.saveFirst") << unsaved.value.dump();
  t.ok("project_new", {{"title", "Cuts"}});
  t.ok("project_save");
  const fs::path pkg = *t.app->state().project_path();
  EXPECT_FALSE(fs::exists(pkg / "effects"));

  const json before = t.ok("project_get");
  const json got = t.ok("transition_effect_import", {{"path", file.string()}});
  EXPECT_EQ(got["id"], effect.id.to_string());
  EXPECT_EQ(got["name"], "Burn");
  ASSERT_EQ(got["assets"].size(), 1u);
  const fs::path copied(got["assets"][0]["file"].get<std::string>());
  EXPECT_EQ(fs::weakly_canonical(copied).parent_path().parent_path().parent_path(),
            fs::weakly_canonical(pkg / "effects"))
      << copied;
  EXPECT_EQ(read_file(copied), picture);
  EXPECT_EQ(t.ok("project_get"), before);

  // The page's next step adds it, as one edit.
  t.ok("command_execute",
       {{"call", {{"command", "transition_effect_add"}, {"args", {{"effect", got}}}}}});
  const json effects = t.ok("project_get")["effects"];
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0]["id"], effect.id.to_string());
}

// A package moved elsewhere still carries its effect's footage: opened from its new place, the
// effect reads the picture from the package's own "effects" folder, not from the old place.
TEST(TransitionImport, AMovedPackageReadsItsEffectFootageFromItsOwnFolder) {
  TestApp t;
  const std::string picture(4000, 'p');
  const fs::path file = package(t.base / "made", "burn.qmtransition", burn_effect(), picture);
  t.ok("project_new", {{"title", "Cuts"}});
  t.ok("project_save");
  const json got = t.ok("transition_effect_import", {{"path", file.string()}});
  t.ok("command_execute",
       {{"call", {{"command", "transition_effect_add"}, {"args", {{"effect", got}}}}}});
  const fs::path old_place = *t.app->state().project_path();
  t.ok("project_save");
  t.ok("project_new", {{"title", "Other"}});

  const fs::path new_place = t.base / "moved" / old_place.filename();
  fs::create_directories(new_place.parent_path());
  fs::rename(old_place, new_place);
  const json opened = t.ok("project_open", {{"path", new_place.string()}});
  ASSERT_EQ(opened["effects"].size(), 1u);
  const fs::path file_now(opened["effects"][0]["assets"][0]["file"].get<std::string>());
  EXPECT_EQ(fs::weakly_canonical(file_now).parent_path().parent_path().parent_path(),
            fs::weakly_canonical(new_place / "effects"))
      << file_now;
  EXPECT_EQ(read_file(file_now), picture);
}

TEST(TransitionImport, AnEffectThatFailsTheCheckIsRefusedWithItsReason) {
  TestApp t;
  t.ok("project_new", {{"title", "Cuts"}});
  t.ok("project_save");
  ProjectEffect wide = burn_effect();
  wide.camera.perspective = 20.0f;
  const fs::path file = package(t.base / "made", "wide.qmtransition", wide, "p");
  const json before = t.ok("project_get");
  const auto refused = t.call("transition_effect_import", {{"path", file.string()}});
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(refused.value.dump().find("camera.perspective goes from 0.5 to 10 canvas heights"),
            std::string::npos)
      << refused.value.dump();
  EXPECT_EQ(t.ok("project_get"), before);
  // A file that isn't a package answers the reader's text.
  write_file(t.base / "fake.qmtransition", "PK not a zip");
  const auto fake =
      t.call("transition_effect_import", {{"path", (t.base / "fake.qmtransition").string()}});
  ASSERT_FALSE(fake.ok);
  EXPECT_NE(fake.value.dump().find("this .qmtransition isn't a package Quillmont can read"),
            std::string::npos)
      << fake.value.dump();
}

TEST(TransitionPreview, TwelveFramesOfTheWipeFromTheProjectOrItsPackage) {
  TestApp t;
  // A wipe from left to right over one second.
  ProjectEffect wipe;
  wipe.format = 1;
  wipe.id = qm_core::EffectId::random();
  wipe.name = "Wipe";
  wipe.duration = qm_core::Time::from_us(1'000'000);
  wipe.layers.push_back(
      {"Wipe", false, qm_core::model::transition_effect::EffectLayerKind::Mask{}});
  const json effect = qm_core::rec::to_tree(wipe);
  t.ok("project_new", {{"title", "Cuts"}});
  t.ok("command_execute",
       {{"call", {{"command", "transition_effect_add"}, {"args", {{"effect", effect}}}}}});

  const auto refused = t.call("transition_effect_preview", json::object());
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value.value("message", ""), "give the effect's path or id");
  const auto no_variant =
      t.call("transition_effect_preview", {{"id", wipe.id.to_string()}, {"variant", 3}});
  ASSERT_FALSE(no_variant.ok);
  EXPECT_NE(no_variant.value.dump().find("variant"), std::string::npos) << no_variant.value.dump();

  // The project's effect wins over a package that isn't there.
  const std::string strip = t.ok("transition_effect_preview",
                                 {{"id", wipe.id.to_string()}, {"path", "/nowhere.qmtransition"}});
  EXPECT_EQ(fs::path(strip).parent_path().filename(), "effect-previews");
  EXPECT_EQ(testing::run_child({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                "stream=width,height", "-of", "csv=p=0", strip})
                .out,
            "2304,108\n");
  const auto rgb = testing::run_child({"ffmpeg", "-v", "error", "-i", strip, "-f", "rawvideo",
                                       "-pix_fmt", "rgb24", "-"})
                       .out;
  ASSERT_EQ(rgb.size(), 2304u * 108u * 3u);
  const auto pixel = [&](int frame, int x, int y) {
    const auto* p =
        reinterpret_cast<const unsigned char*>(rgb.data()) + (y * 2304 + frame * 192 + x) * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(got[k] - want[k]) > 12) return false;
    return true;
  };
  // The first frame is still the outgoing picture (its disc on the left), the last already the
  // incoming one, at the middle of the frame.
  EXPECT_TRUE(near(pixel(0, 96, 54), {26, 58, 66}));
  EXPECT_TRUE(near(pixel(0, 60, 54), {232, 220, 196}));
  EXPECT_TRUE(near(pixel(11, 96, 54), {196, 114, 72}));
  EXPECT_TRUE(near(pixel(11, 150, 54), {28, 24, 32}));
  // Half way the wipe has passed the left of the frame and not yet its right.
  EXPECT_TRUE(near(pixel(6, 20, 10), {196, 114, 72}));
  EXPECT_TRUE(near(pixel(6, 180, 10), {26, 58, 66}));

  // Asked again, the kept strip is answered, not drawn again; the package of the same effect
  // shows the same strip.
  struct stat first{};
  ASSERT_EQ(::stat(strip.c_str(), &first), 0);
  EXPECT_EQ(t.ok("transition_effect_preview", {{"id", wipe.id.to_string()}}), strip);
  const fs::path file = package(t.base / "made", "wipe.qmtransition", wipe, std::string(100, 'p'));
  EXPECT_EQ(t.ok("transition_effect_preview", {{"path", file.string()}}), strip);
  struct stat again{};
  ASSERT_EQ(::stat(strip.c_str(), &again), 0);
  EXPECT_EQ(first.st_mtim.tv_nsec, again.st_mtim.tv_nsec);
  EXPECT_EQ(first.st_mtim.tv_sec, again.st_mtim.tv_sec);
}

}  // namespace
}  // namespace qm_desktop
