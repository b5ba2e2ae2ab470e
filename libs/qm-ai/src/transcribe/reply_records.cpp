/*
 * Describes the replies of three speech-to-text sources as C++ records and turns two of them into
 * the program's Word list. Each namespace pairs a ReplyWord with a Reply that holds a list of
 * them; the describe overloads tie member pointers to field names, and read_reply hands the body
 * to rec::from_text for that namespace's Reply. Parsed words then go through
 * elevenlabs_reply_words or groq_reply_words, which copy them into timed entries and leave the
 * building of Words to words_from_typed_entries and words_from_shifted_entries. The descriptors
 * are constants, so calls share no changing state.
 */
#include "qm/ai/reply_records.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/ai/collection.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::transcribe {

namespace rec = qm_core::rec;
using qm_core::model::media::Word;

namespace elevenlabs {
// The parameter is unnamed and unused: its pointer type alone picks the overload. The descriptor
// is static, which keeps the returned reference valid after the call.
const rec::RecordDesc& describe(const ReplyWord*) {
  using T = ReplyWord;
  // Only the text is marked required. The times are marked optional, and type separates words from
  // spacing and sound events, so an entry of this reply isn't necessarily a spoken word.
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
std::expected<Reply, rec::ReadError> read_reply(std::string_view body) {
  return rec::from_text<Reply>(body);
}
}  // namespace elevenlabs

namespace groq {
const rec::RecordDesc& describe(const ReplyWord*) {
  using T = ReplyWord;
  // Unlike the elevenlabs record, both times are marked required, there is no type field, and the
  // text comes from "word" instead of "text".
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
std::expected<Reply, rec::ReadError> read_reply(std::string_view body) {
  return rec::from_text<Reply>(body);
}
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
  // The word list is marked required here, while the other two replies mark it defaulted.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::language>("language", rec::optional, "The language heard."),
      rec::field<&T::words>("words", rec::required, "The words in the order spoken."),
  };
  static constexpr rec::RecordDesc desc{"Reply", fields, "The speech helper's reply.",
                                        "qm_ai::transcribe::helper::Reply"};
  return desc;
}
std::expected<Reply, rec::ReadError> read_reply(std::string_view body) {
  return rec::from_text<Reply>(body);
}
}  // namespace helper

// Filters nothing: spacing and sound entries are copied too, in the reply's order, and their type
// goes along for words_from_typed_entries.
std::vector<Word> elevenlabs_reply_words(const std::vector<elevenlabs::ReplyWord>& words) {
  std::vector<TypedTimedEntry> entries;
  entries.reserve(words.size());
  for (const auto& w : words) entries.push_back(TypedTimedEntry{w.text, w.start, w.end, w.type});
  return words_from_typed_entries(entries);
}

// The entries keep the times the reply gave. The offset travels beside them and is applied by
// words_from_shifted_entries, so it must not be added here as well.
std::vector<Word> groq_reply_words(const std::vector<groq::ReplyWord>& words,
                                   double offset_seconds) {
  std::vector<TimedEntry> entries;
  entries.reserve(words.size());
  for (const auto& w : words) entries.push_back(TimedEntry{w.word, w.start, w.end});
  return words_from_shifted_entries(entries, offset_seconds);
}

}  // namespace qm_ai::transcribe
