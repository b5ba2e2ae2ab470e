// The edit command envelope: one call of one of the edit commands with its argument record.
//
// JSON form {"command": name, "args": {...}}; "args" may come first, and [name, args] reads too.
// Its record engine descriptor is adjacently tagged, so the three reading sources, both writers
// and the schemas follow from the command list.
//
// This header does not name the argument records: a call is built from a record whose own header
// the caller includes. The variant of all the records (qm/core/commands/command_variant.hpp)
// costs seconds and hundreds of megabytes in every file that includes it, so only the few files
// that look inside a call through the variant include it.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::commands {

using ChangeList = std::vector<edit::Change>;

class CommandCall;

namespace detail {
struct CallAccess;

// A type that can be a call's arguments: a described record other than the call itself. Which
// records are commands' arguments the command list decides; any other record fails to link.
template <class T>
concept call_record = !std::is_same_v<std::remove_cvref_t<T>, CommandCall> && requires(const T* p) {
  { describe(p) } -> std::same_as<const rec::RecordDesc&>;
};
}  // namespace detail

// The constructors, assignments and comparison are defined out of line, in one place: the
// variant's own are instantiated over every alternative and cost each includer dearly.
class CommandCall {
 public:
  // Room for the largest argument record; command_call.cpp checks that the variant fits.
  static constexpr std::size_t storage_size = 3072;
  static constexpr std::size_t storage_align = 8;

  CommandCall();  // the first command with default arguments
  // A call is its arguments: each record converts.
  template <detail::call_record Record>
  CommandCall(Record args);
  CommandCall(const CommandCall& other);
  CommandCall(CommandCall&& other) noexcept;
  CommandCall& operator=(const CommandCall& other);
  CommandCall& operator=(CommandCall&& other) noexcept;
  ~CommandCall();

  // The command's number in the list (std::variant_npos for a call left empty by a failed
  // assignment).
  std::size_t index() const;
  // The arguments, when the call is of the command that takes `Record`; otherwise null.
  template <detail::call_record Record>
  const Record* args_if() const;

  // The command's snake-case name, as "command" carries it.
  std::string_view name() const;
  // The undo step's name. Not unique: a few commands share a label.
  std::string_view label() const;

  // Hands the arguments to the command's applier and returns its answer unchanged. The
  // project is only read; the edit document writes the changes.
  std::expected<ChangeList, edit::CoreError> apply(const model::project::Project& project) const;

  // The snake-case name of the command that takes `Record`.
  template <detail::call_record Record>
  static std::string_view name_of();
  // A call of the command that takes `Record`, its arguments read from a JSON object of the
  // record's fields (catalogue and template data): the call, or the reader's error. The caller
  // includes <nlohmann/json.hpp>.
  template <detail::call_record Record, class Json>
  static std::expected<CommandCall, rec::ReadError> from_args(Json&& args) {
    auto read = rec::from_tree<Record>(std::forward<Json>(args));
    if (!read) return std::unexpected(std::move(read.error()));
    return CommandCall(std::move(*read));
  }

  // The command's number in the list, or the unknown-variant message listing every name.
  static std::expected<std::size_t, std::string> index_of_name(std::string_view name);

  // A parsed JSON value (object or [name, args]) and back; the tree holds "args" then "command".
  static std::expected<CommandCall, rec::ReadError> from_value(nlohmann::json&& value);
  nlohmann::json to_value() const;

  friend bool operator==(const CommandCall& a, const CommandCall& b);

 private:
  friend struct detail::CallAccess;
  alignas(storage_align) std::byte storage_[storage_size];
};

const rec::VariantDesc& describe(const CommandCall*);

// Every command name, in list order.
std::span<const std::string_view> command_names();

// One (name, JSON Schema of the arguments) pair per command, in list order; each schema is
// built by a generator of its own, in the reading form.
std::vector<std::pair<std::string_view, nlohmann::json>> command_schemas();

}  // namespace qm_core::commands
