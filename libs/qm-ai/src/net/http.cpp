/*
 * Sends single HTTP requests through libcurl and holds the helpers around that: host checks, a
 * reader for event streams and private temporary folders. send() refuses bad headers and addresses
 * before it opens the output file or starts the transfer, then lets libcurl drive the callbacks,
 * which share one Transfer and record there why they stopped. After a failed transfer curl_error()
 * reads those flags first, since libcurl's own code only says that a callback gave up. An HTTP
 * error status is still a Reply, and redirects are reported, not followed.
 */
#include "qm/ai/http.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "qm/ai/address_rules.hpp"

namespace qm_ai::http {

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What send() and the callbacks share for one transfer. The descriptor has no destructor to close
// it, so each return from send() after the open has to do that. `received` counts the bytes handed
// to on_write, which libcurl has already decompressed.
struct Transfer {
  const Hooks* hooks = nullptr;
  std::uint64_t limit = 0;
  std::uint64_t received = 0;
  std::string body;
  int fd = -1;
  bool too_large = false;
  bool stopped = false;
  bool write_failed = false;
  int write_errno = 0;
};

bool cancelled(const Transfer& t) {
  return t.hooks->cancel && t.hooks->cancel->load(std::memory_order_relaxed);
}

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error, so
// every refusal sets a flag first for curl_error() to read. A piece goes to on_data and then to
// the file, as far as they are there; it's kept in `body` only when there is neither.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (cancelled(t)) {
    t.stopped = true;
    return 0;
  }
  // Checked before anything is delivered: with a limit of 100 and 90 received, a piece of 20 is
  // refused whole, so neither the hook nor the file gets more than the limit.
  if (t.received + n > t.limit) {
    t.too_large = true;
    return 0;
  }
  t.received += n;
  const std::string_view piece(data, n);
  if (t.hooks->on_data && !t.hooks->on_data(piece)) {
    t.stopped = true;
    return 0;
  }
  if (t.fd >= 0) {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(t.fd, data + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        t.write_failed = true;
        t.write_errno = errno;
        return 0;
      }
      done += static_cast<std::size_t>(w);
    }
  } else if (!t.hooks->on_data) {
    t.body.append(piece);
  }
  return n;
}

// libcurl calls this even while no bytes arrive, which is how a cancel gets noticed on a stalled
// server. A non-zero return aborts the transfer.
int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (cancelled(t)) {
    t.stopped = true;
    return 1;
  }
  if (t.hooks->on_progress)
    t.hooks->on_progress(static_cast<std::uint64_t>(now < 0 ? 0 : now),
                         static_cast<std::uint64_t>(total < 0 ? 0 : total));
  return 0;
}

std::string seconds_text(std::chrono::milliseconds ms) {
  const auto n = ms.count();
  if (n % 1000 == 0) return fmt::format("{}", n / 1000);
  return fmt::format("{:.1f}", static_cast<double>(n) / 1000.0);
}

// The order matters: a stopped, oversized or unsaved answer can reach libcurl as a plain write
// error, so the flags are consulted before its code. The numeric code is attached only to the
// errors chosen by the switch.
Error curl_error(CURLcode code, const char* buffer, const Transfer& t, const Limits& limits) {
  if (t.stopped || code == CURLE_ABORTED_BY_CALLBACK)
    return {ErrorKind::Cancelled, "the request was stopped"};
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return {ErrorKind::TooLarge,
            fmt::format("the answer was larger than {} bytes", limits.max_reply_bytes)};
  if (t.write_failed)
    return {ErrorKind::Failed,
            "couldn't save the answer: " + std::generic_category().message(t.write_errno)};
  const std::string detail = buffer[0] ? std::string(buffer) : curl_easy_strerror(code);
  const int n = static_cast<int>(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {ErrorKind::TimedOut,
              fmt::format("no complete answer within {} seconds", seconds_text(limits.max_time)),
              n};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return {ErrorKind::Unreachable, detail, n};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return {ErrorKind::Refused, detail, n};
    default:
      return {ErrorKind::Failed, detail, n};
  }
}

