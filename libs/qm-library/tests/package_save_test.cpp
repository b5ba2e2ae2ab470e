/*
 * Saves projects and edited documents as packages in scratch folders, then compares the bytes,
 * file names and errors with what each case expects. A save turns the project into indented text,
 * writes it to a temporary file beside "project.json" and puts that in its place; if the project
 * carries recovery notes, the old document is copied aside first. The fingerprint or mark a save
 * answers is handed to the next checked save, which refuses if the document on disk no longer
 * matches it. Cases that need a file size limit or fewer rights run in a child process, which
 * reports its outcome as a string, so the test process keeps its own limits and rights.
 */
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fs/posix_file.hpp"
#include "package_test_support.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/fingerprint.hpp"
#include "qm/library/package/package.hpp"

namespace qm_package_save_test {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
using namespace qm_package_test;

// Known answers of SipHash-1-3 with zero keys over (count as 8 bytes LE, bytes), from an
// independent implementation.
TEST(PackageFingerprint, MatchesSipHash13OfCountAndBytes) {
  EXPECT_EQ(pkg::content_fingerprint(""), 0xbd60acb658c79e45u);
  EXPECT_EQ(pkg::content_fingerprint("a"), 0xbeb9a6bbf61b58b4u);
  // 21 bytes, so with the count 29 go in: three full 8-byte words and a tail of five.
  EXPECT_EQ(pkg::content_fingerprint("project.json bytes {}"), 0x7d1abe59eaaf851du);
  std::string all;
  // 1280 bytes with each byte value five times, zero and those above 127 included, so text cut at
  // a zero byte or bytes widened with their sign would give another answer.
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(pkg::content_fingerprint(all), 0x5bc586815f86ba7fu);
}

TEST(PackageSave, WritesTheIndentedDocumentAndAnswersItsFingerprint) {
  ScratchDir dir;
  // The test makes neither "lib" nor the package folder, so the save has to create both.
  const fs::path package = dir / "lib" / "Talk.quillmont";
  Project p = sample_project();
  p.metadata.recovery_notes = {"Moved a keyframe that sat outside its clip back onto the clip."};

  auto saved = pkg::save_project_package(package, p);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  const std::string bytes = read_bytes(package / "project.json");
  Project expected = p;
  expected.metadata.recovery_notes.clear();
  EXPECT_EQ(bytes, rec::to_text(expected, rec::Style::pretty));
  // Spelled out by hand because the comparison above uses the same writer as the save and would
  // follow any change in its layout.
  EXPECT_TRUE(bytes.starts_with("{\n  \"schema_version\": 1,\n"));
  EXPECT_EQ(bytes.back(), '}');
  EXPECT_EQ(bytes.find("recovery_notes"), std::string::npos);
  // The answer of the save, the hash of the bytes read back and the fingerprint taken from the
  // package must agree, since a checked save compares values that come from different ones of
  // these.
  EXPECT_EQ(*saved, pkg::content_fingerprint(bytes));
  EXPECT_EQ(pkg::package_fingerprint(package), *saved);
  // The project had notes, but there was no earlier document to keep, so no "recovery" folder
  // appears.
  EXPECT_EQ(names_in(package), (std::set<std::string>{"project.json"}));

  auto opened = pkg::open_project_package(package);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->project, expected);
  EXPECT_EQ(opened->fingerprint, *saved);
  // A package that isn't there has no fingerprint, which is told apart from a document with some
  // fingerprint.
  EXPECT_EQ(pkg::package_fingerprint(dir / "none"), std::nullopt);
}

