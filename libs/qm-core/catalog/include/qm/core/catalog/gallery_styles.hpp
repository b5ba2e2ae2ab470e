// Gallery walls: for each style a landscape board (640 x 360 design units) and a portrait one
// (360 x 640), each a list of compact layers, the stacks that group some of them, and the
// board's entrance kind. x and y give a layer's centre.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "qm/core/catalog/compare_layouts.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog::layouts {

// One element of a wall: a box ("b"), a picture ("i"), a path icon ("p") or a text ("t").
struct WallLayer {
  std::string k;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  float rot = 0;
  float op = 1.0f;
  std::int32_t m = 0;  // delay step in the board's entrance
  std::optional<std::uint32_t> in;
  std::optional<std::uint64_t> screen;
  std::optional<std::uint64_t> dev;  // device group
  float r = 0;
  std::optional<std::string> f;
  std::optional<TwoColourGradient> g;
  float bw = 0;
  std::optional<std::string> bc;
  std::optional<LayerShadow> sh;
  std::uint8_t glass = 0;
  std::optional<std::uint64_t> slot;
  std::uint8_t diamond = 0;
  std::optional<std::string> d;
  std::optional<std::array<float, 4>> vb;
  std::optional<std::string> fill;
  std::optional<std::string> stroke;
  float sw = 0;
  std::optional<std::uint64_t> icon;
  std::optional<std::string> lucide;  // an icon of the built-in set
  std::string tx;
  float sz = 0;
  std::uint16_t wt = 0;
  std::string fn;
  std::optional<std::string> c;
  std::optional<float> lh;
  float ls = 0;
  std::uint8_t it = 0;
  std::uint8_t drop = 0;  // left out of the build
  std::optional<float> h2;
  std::optional<std::string> field;
  bool operator==(const WallLayer&) const = default;
};

// Text layers laid out together in a box.
struct WallStack {
  std::vector<std::uint64_t> kids;  // indices into the board's layers
  float gap = 0;
  std::string ah;  // "s", "c" or "e"
  std::string av;
  std::array<float, 4> box{};  // left, top, right, bottom
  std::string al;
  std::optional<std::uint64_t> frame;  // the layer that dresses the group
  std::optional<std::array<float, 4>> pad;
  bool operator==(const WallStack&) const = default;
};

struct WallBoard {
  std::vector<WallLayer> layers;
  std::vector<WallStack> stacks;
  std::string
      kind;  // the entrance: drift, pop, float, drop, diamond, fan, deck, hero, split, orbit
  bool operator==(const WallBoard&) const = default;
};

struct WallStyle {
  WallBoard h;
  WallBoard v;
  bool operator==(const WallStyle&) const = default;
};

const rec::RecordDesc& describe(const WallLayer*);
const rec::RecordDesc& describe(const WallStack*);
const rec::RecordDesc& describe(const WallBoard*);
const rec::RecordDesc& describe(const WallStyle*);

}  // namespace qm_core::catalog::layouts
