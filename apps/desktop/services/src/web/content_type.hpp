// The Content-Type the program answers for a file, from its name's extension.
#pragma once

#include <string_view>

namespace qm_desktop::web {

// "application/octet-stream" for an extension it doesn't know. Texts carry "; charset=utf-8".
std::string_view content_type_for(std::string_view file_name);

// Whether a file of that type is already compressed (pictures, video, fonts), so a second
// compression gains nothing.
bool is_compressed_type(std::string_view content_type);

}  // namespace qm_desktop::web
