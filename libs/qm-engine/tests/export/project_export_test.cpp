// A project through the whole export road on lavapipe: scene, render, pack, encode, sound, mux;
// the file checked with ffprobe and against ffmpeg's own decode of the footage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string_view>

#include <fmt/format.h>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/gpu/deferred.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace project_export_test {

using namespace qm_engine::scene::testing;
namespace anim = qm_core::model::animation;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;
constexpr std::uint32_t W = 320, H = 180;

fs::path footage_with_tone(const fs::path& dir) {
  const fs::path file = dir / "footage.mkv";
  const auto made = tools::run({"ffmpeg",
                                "-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc2=s=320x180:r=30:d=2",
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=f=440:d=2",
                                "-vf",
                                "format=yuv420p",
                                "-c:v",
                                "ffv1",
                                "-colorspace",
                                "bt709",
                                "-color_primaries",
                                "bt709",
                                "-color_trc",
                                "bt709",
                                "-c:a",
                                "pcm_s16le",
                                "-y",
                                file.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return file;
}

// An export of the canvas at 30 fps into `path`.
ExportSettings canvas_settings(const fs::path& path) {
  ExportSettings s;
  s.path = path.native();
  s.width = W;
  s.height = H;
  s.fps = 30;
  return s;
}

Project footage_project(const fs::path& file) {
  Project p = qm_core::model::project::new_project("export");
  auto& m = add_media(p, file.native(), W, H, ms(2000));
  m.has_audio = true;
  add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(2000));
  return p;
}

class ProjectExport : public gpu::testing::LavapipeTest {};

TEST_F(ProjectExport, FootageAndItsSoundReachTheFile) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file = footage_with_tone(dir);
  const Project p = footage_project(file);
  ProjectFrames frames(p);
  ProjectSound sound(p);
  ExportSettings s = canvas_settings(dir / "export.mp4");
  s.quality = 90;
  const auto outcome = export_project(frames, &sound, s, timeline_end_us(p), {});
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, 60u);

  const nlohmann::json info = tools::probe(s.path);
  const nlohmann::json* video = tools::stream_of(info, "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->value("codec_name", ""), "vp9");
  const nlohmann::json* audio = tools::stream_of(info, "audio");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->value("codec_name", ""), "aac");
  EXPECT_EQ(audio->value("sample_rate", ""), "48000");

  const auto frame_at = [&](const std::string& path, const char* t) {
    return tools::run({"ffmpeg", "-v", "error", "-i", path, "-ss", t, "-frames:v", "1",
                       "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-vf",
                       "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f",
                       "rawvideo", "-"})
        .out;
  };
  for (const char* t : {"0.5", "1.5"}) {
    const std::string ours = frame_at(s.path, t), ref = frame_at(file.native(), t);
    ASSERT_EQ(ours.size(), std::size_t{W} * H * 3);
    ASSERT_EQ(ref.size(), ours.size());
    const double db = compositor::testing::psnr(std::vector<std::uint8_t>(ours.begin(), ours.end()),
                                                std::vector<std::uint8_t>(ref.begin(), ref.end()));
    EXPECT_GE(db, 30.0) << "at " << t;
  }
}

TEST_F(ProjectExport, RendererGivesStillsOfTheProject) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file = footage_with_tone(dir);
  const Project p = footage_project(file);
  auto renderer = FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
  const auto png = renderer->render_png(p, 1'500'000);
  ASSERT_TRUE(png.has_value()) << to_text(png.error());
  tools::write_bytes(dir / "still.png", std::string(png->begin(), png->end()));
  const nlohmann::json* still = nullptr;
  const nlohmann::json info = tools::probe(dir / "still.png");
  still = tools::stream_of(info, "video");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->value("width", 0), int(W));
  EXPECT_EQ(still->value("height", 0), int(H));
  EXPECT_EQ(still->value("pix_fmt", ""), "rgba");

  // The same renderer again, at another time: the footage frame as ffmpeg decodes it.
  const auto rgba = renderer->render_rgba(p, 500'000);
  ASSERT_TRUE(rgba.has_value());
  const auto ref =
      tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-ss", "0.5", "-frames:v", "1",
                  "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-vf",
                  "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f",
                  "rawvideo", "-"})
          .out;
  ASSERT_EQ(ref.size(), std::size_t{W} * H * 3);
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < std::size_t{W} * H; ++i)
    for (int c = 0; c < 3; ++c) rgb.push_back((*rgba)[i * 4 + std::size_t(c)]);
  EXPECT_GE(compositor::testing::psnr(rgb, std::vector<std::uint8_t>(ref.begin(), ref.end())),
            30.0);

  const auto jpeg = renderer->render_jpeg(p, 1'000'000);
  ASSERT_TRUE(jpeg.has_value()) << to_text(jpeg.error());
  tools::write_bytes(dir / "still.jpg", std::string(jpeg->begin(), jpeg->end()));
  const nlohmann::json jinfo = tools::probe(dir / "still.jpg");
  ASSERT_NE(tools::stream_of(jinfo, "video"), nullptr);
  EXPECT_EQ(tools::stream_of(jinfo, "video")->value("width", 0), int(W));
}

