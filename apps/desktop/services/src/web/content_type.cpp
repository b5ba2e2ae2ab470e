/*
 * Picks a Content-Type by looking a file name's extension up in a fixed table, and tells from such
 * a type whether the bytes are already packed. The two functions share no state and meet only in
 * the type text, so a type added to the table may also need a place in is_compressed_type.
 */
#include "web/content_type.hpp"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace qm_desktop::web {

namespace {

// The keys are lower case and carry no dot, because the lookup lowers the extension and compares
// it exactly.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> types = {{
    {"css", "text/css; charset=utf-8"},
    {"gif", "image/gif"},
    {"htm", "text/html; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"map", "application/json"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"ogg", "audio/ogg"},
    {"otf", "font/otf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"woff2", "font/woff2"},
}};

}  // namespace

std::string_view content_type_for(std::string_view file_name) {
  const auto slash = file_name.find_last_of('/');
  // Cutting the folders off first keeps a dot in a folder name from counting: "v1.2/readme" has no
  // extension.
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const auto dot = file_name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Just the last dot counts, so "app.min.JS" gives "JS", then "js"; a name ending in a dot gives
  // an empty extension, which matches no entry.
  std::string ext(file_name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "woff") return "font/woff";
  for (const auto& [e, type] : types)
    if (e == ext) return type;
  return "application/octet-stream";
}

bool is_compressed_type(std::string_view content_type) {
  // SVG is text, so it is the one image type still worth compressing.
  return (content_type.starts_with("image/") && content_type != "image/svg+xml") ||
         content_type.starts_with("video/") || content_type.starts_with("audio/") ||
         content_type == "font/woff2" || content_type == "font/woff";
}

}  // namespace qm_desktop::web
