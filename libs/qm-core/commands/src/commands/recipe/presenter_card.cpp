/*
 * Builds a name card for a presenter in one of several named styles. The style branch turns the
 * name, role and company into a tree of stacks, texts, photos and boxes, and may choose a
 * placement number. Nothing is added to the builder until the shared tail, which places the
 * finished tree inside a group and then fades out the end. Two public text helpers supply the
 * joined role line and the initials, and they can be used on their own.
 */
#include "commands/recipe/presenter_card.hpp"

#include <vector>

#include "commands/recipe/node.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

bool blank(std::string_view s) { return text::utf8::trim_white_space(s).empty(); }

// Runs of white space count as one break and leave no empty words, so " Jo  Ann " gives "Jo" and
// "Ann".
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : s) {
    // The cast matters for UTF-8 text: isspace has undefined behaviour for negative values, which
    // plain char can hold for bytes above 127.
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it has to be cleared before it collects
      // the next word.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

RecipeText T(std::string text, std::uint16_t weight, std::string color, float size,
             float tracking = 0, bool shadow = false) {
  RecipeText t = recipe_text_node(std::move(text), weight, std::move(color), size);
  t.tracking = tracking;
  t.shadow = shadow;
  return t;
}
RecipeStack S(std::vector<RecipeNode> kids, float gap, bool row, std::uint8_t cross = 0) {
  RecipeStack s = recipe_stack(std::move(kids), gap, row);
  s.cross = cross;
  return s;
}
RecipeNode photo(float w, float h, float radius, bool mono = false) {
  return node::Photo{w, h, radius, mono};
}
// The radius of 100 is more than half of the 96 sides used below, so photo and border are both
// meant to be fully round.
RecipeStack ring(float side, const std::string& colour, float width) {
  RecipeStack s = S({photo(side, side, 100)}, 0, false);
  s.border = std::pair{colour, width};
  s.radius = 100;
  return s;
}
// A fully transparent box that only takes up room in a stack.
RecipeNode gap_box(float w, float h) { return recipe_box_node("#00000000", w, h, 0); }

}  // namespace

// The dot appears only when both parts have visible text: "Head of Product · Quillmont", or one
// part alone. Blankness is tested on trimmed text, but the parts are returned untrimmed.
std::string presenter_role_line(std::string_view designation, std::string_view company) {
  if (!blank(designation) && !blank(company))
    return std::string(designation) + " \u00B7 " + std::string(company);
  return std::string(!blank(designation) ? designation : company);
}

// Takes the first character of the first two words: "Maya Lindqvist" gives "ML", one word gives
// one letter and an empty name gives an empty string.
std::string presenter_initials(std::string_view name) {
  std::string out;
  const auto words = words_of(name);
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
    // Takes the whole UTF-8 sequence, so an accented first letter is not cut in half. The minimum
    // of 1 still takes a byte if the reported length is zero.
    const std::size_t n = std::max<std::size_t>(text::utf8::sequence_length(words[i], 0), 1);
    out += model::clip::apply_case(std::string_view(words[i]).substr(0, n),
                                   model::clip::TextCase::upper);
  }
  return out;
}

