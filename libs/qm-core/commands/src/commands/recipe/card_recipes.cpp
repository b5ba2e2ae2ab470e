/*
 * Builds the card, list and wall recipes out of rectangles and titles in a RecipeBuilder.
 * build_card_recipe turns the title frame's region into a Frame, and one function per recipe
 * places its layers by fractions of that region. A layer is added first and then keyed by the
 * index it came back with, often from the position read out of b.clips. Key times count from the
 * layer's own start, so a late layer subtracts its start to meet a shared moment. Groups that are
 * opened are closed again before the function returns.
 */
#include "commands/recipe/card_recipes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qm_core::commands::recipe {

using build::AnimProp;
using model::clip::ShapeKind;
using namespace model::animation::easing;

std::string brand_secondary_or_default(const RecipeBuilder& b) {
  if (b.project)
    if (const auto& brand = b.project->presentation.brand)
      return brand->secondary.value_or(brand->primary);
  return "#2B2E3B";
}

// Overwrites the place and size the layer had, so keys that start from its transform have to be
// made afterwards.
void inset_fit_frame(RecipeBuilder& b, std::size_t layer, const CanvasRect& box) {
  auto& t = b.clips.at(layer).transform;
  t.x = box.x + 0.1f * box.width;
  t.y = box.y + 0.1f * box.height;
  t.width = 0.8f * box.width;
  t.height = 0.8f * box.height;
  if (auto* text = build::text_of(b, layer)) {
    text->sizing = model::clip::TextSizing::fit;
    text->valign = model::clip::TextVAlign::middle;
  }
}

std::string opaque_main(const RecipeBuilder& b, const char* alpha) {
  return b.color.substr(0, 7) + alpha;
}

