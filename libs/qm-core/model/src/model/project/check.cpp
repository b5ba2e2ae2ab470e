#include "qm/core/model/project/check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "qm/core/model/clip/text_checks.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/world_transform.hpp"
#include "qm/core/model/skeleton.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/longest.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model {

namespace project {

using clip::Clip;
using clip::ClipKind;
using clip::TrackKind;
using edit::CoreError;

namespace {

std::int64_t end_of(const Clip& c) { return model::timeline::clip_end(c).us; }

std::unexpected<CoreError> invalid(std::string reason) {
  return std::unexpected(CoreError::invalid(std::move(reason)));
}

std::string id_text(const ClipId& id) { return id.to_string(); }

bool same_lane(const Clip& a, const Clip& b) {
  return a.track == b.track && a.lane_index == b.lane_index;
}

bool lane_less(const Clip& a, const Clip& b) {
  if (a.track != b.track) return a.track < b.track;
  if (a.lane_index != b.lane_index) return a.lane_index < b.lane_index;
  return a.start < b.start;
}

// The clips lane by lane (track, then lane index), each lane's clips by start, equal starts in
// timeline order. The document keeps its clips so, and `sorted` says they are already.
std::vector<const Clip*> in_lane_order(std::span<const Clip> clips, bool sorted) {
  std::vector<const Clip*> order;
  order.reserve(clips.size());
  for (const Clip& c : clips) order.push_back(&c);
  const auto less = [](const Clip* a, const Clip* b) { return lane_less(*a, *b); };
  if (!sorted) std::stable_sort(order.begin(), order.end(), less);
  return order;
}

std::vector<const Clip*> in_lane_order(std::span<const Clip> clips) {
  const auto less = [](const Clip& a, const Clip& b) { return lane_less(a, b); };
  return in_lane_order(clips, std::is_sorted(clips.begin(), clips.end(), less));
}

std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

std::uint64_t hash_of(const ClipId& id) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, id.uuid.bytes.data(), sizeof a);
  std::memcpy(&b, id.uuid.bytes.data() + sizeof a, sizeof b);
  return mixed(a ^ mixed(b));
}

// The ids met so far, in an open-addressed table (every edit checks every clip's id). Each slot
// holds the high half of the id's hash above its position plus one (a position fits in 32 bits,
// a clip being far larger than a byte); 0 is empty.
class IdsMet {
 public:
  explicit IdsMet(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
  }

  // Notes the id of `clips[pos]`; false when an earlier position had it.
  template <class Clips>
  bool note(const Clips& clips, std::size_t pos) {
    const ClipId& id = id_at(clips, pos);
    const std::uint64_t h = hash_of(id);
    const std::uint64_t tag = h & kTag;
    std::size_t at = h & mask_;
    for (; slots_[at] != 0; at = (at + 1) & mask_)
      if ((slots_[at] & kTag) == tag && id_at(clips, (slots_[at] & ~kTag) - 1) == id) return false;
    slots_[at] = tag | (pos + 1);
    return true;
  }

 private:
  static constexpr std::uint64_t kTag = 0xffff'ffff'0000'0000ULL;

