// The slow-motion state the page shows beside a clip: nothing to make for a clip that isn't
// slowed smoothly, and no answer at all for a clip that is gone.
#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;

TEST(SlowMotionStatus, NotNeededForAPlainClipAndNullForNoClip) {
  testing::TestApp t;
  t.ok("project_new", {{"title", "Slow"}});
  t.ok("command_execute",
       {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "Title"}, {"start", 0}}}}},
        {"merge", nullptr}});
  const std::string id = t.ok("project_get")["timeline"]["clips"][0]["id"];
  EXPECT_EQ(t.ok("slow_motion_status", {{"clipId", id}}),
            (json{{"state", "not_needed"}, {"progress", 0}}));
  EXPECT_TRUE(
      t.ok("slow_motion_status", {{"clipId", "6f1d3c2a-0000-4000-8000-000000000000"}}).is_null());
  const auto bad = t.call("slow_motion_status", {{"clipId", "not-an-id"}});
  EXPECT_FALSE(bad.ok) << "the bridge refuses an id that isn't one";
}

}  // namespace
}  // namespace qm_desktop
