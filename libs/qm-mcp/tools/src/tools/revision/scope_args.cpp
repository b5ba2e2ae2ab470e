/*
 * Reads an edit scope from JSON. The record description tells the generic reader which fields
 * exist and which are required; read_edit_scope has it fill a ScopeArgs, then moves the fields
 * into the core's EditScope, or passes the reader's message on.
 */
#include "tools/revision/scope_args.hpp"

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_mcp::revision {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ScopeArgs*) {
  using T = ScopeArgs;
  // Static because desc refers to this array and is itself returned by reference; both must
  // outlive the call.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::allow>("allow", rec::required, "The kinds of change that may be made."),
      rec::field<&T::clip_ids>("clip_ids", rec::optional, "Only these clips may change."),
      rec::field<&T::label>("label", rec::optional, "A name for the limit."),
  };
  static constexpr rec::RecordDesc desc{"EditScope", fields, "What edits may change.",
                                        "qm_mcp::revision::ScopeArgs"};
  return desc;
}

std::expected<qm_core::edit::EditScope, std::string> read_edit_scope(const nlohmann::json& value) {
  auto args = rec::from_tree<ScopeArgs>(value);
  if (!args) return std::unexpected(std::move(args.error().message));
  qm_core::edit::EditScope scope;
  scope.allow = std::move(args->allow);
  scope.clip_ids = std::move(args->clip_ids);
  scope.label = std::move(args->label);
  return scope;
}

}  // namespace qm_mcp::revision
