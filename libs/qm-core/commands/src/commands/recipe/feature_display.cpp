/*
 * Builds a feature card, a heading and description with an optional number, tag, icon or rule, in
 * one of twenty layouts. The entry point reads the options into a Look, and the style name selects
 * a function that returns a Card: a tree of nodes and perhaps a placement. These functions add
 * nothing to the builder, so the entry point can run one again with sample words when the first
 * tree is blank. Only the final tree is placed, in a group, and its tail faded. Sizes are in
 * design units, on a frame of 360 by 640 in portrait and 462 by 260 otherwise.
 */
#include "commands/recipe/feature_display.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/ui_mock.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

// One value for the portrait form and one for the landscape form.
struct PL {
  // Written as {portrait, landscape} throughout and resolved by Look::v.
  float p, l;
};

// What every layout reads. It holds the args by reference, so it must not outlive them. P is false
// for a square canvas, which takes the landscape values.
struct Look {
  const RecipeAdd& args;
  bool P;
  std::string heading, description, icon, text, accent;
  float v(PL x) const { return P ? x.p : x.l; }
  float wrap() const { return P ? 287 : 350; }
};

// A text style: every other field at the text node's default.
struct Style {
  // The layouts fill these fields by position, so a new field belongs at the end; one put in
  // between would shift the values after it.
  std::optional<std::string> font;
  PL size;
  std::uint16_t weight;
  std::string color;
  std::optional<PL> line_height;
  PL tracking{0, 0};
  bool shadow = true;
  bool italic = false;
};

// Resolves the style's pairs for the current orientation. An unset line height leaves the node's
// own default.
RecipeText text(const Look& k, std::string words, const Style& s) {
  RecipeText t = recipe_text_node(std::move(words), s.weight, s.color, k.v(s.size));
  t.font = s.font;
  if (s.line_height) t.line_height = k.v(*s.line_height);
  t.tracking = k.v(s.tracking);
  t.shadow = s.shadow;
  t.italic = s.italic;
  return t;
}

// The words wrapping at `wrap` in a column; `align` places the lines and the column's kid.
RecipeNode wrapped(const Look& k, std::string words, const Style& s, float wrap,
                   std::uint8_t align = 0) {
  // This node carries only the style; the words go to the column separately. An align of 0 keeps
  // the node's default.
  RecipeText t = text(k, "", s);
  if (align != 0) t.align = align;
  return recipe_text_column(std::move(words), t, wrap, align);
}

// A column unless row is set; cross places the kids across that direction.
RecipeStack box(std::vector<RecipeNode> kids, float gap, bool row = false, std::uint8_t cross = 0) {
  RecipeStack s = recipe_stack(std::move(kids), gap, row);
  s.cross = cross;
  return s;
}

// The pads run top, side, bottom, side.
RecipeStack filled_box(std::vector<RecipeNode> kids, std::string fill, std::array<float, 4> pad,
                       float radius = 0) {
  RecipeStack s = box(std::move(kids), 0);
  s.fill = std::move(fill);
  s.pad = pad;
  s.radius = radius;
  return s;
}

// A coloured bar or rule of that least size.
RecipeStack rule(const std::string& accent, float w, float h) {
  return recipe_box_node(accent, w, h, 0);
}

// These measure a tree before it is placed. Layouts use them to size a rule to the words beside
// it, or to see how much width a number leaves for them.
float height_of(const RecipeNode& n) { return recipe_node_size(n).h; }
float width_of(const RecipeNode& n) { return recipe_node_size(n).w; }

// Only layouts that need a spot of their own set a placement.
struct Card {
  RecipeNode tree;
  std::optional<RecipePlacement> placement;  // none: the bottom-left corner
};

// Also the layout for a style name that isn't known.
Card classic_stack(const Look& k) {
  const Style h{std::nullopt, {39, 31}, 700, k.text, PL{43, 37}, {-1, -0.5f}};
  const Style d{std::nullopt, {16, 15}, 400, "#FFFFFFB3", PL{22, 21}};
  return {box({wrapped(k, k.heading, h, k.wrap()), wrapped(k, k.description, d, k.wrap())},
              k.v({10, 8})),
          {}};
}

