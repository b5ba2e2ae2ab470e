#include "qm/core/edit/patch.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qm/core/model/project/project.hpp"

namespace qm_core::edit {

namespace {

template <class T>
void add_once(std::vector<T>& list, const T& v) {
  if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

template <class T>
void merge_into(std::vector<T>& into, const std::vector<T>& from) {
  for (const T& v : from) add_once(into, v);
}

}  // namespace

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

template <class T, class Id>
T* first_with(std::vector<T>& list, const Id& id) {
  for (T& v : list)
    if (v.id == id) return &v;
  return nullptr;
}

template <class T, class Id>
std::optional<std::size_t> index_of(const std::vector<T>& list, const Id& id) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return std::nullopt;
}

// Takes out every record with `id` and answers where the first of them stood.
template <class T, class Id>
std::optional<std::size_t> take_out(std::vector<T>& list, const Id& id) {
  const auto at = index_of(list, id);
  if (at) std::erase_if(list, [&](const T& v) { return v.id == id; });
  return at;
}

// A record put back where it stood (held inside the list), or appended without a place; where
// it went.
template <class T>
std::size_t put(std::vector<T>& list, const T& v, const std::optional<std::size_t>& at) {
  const std::size_t i = at ? std::min(*at, list.size()) : list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), v);
  return i;
}

template <class T>
std::unexpected<CoreError> not_found(std::string_view kind, const T& id) {
  return std::unexpected(CoreError::not_found(std::string(kind), id));
}

std::int64_t short_start(const model::shorts::Short& s) {
  return s.pieces.empty() ? 0 : s.pieces.front().range.start.us;
}

void sort_shorts(std::vector<model::shorts::Short>& shorts) {
  std::stable_sort(shorts.begin(), shorts.end(), [](const auto& a, const auto& b) {
    const auto sa = short_start(a), sb = short_start(b);
    if (sa != sb) return sa < sb;
    return a.id < b.id;
  });
}

void drop_effect(std::vector<ch::EffectHandle>& effects, const EffectId& id) {
  std::erase_if(effects, [&](const ch::EffectHandle& e) { return effect_id(*e) == id; });
}

// The order the clips are written in: track, lane, start, id.
bool written_order(const model::clip::Clip& a, const model::clip::Clip& b) {
  if (a.track != b.track) return a.track < b.track;
  if (a.lane_index != b.lane_index) return a.lane_index < b.lane_index;
  if (a.start != b.start) return a.start < b.start;
  return a.id < b.id;
}

struct Writer {
  using Done = std::expected<void, CoreError>;

  Project& p;
  model::timeline::Timeline& t = p.timeline;
  // Where the clips this list put or changed stand now, kept as later entries shift the list.
  std::vector<std::size_t> clips_written{};