// In an export, a frame whose scene is the one just drawn (a box and a title holding still) is
// the same picture without drawing it again; any change of the scene is drawn, and going back
// draws the earlier picture again.
TEST_F(ProjectExport, AHeldSceneIsDrawnOnceAndEveryChangeIsDrawn) {
  Project p = qm_core::model::project::new_project("held");
  auto& box = add_shape(p, "#3D5AFE", 0, ms(0), ms(2000));
  box.transform = {0.1f, 0.3f, 0.3f, 0.3f};
  for (const auto& [t, x] : {std::pair{1000, 0.1f}, std::pair{2000, 0.6f}}) {
    anim::Keyframe k;
    k.property = anim::AnimProp::X;
    k.time = ms(t);
    k.value = x;
    box.keyframes.push_back(k);
  }
  add_title(p, "Held", 60, {0.1f, 0.05f, 0.8f, 0.2f}, ms(0), ms(2000));
  auto renderer = FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
  renderer->prepare_for_export();
  const auto frame = [&](std::int64_t us, FrameForm form) {
    FramePicture out;
    EXPECT_TRUE(renderer->render_into(p, us, form, out).has_value());
    return out;
  };
  for (const FrameForm form : {FrameForm::nv12, FrameForm::rgba, FrameForm::yuva}) {
    SCOPED_TRACE(form == FrameForm::rgba ? "rgba" : form == FrameForm::yuva ? "yuva" : "nv12");
    const FramePicture first = frame(0, form);
    const double drawn = renderer->draw_times().render;
    const FramePicture held = frame(500'000, form);  // the box has not moved yet
    EXPECT_EQ(renderer->draw_times().render, drawn);
    EXPECT_EQ(held.luma, first.luma);
    EXPECT_EQ(held.chroma, first.chroma);
    EXPECT_EQ(held.rgba, first.rgba);
    EXPECT_EQ(held.alpha, first.alpha);
    const FramePicture moved = frame(1'500'000, form);
    EXPECT_GT(renderer->draw_times().render, drawn);
    EXPECT_NE(form == FrameForm::rgba ? moved.rgba : moved.luma,
              form == FrameForm::rgba ? first.rgba : first.luma);
    const FramePicture back = frame(0, form);
    EXPECT_EQ(back.luma, first.luma);
    EXPECT_EQ(back.chroma, first.chroma);
    EXPECT_EQ(back.rgba, first.rgba);
    EXPECT_EQ(back.alpha, first.alpha);
  }
}

// A renderer keeps what unchanged layers made (the title's letters, the box) from frame to
// frame, by their content: an edit between two frames (new words, another colour) is drawn
// afresh, the same as a renderer that never saw the old project draws it, whether the renderer
// holds a still scene's picture (an export) or not (a still on request).
TEST_F(ProjectExport, WhatALayerKeptIsDrawnAfreshAfterAnEdit) {
  const auto project = [](const char* words, const char* fill) {
    Project p = qm_core::model::project::new_project("edited");
    add_shape(p, fill, 0, ms(0), ms(2000)).transform = {0.1f, 0.55f, 0.5f, 0.3f};
    add_title(p, words, 60, {0.1f, 0.05f, 0.8f, 0.4f}, ms(0), ms(2000));
    return p;
  };
  const Project before = project("Before", "#3D5AFE");
  const Project words = project("After", "#3D5AFE");
  const Project colour = project("After", "#E03030");
  const auto fresh = [](const Project& p) {
    auto renderer = FrameRenderer::create(W, H);
    EXPECT_TRUE(renderer.has_value());
    FramePicture out;
    EXPECT_TRUE(renderer->render_into(p, 500'000, FrameForm::rgba, out).has_value());
    return out.rgba;
  };
  for (const bool holding : {false, true}) {
    SCOPED_TRACE(holding ? "holding still scenes" : "not holding");
    auto renderer = FrameRenderer::create(W, H);
    ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
    if (holding) renderer->prepare_for_export();
    const auto frame = [&](const Project& p) {
      FramePicture out;
      EXPECT_TRUE(renderer->render_into(p, 500'000, FrameForm::rgba, out).has_value());
      return out.rgba;
    };
    const auto first = frame(before);
    EXPECT_EQ(frame(before), first);
    const auto after_words = frame(words);
    EXPECT_NE(after_words, first);
    EXPECT_EQ(after_words, fresh(words));
    const auto after_colour = frame(colour);
    EXPECT_NE(after_colour, after_words);
    EXPECT_EQ(after_colour, fresh(colour));
    EXPECT_EQ(frame(before), first);
  }
}

// An export's renderer keeps the last frame's layers where only its footage plays on: footage
// covering the canvas (the framed video) or a smaller video under a title, with motion blur on
// or off, and footage of another rate whose frames the shutter averages. Each frame is the one
// a renderer that keeps nothing from frame to frame draws.
TEST_F(ProjectExport, LayersKeptOverPlayingFootageGiveTheFramesDrawnAfresh) {
  const fs::path dir = tools::scratch_dir();
  const auto footage = [&](int rate) {
    const fs::path file = dir / fmt::format("playing-{}.mp4", rate);
    const auto made = tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  fmt::format("testsrc2=s=320x180:r={}:d=1", rate), "-c:v",
                                  "libx264", "-pix_fmt", "yuv420p", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  };
  const fs::path at_30 = footage(30), at_60 = footage(60);
  struct Case {
    const char* name;
    const fs::path* file;
    bool blur;
    clip::TrackKind track;
    std::array<float, 4> box;
  } cases[] = {
      {"framed", &at_30, false, clip::TrackKind::Screen, {0, 0, 1, 1}},
      {"framed, motion blur on", &at_30, true, clip::TrackKind::Screen, {0, 0, 1, 1}},
      {"framed, its frames averaged", &at_60, true, clip::TrackKind::Screen, {0, 0, 1, 1}},
      {"smaller, motion blur on", &at_30, true, clip::TrackKind::Broll, {0.1f, 0.4f, 0.5f, 0.5f}},
  };
  auto kept = FrameRenderer::create(W, H), fresh = FrameRenderer::create(W, H);
  ASSERT_TRUE(kept.has_value() && fresh.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = qm_core::model::project::new_project("playing");
    if (c.blur)
      p.presentation.motion_blur = qm_core::model::presentation::MotionBlur{true, 180, true};
    auto& video =
        add_video(p, add_media(p, c.file->native(), W, H, ms(1000)), c.track, 0, ms(0), ms(1000));
    video.transform = {c.box[0], c.box[1], c.box[2], c.box[3]};
    add_title(p, "Held", 40, {0.1f, 0.05f, 0.8f, 0.2f}, ms(0), ms(1000));
    kept->prepare_for_export();
    for (const std::int64_t t : {0, 33'333, 66'666, 100'000, 133'333}) {
      SCOPED_TRACE(t);
      FramePicture a, b;
      ASSERT_TRUE(kept->render_into(p, t, FrameForm::nv12, a).has_value());
      ASSERT_TRUE(fresh->render_into(p, t, FrameForm::nv12, b).has_value());
      EXPECT_TRUE(a.luma == b.luma);
      EXPECT_TRUE(a.chroma == b.chroma);
    }
  }
}

// Footage covering the canvas under a title, a half-see-through box and a box sliding off the
// edge: the export's renderer blends the layers onto the footage's own planes on every frame,
// and its frames are the ones drawn with the footage (ffmpeg's PSNR of the two runs of planes).
// The export itself takes that road on every frame.
// The built-in clip effect of that name.
const qm_core::model::project::ProjectEffect& library_effect(std::string_view name) {
  const auto& library = qm_core::catalog::effect_library();
  const auto found =
      std::ranges::find_if(library, [&](const auto& e) { return e.second.name == name; });
  if (found != library.end()) return found->second;
  ADD_FAILURE() << "no built-in effect " << name;
  static const qm_core::model::project::ProjectEffect none;
  return none;
}

// The built-in camera flash on the project's first clip, from its start.
void add_flash(Project& p) {
  const auto& flash = library_effect("Camera flash");
  p.effects.push_back(flash);
  qm_core::model::clip_effect::ClipEffect use;
  use.effect = flash.id;
  p.timeline.clips.front().effects = {use};
}

TEST_F(ProjectExport, LayersOverCanvasFootageGiveTheFramesDrawnWithIt) {
  const fs::path dir = tools::scratch_dir();
  // Colours inside the gamut: drawn with the footage, they lose only their rounding.
  const fs::path file = dir / "canvas.mkv";
  const auto made = tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=s=320x180:r=30:d=1,eq=contrast=0.7:saturation=0.5",
                                "-pix_fmt", "yuv420p", "-c:v", "ffv1", file.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const auto keyframe = [](anim::AnimProp property, int t, float value) {
    anim::Keyframe k;
    k.property = property;
    k.time = ms(t);
    k.value = value;
    k.easing = anim::easing::Linear{};
    return k;
  };
  struct Case {
    const char* name;
    std::function<void(Project&)> build;
    bool held = false;  // every frame but the first made over the first's layers, kept
    bool under = true;  // the footage lies under the layers
  } cases[] = {
      {"a title",
       [](Project& p) { add_title(p, "Launch", 40, {0.1f, 0.3f, 0.8f, 0.3f}, ms(0), ms(1000)); },
       true},
      {"a half-see-through box",
       [&](Project& p) {
         auto& box = add_shape(p, "#3D5AFE", 1, ms(0), ms(1000));
         box.transform = {0.2f, 0.5f, 0.4f, 0.3f};
         box.keyframes = {keyframe(anim::AnimProp::Opacity, 0, 0.5f),
                          keyframe(anim::AnimProp::Opacity, 1000, 0.5f)};
       },
       true},
      {"a box sliding off the edge",
       [&](Project& p) {
         auto& box = add_shape(p, "#FFC400", 1, ms(0), ms(1000));
         box.transform = {0.7f, 0.2f, 0.2f, 0.3f};
         box.keyframes = {keyframe(anim::AnimProp::X, 0, 0.7f),
                          keyframe(anim::AnimProp::X, 500, 1.05f)};
       }},
      // A white flash fading out over the footage, under a title held still: washed over the
      // footage's planes, against the effect's own passes; over footage smaller than the
      // canvas, drawn as its quad.
      {"the camera flash on the footage under a title",
       [](Project& p) {
         add_flash(p);
         add_title(p, "Launch", 40, {0.1f, 0.3f, 0.8f, 0.3f}, ms(0), ms(1000));
       },
       true},
      {"the camera flash on footage smaller than the canvas",
       [](Project& p) {
         add_flash(p);
         p.timeline.clips.front().transform = {0.25f, 0.25f, 0.5f, 0.5f};
       },
       false, false},
  };
  constexpr int kFrames = 15;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = qm_core::model::project::new_project("over footage");
    p.presentation.motion_blur = qm_core::model::presentation::MotionBlur{true, 180, true};
    add_video(p, add_media(p, file.native(), W, H, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
              ms(1000));
    c.build(p);
    std::array<std::string, 2> planes;  // blended onto the footage, drawn with it
    std::array<std::vector<std::uint8_t>, 2> rgba;  // a frame of each read as colour
    std::array<std::uint64_t, 2> over_footage{}, over_kept{};
    for (int k = 0; k < 2; ++k) {
      auto renderer = FrameRenderer::create(W, H);
      ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
      renderer->prepare_for_export();
      renderer->set_layers_over_footage(k == 0);
      renderer->set_washes_as_quads(k == 0);
      for (int f = 0; f < kFrames; ++f) {
        FramePicture out;
        ASSERT_TRUE(renderer->render_into(p, std::int64_t(f) * 1'000'000 / 30, FrameForm::nv12, out)
                        .has_value());
        planes[k].append(out.nv12_luma().begin(), out.nv12_luma().end());
        planes[k].append(out.nv12_chroma().begin(), out.nv12_chroma().end());
      }
      over_footage[k] = renderer->draw_times().frames_over_footage;
      over_kept[k] = renderer->draw_times().frames_over_kept_layers;
      auto read = renderer->render_rgba(p, 100'000);
      ASSERT_TRUE(read.has_value());
      rgba[k] = std::move(*read);
    }
    EXPECT_GE(compositor::testing::psnr(rgba[0], rgba[1]), 40.0);
    EXPECT_EQ(over_footage[0], c.under ? std::uint64_t(kFrames) : 0u);
    if (c.held) {
      EXPECT_EQ(over_kept[0], std::uint64_t(kFrames - 1));
    }
    EXPECT_EQ(over_footage[1], 0u);
    std::array<fs::path, 2> files{dir / "blended.nv12", dir / "drawn.nv12"};
    for (int k = 0; k < 2; ++k) {
      std::ofstream out(files[k], std::ios::binary);
      out.write(planes[k].data(), std::streamsize(planes[k].size()));
    }
    const auto input = [&](const fs::path& f) {
      return std::vector<std::string>{
          "-f", "rawvideo", "-pix_fmt", "nv12", "-s", fmt::format("{}x{}", W, H), "-i", f.native()};
    };
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-nostats"};
    for (const auto& f : files) std::ranges::copy(input(f), std::back_inserter(argv));
    for (const char* a : {"-lavfi", "psnr", "-f", "null", "-"}) argv.emplace_back(a);
    const auto measured = tools::run(argv);
    ASSERT_EQ(measured.exit_code, 0) << measured.err;
    // "PSNR y:… u:… v:… average:… min:… max:…": the worst frame's.
    const auto at = measured.err.find(" min:");
    ASSERT_NE(at, std::string::npos) << measured.err;
    const std::string worst = measured.err.substr(at + 5, measured.err.find(' ', at + 5) - at - 5);
    EXPECT_TRUE(worst == "inf" || std::stod(worst) >= 40.0) << measured.err;
  }
  // The export's own renderer takes the road on every frame.
  Project p = qm_core::model::project::new_project("exported over footage");
  add_video(p, add_media(p, file.native(), W, H, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
            ms(1000));
  cases[0].build(p);
  ProjectFrames frames(p);
  ExportSettings s = canvas_settings(dir / "over-footage.mp4");
  const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, 30u);
  EXPECT_EQ(outcome->stages.draw.frames_over_footage, outcome->frames);
}

// Canvas-sized footage alone in the frame goes to the encoder as it was decoded: every frame the
// export's renderer gives is ffmpeg's own decode of the footage to the byte, lent as the decoder
// made it and still so while every later frame is made, and the file is the footage within the
// export's quality. A title or a rect over it, footage placed smaller, or a fade (while it fades)
// keep the frames drawn.
TEST_F(ProjectExport, LoneCanvasFootageReachesTheEncoderAsDecoded) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file =
      qm_test::media::lossless_clip(dir, "lone", fmt::format("testsrc2=s={}x{}:r=30:d=1", W, H));
  const std::string decoded = tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-pix_fmt",
                                          "nv12", "-f", "rawvideo", "-"})
                                  .out;
  constexpr int kFrames = 30;
  const std::size_t frame_bytes = std::size_t{W} * H * 3 / 2;
  ASSERT_EQ(decoded.size(), frame_bytes * kFrames);
  const auto project = [&](const std::function<void(Project&)>& build) {
    Project p = qm_core::model::project::new_project("lone footage");
    add_video(p, add_media(p, file.native(), W, H, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
              ms(1000));
    if (build) build(p);
    return p;
  };
  struct Case {
    const char* name;
    std::function<void(Project&)> build;
    int first_alone;  // the first frame that is the footage alone; kFrames for none
  } cases[] = {
      {"alone", {}, 0},
      {"a title over it",
       [](Project& p) { add_title(p, "Launch", 40, {0.1f, 0.3f, 0.8f, 0.3f}, ms(0), ms(1000)); },
       kFrames},
      {"a rect over it",
       [](Project& p) {
         add_shape(p, "#3D5AFE", 1, ms(0), ms(1000)).transform = {0.2f, 0.5f, 0.4f, 0.3f};
       },
       kFrames},
      {"placed smaller",
       [](Project& p) { p.timeline.clips.front().transform = {0.25f, 0.25f, 0.5f, 0.5f}; },
       kFrames},
      {"fading in over half a second",
       [](Project& p) { p.timeline.clips.front().fade_in = ms(500); }, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = project(c.build);
    auto renderer = FrameRenderer::create(W, H);
    ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
    renderer->prepare_for_export();
    std::vector<FramePicture> pictures(kFrames);
    for (int f = 0; f < kFrames; ++f)
      ASSERT_TRUE(renderer
                      ->render_into(p, std::int64_t(f) * 1'000'000 / 30, FrameForm::nv12,
                                    pictures[std::size_t(f)])
                      .has_value());
    int as_decoded = 0;
    for (int f = 0; f < kFrames; ++f) {
      const FramePicture& out = pictures[std::size_t(f)];
      EXPECT_EQ(bool(out.lent), f >= c.first_alone) << "frame " << f;
      const auto luma = out.nv12_luma(), chroma = out.nv12_chroma();
      ASSERT_EQ(luma.size() + chroma.size(), frame_bytes);
      std::string planes(luma.begin(), luma.end());
      planes.append(chroma.begin(), chroma.end());
      const bool same =
          planes == std::string_view(decoded).substr(std::size_t(f) * frame_bytes, frame_bytes);
      as_decoded += same ? 1 : 0;
      if (f >= c.first_alone) {
        EXPECT_TRUE(same) << "frame " << f;
      } else if (c.first_alone < kFrames) {
        // A fading frame that came out as the footage would have lost its fade.
        EXPECT_FALSE(same) << "frame " << f;
      }
    }
    EXPECT_EQ(renderer->draw_times().frames_of_lone_footage,
              std::uint64_t(kFrames - c.first_alone));
    // Once frames go on alone, the decoder's later pictures go on as it decoded them.
    int planar = 0;
    for (const FramePicture& out : pictures) planar += out.lent.frame.planar_rows() ? 1 : 0;
    if (c.first_alone < kFrames) {
      EXPECT_GE(planar, (kFrames - c.first_alone) / 2);
    }
    if (c.first_alone == 0) {
      EXPECT_EQ(as_decoded, kFrames);
      // Only the first frame is drawn and read back; the rest are made over its kept layers.
      EXPECT_EQ(renderer->draw_times().frames_over_kept_layers, std::uint64_t(kFrames - 1));
    }
  }
  {
    // Footage alone for half a second, then under a title: the frames decoded while it went on
    // alone are packed where the title is drawn over them, and come out as they do from a
    // renderer that starts at the title.
    const Project p = project(
        [](Project& p) { add_title(p, "Launch", 40, {0.1f, 0.3f, 0.8f, 0.3f}, ms(500), ms(500)); });
    auto through = FrameRenderer::create(W, H);
    auto from_title = FrameRenderer::create(W, H);
    ASSERT_TRUE(through.has_value() && from_title.has_value());
    through->prepare_for_export();
    from_title->prepare_for_export();
    int planar = 0;
    for (int f = 0; f < kFrames; ++f) {
      const std::int64_t t = std::int64_t(f) * 1'000'000 / 30;
      FramePicture a, b;
      ASSERT_TRUE(through->render_into(p, t, FrameForm::nv12, a).has_value()) << f;
      planar += a.lent.frame.planar_rows() ? 1 : 0;
      if (f < 15) continue;
      ASSERT_TRUE(from_title->render_into(p, t, FrameForm::nv12, b).has_value()) << f;
      EXPECT_FALSE(a.lent) << "frame " << f;
      EXPECT_TRUE(std::ranges::equal(a.nv12_luma(), b.nv12_luma()) &&
                  std::ranges::equal(a.nv12_chroma(), b.nv12_chroma()))
          << "frame " << f;
    }
    EXPECT_GT(planar, 0);
  }
  // The export's own renderer takes the road on every frame, and the file is the footage.
  const Project p = project({});
  ProjectFrames frames(p);
  ExportSettings s = canvas_settings(dir / "lone.mp4");
  s.quality = 90;
  const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, std::uint64_t(kFrames));
  EXPECT_EQ(outcome->stages.draw.frames_of_lone_footage, outcome->frames);
  const std::string ours =
      tools::run({"ffmpeg", "-v", "error", "-i", s.path, "-pix_fmt", "nv12", "-f", "rawvideo", "-"})
          .out;
  ASSERT_EQ(ours.size(), decoded.size());
  EXPECT_GE(compositor::testing::psnr(std::vector<std::uint8_t>(ours.begin(), ours.end()),
                                      std::vector<std::uint8_t>(decoded.begin(), decoded.end())),
            38.0);
}

// A renderer whose device starts at the first frame that needs a GPU pass gives every frame
// byte for byte as one drawing on the started device from the first, whether the device starts
// at the first frame, later or never: frames whose pictures are all laid on the processor
// (footage alone, or placed smaller on the canvas colour) need none. One
// that can't start gives those frames all the same and fails the first that draws as opening
// would have.
TEST_F(ProjectExport, ADeviceStartedOnTheFirstDrawGivesTheFramesOfOneStartedFirst) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file =
      qm_test::media::lossless_clip(dir, "later", fmt::format("testsrc2=s={}x{}:r=30:d=1", W, H));
  constexpr int kFrames = 24;
  struct Case {
    const char* name;
    std::function<void(Project&)> build;
    int first_drawn;  // the first frame that needs a pass; kFrames for none
  } cases[] = {
      {"footage alone", {}, kFrames},
      {"a title over it from the twelfth frame",
       [](Project& p) { add_title(p, "Launch", 40, {0.1f, 0.3f, 0.8f, 0.3f}, ms(400), ms(600)); },
       12},
      {"placed smaller",
       [](Project& p) { p.timeline.clips.front().transform = {0.25f, 0.25f, 0.5f, 0.5f}; },
       kFrames},
      {"a rect over it from the twelfth frame",
       [](Project& p) {
         add_shape(p, "#3D5AFE", 1, ms(400), ms(600)).transform = {0.2f, 0.5f, 0.4f, 0.3f};
       },
       12},
      {"a clip effect drawn by its passes",
       [](Project& p) {
         add_clip_effect(p, p.timeline.clips.front(), library_effect("Streak glow"));
       },
       0},
  };
  const auto shared = gpu::gpu_shared_device();
  ASSERT_TRUE(shared.has_value()) << shared.error().text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = qm_core::model::project::new_project("started on the first draw");
    add_video(p, add_media(p, file.native(), W, H, ms(1000)), clip::TrackKind::Screen, 0, ms(0),
              ms(1000));
    if (c.build) c.build(p);
    auto later =
        FrameRenderer::create(gpu::GpuContext{std::make_shared<gpu::DeferredDevice>()}, W, H);
    auto first = FrameRenderer::create(*shared, W, H);
    auto never = FrameRenderer::create(
        gpu::GpuContext{std::make_shared<gpu::DeferredDevice>([] {
          return std::expected<gpu::GpuContext, gpu::GpuError>(
              std::unexpect, gpu::GpuError{gpu::GpuError::Kind::NoAdapter, "none here"});
        })},
        W, H);
    ASSERT_TRUE(later.has_value() && first.has_value() && never.has_value());
    for (auto* r : {&*later, &*first, &*never}) r->prepare_for_export();
    for (int f = 0; f < kFrames; ++f) {
      const std::int64_t t = std::int64_t(f) * 1'000'000 / 30;
      FramePicture a, b, n;
      ASSERT_TRUE(later->render_into(p, t, FrameForm::nv12, a).has_value()) << f;
      ASSERT_TRUE(first->render_into(p, t, FrameForm::nv12, b).has_value()) << f;
      EXPECT_EQ(later->device_started(), f >= c.first_drawn) << "frame " << f;
      EXPECT_TRUE(std::ranges::equal(a.nv12_luma(), b.nv12_luma()) &&
                  std::ranges::equal(a.nv12_chroma(), b.nv12_chroma()))
          << "frame " << f;
      const auto failed = never->render_into(p, t, FrameForm::nv12, n);
      if (f < c.first_drawn) {
        ASSERT_TRUE(failed.has_value()) << "frame " << f;
        EXPECT_TRUE(std::ranges::equal(a.nv12_luma(), n.nv12_luma())) << "frame " << f;
      } else if (f == c.first_drawn) {
        ASSERT_FALSE(failed.has_value()) << "frame " << f;
        EXPECT_EQ(failed.error().kind, GpuFailure::Kind::no_adapter);
        EXPECT_EQ(failed.error().cause, "none here");
      }
    }
    EXPECT_EQ(later->draw_times().frames_of_lone_footage,
              first->draw_times().frames_of_lone_footage);
  }
}

// Motion blur (on, 180 degrees, as new projects have it) changes nothing where nothing moves
// across the shutter: footage at the project's rate, a still box and a title give the frames
// drawn with it off, byte for byte; a box sliding across the frame is smeared along its move.
TEST_F(ProjectExport, MotionBlurLeavesStillLayersAsDrawnWithoutIt) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file = footage_with_tone(dir);
  struct Case {
    const char* name;
    bool slides;
    bool same;
  } cases[] = {{"nothing moves", false, true}, {"a box slides", true, false}};
  auto renderer = FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = footage_project(file);
    auto& still = add_shape(p, "#3D5AFE", 1, ms(0), ms(2000));
    still.transform = {0.1f, 0.6f, 0.2f, 0.2f};
    add_title(p, "Held", 40, {0.1f, 0.05f, 0.8f, 0.2f}, ms(0), ms(2000));
    if (c.slides) {
      auto& box = add_shape(p, "#FFFFFF", 2, ms(0), ms(2000));
      box.transform = {0.1f, 0.3f, 0.1f, 0.2f};
      for (const auto& [t, x] : {std::pair{0, 0.1f}, std::pair{1000, 0.8f}}) {
        anim::Keyframe k;
        k.property = anim::AnimProp::X;
        k.time = ms(t);
        k.value = x;
        k.easing = anim::easing::Linear{};
        box.keyframes.push_back(k);
      }
    }
    for (const std::int64_t t : {0, 500'000, 1'000'000 + 33'333}) {
      SCOPED_TRACE(t);
      FramePicture blurred, sharp;
      p.presentation.motion_blur = qm_core::model::presentation::MotionBlur{true, 180, true};
      ASSERT_TRUE(renderer->render_into(p, t, FrameForm::rgba, blurred).has_value());
      p.presentation.motion_blur->on = false;
      ASSERT_TRUE(renderer->render_into(p, t, FrameForm::rgba, sharp).has_value());
      ASSERT_EQ(blurred.rgba.size(), sharp.rgba.size());
      // The box stops at one second: from then on it is still too.
      const bool same = c.same || t > 1'000'000;
      EXPECT_EQ(blurred.rgba == sharp.rgba, same);
    }
  }
}

