/*
 * Builds layers from the project's media and from the footage a recipe works on. Media and footage
 * layers begin as a bare layer from `build::add_layer`; a full clip is then written over it,
 * keeping the identity the build gave that layer. `still_layer` chooses an item for `media_layer`,
 * `video_layer` adjusts the result of `person_layer`, and `face_anchor` samples `face_point` along
 * the shot. Layers are handed back as indices into `b.clips`.
 */
#include "commands/recipe/presenter.hpp"

#include <algorithm>
#include <cmath>
#include <vector>
#include <utility>
#include <variant>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::recipe::presenter {

using model::clip::Clip;

std::optional<std::size_t> media_layer(RecipeBuilder& b, std::string_view key,
                                       const CanvasRect& frame, float start, float length,
                                       float radius) {
  if (!b.project || b.project->media.empty()) return std::nullopt;
  const auto& media = b.project->media;
  // The first item that matches by id or by path wins.
  const auto item = std::find_if(media.begin(), media.end(), [&](const auto& m) {
    return m.id.to_string() == key || m.path == key;
  });
  if (item == media.end() || item->kind == model::media::MediaKind::audio) return std::nullopt;

  // A project holding only this item: the real project never sees the trial.
  Project scratch;
  scratch.metadata.title = "scratch";
  scratch.aspect = b.project->aspect;
  scratch.media = {*item};
  // At least 0.05 s, so a zero length still asks for a clip with some span; the layer's own
  // duration is taken from the build further down.
  const Time span = seconds_to_time(std::max(length, 0.05f));
  const auto call = clip::clip_add_from_media::ClipAddFromMedia::picture(
      item->id, Time{}, span, radius, frame.x, frame.y, frame.width, frame.height);
  const auto made = clip::clip_add_from_media::run(scratch, call);
  if (!made) return std::nullopt;
  const Clip* clip = nullptr;
  // The command answers with a list of changes; the last clip added among them is used. The
  // pointer leads into `made`, which has to outlive it.
  for (const auto& change : *made)
    if (const auto* added =
            std::get_if<edit::change::ClipAdded>(static_cast<const edit::ChangeBase*>(&change)))
      clip = &added->clip;
  if (!clip) return std::nullopt;

  const std::size_t i =
      build::add_layer(b, clip->kind, model::clip::TrackKind::Images, frame, start, length);
  Clip& layer = b.clips[i];
  // The made clip brings the content, while id, group, lane, time and box come from the bare
  // layer. Without carrying these over, the layer would keep the values it got in the scratch
  // project.
  Clip placed = *clip;
  placed.id = layer.id;
  placed.group = std::move(layer.group);
  placed.lane_index = layer.lane_index;
  placed.start = layer.start;
  placed.duration = layer.duration;
  placed.transform = layer.transform;
  placed.track = model::clip::TrackKind::Images;
  placed.muted = true;
  layer = std::move(placed);
  return i;
}

FacePoint face_point(const RecipeSubject& target, Time at) {
  const auto& box = target.clip.transform;
  // Without face samples a usual head position is assumed: in a box covering the whole canvas the
  // centre is (0.5, 0.36) and the height 0.24.
  if (target.faces.empty())
    return {box.x + 0.5f * box.width, box.y + 0.36f * box.height, 0.24f * box.height};
  const auto map = target.clip.time_map();
  const auto [vx, vy] = target.crop;
  const auto& faces = target.faces;
  FacePoint out;
  // Five moments from half a second before to half a second after, the middle one counting most.
  // The weights add up to 1, so a still face keeps its exact place and size.
  constexpr double deltas[] = {-0.5, -0.25, 0, 0.25, 0.5};
  constexpr float weights[] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
  for (int k = 0; k < 5; ++k) {
    const double offset =
        static_cast<double>(at.us) + deltas[k] * 1e6 - static_cast<double>(target.clip.start.us);
    // Timeline offset to seconds in the source file: the time map accounts for speed, then the
    // clip's in point is added.
    const double source = (model::timing::source_offset(map, offset) +
                           static_cast<double>(target.clip.source_in.us)) /
                          1e6;
    // Needs the samples sorted by time; finds the first one later than the source moment.
    const auto after = std::upper_bound(faces.begin(), faces.end(), source,
                                        [](double t, const auto& f) { return t < f.t; });
    const std::size_t n = static_cast<std::size_t>(after - faces.begin());
    model::media::FaceSample f;
    if (n == 0) {
      // Before the first sample, and likewise after the last, the nearest one is held instead of
      // extrapolating.
      f = faces.front();
    } else if (n == faces.size()) {
      f = faces.back();
    } else {
      const auto& a = faces[n - 1];
      const auto& z = faces[n];
      // Samples at 1 and 2 s and a source moment of 1.25 s give 0.25, a quarter of the way. The
      // floor of 0.001 keeps very close samples from blowing up the division.
      const float u = std::clamp(
          static_cast<float>((source - a.t) / std::max<double>(z.t - a.t, 0.001)), 0.0f, 1.0f);
      f.x = a.x + (z.x - a.x) * u;
      f.y = a.y + (z.y - a.y) * u;
      f.h = a.h + (z.h - a.h) * u;
    }
    // The crop is the share of the picture that shows, centred: with a share of 0.5, a face at 0.6
    // lands at 0.1 / 0.5 + 0.5 = 0.7 of the box width.
    const float px = box.x + box.width * ((f.x - 0.5f) / vx + 0.5f);
    const float py = box.y + box.height * ((f.y - 0.5f) / vy + 0.5f);
    out.x += weights[k] * px;
    out.y += weights[k] * py;
    out.size += weights[k] * f.h * box.height / vy;
  }
  return out;
}

