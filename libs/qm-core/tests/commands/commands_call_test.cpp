// The edit command envelope: reading from every source, writing, labels, the dispatch's answer
// for commands without a body, and the per-command schemas.
#include <unistd.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/command_types.hpp"
#include "qm/core/commands/command_variant.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "support/rec_test_support.hpp"

namespace qm_core::commands {
// Failures print the call as JSON text rather than as the bytes of a variant.
[[maybe_unused]] static void PrintTo(const CommandCall& call, std::ostream* os) {
  *os << rec::to_text(call);
}
}  // namespace qm_core::commands

namespace commands_call_test {

namespace rec = qm_core::rec;
namespace cmd = qm_core::commands;
using cmd::CommandCall;
using json = nlohmann::json;

// Every command with its undo label, in the fixed order.
constexpr std::pair<std::string_view, std::string_view> table[] = {
    {"clip_set_skeleton", "Set skeleton"},
    {"bone_pose", "Pose bone"},
    {"bone_ik", "Pose IK chain"},
    {"skeleton_bind", "Bind mesh"},
    {"clip_set_pivot", "Move pivot"},
    {"clip_set_follow", "Follow a target"},
    {"clip_set_blur_ramp", "Blur ramp"},
    {"clip_set_focus", "Focus"},
    {"clip_focus_pull", "Pull focus"},
    {"clip_focus_bake_follow", "Make focus keys"},
    {"focus_layer_add", "Add focus layer"},
    {"motion_path_set", "Motion path"},
    {"shape_trim_set", "Trim path"},
    {"shape_draw_on_apply", "Draw on"},
    {"text_path_set", "Text on a path"},
    {"clips_nudge", "Move layers"},
    {"project_repair", "Repair timeline lanes"},
    {"media_import", "Import media"},
    {"media_remove", "Remove unused media"},
    {"media_set_matte", "Remove background"},
    {"media_set_faces", "Follow face"},
    {"media_set_beats", "Find beats"},
    {"media_update_metadata", "Update media"},
    {"media_relink", "Relink media"},
    {"media_move", "Move to folder"},
    {"folder_create", "New folder"},
    {"folder_rename", "Rename folder"},
    {"folder_delete", "Delete folder"},
    {"clip_add_from_media", "Add clip"},
    {"clip_move", "Move clips"},
    {"clip_trim", "Trim clip"},
    {"clip_split", "Split clip"},
    {"clip_delete", "Delete clips"},
    {"clip_ripple_delete", "Ripple delete"},
    {"clip_duplicate", "Duplicate"},
    {"clip_extract_audio", "Extract audio"},
    {"clip_merge_audio", "Put audio back"},
    {"clip_modify", "Change clip"},
    {"clip_paste_properties", "Paste properties"},
    {"clip_replace_media", "Replace with media"},
    {"clip_set_motion_blur", "Motion blur"},
    {"clip_set_speed", "Change speed"},
    {"clip_set_slow_motion", "Slow motion"},
    {"clip_set_stabilize", "Stabilize"},
    {"magnifier_add", "Add magnifier"},
    {"magnifier_set", "Magnifier"},
    {"clip_set_privacy", "Privacy blur"},
    {"clip_set_effects_off", "Effects off"},
    {"clip_set_lens_correction", "Lens correction"},
    {"clip_set_enhance", "Enhance"},
    {"clip_set_speed_curve", "Speed curve"},
    {"clip_arrange", "Arrange"},
    {"lane_stack_set", "Reorder layers"},
    {"clip_set_volume", "Change volume"},
    {"clip_set_muted", "Mute clips"},
    {"clip_set_loop", "Loop clips"},
    {"clip_set_parent", "Link layers"},
    {"clip_set_fades", "Change fades"},
    {"clip_set_lut", "Change LUT"},
    {"clip_set_color_key", "Change selection"},
    {"color_layer_add", "Add color layer"},
    {"film_layer_add", "Add film look"},
    {"film_layer_set", "Film look"},
    {"clip_effect_apply", "Add effect"},
    {"clip_effect_update", "Effect"},
    {"clip_effect_clear", "Remove effect"},
    {"clip_set_retouch", "Retouch"},
    {"effect_layer_add", "Add effect"},
    {"effect_layer_set", "Effect"},
    {"clip_set_duck", "Change ducking"},
    {"clip_set_denoise", "Remove noise"},
    {"clip_set_device", "Device frame"},
    {"clip_set_animation", "Animation"},
    {"clip_set_mask", "Text as mask"},
    {"clip_set_masks", "Mask"},
    {"clip_set_pitch", "Change pitch"},
    {"clip_set_balance", "Change balance"},
    {"clip_set_voice", "Change voice sound"},
    {"clip_set_space", "Change reverb"},
    {"clip_set_crossfade", "Change crossfade"},
    {"clip_set_transition", "Transition"},
    {"transition_effect_add", "Add transition effect"},
    {"transition_effect_remove", "Remove transition effect"},
    {"transition_effect_edit", "Edit transition effect"},
    {"clip_effect_add", "Add clip effect"},
    {"clip_effect_remove", "Remove clip effect"},
    {"clip_effect_edit", "Edit clip effect"},
    {"clip_freeze_frame", "Freeze frame"},
    {"clip_group_create", "Group layers"},
    {"clip_group_add", "Add to group"},
    {"clip_group_leave", "Take out of group"},
    {"clip_ungroup", "Ungroup"},
    {"clip_group_rename", "Rename group"},
    {"clip_group_scale_contents", "Scale what's inside"},
    {"clip_group_depth", "Spread in depth"},
    {"camera_move_add", "Add camera move"},
    {"clip_group_layout", "Auto layout"},
    {"clip_group_set_motion", "Move group"},
    {"clip_group_keyframes", "Animate group"},
    {"clip_group_in_out", "In & Out"},
    {"clip_group_set_mask", "Group mask"},
    {"clip_group_set_masks", "Group mask"},
    {"clip_group_multicam", "Multicam"},
    {"multicam_switch", "Switch angle"},
    {"clip_set_bloom", "Bloom"},
    {"clip_set_material", "Material"},
    {"clip_group_trim", "Change group length"},
    {"clip_group_sync_copies", "Apply to all copies"},
    {"clip_set_pin", "Pin to canvas"},
    {"clip_set_sizing", "Set layer size"},
    {"clip_group_insert", "Add saved group"},
    {"clip_link", "Link clips"},
    {"clip_unlink", "Unlink clips"},
    {"clip_add_text", "Add text"},
    {"clip_add_shape", "Add shape"},
    {"clip_add_icon", "Add icon"},
    {"clip_add_sticker", "Add sticker"},
    {"clip_add_emoji", "Add emoji"},
    {"clip_set_emoji", "Change emoji"},
    {"clip_add_line", "Add line"},
    {"clip_add_generator", "Add generator"},
    {"clip_add_camera", "Add camera"},
    {"clip_add_light", "Add light"},
    {"recipe_add", "Add motion recipe"},
    {"preset_apply", "Add preset"},
    {"preset_variables_set", "Change values"},
    {"shot_graze_tour", "Add graze tour"},
    {"keyframe_set", "Animate"},
    {"keyframes_retime", "Retime animation"},
    {"shape_morph_set", "Shape keys"},
    {"clip_set_expressions", "Set expressions"},
    {"clip_reset", "Reset layer"},
    {"clip_media_shot", "Media shot"},
    {"keyframe_add", "Add keyframe"},
    {"keyframe_delete", "Delete keyframe"},
    {"project_set_background", "Change background"},
    {"project_set_aspect", "Change canvas size"},
    {"project_reformat", "Reformat canvas"},
    {"project_set_backdrop", "Change background"},
    {"project_set_motion_blur", "Motion blur"},
    {"project_set_presentation", "Presentation and mix"},
    {"project_set_template_use", "Record project template"},
    {"project_set_brand", "Change brand"},
    {"project_set_safe_zone", "Change safe zone"},
    {"project_set_cover", "Change cover"},
    {"project_set_watermark", "Change watermark"},
    {"project_note_add", "Add note"},
    {"project_note_edit", "Edit note"},
    {"project_note_remove", "Remove note"},
    {"timeline_remove_gaps", "Remove gaps"},
    {"lane_set_locked", "Lock lane"},
    {"lane_set_effects_off", "Effects off"},
    {"lane_set_hidden", "Hide lane"},
    {"lane_set_muted", "Mute lane"},
    {"lane_set_solo", "Solo lane"},
    {"lane_set_mix", "Change lane mix"},
    {"lane_set_collapsed", "Collapse lane"},
    {"lane_rename", "Rename layer"},
    {"marker_add", "Add marker"},
    {"marker_modify", "Edit marker"},
    {"marker_delete", "Delete markers"},
    {"zoom_add", "Add zoom"},
    {"zoom_modify", "Edit zoom"},
    {"zoom_delete", "Delete zooms"},
    {"zoom_split", "Add zoom step"},
    {"short_add", "Add short"},
    {"short_modify", "Edit short"},
    {"short_delete", "Delete shorts"},
    {"short_duplicate", "Duplicate short"},
    {"short_piece_add", "Add piece"},
    {"short_piece_modify", "Trim piece"},
    {"short_piece_split", "Split piece"},
    {"short_piece_remove", "Remove piece"},
    {"short_pieces_reorder", "Reorder pieces"},
    {"shorts_from_markers", "Shorts from markers"},
    {"play_area_set", "Set play area"},
    {"play_area_clear", "Clear play area"},
    {"timeline_set_beat", "Set beat"},
    {"transcript_set", "Set transcript"},
    {"transcript_word_set", "Fix word"},
    {"captions_generate", "Add captions"},
    {"caption_add", "Add caption"},
    {"captions_restyle", "Change caption style"},
    {"caption_edit", "Edit caption"},
    {"captions_retime", "Retime captions"},
    {"caption_split", "Split caption"},
    {"caption_merge", "Join captions"},
    {"shapes_combine", "Combine shapes"},
    {"clip_add_code", "Add code layer"},
    {"code_edit", "Edit code layer"},
    {"fillers_remove", "Remove fillers"},
    {"speech_cut", "Cut speech"},
    {"speech_restore", "Bring back words"},
    {"speech_move", "Move words"},
    {"clip_slip", "Slip clip"},
    {"clip_set_duration", "Set duration"},
    {"edit_roll", "Roll edit"},
    {"edit_split_audio", "J or L cut"},
    {"edit_slide", "Slide clip"},
    {"prop_lock", "Lock properties"},
    {"keyframe_lock", "Lock keyframes"},
    {"repeater_set", "Repeater"},
    {"clip_set_matte", "Track matte"},
    {"stagger_apply", "Stagger"},
};
// A command added to the list without a row here stops the build. This compares the counts; the
// order and the words are held by NamesAndLabelsFollowTheTable.
static_assert(std::size(table) == qm_core::commands::command_count);

// ---- helpers ----

// A call of command `index` with default arguments.
CommandCall default_call(std::size_t index) {
  // describe() gives access to the call as a variant whose alternative is picked at run time.
  // emplace replaces the record the call was made with by the default one at `index`, which has to
  // be below command_count. A command's index is its position in the table.
  CommandCall call;
  describe(&call).emplace(&call, index);
  return call;
}

// Builds a list such as "`clip_set_skeleton`, `bone_pose`" in table order. The refusal of an
// unknown name lists the names this way, so the table's order is part of those messages.
std::string all_names_quoted() {
  std::string s;
  for (const auto& [name, label] : table) {
    if (!s.empty()) s += ", ";
    s += "`" + std::string(name) + "`";
  }
  return s;
}

// `given` is quoted as it came, with its capitals and spaces, so a stray space shows up in the
// message.
std::string unknown_command(std::string_view given) {
  return "unknown variant `" + std::string(given) + "`, expected one of " + all_names_quoted();
}

// The reading of `text` from each source: "ok" or the message (the text's without position).
struct Outcomes {
  std::string text, tree, content;
};

template <class R>
std::string outcome(const R& r) {
  return r ? std::string("ok") : r.error().message;
}

// The text reader adds " at line N column M" to its errors, which the other two sources don't. It
// is cut off here so that one expected message can serve all three.
Outcomes read_outcomes(std::string_view text) {
  qm_test::Reads<CommandCall> r = qm_test::read_all<CommandCall>(text);
  Outcomes o{outcome(r.text), outcome(r.tree), outcome(r.content)};
  // rfind takes the last match, since a message may quote input that holds the same words. A
  // successful read is left as "ok".
  if (const auto at = o.text.rfind(" at line "); !r.text && at != std::string::npos)
    o.text.resize(at);
  return o;
}

struct ErrorCase {
  ErrorCase(std::string in, std::string m, std::string c = {})
      : input(std::move(in)), message(std::move(m)), content_message(std::move(c)) {}
  std::string input;
  std::string message;          // every source
  std::string content_message;  // buffered content, when it differs (its null is a "unit value")
};

// EXPECT keeps going after a mismatch, so one run shows which sources and which rows disagree. The
// input is printed because the rows have no names.
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    const Outcomes o = read_outcomes(c.input);
    EXPECT_EQ(o.text, c.message) << "text: " << c.input;
    EXPECT_EQ(o.tree, c.message) << "tree: " << c.input;
    EXPECT_EQ(o.content, c.content_message.empty() ? c.message : c.content_message)
        << "content: " << c.input;
  }
}