  static const ClipId& id_at(std::span<const Clip> clips, std::size_t pos) { return clips[pos].id; }
  static const ClipId& id_at(const std::vector<const Clip*>& clips, std::size_t pos) {
    return clips[pos]->id;
  }

  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

// Where, walking `order`, an id is met for the second time first; none when every id is unique.
std::optional<std::size_t> first_repeat(const std::vector<const Clip*>& order) {
  IdsMet met(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!met.note(order, i)) return i;
  return std::nullopt;
}

bool has_repeat(std::span<const Clip> clips) {
  IdsMet met(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (!met.note(clips, i)) return true;
  return false;
}

std::string lane_text(const timeline::LaneKey& key) {
  std::string s = "LaneKey { track: ";
  s += clip::display_name(key.track);
  s += ", lane_index: " + std::to_string(key.lane_index) + " }";
  return s;
}

std::expected<void, CoreError> play_area_check(const Project& p) {
  const auto& area = p.timeline.play_area;
  if (area && !(area->start < area->end && area->end <= p.timeline.duration()))
    return invalid("the play area must sit within the timeline");
  return {};
}

// Where each clip's chain of parents ends, each chain walked once: every clip met on a walk
// takes the walk's end and how many parents stand above it, so a later walk stops where it meets
// one, and a chain of any depth costs a step per clip. A chain that comes back to a clip of its
// own walk is a cycle.
class ParentChains {
 public:
  enum class Ends : std::uint8_t { at_root, in_cycle, at_missing };

  explicit ParentChains(std::span<const Clip> clips) : clips_(clips) {
    // Parents are looked up by id only when some clip has one; an id used twice names its first.
    if (std::none_of(clips.begin(), clips.end(),
                     [](const Clip& c) { return c.parent.has_value(); }))
      return;
    for (std::size_t i = 0; i < clips.size(); ++i) by_id_.emplace(clips[i].id, i);
    state_.assign(clips.size(), State::unknown);
    last_.assign(clips.size(), 0);
    above_.assign(clips.size(), 0);
  }

  Ends walk(std::size_t from) {
    std::vector<std::size_t> path;
    State end = State::root;
    std::size_t last = from;
    std::size_t above = 0;  // parents above the walk's last clip
    for (std::size_t at = from;;) {
      if (state_[at] == State::walking) {
        end = State::cycle;
        break;
      }
      if (state_[at] != State::unknown) {
        end = state_[at];
        last = last_[at];
        above = above_[at] + 1;
        break;
      }
      state_[at] = State::walking;
      path.push_back(at);
      if (!clips_[at].parent) break;
      const auto found = by_id_.find(*clips_[at].parent);
      if (found == by_id_.end()) {
        end = State::missing;
        last = at;
        break;
      }
      at = found->second;
    }
    for (std::size_t k = path.size(); k-- > 0; ++above) {
      state_[path[k]] = end;
      last_[path[k]] = last;
      above_[path[k]] = above;
    }
    return end == State::cycle     ? Ends::in_cycle
           : end == State::missing ? Ends::at_missing
                                   : Ends::at_root;
  }
  // The clip whose parent is missing, at the end of a chain that ends so.
  std::size_t last(std::size_t from) const { return last_[from]; }
  // How many clips stand above a walked clip on a chain that ends (a missing parent not
  // counted).
  std::size_t parents_above(std::size_t from) const { return above_[from]; }

 private:
  enum class State : std::uint8_t { unknown, walking, root, cycle, missing };
  std::span<const Clip> clips_;
  std::map<ClipId, std::size_t> by_id_;
  std::vector<State> state_;
  std::vector<std::size_t> last_;
  std::vector<std::size_t> above_;
};

std::string secs1(double us) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", us / 1e6);
  return buf;
}

}  // namespace

const rec::RecordDesc& describe(const ValidationReport*) {
  using T = ValidationReport;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::valid>("valid", rec::required, "True when there are no errors."),
      rec::field<&T::errors>("errors", rec::required, "Problems that must be fixed."),
      rec::field<&T::warnings>("warnings", rec::required, "Things worth a look."),
  };
  static constexpr rec::RecordDesc desc{"ValidationReport", fields, "What a project check found.",
                                        "qm_core::model::project::ValidationReport"};
  return desc;
}

