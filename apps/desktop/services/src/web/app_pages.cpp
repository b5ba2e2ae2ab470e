/*
 * Answers a request for one of the front end's pages out of the table, without touching the disk
 * paths a URL might name. The URL must have the app scheme and host before its path is looked up,
 * and every answer, errors included, leaves through with_policy so that none lacks the security
 * headers.
 */
#include "web/app_pages.hpp"

#include "web/origins.hpp"

namespace qm_desktop::web {

namespace {

WebResponse with_policy(const FrontendTable& table, WebResponse r) {
  r.headers.emplace_back("Content-Type", r.content_type);
  r.headers.emplace_back("Content-Security-Policy", page_policy(table.script_hashes()));
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
  // Keeps the browser to the declared type, so a wrong type in the table shows up as a page that
  // fails to load.
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

WebResponse not_found(const FrontendTable& table, std::string text) {
  return with_policy(table, WebResponse{404, "text/plain; charset=utf-8", std::move(text), {}, {}});
}

}  // namespace

WebResponse serve_app_page(const FrontendTable& table, std::string_view url) {
  auto parts = split_url(url);
  if (!parts || parts->scheme != app_scheme || parts->host != "app")
    return not_found(table, "no such page");
  // Both "" and "/" become "/index.html"; other paths must match a table entry.
  std::string path = parts->path.empty() || parts->path == "/" ? "/index.html" : parts->path;
  const auto* entry = table.find(path);
  if (!entry) return not_found(table, "no such page: " + path);
  auto bytes = table.contents(*entry);
  if (!bytes)
    return with_policy(
        table, WebResponse{500, "text/plain; charset=utf-8", "the page doesn't unpack", {}, {}});
  return with_policy(table,
                     WebResponse{200, std::string(entry->content_type), std::move(*bytes), {}, {}});
}

}  // namespace qm_desktop::web
