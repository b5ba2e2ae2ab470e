/*
 * Checks the rules that zoom blocks and markers keep when a timeline is edited, and the texts and
 * JSON that go with them. Most tests run a table of cases through one function and compare the
 * outcome with a complete expected value. The zoom functions append their edits to a list of
 * change records, so the tests look at which records appear and in what order, while marker_add
 * answers with either a list of changes or an error. The last tests turn to the record layer:
 * which keys must be present, and that reading checks no ranges.
 */
#include <cmath>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/api.hpp"
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"
#include "logic/zooms.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
namespace edit = qm_core::edit;
namespace zoom = qm_core::model::zoom;
namespace marker = qm_core::model::marker;
namespace animation = qm_core::model::animation;
using json = nlohmann::json;
using qm_core::MarkerId;
using qm_core::Range;
using qm_core::Time;
using qm_core::ZoomId;
using qm_core::commands::marker::marker_add::MarkerAdd;
using zoom::TimeSpan;
using zoom::ZoomBlock;

// marker_add's body reads nothing of the project.
qm_core::commands::Result add_marker(const MarkerAdd& args) {
  return qm_core::commands::marker::marker_add::run(qm_core::model::project::Project{}, args);
}

// NaN compares false with every number, so a check written as "below the minimum or above the
// maximum" would let it through. The tables below use it to hold the range check to refusing it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Seconds to whole microseconds. Rounding matters because a decimal such as 1.1 has no exact
// double: a product just under 1100000 would lose a microsecond if it were truncated, and the
// exact comparisons below would fail.
Time s(double secs) { return Time{static_cast<std::int64_t>(std::llround(secs * 1e6))}; }

// Each block built here has the same id, so the tests tell blocks apart by range and by place in
// the list. The optional fields are filled with distinct values so that one lost or swapped while
// a block is copied shows up in a whole-block comparison.
ZoomBlock block(double from, double to) {
  return ZoomBlock{
      .id = *ZoomId::parse("3c1d2e3f-4a5b-4c6d-8e7f-a1b2c3d4e5f6"),
      .range = {s(from), s(to)},
      .target_x = 0.25f,
      .target_y = 0.75f,
      .strength = 2.5f,
      .follow_cursor = true,
      .motion = zoom::ZoomMotion::snap,
      .manual = true,
      .entry = 0.4f,
      .exit = 0.6f,
      .entry_easing = animation::easing::BackOut{},
      .exit_easing = animation::easing::CubicBezier{0.1f, 0.2f, 0.3f, 1},
      .blur = false,
  };
}

// ---- error texts ----