// The notes never reach the file, whatever they and the rest of the metadata hold; the project
// saved keeps them.
TEST(PackageSave, LeavesEveryKindOfNotesOutOfTheFile) {
  struct Case {
    const char* what;
    std::vector<std::string> notes;
    std::string title;
    bool linked;
  };
  // The third title contains the text of the notes' own key. In the file its quotes are escaped,
  // and leaving the notes out must not cut into it; the other cases vary the notes and the field
  // `recording_linked`.
  const Case cases[] = {
      {"one note", {"Recovered 1 overlapping clip."}, "Talk", false},
      {"notes with quotes and breaks", {"first", "second \"quoted\"\n\ttab"}, "Talk", true},
      {"a title that spells the key",
       {"note"},
       "\"metadata\": {\n    \"recovery_notes\": [\"x\"]",
       false},
      {"an empty title", {"note"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const fs::path package = dir / "lib" / "Talk.quillmont";
    Project p = sample_project();
    p.metadata.recovery_notes = c.notes;
    p.metadata.title = c.title;
    p.metadata.recording_linked = c.linked;
    ASSERT_TRUE(pkg::save_project_package(package, p).has_value());
    Project expected = p;
    expected.metadata.recovery_notes.clear();
    EXPECT_EQ(read_bytes(package / "project.json"), rec::to_text(expected, rec::Style::pretty));
    // The save takes the notes out of what it writes, not out of the caller's project.
    EXPECT_EQ(p.metadata.recovery_notes, c.notes);
  }
}

TEST(PackageSave, RecoveryCopyKeepsTheOriginalBytesOnce) {
  ScratchDir dir;
  const fs::path package = dir / "Talk.quillmont";
  const fs::path keep = package / "recovery/original-project.json";
  // The unrepaired document as it was on disk, byte for byte (not as this program writes it).
  const std::string original = rec::to_text(sample_project("Old")) + "  \n";
  write_bytes(package / "project.json", original);

  Project repaired = sample_project("Repaired");
  // Saving without notes keeps nothing.
  ASSERT_TRUE(pkg::save_project_package(package, sample_project("Plain")).has_value());
  EXPECT_FALSE(fs::exists(package / "recovery"));
  // The plain save has just replaced the document, so the original is put back for the save with
  // notes to find.
  write_bytes(package / "project.json", original);

  repaired.metadata.recovery_notes = {"Recovered 2 overlapping graphics/audio clips."};
  ASSERT_TRUE(pkg::save_project_package(package, repaired).has_value());
  EXPECT_EQ(read_bytes(keep), original);
  EXPECT_EQ(names_in(package / "recovery"), (std::set<std::string>{"original-project.json"}));

  // Later saves with notes leave it alone.
  repaired.metadata.title = "Repaired again";
  // "project.json" now holds the repaired text. Copying it aside again would destroy the one
  // remaining copy of the original.
  ASSERT_TRUE(pkg::save_project_package(package, repaired).has_value());
  EXPECT_EQ(read_bytes(keep), original);
  EXPECT_NE(read_bytes(package / "project.json"), original);

  // One that existed before is never replaced.
  ScratchDir other;
  write_bytes(other / "project.json", original);
  write_bytes(other / "recovery/original-project.json", "older copy");
  ASSERT_TRUE(pkg::save_project_package(other.path(), repaired).has_value());
  EXPECT_EQ(read_bytes(other / "recovery/original-project.json"), "older copy");
}

TEST(PackageSave, ValueTheWriterCannotExpressIsRefusedAndTheDocumentStays) {
  ScratchDir dir;
  ASSERT_TRUE(pkg::save_project_package(dir.path(), sample_project()).has_value());
  const auto before = snapshot(dir.path());

  Project p = sample_project();
  auto clip = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::ScreenVideo,
                                               qm_core::model::clip::TrackKind::Screen,
                                               qm_core::Time{}, qm_core::Time::from_secs(1));
  clip.speed = std::nanf("");  // written as null, which does not read as a number
  p.timeline.clips.push_back(clip);
  auto saved = pkg::save_project_package(dir.path(), p);
  ASSERT_FALSE(saved.has_value());
  // `as` gives null when the error is of another kind, so the assertion below has to come before
  // the fields are read.
  const auto* json = saved.error().as<pkg::error::Json>();
  ASSERT_NE(json, nullptr) << saved.error().message();
  EXPECT_EQ(json->path, dir / "project.json");
  EXPECT_TRUE(json->unwritable);
  // The message says what is wrong and names the field.
  EXPECT_NE(saved.error().message().find("the project holds a value that can't be written: "
                                         "\"speed\": invalid type: null, expected f32"),
            std::string::npos)
      << saved.error().message();
  // The refusal comes before anything on disk changes: the old document is intact and no temporary
  // is left beside it.
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(PackageSave, LeftoverTemporariesAreIgnoredAndClearedByTheNextSave) {
  ScratchDir dir;
  ASSERT_TRUE(pkg::save_project_package(dir.path(), sample_project()).has_value());
  // Both forms of temporary name, without and with a random ending, and both holding cut-off JSON
  // that would fail to open if it were taken for the document.
  write_bytes(dir / ".project.json.tmp", "{\"torn");
  write_bytes(dir / ".project.json.tmp-Ab12Cd", "{\"schema_version\": 1, \"id\"");
  write_bytes(dir / "notes.txt", "mine");

  auto opened = pkg::open_project_package(dir.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->project, sample_project());

  ASSERT_TRUE(pkg::save_project_package(dir.path(), sample_project("Next")).has_value());
  // The clearing goes by name: the two temporaries are gone, while a file of the user's own stays.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"notes.txt", "project.json"}));
}

TEST(PackageCheckedSave, RefusesAfterAnOutsideRewriteAndSavesOverAMissingFile) {
  ScratchDir dir;
  auto first = pkg::save_project_package(dir.path(), sample_project());
  ASSERT_TRUE(first.has_value());
  // Each checked save needs the fingerprint of the document it replaces: `*first` here, and
  // `*second` for the saves that follow.
  auto second = pkg::save_project_package_checked(dir.path(), sample_project("Two"), *first);
  ASSERT_TRUE(second.has_value()) << second.error().message();

  const std::string outside = rec::to_text(sample_project("Theirs"), rec::Style::pretty);
  write_bytes(dir / "project.json", outside);
  auto refused = pkg::save_project_package_checked(dir.path(), sample_project("Mine"), *second);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), pkg::PackageError(pkg::error::Changed{dir.path()}));
  EXPECT_EQ(refused.error().message(),
            dir.path().string() +
                " was changed by someone else since it was opened here; open it again to see "
                "the newer version");
  EXPECT_EQ(read_bytes(dir / "project.json"), outside);

  fs::remove(dir / "project.json");
  // `*second` is as out of date as it was for the refused save, but with no document there is no
  // newer work to lose, so the save goes ahead.
  auto over_missing =
      pkg::save_project_package_checked(dir.path(), sample_project("Mine"), *second);
  ASSERT_TRUE(over_missing.has_value()) << over_missing.error().message();
  EXPECT_EQ(pkg::open_project_package_simple(dir.path())->metadata.title, "Mine");
}

