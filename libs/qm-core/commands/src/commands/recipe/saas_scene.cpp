/*
 * Builds an animated scene, chosen by the style option, from cards and shapes laid out in a small
 * design frame that is scaled to the canvas. A scene makes a tree of nodes, place_card appends its
 * layers to b.clips, and the scene then finds them by counting in placement order and gives them
 * new keys, spans or reveals. Adding or removing a node therefore means changing the index sums
 * too. Scene times are seconds from the build's start, which keys_at turns into layer time. Layers
 * of no length are erased after the last indexed edit, and build fits the keys at the end.
 */
#include "commands/recipe/saas_scene.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "commands/recipe/design_board.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/presenter.hpp"
#include "commands/recipe/ui_mock.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::recipe::saas {

namespace {

using namespace model::animation::easing;
using build::AnimProp;
using build::ShapeKind;
using model::animation::Keyframe;
using model::clip::Clip;
using model::clip::ShapeContent;

// A card holds a handful of rows, steps or chapters; longer lists are cut so that a huge list
// builds like a short one.
constexpr std::size_t max_rows = 12;

// The result is a view into s, so the text behind it has to outlive it.
std::string_view trimmed(std::string_view s) { return text::utf8::trim_white_space(s); }

// The option's colour when it is "#RRGGBB" or "#RRGGBBAA", else the default.
std::string colour_option(const RecipeAdd& args, std::string_view key, std::string_view fallback) {
  // Kept in a local because t is a view into it. The fallback is returned as it is, without the
  // colour test, so callers must pass a valid one.
  const std::string text = option_text_or(args, key, fallback);
  const std::string_view t = trimmed(text);
  const model::HexColourForm form{model::HashRule::required, false, true, true};
  return model::hex_colour_digits(t, form) ? std::string(t) : std::string(fallback);
}

// A number at least 0 (finite), else none.
std::optional<float> time_piece(std::string_view piece) {
  const std::string_view p = trimmed(piece);
  float v = 0;
  const auto r = std::from_chars(p.data(), p.data() + p.size(), v);
  // The whole piece must be read, so "3s" gives none, and since from_chars also reads "inf" and
  // "nan", the value has to be finite. The sign is not tested here; check_schedule does that.
  if (p.empty() || r.ec != std::errc() || r.ptr != p.data() + p.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Empty pieces are kept so that piece i still belongs to item i: "1,,3" gives three pieces, "1,"
// gives two and empty text gives one. The pieces are views into text.
std::vector<std::string_view> comma_pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = std::min(text.find(',', at), text.size());
    out.push_back(text.substr(at, end - at));
    if (end >= text.size()) break;
    at = end + 1;
  }
  return out;
}

// The design frame of the scene's cards and where it lies on the canvas.
struct Frame {
  // s is canvas pixels per frame unit. On a 1920 by 1080 canvas a 592 by 333 frame has s = 3.243
  // and fills it. At half that size the frame is 960 px wide, so px(0) is (1920 - 960) / 2 = 480.
  float fw = 592, fh = 333, s = 1, W = 1920, H = 1080;
  bool portrait = false;
  // A point of the frame (centred on the canvas) in canvas px.
  float px(float x) const { return (W - fw * s) / 2 + x * s; }
  float py(float y) const { return (H - fh * s) / 2 + y * s; }
  // A box of the frame as shares of the canvas.
  CanvasRect rect(float x, float y, float w, float h) const {
    return {px(x) / W, py(y) / H, w * s / W, h * s / H};
  }
};

// A square canvas counts as landscape. The smaller of the two ratios is taken so that the whole
// frame fits before the size factor is applied; a factor above 1 can push it past the canvas
// edges.
Frame frame_of(const RecipeBuilder& b, const RecipeAdd& args) {
  Frame f;
  f.portrait = b.aspect < 1;
  f.fw = f.portrait ? 360 : 592;
  f.fh = f.portrait ? 640 : 333;
  f.W = b.canvas_w();
  f.H = b.canvas_h();
  f.s = std::min(f.W / f.fw, f.H / f.fh) * recipe_size_factor(args);
  return f;
}

// Places a card: 0 bottom left, 1 bottom right, 2 top left, 3 centred; distances in frame
// units; the whole canvas is its room. Gives the index of its first layer.
std::size_t place_card(RecipeBuilder& b, const RecipeAdd& args, const RecipeNode& root,
                       std::uint32_t mode, float x, float y, const Frame& f) {
  // Read before placing, so it points at the first new layer. If nothing is placed it equals
  // b.clips.size(), which is why callers test with has_layer or shape_at before they use an index.
  const std::size_t first = b.clips.size();
  place_recipe_tree(b, args, root, RecipePlacement{mode, x, y}, true, f.fw, f.fh);
  return first;
}

// Seconds from the build's start to the layer's start.
float offset(const RecipeBuilder& b, std::size_t i) {
  // The difference is taken in whole microseconds and divided as a double, so a build far along
  // the timeline loses no precision to float.
  return static_cast<float>(static_cast<double>(b.clips[i].start.us - b.start.us) / 1e6);
}

// Null when the index is past the end or the layer holds no shape. The pointer leads into b.clips,
// so do not add or erase layers while holding it.
ShapeContent* shape_at(RecipeBuilder& b, std::size_t i) {
  if (i >= b.clips.size() || !b.clips[i].content) return nullptr;
  return std::get_if<ShapeContent>(&*b.clips[i].content);
}

bool has_layer(const RecipeBuilder& b, std::size_t i) { return i < b.clips.size(); }

// Used to drop the entrance that placement gave a layer before the scene writes its own. The index
// is not checked.
void clear_keys(RecipeBuilder& b, std::size_t i) { b.clips[i].keyframes.clear(); }

// Keys given in seconds from the build's start, written in the layer's own time.
void keys_at(RecipeBuilder& b, std::size_t i, AnimProp prop, std::vector<Key> list) {
  // A layer that starts 0.5 s after the build stores a key for 2 s as 1.5 s. The start is read
  // now, so move a layer first and key it afterwards. A key from before the layer's start comes
  // out negative.
  const float off = offset(b, i);
  for (Key& k : list) k.time -= off;
  build::keys(b, i, prop, list);
}

// Key values are the share revealed, from 0 for hidden to 1 for the full shape. The reveal has to
// be set on the layer for these keys to have something to drive.
void wipe(RecipeBuilder& b, std::size_t i, std::vector<Key> list) {
  b.clips[i].reveal = model::clip::Reveal{model::clip::RevealKind::Wipe, 0, 4, false};
  keys_at(b, i, AnimProp::Reveal, std::move(list));
}

// Moves the layer but not its keys, which stay relative to its start. Negative values count as 0,
// and a length of 0 marks the layer for drop_empty_layers.
void set_span(RecipeBuilder& b, std::size_t i, float from, float length) {
  Clip& c = b.clips[i];
  c.start = time::saturating_add(b.start, seconds_to_time(std::max(from, 0.0f)));
  c.duration = seconds_to_time(std::max(length, 0.0f));
}

// The layer starts with the build; its keys keep their places on the timeline.
void start_with_build(RecipeBuilder& b, std::size_t i) {
  Clip& c = b.clips[i];
  // Start, length and keys shift by the same d, so the layer's end stays put as well. A layer 0.3
  // s late with a key at 0.1 s gets that key at 0.4 s. Layers at or before the build's start are
  // left alone.
  const std::int64_t d = c.start.us - b.start.us;
  if (d <= 0) return;
  for (Keyframe& k : c.keyframes) k.time = Time{k.time.us + d};
  c.start = b.start;
  c.duration = Time{c.duration.us + d};
}

// Drops the layers of no length and keeps the layout tree on the first laid-out layer.
void drop_empty_layers(RecipeBuilder& b) {
  // Erasing renumbers the layers behind, so callers do this after their last indexed edit. It goes
  // through the whole of b.clips, not just the scene's own layers.
  std::erase_if(b.clips, [](const Clip& c) { return c.duration.us == 0; });
  bool first = true;
  for (Clip& c : b.clips)
    if (c.flex) {
      // The layer that carried the tree may just have been erased, so the tree is handed out anew
      // to the first one left and cleared from the others.
      c.flex->tree = first
                         ? std::optional<model::flex::FlexLayout>(model::flex::FlexLayout{b.roots})
                         : std::nullopt;
      first = false;
    }
}

RecipeText T(std::string text, std::uint16_t weight, std::string color, float size) {
  return recipe_text_node(std::move(text), weight, std::move(color), size);
}

// Check times of the checked items, earliest first.
std::vector<float> checked_times(const std::vector<std::optional<float>>& schedule) {
  std::vector<float> out;
  for (const auto& t : schedule)
    if (t) out.push_back(*t);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> rows_of(std::vector<std::string> list) {
  // Blank rows go before the cut, so the limit counts rows with words. A blank text would also
  // upset the fixed number of layers per row on which task_checklist bases its indices.
  std::erase_if(list, [](const std::string& s) { return trimmed(s).empty(); });
  if (list.size() > max_rows) list.resize(max_rows);
  return list;
}

void task_checklist(RecipeBuilder& b, const RecipeAdd& args, const Frame& f) {
  const std::string title = option_text_or(args, "title", "Launch checklist");
  const std::vector<std::string> items =
      rows_of(option_list(args, "items",
                          {"Connect your domain", "Invite the team", "Import contacts",
                           "Set up billing", "Publish first campaign"}));
  const std::string color = colour_option(args, "color", "#2F6BFF");
  const std::string ink = colour_option(args, "ink", "#22252B");
  const std::size_t n = items.size();
  const auto schedule = check_schedule(option_text_or(args, "checks", ""), n, b.duration);
  const float W = f.portrait ? 300 : 380;

  // The texts "0 of n" to "n of n" lie on top of each other in one panel and are given separate
  // time spans further down.
  node::Panel counter;
  counter.w = 44;
  counter.h = 16;
  for (std::size_t k = 0; k <= n; ++k) {
    RecipeText t = T(std::to_string(k) + " of " + std::to_string(n), 400, "#7A7F87", 12);
    t.font = "JetBrains Mono";
    // Measured once the font is set, since the width depends on it. Taking it from 44 lines up the
    // right edges; a text wider than 44 gets a negative x and grows to the left.
    const float w = recipe_node_size(t).w;
    counter.kids.push_back({44 - w, 0, std::move(t)});
  }
  RecipeStack header = recipe_stack({T(title, 700, "#111318", 16), std::move(counter)}, 0, true);
  // The card's width less its padding of 20 at both sides: 340 in landscape, 260 in portrait. The
  // bar below uses the same width.
  header.w = W - 40;
  header.between = true;

  node::Panel bar;
  bar.w = W - 40;
  bar.h = 6;
  RecipeStack track = recipe_box_node("#EEF0F3", W - 40, 6, 3);
  RecipeStack fill = recipe_box_node(color, W - 40, 6, 3);
  // Track and fill share one spot and size. The fill is drawn over the track and wiped in as
  // checks come.
  bar.kids = {{0, 0, std::move(track)}, {0, 0, std::move(fill)}};

  std::vector<RecipeNode> rows;
  for (const std::string& item : items) {
    node::Panel box;
    box.w = box.h = 20;
    box.fill = "#FFFFFF";
    box.border = "#CDD1D8";
    box.border_width = 1.5f;
    box.radius = 6;
    // Copied while box still has no kids, so the checked look is a plain panel. The tick of 13
    // sits 3.5 in from the edges of the 20 box, (20 - 13) / 2.
    node::Panel on = box;
    on.fill = on.border = color;
    box.kids = {{0, 0, std::move(on)},
                {3.5f, 3.5f, recipe_icon_node("check", "#FFFFFF", 0, 13, 0)}};
    RecipeStack row = recipe_stack({std::move(box), T(item, 400, ink, 14)}, 10, true);
    row.cross = 1;
    rows.push_back(std::move(row));
  }
  RecipeStack column = recipe_stack(std::move(rows), 12, false);
  column.pad = {4, 0, 0, 0};
  column.cross = 0;

  RecipeStack card =
      recipe_stack({std::move(header), RecipeNode(std::move(bar)), std::move(column)}, 14, false);
  card.w = W;
  card.pad = {20, 20, 20, 20};
  card.radius = 16;
  card.cross = 0;
  card.fill = "#FFFFFF";
  card.border = std::pair{std::string("#0000000D"), 1.0f};

  const std::size_t L0 = place_card(b, args, card, 3, 0, 0, f);
  build::set_shape_shadow(b, L0, "#1A1D24", 0.15f, 44 * f.s, 0, 20 * f.s);

  // The card's layers in placement order: background, title, counters, track, fill, rows.
  const std::size_t c0 = L0 + 1 + (trimmed(title).empty() ? 0 : 1);
  const std::size_t fill_at = c0 + n + 2;
  const std::vector<float> times = checked_times(schedule);
  if (has_layer(b, fill_at) && shape_at(b, fill_at)) {
    clear_keys(b, fill_at);
    std::vector<Key> list{{0, 0, Linear{}}};
    // Each check adds an equal share. With five items and a second check at 2 s, the fill holds at
    // 0.2 until 2 s and reaches 0.4 at 2.35 s. Items without a check leave the bar short of full.
    const float per = 1.0f / static_cast<float>(std::max<std::size_t>(n, 1));
    for (std::size_t k = 1; k <= times.size(); ++k) {
      list.push_back({times[k - 1], static_cast<float>(k - 1) * per, EaseOut{}});
      list.push_back({times[k - 1] + 0.35f, static_cast<float>(k) * per, Linear{}});
    }
    wipe(b, fill_at, std::move(list));
  }
  for (std::size_t r = 0; r < n; ++r) {
    // Four layers to a row: the empty box at base, which keeps its entrance, then the checked box,
    // the tick and the text.
    const std::size_t base = fill_at + 1 + 4 * r;
    if (!has_layer(b, base + 3)) break;
    const auto t = schedule[r];
    for (const std::size_t i : {base + 1, base + 2}) {
      clear_keys(b, i);
      if (t) {
        keys_at(b, i, AnimProp::Opacity, {{*t, 0, EaseOut{}}, {*t + 0.1f, 1, Linear{}}});
        keys_at(b, i, AnimProp::Scale,
                {{*t, 0.7f, ExpoOut{}}, {*t + 0.16f, 1.08f, EaseOut{}}, {*t + 0.3f, 1, Linear{}}});
      } else {
        // One key of 0 keeps the checked look hidden for the whole layer. Its time has no effect
        // on the result, so it needs no shift to layer time.
        build::keys(b, i, AnimProp::Opacity, {{0, 0, Linear{}}});
      }
    }
    if (!t) continue;
    const std::size_t text = base + 3;
    // The text's fade-in is read back and written again with the dimming added, so the entrance
    // survives. These times are in the layer's own time already, hence build::keys and not
    // keys_at.
    std::vector<Key> list;
    for (const Keyframe& k : b.clips[text].keyframes)
      if (k.property == AnimProp::Opacity)
        list.push_back(
            {static_cast<float>(static_cast<double>(k.time.us) / 1e6), k.value, k.easing});
    const float own = *t - offset(b, text);
    // Dimming waits until the entrance is over and so keeps the keys in order. If the fade-in ends
    // at 0.6 s and the check falls at 0.4 s, dimming runs from 0.61 s to 0.86 s.
    const float u = list.empty() ? own : std::max(own, list.back().time + 0.01f);
    list.push_back({u, 1, EaseOut{}});
    list.push_back({u + 0.25f, 0.45f, Linear{}});
    build::keys(b, text, AnimProp::Opacity, list);
  }

  // One counter text shows at a time: "k of n" from the k-th check to the next.
  const float D = std::max(b.duration, 0.0f);
  // With checks at 0.8 s and 1.6 s in a build of 5 s, counter 0 shows up to 0.8 s, counter 1 up to
  // 1.6 s and counter 2 to the end.
  for (std::size_t k = 0; k <= n && has_layer(b, c0 + k); ++k) {
    const std::size_t i = c0 + k;
    if (k == 0) {
      // Moved to the build's start before its span is set, so its entrance keys keep their
      // timeline places. Later counters have their keys cleared and switch in at once.
      start_with_build(b, i);
      const float until = times.empty() ? D : std::max(times.front(), 0.05f);
      set_span(b, i, 0, D > 0 ? std::min(until, D) : 0);
      continue;
    }
    clear_keys(b, i);
    // Counts that are never reached, or reached only at or after the end, get no length and are
    // dropped below.
    if (k > times.size() || times[k - 1] >= D) {
      set_span(b, i, 0, 0);
      continue;
    }
    const float from = times[k - 1];
    const float until = k < times.size() ? std::min(times[k], D) : D;
    // Two checks at the same moment would leave no time between them, so a counter gets at least
    // 0.05 s, though it never runs past the end of the build.
    set_span(b, i, from, std::min(std::max(until - from, 0.05f), D - from));
  }
  drop_empty_layers(b);
}

void stepper(RecipeBuilder& b, const RecipeAdd& args, const Frame& f, const std::string& accent) {
  const float steps = option_number(args, "steps", 5);
  // NaN is caught first because clamp would let it through and its cast to an integer is
  // undefined. Otherwise 3.9 gives 3 steps, 0 gives 2 and 40 gives 12.
  const std::size_t n = static_cast<std::size_t>(
      std::clamp(std::isnan(steps) ? 5.0f : std::floor(steps), 2.0f, 12.0f));
  const auto schedule = check_schedule(option_text_or(args, "checks", ""), n, b.duration);

  std::vector<RecipeNode> kids;
  for (std::size_t i = 1; i <= n; ++i) {
    RecipeText number = T(std::to_string(i), 700, "#FFFFFF", 14);
    const NodeSize z = recipe_node_size(number);
    node::Panel disc;
    disc.w = disc.h = 30;
    disc.fill = "#3A3F4B";
    disc.radius = 15;
    // Copied before disc gets its kids, so it is a bare disc in the accent colour.
    node::Panel on = disc;
    on.fill = accent;
    // The tick of 16 is inset by (30 - 16) / 2 = 7 and the number is centred by its measured size.
    // Both share the middle of the disc, so one has to fade out as the other fades in.
    disc.kids = {{0, 0, std::move(on)},
                 {7, 7, recipe_icon_node("check", "#FFFFFF", 0, 16, 0)},
                 {(30 - z.w) / 2, (30 - z.h) / 2, std::move(number)}};
    kids.emplace_back(std::move(disc));
    // A bar joins two steps, so the last step has none and adds four layers in place of six.
    if (i == n) break;
    node::Panel bar;
    bar.w = 26;
    bar.h = 3;
    bar.kids = {{0, 0, recipe_box_node("#FFFFFF26", 26, 3, 0)},
                {0, 0, recipe_box_node(accent, 26, 3, 0)}};
    kids.emplace_back(std::move(bar));
  }
  RecipeStack card = recipe_stack(std::move(kids), 0, true);
  card.pad = {12, 16, 12, 16};
  // Half the card's height, 30 for the disc plus 12 above and below, which rounds the ends fully.
  card.radius = 27;
  card.fill = "#14151AF2";
  card.cross = 1;
  const std::size_t L0 = place_card(b, args, card, 3, 0, 0, f);

  const float D = b.duration;
  // An unchecked step gets a time past the end, so its keys are never reached and it needs no case
  // of its own below.
  const auto done = [&](std::size_t i) { return schedule[i] ? *schedule[i] : D + 1; };
  for (std::size_t i = 0; i < n; ++i) {
    // Per step: grey disc, accent disc, check, number, then the bar's track and fill.
    const std::size_t base = L0 + 1 + 6 * i;
    if (!has_layer(b, base + 3)) break;
    // A step lights up when the one before it is done, the first at 0. With checks at 0.8 s and 2
    // s, the second disc turns to the accent at 0.8 s and gets its tick at 2 s, while the bar
    // between them fills from 0.8 s to 1.1 s.
    const float t = done(i), p = i == 0 ? 0 : done(i - 1);
    clear_keys(b, base + 1);
    keys_at(b, base + 1, AnimProp::Opacity, {{p, 0, EaseOut{}}, {p + 0.15f, 1, Linear{}}});
    keys_at(b, base + 1, AnimProp::Scale, {{p, 0.8f, ExpoOut{}}, {p + 0.3f, 1, Linear{}}});
    clear_keys(b, base + 2);
    keys_at(b, base + 2, AnimProp::Opacity, {{t, 0, EaseOut{}}, {t + 0.12f, 1, Linear{}}});
    clear_keys(b, base + 3);
    keys_at(b, base + 3, AnimProp::Opacity, {{t - 0.01f, 1, EaseOut{}}, {t + 0.1f, 0, Linear{}}});
    if (i + 1 < n && has_layer(b, base + 5)) {
      clear_keys(b, base + 5);
      wipe(b, base + 5, {{0, 0, Linear{}}, {t, 0, EaseOut{}}, {t + 0.3f, 1, Linear{}}});
    }
  }
}

void comment_wall(RecipeBuilder& b, const RecipeAdd& args, const Frame& f,
                  const std::string& accent) {
  const float D = b.duration;
  const std::size_t first = b.clips.size();
  std::vector<std::string> background = option_list(args, "background", {});
  // The first media item serves as the background when none is named. If no picture layer comes of
  // it, the drawn wall below takes its place.
  if (background.empty() && !args.media.empty()) background.push_back(args.media.front());
  bool pictured = false;
  if (!background.empty())
    pictured = presenter::media_layer(b, background.front(), {0, 0, 1, 1}, 0, D, 0).has_value();
  if (!pictured) {
    build::shape(b, ShapeKind::rectangle, {0, 0, 1, 1}, "#0B0C10", 0, D, 0);
    // Larger than the frame so that the corners stay covered once the art is turned by 8 degrees.
    // A 592 by 333 frame needs about 633 across when turned, and the square has 947.2.
    const float d = 1.6f * std::max(f.fw, f.fh);
    const auto [bars, dots] = comment_wall_paths(d);
    const float side = d * f.s;
    // Width and height are divided by different canvas sizes, which keeps the art square in
    // pixels.
    const CanvasRect square{(f.W - side) / 2 / f.W, (f.H - side) / 2 / f.H, side / f.W, side / f.H};
    for (const auto& [path, fill] : {std::pair{bars, "#2E2F33"}, std::pair{dots, "#55585F"}}) {
      const std::size_t i =
          build::path_shape(b, square, path, {0, 0, d, d}, std::string(fill), std::nullopt, 0);
      b.clips[i].transform.rotation = 8;
    }
  }
  // Runs before the card is placed, so it touches the background layers and leaves the card its
  // own entrance.
  for (std::size_t i = first; i < b.clips.size(); ++i)
    build::keys(b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.25f, 1, Linear{}}});

