// Before recording: the session type and the input group, as the input access check reads
// them; the permission and input answers in their key order; and the folders file dialogs
// start in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/folders.hpp"
#include "commands/capture/capture_access.hpp"
#include "qm/core/folders.hpp"
#include "settings/settings.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace commands::access;

TEST(InputAccess, SessionTypeAndTheInputGroupReadAsTheyStand) {
  // A non-empty first value wins over the other two: "wayland-0" gives wayland although the second
  // says x11. An empty string counts as unset, so then the second value decides, compared without
  // case. One that names neither type, such as "tty", leaves it to the third: ":1" gives x11,
  // while null or empty gives none.
  EXPECT_EQ(session_type("", "X11", nullptr), "x11");
  EXPECT_EQ(session_type("wayland-0", "x11", ":0"), "wayland");
  EXPECT_EQ(session_type(nullptr, "Wayland", nullptr), "wayland");
  EXPECT_EQ(session_type(nullptr, "tty", nullptr), "none");
  EXPECT_EQ(session_type(nullptr, "tty", ":1"), "x11");
  EXPECT_EQ(session_type(nullptr, nullptr, ""), "none");

  // A CRLF line end, an indented line and spaces around the members are in the text on purpose:
  // ada and bob are found only if the reader trims all of them.
  const std::string groups =
      "root:x:0:\r\nvideo:x:44:ada\n  input:x:104: bob , ada \nplugdev:x:46:eve\n";
  EXPECT_TRUE(listed_in_input_group(groups, "ada"));
  EXPECT_TRUE(listed_in_input_group(groups, "bob"));
  // Being in plugdev doesn't count for eve, and "ad" is only the start of a member's name, so
  // names must match whole.
  EXPECT_FALSE(listed_in_input_group(groups, "eve"));
  EXPECT_FALSE(listed_in_input_group(groups, "ad"));
  EXPECT_FALSE(listed_in_input_group("inputs:x:1:ada\n", "ada"));
  // This reader takes bare group names parted by white space, not lines with members. The newline
  // after the last name must not become part of it.
  EXPECT_TRUE(input_among_groups("ada adm input\n"));
  EXPECT_FALSE(input_among_groups("ada inputs plugdev"));
  EXPECT_FALSE(input_among_groups(""));

  testing::TestApp t;
  const auto status = t.call("permissions_status");
  ASSERT_TRUE(status.ok);
  ASSERT_TRUE(status.text);
  // The raw text is compared because a parsed json object sorts its keys and would hide the order
  // they were sent in.
  EXPECT_TRUE(status.text->starts_with(
      R"({"screen":"granted","camera":"granted","microphone":"granted","accessibility":)"))
      << *status.text;
  const auto input = t.call("input_access_status");
  ASSERT_TRUE(input.ok && input.text);
  EXPECT_TRUE(input.text->starts_with(R"({"session":)")) << *input.text;
  EXPECT_NE(input.text->find(R"(,"allowed":)"), std::string::npos);
  EXPECT_TRUE(input.value["listed"].is_boolean());
  // Any kind is answered with true, even one that doesn't exist.
  EXPECT_EQ(t.ok("permission_request", {{"kind", "whatever"}}), true);
}

TEST(DialogFolders, TheLastFolderElseTheKindsFolderMadeIfMissing) {
  testing::TestApp t;
  // HOME must be set here, since a path can't be built from a null pointer. It is the answer
  // expected below for kinds that aren't known.
  const fs::path home = std::getenv("HOME");
  const fs::path last = t.dir.path() / "Last";
  fs::create_directories(last);
  std::ofstream(t.dir.path() / "file.txt") << "x";
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "media"}, {"last", last.string()}}), last.string());
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "media"}, {"last", (t.dir.path() / "file.txt").string()}}),
            qm_core::folders::videos_dir().string())
      << "a file is no folder";
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "media"}, {"last", (t.dir.path() / "gone").string()}}),
            qm_core::folders::videos_dir().string());
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "Media"}}), home.string()) << "kinds are compared exactly";
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "anything"}}), home.string());
  // A relative saved folder is passed over and the default under the videos folder is answered,
  // not a path below the working directory.
  t.app->settings().set_quiet("export.folder", "relative/exports");
  const fs::path exports = qm_core::folders::videos_dir() / "Quillmont" / "Exports";
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "export"}}), exports.string());
  EXPECT_TRUE(fs::is_directory(exports)) << "made when missing";
  const fs::path chosen = t.dir.path() / "My exports";
  t.app->settings().set_quiet("export.folder", chosen.string());
  // An absolute saved folder is used as it stands, and made as well when it is missing.
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "export"}}), chosen.string());
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_EQ(t.ok("dialog_dir", {{"kind", "pictures"}}), base::pictures_dir().string());
}

}  // namespace
}  // namespace qm_desktop
