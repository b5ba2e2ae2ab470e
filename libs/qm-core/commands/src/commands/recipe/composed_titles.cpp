// The composed titles: several text layers and shapes, or the main text split into styled
// runs, lines or words.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/build_recipe.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

using build::AnimProp;
using model::clip::TextAnimator;
using model::clip::TextSpan;
using model::clip::TextUnit;
namespace ease = model::animation::easing;
namespace utf8 = text::utf8;

// Joins the first `count` words with single spaces. `count` must not exceed the number of words,
// as nothing here checks it; 0 gives an empty string.
std::string joined(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

// The middle of the rect, where the stacked titles centre.
float rect_middle(const TitleFrame& f) { return f.r.y + 0.5f * f.r.height; }

// Blurs the layer from 0 to 40 over its last 0.35 s. The times count from the layer's own start,
// and a layer shorter than 0.35 s starts blurring at once instead of at a negative time.
void blur_out(RecipeBuilder& b, std::size_t layer) {
  const float d = build::layer_seconds(b, layer);
  build::keys(b, layer, AnimProp::Blur, {{std::max(d - 0.35f, 0.0f), 0, ease::ExpoIn{}}, {d, 40}});
}

// Makes a small kicker, a rule and a heavy headline at rough places in the rect, then lets
// stack_column close them up into one centred column. Later layers start later but are shortened
// by the same amount, so all three end together at D.
void kicker_headline(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f) {
  const float D = f.duration;
  const std::string kicker_text = model::clip::apply_case(
      args.subtitle ? *args.subtitle : "INTRODUCING", model::clip::TextCase::upper);
  const std::size_t kicker = build::title(b, kicker_text, title_band_rect(f, 0.36f, 0.28f * f.size),
                                          700, b.accent, 0, D, 0.28f * f.size);
  if (auto* t = build::text_of(b, kicker)) t->tracking = 0.25f;
  // Read back after the title is placed, so the slide ends exactly on the resting place, having
  // started 0.02 of the canvas height below it.
  const float top = b.clips[kicker].transform.y;
  build::keys(b, kicker, AnimProp::Opacity, {{0, 0, ease::EaseOut{}}, {0.4f, 1}});
  build::keys(b, kicker, AnimProp::Y, {{0, top + 0.02f, ease::ExpoOut{}}, {0.6f, top}});

  const std::size_t rule = build::line(
      b,
      {f.r.x + 0.3f * f.r.width, f.r.y + 0.4f * f.r.height, 0.4f * f.r.width, 0.01f * f.r.height},
      b.accent, 0.25f, D - 0.25f, 4);
  build::keys(b, rule, AnimProp::Progress, {{0, 0, ease::ExpoOut{}}, {0.6f, 1}});

  const float big = 1.15f * f.size;
  // The headline box is 2.6 font sizes high, as a share of the rect's height, and never more than
  // 0.6 of it. With a size of 115 px in a rect 1000 px high, that is 299 / 1000 = 0.299.
  const float share = std::min(2.6f * big / (f.hpx * f.r.height), 0.6f);
  const std::size_t headline = build::title(b, f.text,
                                            {f.r.x + 0.04f * f.r.width, f.r.y + 0.43f * f.r.height,
                                             0.92f * f.r.width, share * f.r.height},
                                            900, b.color, 0.35f, D - 0.35f, big);
  if (auto* t = build::text_of(b, headline)) t->line_height = 1.0f;
  TextAnimator a = title_animator(TextUnit::word, 0.8f, 0.08f, ease::ExpoOut{});
  a.y = 60;
  a.blur = 36;
  build::text_animator(b, headline, a);

  // Listed from top to bottom, with one gap fewer than layers: the first gap lies between kicker
  // and rule, the second between rule and headline.
  const std::size_t layers[] = {kicker, rule, headline};
  const float gaps[] = {0.1f * f.size, 0.16f * f.size};
  build::stack_column(b, layers, gaps, rect_middle(f));
  for (const std::size_t l : layers) blur_out(b, l);
}

// Sets the text as one layer with two styled spans: every word but the last in the normal colour,
// the last in accent-coloured Georgia italic at 1.25 times the size.
void editorial(RecipeBuilder& b, const TitleFrame& f) {
  const std::vector<std::string> words = model::text_lists::text_words(f.text);
  std::string lead, tail;
  // With a single word there is nothing to lead with, so the whole text takes the accent style and
  // the lead stays empty.
  if (words.size() >= 2) {
    lead = joined(words, words.size() - 1);
    tail = words.back();
  } else {
    tail = f.text;
  }
  const float size = 1.05f * f.size;
  const std::size_t t = build::title(b, f.text, title_band_rect(f, 0.5f, 1.8f * size), 800, b.color,
                                     0, f.duration, size);
  if (auto* text = build::text_of(b, t)) {
    TextSpan first;
    // The space that joined() leaves off at the end goes here, otherwise the last two words would
    // run together.
    first.text = lead.empty() ? std::string() : lead + " ";
    first.weight = 800;
    TextSpan last;
    last.text = tail;
    last.color = b.accent;
    last.font = "Georgia";
    last.italic = true;
    last.weight = 400;
    last.size = 1.25f * size;
    text->spans = {first, last};
    text->tracking = -0.02f;
  }
  TextAnimator a = title_animator(TextUnit::word, 1.0f, 0.12f, ease::ExpoOut{});
  a.x = -30;
  a.blur = 28;
  build::text_animator(b, t, a);
  build::fade(b, t, 0, 0.35f);
}

// Gives each line a text layer of its own, so that each can slide and start separately. Line
// breaks in the text are kept as given; without them the text is balanced over as many lines as it
// has words, up to four.
void line_reveal(RecipeBuilder& b, const TitleFrame& f) {
  std::vector<std::string> lines;
  if (f.text.find('\n') != std::string::npos) {
    std::size_t from = 0;
    // Blank lines are kept as empty entries, so "a\n\nb" gives "a", "" and "b", and the gap still
    // takes up a line in the block.
    for (std::size_t at; (at = f.text.find('\n', from)) != std::string::npos; from = at + 1)
      lines.push_back(f.text.substr(from, at - from));
    lines.push_back(f.text.substr(from));
  } else {
    const std::size_t n =
        std::clamp<std::size_t>(model::text_lists::text_words(f.text).size(), 1, 4);
    lines = balance_lines(f.text, n);
  }
  // An empty text still gives one (empty) line to type into.
  if (lines.empty()) lines.emplace_back();

  float longest = 0;
  for (const std::string& l : lines)
    longest = std::max(longest, static_cast<float>(utf8::char_count(l)));
  // One size for all lines, chosen so the longest fills at most 0.86 of the rect's width, taking a
  // character as 0.6 of the size. In a rect 1000 px wide, 20 characters allow 860 / 12 = 71.7 px.
  // If all lines are empty, the division gives infinity and 1.1 times the base size wins.
  const float z = std::min(1.1f * f.size, f.wpx * f.r.width * 0.86f / (0.6f * longest));
  // The distance from one line to the next, as a share of the rect's height.
  const float pitch = 1.12f * z / (f.hpx * f.r.height);
  const float n = static_cast<float>(lines.size());
  // Centres the block on the rect: three lines with a pitch of 0.1 start at 0.5 - 0.15 = 0.35.
  const float block_top = 0.5f - n * pitch / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float top = f.r.y + (block_top + static_cast<float>(i) * pitch) * f.r.height;
    // Each line starts 0.12 s after the one above and is shortened by the same time, so they all
    // end together.
    const float start = 0.12f * static_cast<float>(i);
    const std::size_t t = build::title(
        b, lines[i], {f.r.x + 0.06f * f.r.width, top, 0.88f * f.r.width, pitch * f.r.height}, 900,
        i + 1 == lines.size() ? b.accent : b.color, start, f.duration - start, z);
    if (auto* text = build::text_of(b, t)) text->line_height = 1.0f;
    // The box reveal is held at 1 throughout, so it has no motion of its own; the movement comes
    // from the Y keys below, which bring the line up from one pitch lower.
    build::reveal(b, t, model::clip::RevealKind::Box, false, {{0, 1, ease::Hold{}}}, 0);
    build::keys(b, t, AnimProp::Y, {{0, top + pitch * f.r.height, ease::ExpoOut{}}, {0.7f, top}});
    const float d = build::layer_seconds(b, t);
    build::keys(b, t, AnimProp::Opacity, {{std::max(d - 0.3f, 0.0f), 1, ease::EaseIn{}}, {d, 0}});
  }
}

