// Motion presets as edit commands: the key helpers, camera moves, focus looks, motion items and
// blur ramps. Each builder's table is written out here from the preset descriptions and
// compared with the commands it returns; the commands are then applied to real layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/preset/motion.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_motion_presets_test {

using namespace qm_test::clips;
namespace mo = qm_core::commands::preset::motion;
using qm_core::commands::CommandCall;
using json = nlohmann::json;
using mo::MotionPresetKey;

// ---- key helpers ----

TEST(MotionKeys, TablesBecomeKeys) {
  // Fraction i places a key at from + fraction × (to − from), and value i sets how far it lies
  // from the base. Pairing stops at the shorter list: with a span of 1 to 3, fractions 0 and 0.5
  // land at 1 and 2 with values 10 − 0 and 10 − 4, while fraction 1 has no partner and gives no
  // key.
  const std::vector<double> f{0, 0.5, 1};
  const std::vector<double> two{0, 4};
  EXPECT_EQ(mo::keys_from_fractions_minus(f, two, 1, 3, 10),
            (std::vector<MotionPresetKey>{{1, 10, "ease_in_out"}, {2, 6, "ease_in_out"}}));
  // The times variant multiplies the base instead of offsetting it, so base 2 with factors 1, 2
  // and 3 gives 2, 4 and 6.
  EXPECT_EQ(mo::keys_from_fractions_times(f, std::vector<double>{1, 2, 3}, 0, 10, 2),
            (std::vector<MotionPresetKey>{
                {0, 2, "ease_in_out"}, {5, 4, "ease_in_out"}, {10, 6, "ease_in_out"}}));
  // Here the fractions are the shorter list: 0.25 of a span of 8 lands at 2, and the spare value 4
  // is dropped.
  EXPECT_EQ(mo::keys_from_fractions_plus(std::vector<double>{0.25}, two, 0, 8, 1),
            (std::vector<MotionPresetKey>{{2, 1, "ease_in_out"}}));
  EXPECT_TRUE(mo::keys_from_fractions_plus({}, two, 0, 8, 1).empty());

  // The second index is exclusive, so 0 to 6 gives six keys, spread so that the last sits exactly
  // on the end time. Even keys hold the full value and odd ones a fifth of it, so six keys finish
  // on the low value.
  const auto w = mo::wiggle_keys(0, 6, 0, 1, 10);
  ASSERT_EQ(w.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(w[i].time, 0.2 * i, 1e-12);
    EXPECT_EQ(w[i].value, i % 2 == 0 ? 10.0 : 2.0);
    EXPECT_EQ(w[i].easing, "linear");
  }
  // An empty index range gives no keys, which also keeps a spacing from being worked out for zero
  // keys.
  EXPECT_TRUE(mo::wiggle_keys(3, 3, 0, 1, 10).empty());

  // Unlike the wiggle, the last index is inclusive: 0 to 6 gives seven keys, 100 apart between 100
  // and 700.
  const auto s = mo::shake_keys(0, 10, 100, 700, 0, 6);
  // The swing starts at rest, then alternates in sign while it shrinks linearly: key i is ±10 × (1
  // − i/6), so key 1 is 50/6, key 2 is −40/6 and key 6 is back at 0.
  const double want[] = {0, 50.0 / 6, -40.0 / 6, 5, -20.0 / 6, 10.0 / 6, 0};
  ASSERT_EQ(s.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(s[i].value, want[i], 1e-12) << i;
    EXPECT_NEAR(s[i].time, 100 + 100.0 * i, 1e-9);
    EXPECT_EQ(s[i].easing, "ease_in_out");
  }
  // A first index past the last one gives an empty list, not an error.
  EXPECT_TRUE(mo::shake_keys(0, 10, 0, 1, 4, 3).empty());
}

TEST(MotionKeys, KeyObjects) {
  // The fractional times show truncation toward zero: 10.9 becomes 10 and −3.7 becomes −3, where
  // rounding down would give −4. A value that isn't a number is written as JSON null.
  const std::vector<MotionPresetKey> keys{{10.9, std::nan(""), "linear"}, {-3.7, 2, "hold"}};
  const auto e = mo::keyframe_entries(keys);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], (json{{"time", 10}, {"value", nullptr}, {"easing", "linear"}}));
  // The json comparison above treats 10 and 10.0 as equal, so the integer type needs its own
  // check.
  EXPECT_TRUE(e[0]["time"].is_number_integer());
  EXPECT_EQ(e[1]["time"], -3) << "keyframe_entries does not clamp";

  qm_core::model::clip::Transform base;
  // Only x is moved off its default. The expected results below rest on the default scale of 1 and
  // blur of 0 as the other ends of the blend.
  base.x = 0.3f;
  struct Case {
    double time;
    double value;
    const char* property;
    double duration;
    std::int64_t want_time;
    double want_value;
  };
  // Times are rounded to the nearest microsecond and held between 0 and the duration: 10.5 becomes
  // 11 and 2.5e6 becomes 1000000. A negative or NaN duration leaves 0 as the only time. Values
  // blend halfway to the base, so scale 1.4 gives 0.5 × 1.4 + 0.5 × 1 = 1.2, but width has no
  // blend and stays 8.
  const Case cases[] = {
      {-5, 1, "opacity", 1e6, 0, 1},    {2.5e6, 1, "opacity", 1e6, 1000000, 1},
      {10.5, 1, "opacity", 1e6, 11, 1}, {-0.4, 1, "opacity", 1e6, 0, 1},
      {0, 1.4, "scale", 1e6, 0, 1.2},   {0, 8, "blur", 1e6, 0, 4},
      {0, 8, "width", 1e6, 0, 8},       {0, 0.5, "x", 1e6, 0, 0.5 * 0.5 + 0.5 * 0.3f},
      {500, 1, "opacity", -1, 0, 1},    {500, 1, "opacity", std::nan(""), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.time));
    // A move key carries its easing as json and not as a plain string, which leaves room for the
    // spring objects that drop_in uses.
    const std::vector<mo::MoveKey> k{{c.time, c.value, json("linear")}};
    const auto got = mo::blended_keyframe_entries(k, c.property, base, 0.5, c.duration);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["time"].get<std::int64_t>(), c.want_time);
    EXPECT_NEAR(got[0]["value"].get<double>(), c.want_value, 1e-12);
    EXPECT_EQ(got[0]["easing"], "linear");
  }
}

// ---- fixtures ----

Clip picture_layer() {
  // The layer starts at 1 s and lasts 10 s. The transform fields set here differ from one another,
  // so a builder that reads the wrong field produces a number the tables don't match. Scale isn't
  // set and rests at 1.
  Clip c = with_media(clip(1, TrackKind::Images, 1, 10, ClipKind::Image), 1);
  c.content = qm_core::model::clip::ClipContent(qm_core::model::clip::ImageContent{});
  c.transform.x = 0.1f;
  c.transform.y = 0.2f;
  c.transform.width = 0.6f;
  c.transform.height = 0.5f;
  c.transform.rotation = 10;
  c.transform.opacity = 0.8f;
  c.transform.rotate_x = 3;
  c.transform.rotate_y = -2;
  return c;
}

Clip video_layer() {
  // A video differs from the picture in ways the builders act on: float_card gives it a frame
  // where a picture gets a style.
  Clip c = with_media(clip(2, TrackKind::Screen, 1, 10, ClipKind::ScreenVideo), 2);
  c.transform.x = 0.05f;
  return c;
}

Clip text_layer() {
  // Text has no media behind it, so clip_media_shot refuses it. It also has no tilt, which is the
  // case in which macro_band adds one.
  Clip c = clip(3, TrackKind::Titles, 1, 10, ClipKind::Title);
  c.content = qm_core::model::clip::ClipContent(qm_core::model::clip::TextContent{});
  c.transform.y = 0.4f;
  return c;
}