  const bool P = f.portrait;
  const float card_w = P ? 288 : 225, comment_size = P ? 15 : 12, handle_size = P ? 12 : 10,
              avatar = P ? 28 : 18;
  const std::vector<std::string> avatars = option_list(args, "avatars", {});
  node::Avatar face;
  if (!avatars.empty()) face.media = avatars.front();
  face.color_a = "#5A6A8A";
  face.color_b = "#3A4560";
  face.w = face.h = avatar;
  face.radius = avatar / 2;
  RecipeStack header = recipe_stack({std::move(face), T(option_text_or(args, "handle", "@yourname"),
                                                        600, "#5A616E", handle_size)},
                                    8, true);
  header.cross = 1;
  RecipeText comment =
      T(option_text_or(args, "comment", "Out of all of these, this is the one I had to answer."),
        800, "#14151A", comment_size);
  // The comment wraps inside the card.
  comment.max_w = card_w - 28;
  RecipeStack card = recipe_stack({std::move(header), std::move(comment)}, 8, false);
  card.w = card_w;
  // The padding of 14 at both sides is the 28 taken off the comment's wrapping width, so the two
  // change together.
  card.pad = {14, 14, 14, 14};
  card.radius = 12;
  card.shadow = true;
  card.fill = "#FFFFFF";
  card.border = std::pair{accent, 2.0f};
  place_card(b, args, card, 2, P ? 16 : 10, P ? 296 : 125, f);
}

