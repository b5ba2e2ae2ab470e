/*
 * Turns the values given for a catalogue preset into a complete set that fits the preset's
 * declarations. Resolving first rejects names the entry doesn't declare, then walks the declared
 * values in order, taking the given value or the default and checking it by its JSON type and
 * kind. The first failure ends the work with an error and no partial result. The separate in-place
 * filter drops undeclared names, so a set that has gone through it passes the name check.
 */
#include "qm/core/catalog/preset_values.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/icons.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::catalog::presets {

namespace {

using edit::CoreError;
using nlohmann::json;

// The pointer leads into `entry.values`, so it holds only while that list lives and stays
// unchanged.
const PresetValue* declared(const PresetEntry& entry, std::string_view name) {
  for (const PresetValue& v : entry.values)
    if (v.name == name) return &v;
  return nullptr;
}

std::string declared_names(const PresetEntry& entry) {
  std::vector<std::string_view> names;
  for (const PresetValue& v : entry.values) names.push_back(v.name);
  return fmt::format("{}", fmt::join(names, ", "));
}

// A bound that is not set is no bound: the message names only the ones there are.
CoreError out_of_range(const PresetValue& v) {
  // At least one bound must be set: the last return reads `max` without testing it.
  if (v.min && v.max)
    return CoreError::invalid(fmt::format("{} must be between {} and {}", v.name,
                                          edit::number_text(*v.min), edit::number_text(*v.max)));
  if (v.min)
    return CoreError::invalid(
        fmt::format("{} must be at least {}", v.name, edit::number_text(*v.min)));
  return CoreError::invalid(
      fmt::format("{} must be at most {}", v.name, edit::number_text(*v.max)));
}

std::optional<CoreError> unknown_icon(std::string_view name) {
  // An empty name passes, as it means that no icon was chosen.
  if (name.empty() || icon_by_name(name)) return std::nullopt;
  const std::vector<std::string> close = icons_search(name, 5);
  return CoreError::invalid(
      fmt::format("no icon is called \"{}\" (close: {})", name, fmt::join(close, ", ")));
}

std::optional<CoreError> check_text(const PresetValue& v, const std::string& s) {
  // For text, `max` limits the number of characters instead of a numeric value.
  if (v.kind == "text" && v.max) {
    if (static_cast<double>(text::utf8::char_count(s)) > *v.max)
      return CoreError::invalid(
          fmt::format("{} is too long: {} characters at most", v.name, edit::number_text(*v.max)));
  } else if (v.kind == "icon") {
    return unknown_icon(text::utf8::trim_white_space(s));
  } else if (v.kind == "icon_list") {
    // Items are checked in order, and the first unknown icon is the one reported.
    for (const std::string& name : model::text_lists::comma_list_items(s))
      if (auto e = unknown_icon(name)) return e;
  }
  return std::nullopt;
}

}  // namespace

std::expected<JsonObject, CoreError> resolve_preset_values(const PresetEntry& entry,
                                                           const JsonObject& given) {
  for (const auto& [name, value] : given)
    if (!declared(entry, name))
      return std::unexpected(CoreError::invalid(fmt::format(
          "{} has no value \"{}\" (it has: {})", entry.id, name, declared_names(entry))));

  // `lowest()` is needed because `min()` of a double is the smallest positive number, which would
  // push zero and negatives up.
  constexpr double lowest = std::numeric_limits<double>::lowest();
  constexpr double highest = std::numeric_limits<double>::max();
  JsonObject out;
  for (const PresetValue& v : entry.values) {
    const auto found = given.find(v.name);
    // Defaults go through the same checks as given values.
    json x = found != given.end() ? found->second.get() : v.default_value.get();
    if (v.kind == "seconds" && x.is_number()) {
      const double d = x.get<double>();
      // Seconds are pulled into range instead of refused: with bounds 0.5 and 10, a given 12
      // becomes 10.
      x = std::min(std::max(d, v.min.value_or(lowest)), v.max.value_or(highest));
    } else if (x.is_number()) {
      const double d = x.get<double>();
      // Both bounds are inclusive, so a number equal to `min` or `max` passes.
      if ((v.min && d < *v.min) || (v.max && d > *v.max)) return std::unexpected(out_of_range(v));
    } else if (x.is_string()) {
      if (auto e = check_text(v, x.get_ref<const std::string&>())) return std::unexpected(*e);
    }
    out.insert_or_assign(v.name, rec::JsonValue(std::move(x)));
  }
  return out;
}

void extract_undeclared_preset_values(const PresetEntry& entry, JsonObject& values) {
  std::erase_if(values, [&](const auto& kv) { return declared(entry, kv.first) == nullptr; });
}

}  // namespace qm_core::catalog::presets
