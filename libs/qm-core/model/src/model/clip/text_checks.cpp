/*
 * Tests text content before it is accepted, returning an empty success or an edit error with a
 * readable reason. check_text_content runs the words, colour, size, weight and limit checks in
 * that order and stops at the first failure, so a caller sees one reason at a time. The single
 * checks also work on their own, and check_stored_text_colour isn't part of that chain.
 */
#include "qm/core/model/clip/text_checks.hpp"

#include <cmath>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "qm/core/model/hex_colour.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::clip {

namespace {

std::unexpected<edit::CoreError> invalid(std::string reason) {
  return std::unexpected(edit::CoreError::invalid(std::move(reason)));
}

}  // namespace

std::expected<void, edit::CoreError> check_text_words(const TextContent& content) {
  // Blank text still passes if the joined spans hold something visible, or if a Counter supplies
  // the number to show.
  if (!text::utf8::trim_white_space(content.text).empty()) return {};
  std::string joined;
  for (const auto& span : content.spans) joined += span.text;
  if (!text::utf8::trim_white_space(joined).empty()) return {};
  if (content.effect && std::holds_alternative<text_effect::Counter>(*content.effect)) return {};
  return invalid("text can't be empty");
}

std::expected<void, edit::CoreError> check_text_colour(std::string_view colour) {
  const std::string_view trimmed = text::utf8::trim_white_space(colour);
  // An empty or blank colour passes, and the hash may be left out: FF5A36 is as good as #FF5A36.
  if (trimmed.empty() || hex_colour_digits(trimmed, {.hash = HashRule::optional})) return {};
  return invalid(std::string(trimmed) + " isn't a colour like #FF5A36");
}

std::expected<void, edit::CoreError> check_stored_text_colour(std::string_view colour) {
  const std::string_view trimmed = text::utf8::trim_white_space(colour);
  if (trimmed.empty() ||
      hex_colour_digits(trimmed, {.hash = HashRule::optional, .six = true, .eight = true}))
    return {};
  return invalid(std::string(trimmed) + " isn't a colour like #FF5A36 or #FF5A3680");
}

std::expected<void, edit::CoreError> check_text_size(float size) {
  // isfinite is what turns infinity away, since it is above 0.
  if (std::isfinite(size) && size > 0) return {};
  return invalid("size must be a finite number above 0 (got " + edit::number_text(size) + ")");
}

std::expected<void, edit::CoreError> check_text_weight(std::uint16_t weight) {
  if (weight >= 100 && weight <= 900) return {};
  return std::unexpected(edit::CoreError::out_of_range("weight", 100, 900, weight));
}

std::expected<void, edit::CoreError> check_text_limits(const TextContent& content) {
  // NaN compares false here and passes, so this bound relies on check_text_size running as well.
  if (content.size > largest_text_size)
    return invalid(fmt::format("size must be at most {} (got {})", largest_text_size,
                               edit::number_text(content.size)));
  return {};
}

std::expected<void, edit::CoreError> check_text_content(const TextContent& content) {
  if (auto r = check_text_words(content); !r) return r;
  if (auto r = check_text_colour(content.color); !r) return r;
  if (auto r = check_text_size(content.size); !r) return r;
  if (auto r = check_text_weight(content.weight); !r) return r;
  return check_text_limits(content);
}

}  // namespace qm_core::model::clip
