/*
 * Gives a recipe its id from the enum's descriptor, and a readable title built from that id.
 */
#include "qm/core/catalog/recipe_catalog.hpp"

#include <cctype>
#include <cstddef>

namespace qm_core::commands::recipe::catalog {

std::string recipe_id_name(Recipe recipe) {
  // The null pointer only selects the `describe` overload; the table must follow the enum's
  // numeric order from 0.
  const auto values = describe(static_cast<const Recipe*>(nullptr)).values;
  const auto i = static_cast<std::size_t>(recipe);
  return i < values.size() ? std::string(values[i].name) : std::to_string(i);
}

std::string recipe_display_name(Recipe recipe) {
  if (recipe == Recipe::clip_compare) return "Before & After";
  const std::string id = recipe_id_name(recipe);
  std::string out;
  out.reserve(id.size());
  bool word_start = true;
  for (const char ch : id) {
    if (ch == '_') {
      word_start = true;
      continue;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (word_start && !out.empty()) out.push_back(' ');
    // Only the first letter is raised: "clip_zoom" becomes "Clip zoom".
    out.push_back(static_cast<char>(word_start && out.empty() ? std::toupper(c) : std::tolower(c)));
    word_start = false;
  }
  return out;
}

}  // namespace qm_core::commands::recipe::catalog
