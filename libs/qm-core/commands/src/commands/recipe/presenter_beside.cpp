// Interface pieces floating beside the person: a task card that ticks itself off, frosted
// widgets, a graph card with a counter, a flip clock, switches, a comment bar that posts, a
// button that flips, and notifications stacking up.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "commands/recipe/node.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/presenter_scenes.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe::presenter {

namespace {

using build::AnimProp;
using model::clip::ShapeKind;
using namespace model::animation::easing;
using R = Recipe;

std::size_t ring(RecipeBuilder& b, const CanvasRect& rect, float start, float length, float width) {
  return build::stroked_shape(b, ShapeKind::ellipse, rect, std::nullopt, std::string("#FFFFFF"),
                              start, length, width, 0);
}

// Tick times written as "1.2, 2, 3": read up to the first piece that is not a finite number.
std::vector<float> tick_times(const RecipeAdd& args) {
  // An empty result is not an error: task_card then works out the times itself. Values read before
  // a bad piece are kept, so "1.2, 2, x, 4" gives 1.2 and 2.
  std::vector<float> out;
  const auto text = option_text(args, "ticks");
  if (!text) return out;
  std::string_view rest = *text;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = text::utf8::trim_white_space(rest.substr(0, comma));
    float v = 0;
    const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    // The end pointer check rejects trailing characters such as "2s", which from_chars would
    // otherwise read as 2. The finite check is needed because from_chars accepts "inf" and "nan".
    if (piece.empty() || r.ec != std::errc() || r.ptr != piece.data() + piece.size() ||
        !std::isfinite(v))
      break;
    out.push_back(v);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// Places the card beside or under the face, then adds a group for each task. Within a row the ring
// comes first and the filled dot is laid over it on the same rectangle when the tick time arrives.
void task_card(RecipeBuilder& b, const Scene& s) {
  const float L = s.length, a = s.aspect;
  const auto tasks = words_or(s.args, {"Plan the sprint", "Review the build", "Ship it"});
  const float n = static_cast<float>(tasks.size());
  // Covers the heading and one 0.042 step per task, so three tasks make a card 0.192 high.
  const float height = 0.066f + 0.042f * n;
  const FacePoint& m = s.faceM;
  const float side = m.x + 0.39f * m.size / a;
  float x = 0.18f, y = std::min(m.y + 0.85f * m.size, 0.6f), width = 0.64f;
  // The beside layout needs 0.02 of gap plus 0.34 of card, hence the 0.36. In portrait at aspect
  // 0.5625, a face of size 0.2 at x 0.5 has its side at 0.639, which would reach 0.999, so the
  // card goes under. A missing position option compares unequal to "under" and so still allows the
  // beside layout.
  if (option_text(s.args, "position") != "under" && side + 0.36f < 0.99f) {
    x = side + 0.02f;
    y = std::max(m.y - 0.12f, 0.04f);
    width = 0.34f;
  }
  build::open_group(b, "Card");
  build::glass_panel(b, {x, y, width, height}, 0, L, 18, 0.02f);
  title_left(b, s.text_or("Today"), {x + 0.03f, y + 0.012f, width - 0.06f, 0.04f}, 700, "#FFFFFF",
             0.1f, L - 0.1f, 0.34f * s.base);
  build::close_group(b);

  // Given times apply to the rows in order, and rows past the end of the list get evenly spaced
  // ones. With three tasks in 4 seconds these are 1.3, 2.1 and 2.9.
  const std::vector<float> given = tick_times(s.args);
  const float size = 0.32f * s.base;
  // The box follows the type size in pixels, turned into a fraction of the canvas height. The
  // width is divided by the aspect so that the ring stays round.
  const float box = 1.1f * size / b.canvas_h(), box_w = box / a;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const float fi = static_cast<float>(i);
    const float yi = y + 0.062f + 0.042f * fi;
    const float start = 0.15f + 0.06f * fi;
    // A tick stays inside the shot, its dot showing for at least a tenth of a second.
    const float tick =
        std::clamp(i < given.size() ? given[i] : (L - 0.8f) * (fi + 1) / (n + 1) + 0.5f, 0.0f,
                   std::max(L - 0.1f, 0.0f));
    build::open_group(b, "Row · " + tasks[i]);
    const CanvasRect check{x + 0.03f, yi, box_w, box};
    build::fade(b, ring(b, check, start, L - start, 2.5f), 0.12f, 0.2f);
    const std::size_t dot = build::shape(b, ShapeKind::ellipse, check, std::string("#31B57B"), tick,
                                         std::max(L - tick, 0.1f), 0);
    // The dot pops in as it appears.
    build::keys(b, dot, AnimProp::Scale, {{0, 0.3f, BackOut{}}, {0.35f, 1, Linear{}}});
    build::keys(b, dot, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.1f, 1, Linear{}}});
    const std::size_t text = title_left(
        b, tasks[i],
        {x + 0.03f + 1.5f * box_w, yi - 0.3f * box, width - 0.06f - 1.5f * box_w, 1.6f * box}, 600,
        "#FFFFFF", start, L - start, size);
    build::fade(b, text, 0.12f, 0.2f);
    build::close_group(b);
  }
}

