/*
 * Turns a title style recipe into text, shape and line layers on the builder. title_style packs
 * the arguments, the duration and the headline size into one Style, and build_style offers it to
 * three groups in turn until one recognises the recipe. Style::frame and centred_rect map
 * fractions of the frame to fractions of the canvas, which is what clip transforms hold. A layer
 * is known by the index its build call returns, so paint, keys and effects come after it exists.
 * Where texts share a column, stack_fit settles them first, and whatever is aligned to them is
 * placed afterwards.
 */
#include "commands/recipe/title_styles.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/list_builders.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/text_fit.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

using build::AnimProp;
using model::clip::Clip;
using model::clip::ShapeKind;
using model::clip::TextContent;
using model::clip::TextGradient;
using model::clip::TextPaint;
using namespace model::animation::easing;

namespace build {

// The height grows with the newlines in the text, not with any wrapping. Two lines at size 80 in a
// full frame 1080 high give 1.35 * 80 * 2 / 1080 = 0.2 of the frame. The alignment is set on the
// finished layer because title() takes no such argument.
std::size_t fitted_title(RecipeBuilder& b, std::string_view text, float fx, float fy, float fw,
                         std::uint16_t weight, std::string_view color, float start, float length,
                         float size) {
  const float lines = static_cast<float>(std::count(text.begin(), text.end(), '\n') + 1);
  const CanvasRect& f = b.rect;
  const float h = std::min(1.35f * size * lines / (b.canvas_h() * f.height), 1.0f);
  const CanvasRect r{f.x + fx * f.width, f.y + fy * f.height, fw * f.width, h * f.height};
  const std::size_t i = title(b, text, r, weight, color, start, length, size);
  if (TextContent* t = text_of(b, i)) t->align = model::clip::TextAlign::left;
  return i;
}

// The band is 1.6 times the size tall and centred on `middle`: size 108 in a full frame 1080 high
// gives 0.16, so y runs from 0.42 to 0.58. Only the height is capped at the frame; a tall band
// with `middle` away from 0.5 can still reach past an edge.
CanvasRect centred_rect(const RecipeBuilder& b, float size, float middle) {
  const CanvasRect& f = b.rect;
  const float c = std::min(1.6f * size / (b.canvas_h() * f.height), 1.0f);
  return {f.x + 0.04f * f.width, f.y + (middle - c / 2) * f.height, 0.92f * f.width, c * f.height};
}

std::size_t centred_title(RecipeBuilder& b, std::string_view text, std::string_view color,
                          float length, float size) {
  return title(b, text, centred_rect(b, size, 0.5f), 300, color, 0.3f, length, size);
}

// Replaces the whole paint, so a gradient, outlines and an extrusion meant to show together must
// be set in the same TextPaint. A layer that has no text is left alone.
void set_text_paint(RecipeBuilder& b, std::size_t layer, model::clip::TextPaint paint) {
  if (TextContent* t = text_of(b, layer)) t->paint = std::move(paint);
}

void stack_fit(RecipeBuilder& b, std::span<const std::size_t> layers, std::span<const float> gaps,
               float anchor) {
  // A text too wide for its box shrinks to fit it before it is measured.
  stack_layers(b, layers, gaps, anchor, true, [&](std::size_t layer) {
    // The callback hands stack_layers the fitting step, which needs the canvas size to turn a
    // box's fractions into the units of the font size.
    return fit_text_clip(b.canvas_w(), b.canvas_h(), b.clips, layer);
  });
}

}  // namespace build

namespace {

// What the three style groups share for one build. title_style fills it with a braced list, so the
// order of the fields is part of the contract: a field added in the middle shifts the values after
// it. The builder and the arguments are held by reference and must outlive it.
struct Style {
  RecipeBuilder& b;
  const RecipeAdd& args;
  std::string text, subtitle, kicker;
  std::optional<std::string> font;
  float total = 0;
  float base = 0;  // b: the headline size of the frame

