// "recording-in-progress.json" in the data folder: which package a running recording writes
// into, so a recording cut off by a crash is finished at the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qm_desktop::capture {

struct InProgress {
  std::string package;
  std::uint64_t started_ms = 0;
  std::optional<std::string> broll;
  std::uint32_t pid = 0;
  bool operator==(const InProgress&) const = default;
};

std::filesystem::path marker_path();
// Compact JSON, keys in the order package, started_ms, broll, pid.
std::string marker_text(const InProgress& marker);
std::optional<InProgress> read_marker(const std::string& text);
// Failures are ignored: the recording goes on without a marker.
void write_marker(const InProgress& marker);
void remove_marker();

}  // namespace qm_desktop::capture
