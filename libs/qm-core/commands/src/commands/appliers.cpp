// The dispatch of edit commands to their bodies. Every listed command has one: a command whose
// argument header declares no body does not compile here, and one whose body is declared but not
// defined does not link.
#include "qm/core/commands/command_call.hpp"

#include <string>
#include <variant>

#include "commands/body.hpp"
#include "qm/core/commands/command_list.hpp"

namespace qm_core::commands {

namespace {

edit::CoreError no_command() { return edit::CoreError::invalid("the call holds no edit command"); }

template <class Record>
Result dispatch(const Project& project, const void* args) {
  static_assert(has_body<Record>,
                "an edit command's argument header declares its body: "
                "Result run(const Project&, const Args&)");
  return run(project, *static_cast<const Record*>(args));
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
    return dispatch<Record>(project, args);
    QM_COMMANDS(QM_COMMAND_DISPATCH)
#undef QM_COMMAND_DISPATCH
  }
  return std::unexpected(no_command());
}

}  // namespace qm_core::commands
