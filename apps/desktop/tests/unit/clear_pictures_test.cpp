// Clearing code-layer pictures and downloaded models from the storage page: a picture that a
// saved project, the open one or a saved preset names stays in the gallery and the cache; the
// rest go from both, and a picture whose cached copy is already gone still goes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "qm/core/folders.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::write_file;
using testing::TestApp;

TEST(StorageClearPictures, OnlyPicturesNoProjectOrPresetNamesGo) {
  TestApp t;
  const fs::path gallery = qm_core::folders::videos_dir() / "Graphics pictures";
  const fs::path cached = qm_core::folders::cache_dir() / "code" / "pictures";
  const auto picture = [&](const std::string& name, std::size_t bytes, bool copy_cached) {
    write_file(gallery / name, std::string(bytes, 'p'));
    if (copy_cached) write_file(cached / name, std::string(bytes, 'p'));
  };
  picture("00000000000000a1.png", 100, true);   // a saved project's page shows it
  picture("00000000000000b2.png", 200, true);   // the open, never saved, project's
  picture("00000000000000c3.jpg", 300, true);   // a saved preset's
  picture("00000000000000d4.png", 400, true);   // nobody's
  picture("00000000000000e5.png", 500, false);  // nobody's, its cached copy already gone
  write_file(cached / "00000000000000f6.png", std::string(600, 'p'));  // nobody's, cache only
  write_file(
      qm_core::folders::presets_dir() / "Mine.json",
      R"({"clips": [{"kind": "code", "html": "<img src='code/pictures/00000000000000c3.jpg'>"}]})");

  const auto code_clip_showing = [&](const std::string& name) {
    t.ok("command_execute",
         {{"call",
           {{"command", "clip_add_code"},
            {"args", {{"html", "<img src=\"code/pictures/" + name + "\">"}, {"start", 0}}}}}});
  };
  t.ok("project_new", {{"title", "Saved"}});
  code_clip_showing("00000000000000a1.png");
  t.ok("project_save");
  t.ok("project_new", {{"title", "Open"}});
  code_clip_showing("00000000000000b2.png");

  EXPECT_EQ(t.ok("storage_clear_pictures"), 400 + 500 + 600);
  for (const auto* kept :
       {"00000000000000a1.png", "00000000000000b2.png", "00000000000000c3.jpg"}) {
    EXPECT_TRUE(fs::exists(gallery / kept)) << kept;
    EXPECT_TRUE(fs::exists(cached / kept)) << kept;
  }
  for (const auto* gone :
       {"00000000000000d4.png", "00000000000000e5.png", "00000000000000f6.png"}) {
    EXPECT_FALSE(fs::exists(gallery / gone)) << gone;
    EXPECT_FALSE(fs::exists(cached / gone)) << gone;
  }
  EXPECT_EQ(t.ok("storage_clear_pictures"), 0);
}

TEST(StorageClearModels, EveryFileGoesAndTheFoldersStay) {
  TestApp t;
  const fs::path models = t.base / "models";
  ::setenv("QM_MODELS", models.c_str(), 1);
  EXPECT_EQ(t.ok("storage_clear_models"), 0) << "no folder yet";
  write_file(models / "text/det.onnx", std::string(1234, 'm'));
  write_file(models / "lib/libruntime.so", std::string(66, 'l'));
  EXPECT_EQ(t.ok("storage_clear_models"), 1234 + 66);
  EXPECT_TRUE(fs::is_directory(models / "text"));
  EXPECT_TRUE(fs::is_empty(models / "text"));
  ::unsetenv("QM_MODELS");
}

}  // namespace
}  // namespace qm_desktop