Project three_layers() {
  // The media ids 1 and 2 are the ones the picture and video layers refer to; the text layer needs
  // no entry.
  return project({picture_layer(), video_layer(), text_layer()},
                 {media(1, MediaKind::image, std::nullopt), media(2, MediaKind::video, 20.0)});
}

// The result is a copy, so it stays valid after the value returned by to_value is gone.
json args_of(const CommandCall& c) { return c.to_value()["args"]; }

std::string names(const std::vector<CommandCall>& calls) {
  // Joining the names with spaces lets one string comparison check both which commands are
  // returned and their order.
  std::string out;
  for (const CommandCall& c : calls) out += (out.empty() ? "" : " ") + std::string(c.name());
  return out;
}

// A key's easing as text: its name, or "spring:<bounce>".
std::string easing_text(const json& e) {
  if (e.is_string()) return e.get<std::string>();
  // to_string prints six decimals, and keeping four characters trims the tail: a bounce of 0.28
  // prints as 0.280000 and becomes "spring:0.28". This also hides the small error of a float
  // widened to double.
  if (e.is_object() && e.contains("spring_bounce"))
    return "spring:" + std::to_string(e["spring_bounce"]["bounce"].get<double>()).substr(0, 4);
  // Other shapes are dumped whole, so a failed comparison shows what the easing really was.
  return e.dump();
}

// Applies the calls one after another; the first refusal's text, or "".
std::string apply_all(qm_core::edit::Document& doc, const std::vector<CommandCall>& calls) {
  // The calls run in order on the same document, so a later one sees what the earlier ones did.
  // The loop stops at the first refusal, and calls that already succeeded are not undone here.
  for (const CommandCall& c : calls) {
    auto done = doc.apply(c);
    if (!done) return std::string(c.name()) + ": " + done.error().message();
  }
  return "";
}

// Every key of the clip lies on a whole microsecond within the clip, in time order per property.
void expect_keys_in_clip(const Clip& c) {
  // The last time is kept per property because keys of different properties may be mixed in the
  // one list.
  std::map<int, std::int64_t> last;
  for (const Keyframe& k : c.keyframes) {
    EXPECT_GE(k.time.us, 0);
    EXPECT_LE(k.time.us, c.duration.us);
    // The first key of a property only records its time; later ones are compared with the one
    // before and then replace it. Equal times pass, which is needed when a short clip pushes two
    // keys onto its end.
    auto [it, fresh] = last.try_emplace(static_cast<int>(k.property), k.time.us);
    if (!fresh) {
      EXPECT_GE(k.time.us, it->second) << "keys out of order";
      it->second = k.time.us;
    }
  }
}

// ---- camera moves ----

struct WantKey {
  // Times are microseconds counted from the clip's start, not from the start of the timeline.
  std::int64_t t;
  double v;
  // Written in the form easing_text returns, so springs appear as "spring:0.28".
  const char* easing;
};
// An empty property marks a place where the builder returns something other than keyframe_set. The
// entry still takes up a position, which keeps table index i lined up with call i + 2.
struct WantTrack {
  const char* property;
  std::vector<WantKey> keys;
};

// The length of picture_layer, 10 s. Keys at D are tied to the clip's end.
constexpr std::int64_t D = 10000000;
// 2.4 s, a fixed end for dolly_push and pull_back that doesn't stretch with the clip; on a shorter
// clip it is held at the clip's end.
constexpr std::int64_t E = 2400000;
// Widened from float on purpose: the transform stores floats, and 0.1f as a double is about
// 0.1000000015, not 0.1.
constexpr double x0 = 0.1f;
constexpr double y0 = 0.2f;

// The base each blended property moves toward, for picture_layer().
double base_of(const std::string& p) {
  // At strength 1 the base drops out of the blend, so these numbers matter only at other
  // strengths.
  const std::map<std::string, double> b{{"x", 0.1f},     {"y", 0.2f},       {"scale", 1},
                                        {"blur", 0},     {"opacity", 0.8f}, {"rotation", 10},
                                        {"rotate_x", 3}, {"rotate_y", -2}};
  // at() throws on a property that isn't listed, so a new track without a base here fails loudly
  // instead of blending toward zero.
  return b.at(p);
}

// The values are those at strength 1. Tracks for x and y are offsets around the layer's own
// position, while scale, blur, opacity and the rotations are absolute: spin_in ends at rotation 0
// even though the layer rests at 10. Track order matters, because tests find calls by index.
// graze_tour isn't listed, since it returns no keyframe_set calls.
const std::map<std::string, std::vector<WantTrack>>& camera_tables() {
  // A static table is built once and outlives the call, so the tests can hold references into it
  // while looping.
  static const std::map<std::string, std::vector<WantTrack>> t = {
      {"slow_push",
       {{"scale", {{0, 1, "linear"}, {D, 1.14, "linear"}}},
        {"x", {{0, x0 + 0.015, "linear"}, {D, x0 - 0.015, "linear"}}}}},
      {"dolly_push", {{"scale", {{0, 1, "ease_out"}, {E, 1.32, "ease_in_out"}}}}},
      {"pull_back", {{"scale", {{0, 1.35, "ease_out"}, {E, 1, "ease_in_out"}}}}},
      {"crash_zoom",
       {{"scale",
         {{0, 1, "expo_out"},
          {250000, 1.6, "ease_in_out"},
          {1100000, 1.6, "ease_in_out"},
          {1800000, 1.08, "ease_in_out"}}},
        {"blur", {{0, 0, "ease_out"}, {120000, 18, "ease_in_out"}, {300000, 0, "ease_in_out"}}}}},
      {"pan_left",
       {{"scale", {{0, 1.22, "linear"}, {D, 1.22, "ease_in_out"}}},
        {"x", {{0, x0 + 0.08, "ease_in_out"}, {D, x0 - 0.08, "ease_in_out"}}}}},
      {"pan_right",
       {{"scale", {{0, 1.22, "linear"}, {D, 1.22, "ease_in_out"}}},
        {"x", {{0, x0 - 0.08, "ease_in_out"}, {D, x0 + 0.08, "ease_in_out"}}}}},
      {"tilt_up",
       {{"scale", {{0, 1.25, "linear"}, {D, 1.25, "ease_in_out"}}},
        {"y", {{0, y0 - 0.09, "ease_in_out"}, {D, y0 + 0.09, "ease_in_out"}}}}},
      {"ken_burns",
       {{"scale", {{0, 1.06, "linear"}, {D, 1.24, "linear"}}},
        {"x", {{0, x0 + 0.03, "linear"}, {D, x0 - 0.04, "linear"}}},
        {"y", {{0, y0 + 0.02, "linear"}, {D, y0 - 0.03, "linear"}}}}},
      {"handheld", {{"scale", {{0, 1.08, "linear"}}}, {"", {}}}},
      {"orbit",
       {{"scale", {{0, 1.12, "linear"}, {D, 1.12, "linear"}}},
        {"rotate_y", {{0, -14, "ease_in_out"}, {D, 14, "ease_in_out"}}},
        {"rotate_x", {{0, 4, "ease_in_out"}, {D, -4, "ease_in_out"}}}}},
      {"tilt_in",
       {{"rotate_x", {{0, 48, "expo_out"}, {1100000, 0, "ease_in_out"}}},
        {"scale", {{0, 0.82, "expo_out"}, {1100000, 1, "ease_in_out"}}},
        {"opacity", {{0, 0, "ease_out"}, {500000, 1, "ease_in_out"}}},
        {"y", {{0, y0 + 0.08, "expo_out"}, {1100000, y0, "ease_in_out"}}}}},
      {"spin_in",
       {{"rotation", {{0, -90, "expo_out"}, {1000000, 0, "ease_in_out"}}},
        {"scale", {{0, 0.4, "expo_out"}, {1000000, 1, "ease_in_out"}}},
        {"opacity", {{0, 0, "ease_out"}, {400000, 1, "ease_in_out"}}}}},
      {"drop_in",
       {{"y", {{0, y0 - 1.1, "spring:0.28"}, {1200000, y0, "ease_in_out"}}},
        {"rotation", {{0, -7, "spring:0.35"}, {1400000, 0, "ease_in_out"}}}}},
      {"float_card",
       {{"", {}},
        {"scale", {{0, 0.94, "expo_out"}, {900000, 1, "ease_in_out"}}},
        {"opacity", {{0, 0, "ease_out"}, {400000, 1, "ease_in_out"}}},
        {"", {}}}},
  };
  return t;
}

