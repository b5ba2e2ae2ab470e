// Waiting for the open project's code layers: a frame drawn for an agent or a panel tool shows
// their pages, so it waits while their frames are still being rendered, within a limit.
#pragma once

#include <chrono>

namespace qm_desktop::code {
class CodeWorker;
}

namespace qm_desktop::app {

// Asks every `step` whether some code layer of the open project is still rendering its frames,
// and returns once none is, or none can be (true), or once `limit` has passed since the call
// (false: draw anyway).
bool wait_for_code_layers(code::CodeWorker& code,
                          std::chrono::milliseconds step = std::chrono::milliseconds(150),
                          std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace qm_desktop::app
