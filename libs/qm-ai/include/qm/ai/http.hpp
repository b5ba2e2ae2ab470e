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

struct Request {
  std::string method = "POST";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"; a value with CR, LF or NUL is refused
  std::string body;                  // sent when `form` is empty and the method is not GET
  std::vector<FormPart> form;        // a multipart body when not empty
  // When set, the reply body is written to this file (created anew, 0600) instead of being
  // kept in memory; the size limit still holds. The file is removed when the request fails.
  std::optional<std::filesystem::path> output_file;
  Limits limits{};
};

struct Reply {
  unsigned status = 0;  // the HTTP status
  std::string body;     // empty when the body went to `output_file`
  std::string content_type;
};

enum class ErrorKind : unsigned char {
  Refused,      // the request itself is unsafe or malformed; nothing was sent
  Unreachable,  // no connection, name not found, TLS failure
  TimedOut,     // no complete answer within the time limit
  TooLarge,     // the answer grew past the size limit
  Cancelled,    // the caller's stop flag was raised
  Failed,       // any other transfer or file failure
};

struct Error {
  ErrorKind kind = ErrorKind::Failed;
  std::string message;
  bool operator==(const Error&) const = default;
};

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
