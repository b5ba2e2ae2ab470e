/*
 * Checks what opening a project package gives back: the project, its fingerprint and recovery
 * notes, or an error. Most tests write a project.json into a scratch folder, by serializing a
 * sample project or editing its text, then call open_project_package and compare the outcome. On
 * the way a document may have stale paths relocated, built-in effects refreshed, recording clips
 * linked and timeline faults repaired, with repairs reported as notes in the project's metadata.
 * Opening must leave the folder untouched, so several tests compare its contents before and after;
 * the repaired document reaches the disk only through a later save. Some of the link tests skip
 * the disk and call link_recording_clips directly.
 */
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "package_test_support.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/builtin_effects.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/fingerprint.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/package/path_strings.hpp"
#include "qm/library/package/recording_links.hpp"

namespace qm_package_open_test {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
using namespace qm_package_test;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;

// The tests edit this text by searching for exact pieces such as "frame_rate": 30, so they depend
// on the pretty style's spacing and on the sample project's values. If a piece is gone, find gives
// npos and replace throws, so a changed sample can't quietly turn a bad document into a good one.
std::string valid_text() { return rec::to_text(sample_project(), rec::Style::pretty); }

// Each bad document is refused with a clear error and the package is left exactly as it was.
TEST(PackageOpen, BadDocumentsAreRefusedAndNothingIsWritten) {
  const std::string good = valid_text();
  // The brackets are balanced, so the syntax is sound and it is the depth that gets refused: 200
  // arrays inside the outer object.
  std::string deep = R"({"schema_version":1,"x":)";
  deep += std::string(200, '[') + std::string(200, ']') + "}";
  std::string bad_utf8 = good;
  // The bytes FF and FE can't occur in UTF-8, and they sit inside a string, so the JSON around
  // them stays well formed.
  bad_utf8.replace(bad_utf8.find("Talk"), 4, "Ta\xff\xfek");
  std::string wrong_type = good;
  wrong_type.replace(wrong_type.find("\"frame_rate\": 30"), 16, "\"frame_rate\": \"thirty\"");

  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // a part of the error's text
  };
  const Case cases[] = {
      {"empty", "", "EOF while parsing a value"},
      {"truncated", good.substr(0, good.size() / 2), "EOF while parsing"},
      {"trailing garbage", good + " x", "trailing characters"},
      {"a second value", good + "{}", "trailing characters"},
      {"invalid UTF-8", bad_utf8, "invalid unicode code point"},
      {"deep nesting", deep, "recursion limit exceeded"},
      {"wrong type", wrong_type, "invalid type: string \"thirty\""},
      {"not an object", "[1, 2]", "invalid"},
      {"missing field", R"({"schema_version": 1})", "missing field"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps one document's files out of the next one's snapshot.
    ScratchDir dir;
    const fs::path package = dir / "Talk.quillmont";
    write_bytes(package / "project.json", c.bytes);
    // Has to come after the document is written and before the open, so that a difference can only
    // come from opening.
    const auto before = snapshot(package);

    auto opened = pkg::open_project_package(package);
    ASSERT_FALSE(opened.has_value()) << c.what;
    const auto* json = opened.error().as<pkg::error::Json>();
    // as gives null when the error is of another kind, so this must hold before the path is read
    // through the pointer.
    ASSERT_NE(json, nullptr) << c.what << ": " << opened.error().message();
    EXPECT_EQ(json->path, package / "project.json") << c.what;
    const std::string text = opened.error().message();
    EXPECT_TRUE(
        text.starts_with((package / "project.json").string() + " isn't a Quillmont project: "))
        << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(snapshot(package), before) << c.what;
  }
}

// What the document reads as through a tree: parsed, its path strings placed, read as a project.
std::expected<Project, std::string> through_tree(const fs::path& package, const std::string& text) {
  // This is the reference the next test measures open_project_package against. The path strings
  // are rewritten while the document is still a tree, before its shape is checked. An error comes
  // back as bare text from whichever step failed, and the test wraps it in a PackageError itself.
  auto doc = rec::parse_json(text);
  if (!doc) return std::unexpected(doc.error().message);
  pkg::rewrite_path_strings(
      *doc, [&](std::string_view s) { return pkg::relocate_into_package(package, s); });
  auto p = rec::from_tree<Project>(std::move(*doc));
  if (!p) return std::unexpected(p.error().message);
  return std::move(*p);
}

// The open road reads the text in one pass; whatever it opens or refuses is what reading the
// text through a tree opens or refuses, word for word: repeated keys keep the last, refusals
// keep the tree's wording (no text positions inside the document's shape).
TEST(PackageOpen, OpensAndRefusesExactlyAsReadingThroughATree) {
  ScratchDir dir;
  const fs::path package = dir / "new" / "Talk.quillmont";
  // Relocation needs a file to point at: without it the stale paths below would stay as stored,
  // and the comparison would no longer cover moved paths.
  write_bytes(package / "media" / "screen.mp4", "v");
  Project p = sample_project();
  qm_core::model::media::MediaRef moved;
  moved.id = qm_core::MediaId::random();
  moved.path = "/old/Talk.quillmont/media/screen.mp4";
  p.media.push_back(moved);
  // The same file in both path styles, with slashes and with backslashes, in a plain list of
  // strings rather than in a media entry.
  p.folders = {"/old/Talk.quillmont/media/screen.mp4", "C:\\Talk.quillmont\\media\\screen.mp4"};
  const std::string good = rec::to_text(p, rec::Style::pretty);
  // Replaces the first match only. A missing piece is reported as a failure and the text is
  // returned unedited, so a case can't pass by testing the good document by mistake.
  auto edited = [&](std::string_view from, std::string_view to) {
    std::string t = good;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };

  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  };
  // The repeated keys show that the last value decides both ways: 24 then 30 opens, while 1 then
  // -3 is refused although the first value was acceptable. Unknown members are passed over, yet
  // their nesting and encoding can still get the document refused.
  const Case cases[] = {
      {"moved paths", good, true},
      {"compact", rec::to_text(p), true},
      {"a repeated key keeps the last",
       edited("\"frame_rate\": 30", "\"frame_rate\": 24, \"frame_rate\": 30"), true},
      {"a repeated path key", edited("\"folders\": [", "\"folders\": [\"/x\"], \"folders\": ["),
       true},
      {"a wrong type", edited("\"frame_rate\": 30", "\"frame_rate\": \"thirty\""), false},
      {"a wrong type after a repeated key",
       edited("\"frame_rate\": 30", "\"frame_rate\": 1, \"frame_rate\": -3"), false},
      {"an unknown variant name",
       edited("\"kind\": \"video\"", "\"kind\": \"/old/Talk.quillmont\""), false},
      {"a truncated text", good.substr(0, good.size() - 3), false},
      // What the reader passes over is still checked as a tree's parser checks it.
      {"deep nesting in an unknown member",
       edited("\"folders\": [",
              "\"x\": " + std::string(200, '[') + std::string(200, ']') + ", \"folders\": ["),
       false},
      {"invalid UTF-8 in an unknown member",
       edited("\"folders\": [", "\"x\": [\"\xff\"], \"folders\": ["), false},
      {"a path as an unknown member's name",
       edited("\"folders\": [", "\"/old/Talk.quillmont/media/screen.mp4\": 1, \"folders\": ["),
       true},
  };
  for (const Case& c : cases) {
    write_bytes(package / "project.json", c.bytes);
    const auto expected = through_tree(package, c.bytes);
    // Checks the reference itself first, so the two readers can't agree on an outcome the case
    // didn't expect.
    ASSERT_EQ(expected.has_value(), c.opens) << c.what;
    auto opened = pkg::open_project_package(package);
    ASSERT_EQ(opened.has_value(), c.opens) << c.what;
    if (c.opens) {
      // Comparing the serialized text covers the whole project, relocated paths included, without
      // looking at single fields.
      EXPECT_EQ(rec::to_text(opened->project), rec::to_text(*expected)) << c.what;
    } else {
      // The reference error is wrapped the way the package wraps its own, so the messages must
      // match in full, path and wording alike.
      EXPECT_EQ(opened.error().message(),
                pkg::PackageError::json(package / "project.json", expected.error()).message())
          << c.what;
    }
  }
}

