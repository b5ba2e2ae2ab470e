// Where the follow and mask tools key a tracked point, against where the engine's own renderer
// draws it. Footage made by ffmpeg carries a red square along a known path over grey noise; the
// video is placed turned, letterboxed, cover-fitted, in a moving group or under a moving camera,
// and every checked key is compared with the red square's centre in a frame the renderer drew
// of the same moment (found by its colour, so no placement maths of our own is involved).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/made_once.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace tools_follow_placement_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace clip = qm_core::model::clip;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::model::animation::AnimProp;
using qm_core::model::animation::Keyframe;
using qm_core::model::mask::LayerMask;
using qm_core::model::mask::MaskPoint;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

constexpr std::int64_t kSecond = 1'000'000;
constexpr int kW = 640, kH = 360;  // the footage, and the frames the renderer draws
constexpr double kSide = 60;

// The square's centre in the footage's pixels at t seconds, as ffmpeg is told to place it.
std::array<double, 2> centre_at(double t) {
  return {320 + 100 * (t - 1), 180 + 40 * std::sin(2 * (t - 1))};
}

// "square.mp4": 3 s at 30 fps of a red-orange checked square (red everywhere, so it is found
// by colour whole) moving over still grey noise, made once a run.
fs::path made(const std::string& name, const std::vector<std::string>& argv) {
  return qm_test::made_once::program_output(QM_TEST_WORK_DIR, name, argv);
}

const fs::path& footage() {
  static const fs::path file = [] {
    const fs::path bg =
        made("placement-bg.png",
             {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=gray:s=640x360,format=gray",
              "-vf", "geq=lum='255*random(1)'", "-frames:v", "1", "-y"});
    const std::string graph =
        "[1:v]format=rgb24,geq=r='255':g='70*mod(floor(X/6)+floor(Y/6),2)':b='0'[s];"
        "[0:v]format=rgb24[b];[b][s]overlay=x='320+100*(t-1)-30':y='180+40*sin(2*(t-1))-30':"
        "format=rgb:shortest=1,format=yuv420p";
    const fs::path out = made("placement-square.mp4", {"ffmpeg",
                                                       "-v",
                                                       "error",
                                                       "-loop",
                                                       "1",
                                                       "-framerate",
                                                       "30",
                                                       "-i",
                                                       bg.native(),
                                                       "-f",
                                                       "lavfi",
                                                       "-i",
                                                       "color=c=black:s=60x60:r=30",
                                                       "-filter_complex",
                                                       graph,
                                                       "-r",
                                                       "30",
                                                       "-t",
                                                       "3",
                                                       "-c:v",
                                                       "libx264",
                                                       "-crf",
                                                       "12",
                                                       "-pix_fmt",
                                                       "yuv420p",
                                                       "-y"});
    const auto probe =
        media_tools::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height,nb_frames", "-of", "csv=p=0", out.native()});
    EXPECT_EQ(probe.out.substr(0, 11), "640,360,90\n") << probe.out;
    return out;
  }();
  return file;
}

// The renderer's picture of a project at a moment, and where the red square lies in it.
class Frames {
 public:
  Frames() {
    qm_engine::gpu::testing::pin_lavapipe();
    auto made = qm_engine::export_::FrameRenderer::create(kW, kH);
    EXPECT_TRUE(made.has_value()) << (made ? "" : qm_engine::export_::to_text(made.error()));
    if (made) renderer_.emplace(std::move(*made));
  }
  struct Found {
    std::array<double, 2> centre{};  // canvas fractions
    std::array<double, 4> box{};     // the red pixels' left, top, right and bottom edges
    // The square's corners, clockwise: the red pixel farthest from the centre and its quarter
    // turns about the centre (turned in pixels, so on the canvas the square stays square).
    std::vector<std::array<double, 2>> corners;
    bool whole = false;  // clear of the frame's edges
  };
  std::optional<Found> square(const Project& project, std::int64_t t) {
    if (!renderer_) return std::nullopt;
    auto rgba = renderer_->render_rgba(project, t);
    EXPECT_TRUE(rgba.has_value()) << (rgba ? "" : qm_engine::export_::to_text(rgba.error()));
    if (!rgba) return std::nullopt;
    std::vector<std::array<int, 2>> red;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const auto* p =
            &(*rgba)[(static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4];
        if (p[0] > 150 && p[0] - std::max(p[1], p[2]) > 100) red.push_back({x, y});
      }
    if (red.size() < 50) return std::nullopt;
    double sx = 0, sy = 0;
    std::array<int, 4> edge{kW, kH, -1, -1};
    for (const auto& [x, y] : red) {
      sx += x + 0.5;
      sy += y + 0.5;
      edge = {std::min(edge[0], x), std::min(edge[1], y), std::max(edge[2], x),
              std::max(edge[3], y)};
    }
    const double n = static_cast<double>(red.size());
    const double cx = sx / n, cy = sy / n;
    std::array<double, 2> far{cx, cy};
    for (const auto& [x, y] : red)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > std::hypot(far[0] - cx, far[1] - cy))
        far = {x + 0.5, y + 0.5};
    Found f;
    f.centre = {cx / kW, cy / kH};
    f.box = {double(edge[0]) / kW, double(edge[1]) / kH, double(edge[2] + 1) / kW,
             double(edge[3] + 1) / kH};
    std::array<double, 2> d{far[0] - cx, far[1] - cy};
    for (int k = 0; k < 4; ++k) {
      f.corners.push_back({(cx + d[0]) / kW, (cy + d[1]) / kH});
      d = {-d[1], d[0]};
    }
    f.whole = edge[0] > 1 && edge[1] > 1 && edge[2] < kW - 2 && edge[3] < kH - 2;
    return f;
  }

 private:
  std::optional<qm_engine::export_::FrameRenderer> renderer_;
};