void money_back_seal(RecipeBuilder& b, const RecipeAdd& args, const Frame& f) {
  const std::string color = colour_option(args, "color", "#F5B700");
  const std::string core = colour_option(args, "core", "#121316");
  const float points = option_number(args, "points", 18);
  // Floored and held within 3 to 32, which fits the narrow integer type; NaN is replaced first
  // because its cast would be undefined.
  const auto sides = static_cast<std::uint8_t>(
      std::clamp(std::isnan(points) ? 18.0f : std::floor(points), 3.0f, 32.0f));
  const float side = 220 * f.s;
  const CanvasRect square{(f.W - side) / 2 / f.W, (f.H - side) / 2 / f.H, side / f.W, side / f.H};
  const std::size_t seal = build::stroked_shape(b, ShapeKind::scallop, square, color, "#FFFFFF", 0,
                                                b.duration, 4 * f.s, 0);
  build::set_shape_shadow(b, seal, "#000000", 0.35f, 18 * f.s, 0, 6 * f.s);
  // Pointer taken after the seal is in b.clips and let go before the card's layers are added.
  if (ShapeContent* s = shape_at(b, seal)) {
    s->sides = sides;
    s->inner_ratio = 0.891f;
  }

  RecipeText value = T(option_text_or(args, "value", "100%"), 400, "#FFFFFF", 68);
  value.font = "Anton";
  value.line_height = 75;
  RecipeText label = T(option_text_or(args, "label", "MONEY BACK"), 400, color, 24);
  label.font = "Anton";
  label.line_height = 28;
  label.tracking = 0.5f;
  RecipeStack card = recipe_stack({std::move(value), std::move(label)}, 0, false);
  // A radius of half the side makes the core a disc. It leaves a ring of (220 - 172) / 2 = 24
  // units around it inside the seal's box.
  card.w = card.h = 172;
  card.fill = core;
  card.radius = 86;
  // The two line heights add up to 75 + 28 = 103, so about (172 - 103) / 2 = 34.5 above them
  // centres the text in the disc. A new line height calls for a new padding.
  card.pad = {35, 0, 0, 0};
  card.cross = 1;
  place_card(b, args, card, 3, 0, 0, f);

  // Everything pops in with the build; the placement's stagger would split the pop.
  for (std::size_t i = seal; i < b.clips.size(); ++i) {
    // Aligns the layer with the build before it is keyed, so the times below can be written
    // without a shift and the seal, core and words scale as one.
    start_with_build(b, i);
    build::keys(b, i, AnimProp::Scale,
                {{0, 1.5f, ExpoOut{}}, {0.28f, 0.97f, EaseOut{}}, {0.42f, 1, Linear{}}});
    build::keys(b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.12f, 1, Linear{}}});
  }
  // Only the seal turns, and at an even pace; the words on the core stay upright.
  build::keys(b, seal, AnimProp::Rotation, {{0, 0, Linear{}}, {b.duration, 16, Linear{}}});
}

