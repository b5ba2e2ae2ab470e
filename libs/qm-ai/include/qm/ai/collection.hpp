// Small list routines the library's jobs share: the stock folder's credits and video files,
// search words, words from timed entries of the transcription engines, picture tags from class
// scores, the runs of a read line that a span touches, and the results of scoped workers.
#pragma once

#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/model/media/media.hpp"

namespace qm_ai {

using TranscriptWord = qm_core::model::media::Word;

// Removes every entry whose first member (the file name) equals `file`.
template <class Entry>
void credits_without_file(std::vector<Entry>& credits, std::string_view file) {
  std::erase_if(credits, [&](const Entry& e) { return e.first == file; });
}

struct VideoFileChoice {
  std::uint64_t longest_side = 0;
  std::string_view link;  // a view into the JSON value
  bool operator==(const VideoFileChoice&) const = default;
};
// The "video/mp4" items with a "link" string; a width or height that isn't an unsigned integer
// counts as 0.
std::vector<VideoFileChoice> mp4_video_files(const nlohmann::json& video_files);

// The runs of ASCII letters and digits, lower-cased, at most n.
std::vector<std::string> search_words(std::string_view text, std::size_t n);

struct TimedEntry {
  std::string text;
  double start = 0, end = 0;  // seconds
};
struct TypedTimedEntry {
  std::string text;
  std::optional<double> start, end;
  std::string type;
};
// Trimmed texts (blank ones skipped); start held at 0 or more, end at least the start, both in
// microseconds rounded half away from zero and saturated.
std::vector<TranscriptWord> words_from_entries(const std::vector<TimedEntry>& entries);
std::vector<TranscriptWord> words_from_shifted_entries(const std::vector<TimedEntry>& entries,
                                                       double offset);
// Only entries of no type or "word" with both times.
std::vector<TranscriptWord> words_from_typed_entries(const std::vector<TypedTimedEntry>& entries);

struct ClassScore {
  std::uint64_t index = 0;
  float probability = 0;
};
struct PictureTag {
  std::string label;
  float score = 0;
  bool operator==(const PictureTag&) const = default;
};
// A class label as a tag: "-" and "_" as spaces, trimmed, lower-cased.
std::string tag_label_text(std::string_view label);
// Of the first k scores (sorted best first), those at least `minimum` whose class has a label;
// scores rounded to two decimals.
std::vector<PictureTag> tags_from_scores(const std::vector<ClassScore>& scores, std::size_t k,
                                         float minimum,
                                         const std::vector<std::string_view>& labels);

// The runs (anything with byte offsets `start` and `end`, such as the words of a read line)
// ending after `from` and starting before `to`.
template <class Run>
std::vector<const Run*> runs_in_byte_range(const std::vector<Run>& runs, std::uint64_t from,
                                           std::uint64_t to) {
  std::vector<const Run*> out;
  for (const Run& run : runs)
    if (run.end > from && run.start < to) out.push_back(&run);
  return out;
}

// Waits for every worker in start order; a worker that failed or gave nothing adds nothing.
template <class T>
std::vector<T> finished_worker_results(std::vector<std::future<std::optional<T>>>& workers) {
  std::vector<T> out;
  for (auto& worker : workers) {
    if (!worker.valid()) continue;
    try {
      if (std::optional<T> result = worker.get()) out.push_back(std::move(*result));
    } catch (...) {
      // A failed worker only loses its own result.
    }
  }
  return out;
}

}  // namespace qm_ai
