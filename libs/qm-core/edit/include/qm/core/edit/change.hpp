// One entry of the change list that an applied edit produces. Appliers never write the project:
// they answer a change list, the edit document writes it (patch::apply) and keeps it for undo,
// which writes the inverted list.
//
// An entry owns whole copies of the records it names, so that undo can put them back; the one
// exception is the clip-effect entry, which shares the immutable definitions with the project.
//
// Writing a list that the writer may note in (patch::apply) also records where each removed
// record stood and whether a changed lane had a stored state; inversion carries both, so that
// the inverted list puts the project back exactly as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/backdrop.hpp"
#include "qm/core/model/project/effects.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::edit {

namespace change {

using model::clip::Clip;
using model::marker::Marker;
using model::media::MediaRef;
using model::shorts::Short;
using model::timeline::LaneKey;
using model::timeline::LaneState;
using model::timeline::TimelineBeat;
using model::zoom::ZoomBlock;
using EffectHandle = model::project::Shared<model::project::ProjectEffect>;

struct ClipAdded {
  Clip clip{};
  std::optional<std::size_t> at{};  // where it goes back in its list; absent: appended
  bool operator==(const ClipAdded&) const = default;
};
struct ClipRemoved {
  Clip clip{};
  std::optional<std::size_t> at{};  // where it stood in its list, as noted by the writer
  bool operator==(const ClipRemoved&) const = default;
};
struct ClipChanged {
  Clip before{};
  Clip after{};  // same id as before
  bool operator==(const ClipChanged&) const = default;
};

// The lane is the after's key. A lane without a stored state counts as its default state;
// `after_stored` false (only in an inverse) takes the stored state out again.
struct LaneChanged {
  LaneState before{};
  LaneState after{};
  bool before_stored = true;  // noted by the writer
  bool after_stored = true;
  bool operator==(const LaneChanged&) const = default;
};

struct MediaAdded {
  MediaRef media{};
  std::optional<std::size_t> at{};  // where it goes back in its list; absent: appended
  bool operator==(const MediaAdded&) const = default;
};
struct MediaRemoved {
  MediaRef media{};
  std::optional<std::size_t> at{};  // where it stood in its list, as noted by the writer
  bool operator==(const MediaRemoved&) const = default;
};
struct MediaChanged {
  MediaRef before{};
  MediaRef after{};
  bool operator==(const MediaChanged&) const = default;
};

struct MarkerAdded {
  Marker marker{};
  std::optional<std::size_t> at{};  // where it goes back in its list; absent: appended
  bool operator==(const MarkerAdded&) const = default;
};
struct MarkerRemoved {
  Marker marker{};
  std::optional<std::size_t> at{};  // where it stood in its list, as noted by the writer
  bool operator==(const MarkerRemoved&) const = default;
};
struct MarkerChanged {
  Marker before{};
  Marker after{};
  bool operator==(const MarkerChanged&) const = default;
};

struct ShortAdded {
  Short short_{};
  std::optional<std::size_t> at{};  // where it goes back in its list; absent: appended
  bool operator==(const ShortAdded&) const = default;
};
struct ShortRemoved {
  Short short_{};
  std::optional<std::size_t> at{};  // where it stood in its list, as noted by the writer
  bool operator==(const ShortRemoved&) const = default;
};
struct ShortChanged {
  Short before{};
  Short after{};
  bool operator==(const ShortChanged&) const = default;
};

struct ZoomAdded {
  ZoomBlock zoom{};
  std::optional<std::size_t> at{};  // where it goes back in its list; absent: appended
  bool operator==(const ZoomAdded&) const = default;
};
struct ZoomRemoved {
  ZoomBlock zoom{};
  std::optional<std::size_t> at{};  // where it stood in its list, as noted by the writer
  bool operator==(const ZoomRemoved&) const = default;
};
struct ZoomChanged {
  ZoomBlock before{};
  ZoomBlock after{};
  bool operator==(const ZoomChanged&) const = default;
};

struct PlayAreaChanged {
  std::optional<Range> before{};
  std::optional<Range> after{};
  bool operator==(const PlayAreaChanged&) const = default;
};
struct BeatChanged {
  std::optional<TimelineBeat> before{};
  std::optional<TimelineBeat> after{};
  bool operator==(const BeatChanged&) const = default;
};
// The timeline's explicit lane order.
struct StackChanged {
  std::vector<LaneKey> before{};
  std::vector<LaneKey> after{};
  bool operator==(const StackChanged&) const = default;
};
struct BackgroundChanged {
  std::optional<std::string> before{};
  std::optional<std::string> after{};
  bool operator==(const BackgroundChanged&) const = default;
};
// The project's media folder paths.
struct FoldersChanged {
  std::vector<std::string> before{};
  std::vector<std::string> after{};
  bool operator==(const FoldersChanged&) const = default;
};
// The canvas shape.
struct AspectChanged {
  model::project::Aspect before{};
  model::project::Aspect after{};
  bool operator==(const AspectChanged&) const = default;
};
struct BackdropChanged {
  std::optional<model::project::Backdrop> before{};
  std::optional<model::project::Backdrop> after{};
  bool operator==(const BackdropChanged&) const = default;
};
// Boxed: a presentation is large and most lists hold none.
struct PresentationChanged {
  rec::Box<model::presentation::Presentation> before{};
  rec::Box<model::presentation::Presentation> after{};
  bool operator==(const PresentationChanged&) const = default;
};
// One project effect definition: only an after adds it, only a before removes it, both replace
// it. Its identity is the definition's effect id.
struct ClipEffectChanged {
  std::optional<EffectHandle> before{};
  std::optional<EffectHandle> after{};
  bool operator==(const ClipEffectChanged&) const = default;
};

}  // namespace change

