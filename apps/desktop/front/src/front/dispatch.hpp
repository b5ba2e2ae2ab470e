// The front end's commands by name: the name is matched whole, the arguments read by their
// camel-case keys, and the body run at once (inline commands, on the window thread) or on the
// command workers (tasks). Exactly one answer goes to `respond`, from whichever thread ran the
// body.
#pragma once

#include <functional>

#include "base/ipc.hpp"

namespace qm_desktop::app {
class App;
}  // namespace qm_desktop::app

namespace qm_desktop::front {

using Responder = std::function<void(base::IpcReply)>;

// False when no command has that name: nothing is answered and the bridge answers
// "Command {name} not found" itself.
bool dispatch_command(app::App& app, base::IpcCall call, Responder respond);

// The same, waiting for the answer (for tests and the benchmarks).
std::optional<base::IpcReply> call_command(app::App& app, base::IpcCall call);

}  // namespace qm_desktop::front