// step_keyframes turns a step's JSON keys into typed keyframes, and track_keyframe_calls turns
// tracks of such keyframes into commands. The first result is fed to the second here, so the test
// covers the passage from JSON to command arguments.
TEST(MotionKeys, StepKeysTakeTheStepsPropertyAndTracksBecomeOneCallEach) {
  using qm_core::model::animation::AnimProp;
  // The second key names a property of its own, x, to show that the step's opacity wins.
  const std::vector<json> keys{
      json{{"time", 0}, {"value", 0}, {"easing", "linear"}},
      json{{"time", 500000}, {"value", 1}, {"easing", "ease_out"}, {"property", "x"}}};
  const auto read = mo::step_keyframes(json{{"property", "opacity"}}, keys);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[1].property, AnimProp::Opacity) << "the step's property replaces the key's";
  EXPECT_EQ((*read)[1].time.us, 500000);
  EXPECT_FLOAT_EQ((*read)[1].value, 1);
  // An empty key list is a success with no keyframes, distinct from the failures below.
  EXPECT_TRUE(mo::step_keyframes(json{{"property", "opacity"}}, {}).value().empty());

  // A step without a property, a key that isn't an object, a key of the wrong kind of value:
  // the step ends with the reading error.
  const std::vector<json> loose{json(5)};
  // The first key is good and the second has text for its time: one bad key fails the whole list.
  const std::vector<json> wrong{keys[0],
                                json{{"time", "soon"}, {"value", 1}, {"easing", "linear"}}};
  // The spans don't own their keys, so the lists are named variables that outlive the loop. The
  // last pair has good keys but names a property that doesn't exist, which is an error as well.
  for (const auto& [step, list] :
       {std::pair{json::object(), std::span<const json>(keys)},
        std::pair{json{{"property", "opacity"}}, std::span<const json>(loose)},
        std::pair{json{{"property", "opacity"}}, std::span<const json>(wrong)},
        std::pair{json{{"property", "spin"}}, std::span<const json>(keys)}}) {
    const auto bad = mo::step_keyframes(step, list);
    ASSERT_FALSE(bad) << step.dump();
    EXPECT_FALSE(bad.error().message.empty());
  }

  // Only the ids are filled in, since the calls refer to their targets by id.
  std::vector<Clip> targets(2);
  targets[0].id = cid(1);
  targets[1].id = cid(2);
  // No tracks means no calls, and that counts as success.
  EXPECT_TRUE(mo::track_keyframe_calls(targets, {}).value().empty());
  // Three tracks with two, zero and one keys. Two targets and three tracks give three calls,
  // because the clips share a call instead of having one each.
  const std::vector<mo::PresetTrack> tracks{
      {"opacity", *read}, {"scale", {}}, {"y", {read->front()}}};
  const auto calls = mo::track_keyframe_calls(targets, tracks);
  ASSERT_TRUE(calls) << calls.error().message();
  ASSERT_EQ(calls->size(), 3u);
  std::vector<std::string> props;
  for (const CommandCall& c : *calls) {
    EXPECT_EQ(c.name(), "keyframe_set");
    props.push_back(args_of(c)["property"].get<std::string>());
  }
  EXPECT_EQ(props, (std::vector<std::string>{"opacity", "scale", "y"}));
  const json first = args_of((*calls)[0]);
  EXPECT_EQ(first["clip_ids"], (json{cid(1).to_string(), cid(2).to_string()}));
  ASSERT_EQ(first["keys"].size(), 2u);
  EXPECT_EQ(first["keys"][1]["time"], 500000);
  EXPECT_EQ(first["keys"][1]["easing"], "ease_out");
  // A track without keys isn't skipped: it still becomes a keyframe_set call, with an empty key
  // list.
  EXPECT_TRUE(args_of((*calls)[1])["keys"].empty());
  // A property keyframe_set doesn't know ends the list with its error.
  const std::vector<mo::PresetTrack> unknown{{"opacity", {}}, {"spin", {}}};
  EXPECT_FALSE(mo::track_keyframe_calls(targets, unknown));
}

// Walks the tables and compares the returned commands by position: a media shot, a reset, then one
// call per table entry.
TEST(CameraMoves, EachMoveIsItsTableBlendedByStrength) {
  const Clip layer = picture_layer();
  for (const auto& [kind, tracks] : camera_tables()) {
    // Strength 1 gives the table itself, 0.5 goes halfway back to the base, and 2 overshoots,
    // which is where the limits on opacity, scale and blur come into play.
    for (const double s : {1.0, 0.5, 2.0}) {
      SCOPED_TRACE(kind + " at strength " + std::to_string(s));
      const auto calls = mo::camera_move_calls(kind, layer, static_cast<float>(s));
      ASSERT_TRUE(calls) << calls.error().message();
      // The 2 stands for clip_media_shot and clip_reset, which come before the tracks.
      ASSERT_EQ(calls->size(), tracks.size() + 2) << names(*calls);
      EXPECT_EQ((*calls)[0].name(), "clip_media_shot");
      EXPECT_EQ(args_of((*calls)[0])["kind"], kind);
      EXPECT_NEAR(args_of((*calls)[0])["strength"].get<double>(), s, 1e-7);
      EXPECT_EQ((*calls)[1].name(), "clip_reset");
      // The reset comes ahead of the key tracks, with motion on and place off. The x and y tracks
      // that follow are measured from the layer's placement.
      const json reset = args_of((*calls)[1]);
      EXPECT_EQ(reset["motion"], true);
      EXPECT_EQ(reset["place"], false);
      EXPECT_EQ(reset["clip_ids"], json::array({layer.id.to_string()}));
      for (std::size_t i = 0; i < tracks.size(); ++i) {
        const WantTrack& want = tracks[i];
        const CommandCall& got = (*calls)[i + 2];
        // True for the empty property. Only the kind of command is ruled out here; the contents of
        // the expression and card calls are checked in ExpressionsAndCardScaleWithStrength.
        if (!*want.property) {
          EXPECT_NE(got.name(), "keyframe_set");
          continue;
        }
        ASSERT_EQ(got.name(), "keyframe_set") << i;
        const json a = args_of(got);
        EXPECT_EQ(a["clip_ids"], json::array({layer.id.to_string()}));
        EXPECT_EQ(a["property"], want.property);
        ASSERT_EQ(a["keys"].size(), want.keys.size());
        const double b = base_of(want.property);
        const std::string p = want.property;
        for (std::size_t k = 0; k < want.keys.size(); ++k) {
          const json& key = a["keys"][k];
          EXPECT_EQ(key["time"].get<std::int64_t>(), want.keys[k].t);
          // A straight line through base and table value, not limited to the stretch between them.
          // For a scale of 1.14 on base 1, strength 0.5 gives 1.07 and strength 2 gives 2.28 − 1 =
          // 1.28.
          double v = s * want.keys[k].v + (1 - s) * b;
          // The limit applies after the blend. With base 0.8 and strength 2, a table value of 0
          // gives −0.8 and is held at 0, and a table value of 1 gives 1.2 and is held at 1.
          if (p == "opacity") v = std::clamp(v, 0.0, 1.0);
          // Scale and blur have a floor but no ceiling: crash_zoom's blur of 18 becomes 36 at
          // strength 2.
          if (p == "scale" || p == "blur") v = std::max(v, 0.0);
          // The tolerance grows with the value because floats lose absolute precision as numbers
          // grow; for a rotation of −190 it is 0.00019.
          EXPECT_NEAR(key["value"].get<double>(), v, 1e-6 * std::max(1.0, std::abs(v)));
          // Easings aren't blended: the curve, spring bounce included, is the same at the three
          // strengths.
          EXPECT_EQ(easing_text(key["easing"]), want.keys[k].easing);
        }
      }
    }
  }
}