namespace {

constexpr float two_pi = 2 * std::numbers::pi_v<float>;

struct Frame {
  float x, y, w, h;
  CanvasRect at(float fx, float fy, float fw, float fh) const {
    return {x + fx * w, y + fy * h, fw * w, fh * h};
  }
};

const std::vector<std::string> list_sample = {"Record", "Edit", "Animate", "Export"};
const std::vector<std::string> wall_sample = {"Retrieval agents", "Model cascade", "Edge tuning",
                                              "Research loop",    "Coding arena",  "Drift warning",
                                              "Vision probes",    "Voice notes",   "Billing sync",
                                              "Team spaces",      "Launch board",  "Usage alerts"};
const std::vector<std::string> scroll_sample = {
    "Crash zoom shot card",     "Faster renders",       "Audio drift fixed",
    "Beat grid from any track", "Dolly zoom shot card", "Real page captures",
    "Caption timing at 60 fps", "Offline asset cache",  "Cursor path smoothing",
    "Export to Velmora",        "Motion workbench",     "Vertical 9:16 cuts",
    "Brand kit import",         "Shot A/B compare"};

// Hands back a reference into args or to a static sample, so the result must not outlive args; it
// is never empty.
const std::vector<std::string>& items_or(const RecipeAdd& args,
                                         const std::vector<std::string>& sample) {
  return args.words.empty() ? sample : args.words;
}

std::size_t card(RecipeBuilder& b, const CanvasRect& r, std::string fill, float start, float length,
                 float radius) {
  return build::shape(b, ShapeKind::rectangle, r, std::move(fill), start, length, radius);
}

void card_stack(RecipeBuilder& b, const Frame& r, float D) {
  build::open_group(b, "Cards");
  const char* colours[] = {"#2A2A33", "#34343F", "#40404C", "#4C4C5A"};
  for (int k = 0; k < 5; ++k) {
    const float fk = static_cast<float>(k);
    const float start = 0.12f * fk;
    const auto i = card(b, r.at(0.35f, 0.28f, 0.3f, 0.44f), k < 4 ? colours[k] : b.accent, start,
                        D - start, 28);
    const auto& t = b.clips[i].transform;
    const float x = t.x, y = t.y;
    build::keys(b, i, AnimProp::Y, {{0, 1.1f, BackOut{}}, {0.6f, y - 0.025f * (4 - fk), Linear{}}});
    // Taking start off the key times makes all five cards fan out together at 1.6 s, though they
    // came in 0.12 s apart. Around the middle card they turn by -14, -7, 0, 7 and 14 degrees and
    // move up to 0.18 sideways.
    build::keys(b, i, AnimProp::Rotation,
                {{1.6f - start, 0, ExpoInOut{}}, {2.3f - start, 7 * (fk - 2), Linear{}}});
    build::keys(b, i, AnimProp::X,
                {{1.6f - start, x, ExpoInOut{}}, {2.3f - start, x + 0.09f * (fk - 2), Linear{}}});
    build::keys(b, i, AnimProp::Scale, {{0, 1 - 0.04f * (4 - fk), Linear{}}});
  }
  build::close_group(b);
}

void carousel(RecipeBuilder& b, const Frame& r, float D) {
  build::open_group(b, "Cards");
  for (int j = 0; j < 8; ++j) {
    const auto i =
        card(b, r.at(0.42f, 0.33f, 0.16f, 0.34f), j % 2 == 0 ? b.accent : "#3A3A46", 0, D, 20);
    const float x = b.clips[i].transform.x;
    std::vector<Key> xs, zs, ry, op;
    for (int k = 0; k <= 24; ++k) {
      const float t = static_cast<float>(k) * D / 24;
      const float phi = two_pi * ((D > 0 ? t / D : 0) + static_cast<float>(j) / 8);
      xs.push_back({t, x + 0.28f * std::sin(phi), Linear{}});
      // Phase 0 is the front, with z 0 and opacity 1. Half a turn on, z is 1400 and opacity 0.35.
      zs.push_back({t, 700 * (1 - std::cos(phi)), Linear{}});
      // The angle runs on without wrapping, since a jump back to 0 between two keys would spin the
      // card the wrong way.
      ry.push_back({t, -phi * 180 / std::numbers::pi_v<float>, Linear{}});
      op.push_back({t, 0.35f + 0.325f * (std::cos(phi) + 1), Linear{}});
    }
    build::keys(b, i, AnimProp::X, xs);
    build::keys(b, i, AnimProp::Z, zs);
    build::keys(b, i, AnimProp::RotateY, ry);
    build::keys(b, i, AnimProp::Opacity, op);
  }
  build::close_group(b);
}

void card_flip(RecipeBuilder& b, const Frame& r, const TitleFrame& f, float D) {
  const CanvasRect box = r.at(0.33f, 0.25f, 0.34f, 0.5f);
  // The turn at 0.95 s, earlier in a shot too short for the back to show after it.
  const float turn = std::clamp(D - 0.05f, 0.0f, 0.95f);
  build::open_group(b, "Front");
  const auto front = card(b, box, b.accent, 0, turn, 28);
  // The front stops edge on at 90 degrees and the back takes over from -90, which hides the change
  // of layer: in a 2 s shot the front runs from 0 to 0.95 s and the back from 0.95 to 2 s.
  build::keys(b, front, AnimProp::RotateY, {{0.5f, 0, EaseIn{}}, {0.95f, 90, Linear{}}});
  build::close_group(b);
  build::open_group(b, "Back");
  const auto back = card(b, box, brand_secondary_or_default(b), turn, D - turn, 28);
  const auto text = build::title(b, f.text, title_band_rect(f, 0.5f, 0.8f * f.size), 800, b.color,
                                 turn, D - turn, 0.8f * f.size);
  inset_fit_frame(b, text, box);
  // Card and text are separate layers with the same centre and need the same keys to turn as one;
  // time 0 here is the moment the back starts.
  for (const auto i : {back, text})
    build::keys(b, i, AnimProp::RotateY, {{0, -90, BackOut{}}, {0.5f, 0, Linear{}}});
  build::close_group(b);
}

void list_reveal(RecipeBuilder& b, const RecipeAdd& args, const Frame& r, float D) {
  const auto& items = items_or(args, list_sample);
  const float n = static_cast<float>(std::max<std::size_t>(items.size(), 1));
  // The row pitch is 0.16 until the rows would take more than 0.8 of the region: 4 items start at
  // 0.18, while 10 items shrink to 0.08 and start at 0.1.
  const float p = std::min(0.8f / n, 0.16f);
  const float top = 0.5f - n * p / 2;
  const float size = std::max(b.canvas_h() * r.h * p * 0.36f, 14.0f);
  for (std::size_t k = 0; k < items.size(); ++k) {
    const float fi = static_cast<float>(k);
    build::open_group(b, "Item " + std::to_string(k + 1) + " \u00B7 " + items[k]);
    const CanvasRect row = r.at(0.3f, top + fi * p + 0.08f * p, 0.4f, 0.84f * p);
    const float start = 0.12f * fi;
    const auto bg = card(b, row, "#24242C", start, D - start, 16);
    const auto label = build::title(b, items[k], row, 600, b.color, start, D - start, size);
    for (const auto i : {bg, label}) {
      build::keys(b, i, AnimProp::Scale, {{0, 0.8f, BackOut{}}, {0.45f, 1, Linear{}}});
      build::keys(b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.2f, 1, Linear{}}});
    }
    build::close_group(b);
  }
}