// ---- the list ----

TEST(CommandCallList, NamesAndLabelsFollowTheTable) {
  const auto names = cmd::command_names();
  // The loop reads the table and the names with the same index, so a difference in length has to
  // end the test here.
  ASSERT_EQ(names.size(), std::size(table));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(table[i].first);
    EXPECT_EQ(names[i], table[i].first);
    // Several views must agree at index i: the listed name, the default call's own index, name and
    // label, and the index found by looking the name up.
    const CommandCall call = default_call(i);
    ASSERT_EQ(call.index(), i);
    EXPECT_EQ(call.name(), table[i].first);
    EXPECT_EQ(call.label(), table[i].second);
    // The limit is 24 bytes, and "Remove transition effect" is exactly that long.
    EXPECT_LE(call.label().size(), 24u);
    auto found = CommandCall::index_of_name(table[i].first);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, i);
  }
  // These numbers are written out because the loop would still pass if the list and the table were
  // reordered together. A command put in before them shifts them, as it does the 31, 32 and 176
  // used as indices further down.
  EXPECT_EQ(default_call(37).label(), "Change clip");
  EXPECT_EQ(default_call(28).label(), "Add clip");
  // Shared labels do not name one command.
  EXPECT_EQ(default_call(63).label(), default_call(67).label());
}

