// How a text clip moves and changes over its time: text effects, the unit-by-unit animator
// with its active unit and exit, the warp along a curve, and text laid along a path.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// A point of a drawn path, in shares of whatever the path is drawn on (the canvas for a motion
// path, the text's box for a text path).
struct PathPoint {
  float x = 0;
  float y = 0;
  // The handle leaving the point, as a position (not an offset); the arriving handle is its
  // mirror through the point. None: a corner, or a smooth point on a smooth path.
  std::optional<std::array<float, 2>> out;
  bool operator==(const PathPoint&) const = default;
};
const rec::RecordDesc& describe(const PathPoint*);

// How a word cycle changes words.
enum class CycleStyle : std::uint8_t { roll, fade, blur };
const rec::EnumDesc& describe(const CycleStyle*);

// The variants of a text effect; all times count from the clip's start.
namespace text_effect {

struct Typewriter {
  float speed = 18;  // characters per second
  bool cursor = true;
  Time delay{};
  bool operator==(const Typewriter&) const = default;
};

struct Retype {
  std::vector<std::string> versions;  // typed in order before the content's own text
  float speed = 18;
  float erase = 36;
  Time hold{600000};
  bool cursor = true;
  Time delay{};
  bool operator==(const Retype&) const = default;
};

struct Counter {
  double from = 0;
  double to = 0;
  std::uint8_t decimals = 0;
  std::string prefix;
  std::string suffix;
  bool separators = true;
  Time delay{};
  Time duration{1200000};
  animation::Easing easing{animation::easing::ExpoOut{}};
  bool operator==(const Counter&) const = default;
};

struct Cycle {
  std::vector<std::string> words;
  Time hold{700000};
  Time change{350000};
  CycleStyle style = CycleStyle::roll;
  animation::Easing easing{animation::easing::ExpoOut{}};
  Time delay{};
  bool operator==(const Cycle&) const = default;
};

struct Sweep {
  std::string color;
  float width = 0.25f;  // share of the text's width
  Time delay{};
  Time duration{1200000};
  bool keep = false;    // letters stay coloured behind the band
  bool repeat = false;  // a shine only
  bool operator==(const Sweep&) const = default;
};

struct Scramble {
  Time duration{1200000};
  Time delay{};
  bool operator==(const Scramble&) const = default;
};

const rec::RecordDesc& describe(const Typewriter*);
const rec::RecordDesc& describe(const Retype*);
const rec::RecordDesc& describe(const Counter*);
const rec::RecordDesc& describe(const Cycle*);
const rec::RecordDesc& describe(const Sweep*);
const rec::RecordDesc& describe(const Scramble*);

}  // namespace text_effect

// Text that changes over time; tagged by "type".
using TextEffectBase =
    std::variant<text_effect::Typewriter, text_effect::Retype, text_effect::Counter,
                 text_effect::Cycle, text_effect::Sweep, text_effect::Scramble>;
struct TextEffect : TextEffectBase {
  using TextEffectBase::TextEffectBase;
  TextEffect() = default;
  friend bool operator==(const TextEffect& a, const TextEffect& b) {
    return static_cast<const TextEffectBase&>(a) == static_cast<const TextEffectBase&>(b);
  }
};
const rec::VariantDesc& describe(const TextEffect*);

// What a text animator moves.
enum class TextUnit : std::uint8_t { character, word, line };
const rec::EnumDesc& describe(const TextUnit*);

// The order in which units start; `random` is shuffled with the text as the seed.
enum class StaggerOrder : std::uint8_t { forward, reverse, center, random };
const rec::EnumDesc& describe(const StaggerOrder*);

// How the unit being said stands out, and how the others blur and dim with distance from it.
struct ActiveUnit {
  std::optional<std::string> color;
  float scale = 1;
  std::optional<std::string> box_color;
  float box_radius = 14;
  std::optional<std::array<float, 4>> box_corners;  // clockwise from top left; wins over box_radius
  std::optional<std::string> outline;
  float outline_width = 0;
  float rest_blur = 0;
  float rest_opacity = 1;
  float rest_reach = 260;
  bool operator==(const ActiveUnit&) const = default;
};
const rec::RecordDesc& describe(const ActiveUnit*);

// How the units leave at the end of the clip, the last one gone as the clip ends.
struct UnitLeave {
  Time duration{300000};
  Time stagger{40000};
  animation::Easing easing{animation::easing::EaseIn{}};
  float x = 0;
  float y = 0;
  float scale = 1;
  float blur = 0;
  bool operator==(const UnitLeave&) const = default;
};
const rec::RecordDesc& describe(const UnitLeave*);

// An entrance unit by unit, from these starting values to each unit's resting state.
struct TextAnimator {
  TextUnit unit = TextUnit::word;
  Time delay{};
  Time duration{450000};
  Time stagger{60000};
  animation::Easing easing{animation::easing::ExpoOut{}};
  StaggerOrder order = StaggerOrder::forward;
  float opacity = 0;
  float x = 0;
  float y = 0;
  float scale = 1;
  float rotation = 0;
  float blur = 0;
  float rotate_x = 0;
  float rotate_y = 0;
  std::vector<Time> times;  // per-unit starts; override delay and stagger
  std::optional<ActiveUnit> active;
  std::optional<UnitLeave> leave;
  bool operator==(const TextAnimator&) const = default;
};
const rec::RecordDesc& describe(const TextAnimator*);

// A warp's curve.
enum class WarpKind : std::uint8_t { arc, wave, bulge, pinch, flag, ripple };
const rec::EnumDesc& describe(const WarpKind*);

struct TextWarp {
  WarpKind kind = WarpKind::arc;
  float amount = 0;  // share of the text's height; negative bends the other way
  float waves = 1;
  float speed = 0;  // waves per second
  bool operator==(const TextWarp&) const = default;
};
const rec::RecordDesc& describe(const TextWarp*);

enum class TextPathShape : std::uint8_t { circle, ellipse, arc, path };
const rec::EnumDesc& describe(const TextPathShape*);

enum class TextPathAlign : std::uint8_t { start, center, end };
const rec::EnumDesc& describe(const TextPathAlign*);

enum class TextPathSide : std::uint8_t { above, below };
const rec::EnumDesc& describe(const TextPathSide*);

// The letters laid along a path inside the text's box.
struct TextPath {
  TextPathShape shape = TextPathShape::circle;
  std::optional<std::string> d;  // SVG path data, for the shape `path`
  std::optional<std::array<float, 4>> view_box;  // min x, min y, width, height of `d`
  float sweep = 180;
  float start = 0.5f;
  TextPathAlign align = TextPathAlign::center;
  TextPathSide side = TextPathSide::above;
  bool upright = false;
  std::vector<PathPoint> points;  // a drawn path, 0–1 of the box; wins over `d`
  bool closed = false;
  bool show_path = false;
  std::optional<std::string> path_color;  // none: the text's colour
  float path_width = 2;
  bool operator==(const TextPath&) const = default;
};
const rec::RecordDesc& describe(const TextPath*);

}  // namespace qm_core::model::clip
