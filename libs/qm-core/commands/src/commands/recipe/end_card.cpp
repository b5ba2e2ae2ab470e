/*
 * Builds a call-to-action end card: a style name picks a layout function, which returns a node
 * tree with its placements, and build_end_cta puts that tree on the timeline. The layouts read
 * wording, colours and orientation through Ctx and never touch the builder, so building one has no
 * effect on the clips. build_end_cta first folds the recipe's text and subtitle into the options,
 * falls back to sample words when the card is blank, then adds background, card, cursor and tail
 * fade in that order.
 */
#include "commands/recipe/end_card.hpp"
#include "commands/recipe/ui_mock.hpp"

#include <algorithm>
#include <charconv>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/recipe/list_items.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

using namespace model::animation::easing;
using build::AnimProp;

constexpr const char* dark = "#14151A";
constexpr const char* grey = "#5A616E";
constexpr const char* white = "#FFFFFF";
// Lists from options are cut to this many items: a card has room for a handful, and a huge
// list must not make a huge build.
constexpr std::size_t max_items = 8;

RecipeText T(std::string text, std::uint16_t weight, std::string color, float size,
             float tracking = 0) {
  RecipeText t = recipe_text_node(std::move(text), weight, std::move(color), size);
  t.tracking = tracking;
  return t;
}

// The size comes before the motion here but after it in recipe_icon_node, so take care when
// swapping one call for the other.
RecipeNode I(std::string_view name, std::string color, float size, std::int32_t motion = 0,
             float at = 0) {
  return recipe_icon_node(name, std::move(color), motion, size, at);
}

// Kids are centred across the stack's direction. Layouts that want their text lines to start at
// the same edge set cross back to 0 afterwards.
RecipeStack box(std::vector<RecipeNode> kids, float gap, bool row) {
  RecipeStack s = recipe_stack(std::move(kids), gap, row);
  s.cross = 1;
  return s;
}

// The padding is the same on all four sides; a layout that needs uneven sides overwrites pad on
// the result.
RecipeStack card(std::vector<RecipeNode> kids, float gap, bool row, std::string fill, float radius,
                 float pad) {
  RecipeStack s = box(std::move(kids), gap, row);
  s.fill = std::move(fill);
  s.radius = radius;
  s.pad = {pad, pad, pad, pad};
  return s;
}

// The limit has to be set on the text before it is moved into the stack.
RecipeStack wrapped(RecipeText t, float width) {
  t.max_w = width;
  RecipeStack s = box({RecipeNode(std::move(t))}, 0, false);
  return s;
}

// Keeps the first max_items entries and drops the rest; shorter lists, empty ones included, pass
// unchanged.
std::vector<std::string> capped(std::vector<std::string> list) {
  if (list.size() > max_items) list.resize(max_items);
  return list;
}

// A square slot for the app's icon, showing a fallback icon until a picture is given.
RecipeNode app_icon_slot(std::string_view fallback, const std::string& accent, float side,
                         float radius, float icon) {
  // The slot is filled with the accent, so the icon takes the text colour picked to go with that
  // accent.
  RecipeStack s = box({I(fallback, std::string(on_accent_text_color(accent)), icon)}, 0, false);
  s.fill = accent;
  s.w = side;
  s.h = side;
  s.radius = radius;
  s.justify = 1;
  s.name = "app_icon";
  return s;
}

// The badges are stacked in portrait and stand side by side in landscape.
RecipeNode store_row(const RecipeAdd& args, bool portrait) {
  return box(store_badges_dark(store_badge_specs(args), portrait), portrait ? 10 : 9, !portrait);
}

RecipeText stars(std::size_t count, float size) {
  return T(count == 0 ? "" : "★★★★★", 400, "#FFC83D", size, 1);
}

// Layouts fill this by position: tree, background, portrait, landscape. An empty pair of braces
// for the background means none, and whatever is left out keeps the defaults below, so most
// layouts state only a portrait placement. Reordering the members would silently change what those
// lists mean.
struct Card {
  RecipeNode tree;
  std::optional<std::string> background;  // a full-canvas layer under the card
  RecipePlacement portrait{3, 0, 0};
  RecipePlacement landscape{3, 0, 0};
  bool cursor = false;
};

struct Ctx {
  // Held by reference, so the RecipeAdd must outlive the Ctx.
  const RecipeAdd& args;
  bool p;  // portrait
  std::string accent, on_accent;
  // Picks the number for the current orientation, which lets one layout body serve both.
  float v(float portrait, float landscape) const { return p ? portrait : landscape; }
  std::string text(const char* key, std::string_view fallback) const {
    return option_text_or(args, key, fallback);
  }
  std::string sub(std::string_view fallback) const { return text("subheading", fallback); }
  // A fill must be a colour: an empty or non-text background keeps the layout's own.
  std::string background(const std::string& fallback) const {
    std::string v = text("background", fallback);
    return v.empty() ? fallback : v;
  }
  // The cap applies to the fallback as well as to the option's own list.
  std::vector<std::string> list(const char* key, std::vector<std::string> fallback) const {
    return capped(option_list(args, key, fallback));
  }
  // The minimum width counts only in portrait. In landscape it becomes 0, which makes
  // recipe_button_node size the button by its label and side padding.
  ButtonLook look(float text, float icon, float pv, float ph, float radius, float min_w) const {
    return {accent, on_accent, text, icon, pv, ph, radius, p ? min_w : 0};
  }
};

