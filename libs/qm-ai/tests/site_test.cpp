// Reading a brand kit from a page: tag and link lists, logo candidates, the three rankings, the
// inline SVG logo, and the side-by-side fetches against a local server standing in for public
// ones (the public-address rules still judge every hop).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "local_web_server.hpp"
#include "qm/ai/address_rules.hpp"
#include "qm/ai/site.hpp"

namespace {

namespace s = qm_ai::site;
namespace fs = std::filesystem;
using Views = std::vector<std::string_view>;

// Each tag is passed as a slice without its closing ">", so the readers must cope with a text that
// simply ends after the last attribute.
TEST(SiteLists, TagsWithARelWordAndHrefs) {
  const Views tags{"<link REL=\"Icon StyleSheet\" href=\"a.css\"",
                   "<link rel=\"stylesheet-alt\" href=\"b.css\"", "<link href=\"c.css\"",
                   "<link rel=\"preload\tstylesheet\" href=\"d.css\"",
                   "<link rel=\"x\u00a0stylesheet\" href=\"e.css\""};
  // The rel value is split into words and compared without letter case. A tab and a no-break space
  // both separate words, while "stylesheet-alt" stays one word and doesn't match.
  EXPECT_EQ(s::links_with_rel(tags, "stylesheet"), (Views{tags[0], tags[3], tags[4]}));
  // An empty href, a "data:" address and a tag without href yield nothing. The "data:" check is
  // case-sensitive, so "DATA:x" stays in the list, and "&amp;" comes back as "&".
  const Views hrefs{"<a href=\"\"",   "<a href=\"data:image/png;base64,AA\"", "<a href=\"DATA:x\"",
                    "<a href=\"/a\"", "<a href='x.svg?v=1&amp;w=2'",          "<a title=x"};
  EXPECT_EQ(s::link_hrefs(hrefs), (std::vector<std::string>{"DATA:x", "/a", "x.svg?v=1&w=2"}));
  EXPECT_EQ(s::tag_attribute("<a data-href=\"no\" href = \"x\"", "href"),
            std::nullopt);  // "=" must follow at once
  // The attribute name must match whole, so "xhref" is passed over. An unquoted value stops before
  // the ">".
  EXPECT_EQ(s::tag_attribute("<a xhref=\"no\" href=yes>", "href"), "yes");
}

// The classes come from the html tag and the first body tag, in page order. Names are lowercased,
// a double space gives no empty name, "bodyguard" isn't taken for a body tag, and the second body
// adds nothing.
TEST(SiteLists, TheClassNamesOfThePageRoot) {
  const std::string page =
      "<!doctype html><HTML lang=en CLASS=\"Dark  Theme-X\"><head></head><body class='home'>"
      "<bodyguard class=no><body class=\"second\">";
  EXPECT_EQ(s::root_class_names(page), (std::vector<std::string>{"dark", "theme-x", "home"}));
  // Lowercasing touches ASCII letters only, and character references are decoded, so "a&amp;b"
  // becomes the single name "a&b".
  EXPECT_EQ(s::root_class_names("<html class=\"\u00c9t\u00e9 a&amp;b\"><body>"),
            (std::vector<std::string>{"\u00c9t\u00e9", "a&b"}));  // a non-ASCII capital stays
  EXPECT_TRUE(s::root_class_names("<html><body>").empty());
  EXPECT_EQ(s::opening_tags("<html><body", "body"), Views{});  // no ">" after it
  EXPECT_EQ(s::opening_tags("x<body", "body"), Views{});      // a match at the very end
  // Unlike tag_attribute above, this reader allows spaces around "=". It decodes hexadecimal,
  // decimal and named references: "&#x41;" gives A, "&#66;" gives B, and "&nbsp;" stays at the end
  // as U+00A0.
  EXPECT_EQ(s::tag_attribute_value("<a HREF = 'x&#x41;&#66;&nbsp;' >", "href"), "xAB\u00a0");
  EXPECT_EQ(s::tag_attribute_value("<a title=\"  spaced  \"", "title"),
            "  spaced  ");  // not trimmed
}

// A relative link replaces everything after the last slash of the page's path, and the page's
// query is dropped: "logo.png" on /products/rockets.html?x=1 becomes /products/logo.png. Spaces
// around the link are trimmed, and "//" takes over the page's scheme.
TEST(SiteLists, LinksMadeAbsolute) {
  const std::string page = "https://acme.test/products/rockets.html?x=1";
  struct Case {
    const char* link;
    const char* want;
  } cases[] = {{"https://cdn.test/a.png", "https://cdn.test/a.png"},
               {"//cdn.test/a.png", "https://cdn.test/a.png"},
               {"/img/logo.svg", "https://acme.test/img/logo.svg"},
               {" logo.png ", "https://acme.test/products/logo.png"}};
  for (const Case& c : cases) EXPECT_EQ(s::resolve_href(page, c.link), c.want) << c.link;
  // A page address without a path still gets a slash between the host and the link.
  EXPECT_EQ(s::resolve_href("https://acme.test", "logo.png"), "https://acme.test/logo.png");
  // Repeated links are both kept, since removing duplicates is left to other steps. The last
  // argument is copied into each entry as its flag.
  EXPECT_EQ(
      s::link_entries(Views{"/a", "/a"}, "http://acme.test/", true),
      (std::vector<s::LinkEntry>{{"http://acme.test/a", true}, {"http://acme.test/a", true}}));
}

// The caller owns the set of seen texts, and each call adds to it. That is how the second call
// knows "b" from the first.
TEST(SiteLists, SeenSetsAndFlaggedPictures) {
  std::set<std::string, std::less<>> seen;
  EXPECT_EQ(s::keep_unseen(Views{"a", "b", "a"}, seen), (Views{"a", "b"}));
  EXPECT_EQ(s::keep_unseen(Views{"b", "c"}, seen), (Views{"c"}));
  std::set<std::string, std::less<>> fresh;
  const std::vector<std::pair<double, std::string_view>> pairs{
      {1, "x"}, {2, "x"}, {3, "y"}, {4, "z"}};
  // The limit counts texts taken, not pairs read: the second "x" is skipped without using up a
  // place, so "y" still fits.
  EXPECT_EQ(s::take_unseen(pairs, fresh, 2), (Views{"x", "y"}));
  // Reading stops once the limit is reached, so "z" isn't marked as seen and a later call could
  // still take it.
  EXPECT_FALSE(fresh.contains("z"));
  const std::vector<s::PictureCandidate> pictures{
      {true, false, "a"}, {false, true, "b"}, {false, true, "c"}};
  // The second flag decides and the first one doesn't count: "a" is passed over, "b" fills the one
  // place, and "c" is left out.
  EXPECT_EQ(s::take_flagged(pictures, 1), (Views{"b"}));
  EXPECT_TRUE(s::take_flagged({{true, false, "a"}}, 3).empty());
}

TEST(SiteLists, LogoCandidates) {
  std::vector<s::LogoCandidate> found;
  // The ending must be ".svg" in small letters once a query or fragment is cut off. It is judged
  // on the link as written, so the trailing space in "logo.svg " rules it out although
  // resolve_href would trim it.
  s::svg_logo_candidates(
      "https://acme.test/",
      {"logo.svg?v=2", "/img/logo.svg#top", "logo.SVG", "logo.svg.png", ".svg", "logo.svg "},
      found);
  EXPECT_EQ(found, (std::vector<s::LogoCandidate>{{"https://acme.test/logo.svg?v=2", true},
                                                  {"https://acme.test/img/logo.svg#top", true},
                                                  {"https://acme.test/.svg", true}}));
  std::vector<s::LogoCandidate> list{
      {"https://a/x.png", false}, {"https://a/y.svg", true}, {"https://a/x.png", true}};
  // Duplicates are found by address alone. The first entry stays with its own flag, so x.png
  // remains false although its repeat says true.
  s::unique_logo_candidates(list);
  EXPECT_EQ(list,
            (std::vector<s::LogoCandidate>{{"https://a/x.png", false}, {"https://a/y.svg", true}}));
  std::vector<s::LogoCandidate> one{{"https://a/x.png", false}};
  s::unique_logo_candidates(one);
  EXPECT_EQ(one.size(), 1u);
  const std::vector<s::LogoCandidate> mixed{{"a", true}, {"b", false}, {"c", false}, {"d", false}};
  // Entries flagged true are skipped before the limit applies: "a" uses no place, "b" and "c" fill
  // the two, and "d" is left over.
  EXPECT_EQ(s::raster_logo_candidates(mixed, 2),
            (std::vector<s::LogoCandidate>{{"b", false}, {"c", false}}));
  EXPECT_TRUE(s::raster_logo_candidates(mixed, 0).empty());
}

TEST(SiteLists, VividColoursAndColourComponents) {
  // Weight and colour must both pass: 3.0 is enough and 2.9 isn't, while grey, black and white
  // stay out even at 9.0.
  const std::vector<s::ColourTally> tallies{{"#ff0000", 3.0f},
                                            {"#808080", 9.0f},
                                            {"#000000", 9.0f},
                                            {"#ffffff", 9.0f},
                                            {"#00ff00", 2.9f}};
  const auto vivid = s::vivid_colors(tallies);
  ASSERT_EQ(vivid.size(), 1u);
  // The result holds pointers into the caller's list, not copies, so that list must outlive the
  // result and must not be resized while it is in use.
  EXPECT_EQ(vivid[0], &tallies[0]);
  // A percentage is taken of 255, so 50% gives 127.5. Numbers are not clamped, so 300 stays 300,
  // and an exponent is read, so 1e1 gives 10.
  EXPECT_EQ(s::rgb_components(Views{"50%", "300", "1e1"}, 3),
            (std::vector<float>{127.5f, 300.0f, 10.0f}));
  // Only as many texts as asked for are read, so the bad fourth one does no harm. A bad one among
  // the first three voids the whole result.
  EXPECT_EQ(s::rgb_components(Views{"1", "2", "3", "x"}, 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(s::rgb_components(Views{"1", "two", "3"}, 3), std::nullopt);
  EXPECT_EQ(s::rgb_components(Views{" 1"}, 3), std::nullopt);  // not trimmed here
  // Only "#RRGGBB" reads as a colour: a short or garbled text is never ranked as vivid.
  const std::vector<s::ColourTally> garbled{
      {"#ff", 9.0f}, {"#zz00FF", 9.0f}, {"#ff00", 9.0f}, {"ff0000", 9.0f}, {"#0000FF", 9.0f}};
  const auto vivid_of_garbled = s::vivid_colors(garbled);
  ASSERT_EQ(vivid_of_garbled.size(), 1u);
  EXPECT_EQ(vivid_of_garbled[0], &garbled[4]);
}

TEST(BrandOrders, LogoAddressesSvgFirst) {
  for (const char* svg : {"https://a/logo.svg", "https://a/logo.svg?v=2", "https://a/logo.svg#top"})
    EXPECT_TRUE(s::is_svg_address(svg)) << svg;
  for (const char* other : {"https://a/logo.SVG", "https://a/logo.svgz", "https://a/logo.svg.png",
                            "https://a/x.svg/logo.png", "https://a#b.svg", "svg"})
    EXPECT_FALSE(s::is_svg_address(other)) << other;
  std::vector<std::string_view> list{"A.png", "B.svg", "C.jpg", "D.svg"};
  // The order only tells SVG from the rest, so A and C tie, as do B and D. The stable sort is what
  // keeps their page order within each group.
  std::stable_sort(list.begin(), list.end(), s::svg_first_order);
  EXPECT_EQ(list, (Views{"B.svg", "D.svg", "A.png", "C.jpg"}));
  EXPECT_TRUE(s::logo_address_order("x.svg", "x.png"));
}

TEST(BrandOrders, ColourTallies) {
  const s::ColourOrderTable none;
  // Asks the order both ways round, so a tie fails here, and so would a comparison that puts each
  // colour before the other, which std::sort must not be given.
  const auto before = [&](const s::ColourTally& a, const s::ColourTally& b,
                          const s::ColourOrderTable& table) {
    return s::brand_colour_order(a, b, table) && !s::brand_colour_order(b, a, table);
  };
  EXPECT_TRUE(before({"#ff0000", 3}, {"#808080", 3}, none));  // vivid first
  // Both weigh 3 and both are vivid, so the spread between channels decides: 255 for #ff0000
  // against 127 for #ff8080.
  EXPECT_TRUE(before({"#ff0000", 3}, {"#ff8080", 3}, none));  // more chroma
  EXPECT_TRUE(before({"#808080", 4}, {"#ff0000", 3}, none));  // weight decides first
  // A weight that isn't a number ranks ahead of even 1e30. It needs a fixed place, because plain
  // comparisons with NaN are false both ways and would break the ordering a sort relies on.
  EXPECT_TRUE(
      before({"#ff0000", std::numeric_limits<float>::quiet_NaN()}, {"#ff0000", 1e30f}, none));
  // A short text is no colour: it reads as black, never before a vivid one.
  EXPECT_FALSE(before({"#ff", 3}, {"#808080", 3}, none));
  EXPECT_TRUE(before({"#ff0000", 3}, {"#ff", 3}, none));
  // Black and white: neither vivid, so the table decides; an absent colour goes first.
  EXPECT_FALSE(s::brand_colour_order({"#000000", 2}, {"#ffffff", 2}, none));
  // Together with the line above this is a tie: with an empty table neither colour goes first.
  EXPECT_FALSE(s::brand_colour_order({"#ffffff", 2}, {"#000000", 2}, none));
  // The smaller table value wins, so white with 2 goes before black with 5. #202020 isn't in the
  // table and so goes ahead of black.
  const s::ColourOrderTable table{{"#000000", 5}, {"#ffffff", 2}, {"#111111", 9}};
  EXPECT_TRUE(before({"#ffffff", 2}, {"#000000", 2}, table));
  EXPECT_TRUE(before({"#202020", 2}, {"#000000", 2}, table));
  EXPECT_TRUE(s::colour_tally_order(table, {"#ffffff", 2}, {"#000000", 2}));
  // Just above the lightness bound but grey: not vivid.
  EXPECT_TRUE(before({"#ff0000", 1}, {"#202020", 1}, none));
}

TEST(BrandOrders, FontTallies) {
  const auto before = [](const s::FontTally& a, const s::FontTally& b) {
    return s::brand_font_order(a, b) && !s::brand_font_order(b, a);
  };
  // A code font goes after an ordinary one whatever the weights, here 2 against 10. Only between
  // fonts of the same sort does the heavier one lead, and equal weights fall back to the name.
  EXPECT_TRUE(before({"Inter", 2}, {"Example Mono", 10}));
  EXPECT_TRUE(before({"Roboto", 5}, {"Inter", 2}));
  EXPECT_TRUE(before({"Arial", 3}, {"Inter", 3}));
  EXPECT_TRUE(before({"Inter", 3}, {"Inter Display", 3}));  // a prefix first
  // The match ignores letter case and accepts a longer word that merely begins with "mono", so
  // Monotype Corsiva and Monoton count as code fonts too.
  for (const char* code : {"Source Code Pro", "MONO", "Monotype Corsiva", "Monoton"})
    EXPECT_TRUE(s::is_code_font(code));
  EXPECT_FALSE(s::is_code_font_name("Inter"));
  EXPECT_TRUE(s::font_tally_order({"Inter", 1}, {"Fira Code", 9}));
}

TEST(SiteLists, TheInlineSvgLogo) {
  const std::string body(60, 'x');
  const std::string pad(700, ' ');
  // 63 bytes: never; 64 bytes with the word before it: taken, given its namespace.
  const std::string page = pad + "<a href=\"/\" title=\"Acme\">" +
                           "<svg viewBox=\"0 0 1 1\"><path d=\"" + body.substr(0, 10) + "\"/>" +
                           std::string(19, 'p') + "</svg></a>";
  const std::size_t at = page.find("<svg");
  // The slice starts at "<svg" and stops before "</svg". Its parts add up to the smallest size
  // accepted: 23 for the opening tag, 9 + 10 + 3 for the path and 19 for the filler make 64.
  const std::string_view candidate = std::string_view(page).substr(at, page.find("</svg") - at);
  ASSERT_EQ(candidate.size(), 64u);
  auto chosen = s::pick_inline_svg_logo({candidate}, page, "acme");
  ASSERT_TRUE(chosen);
  // The namespace goes in right after "<svg", and the closing tag that the slice left out is put
  // back, so the result can stand as a file of its own.
  EXPECT_TRUE(chosen->starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox"));
  EXPECT_TRUE(chosen->ends_with("</svg>"));
  EXPECT_FALSE(s::pick_inline_svg_logo({candidate.substr(0, 63)}, page, "acme"));
  EXPECT_FALSE(s::pick_inline_svg_logo({candidate}, page, "globex"));
  // The word only inside the body doesn't count; inside a longer word before it does.
  const std::string inside = pad + "<svg viewBox=\"0 0 1 1\"><title>acme</title>" + body + "</svg>";
  const std::size_t i_at = inside.find("<svg");
  const std::string_view in_body =
      std::string_view(inside).substr(i_at, inside.find("</svg") - i_at);
  EXPECT_FALSE(s::pick_inline_svg_logo({in_body}, inside, "acme"));
  const std::string longer = pad + "ACMECORP <svg xmlns=\"urn:x\"><g><svg>" + body + "</svg>";
  const std::size_t l_at = longer.find("<svg");
  // The last "</svg" is searched for here, because the picture holds a nested "<svg>" and must be
  // taken up to the end of the text.
  const std::string_view with_ns =
      std::string_view(longer).substr(l_at, longer.rfind("</svg") - l_at);
  // The first candidate is turned down and the second still gets its turn, so one unfit picture
  // doesn't end the search.
  auto second = s::pick_inline_svg_logo({in_body, with_ns}, longer, "acme");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second,
            std::string(with_ns) + "</svg>");  // its own namespace kept, nothing else changed
}

TEST(SiteLists, InlineSvgCandidatesAndTheSiteWord) {
  const std::string logo = "<SVG class=\"Site-Logo\" viewBox=\"0 0 2 2\"><path/>";
  const std::string home = "<svg viewBox=\"0 0 3 3\"><g/>";
  const std::string page =
      "<svg><title>icon</title></svg>"                      // no logo, no link
      "<a class=nav href=\"/docs\"><svg></svg></a>"          // a link that isn't home
      "<a href=\"/\">Acme</a><svg id=x></svg>"               // its link is closed
      + logo + "</Svg>" + "<A HREF=\"/\">" + home +
      "</svg></a>"
      "<a class=logo><svg>third</svg></a>";                  // past the second: not looked at
  // A picture qualifies by a logo word in its own tag or by standing inside an open link to the
  // home page. At most two are returned.
  const auto found = s::svg_logo_candidates(page);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], logo);  // the page's own letter case, up to its closing tag
  EXPECT_EQ(found[1], home);
  // Being slices, the results are valid only as long as the page string lives unchanged.
  EXPECT_EQ(found[0].data(), page.data() + page.find("<SVG"));  // slices of the page
  // A link 600 bytes back still holds it; one further back does not.
  const std::string opened = "<a title=\"home\" x>";
  // The distance runs from the start of the link's tag to the start of "<svg". The tag is 18 bytes
  // long, so a gap of 582 puts the picture at 600, and 583 puts it at 601.
  for (const auto& [gap, counts] : std::vector<std::pair<std::size_t, bool>>{
           {600 - opened.size(), true}, {601 - opened.size(), false}}) {
    const std::string linked = opened + std::string(gap, ' ') + "<svg></svg>";
    EXPECT_EQ(s::svg_logo_candidates(linked).size(), counts ? 1u : 0u) << gap;
  }
  // Without a closing tag the slice runs to the page's end, at most 200,000 bytes, on a whole
  // character.
  const std::string open_logo =
      "<svg class=logo>" + std::string(199'983, 'x') + "\xC3\xA9" + "tail";
  // The opening tag is 16 bytes, and with 199,983 x's the two-byte é starts at offset 199,999. A
  // cut at 200,000 would split it, so the slice ends before it, at 199,999 bytes.
  const auto open_found = s::svg_logo_candidates(open_logo);
  ASSERT_EQ(open_found.size(), 1u);
  EXPECT_EQ(open_found[0].size(), 199'999u);
  EXPECT_EQ(s::svg_logo_candidates("<svg class=logo>")[0], "<svg class=logo>");

  // Scheme, user name, port, path and query are dropped, and the host is lowercased. The word is
  // the label before the ending, where "co.uk" counts as one ending, so shop.acme.co.uk gives
  // "acme". A host of one label is its own word, and no host gives an empty one.
  const std::vector<std::pair<std::string, std::string>> words = {
      {"https://www.acme.com/about", "acme"},
      {"https://shop.acme.co.uk/", "acme"},
      {"http://user@Brand.Example.test:8080/x", "example"},
      {"https://acme.io?x=1", "acme"},
      {"https://go.io/", "go"},
      {"http://localhost:3000/", "localhost"},
      {"https://", ""},
  };
  for (const auto& [url, word] : words) EXPECT_EQ(s::site_word(url), word) << url;
}

// Gives each test a folder to serve, a folder for downloads, and two made-up host names. The
// process number in the path keeps test programs running at the same time apart.
struct SiteFetches : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("qm-site-" + std::to_string(getpid()));
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  fs::path out = dir / "out";
  void SetUp() override {
    fs::create_directories(dir / "www");
    fs::create_directories(out);
    // The first address is the one the rules judge, the second the one connected to. So brand
    // passes as public yet reaches the local server, while inside is refused for its 10.x address.
    qm_ai::http::testing::serve_names({"brand.example.test"}, "192.0.2.20", "127.0.0.1");
    qm_ai::http::testing::serve_names({"inside.example.test"}, "10.1.2.3", "127.0.0.1");
  }
  // The served names outlast a single test, so they are cleared here, which also happens after a
  // failed assertion.
  void TearDown() override {
    qm_ai::http::testing::clear_served_names();
    fs::remove_all(dir);
  }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before a server reads it.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / "www" / name, std::ios::binary) << bytes;
  }
};

