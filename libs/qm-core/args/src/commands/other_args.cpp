/*
 * Gathers the type operations of 78 command argument records, and of 14 helper types, into two
 * compile-time tables. Each entry comes from rec::ops for one type, which needs that type's
 * header, hence the long include list. Other files reach the tables through other_args and
 * other_args_aux, which return read-only views, so nothing has to be registered at start-up and no
 * order of calls matters. Field names and help texts are kept out of the tables; for types such as
 * MediaRemove they sit in the type's own describe function.
 */
#include "qm/core/commands/other_args.hpp"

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

namespace qm_core::commands {

namespace {

// One entry per command. The numbers at line ends mark where runs start or stop and rise by one
// per entry in between: the first goes from 16 (ProjectRepair) to 27 (FolderDelete), twelve
// entries, and the next starts at 81. Because of such jumps an entry's index isn't its number:
// TransitionEffectAdd is at index 12 but marked 81. The compiler checks none of these numbers, so
// keep them in step by hand when an entry moves. Since the array is constexpr, each rec::ops call
// must be a constant expression.
constexpr const rec::TypeOps* args[] = {
    rec::ops<project::project_repair::ProjectRepair>(),                    // 16
    rec::ops<media::media_import::MediaImport>(),                          // 17
    rec::ops<media::media_remove::MediaRemove>(),
    rec::ops<media::media_set_matte::MediaSetMatte>(),
    rec::ops<media::media_set_faces::MediaSetFaces>(),
    rec::ops<media::media_set_beats::MediaSetBeats>(),
    rec::ops<media::media_update_metadata::MediaUpdateMetadata>(),
    rec::ops<media::media_relink::MediaRelink>(),
    rec::ops<media::media_folders::MediaMove>(),
    rec::ops<media::media_folders::FolderCreate>(),
    rec::ops<media::media_folders::FolderRename>(),
    rec::ops<media::media_folders::FolderDelete>(),                        // 27
    rec::ops<transition::transition_effect_add::TransitionEffectAdd>(),    // 81
    rec::ops<transition::transition_effect_remove::TransitionEffectRemove>(),
    rec::ops<transition::transition_effect_edit::TransitionEffectEdit>(),
    rec::ops<transition::clip_effect::ClipEffectAdd>(),
    rec::ops<transition::clip_effect::ClipEffectRemove>(),
    rec::ops<transition::clip_effect::ClipEffectEdit>(),                   // 86
    rec::ops<recipe::RecipeAdd>(),                                         // 123
    rec::ops<preset::apply::PresetApply>(),
    rec::ops<preset::apply::PresetVariablesSet>(),
    rec::ops<recipe::graze::ShotGrazeTour>(),                              // 126
    rec::ops<project::project_set_background::ProjectSetBackground>(),     // 135
    rec::ops<project::project_set_aspect::ProjectSetAspect>(),
    rec::ops<project::project_reformat::ProjectReformat>(),
    rec::ops<project::project_set_backdrop::ProjectSetBackdrop>(),
    rec::ops<project::project_set_motion_blur::ProjectSetMotionBlur>(),
    rec::ops<project::project_set_presentation::ProjectSetPresentation>(),
    rec::ops<project::project_set_template_use::ProjectSetTemplateUse>(),
    rec::ops<project::project_set_brand::ProjectSetBrand>(),
    rec::ops<project::project_set_brand::ProjectSetSafeZone>(),
    rec::ops<project::project_set_brand::ProjectSetCover>(),
    rec::ops<project::project_set_brand::ProjectSetWatermark>(),
    rec::ops<project::project_notes::ProjectNoteAdd>(),
    rec::ops<project::project_notes::ProjectNoteEdit>(),
    rec::ops<project::project_notes::ProjectNoteRemove>(),                 // 148
    rec::ops<timeline::remove_gaps::TimelineRemoveGaps>(),                 // 149
    rec::ops<lane::lane_set_locked::LaneSetLocked>(),
    rec::ops<lane::lane_set_flags::LaneSetEffectsOff>(),
    rec::ops<lane::lane_set_flags::LaneSetHidden>(),
    rec::ops<lane::lane_set_flags::LaneSetMuted>(),
    rec::ops<lane::lane_set_flags::LaneSetSolo>(),
    rec::ops<lane::lane_set_mix::LaneSetMix>(),
    rec::ops<lane::lane_set_flags::LaneSetCollapsed>(),
    rec::ops<lane::lane_set_flags::LaneRename>(),                          // 157
    rec::ops<marker::marker_add::MarkerAdd>(),                             // 158
    rec::ops<marker::marker_modify::MarkerModify>(),
    rec::ops<marker::marker_delete::MarkerDelete>(),
    rec::ops<zoom::zoom_add::ZoomAdd>(),                                   // 161
    rec::ops<zoom::zoom_modify::ZoomModify>(),
    rec::ops<zoom::zoom_delete::ZoomDelete>(),
    rec::ops<zoom::zoom_split::ZoomSplit>(),
    rec::ops<shorts::short_add::ShortAdd>(),                               // 165
    rec::ops<shorts::short_modify::ShortModify>(),
    rec::ops<shorts::short_delete::ShortDelete>(),
    rec::ops<shorts::short_duplicate::ShortDuplicate>(),
    rec::ops<shorts::short_piece_add::ShortPieceAdd>(),
    rec::ops<shorts::short_piece_modify::ShortPieceModify>(),
    rec::ops<shorts::short_piece_split::ShortPieceSplit>(),
    rec::ops<shorts::short_piece_remove::ShortPieceRemove>(),
    rec::ops<shorts::short_pieces_reorder::ShortPiecesReorder>(),
    rec::ops<shorts::shorts_from_markers::ShortsFromMarkers>(),            // 174
    rec::ops<timeline::play_area::PlayAreaSet>(),                          // 175
    rec::ops<timeline::play_area::PlayAreaClear>(),
    rec::ops<timeline::beat::TimelineSetBeat>(),
    rec::ops<captions::transcript_set::TranscriptSet>(),                   // 178
    rec::ops<captions::transcript_word_set::TranscriptWordSet>(),
    rec::ops<captions::captions_generate::CaptionsGenerate>(),
    rec::ops<captions::caption_add::CaptionAdd>(),
    rec::ops<captions::caption_add::CaptionsRestyle>(),
    rec::ops<captions::caption_edit::CaptionEdit>(),
    rec::ops<captions::caption_edit::CaptionsRetime>(),
    rec::ops<captions::caption_lines::CaptionSplit>(),
    rec::ops<captions::caption_lines::CaptionMerge>(),                     // 186
    rec::ops<captions::fillers_remove::FillersRemove>(),                   // 190
    rec::ops<captions::speech_cleanup::SpeechCut>(),
    rec::ops<captions::speech_restore::SpeechRestore>(),
    rec::ops<captions::speech_move::SpeechMove>(),                         // 193
};

// Helper types, kept apart so that a walk over args meets commands only. They aren't all of one
// kind: StillFile is described by a RecordDesc and ReformatFit by an EnumDesc, so code that walks
// this table can't assume a record. EffectEditOp is followed by the four types of the nested
// effect_edit_op namespace, Set, Insert, Remove and Move. The length of this table isn't asserted,
// so adding an entry takes no second edit.
constexpr const rec::TypeOps* aux[] = {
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

// Stops the build when an entry is added or dropped without changing this number, so a line lost
// in an edit can't pass unnoticed. The runs add up to it: 12 + 6 + 4 + 14 + 9 + 3 + 4 + 10 + 3 + 9
// + 4 = 78. It counts entries and nothing more: one type listed twice in place of another would
// still give 78.
static_assert(std::size(args) == 78);

}  // namespace

// The array converts to a span of its own length without copying. It has static storage, so the
// view stays valid for the whole run and may be kept, and both the pointers and what they point at
// are const through it. The array itself is in the unnamed namespace, so other files can't name it
// and have to come through here.
std::span<const rec::TypeOps* const> other_args() { return args; }
// Separate from other_args so that a caller looking for commands doesn't take a helper type for
// one. A caller that needs both kinds has to read both views.
std::span<const rec::TypeOps* const> other_args_aux() { return aux; }

}  // namespace qm_core::commands
