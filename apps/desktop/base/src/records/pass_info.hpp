// What the pass card's commands answer: the stored pass (its edition, its look, the name on it
// and the palettes there are) and a still drawn of it. Fields stand in the order the answers have
// always been written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct PassLookInfo {
  double angle = 0;  // the stored 32-bit values, widened exactly
  std::string palette;
  double phase = 0;
  std::uint32_t seed = 0;
  bool operator==(const PassLookInfo&) const = default;
};

struct PassInfo {
  bool discovery_seen = false;
  std::uint32_t edition = 0;
  std::int64_t issued_at = 0;
  PassLookInfo look;
  std::optional<std::string> name;
  std::vector<std::string> palettes;
  bool operator==(const PassInfo&) const = default;
};

// Where the card sits in a still, in the still's pixels.
struct PassGeometry {
  std::array<double, 2> center{};  // the stored 32-bit values, widened exactly
  double rotation_deg = 0;
  std::array<double, 2> size{};
  bool operator==(const PassGeometry&) const = default;
};

struct PassRender {
  std::optional<std::string> card_path;  // two-layer shapes: the card apart from `path`'s backdrop
  PassGeometry geometry;
  std::uint32_t height = 0;
  std::uint64_t ms = 0;  // how long drawing took; 0 when the still was there already
  std::string path;
  std::uint32_t width = 0;
  bool operator==(const PassRender&) const = default;
};

const qm_core::rec::RecordDesc& describe(const PassLookInfo*);
const qm_core::rec::RecordDesc& describe(const PassInfo*);
const qm_core::rec::RecordDesc& describe(const PassGeometry*);
const qm_core::rec::RecordDesc& describe(const PassRender*);

}  // namespace qm_desktop::records
