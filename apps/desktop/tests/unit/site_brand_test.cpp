// A brand read from a test site on this computer standing in for a public one, and the
// addresses the import refuses: this computer, the local network and redirects to them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/ai/site_brand.hpp"
#include "net/http_client.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/local_site.hpp"
#include "support/test_app.hpp"

namespace qm_desktop::brand {

using namespace qm_ai::site;
namespace {

namespace fs = std::filesystem;
using qm_desktop::testing::write_file;

// Colours are written in mixed case and repeated on purpose: #e4572e appears three times
// (theme-color, #hero, the paragraph), #17bebb and #1a1a2e twice each, #ffffff once. The first
// test's expected order rests on these counts, so adding or removing a colour here changes it. The
// two picture links are relative, one with a leading slash and one without, and both resolve
// against the page's address.
constexpr std::string_view k_page = R"(<!doctype html>
<html><head>
<title>Acme Rockets | Home</title>
<meta name="description" content="Rockets for everyone &amp; their cats">
<meta name="theme-color" content="#E4572E">
<link rel="apple-touch-icon" href="/mark.png">
<style>
  body { background: #ffffff; color: #1a1a2e; font-family: "Space Grotesk", sans-serif; }
  #hero { background-color: #E4572E; }
  .button { background: #17BEBB; border: 1px solid #17bebb; }
  h1 { color: #1A1A2E; font-family: 'Playfair Display', serif; }
</style></head>
<body><header><img class="site-logo" src="img/logo.svg" alt="Acme"></header>
<p style="color: #e4572e">Fly</p></body></html>)";

// Serves k_page and its two pictures from a local folder and registers host names that lead to it.
// The names live outside the object, so the destructor has to clear them, including those a test
// adds itself.
struct BrandSite {
  BrandSite() : site(dir.path() / "site") {
    write_file(site.folder() / "index.html", k_page);
    write_file(site.folder() / "img/logo.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
               "<rect width='40' height='20' fill='#e4572e'/></svg>");
    // The mark as a real PNG, made by ffmpeg.
    EXPECT_EQ(testing::run_child({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "color=c=0x17bebb:s=32x32", "-frames:v", "1",
                                  (site.folder() / "mark.png").native()})
                  .status,
              0);
    // Public-looking names that reach the test site: one judged public, two judged local.
    net::testing::serve_name("brand.example.test", "93.184.216.34", "127.0.0.1");
    net::testing::serve_name("intranet.example.test", "10.1.2.3", "127.0.0.1");
    net::testing::serve_name("linklocal.example.test", "169.254.169.254", "127.0.0.1");
  }
  // Without this the names would still be registered when the next test in the process runs.
  ~BrandSite() { net::testing::clear_served_names(); }
  // A served name replaces just the address, so the site's own port has to be in the URL. The path
  // must begin with a slash.
  std::string url(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(site.port()) + path;
  }
  // Must stay declared before site: members are built in this order and the constructor makes
  // site's folder from dir.path(). Destruction runs in reverse, so the site goes before the
  // directory it serves from.
  testing::TempDir dir;
  testing::LocalSite site;
};

// The file names of the brand's saved logos and their bytes, in the brand's order.
std::pair<std::vector<std::string>, std::vector<std::string>> saved_logos(const SiteBrand& brand) {
  // Filled in step, so the same index in both means the same logo. A file that can't be opened
  // still adds an empty string, which keeps the two lists equally long.
  std::vector<std::string> names, contents;
  for (const std::string& logo : brand.logos) {
    names.push_back(fs::path(logo).filename());
    std::ifstream in(logo, std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return {names, contents};
}

TEST(SiteBrand, ColoursFontsAndLogosAreFoundAndDownloaded) {
  BrandSite s;
  const fs::path folder = s.dir.path() / "download";
  // The download folder doesn't exist yet; the test leaves making it to the import.
  auto brand = site_brand_import(s.url("brand.example.test", "/"), folder);
  ASSERT_TRUE(brand) << brand.error();
  EXPECT_EQ(brand->name, "Acme Rockets");
  EXPECT_EQ(brand->website, s.url("brand.example.test", "/"));
  // Most used first; of the two used twice the colourful one.
  EXPECT_EQ(brand->colors, (std::vector<std::string>{"#e4572e", "#17bebb", "#1a1a2e", "#ffffff"}));
  // Primary and accent are here the first two of the colours by use, while background and text
  // equal what the page's body rule declares.
  EXPECT_EQ(brand->primary, "#e4572e");
  EXPECT_EQ(brand->accent, "#17bebb");
  EXPECT_EQ(brand->background, "#ffffff");
  EXPECT_EQ(brand->text, "#1a1a2e");
  // Each used once: by name.
  EXPECT_EQ(brand->fonts, (std::vector<std::string>{"Playfair Display", "Space Grotesk"}));
  EXPECT_EQ(brand->description, "Rockets for everyone & their cats");
  // Just the header image counts as a logo; the apple-touch-icon is reported apart from it, as
  // logo_mark.
  ASSERT_EQ(brand->logos.size(), 1u);
  EXPECT_EQ(fs::path(brand->logos[0]).parent_path(), folder);
  // The downloaded files are the pictures the site serves, as outside readers see them.
  const auto svg = testing::run_child(
      {"rsvg-convert", "-f", "png", "-o", (s.dir.path() / "logo.png").native(), brand->logos[0]});
  EXPECT_EQ(svg.status, 0);
  ASSERT_TRUE(brand->logo_mark);
  const auto probe =
      testing::run_child({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                          "csv=p=0", *brand->logo_mark});
  // The size ffmpeg gave mark.png in the fixture, which shows that the icon arrived whole.
  EXPECT_EQ(probe.out, "32,32\n");
  EXPECT_EQ(to_json(*brand)["logo_mark"], *brand->logo_mark);
}

// The page names seven candidates: an HTML page called .svg, a missing file and five PNGs. The
// first two drop out and at most four are kept, so l1 to l4 become logo-1 to logo-4. Numbers go to
// kept pictures, with no gaps for failed ones.
TEST(SiteBrand, LogosAreFetchedSideBySideAndOnlyPicturesAreKept) {
  BrandSite s;
  std::string page =
      "<html><head><title>Acme</title></head><body>"
      "<img class=logo src=/page.svg><img class=logo src=/missing.png>";
  // Just the eight signature bytes are real PNG; the text added after them tells the files apart.
  // That is enough here because a candidate is kept without its picture being decoded.
  const std::string png_head("\x89PNG\r\n\x1a\n", 8);
  for (int k = 1; k <= 5; ++k) {
    page += "<img class=logo src=/l" + std::to_string(k) + ".png>";
    write_file(s.site.folder() / ("l" + std::to_string(k) + ".png"),
               png_head + "picture " + std::to_string(k));
  }
  write_file(s.site.folder() / "logos.html", page + "</body></html>");
  // A page served where a logo should be is no picture.
  write_file(s.site.folder() / "page.svg", "<!doctype html><p>not found</p>");
  const fs::path folder = s.dir.path() / "download";
  auto brand = site_brand_import(s.url("brand.example.test", "/logos.html"), folder);
  ASSERT_TRUE(brand) << brand.error();
  const auto [kept, contents] = saved_logos(*brand);
  EXPECT_EQ(kept,
            (std::vector<std::string>{"logo-1.png", "logo-2.png", "logo-3.png", "logo-4.png"}));
  // Page order has to survive the parallel downloads, whichever finishes first: logo-k holds the
  // bytes of lk.
  for (int k = 1; k <= 4; ++k)
    EXPECT_EQ(contents[k - 1], png_head + "picture " + std::to_string(k)) << k;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
  // A directory is listed in no particular order, while kept already runs from logo-1 to logo-4,
  // so sorting makes the two comparable. A leftover fifth picture or partial file would show up as
  // an extra name.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, kept) << "nothing half-downloaded or unused is left";
}

// The page lists the inline drawing, icon.png, the partner's SVG and the site's own SVG, in that
// order. The expected result is own SVG, inline, partner's SVG, icon, so plain page order can't
// pass.
TEST(SiteBrand, AnInlineSvgLogoRanksAfterTheSitesOwnLinkedSvgAndBeforeTheRest) {
  BrandSite s;
  net::testing::serve_name("www.acme.test", "93.184.216.34", "127.0.0.1");
  // Both names reach the same test server, so own.svg and away.svg differ in origin by host name
  // alone.
  net::testing::serve_name("cdn.partner.test", "93.184.216.35", "127.0.0.1");
  const std::string png_head("\x89PNG\r\n\x1a\n", 8);
  // Saved logos are renamed to logo-N, so the widths 8 and 9 are what identifies the two linked
  // SVGs later.
  write_file(s.site.folder() / "own.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>");
  write_file(s.site.folder() / "away.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>");
  write_file(s.site.folder() / "icon.png", png_head + "icon");
  // An icon drawn in a button is no logo; the drawing in the home link that names the site is.
  const std::string inline_logo =
      "<svg viewBox=\"0 0 40 20\" width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\" "
      "fill=\"#E4572E\"/>";
  write_file(s.site.folder() / "inline.html",
             "<html><head><title>Acme</title></head><body>"
             "<button><svg viewBox=\"0 0 4 4\"><circle r=\"2\"/></svg></button>"
             "<a href=\"/\" aria-label=\"Acme home\">" +
                 inline_logo +
                 "</svg></a>"
                 "<img class=logo src=/icon.png><img class=logo src=" +
                 s.url("cdn.partner.test", "/away.svg") +
                 "><img class=logo src=/own.svg></body></html>");
  const fs::path folder = s.dir.path() / "download";
  auto brand = site_brand_import(s.url("www.acme.test", "/inline.html"), folder);
  ASSERT_TRUE(brand) << brand.error();
  const auto [kept, contents] = saved_logos(*brand);
  ASSERT_EQ(kept,
            (std::vector<std::string>{"logo-1.svg", "logo-2.svg", "logo-3.svg", "logo-4.png"}));
  EXPECT_NE(contents[0].find("width='8'"), std::string::npos) << "the site's own linked SVG first";
  // Cutting the first four characters removes "<svg" so that the expected text can start with the
  // tag plus its namespace. HTML doesn't need that attribute on an inline drawing, but a
  // standalone SVG file does. The rest is saved as written, capitals in the colour included.
  EXPECT_EQ(contents[1],
            "<svg xmlns=\"http://www.w3.org/2000/svg\"" + inline_logo.substr(4) + "</svg>");
  EXPECT_NE(contents[2].find("width='9'"), std::string::npos) << "then another origin's SVG";
  EXPECT_EQ(contents[3], png_head + "icon");
  // The drawing taken from the page is a picture outside readers draw.
  const fs::path drawn = s.dir.path() / "inline.png";
  ASSERT_EQ(testing::run_child({"rsvg-convert", "-f", "png", "-o", drawn.native(), brand->logos[1]})
                .status,
            0);
  const auto probe = testing::run_child({"ffprobe", "-v", "error", "-show_entries",
                                         "stream=width,height", "-of", "csv=p=0", drawn.native()});
  EXPECT_EQ(probe.out, "40,20\n");

  // A page on another site's name keeps only its linked logos, in their old order.
  auto other =
      site_brand_import(s.url("brand.example.test", "/inline.html"), s.dir.path() / "other");
  ASSERT_TRUE(other) << other.error();
  // The inline drawing is gone, which leaves the two SVGs and icon.png; the PNG still comes last.
  ASSERT_EQ(other->logos.size(), 3u);
  EXPECT_EQ(fs::path(other->logos[2]).filename(), "logo-3.png");
}

TEST(SiteBrand, LogosSvgFirstAndFontsTextFacesFirstByUse) {
  // Parses a string without any network; the second argument is the base for relative links. The
  // three images are marked as logos in three ways: by class, alt and id. The SVG moves to the
  // front despite its "?v=2", and the others keep page order. Fira Mono is used three times, Inter
  // twice and Arial once, yet the monospaced face goes last.
  const PageBrand page = read_page(
      "<html><head><style>p{font-family: 'Fira Mono'} h1{font-family: Inter} h2{font-family: Inter}"
      "h3{font-family: Arial} code{font-family: 'Fira Mono'} b{font-family: 'Fira "
      "Mono'}</style></head><body>"
      "<img class=logo src=/a/logo.png><img alt=logo src=/b/logo.svg?v=2><img id=logo "
      "src=/c/logo.jpg></body></html>",
      "https://acme.example/");
  EXPECT_EQ(page.logo_links, (std::vector<std::string>{"https://acme.example/b/logo.svg?v=2",
                                                       "https://acme.example/a/logo.png",
                                                       "https://acme.example/c/logo.jpg"}));
  EXPECT_EQ(page.fonts, (std::vector<std::string>{"Inter", "Arial", "Fira Mono"}));
}

TEST(SiteBrand, LocalAddressesAndRedirectsToThemAreRefused) {
  BrandSite s;
  // The file's content is the redirect's target, and the site answers with it at the name without
  // the extension, here /away.
  write_file(s.site.folder() / "away.redirect", s.site.url("/"));
  write_file(s.site.folder() / "inside.redirect", s.url("intranet.example.test", "/"));
  write_file(s.site.folder() / "ok.redirect", s.url("brand.example.test", "/"));
  struct Case {
    const char* name;
    std::string url;
    bool refused;
  };
  // The last case shows that a redirect as such is allowed: what counts is the address it leads
  // to.
  const std::vector<Case> cases = {
      {"loopback literal", s.site.url("/"), true},
      {"localhost", "http://localhost:" + std::to_string(s.site.port()) + "/", true},
      {"private address", s.url("intranet.example.test", "/"), true},
      {"link-local address", s.url("linklocal.example.test", "/"), true},
      {"redirect to 127.0.0.1", s.url("brand.example.test", "/away"), true},
      {"redirect to a private address", s.url("brand.example.test", "/inside"), true},
      {"redirect to a public one", s.url("brand.example.test", "/ok"), false},
  };
  for (const Case& c : cases) {
    auto brand = site_brand_import(c.url, s.dir.path() / "d");
    if (c.refused) {
      ASSERT_FALSE(brand) << c.name;
      // The exact text matters: any other failure, such as a page that can't be fetched, would
      // also leave brand empty.
      EXPECT_EQ(brand.error(), k_local_site_text) << c.name;
    } else {
      ASSERT_TRUE(brand) << c.name << ": " << brand.error();
      EXPECT_EQ(brand->name, "Acme Rockets") << c.name;
    }
  }
  // The same server is reached by the program's own configured services.
  net::Request configured;
  // This is the address refused in the first case. A plain request gets through, so the refusal
  // belongs to the import and not to the client's defaults.
  configured.url = s.site.url("/");
  const auto answer = net::get(configured);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
}

TEST(HttpClient, TimeoutsCancellationAndSizeLimits) {
  BrandSite s;
  // Already set before the request starts, so the outcome doesn't depend on timing.
  std::atomic<bool> cancel{true};
  net::Request cancelled;
  cancelled.url = s.site.url("/");
  cancelled.cancel = &cancel;
  const auto c = net::get(cancelled);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, net::HttpError::Kind::cancelled);

  net::Request small;
  small.url = s.site.url("/");
  small.max_bytes = 10;
  const auto b = net::get(small);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, net::HttpError::Kind::too_big);

  // A server that takes the connection and never answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one at bind; getsockname reads it back for the
  // URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing calls accept: the system completes connections from the backlog itself, so the client
  // connects and then waits for bytes that never come.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  net::Request slow;
  slow.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  slow.timeout = std::chrono::milliseconds(300);
  const auto t = net::get(slow);
  ::close(listener);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, net::HttpError::Kind::failed);
  // Ended by the transfer's own time limit (not refused or failed at once), and that limit is
  // what was left of the request's timeout, not the default's 30 s.
  const std::string within = "no complete answer within ";
  const std::string& said = t.error().message;
  // Has to stop the test on a mismatch, because the next line cuts off this prefix and reads a
  // number after it, and would throw on other text.
  ASSERT_TRUE(said.starts_with(within)) << said;
  // stod reads the leading number and ignores what follows. With the default limit it would be
  // about 30 and fail here.
  EXPECT_LE(std::stod(said.substr(within.size())), 0.3) << said;

  // Two schemes other than http and a text that is no URL: each must be reported as a bad address,
  // not as a failed transfer.
  for (const char* bad : {"ftp://example.test/", "file:///etc/passwd", "not an address"}) {
    net::Request r;
    r.url = bad;
    const auto e = net::get(r);
    ASSERT_FALSE(e) << bad;
    EXPECT_EQ(e.error().kind, net::HttpError::Kind::bad_address) << bad;
  }
}

}  // namespace
}  // namespace qm_desktop::brand
