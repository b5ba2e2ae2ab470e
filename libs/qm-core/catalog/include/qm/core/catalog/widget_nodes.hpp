// Widget scenes: comment overlays, audio-player cards and small overlay widgets, each drawn
// from placed trees of small tagged nodes (key "k") and a wall of flat items.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/rec/box.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::catalog::layouts {

struct WidgetNode;

namespace widget {

// A run of text ("t").
struct Text {
  std::string tx;
  float sz = 0;
  std::uint16_t wt = 0;
  std::string fn;
  std::optional<std::string> c;
  std::optional<float> lh;
  float ls = 0;
  std::uint8_t it = 0;
  std::optional<float> mw;  // wraps at this width
  std::optional<std::string> field;
  std::optional<std::uint16_t> lines;
  std::optional<std::string> time;  // "cur", "total" or "pair": a playback time
  float tw = 0;                     // the sample text as laid out
  float th = 0;
  bool operator==(const Text&) const = default;
};

// An icon ("ic").
struct Ic {
  std::string name;
  float size = 0;
  std::string c;
  bool operator==(const Ic&) const = default;
};

// A drawing made by one of the program's generators ("g").
struct Bars {
  std::string gen;
  float w = 0;
  float h = 0;
  float n = 0;
  std::string c;
  std::string a;
  bool operator==(const Bars&) const = default;
};

// A child of a layered node, at an offset inside it.
struct Placed {
  float x = 0;
  float y = 0;
  rec::Box<WidgetNode> n;
  bool operator==(const Placed&) const = default;
};

// Children stacked over each other ("l"), the back-most first.
struct Layered {
  float w = 0;
  float h = 0;
  std::optional<std::string> f;
  float r = 0;
  float bw = 0;
  std::optional<std::string> bc;
  std::vector<Placed> kids;
  bool operator==(const Layered&) const = default;
};

// A sample picture of a person ("i").
struct Avatar {
  float w = 0;
  float h = 0;
  float r = 0;
  std::uint64_t n = 0;
  bool operator==(const Avatar&) const = default;
};

// A vector path ("p").
struct Art {
  float w = 0;
  float h = 0;
  std::string d;
  std::array<float, 4> vb{};
  std::optional<std::string> fill;
  std::optional<std::string> stroke;
  float sw = 0;
  std::uint8_t logo = 0;
  bool operator==(const Art&) const = default;
};

// A container that lays its kids out in a row or a column ("b").
struct Box {
  bool row = false;
  float gap = 0;
  std::array<float, 4> pad{};  // top, right, bottom, left
  std::string cross;           // "s", "c" or "e"
  std::optional<float> w;
  std::optional<float> h;
  std::optional<std::string> f;
  float bw = 0;
  std::optional<std::string> bc;
  float r = 0;
  std::uint8_t sh = 0;
  std::optional<std::string> side;
  std::uint8_t between = 0;
  std::uint8_t live = 0;
  std::optional<std::string> grow;
  std::optional<std::string> pct;
  float of = 0;
  std::vector<WidgetNode> kids;
  bool operator==(const Box&) const = default;
};

const rec::RecordDesc& describe(const Text*);
const rec::RecordDesc& describe(const Ic*);
const rec::RecordDesc& describe(const Bars*);
const rec::RecordDesc& describe(const Placed*);
const rec::RecordDesc& describe(const Layered*);
const rec::RecordDesc& describe(const Avatar*);
const rec::RecordDesc& describe(const Art*);
const rec::RecordDesc& describe(const Box*);

}  // namespace widget

using WidgetNodeBase = std::variant<widget::Text, widget::Ic, widget::Bars, widget::Layered,
                                    widget::Avatar, widget::Art, widget::Box>;
struct WidgetNode : WidgetNodeBase {
  using WidgetNodeBase::WidgetNodeBase;
  WidgetNode() : WidgetNodeBase(widget::Text{}) {}
  friend bool operator==(const WidgetNode& a, const WidgetNode& b) {
    return static_cast<const WidgetNodeBase&>(a) == static_cast<const WidgetNodeBase&>(b);
  }
};

// One placed widget tree on the frame: centre and size, rotation in degrees.
struct Root {
  WidgetNode node;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  float rot = 0;
  std::uint8_t down = 0;  // 1: a card low on the board is anchored by its top edge
  bool operator==(const Root&) const = default;
};

// A flat item of a scene's wall: a box ("b"), a picture ("i") or a text.
struct WallItem {
  std::string k;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  float rot = 0;
  float r = 0;
  std::optional<std::string> f;
  std::optional<std::string> bc;
  float bw = 0;
  std::string tx;
  float sz = 0;
  std::uint16_t wt = 0;
  std::optional<std::string> c;
  bool operator==(const WallItem&) const = default;
};

// One widget scene.
struct WidgetStyle {
  std::string kind;  // names the scene's animation for its recipe
  std::vector<Root> roots;
  std::vector<WallItem> wall;
  std::optional<std::string> bg;
  std::uint8_t backdrop = 0;
  bool operator==(const WidgetStyle&) const = default;
};

// An audio-player card or small widget: one scene per orientation.
struct Shapes {
  std::optional<WidgetStyle> h;
  std::optional<WidgetStyle> v;  // none on the small widgets
  bool operator==(const Shapes&) const = default;
};

const rec::VariantDesc& describe(const WidgetNode*);
const rec::RecordDesc& describe(const Root*);
const rec::RecordDesc& describe(const WallItem*);
const rec::RecordDesc& describe(const WidgetStyle*);
const rec::RecordDesc& describe(const Shapes*);

}  // namespace qm_core::catalog::layouts
