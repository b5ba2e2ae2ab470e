// Suggested vertical shorts for a long, spoken video: stretches of the transcript that start and
// end on sentence boundaries, fit a length window and are scored 0–100 with the reasons that
// earned the score. Reads the project only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/model/zoom.hpp"  // Range
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::logic::shorts_suggest {

struct SuggestRequest {
  std::uint64_t count = 5;                // 0 counts as 1, above 20 as 20
  Time min_length = Time::from_secs(15);  // at least 1 s
  Time max_length = Time::from_secs(60);  // at least the asked `min_length`
  bool operator==(const SuggestRequest&) const = default;
};

enum class SuggestReason : std::uint8_t {
  opens_on_question,
  quick_hook,
  dense,
  ends_cleanly,
  few_fillers,
};

struct ShortSuggestion {
  Range range{};  // timeline microseconds
  std::string title{};
  std::uint8_t score = 0;                // 0 to 100
  std::vector<SuggestReason> reasons{};  // in the order found
  bool operator==(const ShortSuggestion&) const = default;
};

const rec::EnumDesc& describe(const SuggestReason*);
const rec::RecordDesc& describe(const ShortSuggestion*);

// The best-scoring stretches that overlap neither each other nor much of an existing short
// piece, at most `count`, sorted by start. Empty when nothing is transcribed.
std::vector<ShortSuggestion> suggest(const model::project::Project& project,
                                     const SuggestRequest& request);

}  // namespace qm_core::logic::shorts_suggest
