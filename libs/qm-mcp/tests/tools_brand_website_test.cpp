// A brand kit made from a web site by the tool server itself, on its own file host: a test site
// on this computer stands in for a public one (its name judged public, the connection pinned
// here), and the addresses the reader refuses (this computer, 0.0.0.0/8, the local network,
// redirects there, logos there) are never fetched.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/ai/address_rules.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/fake_http.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_brand_website_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp_test::FakeHttp;
using qm_mcp_test::FakeResponse;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// The targets the server was asked for.
std::vector<std::string> asked(const FakeHttp& site) {
  std::vector<std::string> out;
  for (const auto& r : site.requests()) out.push_back(r.target);
  return out;
}

constexpr std::string_view k_logo =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20' "
    "fill='#e4572e'/></svg>";

// The values are chosen to show what the reader does with them: the title carries a "| Home" part
// that must not end up in the kit's name, and the theme colour is in capitals while the result is
// in lower case. The second logo points at the test server's own port on the loopback address, so
// a fetch of it would show up in the server's requests.
std::string page_html(int port) {
  return "<!doctype html><html><head><title>Acme Rockets | Home</title>"
         "<meta name=\"description\" content=\"Rockets for everyone\">"
         "<meta name=\"theme-color\" content=\"#E4572E\">"
         "<style>body { background: #ffffff; color: #1a1a2e; font-family: \"Space Grotesk\", "
         "sans-serif; }"
         ".button { background: #17BEBB; }</style></head>"
         "<body><img class=\"site-logo\" src=\"/logo.svg\" alt=\"Acme\">"
         "<img class=\"logo\" src=\"http://127.0.0.1:" +
         std::to_string(port) + "/secret-logo.svg\"></body></html>";
}

class BrandFromWebsite : public ::testing::Test {
 protected:
  BrandFromWebsite() : env_({"QM_BRAND_KITS_DIR"}) {
    ::setenv("QM_BRAND_KITS_DIR", kits().c_str(), 1);
    qm_ai::http::testing::serve_names({"brand.example.test"}, "93.184.216.34", "127.0.0.1");
    qm_ai::http::testing::serve_names({"intranet.example.test"}, "10.1.2.3", "127.0.0.1");
  }
  // The served names aren't held by the fixture, so they are cleared here to keep them from
  // reaching later tests.
  ~BrandFromWebsite() override { qm_ai::http::testing::clear_served_names(); }

  fs::path kits() const { return dir_.path() / "Brands"; }
  json call(const json& args) {
    return qm_mcp::dispatch::call_tool(host_, "brand_kit_from_website", args);
  }
  // Counts the folders a run uses while it builds a kit, known by their prefix. A kits folder that
  // was never created counts as 0, so this also works after a refusal. Each comparison adds 0 or
  // 1.
  int work_folders() const {
    int n = 0;
    if (fs::exists(kits()))
      for (const auto& e : fs::directory_iterator(kits()))
        n += e.path().filename().string().starts_with(".from-website-");
    return n;
  }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  qm_mcp::offline::FileHost host_{dir_.path() / "Projects", dir_.path() / "Exports"};
};

TEST_F(BrandFromWebsite, TheToolServerReadsAPublicSiteIntoANewKit) {
  FakeHttp served;
  // The handler captures the server by reference because the page has to contain its port, which
  // is read when a request arrives.
  served.on([&](const std::string& target) -> FakeResponse {
    if (target == "/") return {200, page_html(served.port()), "text/html"};
    // This matches /secret-logo.svg as well as /logo.svg, so the forbidden logo would be served if
    // it were asked for. Its absence then comes from the reader's refusal and not from a 404.
    if (target.ends_with("logo.svg")) return {200, std::string(k_logo), "image/svg+xml"};
    return {404, "missing", "text/plain"};
  });
  const std::string base = "http://brand.example.test:" + std::to_string(served.port());

  const json made = call({{"url", base + "/"}});
  ASSERT_FALSE(is_error(made)) << first_text(made);
  const json result = first_json(made);
  // The folder has the kit's name, the part of the title before the bar.
  const fs::path folder = kits() / "Acme Rockets";
  EXPECT_EQ(result.at("brand").at("name"), "Acme Rockets");
  EXPECT_EQ(result.at("found").at("primary"), "#e4572e");
  EXPECT_EQ(result.at("found").at("description"), "Rockets for everyone");
  // Only the named family is reported; the generic sans-serif after it in the style isn't a font
  // to list.
  EXPECT_EQ(result.at("found").at("fonts"), json{"Space Grotesk"});
  ASSERT_EQ(result.at("found").at("logos").size(), 1u);
  const fs::path logo = result.at("found").at("logos")[0].get<std::string>();
  EXPECT_EQ(logo.parent_path(), folder);
  std::ifstream in(logo, std::ios::binary);
  // The logo must be stored byte for byte, so the file is read in binary mode and compared whole.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), k_logo);
  EXPECT_TRUE(fs::exists(folder / "brand.json"));
  EXPECT_EQ(work_folders(), 0);
  // The logo the page links on this computer was never asked for.
  const auto targets = asked(served);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/secret-logo.svg"), 0);
  // The allowed logo is fetched exactly once, which also shows that the zero above isn't due to
  // logos being skipped altogether.
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/logo.svg"), 1);
}

