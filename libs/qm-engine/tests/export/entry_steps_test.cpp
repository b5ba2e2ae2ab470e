/*
 * Checks the steps around an export that need no drawing: finding unreadable media, turning
 * markers into chapters, and wording names, errors and file sizes. The media and size checks run
 * against real files in a scratch folder, while the chapter checks use a project built in memory.
 * Projects place clips and markers in milliseconds, but the ranges handed to the checked functions
 * are in microseconds. The tests share no state, so they can run in any order.
 */
#include "qm/engine/export/entry_steps.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

TEST(ExportEntrySteps, MediaCheckNamesWhatCannotBeRead) {
  const fs::path dir = tools::scratch_dir();
  tools::write_bytes(dir / "here.mp4", "x");
  fs::create_directory(dir / "folder.mov");  // opens, but reading it fails
  Project p = qm_core::model::project::new_project("t");
  // Copies: each addition may move the media list.
  const auto here = add_media(p, (dir / "here.mp4").native(), 2, 2, ms(1000));
  const auto gone = add_media(p, (dir / "gone.mp4").native(), 2, 2, ms(1000));
  const auto folder = add_media(p, (dir / "folder.mov").native(), 2, 2, ms(1000));
  const auto builtin = add_media(p, "qm:backdrop/grain", 2, 2, ms(1000));
  // A second media entry with the same path, so listing a file once has to go by its path and not
  // by its media id.
  const auto late = add_media(p, (dir / "folder.mov").native(), 2, 2, ms(1000));
  add_video(p, here, clip::TrackKind::Screen, 0, ms(0), ms(1000));
  add_video(p, gone, clip::TrackKind::Screen, 1, ms(0), ms(1000));  // deleted: it passes
  add_video(p, folder, clip::TrackKind::Screen, 2, ms(0), ms(1000));
  add_video(p, folder, clip::TrackKind::Screen, 3, ms(500), ms(1000));  // listed once
  add_video(p, builtin, clip::TrackKind::Screen, 4, ms(0), ms(1000));
  add_video(p, late, clip::TrackKind::Screen, 5, ms(5000), ms(1000));  // the same file, later
  const Range first_second{0, 1'000'000};
  EXPECT_EQ(check_media(p, std::span<const Range>(&first_second, 1)),
            std::vector<std::string>{(dir / "folder.mov").native()});
  // Only the last clip, which starts at 5 s, plays in this range, so the path is reported through
  // the second entry alone.
  const Range later{5'000'000, 5'500'000};
  EXPECT_EQ(check_media(p, std::span<const Range>(&later, 1)),
            std::vector<std::string>{(dir / "folder.mov").native()});
  // The two ranges reach the file through different media entries, and it must still be named
  // once.
  const Range both[] = {{0, 1'000'000}, {5'000'000, 5'500'000}};
  EXPECT_EQ(check_media(p, both).size(), 1u);
  if (::geteuid() != 0) {  // root reads anything
    ::chmod((dir / "here.mp4").c_str(), 0);
    // With its mode at 0 the file exists but can't be opened, so unlike the deleted one it is
    // listed, ahead of the folder as in the project.
    EXPECT_EQ(
        check_media(p, std::span<const Range>(&first_second, 1)),
        (std::vector<std::string>{(dir / "here.mp4").native(), (dir / "folder.mov").native()}));
  }
}

TEST(ExportEntrySteps, ChaptersOfARange) {
  Project p = qm_core::model::project::new_project("t");
  // A marker left at its default kind counts as a chapter.
  const auto marker = [&](std::int64_t at_ms, const char* title, bool chapter = true) {
    qm_core::model::marker::Marker m;
    m.time = ms(at_ms);
    m.title = title;
    if (!chapter) m.kind = qm_core::model::marker::MarkerKind::note;
    p.timeline.markers.push_back(m);
  };
  // Added out of time order, so the chapters must come out sorted.
  marker(4000, "B");
  marker(2000, "A");
  marker(9000, "after");
  marker(500, "before");
  marker(3000, "a note", false);
  const auto list = chapters(p, 1'000'000, 6'000'000);
  ASSERT_EQ(list.size(), 3u);
  // Times count from the range's start: A at 2 s becomes 1 s, and "Start" fills the gap before it.
  EXPECT_EQ(list[0], (encode::Chapter{0, 1'000'000, "Start"}));
  EXPECT_EQ(list[1], (encode::Chapter{1'000'000, 3'000'000, "A"}));
  // The last chapter ends with the range, 6 s - 1 s = 5 s.
  EXPECT_EQ(list[2], (encode::Chapter{3'000'000, 5'000'000, "B"}));
  // Without a chapter marker inside the range, not even "Start" is added.
  EXPECT_TRUE(chapters(p, 10'000'000, 11'000'000).empty());
}

TEST(ExportEntrySteps, NamesAndLengths) {
  EXPECT_EQ(display_name("/a/b/clip.mov"), "clip.mov");
  // A path with no file name is shown whole.
  EXPECT_EQ(display_name("/"), "/");
  // The byte 0xFF is never valid UTF-8, so U+FFFD replaces it.
  EXPECT_EQ(display_name("/x/bad\xff.wav"), "bad\xEF\xBF\xBD.wav");
  EXPECT_EQ(fmt_error(MissingMedia{{"/one/a.mp4", "/two/b.mov"}}),
            "couldn't read 2 of the project's files, so the export didn't start. Check that the "
            "drive they're on is connected, then try again: a.mp4, b.mov");
  EXPECT_EQ(fmt_error(Gpu{{GpuFailure::Kind::no_adapter, "none"}}), "no GPU adapter: none");
  EXPECT_EQ(fmt_error(Gpu{{GpuFailure::Kind::device_unavailable, "lost"}}),
            "GPU device unavailable: lost");
  EXPECT_EQ(fmt_error(Encode{encode::ProResMacOnly{}}),
            "ProRes export is only on macOS (it uses Apple's codec). Export MP4, or WebM for a "
            "see-through video.");
  const fs::path dir = tools::scratch_dir();
  tools::write_bytes(dir / "f", "12345");
  EXPECT_EQ(file_len((dir / "f").native()), 5u);
  // A missing file gives 0, the same as an empty one.
  EXPECT_EQ(file_len((dir / "none").native()), 0u);
}

}  // namespace
}  // namespace qm_engine::export_
