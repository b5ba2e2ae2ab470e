// Arguments of `short_modify`: only the values given change.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::shorts::short_modify {

struct ShortModify {
  ShortId short_id{};
  std::optional<std::string> title{};
  std::optional<model::project::Aspect> aspect{};
  std::optional<model::shorts::ShortFraming> framing{};
  std::optional<bool> included{};  // ticked for the next export
  std::optional<model::shorts::ShortCaptions> captions{};
  std::optional<model::shorts::ShortHeadline> headline{};  // empty words take it off
  bool operator==(const ShortModify&) const = default;
};

const rec::RecordDesc& describe(const ShortModify*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortModify& args);

}  // namespace qm_core::commands::shorts::short_modify
