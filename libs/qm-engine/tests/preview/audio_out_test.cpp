// The preview's sound output: the device's callback and its configuration, how a block is lined
// up with the clock, the command thread (prebuffer, failed plays, keeping the old sound across an
// edit, single sounds, quitting) and the play clock that the picture follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

#include "audio/audio_test_media.hpp"
#include "preview/preview_test_support.hpp"
#include "preview/recording_device.hpp"
#include "preview/tone_project.hpp"
#include "qm/engine/preview/audio_out.hpp"
#include "qm/engine/preview/preview_clock.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::preview {
namespace {

using namespace std::chrono_literals;
using namespace qm_engine::scene::testing;
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;
using Ms = std::chrono::milliseconds;

void fill_ring(PreviewRing& ring, std::initializer_list<float> values) {
  const std::vector<float> v(values);
  ASSERT_TRUE(ring.push(v));
}

TEST(PreviewAudioDevice, TheCallbackConvertsTheRateAndPlacesTheChannels) {
  {  // 48 kHz stereo: the ring's samples unchanged, one frame per device frame.
    PreviewRing ring(8);
    fill_ring(ring, {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f});
    std::vector<float> out(4);
    fill_output(ring, out, 2, 1.0);
    EXPECT_EQ(out, (std::vector<float>{0.1f, -0.1f, 0.2f, -0.2f}));
    EXPECT_EQ(ring.available, 4u);
    EXPECT_EQ(ring.head, 4u);
  }
  {  // 96 kHz (step 0.5): each frame, then the midpoint to the next.
    PreviewRing ring;
    fill_ring(ring, {0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f});
    std::vector<float> out(8);
    fill_output(ring, out, 2, 0.5);
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.5f, -0.5f}));
  }
  {  // 44.1 kHz: 480 ring frames for every 441 device frames.
    PreviewRing ring;
    std::vector<float> many(2 * 2000, 0.25f);
    ASSERT_TRUE(ring.push(many));
    std::vector<float> out(2 * 441);
    fill_output(ring, out, 2, 48000.0 / 44100.0);
    EXPECT_EQ(ring.available, 2u * (2000 - 480));
  }
  {  // Mono hears the left channel; six channels get left and right first, then silence.
    PreviewRing ring;
    fill_ring(ring, {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f});
    std::vector<float> mono(1), six(6, 9.0f);
    fill_output(ring, mono, 1, 1.0);
    fill_output(ring, six, 6, 1.0);
    EXPECT_EQ(mono[0], 0.5f);
    EXPECT_EQ(six, (std::vector<float>{0.5f, -0.5f, 0, 0, 0, 0}));
  }
  {  // Three samples: a silent buffer, and they stay.
    PreviewRing ring;
    fill_ring(ring, {0.5f, 0.5f, 0.5f});
    std::vector<float> out(4, 9.0f);
    fill_output(ring, out, 2, 1.0);
    EXPECT_EQ(out, (std::vector<float>(4, 0.0f)));
    EXPECT_EQ(ring.available, 3u);
  }
  {  // Running out in the middle: the rest is silent and the last frame is kept.
    PreviewRing ring(4);
    fill_ring(ring, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});  // grows past its first size
    std::vector<float> out(8, 9.0f);
    fill_output(ring, out, 2, 1.0);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0}));
    EXPECT_EQ(ring.available, 2u);
  }
}

TEST(PreviewAudioDevice, ANewSoundTakesOverAfterAsMuchOfTheOldAsItAsks) {
  const auto drain = [](PreviewRing& ring) {
    std::vector<float> out(ring.available + 2);  // the last frame is kept back
    fill_output(ring, out, 2, 1.0);
    return std::vector<float>(out.begin(), out.end() - 4);
  };
  PreviewRing ring;
  fill_ring(ring, {1, 1, 2, 2, 3, 3});
  ASSERT_TRUE(ring.replace(2, std::vector<float>{7, 7, 8, 8, 9, 9}));
  EXPECT_EQ(drain(ring), (std::vector<float>{1, 1, 2, 2, 7, 7, 8, 8}));
  PreviewRing short_ring;
  fill_ring(short_ring, {1, 1});
  ASSERT_TRUE(short_ring.replace(3, std::vector<float>{7, 7, 8, 8}));
  EXPECT_EQ(drain(short_ring), (std::vector<float>{1, 1, 0, 0, 0, 0, 7, 7}))
      << "silence where the old ran out";
}

