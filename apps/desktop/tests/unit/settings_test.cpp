// The settings store and the page's two commands, and the provider keys in the secret store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "qm/core/folders.hpp"
#include "settings/apply.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TestApp;

// Binary mode keeps the bytes as they are on disk, so the comparison below is exact. A file that
// can't be opened reads as an empty string.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Settings, FileListsKeysInByteOrderAndEveryChangeIsAnnounced) {
  TestApp t;
  // Both the two keys and the members inside this value are given out of order, so the sorted file
  // can't come from the order of the calls.
  t.ok("settings_set", {{"key", "b.key"}, {"value", {{"z", 1}, {"a", json::array()}}}});
  t.ok("settings_set", {{"key", "a.key"}, {"value", nullptr}});
  const fs::path file = t.base / "config" / "settings.json";
  // Two-space indent and no newline at the end. A null value is stored under its key; it doesn't
  // remove the key.
  EXPECT_EQ(read(file),
            "{\n  \"a.key\": null,\n  \"b.key\": {\n    \"a\": [],\n    \"z\": 1\n  }\n}");
  EXPECT_EQ(t.ok("settings_get"),
            json({{"a.key", nullptr}, {"b.key", {{"a", json::array()}, {"z", 1}}}}));
  const auto events = t.shell.events();
  // One event for each set, in the order of the calls: a.key is second here though it is first in
  // the file.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "settings:changed");
  EXPECT_EQ(events[1].payload, json({{"key", "a.key"}, {"value", nullptr}}));
  // The next launch reads them back; an empty store writes "{}".
  settings::Settings again(file);
  again.load();
  EXPECT_EQ(again.all(), t.ok("settings_get"));
  EXPECT_EQ(settings::settings_text(json::object()), "{}");
}

TEST(Settings, TheCameraBubbleIsACircleMirroredUnlessStoredOtherwise) {
  struct Row {
    // std::nullopt leaves the key unset, while json(nullptr) stores a null under it; both have to
    // end in the default.
    std::optional<json> shape, mirror;
    settings::CameraBubbleSettings expected;
  };
  // Each field falls back on its own. In the last row the empty string is still a string and is
  // kept as the shape, while null isn't a boolean, so mirror becomes true.
  const std::vector<Row> rows = {
      {std::nullopt, std::nullopt, {"circle", true}},
      {json("rounded"), json(false), {"rounded", false}},
      {json("square"), json(true), {"square", true}},
      // A value of the wrong type counts as missing.
      {json(3), json("no"), {"circle", true}},
      {json(""), json(nullptr), {"", true}},
  };
  for (const auto& row : rows) {
    // No file behind this store, and a new one for each row, so a value set for one row can't
    // reach the next.
    settings::Settings s(std::nullopt);
    if (row.shape) s.set_quiet("recording.cameraShape", *row.shape);
    if (row.mirror) s.set_quiet("recording.cameraMirror", *row.mirror);
    EXPECT_EQ(s.camera_bubble(), row.expected)
        << (row.shape ? row.shape->dump() : "-") << " " << (row.mirror ? row.mirror->dump() : "-");
  }
}

TEST(Settings, MalformedFilesStartEmpty) {
  // In turn: valid JSON that isn't an object, an object cut short, text that isn't JSON, and an
  // empty file.
  for (const std::string text : {"[1, 2]", "{\"a\": ", "not json", ""}) {
    TestApp t;
    fs::create_directories(t.base / "config");
    std::ofstream(t.base / "config" / "settings.json") << text;
    // The file is written after the app was built, so it has to be loaded by hand.
    t.app->settings().load();
    EXPECT_EQ(t.ok("settings_get"), json::object()) << text;
  }
}

TEST(Settings, EffectsFollowTheValuesType) {
  TestApp t(true);
  t.ok("settings_set", {{"key", "general.autosave"}, {"value", false}});
  EXPECT_FALSE(t.app->state().autosave());
  t.ok("settings_set", {{"key", "general.autosave"}, {"value", "false"}});  // not a boolean
  // The string doesn't leave autosave at the earlier false: a value of the wrong type turns it
  // back on.
  EXPECT_TRUE(t.app->state().autosave());
  const fs::path folder = t.base / "elsewhere" / "Projects";
  t.ok("settings_set", {{"key", "general.projectsFolder"}, {"value", folder.string()}});
  EXPECT_EQ(t.app->state().library_folder(), folder);
  // The test never makes this folder or its parent; applying the setting does.
  EXPECT_TRUE(fs::is_directory(folder));
  // A relative folder is kept as a value and does nothing.
  t.ok("settings_set", {{"key", "general.projectsFolder"}, {"value", "relative/x"}});
  EXPECT_EQ(t.app->state().library_folder(), folder);
  EXPECT_EQ(t.ok("settings_get")["general.projectsFolder"], "relative/x");
}