RecipeNode column(std::vector<RecipeNode> kids, float gap) {
  return box(std::move(kids), gap, false);
}

// Shared by two styles: a trial has its own default label and an arrow after it, a plain download
// has its icon before the label. The size of the button's text, icon and vertical padding is the
// same for both.
Card download(const Ctx& c, bool trial) {
  const std::string label = c.text("button", trial ? "Start free trial" : "Download Free");
  RecipeNode button = recipe_button_node(
      label, trial ? "arrow-right" : "download", trial ? IconSide::after : IconSide::before,
      c.look(c.v(21, 20), c.v(23, 22), c.v(16, 14), trial ? 26 : 28, c.v(14, 12), 246));
  RecipeNode note =
      box({I("check", white, 16), T(c.sub("No credit card required"), 600, white, 14)}, 6, true);
  return {column({std::move(button), std::move(note)}, 12), {}, {4, 391, 0}};
}

Card badges_rating_layout(const Ctx& c) {
  const bool P = c.p;
  RecipeNode rating = box({stars(5, c.v(26, 17)),
                           T(c.text("rating_text", "0.0 · 00K ratings"), 600, white, c.v(16, 14))},
                          8, true);
  return {column({store_row(c.args, P), std::move(rating)}, 12), {}, {4, 275, 0}};
}

Card app_listing_layout(const Ctx& c) {
  RecipeStack words = box({T(c.text("app_name", "Your App"), 800, dark, c.v(23, 18)),
                           T(c.sub("Video editor for creators"), 400, grey, c.v(14, 13)),
                           box({T("★★★★★", 400, "#FFB800", c.v(14, 13), 1),
                                T(c.text("rating", "0.0"), 700, dark, c.v(13, 12))},
                               6, true)},
                          4, false);
  // Undoes the centring from box, so name, subheading and rating start at the same edge beside the
  // icon.
  words.cross = 0;
  // The icon's corner radius is 23% of its side and the icon inside is half of it: for 76 that is
  // 17.48 and 38, for 64 it is 14.72 and 32.
  RecipeNode top =
      box({app_icon_slot("sparkles", c.accent, c.v(76, 64), c.v(17.48f, 14.72f), c.v(38, 32)),
           std::move(words)},
          12, true);
  // With IconSide::none the empty icon name and the icon size of 0 are not used.
  RecipeNode button = recipe_button_node(c.text("button", "Download Free"), "", IconSide::none,
                                         c.look(c.v(17, 15), 0, c.v(11, 8), 20, 100, 204));
  return {card({std::move(top), std::move(button)}, 14, false, white, c.v(22, 18), 16),
          {},
          {4, 226, 0}};
}

Card install_banner_layout(const Ctx& c) {
  const bool P = c.p;
  RecipeStack words = box({T(c.text("app_name", "Your App"), 800, dark, c.v(15, 16)),
                           T(c.sub("Free · 0.0 rating"), 400, grey, c.v(12, 13))},
                          2, false);
  words.cross = 0;
  // The button's look is written out instead of coming from Ctx::look, because it shares a row
  // with the icon and the words and must keep a minimum width of 0 in portrait too.
  RecipeStack bar =
      card({app_icon_slot("sparkles", c.accent, 46, 10.58f, 23), std::move(words),
            recipe_button_node(
                c.text("button", "Download Free"), "download", IconSide::before,
                {c.accent, c.on_accent, c.v(14, 15), c.v(15, 16), 9, c.v(11, 16), 10, 0})},
           10, true, white, 14, 10);
  // Portrait fixes the banner's width; in landscape it follows its contents.
  if (P) bar.w = 287;
  return {std::move(bar), {}, {2, 16, 409}, {0, 0, 0}};
}

Card platform_chips_layout(const Ctx& c) {
  const bool P = c.p;
  const auto platforms = c.list("platforms", {"Phone", "Tablet"});
  // The heading wraps at 246 units in portrait and 400 in landscape, the same limits the other
  // wrapped headings use.
  return {column({wrapped(T(c.text("heading", "Free on phone and tablet"), 800, white, c.v(35, 27),
                            c.v(-1, -0.5f)),
                          c.v(246, 400)),
                  box(platform_chips(platforms, !P, true), 8, true)},
                 12),
          {},
          {4, 337, 0}};
}

