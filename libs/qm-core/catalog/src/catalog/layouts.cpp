/*
 * Gives access to the built-in layout and style catalogues, both as raw text and as parsed
 * records. Each parsed catalogue is read from its text on the first call and then kept, so later
 * calls return the same object. A text that can't be read is reported once and gives an empty
 * catalogue.
 */
#include "qm/core/catalog/layouts.hpp"

#include "qm/core/catalog/loading.hpp"
#include "qm/embed/layouts.hpp"

namespace qm_core::catalog::layouts {

namespace {

// The error is reported here and not passed on, so callers see an empty catalogue and need no
// error path. `name` is used for the message alone.
template <class T>
Catalogue<T> load(std::string_view name, std::string_view text) {
  auto read = read_catalogue_text<T>(text);
  if (read) return std::move(*read);
  report_unreadable(name, read.error().message);
  return {};
}

}  // namespace

std::string_view twin_layouts_text() { return qm_embed::layouts::twin_layouts(); }
std::string_view board_designs_text() { return qm_embed::layouts::board_designs(); }
std::string_view wall_designs_text() { return qm_embed::layouts::wall_designs(); }
std::string_view comment_overlay_styles_text() {
  return qm_embed::layouts::comment_overlay_styles();
}
std::string_view audio_player_styles_text() { return qm_embed::layouts::audio_player_styles(); }
std::string_view ticker_styles_text() { return qm_embed::layouts::ticker_styles(); }

// The same pattern serves the accessors below: a function-local static runs `load` once, even if
// several threads make the first call together, and the reference stays valid afterwards.
const Catalogue<Layout>& twin_layouts() {
  static const Catalogue<Layout> c = load<Layout>("twin layout", twin_layouts_text());
  return c;
}
const Catalogue<Design>& board_designs() {
  static const Catalogue<Design> c = load<Design>("board design", board_designs_text());
  return c;
}
const Catalogue<WallStyle>& wall_designs() {
  static const Catalogue<WallStyle> c = load<WallStyle>("picture wall", wall_designs_text());
  return c;
}
const Catalogue<WidgetStyle>& comment_overlay_styles() {
  static const Catalogue<WidgetStyle> c =
      load<WidgetStyle>("comment overlay", comment_overlay_styles_text());
  return c;
}
const Catalogue<Shapes>& audio_player_styles() {
  static const Catalogue<Shapes> c = load<Shapes>("audio player", audio_player_styles_text());
  return c;
}
const Catalogue<Shapes>& ticker_styles() {
  static const Catalogue<Shapes> c = load<Shapes>("ticker", ticker_styles_text());
  return c;
}

}  // namespace qm_core::catalog::layouts