// Frames begun ahead of the one handed over, as many as the renderer keeps in flight, give the
// pictures drawn one at a time, in the order begun: a held frame repeats the picture before it
// even while that one is still in flight, a moved one is drawn. One frame more in flight, or a
// single frame while any are, is refused.
TEST_F(ProjectExport, FramesInFlightGiveThePicturesDrawnOneAtATime) {
  Project p = qm_core::model::project::new_project("in flight");
  auto& box = add_shape(p, "#3D5AFE", 0, ms(0), ms(2000));
  box.transform = {0.1f, 0.3f, 0.3f, 0.3f};
  for (const auto& [t, x] : {std::pair{1000, 0.1f}, std::pair{2000, 0.6f}}) {
    anim::Keyframe k;
    k.property = anim::AnimProp::X;
    k.time = ms(t);
    k.value = x;
    box.keyframes.push_back(k);
  }
  add_title(p, "Held", 60, {0.1f, 0.05f, 0.8f, 0.2f}, ms(0), ms(2000));
  auto renderer = FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
  renderer->prepare_for_export();
  const std::int64_t times[] = {0, 500'000, 1'500'000, 1'600'000, 0, 500'000};
  for (const FrameForm form : {FrameForm::nv12, FrameForm::rgba}) {
    SCOPED_TRACE(form == FrameForm::rgba ? "rgba" : "nv12");
    std::vector<FramePicture> one_at_a_time;
    for (const std::int64_t t : times) {
      FramePicture out;
      ASSERT_TRUE(renderer->render_into(p, t, form, out).has_value());
      one_at_a_time.push_back(std::move(out));
    }
    constexpr std::size_t depth = FrameRenderer::frames_in_flight;
    static_assert(depth >= 2 && depth < std::size(times));
    std::vector<FramePicture> in_flight;
    for (std::size_t i = 0; i < std::size(times); ++i) {
      ASSERT_TRUE(renderer->begin_frame(p, times[i], form).has_value());
      if (i == 0) {
        FramePicture refused;
        EXPECT_FALSE(renderer->render_into(p, times[1], form, refused).has_value());
      }
      if (i + 1 < depth) continue;
      if (i + 1 == depth) {
        EXPECT_FALSE(renderer->begin_frame(p, times[i], form).has_value());
      }
      ASSERT_TRUE(renderer->finish_frame(in_flight.emplace_back()).has_value());
    }
    for (std::size_t i = 1; i < depth; ++i)
      ASSERT_TRUE(renderer->finish_frame(in_flight.emplace_back()).has_value());
    FramePicture none;
    EXPECT_FALSE(renderer->finish_frame(none).has_value());
    ASSERT_EQ(in_flight.size(), one_at_a_time.size());
    for (std::size_t i = 0; i < in_flight.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(in_flight[i].luma, one_at_a_time[i].luma);
      EXPECT_EQ(in_flight[i].chroma, one_at_a_time[i].chroma);
      EXPECT_EQ(in_flight[i].rgba, one_at_a_time[i].rgba);
    }
    const auto& shown = [&](std::size_t i) {
      return form == FrameForm::rgba ? in_flight[i].rgba : in_flight[i].luma;
    };
    EXPECT_EQ(shown(1), shown(0));  // held
    EXPECT_NE(shown(2), shown(0));  // moved
    EXPECT_NE(shown(3), shown(2));
    EXPECT_EQ(shown(4), shown(0));
    EXPECT_EQ(shown(5), shown(0));
  }
}