Card phone_end_card_layout(const Ctx& c) {
  const bool P = c.p;
  const float w = c.v(118, 108), h = c.v(232, 221);
  // The screen slot is 10 smaller than the frame both ways, and the padding of 5 on each side
  // gives that back: in portrait 108 + 5 + 5 = 118. Change the padding and the subtraction
  // together.
  RecipeStack frame = box({node::Slot{"screen", w - 10, h - 10, c.v(15, 14)}}, 0, false);
  frame.fill = "#0B0B0D";
  frame.pad = {5, 5, 5, 5};
  frame.radius = c.v(20, 18);
  RecipeStack words =
      box({T(c.text("heading", "Edit on the go."), 800, c.on_accent, c.v(29, 27), -0.5f),
           T(c.sub("Free on phone and tablet"), 500, c.on_accent, 14), store_row(c.args, P)},
          8, false);
  // The phone stands above the words in portrait and beside them in landscape. The words use the
  // on-accent colour because the default background is the accent; a background from the options
  // does not change the text colour.
  return {box({std::move(frame), std::move(words)}, 16, !P),
          c.background(c.accent),
          {4, 80, 0},
          {4, 80, 0}};
}

Card qr_scan_layout(const Ctx& c) {
  // One value sets the code's side, so it stays square: 150 in portrait, 96 in landscape.
  const float side = c.v(150, 96);
  return {
      card({node::Qr{c.text("qr_url", "https://example.com/app"), side},
            T(c.text("heading", "Scan to download"), 800, dark, 20),
            box(platform_chips(std::vector<std::string>{"Phone", "Tablet"}, true, false), 8, true),
            T(c.sub("Phone and tablet"), 500, grey, 13)},
           8, false, white, c.v(20, 14), 14),
      {},
      {4, 160, 0}};
}

Card shop_now_layout(const Ctx& c) {
  const bool P = c.p;
  std::vector<RecipeNode> kids;
  // In portrait the picture is the first item inside the card. In landscape it is left out here
  // and placed beside the finished card below.
  if (P) kids.push_back(node::Slot{"product", 206, 206, 12});
  kids.push_back(T(c.text("product_name", "Your product"), 700, dark, c.v(18, 16)));
  kids.push_back(box({T(c.text("price", "$00"), 800, dark, c.v(22, 19)),
                      T(c.text("was_price", "was $00"), 400, grey, c.v(14, 13))},
                     8, true));
  kids.push_back(recipe_button_node(c.text("button", P ? "Shop now" : "Shop"), "shopping-bag",
                                    IconSide::before,
                                    c.look(c.v(16, 15), c.v(18, 17), c.v(11, 10), 20, 12, 206)));
  RecipeNode body = card(std::move(kids), 8, false, white, c.v(18, 14), 14);
  // The outer card has no gap and no padding, so the picture and the text card touch each other
  // and fill it edge to edge.
  if (!P)
    body = card({node::Slot{"product", 120, 120, 10}, std::move(body)}, 0, true, white, 14, 0);
  return {std::move(body), {}, {4, 195, 0}};
}

Card price_offer_layout(const Ctx& c) {
  // The price and its unit form a row of their own, so the column's gap of 8 does not separate
  // them; they stand 4 apart.
  return {
      column({T(c.sub("Plans start at"), 600, white, 16),
              box({T(c.text("price", "$00"), 900, white, 92),
                   T(c.text("unit", "/month"), 600, white, 19)},
                  4, true),
              recipe_button_node(c.text("button", "Try it free"), "arrow-right", IconSide::after,
                                 c.look(c.v(19, 16), c.v(20, 18), c.v(14, 10), 20, 12, 246))},
             8),
      {},
      {4, 293, 0}};
}

Card promo_code_layout(const Ctx& c) {
  RecipeStack pill =
      box({T(c.text("discount", "00%"), 900, c.accent, c.v(50, 32), c.v(-2, -1)),
           T(c.text("discount_label", "OFF"), 800, c.accent, c.v(13, 12), c.v(3, 2))},
          6, true);
  // The pill is white whatever the accent is, and its two texts carry the accent colour instead.
  pill.fill = "#FFFFFF";
  pill.radius = c.v(16, 12);
  pill.pad = {6, 16, 6, 16};
  RecipeNode code = card({T(c.text("code", "CODE00"), 800, dark, 27), I("copy", grey, 19)}, 10,
                         true, white, c.v(16, 12), 12);
  return {
      column({std::move(pill), T(c.sub("Use code at checkout"), 500, grey, 13), std::move(code)},
             10),
      {},
      {4, 293, 0}};
}

Card limited_time_layout(const Ctx& c) {
  // The text is turned into seconds once, and all three digit groups count from that same number.
  const std::int64_t from = parse_clock_seconds(c.text("ends_in", "00:14:32"));
  const float size = c.v(40, 30);
  // Each group picks its part of the time with a divisor and a modulo. For 00:14:32, which is 872
  // seconds, 872 / 3600 % 100 is 0, 872 / 60 % 60 is 14 and 872 / 1 % 60 is 32. The hours use
  // modulo 100, not 24, so a countdown of 30 hours keeps its 30.
  const auto digits = [&](std::int64_t divisor, std::int64_t modulo) {
    return RecipeNode(node::Countdown{white, from, divisor, modulo, size});
  };
  RecipeNode clock = box({digits(3600, 100), T(":", 800, white, size), digits(60, 60),
                          T(":", 800, white, size), digits(1, 60)},
                         4, true);
  return {column({T(c.text("heading", "OFFER ENDS IN"), 800, white, 14, 3), std::move(clock),
                  recipe_button_node(
                      c.text("button", "Get yours"), "arrow-right", IconSide::after,
                      c.look(c.v(19, 16), c.v(20, 18), c.v(14, 10), 22, c.v(12, 10), 246))},
                 12),
          {},
          {4, 329, 0}};
}

