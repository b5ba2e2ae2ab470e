/*
 * Gathers what a site's page tells of its brand: tags, links, logos, colours and fonts are picked
 * out with plain text scans, ranked, and then fetched. Scans search a lower-cased copy but return
 * slices of the caller's page, which must outlive them. Attribute values go through resolve_href
 * to become whole addresses, logo candidates are sifted by kind and repeats, and the downloads run
 * side by side in workers that end before their call returns. The built-in downloads all go
 * through fetch_public, which asks for public addresses only.
 */
#include "qm/ai/site.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>

#include "total_order.hpp"
#include "qm/ai/collection.hpp"
#include "qm/ai/http.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::site {

namespace utf8 = qm_core::text::utf8;

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Changes ASCII letters only, byte for byte, so an offset found in the copy is valid in the
// original. The tag scans below depend on this; a full Unicode lowering could change lengths.
std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Cuts off a query or fragment; without either, find_first_of gives npos and the whole address
// remains.
std::string_view path_part(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

struct Shade {
  float chroma = 0, lightness = 0;
  bool vivid = false;
};
// A colour that is not "#RRGGBB" reads as black, so it never ranks as vivid.
Shade shade_of(std::string_view colour) {
  const auto rgb = qm_core::model::parse_hex_rgb8(colour).value_or(std::array<float, 3>{});
  const float mx = std::max({rgb[0], rgb[1], rgb[2]}), mn = std::min({rgb[0], rgb[1], rgb[2]});
  Shade s;
  s.chroma = mx - mn;
  s.lightness = (mx + mn) * 0.5f;
  // Vivid asks for a clear spread between the strongest and weakest channel and for a lightness
  // away from black and white. Channels 0.9, 0.3 and 0.1 give a chroma of 0.8 and a lightness of
  // 0.5, so they pass; equal channels have no chroma and fail.
  s.vivid = s.chroma >= 0.2f && s.lightness >= 0.12f && s.lightness <= 0.92f;
  return s;
}

}  // namespace

namespace {
// The attribute value starting at `i`: to the matching quote (or the end), else to white space
// or ">".
std::string_view value_at(std::string_view tag, std::size_t i) {
  if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
    const std::size_t close = tag.find(tag[i], i + 1);
    return tag.substr(i + 1,
                      close == std::string_view::npos ? std::string_view::npos : close - i - 1);
  }
  std::size_t end = i;
  while (end < tag.size() && !tag_space(tag[end]) && tag[end] != '>') ++end;
  // Clamping `i` gives an empty value for a start past the end, where substr would throw.
  return tag.substr(std::min(i, tag.size()), end - std::min(i, tag.size()));
}
}  // namespace

// Finds the first attribute of this name that is followed directly by "=". Only the tag is
// lower-cased, so `name` has to be given in lower case. The value comes back trimmed, with five
// common references decoded.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name) {
  const std::string low = ascii_lowered(tag);
  for (std::size_t at = low.find(name); at != std::string::npos; at = low.find(name, at + 1)) {
    // The name must start the tag or follow white space, so "href" isn't found inside "data-href".
    // The search then moves on by one character.
    if (at > 0 && !tag_space(low[at - 1])) continue;
    std::size_t i = at + name.size();
    if (i >= low.size() || low[i] != '=') continue;
    ++i;
    const std::string_view value = value_at(tag, i);
    std::string out(value);
    // The search resumes behind each replacement, so "&amp;amp;" becomes "&amp;" and isn't
    // shortened again by the same rule.
    const std::pair<std::string_view, std::string_view> refs[] = {
        {"&amp;", "&"}, {"&#39;", "'"}, {"&quot;", "\""}, {"&#x27;", "'"}, {"&#x2F;", "/"}};
    for (const auto& [from, to] : refs)
      for (std::size_t f = out.find(from); f != std::string::npos;
           f = out.find(from, f + to.size()))
        out.replace(f, from.size(), to);
    return std::string(utf8::trim_white_space(out));
  }
  return std::nullopt;
}

