// The live layout of a preset's blocks: one tree of rows and columns per block, and each
// layer's record of its place in it. Sizes in the tree are px at 1080 on the canvas's short
// side; boxes of layers are fractions of the canvas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "qm/core/model/clip/group.hpp"
#include "qm/core/rec/box.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::flex {

using clip::LayoutAlign;

struct FlexNode;

namespace kid {

// Something of a fixed size: an icon, a picture.
struct Fixed {
  std::uint32_t slot = 0;
  float w = 0;  // px
  float h = 0;

  bool operator==(const Fixed&) const = default;
};

// Words, as wide as they need up to what is left; the slot's layer holds them.
struct Text {
  std::uint32_t slot = 0;
  std::uint16_t max_lines = 0;  // before it shrinks
  std::optional<float> max_w;   // px

  bool operator==(const Text&) const = default;
};

const rec::RecordDesc& describe(const Fixed*);
const rec::RecordDesc& describe(const Text*);

}  // namespace kid

// A child in the tree: a nested row or column, or a leaf naming one slot.
using FlexKidBase = std::variant<rec::Box<FlexNode>, kid::Fixed, kid::Text>;
struct FlexKid : FlexKidBase {
  using FlexKidBase::FlexKidBase;
  FlexKid() : FlexKidBase(kid::Fixed{}) {}

  friend bool operator==(const FlexKid& a, const FlexKid& b);
};

// A row or column, with a rectangle behind it when `frame` is set.
struct FlexNode {
  bool row = false;  // else a column
  float gap = 0;
  std::array<float, 4> pad{};  // top, right, bottom, left
  LayoutAlign cross = LayoutAlign::start;
  LayoutAlign justify = LayoutAlign::start;
  bool between = false;  // spread to the ends of a fixed size rather than by `gap`
  bool wrap = false;
  bool fill = false;
  std::optional<float> w;  // at least this wide
  std::optional<float> h;
  std::optional<float> set_w;  // exactly this wide (the group's Fixed size)
  std::optional<float> set_h;
  std::optional<std::uint32_t> frame;  // the slot whose layers hug the node
  std::vector<FlexKid> kids;

  bool operator==(const FlexNode&) const = default;
};

inline bool operator==(const FlexKid& a, const FlexKid& b) {
  return static_cast<const FlexKidBase&>(a) == static_cast<const FlexKidBase&>(b);
}

// A block: it grows away from its anchor and stays inside its room.
struct FlexRoot {
  FlexNode node;
  LayoutAlign anchor_h = LayoutAlign::start;
  LayoutAlign anchor_v = LayoutAlign::start;
  std::array<float, 2> at{};    // the held edge, fractions of the canvas
  std::array<float, 4> room{};  // left, top, right, bottom, fractions of the canvas
  float rot = 0;                // degrees, round the block's middle

  bool operator==(const FlexRoot&) const = default;
};

struct FlexLayout {
  std::vector<FlexRoot> roots;

  bool operator==(const FlexLayout&) const = default;
};

// What a card's layout settings can still change as it is laid out now.
struct LevelRoom {
  bool across = false;
  bool down = false;
  bool padding = false;
  bool flow = false;

  bool operator==(const LevelRoom&) const = default;
};

// A layer's place in its preset's layout.
struct ClipFlex {
  std::uint32_t slot = 0;
  std::array<float, 4> rect{};  // the slot's box as last laid out: x, y, width, height
  std::array<float, 4> own{};   // this layer's own box then; the difference is a hand edit
  std::optional<float> size;    // words: the size asked for before shrinking
  bool shrunk = false;
  bool truncated = false;
  std::optional<FlexLayout> tree;     // on the one layer of the group that holds it
  std::optional<std::uint32_t> with;  // a stack's slot this layer moves with
  std::optional<LevelRoom> room;      // on the tree's layer; none: not worked out yet

  bool operator==(const ClipFlex&) const = default;
};

const rec::VariantDesc& describe(const FlexKid*);
const rec::RecordDesc& describe(const FlexNode*);
const rec::RecordDesc& describe(const FlexRoot*);
const rec::RecordDesc& describe(const FlexLayout*);
const rec::RecordDesc& describe(const LevelRoom*);
const rec::RecordDesc& describe(const ClipFlex*);

}  // namespace qm_core::model::flex
