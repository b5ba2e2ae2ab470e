/*
 * Checks how the argument records of the clip commands are read from JSON, written back and
 * described by schemas. The bulk is table-driven: a case holds a record's ops, an input and either
 * the expected written text or the expected error, and check() runs the input through the text,
 * tree and buffered-content readers. Placeholders such as $A are expanded in input and expectation
 * alike, so the tables stay readable. Separate tests cover what a table row cannot express:
 * repeated keys, the typed values after a read, the tree writer's output and the generated
 * schemas.
 */
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/camera_move.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_duplicate.hpp"
#include "qm/core/commands/clip/clip_edit_trim.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"
#include "qm/core/commands/clip/clip_freeze_frame.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_insert.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/clip_group_sync_copies.hpp"
#include "qm/core/commands/clip/clip_group_trim.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"
#include "qm/core/commands/clip/clip_merge_audio.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_paste_properties.hpp"
#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/commands/clip/clip_ripple_delete.hpp"
#include "qm/core/commands/clip/clip_set_animation.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"
#include "qm/core/commands/clip/clip_set_effects_off.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/commands/clip/clip_set_follow.hpp"
#include "qm/core/rec/api.hpp"

namespace commands_clip_args_a_test {

namespace rec = qm_core::rec;
namespace cc = qm_core::commands::clip;
using json = nlohmann::json;

// Ids written into the cases as $A, $B (clips), $G (a group), $M (media) and $E (an effect).
constexpr std::string_view kIds[][2] = {
    {"$A", "7f1c2a3b-4d5e-4f60-8a71-9b2c3d4e5f60"}, {"$B", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"},
    {"$G", "11111111-2222-4333-8444-555555555555"}, {"$M", "99999999-8888-4777-8666-555555555555"},
    {"$E", "abcdefab-cdef-4abc-8def-abcdefabcdef"},
};

// Expands the placeholders. The inner loop searches from the start again after each replacement,
// so repeated placeholders are handled too; it ends because no id contains a dollar sign. A new id
// must keep to that, or the loop would go on finding its key. Text without placeholders comes back
// unchanged.
std::string fill(std::string_view s) {
  std::string out(s);
  for (const auto& [key, id] : kIds)
    for (std::size_t at; (at = out.find(key)) != std::string::npos;)
      out.replace(at, key.size(), id);
  return out;
}

// A value of a type known only by its ops.
struct Held {
  // Held by reference, so the ops must outlive this object; here they come from rec::ops<T>() by
  // way of a Case.
  const rec::TypeOps& ops;
  // The value itself, owned by this object and typed as void because the record type is not known
  // here. It may be passed only to functions that are given the same `ops`.
  void* p;
  explicit Held(const rec::TypeOps& o) : ops(o), p(o.create()) {}
  // Doing the clean-up here matters because read() has several early returns, and a value whose
  // reading failed half-way must be destroyed like a finished one.
  ~Held() { ops.destroy(p); }
  // A copy would hold the same pointer, and the value would then be destroyed twice.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Uses the text writer, which keeps the record's own field order whatever the input order was:
  // an EditSlide read from `by` then `clip_id` is written with `clip_id` first. The expected texts
  // in the tables follow that order, unlike the sorted keys of the tree writer tested further
  // down.
  std::string compact() const {
    std::string out;
    rec::write_text(ops, p, rec::Style::compact, out);
    return out;
  }
};

// What one read produced. On success `text` is filled and `message` is empty; on failure it is the
// other way round. check() prints the filled one when the result is not what the case expects.
struct Outcome {
  bool ok = false;
  std::string text;  // the value written back, compact
  std::string message;
};

// The ways into a record: `text` reads straight from the characters, `tree` from a parsed JSON
// value, and `content` from a buffered form that still has repeated keys. They are tested side by
// side because they must agree on accepted input while their error wording differs in places.
enum class Source { text, tree, content };

// Reads one input through one source into a fresh value, so nothing left by an earlier read can
// leak into the next. Both kinds of failure, bad JSON and JSON that does not fit the record, come
// back as an Outcome, and the caller does the asserting.
Outcome read(const rec::TypeOps& ops, std::string_view in, Source source) {
  Held v(ops);
  rec::ReadError e;
  bool ok = false;
  switch (source) {
    case Source::text:
      ok = rec::read_text(ops, in, v.p, e);
      break;
    case Source::tree: {
      auto tree = rec::parse_json(in);
      // The prefix marks input that was not even valid JSON. No expected message in the tables
      // starts with it, so a typing slip in a case cannot pass as the refusal the case is about.
      if (!tree) return {false, {}, "unparsed: " + tree.error().message};
      ok = rec::read_tree(ops, *tree, v.p, e);
      break;
    }
    case Source::content: {
      auto content = rec::parse_content(in);
      if (!content) return {false, {}, "unparsed: " + content.error().message};
      ok = rec::read_content(ops, *content, v.p, e);
      break;
    }
  }
  // A failed read may have filled some fields already, so the value is not written out and just
  // the message is passed on.
  if (!ok) return {false, {}, e.message};
  return {true, v.compact(), {}};
}

// Buffered content names null "unit value".
std::string in_content(std::string message) {
  // Example: "invalid type: null, expected i64" becomes "invalid type: unit value, expected i64".
  // The replacement applies at the start of the message and includes the comma, so messages such
  // as "missing field `text`" pass through unchanged and the same expectation can serve both
  // readers.
  const std::string null_found = "invalid type: null,";
  if (message.starts_with(null_found))
    message.replace(0, null_found.size(), "invalid type: unit value,");
  return message;
}

// One table row. The views refer to string literals, which live for the whole run, so rows can be
// copied freely. The helpers below fill the members by position; reordering them here would
// silently swap the meaning of the strings, as several neighbours share a type.
struct Case {
  // check() and PrintTo use this without a null test; the helpers set it from rec::ops<T>().
  const rec::TypeOps* ops;
  std::string_view input;
  std::string_view want;  // the compact text written back, or the tree reader's message
  bool error = false;
  // Where the text reader or buffered content words a failure their own way.
  std::string_view text_want{};
  // An empty override means "no special wording": the text reader is then held to `want`, and
  // buffered content to `want` after in_content(). An error whose message is really empty can
  // therefore not be expressed through either override.
  std::string_view content_want{};
};

// A case that must succeed. `written` is the complete compact text, including the defaults the
// writer shows: a ClipMove given just `clip_ids` is written with "delta":0, "lane_index":null and
// "track":null, while its unset `to` is left out. T appears in no parameter, so it has to be named
// at the call.
template <class T>
Case reads(std::string_view input, std::string_view written) {
  return {rec::ops<T>(), input, written, false};
}
// A case that must fail with one message for the three sources, apart from two differences check()
// handles itself: the "unit value" wording of buffered content, and the position that the text
// reader adds at the end.
template <class T>
Case fails(std::string_view input, std::string_view message) {
  return {rec::ops<T>(), input, message, true};
}
// For null given where a plain enum is expected. With "kind": null the tree says "invalid type:
// null, expected string or map", while the text reader stops earlier with "expected value".
// Buffered content needs no override, because in_content() turns the tree's message into the one
// it gives.
template <class T>
Case fails_in_text(std::string_view input, std::string_view message, std::string_view text) {
  return {rec::ops<T>(), input, message, true, text};
}
// Elements left over in the array form: the text reader and buffered content see them their
// own way.
template <class T>
Case fails_long(std::string_view input, std::string_view message, std::string_view content) {
  // Example: ClipDelete has one field, so in [[], 1] the second element is left over. The tree
  // reports "invalid length 2, expected fewer elements in array", buffered content "invalid length
  // 2, expected 1 element in sequence", and the text reader just "trailing characters", which is
  // the same for such cases and so is fixed here.
  return {rec::ops<T>(), input, message, true, "trailing characters", content};
}

// Runs one case through the three sources. A success must give the same written text from each; a
// failure is compared by message, with the tree's wording as the reference and the other two
// allowed their known differences. Input and expectation are both filled first, since error
// messages can quote an id.
void check(const Case& c) {
  const std::string input = fill(c.input);
  const std::string want = fill(c.want);
  // Adds the record name and the expanded input to the failures reported below, which otherwise
  // would show just the compared strings.
  SCOPED_TRACE(std::string(c.ops->record().name) + " " + input);
  // The three reads come before the first assertion and are independent, as each builds its own
  // value.
  const Outcome text = read(*c.ops, input, Source::text);
  const Outcome tree = read(*c.ops, input, Source::tree);
  const Outcome content = read(*c.ops, input, Source::content);
  if (!c.error) {
    // ASSERT leaves check() at once, and prints the reader's message as the reason. Going on would
    // compare an empty text with the expectation and bury that reason under a second failure.
    ASSERT_TRUE(text.ok) << text.message;
    ASSERT_TRUE(tree.ok) << tree.message;
    ASSERT_TRUE(content.ok) << content.message;
    // EXPECT from here on, so that one run shows which of the sources differ rather than stopping
    // at the first.
    EXPECT_EQ(text.text, want);
    EXPECT_EQ(tree.text, want);
    EXPECT_EQ(content.text, want);
    // What the writer wrote reads back to the same record.
    EXPECT_EQ(read(*c.ops, want, Source::text).text, want);
    return;
  }
  // A read that wrongly succeeds prints the value it produced, which shows what the reader made of
  // the bad input.
  ASSERT_FALSE(tree.ok) << tree.text;
  EXPECT_EQ(tree.message, want);
  ASSERT_FALSE(content.ok) << content.text;
  // The message is compared whole. For "delta": null in a ClipMove, `want` is "invalid type: null,
  // expected i64" and, with no override, the comparison is made with "invalid type: unit value,
  // expected i64".
  EXPECT_EQ(content.message, c.content_want.empty() ? in_content(want) : fill(c.content_want));
  ASSERT_FALSE(text.ok) << text.text;
  const std::string text_want = c.text_want.empty() ? want : fill(c.text_want);
  // The text reader ends its message with a position, which the cases leave open. Including " at
  // line " in the prefix still pins the end of the wording: "missing field `x`" has to be followed
  // by the position directly, so a longer message that merely begins alike does not pass.
  EXPECT_TRUE(text.message.starts_with(text_want + " at line ")) << text.message;
}

// Failure output names the record and its input.
void PrintTo(const Case& c, std::ostream* os) { *os << c.ops->record().name << " " << c.input; }

// One fixture shared by the four tables; the instantiation prefix (Content, Edit, Look, Group)
// tells them apart in test names. GoogleTest numbers the rows by position, so inserting a row in
// the middle renames the tests after it.
class ClipArgsACases : public ::testing::TestWithParam<Case> {};
TEST_P(ClipArgsACases, ReadFromEverySourceAndWriteBack) { check(GetParam()); }

// ---- content layers and the canvas box ----
const Case content_cases[] = {
    reads<cc::clip_add_content::ClipAddText>(
        R"({"text": "Hi", "start": 0})",
        R"({"text":"Hi","start":0,"duration":3000000,"caption":false,"rect":null,"size":null,)"
        R"("weight":null,"color":null,"font":null,"italic":false,"tracking":0.0,"align":null,)"
        R"("spans":[],"animator":null,"effect":null,"line_height":null,"shadow":null,)"
        R"("box_color":null,"stroke":null,"stroke_width":null,"fill":null})"),
    reads<cc::clip_add_content::ClipAddText>(
        R"(["Hi", 0])",
        R"({"text":"Hi","start":0,"duration":3000000,"caption":false,"rect":null,"size":null,)"
        R"("weight":null,"color":null,"font":null,"italic":false,"tracking":0.0,"align":null,)"
        R"("spans":[],"animator":null,"effect":null,"line_height":null,"shadow":null,)"
        R"("box_color":null,"stroke":null,"stroke_width":null,"fill":null})"),
    fails<cc::clip_add_content::ClipAddText>(
        R"(["Hi"])", "invalid length 1, expected struct ClipAddText with 21 elements"),
    fails<cc::clip_add_content::ClipAddText>(R"({})", "missing field `text`"),
    fails<cc::clip_add_content::ClipAddText>(R"({"start": 0})", "missing field `text`"),
    fails<cc::clip_add_content::ClipAddText>(R"({"text": "a", "start": 0, "tracking": null})",
                                             "invalid type: null, expected f32"),
    fails<cc::clip_add_content::ClipAddText>(R"({"text": "a", "start": 0, "weight": 70000})",
                                             "invalid value: integer `70000`, expected u16"),
    fails<cc::clip_add_content::ClipAddText>(R"({"text": "a", "start": 1.5})",
                                             "invalid type: floating point `1.5`, expected i64"),
    fails<cc::clip_add_content::ClipAddText>(
        R"({"text": "a", "start": 0, "align": "middle"})",
        "unknown variant `middle`, expected one of `left`, `center`, `right`"),
    // A misspelt key is skipped; the rect's array form is read by position.
    reads<cc::clip_add_content::ClipAddText>(
        R"({"text": "a", "start": 0, "colour": "#fff", "fill": false,
            "rect": [0.1, 0.2, 0.5, 0.25], "weight": 700, "size": 40})",
        R"({"text":"a","start":0,"duration":3000000,"caption":false,)"
        R"("rect":{"x":0.1,"y":0.2,"width":0.5,"height":0.25},"size":40.0,"weight":700,)"
        R"("color":null,"font":null,"italic":false,"tracking":0.0,"align":null,"spans":[],)"
        R"("animator":null,"effect":null,"line_height":null,"shadow":null,"box_color":null,)"
        R"("stroke":null,"stroke_width":null,"fill":false})"),
    fails<cc::clip_add_content::ClipAddText>(
        R"({"text": "a", "start": 0, "rect": {"x": 0, "y": 0, "width": 1}})",
        "missing field `height`"),
    fails<cc::clip_add_content::ClipAddText>(R"({"text": "a", "start": 0, "rect": {"z": 1}})",
                                             "missing field `x`"),
    reads<cc::clip_add_content::ClipAddShape>(
        R"({"shape": "star", "start": 0, "fill": "", "stroke": null})",
        R"({"shape":"star","start":0,"duration":3000000,"rect":null,"corner_radius":null,)"
        R"("corners":null,"fill":"","stroke":null,"stroke_width":null,"stroke_sides":null,)"
        R"("stroke_style":null,"sides":null,"inner_ratio":null,"gradient":null,"shadow":null,)"
        R"("path":null,"view_box":null,"privacy":null})"),
    fails<cc::clip_add_content::ClipAddShape>(R"({"start": 0})", "missing field `shape`"),
    fails<cc::clip_add_content::ClipAddShape>(R"({"shape": "star"})", "missing field `start`"),
    fails<cc::clip_add_content::ClipAddShape>(R"({"shape": "star", "start": 0, "duration": null})",
                                              "invalid type: null, expected i64"),
    fails<cc::clip_add_content::ClipAddShape>(R"({"shape": "star", "start": 0, "sides": 256})",
                                              "invalid value: integer `256`, expected u8"),
    fails<cc::clip_add_content::ClipAddShape>(
        R"({"shape": "star", "start": 0, "corners": [1, 2, 3]})",
        "invalid length 3, expected an array of length 4"),
    reads<cc::clip_add_content::ClipAddGenerator>(
        R"({"generator": "bar_chart", "start": 0, "seed": 4294967295})",
        R"({"generator":"bar_chart","start":0,"duration":3000000,"rect":null,"color":null,)"
        R"("accent":null,"density":null,"speed":null,"seed":4294967295,"values":[]})"),
    fails<cc::clip_add_content::ClipAddGenerator>(
        R"({"generator": "bar_chart", "start": 0, "seed": -1})",
        "invalid value: integer `-1`, expected u32"),
    fails<cc::clip_add_content::ClipAddGenerator>(
        R"({"generator": "bar_chart", "start": 0, "values": null})",
        "invalid type: null, expected a sequence"),
    reads<cc::clip_add_content::ClipAddCamera>(
        R"({"start": 0})",
        R"({"start":0,"duration":3000000,"include_video":true,"lens":null,"sort_by_depth":false})"),
    fails<cc::clip_add_content::ClipAddCamera>(R"({"start": 0, "include_video": null})",
                                               "invalid type: null, expected a boolean"),
    reads<cc::clip_add_content::ClipAddLight>(
        R"({"start": 5})",
        R"({"start":5,"duration":3000000,"kind":"point","x":null,"y":null,"z":null,"color":null,)"
        R"("strength":null,"range":null,"cone":null,"softness":null,"ambient":null,"shadow":null})"),
    fails_in_text<cc::clip_add_content::ClipAddLight>(R"({"start": 0, "kind": null})",
                                                      "invalid type: null, expected string or map",
                                                      "expected value"),
    reads<cc::clip_add_from_media::ClipAddFromMedia>(
        R"({"media_id": "$M", "track": "broll", "start": 0, "rect": null, "fit": null})",
        R"({"media_id":"$M","track":"broll","lane_index":null,"start":0,"duration":null,)"
        R"("source_in":null,"rect":null,"corner_radius":null,"fit":null,"shadow":null,)"
        R"("volume":null,"label":null})"),
    fails<cc::clip_add_from_media::ClipAddFromMedia>(
        R"({"media_id": "$M", "track": "b_roll", "start": 0})",
        "unknown variant `b_roll`, expected one of `screen`, `camera`, `broll`, `titles`, "
        "`captions`, `images`, `shapes`, `effects`, `microphone`, `system_audio`, `music`, "
        "`sound_effects`, `interaction_sounds`, `group`"),
    fails<cc::clip_add_from_media::ClipAddFromMedia>(
        R"({"media_id": "$M", "track": "images", "start": 0, "volume": "1"})",
        R"(invalid type: string "1", expected f32)"),
    fails<cc::clip_add_from_media::ClipAddFromMedia>(
        R"({"media_id": 7, "track": "images", "start": 0})",
        "invalid type: integer `7`, expected a formatted UUID string"),
};
// The limits are tested at their edges: `seed` accepts 4294967295, the largest u32, but not -1;
// `sides` refuses 256 and `weight` refuses 70000, which do not fit u8 and u16. In the array form
// ["Hi", 0] fills the two required fields and the other 19 take their defaults, while ["Hi"] stops
// at the missing second one. A null is accepted where the field is optional, such as `rect`, but
// not for a field with a plain default, such as `duration` or `tracking`. In "rect": {"z": 1} the
// unknown key is skipped, so the error names `x`.
INSTANTIATE_TEST_SUITE_P(Content, ClipArgsACases, ::testing::ValuesIn(content_cases));

