// One item of the Add panel's preset catalogue: where it is listed, how it is made and what a
// person may set; and the catalogue read from its JSON text, searched by id and former ids.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::catalog::presets {

using JsonObject = std::map<std::string, rec::JsonValue>;

// How an item is made: the maker it names, with the maker's own settings.
namespace how {

struct Recipe {
  std::string recipe;
  std::optional<JsonObject> fixed;  // options the item always passes
  bool operator==(const Recipe&) const = default;
};
struct TextStyle {
  JsonObject args;                    // the text layer's settings
  JsonObject enter;                   // per property, its entrance keys
  std::optional<JsonObject> ramp;     // blur ramp settings
  std::optional<std::string> paper;   // colour behind the text
  bool operator==(const TextStyle&) const = default;
};
struct Code {
  std::string preset;
  bool operator==(const Code&) const = default;
};
struct Generator {
  std::string generator;
  bool operator==(const Generator&) const = default;
};
struct MediaShot {
  std::string kind;
  bool operator==(const MediaShot&) const = default;
};
struct Motion {
  std::string group;  // "entrance", "exit" or "emphasis"
  std::string name;
  bool operator==(const Motion&) const = default;
};
struct Look {
  std::string look;
  std::optional<JsonObject> grade;
  bool operator==(const Look&) const = default;
};
struct GradeEffect {
  std::string effect;
  JsonObject grade;
  bool operator==(const GradeEffect&) const = default;
};
struct AppIcon {
  bool operator==(const AppIcon&) const = default;
};
struct BlurRamp {
  std::string style;
  bool operator==(const BlurRamp&) const = default;
};
struct Focus {
  std::string look;
  bool operator==(const Focus&) const = default;
};
struct Device {
  std::string device;
  bool operator==(const Device&) const = default;
};
struct Transition {
  std::string kind;
  bool operator==(const Transition&) const = default;
};
struct TransitionEffect {
  std::string effect;
  bool operator==(const TransitionEffect&) const = default;
};
struct ClipEffect {
  std::string effect;
  bool operator==(const ClipEffect&) const = default;
};

}  // namespace how

using PresetHowBase =
    std::variant<how::Recipe, how::TextStyle, how::Code, how::Generator, how::MediaShot,
                 how::Motion, how::Look, how::GradeEffect, how::AppIcon, how::BlurRamp, how::Focus,
                 how::Device, how::Transition, how::TransitionEffect, how::ClipEffect>;

struct PresetHow : PresetHowBase {
  using PresetHowBase::PresetHowBase;
  PresetHow() = default;
  friend bool operator==(const PresetHow& a, const PresetHow& b) {
    return static_cast<const PresetHowBase&>(a) == static_cast<const PresetHowBase&>(b);
  }
};

// A value a person may set on the item; `kind` is free text ("text", "slider", "colour" ...).
struct PresetValue {
  std::string name;
  std::string label;
  std::optional<std::string> section;
  std::string kind;
  rec::JsonValue default_value;  // JSON "default"
  std::optional<double> min;
  std::optional<double> max;
  std::vector<std::string> options;
  bool operator==(const PresetValue&) const = default;
};

// A sound effect that comes with the item, `at` seconds from its start (negative leads in).
struct PresetSound {
  std::string preset;
  float at = 0;
  bool operator==(const PresetSound&) const = default;
};

struct PresetEntry {
  std::vector<std::string> fonts;
  std::string id;
  std::string name;
  std::string tab;
  std::string section;
  std::string group;
  PresetHow how;
  std::vector<PresetValue> values;
  std::string use_when;
  std::vector<std::string> tags;
  float seconds = 0;
  std::string where_;  // "playhead", "layer", "cut", "cut_centre"; the catalogue spells it "where"
  std::optional<std::string> favourite;
  std::vector<std::string> aliases;  // former ids
  std::optional<std::string> needs;
  std::optional<PresetSound> sound;
  std::optional<std::string> captions;
  bool operator==(const PresetEntry&) const = default;
};

const rec::RecordDesc& describe(const how::Recipe*);
const rec::RecordDesc& describe(const how::TextStyle*);
const rec::RecordDesc& describe(const how::Code*);
const rec::RecordDesc& describe(const how::Generator*);
const rec::RecordDesc& describe(const how::MediaShot*);
const rec::RecordDesc& describe(const how::Motion*);
const rec::RecordDesc& describe(const how::Look*);
const rec::RecordDesc& describe(const how::GradeEffect*);
const rec::RecordDesc& describe(const how::BlurRamp*);
const rec::RecordDesc& describe(const how::Focus*);
const rec::RecordDesc& describe(const how::Device*);
const rec::RecordDesc& describe(const how::Transition*);
const rec::RecordDesc& describe(const how::TransitionEffect*);
const rec::RecordDesc& describe(const how::ClipEffect*);
const rec::VariantDesc& describe(const PresetHow*);
const rec::RecordDesc& describe(const PresetValue*);
const rec::RecordDesc& describe(const PresetSound*);
const rec::RecordDesc& describe(const PresetEntry*);

// A catalogue read from its JSON text, an array of entries. Each element's "where" is read as
// the entry's place; an element that does not read is left out; a text that is not an array
// gives an empty catalogue (and still its fingerprint).
class Catalogue {
 public:
  explicit Catalogue(std::string_view text);

  std::span<const PresetEntry> all() const { return entries_; }
  // The first entry with exactly this id, else the first that lists it among its former ids.
  const PresetEntry* find(std::string_view id) const;
  // The text's fingerprint, for caches of things drawn from the catalogue (see text_fingerprint).
  std::uint64_t fingerprint() const { return fingerprint_; }

 private:
  std::vector<PresetEntry> entries_;
  std::uint64_t fingerprint_ = 0;
};

// SipHash-1-3 with both keys zero over `bytes` followed by one byte 0xFF: stable across runs of
// one build, changed by any byte.
std::uint64_t text_fingerprint(std::string_view bytes);

// The catalogue carried in the program, read on first use by whichever thread asks first (the
// others wait), read-only afterwards.
const Catalogue& builtin();
std::span<const PresetEntry> all();
const PresetEntry* find(std::string_view id);
std::uint64_t catalogue_fingerprint();

}  // namespace qm_core::catalog::presets