// Puts an accent-coloured shadow with a wide blur behind the text as its glow. The text comes into
// focus in 0.7 s while it shrinks from 1.15 to its full size in 0.9 s, so it is sharp just before
// it settles.
void glow_title(RecipeBuilder& b, const TitleFrame& f) {
  const float size = 1.1f * f.size;
  const std::size_t t = build::title(b, f.text, title_band_rect(f, 0.5f, 1.6f * size), 800, b.color,
                                     0, f.duration, size);
  if (auto* text = build::text_of(b, t)) {
    model::clip::Shadow glow;
    glow.color = b.accent;
    glow.opacity = 0.9f;
    glow.blur = 48;
    text->shadow = glow;
  }
  build::keys(b, t, AnimProp::Blur, {{0, 80, ease::ExpoOut{}}, {0.7f, 0}});
  build::keys(b, t, AnimProp::Scale, {{0, 1.15f, ease::ExpoOut{}}, {0.9f, 1}});
  build::fade(b, t, 0.3f, 0.3f);
}

// Puts every word on a line of its own inside one text layer, one span per word, with the longest
// word largest and in the accent colour. Words given in the call replace those of the text.
void kinetic_stack(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f) {
  const std::vector<std::string> words =
      args.words.empty() ? model::text_lists::text_words(f.text) : args.words;
  // Length is counted in bytes here, and `>=` makes the last of equally long words win: "make it
  // move" picks "move", not "make".
  std::size_t hi = 0;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i].size() >= words[hi].size()) hi = i;

  std::vector<float> sizes;
  float total = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The highlighted word gets 1.5 times the base size; the others alternate between 0.95 at even
    // places and 0.6 at odd ones.
    const float base = i == hi ? 1.5f * f.size : (i % 2 ? 0.6f : 0.95f) * f.size;
    // Counting at least one character keeps an empty word from dividing by zero below.
    const float chars = std::max(static_cast<float>(utf8::char_count(words[i])), 1.0f);
    // Shrinks a word that would be wider than 0.86 of the rect, taking a character as 0.66 of its
    // size. With a base of 100 in a rect 1000 px wide, a highlighted word of 14 characters drops
    // from 150 to 860 / 9.24 = 93.
    sizes.push_back(std::min(base, f.wpx * f.r.width * 0.86f / (chars * 0.66f)));
    total += sizes.back() * 1.02f;
  }
  const float share = std::min(total / (f.hpx * f.r.height), 0.9f);
  const std::size_t t =
      build::title(b, joined(words, words.size()),
                   {f.r.x + 0.06f * f.r.width, f.r.y + (1 - share) / 2 * f.r.height,
                    0.88f * f.r.width, share * f.r.height},
                   900, b.color, 0, f.duration, f.size);
  if (auto* text = build::text_of(b, t)) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      TextSpan s;
      // The break belongs to the span, which puts each word on its own line and lets the
      // line-by-line animator below bring the words in one at a time.
      s.text = i + 1 < words.size() ? words[i] + "\n" : words[i];
      s.size = sizes[i];
      s.weight = i == 0 || i == hi ? 900 : 600;
      if (i == hi) s.color = b.accent;
      text->spans.push_back(std::move(s));
    }
    text->line_height = 0.95f;
  }
  TextAnimator a = title_animator(TextUnit::line, 0.45f, 0.1f, ease::BackOut{});
  a.scale = 0.6f;
  a.blur = 20;
  build::text_animator(b, t, a);
  build::fade(b, t, 0, 0.3f);
}