// ---- placing, moving, copying and changing clips ----
const Case edit_cases[] = {
    reads<cc::clip_move::ClipMove>(
        R"({"clip_ids": ["$A"]})",
        R"({"clip_ids":["$A"],"delta":0,"lane_index":null,"track":null})"),
    reads<cc::clip_move::ClipMove>(
        R"({"clip_ids": ["$A"], "to": 5000, "lane_index": 65535, "track": "camera"})",
        R"({"clip_ids":["$A"],"delta":0,"to":5000,"lane_index":65535,"track":"camera"})"),
    fails<cc::clip_move::ClipMove>(R"({"clip_ids": ["$A"], "delta": null})",
                                   "invalid type: null, expected i64"),
    fails<cc::clip_move::ClipMove>(R"({"clip_ids": ["$A"], "lane_index": 65536})",
                                   "invalid value: integer `65536`, expected u16"),
    fails<cc::clip_move::ClipMove>(R"(null)", "invalid type: null, expected struct ClipMove"),
    reads<cc::clip_delete::ClipDelete>(R"({"clip_ids": [], "label": 1})", R"({"clip_ids":[]})"),
    reads<cc::clip_delete::ClipDelete>(R"([[]])", R"({"clip_ids":[]})"),
    fails_long<cc::clip_delete::ClipDelete>(R"([[], 1])",
                                            "invalid length 2, expected fewer elements in array",
                                            "invalid length 2, expected 1 element in sequence"),
    fails<cc::clip_delete::ClipDelete>(
        R"([])", "invalid length 0, expected struct ClipDelete with 1 element"),
    fails<cc::clip_delete::ClipDelete>(R"({"clip_ids": "$A"})",
                                       "invalid type: string \"$A\", expected a sequence"),
    fails<cc::clip_ripple_delete::ClipRippleDelete>(R"({})", "missing field `clip_ids`"),
    reads<cc::clip_ripple_delete::ClipRippleDelete>(R"({"clip_ids": ["$A", "$B"]})",
                                                    R"({"clip_ids":["$A","$B"]})"),
    reads<cc::clip_duplicate::ClipDuplicate>(
        R"({"clip_ids": ["$A"], "at": null})",
        R"({"clip_ids":["$A"],"at":null,"cut":[],"leave_groups":false})"),
    fails<cc::clip_duplicate::ClipDuplicate>(R"({"clip_ids": ["$A"], "cut": null})",
                                             "invalid type: null, expected a sequence"),
    reads<cc::clip_extract_audio::ClipExtractAudio>(R"({"clip_ids": []})", R"({"clip_ids":[]})"),
    fails<cc::clip_extract_audio::ClipExtractAudio>(
        R"({"clip_ids": ["nope"]})", "UUID parsing failed: invalid character: found `n` at 0"),
    fails<cc::clip_merge_audio::ClipMergeAudio>(R"({"clip": ["$A"]})", "missing field `clip_ids`"),
    reads<cc::clip_modify::ClipModify>(
        R"({"clip_ids": []})",
        R"({"clip_ids":[],"x":null,"y":null,"width":null,"height":null,"rotation":null,)"
        R"("opacity":null,"flip_h":null,"flip_v":null,"label":null,"grade":null,"frame":null,)"
        R"("crop":null,"fit":null,"remove_background":null,"remove_kind":null,"backdrop":null,)"
        R"("rotate_x":null,"rotate_y":null,"z":null,"focus":null,"focus_x":null,"focus_y":null,)"
        R"("reveal":null,"remove_reveal":false,"reverse":null,"loop":null,"play_once":null,)"
        R"("pivot_x":null,"pivot_y":null,"blend":null,"clip_to_frame":null,"echo":null,)"
        R"("zoom_sync":null,"remove_zoom_sync":false,"content":null,"style":null})"),
    reads<cc::clip_modify::ClipModify>(
        R"({"clip_ids": ["$A"], "x": 1, "scale": 3, "Opacity": 0, "label": null,
            "remove_kind": "backdrop", "blend": "screen", "style": {"shadow": null}})",
        R"({"clip_ids":["$A"],"x":1.0,"y":null,"width":null,"height":null,"rotation":null,)"
        R"("opacity":null,"flip_h":null,"flip_v":null,"label":null,"grade":null,"frame":null,)"
        R"("crop":null,"fit":null,"remove_background":null,"remove_kind":"backdrop","backdrop":null,)"
        R"("rotate_x":null,"rotate_y":null,"z":null,"focus":null,"focus_x":null,"focus_y":null,)"
        R"("reveal":null,"remove_reveal":false,"reverse":null,"loop":null,"play_once":null,)"
        R"("pivot_x":null,"pivot_y":null,"blend":"screen","clip_to_frame":null,"echo":null,)"
        R"("zoom_sync":null,"remove_zoom_sync":false,"content":null,"style":{"shadow":null}})"),
    fails<cc::clip_modify::ClipModify>(R"({"clip_ids": [], "remove_reveal": null})",
                                       "invalid type: null, expected a boolean"),
    fails<cc::clip_modify::ClipModify>(R"({"x": "0.5"})",
                                       R"(invalid type: string "0.5", expected f32)"),
    reads<cc::clip_paste_properties::ClipPasteProperties>(
        R"({"from": "$A", "clip_ids": ["$B"]})",
        R"({"from":"$A","clip_ids":["$B"],"parts":["animation","effects","color","frame",)"
        R"("placement","style"]})"),
    reads<cc::clip_paste_properties::ClipPasteProperties>(
        R"({"from": "$A", "clip_ids": ["$B"], "parts": []})",
        R"({"from":"$A","clip_ids":["$B"],"parts":[]})"),
    reads<cc::clip_paste_properties::ClipPasteProperties>(
        R"({"from": "$A", "clip_ids": ["$B"], "parts": ["style", "style"]})",
        R"({"from":"$A","clip_ids":["$B"],"parts":["style","style"]})"),
    fails<cc::clip_paste_properties::ClipPasteProperties>(
        R"({"from": "$A", "clip_ids": ["$B"], "parts": ["size"]})",
        "unknown variant `size`, expected one of `animation`, `effects`, `color`, `frame`, "
        "`placement`, `style`"),
    fails<cc::clip_paste_properties::ClipPasteProperties>(
        R"({"from": "$A", "clip_ids": ["$B"], "parts": null})",
        "invalid type: null, expected a sequence"),
    fails<cc::clip_paste_properties::ClipPasteProperties>(R"({"clip_ids": []})",
                                                          "missing field `from`"),
    reads<cc::clip_replace_media::ClipReplaceMedia>(
        R"({"clip_ids": ["$A"], "media_id": "$M"})",
        R"({"clip_ids":["$A"],"media_id":"$M","source_in":null})"),
    reads<cc::clip_set_effects_off::ClipSetEffectsOff>(
        R"({"clip_ids": ["$A"], "off": true, "effect": 2})",
        R"({"clip_ids":["$A"],"off":true,"effect":2})"),
    fails<cc::clip_set_effects_off::ClipSetEffectsOff>(R"({"clip_ids": ["$A"]})",
                                                       "missing field `off`"),
    fails<cc::clip_set_effects_off::ClipSetEffectsOff>(R"({})", "missing field `clip_ids`"),
    fails<cc::clip_set_effects_off::ClipSetEffectsOff>(R"({"clip_ids": [], "off": null})",
                                                       "invalid type: null, expected a boolean"),
    fails<cc::clip_set_effects_off::ClipSetEffectsOff>(
        R"({"clip_ids": [], "off": true, "effect": -1})",
        "invalid value: integer `-1`, expected usize"),
    fails<cc::clip_set_effects_off::ClipSetEffectsOff>(
        R"({"clip_ids": [], "off": true, "effect": 1.5})",
        "invalid type: floating point `1.5`, expected usize"),
    reads<cc::clip_arrange::ClipArrange>(R"({"clip_ids": ["$A"], "to": "back"})",
                                         R"({"clip_ids":["$A"],"to":"back"})"),
    fails<cc::clip_arrange::ClipArrange>(
        R"({"clip_ids": ["$A"], "to": "top"})",
        "unknown variant `top`, expected one of `front`, `forward`, `backward`, `back`"),
    fails_in_text<cc::clip_arrange::ClipArrange>(R"({"clip_ids": ["$A"], "to": null})",
                                                 "invalid type: null, expected string or map",
                                                 "expected value"),
    reads<cc::clip_arrange::LaneStackSet>(
        R"({"order": [{"track": "screen", "lane_index": 1}, ["titles", 0]]})",
        R"({"order":[{"track":"screen","lane_index":1},)"
        R"({"track":"titles","lane_index":0}]})"),
    fails<cc::clip_arrange::LaneStackSet>(R"({"order": [{"track": "screen"}]})",
                                          "missing field `lane_index`"),
    fails<cc::clip_arrange::LaneStackSet>(R"({"order": null})",
                                          "invalid type: null, expected a sequence"),
    reads<cc::clip_edit_trim::ClipSlip>(R"({"clip_id": "$A"})",
                                        R"({"clip_id":"$A","by":null,"source_in":null})"),
    reads<cc::clip_edit_trim::ClipSlip>(R"(["$A", -250000])",
                                        R"({"clip_id":"$A","by":-250000,"source_in":null})"),
    reads<cc::clip_edit_trim::ClipSetDuration>(R"({"clip_ids": ["$A"], "duration": 2000000})",
                                               R"({"clip_ids":["$A"],"duration":2000000})"),
    fails<cc::clip_edit_trim::ClipSetDuration>(
        R"([["$A"]])", "invalid length 1, expected struct ClipSetDuration with 2 elements"),
    reads<cc::clip_edit_trim::EditRoll>(R"({"clip_id": "$A", "to": 100})",
                                        R"({"clip_id":"$A","to":100})"),
    fails<cc::clip_edit_trim::EditRoll>(R"({"clip_id": "$A"})", "missing field `to`"),
    reads<cc::clip_edit_trim::EditSlide>(R"({"by": -40, "clip_id": "$A"})",
                                         R"({"clip_id":"$A","by":-40})"),
    reads<cc::clip_freeze_frame::ClipFreezeFrame>(R"({"clip_id": "$A", "at": 0})",
                                                  R"({"clip_id":"$A","at":0,"duration":2000000})"),
    reads<cc::clip_freeze_frame::ClipFreezeFrame>(
        R"({"clip_id": "$A", "at": 0, "duration": 0, "picture": null})",
        R"({"clip_id":"$A","at":0,"duration":0})"),
    reads<cc::clip_media_shot::ClipMediaShot>(R"({"clip_id": "$A", "kind": null})",
                                              R"({"clip_id":"$A","kind":null,"strength":1.0})"),
    fails<cc::clip_media_shot::ClipMediaShot>(R"({"clip_id": "$A", "strength": null})",
                                              "invalid type: null, expected f32"),
};
// Keys are matched by exact case: "Opacity" in a ClipModify is skipped like the unknown "scale",
// and `opacity` stays null. A bad value is reported before a missing field: {"x": "0.5"} fails on
// the string although `clip_ids` is absent as well. Lists are kept as given, so the parts
// ["style", "style"] come back doubled. A given zero is not taken for "unset": a freeze frame with
// "duration": 0 stays at 0, whereas one without the key gets 2000000. A whole number for a float
// field is written with a decimal, 1 as 1.0.
INSTANTIATE_TEST_SUITE_P(Edit, ClipArgsACases, ::testing::ValuesIn(edit_cases));

