// A mark drawn over the whole video: one of the brand's logos, a picture or a line of text, in a
// corner or moving around the frame.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::watermark {

enum class LogoVariant : std::uint8_t { main, wordmark, mark, inverted };
enum class WatermarkMotion : std::uint8_t { still, hop, drift };
enum class WatermarkCorner : std::uint8_t { top_left, top_right, bottom_left, bottom_right };

namespace source {

// The project brand's logo; the main one stands in when the brand lacks this variant.
struct Logo {
  LogoVariant variant = LogoVariant::main;
  bool operator==(const Logo&) const = default;
};

struct Image {
  std::string path{};
  bool operator==(const Image&) const = default;
};

struct Text {
  std::string text{};
  bool operator==(const Text&) const = default;
};

const rec::RecordDesc& describe(const Logo*);
const rec::RecordDesc& describe(const Image*);
const rec::RecordDesc& describe(const Text*);

}  // namespace source

using WatermarkSourceBase = std::variant<source::Logo, source::Image, source::Text>;

// Tagged by "kind", its one field beside the tag.
struct WatermarkSource : WatermarkSourceBase {
  using Logo = source::Logo;
  using Image = source::Image;
  using Text = source::Text;

  using WatermarkSourceBase::WatermarkSourceBase;

  friend bool operator==(const WatermarkSource& a, const WatermarkSource& b) {
    return static_cast<const WatermarkSourceBase&>(a) == static_cast<const WatermarkSourceBase&>(b);
  }
};

struct Watermark {
  WatermarkSource source{};
  float opacity = 0.4f;
  float size = 0.18f;  // width as a share of the frame's short side
  WatermarkMotion motion = WatermarkMotion::still;
  WatermarkCorner corner = WatermarkCorner::bottom_right;
  Time interval = Time::from_secs(4);  // hop: per corner; drift: to cross the frame
  bool operator==(const Watermark&) const = default;
};

const rec::EnumDesc& describe(const LogoVariant*);
const rec::EnumDesc& describe(const WatermarkMotion*);
const rec::EnumDesc& describe(const WatermarkCorner*);
const rec::VariantDesc& describe(const WatermarkSource*);
const rec::RecordDesc& describe(const Watermark*);

}  // namespace qm_core::model::watermark
