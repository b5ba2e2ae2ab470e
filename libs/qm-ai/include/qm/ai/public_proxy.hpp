// A web proxy on this computer for the pages the web engine draws from outside sites: the
// engine's every load goes through it, and it reaches public servers only, judged by the same
// rules as the public-only GET client (qm/ai/address_rules.hpp): each host is looked up once,
// every address it has must be public, and the connection goes to the judged address, never to
// a second lookup's. It takes plain "http://" requests (any port from 1024 up, and 80 and 443)
// and tunnels ("CONNECT") to ports 443 and 80 only; everything else is refused.
//
// It listens on 127.0.0.1 at a port the system picks, and serves only connections whose other
// end belongs to this program's user. It lives as long as its value: the destructor ends every
// connection still open and waits for them.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace qm_ai::net {

class PublicProxy {
 public:
  // `tunnel_ports`: where tunnels may go (a test's server stands in for 443 with its own port).
  static std::expected<std::unique_ptr<PublicProxy>, std::string> start(
      std::vector<int> tunnel_ports = {443, 80});
  ~PublicProxy();
  PublicProxy(const PublicProxy&) = delete;
  PublicProxy& operator=(const PublicProxy&) = delete;

  // "http://127.0.0.1:<port>", as the web engine's proxy setting takes it.
  std::string address() const;

  struct State;

 private:
  explicit PublicProxy(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace qm_ai::net
