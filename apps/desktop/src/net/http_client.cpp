/*
 * Fetches an http or https address with libcurl and returns the whole answer in memory. `get`
 * follows redirects itself, running one_request for each hop under a single deadline. When the
 * request is limited to public addresses, each hop looks up the host, judges the addresses and
 * pins curl to one of them, so curl makes no lookup of its own. The curl callbacks share a
 * Transfer with one_request, which is how the size limit, progress and cancelling reach a running
 * transfer.
 */
#include "net/http_client.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

#include "qm/mcp/tools/media/address_rules.hpp"

namespace qm_desktop::net {

namespace {

// An answer that stands in for a DNS lookup: `judged` goes through the address check, and
// `reached` is the address the connection is pinned to.
struct ServedName {
  std::string judged;
  std::string reached;
};
std::mutex served_lock;
std::map<std::string, ServedName> served;

// Returns a copy, so the result stays valid after the lock is released even if the table is
// cleared.
std::optional<ServedName> served_as(const std::string& host) {
  std::lock_guard hold(served_lock);
  if (auto it = served.find(host); it != served.end()) return it->second;
  return std::nullopt;
}

void global_init() {
  static std::once_flag once;
  // curl's global setup has to finish before handles are used; call_once makes other first callers
  // wait for it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme;
  std::string host;  // IPv6 literals without their brackets
  long port = 0;
};

std::expected<UrlParts, HttpError> url_parts(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  const auto bad = [&](std::string why) {
    return std::unexpected(HttpError{HttpError::Kind::bad_address,
                                     fmt::format("\"{}\" isn't a web address ({})", url, why)});
  };
  if (!u) return bad("out of memory");
  if (const CURLUcode code = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK)
    return bad(curl_url_strerror(code));
  UrlParts out;
  char* part = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK) out.scheme = part;
  // curl allocates each part, so it is copied and then freed before the pointer is used again. The
  // pointer is still null if the part could not be read, which curl_free accepts.
  curl_free(part);
  part = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) out.host = part;
  curl_free(part);
  part = nullptr;
  // With this flag an address without a port gets its scheme's default, such as 443 for https, so
  // the pin can name a port.
  if (curl_url_get(u.get(), CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK)
    out.port = std::strtol(part, nullptr, 10);
  curl_free(part);
  if (out.scheme != "http" && out.scheme != "https") return bad("only http and https are fetched");
  // "[::1]" becomes "::1", the form that the lookup takes; `pinned` puts the brackets back where
  // they are needed.
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = out.host.substr(1, out.host.size() - 2);
  if (out.host.empty()) return bad("it names no host");
  return out;
}

std::unexpected<HttpError> refused() {
  return std::unexpected(HttpError{HttpError::Kind::refused, k_refused_text});
}

// Looks the host up once; every address must be public. Answers the "host:port:address" pin.
std::expected<std::string, HttpError> pinned(const UrlParts& parts) {
  // The tool server's name rules read the host of an https address.
  const std::string bracketed =
      parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
  // The name is judged before any lookup, so a host refused here causes no DNS query.
  if (qm_mcp::fetch::is_local_address("https://" + bracketed + "/")) return refused();
  std::vector<std::string> addresses;
  std::string reached;
  if (auto s = served_as(parts.host)) {
    addresses.push_back(s->judged);
    reached = s->reached;
  } else {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Asking for one socket type keeps the same address from being listed once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int code = ::getaddrinfo(parts.host.c_str(), nullptr, &hints, &found); code != 0)
      return std::unexpected(HttpError{
          HttpError::Kind::failed,
          fmt::format("couldn't find the server {} ({})", parts.host, ::gai_strerror(code))});
    for (const addrinfo* a = found; a; a = a->ai_next) {
      char text[INET6_ADDRSTRLEN] = {};
      const void* bytes = nullptr;
      if (a->ai_family == AF_INET)
        bytes = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
      if (a->ai_family == AF_INET6)
        bytes = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
      if (bytes && ::inet_ntop(a->ai_family, bytes, text, sizeof text)) addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    if (addresses.empty())
      return std::unexpected(HttpError{HttpError::Kind::failed,
                                       fmt::format("couldn't find the server {}", parts.host)});
    reached = addresses.front();
  }
  // One refused address rejects the host, even when the address to be reached would pass.
  for (const std::string& a : addresses)
    if (qm_mcp::fetch::is_refused_ip(a)) return refused();
  // Colons separate the fields of the pin, so an IPv6 address needs brackets there.
  if (reached.find(':') != std::string::npos) reached = "[" + reached + "]";
  return fmt::format("{}:{}:{}", bracketed, parts.port, reached);
}

// State of one transfer, handed to the callbacks by pointer. It has to live until
// curl_easy_perform returns; `request` and `handle` are borrowed.
struct Transfer {
  const Request* request = nullptr;
  std::string body;
  std::uint64_t total = 0;
  bool too_big = false;
  CURL* handle = nullptr;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // A chunk that would pass the limit is dropped whole. With a limit of 1000 and 900 bytes held,
  // 100 more fit, while 101 set `too_big`; returning 0 then makes curl stop.
  if (t->body.size() + n > t->request->max_bytes) {
    t->too_big = true;
    return 0;
  }
  t->body.append(data, n);
  // The length is asked for until a positive one is known. Without one `total` stays 0, and the
  // progress callback gets 0 as the total.
  if (t->total == 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0)
      t->total = static_cast<std::uint64_t>(length);
  }
  if (t->request->progress) t->request->progress(t->body.size(), t->total);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<Transfer*>(user);
  // A nonzero answer makes curl abort with CURLE_ABORTED_BY_CALLBACK, which one_request reports as
  // cancelled.
  return t->request->cancel && t->request->cancel->load() ? 1 : 0;
}

