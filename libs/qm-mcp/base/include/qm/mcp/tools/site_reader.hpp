// The reader of a web site's brand that `brand_kit_from_website` uses: the programs' own
// (qm/ai/site_brand.hpp) unless a test sets another.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::brand_kits {

// Reads the site at `url`, saving the logos it fetches into `folder`, and answers
// {"name", "website", "colors", "primary", "accent", "background", "text", "fonts", "logos",
// "logo_mark", "description"} (colour roles and texts may be null) and, when the page could be
// read but not drawn, "note" saying why; or the reason it couldn't be read.
using SiteReader =
    std::function<Answer(const std::string& url, const std::filesystem::path& folder)>;

// Sets the process's reader; an empty one puts the programs' own back.
void set_site_reader(SiteReader reader);

}  // namespace qm_mcp::brand_kits
