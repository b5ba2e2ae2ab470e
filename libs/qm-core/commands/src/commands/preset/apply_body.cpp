// `preset_apply`: a catalogue item found by id, its values settled, expanded on a working copy
// of the project, and the difference returned as the command's change list.
#include "commands/preset/expand.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_values.hpp"

namespace qm_core::commands::preset {

Result apply_preset(const Project& project, const apply::PresetApply& args,
                    const catalog::presets::Catalogue& catalogue) {
  const PresetEntry* item = catalogue.find(args.preset_id);
  if (!item)
    return std::unexpected(CoreError::invalid(
        fmt::format("unknown preset \"{}\": presets_list shows the ids", args.preset_id)));

  JsonObject given = args.values;
  if (args.duration && !given.contains("length")) {
    const bool has_length = std::ranges::any_of(
        item->values, [](const catalog::presets::PresetValue& v) { return v.name == "length"; });
    if (has_length)
      given.insert_or_assign(
          "length",
          rec::JsonValue(nlohmann::json(static_cast<double>(args.duration->us) / 1'000'000.0)));
  }
  auto values = catalog::presets::resolve_preset_values(*item, given);
  if (!values) return std::unexpected(std::move(values.error()));

  if (args.start && args.start->us < 0)
    return std::unexpected(CoreError::invalid("start must be ≥ 0"));
  const Time start = args.start.value_or(Time{});

  WorkingProject working(project);
  auto expanded = args.group_id ? expand_group_motion(*item, *args.group_id, *values, working)
                                : expand(*item, start, args.target, *values, working);
  if (!expanded) return std::unexpected(std::move(expanded.error()));

  // The reference names the item by its own id, also when it was found by a former one.
  const model::clip::PresetRef ref{item->id, std::move(*values), args.target};
  return collect_preset_changes(project, working.project(), ref);
}

}  // namespace qm_core::commands::preset

namespace qm_core::commands::preset::apply {

Result run(const Project& project, const PresetApply& args) {
  return preset::apply_preset(project, args, catalog::presets::builtin());
}

}  // namespace qm_core::commands::preset::apply
