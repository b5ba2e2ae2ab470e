// Putting a layout-node tree on the canvas: one emitter turns a tree into layers with their
// entrance and layout marks and gives back the flex tree that keeps them laid out; the block
// placements over it scale and anchor a tree and pin it as a layout root of the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"

namespace qm_core::commands::recipe {

using model::flex::FlexKid;

// The state of one placement, passed down the tree.
struct PlaceContext {
  std::string hint;  // caption of picture placeholders; none when empty
  RecipeBuilder* builder = nullptr;
  const RecipeAdd* args = nullptr;
  float scale = 1;          // canvas px per layout px
  std::uint32_t placed = 0;  // staggered layers so far
  std::uint32_t slot = 0;    // slot of the node being placed; kids' slots derive from it
};

// Places the node in the area starting at (x, y) canvas px, `avail` px wide, aligned 0 start,
// 1 centre, 2 end, from `time` seconds into the build. Gives the node's flex tree in canvas px,
// or none when it placed nothing.
std::optional<FlexKid> place_recipe_node(PlaceContext& ctx, const RecipeNode& node,
                                         std::uint8_t align, float x, float y, float avail,
                                         float time);

// The per-kind step of `place_recipe_node` (every kind but a group node).
std::optional<FlexKid> place_recipe_node_body(PlaceContext& ctx, const RecipeNode& node,
                                              std::uint8_t align, float x, float y, float avail,
                                              float time);

// Gives every layer from `first` on its layout record for that slot; `rect` is the slot's box
// (fractions of the canvas), `size` a text's type size in canvas px.
void mark_clip_flex(RecipeBuilder& b, std::size_t first, std::uint32_t slot, bool is_text,
                    std::array<float, 4> rect, std::optional<float> size);

// Drops levels that hold one kid and add nothing of their own.
FlexKid collapse_flex_kid(FlexKid kid);

// Copies a text node's typography onto a title layer: the recipe's font, else the node's;
// the node's alignment, else `align`; italic; tracking and line height in ems.
void text_style(RecipeBuilder& b, std::size_t layer, const RecipeText& text,
                const std::optional<std::string>& font, std::uint8_t align);

// Appends a layout root for the placed tree (only a node is pinned), with the room widened to
// the whole canvas on an axis the block fills, and solves every root of the build. (x, y) is
// the block's held point in canvas px.
void pin_recipe_block(RecipeBuilder& b, const std::optional<FlexKid>& node,
                      model::flex::LayoutAlign anchor_h, model::flex::LayoutAlign anchor_v,
                      std::array<float, 4>& room, float x, float y, float rot);

// The option "size" as a factor within 0.5..1.8 (1 when absent or not a number).
float recipe_size_factor(const RecipeAdd& args);

// Places a tree designed for a base frame at one of six places (0 bottom left, 1 bottom right,
// 2 centre, 3 left middle, 4 top centre, 5 canvas origin), scaled to the canvas and the option
// "size", moved by the option "position", and pins it.
void place_recipe_block(RecipeBuilder& b, const RecipeAdd& args, std::string_view hint,
                        RecipeNode root, std::uint8_t placement, float base_w, float base_h,
                        float margin);

// Where a tree goes: 0 bottom left, 1 bottom right, 2 top left, 3 centred, 4 top centred;
// margins in frame units.
struct RecipePlacement {
  std::uint32_t mode = 3;
  float first = 0;
  float second = 0;
};

struct PlacedTree {
  float x = 0;  // top left of everything laid out on the builder, canvas px
  float y = 0;
  float scale = 1;
};

// Places a tree drawn for a frame of `frame_w` × `frame_h` units at the placement, scaled to
// the canvas and the option "size", and registers it as a layout root when it is a box.
PlacedTree place_recipe_tree(RecipeBuilder& b, const RecipeAdd& args, const RecipeNode& tree,
                             const RecipePlacement& placement, bool no_margins, float frame_w,
                             float frame_h);

// Places a card with its top left as near (x, y) canvas px as a margin of 8 × scale allows,
// starting `delay` seconds in, and pins it there.
void place_recipe_node_at(RecipeBuilder& b, const RecipeAdd& args, const RecipeNode& node,
                          float scale, float x, float y, float delay);

// Three rings popping in round (x, y) canvas px: 44, 26 and 12 × scale across.
void recipe_target_dot(RecipeBuilder& b, std::string_view color, float x, float y, float scale);

// An icon node with the built-in icon set's path for the trimmed name ("circle" when unknown).
RecipeNode recipe_icon_node(std::string_view name, std::string color, std::int32_t motion,
                            float size, float motion_at);

// A plain filled box of that least size.
RecipeStack recipe_box_node(std::string fill, float w, float h, float radius);

// The text node with its words in upper case.
RecipeText recipe_text_upper(RecipeText text);

// "#10120C" on light colours (luma above 0.62), else "#FFFFFF".
std::string_view contrast_text_color(std::string_view color);

// "task_checklist" → "Task checklist".
std::string id_to_label(std::string_view id);

// The QR code of the text (medium error correction, no quiet zone) as path data of one
// rectangle per run of dark modules, and its modules per side; (empty, 1) when it won't fit.
struct QrPath {
  std::string path;
  std::uint32_t modules = 1;
};
QrPath qr_path(std::string_view text);

}  // namespace qm_core::commands::recipe