TEST(PreviewAudioDevice, FloatAt48kIsChosenElseTheDefaultWhenItIsFloat) {
  struct Row {
    const char* what;
    std::vector<DeviceConfig> supported;
    std::optional<DeviceConfig> fallback;
    std::optional<OutputConfig> chosen;
  };
  const std::vector<Row> rows{
      {"the first float configuration with 48 kHz",
       {{2, 8000, 44100, true},
        {6, 8000, 96000, false},
        {2, 44100, 48000, true},
        {1, 48000, 48000, true}},
       DeviceConfig{2, 44100, 44100, true},
       OutputConfig{2, 48000}},
      {"a fixed 44.1 kHz float device: its default",
       {{2, 44100, 44100, true}},
       DeviceConfig{2, 44100, 44100, true},
       OutputConfig{2, 44100}},
      {"16-bit default, no float at 48 kHz: none",
       {{2, 48000, 48000, false}},
       DeviceConfig{2, 48000, 48000, false},
       std::nullopt},
      {"no channels count as one", {{0, 48000, 48000, true}}, std::nullopt, OutputConfig{1, 48000}},
      {"nothing at all", {}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(choose_output_config(row.supported, row.fallback), row.chosen) << row.what;
}

// A stream the test calls by hand.
struct ManualHost final : OutputHost {
  DataCallback callback;
  std::optional<std::vector<DeviceConfig>> supported_configs() override {
    return std::vector<DeviceConfig>{{2, 44100, 44100, true}};
  }
  std::optional<DeviceConfig> default_config() override {
    return DeviceConfig{2, 44100, 44100, true};
  }
  std::unique_ptr<OutputStream> start(OutputConfig, DataCallback cb) override {
    callback = std::move(cb);
    return std::make_unique<OutputStream>();
  }
};

TEST(PreviewAudioDevice, QueuedSoundAndTheMeasuredLatency) {
  ManualHost host;
  auto device = AudioDevice::open(host);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->config(), (OutputConfig{2, 44100}));
  ASSERT_TRUE(device->push(std::vector<float>(48000, 0.25f)));
  EXPECT_EQ(device->queued(), 500ms);
  EXPECT_EQ(device->latency(), 0us);
  std::vector<float> buffer(2 * 441);
  const auto now = DeviceClock::now();
  host.callback(buffer, now, now + 3s);
  EXPECT_EQ(device->latency(), 1000000us) << "at most a second";
  EXPECT_EQ(device->queued(),
            std::chrono::microseconds(static_cast<std::int64_t>((24000 - 480) / 48000.0 * 1e6)));
  host.callback(buffer, now, now - 5ms);
  EXPECT_EQ(device->latency(), 1000000us) << "an earlier playback instant leaves it";
  host.callback(buffer, now, now + 12ms);
  EXPECT_EQ(device->latency(), 12000us);
  device->clear();
  EXPECT_EQ(device->queued(), 0us);
  ASSERT_TRUE(ManualHost().supported_configs());
}

TEST(AudioOutBlocks, LateSoundIsTrimmedEarlySoundPaddedAndTooLateDropped) {
  struct Row {
    const char* what;
    std::int64_t late_us;
    bool in_step;
    BlockFit fit;
  };
  const Row rows[] = {
      {"30 ms late in step loses 1,440 frames", 30000, true, {false, 1440, 0}},
      {"1.5 ms late is pushed whole", 1500, true, {false, 0, 0}},
      {"3 ms late out of step is trimmed", 3000, false, {false, 144, 0}},
      {"150 ms late is dropped", 150000, true, {true, 0, 0}},
      {"exactly a block late is dropped", 100000, false, {true, 0, 0}},
      {"50 ms early out of step gets 2,400 frames of silence", -50000, false, {false, 0, 2400}},
      {"10 ms early in step is pushed", -10000, true, {false, 0, 0}},
      {"5 s early gets at most 2 s of silence", -5000000, false, {false, 0, 96000}},
  };
  for (const auto& row : rows) {
    const auto fit = fit_block(row.late_us, row.in_step, 4800);
    EXPECT_EQ(fit.drop, row.fit.drop) << row.what;
    EXPECT_EQ(fit.trim_frames, row.fit.trim_frames) << row.what;
    EXPECT_EQ(fit.silence_frames, row.fit.silence_frames) << row.what;
  }
}

std::shared_ptr<const Project> tone_project(const fs::path& dir, int hz, int seconds) {
  return std::make_shared<const Project>(testing::tone_project(dir, hz, seconds));
}

// An output on a hand-moved clock and the device it opens there, opened and asked for one
// buffer before the test begins, so it has measured its delay to the speaker (20 ms).
struct Recorded {
  std::shared_ptr<testing::ManualTime> time = std::make_shared<testing::ManualTime>();
  std::shared_ptr<testing::Heard> heard = std::make_shared<testing::Heard>();
  std::shared_ptr<testing::RecordingHost> host =
      std::make_shared<testing::RecordingHost>(heard, time);
  AudioOut out = *AudioOut::start([h = host] { return AudioDevice::open(*h); }, true, time);
  Recorded() {
    out.play_samples({});
    EXPECT_TRUE(time->wait_resting());
    EXPECT_TRUE(host->play(1));
  }
  ~Recorded() {
    out.quit();
    out.join();
  }
};

constexpr std::int64_t kFrameUs = 21;  // one frame at 48 kHz, rounded up

template <class Ready>
bool within(std::chrono::milliseconds span, Ready ready) {
  const auto until = DeviceClock::now() + span;
  while (DeviceClock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return ready();
}

std::int64_t us_between(DeviceClock::time_point from, DeviceClock::time_point to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// The first frame that is not silent.
std::size_t first_sounding(const std::vector<float>& heard) {
  std::size_t first = 0;
  while (first < heard.size() && std::abs(heard[first]) < 1e-6f) ++first;
  return first / 2;
}

TEST(AudioOut, APlayWithNothingToHearOrNoDeviceFailsAndTheClockIsFixedAtOnce) {
  Recorded r;
  auto silent = AudioOut::start([] { return std::optional<AudioDevice>(); }, true, r.time);
  ASSERT_TRUE(silent);
  const auto empty = std::make_shared<const Project>(qm_core::model::project::new_project("quiet"));
  const auto dir = media::fresh_work_dir();
  for (auto* out : {&r.out, &*silent}) {
    const auto project = out == &r.out ? empty : tone_project(dir, 440, 1);
    const std::uint64_t g = out->begin_command(5000000, std::nullopt);
    out->send(PlayCommand{std::nullopt, project, out->substitutes(), g, 5000000});
    ASSERT_TRUE(within(5000ms, [&] {
      const std::scoped_lock hold(out->clock()->lock);
      return out->clock()->failed;
    }));
    r.time->advance(7ms);
    const auto c = out->query_clock(false);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (ClockPoint{r.time->now(), 5000000})) << "fixed when it was asked for";
  }
  silent->quit();
  silent->join();
}

// Zero crossings per second of the left channel over the frames [from, to).
double crossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[2 * i - 2] < 0) != (s[2 * i] < 0)) ++n;
  return n * 48000.0 / static_cast<double>(to - from);
}