Card feature_ticks_layout(const Ctx& c) {
  const bool P = c.p;
  const auto ticks = c.list("ticks", {"Free for 00 days", "Cancel anytime", "No card needed"});
  RecipeStack rows = box(tick_rows(ticks, P), 8, false);
  // The rows share a starting edge, so the ticks line up under each other, while the outer column
  // still centres the block as a whole.
  rows.cross = 0;
  return {column({std::move(rows),
                  recipe_button_node(
                      c.text("button", "Start now"), "arrow-right", IconSide::after,
                      c.look(c.v(19, 17), c.v(20, 18), c.v(14, 11), 24, c.v(12, 10), 246))},
                 14),
          {},
          {4, 320, 0}};
}

Card dual_buttons_layout(const Ctx& c) {
  const bool P = c.p;
  // One look feeds both the button and the hand-built chip, so their text size, icon size, padding
  // and radius stay equal when these numbers change.
  const ButtonLook look = c.look(c.v(19, 17), c.v(20, 18), c.v(15, 13), 20, c.v(12, 10), 246);
  RecipeStack chip = box({I("play", white, look.icon_size),
                          T(c.text("button_2", "Watch demo"), 700, white, look.text_size)},
                         8, true);
  chip.fill = "#FFFFFF1F";
  chip.border = std::pair{std::string(white), 1.5f};
  chip.pad = {look.pad_v, look.pad_h, look.pad_v, look.pad_h};
  chip.radius = look.radius;
  // Matches the minimum width in the look above, so the two stacked buttons are equally wide in
  // portrait.
  if (P) chip.w = 246;
  chip.justify = 1;
  return {box({recipe_button_node(c.text("button", "Get started"), "arrow-right", IconSide::after,
                                  look),
               std::move(chip)},
              10, !P),
          {},
          {4, 361, 0}};
}

Card book_demo_layout(const Ctx& c) {
  const bool P = c.p;
  RecipeText heading = T(c.text("heading", "Book a 15-minute demo"), 800, dark, c.v(21, 19));
  // Keeps the top row within bounds in portrait: icon 46, gap 10 and heading 214 make 270.
  if (P) heading.max_w = 214;
  RecipeNode top = box({app_icon_slot("calendar", c.accent, c.v(46, 36), c.v(12, 9), c.v(25, 20)),
                        std::move(heading)},
                       10, true);
  std::vector<RecipeNode> chips;
  // Each time becomes its own outlined chip. The list is capped at eight by Ctx::list, and an
  // empty one leaves an empty row.
  for (const std::string& t : c.list("times", {"Tue 10:00", "Wed 2:30", "Thu 4:00"})) {
    RecipeStack chip = card({T(t, 600, dark, 13)}, 0, true, "#F1F2F5", 8, 6);
    chip.border = std::pair{c.accent, 1.0f};
    chips.push_back(std::move(chip));
  }
  RecipeStack body =
      card({std::move(top), box(std::move(chips), 8, true)}, 12, false, white, c.v(18, 14), 16);
  if (!P) body.w = 330;
  return {std::move(body), {}, {4, 191, 0}};
}

Card url_cursor_layout(const Ctx& c) {
  RecipeStack go = box({I("arrow-right", c.on_accent, 16)}, 0, false);
  go.fill = c.accent;
  // Equal sides of 30 with a radius of 15 make a circle; box centres the arrow across and justify
  // centres it along the stack.
  go.w = go.h = 30;
  go.radius = 15;
  go.justify = 1;
  RecipeStack pill = card(
      {I("globe", grey, 18), T(c.text("url", "example.com/start"), 600, dark, 17), std::move(go)},
      10, true, white, 100, 10);
  // Replaces the even padding set by card: 8 above and below, and 10 and 16 on the two ends.
  pill.pad = {8, 10, 8, 16};
  Card out{std::move(pill), {}, {4, 393, 0}};
  // Asks build_end_cta to draw a moving pointer over the placed card; the layout cannot do it, as
  // it does not know its final position or scale.
  out.cursor = true;
  return out;
}