  // Entries the writer may note in have a second overload that records what their inverse needs.
  Done operator()(const ch::ClipAdded& c) {
    const std::size_t at = put(t.clips, c.clip, c.at);
    t.clip_hints.counted(c.clip.id, 1);
    for (std::size_t& i : clips_written)
      if (i >= at) ++i;
    clips_written.push_back(at);
    return {};
  }
  Done operator()(const ch::ClipRemoved& c) {
    if (auto at = remove_clip(c.clip); !at) return std::unexpected(std::move(at.error()));
    return {};
  }
  Done operator()(ch::ClipRemoved& c) {
    auto at = remove_clip(c.clip);
    if (!at) return std::unexpected(std::move(at.error()));
    c.at = *at;
    return {};
  }
  Done operator()(const ch::ClipChanged& c) {
    const auto at = clip_at(c.before, c.after.id);
    if (!at) return not_found("clip", c.after.id);
    t.clips[*at] = c.after;
    clips_written.push_back(*at);
    return {};
  }
  Done operator()(const ch::LaneChanged& c) {
    write_lane(c);
    return {};
  }
  Done operator()(ch::LaneChanged& c) {
    c.before_stored = write_lane(c);
    return {};
  }
  Done operator()(const ch::MediaAdded& c) {
    put(p.media, c.media, c.at);
    return {};
  }
  Done operator()(const ch::MediaRemoved& c) {
    take_out(p.media, c.media.id);
    return {};
  }
  Done operator()(ch::MediaRemoved& c) {
    c.at = take_out(p.media, c.media.id);
    return {};
  }
  Done operator()(const ch::MediaChanged& c) {
    auto* m = first_with(p.media, c.after.id);
    if (!m) return not_found("media", c.after.id);
    *m = c.after;
    return {};
  }
  Done operator()(const ch::MarkerAdded& c) {
    put(t.markers, c.marker, c.at);
    return {};
  }
  Done operator()(const ch::MarkerRemoved& c) {
    take_out(t.markers, c.marker.id);
    return {};
  }
  Done operator()(ch::MarkerRemoved& c) {
    c.at = take_out(t.markers, c.marker.id);
    return {};
  }
  Done operator()(const ch::MarkerChanged& c) {
    auto* m = first_with(t.markers, c.after.id);
    if (!m) return not_found("marker", c.after.id);
    *m = c.after;
    return {};
  }
  // A short put back where it stood restores the list as it was, so it is not sorted again.
  Done operator()(const ch::ShortAdded& c) {
    put(t.shorts, c.short_, c.at);
    if (!c.at) sort_shorts(t.shorts);
    return {};
  }
  Done operator()(const ch::ShortRemoved& c) {
    take_out(t.shorts, c.short_.id);
    return {};
  }
  Done operator()(ch::ShortRemoved& c) {
    c.at = take_out(t.shorts, c.short_.id);
    return {};
  }
  Done operator()(const ch::ShortChanged& c) {
    auto* s = first_with(t.shorts, c.after.id);
    if (!s) return not_found("short", c.after.id);
    *s = c.after;
    sort_shorts(t.shorts);
    return {};
  }
  Done operator()(const ch::ZoomAdded& c) {
    put(t.zooms, c.zoom, c.at);
    return {};
  }
  Done operator()(const ch::ZoomRemoved& c) {
    take_out(t.zooms, c.zoom.id);
    return {};
  }
  Done operator()(ch::ZoomRemoved& c) {
    c.at = take_out(t.zooms, c.zoom.id);
    return {};
  }
  Done operator()(const ch::ZoomChanged& c) {
    auto* z = first_with(t.zooms, c.after.id);
    if (!z) return not_found("zoom", c.after.id);
    *z = c.after;
    return {};
  }
  Done operator()(const ch::PlayAreaChanged& c) {
    t.play_area = c.after;
    return {};
  }
  Done operator()(const ch::BeatChanged& c) {
    t.beat = c.after;
    return {};
  }
  Done operator()(const ch::StackChanged& c) {
    t.stack = c.after;
    return {};
  }
  Done operator()(const ch::BackgroundChanged& c) {
    p.background = c.after;
    return {};
  }
  Done operator()(const ch::FoldersChanged& c) {
    p.folders = c.after;
    return {};
  }
  Done operator()(const ch::AspectChanged& c) {
    p.aspect = c.after;
    return {};
  }
  Done operator()(const ch::BackdropChanged& c) {
    p.backdrop = c.after;
    return {};
  }
  Done operator()(const ch::PresentationChanged& c) {
    p.presentation = *c.after;
    return {};
  }
  Done operator()(const ch::ClipEffectChanged& c) {
    if (c.after) {
      drop_effect(p.effects, effect_id(**c.after));
      p.effects.push_back(*c.after);  // shared with the entry, not copied
    } else if (c.before) {
      drop_effect(p.effects, effect_id(**c.before));
    }
    return {};
  }

 private:
  // Where the record with the id stands: of two with one id (a damaged file) the one equal to
  // `as_known`, so that taking back an edit restores the record it changed; else the first.
  // Between lists the clips stand in the written order, so the known record is first looked for
  // where that order puts it; the list is walked when it isn't there (an earlier entry of this
  // list moved a clip, or the record differs).
  std::optional<std::size_t> clip_at(const model::clip::Clip& as_known, const ClipId& id) const {
    if (as_known.id == id) {
      const auto it = std::lower_bound(t.clips.begin(), t.clips.end(), as_known, written_order);
      if (it != t.clips.end() && *it == as_known)
        return static_cast<std::size_t>(it - t.clips.begin());
    }
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < t.clips.size(); ++i) {
      if (t.clips[i].id != id) continue;
      if (t.clips[i] == as_known) return i;
      if (!first) first = i;
    }
    return first;
  }

  // Answers where the clip stood.
  std::expected<std::size_t, CoreError> remove_clip(const model::clip::Clip& clip) {
    const auto at = clip_at(clip, clip.id);
    if (!at) return not_found("clip", clip.id);
    t.clip_hints.counted(clip.id, -1);
    t.clips.erase(t.clips.begin() + static_cast<std::ptrdiff_t>(*at));
    // The clip's old neighbours now meet, so the one after it is looked at.
    for (std::size_t& i : clips_written)
      if (i > *at) --i;
    clips_written.push_back(*at);
    return *at;
  }

  // Answers whether the lane had a stored state.
  bool write_lane(const ch::LaneChanged& c) {
    const auto it = std::find_if(t.lanes.begin(), t.lanes.end(),
                                 [&](const auto& l) { return l.key == c.after.key; });
    const bool stored = it != t.lanes.end();
    if (!c.after_stored) {
      if (stored) t.lanes.erase(it);
    } else if (stored) {
      *it = c.after;
    } else {
      t.lanes.push_back(c.after);
    }
    return stored;
  }
};

