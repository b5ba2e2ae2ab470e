// Gallery walls: designed scenes of pictures, screens and icons from the built-in wall
// catalogue, fitted to the canvas and set moving by the board's motion kind.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"
#include "qm/core/catalog/layouts.hpp"

namespace qm_core::commands::recipe {

using ::qm_core::catalog::layouts::WallBoard;
using ::qm_core::catalog::layouts::WallLayer;

// The landscape board of the named style for canvases at least as wide as high, else its
// portrait board; null for a name not in the catalogue (matched exactly).
const WallBoard* gallery_board(std::string_view name, float aspect);

// How a board's design canvas lands on the canvas: p' = p × s + offset, in canvas px.
struct GalleryFit {
  float dw = 640, dh = 360;  // the design canvas
  float s = 1;
  float ox = 0, oy = 0;
};
// The board fills the canvas when it has the board's own shape, else fits inside it, centred.
GalleryFit gallery_fit(float canvas_w, float canvas_h, bool portrait_board);

// Whether the layer spans (almost) the whole design canvas.
bool gallery_full_size(const WallLayer& l, const GalleryFit& fit);

// The text layers at the picked indexes as text nodes: the call's words for a layer bound to
// an option, the layer's own type otherwise, wrapping a little wider than the layer's box.
// Every index must lie inside `layers`.
std::vector<RecipeNode> gallery_text_nodes(std::span<const std::uint64_t> picked,
                                           std::span<const WallLayer> layers,
                                           const RecipeAdd& args);

void build_gallery_wall(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
