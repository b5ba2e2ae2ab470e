// Videos on the screens of device pages: the engine decodes the frames a render needs and the
// page shows the one of each moment; a video that can't be read leaves the page's own screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include "qm/core/catalog/code_catalog.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/engine/code/code_frames.hpp"
#include "qm/web/capture_thread.hpp"
#include "screen_videos.hpp"

namespace qm_web {
namespace {

namespace fs = std::filesystem;
using Frame = std::vector<std::uint8_t>;

constexpr std::uint32_t kW = 120, kH = 120;

class Frames final : public FrameSink {
 public:
  explicit Frames(std::shared_ptr<std::vector<Frame>> into) : into_(std::move(into)) {}
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    into_->push_back(qm_engine::code::straight_rgba(pixels, layout, kW, kH));
    return {};
  }
  std::expected<void, std::string> finish() override { return {}; }

 private:
  std::shared_ptr<std::vector<Frame>> into_;
};

TEST(ScreenVideos, NamesOfCachedVideosOnce) {
  const std::string page =
      R"(V = {"screen": "file:///c/code/pictures/0a1b.mp4", "b": "code/pictures/x.png", )"
      R"("c": "file:///c/code/pictures/0a1b.mp4,file:///c/code/pictures/Clip-2.MOV", "d": "code/pictures/.webm"})";
  EXPECT_EQ(screen_video_names(page),
            (std::vector<std::string>{"0a1b.mp4", "Clip-2.MOV", ".webm"}));
  EXPECT_TRUE(screen_video_names("no videos: code/pictures/a.jpg").empty());
  EXPECT_EQ(with_screen_videos("<p>code/pictures/a.jpg</p>", "/nowhere", "/nowhere", 30, 10),
            "<p>code/pictures/a.jpg</p>");
}

// A phone whose screen plays a video of one second red, one green and one blue, in 3D and in the
// 2D phone, laptop and browser mockups.
TEST(ScreenVideos, ThePhoneScreenShowsEachMomentOfTheVideo) {
  const fs::path work = fs::path(QM_TEST_WORK_DIR) / "screen-videos";
  fs::remove_all(work);
  const fs::path pictures = work / "code" / "pictures", folder = work / "code" / "phone";
  fs::create_directories(pictures);
  fs::create_directories(folder);
  const std::string video = (pictures / "0123abcd.mp4").string();
  const std::string make =
      "ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=96x192:r=10:d=1 -f lavfi -i "
      "color=c=lime:s=96x192:r=10:d=1 "
      "-f lavfi -i color=c=blue:s=96x192:r=10:d=1 -filter_complex concat=n=3:v=1:a=0 -pix_fmt "
      "yuv420p " +
      video;
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::ofstream(pictures / "broken.mp4") << "not a video";

  auto render = [&](const std::string& screen, const std::string& name,
                    const std::string& id = "3d-phone") {
    const auto* preset = qm_core::catalog::code_preset_by_id(id);
    if (!preset) return std::vector<Frame>{};
    std::map<std::string, std::string> values;
    for (const auto& v : preset->vars) values[v.name] = v.default_value;
    values["screen"] = "file://" + (pictures / screen).string();
    const std::string page =
        qm_core::logic::build_code_page(qm_core::logic::builtin_code_library(),
                                        *qm_core::catalog::code_page_template(id), values, 3);
    auto frames = std::make_shared<std::vector<Frame>>();
    PageRender r;
    r.folder = work / "code" / name;
    fs::create_directories(r.folder);
    r.html = with_screen_videos(page, r.folder, pictures, 2, 6);  // 0, 0.5 ... 2.5 s
    r.sink = std::make_unique<Frames>(frames);
    r.width = kW;
    r.height = kH;
    r.fps = 2;
    r.frames = 6;
    r.frame_seconds = 90;  // the first frame starts three.js; a loaded machine is slow at it
    auto done = capture_thread().render(std::move(r), 120);
    EXPECT_TRUE(done) << (done ? "" : done.error());
    return *frames;
  };

  const auto frames = render("0123abcd.mp4", "phone");
  ASSERT_EQ(frames.size(), 6u);
  // The screen's middle, once the phone faces the camera: the video's colour of that moment.
  auto middle = [&](const Frame& f) {
    const std::uint8_t* p = f.data() + (std::size_t(kH / 2) * kW + kW / 2) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const auto green = middle(frames[3]), blue = middle(frames[5]);
  EXPECT_GT(green[1], 150) << "1.5 s";
  EXPECT_LT(green[0], 80);
  EXPECT_GT(blue[2], 150) << "2.5 s";
  EXPECT_LT(blue[1], 80);
  // Frames stay within the render's folder, each decoded frame once.
  EXPECT_TRUE(fs::exists(work / "code" / "phone" / "screen" / "0" / "00000.png"));
  for (const char* id : {"phone-mockup", "laptop-mockup", "browser-mockup"}) {
    SCOPED_TRACE(id);
    const auto flat = render("0123abcd.mp4", id, id);
    ASSERT_EQ(flat.size(), 6u);
    EXPECT_GT(middle(flat[3])[1], 150) << "1.5 s";
    EXPECT_LT(middle(flat[3])[0], 80);
    EXPECT_GT(middle(flat[5])[2], 150) << "2.5 s";
    EXPECT_LT(middle(flat[5])[1], 80);
  }

  // A file that isn't a video gets no frames: the page keeps its own screen (the small app).
  const std::string broken =
      with_screen_videos("V = {\"screen\": \"file://" + (pictures / "broken.mp4").string() + "\"};",
                         work / "code" / "broken", pictures, 2, 6);
  EXPECT_NE(broken.find("window.qmScreenFrames = {};"), std::string::npos) << broken;
  EXPECT_FALSE(fs::exists(work / "code" / "broken" / "screen" / "0" / "00000.png"));
}

}  // namespace
}  // namespace qm_web
