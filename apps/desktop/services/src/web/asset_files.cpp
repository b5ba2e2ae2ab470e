/*
 * Turns an asset URL into a response that names a local file. The asking page is checked first,
 * then the address, then the scope, so a page that isn't allowed gets its refusal before the disk
 * is consulted.
 */
#include "web/asset_files.hpp"

#include <cstdio>

#include "web/content_type.hpp"
#include "web/origins.hpp"

namespace qm_desktop::web {

namespace {

WebResponse refused(int status, const std::string& reason) {
  // The page gets only the status and its standard text; the detailed reason goes to stderr.
  WebResponse r{status, "text/plain; charset=utf-8", std::string(status_text(status)), {}, {}};
  r.headers.emplace_back("Content-Type", r.content_type);
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
  std::fprintf(stderr, "[asset] refused: %s\n", reason.c_str());
  return r;
}

}  // namespace

WebResponse serve_asset(const AssetScope& scope, std::string_view url, bool from_our_view,
                        std::string_view page_url) {
  if (auto refusal = page_refusal(from_our_view, page_url))
    return refused(403, std::string(url) + ": " + *refusal);
  auto parts = split_url(url);
  if (!parts || parts->scheme != asset_scheme || parts->host != "localhost")
    return refused(403, "not an asset address: " + std::string(url));
  auto file = scope.resolve(parts->path);
  if (!file) return refused(file.error().status, file.error().reason);
  WebResponse r;
  r.content_type = std::string(content_type_for(file->filename().string()));
  // Hands over the resolved path, not the one asked for; the contents aren't read here.
  r.file = *file;
  r.headers.emplace_back("Content-Type", r.content_type);
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
  return r;
}

}  // namespace qm_desktop::web
