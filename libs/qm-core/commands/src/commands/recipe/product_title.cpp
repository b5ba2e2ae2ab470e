/*
 * Draws a product title as a tree of text, bars and padded boxes, then hands the tree to placement
 * as one group. The Tx wrapper and the col, row, boxed and bar helpers only make nodes; no layer
 * exists until the finished root reaches place_recipe_block. The style option picks a treatment,
 * and its branch fills root and, where the text is not left aligned, sets placement. Words,
 * colours and accent are read once before the branches, which share them.
 */
#include "commands/recipe/product_title.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/node.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/ui_mock.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

// A text node with the extras the treatments use.
struct Tx {
  RecipeText t;
  Tx(std::string text, std::uint16_t weight, std::string color, float size)
      : t(recipe_text_node(std::move(text), weight, std::move(color), size)) {}
  // The setters return the same object so that calls chain on a temporary. A chain must be turned
  // into a node within the same full expression, before that temporary dies.
  Tx& upper() {
    t = recipe_text_upper(std::move(t));
    return *this;
  }
  Tx& track(float v) {
    t.tracking = v;
    return *this;
  }
  Tx& shadow() {
    t.shadow = true;
    return *this;
  }
  Tx& italic() {
    t.italic = true;
    return *this;
  }
  Tx& font(std::string f) {
    t.font = std::move(f);
    return *this;
  }
  Tx& line(float v) {
    t.line_height = v;
    return *this;
  }
  Tx& glow(std::string c) {
    t.glow = std::move(c);
    return *this;
  }
  Tx& gradient(std::string c) {
    t.gradient = std::move(c);
    return *this;
  }
  // Lets a finished chain go straight into a list of nodes. It copies t, so the node keeps nothing
  // of the short-lived Tx.
  operator RecipeNode() const { return t; }
};

// cross says how the lines sit across the column: 0 by default, 1 in the centred styles and 2 in
// the right aligned one.
RecipeStack col(std::vector<RecipeNode> kids, float gap, std::uint8_t cross = 0) {
  RecipeStack s = recipe_stack(std::move(kids), gap, false);
  s.cross = cross;
  return s;
}
RecipeStack row(std::vector<RecipeNode> kids, float gap) {
  RecipeStack s = recipe_stack(std::move(kids), gap, true);
  s.cross = 1;
  return s;
}
// A box around one child. Without a fill it paints nothing but still pads, which lets plain lines
// align with filled ones.
RecipeStack boxed(RecipeNode kid, std::array<float, 4> pad, std::optional<std::string> fill,
                  float radius = 0) {
  RecipeStack s = recipe_stack({std::move(kid)}, 0, false);
  s.cross = 0;
  s.pad = pad;
  s.fill = std::move(fill);
  s.radius = radius;
  return s;
}
RecipeNode bar(const std::string& fill, float w, float h, float radius = 0) {
  return recipe_box_node(fill, w, h, radius);
}

}  // namespace

