// The kinetic titles: the main text as one title brought in by a text animator, a text effect
// or keys, sometimes with a shape or two beside it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/recipe/build_recipe.hpp"
#include "commands/recipe/odometer.hpp"
#include "commands/recipe/options.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

using build::AnimProp;
using model::clip::TextAnimator;
using model::clip::TextUnit;
namespace ease = model::animation::easing;
namespace effect = model::clip::text_effect;

// Shared frame of the animator recipes: main title, animator, short fade. Returns the title's
// index in b.clips, not a reference, so it still holds after more clips are added.
std::size_t animated_title(RecipeBuilder& b, const TitleFrame& f, TextAnimator a) {
  const std::size_t t = main_title(b, f);
  build::text_animator(b, t, std::move(a));
  build::fade(b, t, 0, 0.3f);
  return t;
}

void word_cycle(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f) {
  // Height of the text band as a share of the frame: one and a half text sizes, at most the whole.
  // Size 100 in a frame 540 px high gives 150 / 540, about 0.28; `top` then centres the band.
  const float share = std::min(1.0f, 1.5f * f.size / (f.hpx * f.r.height));
  const float top = f.r.y + (1 - share) / 2 * f.r.height;
  const float height = share * f.r.height;
  // Never empty, which words.front() and the division by words.size() below depend on.
  const std::vector<std::string> words =
      args.words.empty() ? std::vector<std::string>{"fast", "smart", "yours"} : args.words;

  // The fixed word ends at 49 % of the frame's width, aligned right, and the changing one starts
  // at 51 %, aligned left. The 2 % gap therefore stays put however long the words are.
  const std::size_t lead = build::title(b, args.text ? *args.text : "Edit",
                                        {f.r.x + 0.02f * f.r.width, top, 0.47f * f.r.width, height},
                                        800, b.color, 0, f.duration, f.size);
  if (auto* t = build::text_of(b, lead)) t->align = model::clip::TextAlign::right;

  const std::size_t word =
      build::title(b, words.front(), {f.r.x + 0.51f * f.r.width, top, 0.47f * f.r.width, height},
                   800, b.accent, 0, f.duration, f.size);
  if (auto* t = build::text_of(b, word)) t->align = model::clip::TextAlign::left;
  // Time for one word, with 0.4 s of the title set aside. Three words in 4 s get 1.2 s each: 0.72
  // s held and 0.48 s changing.
  const float each = (f.duration - 0.4f) / static_cast<float>(words.size());
  effect::Cycle cycle;
  cycle.words = words;
  // The floors of 0.1 s matter for short titles: at 0.4 s or less, `each` is zero or negative.
  cycle.hold = seconds_to_time(std::max(0.6f * each, 0.1f));
  cycle.change = seconds_to_time(std::max(0.4f * each, 0.1f));
  cycle.style = model::clip::CycleStyle::roll;
  cycle.easing = ease::ExpoOut{};
  build::text_effect(b, word, cycle);
}

// Sets the title in the base colour and lays the sweep over it. The shine and karaoke recipes
// share this and differ only in the base colour and the sweep's settings.
void sweep_title(RecipeBuilder& b, const TitleFrame& f, const char* base, effect::Sweep sweep) {
  const std::size_t t =
      build::title(b, f.text, title_band_rect(f, 0.5f, f.size), 800, base, 0, f.duration, f.size);
  build::text_effect(b, t, std::move(sweep));
}

void counter(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f) {
  const float big = 1.6f * f.size;
  // The text "0" agrees with the value the counter starts from.
  const std::size_t n =
      build::title(b, "0", title_band_rect(f, 0.45f, big), 800, b.color, 0, f.duration, big);
  effect::Counter c;
  c.from = 0;
  c.to = args.values.empty() ? 1000.0 : static_cast<double>(args.values.front());
  // One decimal for a target with a fraction, such as 12.5, and none for 1000. The finite test is
  // for NaN, which differs from its own floor and would otherwise ask for a decimal.
  c.decimals = std::isfinite(c.to) && c.to != std::floor(c.to) ? 1 : 0;
  c.separators = true;
  // The count takes 60 % of the title's time, so the final number stands for the rest.
  c.duration = seconds_to_time(0.6 * f.duration);
  c.easing = ease::ExpoOut{};
  build::text_effect(b, n, c);
  if (!args.text) return;
  // Places the label under the number, 0.75 of the number's size below its band. With size 100 in
  // a frame 1080 px high, big is 160 and this is 0.45 + 120 / 1080, about 0.56.
  const float below = 0.45f + 0.75f * big / (f.hpx * f.r.height);
  // Starts 0.3 s late and lasts 0.3 s less, so it ends together with the number.
  const std::size_t label = build::title(b, *args.text, title_band_rect(f, below, 0.4f * f.size),
                                         500, b.accent, 0.3f, f.duration - 0.3f, 0.4f * f.size);
  build::fade(b, label, 0.3f, 0.2f);
}

