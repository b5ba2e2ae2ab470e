// The library's covers: their keys and sizes, and the worker that listing the library starts,
// whose pictures ffprobe reads back at the size of the project's shape.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "library/covers.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/library/package/package.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;
using testing::TestApp;

// The short side comes out as asked and the long side follows from the ratio, made even. At 16:9 a
// short side of 480 gives 480 * 16 / 9 = 853.33, and the expected width is 854; the other rows
// divide exactly, as 360 * 21 / 9 = 840.
TEST(Covers, SizesFollowTheShapeWithAnEvenLongSide) {
  const struct {
    Aspect aspect;
    std::uint32_t short_side, width, height;
  } cases[] = {
      {Aspect::wide(), 360, 640, 360},        {Aspect::wide(), 480, 854, 480},
      {Aspect::tall(), 360, 360, 640},        {Aspect::square(), 480, 480, 480},
      {Aspect::portrait(), 360, 360, 450},    {Aspect::portrait(), 480, 480, 600},
      {Aspect::custom(21, 9), 360, 840, 360}, {Aspect::custom(2, 3), 480, 480, 720},
      {Aspect::custom(5, 5), 360, 360, 360},
  };
  for (const auto& c : cases) {
    // Only the shape is set, so the size can't depend on clips or media.
    Project p;
    p.aspect = c.aspect;
    EXPECT_EQ(library::cover_size(p, c.short_side), std::make_pair(c.width, c.height))
        << p.aspect.sides().first << ":" << p.aspect.sides().second << " " << c.short_side;
  }
}

TEST(Covers, TheKeyNamesWhatThePictureIsMadeFrom) {
  namespace clip = qm_core::model::clip;
  // With no media, no clips and no cover chosen, the key falls to the rendered form.
  Project rendered;
  EXPECT_EQ(library::cover_key(rendered), "render:true");

  Project poster;
  qm_core::model::media::MediaRef media;
  media.id = qm_core::MediaId::random();
  media.path = "media/talk.mp4";
  poster.media.push_back(media);
  // The music clip comes first and points at the same media as the screen clip, so a search that
  // took the first clip with media would stop here, at source time 0 instead of 250000.
  auto music = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, qm_core::Time{},
                                qm_core::Time::from_secs(1));
  music.media_id = media.id;
  auto screen = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                                 qm_core::Time{}, qm_core::Time::from_secs(2));
  screen.media_id = media.id;
  screen.source_in = qm_core::Time::from_us(250'000);
  // Its media id isn't in the project's media list, so there is no path to name and the search has
  // to go on to the next clip.
  auto orphan = screen;
  orphan.media_id = qm_core::MediaId::random();
  poster.timeline.clips = {music, orphan, screen};
  EXPECT_EQ(library::cover_key(poster), "poster:media/talk.mp4:250000");

  // The copy keeps the clips that gave the poster key, which shows that a chosen cover goes before
  // a poster.
  Project picked = poster;
  picked.presentation.cover =
      qm_core::model::presentation::Cover{qm_core::Time::from_us(1'500'000), {}};
  EXPECT_EQ(library::cover_key(picked), "pick:1500000::true");
  // The image path fills the part that was empty between the two colons; the chosen time stays in
  // the key.
  picked.presentation.cover->image = "/pictures/cover.png";
  EXPECT_EQ(library::cover_key(picked), "pick:1500000:/pictures/cover.png:true");
}