namespace {

// Numeric references and the named ones pages use in attribute values; others stay as written.
std::string decode_references(std::string_view text) {
  static constexpr std::pair<std::string_view, char32_t> named[] = {
      {"amp", U'&'},  {"lt", U'<'},    {"gt", U'>'},
      {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00a0'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // A plain "&" has no nearby ";" and is copied as it is. The limit of 12 bytes keeps a distant
    // semicolon from being taken as the end of a reference.
    const std::size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    if (semi == std::string_view::npos || semi - i > 12) {
      out.push_back(text[i++]);
      continue;
    }
    const std::string_view body = text.substr(i + 1, semi - i - 1);
    std::optional<char32_t> code;
    // "&#39;" and "&#x27;" both give an apostrophe. Zero, surrogates and values above 0x10FFFF
    // become U+FFFD, while digits that don't parse or overflow 32 bits leave the text as written.
    if (body.size() > 1 && body[0] == '#') {
      const bool hex = body[1] == 'x' || body[1] == 'X';
      const std::string_view digits = body.substr(hex ? 2 : 1);
      std::uint32_t value = 0;
      const auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
      if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty())
        code = value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)
                   ? U'\uFFFD'
                   : char32_t{value};
    } else {
      for (const auto& [name, c] : named)
        if (body == name) code = c;
    }
    // Just the "&" is copied, so a reference starting inside the unknown one is still seen:
    // "&x&lt;" becomes "&x<".
    if (!code) {
      out.push_back(text[i++]);
      continue;
    }
    utf8::append(out, *code);
    i = semi + 1;
  }
  return out;
}

}  // namespace

