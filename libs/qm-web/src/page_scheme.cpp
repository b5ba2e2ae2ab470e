/*
 * Serves the page its files and takes its finished canvas frames, through two URI schemes
 * registered on a private WebKit context. A "qm-page" request is mapped by `page_file_for` to a
 * file in one of three folders, or refused, and answered with the content policy attached. A
 * "qm-frame" request carries raw pixels, which go into a pooled buffer and on to the shared
 * `FrameCell` with the flags from its address. `isolated_context` ties handlers and state together
 * and sends other network traffic to a dead proxy, while `keep_page_at_home` holds back
 * navigation, new windows and permission requests on a view.
 */
#include "page_scheme.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qm_web {

namespace fs = std::filesystem;

namespace {

// Everything the page may reach is its own scheme, inline code and data it makes itself; the
// frame scheme only takes posted canvas frames.
constexpr const char* kPolicy =
    "default-src 'none'; script-src qm-page: 'unsafe-inline' 'unsafe-eval' blob:; "
    "style-src qm-page: 'unsafe-inline'; img-src qm-page: data: blob:; font-src qm-page: data:; "
    "media-src qm-page: data: blob:; connect-src qm-page: qm-frame: data: blob:; "
    "worker-src qm-page: blob:; frame-src 'none'; object-src 'none'; form-action 'none'; base-uri "
    "'none'";

// Goes by the extension alone and is case-sensitive, so "A.PNG" gets the general binary type, as
// does any extension not listed.
const char* content_type(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".otf") return "font/otf";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".webm") return "video/webm";
  if (ext == ".mp4") return "video/mp4";
  return "application/octet-stream";
}

// True only for something strictly below `folder`. Both paths are resolved first, so ".." and
// symbolic links are judged by where they really lead, and a path that doesn't exist is refused.
// Whole components are compared, not characters: "/r/page-2/a.js" is not inside "/r/page", though
// the text starts the same. The folder itself gives false, because nothing of `real` is left over.
bool inside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path real = fs::canonical(file, ec);
  if (ec) return false;
  auto r = root.begin(), f = real.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == real.end() || *r != *f) return false;
  return f != real.end();
}

std::string percent_decoded(std::string_view text) {
  // Gives null for a broken escape or an encoded zero byte. That turns into an empty string, which
  // `page_file_for` refuses for want of a leading slash.
  char* d = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  if (!d) return {};
  std::string out(d);
  g_free(d);
  return out;
}

void finish_error(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers a request and drops every reference made on the way. The bytes are copied out of `body`,
// the stream keeps the bytes alive and the response keeps the stream, so each can be released once
// it is handed on. The headers are the exception: the response takes them over, so freeing them
// here would free them twice.
void reply(WebKitURISchemeRequest* request, std::string body, const char* type, bool any_origin) {
  const gsize size = body.size();
  GBytes* bytes = g_bytes_new(body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
  // The page and the frame scheme are different origins, so without this header the page's `fetch`
  // of a posted frame would be rejected.
  if (any_origin) soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto& folders = **static_cast<std::shared_ptr<PageFolders>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto file = page_file_for(folders, path ? path : "");
  if (!file) return finish_error(request, "the page may only load files of its own folder");
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // This tests the opening of the file. An empty file marks `text` as failed, not `in`, so it is
  // still served, with an empty body.
  if (!in) return finish_error(request, "the file can't be read");
  reply(request, std::move(text).str(), content_type(*file), false);
}

void serve_frame(WebKitURISchemeRequest* request, gpointer data) {
  auto& cell = **static_cast<std::shared_ptr<FrameCell>*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    // Straight into a frame-sized buffer; anything past the frame's size is only counted.
    PostedFrame f;
    f.bytes = PooledBytes(cell.pool(), cell.pool()->take());
    std::vector<std::uint8_t>& into = f.bytes.bytes();
    GError* error = nullptr;
    gsize got = 0;
    bool ok = g_input_stream_read_all(body, into.data(), into.size(), &got, nullptr, &error);
    f.sent = got;
    // Only a full buffer can have more behind it; a shorter body has already ended and `sent` is
    // its true length. If the buffer holds 8294400 bytes and the page posts 8294404, the loop adds
    // the last 4, and `sent` differs from the buffer's size.
    if (ok && got == into.size()) {
      std::uint8_t rest[4096];
      for (gssize n = 1; ok && n > 0;) {
        n = g_input_stream_read(body, rest, sizeof rest, nullptr, &error);
        ok = n >= 0;
        // A failed read gives -1, which would become a huge count if converted to `size_t`
        // unclamped.
        f.sent += std::size_t(std::max<gssize>(n, 0));
      }
    }
    if (error) g_error_free(error);
    g_object_unref(body);
    // A body that broke off is not put into the cell, whereas one of the wrong length is, with
    // `sent` telling the difference.
    if (ok) {
      read_frame_flags(uri ? uri : "", f.premultiplied, f.bottom_up);
      cell.put(std::move(f));
    }
  }
  reply(request, {}, "text/plain", true);
}

}  // namespace