TEST(CommandCallList, LabelsIgnoreTheArguments) {
  const CommandCall bare =
      qm_test::read_same<CommandCall>(R"({"command":"clip_delete","args":{"clip_ids":[]}})");
  const CommandCall full = qm_test::read_same<CommandCall>(
      R"({"command":"clip_delete","args":{"clip_ids":["00112233-4455-6677-8899-aabbccddeeff"]}})");
  // The two calls must differ in their arguments, or equal labels would not show that the
  // arguments are ignored.
  EXPECT_FALSE(bare == full);
  EXPECT_EQ(bare.label(), "Delete clips");
  EXPECT_EQ(full.label(), "Delete clips");
}

TEST(CommandCallList, NamesMatchExactly) {
  // A name has to match byte for byte: no case folding, no trimming, no hyphen for an underscore,
  // and an empty name is refused like the other unknown ones.
  for (std::string_view given :
       {"Clip_Move", "clip_move ", " clip_move", "clip-move", "", "CLIP_MOVE"}) {
    auto found = CommandCall::index_of_name(given);
    ASSERT_FALSE(found) << given;
    EXPECT_EQ(found.error(), unknown_command(given));
  }
  auto split = CommandCall::index_of_name("clip_split");
  ASSERT_TRUE(split);
  EXPECT_EQ(*split, 31u);
}

// ---- reading ----