TEST(PackageOpen, NewerFormatIsRefusedBeforeItsShapeIsRead) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string newer = valid_text();
  newer.replace(newer.find("\"schema_version\": 1"), 19, "\"schema_version\": 2");
  // The last two would fail as format 1 documents, the third because metadata is a list. Getting
  // the newer-format answer even there, with schema_version after the bad member, shows that the
  // format is looked up before the other members are judged.
  const Case cases[] = {
      {"a format 1 shape", newer},
      {"a shape this program does not read",
       R"({"schema_version": 2, "project": {"scenes": []}, "media": 5})"},
      {"the format last", R"({"metadata": [], "schema_version": 2})"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // The scratch folder itself serves as the package here, as opening doesn't ask for a name
    // ending in .quillmont.
    write_bytes(dir / "project.json", c.bytes);
    const auto before = snapshot(dir.path());
    auto opened = pkg::open_project_package(dir.path());
    ASSERT_FALSE(opened.has_value()) << c.what;
    EXPECT_EQ(opened.error(), pkg::PackageError(pkg::error::TooNew{2})) << c.what;
    EXPECT_EQ(opened.error().message(), "this project needs a newer Quillmont (format 2)");
    EXPECT_EQ(snapshot(dir.path()), before) << c.what;
  }
}

TEST(PackageOpen, OpensFormatsUpToOneAndWhiteSpaceAfterTheDocument) {
  for (const char* format : {"0", "1"}) {
    std::string text = valid_text();
    text.replace(text.find("\"schema_version\": 1"), 19,
                 std::string("\"schema_version\": ") + format);
    ScratchDir dir;
    write_bytes(dir / "project.json", text + " \n\r\t");
    auto opened = pkg::open_project_package(dir.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    // The stored format is kept as read: a document of format 0 is not raised to 1 by opening it.
    EXPECT_EQ(opened->project.schema_version, std::stoul(format));
    // The fingerprint covers the file's exact bytes, so the white space after the document counts
    // although the parser ignores it.
    EXPECT_EQ(opened->fingerprint, pkg::content_fingerprint(text + " \n\r\t"));
  }
}

TEST(PackageOpen, MissingDocumentIsAnIoErrorNamingIt) {
  ScratchDir dir;
  auto opened = pkg::open_project_package(dir / "Gone.quillmont");
  ASSERT_FALSE(opened.has_value());
  const auto* io = opened.error().as<pkg::error::Io>();
  ASSERT_NE(io, nullptr);
  // The error names the document inside the package, not the package folder, even though the
  // folder is missing as well.
  EXPECT_EQ(io->path, dir / "Gone.quillmont" / "project.json");
  EXPECT_EQ(io->source, std::errc::no_such_file_or_directory);
  // A failed open must not create the folder it was asked for.
  EXPECT_FALSE(fs::exists(dir / "Gone.quillmont"));
}

TEST(PackageOpen, StoredRecoveryNotesAreClearedOnOpen) {
  ScratchDir dir;
  Project p = sample_project();
  // Notes tell about the opening that made them. This project needs no repair, so an empty list
  // afterwards means the stored note was dropped and none took its place.
  p.metadata.recovery_notes = {"An old note."};
  write_bytes(dir / "project.json", rec::to_text(p, rec::Style::pretty));
  auto opened = pkg::open_project_package(dir.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_TRUE(opened->project.metadata.recovery_notes.empty());
}

// A project saved with an older copy of a built-in effect opens with the program's own copy,
// unless the person changed it; an effect that isn't built in stays as saved.
TEST(PackageOpen, OutdatedBuiltInEffectsAreBroughtUpToDate) {
  const auto keys = qm_core::logic::clip_effect::builtin_keys();
  // Two different built-in effects are needed, as keys[0] and keys[1] are used below.
  ASSERT_GE(keys.size(), 2u);
  ASSERT_TRUE(std::ranges::is_sorted(keys));
  using qm_core::model::project::ProjectEffect;
  using qm_core::model::project::Shared;
  const ProjectEffect& current = *qm_core::logic::clip_effect::builtin(keys[0]);
  const ProjectEffect& other = *qm_core::logic::clip_effect::builtin(keys[1]);
  // Three cases from two built-ins: outdated keeps the id of the first and differs in name, edited
  // keeps the id of the second and carries the edited flag, and own gets an id of its own below,
  // so it no longer matches a built-in.
  ProjectEffect outdated = current, edited = other, own = other;
  outdated.name = "An older name";
  edited.name = "Changed by the person";
  // The flag is what protects the change. A different name alone would make it look outdated, like
  // the effect above.
  edited.edited = true;
  own.id = *qm_core::EffectId::parse("00000000-0000-4000-8000-00000000e001");
  own.name = "Made here";
  ScratchDir dir;
  Project p = sample_project();
  p.effects = {Shared<ProjectEffect>(outdated), Shared<ProjectEffect>(edited),
               Shared<ProjectEffect>(own)};
  write_bytes(dir / "project.json", rec::to_text(p, rec::Style::pretty));
  auto opened = pkg::open_project_package(dir.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  const auto& effects = opened->project.effects;
  ASSERT_EQ(effects.size(), 3u);
  // Looks effects up by id so the checks don't depend on the order in the opened project. The id
  // must be in the list, since the result is dereferenced without a check for the end.
  const auto by_id = [&](const qm_core::EffectId& id) -> const ProjectEffect& {
    return **std::ranges::find_if(effects, [&](const auto& e) { return e->id == id; });
  };
  EXPECT_EQ(by_id(current.id), current);
  EXPECT_EQ(by_id(edited.id).name, "Changed by the person");
  EXPECT_EQ(by_id(own.id).name, "Made here");
  // The project differs from its file, so it is saved (and its original kept) like any repair.
  EXPECT_EQ(opened->project.metadata.recovery_notes,
            std::vector<std::string>{"Brought a built-in effect up to date with this version."});
  // Nothing is left to bring up to date once it has been, and an unchanged file says nothing.
  Project again = opened->project;
  // Refreshing again changes nothing and so returns zero; otherwise each open would report a
  // repair and the project would keep differing from its file.
  EXPECT_EQ(qm_core::logic::clip_effect::refresh_builtins(again), 0u);
  // The text written here still contains the note from the first open. The empty list after
  // reopening shows both that it was cleared and that no new one was added.
  write_bytes(dir / "project.json", rec::to_text(opened->project, rec::Style::pretty));
  auto reopened = pkg::open_project_package(dir.path());
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
  EXPECT_TRUE(reopened->project.metadata.recovery_notes.empty());
}

// A package moved from elsewhere: stored absolute paths into the old folder that no longer
// exist are pointed into this package when the file is there.
TEST(PackageOpen, StalePathsAreRelocatedIntoTheMovedPackage) {
  ScratchDir dir;
  const fs::path package = dir / "new" / "Talk.quillmont";
  write_bytes(package / "media" / "screen.mp4", "v");
  // Present so that the parent-folder case below has something to hit: dropping the ".." from its
  // path would lead to this file.
  write_bytes(package / "media" / "a.mp4", "v");
  write_bytes(dir / "elsewhere.mp4", "v");
  write_bytes(dir / "secret.txt", "v");

  struct Case {
    std::string stored;
    std::string expected;
  };
  // For the first case the part after the marker is media/screen.mp4, which exists in this
  // package, so the two are joined. The Windows path gives the same result, its backslashes turned
  // into slashes.
  const Case cases[] = {
      // Marker step: what follows the last ".quillmont/".
      {"/old/Talk.quillmont/media/screen.mp4", (package / "media/screen.mp4").string()},
      {"C:\\Users\\me\\Talk.quillmont\\media\\screen.mp4", (package / "media/screen.mp4").string()},
      // A path that still exists never changes.
      {(dir / "elsewhere.mp4").string(), (dir / "elsewhere.mp4").string()},
      // A parent-folder step is never re-rooted by the marker.
      {"/old/Other.quillmont/../media/a.mp4", "/old/Other.quillmont/../media/a.mp4"},
      // Nor by the enclosing package, even where the file it would name exists.
      {"/gone/Old.quillmont/../../secret.txt", "/gone/Old.quillmont/../../secret.txt"},
      // Not there in this package either: left alone.
      {"/old/Talk.quillmont/media/missing.mp4", "/old/Talk.quillmont/media/missing.mp4"},
      // Outside any package.
      {"/old/media/screen.mp4", "/old/media/screen.mp4"},
  };
  Project p = sample_project();
  // Adds one media entry for each case in table order, which lets the results be matched by index
  // after opening.
  for (const Case& c : cases) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = c.stored;
    p.media.push_back(m);
  }
  // Path strings outside the media list are relocated too, while the relative one stays as it is
  // although it ends in the same file name.
  p.folders = {"/old/Talk.quillmont/media/screen.mp4", "relative/media/screen.mp4"};
  write_bytes(package / "project.json", rec::to_text(p, rec::Style::pretty));

  auto opened = pkg::open_project_package(package);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  // Has to stop the test on a mismatch, because the loop below indexes the media list by the
  // number of cases.
  ASSERT_EQ(opened->project.media.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(opened->project.media[i].path, cases[i].expected) << cases[i].stored;
  EXPECT_EQ(opened->project.folders,
            (std::vector<std::string>{(package / "media/screen.mp4").string(),
                                      "relative/media/screen.mp4"}));
}

TEST(PackageOpen, RelocationUsesTheNearestEnclosingPackageForOtherFiles) {
  ScratchDir dir;
  // The folder's name differs from the one in the stored path, Talk against Talk 2, so only the
  // part below the old package folder can carry over: /gone/Talk.quillmont/luts becomes luts
  // inside this package.
  const fs::path package = dir / "Talk 2.quillmont";
  fs::create_directories(package / "luts");  // a folder: the enclosing step accepts anything
  Project p = sample_project();
  p.folders = {"/gone/Talk.quillmont/luts"};
  write_bytes(package / "project.json", rec::to_text(p, rec::Style::pretty));
  auto opened = pkg::open_project_package(package);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->project.folders, std::vector<std::string>{(package / "luts").string()});
}

// ---- recording links ----

struct Recording {
  // Builds a project with clips whose media has chosen paths, as the linking rules look at a
  // clip's track, start and file location. Nothing is created under media_folder, so the direct
  // link tests can't depend on files being on disk.
  Project project = sample_project();
  fs::path media_folder = "/lib/Talk.quillmont/media";

  qm_core::MediaId media(const std::string& path) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = path;
    project.media.push_back(m);
    return m.id;
  }
  // Registers the media first, so the clip has an id to refer to, then adds a clip of five
  // seconds. The returned reference points into the clip vector and may dangle once another clip
  // is added.
  Clip& clip(TrackKind track, std::int64_t start_us, const std::string& path) {
    Clip c = Clip::make(ClipKind::ScreenVideo, track, qm_core::Time::from_us(start_us),
                        qm_core::Time::from_secs(5));
    c.media_id = media(path);
    project.timeline.clips.push_back(c);
    return project.timeline.clips.back();
  }
};

TEST(PackageRecordingLinks, ClipsOfOneRecordingShareOneLink) {
  // The clips are checked by index in the order they are added here. The camera clip joins
  // although it starts 7 microseconds after the screen clip, while a Broll clip only 1 microsecond
  // late is left out.
  Recording r;
  r.clip(TrackKind::Screen, 0, "/lib/Talk.quillmont/media/screen.mp4");
  r.clip(TrackKind::Broll, 0, "/lib/Talk.quillmont/media/broll.mp4");
  r.clip(TrackKind::InteractionSounds, 0, "/lib/Talk.quillmont/media/clicks.wav");
  r.clip(TrackKind::Camera, 7, "/lib/Talk.quillmont/media/camera.mp4");
  r.clip(TrackKind::Broll, 1, "/lib/Talk.quillmont/media/late.mp4");    // other start
  r.clip(TrackKind::Broll, 0, "/elsewhere/outside.mp4");                // not recorded here
  r.clip(TrackKind::Titles, 0, "/lib/Talk.quillmont/media/title.png");  // other track
  pkg::link_recording_clips(r.project, r.media_folder);

  const auto& c = r.project.timeline.clips;
  EXPECT_TRUE(r.project.metadata.recording_linked);
  ASSERT_TRUE(c[0].link.has_value());
  for (int i : {1, 2, 3}) EXPECT_EQ(c[i].link, c[0].link) << i;
  for (int i : {4, 5, 6}) EXPECT_FALSE(c[i].link.has_value()) << i;
}

// Three outcomes for the recording_linked flag: set without a link when the screen clip has no
// partner, already set so that nothing is touched, and left off when no recording is found.
TEST(PackageRecordingLinks, LoneScreenClipSetsTheFlagOnlyAndLinkedProjectsStayAlone) {
  Recording lone;
  lone.clip(TrackKind::Screen, 0, "/lib/Talk.quillmont/media/screen.mp4");
  pkg::link_recording_clips(lone.project, lone.media_folder);
  EXPECT_TRUE(lone.project.metadata.recording_linked);
  EXPECT_FALSE(lone.project.timeline.clips[0].link.has_value());

  Recording done;
  done.clip(TrackKind::Screen, 0, "/lib/Talk.quillmont/media/screen.mp4");
  done.clip(TrackKind::Broll, 0, "/lib/Talk.quillmont/media/broll.mp4");
  // These two clips would be linked if the flag were off, so the unchanged project below shows
  // that the flag alone stops the work.
  done.project.metadata.recording_linked = true;
  const Project before = done.project;
  pkg::link_recording_clips(done.project, done.media_folder);
  EXPECT_EQ(done.project, before);

  // No recording group: the flag stays off so the next open looks again.
  Recording none;
  none.clip(TrackKind::Screen, 0, "/elsewhere/screen.mp4");
  pkg::link_recording_clips(none.project, none.media_folder);
  EXPECT_FALSE(none.project.metadata.recording_linked);
}

TEST(PackageRecordingLinks, OpeningLinksRecordingsInsideThePackage) {
  ScratchDir dir;
  const fs::path package = dir / "Talk.quillmont";
  Recording r;
  // The paths point into the real package folder, and both files are written below, so relocation
  // leaves them alone and opening can recognise them as recorded here.
  r.clip(TrackKind::Screen, 0, (package / "media/screen.mp4").string());
  r.clip(TrackKind::Camera, 0, (package / "media/camera.mp4").string());
  write_bytes(package / "media/screen.mp4", "v");
  write_bytes(package / "media/camera.mp4", "v");
  write_bytes(package / "project.json", rec::to_text(r.project, rec::Style::pretty));
  auto opened = pkg::open_project_package(package);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  const auto& c = opened->project.timeline.clips;
  ASSERT_TRUE(c[0].link.has_value());
  EXPECT_EQ(c[1].link, c[0].link);
}

}  // namespace qm_package_open_test

