/*
 * Brings a transition effect from a package file to the page, and draws the strip that previews
 * one. The import puts the effect through the add command on a copy of the project and answers its
 * definition, leaving the open project unchanged. The preview takes its effect from the open
 * project or from a file, applies a variant if one is asked for, and answers the path of the strip
 * kept in the cache folder.
 */
#include "commands/assets/transition_import.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "qm/core/folders.hpp"
#include "qm/core/logic/effect_variant.hpp"
#include "qm/engine/effect_preview/effect_preview.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/transition/transition_effect_add.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/effects/effect_files.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

Result transition_effect_import(TransitionImportContext& c) {
  // Empty until the project has been saved; the import needs the package as the place for the
  // effect's files.
  const auto package = c.state.project_path();
  if (!package)
    return reject(base::app_error_coded("project.saveFirst", {},
                                        "Save the project first, so the effect can go with it."));
  auto effect = qm_mcp::effect_files::import_effect_file(*package, c.args.at<std::string>("path"));
  if (!effect) return reject(base::app_error_internal(effect.error()));
  // The same check the edit command makes, on the project as it stands; the project itself is
  // left as it is: adding the effect is the page's next step.
  qm_core::model::project::Project project;
  {
    // Only the copy is made under the lock. The add then runs on that copy, without keeping the
    // document from others.
    auto doc = c.state.lock_document();
    project = doc->project();
  }
  const qm_core::commands::CommandCall add(
      qm_core::commands::transition::transition_effect_add::TransitionEffectAdd{*effect});
  if (auto checked = add.apply(project); !checked)
    return reject(base::app_error_internal(checked.error().message()));
  return Answer::json_text(qm_core::rec::to_text(*effect));
}

Result transition_effect_preview(TransitionImportContext& c) {
  using qm_core::model::project::ProjectEffect;
  std::optional<ProjectEffect> effect;
  if (const auto* id = c.args.get<std::string>("id")) {
    // Held to the end of this block. The effect is copied out, so the slow drawing below runs
    // without the lock.
    auto doc = c.state.lock_document();
    for (const auto& e : doc->project().effects)
      if (e->id.to_string() == *id) {
        effect = *e;
        break;
      }
  }
  const std::filesystem::path folder = qm_core::folders::cache_dir() / "effect-previews";
  // An id wins over a path. An id that isn't in the project falls through to here, and without a
  // path as well the call is rejected.
  if (!effect) {
    const auto* path = c.args.get<std::string>("path");
    if (!path) return reject(base::app_error_internal("give the effect's path or id"));
    auto read = qm_mcp::effect_files::read_effect_file(*path, folder / "media");
    if (!read) return reject(base::app_error_internal(read.error()));
    effect = std::move(*read);  // its asset files are unpacked into the cache's "media"
  }
  if (const auto* variant = c.args.get<std::int64_t>("variant")) {
    // Clamped instead of cast, so an out-of-range number can't wrap round to some other variant: 7
    // stays 7, while -1 and 5000000000 both become 4294967295.
    const auto n = *variant < 0 ? std::numeric_limits<std::uint32_t>::max()
                                : static_cast<std::uint32_t>(std::min<std::int64_t>(
                                      *variant, std::numeric_limits<std::uint32_t>::max()));
    auto varied = qm_core::logic::effect_with_variant(*effect, n);
    if (!varied) return reject(base::app_error_internal(varied.error().message()));
    effect = std::move(*varied);
  }
  // The folder, frame size and frame count must be the same here and in preview_cache_path below,
  // or the path would name a different strip. Both also take the effect after the variant is
  // applied.
  auto strip = qm_engine::effect_preview::effect_preview(*effect, folder, 192, 108, 12);
  if (!strip) return reject(base::app_error_internal(strip.error()));
  // The page shows the strip from its file: one that couldn't be kept is no answer.
  const auto file = qm_engine::effect_preview::preview_cache_path(*effect, folder, 192, 108, 12);
  std::error_code ec;
  // With the error code, a file that can't be looked at counts as not kept instead of throwing.
  if (!std::filesystem::is_regular_file(file, ec))
    return reject(base::app_error_internal("couldn't keep the preview in " + folder.string()));
  return Answer(file.string());
}

}  // namespace qm_desktop::commands
