// Argument records of the rig, path, look, sound, layer, keyframe and motion-tool commands:
// each read from JSON text, a parsed tree and buffered content, written back, and described.
#include <gtest/gtest.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/commands/clip/clip_set_mask.hpp"
#include "qm/core/commands/clip/clip_set_masks.hpp"
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"
#include "qm/core/commands/clip/clip_set_parent.hpp"
#include "qm/core/commands/clip/clip_set_pivot.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"
#include "qm/core/commands/clip/clip_set_transition.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clip_split.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/code_layer.hpp"
#include "qm/core/commands/clip/edit_split_audio.hpp"
#include "qm/core/commands/clip/effect_layer.hpp"
#include "qm/core/commands/clip/emoji_layer.hpp"
#include "qm/core/commands/clip/film_layer.hpp"
#include "qm/core/commands/clip/focus_layer.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/clip/icon_layer.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/clip/magnifier.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/commands/clip/prop_lock.hpp"
#include "qm/core/commands/clip/shape_morph.hpp"
#include "qm/core/commands/clip/shapes_combine.hpp"
#include "qm/core/commands/clip/skeleton.hpp"
#include "qm/core/commands/clip/sticker_layer.hpp"
#include "qm/core/commands/command_types.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/rec/api.hpp"

namespace commands_clip_args_b_test {

namespace rec = qm_core::rec;
namespace cl = qm_core::commands::clip;
using json = nlohmann::json;

// A well-formed id that has to come through reading and writing unchanged, because the written
// text is compared character by character with expected texts that hold it. It serves wherever an
// id is needed, as in `"clip_id":@`, `"parent":@` or `{"media":@}`, so the tables need no second
// constant.
constexpr std::string_view kId = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";

// "@" in a case's texts stands for the quoted id.
std::string with_ids(std::string_view text) {
  // Copies the text and swaps each "@" for the id with its quotes, so `[@,null]` becomes a
  // two-element array whose first element is a JSON string. There is no escape for a literal "@":
  // a case that needs one in its own text cannot be written with this helper.
  std::string out;
  for (char c : text) {
    // The quotes are added here, so a case writes `"clip_id":@` and not `"clip_id":"@"`, which
    // would end up with doubled quotes and fail to parse.
    if (c == '@') {
      out += '"';
      out += kId;
      out += '"';
    } else {
      out += c;
    }
  }
  return out;
}

// A default value of a described type, released with it.
struct Value {
  // Borrowed: the operations table is not released here and has to outlive the value. It is kept
  // because the untyped pointer below can be written and destroyed only through the table that
  // created it.
  const rec::TypeOps* ops;
  // Owned by this object. The pointer carries no type, so handing it to another type's operations
  // would compile and then misread the memory.
  void* p;
  // Creation reads the parameter `o` and not the member, so it does not depend on the order in
  // which the two members are declared.
  explicit Value(const rec::TypeOps* o) : ops(o), p(o->create()) {}
  // A copy would hold the same pointer and both destructors would destroy it, so copying is ruled
  // out at compile time. Helpers therefore make a Value on the spot and hand out its text.
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  // Runs on each way out of a function, including the early returns after a failed read and the
  // return hidden in ASSERT_TRUE, so the readers below need no cleanup code.
  ~Value() { ops->destroy(p); }
  // Compact style is the spelling used by the expected texts: no spaces, members in the record's
  // order and floats with a decimal part, such as `"angle":30.0` for an input of 30. The returned
  // string is independent of the value and may outlive it.
  std::string text() const {
    std::string s;
    rec::write_text(*ops, p, rec::Style::compact, s);
    return s;
  }
};

// What one source made of the input: the written text, or the reader's message.
struct Outcome {
  // Tells which meaning `text` has: the rewritten value when true, a message when false. The two
  // must be looked at together, since a message compared as if it were output would only show up
  // as an odd mismatch.
  bool ok = false;
  std::string text;
};

// Parses and fills the value in one pass over the characters. Syntax and type errors thus come
// from the same reader, and its messages end with a position, which `check` allows for.
Outcome from_text(const rec::TypeOps* o, const std::string& input) {
  Value v(o);
  rec::ReadError e;
  // After a failed read the value may be partly filled, so it is dropped and only the message is
  // returned.
  if (!rec::read_text(*o, input, v.p, e)) return {false, e.message};
  return {true, v.text()};
}

// Works in two steps, first the whole text into a JSON tree and then the tree into the value. A
// tree object holds one value per key, so a repeated key is gone before the second step; this is
// why such cases carry `no_tree`.
Outcome from_tree(const rec::TypeOps* o, const std::string& input) {
  auto tree = rec::parse_json(input);
  // The prefix keeps a parser failure apart from a reader failure. A failing case expects the
  // reader's bare message, so input that is not JSON at all cannot pass as the fault under test.
  if (!tree) return {false, "unparsed: " + tree.error().message};
  Value v(o);
  rec::ReadError e;
  if (!rec::read_tree(*o, *tree, v.p, e)) return {false, e.message};
  return {true, v.text()};
}

// Also works in two steps, but the buffered form still lets the reader see a repeated key: the two
// `duplicate field` cases have to fail here with the same message as from text. It words a few
// errors in its own way, which `content_message` and the null rewrite in `check` cover.
Outcome from_content(const rec::TypeOps* o, const std::string& input) {
  auto content = rec::parse_content(input);
  // Marked in the same way as in the tree helper, so that a buffer that could not be built is told
  // apart from a value that was refused.
  if (!content) return {false, "unparsed: " + content.error().message};
  Value v(o);
  rec::ReadError e;
  if (!rec::read_content(*o, *content, v.p, e)) return {false, e.message};
  return {true, v.text()};
}

// Picks the accessor by kind, because a description is either a record or, in the other branch,
// taken to be an enumeration. The name goes into failure traces and also into expected messages
// such as `expected struct BonePose with 4 elements`, so it must be the name the readers print.
std::string type_name(const rec::TypeOps* o) {
  return std::string(o->kind == rec::Kind::Record ? o->record().name : o->enumeration().name);
}

// One input read from every source. `expected` is the compact text written back, or with
// `fails` the reader's message. A source whose message differs by design has its own text;
// `no_tree` marks inputs a tree cannot hold (a key given twice).
struct Case {
  // The three leading members have no defaults and the rest do, so a row may stop after the
  // expected text and be a succeeding case. Rows are filled by position, which makes the order of
  // these members part of how the tables are written.
  const rec::TypeOps* type;
  // A view, not a copy. The tables point it at string literals, which live for the whole run; a
  // row built from a temporary string is valid only within the same full expression.
  std::string_view input;
  std::string_view expected;
  // Switches the meaning of `expected` from written text to message, and with it the whole branch
  // that `check` takes.
  bool fails = false;
  // Empty means that the text reader gives the same message as `expected`. It is needed where that
  // reader stops on syntax instead: for `[@,0,30,null,1]` against a four-element record it says
  // `trailing characters`, while the tree reader counts five elements.
  std::string_view text_message{};
  // Empty means `expected`, after the rewrite of null. The same five-element input needs it,
  // because the content reader says `invalid length 5, expected 4 elements in sequence` where the
  // tree reader says `expected fewer elements in array`.
  std::string_view content_message{};
  // Looked at only for failing cases. A succeeding case is read from a tree in any event, so the
  // flag has no effect there.
  bool no_tree = false;
};

// Leaves the trailing members at their defaults, so the case is one that reads. The result keeps
// views of both arguments: with a temporary string, pass it straight on to `check` and do not
// store it.
Case ok(const rec::TypeOps* t, std::string_view in, std::string_view out) { return {t, in, out}; }
// For the common failure where the three sources agree apart from the text position and the naming
// of null. Rows that need their own text or content message, or `no_tree`, are written out as
// plain braces instead.
Case bad(const rec::TypeOps* t, std::string_view in, std::string_view message) {
  return {t, in, message, true};
}

// Runs one case through the three sources. A good input must give the same text from each, survive
// a second round and match the tree writer; a bad one must give the expected message from each
// source that can hold it. The checks are mostly non-fatal, so one failing source does not hide
// the results of the others.
void check(const Case& c) {
  const std::string input = with_ids(c.input);
  const std::string expected = with_ids(c.expected);
  // Attached to each failure until the function returns. The type name is needed beside the input
  // because many records are given the same `{}` and `[]`.
  SCOPED_TRACE(type_name(c.type) + " " + input);
  const Outcome text = from_text(c.type, input);
  // Text and content are read before the branch because both outcomes are needed either way. The
  // tree is read later, inside each branch, as failing cases may exclude it.
  const Outcome content = from_content(c.type, input);
  if (!c.fails) {
    // On failure the outcome's text is the reader's message, so streaming it shows why a good
    // input was refused. The comparison that follows still runs and then shows that message
    // against the expected text.
    EXPECT_TRUE(text.ok) << text.text;
    EXPECT_EQ(text.text, expected);
    EXPECT_TRUE(content.ok) << content.text;
    EXPECT_EQ(content.text, expected);
    const Outcome tree = from_tree(c.type, input);
    EXPECT_TRUE(tree.ok) << tree.text;
    EXPECT_EQ(tree.text, expected);
    // What was written reads back as the same value.
    const Outcome again = from_text(c.type, expected);
    // Makes the expected text a fixed point. An input may leave keys out or write 30 for a float,
    // but its output, with `30.0` and the filled-in defaults, must read and be written again
    // without a change.
    EXPECT_TRUE(again.ok) << again.text;
    EXPECT_EQ(again.text, expected);
    // The tree writer holds the same members, keys sorted.
    Value v(c.type);
    rec::ReadError e;
    // Stops here on failure, as writing a half-read value would only add noise. In a helper the
    // assertion leaves just this function, so the loop that called it goes on to its next case.
    ASSERT_TRUE(rec::read_text(*c.type, input, v.p, e)) << e.message;
    json written;
    rec::write_tree(*c.type, v.p, written);
    // The expected text lists members in the record's order, while a tree keeps its keys sorted.
    // Parsing that text and dumping both sides puts them in one order. Texts are compared rather
    // than trees because JSON equality in this library takes 2 and 2.0 as the same number.
    EXPECT_EQ(rec::dump_json(written), rec::dump_json(*rec::parse_json(expected)));
    return;
  }
  // An override is taken as it stands: unlike `expected`, it does not go through `with_ids`, so an
  // "@" in it would stay an "@".
  const std::string text_message = c.text_message.empty() ? expected : std::string(c.text_message);
  EXPECT_FALSE(text.ok);
  // The suffix anchors the end of the message, so `expected u16` followed by more words would not
  // match. The line and column after it are left open, so cases need not count characters.
  EXPECT_TRUE(text.text.starts_with(text_message + " at line ")) << text.text;
  // Buffered content names a null "unit value".
  std::string content_message =
      c.content_message.empty() ? expected : std::string(c.content_message);
  // The 18 characters are `invalid type: null`; the comma is searched for but stays in place. So
  // `invalid type: null, expected u16` becomes `invalid type: unit value, expected u16`, and
  // messages without that phrase are left alone. A change to the searched phrase needs the count
  // changed with it.
  if (const auto at = content_message.find("invalid type: null,"); at != std::string::npos)
    content_message.replace(at, 18, "invalid type: unit value");
  EXPECT_FALSE(content.ok);
  // Compared in full, because this source no longer has the characters and its messages carry no
  // position to skip.
  EXPECT_EQ(content.text, content_message);
  if (!c.no_tree) {
    const Outcome tree = from_tree(c.type, input);
    EXPECT_FALSE(tree.ok);
    // The tree reader has no override of its own: `expected` is its message, word for word and
    // with null still called null. When sources differ, the tree's wording therefore goes into
    // `expected` and the others into their own members.
    EXPECT_EQ(tree.text, expected);
  }
}

// Keeps table rows short and turns a C++ type into a plain pointer, so records of unrelated types
// can stand in one array and be handled by one loop.
template <class T>
constexpr const rec::TypeOps* of() {
  return rec::ops<T>();
}

// ---- what must be given, in object and array form ----

// The first required key, and the array form's length with the first position that must be
// filled (none: an empty array reads).
struct Shape {
  const rec::TypeOps* type;
  // Must be the key that the reader reports first for `{}`. For BonePose, which also needs `bone`,
  // it is `clip_id`, as the missing keys are reported in the record's order.
  std::string_view first_required;  // empty: {} reads
  // The full length of the array form, counting optional positions too, since the message states
  // it: `with 5 elements` for ClipSplit although an object needs just `clip_id`. Zero marks a
  // record that refuses arrays altogether.
  std::size_t elements;             // 0: objects only
  // The array form is stricter than the object form for some members, so this is kept apart from
  // the required key. It is usually 0; for ClipAddCode it is 4, because the four positions before
  // `start` may be missing. It is not read when `elements` is 0.
  int first_position;               // -1: [] reads
};

// Gives each record the two emptiest inputs, `{}` and `[]`, and builds the expected result from
// its row. Either the input reads, and must then equal a freshly created value, or it fails with a
// message made from the row's key, position and length.
TEST(ClipArgsB, RequiredKeysAndArrayLengths) {
  using namespace cl;
  // A new record needs one row, with its length equal to the number of positions in the array
  // form. Adding, removing or moving a member of an existing record changes its row, since lengths
  // and first positions appear literally in the messages.
  const Shape shapes[] = {
      {of<skeleton::ClipSetSkeleton>(), "clip_id", 2, 0},
      {of<skeleton::BonePose>(), "clip_id", 4, 0},
      {of<skeleton::BoneIk>(), "clip_id", 5, 0},
      {of<skeleton::SkeletonBind>(), "clip_id", 3, 0},
      {of<clip_set_pivot::ClipSetPivot>(), "clip_id", 3, 0},
      {of<focus_layer::FocusLayerAdd>(), "", 4, -1},
      {of<path_anim::MotionPathSet>(), "clip_ids", 11, 0},
      {of<path_anim::ShapeTrimSet>(), "clip_ids", 6, 0},
      {of<path_anim::ShapeDrawOnApply>(), "clip_ids", 4, 0},
      {of<path_anim::TextPathSet>(), "clip_ids", 16, 0},
      {of<clips_nudge::ClipsNudge>(), "clip_ids", 3, 0},
      {of<clip_trim::ClipTrim>(), "clip_id", 3, 0},
      {of<clip_split::ClipSplit>(), "clip_id", 5, 0},
      {of<clip_set_motion_blur::ClipSetMotionBlur>(), "clip_ids", 2, 0},
      {of<clip_set_speed::ClipSetSpeed>(), "clip_ids", 2, 0},
      {of<clip_set_speed::ClipSetSlowMotion>(), "clip_ids", 2, 0},
      {of<clip_set_speed::ClipSetStabilize>(), "clip_ids", 4, 0},
      {of<magnifier::MagnifierAdd>(), "start", 0, 0},
      {of<magnifier::MagnifierSet>(), "clip_id", 0, 0},
      {of<clip_set_privacy::ClipSetPrivacy>(), "clip_ids", 3, 0},
      {of<clip_set_speed::ClipSetLensCorrection>(), "clip_ids", 2, 0},
      {of<clip_set_speed::ClipSetEnhance>(), "clip_ids", 2, 0},
      {of<clip_set_speed_curve::ClipSetSpeedCurve>(), "clip_id", 2, 0},
      {of<clip_set_parent::ClipSetParent>(), "clip_ids", 2, 0},
      {of<clip_set_lut::ClipSetLut>(), "clip_ids", 2, 0},
      {of<clip_set_lut::ClipSetColorKey>(), "clip_id", 2, 0},
      {of<clip_set_lut::ColorLayerAdd>(), "", 5, -1},
      {of<film_layer::FilmLayerAdd>(), "look", 6, 0},
      {of<film_layer::FilmLayerSet>(), "clip_id", 4, 0},
      {of<effect_layer::EffectLayerAdd>(), "effect", 9, 0},
      {of<effect_layer::EffectLayerSet>(), "clip_id", 6, 0},
      {of<clip_set_mask::ClipSetMask>(), "clip_ids", 2, 0},
      {of<clip_set_masks::ClipSetMasks>(), "clip_id", 2, 0},
      {of<clip_sound::ClipSetBalance>(), "clip_ids", 3, 0},
      {of<clip_sound::ClipSetVoice>(), "clip_ids", 2, 0},
      {of<clip_sound::ClipSetSpace>(), "clip_ids", 2, 0},
      {of<clip_sound::ClipSetCrossfade>(), "clip_ids", 2, 0},
      {of<clip_set_transition::ClipSetTransition>(), "clip_id", 11, 0},
      {of<group_layout::ClipGroupLayout>(), "group_id", 2, 0},
      {of<group_layout::ClipSetPin>(), "clip_ids", 2, 0},
      {of<group_layout::ClipSetSizing>(), "clip_ids", 2, 0},
      {of<icon_layer::ClipAddIcon>(), "icon", 7, 0},
      {of<sticker_layer::ClipAddSticker>(), "sticker", 4, 0},
      {of<emoji_layer::ClipAddEmoji>(), "emoji", 11, 0},
      {of<emoji_layer::ClipSetEmoji>(), "clip_id", 9, 0},
      {of<sticker_layer::ClipAddLine>(), "line", 6, 0},
      {of<keyframes::KeyframeSet>(), "clip_ids", 3, 0},
      {of<keyframes::KeyframesRetime>(), "", 7, -1},
      {of<shape_morph::ShapeMorphSet>(), "clip_id", 2, 0},
      {of<keyframes::ClipSetExpressions>(), "clip_ids", 2, 0},
      {of<keyframes::ClipReset>(), "clip_ids", 4, 0},
      {of<keyframes::KeyframeAdd>(), "clip_id", 5, 0},
      {of<keyframes::KeyframeDelete>(), "clip_id", 3, 0},
      {of<shapes_combine::ShapesCombine>(), "clip_ids", 2, 0},
      {of<code_layer::ClipAddCode>(), "start", 8, 4},
      {of<code_layer::CodeEdit>(), "clip_id", 4, 0},
      {of<edit_split_audio::EditSplitAudio>(), "clip_id", 3, 0},
      {of<prop_lock::PropLock>(), "clip_ids", 5, 0},
      {of<motion_tools::KeyframeLock>(), "clip_ids", 3, 0},
      {of<motion_tools::RepeaterSet>(), "clip_ids", 9, 0},
      {of<motion_tools::ClipSetMatte>(), "clip_ids", 3, 0},
      {of<motion_tools::StaggerApply>(), "clip_ids", 5, 0},
  };
  // The rows are independent: nothing is carried from one to the next, so their order is free.
  for (std::size_t i = 0; i < std::size(shapes); ++i) {
    const Shape& s = shapes[i];
    const std::string name = type_name(s.type);
    if (s.first_required.empty()) {
      // A record with no required key must read from `{}` to exactly the value that `create`
      // gives, so defaults set by the reader and by the type cannot drift apart. The temporary
      // string lives until `check` returns, which is long enough for the view held in the case.
      check(ok(s.type, "{}", Value(s.type).text()));
    } else {
      check(bad(s.type, "{}", "missing field `" + std::string(s.first_required) + "`"));
    }
    // Tested before the position, because the magnifier rows hold 0 there, which would otherwise
    // be taken as a missing first element. Those records take the lens keys in among their own and
    // are read from objects only.
    if (s.elements == 0) {
      check(bad(s.type, "[]", "invalid type: sequence, expected struct " + name));
    } else if (s.first_position < 0) {
      // As with `{}`, an empty array must give the default value. FocusLayerAdd, ColorLayerAdd and
      // KeyframesRetime are the rows that come here.
      check(ok(s.type, "[]", Value(s.type).text()));
    } else {
      // The reported length is the index of the first position that could not be filled, not the
      // number of elements given. For ClipAddCode `[]` thus gives `invalid length 4, expected
      // struct ClipAddCode with 8 elements`, though the array is empty.
      check(bad(s.type, "[]",
                "invalid length " + std::to_string(s.first_position) + ", expected struct " + name +
                    " with " + std::to_string(s.elements) + " elements"));
    }
  }
}

// ---- reading and writing back ----

// Each input holds at most one fault, so that every source reports the same one.
TEST(ClipArgsB, ReadFromEverySourceAndWrittenBack) {
  using namespace cl;
  // What the tree reader says when an enumeration that must be given is null. The content reader's
  // form follows from the rewrite in `check`, but the text reader stops at the word itself with
  // `expected value`, so rows using this also set `text_message`.
  constexpr std::string_view enum_null = "invalid type: null, expected string or map";
  // Rules the rows pin down: unknown keys are skipped (`label`), keys may come in any order, an
  // integer fills a float (30 becomes 30.0), but a float never fills an integer, not even 2.0.
  // Null is accepted for optional members and refused for ones with a plain default, such as
  // `columns`. An absent optional is written as null in some records and left out in others. In
  // array form `[@]` can fail where `{"clip_id":@}` reads, since position 1 of ClipSetSkeleton
  // must be present, even if null.
  const Case cases[] = {
      // rig
      ok(of<skeleton::ClipSetSkeleton>(), R"({"clip_id":@})", R"({"clip_id":@,"skeleton":null})"),
      ok(of<skeleton::ClipSetSkeleton>(), R"({"clip_id":@,"skeleton":null,"label":1})",
         R"({"clip_id":@,"skeleton":null})"),
      ok(of<skeleton::ClipSetSkeleton>(), R"([@,null])", R"({"clip_id":@,"skeleton":null})"),
      bad(of<skeleton::ClipSetSkeleton>(), R"([@])",
          "invalid length 1, expected struct ClipSetSkeleton with 2 elements"),
      ok(of<skeleton::BonePose>(), R"({"clip_id":@,"bone":0,"angle":30})",
         R"({"clip_id":@,"bone":0,"angle":30.0,"time":null})"),
      ok(of<skeleton::BonePose>(), R"({"time":null,"angle":-12.5,"bone":3,"clip_id":@})",
         R"({"clip_id":@,"bone":3,"angle":-12.5,"time":null})"),
      ok(of<skeleton::BonePose>(), R"([@,1,2,250000])",
         R"({"clip_id":@,"bone":1,"angle":2.0,"time":250000})"),
      bad(of<skeleton::BonePose>(), R"({"clip_id":@,"bone":-1,"angle":30})",
          "invalid value: integer `-1`, expected u16"),
      bad(of<skeleton::BonePose>(), R"({"clip_id":@,"bone":70000,"angle":30})",
          "invalid value: integer `70000`, expected u16"),
      bad(of<skeleton::BonePose>(), R"({"clip_id":@,"bone":2.0,"angle":30})",
          "invalid type: floating point `2.0`, expected u16"),
      bad(of<skeleton::BonePose>(), R"({"clip_id":@})", "missing field `bone`"),
      bad(of<skeleton::BonePose>(), R"({"clip_id":"not an id","bone":0,"angle":0})",
          "UUID parsing failed: invalid character: found `n` at 0"),
      {of<skeleton::BonePose>(), R"([@,0,30,null,1])",
       "invalid length 5, expected fewer elements in array", true, "trailing characters",
       "invalid length 5, expected 4 elements in sequence"},
      ok(of<skeleton::BoneIk>(), R"({"clip_id":@,"bone":1,"target":[0.5,1.25]})",
         R"({"clip_id":@,"bone":1,"target":[0.5,1.25],"bend":1.0,"time":null})"),
      ok(of<skeleton::BoneIk>(), R"([@,1,[0.5,1.25],-1])",
         R"({"clip_id":@,"bone":1,"target":[0.5,1.25],"bend":-1.0,"time":null})"),
      bad(of<skeleton::BoneIk>(), R"([@,1])",
          "invalid length 2, expected struct BoneIk with 5 elements"),
      bad(of<skeleton::BoneIk>(), R"({"clip_id":@,"bone":1,"target":[0.5,1.25],"bend":null})",
          "invalid type: null, expected f32"),
      bad(of<skeleton::BoneIk>(), R"({"clip_id":@,"bone":1,"target":[0.5]})",
          "invalid length 1, expected an array of length 2"),
      ok(of<skeleton::SkeletonBind>(), R"({"clip_id":@})",
         R"({"clip_id":@,"columns":16,"rows":16})"),
      ok(of<skeleton::SkeletonBind>(), R"([@,8])", R"({"clip_id":@,"columns":8,"rows":16})"),
      bad(of<skeleton::SkeletonBind>(), R"({"clip_id":@,"columns":null})",
          "invalid type: null, expected u16"),
      // pivot, focus layer
      ok(of<clip_set_pivot::ClipSetPivot>(), R"({"clip_id":@,"pivot":[0.5,0]})",
         R"({"clip_id":@,"pivot":[0.5,0.0],"time":null})"),
      ok(of<clip_set_pivot::ClipSetPivot>(), R"([@,[0,1]])",
         R"({"clip_id":@,"pivot":[0.0,1.0],"time":null})"),
      bad(of<clip_set_pivot::ClipSetPivot>(), R"([@])",
          "invalid length 1, expected struct ClipSetPivot with 3 elements"),
      bad(of<clip_set_pivot::ClipSetPivot>(), R"({"clip_id":@,"pivot":null})",
          "invalid type: null, expected an array of length 2"),
      ok(of<focus_layer::FocusLayerAdd>(), R"({"start":null,"focus":null,"above":@})",
         R"({"above":@})"),
      ok(of<focus_layer::FocusLayerAdd>(), R"([5,10])", R"({"start":5,"duration":10})"),
      bad(of<focus_layer::FocusLayerAdd>(), R"({"start":1.5})",
          "invalid type: floating point `1.5`, expected i64"),
      // path animation
      ok(of<path_anim::MotionPathSet>(), R"({"clip_ids":[@],"repeat":null})",
         R"({"clip_ids":[@]})"),
      ok(of<path_anim::MotionPathSet>(),
         R"({"clip_ids":[],"points":[{"x":0,"y":0},{"x":1,"y":1}],"closed":true,"smooth":false,)"
         R"("easing":"linear","repeat":"ping_pong","remove":true})",
         R"({"clip_ids":[],"points":[{"x":0.0,"y":0.0},{"x":1.0,"y":1.0}],"closed":true,)"
         R"("smooth":false,"easing":"linear","repeat":"ping_pong","remove":true})"),
      bad(of<path_anim::MotionPathSet>(), R"({"clip_ids":[],"remove":null})",
          "invalid type: null, expected a boolean"),
      bad(of<path_anim::ShapeTrimSet>(), R"({"clip_ids":[],"order":"one by one"})",
          "unknown variant `one by one`, expected `together` or `one_by_one`"),
      ok(of<path_anim::ShapeTrimSet>(), R"({"clip_ids":[],"start":0.25,"order":"one_by_one"})",
         R"({"clip_ids":[],"start":0.25,"order":"one_by_one"})"),
      ok(of<path_anim::ShapeDrawOnApply>(), R"({"clip_ids":[],"style":"write_on"})",
         R"({"clip_ids":[],"style":"write_on"})"),
      ok(of<path_anim::ShapeDrawOnApply>(), R"([[],"draw_off",800000])",
         R"({"clip_ids":[],"style":"draw_off","duration":800000})"),
      bad(of<path_anim::ShapeDrawOnApply>(), R"({"clip_ids":[]})", "missing field `style`"),
      bad(of<path_anim::ShapeDrawOnApply>(), R"([[]])",
          "invalid length 1, expected struct ShapeDrawOnApply with 4 elements"),
      bad(of<path_anim::ShapeDrawOnApply>(), R"({"clip_ids":[],"style":"Draw_on"})",
          "unknown variant `Draw_on`, expected one of `draw_on`, `write_on`, `draw_on_fade`, "
          "`draw_off`"),
      ok(of<path_anim::TextPathSet>(), R"({"clip_ids":[]})", R"({"clip_ids":[]})"),
      ok(of<path_anim::TextPathSet>(),
         R"({"clip_ids":[],"shape":"path","d":"M0 0 L10 0","view_box":[0,0,100,50],)"
         R"("side":"below","path_color":""})",
         R"({"clip_ids":[],"shape":"path","d":"M0 0 L10 0","view_box":[0.0,0.0,100.0,50.0],)"
         R"("side":"below","path_color":""})"),
      bad(of<path_anim::TextPathSet>(), R"({"clip_ids":[],"view_box":[0,0,100]})",
          "invalid length 3, expected an array of length 4"),
      bad(of<path_anim::TextPathSet>(), R"({"clip_ids":[],"side":"left"})",
          "unknown variant `left`, expected `above` or `below`"),
      // nudge, trim, split
      ok(of<clips_nudge::ClipsNudge>(), R"({"clip_ids":[@]})",
         R"({"clip_ids":[@],"dx":0.0,"dy":0.0})"),
      ok(of<clips_nudge::ClipsNudge>(), R"([[],-0.25])", R"({"clip_ids":[],"dx":-0.25,"dy":0.0})"),
      ok(of<clip_trim::ClipTrim>(), R"({"clip_id":@,"edge":"end","to":5})",
         R"({"clip_id":@,"edge":"end","to":5})"),
      bad(of<clip_trim::ClipTrim>(), R"({"clip_id":@,"edge":"middle","to":5})",
          "unknown variant `middle`, expected `start` or `end`"),
      ok(of<clip_split::ClipSplit>(), R"({"clip_id":@})", R"({"clip_id":@,"at":0,"linked":false})"),
      ok(of<clip_split::ClipSplit>(), R"({"clip_id":@,"fraction":0.5,"linked":true,"partners":[]})",
         R"({"clip_id":@,"at":0,"fraction":0.5,"linked":true,"partners":[]})"),
      ok(of<clip_split::ClipSplit>(), R"([@,-5,null,false,null])",
         R"({"clip_id":@,"at":-5,"linked":false})"),
      // playback
      ok(of<clip_set_motion_blur::ClipSetMotionBlur>(),
         R"({"clip_ids":[],"motion_blur":{"on":true,"shutter_deg":180}})",
         R"({"clip_ids":[],"motion_blur":{"on":true,"shutter_deg":180}})"),
      ok(of<clip_set_motion_blur::ClipSetMotionBlur>(), R"({"clip_ids":[]})",
         R"({"clip_ids":[],"motion_blur":null})"),
      bad(of<clip_set_motion_blur::ClipSetMotionBlur>(), R"([[]])",
          "invalid length 1, expected struct ClipSetMotionBlur with 2 elements"),
      ok(of<clip_set_speed::ClipSetSpeed>(), R"({"clip_ids":[@],"speed":2,"fast":true})",
         R"({"clip_ids":[@],"speed":2.0})"),
      ok(of<clip_set_speed::ClipSetSpeed>(), R"([[],2])", R"({"clip_ids":[],"speed":2.0})"),
      bad(of<clip_set_speed::ClipSetSpeed>(), R"({"speed":2})", "missing field `clip_ids`"),
      bad(of<clip_set_speed::ClipSetSpeed>(), R"([[]])",
          "invalid length 1, expected struct ClipSetSpeed with 2 elements"),
      bad(of<clip_set_speed::ClipSetSpeed>(), R"([[],null])", "invalid type: null, expected f32"),
      {of<clip_set_speed::ClipSetSpeed>(), R"([[],2,3])",
       "invalid length 3, expected fewer elements in array", true, "trailing characters",
       "invalid length 3, expected 2 elements in sequence"},
      ok(of<clip_set_speed::ClipSetSlowMotion>(), R"({"clip_ids":[],"slow_motion":"smooth"})",
         R"({"clip_ids":[],"slow_motion":"smooth"})"),
      {of<clip_set_speed::ClipSetSlowMotion>(), R"({"clip_ids":[],"slow_motion":null})", enum_null,
       true, "expected value"},
      ok(of<clip_set_speed::ClipSetStabilize>(), R"({"clip_ids":[]})",
         R"({"clip_ids":[],"strength":null})"),
      ok(of<clip_set_speed::ClipSetStabilize>(), R"([[],null])",
         R"({"clip_ids":[],"strength":null})"),
      ok(of<clip_set_speed::ClipSetStabilize>(),
         R"({"clip_ids":[],"strength":0.5,"mode":"target",)"
         R"("target":{"region":[0.25,0.25,0.5,0.5],"at":1000}})",
         R"({"clip_ids":[],"strength":0.5,"mode":"target",)"
         R"("target":{"region":[0.25,0.25,0.5,0.5],"at":1000}})"),
      bad(of<clip_set_speed::ClipSetStabilize>(), R"([[]])",
          "invalid length 1, expected struct ClipSetStabilize with 4 elements"),
      ok(of<clip_set_speed::ClipSetLensCorrection>(), R"([[],null])",
         R"({"clip_ids":[],"amount":null})"),
      bad(of<clip_set_speed::ClipSetLensCorrection>(), R"([[]])",
          "invalid length 1, expected struct ClipSetLensCorrection with 2 elements"),
      ok(of<clip_set_speed::ClipSetEnhance>(), R"({"clip_ids":[],"amount":0.5})",
         R"({"clip_ids":[],"amount":0.5})"),
      bad(of<clip_set_speed::ClipSetEnhance>(), R"([[]])",
          "invalid length 1, expected struct ClipSetEnhance with 2 elements"),
      // magnifier: the lens keys stand beside the record's own
      ok(of<magnifier::MagnifierAdd>(), R"({"start":0,"zoom":2,"ring":"metal","extra":1})",
         R"({"start":0,"zoom":2.0,"ring":"metal"})"),
      ok(of<magnifier::MagnifierAdd>(),
         R"({"tint":"#8EC5FF","shape":"pill","start":7,"rect":{"x":0.125,"y":0.25,)"
         R"("width":0.5,"height":0.75},"look":"loupe","light_angle":-45})",
         R"({"start":7,"rect":{"x":0.125,"y":0.25,"width":0.5,"height":0.75},"look":"loupe",)"
         R"("shape":"pill","light_angle":-45.0,"tint":"#8EC5FF"})"),
      bad(of<magnifier::MagnifierAdd>(), R"({"start":0,"ring":"gold"})",
          "unknown variant `gold`, expected `none` or `metal`"),
      bad(of<magnifier::MagnifierAdd>(), R"({"start":0,"shape":"square"})",
          "unknown variant `square`, expected one of `circle`, `rounded`, `pill`"),
      bad(of<magnifier::MagnifierAdd>(), R"({"zoom":2})", "missing field `start`"),
      bad(of<magnifier::MagnifierAdd>(), R"([0])",
          "invalid type: sequence, expected struct MagnifierAdd"),
      ok(of<magnifier::MagnifierSet>(), R"({"clip_id":@,"source":null})",
         R"({"clip_id":@,"source":null})"),
      ok(of<magnifier::MagnifierSet>(), R"({"clip_id":@,"source":[0.25,0.75],"zoom":null})",
         R"({"clip_id":@,"source":[0.25,0.75]})"),
      ok(of<magnifier::MagnifierSet>(), R"({"clip_id":@,"look":"bubble"})",
         R"({"clip_id":@,"look":"bubble"})"),
      bad(of<magnifier::MagnifierSet>(), R"({"clip_id":@,"source":[0.5]})",
          "invalid length 1, expected an array of length 2"),
      {of<magnifier::MagnifierSet>(),
       R"({"clip_id":@,"zoom":2,"zoom":3})",
       "duplicate field `zoom`",
       true,
       {},
       {},
       true},
      {of<magnifier::MagnifierSet>(),
       R"({"clip_id":@,"look":"clear","look":"loupe"})",
       "duplicate field `look`",
       true,
       {},
       {},
       true},
      // privacy, speed curve, parent
      ok(of<clip_set_privacy::ClipSetPrivacy>(), R"({"clip_ids":[]})",
         R"({"clip_ids":[],"finds":null,"style":null})"),
      ok(of<clip_set_privacy::ClipSetPrivacy>(), R"({"clip_ids":[],"finds":[]})",
         R"({"clip_ids":[],"finds":[],"style":null})"),
      ok(of<clip_set_speed_curve::ClipSetSpeedCurve>(), R"([@,null])",
         R"({"clip_id":@,"curve":null})"),
      ok(of<clip_set_speed_curve::ClipSetSpeedCurve>(), R"([@,[]])", R"({"clip_id":@,"curve":{}})"),
      ok(of<clip_set_speed_curve::ClipSetSpeedCurve>(),
         R"({"clip_id":@,"curve":{"preset":"hero","points":null}})",
         R"({"clip_id":@,"curve":{"preset":"hero"}})"),
      bad(of<clip_set_speed_curve::ClipSetSpeedCurve>(), R"([@])",
          "invalid length 1, expected struct ClipSetSpeedCurve with 2 elements"),
      ok(of<clip_set_parent::ClipSetParent>(), R"({"clip_ids":[@]})",
         R"({"clip_ids":[@],"parent":null})"),
      ok(of<clip_set_parent::ClipSetParent>(), R"([[],@])", R"({"clip_ids":[],"parent":@})"),
      // colour
      ok(of<clip_set_lut::ClipSetLut>(), R"({"clip_ids":[],"lut":null})",
         R"({"clip_ids":[],"lut":null})"),
      ok(of<clip_set_lut::ClipSetColorKey>(), R"({"clip_id":@})", R"({"clip_id":@,"key":null})"),
      ok(of<clip_set_lut::ColorLayerAdd>(), R"({"start":1000000})",
         R"({"start":1000000,"duration":null,"grade":null,"lut":null,"key":null})"),
      // film and effect layers
      ok(of<film_layer::FilmLayerAdd>(), R"({"look":"grain","amount":0.5})",
         R"({"look":"grain","variant":null,"amount":0.5,"over":null,"start":null,)"
         R"("duration":null})"),
      ok(of<film_layer::FilmLayerAdd>(), R"({"look":"dust","variant":7})",
         R"({"look":"dust","variant":7,"amount":null,"over":null,"start":null,"duration":null})"),
      bad(of<film_layer::FilmLayerAdd>(), R"({"look":"grain","variant":300})",
          "invalid value: integer `300`, expected u8"),
      {of<film_layer::FilmLayerAdd>(), R"({"look":null})", enum_null, true, "expected value"},
      bad(of<film_layer::FilmLayerAdd>(), R"({"variant":1,"over":@})", "missing field `look`"),
      ok(of<film_layer::FilmLayerSet>(), R"({"clip_id":@,"look":null})",
         R"({"clip_id":@,"look":null,"variant":null,"amount":null})"),
      ok(of<effect_layer::EffectLayerAdd>(), R"({"effect":@,"target":"below"})",
         R"({"effect":@,"variant":null,"over":null,"target":"below","at":null,"start":null,)"
         R"("duration":null,"subject":null,"controls":null})"),
      ok(of<effect_layer::EffectLayerAdd>(), R"({"effect":@,"target":{"clip":@},"controls":[]})",
         R"({"effect":@,"variant":null,"over":null,"target":{"clip":@},"at":null,"start":null,)"
         R"("duration":null,"subject":null,"controls":[]})"),
      bad(of<effect_layer::EffectLayerAdd>(), R"({"effect":@,"target":"above"})",
          "unknown variant `above`, expected `clip` or `below`"),
      bad(of<effect_layer::EffectLayerAdd>(), R"({"over":@})", "missing field `effect`"),
      ok(of<effect_layer::EffectLayerSet>(), R"({"clip_id":@,"controls":[]})",
         R"({"clip_id":@,"effect":null,"variant":null,"target":null,"subject":null,)"
         R"("controls":[]})"),
      // masks
      ok(of<clip_set_mask::ClipSetMask>(), R"({"clip_ids":[],"mask":true})",
         R"({"clip_ids":[],"mask":true})"),
      bad(of<clip_set_mask::ClipSetMask>(), R"({"clip_ids":[]})", "missing field `mask`"),
      ok(of<clip_set_masks::ClipSetMasks>(), R"({"clip_id":@,"masks":[]})",
         R"({"clip_id":@,"masks":[]})"),
      bad(of<clip_set_masks::ClipSetMasks>(), R"({"clip_id":@})", "missing field `masks`"),
      // sound
      ok(of<clip_sound::ClipSetBalance>(), R"({"clip_ids":[],"channels":"mono"})",
         R"({"clip_ids":[],"balance":null,"channels":"mono"})"),
      ok(of<clip_sound::ClipSetVoice>(), R"({"clip_ids":[]})", R"({"clip_ids":[],"voice":null})"),
      bad(of<clip_sound::ClipSetVoice>(), R"([[]])",
          "invalid length 1, expected struct ClipSetVoice with 2 elements"),
      ok(of<clip_sound::ClipSetSpace>(), R"([[],null])", R"({"clip_ids":[],"space":null})"),
      bad(of<clip_sound::ClipSetCrossfade>(), R"({"clip_ids":[]})", "missing field `duration`"),
      ok(of<clip_sound::ClipSetCrossfade>(), R"([[],500000])",
         R"({"clip_ids":[],"duration":500000})"),
      // transition
      ok(of<clip_set_transition::ClipSetTransition>(), R"({"clip_id":@})",
         R"({"clip_id":@,"kind":null,"duration":null,"variant":null,"easing":null,"sound":null})"),
      ok(of<clip_set_transition::ClipSetTransition>(),
         R"({"clip_id":@,"kind":"speed_ramp","peak":6,"sound_with":"default"})",
         R"({"clip_id":@,"kind":"speed_ramp","duration":null,"variant":null,"easing":null,)"
         R"("sound":null,"peak":6.0,"sound_with":"default"})"),
      ok(of<clip_set_transition::ClipSetTransition>(),
         R"({"clip_id":@,"effect":@,"sound_with":{"media":@},"sound_offset":-1000000})",
         R"({"clip_id":@,"kind":null,"duration":null,"variant":null,"easing":null,)"
         R"("sound":null,"effect":@,"sound_with":{"media":@},"sound_offset":-1000000})"),
      bad(of<clip_set_transition::ClipSetTransition>(),
          R"({"clip_id":@,"sound_with":{"builtin":"no-such-sound"}})",
          "no built-in transition sound no-such-sound"),
      bad(of<clip_set_transition::ClipSetTransition>(), R"({"clip_id":@,"sound_with":"media"})",
          "invalid type: unit variant, expected newtype variant"),
      bad(of<clip_set_transition::ClipSetTransition>(), R"({"clip_id":@,"sound_with":"none"})",
          "unknown variant `none`, expected one of `default`, `builtin`, `media`"),
      // group layout, pin, sizing
      ok(of<group_layout::ClipGroupLayout>(), R"({"group_id":@,"layout":null})",
         R"({"group_id":@,"layout":null})"),
      ok(of<group_layout::ClipGroupLayout>(), R"({"group_id":@})",
         R"({"group_id":@,"layout":null})"),
      ok(of<group_layout::ClipSetPin>(), R"([[],null])", R"({"clip_ids":[],"pin":null})"),
      bad(of<group_layout::ClipSetPin>(), R"([[]])",
          "invalid length 1, expected struct ClipSetPin with 2 elements"),
      ok(of<group_layout::ClipSetSizing>(), R"({"clip_ids":[]})",
         R"({"clip_ids":[],"sizing":null})"),
      // layers from the catalogues
      ok(of<icon_layer::ClipAddIcon>(), R"({"icon":"rocket","start":0})",
         R"({"icon":"rocket","start":0,"duration":3000000,"rect":null,"color":null,)"
         R"("stroke_width":null,"fill":null})"),
      ok(of<icon_layer::ClipAddIcon>(),
         R"({"icon":"rocket","start":0,"rect":[0.125,0.25,0.5,0.75],"fill":""})",
         R"({"icon":"rocket","start":0,"duration":3000000,)"
         R"("rect":{"x":0.125,"y":0.25,"width":0.5,"height":0.75},"color":null,)"
         R"("stroke_width":null,"fill":""})"),
      bad(of<icon_layer::ClipAddIcon>(), R"({"icon":"rocket","start":0,"duration":null})",
          "invalid type: null, expected i64"),
      ok(of<sticker_layer::ClipAddSticker>(), R"({"sticker":"wow","start":5})",
         R"({"sticker":"wow","start":5,"duration":3000000,"rect":null})"),
      bad(of<sticker_layer::ClipAddSticker>(), R"({"sticker":"wow"})", "missing field `start`"),
      ok(of<sticker_layer::ClipAddLine>(), R"(["right",0])",
         R"({"line":"right","start":0,"duration":3000000,"rect":null,"color":null,)"
         R"("stroke_width":null})"),
      ok(of<emoji_layer::ClipAddEmoji>(), R"({"emoji":"fire","start":0})",
         R"({"emoji":"fire","look":null,"tone":null,"moving":false,"start":0,)"
         R"("duration":3000000,"rect":null,"turn":null,"blink":null,"motion":null,"speed":null})"),
      ok(of<emoji_layer::ClipAddEmoji>(),
         R"({"emoji":"waving-hand","look":"3d","tone":"medium_light","moving":true,"start":0})",
         R"({"emoji":"waving-hand","look":"3d","tone":"medium_light","moving":true,"start":0,)"
         R"("duration":3000000,"rect":null,"turn":null,"blink":null,"motion":null,"speed":null})"),
      bad(of<emoji_layer::ClipAddEmoji>(), R"({"emoji":"fire","start":0,"tone":"default"})",
          "unknown variant `default`, expected one of `light`, `medium_light`, `medium`, "
          "`medium_dark`, `dark`"),
      bad(of<emoji_layer::ClipAddEmoji>(), R"({"emoji":"fire","start":0,"look":"3D"})",
          "unknown variant `3D`, expected `3d` or `color`"),
      ok(of<emoji_layer::ClipSetEmoji>(), R"({"clip_id":@,"tone":"default","look":"color"})",
         R"({"clip_id":@,"emoji":null,"look":"color","tone":"default","moving":null,)"
         R"("turn":null,"blink":null,"motion":null,"speed":null})"),
      // keyframes
      ok(of<keyframes::KeyframeSet>(),
         R"({"clip_ids":[],"property":"x","keys":[{"time":0,"value":1}]})",
         R"({"clip_ids":[],"property":"x","keys":[{"time":0,"value":1.0,"easing":"ease_in_out"}]})"),
      ok(of<keyframes::KeyframeSet>(), R"([[],"opacity",[[5,0.5,"hold"]]])",
         R"({"clip_ids":[],"property":"opacity","keys":[{"time":5,"value":0.5,"easing":"hold"}]})"),
      bad(of<keyframes::KeyframeSet>(), R"({"clip_ids":[],"property":"x"})",
          "missing field `keys`"),
      ok(of<keyframes::KeyframesRetime>(), R"({"scale":2,"property":"y"})",
         R"({"clip_ids":[],"group_id":null,"scale":2.0,"shift":null,"from":null,"to":null,)"
         R"("property":"y"})"),
      ok(of<shape_morph::ShapeMorphSet>(), R"({"clip_id":@,"keys":[{"time":0,"path":"M0 0"}]})",
         R"({"clip_id":@,"keys":[{"time":0,"path":"M0 0","easing":"ease_in_out"}]})"),
      bad(of<shape_morph::ShapeMorphSet>(), R"({"clip_id":@,"keys":[{"time":0}]})",
          "missing field `path`"),
      ok(of<keyframes::ClipSetExpressions>(), R"({"clip_ids":[]})",
         R"({"clip_ids":[],"expressions":[]})"),
      ok(of<keyframes::ClipReset>(), R"({"clip_ids":[]})",
         R"({"clip_ids":[],"motion":true,"place":false,"parts":[]})"),
      ok(of<keyframes::ClipReset>(),
         R"({"clip_ids":[],"motion":false,"parts":["blur_ramp","sound"]})",
         R"({"clip_ids":[],"motion":false,"place":false,"parts":["blur_ramp","sound"]})"),
      bad(of<keyframes::ClipReset>(), R"({"clip_ids":[],"parts":["everything"]})",
          "unknown variant `everything`, expected one of `animation`, `keyframes`, `color`, "
          "`effects`, `bloom`, `focus`, `blur_ramp`, `motion_blur`, `masks`, `echo`, "
          "`material`, `background`, `frame`, `crop`, `fades`, `sound`"),
      ok(of<keyframes::KeyframeAdd>(), R"({"clip_id":@,"property":"opacity","time":0,"value":0.5})",
         R"({"clip_id":@,"property":"opacity","time":0,"value":0.5,"easing":"ease_in_out"})"),
      bad(of<keyframes::KeyframeDelete>(), R"({"clip_id":@,"property":"x"})",
          "missing field `time`"),
      // shapes and code layers
      ok(of<shapes_combine::ShapesCombine>(), R"({"clip_ids":[],"op":"union"})",
         R"({"clip_ids":[],"op":"union"})"),
      bad(of<shapes_combine::ShapesCombine>(), R"({"clip_ids":[],"op":"merge"})",
          "unknown variant `merge`, expected one of `union`, `subtract`, `intersect`, "
          "`exclude`, `flatten`"),
      ok(of<code_layer::ClipAddCode>(), R"({"start":0})",
         R"({"html":null,"preset":null,"vars":{},"fields":[],"start":0,"duration":null,)"
         R"("rect":null,"name":null})"),
      ok(of<code_layer::ClipAddCode>(), R"([null,"counter",{"to":"99"},[],0])",
         R"({"html":null,"preset":"counter","vars":{"to":"99"},"fields":[],"start":0,)"
         R"("duration":null,"rect":null,"name":null})"),
      ok(of<code_layer::CodeEdit>(), R"({"clip_id":@,"vars":{"b":"2","a":""}})",
         R"({"clip_id":@,"html":null,"vars":{"a":"","b":"2"},"fields":null})"),
      bad(of<code_layer::CodeEdit>(), R"({"clip_id":@,"vars":{"a":1}})",
          "invalid type: integer `1`, expected a string"),
      ok(of<edit_split_audio::EditSplitAudio>(), R"({"clip_id":@,"kind":"x"})",
         R"({"clip_id":@,"kind":"x","lead":null})"),
      bad(of<edit_split_audio::EditSplitAudio>(), R"({"clip_id":@,"kind":"j","lead":0.5})",
          "invalid type: floating point `0.5`, expected i64"),
      bad(of<edit_split_audio::EditSplitAudio>(), R"({"clip_id":@})", "missing field `kind`"),
      // locks and motion tools
      ok(of<prop_lock::PropLock>(), R"({"clip_ids":[]})",
         R"({"clip_ids":[],"aspects":[],"locked":true,"note":null})"),
      ok(of<prop_lock::PropLock>(),
         R"({"clip_ids":[],"aspects":["structure"],"props":["position"],"locked":false})",
         R"({"clip_ids":[],"aspects":["structure"],"props":["position"],"locked":false,)"
         R"("note":null})"),
      bad(of<prop_lock::PropLock>(), R"({"clip_ids":[],"locked":null})",
          "invalid type: null, expected a boolean"),
      bad(of<prop_lock::PropLock>(), R"({"clip_ids":[],"aspects":null})",
          "invalid type: null, expected a sequence"),
      bad(of<prop_lock::PropLock>(), R"({"clip_ids":[],"aspects":["rotation"]})",
          "unknown variant `rotation`, expected one of `text`, `timing`, `geometry`, `style`, "
          "`brand`, `animation`, `media`, `audio`, `structure`, `project`"),
      ok(of<motion_tools::KeyframeLock>(), R"({"clip_ids":[],"keys":[]})",
         R"({"clip_ids":[],"keys":[],"locked":true})"),
      ok(of<motion_tools::KeyframeLock>(), R"({"clip_ids":[],"keys":null})",
         R"({"clip_ids":[],"locked":true})"),
      ok(of<motion_tools::KeyframeLock>(),
         R"({"clip_ids":[],"keys":[{"property":"x","time":40},["y",80]],"locked":false})",
         R"({"clip_ids":[],"keys":[{"property":"x","time":40},{"property":"y","time":80}],)"
         R"("locked":false})"),
      ok(of<motion_tools::RepeaterSet>(), R"({"clip_ids":[@]})", R"({"clip_ids":[@]})"),
      ok(of<motion_tools::RepeaterSet>(),
         R"({"clip_ids":[],"copies":12,"rotation":30,"order":"above","remove":false})",
         R"({"clip_ids":[],"copies":12.0,"rotation":30.0,"order":"above"})"),
      ok(of<motion_tools::RepeaterSet>(), R"({"clip_ids":[],"remove":true})",
         R"({"clip_ids":[],"remove":true})"),
      ok(of<motion_tools::ClipSetMatte>(), R"({"clip_ids":[]})", R"({"clip_ids":[],"mode":null})"),
      ok(of<motion_tools::ClipSetMatte>(), R"([[],"luma_inverted",@])",
         R"({"clip_ids":[],"mode":"luma_inverted","source":@})"),
      bad(of<motion_tools::ClipSetMatte>(), R"([[]])",
          "invalid length 1, expected struct ClipSetMatte with 3 elements"),
      ok(of<motion_tools::StaggerApply>(), R"({"clip_ids":[],"offset":100000})",
         R"({"clip_ids":[],"offset":100000,"order":"forward","seed":0,"by":"start"})"),
      ok(of<motion_tools::StaggerApply>(), R"([[],0,"random",7,"keys"])",
         R"({"clip_ids":[],"offset":0,"order":"random","seed":7,"by":"keys"})"),
      bad(of<motion_tools::StaggerApply>(), R"({"clip_ids":[],"offset":0,"by":"Keys"})",
          "unknown variant `Keys`, expected `start` or `keys`"),
      bad(of<motion_tools::StaggerApply>(), R"({"clip_ids":[],"offset":0,"seed":-1})",
          "invalid value: integer `-1`, expected u32"),
  };
  // A fatal failure inside `check` ends that case alone, so one run reports the state of the whole
  // table.
  for (const Case& c : cases) check(c);
}

// The built-in sound is named by its catalogue id and written back as it.
TEST(ClipArgsB, TransitionSoundFromTheCatalogue) {
  // Takes the id from the catalogue instead of writing one down, so the test holds whatever sounds
  // are listed. The opposite case, an id that is not listed, is in the table above and fails with
  // `no built-in transition sound`.
  const auto catalogue = qm_core::model::clip::transition_sound_catalogue();
  // Has to be fatal, since `front()` on an empty sequence is undefined.
  ASSERT_FALSE(catalogue.empty());
  const std::string id = catalogue.front().id;
  // The id is spliced in without escaping, so it must hold no quote or backslash, and no "@"
  // either, as the text still goes through `with_ids`. The named string outlives the call, which
  // the view in the case depends on.
  const std::string in = R"({"clip_id":@,"sound_with":{"builtin":")" + id + R"("}})";
  // Shows both ways of writing an absent member in one record: `kind` to `sound` appear as null,
  // while `effect`, `peak` and `sound_offset`, which are not given either, are left out.
  check(ok(rec::ops<cl::clip_set_transition::ClipSetTransition>(), in,
           R"({"clip_id":@,"kind":null,"duration":null,"variant":null,"easing":null,)"
           R"("sound":null,"sound_with":{"builtin":")" +
               id + R"("}})"));
}

