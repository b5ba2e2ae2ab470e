// Reading a brand from a company's web page: its name, colours, fonts, logos and description.
// The page and its logos are fetched as addresses a person typed: only public servers, each
// redirect judged before it is followed. Both programs read sites through it.
//
// Where the program can draw web pages (it installs a drawer), the page is also drawn off
// screen, every load of it through a proxy that reaches public servers only
// (qm/ai/public_proxy.hpp), and its colours and fonts are those the drawn page shows; elsewhere,
// or when the drawing fails, they are those its HTML names, and the brand says why.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/rec/desc.hpp"

namespace qm_ai::site {

struct SiteBrand {
  std::string name;
  std::string website;
  std::vector<std::string> colors;  // "#rrggbb", most used first
  std::optional<std::string> primary;
  std::optional<std::string> accent;
  std::optional<std::string> background;
  std::optional<std::string> text;
  std::vector<std::string> fonts;
  std::vector<std::string> logos;  // files in the download folder
  std::optional<std::string> logo_mark;
  std::optional<std::string> description;
  // Why the page was only read and not drawn, when a drawer is installed; none otherwise.
  std::optional<std::string> note;
};

// Every field, "note" only when there is one.
nlohmann::json to_json(const SiteBrand& brand);
// The record a brand is written as, its fields in name order as `to_json` writes them.
const qm_core::rec::RecordDesc& describe(const SiteBrand*);

// What a page says of itself, before anything further is fetched.
struct PageBrand {
  std::string name;
  std::vector<std::string> colors;
  std::optional<std::string> theme_color;
  std::vector<std::string> fonts;
  std::vector<std::string> logo_links;  // absolute addresses, best first
  std::optional<std::string> mark_link;  // a square icon
  std::optional<std::string> description;
};
PageBrand read_page(std::string_view html, const std::string& page_url);

// What a program that draws web pages off screen lends the reader.
struct PageDrawer {
  // Why pages can't be drawn here (no display, say), or none.
  std::function<std::optional<std::string>()> unavailable;
  // Draws the page at `url` in a web context of its own with every load through the proxy at
  // `proxy`, then runs `script` (the body of an async function) in it and answers the text the
  // script returns, or why the page couldn't be drawn.
  std::function<std::expected<std::string, std::string>(
      const std::string& url, const std::string& proxy, const std::string& script)>
      draw;
};
// Sets the process's drawer; an empty one leaves pages read only.
void set_page_drawer(PageDrawer drawer);

// The refusal of a site on this computer or the local network.
inline constexpr std::string_view k_local_site_text =
    "addresses on this computer or the local network can't be read";

// Fetches the page at `url` and its logos into `folder`; the error text otherwise ("that isn't
// a web address", `k_local_site_text`, or "couldn't reach {url}: " and the reason).
std::expected<SiteBrand, std::string> site_brand_import(const std::string& url,
                                                        const std::filesystem::path& folder);

}  // namespace qm_ai::site