// A 16:9 project with the footage as a b-roll clip over the whole 3 s.
struct Placed {
  Project project = qm_core::model::project::new_project("Placement");
  ClipId video;
};

Placed with_video(const std::function<void(Project&, clip::Clip&)>& place) {
  Placed s;
  qm_core::model::media::MediaRef m;
  m.id = MediaId::random();
  m.path = footage().string();
  m.duration = Time{3 * kSecond};
  m.width = kW;
  m.height = kH;
  s.project.media.push_back(m);
  clip::Clip v = tools_support::clip_at(0, 3 * kSecond, clip::TrackKind::Broll);
  v.kind = clip::ClipKind::Broll;
  v.media_id = m.id;
  s.video = v.id;
  place(s.project, v);
  s.project.timeline.clips.push_back(v);
  return s;
}

Keyframe linear(AnimProp property, std::int64_t t, float value) {
  return Keyframe{property, Time{t}, value, qm_core::model::animation::easing::Linear{}};
}

// A camera that pans right, zooms in and rolls over the 3 s.
void moving_camera(Project& p) {
  clip::Clip cam = tools_support::clip_at(0, 3 * kSecond, clip::TrackKind::Effects);
  cam.kind = clip::ClipKind::Effect;
  cam.content = clip::ClipContent{clip::CameraContent{}};
  cam.keyframes = {linear(AnimProp::X, 0, -0.05f),    linear(AnimProp::X, 3 * kSecond, 0.08f),
                   linear(AnimProp::Scale, 0, 0.9f),  linear(AnimProp::Scale, 3 * kSecond, 1.2f),
                   linear(AnimProp::Rotation, 0, -6), linear(AnimProp::Rotation, 3 * kSecond, 9)};
  p.timeline.clips.push_back(cam);
}

struct PlacedCase {
  const char* name;
  std::function<void(Project&, clip::Clip&)> place;
};

std::vector<PlacedCase> placed_cases() {
  return {
      {"turned",
       [](Project&, clip::Clip& v) {
         v.transform.x = 0.2f;
         v.transform.y = 0.2f;
         v.transform.width = 0.6f;
         v.transform.height = 0.6f;
         v.keyframes = {linear(AnimProp::Rotation, 0, 20),
                        linear(AnimProp::Rotation, 3 * kSecond, 35)};
       }},
      {"letterboxed in a wide box",
       [](Project&, clip::Clip& v) {
         v.transform.x = 0.1f;
         v.transform.y = 0.25f;
         v.transform.width = 0.8f;
         v.transform.height = 0.5f;
       }},
      {"cover-fitted in a narrower box",
       [](Project&, clip::Clip& v) {
         v.transform.x = 0.15f;
         v.transform.y = 0.05f;
         v.transform.width = 0.7f;
         v.transform.height = 0.9f;
         v.fit = clip::ContentFit{clip::ImageFit::cover, 0.3f, 0};
       }},
      {"in a moving group",
       [](Project&, clip::Clip& v) {
         v.transform.x = 0.1f;
         v.transform.y = 0.1f;
         v.transform.width = 0.8f;
         v.transform.height = 0.8f;
         v.group = clip::ClipGroup{};
         v.group->id = qm_core::GroupId::random();
         clip::GroupMotion motion;
         motion.group = v.group->id;
         motion.rotation = 12;
         motion.keyframes = {linear(AnimProp::X, 0, -0.05f),
                             linear(AnimProp::X, 3 * kSecond, 0.05f)};
         v.group_motions = {motion};
       }},
      {"under a moving camera", [](Project& p, clip::Clip&) { moving_camera(p); }},
  };
}