void build_presenter_card(RecipeBuilder& b, const RecipeAdd& args) {
  const std::string style = option_text_or(args, "style", "pill_lower_third");
  const std::string name = option_text_or(args, "name", "Maya Lindqvist");
  const std::string company = option_text_or(args, "company", "Quillmont");
  const std::string role = option_text_or(args, "designation", "Head of Product");
  // The chosen colour is used directly only for the name in frosted_glass, centered_profile and
  // right_aligned_rule. The other styles use fixed inks or one derived from the accent.
  const std::string C = args.color ? *args.color : "#FFFFFF";
  const std::string A = recipe_accent_color(b, args);
  const std::string line = presenter_role_line(role, company);
  // Stays 0 unless a style changes it: right_aligned_rule sets 1, while color_block, photo_poster,
  // portrait_card and centered_profile set 2.
  std::uint8_t placement = 0;
  RecipeNode root;

  if (style == "split_card") {
    RecipeStack words = S({recipe_text_upper(T(company, 700, A, 11, 2.5f)),
                           T(name, 700, "#0F1115", 26, -0.5f), T(role, 400, "#5A616E", 14)},
                          4, false);
    words.pad = {40, 28, 40, 22};
    RecipeStack s = S({photo(130, 150, 12), std::move(words)}, 0, true);
    s.fill = "#FFFFFF";
    s.radius = 12;
    s.shadow = true;
    root = std::move(s);
  } else if (style == "overlap_bar") {
    RecipeStack bar = S({T(name, 800, "#17121C", 21), T(line, 500, "#6A5F75", 13)}, 2, false);
    bar.pad = {14, 20, 14, 14};
    bar.fill = "#FFFFFF";
    bar.radius = 8;
    root = S({ring(96, A, 4), std::move(bar)}, 0, true, 1);
  } else if (style == "color_block") {
    // The text lies directly on the accent fill, so its ink is picked for contrast with that
    // colour.
    const std::string ink(contrast_text_color(A));
    std::vector<RecipeNode> lines;
    // Puts one word of the name on each line. The line height equals the type size, which keeps
    // the lines tight.
    for (const std::string& w : words_of(name)) {
      RecipeText t = T(w, 700, ink, 36, -1);
      t.line_height = 36;
      lines.emplace_back(std::move(t));
    }
    RecipeStack left = S({S(std::move(lines), 0, false),
                          S({T(role, 700, ink, 14), T(company, 400, ink, 14)}, 2, false)},
                         0, false);
    left.w = 250;
    // Has to match the photo's height of 190, so that text and photo form one even block.
    left.h = 190;
    left.pad = {20, 20, 20, 20};
    left.between = true;
    RecipeStack s = S({std::move(left), photo(170, 190, 0)}, 0, true);
    s.fill = A;
    root = std::move(s);
    placement = 2;
  } else if (style == "photo_poster") {
    const RecipeNode text =
        S({T(name, 700, "#FFFFFF", 21, 0, true), T(role, 400, "#FFFFFFD9", 13, 0, true),
           T(company, 600, A, 13, 0, true)},
          3, false);
    // The text is measured first because the overlay is pulled up by its own height. With h = 60
    // the top padding is -78: the text starts at 202 on the 280 high photo and ends at 262,
    // leaving 18 below. The overlay's padding and content cancel out to zero, so it adds no height
    // to the card.
    const float h = recipe_node_size(text).h;
    RecipeStack over = S({text}, 0, false);
    over.pad = {-(h + 18), 18, 18, 18};
    root = S({gap_box(220, 0), photo(220, 280, 14), std::move(over)}, 0, false);
    placement = 2;
  } else if (style == "portrait_card") {
    RecipeStack words =
        S({T(name, 700, "#16140F", 20), T(role, 400, "#5B564D", 14), T(company, 600, A, 13)}, 4,
          false);
    words.pad = {14, 16, 16, 16};
    RecipeStack s = S({photo(250, 150, 14), std::move(words)}, 0, false);
    s.w = 250;
    s.fill = "#FFFFFF";
    s.radius = 14;
    s.shadow = true;
    root = std::move(s);
    placement = 2;
  } else if (style == "frosted_glass") {
    RecipeStack s =
        S({photo(76, 76, 12),
           S({T(name, 700, C, 23), T(role, 400, "#FFFFFFE0", 13), T(company, 700, "#FFFFFF", 13)},
             2, false)},
          14, true, 1);
    s.pad = {12, 26, 12, 12};
    s.radius = 18;
    s.glass = true;
    root = std::move(s);
  } else if (style == "mono_id_badge") {
    // Takes the text by value and returns the changed copy, so it can wrap a node in the middle of
    // the list.
    const auto mono = [](RecipeText t) {
      t.font = "JetBrains Mono";
      return t;
    };
    RecipeStack s = S(
        {photo(88, 88, 2), S({mono(T(name, 700, "#FFFFFF", 22)), mono(T(role, 400, "#B4BBB8", 13)),
                              mono(T(company.empty() ? "" : "@ " + company, 500, A, 13))},
                             4, false)},
        16, true, 1);
    s.pad = {12, 12, 12, 12};
    s.fill = "#0A0F0BE6";
    s.border = std::pair{std::string("#FFFFFF4D"), 1.0f};
    s.radius = 4;
    root = std::move(s);
  } else if (style == "centered_profile") {
    RecipeStack pill = S({T(company, 600, "#FFFFFF", 12, 0.5f)}, 0, false);
    pill.pad = {5, 12, 5, 12};
    pill.fill = "#0E0F14B8";
    pill.border = std::pair{A, 1.0f};
    pill.radius = 100;
    // With the stack's gap of 6 on both sides, the 8 high spacer puts 20 between the ring and the
    // name.
    root = S({ring(96, A, 3), gap_box(1, 8), T(name, 700, C, 24, 0, true),
              T(role, 400, "#FFFFFFB3", 14, 0, true), std::move(pill)},
             6, false, 1);
    placement = 2;
  } else if (style == "editorial_minimal") {
    RecipeText serif = T(name, 400, "#F5F1EA", 34, 0, true);
    serif.font = "Playfair Display";
    // An empty value blanks its label too, so no heading is shown without content.
    const auto pair = [](const char* label, const std::string& value) {
      return S({T(value.empty() ? "" : label, 600, "#F5F1EAA6", 10, 2, true),
                T(value, 500, "#F5F1EA", 14, 0, true)},
               4, false);
    };
    RecipeStack text = S({std::move(serif), recipe_box_node("#F5F1EA40", 300, 1, 0),
                          S({pair("ROLE", role), pair("COMPANY", company)}, 28, true)},
                         12, false);
    text.w = 300;
    root = S({photo(112, 140, 4, true), std::move(text)}, 24, true, 2);
  } else if (style == "right_aligned_rule") {
    // Text, rule and photo run in the reverse of the usual order, which puts the photo at the
    // right end.
    root = S({S({T(name, 700, C, 24, 0, true), T(role, 400, "#FFFFFFB3", 14, 0, true),
                 T(company, 700, A, 13, 0, true)},
                3, false, 2),
              recipe_box_node(A, 3, 72, 0), photo(84, 84, 8)},
             16, true, 1);
    placement = 1;
  } else if (style == "staircase_lower_third") {
    // Name and role line are separate filled stacks with no gap between them, so they read as two
    // steps touching each other.
    RecipeStack top = S({T(name, 800, "#0A0A0A", 26)}, 0, false);
    top.pad = {10, 16, 10, 16};
    top.fill = "#FFFFFF";
    RecipeStack under = S({T(line, 600, "#FFFFFF", 14)}, 0, false);
    under.pad = {7, 16, 7, 16};
    under.fill = A;
    root = S({photo(96, 96, 0), S({std::move(top), std::move(under)}, 0, false)}, 0, true, 2);
  } else {
    // The default pill, which also catches any style name not matched above, so an unknown style
    // still gives a card.
    RecipeStack s = S({photo(64, 64, 100),
                       S({T(name, 700, "#FFFFFF", 20), T(line, 400, "#FFFFFFA6", 13)}, 3, false)},
                      14, true, 1);
    s.pad = {8, 28, 8, 8};
    s.fill = "#111318E6";
    s.border = std::pair{std::string("#FFFFFF1A"), 1.0f};
    s.radius = 100;
    root = std::move(s);
  }
  // The group has to be open before placement, so that the card's clips are added inside it.
  build::open_group(b, "Presenter card");
  place_recipe_block(b, args, presenter_initials(name), std::move(root), placement, 592, 360, 40);
  build::close_group(b);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
