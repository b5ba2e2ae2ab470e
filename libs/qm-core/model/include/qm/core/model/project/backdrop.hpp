// What fills the canvas behind every layer when it isn't the plain canvas colour: a gradient, a
// picture, a looping video from the project's media, a blurred copy of the recording, a
// transparent canvas or an animated pattern.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {

enum class BackdropGradient : std::uint8_t { linear, radial, mesh };

struct GradientStop {
  std::string color{};  // "#RRGGBB"
  float pos = 0;        // 0–1 along the gradient
  bool operator==(const GradientStop&) const = default;
};

// A soft colour light of a mesh gradient.
struct MeshBlob {
  std::string color{};
  float x = 0;
  float y = 0;
  float size = 0;  // radius as a share of the canvas's long edge
  float intensity = 0;
  bool operator==(const MeshBlob&) const = default;
};

enum class AnimatedPattern : std::uint8_t {
  mesh,
  flow,
  aurora,
  waves,
  silk,
  plasma,
  dots,
  rays,
  halo,
  tiles,
  needles,
  spin,
  flutes,
};

namespace backdrop {

struct Gradient {
  BackdropGradient kind = BackdropGradient::linear;
  std::vector<GradientStop> stops{};
  float angle = 0;  // degrees, 0 = left to right
  float grain = 0;
  std::vector<MeshBlob> blobs{};     // mesh only
  std::optional<std::string> base{};  // mesh only: the colour under the blobs
  bool operator==(const Gradient&) const = default;
};

struct Image {
  std::string path{};
  float blur = 0;  // px at 1080 on the short side
  bool wallpaper = false;
  bool operator==(const Image&) const = default;
};

struct Video {
  MediaId media_id{};
  float blur = 0;
  bool operator==(const Video&) const = default;
};

struct Blur {
  float amount = 0;
  bool operator==(const Blur&) const = default;
};

struct Transparent {
  bool operator==(const Transparent&) const = default;
};

struct Animated {
  AnimatedPattern pattern = AnimatedPattern::mesh;
  std::vector<std::string> colors{};  // the first is the base
  float speed = 1;
  float scale = 1;
  float intensity = 0.6f;
  float angle = 0;
  Time loop_length = Time::from_secs(10);
  std::uint32_t seed = 0;
  float grain = 0;
  bool operator==(const Animated&) const = default;
};

const rec::RecordDesc& describe(const Gradient*);
const rec::RecordDesc& describe(const Image*);
const rec::RecordDesc& describe(const Video*);
const rec::RecordDesc& describe(const Blur*);
const rec::RecordDesc& describe(const Animated*);

}  // namespace backdrop

using BackdropBase = std::variant<backdrop::Gradient, backdrop::Image, backdrop::Video,
                                  backdrop::Blur, backdrop::Transparent, backdrop::Animated>;

// Written as one object tagged by "style". Equal: the same style with every field equal (floats
// numerically, so a NaN never equals itself).
struct Backdrop : BackdropBase {
  using Gradient = backdrop::Gradient;
  using Image = backdrop::Image;
  using Video = backdrop::Video;
  using Blur = backdrop::Blur;
  using Transparent = backdrop::Transparent;
  using Animated = backdrop::Animated;

  using BackdropBase::BackdropBase;

  friend bool operator==(const Backdrop& a, const Backdrop& b) {
    return static_cast<const BackdropBase&>(a) == static_cast<const BackdropBase&>(b);
  }
};

// "#" and six upper-case hex digits from any number of leading "#" and surrounding white space;
// anything else is refused with the text as given.
std::expected<std::string, edit::CoreError> normalize_rgb_hex(std::string_view text);

const rec::EnumDesc& describe(const BackdropGradient*);
const rec::EnumDesc& describe(const AnimatedPattern*);
const rec::RecordDesc& describe(const GradientStop*);
const rec::RecordDesc& describe(const MeshBlob*);
const rec::VariantDesc& describe(const Backdrop*);

}  // namespace qm_core::model::project
