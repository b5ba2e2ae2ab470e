// Checks a template fill against its template, the take's transcript, the person's brief and the
// project's media before it is built. Every problem is an issue with one sentence saying what to
// do; an empty list means the fill is good to build. The check cannot fail.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/catalog/template_lines.hpp"
#include "qm/core/catalog/template_records.hpp"

namespace qm_core::catalog::project_template {

struct FillIssue {
  // A scene id as the fill spells it, "<scene>.<slot>", "<scene>.lines", or "scenes".
  std::string slot;
  std::string problem;  // the issue code, such as "too_long"
  std::optional<double> have;
  std::optional<double> max;
  std::string action;  // written as "do": one sentence that tells the fix
  bool operator==(const FillIssue&) const = default;
};

const rec::RecordDesc& describe(const FillIssue*);

// Whether a text names one of the project's media items; the caller decides what counts.
using MediaExists = std::function<bool(std::string_view)>;

std::vector<FillIssue> check_fill(const ProjectTemplate& tpl, const TemplateFill& fill,
                                  std::span<const PhraseLine> lines, std::span<const Word> words,
                                  std::string_view brief, const MediaExists& media_exists);

}  // namespace qm_core::catalog::project_template