TEST_F(SiteFetches, StylesheetsAndTheManifestSideBySide) {
  write("a.css", "body{color:#123456}");
  write("c.css", "h1{color:#abcdef}");
  write("site.webmanifest", "{\"theme_color\":\"#ff0000\"}");
  // Each of the two big files is one byte over a round size, 2,000,000 for a stylesheet and
  // 256,000 for a manifest, and neither may come back.
  write("big.css", std::string(2'000'001, 'x'));
  write("big.webmanifest", std::string(256'001, ' '));
  // A local of the test body, so it is gone before TearDown deletes the folder it serves.
  qm_ai::test::Server server(dir / "www");
  const std::string base = "http://brand.example.test:" + std::to_string(server.port) + "/";
  auto parts =
      s::fetch_page_parts({base + "a.css", base + "missing.css", base + "c.css", base + "big.css",
                           "http://inside.example.test:" + std::to_string(server.port) + "/a.css"},
                          base + "site.webmanifest");
  // Results follow the order of the addresses, and a failed one leaves no empty entry: the
  // missing, the oversized and the local-network stylesheet just drop out.
  EXPECT_EQ(parts.stylesheets,
            (std::vector<std::string>{"body{color:#123456}", "h1{color:#abcdef}"}));
  EXPECT_EQ(parts.manifest, "{\"theme_color\":\"#ff0000\"}");
  EXPECT_FALSE(s::fetch_page_parts({}, base + "big.webmanifest").manifest);
  const auto nothing = s::fetch_page_parts({}, std::nullopt);
  EXPECT_TRUE(nothing.stylesheets.empty());
  EXPECT_FALSE(nothing.manifest);
}

TEST_F(SiteFetches, LogoCandidatesDownloadedToTheirOwnFiles) {
  // The length 8 is given for the signature, and the 40 zero bytes are added as a counted string,
  // since a plain literal would end at its first zero.
  write("logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'));
  write("mark.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  write("page.html", "<!doctype html><html></html>");
  qm_ai::test::Server server(dir / "www");
  const std::string base = "http://brand.example.test:" + std::to_string(server.port) + "/";
  const std::vector<s::LogoCandidate> candidates{
      {base + "mark.svg", true},
      {base + "logo.png", false},
      {base + "page.html", false},
      {"http://inside.example.test:" + std::to_string(server.port) + "/logo.png", false}};
  const auto got = s::download_logo_candidates(candidates, out);
  // The number in the file name is the candidate's place in the list, so side-by-side downloads
  // never share a file. The SVG is recognised even behind an XML declaration.
  EXPECT_EQ(got, (std::vector<s::LogoDownload>{{"svg", true, out / ".download-0"},
                                               {"png", false, out / ".download-1"}}));
  EXPECT_EQ(qm_ai::test::sha256_of(out / ".download-1"),
            qm_ai::test::sha256_of(dir / "www" / "logo.png"));
  EXPECT_FALSE(fs::exists(out / ".download-2"));  // not a picture: not kept
  EXPECT_FALSE(fs::exists(out / ".download-3"));  // a local-network address: never fetched
}

TEST_F(SiteFetches, LogoCandidatesThroughTheCallersOwnFetch) {
  // Each address answers what the caller's client would have written; nothing goes on the network.
  const std::map<std::string, std::optional<std::string>> served{
      {"a", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels"},
      {"b", std::nullopt},
      {"c", "<!doctype html><p>moved</p>"},
      {"d", "GIF89a......"}};
  // The counter is atomic and the map is only read, so the fetch below can be called from several
  // threads at once.
  std::atomic<int> asked{0};
  // The caller's side of the bargain: true means the target file has been written, false means
  // there is nothing to look at. An address not in the map would throw from at().
  const s::FileFetch fetch = [&](const std::string& url, const fs::path& target) {
    ++asked;
    const auto& bytes = served.at(url);
    if (!bytes) return false;
    std::ofstream(target, std::ios::binary) << *bytes;
    return true;
  };
  const auto got = s::download_logo_candidates(
      {{"a", false}, {"b", false}, {"c", true}, {"d", false}}, out, fetch);
  EXPECT_EQ(asked.load(), 4);
  // The kind is read from the bytes, as these addresses have no ending. "c" is flagged as SVG but
  // holds a page, so it is dropped, and "d" keeps number 3 rather than moving up.
  EXPECT_EQ(got, (std::vector<s::LogoDownload>{{"png", false, out / ".download-0"},
                                               {"gif", false, out / ".download-3"}}));
  // The first was never written. The second was written by the fetch and then removed, because its
  // bytes are no picture.
  for (const char* gone : {".download-1", ".download-2"})
    EXPECT_FALSE(fs::exists(out / gone)) << gone;
  EXPECT_FALSE(s::download_logo_with("c", out / "one", fetch)) << "a page is no logo";
  EXPECT_FALSE(fs::exists(out / "one"));
}

}  // namespace
