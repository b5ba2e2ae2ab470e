// What the pass card's commands answer about the stored pass: its edition, its look, the name on
// it and the palettes there are. Fields stand in the order the answer has always been written.
#pragma once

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

const qm_core::rec::RecordDesc& describe(const PassLookInfo*);
const qm_core::rec::RecordDesc& describe(const PassInfo*);

}  // namespace qm_desktop::records