// ---- effects, sound, device, animation, focus and follow ----
const Case look_cases[] = {
    reads<cc::clip_effects::ClipEffectApply>(R"({"clip_ids": ["$A"], "effect": "$E"})",
                                             R"({"clip_ids":["$A"],"effect":"$E"})"),
    reads<cc::clip_effects::ClipEffectApply>(
        R"({"clip_ids": [], "effect": "$E", "amount": 2, "controls": [], "span": null})",
        R"({"clip_ids":[],"effect":"$E","amount":2.0,"controls":[]})"),
    fails<cc::clip_effects::ClipEffectApply>(R"({"clip_id": "$A", "effect": "$E"})",
                                             "missing field `clip_ids`"),
    fails<cc::clip_effects::ClipEffectApply>(R"({"clip_ids": [], "effect": "$E", "variant": 256})",
                                             "invalid value: integer `256`, expected u8"),
    fails<cc::clip_effects::ClipEffectApply>(R"({"clip_ids": [], "effect": "$E", "length": 1.5})",
                                             "invalid type: floating point `1.5`, expected i64"),
    reads<cc::clip_effects::ClipEffectUpdate>(
        R"(["$A", "$E", 1, "intro", null, null, 0.5])",
        R"({"clip_id":"$A","effect":"$E","variant":1,"span":"intro","amount":0.5})"),
    fails<cc::clip_effects::ClipEffectUpdate>(
        R"(["$A", "$E", 1, "middle"])",
        "unknown variant `middle`, expected one of `whole`, `length`, `intro`, `outro`"),
    reads<cc::clip_effects::ClipEffectClear>(R"({"clip_id": "$A", "effect": null})",
                                             R"({"clip_id":"$A"})"),
    reads<cc::clip_effects::ClipSetRetouch>(R"({"clip_ids": ["$A"], "strength": 1, "eyes": null})",
                                            R"({"clip_ids":["$A"],"strength":1.0})"),
    fails<cc::clip_effects::ClipSetRetouch>(R"({"clip_ids": ["$A"], "tone": 0.5})",
                                            "missing field `strength`"),
    reads<cc::clip_set_audio::ClipSetVolume>(R"({"clip_ids": ["$A"], "volume": 1})",
                                             R"({"clip_ids":["$A"],"volume":1.0})"),
    fails<cc::clip_set_audio::ClipSetMuted>(R"({"clip_ids": ["$A"], "muted": 1})",
                                            "invalid type: integer `1`, expected a boolean"),
    reads<cc::clip_set_audio::ClipSetLoop>(R"([["$A"], false])",
                                           R"({"clip_ids":["$A"],"looped":false})"),
    reads<cc::clip_set_audio::ClipSetFades>(
        R"({"clip_ids": ["$A"], "shape": "fast"})",
        R"({"clip_ids":["$A"],"fade_in":null,"fade_out":null,"shape":"fast"})"),
    reads<cc::clip_set_audio::ClipSetDuck>(
        R"({"clip_ids": ["$A"], "duck": 0.65, "under": "both"})",
        R"({"clip_ids":["$A"],"duck":0.65,"under":"both","dip":null,"back":null})"),
    fails<cc::clip_set_audio::ClipSetDenoise>(R"({"clip_ids": ["$A"]})", "missing field `amount`"),
    reads<cc::clip_set_audio::ClipSetPitch>(R"({"clip_ids": ["$A"], "keep_pitch": null})",
                                            R"({"clip_ids":["$A"]})"),
    reads<cc::clip_set_audio::ClipSetPitch>(
        R"({"clip_ids": ["$A"], "semitones": -12, "keep_pitch": true})",
        R"({"clip_ids":["$A"],"semitones":-12.0,"keep_pitch":true})"),
    reads<cc::clip_set_device::ClipSetDevice>(R"({"clip_ids": ["$A"]})",
                                              R"({"clip_ids":["$A"],"device":null})"),
    reads<cc::clip_set_device::ClipSetDevice>(
        R"({"clip_ids": ["$A"], "device": "laptop", "open": 105, "remove_logo": true, "tilt": null,
            "entrance": "swing", "logo": "$M"})",
        R"({"clip_ids":["$A"],"device":"laptop","open":105.0,"logo":"$M","remove_logo":true,)"
        R"("entrance":"swing"})"),
    reads<cc::clip_set_device::ClipSetDevice>(R"([["$A"], null])",
                                              R"({"clip_ids":["$A"],"device":null})"),
    fails<cc::clip_set_device::ClipSetDevice>(
        R"([["$A"]])", "invalid length 1, expected struct ClipSetDevice with 10 elements"),
    fails<cc::clip_set_device::ClipSetDevice>(R"({"clip_ids": [], "remove_logo": null})",
                                              "invalid type: null, expected a boolean"),
    fails<cc::clip_set_device::ClipSetDevice>(
        R"({"clip_ids": [], "tilt": "up"})",
        "unknown variant `up`, expected one of `none`, `left`, `right`, `back`"),
    reads<cc::clip_set_animation::ClipSetAnimation>(R"({"clip_ids": ["$A"]})",
                                                    R"({"clip_ids":["$A"]})"),
    reads<cc::clip_set_animation::ClipSetAnimation>(
        R"({"clip_ids": ["$A"], "in": null, "combo": {"preset": "pulse", "duration": 800000}})",
        R"({"clip_ids":["$A"],"in":null,"combo":{"preset":"pulse","duration":800000}})"),
    reads<cc::clip_set_animation::ClipSetAnimation>(
        R"([["$A"], null, ["fade", 300000]])", R"({"clip_ids":["$A"],"in":null,)"
                                               R"("out":{"preset":"fade","duration":300000}})"),
    reads<cc::clip_set_blur_ramp::ClipSetBlurRamp>(
        R"({"clip_ids": ["$A"], "direction": null, "remove": false})", R"({"clip_ids":["$A"]})"),
    reads<cc::clip_set_blur_ramp::ClipSetBlurRamp>(
        R"({"clip_ids": ["$A"], "amount": 30, "direction": "angle", "falloff": "smooth", "remove": true})",
        R"({"clip_ids":["$A"],"amount":30.0,"direction":"angle","falloff":"smooth","remove":true})"),
    fails<cc::clip_set_blur_ramp::ClipSetBlurRamp>(R"({"clip_ids": [], "remove": null})",
                                                   "invalid type: null, expected a boolean"),
    reads<cc::clip_set_focus::ClipSetFocus>(R"({"clip_ids": ["$A"]})", R"({"clip_ids":["$A"]})"),
    reads<cc::clip_set_focus::ClipSetFocus>(
        R"({"clip_ids": ["$A"], "shape": "band", "start": 0.25, "look": "bokeh", "remove": false})",
        R"({"clip_ids":["$A"],"shape":"band","look":"bokeh","start":0.25})"),
    fails<cc::clip_set_focus::ClipSetFocus>(
        R"({"clip_ids": ["$A"], "shape": "Lens"})",
        "unknown variant `Lens`, expected one of `lens`, `band`, `spot`, `fade`"),
    fails<cc::clip_set_focus::ClipSetFocus>(R"({"clip_ids": ["$A"], "remove": null})",
                                            "invalid type: null, expected a boolean"),
    reads<cc::clip_set_focus::ClipFocusPull>(R"({"clip_id": "$A", "x": 1, "y": 0.5, "at": 100})",
                                             R"({"clip_id":"$A","x":1.0,"y":0.5,"at":100})"),
    reads<cc::clip_set_focus::ClipFocusPull>(R"(["$A", 0.5, 0.5, 100, null])",
                                             R"({"clip_id":"$A","x":0.5,"y":0.5,"at":100})"),
    fails<cc::clip_set_focus::ClipFocusPull>(R"({"clip_id": "$A"})", "missing field `x`"),
    fails<cc::clip_set_focus::ClipFocusPull>(R"({"clip_id": "$A", "x": 0, "y": 0})",
                                             "missing field `at`"),
    fails<cc::clip_set_focus::ClipFocusPull>(R"({"clip_id": "$A", "x": null, "y": 0, "at": 0})",
                                             "invalid type: null, expected f32"),
    reads<cc::clip_set_focus::ClipFocusBakeFollow>(R"({"clip_id": "$A", "path": []})",
                                                   R"({"clip_id":"$A"})"),
    reads<cc::clip_set_focus::ClipFocusBakeFollow>(
        R"({"clip_id": "$A", "path": [{"at": 0, "x": 0.5, "y": 0.25}, [40000, 1, 0]]})",
        R"({"clip_id":"$A","path":[{"at":0,"x":0.5,"y":0.25},{"at":40000,"x":1.0,"y":0.0}]})"),
    fails<cc::clip_set_focus::ClipFocusBakeFollow>(R"({"clip_id": "$A", "path": null})",
                                                   "invalid type: null, expected a sequence"),
    fails<cc::clip_set_focus::ClipFocusBakeFollow>(
        R"({"clip_id": "$A", "path": [{"at": 0, "x": 0.5}]})", "missing field `y`"),
    fails<cc::clip_set_focus::ClipFocusBakeFollow>(
        R"({"clip_id": "$A", "path": [{"at": 1.5, "x": 0, "y": 0}]})",
        "invalid type: floating point `1.5`, expected i64"),
    reads<cc::clip_set_follow::ClipSetFollow>(R"({"clip_id": "$A"})",
                                              R"({"clip_id":"$A","follow":null})"),
    reads<cc::clip_set_follow::ClipSetFollow>(R"(["$A", null])",
                                              R"({"clip_id":"$A","follow":null})"),
    fails<cc::clip_set_follow::ClipSetFollow>(
        R"(["$A"])", "invalid length 1, expected struct ClipSetFollow with 2 elements"),
    fails<cc::clip_set_follow::ClipSetFollow>(R"({"clip_id": "$A", "follow": {"target": "$B"}})",
                                              "missing field `region`"),
};
// Many fields here are left out of the written text when unset, so "effect": null on
// ClipEffectClear disappears. Position decides in arrays: ["$A", "$E", 1, "intro", null, null,
// 0.5] gives variant 1, span "intro" and amount 0.5, and the two nulls leave their fields unset.
// An optional field may still need its place in an array: ClipSetDevice accepts {"clip_ids":
// ["$A"]} and [["$A"], null] but refuses [["$A"]]. The same holds for `follow` in ClipSetFollow.
// For blur ramp and focus, "remove": false equals leaving it out, yet null is refused.
INSTANTIATE_TEST_SUITE_P(Look, ClipArgsACases, ::testing::ValuesIn(look_cases));