std::expected<void, CoreError> zoom_times_check(std::span<const zoom::ZoomBlock> zooms) {
  const std::int64_t longest = time::longest_timeline.us;
  const auto outside = [&](Time t) { return t.us > longest || t.us < -longest; };
  for (const auto& z : zooms)
    if (outside(z.range.start) || outside(z.range.end))
      return invalid("a zoom block reaches more than " + std::to_string(longest / 3'600'000'000) +
                     " hours from 0:00, past the longest a timeline may run");
  return {};
}

std::expected<void, CoreError> zoom_blocks_check(std::span<const zoom::ZoomBlock> zooms) {
  if (auto r = zoom_times_check(zooms); !r) return r;
  std::vector<const zoom::ZoomBlock*> sorted;
  for (const auto& z : zooms) sorted.push_back(&z);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto* a, const auto* b) { return a->range.start < b->range.start; });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const auto& a = sorted[i - 1]->range;
    const auto& b = sorted[i]->range;
    if (a.start < b.end && b.start < a.end) return invalid("zoom blocks can't overlap");
  }
  return {};
}

void dedup_strings(std::vector<std::string>& list) {
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

namespace {

// A clip as the person knows it: its label, else its text, else its media file's name; its id
// when it has none of them.
std::string clip_name(const Clip& c, const clip::MediaIndex& media) {
  namespace utf8 = qm_core::text::utf8;
  std::string name;
  if (c.label) name = std::string(utf8::trim_white_space(*c.label));
  if (name.empty() && c.content)
    if (const auto* text = std::get_if<clip::ClipContent::Text>(&*c.content))
      for (const std::string_view word : utf8::split_white_space(text->text))
        name += (name.empty() ? "" : " ") + std::string(word);
  if (name.empty() && c.media_id)
    if (const auto* m = media.find(*c.media_id)) name = m->path.substr(m->path.rfind('/') + 1);
  if (name.empty()) return id_text(c.id);
  if (utf8::char_count(name) > 48) name = std::string(utf8::first_chars(name, 48)) + "…";
  return "“" + name + "”";
}

// Two clips named for a message; two of one name are told apart by their ids.
std::string two_clips(const Clip& a, const Clip& b, const clip::MediaIndex& media) {
  std::string na = clip_name(a, media), nb = clip_name(b, media);
  if (na == nb && na.starts_with("“")) {
    na += " (" + id_text(a.id) + ")";
    nb += " (" + id_text(b.id) + ")";
  }
  return na + " and " + nb;
}

// The first overlap or repeated id, walking the lanes in order; a repeat is told once the lane
// where it is met has been walked.
std::expected<void, CoreError> lanes_check(std::span<const Clip> clips,
                                           const clip::MediaIndex& media, bool sorted,
                                           bool repeats) {
  const std::vector<const Clip*> order = in_lane_order(clips, sorted);
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  const std::size_t repeat = repeats ? first_repeat(order).value_or(none) : none;
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from + 1;
    while (to < order.size() && same_lane(*order[from], *order[to])) ++to;
    for (std::size_t i = from + 1; i < to; ++i)
      if (order[i]->start.us < end_of(*order[i - 1]))
        return invalid("clips " + two_clips(*order[i - 1], *order[i], media) +
                       " would overlap on the same lane");
    if (repeat < to) return invalid("clip id " + id_text(order[repeat]->id) + " is used twice");
    from = to;
  }
  return {};
}

}  // namespace

std::expected<void, CoreError> check_after_edit(const Project& p) {
  const std::span<const Clip> clips = p.timeline.clips;
  const clip::MediaIndex media(p.media);
  // One walk over the clips (large records) also tells whether any id repeats, whether they
  // already stand in lane order and, if so, whether neighbours on a lane overlap; only then are
  // the lanes walked again to find the first problem.
  IdsMet met(clips.size());
  bool repeats = false;
  bool sorted = true;
  bool overlaps = false;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (auto r = clip::check(media, clips[i]); !r) return r;
    if (!repeats) repeats = !met.note(clips, i);
    if (i == 0 || !sorted) continue;
    sorted = !lane_less(clips[i], clips[i - 1]);
    if (!overlaps && same_lane(clips[i - 1], clips[i]))
      overlaps = clips[i].start.us < end_of(clips[i - 1]);
  }
  if (!sorted || repeats || overlaps)
    if (auto r = lanes_check(clips, media, sorted, repeats); !r) return r;

  if (auto r = zoom_blocks_check(p.timeline.zooms); !r) return r;
  if (auto r = play_area_check(p); !r) return r;
  if (p.timeline.shorts.empty()) return {};  // the duration walks every clip
  const Time end = p.timeline.duration();
  for (const auto& s : p.timeline.shorts)
    if (auto r = shorts::check(s, end); !r) return r;
  return {};
}

