/*
 * Describes the records that steer the preview, and reads the one that a fixed table can't hold.
 * Most types get a static description through a `describe` overload chosen by pointer type.
 * CaptionSample has none, because it accepts keys that aren't known beforehand;
 * `read_caption_sample` walks its JSON by hand and sets the unknown keys aside as the style. Its
 * failures come back as text in the error side of the result, worded by `invalid`.
 */
#include "records/preview_records.hpp"

#include <fmt/format.h>

#include "qm/core/rec/api.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

double quality_scale(PreviewQuality q) {
  switch (q) {
    case PreviewQuality::half:
      return 0.5;
    case PreviewQuality::quarter:
      return 0.25;
    // `auto_` and `full` both land here, so choosing automatically counts as full size in this
    // function. A quality added to the enum also gets 1.0 until it has a case of its own.
    default:
      return 1.0;
  }
}

const rec::RecordDesc& describe(const StageRect*) {
  // Logical pixels differ from physical ones on a scaled display: at a scale of 2, a width of 400
  // covers 800 physical pixels.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&StageRect::x>("x", rec::required, "Horizontal position."),
      rec::field<&StageRect::y>("y", rec::required, "Vertical position."),
      rec::field<&StageRect::width>("width", rec::required, "Width."),
      rec::field<&StageRect::height>("height", rec::required, "Height."),
  };
  static constexpr rec::RecordDesc desc{"StageRect", fields,
                                        "A rectangle in the window's logical pixels.",
                                        "qm_desktop::preview::StageRect"};
  return desc;
}

const rec::RecordDesc& describe(const ViewportLayout*) {
  // The key is "void" while the member is `void_colour`, since `void` is a C++ keyword and can't
  // name a member.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ViewportLayout::orbit>("orbit", rec::required, "Orbit angles."),
      rec::field<&ViewportLayout::target>("target", rec::required, "Orbit target."),
      rec::field<&ViewportLayout::distance>("distance", rec::required, "Camera distance."),
      rec::field<&ViewportLayout::void_colour>("void", rec::required, "Colour around the stage."),
      rec::field<&ViewportLayout::view_pane>("view_pane", rec::required, "The view's pane."),
      rec::field<&ViewportLayout::camera_pane>("camera_pane", rec::optional, "The camera's pane."),
      rec::field<&ViewportLayout::aspect>("aspect", rec::required, "Aspect of the view."),
  };
  static constexpr rec::RecordDesc desc{"ViewportLayout", fields,
                                        "The layout of the preview's view.",
                                        "qm_desktop::preview::ViewportLayout"};
  return desc;
}

const rec::RecordDesc& describe(const GhostKey*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&GhostKey::time_us>("time_us", rec::required, "The project time the ghost shows."),
      rec::field<&GhostKey::opacity>("opacity", rec::required, "The ghost's opacity."),
  };
  static constexpr rec::RecordDesc desc{"GhostKey", fields, "One ghost of a clip.",
                                        "qm_desktop::preview::GhostKey"};
  return desc;
}

const rec::RecordDesc& describe(const Ghosts*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Ghosts::clip>("clip", rec::required, "The clip whose ghosts are shown."),
      rec::field<&Ghosts::keys>("keys", rec::required, "One element per ghost."),
  };
  static constexpr rec::RecordDesc desc{"Ghosts", fields, "Ghost images of one clip.",
                                        "qm_desktop::preview::Ghosts"};
  return desc;
}

const rec::RecordDesc& describe(const LoopSpan*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LoopSpan::start>("start", rec::required, "Start of the span."),
      rec::field<&LoopSpan::end>("end", rec::required, "End of the span."),
      rec::field<&LoopSpan::last>("last", rec::required, "A third time of the span."),
  };
  static constexpr rec::RecordDesc desc{"LoopSpan", fields, "A span of project time.",
                                        "qm_desktop::preview::LoopSpan"};
  return desc;
}

const rec::EnumDesc& describe(const PreviewQuality*) {
  // Names match the enumerators by position, so this list has to keep the enum's order. "auto"
  // stands for `auto_`, which has its underscore because `auto` is a keyword.
  static constexpr rec::EnumValue values[] = {
      {"auto", "As the preview chooses."},
      {"full", "Full size."},
      {"half", "Half size."},
      {"quarter", "Quarter size."},
  };
  static constexpr auto desc =
      rec::enum_desc<PreviewQuality>("PreviewQuality", values, "The live preview's picture size.",
                                     "qm_desktop::preview::PreviewQuality");
  return desc;
}

namespace {

// With key "sample", command "x" and reason "missing field `text`", this gives "invalid args
// `sample` for command `x`: missing field `text`".
std::string invalid(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

}  // namespace

// Has three outcomes: an empty optional when there is no sample, a filled one when it was read,
// and an error text. Callers must check for the error first and then for the empty optional.
std::expected<std::optional<CaptionSample>, std::string> read_caption_sample(
    const rec::JsonValue* value, std::string_view command) {
  // The pointer is tested before `get()`, so an absent argument isn't dereferenced.
  if (!value || value->get().is_null()) return std::optional<CaptionSample>{};
  const auto& tree = value->get();
  const auto fail = [&](std::string_view reason) {
    return std::unexpected(invalid("sample", command, reason));
  };
  if (!tree.is_object()) return fail("invalid type: expected struct CaptionSample");
  CaptionSample s;
  // Reads one key into `out` and returns the reason for a failure, or nothing on success, which is
  // why the calls below treat a value as an error. `out` is assigned only after a good read, so a
  // missing optional key leaves the struct's default.
  const auto field = [&]<class T>(const char* name, T& out,
                                  bool required) -> std::optional<std::string> {
    auto it = tree.find(name);
    if (it == tree.end()) {
      if (required) return fmt::format("missing field `{}`", name);
      return std::nullopt;
    }
    auto read = rec::from_tree<T>(*it);
    if (!read) return read.error().message;
    out = std::move(*read);
    return std::nullopt;
  };
  // The first failure ends the reading, so an empty object reports `time_us` as missing and says
  // nothing of `text`. Without `clip_ids` the list stays empty.
  if (auto e = field("time_us", s.time_us, true)) return fail(*e);
  if (auto e = field("text", s.text, true)) return fail(*e);
  if (auto e = field("clip_ids", s.clip_ids, false)) return fail(*e);
  // Every key not read above is copied into `style` unchecked: {"time_us": 0, "text": "Hi",
  // "size": 40} leaves the style {"size": 40}. A field added above must be excluded here as well,
  // or it ends up in the style too.
  for (auto it = tree.begin(); it != tree.end(); ++it)
    if (it.key() != "time_us" && it.key() != "text" && it.key() != "clip_ids")
      s.style[it.key()] = *it;
  return std::optional<CaptionSample>(std::move(s));
}

}  // namespace qm_desktop::records