// ---- groups, multicam, links and camera moves ----
const Case group_cases[] = {
    reads<cc::clip_group::ClipGroupCreate>(R"({"clip_ids": ["$A", "$B"]})",
                                           R"({"clip_ids":["$A","$B"],"name":null,"into":null})"),
    reads<cc::clip_group::ClipGroupCreate>(R"([["$A", "$B"], null, null])",
                                           R"({"clip_ids":["$A","$B"],"name":null,"into":null})"),
    fails<cc::clip_group::ClipGroupCreate>(R"({"clip_ids": [], "name": 5})",
                                           "invalid type: integer `5`, expected a string"),
    fails<cc::clip_group::ClipGroupAdd>(R"({})", "missing field `clip_ids`"),
    fails<cc::clip_group::ClipGroupAdd>(R"({"clip_ids": ["$A"]})", "missing field `group_id`"),
    fails<cc::clip_group::ClipGroupAdd>(
        R"([["$A"]])", "invalid length 1, expected struct ClipGroupAdd with 2 elements"),
    fails<cc::clip_group::ClipGroupAdd>(
        R"([])", "invalid length 0, expected struct ClipGroupAdd with 2 elements"),
    reads<cc::clip_group::ClipGroupLeave>(R"([["$A"]])", R"({"clip_ids":["$A"]})"),
    reads<cc::clip_group::ClipUngroup>(R"({"group_id": "$G"})", R"({"group_id":"$G"})"),
    fails<cc::clip_group::ClipGroupRename>(R"({"group_id": "$G", "name": null})",
                                           "invalid type: null, expected a string"),
    fails_long<cc::clip_group::ClipGroupRename>(
        R"(["$G", "Title", 1])", "invalid length 3, expected fewer elements in array",
        "invalid length 3, expected 2 elements in sequence"),
    fails<cc::clip_group::ClipGroupScaleContents>(R"(["$G", 1])",
                                                  "invalid type: integer `1`, expected a boolean"),
    reads<cc::clip_group::ClipGroupScaleContents>(R"(["$G", true])",
                                                  R"({"group_id":"$G","on":true})"),
    reads<cc::clip_group::ClipGroupDepth>(R"(["$G", 2])", R"({"group_id":"$G","spacing":2.0})"),
    fails<cc::clip_group::ClipGroupDepth>(R"(["$G", "2"])",
                                          R"(invalid type: string "2", expected f32)"),
    reads<cc::camera_move::CameraMoveAdd>(
        R"({"move": "split", "start": 0})",
        R"({"move":"split","start":0,"duration":3000000,"group_id":null,"spacing":null})"),
    fails<cc::camera_move::CameraMoveAdd>(R"({"move": "split", "start": 0, "duration": null})",
                                          "invalid type: null, expected i64"),
    fails<cc::camera_move::CameraMoveAdd>(
        R"({"move": "zoom", "start": 0})",
        "unknown variant `zoom`, expected one of `push_in`, `orbit`, `drift`, `split`, `fly_past`"),
    fails<cc::camera_move::CameraMoveAdd>(R"({"start": 0})", "missing field `move`"),
    reads<cc::clip_group_motion::ClipGroupSetMotion>(
        R"({"group_id": "$G"})",
        R"({"group_id":"$G","x":null,"y":null,"scale":null,"rotation":null,"opacity":null,)"
        R"("rotate_x":null,"rotate_y":null,"z":null,"pivot":null,"center_pivot":false,"reset":false})"),
    reads<cc::clip_group_motion::ClipGroupSetMotion>(
        R"({"group_id": "$G", "x": 0.1, "reset": true, "pivot": [0.5, 0.5]})",
        R"({"group_id":"$G","x":0.1,"y":null,"scale":null,"rotation":null,"opacity":null,)"
        R"("rotate_x":null,"rotate_y":null,"z":null,"pivot":[0.5,0.5],"center_pivot":false,"reset":true})"),
    fails<cc::clip_group_motion::ClipGroupSetMotion>(
        R"({"group_id": "$G", "pivot": [1]})", "invalid length 1, expected an array of length 2"),
    reads<cc::clip_group_motion::ClipGroupKeyframes>(
        R"({"group_id": "$G", "property": "x", "keys": [{"time": 0, "value": 1}]})",
        R"({"group_id":"$G","property":"x","keys":[{"time":0,"value":1.0,"easing":"ease_in_out"}]})"),
    fails<cc::clip_group_motion::ClipGroupKeyframes>(R"({"group_id": "$G", "property": "x"})",
                                                     "missing field `keys`"),
    reads<cc::clip_group_motion::ClipGroupInOut>(
        R"({"group_id": "$G", "kind": "somersault"})",
        R"({"group_id":"$G","kind":"somersault","name":null,"length":null})"),
    reads<cc::clip_group_motion::ClipGroupSetMask>(R"({"group_id": "$G"})",
                                                   R"({"group_id":"$G","mask":null})"),
    reads<cc::clip_group_motion::ClipGroupSetMask>(
        R"({"group_id": "$G", "mask": {"x": 0.1, "y": 0.2, "width": 0.5, "height": 0.25}})",
        R"({"group_id":"$G","mask":{"shape":"rectangle","x":0.1,"y":0.2,"width":0.5,"height":0.25,)"
        R"("radius":0.0,"feather":0.0,"rotation":0.0,"invert":false,"follow":null}})"),
    fails<cc::clip_group_motion::ClipGroupSetMask>(
        R"({"group_id": "$G", "mask": {"y": 0.2, "width": 0.5, "height": 0.25}})",
        "missing field `x`"),
    fails<cc::clip_group_motion::ClipGroupSetMask>(
        R"({"group_id": "$G", "mask": {"x": 0, "y": 0, "width": 1}})", "missing field `height`"),
    reads<cc::clip_group_motion::ClipGroupSetMasks>(R"({"group_id": "$G", "masks": []})",
                                                    R"({"group_id":"$G","masks":[]})"),
    reads<cc::clip_group_motion::ClipGroupMulticam>(
        R"({"group_id": "$G", "multicam": {}})",
        R"({"group_id":"$G","multicam":{"angles":null,"cuts":[],"audio":null}})"),
    reads<cc::clip_group_motion::ClipGroupMulticam>(
        R"({"group_id": "$G", "multicam": {"angles": ["$M"], "cuts": [{"time": 5, "angle": 1}], "audio": 0}})",
        R"({"group_id":"$G","multicam":{"angles":["$M"],"cuts":[{"time":5,"angle":1}],"audio":0}})"),
    reads<cc::clip_group_motion::MulticamSwitch>(R"({"group_id": "$G", "time": 5, "angle": 0})",
                                                 R"({"group_id":"$G","time":5,"angle":0})"),
    fails<cc::clip_group_motion::MulticamSwitch>(R"({"group_id": "$G", "time": 5, "angle": -1})",
                                                 "invalid value: integer `-1`, expected u32"),
    reads<cc::clip_group_motion::ClipSetBloom>(R"({"clip_ids": ["$A"]})",
                                               R"({"clip_ids":["$A"],"bloom":null})"),
    reads<cc::clip_group_motion::ClipSetMaterial>(R"({"clip_ids": ["$A"], "material": null})",
                                                  R"({"clip_ids":["$A"],"material":null})"),
    reads<cc::clip_group_trim::ClipGroupTrim>(R"({"group_id": "$G", "edge": "end", "to": -5})",
                                              R"({"group_id":"$G","edge":"end","to":-5})"),
    fails<cc::clip_group_trim::ClipGroupTrim>(
        R"({"group_id": "$G", "edge": "middle", "to": 0})",
        "unknown variant `middle`, expected `start` or `end`"),
    fails<cc::clip_group_trim::ClipGroupTrim>(R"({"group_id": "$G", "to": 0})",
                                              "missing field `edge`"),
    reads<cc::clip_group_sync_copies::ClipGroupSyncCopies>(R"(["$G"])", R"({"group_id":"$G"})"),
    reads<cc::clip_group_insert::ClipGroupInsert>(
        R"({"name": "Card", "clips": [], "at": 0, "made_on": null})",
        R"({"name":"Card","clips":[],"media":[],"at":0})"),
    reads<cc::clip_group_insert::ClipGroupInsert>(
        R"({"name": "Card", "clips": [], "at": 0, "made_on": "16:9",
            "stack": [{"track": "titles", "lane_index": 2}]})",
        R"({"name":"Card","clips":[],"media":[],"at":0,"made_on":"16:9",)"
        R"("stack":[{"track":"titles","lane_index":2}]})"),
    fails<cc::clip_group_insert::ClipGroupInsert>(R"({"name": "Card", "clips": []})",
                                                  "missing field `at`"),
    fails<cc::clip_group_insert::ClipGroupInsert>(
        R"({"name": "Card", "clips": [], "at": 0, "media": null})",
        "invalid type: null, expected a sequence"),
    reads<cc::clip_link::ClipLink>(R"({"clip_ids": ["$A", "$B"]})", R"({"clip_ids":["$A","$B"]})"),
    fails<cc::clip_link::ClipUnlink>(R"("$A")",
                                     "invalid type: string \"$A\", expected struct ClipUnlink"),
};
// Nested records get their defaults too: a mask given by its box alone is written with
// "shape":"rectangle", zero radius, feather and rotation, and "invert":false; a key without easing
// gets "ease_in_out". One-field records can be written as a one-element array, so [["$A"]] is a
// whole ClipGroupLeave, but for the two-field ClipGroupAdd it is too short. Signs are limited by
// type alone: a trim `to` of -5 is accepted, an `angle` of -1 is not. The error for an enum of two
// names reads "expected `start` or `end`", without the "one of" used for longer lists.
INSTANTIATE_TEST_SUITE_P(Group, ClipArgsACases, ::testing::ValuesIn(group_cases));

