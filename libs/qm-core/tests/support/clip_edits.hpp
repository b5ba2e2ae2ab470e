// Edits for the document tests: an edit that changes one clip of the fixture projects.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"

namespace qm_test::clips {

// An edit that changes clip `id` with `fn`.
inline qm_core::edit::EditCall change_clip(ClipId id, std::function<void(Clip&)> fn,
                                           std::string label = "Change clip") {
  return qm_core::edit::EditCall{std::move(label),
                                 [id, fn = std::move(fn)](const Project& p) -> Result {
                                   for (const Clip& c : p.timeline.clips)
                                     if (c.id == id) {
                                       Clip after = c;
                                       fn(after);
                                       ChangeList l;
                                       qm_core::edit::push_clip_changed(l, c, std::move(after));
                                       return l;
                                     }
                                   return std::unexpected(CoreError::not_found("clip", id));
                                 }};
}

}  // namespace qm_test::clips
