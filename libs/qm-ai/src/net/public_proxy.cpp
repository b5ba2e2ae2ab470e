// The proxy's connections, one thread each: a request head read, its host judged, the judged
// address connected to, then bytes relayed both ways until either side is done. Every wait also
// watches the proxy's stop, so the destructor never waits on a slow peer.
#include "qm/ai/public_proxy.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qm/ai/address_rules.hpp"
#include "qm/ai/http_get.hpp"

namespace qm_ai::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t k_max_head = 32u << 10;
constexpr std::size_t k_max_connections = 64;
constexpr auto k_head_time = std::chrono::seconds(30);
constexpr auto k_connect_time = std::chrono::seconds(10);
constexpr auto k_idle_time = std::chrono::seconds(60);

// Owns one descriptor, which is closed by whichever Fd holds it last. A move leaves -1 behind, and
// reset() ignores that.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Changes ASCII letters only, so the result doesn't depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// What the accepting thread and the connection threads share. The listener, the ports and the stop
// descriptor are set before the first thread starts and only read while threads run; `stopping`
// and `stop` carry the end of the proxy to all of them. While the proxy runs, only the accepting
// thread touches `connections`.
struct PublicProxy::State {
  Fd listener;
  Fd stop;  // an eventfd, readable once the proxy stops
  int port = 0;
  std::vector<int> tunnel_ports;
  std::atomic<bool> stopping{false};
  // Kept in a std::list because each thread holds a reference to its own entry, which must stay
  // put while others come and go. `done` marks an entry whose thread can be joined with next to no
  // wait.
  struct Connection {
    std::jthread thread;
    std::atomic<bool> done{false};
  };
  std::mutex lock;
  std::list<Connection> connections;
  std::jthread acceptor;

  // Waits until `fd` is ready for `events`, the proxy stops, or `until` passes.
  bool wait(int fd, short events, Clock::time_point until) const {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || stopping.load()) return false;
      pollfd p[2] = {{fd, events, 0}, {stop.fd, POLLIN, 0}};
      // A long wait is cut into steps of a second at most, so the deadline and `stopping` are
      // looked at again in between.
      const int r = ::poll(p, 2, static_cast<int>(std::min<long long>(left, 1000)));
      if (r < 0 && errno != EINTR) return false;
      // An error or hang-up on `fd` also counts as ready; the caller's next call on it then
      // reports the trouble. When the stop is readable as well, the stop wins.
      if (r > 0) return !(p[1].revents & POLLIN) && p[0].revents != 0;
    }
  }

  // The time allowance starts afresh before each piece, so a slow peer that keeps taking bytes
  // isn't cut off, while one that takes none for 60 seconds is. MSG_NOSIGNAL turns a closed peer
  // into an error return instead of a SIGPIPE, which by default would end the program.
  bool send_all(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      if (!wait(fd, POLLOUT, Clock::now() + k_idle_time)) return false;
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void serve(int client);
  void accept_loop();
};