TEST(CommandCallRead, EveryFormGivesTheSameCall) {
  const std::string id = "00112233-4455-6677-8899-aabbccddeeff";
  const std::string args = R"({"clip_ids":[")" + id + R"("]})";
  const CommandCall want =
      qm_test::read_same<CommandCall>(R"({"command":"clip_delete","args":)" + args + "}");
  // The reference call is checked by hand first. If it were wrong, the comparisons below could
  // agree on the wrong answer. The size is asserted before the first id is read.
  ASSERT_EQ(want.index(), 32u);
  ASSERT_EQ(std::get<32>(as_variant(want)).clip_ids.size(), 1u);
  EXPECT_EQ(std::get<32>(as_variant(want)).clip_ids[0].to_string(), id);

  // The forms cover the arguments before the command, unknown members beside the two, the command
  // as an object with one key holding null, and the pair as an array. "Command" and "arguments"
  // are unknown members too, since keys must match exactly. In the last form the record itself is
  // an array of its fields: the outer brackets are the record, the inner ones its clip_ids.
  for (const std::string& text : {
           R"({"args":)" + args + R"(,"command":"clip_delete"})",
           R"({"label":1,"command":"clip_delete","Command":"x","args":)" + args +
               R"(,"arguments":[1]})",
           R"({"args":)" + args + R"(,"zz":{"command":1},"command":"clip_delete","label":null})",
           R"({"command":{"clip_delete":null},"args":)" + args + "}",
           R"({"args":)" + args + R"(,"command":{"clip_delete":null}})",
           R"(["clip_delete",)" + args + "]",
           R"([{"clip_delete":null},)" + args + "]",
           R"(["clip_delete",[[")" + id + R"("]]])",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qm_test::read_same<CommandCall>(text), want);
  }
}