using ChangeBase =
    std::variant<change::ClipAdded, change::ClipRemoved, change::ClipChanged, change::LaneChanged,
                 change::MediaAdded, change::MediaRemoved, change::MediaChanged,
                 change::MarkerAdded, change::MarkerRemoved, change::MarkerChanged,
                 change::ShortAdded, change::ShortRemoved, change::ShortChanged, change::ZoomAdded,
                 change::ZoomRemoved, change::ZoomChanged, change::PlayAreaChanged,
                 change::BeatChanged, change::StackChanged, change::BackgroundChanged,
                 change::FoldersChanged, change::AspectChanged, change::BackdropChanged,
                 change::PresentationChanged, change::ClipEffectChanged>;

// Equality is the records' own: floats by value (so a record holding NaN always differs),
// texts by bytes, effect definitions by content.
struct Change : ChangeBase {
  using ChangeBase::ChangeBase;

  friend bool operator==(const Change& a, const Change& b) {
    return static_cast<const ChangeBase&>(a) == static_cast<const ChangeBase&>(b);
  }
};

using ChangeList = std::vector<Change>;

// Builders: each appends one entry and takes the records as given; whether anything changed is
// the caller's to decide.
void push_clip_added(ChangeList& list, model::clip::Clip clip);
void push_clip_removed(ChangeList& list, model::clip::Clip clip);
void push_clip_changed(ChangeList& list, model::clip::Clip before, model::clip::Clip after);
void push_media_added(ChangeList& list, model::media::MediaRef media);
void push_media_removed(ChangeList& list, model::media::MediaRef media);
void push_media_changed(ChangeList& list, model::media::MediaRef before,
                        model::media::MediaRef after);
void push_presentation_changed(ChangeList& list, model::presentation::Presentation before,
                               model::presentation::Presentation after);
// Each present definition goes into a holder of its own.
void push_clip_effect_change(ChangeList& list, std::optional<model::project::ProjectEffect> before,
                             std::optional<model::project::ProjectEffect> after);

// The entry that takes the project back from `c`: added and removed swap, before and after swap.
Change invert_change(const Change& c);
// The list that, written after `list`, takes the project back to where it was before it: the
// inverted entries in reverse order. Definitions of the clip-effect entries stay shared.
ChangeList invert_changes(const ChangeList& list);

}  // namespace qm_core::edit