// ---- what the table cannot show ----

// A tree holds each key once, so only the two sources that keep repeats refuse them.
TEST(ClipArgsA, RepeatedKeyIsRefusedInTextAndContent) {
  // The two values differ, and both required fields are present. A reader that quietly kept the
  // first or the last `text` would therefore return a complete record, and the assertions below
  // would catch it. A table row cannot show this, because check() expects the tree to fail as
  // well.
  const std::string in = R"({"text": "a", "start": 0, "text": "b"})";
  const auto text = rec::from_text<cc::clip_add_content::ClipAddText>(in);
  ASSERT_FALSE(text.has_value());
  EXPECT_TRUE(text.error().message.starts_with("duplicate field `text` at line "))
      << text.error().message;
  // The dereference relies on the buffered parse accepting the input: the repeat is legal at that
  // stage and is refused when the record is built from it.
  const auto content =
      rec::from_content<cc::clip_add_content::ClipAddText>(*rec::parse_content(in));
  ASSERT_FALSE(content.has_value());
  // Compared whole, since buffered content has no position to add.
  EXPECT_EQ(content.error().message, "duplicate field `text`");
}

// The three states of an animation slot survive reading and writing.
TEST(ClipArgsA, AnimationSlotKeepsClearsOrSets) {
  using cc::clip_set_animation::ClipSetAnimation;
  // Covers the three states in one input: `in` is null, `out` has a value and `combo` is absent.
  // Each slot is an optional inside an optional to keep them apart.
  const auto r = rec::from_text<ClipSetAnimation>(
      fill(R"({"clip_ids": ["$A"], "in": null, "out": {"preset": "fade"}})"));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The outer optional says whether the key was there, the inner one whether it held a value or
  // null. The outer must be asserted before it is dereferenced on the next line; a single optional
  // would merge "clear this slot" with "leave it alone".
  ASSERT_TRUE(r->in.has_value());
  EXPECT_FALSE(r->in->has_value());  // clear
  ASSERT_TRUE(r->out.has_value() && r->out->has_value());
  EXPECT_EQ((*r->out)->preset, "fade");
  // The input names a preset and no duration, so this is the slot's default of half a second,
  // 500000 µs.
  EXPECT_EQ((*r->out)->duration, qm_core::Time::from_us(500000));
  EXPECT_FALSE(r->combo.has_value());  // keep

  const json tree = rec::to_tree(*r);
  // `contains` has to come first: the tree is const, and indexing a const JSON object with a
  // missing key is not allowed by the library. The null must be written out, because dropping it
  // would turn "clear" into "keep" when the tree is read again.
  EXPECT_TRUE(tree.contains("in") && tree["in"].is_null());
  EXPECT_FALSE(tree.contains("combo"));
}