std::expected<void, CoreError> check_after_clip_edit(const Project& p,
                                                     std::span<const Clip* const> now, bool added) {
  // The play area and the shorts are checked against the timeline's length, which moves with
  // any clip.
  if (p.timeline.play_area || !p.timeline.shorts.empty()) return check_after_edit(p);
  const std::span<const Clip> clips = p.timeline.clips;
  const auto written_order = [](const Clip& a, const Clip& b) {
    if (a.track != b.track) return a.track < b.track;
    if (a.lane_index != b.lane_index) return a.lane_index < b.lane_index;
    if (a.start != b.start) return a.start < b.start;
    return a.id < b.id;
  };
  // Only a clip that uses media needs the project's index of it.
  std::optional<clip::MediaIndex> media;
  const clip::MediaIndex no_media{std::span<const media::MediaRef>()};
  for (const Clip* c : now) {
    const auto it = std::lower_bound(clips.begin(), clips.end(), *c, written_order);
    if (it == clips.end() || it->id != c->id) return check_after_edit(p);
    const auto i = static_cast<std::size_t>(it - clips.begin());
    const bool uses_media = it->media_id || it->skeleton;
    if (uses_media && !media) media.emplace(p.media);
    if (!clip::check(uses_media ? *media : no_media, *it)) return check_after_edit(p);
    // Nothing else moved, so only this clip's neighbours can now be out of order or overlap it.
    for (std::size_t j : {i, i + 1}) {
      if (j == 0 || j >= clips.size()) continue;
      const Clip& a = clips[j - 1];
      const Clip& b = clips[j];
      if (lane_less(b, a) || (same_lane(a, b) && b.start.us < end_of(a)))
        return check_after_edit(p);
    }
  }
  if (!added) return {};
  // Ids: a clip that came in may carry one the timeline already has. Where the ids are counted
  // as they are written, the count tells; else every id is looked at.
  const auto repeated = p.timeline.clip_hints.ids_repeated();
  if (repeated ? *repeated > 0 : has_repeat(clips)) return check_after_edit(p);
  return {};
}

std::expected<void, CoreError> check_times(const Project& p) {
  const clip::MediaIndex media(p.media);
  for (const Clip& c : p.timeline.clips)
    if (auto r = clip::check_times(media, c); !r) return r;
  return zoom_times_check(p.timeline.zooms);
}

