// slow_motion_status on the file host: which clips it reports, the state of each from the flow
// cache, and the refusals of its arguments.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/flow/cache.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_slow_motion_test {

namespace fs = std::filesystem;
namespace flow = qm_engine::flow;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

class SlowMotion : public ::testing::Test {
 protected:
  SlowMotion() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE", "QM_FLOW_CACHE"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    ::setenv("QM_FLOW_CACHE", (dir_ / "flow").c_str(), 1);
    fs::create_directories(dir_ / "flow");
    flow::forget();
  }
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  // A clip of a short video, slowed to half speed.
  std::string slowed_video(const char* slow_motion) {
    const fs::path file = dir_ / "clip.mkv";
    const auto made = qm_engine::encode::testing::run(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=64x36:r=30:d=1", "-c:v", "ffv1",
         "-y", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    const json added = call("media_add", {{"path", file.string()}, {"track", "broll"}});
    EXPECT_FALSE(is_error(added)) << first_text(added);
    const std::string id = first_json(added).at("added_clip_ids").at(0);
    EXPECT_FALSE(is_error(call("clip_set_speed", {{"clip_ids", {id}}, {"speed", 0.5}})));
    EXPECT_FALSE(is_error(call("clip_set_slow_motion", {{"clip_ids", {id}}, {"slow_motion", slow_motion}})));
    return id;
  }
  qm_core::model::project::Project project() {
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }

  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

TEST_F(SlowMotion, RefusalsOfItsArguments) {
  const json none = call("slow_motion_status");
  ASSERT_TRUE(is_error(none));
  // The host's own text for a missing project.
  EXPECT_EQ(first_text(none), "No project is open. Call project_new or project_open first.");
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Slow"}})));
  for (const json& args : {json{{"clip", "x"}}, json{{"wait", "yes"}}, json{{"clip_id", "not-a-uuid"}}}) {
    const json answer = call("slow_motion_status", args);
    ASSERT_TRUE(is_error(answer)) << args;
    EXPECT_TRUE(first_text(answer).starts_with("arguments: ")) << first_text(answer);
  }
  const std::string missing = qm_core::ClipId::random().to_string();
  const json answer = call("slow_motion_status", {{"clip_id", missing}});
  ASSERT_TRUE(is_error(answer));
  EXPECT_EQ(first_text(answer),
            qm_core::edit::CoreError::not_found("clip", missing).message());
}

TEST(SlowMotionEntry, SchemaIsTheRecordsWithoutItsDocumentKeys) {
  const json list = qm_mcp::dispatch::tools_list();
  json schema;
  for (const json& e : list.at("tools"))
    if (e.at("name") == "slow_motion_status") schema = e.at("inputSchema");
  EXPECT_FALSE(schema.contains("$schema"));
  EXPECT_FALSE(schema.contains("title"));
  EXPECT_EQ(schema.at("additionalProperties"), false);
  EXPECT_EQ(schema.at("description"),
            "Checks where Smooth slow motion's optical-flow analysis is for one clip or every\n"
            "Smooth clip in the project (starting any missing search in the background). Pass\n"
            "`wait: true` to wait until the analysis is ready before calling `render_frame`.");
  EXPECT_EQ(schema.at("properties").at("wait").at("default"), false);
}

TEST_F(SlowMotion, EachClipsStateFromTheFlowCache) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Slow"}})));
  EXPECT_EQ(first_json(call("slow_motion_status")), (json{{"ready", true}, {"clips", json::array()}}));

  const std::string blended = slowed_video("blend");
  // A named clip is reported whatever its slow motion; without a name only Smooth clips are.
  EXPECT_EQ(first_json(call("slow_motion_status", {{"clip_id", blended}})),
            (json{{"ready", true},
                  {"clips", json::array({{{"clip_id", blended}, {"state", "not_needed"}, {"progress", 0.0}}})}}));
  EXPECT_EQ(first_json(call("slow_motion_status")), (json{{"ready", true}, {"clips", json::array()}}));

  ASSERT_FALSE(is_error(call("clip_set_slow_motion", {{"clip_ids", {blended}}, {"slow_motion", "smooth"}})));
  // Nothing analyses flow in this build, so a clip whose chunks aren't cached won't get them.
  const json waiting = first_json(call("slow_motion_status", {{"wait", true}}));
  EXPECT_EQ(waiting, (json{{"ready", false},
                           {"clips", json::array({{{"clip_id", blended}, {"state", "failed"}, {"progress", 0.0}}})}}));

  // Once the cache holds every chunk the slowed part needs, the clip is ready.
  const auto p = project();
  const auto& clip = p.timeline.clips.at(0);
  const auto source = flow::source(clip.media_id.value());
  ASSERT_TRUE(source && source->plan);
  const auto chunks = flow::chunks_for_clip(p, clip, source->plan->frame_us);
  ASSERT_FALSE(chunks.empty());
  for (const std::int64_t c : chunks)
    std::ofstream(dir_ / "flow" / flow::chunk_file_name(source->stem, c)) << "x";
  EXPECT_EQ(first_json(call("slow_motion_status", {{"clip_id", blended}})),
            (json{{"ready", true},
                  {"clips", json::array({{{"clip_id", blended}, {"state", "ready"}, {"progress", 1.0}}})}}));
}

}  // namespace tools_slow_motion_test