TEST(CommandCallRead, RefusalsNameWhatIsWrong) {
  // play_area_clear has no fields and still needs `args`. When `args` comes first, its value has
  // to be held until the command says which record it is, and the paired rows require the same
  // message in either order. Rows with a third string have a null in them.
  expect_errors({
      {R"({"command":"clip_move"})", "missing field `args`"},
      {R"({"command":"play_area_clear"})", "missing field `args`"},
      {R"({"args":{}})", "missing field `command`"},
      {"{}", "missing field `command`"},
      {R"({"Command":"clip_move","arguments":{}})", "missing field `command`"},
      {R"({"command":"Clip_Move","args":{}})", unknown_command("Clip_Move")},
      {R"({"args":{},"command":"Clip_Move"})", unknown_command("Clip_Move")},
      {R"(["clip_movee",{}])", unknown_command("clip_movee")},
      {R"({"command":{"clip_move ":null},"args":{}})", unknown_command("clip_move ")},
      // The arguments record's own messages, whichever member comes first.
      {R"({"command":"clip_move","args":null})", "invalid type: null, expected struct ClipMove",
       "invalid type: unit value, expected struct ClipMove"},
      {R"({"args":null,"command":"clip_move"})", "invalid type: null, expected struct ClipMove",
       "invalid type: unit value, expected struct ClipMove"},
      {R"({"args":{"clip_ids":null},"command":"clip_delete"})",
       "invalid type: null, expected a sequence", "invalid type: unit value, expected a sequence"},
      {R"({"command":"clip_delete","args":{}})", "missing field `clip_ids`"},
      {R"({"args":{},"command":"clip_delete"})", "missing field `clip_ids`"},
      {R"({"command":"clip_delete","args":{"clip_ids":"a"}})",
       "invalid type: string \"a\", expected a sequence"},
      {R"({"args":{"clip_ids":"a"},"command":"clip_delete"})",
       "invalid type: string \"a\", expected a sequence"},
      {R"({"command":"clip_delete","args":5})",
       "invalid type: integer `5`, expected struct ClipDelete"},
      // The command itself: a name or a one-key object holding null.
      {R"({"command":5,"args":{}})", "invalid type: integer `5`, expected string or map"},
      {R"({"args":{},"command":true})", "invalid type: boolean `true`, expected string or map"},
      {R"({"command":["clip_move"],"args":{}})", "invalid type: sequence, expected string or map"},
      {R"({"command":null,"args":{}})", "invalid type: null, expected string or map",
       "invalid type: unit value, expected string or map"},
      {R"({"command":{"clip_delete":1},"args":{"clip_ids":[]}})",
       "invalid type: integer `1`, expected unit"},
      // Anything but an object or a pair.
      {"5", "invalid type: integer `5`, expected adjacently tagged enum CommandCall"},
      {R"("clip_move")",
       "invalid type: string \"clip_move\", expected adjacently tagged enum CommandCall"},
      {"null", "invalid type: null, expected adjacently tagged enum CommandCall",
       "invalid type: unit value, expected adjacently tagged enum CommandCall"},
      {"[]", "invalid length 0, expected adjacently tagged enum CommandCall"},
      {R"(["clip_delete"])", "invalid length 1, expected adjacently tagged enum CommandCall"},
  });
  // Elements past the pair: each source words it its own way.
  const Outcomes three = read_outcomes(R"(["clip_delete",{"clip_ids":[]},1])");
  // The three sources notice the surplus element in different ways. Tree and content give the
  // array's length, 3, while the text reader has read its pair and meets more characters where the
  // end should be.
  EXPECT_EQ(three.tree, "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(three.content, "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(three.text, "trailing characters");
}

TEST(CommandCallRead, RepeatedMembersAreRefusedInText) {
  // A parsed tree keeps the last of repeated keys, so only text and content see them.
  struct Case {
    std::string input;
    std::string message;
    // What the tree says once the last of the repeated members is all that is left.
    std::string tree;
  };
  // A harmless repeat reads "ok" from the tree. In the third row the last command is "x", so the
  // tree refuses the name; in the fourth the last args is {}, so clip_ids is missing. In the
  // fifth, text and content report the repeated args although the command is missing as well: the
  // repeat is met while members are still being read, and the lack of a command is known at the
  // end.
  for (const Case& c : std::vector<Case>{
           {R"({"command":"clip_delete","command":"clip_delete","args":{"clip_ids":[]}})",
            "duplicate field `command`", "ok"},
           {R"({"command":"clip_delete","args":{"clip_ids":[]},"command":"clip_delete"})",
            "duplicate field `command`", "ok"},
           {R"({"args":{"clip_ids":[]},"command":"clip_delete","command":"x"})",
            "duplicate field `command`", unknown_command("x")},
           {R"({"command":"clip_delete","args":{"clip_ids":[]},"args":{}})",
            "duplicate field `args`", "missing field `clip_ids`"},
           {R"({"args":{"clip_ids":[]},"args":{"clip_ids":[]}})", "duplicate field `args`",
            "missing field `command`"},
           {R"({"command":"clip_delete","args":{"clip_ids":[],"clip_ids":[]}})",
            "duplicate field `clip_ids`", "ok"},
           {R"({"args":{"clip_ids":[],"clip_ids":[]},"command":"clip_delete"})",
            "duplicate field `clip_ids`", "ok"},
       }) {
    const Outcomes o = read_outcomes(c.input);
    EXPECT_EQ(o.text, c.message) << c.input;
    EXPECT_EQ(o.content, c.message) << c.input;
    EXPECT_EQ(o.tree, c.tree) << c.input;
  }
  // Text errors say where the reader stopped.
  auto r = rec::from_text<CommandCall>(R"({"command":"clip_delete","command":"x"})");
  ASSERT_FALSE(r);
  // Column 34 is the closing quote of the second "command" key: the brace is 1, the first key 2 to
  // 10, the first value 12 to 24, the comma 25 and the second key 26 to 34. The repeat is refused
  // at the key, before its value.
  EXPECT_EQ(r.error().message, "duplicate field `command` at line 1 column 34");
}

TEST(CommandCallRead, PlayAreaClearTakesAnEmptyRecord) {
  // The record has no fields, so an empty object and an empty array both fill it, and members such
  // as start and end are passed over as unknown.
  for (const char* text :
       {R"({"command":"play_area_clear","args":{}})", R"({"args":[],"command":"play_area_clear"})",
        R"({"command":"play_area_clear","args":{"start":1,"end":[2]}})",
        R"(["play_area_clear",{}])", R"(["play_area_clear",[]])",
        R"({"command":{"play_area_clear":null},"args":{}})"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qm_test::read_same<CommandCall>(text).index(), 176u);
  }
  // Having no fields doesn't make null acceptable: the value must still be an object or an array.
  expect_errors({
      {R"({"command":"play_area_clear","args":null})",
       "invalid type: null, expected struct PlayAreaClear",
       "invalid type: unit value, expected struct PlayAreaClear"},
      {R"({"args":null,"command":"play_area_clear"})",
       "invalid type: null, expected struct PlayAreaClear",
       "invalid type: unit value, expected struct PlayAreaClear"},
      {R"({"command":"play_area_clear","args":"none"})",
       "invalid type: string \"none\", expected struct PlayAreaClear"},
  });
  // Surplus elements, met after the command or held until it comes.
  for (const char* text : {R"({"command":"play_area_clear","args":[1]})",
                           R"({"args":[1],"command":"play_area_clear"})"}) {
    const Outcomes extra = read_outcomes(text);
    // Unknown members are passed over, but surplus array elements are refused. The loop fixes the
    // tree's wording and asks text and content just for a refusal.
    EXPECT_EQ(extra.tree, "invalid length 1, expected fewer elements in array") << text;
    EXPECT_NE(extra.text, "ok") << text;
    EXPECT_NE(extra.content, "ok") << text;
  }
  // With args first, the text reader has to hold the array until the command is known, and the
  // refusal then has the tree's wording.
  EXPECT_EQ(read_outcomes(R"({"args":[1],"command":"play_area_clear"})").text,
            "invalid length 1, expected fewer elements in array");
}

TEST(CommandCallRead, FromValueReadsATree) {
  auto call = CommandCall::from_value(
      json::parse(R"({"command":"clip_split","args":{)"
                  R"("clip_id":"00112233-4455-6677-8899-aabbccddeeff","at":5}})"));
  ASSERT_TRUE(call) << call.error().message;
  ASSERT_EQ(call->index(), 31u);
  // Times are plain integers of microseconds, so 5 comes out as 5 with no scaling.
  EXPECT_EQ(std::get<31>(as_variant(*call)).at.us, 5);
  // The parentheses matter: json{5} would make an array holding 5, which is refused for its length
  // instead.
  auto bad = CommandCall::from_value(json(5));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "invalid type: integer `5`, expected adjacently tagged enum CommandCall");
}

// ---- writing ----

