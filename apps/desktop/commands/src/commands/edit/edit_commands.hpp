// The front end's road for every edit: one edit command, a batch as one undo step, undo, redo,
// and the two decisions on an AI review. Each holds the document lock for the whole step and
// answers an EditReply; the page learns of the change only from the reply.
#pragma once

#include "commands/bodies.hpp"
#include "qm/core/edit/document.hpp"

namespace qm_desktop::state {
class AppState;
}
namespace qm_desktop::web {
class AssetScope;
}
namespace qm_desktop::preview {
class PreviewSlot;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct EditContext : CallArgs {
  state::AppState& state;
  web::AssetScope& assets;
  preview::PreviewSlot& preview;
  static EditContext from(Context& c);
};

Result command_execute(EditContext& c);
Result command_batch(EditContext& c);
Result history_undo(EditContext& c);
Result history_redo(EditContext& c);
Result review_set(EditContext& c);
Result review_finish(EditContext& c);

// After a step, still under the document lock: the files the project now shows are allowed in
// the asset scope, and the autosave worker is told.
void after_edit(const EditContext& c, const qm_core::edit::Document& document,
                const qm_core::edit::Touched& touched);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_EDIT_BODIES                                                                    \
  {"command_batch", &::qm_desktop::commands::in_context<&::qm_desktop::commands::command_batch>}, \
      {"command_execute",                                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::command_execute>},            \
      {"history_redo",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::history_redo>},               \
      {"history_undo",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::history_undo>},               \
      {"review_finish",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::review_finish>},              \
      {"review_set", &::qm_desktop::commands::in_context<&::qm_desktop::commands::review_set>},