TEST(ClipArgsA, AbsentPartsAreAllSixButAnEmptyListIsNone) {
  using cc::clip_paste_properties::ClipPasteProperties;
  using cc::clip_paste_properties::PropertyPart;
  // `parts` is absent here. The comparison below is between vectors, so it pins the order of the
  // six defaults as well as their presence; the same order appears in the written text and in the
  // schema.
  const auto all = rec::from_text<ClipPasteProperties>(fill(R"({"from": "$A", "clip_ids": []})"));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->parts, (std::vector<PropertyPart>{PropertyPart::animation, PropertyPart::effects,
                                                   PropertyPart::color, PropertyPart::frame,
                                                   PropertyPart::placement, PropertyPart::style}));
  // The default stands in for a missing key, not for an empty list, so a caller can ask for no
  // parts at all.
  const auto none =
      rec::from_text<ClipPasteProperties>(fill(R"({"from": "$A", "clip_ids": [], "parts": []})"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->parts.empty());
}

TEST(ClipArgsA, UpperCaseIdsReadAndWriteLowerCase) {
  // This is the id of $A in capitals. It is spelled out because fill() would put in the lower-case
  // form, and the expectation below can then use $A to show that the written id has changed case.
  const auto r = rec::from_text<cc::clip_delete::ClipDelete>(
      R"({"clip_ids": ["7F1C2A3B-4D5E-4F60-8A71-9B2C3D4E5F60"]})");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(rec::to_text(*r), fill(R"({"clip_ids":["$A"]})"));
}

