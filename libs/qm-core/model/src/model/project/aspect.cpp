/*
 * Reads and writes a canvas aspect as "width:height" text. parse turns the text into a named shape
 * where the sides match one and a custom shape otherwise, and fmt writes the sides back. The free
 * functions at the end offer the same through untyped pointers, with a schema that calls the value
 * a string.
 */
#include "qm/core/model/project/aspect.hpp"

#include <algorithm>
#include <optional>

namespace qm_core::model::project {

namespace {

// Decimal digits after an optional "+", within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the 64-bit sum from overflowing, however long the text is.
    if (v > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// The stored width and height count only for a custom shape; named shapes have fixed sides.
std::pair<std::uint32_t, std::uint32_t> Aspect::sides() const {
  switch (shape) {
    case Shape::wide:
      return {16, 9};
    case Shape::tall:
      return {9, 16};
    case Shape::square:
      return {1, 1};
    case Shape::portrait:
      return {4, 5};
    case Shape::custom:
      break;
  }
  return {width, height};
}

std::expected<Aspect, std::string> Aspect::parse(std::string_view text) {
  if (text == "16:9") return wide();
  if (text == "9:16") return tall();
  if (text == "1:1") return square();
  if (text == "4:5") return portrait();
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::unexpected("aspect must be width:height");
  const auto w = parse_u32(text.substr(0, colon));
  if (!w) return std::unexpected("invalid aspect width");
  const auto h = parse_u32(text.substr(colon + 1));
  if (!h) return std::unexpected("invalid aspect height");
  const std::uint32_t lo = std::min(*w, *h), hi = std::max(*w, *h);
  // Zero is tested first, so the division never has a zero divisor.
  if (lo == 0 || hi > 65536 || hi / lo > 100)
    return std::unexpected("aspect dimensions must be 1–65536 with ratio at most 100:1");
  // Spellings of a named shape ("16:09", "+1:1") read as that shape: the writer spells every
  // aspect by its sides, so a custom one with a named shape's sides would read back as another
  // value.
  for (const Aspect named : {wide(), tall(), square(), portrait()})
    if (named.sides() == std::pair{*w, *h}) return named;
  // Sides aren't reduced, so 1920:1080 stays custom although it has the proportions of 16:9.
  return custom(*w, *h);
}

std::string Aspect::fmt() const {
  const auto [w, h] = sides();
  return std::to_string(w) + ":" + std::to_string(h);
}

// `out` must point to an Aspect. On failure it is left untouched and the reason goes to `err`.
bool aspect_parse(std::string_view text, void* out, std::string* err) {
  auto a = Aspect::parse(text);
  if (!a) {
    *err = std::move(a.error());
    return false;
  }
  *static_cast<Aspect*>(out) = *a;
  return true;
}

// Appends to `out` and keeps what is already there.
void aspect_format(const void* value, std::string* out) {
  *out += static_cast<const Aspect*>(value)->fmt();
}

const char* aspect_schema() { return R"({"type":"string"})"; }

}  // namespace qm_core::model::project
