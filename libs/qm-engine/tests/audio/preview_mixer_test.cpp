// The preview mixer's preparation of sources ahead of the play position, its two inputs, and
// the preview sound thread's calls on it.

#include "qm/engine/audio/preview_mixer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decode/media_tools.hpp"
#include "preview/preview_test_support.hpp"
#include "qm/engine/audio/audio_fingerprint.hpp"

namespace qm_engine::audio {
namespace {

using qm_core::Time;
using namespace std::chrono_literals;

constexpr std::int64_t kSecond = 1'000'000;

WantedSource source(const char* key, double from_s, double to_s) {
  return {key, std::string("/media/") + key + ".wav", Time{std::int64_t(from_s * kSecond)},
          Time{std::int64_t(to_s * kSecond)}};
}

ProjectSound sound(std::uint64_t fingerprint, std::vector<WantedSource> sources) {
  return ProjectSound{fingerprint, std::move(sources)};
}

DecodedAudio samples(float v) { return std::make_shared<const std::vector<float>>(96, v); }

// A preparer that only writes down what it was asked for; the test answers for it.
struct Asked {
  std::vector<std::string> keys;
  PreviewMixer::Preparer preparer() {
    return [this](const WantedSource& s, MixInput&) { keys.push_back(s.key); };
  }
};

TEST(PreviewMixer, PreparesWhatIsHeardAheadOnceAndTakesTheAnswers) {
  Asked asked;
  PreviewMixer mixer(asked.preparer());
  PreviewAudio::set_project(mixer, sound(1, {source("a", 0, 2), source("b", 3, 5),
                                             source("c", 10, 12), source("gone", -3, -1)}));
  EXPECT_FALSE(PreviewAudio::has_pending(mixer));

  // From 0 with 4 s ahead: a and b are heard, c is too far, "gone" is over.
  EXPECT_TRUE(PreviewAudio::render_ahead(mixer, 4 * kSecond));
  EXPECT_EQ(asked.keys, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(PreviewAudio::render_ahead(mixer, 4 * kSecond)) << "still waiting";
  EXPECT_EQ(asked.keys.size(), 2u) << "nothing is asked for twice";
  EXPECT_EQ(mixer.pending_count(), 2u);

  mixer.first_input().send({"a", samples(0.5f)});
  EXPECT_TRUE(PreviewAudio::render_ahead(mixer, 4 * kSecond)) << "b is still pending";
  ASSERT_TRUE(mixer.prepared("a"));
  EXPECT_EQ((**mixer.prepared("a"))[0], 0.5f);
  EXPECT_FALSE(mixer.prepared("b")) << "pending";

  // b could not be prepared: settled all the same, as a source that is not heard.
  mixer.first_input().send({"b", std::nullopt});
  EXPECT_FALSE(PreviewAudio::render_ahead(mixer, 4 * kSecond));
  ASSERT_TRUE(mixer.prepared("b"));
  EXPECT_FALSE(*mixer.prepared("b"));
  EXPECT_FALSE(mixer.prepared("c"));

  // Playing on to 9 s brings c within reach; a limit of 0 looks at the position only.
  mixer.set_position(Time{9 * kSecond});
  EXPECT_EQ(mixer.prepare(std::nullopt, 0), 0u);
  EXPECT_EQ(mixer.prepare(MixMessage{"stray", samples(1)}, 4 * kSecond), 1u);
  EXPECT_EQ(asked.keys.back(), "c");
  EXPECT_FALSE(mixer.prepared("stray")) << "an answer for no source is dropped";
  mixer.set_position(Time{std::numeric_limits<std::int64_t>::max() - 10});
  EXPECT_EQ(mixer.prepare(std::nullopt, 60 * kSecond), 0u) << "no overflow past the end of time";
}

TEST(PreviewMixer, ANewProjectSoundDropsWhatItNoLongerPlays) {
  Asked asked;
  PreviewMixer mixer(asked.preparer());
  PreviewAudio::set_project(mixer, sound(7, {source("a", 0, 2), source("b", 0, 2)}));
  mixer.prepare(std::nullopt, kSecond);
  mixer.first_input().send({"a", samples(0.25f)});
  mixer.prepare(std::nullopt, kSecond);
  ASSERT_EQ(mixer.pending_count(), 1u);

  // The same sound again (an edit the mix does not hear) is dropped: nothing changes.
  PreviewAudio::set_project(mixer, sound(7, {}));
  EXPECT_EQ(mixer.project().sources.size(), 2u);
  EXPECT_EQ(mixer.pending_count(), 1u);

  // Without b: its pending entry goes, a stays prepared; b's late answer is not kept.
  PreviewAudio::set_project(mixer, sound(8, {source("a", 0, 2)}));
  EXPECT_FALSE(PreviewAudio::has_pending(mixer));
  EXPECT_TRUE(mixer.prepared("a"));
  mixer.first_input().send({"b", samples(1)});
  mixer.prepare(std::nullopt, kSecond);
  EXPECT_FALSE(mixer.prepared("b"));
  EXPECT_EQ(asked.keys.size(), 2u) << "a is not asked for again";
}

TEST(PreviewMixer, PauseSettlesWaitingAnswersAndSetsTheCount) {
  Asked asked;
  PreviewMixer mixer(asked.preparer());
  PreviewAudio::set_project(mixer, sound(1, {source("a", 0, 1), source("b", 0, 1)}));
  PreviewAudio::set_paused(mixer, false);
  EXPECT_EQ(mixer.pause_dependent, 16u);
  EXPECT_FALSE(mixer.paused());
  mixer.prepare(std::nullopt, kSecond);
  mixer.first_input().send({"a", samples(0.1f)});
  PreviewAudio::set_paused(mixer, true);
  EXPECT_EQ(mixer.pause_dependent, 3u);
  EXPECT_TRUE(mixer.paused());
  EXPECT_TRUE(mixer.prepared("a")) << "the waiting answer is taken on pause";
  EXPECT_EQ(mixer.pending_count(), 1u) << "b is still being prepared";
}

TEST(PreviewMixer, LiveSoundIsTakenFromTheSecondInputWhileItIsOpen) {
  PreviewMixer mixer(nullptr);
  PreviewAudio::set_project(mixer, sound(1, {source("file", 0, 1), source("mic", 0, 1)}));
  // Nothing wanted is left to ask for once both are prepared, so render_ahead takes one message.
  mixer.first_input().send({"file", samples(0.2f)});
  mixer.second_input().send({"mic", samples(0.9f)});
  mixer.prepare(std::nullopt, 0);  // takes the first input's answer; asks for nothing (no preparer)
  ASSERT_TRUE(mixer.prepared("file"));
  mixer.prepare(std::nullopt, kSecond);
  EXPECT_EQ(mixer.pending_count(), 1u) << "mic counts as asked for";

  // Not live: the second input is not read; the mic's pending entry stays.
  EXPECT_TRUE(PreviewAudio::render_ahead(mixer, kSecond));
  EXPECT_FALSE(mixer.prepared("mic"));

  PreviewAudio::set_live(mixer, true);
  EXPECT_TRUE(mixer.live());
  mixer.accept({"mic", std::nullopt});  // the stand-in for the file preparer gave up
  EXPECT_FALSE(PreviewAudio::render_ahead(mixer, kSecond)) << "live: the mic's sound came in";
  EXPECT_TRUE(*mixer.prepared("mic"));
  EXPECT_EQ((**mixer.prepared("mic"))[0], 0.9f);

  // With nothing waiting anywhere, render_ahead answers false after its wait.
  EXPECT_FALSE(PreviewAudio::render_ahead(mixer, kSecond, 2ms));
  // A closed second input falls back to the first even while live.
  mixer.second_input().close();
  EXPECT_FALSE(mixer.second_input().is_open());
  mixer.second_input().send({"mic", samples(0)});
  mixer.first_input().send({"file", samples(0.3f)});
  EXPECT_FALSE(PreviewAudio::render_ahead(mixer, kSecond, 2ms));
  EXPECT_EQ((**mixer.prepared("file"))[0], 0.3f);
  EXPECT_EQ((**mixer.prepared("mic"))[0], 0.9f) << "nothing is sent on a closed input";
  // Leaving live rebuilds from the two tables; what is prepared stays.
  PreviewAudio::set_live(mixer, false);
  EXPECT_TRUE(mixer.prepared("mic"));
}

// The receiver's wait is far longer than the test may run, so only the send or the close can
// end it. (The other thread's head start only makes it likely that the receiver is already
// waiting; either order must give the same answer.)
TEST(PreviewMixer, InputWakesItsReceiverAndClosingEndsTheWait) {
  constexpr auto kLongerThanTheTest = std::chrono::hours(1);
  MixInput input;
  std::thread sender([&] {
    std::this_thread::sleep_for(20ms);
    input.send({"late", samples(1)});
  });
  const auto got = input.receive(kLongerThanTheTest);
  sender.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->key, "late");
  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    input.close();
  });
  EXPECT_FALSE(input.receive(kLongerThanTheTest));
  closer.join();
  EXPECT_FALSE(input.receive(kLongerThanTheTest)) << "a closed, empty input answers at once";
}

