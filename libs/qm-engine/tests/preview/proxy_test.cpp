// Proxy footage: a 1920x1080 clip becomes at most 1280x720 with its rotation kept (read back by
// ffprobe), small footage is copied at its own size, a stopped copy leaves no file and a killed
// one only its own, the sizes the rules give, and the preview draws from the proxy
// only while it is asked to.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

#include "encode/media_tools.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/engine/encode/proxy_file.hpp"
#include "qm/engine/preview/proxy.hpp"
#include "qm/engine/preview/stream.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::preview {
namespace {

using namespace std::chrono_literals;
using namespace qm_engine::scene::testing;
namespace fs = std::filesystem;
namespace tools = qm_engine::encode::testing;

// Footage filmed turned: the rotation is set while remuxing (ffmpeg writes it on a stream copy).
fs::path footage(const fs::path& dir, const char* name, const char* size) {
  const fs::path plain = dir / (std::string(name) + ".plain.mp4"), file = dir / name;
  auto r = tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                       std::string("testsrc2=s=") + size + ":r=30:d=2", "-c:v", "mpeg4", "-q:v",
                       "5", "-y", plain.native()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = tools::run({"ffmpeg", "-v", "error", "-i", plain.native(), "-c", "copy", "-metadata:s:v:0",
                  "rotate=90", "-y", file.native()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  fs::remove(plain);
  return file;
}

std::optional<double> rotation_of(const nlohmann::json& stream) {
  for (const auto& side : stream.value("side_data_list", nlohmann::json::array()))
    if (side.contains("rotation")) return side["rotation"].get<double>();
  return std::nullopt;
}

TEST(Proxy, LargeFootageGetsASmallerCopyWithItsRotation) {
  const fs::path dir = tools::scratch_dir();
  const fs::path source = footage(dir, "big.mov", "1920x1080");
  const fs::path proxy = dir / "big-proxy.mp4";
  std::vector<double> steps;
  auto made =
      make_proxy(source, proxy, false, [&](double p) { steps.push_back(p); }, [] { return true; });
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, ProxyStatus::Written);

  const auto src_video = *tools::stream_of(tools::probe(source), "video");
  const auto info = tools::probe(proxy);
  const auto* video = tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  // No hardware encoder here: the last of the list.
  EXPECT_EQ(video->value("codec_name", ""), "vp9");
  EXPECT_EQ(video->value("width", 0), 1280);
  EXPECT_EQ(video->value("height", 0), 720);
  ASSERT_TRUE(rotation_of(src_video));
  EXPECT_EQ(rotation_of(*video), rotation_of(src_video));
  EXPECT_EQ(video->value("nb_frames", ""), src_video.value("nb_frames", ""));
  ASSERT_FALSE(steps.empty());
  EXPECT_TRUE(std::ranges::is_sorted(steps));
  EXPECT_EQ(steps.back(), 1.0);
}

TEST(Proxy, SmallFootageIsCopiedAtItsOwnSizeAndAStoppedCopyLeavesNoFile) {
  const fs::path dir = tools::scratch_dir();
  const fs::path small = footage(dir, "small.mov", "640x360");
  auto copied = make_proxy(small, dir / "small-proxy.mp4", false, {}, [] { return true; });
  ASSERT_TRUE(copied) << copied.error();
  const auto info = tools::probe(dir / "small-proxy.mp4");
  const auto* video = tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("width", 0), 640);
  EXPECT_EQ(video->value("height", 0), 360);

  const fs::path big = footage(dir, "big.mov", "1920x1080");
  const fs::path proxy = dir / "big-proxy.mp4";
  int frames = 0;
  auto stopped = make_proxy(big, proxy, false, {}, [&] { return ++frames < 10; });
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, ProxyStatus::Cancelled);
  EXPECT_FALSE(fs::exists(proxy));

  // A file with no video ends before its first frame.
  const fs::path tone = dir / "tone.m4a";
  ASSERT_EQ(
      tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=d=1", "-y", tone.native()})
          .exit_code,
      0);
  auto none = make_proxy(tone, dir / "tone-proxy.mp4", false, {}, [] { return true; });
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().starts_with("decode: ")) << none.error();
}

