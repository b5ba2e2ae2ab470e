/*
 * Tests the helpers that clean, match, time and filter lists of spoken words, together with those
 * that choose clips, ranges and sentences, and the rule that derives a project's shape from its
 * footage. The inputs are small hand-made lists, mostly with values on either side of a limit, so
 * that the expected result shows whether the limit itself counts. Many helpers return pointers or
 * views into the list they were given, and the tests keep that list alive and unchanged while they
 * look at the result. Times are in microseconds unless a helper says seconds.
 */
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/project.hpp"

namespace model_word_lists_test {

namespace media = qm_core::model::media;
namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
using media::TimelineWord;
using qm_core::MediaId;
using qm_core::Time;

// Words made here count as spoken words, not fillers; a test that needs a filler sets the flag
// afterwards.
TimelineWord word(std::string text, std::int64_t start, std::int64_t end) {
  return TimelineWord{std::move(text), Time{start}, Time{end}, false};
}

// Runs two kinds of key over the same words. word_key drops apostrophes and insert_word_keys keeps
// them, so "Don't!" becomes "dont" in one and "don't" in the other. Lower-casing goes beyond
// ASCII: "İ" turns into an i followed by a combining dot, and "ß" stays as it is.
TEST(WordLists, KeysKeepLettersAndDigitsOfAnyScriptLowerCased) {
  struct Case {
    std::string word, key, key_with_apostrophes;
  };
  const Case cases[] = {
      {"Don't!", "dont", "don't"},
      {"Ünïcode", "ünïcode", "ünïcode"},
      {"-", "", ""},
      {"Hello,", "hello", "hello"},
      {"Straße", "straße", "straße"},
      {"Mhm...", "mhm", "mhm"},
      {"ÀB3", "àb3", "àb3"},
      {"...", "", ""},
      {"İ", "i̇", "i̇"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(media::word_key(c.word), c.key) << c.word;
    std::unordered_set<std::string> set;
    media::insert_word_keys(std::vector<std::string>{c.word}, set);
    // A word made of punctuation alone has an empty key, and that must not get into the set.
    if (c.key_with_apostrophes.empty())
      EXPECT_TRUE(set.empty()) << c.word;
    else
      EXPECT_EQ(set, std::unordered_set<std::string>{c.key_with_apostrophes}) << c.word;
  }
  // Two spellings of one hum collapse into a single key, so three sounds leave two entries.
  std::unordered_set<std::string> hums;
  const char* const sounds[] = {"hmm", "Hmm,", "mhm"};
  media::insert_word_keys(sounds, hums);
  EXPECT_EQ(hums, (std::unordered_set<std::string>{"hmm", "mhm"}));
}

TEST(WordLists, TypedWordsLineUpWhereAtLeastHalfMatch) {
  const std::vector<std::string> spoken = {"So,",     "hello", "there", "my",
                                           "Friend!", "hello", "there"};
  const std::vector<std::string> keys = media::word_keys(spoken);
  // The result holds the number of matches, then the offset at which they were counted. Words are
  // compared by key, which is why "friend" matches "Friend!" below.
  EXPECT_EQ(media::typed_word_matches(spoken, std::vector<std::string>{"hello", "there"}, 1),
            (media::WordMatch{2, 1}));
  EXPECT_EQ(media::typed_word_matches(spoken, std::vector<std::string>{"my", "friend"}, 3),
            (media::WordMatch{2, 3}));

  // Four typed words: two matches pass, one doesn't; the earlier of equal counts wins.
  const std::vector<std::string> typed = {"hello", "there", "x", "y"};
  // The last offset to try is the one where the typed words still fit, here 7 - 4 = 3. At offset
  // 1, "hello" and "there" match, which is two of four and just enough.
  const auto best =
      media::best_match_position(keys, typed, 0, keys.size() - typed.size(), std::nullopt);
  ASSERT_TRUE(best);
  EXPECT_EQ(*best, (media::WordMatch{2, 1}));
  // One match out of four is under half, so no offset qualifies.
  const std::vector<std::string> one = {"hello", "x", "y", "z"};
  EXPECT_FALSE(media::best_match_position(keys, one, 0, keys.size() - one.size(), std::nullopt));
  // A best match from an earlier search can be passed in, and it comes back unchanged when nothing
  // beats it.
  const media::WordMatch kept{3, 0};
  EXPECT_EQ(media::best_match_position(keys, one, 0, 3, kept), kept);
  // A later offset with more matches replaces the earlier one.
  const std::vector<std::string> tail = {"friend", "hello", "there"};
  // Offset 0 already has two matches, "hello" and "there", but offset 4 has all three. The upper
  // bound is included in the search: 4 is the last offset at which three words fit into seven.
  EXPECT_EQ(media::best_match_position(keys, tail, 0, 4, std::nullopt), (media::WordMatch{3, 4}));
}

// Both helpers compare a word with the last one kept, not with the whole list, so only runs of
// duplicates shrink. The first word of a run stays, along with its end time.
TEST(WordLists, DuplicatesAreMeasuredAgainstTheWordKept) {
  std::vector<TimelineWord> words = {word("a", 0, 10), word("a", 0, 20), word("a", 0, 30),
                                     word("b", 5, 30), word("a", 0, 40)};
  media::dedup_words_by_text_and_start(words);
  // The last "a" has the same text and start as the first, but "b" was kept in between, so it
  // stays.
  EXPECT_EQ(words,
            (std::vector<TimelineWord>{word("a", 0, 10), word("b", 5, 30), word("a", 0, 40)}));

  std::vector<TimelineWord> spans = {word("a", 0, 10), word("b", 0, 10), word("c", 0, 10),
                                     word("d", 0, 11), word("e", 0, 10)};
  // Only start and end count here, not the text: "b" and "c" fall to "a", while "e" stays because
  // "d" with its end at 11 is the last one kept.
  media::dedup_words_by_span(spans);
  EXPECT_EQ(spans,
            (std::vector<TimelineWord>{word("a", 0, 10), word("d", 0, 11), word("e", 0, 10)}));

  std::vector<std::string> list = {"x", "y", "x", "xx"};
  // Every entry equal to the string goes, and one that merely contains it, such as "xx", stays.
  media::remove_string(list, "x");
  EXPECT_EQ(list, (std::vector<std::string>{"y", "xx"}));
}

TEST(WordLists, ShortAndBackwardSpansGo) {
  // A local type with just a start and an end is enough for both helpers.
  struct Span {
    Time start, end;
  };
  // A span of exactly 60 ms stays and one that is a single microsecond shorter goes.
  std::vector<Span> spans = {
      {Time{0}, Time{60'000}}, {Time{0}, Time{59'999}}, {Time{100}, Time{200'000}}};
  media::drop_short_spans(spans);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].end, Time{60'000});
  EXPECT_EQ(spans[1].start, Time{100});

  std::vector<Span> lines = {{Time{5}, Time{5}}, {Time{6}, Time{5}}, {Time{5}, Time{6}}};
  // The end has to be later than the start, so an empty span goes along with a backward one.
  media::keep_forward_spans(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].end, Time{6});
}

TEST(WordLists, TheNearestWordIsWithinSixtyMilliseconds) {
  const std::vector<TimelineWord> first = {word("a", 1'000'000, 1'200'000)};
  const std::vector<TimelineWord> exact = {word("b", 1'060'000, 1'100'000)};
  const std::vector<TimelineWord> far = {word("c", 939'999, 1'000'000)};
  // Both words start 10 ms from the time asked about, one after it and one before, so distance
  // counts in either direction.
  const std::vector<TimelineWord> closer = {word("d", 1'010'000, 1'100'000),
                                            word("e", 990'000, 1'000'000)};
  const Time at{1'000'000 - 0};

  // Exactly 60 ms is near, 60.001 ms isn't; only a strictly closer candidate replaces the best.
  const media::WordCandidate near_only[] = {{4, exact}, {5, far}};
  EXPECT_EQ(media::nearest_word_across_clips(near_only, at, std::nullopt),
            (media::NearestWord{4, 60'000}));
  const media::WordCandidate ties[] = {{1, closer}, {2, closer}, {3, first}};
  // Clips 1 and 2 only equal the 10 ms passed in and don't replace it. Clip 3 has a word starting
  // right at the time, so it wins with distance 0.
  EXPECT_EQ(media::nearest_word_across_clips(ties, at, media::NearestWord{0, 10'000}),
            (media::NearestWord{3, 0}));
  EXPECT_EQ(
      media::nearest_word_across_clips(ties, Time{1'000'000 + 10'000}, media::NearestWord{0, 0}),
      (media::NearestWord{0, 0}));
  const media::WordCandidate none[] = {{5, far}};
  EXPECT_FALSE(media::nearest_word_across_clips(none, Time{1'000'000}, std::nullopt));

  // Over clips: the words of each clip's transcript on the timeline, never above the start.
  media::MediaRef m;
  // The clip finds its transcript through this id. The array of references below copies the media,
  // so the words must be filled in before that.
  m.id = MediaId::random();
  m.transcript = media::Transcript{};
  m.transcript->words = {{"one", Time{0}, Time{100'000}, false},
                         {"two", Time{500'000}, Time{600'000}, false}};
  clip::Clip c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                                  Time{1'000'000}, Time{2'000'000});
  c.media_id = m.id;
  const clip::Clip* clips[] = {&c};
  const media::MediaRef refs[] = {m};
  // The clip starts at 1 s, which puts "two" at 1.5 s on the timeline, 50 ms from the time asked
  // about. The last argument caps the result, and INT64_MAX leaves it open; with a cap of 20 ms
  // the cap itself comes back.
  EXPECT_EQ(media::nearest_word_start(refs, clips, Time{1'450'000}, INT64_MAX), 50'000);
  EXPECT_EQ(media::nearest_word_start(refs, clips, Time{1'450'000}, 20'000), 20'000);
}

TEST(WordLists, WordsAgainstTheClipStartAndInAWindow) {
  clip::Clip c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                                  Time{1'000'000}, Time{5'000'000});
  const std::vector<TimelineWord> words = {word("a", 900'000, 1'000'000),
                                           word("b", 1'500'000, 1'600'000),
                                           word("c", 2'000'000, 2'100'000)};
  const std::vector<std::string> texts = {"A", "B", "C"};
  // Texts come from one list and times from the other, matched by index, and the end index 2 isn't
  // included. Word "a" starts 0.1 s before the clip, so its time is held at 0 instead of going
  // negative.
  const auto from_start = media::words_from_clip_start(texts, words, 0, 2, c);
  ASSERT_EQ(from_start.size(), 2u);
  EXPECT_EQ(from_start[0], (std::pair<std::string, Time>{"A", Time{0}}));
  EXPECT_EQ(from_start[1], (std::pair<std::string, Time>{"B", Time{500'000}}));

  const std::vector<Time> times = {Time{0}, Time{100}, Time{200}, Time{300}};
  const std::vector<std::string> names = {"w", "x", "y", "z"};
  std::vector<std::string> got_texts;
  std::vector<Time> got_times;
  // Indices 1 up to but not including 4 are looked at, which leaves out "w". Of the other three,
  // "z" is outside the window; "x" and "y" come out 4 later, at 104 and 204. Texts and times are
  // appended in step to the two output lists.
  media::words_in_window(times, names, 1, 4,
                         media::WordWindow{.a = 10, .c = 5, .d = 1, .lo = 110, .hi = 310},
                         got_texts, got_times);
  EXPECT_EQ(got_texts, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(got_times, (std::vector<Time>{Time{104}, Time{204}}));
}

// A project with one media item of 1920 x 1080 and the given clips.
struct Footage {
  project::Project p = project::new_project("footage");
  MediaId media = MediaId::random();
  Footage() {
    // The member called media doesn't hide the namespace here, because only namespaces and types
    // are considered for a name before "::".
    media::MediaRef m;
    m.id = media;
    m.width = 1920;
    m.height = 1080;
    p.media.push_back(m);
  }
  // The returned reference points into the clip list, and the next add may move that list. Use it
  // at once, as the tests do to set a crop.
  clip::Clip& add(clip::TrackKind track, std::uint16_t lane, std::int64_t start_s,
                  std::int64_t length_s, bool with_media = true) {
    clip::Clip c = clip::Clip::make(clip::ClipKind::ScreenVideo, track, Time::from_secs(start_s),
                                    Time::from_secs(length_s));
    c.lane_index = lane;
    if (with_media) c.media_id = media;
    p.timeline.clips.push_back(c);
    return p.timeline.clips.back();
  }
};

TEST(FootageAspect, TheMainClipsCroppedMediaGivesTheShape) {
  {
    Footage f;
    // The crop takes a quarter of the width twice, leaving 1920 × 0.5 = 960. The ratio is expected
    // as the cropped size in pixels, not reduced.
    f.add(clip::TrackKind::Screen, 0, 0, 10).crop = clip::Crop{0.25f, 0, 0.25f, 0};
    EXPECT_EQ(project::footage_aspect(f.p).fmt(), "960:1080");
  }
  {
    Footage f;  // a crop leaving less than 5 % keeps 5 %
    // Only 1 % of the width would be left; 5 % of 1920 is 96.
    f.add(clip::TrackKind::Screen, 0, 0, 10).crop = clip::Crop{0.5f, 0, 0.49f, 0};
    EXPECT_EQ(project::footage_aspect(f.p).fmt(), "96:1080");
  }
  {
    Footage f;  // B-roll when the screen track is empty; the lowest lane, then the longest
    f.add(clip::TrackKind::Broll, 1, 0, 30).crop = clip::Crop{0, 0.5f, 0, 0};
    f.add(clip::TrackKind::Broll, 0, 0, 10);
    // The lane is compared before the length, so the 30 s clip on lane 1 loses. On lane 0 the 20 s
    // clip beats the 10 s one, and its crop shows in the result as 960.
    f.add(clip::TrackKind::Broll, 0, 20, 20).crop = clip::Crop{0, 0, 0.5f, 0};
    EXPECT_EQ(project::footage_aspect(f.p).fmt(), "960:1080");
  }
  {
    Footage f;  // equal lengths: the earlier one
    f.add(clip::TrackKind::Screen, 0, 30, 10).crop = clip::Crop{0.5f, 0, 0, 0};
    // Added second but starting first, so it is the start time that decides, not the order in the
    // list.
    f.add(clip::TrackKind::Screen, 0, 0, 10).crop = clip::Crop{0, 0, 0, 0.5f};
    EXPECT_EQ(project::footage_aspect(f.p).fmt(), "1920:540");
  }
  {
    Footage f;  // a screen clip without media still makes the screen track the footage track
    f.add(clip::TrackKind::Screen, 0, 0, 10, false);
    f.add(clip::TrackKind::Broll, 0, 0, 10);
    // The square shape makes the fallback visible: taking the B-roll clip instead would give
    // 1920:1080.
    f.p.aspect = project::Aspect::square();
    EXPECT_EQ(project::footage_aspect(f.p), project::Aspect::square());
  }
  {
    Footage f;  // media without a size, or none at all: the project's own shape
    f.p.media[0].height.reset();
    f.add(clip::TrackKind::Screen, 0, 0, 10);
    EXPECT_EQ(project::footage_aspect(f.p), f.p.aspect);
    EXPECT_EQ(project::footage_aspect(project::new_project("empty")), project::Aspect::wide());
  }
}

TEST(WordLists, WordTimesJoinRebaseAndLabel) {
  const std::vector<Time> a{Time{0}, Time{500000}}, b{Time{0}, Time{250000}};
  // The second list is moved by the offset and appended: 250000 becomes 1250000.
  EXPECT_EQ(media::times_joined_offset(a, b, Time{1000000}),
            (std::vector<Time>{Time{0}, Time{500000}, Time{1000000}, Time{1250000}}));

  clip::Clip from, to;
  from.start = Time{2000000};
  to.start = Time{1000000};
  const std::vector<std::int64_t> stored{0, 800000, -3000000};
  // Times are moved by the difference of the clip starts, here +1000000, and then held between 0
  // and the limit. So 800000 becomes 1800000 and is cut to 1500000, while -3000000 becomes
  // -2000000 and is raised to 0.
  EXPECT_EQ(media::times_rebased(stored, from, to, 1500000),
            (std::vector<std::int64_t>{1000000, 1500000, 0}));
  // With a negative limit the floor of 0 wins, so no time comes out below zero.
  EXPECT_EQ(media::times_rebased(stored, from, to, -5), (std::vector<std::int64_t>{0, 0, 0}));

  const std::vector<std::string_view> words{"one", "two", "three"};
  const std::vector<std::int64_t> times{10, 20, 30, 40, 50};
  // Both lists are read from index 1, and pairing stops where the shorter one ends, so the times
  // 40 and 50 go unused. A start past the end gives an empty list.
  const auto pairs = media::words_with_times(words, times, 1);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::int64_t>{"two", 20}));
  EXPECT_TRUE(media::words_with_times(words, times, 7).empty());

  const std::vector<Time> beats{Time{1000000}, Time{3250000}, Time{500000}, Time{2500000}};
  // Labels are seconds after the given origin with three decimals, in the order of the input. A
  // beat before the origin gets a minus sign.
  EXPECT_EQ(media::seconds_labels(beats, Time{1000000}),
            (std::vector<std::string>{"0.000", "2.250", "-0.500", "1.500"}));
}

TEST(WordLists, ClipListsAndRecordedClipsOfAMedia) {
  project::Project p = project::new_project("lists");
  const MediaId m = MediaId::random(), other = MediaId::random();
  const auto add = [&](clip::TrackKind track, clip::ClipKind kind, std::optional<MediaId> media) {
    clip::Clip c;
    c.id = qm_core::ClipId::random();
    c.track = track;
    c.kind = kind;
    c.media_id = media;
    p.timeline.clips.push_back(c);
  };
  // The checks below refer to these clips by position, so their order matters.
  add(clip::TrackKind::Screen, clip::ClipKind::ScreenVideo, m);
  add(clip::TrackKind::Broll, clip::ClipKind::Broll, m);
  add(clip::TrackKind::Microphone, clip::ClipKind::MicrophoneAudio, other);
  add(clip::TrackKind::Captions, clip::ClipKind::Caption, std::nullopt);
  add(clip::TrackKind::SystemAudio, clip::ClipKind::SystemAudio, m);
  const auto& clips = p.timeline.clips;

  // Screen, microphone and system audio count as recorded; B-roll and captions don't, even when
  // B-roll uses the same media.
  EXPECT_EQ(media::recorded_clips(clips).size(), 3u);
  const auto of_m = media::recorded_clips_of_media(clips, m);
  ASSERT_EQ(of_m.size(), 2u);
  // The helper returns pointers to the clips in the project, not copies, so they are good only
  // while that list isn't changed.
  EXPECT_EQ(of_m[0], &clips[0]);
  EXPECT_EQ(of_m[1], &clips[4]);
  ASSERT_EQ(media::caption_clips(clips).size(), 1u);
  EXPECT_EQ(media::caption_clips(clips)[0], &clips[3]);

  const auto ids = media::ids_of_clips(clips);
  ASSERT_EQ(ids.size(), clips.size());
  EXPECT_EQ(ids[2], clips[2].id);
  const std::vector<std::size_t> picked{4, 0, 4};
  // These are copies, in the order of the indices, and an index given twice gives the clip twice.
  const std::vector<clip::Clip> copies = media::clips_at_indices(clips, picked);
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0], clips[4]);
  EXPECT_EQ(copies[1], clips[0]);
}

TEST(WordLists, WordsOutsideCutsAndRangesHeldToAClip) {
  using qm_core::Range;
  const std::vector<std::string> words{"a", "b", "c", "d"};
  const std::vector<Time> offsets{Time{0}, Time{100}, Time{200}};  // shorter: "d" has no time
  const std::vector<Range> cuts{{Time{1100}, Time{1200}}, {Time{5000}, Time{6000}}};
  // Offsets count from the start at 1000, so the words are at 1000, 1100 and 1200 when held
  // against the cuts. The offsets that come back are still relative to that start.
  const media::WordsAndOffsets kept = media::words_outside_cuts(words, offsets, Time{1000}, cuts);
  // 1100 (the cut's start) is inside, 1200 (its end) outside.
  EXPECT_EQ(kept.words, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(kept.offsets, (std::vector<Time>{Time{0}, Time{200}}));
  // Even with no cuts "d" is missing, because it has no offset to go with it.
  EXPECT_EQ(media::words_outside_cuts(words, offsets, Time{1000}, {}).words.size(), 3u);

  // The function gets the absolute time of each kept word, and its result is added to the last
  // argument: 1000 maps to 0 and gives 500, 1200 maps to 100 and gives 600.
  const auto retimed = media::words_outside_cuts_retimed(
      words, offsets, Time{1000}, cuts, [](Time t) { return t.us >= 1200 ? 100 : 0; }, Time{500});
  ASSERT_EQ(retimed.size(), 2u);
  EXPECT_EQ(retimed[0].second, Time{500});
  EXPECT_EQ(retimed[1].second, Time{600});

  const std::vector<Range> ranges{
      {Time{0}, Time{10}}, {Time{5}, Time{25}}, {Time{20}, Time{30}}, {Time{30}, Time{40}}};
  // Ranges are trimmed to 10–30, so 5–25 becomes 10–25. Those that only touch the clip at an edge,
  // 0–10 and 30–40, would be empty and are dropped.
  EXPECT_EQ(media::ranges_clipped_to_clip(ranges, Time{10}, Time{30}),
            (std::vector<Range>{{Time{10}, Time{25}}, {Time{20}, Time{30}}}));

  std::vector<TimelineWord> spoken{word("so", 0, 10), word("um", 10, 20), word("yes", 20, 30)};
  spoken[1].filler = true;
  spoken[2].text = " yes ";
  EXPECT_EQ(media::non_filler_words(spoken).size(), 2u);
  // Spaces around the text are trimmed. The results are views, so the words they come from have to
  // outlive them.
  EXPECT_EQ(media::non_filler_word_texts(spoken), (std::vector<std::string_view>{"so", "yes"}));
  const std::vector<const TimelineWord*> line{&spoken[0], &spoken[1]};
  EXPECT_EQ(media::line_words_skipping_fillers(line, true).size(), 1u);
  EXPECT_EQ(media::line_words_skipping_fillers(line, false).size(), 2u);
  const std::vector<std::vector<const TimelineWord*>> phrases{{&spoken[2]},
                                                              {&spoken[0], &spoken[1]}};
  // Starts follow the order of the phrases and aren't sorted by time, hence 20 before 0.
  EXPECT_EQ(media::word_starts_of_phrases(phrases),
            (std::vector<Time>{Time{20}, Time{0}, Time{10}}));

  const std::vector<std::vector<int>> lists{{1, 2}, {}, {3}};
  // Each value is paired with a pointer to the list it came from. The empty list adds no pair, so
  // the third pair belongs to the third list, which has to stay in place.
  const auto pairs = media::filler_char_pairs(std::span<const std::vector<int>>(lists));
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[2].first, 3);
  EXPECT_EQ(pairs[2].second, &lists[2]);
}

TEST(WordLists, SentencesPickedForATemplate) {
  const auto sentence = [](std::string text, double seconds) {
    return media::Sentence{{}, std::move(text), seconds};
  };
  const std::vector<media::Sentence> s{
      sentence("too short here", 1.0),             // three words
      sentence("four words but slow", 12.5),       // over 12 s
      sentence("This Is The Take", 3.0),           // repeated later, case aside
      sentence("four words exactly twelve", 12.0),
      sentence("this is the take", 4.0),
  };
  // A sentence needs at least four words and may last 12 s at most, the limit included. When the
  // same sentence is said again, the later take replaces the earlier one, so s[4] is picked and
  // s[2] isn't.
  const auto picked = media::pickable_sentences(s);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(picked[0], &s[3]);
  EXPECT_EQ(picked[1], &s[4]);
}

}  // namespace model_word_lists_test
