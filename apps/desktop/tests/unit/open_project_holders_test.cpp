// The person's open projects name who else edits one of them: the agent session that edits the
// shown project in the window; the window's own package locks name nobody.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "state/agent_claims.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;
using testing::TestApp;

json add_text(const char* words) {
  return {{"call", {{"command", "clip_add_text"}, {"args", {{"text", words}, {"start", 0}}}}}};
}

TEST(OpenProjectHolders, TheSessionEditingTheShownProjectIsNamed) {
  TestApp t;
  t.ok("project_new", {{"title", "One"}});
  t.ok("command_execute", add_text("in one"));
  const std::string one = t.ok("project_save");
  t.ok("project_new", {{"title", "Two"}});
  t.ok("project_save");
  const std::filesystem::path two = std::filesystem::weakly_canonical(*t.app->state().project_path());
  const auto listed = [&] {
    std::map<std::string, json> by_title;
    for (const json& e : t.ok("open_projects_list")) by_title[e["title"].get<std::string>()] = e;
    return by_title;
  };
  // The window holds both packages' locks itself: nobody else is named.
  for (const auto& [title, e] : listed()) {
    EXPECT_EQ(e["editing_by"], nullptr) << title;
    EXPECT_EQ(e["opened"], true) << title;
  }
  ASSERT_FALSE(state::claim_window(two, {7, "Claude (agent session 7)"}));
  // A second session can't claim it meanwhile; the first is named.
  const auto other = state::claim_window(two, {8, "Codex (agent session 8)"});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->session, 7u);
  auto now = listed();
  EXPECT_EQ(now["Two"]["editing_by"], "Claude (agent session 7)");
  EXPECT_EQ(now["Two"]["opened"], false);
  EXPECT_EQ(now["One"]["editing_by"], nullptr);
  // Only the holder lets go.
  state::release_window_claim(two, 8);
  EXPECT_EQ(listed()["Two"]["editing_by"], "Claude (agent session 7)");
  state::release_window_claim(two, 7);
  now = listed();
  EXPECT_EQ(now["Two"]["editing_by"], nullptr);
  EXPECT_EQ(now["Two"]["opened"], true);
  (void)one;
}

}  // namespace
}  // namespace qm_desktop
