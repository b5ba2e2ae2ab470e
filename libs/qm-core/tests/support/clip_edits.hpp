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

// An edit that adds `c`, and one that removes the clip with `id`.
inline qm_core::edit::EditCall adding_clip(Clip c) {
  return qm_core::edit::EditCall{"Add", [c = std::move(c)](const Project&) -> Result {
                                   ChangeList l;
                                   qm_core::edit::push_clip_added(l, c);
                                   return l;
                                 }};
}

inline qm_core::edit::EditCall removing_clip(ClipId id) {
  return qm_core::edit::EditCall{"Remove", [id](const Project& p) -> Result {
                                   ChangeList l;
                                   qm_core::edit::push_clip_removed(l, find(p, id));
                                   return l;
                                 }};
}

}  // namespace qm_test::clips
