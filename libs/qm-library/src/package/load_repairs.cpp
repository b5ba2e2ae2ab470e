#include "package/load_repairs.hpp"

#include <algorithm>
#include <string>

#include "qm/core/edit/preset_read_back.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/recovery.hpp"
#include "qm/core/logic/builtin_effects.hpp"
#include "qm/core/logic/upgrades.hpp"
#include "qm/library/package/recording_links.hpp"

namespace qm_library::package {

void run_load_repairs(qm_core::model::project::Project& project,
                      const std::filesystem::path& package) {
  auto& notes = project.metadata.recovery_notes;
  // Forms an earlier version wrote become the ones the model draws and edits now.
  qm_core::upgrades::upgrade_project(project);
  // Built-in effects the person didn't change draw as this version carries them; the project
  // then differs from its file, which the note says.
  const std::size_t refreshed = qm_core::logic::clip_effect::refresh_builtins(project);
  if (refreshed == 1)
    notes.emplace_back("Brought a built-in effect up to date with this version.");
  else if (refreshed >= 2)
    notes.push_back("Brought " + std::to_string(refreshed) +
                    " built-in effects up to date with this version.");
  link_recording_clips(project, package / "media");
  project.timeline.normalize_groups();
  // Words retyped on a catalogue item's layers outside the editor become its values.
  qm_core::edit::read_back_preset_texts(project);

  const std::size_t pulled = qm_core::recovery::pull_keyframes_into_clips(project);
  if (pulled == 1)
    notes.emplace_back("Moved a keyframe that sat outside its clip back onto the clip.");
  else if (pulled >= 2)
    notes.push_back("Moved " + std::to_string(pulled) +
                    " keyframes that sat outside their clips back onto those clips.");

  const auto report = qm_core::model::project::validate(project);
  if (report.errors.empty()) return;
  // Footage is never moved here: its stacking decides what the video shows.
  auto moved = qm_core::recovery::repair_lanes(project, /*allow_footage=*/false, report.errors);
  if (!moved) {
    std::string note = "Project needs recovery: " + moved.error().message();
    if (std::find(notes.begin(), notes.end(), note) == notes.end())
      notes.push_back(std::move(note));
  } else if (*moved >= 1) {
    notes.push_back("Recovered " + std::to_string(*moved) +
                    " overlapping graphics/audio clips onto separate lanes. The first save keeps "
                    "the original in recovery/original-project.json.");
  }
}

}  // namespace qm_library::package