// Measurements of the route scene in frame units, one table per orientation. A is the side of the
// square of map art and the corner puts it about centrally over the frame: (333 - 782) / 2 =
// -224.5. The dot's box of 16 is centred on the route's first point, 62 + 8 = 70 and 284 + 8 =
// 292, so moving the route means moving the dot. The tables are filled by position, so a new field
// goes into the same place in both.
struct RouteLook {
  float A, corner_x, corner_y, pin_x, pin_y, k;
  const char* route;
  float dot_x, dot_y;
  const char* river;
  float card_w, card_radius, label_size, card_x, card_y;
};

constexpr RouteLook route_landscape{
    782,
    -94.5f,
    -224.5f,
    413,
    8,
    1,
    "M70 292l48-42 0-54 114-26 30-50 126-22 44-28",
    62,
    284,
    "M0 609.96c195.5-62.56 312.8 109.48 484.84 46.92s218.96-140.76 297.16-109.48",
    220,
    12,
    13,
    20,
    20};
constexpr RouteLook route_portrait{
    845,
    -242.5f,
    -102,
    240,
    118,
    1.148936f,
    "M70 400l0-40 80-18 0-72 90-18 22-52 0-34",
    62,
    392,
    "M0 659.1c211.25-67.6 338 118.3 523.9 50.7s236.6-152.1 321.1-118.3",
    320,
    14,
    14,
    20,
    64};

