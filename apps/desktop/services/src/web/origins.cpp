/*
 * Tells the program's own pages from others by their address and builds the content policy sent
 * with them. page_refusal puts the view's origin before the page's address and gives a reason
 * text, or none when the request may go on. page_policy extends the fixed text of content_policy
 * with script hashes.
 */
#include "web/origins.hpp"

#include <string>

namespace qm_desktop::web {

bool on_app_origin(std::string_view url) {
  return url.starts_with(app_origin) &&
         (url.size() == app_origin.size() || url[app_origin.size()] == '/');
}

std::optional<std::string> page_refusal(bool from_our_view, std::string_view page_url) {
  if (!from_our_view) return "the request didn't come from one of the program's windows";
  if (!on_app_origin(page_url))
    return "the requesting page (" + std::string(page_url) + ") isn't one of the program's";
  return std::nullopt;
}

std::string_view content_policy() {
  // Built on the first call and kept for the whole run, which keeps the returned view valid.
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

std::string page_policy(std::span<const std::string_view> script_hashes) {
  std::string policy(content_policy());
  // With no script-src in the policy, default-src 'self' governs the scripts.
  if (script_hashes.empty()) return policy;
  // A script-src replaces default-src for scripts, so 'self' has to be named again or the page's
  // own script files would be blocked.
  policy += "; script-src 'self'";
  for (const auto hash : script_hashes) {
    // Only the hash forms the build writes; anything else would widen the policy.
    const bool plain = hash.starts_with("sha256-") && hash.size() > 7 &&
                       hash.substr(7).find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
                           std::string_view::npos;
    if (plain) policy += " '" + std::string(hash) + "'";
  }
  return policy;
}

}  // namespace qm_desktop::web
