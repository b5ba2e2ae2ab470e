// The screenshot editor's seven commands, their argument records and what each changes. A
// command reads the document and answers the changes it would make; only the session applies
// them, so a failed command leaves everything as it was.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/mcp/tools/screenshot/shot_doc.hpp"

namespace qm_mcp::screenshot {

using qm_core::edit::CoreError;

struct ShotMarkAdd {
  MarkKind kind = MarkKind::arrow;
  std::optional<std::string> id{};
  std::optional<std::string> color{};
  std::optional<double> width{};
  double x1 = 0;
  double y1 = 0;
  std::optional<double> x2{};
  std::optional<double> y2{};
  std::optional<bool> curved{};
  std::optional<std::vector<Point>> points{};
  std::optional<std::string> text{};
  std::optional<std::uint32_t> n{};
  std::optional<double> zoom{};
  std::optional<std::string> tint{};
  std::optional<double> tint_amount{};
  std::optional<double> dim{};
  std::optional<RedactStyle> style{};
  bool operator==(const ShotMarkAdd&) const = default;
};

struct ShotMarkModify {
  std::string id{};
  std::optional<std::string> color{};
  std::optional<double> width{};
  std::optional<double> x1{};
  std::optional<double> y1{};
  std::optional<double> x2{};
  std::optional<double> y2{};
  std::optional<bool> curved{};
  std::optional<std::vector<Point>> points{};
  std::optional<std::string> text{};
  std::optional<std::uint32_t> n{};
  std::optional<double> zoom{};
  std::optional<std::string> tint{};
  std::optional<double> tint_amount{};
  std::optional<double> dim{};
  std::optional<RedactStyle> style{};
  bool operator==(const ShotMarkModify&) const = default;
};

struct ShotMarkRemove {
  std::vector<std::string> ids{};
  bool operator==(const ShotMarkRemove&) const = default;
};

struct ShotSetBackdrop {
  std::optional<BackdropPreset> preset{};
  std::optional<double> padding{};
  std::optional<std::array<double, 4>> padding_sides{};
  std::optional<double> corners{};
  std::optional<PlateSize> size{};
  std::optional<std::string> image{};
  std::optional<std::string> file{};
  std::optional<std::string> color{};
  std::optional<Gradient> gradient{};
  std::optional<double> blur{};
  std::optional<double> scale{};
  std::optional<Offset> offset{};
  std::optional<double> shadow{};
  std::optional<Tilt> tilt{};
  bool operator==(const ShotSetBackdrop&) const = default;
};

struct ShotSetDevice {
  std::optional<DeviceSpec> device{};
  bool operator==(const ShotSetDevice&) const = default;
};

struct ShotSetCrop {
  std::optional<ShotRect> crop{};
  bool operator==(const ShotSetCrop&) const = default;
};

struct ShotSetExport {
  std::optional<ShotFormat> format{};
  std::optional<double> quality{};
  std::optional<bool> lossless{};
  std::optional<bool> optimize{};
  std::optional<std::uint8_t> scale{};
  bool operator==(const ShotSetExport&) const = default;
};

using ShotCallBase = std::variant<ShotMarkAdd, ShotMarkModify, ShotMarkRemove, ShotSetBackdrop,
                                  ShotSetDevice, ShotSetCrop, ShotSetExport>;

// One command as {"command": name, "args": {...}}.
struct ShotCall : ShotCallBase {
  using ShotCallBase::ShotCallBase;
  ShotCall() = default;
  bool operator==(const ShotCall&) const = default;
  // The command's tool name (screenshot_mark_add, …).
  std::string_view command_name() const;
};

const rec::RecordDesc& describe(const ShotMarkAdd*);
const rec::RecordDesc& describe(const ShotMarkModify*);
const rec::RecordDesc& describe(const ShotMarkRemove*);
const rec::RecordDesc& describe(const ShotSetBackdrop*);
const rec::RecordDesc& describe(const ShotSetDevice*);
const rec::RecordDesc& describe(const ShotSetCrop*);
const rec::RecordDesc& describe(const ShotSetExport*);
const rec::VariantDesc& describe(const ShotCall*);

// One change of the screenshot history. A mark change with no `before` added the mark at
// `index`, one with no `after` removed it from there, one with both replaced it.
struct MarkChange {
  std::optional<Mark> before{};
  std::optional<Mark> after{};
  std::size_t index = 0;
  bool operator==(const MarkChange&) const = default;
};
struct CropChange {
  std::optional<ShotRect> before{};
  std::optional<ShotRect> after{};
  bool operator==(const CropChange&) const = default;
};
struct BackdropChange {
  Backdrop before{};
  Backdrop after{};
  bool operator==(const BackdropChange&) const = default;
};
struct ExportChange {
  ShotExport before{};
  ShotExport after{};
  bool operator==(const ExportChange&) const = default;
};
using ShotChange = std::variant<MarkChange, CropChange, BackdropChange, ExportChange>;
using ShotChanges = std::vector<ShotChange>;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The changes the command would make to `doc`, or why it is refused.
std::expected<ShotChanges, CoreError> apply_call(const ShotCall& call, const ShotDoc& doc,
                                                 std::optional<PictureSize> picture);

// The seven (command name, argument schema) pairs in command order.
std::vector<std::pair<std::string, nlohmann::json>> shot_call_schemas();

// ---- Checks the commands share ----

// "#RRGGBB" in upper case, or the colour message naming `field`.
std::expected<std::string, CoreError> check_color(std::string_view field, std::string_view text);
std::expected<double, CoreError> check_number(std::string_view field, double value, double min,
                                              double max);
std::optional<CoreError> check_mark(const Mark& mark);
std::expected<std::size_t, CoreError> find_mark(const ShotDoc& doc, std::string_view id);
// The position of the mark with each id, in the ids' order; NotFound "mark" at the first id no
// mark has (no partial list).
std::expected<std::vector<std::size_t>, CoreError> mark_indices_by_ids(
    std::span<const std::string> ids, const ShotDoc& doc);

}  // namespace qm_mcp::screenshot