void round_stroke(RecipeBuilder& b, std::size_t i) {
  if (ShapeContent* s = shape_at(b, i)) {
    s->stroke_style.join = model::clip::StrokeJoin::round;
    s->stroke_style.cap = model::clip::StrokeCap::round;
  }
}

void directions_route(RecipeBuilder& b, const RecipeAdd& args, const Frame& f) {
  const RouteLook& L = f.portrait ? route_portrait : route_landscape;
  const float D = b.duration, s = f.s, k = L.k;
  const std::string color = colour_option(args, "color", "#2F6BFF");
  const std::size_t first = b.clips.size();

  std::vector<std::string> map = option_list(args, "map", {});
  if (map.empty() && !args.media.empty()) map.push_back(args.media.front());
  bool pictured = false;
  if (!map.empty())
    pictured = presenter::media_layer(b, map.front(), {0, 0, 1, 1}, 0, D, 0).has_value();
  if (!pictured) {
    build::shape(b, ShapeKind::rectangle, {0, 0, 1, 1}, "#2B303A", 0, D, 0);
    const CanvasRect square = f.rect(L.corner_x, L.corner_y, L.A, L.A);
    const std::array<float, 4> box{0, 0, L.A, L.A};
    // Drawn in the same square and turned by the same 9 below, so blocks, parks and river stay in
    // register. Their order here is the painting order.
    const auto [blocks, parks] = city_block_paths(L.A, f.portrait);
    std::vector<std::size_t> art{
        build::path_shape(b, square, blocks, box, "#171A20", std::nullopt, 0),
        build::path_shape(b, square, parks, box, "#18271F", std::nullopt, 0)};
    if (f.portrait)
      art.push_back(build::path_shape(b, square, "M0 881.90151h845", {0, 0, 845, 845}, std::nullopt,
                                      "#3B4250", 11 * s));
    art.push_back(build::path_shape(b, square, L.river, box, std::nullopt, "#0D1D30", 34 * s));
    for (const std::size_t i : art) b.clips[i].transform.rotation = 9;
  }
  // Fades in the map alone, as the route and the pin do not exist yet and get keys of their own.
  for (std::size_t i = first; i < b.clips.size(); ++i)
    build::keys(b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.25f, 1, Linear{}}});

  // Lies under the pin's tip. In landscape the tip is at 413 + 23 = 436 and 8 + 40 = 48, and the
  // ellipse is centred at about 436.4 and 46.7.
  const std::size_t halo = build::stroked_shape(
      b, ShapeKind::ellipse, f.rect(L.pin_x, L.pin_y + 30.68f * k, 46.8f * k, 16.12f * k),
      "#EA43352E", "#EA433566", 0, D, s, 0);
  build::keys(b, halo, AnimProp::Opacity, {{0.3f, 0, EaseOut{}}, {0.55f, 1, Linear{}}});
  const CanvasRect whole = f.rect(0, 0, f.fw, f.fh);
  const std::array<float, 4> frame_box{0, 0, f.fw, f.fh};
  // A wide, faint and blurred copy of the route, added first so that the sharp line is painted
  // over it.
  const std::size_t glow =
      build::path_shape(b, whole, L.route, frame_box, std::nullopt, color, 14 * s);
  b.clips[glow].transform.opacity = 0.3f;
  build::keys(b, glow, AnimProp::Blur, {{0, 6 * s, Linear{}}});
  const std::size_t line =
      build::path_shape(b, whole, L.route, frame_box, std::nullopt, color, 6 * s);
  for (const std::size_t i : {glow, line}) {
    round_stroke(b, i);
    // Both copies get the same keys so that they grow together. In a build of 6 s the route is
    // complete at 3.3 s; in a short build it still takes until 1 s.
    build::keys(b, i, AnimProp::Progress,
                {{0.2f, 0, EaseInOut{}}, {std::max(0.55f * D, 1.0f), 1, Linear{}}});
  }
  const std::size_t dot = build::stroked_shape(
      b, ShapeKind::ellipse, f.rect(L.dot_x, L.dot_y, 16, 16), "#FFFFFF", color, 0, D, 4 * s, 0);
  build::keys(b, dot, AnimProp::Opacity, {{0.1f, 0, EaseOut{}}, {0.35f, 1, Linear{}}});
  const std::size_t pin =
      build::path_shape(b, f.rect(L.pin_x + 10 * k, L.pin_y + 5 * k, 26 * k, 35 * k),
                        "M12 0c-6.6 0-12 5.4-12 12 0 9 12 20 12 20s12-11 12-20c0-6.6-5.4-12-12-12z",
                        {0, 0, 24, 32}, "#EA4335", "#FFFFFF", s);
  build::set_shape_shadow(b, pin, "#000000", 0.25f, 10 * s, 0, 4 * s);
  const std::size_t pin_dot =
      build::shape(b, ShapeKind::ellipse, f.rect(L.pin_x + 19 * k, L.pin_y + 13 * k, 9 * k, 9 * k),
                   "#FFFFFF", 0, D, 0);
  // The pin starts down shortly before the route is complete and lands after it: from 3 s to 3.5 s
  // in a build of 6 s, against 3.3 s for the route.
  const float t = std::max(0.5f * D, 0.6f);
  for (const std::size_t i : {pin, pin_dot}) {
    // The resting place is read from the layer, and the drop of 26 frame units is turned into a
    // share of the canvas height, the unit of transform.y. Pin and inner dot share the keys and so
    // fall as one piece.
    const float y = b.clips[i].transform.y;
    build::keys(b, i, AnimProp::Y, {{t, y - 26 * s / f.H, ExpoOut{}}, {t + 0.5f, y, Linear{}}});
    build::keys(b, i, AnimProp::Opacity, {{t, 0, EaseOut{}}, {t + 0.2f, 1, Linear{}}});
  }

  RecipeStack place =
      recipe_stack({mock_icon_label("circle", "#FFFFFF",
                                    option_text_or(args, "from", "Central Station"), L.label_size),
                    mock_icon_label("map-pin", "#EA4335",
                                    option_text_or(args, "to", "Lumenvale Studio"), L.label_size)},
                   10, false);
  place.w = L.card_w;
  place.radius = L.card_radius;
  place.pad = {14, 14, 14, 14};
  place.fill = "#1C1F27EB";
  place.border = std::pair{std::string("#FFFFFF14"), 1.0f};
  const std::size_t place_at = place_card(b, args, place, 2, L.card_x, L.card_y, f);
  // The card's background is its first layer. Its fill is partly see-through, so the blurred map
  // shows behind the words.
  if (ShapeContent* bg = shape_at(b, place_at)) bg->background_blur = 12 * s;

  const std::string time = option_text_or(args, "time", "12 min");
  const std::string distance = option_text_or(args, "distance", "3.4 km · fastest route");
  // Portrait has room for a wide card with a button; landscape gets a small card in the opposite
  // corner from the place card. Either way travel_at is that card's background.
  std::size_t travel_at = 0;
  if (f.portrait) {
    RecipeStack words = recipe_stack(
        {mock_car_label(time, 30, -1, 20), T(distance, 400, "#FFFFFFCC", 13)}, 2, false);
    RecipeStack button =
        recipe_stack({T(option_text_or(args, "button", "Start"), 700, color, 14)}, 0, true);
    button.pad = {10, 16, 10, 16};
    button.cross = 1;
    button.fill = "#FFFFFF";
    button.radius = 20;
    RecipeStack travel = recipe_stack({std::move(words), std::move(button)}, 0, true);
    travel.w = 320;
    travel.h = 82;
    travel.pad = {14, 18, 14, 18};
    travel.between = true;
    travel.cross = 1;
    travel.fill = color;
    travel.radius = 16;
    travel_at = place_card(b, args, travel, 2, 20, 438, f);
  } else {
    RecipeStack travel = recipe_stack(
        {mock_car_label(time, 26, -0.8f, 18), T(distance, 400, "#FFFFFFCC", 12)}, 2, false);
    travel.pad = {12, 16, 12, 16};
    travel.fill = color;
    travel.radius = 14;
    travel_at = place_card(b, args, travel, 1, 20, 20, f);
  }
  // The colour may carry an alpha pair, which the first seven characters leave out because the
  // shadow has its own opacity.
  if (shape_at(b, travel_at))
    build::set_shape_shadow(b, travel_at, color.substr(0, 7), 0.33f, 24 * s, 0, 8 * s);
}

