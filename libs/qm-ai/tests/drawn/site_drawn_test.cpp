// A brand read from a page the web engine draws, on the capture thread the tool server's page
// module draws on, every load through the page proxy: the page's own stylesheet and logo on its
// public-looking name are drawn and read, and what it points at on this computer or the local
// network (links, a redirect, its script's own requests) never reaches the server standing
// there. Without a display the page is read instead, and the brand says why.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fake_server.hpp"
#include "local_web_server.hpp"
#include "qm/ai/address_rules.hpp"
#include "qm/ai/site_brand.hpp"
#include "qm/web/capture_thread.hpp"
#include "qm/web/site_page.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = qm_ai::http;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;

fs::path work_dir(const std::string& name) {
  const char* out = std::getenv("QM_TEST_OUTPUT");
  const fs::path dir = fs::path(out && *out ? out : fs::temp_directory_path().string()) /
                       ("site-drawn-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A flat PNG made by ffmpeg.
std::string png(const fs::path& dir, const std::string& colour, int w, int h) {
  const fs::path file = dir / ("made-" + colour + ".png");
  qm_ai::test::command_output("ffmpeg -v error -y -f lavfi -i color=c=0x" + colour +
                              ":s=" + std::to_string(w) + "x" + std::to_string(h) +
                              " -frames:v 1 " + file.string());
  return bytes_of(file);
}

// The site on its public-looking name, and a server on this computer that a page of it points
// at in every way it can: by loopback address, by a name that looks up as the local network,
// through a redirect and from its script. The inner server paints everything red.
struct Site {
  explicit Site(const fs::path& dir) : logo(png(dir, "2e4ae4", 96, 48)) {
    http::testing::serve_names({"acme.example.test"}, "93.184.216.34", "127.0.0.1");
    http::testing::serve_names({"intranet.example.test"}, "10.1.2.3", "127.0.0.1");
  }
  ~Site() { http::testing::clear_served_names(); }
  std::string url() const { return "http://acme.example.test:" + port_of(site) + "/"; }
  static std::string port_of(const FakeServer& s) { return s.url().substr(s.url().rfind(':') + 1); }

  FakeAnswer answer(const FakeRequest& r) const {
    const std::string in = port_of(inside);
    if (r.path == "/")
      return {.content_type = "text/html",
              .body =
                  "<!doctype html><html><head><title>Acme Rockets | Home</title>"
                  "<meta name='description' content='Rockets for everyone'>"
                  "<link rel='stylesheet' href='/style.css'>"
                  "<link rel='stylesheet' href='/bounce.css'>"
                  "<link rel='stylesheet' href='http://127.0.0.1:" +
                  in +
                  "/loopback.css'>"
                  "<link rel='stylesheet' href='http://intranet.example.test:" +
                  in +
                  "/intranet.css'>"
                  "</head><body><header><a href='/'><img id='mark' src='/logo.png' "
                  "alt='Acme'></a></header>"
                  "<h1>Rockets</h1><p>Fly with us to the moon and back, every day of the week, in "
                  "comfort.</p>"
                  "<p><a class='button' href='/go'>Book a seat</a></p>"
                  "<img src='http://localhost:" +
                  in +
                  "/pixel.png' width='4' height='4'>"
                  "<script>fetch('http://[::1]:" +
                  in +
                  "/fetched').catch(() => {});"
                  "new Image().src = 'http://0.0.0.0:" +
                  in +
                  "/zero.png';</script>"
                  "</body></html>"};
    if (r.path == "/style.css")
      return {.content_type = "text/css",
              .body =
                  "html, body { margin: 0 } body { background: #fbfaf7; color: #1a1a2e;"
                  " font-family: 'Space Grotesk', sans-serif }"
                  " header { background: #e4572e; height: 260px; padding: 24px }"
                  " h1 { font-family: 'Playfair Display', serif; font-size: 40px }"
                  " .button { background: #17bebb; color: #ffffff; padding: 12px 40px; display: "
                  "inline-block }"};
    if (r.path == "/bounce.css")
      return {.status = 302,
              .content_type = "text/plain",
              .body = "moved",
              .headers = {"Location: http://127.0.0.1:" + in + "/bounced.css"}};
    if (r.path == "/logo.png") return {.content_type = "image/png", .body = logo};
    return {.status = 404, .content_type = "text/plain", .body = "no"};
  }

  std::string logo;
  FakeServer inside{[](const FakeRequest&) {
    return FakeAnswer{.content_type = "text/css",
                      .body = "body, header { background: #ff0000 !important }"};
  }};
  FakeServer site{[this](const FakeRequest& r) { return answer(r); }};
};

std::vector<std::string> paths(FakeServer& s) {
  std::vector<std::string> out;
  for (const auto& r : s.requests()) out.push_back(r.path);
  return out;
}

// The tool server's module draws on its capture thread; the same here, with the first screen
// kept as a picture to look at.
void draw_on_capture_thread(const fs::path& picture) {
  qm_ai::site::set_page_drawer(
      {[]() -> std::optional<std::string> {
         if (qm_web::capture_thread().unavailable()) return std::string(qm_web::k_no_display_text);
         return std::nullopt;
       },
       [picture](const std::string& url, const std::string& proxy, const std::string& script) {
         qm_web::SitePage page;
         page.url = url;
         page.proxy = proxy;
         page.script = script;
         page.picture = picture;
         return qm_web::draw_site(std::move(page));
       }});
}

// The picture's colour at a point, as ffmpeg decodes it.
std::string colour_at(const fs::path& picture, int x, int y) {
  const std::string rgb = qm_ai::test::command_output(
      "ffmpeg -v error -i " + picture.string() + " -vf crop=1:1:" + std::to_string(x) + ":" +
      std::to_string(y) + " -f rawvideo -pix_fmt rgb24 -");
  if (rgb.size() != 3) return "?";
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", static_cast<unsigned char>(rgb[0]),
                static_cast<unsigned char>(rgb[1]), static_cast<unsigned char>(rgb[2]));
  return out;
}

TEST(SiteDrawn, TheDrawnPageGivesTheBrandAndNothingReachesTheLocalServer) {
  ASSERT_FALSE(qm_web::capture_thread().unavailable()) << "run under a display";
  const fs::path dir = work_dir("drawn");
  Site s(dir);
  const fs::path picture = dir / "page.png";
  draw_on_capture_thread(picture);
  auto brand = qm_ai::site::site_brand_import(s.url(), dir / "logos");
  qm_ai::site::set_page_drawer({});
  ASSERT_TRUE(brand) << brand.error();

  EXPECT_FALSE(brand->note) << *brand->note;
  EXPECT_EQ(brand->name, "Acme Rockets");
  EXPECT_EQ(brand->description, "Rockets for everyone");
  // What the stylesheet the page links makes of it: its text names none of these.
  EXPECT_EQ(brand->background, "#fbfaf7");
  EXPECT_EQ(brand->text, "#1a1a2e");
  EXPECT_EQ(brand->primary, "#e4572e");
  EXPECT_EQ(brand->accent, "#17bebb");
  // The headings' face first, though the body text sets more letters in its own.
  EXPECT_EQ(brand->fonts, (std::vector<std::string>{"Playfair Display", "Space Grotesk"}));
  ASSERT_EQ(brand->logos.size(), 1u);
  EXPECT_EQ(bytes_of(brand->logos[0]), s.logo);

  // The page as drawn: the header, and the site's logo in it, as ffmpeg decodes the logo file.
  EXPECT_EQ(colour_at(picture, 400, 150), "#e4572e");
  EXPECT_EQ(colour_at(picture, 24 + 48, 24 + 24), colour_at(brand->logos[0], 48, 24));

  // Every load went to the site or nowhere: the inner server was never reached.
  const auto seen = paths(s.site);
  for (const char* path : {"/", "/style.css", "/bounce.css", "/logo.png"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), path), seen.end()) << path;
  EXPECT_EQ(paths(s.inside), std::vector<std::string>{});
}