namespace qm_package_open_test {

// ---- repairs and their notes ----

Clip clip_at(ClipKind kind, TrackKind track, std::int64_t start_s, std::int64_t length_s) {
  // Both numbers are whole seconds, and the second is a length, not an end: 2 and 4 give a clip
  // from 2 to 6.
  return Clip::make(kind, track, qm_core::Time::from_secs(start_s),
                    qm_core::Time::from_secs(length_s));
}

std::vector<std::string> notes_of_open(const fs::path& package) {
  auto opened = pkg::open_project_package(package);
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and can't
  // be used in a function that returns one. The "failed" entry below then makes the caller's
  // comparison fail too.
  EXPECT_TRUE(opened.has_value()) << opened.error().message();
  return opened ? opened->project.metadata.recovery_notes : std::vector<std::string>{"failed"};
}

TEST(PackageOpenRepairs, KeyframesOutsideTheirClipAreCountedInOneNote) {
  struct Case {
    int outside;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"Moved a keyframe that sat outside its clip back onto the clip."}},
      {3, {"Moved 3 keyframes that sat outside their clips back onto those clips."}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Project p = sample_project();
    Clip title = clip_at(ClipKind::Title, TrackKind::Titles, 0, 2);
    // One property for each keyframe, since all of them get the same time and would otherwise be
    // duplicates of one another. The three entries also cap the outside count a case may ask for.
    const qm_core::model::animation::AnimProp props[] = {
        qm_core::model::animation::AnimProp::X, qm_core::model::animation::AnimProp::Y,
        qm_core::model::animation::AnimProp::Opacity};
    for (int k = 0; k < c.outside; ++k) {
      qm_core::model::animation::Keyframe key;
      key.property = props[k];
      // The clip runs from 0 to 2 seconds, so a key at 5 lies outside it however the end is
      // counted.
      key.time = qm_core::Time::from_secs(5);  // past the clip's end
      title.keyframes.push_back(key);
    }
    p.timeline.clips.push_back(title);
    write_bytes(dir / "project.json", rec::to_text(p, rec::Style::pretty));
    EXPECT_EQ(notes_of_open(dir.path()), c.notes) << c.outside;
  }
}

