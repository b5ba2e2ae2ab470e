// The command envelope: a call that reads writes back as the same call, from text and from a
// tree, and applied to a small project and undone gives back exactly that project.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace rec = qm_core::rec;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::model::project::Project;

namespace {

// Equality is checked on the calls, not on their text, so input spelled differently from the
// written form still passes.
void writes_back(const CommandCall& call) {
  const std::string text = rec::to_text(call);
  auto again = rec::from_text<CommandCall>(text);
  // The dereference of `again` further down relies on `fail` not returning.
  if (!again)
    qm_fuzz::fail("the written call does not read back", again.error().message + "\n" + text);
  if (!(*again == call)) qm_fuzz::fail("the written call reads back as another call", text);
  auto tree = CommandCall::from_value(call.to_value());
  if (!tree || !(*tree == call))
    qm_fuzz::fail("the written tree does not read back as the call", text);
}

// `start` stays const and is the yardstick at the end; the edit and its undo touch only `doc`.
void undoes_exactly(const CommandCall& call) {
  const Project& start = qm_fuzz::small_project();
  Document doc(start);
  // A call the project refuses ends the check here, since there is no edit to take back.
  if (!doc.apply_single(call)) return;
  // An accepted call may leave no undo step; past this line a failing undo counts as a finding.
  if (doc.undo_steps().empty()) return;
  auto undone = doc.undo();
  if (!undone) qm_fuzz::fail("undo failed", undone.error().message());
  if (!(doc.project() == start))
    qm_fuzz::fail("undo did not give back the project",
                  rec::to_text(call) + "\n" + rec::to_text(doc.project()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = qm_fuzz::as_text(data, size);
  if (auto call = rec::from_text<CommandCall>(text)) {
    writes_back(*call);
    undoes_exactly(*call);
  }
  // This runs even when the text reader took the call, so `from_value` also meets trees parsed
  // straight from the input; undo is not repeated.
  if (auto parsed = rec::parse_json(text))
    if (auto call = CommandCall::from_value(std::move(*parsed))) writes_back(*call);
  return 0;
}
