// Small projects for the edit and command tests: clips with readable ids at times in seconds,
// keyframes, media, locked lanes, edits of one clip, and the project a change list leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_test::clips {

using qm_core::ClipId;
using qm_core::GroupId;
using qm_core::LinkId;
using qm_core::MediaId;
using qm_core::Time;
using qm_core::edit::Change;
using qm_core::edit::ChangeList;
using qm_core::edit::CoreError;
using qm_core::model::animation::AnimProp;
using qm_core::model::animation::Keyframe;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using Result = std::expected<ChangeList, CoreError>;

template <class Id>
Id id_of(int n) {
  Id id{};
  id.uuid.bytes[0] = 0xC0;
  id.uuid.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}
inline ClipId cid(int n) { return id_of<ClipId>(n); }
inline MediaId mid(int n) { return id_of<MediaId>(n); }
inline LinkId lid(int n) { return id_of<LinkId>(n); }
inline GroupId gid(int n) { return id_of<GroupId>(n); }

inline Time secs(double s) {
  return Time::from_us(static_cast<std::int64_t>(std::llround(s * 1e6)));
}

inline Clip clip(int n, TrackKind track, double start, double length,
                 ClipKind kind = ClipKind::ScreenVideo, std::uint16_t lane = 0) {
  Clip c = Clip::make(kind, track, secs(start), secs(length));
  c.id = cid(n);
  c.lane_index = lane;
  return c;
}

inline Clip title(int n, double start, double length) {
  return clip(n, TrackKind::Titles, start, length, ClipKind::Title);
}

// A clip showing a file from a point of it, and a clip recorded with others under one link.
inline Clip with_media(Clip c, int media, double source_in = 0) {
  c.media_id = mid(media);
  c.source_in = secs(source_in);
  return c;
}

inline Clip linked(Clip c, int link) {
  c.link = lid(link);
  return c;
}

inline Keyframe key(AnimProp p, std::int64_t ms, float value = 0, bool locked = false) {
  Keyframe k;
  k.property = p;
  k.time = Time::from_ms(ms);
  k.value = value;
  k.locked = locked;
  return k;
}

inline MediaRef media(int n, MediaKind kind, std::optional<double> length) {
  MediaRef m;
  m.id = mid(n);
  m.kind = kind;
  m.path = "m" + std::to_string(n);
  if (length) m.duration = secs(*length);
  return m;
}

// Clips in the document's order (track, lane, start, id); the same project on every call.
inline Project project(std::vector<Clip> clips, std::vector<MediaRef> media = {}) {
  Project p = qm_core::model::project::new_project("Fixture");
  p.id = {};
  p.timeline.clips = std::move(clips);
  p.media = std::move(media);
  EXPECT_TRUE(qm_core::edit::patch::apply({}, p));
  return p;
}

inline void lock(Project& p, TrackKind track, std::uint16_t lane) {
  qm_core::model::timeline::LaneState s;
  s.key = {track, lane};
  s.locked = true;
  p.timeline.lanes.push_back(s);
}

// The project as the document would leave it after writing `list`.
inline Project applied(Project p, const ChangeList& list) {
  auto ok = qm_core::edit::patch::apply(list, p);
  EXPECT_TRUE(ok) << (ok ? "" : ok.error().message());
  return p;
}

inline const Clip& find(const Project& p, const ClipId& id) {
  for (const Clip& c : p.timeline.clips)
    if (c.id == id) return c;
  ADD_FAILURE() << "no clip " << id.to_string();
  static const Clip none;
  return none;
}

inline const qm_core::edit::change::ClipChanged& changed(const Change& c) {
  static const qm_core::edit::change::ClipChanged none;
  const auto* e = std::get_if<qm_core::edit::change::ClipChanged>(&c);
  EXPECT_NE(e, nullptr) << "not a clip change";
  return e ? *e : none;
}

// The error text of a refused edit, or "" when it succeeded.
inline std::string refusal(const Result& r) { return r ? std::string() : r.error().message(); }

}  // namespace qm_test::clips
