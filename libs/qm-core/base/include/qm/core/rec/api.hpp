// Reading, writing and describing records: the typed entry points over the one engine.
//
//   rec::from_text<T>(text)      JSON text: document order, repeated keys refused, positions
//   rec::from_tree<T>(json)      a parsed tree: keys sorted, each key once
//   rec::from_content<T>(c)      buffered content: order and repeated keys kept
//   rec::to_text(value, style)   declared order, compact or two-space indented
//   rec::to_tree(value)          keys sorted, 32-bit floats widened exactly
//   rec::root_schema<T>()        JSON Schema draft 2020-12 with "$defs"
//
// Callers that use the tree functions include <nlohmann/json.hpp> themselves.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/rec/content.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::rec {

// A reader's failure. `message` is the whole text as it reaches people; for JSON text it ends
// in " at line L column C" where the reader stopped (line and column are 0 when it has none).
struct ReadError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const ReadError&) const = default;
};

enum class Style : unsigned char { compact, pretty };

struct SchemaOptions {
  // The reading form lists as required only the fields that must be given; the writing form
  // also the fields that the writer always writes.
  bool writing_form = false;
};

// ---- the type-erased engine ----
bool read_text(const TypeOps& ops, std::string_view text, void* out, ReadError& err);
bool read_tree(const TypeOps& ops, nlohmann::json& value, void* out, ReadError& err);
bool read_content(const TypeOps& ops, Content& value, void* out, ReadError& err);
void write_text(const TypeOps& ops, const void* value, Style style, std::string& out);
void write_tree(const TypeOps& ops, const void* value, nlohmann::json& out);
void root_schema(const TypeOps& ops, nlohmann::json& out, const SchemaOptions& options);

// Our own JSON text parser (the tree source's input). Objects keep the last of repeated keys;
// numbers keep their kind (unsigned, negative, float; "-0" is a float); nesting is limited to
// 127 levels; anything but whitespace after the value is "trailing characters".
std::expected<nlohmann::json, ReadError> parse_json(std::string_view text);
// Buffered content straight from JSON text, entries in document order.
std::expected<Content, ReadError> parse_content(std::string_view text);
// Content as a tree (objects keep the last of repeated keys) and a tree as content.
nlohmann::json content_to_tree(const Content& c);
Content tree_to_content(const nlohmann::json& j);
// JSON text of a tree, with the writers' number forms (floats shortest, whole floats with ".0",
// non-finite floats as null) and keys in the tree's order.
std::string dump_json(const nlohmann::json& value, Style style = Style::compact);

// ---- typed entry points ----
template <class T>
std::expected<T, ReadError> from_text(std::string_view text) {
  T v{};
  ReadError e;
  if (!read_text(*ops<T>(), text, &v, e)) return std::unexpected(std::move(e));
  return v;
}

template <class T>
std::expected<T, ReadError> from_tree(nlohmann::json&& value) {
  T v{};
  ReadError e;
  if (!read_tree(*ops<T>(), value, &v, e)) return std::unexpected(std::move(e));
  return v;
}

template <class T, class J>
  requires std::is_same_v<std::remove_cvref_t<J>, nlohmann::json>
std::expected<T, ReadError> from_tree(const J& value) {
  J copy = value;
  return from_tree<T>(std::move(copy));
}

template <class T>
std::expected<T, ReadError> from_content(Content value) {
  T v{};
  ReadError e;
  if (!read_content(*ops<T>(), value, &v, e)) return std::unexpected(std::move(e));
  return v;
}

template <class T>
std::string to_text(const T& value, Style style = Style::compact) {
  std::string out;
  write_text(*ops<T>(), &value, style, out);
  return out;
}

template <class T, class J = nlohmann::json>
J to_tree(const T& value) {
  J out;
  write_tree(*ops<T>(), &value, out);
  return out;
}

template <class T, class J = nlohmann::json>
J root_schema(const SchemaOptions& options = {}) {
  J out;
  root_schema(*ops<T>(), out, options);
  return out;
}

}  // namespace qm_core::rec
