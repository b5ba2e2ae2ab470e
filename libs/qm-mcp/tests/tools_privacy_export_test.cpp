// Private text found by the on-device reader, blurred with privacy_blur_add, and exported by the
// file host on the software GPU: in the exported frames, which ffmpeg decodes, the found text is
// blurred in every frame it shows in and the rest of its line is as sharp as in the recording.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "privacy_screen.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_privacy_export_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::is_error;

constexpr int kWidth = 320, kHeight = 180;

// The grey frame ffmpeg decodes at `seconds`, scaled to 320 × 180.
std::string grey_frame(const fs::path& file, double seconds) {
  const auto out = media_tools::run({"ffmpeg", "-v", "error", "-ss", fmt::format("{:.3f}", seconds),
                                     "-i", file.native(), "-frames:v", "1", "-vf",
                                     fmt::format("scale={}:{}", kWidth, kHeight), "-f", "rawvideo",
                                     "-pix_fmt", "gray", "-"});
  EXPECT_EQ(out.out.size(), static_cast<std::size_t>(kWidth * kHeight)) << out.err;
  return out.out;
}

// The spread of grey values inside a box given as fractions of the frame.
double spread(const std::string& grey, float x, float y, float w, float h) {
  const int x0 = static_cast<int>(x * kWidth), y0 = static_cast<int>(y * kHeight);
  const int x1 = static_cast<int>((x + w) * kWidth), y1 = static_cast<int>((y + h) * kHeight);
  double sum = 0, squares = 0;
  int n = 0;
  for (int r = std::max(y0, 0); r < std::min(y1, kHeight); ++r)
    for (int c = std::max(x0, 0); c < std::min(x1, kWidth); ++c) {
      const double v = static_cast<unsigned char>(grey[static_cast<std::size_t>(r * kWidth + c)]);
      sum += v, squares += v * v, ++n;
    }
  if (n == 0) return 0;
  const double mean = sum / n;
  return std::sqrt(std::max(squares / n - mean * mean, 0.0));
}

class PrivacyExport : public ::testing::Test {
 protected:
  PrivacyExport() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE", "QM_MODELS"}) {
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
  }
  static void SetUpTestSuite() {
    ASSERT_EQ(std::system(("sh " QM_AI_FETCH_MODELS " " QM_AI_TEST_MODELS)), 0);
  }
  void SetUp() override { ::setenv("QM_MODELS", QM_AI_TEST_MODELS, 1); }

  json ok(std::string_view name, json args) {
    json r = qm_mcp::dispatch::call_tool(host_, name, std::move(args));
    EXPECT_FALSE(is_error(r)) << name << ": " << r.dump();
    return r;
  }

  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  qm_mcp::offline::FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

TEST_F(PrivacyExport, TheFoundTextIsBlurredInEveryExportedFrameItShowsIn) {
  // An e-mail address from the start, a card number from 2 s on (privacy_screen.hpp).
  const fs::path video = dir_ / "screen.mkv";
  ASSERT_TRUE(privacy_screen::make_screen_recording(video));
  Project p = tools_support::project_with();
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = video.string();
  m.kind = qm_core::model::media::MediaKind::video;
  m.duration = Time{4'000'000};
  m.width = 640;
  m.height = 360;
  p.media.push_back(m);
  auto clip = tools_support::clip_at(0, 4'000'000, TrackKind::Screen);
  clip.media_id = m.id;
  p.timeline.clips.push_back(clip);
  auto made = qm_library::package::create_project_package(dir_ / "Projects", p);
  ASSERT_TRUE(made.has_value());
  ok("project_open", {{"path", made->string()}});

  const json found = first_json(ok("privacy_find", {{"clip_id", clip.id.to_string()}}));
  ASSERT_EQ(found["finds"].size(), 2u) << found.dump();
  ok("privacy_blur_add", {{"clip_id", clip.id.to_string()}});
  Project blurred;
  (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    blurred = d.project();
    return json(nullptr);
  });
  ASSERT_TRUE(blurred.timeline.clips.at(0).privacy_finds);
  const auto& finds = blurred.timeline.clips.at(0).privacy_finds->finds;
  ASSERT_EQ(finds.size(), 2u);

  const json exported =
      first_json(ok("export_video", {{"format", "webm"}, {"width", kWidth}, {"fps", 8}}));
  const fs::path file = exported.at("path").get<std::string>();
  // Each find's box, at each of its keys' moments and between them: blurred in the export, sharp
  // in the recording; the words left of the e-mail address stay as sharp as recorded.
  for (const auto& find : finds) {
    SCOPED_TRACE(find.label);
    const auto& key = find.keys.back();
    const bool card = find.kind == qm_core::model::clip::FindKind::card;
    for (double t : {card ? 2.6 : 0.6, 3.4}) {
      SCOPED_TRACE(t);
      const std::string recorded = grey_frame(video, t), shown = grey_frame(file, t);
      const double before = spread(recorded, key.x, key.y, key.w, key.h);
      const double after = spread(shown, key.x, key.y, key.w, key.h);
      EXPECT_GT(before, 30.0);
      EXPECT_LT(after, before * 0.6) << before << " → " << after;
    }
  }
  const auto& mail = finds[0].kind == qm_core::model::clip::FindKind::email ? finds[0] : finds[1];
  const float left = 30.0f / 640.0f, right = mail.keys.front().x - 0.01f;
  ASSERT_GT(right, left);
  const std::string recorded = grey_frame(video, 1.0), shown = grey_frame(file, 1.0);
  const double words_before = spread(recorded, left, 60.0f / 360, right - left, 34.0f / 360);
  const double words_after = spread(shown, left, 60.0f / 360, right - left, 34.0f / 360);
  EXPECT_GT(words_before, 30.0);
  EXPECT_GT(words_after, words_before * 0.7) << words_before << " → " << words_after;
}

}  // namespace tools_privacy_export_test
