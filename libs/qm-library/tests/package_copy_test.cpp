/*
 * Checks duplicating, copying, retargeting and renaming of project packages, which are folders
 * holding project.json and its media. Talk builds a package on disk that refers to one media file
 * inside itself and one elsewhere. The tests then run one operation and reopen the result, to see
 * that paths into the package follow it while outside paths stay as they were. Other cases cover
 * links, pipes, names already taken and a folder that can't be moved. Steps that need another
 * working folder or reduced rights run in a child process, which hands its result back as a
 * string.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "package_test_support.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/package/package_copy.hpp"

namespace qm_package_copy_test {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
using namespace qm_package_test;

// Talk.quillmont with its own media, a media file elsewhere, recovery, thumbnails and caches.
struct Talk {
  // Declared before package and outside, because their initialisers use it.
  ScratchDir dir;
  fs::path package = dir / "Talk.quillmont";
  fs::path outside = dir / "elsewhere" / "music.mp3";

  Talk() {
    write_bytes(package / "media" / "screen.mp4", "screen bytes");
    write_bytes(package / "recovery" / "original-project.json", "{\"old\":1}");
    write_bytes(package / "thumbnails" / "cover.jpg", "jpeg");
    write_bytes(package / ".cache" / "proxy.mp4", "proxy");
    write_bytes(package / "media" / ".cache" / "wave.bin", "wave");
    write_bytes(outside, "music bytes");
    Project p = sample_project("Talk");
    // The order matters to the tests: media[0] is the file inside the package, whose path must
    // follow a copy or rename, and media[1] is the outside file, whose path must not change.
    for (const fs::path& path : {package / "media" / "screen.mp4", outside}) {
      qm_core::model::media::MediaRef m;
      m.id = qm_core::MediaId::random();
      m.path = path.string();
      p.media.push_back(m);
    }
    // EXPECT and not ASSERT, since gtest's fatal assertions contain a return that can't be used in
    // a constructor.
    EXPECT_TRUE(pkg::save_project_package(package, p).has_value());
  }
};

TEST(PackageDuplicate, CopiesEverythingButCachesAndPointsOwnPathsIntoTheCopy) {
  Talk talk;
  auto copy = pkg::duplicate_project_package(talk.package);
  ASSERT_TRUE(copy.has_value()) << copy.error().message();
  // The copy lands beside its source, and the same name without the extension becomes its title.
  EXPECT_EQ(*copy, talk.dir / "Talk copy.quillmont");

  auto project = pkg::open_project_package_simple(*copy);
  ASSERT_TRUE(project.has_value()) << project.error().message();
  EXPECT_EQ(project->metadata.title, "Talk copy");
  EXPECT_NE(project->id, sample_project().id);
  EXPECT_EQ(project->media[0].path, (*copy / "media" / "screen.mp4").string());
  EXPECT_EQ(project->media[1].path, talk.outside.string());

  EXPECT_EQ(read_bytes(*copy / "media" / "screen.mp4"), "screen bytes");
  EXPECT_EQ(read_bytes(*copy / "recovery" / "original-project.json"), "{\"old\":1}");
  EXPECT_EQ(read_bytes(*copy / "thumbnails" / "cover.jpg"), "jpeg");
  // Caches are left out at the top of the package and also deeper, inside media.
  EXPECT_FALSE(fs::exists(*copy / ".cache"));
  EXPECT_FALSE(fs::exists(*copy / "media" / ".cache"));
  // The source is untouched.
  EXPECT_EQ(pkg::open_project_package_simple(talk.package)->metadata.title, "Talk");

  auto again = pkg::duplicate_project_package(talk.package);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  // "Talk copy" is taken by the first duplicate, so numbering goes on with 2.
  EXPECT_EQ(*again, talk.dir / "Talk copy 2.quillmont");
}

// Links inside a package are copied as links: nothing outside is read through them, a link
// loop ends, and pipes (which could block a reader forever) are passed over.
TEST(PackageDuplicate, DoesNotFollowLinksOutOfThePackageOrAroundALoop) {
  Talk talk;
  write_bytes(talk.dir / "private" / "secret.txt", "secret");
  fs::create_directory_symlink(talk.dir / "private", talk.package / "media" / "linked-folder");
  fs::create_symlink(talk.dir / "private" / "secret.txt", talk.package / "media" / "linked.txt");
  // "." leads back to media, and ".." on the next line leads to the package itself. A copy that
  // followed either one would go round without end.
  fs::create_directory_symlink(".", talk.package / "media" / "loop");
  fs::create_directory_symlink("..", talk.package / "media" / "up");
  ASSERT_EQ(::mkfifo((talk.package / "media" / "pipe").c_str(), 0644), 0);

  auto copy = pkg::duplicate_project_package(talk.package);
  ASSERT_TRUE(copy.has_value()) << copy.error().message();
  const fs::path media = *copy / "media";
  // is_symlink looks at the entry itself, so a folder or file copied in place of its link would
  // fail here.
  for (const char* name : {"linked-folder", "linked.txt", "loop", "up"})
    EXPECT_TRUE(fs::is_symlink(media / name)) << name;
  EXPECT_EQ(fs::read_symlink(media / "linked-folder"), talk.dir / "private");
  EXPECT_EQ(fs::read_symlink(media / "loop"), ".");
  // symlink_status examines the entry without opening it, so a pipe that had been copied would be
  // found.
  EXPECT_FALSE(fs::exists(fs::symlink_status(media / "pipe")));
  // Nothing beyond the package's own files was copied.
  std::size_t files = 0;
  // By default this iterator does not descend into linked folders, so the loops can't trap it.
  // is_regular_file does follow links, and without the second test linked.txt would be counted as
  // a fifth file.
  for (auto it = fs::recursive_directory_iterator(*copy); it != fs::recursive_directory_iterator();
       ++it)
    if (it->is_regular_file() && !it->is_symlink()) ++files;
  EXPECT_EQ(files, 4u);  // project.json, screen.mp4, original-project.json, cover.jpg
}

TEST(PackageCopy, DestinationInsideTheSourceIsNotCopiedIntoItself) {
  ScratchDir dir;
  write_bytes(dir / "src" / "a.txt", "a");
  // The destination does not exist yet and will lie inside the tree being copied. The copy must
  // hold a.txt but no backup folder of its own.
  auto copied = pkg::copy_package_folder(dir / "src", dir / "src" / "backup");
  ASSERT_TRUE(copied.has_value()) << copied.error().message();
  EXPECT_EQ(read_bytes(dir / "src" / "backup" / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(dir / "src" / "backup" / "backup"));
}

TEST(PackageCopy, RetargetRewritesOnlyPathsUnderTheOldFolder) {
  Project p = sample_project();
  // Covers a path below the folder, the folder itself, a longer name with the same beginning, an
  // unrelated path and a relative one. Only the first two change: "Talk.quillmonty" starts with
  // the same text but is a different path component.
  p.folders = {"/a/Talk.quillmont/media/x.mp4", "/a/Talk.quillmont", "/a/Talk.quillmonty/x",
               "/b/y.mp4", "relative/Talk.quillmont/x"};
  auto moved = pkg::retarget_project_paths(p, "/a/Talk.quillmont", "/c/Demo.quillmont");
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_EQ(moved->folders, (std::vector<std::string>{"/c/Demo.quillmont/media/x.mp4",
                                                      "/c/Demo.quillmont", "/a/Talk.quillmonty/x",
                                                      "/b/y.mp4", "relative/Talk.quillmont/x"}));
}

TEST(PackageRename, SameNameKeepsTheFolderAndSavesTheTrimmedTitle) {
  Talk talk;
  // The second title equals the first once its outer spaces and line break are trimmed, so the
  // folder must not move to a numbered name.
  for (const char* title : {"Talk", "  Talk \n"}) {
    auto renamed = pkg::rename_project_package(talk.package, title);
    ASSERT_TRUE(renamed.has_value()) << renamed.error().message();
    EXPECT_EQ(*renamed, talk.package);
    EXPECT_EQ(pkg::open_project_package_simple(talk.package)->metadata.title, "Talk");
  }
}

// "Talk.quillmont" and "./Talk.quillmont" are one folder: renaming it to its own title moves
// nothing.
TEST(PackageRename, RelativePathWithItsOwnTitleStaysPut) {
  Talk talk;
  // In a child, which may change its working folder freely.
  const std::string result = in_child([&]() -> std::string {
    if (::chdir(talk.dir.path().c_str()) != 0) return "could not enter the scratch folder";
    auto r = pkg::rename_project_package("Talk.quillmont", "Talk");
    if (!r) return r.error().message();
    return r->string();
  });
  // Joining works for either form of result: a relative one is taken from the scratch folder, and
  // an absolute one replaces it. An error message from the child names no existing path and is
  // printed.
  ASSERT_TRUE(fs::exists(talk.dir / result)) << result;
  EXPECT_TRUE(fs::equivalent(talk.dir / result, talk.package)) << result;
  // The exact set rules out a second folder such as "Talk 2.quillmont".
  EXPECT_EQ(names_in(talk.dir.path()), (std::set<std::string>{"Talk.quillmont", "elsewhere"}));
}

TEST(PackageRename, TakenNameMovesToTheNextFreeOneWithPathsFollowing) {
  Talk talk;
  // Even an empty folder takes the name. It must be neither replaced nor filled.
  fs::create_directories(talk.dir / "Demo.quillmont");
  auto renamed = pkg::rename_project_package(talk.package, "Demo");
  ASSERT_TRUE(renamed.has_value()) << renamed.error().message();
  EXPECT_EQ(*renamed, talk.dir / "Demo 2.quillmont");
  EXPECT_FALSE(fs::exists(talk.package));
  EXPECT_TRUE(fs::is_empty(talk.dir / "Demo.quillmont"));
  auto project = pkg::open_project_package_simple(*renamed);
  ASSERT_TRUE(project.has_value()) << project.error().message();
  // The number belongs to the folder name only; the title stays as it was asked for.
  EXPECT_EQ(project->metadata.title, "Demo");
  EXPECT_EQ(project->media[0].path, (*renamed / "media" / "screen.mp4").string());
  EXPECT_EQ(project->media[1].path, talk.outside.string());
}

TEST(PackageRename, FolderThatCannotMoveIsAnIoErrorAndStaysAsItWas) {
  Talk talk;
  ::chmod(talk.dir.path().c_str(), 0555);
  // Taken after the parent folder has been made read-only. Renaming an entry needs write
  // permission on its parent, so the move is what fails.
  const auto before = snapshot(talk.package);
  const std::string result = in_child([&] {
    // A privileged user is not stopped by the mode bits, so the child gives up that ability first.
    // If it can't, the reason travels back as a "skip: " result.
    if (std::string why = drop_write_override(talk.dir.path()); !why.empty()) return "skip: " + why;
    auto r = pkg::rename_project_package(talk.package, "Demo");
    if (r) return "renamed to " + r->string();
    return r.error().message();
  });
  ::chmod(talk.dir.path().c_str(), 0755);
  // The parent folder is writable again before this point because the skip leaves the test at
  // once, and entries can't be removed from a read-only folder.
  if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6);
  EXPECT_EQ(result, talk.package.string() + ": Permission denied");
  // The failed rename must not leave a new title or changed paths in the project either.
  EXPECT_EQ(snapshot(talk.package), before);
}

}  // namespace qm_package_copy_test
