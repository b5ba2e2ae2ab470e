// A clip's named colour look on lavapipe: the look's numbers reach the video layer's grade
// (sliders, vignette, faded blacks, split tone), and a video drawn with a look matches ffmpeg's
// own filters for the same colour operations on the frame drawn without it.

#include <gtest/gtest.h>

#include <fstream>
#include <fmt/format.h>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "grade/grade_uniforms.hpp"

namespace qm_engine::compositor {
namespace {

namespace ref = compositor::testing;
using qm_core::model::clip::ColorGrade;

ColorGrade look(const char* name) {
  ColorGrade g;
  g.look = name;
  return g;
}

TEST(NamedLooks, TheLooksNumbersReachTheVideoGrade) {
  struct Case {
    const char* look;
    float brightness, contrast, saturation, warmth, vignette, faded, split;
  };
  // The look table's rows, as published for the looks.
  const Case cases[] = {
      {"teal-orange", 0, 0.1f, 0.25f, 0, 0.1f, 0, 0.7f},
      {"film", 0.02f, -0.08f, -0.12f, 0.12f, 0.25f, 0.12f, 0.15f},
      {"noir", -0.05f, 0.4f, -1, 0, 0.45f, 0, 0},
      {"none", 0, 0, 0, 0, 0, 0, 0},
      {"Warm", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    draw_list::Camera cam;
    grade::camera_grade_uniforms(cam, look(c.look), 1);
    EXPECT_FLOAT_EQ(cam.grade.x, c.brightness);
    EXPECT_FLOAT_EQ(cam.grade.y, c.contrast);
    EXPECT_FLOAT_EQ(cam.grade.z, c.saturation);
    EXPECT_FLOAT_EQ(cam.grade.w, c.warmth);
    EXPECT_FLOAT_EQ(cam.fx.x, c.vignette);
    EXPECT_FLOAT_EQ(cam.fx.w, c.faded);
    EXPECT_FLOAT_EQ(cam.tone.x, c.split);
  }
  // The sliders add to the look's numbers; a vignette below zero stops at none.
  ColorGrade g = look("film");
  g.contrast = 50;
  g.vignette = -100;
  draw_list::Camera cam;
  grade::camera_grade_uniforms(cam, g, 1);
  EXPECT_FLOAT_EQ(cam.grade.y, 0.42f);
  EXPECT_FLOAT_EQ(cam.fx.x, 0);
  // A grade drawn through its baked table takes the look in there, not a second time here.
  g.posterize = qm_core::model::clip::Posterize{};
  g.posterize->levels = 4;
  g.posterize->mix = 100;
  grade::camera_grade_uniforms(cam, g, 1);
  EXPECT_FLOAT_EQ(cam.grade.y, 0);
  EXPECT_FLOAT_EQ(cam.fx.w, 0);
  EXPECT_FLOAT_EQ(cam.tone.x, 0);
}

class NamedLookFrames : public gpu::testing::LavapipeTest {};

TEST_F(NamedLookFrames, LooksMatchFfmpegsFiltersForTheSameOperations) {
  constexpr std::uint32_t W = 160, H = 90;
  const auto dir = ref::work_dir();
  // The test picture pressed into the middle of the range: ffmpeg's 8-bit filters clip between
  // steps where the grade carries values past the ends, so no step may reach them.
  const auto nv12 = ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
                                      "lutrgb=r='val*0.5+64':g='val*0.5+64':b='val*0.5+64',"
                                      "format=nv12",
                                      "looks.nv12");
  ASSERT_EQ(nv12.size(), W * H * 3 / 2);
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->upload_video(PlaneTarget::video(0),
                        {std::span(nv12).first(W * H), std::span(nv12).subspan(W * H), W, H});
  const auto draw = [&](const ColorGrade* grade) {
    draw_list::Camera cam;
    cam.frame = {0, 0, 1, 1};
    if (grade) grade::camera_grade_uniforms(cam, *grade, 1);
    draw_list::Scene s;
    draw_list::scene_push_video(s, cam);
    (*comp)->render(s);
    std::vector<std::uint8_t> rgba, rgb;
    EXPECT_TRUE((*comp)->read_rgba(rgba).has_value());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
      rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    return rgb;
  };
  const auto plain = draw(nullptr);
  const auto plain_path = dir / "looks_plain.rgb";
  std::ofstream(plain_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));

  // Contrast c about the middle: x (1 + c) - 127.5 c; saturation s: each channel
  // (1 + s) x - s Y with Rec. 709 luma Y; faded blacks f: 255 f + (1 - f) x; brightness b adds
  // 0.25 b before the contrast.
  const auto saturation = [](double s) {
    const double k[3] = {0.2126, 0.7152, 0.0722};
    std::string m;
    const char* out[3] = {"r", "g", "b"};
    for (int o = 0; o < 3; ++o)
      for (int i = 0; i < 3; ++i)
        m += fmt::format("{}{}{}={:.6f}", m.empty() ? "" : ":", out[o], out[i],
                         (o == i ? 1 + s : 0) - s * k[i]);
    return "colorchannelmixer=" + m;
  };
  const auto per_channel = [](const std::string& e) {
    return fmt::format("lutrgb=r='{0}':g='{0}':b='{0}'", e);
  };
  struct Case {
    const char* look;
    std::string reference;
  };
  const Case cases[] = {
      {"crisp", per_channel("clipval*1.25-31.875") + "," + saturation(0.05)},
      {"mono", per_channel("clipval*1.1-12.75") + "," + saturation(-1)},
      {"fade", per_channel("(clipval+5.1)*0.8+25.5") + "," + saturation(-0.2) + "," +
                   per_channel("38.25+clipval*0.85")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    const ColorGrade grade = look(c.look);
    const auto ours = draw(&grade);
    const auto ref_path = dir / fmt::format("looks_{}.rgb", c.look);
    ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "-s", fmt::format("{}x{}", W, H), "-i", plain_path.string(), "-vf",
                          c.reference, "-f", "rawvideo", "-pix_fmt", "rgb24", ref_path.string()}));
    const auto expected = ref::read_file(ref_path);
    ASSERT_EQ(expected.size(), std::size_t{W} * H * 3);
    const double db = ref::psnr(ours, expected);
    EXPECT_GE(db, 38.0);
    EXPECT_LT(ref::psnr(plain, expected), 30.0) << "the look should change the picture";
    RecordProperty(std::string(c.look) + "_psnr_db", fmt::format("{:.2f}", db));
  }
}

}  // namespace
}  // namespace qm_engine::compositor
