#include "commands/body.hpp"
#include "qm/core/commands/clip/camera_move.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/logic/place.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::camera_move {

namespace {

using model::animation::AnimProp;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::animation::Easing;
using model::animation::Keyframe;

void push_key(std::vector<Keyframe>& keys, AnimProp prop, std::int64_t at, float value,
              Easing easing = Easing{}) {
  keys.push_back(Keyframe{prop, Time::from_us(at), value, easing, false});
}

// The move's keys, per property with times ascending.
std::vector<Keyframe> move_keys(CameraMove move, std::int64_t d, std::int64_t m) {
  std::vector<Keyframe> k;
  const Easing linear{model::animation::easing::Linear{}};
  switch (move) {
    case CameraMove::push_in:
      push_key(k, AnimProp::Z, 0, 0), push_key(k, AnimProp::Z, d, 320);
      break;
    case CameraMove::orbit:
      push_key(k, AnimProp::RotateY, 0, -22), push_key(k, AnimProp::RotateY, d, 22);
      push_key(k, AnimProp::RotateX, 0, -6), push_key(k, AnimProp::RotateX, d, -6);
      break;
    case CameraMove::drift:
      push_key(k, AnimProp::RotateY, 0, 5), push_key(k, AnimProp::RotateY, d, -5);
      push_key(k, AnimProp::X, 0, -0.015f), push_key(k, AnimProp::X, d, 0.015f);
      push_key(k, AnimProp::Z, 0, 0), push_key(k, AnimProp::Z, d, 80);
      break;
    case CameraMove::split:
      push_key(k, AnimProp::RotateY, 0, 0), push_key(k, AnimProp::RotateY, m, -22);
      push_key(k, AnimProp::RotateY, d, -25);
      push_key(k, AnimProp::RotateX, 0, 0), push_key(k, AnimProp::RotateX, m, -10);
      push_key(k, AnimProp::RotateX, d, -11);
      push_key(k, AnimProp::Z, 0, 0), push_key(k, AnimProp::Z, d, -260);
      break;
    case CameraMove::fly_past:
      push_key(k, AnimProp::Z, 0, -700, linear), push_key(k, AnimProp::Z, d, 900, linear);
      push_key(k, AnimProp::RotateY, 0, 14), push_key(k, AnimProp::RotateY, d, -14);
      break;
  }
  return k;
}

struct Look {
  const char* label;
  std::optional<float> lens;
  bool sort_by_depth;
};

Look look_of(CameraMove move) {
  switch (move) {
    case CameraMove::push_in: return {"Push in", std::nullopt, false};
    case CameraMove::orbit: return {"Orbit", 35.0f, true};
    case CameraMove::drift: return {"Drift", std::nullopt, false};
    case CameraMove::split: return {"Split", 35.0f, true};
    case CameraMove::fly_past: return {"Fly past", 28.0f, true};
  }
  return {"Push in", std::nullopt, false};
}

}  // namespace

Result run(const Project& project, const CameraMoveAdd& args) {
  if (args.duration.us < 0)
    return std::unexpected(edit::CoreError::invalid("start must be ≥ 0 and duration positive"));
  const std::int64_t d = args.duration.us;
  // 6·D can pass the 64-bit range for a long duration, so it is taken in 128 bits.
  const auto m = static_cast<std::int64_t>(static_cast<__int128>(d) * 6 / 10);

  Clip clip = Clip::make(ClipKind::Effect, TrackKind::Effects, args.start, args.duration);
  const Look look = look_of(args.move);
  clip.label = look.label;
  model::clip::CameraContent content;
  content.include_video = true;
  content.lens = look.lens;
  content.sort_by_depth = look.sort_by_depth;
  content.focus_depth = 0;
  content.focus_blur = 0;
  clip.content = ClipContent(std::move(content));
  clip.keyframes = move_keys(args.move, d, m);

  if (args.move == CameraMove::split) {
    if (!args.group_id)
      return std::unexpected(
          edit::CoreError::invalid("split needs group_id: the group to spread apart"));
    // Spreading the group's layers and framing them is not built yet.
    return std::unexpected(edit::CoreError::invalid(
        "edit command camera_move_add is not built yet for the split move"));
  }
  return logic::place_new_clip(project, std::move(clip));
}

}  // namespace qm_core::commands::clip::camera_move
