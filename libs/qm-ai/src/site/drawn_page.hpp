// A site's page as the web engine draws it: its document after its scripts ran, and the colours
// and fonts it shows, weighed by what is drawn of them on its first two screens.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qm/ai/site.hpp"

namespace qm_ai::site {

struct DrawnPage {
  std::string url;   // where the page ended up
  std::string html;  // its document as drawn
  std::vector<ColourTally> colours;  // in the order first drawn
  std::vector<FontTally> fonts;
  std::optional<std::string> heading_font;  // the one most of its headings are set in
  std::optional<std::string> background;  // the page's own, "#rrggbb"
  std::optional<std::string> text;        // its body text's
  std::vector<std::string> logo_links;    // pictures drawn as its logo, absolute, in page order
};

// The page at a public address drawn through the installed drawer, every load of it through a
// public-only proxy of its own; none without a drawer, why it wasn't drawn otherwise.
std::optional<std::expected<DrawnPage, std::string>> draw_page(const std::string& url);

// The drawn page from the text the page's script answered; none when it isn't that.
std::optional<DrawnPage> read_drawn_answer(const std::string& answer);

}  // namespace qm_ai::site
