// Posters of catalogue items and clip groups: JPEGs of the size the project's shape gives,
// kept in the cache under a name only the item and what it depends on make, cropped to what
// shows. Pictures are read back by ffmpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "commands/shots/poster_commands.hpp"
#include "commands/shots/poster_worker.hpp"
#include "qm/core/folders.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;
namespace fs = std::filesystem;

std::string probe(const fs::path& file) { return testing::probe_picture(file.string()); }

// ffmpeg's mean and highest luma of a picture file.
std::pair<double, double> luma(const fs::path& file) {
  const auto out =
      testing::run_child({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-vf",
                          "signalstats,metadata=print:file=-", "-f", "null", "-"})
          .out;
  std::smatch avg, max;
  std::regex_search(out, avg, std::regex(R"(YAVG=([0-9.]+))"));
  std::regex_search(out, max, std::regex(R"(YMAX=([0-9.]+))"));
  return {avg.empty() ? -1 : std::stod(avg[1]), max.empty() ? -1 : std::stod(max[1])};
}

struct PostersTest : ::testing::Test {
  void SetUp() override { t.ok("project_new", {{"title", "Posters"}}); }
  // The bytes of a picture command's answer, written to a file for ffmpeg.
  fs::path picture(const std::string& command, const json& args, const std::string& name) {
    auto reply = front::call_command(*t.app, base::IpcCall{command, args, "main"});
    EXPECT_TRUE(reply && reply->ok)
        << command << " " << args.dump() << ": " << (reply ? reply->json().dump() : "");
    const fs::path out = t.dir.path() / name;
    if (reply && reply->bytes) std::ofstream(out, std::ios::binary) << reply->bytes->bytes;
    return out;
  }
  TestApp t;
};

TEST_F(PostersTest, CataloguePostersAreDrawnOnceAndKept) {
  const fs::path first = picture("preset_poster", {{"presetId", "text.chrome"}}, "chrome.jpg");
  EXPECT_EQ(probe(first), "mjpeg,384,216\n");
  // The neutral dark canvas with the title in light letters on it.
  const auto [mean, highest] = luma(first);
  EXPECT_LT(mean, 90) << "mostly the dark poster canvas";
  EXPECT_GT(highest, 180) << "with bright letters on it";

  // Kept in the cache under the preset's name and a 16-digit key; asked again, the same bytes.
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(qm_core::folders::cache_dir() / "preset-posters"))
    kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                               std::regex(R"(text\.chrome-[0-9a-f]{16}\.jpg)")))
      << kept[0];
  std::ifstream a(first, std::ios::binary), b(kept[0], std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(a)), {}),
            std::string((std::istreambuf_iterator<char>(b)), {}));
  const fs::path again = picture("preset_poster", {{"presetId", "text.chrome"}}, "again.jpg");
  EXPECT_EQ(fs::file_size(again), fs::file_size(first));

  // A tile at a chosen moment is drawn afresh and kept nowhere.
  EXPECT_EQ(
      probe(picture("preset_tile_frame", {{"presetId", "text.chrome"}, {"at", 0}}, "tile.jpg")),
      "mjpeg,384,216\n");
  EXPECT_EQ(
      std::distance(fs::directory_iterator(qm_core::folders::cache_dir() / "preset-posters"), {}),
      1);

  // An id that isn't one plain name is refused by the catalogue and never becomes a path.
  const auto odd = t.call("preset_poster", {{"presetId", "../../escape"}});
  EXPECT_FALSE(odd.ok);
  EXPECT_FALSE(fs::exists(qm_core::folders::cache_dir() / "escape-"));
}

// Items that work on a video are drawn on the stand-in presenter when there is none to lay them on.
TEST_F(PostersTest, VideoItemsAreDrawnOnTheStandInPresenter) {
  for (const std::string id :
       {"presenter.corner_push", "presenter.tier_list", "graphic.template.before_after"}) {
    SCOPED_TRACE(id);
    const auto refused =
        t.call("command_execute",
               {{"call", {{"command", "preset_apply"}, {"args", {{"preset_id", id}}}}}});
    EXPECT_FALSE(refused.ok) << "an empty project has no video for it";
    const fs::path poster = picture("preset_poster", {{"presetId", id}}, id + ".jpg");
    EXPECT_EQ(probe(poster), "mjpeg,384,216\n");
    const auto [mean, highest] = luma(poster);
    EXPECT_GT(highest, 150) << "something bright over the dark canvas";
    EXPECT_GT(mean, 20);
  }
  // The project itself is left as it was.
  EXPECT_TRUE(t.ok("project_get", json::object())["timeline"]["clips"].empty());
}

