// Saved caption styles and looks: how their names are matched, listed and turned into file names.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/caption_styles/style_store.hpp"
#include "tools/colour/colour.hpp"
#include "tools/text/names.hpp"

namespace {

using nlohmann::json;
namespace text = qm_mcp::text;

// The slug has one dash for each character that isn't a letter or digit, counted by character and
// not by byte: `…` takes three bytes in UTF-8 yet gives one dash. The stem also lowers the case
// beyond ASCII (É to é), joins runs of dashes and drops them at both ends, so `--Warm---Film-`
// becomes `warm-film`. A name of punctuation alone leaves an empty stem, which a caller has to
// expect.
TEST(SavedNames, FileStemsKeepLettersAndDigitsOfAnyScript) {
  struct Case {
    const char* name;
    const char* slug;  // file_slug_chars of the name as given
    const char* stem;
  };
  const Case cases[] = {
      {"  Warm / Film ", "--Warm---Film-", "warm-film"},
      {"Crème_Brûlée", "Crème-Brûlée", "crème-brûlée"},
      {"x² ªb", "x²-ªb", "x²-ªb"},
      {"ÉTÉ 2024", "ÉTÉ-2024", "été-2024"},
      {"日本語 ok!", "日本語-ok-", "日本語-ok"},
      {"!?…", "---", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::file_slug_chars(c.name), c.slug) << c.name;
    EXPECT_EQ(text::name_file_stem(c.name), c.stem) << c.name;
  }
  EXPECT_TRUE(text::same_name_ignoring_ascii_case("Lumenvale", "lUMENVALE"));
  EXPECT_FALSE(text::same_name_ignoring_ascii_case("Über", "über")) << "only A to Z fold";
  EXPECT_FALSE(text::same_name_ignoring_ascii_case("Bold", "Bold "));
}

TEST(SavedNames, CaptionStyleRowsSayWhichTheBrandStarred) {
  using qm_mcp::caption_styles::SavedStyle;
  std::vector<SavedStyle> styles(3);
  styles[0].name = "Bold";
  styles[1].name = "Quiet";
  styles[2].name = "Loud";
  // Both prefixes can star a saved style, but the rest must match its name exactly:
  // `caption:quiet` doesn't star `Quiet`.
  const std::vector<std::string> stars = {"saved-caption:Bold", "caption:quiet", "caption:Loud"};
  const json rows = qm_mcp::caption_styles::caption_style_rows(styles, stars);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::pair<std::string, bool>> got;
  for (const json& row : rows) got.emplace_back(row.at("name"), row.at("in_brand"));
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"Bold", true}, {"Quiet", false}, {"Loud", true}}));
  EXPECT_FALSE(qm_mcp::caption_styles::caption_style_rows(styles, {}).at(0).at("in_brand"));
  EXPECT_EQ(qm_mcp::caption_styles::caption_style_names(styles),
            (std::vector<std::string>{"Bold", "Quiet", "Loud"}));
  // The result points into `styles`, so it can be used only while that vector is alive and
  // unchanged.
  EXPECT_EQ(qm_mcp::caption_styles::find_caption_style(styles, "  bold "), &styles[0])
      << "the asked name is trimmed";
}

TEST(SavedNames, LookRowsAndTheFirstLookOfAName) {
  using qm_mcp::color::SavedLook;
  std::vector<SavedLook> looks(3);
  looks[0].name = "Warm";
  looks[0].grade.warmth = 0.25f;
  looks[1].name = "Café";
  looks[2].name = "WARM";
  const json rows = qm_mcp::color::look_rows(looks);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("name"), "Warm");
  EXPECT_EQ(rows[0].at("grade").at("warmth"), 0.25f);
  // A row holds the name and the grade, nothing else.
  EXPECT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(qm_mcp::color::find_look(looks, "warm"), &looks[0]) << "the first of two matches";
  // Unlike caption styles, looks are matched without trimming. Case folds for ASCII letters alone,
  // so `é` has to be typed as it was saved.
  EXPECT_EQ(qm_mcp::color::find_look(looks, "CAFé"), &looks[1]);
  EXPECT_EQ(qm_mcp::color::find_look(looks, "CAFÉ"), nullptr);
  EXPECT_EQ(qm_mcp::color::find_look(looks, "warm "), nullptr);
  EXPECT_TRUE(qm_mcp::color::look_rows({}).empty());
}

}  // namespace
