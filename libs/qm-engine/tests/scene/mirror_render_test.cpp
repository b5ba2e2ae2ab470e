// Mirrored clips drawn on lavapipe: footage and pictures against ffmpeg's hflip and vflip of
// the same source, texts and shapes against the plain drawing turned over about the middle of
// the clip's box (worked out by hand from the box).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace mirror_render_test {

using namespace testing;
namespace fs = std::filesystem;
namespace ref = compositor::testing;
constexpr std::uint32_t W = 640, H = 360;

struct Flip {
  bool h, v;
  const char* name;
};
constexpr Flip kFlips[] = {
    {true, false, "left for right"}, {false, true, "top for bottom"}, {true, true, "both"}};

std::string flip_filters(const Flip& f) {
  std::string s = "null";
  if (f.h) s += ",hflip";
  if (f.v) s += ",vflip";
  return s;
}

class MirrorRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = qm_test::media::work_dir();
  }
  std::vector<std::uint8_t> draw_rgb(const Project& p, Time t) {
    frame = build_frame_scene(p, t, W, H);
    media = load_frame_media(frame, pool, *comp);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i)
      for (int c = 0; c < 3; ++c) rgb.push_back(rgba[i * 4 + std::size_t(c)]);
    return rgb;
  }
  // A lossless clip of a lavfi source, tagged BT.709.
  fs::path footage(const std::string& name, const std::string& source) {
    const auto path = dir / (name + ".mkv");
    qm_test::media::ffmpeg({"-f", "lavfi", "-i", source, "-vf", "format=yuv420p", "-c:v", "ffv1",
                            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                            "bt709", path.string()});
    return path;
  }

  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  fs::path dir;
  FrameScene frame;
  FrameMediaResult media;
};

// The plain frame turned over about the vertical line x = axis_x (pixel edges) and the
// horizontal line y = axis_y, inside the rectangle [x0, x1) x [y0, y1) (which the turn maps
// onto itself); outside it the plain frame as it is.
std::vector<std::uint8_t> turned_over(const std::vector<std::uint8_t>& plain, const Flip& f, int x0,
                                      int y0, int x1, int y1) {
  std::vector<std::uint8_t> out = plain;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const int sx = f.h ? x0 + x1 - 1 - x : x, sy = f.v ? y0 + y1 - 1 - y : y;
      for (int c = 0; c < 3; ++c)
        out[(std::size_t(y) * W + std::size_t(x)) * 3 + std::size_t(c)] =
            plain[(std::size_t(sy) * W + std::size_t(sx)) * 3 + std::size_t(c)];
    }
  return out;
}

// Pixels that differ by more than 40 in some channel.
int far_pixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int n = 0;
  for (std::size_t i = 0; i + 2 < std::min(a.size(), b.size()); i += 3)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > 40) {
        ++n;
        break;
      }
  return n;
}