Card logo_end_card_layout(const Ctx& c) {
  const bool P = c.p;
  RecipeText sub = T(c.sub("Make videos people finish."), 500, c.on_accent, 19);
  sub.max_w = 180;
  // The button is white with dark text because an accent fill would vanish against the default
  // accent background. Its look bypasses Ctx::look, so the portrait-only minimum width is repeated
  // by hand.
  return {
      column({T(c.text("brand", "quillmont"), 900, c.on_accent, 44, -2), std::move(sub),
              T(c.text("url", "example.com"), 500, c.on_accent, 16),
              recipe_button_node(c.text("button", "Try it free"), "arrow-right", IconSide::after,
                                 {white, dark, c.v(19, 16), c.v(20, 18), c.v(15, 11), 22,
                                  c.v(12, 10), P ? 246.0f : 0})},
             10),
      c.background(c.accent)};
}

Card social_handles_layout(const Ctx& c) {
  std::vector<RecipeNode> chips;
  // Each entry is used directly as an icon name. The five defaults make a row of 5 × 44 + 4 × 10 =
  // 260 units.
  for (const std::string& icon :
       c.list("icons", {"globe", "camera", "video", "mic", "message-circle"})) {
    RecipeStack chip = box({I(icon, white, 23)}, 0, false);
    chip.fill = "#FFFFFF1F";
    chip.w = chip.h = 44;
    chip.radius = 22;
    chip.justify = 1;
    chips.push_back(std::move(chip));
  }
  return {
      column({wrapped(T(c.text("heading", "Find us everywhere"), 800, white, c.v(38, 27),
                        c.v(-1, -0.5f)),
                      c.v(246, 400)),
              box(std::move(chips), 10, true), T(c.text("handle", "@yourbrand"), 700, white, 19)},
             14),
      c.background("#0F1115")};
}

Card follow_card_layout(const Ctx& c) {
  const bool P = c.p;
  RecipeStack words = box({T(c.text("app_name", "Your App"), 800, dark, c.v(21, 18)),
                           T(c.sub("Follow for more tips"), 400, grey, c.v(14, 13))},
                          2, false);
  words.cross = 0;
  const float a = c.v(42, 27);
  RecipeNode button =
      recipe_button_node(c.text("button", "Follow"), "plus", IconSide::before,
                         c.look(c.v(16, 15), c.v(18, 17), c.v(11, 10), 18, 100, 188));
  // Portrait puts the button under the avatar and words; landscape puts all three in one
  // pill-shaped row. Both branches move from words and button, which works because only one of
  // them runs. A radius of a / 2 makes the avatar round.
  RecipeNode body =
      P ? RecipeNode(card({box({node::Slot{"avatar", a, a, a / 2}, std::move(words)}, 10, true),
                           std::move(button)},
                          12, false, white, 20, 14))
        : RecipeNode(card({node::Slot{"avatar", a, a, a / 2}, std::move(words), std::move(button)},
                          10, true, white, 100, 8));
  return {std::move(body), {}, {4, 254, 0}};
}

Card like_share_save_layout(const Ctx& c) {
  std::vector<RecipeNode> actions;
  // The three labels and icons are fixed; only the heading can be set through the options.
  for (const auto& [label, icon] :
       {std::pair{"Like", "heart"}, {"Share", "share-2"}, {"Save", "bookmark"}})
    actions.push_back(column({I(icon, white, 29), T(label, 600, white, 13)}, 4));
  return {column({wrapped(T(c.text("heading", "Found this useful?"), 800, white, c.v(31, 22)),
                          c.v(246, 400)),
                  box(std::move(actions), 24, true)},
                 14),
          {},
          {4, 298, 0}};
}

Card subscribe_bell_layout(const Ctx& c) {
  // The red fill and white text are fixed, so the accent has no effect on this card.
  RecipeNode button = recipe_button_node(c.text("button", "Subscribe"), "", IconSide::none,
                                         {"#FF0000", white, 18, 24, 13, 16, 100, 0});
  return {card({std::move(button), I("bell", dark, 24, 1, 0.5f)}, 12, true, white, 100, 6),
          {},
          {4, 427, 0}};
}

Card thanks_watching_layout(const Ctx& c) {
  RecipeText heading = T(c.text("heading", "Thanks for watching"), 400, white, c.v(44, 36));
  // Has to be set before the heading is moved into wrapped.
  heading.font = "Playfair Display";
  return {column({wrapped(std::move(heading), c.v(246, 400)),
                  T(c.sub("New videos every Tuesday"), 500, white, 15),
                  recipe_button_node(c.text("button", "Subscribe"), "bell", IconSide::before,
                                     c.look(c.v(18, 16), c.v(19, 17), c.v(14, 10), 20, 12, 246))},
                 12),
          {}};
}