// The region round the square at `at` in the clip's own space: the picture, where the drawn
// layer shows all of it; for a cover fit, the box of the square the renderer drew, read back
// into the clip's box (which a cover fit fills).
std::array<float, 4> region_of(const PlacedCase& c, const Placed& s, Frames& frames,
                               std::int64_t at) {
  const auto truth = centre_at(static_cast<double>(at) / kSecond);
  std::array<float, 4> r{static_cast<float>((truth[0] - kSide / 2) / kW),
                         static_cast<float>((truth[1] - kSide / 2) / kH),
                         static_cast<float>(kSide / kW), static_cast<float>(kSide / kH)};
  const auto& v = *s.project.timeline.find_clip(s.video);
  if (v.fit) {
    const auto drawn = frames.square(s.project, at);
    EXPECT_TRUE(drawn && drawn->whole) << c.name;
    if (!drawn) return r;
    const auto [x0, y0, x1, y1] = drawn->box;
    const auto& t = v.transform;
    r = {static_cast<float>((x0 - t.x) / t.width), static_cast<float>((y0 - t.y) / t.height),
         static_cast<float>((x1 - x0) / t.width), static_cast<float>((y1 - y0) / t.height)};
  }
  return r;
}

Project project_of(qm_mcp::MemoryHost& host) {
  std::optional<Project> p;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    p = d.project();
    return json();
  });
  return *p;
}

std::vector<Keyframe> keys_of(const clip::Clip& c, AnimProp prop) {
  std::vector<Keyframe> out;
  for (const auto& k : c.keyframes)
    if (k.property == prop) out.push_back(k);
  return out;
}

TEST(TrackedPlacement, FollowKeysTheLayerWhereTheRendererDrawsTheSquare) {
  Frames frames;
  constexpr std::int64_t at = kSecond;
  for (const auto& c : placed_cases()) {
    Placed s = with_video(c.place);
    const auto start = frames.square(s.project, at);
    ASSERT_TRUE(start && start->whole) << c.name;

    clip::Clip layer = tools_support::clip_at(0, 3 * kSecond, clip::TrackKind::Shapes);
    layer.kind = clip::ClipKind::Shape;
    layer.transform = {};
    layer.transform.x = 0.45f;
    layer.transform.y = 0.1f;
    layer.transform.width = 0.1f;
    layer.transform.height = 0.1f;
    qm_core::model::follow::Follow f;
    f.target = s.video;
    f.region = region_of(c, s, frames, at);
    f.at = Time{at};
    f.size = false;
    f.turn = false;
    f.smooth = 0;
    layer.follow = f;
    Project with_layer = s.project;
    with_layer.timeline.clips.push_back(layer);
    qm_mcp::MemoryHost host(with_layer);
    auto result =
        qm_mcp::dispatch::call_tool(host, "follow_track", json{{"clip_id", layer.id.to_string()}});
    ASSERT_FALSE(is_error(result)) << c.name << ": " << first_text(result);
    EXPECT_FALSE(first_json(result)["lost"].get<bool>()) << c.name;

    // The layer's centre keeps the offset from the drawn square it had at the key moment.
    const clip::Clip followed = *project_of(host).timeline.find_clip(layer.id);
    const auto xs = keys_of(followed, AnimProp::X), ys = keys_of(followed, AnimProp::Y);
    ASSERT_EQ(xs.size(), ys.size()) << c.name;
    ASSERT_GT(xs.size(), 30u) << c.name;
    const double off_x = 0.5 - start->centre[0], off_y = 0.15 - start->centre[1];
    double worst = 0, sum = 0;
    int checked = 0;
    for (std::size_t i = 0; i < xs.size(); i += 4) {
      const auto drawn = frames.square(s.project, xs[i].time.us);
      if (!drawn || !drawn->whole) continue;
      const double ex = (xs[i].value + 0.05 - off_x - drawn->centre[0]) * kW;
      const double ey = (ys[i].value + 0.05 - off_y - drawn->centre[1]) * kH;
      worst = std::max(worst, std::hypot(ex, ey));
      sum += std::hypot(ex, ey);
      ++checked;
    }
    std::printf(
        "[placement] follow_track, video %s: %d keys checked, mean %.2f px, worst %.2f px\n",
        c.name, checked, checked ? sum / checked : 0.0, worst);
    EXPECT_GE(checked, 6) << c.name;
    EXPECT_LT(sum / std::max(checked, 1), 1.5) << c.name;
    EXPECT_LT(worst, 3.0) << c.name;
  }
}

