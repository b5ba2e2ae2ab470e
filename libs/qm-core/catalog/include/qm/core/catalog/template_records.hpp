// Project templates: a whole-video plan (what it is made from, its aspect and length, captions,
// music and pacing) and the scenes whose slots a fill must supply. Templates reach the program
// only as JSON text; the readers check forms, never values (a length of [90, 10] reads).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::catalog::project_template {

enum class TemplateStatus : std::uint8_t { draft, shipped };
// What the video is made from: a person's transcribed take, a screen recording, or only words.
enum class TemplateSource : std::uint8_t { take, recording, topic };
enum class SlotKind : std::uint8_t { transcript_lines, words, list, number, footage };

// Seconds, shortest then longest; nothing checks the order.
using SecondsSpan = std::array<double, 2>;
// Members in byte order of their keys; a key given twice keeps its later value.
using JsonMap = std::map<std::string, rec::JsonValue>;

struct TemplateSlot {
  SlotKind kind = SlotKind::transcript_lines;
  std::optional<std::uint64_t> min;  // words, items or lines; none: no lower bound
  std::optional<std::uint64_t> max;
  std::string hint;
  bool required = false;
  bool operator==(const TemplateSlot&) const = default;
};

struct TemplateShot {
  std::optional<std::string> preset;
  std::optional<std::string> work;   // a slot whose media the shot shows plainly
  std::optional<std::string> needs;  // "person": the speaker must be cut out
  std::map<std::string, std::string> values;  // preset variable -> slot name
  std::vector<std::string> required_slots;  // "requires": slots that must hold a value
  JsonMap fixed;
  bool operator==(const TemplateShot&) const = default;
};

struct TemplateOverlay {
  std::string preset;
  std::map<std::string, std::string> values;
  std::vector<std::string> required_slots;  // "requires"
  JsonMap fixed;
  double at = 0;
  std::optional<float> top;
  bool operator==(const TemplateOverlay&) const = default;
};

struct TemplateScene {
  std::string id;
  std::string role;
  SecondsSpan seconds{};
  bool required = false;
  std::map<std::string, TemplateSlot> slots;
  std::vector<TemplateShot> shots;
  std::vector<std::string> beats;
  std::vector<TemplateOverlay> overlays;
  bool operator==(const TemplateScene&) const = default;
};

struct TemplatePace {
  SecondsSpan beat_seconds{};
  std::vector<std::string> order;
  std::string punch;
  std::string split;
  std::string split_font;
  std::vector<std::string> insert_titles;
  std::vector<std::string> insert_fills;
  std::string hook_title;
  std::string hook_font;
  bool operator==(const TemplatePace&) const = default;
};

struct TemplateCaptions {
  std::string style;
  std::string position;
  std::uint8_t max_words = 0;
  std::string font;
  float scale = 0;
  std::optional<std::string> accent;
  JsonMap overrides;
  bool operator==(const TemplateCaptions&) const = default;
};

struct TemplateMusic {
  std::vector<std::string> moods;
  std::string kind;
  float volume = 0;
  bool operator==(const TemplateMusic&) const = default;
};

struct ProjectTemplate {
  std::string id;
  std::uint32_t version = 0;
  std::string name;
  TemplateStatus status = TemplateStatus::draft;
  std::string evidence;
  std::string use_when;
  std::string aspect;
  SecondsSpan length_s{};
  TemplateCaptions captions;
  TemplateMusic music;
  std::vector<std::string> looks;
  std::uint64_t max_sound_hits = 0;
  bool zoom_on_clicks = false;
  std::optional<TemplatePace> pace;
  TemplateSource source = TemplateSource::take;
  rec::JsonValue example_fill;
  std::vector<TemplateScene> scenes;
  bool operator==(const ProjectTemplate&) const = default;
};

// The fill an agent sends: per scene id, one object whose members fill that scene's slots
// ("lines" lists transcript line numbers; "option" names the chosen shot).
struct TemplateFill {
  std::optional<std::string> take;  // media id of the take
  std::map<std::string, JsonMap> scenes;
  bool operator==(const TemplateFill&) const = default;
};

const rec::EnumDesc& describe(const TemplateStatus*);
const rec::EnumDesc& describe(const TemplateSource*);
const rec::EnumDesc& describe(const SlotKind*);
const rec::RecordDesc& describe(const TemplateSlot*);
const rec::RecordDesc& describe(const TemplateShot*);
const rec::RecordDesc& describe(const TemplateOverlay*);
const rec::RecordDesc& describe(const TemplateScene*);
const rec::RecordDesc& describe(const TemplatePace*);
const rec::RecordDesc& describe(const TemplateCaptions*);
const rec::RecordDesc& describe(const TemplateMusic*);
const rec::RecordDesc& describe(const ProjectTemplate*);
const rec::RecordDesc& describe(const TemplateFill*);

}  // namespace qm_core::catalog::project_template
