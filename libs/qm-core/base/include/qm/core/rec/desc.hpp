// Descriptors of records, enumerations and value forms.
//
// Every record of the system is a plain struct whose defaults live in its member initialisers.
// Its JSON forms (three reading sources, two writers, the JSON Schema) are not written by hand:
// each record publishes one descriptor, held as constant data, and the engine in src/rec walks it.
// The types here are deliberately small aggregates of function pointers and views so that a
// descriptor table compiles to static data with no start-up code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm_core::rec {

struct TypeOps;
struct RecordDesc;
struct EnumDesc;
struct VariantDesc;
struct TupleDesc;

// The value form of a type: decides which reading, writing and schema rules apply.
enum class Kind : std::uint8_t {
  Bool,
  U8,
  U16,
  U32,
  U64,
  Usize,  // an unsigned count: read and written like U64, named "usize" / "uint" in texts
  I32,
  I64,  // also `Time` (named)
  F32,
  F64,
  String,
  Text,  // held in its own form, written as a JSON string through its own conversion
  Uuid,  // a plain UUID, or a typed id (named)
  Json,  // a raw JSON value held unchanged (`JsonValue`)
  Unit,  // always null
  Optional,
  Box,  // a record behind an owning pointer; transparent in every form
  List,
  Map,    // text keys, sorted by bytes
  Array,  // fixed length
  Tuple,
  Record,
  Enum,     // unit-only enumeration (`enum class` with values 0..n-1)
  Variant,  // enumeration with data (`std::variant` of one struct per variant)
};

using EachEntryFn = void (*)(void* ctx, std::string_view key, const void* value);

// Everything the engine needs to know about one C++ type. One constant instance per type
// (`ops<T>()`); only the members that the kind uses are set.
struct TypeOps {
  Kind kind;
  const TypeOps* inner = nullptr;  // Optional, Box, List, Map and Array: the element's ops
  std::size_t extent = 0;          // Array: number of elements
  std::size_t elem_size = 0;       // Array: distance between elements in bytes

  // Named scalars (typed ids, `Time`): referenced in schemas under "$defs".
  std::string_view name{};         // schema name, such as "ClipId"; empty for unnamed scalars
  std::string_view identity{};     // qualified path; decides whether two types are one
  std::string_view description{};  // the definition's "description"

  const RecordDesc& (*record)() = nullptr;
  const EnumDesc& (*enumeration)() = nullptr;
  const VariantDesc& (*variant)() = nullptr;
  const TupleDesc& (*tuple)() = nullptr;

  // Lifecycle, for every kind: a default-constructed heap value and its release.
  void* (*create)() = nullptr;
  void (*destroy)(void*) = nullptr;
  // Puts the type's own default into an existing value: a record read from input starts from
  // its type's defaults, not from whatever initialiser its holder gave the field.
  void (*assign_default)(void*) = nullptr;

  // Kind::Text: `parse` turns a JSON string into the value or gives the refusal as it reaches
  // people; `format` appends the text; `schema_json` is the value's schema as JSON text (its
  // definition when `name` is set, else written in place).
  bool (*parse)(std::string_view text, void* out, std::string* err) = nullptr;
  void (*format)(const void* value, std::string* out) = nullptr;
  const char* (*schema_json)() = nullptr;

  // Containers.
  std::size_t (*size)(const void*) = nullptr;     // List, Map, String
  const void* (*get)(const void*) = nullptr;      // Optional, Box: the held value or null
  void* (*emplace)(void*) = nullptr;  // Optional, Box: hold a fresh default; List: append one
  void (*reset)(void*) = nullptr;  // Optional: none; List, Map: clear
  const void* (*at)(const void*, std::size_t) = nullptr;  // List
  void (*reserve)(void*, std::size_t) = nullptr;  // List: room for exactly n, uncapped
  std::size_t (*element_bytes)() = nullptr;  // List: the size of one element
  void* (*slot)(void*, std::string_view key) =
      nullptr;  // Map: a fresh default value under key (replacing)
  void (*each)(const void*, EachEntryFn,
               void* ctx) = nullptr;  // Map: entries in ascending key order
};

// How a record field behaves when its key is absent (object form) or its position is past the
// end of the array (array form).
enum class Presence : std::uint8_t {
  required,  // absent: "missing field"; short array: invalid length
  defaulted,  // absent or short array: the default
  optional,  // absent: none; short array: invalid length (its position must be filled)
  optional_defaulted,  // absent or short array: none
  skipped,  // never read nor written; always the default
};

