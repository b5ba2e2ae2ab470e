/*
 * Gathers the first group of clip command records into two constant tables of type operations and
 * hands them out as spans. One table holds the records that are commands' arguments, the other the
 * helper types that go with them. Each entry comes from rec::ops for one type, so the tables hold
 * pointers and no copies of the records. Both are filled at compile time, which means there is no
 * registration step to run first and no start-up order to respect. A type left out of these lists
 * compiles without complaint but is absent from the spans.
 */
#include "qm/core/commands/clip_args_a.hpp"

#include "qm/core/commands/clip/camera_move.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_duplicate.hpp"
#include "qm/core/commands/clip/clip_edit_trim.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"
#include "qm/core/commands/clip/clip_freeze_frame.hpp"
#include "qm/core/commands/clip/clip_group.hpp"
#include "qm/core/commands/clip/clip_group_insert.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/commands/clip/clip_group_sync_copies.hpp"
#include "qm/core/commands/clip/clip_group_trim.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"
#include "qm/core/commands/clip/clip_merge_audio.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_paste_properties.hpp"
#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/commands/clip/clip_ripple_delete.hpp"
#include "qm/core/commands/clip/clip_set_animation.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"
#include "qm/core/commands/clip/clip_set_effects_off.hpp"
#include "qm/core/commands/clip/clip_set_focus.hpp"
#include "qm/core/commands/clip/clip_set_follow.hpp"

