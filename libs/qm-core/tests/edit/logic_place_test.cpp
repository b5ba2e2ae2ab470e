// Placing new clips on their track, and the colour texts the adding commands accept.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "qm/core/logic/place.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_place_test {

using namespace qm_test::logic;
namespace logic = qm_core::logic;

// Turns a result into text, "ok" or the error message, so one comparison covers both outcomes.
template <class R>
std::string why(const R& r) {
  return r ? "ok" : r.error().message();
}

// Reads the lane from the first change. It throws if the list is empty or that change is not a
// ClipAdded.
std::uint16_t placed_lane(const qm_core::edit::ChangeList& changes) {
  return std::get<qm_core::edit::change::ClipAdded>(changes.at(0)).clip.lane_index;
}

TEST(LogicPlace, NewClipGoesAboveWhatOverlapsIt) {
  // The new clip covers 2–4 s. Only the lane 0 clip (3–5 s) overlaps it; lane 1 ends at 1 s and
  // lane 5 at 2 s. One above lane 0 is lane 1, and the lane 7 that the clip itself asks for is not
  // used.
  auto p = project_with(
      {clip_on(TrackKind::Titles, 0, s(3), s(2)), clip_on(TrackKind::Titles, 1, s(0), s(1)),
       clip_on(TrackKind::Titles, 5, s(0), s(2))});  // ends where the new one starts
  const Clip fresh = clip_on(TrackKind::Titles, 7, s(2), s(2));
  auto placed = logic::place_new_clip(p, fresh);
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->size(), 1u);
  EXPECT_EQ(placed_lane(*placed), 1);
  p.timeline.lanes.push_back(locked_lane(TrackKind::Titles, 1));
  // The earlier call only returned its changes and added nothing to p, so it is the lock on lane 1
  // that moves the clip to lane 2.
  EXPECT_EQ(placed_lane(*logic::place_new_clip(p, fresh)), 2);
  EXPECT_EQ(placed_lane(*logic::place_new_clip(p, clip_on(TrackKind::Music, 3, s(2), s(2)))), 0);
}

TEST(LogicPlace, BadSpansAreRefused) {
  const auto p = project_with({});
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::string span = "start must be ≥ 0 and duration positive";
  EXPECT_EQ(why(logic::place_new_clip(p, clip_on(TrackKind::Titles, 0, s(0), Time{}))), span);
  EXPECT_EQ(why(logic::place_new_clip(p, clip_on(TrackKind::Titles, 0, us(-1), s(1)))), span);
  // The limit is inclusive: a start of max − 2 with a duration of 2 ends exactly at the limit and
  // is accepted, while a start at max would overflow when 2 is added.
  EXPECT_EQ(why(logic::place_new_clip(p, clip_on(TrackKind::Titles, 0, Time{max}, us(2)))),
            "start (9223372036854775807) + duration (2) is past the last time a clip can end "
            "(9223372036854775807 µs)");
  EXPECT_EQ(why(logic::place_new_clip(p, clip_on(TrackKind::Titles, 0, Time{max - 2}, us(2)))),
            "ok");
}

TEST(LogicPlace, HexColours) {
  struct Row {
    const char* text;
    bool alpha;
    const char* expected;
  };
  // The leading # may be left out, and the result has it along with upper-case digits. Eight
  // digits pass only when alpha is allowed, and the error mentions the eight-digit form only then.
  // Short forms such as #FFF are refused either way.
  const Row rows[] = {
      {"ff5a36", false, "#FF5A36"},
      {"#aBc123", false, "#ABC123"},
      {"#FF5A3680", true, "#FF5A3680"},
      {"#FF5A3680", false, "#FF5A3680 isn't a colour like #FF5A36"},
      {"#FFF", true, "#FFF isn't a colour like #FF5A36 or #FF5A3680"},
      {"##FF5A36", false, "##FF5A36 isn't a colour like #FF5A36"},
      {"#GG5A36", false, "#GG5A36 isn't a colour like #FF5A36"},
  };
  for (const Row& r : rows) {
    auto c = logic::parse_hex_colour(r.text, r.alpha);
    EXPECT_EQ(c ? *c : c.error().message(), r.expected) << r.text;
  }
}

TEST(LogicPlace, RecipeColours) {
  auto colour = [](std::optional<std::string_view> t, std::string_view d) {
    auto c = logic::recipe_colour(t, d);
    return c ? *c : c.error().message();
  };
  // Unlike parse_hex_colour, this keeps the letter case, requires the # and accepts eight digits
  // without being told to. Spaces around the text are trimmed, and a blank or absent text falls
  // back to the default.
  EXPECT_EQ(colour("#ff5a36", "#000000"), "#ff5a36");
  EXPECT_EQ(colour("  #ff5a36aa ", "#000000"), "#ff5a36aa");
  EXPECT_EQ(colour("   ", "#123456"), "#123456");
  EXPECT_EQ(colour(std::nullopt, "#123456"), "#123456");
  EXPECT_EQ(colour("ff5a36", "#000000"), "colour ff5a36 isn't #RRGGBB or #RRGGBBAA");
  EXPECT_EQ(colour(std::nullopt, ""), "colour  isn't #RRGGBB or #RRGGBBAA");
}

TEST(LogicPlace, LanePosition) {
  // Titles 1 is listed twice to show that the first position, 1, is returned. A lane that is not
  // in the stack has no position, rather than one at the end.
  const std::vector<model::timeline::LaneKey> stack = {
      {TrackKind::Screen, 0}, {TrackKind::Titles, 1}, {TrackKind::Titles, 1}};
  EXPECT_EQ(logic::lane_position(stack, clip_on(TrackKind::Titles, 1, s(0), s(1))), 1u);
  EXPECT_FALSE(logic::lane_position(stack, clip_on(TrackKind::Titles, 0, s(0), s(1))));
}

}  // namespace logic_place_test
