// One entry of the change list that an applied edit produces; the edit document writes the
// list into the project and inverts it for undo.
//
// Only the kinds that the model's own logic makes so far are here; the others (clips, lanes,
// media, shorts, play area, beat, stack, background, folders, aspect, backdrop, presentation,
// clip effects) join the variant around them in their places.
#pragma once

#include <variant>

#include "qm/core/model/marker.hpp"
#include "qm/core/model/zoom.hpp"

namespace qm_core::edit {

namespace change {

struct MarkerAdded {
  model::marker::Marker marker{};
  bool operator==(const MarkerAdded&) const = default;
};

struct ZoomAdded {
  model::zoom::ZoomBlock zoom{};
  bool operator==(const ZoomAdded&) const = default;
};

struct ZoomRemoved {
  model::zoom::ZoomBlock zoom{};
  bool operator==(const ZoomRemoved&) const = default;
};

struct ZoomChanged {
  model::zoom::ZoomBlock before{};
  model::zoom::ZoomBlock after{};
  bool operator==(const ZoomChanged&) const = default;
};

}  // namespace change

using ChangeBase =
    std::variant<change::MarkerAdded, change::ZoomAdded, change::ZoomRemoved, change::ZoomChanged>;

struct Change : ChangeBase {
  using ChangeBase::ChangeBase;

  friend bool operator==(const Change& a, const Change& b) {
    return static_cast<const ChangeBase&>(a) == static_cast<const ChangeBase&>(b);
  }
};

}  // namespace qm_core::edit
