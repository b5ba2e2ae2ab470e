#include <string>
#include <utility>
#include <vector>

#include "qm/engine/code/code_cache.hpp"
#include "tools/prepare/argument_preparation.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

bool is_code_layer(const json& object) {
  if (!object.contains("vars")) return false;
  const auto type = object.find("type");
  if (type != object.end() && type->is_string() && type->get_ref<const std::string&>() == "code")
    return true;
  return object.contains("preset") || object.contains("html");
}

void rewrite_vars(json& arguments) {
  const auto vars = arguments.find("vars");
  if (vars == arguments.end() || !vars->is_object()) return;
  for (json& value : *vars)
    if (value.is_string())
      value = qm_engine::code::cache_code_pictures(value.get_ref<const std::string&>());
}

}  // namespace

json resolve_code_vars(json arguments) {
  if (arguments.is_object()) rewrite_vars(arguments);
  return arguments;
}

json resolve_code_layers(json value) {
  // Depth first, in order, with a stack of its own: an agent's value may nest deeply.
  std::vector<json*> pending{&value};
  while (!pending.empty()) {
    json& at = *pending.back();
    pending.pop_back();
    if (at.is_array()) {
      for (auto element = at.rbegin(); element != at.rend(); ++element)
        pending.push_back(&*element);
    } else if (at.is_object()) {
      if (is_code_layer(at)) rewrite_vars(at);
      // Variables are a layer's own values: a "vars" inside them is no layer.
      for (auto member = at.rbegin(); member != at.rend(); ++member)
        if (member.key() != "vars") pending.push_back(&member.value());
    }
  }
  return value;
}

}  // namespace qm_mcp::dispatch