ValidationReport validate(const Project& p) {
  ValidationReport report;
  auto& errors = report.errors;
  auto& warnings = report.warnings;
  const auto& clips = p.timeline.clips;

  std::set<MediaId> media_ids;
  for (const auto& m : p.media)
    if (!media_ids.insert(m.id).second)
      errors.push_back("media id " + m.id.to_string() + " is used twice");

  ParentChains chains(clips);
  const clip::MediaIndex media(p.media);

  IdsMet clip_ids(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    const auto id = [&c] { return id_text(c.id); };
    if (!clip_ids.note(std::span<const Clip>(clips), i))
      errors.push_back("clip id " + id() + " is used twice");
    if (auto r = clip::check(media, c); !r) errors.push_back(r.error().message());
    // Text written by another program may break the rules the editing commands keep.
    if (const auto* text = c.content ? std::get_if<clip::TextContent>(&*c.content) : nullptr)
      for (const auto& r :
           {clip::check_text_words(*text), clip::check_stored_text_colour(text->color),
            clip::check_text_size(text->size), clip::check_text_weight(text->weight)})
        if (!r) errors.push_back("clip " + id() + ": " + r.error().message());
    for (const auto& k : c.keyframes)
      if (k.time.us < 0 || k.time > c.duration)
        errors.push_back("clip " + id() + " has a keyframe outside its duration");
    if (!c.parent) continue;
    const ParentChains::Ends ends = chains.walk(i);
    if (ends == ParentChains::Ends::in_cycle) {
      errors.push_back("clip " + id() + " has a parenting cycle");
      continue;
    }
    if (ends == ParentChains::Ends::at_missing)
      errors.push_back("clip " + id() + " references missing parent " +
                       id_text(*clips[chains.last(i)].parent));
    // Placement follows no more parents than this, so the layer would not move with its chain.
    if (chains.parents_above(i) > most_parents_above)
      errors.push_back("clip " + id() + " has more than " + std::to_string(most_parents_above) +
                       " parents above it; a layer moves with at most " +
                       std::to_string(most_parents_above));
  }

  const std::vector<const Clip*> order = in_lane_order(clips);
  for (std::size_t i = 1; i < order.size(); ++i)
    if (same_lane(*order[i - 1], *order[i]) && order[i]->start.us < end_of(*order[i - 1]))
      errors.push_back("clips " + id_text(order[i - 1]->id) + " and " + id_text(order[i]->id) +
                       " overlap on the same lane");

  std::vector<timeline::LaneKey> seen;
  for (const auto& key : p.timeline.stack) {
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      warnings.push_back("duplicate stack lane " + lane_text(key));
    seen.push_back(key);
    const bool used = std::any_of(clips.begin(), clips.end(), [&](const Clip& c) {
      return c.track == key.track && c.lane_index == key.lane_index;
    });
    if (!used && !(key.track == TrackKind::Screen && key.lane_index == 0))
      warnings.push_back("stack lane " + lane_text(key) + " has no clips");
  }

  if (auto r = zoom_blocks_check(p.timeline.zooms); !r) errors.push_back(r.error().message());
  if (auto r = play_area_check(p); !r) errors.push_back(r.error().message());
  const Time end = p.timeline.duration();
  for (const auto& s : p.timeline.shorts)
    if (auto r = shorts::check(s, end); !r) {
      errors.push_back(r.error().message());
      break;
    }

  std::int64_t visual_end = 0;
  std::int64_t audio_end = 0;
  for (const Clip& c : clips) {
    if (model::timeline::is_sound_track(c.track))
      audio_end = std::max(audio_end, end_of(c));
    else if (c.track != TrackKind::Effects)
      visual_end = std::max(visual_end, end_of(c));
  }
  if (visual_end > 0 && audio_end > visual_end && audio_end - visual_end > 500'000) {
    const double over = static_cast<double>(audio_end) - static_cast<double>(visual_end);
    warnings.push_back("audio extends " + secs1(over) + "s past the last visual clip (" +
                       secs1(static_cast<double>(audio_end)) + "s vs " +
                       secs1(static_cast<double>(visual_end)) +
                       "s) — trim audio or extend visuals to avoid a black tail");
  }

  std::sort(errors.begin(), errors.end());
  dedup_strings(errors);
  std::sort(warnings.begin(), warnings.end());
  dedup_strings(warnings);
  report.valid = errors.empty();
  return report;
}

}  // namespace project

namespace clip {

namespace {

// The last source microsecond the clip reaches, saturated to the 64-bit range.
std::int64_t source_end(const Clip& c) {
  if (c.kind == ClipKind::FreezeFrame) return c.source_in.us;
  const double mapped = timing::source_offset(c.time_map(), static_cast<double>(c.duration.us));
  if (std::isnan(mapped)) return c.source_in.us;
  return time::round_saturating(static_cast<double>(c.source_in.us) + mapped);
}

std::unexpected<edit::CoreError> invalid(std::string reason) {
  return std::unexpected(edit::CoreError::invalid(std::move(reason)));
}

}  // namespace

MediaIndex::MediaIndex(std::span<const media::MediaRef> media) {
  by_id_.reserve(media.size());
  for (const auto& m : media) by_id_.push_back(&m);
  std::stable_sort(by_id_.begin(), by_id_.end(),
                   [](const auto* a, const auto* b) { return a->id < b->id; });
}

const media::MediaRef* MediaIndex::find(const MediaId& id) const {
  const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), id,
                                   [](const auto* m, const MediaId& v) { return m->id < v; });
  return it != by_id_.end() && (*it)->id == id ? *it : nullptr;
}

