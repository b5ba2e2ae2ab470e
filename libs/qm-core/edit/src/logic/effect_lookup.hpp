// Finding a clip effect for use on a clip and the run limit of heavy effects; the built-in preset
// catalogue and the built-in effects table, with the lookups that commands, tools and the desktop
// make into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/model/project/effects.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// The project's clip effect with this id, for version `version` (0 the effect itself, k its
// k-th variant): Invalid "no effect <id>" when none has the id, the transition sentence for a
// transition, "<name> has no version <k>" past its variants.
std::expected<const model::project::ProjectEffect*, edit::CoreError> lookup_clip_effect(
    std::span<const model::project::Shared<model::project::ProjectEffect>> effects,
    const EffectId& id, std::uint8_t version);

// A heavy effect (an effect without settings of its own counts as heavy) may play at most 3 s of
// a clip lasting `clip_duration`, by the span and length of `use`; light effects pass.
std::expected<void, edit::CoreError> check_heavy_effect_length(
    const model::project::ProjectEffect& effect, const model::clip_effect::ClipEffect& use,
    Time clip_duration);

// SipHash-1-3 with both keys zero over `bytes` followed by one byte 0xFF.
std::uint64_t text_fingerprint(std::string_view bytes);

}  // namespace qm_core::logic

namespace qm_core::logic::presets {

// What the lookups read of a catalogue entry; the entry's other fields are left unread.
struct PresetEntry {
  std::string id;
  std::vector<std::string> aliases;  // former ids
  bool operator==(const PresetEntry&) const = default;
};

const rec::RecordDesc& describe(const PresetEntry*);

// A catalogue read from its JSON text (an array of entries); a text that does not read gives no
// entries, and keeps its fingerprint.
class Catalogue {
 public:
  explicit Catalogue(std::string_view text);

  // The first entry with this id, else the first with it among its aliases; null when none.
  const PresetEntry* find(std::string_view id) const;
  std::span<const PresetEntry> all() const { return entries_; }
  std::uint64_t fingerprint() const { return fingerprint_; }

 private:
  std::vector<PresetEntry> entries_;
  std::uint64_t fingerprint_ = 0;
};

// The same over the program's own catalogue, read once on first use (threads wait for it).
const PresetEntry* find(std::string_view id);
std::span<const PresetEntry> all();
std::uint64_t catalogue_fingerprint();

}  // namespace qm_core::logic::presets

namespace qm_core::logic::clip_effect {

using model::project::ProjectEffect;

// Effect definitions under short keys ("retouch").
class BuiltinEffects {
 public:
  using Table = std::map<std::string, ProjectEffect, std::less<>>;

  BuiltinEffects() = default;
  explicit BuiltinEffects(Table table) : table_(std::move(table)) {}

  const ProjectEffect* find(std::string_view key) const;
  // Ascending byte order.
  std::vector<std::string> keys() const;
  // Replaces each unedited project effect that differs from the built-in of the same effect id
  // with a copy of the built-in; the count of replaced effects.
  std::size_t refresh(model::project::Project& project) const;

 private:
  Table table_;
};

// The same over the program's own table, built once on first use (threads wait for it).
const ProjectEffect* builtin(std::string_view key);
std::vector<std::string> builtin_keys();
std::size_t refresh_builtins(model::project::Project& project);

}  // namespace qm_core::logic::clip_effect