void chapter_progress(RecipeBuilder& b, const RecipeAdd& args, const Frame& f,
                      const std::string& accent) {
  std::vector<std::string> chapters =
      option_list(args, "chapters", {"Intro", "The setup", "The build", "The result"});
  if (chapters.size() > max_rows) chapters.resize(max_rows);
  const bool none = chapters.empty();
  // One blank entry keeps n at 1 or more, so the divisions by n hold and the bar still shows a
  // single segment.
  if (none) chapters.emplace_back();
  const std::size_t n = chapters.size();
  const float D = std::max(b.duration, 0.0f);
  const std::vector<float> starts = chapter_starts(option_text_or(args, "starts", ""), n, D);
  const float W = f.portrait ? 328 : 440, m = f.portrait ? 140 : 80;

  // The gaps of 4 come off first: four chapters in 440 give (440 - 12) / 4 = 107 each.
  const float w = (W - 4 * static_cast<float>(n - 1)) / static_cast<float>(n);
  std::vector<RecipeNode> segments;
  for (std::size_t i = 0; i < n; ++i) {
    node::Panel seg;
    seg.w = w;
    seg.h = 6;
    seg.kids = {{0, 0, recipe_box_node("#FFFFFF59", w, 6, 3)},
                {0, 0, recipe_box_node(accent, w, 6, 3)}};
    segments.emplace_back(std::move(seg));
  }
  RecipeStack bar = recipe_stack(std::move(segments), 4, true);
  bar.w = W;

  // The titles are placed one by one on the same spot, then the bar. A title starts with the word
  // Chapter and so is not blank even when its name is, which keeps one layer per title. Title i is
  // thus L0 + i, and its segment's track and fill follow at L0 + n + 2i and one later.
  const std::size_t L0 = b.clips.size();
  for (std::size_t i = 0; i < n; ++i) {
    // With no chapters the bar is one segment and its title names no chapter.
    const std::string title =
        none ? "Chapter 1" : fmt::format("Chapter {} \u00B7 {}", i + 1, chapters[i]);
    place_card(b, args, recipe_stack({T(title, 700, "#FFFFFF", 14)}, 0, false), 0, 16, 13 + m, f);
  }
  place_card(b, args, bar, 0, 16, m, f);

  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t title = L0 + i, fill = L0 + n + 2 * i + 1;
    if (!has_layer(b, fill)) break;
    const float from = starts[i], until = i + 1 < n ? std::min(starts[i + 1], D) : D;
    // A chapter that starts with the next one, or at or after the end, has no time to show its
    // title.
    if (!(from < until)) {
      set_span(b, title, 0, 0);
      continue;
    }
    set_span(b, title, from, until - from);
    clear_keys(b, fill);
    // The first key sits at the layer's own start and holds the fill hidden until the chapter
    // begins; it then grows at an even pace until the next one. With starts at 0 s and 5 s in a
    // build of 10 s, the second segment fills from 5 s to 10 s.
    wipe(b, fill, {{offset(b, fill), 0, Linear{}}, {from, 0, Linear{}}, {until, 1, Linear{}}});
  }
  drop_empty_layers(b);
}

}  // namespace

