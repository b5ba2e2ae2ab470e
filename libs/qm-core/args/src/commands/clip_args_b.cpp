/*
 * Gathers the second group of clip command records, from skeletons and motion paths to keyframes
 * and repeaters, into constant tables of type operations. It works as clip_args_a does: one table
 * for the records, one for helper types, each handed out as a span. The two files don't refer to
 * each other, so a caller that wants the clip commands of both has to join the spans itself. Since
 * the table names are local to each file, aux here and aux there don't clash. The order of the
 * records carries meaning, so it is not free to be sorted or grouped by header: ClipAddSticker and
 * ClipAddLine share a header yet have the emoji records between them.
 */
#include "qm/core/commands/clip_args_b.hpp"

#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/commands/clip/clip_set_mask.hpp"
#include "qm/core/commands/clip/clip_set_masks.hpp"
#include "qm/core/commands/clip/clip_set_motion_blur.hpp"
#include "qm/core/commands/clip/clip_set_parent.hpp"
#include "qm/core/commands/clip/clip_set_pivot.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_set_speed_curve.hpp"
#include "qm/core/commands/clip/clip_set_transition.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clip_split.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/code_layer.hpp"
#include "qm/core/commands/clip/edit_split_audio.hpp"
#include "qm/core/commands/clip/effect_layer.hpp"
#include "qm/core/commands/clip/emoji_layer.hpp"
#include "qm/core/commands/clip/film_layer.hpp"
#include "qm/core/commands/clip/focus_layer.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/clip/icon_layer.hpp"
#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/clip/magnifier.hpp"
#include "qm/core/commands/clip/motion_tools.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/commands/clip/prop_lock.hpp"
#include "qm/core/commands/clip/shape_morph.hpp"
#include "qm/core/commands/clip/shapes_combine.hpp"
#include "qm/core/commands/clip/skeleton.hpp"
#include "qm/core/commands/clip/sticker_layer.hpp"