// A stable sort. Most edits leave the list in order, and a clip is a large record, so a sorted
// list is left alone and an unsorted one is ordered through its indices, then put in that order
// in place, cycle by cycle: no second list of records is ever held.
template <class T, class Less>
void keep_sorted(std::vector<T>& list, Less less) {
  if (std::is_sorted(list.begin(), list.end(), less)) return;
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return less(list[a], list[b]); });
  // Position k takes the record at order[k]; a position done is marked by order[k] == k.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    T held = std::move(list[start]);
    std::size_t k = start;
    for (;;) {
      const std::size_t from = order[k];
      order[k] = k;
      if (from == start) {
        list[k] = std::move(held);
        break;
      }
      list[k] = std::move(list[from]);
      k = from;
    }
  }
}

// Whether a list that stood in order before `written` were put in place still does: only the
// pairs of neighbours with a written place among them can be out of order.
template <class T, class Less>
bool in_order_around(const std::vector<T>& list, std::span<const std::size_t> written, Less less) {
  for (const std::size_t at : written)
    for (const std::size_t j : {at, at + 1})
      if (j > 0 && j < list.size() && less(list[j], list[j - 1])) return false;
  return true;
}

// Writes every entry, noting in them when the list may be noted in, then sorts.
template <class List>
std::expected<void, CoreError> write_list(List& list, Project& project,
                                          ClipsBefore before = ClipsBefore::unknown) {
  using Entry = std::conditional_t<std::is_const_v<List>, const ChangeBase, ChangeBase>;
  Writer w{project};
  for (auto& c : list)
    if (auto r = std::visit(w, static_cast<Entry&>(c)); !r) return r;

  // A long timeline is walked whole only when the order may have broken elsewhere.
  if (before != ClipsBefore::in_order ||
      !in_order_around(project.timeline.clips, w.clips_written, written_order))
    keep_sorted(project.timeline.clips, written_order);
  keep_sorted(project.effects, [](const ch::EffectHandle& a, const ch::EffectHandle& b) {
    return effect_id(*a) < effect_id(*b);
  });
  return {};
}

}  // namespace

std::expected<void, CoreError> apply(const ChangeList& list, Project& project) {
  return write_list(list, project);
}

std::expected<void, CoreError> apply(ChangeList& list, Project& project) {
  return write_list(list, project);
}

namespace {

// How many records with each id a kind's list holds as the walk goes on; an id is counted in
// the project when first asked about.
template <class T, class Id>
class Counts {
 public:
  explicit Counts(const std::vector<T>& list) : list_(list) {}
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

// The same counts for clips, which are many. A clip the entry knows as it stands (the one it
// removes, or the one a change starts from) is looked for where the writer's order puts it,
// which shows that its id is there at least once; the list is counted only when an id may
// have run out.
class ClipCounts {
 public:
  explicit ClipCounts(const std::vector<model::clip::Clip>& list) : list_(list) {}

  void add(const ClipId& id) { ++entry(id, nullptr).change; }
  void remove(const ClipId& id) { --entry(id, nullptr).change; }
  bool has(const ClipId& id, const model::clip::Clip* as_it_stands) {
    Entry& e = entry(id, as_it_stands);
    if (e.base + e.change <= 0 && !e.exact) {
      e.base = std::count_if(list_.begin(), list_.end(),
                             [&](const model::clip::Clip& c) { return c.id == id; });
      e.exact = true;
    }
    return e.base + e.change > 0;
  }

