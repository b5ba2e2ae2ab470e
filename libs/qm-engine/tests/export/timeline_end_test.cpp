// The end an export computes from a project's clips, and the frames it plans from that end: a
// sum held at the 64-bit limit rather than wrapped, and the longest timeline a project may hold
// planned as the frames it takes, held at the first progress report so nothing is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/core/time/longest.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/project_source.hpp"

namespace qm_engine::export_ {
namespace {

using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t longest = qm_core::time::longest_timeline.us;

Project with_titles(std::vector<std::pair<std::int64_t, std::int64_t>> spans) {
  Project p = qm_core::model::project::new_project("ends");
  for (const auto& [start, length] : spans)
    p.timeline.clips.push_back(Clip::make(ClipKind::Title, TrackKind::Titles, Time::from_us(start),
                                          Time::from_us(length)));
  return p;
}

// Draws nothing: the plan is looked at before the first frame.
class NoFrames : public FrameSource {
 public:
  int rendered = 0;
  std::vector<std::string> missing_media(std::span<const Range>) override { return {}; }
  std::expected<void, GpuFailure> open(Size) override { return {}; }
  std::expected<void, GpuFailure> render(std::int64_t, FrameForm, FramePicture&) override {
    ++rendered;
    return {};
  }
};

TEST(ExportTimelineEnd, TheEndOfTheClipsIsHeldAtTheLimitNotWrapped) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    std::int64_t end;
  };
  const Case cases[] = {
      {"no clips", {}, 0},
      {"two clips", {{0, 2'000'000}, {1'000'000, 5'000'000}}, 6'000'000},
      {"the longest timeline", {{0, longest}}, longest},
      {"a start at the 64-bit end", {{0, 1'000'000}, {most, 1'000'000}}, most},
      {"a length of the 64-bit end", {{most, most}}, most},
  };
  for (const Case& c : cases) EXPECT_EQ(timeline_end_us(with_titles(c.spans)), c.end) << c.what;
}

TEST(ExportTimelineEnd, TheLongestTimelinePlansItsFramesAndStopsWhenAsked) {
  const Project p = with_titles({{0, 1'000'000}, {longest - 1'000'000, 1'000'000}});
  const std::int64_t end = timeline_end_us(p);
  ASSERT_EQ(end, longest);
  for (const std::uint32_t fps : {24u, 30u, 60u, 240u}) {
    const std::uint64_t frames = std::uint64_t{fps} * 24 * 3600;
    EXPECT_EQ(range_frames(Range{0, end}, fps), frames) << fps;

    NoFrames source;
    ExportSettings s;
    s.path = (std::filesystem::temp_directory_path() / "qm-longest-timeline.mp4").native();
    s.width = 64;
    s.height = 36;
    s.fps = fps;
    std::optional<std::uint64_t> planned;
    ExportControl control;
    control.progress = [&](std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds) {
      if (done == 0) planned = total;
      return false;
    };
    const auto outcome = export_project(source, nullptr, s, end, control);
    ASSERT_FALSE(outcome.has_value()) << fps;
    EXPECT_EQ(fmt_error(outcome.error()), "export cancelled") << fps;
    EXPECT_EQ(planned, frames) << fps;
    EXPECT_EQ(source.rendered, 0) << fps;
  }
}

}  // namespace
}  // namespace qm_engine::export_
