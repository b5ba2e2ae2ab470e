/*
 * Makes a change list respect the locks its clips had, by rewriting the clip entries in place, and
 * names the project-wide parts a list changes. The rewriting keeps a clip's successive entries
 * chained, so the list can still be applied and inverted step by step.
 */
#include "qm/core/edit/locks.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "qm/core/prop_lock.hpp"

namespace qm_core::edit {

namespace ch = change;

void enforce_prop_locks(ChangeList& list) {
  const bool any = std::any_of(list.begin(), list.end(), [](const Change& c) {
    const auto* cc = std::get_if<ch::ClipChanged>(&c);
    return cc && prop_lock::has_locks(cc->before);
  });
  if (!any) return;

  // Per clip, the state with the locks to hold to, and the last `after` written for it.
  std::map<ClipId, model::clip::Clip> first_before;
  std::map<ClipId, model::clip::Clip> rewritten;
  for (Change& c : list) {
    auto* cc = std::get_if<ch::ClipChanged>(&c);
    if (!cc) continue;
    const ClipId id = cc->before.id;
    auto locked = first_before.find(id);
    if (locked == first_before.end()) {
      // A clip without locks so far passes unchanged; if a later entry starts from a locked state,
      // locks hold from there on.
      if (!prop_lock::has_locks(cc->before)) continue;
      locked = first_before.emplace(id, cc->before).first;
    }
    if (!prop_lock::has_locks(locked->second)) continue;
    // Measured against the first locked state, not this entry's own `before`, so an earlier entry
    // that unlocks a property doesn't free it for later ones.
    model::clip::Clip after = prop_lock::keep_locked(locked->second, cc->after);
    // The previous entry may now end in another state than this one was built on, so this one
    // starts from there.
    if (auto prev = rewritten.find(id); prev != rewritten.end()) cc->before = prev->second;
    cc->after = after;
    rewritten.insert_or_assign(id, std::move(after));
  }
  // An entry whose whole effect was put back would be an empty step.
  std::erase_if(list, [](const Change& c) {
    const auto* cc = std::get_if<ch::ClipChanged>(&c);
    return cc && cc->before == cc->after;
  });
}

namespace {

// Compares copies with the protections emptied, so a change to protections alone gets no label.
bool differs_beyond_protections(const ch::PresentationChanged& p) {
  auto before = *p.before;
  auto after = *p.after;
  before.protections.clear();
  after.protections.clear();
  return !(before == after);
}

std::string_view label_of(const Change& c) {
  if (std::holds_alternative<ch::ZoomAdded>(c) || std::holds_alternative<ch::ZoomRemoved>(c) ||
      std::holds_alternative<ch::ZoomChanged>(c))
    return "zooms";
  if (std::holds_alternative<ch::BackgroundChanged>(c)) return "background";
  if (std::holds_alternative<ch::AspectChanged>(c)) return "canvas shape";
  if (std::holds_alternative<ch::BackdropChanged>(c)) return "backdrop";
  if (const auto* p = std::get_if<ch::PresentationChanged>(&c); p && differs_beyond_protections(*p))
    return "presentation (cursor, mix, brand, cover, watermark)";
  return {};
}

}  // namespace

std::vector<std::string> project_part_labels(const ChangeList& list) {
  std::vector<std::string> labels;
  for (const Change& c : list) {
    const std::string_view label = label_of(c);
    if (label.empty()) continue;
    // Each label once, in order of first appearance.
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.emplace_back(label);
  }
  return labels;
}

}  // namespace qm_core::edit
