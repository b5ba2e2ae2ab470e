// Reading a brand from a company's web page: its name, colours, fonts, logos and description.
// The page and its logos are fetched as addresses a person typed: only public servers, each
// redirect judged before it is followed. Both programs read sites through it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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
};

nlohmann::json to_json(const SiteBrand& brand);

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

// The refusal of a site on this computer or the local network.
inline constexpr std::string_view k_local_site_text =
    "addresses on this computer or the local network can't be read";

// Fetches the page at `url` and its logos into `folder`; the error text otherwise ("that isn't
// a web address", `k_local_site_text`, or "couldn't reach {url}: " and the reason).
std::expected<SiteBrand, std::string> site_brand_import(const std::string& url,
                                                        const std::filesystem::path& folder);

}  // namespace qm_ai::site