// Checked savers that all read the same document: the test and the write happen under one
// lock, so exactly one of them writes and every other is told `Changed`.
TEST(PackageCheckedSave, OnlyOneOfManyRacingCheckedSavesWins) {
  ScratchDir dir;
  auto base = pkg::save_project_package(dir.path(), sample_project());
  ASSERT_TRUE(base.has_value());
  for (int round = 0; round < 5; ++round) {
    // Puts the same bytes back, and so the same fingerprint, which makes `base` valid again for
    // every round though it was taken just once.
    ASSERT_TRUE(pkg::save_project_package(dir.path(), sample_project()).has_value());
    std::atomic<int> wins = 0, changed = 0, other = 0;
    std::vector<std::jthread> savers;
    for (int t = 0; t < 6; ++t)
      savers.emplace_back([&, t] {
        auto r = pkg::save_project_package_checked(
            dir.path(), sample_project("Saver " + std::to_string(t)), *base);
        if (r)
          ++wins;
        else if (r.error().as<pkg::error::Changed>())
          ++changed;
        else
          ++other;
      });
    // Destroying a `jthread` joins it, so all six savers are done before the counters are read:
    // one win and five refusals.
    savers.clear();
    EXPECT_EQ(wins, 1) << "round " << round;
    EXPECT_EQ(changed, 5);
    EXPECT_EQ(other, 0);
  }
}