// ---- schemas ----

json schema_of(const rec::TypeOps* o) {
  // Starts as a null value and is filled by the call. Callers keep the result const, and `[]` on a
  // const object needs the key to exist, so the tests ask `contains` first where a key may be
  // absent.
  json s;
  rec::root_schema(*o, s, {});
  return s;
}

// The JSON object iterates in sorted key order, so the result is alphabetical whatever order the
// types were met in. Lists compared with it must be sorted too.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// Walks the registered argument types rather than a list kept here, so a newly registered command
// is covered without touching the test. Each must describe itself and its properties in words.
TEST(ClipArgsBSchema, EveryRootNamesItsRecordAndCarriesItsText) {
  for (const rec::TypeOps* t : qm_core::commands::command_arg_types()) {
    // Asked for without looking at the kind, so the registered list must hold records and no
    // enumerations.
    const rec::RecordDesc& r = t->record();
    SCOPED_TRACE(std::string(r.name));
    const json s = schema_of(t);
    EXPECT_EQ(s["title"], std::string(r.name));
    EXPECT_EQ(s["$schema"], "https://json-schema.org/draft/2020-12/schema");
    EXPECT_EQ(s["type"], "object");
    // The record's text has to arrive whole, including line breaks, because the comparison is
    // exact.
    EXPECT_EQ(s["description"], std::string(r.description));
    // Agrees with the readers, which skip unknown keys: a schema that forbade them would refuse
    // input such as the `label` case that reads without error.
    EXPECT_FALSE(s.contains("additionalProperties"));
    // Also guards the loop, since indexing a const object by a key it lacks is undefined. The
    // checks above still apply to such a record.
    if (!s.contains("properties")) continue;  // a record without fields
    for (const auto& [key, property] : s["properties"].items())
      EXPECT_TRUE(property.contains("description")) << key;
  }
}

