// The spoken words of a project on the timeline, and what can be cut from a talk using its
// transcript alone: filler words, long pauses and sentences started again. The finders only
// read the project; they answer a plan of proposed cuts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

using model::media::TimelineWord;

// The words of every clip on a speech track (only those of `media` when given) whose media has
// a transcript, sorted by start (equal starts keep clip order), a word with the same start and
// text as the one before it dropped.
std::vector<TimelineWord> speech_words(const model::project::Project& project,
                                       std::optional<MediaId> media);

// The words of that media's clips on the speech tracks; none when the media item is missing or
// has no transcript.
std::vector<TimelineWord> media_words(const model::project::Project& project, MediaId media);
// The media of the first clip, in timeline order, on a speech track whose media has a transcript.
std::optional<MediaId> first_transcribed_speech_media(const model::project::Project& project);
// `media_words` of the given media, else of the first transcribed speech media (none: nothing).
std::vector<TimelineWord> words_for(const model::project::Project& project,
                                    std::optional<MediaId> media);
// The first transcribed speech media's words other than fillers whose start lies in the range
// (start inclusive, end exclusive).
std::vector<TimelineWord> spoken_words_between(const model::project::Project& project, Range range);

// Some clip on a speech track shows a media item that has a transcript.
bool has_transcribed_speech(const model::project::Project& project);

// Invalid "nothing is transcribed yet; transcribe first".
edit::CoreError nothing_transcribed();

// The media the finders look at: the given one alone (not checked), or the transcribed media of
// the speech clips in the order of their starts, each once; none found is `nothing_transcribed`.
std::expected<std::vector<MediaId>, edit::CoreError> speech_media_ids(
    const model::project::Project& project, std::optional<MediaId> media);

// A cut of whole words widened to the pauses round them, so that the joined speech keeps at
// most 120 ms of the pause after the word before and 80 ms before the word after. `words`
// sorted by start. Never fails.
Range widen_to_pauses(Range range, std::span<const TimelineWord> words);

enum class CutKind : std::uint8_t { dead_air, retake, filler, repeat, maybe_filler };

// One proposed cut of a clean-up plan.
struct CleanupCut {
  Time start{};  // timeline
  Time end{};
  CutKind kind = CutKind::filler;
  std::string text{};  // fillers: the words round it; retakes: the words it drops
  std::string word{};  // fillers: the word without , . ? ! at its ends
  bool suggested = false;
  bool operator==(const CleanupCut&) const = default;
};

struct DeadAirOptions {
  Time min_gap = Time::from_ms(700);  // the shortest pause to cut
  Time keep = Time::from_ms(150);     // silence kept beside speech
};

struct RetakeOptions {
  std::uint32_t match_words = 4;  // how many words must repeat
  std::uint32_t window = 25;      // how many words later a restart may come
};

struct FillersRequest {
  std::optional<MediaId> media_id{};
  std::vector<std::string> words{};  // more filler words
};
struct DeadAirRequest {
  std::optional<MediaId> media_id{};
  DeadAirOptions options{};
};
struct RetakesRequest {
  std::optional<MediaId> media_id{};
  RetakeOptions options{};
};
using CleanupRequest = std::variant<FillersRequest, DeadAirRequest, RetakesRequest>;

using CleanupPlan = std::expected<std::vector<CleanupCut>, edit::CoreError>;

// Each runs over `speech_media_ids` in order and gives its cuts sorted by start.
CleanupPlan find_fillers(const model::project::Project& project, std::optional<MediaId> media,
                         std::span<const std::string> extra_words);
CleanupPlan find_dead_air(const model::project::Project& project, std::optional<MediaId> media,
                          const DeadAirOptions& options);
CleanupPlan find_retakes(const model::project::Project& project, std::optional<MediaId> media,
                         const RetakeOptions& options);
// The finder the request names, with its media and options.
CleanupPlan cleanup_plan(const model::project::Project& project, const CleanupRequest& request);

}  // namespace qm_core::logic
