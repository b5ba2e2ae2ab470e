/*
 * Writes a list of changes into a project and reports what a list touches. apply walks the list
 * with Writer, which edits in place, and then restores the order of clips and effects.
 * missing_target walks the same list with Checker, which only counts ids, to find an entry whose
 * target won't be there when its turn comes. apply_whole joins the two, so a list with a missing
 * target is refused before anything is written. A new kind of change has to be handled in Writer,
 * Checker and touched alike.
 */
#include "qm/core/edit/patch.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "qm/core/model/project/project.hpp"

namespace qm_core::edit {

namespace {

// Keeps the order of first appearance. The search is linear, so it suits the short id lists used
// here.
template <class T>
void add_once(std::vector<T>& list, const T& v) {
  if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

template <class T>
void merge_into(std::vector<T>& into, const std::vector<T>& from) {
  for (const T& v : from) add_once(into, v);
}

}  // namespace

// Joins the id lists without duplicates and ORs the flags, so a flag once set stays set.
void Touched::merge(const Touched& other) {
  merge_into(clips, other.clips);
  merge_into(lanes, other.lanes);
  merge_into(media, other.media);
  merge_into(markers, other.markers);
  merge_into(shorts, other.shorts);
  merge_into(zooms, other.zooms);
  merge_into(effects, other.effects);
  play_area_changed = play_area_changed || other.play_area_changed;
  stack_changed = stack_changed || other.stack_changed;
  project_changed = project_changed || other.project_changed;
}

namespace patch {

using model::project::Project;
namespace ch = change;

EffectId effect_id(const model::project::ProjectEffect& effect) { return effect.id; }

namespace {

// Gives null when the id is absent. The pointer goes into the vector, so use it before anything
// adds to, erases from or sorts that list.
template <class T, class Id>
T* first_with(std::vector<T>& list, const Id& id) {
  for (T& v : list)
    if (v.id == id) return &v;
  return nullptr;
}

// Removes every record with the id and does nothing when there is none, so the removals built on
// it can't fail.
template <class T, class Id>
void erase_all(std::vector<T>& list, const Id& id) {
  std::erase_if(list, [&](const T& v) { return v.id == id; });
}

template <class T>
std::unexpected<CoreError> not_found(std::string_view kind, const T& id) {
  return std::unexpected(CoreError::not_found(std::string(kind), id));
}

// The first piece in the list decides, even if a later one starts earlier; a short without pieces
// counts as starting at 0.
std::int64_t short_start(const model::shorts::Short& s) {
  return s.pieces.empty() ? 0 : s.pieces.front().range.start.us;
}

// Orders by start time, then by id, so that two shorts with the same start always end up in the
// same order however they were added.
void sort_shorts(std::vector<model::shorts::Short>& shorts) {
  std::stable_sort(shorts.begin(), shorts.end(), [](const auto& a, const auto& b) {
    const auto sa = short_start(a), sb = short_start(b);
    if (sa != sb) return sa < sb;
    return a.id < b.id;
  });
}

// Effects are held through handles, so erase_all's direct look at an id doesn't fit and the handle
// is followed here.
void drop_effect(std::vector<ch::EffectHandle>& effects, const EffectId& id) {
  std::erase_if(effects, [&](const ch::EffectHandle& e) { return effect_id(*e) == id; });
}

// One overload per kind of change, each writing straight into the project. An entry that names a
// missing clip to remove, or a missing record to change, returns an error; the rest succeed. What
// an overload needs must match what Checker tests, or apply_whole could fail halfway.
struct Writer {
  Project& p;
  // Has to stay below p, because members are initialised in the order they are declared and this
  // one reads p.
  model::timeline::Timeline& t = p.timeline;