// Compares the schema with how reading treats an absent key. A member is required, or has a
// default that the schema states, or is optional with no default; ClipSplit shows the three with
// `clip_id`, `at` and `fraction`.
TEST(ClipArgsBSchema, RequiredKeysAndDefaults) {
  using namespace cl;
  struct Expect {
    const rec::TypeOps* type;
    // Listed in the record's order, not sorted, because the arrays are compared element by
    // element: BoneIk gives `clip_id`, `bone`, `target`.
    std::vector<std::string> required;                          // empty: no "required" at all
    // The value is JSON text and is parsed before use, so a string default carries its own quotes:
    // `"\"forward\""` and not `"forward"`.
    std::vector<std::pair<std::string, std::string>> defaults;  // key, JSON text
    // Keys that must exist and show no default. Both required and optional members fit here;
    // BoneIk's `time` may be left out, yet no value is announced for it.
    std::vector<std::string> without_default;
  };
  // The lists need not be complete: a key in none of them is simply not checked, as with
  // ClipAddIcon's `rect`. The row for ColorLayerAdd has three empty lists and so checks one thing,
  // that `required` is absent.
  const Expect expects[] = {
      {of<clip_split::ClipSplit>(),
       {"clip_id"},
       {{"at", "0"}, {"linked", "false"}},
       {"clip_id", "fraction", "partners"}},
      {of<skeleton::ClipSetSkeleton>(), {"clip_id"}, {}, {"skeleton"}},
      {of<skeleton::BoneIk>(), {"clip_id", "bone", "target"}, {{"bend", "1.0"}}, {"time"}},
      {of<skeleton::SkeletonBind>(), {"clip_id"}, {{"columns", "16"}, {"rows", "16"}}, {}},
      {of<path_anim::ShapeDrawOnApply>(), {"clip_ids", "style"}, {}, {"duration", "start"}},
      {of<path_anim::TextPathSet>(), {"clip_ids"}, {}, {"view_box", "points", "remove"}},
      {of<focus_layer::FocusLayerAdd>(), {}, {}, {"start", "duration", "above", "focus"}},
      {of<clip_set_lut::ColorLayerAdd>(), {}, {}, {}},
      {of<clip_set_speed::ClipSetStabilize>(), {"clip_ids"}, {}, {"strength", "mode"}},
      {of<clips_nudge::ClipsNudge>(), {"clip_ids"}, {{"dx", "0.0"}, {"dy", "0.0"}}, {}},
      {of<icon_layer::ClipAddIcon>(), {"icon", "start"}, {{"duration", "3000000"}}, {}},
      {of<emoji_layer::ClipAddEmoji>(),
       {"emoji", "start"},
       {{"moving", "false"}, {"duration", "3000000"}},
       {}},
      {of<keyframes::KeyframesRetime>(), {}, {{"clip_ids", "[]"}}, {}},
      {of<keyframes::KeyframeAdd>(),
       {"clip_id", "property", "time", "value"},
       {{"easing", "\"ease_in_out\""}},
       {}},
      {of<keyframes::ClipReset>(),
       {"clip_ids"},
       {{"motion", "true"}, {"place", "false"}, {"parts", "[]"}},
       {}},
      {of<code_layer::ClipAddCode>(), {"start"}, {{"vars", "{}"}, {"fields", "[]"}}, {}},
      {of<prop_lock::PropLock>(), {"clip_ids"}, {{"aspects", "[]"}, {"locked", "true"}}, {"props"}},
      {of<motion_tools::KeyframeLock>(), {"clip_ids"}, {{"locked", "true"}}, {"keys"}},
      {of<motion_tools::RepeaterSet>(), {"clip_ids"}, {}, {"copies", "order", "remove"}},
      {of<motion_tools::ClipSetMatte>(), {"clip_ids"}, {}, {"mode", "source"}},
      {of<motion_tools::StaggerApply>(),
       {"clip_ids", "offset"},
       {{"order", "\"forward\""}, {"seed", "0"}, {"by", "\"start\""}},
       {}},
      {of<clip_set_transition::ClipSetTransition>(),
       {"clip_id"},
       {},
       {"effect", "peak", "sound_with"}},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(type_name(e.type));
    const json s = schema_of(e.type);
    if (e.required.empty()) {
      // An empty `required` array would fail here, as the key itself must be missing. The streamed
      // part is evaluated only on failure, when the key is there to be indexed.
      EXPECT_FALSE(s.contains("required")) << s["required"].dump();
    } else {
      // The vector turns into a JSON array, and array equality depends on order and length, so an
      // extra required key fails as well as a missing one.
      EXPECT_EQ(s["required"], json(e.required));
    }
    for (const auto& [key, value] : e.defaults) {
      // Fatal, because the next line indexes `default` on a const object. It ends the whole test,
      // so the rows after it are not reached.
      ASSERT_TRUE(s["properties"][key].contains("default")) << key;
      // Values are compared, not spellings: numbers match by value, so the text `0.0` would also
      // match a default written as 0.
      EXPECT_EQ(s["properties"][key]["default"], *rec::parse_json(value)) << key;
    }
    for (const std::string& key : e.without_default) {
      // Comes first so that a misspelt or renamed key cannot pass as one that has no default.
      ASSERT_TRUE(s["properties"].contains(key)) << key;
      EXPECT_FALSE(s["properties"][key].contains("default")) << key;
    }
  }
}

