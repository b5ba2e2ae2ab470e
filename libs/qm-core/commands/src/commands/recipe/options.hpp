// Readers of a recipe's free `options` object. They never fail: a value of the wrong kind
// reads as empty or as the default.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/recipe.hpp"

namespace qm_core::commands::recipe {

// The option as text when it is a JSON string; none otherwise.
std::optional<std::string> option_text(const RecipeAdd& args, std::string_view key);

// The option's text; an option of another kind reads as empty text; absent, the default.
std::string option_text_or(const RecipeAdd& args, std::string_view key, std::string_view fallback);

// A JSON array's strings as they are; a string split at line feeds (when it holds one) or at
// commas, pieces trimmed and empty ones dropped; absent or another kind, the default.
std::vector<std::string> option_list(const RecipeAdd& args, std::string_view key,
                                     const std::vector<std::string>& fallback);

// The option as a number when it is a JSON number (a numeric string is not); else the default.
float option_number(const RecipeAdd& args, std::string_view key, float fallback);

// The option's JSON value as given, or none; every reader above looks up through it.
const nlohmann::json* option_value(const RecipeAdd& args, std::string_view key);

// For its lifetime, the option keys looked up on this thread (given or not): an option given
// but never looked up is one the build left out.
class HeardOptionKeys {
 public:
  HeardOptionKeys();
  ~HeardOptionKeys();
  HeardOptionKeys(const HeardOptionKeys&) = delete;
  HeardOptionKeys& operator=(const HeardOptionKeys&) = delete;
  const std::set<std::string>& keys() const { return keys_; }
  void hear(std::string_view key) { keys_.emplace(key); }

 private:
  std::set<std::string> keys_;
  HeardOptionKeys* previous_;
};

}  // namespace qm_core::commands::recipe
