// The dispatch of edit commands to their bodies. A command whose body is not built yet answers
// so by name, instead of failing in some other way.
#include "qm/core/commands/command_call.hpp"

#include <string>
#include <variant>

#include "commands/body.hpp"
#include "qm/core/commands/command_list.hpp"

namespace qm_core::commands {

namespace {

edit::CoreError not_built(std::string_view name) {
  return edit::CoreError::invalid("edit command " + std::string(name) + " is not built yet");
}

edit::CoreError no_command() { return edit::CoreError::invalid("the call holds no edit command"); }

template <class Record>
Result dispatch(const Project& project, const void* args, std::string_view name) {
  [[maybe_unused]] const Record& a = *static_cast<const Record*>(args);
  if constexpr (has_body<Record>)
    return run(project, a);
  else
    return std::unexpected(not_built(name));
}

}  // namespace

std::expected<ChangeList, edit::CoreError> CommandCall::apply(
    const model::project::Project& project) const {
  // A call left empty by a failed assignment holds no command.
  if (index() == std::variant_npos) return std::unexpected(no_command());
  const void* args = describe(this).get(this);
  switch (index()) {
#define QM_COMMAND_DISPATCH(i, name, Record, label) \
  case i:                                           \
    return dispatch<Record>(project, args, #name);
    QM_COMMANDS(QM_COMMAND_DISPATCH)
#undef QM_COMMAND_DISPATCH
  }
  return std::unexpected(no_command());
}

}  // namespace qm_core::commands