// Stacks a large quotation mark, the text in Georgia italic and, only when a subtitle is given, a
// byline. Unlike the kicker and the lower third, it has no default subtitle.
void quote(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f) {
  const float D = f.duration;
  const std::size_t mark = build::title(b, "\u201C", title_band_rect(f, 0.3f, 2.4f * f.size), 400,
                                        b.accent, 0, D, 2.4f * f.size);
  if (auto* t = build::text_of(b, mark)) t->font = "Georgia";
  build::keys(b, mark, AnimProp::Scale, {{0, 0.6f, ease::BackOut{}}, {0.5f, 1}});
  build::fade(b, mark, 0.2f, 0.3f);

  const float size = 0.62f * f.size;
  // Room for four font sizes of height, but at most 0.4 of the rect.
  const float share = std::min(4 * size / (f.hpx * f.r.height), 0.4f);
  const std::size_t body = build::title(b, f.text,
                                        {f.r.x + 0.08f * f.r.width, f.r.y + 0.38f * f.r.height,
                                         0.84f * f.r.width, share * f.r.height},
                                        400, b.color, 0.3f, D - 0.3f, size);
  if (auto* t = build::text_of(b, body)) {
    t->font = "Georgia";
    t->italic = true;
    t->line_height = 1.25f;
  }
  TextAnimator a = title_animator(TextUnit::word, 0.5f, 0.07f, ease::EaseOut{});
  a.y = 12;
  a.blur = 14;
  build::text_animator(b, body, a);
  build::fade(b, body, 0, 0.3f);

  // Without a byline only two layers are stacked, so a single gap is passed.
  if (!args.subtitle) {
    const std::size_t layers[] = {mark, body};
    const float gaps[] = {0};
    build::stack_column(b, layers, gaps, rect_middle(f));
    return;
  }
  // A first place just under the body, whose box starts at 0.38; stack_column below sets the final
  // spacing.
  const float below = 0.38f + 4.3f * size / (f.hpx * f.r.height);
  const std::size_t by =
      build::title(b, "\u2014 " + *args.subtitle, title_band_rect(f, below, 0.6f * size), 600,
                   b.accent, 1, D - 1, 0.6f * size);
  if (auto* t = build::text_of(b, by)) t->tracking = 0.08f;
  build::fade(b, by, 0.4f, 0.3f);
  const std::size_t layers[] = {mark, body, by};
  const float gaps[] = {0, 0.14f * f.size};
  build::stack_column(b, layers, gaps, rect_middle(f));
}

