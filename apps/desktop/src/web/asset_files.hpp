// The asset protocol: local files inside the asset scope, refused (403, with the reason in the
// log) everywhere else.
#pragma once

#include <string_view>

#include "web/asset_scope.hpp"
#include "web/web_response.hpp"

namespace qm_desktop::web {

WebResponse serve_asset(const AssetScope& scope, std::string_view url);

}  // namespace qm_desktop::web
