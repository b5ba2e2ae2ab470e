// What the agent settings' commands answer: the folders shared with agents, the command-line
// program's link and the font files the agents' font folder holds. Fields stand in the order the
// answer is written (by key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct SharedFolder {
  std::uint64_t added = 0;
  bool missing = false;
  std::string path;
  std::string shown;
  bool write = false;
};

struct CliStatus {
  bool installed = false;
  bool on_path = false;
  std::string path;
  std::optional<std::string> path_line;
};

struct FontFile {
  std::string family;
  bool italic = false;
  std::string path;
  std::int64_t weight = 0;
};

const qm_core::rec::RecordDesc& describe(const SharedFolder*);
const qm_core::rec::RecordDesc& describe(const CliStatus*);
const qm_core::rec::RecordDesc& describe(const FontFile*);

}  // namespace qm_desktop::records