// Worked numbers for the blend, independent of the formula in the test above. Index 2 is a move's
// first track, after the media shot and the reset.
TEST(CameraMoves, StrengthExamples) {
  const auto half = mo::camera_move_calls("slow_push", picture_layer(), 0.5f);
  ASSERT_TRUE(half);
  const json scale = args_of((*half)[2])["keys"];
  EXPECT_NEAR(scale[1]["value"].get<double>(), 1.07, 1e-6);
  const json x = args_of((*half)[3])["keys"];
  // The table's offset of 0.015 around x is halved to 0.0075, and the centre stays at the layer's
  // own 0.1.
  EXPECT_NEAR(x[0]["value"].get<double>(), 0.1 + 0.0075, 1e-6);
  EXPECT_NEAR(x[1]["value"].get<double>(), 0.1 - 0.0075, 1e-6);

  // Strength 2 doubles each offset from the base; opacity would leave 0–1 and a scale go
  // below 0, which keyframe_set refuses: they are held at the edge instead.
  const auto twice = mo::camera_move_calls("tilt_in", picture_layer(), 2);
  ASSERT_TRUE(twice);
  const json opacity = args_of((*twice)[4])["keys"];
  // Exact comparison works here because a held value is the limit itself, with no rounding left
  // over.
  EXPECT_EQ(opacity[0]["value"].get<double>(), 0);
  EXPECT_EQ(opacity[1]["value"].get<double>(), 1);
  const auto spin = mo::camera_move_calls("spin_in", picture_layer(), 2);
  ASSERT_TRUE(spin);
  EXPECT_EQ(args_of((*spin)[3])["keys"][0]["value"].get<double>(), 0) << "2 × 0.4 − 1";
  // 2 × −90 − 1 × 10 = −190: the base rotation of 10 is subtracted once.
  EXPECT_NEAR(args_of((*spin)[2])["keys"][0]["value"].get<double>(), -190, 1e-4)
      << "rotation is not held";
}

TEST(CameraMoves, ExpressionsAndCardScaleWithStrength) {
  const auto hand = mo::camera_move_calls("handheld", picture_layer(), 0.5f);
  ASSERT_TRUE(hand);
  // handheld has a single scale track at index 2, so its expressions come at index 3.
  ASSERT_EQ((*hand)[3].name(), "clip_set_expressions");
  const json ex = args_of((*hand)[3])["expressions"];
  ASSERT_EQ(ex.size(), 3u);
  EXPECT_EQ(ex[0]["kind"], "wiggle");
  EXPECT_EQ(ex[0]["property"], "x");
  EXPECT_NEAR(ex[0]["amount"].get<double>(), 4.5, 1e-6);
  EXPECT_NEAR(ex[0]["frequency"].get<double>(), 0.8, 1e-6);
  EXPECT_EQ(ex[0]["seed"], 1);
  EXPECT_NEAR(ex[1]["amount"].get<double>(), 3.5, 1e-6);
  EXPECT_EQ(ex[2]["property"], "rotation");
  EXPECT_NEAR(ex[2]["amount"].get<double>(), 0.3, 1e-6);

  const auto card = mo::camera_move_calls("float_card", picture_layer(), 1);
  ASSERT_TRUE(card);
  ASSERT_EQ((*card)[2].name(), "clip_modify");
  const json m = args_of((*card)[2]);
  // The card shrinks to 78 % around its own centre, so its corner moves in by half of the lost 22
  // %. Across: x = 0.1 + 0.22 × 0.6 / 2 = 0.166 and width = 0.468, which keeps the centre at 0.4.
  // Down, the centre stays at 0.45 in the same way.
  const double k = 0.78;
  EXPECT_NEAR(m["x"].get<double>(), 0.22 * 0.6f * 0.5 + 0.1f, 1e-6);
  EXPECT_NEAR(m["y"].get<double>(), 0.22 * 0.5 * 0.5 + 0.2f, 1e-6);
  EXPECT_NEAR(m["width"].get<double>(), 0.6 * k, 1e-6);
  EXPECT_NEAR(m["height"].get<double>(), 0.5 * k, 1e-6);
  // A picture's card look travels in style and leaves frame null. The video below is the other way
  // round, so code that reads this command must handle either one being null.
  ASSERT_TRUE(m["style"].is_object()) << m.dump();
  EXPECT_TRUE(m["frame"].is_null());
  EXPECT_NEAR(m["style"]["corner_radius"].get<double>(), 28, 0);
  // The oscillation comes last, after the card's clip_modify and its scale and opacity tracks at
  // 2, 3 and 4.
  const json osc = args_of((*card)[5])["expressions"];
  ASSERT_EQ(osc.size(), 3u);
  EXPECT_EQ(osc[0]["kind"], "oscillate");
  EXPECT_EQ(osc[0]["period"], 4200000);
  EXPECT_EQ(osc[1]["property"], "rotate_x");
  EXPECT_NEAR(osc[1]["phase"].get<double>(), 0.25, 1e-7);
  EXPECT_NEAR(osc[2]["amount"].get<double>(), 10, 1e-6);

  const auto video_card = mo::camera_move_calls("float_card", video_layer(), 1);
  ASSERT_TRUE(video_card);
  const json vm = args_of((*video_card)[2]);
  ASSERT_TRUE(vm["frame"].is_object()) << vm.dump();
  EXPECT_TRUE(vm["style"].is_null());
  EXPECT_EQ(vm["frame"]["padding"], 0.0);
  EXPECT_EQ(vm["frame"]["shadow"]["color"], "#000000");
}

