// The saved caption style record: the name and base style it needs, the look read beside them,
// and the messages of what doesn't read.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/actions/saved_caption_style.hpp"
#include "qm/core/rec/api.hpp"

namespace {

using nlohmann::json;
using qm_core::actions::saved_caption_style::CaptionStyle;
using qm_core::actions::saved_caption_style::SavedStyle;
using qm_core::commands::captions::captions_generate::CaptionPosition;

// Reads a bare record, then one with the whole look, and last reads the second again from its
// dumped text, where the result must equal the one read from the tree.
TEST(SavedCaptionStyle, ReadsNameStyleAndTheLookBesideThem) {
  auto bare = qm_core::rec::from_tree<SavedStyle>(json{{"name", "Bold"}, {"style", "karaoke"}});
  ASSERT_TRUE(bare.has_value()) << bare.error().message;
  EXPECT_EQ(bare->name, "Bold");
  EXPECT_EQ(bare->style, CaptionStyle::karaoke);
  // Absent look fields are no error: they keep the values a default-built SavedStyle has.
  EXPECT_EQ(bare->look, SavedStyle{}.look);

  // Holds cases the reader must accept together: a null `color`, which ends up as no value, and
  // `colour` and `clip_id`, which aren't among the keys the record writes and are passed over.
  const json full = json::parse(R"({"name": "Loud", "style": "lockup", "accent": "#FF0000",
      "color": null, "font": "Inter", "position": "top", "scale": 1.5, "lines": 2,
      "overrides": {"stroke": "#000000"}, "colour": "red", "clip_id": 7})");
  auto read = qm_core::rec::from_tree<SavedStyle>(full);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->style, CaptionStyle::lockup);
  EXPECT_EQ(read->look.accent, "#FF0000");
  EXPECT_FALSE(read->look.color.has_value());
  EXPECT_EQ(read->look.font, "Inter");
  EXPECT_EQ(read->look.position, CaptionPosition::top);
  // 1.5 has an exact binary form, so comparing floats with == works here.
  EXPECT_EQ(read->look.scale, 1.5f);
  EXPECT_EQ(read->look.lines, 2);
  ASSERT_TRUE(read->look.overrides.has_value());
  // Compares the overrides as written back; the key sits beside `name` and `style`, not under a
  // `look` object.
  EXPECT_EQ(qm_core::rec::to_tree(*read).at("overrides"), json({{"stroke", "#000000"}}));

  // The same from text, as a style file holds it.
  auto from_text = qm_core::rec::from_text<SavedStyle>(full.dump(2));
  ASSERT_TRUE(from_text.has_value()) << from_text.error().message;
  EXPECT_EQ(*from_text, *read);
}

TEST(SavedCaptionStyle, RefusalsSayWhatIsWrong) {
  struct Case {
    const char* text;
    const char* message_start;
  };
  // `{}` lacks both needed fields and the message names `name`, not `style`. For the null style
  // the place is the first letter of `null`: the text before it is 26 characters long, hence
  // column 27. 256 is one past what eight unsigned bits hold.
  const Case cases[] = {
      {R"({"style": "pop"})", "missing field `name`"},
      {R"({"name": "Bold"})", "missing field `style`"},
      {R"({})", "missing field `name`"},
      {R"(["Bold", "pop"])", "invalid type: sequence, expected struct SavedStyle"},
      {R"("Bold")", "invalid type: string \"Bold\", expected struct SavedStyle"},
      {R"({"name": 5, "style": "pop"})", "invalid type: integer `5`, expected a string"},
      {R"({"name": "Bold", "style": null})", "expected value at line 1 column 27"},
      {R"({"name": "Bold", "style": "fancy"})",
       "unknown variant `fancy`, expected one of `highlight`, `karaoke`"},
      {R"({"name": "Bold", "style": "pop", "position": "left"})",
       "unknown variant `left`, expected one of `bottom`, `middle`, `top`"},
      {R"({"name": "Bold", "style": "pop", "lines": 256})",
       "invalid value: integer `256`, expected u8"},
      {R"({"name": "Bold", "style": "pop", "scale": "big"})",
       "invalid type: string \"big\", expected f32"},
      {R"({"name": "Bold", "name": "Again", "style": "pop"})", "duplicate field `name`"},
      {R"({"name": "Bold", "style": "pop", "style": "pop"})", "duplicate field `style`"},
  };
  for (const Case& c : cases) {
    auto read = qm_core::rec::from_text<SavedStyle>(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    // Only the start is compared, so whatever follows it, such as the remaining variants after
    // `karaoke`, isn't fixed here.
    EXPECT_TRUE(read.error().message.starts_with(c.message_start))
        << c.text << "\n  gave: " << read.error().message;
  }
}

TEST(SavedCaptionStyle, WritesNameAndStyleFirstAndLeavesOutMissingOverrides) {
  SavedStyle s;
  s.name = "Bold";
  s.style = CaptionStyle::pop;
  s.look.accent = "#FFD60A";
  // Fixes the order of the keys too: the five look fields without a value are written as null,
  // while `overrides` without one has no key at all.
  EXPECT_EQ(qm_core::rec::to_text(s),
            R"({"name":"Bold","style":"pop","accent":"#FFD60A","color":null,"font":null,)"
            R"("position":null,"scale":null,"lines":null})");
}

}  // namespace
