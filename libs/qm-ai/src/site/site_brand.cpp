/*
 * Builds a brand record (name, colours, fonts, description, logo files) from a website's home
 * page. The import fetches the page, has it drawn when it can, and reads the markup; what was
 * drawn then takes precedence over what the HTML only names. From the ranked colours it picks the
 * primary, accent, background and text roles, and it downloads the logo links into the caller's
 * folder. A page that can't be fetched or isn't HTML ends the import with an error text, while a
 * failed drawing only leaves a note and a failed logo only a shorter list. Logo candidates are
 * tied to their temporary files by position, so their order must be final before those file names
 * are worked out.
 */
#include "qm/ai/site_brand.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/ai/http_get.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/ai/site.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "site/drawn_page.hpp"

namespace qm_ai::site {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Works byte by byte, so the result is as long as the input; callers search the lowered copy and
// cut the original at the same offsets. The cast to unsigned char is needed because tolower is
// undefined for negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Whether an answer is a web page: sent as HTML (or as nothing in particular) and reading as
// markup. A picture, a JSON answer or an SVG drawing has no brand to read and would make a
// grey kit.
bool web_page(std::string_view content_type, std::string_view body) {
  // Parameters after the semicolon are dropped: "Text/HTML; charset=utf-8" is compared as
  // "text/html". Without a semicolon, find gives npos and substr keeps the whole string.
  std::string type = lower(trim(content_type.substr(0, content_type.find(';'))));
  const bool html = type == "text/html" || type == "application/xhtml+xml";
  if (!html && !type.empty() && type != "text/plain" && type != "application/octet-stream")
    return false;
  // The UTF-8 byte order mark has to go first: trim doesn't count it as white space, and the test
  // for a leading "<" would fail on it.
  if (body.starts_with("\xef\xbb\xbf")) body.remove_prefix(3);
  // Looking at the first 1024 bytes is enough to tell markup from other text and avoids lowering
  // the whole body.
  const std::string head = lower(trim(body.substr(0, 1024)));
  if (!head.starts_with('<') || head.starts_with("<svg")) return false;
  // An XML declaration can open an XHTML page as well as a feed or an SVG drawing, so such a body
  // passes only if "<html" also appears in the head.
  return !head.starts_with("<?xml") || head.find("<html") != std::string::npos;
}

std::string decode_entities(std::string text) {
  const std::pair<std::string_view, std::string_view> entities[] = {
      {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
      {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}};
  // Each search resumes after the text just written, so one entity's own output isn't matched by
  // it again: "&amp;amp;" becomes "&amp;", not "&".
  for (const auto& [from, to] : entities)
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

// One start tag: the name and the attribute names are lower-cased, the values keep their case and
// have their entities decoded.
struct Tag {
  std::string name;
  std::map<std::string, std::string> attributes;
};

// The start tags of a page, with their attributes (names lower-cased).
std::vector<Tag> start_tags(std::string_view html) {
  // A single forward scan that builds no tree; broken markup yields odd tags rather than an error.
  std::vector<Tag> tags;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    ++at;
    // Closing tags, comments and the doctype are passed over; the position is already beyond the
    // "<", so the next search moves on.
    if (at < html.size() && (html[at] == '/' || html[at] == '!')) continue;
    std::size_t end = at;
    while (end < html.size() &&
           (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '-'))
      ++end;
    Tag tag{lower(html.substr(at, end - at)), {}};
    // A "<" with no name after it, as in "a < b", is plain text.
    if (tag.name.empty()) continue;
    std::size_t i = end;
    while (i < html.size() && html[i] != '>') {
      while (i < html.size() &&
             (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/'))
        ++i;
      const std::size_t name_start = i;
      while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
             html[i] != '=' && html[i] != '>' && html[i] != '/')
        ++i;
      std::string name = lower(html.substr(name_start, i - name_start));
      while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
      std::string value;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          const char quote = html[i++];
          // With no closing quote the value takes the rest of the page and the position is set to
          // its end, which stops both loops.
          const std::size_t close = html.find(quote, i);
          value = std::string(html.substr(i, close - i));
          i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
          const std::size_t v = i;
          // A slash doesn't end an unquoted value, so href=/img/logo.svg is kept whole.
          while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
                 html[i] != '>')
            ++i;
          value = std::string(html.substr(v, i - v));
        }
      }
      // emplace keeps the first value when an attribute is repeated, as browsers do.
      if (!name.empty()) tag.attributes.emplace(std::move(name), decode_entities(value));
      if (i == name_start) ++i;
    }
    tags.push_back(std::move(tag));
    at = i;
  }
  return tags;
}

