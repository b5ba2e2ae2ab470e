// The background feed: a source decoded ahead of the mix into a shared queue, the reader that
// takes from it, and the thread that goes away with the reader.

#include "qm/engine/audio/audio_feed.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/audio_test_media.hpp"
#include "preview/preview_test_support.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/audio/reader.hpp"
#include "qm/engine/audio/source_reader.hpp"

namespace qm_engine::audio {
namespace audio_feed_test {

using namespace std::chrono_literals;
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;

// Frame i holds (i / 2^20, -i / 2^20): exact in f32 and easy to find again.
float value_of(std::size_t frame) { return static_cast<float>(frame) / 1048576.0f; }

fs::path counting_file(const fs::path& dir, std::size_t frames) {
  std::vector<float> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    s[2 * i] = value_of(i);
    s[2 * i + 1] = -value_of(i);
  }
  const auto path = dir / ("count-" + std::to_string(frames) + ".wav");
  EXPECT_TRUE(media::write_wav_f32(path, s));
  return path;
}

// Waits (at most 10 s) until `ready` holds under the feed's lock.
template <class Ready>
bool wait_for(AudioFeed& feed, Ready ready) {
  std::unique_lock hold(feed.lock);
  return feed.signal.wait_for(hold, 10s, [&] { return ready(); });
}

void stop(AudioFeed& feed, std::thread& thread) {
  {
    const std::scoped_lock hold(feed.lock);
    feed.stop = true;
  }
  feed.signal.notify_all();
  thread.join();
}

TEST(AudioFeed, UnderrunsAreDroppedFromWhatIsDecodedNext) {
  const auto dir = media::fresh_work_dir();
  const auto file = counting_file(dir, 3 * 48000);
  auto feed = std::make_shared<AudioFeed>();
  feed->underruns = 6000;
  std::thread t([&] { audio_feed_loop(feed, file, std::nullopt, Time{}); });
  ASSERT_TRUE(wait_for(*feed, [&] { return !feed->samples.empty(); }));
  {
    const std::scoped_lock hold(feed->lock);
    // The first 4,800-frame chunk went whole, then 1,200 frames of the second.
    EXPECT_EQ(feed->underruns, 0u);
    EXPECT_EQ(feed->samples[0], value_of(6000));
    EXPECT_EQ(feed->samples[1], -value_of(6000));
    EXPECT_EQ(feed->samples.size() % 9600, 7200u);
  }
  // It fills up to two seconds and waits there (it can't append again until the queue is
  // taken from).
  ASSERT_TRUE(wait_for(*feed, [&] { return feed->full_waits > 0; }));
  {
    const std::scoped_lock hold(feed->lock);
    EXPECT_LE(feed->samples.size(), AudioFeed::kFull + 9600);
    EXPECT_FALSE(feed->ended);
  }
  stop(*feed, t);
}

TEST(AudioFeed, AShortFileIsOneAppendThenTheEnd) {
  const auto dir = media::fresh_work_dir();
  const auto file = counting_file(dir, 2400);
  auto feed = std::make_shared<AudioFeed>();
  audio_feed_loop(feed, file, std::nullopt, Time{});  // returns by itself
  const std::scoped_lock hold(feed->lock);
  EXPECT_TRUE(feed->ended);
  ASSERT_EQ(feed->samples.size(), 9600u) << "one chunk, zeros past the end";
  EXPECT_EQ(feed->samples[2 * 2399], value_of(2399));
  EXPECT_EQ(feed->samples[2 * 2400], 0.0f);
}

TEST(AudioFeed, NoFileMeansEndedAndEmptyAndTheFallbackIsRead) {
  const auto dir = media::fresh_work_dir();
  auto none = std::make_shared<AudioFeed>();
  audio_feed_loop(none, dir / "missing.wav", dir / "missing-too.wav", Time{});
  EXPECT_TRUE(none->ended);
  EXPECT_TRUE(none->samples.empty());

  const auto file = counting_file(dir, 2400);
  auto fallback = std::make_shared<AudioFeed>();
  audio_feed_loop(fallback, dir / "missing.wav", file, Time{25000});
  EXPECT_TRUE(fallback->ended);
  ASSERT_FALSE(fallback->samples.empty());
  EXPECT_EQ(fallback->samples[0], value_of(1200)) << "from its position";
}

TEST(AudioFeed, AFullQueueWaitsAndStopEndsItWithoutAnotherAppend) {
  const auto dir = media::fresh_work_dir();
  const auto file = counting_file(dir, 10 * 48000);
  struct Row {
    std::size_t before;
    std::size_t after;
  };
  for (const Row row : {Row{AudioFeed::kFull, AudioFeed::kFull},
                        Row{AudioFeed::kFull - 1, AudioFeed::kFull - 1 + 9600}}) {
    SCOPED_TRACE(row.before);
    auto feed = std::make_shared<AudioFeed>();
    feed->samples.assign(row.before, 0.5f);
    std::thread t([&] { audio_feed_loop(feed, file, std::nullopt, Time{}); });
    ASSERT_TRUE(wait_for(*feed, [&] { return feed->full_waits > 0; }));
    {
      const std::scoped_lock hold(feed->lock);
      EXPECT_EQ(feed->samples.size(), row.after);
      EXPECT_EQ(feed->full_waits, 1u);
    }
    stop(*feed, t);
    EXPECT_EQ(feed->samples.size(), row.after) << "no append after the stop";
  }
}

TEST(AudioFeed, ASharedReaderTakesFromTheFrontAndCountsWhatCameLate) {
  auto feed = std::make_shared<AudioFeed>();
  for (std::size_t i = 0; i < 100; ++i)
    feed->samples.insert(feed->samples.end(), {value_of(i), -value_of(i)});
  {
    auto reader = AudioReader::shared(feed);
    const auto first = reader.read(60);
    ASSERT_EQ(first.size(), 120u);
    EXPECT_EQ(first[2 * 59], value_of(59));
    // 40 frames left, 100 asked, the feed not ended: the rest is silence, counted both ways.
    const auto second = reader.read(100);
    ASSERT_EQ(second.size(), 200u);
    EXPECT_EQ(second[0], value_of(60));
    EXPECT_EQ(second[2 * 40], 0.0f);
    EXPECT_EQ(reader.lost_frames(), 60u);
    EXPECT_EQ(feed->underruns, 60u);
    EXPECT_FALSE(reader.ended());
    // Once the feed has ended nothing more is counted lost.
    feed->ended = true;
    (void)reader.read(10);
    EXPECT_EQ(reader.lost_frames(), 60u);
    EXPECT_TRUE(reader.ended());
    EXPECT_FALSE(feed->stop);
  }
  EXPECT_TRUE(feed->stop) << "dropping the reader stops its feed";
}

TEST(AudioFeed, ThePreviewsReaderReadsWhatTheDirectOneDoesAndItsThreadEndsWithIt) {
  const auto dir = media::fresh_work_dir();
  const auto file = counting_file(dir, 4 * 48000);
  MixSource source;
  source.path = (dir / "missing.wav").string();
  source.fallback_path = file.string();
  using preview::testing::threads_named;
  const int before = threads_named("qm-audio-feed");
  {
    auto direct = open_source_reader(source, Time{500000}, false);
    auto fed = open_source_reader(source, Time{500000}, true);
    ASSERT_TRUE(direct);
    ASSERT_TRUE(fed);
    for (int i = 0; i < 500 && threads_named("qm-audio-feed") == before; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(threads_named("qm-audio-feed"), before + 1);
    for (int block = 0; block < 10; ++block) {
      const auto a = direct->read(4801);
      const auto b = fed->read(4801);
      // Under heavy load the feed may miss its wait; what it then answers is silence, counted.
      if (fed->lost_frames() > 0) break;
      ASSERT_EQ(a, b) << "block " << block;
    }
    // No file at all: still a reader, silent.
    MixSource nothing;
    nothing.path = (dir / "missing.wav").string();
    auto silent = open_source_reader(nothing, Time{}, true);
    ASSERT_TRUE(silent);
    for (float v : silent->read(480)) ASSERT_EQ(v, 0.0f);
  }
  for (int i = 0; i < 500 && threads_named("qm-audio-feed") > before; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(threads_named("qm-audio-feed"), before);
}

}  // namespace audio_feed_test
}  // namespace qm_engine::audio
