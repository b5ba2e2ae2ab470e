// Words over footage are measured on frames the engine draws without them, on the software GPU:
// the measured contrast against the one ffmpeg decodes the same footage to, a faint title over
// light footage found by layout_check and the full export_check (not the quick one), the same
// title over dark footage clean, and a boxed title still judged by its box.
#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/checks/layout.hpp"
#include "tools/design_review/issue.hpp"
#include "qm/core/model/project/brand.hpp"
#include "tools_support.hpp"

namespace tools_rendered_contrast_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::first_json;

constexpr std::int64_t s = 1'000'000;

double channel(int v) {
  const double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

class RenderedContrast : public ::testing::Test {
 protected:
  RenderedContrast() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    qm_engine::gpu::testing::pin_lavapipe();
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_.path() / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_.path() / "settings.json").c_str(), 1);
  }

  // The project in a package, opened by the file host as an agent would.
  void open(const Project& project) {
    auto made = qm_library::package::create_project_package(dir_.path() / "Projects", project);
    ASSERT_TRUE(made.has_value());
    const json opened =
        qm_mcp::dispatch::call_tool(host_, "project_open", {{"path", made->string()}});
    ASSERT_FALSE(tools_support::is_error(opened)) << opened.dump();
  }

  // Two seconds of one flat colour at 320 x 180, made by ffmpeg.
  fs::path footage(const std::string& colour) {
    const fs::path file = dir_.path() / (colour + ".mkv");
    const auto made = media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "color=c=0x" + colour + ":s=320x180:r=30:d=2", "-vf",
                                        "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                                        "-c:v", "ffv1", "-colorspace", "bt709", "-color_primaries",
                                        "bt709", "-color_trc", "bt709", "-y", file.native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }

  // The mean relative luminance of the first frame as ffmpeg decodes it to RGB.
  static double ffmpeg_luminance(const fs::path& file) {
    const auto decoded = media_tools::run(
        {"ffmpeg", "-v", "error", "-i", file.native(), "-frames:v", "1", "-vf",
         "scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f", "rawvideo", "-"});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
    EXPECT_EQ(decoded.out.size(), 320u * 180u * 3u);
    double sum = 0;
    for (std::size_t i = 0; i + 2 < decoded.out.size(); i += 3)
      sum += 0.2126 * channel(static_cast<unsigned char>(decoded.out[i])) +
             0.7152 * channel(static_cast<unsigned char>(decoded.out[i + 1])) +
             0.0722 * channel(static_cast<unsigned char>(decoded.out[i + 2]));
    return sum / (320.0 * 180.0);
  }

  // White 60 px words in the middle of the frame over the footage.
  static Project titled(const fs::path& file, std::optional<std::string> box = std::nullopt) {
    Project p = tools_support::project_with();
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = file.native();
    m.kind = qm_core::model::media::MediaKind::video;
    m.width = 320;
    m.height = 180;
    m.duration = Time{2 * s};
    p.media.push_back(m);
    Clip video = tools_support::clip_at(0, 2 * s, TrackKind::Screen);
    video.media_id = m.id;
    Clip title = tools_support::clip_at(0, 2 * s, TrackKind::Titles);
    title.kind = qm_core::model::clip::ClipKind::Title;
    qm_core::model::clip::TextContent t;
    t.text = "Launch day";
    t.size = 60;
    t.color = "#FFFFFF";
    t.box_color = box.value_or("");
    title.content = qm_core::model::clip::ClipContent(std::move(t));
    title.transform.x = 0.25f;
    title.transform.y = 0.4f;
    title.transform.width = 0.5f;
    title.transform.height = 0.2f;
    p.timeline.clips = {video, title};
    return p;
  }

  static std::vector<std::string> kinds(qm_mcp::ToolHost& host, std::string_view tool, json args) {
    const json answer = first_json(qm_mcp::dispatch::call_tool(host, tool, std::move(args)));
    std::vector<std::string> out;
    for (const json& i : answer.at("issues")) out.push_back(i.at("kind"));
    return out;
  }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  qm_mcp::offline::FileHost host_{dir_.path() / "Projects", dir_.path() / "Exports"};
};

