/*
 * Builds the list of argument types for the whole command list, plus a list of helper types that
 * the command list doesn't name. The first is generated from QM_COMMANDS, so it follows that list
 * by itself; the second is written by hand and doesn't. Both are constant arrays, returned as
 * spans that stay valid for the whole run.
 */
#include "qm/core/commands/command_types.hpp"

#include "qm/core/commands/command_list.hpp"

namespace qm_core::commands {

namespace {

// Turns one row of the list into one array entry: only Record is used, and the other three
// parameters are there to match the row's shape. The trailing comma separates the entries and is
// allowed after the last one. A row for ClipMove's record would become "rec::ops<...>(),".
#define QM_COMMAND_ARGS_OPS(i, name, Record, label) rec::ops<Record>(),
constexpr const rec::TypeOps* args[] = {QM_COMMANDS(QM_COMMAND_ARGS_OPS)};
#undef QM_COMMAND_ARGS_OPS

namespace c = clip;

// Not named by the command list: reached only through the arguments' fields.
constexpr const rec::TypeOps* aux[] = {
    rec::ops<clip::clip_add_content::CanvasRect>(),
    rec::ops<clip::camera_move::CameraMove>(),
    rec::ops<clip::clip_arrange::ArrangeTo>(),
    rec::ops<clip::clip_group_motion::GroupWindow>(),
    rec::ops<clip::clip_group_motion::MulticamSettings>(),
    rec::ops<clip::clip_paste_properties::PropertyPart>(),
    rec::ops<clip::clip_set_device::DeviceTilt>(),
    rec::ops<clip::clip_set_device::DeviceEntrance>(),
    rec::ops<clip::clip_set_focus::FocusSample>(),
    rec::ops<c::path_anim::DrawOnStyle>(),
    rec::ops<c::clip_trim::TrimEdge>(),
    rec::ops<c::magnifier::LensShape>(),
    rec::ops<c::clip_set_speed_curve::SpeedCurveInput>(),
    rec::ops<c::clip_set_transition::SoundPick>(),
    rec::ops<commands::clip::emoji_layer::EmojiLook>(),
    rec::ops<commands::clip::emoji_layer::SkinTone>(),
    rec::ops<c::keyframes::Key>(),
    rec::ops<c::keyframes::ResetPart>(),
    rec::ops<c::shape_morph::ShapeKey>(),
    rec::ops<c::shapes_combine::CombineOp>(),
    rec::ops<c::motion_tools::KeyRef>(),
    rec::ops<c::motion_tools::StaggerBy>(),
    rec::ops<media::media_set_faces::StillFile>(),
    rec::ops<transition::transition_effect_edit::EffectEditOp>(),
    rec::ops<transition::transition_effect_edit::effect_edit_op::Set>(),
    rec::ops<transition::transition_effect_edit::effect_edit_op::Insert>(),
    rec::ops<transition::transition_effect_edit::effect_edit_op::Remove>(),
    rec::ops<transition::transition_effect_edit::effect_edit_op::Move>(),
    rec::ops<recipe::catalog::Recipe>(),
    rec::ops<recipe::graze::Spot>(),
    rec::ops<project::project_reformat::ReformatFit>(),
    rec::ops<zoom::zoom_add::ZoomStep>(),
    rec::ops<shorts::short_add::PieceSpan>(),
    rec::ops<captions::captions_generate::CaptionPosition>(),
    rec::ops<captions::captions_generate::CaptionLook>(),
    rec::ops<captions::speech_cleanup::CutRange>(),
};

}  // namespace

// Entries come in the order of the rows in QM_COMMANDS, and a record used by two rows would appear
// twice.
std::span<const rec::TypeOps* const> command_arg_types() { return args; }
std::span<const rec::TypeOps* const> command_aux_types() { return aux; }

}  // namespace qm_core::commands
