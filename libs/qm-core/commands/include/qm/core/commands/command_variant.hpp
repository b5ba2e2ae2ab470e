// The command envelope seen as the variant of every argument record, for the few files that look
// inside a call through std::visit, std::get or the records' numbers. Everything else includes
// qm/core/commands/command_call.hpp alone.
#pragma once

#include <cstddef>
#include <new>
#include <variant>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/command_list.hpp"

namespace qm_core::commands {

namespace detail {
template <class Ignored, class... Args>
struct variant_of_rest {
  using type = std::variant<Args...>;
};
}  // namespace detail

#define QM_COMMAND_ARGS_TYPE(i, name, Record, label) , Record
using CommandVariant = detail::variant_of_rest<void QM_COMMANDS(QM_COMMAND_ARGS_TYPE)>::type;
#undef QM_COMMAND_ARGS_TYPE

inline constexpr std::size_t command_count = std::variant_size_v<CommandVariant>;
static_assert(command_count == 204);
static_assert(sizeof(CommandVariant) <= CommandCall::storage_size &&
                  alignof(CommandVariant) <= CommandCall::storage_align,
              "an argument record outgrew CommandCall::storage_size");

namespace detail {
struct CallAccess {
  static CommandVariant& of(CommandCall& c) {
    return *std::launder(reinterpret_cast<CommandVariant*>(c.storage_));
  }
  static const CommandVariant& of(const CommandCall& c) {
    return *std::launder(reinterpret_cast<const CommandVariant*>(c.storage_));
  }
};
}  // namespace detail

// The call's arguments as the variant over the command list.
inline const CommandVariant& as_variant(const CommandCall& call) {
  return detail::CallAccess::of(call);
}
inline CommandVariant& as_variant(CommandCall& call) { return detail::CallAccess::of(call); }

}  // namespace qm_core::commands
