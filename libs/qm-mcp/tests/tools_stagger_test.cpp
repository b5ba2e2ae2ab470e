// animate_stagger: the same keys on several clips, each later clip's keys a step later, applied
// as one undo step; refusals apply nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_support.hpp"

namespace tools_stagger_test {

using nlohmann::json;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Drives `animate_stagger` through the tool dispatcher on an in-memory project. `SetUp` adds three
// text clips and keeps their ids, `stagger()` sends those ids with a set of keys and a step, and
// `key_times()` reads back what landed on the timeline. The clips share one start and length, so a
// difference between their key times comes from the stagger alone.
class Stagger : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* words : {"One", "Two", "Three"}) {
      const json added = qm_mcp::dispatch::call_tool(
          host_, "clip_add_text", json{{"text", words}, {"start", 0}, {"duration", 2'000'000}});
      // A fatal failure here makes GoogleTest skip the test body, so no test runs with fewer than
      // three clips.
      ASSERT_FALSE(is_error(added)) << first_text(added);
      // The order of adding is the order sent in `clip_ids`, and so decides which clip counts as
      // earlier or later.
      ids_.push_back(first_json(added).at("added_clip_ids")[0]);
    }
  }
  // The step is taken as json rather than an integer so that tests can also send a fraction or a
  // text.
  json stagger(json stagger_value,
               json keys = json::array({json{{"time", 0}, {"value", 0}},
                                        json{{"time", 500'000}, {"value", 1}}})) {
    return qm_mcp::dispatch::call_tool(host_, "animate_stagger",
                                       json{{"clip_ids", ids_},
                                            {"property", "opacity"},
                                            {"keys", std::move(keys)},
                                            {"stagger", std::move(stagger_value)}});
  }
  // Each clip's key times, in the order of `ids_`.
  std::vector<std::vector<std::int64_t>> key_times() {
    std::vector<std::vector<std::int64_t>> out;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      for (const json& id : ids_) {
        std::vector<std::int64_t> times;
        // Looking up by id keeps the result in the order of `ids_` whatever order the timeline
        // holds its clips in. A clip without keys still adds an empty list, so the result has
        // three entries here.
        for (const auto& c : d.project().timeline.clips)
          if (c.id.to_string() == id.get<std::string>())
            for (const auto& k : c.keyframes) times.push_back(k.time.us);
        out.push_back(std::move(times));
      }
      return json(nullptr);
    });
    return out;
  }
  qm_mcp::MemoryHost host_{tools_support::project_with()};
  json ids_ = json::array();
};

TEST_F(Stagger, EachLaterClipStartsOneStepLater) {
  struct Case {
    const char* name;
    json stagger;
    std::vector<std::vector<std::int64_t>> want;
  };
  // The first clip keeps 0 and 500,000. The third is two steps on: 0 + 2 × 200,000 = 400,000 and
  // 500,000 + 400,000 = 900,000, still inside its 2,000,000 length.
  const Case cases[] = {
      {"200 ms", 200'000, {{0, 500'000}, {200'000, 700'000}, {400'000, 900'000}}},
  };
  for (const Case& c : cases) {
    const json r = stagger(c.stagger);
    ASSERT_FALSE(is_error(r)) << c.name << ": " << first_text(r);
    EXPECT_FALSE(first_json(r).contains("revision")) << c.name;
    EXPECT_EQ(key_times(), c.want) << c.name;
  }
  // A fraction or a text is refused, naming the argument, and staggers nothing.
  const std::vector<std::vector<std::int64_t>> before = key_times();
  EXPECT_EQ(
      first_text(stagger(1.5)),
      "animate_stagger: stagger: invalid type: floating point `1.5`, expected a whole number");
  EXPECT_EQ(first_text(stagger("200000")),
            "animate_stagger: stagger: invalid type: string \"200000\", expected a whole number");
  // `before` holds the keys from the accepted call above, so this catches a refused call that
  // clears keys as well as one that adds them.
  EXPECT_EQ(key_times(), before);
}

TEST_F(Stagger, IsOneUndoStep) {
  ASSERT_FALSE(is_error(stagger(100'000)));
  // Index 2 is the third clip, moved by 2 × 100,000, which shows there is something on the last
  // clip to undo.
  EXPECT_EQ(key_times()[2], (std::vector<std::int64_t>{200'000, 700'000}));
  const json undone = qm_mcp::dispatch::call_tool(host_, "history_undo", json::object());
  ASSERT_FALSE(is_error(undone)) << first_text(undone);
  // A single undo must empty the three clips together; with one step per clip, two of them would
  // still have keys.
  EXPECT_EQ(key_times(), (std::vector<std::vector<std::int64_t>>{{}, {}, {}}));
}

TEST_F(Stagger, RefusalsApplyNothing) {
  // Starts from a complete set of arguments and takes one away, so the error can be blamed on that
  // argument alone.
  const auto without = [&](const char* key) {
    json args = json{{"clip_ids", ids_},
                     {"property", "opacity"},
                     {"keys", json::array({json{{"time", 0}, {"value", 1}}})},
                     {"stagger", 1}};
    args.erase(key);
    return args;
  };
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"no clips", without("clip_ids"), "clip_ids is required"},
      {"no property", without("property"), "property is required"},
      {"no keys", without("keys"), "keys is required"},
  };
  for (const Case& c : cases) {
    const json r = qm_mcp::dispatch::call_tool(host_, "animate_stagger", c.args);
    EXPECT_TRUE(is_error(r)) << c.name;
    EXPECT_EQ(first_text(r), c.error) << c.name;
  }
  // A key the command can't read stops every clip's call before any applies.
  const json bad = stagger(100'000, json::array({json{{"time", 0}, {"value", "high"}}}));
  EXPECT_TRUE(is_error(bad));
  // Pins just the tool's prefix; the rest of the message may change without breaking this test.
  EXPECT_TRUE(first_text(bad).starts_with("animate_stagger: ")) << first_text(bad);
  EXPECT_EQ(key_times(), (std::vector<std::vector<std::int64_t>>{{}, {}, {}}));
}

}  // namespace tools_stagger_test
