#pragma once

// Where the frame being built on this thread shows the recorded pointer, in output pixels: set
// by the frame's scene builder before it draws its clips (the framed recording's pointer) and
// again where a recording drawn as a layer shows its pointer, read by layers that follow the
// pointer (a Magnifier kept on it). A frame built inside another (a side of a transition) sets its
// own and hands the outer frame's back when it is done.

#include <array>
#include <optional>

namespace qm_engine::layers {

// The pointer of the frame being built on this thread; none outside a frame or when the frame
// shows no recorded pointer.
std::optional<std::array<float, 2>> frame_cursor();

// Inside a frame: the pointer the layers drawn from now on follow (a recording drawn as a layer
// shows its own pointer over what lies below it). The frame's scope still hands the outer value
// back when it ends.
void place_frame_cursor(std::optional<std::array<float, 2>> cursor);

class FrameCursorScope {
 public:
  explicit FrameCursorScope(std::optional<std::array<float, 2>> cursor);
  ~FrameCursorScope();
  FrameCursorScope(const FrameCursorScope&) = delete;
  FrameCursorScope& operator=(const FrameCursorScope&) = delete;

 private:
  std::optional<std::array<float, 2>> previous_;
};

}  // namespace qm_engine::layers
