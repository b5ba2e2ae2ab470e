// Reading through the three sources (JSON text, parsed tree, buffered content) and writing
// back, over the model's placement and animation records.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/blend.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/api.hpp"
#include "support/rec_test_support.hpp"

namespace {

using namespace qm_test;

namespace rec = qm_core::rec;
using namespace qm_core::model::animation;
using namespace qm_core::model::clip;
using qm_core::Time;
using rec::ops;

// The values are single bits, so a row can name several sources at once: kText | kTree is 3, and
// kAll is 1 + 2 + 4 = 7. Combining two of them yields a plain unsigned, not a Source, which is why
// a row stores a mask while a case stores one Source.
enum Source : unsigned { kText = 1, kTree = 2, kContent = 4, kAll = 7 };

// Expects exactly one bit. A mask such as kAll matches no case and gives "?", which would also be
// unusable in a generated test name, since GoogleTest accepts only letters, digits and underscores
// there.
const char* source_name(Source s) {
  switch (s) {
    case kText:
      return "text";
    case kTree:
      return "tree";
    case kContent:
      return "content";
    default:
      return "?";
  }
}

// One row: read `input` as `type` from each of `sources`; either it reads and writes back as
// `expect` (compact), or it fails with `expect` (plus `at` from JSON text).
struct Row {
  // Mask of Source bits. Where the sources disagree about the same input, the table holds several
  // rows with that input and disjoint masks.
  unsigned sources;
  // Type-erased operations for the record under test, so that one table can mix Transform, Easing,
  // Expression and the rest. The row only points at them and does not own them.
  const rec::TypeOps* type;
  // JSON text for whichever source is used. The tree and content sources parse it first, so a row
  // that includes them needs well-formed JSON here; malformed input belongs in kText rows.
  std::string input;
  // Decides how `expect` is understood: written output when true, error message when false.
  bool reads;
  // Compared in full, not as a substring, so key order, number formatting and the backquotes in
  // messages all count.
  std::string expect;
  // Position suffix, with its leading space, that only reading from JSON text adds to the message.
  // It is kept apart from `expect` so that one row can serve all three sources when they differ in
  // nothing else.
  std::string at;
};

// `written` is usually not the input again: defaults are filled in, unknown keys dropped and
// numbers normalised. Bloom read from {} is expected back as
// {"threshold":0.0,"intensity":1.0,"radius":40.0}. The position stays empty because a successful
// read has none.
Row reads(unsigned sources, const rec::TypeOps* type, std::string input, std::string written) {
  return {sources, type, std::move(input), true, std::move(written), {}};
}
// `at` may be left out only when the mask lacks kText; the test insists on a position for a text
// case. A kAll row gives it once, and the tree and content cases ignore it.
Row fails(unsigned sources, const rec::TypeOps* type, std::string input, std::string message,
          std::string at = {}) {
  return {sources, type, std::move(input), false, std::move(message), std::move(at)};
}

// Builds the tail of the "unknown variant" message for AnimProp, which is too long to spell out in
// a row. The result has the form "one of `x`, `y`, ..., `focus_angle`" and is appended to
// "expected " in the table. As messages are compared exactly, both the spelling and the order of
// the names matter.
std::string anim_prop_list() {
  // The views point at string literals, so they stay valid for the whole run and the array needs
  // no setup at run time.
  static constexpr std::string_view names[] = {"x",
                                               "y",
                                               "width",
                                               "height",
                                               "rotation",
                                               "opacity",
                                               "scale",
                                               "progress",
                                               "blur",
                                               "rotate_x",
                                               "rotate_y",
                                               "z",
                                               "reveal",
                                               "glitch",
                                               "focus",
                                               "focus_x",
                                               "focus_y",
                                               "shake",
                                               "tracking",
                                               "weight",
                                               "pan_x",
                                               "pan_y",
                                               "blur_ramp_amount",
                                               "blur_ramp_start",
                                               "blur_ramp_end",
                                               "blur_ramp_angle",
                                               "trim_start",
                                               "trim_end",
                                               "trim_offset",
                                               "path_offset",
                                               "motion_progress",
                                               "crop_left",
                                               "crop_top",
                                               "crop_right",
                                               "crop_bottom",
                                               "frame_padding",
                                               "frame_corners",
                                               "exposure",
                                               "contrast",
                                               "saturation",
                                               "temperature",
                                               "vignette",
                                               "look_blur",
                                               "device_open",
                                               "gradient_angle",
                                               "gradient_shift",
                                               "gradient_hue",
                                               "volume",
                                               "balance",
                                               "repeater_copies",
                                               "repeater_offset_x",
                                               "repeater_offset_y",
                                               "repeater_rotation",
                                               "repeater_scale",
                                               "repeater_opacity",
                                               "focus_sharp",
                                               "focus_softness",
                                               "focus_angle"};
  // Catches a name dropped or added by accident while editing this list. It checks only the
  // array's own length; agreement with the AnimProp reader is checked by the row that reads "X"
  // and compares the whole message.
  static_assert(std::size(names) == 58);
  // The "one of " wording goes with longer lists. A type with two variants is worded differently,
  // as the LoopMode row shows: "expected `cycle` or `ping_pong`".
  std::string s = "one of ";
  // Walks by index rather than by element because the separator depends on the position.
  for (std::size_t i = 0; i < std::size(names); ++i) {
    // The separator goes before each name but the first, so the list neither starts nor ends with
    // a comma.
    if (i) s += ", ";
    s += '`';
    s += names[i];
    s += '`';
  }
  return s;
}

// The table is a function-local static, built on the first call and unchanged afterwards. That
// makes it ready whether the case list or a test body asks first, and it keeps both row indexes
// and references into it valid for the whole run. Being built at run time also lets a row call
// anim_prop_list().
const std::vector<Row>& rows() {
  // Rows are split by source where behaviour differs. For {"x":1,"x":2}, text and content report a
  // duplicate field while the tree keeps the last value, 2.0. An array that is too long is
  // "trailing characters" in text but a length error elsewhere, and null is called "null" by text
  // and tree but "unit value" by content. Columns count from 1 and point at the last character
  // consumed: in {"x":3,"y":-0,"width":1e300} the number fills columns 23 to 27, hence column 27.
  // Empty input gives column 0.
  static const std::vector<Row> table = {
      reads(
          kAll, ops<Transform>(), R"({})",
          R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      reads(
          kAll, ops<Transform>(), R"([])",
          R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      reads(
          kAll, ops<Transform>(), R"({"focus_x":0.50000006,"focus_y":0.5})",
          R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      reads(
          kAll, ops<Transform>(), R"({"focus_x":0.5001,"z":-200,"focus":0})",
          R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0,"z":-200.0,"focus_x":0.5001})"),
      reads(
          kAll, ops<Transform>(), R"({"X":5,"x ":3,"deep":[[[{"a":[1,{"b":null}]}]]],"x":0.25})",
          R"({"x":0.25,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      reads(
          kAll, ops<Transform>(), R"([0.1,0.2])",
          R"({"x":0.1,"y":0.2,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      // Beyond the float range: refused, since an infinity would be written as null.
      fails(kAll, ops<Transform>(), R"({"x":3,"y":-0,"width":1e300})",
            R"(invalid value: floating point `1e300`, expected f32)", R"( at line 1 column 27)"),
      reads(
          kAll, ops<Transform>(), R"({"x":0.1,"y":1.2,"opacity":0.08})",
          R"({"x":0.1,"y":1.2,"width":1.0,"height":1.0,"rotation":0.0,"opacity":0.08,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      reads(
          kAll, ops<Transform>(), R"({"x":18446744073709551616})",
          R"({"x":1.8446744e19,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      reads(
          kAll, ops<Transform>(), "{\"\\u0078\":0.5,\"w\\u0069dth\":0.5}",
          R"({"x":0.5,"y":0.0,"width":0.5,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      reads(kAll, ops<Shadow>(), "{\"color\":\"\\\"q\\\\\\n\\u0001\\u00e9\\ud834\\udd1e\\/\"}",
            "{\"color\":\"\\\"q\\\\\\n\\u0001é𝄞/"
            "\",\"opacity\":0.5,\"blur\":20.0,\"x\":0.0,\"y\":0.0}"),
      fails(kText, ops<Shadow>(), "{\"color\":\"\\ud800\"}", R"(unexpected end of hex escape)",
            R"( at line 1 column 17)"),
      fails(kText, ops<Shadow>(), "{\"color\":\"\\ud800\\u0041\"}",
            R"(lone leading surrogate in hex escape)", R"( at line 1 column 22)"),
      fails(kText, ops<Shadow>(), "{\"color\":\"a\tb\"}",
            "control character (\\u0000-\\u001F) found while parsing a string",
            R"( at line 1 column 12)"),
      fails(kText | kTree, ops<Transform>(), R"(null)",
            R"(invalid type: null, expected struct Transform)", R"( at line 1 column 4)"),
      fails(kContent, ops<Transform>(), R"(null)",
            R"(invalid type: unit value, expected struct Transform)"),
      fails(kAll, ops<Transform>(), R"("full")",
            R"(invalid type: string "full", expected struct Transform)", R"( at line 1 column 6)"),
      fails(kAll, ops<Transform>(), R"({"x":"0.5"})", R"(invalid type: string "0.5", expected f32)",
            R"( at line 1 column 10)"),
      fails(kText | kTree, ops<Transform>(), R"({"x":null})", R"(invalid type: null, expected f32)",
            R"( at line 1 column 9)"),
      fails(kContent, ops<Transform>(), R"({"x":null})",
            R"(invalid type: unit value, expected f32)"),
      fails(kAll, ops<Transform>(), "{\n  \"flip_h\": 1\n}",
            R"(invalid type: integer `1`, expected a boolean)", R"( at line 2 column 13)"),
      fails(kAll, ops<Transform>(), "{\n  \"x\": true\n}",
            R"(invalid type: boolean `true`, expected f32)", R"( at line 2 column 11)"),
      fails(kAll, ops<Transform>(), R"({"x":[0.5]})", R"(invalid type: sequence, expected f32)",
            R"( at line 1 column 5)"),
      fails(kText, ops<Transform>(), R"({"x":1,"x":2})", R"(duplicate field `x`)",
            R"( at line 1 column 10)"),
      reads(
          kTree, ops<Transform>(), R"({"x":1,"x":2})",
          R"({"x":2.0,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,"flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0})"),
      fails(kContent, ops<Transform>(), R"({"x":1,"x":2})", R"(duplicate field `x`)"),
      fails(kText, ops<Transform>(), R"([0,0,1,1,0,1,false,false,0,0,0,0,0.5,0.5,1])",
            R"(trailing characters)", R"( at line 1 column 42)"),
      fails(kTree, ops<Transform>(), R"([0,0,1,1,0,1,false,false,0,0,0,0,0.5,0.5,1])",
            R"(invalid length 15, expected fewer elements in array)"),
      fails(kContent, ops<Transform>(), R"([0,0,1,1,0,1,false,false,0,0,0,0,0.5,0.5,1])",
            R"(invalid length 15, expected 14 elements in sequence)"),
      fails(kText, ops<Transform>(), R"({"x":1,})", R"(trailing comma)", R"( at line 1 column 8)"),
      fails(kText, ops<Transform>(), R"({"x":1} x)", R"(trailing characters)",
            R"( at line 1 column 9)"),
      fails(kText, ops<Transform>(), R"({"x":tru})", R"(expected ident)", R"( at line 1 column 9)"),
      fails(kText, ops<Transform>(), R"({"x":01})", R"(invalid number)", R"( at line 1 column 7)"),
      fails(kText, ops<Transform>(), R"({"x":1e999})", R"(number out of range)",
            R"( at line 1 column 10)"),
      fails(kText, ops<Transform>(), R"({"x")", R"(EOF while parsing an object)",
            R"( at line 1 column 4)"),
      fails(kText, ops<Transform>(), R"({"x":)", R"(EOF while parsing a value)",
            R"( at line 1 column 5)"),
      fails(kText, ops<Transform>(), R"()", R"(EOF while parsing a value)",
            R"( at line 1 column 0)"),
      reads(kAll, ops<Crop>(), R"({"left":3,"bottom":0.25})",
            R"({"left":3.0,"top":0.0,"right":0.0,"bottom":0.25})"),
      reads(kAll, ops<Shadow>(), R"({"color":"#000000"})",
            R"({"color":"#000000","opacity":0.5,"blur":20.0,"x":0.0,"y":0.0})"),
      reads(kAll, ops<Shadow>(), R"(["#FFFFFF",1,4])",
            R"({"color":"#FFFFFF","opacity":1.0,"blur":4.0,"x":0.0,"y":0.0})"),
      fails(kAll, ops<Shadow>(), R"({"opacity":0.5})", R"(missing field `color`)",
            R"( at line 1 column 15)"),
      fails(kAll, ops<Shadow>(), R"([])",
            R"(invalid length 0, expected struct Shadow with 5 elements)",
            R"( at line 1 column 2)"),
      fails(kAll, ops<Shadow>(), R"({"color":5})",
            R"(invalid type: integer `5`, expected a string)", R"( at line 1 column 10)"),
      reads(kAll, ops<Bloom>(), R"({})", R"({"threshold":0.0,"intensity":1.0,"radius":40.0})"),
      reads(kAll, ops<Material>(), R"({"emissive":false,"gloss":1})",
            R"({"shine":0.0,"gloss":1.0})"),
      reads(kAll, ops<Material>(), R"({"emissive":true})",
            R"({"shine":0.0,"gloss":0.5,"emissive":true})"),
      reads(kAll, ops<Echo>(), R"({})", R"({"count":4,"delay":50000,"fade":0.6})"),
      fails(kAll, ops<Echo>(), R"({"count":300})", R"(invalid value: integer `300`, expected u8)",
            R"( at line 1 column 12)"),
      fails(kAll, ops<Echo>(), R"({"count":-1})", R"(invalid value: integer `-1`, expected u8)",
            R"( at line 1 column 11)"),
      fails(kAll, ops<Echo>(), R"({"count":4.0})",
            R"(invalid type: floating point `4.0`, expected u8)", R"( at line 1 column 12)"),
      fails(kAll, ops<Echo>(), R"({"count":1e0})",
            R"(invalid type: floating point `1.0`, expected u8)", R"( at line 1 column 12)"),
      fails(kAll, ops<Echo>(), R"({"delay":-0})",
            R"(invalid type: floating point `-0.0`, expected i64)", R"( at line 1 column 11)"),
      reads(kAll, ops<Echo>(), R"({"delay":-9223372036854775808})",
            R"({"count":4,"delay":-9223372036854775808,"fade":0.6})"),
      fails(kAll, ops<Echo>(), R"({"delay":9223372036854775808})",
            R"(invalid value: integer `9223372036854775808`, expected i64)",
            R"( at line 1 column 28)"),
      fails(kAll, ops<Echo>(), R"({"delay":18446744073709551616})",
            R"(invalid type: floating point `1.8446744073709552e19`, expected i64)",
            R"( at line 1 column 29)"),
      reads(kAll, ops<Reveal>(), R"({})",
            R"({"kind":"wipe","angle":0.0,"feather":6.0,"invert":false})"),
      reads(kAll, ops<Reveal>(), R"({"kind":{"box":null},"invert":true})",
            R"({"kind":"box","angle":0.0,"feather":6.0,"invert":true})"),
      reads(kAll, ops<ZoomSync>(), R"({"mode":"grow"})", R"({"mode":"grow","size":0.6})"),
      fails(kAll, ops<ClipMotionBlur>(), R"({})", R"(missing field `on`)",
            R"( at line 1 column 2)"),
      reads(kAll, ops<ClipMotionBlur>(), R"({"on":false})", R"({"on":false})"),
      reads(kAll, ops<ClipMotionBlur>(), R"({"on":true,"shutter_deg":null})", R"({"on":true})"),
      reads(kAll, ops<ClipMotionBlur>(), R"({"on":true,"shutter_deg":65535})",
            R"({"on":true,"shutter_deg":65535})"),
      reads(kAll, ops<ClipMotionBlur>(), R"([true])", R"({"on":true})"),
      fails(kAll, ops<ClipMotionBlur>(), R"({"on":true,"shutter_deg":65536})",
            R"(invalid value: integer `65536`, expected u16)", R"( at line 1 column 30)"),
      fails(kAll, ops<ClipMotionBlur>(), R"({"on":"yes"})",
            R"(invalid type: string "yes", expected a boolean)", R"( at line 1 column 11)"),
      fails(kAll, ops<Stabilize>(), R"({"mode":"locked"})", R"(missing field `strength`)",
            R"( at line 1 column 17)"),
      reads(kAll, ops<Stabilize>(), R"({"strength":0.5,"mode":"smooth"})", R"({"strength":0.5})"),
      reads(kAll, ops<Stabilize>(),
            R"({"strength":1,"mode":"target","target":{"region":[0.1,0.2,0.3,0.4],"at":1000}})",
            R"({"strength":1.0,"mode":"target","target":{"region":[0.1,0.2,0.3,0.4],"at":1000}})"),
      fails(kAll, ops<Stabilize>(), R"({"strength":1,"target":{"region":[0,0,1],"at":0}})",
            R"(invalid length 3, expected an array of length 4)", R"( at line 1 column 40)"),
      fails(kText, ops<Stabilize>(), R"({"strength":1,"target":{"region":[0,0,1,1,1],"at":0}})",
            R"(trailing characters)", R"( at line 1 column 43)"),
      fails(kTree, ops<Stabilize>(), R"({"strength":1,"target":{"region":[0,0,1,1,1],"at":0}})",
            R"(invalid length 5, expected fewer elements in array)"),
      fails(kContent, ops<Stabilize>(), R"({"strength":1,"target":{"region":[0,0,1,1,1],"at":0}})",
            R"(invalid length 5, expected 4 elements in sequence)"),
      fails(kAll, ops<Stabilize>(), R"({"strength":1,"target":{"region":{"x":0}}})",
            R"(invalid type: map, expected an array of length 4)", R"( at line 1 column 33)"),
      fails(kAll, ops<StabilizeTarget>(), R"({"region":[0,0,1,1]})", R"(missing field `at`)",
            R"( at line 1 column 20)"),
      reads(kAll, ops<BlendMode>(), R"("subtract")", R"("subtract")"),
      reads(kAll, ops<BlendMode>(), R"({"screen":null})", R"("screen")"),
      reads(kText, ops<BlendMode>(), R"( { "screen" : null } )", R"("screen")"),
      reads(kAll, ops<BlendMode>(), "\"\\u006eormal\"", R"("normal")"),
      fails(
          kAll, ops<BlendMode>(), R"("Normal")",
          R"(unknown variant `Normal`, expected one of `normal`, `screen`, `add`, `multiply`, `lighten`, `darken`, `subtract`)",
          R"( at line 1 column 8)"),
      fails(
          kAll, ops<BlendMode>(), R"("normal ")",
          R"(unknown variant `normal `, expected one of `normal`, `screen`, `add`, `multiply`, `lighten`, `darken`, `subtract`)",
          R"( at line 1 column 9)"),
      fails(
          kAll, ops<BlendMode>(), R"({"Normal":null})",
          R"(unknown variant `Normal`, expected one of `normal`, `screen`, `add`, `multiply`, `lighten`, `darken`, `subtract`)",
          R"( at line 1 column 9)"),
      fails(
          kText, ops<BlendMode>(), R"({"Normal":nul})",
          R"(unknown variant `Normal`, expected one of `normal`, `screen`, `add`, `multiply`, `lighten`, `darken`, `subtract`)",
          R"( at line 1 column 9)"),
      fails(kText, ops<BlendMode>(), R"({"normal":{}})", R"(invalid type: map, expected unit)",
            R"( at line 1 column 10)"),
      fails(kTree, ops<BlendMode>(), R"({"normal":{}})", R"(invalid type: map, expected unit)"),
      reads(kContent, ops<BlendMode>(), R"({"normal":{}})", R"("normal")"),
      fails(kAll, ops<BlendMode>(), R"({"normal":1})",
            R"(invalid type: integer `1`, expected unit)", R"( at line 1 column 11)"),
      fails(kAll, ops<BlendMode>(), R"({"normal":"add"})",
            R"(invalid type: string "add", expected unit)", R"( at line 1 column 15)"),
      fails(kText, ops<BlendMode>(), R"({"normal":null,"add":null})", R"(expected value)",
            R"( at line 1 column 14)"),
      fails(kTree | kContent, ops<BlendMode>(), R"({"normal":null,"add":null})",
            R"(invalid value: map, expected map with a single key)"),
      fails(kText, ops<BlendMode>(), R"({})", R"(expected value)", R"( at line 1 column 2)"),
      fails(kTree | kContent, ops<BlendMode>(), R"({})",
            R"(invalid value: map, expected map with a single key)"),
      fails(kText, ops<BlendMode>(), R"({5:null})", R"(key must be a string)",
            R"( at line 1 column 2)"),
      fails(kText, ops<BlendMode>(), R"(0)", R"(expected value)", R"( at line 1 column 1)"),
      fails(kText, ops<BlendMode>(), R"(true)", R"(expected value)", R"( at line 1 column 1)"),
      fails(kText, ops<BlendMode>(), R"([])", R"(expected value)", R"( at line 1 column 1)"),
      fails(kText, ops<BlendMode>(), R"(null)", R"(expected value)", R"( at line 1 column 1)"),
      fails(kTree, ops<BlendMode>(), R"(0)",
            R"(invalid type: integer `0`, expected string or map)"),
      fails(kTree, ops<BlendMode>(), R"(true)",
            R"(invalid type: boolean `true`, expected string or map)"),
      fails(kTree, ops<BlendMode>(), R"([])", R"(invalid type: sequence, expected string or map)"),
      fails(kTree, ops<BlendMode>(), R"(null)", R"(invalid type: null, expected string or map)"),
      fails(kContent, ops<BlendMode>(), R"(null)",
            R"(invalid type: unit value, expected string or map)"),
      reads(kAll, ops<LoopMode>(), R"("ping_pong")", R"("ping_pong")"),
      fails(kAll, ops<LoopMode>(), R"("pingpong")",
            R"(unknown variant `pingpong`, expected `cycle` or `ping_pong`)",
            R"( at line 1 column 10)"),
      fails(kAll, ops<AnimProp>(), R"("X")", R"(unknown variant `X`, expected )" + anim_prop_list(),
            R"( at line 1 column 3)"),
      reads(kAll, ops<AnimProp>(), R"("focus_angle")", R"("focus_angle")"),
      reads(kAll, ops<DuckUnder>(), R"("both")", R"("both")"),
      reads(kAll, ops<SlowMotion>(), R"({"smooth":null})", R"("smooth")"),
      reads(kAll, ops<RevealKind>(), R"("diamond")", R"("diamond")"),
      reads(kAll, ops<ZoomSyncMode>(), R"("grow")", R"("grow")"),
      fails(kAll, ops<StabilizeMode>(), R"("tripod")",
            R"(unknown variant `tripod`, expected one of `smooth`, `locked`, `target`)",
            R"( at line 1 column 8)"),
      reads(kAll, ops<Easing>(), R"("ease_in_out")", R"("ease_in_out")"),
      reads(kAll, ops<Easing>(), R"({"linear":null})", R"("linear")"),
      reads(kText, ops<Easing>(), " {\t\"hold\" :\r\n null } ", R"("hold")"),
      reads(kAll, ops<Easing>(), R"({"spring_bounce":[0.4]})",
            R"({"spring_bounce":{"bounce":0.4}})"),
      reads(kAll, ops<Easing>(), R"({"spring_bounce":{"bounce":0.4}})",
            R"({"spring_bounce":{"bounce":0.4}})"),
      reads(kAll, ops<Easing>(), R"({"cubic_bezier":[0.2,0,0,1]})",
            R"({"cubic_bezier":{"x1":0.2,"y1":0.0,"x2":0.0,"y2":1.0}})"),
      reads(kAll, ops<Easing>(),
            R"({"cubic_bezier":{"y2":1,"note":{"a":[1,2]},"x2":0.5,"y1":-0.5,"x1":0.25}})",
            R"({"cubic_bezier":{"x1":0.25,"y1":-0.5,"x2":0.5,"y2":1.0}})"),
      fails(kAll, ops<Easing>(), R"("spring_bounce")",
            R"(invalid type: unit variant, expected struct variant)", R"( at line 1 column 15)"),
      fails(kAll, ops<Easing>(), R"("cubic_bezier")",
            R"(invalid type: unit variant, expected struct variant)", R"( at line 1 column 14)"),
      fails(kAll, ops<Easing>(), R"({"spring_bounce":[]})",
            R"(invalid length 0, expected struct variant Easing::SpringBounce with 1 element)",
            R"( at line 1 column 19)"),
      fails(kAll, ops<Easing>(), R"({"spring_bounce":{}})", R"(missing field `bounce`)",
            R"( at line 1 column 19)"),
      fails(kAll, ops<Easing>(), R"({"cubic_bezier":[0.2,0,0]})",
            R"(invalid length 3, expected struct variant Easing::CubicBezier with 4 elements)",
            R"( at line 1 column 25)"),
      fails(kText, ops<Easing>(), R"({"cubic_bezier":[0.2,0,0,1,1]})", R"(trailing characters)",
            R"( at line 1 column 28)"),
      fails(kText, ops<Easing>(), R"({"cubic_bezier":[0.2,0,0,1,]})", R"(trailing comma)",
            R"( at line 1 column 28)"),
      fails(kTree, ops<Easing>(), R"({"cubic_bezier":[0.2,0,0,1,1]})",
            R"(invalid length 5, expected fewer elements in array)"),
      fails(kContent, ops<Easing>(), R"({"cubic_bezier":[0.2,0,0,1,1]})",
            R"(invalid length 5, expected 4 elements in sequence)"),
      fails(kAll, ops<Easing>(), R"({"cubic_bezier":{"x1":0.2,"y1":0,"x2":0}})",
            R"(missing field `y2`)", R"( at line 1 column 40)"),
      fails(kAll, ops<Easing>(), R"({"cubic_bezier":{"y2":1}})", R"(missing field `x1`)",
            R"( at line 1 column 24)"),
      fails(kText, ops<Easing>(), R"({"cubic_bezier":{"x1":0.2,"x1":0.3}})",
            R"(duplicate field `x1`)", R"( at line 1 column 30)"),
      fails(kContent, ops<Easing>(), R"({"cubic_bezier":{"x1":0.2,"x1":0.3}})",
            R"(duplicate field `x1`)"),
      fails(kText, ops<Easing>(), R"({"cubic_bezier":"fast"})",
            R"(invalid type: string "fast", expected struct variant Easing::CubicBezier)",
            R"( at line 1 column 22)"),
      fails(kTree | kContent, ops<Easing>(), R"({"cubic_bezier":"fast"})",
            R"(invalid type: string "fast", expected struct variant)"),
      fails(kText, ops<Easing>(), R"({"spring_bounce":null})",
            R"(invalid type: null, expected struct variant Easing::SpringBounce)",
            R"( at line 1 column 21)"),
      fails(kAll, ops<Easing>(), R"({"spring_bounce":["0.4"]})",
            R"(invalid type: string "0.4", expected f32)", R"( at line 1 column 23)"),
      fails(
          kAll, ops<Easing>(), R"("Linear")",
          R"(unknown variant `Linear`, expected one of `linear`, `ease_in`, `ease_out`, `ease_in_out`, `expo_in`, `expo_out`, `expo_in_out`, `back_in`, `back_out`, `elastic_out`, `bounce_out`, `spring`, `hold`, `spring_bounce`, `cubic_bezier`)",
          R"( at line 1 column 8)"),
      fails(
          kAll, ops<Easing>(), R"({"bounce":{"bounce":1}})",
          R"(unknown variant `bounce`, expected one of `linear`, `ease_in`, `ease_out`, `ease_in_out`, `expo_in`, `expo_out`, `expo_in_out`, `back_in`, `back_out`, `elastic_out`, `bounce_out`, `spring`, `hold`, `spring_bounce`, `cubic_bezier`)",
          R"( at line 1 column 9)"),
      fails(
          kText, ops<Easing>(), R"({"bounce":])",
          R"(unknown variant `bounce`, expected one of `linear`, `ease_in`, `ease_out`, `ease_in_out`, `expo_in`, `expo_out`, `expo_in_out`, `back_in`, `back_out`, `elastic_out`, `bounce_out`, `spring`, `hold`, `spring_bounce`, `cubic_bezier`)",
          R"( at line 1 column 9)"),
      fails(kText, ops<Easing>(), R"({"linear":null,"hold":null})", R"(expected value)",
            R"( at line 1 column 14)"),
      fails(kText, ops<Easing>(), R"({"hold":nil})", R"(expected ident)",
            R"( at line 1 column 10)"),
      fails(kText, ops<Easing>(), R"({"hold":false})",
            R"(invalid type: boolean `false`, expected unit)", R"( at line 1 column 13)"),
      fails(kText, ops<Easing>(), R"({"hold"null})", R"(expected `:`)", R"( at line 1 column 8)"),
      fails(kText, ops<Easing>(), R"({"hold":null)", R"(EOF while parsing an object)",
            R"( at line 1 column 12)"),
      fails(kText, ops<Easing>(), R"(2)", R"(expected value)", R"( at line 1 column 1)"),
      fails(kTree, ops<Easing>(), R"(2)", R"(invalid type: integer `2`, expected string or map)"),
      fails(kTree, ops<Easing>(), R"({"hold":{}})", R"(invalid type: map, expected unit)"),
      reads(kContent, ops<Easing>(), R"({"hold":{}})", R"("hold")"),
      reads(kAll, ops<Keyframe>(), R"({"property":"opacity","time":1000000,"value":0.5})",
            R"({"property":"opacity","time":1000000,"value":0.5,"easing":"ease_in_out"})"),
      reads(kAll, ops<Keyframe>(),
            R"({"locked":true,"easing":"hold","value":-1,"time":-5,"property":"z"})",
            R"({"property":"z","time":-5,"value":-1.0,"easing":"hold","locked":true})"),
      reads(kAll, ops<Keyframe>(), R"(["x",0,1])",
            R"({"property":"x","time":0,"value":1.0,"easing":"ease_in_out"})"),
      reads(
          kAll, ops<Keyframe>(), R"(["x",0,1,{"cubic_bezier":[0,0,1,1]},false])",
          R"({"property":"x","time":0,"value":1.0,"easing":{"cubic_bezier":{"x1":0.0,"y1":0.0,"x2":1.0,"y2":1.0}}})"),
      fails(kAll, ops<Keyframe>(), R"({"property":"x","time":0})", R"(missing field `value`)",
            R"( at line 1 column 25)"),
      fails(kAll, ops<Keyframe>(), R"({"value":1})", R"(missing field `property`)",
            R"( at line 1 column 11)"),
      fails(kAll, ops<Keyframe>(), R"(["x",0])",
            R"(invalid length 2, expected struct Keyframe with 5 elements)",
            R"( at line 1 column 7)"),
      fails(kText, ops<Keyframe>(), R"(["x",0,1,"linear",false,0])", R"(trailing characters)",
            R"( at line 1 column 25)"),
      fails(kAll, ops<Keyframe>(), R"({"property":"x","time":1.5,"value":1})",
            R"(invalid type: floating point `1.5`, expected i64)", R"( at line 1 column 26)"),
      fails(kText, ops<Keyframe>(), R"({"property":"x","time":0,"value":1,"easing":null})",
            R"(expected value)", R"( at line 1 column 45)"),
      fails(kTree, ops<Keyframe>(), R"({"property":"x","time":0,"value":1,"easing":null})",
            R"(invalid type: null, expected string or map)"),
      fails(kContent, ops<Keyframe>(), R"({"property":"x","time":0,"value":1,"easing":null})",
            R"(invalid type: unit value, expected string or map)"),
      fails(kText | kTree, ops<Keyframe>(), R"({"property":"x","time":0,"value":1,"locked":null})",
            R"(invalid type: null, expected a boolean)", R"( at line 1 column 48)"),
      fails(kContent, ops<Keyframe>(), R"({"property":"x","time":0,"value":1,"locked":null})",
            R"(invalid type: unit value, expected a boolean)"),
      fails(kText, ops<Keyframe>(), R"({"property":"x","property":"y","time":0,"value":1})",
            R"(duplicate field `property`)", R"( at line 1 column 26)"),
      reads(kTree, ops<Keyframe>(), R"({"property":"x","property":"y","time":0,"value":1})",
            R"({"property":"y","time":0,"value":1.0,"easing":"ease_in_out"})"),
      fails(kContent, ops<Keyframe>(), R"({"property":"x","property":"y","time":0,"value":1})",
            R"(duplicate field `property`)"),
      reads(kAll, ops<Expression>(), R"({"kind":"oscillate","property":"y","amount":20})",
            R"({"kind":"oscillate","property":"y","amount":20.0,"period":1000000,"phase":0.0})"),
      reads(kAll, ops<Expression>(), R"({"kind":"loop"})", R"({"kind":"loop","mode":"cycle"})"),
      reads(kAll, ops<Expression>(), R"({"property":null,"kind":"loop"})",
            R"({"kind":"loop","mode":"cycle"})"),
      reads(kAll, ops<Expression>(),
            R"({"property":"x","amount":3,"seed":7,"kind":"wiggle","extra":[1]})",
            R"({"kind":"wiggle","property":"x","amount":3.0,"frequency":2.0,"seed":7})"),
      reads(kAll, ops<Expression>(),
            R"({"kind":"loop","property":"scale","mode":{"ping_pong":{}}})",
            R"({"kind":"loop","property":"scale","mode":"ping_pong"})"),
      reads(kAll, ops<Expression>(), R"(["loop"])", R"({"kind":"loop","mode":"cycle"})"),
      reads(kAll, ops<Expression>(), R"(["wiggle","x",2])",
            R"({"kind":"wiggle","property":"x","amount":2.0,"frequency":2.0,"seed":0})"),
      fails(kAll, ops<Expression>(), R"(["wiggle","x"])",
            R"(invalid length 1, expected struct variant Expression::Wiggle with 4 elements)",
            R"( at line 1 column 14)"),
      fails(kAll, ops<Expression>(), R"(["loop","x","cycle",1])",
            R"(invalid length 3, expected 2 elements in sequence)", R"( at line 1 column 22)"),
      fails(kAll, ops<Expression>(), R"([])", R"(missing field `kind`)", R"( at line 1 column 2)"),
      fails(kAll, ops<Expression>(), R"({"property":"x","amount":1})", R"(missing field `kind`)",
            R"( at line 1 column 27)"),
      fails(kAll, ops<Expression>(), R"({"kind":"spin"})",
            R"(unknown variant `spin`, expected one of `wiggle`, `oscillate`, `loop`)",
            R"( at line 1 column 14)"),
      fails(kAll, ops<Expression>(), R"({"kind":"wiggle","amount":3})",
            R"(missing field `property`)", R"( at line 1 column 28)"),
      fails(kAll, ops<Expression>(), R"({"kind":"wiggle","property":"x","amount":1,"seed":-1})",
            R"(invalid value: integer `-1`, expected u32)", R"( at line 1 column 53)"),
      fails(kAll, ops<Expression>(),
            R"({"kind":"oscillate","property":"x","amount":1,"period":1.0})",
            R"(invalid type: floating point `1.0`, expected i64)", R"( at line 1 column 59)"),
      fails(kText | kContent, ops<Expression>(), R"({"kind":"loop","kind":"loop"})",
            R"(duplicate field `kind`)", R"( at line 1 column 21)"),
      reads(kTree, ops<Expression>(), R"({"kind":"loop","kind":"loop"})",
            R"({"kind":"loop","mode":"cycle"})"),
      fails(kText | kContent, ops<Expression>(), R"({"kind":"loop","mode":"cycle","mode":"cycle"})",
            R"(duplicate field `mode`)", R"( at line 1 column 45)"),
      fails(kText | kTree, ops<Expression>(), R"({"kind":2})",
            R"(invalid type: integer `2`, expected variant identifier)", R"( at line 1 column 9)"),
      reads(kContent, ops<Expression>(), R"({"kind":2})", R"({"kind":"loop","mode":"cycle"})"),
      fails(kContent, ops<Expression>(), R"({"kind":3})",
            R"(invalid value: integer `3`, expected variant index 0 <= i < 3)"),
      fails(kAll, ops<Expression>(), R"("wiggle")",
            R"(invalid type: string "wiggle", expected internally tagged enum Expression)",
            R"( at line 1 column 8)"),
      fails(kText | kTree, ops<Expression>(), R"(null)",
            R"(invalid type: null, expected internally tagged enum Expression)",
            R"( at line 1 column 4)"),
      fails(kAll, ops<Expression>(),
            R"({"kind":"wiggle","property":"x","amount":1,"frequency":null})",
            R"(invalid type: unit value, expected f32)", R"( at line 1 column 60)"),
  };
  // The Expression rows near the end differ from the others: a null `frequency` is expected to
  // fail as "unit value" even from text, and at column 60, the closing brace, not at the null.
  // That is the behaviour of fields held as buffered content until the `kind` is known. For the
  // same reason {"ping_pong":{}} is accepted as a loop mode from all three sources, although a
  // bare BlendMode refuses {"normal":{}} from text and tree.
  return table;
}

// One row read from one source, which is the unit GoogleTest runs and reports. It holds an index
// instead of a copy of the row, so it stays small and prints as "row 12 from tree" through
// PrintTo.
struct Case {
  // Index into rows(). It is part of the test's name, so a row inserted in the middle of the table
  // renames the tests of the rows after it.
  std::size_t row;
  // Exactly one bit of the row's mask, never a combination; read_from and source_name depend on
  // that.
  Source source;
};

// Test names stay the same from build to build.
void PrintTo(const Case& c, std::ostream* os) {
  *os << "row " << c.row << " from " << source_name(c.source);
}

// Spreads each row over the sources its mask names. A kAll row gives three cases, a kText | kTree
// row gives two, and a kContent row gives one. Cases come out in table order, and within a row as
// text, tree, content.
std::vector<Case> cases() {
  std::vector<Case> out;
  // The mask test keeps a source the row does not mention out of the run altogether, so an input
  // that only makes sense as text is never handed to the JSON parsers of the other two.
  for (std::size_t i = 0; i < rows().size(); ++i)
    for (Source s : {kText, kTree, kContent})
      if (rows()[i].sources & s) out.push_back({i, s});
  // GoogleTest takes its own copy of the list through ValuesIn, so returning it by value is
  // enough.
  return out;
}

// Owns one object whose type is known only through its TypeOps. Tying creation and destruction to
// scope matters here because a failed ASSERT returns from the test body early, and the object must
// still be released then.
struct Value {
  // Kept next to the object because the destructor needs the same table that created it. Inside
  // this struct the name hides the `ops` function template brought in above.
  const rec::TypeOps* ops;
  // Untyped, so it is meaningful only together with the table beside it. Passing it with another
  // type's operations would treat the object as the wrong type, and the compiler could not notice.
  void* p;
  // The object is made through the table passed in, which must not be null because it is used at
  // once. `explicit` stops a bare table pointer from turning into an owned object by accident.
  explicit Value(const rec::TypeOps* o) : ops(o), p(o->create()) {}
  // Runs on success, on failed assertions and after a failed read alike, so an object that was
  // only partly filled is released too.
  ~Value() { ops->destroy(p); }
  // A copy would hold the same pointer and destroy it a second time. Declaring these two as
  // deleted also means no move operations are generated, so a Value stays where it was made.
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

// Reads `text` as `type` from `source`. A text that does not parse as JSON cannot reach the
// tree and content sources: that is a fault of the row.
bool read_from(Source source, const rec::TypeOps& type, std::string_view text, void* out,
               rec::ReadError& err) {
  // The text source reads the raw characters, while the other two go through an intermediate form
  // first. This is where the differing results for duplicate keys and for positions come from, so
  // each branch has to keep to its own parser.
  switch (source) {
    case kText:
      // Syntax errors and type errors both arrive through `err` here, with line and column in the
      // message. Malformed input such as {"x":01} is therefore an ordinary expected failure for
      // this source.
      return rec::read_text(type, text, out, err);
    case kTree: {
      // Repeated keys collapse in this step. By the time the record is read there is one `x` left,
      // holding the last value, so the tree source has no duplicate to report.
      auto tree = rec::parse_json(text);
      // Returning false alone could look like the refusal a `fails` row expects. The recorded
      // failure makes the test fail in any case and shows the parser's own message; `err` is left
      // as it was.
      if (!tree) {
        ADD_FAILURE() << "input is not JSON: " << tree.error().message;
        return false;
      }
      // The parsed result may be dereferenced only after the check above, and the tree lives until
      // this branch ends, which covers the whole read.
      return rec::read_tree(type, *tree, out, err);
    }
    case kContent: {
      // Unlike the tree, this form keeps repeated keys, as shown by the rows that expect
      // "duplicate field `x`" from content.
      auto content = rec::parse_content(text);
      // Same treatment as for the tree: a row whose text cannot be parsed is reported as a failure
      // of its own, not passed off as a refused read.
      if (!content) {
        ADD_FAILURE() << "input is not JSON: " << content.error().message;
        return false;
      }
      // The reader sees values without their place in the text, so its messages carry no position.
      return rec::read_content(type, *content, out, err);
    }
    // Reached only if a combined mask were passed. cases() hands out single bits, so the branch
    // exists to give every path a return value.
    default:
      return false;
  }
}

// Needs no state of its own: the rows are shared through rows(), and the object under test is
// created inside the test body for each case.
class SourceTable : public ::testing::TestWithParam<Case> {};

// Looks up the row, reads its input from the one source of this case, then follows one of two
// paths. A row that should read is written back and compared as text, which checks reader and
// writer together without needing a comparison for each type. A row that should fail has its
// message compared.
TEST_P(SourceTable, ReadsOrFailsAsStated) {
  // Binding a reference is fine because the table is never changed after it is built.
  const Row& row = rows()[GetParam().row];
  const Source source = GetParam().source;
  // Adds the source and the input to each failure message below; without it a report would show
  // only a row number.
  SCOPED_TRACE(std::string(source_name(source)) + " <- " + row.input);
  // A fresh object for each case, so nothing read from one source can leak into the check of
  // another.
  Value v(row.type);
  rec::ReadError err;
  // Kept in a variable because both outcomes can be right; the row decides below which one is
  // wanted.
  const bool ok = read_from(source, *row.type, row.input, v.p, err);
  if (row.reads) {
    // Must come before the write: after a failed read the object's contents say nothing, and
    // comparing them would hide the real message.
    ASSERT_TRUE(ok) << err.message;
    std::string written;
    // Compact style has no spaces or line breaks, matching how the rows spell their expected
    // output. Fields at their default may be left out: `focus_x` read as 0.50000006, one float
    // step above 0.5, is not written, while 0.5001 is. That shows the comparison with the default
    // has a tolerance.
    rec::write_text(*row.type, v.p, rec::Style::compact, written);
    EXPECT_EQ(written, row.expect);
  } else {
    // Stops here if the input was accepted, since there would be no error message worth comparing.
    ASSERT_FALSE(ok);
    if (source == kText) {
      // Points at the row itself when a position was forgotten. Otherwise the mismatch below would
      // look like a fault in the reader's message.
      ASSERT_FALSE(row.at.empty()) << "text rows state the position";
      EXPECT_EQ(err.message, row.expect + row.at);
    } else {
      // Any `at` in the row is ignored here, because a kAll row carries one for the benefit of its
      // text case.
      EXPECT_EQ(err.message, row.expect);
      // Lines in text errors count from 1, so 0 cannot be mistaken for a real place and stands for
      // "no position".
      EXPECT_EQ(err.line, 0u);
    }
  }
}

// Without this the parameterised test above would have no cases to run. Together with the name
// function it yields names such as Model/SourceTable.ReadsOrFailsAsStated/row0_text, which can be
// used in a test filter.
INSTANTIATE_TEST_SUITE_P(Model, SourceTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Names must be unique within the suite. Row index plus source is
                           // enough, since a row contributes each source at most once.
                           return "row" + std::to_string(info.param.row) + "_" +
                                  source_name(info.param.source);
                         });

// ---- fixtures: every source reads the same value, both writers give the fixture's text ----

template <class T>
void check_fixture(const std::string& name, const T& expected) {
  // The checks below are shared by many tests and report the same line numbers, so the fixture's
  // name is needed to tell whose check failed. The ASSERTs return only from this function, not
  // from the calling test; the callers make it their last statement.
  SCOPED_TRACE(name);
  // Serves both as input for the three readers and as the exact output expected from the pretty
  // writer, so its layout matters as much as its values.
  const std::string pretty = fixture(name + ".json");
  // A second file is needed because a tree prints differently from a record. The float 0.1f, for
  // instance, becomes the double 0.10000000149011612 once widened, and keys come sorted instead of
  // in field order.
  const std::string tree_text = fixture(name + ".tree.json");

  // The three reads that follow start from the same text and are each compared with `expected`,
  // not with one another, so a failure names the source that went wrong.
  auto from_text = rec::from_text<T>(pretty);
  // Dereferencing the result is valid only when it holds a value, hence ASSERT and not EXPECT; the
  // same pattern repeats for each step below.
  ASSERT_TRUE(from_text) << from_text.error().message;
  EXPECT_EQ(*from_text, expected);

  // Parsing and reading are checked separately, so a syntax problem in the fixture is not confused
  // with a problem in the record's reader.
  auto parsed = rec::parse_json(pretty);
  ASSERT_TRUE(parsed) << parsed.error().message;
  // The tree has lost the key order of the text, so this also shows that the reader finds fields
  // by name and not by where they stand.
  auto from_tree = rec::from_tree<T>(*parsed);
  ASSERT_TRUE(from_tree) << from_tree.error().message;
  EXPECT_EQ(*from_tree, expected);

  // Parsed anew from the text instead of being converted from the tree, which keeps this path
  // independent of the tree parser.
  auto content = rec::parse_content(pretty);
  ASSERT_TRUE(content) << content.error().message;
  auto from_content = rec::from_content<T>(*content);
  ASSERT_TRUE(from_content) << from_content.error().message;
  EXPECT_EQ(*from_content, expected);

  // Writing starts from `expected`, not from a value just read, so a reader error and a writer
  // error cannot cancel each other out.
  EXPECT_EQ(rec::to_text(expected, rec::Style::pretty), pretty);
  // Also pins down the default style of to_text: called without one, it must give the squeezed
  // form of the same fixture, so no separate compact file is kept.
  EXPECT_EQ(rec::to_text(expected), squeeze(pretty));

  // The tree holds 32-bit floats widened exactly and keys sorted; it reads back unchanged.
  const nlohmann::json tree = rec::to_tree(expected);
  // Comparing the dumped text checks key order and number formatting, which a comparison of values
  // alone would not show.
  EXPECT_EQ(rec::dump_json(tree, rec::Style::pretty), tree_text);
  // From here on the tree's own fixture is the input, which checks that the widened numbers
  // survive a trip through text.
  auto fixture_tree = rec::parse_json(tree_text);
  ASSERT_TRUE(fixture_tree) << fixture_tree.error().message;
  // Compares the tree built in memory with the one parsed from its text. On a mismatch the whole
  // tree is printed, since true or false alone would not show where they differ.
  EXPECT_TRUE(rec::json_equal(tree, *fixture_tree)) << tree.dump();
  // Narrowing the widened doubles back to 32 bits must give exactly the original floats. Widening
  // is exact, so equality without a tolerance is the right check here.
  auto back = rec::from_tree<T>(*fixture_tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, expected);
  // Covers the one path not yet taken: content converted from a tree in memory, without any text
  // in between.
  auto back_content = rec::from_content<T>(rec::tree_to_content(tree));
  ASSERT_TRUE(back_content) << back_content.error().message;
  EXPECT_EQ(*back_content, expected);
}

// Sets `z`, `focus`, `focus_x` and `focus_y` away from their defaults on purpose. The writer omits
// those four at their defaults, as the table's rows show, so a default value here would leave them
// untested in the fixture.
TEST(SourceFixtures, Transform) {
  Transform t;
  // Mixes values that binary floats can only approximate, such as 0.1f, with exact ones such as
  // -12.5f. Only the first kind reveals a wrong choice between float and double when numbers are
  // printed.
  t.x = 0.1f, t.y = 0.2f, t.width = 0.5f, t.height = 0.75f, t.rotation = -12.5f;
  // The flags differ from each other, so mixing up `flip_h` and `flip_v` in a reader or writer
  // would show.
  t.opacity = 0.8f, t.flip_h = true, t.flip_v = false, t.rotate_x = 15, t.rotate_y = -7.25f;
  // A negative depth and an off-centre focus point; 0.25f and 0.6f are also far enough from 0.5 to
  // be written out.
  t.z = -200, t.focus = 6, t.focus_x = 0.25f, t.focus_y = 0.6f;
  check_fixture("transform", t);
}

// The zero must still appear in the output: the Crop rows above write sides at 0.0 as well, unlike
// the optional fields of Transform.
TEST(SourceFixtures, Crop) { check_fixture("crop", Crop{0.1f, 0.05f, 0.0f, 0.3f}); }

// A list of records, so the readers and writers are also exercised on a top-level array with
// objects inside it.
TEST(SourceFixtures, Keyframes) {
  // The entries vary the optional parts: a negative time, easings with and without parameters, and
  // one locked key. `locked` is written only when true, so it should appear once in the fixture.
  // The last time is the smallest positive integer a double cannot hold; it would round to
  // 9007199254740992 and the comparison would fail.
  const std::vector<Keyframe> keys = {
      {AnimProp::Opacity, Time{0}, 0.0f, easing::EaseOut{}, false},
      {AnimProp::Opacity, Time{500000}, 1.0f, easing::EaseInOut{}, true},
      {AnimProp::RotateX, Time{-1000}, -45.5f, easing::SpringBounce{0.3f}, false},
      // 2^53 + 1: a tree must hold times as integers, not doubles.
      {AnimProp::FocusAngle, Time{9007199254740993}, 1234.5f,
       easing::CubicBezier{0.42f, 0.0f, 0.58f, 1.0f}, false},
  };
  // Equality covers the whole vector, so the number and order of the keys are checked along with
  // their contents.
  check_fixture("keyframes", keys);
}

// Covers the fifteen names that the "unknown variant" message for Easing lists, in the same order.
// A new easing needs an entry both here and in the two fixture files.
TEST(SourceFixtures, Easings) {
  using namespace easing;
  // The first thirteen carry no parameters and are written as bare strings such as "linear"; the
  // last two become an object with one key, as in {"spring_bounce":{"bounce":0.4}}. The curve's
  // -0.5 and 1.5 check that its y values may lie outside 0 to 1.
  const std::vector<Easing> all = {
      Linear{},     EaseIn{},           EaseOut{},
      EaseInOut{},  ExpoIn{},           ExpoOut{},
      ExpoInOut{},  BackIn{},           BackOut{},
      ElasticOut{}, BounceOut{},        Spring{},
      Hold{},       SpringBounce{0.9f}, CubicBezier{0.25f, -0.5f, 0.75f, 1.5f},
  };
  check_fixture("easings", all);
}

// Lists the seven modes in the order the BlendMode error message names them. Each is a plain
// string in the file, so this is mostly a check of the spelling in both directions.
TEST(SourceFixtures, BlendModes) {
  const std::vector<BlendMode> all = {BlendMode::Normal,   BlendMode::Screen,  BlendMode::Add,
                                      BlendMode::Multiply, BlendMode::Lighten, BlendMode::Darken,
                                      BlendMode::Subtract};
  // The elements are bare enums, so this also checks strings directly inside an array, with no
  // enclosing record.
  check_fixture("blend_modes", all);
}

// Expression puts its variant name in a `kind` field beside the other fields, not around them as
// Easing does, so it needs a fixture of its own.
TEST(SourceFixtures, Expressions) {
  // Loop appears twice because its property is optional: the empty one is written as
  // {"kind":"loop","mode":"cycle"} with no `property` key, while the second must keep both its
  // property and the non-default mode. Wiggle and Oscillate use values other than their defaults
  // for frequency, seed, period and phase, so a reader that skipped one of them would be caught.
  const std::vector<Expression> all = {
      expression::Wiggle{AnimProp::X, 12.0f, 3.5f, 42},
      expression::Oscillate{AnimProp::Rotation, -5.0f, Time{250000}, 0.25f},
      expression::Loop{},
      expression::Loop{AnimProp::Opacity, LoopMode::PingPong},
  };
  // Each element is of a different kind, so the readers must choose the variant anew for each
  // entry in the array.
  check_fixture("expressions", all);
}

}  // namespace
