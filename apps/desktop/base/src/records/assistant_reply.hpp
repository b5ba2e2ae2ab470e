// What assistant_send answers once the turn is over: the Assistant's text, the steps it took,
// how many changes it made and what the turn cost. Fields stand in the order the answer has
// always been written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct AssistantUsage {
  std::uint64_t cache_read = 0;
  std::uint64_t cache_write_1h = 0;
  std::uint64_t cache_write_5m = 0;
  double cost_usd = 0;
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  bool unpriced = false;
  bool operator==(const AssistantUsage&) const = default;
};

struct AssistantReply {
  std::uint64_t changes = 0;
  std::string model;
  bool refused = false;
  std::optional<std::uint64_t> review_id;  // the review the turn's changes wait in
  std::vector<std::string> steps;
  bool stopped = false;
  std::string text;
  AssistantUsage usage;
  bool operator==(const AssistantReply&) const = default;
};

const qm_core::rec::RecordDesc& describe(const AssistantUsage*);
const qm_core::rec::RecordDesc& describe(const AssistantReply*);

}  // namespace qm_desktop::records
