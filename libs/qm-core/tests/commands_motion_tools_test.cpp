// Motion tools: keyframe locks, staggers and track mattes; adding a recipe up to its build
// (timing, box, colours, the video it needs, a sheen on text) and the placing of built layers.
// Refusal texts are what people and agents read, so they are pinned exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "commands/recipe_add_body.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"
#include "support/logic_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_motion_tools_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace err = qm_core::edit::error;
namespace model = qm_core::model;
namespace mt = qm_core::commands::clip::motion_tools;
namespace recipe = qm_core::commands::recipe;
using model::clip::StaggerOrder;
using model::effect_graph::MatteMode;
using model::motion_tools::TrackMatte;
using mt::ClipSetMatte;
using mt::KeyframeLock;
using mt::KeyRef;
using mt::StaggerApply;
using mt::StaggerBy;
using qm_core::commands::CommandCall;
using recipe::Recipe;
using recipe::RecipeAdd;

// A clip of the kind its track takes.
Clip layer(int n, TrackKind track, double start, double length, std::uint16_t lane = 0) {
  return clip(n, track, start, length, qm_test::logic::kind_for(track), lane);
}

// Takes the clip by value and returns the copy, so calls can be nested inside a project list. The
// keys replace whatever the clip had and stay in the order given; nothing here sorts them.
Clip with_keys(Clip c, std::vector<Keyframe> keys) {
  c.keyframes = std::move(keys);
  return c;
}

// A Titles clip that carries real text content. The sheen tests read and change that content
// through std::get, which would throw on a clip without it.
Clip text_layer(int n, double start, double length, std::uint16_t lane = 0) {
  Clip c = layer(n, TrackKind::Titles, start, length, lane);
  model::clip::TextContent t;
  t.text = "Hello";
  c.content = t;
  return c;
}

// Writes the matte straight into the clip without running ClipSetMatte, so a fixture can begin in
// a state that already has one. Nothing checks here that the source exists.
Clip with_matte(Clip c, int source, MatteMode mode = MatteMode::Alpha) {
  c.matte = TrackMatte{cid(source), mode};
  return c;
}

// Goes from JSON text to a command, as a caller outside the program would. On a parse error the
// test is marked as failed and a default call is returned, so the caller never dereferences an
// empty result.
CommandCall call_of(const std::string& json) {
  auto call = qm_core::rec::from_text<CommandCall>(json);
  EXPECT_TRUE(call) << (call ? std::string() : call.error().message);
  return call ? *call : CommandCall{};
}

// Keeps the order and the repeats of the change list, so one comparison against it pins which
// clips changed, how many changes there are and in what order they come. It suits lists made of
// clip changes, since each entry is read through changed().
std::vector<ClipId> ids_of(const ChangeList& list) {
  std::vector<ClipId> out;
  for (const Change& c : list) out.push_back(changed(c).after.id);
  return out;
}

// An answer that succeeded and changes nothing.
bool no_changes(const Result& r) { return r && r->empty(); }

std::string id_text(int n) { return cid(n).to_string(); }

// Whether the clip's key of that property at that time is locked; a missing key fails.
bool locked_at(const Clip& c, AnimProp p, std::int64_t ms) {
  // Property and time must both match, and the time must match exactly: 600 ms finds a key at
  // 600,000 µs and not one at 600,001 µs. The first match decides.
  for (const Keyframe& k : c.keyframes)
    if (k.property == p && k.time == Time::from_ms(ms)) return k.locked;
  // Without this failure a missing key would read as unlocked, and an EXPECT_FALSE on a mistyped
  // time would pass for the wrong reason.
  ADD_FAILURE() << "no key at " << ms << " ms";
  return false;
}

// ---- keyframe_lock ----

Project keyed_project() {
  // Clip 1 has two properties keyed at the same 600 ms, clip 2 has one property keyed at two
  // times, and clip 3 has no keys. Together they show whether a key is picked by property, by time
  // or by both. The times are in milliseconds, so 600 here is Time{600'000} in a command.
  Project p = project({with_keys(layer(1, TrackKind::Shapes, 0, 2),
                                 {key(AnimProp::Opacity, 600, 1), key(AnimProp::X, 600, 0.5f),
                                  key(AnimProp::RotateX, 900, 10)}),
                       with_keys(layer(2, TrackKind::Shapes, 0, 2, 1),
                                 {key(AnimProp::Opacity, 600, 1), key(AnimProp::Opacity, 700, 0)}),
                       layer(3, TrackKind::Shapes, 0, 2, 2),
                       with_keys(layer(4, TrackKind::Shapes, 0, 2, 3), {key(AnimProp::X, 0)})});
  // Lane 3 holds clip 4 alone, so the lock affects the locked lane case and leaves clips 1 to 3
  // editable.
  lock(p, TrackKind::Shapes, 3);
  return p;
}

