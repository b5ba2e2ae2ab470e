/*
 * Keeps one optional cursor point for each thread; a FrameCursorScope sets it and puts the earlier
 * one back when it ends, so scopes can nest.
 */
#include "qm/engine/layers/frame_cursor.hpp"

namespace qm_engine::layers {

namespace {
thread_local std::optional<std::array<float, 2>> placed;
}

std::optional<std::array<float, 2>> frame_cursor() { return placed; }

void place_frame_cursor(std::optional<std::array<float, 2>> cursor) { placed = cursor; }

FrameCursorScope::FrameCursorScope(std::optional<std::array<float, 2>> cursor) : previous_(placed) {
  placed = cursor;
}

FrameCursorScope::~FrameCursorScope() { placed = previous_; }

}  // namespace qm_engine::layers