TEST(Settings, ThePageCantWidenTheAssetScopeToTheWholeDiskNorReachTheUpdater) {
  TestApp t;
  const std::string home = qm_core::folders::home_dir().string();
  // The last path begins under /tmp but resolves to /etc/x, so a check on the raw text alone would
  // let it through.
  for (const std::string& unsafe :
       std::vector<std::string>{"/", "/etc", "/home", home, "/tmp/../etc/x"}) {
    const auto r = t.call("settings_set", {{"key", "general.projectsFolder"}, {"value", unsafe}});
    ASSERT_FALSE(r.ok) << unsafe;
    EXPECT_EQ(r.value["code"], "settings.folderRefused") << unsafe;
  }
  // A refused value isn't stored at all, unlike one whose write to disk fails.
  EXPECT_FALSE(t.app->settings().get("general.projectsFolder"));
  // The same check holds for a stored value read at start.
  t.app->settings().set_quiet("general.projectsFolder", "/");
  // set_quiet has put "/" in the store past the command's refusal, so only the check made while
  // applying can keep the library folder as it was.
  const auto before = t.app->state().library_folder();
  settings::apply_all_settings(*t.app);
  EXPECT_EQ(t.app->state().library_folder(), before);
  for (const std::string key : {"updater.pubkey", "about.updatePublicKey", "about.updateEndpoints"})
    EXPECT_EQ(t.call("settings_set", {{"key", key}, {"value", "x"}}).value["code"],
              "settings.readOnly");
  // The home folder itself is refused above, but a folder inside it is usable.
  EXPECT_TRUE(
      settings::usable_projects_folder(json((fs::path(home) / "Videos" / "Projects").string())));
}

TEST(Settings, AFailedWriteKeepsTheValueAndSaysWhy) {
  TestApp t;
  // A plain file named config stops settings.json from being created below it. This fails for
  // every user, root included, which read-only permissions wouldn't.
  std::ofstream(t.base / "config") << "a file where the folder should be";
  const auto r = t.call("settings_set", {{"key", "x.y"}, {"value", 1}});
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["kind"], "internal");
  EXPECT_FALSE(r.value.contains("code"));
  // The value stays in memory after the failed write, but no change is announced.
  EXPECT_EQ(t.ok("settings_get")["x.y"], 1);
  EXPECT_TRUE(t.shell.events().empty());
}

class ProviderKeys : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so a key set on the developer's machine would
  // otherwise change the answers. The TestApp member is built before this runs.
  void SetUp() override {
    ::unsetenv("GROQ_API_KEY");
    ::unsetenv("QM_NO_KEYCHAIN");
  }
  // Clears the same variables again, so what one test sets doesn't reach the next.
  void TearDown() override { SetUp(); }
  TestApp t;
};

TEST_F(ProviderKeys, KeysAreCheckedStoredTrimmedAndNeverAnswered) {
  // Spaces and the newline don't count towards the length: nine characters are sent, five are left
  // after trimming.
  EXPECT_EQ(t.call("ai_key_set", {{"provider", "groq"}, {"key", "  short \n"}}).value["code"],
            "aiKey.invalid");
  EXPECT_EQ(t.call("ai_key_set", {{"provider", "higgsfield"}, {"key", "abcdefghij"}}).value["code"],
            "aiKey.higgsfieldFormat");
  // Provider names match by exact case. This key has the colon that the one above lacks, so only
  // the name is at fault.
  EXPECT_EQ(t.call("ai_key_set", {{"provider", "Higgsfield"}, {"key", "abc:defghij"}}).value,
            json({{"kind", "internal"}, {"message", "unknown provider"}}));
  EXPECT_EQ(t.ok("ai_key_set", {{"provider", "groq"}, {"key", "  gsk_1234567890\n"}}), nullptr);
  EXPECT_EQ(t.secrets->lookup("groq").value(), "gsk_1234567890");
  EXPECT_EQ(t.ok("ai_key_status", {{"provider", "groq"}}), true);
  // The answer lists the names that have a key, in the order asked: a repeated name is repeated,
  // and an unknown one is left out without an error.
  EXPECT_EQ(t.ok("ai_keys_status", {{"providers", {"openai", "groq", "nope", "groq"}}}),
            json({"groq", "groq"}));
  t.ok("ai_key_delete", {{"provider", "groq"}});
  t.ok("ai_key_delete", {{"provider", "groq"}});  // not there: still fine
  EXPECT_EQ(t.ok("ai_key_status", {{"provider", "groq"}}), false);
}

TEST_F(ProviderKeys, TheEnvironmentAndTheSwitchesDecideWhereKeysComeFrom) {
  ::setenv("GROQ_API_KEY", "from-the-environment", 1);
  EXPECT_EQ(t.ok("ai_key_status", {{"provider", "groq"}}), true);
  // Deleting touches only the store, so the key from the environment still counts afterwards.
  t.ok("ai_key_delete", {{"provider", "groq"}});
  EXPECT_EQ(t.ok("ai_key_status", {{"provider", "groq"}}), true);
  ::setenv("GROQ_API_KEY", "   ", 1);
  ::setenv("QM_NO_KEYCHAIN", "1", 1);
  t.ok("ai_key_set", {{"provider", "groq"}, {"key", "gsk_1234567890"}});
  EXPECT_TRUE(t.secrets->lookup("groq").value());  // stored all the same
  // False needs both switches: a blank variable counts as no key, and QM_NO_KEYCHAIN keeps the
  // stored one from being used.
  EXPECT_EQ(t.ok("ai_key_status", {{"provider", "groq"}}), false);
}

TEST_F(ProviderKeys, AnUnreachableStoreIsAClearErrorAndCountsAsNoKey) {
  t.secrets->fail_with("keychain: no Secret Service is running on this session");
  const auto r = t.call("ai_key_set", {{"provider", "openai"}, {"key", "sk-1234567890"}});
  EXPECT_EQ(r.value["message"], "keychain: no Secret Service is running on this session");
  // Status turns the store's failure into a plain false, while setting and deleting pass on its
  // message.
  EXPECT_EQ(t.ok("ai_key_status", {{"provider", "openai"}}), false);
  EXPECT_EQ(t.call("ai_key_delete", {{"provider", "openai"}}).value["message"],
            "keychain: no Secret Service is running on this session");
}

}  // namespace
}  // namespace qm_desktop
