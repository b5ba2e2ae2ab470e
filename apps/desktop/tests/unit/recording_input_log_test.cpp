// The input log a recording leaves beside each piece, as the editor reads it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "qm/capture/input_log.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/scene/recorded_clicks.hpp"
#include "qm/engine/scene/recorded_input.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
namespace scene = qm_engine::scene;

// A log as the recorder writes it, found beside its piece and read by the engine's readers.
TEST(RecordingInputLog, TheRecordersLogIsFoundBesideItsPieceAndReadBack) {
  testing::TempDir dir;
  const fs::path piece = dir.path() / "screen-1.mp4";
  std::ofstream(piece) << "";
  EXPECT_FALSE(qm_engine::probe::input_log_path(piece.string()));

  qm_capture::InputLog log;
  log.rect = {0, 0, 1920, 1080};
  log.moves = {{100'000, 0.25, 0.5}, {900'000, 0.75, 0.5}};
  log.clicks = {{800'000, 950'000, 0.5, 0.25, qm_capture::Button::right}};
  log.keys = {{1'200'000, "S", {"Ctrl"}}, {1'300'000, "Enter", {}}};
  const fs::path sidecar = dir.path() / "screen-1.input.json";
  std::ofstream(sidecar) << qm_capture::to_json(log).dump();

  const auto found = qm_engine::probe::input_log_path(piece.string());
  ASSERT_TRUE(found);
  EXPECT_EQ(fs::path(*found), sidecar);

  const auto clicks = scene::recorded_clicks(*found);
  ASSERT_TRUE(clicks);
  EXPECT_EQ(*clicks, (std::vector<scene::RecordedClick>{{800'000, 0.5f, 0.25f}}));
  EXPECT_EQ(scene::recorded_pointer(*found),
            (std::vector<scene::RecordedPointer>{{100'000, 0.25f, 0.5f}, {900'000, 0.75f, 0.5f}}));
  const auto input = scene::recorded_input(*found);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->keys, (std::vector<scene::RecordedKey>{{1'200'000, true, "Ctrl+S"},
                                                          {1'300'000, false, "Enter"}}));
}

// Recordings stored before each piece had its own log kept one "input.json" in their folder, and
// pieces recorded before the log's present form hold objects timed by "t_us": both still read.
TEST(RecordingInputLog, StoredRecordingsOfEarlierFormsStillRead) {
  testing::TempDir dir;
  const fs::path piece = dir.path() / "screen-1.mp4";
  std::ofstream(piece) << "";
  const fs::path folder_log = dir.path() / "input.json";
  std::ofstream(folder_log) << R"({"clicks":[[800000,900000,0.5,0.5]]})";
  const auto found = qm_engine::probe::input_log_path(piece.string());
  ASSERT_TRUE(found);
  EXPECT_EQ(fs::path(*found), folder_log);
  const auto clicks = scene::recorded_clicks(*found);
  ASSERT_TRUE(clicks);
  EXPECT_EQ(clicks->size(), 1u);

  const fs::path old = dir.path() / "screen-2.input.json";
  std::ofstream(old) << R"({"version":1,"rect":{"x":0,"y":0,"width":160,"height":90},
    "moves":[{"t_us":5,"x":0.5,"y":0.5}],"clicks":[{"t_us":700000,"x":0.25,"y":0.75,"button":"left"}],
    "keys":[{"t_us":9,"key":"Z","modifiers":["Ctrl","Shift"]}],"cursors":[]})";
  const auto old_clicks = scene::recorded_clicks(old.string());
  ASSERT_TRUE(old_clicks);
  EXPECT_EQ(*old_clicks, (std::vector<scene::RecordedClick>{{700'000, 0.25f, 0.75f}}));
  const auto old_input = scene::recorded_input(old.string());
  ASSERT_TRUE(old_input);
  EXPECT_EQ(old_input->keys, (std::vector<scene::RecordedKey>{{9, true, "Ctrl+Shift+Z"}}));
}

}  // namespace
}  // namespace qm_desktop
