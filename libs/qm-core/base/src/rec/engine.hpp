// Private seams between the parts of the record engine: the text reader hands buffered content
// to the content reader, and the writers and the schema generator share the skip rules.
#pragma once

#include <cstddef>
#include <string>

#include "qm/core/rec/content.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::rec::detail {

// How buffered content is read. Owned content (the rest of an internally tagged object, the
// keys handed to a flattened record) accepts an empty object as a unit variant's content;
// borrowed content (an untagged value being tried) accepts only null there. Held content (an
// adjacently tagged value's content met before its tag in a tree or a text) reads as owned
// content but words its messages as a tree does (null is "null", surplus elements want "fewer
// elements in array"), so that the order of the two keys does not change them.
enum class ContentMode : unsigned char { owned, borrowed, held };

// Reads `c` as a value of `ops` into `out` (a default-constructed value of that type).
// On failure `err` holds the message (content errors carry no position) and `out` may be
// half-written; callers discard it.
bool read_content_as(const TypeOps& ops, Content& c, void* out, std::string& err, ContentMode mode);

// Reads alternative `alt` of the internally tagged variant `v` from what was left of its
// object once the tag was taken out: `rest` is a Map (object form) or a Seq (array form).
// `out` is the variant; the alternative is made active here.
bool read_variant_rest(const VariantDesc& v, std::size_t alt, Content& rest, void* out,
                       std::string& err, ContentMode mode);

// Reads a flattened field (an internally tagged variant or a record) from the entries of the
// enclosing object that the enclosing record did not claim, in the order met.
bool read_flattened(const TypeOps& ops, ContentMap& entries, void* out, std::string& err);

// The tag of an internally tagged variant: its alternative index from a name (any source) or,
// inside buffered content, from an unsigned integer. Returns false with `err` set.
bool alt_by_name(const VariantDesc& v, std::string_view name, std::size_t& alt, std::string& err);

// Whether a writer leaves the field out for this value. `value` points at the field.
bool should_skip(const FieldDesc& f, const void* value);

}  // namespace qm_core::rec::detail
