// Unsigned counts read with the "usize" texts, for catalogue fields held as std::uint64_t: the
// plain value, an optional one and a list of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/usize_field.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog::detail {

inline constexpr rec::TypeOps usize_list_ops = [] {
  rec::TypeOps o = rec::Form<std::vector<std::uint64_t>>::make();
  o.inner = &commands::detail::usize_ops;
  return o;
}();

template <auto M>
constexpr rec::FieldDesc usize_field(std::string_view key, rec::Presence presence,
                                     std::string_view description = {}) {
  using F = typename rec::detail::member_traits<M>::field;
  if constexpr (std::is_same_v<F, std::vector<std::uint64_t>>) {
    return rec::FieldDesc{key, &usize_list_ops, &rec::detail::member_access<M>, presence, {},
                          description};
  } else {
    return commands::detail::usize_field<M>(key, presence, description);
  }
}

}  // namespace qm_core::catalog::detail