// When the writers leave a field out.
enum class Skip : std::uint8_t {
  never,
  if_none,  // an optional value that holds nothing
  if_empty,  // an empty text, list or map
  if_false,  // a boolean that is false
  if_zero,  // a number equal to zero
  if_equal,  // a number, boolean or enumeration index equal to `num`, or a text equal to `text`
  if_near,  // a float within `tolerance` of `num`
  if_custom,  // `custom(field)` says so
};

struct SkipRule {
  Skip kind = Skip::never;
  double num = 0;
  double tolerance = 0;
  std::string_view text{};
  bool (*custom)(const void* field) = nullptr;
};

// "minimum" and "maximum" of a number field's schema; readers don't check them.
struct SchemaBounds {
  bool has_min = false;
  bool has_max = false;
  double min = 0;
  double max = 0;
};

struct FieldDesc {
  std::string_view key;
  const TypeOps* ops;
  void* (*access)(void* record);
  Presence presence;
  SkipRule skip{};
  std::string_view description{};
  bool flatten = false;  // the value's keys stand in the enclosing object
  // Sets the field's default where it differs from the record's own initialiser (field-level
  // field defaults). Null: the default-constructed record already holds it.
  void (*set_default)(void* field) = nullptr;
  SchemaBounds bounds{};
};

enum RecordFlag : std::uint8_t {
  record_strict = 1,  // unknown keys are refused
  record_whole_default = 2,  // every absent field takes its value from the default record
  record_variant = 4,  // the struct of an enumeration's variant: "struct variant E::V"
  record_no_array = 8,  // only the object form is read
};

struct RecordDesc {
  std::string_view name;  // "Transform"; for a variant record "ClipContent::Text"
  std::span<const FieldDesc> fields;
  std::string_view description{};
  std::string_view identity{};  // empty: the name
  std::uint8_t flags = 0;
};

struct EnumValue {
  std::string_view name;
  std::string_view description{};
};

struct EnumDesc {
  std::string_view name;
  std::span<const EnumValue> values;
  std::string_view description{};
  std::string_view identity{};
  int (*get)(const void*) = nullptr;
  void (*set)(void*, int) = nullptr;
};

enum class Tagging : std::uint8_t { external, internal, adjacent, untagged };

enum class AltKind : std::uint8_t {
  unit,  // the name alone; the alternative's type is an empty struct
  newtype,  // the alternative's type is the content itself (an id, a text, a record ...)
  record,  // the alternative's type is a record whose fields are the variant's fields
};

struct AltDesc {
  std::string_view name;
  AltKind kind;
  const TypeOps* ops = nullptr;  // newtype and record: the alternative's type
  std::string_view description{};
  bool schema_hidden = false;  // read and written, but not offered in schemas
};

struct VariantDesc {
  std::string_view name;
  Tagging tagging;
  std::string_view tag{};  // internal and adjacent: the tag key
  std::string_view content{};  // adjacent: the content key
  std::span<const AltDesc> alts;
  std::string_view description{};
  std::string_view identity{};
  std::size_t (*index)(const void*) = nullptr;
  const void* (*get)(const void*) = nullptr;  // the active alternative
  void* (*emplace)(void*, std::size_t) = nullptr;  // make alternative i active, default-constructed
  // Internal tagging: the tag may also be the alternative's number, from every source (by
  // default only buffered content takes a number).
  bool tag_index = false;
};

struct TupleDesc {
  std::span<const TypeOps* const> elems;
  void* (*at)(void*, std::size_t) = nullptr;
  const void* (*cat)(const void*, std::size_t) = nullptr;
};

// Presence shorthands for descriptor tables.
inline constexpr Presence required = Presence::required;
inline constexpr Presence defaulted = Presence::defaulted;
inline constexpr Presence optional = Presence::optional;
inline constexpr Presence optional_defaulted = Presence::optional_defaulted;
inline constexpr Presence skipped = Presence::skipped;

// Skip-rule shorthands.
inline constexpr SkipRule skip_never{};
inline constexpr SkipRule skip_none{Skip::if_none};
inline constexpr SkipRule skip_empty{Skip::if_empty};
inline constexpr SkipRule skip_false{Skip::if_false};
inline constexpr SkipRule skip_zero{Skip::if_zero};
constexpr SkipRule skip_eq(double v) { return SkipRule{Skip::if_equal, v}; }
constexpr SkipRule skip_eq_text(std::string_view t) { return SkipRule{Skip::if_equal, 0, 0, t}; }
constexpr SkipRule skip_near(double v, double tolerance) {
  return SkipRule{Skip::if_near, v, tolerance};
}
constexpr SkipRule skip_if(bool (*fn)(const void*)) {
  return SkipRule{Skip::if_custom, 0, 0, {}, fn};
}

}  // namespace qm_core::rec
