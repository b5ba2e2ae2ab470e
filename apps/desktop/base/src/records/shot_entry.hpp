// A saved shot as the Add panel lists it: its name and file, its poster, its sub-folder of the
// presets folder, its size and parts, and its variables. Fields stand in the order the answer is
// written (by key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

struct ShotPart {
  std::uint32_t depth = 0;
  std::uint32_t layers = 0;
  std::string name;
};

struct ShotEntry {
  std::int64_t duration = 0;
  std::optional<std::string> folder;
  std::uint64_t layers = 0;
  std::string name;
  std::vector<ShotPart> parts;
  std::string path;
  std::optional<std::string> poster;
  std::uint64_t poster_version = 0;
  std::optional<std::string> use_when;
  std::vector<qm_core::rec::JsonValue> variables;  // as the shot's file declares them
};

const qm_core::rec::RecordDesc& describe(const ShotPart*);
const qm_core::rec::RecordDesc& describe(const ShotEntry*);

}  // namespace qm_desktop::records
