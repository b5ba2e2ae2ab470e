// A small HTTP/1.1 server on 127.0.0.1 for the client tests: it answers each request with
// what the test's handler says, records what it received, and can stream an answer in pieces
// or never end it.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm_ai_test {

// A test gives FakeServer a handler, points its client at url() and afterwards looks at
// requests(). One background thread accepts a connection, reads a single request, records it,
// calls the handler and writes the answer, then closes and takes the next, so a slow or unending
// answer holds up later connections. The handler runs on that thread; the mutex covers just the
// recorded requests, so anything else a handler shares with the test needs its own protection.
// ScopedEnv is independent of the server.
struct FakeRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// When `pieces` isn't empty, `body` is ignored. With pieces, `never_end` or `announce_length` off,
// no length is sent, so closing the connection is what marks the end of the body.
struct FakeAnswer {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body{};                 // sent whole with its length, unless `pieces` is set
  std::vector<std::string> pieces{};  // sent one by one, the connection closed after them
  std::chrono::milliseconds gap{0};   // between pieces
  bool never_end = false;             // after the pieces, keep the connection open and silent
  bool announce_length = true;        // with `body`: send Content-Length
  std::vector<std::string> headers{};  // further header lines ("Name: value")
};

class FakeServer {
 public:
  using Handler = std::function<FakeAnswer(const FakeRequest&)>;

  // On `port` when given (`listening` says whether it was free), else on a free one.
  explicit FakeServer(Handler handler, unsigned short port = 0) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // A failed bind doesn't throw; it is kept for listening(). With port 0 the system picks a free
    // port, which getsockname then reads back for url().
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 16);
    // Started last, once the socket listens and the port is known, because the loop uses the
    // members at once.
    thread_ = std::jthread([this] { loop(); });
  }
  ~FakeServer() {
    stop_ = true;
    // Joined before the socket is closed, so the loop never polls a closed descriptor. Polls
    // notice the stop within about 20 ms, but a sleep between pieces runs to its end first.
    thread_.join();
    ::close(fd_);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  bool listening() const { return listening_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy, since the server thread may add to the list while the test reads it.
  std::vector<FakeRequest> requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Polls in 20 ms slices so that `stop_` is seen even when nothing arrives. False means stopping
  // or a poll error, and callers give up.
  bool wait_readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 20);
      if (r > 0) return true;
      if (r < 0) return false;
    }
    return false;
  }

  void loop() {
    while (wait_readable(fd_)) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      serve(c);
      ::close(c);
    }
  }

  // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
  // gone into an error instead of a signal that would end the test process.
  static bool send_all(int c, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void serve(int c) {
    std::string in;
    char buf[65536];
    std::size_t head_end = std::string::npos;
    while (head_end == std::string::npos) {
      if (!wait_readable(c)) return;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<std::size_t>(n));
      // Searches everything read so far, so a blank line split between two reads is still found.
      head_end = in.find("\r\n\r\n");
    }
    FakeRequest r;
    const std::string head = in.substr(0, head_end);
    std::size_t at = head.find("\r\n");
    const std::string first = head.substr(0, at);
    r.method = first.substr(0, first.find(' '));
    r.path = first.substr(first.find(' ') + 1);
    // "GET /a?b=1 HTTP/1.1" gives "/a?b=1": the query stays in the path.
    r.path = r.path.substr(0, r.path.find(' '));
    // `at` stands on the line break before each header, so the text starts at `at + 2`. The last
    // header has no break after it: `next` is npos and the loop ends.
    while (at != std::string::npos && at < head.size()) {
      const std::size_t next = head.find("\r\n", at + 2);
      const std::string line =
          head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // A repeated header keeps its last value.
        r.headers[name] = value;
      }
      at = next;
    }
    std::size_t length = 0;
    if (auto it = r.headers.find("content-length"); it != r.headers.end())
      length = std::stoul(it->second);
    // Reads can run past the head, so the body starts with what already arrived after the four
    // bytes of the blank line.
    r.body = in.substr(head_end + 4);
    while (r.body.size() < length) {
      if (!wait_readable(c)) return;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      r.body.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer goes out, so a client that has its answer can count on the
      // request being listed. The lock ends before the handler runs, which may therefore call
      // requests() itself.
      seen_.push_back(r);
    }
    const FakeAnswer a = handler_(r);
    std::string out = "HTTP/1.1 " + std::to_string(a.status) +
                      " X\r\nContent-Type: " + a.content_type + "\r\nConnection: close\r\n";
    for (const auto& h : a.headers) out += h + "\r\n";
    if (a.pieces.empty() && !a.never_end && a.announce_length)
      out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    out += "\r\n";
    if (!send_all(c, out)) return;
    if (a.pieces.empty() && !send_all(c, a.body)) return;
    for (const auto& p : a.pieces) {
      if (stop_ || !send_all(c, p)) return;
      if (a.gap.count()) std::this_thread::sleep_for(a.gap);
    }
    if (a.never_end) {
      // Silent until the client goes away.
      while (!stop_) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
          // Readable with nothing to read means the client closed; further bytes are dropped and
          // the wait goes on.
          if (::recv(c, buf, sizeof buf, 0) <= 0) return;
        }
      }
    }
  }

  Handler handler_;
  int fd_ = -1;
  unsigned short port_ = 0;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<FakeRequest> seen_;
  std::jthread thread_;
};

// A 1x1 PNG in base64.
inline constexpr const char* tiny_png_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
    "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Sets an environment variable for the life of the value, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied, because changing the variable may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  // Empty when the variable wasn't set, which differs from set to an empty text: the first is
  // unset again, the second restored.
  std::optional<std::string> old_;
};

}  // namespace qm_ai_test
