// A project saved as a package on disk, read back and exported end to end on lavapipe (VP9 and
// AAC in an .mp4). Every number is checked against an outside reference: ffprobe for the file,
// ffmpeg's decode for pictures, cairo for the title's ink and ffmpeg's ebur128 and
// silencedetect for the sound.

#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <regex>

#include "compositor/references.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/export/export_source.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/library/package/package.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace package_export_test {

using namespace qm_engine::scene::testing;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;
constexpr std::uint32_t W = 640, H = 360;
constexpr int kFps = 30;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Raw RGB24 of the frame shown at `t`, by ffmpeg's own decode and BT.709 conversion.
std::string frame_rgb(const fs::path& file, const std::string& t, const std::string& scale = "") {
  std::string filters = "format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,format=rgb24";
  if (!scale.empty()) filters = scale + "," + filters;
  return tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-ss", t, "-frames:v", "1",
                     "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-vf", filters, "-f",
                     "rawvideo", "-"})
      .out;
}

// The mean colour of a pixel box [x0, x1) x [y0, y1) of a W-wide RGB24 frame.
Rgb mean_rgb(const std::string& rgb, int x0, int y0, int x1, int y1) {
  Rgb sum;
  double n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = (std::size_t(y) * W + std::size_t(x)) * 3;
      sum.r += std::uint8_t(rgb[i]);
      sum.g += std::uint8_t(rgb[i + 1]);
      sum.b += std::uint8_t(rgb[i + 2]);
      ++n;
    }
  return {sum.r / n, sum.g / n, sum.b / n};
}

void expect_colour(const Rgb& got, const Rgb& want, double tol, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tol) << what << " red";
  EXPECT_NEAR(got.g, want.g, tol) << what << " green";
  EXPECT_NEAR(got.b, want.b, tol) << what << " blue";
}

// A rectangle of the frame in pixels, from canvas fractions.
struct PixelBox {
  int x0, y0, x1, y1;
};
PixelBox pixels(const clip::Transform& t) {
  return {int(std::lround(t.x * W)), int(std::lround(t.y * H)),
          int(std::lround((t.x + t.width) * W)), int(std::lround((t.y + t.height) * H))};
}

void make(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto made = tools::run(argv);
  ASSERT_EQ(made.exit_code, 0) << made.err;
}

media::MediaRef& add_sound_media(Project& p, const fs::path& file, std::int64_t duration_ms) {
  auto& m = add_media(p, file.native(), std::nullopt, std::nullopt, ms(duration_ms));
  m.kind = media::MediaKind::audio;
  m.has_audio = true;
  return m;
}

clip::Clip& add_sound(Project& p, const media::MediaRef& m, Time start, Time duration) {
  auto c = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, start, duration);
  c.media_id = m.id;
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

void place(clip::Clip& c, float x, float y, float w, float h) {
  c.transform.x = x;
  c.transform.y = y;
  c.transform.width = w;
  c.transform.height = h;
  c.placed = true;
}

// Saved with the library's package writer and read back, as the program opens it.
Project through_package(const Project& p, const fs::path& dir) {
  auto saved = qm_library::package::create_project_package(dir / "library", p);
  EXPECT_TRUE(saved.has_value());
  if (!saved) return p;
  auto opened = qm_library::package::open_project_package_simple(*saved);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : p;
}

std::expected<ExportOutcome, ExportError> export_mp4(const Project& p, const fs::path& file,
                                                     std::uint32_t width = W,
                                                     std::uint32_t height = H,
                                                     bool cover_lead_in = false) {
  ProjectFrames frames(p);
  ProjectSound sound(p);
  ExportSettings s;
  s.path = file.native();
  s.width = width;
  s.height = height;
  s.fps = kFps;
  s.quality = 90;
  s.codec = encode::VideoCodec::Vp9;
  s.cover_lead_in = cover_lead_in;
  return export_project(frames, &sound, s, timeline_end_us(p), {});
}

using tools::Loudness;
Loudness loudness(const fs::path& file) { return tools::ebur128_summary(file); }

// Top-level MP4 box types in file order.
std::vector<std::string> top_boxes(const std::string& bytes) {
  std::vector<std::string> types;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    types.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
    } else if (size == 0) {
      break;
    }
    if (size < 8) break;
    at += size;
  }
  return types;
}

