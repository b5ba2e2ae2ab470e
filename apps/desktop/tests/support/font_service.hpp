// A web font service on 127.0.0.1 for the font tests: one family at weight 400, answered with a
// font file of this computer, and the tool layer's font service pointed at it.
#pragma once

#include <filesystem>
#include <string>

#include "qm/mcp/tools/fonts/web_font_library.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"

namespace qm_desktop::testing {

inline void serve_web_font(LocalSite& site, const std::string& family, const std::string& file_name,
                           const std::filesystem::path& font) {
  const std::string prefix = site.url("/files/");
  write_file(site.folder() / "css2", "@font-face {\n  font-family: '" + family +
                                         "';\n  font-style: normal;\n  font-weight: 400;\n"
                                         "  src: url(" +
                                         prefix + file_name + ") format('truetype');\n}\n");
  write_file(site.folder() / "files" / file_name, read_file(font));
  qm_mcp::fonts::set_web_font_service(site.url("/metadata/fonts"), site.url("/css2"), prefix,
                                      false);
}

}  // namespace qm_desktop::testing
