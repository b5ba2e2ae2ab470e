// What mcp_info answers the Agents panel: the command-line program an agent starts and whether
// it is installed, whether the window takes agents' links and how many are linked, and how many
// tools the tool list has. Fields stand in the order the answer is written (by key).
#pragma once

#include <cstdint>
#include <string>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct McpInfo {
  std::string command;
  std::uint64_t connected = 0;
  bool installed = false;
  bool listening = false;
  std::uint64_t tools = 0;
};

const qm_core::rec::RecordDesc& describe(const McpInfo*);

}  // namespace qm_desktop::records
