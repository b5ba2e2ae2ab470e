// The reading tools: notes_get's text, project_validate with and without the media file check,
// skeleton_get's clip lookup and pose time, and guide's topics.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/presentation.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace project_tools_reading_test {

using nlohmann::json;
using qm_core::model::presentation::NoteAuthor;
using qm_core::model::presentation::ProjectNote;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Goes through the dispatcher rather than straight to the tool, so argument checks and their
// wording are tested too. A refusal comes back as a result like any other; is_error tells the two
// apart.
json call(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}

// Each call draws a fresh random id, so a test has to build its expected text from the returned
// note's id.
ProjectNote note(std::string text, NoteAuthor by) {
  return ProjectNote{qm_core::NoteId::random(), std::move(text), by};
}

TEST(NotesGet, BrandAndProjectNotes) {
  Project project = tools_support::project_with();
  const ProjectNote a = note("Keep it calm", NoteAuthor::person);
  const ProjectNote b = note("Two lines\nin one note", NoteAuthor::ai);
  // A note's own line break is kept as it is: the second line gets no dash or indent, and the
  // author and id follow the note's last line.
  const std::string project_lines = "Project notes:\n- Keep it calm [person, id " +
                                    a.id.to_string() + "]\n- Two lines\nin one note [ai, id " +
                                    b.id.to_string() + "]\n";

  EXPECT_EQ(qm_mcp::project_reads::project_notes_text(project), "");
  project.presentation.brand.emplace();
  project.presentation.brand->name = "Acme";
  // Blank brand notes count as none: the brand's name alone brings no heading, and the text stays
  // empty.
  project.presentation.brand->notes = " \n\t ";
  EXPECT_EQ(qm_mcp::project_reads::project_notes_text(project), "");

  project.presentation.notes = {a, b};
  EXPECT_EQ(qm_mcp::project_reads::project_notes_text(project), project_lines);

  // White space around the brand notes is trimmed, so the blank line before the project notes
  // comes from the layout and not from the notes' own line ends.
  project.presentation.brand->notes = "\n Friendly, plain words. \n";
  EXPECT_EQ(qm_mcp::project_reads::project_notes_text(project),
            "Brand notes (Acme):\nFriendly, plain words.\n\n" + project_lines);

  qm_mcp::MemoryHost host(project);
  EXPECT_EQ(first_text(call(host, "notes_get")),
            "Brand notes (Acme):\nFriendly, plain words.\n\n" + project_lines);
}

TEST(NotesGet, NothingToSay) {
  // With nothing to show, project_notes_text gives an empty string; the sentence read here is put
  // in its place on the way out of the tool.
  qm_mcp::MemoryHost empty(tools_support::project_with());
  EXPECT_EQ(first_text(call(empty, "notes_get")), "No notes yet.");
  qm_mcp::MemoryHost none;  // no project: the project part is left out, not an error
  const json r = call(none, "notes_get");
  EXPECT_FALSE(is_error(r));
  EXPECT_EQ(first_text(r), "No notes yet.");
}

TEST(ProjectValidate, FilesAreCheckedOnlyWhenAskedWithTrue) {
  Project project = tools_support::project_with();
  qm_core::model::media::MediaRef builtin;
  builtin.id = qm_core::MediaId::random();
  builtin.path = "qm:music/calm";
  project.media.push_back(builtin);
  qm_mcp::MemoryHost host(project);

  // Values that could pass for true are refused, not converted. The message quotes a string's
  // value but puts a number in backticks, hence the two spellings.
  for (const json& not_a_flag : {json("true"), json(1)})
    EXPECT_EQ(first_text(call(host, "project_validate", {{"check_files", not_a_flag}})),
              "project_validate: check_files: invalid type: " +
                  std::string(not_a_flag.is_string() ? "string \"true\"" : "integer `1`") +
                  ", expected a boolean");
  // Leaving the flag out equals passing false: "files" is then a sentence instead of an object,
  // while the rest of the report is still made.
  for (const json& args : {json::object(), json{{"check_files", false}}}) {
    const json report = first_json(call(host, "project_validate", args));
    EXPECT_EQ(report["files"], "not checked: pass check_files: true") << args;
    EXPECT_TRUE(report.contains("valid"));
  }
  const json checked = first_json(call(host, "project_validate", {{"check_files", true}}));
  // The built-in "qm:" path is counted as checked though it names no file on disk, and it isn't
  // reported missing.
  EXPECT_EQ(checked["files"], json({{"checked", 1}, {"ok", true}, {"missing", json::array()}}));
}

