/*
 * Turns a style, a look and timed words into a caption's text content and its place in the frame.
 * `build_caption` derives three base sizes from the canvas, then either takes composed rows or
 * lets `apply_plain_style` read the style's row from the `looks` and `motions` tables and add its
 * special steps. After that the steps depend on each other: the font, shrinking to the box width,
 * the height estimate, the position, and the background padding, which needs the final size.
 * `build_caption_with_overrides` runs the same build and then lays saved fields over it as JSON.
 */
#include "qm/core/logic/caption_style.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "logic/caption_layouts.hpp"
#include "logic/caption_word_lists.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::logic {

namespace {

using model::animation::Easing;
using model::clip::ActiveUnit;
using model::clip::ClipContent;
using model::clip::ColorStop;
using model::clip::Shadow;
using model::clip::TextAnimator;
using model::clip::TextBackground;
using model::clip::TextBackgroundMode;
using model::clip::TextCase;
using model::clip::TextContent;
using model::clip::TextEffect;
using model::clip::TextGradient;
using model::clip::TextPaint;
using model::clip::TextSpan;
using model::clip::TextUnit;
using model::clip::Transform;
namespace easing = model::animation::easing;

constexpr const char* default_accent = "#FFD60A";
constexpr const char* default_text_color = "#FFFFFF";

// The base size that a row's factor multiplies, all three computed in `build_caption`: `b` is a
// share of the frame, `u` fits a 436 × 300 layout into the frame, and `d` is a 360th of the short
// side.
enum class Base : std::uint8_t { b, u, d };
// Where a colour comes from: the look's text colour, the accent, or the row's own.
enum class Pick : std::uint8_t { none, text, accent, fixed };
// `none` removes the shadow that `build_caption` sets beforehand, and `own` takes the values from
// the row.
enum class ShadowKind : std::uint8_t { standard, none, own };
enum class EaseKind : std::uint8_t { ease_out, back_out, expo_out };

struct ShadowLook {
  ShadowKind kind = ShadowKind::standard;
  Pick color = Pick::fixed;
  const char* fixed = "#000000";
  float opacity = 0, blur = 0, x = 0, y = 0;
  float offset = 0;  // x and y as shares of the size, when not 0
};

struct BackgroundLook {
  Pick color = Pick::none;
  const char* fixed = "";
  float radius = 0;
};

// The fixed appearance of one plain style. `factor` only makes sense together with `base`: around
// 1 for `b`, but a size in layout units such as 19 or 44 for `u` and `d`.
struct StyleLook {
  CaptionStyle style;
  Base base;
  float factor;
  const char* font;  // none: the project's
  std::uint16_t weight;
  Pick text;
  const char* text_fixed;
  ShadowLook shadow;
  BackgroundLook background;
  bool italic = false;
  bool caps = false;
  float tracking = 0;
};

constexpr ShadowLook standard_shadow{};
constexpr ShadowLook no_shadow{ShadowKind::none};
constexpr ShadowLook own_shadow(const char* color, float opacity, float blur, float y) {
  return {ShadowKind::own, Pick::fixed, color, opacity, blur, 0, y, 0};
}
constexpr BackgroundLook no_background{};
constexpr BackgroundLook fixed_background(const char* color, float radius) {
  return {Pick::fixed, color, radius};
}

using S = CaptionStyle;
// `apply_plain_style` searches this by style, so the order of rows is free. The five composed
// styles have no row, because `build_caption` sends them another way; a new plain style without
// one would keep just the defaults set there.
constexpr StyleLook looks[] = {
    {S::highlight, Base::b, 1, nullptr, 700, Pick::text, nullptr, standard_shadow, no_background},
    {S::karaoke, Base::b, 1, nullptr, 700, Pick::text, nullptr, standard_shadow, no_background},
    {S::pop, Base::b, 1, nullptr, 700, Pick::text, nullptr, standard_shadow, no_background},
    {S::bounce, Base::b, 1, nullptr, 700, Pick::text, nullptr, standard_shadow, no_background},
    {S::plain, Base::b, 1, nullptr, 700, Pick::text, nullptr, no_shadow, no_background},
    {S::pop_word, Base::b, 1.7f, nullptr, 900, Pick::text, nullptr,
     own_shadow("#000000", 0.8f, 10, 6), no_background, false, true},
    {S::active_box, Base::b, 1.2f, nullptr, 900, Pick::text, nullptr, standard_shadow,
     no_background, false, true},
    {S::active_color, Base::b, 1.1f, nullptr, 800, Pick::text, nullptr, standard_shadow,
     no_background},
    {S::blur_in, Base::b, 1, nullptr, 600, Pick::text, nullptr, own_shadow("#000000", 0.45f, 24, 0),
     no_background},
    {S::stacked, Base::b, 0.75f, nullptr, 700, Pick::text, nullptr, standard_shadow, no_background,
     false, false, 0.02f},
    {S::cinematic, Base::b, 1, "Georgia", 400, Pick::text, nullptr,
     own_shadow("#000000", 0.5f, 20, 0), no_background, true, false, 0.03f},
    {S::neon,
     Base::b,
     1.1f,
     nullptr,
     800,
     Pick::text,
     nullptr,
     {ShadowKind::own, Pick::accent, nullptr, 0.9f, 28, 0, 0, 0},
     no_background},
    {S::karaoke_fill, Base::b, 1.1f, nullptr, 800, Pick::fixed, "#8A8A94", standard_shadow,
     no_background},
    {S::minimal, Base::b, 0.8f, nullptr, 500, Pick::text, nullptr,
     own_shadow("#000000", 0.5f, 14, 0), no_background},
    {S::typewriter, Base::b, 0.9f, "JetBrains Mono", 600, Pick::text, nullptr, standard_shadow,
     no_background},
    {S::strip_bars, Base::u, 19, nullptr, 600, Pick::text, nullptr, no_shadow,
     fixed_background("#000000D9", 0)},
    {S::tilted_stickers,
     Base::u,
     30,
     "Archivo Black",
     400,
     Pick::fixed,
     "#0E0F14",
     standard_shadow,
     {Pick::accent, "", 0}},
    {S::marker_hand, Base::u, 44, "Caveat", 700, Pick::accent, nullptr, standard_shadow,
     no_background},
    {S::mixed_serif, Base::u, 34, nullptr, 700, Pick::text, nullptr, standard_shadow,
     no_background},
    {S::speech_bubble, Base::u, 22, nullptr, 700, Pick::fixed, "#0E0F14", no_shadow,
     fixed_background("#FFFFFF", 18)},
    {S::gradient_word, Base::u, 38, nullptr, 800, Pick::text, nullptr, standard_shadow,
     no_background},
    {S::comic_pop,
     Base::u,
     44,
     "Archivo Black",
     400,
     Pick::accent,
     nullptr,
     {ShadowKind::own, Pick::fixed, "#E0115F", 1, 0, 0, 0, 0.07f},
     no_background,
     false,
     true},
    {S::retro_offset,
     Base::u,
     36,
     "Archivo Black",
     400,
     Pick::text,
     nullptr,
     {ShadowKind::own, Pick::fixed, "#E2500F", 1, 0, 0, 0, 0.09f},
     no_background,
     false,
     true,
     0.01f},
    {S::chat_dialogue,
     Base::u,
     17,
     nullptr,
     700,
     Pick::fixed,
     "#0E0F14",
     no_shadow,
     {Pick::accent, "", 18}},
    {S::cinema_subtitle, Base::u, 23, nullptr, 500, Pick::fixed, "#FFEE58", standard_shadow,
     no_background},
    {S::keycap_words, Base::u, 28, nullptr, 700, Pick::fixed, "#16171A", no_shadow,
     fixed_background("#F5F5F0", 8)},
    {S::emoji_reaction, Base::u, 30, nullptr, 800, Pick::text, nullptr, standard_shadow,
     no_background},
    {S::bilingual, Base::u, 26, nullptr, 700, Pick::text, nullptr, standard_shadow, no_background},
    {S::speaker_colours, Base::u, 21, nullptr, 600, Pick::accent, nullptr, standard_shadow,
     no_background},
    {S::focus_pull, Base::d, 30, "Inter", 800, Pick::text, nullptr, standard_shadow, no_background,
     false, false, -0.01f},
};

// The state a word or line starts from before it settles, and how long that takes. A row with
// duration 0, opacity 1 and scale 1 shows its text at once and leaves the effect to the active
// word. `plain`, `karaoke_fill` and `typewriter` have no row and so get no animator.
struct Motion {
  CaptionStyle style;
  TextUnit unit;
  std::int64_t duration_ms;
  EaseKind ease;
  float opacity, y, scale, blur;
};

// Styles by line start from no word times; the others from every word's.
constexpr Motion motions[] = {
    {S::highlight, TextUnit::word, 120, EaseKind::ease_out, 0.35f, 0, 1, 0},
    {S::karaoke, TextUnit::word, 160, EaseKind::back_out, 0, 12, 0.8f, 0},
    {S::pop, TextUnit::line, 220, EaseKind::back_out, 0, 0, 0.7f, 0},
    {S::bounce, TextUnit::word, 280, EaseKind::back_out, 0, 28, 1, 0},
    {S::pop_word, TextUnit::word, 200, EaseKind::back_out, 0, 0, 0.4f, 0},
    {S::active_box, TextUnit::word, 0, EaseKind::expo_out, 1, 0, 1, 0},
    {S::active_color, TextUnit::word, 100, EaseKind::expo_out, 0.45f, 0, 1, 0},
    {S::blur_in, TextUnit::word, 420, EaseKind::expo_out, 0, 24, 1, 28},
    {S::stacked, TextUnit::word, 360, EaseKind::expo_out, 0, 30, 1, 24},
    {S::cinematic, TextUnit::word, 500, EaseKind::ease_out, 0, 0, 1, 12},
    {S::neon, TextUnit::word, 120, EaseKind::expo_out, 0.3f, 0, 1, 0},
    {S::minimal, TextUnit::line, 220, EaseKind::ease_out, 0, 0, 1, 0},
    {S::strip_bars, TextUnit::word, 90, EaseKind::expo_out, 0.55f, 0, 1, 0},
    {S::tilted_stickers, TextUnit::line, 240, EaseKind::back_out, 0, 0, 0.75f, 0},
    {S::marker_hand, TextUnit::word, 180, EaseKind::expo_out, 0, 10, 1, 0},
    {S::mixed_serif, TextUnit::word, 260, EaseKind::expo_out, 0, 18, 1, 0},
    {S::speech_bubble, TextUnit::line, 240, EaseKind::back_out, 0, 22, 0.92f, 0},
    {S::chat_dialogue, TextUnit::line, 240, EaseKind::back_out, 0, 22, 0.92f, 0},
    {S::gradient_word, TextUnit::word, 220, EaseKind::expo_out, 0, 16, 1, 0},
    {S::comic_pop, TextUnit::word, 220, EaseKind::back_out, 0, 0, 0.3f, 0},
    {S::retro_offset, TextUnit::word, 200, EaseKind::expo_out, 0, 20, 1, 0},
    {S::cinema_subtitle, TextUnit::line, 180, EaseKind::expo_out, 0, 0, 1, 0},
    {S::keycap_words, TextUnit::word, 0, EaseKind::expo_out, 1, 0, 1, 0},
    {S::emoji_reaction, TextUnit::line, 200, EaseKind::back_out, 0, 0, 0.8f, 0},
    {S::bilingual, TextUnit::line, 180, EaseKind::expo_out, 0, 0, 1, 0},
    {S::speaker_colours, TextUnit::word, 100, EaseKind::expo_out, 0.45f, 0, 1, 0},
    {S::focus_pull, TextUnit::word, 0, EaseKind::expo_out, 1, 0, 1, 0},
};

// Decides the branch in `build_caption`, and has to name the same styles as the switch in
// `compose_caption_rows`, which returns no spans for others.
bool composed(CaptionStyle s) {
  return s == S::tucked || s == S::serif_tail || s == S::scribble || s == S::recede ||
         s == S::lockup;
}

Easing easing_of(EaseKind k) {
  switch (k) {
    case EaseKind::ease_out:
      return easing::EaseOut{};
    case EaseKind::back_out:
      return easing::BackOut{};
    case EaseKind::expo_out:
      break;
  }
  return easing::ExpoOut{};
}

Shadow standard_shadow_value() { return Shadow{"#000000", 0.55f, 18, 0, 4}; }

// What every caption's unit animator starts from; the styles change the rest.
TextAnimator animator_of(TextUnit unit, std::int64_t duration_ms, Easing ease, float opacity,
                         float y, float scale, float blur) {
  // `times` is left empty here; callers fill it for word units.
  TextAnimator a;
  a.unit = unit;
  a.delay = Time{};
  a.duration = Time::from_ms(duration_ms);
  a.stagger = Time::from_ms(120);
  a.easing = std::move(ease);
  a.opacity = opacity;
  a.x = 0;
  a.y = y;
  a.scale = scale;
  a.rotation = 0;
  a.blur = blur;
  a.rotate_x = 0;
  a.rotate_y = 0;
  return a;
}

ActiveUnit plain_active() {
  ActiveUnit a;
  a.box_radius = 0;
  return a;
}

// How the word being spoken stands out, or none for styles without a case. Blur and reach grow
// with `d`: at d = 3, a canvas with a short side of 1080 and scale 1, `focus_pull` blurs by 18 and
// reaches 330.
std::optional<ActiveUnit> active_of(CaptionStyle style, const std::string& accent, float d) {
  ActiveUnit a = plain_active();
  switch (style) {
    case S::pop_word:
      a.color = accent;
      a.box_radius = 14;
      return a;
    case S::active_box:
      a.color = "#111111";
      a.box_color = accent;
      a.box_radius = 16;
      return a;
    case S::active_color:
    case S::neon:
      a.color = accent;
      a.scale = 1.05f;
      a.box_radius = 14;
      return a;
    case S::strip_bars:
      a.color = accent;
      return a;
    case S::keycap_words:
      a.color = "#FF5A1F";
      return a;
    case S::focus_pull:
      a.scale = 1.18f;
      a.rest_blur = 6 * d;
      a.rest_opacity = 0.55f;
      a.rest_reach = 110 * d;
      return a;
    default:
      return std::nullopt;
  }
}

std::string pick(Pick p, const char* fixed, const std::string& text_color,
                 const std::string& accent) {
  switch (p) {
    case Pick::accent:
      return accent;
    case Pick::fixed:
      // A fixed colour without a value becomes an empty string, as a null pointer must not reach
      // the string constructor.
      return fixed ? fixed : "";
    case Pick::none:
    case Pick::text:
      break;
  }
  return text_color;
}

// The emoji travels in the look's overrides but is not a field of the content, so it is read here
// and skipped by `build_caption_with_overrides`. Anything but a string falls back to the default.
std::string emoji_of(const CaptionLook& look) {
  if (look.overrides) {
    const nlohmann::json& o = look.overrides->get();
    if (o.is_object()) {
      const auto it = o.find("emoji");
      if (it != o.end() && it->is_string()) return it->get<std::string>();
    }
  }
  return "\xF0\x9F\x94\xA5";  // fire
}

Time saturating_us(double us) {
  constexpr double top = 9.2e18;  // just inside the int64 range
  // Converting a double outside the integer's range is undefined, so the clamp has to come before
  // the cast.
  return Time{static_cast<std::int64_t>(std::round(std::clamp(us, -top, top)))};
}

// The look of one of the styles set as a single run (or plain spans), with its extra steps.
// Answers the style's minimum line count.
float apply_plain_style(CaptionStyle style, const CaptionLook& look,
                        std::span<const CaptionWord> words, std::span<const Time> times,
                        Time duration, const std::string& text_color, const std::string& accent,
                        float b, float u, float d, TextContent& c) {
  const StyleLook* l = nullptr;
  for (const StyleLook& row : looks)
    if (row.style == style) l = &row;
  if (!l) return 1;
  const float base = l->base == Base::b ? b : l->base == Base::u ? u : d;
  // On a 1080 × 1920 canvas at scale 1, `b` is 64.8, `u` about 2.48 and `d` 3. That makes
  // `pop_word` 1.7 × 64.8 = 110, `strip_bars` 19 × 2.48 = 47 and `focus_pull` 30 × 3 = 90.
  c.size = base * l->factor;
  if (l->font) c.font = l->font;
  c.weight = l->weight;
  c.color = pick(l->text, l->text_fixed, text_color, accent);
  c.italic = l->italic;
  c.caps = l->caps;
  c.tracking = l->tracking;
  switch (l->shadow.kind) {
    case ShadowKind::standard:
      c.shadow = standard_shadow_value();
      break;
    case ShadowKind::none:
      c.shadow.reset();
      break;
    case ShadowKind::own: {
      const ShadowLook& s = l->shadow;
      // A row with an offset gets the same shift right and down, tied to the text size: 0.07 at
      // size 100 is 7 each way.
      const float offset = s.offset * c.size;
      c.shadow = Shadow{pick(s.color, s.fixed, text_color, accent), s.opacity, s.blur,
                        s.offset != 0 ? offset : s.x, s.offset != 0 ? offset : s.y};
      break;
    }
  }
  if (l->background.color != Pick::none) {
    TextBackground bg;
    bg.color = pick(l->background.color, l->background.fixed, text_color, accent);
    bg.radius = l->background.radius;
    c.background = bg;
  }

  for (const Motion& m : motions) {
    if (m.style != style) continue;
    c.animator =
        animator_of(m.unit, m.duration_ms, easing_of(m.ease), m.opacity, m.y, m.scale, m.blur);
    // Word units start at the spoken times. Line units keep the list empty, since their text comes
    // in as a whole.
    if (m.unit == TextUnit::word) c.animator->times.assign(times.begin(), times.end());
    c.animator->active = active_of(style, accent, d);
  }

  float min_lines = 1;
  switch (style) {
    // The key word moves below the others, so the times have to follow the drawn order and not the
    // spoken one: "an amazing day" becomes "AN DAY" above "amazing", with the times of words 0, 2
    // and 1.
    case S::stacked: {
      const std::optional<LongestWord> key = longest_word_last(words);
      std::vector<Time> order;
      if (key) {
        std::string top;
        for (std::size_t i = 0; i < words.size(); ++i) {
          if (i == key->index) continue;
          // `order` grows by one with each word put on the top row, so it also tells whether a
          // space is needed.
          if (!order.empty()) top += ' ';
          top += model::clip::apply_case(words[i].text, TextCase::upper);
          order.push_back(times[i]);
        }
        if (words.size() > 1)
          c.spans.push_back(caption_span(top + "\n", text_color, 0.75f * b, 700));
        order.push_back(times[key->index]);
      } else {
        // Keeps one time for the single empty span added below.
        order.push_back(Time{});
      }
      c.spans.push_back(caption_span(key ? words[key->index].text : "", accent, 2.1f * b, 900));
      // Relies on `stacked` having a row in `motions`: without one there would be no animator to
      // write to.
      c.animator->times = std::move(order);
      // Both rows counted in lines of the content's size, 0.75 b: (2.1 + 0.75) / 0.75 = 3.8. The
      // height estimate works from the content's size and would otherwise miss the big word.
      min_lines = (2.1f * b + 0.75f * b) / (0.75f * b);
      break;
    }
    case S::mixed_serif: {
      const std::optional<LongestWord> key = longest_word_last(words);
      for (std::size_t i = 0; i < words.size(); ++i) {
        std::string text = words[i].text;
        // The space belongs to the word before it, so the spans joined together read exactly like
        // the content's text.
        if (i + 1 < words.size()) text += ' ';
        if (key && i == key->index) {
          TextSpan s = caption_span(std::move(text), accent, u * 44, 400);
          s.font = "Playfair Display";
          s.italic = true;
          c.spans.push_back(std::move(s));
        } else {
          TextSpan s = caption_span(std::move(text), text_color, u * 34, 800);
          s.italic = false;
          c.spans.push_back(std::move(s));
        }
      }
      break;
    }
    case S::bilingual: {
      // The first " | " separates the two languages, and any later one stays in the second part.
      // "Hello | Hola" gives "Hello" at 26 u and "Hola" on a new line at 16.9 u. Without a
      // separator the whole text is one span and the minimum stays at one line.
      const std::size_t bar = c.text.find(" | ");
      const std::string before = bar == std::string::npos ? c.text : c.text.substr(0, bar);
      const std::string after = bar == std::string::npos ? std::string{} : c.text.substr(bar + 3);
      c.spans.push_back(caption_span(before, text_color, u * 26, 700));
      if (!after.empty()) {
        TextSpan s = caption_span("\n" + after, accent, 0.65f * u * 26, 400);
        s.italic = true;
        c.spans.push_back(std::move(s));
        min_lines = 1.8f;
      }
      break;
    }
    case S::emoji_reaction:
      // Added to the text itself, so the emoji and its space count in the width and line estimates
      // that `build_caption` makes later.
      c.text += " " + emoji_of(look);
      break;
    case S::karaoke_fill: {
      model::clip::text_effect::Sweep sweep;
      sweep.color = accent;
      sweep.delay = words.empty() ? Time{} : times.front();
      // The fill takes nine tenths of the caption's length, 1.8 s for a 2 s caption. Lengths below
      // 0.3 s are treated as 0.3 s, so the sweep always has some duration.
      sweep.duration = saturating_us(std::max(duration.secs(), 0.3) * 0.9 * 1e6);
      sweep.width = 0.12f;
      sweep.keep = true;
      sweep.repeat = false;
      c.effect = TextEffect{std::move(sweep)};
      break;
    }
    case S::typewriter: {
      model::clip::text_effect::Typewriter t;
      t.delay = Time{};
      t.cursor = false;
      const double n = static_cast<double>(std::max<std::size_t>(char_count(c.text), 1));
      // The speed that types the whole text in 80% of the caption: 40 characters in 2 s need 40 /
      // 1.6 = 25 a second. The floor of 0.2 s avoids dividing by zero, and the result is held to 4
      // to 80.
      t.speed = static_cast<float>(std::clamp(n / std::max(0.8 * duration.secs(), 0.2), 4.0, 80.0));
      c.effect = TextEffect{t};
      break;
    }
    case S::gradient_word: {
      TextGradient g;
      g.stops = {ColorStop{0, text_color}, ColorStop{1, accent}};
      g.angle = 0;
      g.kind = model::clip::GradientKind::linear;
      TextPaint p;
      p.gradient = std::move(g);
      c.paint = std::move(p);
      break;
    }
    default:
      break;
  }
  return min_lines;
}

}  // namespace

