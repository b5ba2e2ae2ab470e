// "Make focus keys" sent by a tool without points takes them from the recording's pointer.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools_support.hpp"

namespace tools_focus_bake_test {

using nlohmann::json;
using qm_core::model::animation::AnimProp;
namespace focus = qm_core::model::focus;

TEST(FocusBake, KeysFollowThePointerWhenNoPointsAreSent) {
  const auto dir =
      std::filesystem::path(QM_TEST_WORK_DIR) / ("focus-bake-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto log = (dir / "input.json").string();
  // The pointer crosses from a fifth to four fifths of the way over the clip's second.
  std::ofstream(log) << R"({"moves":[[0,0.2,0.5],[1000000,0.8,0.5]]})";
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/rec/screen.mp4";
  m.kind = qm_core::model::media::MediaKind::video;
  m.duration = qm_core::Time{1'000'000};
  m.input = log;
  auto c = tools_support::clip_at(0, 1'000'000);
  c.kind = qm_core::model::clip::ClipKind::ScreenVideo;
  c.media_id = m.id;
  focus::Focus f;
  f.follow = focus::FocusFollow::Pointer;
  f.smoothing = 0;
  c.focus = f;
  auto project = tools_support::project_with({c});
  project.media.push_back(m);
  qm_core::edit::Document doc(project);

  const auto call =
      qm_mcp::dispatch::read_command("clip_focus_bake_follow", {{"clip_id", c.id.to_string()}});
  ASSERT_TRUE(call) << call.error();
  const auto answer = qm_mcp::dispatch::run_edit_command(*call, doc);
  ASSERT_TRUE(answer) << answer.error();
  const auto& baked = *doc.project().timeline.find_clip(c.id);
  EXPECT_EQ(baked.focus->follow, focus::FocusFollow::Off) << "following became keys";
  std::vector<std::pair<std::int64_t, float>> xs;
  for (const auto& k : baked.keyframes)
    if (k.property == AnimProp::FocusX) xs.emplace_back(k.time.us, k.value);
  std::ranges::sort(xs);
  ASSERT_GE(xs.size(), 2u);
  // A straight move: its two ends are the keys that stay.
  EXPECT_EQ(xs.front().first, 0);
  EXPECT_NEAR(xs.front().second, 0.2f, 1e-5);
  EXPECT_EQ(xs.back().first, 1'000'000);
  EXPECT_NEAR(xs.back().second, 0.8f, 1e-5);
}

}  // namespace tools_focus_bake_test