// A project's frames through one renderer, as the see-through planes packed on the GPU or, as
// a source that can't pack them gives them, straight RGBA (kept here) for the writer to convert.
class OneRenderer final : public FrameSource {
 public:
  OneRenderer(FrameRenderer& renderer, const Project& project, bool planes)
      : renderer_(renderer), project_(project), planes_(planes) {}
  std::vector<std::string> missing_media(std::span<const Range>) override { return {}; }
  std::expected<void, GpuFailure> open(Size) override { return {}; }
  bool packs_yuva() const override { return planes_; }
  std::expected<void, GpuFailure> render(std::int64_t t, FrameForm form,
                                         FramePicture& out) override {
    renderer_.set_background_left_out(form != FrameForm::nv12);
    auto ok = renderer_.render_into(project_, t, form, out);
    if (ok && form == FrameForm::rgba) straight.push_back(out.rgba);
    return ok;
  }
  std::vector<std::vector<std::uint8_t>> straight;

 private:
  FrameRenderer& renderer_;
  const Project& project_;
  bool planes_;
};

// Peak signal to noise (dB) of two runs of straight RGBA frames, each colour counted as it
// shows (times its alpha) and the alpha itself.
double shown_psnr(std::string_view a, std::string_view b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    const auto at = [](std::string_view s, std::size_t k) { return double(std::uint8_t(s[k])); };
    for (int c = 0; c < 3; ++c) {
      const double d = at(a, i + c) * at(a, i + 3) / 255.0 - at(b, i + c) * at(b, i + 3) / 255.0;
      sum += d * d;
    }
    const double da = at(a, i + 3) - at(b, i + 3);
    sum += da * da;
    n += 4;
  }
  if (n == 0 || a.size() != b.size()) return 0;
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// The see-through video from planes packed on the GPU decodes (by ffmpeg) as the one whose
// writer converted the straight read-back itself: both as close to the read-back frames.
TEST_F(ProjectExport, SeeThroughPlanesFromTheGpuEncodeAsTheReadBackDoes) {
  const fs::path dir = tools::scratch_dir();
  constexpr std::uint32_t w = 160, h = 90;
  Project p = qm_core::model::project::new_project("see-through");
  auto& box = add_shape(p, "#E03030", 0, ms(0), ms(300));
  box.transform = {0.1f, 0.5f, 0.5f, 0.4f};
  box.fade_in = ms(300);  // alpha changes every frame
  add_title(p, "Clear", 40, {0.05f, 0.05f, 0.9f, 0.4f}, ms(0), ms(300));
  auto renderer = FrameRenderer::create(w, h);
  ASSERT_TRUE(renderer.has_value()) << to_text(renderer.error());
  renderer->set_packs_on_gpu(true);  // the packing passes, even on a software device
  const auto exported = [&](OneRenderer& frames, const std::string& name) {
    ExportSettings s;
    s.path = (dir / name).native();
    s.width = w;
    s.height = h;
    s.fps = 30;
    s.alpha = 255;
    const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
    EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : fmt_error(outcome.error()));
    const auto decoded = tools::run({"ffmpeg", "-v", "error", "-c:v", "libvpx-vp9", "-i", s.path,
                                     "-pix_fmt", "rgba", "-f", "rawvideo", "-"});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
    return decoded.out;
  };
  OneRenderer gpu(*renderer, p, true), cpu(*renderer, p, false);
  const std::string from_planes = exported(gpu, "planes.webm");
  const std::string from_rgba = exported(cpu, "rgba.webm");
  ASSERT_EQ(cpu.straight.size(), 9u);
  EXPECT_TRUE(gpu.straight.empty());  // the planes road never read RGBA back
  const std::size_t frame_bytes = std::size_t{w} * h * 4;
  ASSERT_EQ(from_planes.size(), 9 * frame_bytes);
  ASSERT_EQ(from_rgba.size(), 9 * frame_bytes);
  for (std::size_t f = 0; f < 9; ++f) {
    SCOPED_TRACE(fmt::format("frame {}", f));
    const std::string_view planes(from_planes.data() + f * frame_bytes, frame_bytes);
    const std::string_view rgba(from_rgba.data() + f * frame_bytes, frame_bytes);
    const std::string_view source(reinterpret_cast<const char*>(cpu.straight[f].data()),
                                  frame_bytes);
    EXPECT_GE(shown_psnr(planes, rgba), 45.0);
    const double ours = shown_psnr(planes, source), before = shown_psnr(rgba, source);
    EXPECT_GE(ours, 30.0);
    EXPECT_GE(ours, before - 0.5);
  }
}

TEST(ProjectExportMedia, UnreadableFootageIsNamedAndNothingIsWritten) {
  const fs::path dir = tools::scratch_dir();
  const fs::path file = footage_with_tone(dir);
  const Project p = footage_project(file);
  // Still there, but it can't be read: a folder in its place.
  fs::remove(file);
  fs::create_directory(file);
  ProjectFrames frames(p);
  ExportSettings s;
  s.path = (dir / "export.mp4").native();
  const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(std::get<MissingMedia>(outcome.error()).paths, std::vector<std::string>{file.native()});
  EXPECT_NE(fmt_error(outcome.error()).find(": footage.mkv"), std::string::npos);
  EXPECT_EQ(tools::folder_names(dir), std::vector<std::string>{"footage.mkv"});
  // Media outside the exported range is not needed.
  const Range later{5'000'000, 6'000'000};
  EXPECT_TRUE(check_media(p, std::span<const Range>(&later, 1)).empty());
}

}  // namespace project_export_test
}  // namespace qm_engine::export_
