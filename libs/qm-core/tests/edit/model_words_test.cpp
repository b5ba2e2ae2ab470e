#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/media/words.hpp"
#include "support/clip_fixtures.hpp"

namespace model_words_test {

using namespace qm_test::clips;
using qm_core::model::media::TimelineWord;
using qm_core::model::media::Transcript;
using qm_core::model::media::Word;
namespace words = qm_core::model::media;

Word word(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), secs(from), secs(to), filler};
}

TimelineWord at(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), secs(from), secs(to), filler};
}

MediaRef transcribed(int n, std::vector<Word> words) {
  MediaRef m = media(n, MediaKind::video, 60);
  m.transcript = Transcript{std::nullopt, std::nullopt, std::move(words)};
  return m;
}

// Plays source 2 s .. 5 s at timeline 10 s .. 13 s.
Clip recording(int n, int media_n, TrackKind track = TrackKind::Screen, double start = 10) {
  Clip c = clip(n, track, start, 3);
  c.media_id = mid(media_n);
  c.source_in = secs(2);
  return c;
}

const std::vector<Word> kWords = {
    word("before", 1.9, 2.2),         // starts ahead of the source range
    word("um", 2.0, 2.3, true),       // at its very start
    word("inside", 2.5, 3.0),   word("last", 4.5, 5.0),           // ends at its very end
    word("across", 4.8, 5.2),         // runs past it
};

TEST(ClipWords, KeepsOnlyWordsInsideTheSourceRange) {
  EXPECT_EQ(words::clip_words_on_timeline(recording(1, 1), kWords),
            (std::vector<TimelineWord>{at("um", 10.0, 10.3, true), at("inside", 10.5, 11.0),
                                       at("last", 12.5, 13.0)}));
}

TEST(ClipWords, FollowTheSpeed) {
  Clip fast = recording(1, 1);
  fast.speed = 2;  // 3 s on the timeline play source 2 s .. 8 s
  const std::vector<Word> spoken = {word("two", 4.0, 4.5), word("end", 7.5, 8.0),
                                    word("out", 7.5, 8.1)};
  const std::vector<TimelineWord> want = {at("two", 11.0, 11.25), at("end", 12.75, 13.0)};
  EXPECT_EQ(words::clip_words_on_timeline(fast, spoken), want);

  // A curve that holds twice the speed maps the same way as the plain speed.
  Clip curved = recording(1, 1);
  curved.speed_curve =
      qm_core::model::speed_curve::SpeedCurve{{{0, 2, 0.0f}, {1, 2, 0.0f}}, std::nullopt};
  EXPECT_EQ(words::clip_words_on_timeline(curved, spoken), want);
}

TEST(ClipWords, TimesAreTruncatedToWholeMicroseconds) {
  Clip c = clip(1, TrackKind::Screen, 0, 0);
  c.duration = Time{3};
  c.speed = 1.5;  // covers 4.5 µs of source: the range ends at 4
  const std::vector<Word> spoken = {
      {"in", Time{0}, Time{4}}, {"out", Time{0}, Time{5}}, {"odd", Time{1}, Time{2}}};
  // 1 / 1.5 and 4 / 1.5 would round up to 1 and 3.
  EXPECT_EQ(words::clip_words_on_timeline(c, spoken),
            (std::vector<TimelineWord>{{"in", Time{0}, Time{2}}, {"odd", Time{0}, Time{1}}}));
}

TEST(ClipMediaWords, NoneWithoutATranscribedMediaEntry) {
  Clip text = clip(1, TrackKind::Titles, 0, 3, ClipKind::Title);
  const std::vector<MediaRef> list = {media(1, MediaKind::video, 60), transcribed(1, kWords),
                                      transcribed(2, kWords)};
  EXPECT_EQ(words::clip_media_words(list, text), std::nullopt) << "no media id";
  EXPECT_EQ(words::clip_media_words(list, recording(1, 3)), std::nullopt) << "missing entry";
  // The first entry with the id has no transcript; the later one is not looked at.
  EXPECT_EQ(words::clip_media_words(list, recording(1, 1)), std::nullopt);

  const auto got = words::clip_media_words(list, recording(1, 2));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, words::clip_words_on_timeline(recording(1, 2), kWords));
}

TEST(SpeechWordsOfMedia, GathersSpeechClipsInTimeOrderOnce) {
  const std::vector<Word> spoken = {word("a", 2.0, 2.5), word("b", 3.0, 3.5)};
  // The camera clip plays the same words earlier; the screen and microphone clips overlap
  // exactly, so each of their words comes once; music and other media add nothing.
  const Project p =
      project({recording(1, 1, TrackKind::Screen, 10), recording(2, 1, TrackKind::Microphone, 10),
               recording(3, 1, TrackKind::Camera, 0), recording(4, 1, TrackKind::Music, 20),
               recording(5, 2, TrackKind::Screen, 30)},
              {transcribed(1, spoken), transcribed(2, spoken)});
  EXPECT_EQ(words::speech_words_of_media(p, mid(1)),
            (std::vector<TimelineWord>{at("a", 0, 0.5), at("b", 1, 1.5), at("a", 10, 10.5),
                                       at("b", 11, 11.5)}));

  EXPECT_TRUE(words::speech_words_of_media(p, mid(3)).empty()) << "missing media";
  const Project untranscribed = project({recording(1, 1)}, {media(1, MediaKind::video, 60)});
  EXPECT_TRUE(words::speech_words_of_media(untranscribed, mid(1)).empty());
}

}  // namespace model_words_test
