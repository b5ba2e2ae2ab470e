// A text animator's values as the text pass reads them at one draw time: the timing, the state
// each unit starts from and leaves to, the rows of the styled runs and the active unit. Lengths
// in output pixels, times in seconds, angles in radians.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/model/clip/text_content.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/text_effects.hpp"

namespace qm_engine::layers {

// The words [first_word, end_word) of one styled run, moved as a row.
struct TextRowItem {
  std::int64_t first_word = 0;
  std::int64_t end_word = 0;
  float x = 0, y = 0;
  float turn = 0;  // radians
  float blur = 0;
  float opacity = 1;
  std::uint8_t align = 0;      // the row's alignment, in its declared order
  std::uint8_t blur_edge = 0;  // the row's blur edge, in its declared order
  bool operator==(const TextRowItem&) const = default;
};

struct UnitStart {
  float opacity = 0;
  std::array<float, 2> offset{};
  float scale = 1;
  float rotation = 0;
  float blur = 0;
  float rotate_x = 0, rotate_y = 0;
  qm_core::model::clip::TextUnit unit = qm_core::model::clip::TextUnit::word;
  qm_core::model::clip::StaggerOrder order = qm_core::model::clip::StaggerOrder::forward;
  bool operator==(const UnitStart&) const = default;
};

struct UnitLeaveState {
  float clip_duration = 0, duration = 0, stagger = 0;
  qm_core::model::animation::Easing easing;
  std::array<float, 2> offset{};
  float scale = 1;
  float blur = 0;
  bool operator==(const UnitLeaveState&) const = default;
};

struct ActiveUnitState {
  std::uint8_t mode = 2;  // 1: its colour read, 0: a colour that doesn't read, 2: no active unit
  Rgba color{};
  float scale = 1;
  std::optional<Rgba> box_color;
  float box_radius = 0;
  std::array<float, 4> box_corners{};
  std::optional<Rgba> outline;
  float outline_width = 0;
  float rest_blur = 0;
  float rest_opacity = 1;
  float rest_reach = 0;
  bool operator==(const ActiveUnitState&) const = default;
};

struct WordAnimation {
  std::array<float, 4> timing{};  // draw time, delay, duration, stagger
  qm_core::model::animation::Easing easing;  // of each unit's entrance
  std::vector<float> unit_starts;
  UnitStart start;
  std::optional<UnitLeaveState> leave;
  std::vector<TextRowItem> rows;
  ActiveUnitState active;
  bool operator==(const WordAnimation&) const = default;
};

// `unit` is output pixels per 1080p pixel; `clip_seconds` the clip's length.
WordAnimation word_animation(const qm_core::model::clip::TextAnimator& animator,
                             const std::vector<ShownRun>& runs, float unit, double draw_seconds,
                             double clip_seconds);

}  // namespace qm_engine::layers