// The lens keys are members of both magnifier records without a nested object around them. The
// schema must show the same: their keys among the record's own properties, their named types under
// `$defs`, and no definition for the group that brings them.
TEST(ClipArgsBSchema, MagnifiersTakeTheLensKeysInline) {
  const json add = schema_of(rec::ops<cl::magnifier::MagnifierAdd>());
  // The braces build a JSON array of one string, which is the form `required` has even for a
  // single key.
  EXPECT_EQ(add["required"], json({"start"}));
  // Counts the record's own keys and the lens keys together, so adding a lens key raises this
  // number and the one for MagnifierSet below.
  EXPECT_EQ(add["properties"].size(), 20u);
  // The counterpart of the inline keys: a definition by this name would mean that the group was
  // referenced as an object of its own.
  EXPECT_FALSE(add["$defs"].contains("LensChange"));
  EXPECT_TRUE(add["$defs"].contains("CanvasRect"));
  EXPECT_TRUE(add["$defs"].contains("LensShape"));
  // Two plain strings in braces stay an array; this library makes an object only when each element
  // is itself a pair that starts with a string. The type lists null because `source` may be null,
  // and the minimum of 2 goes with the reader's `expected an array of length 2`.
  EXPECT_EQ(add["properties"]["source"]["type"], json({"array", "null"}));
  EXPECT_EQ(add["properties"]["source"]["minItems"], 2);
  // An optional member of a named type is written as a choice, with the reference first and null
  // after it, so index 0 is the type itself.
  EXPECT_EQ(add["properties"]["ring"]["anyOf"][0]["$ref"], "#/$defs/LensRing");

  const json set = schema_of(rec::ops<cl::magnifier::MagnifierSet>());
  // Changing needs the clip and nothing else, while adding needs a start time; the lens keys are
  // optional in both.
  EXPECT_EQ(set["required"], json({"clip_id"}));
  EXPECT_EQ(set["properties"].size(), 18u);
  // Contains a line break in the middle of a sentence, which must reach the schema as it is and
  // not be folded into a space.
  EXPECT_EQ(set["description"],
            "Changes a Magnifier: `look` starts again from that look's values, `shape` changes "
            "its\noutline (circle, rounded, pill), and each value set changes just that one.");
  // The complete list, so a definition too many fails as well. CanvasRect is in the schema for
  // adding but not here, which shows that definitions are collected from what a record actually
  // uses.
  EXPECT_EQ(keys_of(set["$defs"]),
            (std::vector<std::string>{"ClipId", "LensLook", "LensRing", "LensShape"}));
}

