/*
 * Renders a tool's JSON schema as a TypeScript-style signature under a doc comment. tool_signature
 * gathers the schema's definitions into a context, then render_properties writes one line per
 * property and asks render_type for its type, which comes back through render_object for nested
 * objects. Two numbers travel along: n is the indent level of property lines, d the object depth
 * that decides when a nested object is cut short. A counter per thread ends recursion in schemas
 * that contain themselves.
 */
#include "qm/mcp/tools/signatures.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/json_access.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::signatures {

using nlohmann::json;

namespace {

// defs maps a definition's name to its schema. With detail set, descriptions stay whole and
// objects are written out to a greater depth.
struct SchemaContext {
  json defs;
  bool detail = false;
};

std::string indent(std::size_t n) { return std::string(2 * n, ' '); }

// Up to 8 steps along "$ref"s that name a definition.
const json& follow(const SchemaContext& ctx, const json& schema) {
  // The result points into either the schema passed in or ctx.defs, so both must outlive it.
  const json* s = &schema;
  for (int step = 0; step < 8; ++step) {
    const std::string* ref = tools::text_member(*s, "$ref");
    if (!ref) break;
    const auto slash = ref->rfind('/');
    // Only the last path segment is looked up: "#/$defs/Time" becomes "Time". An unknown name ends
    // the walk at the schema that holds the reference.
    const std::string name = slash == std::string::npos ? *ref : ref->substr(slash + 1);
    auto def = ctx.defs.find(name);
    if (def == ctx.defs.end()) break;
    s = &*def;
  }
  return *s;
}

std::string render_type(const SchemaContext& ctx, const json& schema, std::size_t n, std::size_t d);
std::string render_object(const SchemaContext& ctx, const json& schema, std::size_t n,
                          std::size_t d);
std::string render_properties(const SchemaContext& ctx, const json& schema, std::size_t n,
                              std::size_t d);

std::string ts_type_name(const SchemaContext& ctx, const json& s, std::string_view name,
                         std::size_t n, std::size_t d) {
  if (name == "null") return "null";
  if (name == "string") return "string";
  if (name == "number" || name == "integer") return "number";
  if (name == "boolean") return "boolean";
  if (name == "object") return render_object(ctx, s, n, d);
  if (name == "array") {
    std::string item = "unknown";
    // n and d pass through unchanged, so an array does not count as a level of depth.
    if (const json* items = tools::member(s, "items")) item = render_type(ctx, *items, n, d);
    if (item.empty()) return "[]";
    // A space or line break means a union or a written-out object, which needs brackets before the
    // suffix: "string | null" becomes "(string | null)[]".
    if (item.find_first_of(" \n") != std::string::npos) return "(" + item + ")[]";
    return item + "[]";
  }
  return std::string(name);
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += " | ";
    out += parts[i];
  }
  return out;
}

// Schemas that lead back to themselves through unions, "allOf" or array items grow neither the
// depth nor the indent; past this many nested types they are written "unknown".
constexpr int nesting_budget = 64;
thread_local int nesting = 0;

// Counts by scope, so every return path of render_type, and an exception too, gives its level
// back.
struct Nested {
  Nested() { ++nesting; }
  ~Nested() { --nesting; }
};

