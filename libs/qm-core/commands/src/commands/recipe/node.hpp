// The layout nodes that node-built recipes describe a scene with: texts, boxes that stack
// their kids, pictures, icons and the other fixed-size pieces; how big a node measures and
// whether it would place anything. Sizes are layout px (short canvas side 1080).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/rec/box.hpp"

namespace qm_core::commands::recipe {

struct RecipeNode;

struct RecipeText {
  std::string text;
  std::string color;
  std::optional<std::string> glow;
  std::optional<std::string> gradient;  // end colour of a fill from "#FFFFFF"
  std::optional<float> line_height;     // px; none: 1.21 × size
  std::optional<float> max_w;           // wrap width
  std::optional<std::string> font;
  float size = 0;
  float tracking = 0;  // px
  std::uint16_t weight = 400;
  std::uint16_t max_lines = 5;
  bool italic = false;
  bool shadow = false;
  std::optional<std::uint8_t> align;  // 0 start, 1 centre, 2 end; none: the placement's
  bool operator==(const RecipeText&) const = default;
};

struct RecipeStack {
  std::vector<RecipeNode> kids;
  std::optional<std::string> fill;
  std::optional<std::pair<std::string, float>> border;  // colour, width
  std::optional<float> w;                               // least sizes
  std::optional<float> h;
  std::array<float, 4> pad{};  // top, right, bottom, left
  std::optional<std::string> name;
  std::optional<char> round_side;
  float gap = 0;
  float radius = 0;
  float delay = 0;  // seconds
  bool row = false;
  bool between = false;
  bool shadow = false;
  bool glass = false;
  bool wrap = false;
  std::uint8_t cross = 1;
  std::uint8_t justify = 0;
  std::uint8_t grow = 2;
  bool operator==(const RecipeStack&) const;
};

namespace node {

struct Photo {
  float w = 0, h = 0, radius = 0;
  bool mono = false;
  bool operator==(const Photo&) const = default;
};
struct Glyph {
  std::string color, path;
  float size = 0, delay = 0;
  bool operator==(const Glyph&) const = default;
};
struct Icon {
  std::string path, color;
  std::int32_t motion = 0;  // 0 none, 1 wiggle, 2 bob
  float motion_at = 0;
  float size = 0;
  bool operator==(const Icon&) const = default;
};
struct Slot {
  std::string name;
  float w = 0, h = 0, radius = 0;
  bool operator==(const Slot&) const = default;
};
struct Avatar {
  std::optional<std::string> media;
  std::string color_a, color_b;
  float w = 0, h = 0, radius = 0;
  bool operator==(const Avatar&) const = default;
};
struct SoundBars {
  std::string color, accent;
  float w = 0, h = 0, density = 1;
  std::int32_t generator = 0;
  bool operator==(const SoundBars&) const = default;
};
struct Pinned;
struct Panel {
  std::vector<Pinned> kids;
  std::optional<std::string> fill, border;
  float border_width = 0, w = 0, h = 0, radius = 0;
  bool operator==(const Panel&) const;
};
struct Ticker {
  std::string color;
  std::vector<std::string> items;
  float w = 0, h = 0, size = 0;
  std::uint16_t weight = 400;
  bool operator==(const Ticker&) const = default;
};
struct Vector {
  std::string path;
  std::optional<std::string> fill, stroke;
  std::array<float, 4> view_box{0, 0, 24, 24};
  float w = 0, h = 0, stroke_width = 0;
  bool operator==(const Vector&) const = default;
};
struct Qr {
  std::string text;
  float size = 0;
  bool operator==(const Qr&) const = default;
};
struct Group {
  rec::Box<RecipeNode> inner;
  std::int32_t value = 0;
  bool operator==(const Group&) const;
};
struct Countdown {
  std::string color;
  std::int64_t from = 0, divisor = 1, modulo = 1;
  float size = 0;
  bool operator==(const Countdown&) const = default;
};

}  // namespace node

using RecipeNodeBase =
    std::variant<RecipeText, RecipeStack, node::Photo, node::Glyph, node::Icon, node::Slot,
                 node::Avatar, node::SoundBars, node::Panel, node::Ticker, node::Vector, node::Qr,
                 node::Group, node::Countdown>;

struct RecipeNode : RecipeNodeBase {
  using RecipeNodeBase::RecipeNodeBase;
  RecipeNode() : RecipeNodeBase(RecipeText{}) {}
  friend bool operator==(const RecipeNode& a, const RecipeNode& b) {
    return static_cast<const RecipeNodeBase&>(a) == static_cast<const RecipeNodeBase&>(b);
  }
};

namespace node {
struct Pinned {
  float x = 0, y = 0;  // from the panel's top left
  RecipeNode node;
  bool operator==(const Pinned&) const = default;
};
}  // namespace node

// A text node's payload: everything but the words, colour, weight and size at its default.
RecipeText recipe_text_node(std::string text, std::uint16_t weight, std::string color, float size);

// A stack of these kids with the usual defaults.
RecipeStack recipe_stack(std::vector<RecipeNode> kids, float gap, bool row);

RecipeStack recipe_node_with_color(RecipeStack stack, std::string color);
RecipeStack recipe_node_with_outline(RecipeStack stack, std::string color, float width);

struct NodeSize {
  float w = 0;
  float h = 0;
  bool operator==(const NodeSize&) const = default;
};

// The measured size: texts through the text measurer, stacks from their non-blank kids and
// padding (their w and h are least sizes), the rest their fixed size.
NodeSize recipe_node_size(const RecipeNode& node);

// Whether the node would place nothing: a text of white space only, a stack of blank kids
// without a least size to show.
bool recipe_node_is_blank(const RecipeNode& node);

// The measured sizes of the nodes that would place something.
std::vector<NodeSize> inflow_node_sizes(std::span<const RecipeNode> nodes);
// (index counted from `first` over every node, node) of the nodes that would place something.
std::vector<std::pair<std::size_t, const RecipeNode*>> inflow_nodes_indexed(
    std::span<const RecipeNode> nodes, std::size_t first);

}  // namespace qm_core::commands::recipe
