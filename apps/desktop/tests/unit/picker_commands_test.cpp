// The editor's pickers: cursor pictures copied into the data folder's "Cursors" and listed, and
// emoji artwork of one look as data addresses, each decoded by rsvg-convert or ffprobe.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/folders.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TestApp;
using testing::write_file;

// The bytes of a data address of the given type; empty when it isn't one.
std::string data_bytes(const json& value, const std::string& type, const fs::path& scratch) {
  const std::string prefix = "data:" + type + ";base64,";
  // The type must match to the letter, and null, the answer for an unknown key, also ends here as
  // empty.
  if (!value.is_string() || !value.get<std::string>().starts_with(prefix)) return {};
  // The text is decoded by the base64 tool, not by the app's own code. The scratch file is written
  // over on each call, so one folder serves them all.
  write_file(scratch / "b64", value.get<std::string>().substr(prefix.size()));
  return testing::run_child({"base64", "-d", (scratch / "b64").native()}).out;
}

TEST(PickerCommands, CursorPicturesAreCopiedReplacedAndListed) {
  TestApp t;
  // Listing comes before any import, so it has to make the folder itself and answer with an empty
  // list.
  const json empty = t.ok("cursor_library");
  const fs::path folder = qm_core::folders::data_dir() / "Cursors";
  EXPECT_EQ(empty["folder"], folder.string());
  EXPECT_EQ(empty["files"], json::array());
  EXPECT_TRUE(fs::is_directory(folder));

  const fs::path src = t.base / "src";
  // The bytes are not a picture at all, yet the import succeeds: a cursor is accepted by its
  // extension, with upper case allowed, and its contents are not checked.
  write_file(src / "Arrow.PNG", "first");
  write_file(src / "hand.png", "hand");
  write_file(src / "pointer.svg", "<svg/>");
  EXPECT_EQ(t.ok("cursor_import", {{"path", (src / "Arrow.PNG").string()}}),
            (folder / "Arrow.PNG").string());
  t.ok("cursor_import", {{"path", (src / "hand.png").string()}});
  const auto svg = t.call("cursor_import", {{"path", (src / "pointer.svg").string()}});
  ASSERT_FALSE(svg.ok);
  EXPECT_EQ(svg.value["code"], "cursor.notPng");
  EXPECT_EQ(svg.value["message"], "Cursors are PNG images.");
  // The same name again replaces the copy.
  write_file(src / "Arrow.PNG", "second");
  t.ok("cursor_import", {{"path", (src / "Arrow.PNG").string()}});
  EXPECT_EQ(testing::read_file(folder / "Arrow.PNG"), "second");
  // Put into the folder directly, past the import, to show that the listing leaves out files that
  // aren't PNGs.
  write_file(folder / "notes.txt", "not a cursor");
  EXPECT_EQ(t.ok("cursor_library")["files"],
            json::array({(folder / "Arrow.PNG").string(), (folder / "hand.png").string()}));
  // The name ends in .png, so here it is the absent file that makes the import fail.
  const auto missing = t.call("cursor_import", {{"path", (src / "gone.png").string()}});
  EXPECT_FALSE(missing.ok);
}

TEST(PickerCommands, EmojiPicturesOfALookKeyByKey) {
  ::setenv("QM_EMOJI_DIR", QM_TEST_EMOJI_DIR, 1);
  TestApp t;
  // Answers come in the order of the keys, one for each. A key without a picture gives null in its
  // place and doesn't fail the call.
  const json got =
      t.ok("emoji_pictures",
           {{"look", "color"},
            {"keys", {"grinning-face", "thumbs-up/medium", "thumbs-up/purple", "no-such-emoji"}}});
  ASSERT_EQ(got.size(), 4u);
  // Each picture is an SVG document that an outside reader draws.
  for (int i : {0, 1}) {
    const std::string svg = data_bytes(got[i], "image/svg+xml", t.base);
    ASSERT_FALSE(svg.empty()) << got[i].dump().substr(0, 80);
    write_file(t.base / "e.svg", svg);
    EXPECT_EQ(testing::run_child(
                  {"rsvg-convert", "-o", (t.base / "e.png").native(), (t.base / "e.svg").native()})
                  .status,
              0);
  }
  // The skin tone after the slash must change the drawing, not just be accepted.
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(got[2], nullptr);  // not a skin tone
  EXPECT_EQ(got[3], nullptr);

  // Look names are case-sensitive, and the look is checked even when no keys are asked for.
  const auto capital = t.call("emoji_pictures", {{"look", "Color"}, {"keys", json::array()}});
  ASSERT_FALSE(capital.ok);
  EXPECT_EQ(capital.value["message"], "no emoji look Color");
  // One over the limit refuses the whole call instead of cutting the list to 120. Repeated keys
  // count separately, and the call with exactly 120 answers each of them.
  const json many = json(std::vector<std::string>(121, "grinning-face"));
  const auto refused = t.call("emoji_pictures", {{"look", "color"}, {"keys", many}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["message"], "at most 120 pictures at once");
  EXPECT_EQ(t.ok("emoji_pictures", {{"look", "color"},
                                    {"keys", json(std::vector<std::string>(120, "grinning-face"))}})
                .size(),
            120u);
  ::unsetenv("QM_EMOJI_DIR");
}

TEST(PickerCommands, AFigmaImportAnswersTheToolsRefusalAsAPlainError) {
  TestApp t;
  t.ok("project_new", {{"title", "Design"}});
  const auto r = t.call("figma_import", {{"url", "not a figma link"}});
  ASSERT_FALSE(r.ok);
  EXPECT_FALSE(r.value.contains("code")) << r.value.dump();
  // value() falls back to an empty string, so an absent message fails this check just as an empty
  // one does.
  EXPECT_FALSE(r.value.value("message", "").empty()) << r.value.dump();
}

}  // namespace
}  // namespace qm_desktop
