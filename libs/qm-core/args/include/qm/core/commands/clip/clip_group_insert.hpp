// Arguments of clip_group_insert: a saved group put into the project as a new group.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_group_insert {

struct ClipGroupInsert {
  std::string name;
  std::vector<model::clip::Clip> clips;  // timed from 0 or any start; the first lands at `at`
  std::vector<model::media::MediaRef> media;
  Time at{};
  std::optional<model::project::Aspect> made_on;
  std::vector<model::timeline::LaneKey> stack;  // saved lane order, back to front
  bool operator==(const ClipGroupInsert&) const = default;
};

const rec::RecordDesc& describe(const ClipGroupInsert*);

// The body (commands/clip/group_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupInsert& args);

}  // namespace qm_core::commands::clip::clip_group_insert
