// zoom_auto: the zoom windows made from moments of clicks, and the tool on a screen recording
// with an input log, through the tool router.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/zoom/zoom_auto.hpp"
#include "tools_support.hpp"

namespace tools_zoom_auto_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using qm_mcp::zoom_auto::auto_zoom_windows;
using qm_mcp::zoom_auto::TimelineClick;
using qm_mcp::zoom_auto::ZoomWindow;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Times here are in microseconds, so a count of milliseconds times `ms` is a time: 10'000 * ms is
// 10 s.
constexpr std::int64_t ms = 1000;

// Expected windows run from 700 ms before a moment's first click to 1400 ms after its last. Clicks
// 2.5 s apart stay in one moment, while 3.05 s apart makes two. So 10, 12 and 14.5 s give 9.3 to
// 15.9 s, and 17.6 s, 3.1 s later, opens its own window at 16.9 s.
TEST(ZoomAutoWindows, MomentsPaddingAndBounds) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> clicks_ms;
    // The bounds of the clip on the timeline; no expected window reaches outside them.
    std::int64_t lo_ms, hi_ms;
    std::vector<std::pair<std::int64_t, std::int64_t>> windows_ms;
  };
  // A window cut short by a bound is stretched back to 2 s where there is room. A click at 59.5 s
  // gives 58.8 to 60 s, so its start moves back to 58 s. With the end at 12.2 s, a click at 12.1 s
  // would start at 10.2 s, but the window before it ends at 10.4 s, so it starts there and stays
  // 1.8 s long.
  const Case cases[] = {
      {"one click", {10'000}, 0, 60'000, {{9'300, 11'400}}},
      {"one moment, then a new one after 3.1 s",
       {10'000, 12'000, 14'500, 17'600},
       0,
       60'000,
       {{9'300, 15'900}, {16'900, 19'000}}},
      {"near the clip start", {200}, 0, 60'000, {{0, 2'000}}},
      {"near the clip end", {59'500}, 0, 60'000, {{58'000, 60'000}}},
      {"touching windows", {10'000, 13'100}, 0, 60'000, {{9'300, 11'400}, {12'400, 14'500}}},
      {"a gap just over 3 s", {10'000, 13'050}, 0, 60'000, {{9'300, 11'400}, {12'350, 14'450}}},
      {"moved earlier at the clip end: it starts where the first ends",
       {9'000, 12'100},
       0,
       12'200,
       {{8'300, 10'400}, {10'400, 12'200}}},
      {"out of order in the log", {14'500, 10'000, 12'000}, 0, 60'000, {{9'300, 15'900}}},
      {"clip shorter than two seconds", {500}, 0, 1'500, {{0, 1'500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TimelineClick> clicks;
    // All clicks of a case share one point, so the mean target must be that same point however
    // they are grouped.
    for (std::int64_t t : c.clicks_ms) clicks.push_back({t * ms, 0.25f, 0.75f});
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    for (const ZoomWindow& w : auto_zoom_windows(clicks, c.lo_ms * ms, c.hi_ms * ms, {})) {
      // The division loses nothing, as the inputs, padding and bounds are all whole milliseconds.
      got.emplace_back(w.start / ms, w.end / ms);
      EXPECT_FLOAT_EQ(w.x, 0.25f);
      EXPECT_FLOAT_EQ(w.y, 0.75f);
    }
    EXPECT_EQ(got, c.windows_ms);
  }
  // A moment over a zoom already there is left out; the mean of its clicks is the target.
  const auto windows = auto_zoom_windows(
      {{10'000 * ms, 0.2f, 0.4f}, {11'000 * ms, 0.6f, 0.8f}, {30'000 * ms, 0.5f, 0.5f}}, 0,
      60'000 * ms, {qm_core::Range{Time{29'000 * ms}, Time{29'500 * ms}}});
  // The click at 30 s would give 29.3 to 31.4 s, which overlaps the existing 29 to 29.5 s, so just
  // the pair at 10 and 11 s is left. Its target is (0.2 + 0.6) / 2 = 0.4 across and (0.4 + 0.8) /
  // 2 = 0.6 down.
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_FLOAT_EQ(windows[0].x, 0.4f);
  EXPECT_FLOAT_EQ(windows[0].y, 0.6f);
}

// Builds the project and its log on disk, and reads the project back out of a host to see what a
// tool call left behind.
class ZoomAuto : public ::testing::Test {
 protected:
  // A 60 s screen clip whose recording was clicked at 10 s and 30 s; the clip starts 5 s into
  // the timeline and 2 s into the recording. Two clicks at the ends of time lie outside it.
  Project recording(bool with_log) {
    const fs::path log = dir_ / "input.json";
    // Each row is press time, release time, x and y, with times in microseconds of the recording.
    // The stream is a temporary, so the file is closed and complete when this statement ends. The
    // last two rows hold the smallest and largest 64-bit times, which plain offset arithmetic
    // would overflow.
    std::ofstream(log) << R"({"clicks":[[10000000,10100000,0.2,0.3],[30000000,30100000,0.9,1.5],)"
                          R"([-9223372036854775808,0,0.5,0.5],)"
                          R"([9223372036854775807,9223372036854775807,0.5,0.5]]})";
    Project p = tools_support::project_with();
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = (dir_ / "screen.mp4").string();
    m.duration = Time{70'000 * ms};
    // Without this path the media has no log to read, even though the file is still written.
    if (with_log) m.input = log.string();
    p.media.push_back(m);
    Clip c = tools_support::clip_at(5'000 * ms, 60'000 * ms, TrackKind::Screen);
    c.media_id = m.id;
    c.source_in = Time{2'000 * ms};
    p.timeline.clips.push_back(c);
    // The camera clip shares the media, and with it the log, so its clicks must not add zooms of
    // their own. It needs a fresh id because the copy carries the screen clip's.
    Clip camera = c;
    camera.id = qm_core::ClipId::random();
    camera.track = TrackKind::Camera;
    camera.kind = qm_core::model::clip::ClipKind::CameraVideo;
    p.timeline.clips.push_back(camera);
    return p;
  }
  static Project project_of(qm_mcp::ToolHost& host, std::vector<std::string>* labels = nullptr) {
    // The project is reachable just inside the callback, so a copy is carried out. If the callback
    // never ran, `value()` throws and the test fails.
    std::optional<Project> copy;
    (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      // Labels are appended, so a caller that reuses its vector has to clear it first.
      if (labels)
        for (const auto& step : d.undo_steps()) labels->push_back(step.label);
      return json(nullptr);
    });
    return copy.value();
  }
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
};

// Covers one full call, then a repeat on the same host, where the zooms just added cover both
// moments.
TEST_F(ZoomAuto, AddsOneZoomPerMomentAsOneStepAndNotTwice) {
  qm_mcp::MemoryHost host(recording(true));
  const json first = qm_mcp::dispatch::call_tool(
      host, "zoom_auto", {{"strength", 10}, {"motion", "snap"}, {"follow_cursor", true}});
  ASSERT_FALSE(is_error(first)) << first_text(first);
  EXPECT_EQ(first_json(first).at("added"), 2);
  EXPECT_EQ(first_json(first).at("undo"), "Auto zoom");
  std::vector<std::string> labels;
  const Project p = project_of(host, &labels);
  // Two zooms but a single label: one undo takes back the whole call.
  EXPECT_EQ(labels, std::vector<std::string>{"Auto zoom"});
  ASSERT_EQ(p.timeline.zooms.size(), 2u);
  // The clicks at 10 s and 30 s of the recording are at 13 s and 33 s of the timeline.
  const auto& a = p.timeline.zooms[0];
  // The click lands at 5 + (10 - 2) = 13 s, and the padding of 0.7 s before and 1.4 s after gives
  // 12.3 to 14.4 s.
  EXPECT_EQ(a.range.start.us, 12'300 * ms);
  EXPECT_EQ(a.range.end.us, 14'400 * ms);
  EXPECT_FLOAT_EQ(a.target_x, 0.2f);
  // The strength of 10 that was asked for is held to the upper limit of 4.
  EXPECT_FLOAT_EQ(a.strength, 4.0f);
  EXPECT_EQ(a.motion, qm_core::model::zoom::ZoomMotion::snap);
  EXPECT_TRUE(a.follow_cursor);
  EXPECT_FLOAT_EQ(p.timeline.zooms[1].target_y, 1.0f);  // 1.5 held to the canvas

  const json again = qm_mcp::dispatch::call_tool(host, "zoom_auto", json::object());
  EXPECT_EQ(
      first_json(again),
      json::parse(R"j({"added":0,"note":"no clicks to zoom on (or they're already zoomed)"})j"));
  labels.clear();
  (void)project_of(host, &labels);
  // A call that adds nothing leaves no undo step, so the label of the first call is still the only
  // one.
  EXPECT_EQ(labels.size(), 1u);
}

TEST_F(ZoomAuto, ArgumentsReadAsGivenOrTheirDefaults) {
  struct Case {
    json args;
    float strength;
    qm_core::model::zoom::ZoomMotion motion;
    bool follow;
  };
  using M = qm_core::model::zoom::ZoomMotion;
  // Null counts as not given. Motion names match by exact case, and an unknown one falls back to
  // cinematic instead of failing, so "Snap" and "cut" both do. A strength of 0.5 is raised to the
  // lower limit of 1.
  const Case cases[] = {
      {json::object(), 1.8f, M::cinematic, false},
      {{{"motion", "Snap"}, {"strength", nullptr}}, 1.8f, M::cinematic, false},
      {{{"motion", "cut"}, {"strength", 0.5}, {"follow_cursor", nullptr}},
       1.0f,
       M::cinematic,
       false},
      {{{"motion", "whip"}, {"strength", 2.5}}, 2.5f, M::whip, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Each case needs its own host: zooms left by an earlier case would cover the moments, and
    // nothing would be added.
    qm_mcp::MemoryHost host(recording(true));
    ASSERT_FALSE(is_error(qm_mcp::dispatch::call_tool(host, "zoom_auto", c.args)));
    const auto zooms = project_of(host).timeline.zooms;
    // Stops here when nothing was added, since the checks below index the first zoom.
    ASSERT_FALSE(zooms.empty());
    EXPECT_FLOAT_EQ(zooms[0].strength, c.strength);
    EXPECT_EQ(zooms[0].motion, c.motion);
    EXPECT_EQ(zooms[0].follow_cursor, c.follow);
  }
  // Values of the wrong kind are refused, naming them, and add nothing.
  for (const auto& [args, text] : std::vector<std::pair<json, std::string>>{
           {{{"strength", "2"}},
            "zoom_auto: strength: invalid type: string \"2\", expected a number"},
           {{{"follow_cursor", "yes"}},
            "zoom_auto: follow_cursor: invalid type: string \"yes\", expected a boolean"}}) {
    qm_mcp::MemoryHost host(recording(true));
    EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "zoom_auto", args)), text);
    EXPECT_TRUE(project_of(host).timeline.zooms.empty());
  }
  // Without an input log, and on camera clips, there is nothing to zoom on.
  qm_mcp::MemoryHost bare(recording(false));
  const json none = qm_mcp::dispatch::call_tool(bare, "zoom_auto", json::object());
  // Having nothing to zoom on is an ordinary answer with a count of 0, not an error.
  EXPECT_EQ(first_json(none).at("added"), 0);
  EXPECT_TRUE(project_of(bare).timeline.zooms.empty());
}

}  // namespace tools_zoom_auto_test
