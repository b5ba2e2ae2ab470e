/*
 * Turns Recipe values into display names by camel-casing the names in the type's descriptor, and
 * exposes the type's ops as a span.
 */
#include "qm/core/model/recipe/catalog_values.hpp"

#include <array>
#include <cctype>

#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::recipe::catalog {

namespace {

// Example: "fly_past" becomes "FlyPast"; underscores are dropped, even doubled ones.
std::string camel_case(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool word_start = true;
  for (char c : snake) {
    if (c == '_') {
      word_start = true;
      continue;
    }
    out += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return out;
}

// Derived from the descriptor's names so the two lists cannot drift apart.
const std::array<std::string, recipe_count>& display_names() {
  static const std::array<std::string, recipe_count> names = [] {
    std::array<std::string, recipe_count> a;
    const auto values = describe(static_cast<const Recipe*>(nullptr)).values;
    // Bounded by both sizes; a recipe without a descriptor name keeps an empty string.
    for (std::size_t i = 0; i < a.size() && i < values.size(); ++i)
      a[i] = camel_case(values[i].name);
    return a;
  }();
  return names;
}

}  // namespace

// The view points into the static array, so it outlives the call; a value outside the enum's count
// gives an empty view.
std::string_view display_name(Recipe recipe) {
  const auto i = static_cast<std::size_t>(recipe);
  return i < recipe_count ? std::string_view(display_names()[i]) : std::string_view{};
}

std::string debug_text(Recipe recipe) { return std::string(display_name(recipe)); }

std::span<const rec::TypeOps* const> recipe_value_types() {
  static constexpr const rec::TypeOps* types[] = {rec::ops<Recipe>()};
  return types;
}

}  // namespace qm_core::commands::recipe::catalog