TEST_F(BrandFromWebsite, AddressesOnThisComputerOrTheLocalNetworkAreNeverRead) {
  FakeHttp site;
  // This server would answer any request with a normal page, so its empty request log at the end
  // shows that the refusal came before a connection and not from a failed one.
  site.on(
      [](const std::string&) { return FakeResponse{200, "<title>Inside</title>", "text/html"}; });
  const std::string port = std::to_string(site.port());
  FakeHttp redirecting;
  // The redirecting server is reached under the public name, so the first address passes and the
  // check has to be repeated for the target. /away leads to loopback and any other path to the
  // name on the local network.
  redirecting.on([&](const std::string& target) {
    const std::string to = target == "/away" ? "http://127.0.0.1:" + port + "/"
                                             : "http://intranet.example.test:" + port + "/";
    return FakeResponse{302, "", "text/plain", to};
  });
  const std::string public_base = "http://brand.example.test:" + std::to_string(redirecting.port());
  const std::string refused = "addresses on this computer or the local network can't be read";
  // All but the last case get the same message, whether the address was given directly or came
  // from a redirect. The ftp address fails earlier, on its scheme, although its host is the public
  // name.
  const struct {
    const char* what;
    std::string url;
    std::string error;
  } cases[] = {
      {"loopback", "http://127.0.0.1:" + port + "/", refused},
      {"localhost", "http://localhost:" + port + "/", refused},
      {"0.0.0.0", "http://0.0.0.0:" + port + "/", refused},
      {"0.1.2.3", "http://0.1.2.3:" + port + "/", refused},
      {"a name on the local network", "http://intranet.example.test:" + port + "/", refused},
      {"a redirect to loopback", public_base + "/away", refused},
      {"a redirect to the local network", public_base + "/inside", refused},
      {"not a web address", "ftp://brand.example.test/", "that isn't a web address"},
  };
  for (const auto& c : cases) {
    const json out = call({{"url", c.url}});
    ASSERT_TRUE(is_error(out)) << c.what;
    EXPECT_EQ(first_text(out), c.error) << c.what;
    EXPECT_EQ(work_folders(), 0) << c.what;
  }
  EXPECT_TRUE(site.requests().empty());
  // A kit made from that page would be saved under its title, Inside.
  EXPECT_FALSE(fs::exists(kits() / "Inside"));
}

// An answer that isn't a web page has no brand to read: it is refused, and no kit is saved.
TEST_F(BrandFromWebsite, AnAnswerThatIsNotAWebPageIsRefused) {
  // The length is given because the text contains zero bytes, and without it the string would end
  // at the first one. The 8 signature bytes, 4 length bytes and IHDR make 16.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // The declared type alone doesn't decide: a PNG and an SVG sent as text/html are refused by
  // their content, and so is JSON sent as plain text even though it contains a tag. The message
  // repeats the declared type as sent, including its charset.
  const struct {
    const char* what;
    FakeResponse answer;
    std::string said;
  } cases[] = {
      {"a PNG", {200, png, "image/png"}, "(it answered \"image/png\")"},
      {"JSON",
       {200, R"({"name":"Acme"})", "application/json"},
       "(it answered \"application/json\")"},
      {"an SVG", {200, std::string(k_logo), "image/svg+xml"}, "(it answered \"image/svg+xml\")"},
      {"a PNG called HTML", {200, png, "text/html"}, "(it answered \"text/html\")"},
      {"JSON called plain text",
       {200, R"({"title":"<b>"})", "text/plain; charset=utf-8"},
       "(it answered \"text/plain; charset=utf-8\")"},
      {"an SVG with an XML heading called HTML",
       {200, "<?xml version=\"1.0\"?>" + std::string(k_logo), "text/html"},
       "(it answered \"text/html\")"},
  };
  for (const auto& c : cases) {
    // Each case has its own server, so an answer can't carry over from one case to the next.
    FakeHttp served;
    served.on([&](const std::string&) { return c.answer; });
    const std::string url = "http://brand.example.test:" + std::to_string(served.port()) + "/";
    const json out = call({{"url", url}});
    ASSERT_TRUE(is_error(out)) << c.what;
    EXPECT_EQ(first_text(out),
              url + " isn't a web page " + c.said + ": give the address of the site's home page")
        << c.what;
    EXPECT_EQ(work_folders(), 0) << c.what;
    // The kits folder may exist after a refusal but must be empty, so any entry found is reported
    // as a failure with its path.
    if (fs::exists(kits()))
      for (const auto& e : fs::directory_iterator(kits())) ADD_FAILURE() << e.path() << c.what;
  }
}

}  // namespace tools_brand_website_test
