// Hiding part of the picture and enlarging part of it: the automatic privacy blur of a video
// (what was found in it and how it is hidden) and the magnifier lens of a shape.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

enum class FindKind : std::uint8_t { email, phone, card, iban, key, password, words };

// A find's box at one moment of the clip's source file; the box is in shares of the upright
// source picture.
struct PrivacyKey {
  Time t{};  // source time, not timeline time
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  bool operator==(const PrivacyKey&) const = default;
};

// A blur, or pixelation; also the look of a privacy shape.
struct Privacy {
  float amount = 28;  // px at 1080p: blur radius or block size
  bool pixelate = false;

  bool operator==(const Privacy&) const = default;
};

struct PrivacyFind {
  rec::Uuid id = rec::Uuid::random();
  FindKind kind = FindKind::email;
  std::string label;  // the find with its letters hidden, never the found text
  bool on = true;
  std::vector<PrivacyKey> keys;  // in time order

  // The box (x, y, w, h) to hide at source time `t`, or none outside the keys' span. Between
  // two keys it is both boxes together, so the hiding covers the whole move.
  std::optional<std::array<float, 4>> box_at(Time t) const;

  bool operator==(const PrivacyFind&) const = default;
};

struct ClipPrivacy {
  std::vector<PrivacyFind> finds;
  Privacy style;

  bool operator==(const ClipPrivacy&) const = default;
};

enum class LensLook : std::uint8_t { clear, liquid, loupe, bubble, frosted };
enum class LensRing : std::uint8_t { none, metal };

struct LensTint {
  std::string color;  // "#RRGGBB"
  float amount = 0;

  bool operator==(const LensTint&) const = default;
};

// A magnifying glass. A default lens holds the starting values of the "clear" look.
struct Lens {
  LensLook look = LensLook::clear;
  float zoom = 2;
  float edge = 0.22f;  // of the lens's half size
  float refraction = 0.55f;
  float dispersion = 0.3f;
  float reflection = 0.35f;
  float highlight = 0.55f;
  float light_angle = -45;  // degrees
  float shadow = 0.5f;
  float frost = 0;
  LensRing ring = LensRing::none;
  bool follow_cursor = false;
  std::optional<std::array<float, 2>> source;  // a canvas point shown instead of what's under it
  bool line = false;
  std::optional<LensTint> tint;

  // The first value out of its range, as the text that the magnifier commands report.
  std::optional<std::string> validate() const;

  bool operator==(const Lens&) const = default;
};

// Lens values that a magnifier command changes; none leaves the value as it is. `source` has
// three states: none keeps the spot, an empty inner value removes it, a pair sets it.
struct LensChange {
  std::optional<float> zoom;
  std::optional<float> edge;
  std::optional<float> refraction;
  std::optional<float> dispersion;
  std::optional<float> reflection;
  std::optional<float> highlight;
  std::optional<float> light_angle;
  std::optional<float> shadow;
  std::optional<float> frost;
  std::optional<LensRing> ring;
  std::optional<bool> follow_cursor;
  std::optional<std::optional<std::array<float, 2>>> source;
  std::optional<bool> line;
  std::optional<std::string> tint;  // "#RRGGBB"
  std::optional<float> tint_amount;

  bool operator==(const LensChange&) const = default;
};

// "#RRGGBB" (either case, hex digits only) as red, green and blue in 0–1; anything else is none.
std::optional<std::array<float, 3>> parse_hex_rgb(std::string_view text);

const rec::EnumDesc& describe(const FindKind*);
const rec::RecordDesc& describe(const PrivacyKey*);
const rec::RecordDesc& describe(const Privacy*);
const rec::RecordDesc& describe(const PrivacyFind*);
const rec::RecordDesc& describe(const ClipPrivacy*);
const rec::EnumDesc& describe(const LensLook*);
const rec::EnumDesc& describe(const LensRing*);
const rec::RecordDesc& describe(const LensTint*);
const rec::RecordDesc& describe(const Lens*);
const rec::RecordDesc& describe(const LensChange*);

}  // namespace qm_core::model::clip