// Lays a name over a role, left-aligned beside an upright bar near the bottom of the rect. Sizes
// come from L, and heights are divided by the canvas height alone because layer boxes are
// fractions of the canvas, not of the rect.
void lower_third(RecipeBuilder& b, const RecipeAdd& args, const TitleFrame& f) {
  const float D = f.duration;
  // Never below 28 px, which keeps the role, at 0.62 of it, from falling under about 17 px.
  const float L = std::max(0.5f * f.size, 28.0f);
  const float left = f.r.x + 0.09f * f.r.width;
  const float top = f.r.y + 0.74f * f.r.height;

  // The bar spans both texts: with L at 50 it is 81 * 1.4 = 113 px high, while the name box (65
  // px) and the role box (43 px) end at 108 px.
  const std::size_t bar = build::shape(
      b, model::clip::ShapeKind::rectangle,
      {f.r.x + 0.06f * f.r.width, top, 0.012f * f.r.width, (L + 0.62f * L) * 1.4f / f.hpx},
      b.accent, 0, D, 4);
  build::reveal(b, bar, model::clip::RevealKind::Wipe, false, {{0, 0, ease::ExpoOut{}}, {0.4f, 1}},
                90);

  const std::size_t name = build::title(b, f.text, {left, top, 0.62f * f.r.width, 1.3f * L / f.hpx},
                                        800, b.color, 0.15f, D - 0.15f, L);
  const std::size_t role =
      build::title(b, args.subtitle ? *args.subtitle : "Founder",
                   {left, top + 1.3f * L / f.hpx, 0.62f * f.r.width, 1.4f * 0.62f * L / f.hpx}, 500,
                   "#C8C8D0", 0.3f, D - 0.3f, 0.62f * L);
  for (const std::size_t t : {name, role}) {
    if (auto* text = build::text_of(b, t)) text->align = model::clip::TextAlign::left;
    build::reveal(b, t, model::clip::RevealKind::Wipe, false, {{0, 0, ease::ExpoOut{}}, {0.5f, 1}},
                  0);
    // The placed position is where the slide must end, so it is read before the keys are made.
    const float x = b.clips[t].transform.x;
    build::keys(b, t, AnimProp::X, {{0, x - 0.03f, ease::ExpoOut{}}, {0.5f, x}});
  }
  for (const std::size_t l : {name, role, bar}) build::fade(b, l, 0, 0.3f);
}

}  // namespace

// Splits the text greedily into at most `n` lines of about equal byte length, never breaking a
// word. "one two three four" with n = 2 counts 19 bytes including a space per word, so the target
// is 9: "three" would take "one two" to 12 and starts the second line.
std::vector<std::string> balance_lines(std::string_view text, std::size_t n) {
  const std::vector<std::string> words = model::text_lists::text_words(text);
  std::vector<std::string> lines;
  // No words give no lines at all, so callers that need at least one must add it themselves.
  if (words.empty()) return lines;
  n = std::max<std::size_t>(n, 1);
  std::size_t total = 0;
  for (const std::string& w : words) total += w.size() + 1;
  const std::size_t target = std::max<std::size_t>(total / n, 1);
  std::string line;
  for (const std::string& w : words) {
    // Once n - 1 lines are closed, the last one takes all remaining words however long it gets.
    // The first test keeps a word longer than the target from closing an empty line.
    if (!line.empty() && line.size() + w.size() > target && lines.size() < n - 1) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += w;
  }
  lines.push_back(std::move(line));
  return lines;
}

// Picks the builder for the recipe. A recipe that isn't one of the composed titles adds nothing.
void build_composed_title(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                          const TitleFrame& f) {
  switch (recipe) {
    case Recipe::kicker_headline:
      kicker_headline(b, args, f);
      return;
    case Recipe::editorial:
      editorial(b, f);
      return;
    case Recipe::line_reveal:
      line_reveal(b, f);
      return;
    case Recipe::glow_title:
      glow_title(b, f);
      return;
    case Recipe::kinetic_stack:
      kinetic_stack(b, args, f);
      return;
    case Recipe::quote:
      quote(b, args, f);
      return;
    case Recipe::lower_third:
      lower_third(b, args, f);
      return;
    default:
      return;
  }
}

}  // namespace qm_core::commands::recipe