BuiltCaption build_caption(CaptionStyle style, const CaptionLook& look,
                           std::span<const CaptionWord> words, Time duration, float canvas_width,
                           float canvas_height) {
  const float w = canvas_width;
  const float h = canvas_height;
  const bool portrait = h > w;
  const float width_fraction = portrait ? 0.76f : 0.84f;
  // The look's scale is limited before it enters the three base sizes, so all measures derived
  // from them share the same bounds.
  const float scale = std::clamp(look.scale.value_or(1.0f), 0.4f, 3.0f);
  const float b = std::min(0.06f * w, 0.045f * h) * scale;
  const float u = std::min(w / 436, h / 300) * scale;
  const float d = std::min(w, h) / 360 * scale;
  const std::string accent = look.accent.value_or(default_accent);
  const std::string text_color = look.color.value_or(default_text_color);

  std::vector<CaptionWord> said(words.begin(), words.end());
  if (style == S::cinematic) {
    std::vector<std::string> lowered = caption_word_texts(words, true);
    // Only the texts change, the starts stay. The loop reads one entry per word, so the list must
    // be as long as `said`.
    for (std::size_t i = 0; i < said.size(); ++i) said[i].text = std::move(lowered[i]);
  }
  std::vector<Time> times;
  times.reserve(said.size());
  for (const CaptionWord& word : said) times.push_back(word.start);

  TextContent c;
  c.text = joined_words(said, 0, said.size());
  c.color = text_color;
  // Defaults for both branches; a composed caption keeps this shadow, while `apply_plain_style`
  // replaces or removes it.
  c.shadow = standard_shadow_value();
  c.box_color = "";
  c.line_height = 1.15f;
  c.weight = 700;
  c.align = model::clip::TextAlign::center;

  float min_lines = 1;
  if (composed(style)) {
    ComposedRows rows =
        compose_caption_rows(style, said, text_color, accent, look.font, w, width_fraction, d);
    // Must be the same fallback that `compose_caption_rows` measures with, or the key word could
    // be drawn wider than it was fitted for.
    c.font = look.font.value_or("Inter");
    c.size = rows.size;
    c.line_height = 1.5f;
    c.spans = std::move(rows.spans);
    c.animator = animator_of(TextUnit::word, 220, easing::ExpoOut{}, 0, 5 * d, 1, 0);
    c.animator->times = times;
    min_lines = rows.min_lines;
  } else {
    min_lines =
        apply_plain_style(style, look, said, times, duration, text_color, accent, b, u, d, c);
  }
  // Comes after the style, so the look's font beats the one from the table. Spans with a font of
  // their own, such as the key word of `mixed_serif`, are not touched.
  if (look.font) c.font = *look.font;

  // Shrink the text when its longest word would not fit across the box.
  const float box_width = w * width_fraction;
  // Composed rows were already fitted by measuring their key word, and shrinking them again would
  // upset the offsets worked out from their sizes.
  const bool rows_set = std::any_of(c.spans.begin(), c.spans.end(),
                                    [](const TextSpan& s) { return s.row.has_value(); });
  if (!rows_set && !said.empty()) {
    std::size_t longest = 0;
    for (const CaptionWord& word : said) longest = std::max(longest, char_count(word.text));
    // A span can be larger than the content, as the key word of `stacked` is, so the check uses
    // the largest size anywhere.
    float biggest = c.size;
    for (const TextSpan& s : c.spans)
      if (s.size) biggest = std::max(biggest, *s.size);
    // A rough width per character, wider for capitals. A 15-letter word in `pop_word` at size 110
    // comes to about 1157, while 95% of an 820.8 wide box is 780, so everything shrinks by 0.67.
    const float estimate = static_cast<float>(longest) * biggest * (c.caps ? 0.70f : 0.62f);
    if (estimate > 0.95f * box_width) {
      const float f = std::max(0.95f * box_width / estimate, 0.4f);
      c.size *= f;
      // The spans take the same factor as the content, which keeps their proportions and the
      // `min_lines` ratio valid.
      for (TextSpan& s : c.spans)
        if (s.size) *s.size *= f;
    }
  }

  const float line_cap = look.lines && *look.lines >= 3 ? 3.0f : 2.0f;
  const float chars = static_cast<float>(char_count(c.text));
  // 40 characters at size 64.8 in an 820.8 wide box give 40 × 64.8 × 0.6 / 820.8 = 1.9, rounded up
  // to 2 lines.
  const float estimated = std::max(1.0f, std::ceil(chars * c.size * 0.6f / box_width));
  // The cap holds back only the estimate. A style that needs more lines, like `stacked` with 3.8,
  // still gets them.
  const float lines = std::max(min_lines, std::min(line_cap, estimated));
  // Lines of 1.35 sizes plus half a size of padding, as a share of the frame: 2 lines at 64.8 on a
  // height of 1920 give 207 / 1920 = 0.108. It stops at 0.6 of the frame.
  const float height = std::min((0.5f * c.size + lines * c.size * 1.35f) / h, 0.6f);

  Transform t;
  t.x = 0.08f;
  t.width = width_fraction;
  t.height = height;
  t.rotation = style == S::tilted_stickers ? -4.0f : style == S::comic_pop ? -3.0f : 0.0f;
  t.opacity = 1;
  switch (look.position.value_or(CaptionPosition::bottom)) {
    case CaptionPosition::top:
      t.y = portrait ? 0.14f : 0.10f;
      break;
    case CaptionPosition::middle:
      t.y = 0.5f - height / 2;
      break;
    case CaptionPosition::bottom:
      // Fixes the lower edge of the box at 74% or 86% of the frame, so taller captions grow
      // upwards; those at the top grow downwards.
      t.y = (portrait ? 0.74f : 0.86f) - height;
      break;
  }

  const bool barred = style == S::highlight || style == S::karaoke || style == S::pop ||
                      style == S::bounce || style == S::plain;
  // The first five styles get a dark bar unless one is already set.
  if (!c.background && barred) {
    TextBackground bar;
    bar.color = "#000000B3";
    bar.radius = 8;
    c.background = bar;
  }
  if (c.background) {
    // Every background passes through here, whether from the table or the bar above. The padding
    // follows the size after shrinking, so this has to stay behind that step.
    c.background->pad_x = 0.4f * c.size;
    c.background->pad_y = 0.18f * c.size;
    c.background->mode = TextBackgroundMode::lines;
    c.background->pad_sides.reset();
    c.background->corners.reset();
  }

  return BuiltCaption{t, ClipContent{std::move(c)}};
}