namespace {

// Whether the other end of a connection to this proxy is a socket of this program's user: the
// kernel's table of IPv4 connections names each socket's owner.
bool peer_is_own_user(int connection) {
  sockaddr_in peer{}, self{};
  socklen_t n = sizeof peer;
  if (::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &n) != 0 ||
      peer.sin_family != AF_INET)
    return false;
  n = sizeof self;
  if (::getsockname(connection, reinterpret_cast<sockaddr*>(&self), &n) != 0) return false;
  // The peer's row: its own address first, ours second, as the kernel writes them.
  const std::string local =
      fmt::format("{:08X}:{:04X}", peer.sin_addr.s_addr, ntohs(peer.sin_port));
  const std::string remote =
      fmt::format("{:08X}:{:04X}", self.sin_addr.s_addr, ntohs(self.sin_port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the headings
  while (std::getline(table, line)) {
    std::istringstream words(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid;
    if (!(words >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (from != local || to != remote) continue;
    unsigned long owner = 0;
    const auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
    // The first row that matches both ends decides. An owner that isn't a whole number counts as
    // someone else, as does a missing table or row.
    return ec == std::errc{} && end == uid.data() + uid.size() && owner == ::geteuid();
  }
  return false;
}

struct Target {
  std::string host;  // IPv6 without brackets
  int port = 0;
  std::string authority;  // as written
};

// "host:port" or "[v6]:port"; `fallback` when no port is written.
std::optional<Target> read_authority(std::string_view authority, int fallback) {
  if (authority.empty() || authority.find_first_of("@ \t") != std::string_view::npos)
    return std::nullopt;
  Target t;
  t.authority = std::string(authority);
  std::string_view port;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    t.host = std::string(authority.substr(1, close - 1));
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const std::size_t colon = authority.rfind(':');
    t.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  t.port = fallback;
  // A colon with nothing after it gets the fallback too, while a written "0", "70000" or "80x" is
  // refused.
  if (!port.empty()) {
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), t.port);
    if (ec != std::errc{} || end != port.data() + port.size() || t.port <= 0 || t.port > 65535)
      return std::nullopt;
  }
  if (t.host.empty()) return std::nullopt;
  return t;
}

std::string answer(int status, std::string_view reason, std::string_view text) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\n"
      "Connection: close\r\n\r\n{}",
      status, reason, text.size(), text);
}

struct Head {
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> fields;  // names as sent
};

// Expects the head up to and including the CRLF of its last line. The first line needs two spaces
// and a version that starts with "HTTP/1.", so "GET /a b HTTP/1.1" is refused: its version would
// read "b HTTP/1.1". One header line without a colon or a name refuses the whole head.
std::optional<Head> read_request_head(std::string_view text) {
  Head h;
  const std::size_t first_end = text.find("\r\n");
  const std::string_view first = text.substr(0, first_end);
  const std::size_t a = first.find(' ');
  const std::size_t b = a == std::string_view::npos ? a : first.find(' ', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  h.method = std::string(first.substr(0, a));
  h.target = std::string(first.substr(a + 1, b - a - 1));
  h.version = std::string(first.substr(b + 1));
  if (h.method.empty() || h.target.empty() || !h.version.starts_with("HTTP/1."))
    return std::nullopt;
  // `at` stands on the CRLF that ends the previous line, so the next line starts at at + 2. In
  // "GET / HTTP/1.1\r\nA: b\r\n" it goes from 14 to 20, where at + 2 equals the size of 22 and the
  // loop ends.
  for (std::size_t at = first_end; at != std::string_view::npos && at + 2 < text.size();) {
    const std::size_t next = text.find("\r\n", at + 2);
    const std::string_view line =
        text.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
    at = next;
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    h.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return h;
}

// Headers that speak of the hop to this proxy, not of the request.
bool hop_field(std::string_view name) {
  // "host" is in the list because serve() writes its own Host line from the target; a copied one
  // would make two.
  const std::string n = lower(name);
  return n == "connection" || n == "keep-alive" || n == "proxy-connection" ||
         n == "proxy-authorization" || n == "proxy-authenticate" || n == "host" || n == "te" ||
         n == "upgrade";
}

// An answer's head with its connection fields replaced by "Connection: close", so the engine
// never sends a second request down a connection that leads to the first one's server.
std::string closing_response_head(std::string_view head) {
  std::string out;
  std::size_t at = 0;
  bool first = true;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? head.size() : end + 2;
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    // The status line is kept even if its text holds a colon, hence `first`.
    if (!first && colon != std::string_view::npos) {
      const std::string n = lower(line.substr(0, colon));
      if (n == "connection" || n == "keep-alive" || n == "proxy-connection") continue;
    }
    first = false;
    out.append(line).append("\r\n");
  }
  return out + "Connection: close\r\n\r\n";
}

// A tunnel reaches only the listed ports. A plain request reaches 80, 443 and everything from 1024
// up, so ports 22 and 25 are refused.
bool allowed_port(const Target& t, bool tunnel, const std::vector<int>& tunnel_ports) {
  if (tunnel)
    return std::find(tunnel_ports.begin(), tunnel_ports.end(), t.port) != tunnel_ports.end();
  return t.port == 80 || t.port == 443 || t.port >= 1024;
}

}  // namespace

// Handles one connection from start to end and owns its descriptor, so each return closes it. The
// steps depend on their order: the whole head is read, the target parsed, the port and then the
// host judged, and only after that is a socket to the server opened. Refusals up to the finished
// connect go to the client as short HTTP answers; once relaying has begun, a failure just closes
// both sides.
void PublicProxy::State::serve(int client_fd) {
  Fd client(client_fd);
  std::string in;
  std::size_t head_end = std::string::npos;
  // Set once for the whole head, so a client that sends a byte at a time can't stretch it.
  const auto head_until = Clock::now() + k_head_time;
  char buffer[65536];
  while (head_end == std::string::npos) {
    // The size is tested before each read, so a head may run past the 32 KiB by up to one buffer.
    if (in.size() > k_max_head || !wait(client.fd, POLLIN, head_until)) return;
    const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return;
    in.append(buffer, static_cast<std::size_t>(n));
    head_end = in.find("\r\n\r\n");
  }
  const auto refuse = [&](int status, std::string_view reason, std::string_view text) {
    (void)send_all(client.fd, answer(status, reason, text));
  };
  const auto head = read_request_head(std::string_view(in).substr(0, head_end + 2));
  if (!head) return refuse(400, "Bad Request", "that isn't a request this proxy reads");
  const bool tunnel = head->method == "CONNECT";
  std::optional<Target> target;
  std::string path;
  if (tunnel) {
    // Port 0 stands for none written; allowed_port() then refuses it unless 0 itself is listed.
    target = read_authority(head->target, 0);
  } else if (lower(head->target.substr(0, 7)) == "http://") {
    const std::string_view rest = std::string_view(head->target).substr(7);
    const std::size_t end = rest.find_first_of("/?#");
    // The authority ends at the first '/', '?' or '#'. "host?q=1" gives the path "/?q=1", and a
    // fragment is cut off, as it's never part of a request to a server.
    target = read_authority(rest.substr(0, end), 80);
    path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
    if (path.front() != '/') path.insert(path.begin(), '/');
    path = path.substr(0, path.find('#'));
  }
  if (!target) return refuse(400, "Bad Request", "only http addresses and tunnels are taken");
  // A request's body is passed on to its length and no further: what the client sends after it
  // would be a second request, for whatever server, down this one's connection.
  std::uint64_t body_left = 0;
  for (const auto& [name, value] : head->fields) {
    const std::string n = lower(name);
    // A chunked body gives no length in advance, and the count in body_left needs one. Bytes
    // inside a tunnel aren't counted, so there it doesn't matter.
    if (n == "transfer-encoding" && !tunnel)
      return refuse(411, "Length Required", "a request's body needs its length");
    if (n == "content-length") {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), body_left);
      if (ec != std::errc{} || end != value.data() + value.size())
        return refuse(400, "Bad Request", "that length isn't a number");
    }
  }
  if (!allowed_port(*target, tunnel, tunnel_ports))
    return refuse(403, "Forbidden", "that port isn't reached from drawn pages");
  auto judged = http::public_host_address(target->host);
  if (!judged) {
    if (judged.error().local) return refuse(403, "Forbidden", k_refused_text);
    return refuse(502, "Bad Gateway", judged.error().message);
  }

  addrinfo hints{};
  // AI_NUMERICHOST makes getaddrinfo convert the text and never look up a name, so the connection
  // goes to the very address that was judged.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target->port);
  if (::getaddrinfo(judged->c_str(), port.c_str(), &hints, &found) != 0 || !found)
    return refuse(502, "Bad Gateway", "the server's address can't be used");
  Fd upstream(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int connected =
      upstream.fd < 0 ? -1 : ::connect(upstream.fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  if (upstream.fd < 0 || (connected != 0 && errno != EINPROGRESS))
    return refuse(502, "Bad Gateway", "couldn't connect to the server");
  // The non-blocking connect is still under way here. POLLOUT only says that it has ended;
  // SO_ERROR tells whether it succeeded.
  if (connected != 0) {
    int error = 0;
    socklen_t size = sizeof error;
    if (!wait(upstream.fd, POLLOUT, Clock::now() + k_connect_time) ||
        ::getsockopt(upstream.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return refuse(502, "Bad Gateway", "couldn't connect to the server");
  }

  // Bytes already read past the blank line, the start of the body or of the tunnelled traffic.
  // They have to be passed on before the loop, since no later recv returns them again.
  const std::string_view early = std::string_view(in).substr(head_end + 4);
  bool rewrite_answer = false;
  if (tunnel) {
    if (!send_all(client.fd, "HTTP/1.1 200 Connection established\r\n\r\n")) return;
  } else {
    std::string out = fmt::format("{} {} {}\r\nHost: {}\r\n", head->method, path, head->version,
                                  target->authority);
    for (const auto& [name, value] : head->fields)
      if (!hop_field(name)) out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!send_all(upstream.fd, out)) return;
    rewrite_answer = true;
  }
  // Both ways until the server is done; the client's end of sending only half-closes.
  bool client_open = true;
  // Passes the client's bytes on and, for a plain request, counts them. With a Content-Length of
  // 10 and 4 early bytes, 6 are left; if 8 then arrive, 6 are sent, 2 are dropped and client_open
  // turns false. A request without a body ends that direction in the first call, as 0 bytes are
  // left. The result is false only when sending fails.
  const auto from_client = [&](std::string_view bytes) {
    if (!tunnel) {
      if (bytes.size() >= body_left) client_open = false;
      bytes = bytes.substr(
          0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), body_left)));
      body_left -= bytes.size();
    }
    return bytes.empty() || send_all(upstream.fd, bytes);
  };
  if (!from_client(early)) return;
  std::string answer_head;
  for (;;) {
    // Once a request is sent whole, only the client's going away is watched for: it ends the
    // exchange.
    const short watched = client_open ? POLLIN : tunnel ? 0 : POLLRDHUP;
    pollfd p[3] = {{client.fd, watched, 0}, {upstream.fd, POLLIN, 0}, {stop.fd, POLLIN, 0}};
    const int r = ::poll(p, 3, static_cast<int>(std::chrono::milliseconds(k_idle_time).count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (p[2].revents & POLLIN)) return;
    if (!client_open && !tunnel && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    if (client_open && p[0].revents) {
      const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        // In a tunnel this tells the server that the client has finished, while the server's own
        // bytes can still flow back.
        client_open = false;
        ::shutdown(upstream.fd, SHUT_WR);
      } else if (!from_client(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        return;
      }
    }
    if (p[1].revents) {
      const ssize_t n = ::recv(upstream.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return;
      std::string_view piece(buffer, static_cast<std::size_t>(n));
      std::string rewritten;
      // The answer's head may come in several pieces, so it's collected up to its blank line
      // before a byte is sent on. Body bytes that arrived with it are appended, and later pieces
      // pass unchanged.
      if (rewrite_answer) {
        answer_head.append(piece);
        const std::size_t end = answer_head.find("\r\n\r\n");
        if (end == std::string::npos) {
          if (answer_head.size() > k_max_head) return;
          continue;
        }
        rewrite_answer = false;
        rewritten = closing_response_head(std::string_view(answer_head).substr(0, end + 2)) +
                    answer_head.substr(end + 4);
        piece = rewritten;
      }
      if (!send_all(client.fd, piece)) return;
    }
  }
}

void PublicProxy::State::accept_loop() {
  for (;;) {
    pollfd p[2] = {{listener.fd, POLLIN, 0}, {stop.fd, POLLIN, 0}};
    const int r = ::poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (p[1].revents & POLLIN)) break;
    const int c = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) continue;
    std::lock_guard hold(lock);
    // Erasing an entry joins its thread, which is quick because `done` is the last thing a thread
    // sets. It comes before the limit is tested, so finished connections don't count towards the
    // 64.
    connections.remove_if([](const Connection& k) { return k.done.load(); });
    if (connections.size() >= k_max_connections || !peer_is_own_user(c)) {
      ::close(c);
      continue;
    }
    Connection& k = connections.emplace_back();
    k.thread = std::jthread([this, c, &k] {
      serve(c);
      k.done.store(true);
    });
  }
  std::lock_guard hold(lock);
  connections.clear();  // each thread sees the stop and ends; clearing joins them
}

