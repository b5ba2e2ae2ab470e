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
#include "qm/core/commands/marker/marker_add.hpp"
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
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/project/project_notes.hpp"
#include "qm/core/commands/project/project_reformat.hpp"
#include "qm/core/commands/project/project_repair.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/commands/project/project_set_backdrop.hpp"
#include "qm/core/commands/project/project_set_background.hpp"
#include "qm/core/commands/project/project_set_brand.hpp"
#include "qm/core/commands/project/project_set_motion_blur.hpp"
#include "qm/core/commands/project/project_set_presentation.hpp"
#include "qm/core/commands/project/project_set_template_use.hpp"
#include "qm/core/commands/recipe.hpp"
#include "qm/core/commands/recipe/graze.hpp"
#include "qm/core/commands/short/short_add.hpp"
#include "qm/core/commands/short/short_delete.hpp"
#include "qm/core/commands/short/short_duplicate.hpp"
#include "qm/core/commands/short/short_modify.hpp"
#include "qm/core/commands/short/short_piece_add.hpp"
#include "qm/core/commands/short/short_piece_modify.hpp"
#include "qm/core/commands/short/short_piece_remove.hpp"
#include "qm/core/commands/short/short_piece_split.hpp"
#include "qm/core/commands/short/short_pieces_reorder.hpp"
#include "qm/core/commands/short/shorts_from_markers.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"
#include "qm/core/commands/transition/clip_effect.hpp"
#include "qm/core/commands/transition/transition_effect_add.hpp"
#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/commands/transition/transition_effect_remove.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"