// A missing attribute and an empty one both come back as an empty string, so callers test only for
// emptiness. The name must be given in lower case.
std::string attribute(const Tag& tag, const char* name) {
  auto it = tag.attributes.find(name);
  return it == tag.attributes.end() ? std::string() : it->second;
}

// "#abc" and "#aabbcc" as "#aabbcc"; none for anything else.
std::optional<std::string> hex_colour(std::string_view text) {
  // Cuts off whatever follows the colour in a style sheet, so "#fff;margin:0" is judged as "#fff".
  text = std::string_view(text).substr(0, text.find_first_of(" ;,)!\"'"));
  const auto digits = qm_core::model::hex_colour_digits(text, {.three = true, .six = true});
  if (!digits) return std::nullopt;
  std::string out = "#";
  for (const char c : *digits) {
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Short colours have each digit doubled: "#1Af" becomes "#11aaff". With one spelling for both
    // forms, equal colours are counted together and can be compared as strings.
    if (digits->size() == 3)
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// The text between the page's <style> tags and in its style attributes.
std::string style_text(std::string_view html, const std::vector<Tag>& tags) {
  std::string out;
  // Tags are found in the lowered copy and the text is cut from the original, which keeps the case
  // of font names; the offsets agree because lowering keeps the length.
  const std::string low = lower(html);
  for (std::size_t at = low.find("<style"); at != std::string::npos;
       at = low.find("<style", at + 1)) {
    const std::size_t open = low.find('>', at);
    const std::size_t close = low.find("</style", open);
    // Searching from npos finds nothing, so a missing ">" leaves both values at npos and this one
    // test covers a tag or block that never ends.
    if (open == std::string::npos || close == std::string::npos) break;
    out.append(html.substr(open + 1, close - open - 1));
    // The newline keeps neighbouring blocks apart, and read_page also takes it as the end of a
    // font declaration that has no semicolon.
    out.push_back('\n');
  }
  for (const Tag& tag : tags) {
    const std::string style = attribute(tag, "style");
    if (!style.empty()) out.append(style).push_back('\n');
  }
  return out;
}

std::string absolute(const std::string& base, const std::string& link) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return link;
  if (curl_url_set(u.get(), CURLUPART_URL, link.c_str(), 0) != CURLUE_OK) return link;
  char* full = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) return link;
  // The string belongs to curl, so it is copied before curl_free releases it.
  std::string out = full;
  curl_free(full);
  return out;
}

// The scheme and host of an address, lower-cased ("https://acme.com" of "https://Acme.com/a").
std::string url_origin(const std::string& address) {
  const std::size_t scheme = address.find("://");
  // An address without a scheme has no origin and gives an empty string. A written port stays part
  // of the result, and http and https count as different origins.
  if (scheme == std::string::npos) return {};
  const std::size_t end = address.find_first_of("/?#", scheme + 3);
  return lower(address.substr(0, end));
}

// Of a "#rrggbb" colour (as `hex_colour` gives them); black for any other text.
double luminance(const std::string& hex) {
  const auto rgb = qm_core::model::parse_hex_rgb8(hex).value_or(std::array<float, 3>{});
  // The weights add up to 1, so a grey gives its own channel value.
  return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}
double saturation(const std::string& hex) {
  const auto rgb = qm_core::model::parse_hex_rgb8(hex).value_or(std::array<float, 3>{});
  const double lo = std::min({rgb[0], rgb[1], rgb[2]}), hi = std::max({rgb[0], rgb[1], rgb[2]});
  // The spread of the channels relative to the largest: a pure red gives 1 and a grey gives 0.
  // Black is answered separately because it would divide by zero.
  return hi == 0 ? 0.0 : (hi - lo) / hi;
}

