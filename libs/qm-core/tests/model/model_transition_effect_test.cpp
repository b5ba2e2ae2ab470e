/*
 * Pins down how transition effects, their layers, keyed values, variants and clip-effect settings
 * are read from JSON, written back and described as schemas. Good input goes through `read_same`,
 * and the value or its `rec::to_text` form is compared with a literal; bad input goes through
 * `expect_refused`, which looks at the error from text, tree and buffered content. Most tests walk
 * a table of cases and use SCOPED_TRACE to name the row that failed. The schema test at the end
 * mirrors the earlier ones: what the writer leaves out at its default has no `default` in the
 * schema. Tests share constants and helpers but no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/transition_effect/transition_effect.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_transition_effect_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;
namespace ce = qm_core::model::clip_effect;
namespace clip = qm_core::model::clip;
namespace anim = qm_core::model::animation;
using json = nlohmann::json;
using qm_core::Time;

// The fixture holds this same id, as the first test compares the two, so a change here needs one
// there.
constexpr std::string_view kId = "5b7c2e1a-9d4f-4e3b-8a61-0c2f3d4e5a6b";

// The same refusal from every source; `content` when buffered content words it otherwise.
template <class T>
void expect_refused(std::string_view text, const std::string& message,
                    const std::string& content = {}) {
  // The ASSERT lines below return from this helper alone, so a loop that calls it still goes on to
  // its next case. Each one also has to come before the `error()` call it guards, because an
  // expected that holds a value has no error to read.
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.text.has_value()) << text;
  // Text errors end in a position, so only the start is compared, up to and including " at line ".
  // The tree and content errors have no position and must match in full.
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  EXPECT_EQ(r.content.error().message, content.empty() ? message : content) << text;
}

// Builds a format 2 definition from the three required keys and appends `members` as raw JSON
// without outer braces. For example `"edited":true` gives
// `{"format":2,"id":...,"name":"Cells","edited":true}`. Nothing stops `members` from repeating a
// key, which the duplicate-field check relies on.
std::string effect_text(std::string_view members) {
  std::string s = R"({"format":2,"id":")" + std::string(kId) + R"(","name":"Cells")";
  if (!members.empty()) s += "," + std::string(members);
  return s + "}";
}

// Reads one alternative of a variant. A wrong alternative marks the test as failed but does not
// stop it: the caller gets a default-made `Alt` and carries on, so `Alt` must be default
// constructible. Otherwise the result refers into `v` and lives no longer than `v` does.
template <class Alt, class V>
const Alt& as(const V& v) {
  const Alt* a = std::get_if<Alt>(&v);
  EXPECT_NE(a, nullptr);
  // Static, so that the returned reference is still valid after the function ends.
  static const Alt fallback{};
  return a ? *a : fallback;
}

// ---- the whole definition ----

TEST(TransitionEffectFixture, EveryKindOfLayerFromEverySourceAndBack) {
  const std::string pretty = fixture("effect_transition.json");
  const te::TransitionEffect e = read_same<te::TransitionEffect>(pretty);
  // The writer must give back the fixture's own text, so the fixture has to be kept in the
  // writer's layout, key order and number format.
  EXPECT_EQ(rec::to_text(e, rec::Style::pretty), pretty);
  // A `json` object keeps its keys sorted rather than in field order, so the tree form has a
  // second fixture. A change to the definition has to be made in both.
  const json tree = rec::to_tree(e);
  EXPECT_EQ(rec::dump_json(tree, rec::Style::pretty), fixture("effect_transition.tree.json"));
  auto back = rec::from_tree<te::TransitionEffect>(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, e);
  EXPECT_EQ(read_same<te::TransitionEffect>(rec::to_text(e)), e);

  // What the definition holds, checked where a reader could go astray.
  EXPECT_EQ(e.format, 3u);
  EXPECT_EQ(e.id, *qm_core::EffectId::parse(kId));
  EXPECT_EQ(e.fallback, clip::TransitionKind::film_burn);
  EXPECT_EQ(e.duration, Time::from_us(1200000));
  EXPECT_EQ(e.top, te::EffectClip::self);
  EXPECT_EQ(e.camera.perspective, 2.5f);
  ASSERT_TRUE(e.sound);
  // JSON names the sound by its string id, but the definition holds an index, so the index is
  // turned back into an id before comparing.
  EXPECT_EQ(clip::builtin_transition_sound_id(e.sound->index), "fx-swipe");
  EXPECT_EQ(e.base_name, "Cells");
  EXPECT_EQ(e.kind, ce::EffectKind::clip);
  EXPECT_TRUE(e.edited);
  ASSERT_TRUE(e.clip);
  EXPECT_EQ(e.clip->span, ce::EffectSpan::Intro);
  EXPECT_EQ(e.clip->cycle, Time::from_us(800000));
  EXPECT_EQ(e.clip->cost_class, ce::CostClass::light);
  ASSERT_EQ(e.clip->controls.size(), 2u);
  // The members are id, label, kind, min, max and default, so this toggle runs from 0 to 1 and
  // starts at 0.
  EXPECT_EQ(e.clip->controls[1],
            (ce::EffectControl{"tilt", "Tilt", ce::ControlKind::toggle, 0, 1, 0}));

  // `layers` and `stack` hold different types, with kinds from `te::EffectLayerKind` and
  // `eg::LayerKind`, and one definition may fill both. The size is asserted first because the
  // lines after it index without a bounds check.
  ASSERT_EQ(e.layers.size(), 4u);
  EXPECT_EQ(as<te::EffectLayerKind::Clip>(e.layers[0].kind).clip, te::EffectClip::incoming);
  EXPECT_TRUE(e.layers[1].hidden);
  EXPECT_EQ(as<te::EffectLayerKind::Mask>(e.layers[1].kind).amount, te::value_ramp());
  // A film look cuts by default, so false here proves that the key was read.
  EXPECT_FALSE(as<te::EffectLayerKind::FilmLook>(e.layers[2].kind).cut);
  EXPECT_EQ(as<te::EffectLayerKind::Fill>(e.layers[3].kind).opacity, te::fixed(0.5f));

  ASSERT_EQ(e.stack.size(), 8u);
  const eg::EffectGraphLayer& plate = e.stack[0];
  EXPECT_EQ(as<eg::LayerKind::Media>(plate.kind).fit, eg::MediaFit::contain);
  EXPECT_EQ(plate.transform.scale, te::fixed(1.2f));
  EXPECT_EQ(plate.transform.rotate_y.control, (ce::ControlUse{"tilt", ce::ControlMode::multiply}));
  EXPECT_EQ(plate.opacity.bind, ce::BindSource::face_size);
  EXPECT_EQ(plate.matte, (eg::Matte{"cells", eg::MatteMode::Luma}));
  EXPECT_EQ(plate.backface, eg::Backface::hide);
  ASSERT_EQ(plate.filters.size(), 3u);
  EXPECT_TRUE(plate.filters[0].off);
  const auto& warp = as<eg::filter::Warp>(plate.filters[1].filter);
  EXPECT_TRUE(warp.amount.cycle);
  ASSERT_EQ(warp.amount.keys.size(), 2u);
  EXPECT_EQ(warp.amount.keys[1].ease, anim::Easing(anim::easing::CubicBezier{0.2f, 0, 0, 1}));
  // A colour can be keyed or plain. `keyed()` returns a pointer, which is asserted before its keys
  // are used; the tint further down is the plain form.
  const eg::KeyedColor* glow = as<eg::filter::Glow>(plate.filters[2].filter).color.keyed();
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->keys.at(1).ease, anim::Easing(anim::easing::Hold{}));

  EXPECT_TRUE(e.stack[1].hidden);
  const auto& group = as<eg::LayerKind::Group>(e.stack[2].kind);
  EXPECT_EQ(group.space, eg::GroupSpace::three_d);
  ASSERT_EQ(group.layers.size(), 3u);
  EXPECT_EQ(as<eg::LayerKind::Clip>(group.layers[0].kind).time, (ce::ClipTime{-500000, 0.5f}));
  EXPECT_EQ(as<eg::LayerKind::Subject>(group.layers[1].kind).fill, ce::SubjectFill::matte);
  EXPECT_EQ(as<eg::LayerKind::Shape>(group.layers[2].kind).contours.size(), 1u);
  // The particle settings sit behind one more dereference than those of the other kinds, hence the
  // leading `*`.
  const auto& sparks = *as<eg::LayerKind::Particles>(e.stack[3].kind);
  EXPECT_EQ(sparks.color2, "#FFD700");
  EXPECT_EQ(sparks.size.control, (ce::ControlUse{"strength", ce::ControlMode::add}));
  EXPECT_EQ(as<eg::LayerKind::Edge>(e.stack[4].kind).look, te::EffectFilmLook::ink);
  const auto& brush = as<eg::LayerKind::Paint>(e.stack[5].kind).strokes.at(0).brush;
  EXPECT_EQ(brush.tip_asset, "tip");
  EXPECT_TRUE(brush.grain);
  EXPECT_EQ(as<eg::LayerKind::Shader>(e.stack[6].kind).params.at(0).max, 2.0f);
  EXPECT_EQ(as<eg::filter::Color>(e.stack[7].filters.at(0).filter).tint, eg::ColorValue("#FF8800"));

  ASSERT_EQ(e.assets.size(), 2u);
  EXPECT_EQ(e.assets[0].size, (std::pair<std::uint32_t, std::uint32_t>{1920, 1080}));
  EXPECT_FALSE(e.assets[1].duration);

  // Variant values are kept exactly as given: an integer stays an integer.
  ASSERT_EQ(e.variants.size(), 2u);
  EXPECT_TRUE(e.variants[0].set.at(0).value.get().is_number_unsigned());
  EXPECT_TRUE(e.variants[1].set.at(0).value.get()["value"].is_number_float());
  // Null counts as a value here. Leaving `value` out is a different case and is refused as a
  // missing field.
  EXPECT_TRUE(e.variants[1].set.at(1).value.is_null());
}

TEST(TransitionEffect, ARecordWithOnlyItsRequiredKeysHasEveryDefault) {
  const te::TransitionEffect e = read_same<te::TransitionEffect>(effect_text(""));
  // Starts from a default-made object, so the reader's defaults have to agree with the struct's
  // own. The literal checks that follow catch a default that was changed in both places at once.
  te::TransitionEffect expected;
  expected.format = 2;
  expected.id = *qm_core::EffectId::parse(kId);
  expected.name = "Cells";
  EXPECT_EQ(e, expected);
  EXPECT_EQ(e.fallback, clip::TransitionKind::dissolve);
  EXPECT_EQ(e.duration, Time::from_us(600000));
  EXPECT_EQ(e.top, te::EffectClip::outgoing);
  EXPECT_EQ(e.camera.perspective, 1.8f);
  EXPECT_EQ(e.kind, ce::EffectKind::transition);
  EXPECT_FALSE(e.sound || e.base_name || e.clip || e.edited);
  // Six keys are written even at their defaults: the three required ones, then `fallback`,
  // `duration` and `top`. The other ten are left out.
  EXPECT_EQ(rec::to_text(e), R"({"format":2,"id":")" + std::string(kId) +
                                 R"(","name":"Cells","fallback":"dissolve","duration":600000,)"
                                 R"("top":"outgoing"})");
  // By position too.
  EXPECT_EQ(read_same<te::TransitionEffect>(R"([2,")" + std::string(kId) + R"(","Cells"])"),
            expected);
}

TEST(TransitionEffect, WritesWhatDiffersFromTheDefault) {
  struct Case {
    std::string_view members;
    std::string_view written;  // after the six keys always written
  };
  // Defaults, nulls and empty lists given in the input vanish on writing: a perspective of 1.8
  // drops the whole camera, while 1.80001 is a different float and keeps it. Keys come out in a
  // fixed order, so `edited` followed by `base_name` is written the other way round. The rule is
  // set per type: `clip` writes four of its keys even at their defaults, and a variant writes its
  // empty `set`.
  const Case cases[] = {
      {R"("camera":{"perspective":1.8})", ""},
      {R"("camera":{"perspective":1.80001})", R"("camera":{"perspective":1.80001})"},
      {R"("camera":{})", ""},
      {R"("kind":"transition","edited":false,"sound":null,"base_name":null,"clip":null)", ""},
      {R"("kind":"clip","clip":{})",
       R"("kind":"clip","clip":{"span":"whole","needs":"none","class":"heavy","bounds":"canvas"})"},
      {R"("edited":true,"base_name":"Cells")", R"("base_name":"Cells","edited":true)"},
      {R"("variants":[{"name":"Dense"}])", R"("variants":[{"name":"Dense","set":[]}])"},
      {R"("layers":[],"stack":[],"assets":[],"variants":[])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    const te::TransitionEffect e = read_same<te::TransitionEffect>(effect_text(c.members));
    // `effect_text` serves for the expected output as well, since the writer also begins with
    // format, id and name. These three defaults complete the six fixed keys, and whatever the row
    // expects follows after a comma.
    std::string tail = R"("fallback":"dissolve","duration":600000,"top":"outgoing")";
    if (!c.written.empty()) tail += "," + std::string(c.written);
    EXPECT_EQ(rec::to_text(e), effect_text(tail));
  }
}

TEST(TransitionEffect, RefusesABrokenDefinition) {
  struct Case {
    std::string text;
    std::string message;
    // The initializer lets a row leave this out when buffered content gives the same message as
    // the other sources.
    std::string content = {};
  };
  const std::string id = std::string(kId);
  // An array may stop early only where the remaining fields have defaults: `[2,id]` fails because
  // `name` comes third and has none, though `[2,id,"Cells"]` is accepted above. Rows with a null
  // carry a third text, because buffered content calls it a "unit value". A layer in either list
  // has to be an object, so the positional rows are refused. Variant names are case-sensitive, and
  // `cycle` takes whole numbers, so 1.5 fails.
  const Case cases[] = {
      {R"({"id":")" + id + R"(","name":"x"})", "missing field `format`"},
      {R"({"format":2,"name":"x"})", "missing field `id`"},
      {R"([2,")" + id + R"("])",
       "invalid length 2, expected struct TransitionEffect with 16 elements"},
      {R"({"format":-1,"id":")" + id + R"(","name":"x"})",
       "invalid value: integer `-1`, expected u32"},
      {effect_text(R"("sound":"no-such-sound")"), "no built-in transition sound no-such-sound"},
      {effect_text(R"("sound":5)"), "invalid type: integer `5`, expected a string"},
      {effect_text(R"("camera":null)"), "invalid type: null, expected struct EffectCamera",
       "invalid type: unit value, expected struct EffectCamera"},
      {effect_text(R"("layers":null)"), "invalid type: null, expected a sequence",
       "invalid type: unit value, expected a sequence"},
      {effect_text(R"("layers":[["Push","clip"]])"),
       "invalid type: sequence, expected struct EffectLayer"},
      {effect_text(R"("stack":[["a","A"]])"),
       "invalid type: sequence, expected struct EffectGraphLayer"},
      {effect_text(R"("layers":[{"name":"Push"}])"), "missing field `type`"},
      {effect_text(R"("layers":[{"type":"fill","color":"#000000"}])"), "missing field `name`"},
      {effect_text(R"("layers":[{"name":"Dip","type":"fill"}])"), "missing field `color`"},
      {effect_text(R"("layers":[{"name":"A","type":"clip","clip":"Outgoing"}])"),
       "unknown variant `Outgoing`, expected one of `outgoing`, `incoming`, `this`"},
      {effect_text(R"("layers":[{"name":"A","type":"wipe"}])"),
       "unknown variant `wipe`, expected one of `clip`, `mask`, `film_look`, `fill`"},
      {effect_text(R"("kind":"effect")"),
       "unknown variant `effect`, expected `transition` or `clip`"},
      {effect_text(R"("variants":[{"name":"Dense","set":[{"path":"/duration"}]}])"),
       "missing field `value`"},
      {effect_text(R"("variants":[{"set":[]}])"), "missing field `name`"},
      {effect_text(R"("clip":{"cycle":1.5})"), "invalid type: floating point `1.5`, expected i64"},
      {effect_text(R"("clip":{"needs":"picture"})"),
       "unknown variant `picture`, expected one of `none`, `person`, `subject`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_refused<te::TransitionEffect>(c.text, c.message, c.content);
  }
  // A repeated key shows only in text and content; a tree holds the last.
  const std::string twice = effect_text(R"("format":3)");
  auto t = rec::from_text<te::TransitionEffect>(twice);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().message.starts_with("duplicate field `format` at line "));
  // Buffered content keeps both keys, so the reader can still refuse the second. `parse_json`
  // further down has already merged them before the reader sees the tree.
  auto b = rec::from_content<te::TransitionEffect>(*rec::parse_content(twice));
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message, "duplicate field `format`");
  auto tree = rec::from_tree<te::TransitionEffect>(*rec::parse_json(twice));
  ASSERT_TRUE(tree) << tree.error().message;
  EXPECT_EQ(tree->format, 3u);
}

// ---- format-1 layers ----

TEST(EffectLayer, EachKindReadsWithItsDefaults) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  // Writing spells out the defaults of a kind but leaves out `hidden` and `flip` when false. Keys
  // of the kind may come before `name`, as in the first mask. A given `amount` replaces the
  // default ramp as a whole: `{"value":1}` comes back as `{"value":1.0}` with no keys. A numeric
  // tag counts the kinds from 0 as clip, mask, film_look, fill, so 3 is a fill.
  const Case cases[] = {
      {R"({"name":"A","type":"clip","clip":"outgoing"})",
       R"({"name":"A","type":"clip","clip":"outgoing","x":{"value":0.0},"y":{"value":0.0},)"
       R"("scale":{"value":1.0},"rotation":{"value":0.0},"opacity":{"value":1.0},)"
       R"("blur":{"value":0.0}})"},
      // A mask runs from the start of the transition to its end unless told otherwise.
      {R"({"type":"mask","shape":"film_erase","name":"M","hidden":false})",
       R"({"name":"M","type":"mask","shape":"film_erase","amount":{"value":0.0,"keys":[)"
       R"({"at":0.0,"value":0.0,"ease":"linear"},{"at":1.0,"value":1.0,"ease":"linear"}]},)"
       R"("angle":{"value":0.0},"feather":{"value":1.0}})"},
      {R"({"name":"M","hidden":true,"type":"mask","shape":"iris","flip":true,"amount":{"value":1}})",
       R"({"name":"M","hidden":true,"type":"mask","shape":"iris","amount":{"value":1.0},)"
       R"("angle":{"value":0.0},"feather":{"value":1.0},"flip":true})"},
      // A film look cuts unless told otherwise.
      {R"({"name":"F","type":"film_look","look":"whip_pan"})",
       R"({"name":"F","type":"film_look","look":"whip_pan","variant":0,"progress":{"value":0.0},)"
       R"("amount":{"value":1.0},"cut":true})"},
      // A fill is see-through unless told otherwise.
      {R"({"name":"D","type":"fill","color":"#FFFFFF"})",
       R"({"name":"D","type":"fill","color":"#FFFFFF","opacity":{"value":0.0}})"},
      // The kind is read from buffered keys, where its tag may be a position.
      {R"({"name":"D","type":3,"color":"#FFFFFF"})",
       R"({"name":"D","type":"fill","color":"#FFFFFF","opacity":{"value":0.0}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const te::EffectLayer l = read_same<te::EffectLayer>(c.text);
    EXPECT_EQ(rec::to_text(l), c.written);
    // Reading the written form must give an equal layer, which shows that the defaults spelled out
    // are the ones the reader fills in.
    EXPECT_EQ(read_same<te::EffectLayer>(c.written), l);
  }
  expect_refused<te::EffectLayer>(R"(["A",false])",
                                  "invalid type: sequence, expected struct EffectLayer");
  // There are four kinds, 0 to 3, so 4 is the first position past the end.
  expect_refused<te::EffectLayer>(R"({"name":"A","type":4})",
                                  "invalid value: integer `4`, expected variant index 0 <= i < 4");
}

// ---- keyed values ----

TEST(Value, WritesKeysCycleControlAndBindOnlyWhenSet) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  // `value` is written even when it was not given, as 0.0, and numbers are stored as floats, so 2
  // comes back as 2.0. `cycle` is kept even without keys. By position, a value is `[value,keys]`
  // and a key is `[at,value,ease]`, so `[0,0,"hold"]` is a key at 0 with value 0. An enum name may
  // also be given as an object with a null, as `{"subject_top":null}` shows, but is written as a
  // plain string.
  const Case cases[] = {
      {R"({})", R"({"value":0.0})"},
      {R"({"value":2,"keys":[],"cycle":false,"control":null,"bind":null})", R"({"value":2.0})"},
      {R"({"keys":[{"at":0,"value":1}]})",
       R"({"value":0.0,"keys":[{"at":0.0,"value":1.0,"ease":"linear"}]})"},
      {R"({"value":0.5,"cycle":true})", R"({"value":0.5,"cycle":true})"},
      {R"({"control":{"id":"strength"}})",
       R"({"value":0.0,"control":{"id":"strength","mode":"multiply"}})"},
      {R"({"control":["mix","replace"],"bind":{"subject_top":null}})",
       R"({"value":0.0,"control":{"id":"mix","mode":"replace"},"bind":"subject_top"})"},
      {R"([1.5,[[0,0,"hold"],[1,1,{"spring_bounce":[0.4]}]]])",
       R"({"value":1.5,"keys":[{"at":0.0,"value":0.0,"ease":"hold"},)"
       R"({"at":1.0,"value":1.0,"ease":{"spring_bounce":{"bounce":0.4}}}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rec::to_text(read_same<te::Value>(c.text)), c.written);
  }

  struct Refusal {
    std::string_view text;
    std::string message;
  };
  // A bare number is not short for a fixed value; it has to be wrapped in an object or array. A
  // key needs both `at` and `value`, so `[0]` is too short even though `ease` has a default. The
  // last message is built from the table of `BindSource` names, so a new name there needs no
  // change here.
  const Refusal refusals[] = {
      {"0.5", "invalid type: floating point `0.5`, expected struct Value"},
      {R"({"keys":[{"at":0}]})", "missing field `value`"},
      {R"({"keys":[[0]]})", "invalid length 1, expected struct ValueKey with 3 elements"},
      {R"({"control":{"mode":"add"}})", "missing field `id`"},
      {R"({"control":[]})", "invalid length 0, expected struct ControlUse with 2 elements"},
      {R"({"bind":"face"})",
       msg::unknown_enum_value("face", rec::ops<ce::BindSource>()->enumeration())},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    expect_refused<te::Value>(r.text, r.message);
  }
}

// ---- variants ----

TEST(Value, TheStockValuesHaveNoKeysButTheRamp) {
  const te::Value plain;
  // The floats are compared exactly, which works because 0 and 1 have exact float forms.
  for (const auto& [value, fixed_at] :
       {std::pair{te::value_one(), 1.0f}, std::pair{te::value_zero(), 0.0f}}) {
    EXPECT_EQ(value.value, fixed_at);
    EXPECT_TRUE(value.keys.empty());
    EXPECT_FALSE(value.cycle);
    EXPECT_FALSE(value.control || value.bind);
  }
  // `value_zero` has to stay equal to a default-made `Value`, not just hold the same number.
  EXPECT_EQ(te::value_zero(), plain);
  const te::Value ramp = te::value_ramp();
  EXPECT_EQ(ramp.value, 0.0f);
  ASSERT_EQ(ramp.keys.size(), 2u);
  // Key members are at, value and ease, so the ramp rises in a straight line from 0 at position 0
  // to 1 at position 1.
  EXPECT_EQ(ramp.keys[0], (te::ValueKey{0, 0, qm_core::model::animation::easing::Linear{}}));
  EXPECT_EQ(ramp.keys[1], (te::ValueKey{1, 1, qm_core::model::animation::easing::Linear{}}));
}

TEST(VariantSet, KeepsItsValueExactlyAsGiven) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  // Unlike a `Value`, nothing is turned into a float: 900000 and 1.0 keep the form they came in.
  // Inside an object the keys do get sorted, so `note` is written before `perspective` although it
  // was given after it; the order of array elements is kept.
  const Case cases[] = {
      {R"({"path":"/duration","value":900000})", R"({"path":"/duration","value":900000})"},
      {R"({"value":1.0,"path":"/stack/2/transform/rotation"})",
       R"({"path":"/stack/2/transform/rotation","value":1.0})"},
      {R"({"path":"/sound","value":null})", R"({"path":"/sound","value":null})"},
      {R"({"path":"/camera","value":{"perspective":2,"note":[true,-1,"x"]}})",
       R"({"path":"/camera","value":{"note":[true,-1,"x"],"perspective":2}})"},
      {R"(["/name","x"])", R"({"path":"/name","value":"x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rec::to_text(read_same<te::VariantSet>(c.text)), c.written);
  }
  // Raw values compare strictly: the integer 1 is not the float 1.0.
  const te::VariantSet one = read_same<te::VariantSet>(R"({"path":"/x","value":1})");
  // The library's own `==` treats the integer 1 and the float 1.0 as equal, so a `VariantSet` that
  // simply relied on it would fail here. The path `/x` names no field of a transition effect,
  // which shows that reading keeps a path without looking it up.
  EXPECT_NE(one, read_same<te::VariantSet>(R"({"path":"/x","value":1.0})"));
  EXPECT_EQ(one, read_same<te::VariantSet>(R"(["/x",1])"));
  EXPECT_NE(read_same<te::VariantSet>(R"({"path":"/x","value":[1,2]})"),
            read_same<te::VariantSet>(R"({"path":"/x","value":[2,1]})"));

  expect_refused<te::VariantSet>("[]",
                                 "invalid length 0, expected struct VariantSet with 2 elements");
  // `value` has no default, so a path alone is too short. An `EffectVariant` differs: `["Dense"]`
  // is enough, because its `set` defaults to an empty list.
  expect_refused<te::VariantSet>(R"(["/x"])",
                                 "invalid length 1, expected struct VariantSet with 2 elements");
  expect_refused<te::EffectVariant>(
      "[]", "invalid length 0, expected struct EffectVariant with 2 elements");
  EXPECT_EQ(read_same<te::EffectVariant>(R"(["Dense"])"), (te::EffectVariant{"Dense", {}}));
}

TEST(EffectCamera, TakesItsDefaultFromAShortArray) {
  EXPECT_EQ(read_same<te::EffectCamera>("[]").perspective, 1.8f);
  EXPECT_EQ(read_same<te::EffectCamera>("[2]").perspective, 2.0f);
  // The camera has one field, so a second element is one too many. The tree error gives the
  // array's length of 2, whereas text stops after the first element and complains about what
  // follows. As the wordings differ, `expect_refused` does not fit here.
  auto tree = rec::from_tree<te::EffectCamera>(json::parse("[1,2]"));
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message, "invalid length 2, expected fewer elements in array");
  auto text = rec::from_text<te::EffectCamera>("[1,2]");
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().message.starts_with("trailing characters at line "))
      << text.error().message;
}

TEST(TransitionVariantIndex, FindsANamedVariantOfABuiltInKind) {
  struct Case {
    clip::TransitionKind kind;
    // Held as `json` rather than a string so that rows can also pass a number or null.
    json name;
    std::optional<std::uint8_t> expected;
  };
  // Names must match exactly: "Open" and " brush" find nothing because of the capital and the
  // leading space. The names belong to the kind, so "default" is 0 for dissolve but unknown for
  // film_burn. A number is not taken as an index: "golden" gives 2 for film_burn, yet the number 2
  // gives nothing.
  const Case cases[] = {
      {clip::TransitionKind::film_burn, "golden", 2},
      {clip::TransitionKind::film_burn, "amber", 0},
      {clip::TransitionKind::film_burn, "default", std::nullopt},
      {clip::TransitionKind::dissolve, "default", 0},
      {clip::TransitionKind::dissolve, "Default", std::nullopt},
      {clip::TransitionKind::iris, "Open", std::nullopt},
      {clip::TransitionKind::iris, "open", 1},
      {clip::TransitionKind::speed_ramp, "flash", 3},
      {clip::TransitionKind::ink, " brush", std::nullopt},
      {clip::TransitionKind::film_burn, 2, std::nullopt},
      {clip::TransitionKind::dissolve, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.dump());
    EXPECT_EQ(te::transition_variant_index(c.kind, c.name), c.expected);
  }
}

// ---- clip-effect settings ----

TEST(ClipEffectSettings, ReadWithTheirDefaults) {
  EXPECT_EQ(read_same<ce::ClipEffectSettings>("{}"), ce::ClipEffectSettings{});
  EXPECT_EQ(read_same<ce::ClipEffectSettings>("[]"), ce::ClipEffectSettings{});
  // Mixes the accepted forms: an enum as an object with null, a null for an unset optional, and a
  // control by position. The control gives only id and label, so its kind, min, max and default
  // come out as number, 0, 1 and 1.
  const ce::ClipEffectSettings s = read_same<ce::ClipEffectSettings>(
      R"({"span":{"intro":null},"cycle":null,"controls":[["strength","Strength"]]})");
  EXPECT_EQ(s.span, ce::EffectSpan::Intro);
  EXPECT_FALSE(s.cycle);
  ASSERT_EQ(s.controls.size(), 1u);
  EXPECT_EQ(s.controls[0],
            (ce::EffectControl{"strength", "Strength", ce::ControlKind::number, 0, 1, 1}));
  // The unset `cycle` is left out, while the control is written in full, defaults included.
  EXPECT_EQ(rec::to_text(s),
            R"({"span":"intro","needs":"none","class":"heavy","bounds":"canvas",)"
            R"("controls":[{"id":"strength","label":"Strength","kind":"number","min":0.0,)"
            R"("max":1.0,"default":1.0}]})");

  EXPECT_EQ(read_same<ce::EffectControl>(R"(["t","T","toggle"])").kind, ce::ControlKind::toggle);
  EXPECT_EQ(read_same<ce::EffectControl>(R"({"id":"t","label":"T","kind":{"toggle":null}})").kind,
            ce::ControlKind::toggle);
  // Reading does not compare `min` with `max`, so a minimum of 5 above a maximum of 1 is kept as
  // given.
  EXPECT_EQ(read_same<ce::EffectControl>(R"({"id":"t","label":"T","min":5,"max":1})").min, 5.0f);
  struct Refusal {
    std::string_view text;
    std::string message;
    std::string content = {};
  };
  // The length message names all 6 fields, although two are enough when id and label are given.
  // Numbers are not parsed out of strings, so "1" is refused for `default`.
  const Refusal refusals[] = {
      {R"(["t"])", "invalid length 1, expected struct EffectControl with 6 elements"},
      {R"({})", "missing field `id`"},
      {R"({"id":"t"})", "missing field `label`"},
      {R"({"id":"t","label":"T","kind":"Toggle"})",
       "unknown variant `Toggle`, expected `number` or `toggle`"},
      {R"({"id":"t","label":"T","default":"1"})", R"(invalid type: string "1", expected f32)"},
      {R"({"id":"t","label":"T","default":null})", "invalid type: null, expected f32",
       "invalid type: unit value, expected f32"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    expect_refused<ce::EffectControl>(r.text, r.message, r.content);
  }
}

// ---- schemas ----

TEST(TransitionEffectSchema, RequiresTheThreeKeysAndDefaultsTheAlwaysWritten) {
  const json s = rec::root_schema<te::TransitionEffect>();
  EXPECT_EQ(s["required"], json({"format", "id", "name"}));
  const json& p = s["properties"];
  EXPECT_EQ(p["fallback"]["default"], "dissolve");
  EXPECT_EQ(p["duration"]["default"], 600000);
  EXPECT_EQ(p["duration"]["$ref"], "#/$defs/Time");
  EXPECT_EQ(p["top"]["default"], "outgoing");
  // These are the ten keys the writer drops at their defaults. With the three required keys and
  // the three defaults checked above, they make up the 16 fields.
  for (const char* k : {"layers", "stack", "assets", "camera", "sound", "base_name", "variants",
                        "kind", "clip", "edited"})
    EXPECT_FALSE(p[k].contains("default")) << k;
  EXPECT_EQ(p["format"],
            json::parse(R"({"type":"integer","format":"uint32","minimum":0,)"
                        R"("description":"File format version ([`EFFECT_FORMAT`])."})"));
  const json& d = s["$defs"];
  EXPECT_EQ(d["EffectId"]["description"], "Identifies a Rovuzedira Vir effect.");
  // This is the float 1.8f widened to a double. The schema holds doubles, so comparing with a
  // plain 1.8 would fail.
  EXPECT_EQ(d["EffectCamera"]["properties"]["perspective"]["default"], 1.7999999523162842);
  EXPECT_FALSE(d["EffectCamera"].contains("required"));
  EXPECT_EQ(d["VariantSet"]["required"], json({"path", "value"}));
  // The description stands alone, with no `type`, because a variant may hold any JSON value here,
  // null included.
  EXPECT_EQ(d["VariantSet"]["properties"]["value"],
            json::parse(R"({"description":"Its value in this variant."})"));
  EXPECT_EQ(d["EffectVariant"]["properties"]["set"]["default"], json::array());

  // A format-1 layer embeds its kind.
  const json& layer = d["EffectLayer"];
  // The schema lists only the layer's own two keys, `name` and `hidden`, at this level. `type` and
  // the rest sit in the `oneOf` branches, which is why `type` is required there and not here.
  EXPECT_EQ(layer["required"], json({"name"}));
  EXPECT_EQ(layer["properties"].size(), 2u);
  ASSERT_EQ(layer["oneOf"].size(), 4u);
  // Branches follow the order of the numeric tags, so index 1 is the mask, 2 the film look and 3
  // the fill.
  const json& mask = layer["oneOf"][1];
  EXPECT_EQ(mask["required"], json({"type", "shape"}));
  EXPECT_EQ(mask["properties"]["amount"]["default"],
            json::parse(R"({"value":0.0,"keys":[{"at":0.0,"value":0.0,"ease":"linear"},)"
                        R"({"at":1.0,"value":1.0,"ease":"linear"}]})"));
  // `flip` is written only when true, so it has no default in the schema.
  EXPECT_FALSE(mask["properties"]["flip"].contains("default"));
  EXPECT_EQ(layer["oneOf"][2]["properties"]["variant"]["format"], "uint8");
  EXPECT_EQ(layer["oneOf"][2]["properties"]["variant"]["maximum"], 255);
  EXPECT_EQ(layer["oneOf"][2]["properties"]["cut"]["default"], true);
  EXPECT_EQ(layer["oneOf"][3]["required"], json({"type", "color"}));

  const json& look = d["EffectFilmLook"]["oneOf"];
  // Sixteen looks share one enum branch and `gate_leak` has its own, so a new look changes either
  // the 16 or the number of branches.
  ASSERT_EQ(look.size(), 2u);
  EXPECT_EQ(look[0]["enum"].size(), 16u);
  EXPECT_EQ(look[1]["const"], "gate_leak");
  EXPECT_EQ(d["MaskShape"]["oneOf"].size(), 11u);
  // `this` is the JSON spelling of `te::EffectClip::self`; as a C++ keyword it could not be the
  // enumerator's name.
  EXPECT_EQ(d["EffectClip"]["oneOf"][2]["const"], "this");

  const json& value = d["Value"];
  // Each field of a `Value` can be left out, in line with `{}` being read as a plain 0.0 above.
  EXPECT_FALSE(value.contains("required"));
  EXPECT_EQ(value["properties"]["value"]["default"], 0.0);
  for (const char* k : {"keys", "cycle", "control", "bind"})
    EXPECT_FALSE(value["properties"][k].contains("default")) << k;
  EXPECT_EQ(d["ValueKey"]["required"], json({"at", "value"}));
  EXPECT_EQ(d["ValueKey"]["properties"]["ease"]["default"], "linear");

  const json& settings = d["ClipEffectSettings"];
  EXPECT_FALSE(settings.contains("required"));
  EXPECT_EQ(settings["properties"]["class"]["default"], "heavy");
  EXPECT_FALSE(settings["properties"]["cycle"].contains("default"));
  EXPECT_EQ(d["EffectControl"]["required"], json({"id", "label"}));
  // The inner "default" is the schema keyword and the outer one is the control's own field of that
  // name.
  EXPECT_EQ(d["EffectControl"]["properties"]["default"]["default"], 1.0);
  EXPECT_EQ(d["ControlUse"]["required"], json({"id"}));
  EXPECT_EQ(d["ControlUse"]["properties"]["mode"]["default"], "multiply");
}

}  // namespace model_transition_effect_test
