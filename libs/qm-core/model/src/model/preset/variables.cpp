/*
 * Carries preset variables between text and the properties of a clip. read_field gives a
 * property's present value as text, check_value tests a new value against the variable's kind and
 * limits, and write_field puts it into the clip. write_field reports nothing when a value doesn't
 * fit, so check_value has to run first if the user is to see why. Number and toggle text goes
 * through the same readers in checking and writing, so both accept the same spellings.
 */
#include "qm/core/model/preset/variables.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::model::preset {

namespace {

using clip::Clip;
using clip::ShapeContent;
using clip::TextContent;

// Null when the clip has no content or content of another kind. The callers use that as the test
// for whether a property applies.
TextContent* text_of(Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}
const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}
ShapeContent* shape_of(Clip& c) {
  return c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
}
const ShapeContent* shape_of(const Clip& c) {
  return c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
}

// A 32-bit float from trimmed text; none unless the whole text reads.
std::optional<float> read_number(std::string_view text) {
  text = text::utf8::trim_ascii_space(text);
  // std::from_chars refuses a leading plus, so "+5" has to lose it to read as 5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Text left over after the number is refused, so "12px" isn't taken as 12.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (std::isnan(out)) return std::nullopt;  // "nan" reads, but is no number a person means
  return out;
}

// Hundredths, half away from zero, in the shortest form that reads back ("64", "50", "0.25").
std::string number_text(float v) {
  const float rounded = std::round(v * 100.0f) / 100.0f;
  // Turns negative zero into plain zero, so -0.001 is shown as "0" and not "-0".
  return fmt::format("{}", rounded == 0.0f ? 0.0f : rounded);
}

// The hash is required, with six digits or eight, as in #4F7CFF or #4F7CFF80.
bool is_colour(std::string_view v) {
  return hex_colour_digits(v, {.hash = HashRule::required, .six = true, .eight = true}).has_value();
}

std::string quoted(std::string_view name) { return fmt::format("\"{}\"", name); }

}  // namespace

// Ignores case and surrounding blanks, so " Yes " reads as true. Other words give none rather than
// false, which lets callers tell a mistake from "off".
std::optional<bool> parse_toggle(std::string_view text) {
  std::string t(text::utf8::trim_ascii_space(text));
  // std::tolower needs a value in the range of unsigned char; a plain char may be negative for
  // bytes outside ASCII.
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (t == "true" || t == "yes" || t == "on" || t == "1") return true;
  if (t == "false" || t == "no" || t == "off" || t == "0") return false;
  return std::nullopt;
}