std::vector<std::optional<float>> check_schedule(std::string_view checks, std::size_t n,
                                                 float duration) {
  std::vector<std::optional<float>> out(n);
  const std::string_view text = trimmed(checks);
  if (text.empty()) {
    const float d = std::isnan(duration) ? 0 : duration;
    // Spreads the checks over the build. For 6.4 s and five items the step is (6.4 - 1.4) / 5 = 1,
    // giving 0.8, 1.8, 2.8, 3.8 and 4.8. The step never goes under 0.2 s, so in a very short build
    // later checks can fall past the end.
    const float step =
        std::clamp((d - 1.4f) / static_cast<float>(std::max<std::size_t>(n, 1)), 0.2f, 8.0f);
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.8f + static_cast<float>(i) * step;
    return out;
  }
  const auto pieces = comma_pieces(text);
  // Matched by position: "1,,3" leaves the second item unchecked, as does a negative or unreadable
  // piece. Extra pieces are ignored, and times are neither sorted nor cut to the duration.
  for (std::size_t i = 0; i < n && i < pieces.size(); ++i)
    if (const auto t = time_piece(pieces[i]); t && *t >= 0) out[i] = *t;
  return out;
}

std::vector<float> chapter_starts(std::string_view starts, std::size_t n, float duration) {
  std::vector<float> out(n);
  const float D = std::isnan(duration) ? 0 : duration;
  const std::string_view text = trimmed(starts);
  const auto pieces = comma_pieces(text);
  float last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float v = 0;
    if (text.empty()) {
      // Equal shares when no starts are given: 0, 3, 6 and 9 for four chapters in 12 s.
      v = static_cast<float>(i) * D / static_cast<float>(n);
    } else {
      // A float piece of any sign; a missing or unreadable piece puts the chapter at the end.
      std::optional<float> got;
      if (i < pieces.size()) {
        const std::string_view p = trimmed(pieces[i]);
        float x = 0;
        const auto r = std::from_chars(p.data(), p.data() + p.size(), x);
        if (!p.empty() && r.ec == std::errc() && r.ptr == p.data() + p.size() && std::isfinite(x))
          got = x;
      }
      v = got ? *got : (i == 0 ? 0 : D);
    }
    // Keeps the starts from running backwards. "0, 8, 5" with four chapters in 12 s gives 0, 8, 8
    // and 12, so chapter_progress finds no time for the second chapter. A negative start becomes
    // 0, while one past the end is passed on as it is.
    last = std::max(last, v);
    out[i] = last;
  }
  return out;
}