TEST(Proxy, TheSizeFitsTheLandscapeOrUprightBox) {
  struct Size {
    std::uint32_t w, h, want_w, want_h;
  };
  for (const Size c :
       {Size{3840, 2160, 1280, 720}, Size{2160, 3840, 720, 1280}, Size{2560, 1600, 1152, 720},
        Size{4096, 2160, 1280, 676}, Size{640, 360, 640, 360}, Size{1, 1, 2, 2}, Size{0, 0, 2, 2}})
    EXPECT_EQ(encode::proxy_size(c.w, c.h), std::pair(c.want_w, c.want_h)) << c.w << "x" << c.h;
}

// A copy killed halfway (SIGKILL: no clean-up runs) leaves at most its own file, which the job
// never takes for a proxy (it renames only what its copy finished); the next copy writes it whole.
TEST(Proxy, AKilledJobLeavesNoCompleteLookingFileAndTheNextOneWritesIt) {
  const fs::path dir = tools::scratch_dir();
  const fs::path big = footage(dir, "killed.mov", "1920x1080");
  const fs::path proxy = dir / "killed-proxy.mp4.part";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    int frames = 0;
    (void)make_proxy(big, proxy, false, {}, [&] {
      if (++frames == 20) {
        // Halfway through the copy: tell the test, then wait to be killed.
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        for (;;) ::pause();
      }
      return true;
    });
    ::_exit(3);  // finished without being killed
  }
  ::close(ready[1]);
  char byte = 0;
  const bool halfway = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(halfway) << "the job ended before it was halfway";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(fs::exists(dir / "killed-proxy.mp4"))
      << "a killed copy left a file under the proxy's own name";

  auto made = make_proxy(big, proxy, false, {}, [] { return true; });
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, ProxyStatus::Written);
  const auto info = tools::probe(proxy), source = tools::probe(big);
  const auto* video = tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("nb_frames", ""),
            tools::stream_of(source, "video")->value("nb_frames", ""));
}

// Draws nothing; notes the media path each frame was drawn from.
struct PathMaker final : FrameMaker {
  std::shared_ptr<std::mutex> mutex;
  std::shared_ptr<std::vector<std::string>> paths;
  std::expected<std::vector<std::uint8_t>, std::string> render_jpeg(const Project& p,
                                                                    std::int64_t t) override {
    {
      std::lock_guard lock(*mutex);
      paths->push_back(p.media.empty() ? "" : p.media[0].path);
    }
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 0);
    return encode_jpeg(rgba, 16, 16, 80, t);
  }
};

TEST(Proxy, ThePreviewDrawsFromTheProxyOnlyWhenAsked) {
  auto mutex = std::make_shared<std::mutex>();
  auto paths = std::make_shared<std::vector<std::string>>();
  StreamOptions o;
  o.width = 16;
  o.height = 16;
  o.make_frames = [=](std::uint32_t,
                      std::uint32_t) -> std::expected<std::unique_ptr<FrameMaker>, std::string> {
    auto m = std::make_unique<PathMaker>();
    m->mutex = mutex;
    m->paths = paths;
    return m;
  };
  PreviewStream stream(std::move(o));
  Project p = qm_core::model::project::new_project("proxies");
  add_video(p, add_media(p, "/footage/big.mp4", 1920, 1080, ms(2000)), clip::TrackKind::Screen, 0,
            ms(0), ms(2000));
  stream.send(SetProject{std::make_shared<const Project>(p)});
  const auto next = [&](std::uint64_t after) {
    auto poll = stream.latest()->wait_newer(after, 2000ms);
    return std::holds_alternative<Frame>(poll) ? std::get<Frame>(poll).sequence : after;
  };
  const std::map<std::string, std::string> proxies{{"/footage/big.mp4", "/cache/big-proxy.mp4"}};
  std::uint64_t seq = next(0);
  stream.send(SetProxies{proxies, true});
  seq = next(seq);
  stream.send(SetProxies{proxies, false});
  seq = next(seq);
  EXPECT_EQ(seq, 3u);
  std::lock_guard lock(*mutex);
  EXPECT_EQ(*paths, (std::vector<std::string>{"/footage/big.mp4", "/cache/big-proxy.mp4",
                                              "/footage/big.mp4"}));
  EXPECT_EQ(stream.stats().proxy_frames, 1u);
}

}  // namespace
}  // namespace qm_engine::preview