  // The time left from `start` to the end of the recipe. title and fitted use it as the length, so
  // their layers end together with the recipe whatever their entrance: a start of 0.35 in a 3 s
  // recipe lasts 2.65 s.
  float rest(float start) const { return total - start; }
  std::size_t title(std::string_view t, const CanvasRect& place, std::uint16_t weight,
                    std::string_view color, float start, float size) {
    return build::title(b, t, place, weight, color, start, rest(start), size);
  }
  std::size_t fitted(std::string_view t, float fx, float fy, float fw, std::uint16_t weight,
                     std::string_view color, float start, float size) {
    return build::fitted_title(b, t, fx, fy, fw, weight, color, start, rest(start), size);
  }
  CanvasRect centred(float size, float middle = 0.5f) const {
    return build::centred_rect(b, size, middle);
  }
  // The layer must be a text layer, since the pointer is dereferenced without a test. Use font_or
  // or set_text_paint where the layer might not be one.
  TextContent& text_at(std::size_t i) { return *build::text_of(b, i); }
  // The caller's font wins, then the style's own. A null fallback clears the font, leaving the
  // layer without one of its own instead of keeping what title() may have set.
  void font_or(std::size_t i, const char* fallback) {
    if (TextContent* t = build::text_of(b, i)) {
      if (font)
        t->font = *font;
      else if (fallback)
        t->font = fallback;
      else
        t->font.reset();
    }
  }
  // Moves the layer up into its resting place from `dy` (a share of the canvas) below it. The
  // resting y is read from the clip, so place the clip first. The keys hold absolute positions:
  // code that later moves the clip by hand must shift them too, as the terminal style does for its
  // window. Without `fade_to` the opacity gets no keys.
  void rise(std::size_t i, float start, float dy, float end, std::optional<float> fade_to) {
    const float y = b.clips.at(i).transform.y;
    build::keys(b, i, AnimProp::Y, {{start, y + dy, ExpoOut{}}, {end, y, Linear{}}});
    if (fade_to)
      build::keys(b, i, AnimProp::Opacity, {{start, 0, EaseOut{}}, {*fade_to, 1, Linear{}}});
  }
  // Changes the string itself, so that character counts and fits are taken from the capitals that
  // are shown.
  std::string upper(std::string_view t) const {
    return model::clip::apply_case(t, model::clip::TextCase::upper);
  }
  // Counts characters, not bytes, so accented letters don't make a text look longer. The minimum
  // of 1 keeps the divisions by this count finite for an empty text.
  static float chars(std::string_view t) {
    return static_cast<float>(std::max<std::size_t>(text::utf8::char_count(t), 1));
  }
  // A rectangle of the frame in canvas fractions.
  CanvasRect frame(float x, float y, float w, float h) const {
    // For a frame at x 0.5 that is 0.5 wide, an x of 0.1 becomes 0.5 + 0.1 * 0.5 = 0.55 of the
    // canvas.
    const CanvasRect& f = b.rect;
    return {f.x + x * f.width, f.y + y * f.height, w * f.width, h * f.height};
  }
};

// The stops are kept in the order given, with positions running from 0 to 1. Callers may still
// edit them in the returned paint, as gradient_headline does.
TextPaint gradient_paint(float angle, std::initializer_list<std::pair<float, const char*>> stops) {
  TextGradient g;
  g.angle = angle;
  for (const auto& [at, color] : stops) g.stops.push_back({at, color});
  TextPaint p;
  p.gradient = std::move(g);
  return p;
}

// The word by word entrance shared by gold_foil and gradient_headline; both times are in seconds.
// Opacity, y and blur are set on the animator and not on the clip, so the clip's own transform
// stays free for other keys.
model::clip::TextAnimator word_animator(float duration, float stagger, float y, float blur) {
  model::clip::TextAnimator a;
  a.unit = model::clip::TextUnit::word;
  a.duration = seconds_to_time(duration);
  a.stagger = seconds_to_time(stagger);
  a.easing = ExpoOut{};
  a.opacity = 0;
  a.y = y;
  a.blur = blur;
  return a;
}

// A white glint for text, used by chrome and pill_badge; `delay` and `duration` are in seconds.
model::clip::text_effect::Sweep sweep(float width, float delay, float duration) {
  model::clip::text_effect::Sweep s;
  s.color = "#FFFFFF";
  s.width = width;
  s.delay = seconds_to_time(delay);
  s.duration = seconds_to_time(duration);
  return s;
}

// Whether a clip showing media covers the recipe's start.
bool media_under(const RecipeBuilder& b) {
  // Without a project there is no timeline to look at, and picture_in_type then adds its own
  // background.
  if (!b.project) return false;
  // The end is exclusive: a clip from 2 s to 5 s covers a recipe starting at 2 s but not one
  // starting at 5 s. Only clips already on the timeline count, not the layers being built.
  for (const Clip& c : b.project->timeline.clips)
    if (c.media_id && c.start <= b.start && b.start.us < c.start.us + c.duration.us) return true;
  return false;
}

// Empty lines are kept, so "A\n\nB" gives three entries and an empty text gives one. poster_block
// therefore has at least one line to lay out.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', at);
    out.emplace_back(
        text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

// Lettering: one title whose paint (a gradient, foil, an extrusion, outlines, a picture) is the
// look.
bool lettering_style(Recipe recipe, Style& s) {
  // Each case adds its layers and returns true; the default returns false without touching the
  // builder, which lets build_style try the next group.
  RecipeBuilder& b = s.b;
  const float B = s.base;
  const std::string& colour = b.color;
  const std::string& accent = b.accent;
  switch (recipe) {
    case Recipe::chrome: {
      const auto i = s.title(s.upper(s.text), s.centred(1.5f * B), 900, colour, 0, 1.5f * B);
      s.font_or(i, "Archivo Black");
      s.text_at(i).tracking = 0.02f;
      // Between 0.45 and 0.5 the grey falls to its darkest stop within a twentieth of the run.
      // That hard edge is what reads as polished metal; spreading the two stops apart would turn
      // it into a plain fade.
      build::set_text_paint(b, i,
                            gradient_paint(90, {{0, "#FFFFFF"},
                                                {0.45f, "#AEB6C2"},
                                                {0.5f, "#4A5160"},
                                                {0.72f, "#DDE3EA"},
                                                {1, "#7C8594"}}));
      build::keys(b, i, AnimProp::Scale, {{0, 1.12f, ExpoOut{}}, {0.7f, 1, Linear{}}});
      build::fade(b, i, 0.25f, 0.25f);
      build::text_effect(b, i, sweep(0.14f, 0.5f, 0.9f));
      return true;
    }
    case Recipe::gold_foil: {
      const auto i = s.title(s.text, s.centred(1.3f * B), 700, colour, 0, 1.3f * B);
      s.font_or(i, "Playfair Display");
      build::set_text_paint(
          b, i,
          gradient_paint(60,
                         {{0, "#FBE9A8"}, {0.4f, "#D9A441"}, {0.6f, "#FFF2BE"}, {1, "#A9731E"}}));
      s.text_at(i).shadow = model::clip::Shadow{"#D9A441", 0.8f, 34, 0, 0};
      build::text_animator(b, i, word_animator(0.9f, 0.1f, 30, 18));
      build::fade(b, i, 0.2f, 0.3f);
      return true;
    }
    case Recipe::gradient_headline: {
      const auto i = s.title(s.text, s.centred(1.25f * B), 800, colour, 0, 1.25f * B);
      s.font_or(i, nullptr);
      s.text_at(i).tracking = -0.03f;
      const std::string mid = s.args.color.value_or("#FF6FB5");
      // The two black stops only reserve their places. Their colours are known at run time and are
      // written in just below, so the indexes 0 and 1 must keep matching the order of this list.
      TextPaint p = gradient_paint(0, {{0, "#000000"}, {0.5f, "#000000"}, {1, "#FFB457"}});
      p.gradient->stops[0].color = accent;
      p.gradient->stops[1].color = mid;
      build::set_text_paint(b, i, std::move(p));
      build::text_animator(b, i, word_animator(0.8f, 0.09f, 50, 24));
      build::fade(b, i, 0.2f, 0.3f);
      return true;
    }
    case Recipe::retro_extrude: {
      const auto i = s.title(s.upper(s.text), s.centred(1.5f * B), 900, "#FFF4DF", 0, 1.5f * B);
      s.font_or(i, "Anton");
      TextPaint p;
      // The face colour of the extrusion comes from the caller's own accent and not from b.accent,
      // so without one the style keeps its orange whatever accent the builder holds.
      p.extrude = model::clip::TextExtrude{s.args.accent.value_or("#F5A623"), "#E2552F", 22, 45};
      build::set_text_paint(b, i, std::move(p));
      build::keys(b, i, AnimProp::Scale, {{0, 0, BackOut{}}, {0.45f, 1, Linear{}}});
      build::fade(b, i, 0.1f, 0.25f);
      return true;
    }
    case Recipe::sticker: {
      const auto i = s.title(s.text, s.centred(1.05f * B), 900, s.args.accent.value_or("#FF4F6D"),
                             0, 1.05f * B);
      s.font_or(i, "Archivo Black");
      TextPaint p;
      p.outlines = {{"#FFFFFF", 14}};
      p.extrude = model::clip::TextExtrude{"#0E0E12", std::nullopt, 8, 60};
      build::set_text_paint(b, i, std::move(p));
      build::keys(b, i, AnimProp::Scale, {{0, 0.2f, BackOut{}}, {0.4f, 1, Linear{}}});
      // The tilt ends at -5 degrees, not 0, so the sticker stays slightly crooked for the rest of
      // the clip. Rotation settles 0.1 s after the scale.
      build::keys(b, i, AnimProp::Rotation, {{0, -18, BackOut{}}, {0.5f, -5, Linear{}}});
      build::fade(b, i, 0.08f, 0.2f);
      return true;
    }
    case Recipe::double_outline: {
      struct Copy {
        const std::string* color;
        float offset, opacity;
      };
      // Three outlined copies, faintest first and the solid one last. Their offsets of 0.05, 0.025
      // and 0 also set their starts, doubled, at 0.1, 0.05 and 0 s. In a full-height frame the
      // keys begin at y minus the offset, so the copies set out from the same place and fan
      // downwards to their own rest.
      for (const Copy c :
           {Copy{&accent, 0.05f, 0.3f}, Copy{&accent, 0.025f, 0.6f}, Copy{&colour, 0, 1}}) {
        CanvasRect r = s.centred(1.2f * B);
        r.y += c.offset * b.rect.height;
        const auto i = s.title(s.upper(s.text), r, 900, *c.color, 2 * c.offset, 1.2f * B);
        s.font_or(i, "Archivo Black");
        TextContent& t = s.text_at(i);
        t.fill = false;
        t.stroke = *c.color;
        t.stroke_width = 4;
        b.clips[i].transform.opacity = c.opacity;
        const float y = b.clips[i].transform.y;
        build::keys(b, i, AnimProp::Y, {{0, y - c.offset, ExpoOut{}}, {0.7f, y, Linear{}}});
        build::fade(b, i, 0.2f, 0.25f);
      }
      return true;
    }
    case Recipe::picture_in_type: {
      // The text acts as a mask and needs something to show through it. When no media clip lies
      // under the recipe's start, a gradient rectangle over the whole canvas is added first to
      // fill the letters.
      if (!media_under(b)) {
        const auto bg = build::shape(b, ShapeKind::rectangle, {0, 0, 1, 1}, accent, 0, s.total, 0);
        build::set_shape_gradient(b, bg, accent, "#FFB020", 135);
      }
      const std::string t = s.upper(s.text);
      // The largest size that fits is the least of three limits: 2.2 times the base, the width
      // shared among the characters at 0.46 of the size each, and 86% of half the height. The
      // short side counts as 1080. On a 16:9 canvas ten characters give 1766.4 / 4.6 = 384, below
      // the height limit of 464.4.
      const float wa = b.aspect >= 1 ? 1080 * b.aspect * 0.92f : 993.6f;
      const float hc = b.aspect >= 1 ? 464.4f : (1080 / b.aspect) * 0.5f * 0.86f;
      const float size = std::min({2.2f * B, wa / (0.46f * Style::chars(t)), hc});
      const auto i = s.title(t, s.centred(size), 900, "#FFFFFF", 0, size);
      s.font_or(i, "Anton");
      b.clips[i].mask = true;
      build::keys(b, i, AnimProp::Scale, {{0, 1.5f, ExpoOut{}}, {1, 1, Linear{}}});
      build::fade(b, i, 0.2f, 0.25f);
      return true;
    }
    default:
      return false;
  }
}

// Editorial layouts: the title set with rules, panels, a kicker or a frame around it.
bool editorial_style(Recipe recipe, Style& s) {
  RecipeBuilder& b = s.b;
  const float B = s.base;
  const std::string& colour = b.color;
  const std::string& accent = b.accent;
  switch (recipe) {
    case Recipe::glass_title: {
      // The panel spans 0.38 to 0.62 of the frame, centred on the same middle as the title. Its
      // size is fixed and doesn't follow the length of the text.
      build::glass_panel(b, s.frame(0.14f, 0.38f, 0.72f, 0.24f), 0, s.total, 28, 0.03f);
      const auto i = s.title(s.text, s.centred(0.8f * B), 600, colour, 0.15f, 0.8f * B);
      s.font_or(i, nullptr);
      s.rise(i, 0.15f, 0.02f, 0.75f, 0.45f);
      return true;
    }
    case Recipe::magazine_cover: {
      // Up to 10 characters keep the full 1.6 times the base. Longer titles shrink in proportion,
      // 20 characters to half of it, and from 34 on the factor stays at 0.3.
      const float size = 1.6f * B * std::min(1.0f, std::max(0.3f, 10 / Style::chars(s.text)));
      const auto head = s.title(s.upper(s.text), s.centred(size, 0.36f), 700, colour, 0, size);
      s.font_or(head, "Playfair Display");
      s.rise(head, 0, 0.03f, 0.6f, 0.3f);
      const auto rule =
          build::line(b, s.frame(0.1f, 0.56f, 0.8f, 0.004f), colour, 0.2f, s.rest(0.2f), 2);
      build::keys(b, rule, AnimProp::Progress, {{0, 0, ExpoOut{}}, {0.6f, 1, Linear{}}});
      const auto kick =
          s.fitted(s.upper(s.kicker), 0.1f, 0.6f, 0.4f, 600, colour, 0.35f, 0.22f * B);
      s.text_at(kick).tracking = 0.2f;
      build::fade(b, kick, 0.3f, 0.25f);
      const auto sub =
          s.title(s.subtitle, s.centred(0.42f * B, 0.63f), 400, colour, 0.45f, 0.42f * B);
      TextContent& st = s.text_at(sub);
      st.font = "Instrument Serif";
      st.italic = true;
      st.align = model::clip::TextAlign::right;
      b.clips[sub].transform.x -= 0.06f;
      build::fade(b, sub, 0.3f, 0.25f);
      // Only the headline, the rule and the subtitle are stacked. The kicker shares the subtitle's
      // row, so it takes that row's y and height after the stack has settled; copied earlier, they
      // would be out of date.
      const std::size_t stack[] = {head, rule, sub};
      const float gaps[] = {0.22f * B, 0.16f * B};
      build::stack_fit(b, stack, gaps, 0.5f);
      b.clips[kick].transform.y = b.clips[sub].transform.y;
      b.clips[kick].transform.height = b.clips[sub].transform.height;
      s.text_at(kick).valign = model::clip::TextVAlign::middle;
      return true;
    }
    case Recipe::poster_block: {
      const std::string family = s.font.value_or("Anton");
      const float wf = 0.76f * b.rect.width * b.canvas_w();
      const auto lines = lines_of(s.text);
      // One size per line, each fitted to the same width as the 0.76 boxes below, so short lines
      // come out larger. The loop below indexes sizes and lines together, so both must have the
      // same length.
      std::vector<float> sizes = fit_font_sizes(lines, family, wf, B);
      float sum = 0;
      for (const float z : sizes) sum += z;
      const float room = 0.8f * b.rect.height * b.canvas_h();
      // Scales the lines by one factor so that their relative sizes survive. With 864 of room and
      // sizes adding up to 1000, 1100 is too tall and each is multiplied by 864 / 1100, about
      // 0.79.
      if (1.1f * sum > room)
        for (float& z : sizes) z *= room / (1.1f * sum);
      std::vector<std::size_t> layers;
      std::vector<float> gaps;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        const float start = 0.12f * static_cast<float>(k);
        // Lines enter 0.12 s apart, and the second takes the accent. The height of 0.1 is
        // provisional, since stack_fit lays the lines out once they have all been added.
        const auto i = s.title(lines[k], s.frame(0.12f, 0.3f, 0.76f, 0.1f), 900,
                               k == 1 ? accent : colour, start, sizes[k]);
        s.text_at(i).font = family;
        s.text_at(i).line_height = 1.0f;
        s.rise(i, start, 0.03f, start + 0.6f, start + 0.3f);
        layers.push_back(i);
        // One gap is added per line, the last included, so this list is as long as the layers. The
        // other stacks here pass one gap fewer than layers.
        gaps.push_back(0.06f * sizes[k]);
      }
      build::stack_fit(b, layers, gaps, 0.5f);
      return true;
    }
    case Recipe::swiss_grid: {
      // Returns the layer's index because the horizontal line has to be moved later; the three
      // vertical ones stay where they are put.
      const auto hairline = [&](const CanvasRect& r, float start) {
        const auto i = build::line(b, r, colour, start, s.rest(start), 1);
        b.clips[i].transform.opacity = 0.18f;
        build::keys(b, i, AnimProp::Progress, {{0, 0, ExpoOut{}}, {0.7f, 1, Linear{}}});
        return i;
      };
      hairline(s.frame(0.25f, 0, 0.002f, 1), 0);
      hairline(s.frame(0.5f, 0, 0.002f, 1), 0.08f);
      hairline(s.frame(0.75f, 0, 0.002f, 1), 0.16f);
      const auto across = hairline(s.frame(0, 0.5f, 1, 0.002f), 0.1f);
      const auto kick = s.fitted(s.kicker, 0.07f, 0.1f, 0.3f, 500, accent, 0.3f, 0.3f * B);
      build::fade(b, kick, 0.25f, 0.25f);
      const auto head = s.fitted(s.text, 0.07f, 0.52f, 0.86f, 700, colour, 0.35f, 1.15f * B);
      s.font_or(head, nullptr);
      s.text_at(head).line_height = 0.95f;
      s.text_at(head).tracking = -0.02f;
      s.rise(head, 0.35f, 0.03f, 0.95f, 0.65f);
      const std::size_t stack[] = {kick, head};
      const float gaps[] = {0.14f * B};
      build::stack_fit(b, stack, gaps, 0.5f);
      // The horizontal line goes 0.2 of the base size below the headline. It must wait for
      // stack_fit, which decides where the headline ends.
      const auto& h = b.clips[head].transform;
      b.clips[across].transform.y = h.y + h.height + 0.2f * B / b.canvas_h();
      return true;
    }
    case Recipe::cinematic_wide: {
      // The bars' way in and way out can't overlap, as together they take at most 60% of the
      // recipe. For 2 s, m is 0.6: the bars rest from 0.6 s to 1.4 s.
      const float m = std::min(0.3f * s.total, 0.7f);
      for (const bool top : {true, false}) {
        const auto i = build::shape(b, ShapeKind::rectangle, s.frame(0, top ? 0 : 0.86f, 1, 0.14f),
                                    std::string("#000000"), 0, s.total, 0);
        // Both values are canvas positions just outside the picture: a bar at most 0.14 tall is
        // hidden above the top at -0.14 and below the bottom at 1.
        const float y = b.clips[i].transform.y, out = top ? -0.14f : 1;
        build::keys(b, i, AnimProp::Y,
                    {{0, out, ExpoOut{}},
                     {m, y, Linear{}},
                     {s.total - m, y, ExpoIn{}},
                     {s.total, out, Linear{}}});
      }
      // A text given as blank leaves the bars alone on screen. A missing text never gets here as
      // blank, because title_style has put its default in.
      if (!text::utf8::trim_white_space(s.text).empty()) {
        const auto i = build::centred_title(b, s.upper(s.text), colour, s.total - 0.3f, 0.42f * B);
        s.font_or(i, nullptr);
        build::keys(b, i, AnimProp::Tracking,
                    {{0, 0.2f, Linear{}}, {s.total - 0.3f, 0.45f, Linear{}}});
        build::fade(b, i, 0.5f, 0.4f);
      }
      return true;
    }
    case Recipe::chapter_numeral: {
      // The kicker supplies the large numeral, drawn as an outline at the right. It stays out of
      // the stack below, which arranges only the label and the headline on the left.
      const auto num = s.title(s.kicker, s.centred(3.2f * B), 900, colour, 0, 3.2f * B);
      TextContent& n = s.text_at(num);
      n.fill = false;
      n.stroke = colour;
      n.stroke_width = 4;
      n.align = model::clip::TextAlign::right;
      b.clips[num].transform.x -= 0.02f;
      build::fade(b, num, 0.5f, 0.3f);
      const auto label = s.fitted("CHAPTER", 0.08f, 0.38f, 0.4f, 600, accent, 0.2f, 0.22f * B);
      s.text_at(label).tracking = 0.2f;
      build::fade(b, label, 0.25f, 0.25f);
      const auto head = s.fitted(s.text, 0.08f, 0.44f, 0.6f, 700, colour, 0.25f, 0.9f * B);
      s.font_or(head, nullptr);
      s.rise(head, 0.25f, 0.03f, 0.85f, 0.55f);
      const std::size_t stack[] = {label, head};
      const float gaps[] = {0.1f * B};
      build::stack_fit(b, stack, gaps, 0.5f);
      return true;
    }
    case Recipe::terminal: {
      const auto window = build::stroked_shape(
          b, ShapeKind::rectangle, s.frame(0.14f, 0.3f, 0.72f, 0.4f), std::string("#05060A"),
          std::string("#FFFFFF1F"), 0, s.total, 1.5f, 18);
      s.rise(window, 0, 0.02f, 0.6f, 0.3f);
      const auto prompt =
          s.fitted("$ " + s.text, 0.18f, 0.4f, 0.64f, 500, "#FFFFFF", 0.25f, 0.42f * B);
      build::font_mono(b, prompt);
      model::clip::text_effect::Typewriter typing;
      typing.speed = 22;
      typing.cursor = true;
      typing.delay = seconds_to_time(0.25);
      build::text_effect(b, prompt, typing);
      // The output line waits for the typing: 11 characters at 22 a second plus 0.35 give 0.85 s.
      // In short recipes it starts at 60% of the total at the latest, and it is given at least 0.2
      // s of length.
      const float at = std::min(0.6f * s.total, Style::chars(s.text) / 22 + 0.35f);
      const auto output =
          build::fitted_title(b, "\u2713 " + s.subtitle, 0.18f, 0.52f, 0.64f, 500, "#7CF29A", at,
                              std::max(s.total - at, 0.2f), 0.36f * B);
      build::font_mono(b, output);
      build::fade(b, output, 0.12f, 0.2f);
      const std::size_t stack[] = {prompt, output};
      const float gaps[] = {0.14f * B};
      build::stack_fit(b, stack, gaps, 0.5f);
      // Refits the window around the two stacked texts, with a padding of 0.32 of the base size
      // above and below. The new top is taken from the prompt and the height from the bottom of
      // the output, so this has to follow stack_fit.
      const float p = 0.32f * B / b.canvas_h();
      auto& w = b.clips[window].transform;
      const float top = b.clips[prompt].transform.y - p;
      const float shift = top - w.y;
      w.y = top;
      const auto& o = b.clips[output].transform;
      w.height = o.y + o.height + p - top;
      // The window's Y keys hold absolute positions written by rise before the move. Without the
      // same shift the animation would carry the window back to its old place.
      for (auto& k : b.clips[window].keyframes)
        if (k.property == AnimProp::Y) k.value += shift;
      return true;
    }
    case Recipe::block_reveal: {
      // The headline starts at 0.42 s, exactly when the block has reached its full width, so its
      // sudden appearance is covered.
      const auto head = s.title(s.text, s.centred(B), 700, colour, 0.42f, B);
      s.font_or(head, nullptr);
      const auto block = build::shape(b, ShapeKind::rectangle, s.frame(0.12f, 0.4f, 0.76f, 0.2f),
                                      accent, 0, 0.9f, 0);
      const auto& t = b.clips[block].transform;
      const float x = t.x, w = t.width;
      // The width grows until 0.42 s and then shrinks while X moves right by the same amount with
      // the same easing. The right edge thus stays still and the words are uncovered from left to
      // right, until 0.84 s.
      build::keys(b, block, AnimProp::Width,
                  {{0, 0.001f, ExpoInOut{}}, {0.42f, w, ExpoInOut{}}, {0.84f, 0.001f, Linear{}}});
      build::keys(b, block, AnimProp::X,
                  {{0, x, Linear{}}, {0.42f, x, ExpoInOut{}}, {0.84f, x + w, Linear{}}});
      return true;
    }
    default:
      return false;
  }
}

// Lower thirds and callouts: a name and role, a mark on the words, a badge or a number.
bool callout_style(Recipe recipe, Style& s) {
  RecipeBuilder& b = s.b;
  const float B = s.base;
  const std::string& colour = b.color;
  const std::string& accent = b.accent;
  switch (recipe) {
    case Recipe::glass_lower_third: {
      build::glass_panel(b, s.frame(0.05f, 0.74f, 0.46f, 0.16f), 0, s.total, 18, 0.03f);
      const auto name = s.fitted(s.text, 0.08f, 0.76f, 0.4f, 600, colour, 0.12f, 0.42f * B);
      s.rise(name, 0.12f, 0.015f, 0.72f, 0.42f);
      const auto role = s.fitted(s.subtitle, 0.08f, 0.83f, 0.4f, 400, colour, 0.18f, 0.26f * B);
      b.clips[role].transform.opacity = 0.8f;
      s.rise(role, 0.18f, 0.015f, 0.78f, 0.48f);
      return true;
    }
    case Recipe::split_lower_third: {
      // `own` takes priority over `fill`, and `fill` may be null only when `own` is given, as in
      // the first call. X is keyed at its resting value alone, so the bar's left edge stays put
      // while its width grows.
      const auto bar = [&](const CanvasRect& r, const char* fill, const std::string* own,
                           float start, float grow) {
        const auto i = build::shape(b, ShapeKind::rectangle, r, own ? *own : std::string(fill),
                                    start, s.rest(start), 0);
        const auto& t = b.clips[i].transform;
        const float x = t.x, w = t.width;
        build::keys(b, i, AnimProp::X, {{0, x, Linear{}}});
        build::keys(b, i, AnimProp::Width, {{0, 0.001f, ExpoOut{}}, {grow, w, Linear{}}});
      };
      bar(s.frame(0.05f, 0.76f, 0.2f, 0.12f), nullptr, &accent, 0, 0.4f);
      bar(s.frame(0.25f, 0.76f, 0.34f, 0.12f), "#F5F5F7", nullptr, 0.1f, 0.45f);
      const auto name = s.fitted(s.text, 0.06f, 0.785f, 0.18f, 700, "#FFFFFF", 0.3f, 0.3f * B);
      build::fade(b, name, 0.2f, 0.2f);
      // The role's dark text belongs to the light bar's fixed colour; neither follows the
      // builder's colours, so the pair keeps its contrast.
      const auto role =
          s.fitted(s.subtitle, 0.265f, 0.79f, 0.32f, 500, "#101114", 0.38f, 0.24f * B);
      build::fade(b, role, 0.2f, 0.2f);
      return true;
    }
    case Recipe::scribble_circle: {
      const auto head = s.title(s.text, s.centred(B), 700, colour, 0, B);
      s.font_or(head, nullptr);
      build::fade(b, head, 0.2f, 0.25f);
      // Estimates the text's width at 0.62 of the size per character plus one size of margin. Ten
      // characters at 100 on a canvas 1920 wide give 720 / 1920 = 0.375, so the ring spans about
      // 0.31 to 0.69.
      const float w = (Style::chars(s.text) * B * 0.62f + B) / (b.canvas_w() * b.rect.width);
      const auto ring =
          build::stroked_shape(b, ShapeKind::ellipse, s.frame(0.5f - w / 2, 0.34f, w, 0.32f),
                               std::nullopt, accent, 0.25f, s.rest(0.25f), 7, 0);
      b.clips[ring].transform.rotation = -4;
      build::keys(b, ring, AnimProp::Progress, {{0, 0, EaseInOut{}}, {0.7f, 1, Linear{}}});
      return true;
    }
    case Recipe::pill_badge: {
      // Each character counts for 0.4 of the base, which is 0.8 of the label's half-size font,
      // plus 1.2 for the rounded ends. Ten characters at base 96 on a width of 1920 give 499.2 /
      // 1920 = 0.26.
      const float w = (1.2f * B + Style::chars(s.text) * 0.4f * B) / (b.canvas_w() * b.rect.width);
      const auto pill = build::shape(
          b, ShapeKind::rectangle, s.frame(0.5f - w / 2, 0.44f, w, 0.12f), accent, 0, s.total, 200);
      build::keys(b, pill, AnimProp::Scale, {{0, 0.3f, BackOut{}}, {0.4f, 1, Linear{}}});
      build::fade(b, pill, 0.08f, 0.2f);
      const auto label = s.title(s.text, s.centred(0.5f * B), 700, "#FFFFFF", 0.08f, 0.5f * B);
      build::text_effect(b, label, sweep(0.3f, 0.5f, 0.8f));
      build::fade(b, label, 0.1f, 0.2f);
      return true;
    }
    case Recipe::big_stat: {
      // The text is empty because the counter effect supplies the digits. With a first value of 42
      // and a kicker of "%" it runs from 0 to 42 with "%" as the suffix.
      const auto number = s.fitted("", 0.1f, 0.32f, 0.42f, 900, accent, 0, 2.4f * B);
      model::clip::text_effect::Counter counter;
      counter.from = 0;
      counter.to = s.args.values.empty() ? 3.0 : static_cast<double>(s.args.values.front());
      // Infinity and NaN can't be counted up to, so they get the same 3 as a missing value.
      if (!std::isfinite(counter.to)) counter.to = 3;
      counter.suffix = s.kicker;
      counter.separators = true;
      counter.delay = seconds_to_time(0.1);
      counter.duration = seconds_to_time(0.9);
      counter.easing = ExpoOut{};
      build::text_effect(b, number, counter);
      const auto label = s.fitted(s.text, 0.52f, 0.42f, 0.42f, 600, colour, 0.25f, 0.5f * B);
      s.rise(label, 0.25f, 0.02f, 0.85f, 0.55f);
      return true;
    }
    default:
      return false;
  }
}

// A group that returns true ends the search. No recipe has a case in two groups, so their order
// doesn't affect the result, and the last answer needs no check.
void build_style(Recipe recipe, Style& s) {
  if (lettering_style(recipe, s)) return;
  if (editorial_style(recipe, s)) return;
  (void)callout_style(recipe, s);
}

}  // namespace

// Depends on the order of the Recipe enum: the title styles must stay together between chrome and
// big_stat. A new style needs both a place in that range and a case in one of the groups.
bool is_title_style(Recipe recipe) {
  return recipe >= Recipe::chrome && recipe <= Recipe::big_stat;
}

void title_style(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args) {
  if (!is_title_style(recipe)) return;
  // Defaults apply only to missing options; a text given as empty stays empty. The values must
  // follow the order of Style's fields.
  Style s{b,
          args,
          args.text.value_or("Your title"),
          args.subtitle.value_or(""),
          option_text(args, "kicker").value_or(""),
          args.font,
          b.duration,
          headline_size(b)};
  build_style(recipe, s);
}

}  // namespace qm_core::commands::recipe
