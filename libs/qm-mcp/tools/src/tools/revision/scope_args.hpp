// The JSON form of an edit scope, {"allow": [...], "clip_ids": [...], "label": ...}, as the scope
// tools and the batch tool read it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/context.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_mcp::revision {

struct ScopeArgs {
  std::vector<qm_core::model::project::EditAspect> allow{};
  std::optional<std::vector<qm_core::ClipId>> clip_ids{};
  std::optional<std::string> label{};
  bool operator==(const ScopeArgs&) const = default;
};

const qm_core::rec::RecordDesc& describe(const ScopeArgs*);

// The scope, or the reader's message.
std::expected<qm_core::edit::EditScope, std::string> read_edit_scope(const nlohmann::json& value);

}  // namespace qm_mcp::revision