std::expected<void, edit::CoreError> check(std::span<const media::MediaRef> media, const Clip& c) {
  return check(MediaIndex(media), c);
}

std::expected<void, edit::CoreError> check_times(const MediaIndex& media, const Clip& c) {
  const Time longest = time::longest_timeline;
  const auto hours = [&] { return std::to_string(longest.us / 3'600'000'000) + " hours"; };
  if (time::saturating_add(c.start, c.duration) > longest)
    return invalid("clip " + project::clip_name(c, media) + " ends past " + hours() +
                   ", the longest a timeline may run");
  if (c.start.us < -longest.us || c.duration.us < -longest.us || c.source_in.us < -longest.us)
    return invalid("clip " + project::clip_name(c, media) + " has a time more than " + hours() +
                   " before 0:00");
  if (c.source_in > longest)
    return invalid("clip " + project::clip_name(c, media) + " starts its media more than " +
                   hours() + " in, longer than any media may run");
  for (const auto& k : c.keyframes)
    if (k.time > longest || k.time.us < -longest.us)
      return invalid("clip " + project::clip_name(c, media) + " has a keyframe more than " +
                     hours() + " from its start");
  return {};
}

std::expected<void, edit::CoreError> check(const MediaIndex& media, const Clip& c) {
  if (c.skeleton) {
    if (auto r = skeleton::check(*c.skeleton, c.duration); !r) return r;
    const media::MediaRef* m = c.media_id ? media.find(*c.media_id) : nullptr;
    if (c.kind != ClipKind::Image || !m || m->kind != media::MediaKind::image)
      return invalid("Native skeleton requires a still-image overlay");
  }
  const auto id = [&c] { return c.id.to_string(); };
  if (c.duration.us < 1) return invalid("clip " + id() + " must have a positive length");
  if (c.start.us < 0) return invalid("clip " + id() + " starts before 0:00");
  if (auto r = check_times(media, c); !r) return r;
  if (!belongs_on(c.kind, c.track)) return invalid(kind_not_on_track_text(c.kind, c.track));
  if (c.media_id) {
    const media::MediaRef* m = media.find(*c.media_id);
    if (!m) return std::unexpected(edit::CoreError::not_found("media", *c.media_id));
    if (m->duration) {
      const std::int64_t allowed = time::saturating_add(m->duration->us, 1000);
      const bool fails = c.kind == ClipKind::Overlay || c.looped
                             ? c.source_in.us < 0
                             : c.source_in.us < 0 || (source_end(c) > allowed && !c.play_once);
      if (fails) return invalid("clip " + id() + " uses more of its media than exists");
    }
  }
  return {};
}

}  // namespace clip

namespace shorts {

std::expected<void, edit::CoreError> check(const Short& s, Time timeline_end) {
  const auto invalid = [](const char* reason) {
    return std::unexpected(edit::CoreError::invalid(reason));
  };
  if (s.pieces.empty()) return invalid("a short needs at least one piece");
  if (s.pieces.size() > 32) return invalid("a short takes at most 32 pieces");
  __int128 total = 0;
  for (const ShortPiece& piece : s.pieces) {
    if (piece.range.start.us < 0 || piece.range.end > timeline_end)
      return invalid("a piece must sit within the timeline");
    const __int128 length = static_cast<__int128>(piece.range.end.us) - piece.range.start.us;
    if (length < 200'000) return invalid("a piece must be at least 0.2 s");
    total += length;
  }
  if (total <= 999'999) return invalid("a short must be at least 1 s");
  return {};
}

}  // namespace shorts

}  // namespace qm_core::model
