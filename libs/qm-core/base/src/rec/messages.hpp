// The texts of reader errors, shared by the three reading sources. The shapes are fixed:
// "invalid type: F, expected E", "missing field `k`", "unknown variant `v`, expected ..." and
// so on; F is the found text of the offending value, E the expecting text of the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/rec/desc.hpp"

namespace qm_core::rec::msg {

// Numbers in their shortest round-trip form; a whole number keeps ".0"; magnitudes far from 1
// use an exponent ("1e300", "1.5e-7"). Non-finite values are the caller's business.
void append_f64(std::string& out, double v);
void append_f32(std::string& out, float v);

// Found texts.
inline constexpr std::string_view found_null = "null";
inline constexpr std::string_view found_unit_value = "unit value";  // null inside buffered content
inline constexpr std::string_view found_seq = "sequence";
inline constexpr std::string_view found_map = "map";
inline constexpr std::string_view found_unit_variant = "unit variant";
std::string found_bool(bool b);
std::string found_u64(std::uint64_t v);
std::string found_i64(std::int64_t v);
std::string found_f64(double v);
std::string found_str(std::string_view s);

// Expecting texts.
std::string_view kind_name(Kind k);  // "u16", "f32", "a boolean", "a string", ...
std::string expect_record(const RecordDesc& r);  // "struct X" or "struct variant E::V"
// Number of fields that the array form fills (skipped and flattened fields do not count).
std::size_t positional_count(const RecordDesc& r);
std::string expect_record_len(const RecordDesc& r);  // "struct X with N elements"
std::string expect_array(std::size_t n);  // "an array of length N"
std::string expect_tuple(std::size_t n);  // "a tuple of size N"
std::string expect_in_seq(std::size_t n);  // "N elements in sequence"
std::string expect_internal(std::string_view enum_name);  // "internally tagged enum X"
std::string expect_adjacent(std::string_view enum_name);  // "adjacently tagged enum X"
inline constexpr std::string_view expect_fewer_in_array = "fewer elements in array";
inline constexpr std::string_view expect_fewer_in_map = "fewer elements in map";
inline constexpr std::string_view expect_string_or_map = "string or map";
inline constexpr std::string_view expect_single_key = "map with a single key";
inline constexpr std::string_view expect_unit = "unit";
inline constexpr std::string_view expect_variant_identifier = "variant identifier";
inline constexpr std::string_view expect_field_identifier = "field identifier";
inline constexpr std::string_view expect_newtype_variant = "newtype variant";
inline constexpr std::string_view expect_struct_variant = "struct variant";
std::string expect_variant_index(std::size_t count);  // "variant index 0 <= i < K"

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// Messages.
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string unknown_field(std::string_view key, std::span<const std::string_view> names);
std::string uuid_failed(std::string_view reason);
std::string untagged_no_match(std::string_view enum_name);
inline constexpr std::string_view value_missing = "value is missing";

// Names of an enumeration's values or a variant's alternatives, or a record's keys, for the
// unknown-variant and unknown-field lists. The views point into the descriptors.
std::string unknown_enum_value(std::string_view name, const EnumDesc& e);
std::string unknown_alt(std::string_view name, const VariantDesc& v);
std::string unknown_record_field(std::string_view key, const RecordDesc& r);

// "unit variant E::V": a unit alternative given content other than null (adjacent tagging).
std::string expect_unit_variant(std::string_view enum_name, std::string_view alt_name);
// A flattened externally tagged value whose entries name none of its variants.
std::string no_flattened_variant(std::string_view enum_name);

}  // namespace qm_core::rec::msg