// A written call's arguments are a tree: its keys come out sorted.
TEST(ClipArgsA, TreeWriterSortsKeysAndLeavesOutWhatIsUnset) {
  cc::clip_group_insert::ClipGroupInsert insert;
  insert.name = "Card";
  // Just `name` was set. `at`, `clips` and `media` are written with their empty or zero values,
  // while the unset `made_on` and the empty `stack` are left out. The text writer would put `name`
  // first, as the table of group cases shows.
  EXPECT_EQ(rec::dump_json(rec::to_tree(insert)),
            R"({"at":0,"clips":[],"media":[],"name":"Card"})");
  cc::clip_set_focus::ClipSetFocus focus;
  focus.remove = true;
  // `remove` appears because it is true; the focus cases above show that false is dropped.
  // `clip_ids` is written even when empty.
  EXPECT_EQ(rec::dump_json(rec::to_tree(focus)), R"({"clip_ids":[],"remove":true})");
}

// ---- schemas ----

json properties_of(const json& s) { return s.at("properties"); }

TEST(ClipArgsASchema, MoveRequiresOnlyTheClipsAndShowsTheWrittenDefault) {
  const json s = rec::root_schema<cc::clip_move::ClipMove>();
  EXPECT_EQ(s["title"], "ClipMove");
  // `delta` has a default and the other fields are optional, so neither kind is listed. This
  // matches the reader, which accepts a ClipMove holding nothing but `clip_ids`.
  EXPECT_EQ(s["required"], json::array({"clip_ids"}));
  const json p = properties_of(s);
  // The whole member is compared, so the description is part of the expectation: rewording the
  // field's documentation means changing this text too. Key order does not matter in the
  // comparison. The default stands next to the reference, since it belongs to this field and not
  // to the shared Time definition.
  EXPECT_EQ(p["delta"], json::parse(R"({"$ref": "#/$defs/Time", "default": 0,
      "description": "How far to move, in microseconds (negative = earlier). Not needed with `to`."})"));
  EXPECT_FALSE(p["to"].contains("default"));  // left out when unset
  // An optional number shows null as a second type. The maximum matches the reading cases, where
  // 65535 is accepted and 65536 refused.
  EXPECT_EQ(p["lane_index"]["type"], json::array({"integer", "null"}));
  EXPECT_EQ(p["lane_index"]["maximum"], 65535);
  // An optional field of a named type cannot list null beside a type name, so it offers
  // alternatives instead, with the reference first.
  EXPECT_EQ(p["track"]["anyOf"][0], json::parse(R"({"$ref": "#/$defs/TrackKind"})"));
  EXPECT_TRUE(s["$defs"].contains("ClipId"));
  EXPECT_EQ(s["$defs"]["Time"], json::parse(R"({"type": "integer", "format": "int64",
      "description": "A point in time or a length of time, in microseconds."})"));
}

TEST(ClipArgsASchema, RequiredFollowsDeclarationOrder) {
  // Pairs a generated schema with the `required` list expected in it; both are plain JSON values,
  // so the loop needs no knowledge of the record types.
  struct Want {
    json schema;
    json required;
  };
  const Want cases[] = {
      {rec::root_schema<cc::clip_add_content::ClipAddText>(), json::array({"text", "start"})},
      {rec::root_schema<cc::clip_group_insert::ClipGroupInsert>(),
       json::array({"name", "clips", "at"})},
      {rec::root_schema<cc::clip_group::ClipGroupCreate>(), json::array({"clip_ids"})},
      {rec::root_schema<cc::clip_paste_properties::ClipPasteProperties>(),
       json::array({"from", "clip_ids"})},
      {rec::root_schema<cc::clip_set_focus::ClipFocusPull>(),
       json::array({"clip_id", "x", "y", "at"})},
      {rec::root_schema<cc::clip_group_motion::MulticamSwitch>(),
       json::array({"group_id", "time", "angle"})},
      {rec::root_schema<cc::clip_set_device::ClipSetDevice>(), json::array({"clip_ids"})},
  };
  for (const Want& w : cases) {
    // The title is the record's name, so a failure tells which entry of the list it belongs to.
    SCOPED_TRACE(w.schema["title"].get<std::string>());
    // JSON arrays compare in order, which is the point of the test: ClipFocusPull must give
    // clip_id, x, y, at, whereas a sorted list would begin with `at`.
    EXPECT_EQ(w.schema["required"], w.required);
  }
}

TEST(ClipArgsASchema, DefaultsOfTheAddCommands) {
  const json p = properties_of(rec::root_schema<cc::clip_add_content::ClipAddText>());
  // In microseconds, so three seconds; the same number appears in the written texts of the content
  // cases.
  EXPECT_EQ(p["duration"]["default"], 3000000);
  EXPECT_EQ(p["caption"]["default"], false);
  EXPECT_EQ(p["spans"]["default"], json::array());
  // Checks the kind of number instead of its value, because the JSON library treats 0 and 0.0 as
  // equal and a comparison would not notice an integer default.
  EXPECT_TRUE(p["tracking"]["default"].is_number_float());
  EXPECT_EQ(p["rect"]["anyOf"][0], json::parse(R"({"$ref": "#/$defs/CanvasRect"})"));
  const json light = properties_of(rec::root_schema<cc::clip_add_content::ClipAddLight>());
  // An enum default is shown as the name used in JSON, the same "point" that the writer produces
  // for a light without a kind.
  EXPECT_EQ(light["kind"]["default"], "point");
  // Taken as a copy, because the schema it comes from is a temporary that is gone after this
  // statement. It is looked up through ClipAddShape here, while the text record above refers to a
  // definition of the same name.
  const json rect = rec::root_schema<cc::clip_add_content::ClipAddShape>()["$defs"]["CanvasRect"];
  // A box has no defaults, which agrees with the cases where a `rect` without `height` is refused.
  EXPECT_EQ(rect["required"], json::array({"x", "y", "width", "height"}));
  EXPECT_EQ(rect["description"], "A box on the canvas, 0–1 of its width and height.");
}

TEST(ClipArgsASchema, GroupInsertAndPasteShowTheirListDefaults) {
  const json insert = properties_of(rec::root_schema<cc::clip_group_insert::ClipGroupInsert>());
  // `media` shows a default because the writer puts out an empty list, unlike `stack`, which it
  // drops when empty. The two list fields look alike to a reader of JSON, so the schema is what
  // tells them apart.
  EXPECT_EQ(insert["media"]["default"], json::array());
  EXPECT_FALSE(insert["stack"].contains("default"));  // left out when empty
  // Leaving `stack` out is allowed, but giving it as null is not part of the schema; `made_on` on
  // the next line does list null.
  EXPECT_EQ(insert["stack"]["type"], "array");         // no null
  EXPECT_EQ(insert["made_on"]["anyOf"][1], json::parse(R"({"type": "null"})"));
  const json paste =
      properties_of(rec::root_schema<cc::clip_paste_properties::ClipPasteProperties>());
  // The same six parts as in the typed test above, here under their JSON names and in the same
  // order.
  EXPECT_EQ(paste["parts"]["default"],
            json::array({"animation", "effects", "color", "frame", "placement", "style"}));
}

// Fields the writer may leave out show no default; the device is required in the written form.
TEST(ClipArgsASchema, DeviceAndBlurRampCarryNoDefaults) {
  const json device = rec::root_schema<cc::clip_set_device::ClipSetDevice>();
  // items() refers to the JSON value without owning it, so the schema is kept in a named variable
  // for the length of the loop. The key is printed on failure because the loop body itself does
  // not say which field was at fault.
  for (const auto& [key, p] : device["properties"].items())
    EXPECT_FALSE(p.contains("default")) << key;
  EXPECT_EQ(device["$defs"]["DeviceTilt"]["description"], "How a device frame leans.");
  // In the reading form `device` may be left out, as the list of required fields in the earlier
  // test shows. The writer puts it out even when unset, as "device":null, so a schema that
  // describes written output can count on it and lists it as required.
  EXPECT_EQ(
      rec::root_schema<cc::clip_set_device::ClipSetDevice>({.writing_form = true})["required"],
      json::array({"clip_ids", "device"}));
  const json ramp = rec::root_schema<cc::clip_set_blur_ramp::ClipSetBlurRamp>();
  for (const auto& [key, p] : ramp["properties"].items())
    EXPECT_FALSE(p.contains("default")) << key;
  // A plain type without null, in line with the case where "remove": null is refused for a blur
  // ramp.
  EXPECT_EQ(ramp["properties"]["remove"]["type"], "boolean");
}

TEST(ClipArgsASchema, FocusSampleTimeIsAPlainInteger) {
  const json s = rec::root_schema<cc::clip_set_focus::ClipFocusBakeFollow>();
  // ClipMove's `delta` refers to the shared Time definition; this field is spelled out in place
  // instead. Comparing the whole member makes sure that no reference and no default has crept in,
  // and that the description says what the number is measured from.
  EXPECT_EQ(
      s["$defs"]["FocusSample"]["properties"]["at"],
      json::parse(
          R"({"type": "integer", "format": "int64", "description": "µs from the clip's start."})"));
  // No field of a sample has a default, which fits the case where a path entry without `y` is
  // refused.
  EXPECT_EQ(s["$defs"]["FocusSample"]["required"], json::array({"at", "x", "y"}));
}

TEST(ClipArgsASchema, EffectIndexIsAnUnsignedCount) {
  const json p = properties_of(rec::root_schema<cc::clip_set_effects_off::ClipSetEffectsOff>());
  // The index is unsigned, hence the minimum of 0, and the reader refuses -1 in the edit cases.
  // Null is allowed besides, because 0 already means the first effect and cannot double as "not
  // given". The whole-member comparison also shows that there is no default and no maximum.
  EXPECT_EQ(p["effect"],
            json::parse(R"({"type": ["integer", "null"], "format": "uint", "minimum": 0,
      "description": "Only this effect of each clip (0 = the first in Adjust › Effects)."})"));
}

}  // namespace commands_clip_args_a_test