// A named type is defined once under `$defs` and pointed to from where it is used. The checks
// cover nested types, nullable and plain references, and the order and wording of enumeration
// values.
TEST(ClipArgsBSchema, NamedTypesAreReferencedOnce) {
  const json skeleton = schema_of(rec::ops<cl::skeleton::ClipSetSkeleton>());
  // Holds types reached through others as well as those of the record itself, which has just
  // `clip_id` and `skeleton`. The list is exact and sorted, so a new type inside the skeleton has
  // to be added at its alphabetical place.
  EXPECT_EQ(keys_of(skeleton["$defs"]),
            (std::vector<std::string>{"Bone", "BoneKeyframe", "ClipId", "Easing", "Skeleton",
                                      "SkinMesh", "SkinVertex", "Time"}));
  // Compared as a whole, so both the order of the choices and their number count. The plain
  // `clip_id` below has its reference directly on the property, because null is not allowed there.
  EXPECT_EQ(skeleton["properties"]["skeleton"]["anyOf"],
            *rec::parse_json(R"([{"$ref": "#/$defs/Skeleton"}, {"type": "null"}])"));
  EXPECT_EQ(skeleton["properties"]["clip_id"]["$ref"], "#/$defs/ClipId");

  const json draw_on = schema_of(rec::ops<cl::path_anim::ShapeDrawOnApply>());
  // Refers into `draw_on` without copying, so that object must stay alive and unchanged while
  // `style` is used.
  const json& style = draw_on["$defs"]["DrawOnStyle"];
  EXPECT_EQ(style["description"], "A one-click draw-on.");
  // Fatal, since index 2 is read next. The values stand in the same order as in the reader's
  // message for an unknown style: `draw_on`, `write_on`, `draw_on_fade`, `draw_off`.
  ASSERT_EQ(style["oneOf"].size(), 4u);
  EXPECT_EQ(style["oneOf"][2]["const"], "draw_on_fade");

  const json reset = schema_of(rec::ops<cl::keyframes::ClipReset>());
  // The 16 parts are those listed in the reader's `unknown variant` message for `everything`;
  // counted from zero, `blur_ramp` is number 6. Inserting a part before it shifts the index that
  // follows.
  ASSERT_EQ(reset["$defs"]["ResetPart"]["oneOf"].size(), 16u);
  EXPECT_EQ(reset["$defs"]["ResetPart"]["oneOf"][6]["const"], "blur_ramp");

  const json stagger = schema_of(rec::ops<cl::motion_tools::StaggerApply>());
  // The enumeration has its own text, separate from that of the member using it, and it stays with
  // the definition.
  EXPECT_EQ(stagger["$defs"]["StaggerBy"]["description"],
            "How `stagger_apply` offsets the layers.");
  EXPECT_EQ(stagger["$defs"]["StaggerBy"]["oneOf"].size(), 2u);

  const json emoji = schema_of(rec::ops<cl::emoji_layer::ClipSetEmoji>());
  // Changing an emoji takes the tone as free text in the schema, unlike adding one. The reading
  // cases show the difference: `default` is accepted by ClipSetEmoji and refused by ClipAddEmoji,
  // whose tone is a closed enumeration.
  EXPECT_EQ(emoji["properties"]["tone"]["type"], json({"string", "null"}));
  const json add_emoji = schema_of(rec::ops<cl::emoji_layer::ClipAddEmoji>());
  EXPECT_EQ(add_emoji["properties"]["tone"]["anyOf"][0]["$ref"], "#/$defs/SkinTone");
  // The constant is the name used in JSON, which begins with a digit and so could not be a C++
  // identifier. It is case-sensitive: the reader refuses `3D`.
  EXPECT_EQ(add_emoji["$defs"]["EmojiLook"]["oneOf"][0]["const"], "3d");

  const json transition = schema_of(rec::ops<cl::clip_set_transition::ClipSetTransition>());
  // BuiltinSound is not a type of a member of the record; it is reached through the `builtin`
  // choice of SoundPick. Both need definitions for the references to resolve.
  EXPECT_TRUE(transition["$defs"].contains("SoundPick"));
  EXPECT_TRUE(transition["$defs"].contains("BuiltinSound"));
  // The sound may be left out, so the reference is one branch of a choice, as for the other
  // optional named types above.
  EXPECT_EQ(transition["properties"]["sound_with"]["anyOf"][0]["$ref"], "#/$defs/SoundPick");
}

}  // namespace commands_clip_args_b_test
