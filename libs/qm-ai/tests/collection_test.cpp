// The library's small list routines: stock credits and video files, search words, words from
// timed entries, tags from class scores, runs of a read line, and scoped workers' results.
#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/ai/collection.hpp"
#include "qm/ai/vision/text_reader.hpp"

namespace {

using qm_ai::TimedEntry;
using qm_ai::TypedTimedEntry;

TEST(CollectionRoutines, CreditsAndVideoFiles) {
  std::vector<std::pair<std::string, int>> credits{
      {"a.mp4", 1}, {"b.mp4", 2}, {"a.mp4", 3}, {"A.mp4", 4}};
  // Entries are removed in place, and the rest keep their order. The name must match exactly, so
  // "A.mp4" stays.
  qm_ai::credits_without_file(credits, "a.mp4");
  EXPECT_EQ(credits, (std::vector<std::pair<std::string, int>>{{"b.mp4", 2}, {"A.mp4", 4}}));
  const auto files = nlohmann::json::parse(R"([
    {"file_type":"video/mp4","link":"https://v/1","width":1920.0,"height":1080},
    {"file_type":"video/mp4","link":"https://v/2","width":-5,"height":640},
    {"file_type":"video/webm","link":"https://v/3","width":100,"height":100},
    {"file_type":"video/mp4","width":100,"height":100},
    {"file_type":"video/mp4","link":"https://v/5","width":2560,"height":1440}])");
  // The webm file and the entry without a link are dropped. The number kept is the longer side:
  // 2560 for 2560x1440, and 640 where the width is -5.
  const auto chosen = qm_ai::mp4_video_files(files);
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[0], (qm_ai::VideoFileChoice{1080, "https://v/1"}));  // a float width counts as 0
  EXPECT_EQ(chosen[1], (qm_ai::VideoFileChoice{640, "https://v/2"}));
  EXPECT_EQ(chosen[2], (qm_ai::VideoFileChoice{2560, "https://v/5"}));
}

TEST(CollectionRoutines, SearchWords) {
  // Letters outside ASCII split words, so "Bär" gives "b" and "r". The last argument caps the
  // number of words.
  EXPECT_EQ(qm_ai::search_words("Foto-Bär 2024", 6),
            (std::vector<std::string>{"foto", "b", "r", "2024"}));
  // Leading, trailing and repeated separators yield no empty words.
  EXPECT_EQ(qm_ai::search_words("--Red  Car--", 6), (std::vector<std::string>{"red", "car"}));
  EXPECT_EQ(qm_ai::search_words("one two three", 2), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(qm_ai::search_words("one", 0).empty());
}

TEST(CollectionRoutines, WordsFromTimedEntries) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Seconds become whole microseconds. A negative start is raised to 0, and an end before its
  // start is moved up to the start. The blank entry is dropped, so "half" ends up at index 2 and
  // "far" at index 3.
  const auto words = qm_ai::words_from_entries({{" hi ", -0.5, 0.2},
                                                {"late", 2.0, 1.5},
                                                {"   ", 1, 2},
                                                {"half", 0.0000005, nan},
                                                {"far", 0, 1e300}});
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0].text, "hi");
  EXPECT_EQ(words[0].start.us, 0);
  EXPECT_EQ(words[0].end.us, 200000);
  EXPECT_EQ(words[1].start.us, 2000000);
  EXPECT_EQ(words[1].end.us, 2000000);
  EXPECT_EQ(words[2].start.us, 1);  // half a microsecond rounds away from zero
  EXPECT_EQ(words[2].end.us, 1);  // a missing end takes the start
  // 1e300 seconds can't fit in 64 bits, so the end stops at the largest value instead of
  // overflowing.
  EXPECT_EQ(words[3].end.us, std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(words[0].filler);
  // The offset is added in seconds before the conversion: 0.5 + 10 = 10.5 seconds.
  const auto shifted = qm_ai::words_from_shifted_entries({{"a", 0.5, 1.0}}, 10.0);
  EXPECT_EQ(shifted.at(0).start.us, 10500000);
  // An empty type counts as a word, while spacing and sound events are dropped. A typed entry
  // without an end is dropped as well, unlike the NaN end above, which takes the start.
  const auto typed = qm_ai::words_from_typed_entries(
      {TypedTimedEntry{"w", 1.0, 2.0, ""}, TypedTimedEntry{"x", 1.0, 2.0, "word"},
       TypedTimedEntry{" ", 1.0, 2.0, "spacing"},
       TypedTimedEntry{"(laughs)", 1.0, 2.0, "audio_event"},
       TypedTimedEntry{"y", 1.0, std::nullopt, "word"}});
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[1].text, "x");
}

