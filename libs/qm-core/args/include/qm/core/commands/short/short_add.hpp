// Arguments of `short_add`: a short made of pieces of the timeline.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

// `short` is a keyword: the namespace is `shorts`, identities keep `short`.
namespace qm_core::commands::shorts::short_add {

// A part of the timeline; `end` is exclusive.
struct PieceSpan {
  Time start{};
  Time end{};
  bool operator==(const PieceSpan&) const = default;
};

struct ShortAdd {
  std::vector<PieceSpan> pieces{};  // in play order
  std::optional<std::string> title{};                     // none: "Short N"
  std::optional<model::project::Aspect> aspect{};         // none: the project's
  std::optional<model::shorts::ShortFraming> framing{};   // none: fill
  std::optional<model::shorts::ShortCaptions> captions{}; // none: the project's as they are
  std::optional<model::shorts::ShortHeadline> headline{};
  bool operator==(const ShortAdd&) const = default;
};

const rec::RecordDesc& describe(const PieceSpan*);
const rec::RecordDesc& describe(const ShortAdd*);

// The body (commands/short/short_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShortAdd& args);

}  // namespace qm_core::commands::shorts::short_add
