// The typed ids of the project model: each a UUID written as a string.
#pragma once

#include <string_view>

#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/uuid.hpp"

namespace qm_core::ids {

// Makes a tag struct and an alias for each id. `ClipId` becomes `rec::Id<ClipIdTag>` with the name
// "ClipId" and the identity "qm_core::ids::ClipId", joined from two adjacent literals. The
// separate tags make each id a type of its own, though all hold a UUID.
#define QM_DEFINE_ID(Name, Text)                                         \
  struct Name##Tag {                                                     \
    static constexpr std::string_view name = #Name;                      \
    static constexpr std::string_view identity = "qm_core::ids::" #Name; \
    static constexpr std::string_view description = Text;                \
  };                                                                     \
  using Name = rec::Id<Name##Tag>;

// A new id needs a line here and a `using` in the `qm_core` block below, or it can be reached only
// as `ids::Name`. The macro is undefined afterwards, so it doesn't leak into files that include
// this header.
QM_DEFINE_ID(ClipId, "Identifies a clip. Stable across edits, so agents can hold references.")
QM_DEFINE_ID(NoteId, "Identifies a project note (what the AI remembers about a project).")
QM_DEFINE_ID(ZoomId, "Identifies a zoom block.")
QM_DEFINE_ID(GroupId, "Identifies a group of clips (a shot or preset's layers).")
QM_DEFINE_ID(MediaId, "Identifies a media file used by the project.")
QM_DEFINE_ID(PieceId, "Identifies one piece of a short.")
QM_DEFINE_ID(ShortId, "Identifies a short.")
QM_DEFINE_ID(EffectId, "Identifies a Rovuzedira Vir effect.")
QM_DEFINE_ID(MarkerId, "Identifies a marker (bookmark).")
QM_DEFINE_ID(LinkId, "Identifies a set of linked clips (they move together, each on its own row).")

#undef QM_DEFINE_ID

}  // namespace qm_core::ids

namespace qm_core {
using ids::ClipId;
using ids::EffectId;
using ids::GroupId;
using ids::LinkId;
using ids::MarkerId;
using ids::MediaId;
using ids::NoteId;
using ids::PieceId;
using ids::ShortId;
using ids::ZoomId;
}  // namespace qm_core
