// Edit commands handed to tools as JSON values: read in order, the first that doesn't read
// stopping the reading with its own reader error.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "tools/shared/command_reading.hpp"

namespace tools_command_reading_test {

using nlohmann::json;
namespace dispatch = qm_mcp::dispatch;

const json deletion = json{{"command", "clip_delete"}, {"args", {{"clip_ids", json::array()}}}};
const json marker = json{{"command", "marker_add"},
                         {"args", {{"kind", "chapter"}, {"time", 1000}, {"title", "Intro"}}}};

TEST(CommandReading, ValuesReadInOrderAndTheFirstBadOneIsTheAnswer) {
  const std::vector<json> good = {deletion, marker};
  const auto read = dispatch::command_calls_from_json(good);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].to_value(),
            qm_core::commands::CommandCall::from_value(json(deletion))->to_value());
  EXPECT_EQ((*read)[1].to_value(),
            qm_core::commands::CommandCall::from_value(json(marker))->to_value());
  EXPECT_TRUE(dispatch::command_calls_from_json({})->empty());

  struct Case {
    const char* what;
    std::vector<json> values;
    json wrong;  // the value whose reader error is the answer
  };
  const json unknown = json{{"command", "clip_teleport"}, {"args", json::object()}};
  const json bad_args = json{{"command", "marker_add"}, {"args", {{"time", "soon"}}}};
  const Case cases[] = {
      {"the third of three", {deletion, marker, unknown}, unknown},
      {"the first of two bad ones", {deletion, bad_args, unknown}, bad_args},
      {"not an object", {json(7), deletion}, json(7)},
  };
  for (const Case& c : cases) {
    const auto failed = dispatch::command_calls_from_json(c.values);
    ASSERT_FALSE(failed) << c.what;
    const auto alone = qm_core::commands::CommandCall::from_value(json(c.wrong));
    ASSERT_FALSE(alone) << c.what;
    EXPECT_EQ(failed.error(), alone.error()) << c.what;
    const auto text = dispatch::command_calls_from_json_text(c.values);
    ASSERT_FALSE(text) << c.what;
    EXPECT_EQ(text.error(), alone.error().message) << c.what;
    // A tool argument holding the same list reads with the same words.
    EXPECT_EQ(dispatch::read_command_list(json(c.values)).error(), alone.error().message) << c.what;
  }
}

}  // namespace tools_command_reading_test
