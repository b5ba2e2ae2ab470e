// Arguments of `transcript_set`.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::captions::transcript_set {

struct TranscriptSet {
  MediaId media_id{};
  std::optional<model::media::Transcript> transcript{};  // none removes it
  bool operator==(const TranscriptSet&) const = default;
};

const rec::RecordDesc& describe(const TranscriptSet*);

// The body (commands/captions/transcript_set_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const TranscriptSet& args);

}  // namespace qm_core::commands::captions::transcript_set