 private:
  struct Entry {
    long base = 0;  // records with the id in the list: exact, or a floor
    long change = 0;
    bool exact = false;
  };

  static bool written_before(const model::clip::Clip& a, const model::clip::Clip& b) {
    if (a.track != b.track) return a.track < b.track;
    if (a.lane_index != b.lane_index) return a.lane_index < b.lane_index;
    if (a.start != b.start) return a.start < b.start;
    return a.id < b.id;
  }

  Entry& entry(const ClipId& id, const model::clip::Clip* as_it_stands) {
    auto it = entries_.find(id);
    if (it == entries_.end()) {
      Entry e;
      const auto at =
          as_it_stands ? std::lower_bound(list_.begin(), list_.end(), *as_it_stands, written_before)
                       : list_.end();
      if (at != list_.end() && at->id == id) {
        e.base = 1;
      } else if (as_it_stands) {
        e.base = std::count_if(list_.begin(), list_.end(),
                               [&](const model::clip::Clip& c) { return c.id == id; });
        e.exact = true;
      }
      it = entries_.emplace(id, e).first;
    }
    return it->second;
  }

  const std::vector<model::clip::Clip>& list_;
  std::map<ClipId, Entry> entries_;
};

struct Checker {
  ClipCounts clips;
  Counts<model::media::MediaRef, MediaId> media;
  Counts<model::marker::Marker, MarkerId> markers;
  Counts<model::shorts::Short, ShortId> shorts;
  Counts<model::zoom::ZoomBlock, ZoomId> zooms;

  template <class C, class Id>
  static std::optional<CoreError> need(C& counts, const Id& id, std::string_view kind) {
    if (counts[id] > 0) return std::nullopt;
    return CoreError::not_found(std::string(kind), id);
  }

  std::optional<CoreError> operator()(const ch::ClipAdded& c) {
    clips.add(c.clip.id);
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::ClipRemoved& c) {
    if (!clips.has(c.clip.id, &c.clip)) return CoreError::not_found("clip", c.clip.id);
    clips.remove(c.clip.id);
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::ClipChanged& c) {
    if (!clips.has(c.after.id, &c.before)) return CoreError::not_found("clip", c.after.id);
    return std::nullopt;
  }
  std::optional<CoreError> operator()(const ch::MediaAdded& c) {
    ++media[c.media.id];
    return std::nullopt;
  }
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
    return std::nullopt;
  }
};

}  // namespace

std::optional<CoreError> missing_target(const ChangeList& list, const Project& project) {
  const auto& t = project.timeline;
  Checker check{ClipCounts(t.clips), Counts<model::media::MediaRef, MediaId>(project.media),
                Counts<model::marker::Marker, MarkerId>(t.markers),
                Counts<model::shorts::Short, ShortId>(t.shorts),
                Counts<model::zoom::ZoomBlock, ZoomId>(t.zooms)};
  for (const Change& c : list)
    if (auto e = std::visit(check, static_cast<const ChangeBase&>(c))) return e;
  return std::nullopt;
}

std::expected<void, CoreError> apply_whole(const ChangeList& list, Project& project) {
  if (auto e = missing_target(list, project)) return std::unexpected(std::move(*e));
  return apply(list, project);
}

std::expected<void, CoreError> apply_whole(ChangeList& list, Project& project) {
  if (auto e = missing_target(list, project)) return std::unexpected(std::move(*e));
  return apply(list, project);
}

std::expected<void, CoreError> apply_whole(ChangeList& list, Project& project, ClipsBefore before) {
  if (auto e = missing_target(list, project)) return std::unexpected(std::move(*e));
  return write_list(list, project, before);
}

Touched touched(const ChangeList& list) {
  Touched t;
  struct Visit {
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
    void operator()(const ch::BeatChanged&) const { t.play_area_changed = true; }
    void operator()(const ch::StackChanged&) const { t.stack_changed = true; }
    void operator()(const ch::BackgroundChanged&) const { t.project_changed = true; }
    void operator()(const ch::FoldersChanged&) const { t.project_changed = true; }
    void operator()(const ch::AspectChanged&) const { t.project_changed = true; }
    void operator()(const ch::BackdropChanged&) const { t.project_changed = true; }
    void operator()(const ch::PresentationChanged&) const { t.project_changed = true; }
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