std::size_t face_anchor(RecipeBuilder& b, const RecipeSubject& target, float length) {
  const FacePoint p = face_point(target, b.start);
  build::open_group(b, "Face anchor");
  // The box is 0.02 wide and tall, so 0.01 is taken off the face's centre here and in the keys
  // below to keep it centred.
  const std::size_t i =
      build::shape(b, model::clip::ShapeKind::rectangle, {p.x - 0.01f, p.y - 0.01f, 0.02f, 0.02f},
                   std::nullopt, 0, length, 0);
  build::close_group(b);
  b.clips[i].label = "Face anchor";
  b.clips[i].transform.opacity = 0;
  std::vector<Key> xs, ys;
  using model::animation::easing::EaseInOut;
  // Bounded however long the shot: a sample every quarter second.
  for (int k = 0; k < 400000; ++k) {
    const float t = 0.25f * static_cast<float>(k);
    // The small allowance keeps the sample at the very end despite rounding: a 1 s shot gets five,
    // at 0, 0.25, 0.5, 0.75 and 1.
    if (!(t <= length + 0.001f)) break;
    // Keys count from the layer's start, but faces are looked up in timeline time, hence the added
    // build start.
    const FacePoint q = face_point(target, Time{b.start.us + seconds_to_time(t).us});
    xs.push_back({t, q.x - 0.01f, EaseInOut{}});
    ys.push_back({t, q.y - 0.01f, EaseInOut{}});
  }
  build::keys(b, i, build::AnimProp::X, xs);
  build::keys(b, i, build::AnimProp::Y, ys);
  return i;
}

std::size_t person_layer(RecipeBuilder& b, const RecipeSubject& target, float length) {
  using model::clip::TrackKind;
  build::open_group(b, "Person");
  const std::size_t i =
      build::add_layer(b, model::clip::ClipKind::Broll, TrackKind::Broll,
                       {target.clip.transform.x, target.clip.transform.y,
                        target.clip.transform.width, target.clip.transform.height},
                       0, length);
  build::close_group(b);
  Clip& layer = b.clips[i];
  const Time gap{b.start.us - target.clip.start.us};
  // How far the source has run by the time the build starts: at a steady double speed, a 2 s gap
  // moves it 4 s.
  const double moved =
      model::timing::source_offset(target.clip.time_map(), static_cast<double>(gap.us));
  // A copy of the whole footage clip, so its look carries over; the lines below replace what ties
  // it to its old place.
  Clip person = target.clip;
  person.id = layer.id;
  person.group = std::move(layer.group);
  person.lane_index = layer.lane_index;
  person.track = TrackKind::Broll;
  person.kind = model::clip::ClipKind::Broll;
  person.start = b.start;
  person.duration = seconds_to_time(length);
  // Saturating: a far-off scene start must not overflow the source position.
  person.source_in = qm_core::time::saturating_add(
      target.clip.source_in,
      Time{qm_core::time::round_saturating(std::isfinite(moved) ? moved : 0)});
  person.remove_background = true;
  person.muted = true;
  // These belong to the original clip and its neighbours, so the copy drops them.
  person.link.reset();
  person.transition_in.reset();
  person.media_shot.reset();
  person.preset_ref.reset();
  person.label = "Person";
  // Key times count from the clip's start, which moves by the gap. With a 2 s gap a key at 1.5 s
  // is dropped and one at 3 s becomes 1 s; dropping has to come first, while times are still the
  // old ones.
  std::erase_if(person.keyframes, [&](const auto& k) { return k.time.us < gap.us; });
  for (auto& k : person.keyframes) k.time.us -= gap.us;
  layer = std::move(person);
  return i;
}

// Shares the timing, source position and keyframe shift of `person_layer`, then turns the cut-out
// off.
std::size_t video_layer(RecipeBuilder& b, const RecipeSubject& target, float length) {
  const std::size_t i = person_layer(b, target, length);
  Clip& c = b.clips[i];
  c.remove_background = false;
  c.label = "Video";
  c.fit = model::clip::ContentFit{model::clip::ImageFit::cover, 0, 0};
  return i;
}

std::optional<std::size_t> still_layer(RecipeBuilder& b, const RecipeAdd& args, std::size_t n,
                                       const CanvasRect& frame, float start, float length,
                                       float radius) {
  // Slots past the end wrap round: with three stills, slot 4 takes the second. The emptiness test
  // also keeps the remainder from dividing by zero.
  if (args.media.empty() && b.project)
    if (const auto target = recipe_subject(*b.project, args, b.start);
        target && !target->stills.empty())
      if (auto i = media_layer(b, target->stills[n % target->stills.size()].to_string(), frame,
                               start, length, radius))
        return i;
  // Also reached when a still could not be made into a layer; the result is then none.
  if (args.media.empty()) return std::nullopt;
  return media_layer(b, args.media[n % args.media.size()], frame, start, length, radius);
}

// The link is stored as the parent's id, not its index. That is why the functions above keep the
// bare layer's id when they overwrite it.
void set_parent(RecipeBuilder& b, std::size_t child, std::size_t parent) {
  b.clips.at(child).parent = b.clips.at(parent).id;
}

}  // namespace qm_core::commands::recipe::presenter
