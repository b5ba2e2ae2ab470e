/*
 * Checks how a folder of project packages turns into cards, and when a cached card may be used
 * again. The tests build packages in scratch folders, mostly with a chosen modification time on
 * "project.json", and read them back through library_folder_listing for a whole folder or
 * project_list_entry for one package. The listing leaves out packages it can't read, while the
 * single call returns the reason. Cards stay cached between calls, so the cache tests first make a
 * call that fills the cache and then change files under a controlled time and length.
 */
#include <algorithm>

#include "projects/list_cache.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/projects/listing.hpp"
#include "support/scratch.hpp"

namespace qm_projects_listing_test {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;
using namespace qm_library::projects;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using qm_library_test::ScratchDir;
using qm_library_test::set_mtime;
using qm_library_test::write_bytes;

Project project(const std::string& title) { return qm_core::model::project::new_project(title); }

// Writes the package by hand, so these tests read exactly the bytes they made.
fs::path write_package(const fs::path& package, const Project& p, long mtime = 1700000000) {
  write_bytes(package / "project.json", rec::to_text(p, rec::Style::pretty));
  // Must come after the write, which sets the time to now.
  set_mtime(package / "project.json", mtime);
  return package;
}

MediaRef media(const std::string& path, MediaKind kind = MediaKind::video) {
  MediaRef m;
  // Clips refer to media by this id, so each call makes a distinct record even for the same path.
  m.id = qm_core::MediaId::random();
  m.path = path;
  m.kind = kind;
  return m;
}

Clip clip_of(const MediaRef& m, TrackKind track, std::int64_t start_us, std::int64_t length_us) {
  // The clip kind is ScreenVideo on whatever track is asked for, music included, so tests vary the
  // track and the media kind alone.
  Clip c = Clip::make(ClipKind::ScreenVideo, track, Time{start_us}, Time{length_us});
  c.media_id = m.id;
  return c;
}

std::vector<std::string> titles(const std::vector<ProjectListEntry>& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.title);
  return out;
}

TEST(ProjectsListing, ListsPackagesNewestFirst) {
  ScratchDir lib;
  write_package(lib / "Talk.quillmont", project("Talk"), 1700000000);
  write_package(lib / "Demo.quillmont", project("Demo"), 1700000500);
  write_bytes(lib / "notes.txt", "not a project");
  // Has the package extension but is a plain file, so it must not be listed.
  write_bytes(lib / "Plain.quillmont", "a plain file");
  const auto cards = library_folder_listing(lib.path());
  EXPECT_EQ(titles(cards), (std::vector<std::string>{"Demo", "Talk"}));
  EXPECT_EQ(cards[0].path, (lib / "Demo.quillmont").string());
  // Seconds become milliseconds: 1700000500 s is 1700000500000.
  EXPECT_EQ(cards[0].modified_ms, 1700000500000u);
  EXPECT_TRUE(library_folder_listing(lib / "nonexistent").empty());
  // When a package was last saved: its project.json's time, or none without one.
  const auto saved = package_modified(lib / "Demo.quillmont");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->modified_ms, 1700000500000u);
  EXPECT_EQ(saved->package, lib / "Demo.quillmont");
  EXPECT_FALSE(package_modified(lib / "Plain.quillmont"));
  EXPECT_FALSE(package_modified(lib / "nonexistent"));
}

TEST(ProjectsListing, BrokenAndNewerPackagesAreLeftOut) {
  ScratchDir lib;
  write_package(lib / "Good.quillmont", project("Good"));
  // JSON cut off in the middle, so parsing fails.
  write_bytes(lib / "Broken.quillmont/project.json", "{\"schema_version\": 1, \"id\": ");
  Project newer = project("Newer");
  // A schema version above the one this code reads, in a document that is otherwise well formed.
  newer.schema_version = 2;
  write_package(lib / "Newer.quillmont", newer);
  EXPECT_EQ(titles(library_folder_listing(lib.path())), std::vector<std::string>{"Good"});

  const auto too_new = project_list_entry(lib / "Newer.quillmont");
  ASSERT_FALSE(too_new);
  EXPECT_TRUE(too_new.error().as<qm_library::package::error::TooNew>());
  const auto missing = project_list_entry(lib / "Nothing.quillmont");
  ASSERT_FALSE(missing);
  // The error names the document inside the package, not the package folder.
  const auto* io = missing.error().as<qm_library::package::error::Io>();
  ASSERT_TRUE(io);
  EXPECT_EQ(io->path, lib / "Nothing.quillmont/project.json");
}

