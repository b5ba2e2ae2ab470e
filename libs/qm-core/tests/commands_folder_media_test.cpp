// The media panel's commands: media_import, folder_create, folder_rename, folder_delete,
// media_move and transcript_set, called through CommandCall.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/commands/captions/transcript_set.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_folders.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/commands/result.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_folder_media_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using model::media::Transcript;
using model::media::Word;
using qm_core::commands::CommandCall;
using qm_core::commands::captions::transcript_set::TranscriptSet;
using qm_core::commands::media::media_folders::FolderCreate;
using qm_core::commands::media::media_folders::FolderDelete;
using qm_core::commands::media::media_folders::FolderRename;
using qm_core::commands::media::media_folders::MediaMove;
using qm_core::commands::media::media_import::MediaImport;
using qm_test::round_trip::command;
using qm_test::round_trip::Row;
using Folders = std::vector<std::string>;

// Takes the arguments by value and moves them into the call, so a const case table can hand over
// the same row's arguments without changing them. The project is read through a const reference,
// and what comes back is a list of changes or a refusal, not a new project.
template <class Args>
Result apply(const Project& p, Args args) {
  return CommandCall(std::move(args)).apply(p);
}

// Two calls with the same n differ at most in the folder, so tests can build the before and after
// of a move by calling this twice. std::nullopt stands for the top level, outside any folder.
// Nothing adds the folder to a project's list, so media can name one that isn't listed.
MediaRef filed(int n, std::optional<std::string> folder) {
  MediaRef m = media(n, MediaKind::video, 4);
  m.folder = std::move(folder);
  return m;
}

MediaRef moved(MediaRef m, std::optional<std::string> folder) {
  m.folder = std::move(folder);
  return m;
}

// The folder list goes in exactly as given, unsorted or with repeats, so a test can start a
// command from a list that the command itself would not write.
Project panel(Folders folders, std::vector<MediaRef> media, std::vector<Clip> clips = {}) {
  Project p = project(std::move(clips), std::move(media));
  p.folders = std::move(folders);
  return p;
}

// The change carries the whole list before and after rather than a difference, so expected values
// must spell out the untouched folders too.
Change folders_change(Folders before, Folders after) {
  return ch::FoldersChanged{std::move(before), std::move(after)};
}
// Both sides are complete media records, so a command that altered some other field of the item
// would fail the comparison.
Change media_changed(MediaRef before, MediaRef after) {
  return ch::MediaChanged{std::move(before), std::move(after)};
}

std::string empty_name() { return "folder names can't be empty"; }
// Built through CoreError so the expected text follows its wording; the other refusals here are
// compared with literal strings.
std::string no_folder(const char* path) { return CoreError::not_found("folder", path).message(); }

// ---- media_import ----