// Widgets are parented to the face anchor and so follow the head. There is a slot for four, and
// further words are ignored.
void glass_widgets(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const auto words = words_or(s.args, {"Tasks 128", "Done 94%", "Next: Ship"});
  const std::size_t anchor = face_anchor(b, s.subject, L);
  const FacePoint& f = s.face0;
  const float w = s.portrait() ? 0.28f : 0.14f, h = s.portrait() ? 0.10f : 0.12f;
  // The distance from face centre to widget centre, which leaves 0.02 between the side of the head
  // and the widget's near edge. The clamp below may reduce that gap when the face is close to the
  // frame's edge.
  const float e = 0.39f * f.size / s.aspect + 0.02f + w / 2;
  const std::array<std::pair<float, float>, 4> slots{
      {{-e, -0.06f}, {e, -0.1f}, {-e, 0.16f}, {e, 0.2f}}};
  for (std::size_t i = 0; i < std::min(words.size(), slots.size()); ++i) {
    const auto [dx, dy] = slots[i];
    const float cx = std::clamp(f.x + dx, 0.01f + w / 2, 0.99f - w / 2);
    const float x = cx - w / 2, y = f.y + dy - h / 2;
    const float start = 0.12f * static_cast<float>(i), text_start = start + 0.1f;
    build::open_group(b, numbered("Widget ", i));
    const auto [blur, panel] = build::glass_panel(b, {x, y, w, h}, start, L - start, 16, 0.03f);
    std::vector<std::size_t> parts{blur, panel};
    const std::string& word = words[i];
    // The first space splits caption from value: "Tasks 128" shows "Tasks" small above "128". A
    // word without a space has no caption and is shown whole as the value.
    const std::size_t space = word.find(' ');
    const bool captioned = space != std::string::npos;
    if (captioned)
      parts.push_back(title_left(b, word.substr(0, space),
                                 {x + 0.02f, y + 0.12f * h, w - 0.04f, 0.32f * h}, 500, "#FFFFFFC7",
                                 text_start, L - text_start, 0.22f * s.base));
    parts.push_back(title_left(b, captioned ? word.substr(space + 1) : word,
                               {x + 0.02f, y + 0.42f * h, w - 0.04f, 0.5f * h}, 700, "#FFFFFF",
                               text_start, L - text_start, 0.42f * s.base));
    // Indices 0 and 1 are the blur and the panel, so the fade starts at the text. Parenting covers
    // the whole list, because a part left out would stay behind when the face moves.
    for (std::size_t k = 2; k < parts.size(); ++k) build::fade(b, parts[k], 0.12f, 0.2f);
    for (const std::size_t p : parts) set_parent(b, p, anchor);
    build::close_group(b);
  }
}

