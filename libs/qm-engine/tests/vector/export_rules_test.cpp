// What the vector export refuses, what it notes, and how it orders and samples layers; the
// document is built without a file or a GPU.
#include <gtest/gtest.h>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/vector/export_vector.hpp"

namespace qm_engine::vector {
namespace {

namespace clip = qm_core::model::clip;
using qm_core::Time;
using qm_core::model::project::Project;

// Appends a red shape clip and returns a reference into the timeline's vector. The next clip added
// may move the vector's storage, so finish with the reference before calling this again.
clip::Clip& shape(Project& p, std::int64_t start_ms, std::int64_t ms,
                  clip::TrackKind track = clip::TrackKind::Shapes, std::uint16_t lane = 0) {
  auto c =
      clip::Clip::make(clip::ClipKind::Shape, track, Time::from_ms(start_ms), Time::from_ms(ms));
  c.lane_index = lane;
  clip::ShapeContent s;
  s.fill = "#FF0000";
  c.content = clip::ClipContent{s};
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

// Takes the options by value and fixes the size at 320 x 180, the frame the pixel figures in these
// tests rest on. Notes are added to the caller's list.
std::expected<VectorDoc, std::string> build(const Project& p, VectorExportOptions o,
                                            std::vector<std::string>& notes) {
  o.width = 320, o.height = 180;
  return build_vector_doc(p, o, notes);
}

TEST(VectorExportRules, RefusalsInStepOrder) {
  std::vector<std::string> notes;
  Project p = qm_core::model::project::new_project("t");
  EXPECT_EQ(build(p, {}, notes).error(), "Nothing to export: the timeline is empty.");
  // 45.25 s lies past the limit and is reported as 45.3, the half rounded up.
  shape(p, 0, 45250);
  EXPECT_EQ(build(p, {}, notes).error(),
            "Lottie and SVG are for short graphics (up to 30 s); this is 45.3 s. Set a play area "
            "around the part you need.");
  VectorExportOptions thirty;
  // Exactly 30 s in microseconds is still allowed, and it is the range that is measured, not the
  // 45.25 s timeline.
  thirty.range = TimeRange{0, 30000000};
  EXPECT_TRUE(build(p, thirty, notes));
  VectorExportOptions empty_range;
  empty_range.range = TimeRange{5, 5};
  EXPECT_EQ(build(p, empty_range, notes).error(), "Nothing to export: the timeline is empty.");
  // The clip's kind is a title, yet it counts as video because of its camera track. The timeline
  // is still too long at this point, so the error also shows that the video check comes before the
  // length check.
  shape(p, 0, 100, clip::TrackKind::Camera).kind = clip::ClipKind::Title;
  EXPECT_EQ(build(p, {}, notes).error(),
            "Lottie and SVG are for graphics (titles, shapes, pictures). This project has 1 video "
            "clip (recordings, "
            "camera or B-roll): export it as MP4 or MOV, or remove them.");
  shape(p, 0, 100, clip::TrackKind::Screen);
  EXPECT_NE(build(p, {}, notes).error().find("has 2 video clips"), std::string::npos);

  // Only the video that plays in the range counts: one that ends where the range starts, or
  // starts where it ends, doesn't; one reaching into it does.
  const struct {
    TimeRange range;
    std::uint64_t videos;
  } ranges[] = {{{100000, 20000000}, 0}, {{99999, 20000000}, 2}, {{0, 100000}, 2}};
  // Both video clips cover 0 to 100000 µs. A range from 100000 only touches their end and counts
  // none; one from 99999 overlaps by a single microsecond and counts both.
  for (const auto& r : ranges) {
    EXPECT_EQ(count_video_clips(p, r.range), r.videos) << r.range.start_us;
    VectorExportOptions part;
    part.range = r.range;
    // The ranges all stay under 30 s, so a refusal here can't come from the length.
    EXPECT_EQ(bool(build(p, part, notes)), r.videos == 0) << r.range.start_us;
  }
}

// Clips are added out of order on purpose of the checks below: the later one before the earlier,
// and the caption at the front of the list. The layer order must come from track, lane and start
// time, not from the list.
TEST(VectorExportRules, FrameGridAndLayerOrder) {
  std::vector<std::string> notes;
  Project p = qm_core::model::project::new_project("t");
  auto& late = shape(p, 500, 500, clip::TrackKind::Shapes, 0);
  late.label = "late";
  auto& early = shape(p, 0, 500, clip::TrackKind::Shapes, 0);
  early.label = "early";
  auto caption = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Captions, Time{},
                                  Time::from_ms(1000));
  caption.content = early.content;
  caption.label = "caption";
  // Inserting at the front shifts every clip, so the references `late` and `early` must not be
  // used after this line.
  p.timeline.clips.insert(p.timeline.clips.begin(), caption);
  auto& upper = shape(p, 0, 1000, clip::TrackKind::Shapes, 1);
  upper.label = "upper";
  auto& hidden = shape(p, 0, 1000, clip::TrackKind::Shapes, 2);
  hidden.label = "hidden";
  qm_core::model::timeline::LaneState lane;
  lane.key = {clip::TrackKind::Shapes, 2};
  lane.hidden = true;
  p.timeline.lanes.push_back(lane);

  // The timeline lasts 1 s, so the frame count equals the rate in use: 0 is raised to 1, 120 is
  // held to 60 and 30 stays.
  for (const auto& [fps, frames] : {std::pair{0u, 1u}, {120u, 60u}, {30u, 30u}}) {
    VectorExportOptions o;
    o.fps = fps;
    const auto doc = build(p, o, notes);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->frames, frames) << fps;
  }
  VectorExportOptions o;
  const auto doc = build(p, o, notes);
  ASSERT_TRUE(doc);
  std::vector<std::string> names;
  for (const auto& l : doc->layers) names.push_back(l.name);
  // Layers run from bottom to top: the background, lane 0 by start time, lane 1, then captions.
  // The hidden lane 2 gives no layer.
  EXPECT_EQ(names, (std::vector<std::string>{"Background", "early", "late", "upper", "caption"}));
  // At 30 frames a second, 500 ms is frame 15. The end is exclusive, so the layer covers frames 15
  // to 29 and holds 30 − 15 = 15 samples.
  EXPECT_EQ(doc->layers[2].start, 15u);
  EXPECT_EQ(doc->layers[2].end, 30u);
  EXPECT_EQ(doc->layers[2].positions.size(), 15u);

