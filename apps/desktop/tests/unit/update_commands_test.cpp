// The update, go-back, brand and LUT commands as the page calls them, against a program in
// folders of its own.
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/http_client.hpp"
#include "qm/ai/site_brand.hpp"
#include "qm/core/folders.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"
#include "support/test_app.hpp"
#include "updates/versions.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::read_file;
using qm_desktop::testing::write_file;
using testing::TestApp;

// The test makes its own minisign key pair, signs a file with it and serves that file as a
// release. It then stores the matching public key as a setting, so the check could pass only if
// the program took its key from the settings.
TEST(UpdateCommands, AReleaseSignedWithAnotherKeyIsRefusedWhateverTheSettingsSay) {
  testing::TempDir dir;
  testing::LocalSite site(dir.path() / "site");
  // Written only so that the key folder exists when minisign puts its two files there.
  write_file(dir.path() / "key/placeholder", "");
  // With -W the secret key has no password, so neither this call nor the signing below stops to
  // ask for one.
  ASSERT_EQ(testing::run_child({"minisign", "-G", "-W", "-p", (dir.path() / "key/k.pub").native(),
                                "-s", (dir.path() / "key/k.key").native()})
                .status,
            0);
  write_file(site.folder() / "p.deb", "!<arch>\nnot really a package");
  ASSERT_EQ(testing::run_child({"minisign", "-S", "-s", (dir.path() / "key/k.key").native(), "-m",
                                (site.folder() / "p.deb").native()})
                .status,
            0);
  // Version 9.0.0 is far above the running 0.1.0, so the release is offered and the check gets as
  // far as the signature.
  const json manifest = {{"version", "9.0.0"},
                         {"url", site.url("/p.deb")},
                         {"signature", read_file(site.folder() / "p.deb.minisig")}};
  write_file(site.folder() / "latest.json", manifest.dump());

  TestApp t;
  EXPECT_EQ(t.ok("update_status"), json({{"state", "idle"}}));
  // Neither a setting nor a command changes the key releases are checked with.
  t.ok("settings_set",
       {{"key", "updates.publicKey"}, {"value", read_file(dir.path() / "key/k.pub")}});
  // Copied into a string because setenv may invalidate the pointer that getenv gave. The variable
  // has to be set by now, as a string can't be built from a null pointer.
  const std::string closed = std::getenv("QM_UPDATE_URL");
  ::setenv("QM_UPDATE_URL", site.url("/latest.json").c_str(), 1);
  // The command answers null even when the release is refused; the outcome shows only in
  // update_status and in the events.
  EXPECT_TRUE(t.ok("update_check").is_null());
  ::setenv("QM_UPDATE_URL", closed.c_str(), 1);
  const json failed = {
      {"state", "failed"},
      {"message", "the signature was made with another key than the program's own"}};
  EXPECT_EQ(t.ok("update_status"), failed);
  std::vector<std::string> states;
  for (const auto& e : t.shell.events())
    if (e.name == "update:status") states.push_back(e.payload["state"]);
  // Downloaded, then refused.
  EXPECT_EQ(states.front(), "checking");
  EXPECT_EQ(states.back(), "failed");
  // A refused release leaves nothing to install, so restarting into it fails with the same code as
  // when nothing was downloaded.
  const auto restart = t.call("update_restart");
  ASSERT_FALSE(restart.ok);
  EXPECT_EQ(restart.value["code"], "update.installFailed");
}

TEST(UpdateCommands, TheChipFlagCancellingAndWhatAFolderBuildAnswers) {
  TestApp t;
  struct Case {
    const char* value;
    bool wrong;
  };
  // Only the exact text "1" raises the flag: "true", "2" and " 1" with its leading space all count
  // as unset.
  for (const Case& c : {Case{nullptr, false}, Case{"1", true}, Case{"true", false},
                        Case{"2", false}, Case{" 1", false}}) {
    if (c.value)
      ::setenv("QM_WRONG_CHIP", c.value, 1);
    else
      ::unsetenv("QM_WRONG_CHIP");
    EXPECT_EQ(t.ok("update_wrong_chip"), json(c.wrong)) << (c.value ? c.value : "unset");
  }
  ::unsetenv("QM_WRONG_CHIP");
  // Nothing to cancel, nothing downloaded, no notices yet.
  EXPECT_EQ(t.ok("version_go_back_cancel"), json(nullptr));
  EXPECT_EQ(t.ok("announcements_list"), json::array());
  const auto restart = t.call("update_restart");
  ASSERT_FALSE(restart.ok);
  EXPECT_EQ(restart.value["code"], "update.installFailed");
  // A build run from its folder can't go back, even after launches that ended early.
  const json info = t.ok("version_go_back_info");
  EXPECT_EQ(info["platform"], "linux");
  EXPECT_EQ(info["unavailable"], "package");
  EXPECT_EQ(info["crashOffer"], false);
}

