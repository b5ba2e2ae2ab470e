// Fields of unsigned machine-word counts ("usize" in reader texts, "uint" in schemas). The C++
// type is std::uint64_t, which has the U64 form of its own, so these fields carry their ops.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::detail {

inline constexpr rec::TypeOps usize_ops = rec::detail::scalar<std::uint64_t>(rec::Kind::Usize);

inline constexpr rec::TypeOps optional_usize_ops = [] {
  rec::TypeOps o = rec::Form<std::optional<std::uint64_t>>::make();
  o.inner = &usize_ops;
  return o;
}();

template <auto M>
constexpr rec::FieldDesc usize_field(std::string_view key, rec::Presence presence,
                                     std::string_view description = {}, rec::SkipRule skip = {}) {
  using F = typename rec::detail::member_traits<M>::field;
  static_assert(std::is_same_v<F, std::uint64_t> ||
                std::is_same_v<F, std::optional<std::uint64_t>>);
  constexpr const rec::TypeOps* ops =
      std::is_same_v<F, std::uint64_t> ? &usize_ops : &optional_usize_ops;
  return rec::FieldDesc{key, ops, &rec::detail::member_access<M>, presence, skip, description};
}

}  // namespace qm_core::commands::detail
