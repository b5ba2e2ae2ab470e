// The folder import's arguments: the check's limits and texts, the kinds file names stand for,
// the Media panel folder of each file, and the input schema agents are given.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/actions/media_import_folder.hpp"
#include "qm/core/rec/api.hpp"

namespace media_import_folder_test {

using nlohmann::json;
using qm_core::actions::media_import_folder::folder_name_part;
using qm_core::actions::media_import_folder::kind_from_file_name;
using qm_core::actions::media_import_folder::media_import_folder_schema;
using qm_core::actions::media_import_folder::MediaImportFolder;
using qm_core::model::media::MediaKind;

TEST(MediaImportFolder, CheckRefusesBlankPathsAndBadFolderNames) {
  const std::string path_text = "path: name the folder to import";
  const std::string into_text = "into_folder: a short folder name";
  // Assembled from counted pieces because a plain literal converted to std::string would stop at
  // the NUL. The result is 5002 bytes long, with the NUL inside.
  const std::string nul_path = std::string(5000, 'a') + std::string(1, '\0') + "b";
  // The folder name's limit lies between 200 and 201 characters. Tab, DEL, U+0085 and U+009F are
  // refused as control characters, while U+00A0, the very next code point after U+009F, passes.
  // The DEL literal is split because `\x7f1` would be read as one hex escape. The refusal pointers
  // borrow from the two strings above, which must outlive the table.
  const struct {
    std::string path;
    std::optional<std::string> into;
    const char* refusal;  // none: passes
  } cases[] = {
      {"/footage", std::nullopt, nullptr},
      {"~/footage", std::string(200, 'x'), nullptr},
      {"/footage", "Fo\u00a0otage \u00e9t\u00e9", nullptr},  // no-break space is no control
      {"   \t\n", std::nullopt, path_text.c_str()},
      {"", std::nullopt, path_text.c_str()},
      {nul_path, std::nullopt, path_text.c_str()},
      {"   ", std::string("\t"), path_text.c_str()},  // the path is checked first
      {"/footage", std::string(201, 'x'), into_text.c_str()},
      {"/footage", "  ", into_text.c_str()},
      {"/footage", "", into_text.c_str()},
      {"/footage", "day\t1", into_text.c_str()},
      {"/footage",
       "day\x7f"
       "1",
       into_text.c_str()},
      {"/footage",
       "day\u0085"
       "1",
       into_text.c_str()},
      {"/footage", "day\u009f", into_text.c_str()},
  };
  for (const auto& c : cases) {
    MediaImportFolder args;
    args.path = c.path;
    args.into_folder = c.into;
    const auto checked = args.check();
    // Cut to 20 characters so that a failure on the 5000-character path stays readable.
    const std::string shown = c.path.substr(0, 20) + " / " + c.into.value_or("(none)");
    if (!c.refusal) {
      // The streamed `error()` is evaluated only when the expectation fails, so it is not touched
      // on a passing check.
      EXPECT_TRUE(checked.has_value()) << shown << ": " << checked.error().message();
      continue;
    }
    ASSERT_FALSE(checked.has_value()) << shown;
    EXPECT_EQ(checked.error().message(), c.refusal) << shown;
    EXPECT_EQ(checked.error().code(), "invalid") << shown;
  }
}

TEST(MediaImportFolder, KindsFilterAndFileNames) {
  // Left with its default empty `kinds`, which means no filter: all three kinds are wanted.
  MediaImportFolder all;
  MediaImportFolder audio_only;
  audio_only.kinds = {MediaKind::audio};
  for (MediaKind k : {MediaKind::video, MediaKind::audio, MediaKind::image}) {
    EXPECT_TRUE(all.wants_kind(k));
    EXPECT_EQ(audio_only.wants_kind(k), k == MediaKind::audio);
  }

  // Only the text after the last dot counts, in any case: `clip.mp4.part` ends in `part` and has
  // no kind. A name without a dot or with nothing after it has none either. `.png` does count as a
  // picture, whereas std::filesystem would see a name with no extension there.
  const struct {
    const char* name;
    std::optional<MediaKind> kind;
  } names[] = {
      {"a.mp4", MediaKind::video},    {"A.M2TS", MediaKind::video},
      {"take.MoV", MediaKind::video}, {"b.opus", MediaKind::audio},
      {"b.aiff", MediaKind::audio},   {"photo.JPG", MediaKind::image},
      {"x.heic", MediaKind::image},   {"loop.webp", MediaKind::image},
      {"notes.txt", std::nullopt},    {"mp4", std::nullopt},
      {"clip.", std::nullopt},        {"clip.mp4.part", std::nullopt},
      {".png", MediaKind::image},
  };
  for (const auto& n : names) EXPECT_EQ(kind_from_file_name(n.name), n.kind) << n.name;
}

TEST(MediaImportFolder, PanelFolderJoinsCleanedParts) {
  // Both slashes become spaces and the ends are trimmed, so a single part can never add a folder
  // level.
  EXPECT_EQ(folder_name_part("  a/b\\c  "), "a b c");
  // `into_folder` replaces the folder's own name, and the sub-folders follow in either case:
  // `Footage` with `day1` gives `Footage/day1`. Parts that clean to nothing are dropped, so `/`,
  // two spaces and `x` under `clips` give `clips/x` without empty levels. If nothing remains, the
  // result is an empty text.
  const struct {
    std::optional<std::string> into;
    std::string own;
    std::vector<std::string> subs;
    const char* folder;
  } cases[] = {
      {std::nullopt, "clips", {}, "clips"},
      {std::nullopt, "clips", {"day 1", "cam A"}, "clips/day 1/cam A"},
      {"Footage", "clips", {"day1"}, "Footage/day1"},
      {"  Footage/Raw  ", "clips", {}, "Footage Raw"},
      {std::nullopt, "clips", {"a\\b"}, "clips/a b"},
      {std::nullopt, "clips", {"/", "  ", "x"}, "clips/x"},
      {std::nullopt, "  ", {}, ""},
  };
  for (const auto& c : cases) {
    MediaImportFolder args;
    args.into_folder = c.into;
    EXPECT_EQ(args.panel_folder(c.own, c.subs), c.folder) << c.into.value_or("(none)");
  }
  const std::vector<std::string> subs = {"day 1", " / ", "cam\\A"};
  // The same cleaning as above, but returned as a list before joining. The parentheses round the
  // expected vector keep the macro from splitting it at its commas.
  EXPECT_EQ(qm_core::actions::media_import_folder::panel_folder_parts(" clips ", subs),
            (std::vector<std::string>{"clips", "day 1", "cam A"}));
  EXPECT_EQ(qm_core::actions::media_import_folder::panel_folder_parts("", {}),
            std::vector<std::string>{});
}

TEST(MediaImportFolder, ReadsItsJsonFormStrictly) {
  auto read = qm_core::rec::from_tree<MediaImportFolder>(json{{"path", "/f"}});
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_TRUE(read->recursive);
  EXPECT_TRUE(read->kinds.empty());
  EXPECT_FALSE(read->into_folder.has_value());

  // An explicit null for `into_folder` is accepted, just like leaving the key out.
  read = qm_core::rec::from_tree<MediaImportFolder>(json{{"path", "/f"},
                                                         {"recursive", false},
                                                         {"kinds", {"video", "image"}},
                                                         {"into_folder", nullptr}});
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_FALSE(read->recursive);
  EXPECT_EQ(read->kinds, (std::vector<MediaKind>{MediaKind::video, MediaKind::image}));

  // Three separate refusals: an unknown key, a missing `path`, and a kind name that does not
  // exist.
  EXPECT_FALSE(qm_core::rec::from_tree<MediaImportFolder>(json{{"path", "/f"}, {"depth", 2}}));
  EXPECT_FALSE(qm_core::rec::from_tree<MediaImportFolder>(json{{"recursive", true}}));
  EXPECT_FALSE(
      qm_core::rec::from_tree<MediaImportFolder>(json{{"path", "/f"}, {"kinds", {"movie"}}}));
}

TEST(MediaImportFolder, SchemaIsTheRecordsWithoutDocumentKeys) {
  const json schema = media_import_folder_schema();
  EXPECT_FALSE(schema.contains("$schema"));
  EXPECT_FALSE(schema.contains("title"));
  EXPECT_EQ(schema.at("type"), "object");
  // Tells callers what the reader enforces: unknown keys are refused and `path` is the only
  // required one.
  EXPECT_EQ(schema.at("additionalProperties"), false);
  EXPECT_EQ(schema.at("required"), json::array({"path"}));
  EXPECT_EQ(
      schema.at("description"),
      "Imports every supported video, audio and picture file in a folder into the open\n"
      "project, keeping its sub-folders as Media panel folders. Only a folder the person has\n"
      "let agents use (Settings \u203a MCP & Agents \u203a Folders, or the prompt the call shows), "
      "the\n"
      "project, or Quillmont's own folders. Files the project already has are skipped.");
  // `at` throws on a missing key, so a lost property fails the test instead of reading a key that
  // is not there.
  const json& p = schema.at("properties");
  EXPECT_EQ(p.at("path").at("description"), "The folder (absolute, or `~/\u2026`).");
  EXPECT_FALSE(p.at("path").contains("default"));
  // The text `none` stands in for a missing default. It keeps that case apart from a default that
  // is really null, as `into_folder` has below.
  EXPECT_EQ(p.at("recursive").value("default", json("none")), true) << schema.dump();
  EXPECT_EQ(p.at("kinds").value("default", json("none")), json::array()) << schema.dump();
  EXPECT_EQ(p.at("into_folder").value("default", json("none")), nullptr) << schema.dump();
  EXPECT_EQ(p.at("into_folder").at("description"),
            "The Media panel folder to put them in (\"Footage\"); default: the folder's own name.");
  // The kinds' enumeration is a shared definition, referenced from the list's items.
  EXPECT_TRUE(schema.at("$defs").contains("MediaKind")) << schema.dump();
}

}  // namespace media_import_folder_test
