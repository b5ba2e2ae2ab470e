// The footage a recipe sits on: the clip named by the call's target, else the highest picture
// or video playing at the recipe's start, with what the recipes read of its media.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "qm/core/commands/recipe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::recipe {

// The target clip (none when it is missing), else of the clips on the screen, camera, B-roll
// and images tracks that play at `at` and show a picture or video of the project, the one
// stacked highest (the later one on a tie).
const model::clip::Clip* subject_clip_at(const model::project::Project& project,
                                         const std::optional<ClipId>& target, Time at);

struct RecipeSubject {
  model::clip::Clip clip;
  std::vector<model::media::FaceSample> faces;
  std::vector<MediaId> stills;
  // The share of the media seen across and down inside the clip's box (each at most 1).
  std::pair<float, float> crop{1, 1};
};

// The subject at `at`, when there is one and it shows a media item of the project.
std::optional<RecipeSubject> recipe_subject(const model::project::Project& project,
                                            const RecipeAdd& args, Time at);

}  // namespace qm_core::commands::recipe
