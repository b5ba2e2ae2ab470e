// The window's own answers read as the records their rows name: each body below runs in a small
// program of its own and its answer, read by the row's record and written again, is what came
// (TestApp checks every call so). The bodies left out need what a test program lacks: a screen
// to record, the network, a download, a transcript, or files their own tests make (brand kits,
// shots, screenshots, the recording's end).
#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lists/command_list.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct AnswerCase {
  const char* name;
  json args = json::object();
};

TEST(CommandAnswers, EachBodysAnswerReadsAsItsRowsRecord) {
  testing::TestApp t;
  ::setenv("QM_AGENT_FOLDERS_FILE", (t.base / "agent-folders.json").c_str(), 1);
  // A shared folder, so that its list isn't empty, and a project of its own.
  const fs::path shared = t.base / "Shared";
  fs::create_directories(shared);
  ASSERT_TRUE(t.call("agent_folder_add", {{"path", shared.string()}, {"write", true}}).ok);
  ASSERT_TRUE(t.call("project_new", {{"title", "Answers"}}).ok);

  const AnswerCase cases[] = {
      {"agent_folders_list"},
      {"agent_folder_set_write", {{"path", shared.string()}, {"write", false}}},
      {"ai_keys_status", {{"providers", {"openai", "nobody"}}}},
      {"announcements_list"},
      {"asset_library"},
      {"assistant_local_models"},
      {"brand_kits"},
      {"broll_providers"},
      {"camera_list"},
      {"caption_styles_list"},
      {"capture_devices"},
      {"capture_logins_list"},
      {"capture_microphones"},
      {"capture_recovered"},
      {"capture_script_state"},
      {"capture_status"},
      {"capture_thumbnails", {{"ids", json::array()}}},
      {"cli_status"},
      {"clipboard_files"},
      {"cursor_library"},
      {"font_packs_list"},
      {"font_packs_state"},
      {"fonts_files"},
      {"input_access_status"},
      {"library_list"},
      {"media_find_moved"},
      {"media_missing"},
      {"media_proxies"},
      {"media_thumbnails"},
      {"media_unused"},
      {"media_waveforms"},
      {"music_catalog"},
      {"open_projects_list"},
      {"permissions_status"},
      {"sound_list"},
      {"storage_cache_location"},
      {"storage_usage"},
      {"update_status"},
      {"version_go_back_info"},
      {"version_go_back_projects"},
      {"agent_folder_remove", {{"path", shared.string()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* spec = lists::find_command(c.name);
    ASSERT_NE(spec, nullptr);
    // Only rows that name a record of their own belong here.
    EXPECT_FALSE(lists::answers_any_json(*spec));
    const auto reply = t.call(c.name, c.args);
    EXPECT_TRUE(reply.ok) << reply.value.dump();
  }
  ::unsetenv("QM_AGENT_FOLDERS_FILE");
}

}  // namespace
}  // namespace qm_desktop
