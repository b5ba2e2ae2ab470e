// A file may hold its clips in any order. Opened, the project is in the order edits keep, so an
// edit and its undo give back exactly the project that was opened, and saving it changes
// nothing more than that order.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package_test_support.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"

namespace qm_package_clip_order_test {

namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
namespace model = qm_core::model;
using namespace qm_package_test;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using qm_core::Time;

// Clips on two tracks and two lanes, written in a shuffled order.
Project shuffled_project() {
  Project p = sample_project();
  auto add = [&](ClipKind kind, TrackKind track, std::uint16_t lane, double start) {
    Clip c = Clip::make(kind, track, Time::from_secs(start), Time::from_secs(1));
    c.lane_index = lane;
    p.timeline.clips.push_back(c);
  };
  add(ClipKind::Title, TrackKind::Titles, 0, 0);
  add(ClipKind::Title, TrackKind::Titles, 0, 2);
  add(ClipKind::Title, TrackKind::Titles, 1, 1);
  add(ClipKind::Title, TrackKind::Titles, 1, 4);
  add(ClipKind::Shape, TrackKind::Shapes, 0, 5);
  add(ClipKind::Shape, TrackKind::Shapes, 2, 0.5);
  std::mt19937 random(31);
  std::shuffle(p.timeline.clips.begin(), p.timeline.clips.end(), random);
  return p;
}

std::string call_text(const std::string& command, const std::string& args) {
  return R"({"command":")" + command + R"(","args":)" + args + "}";
}

TEST(PackageClipOrder, EditAndUndoOnAShuffledFileGiveBackTheOpenedProject) {
  ScratchDir dir;
  const Project written = shuffled_project();
  write_bytes(dir / "project.json", rec::to_text(written, rec::Style::pretty));
  auto opened = pkg::open_project_package(dir.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  const Project start = opened->project;
  ASSERT_EQ(start.timeline.clips.size(), written.timeline.clips.size());
  EXPECT_TRUE(std::is_permutation(start.timeline.clips.begin(), start.timeline.clips.end(),
                                  written.timeline.clips.begin()));

  const std::string first = rec::to_text(written.timeline.clips[0].id);
  const std::string second = rec::to_text(written.timeline.clips[3].id);
  const std::vector<std::string> calls = {
      call_text("clip_move", R"({"clip_ids":[)" + first + R"(],"delta":250000})"),
      call_text("clip_delete", R"({"clip_ids":[)" + second + "]}"),
      call_text("clip_add_text", R"({"text":"Hi","start":7000000})"),
      call_text("clips_nudge", R"({"clip_ids":[)" + first + R"(],"dx":0.25})"),
  };
  for (const auto& text : calls) {
    SCOPED_TRACE(text);
    auto call = rec::from_text<qm_core::commands::CommandCall>(text);
    ASSERT_TRUE(call) << call.error().message;
    qm_core::edit::Document doc(start);
    auto applied = doc.apply(*call);
    ASSERT_TRUE(applied) << applied.error().message();
    ASSERT_FALSE(doc.project() == start);
    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(doc.project() == start);
    EXPECT_EQ(rec::to_text(doc.project()), rec::to_text(start));
  }

  // Saved and opened again, the project is the one first opened.
  ASSERT_TRUE(pkg::save_project_package(dir.path(), start).has_value());
  auto again = pkg::open_project_package(dir.path());
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_TRUE(again->project == start);
}

// A number beyond an f32 field's range in the file is refused when it opens, with the
// reader's message, instead of opening as an infinity that no save can write.
TEST(PackageClipOrder, AFileWithAFloatBeyondTheRangeIsRefusedAtOpen) {
  ScratchDir dir;
  Project p = sample_project();
  p.timeline.clips.push_back(
      Clip::make(ClipKind::Title, TrackKind::Titles, Time{}, Time::from_secs(1)));
  p.timeline.clips[0].speed = 1.5f;
  std::string text = rec::to_text(p, rec::Style::compact);
  const std::string speed = "\"speed\":1.5";
  const auto at = text.find(speed);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, speed.size(), "\"speed\":1e39");
  write_bytes(dir / "project.json", text);
  auto opened = pkg::open_project_package(dir.path());
  ASSERT_FALSE(opened.has_value());
  EXPECT_NE(opened.error().message().find("invalid value: floating point `1e39`, expected f32"),
            std::string::npos)
      << opened.error().message();
}

}  // namespace qm_package_clip_order_test
