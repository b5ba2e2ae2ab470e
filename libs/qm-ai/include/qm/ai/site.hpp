// The pieces of reading a brand kit from a web page: the page's tags and links narrowed down,
// logo candidates gathered and ranked, colours and fonts ranked, an inline SVG logo chosen, and
// the page's stylesheets, manifest and logos fetched side by side (public servers only).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm_ai::site {

struct LogoCandidate {
  std::string address;  // absolute
  bool is_svg = false;
  bool operator==(const LogoCandidate&) const = default;
};

struct ColourTally {
  std::string colour;  // "#rrggbb"
  float weight = 0;
  bool operator==(const ColourTally&) const = default;
};

struct FontTally {
  std::string family;
  std::uint64_t score = 0;
  bool operator==(const FontTally&) const = default;
};

// Where each colour was first seen; a colour without an entry ranks before one with one.
using ColourOrderTable = std::map<std::string, std::uint64_t, std::less<>>;

// ---- Reading a page's text ----

// The value of a lower-case attribute in one tag's text ("<link rel=… href=…"): the name at the
// start or after white space, followed at once by "="; quoted or bare; five references decoded,
// trimmed. None when the tag has no such attribute.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name);
// The opening tags of the element (a lower-case name) as views from "<" up to the next ">".
std::vector<std::string_view> opening_tags(std::string_view page, std::string_view element);
// The value of an attribute in one tag's text, the name in any ASCII case with white space
// allowed around "="; character references decoded, nothing trimmed.
std::optional<std::string> tag_attribute_value(std::string_view tag, std::string_view name);
// The class names of the page's first html tag, then of its first body tag (ASCII lower-cased).
std::vector<std::string> root_class_names(std::string_view page);

// The link made absolute against the page's address; "http://" and "https://" links unchanged.
std::string resolve_href(std::string_view page_url, std::string_view link);

// ---- Lists of the page's tags and links ----

// The tags whose "rel" holds the token as one of its words (ASCII letters lower-cased, words
// split at Unicode white space).
std::vector<std::string_view> links_with_rel(const std::vector<std::string_view>& tags,
                                             std::string_view token);

struct LinkEntry {
  std::string url;
  bool flag = false;
  bool operator==(const LinkEntry&) const = default;
};
std::vector<LinkEntry> link_entries(const std::vector<std::string_view>& links,
                                    std::string_view page_url, bool flag);

// The texts not yet in `seen`, in order; each kept text joins it.
std::vector<std::string_view> keep_unseen(const std::vector<std::string_view>& texts,
                                          std::set<std::string, std::less<>>& seen);
// The same over key-text pairs already sorted, stopping after n kept texts.
std::vector<std::string_view> take_unseen(
    const std::vector<std::pair<double, std::string_view>>& pairs,
    std::set<std::string, std::less<>>& seen, std::size_t n);

struct PictureCandidate {
  bool first = false;
  bool second = false;
  std::string link;
};
// The links of the candidates whose second flag is set, at most n, in order.
std::vector<std::string_view> take_flagged(const std::vector<PictureCandidate>& candidates,
                                           std::size_t n);

// The page's inline SVG elements that may be its logo, at most two, in page order: each a slice
// of the page from its "<svg" to just before the next "</svg" (or the page's end), at most
// 200,000 bytes. An element counts when its opening tag says "logo", or when it sits inside a
// link still open (the last "<a " of the 600 bytes before it, not closed before it) whose
// opening tag says "logo", "home" or href="/". ASCII case is ignored throughout.
std::vector<std::string_view> svg_logo_candidates(std::string_view page);
// The word of the site's own name in a page address, lower-cased: the last label before the
// top-level one that is longer than three letters ("acme" of www.acme.com, shop.acme.co.uk),
// else the last label before it; the only label when there is one; empty without a host.
std::string site_word(std::string_view page_url);

// The first inline SVG of at least 64 bytes whose 600 bytes before it, or whose opening tag,
// mention the site word (ASCII case ignored): closed with "</svg>", and given the SVG namespace
// when its opening tag has none.
std::optional<std::string> pick_inline_svg_logo(const std::vector<std::string_view>& candidates,
                                                std::string_view page, std::string_view site_word);

// ---- Logo candidates, colours and fonts ----

