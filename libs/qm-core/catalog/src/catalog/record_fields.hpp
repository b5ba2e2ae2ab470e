// Field helpers of the catalogue records' descriptor tables: presence shorthands, and unsigned
// counts read with the "usize" texts for fields held as std::uint64_t (plain, optional, a list).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/usize_field.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog::detail {

inline constexpr auto req = rec::required;
inline constexpr auto def = rec::defaulted;
inline constexpr auto opt = rec::optional_defaulted;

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
    return rec::FieldDesc{key, &usize_list_ops, &rec::detail::member_access<M>, presence,
                          {},  description};
  } else {
    return commands::detail::usize_field<M>(key, presence, description);
  }
}

}  // namespace qm_core::catalog::detail
