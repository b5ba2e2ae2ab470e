// Saved caption styles from the page: saved from a caption of the open project, listed,
// renamed and deleted, with the refusals as plain sentences and nothing written for them.
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
  const json caption = added_id(t, "caption_add", {{"text", "we ship on friday"}, {"start", 0},
                                                    {"style", "karaoke"}, {"accent", "#FF3366"}});
  const json title = added_id(t, "clip_add_text", {{"text", "Hello"}, {"start", 0}});
  EXPECT_EQ(t.ok("caption_styles_list"), json::array());

  // Refusals: plain sentences, nothing written.
  const auto shape = t.call("caption_style_save", {{"name", "T"}, {"clipId", title}});
  ASSERT_FALSE(shape.ok);
  EXPECT_EQ(shape.value, "that isn't a caption with words");
  const auto unknown = t.call("caption_style_save", {{"name", "T"}, {"clipId", "00000000-0000-4000-8000-000000000000"}});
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
  EXPECT_EQ(t.ok("caption_style_rename", {{"from", "friday"}, {"to", "Launch day"}}), json(nullptr));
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

}  // namespace
}  // namespace qm_desktop
