// JSON forms of the model enumerations and small records that the edit commands read.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/model/clip/repeat.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/caption_style.hpp"
#include "qm/core/rec/api.hpp"
#include "support/rec_test_support.hpp"

namespace edit_json_forms_test {

namespace model = qm_core::model;
namespace rec = qm_core::rec;
using qm_core::commands::transition::transition_effect_edit::EffectEditOp;
using qm_core::model::project::CaptionStyle;
namespace op = qm_core::commands::transition::transition_effect_edit::effect_edit_op;

// Spelled out rather than taken from the enumeration, so the error text fixes both the names and
// their order. Adding, removing or moving a caption style means changing this list too.
const char* const caption_names =
    "`highlight`, `karaoke`, `pop`, `bounce`, `plain`, `pop_word`, `active_box`, "
    "`active_color`, `blur_in`, `stacked`, `cinematic`, `neon`, `karaoke_fill`, `minimal`, "
    "`typewriter`, `strip_bars`, `tilted_stickers`, `marker_hand`, `mixed_serif`, "
    "`speech_bubble`, `gradient_word`, `comic_pop`, `retro_offset`, `chat_dialogue`, "
    "`cinema_subtitle`, `keycap_words`, `emoji_reaction`, `bilingual`, `speaker_colours`, "
    "`tucked`, `serif_tail`, `scribble`, `focus_pull`, `recede`, `lockup`";

// Reads through the parsed tree only and returns the error message, or `read` on success, so an
// unexpected success shows up as a plain text mismatch. `text` must itself be valid JSON, as the
// errors wanted here come from the typed read.
template <class T>
std::string tree_error(const char* text) {
  auto tree = rec::parse_json(text);
  EXPECT_TRUE(tree) << text;
  const auto r = rec::from_tree<T>(std::move(*tree));
  return r ? std::string("read") : r.error().message;
}

TEST(JsonForms, NameEnumerations) {
  EXPECT_EQ(qm_test::read_same<CaptionStyle>("\"karaoke\""), CaptionStyle::karaoke);
  qm_test::expect_error<CaptionStyle>(
      "\"Karaoke\"", std::string("unknown variant `Karaoke`, expected one of ") + caption_names);
  // A name may also come as the single key of a map whose value is null. A non-null value or a
  // second key is refused.
  EXPECT_EQ(qm_test::read_same<CaptionStyle>("{\"neon\":null}"), CaptionStyle::neon);
  EXPECT_NE(tree_error<CaptionStyle>("{\"neon\":1}"), "read");
  EXPECT_EQ(tree_error<CaptionStyle>("{\"neon\":null,\"pop\":null}"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(tree_error<CaptionStyle>("3"), "invalid type: integer `3`, expected string or map");
  // The JSON name is lower case although the enumerator is `Above`.
  EXPECT_EQ(qm_test::read_same<model::motion_tools::RepeaterOrder>("\"above\""),
            model::motion_tools::RepeaterOrder::Above);
  EXPECT_EQ(qm_test::read_same<model::media::MediaKind>("\"image\""),
            model::media::MediaKind::image);
}

TEST(JsonForms, TaggedOperations) {
  // `path` stands before `op` here, so the tag need not come first on input. Writing puts it
  // first, followed by `from` and `path`.
  const auto move =
      qm_test::read_same<EffectEditOp>("{\"path\":\"/b\",\"op\":\"move\",\"from\":\"/a\"}");
  EXPECT_EQ(move, EffectEditOp(op::Move{"/a", "/b"}));
  EXPECT_EQ(rec::to_text(move), "{\"op\":\"move\",\"from\":\"/a\",\"path\":\"/b\"}");
  // In the array form position replaces the keys: the tag, then `from`, then `path`.
  EXPECT_EQ(qm_test::read_same<EffectEditOp>("[\"move\",\"/a\",\"/b\"]"), move);
  qm_test::expect_error<EffectEditOp>("{\"op\":\"set\",\"path\":\"/x\"}", "missing field `value`");
  qm_test::expect_error<EffectEditOp>("{\"path\":\"/x\"}", "missing field `op`");
  EXPECT_EQ(tree_error<EffectEditOp>("true"),
            "invalid type: boolean `true`, expected internally tagged enum EffectEditOp");
}

TEST(JsonForms, RecordDefaultsAndLeftOutFields) {
  const auto r = qm_test::read_same<model::motion_tools::Repeater>("{}");
  EXPECT_EQ(r, model::motion_tools::Repeater{});
  // The comparison with `Repeater{}` would pass whatever the defaults were, so the literals below
  // fix the actual numbers.
  EXPECT_EQ(r.copies, 3);
  EXPECT_EQ(r.offset_x, 80);
  EXPECT_EQ(r.order, model::motion_tools::RepeaterOrder::Below);

  model::media::MediaRef m;
  m.path = "a.mp4";
  const std::string text = rec::to_text(m);
  // The quotes are part of the search, so only a whole key matches and not a piece of a longer
  // word.
  for (const char* left_out : {"\"transcript\"", "\"rotation\"", "\"mattes\"", "\"faces\"",
                               "\"stills\"", "\"transparent\"", "\"bytes\""})
    EXPECT_EQ(text.find(left_out), std::string::npos) << left_out << " in " << text;
  // An unset `duration` is written as null, unlike the keys above, which are left out. Reading the
  // text back must still give an equal record.
  EXPECT_NE(text.find("\"duration\":null"), std::string::npos) << text;
  EXPECT_EQ(qm_test::read_same<model::media::MediaRef>(text), m);

  // Zero times are written out, while the false fourth member leaves no key behind.
  EXPECT_EQ(rec::to_text(model::media::Word{"um", {}, {}, false}),
            "{\"text\":\"um\",\"start\":0,\"end\":0}");
}

}  // namespace edit_json_forms_test
