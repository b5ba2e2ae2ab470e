/*
 * Checks that command records read and write the same way whichever route their JSON takes in.
 * Each row of one table pairs a type-erased description of a command with an input and either its
 * compact written form or the error it gives. A row is read straight from text, through a parsed
 * tree and through buffered content, then held to one expectation, adjusted where the routes word
 * errors differently. Rows that read are also fed their own written form, and two further tests
 * pin error positions and generated schemas. The table is rebuilt for each test that walks it, so
 * the tests share no mutable state.
 */
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/captions/caption_edit.hpp"
#include "qm/core/commands/captions/caption_lines.hpp"
#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/commands/captions/fillers_remove.hpp"
#include "qm/core/commands/captions/speech_cleanup.hpp"
#include "qm/core/commands/captions/speech_move.hpp"
#include "qm/core/commands/captions/transcript_word_set.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/marker/marker_modify.hpp"
#include "qm/core/commands/media/media_folders.hpp"
#include "qm/core/commands/media/media_set_matte.hpp"
#include "qm/core/commands/media/media_update_metadata.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/project/project_notes.hpp"
#include "qm/core/commands/project/project_reformat.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "qm/core/commands/project/project_set_brand.hpp"
#include "qm/core/commands/project/project_set_motion_blur.hpp"
#include "qm/core/commands/recipe.hpp"
#include "qm/core/commands/recipe/graze.hpp"
#include "qm/core/commands/short/short_add.hpp"
#include "qm/core/commands/short/short_piece_add.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"
#include "qm/core/commands/transition/clip_effect.hpp"
#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"
#include "qm/core/rec/api.hpp"