// What the reader says when the page can't be read.
std::string reader_error_text(const net::HttpError& e, const std::string& url) {
  switch (e.kind) {
    case net::HttpError::Kind::bad_address:
      return "that isn't a web address";
    case net::HttpError::Kind::refused:
      return std::string(k_local_site_text);
    default:
      return fmt::format("couldn't reach {}: {}", url, e.message);
  }
}

// Logo links tried side by side, best first; the first four that are pictures are kept.
constexpr std::size_t max_logo_tries = 8;

// Most used first; of equal use the colourful, then by chroma and lightness, then as first seen;
// the colour the page declares as its own leads.
std::vector<std::string> ranked_colours(std::vector<ColourTally> tallies,
                                        const std::optional<std::string>& theme) {
  // Records each colour's place before sorting, since the order function needs it to settle ties;
  // emplace ignores a repeated colour, so its first place stands.
  ColourOrderTable first_seen;
  for (const ColourTally& t : tallies) first_seen.emplace(t.colour, first_seen.size());
  std::stable_sort(tallies.begin(), tallies.end(), [&](const auto& a, const auto& b) {
    return brand_colour_order(a, b, first_seen);
  });
  std::vector<std::string> order;
  for (const auto& t : tallies) order.push_back(t.colour);
  if (theme) {
    // Erasing before inserting keeps the theme colour from being listed twice; it is put in front
    // even when no tally has it.
    std::erase(order, *theme);
    order.insert(order.begin(), *theme);
  }
  return order;
}

// Text faces before code faces, the most used first, then by name.
std::vector<std::string> ranked_fonts(std::vector<FontTally> fonts) {
  std::stable_sort(fonts.begin(), fonts.end(), brand_font_order);
  std::vector<std::string> out;
  for (auto& f : fonts) out.push_back(std::move(f.family));
  return out;
}

// What the drawn page shows in place of what its text names: its document as drawn, the
// colours and fonts drawn most (its headings' font first: a kit's first font is for headings),
// and the pictures drawn as its logo first.
PageBrand drawn_brand(const DrawnPage& drawn) {
  // The drawn document goes through the same reader as a fetched one, and its result is the
  // fallback: colours and fonts are replaced only where the drawing found some.
  PageBrand page = read_page(drawn.html, drawn.url);
  if (!drawn.colours.empty()) page.colors = ranked_colours(drawn.colours, page.theme_color);
  if (!drawn.fonts.empty()) page.fonts = ranked_fonts(drawn.fonts);
  // The heading font moves to the front even if it was drawn less than others, but a code font
  // doesn't get that place.
  if (const auto& heading = drawn.heading_font; heading && !is_code_font(*heading)) {
    std::erase(page.fonts, *heading);
    page.fonts.insert(page.fonts.begin(), *heading);
  }
  // Drawn logos go in first and the markup's other links follow without repeats. The sort is
  // stable, so after SVG files move ahead, drawn links still precede named ones within each group.
  std::vector<std::string> links = drawn.logo_links;
  for (const std::string& l : page.logo_links)
    if (std::find(links.begin(), links.end(), l) == links.end()) links.push_back(l);
  std::stable_sort(links.begin(), links.end(), [](const std::string& a, const std::string& b) {
    return svg_first_order(a, b);
  });
  page.logo_links = std::move(links);
  return page;
}

}  // namespace

// Optional values that are unset are written as null so their keys stay present; the note is the
// exception and is left out.
json to_json(const SiteBrand& b) {
  const auto optional = [](const std::optional<std::string>& v) {
    return v ? json(*v) : json(nullptr);
  };
  json o = json::object();
  o["name"] = b.name;
  o["website"] = b.website;
  o["colors"] = b.colors;
  o["primary"] = optional(b.primary);
  o["accent"] = optional(b.accent);
  o["background"] = optional(b.background);
  o["text"] = optional(b.text);
  o["fonts"] = b.fonts;
  o["logos"] = b.logos;
  o["logo_mark"] = optional(b.logo_mark);
  o["description"] = optional(b.description);
  if (b.note) o["note"] = *b.note;
  return o;
}

