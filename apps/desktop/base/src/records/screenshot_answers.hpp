// What the screenshot commands answer: a screenshot file (the one the editor's export wrote, the
// one just taken, the folder's list), and the editor's state after an edit or a step back or
// forward. Fields stand in the order the answers are written (by key).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_desktop::records {

struct ScreenshotFile {
  bool annotated = false;
  std::uint64_t modified_ms = 0;
  std::string name;
  std::string path;
  std::uint64_t size_bytes = 0;
};

// After an edit: what it touched and the editor's state, as the editor reads them.
struct ScreenshotEdited {
  qm_core::rec::JsonValue change;
  qm_core::rec::JsonValue state;
};

// After an undo or redo: the step's label (none when there was nothing to take) and the state.
struct ScreenshotStepped {
  std::optional<std::string> label;
  qm_core::rec::JsonValue state;
};

const qm_core::rec::RecordDesc& describe(const ScreenshotFile*);
const qm_core::rec::RecordDesc& describe(const ScreenshotEdited*);
const qm_core::rec::RecordDesc& describe(const ScreenshotStepped*);

}  // namespace qm_desktop::records
