// The camera bubble from the program's side: the page's pieces written into the recording's
// media folder, the stop waiting for the page's report, and the safety copy kept when the
// final file never comes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "capture/camera.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace capture_camera_test {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// A file that can't be opened reads as an empty string, so the checks that a file is absent use
// fs::exists instead.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are in place before the caller's next line runs.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A project folder with its media folder and an open bubble window, which camera_start needs:
// without that window it refuses to record.
struct Bubble {
  Bubble() {
    fs::create_directories(media);
    t.shell.open_window(shell::WindowConfig{"camera-bubble", "", "Camera", 200, 200});
  }
  // The order of these fields matters: media is built from t.base and camera from media, all
  // before the constructor's body makes the folder.
  testing::TestApp t;
  fs::path media = t.base / "Rec.qmproj" / "media";
  fs::path camera = media / "camera.mp4";
};

TEST(CameraBubble, PiecesAreWrittenOnlyIntoAMediaFolderAtTheirOffsets) {
  Bubble b;
  const std::string file = (b.media / "camera.safety.mp4").string();
  b.t.ok("camera_bubble_chunk", {{"path", file}, {"offset", 0}, {"data", "aGVsbG8gd29ybGQ="}});
  EXPECT_EQ(read_all(file), "hello world");
  // A piece past the end leaves the gap zero-filled; one at 0 starts the file again.
  b.t.ok("camera_bubble_chunk", {{"path", file}, {"offset", 13}, {"data", "IQ=="}});
  // The first piece is 11 bytes long, so one written at offset 13 leaves bytes 11 and 12 as zeros
  // and ends the file at 14. The length is spelled out because a plain literal would be cut at its
  // first zero.
  EXPECT_EQ(read_all(file), std::string("hello world\0\0!", 14));
  b.t.ok("camera_bubble_chunk", {{"path", file}, {"offset", 0}, {"data", "YWI="}});
  EXPECT_EQ(read_all(file), "ab");

  // The first three rows have good data and a bad path: outside the media folder, an extension in
  // capitals, an extension that isn't taken. The last two have a good path and bad base64: a
  // foreign character, then missing padding.
  const std::pair<json, std::string> refused[] = {
      {{{"path", (b.t.base / "camera.mp4").string()}, {"offset", 0}, {"data", "YWI="}},
       "not a recording's media folder"},
      {{{"path", (b.media / "camera.MP4").string()}, {"offset", 0}, {"data", "YWI="}},
       "not a recording's media folder"},
      {{{"path", (b.media / "camera.mkv").string()}, {"offset", 0}, {"data", "YWI="}},
       "not a recording's media folder"},
      {{{"path", file}, {"offset", 0}, {"data", "YW*="}}, "a damaged piece"},
      {{{"path", file}, {"offset", 0}, {"data", "YWI"}}, "a damaged piece"},
  };
  for (const auto& [args, error] : refused) {
    const auto got = b.t.call("camera_bubble_chunk", args);
    ASSERT_FALSE(got.ok) << args.dump();
    EXPECT_EQ(got.value["message"], error) << args.dump();
  }
  // A piece at offset 0 starts the file again, so a damaged one has to be refused before the file
  // is opened. Otherwise the "ab" written earlier would be lost.
  EXPECT_EQ(read_all(file), "ab");
  const auto missing = b.t.call("camera_bubble_done", {{"path", (b.media / "none.webm").string()}});
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.value["message"], "the camera file is missing");
  EXPECT_FALSE(b.t.call("camera_bubble_done", {{"path", b.media.string() + "/sub.mov"}}).ok);
  // Reports while no bubble records are taken and change nothing.
  b.t.ok("camera_bubble_started", {{"ms", 5}});
  b.t.ok("camera_bubble_failed", {{"error", "no camera"}});
  EXPECT_EQ(b.t.ok("camera_list").is_array(), true);
}

TEST(CameraBubble, TheStopWaitsForThePagesFileAndItsStartTime) {
  Bubble b;
  auto recording = capture::camera_start(*b.t.app, "default", b.camera);
  ASSERT_TRUE(recording) << recording.error();
  const auto safety = b.media / "camera.safety.mp4";
  // Only the camera's own events are gathered. Starting sends a single one, addressed to the
  // bubble's window, and its payload is the path of the safety copy, not of the final file.
  std::vector<std::pair<std::string, json>> sent;
  for (const auto& e : b.t.shell.events())
    if (e.name.starts_with("camera:")) {
      EXPECT_EQ(e.label, std::optional<std::string>("camera-bubble"));
      sent.emplace_back(e.name, e.payload);
    }
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, json>>{{"camera:record", safety.string()}}));

  write_file(safety, "partial");
  // The stop blocks until the page reports or 20 s pass, so it runs on a thread of its own while
  // this one plays the page.
  auto stop = std::async(std::launch::async, [&] { return capture::camera_stop(*recording, 20s); });
  b.t.ok("camera_bubble_started", {{"ms", 1234}});
  // The file must be there before it is reported, as camera_bubble_done refuses a path with no
  // file behind it.
  write_file(b.camera, "the whole take");
  b.t.ok("camera_bubble_done", {{"path", b.camera.string()}});
  const auto take = stop.get();
  ASSERT_TRUE(take) << take.error();
  // The start time is the 1234 the page reported, and the path is the final file. Once that has
  // arrived the safety copy is removed.
  EXPECT_EQ(*take, (capture::CameraTake{b.camera, 1234}));
  EXPECT_FALSE(fs::exists(safety));
  EXPECT_EQ(b.t.shell.events().back().name, "camera:stop");
}

