// Arguments of `transcript_word_set`: one word of a transcript fixed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::captions::transcript_word_set {

// The word is named by `index` or by `at`; refusing neither is the command's business.
struct TranscriptWordSet {
  std::optional<MediaId> media_id{};  // none: the first transcribed speech media
  std::optional<std::uint64_t> index{};
  std::optional<Time> at{};
  std::string text{};
  bool operator==(const TranscriptWordSet&) const = default;
};

const rec::RecordDesc& describe(const TranscriptWordSet*);

// The body (commands/captions/transcript_word_set_body.cpp): the changes it makes, or why it
// refuses.
Result run(const Project& project, const TranscriptWordSet& args);

}  // namespace qm_core::commands::captions::transcript_word_set
