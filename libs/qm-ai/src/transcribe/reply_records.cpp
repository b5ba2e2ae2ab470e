#include "qm/ai/reply_records.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/core/rec/desc.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::transcribe {

namespace rec = qm_core::rec;
using qm_core::model::media::Word;

namespace elevenlabs {
const rec::RecordDesc& describe(const ReplyWord*) {
  using T = ReplyWord;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The word's text."),
      rec::field<&T::start>("start", rec::optional, "Start in seconds."),
      rec::field<&T::end>("end", rec::optional, "End in seconds."),
      rec::field<&T::type>("type", rec::defaulted, "\"word\", or a spacing or sound event."),
  };
  static constexpr rec::RecordDesc desc{"ReplyWord", fields, "One word of a speech-to-text reply.",
                                        "qm_ai::transcribe::elevenlabs::ReplyWord"};
  return desc;
}
const rec::RecordDesc& describe(const Reply*) {
  using T = Reply;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::language_code>("language_code", rec::optional, "The language heard."),
      rec::field<&T::words>("words", rec::defaulted, "The words in the order spoken."),
  };
  static constexpr rec::RecordDesc desc{"Reply", fields, "A speech-to-text reply.",
                                        "qm_ai::transcribe::elevenlabs::Reply"};
  return desc;
}
std::expected<Reply, rec::ReadError> read_reply(std::string_view body) { return rec::from_text<Reply>(body); }
}  // namespace elevenlabs

namespace groq {
const rec::RecordDesc& describe(const ReplyWord*) {
  using T = ReplyWord;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::word>("word", rec::required, "The word's text."),
      rec::field<&T::start>("start", rec::required, "Start in seconds."),
      rec::field<&T::end>("end", rec::required, "End in seconds."),
  };
  static constexpr rec::RecordDesc desc{"ReplyWord", fields, "One word of a transcription reply.",
                                        "qm_ai::transcribe::groq::ReplyWord"};
  return desc;
}
const rec::RecordDesc& describe(const Reply*) {
  using T = Reply;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::language>("language", rec::optional, "The language heard."),
      rec::field<&T::words>("words", rec::defaulted, "The words in the order spoken."),
  };
  static constexpr rec::RecordDesc desc{"Reply", fields, "A transcription reply.",
                                        "qm_ai::transcribe::groq::Reply"};
  return desc;
}
std::expected<Reply, rec::ReadError> read_reply(std::string_view body) { return rec::from_text<Reply>(body); }
}  // namespace groq

namespace helper {
const rec::RecordDesc& describe(const ReplyWord*) {
  using T = ReplyWord;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The word's text."),
      rec::field<&T::start>("start", rec::required, "Start in seconds."),
      rec::field<&T::end>("end", rec::required, "End in seconds."),
  };
  static constexpr rec::RecordDesc desc{"ReplyWord", fields, "One word the speech helper heard.",
                                        "qm_ai::transcribe::helper::ReplyWord"};
  return desc;
}
const rec::RecordDesc& describe(const Reply*) {
  using T = Reply;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::language>("language", rec::optional, "The language heard."),
      rec::field<&T::words>("words", rec::required, "The words in the order spoken."),
  };
  static constexpr rec::RecordDesc desc{"Reply", fields, "The speech helper's reply.",
                                        "qm_ai::transcribe::helper::Reply"};
  return desc;
}
std::expected<Reply, rec::ReadError> read_reply(std::string_view body) { return rec::from_text<Reply>(body); }
}  // namespace helper

namespace {

// Seconds as microseconds, half away from zero; not-a-number as 0, the 64-bit range kept.
std::int64_t microseconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double us = std::round(seconds * 1'000'000.0);
  if (us >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (us <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

void add_word(std::vector<Word>& out, std::string_view text, double start, double end) {
  const std::string_view trimmed = qm_core::text::utf8::trim_white_space(text);
  if (trimmed.empty()) return;
  Word w;
  w.text = std::string(trimmed);
  w.start.us = microseconds(std::isnan(start) ? 0.0 : std::max(start, 0.0));
  w.end.us = std::max(w.start.us, microseconds(end));
  out.push_back(std::move(w));
}

}  // namespace

std::vector<Word> elevenlabs_reply_words(const std::vector<elevenlabs::ReplyWord>& words) {
  std::vector<Word> out;
  for (const auto& w : words) {
    if (!w.type.empty() && w.type != "word") continue;
    if (!w.start || !w.end) continue;
    add_word(out, w.text, *w.start, *w.end);
  }
  return out;
}

std::vector<Word> groq_reply_words(const std::vector<groq::ReplyWord>& words, double offset_seconds) {
  std::vector<Word> out;
  for (const auto& w : words) add_word(out, w.word, w.start + offset_seconds, w.end + offset_seconds);
  return out;
}

}  // namespace qm_ai::transcribe
