// What one of the program's URI schemes answers a request with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm_desktop::web {

struct WebResponse {
  int status = 200;
  std::string content_type;  // also sent as an explicit header: fetch() sees no other
  std::string body;
  std::optional<std::filesystem::path> file;  // served from disk in place of `body`
  std::vector<std::pair<std::string, std::string>> headers;

  const std::string* header(std::string_view name) const;
};

// A URL's parts: "scheme://host/path?query#fragment" (path kept percent-encoded).
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;
};
std::optional<UrlParts> split_url(std::string_view url);

// The reason phrase of a status.
std::string_view status_text(int status);

}  // namespace qm_desktop::web