struct OneAnswer {
  Response response;
  std::string redirect;
};

std::expected<OneAnswer, HttpError> one_request(const Request& request, const std::string& url,
                                                std::chrono::steady_clock::time_point deadline) {
  auto parts = url_parts(url);
  if (!parts) return std::unexpected(parts.error());
  std::optional<std::string> pin;
  if (request.reach == Reach::public_only) {
    auto p = pinned(*parts);
    if (!p) return std::unexpected(p.error());
    pin = std::move(*p);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // curl takes a timeout of 0 as no limit, so time that has run out must end the request here. The
  // lookup above counts against the deadline too.
  if (left.count() <= 0)
    return std::unexpected(HttpError{HttpError::Kind::failed, "the request timed out"});

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
  if (!h) return std::unexpected(HttpError{HttpError::Kind::failed, "couldn't start a request"});
  Transfer t;
  t.request = &request;
  t.handle = h.get();
  char error[CURL_ERROR_SIZE] = {};
  curl_slist* resolve = nullptr;
  if (pin) resolve = curl_slist_append(nullptr, pin->c_str());
  // curl keeps the pointer to this list without copying the entries, so the holder has to outlive
  // the transfer; the same goes for the header list below.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve_hold(resolve,
                                                                           &curl_slist_free_all);
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are left to `get`, so each new target passes the scheme check and, when required,
  // the address check before it is contacted.
  curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals, which are unsuitable for timeouts in a program with several
  // threads.
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(h.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);
  // curl calls the progress callback only with this option at 0; otherwise a cancel would go
  // unnoticed.
  curl_easy_setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h.get(), CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h.get(), CURLOPT_USERAGENT, "Quillmont");
  curl_easy_setopt(h.get(), CURLOPT_ACCEPT_ENCODING, "");
  curl_slist* extra = nullptr;
  for (const auto& line : request.headers) extra = curl_slist_append(extra, line.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> extra_hold(extra, &curl_slist_free_all);
  if (extra) curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, extra);
  if (pin) {
    curl_easy_setopt(h.get(), CURLOPT_RESOLVE, resolve);
    // A proxy would make its own lookup and undo the pin.
    curl_easy_setopt(h.get(), CURLOPT_PROXY, "");
  }
  const CURLcode code = curl_easy_perform(h.get());
  // Tested before the curl code, because the refused chunk also makes curl report a write error,
  // which would hide the real cause.
  if (t.too_big)
    return std::unexpected(HttpError{
        HttpError::Kind::too_big,
        fmt::format("the answer is larger than {} bytes", request.max_bytes)});
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return std::unexpected(HttpError{HttpError::Kind::cancelled, "cancelled"});
  if (code != CURLE_OK)
    return std::unexpected(HttpError{HttpError::Kind::failed,
                                     error[0] ? std::string(error) : curl_easy_strerror(code)});
  OneAnswer out;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &out.response.status);
  // The strings read here and for the redirect belong to the handle: they are copied while it
  // lives and must not be freed.
  char* type = nullptr;
  if (curl_easy_getinfo(h.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    out.response.content_type = type;
  char* next = nullptr;
  if (curl_easy_getinfo(h.get(), CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next)
    out.redirect = next;
  out.response.body = std::move(t.body);
  out.response.url = url;
  return out;
}

}  // namespace

std::expected<Response, HttpError> get(const Request& request) {
  global_init();
  // The deadline covers all hops together: with a 10 second timeout, a first hop of 4 seconds
  // leaves about 6 for the rest.
  const auto deadline = std::chrono::steady_clock::now() + request.timeout;
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    auto answer = one_request(request, url, deadline);
    if (!answer) return std::unexpected(answer.error());
    const long status = answer->response.status;
    const bool redirect = status >= 300 && status < 400 && !answer->redirect.empty();
    // A request with its own headers gets the redirect answer back as it is, so those headers are
    // not sent on to another address.
    if (!redirect || !request.headers.empty()) return std::move(answer->response);
    // `hop` counts the redirects already followed: a limit of 3 follows three and fails on the
    // fourth, and a limit of 0 fails on the first.
    if (hop >= request.max_redirects)
      return std::unexpected(HttpError{HttpError::Kind::failed, "too many redirects"});
    url = std::move(answer->redirect);
  }
}

namespace testing {
void serve_name(const std::string& name, const std::string& judged, const std::string& reached) {
  std::lock_guard hold(served_lock);
  // A second call for the same name replaces the earlier entry.
  served[name] = ServedName{judged, reached};
}
void clear_served_names() {
  std::lock_guard hold(served_lock);
  served.clear();
}
}  // namespace testing

}  // namespace qm_desktop::net