// The layout inside the card is a stack of fixed offsets: title from 0.015, counter from 0.06 and
// chart from 0.15. Changing one height means checking the next offset.
void glass_graph(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const FacePoint& m = s.faceM;
  CanvasRect card{0.06f, std::clamp(m.y + 1.15f * m.size, 0.5f, 0.62f), 0.88f, 0.31f};
  float inner = 0.82f, graph = 0.14f;
  if (!s.portrait()) {
    // The limits keep the landscape card within the frame: its right edge stops at 0.96 and its
    // bottom at 0.9. The inner width is the card's width less 0.03 on both sides.
    card = {std::min(m.x + 0.08f, 0.56f), std::min(m.y + 0.45f * m.size, 0.56f), 0.4f, 0.34f};
    inner = 0.34f;
    graph = 0.17f;
  }
  build::open_group(b, "Card");
  build::glass_panel(b, card, 0, L, 22, 0.03f);
  title_left(b, s.text_or("Tasks shipped"), {card.x + 0.03f, card.y + 0.015f, inner, 0.05f}, 600,
             "#FFFFFFC7", 0.15f, L - 0.15f, 0.28f * s.base);
  std::vector<float> points = s.args.values;
  // Sample points stand in when no values are given, so the chart has something to draw.
  if (points.empty()) points = {0.2f, 0.3f, 0.28f, 0.55f, 0.8f};
  const std::size_t chart = build::tinted_generator(b, model::clip::GeneratorKind::line_chart,
                                                    {card.x + 0.03f, card.y + 0.15f, inner, graph},
                                                    b.accent, std::move(points), 0.25f, L - 0.25f);
  build::keys(b, chart, AnimProp::Progress, {{0, 0, EaseOut{}}, {0.9f, 1, Linear{}}});
  // The counter's line sits between the title and the graph.
  const std::size_t counter = title_left(b, "", {card.x + 0.03f, card.y + 0.06f, inner, 0.09f}, 800,
                                         "#FFFFFF", 0.2f, L - 0.2f, 0.7f * s.base);
  model::clip::text_effect::Counter c;
  c.from = 0;
  c.to = option_number(s.args, "number", 128);
  c.decimals = 0;
  c.suffix = s.subtitle;
  c.separators = true;
  c.delay = seconds_to_time(0.1);
  // The count ends half a second before the shot does. In 4 seconds the clip starts at 0.2, waits
  // 0.1 and counts for 3.2, reaching the number at 3.5. Short shots still count for 0.4 seconds.
  c.duration = seconds_to_time(std::max(L - 0.8f, 0.4f));
  c.easing = ExpoOut{};
  build::text_effect(b, counter, model::clip::TextEffect{c});
  build::close_group(b);
}

void flip_countdown(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  const float from = option_number(s.args, "from", 3);
  // Limits the start to 1 to 9, so the panel needs room for one digit only. NaN and values below 1
  // give 1.
  const std::size_t n = !(from >= 1) ? 1 : from >= 9 ? 9 : static_cast<std::size_t>(from);
  const std::size_t anchor = face_anchor(b, s.subject, L);
  const FacePoint& f = s.face0;
  const float h = 0.8f * f.size, width = 0.8f * h / s.aspect;
  // The clock sits over the head: it is 0.8 of a face size high and centred 1.1 above the face
  // point, so its lower edge is 0.7 above. The centre is not allowed higher than 0.1.
  const float x = f.x - width / 2, centre = std::max(f.y - 1.1f * f.size, 0.1f);
  build::open_group(b, "Flip clock");
  // This unqualified helper returns a single clip index, unlike build::glass_panel, which returns
  // the blur and the panel as a pair.
  const std::size_t panel = glass_panel(b, {x, centre - h / 2, width, h}, 0, L, 24);
  build::pop_in(b, panel);
  set_parent(b, panel, anchor);
  const float each = L / static_cast<float>(n);
  // The digits share the shot equally and replace one another in the same box. From 3 in 6
  // seconds, "3", "2" and "1" last 2 seconds apiece, and each swings upright in its first quarter
  // second.
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t digit =
        build::title(b, std::to_string(n - k), {x, centre - 0.45f * h, width, 0.9f * h}, 800,
                     "#FFFFFF", static_cast<float>(k) * each, each, 800 * h);
    build::keys(b, digit, AnimProp::RotateX, {{0, -80, ExpoOut{}}, {0.25f, 0, Linear{}}});
    set_parent(b, digit, anchor);
  }
  // Added after the digits so that the dark line runs across them for the whole shot.
  const std::size_t hinge =
      build::shape(b, ShapeKind::rectangle, {x, centre - 0.001f, width, 0.003f},
                   std::string("#000000"), 0, L, 0);
  set_parent(b, hinge, anchor);
  build::close_group(b);
}

