// The self-check from the window: the engine's export self-test run with its progress events,
// its report kept for saving, and the save's refusals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_desktop::testing::read_file;
using testing::TestApp;

TEST(SelfCheck, TheReportIsCountedKeptAndSavedAsText) {
  TestApp t;
  // Nothing to save yet, and a name that isn't .txt is refused before anything else.
  const auto early = t.call("app_self_check_save", {{"path", (t.base / "report.txt").string()}});
  ASSERT_FALSE(early.ok);
  EXPECT_NE(early.value.dump().find("run the self-check first"), std::string::npos)
      << early.value.dump();
  const auto markdown = t.call("app_self_check_save", {{"path", (t.base / "report.md").string()}});
  ASSERT_FALSE(markdown.ok);
  EXPECT_NE(markdown.value.dump().find("the report is saved as a .txt file"), std::string::npos);
  EXPECT_FALSE(fs::exists(t.base / "report.md"));

  const json report = t.ok("app_self_check");
  const std::string text = report["text"];
  EXPECT_GT(report["total"].get<std::uint64_t>(), 0u);
  EXPECT_LE(report["passed"].get<std::uint64_t>(), report["total"].get<std::uint64_t>());
  // Progress after each check, ending at the whole.
  std::vector<double> shares;
  for (const auto& e : t.shell.events())
    if (e.name == "self-check:progress") shares.push_back(e.payload.get<double>());
  ASSERT_FALSE(shares.empty());
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_DOUBLE_EQ(shares.back(), 1.0);

  // Saved as it was answered, twice alike; the ending's case doesn't matter.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(
        t.ok("app_self_check_save", {{"path", (t.base / "Report.TXT").string()}}).is_null());
    EXPECT_EQ(read_file(t.base / "Report.TXT"), text);
  }
  const auto nowhere =
      t.call("app_self_check_save", {{"path", (t.base / "missing" / "r.txt").string()}});
  ASSERT_FALSE(nowhere.ok);
  EXPECT_NE(nowhere.value.dump().find("No such file or directory"), std::string::npos)
      << nowhere.value.dump();
}

}  // namespace
}  // namespace qm_desktop