Card icon_top(const Look& k) {
  // The tile sits in a box of its own because it may be a bare slot, and the box can carry the
  // extra space below it: 10 + 4 in portrait, 7 + 5 in landscape. The corner is 0.26 and the glyph
  // 0.55 of the tile's side, as in icon_left.
  RecipeStack tile = box({app_icon_tile(k.args, "#FFFFFF", k.icon, k.v({58, 44}),
                                        k.v({15.08f, 11.44f}), k.v({31.9f, 24.2f}), "#0A0A0A")},
                         0);
  tile.pad = {0, 0, k.v({4, 5}), 0};
  const Style h{"Archivo", {33, 26}, 800, k.text, PL{36, 31}};
  const Style d{"Archivo", {16, 15}, 400, "#FFFFFFCC", PL{22, 21}};
  return {box({std::move(tile), wrapped(k, k.heading, h, k.wrap()),
               wrapped(k, k.description, d, k.wrap())},
              k.v({10, 7})),
          {}};
}

// The tile stands above the words in portrait and beside them in landscape, where the row is at
// most 48 + 14 + 298 = 360 wide.
Card icon_left(const Look& k) {
  RecipeNode tile = app_icon_tile(k.args, k.accent, k.icon, k.v({50, 48}), k.v({13, 12.48f}),
                                  k.v({27.5f, 26.4f}), "#FFFFFF");
  const Style h{"Space Grotesk", {25, 25}, 700, k.text, PL{28, 30}};
  const Style d{"Space Grotesk", {15, 15}, 400, "#C9D2E3", PL{21, 21}};
  const float w = k.v({287, 298});
  RecipeStack words =
      box({wrapped(k, k.heading, h, w), wrapped(k, k.description, d, w)}, k.v({6, 4}));
  if (k.P) return {box({std::move(tile), std::move(words)}, 12), {}};
  return {box({std::move(tile), std::move(words)}, 14, true, 0), {}};
}

// A large thin number above the words in portrait, or to their left in landscape.
Card number_step(const Look& k) {
  const Style n{"Space Grotesk", {96, 58}, 300, k.text, PL{96, 58}, {-4, -2}};
  const Style h{std::nullopt, {30, 24}, 700, k.text, PL{33, 29}, {-0.5f, 0}};
  const Style d{std::nullopt, {16, 14}, 400, "#FFFFFFB3", PL{22, 20}};
  RecipeText number = text(k, option_text_or(k.args, "number", "01"), n);
  if (k.P)
    return {
        box({std::move(number), wrapped(k, k.heading, h, 287), wrapped(k, k.description, d, 287)},
            8),
        {}};
  // Only this copy, used for measuring, loses its line height; the number that is placed keeps it.
  // The words get what is left of 348: a number 100 wide leaves 248, and with the gap of 16 the
  // row comes to 364. A number 250 wide would leave 98, so the floor of 120 applies.
  RecipeText bare = number;
  bare.line_height.reset();
  // A very wide number still leaves the words room to wrap.
  const float wrap = std::max(348 - width_of(bare), 120.0f);
  RecipeStack words = box({wrapped(k, k.heading, h, wrap), wrapped(k, k.description, d, wrap)}, 4);
  return {box({std::move(number), std::move(words)}, 16, true, 0), {}};
}