TEST(PreviewMixer, ProjectSoundListsTheAudibleClipsWithTheMixFingerprint) {
  auto project = qm_core::model::project::new_project("sound");
  qm_core::model::media::MediaRef media;
  media.id = qm_core::MediaId::random();
  media.path = "/media/voice.wav";
  media.kind = qm_core::model::media::MediaKind::audio;
  media.has_audio = true;
  media.duration = Time{10 * kSecond};
  project.media.push_back(media);
  auto heard = qm_core::model::clip::Clip::make(qm_core::model::clip::ClipKind::MicrophoneAudio,
                                                qm_core::model::clip::TrackKind::Microphone,
                                                Time{kSecond}, Time{2 * kSecond});
  heard.media_id = media.id;
  auto muted = heard;
  muted.id = qm_core::ClipId::random();
  muted.muted = true;
  project.timeline.clips = {heard, muted};
  const auto s = ProjectSound::of(project);
  ASSERT_EQ(s.sources.size(), 1u);
  EXPECT_EQ(s.sources[0],
            (WantedSource{heard.id.to_string(), media.path, Time{kSecond}, Time{3 * kSecond}}));
  EXPECT_EQ(s.fingerprint, audio_fingerprint(project));
}

// The file preparer decodes what the mixer asks for on its own thread: a one-second sine from
// ffmpeg arrives whole (ffmpeg's own decode of it to f32 is the reference), a missing file
// arrives as a source that is not heard, and ending the mixer ends the thread.
TEST(PreviewMixer, TheFilePreparerDecodesTheWantedFilesInTheBackground) {
  const auto dir = qm_test::media::work_dir();
  const auto tone = dir / "tone.wav";
  ASSERT_TRUE(qm_test::media::ffmpeg({"-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2",
                                      "-c:a", "pcm_f32le", tone.string()}));
  const auto reference = dir / "tone.f32";
  ASSERT_TRUE(qm_test::media::ffmpeg(
      {"-i", tone.string(), "-f", "f32le", "-ac", "2", "-ar", "48000", reference.string()}));
  std::ifstream raw(reference, std::ios::binary);
  std::vector<float> want(std::size_t(std::filesystem::file_size(reference)) / sizeof(float));
  raw.read(reinterpret_cast<char*>(want.data()), std::streamsize(want.size() * sizeof(float)));
  ASSERT_EQ(want.size(), 96000u);
  {
    auto mixer = PreviewMixer::with_file_preparer();
    WantedSource heard{"tone", tone.string(), Time{0}, Time{kSecond}};
    WantedSource missing{"missing", (dir / "missing.wav").string(), Time{0}, Time{kSecond}};
    PreviewAudio::set_project(*mixer, sound(3, {heard, missing}));
    bool pending = PreviewAudio::render_ahead(*mixer, 4 * kSecond, 50ms);
    EXPECT_TRUE(pending);
    // (The thread names itself once it runs.)
    for (int i = 0; i < 500 && qm_engine::preview::testing::threads_named("qm-mix-prepare") == 0;
         ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(qm_engine::preview::testing::threads_named("qm-mix-prepare"), 1);
    for (int i = 0; i < 600 && pending; ++i)
      pending = PreviewAudio::render_ahead(*mixer, 4 * kSecond, 50ms);
    EXPECT_FALSE(pending) << "both answered";
    ASSERT_TRUE(mixer->prepared("tone") && *mixer->prepared("tone"));
    const auto& got = **mixer->prepared("tone");
    ASSERT_EQ(got.size(), want.size());
    float worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(got[i] - want[i]));
    EXPECT_LT(worst, 1e-6f);
    ASSERT_TRUE(mixer->prepared("missing"));
    EXPECT_FALSE(*mixer->prepared("missing"));
  }
  EXPECT_EQ(qm_engine::preview::testing::threads_named("qm-mix-prepare"), 0);
}

}  // namespace
}  // namespace qm_engine::audio
