/*
 * Rewrites JSON schemas in place by walking them recursively. One group shortens a tool's schema:
 * references to two large records become short descriptions, and then the definitions no longer
 * reached are dropped. The other group turns boolean subschemas into objects and gives the root a
 * type. The two groups share no state.
 */
#include "tools/dispatch/schema_forms.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::dispatch {

using nlohmann::json;

void replace_whole_record_refs(json& schema) {
  if (schema.is_array()) {
    for (json& e : schema) replace_whole_record_refs(e);
    return;
  }
  if (!schema.is_object()) return;
  if (auto it = schema.find("$ref"); it != schema.end() && it->is_string()) {
    const std::string& ref = it->get_ref<const std::string&>();
    // The text points at a literal, not into the schema, so it can still be used while the schema
    // is being replaced.
    const char* what = ref == "#/$defs/Clip"       ? "clip"
                       : ref == "#/$defs/MediaRef" ? "media entry"
                                                   : nullptr;
    if (what) {
      schema =
          json{{"type", "object"},
               {"description", std::string("A whole ") + what + ", as project_get returns it."}};
      // The assignment destroyed the object that it and ref pointed into, so the walk must stop
      // here.
      return;
    }
  }
  for (auto& [key, value] : schema.items()) replace_whole_record_refs(value);
}

namespace {

void collect_def_refs(const json& value, std::vector<std::string>& names) {
  if (value.is_array()) {
    for (const json& e : value) collect_def_refs(e, names);
    return;
  }
  if (!value.is_object()) return;
  if (auto it = value.find("$ref"); it != value.end() && it->is_string()) {
    const std::string& ref = it->get_ref<const std::string&>();
    // The prefix is 8 characters long, so "#/$defs/Clip" yields "Clip".
    if (ref.size() >= 8 && ref.starts_with("#/$defs/")) names.push_back(ref.substr(8));
  }
  for (const auto& [key, member] : value.items()) collect_def_refs(member, names);
}

}  // namespace

void prune_schema_defs(json& schema) {
  if (!schema.is_object()) return;
  auto it = schema.find("$defs");
  if (it == schema.end()) return;
  // The definitions are taken out before the search. Otherwise references between them would count
  // as reached from the schema itself, and nothing that another definition mentions would be
  // dropped.
  json defs = std::move(*it);
  schema.erase(it);
  if (!defs.is_object()) return;

  std::vector<std::string> pending;
  for (const auto& [key, member] : schema.items()) collect_def_refs(member, pending);
  json kept = json::object();
  while (!pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    // This check also ends cycles: if A refers to B and B to A, the second visit to A stops here.
    if (kept.contains(name)) continue;
    auto def = defs.find(name);
    if (def == defs.end()) continue;
    kept[name] = *def;
    // A kept definition can need others, so its own references join the queue.
    collect_def_refs(*def, pending);
  }
  if (!kept.empty()) schema["$defs"] = std::move(kept);
}

void tidy_tool_schema(json& schema) {
  // Replacing comes first: once the clip and media references are gone, pruning can drop their
  // definitions too.
  replace_whole_record_refs(schema);
  prune_schema_defs(schema);
}

namespace {

void strict_subschema(json& schema);

// For keywords that map free names to schemas: the names are left alone and only the values are
// rewritten.
void strict_each_member(json& holder, const char* key) {
  auto it = holder.find(key);
  if (it == holder.end() || !it->is_object()) return;
  for (auto& [name, sub] : it->items()) strict_subschema(sub);
}

void strict_each_element(json& holder, const char* key) {
  auto it = holder.find(key);
  if (it == holder.end() || !it->is_array()) return;
  for (json& sub : *it) strict_subschema(sub);
}

void strict_one(json& holder, const char* key) {
  auto it = holder.find(key);
  if (it != holder.end()) strict_subschema(*it);
}

void strict_subschema(json& schema) {
  if (schema.is_boolean()) {
    schema = schema.get<bool>() ? json::object() : json{{"not", json::object()}};
    return;
  }
  if (!schema.is_object()) return;
  for (const char* key :
       {"properties", "$defs", "definitions", "patternProperties", "dependentSchemas"})
    strict_each_member(schema, key);
  for (const char* key : {"oneOf", "anyOf", "allOf", "prefixItems"})
    strict_each_element(schema, key);
  for (const char* key :
       {"not", "if", "then", "else", "contains", "propertyNames", "unevaluatedItems"})
    strict_one(schema, key);
  if (auto it = schema.find("items"); it != schema.end()) {
    // An array here holds one schema per position; otherwise the value is a single schema for the
    // elements.
    if (it->is_array())
      for (json& sub : *it) strict_subschema(sub);
    else
      strict_subschema(*it);
  }
  // "additionalProperties": false is the usual way to close an object and stays as it is.
  if (auto it = schema.find("additionalProperties"); it != schema.end() && it->is_object())
    strict_subschema(*it);
}

}  // namespace

void make_strict_object_schema(json& schema) {
  // A root that is a bare true or false becomes {} here, before the boolean rule could turn false
  // into {"not": {}}. Both end as {"type": "object"}.
  if (!schema.is_object()) schema = json::object();
  strict_subschema(schema);
  if (!schema.contains("type")) schema["type"] = "object";
}

}  // namespace qm_mcp::dispatch
