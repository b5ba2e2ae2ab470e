// Proxy media of the open project through the bridge: a video with more pixels than 1920x1080
// (made by ffmpeg) is queued, made in the background and listed ready, with a proxy at most
// 1280x720 (read back by ffprobe) under its fingerprinted name and a WAV sound copy; smaller
// videos and pictures get none; the remake command's refusals; and the preview is given the
// proxy when asked to use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "services/media_index.hpp"
#include "services/frame_watch.hpp"
#include "services/preview_slot.hpp"
#include "qm/core/folders.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/encode/proxy_stages.hpp"
#include "services/proxies.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace proxies_test {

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
  auto r =
      testing::run_child({"ffprobe", "-v", "error", "-show_streams", "-of", "json", file.string()});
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
    ffmpeg(
        "-f lavfi -i testsrc2=size=1920x1088:rate=25:duration=2 -f lavfi -i "
        "sine=frequency=440:duration=2 "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " +
        big.string());
    ffmpeg(
        "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=1 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p " +
        small.string());
    ffmpeg("-f lavfi -i color=c=red:s=2400x1600 -frames:v 1 " + still.string());
    t.ok("project_new", {{"title", "Proxies"}});
    t.ok("media_import_files", {{"paths", {big.string(), small.string(), still.string()}}});
    auto doc = t.app->state().lock_document();
    for (const auto& m : doc->project().media)
      media[fs::path(m.path).filename().string()] = m.id.to_string();
  }

  // media_proxies until `enough` holds for its answer, for up to 60 s; the last answer.
  template <class Enough>
  json proxies_until(Enough enough) {
    json jobs = t.ok("media_proxies");
    for (int i = 0; i < 600 && !enough(jobs); ++i) {
      std::this_thread::sleep_for(100ms);
      jobs = t.ok("media_proxies");
    }
    return jobs;
  }

  // media_proxies until the big video's job is ready or failed.
  json wait_done() {
    json done;
    const json jobs = proxies_until([&](const json& answer) {
      for (const auto& j : answer)
        if (j["media_id"] == media["big.mp4"] &&
            (j["state"] == "ready" || j["state"] == "failed")) {
          done = j;
          return true;
        }
      return false;
    });
    if (done.is_null()) ADD_FAILURE() << "no proxy in 60 s: " << jobs.dump();
    return done;
  }
};

