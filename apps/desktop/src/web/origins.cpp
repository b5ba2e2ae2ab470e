/*
 * Builds the page's content security policy from the scheme and origin constants, allowing each
 * source only for the kinds of content that need it.
 */
#include "web/origins.hpp"

#include <string>

namespace qm_desktop::web {

std::string_view content_policy() {
  // Built once on the first call; being static, it keeps the returned view valid.
  static const std::string policy = [] {
    const std::string bridge = std::string(bridge_scheme) + ": " + std::string(bridge_http_origin);
    const std::string asset = std::string(asset_scheme) + ": " + std::string(asset_http_origin);
    return "default-src 'self'; connect-src 'self' " + bridge +
           "; style-src 'self' 'unsafe-inline'; font-src 'self' data: " + asset +
           "; img-src 'self' data: blob: " + asset + " " + std::string(stock_picture_origin) +
           "; media-src 'self' " + asset + "; frame-src 'self' " + asset;
  }();
  return policy;
}

}  // namespace qm_desktop::web
