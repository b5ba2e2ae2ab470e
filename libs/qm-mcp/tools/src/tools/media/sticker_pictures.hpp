// Sticker clips point at pictures in the stickers folder (in the cache): each used sticker's
// picture is written there when the sticker is added and again before a project using it is
// drawn, and no other.
#pragma once

#include <expected>
#include <string>

#include "qm/core/model/project/project.hpp"

namespace qm_mcp::stickers {

std::expected<void, std::string> put_pictures(const qm_core::model::project::Project& project);

}  // namespace qm_mcp::stickers