TEST(PackageOpenRepairs, OverlappingFootageIsNotMovedAndTheNoteDoesNotPileUp) {
  ScratchDir dir;
  Project p = sample_project();
  // These run from 0 to 4 and from 2 to 6 on one track, so they overlap for two seconds. Footage
  // is only reported, as moving it could change what the video shows.
  p.timeline.clips.push_back(clip_at(ClipKind::ScreenVideo, TrackKind::Screen, 0, 4));
  p.timeline.clips.push_back(clip_at(ClipKind::ScreenVideo, TrackKind::Screen, 2, 4));
  // The stored note is word for word the one opening produces. It is cleared and made again, so
  // the result is one note, not two.
  p.metadata.recovery_notes = {
      "Project needs recovery: Footage lanes overlap. Review project_validate, then use "
      "project_repair {allow_footage:true}; main/cut stacking can change."};
  const std::string text = rec::to_text(p, rec::Style::pretty);
  write_bytes(dir / "project.json", text);
  const std::vector<std::string> expected = p.metadata.recovery_notes;
  EXPECT_EQ(notes_of_open(dir.path()), expected);
  // The second open starts from the same file, as nothing was saved in between, and must give the
  // same single note.
  EXPECT_EQ(notes_of_open(dir.path()), expected);
  EXPECT_EQ(read_bytes(dir / "project.json"), text);
}