// A call built from its record names the record's command, and a record read from its fields
// is the call read by that name, refused in the same words.
TEST(CommandCallRead, ARecordReadsAsTheCallOfItsName) {
// QM_COMMANDS applies the macro to the commands in the list, so this becomes one check per record.
// The index and label parameters aren't used here; #name turns the command's name into a string.
#define QM_NAME_OF(i, name, Record, label) EXPECT_EQ(CommandCall::name_of<cmd::Record>(), #name);
  QM_COMMANDS(QM_NAME_OF)
#undef QM_NAME_OF

  using Typed = std::expected<CommandCall, rec::ReadError> (*)(json);
  // `typed` is a plain function pointer. from_args needs its record type at compile time, so each
  // row brings its own lambda, which converts to the pointer because it captures nothing.
  struct Case {
    std::string_view name;
    const char* args;
    Typed typed;
  };
  // The quotes are part of the value, so replacing ID inside [ID] gives a valid JSON string.
  const std::string id = R"("00112233-4455-6677-8899-aabbccddeeff")";
  // The rows mix well-formed arguments with ones that hold a wrong type or leave something out,
  // since both the calls and the refusals have to match.
  const Case cases[] = {
      {"clip_delete", R"({"clip_ids":[ID]})",
       [](json a) { return CommandCall::from_args<cmd::clip::clip_delete::ClipDelete>(a); }},
      {"clip_delete", R"({"clip_ids":"a"})",
       [](json a) { return CommandCall::from_args<cmd::clip::clip_delete::ClipDelete>(a); }},
      {"keyframe_set",
       R"({"clip_ids":[ID],"property":"opacity","keys":[{"time":0,"value":0,"easing":"linear"},{"time":500000,"value":1}]})",
       [](json a) { return CommandCall::from_args<cmd::clip::keyframes::KeyframeSet>(a); }},
      {"keyframe_set", R"({"clip_ids":[ID],"property":"opacity","keys":[{"time":0,"value":"x"}]})",
       [](json a) { return CommandCall::from_args<cmd::clip::keyframes::KeyframeSet>(a); }},
      {"keyframe_set", R"({"clip_ids":[ID],"property":"sideways","keys":[]})",
       [](json a) { return CommandCall::from_args<cmd::clip::keyframes::KeyframeSet>(a); }},
      {"clip_add_text",
       R"({"text":"Hi","start":0,"duration":2000000,"weight":900,"align":"center","rect":{"x":0.1,"y":0.2,"width":0.8,"height":0.3}})",
       [](json a) { return CommandCall::from_args<cmd::clip::clip_add_content::ClipAddText>(a); }},
      {"clip_add_text", R"({"text":"Hi","rect":{"x":0.1,"y":0.2,"height":0.3}})",
       [](json a) { return CommandCall::from_args<cmd::clip::clip_add_content::ClipAddText>(a); }},
      {"clip_modify", R"({"clip_ids":[ID],"opacity":0.35,"style":{"font":"Inter","size":null}})",
       [](json a) { return CommandCall::from_args<cmd::clip::clip_modify::ClipModify>(a); }},
      {"preset_apply", R"({"preset_id":"camera.float_card","start":0,"values":{"length":4.0}})",
       [](json a) { return CommandCall::from_args<cmd::preset::apply::PresetApply>(a); }},
      {"preset_apply", R"({"values":{}})",
       [](json a) { return CommandCall::from_args<cmd::preset::apply::PresetApply>(a); }},
      {"play_area_clear", "{}",
       [](json a) { return CommandCall::from_args<cmd::timeline::play_area::PlayAreaClear>(a); }},
      {"play_area_clear", "null",
       [](json a) { return CommandCall::from_args<cmd::timeline::play_area::PlayAreaClear>(a); }},
  };
  for (const Case& c : cases) {
    std::string text = c.args;
    // Replaces one ID per pass; the loop ends because the id put in holds no capital letters. A
    // row can't use ID for something else, as that would be replaced too.
    for (std::size_t at; (at = text.find("ID")) != std::string::npos;) text.replace(at, 2, id);
    SCOPED_TRACE(std::string(c.name) + " " + text);
    auto by_name = CommandCall::from_value(json{{"command", c.name}, {"args", json::parse(text)}});
    auto typed = c.typed(json::parse(text));
    // Below, both results are read as calls or both as errors, so they have to agree on which they
    // are before either is opened.
    ASSERT_EQ(typed.has_value(), by_name.has_value());
    if (typed)
      EXPECT_EQ(*typed, *by_name);
    else
      EXPECT_EQ(typed.error().message, by_name.error().message);
  }
}

TEST(CommandCallWrite, ObjectWithCommandAndArgs) {
  // The input has args first, so the text written below, with the command first, can't be a copy
  // of what was read.
  const CommandCall call = qm_test::read_same<CommandCall>(
      R"({"args":{"clip_ids":["00112233-4455-6677-8899-aabbccddeeff"]},"command":"clip_delete"})");
  const json value = call.to_value();
  ASSERT_TRUE(value.is_object());
  // Two members and no more: the label isn't written, because it follows from the command.
  EXPECT_EQ(value.size(), 2u);
  EXPECT_EQ(value.at("command"), "clip_delete");
  EXPECT_TRUE(value.at("args").is_object());
  // Trees keep keys sorted; the text writer puts the command first.
  EXPECT_EQ(
      rec::dump_json(value),
      R"({"args":{"clip_ids":["00112233-4455-6677-8899-aabbccddeeff"]},"command":"clip_delete"})");
  EXPECT_EQ(
      rec::to_text(call),
      R"({"command":"clip_delete","args":{"clip_ids":["00112233-4455-6677-8899-aabbccddeeff"]}})");
  // A command without fields still writes "args":{}. Leaving it out would give a call that can't
  // be read back, since a missing args is refused.
  EXPECT_EQ(rec::dump_json(default_call(176).to_value()),
            R"({"args":{},"command":"play_area_clear"})");
}

