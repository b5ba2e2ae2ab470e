// Opening a package the reader has to mend: the mended project reaches the package at once,
// with the text it was opened from kept beside it, and the person gets the reader's note.
#include <gtest/gtest.h>

#include <fstream>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::TestApp;

json read_json(const fs::path& file) {
  std::ifstream in(file);
  return json::parse(in);
}

TEST(OpenRepairs, AKeyframeOutsideItsClipIsPulledInAndWrittenBackKeepingTheOriginal) {
  TempDir root;
  fs::path package;
  {
    TestApp t(false, root.path());
    t.ok("project_new", {{"title", "Mended"}});
    t.ok("command_execute", {{"call", {{"command", "clip_add_text"},
                                       {"args", {{"text", "Late"}, {"start", 0}, {"duration", 1'000'000}}}}}});
    package = fs::path(t.ok("project_save").get<std::string>());
  }
  // A keyframe four seconds past the end of its one-second clip, written as another program
  // might have left it.
  auto loaded = qm_library::package::open_project_package(package);
  ASSERT_TRUE(loaded);
  auto project = std::move(loaded->project);
  ASSERT_EQ(project.timeline.clips.size(), 1u);
  namespace animation = qm_core::model::animation;
  project.timeline.clips[0].keyframes = {
      animation::Keyframe{animation::AnimProp::X, qm_core::Time::from_us(5'000'000), 0.25f, {}, false}};
  std::ofstream(package / "project.json", std::ios::trunc) << qm_core::rec::to_text(project, qm_core::rec::Style::pretty);
  const json before = read_json(package / "project.json");

  TestApp t(false, root.path());
  const json opened = t.ok("project_open", {{"path", package.string()}});
  const auto& notes = opened["metadata"]["recovery_notes"];
  ASSERT_EQ(notes.size(), 1u) << opened["metadata"].dump();
  EXPECT_EQ(notes[0], "Moved a keyframe that sat outside its clip back onto the clip.");

  // On disk before any edit: the keyframe on its clip, no notes kept, the opened text beside it.
  const json after = read_json(package / "project.json");
  const json& key = after["timeline"]["clips"][0]["keyframes"][0];
  EXPECT_LE(key["time"].get<std::int64_t>(), 1'000'000) << key.dump();
  EXPECT_EQ(key["value"], 0.25);
  EXPECT_FALSE(after["metadata"].contains("recovery_notes") && !after["metadata"]["recovery_notes"].empty());
  ASSERT_TRUE(fs::exists(package / "recovery" / "original-project.json"));
  EXPECT_EQ(read_json(package / "recovery" / "original-project.json"), before);

  // A package that needs nothing is left byte for byte as it was.
  const auto text_of = [](const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  t.ok("project_new", {{"title", "Other"}});
  const std::string clean = text_of(package / "project.json");
  const auto stamp = fs::last_write_time(package / "project.json");
  t.ok("project_open", {{"path", package.string()}});
  EXPECT_EQ(text_of(package / "project.json"), clean);
  EXPECT_EQ(fs::last_write_time(package / "project.json"), stamp);
}

}  // namespace
}  // namespace qm_desktop