// A big figure set apart from the words by an accent rule, which lies flat in portrait and stands
// upright in landscape.
Card stat_feature(const Look& k) {
  Style st{"Space Grotesk", {104, 62}, 700, k.text, PL{104, 0}, {-5, -3}};
  // The landscape line height of 0 in the pair above is never used, as it is dropped here.
  if (!k.P) st.line_height.reset();
  const Style h{"Space Grotesk", {28, 21}, 700, k.text, PL{31, 25}};
  const Style d{"Space Grotesk", {15, 13}, 400, "#FFFFFFB3", PL{21, 18}};
  RecipeText stat = text(k, option_text_or(k.args, "stat", "00h"), st);
  if (k.P) {
    RecipeStack words = box({wrapped(k, k.heading, h, 287), wrapped(k, k.description, d, 287)}, 5);
    words.pad = {1, 0, 0, 0};
    return {box({std::move(stat), rule(k.accent, 287, 2), std::move(words)}, 10), {}};
  }
  // The 18 is the rule's 2 plus the inner gap of 16. A figure 100 wide leaves 230 for the words,
  // and 100 + 16 + 2 + 16 + 230 gives a row of 364.
  const float wrap = std::max(348 - width_of(stat) - 18, 120.0f);
  RecipeStack words = box({wrapped(k, k.heading, h, wrap), wrapped(k, k.description, d, wrap)}, 3);
  // Must be read before the words are moved into the row. The extra 4 lets the rule reach a little
  // past the text.
  const float tall = height_of(words) + 4;
  RecipeStack inner = box({rule(k.accent, 2, tall), std::move(words)}, 16, true, 0);
  return {box({std::move(stat), std::move(inner)}, 16, true, 1), {}};
}

// The tag's colour is derived from the accent it lies on, so it follows any change of accent.
Card feature_tag(const Look& k) {
  Style t{"DM Sans",    {12, 11},     700,  std::string(on_accent_text_color(k.accent)),
          std::nullopt, {1.5f, 1.5f}, false};
  // The radius of 100 is far more than half the tag's height, which makes the ends fully round.
  RecipeStack pill =
      filled_box({recipe_text_upper(text(k, option_text_or(k.args, "tag", "NEW FEATURE"), t))},
                 k.accent, {k.v({5, 4}), k.v({12, 10}), k.v({5, 4}), k.v({12, 10})}, 100);
  const Style h{"DM Sans", {33, 26}, 700, k.text, PL{36, 31}};
  const Style d{"DM Sans", {16, 15}, 400, "#FFFFFFB3", PL{22, 21}};
  return {box({std::move(pill), wrapped(k, k.heading, h, k.wrap()),
               wrapped(k, k.description, d, k.wrap())},
              k.v({11, 9}), false, 0),
          {}};
}

// A thin upright bar to the left of the words.
Card accent_bar(const Look& k) {
  const Style h{"Montserrat", {31, 26}, 800, k.text, PL{34, 31}};
  const Style d{"Montserrat", {15, 14}, 500, "#D0D3D8", PL{21, 20}};
  const float w = k.v({265, 328});
  RecipeStack words =
      box({wrapped(k, k.heading, h, w), wrapped(k, k.description, d, w)}, k.v({8, 6}));
  // The bar doesn't know its neighbour's height, so the words are built and measured first, then
  // moved.
  const float tall = height_of(words) + 4;
  return {box({rule(k.accent, 4, tall), std::move(words)}, 16, true, 0), {}};
}

// Heading and description side by side in landscape, with the rule between them; stacked around a
// flat rule in portrait.
Card two_column(const Look& k) {
  const Style h{"Archivo", {36, 24}, 800, k.text, PL{40, 26}};
  const Style d{"Archivo", {15, 14}, 400, "#FFFFFFCC", PL{21, 20}};
  if (k.P)
    return {box({wrapped(k, k.heading, h, 287), rule(k.accent, 287, 2),
                 wrapped(k, k.description, d, 287)},
                12),
            {}};
  RecipeNode description = wrapped(k, k.description, d, 192);
  // The rule follows the description alone; a taller heading doesn't lengthen it.
  const float tall = height_of(description) + 4;
  RecipeStack heading = box({wrapped(k, k.heading, h, 138)}, 0);
  // The fixed width keeps the rule in place when the heading is short. The row is then at most 138
  // + 16 + 2 + 16 + 192 = 364 wide.
  heading.w = 138;
  return {box({std::move(heading), rule(k.accent, 2, tall), std::move(description)}, 16, true, 1),
          {}};
}

