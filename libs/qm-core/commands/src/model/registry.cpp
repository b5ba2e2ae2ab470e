#include "qm/core/model/registry.hpp"

#include <vector>

#include <unordered_set>

#include "qm/core/catalog/catalog_types.hpp"
#include "qm/core/commands/command_types.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/animation/types.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/effect_graph/types.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/frame.hpp"
#include "qm/core/model/clip/group.hpp"
#include "qm/core/model/clip/held.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/mask/mask.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::model {

namespace {

using List = std::span<const rec::TypeOps* const> (*)();

constexpr List lists[] = {
    &animation::animation_types,
    &clip::placement_types,
    &clip::shape_types,
    &clip::content_types,
    &clip::text_types,
    &clip::finish_types,
    &clip::group_types,
    &mask::path_mask_types,
    &clip::held_types,
    &clip::clip_types,
    &media::media_types,
    &project::project_types,
    &effect_graph::effect_graph_types,
    // The edit commands' argument records and the records only they use.
    &commands::command_arg_types,
    &commands::command_aux_types,
    &edit::core_error_types,
    // The built-in catalogues' records.
    &catalog::catalog_types,
};

}  // namespace

std::span<const rec::TypeOps* const> model_types() {
  // Joined once on first use; the lists themselves are constant tables.
  static const std::vector<const rec::TypeOps*> all = [] {
    // A type may stand in two lists (a record shared by two areas); it is walked once.
    std::vector<const rec::TypeOps*> v;
    std::unordered_set<const rec::TypeOps*> seen;
    for (List l : lists)
      for (const rec::TypeOps* t : l())
        if (seen.insert(t).second) v.push_back(t);
    return v;
  }();
  return all;
}

}  // namespace qm_core::model