void build_product_title(RecipeBuilder& b, const RecipeAdd& given) {
  // Every name blank: the sample words stand in.
  const auto blank = [&](const char* key, std::string_view fallback) {
    // A fallback counts as filled, so the samples come in only when all three options yield
    // nothing but white space.
    return text::utf8::trim_white_space(option_text_or(given, key, fallback)).empty();
  };
  const RecipeAdd sample = with_sample_words(given);
  // Both arms are const lvalues, so args binds to one of them without a copy, and sample has to
  // live as long as args is used.
  const RecipeAdd& args = blank("brand", "Quillmont") && blank("model", "Studio 2") &&
                                  blank("product_type", "Screen recorder and editor")
                              ? sample
                              : given;
  // classic_stack has no branch of its own: it ends in the last else together with any unknown
  // style.
  const std::string style = option_text_or(args, "style", "classic_stack");
  const std::string B = option_text_or(args, "brand", "Quillmont");
  const std::string M = option_text_or(args, "model", "Studio 2");
  const std::string T = option_text_or(args, "product_type", "Screen recorder and editor");
  // white_card, spec_label, staircase and tab_lower_third set the model name on a fixed panel and
  // keep a fixed ink for it, so a chosen colour cannot vanish into the panel there.
  const std::string C = args.color ? *args.color : "#FFFFFF";
  const std::string A = recipe_accent_color(b, args);
  // For text set straight on the accent, which may be light or dark.
  const std::string on_a(contrast_text_color(A));
  // Goes with the cross value of the text: 1 for the right aligned column, 2 for the centred ones,
  // 0 for the rest.
  std::uint8_t placement = 0;
  RecipeNode root;

  if (style == "accent_bar") {
    // The bar's 77 is fixed, not measured from the text beside it, so a change of font size or gap
    // here calls for a new height.
    root = row({bar(A, 4, 77), col({Tx(B, 700, A, 14).upper().track(2).shadow(),
                                    Tx(M, 800, C, 32).shadow(), Tx(T, 500, "#D0D3D8", 14).shadow()},
                                   2)},
               16);
  } else if (style == "heavy_display") {
    root = col({bar(A, 36, 4), Tx(B, 700, A, 13).upper().track(3).shadow(),
                Tx(M, 900, C, 56).track(-1).shadow(), Tx(T, 500, "#FFFFFF", 15).shadow()},
               6);
  } else if (style == "highlighter") {
    root = col({Tx(B, 600, "#FFFFFFD9", 15).shadow(),
                boxed(Tx(M, 800, on_a, 36).track(-1), {2, 8, 2, 8}, A),
                Tx(T, 400, "#FFFFFFD9", 15).shadow()},
               6);
  } else if (style == "index_number") {
    root = row({Tx(option_text_or(args, "index", "01"), 200, C, 80).track(-3).shadow(),
                bar("#FFFFFF40", 1, 72),
                col({Tx(B, 600, A, 12).upper().track(3).shadow(), Tx(M, 700, C, 34).shadow(),
                     Tx(T, 400, "#FFFFFFA6", 14).shadow()},
                    2)},
               20);
  } else if (style == "editorial_italic") {
    root = col(
        {Tx(B, 600, A, 15).shadow(), Tx(M, 400, C, 58).font("Playfair Display").italic().shadow(),
         Tx(T, 500, "#FFFFFFC7", 11).upper().track(3).shadow()},
        2);
  } else if (style == "spec_label") {
    // Head and card are both 240 wide, so the white strip spans the card. The three boxes share a
    // side padding of 12, which puts their text on one left edge, and their own padding does the
    // spacing, hence the gap of 0.
    RecipeStack head = boxed(Tx(B, 700, "#000000", 12).upper().track(2), {6, 12, 6, 12}, "#FFFFFF");
    head.w = 240;
    RecipeStack s =
        col({std::move(head), boxed(Tx(M, 700, "#FFFFFF", 36), {8, 12, 8, 12}, std::nullopt),
             boxed(Tx(T, 400, "#FFFFFFCC", 13), {8, 12, 8, 12}, std::nullopt)},
            0);
    s.w = 240;
    s.fill = "#0E0F14B8";
    s.border = std::pair{std::string("#FFFFFF"), 1.5f};
    s.radius = 4;
    root = std::move(s);
  } else if (style == "white_card") {
    RecipeStack s = col({Tx(B, 700, "#8A8F98", 11).upper().track(2.5f), Tx(M, 700, "#0F1115", 30),
                         boxed(Tx(T, 500, "#3B4250", 12), {3, 8, 3, 8}, "#EEF1F5", 4)},
                        6);
    s.pad = {16, 20, 16, 20};
    s.fill = "#FFFFFF";
    s.radius = 10;
    s.shadow = true;
    root = std::move(s);
  } else if (style == "mono_terminal") {
    const std::string mono = "JetBrains Mono";
    root =
        col({Tx("// " + B, 500, A, 13).font(mono).shadow(), Tx(M, 700, C, 36).font(mono).shadow(),
             Tx("[ " + T + " ]", 400, "#9BA3A0", 13).font(mono).shadow()},
            6);
  } else if (style == "neon_glow") {
    root = col({Tx(B, 700, "#00E5FF", 13).upper().track(3).glow("#00E5FF"),
                Tx(M, 700, A, 36).glow(A), Tx(T, 400, "#C9C3E6", 14).shadow()},
               6);
  } else if (style == "gradient_model") {
    root = col({Tx(B, 700, "#A0A3B1", 13).upper().track(3).shadow(),
                Tx(M, 800, "#FFFFFF", 36).gradient(A).shadow(), Tx(T, 400, "#C7C9D3", 15).shadow()},
               6);
  } else if (style == "icon_spec_line") {
    // With media the mark is a small photo. Without it, an accent box of the same size stands in,
    // its radius far beyond half its side to make it a dot, so the row keeps its layout.
    RecipeNode icon =
        args.media.empty() ? bar(A, 16, 16, 100) : RecipeNode(node::Photo{16, 16, 3, false});
    root = col({row({std::move(icon), Tx(B, 700, "#FFFFFF", 13).upper().track(2).shadow()}, 8),
                Tx(M, 700, C, 40).shadow(),
                row({node::Glyph{"#FFFFFFB3", "M5 13l4 4L19 7", 15, 0.1f},
                     Tx(T, 400, "#FFFFFFB3", 14).shadow()},
                    8)},
               6);
  } else if (style == "pill_divider") {
    root = col({boxed(Tx(B, 700, "#FFFFFF", 12).upper().track(1.5f), {5, 12, 5, 12}, A, 100),
                Tx(M, 700, C, 38).shadow(), bar(A, 48, 2), Tx(T, 400, "#C9D2E3", 15).shadow()},
               12);
  } else if (style == "staircase") {
    // With no gap the three boxes touch, and as no width is set each follows its own words, which
    // makes the steps.
    root = col({boxed(Tx(B, 700, on_a, 13).upper().track(2), {6, 12, 6, 12}, A),
                boxed(Tx(M, 800, "#0A0A0A", 32), {8, 14, 8, 14}, "#FFFFFF"),
                boxed(Tx(T, 500, "#FFFFFF", 14), {6, 14, 6, 14}, "#0A0A0A")},
               0);
  } else if (style == "tab_lower_third") {
    RecipeStack body = col({Tx(M, 800, "#14121F", 32), Tx(T, 400, "#4B4860", 14)}, 2);
    body.pad = {10, 16, 10, 16};
    body.fill = "#FFFFFFF2";
    body.radius = 8;
    root = col(
        {boxed(Tx(B, 700, "#FFFFFF", 12).upper().track(2), {5, 12, 5, 12}, A, 6), std::move(body)},
        0);
  } else if (style == "frosted_glass") {
    RecipeStack s = col({Tx(B, 700, "#FFFFFFCC", 12).upper().track(2.5f), Tx(M, 700, C, 30),
                         Tx(T, 400, "#FFFFFFCC", 14)},
                        4);
    s.pad = {18, 22, 18, 22};
    s.radius = 16;
    s.glass = true;
    root = std::move(s);
  } else if (style == "condensed_bold") {
    // The line height is an absolute measure, not a factor: 57 for text of size 52.
    root = col({boxed(Tx(B, 400, "#FFFFFF", 16).font("Anton").upper().track(1), {2, 8, 2, 8}, A),
                Tx(M, 400, C, 52).font("Anton").upper().line(57).shadow(),
                Tx(T, 400, "#BDBDBD", 16).font("Anton").upper().track(2).shadow()},
               4);
  } else if (style == "right_aligned") {
    // Cross 2 ends the lines at the bar on their right, and placement 1 below goes with it.
    root = row({col({Tx(B, 600, A, 12).upper().track(3).shadow(), Tx(M, 700, C, 36).shadow(),
                     Tx(T, 400, "#FFFFFFA6", 14).shadow()},
                    2, 2),
                bar(A, 4, 80)},
               16);
    placement = 1;
  } else if (style == "centered_serif") {
    // Equal rules of 24 flank the type line, so it stays centred under the model name.
    root = col({Tx(B, 400, "#E8DCC4", 22).font("Instrument Serif").italic().shadow(),
                Tx(M, 600, C, 46).font("Playfair Display").shadow(),
                row({bar("#E8DCC4", 24, 1), Tx(T, 400, "#E8DCC4", 11).upper().track(3).shadow(),
                     bar("#E8DCC4", 24, 1)},
                    12)},
               6, 1);
    placement = 2;
  } else if (style == "luxury_hairline") {
    root = col({Tx(B, 500, "#C9A96E", 11).upper().track(5).shadow(), bar("#C9A96E80", 120, 1),
                Tx(M, 500, C, 42).font("Instrument Serif").shadow(), bar("#C9A96E80", 120, 1),
                Tx(T, 400, "#FFFFFFB0", 10).upper().track(4).shadow()},
               10, 1);
    placement = 2;
  } else {
    root = col({Tx(B, 600, "#FFFFFFB3", 13).upper().track(3).shadow(),
                Tx(M, 700, C, 40).track(-1).shadow(), Tx(T, 400, "#FFFFFF99", 15).shadow()},
               4);
  }
  // Placement gets args, not given, so it sees the same options as the text did. The layers are
  // added between open and close to land in one group, and the tail fade comes once they exist.
  build::open_group(b, "Product title");
  place_recipe_block(b, args, "", std::move(root), placement, 462, 260, 36);
  build::close_group(b);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