  std::expected<void, CoreError> operator()(const ch::ClipAdded& c) {
    t.clips.push_back(c.clip);
    return {};
  }
  // Takes out the first clip with the id and fails if there is none, unlike the other removals,
  // which go through erase_all. Checker mirrors this by lowering its count by one.
  std::expected<void, CoreError> operator()(const ch::ClipRemoved& c) {
    const auto it = std::find_if(t.clips.begin(), t.clips.end(),
                                 [&](const auto& k) { return k.id == c.clip.id; });
    if (it == t.clips.end()) return not_found("clip", c.clip.id);
    t.clips.erase(it);
    return {};
  }
  // Replaces the whole record, found by the id after the change. A new track, lane or start can
  // leave the clip out of order until apply sorts at the end.
  std::expected<void, CoreError> operator()(const ch::ClipChanged& c) {
    auto* k = first_with(t.clips, c.after.id);
    if (!k) return not_found("clip", c.after.id);
    *k = c.after;
    return {};
  }
  // Updates the lane with this key or adds it when there is none, so it can't miss. Lanes are
  // matched by key, not id, which is why first_with isn't used.
  std::expected<void, CoreError> operator()(const ch::LaneChanged& c) {
    for (auto& l : t.lanes)
      if (l.key == c.after.key) {
        l = c.after;
        return {};
      }
    t.lanes.push_back(c.after);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::MediaAdded& c) {
    p.media.push_back(c.media);
    return {};
  }
  // Succeeds even when the item is already gone.
  std::expected<void, CoreError> operator()(const ch::MediaRemoved& c) {
    erase_all(p.media, c.media.id);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::MediaChanged& c) {
    auto* m = first_with(p.media, c.after.id);
    if (!m) return not_found("media", c.after.id);
    *m = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::MarkerAdded& c) {
    t.markers.push_back(c.marker);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::MarkerRemoved& c) {
    erase_all(t.markers, c.marker.id);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::MarkerChanged& c) {
    auto* m = first_with(t.markers, c.after.id);
    if (!m) return not_found("marker", c.after.id);
    *m = c.after;
    return {};
  }
  // Sorted at once, because the sorts at the end of apply cover clips and effects but not shorts.
  std::expected<void, CoreError> operator()(const ch::ShortAdded& c) {
    t.shorts.push_back(c.short_);
    sort_shorts(t.shorts);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::ShortRemoved& c) {
    erase_all(t.shorts, c.short_.id);
    return {};
  }
  // The change may move the start, so the list is sorted again; s may then point at another short
  // and must not be used after that.
  std::expected<void, CoreError> operator()(const ch::ShortChanged& c) {
    auto* s = first_with(t.shorts, c.after.id);
    if (!s) return not_found("short", c.after.id);
    *s = c.after;
    sort_shorts(t.shorts);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::ZoomAdded& c) {
    t.zooms.push_back(c.zoom);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::ZoomRemoved& c) {
    erase_all(t.zooms, c.zoom.id);
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::ZoomChanged& c) {
    auto* z = first_with(t.zooms, c.after.id);
    if (!z) return not_found("zoom", c.after.id);
    *z = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::PlayAreaChanged& c) {
    t.play_area = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::BeatChanged& c) {
    t.beat = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::StackChanged& c) {
    t.stack = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::BackgroundChanged& c) {
    p.background = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::FoldersChanged& c) {
    p.folders = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::AspectChanged& c) {
    p.aspect = c.after;
    return {};
  }
  std::expected<void, CoreError> operator()(const ch::BackdropChanged& c) {
    p.backdrop = c.after;
    return {};
  }
  // The new value is held indirectly and must be set, since it is read without a check.
  std::expected<void, CoreError> operator()(const ch::PresentationChanged& c) {
    p.presentation = *c.after;
    return {};
  }
  // Covers adding, replacing and removing an effect. With an after value, any effect of that id is
  // dropped first, so the id isn't doubled, and the new one goes to the end until apply sorts.
  // With only a before value the effect is removed. With neither, nothing happens.
  std::expected<void, CoreError> operator()(const ch::ClipEffectChanged& c) {
    if (c.after) {
      drop_effect(p.effects, effect_id(**c.after));
      p.effects.push_back(*c.after);  // shared with the entry, not copied
    } else if (c.before) {
      drop_effect(p.effects, effect_id(**c.before));
    }
    return {};
  }
};

}  // namespace

// Stops at the first entry that fails and returns its error. The entries before it stay written
// and the final sorting is skipped, so after an error the project is partly changed. Use
// apply_whole when a missing target must leave the project as it was.
std::expected<void, CoreError> apply(const ChangeList& list, Project& project) {
  Writer w{project};
  for (const Change& c : list)
    if (auto r = std::visit(w, static_cast<const ChangeBase&>(c)); !r) return r;

  // Sorts by track, lane, start and id. The id settles ties, so the order doesn't depend on the
  // order of the edits that led here.
  std::stable_sort(project.timeline.clips.begin(), project.timeline.clips.end(),
                   [](const model::clip::Clip& a, const model::clip::Clip& b) {
                     if (a.track != b.track) return a.track < b.track;
                     if (a.lane_index != b.lane_index) return a.lane_index < b.lane_index;
                     if (a.start != b.start) return a.start < b.start;
                     return a.id < b.id;
                   });
  // An effect that was replaced sits at the end of the list; sorting by id puts it back in its
  // place.
  std::stable_sort(project.effects.begin(), project.effects.end(),
                   [](const ch::EffectHandle& a, const ch::EffectHandle& b) {
                     return effect_id(*a) < effect_id(*b);
                   });
  return {};
}

namespace {

// How many records with each id a kind's list holds as the walk goes on; an id is counted in
// the project when first asked about.
template <class T, class Id>
class Counts {
 public:
  // Keeps a reference to the list, which has to outlive this object and stay unchanged while it is
  // in use.
  explicit Counts(const std::vector<T>& list) : list_(list) {}
  // The first request for an id counts it in the list; later ones return the stored number, with
  // the walk's changes in it. If the project holds one clip with the id, ++counts[id] counts 1 and
  // makes it 2. References into a std::map stay valid as other ids are added.
  long& operator[](const Id& id) {
    auto it = counts_.find(id);
    if (it == counts_.end())
      it = counts_
               .emplace(id, std::count_if(list_.begin(), list_.end(),
                                          [&](const T& v) { return v.id == id; }))
               .first;
    return it->second;
  }