TEST_F(PostersTest, GroupPosterNamesAMissingGroup) {
  const auto r = t.call("group_poster", {{"groupId", "4b6f8f7e-0000-4000-8000-000000000000"}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["code"], "shots.groupMissing");
  EXPECT_EQ(r.value["message"], "That group isn't in the project.");
}

TEST(PosterWorker, SizeFollowsTheShape) {
  struct Case {
    qm_core::model::project::Aspect aspect;
    std::uint32_t plain, cropped;
  };
  using A = qm_core::model::project::Aspect;
  for (const auto& c : std::vector<Case>{{A::wide(), 216, 432},
                                         {A::tall(), 682, 1366},
                                         {A::square(), 384, 768},
                                         {A::portrait(), 480, 960},
                                         {A::custom(21, 9), 164, 330}}) {
    auto p = qm_core::model::project::new_project("x");
    p.aspect = c.aspect;
    EXPECT_EQ(shots::poster_size(p, false), std::make_pair(384u, c.plain)) << c.aspect.fmt();
    EXPECT_EQ(shots::poster_size(p, true), std::make_pair(768u, c.cropped)) << c.aspect.fmt();
  }
}

// A 100 × 50 frame whose luma value at each pixel is its column, so a crop shows where it came
// from.
qm_engine::decode::DecodedFrame ramp() {
  qm_engine::decode::DecodedFrame f;
  auto planes = f.reshape(100, 50, false);
  for (std::uint32_t y = 0; y < 50; ++y)
    for (std::uint32_t x = 0; x < 100; ++x) planes[y * 100 + x] = static_cast<std::uint8_t>(x);
  std::fill(planes.begin() + 5000, planes.end(), 128);
  return f;
}

TEST(PosterWorker, CropKeepsWhatShowsWithAMargin) {
  using qm_core::model::clip::TrackKind;
  struct Box {
    float x, y, w, h, rotation;
    TrackKind track = TrackKind::Titles;
  };
  struct Case {
    const char* what;
    std::vector<Box> clips;
    std::uint32_t x0, width, height;  // 100 × 50 means left as it was
  };
  const std::vector<Case> cases = {
      {"no clips", {}, 0, 100, 50},
      {"only sound", {{0.4f, 0.4f, 0.2f, 0.2f, 0, TrackKind::Music}}, 0, 100, 50},
      // 0.2..0.6 each way, a margin of 0.024: columns 17.6 → 16 (even) to 62.4, rows 8.8 → 8
      // to 31.2.
      {"one box", {{0.2f, 0.2f, 0.4f, 0.4f, 0}}, 16, 46, 22},
      // Touching the edges: clamped to the frame.
      {"whole frame", {{0, 0, 1, 1, 0}}, 0, 100, 50},
      // A quarter turn on a 2:1 frame: 0.2 wide and 0.1 high covers 0.05 across and 0.4 down.
      {"turned", {{0.4f, 0.45f, 0.2f, 0.1f, 90}}, 46, 6, 24},
      // Under 2 pixels across once the margin is added.
      {"too thin", {{0.5101f, 0.5f, 0.0001f, 0.5f, 0}}, 0, 100, 50},
  };
  for (const auto& c : cases) {
    std::vector<qm_core::model::clip::Clip> clips;
    for (const auto& b : c.clips) {
      auto clip = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::Title, b.track,
                                                   {}, qm_core::Time{1000000});
      clip.transform.x = b.x;
      clip.transform.y = b.y;
      clip.transform.width = b.w;
      clip.transform.height = b.h;
      clip.transform.rotation = b.rotation;
      clips.push_back(clip);
    }
    auto f = ramp();
    shots::crop_to_content(f, clips);
    EXPECT_EQ(f.width(), c.width) << c.what;
    EXPECT_EQ(f.height(), c.height) << c.what;
    EXPECT_EQ(f.width() % 2 + f.height() % 2, 0u) << c.what;
    if (!f.empty()) {
      EXPECT_EQ(f.luma()[0], c.x0) << c.what;
    }
  }
}

}  // namespace
}  // namespace qm_desktop
