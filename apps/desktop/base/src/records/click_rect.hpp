// One rectangle of a window's pointer-input shape, in the window's own coordinates.
#pragma once

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct ClickRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const ClickRect&) const = default;
};

const qm_core::rec::RecordDesc& describe(const ClickRect*);

}  // namespace qm_desktop::records
