/*
 * Builds asset errors from a plain text or from a system code and its message.
 */
#include "qm/library/assets/error.hpp"

namespace qm_library::assets {

AssetError AssetError::message(std::string text) { return {Kind::message, std::move(text), {}}; }

AssetError AssetError::io(std::error_code code) { return {Kind::io, code.message(), code}; }

}  // namespace qm_library::assets