TEST(ProjectsListing, CardFieldsFromTheDocument) {
  ScratchDir lib;
  const fs::path pkg = lib / "Rec.quillmont";
  Project p = project("Rec");
  const MediaRef screen = media((pkg / "media/screen.mp4").string());
  const MediaRef music = media("qm:music/calm", MediaKind::audio);
  p.media = {screen, music};
  // The screen clip ends at 2 s and the music at 1 + 4 = 5 s. The card's duration is the latest
  // end, 5000000, not the 6000000 the lengths add up to.
  p.timeline.clips = {clip_of(screen, TrackKind::Screen, 0, 2000000),
                      clip_of(music, TrackKind::Music, 1000000, 4000000)};
  p.presentation.brand.emplace();
  p.presentation.brand->name = "Acme";
  write_bytes(pkg / "media/screen.mp4", std::string(1000, 'v'));
  write_package(pkg, p);

  const auto card = project_list_entry(pkg);
  ASSERT_TRUE(card) << card.error().message();
  EXPECT_EQ(card->id, p.id);
  EXPECT_EQ(card->title, "Rec");
  EXPECT_EQ(card->duration_us, 5000000);
  EXPECT_EQ(card->clip_count, 2u);
  // The size covers the whole package folder: the 1000 bytes of video plus the document itself.
  EXPECT_EQ(card->size_bytes, 1000 + fs::file_size(pkg / "project.json"));
  EXPECT_TRUE(card->recorded);
  // The video was written above, and the "qm:" path is not counted as a missing file.
  EXPECT_EQ(card->missing_media, 0u);
  EXPECT_EQ(card->brand, "Acme");
  EXPECT_EQ(card->cover, std::nullopt);
  EXPECT_EQ(card->cover_ms, 0u);
  EXPECT_NE(card->created_ms, 0u);

  // The document keeps its time and length from here on, so the cover has to show up without a
  // change to "project.json".
  write_bytes(pkg / "thumbnails/cover.jpg", "jpeg");
  set_mtime(pkg / "thumbnails/cover.jpg", 1700000123, 456789012);
  const auto covered = project_list_entry(pkg);
  ASSERT_TRUE(covered);
  EXPECT_EQ(covered->cover, (pkg / "thumbnails/cover.jpg").string());
  // Nanoseconds are cut down to whole milliseconds, not rounded: 456789012 ns gives 456.
  EXPECT_EQ(covered->cover_ms, 1700000123456u);
}

TEST(ProjectsListing, RecordedNeedsAScreenVideoOfThePackage) {
  struct Case {
    const char* name;
    bool in_package;
    bool input;
    TrackKind track;
    MediaKind kind;
    bool recorded;
  };
  // The first three rows show that the screen video must lie in the package or come with an input
  // file; the last two start from the passing first row and change the track or the media kind.
  const Case cases[] = {
      {"package media", true, false, TrackKind::Screen, MediaKind::video, true},
      {"outside media with input", false, true, TrackKind::Screen, MediaKind::video, true},
      {"outside media", false, false, TrackKind::Screen, MediaKind::video, false},
      {"camera track", true, false, TrackKind::Camera, MediaKind::video, false},
      {"a picture", true, false, TrackKind::Screen, MediaKind::image, false},
  };
  for (const Case& c : cases) {
    ScratchDir lib;
    const fs::path pkg = lib / "P.quillmont";
    Project p = project("P");
    MediaRef m = media(c.in_package ? (pkg / "media/a.mp4").string() : "/elsewhere/a.mp4", c.kind);
    if (c.input) m.input = "input.json";
    p.media = {m};
    p.timeline.clips = {clip_of(m, c.track, 0, 1000)};
    write_package(pkg, p);
    const auto card = project_list_entry(pkg);
    ASSERT_TRUE(card) << c.name;
    EXPECT_EQ(card->recorded, c.recorded) << c.name;
  }
}