// Owns the handle and what is attached to it, which covers send()'s early returns. libcurl keeps
// only a pointer to the header list, so the list has to live until the transfer is over.
struct Easy {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  ~Easy() {
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
};

struct UrlParts {
  std::string host;  // IPv6 literals without their brackets
  long port = 0;
};

// Splits with libcurl's own parser, so that the host being judged is the host libcurl reads. With
// no port written, CURLU_DEFAULT_PORT fills in the scheme's own, 443 for https.
std::expected<UrlParts, Error> url_parts(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  const auto bad = [&](std::string why) {
    return std::unexpected(
        Error{ErrorKind::Refused, fmt::format("\"{}\" isn't a web address ({})", url, why)});
  };
  if (!u) return bad("out of memory");
  if (const CURLUcode code = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0);
      code != CURLUE_OK)
    return bad(curl_url_strerror(code));
  UrlParts out;
  char* part = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) out.host = part;
  curl_free(part);
  part = nullptr;
  if (curl_url_get(u.get(), CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK)
    out.port = std::strtol(part, nullptr, 10);
  curl_free(part);
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = out.host.substr(1, out.host.size() - 2);
  if (out.host.empty()) return bad("it names no host");
  return out;
}

// The "--connect-to" pin of a public-only request: the connection goes to the judged address
// whatever host and port libcurl reads from the address.
std::expected<std::string, Error> pinned_connection(const std::string& url) {
  auto parts = url_parts(url);
  if (!parts) return std::unexpected(parts.error());
  auto judged = public_host_address(parts->host);
  if (!judged)
    return std::unexpected(
        Error{judged.error().local ? ErrorKind::LocalAddress : ErrorKind::Unreachable,
              std::move(judged.error().message)});
  std::string reached = std::move(*judged);
  if (reached.find(':') != std::string::npos) reached = "[" + reached + "]";
  // The two empty fields at the front match any host and port, so a judged address A and port 443
  // give "::A:443". Only the connection is steered: the Host header and the certificate check
  // still use the name in the URL.
  return fmt::format("::{}:{}", reached, parts->port);
}

}  // namespace

std::string status_error_text(unsigned status) {
  return fmt::format("The requested URL returned error: {}", status);
}

// Tab and bytes from 0x80 up pass, so UTF-8 text is accepted, while CR and LF fail, as either
// could start another header. The cast matters where char is signed: 0xC3 would be negative there
// and fall below 0x20.
bool header_value_is_safe(std::string_view value) {
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
  }
  return true;
}