  VectorExportOptions tiny;
  // 10 ms is 0.3 of a frame at that rate, yet the document still gets one frame.
  tiny.range = TimeRange{0, 10000};
  EXPECT_EQ(build(p, tiny, notes)->frames, 1u);
}

// The shape always gives one layer, so a count of 2 means a background layer was made and 1 means
// it was not. A colour whose alpha is 00 counts as no background.
TEST(VectorExportRules, BackgroundsAndNotes) {
  using namespace qm_core::model::project;
  struct Case {
    std::optional<Backdrop> backdrop;
    std::optional<std::string> background;
    std::size_t layers;
    const char* note;
  } cases[] = {
      {std::nullopt, std::nullopt, 2, nullptr},
      {std::nullopt, "#11223300", 1, nullptr},
      {Backdrop{Backdrop::Transparent{}}, std::nullopt, 1, nullptr},
      {Backdrop{Backdrop::Video{}}, std::nullopt, 1,
       "The video background is left out: Lottie and SVG are graphics only."},
      {Backdrop{Backdrop::Animated{.colors = {"#123456"}}}, std::nullopt, 2,
       "The animated background is drawn in its first colour."},
  };
  for (const auto& c : cases) {
    Project p = new_project("t");
    p.backdrop = c.backdrop;
    p.background = c.background;
    shape(p, 0, 1000);
    // The list is new for each case because the export adds to it; a note left from an earlier
    // case would break the exact comparison.
    std::vector<std::string> notes;
    const auto doc = build(p, {}, notes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->layers.size(), c.layers);
    if (c.note)
      EXPECT_EQ(notes, std::vector<std::string>{c.note});
    else
      EXPECT_TRUE(notes.empty());
  }
  // A default canvas is the dark #09090B.
  Project p = new_project("t");
  shape(p, 0, 1000);
  std::vector<std::string> notes;
  const auto doc = build(p, {}, notes);
  const auto& fill = std::get<VectorPath>(doc->layers[0].shapes[0]).fill;
  ASSERT_TRUE(fill);
  // Colour channels are fractions of 255: hex 09 is 9 / 255 and 0B is 11 / 255.
  EXPECT_NEAR(fill->r, 9 / 255.0f, 1e-6);
  EXPECT_NEAR(fill->b, 11 / 255.0f, 1e-6);
}

TEST(VectorExportRules, ShapeKindsBecomeGeometry) {
  Project p = qm_core::model::project::new_project("t");
  auto& c = shape(p, 0, 1000);
  // The size is given in fractions of the frame, so the shape's box is 200 x 100 pixels in the 320
  // x 180 export.
  c.transform.width = 200.0f / 320, c.transform.height = 100.0f / 180;
  // This refers to the content inside the project, so each change is seen by the next build and
  // stays in force for the later ones.
  auto& s = std::get<clip::ShapeContent>(*c.content);
  std::vector<std::string> notes;
  const auto geometry = [&](clip::ShapeKind kind) {
    s.shape = kind;
    const auto doc = build(p, {}, notes);
    // The shape is the last layer, above the background. The path is returned by value, as the
    // document ends with this call.
    return std::get<VectorPath>(doc->layers.back().shapes[0]);
  };
  // A radius too large for the box is cut to half the shorter side: 100 / 2 = 50.
  s.corner_radius = 500;
  EXPECT_NEAR(std::get<RectGeometry>(geometry(clip::ShapeKind::rectangle).geometry).radius, 50,
              1e-3);
  s.sides = 5;
  const auto star = std::get<PathsGeometry>(geometry(clip::ShapeKind::star).geometry).paths;
  ASSERT_EQ(star.size(), 1u);
  // Five points give ten vertices, outer and inner in turn. The first is the top point, half the
  // box's height above the centre at (0, −50).
  EXPECT_EQ(star[0].vertices.size(), 10u);
  EXPECT_NEAR(star[0].vertices[0].x, 0, 1e-4);
  EXPECT_NEAR(star[0].vertices[0].y, -50, 1e-4);
  // Two sides can't enclose an area, so the polygon is raised to three.
  s.sides = 2;
  EXPECT_EQ(
      std::get<PathsGeometry>(geometry(clip::ShapeKind::polygon).geometry).paths[0].vertices.size(),
      3u);
  // A line drops the red fill, and without a stroke of its own it gets a default one, 2 wide at a
  // height of 1080 and scaled to this frame: 2 · 180 / 1080 = 0.33.
  s.stroke.reset();
  const auto line = geometry(clip::ShapeKind::line);
  EXPECT_FALSE(line.fill);
  ASSERT_TRUE(line.stroke);
  EXPECT_NEAR(line.stroke_width, 2 * 180.0f / 1080, 1e-5);
  EXPECT_TRUE(line.follow_draw);
  // Path coordinates are percentages of the box, turned into pixels from its centre: x = 50
  // becomes 0, and x = 100 becomes half of 200, which is 100.
  s.path = "M50 50 L100 100";
  const auto path = std::get<PathsGeometry>(geometry(clip::ShapeKind::path).geometry).paths;
  EXPECT_NEAR(path[0].vertices[0].x, 0, 1e-4);
  EXPECT_NEAR(path[0].vertices[1].x, 100, 1e-4);
  s.privacy = clip::Privacy{};
  // The earlier builds shared this list, so it is emptied before the privacy note is compared.
  // Just the background layer is left.
  notes.clear();
  EXPECT_EQ(build(p, {}, notes)->layers.size(), 1u);
  EXPECT_EQ(notes, std::vector<std::string>{
                       "Privacy blurs are left out (they need the picture underneath)."});
}

}  // namespace
}  // namespace qm_engine::vector
