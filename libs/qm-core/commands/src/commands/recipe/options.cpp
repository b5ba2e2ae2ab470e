/*
 * Looks options up by key and tells the current thread's listener about each lookup. The typed
 * readers go through option_value, so a key is heard even when it is absent or of the wrong kind.
 * Listeners nest: each keeps the one before it and puts it back when destroyed, so they must end
 * in reverse order on the thread that made them.
 */
#include "commands/recipe/options.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/text_lists.hpp"

namespace qm_core::commands::recipe {

namespace {

// Null while nobody listens; only the innermost listener hears a key.
thread_local HeardOptionKeys* heard = nullptr;

}  // namespace

const nlohmann::json* option_value(const RecipeAdd& args, std::string_view key) {
  if (heard) heard->hear(key);
  const auto it = args.options.find(std::string(key));
  return it == args.options.end() ? nullptr : &it->second.get();
}

HeardOptionKeys::HeardOptionKeys() : previous_(heard) { heard = this; }
HeardOptionKeys::~HeardOptionKeys() { heard = previous_; }

std::optional<std::string> option_text(const RecipeAdd& args, std::string_view key) {
  const nlohmann::json* v = option_value(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string option_text_or(const RecipeAdd& args, std::string_view key, std::string_view fallback) {
  if (auto text = option_text(args, key)) return std::move(*text);
  // The second lookup tells an absent option from one that isn't a string.
  return option_value(args, key) ? std::string() : std::string(fallback);
}

std::vector<std::string> option_list(const RecipeAdd& args, std::string_view key,
                                     const std::vector<std::string>& fallback) {
  const nlohmann::json* v = option_value(args, key);
  if (!v || !(v->is_array() || v->is_string())) return fallback;
  return model::text_lists::list_argument_items(*v);
}

float option_number(const RecipeAdd& args, std::string_view key, float fallback) {
  const nlohmann::json* v = option_value(args, key);
  if (!v || !v->is_number()) return fallback;
  // Beyond the float range the value holds at the largest float rather than overflowing.
  const double d = v->get<double>();
  constexpr double most = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(d, -most, most));
}

}  // namespace qm_core::commands::recipe