// None means the clip doesn't have this property, for example a corner radius on a text layer. An
// empty string is a real value.
std::optional<std::string> read_field(VarField field, const Clip& c) {
  const TextContent* text = text_of(c);
  const ShapeContent* shape = shape_of(c);
  switch (field) {
    case VarField::Text:
      if (text) return text->text;
      return std::nullopt;
    case VarField::Color:
      if (text) return text->color;
      if (shape) return shape->fill;
      return std::nullopt;
    case VarField::Stroke:
      if (shape) return shape->stroke;
      return std::nullopt;
    case VarField::Media:
      // Tells only that the clip shows some media. The id isn't given as text, and write_field
      // takes it as a separate argument too.
      if (c.media_id) return std::string();
      return std::nullopt;
    case VarField::Size:
      if (text) return number_text(text->size);
      return std::nullopt;
    case VarField::Opacity:
      // Opacity is stored as 0–1 but shown as a percentage, so 0.5 reads "50". write_field divides
      // by 100 again.
      return number_text(c.transform.opacity * 100.0f);
    case VarField::Radius:
      if (shape) return number_text(shape->corner_radius);
      return std::nullopt;
    case VarField::Blur:
      if (shape) return number_text(shape->background_blur);
      return std::nullopt;
    case VarField::Visible:
      // Visibility has no field of its own; a layer counts as visible while its opacity is above
      // 0.
      return std::string(c.transform.opacity > 0 ? "true" : "false");
    case VarField::Font:
      if (text) return text->font.value_or(std::string());
      return std::nullopt;
    case VarField::Align:
      if (!text) return std::nullopt;
      switch (text->align) {
        case clip::TextAlign::left:
          return std::string("left");
        case clip::TextAlign::center:
          return std::string("center");
        case clip::TextAlign::right:
          return std::string("right");
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// Returns an error that begins with the quoted variable name, ready to be shown. Each limit is
// used for its own kind only: `max` for text, `range` for numbers, `options` for choices.
std::expected<void, edit::CoreError> check_value(std::string_view name, VarKind kind,
                                                 std::optional<std::uint16_t> max,
                                                 const std::optional<std::array<float, 2>>& range,
                                                 std::span<const std::string> options,
                                                 std::string_view value) {
  const auto refuse = [&](std::string_view why) {
    return std::unexpected(edit::CoreError::invalid(quoted(name) + std::string(why)));
  };
  switch (kind) {
    case VarKind::Colour:
      if (!is_colour(value)) return refuse(" needs a colour like #4F7CFF");
      return {};
    case VarKind::Number: {
      const auto n = read_number(value);
      if (!n) return refuse(" needs a number");
      // Both ends are allowed: with a range of 0 to 100, 100 passes and 100.5 is refused.
      if (range && !((*range)[0] <= *n && *n <= (*range)[1]))
        return refuse(fmt::format(" must be between {} and {}", (*range)[0], (*range)[1]));
      return {};
    }
    case VarKind::Toggle:
      if (!parse_toggle(value)) return refuse(" needs true or false");
      return {};
    case VarKind::Choice:
      // A choice must match an option exactly, including case and blanks.
      if (std::find(options.begin(), options.end(), value) == options.end())
        return refuse(fmt::format(" must be one of: {}", fmt::join(options, ", ")));
      return {};
    case VarKind::Text:
      // The limit counts characters, not bytes, so an accented letter of two bytes uses up one.
      if (max && text::utf8::char_count(value) > *max)
        return refuse(fmt::format(" is longer than {} characters", *max));
      return {};
    // Any text passes, because write_field takes the media from its id argument and ignores the
    // text.
    case VarKind::Media:
      return {};
  }
  return {};
}

// Sets one property and leaves the clip alone when the layer has no such property. Unreadable
// numbers and toggles are ignored as well, except for the text size. Number limits here belong to
// the property, not to the variable's own range.
void write_field(Clip& c, VarField field, std::string_view value,
                 const std::optional<MediaId>& media) {
  TextContent* text = text_of(c);
  ShapeContent* shape = shape_of(c);
  switch (field) {
    case VarField::Text:
      if (text) {
        text->text = std::string(value);
        text->spans.clear();  // the new words take the layer's own style
      }
      return;
    case VarField::Color:
      if (text)
        text->color = std::string(value);
      else if (shape)
        shape->fill = std::string(value);
      return;
    case VarField::Stroke:
      if (shape) shape->stroke = std::string(value);
      return;
    case VarField::Media:
      if (media) c.media_id = *media;
      return;
    case VarField::Size:
      if (text) {
        const auto n = read_number(value);
        // The size never goes below 1, and text that isn't a number also gives 1 instead of
        // keeping the old size.
        text->size = n && *n > 1.0f ? *n : 1.0f;
      }
      return;
    case VarField::Opacity:
      if (const auto n = read_number(value))
        c.transform.opacity = std::clamp(*n / 100.0f, 0.0f, 1.0f);
      return;
    case VarField::Radius:
      if (shape)
        if (const auto n = read_number(value)) {
          shape->corner_radius = std::max(*n, 0.0f);
          // Drops the separate `corners` value so that the new single radius stands alone.
          shape->corners.reset();
        }
      return;
    case VarField::Blur:
      if (shape)
        if (const auto n = read_number(value)) shape->background_blur = std::max(*n, 0.0f);
      return;
    case VarField::Visible:
      if (const auto on = parse_toggle(value)) {
        if (!*on)
          c.transform.opacity = 0;
        else if (c.transform.opacity <= 0)
          c.transform.opacity = 1;
      }
      return;
    case VarField::Font:
      if (text) text->font = std::string(value);
      return;
    case VarField::Align:
      if (!text) return;
      // Only these lower-case words are known; any other value keeps the present alignment.
      if (value == "left")
        text->align = clip::TextAlign::left;
      else if (value == "center")
        text->align = clip::TextAlign::center;
      else if (value == "right")
        text->align = clip::TextAlign::right;
      return;
  }
}

}  // namespace qm_core::model::preset