TEST(AudioOut, APlayFixesTheClockOnceItsSoundIsReadyAndIsHeardOnIt) {
  const auto dir = media::fresh_work_dir();
  Recorded r;
  const auto sent = r.time->now();
  const std::uint64_t g = r.out.begin_command(1000000, std::nullopt);
  r.out.send(
      PlayCommand{std::nullopt, tone_project(dir, 1000, 3), r.out.substitutes(), g, 1000000});
  // The device is not asked for anything until the output has its sound ready.
  ASSERT_TRUE(r.time->wait_resting());
  const auto c = r.out.query_clock(false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->position, 1000000) << "the first block's position";
  EXPECT_EQ(c->instant, sent + 20ms) << "the device's delay from the instant it was ready";
  ASSERT_TRUE(r.host->play(150));  // 1.5 s of the 2 s left of the tone
  const auto heard = r.heard->copy();
  // The play's first frames are heard at the clock's instant (the tone's first frame is zero).
  const std::size_t first = first_sounding(heard);
  const auto off = us_between(c->instant, r.heard->instant_of(first));
  EXPECT_GE(off, 0);
  EXPECT_LE(off, kFrameUs) << "heard " << off << " µs from the clock";
  // From there on the tone, without a gap.
  std::size_t quiet = 0, longest = 0;
  for (std::size_t i = first; i < heard.size() / 2; ++i) {
    quiet = std::abs(heard[2 * i]) < 0.01f ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LT(longest, 24u);
  EXPECT_NEAR(crossings(heard, first + 480, heard.size() / 2), 2000.0, 40.0);
}

TEST(AudioOut, AnEditWhilePlayingKeepsTheOldSoundUntilTheNewIsReady) {
  const auto dir = media::fresh_work_dir();
  Recorded r;
  PreviewClock clock(0, r.time);
  clock.play(&r.out, tone_project(dir, 500, 6), 0);
  ASSERT_TRUE(r.time->wait_resting());
  for (int i = 0; i < 100 && clock.position(&r.out) <= 300000; ++i) ASSERT_TRUE(r.host->play(1));
  ASSERT_GT(clock.position(&r.out), 300000);
  const std::size_t before = r.heard->copy().size() / 2;
  // The sound of the project changes: the same clock point, the new project. The output is
  // held as it takes the edit up, before its new sound is ready, while the device plays 100 ms.
  const auto edited = tone_project(dir, 1500, 6);
  r.time->hold_reads();
  clock.resync(&r.out, edited);
  ASSERT_TRUE(r.time->wait_read_held());
  ASSERT_TRUE(r.host->play(10, false));
  r.time->let_go_reads();
  ASSERT_TRUE(r.time->wait_resting());
  ASSERT_TRUE(r.host->play(140));
  const auto heard = r.heard->copy();
  const std::size_t first = first_sounding(heard);
  // (The new sound fades in over 5 ms, 240 frames, where its first block was trimmed to the
  // clock. A device emptied at the edit would be quiet while the output was held, 4,800 frames.)
  float loudest = 0;
  for (float v : heard) loudest = std::max(loudest, std::abs(v));
  // The old sound plays on past the edit: the device is not emptied for the new play.
  std::size_t quiet = 0, longest = 0;
  for (std::size_t i = first; i < before + 14400; ++i) {
    quiet = std::abs(heard[2 * i]) < loudest / 25 ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LT(longest, 480u) << "silence at the edit";
  const std::size_t end = heard.size() / 2;
  EXPECT_NEAR(crossings(heard, end - 9600, end), 3000.0, 60.0) << "the new sound plays at the end";
  EXPECT_NEAR(crossings(heard, first + 480, first + 4800), 1000.0, 40.0) << "the old one before";
  clock.pause(&r.out);
}

TEST(AudioOut, SingleSoundsPlayAndStopEndsThem) {
  Recorded r;
  const auto count = [&] {
    std::size_t n = 0;
    for (float v : r.heard->copy()) n += v == 0.25f;
    return n;
  };
  r.out.play_samples(std::vector<float>(20000, 0.25f));
  ASSERT_TRUE(r.time->wait_resting());
  ASSERT_TRUE(r.host->play(30));
  // The last frame stays in the ring: a frame alone is never played.
  EXPECT_EQ(count(), 19998u);
  // A long one stopped while it plays: what was left is not heard.
  r.out.play_samples(std::vector<float>(2 * 48000 * 10, 0.25f));
  ASSERT_TRUE(r.time->wait_resting());
  ASSERT_TRUE(r.host->play(10));
  const std::size_t at_stop = count();
  EXPECT_EQ(at_stop, 19998u + 2 * 4800);
  r.out.stop();
  ASSERT_TRUE(r.time->wait_resting());
  ASSERT_TRUE(r.host->play(4)) << "the device goes on after the stop";
  EXPECT_EQ(count(), at_stop);
  // No clock for single sounds.
  EXPECT_FALSE(r.out.query_clock(false));
}

TEST(AudioOut, AfterQuitTheThreadAndDeviceAreGoneAndCommandsAreLost) {
  using testing::threads_named;
  const int before = threads_named("qm-preview-aud");
  {
    Recorded r;
    r.out.play_samples(std::vector<float>(9600, 0.25f));
    ASSERT_TRUE(within(5000ms, [&] { return threads_named("qm-preview-aud") == before + 1; }));
    r.out.quit();
    r.out.join();
    EXPECT_EQ(threads_named("qm-preview-aud"), before);
    // Lost, quietly: no thread takes it up again and the device is closed.
    r.out.play_samples(std::vector<float>(9600, 0.5f));
    EXPECT_EQ(threads_named("qm-preview-aud"), before);
    for (float v : r.heard->copy()) ASSERT_NE(v, 0.5f);
  }
  EXPECT_EQ(threads_named("qm-preview-aud"), before);
}

TEST(AudioOut, AShortSoundIsDecodedWholeAheadAndHeardOnTheClockWithoutAFeed) {
  using testing::threads_named;
  const auto dir = media::fresh_work_dir();
  // A half-second tone at 1 s, on a project that is silent before it.
  auto tone = tone_project(dir, 1000, 1);
  Project p = *tone;
  p.timeline.clips[0].start = ms(1000);
  p.timeline.clips[0].duration = ms(500);
  const int feeds_before = threads_named("qm-audio-feed");
  Recorded r;
  PreviewClock clock(0, r.time);
  clock.play(&r.out, std::make_shared<const Project>(p), 0);
  ASSERT_TRUE(r.time->wait_resting());
  EXPECT_EQ(clock.position(&r.out), 0);
  ASSERT_FALSE(clock.waiting());
  int most_feeds = 0;
  bool preparer = false;
  for (int i = 0; i < 175; ++i) {
    most_feeds = std::max(most_feeds, threads_named("qm-audio-feed"));
    preparer |= threads_named("qm-mix-prepare") > 0;
    ASSERT_TRUE(r.host->play(1));
  }
  EXPECT_TRUE(preparer) << "the preparer ran";
  EXPECT_EQ(most_feeds, feeds_before) << "no feed was needed";
  // The picture follows the sound's clock point; where it stood when the tone was heard.
  const auto c = r.out.query_clock(false);
  ASSERT_TRUE(c);
  EXPECT_EQ(clock.anchor(), *c);
  const auto heard = r.heard->copy();
  const std::size_t onset = first_sounding(heard);
  ASSERT_LT(onset, heard.size() / 2) << "the tone was heard";
  const std::int64_t shown =
      clock.anchor().position + us_between(clock.anchor().instant, r.heard->instant_of(onset));
  // (The clip's first two frames are silent: the sine's zero, then the start of its fade-in.)
  EXPECT_GE(shown, 1000000);
  EXPECT_LE(shown, 1000000 + 2 * kFrameUs) << "the picture's clock when the tone was heard";
}

TEST(PreviewClock, ThePictureHoldsUntilTheSoundFixesTheClockThenRuns) {
  const auto dir = media::fresh_work_dir();
  const auto time = std::make_shared<testing::ManualTime>();
  {  // Without an output: its own time at once; a pause keeps the position reached.
    PreviewClock clock(0, time);
    clock.play(nullptr, nullptr, 5000000);
    time->advance(30ms);
    EXPECT_EQ(clock.position(nullptr), 5030000);
    clock.pause(nullptr);
    EXPECT_EQ(clock.position(nullptr), 5030000);
    time->advance(30ms);
    EXPECT_EQ(clock.position(nullptr), 5030000);
    // Resync while stopped does nothing.
    clock.resync(nullptr, nullptr);
    EXPECT_FALSE(clock.playing());
  }
  {  // An output that never answers: held for half a second, then running from the start.
    // Its device doesn't open until the test lets it.
    std::promise<void> answer;
    auto stuck = AudioOut::start(
        [opened = answer.get_future().share()] {
          opened.wait();
          return std::optional<AudioDevice>();
        },
        true, time);
    ASSERT_TRUE(stuck);
    PreviewClock clock(0, time);
    clock.play(&*stuck, tone_project(dir, 440, 1), 5000000);
    time->advance(499ms);
    EXPECT_EQ(clock.position(&*stuck), 5000000);
    EXPECT_TRUE(clock.waiting());
    time->advance(1ms);
    EXPECT_EQ(clock.position(&*stuck), 5000000) << "it runs from the start as of giving up";
    EXPECT_FALSE(clock.waiting());
    time->advance(50ms);
    EXPECT_EQ(clock.position(&*stuck), 5050000);
    answer.set_value();
    stuck->quit();
    stuck->join();
  }
  {  // A negative start: the output is asked for 0, the picture anchored where it was asked.
    Recorded r;
    PreviewClock clock(0, r.time);
    clock.play(&r.out, tone_project(dir, 440, 1), -2000000);
    {
      const std::scoped_lock hold(r.out.clock()->lock);
      EXPECT_EQ(r.out.clock()->requested_position, 0);
    }
    EXPECT_EQ(clock.anchor().position, -2000000);
    clock.pause(&r.out);
  }
}

}  // namespace
}  // namespace qm_engine::preview