Card watch_next_layout(const Ctx& c) {
  const bool P = c.p;
  // Thumbnails keep a 16:9 shape: 246 wide gives 138.375 high, 150 wide gives 84.375.
  const float tw = c.v(246, 150), th = tw * 9 / 16;
  RecipeNode thumbs =
      box({node::Slot{"thumbnail_1", tw, th, 10}, node::Slot{"thumbnail_2", tw, th, 10}}, 10, !P);
  RecipeStack channel =
      box({node::Slot{"avatar", 40, 40, 20}, T(c.text("app_name", "Your App"), 700, white, 16),
           recipe_button_node(c.text("button", "Subscribe"), "", IconSide::none,
                              {"#FF0000", white, 14, 0, 8, 14, 100, 0})},
          10, true);
  // Makes the channel row as wide as the stacked thumbnails in portrait.
  if (P) channel.w = 246;
  return {column({T(c.text("heading", "WATCH NEXT"), 800, white, c.v(13, 12), c.v(3, 2.5f)),
                  std::move(thumbs), std::move(channel)},
                 12),
          c.background("#0F1115"),
          {4, 80, 0}};
}

Card comment_link_layout(const Ctx& c) {
  // The keyword sits in its own accent-filled tag, so it stands out from the plain word before it.
  RecipeStack keyword = box({T(c.text("keyword", "LINK"), 800, c.on_accent, c.v(19, 17))}, 0, true);
  keyword.fill = c.accent;
  keyword.radius = 100;
  keyword.pad = {2, 8, 2, 8};
  RecipeNode line =
      box({T(c.text("heading", "Comment"), 800, dark, c.v(23, 20)), std::move(keyword)}, 7, true);
  return {card({app_icon_slot("message-circle", c.accent, c.v(52, 44), 100, c.v(28, 24)),
                std::move(line), T(c.sub("and I'll DM it to you"), 500, grey, 15)},
               10, false, white, c.v(20, 18), 16),
          {},
          {4, 327, 0}};
}

Card link_in_bio_layout(const Ctx& c) {
  RecipeNode pill = card({app_icon_slot("link", c.accent, 44, 100, 22),
                          T(c.text("heading", "Link in bio"), 800, dark, 26)},
                         10, true, white, 100, 8);
  // The arrow stays outside the pill, so its motion applies to the arrow alone.
  return {column({I("arrow-up", white, 36, 2, 0.4f), std::move(pill)}, 10), {}, {4, 373, 0}};
}

Card swipe_up_layout(const Ctx& c) {
  const float s = c.v(40, 34);
  // The chevrons grow more opaque from top to bottom, with alpha 59, A6 and then full white, about
  // 35%, 65% and 100%. Their timing values run the other way, 0.5, 0.35 and 0.2, so the lowest one
  // has the earliest.
  RecipeNode chevrons =
      column({I("chevron-up", "#FFFFFF59", s, 2, 0.5f), I("chevron-up", "#FFFFFFA6", s, 2, 0.35f),
              I("chevron-up", white, s, 2, 0.2f)},
             0);
  return {column({std::move(chevrons), T(c.text("heading", "SWIPE UP"), 900, white, c.v(36, 27), 2),
                  T(c.sub("to see the full story"), 500, white, c.v(16, 15))},
                 6),
          {},
          {4, 294, 0}};
}

Card social_proof_layout(const Ctx& c) {
  const auto pictures = c.list("avatars", {});
  const std::array<std::string, 4> palette{"#F59E0B", "#10B981", "#EC4899", "#8B5CF6"};
  // Pictures win when any are given; the initials are read only when the list of pictures is
  // empty.
  std::vector<RecipeNode> faces =
      pictures.empty()
          ? initial_avatars(c.list("faces", {"A", "M", "J", "S"}), 18, 44, palette, 0, 0)
          : picture_avatars(pictures, 44, 0, 0);
  return {
      column({box(std::move(faces), -10, true),
              wrapped(T(c.text("heading", "Join 00,000+ teams"), 800, white, c.v(29, 19), -0.5f),
                      c.v(246, 400)),
              recipe_button_node(c.text("button", "Create free account"), "", IconSide::none,
                                 c.look(c.v(18, 17), 0, c.v(14, 12), 24, c.v(12, 10), 246))},
             12),
      {},
      {4, 283, 0}};
}

// The store badges, also for any name not listed.
Card store_badges_layout(const Ctx& c) { return {store_row(c.args, c.p), {}, {4, 349, 0}}; }

Card download_button_layout(const Ctx& c) { return download(c, false); }
Card start_free_trial_layout(const Ctx& c) { return download(c, true); }

// Finds the layout by exact name and falls back to the store badges. A new layout needs an entry
// here and its name in end_card_layouts; store_badges appears only there, as the fallback already
// covers it.
Card build_layout(const Ctx& c, std::string_view name) {
  using Layout = Card (*)(const Ctx&);
  static constexpr std::pair<std::string_view, Layout> layouts[] = {
      {"download_button", download_button_layout},
      {"start_free_trial", start_free_trial_layout},
      {"badges_rating", badges_rating_layout},
      {"app_listing", app_listing_layout},
      {"install_banner", install_banner_layout},
      {"platform_chips", platform_chips_layout},
      {"phone_end_card", phone_end_card_layout},
      {"qr_scan", qr_scan_layout},
      {"shop_now", shop_now_layout},
      {"price_offer", price_offer_layout},
      {"promo_code", promo_code_layout},
      {"limited_time", limited_time_layout},
      {"feature_ticks", feature_ticks_layout},
      {"dual_buttons", dual_buttons_layout},
      {"book_demo", book_demo_layout},
      {"url_cursor", url_cursor_layout},
      {"logo_end_card", logo_end_card_layout},
      {"social_handles", social_handles_layout},
      {"follow_card", follow_card_layout},
      {"like_share_save", like_share_save_layout},
      {"subscribe_bell", subscribe_bell_layout},
      {"thanks_watching", thanks_watching_layout},
      {"watch_next", watch_next_layout},
      {"comment_link", comment_link_layout},
      {"link_in_bio", link_in_bio_layout},
      {"swipe_up", swipe_up_layout},
      {"social_proof", social_proof_layout},
  };
  for (const auto& [key, layout] : layouts)
    if (key == name) return layout(c);
  return store_badges_layout(c);
}

}  // namespace