// The ink of `text` in the font file `fc-match` picks for `family` at `px` pixels, by cairo:
// width and height of its extents. The face comes from FreeType, not cairo's own font lookup,
// whose fontconfig patterns outlive the process.
std::pair<double, double> cairo_ink(const char* family, const char* text, double px) {
  const std::string file = tools::run({"fc-match", "-f", "%{file}", family}).out;
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  FT_Face face = nullptr;
  if (!library || FT_New_Face(library, file.c_str(), 0, &face) != 0) {
    ADD_FAILURE() << "no font file for " << family << ": " << file;
    return {0, 0};
  }
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  // cairo may keep the face in its caches: it frees the FreeType face when it lets go.
  static const cairo_user_data_key_t key{};
  cairo_font_face_set_user_data(font, &key, face,
                                [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, font);
  cairo_set_font_size(cr, px);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(font);
  return {e.width, e.height};
}

class PackageExport : public gpu::testing::LavapipeTest {};

// Background, a 96 px title, a red rectangle fading in over the first second, footage with its
// own tone in the lower right quarter and a music bed, 3 s long.
TEST_F(PackageExport, SavedProjectExportsAsVp9AndAacMp4) {
  const fs::path dir = tools::scratch_dir();
  const fs::path footage = dir / "footage.mkv", music = dir / "music.wav";
  make({"-f",
        "lavfi",
        "-i",
        "testsrc2=s=320x180:r=30:d=3",
        "-f",
        "lavfi",
        "-i",
        "sine=f=440:d=3",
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
        footage.native()});
  make({"-f", "lavfi", "-i", "sine=f=660:d=3:sample_rate=48000", "-ac", "2", music.native()});

  Project p = qm_core::model::project::new_project("Package export");
  p.background = "#2040A0";
  const Rgb background{0x20, 0x40, 0xA0}, red{255, 0, 0};

  auto& title = add_shape(p, "#FFFFFF", 0, ms(0), ms(3000), clip::TrackKind::Titles);
  title.kind = clip::ClipKind::Title;
  clip::TextContent text;
  text.text = "Quillmont";
  text.size = 96;
  text.color = "#FFFFFF";
  text.font = "DejaVu Sans";
  text.box_color = "";
  title.content = clip::ClipContent(std::in_place_type<clip::TextContent>, text);
  place(title, 0.05f, 0.04f, 0.9f, 0.3f);
  const clip::Transform title_box = title.transform;

  auto& rect = add_shape(p, "#FF0000", 0, ms(0), ms(3000));
  place(rect, 0.05f, 0.45f, 0.35f, 0.45f);
  rect.fade_in = ms(1000);
  const clip::Transform rect_box = rect.transform;

  auto& fm = add_media(p, footage.native(), 320, 180, ms(3000));
  fm.has_audio = true;
  auto& shot = add_video(p, fm, clip::TrackKind::Broll, 0, ms(0), ms(3000));
  place(shot, 0.5f, 0.5f, 0.5f, 0.5f);
  const clip::Transform shot_box = shot.transform;
  add_sound(p, add_sound_media(p, music, 3000), ms(0), ms(3000));

  const Project opened = through_package(p, dir);
  const fs::path out = dir / "export.mp4";
  const auto outcome = export_mp4(opened, out);
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  EXPECT_EQ(outcome->frames, 90u);

  // The file: codecs, sound format, frame count, duration, colour tags, index in front.
  const auto counted =
      tools::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                  "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", out.native()});
  EXPECT_EQ(std::stoi(counted.out), 90);
  const nlohmann::json info = tools::probe(out);
  const nlohmann::json* video = tools::stream_of(info, "video");
  const nlohmann::json* audio = tools::stream_of(info, "audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->value("codec_name", ""), "vp9");
  EXPECT_EQ(video->value("width", 0), int(W));
  EXPECT_EQ(video->value("height", 0), int(H));
  EXPECT_EQ(video->value("avg_frame_rate", ""), "30/1");
  for (const char* tag : {"color_space", "color_primaries", "color_transfer"})
    EXPECT_EQ(video->value(tag, ""), "bt709") << tag;
  EXPECT_EQ(video->value("color_range", ""), "tv");
  EXPECT_EQ(audio->value("codec_name", ""), "aac");
  EXPECT_EQ(audio->value("sample_rate", ""), "48000");
  EXPECT_EQ(audio->value("channels", 0), 2);
  EXPECT_NEAR(std::stod(info["format"].value("duration", "0")), 3.0, 0.05);
  EXPECT_NEAR(std::stod(video->value("duration", "0")), 3.0, 1.0 / kFps + 1e-3);
  const auto boxes = top_boxes(tools::read_bytes(out));
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  EXPECT_LT(moov, mdat) << "the index is not in front";

  // Inner parts of the boxes, clear of soft edges.
  const PixelBox r = pixels(rect_box), f = pixels(shot_box), tb = pixels(title_box);
  const auto inner = [](PixelBox b) { return PixelBox{b.x0 + 6, b.y0 + 6, b.x1 - 6, b.y1 - 6}; };
  const PixelBox ri = inner(r);

  // Mid-fade (0.5 s of a 1 s fade): half the red over the background.
  const std::string mid = frame_rgb(out, "0.5");
  ASSERT_EQ(mid.size(), std::size_t{W} * H * 3);
  expect_colour(
      mean_rgb(mid, ri.x0, ri.y0, ri.x1, ri.y1),
      {(red.r + background.r) / 2, (red.g + background.g) / 2, (red.b + background.b) / 2}, 3,
      "rectangle at half opacity");

  for (const char* t : {"0.5", "1.5", "2.5"}) {
    const std::string frame = frame_rgb(out, t);
    ASSERT_EQ(frame.size(), std::size_t{W} * H * 3) << t;
    const std::string at = std::string(" at ") + t;
    if (std::string(t) != "0.5")
      expect_colour(mean_rgb(frame, ri.x0, ri.y0, ri.x1, ri.y1), red, 3, "rectangle" + at);
    // The canvas between the rectangle and the footage shows the background.
    expect_colour(mean_rgb(frame, r.x1 + 8, f.y0 + 8, f.x0 - 8, int(H) - 8), background, 3,
                  "background" + at);

    // Footage against ffmpeg's decode of the same moment.
    const std::string ref = frame_rgb(footage, t);
    ASSERT_EQ(ref.size(), std::size_t{320} * 180 * 3);
    std::vector<std::uint8_t> ours, theirs(ref.begin(), ref.end());
    for (int y = f.y0; y < f.y1; ++y)
      for (int x = f.x0; x < f.x1; ++x)
        for (int c = 0; c < 3; ++c)
          ours.push_back(
              std::uint8_t(frame[(std::size_t(y) * W + std::size_t(x)) * 3 + std::size_t(c)]));
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_GE(compositor::testing::psnr(ours, theirs), 30.0) << "footage" << at;

    // The title's ink: inside its box, centred in it, as wide and tall as cairo draws it.
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < f.y0 - 1; ++y)
      for (int x = 0; x < int(W); ++x) {
        const std::size_t i = (std::size_t(y) * W + std::size_t(x)) * 3;
        if (std::uint8_t(frame[i]) > 200 && std::uint8_t(frame[i + 1]) > 200 &&
            std::uint8_t(frame[i + 2]) > 200) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
    ASSERT_GE(x1, 0) << "no title ink" << at;
    EXPECT_GE(x0, tb.x0) << at;
    EXPECT_LE(x1, tb.x1) << at;
    EXPECT_GE(y0, tb.y0) << at;
    EXPECT_LE(y1, tb.y1) << at;
    EXPECT_NEAR((x0 + x1 + 1) / 2.0, (tb.x0 + tb.x1) / 2.0, 3) << at;
    const auto [ink_w, ink_h] = cairo_ink("DejaVu Sans", "Quillmont", 96.0 * H / 1080);
    EXPECT_NEAR(x1 - x0 + 1, ink_w, 3) << at;
    EXPECT_NEAR(y1 - y0 + 1, ink_h, 3) << at;
  }
}

