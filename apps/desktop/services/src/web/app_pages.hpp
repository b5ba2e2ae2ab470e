// The app origin: the front end's files from the carried table, each with its type and the
// content policy.
#pragma once

#include <string_view>

#include "web/frontend_table.hpp"
#include "web/web_response.hpp"

namespace qm_desktop::web {

WebResponse serve_app_page(const FrontendTable& table, std::string_view url);

}  // namespace qm_desktop::web
