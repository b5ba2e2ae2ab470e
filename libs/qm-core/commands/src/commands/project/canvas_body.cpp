/*
 * Builds the changes for a project's canvas background: a plain colour, or a backdrop such as a
 * gradient, picture, video or moving pattern. Neither command touches the project; each returns
 * entries holding the old and new value, and an empty list when nothing would differ. A requested
 * backdrop is copied, passed to the normalise overload for its kind, which refuses bad colours or
 * counts and pulls numbers into range, and only then compared with the stored one. Transparency is
 * where the two settings meet: it is kept in the background colour, not as a backdrop.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_set_backdrop.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "commands/text_cleanup.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::project {

namespace {

using model::project::Backdrop;

// The argument order matters for NaN: std::max returns its first argument when the comparison
// fails, so NaN comes out as lo.
float clamped(float value, float lo, float hi) { return std::min(std::max(lo, value), hi); }

// The remainder in [0, 360).
float turned(float angle) {
  float r = std::fmod(angle, 360.0f);
  if (r < 0) r += 360.0f;
  // Adding 360 to a tiny negative remainder can round to exactly 360 in float, which would fall
  // outside the range. Plain cases: -90 gives 270 and 720 gives 0.
  return r >= 360.0f ? 0.0f : r;
}

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Rewrites the colour in place, and leaves it as it was when it is refused.
std::expected<void, edit::CoreError> normalise_colour(std::string& colour) {
  auto checked = model::project::normalize_rgb_hex(colour);
  if (!checked) return std::unexpected(std::move(checked.error()));
  colour = std::move(*checked);
  return {};
}

std::expected<void, edit::CoreError> normalise(Backdrop::Gradient& g) {
  if (g.stops.size() < 2 || g.stops.size() > 6)
    return std::unexpected(edit::CoreError::invalid("a gradient needs 2 to 6 colours"));
  for (auto& stop : g.stops) {
    if (auto ok = normalise_colour(stop.color); !ok) return ok;
    stop.pos = clamped(stop.pos, 0, 1);
  }
  // Positions must be clamped first: -0.5 and 0 both become 0 here, and the stable sort then keeps
  // them in the order given.
  std::stable_sort(g.stops.begin(), g.stops.end(), [](const auto& a, const auto& b) {
    return std::strong_order(a.pos, b.pos) < 0;
  });
  constexpr std::size_t blobs_max = 8;
  if (g.blobs.size() > blobs_max)
    return std::unexpected(
        edit::CoreError::invalid("a mesh has at most " + std::to_string(blobs_max) + " blobs"));
  for (auto& blob : g.blobs) {
    if (auto ok = normalise_colour(blob.color); !ok) return ok;
    blob.x = clamped(blob.x, 0, 1);
    blob.y = clamped(blob.y, 0, 1);
    blob.size = clamped(blob.size, 0.18f, 1.6f);
    blob.intensity = clamped(blob.intensity, 0.05f, 1);
  }
  g.angle = turned(g.angle);
  if (g.base)
    if (auto ok = normalise_colour(*g.base); !ok) return ok;
  g.grain = clamped(g.grain, 0, 1);
  return {};
}

std::expected<void, edit::CoreError> normalise(Backdrop::Image& image) {
  if (text::trim_space(image.path).empty())
    return std::unexpected(edit::CoreError::invalid("pick an image for the background"));
  image.blur = clamped(image.blur, 0, 200);
  return {};
}

std::expected<void, edit::CoreError> normalise(Backdrop::Video& video) {
  // An infinite blur becomes 0 here; clamping alone would make it 200.
  video.blur = clamped(finite_or(video.blur, 0), 0, 200);
  return {};
}

std::expected<void, edit::CoreError> normalise(Backdrop::Blur& blur) {
  blur.amount = clamped(blur.amount, 0, 200);
  return {};
}

// Does nothing, but std::visit needs an overload for each alternative of the variant.
std::expected<void, edit::CoreError> normalise(Backdrop::Transparent&) { return {}; }

std::expected<void, edit::CoreError> normalise(Backdrop::Animated& a) {
  if (a.colors.size() < 2 || a.colors.size() > 6)
    return std::unexpected(edit::CoreError::invalid("an animated background needs 2 to 6 colours"));
  for (auto& colour : a.colors)
    if (auto ok = normalise_colour(colour); !ok) return ok;
  // Values that are not finite take a default before the clamp, which would otherwise turn a NaN
  // speed into 0 instead of 1. The angle needs this too, since the remainder of an infinite angle
  // is NaN.
  a.speed = clamped(finite_or(a.speed, 1), 0, 3);
  a.scale = clamped(finite_or(a.scale, 1), 0.25f, 4);
  a.intensity = clamped(finite_or(a.intensity, 0.6f), 0, 1);
  a.grain = clamped(finite_or(a.grain, 0), 0, 1);
  a.angle = turned(finite_or(a.angle, 0));
  a.seed = std::min<std::uint32_t>(a.seed, 9999);
  // Held between one second and one minute.
  a.loop_length =
      std::min(std::max(Time::from_us(1000000), a.loop_length), Time::from_us(60000000));
  return {};
}

}  // namespace

namespace project_set_background {

// A missing or blank colour clears the background instead of being refused.
Result run(const Project& project, const ProjectSetBackground& args) {
  std::optional<std::string> colour;
  if (args.color && !text::trim_space(*args.color).empty()) {
    const std::string_view trimmed = text::trim_space(*args.color);
    const auto digits =
        model::hex_colour_digits(trimmed, {.hash = model::HashRule::optional, .eight = true});
    if (!digits)
      return std::unexpected(edit::CoreError::invalid(
          std::string(trimmed) + " isn't a colour like #0B0B0F (or #0B0B0F80 with opacity)"));
    colour = model::upper_hex_colour(*digits);
    // Full opacity is stored in the short form, so #0b0b0fff and #0B0B0F compare equal below. The
    // text is already upper case, so testing for "FF" is enough.
    if (colour->size() == 9 && colour->ends_with("FF")) colour->resize(7);  // opaque
  }
  edit::ChangeList out;
  if (colour != project.background)
    out.emplace_back(edit::change::BackgroundChanged{project.background, colour});
  // A stored Transparent backdrop is dropped even when the colour stays the same; any other
  // backdrop is left in place.
  if (project.backdrop && *project.backdrop == Backdrop{Backdrop::Transparent{}})
    out.emplace_back(edit::change::BackdropChanged{project.backdrop, std::nullopt});
  return out;
}

}  // namespace project_set_background

namespace project_set_backdrop {

Result run(const Project& project, const ProjectSetBackdrop& args) {
  edit::ChangeList out;
  if (!args.backdrop) {
    if (project.backdrop)
      out.emplace_back(edit::change::BackdropChanged{project.backdrop, std::nullopt});
    return out;
  }
  // Becomes a background colour worked out from the current one, plus the removal of any backdrop,
  // so up to two entries.
  if (std::holds_alternative<Backdrop::Transparent>(*args.backdrop)) {
    std::string colour = model::transparent_hex(project.background);
    if (project.background != colour)
      out.emplace_back(edit::change::BackgroundChanged{project.background, std::move(colour)});
    if (project.backdrop)
      out.emplace_back(edit::change::BackdropChanged{project.backdrop, std::nullopt});
    return out;
  }
  // The media must exist and be a video before the backdrop is accepted; normalise has no project
  // to look it up in.
  if (const auto* video = std::get_if<Backdrop::Video>(&*args.backdrop)) {
    const auto* media = model::project::find_media(project, video->media_id);
    if (!media) return std::unexpected(edit::CoreError::not_found("media", video->media_id));
    if (media->kind != model::media::MediaKind::video)
      return std::unexpected(edit::CoreError::invalid(
          "media " + video->media_id.to_string() +
          " isn't a video: a video background needs a video (an image goes in the image style)"));
  }
  Backdrop backdrop = *args.backdrop;
  // Visiting the variant base by reference lets normalise edit the copy itself.
  auto ok = std::visit([](auto& b) { return normalise(b); },
                       static_cast<model::project::BackdropBase&>(backdrop));
  if (!ok) return std::unexpected(std::move(ok.error()));
  // Compared after normalising, so a request that differs only in letter case or by an
  // out-of-range number can still count as no change.
  if (project.backdrop && *project.backdrop == backdrop) return out;
  out.emplace_back(edit::change::BackdropChanged{project.backdrop, std::move(backdrop)});
  return out;
}

}  // namespace project_set_backdrop

}  // namespace qm_core::commands::project