// The mirror of accent_bar: lines and columns align to the right and the bar comes last. It brings
// its own placement because the default is the bottom-left corner.
Card right_aligned(const Look& k) {
  const Style h{std::nullopt, {32, 26}, 700, k.text, PL{35, 31}, {-0.5f, 0}};
  const Style d{std::nullopt, {15, 14}, 400, "#FFFFFFB3", PL{21, 20}};
  const float w = k.v({265, 328});
  RecipeStack words = box({wrapped(k, k.heading, h, w, 2), wrapped(k, k.description, d, w, 2)},
                          k.v({8, 6}), false, 2);
  const float tall = height_of(words) + 4;
  return {box({std::move(words), rule(k.accent, 4, tall)}, 16, true, 0),
          RecipePlacement{1, k.v({59, 36}), k.v({163, 36})}};
}

// The "> " mark is part of the heading's text, so it shares the heading's style and wraps with it.
Card mono_terminal(const Look& k) {
  const Style h{"JetBrains Mono", {28, 27}, 700, k.text, PL{31, 33}};
  const Style d{"JetBrains Mono", {14, 13}, 400, "#A7AFAB", PL{20, 18}};
  const float w = k.v({287, 364});
  return {box({wrapped(k, "> " + k.heading, h, w), wrapped(k, k.description, d, w)}, k.v({10, 8})),
          {}};
}

// Lines, rule and columns are all centred on one axis.
Card centered_serif(const Look& k) {
  const Style h{"Playfair Display", {46, 36}, 600, k.text, PL{51, 44}};
  const Style d{std::nullopt, {15, 14}, 400, "#E8DCC4", PL{21, 20}};
  const float c = k.v({246, 350});
  RecipeStack root = box({wrapped(k, k.heading, h, c, 1), rule(k.accent, k.v({48, 44}), 2),
                          wrapped(k, k.description, d, c, 1)},
                         k.v({12, 10}), false, 1);
  // Without a fixed width the column could shrink to its longest line; this holds it at the wrap
  // width whatever the words are.
  root.w = c;
  return {std::move(root), k.P ? RecipePlacement{4, 186, 0} : RecipePlacement{3, 0, 0}};
}

// A short thick rule over a tall upper-case heading.
Card condensed_bold(const Look& k) {
  const Style h{"Anton", {62, 45}, 400, k.text, PL{71, 52}};
  const Style d{"Oswald", {17, 15}, 400, "#C4C4C4", PL{24, 21}, {0.3f, 0.3f}};
  const float w = k.v({287, 364});
  RecipeNode heading = wrapped(k, k.heading, h, w);
  // The heading is already wrapped in a column here, so the upper-casing is applied to the text
  // nodes inside it. The description is left as written.
  if (auto* col = std::get_if<RecipeStack>(&heading))
    for (RecipeNode& kid : col->kids)
      if (auto* t = std::get_if<RecipeText>(&kid)) *t = recipe_text_upper(std::move(*t));
  return {box({rule(k.accent, k.v({44, 36}), k.v({7, 6})), std::move(heading),
               wrapped(k, k.description, d, w)},
              k.v({8, 6})),
          {}};
}

// Italic is set by name because it is the last field, after ones that keep their defaults here.
Card editorial_italic(const Look& k) {
  Style h{"Playfair Display", {54, 42}, 400, k.text, PL{59, 50}};
  h.italic = true;
  const Style d{"DM Sans", {16, 15}, 400, "#FFFFFFCC", PL{22, 21}};
  return {box({wrapped(k, k.heading, h, k.wrap()), wrapped(k, k.description, d, k.wrap())},
              k.v({8, 4})),
          {}};
}

// The card that three panel layouts share, in its fill and type.
RecipeStack panel_card(const Look& k, const Style& h, const Style& d) {
  // The wrap width and the side pads add up to the card's width: 251 + 2 * 18 = 287 and 320 + 2 *
  // 20 = 360. Change one and the others must follow. The background is left to the caller.
  RecipeStack card = box(
      {wrapped(k, k.heading, h, k.v({251, 320})), wrapped(k, k.description, d, k.v({251, 320}))},
      k.v({8, 5}));
  card.w = k.v({287, 360});
  card.pad = k.P ? std::array<float, 4>{18, 18, 18, 18} : std::array<float, 4>{16, 20, 16, 20};
  card.radius = k.v({14, 12});
  return card;
}