// A recording filling the frame (the framed video) and a b-roll in the lower right quarter (a
// layer of the loop), each mirrored, against ffmpeg overlaying its own flips of the two files.
TEST_F(MirrorRender, FootageMatchesFfmpegFlips) {
  const auto big = footage("big", "testsrc2=s=640x360:r=25:d=0.4");
  const auto small = footage("small", "testsrc=s=320x180:r=25:d=0.4");
  for (const Flip& f : kFlips) {
    SCOPED_TRACE(f.name);
    Project p = qm_core::model::project::new_project("t");
    auto& screen = add_video(p, add_media(p, big.string(), W, H, ms(400)), clip::TrackKind::Screen,
                             0, ms(0), ms(1000));
    screen.transform.flip_h = f.h;
    screen.transform.flip_v = f.v;
    auto& broll = add_video(p, add_media(p, small.string(), 320, 180, ms(400)),
                            clip::TrackKind::Broll, 0, ms(0), ms(1000));
    broll.transform = {0.5f, 0.5f, 0.5f, 0.5f};
    broll.transform.flip_h = f.h;
    broll.transform.flip_v = f.v;
    const auto rgb = draw_rgb(p, ms(200));
    ASSERT_TRUE(media.camera_drawn);

    const auto out = dir / "ref.rgb";
    const std::string flips = flip_filters(f);
    ASSERT_TRUE(
        ref::run({"ffmpeg", "-v", "error", "-y", "-i", big.string(), "-i", small.string(), "-ss",
                  "0.2", "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-filter_complex",
                  "[0:v]format=yuv444p," + flips + "[a];[1:v]format=yuv444p," + flips +
                      "[b];[a][b]overlay=320:180:format=yuv444,"
                      "scale=in_color_matrix=bt709:in_range=tv,format=rgb24",
                  "-frames:v", "1", "-f", "rawvideo", out.string()}));
    const auto want = ref::read_file(out);
    ASSERT_EQ(want.size(), std::size_t{W} * H * 3);
    const double db = ref::psnr(rgb, want);
    EXPECT_GE(db, 35.0);
    RecordProperty(std::string("psnr_db_") + (f.h ? "h" : "") + (f.v ? "v" : ""),
                   std::to_string(db));
  }
}

// A picture drawn at its own size in the middle of the frame against ffmpeg's flip of the
// picture; the clip's rounded top-left corner goes with the picture.
TEST_F(MirrorRender, PictureMatchesFfmpegFlips) {
  const auto png = dir / "picture.png";
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=320x180:r=1", "-frames:v", "1", png.string()}));
  for (const Flip& f : kFlips) {
    SCOPED_TRACE(f.name);
    Project p = qm_core::model::project::new_project("t");
    p.background = "#000000";
    auto& m = add_media(p, png.string(), 320, 180, std::nullopt);
    m.kind = media::MediaKind::image;
    auto pic = clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, ms(0), ms(1000));
    pic.media_id = m.id;
    pic.transform = {0.25f, 0.25f, 0.5f, 0.5f};
    pic.transform.flip_h = f.h;
    pic.transform.flip_v = f.v;
    pic.content = clip::ClipContent{clip::ImageContent{}};
    p.timeline.clips.push_back(pic);
    const auto rgb = draw_rgb(p, ms(100));

    const auto out = dir / "ref.rgb";
    ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", png.string(), "-f", "lavfi", "-i",
                          "color=c=black:s=640x360", "-filter_complex",
                          "[0:v]format=rgb24," + flip_filters(f) +
                              "[p];[1:v]format=rgb24[bg];[bg][p]overlay=160:90,format=rgb24",
                          "-frames:v", "1", "-f", "rawvideo", out.string()}));
    const auto want = ref::read_file(out);
    ASSERT_EQ(want.size(), std::size_t{W} * H * 3);
    const double db = ref::psnr(rgb, want);
    EXPECT_GE(db, 35.0);
    RecordProperty(std::string("psnr_db_") + (f.h ? "h" : "") + (f.v ? "v" : ""),
                   std::to_string(db));
  }
}

struct DrawnCase {
  const char* name;
  std::function<clip::Clip()> make;
  // The box the mirror keeps in place, in pixels; turned a quarter round, the clip's own left
  // for right is the frame's top for bottom.
  int x0, y0, x1, y1;
  bool quarter_turn = false;
};

clip::Clip shape_clip(clip::ShapeKind kind, std::array<float, 4> box) {
  auto c = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, ms(0), ms(1000));
  clip::ShapeContent s;
  s.shape = kind;
  s.fill = "#FF8000";
  s.sides = 3;
  if (kind == clip::ShapeKind::rectangle) s.corners = std::array<float, 4>{60, 0, 0, 0};
  if (kind == clip::ShapeKind::line || kind == clip::ShapeKind::arrow) {
    s.stroke = "#FF8000";
    s.stroke_width = 12;
  }
  c.content = clip::ClipContent{s};
  c.transform = {box[0], box[1], box[2], box[3]};
  return c;
}

