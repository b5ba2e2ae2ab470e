// Arguments of `prop_lock`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/locks.hpp"
#include "qm/core/model/project/edit_aspect.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::prop_lock {

struct PropLock {
  std::vector<ClipId> clip_ids{};
  std::vector<model::project::EditAspect> aspects{};
  std::vector<model::motion_tools::LockProp> props{};
  bool locked = true;
  std::optional<std::string> note{};
  bool operator==(const PropLock&) const = default;
};

const rec::RecordDesc& describe(const PropLock*);

// The body (commands/clip/prop_lock_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const PropLock& args);

}  // namespace qm_core::commands::clip::prop_lock