TEST(TrackedPlacement, FollowTurnsTheLayerWithATurningTarget) {
  // The target layer's own turn (keyed 20° to 35°) turns the follower with it.
  Frames frames;
  const auto cases = placed_cases();
  const auto& turned = cases[0];
  Placed s = with_video(turned.place);
  clip::Clip layer = tools_support::clip_at(0, 3 * kSecond, clip::TrackKind::Shapes);
  layer.kind = clip::ClipKind::Shape;
  layer.transform.width = 0.1f;
  layer.transform.height = 0.1f;
  qm_core::model::follow::Follow f;
  f.target = s.video;
  f.region = region_of(turned, s, frames, kSecond);
  f.at = Time{kSecond};
  f.turn = true;
  f.size = false;
  f.smooth = 0;
  layer.follow = f;
  s.project.timeline.clips.push_back(layer);
  qm_mcp::MemoryHost host(s.project);
  auto result = qm_mcp::dispatch::call_tool(
      host, "follow_track", json{{"clip_id", layer.id.to_string()}, {"direction", "forward"}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const auto turns = keys_of(*project_of(host).timeline.find_clip(layer.id), AnimProp::Rotation);
  ASSERT_GT(turns.size(), 20u);
  double worst = 0;
  for (const auto& k : turns) {
    const double layer_turn = 20 + 15 * static_cast<double>(k.time.us) / (3.0 * kSecond);
    worst = std::max(worst, std::abs(k.value - (layer_turn - (20 + 5))));  // 25° at 1 s
  }
  std::printf("[placement] follow_track turn with a turning layer: worst %.2f deg\n", worst);
  EXPECT_LT(worst, 1.5);
}

TEST(TrackedPlacement, ColorLayerMaskKeysStayOnTheDrawnSquare) {
  // The color layer's mask is drawn round the square as the renderer shows it (its four
  // corners); its tracked keys must stay centred on the square the renderer draws.
  Frames frames;
  constexpr std::int64_t at = kSecond / 2;
  const auto cases = placed_cases();
  for (const auto* c : {&cases[0], &cases[4]}) {
    Placed s = with_video(c->place);
    const auto start = frames.square(s.project, at);
    ASSERT_TRUE(start && start->whole) << c->name;
    clip::Clip color = tools_support::clip_at(0, 3 * kSecond, clip::TrackKind::Effects);
    color.kind = clip::ClipKind::Effect;
    color.lane_index = 1;
    color.content = clip::ClipContent(clip::ClipContent::ColorLayer{});
    LayerMask tint;
    tint.id = "tint";
    for (const auto& p : start->corners)
      tint.points.push_back(MaskPoint{static_cast<float>(p[0]), static_cast<float>(p[1])});
    color.masks = {tint};
    Project with_color = s.project;
    with_color.timeline.clips.push_back(color);
    qm_mcp::MemoryHost host(with_color);
    auto result = qm_mcp::dispatch::call_tool(host, "mask_track",
                                              json{{"clip_id", color.id.to_string()}, {"at", at}});
    ASSERT_FALSE(is_error(result)) << c->name << ": " << first_text(result);
    EXPECT_EQ(first_json(result)["followed_clip"], s.video.to_string()) << c->name;

    const LayerMask m = project_of(host).timeline.find_clip(color.id)->masks[0];
    ASSERT_GT(m.keys.size(), 30u) << c->name;
    double worst = 0;
    int checked = 0;
    for (std::size_t i = 0; i < m.keys.size(); i += 4) {
      const auto drawn = frames.square(s.project, m.keys[i].time.us);
      if (!drawn || !drawn->whole) continue;
      double mx = 0, my = 0;
      for (const auto& p : m.keys[i].points) {
        mx += p.x / 4.0;
        my += p.y / 4.0;
      }
      worst =
          std::max(worst, std::hypot((mx - drawn->centre[0]) * kW, (my - drawn->centre[1]) * kH));
      ++checked;
    }
    std::printf(
        "[placement] mask_track color layer over a video %s: %d keys checked, worst %.2f px\n",
        c->name, checked, worst);
    EXPECT_GE(checked, 6) << c->name;
    EXPECT_LT(worst, 3.0) << c->name;
  }
}

}  // namespace tools_follow_placement_test