// Savers in several processes and threads at once: every save succeeds and the document is
// always one of theirs, whole.
TEST(PackageSave, ConcurrentSaversNeverLeaveATornDocument) {
  ScratchDir dir;
  std::vector<std::string> texts;
  for (int k = 0; k < 4; ++k) {
    // The titles are padded with 0, 3000, 6000 and 9000 letters, so the four texts differ in
    // length and a mix or a cut-off of two of them equals none. The savers below must build
    // exactly the same titles.
    Project p = sample_project("Saver " + std::to_string(k) + std::string(k * 3000, 'x'));
    texts.push_back(rec::to_text(p, rec::Style::pretty));
  }
  // Answers the message of the first save that fails, or an empty string after 25 good ones, so
  // that a child process can report it too.
  const auto saver = [&](int k) {
    for (int i = 0; i < 25; ++i) {
      Project p = sample_project("Saver " + std::to_string(k) + std::string(k * 3000, 'x'));
      if (auto r = pkg::save_project_package(dir.path(), p); !r) return r.error().message();
    }
    return std::string();
  };
  // The processes start before the threads. A fork copies just the calling thread, so a lock held
  // by another thread at that moment would stay locked in the child.
  const Child a = spawn([&] { return saver(0); });
  const Child b = spawn([&] { return saver(1); });
  std::jthread c([&] { EXPECT_EQ(saver(2), ""); });
  std::jthread d([&] { EXPECT_EQ(saver(3), ""); });
  for (int i = 0; i < 40; ++i) {
    const std::string now = read_bytes(dir / "project.json");
    // Until the first save lands there is no document to read, so an empty result is passed over.
    if (!now.empty()) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), now), texts.end()) << now.size();
    }
  }
  c.join();
  d.join();
  EXPECT_EQ(finish(a), "");
  EXPECT_EQ(finish(b), "");
  const std::string last = read_bytes(dir / "project.json");
  EXPECT_NE(std::find(texts.begin(), texts.end(), last), texts.end());
  // After a hundred saves no temporary is left.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"project.json"}));
}

// A full disk, simulated with a file size limit: the save reports it and the old document,
// the folder and the recovery copy stay as they were.
TEST(PackageSave, FullDiskFailsTheSaveAndKeepsTheOldDocument) {
  ScratchDir dir;
  ASSERT_TRUE(pkg::save_project_package(dir.path(), sample_project()).has_value());
  const auto before = snapshot(dir.path());
  Project big = sample_project("Big " + std::string(20000, 'b'));

  for (bool with_notes : {false, true}) {
    Project p = big;
    if (with_notes) p.metadata.recovery_notes = {"Recovered 1 overlapping clip."};
    // The limit and the signal setting would otherwise last for the rest of the test program.
    // Passing the limit raises SIGXFSZ, which ends a process by default; once it is ignored, the
    // write fails with an error that the save can report.
    const std::string result = in_child([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{100, 100};  // smaller than either file
      ::setrlimit(RLIMIT_FSIZE, &limit);
      auto r = pkg::save_project_package(dir.path(), p);
      if (r) return std::string("saved");
      const auto* io = r.error().as<pkg::error::Io>();
      if (!io) return "not an Io error: " + r.error().message();
      if (io->source != std::errc::file_too_large) return "other error: " + r.error().message();
      return "Io " + io->path.filename().string();
    });
    // The failing file shows the order of the steps. With notes, the copy of the old document is
    // written first and already exceeds 100 bytes; without them, the new document's temporary is
    // the first file to hit the limit.
    if (with_notes)
      EXPECT_EQ(result, "Io original-project.json");
    else
      EXPECT_TRUE(result.starts_with("Io .project.json.tmp-")) << result;
    EXPECT_EQ(snapshot(dir.path()), before) << "notes: " << with_notes;
  }
}

// A project with `n` titles one after another, each labelled with its number.
Project with_titles(int n, const std::string& title = "Talk") {
  Project p = sample_project(title);
  for (int i = 0; i < n; ++i) {
    auto c = qm_core::model::clip::Clip::make(
        qm_core::model::clip::ClipKind::Title, qm_core::model::clip::TrackKind::Titles,
        qm_core::Time::from_us(std::int64_t{i} * 500000), qm_core::Time::from_us(500000));
    c.label = "Title " + std::to_string(i);
    p.timeline.clips.push_back(std::move(c));
  }
  return p;
}

