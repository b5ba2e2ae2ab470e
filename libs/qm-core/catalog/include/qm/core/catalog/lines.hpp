// The built-in lines and arrows: ready-made vector designs that become editable path shapes.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::catalog {

struct Line {
  std::string id;
  std::string name;
  std::string group;
  std::string path;                   // SVG path data in the design's own units
  std::array<float, 4> view_box{};    // min x, min y, width, height
  std::optional<std::string> stroke;  // none: drawn by fill alone
  float stroke_width = 0;
  std::optional<std::string> fill;
  std::string join;  // "round" or "miter" in the carried data; any text reads
  bool operator==(const Line&) const = default;
};

// The catalogue document: {"lines": [...]}.
struct Lines {
  std::vector<Line> lines;
  bool operator==(const Lines&) const = default;
};

const rec::RecordDesc& describe(const Line*);
const rec::RecordDesc& describe(const Lines*);

// The carried catalogue, read on first use (once, whichever thread asks first); empty when its
// text doesn't read.
std::span<const Line> builtin_lines();

// The entry whose id is exactly `id` with white space trimmed from both ends; null when none.
const Line* find_line(std::string_view id);

// The carried catalogue text itself.
std::string_view lines_text();

}  // namespace qm_core::catalog