TEST(CameraBubble, AStopWithoutTheFileKeepsTheSafetyCopyOrSaysWhy) {
  struct Case {
    const char* name;
    std::string safety;  // empty: none
    std::optional<std::string> failure;
    // Without a value the stop must succeed with the safety copy; with one it must fail with
    // exactly this text.
    std::optional<std::string> error;
  };
  // The safety copy decides whether there is a take at all. The page's failure only changes the
  // wording of the error when nothing was kept: its own message replaces the general one.
  const Case cases[] = {
      {"silent page, safety copy", "kept so far", std::nullopt, std::nullopt},
      {"silent page, nothing kept", "", std::nullopt,
       "the camera bubble didn't send its recording"},
      {"failed page, safety copy", "kept so far", "the camera stopped", std::nullopt},
      {"failed page, nothing kept", "", "the camera stopped", "the camera stopped"},
  };
  for (const auto& c : cases) {
    Bubble b;
    auto recording = capture::camera_start(*b.t.app, "", b.camera);
    ASSERT_TRUE(recording) << c.name;
    if (!c.safety.empty()) write_file(b.media / "camera.safety.mp4", c.safety);
    if (c.failure) b.t.ok("camera_bubble_failed", {{"error", *c.failure}});
    // No start time is reported in these cases, so the take carries one of the program's own:
    // milliseconds since the epoch, no earlier than this moment.
    const auto before = std::chrono::system_clock::now();
    // The final file doesn't come in any of the cases, so the wait is kept short.
    const auto take = capture::camera_stop(*recording, 200ms);
    if (c.error) {
      ASSERT_FALSE(take) << c.name;
      EXPECT_EQ(take.error(), *c.error) << c.name;
      EXPECT_FALSE(fs::exists(b.camera)) << c.name;
      continue;
    }
    ASSERT_TRUE(take) << c.name << ": " << take.error();
    // The kept copy is answered under the final file's name, with its bytes unchanged.
    EXPECT_EQ(take->path, b.camera);
    EXPECT_EQ(read_all(b.camera), c.safety);
    EXPECT_GE(take->started_ms,
              static_cast<std::uint64_t>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch())
                      .count()));
  }
  // The extension is replaced whatever it was, and added when there is none, so the copy is an
  // .mp4 even beside a .webm.
  EXPECT_EQ(capture::safety_copy_path("/r/media/camera.webm"),
            fs::path("/r/media/camera.safety.mp4"));
  EXPECT_EQ(capture::safety_copy_path("/r/media/camera"), fs::path("/r/media/camera.safety.mp4"));
}

// After a crash the bubble's safety copy becomes the camera file, never over one that is there.
TEST(CameraBubble, ACrashedRecordingsSafetyCopyBecomesTheCameraFile) {
  // The steps share one folder and build on each other: no copy, an empty copy, a filled one, and
  // last a newer copy beside a camera file that already exists.
  testing::TestApp t;
  const fs::path media = t.base / "Rec.qmproj" / "media";
  fs::create_directories(media);
  const fs::path safety = media / "camera.safety.mp4";
  capture::restore_camera_file(media);
  EXPECT_FALSE(fs::exists(media / "camera.mp4")) << "no copy, no file";
  write_file(safety, "");
  capture::restore_camera_file(media);
  EXPECT_FALSE(fs::exists(media / "camera.mp4")) << "an empty copy is kept out";
  write_file(safety, "streamed");
  capture::restore_camera_file(media);
  EXPECT_EQ(read_all(media / "camera.mp4"), "streamed");
  // The copy is moved, not duplicated, so a second restore finds nothing to do.
  EXPECT_FALSE(fs::exists(safety));
  write_file(safety, "older");
  capture::restore_camera_file(media);
  EXPECT_EQ(read_all(media / "camera.mp4"), "streamed");
}

TEST(CameraBubble, WithoutTheBubbleWindowTheCameraIsntRecorded) {
  testing::TestApp t;
  const auto started = capture::camera_start(*t.app, "default", t.base / "media" / "camera.mp4");
  ASSERT_FALSE(started);
  // Which of the two refusals comes depends on whether the machine running the test has a camera.
  // In both cases no camera event may be sent.
  EXPECT_TRUE(started.error() == "no camera is connected" ||
              started.error() == "open the camera bubble to record the camera")
      << started.error();
  for (const auto& e : t.shell.events()) EXPECT_FALSE(e.name.starts_with("camera:"));
}

}  // namespace capture_camera_test
}  // namespace qm_desktop