TEST(CameraMoves, EarlierShotsAndShortClips) {
  // A layer with an earlier shot is measured from the placement saved before it.
  Clip shot = picture_layer();
  // Sets up a layer that already carries a shot: the saved transform keeps x at 0.1 and the
  // current x is then moved to 0.7. The saved copy has to be taken before x changes.
  qm_core::model::clip::MediaShot ms;
  ms.kind = "orbit";
  ms.strength = 1;
  ms.before.transform = shot.transform;
  shot.media_shot = ms;
  shot.transform.x = 0.7f;
  const auto after = mo::camera_move_calls("pan_left", shot, 1);
  const auto first = mo::camera_move_calls("pan_left", picture_layer(), 1);
  ASSERT_TRUE(after && first);
  // Index 3 is the x track. Measured from the saved 0.1 it starts at 0.18, as on a fresh layer;
  // measured from the current 0.7 it would start at 0.78, and repeated moves would drift.
  EXPECT_EQ(args_of((*after)[3]), args_of((*first)[3]));

  Clip short_clip = picture_layer();
  // On a 1 s clip, crash_zoom's keys at 1.1 s and 1.8 s lie past the end.
  short_clip.duration = secs(1);
  const auto crash = mo::camera_move_calls("crash_zoom", short_clip, 1);
  ASSERT_TRUE(crash);
  const json keys = args_of((*crash)[2])["keys"];
  // Late keys are pulled back to the end and not dropped or merged, so the count stays four. Two
  // keys then share the time 1000000 with their own values, 1.6 and 1.08, in table order.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[2]["time"], 1000000);
  EXPECT_EQ(keys[3]["time"], 1000000);
  EXPECT_NEAR(keys[2]["value"].get<double>(), 1.6, 1e-6);
  EXPECT_NEAR(keys[3]["value"].get<double>(), 1.08, 1e-6);
  const auto dolly = mo::camera_move_calls("dolly_push", short_clip, 1);
  ASSERT_TRUE(dolly);
  EXPECT_EQ(args_of((*dolly)[2])["keys"][1]["time"], 1000000);
}

TEST(CameraMoves, GrazeTourAndUnknownKinds) {
  const auto tour = mo::camera_move_calls("graze_tour", picture_layer(), 2);
  ASSERT_TRUE(tour);
  // The tour has a command of its own and, unlike the table moves, sends no clip_reset.
  EXPECT_EQ(names(*tour), "clip_media_shot shot_graze_tour");
  const json a = args_of((*tour)[1]);
  EXPECT_NEAR(a["zoom"].get<double>(), 8, 1e-6);
  EXPECT_NEAR(a["tilt"].get<double>(), 76, 1e-6);
  EXPECT_NEAR(a["focus"].get<double>(), 36, 1e-6);
  // This command takes one clip_id, where keyframe_set takes a clip_ids list.
  EXPECT_EQ(a["clip_id"], picture_layer().id.to_string());

  // Kinds must match exactly, including case and underscores. The text is repeated in the error as
  // given, even when it is empty.
  for (const char* kind : {"Orbit", "slow push", "", "split"}) {
    const auto r = mo::camera_move_calls(kind, picture_layer(), 1);
    ASSERT_FALSE(r) << kind;
    EXPECT_EQ(r.error().message(), std::string("unknown camera move ") + kind);
  }
}

TEST(CameraMoves, ApplyToPictureAndVideoNotText) {
  for (const auto& [kind, tracks] : camera_tables()) {
    SCOPED_TRACE(kind);
    for (const Clip& layer : {picture_layer(), video_layer()}) {
      // A fresh document per layer, so one move's keys and saved shot can't affect the next.
      qm_core::edit::Document doc(three_layers());
      // A strength above 1 makes some blends overshoot. For the picture, tilt_in's first opacity
      // would be −0.5 × 0.8 = −0.4 if it weren't held at 0, and keyframe_set would refuse it.
      const auto calls = mo::camera_move_calls(kind, layer, 1.5f);
      ASSERT_TRUE(calls);
      EXPECT_EQ(apply_all(doc, *calls), "");
      const Clip& got = find(doc.project(), layer.id);
      ASSERT_TRUE(got.media_shot);
      EXPECT_EQ(got.media_shot->kind, kind);
      expect_keys_in_clip(got);
    }
    qm_core::edit::Document doc(three_layers());
    // The builder doesn't look at the kind of layer and succeeds for text. The refusal comes from
    // applying clip_media_shot, which is first in the list, so no reset or key has touched the
    // layer by then.
    const auto calls = mo::camera_move_calls(kind, text_layer(), 1);
    ASSERT_TRUE(calls);
    EXPECT_EQ(apply_all(doc, *calls),
              "clip_media_shot: select a picture or video for a media shot");
  }
}

// ---- focus looks ----

TEST(FocusLooks, EachLookSetsItsFocus) {
  // The focus field holds just the arguments to compare; others the command may carry are ignored.
  // The command string also fixes the order, which differs: miniature sets the focus first,
  // macro_band changes the clip first.
  struct Case {
    const char* look;
    std::string commands;
    json focus;
  };
  const Case cases[] = {
      {"spotlight",
       "clip_set_focus",
       {{"shape", "spot"},
        {"spot", "wide"},
        {"blur", 30},
        {"sharp", 0.45},
        {"softness", 0.5},
        {"look", "clean"},
        {"follow", "off"}}},
      {"follow_click",
       "clip_set_focus",
       {{"shape", "spot"},
        {"spot", "round"},
        {"blur", 26},
        {"sharp", 0.35},
        {"softness", 0.4},
        {"look", "clean"},
        {"follow", "clicks"}}},
      {"miniature",
       "clip_set_focus clip_modify",
       {{"shape", "band"},
        {"blur", 40},
        {"sharp", 0.22},
        {"softness", 0.3},
        {"angle", 0},
        {"look", "clean"},
        {"follow", "off"}}},
      {"macro_band",
       "clip_modify clip_set_focus",
       {{"shape", "lens"},
        {"blur", 28},
        {"sharp", 0.04},
        {"x", 0.5},
        {"y", 0.5},
        {"look", "bokeh"},
        {"follow", "off"}}},
  };
  Clip flat = text_layer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    const auto calls = mo::focus_look_calls(c.look, flat);
    ASSERT_TRUE(calls) << calls.error().message();
    EXPECT_EQ(names(*calls), c.commands);
    // The focus call can be first or second, depending on the look, so it is picked by name.
    const CommandCall& focus = (*calls)[0].name() == "clip_set_focus" ? (*calls)[0] : (*calls)[1];
    const json a = args_of(focus);
    EXPECT_EQ(a["clip_ids"], json::array({flat.id.to_string()}));
    for (const auto& [k, v] : c.focus.items()) {
      // Numbers need a tolerance because a float such as 0.45f isn't exactly 0.45 once widened to
      // double. Names must match exactly.
      if (v.is_number())
        EXPECT_NEAR(a[k].get<double>(), v.get<double>(), 1e-6) << k;
      else
        EXPECT_EQ(a[k], v) << k;
    }
  }
  const auto macro = mo::focus_look_calls("macro_band", flat);
  // The layer is flat, so the look tilts it by 35 to give its narrow band of focus some depth to
  // cross.
  EXPECT_NEAR(args_of((*macro)[0])["rotate_x"].get<double>(), 35, 0);
}

