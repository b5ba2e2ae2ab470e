// Frames of linked clips: where a clip stands at a time, following the layers it is linked to.
#include <cmath>
#include <numbers>

#include "logic/group_lists.hpp"
#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_core::logic {

namespace {

// Bounds the walk up the parents: a clip may stand under 32 ancestors, and a loop of links ends in
// no frame instead of endless recursion.
constexpr std::size_t kMaxLinks = 32;

bool finite_frame(const ClipFrame& f) {
  // One NaN or infinity in any number makes the whole frame unusable.
  for (float v : {f.x, f.y, f.width, f.height, f.rotation, f.scale, f.pivot_x, f.pivot_y})
    if (!std::isfinite(v)) return false;
  return true;
}

const Clip* find_clip(std::span<const Clip> clips, const ClipId& id) {
  for (const Clip& c : clips)
    if (c.id == id) return &c;
  return nullptr;
}

// The clip's own frame from its transform at the time (or its resting transform).
ClipFrame own_frame(const Clip& clip, const model::clip::AnimatedTransform& t, float cw, float ch) {
  ClipFrame f;
  f.id = clip.id;
  f.x = t.x * cw;
  f.y = t.y * ch;
  f.width = t.width * cw;
  f.height = t.height * ch;
  f.rotation = t.rotation;
  f.scale = t.scale;
  // The pivot is a fraction of the clip's own box, the centre unless set: x 100, width 200 and
  // pivot 0.5 give pivot_x 200.
  const auto pivot = clip.pivot.value_or(std::array<float, 2>{0.5f, 0.5f});
  f.pivot_x = f.x + pivot[0] * f.width;
  f.pivot_y = f.y + pivot[1] * f.height;
  return f;
}

std::optional<ClipFrame> frame_at(const Clip& clip, std::span<const Clip> clips, Time at, float cw,
                                  float ch, std::size_t depth) {
  if (depth > kMaxLinks) return std::nullopt;
  ClipFrame f = own_frame(clip, model::clip::transform_at(clip, at), cw, ch);
  // A parent id that matches no clip is passed over, and the clip keeps its own frame.
  if (clip.parent)
    if (const Clip* parent = find_clip(clips, *clip.parent)) {
      // The parent's motion from its resting pose: moved, turned and scaled about its pivot.
      const auto now = frame_at(*parent, clips, at, cw, ch, depth + 1);
      // A failed ancestor fails every clip below it, so no frame rests on half a chain.
      if (!now) return std::nullopt;
      model::clip::AnimatedTransform rest_t;
      rest_t.x = parent->transform.x;
      rest_t.y = parent->transform.y;
      rest_t.width = parent->transform.width;
      rest_t.height = parent->transform.height;
      rest_t.rotation = parent->transform.rotation;
      const ClipFrame rest = own_frame(*parent, rest_t, cw, ch);
      const float turn = now->rotation - rest.rotation;
      // A resting scale of 0 can't be divided by; growth then counts as none.
      const float grow = rest.scale != 0 ? now->scale / rest.scale : 1.0f;
      const float a = turn * std::numbers::pi_v<float> / 180;
      // The offset between the pivots is grown first, then turned. With the parent's pivot going
      // from (100, 100) to (150, 100), a turn of 90 and a growth of 2, a child pivot at (110, 100)
      // gives dx 20, dy 0 and lands at (150, 120).
      const float dx = (f.pivot_x - rest.pivot_x) * grow, dy = (f.pivot_y - rest.pivot_y) * grow;
      const float px = now->pivot_x + dx * std::cos(a) - dy * std::sin(a);
      const float py = now->pivot_y + dx * std::sin(a) + dy * std::cos(a);
      // The corner shifts by as much as the pivot; width and height stay as they are, since growth
      // is carried in scale alone.
      f.x += px - f.pivot_x;
      f.y += py - f.pivot_y;
      f.pivot_x = px;
      f.pivot_y = py;
      f.rotation += turn;
      f.scale *= grow;
    }
  if (!finite_frame(f)) return std::nullopt;
  return f;
}

}  // namespace

std::optional<ClipFrame> clip_frame_at(const Clip& clip, std::span<const Clip> clips, Time at,
                                       float canvas_w, float canvas_h) {
  return frame_at(clip, clips, at, canvas_w, canvas_h, 0);
}

// A clip whose frame can't be worked out is left out, so the result can't be matched to `clips` by
// position, only by id.
std::vector<ClipFrame> linked_clip_frames(std::span<const Clip> clips,
                                          std::span<const GroupId> groups, Time at, float canvas_w,
                                          float canvas_h) {
  std::vector<ClipFrame> out;
  for (const Clip& c : clips) {
    bool listed = c.parent || c.pivot;
    for (const GroupId& g : groups) listed = listed || (c.group && c.group->contains(g));
    if (!listed) continue;
    if (auto f = clip_frame_at(c, clips, at, canvas_w, canvas_h)) out.push_back(*f);
  }
  return out;
}

}  // namespace qm_core::logic