// Saves projects through the app's own commands, strips their covers and then watches the
// background jobs and the shell's events.
class CoverWorker : public ::testing::Test {
 protected:
  // The commands name no project and act on the open one, so a second call leaves the first
  // project only as a package on disk. The thumbnails folder goes after the save, so that the
  // listing finds no cover there.
  fs::path saved_project(const std::string& title, const std::string& aspect) {
    t.ok("project_new", {{"title", title}});
    t.ok("command_execute",
         {{"call", {{"command", "project_set_aspect"}, {"args", {{"aspect", aspect}}}}}});
    t.ok("command_execute",
         {{"call",
           {{"command", "clip_add_text"},
            {"args", {{"text", title}, {"start", 0}, {"duration", 1'200'000}}}}}});
    const fs::path package = t.ok("project_save").get<std::string>();
    std::error_code ec;
    fs::remove_all(package / "thumbnails", ec);
    return package;
  }
  // Counts from the start of the app, so a test compares totals and not what came since its last
  // step.
  std::size_t cover_events() const {
    std::size_t n = 0;
    for (const auto& e : t.shell.events()) n += e.name == "library:covers";
    return n;
  }
  // A file that can't be opened reads as empty text, so a missing key shows up as a failed
  // comparison.
  static std::string read(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TestApp t;
};

// Both of one shape, so one run shares one renderer.
TEST_F(CoverWorker, ListingMakesTheMissingCoversInOneRunAndThenNothingMore) {
  const fs::path first = saved_project("First", "16:9");
  const fs::path second = saved_project("Second", "16:9");
  t.ok("library_list");
  // Both conditions are needed: an idle worker alone doesn't show that covers were made, and the
  // event alone doesn't show that the job has ended. One event stands for the whole run of two
  // covers.
  ASSERT_TRUE(testing::wait_until(
      [&] { return cover_events() == 1 && !t.app->background().running_count(); },
      std::chrono::seconds(120)))
      << cover_events() << " events, " << t.app->background().running_count() << " jobs";
  for (const fs::path& package : {first, second}) {
    const fs::path picture = package / "thumbnails" / "cover.jpg";
    const auto probe = testing::run_child(
        {"ffprobe", "-v", "error", "-show_streams", "-of", "json", picture.string()});
    // Stops here on a failed probe, since its output might not parse as JSON.
    ASSERT_EQ(probe.status, 0) << picture;
    const json video = json::parse(probe.out)["streams"][0];
    EXPECT_EQ(video["codec_name"], "mjpeg");
    EXPECT_EQ(video["width"], 640) << package;
    EXPECT_EQ(video["height"], 360) << package;
    // A text clip has no media to take a poster from, so the key is the same as for an empty
    // project.
    EXPECT_EQ(read(package / "thumbnails" / "cover.key"), "render:true");
  }
  // Up to date now: the listing shows the covers and hands in nothing, and making one again
  // leaves it as it is.
  const auto stamp = fs::last_write_time(first / "thumbnails" / "cover.jpg");
  const json listed = t.ok("library_list");
  for (const auto& p : listed["projects"]) EXPECT_FALSE(p["cover"].is_null()) << p.dump();
  EXPECT_EQ(t.app->background().running_count(), 0u);
  // Read from disk, because the second project is the one open in the app.
  auto project = qm_library::package::open_project_package(first);
  ASSERT_TRUE(project);
  EXPECT_FALSE(library::make_cover(first, project->project));
  EXPECT_EQ(fs::last_write_time(first / "thumbnails" / "cover.jpg"), stamp);
  EXPECT_EQ(cover_events(), 1u);
}

// A save, and then an autosave after an edit, bring the package's cover up to date without a
// listing: the first save makes it, and one removed is made again by the next autosave.
TEST(CoverAfterSave, TheSaveAndTheAutosaveWorkerMakeTheCover) {
  TestApp t(/*autosave_worker=*/true);
  t.ok("project_new", {{"title", "Saved"}});
  t.ok("command_execute",
       {{"call",
         {{"command", "clip_add_text"},
          {"args", {{"text", "Saved"}, {"start", 0}, {"duration", 1'200'000}}}}}});
  const fs::path package = t.ok("project_save").get<std::string>();
  const fs::path picture = package / "thumbnails" / "cover.jpg";
  const auto idle = [&] { return !t.app->background().running_count(); };
  // The picture may exist while its job still runs; waiting for idle too keeps that job from
  // touching the file after the removal below.
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(picture) && idle(); },
                                  std::chrono::seconds(120)));
  EXPECT_EQ(testing::probe_picture(picture.string()), "mjpeg,640,360\n");

  // Only the picture goes, so from here on its existence means that it was made anew.
  fs::remove(picture);
  // Taken before the edit: read afterwards, the count could already include the autosave and the
  // wait below would run out.
  const auto saves = t.app->state().saves_written();
  t.ok("command_execute", {{"call",
                            {{"command", "clip_add_text"},
                             {"args", {{"text", "Later"}, {"start", 0}, {"duration", 600'000}}}}}});
  // Waiting for the save apart from the cover tells an autosave that never came from a cover that
  // wasn't made.
  ASSERT_TRUE(testing::wait_until([&] { return t.app->state().saves_written() > saves; },
                                  std::chrono::seconds(30)));
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(picture) && idle(); },
                                  std::chrono::seconds(120)));
  EXPECT_EQ(testing::probe_picture(picture.string()), "mjpeg,640,360\n");
}

}  // namespace
}  // namespace qm_desktop