namespace commands_other_args_test {

namespace rec = qm_core::rec;
namespace cmd = qm_core::commands;
using json = nlohmann::json;

// A value of any described type, made and freed through its ops.
struct Value {
  // Borrowed, not owned. The constructor calls through it at once, so it has to be non-null and
  // outlive the value.
  const rec::TypeOps* ops;
  // The pointee is void, which a default deleter cannot free, so the type's own destroy function
  // travels with the pointer.
  std::unique_ptr<void, void (*)(void*)> p;
  // The result of create goes straight into the owning pointer, so the early error returns in the
  // readers below still free a half-filled value.
  explicit Value(const rec::TypeOps* o) : ops(o), p(o->create(), o->destroy) {}
};

// Carries success and failure in one shape, so a test can compare the same string field in both
// cases and print it when the flag is wrong.
struct Outcome {
  bool ok = false;
  std::string text;  // compact writing when read, else the message
};

Outcome from_text(const rec::TypeOps* ops, std::string_view in) {
  Value v(ops);
  rec::ReadError e;
  if (!rec::read_text(*ops, in, v.p.get(), e)) return {false, e.message};
  std::string out;
  // The output comes from the filled value rather than from the input, so it shows defaults that
  // were filled in, unknown keys that were dropped and the record's own field order.
  rec::write_text(*ops, v.p.get(), rec::Style::compact, out);
  return {true, out};
}

// Parses to a tree first and fills the value from that. The source text is no longer at hand in
// the second step, so its errors are compared without a position.
Outcome from_tree(const rec::TypeOps* ops, std::string_view in) {
  auto tree = rec::parse_json(in);
  // The prefix keeps a syntax error apart from a read error. No expected message in the table
  // starts with it, so a row whose input fails to parse cannot pass by accident.
  if (!tree) return {false, "unparsed: " + tree.error().message};
  Value v(ops);
  rec::ReadError e;
  if (!rec::read_tree(*ops, *tree, v.p.get(), e)) return {false, e.message};
  std::string out;
  rec::write_text(*ops, v.p.get(), rec::Style::compact, out);
  return {true, out};
}

// Same two steps as the tree route, but over the buffered content form. It differs in one visible
// way: a null in a type error is worded as "unit value", which the comparing test allows for.
Outcome from_content(const rec::TypeOps* ops, std::string_view in) {
  auto content = rec::parse_content(in);
  if (!content) return {false, "unparsed: " + content.error().message};
  Value v(ops);
  rec::ReadError e;
  if (!rec::read_content(*ops, *content, v.p.get(), e)) return {false, e.message};
  std::string out;
  rec::write_text(*ops, v.p.get(), rec::Style::compact, out);
  return {true, out};
}

// One row of the table. The three-letter marks ID1 and ID2 may stand in both strings and have to
// go through with_ids before use.
struct Case {
  // Shown through SCOPED_TRACE when a check fails, so it should tell the row apart from its
  // neighbours.
  const char* what;
  // Erasing the command type to this pointer is what lets rows for unrelated records sit in one
  // vector.
  const rec::TypeOps* ops;
  std::string input;
  std::string expected;  // the compact writing, or the message (text adds its position)
  // Rows that should fail end in false. Leaving it out of such a row would make the tests treat
  // the error message as JSON to be written.
  bool reads = true;
};

// The ids are valid UUID text in lower case with hyphens, so an id that is read and written again
// can be compared character for character.
constexpr const char* kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
constexpr const char* kId2 = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Swaps the short marks for full ids, which keeps the table readable. The match is case-sensitive,
// so keys such as "marker_id" are left alone, but any other text holding ID1 or ID2 in capitals
// would be changed too.
std::string with_ids(std::string s) {
  // The order of the two pairs does not matter, because neither id contains a mark.
  for (auto [from, to] : {std::pair{"ID1", kId}, std::pair{"ID2", kId2}}) {
    // The search resumes at the start of the text just put in. That still ends, since the ids hold
    // no capital letters and cannot match again. In ["ID1"] the mark is found at 2, three
    // characters become 36, and the next search from 2 finds nothing.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at))
      s.replace(at, 3, to);
  }
  return s;
}

// Short name for the ops lookup, to keep the rows narrow. Different record types give the same
// pointer type.
template <class T>
const rec::TypeOps* of() {
  return rec::ops<T>();
}

// Builds the whole table afresh on each call; a range-for over the result keeps the temporary
// vector alive for the loop. A new row is picked up by both table tests, so its expected text has
// to be the exact compact form, with the record's field order and not the input's. For example,
// marker_modify given color, marker_id, kind is written as marker_id, title, time, kind, color.
std::vector<Case> cases() {
  using namespace cmd;
  // Records may also come as arrays, matched by position. The length in such an error is the
  // position of the first element that may not be left out, not the size of the array: ["music"]
  // gives 2, because lane_index can default but muted, the third field, cannot. A field may be
  // optional by key yet required by position, so project_set_background reads {} but refuses [].
  // Optional fields differ in writing as well: some appear as null, others are left out, and a
  // marker's color is written as null only if null was given.
  return {
      // Lane addressing: a missing lane index is lane 0, and it is 16 bits wide.
      {"lane_set_muted without lane_index", of<lane::lane_set_flags::LaneSetMuted>(),
       R"({"track":"music","muted":true})", R"({"track":"music","lane_index":0,"muted":true})"},
      {"lane_set_muted lane_index 70000", of<lane::lane_set_flags::LaneSetMuted>(),
       R"({"track":"music","lane_index":70000,"muted":true})",
       "invalid value: integer `70000`, expected u16", false},
      {"lane flags in a short array", of<lane::lane_set_flags::LaneSetMuted>(), R"(["music"])",
       "invalid length 2, expected struct LaneSetMuted with 3 elements", false},
      {"lane_rename missing both", of<lane::lane_set_flags::LaneRename>(), R"({})",
       "missing field `track`", false},
      {"lane_set_mix writes its optional values as null", of<lane::lane_set_mix::LaneSetMix>(),
       R"(["camera"])",
       R"({"track":"camera","lane_index":0,"volume":null,"balance":null,"voice":null,"clear_voice":false,"room_tone":null})"},
      {"lane_set_mix clear_voice refuses null", of<lane::lane_set_mix::LaneSetMix>(),
       R"({"track":"camera","clear_voice":null})", "invalid type: null, expected a boolean", false},

      // Only the parts given change, and nothing is written for the others.
      {"project_set_motion_blur empty",
       of<project::project_set_motion_blur::ProjectSetMotionBlur>(), "{}", "{}"},
      {"project_set_motion_blur shutter",
       of<project::project_set_motion_blur::ProjectSetMotionBlur>(), R"({"shutter_deg":90})",
       R"({"shutter_deg":90})"},

      // Three states of a marker's colour.
      {"marker_modify colour kept", of<marker::marker_modify::MarkerModify>(),
       R"({"marker_id":"ID1"})", R"({"marker_id":"ID1","title":null,"time":null,"kind":null})"},
      {"marker_modify colour reset", of<marker::marker_modify::MarkerModify>(),
       R"({"marker_id":"ID1","color":null})",
       R"({"marker_id":"ID1","title":null,"time":null,"kind":null,"color":null})"},
      {"marker_modify colour set", of<marker::marker_modify::MarkerModify>(),
       R"({"color":"#FFB020","marker_id":"ID1","kind":"todo"})",
       R"({"marker_id":"ID1","title":null,"time":null,"kind":"todo","color":"#FFB020"})"},
      {"marker_add without colour", of<marker::marker_add::MarkerAdd>(),
       R"({"kind":"note","time":5,"title":"x"})",
       R"({"kind":"note","time":5,"title":"x","range_end":null})"},
      {"marker_delete empty array", of<marker::marker_delete::MarkerDelete>(), "[]",
       "invalid length 0, expected struct MarkerDelete with 1 element", false},

      // Zooms.
      {"zoom_add with only a range", of<zoom::zoom_add::ZoomAdd>(),
       R"({"range":{"start":0,"end":2000000}})",
       R"({"range":{"start":0,"end":2000000},"target_x":0.5,"target_y":0.5,"strength":1.8,"follow_cursor":false,"motion":"cinematic","entry":null,"exit":null})"},
      {"zoom_add list form of one element", of<zoom::zoom_add::ZoomAdd>(),
       R"([{"start":0,"end":2000000}])",
       R"({"range":{"start":0,"end":2000000},"target_x":0.5,"target_y":0.5,"strength":1.8,"follow_cursor":false,"motion":"cinematic","entry":null,"exit":null})"},
      {"zoom_add empty array", of<zoom::zoom_add::ZoomAdd>(), "[]",
       "invalid length 0, expected struct ZoomAdd with 9 elements", false},
      {"zoom_add range null", of<zoom::zoom_add::ZoomAdd>(), R"({"range":null})",
       "invalid type: null, expected struct Range", false},
      {"zoom_add with a step", of<zoom::zoom_add::ZoomAdd>(),
       R"({"range":[0,9],"entry":0.5,"steps":[{"at":4,"target_x":0.25,"target_y":1}]})",
       R"({"range":{"start":0,"end":9},"target_x":0.5,"target_y":0.5,"strength":1.8,"follow_cursor":false,"motion":"cinematic","entry":0.5,"exit":null,"steps":[{"at":4,"target_x":0.25,"target_y":1.0,"strength":null,"motion":null}]})"},
      {"zoom step without target_y", of<zoom::zoom_add::ZoomAdd>(),
       R"({"range":[0,9],"steps":[{"at":4,"target_x":0.25}]})", "missing field `target_y`", false},
      {"zoom_modify with only its id", of<zoom::zoom_modify::ZoomModify>(), R"({"zoom_id":"ID1"})",
       R"({"zoom_id":"ID1","range":null,"strength":null,"target_x":null,"target_y":null,"follow_cursor":null,"motion":null,"entry":null,"exit":null,"entry_easing":null,"exit_easing":null,"link_exit":false,"blur":null})"},
      {"zoom_split motion", of<zoom::zoom_split::ZoomSplit>(),
       R"(["ID1",null,null,null,2.5,"cut"])",
       R"({"zoom_id":"ID1","at":null,"target_x":null,"target_y":null,"strength":2.5,"motion":"cut"})"},

      // Project settings.
      {"project_set_background null", of<project::project_set_background::ProjectSetBackground>(),
       R"({"color":null})", R"({"color":null})"},
      {"project_set_background missing",
       of<project::project_set_background::ProjectSetBackground>(), "{}", R"({"color":null})"},
      {"project_set_background array needs the colour",
       of<project::project_set_background::ProjectSetBackground>(), "[]",
       "invalid length 0, expected struct ProjectSetBackground with 1 element", false},
      {"project_note_add by the AI", of<project::project_notes::ProjectNoteAdd>(),
       R"({"text":"Keep it short","by":"ai"})", R"({"text":"Keep it short","by":"ai"})"},
      {"project_note_add by default", of<project::project_notes::ProjectNoteAdd>(),
       R"({"text":"Keep it short"})", R"({"text":"Keep it short","by":"person"})"},
      {"project_reformat default fit", of<project::project_reformat::ProjectReformat>(),
       R"({"aspect":"9:16"})", R"({"aspect":"9:16","fit":"fit"})"},
      {"project_reformat keep", of<project::project_reformat::ProjectReformat>(),
       R"(["1:1","keep"])", R"({"aspect":"1:1","fit":"keep"})"},
      {"project_set_safe_zone cleared", of<project::project_set_brand::ProjectSetSafeZone>(),
       R"({"zone":null})", R"({"zone":null})"},

      // Caption looks stand beside the command's own keys.
      {"caption_add with only text and start", of<captions::caption_add::CaptionAdd>(),
       R"({"text":"Hi","start":0})",
       R"({"text":"Hi","start":0,"duration":2000000,"style":"highlight","accent":null,"color":null,"font":null,"position":null,"scale":null,"lines":null})"},
      {"captions_restyle top-level colour only", of<captions::caption_add::CaptionsRestyle>(),
       R"({"style":"neon","color":"#FFFFFF","x":{"accent":"#000000"},"keep_colours":false})",
       R"({"style":"neon","accent":null,"color":"#FFFFFF","font":null,"position":null,"scale":null,"lines":null,"clip_ids":[]})"},
      {"captions_restyle keeps colours", of<captions::caption_add::CaptionsRestyle>(),
       R"({"keep_colours":true,"style":"pop","overrides":{"weight":800},"position":"top"})",
       R"({"style":"pop","accent":null,"color":null,"font":null,"position":"top","scale":null,"lines":null,"overrides":{"weight":800},"clip_ids":[],"keep_colours":true})"},
      {"captions_restyle given as an array", of<captions::caption_add::CaptionsRestyle>(),
       R"(["pop"])", "invalid type: sequence, expected struct CaptionsRestyle", false},
      {"captions_generate defaults", of<captions::captions_generate::CaptionsGenerate>(), "{}",
       R"({"media_id":null,"style":"highlight","accent":null,"color":null,"font":null,"position":null,"scale":null,"lines":null,"max_words":null,"skip_fillers":true,"keep_look":false})"},
      {"captions_generate unknown position", of<captions::captions_generate::CaptionsGenerate>(),
       R"({"position":"left"})",
       "unknown variant `left`, expected one of `bottom`, `middle`, `top`", false},
      {"caption_split negative word", of<captions::caption_lines::CaptionSplit>(),
       R"({"clip_id":"ID1","word":-1})", "invalid value: integer `-1`, expected usize", false},
      {"caption_split float word", of<captions::caption_lines::CaptionSplit>(),
       R"({"clip_id":"ID1","word":1.0})", "invalid type: floating point `1.0`, expected usize",
       false},
      {"caption_edit only the id", of<captions::caption_edit::CaptionEdit>(),
       R"({"clip_id":"ID1"})", R"({"clip_id":"ID1","text":null,"start":null,"duration":null})"},
      {"transcript_word_set with neither index nor at",
       of<captions::transcript_word_set::TranscriptWordSet>(), R"({"text":"cat"})",
       R"({"media_id":null,"index":null,"at":null,"text":"cat"})"},

      // Speech.
      {"speech_cut with only cuts", of<captions::speech_cleanup::SpeechCut>(),
       R"({"cuts":[{"start":1,"end":2}]})", R"({"media_id":null,"cuts":[{"start":1,"end":2}]})"},
      {"speech_cut lift and natural", of<captions::speech_cleanup::SpeechCut>(),
       R"({"cuts":[[1,2]],"close_gap":false,"natural":true})",
       R"({"media_id":null,"cuts":[{"start":1,"end":2}],"natural":true,"close_gap":false})"},
      {"fillers_remove empty", of<captions::fillers_remove::FillersRemove>(), "{}",
       R"({"media_id":null,"words":[]})"},
      {"speech_move without to", of<captions::speech_move::SpeechMove>(), R"({"start":1,"end":2})",
       "missing field `to`", false},

      // Shorts and the timeline.
      {"short_add without pieces", of<shorts::short_add::ShortAdd>(), R"({"title":"A"})",
       "missing field `pieces`", false},
      {"short_add with no pieces", of<shorts::short_add::ShortAdd>(), R"({"pieces":[]})",
       R"({"pieces":[],"title":null,"aspect":null,"framing":null,"captions":null,"headline":null})"},
      {"short_add pieces and shape", of<shorts::short_add::ShortAdd>(),
       R"({"pieces":[[0,2000000]],"aspect":"4:5"})",
       R"({"pieces":[{"start":0,"end":2000000}],"title":null,"aspect":"4:5","framing":null,"captions":null,"headline":null})"},
      {"short_piece_add negative index", of<shorts::short_piece_add::ShortPieceAdd>(),
       R"({"short_id":"ID1","start":0,"end":5,"index":-1})",
       "invalid value: integer `-1`, expected usize", false},
      {"play_area_clear object", of<timeline::play_area::PlayAreaClear>(), R"({"x":1})", "{}"},
      {"play_area_clear empty array", of<timeline::play_area::PlayAreaClear>(), "[]", "{}"},
      {"play_area_clear null", of<timeline::play_area::PlayAreaClear>(), "null",
       "invalid type: null, expected struct PlayAreaClear", false},
      {"play_area_clear number", of<timeline::play_area::PlayAreaClear>(), "5",
       "invalid type: integer `5`, expected struct PlayAreaClear", false},
      {"timeline_set_beat cleared", of<timeline::beat::TimelineSetBeat>(), "{}",
       R"({"beat":null})"},
      {"timeline_set_beat array needs the beat", of<timeline::beat::TimelineSetBeat>(), "[]",
       "invalid length 0, expected struct TimelineSetBeat with 1 element", false},
      {"timeline_remove_gaps defaults", of<timeline::remove_gaps::TimelineRemoveGaps>(),
       R"({"track":"screen"})",
       R"({"track":"screen","lane_index":0,"with_linked":false,"follow":[]})"},
      {"timeline_remove_gaps with clips", of<timeline::remove_gaps::TimelineRemoveGaps>(),
       R"({"track":"screen","clip_ids":["ID1"],"follow":["music"]})",
       R"({"track":"screen","lane_index":0,"with_linked":false,"follow":["music"],"clip_ids":["ID1"]})"},

      // Media and folders.
      {"media_update_metadata negative rotation",
       of<media::media_update_metadata::MediaUpdateMetadata>(),
       R"({"media_id":"ID1","rotation":-90})", "invalid value: integer `-90`, expected u16", false},
      {"media_update_metadata writes only what is given",
       of<media::media_update_metadata::MediaUpdateMetadata>(),
       R"({"media_id":"ID1","width":1080,"has_audio":false})",
       R"({"media_id":"ID1","width":1080,"has_audio":false})"},
      {"folder_rename without to", of<media::media_folders::FolderRename>(), R"({"from":"A"})",
       "missing field `to`", false},
      {"media_move array needs the folder", of<media::media_folders::MediaMove>(), R"([["ID1"]])",
       "invalid length 1, expected struct MediaMove with 2 elements", false},
      {"media_set_matte subject left out", of<media::media_set_matte::MediaSetMatte>(),
       R"({"media_id":"ID1","matte":"m.mov"})", R"({"media_id":"ID1","matte":"m.mov"})"},

      // Recipes, presets and the graze tour.
      {"recipe_add writes no font, media or options", of<recipe::RecipeAdd>(),
       R"({"recipe":"counter","start":0,"values":[42]})",
       R"({"recipe":"counter","start":0,"duration":null,"text":null,"subtitle":null,"words":[],"values":[42.0],"color":null,"accent":null,"rect":null,"target":null})"},
      {"recipe_add with font, media and options", of<recipe::RecipeAdd>(),
       R"({"recipe":"brand_frame","start":1,"font":"Inter","media":["a.png"],"options":{"style":"b"},"rect":[0,0,1,0.5]})",
       R"({"recipe":"brand_frame","start":1,"duration":null,"text":null,"subtitle":null,"words":[],"values":[],"color":null,"accent":null,"rect":{"x":0.0,"y":0.0,"width":1.0,"height":0.5},"target":null,"font":"Inter","media":["a.png"],"options":{"style":"b"}})"},
      {"recipe_add without start", of<recipe::RecipeAdd>(), R"({"recipe":"quote"})",
       "missing field `start`", false},
      {"preset_variables_set without values", of<preset::apply::PresetVariablesSet>(),
       R"({"clip_id":"ID1"})", "missing field `values`", false},
      {"preset_variables_set empty values", of<preset::apply::PresetVariablesSet>(),
       R"({"clip_id":"ID1","values":{}})", R"({"clip_id":"ID1","values":{}})"},
      {"preset_apply defaults", of<preset::apply::PresetApply>(), R"({"preset_id":"text.chrome"})",
       R"({"preset_id":"text.chrome","start":null,"target":null,"values":{},"duration":null,"group_id":null})"},
      {"shot_graze_tour defaults", of<recipe::graze::ShotGrazeTour>(), R"({"media_id":"ID2"})",
       R"({"media_id":"ID2","clip_id":null,"start":0,"duration":null,"spots":[],"tilt":null,"zoom":null,"focus":null})"},

      // Effect edits, tagged by "op".
      {"transition_effect_edit set with a null value",
       of<transition::transition_effect_edit::TransitionEffectEdit>(),
       R"({"effect":"ID1","ops":[{"op":"set","path":"/stack/2/opacity","value":null}]})",
       R"({"effect":"ID1","ops":[{"op":"set","path":"/stack/2/opacity","value":null}]})"},
      {"remove skips a value", of<transition::clip_effect::ClipEffectEdit>(),
       R"({"effect":"ID1","ops":[{"op":"remove","path":"/a","value":1},{"path":"/b","op":"move","from":"/c"}]})",
       R"({"effect":"ID1","ops":[{"op":"remove","path":"/a"},{"op":"move","from":"/c","path":"/b"}]})"},
      {"move without from", of<transition::clip_effect::ClipEffectEdit>(),
       R"({"effect":"ID1","ops":[{"op":"move","path":"/b"}]})", "missing field `from`", false},
      {"set without value", of<transition::transition_effect_edit::TransitionEffectEdit>(),
       R"({"effect":"ID1","ops":[{"op":"set","path":"/b"}]})", "missing field `value`", false},
      {"path must be a string", of<transition::transition_effect_edit::TransitionEffectEdit>(),
       R"({"effect":"ID1","ops":[{"op":"remove","path":3}]})",
       "invalid type: integer `3`, expected a string", false},
  };
}

// Runs each row through the three routes. EXPECT is used rather than ASSERT, so a mismatch on one
// route does not hide the others or stop later rows.
TEST(OtherArgs, ReadFromEverySourceAndWrite) {
  for (const Case& c : cases()) {
    // Both strings need the same substitution, otherwise the written ids could not match the
    // expected ones.
    const std::string input = with_ids(c.input);
    const std::string expected = with_ids(c.expected);
    const Outcome text = from_text(c.ops, input);
    const Outcome tree = from_tree(c.ops, input);
    const Outcome content = from_content(c.ops, input);
    // Lasts until the end of this pass of the loop, so each failure below is labelled with its own
    // row.
    SCOPED_TRACE(c.what);
    // The streamed text is the error message when a row unexpectedly fails, or the written record
    // when it unexpectedly reads.
    EXPECT_EQ(text.ok, c.reads) << text.text;
    EXPECT_EQ(tree.ok, c.reads) << tree.text;
    EXPECT_EQ(content.ok, c.reads) << content.text;
    if (c.reads) {
      EXPECT_EQ(text.text, expected);
    } else {
      // The suffix " at line " is 9 characters, so the expected message plus that much is compared
      // and the numbers after it are not. For "missing field `to`", 18 characters, the first 27
      // are checked. A shorter actual message is safe to cut, as substr stops at the end of the
      // string.
      EXPECT_EQ(text.text.substr(0, expected.size() + 9), expected + " at line ") << text.text;
    }
    // Checked for both kinds of row: the written record, or the bare message with no position.
    EXPECT_EQ(tree.text, expected);
    // Buffered content calls null a unit value.
    std::string in_content = expected;
    // "invalid type: " is 14 characters long, so offset 14 with length 4 covers just the word
    // null. "invalid type: null, expected a boolean" becomes "invalid type: unit value, expected a
    // boolean". Rows that read are left alone, because their nulls are real output.
    if (!c.reads && in_content.starts_with("invalid type: null"))
      in_content.replace(14, 4, "unit value");
    EXPECT_EQ(content.text, in_content);
  }
}

// What is written reads back as the same record.
TEST(OtherArgs, WrittenFormReadsBack) {
  // Starts from the expected text, not from the first test's output, so it relies on that test to
  // show that the writer really produces this text.
  for (const Case& c : cases()) {
    // For a failing row the expected text is an error message, not JSON, so there is nothing to
    // read back.
    if (!c.reads) continue;
    SCOPED_TRACE(c.what);
    // One route is enough here, since the first test already holds the three routes to the same
    // result.
    const Outcome again = from_text(c.ops, with_ids(c.expected));
    EXPECT_TRUE(again.ok) << again.text;
    // Equality means that writing is stable: explicit nulls, filled-in defaults and floats such as
    // 42.0 come back unchanged. It also shows that a field written as null is accepted as null
    // when read.
    EXPECT_EQ(again.text, with_ids(c.expected));
  }
}

// Pins the exact line and column, which the table test skips over. Both count from 1.
TEST(OtherArgs, TextErrorsCarryTheirPosition) {
  // A repeated key is an error even when both values are the same. The second "marker_ids" covers
  // columns 18 to 29, so the reported column is its closing quote, before its value is reached.
  const Outcome dup = from_text(rec::ops<cmd::marker::marker_delete::MarkerDelete>(),
                                R"({"marker_ids":[],"marker_ids":[]})");
  EXPECT_EQ(dup.text, "duplicate field `marker_ids` at line 1 column 29");
  const Outcome missing =
      from_text(rec::ops<cmd::media::media_folders::FolderRename>(), "{\"from\":\"A\"\n}");
  EXPECT_EQ(missing.text, "missing field `to` at line 2 column 1");
}

// The schema is built into an out parameter; returning it by value lets the callers keep it const.
json schema_of(const rec::TypeOps* ops) {
  json out;
  rec::root_schema(*ops, out, {});
  return out;
}

// This json type stores object keys in sorted order, so the result is alphabetical whatever order
// the record declares. Expected lists have to be sorted as well.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// Checks which fields the schemas require and which carry a default. The schemas are const, and
// operator[] on a const json needs the key to exist, so a key that may be absent is asked for with
// contains.
TEST(OtherArgs, SchemasRequiredAndDefaults) {
  using namespace cmd;
  const json zoom = schema_of(rec::ops<zoom::zoom_add::ZoomAdd>());
  EXPECT_EQ(zoom["required"], json::parse(R"(["range"])"));
  // The default is a 32-bit float widened to double, so 1.8 shows up as 1.7999999523162842.
  // Comparing with 1.8 would fail, although the writer prints the same value as 1.8 in the table
  // above.
  EXPECT_EQ(zoom["properties"]["strength"]["default"].get<double>(), 1.7999999523162842);
  // 0.5 is exact in both float and double, so no widened value is needed here.
  EXPECT_EQ(zoom["properties"]["target_x"]["default"], json(0.5));
  // Steps are left out of the written form when not given, and the schema likewise states no
  // default for them.
  EXPECT_FALSE(zoom["properties"]["steps"].contains("default"));
  EXPECT_EQ(zoom["description"], "Adds a zoom block.");

  const json marker = schema_of(rec::ops<marker::marker_modify::MarkerModify>());
  EXPECT_EQ(marker["required"], json::parse(R"(["marker_id"])"));
  // One rule for every schema: an optional value carries no "default".
  EXPECT_FALSE(marker["properties"]["title"].contains("default"));
  EXPECT_FALSE(marker["properties"]["kind"].contains("default"));
  // Holds for color too, where a missing key and a null mean different things; a default of null
  // would blur the two.
  EXPECT_FALSE(marker["properties"]["color"].contains("default"));

  const json gaps = schema_of(rec::ops<timeline::remove_gaps::TimelineRemoveGaps>());
  EXPECT_EQ(gaps["required"], json::parse(R"(["track"])"));
  // Lists the full set of keys, so adding or renaming a field fails here until the list is
  // updated.
  EXPECT_EQ(keys_of(gaps["properties"]),
            (std::vector<std::string>{"clip_ids", "follow", "lane_index", "track", "with_linked"}));
  // Numbers in this json type compare by value, so a signed 0 here matches an unsigned 0 in the
  // schema.
  EXPECT_EQ(gaps["properties"]["lane_index"]["default"], json(0));
  EXPECT_FALSE(gaps["properties"]["clip_ids"].contains("default"));

  const json beat = schema_of(rec::ops<timeline::beat::TimelineSetBeat>());
  // With nothing required, the key itself is absent rather than holding an empty array.
  EXPECT_FALSE(beat.contains("required"));
  EXPECT_FALSE(beat["properties"]["beat"].contains("default"));

  const json clear = schema_of(rec::ops<timeline::play_area::PlayAreaClear>());
  // A record with no fields has no "properties" key either, not an empty object.
  EXPECT_FALSE(clear.contains("properties"));
  EXPECT_FALSE(clear.contains("required"));
  EXPECT_EQ(clear["description"], "Removes the play area.");

  const json caption = schema_of(rec::ops<captions::caption_add::CaptionAdd>());
  // Arrays compare in order, so this also fixes the order of the required names: text before
  // start, not sorted like the property keys.
  EXPECT_EQ(caption["required"], json::parse(R"(["text","start"])"));
  // Includes overrides, which the written form omits when it is not given; the schema still has to
  // offer it.
  EXPECT_EQ(keys_of(caption["properties"]),
            (std::vector<std::string>{"accent", "color", "duration", "font", "lines", "overrides",
                                      "position", "scale", "start", "style", "text"}));
  // The same number the table expects when caption_add is given no duration, so the schema and the
  // reader have to change together.
  EXPECT_EQ(caption["properties"]["duration"]["default"], json(2000000));
  EXPECT_EQ(caption["properties"]["style"]["default"], json("highlight"));

  const json cut = schema_of(rec::ops<captions::speech_cleanup::SpeechCut>());
  EXPECT_EQ(cut["required"], json::parse(R"(["cuts"])"));
  // Both flags are written only when they differ from the usual case, and neither advertises a
  // default, unlike with_linked and similar plain fields.
  EXPECT_FALSE(cut["properties"]["close_gap"].contains("default"));
  EXPECT_FALSE(cut["properties"]["natural"].contains("default"));

  const json word = schema_of(rec::ops<captions::transcript_word_set::TranscriptWordSet>());
  EXPECT_EQ(word["required"], json::parse(R"(["text"])"));
  // Searches the dumped text, so it does not depend on where in the property's schema the word
  // stands. The quotes are part of the search, so a longer name such as "uint16" would not count.
  EXPECT_NE(word["properties"]["index"].dump().find("\"uint\""), std::string::npos)
      << word["properties"]["index"].dump();

  const json recipe = schema_of(rec::ops<recipe::RecipeAdd>());
  EXPECT_EQ(recipe["required"], json::parse(R"(["recipe","start"])"));
  // The contrast with the next check is deliberate in the data: media is left out when not given
  // and has no default, while words is written as [] and has one.
  EXPECT_FALSE(recipe["properties"]["media"].contains("default"));
  EXPECT_EQ(recipe["properties"]["words"]["default"], json::array());
}

}  // namespace commands_other_args_test
