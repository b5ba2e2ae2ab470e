// The edit commands, declared once: number, name, argument record and undo label, in the
// fixed order that the command envelope, its dispatch, its labels and its schema list share.
// Everything indexed by command expands QM_COMMANDS; nothing else lists the commands.
#pragma once

#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/captions/caption_edit.hpp"
#include "qm/core/commands/captions/caption_lines.hpp"
#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/commands/captions/fillers_remove.hpp"
#include "qm/core/commands/captions/speech_cleanup.hpp"
#include "qm/core/commands/captions/speech_move.hpp"
#include "qm/core/commands/captions/speech_restore.hpp"
#include "qm/core/commands/captions/transcript_set.hpp"
#include "qm/core/commands/captions/transcript_word_set.hpp"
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
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/lane/lane_set_locked.hpp"
#include "qm/core/commands/lane/lane_set_mix.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/marker/marker_modify.hpp"
#include "qm/core/commands/media/media_folders.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/commands/media/media_relink.hpp"
#include "qm/core/commands/media/media_remove.hpp"
#include "qm/core/commands/media/media_set_beats.hpp"
#include "qm/core/commands/media/media_set_faces.hpp"
#include "qm/core/commands/media/media_set_matte.hpp"
#include "qm/core/commands/media/media_update_metadata.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/rec/forms.hpp"