std::expected<std::unique_ptr<PublicProxy>, std::string> PublicProxy::start(
    std::vector<int> tunnel_ports) {
  auto state = std::make_shared<State>();
  state->tunnel_ports = std::move(tunnel_ports);
  state->listener = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  state->stop = Fd(::eventfd(0, EFD_CLOEXEC));
  if (state->listener.fd < 0 || state->stop.fd < 0)
    return std::unexpected(fmt::format("couldn't start the page proxy: {}", std::strerror(errno)));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The port was left at zero, so the kernel picks a free one and getsockname reads back which.
  if (::bind(state->listener.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(state->listener.fd, 32) != 0 ||
      ::getsockname(state->listener.fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return std::unexpected(fmt::format("couldn't start the page proxy: {}", std::strerror(errno)));
  state->port = ntohs(a.sin_port);
  // Started last, when everything the thread reads is set. The raw pointer stays valid because the
  // destructor joins this thread before state_ is let go.
  state->acceptor = std::jthread([s = state.get()] { s->accept_loop(); });
  return std::unique_ptr<PublicProxy>(new PublicProxy(std::move(state)));
}

PublicProxy::PublicProxy(std::shared_ptr<State> state) : state_(std::move(state)) {}

PublicProxy::~PublicProxy() {
  // Nothing reads the eventfd, so after this one write it stays readable and wakes every poll that
  // watches it, however many threads there are. The join returns only after accept_loop() has
  // joined the connection threads, so none of them is left to use the state when it's released.
  state_->stopping.store(true);
  const std::uint64_t one = 1;
  (void)!::write(state_->stop.fd, &one, sizeof one);
  state_->acceptor.join();
}

std::string PublicProxy::address() const {
  return fmt::format("http://127.0.0.1:{}", state_->port);
}

}  // namespace qm_ai::net
