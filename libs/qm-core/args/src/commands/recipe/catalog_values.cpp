/*
 * Turns a `Recipe` value into readable text, using the names in the recipe descriptor. The first
 * lookup fills a table with one converted name per recipe, and later lookups only index into it.
 * `display_name` hands out a view of that table and `debug_text` makes an owned string from the
 * view, so both give the same text.
 */
#include "qm/core/commands/recipe/catalog_values.hpp"

#include <array>
#include <cctype>

#include "qm/core/rec/forms.hpp"
#include "qm/core/text/names.hpp"

namespace qm_core::commands::recipe::catalog {

namespace {

// Derived from the descriptor's names so the two lists cannot drift apart.
const std::array<std::string, recipe_count>& display_names() {
  // The lambda runs once, on the first call, and C++ guarantees that concurrent first calls wait
  // for it to finish. The array then lives until the program ends, which is what lets
  // `display_name` return a view instead of a copy.
  static const std::array<std::string, recipe_count> names = [] {
    std::array<std::string, recipe_count> a;
    const auto values = describe(static_cast<const Recipe*>(nullptr)).values;
    // Both bounds are needed because `recipe_count` and the descriptor's row count come from
    // different places. With too few rows the last slots stay empty strings; with too many the
    // extra rows are ignored. Neither case reads or writes past an end.
    for (std::size_t i = 0; i < a.size() && i < values.size(); ++i)
      a[i] = text::upper_camel(values[i].name);
    return a;
  }();
  return names;
}

}  // namespace

std::string_view display_name(Recipe recipe) {
  // The cast relies on enumerators numbered from 0 in descriptor order: value 3 must be the fourth
  // row, `typewriter`. A negative value would become a very large `size_t` and so fail the range
  // check below.
  const auto i = static_cast<std::size_t>(recipe);
  // The range check comes before the lookup, so a number cast to `Recipe` that is out of range
  // gives an empty view rather than a read past the array.
  return i < recipe_count ? std::string_view(display_names()[i]) : std::string_view{};
}

// Copies the view into a string the caller owns. An out-of-range recipe gives an empty string, not
// an error.
std::string debug_text(Recipe recipe) { return std::string(display_name(recipe)); }

}  // namespace qm_core::commands::recipe::catalog