void title_to_label(RecipeBuilder& b, const TitleFrame& f) {
  const std::size_t t = main_title(b, f);
  const auto& box = b.clips[t].transform;
  const float shrink = 0.35f;
  // The title shrinks about its centre, so its left edge moves in by half the lost width, which is
  // taken off here. A box 0.8 wide in a full frame goes to 0.04 - 0.26 = -0.22 and is seen to
  // start at 0.04.
  const float x_end = f.r.x + 0.04f * f.r.width - box.width / 2 * (1 - shrink);
  // Puts the box's centre, which scaling leaves in place, at 8 % of the frame's height.
  const float y_end = f.r.y + 0.08f * f.r.height - box.height / 2;
  const float x = box.x;
  const float y = box.y;
  // Scale, X and Y share their times and easing so that the title shrinks and travels as one move.
  // The first keys repeat the resting values, which holds it still until 0.9 s.
  build::keys(b, t, AnimProp::Scale, {{0.9f, 1, ease::ExpoInOut{}}, {1.6f, shrink}});
  build::keys(b, t, AnimProp::X, {{0.9f, x, ease::ExpoInOut{}}, {1.6f, x_end}});
  build::keys(b, t, AnimProp::Y, {{0.9f, y, ease::ExpoInOut{}}, {1.6f, y_end}});
}

void slam_in(RecipeBuilder& b, const TitleFrame& f) {
  // The flash starts just before the title lands at 0.3 s. Its key times, like the ring's, count
  // from its own clip's start, so the last key falls on the clip's end.
  const std::size_t flash =
      build::shape(b, model::clip::ShapeKind::rectangle, f.r, b.color, 0.28f, 0.3f, 0);
  build::keys(b, flash, AnimProp::Opacity, {{0, 0.5f, ease::EaseOut{}}, {0.3f, 0}});

  const float ring_h = 0.4f * f.r.height;
  // Width and height are shares of different sides, so the width is corrected by the canvas's
  // proportions to make a true circle: 0.4 of 1080 and 0.225 of 1920 are both 432 px.
  const float ring_w = ring_h * f.hpx / f.wpx;
  const std::size_t ring =
      build::shape(b, model::clip::ShapeKind::ellipse,
                   {f.r.x + f.r.width / 2 - ring_w / 2, f.r.y + 0.3f * f.r.height, ring_w, ring_h},
                   std::nullopt, 0.3f, 0.7f, 0);
  build::set_shape_stroke(b, ring, b.accent, 6);
  build::keys(b, ring, AnimProp::Scale, {{0, 0.4f, ease::ExpoOut{}}, {0.7f, 2.6f}});
  build::keys(b, ring, AnimProp::Opacity, {{0, 1, ease::EaseIn{}}, {0.7f, 0}});

  const std::size_t t = main_title(b, f);
  // Speeds up from three times the size and reaches normal size at 0.3 s, the moment the ring
  // starts to spread.
  build::keys(b, t, AnimProp::Scale, {{0, 3, ease::ExpoIn{}}, {0.3f, 1}});
  build::keys(b, t, AnimProp::Opacity, {{0, 0, ease::Linear{}}, {0.12f, 1}});
}

}  // namespace

