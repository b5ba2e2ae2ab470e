// How a project presents its recording and itself: the drawn cursor, key chips, click and
// typing sounds, the master mix, brand kit, safe zone, cover, watermark, notes, the template
// that built it, protections of clips and motion blur.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/model/project/edit_aspect.hpp"
#include "qm/core/model/project/watermark.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::presentation {

enum class CursorLook : std::uint8_t {
  system,
  pointer,
  mac,
  windows,
  hand,
  pixel_hand,
  hand3d,
  drag_dark,  // the four grab looks are chosen by themselves while dragging
  drag_light,
  drag_pixel,
  drag3d,
  ring,
  custom,
};

// `standard` is written "default".
enum class CursorMotion : std::uint8_t { rapid, quick, standard, slow };

struct CursorStyle {
  bool show = true;
  CursorLook look = CursorLook::system;
  std::optional<std::string> custom{};  // PNG of the `custom` look
  float size = 1.5f;
  CursorMotion motion = CursorMotion::standard;
  bool click_highlight = true;
  bool click_ring = false;
  std::string highlight_color = "#E7226C";
  float highlight_opacity = 0.6f;
  bool auto_hide = true;
  float hide_after = 1.5f;  // seconds standing still
  bool loop_position = false;
  float loop_glide = 1.0f;
  bool operator==(const CursorStyle&) const = default;
};

struct KeysStyle {
  bool show = true;
  bool unmodified = false;
  float size = 1.0f;
  float hold = 1.2f;
  std::uint8_t max_chips = 3;
  std::string text_color = "#FFFFFF";
  std::string background = "#000000";
  float background_opacity = 0.7f;
  float font_size = 34.0f;
  float radius = 14.0f;
  float x = 0.5f;
  float y = 0.86f;
  bool operator==(const KeysStyle&) const = default;
};

struct SoundsStyle {
  bool clicks = true;
  std::string click_sound = "mouse_click";
  bool typing = true;
  std::string typing_sound = "soft_tap";
  float volume = 0.45f;
  bool operator==(const SoundsStyle&) const = default;
};

struct MixStyle {
  std::optional<float> loudness{};  // LUFS; none leaves the level alone
  float peak = -1.5f;               // dB
  bool limit = true;
  bool operator==(const MixStyle&) const = default;
};

struct Cover {
  Time time{};  // ignored when `image` is set
  std::optional<std::string> image{};
  bool operator==(const Cover&) const = default;
};

struct TemplateUse {
  std::string id{};
  std::uint32_t version = 0;
  std::uint64_t seed = 0;
  std::string brief{};
  rec::JsonValue fill{};  // compared strictly: 1 and 1.0 differ
  bool operator==(const TemplateUse&) const = default;
};

enum class NoteAuthor : std::uint8_t { person, ai };

struct ProjectNote {
  NoteId id{};
  std::string text{};
  NoteAuthor by = NoteAuthor::person;
  bool operator==(const ProjectNote&) const = default;
};

struct Protection {
  ClipId clip_id{};
  std::vector<model::project::EditAspect> keep{};
  std::optional<std::string> note{};
  bool operator==(const Protection&) const = default;
};

struct MotionBlur {
  bool on = false;
  std::uint16_t shutter_deg = 180;  // not held to 360
  bool frame_blend = true;
  bool operator==(const MotionBlur&) const = default;
};

// Default-constructed, it is the presentation of a new project.
struct Presentation {
  CursorStyle cursor{};
  KeysStyle keys{};
  SoundsStyle sounds{};
  MixStyle mix{};
  std::optional<brand::Brand> brand{};
  std::optional<brand::SafeZone> safe_zone{};
  std::optional<Cover> cover{};
  std::optional<watermark::Watermark> watermark{};
  std::vector<ProjectNote> notes{};
  std::optional<TemplateUse> template_use{};  // "template"
  std::vector<Protection> protections{};
  std::optional<MotionBlur> motion_blur{};
  bool operator==(const Presentation&) const = default;
};

const rec::EnumDesc& describe(const CursorLook*);
const rec::EnumDesc& describe(const CursorMotion*);
const rec::EnumDesc& describe(const NoteAuthor*);
const rec::RecordDesc& describe(const CursorStyle*);
const rec::RecordDesc& describe(const KeysStyle*);
const rec::RecordDesc& describe(const SoundsStyle*);
const rec::RecordDesc& describe(const MixStyle*);
const rec::RecordDesc& describe(const Cover*);
const rec::RecordDesc& describe(const TemplateUse*);
const rec::RecordDesc& describe(const ProjectNote*);
const rec::RecordDesc& describe(const Protection*);
const rec::RecordDesc& describe(const MotionBlur*);
const rec::RecordDesc& describe(const Presentation*);

}  // namespace qm_core::model::presentation