// The path, query and fragment are cut first, so an '@' inside them isn't taken for the end of a
// user name. From "u:p@host:8080" the last '@' leaves "host:8080" and the colon then leaves
// "host". Text without "://" gives an empty string.
std::string url_host(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    return std::string(
        rest.substr(1, close == std::string_view::npos ? rest.size() - 1 : close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

bool is_loopback_host(std::string_view host) {
  if (host.size() > 1 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  // An IPv4 address in dotted form whose first byte is 127.
  int parts = 0;
  std::size_t at = 0;
  unsigned first = 0;
  // The `<=` lets a trailing dot produce one more, empty part, which is refused; an empty host
  // fails in the same way.
  while (at <= host.size()) {
    const auto end = host.find('.', at);
    const std::string_view p =
        host.substr(at, end == std::string_view::npos ? host.size() - at : end - at);
    if (p.empty() || p.size() > 3) return false;
    unsigned v = 0;
    for (const char c : p) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 255) return false;
    if (parts == 0) first = v;
    ++parts;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return parts == 4 && first == 127;
}

std::expected<Reply, Error> send(const Request& request, const Hooks& hooks) {
  global_init();
  for (const auto& h : request.headers)
    if (!header_value_is_safe(h))
      return std::unexpected(
          Error{ErrorKind::Refused, "a header holds a line break or a control character"});
  if (!request.url.starts_with("http://") && !request.url.starts_with("https://"))
    return std::unexpected(Error{ErrorKind::Refused, "only http and https addresses are used"});
  if (!header_value_is_safe(request.url))
    return std::unexpected(Error{ErrorKind::Refused, "the address holds a control character"});
  if (request.https_only && !request.url.starts_with("https://"))
    return std::unexpected(Error{ErrorKind::Refused, "only https addresses are used"});
  if (auto parts = url_parts(request.url); !parts) return std::unexpected(parts.error());
  std::optional<std::string> pin;
  // The host is judged here and the result pinned, because a second lookup by libcurl could give a
  // different address from the judged one.
  if (request.reach == Reach::public_only) {
    auto p = pinned_connection(request.url);
    if (!p) return std::unexpected(p.error());
    pin = std::move(*p);
  }

  Easy e;
  if (!e.h) return std::unexpected(Error{ErrorKind::Failed, "couldn't start a request"});
  char error_buffer[CURL_ERROR_SIZE] = {0};
  Transfer t;
  t.hooks = &hooks;
  t.limit = request.limits.max_reply_bytes;

  if (request.output_file) {
    // A claimed file must already exist: it's emptied, and a symbolic link in its place is
    // refused. Otherwise the name must still be free, and the new file is open to its owner alone.
    t.fd =
        request.output_claimed
            ? ::open(request.output_file->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW)
            : ::open(request.output_file->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (t.fd < 0)
      return std::unexpected(Error{ErrorKind::Failed, "couldn't save the answer: " +
                                                          std::generic_category().message(errno)});
  }

  const bool loopback = is_loopback_host(url_host(request.url));
  curl_easy_setopt(e.h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, request.https_only ? "https" : "http,https");
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  // A redirect is handed back in reply.redirect instead, so the caller can send a fresh request
  // that passes all the checks above for the new address.
  curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_slist* connect_to = nullptr;
  if (pin) {
    connect_to = curl_slist_append(nullptr, pin->c_str());
    curl_easy_setopt(e.h, CURLOPT_CONNECT_TO, connect_to);
    // An empty proxy turns off every proxy variable as well.
    curl_easy_setopt(e.h, CURLOPT_PROXY, "");
  } else {
    curl_easy_setopt(e.h, CURLOPT_NOPROXY, loopback ? "*" : "localhost,127.0.0.1,::1");
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to_hold(connect_to,
                                                                              &curl_slist_free_all);
  if (const char* ca = std::getenv(k_ca_file_setting); ca && *ca)
    curl_easy_setopt(e.h, CURLOPT_CAINFO, ca);
  if (!request.user_agent.empty())
    curl_easy_setopt(e.h, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.limits.connect_timeout.count()));
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.max_time.count()));
  // This stops early when the server announces the size; the count in on_write catches answers
  // that announce none or grow when decompressed.
  curl_easy_setopt(e.h, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request.limits.max_reply_bytes));
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e.h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e.h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e.h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e.h, CURLOPT_ACCEPT_ENCODING, "");

  for (const auto& h : request.headers) e.headers = curl_slist_append(e.headers, h.c_str());
  // No "100-continue" round before large bodies.
  e.headers = curl_slist_append(e.headers, "Expect:");
  curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);

  if (!request.form.empty()) {
    e.mime = curl_mime_init(e.h);
    for (const auto& p : request.form) {
      curl_mimepart* part = curl_mime_addpart(e.mime);
      curl_mime_name(part, p.name.c_str());
      if (p.file) {
        if (curl_mime_filedata(part, p.file->c_str()) != CURLE_OK) {
          if (t.fd >= 0) ::close(t.fd), std::filesystem::remove(*request.output_file);
          return std::unexpected(Error{ErrorKind::Failed, "couldn't read the file to send"});
        }
        if (!p.file_name.empty()) curl_mime_filename(part, p.file_name.c_str());
      } else {
        curl_mime_data(part, p.value.data(), p.value.size());
      }
      if (!p.content_type.empty()) curl_mime_type(part, p.content_type.c_str());
    }
    curl_easy_setopt(e.h, CURLOPT_MIMEPOST, e.mime);
  } else if (request.method == "GET") {
    curl_easy_setopt(e.h, CURLOPT_HTTPGET, 1L);
  } else {
    // The body is pointed to, not copied, and the explicit size lets it hold zero bytes.
    // POSTFIELDS implies POST, so for another method only the word on the request line is
    // replaced.
    curl_easy_setopt(e.h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(e.h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    if (request.method != "POST")
      curl_easy_setopt(e.h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(e.h);
  if (t.fd >= 0) ::close(t.fd);
  if (code != CURLE_OK) {
    if (request.output_file) {
      // A failure to remove the unfinished file mustn't hide the transfer's own error.
      std::error_code ignored;
      std::filesystem::remove(*request.output_file, ignored);
    }
    return std::unexpected(curl_error(code, error_buffer, t, request.limits));
  }
  Reply reply;
  long status = 0;
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<unsigned>(status);
  char* type = nullptr;
  if (curl_easy_getinfo(e.h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    reply.content_type = type;
  char* next = nullptr;
  if (curl_easy_getinfo(e.h, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next)
    reply.redirect = next;
  reply.body = std::move(t.body);
  return reply;
}

// Takes the stream in pieces cut anywhere and returns the events they complete; the unfinished
// rest waits in pending_. For "data: a\r" and then "\ndata: b\n\n", the first call returns
// nothing, as the CR is last. The second reads the lines "data: a" and "data: b", then an empty
// one, and returns one event with the data "a\nb".
std::vector<Event> EventReader::feed(std::string_view piece) {
  std::vector<Event> out;
  pending_.append(piece);
  std::size_t start = 0;
  for (;;) {
    const auto nl = pending_.find_first_of("\r\n", start);
    if (nl == std::string::npos) break;
    // A CR at the very end may be the first half of CR LF: wait for the next piece.
    if (pending_[nl] == '\r' && nl + 1 == pending_.size()) break;
    line(std::string_view(pending_).substr(start, nl - start), out);
    start = nl + 1;
    if (pending_[nl] == '\r' && pending_[start] == '\n') ++start;
  }
  pending_.erase(0, start);
  return out;
}

// An empty line ends an event; one that had no data line is dropped along with its name. Fields
// other than "event" and "data" are ignored.
void EventReader::line(std::string_view text, std::vector<Event>& out) {
  if (text.empty()) {
    if (has_data_) out.push_back({name_.empty() ? "message" : name_, data_});
    name_.clear();
    data_.clear();
    has_data_ = false;
    return;
  }
  if (text.front() == ':') return;
  const auto colon = text.find(':');
  const std::string_view field = text.substr(0, colon);
  std::string_view value =
      colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "event") {
    name_ = value;
  } else if (field == "data") {
    // The flag is tested, not the text, so an empty first line still counts: "data:" and then
    // "data: x" give "\nx".
    if (has_data_) data_ += '\n';
    data_.append(value);
    has_data_ = true;
  }
}

std::expected<PrivateFolder, std::string> PrivateFolder::make(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected("couldn't make a private folder: " +
                           std::generic_category().message(errno));
  return PrivateFolder(std::filesystem::path(pattern));
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from path has no promised value; cleared, it tells the other object's destructor to
  // remove nothing.
  other.path_.clear();
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Fails when the name is already taken. After a failed write the partial file stays until the
// folder's destructor removes it.
std::expected<std::filesystem::path, std::string> PrivateFolder::create_file(
    std::string_view name, std::string_view bytes) const {
  const auto file = path_ / std::string(name);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(std::generic_category().message(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(std::generic_category().message(err));
    }
    done += static_cast<std::size_t>(w);
  }
  if (::close(fd) != 0) return std::unexpected(std::generic_category().message(errno));
  return file;
}

}  // namespace qm_ai::http