void echo_slide(RecipeBuilder& b, const Frame& r, float D) {
  const auto i = card(b, r.at(0.1f, 0.6f, 0.2f, 0.3f), b.accent, 0, D, 24);
  // Keys hold canvas positions, so the region's offset and size are worked in by hand, the way
  // Frame::at does. The first keys have to match the rectangle above or the card starts elsewhere.
  build::keys(b, i, AnimProp::X,
              {{0, r.x + 0.1f * r.w, ExpoInOut{}}, {1, r.x + 0.7f * r.w, Linear{}}});
  build::keys(b, i, AnimProp::Y,
              {{0, r.y + 0.6f * r.h, ExpoInOut{}}, {1, r.y + 0.15f * r.h, Linear{}}});
  b.clips[i].echo = model::clip::Echo{6, seconds_to_time(0.035), 0.62f};
}

// The card and its fitted main text of the tilt and scan recipes.
std::pair<std::size_t, std::size_t> text_card(RecipeBuilder& b, const Frame& r, const TitleFrame& f,
                                              float D) {
  const CanvasRect box = r.at(0.2f, 0.15f, 0.6f, 0.7f);
  const auto c = card(b, box, brand_secondary_or_default(b), 0, D, 24);
  // The band rectangle is a passing value: inset_fit_frame replaces it with the card's inner box.
  const auto t = build::title(b, f.text, title_band_rect(f, 0.5f, 0.8f * f.size), 800, b.color, 0,
                              D, 0.8f * f.size);
  inset_fit_frame(b, t, box);
  return {c, t};
}

void tilt_up(RecipeBuilder& b, const Frame& r, const TitleFrame& f, float D) {
  const auto [c, t] = text_card(b, r, f, D);
  for (const auto i : {c, t}) {
    build::keys(b, i, AnimProp::RotateX, {{0, -80, BackOut{}}, {1.2f, 0, Linear{}}});
    build::keys(b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.3f, 1, Linear{}}});
  }
}

void scan_reveal(RecipeBuilder& b, const Frame& r, const TitleFrame& f, float D) {
  const auto [c, t] = text_card(b, r, f, D);
  for (const auto i : {c, t})
    build::reveal(b, i, model::clip::RevealKind::Wipe, false, {{0, 0, Linear{}}, {2, 1, Linear{}}},
                  90);
  // The line covers the same box as text_card and lasts as long as the 2 s wipe, or the whole shot
  // if that is shorter. A box changed there has to be changed here too.
  const auto scan = build::generator(b, model::clip::GeneratorKind::scanline,
                                     r.at(0.2f, 0.15f, 0.6f, 0.7f), {}, 0, std::min(2.0f, D));
  build::fade(b, scan, 0, 0.2f);
}

void waterfall_wall(RecipeBuilder& b, const RecipeAdd& args, const Frame& r, float D) {
  const auto& items = items_or(args, wall_sample);
  const std::string colour = opaque_main(b, "F2");
  const float size = std::max(b.canvas_h() * r.h * 0.024f, 12.0f);
  const float travel[] = {0.34f, 0.52f, 0.40f, 0.58f};
  const float heights[] = {0.26f, 0.20f, 0.31f, 0.23f, 0.28f, 0.21f};
  // Moves a layer at an even pace from where it was placed to a point higher up. Card, label and
  // bars of a column need the same distance, or they drift apart.
  const auto drift = [&](std::size_t i, float by) {
    const float y = b.clips[i].transform.y;
    build::keys(b, i, AnimProp::Y, {{0, y, Linear{}}, {D, y - by, Linear{}}});
  };
  for (int c = 0; c < 4; ++c) {
    build::open_group(b, "Column " + std::to_string(c + 1));
    const float left = 0.04f + 0.235f * static_cast<float>(c);
    // Columns start well above the region so that cards stay in view through the whole travel. In
    // the first column seven cards and their gaps take 1.89, from -0.55 to 1.34; with the region
    // filling the canvas, a travel of 0.34 still leaves them reaching about 1.0.
    float top = -0.55f - 0.07f * static_cast<float>(c);
    for (int m = 0; m < 7; ++m) {
      const std::string& item = items[static_cast<std::size_t>(7 * c + m) % items.size()];
      const float hs = heights[(2 * c + m) % 6];
      build::open_group(b, "Card \u00B7 " + item);
      const auto card_layer = card(b, r.at(left, top, 0.215f, hs), colour, 0, D, 18);
      drift(card_layer, travel[c]);
      const auto label = build::title(b, item, r.at(left + 0.015f, top + 0.03f, 0.185f, 0.05f), 700,
                                      "#16161C", 0, D, size);
      if (auto* t = build::text_of(b, label)) t->align = model::clip::TextAlign::left;
      drift(label, travel[c]);
      const float bars[][2] = {{0.095f, 0.148f}, {0.123f, 0.1147f}, {0.151f, 0.1295f}};
      for (const auto& bar : bars) {
        // Leaves out bars that would come within 0.02 of the card's lower edge. The lowest bar
        // needs a height of about 0.183 and the smallest in use is 0.20, so a card shows three
        // unless the heights change.
        if (top + bar[0] + 0.012f > top + hs - 0.02f) break;
        const auto i =
            card(b, r.at(left + 0.015f, top + bar[0], bar[1], 0.011f), "#1A1A2240", 0, D, 4);
        drift(i, travel[c]);
      }
      build::close_group(b);
      top += hs + 0.02f;
    }
    build::close_group(b);
  }
  const auto cam = build::camera(b, 0, D);
  // The camera leans the wall by 50 degrees and eases to 46 while closing in; the lone Y key below
  // holds its height throughout.
  build::keys(b, cam, AnimProp::RotateX, {{0, 50, EaseInOut{}}, {D, 46, Linear{}}});
  build::keys(b, cam, AnimProp::Scale, {{0, 1.3f, EaseInOut{}}, {D, 1.38f, Linear{}}});
  build::keys(b, cam, AnimProp::Y, {{0, -0.06f, Linear{}}});
}

