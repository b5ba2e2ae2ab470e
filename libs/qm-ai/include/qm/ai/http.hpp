// The one HTTP client of the AI services, over libcurl in this process: no child process, so
// no key or body ever reaches an argument vector, and a transfer can be stopped, watched and
// cut short while it runs. Every request has a size limit and a time limit; a reply that grows
// past its size or a server that never finishes its answer ends the request with an error.
// Error texts never hold a header value or a body.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_ai::http {

struct Limits {
  std::uint64_t max_reply_bytes = 32u << 20;           // 32 MiB
  std::chrono::milliseconds max_time{600'000};         // the whole exchange
  std::chrono::milliseconds connect_timeout{10'000};
  bool operator==(const Limits&) const = default;
};

// One part of a multipart form: a text value, or a file read from disk as it is sent.
struct FormPart {
  std::string name{};
  std::string value{};
  std::optional<std::filesystem::path> file{};
  std::string file_name{};   // the name the server sees for a file part
  std::string content_type{};  // empty: libcurl's choice
};

enum class Reach : unsigned char {
  // Addresses the program's own settings name (the services, update and notice servers).
  configured,
  // Addresses a person, a page or a service's answer names: the host must be public (see
  // address_rules.hpp), it is looked up once, every address it has must be public, the
  // connection is pinned to the first, and no proxy is used, since a proxy would look the name
  // up again on its own. A refusal is `ErrorKind::LocalAddress`.
  public_only,
};

struct Request {
  std::string method = "POST";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"; a value with CR, LF or NUL is refused
  std::string body;                  // sent when `form` is empty and the method is not GET
  std::vector<FormPart> form;        // a multipart body when not empty
  // When set, the reply body is written to this file (created anew, 0600) instead of being
  // kept in memory; the size limit still holds. The file is removed when the request fails.
  std::optional<std::filesystem::path> output_file;
  // With `output_file`: the caller made the file already (claiming its name); it is written
  // over rather than made anew.
  bool output_claimed = false;
  Limits limits{};
  Reach reach = Reach::configured;
  bool https_only = false;
  std::string user_agent{};  // none when empty
};

struct Reply {
  unsigned status = 0;  // the HTTP status
  std::string body;     // empty when the body went to `output_file`
  std::string content_type;
  std::string redirect;  // where a redirect answer points; redirects are never followed here
};

enum class ErrorKind : unsigned char {
  Refused,      // the request itself is unsafe or malformed; nothing was sent
  Unreachable,  // no connection, name not found, TLS failure
  TimedOut,     // no complete answer within the time limit
  TooLarge,     // the answer grew past the size limit
  Cancelled,    // the caller's stop flag was raised
  Failed,       // any other transfer or file failure
  LocalAddress, // a public-only request named this computer or the local network; nothing sent
};

struct Error {
  ErrorKind kind = ErrorKind::Failed;
  std::string message;
  int transfer_code = 0;  // libcurl's number for a failed transfer, else 0
  bool operator==(const Error&) const = default;
};

// The setting naming one more file of certificate authorities the client trusts besides the
// system's (PEM): a private server's own authority. Nothing else is trusted.
inline constexpr const char* k_ca_file_setting = "QM_TLS_CA_FILE";

struct Hooks {
  // Raised by another thread to stop the request; it is looked at several times a second,
  // also while the server sends nothing.
  const std::atomic<bool>* cancel = nullptr;
  // Each piece of the reply body as it arrives (also when it goes to a file). Answering false
  // stops the request as cancelled.
  std::function<bool(std::string_view)> on_data;
  // Bytes received so far and the announced total (0 when unknown).
  std::function<void(std::uint64_t, std::uint64_t)> on_progress;
};

std::expected<Reply, Error> send(const Request& request, const Hooks& hooks = {});

// "The requested URL returned error: N": the words for an error status where a caller has no
// message of the service's own to show.
std::string status_error_text(unsigned status);

// "localhost" exactly, an IPv4 address whose first byte is 127, or ::1 (brackets allowed).
bool is_loopback_host(std::string_view host);
// The host of an absolute URL ("" when there is none), brackets of an IPv6 host removed.
std::string url_host(std::string_view url);

// Whether a value may stand in a header line: no CR, LF, NUL or other control character
// except tab.
bool header_value_is_safe(std::string_view value);

// Server-sent events, fed in pieces as they arrive.
struct Event {
  std::string name;  // "message" when the event names none
  std::string data;  // data lines joined with a line feed
};

class EventReader {
 public:
  // The events completed by this piece, in order.
  std::vector<Event> feed(std::string_view piece);

 private:
  void line(std::string_view text, std::vector<Event>& out);
  std::string pending_;
  std::string name_;
  std::string data_;
  bool has_data_ = false;
};

// A folder of the temporary folder made with mkdtemp (mode 0700), removed with what it holds
// when the value goes. Files in it are made with `create_file` (O_EXCL, 0600).
class PrivateFolder {
 public:
  static std::expected<PrivateFolder, std::string> make(std::string_view prefix);
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  ~PrivateFolder();
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to a new file `name` inside the folder; fails when it already exists.
  std::expected<std::filesystem::path, std::string> create_file(std::string_view name,
                                                                std::string_view bytes) const;

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace qm_ai::http