// The text colours are fixed and dark, since the builder's text colour may not show on white.
Card white_card(const Look& k) {
  RecipeStack card =
      panel_card(k, {std::nullopt, {29, 24}, 700, "#0F1115", PL{32, 29}, {-0.5f, 0}, false},
                 {std::nullopt, {15, 14}, 400, "#4A515E", PL{21, 20}, {0, 0}, false});
  card.fill = "#FFFFFF";
  card.shadow = true;
  return {std::move(card), {}};
}

// The card is filled with the accent, so both texts take the colour derived from it instead of the
// builder's.
Card brand_card(const Look& k) {
  const std::string t(on_accent_text_color(k.accent));
  RecipeStack card = panel_card(k, {"Sora", {28, 24}, 700, t, PL{31, 29}, {0, 0}, false},
                                {"Sora", {14, 13}, 400, t, PL{20, 18}, {0, 0}, false});
  card.fill = k.accent;
  return {std::move(card), {}};
}

// Glass takes the place of a fill. The radius is set after panel_card because it replaces the one
// given there, in both orientations.
Card frosted_glass(const Look& k) {
  RecipeStack card = panel_card(k, {"DM Sans", {30, 25}, 700, k.text, PL{33, 30}, {0, 0}, false},
                                {"DM Sans", {15, 14}, 400, "#FFFFFFE0", PL{21, 20}, {0, 0}, false});
  card.glass = true;
  card.radius = 16;
  return {std::move(card), {}};
}

// A band across the whole canvas width, with an accent line along its top. It is the one layout
// that needs the canvas size.
Card bottom_band(const Look& k, const RecipeBuilder& b) {
  const float W = b.canvas_w(), H = b.canvas_h();
  // Canvas pixels per design unit, from the same frame sizes that the entry point passes when
  // placing; the two must agree or the band misses the edges. On a 1080 by 1920 canvas it is 3 and
  // the band is 360 wide; on 1080 by 1350 it is about 2.11 and the band is 512 wide.
  const float s = k.P ? std::min(W / 360, H / 640) : std::min(W / 462, H / 260);
  const float band_w = W / s;
  const Style h{std::nullopt, {25, 22}, 700, "#FFFFFF", PL{28, 27}, {-0.3f, 0}, false};
  const Style d{std::nullopt, {15, 14}, 400, "#FFFFFFCC", PL{21, 20}, {0, 0}, false};
  // The 48 is the two side pads of 24.
  RecipeStack band =
      box({wrapped(k, k.heading, h, band_w - 48), wrapped(k, k.description, d, band_w - 48)},
          k.v({5, 3}));
  band.fill = "#000000D9";
  band.w = band_w;
  band.pad = {k.v({15, 13}), 24, k.v({17, 15}), 24};
  RecipeStack root = box({rule(k.accent, band_w, 3), std::move(band)}, 0);
  root.w = band_w;
  return {std::move(root), k.P ? RecipePlacement{2, 0, 120} : RecipePlacement{0, 0, 0}};
}

// Each heading line sits in its own accent box, so the colour hugs the words like a marker stroke.
Card highlighter(const Look& k) {
  Style t{std::nullopt, {37, 29},       800,  std::string(on_accent_text_color(k.accent)),
          std::nullopt, {-0.5f, -0.5f}, false};
  const float side = k.v({9, 8});
  std::vector<std::string> lines;
  if (k.P) {
    const auto words = text::utf8::split_white_space(k.heading);
    // Portrait splits the heading by word count, with the odd word going to the first line: five
    // words become three and two. A single word gives one line, and a blank heading none.
    const std::size_t first = (words.size() + 1) / 2;
    std::string a, z;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string& line = i < first ? a : z;
      if (!line.empty()) line += ' ';
      line += words[i];
    }
    for (std::string* l : {&a, &z})
      if (!l->empty()) lines.push_back(std::move(*l));
  } else {
    // Landscape keeps the heading on a single line, however long it is.
    lines.push_back(k.heading);
  }
  std::vector<RecipeNode> kids;
  for (std::string& line : lines)
    kids.push_back(filled_box({text(k, std::move(line), t)}, k.accent, {2, side, 2, side}));
  const Style d{std::nullopt, {16, 15}, 400, "#FFFFFFE6", PL{22, 21}};
  RecipeStack description = box({wrapped(k, k.description, d, k.wrap())}, 0);
  // Adds 6 to the gap of 3, so the description stands clear of the marked lines.
  description.pad = {6, 0, 0, 0};
  kids.push_back(std::move(description));
  return {box(std::move(kids), 3, false, 0), {}};
}