// Sound checks run at a small picture size: only the sound and the timing matter.
constexpr std::uint32_t SW = 160, SH = 90;

// Loud beds on two lanes, far over full scale before the master: the mix's default limit and
// the encoded sound's guard keep the file's true peak at the mix's ceiling. Steady tones are the
// hard case for the guard: every block overshoots alike once encoded, so any misplaced gain
// shows as a stretch over the ceiling.
TEST_F(PackageExport, DefaultLimiterHoldsTheTruePeak) {
  const fs::path dir = tools::scratch_dir();
  struct Case {
    const char* name;
    std::string lane0, lane1;
  };
  auto noise = [](const char* colour) {
    return std::string("anoisesrc=c=") + colour + ":a=0.9:d=2:r=48000:seed=7";
  };
  auto tone = [](int hz) {
    const std::string s = "sin(2*PI*" + std::to_string(hz) + "*t)";
    return "aevalsrc=" + s + "|" + s + ":s=48000:d=2";
  };
  const Case cases[] = {{"white", noise("white"), noise("white")},
                        {"pink", noise("pink"), noise("pink")},
                        {"tones", tone(997), tone(1203)}};
  for (const Case& c : cases) {
    Project p = qm_core::model::project::new_project(c.name);
    int lane = 0;
    for (const std::string& source : {c.lane0, c.lane1}) {
      const fs::path loud = dir / (std::string(c.name) + std::to_string(lane) + ".wav");
      make({"-f", "lavfi", "-i", source, "-ac", "2", "-c:a", "pcm_f32le", loud.native()});
      const auto& m = add_sound_media(p, loud, 2000);
      add_sound(p, m, ms(0), ms(2000)).lane_index = std::uint16_t(lane++);
    }
    ASSERT_TRUE(p.presentation.mix.limit);
    ASSERT_FLOAT_EQ(p.presentation.mix.peak, -1.5f);
    const fs::path out = dir / (std::string(c.name) + ".mp4");
    const auto outcome = export_mp4(through_package(p, dir / c.name), out, SW, SH);
    ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
    const Loudness l = loudness(out);
    EXPECT_LE(l.true_peak, -1.5 + 0.3) << c.name;
    EXPECT_GT(l.true_peak, -6.0) << c.name << ": limited, not silenced";
  }
}

