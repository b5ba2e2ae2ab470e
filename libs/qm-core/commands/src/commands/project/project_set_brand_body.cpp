/*
 * Sets the project's brand, safe zone, cover and watermark, and can restyle existing clips to a
 * new brand. Each command edits a copy of the presentation and lets presentation_change decide
 * whether there is an entry. With apply set, the brand command also builds a map from old colours
 * to new ones and a list of replaceable fonts, then runs restyle on a copy of each clip that has
 * content. The map and fonts are read from the unchanged project, so they still describe the old
 * brand after the new one is in the copy.
 */
#include "commands/project/project_set_brand_body.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "commands/project/presentation_change.hpp"
#include "commands/text_cleanup.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::project {

namespace {

using model::presentation::Presentation;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

template <class T>
T clamped(T value, T lo, T hi) {
  // As std::max returns its first argument when the comparison fails, a NaN value comes out as lo.
  return std::min(std::max(lo, value), hi);
}

// ---- restyling with a brand

// The colours a brand change moves, each onto the new brand's.
struct ColourMap {
  std::vector<std::pair<std::string, std::string>> pairs;
};

// One colour moved onto the new brand: only a colour the map names (the old brand's, or the
// shots' default white and pink) changes, so a colour chosen for a clip stays. What follows the
// first seven characters (an alpha) stays.
void recolour(std::string& colour, const ColourMap& map) {
  // Anything shorter than "#RRGGBB" cannot match and is left alone.
  if (colour.size() < 7) return;
  const std::string_view head = std::string_view(colour).substr(0, 7);
  for (const auto& [from, to] : map.pairs)
    if (from.size() == 7 && same_ignoring_ascii_case(head, from)) {
      // With #E7226C mapped to #4F7CFF, "#e7226c80" becomes "#4F7CFF80". Returning at the first
      // match keeps moves from chaining when one brand's new colour is another pair's old one, and
      // gives the earlier pair priority when two old colours are equal.
      colour = to + colour.substr(7);
      return;
    }
}

void recolour(std::optional<std::string>& colour, const ColourMap& map) {
  if (colour) recolour(*colour, map);
}

// Changes the font only if the text uses one from the list; a font picked outside it stays.
// Weights below 600 prefer the body font, 600 and up the heading font, each falling back to the
// other. If the brand has neither, the text keeps its font.
void refont(model::clip::TextContent& text, const std::vector<std::optional<std::string>>& fonts,
            const model::brand::Brand& brand) {
  if (std::find(fonts.begin(), fonts.end(), text.font) == fonts.end()) return;
  const auto& first = text.weight < 600 ? brand.body_font : brand.heading_font;
  const auto& second = text.weight < 600 ? brand.heading_font : brand.body_font;
  if (first)
    text.font = first;
  else if (second)
    text.font = second;
}

void restyle(model::clip::ClipContent& content, const ColourMap& map,
             const std::vector<std::optional<std::string>>& fonts,
             const model::brand::Brand& brand) {
  using namespace model::clip;
  if (auto* t = std::get_if<TextContent>(&content)) {
    recolour(t->color, map);
    for (TextSpan& span : t->spans) recolour(span.color, map);
    recolour(t->box_color, map);
    recolour(t->stroke, map);
    if (t->background) recolour(t->background->color, map);
    if (t->animator && t->animator->active) {
      recolour(t->animator->active->color, map);
      recolour(t->animator->active->box_color, map);
    }
    refont(*t, fonts, brand);
  } else if (auto* s = std::get_if<ShapeContent>(&content)) {
    recolour(s->fill, map);
    recolour(s->stroke, map);
    if (s->gradient) {
      recolour(s->gradient->from, map);
      recolour(s->gradient->to, map);
    }
  } else if (auto* c = std::get_if<CodeContent>(&content)) {
    for (auto& [key, value] : c->vars) {
      // Variables can hold things other than colours, so only values starting with "#" under these
      // three keys are moved.
      if (!value.starts_with('#')) continue;
      if (key == "accent" || key == "color" || key == "text") recolour(value, map);
    }
  } else if (auto* g = std::get_if<GeneratorContent>(&content)) {
    recolour(g->color, map);
    recolour(g->accent, map);
  }
}

bool has_footage(const Project& project) {
  using model::clip::TrackKind;
  return std::any_of(project.timeline.clips.begin(), project.timeline.clips.end(),
                     [](const model::clip::Clip& c) {
                       return c.track == TrackKind::Screen || c.track == TrackKind::Camera ||
                              c.track == TrackKind::Broll;
                     });
}

// With an old brand, its colours map to the same roles in the new one. Without one, the two
// default colours are mapped instead.
ColourMap colour_map(const Project& project, const model::brand::Brand& brand) {
  ColourMap map;
  const bool footage = has_footage(project);
  if (const auto& old = project.presentation.brand) {
    map.pairs = {{old->primary, brand.primary},
                 {old->accent, brand.accent},
                 {old->background, brand.background},
                 {old->text, brand.text}};
    // The secondary colour is optional, so it moves only when both brands have one.
    if (old->secondary && brand.secondary)
      map.pairs.emplace_back(*old->secondary, *brand.secondary);
  } else {
    // White is mapped to itself when the project has screen, camera or b-roll clips, and to the
    // brand's text colour otherwise.
    map.pairs = {{"#FFFFFF", footage ? std::string("#FFFFFF") : brand.text},
                 {"#E7226C", brand.accent}};
  }
  return map;
}

std::expected<model::brand::Brand, edit::CoreError> normalised(model::brand::Brand brand) {
  brand.name = std::string(text::trim_space(brand.name));
  // The pointers lead into the local copy of the brand, so each colour is corrected in place; a
  // missing secondary gives a null pointer and is skipped. One bad colour refuses the whole brand.
  for (std::string* colour : {&brand.primary, brand.secondary ? &*brand.secondary : nullptr,
                              &brand.accent, &brand.background, &brand.text}) {
    if (!colour) continue;
    auto checked = hex_colour_normalise(*colour);
    if (!checked) return std::unexpected(std::move(checked.error()));
    *colour = std::move(*checked);
  }
  return brand;
}

}  // namespace