TEST(FocusLooks, MacroBandKeepsATiltAndMiniatureRaisesSaturation) {
  // Pointers to members run the same check for either axis: a tilt on one of them is enough for
  // the look to leave the clip alone.
  for (auto tilt :
       {&qm_core::model::clip::Transform::rotate_x, &qm_core::model::clip::Transform::rotate_y}) {
    Clip tilted = picture_layer();
    // picture_layer is tilted on both axes, so both are cleared first to leave just the one under
    // test.
    tilted.transform.rotate_x = 0;
    tilted.transform.rotate_y = 0;
    tilted.transform.*tilt = 5;
    EXPECT_EQ(names(*mo::focus_look_calls("macro_band", tilted)), "clip_set_focus");
  }
  // Its own transform counts, not one saved by an earlier camera move.
  Clip shot = text_layer();
  // The saved placement has a tilt of 20 while the layer itself is flat, and the look still adds
  // its own. Camera moves do the opposite and measure from the saved placement.
  shot.media_shot = qm_core::model::clip::MediaShot{};
  shot.media_shot->before.transform.rotate_x = 20;
  EXPECT_EQ(names(*mo::focus_look_calls("macro_band", shot)), "clip_modify clip_set_focus");

  struct Case {
    std::optional<float> saturation;
    double want;
  };
  // The look adds 30 to the saturation and stops at 100: no grade counts as 0 and gives 30, −20
  // gives 10, and 85 gives 100, not 115.
  for (const Case& c : {Case{std::nullopt, 30}, Case{-20, 10}, Case{85, 100}, Case{100, 100}}) {
    Clip layer = picture_layer();
    if (c.saturation) {
      layer.grade = qm_core::model::clip::ColorGrade{};
      layer.grade->saturation = *c.saturation;
      // A second grade value shows that raising the saturation keeps the rest of the grade,
      // instead of replacing it with defaults.
      layer.grade->contrast = 12;
    }
    const auto calls = mo::focus_look_calls("miniature", layer);
    ASSERT_TRUE(calls);
    const json grade = args_of((*calls)[1])["grade"];
    EXPECT_NEAR(grade["saturation"].get<double>(), c.want, 1e-6);
    if (c.saturation) {
      EXPECT_NEAR(grade["contrast"].get<double>(), 12, 1e-6);
    }
  }
  // "bokeh" is a value inside macro_band's focus but not the name of a look, so it is refused like
  // a misspelled one.
  for (const char* look : {"Spotlight", "bokeh", ""}) {
    const auto r = mo::focus_look_calls(look, picture_layer());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), std::string("no focus look called ") + look);
  }
}

// Unlike camera moves, the looks also work on text; the one that is refused depends on recorded
// clicks, not on the kind of layer.
TEST(FocusLooks, ApplyToEveryKindOfLayer) {
  for (const char* look : {"spotlight", "follow_click", "miniature", "macro_band"}) {
    for (const Clip& layer : {picture_layer(), video_layer(), text_layer()}) {
      SCOPED_TRACE(std::string(look) + " on clip " + layer.id.to_string());
      qm_core::edit::Document doc(three_layers());
      const std::string refused = apply_all(doc, *mo::focus_look_calls(look, layer));
      if (std::string(look) == "follow_click") {
        // Following clicks needs a recording that kept them; none of these layers has one.
        EXPECT_EQ(refused,
                  "clip_set_focus: Follow needs a recording made in Quillmont, which keeps where "
                  "the pointer went");
        // A refused command leaves no focus to check, so the remaining checks are skipped for this
        // look.
        continue;
      }
      EXPECT_EQ(refused, "");
      EXPECT_TRUE(find(doc.project(), layer.id).focus);
    }
  }
}

// ---- motion items ----

// Keys of the only track, as (time, value) pairs.
std::vector<std::pair<std::int64_t, double>> track(const CommandCall& c) {
  std::vector<std::pair<std::int64_t, double>> out;
  // The arguments must live in a named variable: looping directly over a part of a temporary would
  // leave the loop reading destroyed data before C++23.
  const json args = args_of(c);
  for (const json& k : args["keys"])
    out.emplace_back(k["time"].get<std::int64_t>(), k["value"].get<double>());
  return out;
}

