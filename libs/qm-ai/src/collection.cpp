/*
 * Converts data from media and speech services into the plain forms the program uses: video links,
 * search words, timed transcript words and picture tags. The functions are independent and keep no
 * state. Input that doesn't fit is skipped or clamped without an error, so a result may be shorter
 * than its input. The three transcript functions share add_word, which sets the rules for text and
 * times.
 */
#include "qm/ai/collection.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"

namespace qm_ai {

namespace utf8 = qm_core::text::utf8;

// Each link is a view into the JSON passed in, so that JSON must outlive the result and stay
// unchanged.
std::vector<VideoFileChoice> mp4_video_files(const nlohmann::json& video_files) {
  std::vector<VideoFileChoice> out;
  if (!video_files.is_array()) return out;
  const auto side = [](const nlohmann::json& item, const char* key) -> std::uint64_t {
    const auto it = item.find(key);
    // A size that is missing, null, negative or fractional counts as 0, which keeps the file in
    // the list.
    return it != item.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
  };
  for (const nlohmann::json& item : video_files) {
    if (!item.is_object()) continue;
    const auto type = item.find("file_type");
    const auto link = item.find("link");
    if (type == item.end() || !type->is_string() ||
        type->get_ref<const std::string&>() != "video/mp4")
      continue;
    if (link == item.end() || !link->is_string()) continue;
    // The longer side makes upright and wide videos comparable: 1080 by 1920 and 1920 by 1080 both
    // give 1920.
    out.push_back(VideoFileChoice{std::max(side(item, "width"), side(item, "height")),
                                  std::string_view(link->get_ref<const std::string&>())});
  }
  return out;
}

// Returns up to n lower-case words of ASCII letters and digits; any other byte ends a word.
// "Blue-sky 4K" with n = 2 gives "blue" and "sky".
std::vector<std::string> search_words(std::string_view text, std::size_t n) {
  std::vector<std::string> out;
  bool in_word = false;
  for (const char ch : text) {
    const bool letter =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!letter) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      // The limit is tested where a new word begins, so the nth word is still read to its end.
      if (out.size() == n) break;
      out.emplace_back();
      in_word = true;
    }
    out.back().push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
  }
  return out;
}

namespace {

// Seconds as microseconds, half away from zero, saturated; not-a-number as 0.
std::int64_t saturated_us(double seconds) {
  const double us = std::round(seconds * 1'000'000.0);
  if (std::isnan(us)) return 0;
  // As a double this constant rounds up to 2^63, the first value that doesn't fit. The comparison
  // must include equality, since casting that value would be undefined.
  if (us >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (us <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

// Adds one word with start at 0 or later and end never before start. Times of 2.0 and 1.5 seconds
// give 2,000,000 for both; blank text adds nothing.
void add_word(std::vector<TranscriptWord>& out, std::string_view text, double s, double e) {
  const std::string_view trimmed = utf8::trim_white_space(text);
  if (trimmed.empty()) return;
  TranscriptWord w;
  w.text = std::string(trimmed);
  w.start.us = saturated_us(std::isnan(s) || s < 0 ? 0.0 : s);
  // Not-a-number is sorted out before std::max, whose answer would depend on the order of its
  // arguments. If one time is missing this way, the other serves as the end.
  const double last = std::isnan(s) ? e : std::isnan(e) ? s : std::max(s, e);
  w.end.us = std::max(saturated_us(last), w.start.us);
  w.filler = false;
  out.push_back(std::move(w));
}

}  // namespace

std::vector<TranscriptWord> words_from_entries(const std::vector<TimedEntry>& entries) {
  return words_from_shifted_entries(entries, 0.0);
}

// The offset is in seconds and is added before clamping, so a word moved to before 0 starts at 0.
std::vector<TranscriptWord> words_from_shifted_entries(const std::vector<TimedEntry>& entries,
                                                       double offset) {
  std::vector<TranscriptWord> out;
  for (const TimedEntry& e : entries) add_word(out, e.text, e.start + offset, e.end + offset);
  return out;
}

std::vector<TranscriptWord> words_from_typed_entries(const std::vector<TypedTimedEntry>& entries) {
  std::vector<TranscriptWord> out;
  // An entry without a type counts as a word. One that lacks either time is dropped, not guessed.
  for (const TypedTimedEntry& e : entries)
    if ((e.type.empty() || e.type == "word") && e.start && e.end)
      add_word(out, e.text, *e.start, *e.end);
  return out;
}

// Makes a class label readable: "Golden_Retriever" becomes "golden retriever". Lower-casing goes
// through ICU so that letters outside ASCII are covered too.
std::string tag_label_text(std::string_view label) {
  std::string spaced(label);
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  const std::string_view trimmed = utf8::trim_white_space(spaced);
  std::string out;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())))
      .toLower()
      .toUTF8String(out);
  return out;
}

// Looks at the first k scores in the order given and doesn't sort, so the caller must put the best
// first. Entries dropped below still use up their place among the k.
std::vector<PictureTag> tags_from_scores(const std::vector<ClassScore>& scores, std::size_t k,
                                         float minimum,
                                         const std::vector<std::string_view>& labels) {
  std::vector<PictureTag> out;
  for (std::size_t i = 0; i < scores.size() && i < k; ++i) {
    const ClassScore& s = scores[i];
    // The negated comparison also drops a probability that is not a number, which "less than"
    // would let through.
    if (!(s.probability >= minimum) || s.index >= labels.size()) continue;
    out.push_back(
        PictureTag{tag_label_text(labels[s.index]), std::round(s.probability * 100.0f) / 100.0f});
  }
  return out;
}

}  // namespace qm_ai
