// The window's question which AI media services are set up: a key saved in Settings counts as
// much as one in the environment, and the model facts are always all there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;

constexpr const char* k_variables[] = {"PEXELS_API_KEY", "STABILITY_API_KEY", "GEMINI_API_KEY",
                                       "RUNWAYML_API_SECRET", "QM_NO_KEYCHAIN"};

TEST(AiMediaStatus, SavedKeysAndEnvironmentKeysBothCount) {
  for (const char* v : k_variables) ::unsetenv(v);
  testing::TestApp t;
  json status = t.ok("ai_media_status");
  EXPECT_EQ(status["stock"], false);
  EXPECT_EQ(status["extend"], json::array());
  EXPECT_EQ(status["animate"], false);
  std::vector<std::string> ids;
  for (const json& m : status["models"]) ids.push_back(m["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"gen4_turbo", "hailuo3", "kling3.0_pro", "wan3"}));
  EXPECT_EQ(status["models"][2],
            json::parse(R"({"id":"kling3.0_pro","seconds":[3,15],"credits_5s":60,
                                                  "last_frame":true,"needs_prompt":false})"));

  // A Gemini key saved in Settings, a Runway key in the environment.
  ASSERT_TRUE(t.call("ai_key_set", {{"provider", "gemini"}, {"key", "gm-saved-123456"}}).ok);
  ::setenv("RUNWAYML_API_SECRET", "rw-env-123456", 1);
  status = t.ok("ai_media_status");
  EXPECT_EQ(status["extend"], json::array({"gemini"}));
  EXPECT_EQ(status["animate"], true);
  EXPECT_EQ(status["stock"], false);
  ASSERT_TRUE(t.call("ai_key_set", {{"provider", "stability"}, {"key", "st-saved-123456"}}).ok);
  ::setenv("PEXELS_API_KEY", "px-env-123456", 1);
  status = t.ok("ai_media_status");
  EXPECT_EQ(status["extend"], json::array({"stability", "gemini"}));
  EXPECT_EQ(status["stock"], true);
  // No key's text reaches the answer.
  for (const char* key : {"gm-saved", "st-saved", "rw-env", "px-env"})
    EXPECT_EQ(status.dump().find(key), std::string::npos) << key;
  for (const char* v : k_variables) ::unsetenv(v);
}

}  // namespace
}  // namespace qm_desktop
