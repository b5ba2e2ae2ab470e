// The board designs: whole scenes and single elements drawn once by a designer, each a tree of
// compact nodes for the wide canvas (and, for scenes, one for the tall canvas). The readers
// check the form of each value only; kinds, modes and colours are the recipes' business.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::catalog::layouts {

// A corner rounding written as one number or as a list (which corner each entry rounds is the
// drawing code's business).
using RadiusBase = std::variant<float, std::vector<float>>;
struct Radius : RadiusBase {
  using RadiusBase::RadiusBase;
  Radius() : RadiusBase(0.0f) {}
  friend bool operator==(const Radius& a, const Radius& b) {
    return static_cast<const RadiusBase&>(a) == static_cast<const RadiusBase&>(b);
  }
};

// A node's gradient, built by position from a JSON list whose elements may be missing or of
// the wrong kind; building never fails.
struct SceneGradient {
  std::optional<std::string> kind;  // "linear" or "radial"
  float angle = 0;                  // degrees
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::vector<std::pair<float, std::string>>> stops;  // position 0-1, colour
  std::optional<std::array<float, 2>> center;
  std::optional<std::array<float, 2>> radius;
  bool operator==(const SceneGradient&) const = default;

  static SceneGradient from_values(std::span<const rec::JsonValue> values);
};

// How one box arranges its children.
struct Flex {
  bool row = false;
  float gap = 0;
  std::array<float, 4> pad{};  // top, right, bottom, left
  std::string align;
  std::string justify;
  bool operator==(const Flex&) const = default;
};

using Shadow = std::tuple<float, float, float, std::optional<std::string>>;  // x, y, blur, colour
using Border = std::tuple<float, std::optional<std::string>>;  // width, colour

// One node of a design tree: a box ("box"), a run of text ("text"), an icon ("icon") or a
// vector path ("path"); `k` says which fields apply. A node owns its children.
struct SceneNode {
  std::string k;
  float w = 0;
  float h = 0;
  std::optional<std::array<float, 2>> at;  // top-left inside the parent
  std::uint8_t abs = 0;  // 1: placed at `at`, outside the parent's flow
  std::optional<float> rot;
  std::optional<float> op;
  std::optional<float> blur;
  std::optional<float> bb;
  std::optional<Shadow> sh;
  std::string wm;  // "fixed", "fill" or "hug"
  std::string hm;
  std::string tx;
  float sz = 0;
  std::uint16_t wt = 0;
  std::optional<std::string> c;
  float ls = 0;
  std::optional<float> lh;
  std::string al;
  std::uint8_t it = 0;
  std::uint8_t wrap = 0;
  std::optional<std::string> font;
  std::optional<std::string> field;
  std::optional<std::string> nm;
  std::optional<std::string> icon;
  std::string d;
  std::optional<std::array<float, 4>> vb;
  std::optional<std::string> fill;
  std::optional<std::string> stroke;
  float sw = 0;
  std::optional<std::string> cap;
  std::optional<std::string> join;
  std::optional<std::string> f;
  std::optional<std::vector<rec::JsonValue>> grad;  // as written; see `gradient()`
  std::optional<Radius> r;
  std::optional<Border> line;
  std::optional<std::vector<float>> side;
  std::optional<std::string> sidec;
  std::optional<Flex> flex;
  std::optional<std::string> slot;
  std::vector<SceneNode> kids;
  bool operator==(const SceneNode&) const = default;

  std::optional<SceneGradient> gradient() const;
};

// One entry of the board designs: a scene (both canvases) or an element (wide only).
struct Design {
  std::string kind;  // "scene" or "element"
  SceneNode wide;
  std::optional<SceneNode> tall;
  std::optional<std::string> title;  // colour of the title text
  float title_size = 0;
  std::optional<std::string> accent;
  std::optional<std::string> motion;
  bool operator==(const Design&) const = default;
};

const rec::VariantDesc& describe(const Radius*);
const rec::RecordDesc& describe(const Flex*);
const rec::RecordDesc& describe(const SceneNode*);
const rec::RecordDesc& describe(const Design*);

}  // namespace qm_core::catalog::layouts
