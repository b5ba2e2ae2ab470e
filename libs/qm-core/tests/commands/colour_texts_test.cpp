// Every colour text the edits take, read by each caller's own rule: which inputs it accepts,
// what it keeps, and the refusal it words.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/project/presentation_body.hpp"
#include "commands/project/project_set_brand_body.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/project/backdrop.hpp"
#include "qm/core/model/project/project.hpp"

namespace colour_texts_test {

namespace cm = qm_core::commands;
using qm_core::edit::CoreError;

// Runs the same colour texts through nine readers and compares every answer with a table, so a
// change to one reader's rule shows up in its own column. Small adapters turn each result, whether
// a value, an optional or a list of project changes, into one plain text, with refusals marked by
// "ERR ". The last test leaves the callers out and checks the digit reader, the upper-casing and
// the pair decoding on their own.
template <class E>
std::string shown(const E& r) {
  if (r) return *r;
  return "ERR " + r.error().message();
}

// Channels run from 0 to 1, so they are scaled back to 255 and printed without decimals, which
// hides float rounding: AB comes out as 171. This reader gives an optional with no message, so a
// refusal is just "none".
std::string rgb_text(std::optional<std::array<float, 3>> rgb) {
  if (!rgb) return "none";
  char b[64];
  std::snprintf(b, sizeof b, "%.0f %.0f %.0f", (*rgb)[0] * 255, (*rgb)[1] * 255, (*rgb)[2] * 255);
  return b;
}

// Runs the whole command on an empty project and takes the colour from the marker it adds. "none"
// means a marker without a colour and "no marker" a result without that change, so a failing row
// tells the two apart.
std::string marker_colour(std::string_view text) {
  cm::marker::marker_add::MarkerAdd a;
  a.color = std::string(text);
  const auto r = run(qm_core::model::project::Project{}, a);
  if (!r) return "ERR " + r.error().message();
  for (const auto& c : *r)
    if (const auto* m = std::get_if<qm_core::edit::change::MarkerAdded>(&c))
      return m->marker.color.value_or("none");
  return "no marker";
}

// A successful run may hold no background change at all, which gives "unchanged". That differs
// from "none", where a change was made and its new value is empty.
std::string background_colour(std::string_view text) {
  cm::project::project_set_background::ProjectSetBackground a;
  a.color = std::string(text);
  const auto r = run(qm_core::model::project::Project{}, a);
  if (!r) return "ERR " + r.error().message();
  for (const auto& c : *r)
    if (const auto* s = std::get_if<qm_core::edit::change::BackgroundChanged>(&c))
      return s->after.value_or("none");
  return "unchanged";
}

// What each reader makes of one text, in the order of the table's columns below.
std::array<std::string, 9> readings(std::string_view in) {
  namespace logic = qm_core::logic;
  // The position in this list is the column number in the table, so a reader added or moved here
  // needs the same move in every row. The recipe reader also takes a fallback colour, chosen here
  // to differ from every input so that its use is visible.
  return {shown(logic::parse_hex_colour(in, false)),
          shown(logic::parse_hex_colour(in, true)),
          shown(logic::recipe_colour(in, "#010203")),
          shown(qm_core::model::project::normalize_rgb_hex(in)),
          rgb_text(qm_core::model::clip::parse_hex_rgb(in)),
          shown(cm::project::hex_colour_normalise(in)),
          shown(cm::project::project_set_presentation::normalize_hex_colour(in)),
          marker_colour(in),
          background_colour(in)};
}

// Columns: new clips' colours without and with alpha, recipe colours (default #010203), the
// canvas backdrop's colours, a magnifier's tint as 0-255 channels, brand colours, cursor and
// key colours, a marker's colour, the canvas background.
TEST(ColourTexts, EachReaderKeepsItsRule) {
  struct Row {
    // Views are enough because every text in the table is a literal and lives as long as the
    // program.
    std::string_view in;
    // Either the colour as the reader keeps it or "ERR " and its full message. Messages repeat the
    // input untrimmed, so spaces inside them are part of the expected text.
    std::array<std::string_view, 9> out;
  };
  // Leading signs separate the readers most. With "##abcdef" the backdrop, brand and cursor
  // columns still read a colour, while the canvas background takes one "#" or none and the marker
  // needs exactly one. Recipe colours keep the case they were typed in. The bytes C2 A0 are a
  // no-break space in UTF-8: the recipe reader trims only plain white space and refuses it, while
  // the five columns that trim it accept it. For "#ABCDEFFF" the background drops the full opacity
  // and keeps "#ABCDEF".
  const Row rows[] = {
      {"#abcdef",
       {"#ABCDEF", "#ABCDEF", "#abcdef", "#ABCDEF", "171 205 239", "#ABCDEF", "#ABCDEF", "#ABCDEF",
        "#ABCDEF"}},
      {"abcdef",
       {"#ABCDEF", "#ABCDEF", "ERR colour abcdef isn't #RRGGBB or #RRGGBBAA", "#ABCDEF", "none",
        "#ABCDEF", "#ABCDEF", "ERR a marker's color is #RRGGBB, like #FFB020", "#ABCDEF"}},
      {"##abcdef",
       {"ERR ##abcdef isn't a colour like #FF5A36",
        "ERR ##abcdef isn't a colour like #FF5A36 or #FF5A3680",
        "ERR colour ##abcdef isn't #RRGGBB or #RRGGBBAA", "#ABCDEF", "none", "#ABCDEF", "#ABCDEF",
        "ERR a marker's color is #RRGGBB, like #FFB020",
        "ERR ##abcdef isn't a colour like #0B0B0F (or #0B0B0F80 with opacity)"}},
      {" #abcdef\t",
       {"ERR  #abcdef\t isn't a colour like #FF5A36",
        "ERR  #abcdef\t isn't a colour like #FF5A36 or #FF5A3680", "#abcdef", "#ABCDEF", "none",
        "#ABCDEF", "#ABCDEF", "#ABCDEF", "#ABCDEF"}},
      {"\xC2\xA0#abcdef",
       {"ERR \xC2\xA0#abcdef isn't a colour like #FF5A36",
        "ERR \xC2\xA0#abcdef isn't a colour like #FF5A36 or #FF5A3680",
        "ERR colour \xC2\xA0#abcdef isn't #RRGGBB or #RRGGBBAA", "#ABCDEF", "none", "#ABCDEF",
        "#ABCDEF", "#ABCDEF", "#ABCDEF"}},
      {"#ABCDEF80",
       {"ERR #ABCDEF80 isn't a colour like #FF5A36", "#ABCDEF80", "#ABCDEF80",
        "ERR #ABCDEF80 isn't a colour like #0B0B0F", "none",
        "ERR #ABCDEF80 isn't a colour like #4F7CFF", "ERR #ABCDEF80 isn't a colour like #0B0B0F",
        "ERR a marker's color is #RRGGBB, like #FFB020", "#ABCDEF80"}},
      {"abcdef80",
       {"ERR abcdef80 isn't a colour like #FF5A36", "#ABCDEF80",
        "ERR colour abcdef80 isn't #RRGGBB or #RRGGBBAA",
        "ERR abcdef80 isn't a colour like #0B0B0F", "none",
        "ERR abcdef80 isn't a colour like #4F7CFF", "ERR abcdef80 isn't a colour like #0B0B0F",
        "ERR a marker's color is #RRGGBB, like #FFB020", "#ABCDEF80"}},
      {"#abcdef8",
       {"ERR #abcdef8 isn't a colour like #FF5A36",
        "ERR #abcdef8 isn't a colour like #FF5A36 or #FF5A3680",
        "ERR colour #abcdef8 isn't #RRGGBB or #RRGGBBAA",
        "ERR #abcdef8 isn't a colour like #0B0B0F", "none",
        "ERR #abcdef8 isn't a colour like #4F7CFF", "ERR #abcdef8 isn't a colour like #0B0B0F",
        "ERR a marker's color is #RRGGBB, like #FFB020",
        "ERR #abcdef8 isn't a colour like #0B0B0F (or #0B0B0F80 with opacity)"}},
      {"#abc",
       {"ERR #abc isn't a colour like #FF5A36", "ERR #abc isn't a colour like #FF5A36 or #FF5A3680",
        "ERR colour #abc isn't #RRGGBB or #RRGGBBAA", "ERR #abc isn't a colour like #0B0B0F",
        "none", "ERR #abc isn't a colour like #4F7CFF", "ERR #abc isn't a colour like #0B0B0F",
        "ERR a marker's color is #RRGGBB, like #FFB020",
        "ERR #abc isn't a colour like #0B0B0F (or #0B0B0F80 with opacity)"}},
      {"#abcdeg",
       {"ERR #abcdeg isn't a colour like #FF5A36",
        "ERR #abcdeg isn't a colour like #FF5A36 or #FF5A3680",
        "ERR colour #abcdeg isn't #RRGGBB or #RRGGBBAA", "ERR #abcdeg isn't a colour like #0B0B0F",
        "none", "ERR #abcdeg isn't a colour like #4F7CFF",
        "ERR #abcdeg isn't a colour like #0B0B0F", "ERR a marker's color is #RRGGBB, like #FFB020",
        "ERR #abcdeg isn't a colour like #0B0B0F (or #0B0B0F80 with opacity)"}},
      {"",
       {"ERR  isn't a colour like #FF5A36", "ERR  isn't a colour like #FF5A36 or #FF5A3680",
        "#010203", "ERR  isn't a colour like #0B0B0F", "none", "ERR  isn't a colour like #4F7CFF",
        "ERR  isn't a colour like #0B0B0F", "ERR a marker's color is #RRGGBB, like #FFB020",
        "unchanged"}},
      {"   ",
       {"ERR     isn't a colour like #FF5A36", "ERR     isn't a colour like #FF5A36 or #FF5A3680",
        "#010203", "ERR     isn't a colour like #0B0B0F", "none",
        "ERR     isn't a colour like #4F7CFF", "ERR     isn't a colour like #0B0B0F",
        "ERR a marker's color is #RRGGBB, like #FFB020", "unchanged"}},
      {"#ABCDEFFF",
       {"ERR #ABCDEFFF isn't a colour like #FF5A36", "#ABCDEFFF", "#ABCDEFFF",
        "ERR #ABCDEFFF isn't a colour like #0B0B0F", "none",
        "ERR #ABCDEFFF isn't a colour like #4F7CFF", "ERR #ABCDEFFF isn't a colour like #0B0B0F",
        "ERR a marker's color is #RRGGBB, like #FFB020", "#ABCDEF"}},
      {"# abcdef",
       {"ERR # abcdef isn't a colour like #FF5A36",
        "ERR # abcdef isn't a colour like #FF5A36 or #FF5A3680",
        "ERR colour # abcdef isn't #RRGGBB or #RRGGBBAA",
        "ERR # abcdef isn't a colour like #0B0B0F", "none",
        "ERR # abcdef isn't a colour like #4F7CFF", "ERR # abcdef isn't a colour like #0B0B0F",
        "ERR a marker's color is #RRGGBB, like #FFB020",
        "ERR # abcdef isn't a colour like #0B0B0F (or #0B0B0F80 with opacity)"}},
      {"#abcdef\xC2\xA0",
       {"ERR #abcdef\xC2\xA0 isn't a colour like #FF5A36",
        "ERR #abcdef\xC2\xA0 isn't a colour like #FF5A36 or #FF5A3680",
        "ERR colour #abcdef\xC2\xA0 isn't #RRGGBB or #RRGGBBAA", "#ABCDEF", "none", "#ABCDEF",
        "#ABCDEF", "#ABCDEF", "#ABCDEF"}},
      {"\v#09f0Aa\f",
       {"ERR \v#09f0Aa\f isn't a colour like #FF5A36",
        "ERR \v#09f0Aa\f isn't a colour like #FF5A36 or #FF5A3680", "#09f0Aa", "#09F0AA", "none",
        "#09F0AA", "#09F0AA", "#09F0AA", "#09F0AA"}},
  };
  for (const Row& r : rows) {
    // Names the input in each failure below, which would otherwise show only the column.
    SCOPED_TRACE(std::string(r.in));
    const auto got = readings(r.in);
    // Keeps going after a mismatch, so one run shows every column that a change of rule affects.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], r.out[i]) << "column " << i;
  }
}

// The shared reader alone: the leading "#" each rule takes and the digit counts it allows.
TEST(HexColourDigits, HashRulesAndDigitCounts) {
  using qm_core::model::HashRule;
  using qm_core::model::HexColourForm;
  // The defaults ask for exactly one "#" and six digits, so "a0B9c8", "##a0B9c8" and "#abc" are
  // all refused.
  const HexColourForm required{};
  // Takes one "#" or none, but not two.
  const HexColourForm optional{.hash = HashRule::optional};
  // Strips however many "#" there are, none included; "#" by itself is still refused because no
  // digits are left.
  const HexColourForm any{.hash = HashRule::any};
  // Six digits stay allowed by default, so this form takes three, six or eight. Four is never a
  // valid count, as "#abcd" shows. The single "#" is still required.
  const HexColourForm all_counts{.three = true, .eight = true};
  // Six has to be switched off by name, since it is on by default; "#abcdef" is then refused.
  const HexColourForm only_eight{.hash = HashRule::any, .six = false, .eight = true};
  const struct {
    std::string_view in;
    HexColourForm form;
    // The digits come back without the "#" and in the case they were typed. Nothing is trimmed at
    // this level, so " #abcdef" is refused here, and a caller that allows spaces must remove them
    // first.
    std::optional<std::string_view> digits;
  } cases[] = {
      {"#a0B9c8", required, "a0B9c8"},
      {"a0B9c8", required, std::nullopt},
      {"##a0B9c8", required, std::nullopt},
      {"a0B9c8", optional, "a0B9c8"},
      {"#a0B9c8", optional, "a0B9c8"},
      {"##a0B9c8", optional, std::nullopt},
      {"###a0B9c8", any, "a0B9c8"},
      {"a0B9c8", any, "a0B9c8"},
      {"#", any, std::nullopt},
      {"", optional, std::nullopt},
      {"#abc", required, std::nullopt},
      {"#abc", all_counts, "abc"},
      {"#abcdef12", required, std::nullopt},
      {"#abcdef12", all_counts, "abcdef12"},
      {"#abcd", all_counts, std::nullopt},
      {"#abcdef", only_eight, std::nullopt},
      {"#abcdeg", required, std::nullopt},
      {" #abcdef", required, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(qm_core::model::hex_colour_digits(c.in, c.form), c.digits);
  }
  // Takes bare digits and puts the "#" in front itself, so it fits directly on what the digit
  // reader returns.
  EXPECT_EQ(qm_core::model::upper_hex_colour("a0B9c8"), "#A0B9C8");
  // The second argument counts characters, not pairs: offset 0 reads "0a" as 10, and offset 2
  // reads "Ff" as 15 * 16 + 15 = 255. Both cases of letter are understood.
  EXPECT_EQ(qm_core::model::hex_pair("0aFf", 0), 10);
  EXPECT_EQ(qm_core::model::hex_pair("0aFf", 2), 255);
}

}  // namespace colour_texts_test
