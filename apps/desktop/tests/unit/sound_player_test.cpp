// The sound panel's player: a sound is played once through the output; playing the one still
// playing stops it, another one takes its place, a stop forgets it, and what isn't sound or has
// no output is refused in the program's words. Lengths are ffprobe's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "commands/tools/sound_player.hpp"
#include "preview/recording_device.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

using commands::SoundPlayer;
using nlohmann::json;

// The frames with sound among those heard from `from` on.
std::size_t sounding_since(qm_engine::preview::testing::Heard& heard,
                           std::chrono::steady_clock::time_point from) {
  const std::scoped_lock hold(heard.lock);
  std::size_t n = 0;
  for (std::size_t m = 0; m < heard.marks.size(); ++m) {
    if (heard.marks[m].second < from) continue;
    const std::size_t end =
        m + 1 < heard.marks.size() ? heard.marks[m + 1].first : heard.samples.size() / 2;
    for (std::size_t i = heard.marks[m].first; i < end; ++i)
      n += heard.samples[2 * i] != 0.0f ? 2 : 0;
  }
  return n;
}

double probed_seconds(const std::filesystem::path& file) {
  return std::stod(testing::run_child({"ffprobe", "-v", "error", "-show_entries", "format=duration",
                                       "-of", "csv=p=0", file.string()})
                       .out);
}

void tone(const std::filesystem::path& file, const std::string& seconds) {
  ASSERT_EQ(testing::run_child({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                "-i", "sine=frequency=440:sample_rate=48000:duration=" + seconds,
                                file.string()})
                .status,
            0);
}

TEST(SoundPlayer, PlaysOnceStopsWhenPlayedAgainAndRefusesWhatIsNotSound) {
  testing::TempDir dir;
  const auto longer = dir.path() / "long.wav", shorter = dir.path() / "short.ogg",
             text = dir.path() / "notes.wav";
  tone(longer, "6");
  tone(shorter, "1.5");
  std::ofstream(text) << "not a sound";
  const double long_s = probed_seconds(longer), short_s = probed_seconds(shorter);

  auto heard = std::make_shared<qm_engine::preview::testing::Heard>();
  auto host = std::make_shared<qm_engine::preview::testing::RecordingHost>(heard);
  int opened = 0;
  SoundPlayer player([&] {
    ++opened;
    return qm_engine::preview::AudioDevice::open(*host);
  });

  // Stopping before anything played is fine and starts nothing.
  player.stop();
  EXPECT_EQ(opened, 0);

  auto played = player.play(longer.string());
  ASSERT_TRUE(played) << played.error().to_json().dump();
  EXPECT_NEAR(*played, long_s, 1.0 / 48000 * 1024);
  EXPECT_EQ(player.play(longer.string()).value_or(-1), 0.0) << "the same sound again stops it";
  EXPECT_NEAR(player.play(longer.string()).value_or(-1), long_s, 0.03)
      << "and a third time plays it";
  EXPECT_NEAR(player.play(shorter.string()).value_or(-1), short_s, 0.03)
      << "another sound takes its place";
  player.stop();
  // (What the device hears 20 ms after it is asked for it.)
  const auto from = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  EXPECT_NEAR(player.play(shorter.string()).value_or(-1), short_s, 0.03)
      << "a stop forgets the last sound";

  // Left to play, the short sound goes out whole: two values a frame at 48 kHz (and at most a
  // buffer of the sound before it).
  const auto whole = static_cast<std::size_t>(std::llround(short_s * 96000));
  // (A sine's first value is 0, and a ring's last frame is never played alone.)
  (void)testing::wait_until([&] { return sounding_since(*heard, from) + 64 >= whole; },
                            std::chrono::seconds(20));
  // And nothing more of it after: the device goes on for another 100 ms of output (at 48 kHz,
  // two values a frame), by what it was handed rather than by the clock.
  const auto handed = [&] {
    const std::scoped_lock hold(heard->lock);
    return heard->samples.size();
  };
  const std::size_t then = handed();
  EXPECT_TRUE(testing::eventually("100 ms more of the device's output",
                                  [&] { return handed() >= then + 9600; }));
  EXPECT_NEAR(static_cast<double>(sounding_since(*heard, from)), static_cast<double>(whole), 2048);
  EXPECT_EQ(opened, 1) << "one device for every sound";

  // A built-in synthesized sound plays from its path.
  const auto request = qm_engine::builtin::sfx_request_from_name("soft_tap", 0);
  ASSERT_TRUE(request);
  const auto path = qm_engine::builtin::sfx_sound_and_length(*request);
  const auto samples = qm_engine::builtin::builtin_audio(path);
  ASSERT_TRUE(samples);
  EXPECT_DOUBLE_EQ(player.play(path).value_or(-1), static_cast<double>(samples->size()) / 96000);
  // The sound list's entries play by their ids, as long as the list says they are.
  const json listed = testing::TestApp().ok("sound_list");
  const auto entry =
      std::ranges::find_if(listed, [](const json& e) { return e["id"] == "soft_tap"; });
  ASSERT_NE(entry, listed.end());
  EXPECT_NEAR(player.play("qm:sfx/soft_tap").value_or(-1), (*entry)["seconds"].get<double>(), 1e-4);

  for (const auto& bad :
       {text.string(), (dir.path() / "gone.wav").string(), std::string("qm:sfx/no_such_voice")}) {
    const auto refused = player.play(bad);
    ASSERT_FALSE(refused) << bad;
    const json e = refused.error().to_json();
    EXPECT_EQ(e["code"], "sound.unplayable") << e.dump();
    EXPECT_EQ(e["message"], "This sound can't be played.");
  }
}

TEST(SoundPlayer, WithoutOutputEveryPlayIsRefusedAndStopStillAnswers) {
  int opened = 0;
  SoundPlayer player([&] {
    ++opened;
    return std::optional<qm_engine::preview::AudioDevice>();
  });
  for (int i = 0; i < 2; ++i) {
    const auto refused = player.play("qm:sfx/soft_tap");
    ASSERT_FALSE(refused);
    const json e = refused.error().to_json();
    EXPECT_EQ(e["code"], "sound.noOutput") << e.dump();
    EXPECT_EQ(e["message"], "This computer has no sound output to play it on.");
  }
  EXPECT_EQ(opened, 1) << "the output is tried once";
  player.stop();

  testing::TestApp t;
  EXPECT_EQ(t.ok("sound_stop"), json(nullptr));
  EXPECT_FALSE(t.call("sound_play").ok) << "the path is required";
}

}  // namespace
}  // namespace qm_desktop