TEST(CollectionRoutines, TagsFromScores) {
  const std::vector<std::string_view> labels{"German short-haired pointer", "hen-of-the-woods",
                                             "tench", "snake_bird"};
  // Pairs of label index and score, highest first. Index 7 has no label and is skipped, 0.12
  // passes because the floor itself is allowed, and 0.1199 falls below it. The closing 0.9 is left
  // out although it is high: it comes after a score below the floor and is sixth where the limit
  // is 5. Callers must therefore sort the scores first.
  const std::vector<qm_ai::ClassScore> scores{{0, 0.5f},  {7, 0.3f},    {1, 0.123456f},
                                              {2, 0.12f}, {3, 0.1199f}, {3, 0.9f}};
  const auto tags = qm_ai::tags_from_scores(scores, 5, 0.12f, labels);
  EXPECT_EQ(tags, (std::vector<qm_ai::PictureTag>{{"german short haired pointer", 0.5f},
                                                  {"hen of the woods", 0.12f},
                                                  {"tench", 0.12f}}));
  // Scores are rounded to two places. 0.125 is exact in binary, so this shows that a half goes up
  // to 0.13.
  EXPECT_EQ(qm_ai::tags_from_scores({{0, 0.125f}}, 8, 0.12f, labels).at(0).score, 0.13f);
  // Lowering reaches accented letters here, which search_words treats as separators.
  EXPECT_EQ(qm_ai::tag_label_text("  Élan_Vital "), "élan vital");
}

TEST(CollectionRoutines, RunsInAByteRange) {
  std::vector<qm_ai::vision::TextWord> runs(3);
  runs[0].start = 0, runs[0].end = 4;
  runs[1].start = 5, runs[1].end = 9;
  runs[2].start = 10, runs[2].end = 14;
  const auto touched = qm_ai::runs_in_byte_range(runs, 4, 10);  // ends at 4, starts at 10: neither
  ASSERT_EQ(touched.size(), 1u);
  // The result points into the caller's vector, so that vector must stay alive and must not be
  // resized while the pointers are used.
  EXPECT_EQ(touched[0], &runs[1]);
  // Byte 3 still belongs to the first run and byte 10 to the last, so the wider range touches all
  // three.
  EXPECT_EQ(qm_ai::runs_in_byte_range(runs, 3, 11).size(), 3u);
}

TEST(CollectionRoutines, WorkersResultsInStartOrder) {
  std::vector<std::future<std::optional<int>>> workers;
  workers.push_back(std::async(std::launch::async, [] { return std::optional<int>(1); }));
  // The exception is stored in the future and thrown again when the result is fetched. It must
  // cost just this worker's result, not the others.
  workers.push_back(std::async(std::launch::async,
                               []() -> std::optional<int> { throw std::runtime_error("no"); }));
  workers.push_back(std::async(std::launch::async, [] { return std::optional<int>(); }));
  workers.push_back(std::async(std::launch::async, [] { return std::optional<int>(3); }));
  // Results follow the order of the vector, not the order of finishing, and an empty result is
  // left out like a failed one. A future gives its value once, so the same workers can't be
  // collected again.
  EXPECT_EQ(qm_ai::finished_worker_results(workers), (std::vector<int>{1, 3}));
}

}  // namespace