// A heading tab sitting directly on a description card; the gap of 0 makes them touch. The tab is
// as wide as its unwrapped heading.
Card tab_lower_third(const Look& k) {
  const Style h{std::nullopt, {22, 20}, 800,  std::string(on_accent_text_color(k.accent)),
                std::nullopt, {0, 0},   false};
  const Style d{std::nullopt, {15, 14}, 400, "#2F2C3D", PL{21, 20}, {0, 0}, false};
  RecipeStack tab = filled_box({text(k, k.heading, h)}, k.accent,
                               {k.v({8, 7}), 14, k.v({8, 7}), 14}, k.v({10, 8}));
  RecipeStack card = filled_box({wrapped(k, k.description, d, k.v({259, 322}))}, "#FFFFFFF2",
                                {k.v({14, 11}), 14, k.v({14, 11}), 14}, k.v({10, 8}));
  // The wrap width plus the side pads: 259 + 28 = 287 and 322 + 28 = 350.
  card.w = k.v({287, 350});
  return {box({std::move(tab), std::move(card)}, 0, false, 0), {}};
}

// White boxes stacked without a gap, each as wide as its own line, which gives the stepped edge;
// the dark description card follows below.
Card staircase(const Look& k) {
  const Style t{"Archivo", {36, 28}, 800, "#0A0A0A", std::nullopt, {0, 0}, false};
  std::vector<std::string> lines;
  if (k.P)
    lines = wrap_text_lines(k.heading, recipe_text_node("", 800, "#0A0A0A", 36));
  else
    lines.push_back(k.heading);
  std::vector<RecipeNode> kids;
  for (std::string& line : lines)
    kids.push_back(
        filled_box({text(k, std::move(line), t)}, "#FFFFFF", {k.v({6, 7}), 14, k.v({6, 7}), 14}));
  const Style d{"Archivo", {15, 14}, 500, "#FFFFFF", PL{21, 20}, {0, 0}, false};
  RecipeStack card = filled_box({wrapped(k, k.description, d, k.v({259, 302}))}, "#0A0A0A",
                                {k.v({11, 9}), 14, k.v({11, 9}), 14});
  card.w = k.v({287, 330});
  kids.push_back(std::move(card));
  return {box(std::move(kids), 0, false, 0), {}};
}

constexpr const char* kHeading = "Cut with one prompt";
constexpr const char* kDescription =
    "Describe the edit you want and Quillmont makes it, with every change still yours.";

}  // namespace

// These names must match the strings compared in build_feature_display; one without a branch there
// would show classic_stack. The list is static, so the returned reference stays valid.
const std::vector<std::string_view>& feature_display_layouts() {
  static const std::vector<std::string_view> names{
      "classic_stack",  "icon_top",       "icon_left",        "number_step",     "stat_feature",
      "feature_tag",    "accent_bar",     "two_column",       "right_aligned",   "mono_terminal",
      "centered_serif", "condensed_bold", "editorial_italic", "white_card",      "brand_card",
      "frosted_glass",  "bottom_band",    "highlighter",      "tab_lower_third", "staircase"};
  return names;
}

