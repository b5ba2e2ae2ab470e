// System-wide shortcuts through the desktop's global-shortcuts portal (Wayland sessions, where
// no program may grab keys itself): the shortcuts are bound in a portal session, the person
// picks their keys in the desktop's own dialog, and each activation is handed on by its id.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "qm/capture/error.hpp"

namespace qm_capture {

struct PortalShortcut {
  std::string id;
  std::string description;
};

// Opens a session, binds `shortcuts` and calls `on_activated` with a shortcut's id each time
// the desktop reports it pressed, until `stop` answers true (asked about five times a second).
// Ends with the session's failure, or when the portal leaves the bus.
std::expected<void, CaptureError> run_portal_shortcuts(
    const std::vector<PortalShortcut>& shortcuts,
    const std::function<void(const std::string&)>& on_activated, const std::function<bool()>& stop);

}  // namespace qm_capture
