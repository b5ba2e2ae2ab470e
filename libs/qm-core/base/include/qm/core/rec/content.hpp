// Buffered content: a reader's own copy of a JSON value, made while it cannot yet know how to
// read it (the rest of an internally tagged object, the arguments held until a command's name
// is read, the keys handed to a flattened part, an untagged value tried against each variant).
// Unlike a parsed tree it keeps object entries in the order met, repeated keys included.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qm_core::rec {

struct Content;
using ContentSeq = std::vector<Content>;
using ContentMap = std::vector<std::pair<std::string, Content>>;

struct Content {
  // Unit is JSON null.
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, ContentSeq,
               ContentMap>
      v;

  enum class K : std::uint8_t { Unit, Bool, U64, I64, F64, String, Seq, Map };
  K kind() const { return static_cast<K>(v.index()); }
  bool operator==(const Content&) const = default;
};

}  // namespace qm_core::rec
