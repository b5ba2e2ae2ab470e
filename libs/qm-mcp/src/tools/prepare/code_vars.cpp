/*
 * Replaces each string held directly in a code layer's "vars" with what the engine's code cache
 * returns for it. One entry point treats its argument as a single layer; the other walks a whole
 * JSON tree, at any depth, and applies the first to the layers it finds.
 */
#include <string>
#include <utility>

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
  // A layer whose type is absent or something else still counts when it carries a preset or html.
  return object.contains("preset") || object.contains("html");
}

void walk(json& value) {
  if (value.is_array()) {
    for (json& element : value) walk(element);
    return;
  }
  if (!value.is_object()) return;
  if (is_code_layer(value)) value = resolve_code_vars(std::move(value));
  // Variables are a layer's own values: a "vars" inside them is no layer.
  for (auto member = value.begin(); member != value.end(); ++member)
    if (member.key() != "vars") walk(member.value());
}

}  // namespace

json resolve_code_vars(json arguments) {
  if (!arguments.is_object()) return arguments;
  const auto vars = arguments.find("vars");
  if (vars == arguments.end() || !vars->is_object()) return arguments;
  // Only direct string values change; numbers and nested objects or arrays stay as they came.
  for (json& value : *vars)
    if (value.is_string())
      value = qm_engine::code::cache_code_pictures(value.get_ref<const std::string&>());
  return arguments;
}

json resolve_code_layers(json value) {
  walk(value);
  return value;
}

}  // namespace qm_mcp::dispatch
