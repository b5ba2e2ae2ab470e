// Saved caption styles from the page: saved from a caption of the open project, listed,
// renamed and deleted, with the refusals as plain sentences and nothing written for them.
#include <cstdlib>
#include <set>
#include <string>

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

// The id of the one clip the command adds.
json added_id(TestApp& t, const char* command, json args) {
  const auto ids = [&] {
    std::set<std::string> out;
    const json project = t.ok("project_get");
    for (const auto& c : project["timeline"]["clips"]) out.insert(c["id"].get<std::string>());
    return out;
  };
  const auto before = ids();
  t.ok("command_execute", {{"call", {{"command", command}, {"args", std::move(args)}}}});
  for (const auto& id : ids())
    if (!before.contains(id)) return id;
  ADD_FAILURE() << command << " added no clip";
  return nullptr;
}

TEST(CaptionStyleCommands, SavedFromACaptionListedRenamedAndDeleted) {
  TestApp t;
  const fs::path folder = t.base / "styles";
  ::setenv("QM_CAPTION_STYLES", folder.c_str(), 1);
  t.ok("project_new", {{"title", "Styles"}});
  const json caption = added_id(
      t, "caption_add",
      {{"text", "we ship on friday"}, {"start", 0}, {"style", "karaoke"}, {"accent", "#FF3366"}});
  const json title = added_id(t, "clip_add_text", {{"text", "Hello"}, {"start", 0}});
  EXPECT_EQ(t.ok("caption_styles_list"), json::array());

  // Refusals: plain sentences, nothing written.
  const auto shape = t.call("caption_style_save", {{"name", "T"}, {"clipId", title}});
  ASSERT_FALSE(shape.ok);
  EXPECT_EQ(shape.value, "that isn't a caption with words");
  const auto unknown = t.call("caption_style_save",
                              {{"name", "T"}, {"clipId", "00000000-0000-4000-8000-000000000000"}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "no such clip");
  EXPECT_FALSE(fs::exists(folder));

  const json saved = t.ok("caption_style_save", {{"name", " Friday "}, {"clipId", caption}});
  EXPECT_EQ(saved.at("name"), "Friday");
  EXPECT_EQ(saved.at("style"), "karaoke");
  EXPECT_TRUE(fs::is_regular_file(folder / "friday.json"));
  const json listed = t.ok("caption_styles_list");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], saved);

  // A rename without its new name is refused by the reader before anything is renamed.
  EXPECT_FALSE(t.call("caption_style_rename", {{"from", "Friday"}}).ok);
  EXPECT_TRUE(fs::is_regular_file(folder / "friday.json"));
  EXPECT_EQ(t.ok("caption_style_rename", {{"from", "friday"}, {"to", "Launch day"}}),
            json(nullptr));
  EXPECT_EQ(t.ok("caption_styles_list").at(0).at("name"), "Launch day");
  const auto gone = t.call("caption_style_rename", {{"from", "Friday"}, {"to", "Other"}});
  EXPECT_FALSE(gone.ok);
  EXPECT_TRUE(gone.value.is_string()) << gone.value.dump();

  // Names compare without case; a name that isn't saved answers false.
  EXPECT_EQ(t.ok("caption_style_delete", {{"name", "nothing saved"}}), json(false));
  EXPECT_EQ(t.ok("caption_style_delete", {{"name", "LAUNCH DAY"}}), json(true));
  EXPECT_EQ(t.ok("caption_styles_list"), json::array());
  ::unsetenv("QM_CAPTION_STYLES");
}

TEST(CaptionStyleCommands, AThumbnailIsDrawnOncePerLookAndText) {
  TestApp t;
  ::setenv("QM_CAPTION_STYLES", (t.base / "styles").c_str(), 1);
  t.ok("project_new", {{"title", "Styles"}});
  const json caption = added_id(
      t, "caption_add",
      {{"text", "we ship on friday"}, {"start", 0}, {"style", "karaoke"}, {"accent", "#FF3366"}});
  t.ok("caption_style_save", {{"name", "Friday"}, {"clipId", caption}});
  const fs::path thumbs = qm_core::folders::cache_dir() / "caption-style-thumbs";
  const auto files = [&] {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(thumbs, ec), end; !ec && it != end; it.increment(ec))
      out.push_back(it->path());
    return out;
  };

  const json first = t.ok("caption_style_thumbnail", {{"name", "friday"}, {"text", "Hello there"}});
  ASSERT_TRUE(first.is_string()) << first.dump();
  const std::string prefix = "data:image/jpeg;base64,";
  ASSERT_TRUE(first.get<std::string>().starts_with(prefix));
  ASSERT_EQ(files().size(), 1u);
  EXPECT_EQ(files()[0].extension(), ".jpg");
  EXPECT_EQ(files()[0].stem().string().size(), 16u);
  // The kept picture is a 480 x 270 JPEG, as an outside reader sees it, and what was answered.
  const auto probe =
      testing::run_child({"ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_name,width,height", "-of", "csv=p=0", files()[0].native()});
  EXPECT_EQ(probe.out, "mjpeg,480,270\n");
  testing::write_file(t.base / "answer.b64", first.get<std::string>().substr(prefix.size()));
  EXPECT_EQ(testing::run_child({"base64", "-d", (t.base / "answer.b64").native()}).out,
            testing::read_file(files()[0]));

  // Asked again, or under a new name with the same look: the kept file is what is answered
  // (its bytes are swapped here to tell it from a new drawing).
  EXPECT_EQ(t.ok("caption_style_thumbnail", {{"name", "Friday"}, {"text", "Hello there"}}), first);
  testing::write_file(files()[0], "kept");
  t.ok("caption_style_rename", {{"from", "Friday"}, {"to", "Launch"}});
  EXPECT_EQ(t.ok("caption_style_thumbnail", {{"name", "Launch"}, {"text", "Hello there"}}),
            prefix + "a2VwdA==");
  EXPECT_EQ(files().size(), 1u);
  // Another text is another picture; an unknown style is null, not an error.
  EXPECT_NE(t.ok("caption_style_thumbnail", {{"name", "Launch"}, {"text", "Other words"}}), first);
  EXPECT_EQ(files().size(), 2u);
  EXPECT_EQ(t.ok("caption_style_thumbnail", {{"name", "Nothing"}, {"text", "Hello"}}),
            json(nullptr));
  ::unsetenv("QM_CAPTION_STYLES");
}

}  // namespace
}  // namespace qm_desktop
