// code_presets: the code-layer presets, all or by group, in catalogue order, as summaries.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/code/code_presets.hpp"
#include "tools_support.hpp"

namespace tools_code_presets_test {

using nlohmann::json;
using namespace tools_support;
using qm_core::catalog::CodePreset;

// The two mockups presets stand on either side of the charts one, so a group filter must skip an
// entry and still keep the order. Only the phone has vars, one of kind image and one of kind
// point, to compare a value without a unit to one with it.
std::vector<CodePreset> fixture() {
  CodePreset phone{"phone-frame", "Phone", "mockups", "A phone showing a picture.", 2500, {}, {}};
  phone.vars = {{"shot", "Screenshot", "image", "\"\"", {}},
                {"tap", "Tap at", "point", "50, 50", {}}};
  CodePreset bars{"bar-race", "Bar race", "charts", "Bars that race.", 4000, {}, {}};
  CodePreset laptop{"laptop", "Laptop", "mockups", "A laptop.", 6000, {}, {}};
  return {phone, bars, laptop};
}

std::vector<std::string> ids(const json& result) {
  std::vector<std::string> out;
  // The parsed answer is held in a local so that the array outlives the loop over it; at() throws
  // if a key is missing.
  const json answer = first_json(result);
  for (const json& p : answer.at("presets")) out.push_back(p.at("id"));
  return out;
}

TEST(CodePresets, ListsEveryPresetOrOneGroupExactly) {
  const auto presets = fixture();
  const auto answer = [&](json args) { return qm_mcp::code::presets_answer(presets, args); };
  const std::vector<std::string> all = {"phone-frame", "bar-race", "laptop"};
  EXPECT_EQ(ids(answer(json::object())), all);
  // A category that is not a string, such as 3 or null, counts as no filter and lists everything.
  EXPECT_EQ(ids(answer({{"category", 3}})), all);
  EXPECT_EQ(ids(answer({{"category", nullptr}})), all);
  EXPECT_EQ(ids(answer({{"category", "mockups"}})),
            (std::vector<std::string>{"phone-frame", "laptop"}));
  // Group names match by exact case, and an unknown group is an empty list, not an error.
  for (const char* none : {"Mockups", "nope"}) {
    const json a = answer({{"category", none}});
    EXPECT_FALSE(is_error(a));
    EXPECT_EQ(first_text(a), "{\"presets\":[]}");
  }
}

TEST(CodePresets, SummariesCarrySecondsAndPlacedValuesTheirUnit) {
  const auto presets = fixture();
  // The summary turns the preset's 2500 milliseconds into 2.5 seconds. Comparing the whole object
  // also fails on an extra key, such as a unit on the image value.
  const json phone =
      first_json(qm_mcp::code::presets_answer(presets, json::object()))["presets"][0];
  const json expected = {
      {"category", "mockups"},
      {"does", "A phone showing a picture."},
      {"id", "phone-frame"},
      {"name", "Phone"},
      {"seconds", 2.5},
      {"values",
       {{{"default", "\"\""}, {"kind", "image"}, {"label", "Screenshot"}, {"name", "shot"}},
        {{"default", "50, 50"},
         {"kind", "point"},
         {"label", "Tap at"},
         {"name", "tap"},
         {"unit",
          "% of the layer's box: x, y (point); x y, … (points); x, y, width, height (area)"}}}}};
  EXPECT_EQ(phone, expected);
  // Compared as text because the JSON library holds 4 and 4.0 equal; 4000 must be written as a
  // floating-point number.
  EXPECT_EQ(
      first_json(qm_mcp::code::presets_answer(presets, json::object()))["presets"][1]["seconds"]
          .dump(),
      "4.0");
}

// The size is checked against the catalogue itself, so adding a built-in preset does not break
// this test.
TEST(CodePresets, TheToolAnswersOverTheBuiltInCatalogue) {
  qm_mcp::MemoryHost host;
  const json answer = qm_mcp::dispatch::call_tool(host, "code_presets", json::object());
  ASSERT_FALSE(is_error(answer));
  EXPECT_EQ(first_json(answer)["presets"].size(), qm_core::catalog::code_presets().size());
  // A near name is no call of this module: it falls through to the edit commands.
  EXPECT_TRUE(is_error(qm_mcp::dispatch::call_tool(host, "code_preset", json::object())));
}

}  // namespace tools_code_presets_test
