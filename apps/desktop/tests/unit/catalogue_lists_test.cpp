// The built-in music catalogue as the page gets it, row for row the catalogue the program
// carries, and the b-roll services listed only when they have a key, in the tool's order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;

TEST(CatalogueLists, TheMusicCatalogueIsTheCarriedOneRowForRow) {
  testing::TestApp t;
  std::ifstream in(std::string(QM_TEST_SOURCE_DIR) +
                   "/../../../libs/qm-engine/base/src/assets/data/music.json");
  ASSERT_TRUE(in) << "the catalogue file";
  const json carried = json::parse(in);
  const json answer = t.ok("music_catalog");
  ASSERT_EQ(answer.size(), carried.size());
  EXPECT_GT(answer.size(), 30u);
  EXPECT_EQ(answer, carried);
}

TEST(CatalogueLists, BrollProvidersAreThoseWithAKeyInTheToolsOrder) {
  testing::TestApp t;
  ::setenv("QM_NO_KEYCHAIN", "1", 1);
  for (const char* v :
       {"OPENAI_API_KEY", "GEMINI_API_KEY", "STABILITY_API_KEY", "HIGGSFIELD_API_KEY"})
    ::unsetenv(v);
  EXPECT_EQ(t.ok("broll_providers"), json::array());
  ::setenv("HIGGSFIELD_API_KEY", "h-key", 1);
  ::setenv("GEMINI_API_KEY", "g-key", 1);
  ::setenv("STABILITY_API_KEY", "   ", 1);  // blank counts as none
  EXPECT_EQ(t.ok("broll_providers"), json::array({"gemini", "higgsfield"}));
  for (const char* v :
       {"GEMINI_API_KEY", "STABILITY_API_KEY", "HIGGSFIELD_API_KEY", "QM_NO_KEYCHAIN"})
    ::unsetenv(v);
}

}  // namespace
}  // namespace qm_desktop