// Removes every candidate whose address was seen earlier in the list.
void unique_logo_candidates(std::vector<LogoCandidate>& candidates);
// Appends each link whose path (before "?" or "#") ends with ".svg", made absolute.
void svg_logo_candidates(std::string_view page_url, const std::vector<std::string>& links,
                         std::vector<LogoCandidate>& candidates);
// The non-empty "href" values of the tags that are not "data:" addresses.
std::vector<std::string> link_hrefs(const std::vector<std::string_view>& tags);
// Copies of the first n candidates that are not SVG.
std::vector<LogoCandidate> raster_logo_candidates(const std::vector<LogoCandidate>& candidates,
                                                  std::size_t n);
// The tallies of colourful colours (chroma ≥ 0.2, lightness 0.12..0.92) weighing at least 3.
std::vector<const ColourTally*> vivid_colors(const std::vector<ColourTally>& tallies);
// The first n texts as numbers, a "%" ending times 2.55; none when one of them isn't a number.
std::optional<std::vector<float>> rgb_components(const std::vector<std::string_view>& texts,
                                                 std::size_t n);

// Whether an address's path (before "?" or "#") ends with ".svg", letter case kept.
bool is_svg_address(std::string_view address);
// SVG addresses first.
bool svg_first_order(std::string_view a, std::string_view b);
inline bool logo_address_order(std::string_view a, std::string_view b) {
  return svg_first_order(a, b);
}
// Heavier first; then colourful first; then more chroma, then lighter; then by the table.
bool brand_colour_order(const ColourTally& a, const ColourTally& b, const ColourOrderTable& table);
inline bool colour_tally_order(const ColourOrderTable& table, const ColourTally& a,
                               const ColourTally& b) {
  return brand_colour_order(a, b, table);
}
// The family name (ASCII letters lower-cased) holds "mono" or "code".
bool is_code_font(std::string_view family);
inline bool is_code_font_name(std::string_view family) { return is_code_font(family); }
// Text faces before code faces; then the higher score; then names in byte order.
bool brand_font_order(const FontTally& a, const FontTally& b);
inline bool font_tally_order(const FontTally& a, const FontTally& b) {
  return brand_font_order(a, b);
}

// ---- Fetching, side by side ----

// The page text at a public address, at most `max_bytes` (redirects judged one by one, at most
// five); none when it can't be fetched or is empty. Invalid UTF-8 is replaced.
std::optional<std::string> fetch_page_text(const std::string& url, std::uint64_t max_bytes);
// One logo into `target` (at most 4,000,000 bytes): the picture kind its first bytes show
// ("png", "jpg", "gif", "webp", "ico", "svg"); none, and no file left, otherwise.
std::optional<std::string> download_logo(const std::string& url,
                                         const std::filesystem::path& target);
// Writes what an address holds into a file; false when it couldn't (a caller with an HTTP client
// of its own fetches through it).
using FileFetch = std::function<bool(const std::string& url, const std::filesystem::path& target)>;
// download_logo through the caller's fetch: the kind judged the same way, no file left otherwise.
std::optional<std::string> download_logo_with(const std::string& url,
                                              const std::filesystem::path& target,
                                              const FileFetch& fetch);

struct PageParts {
  std::vector<std::string> stylesheets;  // the ones fetched, in address order
  std::optional<std::string> manifest;
};
// Every stylesheet (2,000,000 bytes at most) and the manifest (256,000) fetched at once.
PageParts fetch_page_parts(const std::vector<std::string>& stylesheets,
                           const std::optional<std::string>& manifest);

struct LogoDownload {
  std::string kind;  // the picture kind download_logo found
  bool is_svg = false;
  std::filesystem::path file;
  bool operator==(const LogoDownload&) const = default;
};
// Each candidate downloaded at once into folder/".download-<i>"; the ones that worked, in order.
std::vector<LogoDownload> download_logo_candidates(const std::vector<LogoCandidate>& candidates,
                                                   const std::filesystem::path& folder);
// The same through the caller's fetch (download_logo's own when empty).
std::vector<LogoDownload> download_logo_candidates(const std::vector<LogoCandidate>& candidates,
                                                   const std::filesystem::path& folder,
                                                   const FileFetch& fetch);

}  // namespace qm_ai::site