std::pair<std::string, std::string> comment_wall_paths(float d) {
  std::string bars, dots;
  int row = 0;
  // Rows are 46 apart and bubbles 164, and every other row begins half a step to the left, at -82,
  // like brickwork. A bubble is 150 wide and 34 high, which leaves gaps of 14 and 12.
  for (int y = 0; static_cast<float>(y) < d; y += 46, ++row)
    for (int x = row % 2 == 0 ? 0 : -82; static_cast<float>(x) < d; x += 164) {
      bars += fmt::format(
          "M{} {}h130a10 10 0 0 1 10 10v14a10 10 0 0 1-10 10h-130a10 10 0 0 1-10-10v-14a10 10 0 0 "
          "1 10-10z",
          x + 10, y);
      // The circle of radius 8 starts from its left edge, so its centre is at y + 17, half the
      // bubble's height.
      dots += fmt::format("M{} {}a8 8 0 1 0 16 0a8 8 0 1 0-16 0z", x + 19, y + 17);
    }
  return {bars, dots};
}

std::pair<std::string, std::string> city_block_paths(float a, bool portrait) {
  // Columns of blocks (left edge, width) in tenths of a unit; heights cycle through a table.
  constexpr int lefts[] = {0, 472, 1039, 1806, 2480, 3314, 3973, 4741, 5327, 6180, 7089, 7986};
  constexpr int widths[] = {402, 496, 698, 603, 764, 589, 698, 516, 783, 839, 827, 513};
  constexpr int heights[] = {398, 512, 306, 455, 610, 347, 488, 392, 571, 334, 426, 503, 365};
  // The columns needed to reach across the art: the eleventh ends at 791.6 for a side of 782, the
  // twelfth at 849.9 for 845. A larger side would leave a bare strip at the right.
  const std::size_t columns = portrait ? 12 : 11;
  const std::size_t parks_wanted = portrait ? 18 : 16;
  const int side = static_cast<int>(a * 10);
  const auto num = [](int tenths) { return fmt::format("{}", static_cast<double>(tenths) / 10); };
  std::string blocks, parks;
  std::size_t n = 0, parks_made = 0;
  int bx = 0, by = 0, px = 0, py = 0;  // the last rectangle's corner in each path
  // After z the pen is back at the rectangle's first corner, so the next one is reached by a move
  // relative to it. Blocks and parks are separate paths, so each needs its own last corner.
  const auto add = [&](std::string& path, int& lx, int& ly, int x, int y, int w, int h) {
    if (path.empty())
      path = fmt::format("M{} {}h{}v{}h-{}z", num(x), num(y), num(w), num(h), num(w));
    else
      path += fmt::format(" m{} {}h{}v{}h-{}z", num(x - lx), num(y - ly), num(w), num(h), num(w));
    lx = x;
    ly = y;
  };
  for (std::size_t c = 0; c < columns; ++c) {
    int y = 0;
    for (std::size_t r = 0; y < side; ++r, ++n) {
      // Starting five entries further on for each column keeps the cross streets of neighbouring
      // columns from lining up.
      const int h = heights[(c * 5 + r) % std::size(heights)];
      // n runs on across columns, so rectangles 4, 13, 22 and so on become parks until the wanted
      // number is reached.
      const bool park = n % 9 == 4 && parks_made < parks_wanted;
      if (park) {
        add(parks, px, py, lefts[c], y, widths[c], h);
        ++parks_made;
      } else {
        add(blocks, bx, by, lefts[c], y, widths[c], h);
      }
      // Streets are 7 units wide, and 14 after every fourth block. The last block of a column may
      // run past the side.
      y += h + (r % 4 == 3 ? 140 : 70);
    }
  }
  return {blocks, parks};
}

void build(RecipeBuilder& b, const RecipeAdd& args) {
  // task_checklist also takes any unknown style, as it is the last else.
  const std::string style = option_text_or(args, "style", "task_checklist");
  const Frame f = frame_of(b, args);
  const std::string accent = recipe_accent_color(b, args);
  const std::size_t first = b.clips.size();
  if (style == "stepper")
    stepper(b, args, f, accent);
  else if (style == "comment_wall")
    comment_wall(b, args, f, accent);
  else if (style == "money_back_seal")
    money_back_seal(b, args, f);
  else if (style == "directions_route")
    directions_route(b, args, f);
  else if (style == "chapter_progress")
    chapter_progress(b, args, f, accent);
  else if (style == "board")
    build_design_board(b, args);
  else
    task_checklist(b, args, f);
  // Done after the scene because keys_at can write times outside a layer's span. The name before
  // :: is looked up among namespaces and types, so build:: still means the namespace inside a
  // function called build.
  for (std::size_t i = first; i < b.clips.size(); ++i) build::fit_keys(b.clips[i]);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe::saas