// Fetches nothing itself: it works from the given text, and the address serves only to resolve
// relative links. Both the fetched and the drawn document pass through here.
PageBrand read_page(std::string_view html, const std::string& page_url) {
  PageBrand page;
  const std::vector<Tag> tags = start_tags(html);
  std::string site_name;
  std::vector<std::string> logos;
  for (const Tag& tag : tags) {
    const std::string property = lower(attribute(tag, "property"));
    const std::string meta_name = lower(attribute(tag, "name"));
    const std::string content = trim(attribute(tag, "content"));
    if (tag.name == "meta") {
      // The last non-empty site name wins, whereas the description below keeps the first one
      // found.
      if (property == "og:site_name" && !content.empty()) site_name = content;
      if ((meta_name == "description" || property == "og:description") && !content.empty() &&
          !page.description)
        page.description = content;
      // A value that isn't a hex colour leaves an earlier theme colour in place.
      if (meta_name == "theme-color")
        if (auto c = hex_colour(content)) page.theme_color = *c;
      // A declared logo goes ahead of the links gathered from images.
      if (property == "og:logo" && !content.empty())
        logos.insert(logos.begin(), absolute(page_url, content));
    }
    if (tag.name == "link") {
      const std::string rel = lower(attribute(tag, "rel"));
      const std::string href = attribute(tag, "href");
      if (href.empty()) continue;
      // Touch and mask icons replace any icon found before them, while a plain icon only fills an
      // empty place. They must be tested first, because "apple-touch-icon" also contains "icon".
      if (rel.find("apple-touch-icon") != std::string::npos ||
          rel.find("mask-icon") != std::string::npos)
        page.mark_link = absolute(page_url, href);
      else if (rel.find("icon") != std::string::npos && !page.mark_link)
        page.mark_link = absolute(page_url, href);
    }
    if (tag.name == "img") {
      // An image counts as a logo when its address, alternative text, class or id contains "logo";
      // the spaces keep the word from being formed across two attributes.
      const std::string hints = lower(attribute(tag, "src") + " " + attribute(tag, "alt") + " " +
                                      attribute(tag, "class") + " " + attribute(tag, "id"));
      if (hints.find("logo") != std::string::npos && !attribute(tag, "src").empty())
        logos.push_back(absolute(page_url, attribute(tag, "src")));
    }
  }
  // The title is only a fallback for a page that declares no site name.
  if (site_name.empty()) {
    const std::string low = lower(html);
    const std::size_t open = low.find("<title");
    // npos is passed along from step to step, so a title that is missing or not closed is caught
    // by the single test on its end.
    const std::size_t start = open == std::string::npos ? open : low.find('>', open);
    const std::size_t close = start == std::string::npos ? start : low.find("</title", start);
    if (close != std::string::npos) {
      // The separators are tried in turn on what is left: "Acme: Rockets | Home" is first cut to
      // "Acme: Rockets" and then to "Acme". Entities are decoded beforehand so that the cuts see
      // the real characters.
      site_name = trim(decode_entities(std::string(html.substr(start + 1, close - start - 1))));
      // "Acme | Home" and "Acme - Rockets" name the brand first.
      for (const char* cut : {" | ", " - ", " — ", " · ", ": "})
        if (const std::size_t at = site_name.find(cut); at != std::string::npos)
          site_name.resize(at);
    }
  }
  page.name = trim(site_name);
  for (const std::string& l : logos)
    if (std::find(page.logo_links.begin(), page.logo_links.end(), l) == page.logo_links.end())
      page.logo_links.push_back(l);
  // SVG pictures first; the page's own order otherwise.
  std::stable_sort(
      page.logo_links.begin(), page.logo_links.end(),
      [](const std::string& a, const std::string& b) { return svg_first_order(a, b); });

  const std::string styles = style_text(html, tags);
  // The map counts uses, while the vector keeps the order of first appearance, which the map's
  // alphabetical order would lose and the ranking needs for ties.
  std::map<std::string, int> uses;
  std::vector<std::string> order;
  for (std::size_t at = styles.find('#'); at != std::string::npos; at = styles.find('#', at + 1)) {
    // Only a colour value: after ":" or a space or ",", never an id selector.
    const std::size_t before = styles.find_last_not_of(" \t", at == 0 ? 0 : at - 1);
    if (at == 0 || before == std::string::npos ||
        (styles[before] != ':' && styles[before] != ',' && styles[before] != '(' &&
         !std::isspace(static_cast<unsigned char>(styles[at - 1]))))
      continue;
    if (auto c = hex_colour(std::string_view(styles).substr(at))) {
      if (!uses.contains(*c)) order.push_back(*c);
      ++uses[*c];
    }
  }
  std::vector<ColourTally> tallies;
  for (const std::string& c : order) tallies.push_back({c, static_cast<float>(uses[c])});
  page.colors = ranked_colours(std::move(tallies), page.theme_color);

  std::vector<FontTally> fonts;
  for (std::size_t at = lower(styles).find("font-family"); at != std::string::npos;
       at = lower(styles).find("font-family", at + 1)) {
    const std::size_t colon = styles.find(':', at);
    // A declaration ends at the semicolon, the closing brace or the line end; if none follows,
    // substr takes the rest of the text.
    const std::size_t end = styles.find_first_of(";}\n", colon);
    if (colon == std::string::npos) break;
    std::string first = styles.substr(colon + 1, end - colon - 1);
    // Only the first family counts, as the rest are fallbacks: "Inter", sans-serif gives Inter
    // once the quotes are taken off below.
    first = trim(first.substr(0, first.find(',')));
    if (first.size() >= 2 && (first.front() == '"' || first.front() == '\''))
      first = first.substr(1, first.size() - 2);
    // Generic families and "inherit" name no typeface of the brand's own and are not tallied.
    const std::string generic = lower(first);
    if (first.empty() || generic == "inherit" || generic == "sans-serif" || generic == "serif" ||
        generic == "monospace" || generic == "system-ui")
      continue;
    // Families are matched with their case as written, so two spellings are tallied apart.
    const auto known =
        std::find_if(fonts.begin(), fonts.end(), [&](const auto& f) { return f.family == first; });
    if (known == fonts.end())
      fonts.push_back({first, 1});
    else
      ++known->score;
  }
  page.fonts = ranked_fonts(std::move(fonts));
  return page;
}

