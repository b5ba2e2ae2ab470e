/*
 * Adds Magnifier layers and changes existing ones; a Magnifier is a shape clip whose content
 * carries a Lens. Both commands settle the lens in the same order: the look's starting values,
 * then the settings sent by the caller, then a check of the result. Adding runs the ordinary shape
 * command and puts the lens on the clip in the returned changes. Setting edits a copy of the clip
 * and records it only if it differs.
 */
#include "commands/clip/path_tools_body.hpp"

#include <cctype>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::commands::clip::magnifier {

namespace {

using edit::CoreError;
using model::clip::ClipContent;
using model::clip::Lens;
using model::clip::LensChange;
using model::clip::LensLook;
using model::clip::LensRing;
using model::clip::ShapeKind;

// The rows in look_row fill these fields by position, so a change of order here must be made in
// each row too.
struct LookRow {
  float zoom, edge, refraction, dispersion, reflection, highlight, frost;
  LensRing ring;
};

// `clear` leaves the switch and takes the row at the end, as would a value outside the listed
// looks.
LookRow look_row(LensLook look) {
  switch (look) {
    case LensLook::liquid:
      return {1.7f, 0.45f, 0.9f, 0.5f, 0.6f, 0.8f, 0, LensRing::none};
    case LensLook::loupe:
      return {2.4f, 0.14f, 0.45f, 0.2f, 0.3f, 0.55f, 0, LensRing::metal};
    case LensLook::bubble:
      return {1.8f, 1.0f, 0.85f, 0.4f, 0.45f, 0.7f, 0, LensRing::none};
    case LensLook::frosted:
      return {2.0f, 0.35f, 0.6f, 0.15f, 0.25f, 0.45f, 0.7f, LensRing::none};
    case LensLook::clear:
      break;
  }
  return {2.0f, 0.22f, 0.55f, 0.3f, 0.35f, 0.55f, 0, LensRing::none};
}

// The look's starting values over `lens`; tint, spot, cursor following and line stay.
void take_look(Lens& lens, LensLook look) {
  // The light angle and shadow are the same for each look, so they are set here and not in the
  // rows; choosing a look resets them as well.
  const LookRow row = look_row(look);
  lens.look = look;
  lens.zoom = row.zoom;
  lens.edge = row.edge;
  lens.refraction = row.refraction;
  lens.dispersion = row.dispersion;
  lens.reflection = row.reflection;
  lens.highlight = row.highlight;
  lens.light_angle = -45;
  lens.shadow = 0.5f;
  lens.frost = row.frost;
  lens.ring = row.ring;
}

struct Outline {
  ShapeKind kind;
  float corner_radius;
  float height_factor;
};

Outline outline_of(LensShape shape) {
  switch (shape) {
    case LensShape::rounded:
      return {ShapeKind::rectangle, 28, 1};
    case LensShape::pill:
      return {ShapeKind::rectangle, 2000, 0.55f};
    case LensShape::circle:
      break;
  }
  return {ShapeKind::ellipse, 0, 1};
}

const char* shape_key(ShapeKind kind) {
  return kind == ShapeKind::ellipse ? "ellipse" : "rectangle";
}

// The lens's values taken together; a NaN anywhere fails as out of its range.
std::expected<void, CoreError> check(const Lens& lens) {
  if (auto bad = lens.validate()) return std::unexpected(CoreError::invalid(std::move(*bad)));
  return {};
}

}  // namespace

Result run(const Project& project, const MagnifierAdd& args) {
  const LensShape shape = args.shape.value_or(LensShape::circle);
  Lens lens;
  // The look must come before the merge, since it overwrites most lens fields and would undo the
  // caller's settings.
  take_look(lens, args.look.value_or(LensLook::clear));
  if (auto changed = merge_lens_settings(args.lens, lens); !changed)
    return std::unexpected(std::move(changed.error()));
  if (auto ok = check(lens); !ok) return std::unexpected(std::move(ok.error()));

  const Outline outline = outline_of(shape);
  clip_add_content::CanvasRect rect;
  if (args.rect) {
    rect = *args.rect;
  } else {
    // Without a rect the lens is 0.2 of the canvas wide and centered. With canvas_aspect at 1.5, h
    // is 0.3 and the rect starts at 0.4, 0.35; a pill's h shrinks to 0.165.
    float h = canvas_aspect(project) * 0.2f;
    if (shape == LensShape::pill) h *= 0.55f;
    rect = {0.4f, 0.5f - h / 2, 0.2f, h};
  }

  // The shape command's arguments are built as a tree and parsed by from_tree, whose failure
  // becomes an invalid-argument error. The duration is 3 s unless one is given.
  nlohmann::json object = {
      {"shape", shape_key(outline.kind)},
      {"start", args.start.us},
      {"duration", args.duration ? args.duration->us : std::int64_t{3'000'000}},
      {"rect", {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}},
      {"fill", ""},
      {"stroke", ""},
      {"corner_radius", outline.corner_radius},
  };
  auto shape_args = rec::from_tree<clip_add_content::ClipAddShape>(std::move(object));
  if (!shape_args) return std::unexpected(CoreError::invalid(shape_args.error().message));

  auto list = clip_add_content::run(project, *shape_args);
  if (!list) return list;
  // The shape command knows nothing of the lens, so label and lens are written into its ClipAdded
  // change; other changes pass through untouched.
  for (edit::Change& change : *list) {
    auto* added = std::get_if<edit::change::ClipAdded>(&static_cast<edit::ChangeBase&>(change));
    if (!added) continue;
    added->clip.label = "Magnifier";
    if (added->clip.content)
      if (auto* s = std::get_if<ClipContent::Shape>(&*added->clip.content)) s->lens = lens;
  }
  return list;
}

Result run(const Project& project, const MagnifierSet& args) {
  const auto* clip = project.timeline.find_clip(args.clip_id);
  if (!clip) return std::unexpected(CoreError::not_found("clip", args.clip_id));
  const auto* shape = clip->content ? std::get_if<ClipContent::Shape>(&*clip->content) : nullptr;
  if (!shape || !shape->lens)
    return std::unexpected(CoreError::invalid("that layer isn't a Magnifier"));

  // Starts from the layer's present lens, so with no new look the settings not sent keep their
  // values.
  Lens lens = *shape->lens;
  if (args.look) take_look(lens, *args.look);
  if (auto changed = merge_lens_settings(args.lens, lens); !changed)
    return std::unexpected(std::move(changed.error()));
  if (auto ok = check(lens); !ok) return std::unexpected(std::move(ok.error()));

  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  model::clip::Clip copy = **found;
  // Cannot throw: the clip with this id was found above to hold a shape.
  auto& content = std::get<ClipContent::Shape>(*copy.content);
  content.lens = std::move(lens);
  if (args.shape) {
    const Outline outline = outline_of(*args.shape);
    content.shape = outline.kind;
    content.corner_radius = outline.corner_radius;
  }
  edit::ChangeList list;
  // A command that ends up changing nothing returns an empty list.
  if (!(copy == **found)) edit::push_clip_changed(list, **found, std::move(copy));
  return list;
}

}  // namespace qm_core::commands::clip::magnifier