// Adds the clips of one title recipe to the builder. A recipe that isn't handled here leaves the
// builder as it was.
void build_kinetic_title(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                         const TitleFrame& f) {
  const float D = f.duration;
  switch (recipe) {
    case Recipe::blur_rise: {
      TextAnimator a = title_animator(TextUnit::word, 0.8f, 0.09f, ease::ExpoOut{});
      a.y = 50;
      a.blur = 28;
      animated_title(b, f, a);
      return;
    }
    case Recipe::flip_letters: {
      TextAnimator a = title_animator(TextUnit::character, 0.7f, 0.05f, ease::BackOut{});
      a.rotate_x = 95;
      animated_title(b, f, a);
      return;
    }
    case Recipe::drop_bounce: {
      TextAnimator a = title_animator(TextUnit::character, 0.9f, 0.05f, ease::BounceOut{});
      // Negative y is upwards, so the characters drop in from above, where blur_rise uses a
      // positive y to come up from below.
      a.y = -160;
      animated_title(b, f, a);
      return;
    }
    case Recipe::typewriter: {
      const std::size_t t = main_title(b, f);
      effect::Typewriter w;
      w.delay = seconds_to_time(0.2);
      w.cursor = true;
      // Counts characters rather than bytes, so accented or non-Latin text isn't typed too fast.
      const float chars = static_cast<float>(text::utf8::char_count(f.text));
      // Speed that types the text in 55 % of the title's time: 22 characters in 4 s give 10 a
      // second. The limits keep short texts from crawling and long ones from flashing by.
      w.speed = std::clamp(chars / (D * 0.55f), 6.0f, 40.0f);
      build::text_effect(b, t, w);
      return;
    }
    case Recipe::word_cycle:
      word_cycle(b, args, f);
      return;
    case Recipe::shine: {
      effect::Sweep s;
      s.color = b.color;
      s.delay = seconds_to_time(0.25);
      s.duration = seconds_to_time(1.2);
      s.width = 0.3f;
      s.keep = false;
      // Shine keeps passing over and leaves nothing behind; karaoke_fill sets `keep` and `repeat`
      // the other way round, so its single pass leaves the text coloured.
      s.repeat = true;
      sweep_title(b, f, "#8A8A94", s);
      return;
    }
    case Recipe::karaoke_fill: {
      effect::Sweep s;
      s.color = b.accent;
      s.delay = seconds_to_time(0.25);
      s.duration = seconds_to_time(0.7 * D);
      s.width = 0.15f;
      s.keep = true;
      s.repeat = false;
      sweep_title(b, f, "#5A5A62", s);
      return;
    }
    case Recipe::marker_underline: {
      const std::size_t t = main_title(b, f);
      build::fade(b, t, 0.3f, 0.3f);
      // Just under the text: 0.6 of the text size below the frame's middle. Size 100 in a frame
      // 1080 px high gives about 0.556.
      const float top = f.r.y + f.r.height * (0.5f + 0.6f * f.size / (f.hpx * f.r.height));
      const std::size_t l =
          build::line(b, {f.r.x + 0.25f * f.r.width, top, 0.5f * f.r.width, 0.04f * f.r.height},
                      b.accent, 0.35f, D - 0.35f, 0.16f * f.size);
      b.clips[l].transform.rotation = -2;
      // Draws the line from nothing to full length in the first half second after it appears.
      build::keys(b, l, AnimProp::Progress, {{0, 0, ease::ExpoOut{}}, {0.5f, 1}});
      return;
    }
    case Recipe::highlight: {
      const std::size_t h = build::title(b, f.text, title_band_rect(f, 0.5f, f.size), 800, b.color,
                                         0.25f, D - 0.25f, f.size);
      if (auto* t = build::text_of(b, h)) {
        // This copy of the text only carries the accent bar: its letters aren't filled, and the
        // same words give the bar its width. The readable words come from main_title below.
        t->fill = false;
        model::clip::TextBackground bg;
        bg.color = b.accent;
        bg.pad_x = 0.22f * f.size;
        bg.pad_y = 0.06f * f.size;
        bg.radius = 8;
        t->background = bg;
      }
      build::reveal(b, h, model::clip::RevealKind::Wipe, false,
                    {{0, 0, ease::ExpoOut{}}, {0.5f, 1}}, 0);
      main_title(b, f);
      return;
    }
    case Recipe::decode: {
      const std::size_t t = main_title(b, f);
      effect::Scramble s;
      s.duration = seconds_to_time(0.5 * D);
      s.delay = Time{0};
      build::text_effect(b, t, s);
      return;
    }
    case Recipe::counter:
      if (option_text_or(args, "style", "") == "odometer")
        build_odometer(b, args, f);
      else
        counter(b, args, f);
      return;
    case Recipe::glitch_title: {
      const std::size_t t = main_title(b, f);
      build::keys(b, t, AnimProp::Glitch,
                  {{0, 1, ease::Linear{}},
                   {0.35f, 0.5f, ease::Hold{}},
                   {0.45f, 0.8f, ease::Linear{}},
                   {0.6f, 0, ease::Hold{}},
                   {std::max(D - 0.4f, 0.6f), 0, ease::Linear{}},
                   {std::max(D - 0.25f, 0.7f), 0.9f}});
      return;
    }
    case Recipe::title_to_label:
      title_to_label(b, f);
      return;
    case Recipe::lead_zoom: {
      const std::size_t t = main_title(b, f);
      build::keys(b, t, AnimProp::Scale, {{0, 2.4f, ease::ExpoOut{}}, {1.2f, 1}});
      // Fully visible after 0.25 s, long before the zoom settles at 1.2 s, so most of the movement
      // is seen.
      build::keys(b, t, AnimProp::Opacity, {{0, 0, ease::EaseOut{}}, {0.25f, 1}});
      return;
    }
    case Recipe::slam_in:
      slam_in(b, f);
      return;
    default:
      return;
  }
}

}  // namespace qm_core::commands::recipe