// A document's package goes to the file part by part: the bytes on disk are the whole project's
// indented text, for lists on either side of what one system call takes, and again after edits
// that leave most parts shared with the last save.
TEST(PackageSave, ADocumentsPartsWrittenOneAfterAnotherAreTheWholeText) {
  for (const int titles : {0, 1, 510, 511, 512, 513, 3000}) {
    SCOPED_TRACE(std::to_string(titles) + " titles");
    ScratchDir dir;
    qm_core::edit::Document doc(with_titles(titles));
    pkg::PackageMark mark;
    for (int round = 0; round < 3; ++round) {
      // Round 0 saves the untouched document. Rounds 1 and 2 each relabel one clip, a third and
      // two thirds of the way along: with 3000 titles those are clips 1000 and 2000, with one
      // title both are clip 0.
      if (round > 0 && titles > 0) {
        qm_core::edit::ChangeList list;
        const auto& clips = doc.project().timeline.clips;
        // A copy, since the change list takes the clip as it was and as it will be. The document
        // itself changes when the list is applied.
        auto after = clips[static_cast<std::size_t>(titles * round / 3)];
        after.label = "Edited " + std::to_string(round);
        qm_core::edit::push_clip_changed(list, clips[static_cast<std::size_t>(titles * round / 3)],
                                         after);
        ASSERT_TRUE(doc.apply(qm_core::edit::EditCall{
            "Label",
            [list](const Project&)
                -> std::expected<qm_core::edit::ChangeList, qm_core::edit::CoreError> {
              return list;
            }}));
      }
      auto saved = pkg::save_document_package_checked(dir.path(), doc, mark);
      ASSERT_TRUE(saved) << saved.error().message();
      // Without this the next round would compare the file with an older save and be refused.
      mark = *saved;
      EXPECT_EQ(read_bytes(dir / "project.json"), rec::to_text(doc.project(), rec::Style::pretty))
          << "round " << round;
    }
    // The same through a snapshot taken ahead.
    auto text = doc.package_snapshot();
    ASSERT_TRUE(text);
    // The snapshot is moved into shared, constant ownership, so the text compared below is the
    // very one that was handed to the save.
    const auto shared = std::make_shared<const qm_core::edit::PackageSnapshot>(std::move(*text));
    ASSERT_TRUE(pkg::save_package_snapshot_checked(dir.path(), shared, false, mark));
    EXPECT_EQ(read_bytes(dir / "project.json"), shared->text());
  }
}

// Bytes given as many runs, empty ones among them, reach the other end whole and in order over
// the several system calls they take, through a pipe whose reader takes them slowly.
TEST(PackageSave, RunsOfBytesGoOutWholeAndInOrder) {
  std::vector<std::string> runs;
  std::string whole;
  for (int i = 0; i < 5000; ++i) {
    // Every seventh run is empty and the others have 1 to 900 bytes of one letter: run 1 is 38
    // times "b". Neighbouring runs differ in letter, so a lost or swapped run shows up.
    runs.push_back(i % 7 == 0 ? std::string() : std::string(1 + (i * 37) % 900, 'a' + i % 26));
    whole += runs.back();
  }
  // These views point into `runs`, which must not change or go away until the write is done.
  const std::vector<std::string_view> parts(runs.begin(), runs.end());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  // The reader has to run before the write starts. The runs come to nearly two megabytes, far more
  // than a pipe usually holds, so the write would wait forever with nobody reading.
  std::thread reader([&] {
    char buf[1000];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<std::size_t>(n));
      std::this_thread::yield();
    }
  });
  // The result tests true on an error, so false means that all the bytes went out.
  EXPECT_FALSE(qm_library::posix::write_all(fds[1], parts));
  ::close(fds[1]);
  // The write end is closed first: the reader's loop ends when `read` answers 0, which happens
  // only once no write end is open.
  reader.join();
  ::close(fds[0]);
  // Compared inside the condition so that a failure prints the two sizes and not megabytes of
  // letters.
  EXPECT_TRUE(got == whole) << got.size() << " bytes of " << whole.size();
}