TEST(CommandCallWrite, EveryCommandReadsBackWhatItWrites) {
  // Reading checks the shape of a call, not whether it makes sense for a project, so even default
  // arguments must read back.
  for (std::size_t i = 0; i < qm_core::commands::command_count; ++i) {
    SCOPED_TRACE(table[i].first);
    const CommandCall call = default_call(i);
    auto from_value = CommandCall::from_value(call.to_value());
    ASSERT_TRUE(from_value) << from_value.error().message;
    EXPECT_EQ(*from_value, call);
    const std::string text = rec::to_text(call);
    // The prefix holds two things: the command comes before args, and args is written as an object
    // even though an array of fields can be read.
    EXPECT_TRUE(text.starts_with(R"({"command":")" + std::string(table[i].first) + R"(","args":{)"))
        << text;
    EXPECT_EQ(qm_test::read_same<CommandCall>(text), call);
  }
}

// ---- value semantics ----

TEST(CommandCallValue, CopiesMovesAndAssignmentsKeepTheCall) {
  const CommandCall ids = qm_test::read_same<CommandCall>(
      R"({"command":"clip_delete","args":{"clip_ids":["00112233-4455-6677-8899-aabbccddeeff"]}})");
  CommandCall copy = ids;
  EXPECT_EQ(copy, ids);
  CommandCall moved = std::move(copy);
  EXPECT_EQ(moved, ids);
  for (std::size_t i = 0; i < qm_core::commands::command_count; ++i) {
    SCOPED_TRACE(table[i].first);
    const CommandCall call = default_call(i);
    // `other` starts as clip_delete with an id, so assigning has to drop one record and build
    // another of a different type. At index 32 the types match and the list of ids must be
    // replaced.
    CommandCall other = ids;
    other = call;
    EXPECT_EQ(other, call);
    EXPECT_EQ(CommandCall(call), call);
    // The right side of the next assignment is a temporary, so it goes through assignment from an
    // rvalue, where `other = call` copies.
    CommandCall back = ids;
    back = CommandCall(call);
    EXPECT_EQ(back, call);
    // At 32 `back` and `ids` are the same command and differ by the id alone, so the check that
    // different commands are unequal is left out there.
    if (i != 32) {
      EXPECT_FALSE(back == ids);
    }
  }
  CommandCall self = ids;
  // Going through a reference makes this a self-assignment without the compiler warning that `self
  // = self` can bring. An assignment that cleared the old record before copying would lose the id
  // here.
  const CommandCall& alias = self;
  self = alias;
  EXPECT_EQ(self, ids);
  // A record converts to its call.
  const CommandCall from_record = std::get<32>(as_variant(ids));
  EXPECT_EQ(from_record, ids);
}

// Each argument record is named by its module path, and every text an agent reads is there; the
// records only the arguments hold carry their names and texts too.
TEST(CommandCallList, RecordsCarryIdentityAndTexts) {
  // Collects the identities to show that no two argument records share one. A set drops repeats,
  // so its size would fall short of the list's.
  std::set<std::string_view> identities;
  for (const rec::TypeOps* t : cmd::command_arg_types()) {
    ASSERT_EQ(t->kind, rec::Kind::Record);
    const rec::RecordDesc& r = t->record();
    SCOPED_TRACE(std::string(r.name));
    // Prefix and ending are checked apart because the modules between them differ, as in
    // cmd::clip::clip_delete::ClipDelete and cmd::timeline::play_area::PlayAreaClear.
    EXPECT_TRUE(r.identity.starts_with("qm_core::commands::")) << r.identity;
    EXPECT_TRUE(r.identity.ends_with("::" + std::string(r.name))) << r.identity;
    EXPECT_FALSE(r.description.empty());
    for (const rec::FieldDesc& f : r.fields) {
      // Flattened fields are excused from having a text. For the rest the key is printed, as the
      // trace names just the record.
      if (!f.flatten) {
        EXPECT_FALSE(f.description.empty()) << f.key;
      }
    }
    identities.insert(r.identity);
  }
  EXPECT_EQ(identities.size(), cmd::command_arg_types().size());
  for (const rec::TypeOps* t : cmd::command_aux_types()) {
    ASSERT_TRUE(t->kind == rec::Kind::Record || t->kind == rec::Kind::Enum ||
                t->kind == rec::Kind::Variant);
    // Name and identity sit in a different description for each kind, so the kind chooses which
    // accessor is called. The ASSERT above limits it to three, and the last branch can therefore
    // assume a variant.
    const bool record = t->kind == rec::Kind::Record;
    const bool enumeration = t->kind == rec::Kind::Enum;
    const std::string_view name = record        ? t->record().name
                                  : enumeration ? t->enumeration().name
                                                : t->variant().name;
    const std::string_view id = record        ? t->record().identity
                                : enumeration ? t->enumeration().identity
                                              : t->variant().identity;
    SCOPED_TRACE(std::string(name));
    // For these just the ending is held; nothing is asked about the module they live in.
    EXPECT_TRUE(id.ends_with("::" + std::string(name))) << id;
  }
}

// ---- dispatch ----

// ---- schemas ----

