// The window shell's services through the bridge: the opener within each window's scopes, the
// native file dialogs and the program's identity. Only windows of the program's shared group
// may call them.
#pragma once

#include "front/dispatch.hpp"
#include "base/ipc.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::front {

// False when the name isn't one of the shell's services.
bool handle_shell_service(app::App& app, const base::IpcCall& call, front::Responder respond);

}  // namespace qm_desktop::front
