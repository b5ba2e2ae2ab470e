// A 32-bit float field takes only numbers within the float range: one beyond it would become an
// infinity, which the writers write as null, so the value would be lost and every later save
// refused. Each road in is tried: JSON text, a parsed tree, buffered content and a command call.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace rec_f32_range_test {

using namespace qm_test::clips;
namespace rec = qm_core::rec;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Transform;
using ::testing::HasSubstr;

enum class Source { text, tree, content, call_text, call_tree };

const char* source_name(Source s) {
  switch (s) {
    case Source::text:
      return "text";
    case Source::tree:
      return "tree";
    case Source::content:
      return "content";
    case Source::call_text:
      return "call from text";
    case Source::call_tree:
      return "call from tree";
  }
  return "?";
}

// Reads `number` into an f32 field through `source`: a transform's width, or, for an agent's
// call, clip_add_text's size. Answers the reader's message, or "" when it read.
std::string read_through(Source source, const std::string& number) {
  const std::string record = R"({"x":0.5,"width":)" + number + "}";
  const std::string call =
      R"({"command":"clip_add_text","args":{"text":"Hi","start":0,"size":)" + number + "}}";
  auto message = [](const auto& r) { return r ? std::string() : r.error().message; };
  switch (source) {
    case Source::text:
      return message(rec::from_text<Transform>(record));
    case Source::tree: {
      auto tree = rec::parse_json(record);
      if (!tree) return "unparsed: " + tree.error().message;
      return message(rec::from_tree<Transform>(std::move(*tree)));
    }
    case Source::content: {
      auto tree = rec::parse_json(record);
      if (!tree) return "unparsed: " + tree.error().message;
      return message(rec::from_content<Transform>(rec::tree_to_content(*tree)));
    }
    case Source::call_text:
      return message(rec::from_text<CommandCall>(call));
    case Source::call_tree: {
      auto tree = rec::parse_json(call);
      if (!tree) return "unparsed: " + tree.error().message;
      return message(CommandCall::from_value(std::move(*tree)));
    }
  }
  return "?";
}

struct RangeCase {
  std::string number;
  std::string refusal;  // "" when the number reads
};

TEST(F32Range, NumbersBeyondTheFloatRangeAreRefusedOnEveryRoad) {
  const std::vector<RangeCase> cases = {
      {"1e39", "invalid value: floating point `1e39`, expected f32"},
      {"-1e39", "invalid value: floating point `-1e39`, expected f32"},
      {"1e300", "invalid value: floating point `1e300`, expected f32"},
      {"3.4028236e38", "invalid value: floating point `3.4028236e38`, expected f32"},
      // The largest float, and a number that still rounds to it, read.
      {"3.4028235e38", ""},
      {"3.40282356e38", ""},
      {"-3.4028235e38", ""},
      {"1e-50", ""},
  };
  for (Source source :
       {Source::text, Source::tree, Source::content, Source::call_text, Source::call_tree}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(source_name(source)) + ": " + c.number);
      const std::string got = read_through(source, c.number);
      if (c.refusal.empty())
        EXPECT_EQ(got, "");
      else
        EXPECT_THAT(got, HasSubstr(c.refusal));
    }
  }
}

TEST(F32Range, AReadCallWritesBackTheSameCall) {
  auto call = rec::from_text<CommandCall>(
      R"({"command":"clip_add_text","args":{"text":"Hi","start":0,"size":3.4028235e38}})");
  ASSERT_TRUE(call) << call.error().message;
  auto again = rec::from_text<CommandCall>(rec::to_text(*call));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, *call);
}

// Non-finite values can't reach a file: the readers refuse them, and an edit whose sum would
// leave the float range is refused with the same message.
TEST(F32Range, NudgingPastTheFloatRangeIsRefused) {
  namespace nudge = qm_core::commands::clip::clips_nudge;
  Project p = project({clip(1, TrackKind::Screen, 0, 2)});
  p.timeline.clips[0].keyframes.push_back(key(AnimProp::X, 0, 0.5f));
  const CommandCall huge = nudge::ClipsNudge{{cid(1)}, 3e38f, 0};

  auto once = huge.apply(p);
  ASSERT_TRUE(once) << once.error().message();
  p = applied(std::move(p), *once);
  EXPECT_EQ(p.timeline.clips[0].transform.x, 3e38f);

  auto twice = huge.apply(p);
  ASSERT_FALSE(twice);
  EXPECT_THAT(twice.error().message(), HasSubstr("expected f32"));
  EXPECT_THAT(twice.error().message(), HasSubstr("invalid value: floating point `6"));

  const CommandCall back = nudge::ClipsNudge{{cid(1)}, -3e38f, 0};
  ASSERT_TRUE(back.apply(p));
}

}  // namespace rec_f32_range_test