// With a non-empty "app_icon" option the result is a slot of the same size and corner, and the
// fill, icon and icon colour are not used. Otherwise it is a coloured tile with the icon in it.
RecipeNode app_icon_tile(const RecipeAdd& args, std::string fill, std::string_view icon, float tile,
                         float radius, float icon_size, std::string icon_color) {
  if (!option_list(args, "app_icon", {}).empty()) return node::Slot{"app_icon", tile, tile, radius};
  RecipeStack s =
      recipe_stack({recipe_icon_node(icon, std::move(icon_color), 0, icon_size, 0)}, 0, true);
  s.cross = 0;
  s.fill = std::move(fill);
  s.radius = radius;
  s.name = "app_icon";
  // The pads alone bring the tile to its size: an icon of 31.9 in a tile of 58 gets 13.05 on each
  // side.
  const float pad = (tile - icon_size) / 2;
  s.pad = {pad, pad, pad, pad};
  return s;
}

// Greedy wrapping: a word joins the last line while the measured line stays within 259, else it
// starts a new one. A word wider than that stays whole on its own line. Blank words give an empty
// list.
std::vector<std::string> wrap_text_lines(std::string_view words, const RecipeText& style) {
  std::vector<std::string> lines;
  for (const std::string_view word : text::utf8::split_white_space(words)) {
    if (word.empty()) continue;
    if (!lines.empty()) {
      // Measures the joined line on a copy of the style, so the result depends on the font, size
      // and weight the caller set.
      RecipeText t = style;
      t.text = lines.back() + " " + std::string(word);
      const float w = recipe_node_size(t).w;
      if (w <= 259) {
        lines.back() = std::move(t.text);
        continue;
      }
    }
    lines.emplace_back(word);
  }
  return lines;
}

void build_feature_display(RecipeBuilder& b, const RecipeAdd& args) {
  Look k{args,
         b.aspect < 1,
         option_text_or(args, "heading", kHeading),
         option_text_or(args, "description", kDescription),
         option_text_or(args, "icon", "sparkles"),
         b.color,
         recipe_accent_color(b, args)};
  const std::string layout = option_text_or(args, "style", "classic_stack");
  // Takes the Look as a parameter, so the same choice of layout can be run again after its words
  // change.
  const auto card_of = [&](const Look& k) {
    return layout == "icon_top"           ? icon_top(k)
           : layout == "icon_left"        ? icon_left(k)
           : layout == "number_step"      ? number_step(k)
           : layout == "stat_feature"     ? stat_feature(k)
           : layout == "feature_tag"      ? feature_tag(k)
           : layout == "accent_bar"       ? accent_bar(k)
           : layout == "two_column"       ? two_column(k)
           : layout == "right_aligned"    ? right_aligned(k)
           : layout == "mono_terminal"    ? mono_terminal(k)
           : layout == "centered_serif"   ? centered_serif(k)
           : layout == "condensed_bold"   ? condensed_bold(k)
           : layout == "editorial_italic" ? editorial_italic(k)
           : layout == "white_card"       ? white_card(k)
           : layout == "brand_card"       ? brand_card(k)
           : layout == "frosted_glass"    ? frosted_glass(k)
           : layout == "bottom_band"      ? bottom_band(k, b)
           : layout == "highlighter"      ? highlighter(k)
           : layout == "tab_lower_third"  ? tab_lower_third(k)
           : layout == "staircase"        ? staircase(k)
                                          : classic_stack(k);
  };
  Card card = card_of(k);
  // A card whose every text is blank would place nothing: it takes the sample words.
  const RecipeAdd sample = with_sample_words(args);
  // Checked before anything is placed. Only the heading and description are replaced; the icon,
  // the colours and the layout stay the same.
  if (recipe_node_is_blank(card.tree)) {
    k.heading = option_text_or(sample, "heading", kHeading);
    k.description = option_text_or(sample, "description", kDescription);
    card = card_of(k);
  }
  // A layout's own placement wins over this bottom-left default.
  const RecipePlacement placement =
      card.placement.value_or(k.P ? RecipePlacement{0, 16, 163} : RecipePlacement{0, 36, 36});
  build::open_group(b, "Feature");
  // The band lies against the canvas edges, where the others keep a margin's room.
  place_recipe_tree(b, args, card.tree, placement, layout == "bottom_band", k.P ? 360 : 462,
                    k.P ? 640 : 260);
  build::close_group(b);
  // Runs last, once the card's clips are in the builder and its group is closed.
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
