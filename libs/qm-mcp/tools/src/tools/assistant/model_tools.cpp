/*
 * Turns a tool's catalogue entry into the form a messages API takes and, in lite mode, shrinks its
 * input schema. model_tool first renames the fields through tool_for_messages_api, then has
 * simplify_schema put definitions in place of references and drop keys, and last collapses the
 * top-level properties that are still too long. simplify_schema, each_element and each_value call
 * each other down the schema, handing on the same root definitions and the number of references
 * followed so far.
 */
#include "qm/mcp/tools/model_tools.hpp"

#include <string>
#include <string_view>

#include "tools/json_access.hpp"

namespace qm_mcp::assistant {

using nlohmann::json;

namespace {

// Counts references followed, not nesting. Those met at depths 0 to 3 are expanded and one at
// depth 4 becomes a plain object, which is what ends a definition that refers to itself.
constexpr std::uint32_t deepest_reference = 3;
// In bytes of the property's compact JSON; exactly 1600 still stays whole.
constexpr std::size_t longest_property = 1600;
constexpr std::string_view defs_prefix = "#/$defs/";

json each_element(const json& value, const json& definitions, std::uint32_t depth) {
  json out = json::array();
  if (!value.is_array()) return out;
  for (const json& e : value) out.push_back(simplify_schema(e, definitions, depth));
  return out;
}

// The keys here are property names, not schema keywords, so a property called "title" or "format"
// is kept and only its schema is simplified.
json each_value(const json& value, const json& definitions, std::uint32_t depth) {
  json out = json::object();
  if (!value.is_object()) return out;
  for (const auto& [key, v] : value.items()) out[key] = simplify_schema(v, definitions, depth);
  return out;
}

}  // namespace

// The constant values of a "oneOf" whose every alternative is a string with a "const"; none
// when any alternative is something else.
std::optional<json> string_alternatives(const json& alternatives) {
  if (!alternatives.is_array()) return std::nullopt;
  json values = json::array();
  for (const json& e : alternatives) {
    if (!e.is_object() || e.value("type", json()) != "string" || !e.contains("const"))
      return std::nullopt;
    values.push_back(e["const"]);
  }
  return values;
}

namespace {

// A property too long for a small model: its type and what it is, with the names of its
// variants or fields.
json collapsed(const json& property) {
  const std::string* type = tools::text_member(property, "type");
  const std::string* description = tools::text_member(property, "description");
  std::string d = description ? *description : std::string();
  const json* variants = tools::member(property, "oneOf");
  // "anyOf" is read only when there is no "oneOf".
  if (!variants) variants = tools::member(property, "anyOf");
  std::string tags;
  if (variants && variants->is_array())
    for (const json& v : *variants)
      if (auto tag = variant_tag(v)) tags += (tags.empty() ? "" : ", ") + *tag;
  const json* fields = tools::member(property, "properties");
  // Variant tags win over field names. Variants tagged "fade" and "slide" add " An object with
  // `type`: fade, slide." to the description; a variant without a tag is left out of the list.
  if (!tags.empty()) {
    d += " An object with `type`: " + tags + ".";
  } else if (fields && fields->is_object() && !fields->empty()) {
    std::string names;
    for (const auto& [key, v] : fields->items()) names += (names.empty() ? "" : ", ") + key;
    d += " Fields: " + names + ".";
  }
  return json{{"type", type ? *type : std::string("object")}, {"description", d}};
}

}  // namespace

// True only for the type "null" itself, not for a list of types that includes it.
bool is_null_schema(const json& schema) {
  return schema.is_object() && schema.contains("type") && schema["type"] == "null";
}

// The description beside a reference or wrapper speaks of this use, so it replaces the one that
// came with the target. Without one, the target's own stays.
json carry_description(const json& replaced, json replacement) {
  if (replacement.is_object() && replaced.is_object() && replaced.contains("description"))
    replacement["description"] = replaced["description"];
  return replacement;
}

// Reads the value that tells a variant apart from its "type" property: a string "const", else the
// first value of its "enum" when that is a string.
std::optional<std::string> variant_tag(const json& variant) {
  const json* props = tools::member(variant, "properties");
  const json* type = props ? tools::member(*props, "type") : nullptr;
  if (!type) return std::nullopt;
  if (const std::string* c = tools::text_member(*type, "const")) return *c;
  const json* e = tools::member(*type, "enum");
  if (e && e->is_array() && !e->empty() && (*e)[0].is_string()) return (*e)[0].get<std::string>();
  return std::nullopt;
}

json simplify_schema(const json& schema, const json& definitions, std::uint32_t depth) {
  // A schema may also be true or false, and an empty one allows anything; these pass unchanged.
  if (!schema.is_object() || schema.empty()) return schema;
  if (const std::string* ref = tools::text_member(schema, "$ref");
      ref && ref->starts_with(defs_prefix)) {
    const std::string name = ref->substr(defs_prefix.size());
    // Stands in when the name is unknown or the depth is used up. Keys beside "$ref" other than
    // the description are not carried over.
    json target = json{{"type", "object"}};
    if (depth <= deepest_reference && definitions.is_object() && definitions.contains(name))
      target = simplify_schema(definitions[name], definitions, depth + 1);
    return carry_description(schema, std::move(target));
  }
  // An optional value, written as a choice of X or null, becomes X alone. A choice of three or
  // more goes through the loop below with its null kept. The depth stays the same, as no reference
  // was followed.
  if (const json* any_of = tools::member(schema, "anyOf");
      any_of && any_of->is_array() && any_of->size() == 2 &&
      (is_null_schema((*any_of)[0]) || is_null_schema((*any_of)[1]))) {
    const json& other = is_null_schema((*any_of)[1]) ? (*any_of)[0] : (*any_of)[1];
    return carry_description(schema, simplify_schema(other, definitions, depth));
  }
  // A choice among string constants becomes one string with an enum; the descriptions of the
  // single alternatives are lost.
  if (const json* one_of = tools::member(schema, "oneOf"))
    if (auto names = string_alternatives(*one_of))
      return carry_description(schema, json{{"type", "string"}, {"enum", std::move(*names)}});
  const std::string* format = tools::text_member(schema, "format");
  const bool unsigned_format = format && format->starts_with("uint");
  json out = json::object();
  for (const auto& [key, value] : schema.items()) {
    if (key == "$schema" || key == "$defs" || key == "title" || key == "format") continue;
    if (key == "default" && value.is_null()) continue;
    // Bounds go only beside a format that starts with "uint"; those of other numbers stay.
    if ((key == "minimum" || key == "maximum") && unsigned_format) continue;
    if (key == "items" || key == "not" || key == "additionalProperties") {
      out[key] = simplify_schema(value, definitions, depth);
    } else if (key == "anyOf" || key == "oneOf" || key == "allOf" || key == "prefixItems") {
      out[key] = each_element(value, definitions, depth);
    } else if (key == "properties" || key == "patternProperties") {
      out[key] = each_value(value, definitions, depth);
    } else if (key == "type" && value.is_array()) {
      json kept = json::array();
      // ["string", "null"] becomes "string", while ["string", "integer", "null"] stays a list of
      // two.
      for (const json& t : value)
        if (t != "null") kept.push_back(t);
      out[key] = kept.size() == 1 ? kept[0] : kept;
    } else {
      out[key] = value;
    }
  }
  return out;
}

std::optional<json> tool_for_messages_api(const json& entry) {
  const json* name = tools::member(entry, "name");
  if (!name) return std::nullopt;
  json schema = json{{"type", "object"}};
  if (const json* given = tools::member(entry, "inputSchema")) {
    schema = *given;
    // "$defs" stays in the schema: model_tool reads it next, and in full mode the references still
    // point into it.
    if (schema.is_object()) schema.erase("$schema");
  }
  json out = json::object();
  out["name"] = *name;
  out["description"] = entry.contains("description") ? entry["description"] : json("");
  out["input_schema"] = std::move(schema);
  return out;
}

std::optional<json> model_tool(bool lite, const json& entry) {
  auto definition = tool_for_messages_api(entry);
  // In full mode the schema goes out with its references and definitions as they are.
  if (!definition || !lite) return definition;
  json& input = (*definition)["input_schema"];
  // Copied out before the input is replaced. When it is null, each reference into "$defs" becomes
  // a plain object.
  const json definitions =
      input.is_object() && input.contains("$defs") ? input["$defs"] : json(nullptr);
  json simple = simplify_schema(input, definitions, 0);
  if (simple.is_object()) simple.erase("description");
  if (json* props =
          simple.is_object() && simple.contains("properties") ? &simple["properties"] : nullptr;
      props && props->is_object()) {
    // Measured after simplifying, since expanded references can make a property longer. The
    // replace handler keeps dump from throwing on invalid UTF-8, and `property` refers into
    // `simple`, so the assignment changes it in place.
    for (auto& [key, property] : props->items())
      if (property.dump(-1, ' ', false, json::error_handler_t::replace).size() > longest_property)
        property = collapsed(property);
  }
  input = std::move(simple);
  return definition;
}

}  // namespace qm_mcp::assistant