// Reads colon-separated fields from left to right, multiplying the total by 60 before each new
// one: 00:14:32 goes 0, 14, then 14 × 60 + 32 = 872. Any number of fields works and none is
// limited to 59, so 1:90 gives 150. An empty text gives 0.
std::int64_t parse_clock_seconds(std::string_view text) {
  std::int64_t total = 0;
  // Saturates rather than overflowing on absurdly long texts.
  constexpr std::int64_t cap = std::int64_t{1} << 40;
  std::size_t at = 0;
  while (true) {
    // When no colon is left, find returns npos and min turns that into the end of the text.
    const std::size_t end = std::min(text.find(':', at), text.size());
    std::string_view f = qm_core::text::utf8::trim_ascii_space(text.substr(at, end - at));
    std::int64_t v = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is removed first.
    if (!f.empty() && f.front() == '+') f.remove_prefix(1);
    const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
    // The whole field has to be a number that fits. Otherwise it counts as 0 but still takes its
    // place, so 5:xx gives 300.
    if (r.ec != std::errc() || r.ptr != f.data() + f.size()) v = 0;
    v = std::clamp(v, -cap, cap);
    // Both parts are already within the cap, so the product and sum stay below 2^46 and cannot
    // overflow before the clamp.
    total = std::clamp(total * 60 + v, -cap, cap);
    // A colon at the very end leads to one more round with an empty field, so "5:" also gives 300.
    if (end >= text.size()) break;
    at = end + 1;
  }
  return total;
}

// Icon and label form an inner row, and an outer stack carries the fill and the size. Splitting
// them lets the pair stay together in the middle when the button is wider than its contents.
RecipeNode recipe_button_node(std::string label, std::string_view icon, IconSide side,
                              const ButtonLook& look) {
  std::vector<RecipeNode> kids;
  RecipeText text = recipe_text_node(std::move(label), 700, look.text_color, look.text_size);
  if (side == IconSide::before) kids.push_back(I(icon, look.text_color, look.icon_size));
  kids.emplace_back(std::move(text));
  if (side == IconSide::after) kids.push_back(I(icon, look.text_color, look.icon_size));
  RecipeStack row = box(std::move(kids), 8, true);
  const bool fixed = look.min_w > 0;
  // A fixed-width button stacks downwards, so the centring across its direction puts the label in
  // the middle of the width.
  RecipeStack outer = box({std::move(row)}, 0, !fixed);
  outer.fill = look.fill;
  outer.radius = look.radius;
  if (fixed) {
    // The width comes from min_w alone here, so the side padding is left out. A look with min_w 0
    // takes the other branch and gets its width from the contents plus pad_h on each side.
    outer.pad = {look.pad_v, 0, look.pad_v, 0};
    outer.w = look.min_w;
  } else {
    outer.pad = {look.pad_v, look.pad_h, look.pad_v, look.pad_h};
  }
  return outer;
}

const std::vector<std::string_view>& end_card_layouts() {
  // Built on the first call and kept for the whole run, so the returned reference and the views in
  // it stay valid.
  static const std::vector<std::string_view> names{
      "store_badges",    "download_button", "start_free_trial", "badges_rating",  "app_listing",
      "install_banner",  "platform_chips",  "phone_end_card",   "qr_scan",        "shop_now",
      "price_offer",     "promo_code",      "limited_time",     "feature_ticks",  "dual_buttons",
      "book_demo",       "url_cursor",      "logo_end_card",    "social_handles", "follow_card",
      "like_share_save", "subscribe_bell",  "thanks_watching",  "watch_next",     "comment_link",
      "link_in_bio",     "swipe_up",        "social_proof"};
  return names;
}

// The recipe's own `text` and `subtitle` are the card's heading (the app's name on the layouts
// that have no heading) and its subheading, where the options don't set those.
RecipeAdd with_given_words(const RecipeAdd& args, std::string_view style) {
  RecipeAdd out = args;
  const auto put = [&](const char* key, const std::optional<std::string>& value) {
    // An option that is already present wins, even when it is blank, and a missing value adds
    // nothing.
    if (value && !out.options.contains(key)) out.options.emplace(key, nlohmann::json(*value));
  };
  const bool names_app = style == "app_listing" || style == "install_banner";
  put(names_app ? "app_name" : "heading", args.text);
  put("subheading", args.subtitle);
  return out;
}

