// The window's outside services (updates, notices, language packs, web fonts) fetch through the
// programs' one GET client.
#pragma once

#include "qm/ai/http_get.hpp"

namespace qm_desktop {
namespace net = qm_ai::net;
}  // namespace qm_desktop
