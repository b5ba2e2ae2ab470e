// The front end's road for every edit: one edit command, a batch as one undo step, undo, redo,
// and the two decisions on an AI review. Each holds the document lock for the whole step and
// answers an EditReply; the page learns of the change only from the reply.
#pragma once

#include "commands/bodies.hpp"
#include "qm/core/edit/document.hpp"

namespace qm_desktop::commands {

Result command_execute(Context& c);
Result command_batch(Context& c);
Result history_undo(Context& c);
Result history_redo(Context& c);
Result review_set(Context& c);
Result review_finish(Context& c);

// After a step, still under the document lock: the files the project now shows are allowed in
// the asset scope, and the autosave worker is told.
void after_edit(app::App& app, const qm_core::edit::Document& document,
                const qm_core::edit::Touched& touched);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_EDIT_BODIES                                       \
  {"command_batch", &::qm_desktop::commands::command_batch},         \
      {"command_execute", &::qm_desktop::commands::command_execute}, \
      {"history_redo", &::qm_desktop::commands::history_redo},       \
      {"history_undo", &::qm_desktop::commands::history_undo},       \
      {"review_finish", &::qm_desktop::commands::review_finish},     \
      {"review_set", &::qm_desktop::commands::review_set},