// The whole road of a repaired project: opening moves the overlapping clip and says so, the
// first save keeps the unrepaired bytes, and the repaired document then opens without notes.
TEST(PackageOpenRepairs, RepairedProjectKeepsItsOriginalOnTheFirstSave) {
  ScratchDir dir;
  const fs::path package = dir / "Talk.quillmont";
  Project p = sample_project();
  // Two titles overlapping from 2 to 4 seconds. Unlike footage, graphics are moved to separate
  // lanes, so this project really changes when opened.
  p.timeline.clips.push_back(clip_at(ClipKind::Title, TrackKind::Titles, 0, 4));
  p.timeline.clips.push_back(clip_at(ClipKind::Title, TrackKind::Titles, 2, 4));
  const std::string original = rec::to_text(p, rec::Style::pretty);
  write_bytes(package / "project.json", original);

  auto opened = pkg::open_project_package(package);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->project.metadata.recovery_notes,
            std::vector<std::string>{
                "Recovered 1 overlapping graphics/audio clips onto separate lanes. The first "
                "save keeps the original in recovery/original-project.json."});
  EXPECT_NE(opened->project.timeline.clips[0].lane_index,
            opened->project.timeline.clips[1].lane_index);
  EXPECT_FALSE(fs::exists(package / "recovery"));  // opening writes nothing

  // The project is passed on with its recovery notes still in place. Saving then copies the old
  // project.json into recovery before the repaired document replaces it.
  ASSERT_TRUE(pkg::save_project_package(package, opened->project).has_value());
  EXPECT_EQ(read_bytes(package / "recovery/original-project.json"), original);
  // The saved document has its clips on separate lanes, so there is nothing left to repair and the
  // earlier note doesn't return.
  EXPECT_EQ(notes_of_open(package), std::vector<std::string>{});
}

