// The front-end pack carried in the program.
#pragma once

#include <string_view>

namespace qm_desktop {

std::string_view frontend_pack_bytes();

}  // namespace qm_desktop