// Both flags are cleared first, so an address without a query means straight alpha, top row first.
// Items must match exactly: "?premultiplied=1&bottom=0" sets only the first flag, and unknown
// items are passed over.
void read_frame_flags(std::string_view address, bool& premultiplied, bool& bottom_up) {
  premultiplied = bottom_up = false;
  const std::size_t q = address.find('?');
  if (q == std::string_view::npos) return;
  std::string_view query = address.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    if (item == "premultiplied=1") premultiplied = true;
    if (item == "bottom=1") bottom_up = true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

// Decoding comes before any check, so an escaped "%2e%2e" is judged as the ".." it stands for. The
// prefix picks the folder and is cut off, and the result must lie in that same folder:
// "/lib/../x.js" is looked up as "../x.js" in the library and refused, even if the file exists.
std::optional<fs::path> page_file_for(const PageFolders& folders, std::string_view path) {
  const std::string decoded = percent_decoded(path);
  std::string_view rest = decoded;
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  rest.remove_prefix(1);
  if (rest.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path folder = folders.page;
  if (rest.starts_with("lib/")) {
    folder = folders.library;
    rest.remove_prefix(4);
  } else if (rest.starts_with("code/pictures/")) {
    folder = folders.pictures;
    rest.remove_prefix(14);
  }
  // If `rest` is itself absolute, as from "//etc/x", joining discards `folder` altogether; the
  // check below is what refuses that.
  const fs::path file = folder / fs::path(rest);
  if (!inside(file, folder)) return std::nullopt;
  std::error_code ec;
  // Folders pass the check above but have no contents to serve.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

// The caller owns the returned context. Each scheme gets its own `shared_ptr` on the heap, because
// a C callback can carry only a plain pointer; WebKit runs the matching deleter when it drops the
// handler, so folders and cell live at least as long as requests can arrive.
WebKitWebContext* isolated_context(std::shared_ptr<FrameCell> cell,
                                   std::shared_ptr<PageFolders> folders) {
  // Ephemeral, so cookies, storage and caches are not written to disk and one context leaves
  // nothing for the next.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  // WebKit's own memory limit is left off: it misreads a busy process (see page_memory.hpp). The
  // render watches the page's web process itself.
  // No address outside the page's own schemes is ever fetched: the proxy goes nowhere.
  WebKitNetworkProxySettings* proxy =
      webkit_network_proxy_settings_new("http://0.0.0.0:9", nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         proxy);
  webkit_network_proxy_settings_free(proxy);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      context, "qm-page", serve_page, new std::shared_ptr<PageFolders>(std::move(folders)),
      [](gpointer p) { delete static_cast<std::shared_ptr<PageFolders>*>(p); });
  webkit_web_context_register_uri_scheme(
      context, "qm-frame", serve_frame, new std::shared_ptr<FrameCell>(std::move(cell)),
      [](gpointer p) { delete static_cast<std::shared_ptr<FrameCell>*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "qm-page");
  webkit_security_manager_register_uri_scheme_as_secure(security, "qm-frame");
  // Lets a page from "qm-page" make cross-origin requests to this scheme, which `__qmGrab` depends
  // on when it posts a frame.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "qm-frame");
  return context;
}

void keep_page_at_home(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) -> gboolean {
                     // FALSE leaves the decision to WebKit. It also has to come first, because a
                     // response decision is not the navigation kind the cast below expects.
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                     const char* uri = webkit_uri_request_get_uri(request);
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
                         std::string_view(uri).starts_with("qm-page://layer/"))
                       return FALSE;
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   nullptr);
  // The page's own pop-ups and permission asks are refused.
  g_signal_connect(
      view, "permission-request",
      G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
        webkit_permission_request_deny(request);
        return TRUE;
      }),
      nullptr);
}

}  // namespace qm_web