// X(number, name, Record, label): Record is named from qm_core::commands.
#define QM_COMMANDS(X)                                                                             \
  X(0, clip_set_skeleton, clip::skeleton::ClipSetSkeleton, "Set skeleton")                         \
  X(1, bone_pose, clip::skeleton::BonePose, "Pose bone")                                           \
  X(2, bone_ik, clip::skeleton::BoneIk, "Pose IK chain")                                           \
  X(3, skeleton_bind, clip::skeleton::SkeletonBind, "Bind mesh")                                   \
  X(4, clip_set_pivot, clip::clip_set_pivot::ClipSetPivot, "Move pivot")                           \
  X(5, clip_set_follow, clip::clip_set_follow::ClipSetFollow, "Follow a target")                   \
  X(6, clip_set_blur_ramp, clip::clip_set_blur_ramp::ClipSetBlurRamp, "Blur ramp")                 \
  X(7, clip_set_focus, clip::clip_set_focus::ClipSetFocus, "Focus")                                \
  X(8, clip_focus_pull, clip::clip_set_focus::ClipFocusPull, "Pull focus")                         \
  X(9, clip_focus_bake_follow, clip::clip_set_focus::ClipFocusBakeFollow, "Make focus keys")       \
  X(10, focus_layer_add, clip::focus_layer::FocusLayerAdd, "Add focus layer")                      \
  X(11, motion_path_set, clip::path_anim::MotionPathSet, "Motion path")                            \
  X(12, shape_trim_set, clip::path_anim::ShapeTrimSet, "Trim path")                                \
  X(13, shape_draw_on_apply, clip::path_anim::ShapeDrawOnApply, "Draw on")                         \
  X(14, text_path_set, clip::path_anim::TextPathSet, "Text on a path")                             \
  X(15, clips_nudge, clip::clips_nudge::ClipsNudge, "Move layers")                                 \
  X(16, project_repair, project::project_repair::ProjectRepair, "Repair timeline lanes")           \
  X(17, media_import, media::media_import::MediaImport, "Import media")                            \
  X(18, media_remove, media::media_remove::MediaRemove, "Remove unused media")                     \
  X(19, media_set_matte, media::media_set_matte::MediaSetMatte, "Remove background")               \
  X(20, media_set_faces, media::media_set_faces::MediaSetFaces, "Follow face")                     \
  X(21, media_set_beats, media::media_set_beats::MediaSetBeats, "Find beats")                      \
  X(22, media_update_metadata, media::media_update_metadata::MediaUpdateMetadata, "Update media")  \
  X(23, media_relink, media::media_relink::MediaRelink, "Relink media")                            \
  X(24, media_move, media::media_folders::MediaMove, "Move to folder")                             \
  X(25, folder_create, media::media_folders::FolderCreate, "New folder")                           \
  X(26, folder_rename, media::media_folders::FolderRename, "Rename folder")                        \
  X(27, folder_delete, media::media_folders::FolderDelete, "Delete folder")                        \
  X(28, clip_add_from_media, clip::clip_add_from_media::ClipAddFromMedia, "Add clip")              \
  X(29, clip_move, clip::clip_move::ClipMove, "Move clips")                                        \
  X(30, clip_trim, clip::clip_trim::ClipTrim, "Trim clip")                                         \
  X(31, clip_split, clip::clip_split::ClipSplit, "Split clip")                                     \
  X(32, clip_delete, clip::clip_delete::ClipDelete, "Delete clips")                                \
  X(33, clip_ripple_delete, clip::clip_ripple_delete::ClipRippleDelete, "Ripple delete")           \
  X(34, clip_duplicate, clip::clip_duplicate::ClipDuplicate, "Duplicate")                          \
  X(35, clip_extract_audio, clip::clip_extract_audio::ClipExtractAudio, "Extract audio")           \
  X(36, clip_merge_audio, clip::clip_merge_audio::ClipMergeAudio, "Put audio back")                \
  X(37, clip_modify, clip::clip_modify::ClipModify, "Change clip")                                 \
  X(38, clip_paste_properties, clip::clip_paste_properties::ClipPasteProperties,                   \
    "Paste properties")                                                                            \
  X(39, clip_replace_media, clip::clip_replace_media::ClipReplaceMedia, "Replace with media")      \
  X(40, clip_set_motion_blur, clip::clip_set_motion_blur::ClipSetMotionBlur, "Motion blur")        \
  X(41, clip_set_speed, clip::clip_set_speed::ClipSetSpeed, "Change speed")                        \
  X(42, clip_set_slow_motion, clip::clip_set_speed::ClipSetSlowMotion, "Slow motion")              \
  X(43, clip_set_stabilize, clip::clip_set_speed::ClipSetStabilize, "Stabilize")                   \
  X(44, magnifier_add, clip::magnifier::MagnifierAdd, "Add magnifier")                             \
  X(45, magnifier_set, clip::magnifier::MagnifierSet, "Magnifier")                                 \
  X(46, clip_set_privacy, clip::clip_set_privacy::ClipSetPrivacy, "Privacy blur")                  \
  X(47, clip_set_effects_off, clip::clip_set_effects_off::ClipSetEffectsOff, "Effects off")        \
  X(48, clip_set_lens_correction, clip::clip_set_speed::ClipSetLensCorrection, "Lens correction")  \
  X(49, clip_set_enhance, clip::clip_set_speed::ClipSetEnhance, "Enhance")                         \
  X(50, clip_set_speed_curve, clip::clip_set_speed_curve::ClipSetSpeedCurve, "Speed curve")        \
  X(51, clip_arrange, clip::clip_arrange::ClipArrange, "Arrange")                                  \
  X(52, lane_stack_set, clip::clip_arrange::LaneStackSet, "Reorder layers")                        \
  X(53, clip_set_volume, clip::clip_set_audio::ClipSetVolume, "Change volume")                     \
  X(54, clip_set_muted, clip::clip_set_audio::ClipSetMuted, "Mute clips")                          \
  X(55, clip_set_loop, clip::clip_set_audio::ClipSetLoop, "Loop clips")                            \
  X(56, clip_set_parent, clip::clip_set_parent::ClipSetParent, "Link layers")                      \
  X(57, clip_set_fades, clip::clip_set_audio::ClipSetFades, "Change fades")                        \
  X(58, clip_set_lut, clip::clip_set_lut::ClipSetLut, "Change LUT")                                \
  X(59, clip_set_color_key, clip::clip_set_lut::ClipSetColorKey, "Change selection")               \
  X(60, color_layer_add, clip::clip_set_lut::ColorLayerAdd, "Add color layer")                     \
  X(61, film_layer_add, clip::film_layer::FilmLayerAdd, "Add film look")                           \
  X(62, film_layer_set, clip::film_layer::FilmLayerSet, "Film look")                               \
  X(63, clip_effect_apply, clip::clip_effects::ClipEffectApply, "Add effect")                      \
  X(64, clip_effect_update, clip::clip_effects::ClipEffectUpdate, "Effect")                        \
  X(65, clip_effect_clear, clip::clip_effects::ClipEffectClear, "Remove effect")                   \
  X(66, clip_set_retouch, clip::clip_effects::ClipSetRetouch, "Retouch")                           \
  X(67, effect_layer_add, clip::effect_layer::EffectLayerAdd, "Add effect")                        \
  X(68, effect_layer_set, clip::effect_layer::EffectLayerSet, "Effect")                            \
  X(69, clip_set_duck, clip::clip_set_audio::ClipSetDuck, "Change ducking")                        \
  X(70, clip_set_denoise, clip::clip_set_audio::ClipSetDenoise, "Remove noise")                    \
  X(71, clip_set_device, clip::clip_set_device::ClipSetDevice, "Device frame")                     \
  X(72, clip_set_animation, clip::clip_set_animation::ClipSetAnimation, "Animation")               \
  X(73, clip_set_mask, clip::clip_set_mask::ClipSetMask, "Text as mask")                           \
  X(74, clip_set_masks, clip::clip_set_masks::ClipSetMasks, "Mask")                                \
  X(75, clip_set_pitch, clip::clip_set_audio::ClipSetPitch, "Change pitch")                        \
  X(76, clip_set_balance, clip::clip_sound::ClipSetBalance, "Change balance")                      \
  X(77, clip_set_voice, clip::clip_sound::ClipSetVoice, "Change voice sound")                      \
  X(78, clip_set_space, clip::clip_sound::ClipSetSpace, "Change reverb")                           \
  X(79, clip_set_crossfade, clip::clip_sound::ClipSetCrossfade, "Change crossfade")                \
  X(80, clip_set_transition, clip::clip_set_transition::ClipSetTransition, "Transition")           \
  X(81, transition_effect_add, transition::transition_effect_add::TransitionEffectAdd,             \
    "Add transition effect")                                                                       \
  X(82, transition_effect_remove, transition::transition_effect_remove::TransitionEffectRemove,    \
    "Remove transition effect")                                                                    \
  X(83, transition_effect_edit, transition::transition_effect_edit::TransitionEffectEdit,          \
    "Edit transition effect")                                                                      \
  X(84, clip_effect_add, transition::clip_effect::ClipEffectAdd, "Add clip effect")                \
  X(85, clip_effect_remove, transition::clip_effect::ClipEffectRemove, "Remove clip effect")       \
  X(86, clip_effect_edit, transition::clip_effect::ClipEffectEdit, "Edit clip effect")             \
  X(87, clip_freeze_frame, clip::clip_freeze_frame::ClipFreezeFrame, "Freeze frame")               \
  X(88, clip_group_create, clip::clip_group::ClipGroupCreate, "Group layers")                      \
  X(89, clip_group_add, clip::clip_group::ClipGroupAdd, "Add to group")                            \
  X(90, clip_group_leave, clip::clip_group::ClipGroupLeave, "Take out of group")                   \
  X(91, clip_ungroup, clip::clip_group::ClipUngroup, "Ungroup")                                    \
  X(92, clip_group_rename, clip::clip_group::ClipGroupRename, "Rename group")                      \
  X(93, clip_group_scale_contents, clip::clip_group::ClipGroupScaleContents,                       \
    "Scale what's inside")                                                                         \
  X(94, clip_group_depth, clip::clip_group::ClipGroupDepth, "Spread in depth")                     \
  X(95, camera_move_add, clip::camera_move::CameraMoveAdd, "Add camera move")                      \
  X(96, clip_group_layout, clip::group_layout::ClipGroupLayout, "Auto layout")                     \
  X(97, clip_group_set_motion, clip::clip_group_motion::ClipGroupSetMotion, "Move group")          \
  X(98, clip_group_keyframes, clip::clip_group_motion::ClipGroupKeyframes, "Animate group")        \
  X(99, clip_group_in_out, clip::clip_group_motion::ClipGroupInOut, "In & Out")                    \
  X(100, clip_group_set_mask, clip::clip_group_motion::ClipGroupSetMask, "Group mask")             \
  X(101, clip_group_set_masks, clip::clip_group_motion::ClipGroupSetMasks, "Group mask")           \
  X(102, clip_group_multicam, clip::clip_group_motion::ClipGroupMulticam, "Multicam")              \
  X(103, multicam_switch, clip::clip_group_motion::MulticamSwitch, "Switch angle")                 \
  X(104, clip_set_bloom, clip::clip_group_motion::ClipSetBloom, "Bloom")                           \
  X(105, clip_set_material, clip::clip_group_motion::ClipSetMaterial, "Material")                  \
  X(106, clip_group_trim, clip::clip_group_trim::ClipGroupTrim, "Change group length")             \
  X(107, clip_group_sync_copies, clip::clip_group_sync_copies::ClipGroupSyncCopies,                \
    "Apply to all copies")                                                                         \
  X(108, clip_set_pin, clip::group_layout::ClipSetPin, "Pin to canvas")                            \
  X(109, clip_set_sizing, clip::group_layout::ClipSetSizing, "Set layer size")                     \
  X(110, clip_group_insert, clip::clip_group_insert::ClipGroupInsert, "Add saved group")           \
  X(111, clip_link, clip::clip_link::ClipLink, "Link clips")                                       \
  X(112, clip_unlink, clip::clip_link::ClipUnlink, "Unlink clips")                                 \
  X(113, clip_add_text, clip::clip_add_content::ClipAddText, "Add text")                           \
  X(114, clip_add_shape, clip::clip_add_content::ClipAddShape, "Add shape")                        \
  X(115, clip_add_icon, clip::icon_layer::ClipAddIcon, "Add icon")                                 \
  X(116, clip_add_sticker, clip::sticker_layer::ClipAddSticker, "Add sticker")                     \
  X(117, clip_add_emoji, clip::emoji_layer::ClipAddEmoji, "Add emoji")                             \
  X(118, clip_set_emoji, clip::emoji_layer::ClipSetEmoji, "Change emoji")                          \
  X(119, clip_add_line, clip::sticker_layer::ClipAddLine, "Add line")                              \
  X(120, clip_add_generator, clip::clip_add_content::ClipAddGenerator, "Add generator")            \
  X(121, clip_add_camera, clip::clip_add_content::ClipAddCamera, "Add camera")                     \
  X(122, clip_add_light, clip::clip_add_content::ClipAddLight, "Add light")                        \
  X(123, recipe_add, recipe::RecipeAdd, "Add motion recipe")                                       \
  X(124, preset_apply, preset::apply::PresetApply, "Add preset")                                   \
  X(125, preset_variables_set, preset::apply::PresetVariablesSet, "Change values")                 \
  X(126, shot_graze_tour, recipe::graze::ShotGrazeTour, "Add graze tour")                          \
  X(127, keyframe_set, clip::keyframes::KeyframeSet, "Animate")                                    \
  X(128, keyframes_retime, clip::keyframes::KeyframesRetime, "Retime animation")                   \
  X(129, shape_morph_set, clip::shape_morph::ShapeMorphSet, "Shape keys")                          \
  X(130, clip_set_expressions, clip::keyframes::ClipSetExpressions, "Set expressions")             \
  X(131, clip_reset, clip::keyframes::ClipReset, "Reset layer")                                    \
  X(132, clip_media_shot, clip::clip_media_shot::ClipMediaShot, "Media shot")                      \
  X(133, keyframe_add, clip::keyframes::KeyframeAdd, "Add keyframe")                               \
  X(134, keyframe_delete, clip::keyframes::KeyframeDelete, "Delete keyframe")                      \
  X(135, project_set_background, project::project_set_background::ProjectSetBackground,            \
    "Change background")                                                                           \
  X(136, project_set_aspect, project::project_set_aspect::ProjectSetAspect, "Change canvas size")  \
  X(137, project_reformat, project::project_reformat::ProjectReformat, "Reformat canvas")          \
  X(138, project_set_backdrop, project::project_set_backdrop::ProjectSetBackdrop,                  \
    "Change background")                                                                           \
  X(139, project_set_motion_blur, project::project_set_motion_blur::ProjectSetMotionBlur,          \
    "Motion blur")                                                                                 \
  X(140, project_set_presentation, project::project_set_presentation::ProjectSetPresentation,      \
    "Presentation and mix")                                                                        \
  X(141, project_set_template_use, project::project_set_template_use::ProjectSetTemplateUse,       \
    "Record project template")                                                                     \
  X(142, project_set_brand, project::project_set_brand::ProjectSetBrand, "Change brand")           \
  X(143, project_set_safe_zone, project::project_set_brand::ProjectSetSafeZone,                    \
    "Change safe zone")                                                                            \
  X(144, project_set_cover, project::project_set_brand::ProjectSetCover, "Change cover")           \
  X(145, project_set_watermark, project::project_set_brand::ProjectSetWatermark,                   \
    "Change watermark")                                                                            \
  X(146, project_note_add, project::project_notes::ProjectNoteAdd, "Add note")                     \
  X(147, project_note_edit, project::project_notes::ProjectNoteEdit, "Edit note")                  \
  X(148, project_note_remove, project::project_notes::ProjectNoteRemove, "Remove note")            \
  X(149, timeline_remove_gaps, timeline::remove_gaps::TimelineRemoveGaps, "Remove gaps")           \
  X(150, lane_set_locked, lane::lane_set_locked::LaneSetLocked, "Lock lane")                       \
  X(151, lane_set_effects_off, lane::lane_set_flags::LaneSetEffectsOff, "Effects off")             \
  X(152, lane_set_hidden, lane::lane_set_flags::LaneSetHidden, "Hide lane")                        \
  X(153, lane_set_muted, lane::lane_set_flags::LaneSetMuted, "Mute lane")                          \
  X(154, lane_set_solo, lane::lane_set_flags::LaneSetSolo, "Solo lane")                            \
  X(155, lane_set_mix, lane::lane_set_mix::LaneSetMix, "Change lane mix")                          \
  X(156, lane_set_collapsed, lane::lane_set_flags::LaneSetCollapsed, "Collapse lane")              \
  X(157, lane_rename, lane::lane_set_flags::LaneRename, "Rename layer")                            \
  X(158, marker_add, marker::marker_add::MarkerAdd, "Add marker")                                  \
  X(159, marker_modify, marker::marker_modify::MarkerModify, "Edit marker")                        \
  X(160, marker_delete, marker::marker_delete::MarkerDelete, "Delete markers")                     \
  X(161, zoom_add, zoom::zoom_add::ZoomAdd, "Add zoom")                                            \
  X(162, zoom_modify, zoom::zoom_modify::ZoomModify, "Edit zoom")                                  \
  X(163, zoom_delete, zoom::zoom_delete::ZoomDelete, "Delete zooms")                               \
  X(164, zoom_split, zoom::zoom_split::ZoomSplit, "Add zoom step")                                 \
  X(165, short_add, shorts::short_add::ShortAdd, "Add short")                                      \
  X(166, short_modify, shorts::short_modify::ShortModify, "Edit short")                            \
  X(167, short_delete, shorts::short_delete::ShortDelete, "Delete shorts")                         \
  X(168, short_duplicate, shorts::short_duplicate::ShortDuplicate, "Duplicate short")              \
  X(169, short_piece_add, shorts::short_piece_add::ShortPieceAdd, "Add piece")                     \
  X(170, short_piece_modify, shorts::short_piece_modify::ShortPieceModify, "Trim piece")           \
  X(171, short_piece_split, shorts::short_piece_split::ShortPieceSplit, "Split piece")             \
  X(172, short_piece_remove, shorts::short_piece_remove::ShortPieceRemove, "Remove piece")         \
  X(173, short_pieces_reorder, shorts::short_pieces_reorder::ShortPiecesReorder, "Reorder pieces") \
  X(174, shorts_from_markers, shorts::shorts_from_markers::ShortsFromMarkers,                      \
    "Shorts from markers")                                                                         \
  X(175, play_area_set, timeline::play_area::PlayAreaSet, "Set play area")                         \
  X(176, play_area_clear, timeline::play_area::PlayAreaClear, "Clear play area")                   \
  X(177, timeline_set_beat, timeline::beat::TimelineSetBeat, "Set beat")                           \
  X(178, transcript_set, captions::transcript_set::TranscriptSet, "Set transcript")                \
  X(179, transcript_word_set, captions::transcript_word_set::TranscriptWordSet, "Fix word")        \
  X(180, captions_generate, captions::captions_generate::CaptionsGenerate, "Add captions")         \
  X(181, caption_add, captions::caption_add::CaptionAdd, "Add caption")                            \
  X(182, captions_restyle, captions::caption_add::CaptionsRestyle, "Change caption style")         \
  X(183, caption_edit, captions::caption_edit::CaptionEdit, "Edit caption")                        \
  X(184, captions_retime, captions::caption_edit::CaptionsRetime, "Retime captions")               \
  X(185, caption_split, captions::caption_lines::CaptionSplit, "Split caption")                    \
  X(186, caption_merge, captions::caption_lines::CaptionMerge, "Join captions")                    \
  X(187, shapes_combine, clip::shapes_combine::ShapesCombine, "Combine shapes")                    \
  X(188, clip_add_code, clip::code_layer::ClipAddCode, "Add code layer")                           \
  X(189, code_edit, clip::code_layer::CodeEdit, "Edit code layer")                                 \
  X(190, fillers_remove, captions::fillers_remove::FillersRemove, "Remove fillers")                \
  X(191, speech_cut, captions::speech_cleanup::SpeechCut, "Cut speech")                            \
  X(192, speech_restore, captions::speech_restore::SpeechRestore, "Bring back words")              \
  X(193, speech_move, captions::speech_move::SpeechMove, "Move words")                             \
  X(194, clip_slip, clip::clip_edit_trim::ClipSlip, "Slip clip")                                   \
  X(195, clip_set_duration, clip::clip_edit_trim::ClipSetDuration, "Set duration")                 \
  X(196, edit_roll, clip::clip_edit_trim::EditRoll, "Roll edit")                                   \
  X(197, edit_split_audio, clip::edit_split_audio::EditSplitAudio, "J or L cut")                   \
  X(198, edit_slide, clip::clip_edit_trim::EditSlide, "Slide clip")                                \
  X(199, prop_lock, clip::prop_lock::PropLock, "Lock properties")                                  \
  X(200, keyframe_lock, clip::motion_tools::KeyframeLock, "Lock keyframes")                        \
  X(201, repeater_set, clip::motion_tools::RepeaterSet, "Repeater")                                \
  X(202, clip_set_matte, clip::motion_tools::ClipSetMatte, "Track matte")                          \
  X(203, stagger_apply, clip::motion_tools::StaggerApply, "Stagger")