namespace qm_core::commands {

namespace {

// The array takes its length from the entries, so adding a record needs its header above and one
// line here, with no count to update. Position is visible to whoever walks the span: ClipSetFollow
// is at 0, ClipSetBlurRamp at 1 and ClipSetFocus at 2, and a line put before ClipSetFocus moves it
// and everything after it up by one. The order doesn't follow the headers: the clip_set_audio
// records stand in three places, so look for a record by its type, not beside its siblings. Append
// or insert with that in mind, and keep each type to one line.
constexpr const rec::TypeOps* args[] = {
    rec::ops<clip::clip_set_follow::ClipSetFollow>(),
    rec::ops<clip::clip_set_blur_ramp::ClipSetBlurRamp>(),
    rec::ops<clip::clip_set_focus::ClipSetFocus>(),
    rec::ops<clip::clip_set_focus::ClipFocusPull>(),
    rec::ops<clip::clip_set_focus::ClipFocusBakeFollow>(),
    rec::ops<clip::clip_add_from_media::ClipAddFromMedia>(),
    rec::ops<clip::clip_move::ClipMove>(),
    rec::ops<clip::clip_delete::ClipDelete>(),
    rec::ops<clip::clip_ripple_delete::ClipRippleDelete>(),
    rec::ops<clip::clip_duplicate::ClipDuplicate>(),
    rec::ops<clip::clip_extract_audio::ClipExtractAudio>(),
    rec::ops<clip::clip_merge_audio::ClipMergeAudio>(),
    rec::ops<clip::clip_modify::ClipModify>(),
    rec::ops<clip::clip_paste_properties::ClipPasteProperties>(),
    rec::ops<clip::clip_replace_media::ClipReplaceMedia>(),
    rec::ops<clip::clip_set_effects_off::ClipSetEffectsOff>(),
    rec::ops<clip::clip_arrange::ClipArrange>(),
    rec::ops<clip::clip_arrange::LaneStackSet>(),
    rec::ops<clip::clip_set_audio::ClipSetVolume>(),
    rec::ops<clip::clip_set_audio::ClipSetMuted>(),
    rec::ops<clip::clip_set_audio::ClipSetLoop>(),
    rec::ops<clip::clip_set_audio::ClipSetFades>(),
    rec::ops<clip::clip_effects::ClipEffectApply>(),
    rec::ops<clip::clip_effects::ClipEffectUpdate>(),
    rec::ops<clip::clip_effects::ClipEffectClear>(),
    rec::ops<clip::clip_effects::ClipSetRetouch>(),
    rec::ops<clip::clip_set_audio::ClipSetDuck>(),
    rec::ops<clip::clip_set_audio::ClipSetDenoise>(),
    rec::ops<clip::clip_set_device::ClipSetDevice>(),
    rec::ops<clip::clip_set_animation::ClipSetAnimation>(),
    rec::ops<clip::clip_set_audio::ClipSetPitch>(),
    rec::ops<clip::clip_freeze_frame::ClipFreezeFrame>(),
    rec::ops<clip::clip_group::ClipGroupCreate>(),
    rec::ops<clip::clip_group::ClipGroupAdd>(),
    rec::ops<clip::clip_group::ClipGroupLeave>(),
    rec::ops<clip::clip_group::ClipUngroup>(),
    rec::ops<clip::clip_group::ClipGroupRename>(),
    rec::ops<clip::clip_group::ClipGroupScaleContents>(),
    rec::ops<clip::clip_group::ClipGroupDepth>(),
    rec::ops<clip::camera_move::CameraMoveAdd>(),
    rec::ops<clip::clip_group_motion::ClipGroupSetMotion>(),
    rec::ops<clip::clip_group_motion::ClipGroupKeyframes>(),
    rec::ops<clip::clip_group_motion::ClipGroupInOut>(),
    rec::ops<clip::clip_group_motion::ClipGroupSetMask>(),
    rec::ops<clip::clip_group_motion::ClipGroupSetMasks>(),
    rec::ops<clip::clip_group_motion::ClipGroupMulticam>(),
    rec::ops<clip::clip_group_motion::MulticamSwitch>(),
    rec::ops<clip::clip_group_motion::ClipSetBloom>(),
    rec::ops<clip::clip_group_motion::ClipSetMaterial>(),
    rec::ops<clip::clip_group_trim::ClipGroupTrim>(),
    rec::ops<clip::clip_group_sync_copies::ClipGroupSyncCopies>(),
    rec::ops<clip::clip_group_insert::ClipGroupInsert>(),
    rec::ops<clip::clip_link::ClipLink>(),
    rec::ops<clip::clip_link::ClipUnlink>(),
    rec::ops<clip::clip_add_content::ClipAddText>(),
    rec::ops<clip::clip_add_content::ClipAddShape>(),
    rec::ops<clip::clip_add_content::ClipAddGenerator>(),
    rec::ops<clip::clip_add_content::ClipAddCamera>(),
    rec::ops<clip::clip_add_content::ClipAddLight>(),
    rec::ops<clip::clip_media_shot::ClipMediaShot>(),
    rec::ops<clip::clip_edit_trim::ClipSlip>(),
    rec::ops<clip::clip_edit_trim::ClipSetDuration>(),
    rec::ops<clip::clip_edit_trim::EditRoll>(),
    rec::ops<clip::clip_edit_trim::EditSlide>(),
};

// Helper types that are not commands themselves, such as CanvasRect and DeviceTilt; none of them
// is in args. The aux table of command_types names these nine again, in the same order, so a
// helper added or removed here has to be changed there by hand if the two are to agree.
// FocusSample is reached there through clip_set_focus instead of model::focus.
constexpr const rec::TypeOps* aux[] = {
    rec::ops<clip::clip_add_content::CanvasRect>(),
    rec::ops<clip::camera_move::CameraMove>(),
    rec::ops<clip::clip_arrange::ArrangeTo>(),
    rec::ops<clip::clip_group_motion::GroupWindow>(),
    rec::ops<clip::clip_group_motion::MulticamSettings>(),
    rec::ops<clip::clip_paste_properties::PropertyPart>(),
    rec::ops<clip::clip_set_device::DeviceTilt>(),
    rec::ops<clip::clip_set_device::DeviceEntrance>(),
    rec::ops<model::focus::FocusSample>(),
};

}  // namespace

// The span takes pointer and length from the array, which lives as long as the program, so a
// caller may keep it. Its elements are const pointers to const operations: the table can be read
// but not changed through it.
std::span<const rec::TypeOps* const> clip_args_a() { return args; }
// Kept apart from clip_args_a so that a caller can tell commands from helper types; one that needs
// both has to ask for both.
std::span<const rec::TypeOps* const> clip_args_a_aux() { return aux; }

}  // namespace qm_core::commands