TEST(SiteWithoutDisplay, ThePageIsReadAndTheBrandSaysWhy) {
  ASSERT_TRUE(qm_web::capture_thread().unavailable()) << "run without a display";
  const fs::path dir = work_dir("read");
  Site s(dir);
  draw_on_capture_thread(dir / "page.png");
  auto brand = qm_ai::site::site_brand_import(s.url(), dir / "logos");
  qm_ai::site::set_page_drawer({});
  ASSERT_TRUE(brand) << brand.error();
  ASSERT_TRUE(brand->note);
  EXPECT_EQ(
      *brand->note,
      "the page was read, not drawn: web pages need a display (Wayland or X11) to be drawn on "
      "Linux; its colours and fonts are those its HTML names");
  EXPECT_EQ(qm_ai::site::to_json(*brand)["note"], *brand->note);
  // What its text says is still read; the linked stylesheet isn't.
  EXPECT_EQ(brand->name, "Acme Rockets");
  EXPECT_TRUE(brand->fonts.empty());
  EXPECT_FALSE(brand->primary);
  ASSERT_EQ(brand->logos.size(), 1u);
  EXPECT_EQ(paths(s.site), (std::vector<std::string>{"/", "/logo.png"}));
  EXPECT_TRUE(s.inside.requests().empty());
}

}  // namespace