clip::Clip text_clip(std::array<float, 4> box) {
  auto c = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, ms(0), ms(1000));
  clip::TextContent t;
  t.text = "F7 Lr";
  t.size = 120;
  t.color = "#FFFFFF";
  t.align = clip::TextAlign::left;
  t.box_color = "";
  c.content = clip::ClipContent{t};
  c.transform = {box[0], box[1], box[2], box[3]};
  return c;
}

// Texts, shapes and a grouped shape: mirrored, each draws as its plain self turned over about
// the middle of its box. The boxes sit off the frame's middle (and off the middle of the text's
// own ink, which is left-aligned), so a drawing that is not moved shows. A square turned a
// quarter round mirrors left for right in its own axes, which on the frame is top for bottom.
TEST_F(MirrorRender, TextsAndShapesTurnOverAboutTheirBox) {
  // Box of x 0.125..0.625 and y 0.25..0.75 of 640 x 360: pixels 80..400, 90..270.
  const std::array<float, 4> box{0.125f, 0.25f, 0.5f, 0.5f};
  // A square of 180 px at 300..480, 90..270.
  const std::array<float, 4> square{300 / 640.0f, 0.25f, 180 / 640.0f, 0.5f};
  const std::vector<DrawnCase> cases = {
      {"text", [&] { return text_clip(box); }, 80, 90, 400, 270},
      {"triangle", [&] { return shape_clip(clip::ShapeKind::polygon, box); }, 80, 90, 400, 270},
      {"star", [&] { return shape_clip(clip::ShapeKind::star, box); }, 80, 90, 400, 270},
      {"arrow", [&] { return shape_clip(clip::ShapeKind::arrow, box); }, 80, 90, 400, 270},
      {"one round corner", [&] { return shape_clip(clip::ShapeKind::rectangle, box); }, 80, 90, 400,
       270},
      {"path",
       [&] {
         auto c = shape_clip(clip::ShapeKind::path, box);
         std::get<clip::ShapeContent>(*c.content).path = "M 0 0 L 100 0 L 0 100 Z";
         return c;
       },
       80, 90, 400, 270},
      {"grouped",
       [&] {
         auto c = shape_clip(clip::ShapeKind::arrow, box);
         c.group = clip::ClipGroup{qm_core::GroupId::random(), "g"};
         return c;
       },
       80, 90, 400, 270},
      {"turned arrow",
       [&] {
         auto c = shape_clip(clip::ShapeKind::arrow, square);
         c.transform.rotation = 90;
         return c;
       },
       300, 90, 480, 270, true},
      {"turned text",
       [&] {
         auto c = text_clip(square);
         std::get<clip::TextContent>(c.content.value()).size = 60;
         c.transform.rotation = 90;
         return c;
       },
       300, 90, 480, 270, true},
  };
  for (const auto& each : cases) {
    for (const Flip& f : kFlips) {
      SCOPED_TRACE(std::string(each.name) + ", " + f.name);
      Project p = qm_core::model::project::new_project("t");
      p.background = "#000000";
      p.timeline.clips.push_back(each.make());
      const auto plain = draw_rgb(p, ms(100));
      auto& c = p.timeline.clips.back();
      c.transform.flip_h = f.h;
      c.transform.flip_v = f.v;
      const auto mirrored = draw_rgb(p, ms(100));
      // Turned a quarter, the clip's left for right is the frame's top for bottom.
      const Flip on_frame = each.quarter_turn ? Flip{f.v, f.h, f.name} : f;
      const auto want = turned_over(plain, on_frame, each.x0, each.y0, each.x1, each.y1);
      int lit = 0;
      for (std::size_t i = 0; i < plain.size(); i += 3) lit += plain[i] > 128;
      ASSERT_GT(lit, 100) << "the plain drawing shows";
      // Edges may round a pixel the other way.
      EXPECT_LT(far_pixels(mirrored, want), 40) << "mirrored about the box's middle";
    }
  }
}

}  // namespace mirror_render_test
}  // namespace qm_engine::scene
