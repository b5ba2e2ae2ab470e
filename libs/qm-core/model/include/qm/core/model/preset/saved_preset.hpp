// A saved preset: a piece of a project kept for reuse (its layers, the media they show, the
// canvas shape and the variables that open parts of it up to change), built from a group or a
// single layer, and its media moved into and out of the presets folder.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/preset_vars.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::model::preset {

// One place a variable sets.
struct VarTarget {
  ClipId clip{};
  VarField field = VarField::Text;
  bool operator==(const VarTarget&) const = default;
};

// One variable of a saved preset, with the layers it sets.
struct PresetVar {
  std::string name;
  std::string label;
  VarKind kind = VarKind::Text;
  std::vector<VarTarget> targets;
  std::string default_value;  // JSON "default": the value as designed
  std::optional<std::uint16_t> max;
  bool optional = false;
  std::optional<std::array<float, 2>> range;
  std::vector<std::string> options;
  bool operator==(const PresetVar&) const = default;
};

struct OutlineEntry {
  std::string name;
  std::uint32_t layers = 0;  // at any depth inside the sub-group
  std::uint32_t depth = 0;   // 1: directly inside the preset's group
  bool operator==(const OutlineEntry&) const = default;
};

// Presets folder's subfolder that media files are copied into.
inline constexpr std::string_view preset_files_folder = "Preset files";

struct Preset {
  std::uint32_t version = 2;
  std::string name;
  std::optional<std::string> use_when;
  std::vector<clip::Clip> clips;  // the earliest starts at 0
  std::vector<media::MediaRef> media;
  std::optional<project::Aspect> aspect;
  std::vector<PresetVar> variables;
  std::vector<timeline::LaneKey> stack;

  // The layers of a group or sub-group (its id in text form), re-rooted at it; none when no
  // layer belongs to it.
  static std::optional<Preset> from_clips(const project::Project& project,
                                          std::string_view group_id, std::string_view name);
  // One layer on its own; none when no layer has the id.
  static std::optional<Preset> from_clip(const project::Project& project, std::string_view clip_id,
                                         std::string_view name);
  // The end of the last layer.
  Time length() const;
  // The sub-groups inside the preset's group, depth first, with their layer counts.
  std::vector<OutlineEntry> outline() const;
  // Media paths relative to `folder`, files copied (or hard-linked) into its "Preset files"
  // folder; the first error of making that folder or copying a file.
  std::expected<void, std::error_code> pack_media(const std::filesystem::path& folder);
  // Relative media paths made absolute again against the folder the preset was read from.
  void resolve_media_paths(const std::filesystem::path& folder);

  bool operator==(const Preset&) const = default;
};

const rec::RecordDesc& describe(const VarTarget*);
const rec::RecordDesc& describe(const PresetVar*);
const rec::RecordDesc& describe(const Preset*);

}  // namespace qm_core::model::preset