// With a single clip, each key named must exist, so a wrong reference is refused. Lists of several
// clips are more lenient, as the next two tests show.
TEST(KeyframeLock, Refusals) {
  const Project p = keyed_project();
  const ClipId ghost = cid(77);
  struct Case {
    const char* name;
    KeyframeLock args;
    std::string want;
  };
  // The order of checks matters in these rows. A missing clip is reported even when the key list
  // is empty, so the lookup does not depend on there being keys to lock. In the microsecond row
  // the first reference matches and the second does not, and the whole command is refused instead
  // of locking the first key.
  const Case cases[] = {
      {"empty", {{}, std::nullopt, true}, "clip_ids must list at least one item"},
      {"missing clip",
       {{cid(1), ghost}, std::nullopt, true},
       "clip " + ghost.to_string() + " not found"},
      {"missing clip with keys",
       {{ghost}, std::vector<KeyRef>{}, true},
       "clip " + ghost.to_string() + " not found"},
      {"a microsecond off",
       {{cid(1)},
        std::vector<KeyRef>{{AnimProp::Opacity, Time{600'000}}, {AnimProp::Opacity, Time{600'001}}},
        true},
       "keyframe Opacity at 600001 µs not found"},
      {"property named in camel case",
       {{cid(1)}, std::vector<KeyRef>{{AnimProp::RotateX, Time{1}}}, true},
       "keyframe RotateX at 1 µs not found"},
      {"two-word property",
       {{cid(1)}, std::vector<KeyRef>{{AnimProp::RepeaterCopies, Time{0}}}, true},
       "keyframe RepeaterCopies at 0 µs not found"},
      {"clip without keyframes",
       {{cid(3)}, std::vector<KeyRef>{{AnimProp::X, Time{0}}}, true},
       "keyframe X at 0 µs not found"},
      {"locked lane",
       {{cid(4)}, std::nullopt, true},
       "lane Shapes #3 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(p, c.args)), c.want) << c.name;
  // The same refusal read as a typed error. The text is built from its two parts: kind "keyframe"
  // and id "Opacity at 600001 µs" give "keyframe Opacity at 600001 µs not found", so a change to
  // either part also changes the message.
  const auto r =
      run(p, KeyframeLock{{cid(1)}, std::vector<KeyRef>{{AnimProp::Opacity, Time{600'001}}}, true});
  ASSERT_FALSE(r);
  const auto* nf = r.error().as<err::NotFound>();
  ASSERT_NE(nf, nullptr);
  EXPECT_EQ(nf->kind, "keyframe");
  EXPECT_EQ(nf->id, "Opacity at 600001 µs");
}

TEST(KeyframeLock, LocksWhatIsNamedOrEverything) {
  const Project p = keyed_project();
  // Several clips: a reference that matches nothing on one of them changes nothing there.
  const KeyframeLock named{
      {cid(1), cid(2)}, std::vector<KeyRef>{{AnimProp::Opacity, Time{700'000}}}, true};
  const auto r = run(p, named);
  ASSERT_TRUE(r) << refusal(r);
  // Opacity at 700 ms exists on clip 2 and not on clip 1. Clip 1 is therefore absent from the
  // list, instead of being listed with equal before and after states.
  ASSERT_EQ(ids_of(*r), std::vector{cid(2)});
  const Clip& after = changed((*r)[0]).after;
  // The other Opacity key of the same clip stays open, so matching the property alone is not
  // enough.
  EXPECT_FALSE(locked_at(after, AnimProp::Opacity, 600));
  EXPECT_TRUE(locked_at(after, AnimProp::Opacity, 700));

  const auto all = run(p, KeyframeLock{{cid(1)}, std::nullopt, true});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  // Leaving the key list out means all keys of the clip, here three keys of three properties. That
  // differs from an empty list, which names none.
  for (const Keyframe& k : changed((*all)[0]).after.keyframes) EXPECT_TRUE(k.locked);

  // One clip, every key found: only those lock.
  const auto one =
      run(p, KeyframeLock{{cid(1)}, std::vector<KeyRef>{{AnimProp::X, Time{600'000}}}, true});
  ASSERT_TRUE(one);
  const Clip& one_after = changed((*one)[0]).after;
  // X and Opacity share the time 600 ms and only X was named, so matching the time alone is not
  // enough either.
  EXPECT_FALSE(locked_at(one_after, AnimProp::Opacity, 600));
  EXPECT_TRUE(locked_at(one_after, AnimProp::X, 600));
  EXPECT_FALSE(locked_at(one_after, AnimProp::RotateX, 900));
}

// A command with nothing to do succeeds with an empty list and is not refused. The last case names
// a key that neither clip has, and it still succeeds because two clips are given; with one clip
// the same reference would be refused.
TEST(KeyframeLock, NothingToChangeGivesAnEmptyList) {
  const Project p = keyed_project();
  const KeyframeLock cases[] = {
      {{cid(1), cid(2)}, std::nullopt, false},  // already unlocked
      {{cid(1)}, std::vector<KeyRef>{}, true},  // an empty list names none
      {{cid(3)}, std::nullopt, true},           // no keyframes at all
      {{cid(2), cid(3)}, std::vector<KeyRef>{{AnimProp::X, Time{5}}}, true},  // no match anywhere
  };
  for (const KeyframeLock& c : cases) {
    const auto r = run(p, c);
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_TRUE(r->empty());
  }
  const auto lock_all = run(p, KeyframeLock{{cid(1)}, std::nullopt, true});
  ASSERT_TRUE(lock_all) << refusal(lock_all);
  // The unlock has to run on the project with the lock applied, because on the original there
  // would be nothing to change and no first entry to read.
  const Project locked = applied(p, *lock_all);
  const auto unlock = run(locked, KeyframeLock{{cid(1)}, std::nullopt, false});
  ASSERT_TRUE(unlock);
  // Compares the whole clip and not just the flags, so locking and unlocking must bring back
  // exactly the starting clip.
  EXPECT_EQ(changed((*unlock)[0]).after, find(p, cid(1)));
}

// ---- stagger_apply ----

Project three_layers() {
  // All three layers start at 0 and end at 2 s on lanes of their own, so a difference in start
  // after a command comes from the stagger alone.
  return project({layer(1, TrackKind::Shapes, 0, 2), layer(2, TrackKind::Shapes, 0, 2, 1),
                  layer(3, TrackKind::Shapes, 0, 2, 2)});
}

TEST(StaggerApply, Refusals) {
  Project p = three_layers();
  // Layer 9 gets a lane of its own, so locking it leaves the other rows free to fail for their own
  // reasons.
  p.timeline.clips.push_back(layer(9, TrackKind::Shapes, 0, 2, 5));
  lock(p, TrackKind::Shapes, 5);
  struct Case {
    const char* name;
    StaggerApply args;
    std::string want;
  };
  // An empty list is reported before a bad offset. The offsets tested lie one microsecond outside
  // each end of the range, and the lowest 64-bit value must be printed as it is: negating it would
  // overflow.
  const Case cases[] = {
      {"empty", {{}, Time{500'000}}, "clip_ids must list at least one item"},
      {"empty before a bad offset", {{}, Time{-1}}, "clip_ids must list at least one item"},
      {"negative offset", {{cid(1)}, Time{-1}}, "offset must be 0–10000000 (got -1)"},
      {"offset over 10 s",
       {{cid(1)}, Time{10'000'001}},
       "offset must be 0–10000000 (got 10000001)"},
      {"lowest offset",
       {{cid(1)}, Time{std::numeric_limits<std::int64_t>::min()}},
       "offset must be 0–10000000 (got -9223372036854775808)"},
      {"missing clip", {{cid(1), cid(77)}, Time{500'000}}, "clip " + id_text(77) + " not found"},
      // The first layer is looked up and tested even though it does not move.
      {"locked first layer",
       {{cid(9), cid(1)}, Time{500'000}},
       "lane Shapes #5 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(p, c.args)), c.want) << c.name;
  // The bounds and the value travel in the error as text, in microseconds, so 10 s is "10000000".
  // The refusal message shows the same three numbers.
  const auto r = run(p, StaggerApply{{cid(1)}, Time{-1}});
  ASSERT_FALSE(r);
  const auto* oor = r.error().as<err::OutOfRange>();
  ASSERT_NE(oor, nullptr);
  EXPECT_EQ(oor->field, "offset");
  EXPECT_EQ(oor->min, "0");
  EXPECT_EQ(oor->max, "10000000");
  EXPECT_EQ(oor->got, "-1");
  // The upper limit itself is accepted. An offset far longer than the 2 s layers is not a refusal,
  // because the shift is capped for each layer.
  EXPECT_TRUE(run(p, StaggerApply{{cid(1), cid(2)}, Time{10'000'000}}));
}

TEST(StaggerApply, StartsEachLayerLaterInOrder) {
  const Project p = three_layers();
  struct Case {
    StaggerOrder order;
    std::uint32_t seed;
    // Start of layers 1, 2 and 3 in seconds; each keeps its end at 2 s.
    std::vector<double> starts;
  };
  // A layer starts at its place in the order times the offset. With center the middle layer goes
  // first, then its neighbours, and the tie between them goes to the earlier one: layer 2 at 0,
  // layer 1 at 0.5 s, layer 3 at 1 s.
  const Case cases[] = {
      {StaggerOrder::forward, 0, {0, 0.5, 1}},
      {StaggerOrder::reverse, 0, {1, 0.5, 0}},
      {StaggerOrder::center, 0, {0.5, 0, 1}},
  };
  for (const Case& c : cases) {
    const auto r = run(p, StaggerApply{{cid(1), cid(2), cid(3)}, Time{500'000}, c.order, c.seed});
    ASSERT_TRUE(r) << refusal(r);
    // First means first in the computed order, not in the list: layer 3 for reverse and layer 2
    // for center. Its shift is zero, so it yields no change.
    EXPECT_EQ(r->size(), 2u) << "the first layer is untouched";
    const Project after = applied(p, *r);
    for (int i = 0; i < 3; ++i) {
      const Clip& got = find(after, cid(i + 1));
      EXPECT_EQ(got.start, secs(c.starts[i])) << static_cast<int>(c.order) << " layer " << i + 1;
      // The stagger trims the front of a layer and does not slide it. A start of 0.5 s leaves a
      // length of 1.5 s, and the end stays at 2 s.
      EXPECT_EQ(got.start.us + got.duration.us, secs(2).us);
    }
  }
}

TEST(StaggerApply, RandomOrderIsTheSeededShuffle) {
  std::vector<Clip> clips;
  // The layers are 10 s long so that the largest shift, 4 s, stays far from the minimum length.
  // Each start in whole seconds is then simply the layer's place in the shuffle.
  for (int i = 1; i <= 5; ++i) clips.push_back(layer(i, TrackKind::Shapes, 0, 10, i));
  const Project p = project(clips);
  const auto r = run(
      p, StaggerApply{
             {cid(1), cid(2), cid(3), cid(4), cid(5)}, Time{1'000'000}, StaggerOrder::random, 42});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  // Read by layer, not by place: layer 5 goes first, followed by 1, 3, 2 and 4. The numbers are
  // pinned for seed 42, so a change to the random generator or to the way it is used in the
  // shuffle shows up here.
  const double steps[] = {1, 3, 2, 4, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(find(after, cid(i + 1)).start, secs(steps[i])) << i;
}

TEST(StaggerApply, KeepsAtLeastATenthOfASecond) {
  const Project p =
      project({layer(1, TrackKind::Shapes, 0, 1), layer(2, TrackKind::Shapes, 0, 1, 1),
               layer(3, TrackKind::Shapes, 0, 0.1, 2), layer(4, TrackKind::Shapes, 0, 0.05, 3)});
  const auto r = run(p, StaggerApply{{cid(1), cid(2)}, Time{2'000'000}});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  // The second layer is asked to move 2 s but is only 1 s long. The shift stops at 1 − 0.1 = 0.9
  // s, which leaves the 0.1 s checked next.
  EXPECT_EQ(changed((*r)[0]).after.start, secs(0.9));
  EXPECT_EQ(changed((*r)[0]).after.duration, secs(0.1));
  // A layer of 100 ms or less does not move.
  const auto short_ones = run(p, StaggerApply{{cid(1), cid(3), cid(4)}, Time{500'000}});
  ASSERT_TRUE(short_ones);
  // The 0.1 s layer has no room to move. The 0.05 s layer has 0.05 − 0.1 = −0.05 s of room, which
  // must count as none and not move its start backwards.
  EXPECT_TRUE(short_ones->empty());
  EXPECT_TRUE(no_changes(run(p, StaggerApply{{cid(1), cid(2)}, Time{0}})));
}

TEST(StaggerApply, ByKeysMovesUnlockedKeysAndKeepsTheLast) {
  const std::vector<Keyframe> keys = {key(AnimProp::Opacity, 0, 0),
                                      key(AnimProp::Opacity, 600, 0.6f),
                                      key(AnimProp::Opacity, 800, 0.8f), key(AnimProp::X, 900, 9)};
  std::vector<Keyframe> with_locked = keys;
  // The one difference between the two key lists is the lock on the 0.8 s Opacity key, so
  // differing results for clips 2 and 3 come from that lock.
  with_locked[2].locked = true;
  // Clip 1 has no keys and only takes the first place in the order. The clip listed after it is
  // then second and its keys move by exactly one offset.
  const Project p = project({layer(1, TrackKind::Shapes, 0, 1),
                             with_keys(layer(2, TrackKind::Shapes, 0, 1, 1), keys),
                             with_keys(layer(3, TrackKind::Shapes, 0, 1, 2), with_locked)});

  const auto r = run(
      p, StaggerApply{{cid(1), cid(2)}, Time{500'000}, StaggerOrder::forward, 0, StaggerBy::keys});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  const Clip& moved = changed((*r)[0]).after;
  // When staggering by keys the clip keeps its start and length, and just the keys inside it move.
  EXPECT_EQ(moved.start, Time{});
  EXPECT_EQ(moved.duration, secs(1));
  // 0 → 0.5; 0.6 and 0.8 both land on the end, where the one that was at 0.8 s stays; the X
  // key lands there too but is of another property.
  ASSERT_EQ(moved.keyframes.size(), 3u);
  EXPECT_EQ(moved.keyframes[0].time, secs(0.5));
  EXPECT_EQ(moved.keyframes[1].time, secs(1));
  // The value tells which of the two keys survived. 0.6 + 0.5 = 1.1 and 0.8 + 0.5 = 1.3 are both
  // held at the clip's 1 s end, and the key that came later before the move wins.
  EXPECT_EQ(moved.keyframes[1].value, 0.8f);
  EXPECT_EQ(moved.keyframes[2].property, AnimProp::X);
  EXPECT_EQ(moved.keyframes[2].time, secs(1));

  const auto held = run(
      p, StaggerApply{{cid(1), cid(3)}, Time{500'000}, StaggerOrder::forward, 0, StaggerBy::keys});
  ASSERT_TRUE(held);
  const auto& held_keys = changed((*held)[0]).after.keyframes;
  // No key is lost this time. The locked Opacity key stays at 0.8 s, so the one from 0.6 s is the
  // only Opacity key to reach the end and meets no rival there.
  ASSERT_EQ(held_keys.size(), 4u);
  EXPECT_EQ(held_keys[0].time, secs(0.5));
  EXPECT_EQ(held_keys[1].time, secs(0.8));  // locked: kept, and now sorted before the moved ones
  EXPECT_TRUE(held_keys[1].locked);
  EXPECT_EQ(held_keys[2].time, secs(1));
  EXPECT_EQ(held_keys[2].value, 0.6f);
  EXPECT_EQ(held_keys[3].property, AnimProp::X);
}

TEST(StaggerApply, HoldsAtTheTimeLimit) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  Clip first = layer(1, TrackKind::Shapes, 0, 1);
  Clip huge = layer(2, TrackKind::Shapes, 0, 1, 1);
  // Length and key time are set as raw microseconds near the largest 64-bit value. The clip then
  // ends exactly at the limit, and adding an offset to a late key would overflow unless the sum is
  // guarded.
  huge.duration = Time{top};
  huge.keyframes = {key(AnimProp::X, 0), key(AnimProp::Y, 0)};
  huge.keyframes[1].time = Time{top - 10};
  const auto p = qm_test::logic::project_with({first, huge});
  const auto keys = run(
      p,
      StaggerApply{{cid(1), cid(2)}, Time{1'000'000}, StaggerOrder::forward, 0, StaggerBy::keys});
  ASSERT_TRUE(keys) << refusal(keys);
  const auto& moved = changed((*keys)[0]).after.keyframes;
  EXPECT_EQ(moved[0].time, secs(1));
  // The key at top − 10 has 10 µs of room and is asked to move 1,000,000 µs. A plain signed
  // addition would overflow, which is undefined behaviour in C++; the expected result is the limit
  // itself, which is also the clip's end.
  EXPECT_EQ(moved[1].time, Time{top});
  const auto start = run(p, StaggerApply{{cid(1), cid(2)}, Time{1'000'000}});
  ASSERT_TRUE(start) << refusal(start);
  EXPECT_EQ(changed((*start)[0]).after.start, secs(1));
  // Staggering by start works at the limit too: the front moves by 1 s, the length shrinks by the
  // same amount, and the end stays at top.
  EXPECT_EQ(changed((*start)[0]).after.duration, Time{top - 1'000'000});
}

TEST(StaggerApply, RepeatsNextToEachOtherCountOnce) {
  const Project p =
      project({layer(1, TrackKind::Shapes, 0, 4), layer(2, TrackKind::Shapes, 0, 4, 1)});
  const auto adjacent = run(p, StaggerApply{{cid(1), cid(1), cid(2)}, Time{1'000'000}});
  ASSERT_TRUE(adjacent) << refusal(adjacent);
  // The list 1, 1, 2 acts as 1, 2. Clip 2 is second and starts at 1 s; if the repeat had counted
  // as a place it would start at 2 s.
  ASSERT_EQ(ids_of(*adjacent), std::vector{cid(2)});
  EXPECT_EQ(changed((*adjacent)[0]).after.start, secs(1));

  // Apart, the repeat is a third position; both changes start from the stored clip.
  const auto apart = run(p, StaggerApply{{cid(1), cid(2), cid(1)}, Time{1'000'000}});
  ASSERT_TRUE(apart);
  ASSERT_EQ(ids_of(*apart), (std::vector{cid(2), cid(1)}));
  EXPECT_EQ(changed((*apart)[1]).before, find(p, cid(1)));
  // Clip 1 appears at the first and third places. The first gives no shift and no change; the
  // third gives 2 × 1 s, so 2 s are cut from the front of its 4 s and 2 s remain.
  EXPECT_EQ(changed((*apart)[1]).after.start, secs(2));
  EXPECT_EQ(changed((*apart)[1]).after.duration, secs(2));
}

TEST(MotionToolCalls, ReadFromJson) {
  const Project p = keyed_project();
  const std::string one = "[\"" + id_text(1) + "\"]";
  // In JSON the property is written rotate_x, while refusal texts say RotateX. Times are plain
  // microseconds, so 900000 is the key at 900 ms. The args leave out the lock flag, and the key
  // still ends up locked, so locking is the default.
  const auto lock = call_of(R"({"command":"keyframe_lock","args":{"clip_ids":)" + one +
                            R"(,"keys":[{"property":"rotate_x","time":900000}]}})")
                        .apply(p);
  ASSERT_TRUE(lock) << refusal(lock);
  EXPECT_TRUE(locked_at(changed((*lock)[0]).after, AnimProp::RotateX, 900));
  EXPECT_FALSE(locked_at(changed((*lock)[0]).after, AnimProp::X, 600));

  const std::string two = "[\"" + id_text(1) + "\",\"" + id_text(2) + "\"]";
  const auto stagger = call_of(R"({"command":"stagger_apply","args":{"clip_ids":)" + two +
                               R"(,"offset":300000,"order":"reverse","by":"keys"}})")
                           .apply(p);
  ASSERT_TRUE(stagger) << refusal(stagger);
  // In reverse order clip 2 comes first and keeps its keys, so clip 1 is the one changed.
  ASSERT_EQ(ids_of(*stagger), std::vector{cid(1)});
  const Clip& moved = changed((*stagger)[0]).after;
  EXPECT_EQ(moved.start, Time{});
  // The keys at 600, 600 and 900 ms move by 300 ms to 900, 900 and 1200 ms, all inside the 2 s
  // clip. None may remain before 900 ms.
  for (const Keyframe& k : moved.keyframes)
    EXPECT_GE(k.time, Time::from_ms(900)) << static_cast<int>(k.property);
}

// ---- clip_set_matte ----

Clip colour_layer(int n, double start, double length, std::uint16_t lane = 0) {
  // A colour layer has no picture of its own, so the matte tests use it as a refused target and as
  // a refused source.
  Clip c = layer(n, TrackKind::Effects, start, length, lane);
  c.content = model::clip::ClipContent::ColorLayer{};
  return c;
}

// A photo under a text, a shape on the lane between them from 5 s, and layers for refusals.
Project matte_project() {
  // The text is switched to mask use, which makes it a refused matte source although plain text is
  // accepted.
  Clip mask_text = text_layer(8, 0, 4, 3);
  mask_text.mask = true;
  // The times matter as much as the lanes. Text 2 plays from 1 to 3 s, inside photo 1 at 0 to 4 s.
  // Shape 3 and its user, layer 7, play from 5 to 9 s. Layer 9 plays from 10 to 12 s with nothing
  // beside it, which is what the refusal for nothing above needs. Moving one clip can change the
  // outcome of several tests.
  Project p = project({layer(1, TrackKind::Images, 0, 4), text_layer(2, 1, 2),
                       layer(3, TrackKind::Shapes, 5, 4), colour_layer(4, 0, 4),
                       layer(5, TrackKind::Screen, 0, 4), layer(6, TrackKind::Music, 0, 4),
                       with_matte(layer(7, TrackKind::Images, 5, 4, 1), 3), mask_text,
                       layer(9, TrackKind::Images, 10, 2, 2)});
  return p;
}

TEST(ClipSetMatte, Refusals) {
  Project p = matte_project();
  // Layer 20 sits on a lane and at a time of its own, so neither its lock nor its presence changes
  // what the other rows find.
  p.timeline.clips.push_back(layer(20, TrackKind::Images, 20, 1, 4));
  lock(p, TrackKind::Images, 4);
  // This text concerns the layer being edited and the next one the layer used as the matte. The
  // same colour, screen and music layers are tried in both roles to tell the two apart.
  const std::string no_picture =
      "only a layer with a picture (text, shapes, pictures, video over the recording) takes a "
      "track matte";
  const std::string bad_source =
      "the matte must be a layer with a picture (text, a shape, a picture or a video), not text "
      "as a mask, a color, effect or film layer";
  struct Case {
    const char* name;
    std::vector<ClipId> ids;
    std::optional<int> source;
    std::string want;
  };
  // Rows about a bad target name the valid source 2, and most rows about a bad source edit the
  // valid layer 1, so one thing is wrong at a time. Mattes do not chain in either direction: 7 has
  // a matte and cannot be a source, and 3 serves as one and cannot take one. A good layer ahead of
  // a bad one does not save the command.
  const Case cases[] = {
      {"empty", {}, std::nullopt, "clip_ids must list at least one item"},
      {"missing layer", {cid(77)}, 2, "clip " + id_text(77) + " not found"},
      {"locked lane", {cid(20)}, 2, "lane Images #4 is locked: unlock it with lane_set_locked"},
      {"colour layer", {cid(4)}, 2, no_picture},
      {"screen recording", {cid(5)}, 2, no_picture},
      {"music", {cid(6)}, 2, no_picture},
      {"missing source", {cid(1)}, 77, "clip " + id_text(77) + " not found"},
      {"itself", {cid(1)}, 1, "a layer can't be its own matte"},
      {"colour source", {cid(1)}, 4, bad_source},
      {"screen source", {cid(1)}, 5, bad_source},
      {"music source", {cid(1)}, 6, bad_source},
      {"text mask source", {cid(1)}, 8, bad_source},
      {"source with a matte",
       {cid(1)},
       7,
       "that layer has a track matte of its own, so it can't be one"},
      {"already a matte",
       {cid(3)},
       2,
       "this layer is another layer's matte: take that matte off first"},
      {"nothing above",
       {cid(9)},
       std::nullopt,
       "no layer above this one plays at the same time: add one (or give `source`)"},
      {"stops at the first bad layer", {cid(1), cid(4)}, 2, no_picture},
  };
  for (const Case& c : cases) {
    ClipSetMatte args{c.ids, MatteMode::Alpha, std::nullopt};
    // Leaving the source unset is a request of its own, to look for a layer above, so it must not
    // be replaced by some default id.
    if (c.source) args.source = cid(*c.source);
    EXPECT_EQ(refusal(run(p, args)), c.want) << c.name;
  }
}

TEST(ClipSetMatte, TakesTheLayerAboveOrTheOneNamed) {
  const Project p = matte_project();
  // The text plays over the photo from 1 s to 3 s; the shape above it starts only at 5 s.
  const auto r = run(p, ClipSetMatte{{cid(1)}, MatteMode::Alpha, std::nullopt});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  // Mask text 8 also plays over the photo, from 0 to 4 s, yet the answer must be the plain text 2.
  EXPECT_EQ(changed((*r)[0]).after.matte, (TrackMatte{cid(2), MatteMode::Alpha}));

  // A source named outright wins over the layer above.
  const auto named = run(p, ClipSetMatte{{cid(2)}, MatteMode::LumaInverted, cid(1)});
  ASSERT_TRUE(named) << refusal(named);
  // The photo lies under the text it now mattes, so a named source need not be above the layer.
  EXPECT_EQ(changed((*named)[0]).after.matte, (TrackMatte{cid(1), MatteMode::LumaInverted}));

  // The matte layer's lane may be locked: only the edited layer's lane counts.
  Project locked = p;
  // Titles lane 0 holds text 2, the layer that will be picked as the matte.
  lock(locked, TrackKind::Titles, 0);
  EXPECT_TRUE(run(locked, ClipSetMatte{{cid(1)}, MatteMode::Alpha, std::nullopt}));
}

TEST(ClipSetMatte, ChangingTheModeKeepsTheSource) {
  Project p = matte_project();
  // Layer 9 takes its matte from the shape though the text now lies just above it in time.
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(9)) {
      // Layer 9 now runs from 1 to 3 s, together with text 2, so a search above would find a
      // candidate. Its present matte, the shape, does not play until 5 s. Keeping the shape shows
      // that an existing source is used before the search.
      c.start = secs(1);
      c.matte = TrackMatte{cid(3), MatteMode::Alpha};
    }
  const auto r = run(p, ClipSetMatte{{cid(9)}, MatteMode::Luma, std::nullopt});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(changed((*r)[0]).after.matte, (TrackMatte{cid(3), MatteMode::Luma}));
  // The same mode and source again changes nothing.
  EXPECT_TRUE(no_changes(run(p, ClipSetMatte{{cid(9)}, MatteMode::Alpha, std::nullopt})));
  EXPECT_TRUE(no_changes(run(p, ClipSetMatte{{cid(9)}, MatteMode::Alpha, cid(3)})));
}

TEST(ClipSetMatte, NoModeTakesMattesOff) {
  const Project p = matte_project();
  // Clip 77 does not exist, yet the command succeeds: without a mode the source is not looked up.
  // Layer 1 has no matte to lose, so layer 7 is the only change.
  const auto r = run(p, ClipSetMatte{{cid(1), cid(7)}, std::nullopt, cid(77)});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(ids_of(*r), std::vector{cid(7)});
  EXPECT_FALSE(changed((*r)[0]).after.matte);
  // Without a mode the layer kind is not tested.
  EXPECT_TRUE(no_changes(run(p, ClipSetMatte{{cid(4), cid(6)}, std::nullopt, std::nullopt})));
  // The layers to edit are still looked up when taking mattes off, so a wrong id there is refused.
  EXPECT_EQ(refusal(run(p, ClipSetMatte{{cid(77)}, std::nullopt, std::nullopt})),
            "clip " + id_text(77) + " not found");
}

TEST(ClipSetMatte, ReadFromJson) {
  const Project p = matte_project();
  const std::string ids = "[\"" + id_text(1) + "\"]";
  const auto set =
      call_of(R"({"command":"clip_set_matte","args":{"clip_ids":)" + ids + R"(,"mode":"luma"}})")
          .apply(p);
  ASSERT_TRUE(set) << refusal(set);
  EXPECT_EQ(changed((*set)[0]).after.matte, (TrackMatte{cid(2), MatteMode::Luma}));
  // An explicit null mode takes the matte off. It runs on the project with the matte already set,
  // since on the original the list would be empty and have no first entry.
  const auto off =
      call_of(R"({"command":"clip_set_matte","args":{"clip_ids":)" + ids + R"(,"mode":null}})")
          .apply(applied(p, *set));
  ASSERT_TRUE(off) << refusal(off);
  EXPECT_FALSE(changed((*off)[0]).after.matte);
}

// ---- recipe_add ----

RecipeAdd recipe_at(Recipe r, double start = 0) {
  // Sets just the recipe and the start. Length, box, colours and target stay as the struct has
  // them, so the tests see the defaults unless they fill a field in.
  RecipeAdd a;
  a.recipe = r;
  a.start = secs(start);
  return a;
}

model::brand::Brand brand_kit() {
  // The three colours differ from each other and from the fallbacks #FFFFFF and #E7226C, so a
  // result shows which one was picked.
  model::brand::Brand b;
  b.name = "Kit";
  b.accent = "#112233";
  b.text = "#445566";
  b.background = "#000000";
  return b;
}

// The setting of a recipe that passes its checks.
recipe::RecipeSetting setting_of(const Project& p, const RecipeAdd& a) {
  // On a refusal the test is marked as failed and a default setting is returned, so the caller can
  // go on. Tests that expect a refusal run the command instead.
  auto s = recipe::recipe_setting(p, a);
  if (!s) {
    ADD_FAILURE() << s.error().message();
    return {};
  }
  return *s;
}

TEST(RecipeAdd, DefaultLengths) {
  struct Case {
    Recipe recipe;
    float seconds;
  };
  // The comparison is exact, so each default has to be the very same float as the literal here.
  // Not all recipes have a row: aurora and word_behind, used further down, do not.
  const Case cases[] = {
      {Recipe::punch_in, 1},       {Recipe::wipe, 0.8f},         {Recipe::blur_rise, 3},
      {Recipe::gallery_wall, 6},   {Recipe::carousel, 5},        {Recipe::scroll_brake, 3.5f},
      {Recipe::select_cursor, 2},  {Recipe::countdown, 1.8f},    {Recipe::tap, 1.6f},
      {Recipe::theme_sweep, 1.5f}, {Recipe::blinds_slice, 1.2f}, {Recipe::split_sticker, 4},
      {Recipe::sheen, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recipe::default_seconds(c.recipe), c.seconds) << static_cast<int>(c.recipe);
  const Project p = project({});
  RecipeAdd given = recipe_at(Recipe::wipe);
  // A given length wins over the recipe's own: 1,500,000 µs becomes 1.5 s. Once it is cleared the
  // 0.8 s default of the wipe returns.
  given.duration = Time{1'500'000};
  const auto s = recipe::recipe_setting(p, given);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->seconds, 1.5f);
  given.duration.reset();
  EXPECT_EQ(setting_of(p, given).seconds, 0.8f);
}

TEST(RecipeAdd, Refusals) {
  // Screen clip 1 plays a video, so punch_in can be built over it. The two texts lie on separate
  // Titles lanes so that one can be locked while the other still takes a sheen.
  Project p =
      project({layer(1, TrackKind::Screen, 0, 10), text_layer(2, 0, 4, 1), text_layer(3, 0, 4)},
              {media(40, MediaKind::video, 60)});
  for (Clip& c : p.timeline.clips)
    if (c.id == cid(1)) c.media_id = mid(40);
  lock(p, TrackKind::Titles, 1);
  const Project bare = project({});
  struct Case {
    const char* name;
    const Project* project;
    RecipeAdd args;
    std::string want;
  };
  RecipeAdd zero = recipe_at(Recipe::blur_rise);
  zero.duration = Time{0};
  // Start and length are both bad here. The message expected is the one about the start, which
  // fixes the order of the two checks.
  RecipeAdd early = recipe_at(Recipe::blur_rise);
  early.start = Time{-1};
  early.duration = Time{0};
  RecipeAdd flat = recipe_at(Recipe::blur_rise);
  flat.rect = recipe::CanvasRect{0, 0, 0.5f, 0};
  RecipeAdd nan_rect = recipe_at(Recipe::blur_rise);
  // Comparisons with NaN are false, so a test for size ≤ 0 would let this box through. The check
  // has to ask whether the size is greater than zero.
  nan_rect.rect = recipe::CanvasRect{0, 0, std::numeric_limits<float>::quiet_NaN(), 1};
  RecipeAdd red = recipe_at(Recipe::blur_rise);
  // The spaces are trimmed before the colour is checked, so the message quotes red without them.
  red.color = " red ";
  RecipeAdd short_hex = recipe_at(Recipe::blur_rise);
  short_hex.accent = "#FFF";
  RecipeAdd both_bad = red;
  both_bad.accent = "nope";
  // A sheen with a target looks the clip up and names it in the refusal. The punch_in further
  // down, also aimed at clip 77, gets the general text about needing a video instead.
  RecipeAdd missing_target = recipe_at(Recipe::sheen);
  missing_target.target = cid(77);
  RecipeAdd locked_target = recipe_at(Recipe::sheen);
  locked_target.target = cid(2);
  RecipeAdd sheen_colour = recipe_at(Recipe::sheen);
  sheen_colour.target = cid(3);
  sheen_colour.color = "#12345";
  sheen_colour.accent = "never read";
  RecipeAdd video_gone = recipe_at(Recipe::punch_in);
  video_gone.target = cid(77);
  // The recording runs from 0 to 10 s and a start at exactly 10 s finds no video, so a clip's end
  // is not part of it. The word_behind row finds the video but its media has no person matte. The
  // empty text in the last row stands for success.
  const Case cases[] = {
      {"zero length", &bare, zero, "duration must be positive"},
      {"start first", &bare, early, "start must be ≥ 0"},
      {"flat rect", &bare, flat, "rect needs a positive size"},
      {"rect of NaN", &bare, nan_rect, "rect needs a positive size"},
      {"bad colour", &bare, red, "colour red isn't #RRGGBB or #RRGGBBAA"},
      {"bad accent", &bare, short_hex, "colour #FFF isn't #RRGGBB or #RRGGBBAA"},
      {"colour before accent", &bare, both_bad, "colour red isn't #RRGGBB or #RRGGBBAA"},
      {"sheen on a missing layer", &p, missing_target, "clip " + id_text(77) + " not found"},
      {"sheen on a locked text", &p, locked_target,
       "lane Titles #1 is locked: unlock it with lane_set_locked"},
      {"sheen colour", &p, sheen_colour, "colour #12345 isn't #RRGGBB or #RRGGBBAA"},
      {"no video", &bare, recipe_at(Recipe::punch_in),
       "this effect works on a video: put the playhead over one, or give `target`"},
      {"no video at the start", &p, recipe_at(Recipe::punch_in, 10),
       "this effect works on a video: put the playhead over one, or give `target`"},
      {"target not found", &p, video_gone,
       "this effect works on a video: put the playhead over one, or give `target`"},
      {"no person cut-out", &p, recipe_at(Recipe::word_behind, 1),
       "this effect needs the person cut out: run person_prepare on the video first"},
      {"every recipe builds now", &p, recipe_at(Recipe::punch_in, 1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(run(*c.project, c.args)), c.want) << c.name;
}

TEST(RecipeAdd, BoxFollowsTheSafeZoneOfAVerticalCanvas) {
  Project tall = project({});
  tall.aspect = model::project::Aspect::tall();
  tall.presentation.safe_zone = model::brand::SafeZone::tiktok;
  const auto title = recipe::recipe_setting(tall, recipe_at(Recipe::blur_rise));
  ASSERT_TRUE(title) << title.error().message();
  // The safe zone is measured on a 1080 × 1920 canvas and stored as fractions. The box begins 120
  // px from the left and 240 px from the top, and is 840 px wide and 1020 px high. That leaves
  // 1080 − 960 = 120 px on the right and 1920 − 1260 = 660 px at the bottom.
  EXPECT_EQ(title->box.x, 120.0f / 1080);
  EXPECT_EQ(title->box.y, 240.0f / 1920);
  EXPECT_FLOAT_EQ(title->box.width, 840.0f / 1080);
  EXPECT_FLOAT_EQ(title->box.height, 1020.0f / 1920);
  EXPECT_EQ(title->canvas_ratio, 9.0f / 16);

  Project reels = tall;
  reels.presentation.safe_zone = model::brand::SafeZone::reels;
  // 0.14010416 of 1920 is 269 px. The comparison is exact, so the division has to give this very
  // float.
  EXPECT_EQ(setting_of(reels, recipe_at(Recipe::blur_rise)).box.y, 0.14010416f);

  const recipe::CanvasRect whole{0, 0, 1, 1};
  // Full-canvas recipes, other canvases and a canvas without a safe zone fill the canvas.
  EXPECT_EQ(setting_of(tall, recipe_at(Recipe::aurora)).box, whole);
  const Project wide = project({});
  EXPECT_EQ(setting_of(wide, recipe_at(Recipe::blur_rise)).box, whole);
  Project no_zone = tall;
  no_zone.presentation.safe_zone.reset();
  EXPECT_EQ(setting_of(no_zone, recipe_at(Recipe::blur_rise)).box, whole);
  RecipeAdd boxed = recipe_at(Recipe::blur_rise);
  boxed.rect = recipe::CanvasRect{0.1f, 0.2f, 0.3f, 0.4f};
  // A box given by the caller is used as it is, even on a canvas with a safe zone.
  EXPECT_EQ(setting_of(tall, boxed).box, *boxed.rect);
}

TEST(RecipeAdd, ColoursFollowTheBrandKitWithoutFootage) {
  struct Case {
    const char* name;
    bool brand;
    bool footage;
    std::optional<std::string> color;
    std::string want_color;
    std::string want_accent;
  };
  // Text colour and accent are chosen separately. Over a recording the text falls back to white
  // although a kit is set, while the accent still comes from the kit. A given colour beats both
  // and keeps its letter case and its two alpha digits after trimming, and one made only of spaces
  // counts as not given.
  const Case cases[] = {
      {"no kit", false, false, std::nullopt, "#FFFFFF", "#E7226C"},
      {"kit", true, false, std::nullopt, "#445566", "#112233"},
      {"kit over a recording", true, true, std::nullopt, "#FFFFFF", "#112233"},
      {"given, trimmed", true, false, std::string(" #abcdef80 "), "#abcdef80", "#112233"},
      {"blank is left out", false, false, std::string("  "), "#FFFFFF", "#E7226C"},
  };
  for (const Case& c : cases) {
    Project p =
        project(c.footage ? std::vector{layer(1, TrackKind::Camera, 0, 5)} : std::vector<Clip>{});
    if (c.brand) p.presentation.brand = brand_kit();
    RecipeAdd a = recipe_at(Recipe::blur_rise);
    a.color = c.color;
    const auto s = recipe::recipe_setting(p, a);
    ASSERT_TRUE(s) << c.name << ": " << s.error().message();
    EXPECT_EQ(s->color, c.want_color) << c.name;
    EXPECT_EQ(s->accent, c.want_accent) << c.name;
  }
}

TEST(RecipeAdd, VideoRecipesFindTheVideoUnderTheStart) {
  Project p = project({layer(1, TrackKind::Screen, 0, 10), layer(2, TrackKind::Broll, 2, 2, 1),
                       layer(3, TrackKind::Images, 0, 10), layer(4, TrackKind::Camera, 0, 10)},
                      {media(40, MediaKind::video, 60), media(41, MediaKind::image, std::nullopt),
                       media(42, MediaKind::audio, 60)});
  // word_behind needs the person cut out of the video, and this path on the media is what lets its
  // check pass. Without it the setting would be refused as in the Refusals test.
  p.media[0].matte = "mattes/person.webm";
  // At 3 s all four clips play. Screen and Broll share one video, the picture has an image and the
  // camera a sound, so the choice has to look at the media kind as well as the lane.
  for (Clip& c : p.timeline.clips) {
    if (c.id == cid(1) || c.id == cid(2)) c.media_id = mid(40);
    if (c.id == cid(3)) c.media_id = mid(41);
    if (c.id == cid(4)) c.media_id = mid(42);  // a sound: never the target
  }
  // The picture lane stands above the recordings; the camera shows only sound.
  EXPECT_EQ(setting_of(p, recipe_at(Recipe::punch_in, 3)).video, cid(3));
  RecipeAdd named = recipe_at(Recipe::word_behind, 3);
  named.target = cid(2);
  // Clip 3 would win by position, so this shows that a named target comes before the search.
  EXPECT_EQ(setting_of(p, named).video, cid(2));
  // Not a video recipe: no video needed or named.
  EXPECT_FALSE(setting_of(p, recipe_at(Recipe::blur_rise, 3)).video);
}

TEST(RecipeAdd, SheenOnTextChangesOnlyItsEffect) {
  const Project p = project({text_layer(1, 2, 4), layer(2, TrackKind::Screen, 0, 10)});
  const auto r =
      call_of(R"({"command":"recipe_add","args":{"recipe":"sheen","start":3000000,"target":")" +
              id_text(1) + R"("}})")
          .apply(p);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(ids_of(*r), std::vector{cid(1)});
  // The expected clip is the stored one with just the effect replaced. Comparing whole clips also
  // catches an unwanted change to timing, text or keys.
  Clip want = find(p, cid(1));
  model::clip::text_effect::Sweep sweep;
  sweep.color = "#FFFFFF";
  sweep.width = 0.35f;
  // The delay counts from the start of the text, not from the start of the timeline: the sheen at
  // 3 s on a text at 2 s waits 1 s. The length is the recipe's default of 3 s.
  sweep.delay = secs(1);
  sweep.duration = secs(3);
  std::get<model::clip::TextContent>(*want.content).effect = model::clip::TextEffect{sweep};
  EXPECT_EQ(changed((*r)[0]).after, want);

  // Before the text starts the delay is 0; a given length and colour are used.
  RecipeAdd early = recipe_at(Recipe::sheen, 0);
  early.target = cid(1);
  early.duration = Time{1'234'567};
  early.color = "#00FF00";
  const auto e = run(p, early);
  ASSERT_TRUE(e) << refusal(e);
  const auto& got = std::get<model::clip::text_effect::Sweep>(
      *std::get<model::clip::TextContent>(*changed((*e)[0]).after.content).effect);
  // The sheen starts 2 s before the text does, so the difference would be −2 s and is held at 0.
  EXPECT_EQ(got.delay, Time{});
  EXPECT_EQ(got.duration, Time{1'234'567});
  EXPECT_EQ(got.color, "#00FF00");

  // On a video the sheen is built like any recipe.
  RecipeAdd on_video = recipe_at(Recipe::sheen, 0);
  on_video.target = cid(2);
  const auto built = run(p, on_video);
  EXPECT_TRUE(built) << refusal(built);
}

// ---- placing built layers ----

Clip shape_box(int n, float x, float y, float w, float h, std::uint16_t lane = 0) {
  // The position is the top left corner and all four values are fractions of the canvas. The lane
  // is free to choose because the stacking test below needs two shapes on one lane.
  Clip c = layer(n, TrackKind::Shapes, 0, 3, lane);
  c.content = model::clip::ShapeContent{};
  c.transform.x = x;
  c.transform.y = y;
  c.transform.width = w;
  c.transform.height = h;
  return c;
}

TEST(PlaceRecipeLayers, FitsLayersThatCoverTheBox) {
  const Project p = project({});
  recipe::RecipeSetting s;
  // The box spans 0.1 to 0.6 across and 0.2 to 0.45 down. The layers below are compared with these
  // edges.
  s.box = {0.1f, 0.2f, 0.5f, 0.25f};
  Clip cover = shape_box(1, 0.1f, 0.2f, 0.5f, 0.25f);
  cover.keyframes = {key(AnimProp::X, 0, 0.35f), key(AnimProp::Width, 0, 1.1f),
                     key(AnimProp::Opacity, 0, 0.5f)};
  // The text has exactly the same placement as the shape that gets fitted, so its unchanged result
  // shows that text is left out by kind and not by position.
  Clip text = text_layer(2, 0, 3);
  text.transform = cover.transform;
  const Clip small = shape_box(3, 0.2f, 0.3f, 0.1f, 0.1f);
  const Clip nearly = shape_box(4, 0.1019f, 0.2f, 0.4981f, 0.25f);  // within the slack
  const auto r = recipe::place_recipe_layers(p, Recipe::blur_rise, s, {cover, text, small, nearly});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 4u);
  std::vector<Clip> added;
  // std::get throws on another kind of change, so this also shows that the list holds nothing but
  // added clips.
  for (const Change& c : *r) added.push_back(std::get<ch::ClipAdded>(c).clip);
  EXPECT_FLOAT_EQ(added[0].transform.x, 0);
  EXPECT_FLOAT_EQ(added[0].transform.y, 0);
  EXPECT_FLOAT_EQ(added[0].transform.width, 1);
  EXPECT_FLOAT_EQ(added[0].transform.height, 1);
  // Placement keys are converted with the layer. X becomes (0.35 − 0.1) / 0.5 = 0.5, and Width
  // becomes 1.1 / 0.5 = 2.2. If they kept their old values, the animation would no longer agree
  // with the fitted layer.
  EXPECT_FLOAT_EQ(added[0].keyframes[0].value, 0.5f);
  EXPECT_FLOAT_EQ(added[0].keyframes[1].value, 2.2f);
  EXPECT_FLOAT_EQ(added[0].keyframes[2].value, 0.5f);  // not a placement key
  EXPECT_EQ(added[1].transform, text.transform);
  EXPECT_EQ(added[2].transform, small.transform);
  // This layer starts 0.0019 inside the left edge and still counts as covering the box. It goes
  // through the same sums and is not snapped to the full canvas: 0.0019 / 0.5 = 0.0038 and 0.4981
  // / 0.5 = 0.9962.
  EXPECT_NEAR(added[3].transform.x, 0.0038f, 1e-6);
  EXPECT_NEAR(added[3].transform.width, 0.9962f, 1e-6);

  // The whole canvas leaves every layer as built.
  const auto whole =
      recipe::place_recipe_layers(p, Recipe::blur_rise, recipe::RecipeSetting{}, {small});
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::get<ch::ClipAdded>((*whole)[0]).clip, small);
}

TEST(PlaceRecipeLayers, StacksNewLanesAboveTheVideoAndRefusesLockedLanes) {
  Project p = project({layer(1, TrackKind::Screen, 0, 10), layer(2, TrackKind::Titles, 0, 10)});
  recipe::RecipeSetting s;
  s.video = cid(1);
  // Three layers on two lanes: both shapes share lane 4, which must appear once in the new stack.
  Clip first = shape_box(10, 0, 0, 1, 1, 4);
  Clip second = shape_box(11, 0, 0, 1, 1, 4);
  Clip third = text_layer(12, 0, 3, 2);
  const auto r = recipe::place_recipe_layers(p, Recipe::punch_in, s, {first, second, third});
  ASSERT_TRUE(r) << refusal(r);
  // One stack change and three added clips, with the stack change first.
  ASSERT_EQ(r->size(), 4u);
  const auto& stack = std::get<ch::StackChanged>((*r)[0]);
  using Lane = model::timeline::LaneKey;
  EXPECT_TRUE(stack.before.empty());
  // The stack is listed from the bottom up. The new lanes go directly above the screen recording
  // and stay under the Titles lane that was already there, in the order in which the built layers
  // use them.
  EXPECT_EQ(stack.after, (std::vector<Lane>{{TrackKind::Screen, 0},
                                            {TrackKind::Shapes, 4},
                                            {TrackKind::Titles, 2},
                                            {TrackKind::Titles, 0}}));
  EXPECT_EQ(std::get<ch::ClipAdded>((*r)[1]).clip.id, cid(10));

  // Not a video or media recipe, and no media: the stack is left alone.
  const auto plain = recipe::place_recipe_layers(p, Recipe::blur_rise, s, {first});
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ch::ClipAdded>((*plain)[0]));

  // No clip in the project is on this lane, yet its lock counts. The first layer's lane is open,
  // but one locked lane refuses the whole recipe and nothing is placed.
  lock(p, TrackKind::Titles, 2);
  EXPECT_EQ(refusal(recipe::place_recipe_layers(p, Recipe::blur_rise, s, {first, third})),
            "lane Titles #2 is locked: unlock it with lane_set_locked");
}

TEST(PlaceRecipeLayers, LayersKeepOnlyGroupMotionsWithAPartInDepth) {
  const Project p = project({});
  using model::clip::GroupMotion;
  // This motion moves only within the plane, both by its own value and by its key, so it is the
  // one to be dropped.
  GroupMotion flat;
  flat.x = 0.2f;
  flat.keyframes = {key(AnimProp::X, 0, 0.1f)};
  GroupMotion deep;
  deep.z = 0.5f;
  GroupMotion turned_by_a_key;
  // Its resting values are flat and the depth comes from the RotateY key alone. A test of the
  // fields without the keys would wrongly drop it.
  turned_by_a_key.keyframes = {key(AnimProp::RotateY, 0, 30)};
  Clip built = shape_box(1, 0, 0, 1, 1);
  built.group_motions = {flat, deep, turned_by_a_key};
  const auto r =
      recipe::place_recipe_layers(p, Recipe::blur_rise, recipe::RecipeSetting{}, {built});
  ASSERT_TRUE(r) << refusal(r);
  const Clip& added = std::get<ch::ClipAdded>((*r)[0]).clip;
  // The two that remain keep their order, so deep is first and the keyed turn second.
  ASSERT_EQ(added.group_motions.size(), 2u);
  EXPECT_FLOAT_EQ(added.group_motions[0].z, 0.5f);
  EXPECT_EQ(added.group_motions[1].keyframes, turned_by_a_key.keyframes);
}

// ---- round trips ----

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

Project stagger_start() { return three_layers(); }
// The locks are set directly on the keys, since keyed_project has them all open and an unlock
// there would change nothing, which would leave the round trip with nothing to exercise.
Project locked_keys_start() {
  Project p = keyed_project();
  for (Clip& c : p.timeline.clips)
    for (Keyframe& k : c.keyframes) k.locked = true;
  return p;
}
Project sheen_start() { return project({text_layer(1, 2, 4)}); }

// Each row pairs a function that builds the starting project with one that builds the commands.
// The list is a function static: it is made on the first call and lives on, so the returned
// reference stays valid.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"LockKeyframes", keyed_project,
       [] { return std::vector{command(KeyframeLock{{cid(1), cid(2)}, std::nullopt, true})}; }},
      {"UnlockKeyframes", locked_keys_start,
       [] {
         // With one clip each named key must exist, and clip 2 does have Opacity at 700 ms. Its
         // key at 600 ms stays locked, so the command changes part of a clip's keys.
         return std::vector{command(KeyframeLock{
             {cid(2)}, std::vector<KeyRef>{{AnimProp::Opacity, Time{700'000}}}, false})};
       }},
      {"StaggerByStart", stagger_start,
       [] { return std::vector{command(StaggerApply{{cid(1), cid(2), cid(3)}, Time{500'000}})}; }},
      {"StaggerByKeys", keyed_project,
       [] {
         // Reverse order makes clip 2 the first, so the keys of clip 1 are the ones that move,
         // each by 300 ms.
         return std::vector{command(StaggerApply{
             {cid(1), cid(2)}, Time{300'000}, StaggerOrder::reverse, 0, StaggerBy::keys})};
       }},
      {"TrackMatte", matte_project,
       [] { return std::vector{command(ClipSetMatte{{cid(1)}, MatteMode::Alpha, std::nullopt})}; }},
      {"TrackMatteOff", matte_project,
       [] { return std::vector{command(ClipSetMatte{{cid(7)}, std::nullopt, std::nullopt})}; }},
      {"RecipeSheen", sheen_start,
       [] {
         // The text starts at 2 s, so this start gives the effect a delay of 1 s instead of the
         // zero it would have at or before the text's own start.
         RecipeAdd a = recipe_at(Recipe::sheen, 3);
         a.target = cid(1);
         return std::vector{command(a)};
       }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(MotionTools, rows);

}  // namespace commands_motion_tools_test