namespace qm_core::commands {

namespace {

namespace c = clip;

// In the order of the command table.
constexpr const rec::TypeOps* records[] = {
    rec::ops<c::skeleton::ClipSetSkeleton>(),
    rec::ops<c::skeleton::BonePose>(),
    rec::ops<c::skeleton::BoneIk>(),
    rec::ops<c::skeleton::SkeletonBind>(),
    rec::ops<c::clip_set_pivot::ClipSetPivot>(),
    rec::ops<c::focus_layer::FocusLayerAdd>(),
    rec::ops<c::path_anim::MotionPathSet>(),
    rec::ops<c::path_anim::ShapeTrimSet>(),
    rec::ops<c::path_anim::ShapeDrawOnApply>(),
    rec::ops<c::path_anim::TextPathSet>(),
    rec::ops<c::clips_nudge::ClipsNudge>(),
    rec::ops<c::clip_trim::ClipTrim>(),
    rec::ops<c::clip_split::ClipSplit>(),
    rec::ops<c::clip_set_motion_blur::ClipSetMotionBlur>(),
    rec::ops<c::clip_set_speed::ClipSetSpeed>(),
    rec::ops<c::clip_set_speed::ClipSetSlowMotion>(),
    rec::ops<c::clip_set_speed::ClipSetStabilize>(),
    rec::ops<c::magnifier::MagnifierAdd>(),
    rec::ops<c::magnifier::MagnifierSet>(),
    rec::ops<c::clip_set_privacy::ClipSetPrivacy>(),
    rec::ops<c::clip_set_speed::ClipSetLensCorrection>(),
    rec::ops<c::clip_set_speed::ClipSetEnhance>(),
    rec::ops<c::clip_set_speed_curve::ClipSetSpeedCurve>(),
    rec::ops<c::clip_set_parent::ClipSetParent>(),
    rec::ops<c::clip_set_lut::ClipSetLut>(),
    rec::ops<c::clip_set_lut::ClipSetColorKey>(),
    rec::ops<c::clip_set_lut::ColorLayerAdd>(),
    rec::ops<c::film_layer::FilmLayerAdd>(),
    rec::ops<c::film_layer::FilmLayerSet>(),
    rec::ops<c::effect_layer::EffectLayerAdd>(),
    rec::ops<c::effect_layer::EffectLayerSet>(),
    rec::ops<c::clip_set_mask::ClipSetMask>(),
    rec::ops<c::clip_set_masks::ClipSetMasks>(),
    rec::ops<c::clip_sound::ClipSetBalance>(),
    rec::ops<c::clip_sound::ClipSetVoice>(),
    rec::ops<c::clip_sound::ClipSetSpace>(),
    rec::ops<c::clip_sound::ClipSetCrossfade>(),
    rec::ops<c::clip_set_transition::ClipSetTransition>(),
    rec::ops<c::group_layout::ClipGroupLayout>(),
    rec::ops<c::group_layout::ClipSetPin>(),
    rec::ops<c::group_layout::ClipSetSizing>(),
    rec::ops<c::icon_layer::ClipAddIcon>(),
    rec::ops<c::sticker_layer::ClipAddSticker>(),
    rec::ops<c::emoji_layer::ClipAddEmoji>(),
    rec::ops<c::emoji_layer::ClipSetEmoji>(),
    rec::ops<c::sticker_layer::ClipAddLine>(),
    rec::ops<c::keyframes::KeyframeSet>(),
    rec::ops<c::keyframes::KeyframesRetime>(),
    rec::ops<c::shape_morph::ShapeMorphSet>(),
    rec::ops<c::keyframes::ClipSetExpressions>(),
    rec::ops<c::keyframes::ClipReset>(),
    rec::ops<c::keyframes::KeyframeAdd>(),
    rec::ops<c::keyframes::KeyframeDelete>(),
    rec::ops<c::shapes_combine::ShapesCombine>(),
    rec::ops<c::code_layer::ClipAddCode>(),
    rec::ops<c::code_layer::CodeEdit>(),
    rec::ops<c::edit_split_audio::EditSplitAudio>(),
    rec::ops<c::prop_lock::PropLock>(),
    rec::ops<c::motion_tools::KeyframeLock>(),
    rec::ops<c::motion_tools::RepeaterSet>(),
    rec::ops<c::motion_tools::ClipSetMatte>(),
    rec::ops<c::motion_tools::StaggerApply>(),
};

// Choices, keys and small structures that the records above don't include, such as TrimEdge and
// Key. The aux table of command_types repeats these thirteen types in the same order, straight
// after the nine of clip_args_a, and the copies are edited separately. EmojiLook and SkinTone are
// named through emoji here and through clip::emoji_layer there, so a search for the full name
// finds only one of the two places.
constexpr const rec::TypeOps* aux[] = {
    rec::ops<c::path_anim::DrawOnStyle>(),
    rec::ops<c::clip_trim::TrimEdge>(),
    rec::ops<c::magnifier::LensShape>(),
    rec::ops<c::clip_set_speed_curve::SpeedCurveInput>(),
    rec::ops<c::clip_set_transition::SoundPick>(),
    rec::ops<emoji::EmojiLook>(),
    rec::ops<emoji::SkinTone>(),
    rec::ops<c::keyframes::Key>(),
    rec::ops<c::keyframes::ResetPart>(),
    rec::ops<c::shape_morph::ShapeKey>(),
    rec::ops<c::shapes_combine::CombineOp>(),
    rec::ops<c::motion_tools::KeyRef>(),
    rec::ops<c::motion_tools::StaggerBy>(),
};

}  // namespace

// Order is kept from the table to the span: index 0 is ClipSetSkeleton, 1 is BonePose, 4 is
// ClipSetPivot. The indexes start again at 0 here, so they can't be mixed with those of
// clip_args_a; after joining the two, the first span's length must be added.
std::span<const rec::TypeOps* const> clip_args_b() { return records; }
// Has a length of its own: an entry here doesn't belong to the record at the same index in
// clip_args_b, and the two spans must not be walked in step.
std::span<const rec::TypeOps* const> clip_args_b_aux() { return aux; }

}  // namespace qm_core::commands
