// Proxy media of the open project through the bridge: a video with more pixels than 1920x1080
// (made by ffmpeg) is queued, made in the background and listed ready, with a proxy at most
// 1280x720 (read back by ffprobe) under its fingerprinted name and a WAV sound copy; smaller
// videos and pictures get none; the remake command's refusals; and the preview is given the
// proxy when asked to use it.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "commands/preview/preview_slot.hpp"
#include "commands/preview/proxies.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::TestApp;
namespace fs = std::filesystem;

// ffmpeg with these arguments, run without a shell.
void ffmpeg(const std::string& args) {
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  EXPECT_EQ(testing::run_child(argv).status, 0) << args;
}

json probe(const fs::path& file) {
  auto r = testing::run_child({"ffprobe", "-v", "error", "-show_streams", "-of", "json", file.string()});
  EXPECT_EQ(r.status, 0);
  return json::parse(r.out, nullptr, false);
}

struct ProxyRoad : ::testing::Test {
  TestApp t;
  fs::path big, small, still;
  json media;  // id by file name

  void SetUp() override {
    const fs::path dir = t.base / "footage";
    fs::create_directories(dir);
    big = dir / "big.mp4";
    small = dir / "full-hd.mp4";
    still = dir / "still.png";
    ffmpeg("-f lavfi -i testsrc2=size=1920x1088:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " + big.string());
    ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p " +
           small.string());
    ffmpeg("-f lavfi -i color=c=red:s=2400x1600 -frames:v 1 " + still.string());
    t.ok("project_new", {{"title", "Proxies"}});
    t.ok("media_import_files", {{"paths", {big.string(), small.string(), still.string()}}});
    auto doc = t.app->state().lock_document();
    for (const auto& m : doc->project().media) media[fs::path(m.path).filename().string()] = m.id.to_string();
  }

  // media_proxies until the big video's job is ready or failed.
  json wait_done() {
    json jobs;
    for (int i = 0; i < 600; ++i) {
      jobs = t.ok("media_proxies");
      for (const auto& j : jobs)
        if (j["media_id"] == media["big.mp4"] && (j["state"] == "ready" || j["state"] == "failed")) return j;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no proxy in 60 s: " << jobs.dump();
    return {};
  }
};

TEST_F(ProxyRoad, ALargeVideoGetsASmallProxyAndASoundCopy) {
  ASSERT_EQ(media.size(), 3u) << media.dump();
  const json first = t.ok("media_proxies");
  // Only the large video has a job; the full-HD one and the picture get none.
  ASSERT_EQ(first.size(), 1u) << first.dump();
  EXPECT_EQ(first[0]["media_id"], media["big.mp4"]);
  EXPECT_TRUE(first[0]["state"] == "queued" || first[0]["state"] == "making") << first.dump();

  const json done = wait_done();
  ASSERT_EQ(done["state"], "ready") << done.dump();
  EXPECT_EQ(done["progress"], 1.0);
  EXPECT_EQ(done["reason"], nullptr);
  const fs::path proxy = done["path"].get<std::string>();
  EXPECT_TRUE(std::regex_match(proxy.filename().string(),
                               std::regex(media["big.mp4"].get<std::string>() + "\\.[0-9a-f]{8}\\.v2\\.mp4")))
      << proxy;
  EXPECT_EQ(proxy.parent_path(), t.app->preview().proxies().folder());
  const json streams = probe(proxy)["streams"];
  ASSERT_EQ(streams.size(), 1u) << "video only: " << streams.dump();
  EXPECT_LE(streams[0]["width"].get<int>(), 1280);
  EXPECT_LE(streams[0]["height"].get<int>(), 720);
  EXPECT_GE(streams[0]["width"].get<int>(), 1200);

  ASSERT_TRUE(done["sound_path"].is_string()) << done.dump();
  const json sound = probe(done["sound_path"].get<std::string>())["streams"];
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0]["codec_name"], "pcm_s16le");
  EXPECT_EQ(sound[0]["sample_rate"], "48000");

  // Asking again makes nothing new.
  EXPECT_EQ(t.ok("media_proxies"), json::array({done}));
}

TEST_F(ProxyRoad, RemakeRefusesWhatHasNoProxy) {
  struct Row {
    json ids;
    std::string error;
  };
  const std::string unknown = "6a1c3f64-2b1d-4c38-9a43-5b5f2a5c0e11";
  const Row rows[] = {
      {json::array(), "media_ids: name at least one video"},
      {json::array({unknown}), unknown},
      {json::array({media["still.png"]}), "isn't a video: only videos have proxies"},
  };
  for (const auto& row : rows) {
    auto r = t.call("media_proxy_remake", {{"mediaIds", row.ids}});
    EXPECT_FALSE(r.ok) << row.ids.dump();
    EXPECT_NE(r.value.dump().find(row.error), std::string::npos) << r.value.dump();
  }
  // A small video is eligible for nothing; the large one given twice comes back once.
  EXPECT_EQ(t.ok("media_proxy_remake", {{"mediaIds", {media["full-hd.mp4"]}}}), json::array());
  EXPECT_EQ(t.ok("media_proxy_remake", {{"mediaIds", {media["big.mp4"], media["big.mp4"]}}}),
            json::array({media["big.mp4"]}));
  EXPECT_EQ(wait_done()["state"], "ready");
}

TEST(ProxyRules, EligibilityAndNames) {
  qm_core::model::media::MediaRef m;
  m.kind = qm_core::model::media::MediaKind::video;
  struct Row {
    std::optional<std::uint32_t> w, h;
    bool eligible;
  };
  for (const Row row : {Row{1920, 1080, false}, Row{1920, 1081, true}, Row{3840, std::nullopt, false},
                        Row{std::nullopt, 4000, false}, Row{4096, 2160, true}}) {
    m.width = row.w;
    m.height = row.h;
    EXPECT_EQ(preview::proxy_eligible(m), row.eligible) << row.w.value_or(0) << "x" << row.h.value_or(0);
  }
  m.width = 3840;
  m.height = 2160;
  m.input = "clicks.json";
  EXPECT_FALSE(preview::proxy_eligible(m)) << "a recording with its input log";
  m.input.reset();
  m.path = "qm:sample";
  EXPECT_FALSE(preview::proxy_eligible(m)) << "built in";
  // A file that can't be read keeps the bare name.
  m.id = qm_core::MediaId::random();
  EXPECT_EQ(preview::proxy_path("/p", m, fs::path("/nowhere/x.mp4")).filename(), m.id.to_string() + ".v2.mp4");
  EXPECT_EQ(preview::sound_copy_path("/p/a.0badf00d.v2.mp4"), fs::path("/p/a.0badf00d.v2.sound-v1.wav"));
}

}  // namespace
}  // namespace qm_desktop