void switch_list(RecipeBuilder& b, const Scene& s) {
  const float L = s.length, a = s.aspect;
  const auto lines = words_or(s.args, {"Auto-assign", "Daily digest", "Ship alerts"});
  const float n = static_cast<float>(lines.size());
  const float size = 0.28f * s.base;
  std::size_t longest = 0;
  for (const auto& l : lines) longest = std::max(longest, char_count(l));
  // Estimates the text width at 0.54 of the type size per character and adds 0.2 for the switch
  // and margins. Twelve characters at size 40 on a canvas 1080 wide take 0.24, giving a panel of
  // 0.44.
  const float w =
      std::clamp(static_cast<float>(longest) * size * 0.54f / b.canvas_w() + 0.2f, 0.42f, 0.76f);
  const float x = (1 - w) / 2, height = 0.044f * n + 0.012f;
  // Keeps the panel's lower edge at 0.82 or above. Three rows are 0.144 high, so the top can be no
  // lower than 0.676.
  const float y = std::min(s.faceM.y + 0.75f * s.faceM.size, 0.82f - height);
  build::open_group(b, "Panel");
  build::glass_panel(b, {x, y, w, height}, 0, L, 20, 0);
  build::close_group(b);
  const float track_x = x + w - 0.105f, track_w = 0.0408f / a, knob_w = 0.0192f / a,
              inset = 0.0024f / a;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float fi = static_cast<float>(i);
    const float yi = y + 0.006f + 0.044f * fi;
    const float start = 0.1f + 0.08f * fi;
    // Switches flip one after another from half a second in. Three rows in a shot of 4 seconds
    // flip at 0.5, 1.5 and 2.5.
    const float flip = std::max(L - 1, 0.3f) * fi / n + 0.5f;
    build::open_group(b, "Row · " + lines[i]);
    build::fade(b,
                title_left(b, lines[i], {x + 0.035f, yi + 0.008f, w - 0.15f, 0.03f}, 500, "#FFFFFF",
                           start, L - start, size),
                0.12f, 0.2f);
    const CanvasRect track{track_x, yi + 0.011f, track_w, 0.024f};
    build::fade(b, pill(b, track, "#FFFFFF26", start, L - start), 0.12f, 0.2f);
    // The accent track fades in over the grey one on the same rectangle, so the switch appears to
    // change colour. The knob is added after both to stay on top of them.
    build::fade(b, pill(b, track, b.accent, flip, std::max(L - flip, 0.1f)), 0.12f, 0.2f);
    const float knob_x = track_x + inset;
    const std::size_t knob =
        build::shape(b, ShapeKind::ellipse, {knob_x, yi + 0.0134f, knob_w, 0.0192f},
                     std::string("#FFFFFF"), start, L - start, 0);
    // Key times count from the clip's own start, so the row's start is taken off the flip time.
    // The knob stops one inset short of the track's right end, matching the margin it had on the
    // left.
    build::keys(b, knob, AnimProp::X,
                {{flip - start, knob_x, ExpoOut{}},
                 {flip - start + 0.25f, track_x + track_w - knob_w - inset, Linear{}}});
    build::close_group(b);
  }
}

void comment_bar(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  build::glass_panel(b, {0.06f, 0.82f, 0.88f, 0.066f}, 0, L, 200, 0.03f);
  const std::string comment = s.text_or("love this");
  const std::size_t typed = title_left(b, comment, {0.11f, 0.834f, 0.58f, 0.04f}, 400, "#FFFFFF",
                                       0.25f, L - 0.25f, 0.3f * s.base);
  model::clip::text_effect::Typewriter tw;
  tw.speed = 12;
  tw.cursor = true;
  tw.delay = seconds_to_time(0.2);
  build::text_effect(b, typed, model::clip::TextEffect{tw});
  // The button waits for the typing, which starts at 0.25 + 0.2 seconds and runs at 12 characters
  // a second. "love this" is complete at 1.2 and the button comes at 1.25. A long comment cannot
  // push it past 0.4 seconds before the end. The 12 here has to match the typewriter's speed.
  const float post = std::min(L - 0.4f, static_cast<float>(char_count(comment)) / 12 + 0.5f);
  build::pop_in(b, pill(b, {0.75f, 0.832f, 0.165f, 0.042f}, b.accent, post, L - post));
  build::fade(b,
              build::title(b, "Post", {0.75f, 0.8385f, 0.165f, 0.03f}, 600, "#FFFFFF", post,
                           L - post, 0.22f * s.base),
              0.1f, 0.2f);
}

// The button is two sets of clips that meet at the tap: an accent pill with the first label before
// it, a glass panel with the second label after it.
void follow_tap(RecipeBuilder& b, const Scene& s) {
  const float L = s.length;
  // Leaves at least 0.3 seconds for the pressed state. Without an option the tap comes halfway
  // through the shot.
  const float tap = std::min(option_number(s.args, "at", L / 2), L - 0.3f);
  const float x = option_number(s.args, "x", 0.5f), y = option_number(s.args, "y", 0.78f);
  const CanvasRect button{x - 0.16f, y - 0.026f, 0.32f, 0.052f};
  build::pop_in(b, pill(b, button, b.accent, 0, tap));
  const std::size_t pressed = glass_panel(b, button, tap, L - tap, 200);
  build::keys(b, pressed, AnimProp::Scale, {{0, 0.9f, BackOut{}}, {0.2f, 1, Linear{}}});
  const CanvasRect label{x - 0.16f, y - 0.018f, 0.32f, 0.036f};
  build::title(b, s.text_or("Follow"), label, 600, "#FFFFFF", 0.1f, tap - 0.1f, 0.28f * s.base);
  build::title(b, s.subtitle_or("Following"), label, 500, "#FFFFFF", tap, L - tap, 0.28f * s.base);
  // The ripple sits in the recipe's area and ends with the shot.
  const float rh = 0.1f, rw = rh / area_aspect(b);
  // The ripple leads the tap slightly: a tap at 1 second in a shot of 2 gives a ripple from 0.92
  // to 1.42.
  const float ripple_start = tap - 0.08f;
  const std::size_t ripple = build::stroked_shape(
      b, ShapeKind::ellipse, in_area(b, {x - rw / 2, y - rh / 2, rw, rh}), std::nullopt,
      std::string("#FFFFFF"), ripple_start, std::min(0.5f, L - std::max(ripple_start, 0.0f)), 2, 0);
  build::keys(b, ripple, AnimProp::Scale, {{0, 0.2f, ExpoOut{}}, {0.4f, 1.4f, Linear{}}});
  build::keys(b, ripple, AnimProp::Opacity, {{0, 1, EaseOut{}}, {0.4f, 0, Linear{}}});
}

