// The recipe layout catalogues: maps from design id to a ready-made layout that a built-in recipe
// copies into a project. Each is read once, on first use, from any thread; a text that doesn't
// read in full is an empty catalogue (said so on standard error), never half of one.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "qm/core/catalog/compare_layouts.hpp"
#include "qm/core/catalog/design_nodes.hpp"
#include "qm/core/catalog/gallery_styles.hpp"
#include "qm/core/catalog/widget_nodes.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::catalog::layouts {

template <class T>
using Catalogue = std::unordered_map<std::string, T>;

// One catalogue text: a JSON object of entry name to entry, only white space after it. A name
// met again replaces the earlier entry; the first failure loses the whole text.
template <class T>
std::expected<Catalogue<T>, rec::ReadError> read_catalogue_text(std::string_view text) {
  auto entries = rec::from_text<std::map<std::string, T>>(text);
  if (!entries) return std::unexpected(std::move(entries.error()));
  Catalogue<T> out;
  out.reserve(entries->size());
  for (auto& [name, entry] : *entries) out.emplace(name, std::move(entry));
  return out;
}

const Catalogue<Layout>& twin_layouts();
const Catalogue<Design>& board_designs();
const Catalogue<WallStyle>& wall_designs();
const Catalogue<WidgetStyle>& comment_overlay_styles();
const Catalogue<Shapes>& audio_player_styles();
const Catalogue<Shapes>& ticker_styles();

// The carried texts, for checks that read them apart from the accessors.
std::string_view twin_layouts_text();
std::string_view board_designs_text();
std::string_view wall_designs_text();
std::string_view comment_overlay_styles_text();
std::string_view audio_player_styles_text();
std::string_view ticker_styles_text();

}  // namespace qm_core::catalog::layouts