BuiltCaption build_caption_with_overrides(CaptionStyle style, const CaptionLook& look,
                                          std::span<const CaptionWord> words, Time duration,
                                          float canvas_width, float canvas_height) {
  BuiltCaption built = build_caption(style, look, words, duration, canvas_width, canvas_height);
  if (!look.overrides) return built;
  const nlohmann::json& overrides = look.overrides->get();
  if (!overrides.is_object() || overrides.empty()) return built;
  nlohmann::json content = rec::to_tree(built.content);
  if (!content.is_object()) return built;
  for (const auto& [key, value] : overrides.items()) {
    // Type, text and spans come from the new words, and a saved look must not bring back old ones.
    if (key == "type" || key == "text" || key == "spans" || key == "emoji") continue;
    if (value.is_null()) {
      content.erase(key);
      continue;
    }
    const auto held = content.find(key);
    // Merged field by field, so animator fields that the look does not name keep the style's
    // values.
    if (key == "animator" && held != content.end() && held->is_object() && value.is_object()) {
      // The new words keep their own timing under a saved look.
      for (const auto& [field, v] : value.items())
        if (field != "times") (*held)[field] = v;
      continue;
    }
    content[key] = value;
  }
  auto read = rec::from_tree<ClipContent>(std::move(content));
  // If the merged tree cannot be read as content, the caption stays as built, without any of the
  // overrides. The transform is not recomputed in either case, so an overridden size does not
  // change the box height.
  if (read) built.content = std::move(*read);
  return built;
}

}  // namespace qm_core::logic