std::string render_type(const SchemaContext& ctx, const json& schema, std::size_t n,
                        std::size_t d) {
  Nested nested;
  if (nesting > nesting_budget) return "unknown";
  const json* s = &follow(ctx, schema);
  // Goes round again only for "allOf". That step does not recurse, so the nesting counter misses
  // it and a circular chain needs this limit of its own.
  for (int restarts = 0;; ++restarts) {
    if (restarts > nesting_budget) return "unknown";
    // The order of the checks matters: a schema with both a type and a "const" or "enum" is
    // written as its values, which say more than the bare type.
    if (const json* c = tools::member(*s, "const")) return ts_literal(*c);
    if (const json* e = tools::member(*s, "enum"); e && e->is_array()) {
      std::vector<std::string> literals;
      for (const json& v : *e) literals.push_back(ts_literal(v));
      return join(literals);
    }
    const json* branches = tools::member(*s, "oneOf");
    if (!branches || !branches->is_array()) branches = tools::member(*s, "anyOf");
    if (branches && branches->is_array()) {
      std::vector<std::string> literals;
      std::vector<std::string> others;
      for (const json& raw : *branches) {
        // Following the reference first lets a branch that merely names a constant count as a
        // literal.
        const json& b = follow(ctx, raw);
        const json* e = tools::member(b, "enum");
        if (const json* c = tools::member(b, "const"))
          literals.push_back(ts_literal(*c));
        else if (e && e->is_array() && e->size() == 1)
          literals.push_back(ts_literal((*e)[0]));
        else
          others.push_back(render_type(ctx, b, n, d));
      }
      // Literals come first, then the other types without repeats: integer, "auto" and number as
      // branches give "auto" | number, since both numeric branches render alike.
      std::vector<std::string> all = literals;
      for (std::string& t : others)
        if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(std::move(t));
      return join(all);
    }
    if (const json* all = tools::member(*s, "allOf"); all && all->is_array() && !all->empty()) {
      // Only the first member is used. Restarting puts it through the const, enum and union checks
      // as well.
      s = &follow(ctx, (*all)[0]);
      continue;
    }
    break;
  }
  // "type" may be one name or a list; ["string", "null"] gives string | null.
  if (const json* type = tools::member(*s, "type")) {
    std::vector<std::string> names;
    if (type->is_string()) names.push_back(type->get<std::string>());
    if (type->is_array())
      for (const json& t : *type)
        if (t.is_string()) names.push_back(t.get<std::string>());
    if (!names.empty()) {
      std::vector<std::string> parts;
      for (const std::string& t : names) parts.push_back(ts_type_name(ctx, *s, t, n, d));
      return join(parts);
    }
  }
  if (tools::member(*s, "properties")) return render_object(ctx, *s, n, d);
  return "unknown";
}

// Writes a map type only when "additionalProperties" is a schema. If it is true, false or absent,
// the caller's `otherwise` text is used.
std::string additional(const SchemaContext& ctx, const json& s, std::size_t n, std::size_t d,
                       const char* otherwise) {
  if (const json* ap = tools::member(s, "additionalProperties"); ap && ap->is_object())
    return "{ [key: string]: " + render_type(ctx, *ap, n, d + 1) + " }";
  return otherwise;
}

std::string render_object(const SchemaContext& ctx, const json& s, std::size_t n, std::size_t d) {
  const json* props = tools::member(s, "properties");
  if (props && props->is_object() && !props->empty()) {
    // Arguments start at depth 0, so in brief form an object directly under an argument (depth 1)
    // is written out if it has at most 6 properties, and anything deeper is cut. Detail goes down
    // to depth 6.
    const bool whole = ctx.detail ? d <= 6 : (d <= 1 && props->size() <= 6);
    if (whole) return render_properties(ctx, s, n, d);
    // A cut object still shows its "type" property when that has one fixed value, so the variants
    // of a union can be told apart.
    if (auto t = props->find("type"); t != props->end()) {
      const json& type = follow(ctx, *t);
      const json* e = tools::member(type, "enum");
      if (const json* c = tools::member(type, "const"))
        return "{ type: " + ts_literal(*c) + "; … }";
      if (e && e->is_array() && e->size() == 1) return "{ type: " + ts_literal((*e)[0]) + "; … }";
    }
    return "object";
  }
  return additional(ctx, s, n, d, "object");
}