// Checks where the first and last keys land. Entrances hold to the clip's start, exits to its end,
// and emphasis starts at the given time.
TEST(MotionItems, SpansFollowTheKindAndLength) {
  struct Case {
    const char* name;
    const char* kind;
    const char* item;
    double clip_s;
    std::optional<double> length_s;
    double at_s;  // from the clip's start
    std::int64_t from, to;
  };
  // Without a length, an entrance takes 0.5 s but at most a third of the clip, so 0.9 s gives 0.3
  // s. A requested length is shortened too: 2 s on a 1.5 s clip becomes 1 s. Emphasis takes 0.6 s
  // by default, starts no earlier than the clip and is cut at its end: from 9.8 s, only 0.2 s is
  // left.
  const Case cases[] = {
      {"entrance on 3 s", "entrance", "Fade", 3, {}, 0, 0, 500000},
      {"entrance on 0.9 s", "entrance", "Fade", 0.9, {}, 0, 0, 300000},
      {"entrance asked 2 s on 1.5 s", "entrance", "Fade", 1.5, 2, 0, 0, 1000000},
      {"exit on 10 s", "exit", "Fade", 10, {}, 0, 9500000, 10000000},
      {"emphasis before the clip", "emphasis", "Pulse", 10, {}, -2, 0, 600000},
      {"emphasis near the end", "emphasis", "Pulse", 10, {}, 9.8, 9800000, 10000000},
      {"emphasis length uncapped", "emphasis", "Pulse", 3, 2.5, 0.2, 200000, 2700000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip layer = text_layer();
    layer.duration = secs(c.clip_s);
    std::optional<Time> length;
    if (c.length_s) length = secs(*c.length_s);
    // The builder is given a timeline time, and the clip starts at 1 s, hence the added 1. The
    // keys it returns count from the clip's start, so 10.8 s on the timeline becomes a key at
    // 9800000.
    const auto calls = mo::in_out_calls(c.kind, c.item, layer, secs(1 + c.at_s), length);
    ASSERT_TRUE(calls) << calls.error().message();
    const auto keys = track(calls->front());
    EXPECT_EQ(keys.front().first, c.from);
    EXPECT_EQ(keys.back().first, c.to);
  }
}

TEST(MotionItems, TracksOfEachItem) {
  // picture_layer rests at x 0.1, y 0.2, rotation 10, opacity 0.8, scale 1; 10 s long.
  const double x = 0.1f, y = 0.2f, r = 10, o = 0.8f;
  // The default entrance length, 0.5 s in microseconds.
  constexpr std::int64_t L = 500000;
  // The default exit covers the same half second at the end of the 10 s clip.
  constexpr std::int64_t Fx = 9500000, Tx = 10000000;
  // The tracks are listed in the order in which their commands must come.
  struct Case {
    const char* kind;
    const char* item;
    std::vector<std::pair<const char*, std::vector<WantKey>>> tracks;
  };
  // The fade ends at the layer's resting opacity of 0.8, not at 1 as in the camera moves, so an
  // entrance doesn't change how the layer looks afterwards.
  const std::pair<const char*, std::vector<WantKey>> fade_in{
      "opacity", {{0, 0, "ease_out"}, {L, o, "linear"}}};
  const std::pair<const char*, std::vector<WantKey>> fade_out{
      "opacity", {{Fx, o, "ease_in"}, {Tx, 0, "linear"}}};
  // Positions and rotations are offsets from the resting value, while scale and opacity are
  // multiples of it. Directions name the movement: an entrance that slides up starts 0.06 lower,
  // and an exit that slides up ends 0.06 higher. Wiggle and Shake follow the fading swing of
  // shake_keys, with 6 × 5/6 = 5 as Wiggle's first step; Flash follows wiggle_keys and so ends at
  // a fifth of the opacity. Shrink is the one exit without a fade.
  const Case cases[] = {
      {"entrance", "Fade", {fade_in}},
      {"entrance", "Pop", {{"scale", {{0, 0.6, "back_out"}, {L, 1, "linear"}}}, fade_in}},
      {"entrance", "Drop", {{"y", {{0, y - 0.25, "bounce_out"}, {L, y, "linear"}}}, fade_in}},
      {"entrance", "Zoom in", {{"scale", {{0, 1.35, "expo_out"}, {L, 1, "linear"}}}, fade_in}},
      {"entrance", "Blur in", {{"blur", {{0, 40, "expo_out"}, {L, 0, "linear"}}}, fade_in}},
      {"entrance",
       "Spin in",
       {{"rotation", {{0, r - 180, "expo_out"}, {L, r, "linear"}}},
        {"scale", {{0, 0.2, "expo_out"}, {L, 1, "linear"}}},
        fade_in}},
      {"entrance", "Slide up", {{"y", {{0, y + 0.06, "expo_out"}, {L, y, "linear"}}}, fade_in}},
      {"entrance", "Slide down", {{"y", {{0, y - 0.06, "expo_out"}, {L, y, "linear"}}}, fade_in}},
      {"entrance", "Slide left", {{"x", {{0, x + 0.08, "expo_out"}, {L, x, "linear"}}}, fade_in}},
      {"entrance", "Slide right", {{"x", {{0, x - 0.08, "expo_out"}, {L, x, "linear"}}}, fade_in}},
      {"exit", "Fade", {fade_out}},
      {"exit", "Shrink", {{"scale", {{Fx, 1, "back_in"}, {Tx, 0, "linear"}}}}},
      {"exit", "Zoom", {{"scale", {{Fx, 1, "expo_in"}, {Tx, 1.4, "linear"}}}, fade_out}},
      {"exit", "Blur out", {{"blur", {{Fx, 0, "ease_in"}, {Tx, 40, "linear"}}}, fade_out}},
      {"exit",
       "Spin out",
       {{"rotation", {{Fx, r, "expo_in"}, {Tx, r + 180, "linear"}}},
        {"scale", {{Fx, 1, "expo_in"}, {Tx, 0.2, "linear"}}},
        fade_out}},
      {"exit", "Slide up", {{"y", {{Fx, y, "ease_in"}, {Tx, y - 0.06, "linear"}}}, fade_out}},
      {"exit", "Slide down", {{"y", {{Fx, y, "ease_in"}, {Tx, y + 0.06, "linear"}}}, fade_out}},
      {"exit", "Slide left", {{"x", {{Fx, x, "ease_in"}, {Tx, x - 0.08, "linear"}}}, fade_out}},
      {"exit", "Slide right", {{"x", {{Fx, x, "ease_in"}, {Tx, x + 0.08, "linear"}}}, fade_out}},
      // Emphasis at 2 s into the clip, 600 ms long.
      {"emphasis",
       "Pulse",
       {{"scale",
         {{2000000, 1, "ease_out"}, {2300000, 1.12, "ease_in_out"}, {2600000, 1, "linear"}}}}},
      {"emphasis",
       "Heartbeat",
       {{"scale",
         {{2000000, 1, "ease_in_out"},
          {2090000, 1.14, "ease_in_out"},
          {2180000, 1, "ease_in_out"},
          {2270000, 1.1, "ease_in_out"},
          {2600000, 1, "ease_in_out"}}}}},
      {"emphasis",
       "Bounce",
       {{"y",
         {{2000000, y, "ease_in_out"},
          {2150000, y - 0.04, "ease_in_out"},
          {2300000, y, "ease_in_out"},
          {2450000, y - 0.015, "ease_in_out"},
          {2600000, y, "ease_in_out"}}}}},
      {"emphasis",
       "Swing",
       {{"rotation",
         {{2000000, r, "ease_in_out"},
          {2120000, r + 12, "ease_in_out"},
          {2240000, r - 9, "ease_in_out"},
          {2360000, r + 5, "ease_in_out"},
          {2480000, r - 3, "ease_in_out"},
          {2600000, r, "ease_in_out"}}}}},
      {"emphasis",
       "Shake",
       {{"x",
         {{2000000, x, "ease_in_out"},
          {2100000, x + 0.01, "ease_in_out"},
          {2200000, x - 0.008, "ease_in_out"},
          {2300000, x + 0.006, "ease_in_out"},
          {2400000, x - 0.004, "ease_in_out"},
          {2500000, x + 0.002, "ease_in_out"},
          {2600000, x, "ease_in_out"}}}}},
      {"emphasis",
       "Wiggle",
       {{"rotation",
         {{2000000, r, "ease_in_out"},
          {2100000, r + 5, "ease_in_out"},
          {2200000, r - 4, "ease_in_out"},
          {2300000, r + 3, "ease_in_out"},
          {2400000, r - 2, "ease_in_out"},
          {2500000, r + 1, "ease_in_out"},
          {2600000, r, "ease_in_out"}}}}},
      {"emphasis",
       "Flash",
       {{"opacity",
         {{2000000, o, "linear"},
          {2120000, 0.2 * o, "linear"},
          {2240000, o, "linear"},
          {2360000, 0.2 * o, "linear"},
          {2480000, o, "linear"},
          {2600000, 0.2 * o, "linear"}}}}},
  };
  const Clip layer = picture_layer();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.item);
    // 3 s on the timeline is 2 s into the clip. Entrances and exits are given the same time but
    // still hold to the clip's ends.
    const auto calls = mo::in_out_calls(c.kind, c.item, layer, secs(3), std::nullopt);
    ASSERT_TRUE(calls) << calls.error().message();
    ASSERT_EQ(calls->size(), c.tracks.size()) << names(*calls);
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      const json a = args_of((*calls)[i]);
      EXPECT_EQ((*calls)[i].name(), "keyframe_set");
      EXPECT_EQ(a["property"], c.tracks[i].first);
      const auto& want = c.tracks[i].second;
      ASSERT_EQ(a["keys"].size(), want.size());
      for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(a["keys"][k]["time"].get<std::int64_t>(), want[k].t) << k;
        EXPECT_NEAR(a["keys"][k]["value"].get<double>(), want[k].v,
                    1e-6 * std::max(1.0, std::abs(want[k].v)))
            << k;
        EXPECT_EQ(easing_text(a["keys"][k]["easing"]), want[k].easing) << k;
      }
    }
  }
}

TEST(MotionItems, KeysOutsideTheStretchStayAndRestingValuesAreKeyed) {
  // The entrance covers 0 to 0.5 s, so the scale keys at 0 and 0.2 s lie inside it and are
  // replaced, while the one at 4 s lies outside and must survive.
  Clip layer = picture_layer();
  layer.keyframes = {key(AnimProp::Scale, 0, 2), key(AnimProp::Scale, 200, 3),
                     key(AnimProp::Scale, 4000, 5), key(AnimProp::Opacity, 100, 0.5f)};
  const auto calls = mo::in_out_calls("entrance", "Zoom in", layer, secs(1), std::nullopt);
  ASSERT_TRUE(calls);
  // The scale at rest (0.5 s) is keyed between 3 at 0.2 s and 5 at 4 s.
  const float rest = qm_core::model::clip::transform_at(layer, secs(1.5)).scale;
  const auto scale = track((*calls)[0]);
  // Two keys from the entrance plus the surviving one at 4 s. A fourth would mean that an old key
  // still pulls at the scale during the entrance.
  ASSERT_EQ(scale.size(), 3u);
  EXPECT_EQ(scale[0].first, 0);
  // The start is 1.35 times the scale the layer has when the entrance ends, not 1.35 itself, so
  // the entrance joins the existing animation without a jump.
  EXPECT_NEAR(scale[0].second, 1.35 * rest, 1e-5);
  EXPECT_EQ(scale[1].first, 500000);
  EXPECT_EQ(scale[2], (std::pair<std::int64_t, double>{4000000, 5}));
  EXPECT_EQ(easing_text(args_of((*calls)[0])["keys"][0]["easing"]), "expo_out");

  for (const char* kind : {"entrance", "exit", "emphasis"}) {
    // Emphasis has no Fade, so Flash stands in as its item with an opacity track.
    const char* item = std::string(kind) == "emphasis" ? "Flash" : "Fade";
    const auto opacity = track(mo::in_out_calls(kind, item, layer, secs(5), std::nullopt)->front());
    // The old opacity key at 0.1 s falls inside the entrance and gives way to a key at 0. The exit
    // and the emphasis at 4 s don't reach it, so it remains the first key.
    EXPECT_EQ(opacity.front().first, std::string(kind) == "entrance" ? 0 : 100000)
        << kind << ": the key at 0.1 s lies outside the stretch";
  }
}