 private:
  const std::vector<T>& list_;
  std::map<Id, long> counts_;
};

// Replays the list on counts alone, keeping each count at what Writer would have left at that
// point. So adding a clip and then changing it passes though the project doesn't hold it yet, and
// removing a clip and then changing it fails.
struct Checker {
  Counts<model::clip::Clip, ClipId> clips;
  Counts<model::media::MediaRef, MediaId> media;
  Counts<model::marker::Marker, MarkerId> markers;
  Counts<model::shorts::Short, ShortId> shorts;
  Counts<model::zoom::ZoomBlock, ZoomId> zooms;

  template <class C, class Id>
  static std::optional<CoreError> need(C& counts, const Id& id, std::string_view kind) {
    // Asking for a count may add it to the map but doesn't change its value.
    if (counts[id] > 0) return std::nullopt;
    return CoreError::not_found(std::string(kind), id);
  }

  std::optional<CoreError> operator()(const ch::ClipAdded& c) {
    ++clips[c.clip.id];
    return std::nullopt;
  }
  // Lowers the count by one because Writer erases one clip per entry. With two clips of the same
  // id, a second removal still finds its target and a third does not.
  std::optional<CoreError> operator()(const ch::ClipRemoved& c) {
    if (auto e = need(clips, c.clip.id, "clip")) return e;
    --clips[c.clip.id];
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::ClipChanged& c) {
    return need(clips, c.after.id, "clip");
  }
  std::optional<CoreError> operator()(const ch::MediaAdded& c) {
    ++media[c.media.id];
    return std::nullopt;
  }
  // Goes to zero, not down by one, because Writer erases every item with the id. A missing item is
  // no error there either.
  std::optional<CoreError> operator()(const ch::MediaRemoved& c) {
    media[c.media.id] = 0;
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::MediaChanged& c) {
    return need(media, c.after.id, "media");
  }
  std::optional<CoreError> operator()(const ch::MarkerAdded& c) {
    ++markers[c.marker.id];
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::MarkerRemoved& c) {
    markers[c.marker.id] = 0;
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::MarkerChanged& c) {
    return need(markers, c.after.id, "marker");
  }
  std::optional<CoreError> operator()(const ch::ShortAdded& c) {
    ++shorts[c.short_.id];
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::ShortRemoved& c) {
    shorts[c.short_.id] = 0;
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::ShortChanged& c) {
    return need(shorts, c.after.id, "short");
  }
  std::optional<CoreError> operator()(const ch::ZoomAdded& c) {
    ++zooms[c.zoom.id];
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::ZoomRemoved& c) {
    zooms[c.zoom.id] = 0;
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::ZoomChanged& c) {
    return need(zooms, c.after.id, "zoom");
  }
  // Entries that set a value, or add to or replace in a list without a target, never miss.
  template <class T>
  std::optional<CoreError> operator()(const T&) {
    // The plain overloads above win over this template when both fit. A new kind of change that
    // needs a target would compile and land here unchecked, so give it an overload of its own.
    return std::nullopt;
  }
};

}  // namespace

// Returns the error of the first entry that would miss, or nullopt if each finds its target. The
// project is only read, which also keeps the counts taken from it correct during the walk.
std::optional<CoreError> missing_target(const ChangeList& list, const Project& project) {
  const auto& t = project.timeline;
  Checker check{Counts<model::clip::Clip, ClipId>(t.clips),
                Counts<model::media::MediaRef, MediaId>(project.media),
                Counts<model::marker::Marker, MarkerId>(t.markers),
                Counts<model::shorts::Short, ShortId>(t.shorts),
                Counts<model::zoom::ZoomBlock, ZoomId>(t.zooms)};
  // std::visit passes check itself, not a copy, so the counts carry over from one entry to the
  // next.
  for (const Change& c : list)
    if (auto e = std::visit(check, static_cast<const ChangeBase&>(c))) return e;
  return std::nullopt;
}

// The check must run before the first write, since apply has no way to take back what it wrote.
std::expected<void, CoreError> apply_whole(const ChangeList& list, Project& project) {
  if (auto e = missing_target(list, project)) return std::unexpected(std::move(*e));
  return apply(list, project);
}

// Collects what a list touches from its entries alone, so it can be called before or after they
// are applied. Each id appears once, in order of first mention: adding a clip and then changing it
// gives a single entry in clips.
Touched touched(const ChangeList& list) {
  Touched t;
  struct Visit {
    // A reference, so the const overloads can still write to the result and a fresh Visit per
    // entry adds to the same one.
    Touched& t;
    void operator()(const ch::ClipAdded& c) const { add_once(t.clips, c.clip.id); }
    void operator()(const ch::ClipRemoved& c) const { add_once(t.clips, c.clip.id); }
    void operator()(const ch::ClipChanged& c) const { add_once(t.clips, c.after.id); }
    void operator()(const ch::LaneChanged& c) const { add_once(t.lanes, c.after.key); }
    void operator()(const ch::MediaAdded& c) const { add_once(t.media, c.media.id); }
    void operator()(const ch::MediaRemoved& c) const { add_once(t.media, c.media.id); }
    void operator()(const ch::MediaChanged& c) const { add_once(t.media, c.after.id); }
    void operator()(const ch::MarkerAdded& c) const { add_once(t.markers, c.marker.id); }
    void operator()(const ch::MarkerRemoved& c) const { add_once(t.markers, c.marker.id); }
    void operator()(const ch::MarkerChanged& c) const { add_once(t.markers, c.after.id); }
    void operator()(const ch::ShortAdded& c) const { add_once(t.shorts, c.short_.id); }
    void operator()(const ch::ShortRemoved& c) const { add_once(t.shorts, c.short_.id); }
    void operator()(const ch::ShortChanged& c) const { add_once(t.shorts, c.after.id); }
    void operator()(const ch::ZoomAdded& c) const { add_once(t.zooms, c.zoom.id); }
    void operator()(const ch::ZoomRemoved& c) const { add_once(t.zooms, c.zoom.id); }
    void operator()(const ch::ZoomChanged& c) const { add_once(t.zooms, c.after.id); }
    void operator()(const ch::PlayAreaChanged&) const { t.play_area_changed = true; }
    // A beat change is reported through the same flag as the play area.
    void operator()(const ch::BeatChanged&) const { t.play_area_changed = true; }
    void operator()(const ch::StackChanged&) const { t.stack_changed = true; }
    void operator()(const ch::BackgroundChanged&) const { t.project_changed = true; }
    void operator()(const ch::FoldersChanged&) const { t.project_changed = true; }
    void operator()(const ch::AspectChanged&) const { t.project_changed = true; }
    void operator()(const ch::BackdropChanged&) const { t.project_changed = true; }
    void operator()(const ch::PresentationChanged&) const { t.project_changed = true; }
    // Sets the project flag and names the effect, taking the id from after when there is one, as
    // Writer does. An entry with neither value still sets the flag.
    void operator()(const ch::ClipEffectChanged& c) const {
      t.project_changed = true;
      if (c.after)
        add_once(t.effects, effect_id(**c.after));
      else if (c.before)
        add_once(t.effects, effect_id(**c.before));
    }
  };
  for (const Change& c : list) std::visit(Visit{t}, static_cast<const ChangeBase&>(c));
  return t;
}

}  // namespace patch

}  // namespace qm_core::edit
