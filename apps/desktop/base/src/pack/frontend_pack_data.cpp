#include "pack/frontend_pack_data.hpp"

#include "qm/embed/frontend.hpp"

namespace qm_desktop {

std::string_view frontend_pack_bytes() { return qm_embed::frontend::pack(); }

}  // namespace qm_desktop