TEST(ProjectValidate, MissingFilesAndDisconnectedDrives) {
  // A path counts as being on a drive only when a name follows "/Volumes/", in exactly that case.
  // "/Volumes/Backup" qualifies; "/Volumes" alone and "/volumes/Backup/clip.mp4" are plain missing
  // files.
  const struct {
    const char* path;
    const char* problem;
  } cases[] = {
      {"/no/such/clip.mp4", "the file isn't there"},
      {"/Volumes/Backup/clip.mp4", "its drive isn't connected"},
      {"/Volumes/Backup", "its drive isn't connected"},
      {"/Volumes", "the file isn't there"},
      {"/volumes/Backup/clip.mp4", "the file isn't there"},
  };
  for (const auto& c : cases) {
    Project project = tools_support::project_with();
    qm_core::model::media::MediaRef media;
    media.id = qm_core::MediaId::random();
    media.path = c.path;
    project.media = {media, media};  // the same file twice gives two entries
    // The second entry needs an id of its own: the clip refers to the first, so the second shows
    // what an unused medium reports.
    project.media[1].id = qm_core::MediaId::random();
    auto clip = tools_support::clip_at(0, 1'000'000);
    clip.media_id = media.id;
    project.timeline.clips.push_back(clip);

    const json files =
        qm_mcp::project_reads::project_check(project, {{"check_files", true}})["files"];
    // Where the system has a "/Volumes" folder, as macOS does, that path exists and can't serve as
    // a missing file.
    if (std::string_view(c.path) == "/Volumes" && std::filesystem::exists("/Volumes")) continue;
    EXPECT_EQ(files["checked"], 2) << c.path;
    EXPECT_EQ(files["ok"], false);
    ASSERT_EQ(files["missing"].size(), 2u);
    const json& first = files["missing"][0];
    EXPECT_EQ(first["problem"], c.problem) << c.path;
    EXPECT_EQ(first["path"], c.path);
    EXPECT_EQ(first["media_id"], media.id.to_string());
    EXPECT_EQ(first["clip_ids"], json::array({clip.id.to_string()}));
    // Media no clip uses is still reported, with an empty list of clips.
    EXPECT_EQ(files["missing"][1]["clip_ids"], json::array());
    EXPECT_EQ(first["fix"], std::string(c.problem) == "the file isn't there"
                                ? "media_relink to where it is now"
                                : "connect the drive, or media_relink to a copy");
  }
}

// One image clip from 0 to 2,000,000 with a single bone and no pose, so a read gives the bone's
// rest position. The clip's id goes out as text, the form the tools take.
Project rigged(std::string& id_out) {
  Project project = tools_support::project_with();
  auto clip = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::Image,
                                               qm_core::model::clip::TrackKind::Images,
                                               qm_core::Time{0}, qm_core::Time{2'000'000});
  qm_core::model::skeleton::Skeleton rig;
  rig.aspect = 1.0f;
  qm_core::model::skeleton::Bone root;
  root.name = "root";
  root.from = {0.5f, 0.8f};
  root.to = {0.5f, 0.4f};
  rig.bones.push_back(root);
  clip.skeleton = rig;
  project.timeline.clips.push_back(clip);
  id_out = clip.id.to_string();
  return project;
}