std::expected<SiteBrand, std::string> site_brand_import(const std::string& url,
                                                        const fs::path& folder) {
  // Only public addresses may be reached, and the body is limited to 8 MiB.
  net::Request request;
  request.url = url;
  request.reach = net::Reach::public_only;
  request.max_bytes = 8u << 20;
  auto page = net::get(request);
  if (!page) return std::unexpected(reader_error_text(page.error(), url));
  if (page->status != 200)
    return std::unexpected(fmt::format("the page answered with status {}", page->status));
  if (!web_page(page->content_type, page->body))
    return std::unexpected(fmt::format(
        "{} isn't a web page (it answered {}): give the address of the site's home page", url,
        page->content_type.empty() ? std::string("with no content type")
                                   : "\"" + page->content_type + "\""));
  SiteBrand brand;
  std::optional<DrawnPage> drawn;
  // Three outcomes: a drawn page is kept, a failed drawing leaves its reason in the note, and no
  // result at all leaves both unset. In the last two cases the import goes on with the fetched
  // HTML.
  if (auto d = draw_page(page->url)) {
    if (*d)
      drawn = std::move(**d);
    else
      brand.note = fmt::format(
          "the page was read, not drawn: {}; its colours and fonts are those its HTML names",
          d->error());
  }
  // This must come before the moves below, which empty the drawn page's address and document; its
  // colours, background and text stay usable afterwards. From then on the page holds the drawn
  // version, which the inline logo search reads.
  const PageBrand found = drawn ? drawn_brand(*drawn) : read_page(page->body, page->url);
  if (drawn) {
    page->url = std::move(drawn->url);
    page->body = std::move(drawn->html);
  }

  brand.name = found.name;
  brand.website = page->url;
  brand.colors = found.colors;
  brand.fonts = found.fonts;
  brand.description = found.description;
  // Both lists keep the ranking of the brand's colours, so the front of the chromatic one is its
  // best placed colour.
  std::vector<std::string> chromatic;
  std::vector<std::string> neutral;
  // Greys, and colours nearly black or white, are for text and backgrounds; so is the colour a
  // drawn page is painted on, however colourful.
  for (const std::string& c : brand.colors) {
    if (drawn && c == drawn->background) continue;
    const double l = luminance(c);
    (saturation(c) > 0.25 && l > 0.15 && l < 0.92 ? chromatic : neutral).push_back(c);
  }
  // A declared theme colour becomes the primary even when it is a grey; otherwise the first
  // chromatic colour does, and with none the primary stays unset.
  brand.primary = found.theme_color
                      ? found.theme_color
                      : (chromatic.empty() ? std::nullopt : std::optional(chromatic.front()));
  // The accent is the next chromatic colour that differs from the primary, and stays unset if
  // there is none.
  for (const std::string& c : chromatic)
    if (c != brand.primary) {
      brand.accent = c;
      break;
    }
  if (drawn && drawn->background) {
    // The drawn page's own background and body text.
    brand.background = drawn->background;
    // Text in the same colour as its background would be unreadable, so it is left unset.
    if (drawn->text != drawn->background) brand.text = drawn->text;
  } else if (!neutral.empty()) {
    // Without a drawn background, the lightest neutral becomes the background and the darkest the
    // text.
    brand.background = *std::max_element(neutral.begin(), neutral.end(), [](auto& a, auto& b) {
      return luminance(a) < luminance(b);
    });
    brand.text = *std::min_element(neutral.begin(), neutral.end(),
                                   [](auto& a, auto& b) { return luminance(a) < luminance(b); });
    // A single neutral would fill both roles: with only "#ffffff" the background is set and the
    // text is dropped.
    if (brand.text == brand.background) brand.text.reset();
  }

  // The error code form doesn't throw: if the folder can't be made, the writes below report
  // failure and the brand is still returned.
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The logos and the mark are fetched side by side through the window's own client, each judged
  // a picture by its first bytes (a page served in a logo's place is not kept) and then named
  // for its kind.
  std::string inline_markup;
  std::optional<fs::path> inline_file;
  // Puts one candidate's bytes at the target path and returns whether that worked. It captures by
  // reference, so the inline markup and its path, which are set further down, must be in place
  // before the downloads begin and stay unchanged while they run.
  const FileFetch fetch = [&](const std::string& link, const fs::path& target) {
    if (inline_file && target == *inline_file) {
      std::ofstream out(target, std::ios::binary);
      out.write(inline_markup.data(), static_cast<std::streamsize>(inline_markup.size()));
      return static_cast<bool>(out.flush());
    }
    net::Request r;
    r.url = link;
    r.reach = net::Reach::public_only;
    r.max_bytes = 4u << 20;
    auto got = net::get(r);
    if (!got || got->status != 200 || got->body.empty()) return false;
    std::ofstream out(target, std::ios::binary);
    out.write(got->body.data(), static_cast<std::streamsize>(got->body.size()));
    // Flushing before the stream is tested makes a write that fails late, as on a full disk, count
    // as a failure.
    return static_cast<bool>(out.flush());
  };
  std::vector<LogoCandidate> candidates;
  for (const std::string& link : found.logo_links) {
    // The limit covers linked logos only; the inline drawing and the mark come on top, so at most
    // ten candidates are tried.
    if (candidates.size() >= max_logo_tries) break;
    candidates.push_back({link, is_svg_address(link)});
  }
  // An SVG logo drawn in the page itself ranks after the linked SVG logos of the site's own
  // origin and before the other logos: it is the site's own mark (it names the site), but a
  // drawing the site links as a file is the one it means to hand out.
  const std::optional<std::size_t> inline_at = [&]() -> std::optional<std::size_t> {
    // Runs at once and gives the inline logo's index, or none if the address yields no site word
    // or no drawing is picked for it.
    const std::string word = site_word(page->url);
    if (word.empty()) return std::nullopt;
    auto markup = pick_inline_svg_logo(svg_logo_candidates(page->body), page->body, word);
    if (!markup) return std::nullopt;
    const std::string origin = url_origin(page->url);
    // Moves the site's own SVG links to the front and keeps the order within both groups. With
    // another site's a.svg, then the site's b.svg, then c.png, the order becomes b, a, c and the
    // drawing goes in at index 1.
    const auto after = std::stable_partition(
        candidates.begin(), candidates.end(),
        [&](const auto& c) { return c.is_svg && url_origin(c.address) == origin; });
    // Taken before the insert, which may invalidate the iterator.
    const auto at = static_cast<std::size_t>(after - candidates.begin());
    // The address is empty because there is nothing to fetch: the fetch function recognises this
    // candidate by its target path.
    candidates.insert(after, {"", true});
    inline_markup = std::move(*markup);
    return at;
  }();
  // Taken before the mark is appended, so it is also the mark's index.
  const std::size_t links = candidates.size();
  if (found.mark_link) candidates.push_back({*found.mark_link, is_svg_address(*found.mark_link)});
  // These names must match the ones the downloader gives to candidates by index; they pick out the
  // inline drawing in the fetch function and the mark in the loop below. Adding or moving a
  // candidate after this point would break the match.
  if (inline_at) inline_file = folder / (".download-" + std::to_string(*inline_at));
  const auto mark_file = folder / (".download-" + std::to_string(links));
  // Gives a download its final name from a zero-based index, so index 0 of kind svg becomes
  // "logo-1.svg". If the rename fails, the temporary file is removed and nothing is returned.
  const auto keep = [&](const LogoDownload& got, std::size_t index) -> std::optional<std::string> {
    const fs::path file = folder / fmt::format("logo-{}.{}", index + 1, got.kind);
    fs::rename(got.file, file, ec);
    if (ec) {
      fs::remove(got.file, ec);
      return std::nullopt;
    }
    return file.string();
  };
  std::optional<LogoDownload> mark;
  for (const auto& got : download_logo_candidates(candidates, folder, fetch)) {
    // The mark is tested before the limit of four, so it neither uses up a logo place nor is
    // deleted when the places are full.
    if (found.mark_link && got.file == mark_file) {
      mark = got;
    } else if (brand.logos.size() >= 4) {
      // Surplus downloads are deleted so that no temporary files are left behind. A logo whose
      // rename failed takes no place, and the next one can fill it.
      fs::remove(got.file, ec);
    } else if (auto file = keep(got, brand.logos.size())) {
      brand.logos.push_back(*file);
    }
  }
  // The offset keeps the mark's number clear of the logos': they use 1 to 4, while the mark gets
  // 11 with no logos and 15 with four.
  if (mark) brand.logo_mark = keep(*mark, brand.logos.size() + 10);
  return brand;
}

