/*
 * Runs each edit command in the same steps: take the arguments, lock the document, let it make the
 * change, then report what was touched. A failure returns before anything is told to the other
 * services. On success reply calls after_edit, which opens the touched files to the page, asks for
 * an autosave and updates the preview, and then builds the answer from the same document. The lock
 * is held until the body returns, so no other edit can slip in between the change and its answer.
 */
#include "commands/edit/edit_commands.hpp"
#include "web/asset_scope.hpp"

#include <fmt/format.h>

#include "commands/edit/edit_reply.hpp"
#include "projects/open_projects.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/review.hpp"
#include "services/preview_slot.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using qm_core::commands::CommandCall;
using qm_core::edit::CoreError;
using qm_core::edit::Document;
using qm_core::edit::Touched;

namespace {

Result reply(const EditContext& c, Document& document, const Touched& touched) {
  after_edit(c, document, touched);
  return Answer::json_text(edit_reply_text(touched, document));
}

Result core_failure(const CoreError& error) { return reject(base::app_error_from_core(error)); }

}  // namespace

// `project` refers into the document, so the caller must hold the lock throughout. A path for
// which project_file gives nothing is skipped without an error.
void after_edit(const EditContext& c, const Document& document, const Touched& touched) {
  const auto& project = document.project();
  const auto package = c.state.project_path();
  auto& scope = c.assets;
  const auto file = [&](const std::string& path) { return library::project_file(package, path); };
  for (const auto& id : touched.media)
    for (const auto& m : project.media)
      if (m.id == id)
        if (auto p = file(m.path)) scope.allow_file(*p);
  if (touched.project_changed && project.backdrop)
    if (const auto* image =
            std::get_if<qm_core::model::project::backdrop::Image>(&*project.backdrop))
      if (auto p = file(image->path)) scope.allow_file(*p);
  // Runs after each successful step, even an undo that found nothing to undo.
  c.state.request_autosave();
  c.preview.project_changed(project);
}

Result command_execute(EditContext& c) {
  const auto& call = c.args.at<CommandCall>("call");
  const auto merge = c.args.optional<std::string>("merge");
  auto doc = c.state.lock_document();
  // With a merge key the coalescing form is used, without one the plain form; the key is passed on
  // as it came.
  auto applied = merge ? doc->apply_coalescing(call, *merge) : doc->apply(call);
  if (!applied) return core_failure(applied.error());
  return reply(c, *doc, *applied);
}

Result command_batch(EditContext& c) {
  const auto& label = c.args.at<std::string>("label");
  const auto& calls = c.args.at<std::vector<CommandCall>>("calls");
  const auto merge = c.args.optional<std::string>("merge");
  auto doc = c.state.lock_document();
  auto applied =
      merge ? doc->apply_batch_coalescing(label, calls, *merge) : doc->apply_batch(label, calls);
  if (!applied) return core_failure(applied.error());
  return reply(c, *doc, *applied);
}

Result history_undo(EditContext& c) {
  auto doc = c.state.lock_document();
  auto undone = doc->undo();
  if (!undone) return core_failure(undone.error());
  // Having nothing to undo is not an error: the inner optional is empty and the reply is built
  // from an empty Touched.
  return reply(c, *doc, undone->value_or(Touched{}));
}

Result history_redo(EditContext& c) {
  auto doc = c.state.lock_document();
  auto redone = doc->redo();
  if (!redone) return core_failure(redone.error());
  return reply(c, *doc, redone->value_or(Touched{}));
}

Result review_set(EditContext& c) {
  const auto& call = c.args.at<qm_core::edit::ReviewSet>("call");
  // Checked before the lock is taken, so an empty request never waits for another edit.
  if (call.change_ids.empty())
    return core_failure(CoreError::invalid("change_ids: name at least one change"));
  auto doc = c.state.lock_document();
  auto set = doc->review_set(call.review_id, call.change_ids, call.accepted);
  if (!set) return core_failure(set.error());
  return reply(c, *doc, *set);
}

Result review_finish(EditContext& c) {
  const auto& call = c.args.at<qm_core::edit::ReviewFinish>("call");
  auto doc = c.state.lock_document();
  // Points into the document's own list, so it is used only before review_finish below changes the
  // reviews; the label is built first for that reason.
  const qm_core::edit::AiReview* review = nullptr;
  for (const auto& r : doc->reviews())
    if (r.id == call.review_id) review = &r;
  if (!review) return reject(base::app_error_internal("that AI review is no longer open"));
  std::size_t kept = 0;
  // With three changes of which two are accepted, "all" counts 3, "ticked" counts 2 and another
  // choice 0. The count only feeds the label, such as "Assistant: 2 changes" or "Assistant: 1
  // change"; review_finish gets the choice itself.
  for (const auto& change : review->changes)
    if (call.keep == qm_core::edit::ReviewKeepChoice::all ||
        (call.keep == qm_core::edit::ReviewKeepChoice::ticked && change.accepted))
      ++kept;
  std::string author = review->source == "assistant" ? "Assistant" : review->source;
  const std::string label = fmt::format("{}: {} change{}", author, kept, kept == 1 ? "" : "s");
  auto finished = doc->review_finish(call.review_id, call.keep, label);
  if (!finished) return core_failure(finished.error());
  return reply(c, *doc, finished->touched);
}

}  // namespace qm_desktop::commands
