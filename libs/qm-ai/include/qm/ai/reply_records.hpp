// The JSON replies of the three speech-to-text sources (the ElevenLabs service, Groq's
// "verbose_json" form and the on-device speech helper), each a `Reply` of `ReplyWord`s in the
// module of its client, read only; and the conversion of their words into timed words.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_ai::transcribe {

namespace elevenlabs {
struct ReplyWord {
  std::string text{};
  std::optional<double> start{};
  std::optional<double> end{};
  std::string type{};
  bool operator==(const ReplyWord&) const = default;
};
struct Reply {
  std::optional<std::string> language_code{};
  std::vector<ReplyWord> words{};
  bool operator==(const Reply&) const = default;
};
const qm_core::rec::RecordDesc& describe(const ReplyWord*);
const qm_core::rec::RecordDesc& describe(const Reply*);
std::expected<Reply, qm_core::rec::ReadError> read_reply(std::string_view body);
}  // namespace elevenlabs

namespace groq {
struct ReplyWord {
  std::string word{};
  double start = 0;
  double end = 0;
  bool operator==(const ReplyWord&) const = default;
};
struct Reply {
  std::optional<std::string> language{};
  std::vector<ReplyWord> words{};
  bool operator==(const Reply&) const = default;
};
const qm_core::rec::RecordDesc& describe(const ReplyWord*);
const qm_core::rec::RecordDesc& describe(const Reply*);
std::expected<Reply, qm_core::rec::ReadError> read_reply(std::string_view body);
}  // namespace groq

namespace helper {
struct ReplyWord {
  std::string text{};
  double start = 0;
  double end = 0;
  bool operator==(const ReplyWord&) const = default;
};
struct Reply {
  std::optional<std::string> language{};
  std::vector<ReplyWord> words{};
  bool operator==(const Reply&) const = default;
};
const qm_core::rec::RecordDesc& describe(const ReplyWord*);
const qm_core::rec::RecordDesc& describe(const Reply*);
std::expected<Reply, qm_core::rec::ReadError> read_reply(std::string_view body);
}  // namespace helper

// Words whose type is empty or exactly "word", with a start and an end and some text after
// trimming; seconds to microseconds rounded half away from zero, a negative start as 0, an
// end before the start moved up to it.
std::vector<qm_core::model::media::Word> elevenlabs_reply_words(
    const std::vector<elevenlabs::ReplyWord>& words);
// The same rules, without the type rule, after adding `offset_seconds` to every time.
std::vector<qm_core::model::media::Word> groq_reply_words(const std::vector<groq::ReplyWord>& words,
                                                          double offset_seconds);

}  // namespace qm_ai::transcribe