TEST_F(PackageExport, MutedFootageLeavesTheMusicAtItsOwnLoudness) {
  const fs::path dir = tools::scratch_dir();
  const fs::path footage = dir / "footage.mkv", music = dir / "music.wav";
  make({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=3", "-f", "lavfi", "-i", "sine=f=440:d=3",
        "-vf", "format=yuv420p", "-c:v", "ffv1", "-c:a", "pcm_s16le", footage.native()});
  make({"-f", "lavfi", "-i", "anoisesrc=c=pink:a=0.2:d=3:r=48000:seed=7", "-ac", "2",
        music.native()});
  Project p = qm_core::model::project::new_project("Muted");
  auto& fm = add_media(p, footage.native(), 160, 90, ms(3000));
  fm.has_audio = true;
  add_video(p, fm, clip::TrackKind::Broll, 0, ms(0), ms(3000)).muted = true;
  add_sound(p, add_sound_media(p, music, 3000), ms(0), ms(3000));
  const fs::path out = dir / "muted.mp4";
  const auto outcome = export_mp4(through_package(p, dir), out, SW, SH);
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  const Loudness ours = loudness(out), theirs = loudness(music);
  ASSERT_GT(theirs.integrated, -70.0);
  EXPECT_NEAR(ours.integrated, theirs.integrated, 0.5);
}

