/*
 * Walks a call's arguments alongside the tool's JSON Schema and words the first mismatch it meets.
 * wrong_kind_argument fetches the schema and decides how strict whole numbers are, wrong_kind_in
 * sets up a Walker with the schema's definitions, and the Walker's check calls itself for
 * branches, members and items, carrying the path and the depth. Whatever it can't read in a
 * schema, such as an unknown kind or a reference that leads nowhere, refuses nothing.
 */
#include "tools/dispatch/argument_kinds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_list_entry.hpp"
#include "tools/bounded_args.hpp"
#include "tools/dispatch/tool_rows.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;

namespace {

// Nesting deeper than this is not looked into (the readers have their own limit).
constexpr int max_depth = 32;

// A value as the record readers quote what they found.
std::string found_text(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? "boolean `true`" : "boolean `false`";
  // Unsigned comes before integer because is_number_integer is true for unsigned values too, and
  // one above the signed range would come out negative there.
  if (v.is_number_unsigned()) return fmt::format("integer `{}`", v.get<std::uint64_t>());
  if (v.is_number_integer()) return fmt::format("integer `{}`", v.get<std::int64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Keeps a float recognisable as one: 2.0 is quoted as `2.0`, not as 2, which would look like a
    // valid integer in the message. From 1e16 up the plain form is used, which avoids a long run
    // of digits.
    if (d == std::floor(d) && std::abs(d) < 1e16)
      return fmt::format("floating point `{:.0f}.0`", d);
    return fmt::format("floating point `{}`", d);
  }
  // Dumping the text as JSON adds the quotes and escapes line breaks and quotes inside it.
  if (v.is_string()) return "string " + json(v.get<std::string>()).dump();
  if (v.is_array()) return "sequence";
  if (v.is_object()) return "map";
  return "null";
}

// Takes 2 and 2.0 but not 2.5; the finite test is needed because infinity equals its own floor.
bool whole(const json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d == std::floor(d);
}

// With whole_integers, 2.0 doesn't fit "integer"; without it, it does. "number" takes integers and
// floats alike.
bool has_kind(const json& v, std::string_view kind, bool whole_integers) {
  if (kind == "string") return v.is_string();
  if (kind == "number") return v.is_number();
  if (kind == "integer") return whole_integers ? v.is_number_integer() : whole(v);
  if (kind == "boolean") return v.is_boolean();
  if (kind == "object") return v.is_object();
  if (kind == "array") return v.is_array();
  if (kind == "null") return v.is_null();
  return true;  // a kind we don't know refuses nothing
}

std::string_view kind_words(std::string_view kind) {
  if (kind == "string") return "a string";
  if (kind == "number") return "a number";
  if (kind == "integer") return "a whole number";
  if (kind == "boolean") return "a boolean";
  if (kind == "object") return "an object";
  if (kind == "array") return "an array";
  if (kind == "null") return "null";
  return kind;
}

// Joins the kinds as prose: string, integer and null give "a string or a whole number"; string,
// number and boolean give "a string, a number or a boolean". Null is left out unless it is the
// only kind.
std::string kinds_words(const std::vector<std::string>& kinds) {
  std::vector<std::string_view> words;
  for (const std::string& k : kinds)
    if (k != "null") words.push_back(kind_words(k));
  if (words.empty()) return "null";
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

std::string joined(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return fmt::format("{}.{}", path, key);
}

struct Walker {
  // Held by reference, so the definitions must outlive the walker.
  const json& defs;
  bool whole_integers = false;

  // Follows a chain of "$ref" to the schema it ends at, or gives null when that can't be read,
  // which callers take as "accepts anything". Each hop adds to the caller's depth, so a definition
  // that refers to itself ends at max_depth instead of looping.
  const json* resolved(const json& schema, int& depth) const {
    const json* s = &schema;
    while (s->is_object() && depth < max_depth) {
      auto ref = s->find("$ref");
      if (ref == s->end() || !ref->is_string()) break;
      const std::string& text = ref->get_ref<const std::string&>();
      if (!text.starts_with("#/$defs/") || !defs.is_object()) return nullptr;
      // Skips the 8 characters of "#/$defs/": "#/$defs/Rect" looks up "Rect".
      auto def = defs.find(text.substr(8));
      if (def == defs.end()) return nullptr;
      s = &*def;
      ++depth;
    }
    return s->is_object() ? s : nullptr;
  }

  // The kinds a schema names at its own level, none when it names none.
  static std::optional<std::vector<std::string>> kinds_of(const json& s) {
    auto type = s.find("type");
    if (type == s.end()) return std::nullopt;
    std::vector<std::string> out;
    if (type->is_string()) {
      out.push_back(type->get<std::string>());
    } else if (type->is_array()) {
      for (const json& t : *type)
        if (t.is_string()) out.push_back(t.get<std::string>());
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

  // Tests the value's own kind first, then its branches, then "allOf", and only then its members
  // or items, so an outer mismatch is reported before an inner one. None means nothing was found
  // to refuse, which includes null at any level and anything nested too deep.
  std::optional<std::string> check(const json& value, const json& schema, const std::string& path,
                                   int depth) const {
    if (value.is_null() || depth > max_depth) return std::nullopt;
    const json* s = resolved(schema, depth);
    if (!s) return std::nullopt;
    if (auto kinds = kinds_of(*s)) {
      // A whole number too long for 64 bits reaches us as a float holding its first digits:
      // no whole-number argument can take it.
      const bool whole_only = std::find(kinds->begin(), kinds->end(), "integer") != kinds->end() &&
                              std::find(kinds->begin(), kinds->end(), "number") == kinds->end();
      // The bound is 2^63. Without this test a float such as 1e19 would pass as a whole number,
      // since it equals its own floor. A schema that also takes "number" skips it.
      if (whole_only && value.is_number_float() &&
          std::abs(value.get<double>()) >= 9223372036854775808.0)
        return fmt::format(
            "{}: invalid value: a number past 64 bits ({}), expected a whole number of at most "
            "64 bits",
            path, tools::number_text(value));
      bool fits = false;
      for (const std::string& k : *kinds) fits = fits || has_kind(value, k, whole_integers);
      if (!fits)
        return fmt::format("{}: invalid type: {}, expected {}", path, found_text(value),
                           kinds_words(*kinds));
    }
    // Branches: the value fits when it fits one of them. A branch that names no kind takes
    // anything; when none fits, the kinds of all of them are what was expected.
    for (const char* key : {"anyOf", "oneOf"}) {
      // "oneOf" is read like "anyOf": a value that fits two branches passes.
      auto branches = s->find(key);
      if (branches == s->end() || !branches->is_array() || branches->empty()) continue;
      std::vector<std::string> expected;
      std::optional<std::string> first_inner;
      bool any = false;
      for (const json& branch : *branches) {
        // Each branch counts from its own copy of the depth, so references followed in one don't
        // use up the limit of the next.
        int d = depth + 1;
        const json* b = resolved(branch, d);
        if (!b) {
          any = true;
          break;
        }
        auto kinds = kinds_of(*b);
        const bool nested = b->contains("anyOf") || b->contains("oneOf");
        if (!kinds && !nested) {
          any = true;
          break;
        }
        // The path stays the same, because a branch describes this very value and not a member of
        // it.
        auto inner = check(value, *b, path, d);
        if (!inner) {
          any = true;
          break;
        }
        // Say the value at "p" is {"x": "a"} and the branches are a string, or an object whose x
        // is an integer. The first only adds "string" to the expected kinds; the second has the
        // right kind, so its finding about "p.x" is the one returned.
        if (kinds) {
          bool kind_fits = false;
          for (const std::string& k : *kinds) {
            kind_fits = kind_fits || has_kind(value, k, whole_integers);
            if (std::find(expected.begin(), expected.end(), k) == expected.end())
              expected.push_back(k);
          }
          // Right kind, wrong inside: that branch's own finding says most.
          if (kind_fits && !first_inner) first_inner = std::move(inner);
        } else if (!first_inner) {
          first_inner = std::move(inner);
        }
      }
      if (any) continue;
      if (first_inner) return first_inner;
      // No branch had the right kind: 2.5 against a string and an integer branch gives "expected a
      // string or a whole number".
      return fmt::format("{}: invalid type: {}, expected {}", path, found_text(value),
                         kinds_words(expected));
    }
    // The value must pass every part, and the first part's finding is returned.
    if (auto all = s->find("allOf"); all != s->end() && all->is_array())
      for (const json& part : *all)
        if (auto inner = check(value, part, path, depth + 1)) return inner;
    if (value.is_object()) {
      // A record inside the arguments that lacks a member it must have is named with it (the
      // tools word a missing argument of their own themselves).
      if (auto required = s->find("required");
          !path.empty() && required != s->end() && required->is_array())
        for (const json& key : *required)
          if (key.is_string() && !value.contains(key.get_ref<const std::string&>()))
            return fmt::format("{}: missing field `{}`", path, key.get_ref<const std::string&>());
      // Members that the schema doesn't list are passed over, not refused.
      if (auto props = s->find("properties"); props != s->end() && props->is_object())
        for (const auto& [key, member] : value.items())
          if (auto sub = props->find(key); sub != props->end())
            if (auto inner = check(member, *sub, joined(path, key), depth + 1)) return inner;
    } else if (value.is_array()) {
      // Only a single schema for all items is applied. Paths build up on the way down, as in
      // "rects[1].width".
      if (auto items = s->find("items"); items != s->end() && items->is_object())
        for (std::size_t i = 0; i < value.size(); ++i)
          if (auto inner = check(value[i], *items, fmt::format("{}[{}]", path, i), depth + 1))
            return inner;
    }
    return std::nullopt;
  }
};

}  // namespace

// The empty starting path marks the arguments' top level: it keeps missing top-level arguments
// from being reported here and leaves no leading dot on member names.
std::optional<std::string> wrong_kind_in(const json& arguments, const json& input_schema,
                                         bool whole_integers) {
  if (!arguments.is_object() || !input_schema.is_object()) return std::nullopt;
  // Static because the walker keeps a reference to it when the schema has no "$defs".
  static const json no_defs = json::object();
  auto defs = input_schema.find("$defs");
  const Walker walker{defs != input_schema.end() ? *defs : no_defs, whole_integers};
  return walker.check(arguments, input_schema, "", 0);
}

std::optional<std::string> wrong_kind_argument(std::string_view tool, const json& arguments) {
  // A name found in neither table counts as an edit command, so 2.0 is refused there for an
  // integer, while a listed tool takes it.
  const bool edit_command = !find_tool_row(tool) && !find_family_row(tool);
  auto found = wrong_kind_in(arguments, tool_input_schema(tool), edit_command);
  if (!found) return std::nullopt;
  return fmt::format("{}: {}", tool, *found);
}

}  // namespace qm_mcp::dispatch