TEST(SkeletonGet, PoseTimeIsHeldToTheClip) {
  std::string id;
  Project project = rigged(id);
  // Whole numbers are held between 0 and the clip's length: 9,000,000 becomes 2,000,000 and -100
  // becomes 0. Fractions and strings fall back to 0 without an error. The largest unsigned value
  // must land on the end; wrapped to a signed -1 it would give 0.
  const struct {
    json time;
    std::int64_t used;
  } cases[] = {{json(), 0},
               {json(2.5), 0},
               {json(-100), 0},
               {json(500'000), 500'000},
               {json(9'000'000), 2'000'000},
               {json(std::numeric_limits<std::uint64_t>::max()), 2'000'000},
               {json("5"), 0}};
  for (const auto& c : cases) {
    json args = json::object();
    // A null in the table stands for an argument left out, so the key isn't passed at all.
    if (!c.time.is_null()) args["time"] = c.time;
    auto rig = qm_mcp::project_reads::skeleton_read(project, id, args);
    ASSERT_TRUE(rig.has_value()) << rig.error();
    EXPECT_EQ((*rig)["time"], c.used) << c.time;
    ASSERT_EQ((*rig)["joints"].size(), 1u);
    EXPECT_EQ((*rig)["joints"][0]["name"], "root");
    EXPECT_EQ((*rig)["matrices"][0].size(), 6u);
    EXPECT_TRUE((*rig)["skeleton"].contains("bones"));
  }
  // An unposed bone stays at rest.
  auto rest = qm_mcp::project_reads::skeleton_read(project, id, json::object());
  // The bone stores floats: 0.8f widened to double is about 0.80000001, not 0.8, so the expected
  // value takes the same path. 0.5 is exact in both.
  EXPECT_EQ((*rest)["joints"][0]["from"], json::array({0.5, static_cast<double>(0.8f)}));
}

TEST(SkeletonGet, Refusals) {
  std::string id;
  Project project = rigged(id);
  std::string upper = id;
  // Ids are matched exactly as written, so the same id in capitals finds no clip. The cast is
  // there because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto plain = tools_support::clip_at(0, 1'000'000);
  project.timeline.clips.push_back(plain);
  qm_mcp::MemoryHost host(project);

  EXPECT_EQ(first_text(call(host, "skeleton_get")), "clip_id is required");
  EXPECT_EQ(first_text(call(host, "skeleton_get", {{"clip_id", 7}})),
            "skeleton_get: clip_id: invalid type: integer `7`, expected a string");
  // An empty id counts as given: it fails in the lookup, not as a missing argument.
  EXPECT_EQ(first_text(call(host, "skeleton_get", {{"clip_id", ""}})), "clip not found");
  EXPECT_EQ(first_text(call(host, "skeleton_get", {{"clip_id", upper}})), "clip not found");
  EXPECT_EQ(first_text(call(host, "skeleton_get", {{"clip_id", plain.id.to_string()}})),
            "clip has no native skeleton");
  // The same host answers for the rigged clip, so the refusals above come from their arguments and
  // not from the project.
  const json posed = call(host, "skeleton_get", {{"clip_id", id}});
  EXPECT_FALSE(is_error(posed)) << first_text(posed);
}

TEST(Guide, TopicsAreTextsComparedInCapitals) {
  // The guide needs no open project, so the host is left empty.
  qm_mcp::MemoryHost host;
  const std::string list = first_text(call(host, "guide", {{"topic", "list"}}));
  EXPECT_EQ(first_text(call(host, "guide", {{"topic", "LIST"}})), list);
  // Only the two ends of the list are pinned; topics between them can change without touching this
  // test.
  EXPECT_TRUE(list.starts_with("PROJECT, ANIMATION, CAMERA, SOUND")) << list;
  EXPECT_TRUE(list.ends_with("BY HAND, CATALOGUE, CODE")) << list;
  // A null topic equals none given, whereas a number is refused by type.
  EXPECT_EQ(first_text(call(host, "guide", {{"topic", nullptr}})), first_text(call(host, "guide")));
  EXPECT_EQ(first_text(call(host, "guide", {{"topic", 3}})),
            "guide: topic: invalid type: integer `3`, expected a string");
}

}  // namespace project_tools_reading_test