TEST_F(PackageExport, PictureAndSoundStartTogether) {
  const fs::path dir = tools::scratch_dir();
  const fs::path tone = dir / "tone.wav";
  make({"-f", "lavfi", "-i", "sine=f=1000:d=1:sample_rate=48000", "-ac", "2", tone.native()});
  Project p = qm_core::model::project::new_project("Sync");
  p.background = "#000000";
  add_shape(p, "#FFFFFF", 0, ms(2000), ms(1000));
  add_sound(p, add_sound_media(p, tone, 1000), ms(2000), ms(1000));
  const fs::path out = dir / "sync.mp4";
  const auto outcome = export_mp4(through_package(p, dir), out, SW, SH);
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());

  // Every frame as 16 x 9 grey: the first bright one.
  const std::string grey = tools::run({"ffmpeg", "-v", "error", "-i", out.native(), "-vf",
                                       "scale=16:9,format=gray", "-f", "rawvideo", "-"})
                               .out;
  ASSERT_EQ(grey.size(), std::size_t{90} * 16 * 9);
  int first_white = -1;
  for (int n = 0; n < 90 && first_white < 0; ++n)
    if (std::uint8_t(grey[std::size_t(n) * 144 + 4 * 16 + 8]) > 200) first_white = n;
  EXPECT_EQ(first_white, 60);

  const auto heard =
      tools::run({"ffmpeg", "-nostats", "-hide_banner", "-i", out.native(), "-map", "0:a:0", "-af",
                  "silencedetect=noise=-50dB:d=0.5", "-f", "null", "-"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(heard.err, m, std::regex(R"(silence_end: ([0-9.]+))")))
      << heard.err;
  EXPECT_NEAR(std::stod(m[1]), 2.000, 0.010);
}

// The cover is the project's frame at the cover time, written beside the finished export and
// attached inside it, with the index still in front.
TEST_F(PackageExport, CoverBesideTheExportShowsTheCoverTime) {
  const fs::path dir = tools::scratch_dir();
  Project p = qm_core::model::project::new_project("Cover");
  p.background = "#000000";
  add_shape(p, "#FF0000", 0, ms(0), ms(2000));
  add_shape(p, "#00FF00", 0, ms(2000), ms(1000));
  p.presentation.cover = qm_core::model::presentation::Cover{ms(2500), std::nullopt};
  const Project opened = through_package(p, dir);
  const fs::path out = dir / "Trip.mp4";
  const auto outcome = export_mp4(opened, out, SW, SH);
  ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
  const auto cover = embed_cover_art(opened, out.native(), SW, SH);
  ASSERT_EQ(cover, std::optional<std::string>((dir / "Trip cover.jpg").native()));

  const std::string pixel = tools::run({"ffmpeg", "-v", "error", "-i", *cover, "-vf", "scale=1:1",
                                        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"})
                                .out;
  ASSERT_EQ(pixel.size(), 3u);
  EXPECT_LT(std::uint8_t(pixel[0]), 30);
  EXPECT_GT(std::uint8_t(pixel[1]), 220);
  EXPECT_LT(std::uint8_t(pixel[2]), 30);
  const nlohmann::json still = tools::probe(*cover);
  ASSERT_NE(tools::stream_of(still, "video"), nullptr);
  EXPECT_EQ(tools::stream_of(still, "video")->value("width", 0), int(SW));

  const nlohmann::json info = tools::probe(out);
  int pictures = 0;
  for (const auto& s : info["streams"]) pictures += s["disposition"].value("attached_pic", 0);
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(tools::stream_of(info, "video")->value("codec_name", ""), "vp9");
  const auto boxes = top_boxes(tools::read_bytes(out));
  EXPECT_LT(std::find(boxes.begin(), boxes.end(), "moov"),
            std::find(boxes.begin(), boxes.end(), "mdat"));
  EXPECT_EQ(tools::folder_names(dir).size(), 3u);  // the library, the export and its cover

  // Asked for a lead-in, the file opens on three frames of the cover time, then the timeline.
  const std::string lead_file = (dir / "Lead.mp4").native();
  const auto lead = export_mp4(opened, lead_file, SW, SH, true);
  ASSERT_TRUE(lead.has_value()) << fmt_error(lead.error());
  EXPECT_EQ(lead->frames, 93u);
  const std::string first =
      tools::run({"ffmpeg", "-v", "error", "-i", lead_file, "-frames:v", "4", "-vf", "scale=1:1",
                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-"})
          .out;
  ASSERT_EQ(first.size(), 12u);
  for (int f = 0; f < 4; ++f) {
    const bool cover_frame = f < 3;
    EXPECT_NEAR(std::uint8_t(first[3 * f]), cover_frame ? 0 : 255, 30) << "frame " << f;
    EXPECT_NEAR(std::uint8_t(first[3 * f + 1]), cover_frame ? 255 : 0, 30) << "frame " << f;
  }
}

}  // namespace package_export_test
}  // namespace qm_engine::export_