// The radii are half the heights, 4.5 of 9 and 14 of 28, which makes the dot a circle and gives
// the row round ends. The delay brings row i in after i intervals.
RecipeNode message_node(const std::string& message, std::size_t i, const std::string& accent,
                        float every) {
  RecipeStack dot = recipe_stack({}, 0, false);
  dot.w = 9;
  dot.h = 9;
  dot.fill = accent;
  dot.radius = 4.5f;
  RecipeText text = recipe_text_node(message, 500, "#FFFFFF", 12.5f);
  text.font = "Inter";
  text.max_lines = 1;
  RecipeStack row = recipe_stack({std::move(dot), std::move(text)}, 7, true);
  row.h = 28;
  row.pad = {0, 12, 0, 10};
  row.radius = 14;
  row.fill = "#14171DE5";
  row.delay = static_cast<float>(i) * every;
  return row;
}

void message_stack(RecipeBuilder& b, const Scene& s) {
  const auto messages =
      words_or(s.args, {"Build passed", "Jo approved the release", "Launch is live"});
  // Holds back 0.4 seconds so that the last message stays longer than one interval. Three messages
  // in 4 seconds arrive at 0, 1.2 and 2.4. Counting at least one message avoids a division by
  // zero.
  const float every =
      (s.length - 0.4f) / static_cast<float>(std::max<std::size_t>(messages.size(), 1));
  std::vector<RecipeNode> rows;
  for (std::size_t i = 0; i < messages.size(); ++i)
    rows.push_back(message_node(messages[i], i, b.accent, every));
  RecipeStack column = recipe_stack(std::move(rows), 5, false);
  column.cross = 0;
  const RecipeNode node(std::move(column));
  // The column is measured in its own units first, because placement needs the final width in
  // pixels, which is this width times the scale.
  const NodeSize z = recipe_node_size(node);
  const float W = b.canvas_w(), H = b.canvas_h();
  PlaceContext ctx;
  ctx.builder = &b;
  ctx.args = &s.args;
  // Sizes are written for a design 360 wide in portrait and 640 otherwise. Canvases 1080 and 1920
  // wide both come out at a scale of 3.
  ctx.scale = s.portrait() ? W / 360 : W / 640;
  // Depends on how many clips exist already, so it has to be read before this block adds its own.
  // The unsigned product wraps on overflow, which is well defined.
  ctx.slot = static_cast<std::uint32_t>(b.clips.size() + 1) * 1000003u;
  const float x = 0.06f * W, y = 0.07f * H;
  const auto placed = place_recipe_node(ctx, node, 0, x, y, z.w * ctx.scale, 0);
  std::array<float, 4> room{0.06f, 0.02f, 0.98f, 0.98f};
  pin_recipe_block(b, placed, model::flex::LayoutAlign::start, model::flex::LayoutAlign::start,
                   room, x, y, 0);
}

}  // namespace

// Pairs recipe keys with the builders above; message_node has no row because it is only a helper
// of message_stack. The static array outlives the call, as the span requires.
std::span<const SceneBuilder> beside_scenes() {
  static constexpr SceneBuilder rows[] = {
      {R::task_card, task_card},     {R::glass_widgets, glass_widgets},
      {R::glass_graph, glass_graph}, {R::flip_countdown, flip_countdown},
      {R::switch_list, switch_list}, {R::comment_bar, comment_bar},
      {R::follow_tap, follow_tap},   {R::message_stack, message_stack},
  };
  return rows;
}

}  // namespace qm_core::commands::recipe::presenter
