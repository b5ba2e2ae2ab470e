// What the bodies of updates, going back, language packs and the self-check reach: the
// program's host with its folders (the update service's owner), and the call.
#pragma once

#include "commands/bodies.hpp"
#include "commands/updates/registry.hpp"

namespace qm_desktop::commands {

struct UpdatesContext : CallArgs {
  commands::UpdateOwner owner;
  static UpdatesContext from(Context& c);
};

}  // namespace qm_desktop::commands