TEST(MediaImport, NewFilesAreAddedAndKnownOnesRefusedWithTheirId) {
  MediaRef known = media(1, MediaKind::video, 4);
  known.path = "/takes/clip.mp4";
  known.bytes = 1000;
  const Project p = project({}, {known});

  MediaRef again = known;
  // Shares the id of the known item but not its path. An id match is accepted as the same file
  // when the path agrees too.
  MediaRef other_path = known;
  other_path.path = "/elsewhere/b.mp4";
  MediaRef copy = media(2, MediaKind::video, 9);
  // The name is what follows the last separator, a backslash here and a slash in the known path,
  // so both come to clip.mp4. The two lengths differ, 9 against 4, and the copy is still
  // recognised, so length takes no part in the match.
  copy.path = "C:\\downloads\\clip.mp4";
  copy.bytes = 1000;
  MediaRef other_size = copy;
  other_size.bytes = 1001;
  // An empty refusal means the command must succeed. The changes of a refused row are left empty
  // and are not compared.
  struct Case {
    const char* name;
    MediaRef media;
    std::string refusal;
    ChangeList changes;
  };
  // Importing the same file again succeeds with an empty change list, so repeating the command is
  // harmless. With 1001 bytes against 1000, a file of the same name is a different one and is
  // added.
  const Case cases[] = {
      {"the same file twice", again, "", {}},
      {"the id taken by another path",
       other_path,
       "media " + mid(1).to_string() + " is already in the project",
       {}},
      {"a copy: same name, kind and size",
       copy,
       "clip.mp4 is already in the project as media " + mid(1).to_string() +
           " (/takes/clip.mp4): use that id (media_update_metadata corrects its rotation, size "
           "or length)",
       {}},
      {"same name, other size", other_size, "", {ch::MediaAdded{other_size}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = apply(p, MediaImport{c.media});
    EXPECT_EQ(refusal(r), c.refusal);
    // A refused result has no change list to read. If a row expects success and is refused, the
    // comparison above has already recorded the failure.
    if (r) {
      EXPECT_EQ(*r, c.changes);
    }
  }
}

// ---- folder_create ----

TEST(FolderCreate, AddsThePathWithItsParentsInByteOrder) {
  // The list starts out of order so the rows show that the whole list is sorted, not just that the
  // new path is put in its place.
  const Project p = panel({"B", "A"}, {});
  struct Case {
    const char* path;
    std::string refusal;
    Folders after;
  };
  // Creating A/B/C also lists the missing A/B, while A, already there, is not doubled. The path is
  // judged by its parts between slashes: A//B, /A, A/ and the empty path each have an empty part
  // and are refused.
  const Case cases[] = {
      {"A/B/C", "", {"A", "A/B", "A/B/C", "B"}},
      {"Ab", "", {"A", "Ab", "B"}},
      {"A", "there's already a folder with that name", {}},
      {"A//B", empty_name(), {}},
      {"/A", empty_name(), {}},
      {"A/", empty_name(), {}},
      {"", empty_name(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result r = apply(p, FolderCreate{c.path});
    EXPECT_EQ(refusal(r), c.refusal);
    if (r) {
      // One change covers the new folder and its parents together, and its before side keeps the
      // stored order B, A.
      EXPECT_EQ(*r, (ChangeList{folders_change({"B", "A"}, c.after)}));
    }
  }
}

// ---- folder_rename ----

TEST(FolderRename, MovesTheFolderTheFoldersInsideAndTheirMedia) {
  struct Case {
    const char* name;
    Folders folders;
    std::vector<MediaRef> media;
    FolderRename args;
    std::string refusal;
    ChangeList changes;
  };
  // A path is inside A when it starts with A and a slash, so AB is outside. Renaming A/B to C
  // turns A/B/x into C/x and leaves A/Bx alone. The source must be in the folder list, since media
  // naming it is not enough, but media in an unlisted folder inside it still follow by path. A
  // target is taken only if it is listed itself: B is free when the list has just B/C. Missing
  // parents of the target are added, as X is for X/Y.
  const Case cases[] = {
      {"onto itself", {"A"}, {}, {"A", "A"}, "a folder can't go inside itself", {}},
      {"into itself", {"A"}, {}, {"A", "A/B"}, "a folder can't go inside itself", {}},
      {"a bad from", {"A"}, {}, {"A/", "B"}, empty_name(), {}},
      {"a bad to", {"A"}, {}, {"A", "//B"}, empty_name(), {}},
      {"only media name it", {"B"}, {filed(1, "A")}, {"A", "C"}, no_folder("A"), {}},
      {"onto a listed folder",
       {"A", "B"},
       {},
       {"A", "B"},
       "there's already a folder with that name",
       {}},
      {"beside itself: AB is not inside A",
       {"A"},
       {filed(1, "A")},
       {"A", "AB"},
       "",
       {folders_change({"A"}, {"AB"}), media_changed(filed(1, "A"), filed(1, "AB"))}},
      {"a subfolder up",
       {"A", "A/B", "A/B/x"},
       {filed(1, "A/B/x"), filed(2, "A"), filed(3, std::nullopt), filed(4, "A/Bx")},
       {"A/B", "C"},
       "",
       {folders_change({"A", "A/B", "A/B/x"}, {"A", "C", "C/x"}),
        media_changed(filed(1, "A/B/x"), filed(1, "C/x"))}},
      {"under a new parent",
       {"A", "A/B"},
       {},
       {"A", "X/Y"},
       "",
       {folders_change({"A", "A/B"}, {"X", "X/Y", "X/Y/B"})}},
      {"media in an unlisted folder inside still move",
       {"A"},
       {filed(1, "A/ghost")},
       {"A", "Z"},
       "",
       {folders_change({"A"}, {"Z"}), media_changed(filed(1, "A/ghost"), filed(1, "Z/ghost"))}},
      {"a doubled path comes out once",
       {"A", "A", "K"},
       {},
       {"A", "B"},
       "",
       {folders_change({"A", "A", "K"}, {"B", "K"})}},
      {"onto a missing parent of a listed folder",
       {"A", "B/C"},
       {},
       {"A", "B"},
       "",
       {folders_change({"A", "B/C"}, {"B", "B/C"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = apply(panel(c.folders, c.media), c.args);
    EXPECT_EQ(refusal(r), c.refusal);
    if (r) {
      EXPECT_EQ(*r, c.changes);
    }
  }
}

// ---- folder_delete ----

TEST(FolderDelete, TheFolderAndItsInsideGoTheirMediaToTheTopOrAway) {
  // Takes2 begins with the same letters as Takes but is not inside it, so it must outlast each
  // delete below.
  const Folders folders{"Takes", "Takes/Old", "Takes2"};
  const std::vector<MediaRef> media{filed(1, "Takes"), filed(2, "Takes2"), filed(3, "Takes/Old")};
  // Clip 1 uses media 3 and clip 3 uses media 1. This crossing shows which order the removals
  // follow: the clips go 1 then 3, where going media by media would give 3 then 1.
  const Clip uses_3 = with_media(clip(1, TrackKind::Screen, 0, 2), 3);
  const Clip uses_2 = with_media(clip(2, TrackKind::Screen, 3, 2), 2);
  const Clip uses_1 = with_media(clip(3, TrackKind::Camera, 0, 2, ClipKind::CameraVideo), 1);
  const Project p = panel(folders, media, {uses_3, uses_2, uses_1});
  const Change folders_left = folders_change(folders, {"Takes2"});
  struct Case {
    const char* name;
    Project project;
    FolderDelete args;
    std::string refusal;
    ChangeList changes;
  };
  // Without contents the media stay in the project at the top level, so the clips that use them
  // need no change. With contents the clips go before the media, so that no step in the list
  // leaves a clip pointing at media already removed. Media 2 and its clip are untouched in both.
  const Case cases[] = {
      {"a trailing slash", p, {"Takes/", false}, empty_name(), {}},
      {"a leading slash", p, {"/Takes", false}, empty_name(), {}},
      {"only media name it", panel({}, media), {"Takes", false}, no_folder("Takes"), {}},
      {"files to the top",
       p,
       {"Takes", false},
       "",
       {folders_left, media_changed(filed(1, "Takes"), filed(1, std::nullopt)),
        media_changed(filed(3, "Takes/Old"), filed(3, std::nullopt))}},
      {"with contents: clips, then media",
       p,
       {"Takes", true},
       "",
       {folders_left, ch::ClipRemoved{find(p, cid(1))}, ch::ClipRemoved{find(p, cid(3))},
        ch::MediaRemoved{filed(1, "Takes")}, ch::MediaRemoved{filed(3, "Takes/Old")}}},
      {"with contents, nothing inside",
       panel(folders, {filed(2, "Takes2")}),
       {"Takes", true},
       "",
       {folders_left}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = apply(c.project, c.args);
    EXPECT_EQ(refusal(r), c.refusal);
    if (r) {
      EXPECT_EQ(*r, c.changes);
    }
  }
}

TEST(FolderDelete, ReadsAndAppliesAsJson) {
  auto call = CommandCall::from_value(
      nlohmann::json::parse(R"({"command":"folder_delete","args":{"path":"A","contents":true}})"));
  ASSERT_TRUE(call) << call.error().message;
  // Media 1 sits in A/x, which is not listed, yet it must go with A because its path lies inside.
  const Project p = panel({"A", "B"}, {filed(1, "A/x"), filed(2, "B")},
                          {with_media(clip(1, TrackKind::Screen, 0, 2), 1)});
  const Project out = applied(p, *call->apply(p));
  EXPECT_EQ(out.folders, (Folders{"B"}));
  ASSERT_EQ(out.media.size(), 1u);
  EXPECT_EQ(out.media[0].id, mid(2));
  // The one clip used media 1, so it leaves the timeline along with it.
  EXPECT_TRUE(out.timeline.clips.empty());
}

// ---- media_move ----

TEST(MediaMove, FilesMediaMakingMissingFolders) {
  // Media 2 names a folder that the list lacks. Moving it away works all the same and does not
  // bring Old into the list.
  const Project bare = panel({}, {filed(1, std::nullopt), filed(2, "Old")});
  const Project filed_in = panel({"A", "A/B", "A/B/C"}, {filed(1, "A/B/C"), filed(2, "A/B/C")});
  struct Case {
    const char* name;
    Project project;
    MediaMove args;
    std::string refusal;
    ChangeList changes;
  };
  // The folder change comes before the media that go into it, and media already in place give no
  // change at all. An id listed twice gives the same change twice, because both are worked out
  // from the project as given. An unknown id refuses the whole move, even after two good ones.
  // With no ids the folder is still made.
  const Case cases[] = {
      {"a bad path", bare, {{mid(1)}, "A//B"}, empty_name(), {}},
      {"into a new folder",
       bare,
       {{mid(1), mid(2)}, "A/B/C"},
       "",
       {folders_change({}, {"A", "A/B", "A/B/C"}),
        media_changed(filed(1, std::nullopt), filed(1, "A/B/C")),
        media_changed(filed(2, "Old"), filed(2, "A/B/C"))}},
      {"there again", filed_in, {{mid(1), mid(2)}, "A/B/C"}, "", {}},
      {"to the top",
       filed_in,
       {{mid(2)}, std::nullopt},
       "",
       {media_changed(filed(2, "A/B/C"), filed(2, std::nullopt))}},
      {"listed twice",
       bare,
       {{mid(2), mid(2)}, std::nullopt},
       "",
       {media_changed(filed(2, "Old"), filed(2, std::nullopt)),
        media_changed(filed(2, "Old"), filed(2, std::nullopt))}},
      {"an unknown id after known ones",
       bare,
       {{mid(1), mid(2), mid(9)}, "A"},
       CoreError::not_found("media", mid(9)).message(),
       {}},
      {"no ids, a new folder", bare, {{}, "N"}, "", {folders_change({}, {"N"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = apply(c.project, c.args);
    EXPECT_EQ(refusal(r), c.refusal);
    if (r) {
      EXPECT_EQ(*r, c.changes);
    }
  }
}

// ---- transcript_set ----

Word word(std::string text, double start, bool filler = false) {
  // The end follows from the start, 0.2 s later, so a given word and a wanted word built from the
  // same start are equal in full.
  return Word{std::move(text), secs(start), secs(start + 0.2), filler};
}

// Two words share the start 2 and must keep their given order, there before tie, so the sort has
// to be stable. The word um arrives unmarked and comes out as a filler, while hello keeps the mark
// it was given although it isn't marked by its text.
TEST(TranscriptSet, SortsWordsByStartAndMarksFillers) {
  const MediaRef m = media(1, MediaKind::video, 10);
  const Project p = project({}, {m});
  Transcript given;
  given.language = "en";
  given.words = {word("there", 2), word("um", 1), word("hello", 0.5, true), word("tie", 2),
                 word("so", 0)};
  const Result r = apply(p, TranscriptSet{mid(1), given});
  ASSERT_TRUE(r) << refusal(r);
  // Copied from the given transcript so that the language is also expected to come through
  // unchanged.
  Transcript want = given;
  want.words = {word("so", 0), word("hello", 0.5, true), word("um", 1, true), word("there", 2),
                word("tie", 2)};
  MediaRef after = m;
  after.transcript = want;
  EXPECT_EQ(*r, (ChangeList{media_changed(m, after)}));

  // Clearing a transcript that isn't there still reports a change, with equal sides, rather than
  // an empty list.
  EXPECT_EQ(apply(p, TranscriptSet{mid(1), std::nullopt}).value(),
            (ChangeList{media_changed(m, m)}));
  EXPECT_EQ(refusal(apply(p, TranscriptSet{mid(7), given})),
            CoreError::not_found("media", mid(7)).message());
}

// ---- undo and redo ----

Project sample() {
  // Clip 1 uses media 2, inside A, and clip 2 uses media 3, at the top. Deleting A with its
  // contents therefore removes one clip and has to leave the other.
  MediaRef spoken = filed(2, "A/B");
  return panel({"A", "A/B", "K"}, {filed(1, "A"), spoken, filed(3, std::nullopt)},
               {with_media(clip(1, TrackKind::Screen, 0, 2), 2),
                with_media(clip(2, TrackKind::Screen, 3, 2), 3)});
}

// Each row gives its project and its commands as functions, so they are built when asked for
// rather than with the table. The static table is made on the first call and then shared, which
// keeps the returned reference valid.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"ImportMedia", sample,
       [] {
         MediaRef m = media(7, MediaKind::image, std::nullopt);
         return std::vector{command(MediaImport{m})};
       }},
      {"CreateFolder", sample, [] { return std::vector{command(FolderCreate{"Z/Y"})}; }},
      {"RenameFolder", sample, [] { return std::vector{command(FolderRename{"A", "Q/A"})}; }},
      {"DeleteFolderKeepingFiles", sample,
       [] { return std::vector{command(FolderDelete{"A", false})}; }},
      {"DeleteFolderWithContents", sample,
       [] { return std::vector{command(FolderDelete{"A", true})}; }},
      {"MoveMedia", sample,
       [] { return std::vector{command(MediaMove{{mid(3), mid(1)}, "K/New"})}; }},
      {"SetTranscript", sample,
       [] {
         // Out of order and with a filler, so the stored transcript differs from the one in the
         // command.
         Transcript t;
         t.words = {word("uh", 1), word("hi", 0)};
         return std::vector{command(TranscriptSet{mid(2), t})};
       }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(FolderMedia, rows);

}  // namespace commands_folder_media_test
