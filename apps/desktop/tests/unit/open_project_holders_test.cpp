// The person's open projects name who else edits one of them: the agent session that edits the
// shown project in the window; the window's own package locks name nobody.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "qm/mcp/offline/project_registry.hpp"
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
  const std::filesystem::path two =
      std::filesystem::weakly_canonical(*t.app->state().project_path());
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
  auto& registry = t.app->projects();
  const auto seven = registry.take_session(two, "Claude (agent session 7)", 7);
  ASSERT_TRUE(seven);
  // A second session can't take it meanwhile; the first is named.
  const auto other = registry.take_session(two, "Codex (agent session 8)", 8);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().owner, 7u);
  auto now = listed();
  EXPECT_EQ(now["Two"]["editing_by"], "Claude (agent session 7)");
  EXPECT_EQ(now["Two"]["opened"], false);
  EXPECT_EQ(now["One"]["editing_by"], nullptr);
  // The same session taken again by its owner is the one already there.
  EXPECT_EQ(*registry.take_session(two, "Claude (agent session 7)", 7), *seven);
  EXPECT_EQ(listed()["Two"]["editing_by"], "Claude (agent session 7)");
  EXPECT_FALSE(registry.end_session(*seven));  // no document of its own to save
  EXPECT_FALSE(registry.is_registered(*seven));
  now = listed();
  EXPECT_EQ(now["Two"]["editing_by"], nullptr);
  EXPECT_EQ(now["Two"]["opened"], true);
  (void)one;
}

}  // namespace
}  // namespace qm_desktop
