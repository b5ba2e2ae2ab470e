// Sound mix designs read from JSON text: the object and array forms, defaults and the reader's
// refusals in its own words.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "qm/core/model/media/mix_design.hpp"

namespace model_mix_design_test {

namespace mix = qm_core::model::mix;

// Folds a read into one string, "ok" or the reader's message, so the table below can compare the
// two directly.
std::string outcome(const char* text) {
  const auto d = mix::read_design(text);
  return d ? "ok" : d.error().message;
}

TEST(MixDesign, LayersReadWithTheirDefaultsInBothForms) {
  const auto one = mix::read_design(R"({"layers": [{"sound": "sub_thump"}]})");
  ASSERT_TRUE(one) << one.error().message;
  // Compares whole layers: the fields not named here take the initialisers in Layer itself, so the
  // reader's defaults must agree with the struct's.
  EXPECT_EQ(one->layers, std::vector<mix::Layer>{{.sound = "sub_thump"}});
  EXPECT_EQ(one->layers[0].pitch, 1.0f);
  EXPECT_FALSE(one->layers[0].to);

  // Keys may come in another order, the unknown key `volume` is skipped, and a null `to` counts as
  // absent.
  const auto kept = mix::read_design(
      R"({"layers": [{"reverse": true, "lowpass": 6000, "gain": -8, "sound": "whoosh", "volume": 3, "to": null}]})");
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->layers[0],
            (mix::Layer{.sound = "whoosh", .gain = -8, .lowpass = 6000.0f, .reverse = true}));

  // Seven of the twelve positions are given and the rest fall back to defaults. Position 2 is gain
  // (-6) and position 6 is fade_in (0.4).
  const auto array = mix::read_design(R"({"layers": [["riser", 0, -6, 1, 0, null, 0.4]]})");
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(array->layers[0], (mix::Layer{.sound = "riser", .gain = -6, .fade_in = 0.4f}));

  EXPECT_EQ(mix::read_design(R"({"layers": []})"), mix::Design{});
  // The outer array is the Design and the inner one its `layers`, hence an empty design and not a
  // layer without a sound.
  EXPECT_EQ(mix::read_design(R"([[]])"), mix::Design{});
  EXPECT_EQ(
      mix::read_design(R"({"layers": [{"sound": "tick", "seed": 4294967295}]})")->layers[0].seed,
      4294967295u);
}

TEST(MixDesign, DamagedDesignsAreRefusedWithTheReadersWords) {
  // Columns count from 1 and point at the last character read. In the duplicate case the second
  // `"layers"` covers columns 16 to 23, so 23 is reported.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{}", "missing field `layers` at line 1 column 2"},
      {R"({"layers": [{}]})", "missing field `sound` at line 1 column 14"},
      {R"({"layers": [], "layers": []})", "duplicate field `layers` at line 1 column 23"},
      {R"({"layers": [[]]})",
       "invalid length 0, expected struct Layer with 12 elements at line 1 column 14"},
      {"[]", "invalid length 0, expected struct Design with 1 element at line 1 column 2"},
      {R"({"layers": [{"sound": "tick", "seed": 1.5}]})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 41"},
      {R"({"layers": [{"sound": "tick", "seed": -1}]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 40"},
      {R"({"layers": [{"sound": "tick", "pitch": "2"}]})",
       "invalid type: string \"2\", expected f32 at line 1 column 42"},
      {R"("layers")", "invalid type: string \"layers\", expected struct Design at line 1 column 8"},
      {R"({"layers": [5]})",
       "invalid type: integer `5`, expected struct Layer at line 1 column 13"},
      {R"({"layers": []} x)", "trailing characters at line 1 column 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.error) << c.text;
}

}  // namespace model_mix_design_test