// A document's save that runs out of room part way through its parts fails and leaves the
// package as it was.
TEST(PackageSave, FullDiskPartWayThroughADocumentsPartsKeepsTheOldDocument) {
  ScratchDir dir;
  const auto first = pkg::save_project_package(dir.path(), sample_project());
  ASSERT_TRUE(first.has_value());
  const auto before = snapshot(dir.path());
  const std::string result = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    qm_core::edit::Document doc(with_titles(2000));
    const rlimit limit{200000, 200000};  // past the first system call's runs, short of the rest
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The mark has the right fingerprint and no stamp. It must match the document on disk, or the
    // save would be refused as changed before it wrote anything.
    auto r = pkg::save_document_package_checked(dir.path(), doc, pkg::PackageMark{*first, {}});
    if (r) return std::string("saved");
    const auto* io = r.error().as<pkg::error::Io>();
    if (!io) return "not an Io error: " + r.error().message();
    if (io->source != std::errc::file_too_large) return "other error: " + r.error().message();
    return "Io " + io->path.filename().string();
  });
  // It is the temporary that ran out of room, so "project.json" had not been touched yet.
  EXPECT_TRUE(result.starts_with("Io .project.json.tmp-")) << result;
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(PackageSave, ReadOnlyFolderFailsTheSaveAndKeepsTheOldDocument) {
  ScratchDir dir;
  const fs::path package = dir / "Talk.quillmont";
  ASSERT_TRUE(pkg::save_project_package(package, sample_project()).has_value());
  ::chmod(package.c_str(), 0555);
  // The folder has lost its write permission but the document in it has not. What must fail is
  // creating the temporary, which needs the right to write to the folder.
  const auto before = snapshot(package);

  const std::string result = in_child([&] {
    // A privileged user may write whatever the mode says, so the child first gives that power up.
    // Where it can't, the case proves nothing and is skipped.
    if (std::string why = drop_write_override(package); !why.empty()) return "skip: " + why;
    auto r = pkg::save_project_package(package, sample_project("New"));
    if (r) return std::string("saved");
    const auto* io = r.error().as<pkg::error::Io>();
    if (!io) return "not an Io error: " + r.error().message();
    if (io->source != std::errc::permission_denied) return "other error: " + r.error().message();
    return "Io " + io->path.filename().string();
  });
  ::chmod(package.c_str(), 0755);
  // The mode is put back before this, because a skip leaves the test at once and the scratch
  // folder still has to be removed.
  if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6);
  // The whole name, with no random ending as in the full disk cases: the temporary was never
  // created.
  EXPECT_EQ(result, "Io .project.json.tmp-");
  EXPECT_EQ(snapshot(package), before);
}

}  // namespace qm_package_save_test

namespace qm_package_save_test {

// With notes, the document on disk must be kept before it is replaced; when it cannot be read
// the save stops and writes nothing.
TEST(PackageSave, UnreadableDocumentStopsASaveThatMustKeepIt) {
  ScratchDir dir;
  const fs::path package = dir / "Talk.quillmont";
  ASSERT_TRUE(pkg::save_project_package(package, sample_project()).has_value());
  ::chmod((package / "project.json").c_str(), 0);
  // Names alone, since the contents can't be read now. Replacing the document would still be
  // possible, as a rename needs rights on the folder and not on the file; the need to keep a copy
  // is what stops the save.
  const auto names = names_in(package);

  Project p = sample_project("New");
  p.metadata.recovery_notes = {"Recovered 1 overlapping graphics/audio clips onto separate lanes."};
  const std::string result = in_child([&] {
    // Tries a real open and doesn't look at the mode bits, so it tells whether this process is
    // actually held back by them.
    const auto readable = [&] {
      const int fd = ::open((package / "project.json").c_str(), O_RDONLY);
      if (fd >= 0) ::close(fd);
      return fd >= 0;
    };
    if (std::string why = drop_permission_override(readable); !why.empty()) return "skip: " + why;
    auto r = pkg::save_project_package(package, p);
    return r ? std::string("saved") : r.error().message();
  });
  ::chmod((package / "project.json").c_str(), 0644);
  if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6);
  EXPECT_EQ(result, (package / "project.json").string() + ": Permission denied");
  EXPECT_EQ(names_in(package), names);
  // Readable again, the document still has its first title, so nothing was put in its place.
  EXPECT_EQ(pkg::open_project_package_simple(package)->metadata.title, "Talk");
}

}  // namespace qm_package_save_test
