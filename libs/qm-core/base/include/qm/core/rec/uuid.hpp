// 128-bit UUIDs and the typed ids built on them.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qm_core::rec {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;
  constexpr bool is_nil() const {
    for (auto b : bytes)
      if (b != 0) return false;
    return true;
  }
  // Hyphenated, lower-case: the one written form.
  std::string to_string() const;
  // A fresh version-4 UUID.
  static Uuid random();
  // The four accepted text forms (simple, hyphenated, braced, URN). On failure the reason, as
  // it follows "UUID parsing failed: ".
  static std::expected<Uuid, std::string> parse(std::string_view text);
};

// The 64-bit FNV-1a of the 16 bytes: the one hash of UUIDs for unordered containers (and the
// text cache's block ends, which are chosen by it).
struct UuidHash {
  std::size_t operator()(const Uuid& u) const;
};

// A UUID that names one kind of object. `Tag` supplies `name`, `identity` and `description`
// (the schema name, qualified path and definition text of the id).
template <class Tag>
struct Id {
  Uuid uuid{};

  friend constexpr auto operator<=>(const Id&, const Id&) = default;
  static Id random() { return Id{Uuid::random()}; }
  std::string to_string() const { return uuid.to_string(); }
  static std::expected<Id, std::string> parse(std::string_view text) {
    auto u = Uuid::parse(text);
    if (!u) return std::unexpected(std::move(u.error()));
    return Id{*u};
  }
};

}  // namespace qm_core::rec
