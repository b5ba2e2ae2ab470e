// Zoom commands: zoom_add makes one block, or touching blocks for a stepped zoom; zoom_modify
// changes one block. Both answer change lists; the document writes them and refuses overlaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace qm_core::model::zoom {
// Failures print the block as its JSON text.
[[maybe_unused]] static void PrintTo(const ZoomBlock& b, std::ostream* os) {
  *os << rec::to_text(b);
}
}  // namespace qm_core::model::zoom

namespace commands_zoom_test {

using namespace qm_test::clips;
using qm_core::Range;
using qm_core::ZoomId;
using qm_core::commands::CommandCall;
using qm_core::commands::zoom::zoom_add::ZoomAdd;
using qm_core::commands::zoom::zoom_add::ZoomStep;
using qm_core::commands::zoom::zoom_modify::ZoomModify;
using qm_core::model::zoom::ZoomBlock;
using qm_core::model::zoom::ZoomMotion;
namespace ch = qm_core::edit::change;
namespace easing = qm_core::model::animation::easing;
using json = nlohmann::json;

// NaN compares false with any bound, so a check written as "too low or too high" would let it
// through. The cases below use it where values are refused and also where they are stored within
// limits.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The two ends of the signed 64-bit count inside Time. One more microsecond past either end
// overflows, so times built from them show whether the step spacing is worked out without going
// past the end.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Shared by zoom_add and zoom_modify. It covers a start below zero as well as an empty or reversed
// range: -1 µs to 2 s, 1 to 1 and 2 to 1 all get this text, while a start at exactly 0 is
// accepted.
const std::string kRange = "a zoom needs a range after 0:00";
// One text for several placement errors. The 0.3 s gap counts between neighbouring steps and also
// from the range's start to the first step and from the last step to the range's end.
const std::string kSteps = "steps must be in order inside the zoom, at least 0.3 s apart";

inline ZoomId zid(int n) { return id_of<ZoomId>(n); }

// Takes seconds for readable cases. Where a single microsecond matters, the tests build a Range
// from Time values directly.
Range span(double from, double to) { return {secs(from), secs(to)}; }

// Fields not set here keep ZoomAdd's own defaults. The expected blocks below rely on them: target
// 0.5, 0.5, strength 1.8, no cursor following and cinematic motion.
ZoomAdd add(Range range, std::vector<ZoomStep> steps = {}) {
  ZoomAdd a;
  a.range = range;
  a.steps = std::move(steps);
  return a;
}

// Leaving out strength or motion has a meaning of its own: the block then takes the strength of
// the block before it, and its motion becomes slide.
ZoomStep step(double at, float x, float y, std::optional<float> strength = {},
              std::optional<ZoomMotion> motion = {}) {
  return {secs(at), x, y, strength, motion};
}

// A block as zoom_add makes it, with a nil id.
ZoomBlock made(Range range, float x, float y, float strength, bool follow, ZoomMotion motion,
               std::optional<float> entry = {}, std::optional<float> exit = {}) {
  // The curves and blur are not parameters and stay at ZoomBlock's defaults, so a comparison with
  // this block expects zoom_add to leave them alone too.
  ZoomBlock b;
  b.range = range;
  b.target_x = x;
  b.target_y = y;
  b.strength = strength;
  b.follow_cursor = follow;
  b.motion = motion;
  // Blocks made by zoom_add are marked manual, whatever their other values are.
  b.manual = true;
  b.entry = entry;
  b.exit = exit;
  return b;
}

// The blocks of a zoom_add answer, in order; every change must be an added zoom.
std::vector<ZoomBlock> added(const Result& r) {
  // Uses EXPECT and early exits because gtest's ASSERT macros can't be used in a function that
  // returns a value. A refused call gives an empty list, so callers must check the size before
  // they index into it.
  std::vector<ZoomBlock> out;
  EXPECT_TRUE(r) << refusal(r);
  if (!r) return out;
  for (const Change& c : *r) {
    const auto* a = std::get_if<ch::ZoomAdded>(&c);
    EXPECT_NE(a, nullptr) << "not an added zoom";
    if (!a) continue;
    // An empty position means the block goes at the end of the list. The order of the changes is
    // therefore the order in which the blocks are stored.
    EXPECT_FALSE(a->at) << "new blocks are appended";
    out.push_back(a->zoom);
  }
  return out;
}

// Fresh ids, each different, then cleared so the blocks compare with the expected ones.
void expect_fresh_ids_and_clear(std::vector<ZoomBlock>& blocks) {
  // Ids are generated, so no expected value can be written down for them. The check is that none
  // is nil and none repeats within this answer; insert reports false in its second member for a
  // repeat.
  std::set<std::string> seen;
  for (ZoomBlock& b : blocks) {
    EXPECT_NE(b.id, ZoomId{});
    EXPECT_TRUE(seen.insert(b.id.to_string()).second) << "id used twice";
    // The blocks are changed in place. A caller that still needs an id has to copy it before this
    // call.
    b.id = {};
  }
}

// ---- zoom_add ----

TEST(ZoomAdd, Refusals) {
  struct Case {
    const char* name;
    ZoomAdd args;
    std::string refused;
  };
  // Takes the ZoomAdd by value and returns the edited copy, so a table row can set extra fields
  // within a single expression.
  const auto with = [](ZoomAdd a, const std::function<void(ZoomAdd&)>& fn) {
    fn(a);
    return a;
  };
  const Case cases[] = {
      {"range from -1 µs", add({Time{-1}, secs(2)}), kRange},
      {"range ending at its start", add(span(1, 1)), kRange},
      {"range ending before its start", add(span(2, 1)), kRange},
      {"the range is checked before the values",
       with(add({Time{-1}, secs(2)}), [](ZoomAdd& a) { a.strength = 9; }), kRange},
      {"strength below 1", with(add(span(0, 2)), [](ZoomAdd& a) { a.strength = 0.99f; }),
       "strength must be 1–4 (got 0.99)"},
      {"target_x above 1", with(add(span(0, 2)), [](ZoomAdd& a) { a.target_x = 1.01f; }),
       "target_x must be 0–1 (got 1.01)"},
      {"target_y NaN", with(add(span(0, 2)), [](ZoomAdd& a) { a.target_y = kNaN; }),
       "target_y must be 0–1 (got NaN)"},
      {"strength is checked before the targets",
       with(add(span(0, 2)),
            [](ZoomAdd& a) {
              // Both values are out of range, but the expected text names only strength, which
              // fixes the order of the two checks.
              a.strength = 5;
              a.target_x = 2;
            }),
       "strength must be 1–4 (got 5)"},
      {"the zoom's values before its steps",
       with(add(span(0, 3), {step(2, 0.5f, 0.5f), step(1, 0.5f, 0.5f)}),
            [](ZoomAdd& a) { a.target_x = -1; }),
       "target_x must be 0–1 (got -1)"},
      {"a step 0.25 s before the end", add(span(0, 3), {step(2.75, 0.5f, 0.5f)}), kSteps},
      {"steps out of time order", add(span(0, 3), {step(2, 0.5f, 0.5f), step(1, 0.5f, 0.5f)}),
       kSteps},
      {"a step at the range's start", add(span(1, 3), {step(1, 0.5f, 0.5f)}), kSteps},
      {"a step just under 0.3 s after the one before",
       add(span(0, 3), {step(1, 0.5f, 0.5f), step(1.299999, 0.5f, 0.5f)}), kSteps},
      {"a step before the range", add(span(1, 3), {step(0.5, 0.5f, 0.5f)}), kSteps},
      {"a step after the range", add(span(0, 3), {step(4, 0.5f, 0.5f)}), kSteps},
      {"a step with strength 5", add(span(0, 3), {step(1.5, 0.5f, 0.5f, 5.0f)}),
       "strength must be 1–4 (got 5)"},
      {"a step's target_y", add(span(0, 3), {step(1.5, 0.5f, 1.5f)}),
       "target_y must be 0–1 (got 1.5)"},
      {"a step's place before its values", add(span(0, 3), {step(2.9, 0.5f, 1.5f, 5.0f)}), kSteps},
      {"an earlier step's values before a later step's place",
       add(span(0, 3), {step(1, 0.5f, 0.5f, 0.5f), step(1.1, 0.5f, 0.5f)}),
       "strength must be 1–4 (got 0.5)"},
      // Steps at the ends of time, where differences from the cut points would wrap.
      {"a step at the earliest time", add({Time{1000}, secs(2)}, {{Time{kMin}, 0.5f, 0.5f}}),
       kSteps},
      {"a step at the latest time", add({Time{0}, Time{kMax}}, {{Time{kMax}, 0.5f, 0.5f}}), kSteps},
      {"a step just under 0.3 s before the latest end",
       add({Time{kMax - 1'000'000}, Time{kMax}}, {{Time{kMax - 299'999}, 0.5f, 0.5f}}), kSteps},
  };
  const Project p = project({});
  // The same project serves all the cases, since a refused call has nothing to write and p is
  // const.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

// A zoom with n steps becomes n + 1 blocks, each ending where the next one starts. The first takes
// the zoom's own values and each later one takes its step's. The tables compare whole blocks, so a
// value that leaks from one block to another shows up.
TEST(ZoomAdd, BlocksTouchAndTakeTheirValuesFromTheZoomAndItsSteps) {
  struct Case {
    const char* name;
    ZoomAdd args;
    std::vector<ZoomBlock> want;
  };
  // Cut at 1.5 s, this gives 0–1.5 and 1.5–3. The second block inherits strength 2.5 but neither
  // the cursor following nor the snap motion, which belong to the first block only.
  ZoomAdd snap = add(span(0, 3), {step(1.5, 0.2f, 0.3f)});
  snap.strength = 2.5f;
  snap.follow_cursor = true;
  snap.motion = ZoomMotion::snap;
  snap.entry = 0.4f;
  snap.exit = 0.6f;

  // Strength carries over from the previous block, not from the zoom: the blocks get 1.8, 3.0, 3.0
  // and 1.0. The step at 1.3 s comes exactly 300,000 µs after the one at 1 s, the smallest gap
  // allowed.
  ZoomAdd chain = add(span(0, 3), {step(1, 0.1f, 0.2f, 3.0f, ZoomMotion::cut),
                                   step(1.3, 0.3f, 0.4f), step(2, 0.5f, 0.6f, 1.0f)});
  chain.exit = 1.0f;

  ZoomAdd one = add(span(0, 2));
  one.entry = 0.4f;
  one.exit = 0.6f;

  // The last block is exactly 300,000 µs long and ends at the largest time. A check that added 0.3
  // s to a time near this end could overflow; the refusal table has the same layout with 299,999
  // µs.
  ZoomAdd latest = add({Time{0}, Time{kMax}}, {{Time{kMax - 300'000}, 1, 0}});

  const Case cases[] = {
      {"no steps: one block with entry and exit as given",
       one,
       {made(span(0, 2), 0.5f, 0.5f, 1.8f, false, ZoomMotion::cinematic, 0.4f, 0.6f)}},
      {"one step: entry on the first, exit on the last, the step slides",
       snap,
       {made(span(0, 1.5), 0.5f, 0.5f, 2.5f, true, ZoomMotion::snap, 0.4f),
        made(span(1.5, 3), 0.2f, 0.3f, 2.5f, false, ZoomMotion::slide, {}, 0.6f)}},
      {"steps exactly 0.3 s apart; a step without strength takes the block before's",
       chain,
       {made(span(0, 1), 0.5f, 0.5f, 1.8f, false, ZoomMotion::cinematic),
        made(span(1, 1.3), 0.1f, 0.2f, 3.0f, false, ZoomMotion::cut),
        made(span(1.3, 2), 0.3f, 0.4f, 3.0f, false, ZoomMotion::slide),
        made(span(2, 3), 0.5f, 0.6f, 1.0f, false, ZoomMotion::slide, {}, 1.0f)}},
      {"first step exactly 0.3 s after the start, last exactly 0.3 s before the end",
       add(span(1, 3), {step(1.3, 0, 1), step(2.7, 1, 0)}),
       {made(span(1, 1.3), 0.5f, 0.5f, 1.8f, false, ZoomMotion::cinematic),
        made(span(1.3, 2.7), 0, 1, 1.8f, false, ZoomMotion::slide),
        made(span(2.7, 3), 1, 0, 1.8f, false, ZoomMotion::slide)}},
      {"a step 0.3 s before the latest time",
       latest,
       {made({Time{0}, Time{kMax - 300'000}}, 0.5f, 0.5f, 1.8f, false, ZoomMotion::cinematic),
        made({Time{kMax - 300'000}, Time{kMax}}, 1, 0, 1.8f, false, ZoomMotion::slide)}},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZoomBlock> got = added(run(p, c.args));
    // Must run before the comparison, because the expected blocks hold nil ids.
    expect_fresh_ids_and_clear(got);
    EXPECT_EQ(got, c.want);
  }
}

// zoom_add keeps given times within 0.05 to 5 seconds instead of refusing them. Zero, negative
// numbers and NaN end up at 0.05, which differs from zoom_modify, where they clear the stored
// time.
TEST(ZoomAdd, EntryAndExitAreStoredInsideTheirRange) {
  struct Case {
    float given, stored;
  };
  const Case cases[] = {{0, 0.05f}, {-1, 0.05f}, {0.05f, 0.05f}, {0.3f, 0.3f}, {5, 5},
                        {9, 5},     {kInf, 5},   {-kInf, 0.05f}, {kNaN, 0.05f}};
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // The range is only 2 s long, yet 5 is still stored for the larger inputs: the limits don't
    // depend on the block's length.
    ZoomAdd a = add(span(0, 2));
    a.entry = c.given;
    a.exit = c.given;
    const std::vector<ZoomBlock> got = added(run(p, a));
    ASSERT_EQ(got.size(), 1u);
    // The field is optional, and an empty optional never equals a number, so this also proves that
    // a value was stored.
    EXPECT_EQ(got[0].entry, c.stored);
    EXPECT_EQ(got[0].exit, c.stored);
  }
  // Left out stays left out: the motion's own times apply.
  const std::vector<ZoomBlock> plain = added(run(p, add(span(0, 2), {step(1, 0.5f, 0.5f)})));
  ASSERT_EQ(plain.size(), 2u);
  // Checks both blocks, since entry could only land on the first and exit on the last.
  for (const ZoomBlock& b : plain) {
    EXPECT_FALSE(b.entry);
    EXPECT_FALSE(b.exit);
  }
}

// ---- zoom_modify ----

// A cinematic block that holds every optional value: blur off (not the motion's own).
ZoomBlock stored_block() {
  // The optional fields are all filled so that a test can see which ones an edit clears and which
  // it leaves. A field that started empty would look the same either way.
  ZoomBlock b;
  b.id = zid(1);
  b.range = span(1, 3);
  b.target_x = 0.25f;
  b.target_y = 0.75f;
  b.strength = 2;
  b.follow_cursor = true;
  b.motion = ZoomMotion::cinematic;
  b.manual = true;
  b.entry = 0.4f;
  b.exit = 0.6f;
  b.entry_easing = easing::BackOut{};
  b.exit_easing = easing::Linear{};
  // Cinematic blurs by default, so false is a real override and has to be stored. True would match
  // the motion and be stored as empty.
  b.blur = false;
  return b;
}

// Puts the blocks straight into the timeline without going through a command. Tests can therefore
// start from values that zoom_add would refuse, such as strength 0.
Project with_zooms(std::vector<ZoomBlock> zooms) {
  Project p = project({});
  p.timeline.zooms = std::move(zooms);
  return p;
}

// Each case edits a copy of stored_block() and describes the expected result as changes to that
// same starting block, so fields a case doesn't mention must come out unchanged.
TEST(ZoomModify, EachFieldAndItsRules) {
  using Edit = std::function<void(ZoomModify&)>;
  using Block = std::function<void(ZoomBlock&)>;
  struct Case {
    const char* name;
    Edit args;
    Block want;           // what changes in the stored block
    std::string refused;  // "" when accepted
    // An empty function by default; the loop tests for that before calling it, so most rows can
    // leave it out.
    Block start = {};     // changes to the stored block before the edit
  };
  // In refused rows this is only a placeholder, because the loop moves on before it would be
  // applied.
  const Block same = [](ZoomBlock&) {};
  const Case cases[] = {
      {"only the id", [](ZoomModify&) {}, same, ""},
      {"range replaces both ends", [](ZoomModify& m) { m.range = span(4, 6.5); },
       [](ZoomBlock& b) { b.range = span(4, 6.5); }, ""},
      {"range from -1 µs", [](ZoomModify& m) { m.range = Range{Time{-1}, secs(2)}; }, same, kRange},
      {"range ending at its start", [](ZoomModify& m) { m.range = span(2, 2); }, same, kRange},
      {"the range is checked before the values",
       [](ZoomModify& m) {
         m.range = span(2, 1);
         m.strength = 9;
       },
       same, kRange},
      {"strength, targets and cursor replace",
       [](ZoomModify& m) {
         m.strength = 4;
         m.target_x = 0;
         m.target_y = 1;
         m.follow_cursor = false;
       },
       [](ZoomBlock& b) {
         b.strength = 4;
         b.target_x = 0;
         b.target_y = 1;
         b.follow_cursor = false;
       },
       ""},
      {"strength 4.5", [](ZoomModify& m) { m.strength = 4.5f; }, same,
       "strength must be 1–4 (got 4.5)"},
      {"target_x below 0", [](ZoomModify& m) { m.target_x = -0.1f; }, same,
       "target_x must be 0–1 (got -0.1)"},
      {"target_y NaN", [](ZoomModify& m) { m.target_y = kNaN; }, same,
       "target_y must be 0–1 (got NaN)"},
      {"the stored values are checked too", [](ZoomModify& m) { m.follow_cursor = false; }, same,
       "strength must be 1–4 (got 0)", [](ZoomBlock& b) { b.strength = 0; }},
      {"entry 0 and exit -1 go back to the motion's own",
       [](ZoomModify& m) {
         // Zero or less means "remove" here, so the field is emptied rather than raised to 0.05.
         m.entry = 0;
         m.exit = -1;
       },
       [](ZoomBlock& b) {
         b.entry.reset();
         b.exit.reset();
       },
       ""},
      {"exit NaN goes back to the motion's own", [](ZoomModify& m) { m.exit = kNaN; },
       [](ZoomBlock& b) { b.exit.reset(); }, ""},
      {"entry 9 stores 5, exit 0.01 stores 0.05",
       [](ZoomModify& m) {
         // Positive values are limited to 0.05–5 as in zoom_add. Only zero, negative numbers and
         // NaN clear the field, so 0.01 becomes 0.05 and is kept.
         m.entry = 9;
         m.exit = 0.01f;
       },
       [](ZoomBlock& b) {
         b.entry = 5;
         b.exit = 0.05f;
       },
       ""},
      {"entry on a block without one", [](ZoomModify& m) { m.entry = 1.5f; },
       [](ZoomBlock& b) { b.entry = 1.5f; }, "", [](ZoomBlock& b) { b.entry.reset(); }},
      {"blur the motion's own is not stored", [](ZoomModify& m) { m.blur = true; },
       [](ZoomBlock& b) { b.blur.reset(); }, ""},
      {"blur off on a cinematic block is stored", [](ZoomModify& m) { m.blur = false; },
       [](ZoomBlock& b) { b.blur = false; }, "", [](ZoomBlock& b) { b.blur.reset(); }},
      {"a new motion clears blur and curve in, keeps curve out",
       [](ZoomModify& m) { m.motion = ZoomMotion::slide; },
       [](ZoomBlock& b) {
         b.motion = ZoomMotion::slide;
         b.blur.reset();
         b.entry_easing.reset();
       },
       ""},
      {"the block's own motion keeps blur, clears the curve in",
       [](ZoomModify& m) { m.motion = ZoomMotion::cinematic; },
       [](ZoomBlock& b) { b.entry_easing.reset(); }, ""},
      {"a new motion with blur unlike its own",
       [](ZoomModify& m) {
         // The given blur is compared with the new motion's default, not the old one's. Slide has
         // blur off, so true is stored; measured against cinematic it would have been dropped as
         // the default.
         m.motion = ZoomMotion::slide;
         m.blur = true;
       },
       [](ZoomBlock& b) {
         b.motion = ZoomMotion::slide;
         b.blur = true;
         b.entry_easing.reset();
       },
       ""},
      {"a new motion with blur like its own",
       [](ZoomModify& m) {
         // Whip has blur on, so true matches it and the field is left empty, even though the
         // stored block had blur off.
         m.motion = ZoomMotion::whip;
         m.blur = true;
       },
       [](ZoomBlock& b) {
         b.motion = ZoomMotion::whip;
         b.blur.reset();
         b.entry_easing.reset();
       },
       ""},
      {"a new motion with a curve in",
       [](ZoomModify& m) {
         // Changing the motion clears the old curve in, so a curve given in the same call must be
         // set after that clearing or it would be lost.
         m.motion = ZoomMotion::snap;
         m.entry_easing = easing::ExpoIn{};
       },
       [](ZoomBlock& b) {
         b.motion = ZoomMotion::snap;
         b.entry_easing = easing::ExpoIn{};
         b.blur.reset();
       },
       ""},
      {"curve out", [](ZoomModify& m) { m.exit_easing = easing::BounceOut{}; },
       [](ZoomBlock& b) { b.exit_easing = easing::BounceOut{}; }, ""},
      {"link_exit clears the curve out", [](ZoomModify& m) { m.link_exit = true; },
       [](ZoomBlock& b) { b.exit_easing.reset(); }, ""},
      {"link_exit wins over a given curve out",
       [](ZoomModify& m) {
         m.exit_easing = easing::BounceOut{};
         m.link_exit = true;
       },
       [](ZoomBlock& b) { b.exit_easing.reset(); }, ""},
      {"manual stays as it was", [](ZoomModify& m) { m.strength = 3; },
       [](ZoomBlock& b) { b.strength = 3; }, "", [](ZoomBlock& b) { b.manual = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomBlock before = stored_block();
    if (c.start) c.start(before);
    // A second block with another id is placed first in the list, so an edit that took the first
    // block instead of looking up the id would fail the comparison of before.
    ZoomBlock other = stored_block();
    other.id = zid(2);
    other.range = span(8, 9);
    const Project p = with_zooms({other, before});

    ZoomModify m;
    m.zoom_id = zid(1);
    c.args(m);
    const Result r = run(p, m);
    // Accepted cases expect an empty text, so this one line checks both outcomes. Being an ASSERT,
    // a mismatch ends the whole test and skips the remaining rows.
    ASSERT_EQ(refusal(r), c.refused);
    if (!r) continue;
    ZoomBlock want = before;
    c.want(want);
    ASSERT_EQ(r->size(), 1u) << "one change, even when nothing differs";
    const auto* e = std::get_if<ch::ZoomChanged>(&r->front());
    ASSERT_NE(e, nullptr);
    // The change carries the full block from before the edit as well as after it, so both are
    // compared whole.
    EXPECT_EQ(e->before, before);
    EXPECT_EQ(e->after, want);
  }
}

// Strength 9 is out of range too, but the expected error is about the id: the block is looked up
// before its values are checked.
TEST(ZoomModify, UnknownZoom) {
  const Project p = with_zooms({stored_block()});
  ZoomModify m;
  m.zoom_id = zid(9);
  m.strength = 9;
  const Result r = run(p, m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::not_found("zoom", zid(9)));
  EXPECT_EQ(r.error().message(), "zoom " + zid(9).to_string() + " not found");
}

// ---- through the document ----

CommandCall call_of(const std::string& text) {
  // Parses text as a caller outside C++ would send it. On failure the test is marked failed and a
  // default call is returned, so the caller carries on without reading a missing value.
  auto call = CommandCall::from_value(json::parse(text));
  EXPECT_TRUE(call) << call.error().message;
  return call ? std::move(*call) : CommandCall{};
}

// Follows one document through an add, an edit and two refused calls. The order matters: the edit
// needs the id from the add, and the overlaps need the two blocks it left. JSON times are whole
// microseconds, so 3000000 is 3 s.
TEST(ZoomCommands, JsonCallsThroughTheDocument) {
  qm_core::edit::Document doc(with_zooms({}));
  const CommandCall stepped =
      call_of(R"({"command":"zoom_add","args":{"range":{"start":0,"end":3000000},"entry":0,)"
              R"("steps":[{"at":1500000,"target_x":0.2,"target_y":0.3,"motion":"cut"}]}})");
  EXPECT_EQ(stepped.label(), "Add zoom");
  ASSERT_TRUE(doc.apply(stepped));
  std::vector<ZoomBlock> zooms = doc.project().timeline.zooms;
  ASSERT_EQ(zooms.size(), 2u);
  // Saved before the ids are cleared below. The clearing touches only the copied list, so the
  // document still knows the block by this id.
  const ZoomId first = zooms[0].id;
  expect_fresh_ids_and_clear(zooms);
  EXPECT_EQ(zooms,
            (std::vector{made(span(0, 1.5), 0.5f, 0.5f, 1.8f, false, ZoomMotion::cinematic, 0.05f),
                         made(span(1.5, 3), 0.2f, 0.3f, 1.8f, false, ZoomMotion::cut)}));

  const CommandCall modify = call_of(R"({"command":"zoom_modify","args":{"zoom_id":")" +
                                     first.to_string() + R"(","entry":0,"blur":false}})");
  EXPECT_EQ(modify.label(), "Edit zoom");
  ASSERT_TRUE(doc.apply(modify));
  const ZoomBlock& changed = doc.project().timeline.zooms[0];
  // Zero was sent both times with opposite results: zoom_add stored 0.05, and zoom_modify has now
  // removed it.
  EXPECT_FALSE(changed.entry);
  EXPECT_EQ(changed.blur, false);
  EXPECT_EQ(changed.range, span(0, 1.5));

  // Blocks may not overlap: the project check refuses and nothing is written.
  const Project before = doc.project();
  // The new 2.5–4 block would cover the last half second of the existing 1.5–3 block.
  auto overlap = doc.apply(CommandCall(add(span(2.5, 4))));
  ASSERT_FALSE(overlap);
  EXPECT_EQ(overlap.error().message(), "zoom blocks can't overlap");
  EXPECT_TRUE(doc.project() == before);
  // The same rule applies to an edit: stretching the first block to 0–2 runs into the second,
  // which starts at 1.5 s.
  auto grown = doc.apply(CommandCall(ZoomModify{.zoom_id = first, .range = span(0, 2)}));
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error().message(), "zoom blocks can't overlap");
  EXPECT_TRUE(doc.project() == before);
  // One step for the stepped add, although it made two blocks, and one for the edit. The two
  // refused calls leave no step behind.
  EXPECT_EQ(doc.undo_steps().size(), 2u);
}

// ---- apply, undo, redo ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

Project no_zooms() { return with_zooms({}); }
Project one_zoom() { return with_zooms({stored_block()}); }

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"zoom_add_one_block", no_zooms,
       [] {
         ZoomAdd a = add(span(0, 2));
         a.entry = 0.4f;
         return std::vector{command(a)};
       }},
      {"zoom_add_in_steps", one_zoom,
       [] {
         // The range 4–7 stays clear of the stored block at 1–3. It splits into 4–5, 5–6 and 6–7,
         // and the last block has no strength of its own, so it takes 3.0 from the one before.
         return std::vector{command(add(
             span(4, 7), {step(5, 0.2f, 0.2f, 3.0f), step(6, 0.8f, 0.8f, {}, ZoomMotion::cut)}))};
       }},
      {"zoom_modify", one_zoom,
       [] {
         // Slide clears the stored blur and curve in, and link_exit clears the curve out, so undo
         // has three removed values to bring back besides the old strength and motion.
         return std::vector{command(ZoomModify{
             .zoom_id = zid(1), .strength = 3.5f, .motion = ZoomMotion::slide, .link_exit = true})};
       }},
      // The block moves out of the way, then a new one takes its old place.
      {"zoom_modify_then_zoom_add", one_zoom,
       [] {
         // The order is required: the stored block sits at 1–3, so adding a block there first
         // would be refused as an overlap.
         return std::vector{command(ZoomModify{.zoom_id = zid(1), .range = span(5, 6)}),
                            command(add(span(1, 3)))};
       }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(ZoomCommands, rows);

}  // namespace commands_zoom_test