void build_end_cta(RecipeBuilder& b, const RecipeAdd& asked) {
  // The style is needed first, as it decides which option the recipe's text is stored under.
  const std::string style = option_text_or(asked, "style", "store_badges");
  const RecipeAdd given = with_given_words(asked, style);
  // The text colour depends on the accent, so it is filled in after the rest. The Ctx refers to
  // its argument, which is why given and sample are locals that live until the end of the
  // function.
  const auto context = [&](const RecipeAdd& a) {
    Ctx c{a, b.aspect < 1, recipe_accent_color(b, a), {}};
    c.on_accent = std::string(on_accent_text_color(c.accent));
    return c;
  };
  // A card whose every text came out blank is built from the sample words.
  const RecipeAdd sample = with_sample_words(given);
  // Builds the card once only to see whether it is blank, then drops that tree. The chosen args
  // are used for the real build below and for the placement, so both work from the same words.
  const RecipeAdd& args =
      recipe_node_is_blank(build_layout(context(given), style).tree) ? sample : given;
  const Ctx c = context(args);
  Card card = build_layout(c, style);

  if (card.background) {
    // Added before the group is opened, so it stays outside the group and the card comes after it.
    // It covers the whole canvas, lasts for the full duration and fades in over a quarter of a
    // second.
    const std::size_t back = build::shape(b, build::ShapeKind::rectangle, {0, 0, 1, 1},
                                          *card.background, 0, b.duration, 0);
    b.clips[back].label = "Background";
    build::keys(b, back, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.25f, 1, Linear{}}});
  }
  build::open_group(b, "End CTA");
  // The frame the card is laid out in: 360 × 640 is 9:16 and 436 × 245 is close to 16:9. The sizes
  // in the layouts are in these units.
  const float fw = c.p ? 360 : 436, fh = c.p ? 640 : 245;
  const PlacedTree placed =
      place_recipe_tree(b, args, card.tree, c.p ? card.portrait : card.landscape, false, fw, fh);
  if (card.cursor) {
    // The tree's size is in layout units, so offsets from its far corner are multiplied by the
    // placed scale. In portrait the pointer rests 40 units in from the right edge and 8 up from
    // the bottom. Positions are then divided by the canvas size, because shapes take fractions of
    // it.
    const NodeSize z = recipe_node_size(card.tree);
    const float s = placed.scale, W = b.canvas_w(), H = b.canvas_h();
    const float tx = placed.x + (z.w - (c.p ? 40 : 58)) * s,
                ty = placed.y + (z.h - (c.p ? 8 : 18)) * s;
    const float side = 34 * s;
    // From 0.3 s to the end; on a very short card it still ends with the card.
    const float start = std::clamp(b.duration - 0.1f, 0.0f, 0.3f);
    const float length = std::max(b.duration - start, 0.05f);
    const std::size_t cur =
        build::stroked_shape(b, build::ShapeKind::path, {tx / W, ty / H, side / W, side / H},
                             "#FFFFFF", "#000000", start, length, std::max(1.5f * s, 1.0f), 0);
    // The clip is created as a generic path shape, and its outline is filled in here. The arrow is
    // drawn in a 24 × 24 box with its tip near the top left corner, so the resting position is
    // roughly where the tip points.
    if (auto* shape = std::get_if<model::clip::ShapeContent>(&*b.clips[cur].content)) {
      shape->path = "M4 2L4 20L9 15L13 22L16 20L12 14L19 14Z";
      shape->view_box = {0, 0, 24, 24};
    }
    b.clips[cur].label = "Cursor";
    const float x = tx / W, y = ty / H;
    // Limits key times to the clip's length. On a short clip several keys can land on the same
    // time, but they stay in order and none falls past the end.
    const auto at = [&](float t) { return std::min(t, length); };
    // The pointer glides in from 90 units to the left and 60 below, arriving at 0.7 s, then
    // shrinks to 0.8 and returns to full size between 0.85 s and 1.1 s, like a click. Times count
    // from the pointer's own start.
    build::keys(b, cur, AnimProp::X, {{0, x - 90 * s / W, EaseInOut{}}, {at(0.7f), x, Linear{}}});
    build::keys(b, cur, AnimProp::Y, {{0, y + 60 * s / H, EaseInOut{}}, {at(0.7f), y, Linear{}}});
    build::keys(b, cur, AnimProp::Scale,
                {{at(0.85f), 1, EaseOut{}}, {at(0.95f), 0.8f, EaseOut{}}, {at(1.1f), 1, Linear{}}});
    build::keys(b, cur, AnimProp::Opacity, {{0, 0, EaseOut{}}, {at(0.15f), 1, Linear{}}});
  }
  // The group is closed after the cursor is added, so the pointer belongs to it together with the
  // card.
  build::close_group(b);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