TEST_F(RenderedContrast, MeasuredOnTheDrawnFrameAgainstFfmpegsDecode) {
  const auto frames = qm_mcp::layout_check::host_frames(host_);
  for (const std::string colour : {"EEEEEE", "202020", "3366CC"}) {
    const fs::path file = footage(colour);
    const Project p = titled(file);
    // The frame drawn without the title: only the footage is under the words.
    Project without = p;
    without.timeline.clips.pop_back();
    const auto frame = frames(without, Time{s});
    ASSERT_TRUE(frame.has_value()) << frame.error();
    const auto [cw, ch] = p.canvas_size();
    const std::array<float, 4> box{0.25f * cw, 0.4f * ch, 0.5f * cw, 0.2f * ch};
    const auto measured = qm_mcp::layout_check::rendered_contrast("#FFFFFF", *frame, box, cw, ch);
    ASSERT_TRUE(measured.has_value());
    const double reference = (1.0 + 0.05) / (ffmpeg_luminance(file) + 0.05);
    EXPECT_NEAR(*measured, reference, reference * 0.02) << colour;
    RecordProperty("contrast_" + colour,
                   std::to_string(*measured) + " vs " + std::to_string(reference));
  }
}

TEST_F(RenderedContrast, FaintWordsOverFootageAreFoundAndBoxesStillCount) {
  const fs::path light = footage("EEEEEE");
  open(titled(light));
  const auto issues =
      first_json(qm_mcp::dispatch::call_tool(host_, "layout_check", json::object()));
  ASSERT_EQ(issues.at("issues").size(), 1u) << issues.dump();
  EXPECT_EQ(issues["issues"][0].at("kind"), "contrast");
  EXPECT_TRUE(issues["issues"][0].at("detail").get<std::string>().starts_with(
      "The words are too faint on what's behind them: contrast 1.2:1 where big text needs 3:1."))
      << issues.dump();
  EXPECT_EQ(kinds(host_, "export_check", json::object()), std::vector<std::string>{"contrast"});
  EXPECT_TRUE(kinds(host_, "export_check", {{"quick", true}}).empty());
  // A host without a renderer, or no frames at all: words over footage aren't judged.
  EXPECT_TRUE(qm_mcp::layout_check::check_layout(titled(light), std::nullopt).empty());
  qm_mcp::MemoryHost no_renderer(titled(light));
  EXPECT_TRUE(kinds(no_renderer, "layout_check", json::object()).empty());

  // Words cut out of the picture as a mask have no colour of their own to judge.
  Project masked = titled(light);
  masked.timeline.clips[1].mask = true;
  open(masked);
  EXPECT_TRUE(kinds(host_, "layout_check", json::object()).empty());

  open(titled(footage("202020")));
  EXPECT_TRUE(kinds(host_, "layout_check", json::object()).empty());
  // A box under the words decides, whatever the footage.
  open(titled(light, "#000000"));
  EXPECT_TRUE(kinds(host_, "layout_check", json::object()).empty());
  open(titled(footage("202020"), "#F0F0F0"));
  EXPECT_EQ(kinds(host_, "layout_check", json::object()), std::vector<std::string>{"contrast"});
}

// The frames the check draws are small: on busy footage (ffmpeg's test pattern, moving) under
// words of several colours, sizes and places, it finds what frames drawn four times as wide find,
// at the same clips and times, with ratios within the 0.1 they are given to.
TEST_F(RenderedContrast, SmallFramesFindWhatLargeOnesFind) {
  const fs::path file = dir_.path() / "pattern.mkv";
  const auto made =
      media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=2",
                        "-c:v", "ffv1", "-y", file.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  Project p = titled(file);
  p.media[0].width = 640;
  p.media[0].height = 360;
  const Clip base = p.timeline.clips[1];
  p.timeline.clips.pop_back();
  struct Words {
    const char* colour;
    float size, x, y;
  };
  for (const Words& w : {Words{"#FFFFFF", 60, 0.05f, 0.1f}, Words{"#202020", 60, 0.45f, 0.1f},
                         Words{"#3366CC", 24, 0.05f, 0.7f}, Words{"#FFCC00", 24, 0.45f, 0.7f},
                         Words{"#808080", 36, 0.25f, 0.4f}}) {
    Clip c = base;
    c.id = qm_core::ClipId::random();
    auto& t = std::get<qm_core::model::clip::TextContent>(*c.content);
    t.color = w.colour;
    t.size = w.size;
    t.text = std::string("Words in ") + w.colour;
    c.transform.x = w.x;
    c.transform.y = w.y;
    c.transform.width = 0.45f;
    c.transform.height = 0.15f;
    p.timeline.clips.push_back(c);
  }
  const auto found_at = [&](std::uint32_t width) {
    return qm_mcp::layout_check::check_layout(
        p, std::nullopt, [&](const Project& project, Time at) {
          return host_.render_project_rgba(project, at, width);
        });
  };
  const auto ratio = [](const std::string& detail) {
    const auto at = detail.find("contrast ");
    return at == std::string::npos ? -1.0 : std::stod(detail.substr(at + 9));
  };
  const auto small_found =
      qm_mcp::layout_check::check_layout(p, std::nullopt, qm_mcp::layout_check::host_frames(host_));
  const auto large_found = found_at(1280);
  ASSERT_EQ(small_found.size(), large_found.size())
      << qm_mcp::layout_check::to_json(small_found).dump();
  std::size_t faint = 0;
  for (std::size_t i = 0; i < small_found.size(); ++i) {
    const auto& a = small_found[i];
    const auto& b = large_found[i];
    EXPECT_EQ(std::tie(a.kind, a.clip_id, a.from, a.to), std::tie(b.kind, b.clip_id, b.from, b.to))
        << b.text;
    EXPECT_NEAR(ratio(a.detail), ratio(b.detail), 0.1 + 1e-9) << a.detail << " / " << b.detail;
    faint += b.kind == "contrast";
    RecordProperty("ratio_" + b.text, a.detail.substr(0, 60) + " / " + b.detail.substr(0, 60));
  }
  EXPECT_GT(faint, 0u) << qm_mcp::layout_check::to_json(large_found).dump();
}

