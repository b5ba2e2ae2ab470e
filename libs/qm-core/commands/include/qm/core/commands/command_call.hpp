// The edit command envelope: one call of one of the edit commands with its argument record.
//
// JSON form {"command": name, "args": {...}}; "args" may come first, and [name, args] reads too.
// Its record engine descriptor is adjacently tagged, so the three reading sources, both writers
// and the schemas follow from the command list.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_list.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::commands {

using ChangeList = std::vector<edit::Change>;

namespace detail {
template <class Ignored, class... Args>
struct variant_of_rest {
  using type = std::variant<Args...>;
};
}  // namespace detail

#define QM_COMMAND_ARGS_TYPE(i, name, Record, label) , Record
using CommandCallBase = detail::variant_of_rest<void QM_COMMANDS(QM_COMMAND_ARGS_TYPE)>::type;
#undef QM_COMMAND_ARGS_TYPE

// The constructors, assignments and comparison are defined out of line, in one place: the
// variant's own are instantiated over every alternative and cost each includer dearly.
struct CommandCall : CommandCallBase {
  static constexpr std::size_t count = std::variant_size_v<CommandCallBase>;

  CommandCall();  // the first command with default arguments
  // A call is its arguments: each record converts.
#define QM_COMMAND_CTOR(i, name, Record, label) CommandCall(Record args);
  QM_COMMANDS(QM_COMMAND_CTOR)
#undef QM_COMMAND_CTOR
  CommandCall(const CommandCall& other);
  CommandCall(CommandCall&& other) noexcept;
  CommandCall& operator=(const CommandCall& other);
  CommandCall& operator=(CommandCall&& other) noexcept;
  ~CommandCall();

  // The command's snake-case name, as "command" carries it.
  std::string_view name() const;
  // The undo step's name. Not unique: a few commands share a label.
  std::string_view label() const;

  // Hands the arguments to the command's applier and returns its answer unchanged. The
  // project is only read; the edit document writes the changes.
  std::expected<ChangeList, edit::CoreError> apply(const model::project::Project& project) const;

  // The command's number in the list, or the unknown-variant message listing every name.
  static std::expected<std::size_t, std::string> index_of_name(std::string_view name);

  // A parsed JSON value (object or [name, args]) and back; the tree holds "args" then "command".
  static std::expected<CommandCall, rec::ReadError> from_value(nlohmann::json&& value);
  nlohmann::json to_value() const;

  friend bool operator==(const CommandCall& a, const CommandCall& b);
};

static_assert(CommandCall::count == 204);

const rec::VariantDesc& describe(const CommandCall*);

// Every command name, in list order.
std::span<const std::string_view> command_names();

// One (name, JSON Schema of the arguments) pair per command, in list order; each schema is
// built by a generator of its own, in the reading form.
std::vector<std::pair<std::string_view, nlohmann::json>> command_schemas();

}  // namespace qm_core::commands
