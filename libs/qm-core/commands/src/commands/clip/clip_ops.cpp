#include "commands/clip/clip_ops.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/path_geom.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::animation::AnimProp;
using model::animation::Keyframe;

std::expected<std::optional<ClipId>, CoreError> check_path_text_source(
    bool shape_given, bool points_given, const std::optional<ClipId>& from_clip) {
  if (!from_clip && !shape_given && !points_given)
    return std::unexpected(CoreError::invalid(
        "these texts aren't on a path yet: give `shape`, `points` or `from_clip`"));
  return from_clip;
}

std::expected<void, CoreError> merge_lens_settings(const model::clip::LensChange& change,
                                                   model::clip::Lens& lens) {
  auto put = [](const std::optional<float>& v, float& to) {
    if (v) to = *v;
  };
  put(change.zoom, lens.zoom);
  put(change.edge, lens.edge);
  put(change.refraction, lens.refraction);
  put(change.dispersion, lens.dispersion);
  put(change.reflection, lens.reflection);
  put(change.highlight, lens.highlight);
  put(change.light_angle, lens.light_angle);
  put(change.shadow, lens.shadow);
  put(change.frost, lens.frost);
  if (change.ring) lens.ring = *change.ring;
  if (change.follow_cursor) lens.follow_cursor = *change.follow_cursor;
  if (change.line) lens.line = *change.line;
  if (change.source) lens.source = *change.source;
  if (change.tint || change.tint_amount) {
    std::string color = lens.tint ? lens.tint->color : std::string("#8EC5FF");
    if (change.tint) {
      if (!model::clip::parse_hex_rgb(*change.tint))
        return std::unexpected(CoreError::invalid("tint must be a colour \"#RRGGBB\""));
      color = *change.tint;
      for (char& c : color) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const float amount =
        change.tint_amount ? *change.tint_amount : (lens.tint ? lens.tint->amount : 0.25f);
    lens.tint = model::clip::LensTint{std::move(color), amount};
  }
  return {};
}

std::vector<model::clip::MulticamCut> normalise_multicam_cuts(
    std::vector<model::clip::MulticamCut> cuts) {
  using model::clip::MulticamCut;
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const MulticamCut& a, const MulticamCut& b) { return a.time < b.time; });
  std::vector<MulticamCut> out;
  std::uint32_t showing = 0;
  for (const MulticamCut& c : cuts) {
    if (c.angle == showing) continue;
    showing = c.angle;
    out.push_back(c);
  }
  return out;
}

float shape_outline_length(const model::clip::Clip& clip) {
  using model::clip::ShapeKind;
  const auto* shape =
      clip.content ? std::get_if<model::clip::ClipContent::Shape>(&*clip.content) : nullptr;
  if (!shape) return 0;
  const float w = clip.transform.width * 1920.0f;
  const float h = clip.transform.height * 1080.0f;
  if (shape->shape == ShapeKind::line || shape->shape == ShapeKind::arrow)
    return std::hypot(w, h);
  if (shape->shape == ShapeKind::path && shape->path) {
    const auto box = shape->view_box.value_or(std::array<float, 4>{0, 0, 100, 100});
    const float vw = std::max(box[2], 0.001f);
    const float vh = std::max(box[3], 0.001f);
    float total = 0;
    for (const auto& part : model::path_geom::parse_svg_path(*shape->path, w / vw, h / vh, 2)) {
      const auto& pts = part.points;
      for (std::size_t i = 1; i < pts.size(); ++i)
        total += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
      if (part.closed && pts.size() > 1)
        total += std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y);
    }
    return total;
  }
  return 2 * (w + h);
}

void sort_keyframes(std::vector<Keyframe>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) {
    if (a.time != b.time) return a.time < b.time;
    return static_cast<int>(a.property) < static_cast<int>(b.property);
  });
}

void replace_property_keyframes(std::vector<Keyframe>& list, AnimProp property,
                                std::span<const Keyframe> keys) {
  std::erase_if(list, [&](const Keyframe& k) { return k.property == property; });
  list.insert(list.end(), keys.begin(), keys.end());
  sort_keyframes(list);
}

void replace_property_keyframes(model::clip::Clip& clip, AnimProp property,
                                std::span<const Keyframe> keys) {
  replace_property_keyframes(clip.keyframes, property, keys);
}

}  // namespace qm_core::commands::clip
