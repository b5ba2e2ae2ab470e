// The asset protocol: local files inside the asset scope, for the program's own pages only;
// refused (403, with the reason in the log) everywhere else.
#pragma once

#include <string>
#include <string_view>

#include "web/asset_scope.hpp"
#include "web/web_response.hpp"

namespace qm_desktop::web {

// `from_our_view` and `page_url` say who asks: whether the web view is one the program made for
// its pages, and the address it shows.
WebResponse serve_asset(const AssetScope& scope, std::string_view url, bool from_our_view,
                        std::string_view page_url);

}  // namespace qm_desktop::web
