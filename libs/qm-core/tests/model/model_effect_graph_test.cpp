/*
 * Pins how layers, filters, brushes, colours and assets of an effect graph are read, written,
 * compared and described by a schema. The tests feed short JSON snippets to the reader as text, as
 * a parsed tree and as buffered content, then check the value, the exact text written back or the
 * exact refusal. Most tests walk a table of cases, with the snippet or case name put in the trace
 * so that a failure names its row. The expected strings fix key order, number format and message
 * wording, so a change to any of these in the model shows up here. Later tests do the same for
 * equality, schemas and the names used in refusals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/effect_graph/asset.hpp"
#include "qm/core/model/effect_graph/brush.hpp"
#include "qm/core/model/effect_graph/color.hpp"
#include "qm/core/model/effect_graph/drawing.hpp"
#include "qm/core/model/effect_graph/filter.hpp"
#include "qm/core/model/effect_graph/layer.hpp"
#include "qm/core/model/effect_graph/particles.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_effect_graph_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
namespace eg = qm_core::model::effect_graph;
namespace te = qm_core::model::transition_effect;
namespace ce = qm_core::model::clip_effect;
using json = nlohmann::json;

// The same refusal from every source; `content` when buffered content words it otherwise
// (a null found there is a "unit value").
template <class T>
void expect_refused(std::string_view text, const std::string& message,
                    const std::string& content = {}) {
  // One call gives three results, which are checked in turn. The ASSERT lines leave this helper as
  // soon as a source accepts the text, because asking a successful result for its error is
  // undefined. They end only the helper, so the caller's loop goes on to its next row.
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.text.has_value()) << text;
  // Only the text source knows a position, so its message goes on with the line and column.
  // Including " at line " in the prefix also proves that the wording ends where expected: a longer
  // message that merely starts the same way would fail.
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  // An empty `content` means that buffered content must use the same words as the other two
  // sources.
  EXPECT_EQ(r.content.error().message, content.empty() ? message : content) << text;
}

// The fragment goes straight after a comma, so it must hold at least one member and no leading
// comma. For example `"type":"adjust"` gives `{"id":"l","name":"L","type":"adjust"}`. As id and
// name are already there, a refusal that follows comes from the members under test.
std::string layer_text(std::string_view members) {
  return std::string(R"({"id":"l","name":"L",)") + std::string(members) + "}";
}

// The kind's part of a written layer: everything after the layer's own keys.
std::string written_kind(const eg::EffectGraphLayer& l) {
  // The search takes the first `"type":` in the text, which works because the layer writes its own
  // keys before the kind. A written filter holds a `"type":` too and comes earlier, so this fits
  // layers without filters only. When nothing is found the whole text is returned, which makes the
  // failed comparison readable.
  const std::string text = rec::to_text(l);
  const auto at = text.find(R"("type":)");
  return at == std::string::npos ? text : "{" + text.substr(at);
}

// A depth of 3 gives `[[[]]]`, arrays inside arrays with an empty one in the middle. A depth of 0
// would give no JSON value at all.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// ---- filters ----

TEST(LayerFilter, ReadsTheFilterFromTheEntrysOwnObject) {
  // Each row is checked twice: `expected` tests the reader, `written` tests the writer. A wrong
  // default that both sides share would pass the first check but not the second, where the numbers
  // are spelled out.
  struct Case {
    std::string_view text;
    eg::LayerFilter expected;
    std::string_view written;
  };
  // The expected filters start from their built-in defaults and change just what the text sets, so
  // the comparison also proves that members missing from the text fall back to those same
  // defaults.
  eg::filter::Warp twirl;
  twirl.warp = eg::EffectWarpKind::twirl;
  eg::filter::RadialBlur spin;
  spin.spin = true;
  eg::filter::EdgeGlow inside;
  inside.inside = true;
  inside.color = eg::ColorValue("#00FF00");
  // The rows also fix the order on output: `off` comes after the filter's own settings even when
  // it was read first, and `type` comes first even when it was read last. In the last two rows the
  // tag is a zero-based position, 0 for blur and 13 for grain, so reordering the filters changes
  // what they read as.
  const Case cases[] = {
      {R"({"type":"grain"})",
       {eg::filter::Grain{}, false},
       R"({"type":"grain","amount":{"value":0.2},"size":{"value":1.5}})"},
      {R"({"type":"warp","warp":"twirl"})",
       {twirl, false},
       R"({"type":"warp","warp":"twirl","amount":{"value":0.2},"x":{"value":0.5},)"
       R"("y":{"value":0.5},"radius":{"value":0.5},"frequency":{"value":6.0},)"
       R"("phase":{"value":0.0}})"},
      {R"({"off":true,"radius":{"value":8},"type":"blur"})",
       {eg::filter::Blur{}, true},
       R"({"type":"blur","radius":{"value":8.0},"off":true})"},
      // Booleans are written only when set.
      {R"({"type":"radial_blur","spin":true,"off":false})",
       {spin, false},
       R"({"type":"radial_blur","x":{"value":0.5},"y":{"value":0.5},"amount":{"value":0.2},)"
       R"("spin":true})"},
      {R"({"type":"edge_glow","inside":true,"color":"#00FF00"})",
       {inside, false},
       R"({"type":"edge_glow","width":{"value":8.0},"intensity":{"value":1.0},)"
       R"("color":"#00FF00","inside":true})"},
      {R"({"type":"levels","alpha":false})",
       {eg::filter::Levels{}, false},
       R"({"type":"levels","black":{"value":0.0},"white":{"value":1.0},"gamma":{"value":1.0}})"},
      // Keys neither the entry nor the filter name are passed over.
      {R"({"type":"chroma","Off":true,"note":{"a":[1,2]}})",
       {eg::filter::Chroma{}, false},
       R"({"type":"chroma","amount":{"value":8.0},"angle":{"value":0.0}})"},
      // The flattened filter is read from buffered entries, where a tag may be a position.
      {R"({"type":0})", {eg::filter::Blur{}, false}, R"({"type":"blur","radius":{"value":8.0}})"},
      {R"({"type":13,"off":true})",
       {eg::filter::Grain{}, true},
       R"({"type":"grain","amount":{"value":0.2},"size":{"value":1.5},"off":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const eg::LayerFilter f = read_same<eg::LayerFilter>(c.text);
    EXPECT_EQ(f, c.expected);
    EXPECT_EQ(rec::to_text(f), c.written);
  }
}

TEST(LayerFilter, RefusesWhatIsNotAFilterEntry) {
  // The long list of known names is built from the filter's own variant table, so a new filter
  // needs no edit here. The row with tag 14 does need one, since it spells out the count.
  const std::string names = msg::unknown_alt("bloom", rec::ops<eg::Filter>()->variant());
  // `content` has an empty default so that most rows can leave it out. Just the null row fills it,
  // where buffered content says "unit value" instead of "null".
  struct Case {
    std::string_view text;
    std::string message;
    std::string content = {};
  };
  // Tag 14 is one past the last valid position, 13, and so tests the upper bound exactly. The
  // array row shows that an entry has no positional form, unlike a plain record such as
  // `LayerTransform`.
  const Case cases[] = {
      {R"("blur")", R"(invalid type: string "blur", expected struct LayerFilter)"},
      {R"(["blur"])", "invalid type: sequence, expected struct LayerFilter"},
      {R"({"radius":{"value":8}})", "missing field `type`"},
      {R"({"type":"bloom"})", names},
      {R"({"type":"warp","warp":"swirl"})",
       "unknown variant `swirl`, expected one of `ripple`, `twirl`, `bulge`, `wave`, `polar`"},
      {R"({"type":14})", "invalid value: integer `14`, expected variant index 0 <= i < 14"},
      {R"({"type":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"type":"blur","radius":5})", "invalid type: integer `5`, expected struct Value"},
      {R"({"type":"blur","radius":{"value":"8"}})", R"(invalid type: string "8", expected f32)"},
      {R"({"type":"blur","off":null})", "invalid type: null, expected a boolean",
       "invalid type: unit value, expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_refused<eg::LayerFilter>(c.text, c.message, c.content);
  }
}

// A filter read on its own, not from an entry's buffered keys, takes its tag as a name only
// from JSON text and trees.
TEST(Filter, TakesAPositionAsTagOnlyFromBufferedContent) {
  // The three sources disagree on this input, so they are read one by one here; the shared helper
  // demands a refusal from all of them.
  const std::string_view text = R"({"type":0})";
  const std::string refused = "invalid type: integer `0`, expected variant identifier";
  auto from_text = rec::from_text<eg::Filter>(text);
  ASSERT_FALSE(from_text);
  EXPECT_TRUE(from_text.error().message.starts_with(refused + " at line "));
  auto from_tree = rec::from_tree<eg::Filter>(*rec::parse_json(text));
  ASSERT_FALSE(from_tree);
  EXPECT_EQ(from_tree.error().message, refused);
  // Buffered content takes the 0 as an index into the variants and yields the first one, blur,
  // with its default settings.
  auto from_content = rec::from_content<eg::Filter>(*rec::parse_content(text));
  ASSERT_TRUE(from_content) << from_content.error().message;
  EXPECT_EQ(*from_content, eg::Filter(eg::filter::Blur{}));
}

// ---- layers ----

TEST(EffectGraphLayer, MissingMembersTakeTheirDefaultsAndAreNotWrittenBack) {
  // `adjust` has no settings of its own, so what is read and written here belongs to the layer
  // alone.
  const eg::EffectGraphLayer l =
      read_same<eg::EffectGraphLayer>(R"({"type":"adjust","name":"Tone","id":"tone"})");
  EXPECT_EQ(l.id, "tone");
  EXPECT_EQ(l.name, "Tone");
  EXPECT_FALSE(l.hidden);
  EXPECT_EQ(l.from, 0.0f);
  EXPECT_EQ(l.to, 1.0f);
  EXPECT_EQ(l.transform, eg::default_transform());
  EXPECT_EQ(l.opacity, te::value_one());
  EXPECT_EQ(l.blend, eg::LayerBlend::normal);
  EXPECT_FALSE(l.matte);
  EXPECT_TRUE(l.filters.empty());
  EXPECT_EQ(l.backface, eg::Backface::show);
  EXPECT_EQ(l.kind, eg::LayerKind(eg::LayerKind::Adjust{}));
  // Being at the default does not by itself keep a member out of the text. `from`, `to` and
  // `opacity` are written regardless, while `hidden`, `transform`, `blend`, `matte`, `filters` and
  // `backface` disappear.
  EXPECT_EQ(rec::to_text(l),
            R"({"id":"tone","name":"Tone","from":0.0,"to":1.0,"opacity":{"value":1.0},)"
            R"("type":"adjust"})");
}

TEST(EffectGraphLayer, WritesItsMembersInOrderWhateverOrderTheyCameIn) {
  // This is the full form, with each optional member set to something other than its default so
  // that none is left out. It therefore fixes the position of every key the layer writes for
  // itself, with the kind at the end.
  const std::string written =
      R"({"id":"a","name":"A","hidden":true,"from":0.25,"to":0.75,)"
      R"("transform":{"x":{"value":0.0},"y":{"value":0.0},"scale":{"value":1.2},)"
      R"("scale_x":{"value":1.0},"scale_y":{"value":1.0},"rotation":{"value":0.0},)"
      R"("skew":{"value":0.0},"anchor_x":{"value":0.5},"anchor_y":{"value":0.5}},)"
      R"("opacity":{"value":0.5},"blend":"stencil_alpha","matte":{"layer":"m","mode":"luma"},)"
      R"("filters":[{"type":"chroma","amount":{"value":8.0},"angle":{"value":0.0},"off":true}],)"
      R"("backface":"hide","type":"solid","color":"#112233"})";
  // The same layer in another order and in a shorter form. The transform gives just its scale and
  // comes back with nine values; the filter gives no settings and comes back with amount 8 and
  // angle 0. `{"hide":null}` is the map spelling of a plain variant and is written back as
  // `"hide"`.
  const std::string shuffled =
      R"({"color":"#112233","backface":{"hide":null},"matte":{"mode":"luma","layer":"m"},)"
      R"("type":"solid","filters":[{"off":true,"type":"chroma"}],"to":0.75,)"
      R"("transform":{"scale":{"value":1.2}},"blend":"stencil_alpha","opacity":{"value":0.5},)"
      R"("from":0.25,"hidden":true,"name":"A","id":"a"})";
  const eg::EffectGraphLayer l = read_same<eg::EffectGraphLayer>(shuffled);
  EXPECT_EQ(rec::to_text(l), written);
  // Reading the full form must give the same layer as the short one, so filling in defaults on the
  // way out changes nothing about its meaning.
  EXPECT_EQ(read_same<eg::EffectGraphLayer>(written), l);
}

TEST(EffectGraphLayer, LeavesTheTransformOutOnlyWhileEveryValueIsTheDefault) {
  struct Case {
    std::string_view name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(eg::LayerTransform&);
    bool written;
  };
  // The rows follow floating-point comparison: -0.0 equals 0.0, so that transform still counts as
  // untouched, while NaN equals nothing and forces it to be written. A key, a control, a binding
  // or the cycle flag also counts as a change, even though the plain number beside it still has
  // its default.
  const Case cases[] = {
      {"untouched", [](eg::LayerTransform&) {}, false},
      {"x of minus zero", [](eg::LayerTransform& t) { t.x.value = -0.0f; }, false},
      {"scale 1.2", [](eg::LayerTransform& t) { t.scale.value = 1.2f; }, true},
      {"a NaN value", [](eg::LayerTransform& t) { t.skew.value = std::nanf(""); }, true},
      {"rotate_y keyed", [](eg::LayerTransform& t) { t.rotate_y.keys.push_back({0.5f, 0}); }, true},
      {"rotate_y on a control",
       [](eg::LayerTransform& t) { t.rotate_y.control = ce::ControlUse{"tilt"}; }, true},
      {"anchor_z bound", [](eg::LayerTransform& t) { t.anchor_z.bind = ce::BindSource::face_size; },
       true},
      {"z cycling", [](eg::LayerTransform& t) { t.z.cycle = true; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eg::EffectGraphLayer l;
    l.id = "a";
    c.change(l.transform);
    // Ties the two rules together: the transform is left out exactly when it compares equal to the
    // default one. If equality ever ignored a field, a change to that field would be lost on
    // saving.
    EXPECT_EQ(l.transform == eg::default_transform(), !c.written);
    // The tree and the text are both checked for the key, as either output could drop it on its
    // own. Just the key's presence matters, so the way a NaN is spelled has no effect on the
    // result.
    const json tree = rec::to_tree(l);
    EXPECT_EQ(tree.contains("transform"), c.written) << tree.dump();
    EXPECT_EQ(rec::to_text(l).find(R"("transform")") != std::string::npos, c.written);
  }
}

TEST(LayerTransform, WritesTheNineAlwaysAndTheDepthValuesOnlyWhenSet) {
  // Two depth values are set in different ways: `anchor_z` by its number, `rotate_y` by a control
  // while its number stays 0. Both must appear in the output. `rotate_x` and `z` are untouched and
  // must not, although the nine flat values are written even at their defaults.
  eg::LayerTransform t;
  t.scale = te::fixed(1.2f);
  t.rotate_y.control = ce::ControlUse{"tilt", ce::ControlMode::add};
  t.anchor_z = te::fixed(0.5f);
  const std::string written =
      R"({"x":{"value":0.0},"y":{"value":0.0},"scale":{"value":1.2},"scale_x":{"value":1.0},)"
      R"("scale_y":{"value":1.0},"rotation":{"value":0.0},"skew":{"value":0.0},)"
      R"("anchor_x":{"value":0.5},"anchor_y":{"value":0.5},)"
      R"("rotate_y":{"value":0.0,"control":{"id":"tilt","mode":"add"}},)"
      R"("anchor_z":{"value":0.5}})";
  EXPECT_EQ(rec::to_text(t), written);
  EXPECT_EQ(read_same<eg::LayerTransform>(written), t);
  // No member is required, so an empty object is a complete transform.
  EXPECT_EQ(read_same<eg::LayerTransform>("{}"), eg::default_transform());
  // Positional, like any record without a flattened part.
  EXPECT_EQ(read_same<eg::LayerTransform>(R"([{"value":0.1}])").x, te::fixed(0.1f));
}

TEST(EffectGraphLayer, RefusesWhatIsNotALayer) {
  struct Case {
    std::string text;
    std::string message;
    std::string content = {};
  };
  // Refusals carry no path, so a fault deep inside reads like one at the top. In the last row the
  // outer layer has its name from `layer_text`; the missing `name` is that of the layer inside the
  // group. Names of blends and backfaces are matched with their case, which is why `Hide` and
  // `Screen` are unknown.
  const Case cases[] = {
      {R"(["l","L",false,0,1])", "invalid type: sequence, expected struct EffectGraphLayer"},
      {R"("layer")", R"(invalid type: string "layer", expected struct EffectGraphLayer)"},
      // The layer's own keys are settled first, id before name; the kind only after them.
      {R"({"type":"gradient"})", "missing field `id`"},
      {R"({"id":"l","type":"gradient"})", "missing field `name`"},
      {R"({"id":"l","name":"L"})", "missing field `type`"},
      {layer_text(R"("type":"gradient")"), "missing field `stops`"},
      {layer_text(R"("from":"0","type":"adjust")"), R"(invalid type: string "0", expected f32)"},
      {layer_text(R"("filters":null,"type":"adjust")"), "invalid type: null, expected a sequence",
       "invalid type: unit value, expected a sequence"},
      {layer_text(R"("backface":"Hide","type":"adjust")"),
       "unknown variant `Hide`, expected `show` or `hide`"},
      {layer_text(R"("blend":"Screen","type":"adjust")"),
       msg::unknown_enum_value("Screen", rec::ops<eg::LayerBlend>()->enumeration())},
      {layer_text(R"("matte":{"mode":"luma"},"type":"adjust")"), "missing field `layer`"},
      {layer_text(R"("type":"adjust","filters":[{"type":"blur","off":1}])"),
       "invalid type: integer `1`, expected a boolean"},
      {layer_text(R"("type":"group","layers":[["g","G"]])"),
       "invalid type: sequence, expected struct EffectGraphLayer"},
      {layer_text(R"("type":"group","layers":[{"id":"g","type":"adjust"}])"),
       "missing field `name`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_refused<eg::EffectGraphLayer>(c.text, c.message, c.content);
  }
}

TEST(EffectGraphLayer, NullMatteIsNoneAndFromAndToTakeIntegers) {
  // Null is accepted for `matte` because the matte is optional, whereas a null `filters` list is
  // refused. The `to` of 2 lies beyond the default end of 1 and is kept as given, not clamped.
  const eg::EffectGraphLayer l = read_same<eg::EffectGraphLayer>(
      layer_text(R"("matte":null,"from":0,"to":2,"type":"adjust")"));
  EXPECT_FALSE(l.matte);
  EXPECT_EQ(l.from, 0.0f);
  EXPECT_EQ(l.to, 2.0f);
  const eg::Matte m = read_same<eg::Matte>(R"({"layer":"m"})");
  EXPECT_EQ(m.mode, eg::MatteMode::Alpha);
}

// Keys the layer names are its own; a repeated one is refused even before the layer knows its
// id. Repeated keys of the kind are buffered twice and refused by the kind.
TEST(EffectGraphLayer, RepeatedKeysAreRefusedByWhicheverPartOwnsThem) {
  struct Case {
    std::string text;
    std::string message;
    std::string from_tree;  // a tree keeps the last of repeated keys
  };
  const Case cases[] = {
      {R"({"name":"A","name":"B","type":"adjust"})", "duplicate field `name`",
       "missing field `id`"},
      {layer_text(R"("hidden":true,"hidden":true,"type":"adjust")"), "duplicate field `hidden`",
       ""},
      {layer_text(R"("type":"media","asset":"p","asset":"q")"), "duplicate field `asset`", ""},
      {layer_text(R"("type":"media","type":"solid","asset":"p")"), "duplicate field `type`", ""},
      {layer_text(R"("type":"clip","clip":"this","hold":0.5,"hold":0.5)"), "duplicate field `hold`",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The sources are checked by hand because they differ here: text and buffered content see both
    // copies of a key, but a tree has dropped the first before the reader starts.
    Reads<eg::EffectGraphLayer> r = read_all<eg::EffectGraphLayer>(c.text);
    ASSERT_FALSE(r.text);
    EXPECT_TRUE(r.text.error().message.starts_with(c.message + " at line "))
        << r.text.error().message;
    ASSERT_FALSE(r.content);
    EXPECT_EQ(r.content.error().message, c.message);
    // An empty `from_tree` means that the tree must be read without error. With
    // `"type":"media","type":"solid"` the tree keeps solid, which does not name `asset` and passes
    // over it. With the repeated name the tree keeps `B` and then fails on the missing id.
    if (c.from_tree.empty()) {
      EXPECT_TRUE(r.tree) << r.tree.error().message;
    } else {
      ASSERT_FALSE(r.tree);
      EXPECT_EQ(r.tree.error().message, c.from_tree);
    }
  }
}

// Keys a record does not name are skipped unread; a layer must buffer them for its kind, so
// there they count against the nesting budget.
TEST(EffectGraphLayer, BuffersKeysItDoesNotNameWithinTheNestingBudget) {
  // A depth of 200 is over the nesting budget and the 100 used further down is within it. The
  // matte and the layer get the same value under the same unknown key, so the difference in
  // outcome comes from skipping against buffering.
  const std::string deep = nested(200);
  const std::string matte = R"({"layer":"m","note":)" + deep + "}";
  auto m = rec::from_text<eg::Matte>(matte);
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->layer, "m");

  // The type comes before the note here, yet knowing the kind early does not help: the unknown key
  // is still buffered and the budget still applies.
  auto l = rec::from_text<eg::EffectGraphLayer>(layer_text(R"("type":"adjust","note":)" + deep));
  ASSERT_FALSE(l);
  EXPECT_TRUE(l.error().message.starts_with("recursion limit exceeded at line "))
      << l.error().message;

  // Within the budget the kind is handed the key and ignores it.
  const eg::EffectGraphLayer ok =
      read_same<eg::EffectGraphLayer>(layer_text(R"("type":"adjust","note":)" + nested(100)));
  EXPECT_EQ(ok.kind, eg::LayerKind(eg::LayerKind::Adjust{}));

  // A malformed value is refused even under a key nobody reads.
  EXPECT_FALSE(rec::from_text<eg::Matte>(R"({"layer":"m","note":[1,}])"));
}

// ---- layer kinds ----

TEST(LayerKind, EachKindReadsWithItsDefaultsAndWritesThemBack) {
  struct Case {
    std::string_view members;  // of the kind, inside a layer
    std::string_view written;  // the kind's part of the written layer
  };
  // Whether a default is written depends on the kind, not just on the key's name. A clip drops an
  // offset of 0 while media writes `0.0`; an edge drops variant 0 while a film writes it; a group
  // leaves out the flat space. Whole numbers given for float settings come back with a fraction,
  // so a rate of 1000 is written as `1000.0`, but integer settings such as `seed` stay whole.
  const Case cases[] = {
      {R"("type":"clip","clip":"incoming")", R"({"type":"clip","clip":"incoming"})"},
      {R"("type":"clip","clip":"this","hold":0.5,"offset":-500000)",
       R"({"type":"clip","clip":"this","offset":-500000,"hold":0.5})"},
      {R"("type":"clip","clip":"this","offset":0,"hold":null)", R"({"type":"clip","clip":"this"})"},
      {R"("type":"subject")", R"({"type":"subject","fill":"picture"})"},
      {R"("type":"subject","fill":"matte","offset":-40000)",
       R"({"type":"subject","fill":"matte","offset":-40000})"},
      {R"("type":"media","asset":"plate")",
       R"({"type":"media","asset":"plate","offset":0.0,"speed":1.0,"fit":"cover"})"},
      {R"("type":"solid")", R"({"type":"solid","color":"#FFFFFF"})"},
      {R"("type":"gradient","stops":[{"at":0,"color":"#000000"},{"at":1,"color":"#FFFFFF"}])",
       R"({"type":"gradient","shape":"linear","x0":{"value":0.0},"y0":{"value":0.5},)"
       R"("x1":{"value":1.0},"y1":{"value":0.5},"stops":[{"at":0.0,"color":"#000000",)"
       R"("alpha":1.0},{"at":1.0,"color":"#FFFFFF","alpha":1.0}],"offset":{"value":0.0}})"},
      {R"("type":"noise")",
       R"({"type":"noise","noise":"fbm","scale":{"value":240.0},"detail":5,)"
       R"("evolution":{"value":0.0},"offset_x":{"value":0.0},"offset_y":{"value":0.0},)"
       R"("contrast":{"value":1.0},"brightness":{"value":0.0},"seed":0})"},
      {R"("type":"shape")",
       R"({"type":"shape","shape":"rect","width":{"value":400.0},"height":{"value":400.0},)"
       R"("roundness":{"value":0.0},"sides":5,"inner":{"value":0.5},"closed":true,)"
       R"("trim":{"value":1.0},"fill":"#FFFFFF","fill_opacity":{"value":1.0},)"
       R"("stroke_width":{"value":0.0},"stroke":"#FFFFFF","feather":{"value":1.0}})"},
      {R"("type":"paint","strokes":[])",
       R"({"type":"paint","strokes":[],"reveal":{"value":1.0},"timing":"as_painted",)"
       R"("size":{"value":1.0}})"},
      // An edge and a film look run from the effect's start to its end unless told otherwise.
      {R"("type":"edge","shape":"wipe")",
       R"({"type":"edge","shape":"wipe","amount":{"value":0.0,"keys":[{"at":0.0,"value":0.0,)"
       R"("ease":"linear"},{"at":1.0,"value":1.0,"ease":"linear"}]},"angle":{"value":0.0},)"
       R"("feather":{"value":1.0}})"},
      {R"("type":"edge","shape":"iris","look":"ink","variant":0)",
       R"({"type":"edge","shape":"iris","amount":{"value":0.0,"keys":[{"at":0.0,"value":0.0,)"
       R"("ease":"linear"},{"at":1.0,"value":1.0,"ease":"linear"}]},"angle":{"value":0.0},)"
       R"("feather":{"value":1.0},"look":"ink"})"},
      {R"("type":"film","look":"gate_leak")",
       R"({"type":"film","look":"gate_leak","variant":0,"progress":{"value":0.0,"keys":[)"
       R"({"at":0.0,"value":0.0,"ease":"linear"},{"at":1.0,"value":1.0,"ease":"linear"}]},)"
       R"("amount":{"value":1.0}})"},
      {R"("type":"adjust","strength":2)", R"({"type":"adjust"})"},
      {R"("type":"particles")",
       R"({"type":"particles","rate":30.0,"life":1.6,"area":"ellipse","width":0.3,)"
       R"("height":0.4,"direction":-90.0,"spread":40.0,"speed":0.12,"gravity":0.0,)"
       R"("turbulence":0.015,"size":{"value":26.0},"size_end":0.4,"fade_in":0.15,)"
       R"("fade_out":0.45,"color":"#FFFFFF","tip":"glint","spin":0.0,"twinkle":0.0,"seed":0})"},
      {R"("type":"particles","color2":"#FFD700","area":"ring","seed":7,"rate":1000)",
       R"({"type":"particles","rate":1000.0,"life":1.6,"area":"ring","width":0.3,)"
       R"("height":0.4,"direction":-90.0,"spread":40.0,"speed":0.12,"gravity":0.0,)"
       R"("turbulence":0.015,"size":{"value":26.0},"size_end":0.4,"fade_in":0.15,)"
       R"("fade_out":0.45,"color":"#FFFFFF","color2":"#FFD700","tip":"glint","spin":0.0,)"
       R"("twinkle":0.0,"seed":7})"},
      {R"("type":"shader","code":"fn effect() {}")",
       R"({"type":"shader","code":"fn effect() {}"})"},
      {R"("type":"group","layers":[],"space":"flat")",
       R"({"type":"group","layers":[],"fit":"cover"})"},
      {R"("type":"group","layers":[],"space":"three_d","aspect":0.5625)",
       R"({"type":"group","layers":[],"aspect":0.5625,"fit":"cover","space":"three_d"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    const eg::EffectGraphLayer l = read_same<eg::EffectGraphLayer>(layer_text(c.members));
    // Just the kind's part is compared, so the rows need not repeat the id, name, range and
    // opacity that precede it in each written layer.
    EXPECT_EQ(written_kind(l), c.written);
    // What is written reads back as the same layer.
    EXPECT_EQ(read_same<eg::EffectGraphLayer>(rec::to_text(l)), l);
  }
}

TEST(LayerKind, RefusesAKindWithoutItsRequiredSettings) {
  struct Case {
    std::string_view members;
    std::string message;
  };
  // The first eight rows give nothing but a tag, so the refusal names the one setting that has no
  // default. The number rows sit at the edge of their type: 256 is one above what `u8` holds and
  // -1 is one below `u32`. `contours` is a list of lists of points, so a point placed directly in
  // the outer list is refused as a map.
  const Case cases[] = {
      {R"("type":"clip")", "missing field `clip`"},
      {R"("type":"media")", "missing field `asset`"},
      {R"("type":"gradient")", "missing field `stops`"},
      {R"("type":"paint")", "missing field `strokes`"},
      {R"("type":"edge")", "missing field `shape`"},
      {R"("type":"film")", "missing field `look`"},
      {R"("type":"shader")", "missing field `code`"},
      {R"("type":"group")", "missing field `layers`"},
      {R"("type":"clip","clip":"this","offset":1.5)",
       "invalid type: floating point `1.5`, expected i64"},
      {R"("type":"particles","area":"Ring")",
       "unknown variant `Ring`, expected one of `point`, `rect`, `ellipse`, `ring`"},
      {R"("type":"particles","seed":-1)", "invalid value: integer `-1`, expected u32"},
      {R"("type":"noise","detail":256)", "invalid value: integer `256`, expected u8"},
      {R"("type":"shape","contours":[{"x":0,"y":0}])", "invalid type: map, expected a sequence"},
      {R"("type":"sprite")", msg::unknown_alt("sprite", rec::ops<eg::LayerKind>()->variant())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    expect_refused<eg::EffectGraphLayer>(layer_text(c.members), c.message);
  }
}

TEST(LayerKind, NamesItsVariantsInExpectingTexts) {
  // Read on its own, the kind also takes the array form: the tag, then the settings by position.
  auto media = rec::from_text<eg::LayerKind>(R"(["media"])");
  // The length counts the settings after the tag, not the tag itself, hence 0 and not 1. The
  // `asset` setting has no default, so the short array cannot be completed.
  ASSERT_FALSE(media);
  EXPECT_TRUE(media.error().message.starts_with(
      "invalid length 0, expected struct variant LayerKind::Media with 5 elements at line "))
      << media.error().message;
  // With no settings to follow, the tag alone is a complete array for this kind.
  auto adjust = rec::from_text<eg::LayerKind>(R"(["adjust"])");
  ASSERT_TRUE(adjust) << adjust.error().message;
  EXPECT_EQ(*adjust, eg::LayerKind(eg::LayerKind::Adjust{}));
  expect_refused<eg::LayerKind>("5",
                                "invalid type: integer `5`, expected internally tagged enum "
                                "LayerKind");
}

// ---- small records ----

TEST(EffectGraphValues, ReadWithTheirDefaults) {
  // Comparing with `eg::Brush{}` shows that the reader and the struct agree on the defaults, but
  // would still pass if both changed together. The values below are spelled out for that reason.
  const eg::Brush brush = read_same<eg::Brush>("{}");
  EXPECT_EQ(brush, eg::Brush{});
  EXPECT_EQ(brush.tip, eg::BrushTip::round);
  EXPECT_EQ(brush.size, 40.0f);
  // The `f` suffix matters: 0.8 has no exact binary form, and the float nearest to it differs from
  // the double, so comparing with plain 0.8 would fail.
  EXPECT_EQ(brush.hardness, 0.8f);
  EXPECT_EQ(brush.spacing, 0.1f);
  EXPECT_EQ(brush.count, 1);
  // The extra parentheses keep the macro from taking the commas inside the braces as separators
  // between its arguments.
  EXPECT_EQ(brush.pressure, (eg::PressureMap{true, false, false}));
  EXPECT_EQ(rec::to_text(brush),
            R"({"tip":"round","size":40.0,"hardness":0.8,"spacing":0.1,"flow":1.0,)"
            R"("opacity":1.0,"angle":0.0,"roundness":1.0,"scatter":0.0,"count":1,)"
            R"("size_jitter":0.0,"angle_jitter":0.0,"opacity_jitter":0.0,)"
            R"("pressure":{"size":true,"opacity":false,"flow":false},"taper_start":0.0,)"
            R"("taper_end":0.0,"wet":0.0,"seed":0})");
  // An empty array works because each position that is missing has a default.
  EXPECT_EQ(read_same<eg::Brush>("[]"), eg::Brush{});

  const eg::Stroke stroke = read_same<eg::Stroke>(R"({"brush":{},"points":[0.5,0.5,1,0,0]})");
  EXPECT_EQ(stroke.color, "#FFFFFF");
  EXPECT_FALSE(stroke.erase);
  EXPECT_EQ(stroke.pause, 0.0f);
  EXPECT_EQ(stroke.points, (std::vector<float>{0.5f, 0.5f, 1, 0, 0}));
  // The brush is written before the colour, so the text is cut at `"color"` to leave the brush's
  // long default form out of the comparison. `erase` is false and does not show up in what
  // remains.
  EXPECT_EQ(rec::to_text(stroke).substr(rec::to_text(stroke).find(R"("color")")),
            R"("color":"#FFFFFF","points":[0.5,0.5,1.0,0.0,0.0],"pause":0.0})");
  expect_refused<eg::Stroke>(R"({"brush":{}})", "missing field `points`");

  const eg::EffectPathPoint p = read_same<eg::EffectPathPoint>(R"({"y":0.25,"x":0.5})");
  EXPECT_EQ(rec::to_text(p), R"({"x":0.5,"y":0.25,"in_x":0.0,"in_y":0.0,"out_x":0.0,"out_y":0.0})");
  // `y` has no default, so one number is too few. In the array form this is reported as a wrong
  // length, whereas the object form of a record names the missing field.
  expect_refused<eg::EffectPathPoint>("[0.5]",
                                      "invalid length 1, expected struct EffectPathPoint with 6 "
                                      "elements");

  const eg::EffectGradientStop stop =
      read_same<eg::EffectGradientStop>(R"({"at":0.5,"color":"#FFFFFF"})");
  EXPECT_EQ(stop.alpha, 1.0f);

  const eg::ColorKey key = read_same<eg::ColorKey>(R"({"at":1,"value":"#000000"})");
  EXPECT_EQ(key.ease,
            qm_core::model::animation::Easing(qm_core::model::animation::easing::Linear{}));
  EXPECT_EQ(rec::to_text(key), R"({"at":1.0,"value":"#000000","ease":"linear"})");

  // An empty object is enough for `value`: the setting itself is required, its members are not.
  const eg::ShaderParam param = read_same<eg::ShaderParam>(R"({"name":"u","value":{}})");
  EXPECT_EQ(param.min, 0.0f);
  EXPECT_EQ(param.max, 1.0f);
}

TEST(ColorValue, IsAPlainColourOrKeyedColoursByShape) {
  // The JSON shape alone decides the form. A string is a plain colour; an object is a keyed one
  // even when it has no keys.
  const eg::ColorValue plain = read_same<eg::ColorValue>(R"("#FF7A1A")");
  // Fatal on purpose, since the next check follows the pointer, and a colour of the other form
  // gives null here.
  ASSERT_NE(plain.plain(), nullptr);
  EXPECT_EQ(*plain.plain(), "#FF7A1A");
  const eg::ColorValue keyed = read_same<eg::ColorValue>(R"({"value":"#FF7A1A"})");
  ASSERT_NE(keyed.keyed(), nullptr);
  EXPECT_EQ(*keyed.keyed(), (eg::KeyedColor{"#FF7A1A", {}}));
  EXPECT_EQ(rec::to_text(keyed), R"({"value":"#FF7A1A","keys":[]})");
  // The two forms hold the same colour but never compare equal, so the form chosen in the source
  // survives reading and writing.
  EXPECT_NE(plain, keyed);
  // Keyed colours are a record, so they come by position too.
  EXPECT_EQ(read_same<eg::ColorValue>(R"(["#FF7A1A"])"), keyed);
  // Without a tag there is no way to tell which form was meant, so the reason is not reported in
  // detail. `{"keys":[]}` and `[]` fail because they lack a value, yet get the same message as a
  // number or a null.
  const std::string none = "data did not match any variant of untagged enum ColorValue";
  for (std::string_view text : {"5", "null", "true", R"({"keys":[]})", "[]"}) {
    SCOPED_TRACE(text);
    expect_refused<eg::ColorValue>(text, none);
  }
}

TEST(EffectAsset, KeepsDurationAndSizeOnlyWhenGiven) {
  const eg::EffectAsset still = read_same<eg::EffectAsset>(
      R"({"id":"tip","kind":"image","file":"assets/tip.png","size":null})");
  EXPECT_FALSE(still.duration);
  EXPECT_FALSE(still.size);
  EXPECT_EQ(rec::to_text(still), R"({"id":"tip","kind":"image","file":"assets/tip.png"})");
  const eg::EffectAsset video = read_same<eg::EffectAsset>(
      R"({"id":"p","kind":"video","file":"p.mp4","duration":4000000,"size":[1920,1080]})");
  // The duration is a whole number of microseconds, so 4000000 is four seconds. This is also why
  // 1.5 is refused in the table below.
  EXPECT_EQ(video.duration, qm_core::Time::from_us(4000000));
  ASSERT_TRUE(video.size);
  EXPECT_EQ(video.size->first, 1920u);
  EXPECT_EQ(video.size->second, 1080u);
  // The two optional members at the end may be left off an array, so three entries suffice and
  // equal the object without them. Two entries leave out the required `file` and are refused by
  // length.
  EXPECT_EQ(read_same<eg::EffectAsset>(R"(["tip","image","assets/tip.png"])"), still);

  struct Case {
    std::string_view text;
    std::string message;
  };
  const Case cases[] = {
      {R"({})", "missing field `id`"},
      {R"({"id":"p"})", "missing field `kind`"},
      {R"(["p","image"])", "invalid length 2, expected struct EffectAsset with 5 elements"},
      {R"({"id":"p","kind":"image","file":"f","size":[1920]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"id":"p","kind":"image","file":"f","size":[1920,-1]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":"p","kind":"image","file":"f","duration":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id":"p","kind":"Image","file":"f"})",
       "unknown variant `Image`, expected `image` or `video`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expect_refused<eg::EffectAsset>(c.text, c.message);
  }
  // Three numbers: each source words "too many" its own way.
  EXPECT_FALSE(
      rec::from_text<eg::EffectAsset>(R"({"id":"p","kind":"image","file":"f","size":[1,2,3]})"));
  EXPECT_FALSE(rec::from_tree<eg::EffectAsset>(
      json::parse(R"({"id":"p","kind":"image","file":"f","size":[1,2,3]})")));
}

// ---- equality ----

TEST(EffectGraphEquality, ComparesEveryFieldWithoutTolerance) {
  eg::EffectGraphLayer a;
  a.id = "a";
  a.name = "Plate";
  // Two different filters, so that swapping them changes the list. With two equal ones the swap
  // row would prove nothing.
  a.filters = {{eg::filter::Blur{}, false}, {eg::filter::Grain{}, false}};

  struct Case {
    std::string_view name;
    void (*change)(eg::EffectGraphLayer&);
    bool equal;
  };
  // Lists are compared in order and text by exact case. The rows for minus zero and NaN again
  // follow floating-point comparison: the first is equal, the second is not.
  const Case cases[] = {
      {"a copy", [](eg::EffectGraphLayer&) {}, true},
      {"from NaN", [](eg::EffectGraphLayer& l) { l.from = std::nanf(""); }, false},
      {"transform x minus zero", [](eg::EffectGraphLayer& l) { l.transform.x.value = -0.0f; },
       true},
      {"name in other case", [](eg::EffectGraphLayer& l) { l.name = "plate"; }, false},
      {"filters swapped", [](eg::EffectGraphLayer& l) { std::swap(l.filters[0], l.filters[1]); },
       false},
      {"a filter off", [](eg::EffectGraphLayer& l) { l.filters[1].off = true; }, false},
      {"a setting's key",
       [](eg::EffectGraphLayer& l) {
         // This relies on the first filter being the blur set above, as `std::get` throws for any
         // other alternative. The new key has the value 8, the same as the default radius, and
         // must still make the layers differ.
         std::get<eg::filter::Blur>(l.filters[0].filter).radius.keys.push_back({0, 8});
       },
       false},
      {"opacity's ease",
       [](eg::EffectGraphLayer& l) {
         l.opacity.keys = {{0, 1, qm_core::model::animation::easing::CubicBezier{0.2f, 0, 0, 1}}};
       },
       false},
      {"a matte", [](eg::EffectGraphLayer& l) { l.matte = eg::Matte{"m"}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that one change cannot carry over into the next.
    eg::EffectGraphLayer b = a;
    c.change(b);
    EXPECT_EQ(a == b, c.equal);
  }
  eg::EffectGraphLayer nan = a;
  // A layer holding a NaN is not even equal to itself, so code that detects edits by comparing
  // layers will see a change every time.
  nan.from = std::nanf("");
  EXPECT_NE(nan, nan);

  // Groups recurse: the same layers in another order differ; particles compare by value.
  eg::EffectGraphLayer x, y;
  x.id = "x";
  y.id = "y";
  eg::LayerKind::Group g1;
  // The two layers differ in id alone, which is enough to make their order visible.
  g1.layers = {x, y};
  eg::LayerKind::Group g2;
  g2.layers = {y, x};
  EXPECT_NE(eg::LayerKind(g1), eg::LayerKind(g2));
  g2.layers = {x, y};
  EXPECT_EQ(eg::LayerKind(g1), eg::LayerKind(g2));
  eg::LayerKind p1{eg::LayerKind::Particles{}};
  eg::LayerKind p2{eg::LayerKind::Particles{}};
  // The two were built separately and are still equal, so the comparison looks at the settings
  // themselves. The colour is then set through a dereference on one of them and must leave the
  // other as it was.
  EXPECT_EQ(p1, p2);
  (*std::get<eg::LayerKind::Particles>(p2)).color2 = "#FFD700";
  EXPECT_NE(p1, p2);
  EXPECT_EQ(eg::LayerKind(eg::LayerKind::Adjust{}), eg::LayerKind(eg::LayerKind::Adjust{}));

  eg::EffectAsset asset{"p", eg::AssetKind::video, "p.mp4", qm_core::Time::from_us(1), {}};
  eg::EffectAsset other = asset;
  // A size of 0 by 0 is still a given size and must differ from having none.
  other.size = std::pair<std::uint32_t, std::uint32_t>{0, 0};
  EXPECT_NE(asset, other);
}

// ---- schemas ----

TEST(EffectGraphSchema, LayerAndTransform) {
  const json s = rec::root_schema<eg::EffectGraphLayer>();
  // nlohmann turns a braced list into an object only when each element is a pair that starts with
  // a string. So `{"id", "name"}` is an array here, while `{{"value", 1.0}}` below is an object
  // with one member.
  EXPECT_EQ(s["required"], json({"id", "name"}));
  EXPECT_EQ(s["type"], "object");
  EXPECT_EQ(s["description"], "A layer of a format-2 effect.");
  const json& p = s["properties"];
  EXPECT_EQ(p["from"]["default"], 0.0);
  EXPECT_EQ(p["to"]["default"], 1.0);
  EXPECT_EQ(p["opacity"]["default"], json({{"value", 1.0}}));
  // These are the members the writer leaves out at their default, and the schema states no default
  // for them. `from`, `to` and `opacity` are written regardless and do have one.
  for (const char* k : {"hidden", "transform", "blend", "matte", "filters", "backface"})
    EXPECT_FALSE(p[k].contains("default")) << k;
  EXPECT_EQ(p["matte"], json::parse(R"({"anyOf":[{"$ref":"#/$defs/Matte"},{"type":"null"}],)"
                                    R"("description":"Another layer that decides where this one )"
                                    R"(shows."})"));
  // The kind is embedded: its variants beside the layer's own properties.
  ASSERT_TRUE(s["oneOf"].is_array());
  // The variants are picked by position below, for example 0 for clip, 8 for edge and 13 for
  // group. A kind inserted in the middle shifts the later ones, so these indices must then move
  // along with the count.
  EXPECT_EQ(s["oneOf"].size(), 14u);
  EXPECT_FALSE(p.contains("type"));
  const json& particles = s["oneOf"][11];
  // The particle settings are a record of their own and are referred to, not spelled out in place.
  // Just the tag is required beside the reference.
  EXPECT_EQ(particles["$ref"], "#/$defs/Particles");
  EXPECT_EQ(particles["required"], json({"type"}));
  const json& clip = s["oneOf"][0];
  EXPECT_EQ(clip["required"], json({"type", "clip"}));
  EXPECT_EQ(clip["properties"]["offset"]["format"], "int64");
  EXPECT_EQ(clip["properties"]["hold"]["type"], json({"number", "null"}));
  EXPECT_EQ(clip["description"],
            "Picture A (outgoing) or B (incoming); in a clip effect, the clip (`this`).");
  EXPECT_EQ(s["oneOf"][10], json::parse(R"({"type":"object","properties":{"type":{"type":)"
                                        R"("string","const":"adjust"}},"required":["type"],)"
                                        R"("description":"Its filters apply to everything )"
                                        R"(below it in its group."})"));
  const json& group = s["oneOf"][13];
  EXPECT_EQ(group["required"], json({"type", "layers"}));
  EXPECT_EQ(group["properties"]["aspect"]["type"], json({"number", "null"}));
  EXPECT_FALSE(group["properties"]["space"].contains("default"));
  const json& edge = s["oneOf"][8];
  EXPECT_EQ(edge["properties"]["amount"]["default"],
            json::parse(R"({"value":0.0,"keys":[{"at":0.0,"value":0.0,"ease":"linear"},)"
                        R"({"at":1.0,"value":1.0,"ease":"linear"}]})"));
  // An optional setting takes one of two shapes: a plain number gets a `type` list with null, as
  // `hold` does above, while a referenced type needs `anyOf`.
  EXPECT_EQ(edge["properties"]["look"]["anyOf"][0]["$ref"], "#/$defs/EffectFilmLook");
  EXPECT_EQ(s["oneOf"][6]["properties"]["contours"]["items"],
            json::parse(R"({"type":"array","items":{"$ref":"#/$defs/EffectPathPoint"}})"));

  const json& d = s["$defs"];
  const json& t = d["LayerTransform"];
  EXPECT_FALSE(t.contains("required"));
  EXPECT_EQ(t["properties"]["anchor_x"]["default"], json({{"value", 0.5}}));
  for (const char* k : {"rotate_x", "rotate_y", "z", "anchor_z"})
    EXPECT_FALSE(t["properties"][k].contains("default")) << k;
  EXPECT_EQ(d["Matte"]["required"], json({"layer"}));
  EXPECT_EQ(d["Matte"]["properties"]["mode"]["default"], "alpha");

  const json& blend = d["LayerBlend"]["oneOf"];
  // The names are split over three entries: 26 share one `enum`, and two stand alone as `const`,
  // 28 blends in all. Index 25 is therefore the last of the shared ones.
  ASSERT_EQ(blend.size(), 3u);
  EXPECT_EQ(blend[0]["enum"].size(), 26u);
  EXPECT_EQ(blend[0]["enum"][25], "luminosity");
  EXPECT_EQ(blend[1]["const"], "stencil_alpha");
  EXPECT_EQ(blend[2]["const"], "silhouette_alpha");
}

TEST(EffectGraphSchema, FiltersAndTheirEntry) {
  const json f = rec::root_schema<eg::Filter>();
  EXPECT_FALSE(f.contains("type"));
  EXPECT_EQ(f["description"], "A filter on a layer's content.");
  ASSERT_EQ(f["oneOf"].size(), 14u);
  const json& glow = f["oneOf"][3];
  EXPECT_EQ(glow["type"], "object");
  EXPECT_EQ(glow["required"], json({"type"}));
  // The default is a float widened to a double, so 0.6 appears with its rounding error. The writer
  // prints the short form of such numbers, as with `0.2` for a filter's amount, so the two outputs
  // differ in digits but not in value.
  EXPECT_EQ(glow["properties"]["threshold"]["default"], json({{"value", 0.6000000238418579}}));
  EXPECT_EQ(glow["properties"]["color"],
            json::parse(R"({"$ref":"#/$defs/ColorValue","default":"#FFFFFF",)"
                        R"("description":"Tints the glow (white keeps its own colours)."})"));
  EXPECT_EQ(f["oneOf"][2]["properties"]["amount"]["default"],
            json({{"value", 0.20000000298023224}}));
  EXPECT_FALSE(f["oneOf"][2]["properties"]["spin"].contains("default"));
  EXPECT_EQ(f["oneOf"][6]["properties"]["map"],
            json::parse(R"({"type":"string","default":"noise",)"
                        R"("description":"`noise`, or a layer id in the same group."})"));
  EXPECT_EQ(f["oneOf"][7]["properties"]["warp"],
            json::parse(R"({"$ref":"#/$defs/EffectWarpKind","default":"ripple",)"
                        R"("description":"How."})"));
  EXPECT_EQ(f["$defs"]["EffectWarpKind"]["enum"],
            json({"ripple", "twirl", "bulge", "wave", "polar"}));

  const json e = rec::root_schema<eg::LayerFilter>();
  EXPECT_EQ(e["type"], "object");
  // Nothing is required at the level of the entry because `type` is demanded inside each variant.
  // The variants must be identical to those of the filter on its own, which the next check
  // compares as a whole.
  EXPECT_FALSE(e.contains("required"));
  EXPECT_EQ(e["oneOf"], f["oneOf"]);
  EXPECT_EQ(e["properties"],
            json::parse(R"({"off":{"type":"boolean",)"
                        R"("description":"Switched off: kept in the file, not drawn."}})"));
  EXPECT_EQ(e["description"],
            "A filter in a layer's list, which can be switched off without losing its "
            "settings.");
}

TEST(EffectGraphSchema, AssetsBrushesAndDrawingValues) {
  const json a = rec::root_schema<eg::EffectAsset>();
  EXPECT_EQ(a["required"], json({"id", "kind", "file"}));
  EXPECT_EQ(a["properties"]["duration"]["anyOf"],
            json::parse(R"([{"$ref":"#/$defs/Time"},{"type":"null"}])"));
  // The pair is written as an array with one schema per position, and null stands for no size
  // given.
  EXPECT_EQ(a["properties"]["size"]["type"], json({"array", "null"}));
  EXPECT_EQ(a["properties"]["size"]["prefixItems"].size(), 2u);
  EXPECT_EQ(a["$defs"]["AssetKind"]["oneOf"][1]["description"],
            "A video (it plays from the layer's start).");

  const json sp = rec::root_schema<eg::ShaderParam>();
  EXPECT_EQ(sp["required"], json({"name", "value"}));
  EXPECT_EQ(sp["properties"]["min"]["default"], 0.0);
  EXPECT_EQ(sp["properties"]["max"]["default"], 1.0);

  const json b = rec::root_schema<eg::Brush>();
  EXPECT_FALSE(b.contains("required"));
  EXPECT_EQ(b["properties"]["hardness"]["default"], 0.800000011920929);
  EXPECT_EQ(b["properties"]["spacing"]["default"], 0.10000000149011612);
  EXPECT_EQ(b["properties"]["pressure"]["default"],
            json::parse(R"({"size":true,"opacity":false,"flow":false})"));
  EXPECT_EQ(b["properties"]["count"]["maximum"], 255);
  for (const char* k : {"tip_asset", "follow", "grain"})
    EXPECT_FALSE(b["properties"][k].contains("default")) << k;
  const json& tip = b["$defs"]["BrushTip"]["oneOf"];
  // Eleven tips share one `enum` and three have entries of their own. The default tip, `round`, is
  // one of those three, so it must be looked for outside the shared list.
  ASSERT_EQ(tip.size(), 4u);
  EXPECT_EQ(tip[0]["enum"].size(), 11u);
  EXPECT_EQ(tip[0]["enum"][0], "hard");
  EXPECT_EQ(tip[1]["const"], "round");
  EXPECT_EQ(b["$defs"]["GrainTexture"]["enum"], json({"paper", "canvas", "noise"}));

  const json stroke = rec::root_schema<eg::Stroke>();
  EXPECT_EQ(stroke["required"], json({"brush", "points"}));
  EXPECT_EQ(stroke["properties"]["color"]["default"], "#FFFFFF");
  EXPECT_FALSE(stroke["properties"]["erase"].contains("default"));
  EXPECT_EQ(rec::root_schema<eg::EffectPathPoint>()["required"], json({"x", "y"}));
  const json key = rec::root_schema<eg::ColorKey>();
  EXPECT_EQ(key["required"], json({"at", "value"}));
  EXPECT_EQ(key["properties"]["ease"]["default"], "linear");
  EXPECT_EQ(key["properties"]["ease"]["$ref"], "#/$defs/Easing");
  EXPECT_EQ(rec::root_schema<eg::EffectGradientStop>()["required"], json({"at", "color"}));

  EXPECT_EQ(rec::root_schema<eg::ColorValue>()["anyOf"],
            json::parse(R"([{"type":"string","description":"One colour all the way."},)"
                        R"({"$ref":"#/$defs/KeyedColor","description":"Keyed colours."}])"));
  EXPECT_EQ(rec::root_schema<eg::KeyedColor>()["properties"]["keys"]["default"], json::array());

  const json shape = rec::root_schema<eg::EffectShapeKind>();
  EXPECT_EQ(shape["oneOf"][0]["enum"], json({"rect", "ellipse", "polygon", "star", "ring"}));
  EXPECT_EQ(shape["oneOf"][1]["const"], "path");
  // The entries are all `const` for these two types, so there is no shared `enum` to look into,
  // unlike the shape kinds just above or the gradient shapes below.
  for (const json& s : {rec::root_schema<eg::MediaFit>(), rec::root_schema<eg::NoiseKind>()}) {
    EXPECT_FALSE(s.contains("enum"));
    for (const json& v : s["oneOf"]) EXPECT_TRUE(v.contains("const"));
  }
  EXPECT_EQ(rec::root_schema<eg::GradientShape>()["enum"],
            json({"linear", "radial", "angular", "diamond"}));

  const json p = rec::root_schema<qm_core::model::particles::Particles>();
  EXPECT_FALSE(p.contains("required"));
  EXPECT_EQ(p["properties"]["size"]["default"], json({{"value", 26.0}}));
  EXPECT_EQ(p["properties"]["life"]["default"], 1.600000023841858);
  EXPECT_EQ(p["properties"]["direction"]["default"], -90.0);
  EXPECT_EQ(p["properties"]["tip"]["default"], "glint");
  EXPECT_EQ(p["properties"]["seed"]["default"], 0);
  // nlohmann compares a signed and an unsigned 0 as equal, so the check above cannot tell them
  // apart. This one pins the stored number type as well.
  EXPECT_TRUE(p["properties"]["seed"]["default"].is_number_unsigned());
  EXPECT_FALSE(p["properties"]["color2"].contains("default"));
}

// ---- expecting texts ----

TEST(EffectGraphExpectingTexts, NameEachRecordAndVariant) {
  // The type is reached through its table of operations, not as a template argument, so that one
  // loop can cover records and variants alike.
  struct Case {
    const rec::TypeOps* ops;
    std::string_view expected;
  };
  namespace f = eg::filter;
  namespace k = eg::layer_kind;
  // A record is called by its own name, while a variant also carries the name of the enum it
  // belongs to. These words end up in refusals, so renaming a type changes messages that other
  // tests compare exactly.
  const Case cases[] = {
      {rec::ops<eg::BrushGrain>(), "struct BrushGrain"},
      {rec::ops<eg::PressureMap>(), "struct PressureMap"},
      {rec::ops<eg::Brush>(), "struct Brush"},
      {rec::ops<eg::ShaderParam>(), "struct ShaderParam"},
      {rec::ops<eg::LayerFilter>(), "struct LayerFilter"},
      {rec::ops<eg::KeyedColor>(), "struct KeyedColor"},
      {rec::ops<eg::EffectGradientStop>(), "struct EffectGradientStop"},
      {rec::ops<eg::EffectPathPoint>(), "struct EffectPathPoint"},
      {rec::ops<eg::Stroke>(), "struct Stroke"},
      {rec::ops<eg::EffectAsset>(), "struct EffectAsset"},
      {rec::ops<eg::ColorKey>(), "struct ColorKey"},
      {rec::ops<eg::LayerTransform>(), "struct LayerTransform"},
      {rec::ops<eg::Matte>(), "struct Matte"},
      {rec::ops<eg::EffectGraphLayer>(), "struct EffectGraphLayer"},
      {rec::ops<qm_core::model::particles::Particles>(), "struct Particles"},
      {rec::ops<f::Blur>(), "struct variant Filter::Blur"},
      {rec::ops<f::DirectionalBlur>(), "struct variant Filter::DirectionalBlur"},
      {rec::ops<f::RadialBlur>(), "struct variant Filter::RadialBlur"},
      {rec::ops<f::Glow>(), "struct variant Filter::Glow"},
      {rec::ops<f::EdgeGlow>(), "struct variant Filter::EdgeGlow"},
      {rec::ops<f::Choke>(), "struct variant Filter::Choke"},
      {rec::ops<f::Displace>(), "struct variant Filter::Displace"},
      {rec::ops<f::Warp>(), "struct variant Filter::Warp"},
      {rec::ops<f::Levels>(), "struct variant Filter::Levels"},
      {rec::ops<f::Color>(), "struct variant Filter::Color"},
      {rec::ops<f::Chroma>(), "struct variant Filter::Chroma"},
      {rec::ops<f::Sharpen>(), "struct variant Filter::Sharpen"},
      {rec::ops<f::Pixelate>(), "struct variant Filter::Pixelate"},
      {rec::ops<f::Grain>(), "struct variant Filter::Grain"},
      {rec::ops<k::Clip>(), "struct variant LayerKind::Clip"},
      {rec::ops<k::Subject>(), "struct variant LayerKind::Subject"},
      {rec::ops<k::Media>(), "struct variant LayerKind::Media"},
      {rec::ops<k::Solid>(), "struct variant LayerKind::Solid"},
      {rec::ops<k::Gradient>(), "struct variant LayerKind::Gradient"},
      {rec::ops<k::Noise>(), "struct variant LayerKind::Noise"},
      {rec::ops<k::Shape>(), "struct variant LayerKind::Shape"},
      {rec::ops<k::Paint>(), "struct variant LayerKind::Paint"},
      {rec::ops<k::Edge>(), "struct variant LayerKind::Edge"},
      {rec::ops<k::Film>(), "struct variant LayerKind::Film"},
      {rec::ops<k::Adjust>(), "struct variant LayerKind::Adjust"},
      {rec::ops<k::Shader>(), "struct variant LayerKind::Shader"},
      {rec::ops<k::Group>(), "struct variant LayerKind::Group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The object is made and released through the same operations table because its type is not
    // known in the loop. The checks in between do not stop the test on failure, so `destroy` is
    // reached in either case.
    void* out = c.ops->create();
    rec::ReadError err;
    EXPECT_FALSE(rec::read_text(*c.ops, "7", out, err));
    EXPECT_EQ(err.message, "invalid type: integer `7`, expected " + std::string(c.expected) +
                               " at line 1 column 1");
    c.ops->destroy(out);
  }
}

}  // namespace model_effect_graph_test
