// A clip's placement on the canvas, the finish of its picture and sound, and how it plays in
// time: the small records and enumerations that a clip holds beside its content.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// Position, size and orientation; positions and sizes are shares of the canvas. The default is
// the full-canvas box.
struct Transform {
  float x = 0;
  float y = 0;
  float width = 1;
  float height = 1;
  float rotation = 0;  // degrees
  float opacity = 1;
  bool flip_h = false;
  bool flip_v = false;
  float rotate_x = 0;  // degrees, 3-D with perspective
  float rotate_y = 0;
  float z = 0;      // px at 1080p, + is farther away
  float focus = 0;  // depth-of-field blur, px at 1080p; 0 is sharp
  float focus_x = 0.5f;
  float focus_y = 0.5f;

  bool operator==(const Transform&) const = default;
};

// Shares cut from each edge of the picture.
struct Crop {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  // The kept part of the source as x, y, width, height: each cut stops at 95 % and the kept
  // part is never smaller than 5 % either way.
  std::array<float, 4> kept_rect() const;

  bool operator==(const Crop&) const = default;
};

// A soft drop shadow, or a glow when it has no offset and a bright colour.
struct Shadow {
  std::string color;  // "#RRGGBB"
  float opacity = 0.5f;
  float blur = 20;  // px at 1080p
  float x = 0;
  float y = 0;

  bool operator==(const Shadow&) const = default;
};

struct Bloom {
  float threshold = 0;
  float intensity = 1;
  float radius = 40;  // px at 1080p

  bool operator==(const Bloom&) const = default;
};

// How a layer answers scene lights.
struct Material {
  float shine = 0;
  float gloss = 0.5f;
  bool emissive = false;

  bool operator==(const Material&) const = default;
};

// A layer's own motion blur, overriding the project's.
struct ClipMotionBlur {
  bool on = false;
  std::optional<std::uint16_t> shutter_deg;  // none: the project's shutter angle

  bool operator==(const ClipMotionBlur&) const = default;
};

// Copies of a layer trailing behind it in time.
struct Echo {
  std::uint8_t count = 4;
  Time delay = Time::from_ms(50);
  float fade = 0.6f;

  bool operator==(const Echo&) const = default;
};

enum class RevealKind : std::uint8_t {
  Wipe,
  Iris,
  Blinds,
  Split,
  Diamond,
  Box,
};

// A mask that uncovers the layer as its animated `reveal` property goes 0 -> 1.
struct Reveal {
  RevealKind kind = RevealKind::Wipe;
  float angle = 0;    // degrees, 0 = left to right
  float feather = 6;  // px at 1080p
  bool invert = false;

  bool operator==(const Reveal&) const = default;
};

enum class ZoomSyncMode : std::uint8_t {
  Shrink,
  Grow,
};

// A webcam that follows the zoom blocks, keeping its corner.
struct ZoomSync {
  ZoomSyncMode mode = ZoomSyncMode::Shrink;
  float size = 0.6f;  // share of its own size when fully zoomed in

  // The webcam's scale at a zoom progress: 1 outside a zoom, the size (bounded by the mode)
  // when fully in.
  float scale_at(float progress) const;

  bool operator==(const ZoomSync&) const = default;
};

enum class DuckUnder : std::uint8_t {
  Voice,
  Effects,
  Both,
};

enum class SlowMotion : std::uint8_t {
  Blend,
  Frames,
  Smooth,
};

enum class StabilizeMode : std::uint8_t {
  Smooth,
  Locked,
  Target,
};

// The box that target mode holds still, drawn on one frame of the video.
struct StabilizeTarget {
  std::array<float, 4> region{};  // x, y, width, height, shares of the video's picture
  Time at{};                      // source time of the frame it was drawn on

  bool operator==(const StabilizeTarget&) const = default;
};

struct Stabilize {
  float strength = 0;
  StabilizeMode mode = StabilizeMode::Smooth;
  std::optional<StabilizeTarget> target;

  // Smooth mode's evening-out length, seconds of the camera path.
  float window() const;
  // How far in the picture may zoom to hide the moving edges, share of the picture.
  float margin() const;

  bool operator==(const Stabilize&) const = default;
};

const rec::RecordDesc& describe(const Transform*);
const rec::RecordDesc& describe(const Crop*);
const rec::RecordDesc& describe(const Shadow*);
const rec::RecordDesc& describe(const Bloom*);
const rec::RecordDesc& describe(const Material*);
const rec::RecordDesc& describe(const ClipMotionBlur*);
const rec::RecordDesc& describe(const Echo*);
const rec::EnumDesc& describe(const RevealKind*);
const rec::RecordDesc& describe(const Reveal*);
const rec::EnumDesc& describe(const ZoomSyncMode*);
const rec::RecordDesc& describe(const ZoomSync*);
const rec::EnumDesc& describe(const DuckUnder*);
const rec::EnumDesc& describe(const SlowMotion*);
const rec::EnumDesc& describe(const StabilizeMode*);
const rec::RecordDesc& describe(const StabilizeTarget*);
const rec::RecordDesc& describe(const Stabilize*);

// Every type above, and `BlendMode`, for descriptor walks.
std::span<const rec::TypeOps* const> placement_types();

}  // namespace qm_core::model::clip
