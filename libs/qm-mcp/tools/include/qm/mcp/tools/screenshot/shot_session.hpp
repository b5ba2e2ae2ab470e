// One open screenshot: its document and the undo history that the person's editor and agents
// share. Each edit is a labelled batch of commands applied as one step.
#pragma once

#include <cstddef>
#include <ctime>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/screenshot/shot_commands.hpp"

namespace qm_mcp::screenshot {

// What one applied batch touched: mark ids each once in first-seen order, and whether anything
// other than a mark changed.
struct ShotTouched {
  std::vector<std::string> added{};
  std::vector<std::string> changed{};
  std::vector<std::string> removed{};
  bool settings = false;
  bool operator==(const ShotTouched&) const = default;
};

// {"added", "changed", "removed", "settings"}
nlohmann::json touched_json(const ShotTouched& touched);

struct ShotStep {
  std::string label{};
  ShotChanges changes{};
  std::optional<std::string> merge_key{};
};

// A file's last-modification time, seconds and nanoseconds.
struct FileStamp {
  std::time_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

inline constexpr std::size_t kMaxUndoSteps = 500;

struct ShotSession {
  ShotDoc doc{};
  std::deque<ShotStep> undo_steps{};
  std::vector<ShotStep> redo_steps{};
  std::optional<PictureSize> picture{};
  std::optional<FileStamp> marks_time{};

  // Applies the calls to a copy and, when all succeed and something changed, keeps the copy
  // and records one step (folded into the newest step when its merge key is the same).
  std::expected<ShotTouched, CoreError> apply(std::span<const ShotCall> calls,
                                              const std::string& label,
                                              const std::optional<std::string>& merge_key);
  // The label of the step undone or redone; none when there was none.
  std::optional<std::string> undo();
  std::optional<std::string> redo();
};

void apply_forward(ShotDoc& doc, const ShotChange& change);
void apply_backward(ShotDoc& doc, const ShotChange& change);

}  // namespace qm_mcp::screenshot