std::string upper_camel(std::string_view snake) {
  // Turns "clip_split" into "ClipSplit", the form of the argument records' names. An underscore is
  // dropped and raises the letter after it. The sum that makes a capital holds for a to z, so each
  // part of a name has to begin with a lower-case letter.
  std::string out;
  bool up = true;
  for (char c : snake) {
    if (c == '_') {
      up = true;
      continue;
    }
    out += up ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return out;
}

// Every "$ref" in `node` points into `defs`.
void expect_refs_resolve(const json& node, const json& defs, const std::string& where) {
  // Walks the whole schema, $defs included, so references from one definition to another are
  // checked as well.
  if (node.is_object()) {
    if (auto it = node.find("$ref"); it != node.end() && it->is_string()) {
      const std::string ref = it->get<std::string>();
      // ASSERT leaves this one call, not the walk: the caller goes on with the next member. The
      // check has to come first, since substr throws when the text is shorter than 8.
      ASSERT_TRUE(ref.starts_with("#/$defs/")) << where << ": " << ref;
      // Eight is the length of "#/$defs/", so "#/$defs/ClipId" leaves "ClipId".
      EXPECT_TRUE(defs.contains(ref.substr(8))) << where << ": " << ref;
    }
    for (const auto& [key, value] : node.items()) expect_refs_resolve(value, defs, where);
  } else if (node.is_array()) {
    for (const auto& value : node) expect_refs_resolve(value, defs, where);
  }
}

TEST(CommandSchemas, OneDocumentPerCommandInListOrder) {
  const auto schemas = cmd::command_schemas();
  ASSERT_EQ(schemas.size(), qm_core::commands::command_count);
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    const auto& [name, schema] = schemas[i];
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(name, table[i].first);
    ASSERT_TRUE(schema.is_object());
    EXPECT_EQ(schema.value("$schema", ""), "https://json-schema.org/draft/2020-12/schema");
    // The title is worked out from the command's name, so the two have to stay in step:
    // clip_add_from_media gives ClipAddFromMedia.
    EXPECT_EQ(schema.value("title", ""), upper_camel(name));
    EXPECT_EQ(schema.value("type", ""), "object");
    ASSERT_TRUE(schema.contains("description"));
    EXPECT_TRUE(schema["description"].is_string() && !schema["description"].empty());
    const json defs = schema.value("$defs", json::object());
    // $defs is either left out or holds something; an empty object isn't allowed. Without
    // definitions `defs` is empty, and a $ref would then fail in the walk.
    EXPECT_EQ(schema.contains("$defs"), !defs.empty());
    expect_refs_resolve(schema, defs, std::string(name));
  }
  EXPECT_EQ(schemas[31].first, "clip_split");
}

TEST(CommandSchemas, ClipSplitAndPlayAreaClear) {
  const auto schemas = cmd::command_schemas();
  // This reference is const, and operator[] on a const json must be given a key that exists: it
  // can't add a missing one.
  const json& split = schemas[31].second;
  // Just the clip has to be given. `at` and `linked` show the default they fall back to, while
  // `fraction` and `partners` may be left out but have no default to show.
  EXPECT_EQ(split["required"], json::array({"clip_id"}));
  EXPECT_EQ(split["description"], "Splits a clip in two at a timeline time.");
  const json& props = split["properties"];
  EXPECT_EQ(props["at"]["default"], 0);
  EXPECT_EQ(props["linked"]["default"], false);
  EXPECT_FALSE(props["fraction"].contains("default"));
  EXPECT_FALSE(props["partners"].contains("default"));
  // The id's shape is a shared definition, while the description stays beside the $ref, as it
  // belongs to this field.
  EXPECT_EQ(props["clip_id"]["$ref"], "#/$defs/ClipId");
  EXPECT_TRUE(props["clip_id"]["description"].is_string());
  EXPECT_TRUE(split["$defs"].contains("ClipId"));

  const json& clear = schemas[176].second;
  // The whole text is compared, so a record without fields must have no "properties", "required"
  // or "$defs".
  EXPECT_EQ(rec::dump_json(clear),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema",)"
            R"("description":"Removes the play area.","title":"PlayAreaClear","type":"object"})");
}

// For tools/validate_rec_schemas.py: each command's schema with its default arguments as both
// writers give them, and null, which no arguments schema takes.
void write_file(const std::filesystem::path& path, const std::string& text) {
  // An older file at the path is emptied first, so a directory can be used again. The ASSERT below
  // leaves this helper but not the test that called it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  ASSERT_TRUE(out.good()) << path;
}

TEST(RecSchemaDump, CommandSchemasWithTheirDefaultArguments) {
  namespace fs = std::filesystem;
  // A directory named by QM_REC_SCHEMA_DIR keeps the files for the script. When it is unset or
  // empty, they go to a temporary directory that is removed at the end; the process id in its name
  // keeps runs at the same time apart.
  const char* env = std::getenv("QM_REC_SCHEMA_DIR");
  const bool scratch = env == nullptr || *env == '\0';
  const fs::path dir =
      scratch ? fs::temp_directory_path() / ("qm_command_schemas_" + std::to_string(::getpid()))
              : fs::path(env);
  fs::create_directories(dir);
  const auto schemas = cmd::command_schemas();
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    // Names look like command_31_clip_split.schema.json. The valid and invalid files share the
    // front part, which ties them to their schema.
    const std::string base = "command_" + std::to_string(i) + "_" + std::string(schemas[i].first);
    write_file(dir / (base + ".schema.json"),
               rec::dump_json(schemas[i].second, rec::Style::pretty));
    const json value = default_call(i).to_value();
    write_file(dir / (base + ".valid.0.json"), rec::dump_json(value.at("args")));
    // valid.0 holds the tree writer's arguments and valid.1 the text writer's. The text is parsed
    // again to take args out of it.
    const std::string text = rec::to_text(default_call(i));
    auto parsed = rec::parse_json(text);
    ASSERT_TRUE(parsed) << text;
    write_file(dir / (base + ".valid.1.json"), rec::dump_json(parsed->at("args")));
    write_file(dir / (base + ".invalid.0.json"), "null");
  }
  if (scratch) fs::remove_all(dir);
}

}  // namespace commands_call_test