// A project is listed when it was saved after the older version was left. With left_ms 1 the save
// just made is later, with 2^62 it is earlier, and 0 means the moment is unknown, so nothing is
// listed.
TEST(UpdateCommands, ProjectsAtRiskAfterAnUpdate) {
  struct Case {
    const char* name;
    std::uint64_t left_ms;
    std::size_t listed;
  };
  const Case cases[] = {
      {"changed since", 1, 1}, {"not changed since", 1ull << 62, 0}, {"left_ms unknown", 0, 0}};
  for (const Case& c : cases) {
    testing::TempDir root;
    updates::Versions stored;
    // The current entry names the version that is running, so start-up sees no update and keeps
    // the previous entry with the left_ms under test.
    stored.current = updates::Kept{"0.1.0", 1, "stable", 0, std::nullopt, true};
    stored.previous = updates::Kept{"0.0.9", 1, "stable", c.left_ms, std::nullopt, true};
    // The record has to be on disk before TestApp starts, because the program merges its own
    // version into it at start-up.
    ASSERT_TRUE(updates::write_versions(qm_core::folders::data_dir(), stored));
    TestApp t(false, root.path());
    t.ok("project_new", {{"title", "Launch film"}});
    t.ok("project_save");
    const json listed = t.ok("version_go_back_projects");
    ASSERT_EQ(listed.size(), c.listed) << c.name;
    if (c.listed) {
      EXPECT_EQ(listed[0]["title"], "Launch film");
      EXPECT_EQ(listed[0]["why"], "saved");
      EXPECT_EQ(listed[0]["path"], t.app->state().project_path()->string());
    }
  }
  // A first start has no earlier version: nothing is at risk.
  fs::remove(updates::versions_file(qm_core::folders::data_dir()));
  TestApp fresh;
  EXPECT_EQ(fresh.ok("version_go_back_projects"), json::array());
  // The file was removed above, so this entry can only come from the start of the fresh app.
  const auto kept = updates::load_versions(qm_core::folders::data_dir());
  ASSERT_TRUE(kept.current);
  EXPECT_EQ(kept.current->version, "0.1.0");
}

// A .cube row: the colour of lattice point (r, g, b) inverted in red.
std::string fmt_triplet(int r, int g, int b) {
  // The inversion 1 - r holds only for a lattice of size 2, where each coordinate is 0 or 1: point
  // (0, 1, 0) gives the row "1 1 0".
  return std::to_string(1 - r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
}

TEST(LutCommands, ImportIntoTheSavedProject) {
  TestApp t;
  const fs::path cube = t.base / "Teal Orange.cube";
  std::string text = "TITLE \"Teal\"\nLUT_3D_SIZE 2\n";
  // In a .cube file red runs fastest and blue slowest, so red is the innermost loop. Size 2 needs
  // 2 * 2 * 2 = 8 rows.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) text += fmt_triplet(r, g, b);
  write_file(cube, text);
  write_file(t.base / "line.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");

  const auto unsaved = t.call("lut_import", {{"path", cube.string()}});
  ASSERT_FALSE(unsaved.ok);
  EXPECT_EQ(unsaved.value["code"], "project.saveFirst");

  t.ok("project_new", {{"title", "Graded"}});
  t.ok("project_save");
  const fs::path package = *t.app->state().project_path();
  const json first = t.ok("lut_import", {{"path", cube.string()}});
  // The same cube under a second name shares the first one's file in the package; only the listed
  // name differs. Without a name the file name is used, extension included, and not the TITLE
  // line.
  const json second = t.ok("lut_import", {{"path", cube.string()}, {"name", "Cool"}});
  EXPECT_EQ(first["name"], "Teal Orange.cube");
  EXPECT_EQ(second["name"], "Cool");
  EXPECT_EQ(first["path"], second["path"]);
  EXPECT_EQ(first["size"], 2);
  EXPECT_EQ(fs::path(first["path"].get<std::string>()).parent_path(), package / "luts");
  EXPECT_EQ(read_file(first["path"].get<std::string>()), text);

  const auto line = t.call("lut_import", {{"path", (t.base / "line.cube").string()}});
  ASSERT_FALSE(line.ok);
  EXPECT_EQ(line.value["message"], "This is a 1D LUT. Only 3D LUTs are supported.");
}

TEST(BrandCommands, AWebsiteOnThisComputerIsRefused) {
  TestApp t;
  testing::LocalSite site(t.base / "site");
  // The page really exists, so the refusal comes from where the site is and not from a failed
  // download.
  write_file(site.folder() / "index.html", "<title>Here</title>");
  const auto refused = t.call("brand_from_website", {{"url", site.url("/")}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["message"], qm_ai::site::k_local_site_text);
}

}  // namespace
}  // namespace qm_desktop
