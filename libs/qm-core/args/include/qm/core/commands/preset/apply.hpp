// Arguments of `preset_apply` and `preset_variables_set`: catalogue items and their values.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::preset::apply {

struct PresetApply {
  std::string preset_id{};
  std::optional<Time> start{};  // none: 0
  std::optional<ClipId> target{};
  std::map<std::string, rec::JsonValue> values{};  // by the item's value names
  std::optional<Time> duration{};  // a `length` in `values` wins
  std::optional<GroupId> group_id{};
  bool operator==(const PresetApply&) const = default;
};

struct PresetVariablesSet {
  ClipId clip_id{};
  std::map<std::string, rec::JsonValue> values{};  // the values not named stay
  bool operator==(const PresetVariablesSet&) const = default;
};

const rec::RecordDesc& describe(const PresetApply*);
const rec::RecordDesc& describe(const PresetVariablesSet*);

Result run(const Project& project, const PresetApply& args);
Result run(const Project& project, const PresetVariablesSet& args);

}  // namespace qm_core::commands::preset::apply