void scroll_brake(RecipeBuilder& b, const RecipeAdd& args, const Frame& r, float D) {
  const auto& items = items_or(args, scroll_sample);
  // The row to stop on: the fourth from the end, index 10 of the 14 samples, or the first when
  // there are fewer than four. A subtitle that equals an item picks that one instead, the earliest
  // if it occurs twice; one that matches nothing leaves the choice alone.
  std::size_t hl = items.size() >= 4 ? items.size() - 4 : 0;
  if (args.subtitle) {
    const auto named = std::find(items.begin(), items.end(), *args.subtitle);
    if (named != items.end()) hl = static_cast<std::size_t>(named - items.begin());
  }
  const float brake = std::min(0.6f * D, 2.0f);
  const std::string colour = opaque_main(b, "FF");
  const float size = std::max(b.canvas_h() * r.h * 0.028f, 12.0f);
  for (std::size_t k = 0; k < items.size(); ++k) {
    build::open_group(b, "Row " + std::to_string(k + 1) + " \u00B7 " + items[k]);
    // The chosen row lands at 0.4575, so its height of 0.085 centres on 0.5. The others follow at
    // a pitch of 0.101, which leaves gaps of 0.016.
    const float row = (static_cast<float>(k) - static_cast<float>(hl)) * 0.101f + 0.4575f;
    const auto bg = card(b, r.at(0.2f, row, 0.6f, 0.085f), colour, 0, D, 12);
    const auto label = build::title(b, items[k], r.at(0.23f, row + 0.017f, 0.54f, 0.051f), 600,
                                    "#16161C", 0, D, size);
    if (auto* t = build::text_of(b, label)) t->align = model::clip::TextAlign::left;
    for (const auto i : {bg, label}) {
      const float y = b.clips[i].transform.y;
      // Each row starts the same 2.4 canvas heights further on, so they run in as one list and
      // slow to a stop together at brake.
      build::keys(b, i, AnimProp::Y, {{0, y + 2.4f, ExpoOut{}}, {brake, y, Linear{}}});
      b.clips[i].echo = model::clip::Echo{5, seconds_to_time(0.012), 0.55f};
      if (k == hl)
        build::keys(b, i, AnimProp::Scale,
                    {{brake, 1, BackOut{}}, {brake + 0.4f, 1.06f, Linear{}}});
      else
        build::keys(b, i, AnimProp::Opacity,
                    {{brake, 1, EaseOut{}}, {brake + 0.4f, 0.35f, Linear{}}});
    }
    if (k == hl) build::set_shape_stroke(b, bg, b.accent, 3);
    build::close_group(b);
  }
}

}  // namespace

bool is_card_recipe(Recipe recipe) {
  // Relies on the card recipes lying side by side in the Recipe enum, card_stack first and
  // scroll_brake last. A new one has to go between them and get a case below.
  return recipe >= Recipe::card_stack && recipe <= Recipe::scroll_brake;
}

void build_card_recipe(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args,
                       const TitleFrame& f) {
  const Frame r{f.r.x, f.r.y, f.r.width, f.r.height};
  const float D = b.duration;
  switch (recipe) {
    case Recipe::card_stack:
      card_stack(b, r, D);
      break;
    case Recipe::carousel:
      carousel(b, r, D);
      break;
    case Recipe::card_flip:
      card_flip(b, r, f, D);
      break;
    case Recipe::list_reveal:
      list_reveal(b, args, r, D);
      break;
    case Recipe::echo_slide:
      echo_slide(b, r, D);
      break;
    case Recipe::tilt_up:
      tilt_up(b, r, f, D);
      break;
    case Recipe::scan_reveal:
      scan_reveal(b, r, f, D);
      break;
    case Recipe::waterfall_wall:
      waterfall_wall(b, args, r, D);
      break;
    case Recipe::scroll_brake:
      scroll_brake(b, args, r, D);
      break;
    default:
      break;
  }
}

}  // namespace qm_core::commands::recipe