// Argument records whose modules are not in yet: empty stand-ins of the same names, so that
// the list keeps its places. Each goes when its module lands.
namespace qm_core::commands::pending {

// Defines an empty record and its describe overload from one name. Each use makes a distinct type,
// so code that picks by argument type can still tell the commands apart although the bodies are
// alike. The pointer parameter of describe only selects the overload and is never read, so a typed
// null pointer will do. The description is a static inside an inline function: the returned
// reference stays valid for the whole run, and the header can be included in many sources. The
// name is turned into text twice, once plain and once with its namespace, so the namespace written
// there must match the enclosing one.
#define QM_PENDING_RECORD(Record)                                                           \
  struct Record {                                                                         \
    bool operator==(const Record&) const = default;                                       \
  };                                                                                      \
  inline const rec::RecordDesc& describe(const Record*) {                                 \
    static constexpr rec::RecordDesc desc{#Record, {}, {}, "qm_core::commands::pending::" #Record}; \
    return desc;                                                                          \
  }
// The order of these lines carries no meaning; a command's place comes from its number in
// QM_COMMANDS. A row there names its record as pending::Record, as row 5, clip_set_follow, does
// with pending::ClipSetFollow. To swap in a real record, include its header, point the row at the
// new type and drop the line here, leaving the number as it is. Removing the line alone breaks
// every expansion that uses the record type. No semicolons are needed, since each expansion ends
// with a function body, and the macro is undefined after the last use so that it does not leak to
// includers.
QM_PENDING_RECORD(ClipSetFollow)
QM_PENDING_RECORD(ClipSetBlurRamp)
QM_PENDING_RECORD(ClipSetFocus)
QM_PENDING_RECORD(ClipFocusPull)
QM_PENDING_RECORD(ClipFocusBakeFollow)
QM_PENDING_RECORD(ProjectRepair)
QM_PENDING_RECORD(ClipMove)
QM_PENDING_RECORD(ClipRippleDelete)
QM_PENDING_RECORD(ClipMergeAudio)
QM_PENDING_RECORD(ClipModify)
QM_PENDING_RECORD(ClipPasteProperties)
QM_PENDING_RECORD(ClipReplaceMedia)
QM_PENDING_RECORD(ClipSetEffectsOff)
QM_PENDING_RECORD(ClipSetVolume)
QM_PENDING_RECORD(ClipSetMuted)
QM_PENDING_RECORD(ClipSetLoop)
QM_PENDING_RECORD(ClipSetFades)
QM_PENDING_RECORD(ClipSetDuck)
QM_PENDING_RECORD(ClipSetDenoise)
QM_PENDING_RECORD(ClipSetDevice)
QM_PENDING_RECORD(ClipSetAnimation)
QM_PENDING_RECORD(ClipSetPitch)
QM_PENDING_RECORD(TransitionEffectAdd)
QM_PENDING_RECORD(TransitionEffectRemove)
QM_PENDING_RECORD(TransitionEffectEdit)
QM_PENDING_RECORD(ClipEffectAdd)
QM_PENDING_RECORD(ClipEffectRemove)
QM_PENDING_RECORD(ClipEffectEdit)
QM_PENDING_RECORD(ClipGroupCreate)
QM_PENDING_RECORD(ClipGroupAdd)
QM_PENDING_RECORD(ClipGroupLeave)
QM_PENDING_RECORD(ClipUngroup)
QM_PENDING_RECORD(ClipGroupRename)
QM_PENDING_RECORD(ClipGroupScaleContents)
QM_PENDING_RECORD(ClipGroupDepth)
QM_PENDING_RECORD(ClipGroupSetMotion)
QM_PENDING_RECORD(ClipGroupKeyframes)
QM_PENDING_RECORD(ClipGroupInOut)
QM_PENDING_RECORD(ClipGroupSetMask)
QM_PENDING_RECORD(ClipGroupSetMasks)
QM_PENDING_RECORD(ClipGroupMulticam)
QM_PENDING_RECORD(MulticamSwitch)
QM_PENDING_RECORD(ClipSetBloom)
QM_PENDING_RECORD(ClipSetMaterial)
QM_PENDING_RECORD(ClipGroupTrim)
QM_PENDING_RECORD(ClipGroupSyncCopies)
QM_PENDING_RECORD(ClipGroupInsert)
QM_PENDING_RECORD(ClipLink)
QM_PENDING_RECORD(ClipUnlink)
QM_PENDING_RECORD(RecipeAdd)
QM_PENDING_RECORD(PresetApply)
QM_PENDING_RECORD(PresetVariablesSet)
QM_PENDING_RECORD(ShotGrazeTour)
QM_PENDING_RECORD(ClipMediaShot)
QM_PENDING_RECORD(ProjectSetBackground)
QM_PENDING_RECORD(ProjectSetAspect)
QM_PENDING_RECORD(ProjectReformat)
QM_PENDING_RECORD(ProjectSetBackdrop)
QM_PENDING_RECORD(ProjectSetMotionBlur)
QM_PENDING_RECORD(ProjectSetPresentation)
QM_PENDING_RECORD(ProjectSetTemplateUse)
QM_PENDING_RECORD(ProjectSetBrand)
QM_PENDING_RECORD(ProjectSetSafeZone)
QM_PENDING_RECORD(ProjectSetCover)
QM_PENDING_RECORD(ProjectSetWatermark)
QM_PENDING_RECORD(ProjectNoteAdd)
QM_PENDING_RECORD(ProjectNoteEdit)
QM_PENDING_RECORD(ProjectNoteRemove)
QM_PENDING_RECORD(ShortAdd)
QM_PENDING_RECORD(ShortModify)
QM_PENDING_RECORD(ShortDelete)
QM_PENDING_RECORD(ShortDuplicate)
QM_PENDING_RECORD(ShortPieceAdd)
QM_PENDING_RECORD(ShortPieceModify)
QM_PENDING_RECORD(ShortPieceSplit)
QM_PENDING_RECORD(ShortPieceRemove)
QM_PENDING_RECORD(ShortPiecesReorder)
QM_PENDING_RECORD(ShortsFromMarkers)
#undef QM_PENDING_RECORD

}  // namespace qm_core::commands::pending

// X(number, name, Record, label): Record is named from qm_core::commands.
#define QM_COMMANDS(X) \
  X(0, clip_set_skeleton, clip::skeleton::ClipSetSkeleton, "Set skeleton") \
  X(1, bone_pose, clip::skeleton::BonePose, "Pose bone") \
  X(2, bone_ik, clip::skeleton::BoneIk, "Pose IK chain") \
  X(3, skeleton_bind, clip::skeleton::SkeletonBind, "Bind mesh") \
  X(4, clip_set_pivot, clip::clip_set_pivot::ClipSetPivot, "Move pivot") \
  X(5, clip_set_follow, pending::ClipSetFollow, "Follow a target") \
  X(6, clip_set_blur_ramp, pending::ClipSetBlurRamp, "Blur ramp") \
  X(7, clip_set_focus, pending::ClipSetFocus, "Focus") \
  X(8, clip_focus_pull, pending::ClipFocusPull, "Pull focus") \
  X(9, clip_focus_bake_follow, pending::ClipFocusBakeFollow, "Make focus keys") \
  X(10, focus_layer_add, clip::focus_layer::FocusLayerAdd, "Add focus layer") \
  X(11, motion_path_set, clip::path_anim::MotionPathSet, "Motion path") \
  X(12, shape_trim_set, clip::path_anim::ShapeTrimSet, "Trim path") \
  X(13, shape_draw_on_apply, clip::path_anim::ShapeDrawOnApply, "Draw on") \
  X(14, text_path_set, clip::path_anim::TextPathSet, "Text on a path") \
  X(15, clips_nudge, clip::clips_nudge::ClipsNudge, "Move layers") \
  X(16, project_repair, pending::ProjectRepair, "Repair timeline lanes") \
  X(17, media_import, media::media_import::MediaImport, "Import media") \
  X(18, media_remove, media::media_remove::MediaRemove, "Remove unused media") \
  X(19, media_set_matte, media::media_set_matte::MediaSetMatte, "Remove background") \
  X(20, media_set_faces, media::media_set_faces::MediaSetFaces, "Follow face") \
  X(21, media_set_beats, media::media_set_beats::MediaSetBeats, "Find beats") \
  X(22, media_update_metadata, media::media_update_metadata::MediaUpdateMetadata, "Update media") \
  X(23, media_relink, media::media_relink::MediaRelink, "Relink media") \
  X(24, media_move, media::media_folders::MediaMove, "Move to folder") \
  X(25, folder_create, media::media_folders::FolderCreate, "New folder") \
  X(26, folder_rename, media::media_folders::FolderRename, "Rename folder") \
  X(27, folder_delete, media::media_folders::FolderDelete, "Delete folder") \
  X(28, clip_add_from_media, clip::clip_add_from_media::ClipAddFromMedia, "Add clip") \
  X(29, clip_move, pending::ClipMove, "Move clips") \
  X(30, clip_trim, clip::clip_trim::ClipTrim, "Trim clip") \
  X(31, clip_split, clip::clip_split::ClipSplit, "Split clip") \
  X(32, clip_delete, clip::clip_delete::ClipDelete, "Delete clips") \
  X(33, clip_ripple_delete, pending::ClipRippleDelete, "Ripple delete") \
  X(34, clip_duplicate, clip::clip_duplicate::ClipDuplicate, "Duplicate") \
  X(35, clip_extract_audio, clip::clip_extract_audio::ClipExtractAudio, "Extract audio") \
  X(36, clip_merge_audio, pending::ClipMergeAudio, "Put audio back") \
  X(37, clip_modify, pending::ClipModify, "Change clip") \
  X(38, clip_paste_properties, pending::ClipPasteProperties, "Paste properties") \
  X(39, clip_replace_media, pending::ClipReplaceMedia, "Replace with media") \
  X(40, clip_set_motion_blur, clip::clip_set_motion_blur::ClipSetMotionBlur, "Motion blur") \
  X(41, clip_set_speed, clip::clip_set_speed::ClipSetSpeed, "Change speed") \
  X(42, clip_set_slow_motion, clip::clip_set_speed::ClipSetSlowMotion, "Slow motion") \
  X(43, clip_set_stabilize, clip::clip_set_speed::ClipSetStabilize, "Stabilize") \
  X(44, magnifier_add, clip::magnifier::MagnifierAdd, "Add magnifier") \
  X(45, magnifier_set, clip::magnifier::MagnifierSet, "Magnifier") \
  X(46, clip_set_privacy, clip::clip_set_privacy::ClipSetPrivacy, "Privacy blur") \
  X(47, clip_set_effects_off, pending::ClipSetEffectsOff, "Effects off") \
  X(48, clip_set_lens_correction, clip::clip_set_speed::ClipSetLensCorrection, "Lens correction") \
  X(49, clip_set_enhance, clip::clip_set_speed::ClipSetEnhance, "Enhance") \
  X(50, clip_set_speed_curve, clip::clip_set_speed_curve::ClipSetSpeedCurve, "Speed curve") \
  X(51, clip_arrange, clip::clip_arrange::ClipArrange, "Arrange") \
  X(52, lane_stack_set, clip::clip_arrange::LaneStackSet, "Reorder layers") \
  X(53, clip_set_volume, pending::ClipSetVolume, "Change volume") \
  X(54, clip_set_muted, pending::ClipSetMuted, "Mute clips") \
  X(55, clip_set_loop, pending::ClipSetLoop, "Loop clips") \
  X(56, clip_set_parent, clip::clip_set_parent::ClipSetParent, "Link layers") \
  X(57, clip_set_fades, pending::ClipSetFades, "Change fades") \
  X(58, clip_set_lut, clip::clip_set_lut::ClipSetLut, "Change LUT") \
  X(59, clip_set_color_key, clip::clip_set_lut::ClipSetColorKey, "Change selection") \
  X(60, color_layer_add, clip::clip_set_lut::ColorLayerAdd, "Add color layer") \
  X(61, film_layer_add, clip::film_layer::FilmLayerAdd, "Add film look") \
  X(62, film_layer_set, clip::film_layer::FilmLayerSet, "Film look") \
  X(63, clip_effect_apply, clip::clip_effects::ClipEffectApply, "Add effect") \
  X(64, clip_effect_update, clip::clip_effects::ClipEffectUpdate, "Effect") \
  X(65, clip_effect_clear, clip::clip_effects::ClipEffectClear, "Remove effect") \
  X(66, clip_set_retouch, clip::clip_effects::ClipSetRetouch, "Retouch") \
  X(67, effect_layer_add, clip::effect_layer::EffectLayerAdd, "Add effect") \
  X(68, effect_layer_set, clip::effect_layer::EffectLayerSet, "Effect") \
  X(69, clip_set_duck, pending::ClipSetDuck, "Change ducking") \
  X(70, clip_set_denoise, pending::ClipSetDenoise, "Remove noise") \
  X(71, clip_set_device, pending::ClipSetDevice, "Device frame") \
  X(72, clip_set_animation, pending::ClipSetAnimation, "Animation") \
  X(73, clip_set_mask, clip::clip_set_mask::ClipSetMask, "Text as mask") \
  X(74, clip_set_masks, clip::clip_set_masks::ClipSetMasks, "Mask") \
  X(75, clip_set_pitch, pending::ClipSetPitch, "Change pitch") \
  X(76, clip_set_balance, clip::clip_sound::ClipSetBalance, "Change balance") \
  X(77, clip_set_voice, clip::clip_sound::ClipSetVoice, "Change voice sound") \
  X(78, clip_set_space, clip::clip_sound::ClipSetSpace, "Change reverb") \
  X(79, clip_set_crossfade, clip::clip_sound::ClipSetCrossfade, "Change crossfade") \
  X(80, clip_set_transition, clip::clip_set_transition::ClipSetTransition, "Transition") \
  X(81, transition_effect_add, pending::TransitionEffectAdd, "Add transition effect") \
  X(82, transition_effect_remove, pending::TransitionEffectRemove, "Remove transition effect") \
  X(83, transition_effect_edit, pending::TransitionEffectEdit, "Edit transition effect") \
  X(84, clip_effect_add, pending::ClipEffectAdd, "Add clip effect") \
  X(85, clip_effect_remove, pending::ClipEffectRemove, "Remove clip effect") \
  X(86, clip_effect_edit, pending::ClipEffectEdit, "Edit clip effect") \
  X(87, clip_freeze_frame, clip::clip_freeze_frame::ClipFreezeFrame, "Freeze frame") \
  X(88, clip_group_create, pending::ClipGroupCreate, "Group layers") \
  X(89, clip_group_add, pending::ClipGroupAdd, "Add to group") \
  X(90, clip_group_leave, pending::ClipGroupLeave, "Take out of group") \
  X(91, clip_ungroup, pending::ClipUngroup, "Ungroup") \
  X(92, clip_group_rename, pending::ClipGroupRename, "Rename group") \
  X(93, clip_group_scale_contents, pending::ClipGroupScaleContents, "Scale what's inside") \
  X(94, clip_group_depth, pending::ClipGroupDepth, "Spread in depth") \
  X(95, camera_move_add, clip::camera_move::CameraMoveAdd, "Add camera move") \
  X(96, clip_group_layout, clip::group_layout::ClipGroupLayout, "Auto layout") \
  X(97, clip_group_set_motion, pending::ClipGroupSetMotion, "Move group") \
  X(98, clip_group_keyframes, pending::ClipGroupKeyframes, "Animate group") \
  X(99, clip_group_in_out, pending::ClipGroupInOut, "In & Out") \
  X(100, clip_group_set_mask, pending::ClipGroupSetMask, "Group mask") \
  X(101, clip_group_set_masks, pending::ClipGroupSetMasks, "Group mask") \
  X(102, clip_group_multicam, pending::ClipGroupMulticam, "Multicam") \
  X(103, multicam_switch, pending::MulticamSwitch, "Switch angle") \
  X(104, clip_set_bloom, pending::ClipSetBloom, "Bloom") \
  X(105, clip_set_material, pending::ClipSetMaterial, "Material") \
  X(106, clip_group_trim, pending::ClipGroupTrim, "Change group length") \
  X(107, clip_group_sync_copies, pending::ClipGroupSyncCopies, "Apply to all copies") \
  X(108, clip_set_pin, clip::group_layout::ClipSetPin, "Pin to canvas") \
  X(109, clip_set_sizing, clip::group_layout::ClipSetSizing, "Set layer size") \
  X(110, clip_group_insert, pending::ClipGroupInsert, "Add saved group") \
  X(111, clip_link, pending::ClipLink, "Link clips") \
  X(112, clip_unlink, pending::ClipUnlink, "Unlink clips") \
  X(113, clip_add_text, clip::clip_add_content::ClipAddText, "Add text") \
  X(114, clip_add_shape, clip::clip_add_content::ClipAddShape, "Add shape") \
  X(115, clip_add_icon, clip::icon_layer::ClipAddIcon, "Add icon") \
  X(116, clip_add_sticker, clip::sticker_layer::ClipAddSticker, "Add sticker") \
  X(117, clip_add_emoji, clip::emoji_layer::ClipAddEmoji, "Add emoji") \
  X(118, clip_set_emoji, clip::emoji_layer::ClipSetEmoji, "Change emoji") \
  X(119, clip_add_line, clip::sticker_layer::ClipAddLine, "Add line") \
  X(120, clip_add_generator, clip::clip_add_content::ClipAddGenerator, "Add generator") \
  X(121, clip_add_camera, clip::clip_add_content::ClipAddCamera, "Add camera") \
  X(122, clip_add_light, clip::clip_add_content::ClipAddLight, "Add light") \
  X(123, recipe_add, pending::RecipeAdd, "Add motion recipe") \
  X(124, preset_apply, pending::PresetApply, "Add preset") \
  X(125, preset_variables_set, pending::PresetVariablesSet, "Change values") \
  X(126, shot_graze_tour, pending::ShotGrazeTour, "Add graze tour") \
  X(127, keyframe_set, clip::keyframes::KeyframeSet, "Animate") \
  X(128, keyframes_retime, clip::keyframes::KeyframesRetime, "Retime animation") \
  X(129, shape_morph_set, clip::shape_morph::ShapeMorphSet, "Shape keys") \
  X(130, clip_set_expressions, clip::keyframes::ClipSetExpressions, "Set expressions") \
  X(131, clip_reset, clip::keyframes::ClipReset, "Reset layer") \
  X(132, clip_media_shot, pending::ClipMediaShot, "Media shot") \
  X(133, keyframe_add, clip::keyframes::KeyframeAdd, "Add keyframe") \
  X(134, keyframe_delete, clip::keyframes::KeyframeDelete, "Delete keyframe") \
  X(135, project_set_background, pending::ProjectSetBackground, "Change background") \
  X(136, project_set_aspect, pending::ProjectSetAspect, "Change canvas size") \
  X(137, project_reformat, pending::ProjectReformat, "Reformat canvas") \
  X(138, project_set_backdrop, pending::ProjectSetBackdrop, "Change background") \
  X(139, project_set_motion_blur, pending::ProjectSetMotionBlur, "Motion blur") \
  X(140, project_set_presentation, pending::ProjectSetPresentation, "Change cursor and keys") \
  X(141, project_set_template_use, pending::ProjectSetTemplateUse, "Record project template") \
  X(142, project_set_brand, pending::ProjectSetBrand, "Change brand") \
  X(143, project_set_safe_zone, pending::ProjectSetSafeZone, "Change safe zone") \
  X(144, project_set_cover, pending::ProjectSetCover, "Change cover") \
  X(145, project_set_watermark, pending::ProjectSetWatermark, "Change watermark") \
  X(146, project_note_add, pending::ProjectNoteAdd, "Add note") \
  X(147, project_note_edit, pending::ProjectNoteEdit, "Edit note") \
  X(148, project_note_remove, pending::ProjectNoteRemove, "Remove note") \
  X(149, timeline_remove_gaps, timeline::remove_gaps::TimelineRemoveGaps, "Remove gaps") \
  X(150, lane_set_locked, lane::lane_set_locked::LaneSetLocked, "Lock lane") \
  X(151, lane_set_effects_off, lane::lane_set_flags::LaneSetEffectsOff, "Effects off") \
  X(152, lane_set_hidden, lane::lane_set_flags::LaneSetHidden, "Hide lane") \
  X(153, lane_set_muted, lane::lane_set_flags::LaneSetMuted, "Mute lane") \
  X(154, lane_set_solo, lane::lane_set_flags::LaneSetSolo, "Solo lane") \
  X(155, lane_set_mix, lane::lane_set_mix::LaneSetMix, "Change lane mix") \
  X(156, lane_set_collapsed, lane::lane_set_flags::LaneSetCollapsed, "Collapse lane") \
  X(157, lane_rename, lane::lane_set_flags::LaneRename, "Rename layer") \
  X(158, marker_add, marker::marker_add::MarkerAdd, "Add marker") \
  X(159, marker_modify, marker::marker_modify::MarkerModify, "Edit marker") \
  X(160, marker_delete, marker::marker_delete::MarkerDelete, "Delete markers") \
  X(161, zoom_add, zoom::zoom_add::ZoomAdd, "Add zoom") \
  X(162, zoom_modify, zoom::zoom_modify::ZoomModify, "Edit zoom") \
  X(163, zoom_delete, zoom::zoom_delete::ZoomDelete, "Delete zooms") \
  X(164, zoom_split, zoom::zoom_split::ZoomSplit, "Add zoom step") \
  X(165, short_add, pending::ShortAdd, "Add short") \
  X(166, short_modify, pending::ShortModify, "Edit short") \
  X(167, short_delete, pending::ShortDelete, "Delete shorts") \
  X(168, short_duplicate, pending::ShortDuplicate, "Duplicate short") \
  X(169, short_piece_add, pending::ShortPieceAdd, "Add piece") \
  X(170, short_piece_modify, pending::ShortPieceModify, "Trim piece") \
  X(171, short_piece_split, pending::ShortPieceSplit, "Split piece") \
  X(172, short_piece_remove, pending::ShortPieceRemove, "Remove piece") \
  X(173, short_pieces_reorder, pending::ShortPiecesReorder, "Reorder pieces") \
  X(174, shorts_from_markers, pending::ShortsFromMarkers, "Shorts from markers") \
  X(175, play_area_set, timeline::play_area::PlayAreaSet, "Set play area") \
  X(176, play_area_clear, timeline::play_area::PlayAreaClear, "Clear play area") \
  X(177, timeline_set_beat, timeline::beat::TimelineSetBeat, "Set beat") \
  X(178, transcript_set, captions::transcript_set::TranscriptSet, "Set transcript") \
  X(179, transcript_word_set, captions::transcript_word_set::TranscriptWordSet, "Fix word") \
  X(180, captions_generate, captions::captions_generate::CaptionsGenerate, "Add captions") \
  X(181, caption_add, captions::caption_add::CaptionAdd, "Add caption") \
  X(182, captions_restyle, captions::caption_add::CaptionsRestyle, "Change caption style") \
  X(183, caption_edit, captions::caption_edit::CaptionEdit, "Edit caption") \
  X(184, captions_retime, captions::caption_edit::CaptionsRetime, "Retime captions") \
  X(185, caption_split, captions::caption_lines::CaptionSplit, "Split caption") \
  X(186, caption_merge, captions::caption_lines::CaptionMerge, "Join captions") \
  X(187, shapes_combine, clip::shapes_combine::ShapesCombine, "Combine shapes") \
  X(188, clip_add_code, clip::code_layer::ClipAddCode, "Add code layer") \
  X(189, code_edit, clip::code_layer::CodeEdit, "Edit code layer") \
  X(190, fillers_remove, captions::fillers_remove::FillersRemove, "Remove fillers") \
  X(191, speech_cut, captions::speech_cleanup::SpeechCut, "Cut speech") \
  X(192, speech_restore, captions::speech_restore::SpeechRestore, "Bring back words") \
  X(193, speech_move, captions::speech_move::SpeechMove, "Move words") \
  X(194, clip_slip, clip::clip_edit_trim::ClipSlip, "Slip clip") \
  X(195, clip_set_duration, clip::clip_edit_trim::ClipSetDuration, "Set duration") \
  X(196, edit_roll, clip::clip_edit_trim::EditRoll, "Roll edit") \
  X(197, edit_split_audio, clip::edit_split_audio::EditSplitAudio, "J or L cut") \
  X(198, edit_slide, clip::clip_edit_trim::EditSlide, "Slide clip") \
  X(199, prop_lock, clip::prop_lock::PropLock, "Lock properties") \
  X(200, keyframe_lock, clip::motion_tools::KeyframeLock, "Lock keyframes") \
  X(201, repeater_set, clip::motion_tools::RepeaterSet, "Repeater") \
  X(202, clip_set_matte, clip::motion_tools::ClipSetMatte, "Track matte") \
  X(203, stagger_apply, clip::motion_tools::StaggerApply, "Stagger")
