// Clip compare layouts: for each canvas form (wide, tall) a board for two portrait clips and one
// for two landscape clips, each a background and a list of compact layers. Lengths are units of
// the design grid (640 x 360 wide, 360 x 640 tall); x and y give a layer's centre.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "qm/core/catalog/widget_nodes.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog::layouts {

using LayerShadow =
    std::tuple<std::string, float, float, float, float>;  // colour, opacity, blur, x, y
using TwoColourGradient = std::tuple<std::string, std::string, float>;    // from, to, angle

// One element of a compare board: a box ("b"), a clip slot ("s"), a node ("n"), an icon ("ic")
// or the backdrop ("back").
struct TwinLayer {
  std::string k;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  float rot = 0;
  float r = 0;
  std::optional<std::string> f;
  float bw = 0;
  std::optional<std::string> bc;
  std::optional<LayerShadow> sh;
  std::optional<std::string> slot;  // "before" or "after"
  std::optional<float> keep;
  std::optional<std::string> part;
  std::optional<std::string> name;  // icon name
  std::optional<std::string> c;
  std::optional<WidgetNode> node;
  std::optional<std::string> hold;  // vertical then horizontal letter, such as "tl"
  bool operator==(const TwinLayer&) const = default;
};

struct TwinBoard {
  std::optional<std::string> bg;
  std::optional<TwoColourGradient> grad;
  std::vector<TwinLayer> layers;
  bool operator==(const TwinBoard&) const = default;
};

// The two boards of one canvas form: for comparing portrait clips and landscape clips.
struct Shape {
  TwinBoard vertical;
  TwinBoard horizontal;
  bool operator==(const Shape&) const = default;
};

struct Layout {
  Shape wide;
  Shape tall;
  bool operator==(const Layout&) const = default;
};

const rec::RecordDesc& describe(const TwinLayer*);
const rec::RecordDesc& describe(const TwinBoard*);
const rec::RecordDesc& describe(const Shape*);
const rec::RecordDesc& describe(const Layout*);

}  // namespace qm_core::catalog::layouts
