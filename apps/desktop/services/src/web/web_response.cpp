/*
 * Finds response headers, splits request addresses and names status codes for the scheme handlers'
 * answers.
 */
#include "web/web_response.hpp"

#include <strings.h>

namespace qm_desktop::web {

const std::string* WebResponse::header(std::string_view name) const {
  // The lengths are compared first because strncasecmp looks at no more than k.size() characters;
  // the first match wins.
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && ::strncasecmp(k.data(), name.data(), k.size()) == 0) return &v;
  return nullptr;
}

std::optional<UrlParts> split_url(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts out;
  out.scheme = std::string(url.substr(0, colon));
  auto rest = url.substr(colon + 3);
  const auto end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  const auto slash = rest.find('/');
  // Without a slash the count is npos, and substr takes the whole rest as the host.
  out.host = std::string(rest.substr(0, slash));
  out.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  return out;
}

std::string_view status_text(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 500:
      return "Internal Server Error";
    default:
      // A status not listed here has an empty phrase.
      return "";
  }
}

}  // namespace qm_desktop::web