TEST(ProjectsListing, MissingMediaCountsOnlyUsedFiles) {
  ScratchDir lib;
  const fs::path pkg = lib / "M.quillmont";
  const MediaRef used = media((lib / "used.mp4").string());
  // Never written to disk and used by no clip, so it must not raise the count.
  const MediaRef unused = media((lib / "unused.mp4").string());
  // Used by a clip below, yet not looked for on disk.
  const MediaRef builtin = media("qm:sfx/whoosh", MediaKind::audio);
  Project p = project("M");
  p.media = {used, unused, builtin};
  p.timeline.clips = {clip_of(used, TrackKind::Broll, 0, 10),
                      clip_of(builtin, TrackKind::SoundEffects, 0, 10)};
  write_bytes(lib / "used.mp4", "v");
  write_package(pkg, p);
  EXPECT_EQ(project_list_entry(pkg)->missing_media, 0u);
  fs::remove(lib / "used.mp4");
  // Seen at the next call, without the document changing.
  EXPECT_EQ(project_list_entry(pkg)->missing_media, 1u);
}

// A cached card is kept while "project.json" has the same modification time and length: a
// document swapped for garbage of the same length behind an unchanged time still lists.
TEST(ProjectsListing, CacheHoldsWhileTimeAndLengthHold) {
  ScratchDir lib;
  const fs::path pkg = write_package(lib / "C.quillmont", project("C"), 1700000000);
  write_package(lib / "Other.quillmont", project("Other"), 1700000000);
  ASSERT_EQ(library_folder_listing(lib.path()).size(), 2u);

  const auto length = fs::file_size(pkg / "project.json");
  // Spaces of the same length are no valid document, so "C" can still be listed only from its
  // cached card.
  write_bytes(pkg / "project.json", std::string(length, ' '));
  set_mtime(pkg / "project.json", 1700000000);
  auto listed = titles(library_folder_listing(lib.path()));
  // Both packages have the same time, so their order follows the folder and is sorted away here.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"C", "Other"}));

  // A new time: recomputed (and now refused).
  set_mtime(pkg / "project.json", 1700000000, 1000);
  // The new time differs by just 1000 ns, so the comparison has to include the nanoseconds.
  EXPECT_EQ(titles(library_folder_listing(lib.path())), std::vector<std::string>{"Other"});

  // Same time, other length: recomputed too.
  Project renamed = project("C2");
  write_package(pkg, renamed, 1700000000);
  EXPECT_EQ(project_list_entry(pkg)->title, "C2");
  // Trailing spaces keep the JSON valid while making the file two bytes longer.
  write_bytes(pkg / "project.json", rec::to_text(renamed, rec::Style::pretty) + "  ");
  set_mtime(pkg / "project.json", 1700000000);
  // Needed to cache the card of the padded file. "C3" is as long as "C2", so without the padding
  // the next document would match the cached time and length and still show "C2".
  ASSERT_TRUE(project_list_entry(pkg));
  renamed.metadata.title = "C3";
  write_bytes(pkg / "project.json", rec::to_text(renamed, rec::Style::pretty));
  set_mtime(pkg / "project.json", 1700000000);
  EXPECT_EQ(project_list_entry(pkg)->title, "C3");
}