// The host keeps the footage frames it decodes, so a check run again over the same moments reads
// them from memory. Over a table of edits between checks, what the kept frames give is what a
// host that never drew anything finds: words over a footage clip whose first second is light and
// whose second is dark, the clip read from another point, the file written again in place, the
// media pointed at another file.
TEST_F(RenderedContrast, KeptFootageFramesFindWhatAFreshHostFinds) {
  const fs::path halves = dir_.path() / "halves.mkv";
  const auto made = media_tools::run(
      {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0xEEEEEE:s=320x180:r=30:d=1", "-f",
       "lavfi", "-i", "color=c=0x202020:s=320x180:r=30:d=1", "-filter_complex",
       "[0:v][1:v]concat=n=2:v=1,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v",
       "ffv1", "-colorspace", "bt709", "-y", halves.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const fs::path light = footage("EEEEEE"), dark = footage("202020");
  Project p = titled(halves);
  p.timeline.clips[1].duration = Time{s};  // the words over the footage's first second

  struct Edit {
    std::string name;
    std::function<void(Project&)> change;
    std::vector<std::string> found;
  };
  const std::vector<Edit> edits{
      {"as made: light under the words", [](Project&) {}, {"contrast"}},
      {"the clip read from its dark second",
       [](Project& q) { q.timeline.clips[0].source_in = Time{s}; },
       {}},
      {"read from the start again",
       [](Project& q) { q.timeline.clips[0].source_in = Time{0}; },
       {"contrast"}},
      {"the file written again, all dark",
       [&](Project&) { fs::copy_file(dark, halves, fs::copy_options::overwrite_existing); },
       {}},
      {"the media pointed at a light file",
       [&](Project& q) { q.media[0].path = light.native(); },
       {"contrast"}},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.change(p);
    open(p);
    EXPECT_EQ(kinds(host_, "layout_check", json::object()), edit.found);
    qm_mcp::offline::FileHost fresh{dir_.path() / "Fresh", dir_.path() / "Exports"};
    EXPECT_EQ(qm_mcp::layout_check::check_layout(p, std::nullopt,
                                                 qm_mcp::layout_check::host_frames(host_)),
              qm_mcp::layout_check::check_layout(p, std::nullopt,
                                                 qm_mcp::layout_check::host_frames(fresh)));
  }
}

// What a check draws after telling the host its moments is, byte for byte, what a host that read
// nothing ahead draws: H.264 footage with B-frames at the project's rate, read from half a frame
// past one of its frames by a clip that starts late (each output frame shows one source frame, not
// a mix of two, whether or not a decoder of the file was opened), at moments showing its first
// frame, the frame before a key frame, a key frame and a late frame.
TEST_F(RenderedContrast, FramesReadAheadDrawAsFramesReadWhereDrawn) {
  const fs::path coded = dir_.path() / "coded.mp4";
  const auto made =
      media_tools::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=4",
                        "-c:v", "libx264", "-threads", "1", "-preset", "veryfast", "-x264-params",
                        "keyint=25:min-keyint=25:scenecut=0:bframes=3", "-pix_fmt", "yuv420p", "-y",
                        coded.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  Project p = titled(coded);
  p.frame_rate = 25;
  p.media[0].duration = Time{4 * s};
  Clip& video = p.timeline.clips[0];
  video.start = Time{s / 2};
  video.source_in = Time{220'000};
  video.duration = Time{37 * s / 10};
  p.timeline.clips[1].duration = Time{4 * s};
  // Source times 0.22, 0.98, 1.02 and 3.92 s.
  const std::vector<Time> moments{Time{s / 2}, Time{1'260'000}, Time{1'300'000}, Time{4'200'000}};
  std::vector<qm_mcp::FrameAhead> ahead;
  for (const Time at : moments) ahead.push_back({&p, at, 320});
  host_.read_frames_ahead(ahead);
  qm_mcp::offline::FileHost fresh{dir_.path() / "Fresh", dir_.path() / "Exports"};
  for (const Time at : moments) {
    SCOPED_TRACE(at.us);
    const auto read_ahead = host_.render_project_rgba(p, at, 320);
    const auto read_here = fresh.render_project_rgba(p, at, 320);
    ASSERT_TRUE(read_ahead && read_here);
    EXPECT_TRUE(read_ahead->rgba == read_here->rgba);
  }
}

// The review's fix for words too faint on what's drawn under them lifts their own colour, measured
// on the drawn frames, in one undo step; the shadow it used to add left them as faint.
TEST_F(RenderedContrast, TheReviewsFixLiftsFaintWordsUntilTheyRead) {
  const fs::path light = footage("EEEEEE");
  Project faint = titled(light);
  std::get<qm_core::model::clip::TextContent>(*faint.timeline.clips[1].content).weight = 400;
  open(faint);
  const auto review = first_json(
      qm_mcp::dispatch::call_tool(host_, "design_review", {{"fix", true}, {"remember", false}}));
  ASSERT_EQ(review.at("faint_words").size(), 1u) << review.dump();
  const json call = qm_mcp::dispatch::call_tool(
      host_, "design_review", {{"fix", true}, {"apply", true}, {"remember", false}});
  ASSERT_FALSE(tools_support::is_error(call)) << call.dump();
  const json applied = first_json(call);
  EXPECT_EQ(applied, (json{{"applied", review.at("would_change")}, {"lifted", 1}}));
  EXPECT_TRUE(kinds(host_, "layout_check", json::object()).empty());
  const auto lifted = [&] {
    std::optional<Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return std::get<qm_core::model::clip::TextContent>(*copy->timeline.clips[1].content).color;
  };
  EXPECT_NE(lifted(), "#FFFFFF");
  const json undone = qm_mcp::dispatch::call_tool(host_, "history_undo", json::object());
  ASSERT_FALSE(tools_support::is_error(undone)) << undone.dump();
  EXPECT_EQ(lifted(), "#FFFFFF") << "one undo takes the fix away";
  EXPECT_EQ(kinds(host_, "layout_check", json::object()), std::vector<std::string>{"contrast"});
}

// Under a brand the fix lifts faint words to a colour of the brand, so the review that follows
// finds no colour off the brand (a mix of white toward black would be one).
TEST_F(RenderedContrast, UnderABrandTheFixLiftsFaintWordsToABrandColour) {
  Project faint = titled(footage("EEEEEE"));
  std::get<qm_core::model::clip::TextContent>(*faint.timeline.clips[1].content).weight = 400;
  faint.presentation.brand = qm_core::model::brand::Brand{};
  faint.presentation.brand->text = "#F4F4F4";
  faint.presentation.brand->background = "#0B1F3A";
  faint.presentation.brand->primary = "#FF6B00";
  faint.presentation.brand->accent = "#FFD60A";
  open(faint);
  const json call = qm_mcp::dispatch::call_tool(
      host_, "design_review", {{"fix", true}, {"apply", true}, {"remember", false}});
  ASSERT_FALSE(tools_support::is_error(call)) << call.dump();
  EXPECT_EQ(first_json(call).at("lifted"), 1) << call.dump();
  std::optional<Project> after;
  (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    after = d.project();
    return json(nullptr);
  });
  EXPECT_EQ(std::get<qm_core::model::clip::TextContent>(*after->timeline.clips[1].content).color,
            "#0B1F3A");
  EXPECT_TRUE(kinds(host_, "layout_check", json::object()).empty());
  for (const auto& issue : qm_mcp::design_review::check_rules(*after))
    EXPECT_NE(issue.rule, "off_brand_colour");
}

}  // namespace tools_rendered_contrast_test