// The pointer is unnamed and never read; its type alone selects this overload. The tables are
// static, so the returned reference stays valid after the call.
const qm_core::rec::RecordDesc& describe(const SiteBrand*) {
  namespace rec = qm_core::rec;
  using R = SiteBrand;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::accent>("accent", rec::optional, "Its emphasis colour."),
      rec::field<&R::background>("background", rec::optional, "Its background colour."),
      rec::field<&R::colors>("colors", rec::required, "Its colours, most used first."),
      rec::field<&R::description>("description", rec::optional, "What it says about itself."),
      rec::field<&R::fonts>("fonts", rec::required, "Its font families."),
      rec::field<&R::logo_mark>("logo_mark", rec::optional, "Its square mark."),
      rec::field<&R::logos>("logos", rec::required, "Its logo files in the download folder."),
      rec::field<&R::name>("name", rec::required, "Its name."),
      rec::field<&R::note>("note", rec::optional_defaulted,
                           "Why the page was only read and not drawn.", rec::skip_none),
      rec::field<&R::primary>("primary", rec::optional, "Its main colour."),
      rec::field<&R::text>("text", rec::optional, "Its text colour."),
      rec::field<&R::website>("website", rec::required, "The site."),
  };
  static constexpr rec::RecordDesc desc{"SiteBrand", fields, "A brand read from a website.",
                                        "qm_ai::site::SiteBrand"};
  return desc;
}

}  // namespace qm_ai::site