TEST(ProjectsListing, RemovedPackagesLeaveTheCache) {
  ScratchDir lib, elsewhere;
  const fs::path gone = write_package(lib / "Gone.quillmont", project("Gone"));
  const fs::path stays = write_package(lib / "Stays.quillmont", project("Stays"));
  const fs::path other = write_package(elsewhere / "Other.quillmont", project("Other"));
  ASSERT_TRUE(project_list_entry(other));
  ASSERT_EQ(library_folder_listing(lib.path()).size(), 2u);
  // Builds the stamp the cache compares, from modification time in seconds and nanoseconds plus
  // length.
  auto stamp_of = [](const fs::path& pkg) {
    struct stat st{};
    ::stat((pkg / "project.json").c_str(), &st);
    return FileStamp{std::pair<std::int64_t, std::int64_t>{st.st_mtim.tv_sec, st.st_mtim.tv_nsec},
                     static_cast<std::uint64_t>(st.st_size)};
  };
  // Taken before the package is removed, since afterwards there is no file to read it from.
  const FileStamp gone_stamp = stamp_of(gone);
  ASSERT_TRUE(list_cache::find(gone, gone_stamp));

  fs::remove_all(gone);
  EXPECT_EQ(titles(library_folder_listing(lib.path())), std::vector<std::string>{"Stays"});
  // Asked with the stamp that matched before, so a miss means the listing dropped the entry, not
  // that the stamp differs.
  EXPECT_FALSE(list_cache::find(gone, gone_stamp));
  EXPECT_TRUE(list_cache::find(stays, stamp_of(stays)));
  // Listing one folder must not drop cards of packages that live in another.
  EXPECT_TRUE(list_cache::find(other, stamp_of(other)));
}

TEST(ProjectsListing, EqualTimesKeepTheFolderOrder) {
  ScratchDir lib;
  for (const char* t : {"A", "B", "C", "D", "E"})
    write_package(lib / (std::string(t) + ".quillmont"), project(t), 1700000000);
  std::vector<std::string> folder_order;
  // The order of a directory_iterator is unspecified, so the expected order is read from the
  // folder itself instead of being assumed alphabetical.
  for (const auto& e : fs::directory_iterator(lib.path()))
    folder_order.push_back(e.path().stem().string());
  EXPECT_EQ(titles(library_folder_listing(lib.path())), folder_order);
}

TEST(ProjectsListing, FolderSizeDoesNotFollowLinks) {
  ScratchDir disk;
  write_bytes(disk / "big", std::string(5000, 'x'));
  write_bytes(disk / "f/a", std::string(10, 'a'));
  write_bytes(disk / "f/sub/b", std::string(20, 'b'));
  fs::create_symlink(disk / "big", disk / "f/link");
  fs::create_directory_symlink(disk.path(), disk / "f/loop");
  // A symbolic link's own size is the length of its target path. The two links add those lengths
  // to the 10 + 20 bytes of real files; the 5000 bytes of "big" stay out, and "loop", which leads
  // back to the parent folder, is not entered.
  const auto link_size = (disk / "big").string().size() + (disk.path().string().size());
  EXPECT_EQ(folder_size(disk / "f"), 30 + link_size);
  EXPECT_EQ(folder_size(disk / "nonexistent"), 0u);
}

// Compares the exact text of an entry that is mostly defaults, so adding, renaming or reordering a
// member breaks this test. Unset optionals are written as null, not left out.
TEST(ProjectsListing, CardJsonListsEveryMemberInOrder) {
  ProjectListEntry e;
  e.path = "/lib/T.quillmont";
  e.title = "T";
  const std::string text = rec::to_text(e);
  EXPECT_EQ(text,
            "{\"path\":\"/lib/T.quillmont\",\"id\":\"00000000-0000-0000-0000-000000000000\","
            "\"title\":\"T\",\"modified_ms\":0,\"created_ms\":0,\"duration_us\":0,\"clip_count\":0,"
            "\"size_bytes\":0,\"cover\":null,\"cover_ms\":0,\"recorded\":false,"
            "\"missing_media\":0,\"brand\":null}");
}

}  // namespace qm_projects_listing_test
