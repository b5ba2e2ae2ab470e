// Requests to addresses a person or a page names: the host judged, looked up once and pinned,
// and never handed to a proxy (which would look the name up again, past the check). And TLS
// with a certificate authority made for the run by openssl, trusted only through the setting.
#include "qm/ai/address_rules.hpp"
#include "qm/ai/http.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "fake_server.hpp"
#include "tls_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = qm_ai::http;
using http::ErrorKind;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;

http::Request get(std::string url, http::Reach reach) {
  http::Request r;
  r.method = "GET";
  r.url = std::move(url);
  r.reach = reach;
  r.limits.max_time = std::chrono::milliseconds(5000);
  return r;
}

TEST(PublicReach, ProxyVariablesNeverCarryARequestPastTheAddressCheck) {
  FakeServer proxy([](const auto&) { return FakeAnswer{.body = "from the proxy"}; });
  FakeServer site([](const auto&) { return FakeAnswer{.body = "from the site"}; });
  const std::string port = site.url().substr(site.url().rfind(':'));
  http::testing::serve_names({"files.example.test"}, "192.0.2.10", "127.0.0.1");
  http::testing::serve_names({"inside.example.test"}, "10.0.0.7", "127.0.0.1");
  http::testing::serve_names({"mapped.example.test"}, "::ffff:127.0.0.1", "127.0.0.1");
  std::list<ScopedEnv> env;
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    env.emplace_back(name, proxy.url().c_str());
  env.emplace_back("no_proxy", "");
  env.emplace_back("NO_PROXY", "");

  // The proxy variables are live: a configured address goes through the proxy.
  auto configured =
      http::send(get("http://files.example.test" + port + "/settings", http::Reach::configured));
  ASSERT_TRUE(configured) << configured.error().message;
  EXPECT_EQ(configured->body, "from the proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);

  // A public-only request goes straight to the address its check pinned.
  auto fetched =
      http::send(get("http://files.example.test" + port + "/a.gif", http::Reach::public_only));
  ASSERT_TRUE(fetched) << fetched.error().message;
  EXPECT_EQ(fetched->body, "from the site");
  ASSERT_EQ(site.requests().size(), 1u);
  EXPECT_EQ(site.requests()[0].path, "/a.gif");

  const struct {
    std::string url;
    ErrorKind kind;
    std::string message;  // its start
  } refused[] = {
      {"http://inside.example.test" + port + "/a.gif", ErrorKind::LocalAddress,
       "that address leads to this computer or the local network"},
      {"https://mapped.example.test" + port + "/a.gif", ErrorKind::LocalAddress,
       "that address leads to this computer or the local network"},
      {"http://127.0.0.1" + port + "/a.gif", ErrorKind::LocalAddress,
       "that address leads to this computer or the local network"},
      {"https://[::1%25lo]" + port + "/a.gif", ErrorKind::LocalAddress,
       "that address leads to this computer or the local network"},
      // A proxy would have looked this one up itself; here it is looked up, and not found.
      {"https://nowhere.invalid/a.gif", ErrorKind::Unreachable,
       "couldn't find the server nowhere.invalid"},
      {"not an address", ErrorKind::Refused, "only http and https addresses are used"},
      {"https://", ErrorKind::Refused, "\"https://\" isn't a web address ("},
  };
  for (const auto& c : refused) {
    auto r = http::send(get(c.url, http::Reach::public_only));
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error().kind, c.kind) << c.url << ": " << r.error().message;
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << c.url << ": " << r.error().message;
  }
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(site.requests().size(), 1u);
  http::testing::clear_served_names();
}

TEST(Tls, ATestAuthorityIsTrustedOnlyThroughTheSetting) {
  char pattern[] = "/tmp/qm-ai-tls-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  qm_ai_test::TlsServer server(dir);
  qm_ai_test::make_authority(dir, "other");
  FILE* page = std::fopen((server.served() / "index.html").c_str(), "w");
  std::fputs("over tls", page);
  std::fclose(page);
  const std::string url = server.url("/index.html");

  const struct {
    const char* setting;  // the authority file named, or none
    bool trusted;
  } cases[] = {{nullptr, false}, {"other-ca.pem", false}, {"ours-ca.pem", true}};
  for (const auto& c : cases) {
    const std::string file = c.setting ? (dir / c.setting).native() : std::string();
    ScopedEnv setting(http::k_ca_file_setting, c.setting ? file.c_str() : nullptr);
    auto reply = http::send(get(url, http::Reach::configured));
    if (c.trusted) {
      ASSERT_TRUE(reply) << reply.error().message;
      EXPECT_EQ(reply->status, 200u);
      EXPECT_EQ(reply->body, "over tls");
    } else {
      ASSERT_FALSE(reply) << (c.setting ? c.setting : "no setting");
      EXPECT_EQ(reply.error().kind, ErrorKind::Unreachable) << reply.error().message;
      EXPECT_NE(reply.error().message.find("certificate"), std::string::npos)
          << reply.error().message;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
