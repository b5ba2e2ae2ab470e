// A small HTTP/1.1 server on 127.0.0.1 for tests of code that talks to a web service through
// `curl`: one thread answers each request from a handler of the request target, closes the
// connection, and keeps every request's target and headers for the test to read.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qm_mcp_test {

struct FakeResponse {
  int status = 200;
  std::string body;
  std::string type = "application/json";
  std::string location{};  // sent as a Location header when not empty
};

struct FakeRequest {
  std::string target;                         // path and query, as sent
  // A header sent twice keeps only its last value.
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // as much as its Content-Length says
};

// Connections are answered one at a time on `thread_`, while the test calls the public methods
// from its own thread. `mutex_` guards the two members both sides use, `handler_` and `requests_`.
class FakeHttp {
 public:
  using Handler = std::function<FakeResponse(const std::string& target)>;

  FakeHttp() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers can run side by side; getsockname below
    // reads back the one chosen.
    at.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener_, 16) != 0)
      ADD_FAILURE() << "the fake server can't listen";
    socklen_t length = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    // Started last, when the socket already listens and `port_` is set, so a client may connect as
    // soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
  }
  // The thread holds `this`, so the object must stay where it was built.
  FakeHttp(const FakeHttp&) = delete;
  FakeHttp& operator=(const FakeHttp&) = delete;
  ~FakeHttp() {
    // The order matters: the flag ends the loop in `serve`, the join waits for it, and only then
    // is the socket closed, so the thread never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // Replaces the handler for requests not yet recorded; until the first call each complete request
  // gets a 404 with "{}".
  void on(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  // Returns a copy, so the caller can read it while the server goes on recording.
  std::vector<FakeRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  void forget_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms limit makes the loop look at `stop_` again even when no client connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      answer(conn);
      ::close(conn);
    }
  }

  void answer(int conn) {
    std::string head;
    char buffer[4096];
    // One read can hold part of the headers or run on into the body, so reading goes on until the
    // blank line turns up. A client that closes before then is neither recorded nor answered.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    FakeRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    // The target lies between the first and last space: in "GET /a?b=1 HTTP/1.1" these are at 3
    // and 10, which gives the 6 characters "/a?b=1".
    const std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 != std::string::npos && sp2 > sp1)
      request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t at = line_end + 2; at < head.size();) {
      const std::size_t end = head.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      const std::string line = head.substr(at, end - at);
      if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        request.headers[name] = line.substr(v);
      }
      at = end + 2;
    }
    // The body is read whole before answering: a request closed with unread bytes is reset.
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
      // A client that sent this header may hold its body back until the interim reply arrives, so
      // the reply must go out before the reads below.
      if (auto e = request.headers.find("expect");
          e != request.headers.end() && e->second == "100-continue")
        (void)::send(conn, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
      const std::size_t length = std::stoul(it->second);
      // Whatever arrived after the blank line is already the start of the body; the loop reads
      // only the rest.
      request.body = head.substr(head.find("\r\n\r\n") + 4);
      while (request.body.size() < length) {
        const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(n));
      }
    }
    Handler handler;
    {
      // The request is stored before the reply goes out, so a client that has its answer can
      // already find it in `requests`. The handler is copied and then called without the lock, so
      // it may itself call `on` or `requests`.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      handler = handler_;
    }
    const FakeResponse r = handler ? handler(request.target) : FakeResponse{404, "{}"};
    const std::string out = "HTTP/1.1 " + std::to_string(r.status) +
                            " Answer\r\nContent-Type: " + r.type +
                            "\r\nContent-Length: " + std::to_string(r.body.size()) +
                            (r.location.empty() ? "" : "\r\nLocation: " + r.location) +
                            "\r\nConnection: close\r\n\r\n" + r.body;
    // send may take only part of the data, so it repeats from `sent`. MSG_NOSIGNAL turns a client
    // that hung up into an error return instead of a SIGPIPE that would end the test program.
    for (std::size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(conn, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<FakeRequest> requests_;
  std::thread thread_;
};

}  // namespace qm_mcp_test
