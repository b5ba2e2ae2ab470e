// slow_motion_status and render_frame's notes on the file host (flow worked out on lavapipe):
// which clips are reported, each one's state as its analysis goes from running to ready (or
// fails), the note a frame gets while Smooth slow motion is still analysed, and the refusals
// of the arguments.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/flow/cache.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "tools/frames/frame_tools.hpp"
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
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    ::setenv("QM_FLOW_CACHE", (dir_ / "flow").c_str(), 1);
    fs::create_directories(dir_ / "flow");
    flow::forget();
  }
  ~SlowMotion() override {
    // The flow worker ends by itself once nothing is queued.
    for (int i = 0; i < 600 && flow::worker_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(flow::worker_running());
  }
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  // A clip of a short video, slowed to half speed.
  std::string slowed_video(const char* slow_motion, const char* size = "64x36",
                           const char* name = "clip.mkv") {
    const fs::path file = dir_ / name;
    const auto made = qm_engine::encode::testing::run(
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
         std::string("testsrc2=s=") + size + ":r=30:d=1", "-c:v", "ffv1", "-y", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    const json added = call("media_add", {{"path", file.string()}, {"track", "broll"}});
    EXPECT_FALSE(is_error(added)) << first_text(added);
    const std::string id = first_json(added).at("added_clip_ids").at(0);
    EXPECT_FALSE(is_error(call("clip_set_speed", {{"clip_ids", {id}}, {"speed", 0.5}})));
    EXPECT_FALSE(
        is_error(call("clip_set_slow_motion", {{"clip_ids", {id}}, {"slow_motion", slow_motion}})));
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
  EXPECT_EQ(first_text(call("slow_motion_status", {{"wait", "yes"}})),
            "slow_motion_status: wait: invalid type: string \"yes\", expected a boolean");
  for (const json& args : {json{{"clip", "x"}}, json{{"clip_id", "not-a-uuid"}}}) {
    const json answer = call("slow_motion_status", args);
    ASSERT_TRUE(is_error(answer)) << args;
    EXPECT_TRUE(first_text(answer).starts_with("arguments: ")) << first_text(answer);
  }
  const std::string missing = qm_core::ClipId::random().to_string();
  const json answer = call("slow_motion_status", {{"clip_id", missing}});
  ASSERT_TRUE(is_error(answer));
  EXPECT_EQ(first_text(answer), qm_core::edit::CoreError::not_found("clip", missing).message());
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

TEST_F(SlowMotion, EachClipGoesFromRunningToReadyOrFails) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Slow"}})));
  EXPECT_EQ(first_json(call("slow_motion_status")),
            (json{{"ready", true}, {"clips", json::array()}}));

  const std::string clip = slowed_video("blend");
  // A named clip is reported whatever its slow motion; without a name only Smooth clips are.
  EXPECT_EQ(
      first_json(call("slow_motion_status", {{"clip_id", clip}})),
      (json{{"ready", true},
            {"clips",
             json::array({{{"clip_id", clip}, {"state", "not_needed"}, {"progress", 0.0}}})}}));
  EXPECT_EQ(first_json(call("slow_motion_status")),
            (json{{"ready", true}, {"clips", json::array()}}));

  ASSERT_FALSE(
      is_error(call("clip_set_slow_motion", {{"clip_ids", {clip}}, {"slow_motion", "smooth"}})));
  // Nothing is analysed yet: asking starts the analysis and answers it as running.
  EXPECT_EQ(first_json(call("slow_motion_status")),
            (json{{"ready", false},
                  {"clips",
                   json::array({{{"clip_id", clip}, {"state", "running"}, {"progress", 0.0}}})}}));
  // Waiting lets the flow worker finish every chunk the slowed part needs.
  EXPECT_EQ(
      first_json(call("slow_motion_status", {{"wait", true}})),
      (json{{"ready", true},
            {"clips", json::array({{{"clip_id", clip}, {"state", "ready"}, {"progress", 1.0}}})}}));
  const auto p = project();
  const auto media = p.timeline.clips.at(0).media_id.value();
  const auto source = flow::source(media);
  ASSERT_TRUE(source && source->plan);
  for (const std::int64_t c :
       flow::chunks_for_clip(p, p.timeline.clips.at(0), source->plan->frame_us))
    EXPECT_TRUE(flow::has_chunk({media, c}, dir_ / "flow")) << c;

  // A picture under 16 px a side gets no flow: its clip fails, and the project isn't ready.
  const std::string tiny = slowed_video("smooth", "8x8", "tiny.mkv");
  const json both = first_json(call("slow_motion_status", {{"wait", true}}));
  EXPECT_EQ(both,
            (json{{"ready", false},
                  {"clips",
                   json::array({{{"clip_id", clip}, {"state", "ready"}, {"progress", 1.0}},
                                {{"clip_id", tiny}, {"state", "failed"}, {"progress", 0.0}}})}}));
}

TEST_F(SlowMotion, RenderFrameNotesSmoothSlowMotionStillBeingAnalysed) {
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Slow"}})));
  slowed_video("smooth");
  const auto p = project();
  // A wait that runs out before the flow comes in.
  EXPECT_EQ(
      qm_mcp::frames::smooth_note(p, qm_core::Time{100'000}, true, std::chrono::nanoseconds(0)),
      " (Smooth slow motion still analysing after 45 s; showing Blend)");
  const auto caption = [&](json args) {
    const json r = call("render_frame", std::move(args));
    EXPECT_FALSE(is_error(r)) << r.dump();
    return r.at("content").at(1).at("text").get<std::string>();
  };
  EXPECT_EQ(
      caption({{"time", 0.1}, {"width", 320}}),
      "Frame at 0.10 s, 320 px wide. (Smooth slow motion still analysing; showing Blend — pass "
      "wait_for_smooth: true or check slow_motion_status)");
  EXPECT_EQ(caption({{"time", 0.1}, {"width", 320}, {"wait_for_smooth", true}}),
            "Frame at 0.10 s, 320 px wide.");
  // The flow is now in memory: no note without the wait either.
  EXPECT_EQ(caption({{"time", 0.1}, {"width", 320}}), "Frame at 0.10 s, 320 px wide.");
  // Later in the clip another chunk is needed, not asked for yet; once the clip is Blend there
  // is nothing to analyse.
  EXPECT_NE(qm_mcp::frames::smooth_note(p, qm_core::Time{1'500'000}, false, {}), "");
  ASSERT_FALSE(
      is_error(call("clip_set_slow_motion", {{"clip_ids", {p.timeline.clips.at(0).id.to_string()}},
                                             {"slow_motion", "blend"}})));
  EXPECT_EQ(qm_mcp::frames::smooth_note(project(), qm_core::Time{1'500'000}, false, {}), "");
}

}  // namespace tools_slow_motion_test
