// The AI media status: which services have a key (only the keys change it) and the facts of the
// four Runway models, always listed.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/cloud/media_status.hpp"
#include "support/temp_env.hpp"

namespace {

using nlohmann::json;
using qm_mcp_test::EnvGuard;

TEST(AiMediaStatus, SaysWhichServicesHaveAKeyAndListsEveryModel) {
  // The guard is given all five variables that the test goes on to set.
  const EnvGuard env({"QM_NO_KEYCHAIN", "PEXELS_API_KEY", "STABILITY_API_KEY", "GEMINI_API_KEY",
                      "RUNWAYML_API_SECRET"});
  ::setenv("QM_NO_KEYCHAIN", "1", 1);
  // The expected models are parsed once and shared by the four cases, because no key may change
  // them.
  const json models = json::parse(R"([
    {"id":"gen4_turbo","seconds":[5,10],"credits_5s":25,"last_frame":false,"needs_prompt":false},
    {"id":"hailuo3","seconds":[5,15],"credits_5s":52,"last_frame":true,"needs_prompt":true},
    {"id":"kling3.0_pro","seconds":[3,15],"credits_5s":60,"last_frame":true,"needs_prompt":false},
    {"id":"wan3","seconds":[2,30],"credits_5s":100,"last_frame":true,"needs_prompt":true}])");
  // Each row gives four keys and the answer they must lead to. In the last row the Gemini key is
  // two spaces, which counts as no key, so extend holds only stability although the variable is
  // set.
  const struct {
    std::optional<std::string> pexels, stability, gemini, runway;
    bool stock;
    json extend;
    bool animate;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, json::array(), false},
      {std::nullopt, std::nullopt, "g-1", std::nullopt, false, json::array({"gemini"}), false},
      {"px-1", "sk-1", "g-1", "rw-1", true, json::array({"stability", "gemini"}), true},
      {std::nullopt, "sk-1", "  ", "rw-1", false, json::array({"stability"}), true},
  };
  for (const auto& c : cases) {
    EnvGuard::set("PEXELS_API_KEY", c.pexels);
    EnvGuard::set("STABILITY_API_KEY", c.stability);
    EnvGuard::set("GEMINI_API_KEY", c.gemini);
    EnvGuard::set("RUNWAYML_API_SECRET", c.runway);
    const json status = qm_mcp::generate::ai_media_status();
    // The whole object is compared, so an extra or missing field fails too. Arrays compare in
    // order, so stability must come before gemini whenever both have keys. The dump shows the full
    // answer on failure.
    EXPECT_EQ(
        status,
        (json{
            {"stock", c.stock}, {"extend", c.extend}, {"animate", c.animate}, {"models", models}}))
        << status.dump();
  }
}

}  // namespace