TEST(EditErrors, NumbersAsText) {
  struct Case {
    std::string got, want;
  };
  // Numbers are written with the fewest digits that still identify them in their own type, and
  // never with an exponent: 1e-7f becomes 0.0000001. Negative zero keeps its sign. The 64-bit
  // integers must not pass through a double, which could not hold 18446744073709551615 exactly.
  const Case cases[] = {
      {edit::number_text(2.5f), "2.5"},
      {edit::number_text(5.0f), "5"},
      {edit::number_text(-0.1f), "-0.1"},
      {edit::number_text(0.99f), "0.99"},
      {edit::number_text(1.01f), "1.01"},
      {edit::number_text(-0.0f), "-0"},
      {edit::number_text(kNaN), "NaN"},
      {edit::number_text(kInf), "inf"},
      {edit::number_text(-kInf), "-inf"},
      {edit::number_text(1e-7f), "0.0000001"},
      {edit::number_text(3e10f), "30000000000"},
      {edit::number_text(100.0f), "100"},
      {edit::number_text(123.456f), "123.456"},
      {edit::number_text(-1.5e-5f), "-0.000015"},
      {edit::number_text(1e-45f), "0.000000000000000000000000000000000000000000001"},
      {edit::number_text(1e21), "1000000000000000000000"},
      {edit::number_text(1.2), "1.2"},
      {edit::number_text(0.1 + 0.2), "0.30000000000000004"},
      {edit::number_text(std::int64_t{-40}), "-40"},
      {edit::number_text(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(EditErrors, MessagesAndJson) {
  // The limits and the value become text when the error is made, which is why the JSON further
  // down holds "0", "7" and "9" as strings and not as numbers.
  const auto ints = edit::CoreError::out_of_range("variants", 0, 7, 9);
  EXPECT_EQ(ints.message(), "variants must be 0–7 (got 9)");
  EXPECT_EQ(edit::CoreError::out_of_range("duration", 1.0, 4.0, 1.5).message(),
            "duration must be 1–4 (got 1.5)");
  // The value has to be turned into text as a float. Widened to a double first, 1.2f would read
  // 1.2000000476837158.
  EXPECT_EQ(edit::CoreError::out_of_range("opacity", 0, 1, 1.2f).message(),
            "opacity must be 0–1 (got 1.2)");
  EXPECT_EQ(rec::to_text(ints),
            R"({"code":"out_of_range","field":"variants","min":"0","max":"7","got":"9"})");

  // This kind of error has no field or limits: its reason is the whole message, and the JSON holds
  // just the code and the reason.
  const auto bad = edit::CoreError::invalid("roll needs two touching clips");
  EXPECT_EQ(bad.message(), "roll needs two touching clips");
  EXPECT_EQ(rec::to_text(bad), R"({"code":"invalid","reason":"roll needs two touching clips"})");
}

// ---- zoom values ----

TEST(ZoomValues, StrengthThenTargetsFirstFailureWins) {
  struct Case {
    float strength, x, y;
    std::optional<edit::error::OutOfRange> want;
  };
  // Both ends of each range are allowed, and -0 passes as equal to 0. Where several values are
  // bad, the order strength, target_x, target_y decides which is reported: {4.5, 2, 2} names the
  // strength, and {2, -0.1, 5} names target_x although target_y is out of range as well.
  const Case cases[] = {
      {1, 0, 0, std::nullopt},
      {4, 1, 1, std::nullopt},
      {2, -0.0f, 0.5f, std::nullopt},
      {0.99f, 0.5f, 0.5f, edit::error::OutOfRange{"strength", "1", "4", "0.99"}},
      {4.5f, 2, 2, edit::error::OutOfRange{"strength", "1", "4", "4.5"}},
      {kNaN, 0.5f, 0.5f, edit::error::OutOfRange{"strength", "1", "4", "NaN"}},
      {kInf, 0.5f, 0.5f, edit::error::OutOfRange{"strength", "1", "4", "inf"}},
      {2, 1.01f, 0.5f, edit::error::OutOfRange{"target_x", "0", "1", "1.01"}},
      {2, -0.1f, 5, edit::error::OutOfRange{"target_x", "0", "1", "-0.1"}},
      {2, kNaN, 0.5f, edit::error::OutOfRange{"target_x", "0", "1", "NaN"}},
      {2, 0.5f, 1.01f, edit::error::OutOfRange{"target_y", "0", "1", "1.01"}},
      {2, 0.5f, -kInf, edit::error::OutOfRange{"target_y", "0", "1", "-inf"}},
  };
  for (const Case& c : cases) {
    const auto got = zoom::check_zoom_values(c.strength, c.x, c.y);
    if (!c.want) {
      EXPECT_EQ(got, std::nullopt) << c.strength << " " << c.x << " " << c.y;
      continue;
    }
    // Stops the test here on an empty result, since the next line dereferences it.
    ASSERT_TRUE(got) << c.strength << " " << c.x << " " << c.y;
    EXPECT_EQ(*got, edit::CoreError(*c.want));
  }
  EXPECT_EQ(zoom::check_zoom_values(0.99f, 0.5f, 0.5f)->message(),
            "strength must be 1–4 (got 0.99)");
}

// ---- split at a cut ----

TEST(ZoomSplit, CutsOnlyWithRoomOnBothSides) {
  const ZoomBlock z = block(1, 3);
  struct Case {
    double at;
    bool splits;
  };
  // Each half must keep at least 0.2 s. In a block from 1 to 3, a cut at 1.2 leaves exactly 0.2 s
  // before it and is made, while 1.19 leaves 0.19 s and is not; 2.8 and 2.9 show the same at the
  // other end. A cut on an edge or outside the block changes nothing.
  const Case cases[] = {{2, true},     {1.1, false}, {2.9, false}, {1.2, true}, {2.8, true},
                        {1.19, false}, {5, false},   {0.5, false}, {1, false},  {3, false}};
  for (const Case& c : cases) {
    std::vector<edit::Change> out;
    qm_core::logic::split_zooms_at(std::span(&z, 1), s(c.at), out);
    // A cut gives two records, one for the shortened block and one for the new block after it. A
    // refused cut gives none, not even an unchanged one.
    EXPECT_EQ(out.size(), c.splits ? 2u : 0u) << c.at;
  }
}

TEST(ZoomSplit, SecondHalfContinuesAsAStep) {
  const ZoomBlock z = block(1, 3);
  const ZoomBlock far = block(10, 12);
  // The cut at 2 falls inside the first and third blocks and misses the one from 10 to 12, so two
  // cuts of two records each make four.
  const ZoomBlock blocks[] = {z, far, block(1.5, 2.5)};
  std::vector<edit::Change> out;
  qm_core::logic::split_zooms_at(blocks, s(2), out);
  ASSERT_EQ(out.size(), 4u);

  // The original block keeps its id and all its settings, its exit included; just its end moves to
  // the cut. The record holds the block before and after the edit.
  ZoomBlock first = z;
  first.range.end = s(2);
  EXPECT_EQ(out[0], edit::Change(edit::change::ZoomChanged{z, first}));

  const auto* added = std::get_if<edit::change::ZoomAdded>(&out[1]);
  ASSERT_NE(added, nullptr);
  ZoomBlock second = added->zoom;
  // The new half needs an id of its own, or later edits could not tell it from the block it was
  // cut from.
  EXPECT_NE(second.id, z.id);
  EXPECT_FALSE(second.id.uuid.is_nil());
  EXPECT_EQ(second.range, (Range{s(2), s(3)}));
  // The second half starts where the first one stops, so it loses its own entry time and easing,
  // and its motion turns from snap to slide.
  EXPECT_EQ(second.entry, std::nullopt);
  EXPECT_EQ(second.entry_easing, std::nullopt);
  EXPECT_EQ(second.motion, zoom::ZoomMotion::slide);
  // Everything else is the first block's.
  ZoomBlock want = z;
  // The new id can't be known beforehand, so it is copied from the result; the checks above have
  // already covered it. Comparing whole blocks then proves that fields such as the exit, the
  // target and the blur came across unchanged.
  want.id = second.id;
  want.range = second.range;
  want.entry.reset();
  want.entry_easing.reset();
  want.motion = zoom::ZoomMotion::slide;
  EXPECT_EQ(second, want);

  // The third block is cut too, in list order, with an id of its own.
  ASSERT_TRUE(std::holds_alternative<edit::change::ZoomChanged>(out[2]));
  const auto* third = std::get_if<edit::change::ZoomAdded>(&out[3]);
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third->zoom.id, second.id);
}

// ---- taking time out ----

TEST(ZoomRipple, RemovedTimeBetweenKeptSpans) {
  using Spans = std::vector<TimeSpan>;
  struct Case {
    Spans kept, removed;
  };
  // A span is a start and a length, so {2, 2} covers 2 to 4. The kept spans may come in any order
  // and may overlap. With 0–3, 1–2 and 5–6 kept, the gap has to be measured from 3, the furthest
  // end so far, and not from 2, the end of the latest span, which gives {3, 2}. Time before the
  // first kept span counts as removed; time after the last one is not reported.
  const Case cases[] = {
      {{}, {}},
      {{{s(1), s(1)}, {s(4), s(1)}}, {{s(0), s(1)}, {s(2), s(2)}}},
      {{{s(4), s(1)}, {s(1), s(1)}}, {{s(0), s(1)}, {s(2), s(2)}}},
      {{{s(1), s(2)}, {s(4), s(1)}}, {{s(0), s(1)}, {s(3), s(1)}}},
      {{{s(0), s(2)}, {s(2), s(1)}}, {}},
      {{{s(0), s(3)}, {s(1), s(1)}, {s(5), s(1)}}, {{s(3), s(2)}}},
      {{{s(2), s(1)}, {s(2), s(4)}, {s(7), s(1)}}, {{s(0), s(2)}, {s(6), s(1)}}},
      {{{s(2), s(4)}, {s(2), s(1)}, {s(7), s(1)}}, {{s(0), s(2)}, {s(6), s(1)}}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(zoom::removed_time_between(cases[i].kept), cases[i].removed) << "case " << i;
}

TEST(ZoomRipple, BlocksMoveBackOrGo) {
  // The spans taken out are 0–1 and 3–4, still in the old timeline's time. A block's edge moves
  // back by all the removed time before it, and an edge inside a removed span lands where that
  // span closes up.
  const std::vector<TimeSpan> removed = {{s(0), s(1)}, {s(3), s(1)}};
  struct Case {
    ZoomBlock z;
    std::optional<Range> moved;  // none: removed
    bool record = true;
  };
  // Take the block from 3.5 to 6. Its start lies 0.5 s into the second span, so 1.5 s has gone
  // before it and it moves to 2; its end has the full 2 s before it and moves to 4. The block from
  // 0.2 to 0.9 shrinks to nothing and is removed.
  const Case cases[] = {
      {block(2, 2.5), Range{s(1), s(1.5)}},
      {block(3.5, 6), Range{s(2), s(4)}},
      {block(3.1, 3.25), std::nullopt},
      {block(0.2, 0.9), std::nullopt},  // wholly inside a removed span
      {block(0.5, 2), Range{s(0), s(1)}},
  };
  for (const Case& c : cases) {
    std::vector<edit::Change> out;
    qm_core::logic::shift_zooms_for_removed_time(std::span(&c.z, 1), removed, out);
    ASSERT_EQ(out.size(), 1u) << c.z.range.start.us;
    // A block that survives changes in its range alone, so the expected block is the original with
    // the new range put in.
    if (c.moved) {
      ZoomBlock after = c.z;
      after.range = *c.moved;
      EXPECT_EQ(out[0], edit::Change(edit::change::ZoomChanged{c.z, after}));
    } else {
      EXPECT_EQ(out[0], edit::Change(edit::change::ZoomRemoved{c.z}));
    }
  }

  // Nothing removed before it: no record, unless it is already too short.
  const std::vector<TimeSpan> later = {{s(10), s(1)}};
  // Of these three, the first lies before the removed second and stays as it is, the second is
  // only 0.1 s long and goes although no time was taken from it, and the third moves back by 1 s.
  const ZoomBlock blocks[] = {block(1, 2), block(1, 1.1), block(11.5, 12)};
  std::vector<edit::Change> out;
  qm_core::logic::shift_zooms_for_removed_time(blocks, later, out);
  ZoomBlock shifted = blocks[2];
  shifted.range = {s(10.5), s(11)};
  EXPECT_EQ(out, (std::vector<edit::Change>{edit::change::ZoomRemoved{blocks[1]},
                                            edit::change::ZoomChanged{blocks[2], shifted}}));

  // Rippling works out the removed time from the spans that stay.
  std::vector<edit::Change> rippled;
  // Keeping 1–3 and 4–5 leaves out 0–1 and 3–4, the same spans as at the top of this test, so the
  // block from 3.5 to 6 must again end up at 2 to 4.
  const std::vector<TimeSpan> kept = {{s(1), s(2)}, {s(4), s(1)}};
  const ZoomBlock one[] = {block(3.5, 6)};
  qm_core::logic::ripple_zooms(one, kept, rippled);
  ZoomBlock after = one[0];
  after.range = {s(2), s(4)};
  EXPECT_EQ(rippled, (std::vector<edit::Change>{edit::change::ZoomChanged{one[0], after}}));
}

// ---- markers ----

MarkerAdd args(std::int64_t time, std::string title = "Intro") {
  // The time is in microseconds. The range end and the colour stay unset, so a case has to add
  // them itself.
  return MarkerAdd{
      .kind = marker::MarkerKind::chapter, .time = Time{time}, .title = std::move(title)};
}

TEST(MarkerAddCommand, ChecksInOrderWithTheirReasons) {
  struct Case {
    MarkerAdd a;
    std::optional<std::string> reason;
  };
  // Takes the arguments by value and hands back the changed copy, so that each case can stay a
  // single expression in the table.
  auto with = [](MarkerAdd a, auto set) {
    set(a);
    return a;
  };
  const std::string bad_color = "a marker's color is #RRGGBB, like #FFB020";
  // The checks run in the order time, range end, colour, and the first failure is the one
  // reported; cases with several faults pin that order down. A range must end strictly later than
  // it starts: with a start of 500, an end of 500 is refused and 501 is accepted. A colour needs
  // the # and exactly six ASCII hex digits, so full-width digits and a space after the # are
  // refused.
  const Case cases[] = {
      {args(0), std::nullopt},
      {args(-1), "markers can't sit before 0:00"},
      {with(args(-1),
            [](MarkerAdd& a) {
              a.range_end = Time{-5};
              a.color = "x";
            }),
       "markers can't sit before 0:00"},
      {with(args(500), [](MarkerAdd& a) { a.range_end = Time{500}; }),
       "a marker range must end after it starts"},
      {with(args(500),
            [](MarkerAdd& a) {
              a.range_end = Time{100};
              a.color = "x";
            }),
       "a marker range must end after it starts"},
      {with(args(500), [](MarkerAdd& a) { a.range_end = Time{501}; }), std::nullopt},
      {with(args(0), [](MarkerAdd& a) { a.color = "#ffb02"; }), bad_color},
      {with(args(0), [](MarkerAdd& a) { a.color = "ffb020"; }), bad_color},
      {with(args(0), [](MarkerAdd& a) { a.color = "#ffb02g"; }), bad_color},
      {with(args(0), [](MarkerAdd& a) { a.color = "#ffb0200"; }), bad_color},
      {with(args(0), [](MarkerAdd& a) { a.color = "# ffb020"; }), bad_color},
      {with(args(0), [](MarkerAdd& a) { a.color = ""; }), bad_color},
      {with(args(0), [](MarkerAdd& a) { a.color = "#ｆｆｂ０２０"; }), bad_color},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto got = add_marker(cases[i].a);
    if (!cases[i].reason) {
      EXPECT_TRUE(got.has_value()) << "case " << i;
      continue;
    }
    // Asking for the error of a successful result is undefined, so the test has to stop here if
    // the command went through.
    ASSERT_FALSE(got.has_value()) << "case " << i;
    EXPECT_EQ(got.error(), edit::CoreError::invalid(*cases[i].reason)) << "case " << i;
  }
}

TEST(MarkerAddCommand, CleansTitleAndColourIntoOneNewMarker) {
  struct Case {
    std::string title;
    std::optional<std::string> color;
    std::string want_title;
    std::optional<std::string> want_color;
  };
  // White space is trimmed at the ends only, Unicode spaces such as U+2003 and U+3000 included, so
  // the two spaces inside "Two  words" stay. U+200B does not count as white space and is kept. A
  // title made of spaces becomes empty and is still accepted. Colours are trimmed first and then
  // put into capitals.
  const Case cases[] = {
      {"Intro", std::nullopt, "Intro", std::nullopt},
      {"  Intro  ", "#ffb020", "Intro", "#FFB020"},
      {"   ", " #a1B2c3\t\n", "", "#A1B2C3"},
      {"\u2003Two  words\u3000", "\u00A0#0f0f0f\u2028", "Two  words", "#0F0F0F"},
      {"\u00E9t\u00E9 ", "#ABCDEF", "\u00E9t\u00E9", "#ABCDEF"},
      {"\u200BZero width", std::nullopt, "\u200BZero width", std::nullopt},
  };
  for (const Case& c : cases) {
    MarkerAdd a = args(2500000, c.title);
    a.kind = marker::MarkerKind::todo;
    a.range_end = Time{4000000};
    a.color = c.color;
    const auto got = add_marker(a);
    ASSERT_TRUE(got) << c.title;
    // Adding a marker is a single change, whatever cleaning its texts needed.
    ASSERT_EQ(got->size(), 1u);
    const auto* added = std::get_if<edit::change::MarkerAdded>(&(*got)[0]);
    ASSERT_NE(added, nullptr);
    const marker::Marker& m = added->marker;
    EXPECT_FALSE(m.id.uuid.is_nil());
    EXPECT_EQ(m.kind, marker::MarkerKind::todo);
    EXPECT_EQ(m.time, Time{2500000});
    EXPECT_EQ(m.range_end, Time{4000000});
    EXPECT_EQ(m.title, c.want_title);
    EXPECT_EQ(m.color, c.want_color);
  }
  // The same arguments twice: two markers with their own ids.
  const auto a = add_marker(args(0));
  const auto b = add_marker(args(0));
  ASSERT_TRUE(a && b);
  EXPECT_NE(std::get<edit::change::MarkerAdded>((*a)[0]).marker.id,
            std::get<edit::change::MarkerAdded>((*b)[0]).marker.id);
}

TEST(MarkerAddRecord, JsonFormsAndSchema) {
  const auto a = read_same<MarkerAdd>(R"({"kind":"note","time":5,"title":"x"})");
  EXPECT_EQ(a.range_end, std::nullopt);
  EXPECT_EQ(a.color, std::nullopt);
  // The two unset optional fields are written differently: range_end appears as null, while color
  // is left out altogether.
  EXPECT_EQ(rec::to_text(a), R"({"kind":"note","time":5,"title":"x","range_end":null})");
  EXPECT_EQ(read_same<MarkerAdd>(R"({"kind":"note","time":5,"title":"x","range_end":null})"), a);
  // A record can also be read from an array in field order, and the optional fields at its end may
  // be left off. The two-element array further down stops short of the title and is refused.
  EXPECT_EQ(read_same<MarkerAdd>(R"(["note",5,"x"])"), a);
  EXPECT_EQ(rec::to_text(MarkerAdd{.kind = marker::MarkerKind::todo,
                                   .time = Time{1},
                                   .title = "t",
                                   .range_end = Time{9},
                                   .color = "#FFFFFF"}),
            R"({"kind":"todo","time":1,"title":"t","range_end":9,"color":"#FFFFFF"})");

  expect_error<MarkerAdd>(R"({"kind":"note","time":5})", msg::missing_field("title"));
  expect_error<MarkerAdd>(R"({"kind":"note","time":1.5,"title":"x"})",
                          msg::invalid_type(msg::found_f64(1.5), "i64"));
  expect_error<MarkerAdd>(R"(["note",5])",
                          msg::invalid_length(2, "struct MarkerAdd with 5 elements"));
  // Names of kinds are matched with their case, so "Chapter" is not "chapter".
  expect_error<MarkerAdd>(R"({"kind":"Chapter","time":0,"title":""})",
                          "unknown variant `Chapter`, expected one of `chapter`, `note`, `todo`");

  const json schema = rec::root_schema<MarkerAdd>();
  EXPECT_EQ(schema["required"], json({"kind", "time", "title"}));
  EXPECT_EQ(schema["description"], "Adds a marker at a time: a point to come back to.");
  EXPECT_FALSE(schema["properties"]["color"].contains("default"));
  // Optional values carry no "default" in any schema, though the writer writes this one.
  EXPECT_FALSE(schema["properties"]["range_end"].contains("default"));
  // The second alternative in the schema is null, which matches the null that the writer puts out
  // for an unset range end.
  EXPECT_EQ(schema["properties"]["range_end"]["anyOf"][1], json({{"type", "null"}}));
}

// ---- records of the timeline ----

TEST(TimelineRecords, RequiredKeysOfZoomBlockMarkerAndRange) {
  // In these inputs just one thing is wrong at a time, so the error has to name exactly that key
  // or that motion.
  expect_error<Range>(R"({"start":0})", msg::missing_field("end"));
  expect_error<ZoomBlock>(
      R"({"id":"3c1d2e3f-4a5b-4c6d-8e7f-a1b2c3d4e5f6","range":{"start":0,"end":1},"target_x":0,)"
      R"("target_y":0,"strength":1,"follow_cursor":false,"motion":"cut"})",
      msg::missing_field("manual"));
  expect_error<ZoomBlock>(
      R"({"id":"3c1d2e3f-4a5b-4c6d-8e7f-a1b2c3d4e5f6","range":{"start":0,"end":1},"target_x":0,)"
      R"("target_y":0,"strength":1,"follow_cursor":false,"motion":"Cut","manual":true})",
      "unknown variant `Cut`, expected one of `cinematic`, `smooth`, `snap`, `whip`, `slide`, "
      "`basic`, `cut`");
  // Reading leaves values as they are: a target of 7 and a strength of 99 get in, although
  // check_zoom_values would refuse both. An explicit null for the entry reads as unset.
  const auto z = read_same<ZoomBlock>(
      R"({"id":"3c1d2e3f-4a5b-4c6d-8e7f-a1b2c3d4e5f6","range":{"start":0,"end":1},"target_x":7,)"
      R"("target_y":-1,"strength":99,"follow_cursor":false,"motion":"cut","manual":true,"entry":null})");
  EXPECT_EQ(z.strength, 99.0f);  // no range on reading
  EXPECT_EQ(z.entry, std::nullopt);
  expect_error<marker::Marker>(R"({"kind":"note","time":0,"title":""})", msg::missing_field("id"));
}

TEST(TimelineFixtures, EveryFieldFromEverySourceAndBack) {
  // The first block has its optional fields filled in and the second leaves them at their
  // defaults, so the fixture covers both forms.
  const std::vector<ZoomBlock> zooms = {
      block(1, 3),
      ZoomBlock{.id = *ZoomId::parse("4d2e3f40-5b6c-4d7e-9f80-b2c3d4e5f607"),
                .range = {s(3), s(4.5)},
                .target_x = 0.5f,
                .target_y = 0.5f,
                .strength = 1.8f,
                .motion = zoom::ZoomMotion::slide},
  };
  check_fixture("zoom_blocks", zooms);

  // The titles bring in non-ASCII punctuation, quotes, a newline and a tab, which have to come
  // through JSON escaping unchanged. The second marker has neither a range end nor a colour.
  const std::vector<marker::Marker> markers = {
      {*MarkerId::parse("5e3f4051-6c7d-4e8f-8091-c3d4e5f60718"), marker::MarkerKind::chapter,
       Time{0}, Time{12000000}, "Chapter 1 — “Setup”", "#FFB020"},
      {*MarkerId::parse("6f405162-7d8e-4f90-91a2-d4e5f6071829"), marker::MarkerKind::todo,
       Time{15500000}, std::nullopt, "fix the \"cut\"\n\tthen export", std::nullopt},
  };
  check_fixture("markers", markers);
}

}  // namespace