// Returns each opening tag from its "<" up to, but without, the next ">". `element` must be in
// lower case. The ">" is found without regard to quotes, so one inside an attribute ends the slice
// there.
std::vector<std::string_view> opening_tags(std::string_view page, std::string_view element) {
  std::vector<std::string_view> out;
  const std::string low = ascii_lowered(page);
  const std::string needle = "<" + std::string(element);
  for (std::size_t at = low.find(needle); at != std::string::npos; at = low.find(needle, at + 1)) {
    const std::size_t after = at + needle.size();
    if (after >= low.size()) break;  // a match at the very end doesn't count
    const char c = low[after];
    // The character after the name must end it, so "<link" doesn't match "<linked".
    if (!(c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>')) continue;
    const std::size_t close = low.find('>', after);
    if (close == std::string::npos) break;
    out.push_back(page.substr(at, close - at));
    at = close;
  }
  return out;
}

// The more lenient sibling of tag_attribute: the name may be in any case, white space may surround
// "=", more references are decoded, and the value isn't trimmed.
std::optional<std::string> tag_attribute_value(std::string_view tag, std::string_view name) {
  const std::string low = ascii_lowered(tag);
  const std::string wanted = ascii_lowered(name);
  for (std::size_t at = low.find(wanted); at != std::string::npos; at = low.find(wanted, at + 1)) {
    if (at > 0 && !tag_space(low[at - 1])) continue;
    std::size_t i = at + wanted.size();
    while (i < low.size() && tag_space(low[i])) ++i;
    if (i >= low.size() || low[i] != '=') continue;
    ++i;
    while (i < tag.size() && tag_space(tag[i])) ++i;
    const std::string_view value = value_at(tag, i);
    return decode_references(value);
  }
  return std::nullopt;
}

// Takes classes from the first html tag and then the first body tag, lower-cased and in written
// order. A missing tag or attribute is skipped; repeats are kept.
std::vector<std::string> root_class_names(std::string_view page) {
  std::vector<std::string> out;
  for (const std::string_view element : {"html", "body"}) {
    const auto tags = opening_tags(page, element);
    if (tags.empty()) continue;
    const auto classes = tag_attribute_value(tags.front(), "class");
    if (!classes) continue;
    for (const std::string_view piece : utf8::split_white_space(*classes))
      out.push_back(ascii_lowered(piece));
  }
  return out;
}

// Turns a link into a whole address. On a page at "/x/y.html", "/z.png" goes under the host and
// "z.png" becomes "/x/z.png"; a link starting with "//" takes over just the scheme. Dot segments
// such as "../" are joined as written. A page address without a scheme is taken as https.
std::string resolve_href(std::string_view page_url, std::string_view link) {
  link = utf8::trim_white_space(link);
  if (link.starts_with("http://") || link.starts_with("https://")) return std::string(link);
  const std::size_t sep = page_url.find("://");
  const std::string scheme =
      sep == std::string_view::npos ? "https" : std::string(page_url.substr(0, sep));
  const std::string_view after =
      sep == std::string_view::npos ? page_url : page_url.substr(sep + 3);
  const std::string origin =
      scheme + "://" + std::string(after.substr(0, after.find_first_of("/?#")));
  if (link.starts_with("//")) return scheme + "://" + std::string(link.substr(2));
  if (link.starts_with("/")) return origin + std::string(link);
  std::string_view base = page_url.substr(0, page_url.find_first_of("?#"));
  const std::size_t slash = base.rfind('/');
  // True when the last slash is the second one of "://", so the page address is a bare host.
  // Cutting there would lose the host, so the link is put right under the origin instead.
  const bool ends_scheme =
      slash != std::string_view::npos && sep != std::string_view::npos && slash == sep + 2;
  if (slash == std::string_view::npos || ends_scheme || slash < origin.size())
    return origin + "/" + std::string(link);
  return std::string(base.substr(0, slash)) + "/" + std::string(link);
}

// Compares whole words of the attribute in any case, provided `token` is lower case: "Shortcut
// Icon" matches "icon", "mask-icon" doesn't. Leaving the loop at the first match keeps a tag from
// being listed twice.
std::vector<std::string_view> links_with_rel(const std::vector<std::string_view>& tags,
                                             std::string_view token) {
  std::vector<std::string_view> out;
  for (const std::string_view tag : tags) {
    const auto rel = tag_attribute(tag, "rel");
    if (!rel) continue;
    const std::string low = ascii_lowered(*rel);
    for (const std::string_view word : utf8::split_white_space(low))
      if (word == token) {
        out.push_back(tag);
        break;
      }
  }
  return out;
}

std::vector<LinkEntry> link_entries(const std::vector<std::string_view>& links,
                                    std::string_view page_url, bool flag) {
  std::vector<LinkEntry> out;
  out.reserve(links.size());
  for (const std::string_view link : links)
    out.push_back(LinkEntry{resolve_href(page_url, link), flag});
  return out;
}

// `seen` belongs to the caller and grows with each call, so passing the same set again drops what
// earlier lists already gave, as well as repeats within this one.
std::vector<std::string_view> keep_unseen(const std::vector<std::string_view>& texts,
                                          std::set<std::string, std::less<>>& seen) {
  std::vector<std::string_view> out;
  for (const std::string_view text : texts)
    if (seen.emplace(text).second) out.push_back(text);
  return out;
}

// Takes the pairs in the order given and doesn't look at their numbers, so they must come sorted.
// The limit counts what this call takes, not what it skips, and texts beyond it aren't marked as
// seen.
std::vector<std::string_view> take_unseen(
    const std::vector<std::pair<double, std::string_view>>& pairs,
    std::set<std::string, std::less<>>& seen, std::size_t n) {
  std::vector<std::string_view> out;
  for (const auto& pair : pairs) {
    if (out.size() >= n) break;
    if (seen.emplace(pair.second).second) out.push_back(pair.second);
  }
  return out;
}

std::vector<std::string_view> take_flagged(const std::vector<PictureCandidate>& candidates,
                                           std::size_t n) {
  std::vector<std::string_view> out;
  for (const PictureCandidate& c : candidates) {
    if (out.size() >= n) break;
    if (c.second) out.push_back(c.link);
  }
  return out;
}

// Takes the first candidate of at least 64 bytes with the site's word in its opening tag or in the
// 600 bytes before it, and makes it fit to stand as a file. `site_word` must be lower case, since
// just the surroundings are lowered; an empty one matches anywhere.
std::optional<std::string> pick_inline_svg_logo(const std::vector<std::string_view>& candidates,
                                                std::string_view page, std::string_view site_word) {
  for (const std::string_view candidate : candidates) {
    const std::size_t close = candidate.find('>');
    const std::size_t tag_end = close == std::string_view::npos ? candidate.size() : close + 1;
    const std::string_view opening = candidate.substr(0, tag_end);
    // Where the candidate sits in the page (it is a slice of it).
    std::string surroundings(opening);
    const char* page_begin = page.data();
    // The candidate may not point into `page` at all, and the built-in comparison of unrelated
    // pointers has no set result. The library's version gives a consistent order.
    const std::less_equal<const char*> at_or_before;
    if (at_or_before(page_begin, candidate.data()) &&
        at_or_before(candidate.data(), page_begin + page.size())) {
      const std::size_t start = static_cast<std::size_t>(candidate.data() - page_begin);
      const std::size_t from = start >= 600 ? start - 600 : 0;
      const std::size_t to = start + tag_end;
      // If either end would split a UTF-8 character, the opening tag alone is searched.
      const bool from_ok = from >= page.size() || !utf8::is_continuation(page[from]);
      const bool to_ok = to >= page.size() || !utf8::is_continuation(page[to]);
      if (from_ok && to_ok)
        surroundings = std::string(page.substr(from, std::min(to, page.size()) - from));
    }
    if (candidate.size() < 64 || ascii_lowered(surroundings).find(site_word) == std::string::npos)
      continue;
    std::string copy(candidate);
    // Slices from svg_logo_candidates end before "</svg", so the closing tag has to be put back.
    if (!copy.ends_with("</svg>")) copy += "</svg>";
    // Inside HTML the namespace may be left out, but a separate SVG file needs it to be
    // recognised. Only the opening tag is checked, since a nested element may carry its own.
    if (opening.find("xmlns=") == std::string_view::npos)
      if (const std::size_t at = copy.find("<svg"); at != std::string::npos)
        copy.replace(at, 4, "<svg xmlns=\"http://www.w3.org/2000/svg\"");
    return copy;
  }
  return std::nullopt;
}

// Finds up to two inline drawings that look like a logo: the opening tag mentions "logo", or the
// drawing sits in a link that mentions "logo" or "home" or leads to "/".
std::vector<std::string_view> svg_logo_candidates(std::string_view page) {
  constexpr std::size_t longest = 200'000;
  constexpr std::size_t link_reach = 600;
  const std::string low = ascii_lowered(page);
  std::vector<std::string_view> out;
  for (std::size_t at = low.find("<svg"); at != std::string::npos && out.size() < 2;
       at = low.find("<svg", at + 4)) {
    const std::size_t close = low.find('>', at);
    const std::string_view opening = std::string_view(low).substr(
        at, close == std::string::npos ? std::string::npos : close + 1 - at);
    bool counts = opening.find("logo") != std::string_view::npos;
    if (!counts) {
      const std::size_t from = at >= link_reach ? at - link_reach : 0;
      const std::string_view before = std::string_view(low).substr(from, at - from);
      // The last "<a " before the drawing counts only if no "</a" follows it, which means that the
      // link is still open there. One that began more than 600 bytes earlier isn't seen.
      if (const std::size_t link = before.rfind("<a ");
          link != std::string_view::npos && before.find("</a", link) == std::string_view::npos) {
        const std::string_view rest = std::string_view(low).substr(from + link);
        const std::string_view tag = rest.substr(0, rest.find('>'));
        counts = tag.find("logo") != std::string_view::npos ||
                 tag.find("home") != std::string_view::npos ||
                 tag.find("href=\"/\"") != std::string_view::npos;
      }
    }
    if (!counts) continue;
    // A missing closing tag gives npos, the largest value, so the end of the page or the length
    // limit wins.
    const std::size_t end = std::min({low.find("</svg", at + 4), page.size(), at + longest});
    std::size_t cut = end;
    // A slice cut short by the length limit ends on a whole character.
    while (cut < page.size() && cut > at + 4 && utf8::is_continuation(page[cut])) --cut;
    out.push_back(page.substr(at, cut - at));
  }
  return out;
}

// Guesses the word a site goes by from its host. The labels "www", "example", "co" and "uk" lose
// the last one, and going from the right "co" is too short, so "example" is taken.
std::string site_word(std::string_view page_url) {
  std::string_view host = page_url;
  if (const std::size_t scheme = host.find("://"); scheme != std::string_view::npos)
    host.remove_prefix(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  // Whatever stands before the last "@" is user data, not host. The port and trailing dots go
  // next, so they don't end up in a label.
  if (const std::size_t user = host.rfind('@'); user != std::string_view::npos)
    host.remove_prefix(user + 1);
  host = host.substr(0, host.find(':'));
  while (host.ends_with('.')) host.remove_suffix(1);
  std::vector<std::string_view> labels;
  for (std::size_t start = 0; start <= host.size();) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    if (dot > start) labels.push_back(host.substr(start, dot - start));
    start = dot + 1;
  }
  if (labels.empty()) return {};
  if (labels.size() == 1) return ascii_lowered(labels.front());
  labels.pop_back();
  for (auto label = labels.rbegin(); label != labels.rend(); ++label)
    if (label->size() > 3 && ascii_lowered(*label) != "www") return ascii_lowered(*label);
  // Reached when the remaining labels are short or "www"; the rightmost is then the best left:
  // "www", "xyz", "com" gives "xyz".
  return ascii_lowered(labels.back());
}

// Keeps the first candidate for an address along with its flag; a later one with the other flag is
// lost, so put the preferred kind first.
void unique_logo_candidates(std::vector<LogoCandidate>& candidates) {
  std::set<std::string, std::less<>> seen;
  std::erase_if(candidates, [&](const LogoCandidate& c) { return !seen.insert(c.address).second; });
}

// Ignores query and fragment, so "logo.svg?v=2" counts. The ending is compared in lower case only.
bool is_svg_address(std::string_view address) {
  const std::string_view path = path_part(address);
  return path.size() >= 4 && path.ends_with(".svg");
}

// Adds to what `candidates` already holds, and marks the new ones as SVG.
void svg_logo_candidates(std::string_view page_url, const std::vector<std::string>& links,
                         std::vector<LogoCandidate>& candidates) {
  for (const std::string& link : links)
    if (is_svg_address(link))
      candidates.push_back(LogoCandidate{resolve_href(page_url, link), true});
}

// Leaves out empty links and "data:" ones, which carry their content themselves and can't be
// fetched. The results are still as written, not resolved.
std::vector<std::string> link_hrefs(const std::vector<std::string_view>& tags) {
  std::vector<std::string> out;
  for (const std::string_view tag : tags) {
    auto href = tag_attribute(tag, "href");
    if (href && !href->empty() && !href->starts_with("data:")) out.push_back(std::move(*href));
  }
  return out;
}

std::vector<LogoCandidate> raster_logo_candidates(const std::vector<LogoCandidate>& candidates,
                                                  std::size_t n) {
  std::vector<LogoCandidate> out;
  for (const LogoCandidate& c : candidates) {
    if (out.size() >= n) break;
    if (!c.is_svg) out.push_back(c);
  }
  return out;
}

// The result points into `tallies`, so that list must outlive it and must not grow or be reordered
// meanwhile. A weight of exactly 3 is enough.
std::vector<const ColourTally*> vivid_colors(const std::vector<ColourTally>& tallies) {
  std::vector<const ColourTally*> out;
  for (const ColourTally& t : tallies)
    if (shade_of(t.colour).vivid && t.weight >= 3.0f) out.push_back(&t);
  return out;
}

// Reads at most `n` components; a percentage is scaled to 0..255, so "50%" gives 127.5. One bad
// piece rejects them all, while fewer than `n` texts just give a shorter list.
std::optional<std::vector<float>> rgb_components(const std::vector<std::string_view>& texts,
                                                 std::size_t n) {
  std::vector<float> out;
  for (std::size_t i = 0; i < texts.size() && i < n; ++i) {
    std::string_view text = texts[i];
    const bool percent = text.ends_with('%');
    if (percent) text.remove_suffix(1);
    float value = 0;
    const char* first = text.data();
    if (!text.empty() && text.front() == '+') ++first;  // the standard reader takes a leading "+"
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    out.push_back(percent ? value * 2.55f : value);
  }
  return out;
}

// Two addresses of the same kind compare as equal, so a stable sort keeps their former order.
bool svg_first_order(std::string_view a, std::string_view b) {
  return is_svg_address(a) && !is_svg_address(b);
}

// Heavier colours come first, then vivid ones, and among those the higher chroma and lightness.
// What is still tied goes by the table: colours missing from it come first, the others by rising
// place. Integer keys keep the order consistent even for NaN, which a sort needs.
bool brand_colour_order(const ColourTally& a, const ColourTally& b, const ColourOrderTable& table) {
  const auto wa = total_order_key(a.weight), wb = total_order_key(b.weight);
  if (wa != wb) return wa > wb;
  const Shade sa = shade_of(a.colour), sb = shade_of(b.colour);
  if (sa.vivid != sb.vivid) return sa.vivid;
  if (sa.vivid) {
    const auto ca = total_order_key(sa.chroma), cb = total_order_key(sb.chroma);
    if (ca != cb) return ca > cb;
    const auto la = total_order_key(sa.lightness), lb = total_order_key(sb.lightness);
    if (la != lb) return la > lb;
  }
  const auto ia = table.find(a.colour), ib = table.find(b.colour);
  const bool ha = ia != table.end(), hb = ib != table.end();
  if (ha != hb) return !ha;
  if (ha) return ia->second < ib->second;
  return false;
}

bool is_code_font(std::string_view family) {
  const std::string low = ascii_lowered(family);
  return low.find("mono") != std::string::npos || low.find("code") != std::string::npos;
}

// Code fonts go behind the others whatever their score, so one scoring 900 follows a text font
// scoring 10. The name settles equal scores, which makes the order repeatable.
bool brand_font_order(const FontTally& a, const FontTally& b) {
  const bool ca = is_code_font(a.family), cb = is_code_font(b.family);
  if (ca != cb) return !ca;
  if (a.score != b.score) return a.score > b.score;
  return a.family < b.family;
}

// ---- Fetching ----

namespace {

// Follows up to five redirects, so at most six requests go out, each with its own 30 seconds.
// Anything but a final 200 gives none, including a redirect that names no target.
std::optional<http::Reply> fetch_public(std::string url, std::uint64_t max_bytes,
                                        const std::optional<std::filesystem::path>& into) {
  for (int hop = 0; hop <= 5; ++hop) {
    http::Request request;
    request.method = "GET";
    request.url = url;
    request.reach = http::Reach::public_only;
    request.limits.max_reply_bytes = max_bytes;
    request.limits.max_time = std::chrono::seconds(30);
    request.output_file = into;
    auto reply = http::send(request);
    if (!reply) return std::nullopt;
    if (reply->status >= 300 && reply->status < 400 && !reply->redirect.empty()) {
      // Each hop is judged afresh by the public-address rules.
      url = resolve_href(url, reply->redirect);
      continue;
    }
    if (reply->status != 200) return std::nullopt;
    return std::move(*reply);
  }
  return std::nullopt;
}

// Judges by the content's first bytes, not by the address, so an error page served under a
// picture's name is refused.
std::optional<std::string> picture_kind(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (head.starts_with("\xff\xd8\xff")) return "jpg";
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return "gif";
  // RIFF also wraps sound and video, so the format name in bytes 8 to 11 has to match too.
  if (head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP") return "webp";
  // The length is spelled out because this mark starts with a zero byte: as a plain literal it
  // would read as empty, and each file would pass as an icon.
  if (head.starts_with(std::string_view("\0\0\1\0", 4))) return "ico";
  std::string_view text = head;
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  text = utf8::trim_ascii_space(text);
  // An XML heading, comment or doctype alone proves nothing, so "<svg" must follow within these
  // 512 bytes.
  const std::string low = ascii_lowered(text.substr(0, 512));
  if (low.starts_with("<svg") ||
      ((low.starts_with("<?xml") || low.starts_with("<!--") || low.starts_with("<!doctype svg")) &&
       low.find("<svg") != std::string::npos))
    return "svg";
  return std::nullopt;
}

}  // namespace

// An empty body counts as a failure. The bytes go through utf8::lossy because a page may hold
// broken UTF-8, which the text scans shouldn't meet.
std::optional<std::string> fetch_page_text(const std::string& url, std::uint64_t max_bytes) {
  auto reply = fetch_public(url, max_bytes, std::nullopt);
  if (!reply || reply->body.empty()) return std::nullopt;
  return utf8::lossy(reply->body);
}

// Leaves a file at `target` only when its kind was recognised. An older file is removed first, so
// it can't be mistaken for the result of a failed fetch.
std::optional<std::string> download_logo_with(const std::string& url,
                                              const std::filesystem::path& target,
                                              const FileFetch& fetch) {
  std::error_code ec;
  std::filesystem::remove(target, ec);
  std::optional<std::string> kind;
  if (fetch(url, target)) {
    // The stream closes at the end of this block, before the removal below; some systems refuse to
    // delete an open file.
    std::ifstream in(target, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    kind = picture_kind(head);
  }
  if (!kind) std::filesystem::remove(target, ec);
  return kind;
}

std::optional<std::string> download_logo(const std::string& url,
                                         const std::filesystem::path& target) {
  return download_logo_with(url, target,
                            [](const std::string& address, const std::filesystem::path& file) {
                              return fetch_public(address, 4'000'000, file).has_value();
                            });
}

// Fetches the sheets and the manifest side by side. The workers borrow the caller's strings, which
// holds because futures from std::async wait for their thread when destroyed, before the
// parameters can go.
PageParts fetch_page_parts(const std::vector<std::string>& stylesheets,
                           const std::optional<std::string>& manifest) {
  std::vector<std::future<std::optional<std::string>>> sheets;
  sheets.reserve(stylesheets.size());
  for (const std::string& address : stylesheets)
    sheets.push_back(
        std::async(std::launch::async, [&address] { return fetch_page_text(address, 2'000'000); }));
  // Holds one worker or none, so that the same collecting function serves both lists.
  std::vector<std::future<std::optional<std::string>>> manifest_worker;
  if (manifest)
    manifest_worker.push_back(std::async(
        std::launch::async, [&manifest] { return fetch_page_text(*manifest, 256'000); }));
  PageParts parts;
  parts.stylesheets = finished_worker_results(sheets);
  if (auto got = finished_worker_results(manifest_worker); !got.empty())
    parts.manifest = std::move(got.front());
  return parts;
}

// Each worker writes to a file numbered by its candidate's index, so no two share one. A given
// `fetch` is called from several threads at once and has to allow that; an empty one selects
// download_logo. The SVG flag is the candidate's, while the kind comes from the bytes, so the two
// can differ.
std::vector<LogoDownload> download_logo_candidates(const std::vector<LogoCandidate>& candidates,
                                                   const std::filesystem::path& folder,
                                                   const FileFetch& fetch) {
  std::vector<std::future<std::optional<LogoDownload>>> workers;
  workers.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    workers.push_back(std::async(
        std::launch::async,
        [&fetch, &candidate = candidates[i],
         file = folder / (".download-" + std::to_string(i))]() -> std::optional<LogoDownload> {
          auto kind = fetch ? download_logo_with(candidate.address, file, fetch)
                            : download_logo(candidate.address, file);
          if (!kind) return std::nullopt;
          return LogoDownload{std::move(*kind), candidate.is_svg, file};
        }));
  return finished_worker_results(workers);
}

std::vector<LogoDownload> download_logo_candidates(const std::vector<LogoCandidate>& candidates,
                                                   const std::filesystem::path& folder) {
  return download_logo_candidates(candidates, folder, {});
}

}  // namespace qm_ai::site