TEST(MotionItems, UnknownItemsAndApplyToEveryLayer) {
  // Item names depend on their kind and on case: Pop exists for entrances but not for exits, and
  // Fade isn't an emphasis.
  for (auto [kind, name] : {std::pair{"entrance", "slide up"}, std::pair{"exit", "Pop"},
                            std::pair{"Entrance", "Fade"}, std::pair{"emphasis", "Fade"}}) {
    const auto r = mo::in_out_calls(kind, name, picture_layer(), secs(1), std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), std::string("unknown animation ") + kind + " " + name);
  }
  for (const Clip& layer : {picture_layer(), video_layer(), text_layer()}) {
    qm_core::edit::Document doc(three_layers());
    ASSERT_EQ(apply_all(doc, *mo::in_out_calls("entrance", "Spin in", layer, secs(1), secs(1))),
              "");
    // The builder reads the layer as it now stands, keys of the entrance included.
    const Clip now = find(doc.project(), layer.id);
    // The flash is built from the layer with its entrance keys, because the returned track holds
    // the keys to keep as well as the new ones. Built from the original layer, it would not
    // contain the entrance's opacity keys.
    ASSERT_EQ(apply_all(doc, *mo::in_out_calls("emphasis", "Flash", now, secs(4), std::nullopt)),
              "");
    const Clip& got = find(doc.project(), layer.id);
    expect_keys_in_clip(got);
    // Taken from the untouched layer, so the later checks compare against the value before any
    // animation.
    const float rest_opacity = layer.transform.opacity;
    using qm_core::model::clip::transform_at;
    // 1 s is the clip's start on the timeline, and 2 s is the end of the 1 s entrance, where the
    // resting values must be back.
    EXPECT_NEAR(transform_at(got, secs(1)).rotation, layer.transform.rotation - 180, 1e-4);
    EXPECT_NEAR(transform_at(got, secs(1)).opacity, 0, 1e-6);
    EXPECT_NEAR(transform_at(got, secs(2)).opacity, rest_opacity, 1e-6);
    EXPECT_NEAR(transform_at(got, secs(2)).scale, 1, 1e-6);
    // After the flash the layer keeps a fifth of its opacity.
    EXPECT_NEAR(transform_at(got, secs(8)).opacity, 0.2f * rest_opacity, 1e-6);
  }
}

// ---- blur ramps ----

TEST(BlurRamps, SpansAndCommands) {
  struct Case {
    const char* name;
    double clip_s;
    double at_s;  // from the clip's start
    std::optional<double> length_s;
    std::int64_t t0, t1;
  };
  // The default length is 1.2 s. A sweep that would run past the end is moved earlier at full
  // length: from 9.5 s it becomes 8.8 to 10 s, whereas an emphasis would be cut short. A time at
  // or beyond either end falls back to the clip's start. A length of zero becomes 1 µs, so that
  // the two keys never share a time, even on a clip of zero length.
  const Case cases[] = {
      {"at the start", 10, 0, {}, 0, 1200000},
      {"pulled in to end by the clip's end", 10, 9.5, {}, 8800000, 10000000},
      {"before the clip", 10, -1, {}, 0, 1200000},
      {"at the clip's end", 10, 10, {}, 0, 1200000},
      {"zero length", 10, 2, 0, 2000000, 2000001},
      {"longer than the clip", 3, 1, 5, 0, 3000000},
      {"zero-length clip", 0, 0, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip layer = picture_layer();
    layer.duration = secs(c.clip_s);
    std::optional<Time> length;
    if (c.length_s) length = secs(*c.length_s);
    const auto calls = mo::blur_ramp_calls("sweep", layer, secs(1 + c.at_s), length);
    ASSERT_TRUE(calls);
    ASSERT_EQ(names(*calls), "clip_set_blur_ramp keyframe_set keyframe_set");
    const json ramp = args_of((*calls)[0]);
    EXPECT_NEAR(ramp["amount"].get<double>(), 36, 0);
    EXPECT_NEAR(ramp["end"].get<double>(), 0.35, 1e-7);
    EXPECT_EQ(ramp["direction"], "left_to_right");
    EXPECT_EQ(ramp["falloff"], "smooth");
    const json start = args_of((*calls)[1]);
    EXPECT_EQ(start["property"], "blur_ramp_start");
    EXPECT_EQ(track((*calls)[1]),
              (std::vector<std::pair<std::int64_t, double>>{{c.t0, 0}, {c.t1, 1}}));
    EXPECT_EQ(easing_text(start["keys"][0]["easing"]), "ease_in_out");
    const auto end = track((*calls)[2]);
    EXPECT_EQ(args_of((*calls)[2])["property"], "blur_ramp_end");
    // The end edge runs 0.35 ahead of the start edge, from 0.35 to 1.35 while the start goes from
    // 0 to 1, so the blurred band keeps its width as it crosses the layer.
    EXPECT_NEAR(end[0].second, 0.35, 1e-6);
    EXPECT_NEAR(end[1].second, 1.35, 1e-6);
  }

  const auto ramp = mo::blur_ramp_calls("ramp", picture_layer(), secs(1), std::nullopt);
  ASSERT_TRUE(ramp);
  // The plain ramp stands still: a single command and no keys.
  EXPECT_EQ(names(*ramp), "clip_set_blur_ramp");
  EXPECT_NEAR(args_of((*ramp)[0])["start"].get<double>(), 0.15, 1e-7);
  EXPECT_EQ(args_of((*ramp)[0])["falloff"], "ease_in");

  // 2 s on the timeline is 1 s into the clip, and a length of 0.5 s ends the reveal at 1.5 s. It
  // animates the amount from 60 down to 0 and leaves the edges alone.
  const auto reveal = mo::blur_ramp_calls("reveal", picture_layer(), secs(2), secs(0.5));
  ASSERT_TRUE(reveal);
  EXPECT_EQ(names(*reveal), "clip_set_blur_ramp keyframe_set");
  EXPECT_EQ(args_of((*reveal)[1])["property"], "blur_ramp_amount");
  EXPECT_EQ(track((*reveal)[1]),
            (std::vector<std::pair<std::int64_t, double>>{{1000000, 60}, {1500000, 0}}));
  EXPECT_EQ(easing_text(args_of((*reveal)[1])["keys"][0]["easing"]), "expo_out");

  // As with moves and looks, names are matched exactly, and an unknown one is an error instead of
  // a default ramp.
  for (const char* name : {"Sweep", "blur", ""}) {
    const auto r = mo::blur_ramp_calls(name, picture_layer(), secs(1), std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), std::string("no blur ramp called ") + name);
  }
}

TEST(BlurRamps, ApplyToEveryLayer) {
  for (const char* name : {"sweep", "ramp", "reveal"}) {
    for (const Clip& layer : {picture_layer(), video_layer(), text_layer()}) {
      SCOPED_TRACE(std::string(name) + " on " + layer.id.to_string());
      qm_core::edit::Document doc(three_layers());
      // Starts 2 s into the clip, so the default lengths fit without being moved or cut.
      EXPECT_EQ(apply_all(doc, *mo::blur_ramp_calls(name, layer, secs(3), std::nullopt)), "");
      const Clip& got = find(doc.project(), layer.id);
      // A plain ramp is kept as the fade shape of the layer's focus.
      EXPECT_TRUE(got.blur_ramp ||
                  (got.focus && got.focus->shape == qm_core::model::focus::FocusShape::Fade));
      expect_keys_in_clip(got);
    }
  }
}

}  // namespace commands_motion_presets_test
