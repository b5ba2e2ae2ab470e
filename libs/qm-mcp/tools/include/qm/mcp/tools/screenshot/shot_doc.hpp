// A screenshot's edits: the marks drawn over the picture, the crop, the plate and canvas behind
// it with its device frame, and how it is exported. The picture's pixels are never touched; the
// document lives beside the picture in "<picture>.marks.json".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/rec/forms.hpp"

namespace qm_mcp::screenshot {

namespace rec = qm_core::rec;

enum class MarkKind : std::uint8_t {
  arrow,
  rect,
  ellipse,
  highlight,
  blur,
  pen,
  text,
  step,
  spotlight,
  magnify,
  redact,
};
// "Arrow", "Rect", … as messages name a kind.
std::string_view display_name(MarkKind kind);

enum class RedactStyle : std::uint8_t { solid, blur, pixelate };

enum class BackdropPreset : std::uint8_t {
  none,
  graphite,
  berry,
  sunset,
  ocean,
  color,
  gradient,
  image,
  file,
};

enum class PlateSize : std::uint8_t {
  automatic,
  wide,
  link,
  header,
  slide,
  square,
  portrait,
  story
};

enum class DeviceKind : std::uint8_t { phone, laptop, tablet, desktop, browser };
enum class DeviceFinish : std::uint8_t { dark, silver, natural, gold, blue };
enum class DeviceFit : std::uint8_t { fill, fit };
enum class ShotFormat : std::uint8_t { png, jpeg, webp, avif };

// Picture pixels from the top-left corner of the uncropped picture.
struct ShotRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const ShotRect&) const = default;
};

struct Gradient {
  std::string from{};
  std::string to{};
  double angle = 0;
  bool operator==(const Gradient&) const = default;
};

struct Offset {
  double x = 0;
  double y = 0;
  bool operator==(const Offset&) const = default;
};

struct Tilt {
  double x = 0;
  double y = 0;
  bool operator==(const Tilt&) const = default;
};

struct DeviceSpec {
  DeviceKind kind = DeviceKind::phone;
  DeviceFinish finish = DeviceFinish::dark;
  std::optional<DeviceFit> fit{};
  std::optional<double> focus{};
  bool operator==(const DeviceSpec&) const = default;
};

using Point = std::array<double, 2>;

struct Mark {
  std::string id{};
  MarkKind kind = MarkKind::arrow;
  std::string color{};
  double width = 0;
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  std::optional<bool> curved{};
  std::optional<std::vector<Point>> points{};
  std::optional<std::string> text{};
  std::optional<std::uint32_t> n{};
  std::optional<double> zoom{};
  std::optional<std::string> tint{};
  std::optional<double> tint_amount{};
  std::optional<double> dim{};
  std::optional<RedactStyle> style{};
  bool operator==(const Mark&) const = default;
};

struct Backdrop {
  BackdropPreset preset = BackdropPreset::none;
  double padding = 8;
  std::optional<std::array<double, 4>> padding_sides{};  // top, right, bottom, left
  double corners = 10;
  PlateSize size = PlateSize::automatic;
  std::optional<std::string> image{};
  std::optional<std::string> file{};
  std::optional<std::string> color{};
  std::optional<Gradient> gradient{};
  std::optional<double> blur{};
  std::optional<double> scale{};
  std::optional<Offset> offset{};
  std::optional<double> shadow{};
  std::optional<Tilt> tilt{};
  std::optional<DeviceSpec> device{};
  bool operator==(const Backdrop&) const = default;
};

struct ShotExport {
  ShotFormat format = ShotFormat::png;
  double quality = 90;
  bool lossless = true;
  bool optimize = true;
  std::uint8_t scale = 1;
  bool operator==(const ShotExport&) const = default;
};

struct ShotDoc {
  std::uint32_t version = 1;
  std::vector<Mark> marks{};
  std::optional<ShotRect> crop{};
  Backdrop backdrop{};
  ShotExport export_settings{};
  bool operator==(const ShotDoc&) const = default;
};

const rec::EnumDesc& describe(const MarkKind*);
const rec::EnumDesc& describe(const RedactStyle*);
const rec::EnumDesc& describe(const BackdropPreset*);
const rec::EnumDesc& describe(const PlateSize*);
const rec::EnumDesc& describe(const DeviceKind*);
const rec::EnumDesc& describe(const DeviceFinish*);
const rec::EnumDesc& describe(const DeviceFit*);
const rec::EnumDesc& describe(const ShotFormat*);
const rec::RecordDesc& describe(const ShotRect*);
const rec::RecordDesc& describe(const Gradient*);
const rec::RecordDesc& describe(const Offset*);
const rec::RecordDesc& describe(const Tilt*);
const rec::RecordDesc& describe(const DeviceSpec*);
const rec::RecordDesc& describe(const Mark*);
const rec::RecordDesc& describe(const Backdrop*);
const rec::RecordDesc& describe(const ShotExport*);
const rec::RecordDesc& describe(const ShotDoc*);

// The document a marks file holds; the default document when the text isn't one (bad JSON, a
// wrong type, a missing key of a record, an unknown name, a key given twice).
ShotDoc doc_from_json_or_default(std::string_view text);
// The compact JSON text the marks file holds.
std::string doc_to_text(const ShotDoc& doc);

struct LayoutBox {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

// Where everything lands on the canvas, in picture pixels before the export scale.
struct ShotLayout {
  LayoutBox picture{};
  LayoutBox screen{};
  LayoutBox body{};
  double canvas_w = 0;
  double canvas_h = 0;
  double zoom = 1;  // the plate scale as a factor, at least 1
};

ShotLayout layout(const ShotDoc& doc, double width, double height);

}  // namespace qm_mcp::screenshot
