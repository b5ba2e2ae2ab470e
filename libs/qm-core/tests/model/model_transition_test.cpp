/*
 * Pins down how a clip transition is stored as JSON, which inputs the reader refuses, and what the
 * lookups around it return. Values are built in code, written as text or as a JSON tree, read back
 * and compared, so a change in a field name, a default or the order of fields shows up as a
 * mismatch. The same types are also checked through their generated schemas and their descriptors.
 * Easing is tested on plain numbers, and the built-in sounds through their catalogue, whose
 * positions and ids must map onto each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/transition.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
using json = nlohmann::json;
using qm_core::EffectId;
using qm_core::MediaId;
using qm_core::Time;

constexpr std::string_view kMedia = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
constexpr std::string_view kEffect = "5b7c2e1a-9d4f-4e3b-8a61-0c2f3d4e5a6b";

// Durations are given in microseconds, so 500000 is half a second. Fields not set here keep the
// defaults that the writer tests rely on.
clip::ClipTransition transition(clip::TransitionKind kind, std::int64_t us) {
  clip::ClipTransition t;
  t.kind = kind;
  t.duration = Time::from_us(us);
  return t;
}

// The parse result is dereferenced without a check, so kMedia has to stay a well-formed UUID.
MediaId media() { return *MediaId::parse(kMedia); }

// Sets every optional field to something other than its default, so that none of them can be left
// out of the fixtures. The text and the tree are compared with separate files, and the tree is
// then read back to close the circle.
TEST(ClipTransitionFixture, EveryFieldFromEverySourceAndBack) {
  clip::ClipTransition t = transition(clip::TransitionKind::film_burn, 1200000);
  t.variant = 2;
  t.easing = clip::TransitionEasing::ease_in_out;
  t.sound = true;
  t.effect = *EffectId::parse(kEffect);
  // A peak is stored whatever the kind is: here it goes with film_burn and still has to survive
  // the round trip.
  t.peak = 8;
  t.sound_with = clip::TransitionSound::media(media());
  t.sound_volume = 0.75f;
  // Negative offsets are legal and must keep their sign.
  t.sound_offset = Time::from_us(-250000);

  const std::string pretty = fixture("clip_transition.json");
  EXPECT_EQ(read_same<clip::ClipTransition>(pretty), t);
  EXPECT_EQ(rec::to_text(t, rec::Style::pretty), pretty);
  const json tree = rec::to_tree(t);
  EXPECT_EQ(rec::dump_json(tree, rec::Style::pretty), fixture("clip_transition.tree.json"));
  auto back = rec::from_tree<clip::ClipTransition>(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, t);
}

// Kind and duration are written even when nothing else is, while the other fields appear only when
// they differ from their default. The text of each case is used in both directions, so key order
// and number format count too.
TEST(ClipTransition, WrittenWithKindDurationAndWhatDiffersFromTheDefault) {
  struct Case {
    std::string_view text;  // read, and written back unchanged
    clip::ClipTransition expected;
  };
  // Starts from the plain half-second dissolve and lets the case change only the fields it is
  // about.
  auto with = [](auto set) {
    clip::ClipTransition t = transition(clip::TransitionKind::dissolve, 500000);
    set(t);
    return t;
  };
  const Case cases[] = {
      {R"({"kind":"dissolve","duration":500000})", with([](auto&) {})},
      {R"({"kind":"dissolve","duration":500000,"variant":2,"easing":"ease_out"})",
       with([](auto& t) { t.variant = 2, t.easing = clip::TransitionEasing::ease_out; })},
      {R"({"kind":"dissolve","duration":500000,"variant":7})",
       with([](auto& t) { t.variant = 7; })},
      {R"({"kind":"dissolve","duration":500000,"sound":true})",
       with([](auto& t) { t.sound = true; })},
      {R"({"kind":"speed_ramp","duration":800000,"peak":6.0})",
       [] {
         // The whole number 6 is expected as 6.0 in the text, because the peak is written as a
         // floating-point number.
         clip::ClipTransition t = transition(clip::TransitionKind::speed_ramp, 800000);
         t.peak = 6;
         return t;
       }()},
      {R"({"kind":"dissolve","duration":500000,"sound_with":{"media":"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"}})",
       with([](auto& t) { t.sound_with = clip::TransitionSound::media(media()); })},
      {R"({"kind":"dissolve","duration":-1,"sound_offset":1000000})",
       [] {
         // A duration of -1 reads without an error, so code that uses a duration can't count on
         // the reader to have refused negative ones.
         clip::ClipTransition t = transition(clip::TransitionKind::dissolve, -1);
         t.sound_offset = Time::from_us(1000000);
         return t;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_same<clip::ClipTransition>(c.text), c.expected) << c.text;
    EXPECT_EQ(rec::to_text(c.expected), c.text);
  }
  // Defaults given explicitly read the same and are left out again.
  const auto explicit_defaults = read_same<clip::ClipTransition>(
      R"({"kind":"dissolve","duration":500000,"variant":0,"easing":"linear","sound":false,)"
      R"("effect":null,"peak":null,"sound_with":null,"sound_volume":null,"sound_offset":null})");
  // Null and a missing key mean the same for the optional fields, so all eight extra keys vanish
  // on writing.
  EXPECT_EQ(rec::to_text(explicit_defaults), R"({"kind":"dissolve","duration":500000})");
}

TEST(ClipTransition, ReaderRefusals) {
  expect_error<clip::ClipTransition>(R"({"kind":"dissolve"})", "missing field `duration`");
  expect_error<clip::ClipTransition>(R"({"duration":500000})", "missing field `kind`");
  // The only limit the reader sets on a variant is its 8-bit type: 300 is over 255 and fails,
  // while the 7 in the cases above is read and kept.
  expect_error<clip::ClipTransition>(R"({"kind":"dissolve","duration":500000,"variant":300})",
                                     "invalid value: integer `300`, expected u8");
  // Times are whole microseconds, and a fraction is an error instead of being rounded.
  expect_error<clip::ClipTransition>(R"({"kind":"dissolve","duration":0.5})",
                                     "invalid type: floating point `0.5`, expected i64");
  // The expected message is built from the enum's own descriptor, so it follows along when a look
  // is added or renamed. The null pointer only selects the overload of describe by its type.
  expect_error<clip::ClipTransition>(
      R"({"kind":"swirl","duration":500000})",
      rec::msg::unknown_enum_value(
          "swirl", clip::describe(static_cast<const clip::TransitionKind*>(nullptr))));
  expect_error<clip::ClipTransition>(
      R"({"kind":"dissolve","duration":500000,"easing":"smooth"})",
      rec::msg::unknown_enum_value(
          "smooth", clip::describe(static_cast<const clip::TransitionEasing*>(nullptr))));
  // Both sounds need their content; a media id is a string.
  expect_error<clip::TransitionSound>(R"("builtin")",
                                      "invalid type: unit variant, expected newtype variant");
  expect_error<clip::TransitionSound>(R"("media")",
                                      "invalid type: unit variant, expected newtype variant");
  expect_error<clip::TransitionSound>(
      R"({"media":5})", "invalid type: integer `5`, expected a formatted UUID string");
  // A sound is a map whose one key names the variant. Two keys and no key break that rule alike
  // and give the same message.
  for (const char* two_or_none :
       {R"({"media":"a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d","builtin":"x"})", "{}"}) {
    auto r = rec::from_tree<clip::TransitionSound>(json::parse(two_or_none));
    ASSERT_FALSE(r) << two_or_none;
    EXPECT_EQ(r.error().message, "invalid value: map, expected map with a single key");
  }
}

TEST(TransitionKind, FortyLooksInOrder) {
  const auto* desc = &clip::describe(static_cast<const clip::TransitionKind*>(nullptr));
  ASSERT_EQ(desc->values.size(), 40u);
  EXPECT_EQ(desc->values.front().name, "dissolve");
  // The numeric value of the enum is used as the index into the descriptor, so both have to list
  // the looks in the same order.
  EXPECT_EQ(desc->values[static_cast<int>(clip::TransitionKind::wipe_left)].name, "wipe_left");
  EXPECT_EQ(desc->values.back().name, "speed_ramp");
  // A variant without content may also be written as a map from its name to null.
  EXPECT_EQ(read_same<clip::TransitionKind>(R"({"speed_ramp":null})"),
            clip::TransitionKind::speed_ramp);

  // The schema must list the looks in the descriptor's order, from dissolve at 0 to speed_ramp at
  // 39.
  const json schema = rec::root_schema<clip::TransitionKind>();
  ASSERT_EQ(schema["oneOf"].size(), 40u);
  EXPECT_EQ(schema["oneOf"][0]["const"], "dissolve");
  EXPECT_EQ(schema["oneOf"][39]["const"], "speed_ramp");
  for (std::size_t i = 0; i < 40; ++i) {
    // Descriptions at 4 to 6 and 8 to 10 begin with an ellipsis and the others must not. Inserting
    // a look before them shifts these positions.
    const bool continues = (i >= 4 && i <= 6) || (i >= 8 && i <= 10);
    EXPECT_EQ(schema["oneOf"][i]["description"].get<std::string>().starts_with("…"), continues)
        << i;
  }
  EXPECT_EQ(schema["description"], "Transitions between two video clips.");
}

// Looks without variants of their own still report one name, "default", so the list isn't empty
// for them. The comparison is ordered, which means that swapping two names fails.
TEST(TransitionKind, VariantNames) {
  struct Case {
    clip::TransitionKind kind;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {clip::TransitionKind::dissolve, {"default"}},
      {clip::TransitionKind::wipe_left, {"default"}},
      {clip::TransitionKind::film_burn, {"amber", "crimson", "golden", "violet"}},
      {clip::TransitionKind::burnt_edges, {"centre", "spots", "edges", "corner"}},
      {clip::TransitionKind::iris, {"through_black", "open", "oval", "corner"}},
      {clip::TransitionKind::speed_ramp, {"smooth", "rush", "whip", "flash"}},
  };
  for (const Case& c : cases) {
    const auto names = clip::transition_variants(c.kind);
    EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()), c.names);
  }
}

TEST(TransitionEasing, ApplyClampsThenEases) {
  using E = clip::TransitionEasing;
  struct Case {
    E easing;
    float p;
    float eased;
  };
  // Values outside 0 to 1 are clamped before the curve is applied: ease_in at 2 gives 1, not 8.
  // The curves are cubic. At 0.5, ease_in gives 0.5³ = 0.125 and ease_out 1 - 0.5³ = 0.875;
  // ease_in_out at 0.25 gives 4 × 0.25³ = 0.0625 and at 0.75 the mirrored 1 - 0.0625 = 0.9375.
  const Case cases[] = {
      {E::linear, 0.3f, 0.3f},      {E::linear, -0.5f, 0},
      {E::linear, 1.5f, 1},         {E::ease_in, 0.5f, 0.125f},
      {E::ease_in, 2, 1},           {E::ease_out, 0.5f, 0.875f},
      {E::ease_out, -1, 0},         {E::ease_in_out, 0.25f, 0.0625f},
      {E::ease_in_out, 0.5f, 0.5f}, {E::ease_in_out, 0.75f, 0.9375f},
      {E::ease_in_out, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(clip::apply(c.easing, c.p), c.eased)
        << static_cast<int>(c.easing) << " at " << c.p;
  // NaN must pass through the clamp instead of turning into 0 or 1. It needs its own check because
  // NaN never compares equal, not even to itself.
  for (E e : {E::linear, E::ease_in, E::ease_out, E::ease_in_out})
    EXPECT_TRUE(std::isnan(clip::apply(e, std::numeric_limits<float>::quiet_NaN())));
}

// ---- built-in sounds ----

TEST(TransitionSoundCatalogue, NinetySixEntriesInGroupOrder) {
  const auto catalogue = clip::transition_sound_catalogue();
  ASSERT_EQ(catalogue.size(), 96u);
  EXPECT_EQ(catalogue[0],
            (clip::TransitionSoundInfo{"fx-air-swell", "Air swell", "Real recordings"}));
  EXPECT_EQ(catalogue[5],
            (clip::TransitionSoundInfo{"fx-shutter", "Camera shutter", "Real recordings"}));
  EXPECT_EQ(catalogue[13],
            (clip::TransitionSoundInfo{"air_swipe", "Air swipe", "Whooshes & motion"}));
  EXPECT_EQ(catalogue[95], (clip::TransitionSoundInfo{"fx-snip-cut", "Snip cut", "Recorded"}));
  std::vector<std::string> ids;
  for (const auto& e : catalogue) ids.push_back(e.id);
  // Sorting puts equal ids next to each other, so adjacent_find reaches the end only if there are
  // no duplicates. A duplicate would make the lookup from id to position ambiguous.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "ids are unique";

  // Ids are matched exactly: neither upper case nor a trailing space is forgiven.
  EXPECT_EQ(clip::builtin_transition_sound_index("fx-swipe"), std::optional<std::uint16_t>(1));
  EXPECT_EQ(clip::builtin_transition_sound_index("FX-SWIPE"), std::nullopt);
  EXPECT_EQ(clip::builtin_transition_sound_index("fx-swipe "), std::nullopt);
  // Going from position to id and back has to give the same position for the whole catalogue.
  for (std::uint16_t i = 0; i < catalogue.size(); ++i)
    EXPECT_EQ(clip::builtin_transition_sound_index(clip::builtin_transition_sound_id(i)), i);

  std::string error;
  // A built-in sound holds its catalogue position, here 54, so reordering the catalogue changes
  // which sound a value in memory means. An unknown id gives no value and puts the reason in the
  // error string.
  EXPECT_EQ(clip::builtin_sound_from_id("whoosh_hit", error), clip::BuiltinSound{54});
  EXPECT_EQ(clip::builtin_sound_from_id("fx-nope", error), std::nullopt);
  EXPECT_EQ(error, "no built-in transition sound fx-nope");
}

// These need the engine to read and write a built-in sound through the catalogue.
TEST(TransitionSound, BuiltinIsWrittenAsItsCatalogueId) {
  const auto swipe =
      clip::TransitionSound::builtin(*clip::builtin_transition_sound_index("fx-swipe"));
  EXPECT_EQ(read_same<clip::TransitionSound>(R"({"builtin":"fx-swipe"})"), swipe);
  EXPECT_EQ(rec::to_text(swipe), R"({"builtin":"fx-swipe"})");
  EXPECT_TRUE(rec::json_equal(rec::to_tree(swipe), json::parse(R"({"builtin":"fx-swipe"})")));
  expect_error<clip::TransitionSound>(R"({"builtin":"fx-nope"})",
                                      "no built-in transition sound fx-nope");
  // Although the value is a position in memory, a number is refused on reading.
  expect_error<clip::TransitionSound>(R"({"builtin":1})",
                                      "invalid type: integer `1`, expected a string");
}

TEST(TransitionSound, BuiltinSchemaListsTheCatalogueIds) {
  const json schema = rec::root_schema<clip::TransitionSound>();
  // The expected enum is collected from the catalogue, so the schema has to offer the same ids
  // that the reader accepts.
  json ids = json::array();
  for (const auto& e : clip::transition_sound_catalogue()) ids.push_back(e.id);
  EXPECT_TRUE(
      rec::json_equal(schema["$defs"]["BuiltinSound"],
                      json{{"type", "string"},
                           {"description", "A built-in transition sound's id (see the guide)."},
                           {"enum", ids}}))
      << schema["$defs"].dump();
  EXPECT_EQ(schema["oneOf"][0]["properties"]["builtin"]["$ref"], "#/$defs/BuiltinSound");
  EXPECT_EQ(schema["oneOf"][1]["properties"]["media"]["$ref"], "#/$defs/MediaId");
  EXPECT_EQ(schema["oneOf"][1]["required"], json::parse(R"(["media"])"));
  EXPECT_EQ(schema["oneOf"][1]["additionalProperties"], json(false));
}

// Agrees with the reader, which reports an error only when one of these two fields is missing.
TEST(ClipTransitionSchema, OnlyKindAndDurationRequired) {
  const json s = rec::root_schema<clip::ClipTransition>();
  EXPECT_EQ(s["required"], json::parse(R"(["kind","duration"])"));
  EXPECT_EQ(s["properties"]["duration"]["$ref"], "#/$defs/Time");
  // An optional field of a named type refers to its definition in the first branch of anyOf, while
  // the plain number of peak takes null straight into its type list.
  EXPECT_EQ(s["properties"]["sound_offset"]["anyOf"][0]["$ref"], "#/$defs/Time");
  EXPECT_EQ(s["properties"]["peak"]["type"], json::parse(R"(["number","null"])"));
  EXPECT_EQ(s["properties"]["effect"]["anyOf"][0]["$ref"], "#/$defs/EffectId");
  // Defaults are left out of the schema for all properties, even though the writer skips fields
  // that hold them.
  for (const auto& [key, prop] : s["properties"].items())
    EXPECT_FALSE(prop.contains("default")) << key;
  EXPECT_EQ(s["properties"]["variant"]["description"],
            "Which of the look's variants, 0–3 (colours, direction or strength; the names\n"
            "are in `TransitionKind::variants`).");
}

}  // namespace