// Accepts ASCII letters, digits and underscores with no leading digit. A key such as max-size
// fails and is quoted by render_properties.
bool bare_key(std::string_view key) {
  if (key.empty()) return true;
  if (key[0] >= '0' && key[0] <= '9') return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string comment(const SchemaContext& ctx, const json& property) {
  const json* source = tools::member(property, "description");
  // The property's own description wins; that of the referenced definition is the fallback.
  if (!source) source = tools::member(follow(ctx, property), "description");
  if (!source || !source->is_string()) return {};
  std::string text = source->get<std::string>();
  // A line break would end the // comment and spill the rest into the signature.
  std::replace(text.begin(), text.end(), '\n', ' ');
  if (!ctx.detail) {
    text = first_sentences(text, 1);
    // Lengths count characters, not bytes. A sentence of 110 stays whole; one of 111 becomes its
    // first 108 plus the ellipsis.
    if (text::char_count(text) >= 111) text = text::first_chars(text, 108) + "…";
  }
  if (text.empty()) return {};
  return "  // " + text;
}

std::string render_properties(const SchemaContext& ctx, const json& schema, std::size_t n,
                              std::size_t d) {
  const json& s = follow(ctx, schema);
  const json* props = tools::member(s, "properties");
  if (!props || !props->is_object()) return additional(ctx, s, n, d, "{}");
  if (props->empty()) return "{}";
  const json* required = tools::member(s, "required");
  const auto is_required = [&](const std::string& key) {
    if (!required || !required->is_array()) return false;
    // The is_string test must come first, as get_ref throws on a value of another type.
    return std::any_of(required->begin(), required->end(), [&](const json& r) {
      return r.is_string() && r.get_ref<const std::string&>() == key;
    });
  };
  std::string out = "{\n";
  for (const auto& [key, property] : props->items()) {
    out += indent(n);
    out += bare_key(key) ? key : ts_literal(json(key));
    if (!is_required(key)) out += "?";
    out += ": ";
    out += render_type(ctx, property, n + 1, d + 1);
    out += ";";
    out += comment(ctx, property);
    out += "\n";
  }
  // The closing brace sits one level out from its properties. The test for 0 keeps the unsigned
  // subtraction from wrapping.
  out += indent(n == 0 ? 0 : n - 1);
  out += "}";
  return out;
}

bool is_white(char32_t c) { return qm_core::text::utf8::is_white_space(c); }

}  // namespace

std::string ts_literal(const json& value) {
  if (!value.is_string()) return dispatch::compact_json(value);
  std::string out = "\"";
  for (char32_t c : text::chars(value.get_ref<const std::string&>())) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else
          qm_core::text::utf8::append(out, c);
    }
  }
  out += "\"";
  return out;
}

std::string first_sentences(std::string_view text, std::size_t k) {
  const std::vector<char32_t> cs = text::chars(text);
  std::string out;
  std::size_t ends = 0;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    qm_core::text::utf8::append(out, cs[i]);
    const bool mark = cs[i] == '.' || cs[i] == '!' || cs[i] == '?';
    // A mark ends a sentence only before white space or at the end of the text, so the point in
    // "1.5" does not count. With fewer than k sentences the whole text is kept.
    if (mark && (i + 1 == cs.size() || is_white(cs[i + 1])) && ++ends == k) break;
  }
  out = text::trim(out);
  const auto open = std::count(out.begin(), out.end(), '(');
  const auto close = std::count(out.begin(), out.end(), ')');
  // The cut can fall inside brackets: one sentence of "Pick a size (e.g. 10)." stops after "e.g."
  // and is closed to "Pick a size (e.g.)".
  if (open > close) out.append(static_cast<std::size_t>(open - close), ')');
  return out;
}

Signature tool_signature(const json& entry, bool detail) {
  const std::string name = tools::text_or_empty(entry, "name");
  const json* given = tools::member(entry, "inputSchema");
  const json schema = given ? *given : json::object();
  SchemaContext ctx;
  ctx.detail = detail;
  if (const json* defs = tools::member(schema, "$defs"); defs && defs->is_object())
    ctx.defs = *defs;
  else if (const json* old = tools::member(schema, "definitions"); old && old->is_object())
    ctx.defs = *old;
  else
    ctx.defs = json::object();

  std::string description = tools::text_or_empty(entry, "description");
  if (!detail) description = first_sentences(description, 2);
  for (std::size_t at = description.find("*/"); at != std::string::npos;
       at = description.find("*/", at + 3))
    description.replace(at, 2, "* /");

  Signature out;
  std::string result;
  // A tool's own row decides the result type first, then the shared answer for edit commands, then
  // the unknown answer.
  if (const dispatch::ToolRow* row = dispatch::tool_row(name)) {
    result = std::string(row->answer);
  } else if (dispatch::is_edit_command(name)) {
    result = std::string(dispatch::edit_result_answer);
  } else {
    result = std::string(dispatch::unknown_answer);
  }
  // Compares the text, so a row that declares the edit answer itself also counts as an edit
  // result.
  out.edit_result = result == dispatch::edit_result_answer;
  out.text = "/** " + description + " */\nqm." + name +
             "(args: " + render_properties(ctx, schema, 1, 0) + "): Promise<" + result + ">";
  return out;
}

}  // namespace qm_mcp::signatures
