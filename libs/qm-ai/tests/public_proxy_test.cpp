// The drawn pages' proxy, driven by the curl program as an outside client: requests and tunnels
// to a public name reach its server, and nothing that names this computer or the local network
// (as typed, or as a public-looking name looks up) ever reaches the server standing there.
#include "qm/ai/public_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "local_web_server.hpp"
#include "qm/ai/address_rules.hpp"

namespace {

namespace http = qm_ai::http;
using qm_ai::net::PublicProxy;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeServer;

std::string port_of(const FakeServer& s) { return s.url().substr(s.url().rfind(':') + 1); }

// The status and body curl got through the proxy (`tunnel`: by CONNECT).
std::pair<std::string, std::string> through(const PublicProxy& proxy, const std::string& url,
                                            bool tunnel = false) {
  const std::string out = qm_ai::test::command_output(
      "curl -s --max-time 20 --noproxy '' " + std::string(tunnel ? "-p " : "") + "--proxy " +
      proxy.address() + (tunnel ? " -w '\\n%{http_connect}' '" : " -w '\\n%{http_code}' '") + url +
      "'");
  const auto nl = out.rfind('\n');
  return {out.substr(nl + 1), out.substr(0, nl)};
}

struct Sites {
  Sites() {
    http::testing::serve_names({"site.example.test"}, "93.184.216.34", "127.0.0.1");
    http::testing::serve_names({"inside.example.test"}, "10.0.0.7", "127.0.0.1");
    http::testing::serve_names({"mapped.example.test"}, "::ffff:127.0.0.1", "127.0.0.1");
  }
  ~Sites() { http::testing::clear_served_names(); }
  FakeServer site{[](const auto& r) {
    return FakeAnswer{.content_type = "text/plain", .body = "site " + r.path};
  }};
  FakeServer inside{
      [](const auto&) { return FakeAnswer{.content_type = "text/plain", .body = "inside"}; }};
};

TEST(PublicProxy, ForwardsToPublicServersOnlyAndNeverReachesTheOthers) {
  Sites s;
  auto proxy = PublicProxy::start({std::stoi(port_of(s.site))});
  ASSERT_TRUE(proxy) << proxy.error();
  const std::string site = "site.example.test:" + port_of(s.site);
  const std::string inside = port_of(s.inside);

  // A plain request: sent on in origin form, the proxy's own fields dropped, the connection closed.
  EXPECT_EQ(through(**proxy, "http://" + site + "/hello?x=1"),
            std::make_pair(std::string("200"), std::string("site /hello?x=1")));
  ASSERT_EQ(s.site.requests().size(), 1u);
  const auto seen = s.site.requests()[0];
  EXPECT_EQ(seen.path, "/hello?x=1");
  EXPECT_EQ(seen.headers.at("host"), site);
  EXPECT_EQ(seen.headers.at("connection"), "close");
  EXPECT_FALSE(seen.headers.contains("proxy-connection"));
  // A tunnel to a port tunnels may reach carries the bytes as they are.
  EXPECT_EQ(through(**proxy, "http://" + site + "/tunnelled", true).first, "200");
  ASSERT_EQ(s.site.requests().size(), 2u);
  EXPECT_EQ(s.site.requests()[1].path, "/tunnelled");

  const struct {
    std::string url;
    bool tunnel;
    std::string status;
  } refused[] = {
      {"http://inside.example.test:" + inside + "/", false,
       "403"},  // looks up as the local network
      {"http://mapped.example.test:" + inside + "/", false, "403"},  // IPv4 loopback in IPv6 form
      {"http://127.0.0.1:" + inside + "/", false, "403"},
      {"http://localhost:" + inside + "/", false, "403"},
      {"http://[::1]:" + inside + "/", false, "403"},
      {"http://0.0.0.0:" + inside + "/", false, "403"},
      {"http://169.254.169.254/latest/meta-data/", false, "403"},
      {"http://inside.example.test:" + inside + "/", true,
       "403"},  // a tunnel to a port it may not reach
      {"http://127.0.0.1:" + inside + "/", true, "403"},
      {"http://site.example.test:25/", false, "403"},  // a well-known port of another protocol
  };
  for (const auto& c : refused) {
    const auto [status, body] = through(**proxy, c.url, c.tunnel);
    EXPECT_EQ(status, c.status) << c.url << (c.tunnel ? " (tunnel)" : "") << ": " << body;
  }
  // A body without its length could carry a second request for another server.
  EXPECT_EQ(qm_ai::test::command_output(
                "curl -s --noproxy '' --proxy " + (*proxy)->address() +
                " -H 'Transfer-Encoding: chunked' --data-binary hello -o /dev/null"
                " -w '%{http_code}' http://" +
                site + "/post"),
            "411");
  EXPECT_TRUE(s.inside.requests().empty());
  EXPECT_EQ(s.site.requests().size(), 2u);
}

TEST(PublicProxy, ServesOnlyItsOwnUsersConnections) {
  if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "another user's client needs root and setpriv";
  Sites s;
  auto proxy = PublicProxy::start();
  ASSERT_TRUE(proxy) << proxy.error();
  const std::string url = "http://site.example.test:" + port_of(s.site) + "/";
  const std::string curl = "curl -s --max-time 20 --noproxy '' --proxy " + (*proxy)->address() +
                           " -o /dev/null -w '%{http_code}' " + url;
  // The connection is closed unanswered: curl sees no status at all.
  EXPECT_EQ(
      qm_ai::test::command_output("setpriv --reuid=65534 --regid=65534 --clear-groups " + curl),
      "000");
  EXPECT_TRUE(s.site.requests().empty());
  EXPECT_EQ(qm_ai::test::command_output(curl), "200");
}

TEST(PublicProxy, RefusesWhatIsNotAProxyRequestAndStopsWithConnectionsOpen) {
  auto proxy = PublicProxy::start();
  ASSERT_TRUE(proxy) << proxy.error();
  const std::string port = (*proxy)->address().substr((*proxy)->address().rfind(':') + 1);
  // A request for the proxy itself.
  EXPECT_EQ(
      qm_ai::test::command_output(
          "curl -s --noproxy '*' -o /dev/null -w '%{http_code}' http://127.0.0.1:" + port + "/"),
      "400");
  // A client that connects and says nothing holds its connection open; the proxy ends it on
  // stopping.
  const int idle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  proxy->reset();
  char byte = 0;
  EXPECT_LE(::recv(idle, &byte, 1, 0), 0);
  ::close(idle);
}

}  // namespace
