// The edit commands as calls of the document; kept apart so that code driving the document
// with its own change sources does not pull in the command table.
#include "qm/core/edit/document.hpp"

#include "qm/core/commands/command_call.hpp"

namespace qm_core::edit {

// The returned call holds `call` by reference, so the CommandCall must outlive it; only the label
// is copied into a string of its own.
EditCall edit_call(const commands::CommandCall& call) {
  return EditCall{std::string(call.label()), [&call](const Project& p) { return call.apply(p); }};
}

std::expected<Touched, CoreError> Document::apply(const commands::CommandCall& call) {
  return apply(edit_call(call));
}

// Runs as a batch of one under the command's own label and drops the Touched result, so the caller
// learns only success or the error.
std::expected<void, CoreError> Document::apply_single(const commands::CommandCall& call) {
  const EditCall one = edit_call(call);
  if (auto done = apply_batch(one.label, std::span(&one, 1)); !done)
    return std::unexpected(std::move(done.error()));
  return {};
}

namespace {
// Each element refers to its entry in `calls`, so the span's commands must stay alive until the
// batch has run.
std::vector<EditCall> edit_calls(std::span<const commands::CommandCall> calls) {
  std::vector<EditCall> out;
  out.reserve(calls.size());
  for (const auto& c : calls) out.push_back(edit_call(c));
  return out;
}
}  // namespace

std::expected<Touched, CoreError> Document::apply_batch(
    std::string label, std::span<const commands::CommandCall> calls) {
  // The temporary vector lives until the inner call returns, which is as long as the batch needs
  // it.
  return apply_batch(std::move(label), edit_calls(calls));
}

std::expected<Touched, CoreError> Document::apply_coalescing(const commands::CommandCall& call,
                                                             const std::string& merge_key) {
  return apply_coalescing(edit_call(call), merge_key);
}

std::expected<Touched, CoreError> Document::apply_batch_coalescing(
    std::string label, std::span<const commands::CommandCall> calls, const std::string& merge_key) {
  return apply_batch_coalescing(std::move(label), edit_calls(calls), merge_key);
}

}  // namespace qm_core::edit
