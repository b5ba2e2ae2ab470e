// Opening a package the reader has to mend: the mended project reaches the package at once,
// with the text it was opened from kept beside it, and the person gets the reader's note.
#include <gtest/gtest.h>

#include <fstream>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "support/child.hpp"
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
    t.ok("command_execute",
         {{"call",
           {{"command", "clip_add_text"},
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
  project.timeline.clips[0].keyframes = {animation::Keyframe{
      animation::AnimProp::X, qm_core::Time::from_us(5'000'000), 0.25f, {}, false}};
  std::ofstream(package / "project.json", std::ios::trunc)
      << qm_core::rec::to_text(project, qm_core::rec::Style::pretty);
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
  EXPECT_FALSE(after["metadata"].contains("recovery_notes") &&
               !after["metadata"]["recovery_notes"].empty());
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

// A package written before its videos were read for their turn: each such video is read as
// the package opens and written back turned; a video read before, a file that is missing and a
// built-in source stay as they were, and a sound path into the old sounds folder becomes the
// built-in sound it names.
TEST(OpenRepairs, VideosNeverReadForTheirTurnAreReadAndOldSoundPathsBecomeBuiltIn) {
  TempDir root;
  const fs::path plain = root.path() / "plain.mp4", turned = root.path() / "turned.mp4";
  ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "testsrc2=size=64x32:rate=10:duration=0.5", "-c:v", "mpeg4",
                                plain.string()})
                .status,
            0);
  ASSERT_EQ(
      testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", plain.string(),
                          "-c", "copy", "-metadata:s:v:0", "rotate=90", turned.string()})
          .status,
      0);
  const std::string stream_turn =
      testing::run_child({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream_side_data=rotation", "-of", "csv=p=0", turned.string()})
          .out;
  // ffprobe gives the display matrix's turn counter-clockwise; the project keeps it clockwise.
  const int turn = ((-std::stoi(stream_turn)) % 360 + 360) % 360;
  ASSERT_TRUE(turn == 90 || turn == 270) << stream_turn;

  fs::path package;
  {
    TestApp t(false, root.path());
    t.ok("project_new", {{"title", "Turned"}});
    package = fs::path(t.ok("project_save").get<std::string>());
  }
  auto loaded = qm_library::package::open_project_package(package);
  ASSERT_TRUE(loaded);
  auto project = std::move(loaded->project);
  using qm_core::model::media::MediaKind;
  using qm_core::model::media::MediaRef;
  const auto entry = [](const std::string& path, MediaKind kind) {
    MediaRef media;
    media.id = qm_core::MediaId::random();
    media.path = path;
    media.kind = kind;
    return media;
  };
  project.media.push_back(entry(turned.string(), MediaKind::video));        // never read
  MediaRef read_before = entry(turned.string(), MediaKind::video);          // read, kept upright
  read_before.width = 64;
  read_before.height = 32;
  project.media.push_back(read_before);
  project.media.push_back(entry((root.path() / "gone.mp4").string(), MediaKind::video));
  project.media.push_back(
      entry("/home/a/Quillmont/Sounds/whoosh-900ms-p100-s7.wav", MediaKind::audio));
  project.media.push_back(entry("/home/a/Quillmont/Sounds/not-a-sound.wav", MediaKind::audio));
  std::ofstream(package / "project.json", std::ios::trunc)
      << qm_core::rec::to_text(project, qm_core::rec::Style::pretty);

  TestApp t(false, root.path());
  const json opened = t.ok("project_open", {{"path", package.string()}});
  const json on_disk = read_json(package / "project.json");
  for (const json* media : {&opened["media"], &on_disk["media"]}) {
    ASSERT_EQ(media->size(), 5u) << media->dump();
    const json& now_read = (*media)[0];
    EXPECT_EQ(now_read.value("rotation", 0), turn) << now_read.dump();
    EXPECT_EQ(now_read["width"], 32);
    EXPECT_EQ(now_read["height"], 64);
    const json& kept = (*media)[1];
    EXPECT_EQ(kept.value("rotation", 0), 0) << kept.dump();
    EXPECT_EQ(kept["width"], 64);
    const json& gone = (*media)[2];
    EXPECT_FALSE(gone.contains("width") && !gone["width"].is_null()) << gone.dump();
    EXPECT_EQ((*media)[3]["path"], "qm:sfx/whoosh?ms=900&p=100&s=7");
    EXPECT_EQ((*media)[4]["path"], "/home/a/Quillmont/Sounds/not-a-sound.wav");
  }
  EXPECT_EQ(opened["media"], on_disk["media"]);
}

}  // namespace
}  // namespace qm_desktop
