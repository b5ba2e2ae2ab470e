/*
 * Forwards to `words_for`, so without a media it returns the words of the first transcribed speech
 * media.
 */
#include "qm/core/logic/speech_script.hpp"

#include "logic/speech_words.hpp"

namespace qm_core::logic {

std::vector<model::media::TimelineWord> script_words(const model::project::Project& project,
                                                     std::optional<MediaId> media) {
  return words_for(project, media);
}

}  // namespace qm_core::logic