std::expected<std::string, edit::CoreError> hex_colour_normalise(std::string_view text) {
  const auto digits =
      model::hex_colour_digits(text::trim_space(text), {.hash = model::HashRule::any});
  if (!digits)
    return std::unexpected(
        edit::CoreError::invalid(std::string(text) + " isn't a colour like #4F7CFF"));
  return model::upper_hex_colour(*digits);
}

bool apply_kit_defaults(const model::brand::KitDefaults& defaults, Presentation& presentation) {
  const Presentation before = presentation;
  if (!presentation.watermark) presentation.watermark = defaults.watermark;
  if (!presentation.safe_zone) presentation.safe_zone = defaults.safe_zone;
  if (!presentation.mix.loudness) presentation.mix.loudness = defaults.loudness;
  // Comparing whole copies matters because a kit's default may itself be unset, in which case
  // filling it in changes nothing.
  return !(presentation == before);
}

namespace project_set_brand {

Result run(const Project& project, const ProjectSetBrand& args) {
  std::optional<model::brand::Brand> brand;
  if (args.brand) {
    auto checked = normalised(*args.brand);
    if (!checked) return std::unexpected(std::move(checked.error()));
    brand = std::move(*checked);
  }

  auto presentation = project.presentation;
  if (brand) {
    const auto& old = project.presentation.brand;
    // Defaults are filled in only for a first brand or one with another name. Saving the same
    // brand again therefore does not bring back a watermark that was removed since.
    if (!old || old->name != brand->name) apply_kit_defaults(brand->defaults, presentation);
  }
  presentation.brand = brand;
  edit::ChangeList out = presentation_change(project, std::move(presentation));

  // Clearing the brand leaves the clips as they are, even with apply set.
  if (!args.apply || !brand) return out;
  const ColourMap map = colour_map(project, *brand);
  // The empty entry makes text with no font of its own count as replaceable, next to text in the
  // old brand's fonts.
  std::vector<std::optional<std::string>> fonts{std::nullopt};
  if (const auto& old = project.presentation.brand) {
    fonts.push_back(old->heading_font);
    fonts.push_back(old->body_font);
  }
  for (const model::clip::Clip& clip : project.timeline.clips) {
    if (!clip.content) continue;
    model::clip::Clip copy = clip;
    restyle(*copy.content, map, fonts, *brand);
    // Clips that come out unchanged add no entry; the others follow the presentation entry in the
    // list.
    if (!(copy == clip)) edit::push_clip_changed(out, clip, std::move(copy));
  }
  return out;
}

Result run(const Project& project, const ProjectSetSafeZone& args) {
  auto presentation = project.presentation;
  presentation.safe_zone = args.zone;
  return presentation_change(project, std::move(presentation));
}

Result run(const Project& project, const ProjectSetCover& args) {
  auto presentation = project.presentation;
  // The cover is built afresh, so an earlier picture is not carried over when only a time is
  // given.
  presentation.cover.reset();
  if (args.cover) {
    model::presentation::Cover cover;
    // A negative time becomes zero, and a blank picture path below counts as no picture.
    cover.time = std::max(args.cover->time, Time{});
    if (args.cover->image && !text::trim_space(*args.cover->image).empty())
      cover.image = args.cover->image;
    presentation.cover = std::move(cover);
  }
  return presentation_change(project, std::move(presentation));
}

Result run(const Project& project, const ProjectSetWatermark& args) {
  using model::watermark::WatermarkSource;
  if (args.watermark) {
    const auto& source = args.watermark->source;
    // Stays null for a source that is neither picture nor text, which then skips the blank test.
    const std::string* words = nullptr;
    if (const auto* image = std::get_if<WatermarkSource::Image>(&source)) words = &image->path;
    if (const auto* text = std::get_if<WatermarkSource::Text>(&source)) words = &text->text;
    if (words && text::trim_space(*words).empty())
      return std::unexpected(edit::CoreError::invalid("the watermark needs text or a picture"));
  }
  auto presentation = project.presentation;
  presentation.watermark = args.watermark;
  if (auto& mark = presentation.watermark) {
    mark->opacity = clamped(mark->opacity, 0.05f, 1.0f);
    mark->size = clamped(mark->size, 0.04f, 0.8f);
    const Time shortest = Time::from_us(500000);
    // An interval of half a second or less becomes half a second.
    if (!(mark->interval > shortest)) mark->interval = shortest;
  }
  return presentation_change(project, std::move(presentation));
}

}  // namespace project_set_brand

}  // namespace qm_core::commands::project