namespace {

using qm_core::model::clip::TextContent;

// Gives null for a clip without content or with content of another kind. The pointer leads into
// the clip itself, so writing through it changes the clip.
TextContent* text_of(Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

}  // namespace

// Words retyped on a catalogue item's layers outside the editor become the item's value when
// the project opens; an item whose words match its values is left as it is.
TEST(PackageOpenRepairs, RetypedWordsOfACatalogueItemBecomeItsValue) {
  namespace apply = qm_core::commands::preset::apply;
  // The item is added through a command on a document, so its layers and stored values are made by
  // the program rather than written by hand. Only brand is given a value here.
  qm_core::edit::Document doc(sample_project());
  apply::PresetApply args;
  args.preset_id = "text.product.classic_stack";
  args.start = qm_core::Time{};
  args.values.emplace("brand", qm_core::rec::JsonValue(nlohmann::json("Acme")));
  ASSERT_TRUE(doc.apply(qm_core::commands::CommandCall(args)));
  Project p = doc.project();
  // Takes a project through the disk and back, then collects the values of each clip that has a
  // preset_ref, in clip order. A failed open gives an empty list, which can't equal the one stored
  // entry expected below.
  auto values_on_open = [](const Project& project) {
    ScratchDir dir;
    write_bytes(dir / "project.json", rec::to_text(project, rec::Style::pretty));
    auto opened = pkg::open_project_package(dir.path());
    EXPECT_TRUE(opened.has_value()) << opened.error().message();
    std::vector<nlohmann::json> out;
    if (opened)
      for (const Clip& c : opened->project.timeline.clips)
        if (c.preset_ref) out.push_back(rec::to_tree(c.preset_ref->values));
    return out;
  };
  std::vector<nlohmann::json> stored;
  for (const Clip& c : p.timeline.clips)
    if (c.preset_ref) stored.push_back(rec::to_tree(c.preset_ref->values));
  // Exactly one clip carries the item's values, so stored[0] below is that item.
  ASSERT_EQ(stored.size(), 1u);
  // The control run before the edit: with the words unchanged, opening must leave the values as
  // they were.
  EXPECT_EQ(values_on_open(p), stored);

  // Finds the layer by its words, which belong to the item's model value and weren't set by this
  // test. The flag makes the test stop if those words ever change, instead of comparing an
  // unedited project.
  bool retyped = false;
  for (Clip& c : p.timeline.clips)
    if (TextContent* t = text_of(c); t && t->text == "Studio 2") {
      t->text = "Rocket 9";
      retyped = true;
    }
  ASSERT_TRUE(retyped);
  // Only model is expected to differ; brand must keep "Acme". Indexing a JSON object adds a
  // missing key, so this works whether or not model was stored before.
  stored[0]["model"] = "Rocket 9";
  EXPECT_EQ(values_on_open(p), stored);
}

}  // namespace qm_package_open_test
