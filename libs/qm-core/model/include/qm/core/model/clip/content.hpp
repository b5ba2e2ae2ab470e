// What a clip draws when it does not simply show its media: a title, a shape, the look of a
// picture, a code page, a generator, the camera, a light, or a layer that acts on everything
// below it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/effect_layer.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

// The two adjustment layers carry nothing: they use the clip's own grade or focus.
struct ColorLayerContent {
  bool operator==(const ColorLayerContent&) const = default;
};
struct FocusLayerContent {
  bool operator==(const FocusLayerContent&) const = default;
};

struct FilmContent {
  FilmLook look = FilmLook::film_burn;
  std::uint8_t variant = 0;  // 0..3
  float amount = 1;
  bool operator==(const FilmContent&) const = default;
};
const rec::RecordDesc& describe(const FilmContent*);

struct LabEffectContent {
  EffectId effect;
  std::uint8_t variant = 0;  // 0: the effect as it is
  EffectTarget target;       // below
  std::optional<EffectSubject> subject;
  std::vector<ControlSetting> controls;
  bool operator==(const LabEffectContent&) const = default;
};
const rec::RecordDesc& describe(const LabEffectContent*);

struct ShapeContent {
  ShapeKind shape = ShapeKind::rectangle;
  std::optional<std::string> fill;  // written as null when none
  std::optional<std::string> stroke;
  float stroke_width = 0;
  StrokeStyle stroke_style;
  float corner_radius = 0;
  std::optional<std::array<float, 4>> corners;  // top left, top right, bottom right, bottom left
  std::optional<std::array<float, 4>> stroke_sides;  // top, right, bottom, left
  std::uint8_t sides = 5;
  float inner_ratio = 0.45f;
  std::optional<Gradient> gradient;  // wins over `fill`
  std::optional<Shadow> shadow;
  std::optional<std::string> path;               // SVG path data
  std::optional<std::array<float, 4>> view_box;  // none: 0 0 100 100
  std::optional<Privacy> privacy;
  float background_blur = 0;
  float dim_outside = 0;
  std::optional<Perforation> perforation;
  std::optional<Spokes> spokes;
  std::optional<ShapeTrim> trim;
  std::optional<Lens> lens;
  bool operator==(const ShapeContent&) const = default;
};
const rec::RecordDesc& describe(const ShapeContent*);

struct ImageContent {
  ImageFit fit = ImageFit::cover;
  float corner_radius = 0;
  std::optional<std::array<float, 4>> corners;
  std::optional<Shadow> shadow;
  bool app_icon = false;
  bool operator==(const ImageContent&) const = default;
};
const rec::RecordDesc& describe(const ImageContent*);

struct CodeContent {
  std::string html;  // `{{name}}` takes vars[name]
  std::map<std::string, std::string> vars;
  std::optional<std::string> preset;
  std::vector<CodeVar> fields;
  bool operator==(const CodeContent&) const = default;
};
const rec::RecordDesc& describe(const CodeContent*);

struct GeneratorContent {
  GeneratorKind generator = GeneratorKind::truchet;
  std::string color;
  std::optional<std::string> accent;
  float density = 1;
  float speed = 1;
  std::uint32_t seed = 0;
  std::vector<float> values;  // chart data, 0..1 each
  bool operator==(const GeneratorContent&) const = default;
};
const rec::RecordDesc& describe(const GeneratorContent*);

struct CameraContent {
  bool include_video = true;
  std::optional<float> lens;  // mm, full frame; none: 43 mm
  bool sort_by_depth = false;
  float focus_depth = 0;
  float focus_blur = 0;
  bool operator==(const CameraContent&) const = default;
};
const rec::RecordDesc& describe(const CameraContent*);

struct LightContent {
  LightKind kind = LightKind::point;
  std::string color;
  float range = 0;  // px at 1080p
  float cone = 50;  // degrees
  float softness = 0.4f;
  float ambient = 0.25f;
  float shadow = 0.5f;
  bool operator==(const LightContent&) const = default;
};
const rec::RecordDesc& describe(const LightContent*);

using ClipContentBase = std::variant<ColorLayerContent, FocusLayerContent, FilmContent,
                                     LabEffectContent, TextContent, ShapeContent, ImageContent,
                                     CodeContent, GeneratorContent, CameraContent, LightContent>;

struct ClipContent : ClipContentBase {
  using ColorLayer = ColorLayerContent;
  using FocusLayer = FocusLayerContent;
  using Film = FilmContent;
  using LabEffect = LabEffectContent;
  using Text = TextContent;
  using Shape = ShapeContent;
  using Image = ImageContent;
  using Code = CodeContent;
  using Generator = GeneratorContent;
  using Camera = CameraContent;
  using Light = LightContent;

  using ClipContentBase::ClipContentBase;
  // Out of line: the variant's own are instantiated over every alternative in each includer.
  ClipContent();
  ClipContent(const ClipContent&);
  ClipContent(ClipContent&&) noexcept;
  ClipContent& operator=(const ClipContent&);
  ClipContent& operator=(ClipContent&&) noexcept;
  ~ClipContent();

  friend bool operator==(const ClipContent& a, const ClipContent& b);
};
const rec::VariantDesc& describe(const ClipContent*);

// Every record and variant type of this header.
std::span<const rec::TypeOps* const> content_types();

}  // namespace qm_core::model::clip