TEST_F(ProxyRoad, ALargeVideoGetsASmallProxyAndASoundCopy) {
  ASSERT_EQ(media.size(), 3u) << media.dump();
  // A video's size comes from the media index after the import answers, and only then is it
  // known to need a proxy: on a busy machine the first ask can come before that.
  const json first = proxies_until([](const json& answer) { return !answer.empty(); });
  // Only the large video has a job; the full-HD one and the picture get none.
  ASSERT_EQ(first.size(), 1u) << first.dump();
  EXPECT_EQ(first[0]["media_id"], media["big.mp4"]);
  EXPECT_TRUE(first[0]["state"] == "queued" || first[0]["state"] == "making") << first.dump();

  const json done = wait_done();
  ASSERT_EQ(done["state"], "ready") << done.dump();
  EXPECT_EQ(done["progress"], 1.0);
  EXPECT_EQ(done["reason"], nullptr);
  const fs::path proxy = done["path"].get<std::string>();
  EXPECT_TRUE(std::regex_match(
      proxy.filename().string(),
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
  {
    // With the proxy and its sound copy made, nothing more is needed; without the sound copy the
    // sound is made again, and without the proxy the whole. The full-HD video and the picture
    // never need one.
    std::vector<qm_core::model::media::MediaRef> items;
    {
      auto doc = t.app->state().lock_document();
      items = doc->project().media;
    }
    auto& proxies = t.app->preview().proxies();
    const auto item = [&](const char* name) {
      return *std::ranges::find_if(items,
                                   [&](const auto& m) { return m.id.to_string() == media[name]; });
    };
    EXPECT_FALSE(proxies.needs_proxy(item("big.mp4")));
    EXPECT_FALSE(proxies.needs_proxy(item("full-hd.mp4")));
    EXPECT_FALSE(proxies.needs_proxy(item("still.png")));
    const fs::path sound = done["sound_path"].get<std::string>();
    const fs::path kept = sound.string() + ".kept";
    fs::rename(sound, kept);
    EXPECT_TRUE(proxies.needs_proxy(item("big.mp4")));
    fs::rename(kept, sound);
    EXPECT_EQ(proxies.proxy_status_entry(item("big.mp4"))->state, "ready");
    EXPECT_FALSE(proxies.proxy_status_entry(item("full-hd.mp4")));
  }

  // The storage page's measure of these caches is what find counts in the two folders (the
  // proxies and the footage descriptions, not their subfolders); clearing frees exactly that,
  // leaves none of those files and forgets the job, so the next ask makes the proxy again.
  const fs::path proxies = t.app->preview().proxies().folder();
  const fs::path described = qm_core::folders::cache_dir() / "media-describe";
  // The media index describes the imports in the background into the same folder; let it finish
  // so nothing lands there between the measure and the clearing.
  for (int i = 0;
       i < 600 && (t.app->media_index().worker_alive() || t.app->media_index().waiting() > 0); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(t.app->media_index().worker_alive()) << "the media index still works after 60 s";
  fs::create_directories(described / "deeper");
  std::ofstream(described / "a.json") << std::string(1234, 'x');
  std::ofstream(described / "deeper" / "not-counted.json") << "{}";
  const auto find_bytes = [](const fs::path& folder) {
    const auto r = testing::run_child(
        {"find", folder.string(), "-maxdepth", "1", "-type", "f", "-printf", "%s\n"});
    std::uint64_t total = 0;
    std::istringstream lines(r.out);
    for (std::uint64_t n; lines >> n;) total += n;
    return total;
  };
  const std::uint64_t expected = find_bytes(proxies) + find_bytes(described);
  EXPECT_GT(expected, 1234u);
  EXPECT_EQ(t.ok("storage_usage")["proxy_bytes"], expected);
  const std::uint64_t freed = t.ok("storage_clear_proxies").get<std::uint64_t>();
  EXPECT_EQ(freed, expected);
  EXPECT_EQ(find_bytes(proxies) + find_bytes(described), 0u);
  EXPECT_TRUE(fs::exists(described / "deeper" / "not-counted.json"))
      << "only the folder's own files go";
  EXPECT_EQ(t.ok("storage_usage")["proxy_bytes"], 0);
  EXPECT_EQ(wait_done()["state"], "ready");
  EXPECT_TRUE(fs::exists(proxy));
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

// A video cut off halfway (its index, written first, still says 4 s): its proxy comes out short
// of the media. With hardware decoding a second try follows; short again, the proxy is kept
// with its marker, and readiness takes the marker's word. Without the marker it stops short.
TEST(ProxyJob, AProxyShortOfItsMediaIsKeptWithItsMarkerAfterTheLastTry) {
  TestApp t;
  const fs::path dir = t.base / "footage";
  fs::create_directories(dir);
  const fs::path whole = dir / "whole.mp4", file = dir / "cut-off.mp4";
  ffmpeg(
      "-f lavfi -i testsrc2=size=2560x1600:rate=25:duration=4 -c:v libx264 -preset ultrafast "
      "-pix_fmt yuv420p "
      "-movflags +faststart " +
      whole.string());
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  for (const bool hardware : {true, false}) {
    qm_engine::decode::set_hw_decode_enabled(hardware);
    t.ok("project_new", {{"title", "Short"}});
    t.ok("media_import_files", {{"paths", {file.string()}}});
    json done;
    for (int i = 0; i < 600 && done.is_null(); ++i) {
      for (const auto& j : t.ok("media_proxies"))
        if (j["state"] == "ready" || j["state"] == "failed") done = j;
      if (done.is_null()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(done["state"], "ready") << done.dump();
    const fs::path proxy = done["path"].get<std::string>();
    const json video = probe(proxy)["streams"][0];
    EXPECT_EQ(video["codec_name"], "vp9");
    EXPECT_EQ(video["width"], 1152);
    EXPECT_EQ(video["height"], 720);
    EXPECT_EQ(probe(proxy)["streams"].size(), 1u) << "video only";
    EXPECT_FALSE(fs::exists(proxy.string() + ".part"));
    const fs::path marker = qm_engine::proxy::whole_marker_path(proxy);
    EXPECT_TRUE(fs::exists(marker)) << "kept short, marked";
    qm_core::model::media::MediaRef item;
    {
      auto doc = t.app->state().lock_document();
      item = doc->project().media.front();
    }
    ASSERT_TRUE(item.duration);
    EXPECT_EQ(item.duration->us, 4'000'000) << "the index's length";
    EXPECT_TRUE(preview::proxy_is_ready(proxy, item));
    EXPECT_FALSE(t.app->preview().proxies().needs_proxy(item));
    fs::remove(marker);
    EXPECT_FALSE(preview::proxy_is_ready(proxy, item)) << "2 s of 4 s";
    EXPECT_FALSE(fs::exists(proxy)) << "a proxy that stops short is deleted";
  }
  qm_engine::decode::set_hw_decode_enabled(true);
}

TEST(ProxyRules, EligibilityAndNames) {
  qm_core::model::media::MediaRef m;
  m.kind = qm_core::model::media::MediaKind::video;
  struct Row {
    std::optional<std::uint32_t> w, h;
    bool eligible;
  };
  for (const Row row :
       {Row{1920, 1080, false}, Row{1920, 1081, true}, Row{3840, std::nullopt, false},
        Row{std::nullopt, 4000, false}, Row{4096, 2160, true}}) {
    m.width = row.w;
    m.height = row.h;
    EXPECT_EQ(preview::proxy_eligible(m), row.eligible)
        << row.w.value_or(0) << "x" << row.h.value_or(0);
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
  EXPECT_EQ(preview::proxy_path("/p", m, fs::path("/nowhere/x.mp4")).filename(),
            m.id.to_string() + ".v2.mp4");
  EXPECT_EQ(preview::sound_copy_path("/p/a.0badf00d.v2.mp4"),
            fs::path("/p/a.0badf00d.v2.sound-v1.wav"));
}

}  // namespace proxies_test
}  // namespace qm_desktop

namespace qm_desktop::preview {
namespace proxies_test {

using namespace std::chrono_literals;

// Short limits: a tick of 50 ms, "waiting" after 300 ms without a frame, giving up after 1.5 s.
constexpr FrameWatchLimits kQuick{50ms, 300ms, 1500ms};

struct Report {
  double progress;
  bool waiting;
};

TEST(FrameWatch, LateFramesWaitSilentSourcesFailStopsAreHeard) {
  // A source whose first frame is held until the job has said it is waiting, then four frames
  // and the end (never given up on here). "Waiting" is said only once 300 ms have passed: the
  // test's clock starts before the watch's.
  {
    std::vector<Report> reports;
    std::promise<void> said_waiting;
    const std::shared_future<void> waited = said_waiting.get_future().share();
    const auto started = std::chrono::steady_clock::now();
    const auto r = watch_frames(
        [waited](const std::function<void(double)>& frame,
                 const std::function<bool()>&) -> CopyResult {
          waited.wait_for(60s);
          for (int i = 1; i <= 4; ++i) frame(i / 4.0);
          return qm_engine::preview::ProxyStatus::Written;
        },
        [&](double p, bool waiting) {
          if (waiting) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms)
                << "waiting before 300 ms have passed";
            if (std::ranges::none_of(reports, [](const Report& x) { return x.waiting; }))
              said_waiting.set_value();
          }
          reports.push_back({p, waiting});
          return true;
        },
        FrameWatchLimits{kQuick.tick, kQuick.waiting, 1h});
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(**r, qm_engine::preview::ProxyStatus::Written);
    EXPECT_TRUE(std::ranges::any_of(reports, [](const Report& x) { return x.waiting; }));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().progress, 1.0);
    EXPECT_FALSE(reports.back().waiting);
  }
  // A source that never answers: given up on, and its copy (still blocked) is left to end on
  // its own once it is let go.
  {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto saw_stop = std::make_shared<std::atomic<bool>>(false);
    const auto started = std::chrono::steady_clock::now();
    const auto r = watch_frames(
        [released, saw_stop](const std::function<void(double)>&,
                             const std::function<bool()>& keep_going) -> CopyResult {
          released.wait();
          saw_stop->store(!keep_going());
          return qm_engine::preview::ProxyStatus::Cancelled;
        },
        [](double, bool) { return true; }, kQuick);
    EXPECT_FALSE(r) << "a silent source is given up on";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    release->set_value();
    for (int i = 0; i < 1000 && !saw_stop->load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(saw_stop->load()) << "the copy left behind is told to stop";
  }
  // The job is no longer wanted: the copy hears it between frames and its answer comes back.
  {
    int reports = 0;
    const auto r = watch_frames(
        [](const std::function<void(double)>& frame,
           const std::function<bool()>& keep_going) -> CopyResult {
          for (int i = 0; i < 1000; ++i) {
            if (!keep_going()) return qm_engine::preview::ProxyStatus::Cancelled;
            frame(i / 1000.0);
            std::this_thread::sleep_for(5ms);
          }
          return qm_engine::preview::ProxyStatus::Written;
        },
        [&](double, bool) { return ++reports < 3; }, kQuick);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(**r, qm_engine::preview::ProxyStatus::Cancelled);
  }
}

// Frames coming without a pause (no tick passes without one): the progress is reported after
// every 15th frame, each report before the next frame is made, and once more, as 1, at the end;
// a stop answered at a report is heard before the next frame.
TEST(FrameWatch, ProgressIsReportedEveryFifteenthFrameAndAtTheEnd) {
  constexpr FrameWatchLimits never_silent{1h, 1h, 2h};
  for (const int stop_at : {0, 2}) {
    SCOPED_TRACE(stop_at);
    std::atomic<int> sent{0};
    std::vector<std::pair<double, int>>
        reports;  // the progress reported and the frames sent by then
    const auto r = watch_frames(
        [&](const std::function<void(double)>& frame,
            const std::function<bool()>& keep_going) -> CopyResult {
          for (int i = 1; i <= 47; ++i) {
            if (!keep_going()) return qm_engine::preview::ProxyStatus::Cancelled;
            sent = i;
            frame(i / 100.0);
          }
          return qm_engine::preview::ProxyStatus::Written;
        },
        [&](double p, bool waiting) {
          EXPECT_FALSE(waiting);
          reports.emplace_back(p, sent.load());
          return static_cast<int>(reports.size()) != stop_at;
        },
        never_silent);
    ASSERT_TRUE(r && *r);
    if (stop_at == 0) {
      EXPECT_EQ(**r, qm_engine::preview::ProxyStatus::Written);
      EXPECT_EQ(reports, (std::vector<std::pair<double, int>>{
                             {0.15, 15}, {0.30, 30}, {0.45, 45}, {1.0, 47}}));
    } else {
      EXPECT_EQ(**r, qm_engine::preview::ProxyStatus::Cancelled);
      EXPECT_EQ(reports, (std::vector<std::pair<double, int>>{{0.15, 15}, {0.30, 30}}));
      EXPECT_EQ(sent.load(), 30) << "no frame after the stop";
    }
  }
}

}  // namespace proxies_test
}  // namespace qm_desktop::preview

namespace qm_desktop::preview {
namespace proxies_test {

// Which tries a proxy job makes: the ends of its tries in turn, as a table.
TEST(ProxyJob, TriesAgainWithoutHardwareDecodingUnlessNoEncoderOpenedOrTheJobEnded) {
  using E = ProxyAttempt::End;
  struct Case {
    bool hardware;
    std::vector<E> ends;  // what each try gives
    std::vector<bool> want_tries;  // the hardware flag of each try made
    E want_end;
    int want_discards;
  } cases[] = {
      {false, {E::failed}, {false}, E::failed, 1},
      {false, {E::short_of_media}, {false}, E::short_of_media, 0},
      {true, {E::whole}, {true}, E::whole, 0},
      {true, {E::failed, E::whole}, {true, false}, E::whole, 1},
      {true, {E::failed, E::failed}, {true, false}, E::failed, 2},
      {true, {E::short_of_media, E::short_of_media}, {true, false}, E::short_of_media, 1},
      {true, {E::no_encoder}, {true}, E::no_encoder, 1},
      {true, {E::cancelled}, {true}, E::cancelled, 1},
      {true, {E::silent}, {true}, E::silent, 1},
  };
  for (const auto& c : cases) {
    std::vector<bool> tries;
    int discards = 0;
    const auto end = proxy_attempts(
        c.hardware,
        [&](bool hardware) {
          tries.push_back(hardware);
          return ProxyAttempt{c.ends[tries.size() - 1], "try " + std::to_string(tries.size())};
        },
        [&] { ++discards; });
    EXPECT_EQ(tries, c.want_tries) << c.hardware << " " << c.ends.size();
    EXPECT_EQ(end.end, c.want_end);
    EXPECT_EQ(end.text, "try " + std::to_string(tries.size())) << "the last try's text";
    EXPECT_EQ(discards, c.want_discards);
  }
}

}  // namespace proxies_test
}  // namespace qm_desktop::preview
