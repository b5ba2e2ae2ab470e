// The voice-over from the window's commands, in the capture library's private session: a tone
// played into the virtual microphone recorded while the timeline waits, and put on the
// microphone track where it began; checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "capture/recording.hpp"
#include "capture/voiceover.hpp"
#include "qm/core/model/project/project.hpp"
#include "rig/media_check.hpp"
#include "rig/private_session.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_capture::testing::PictureSource;
using qm_capture::testing::PrivateSession;
using qm_core::model::clip::TrackKind;

// Until the voice-over being recorded into `media` (the one file there not in `before`) holds
// `seconds` of sound: 16-bit stereo at 48 kHz after a header of 44 bytes, written as it comes.
void wait_voice(const fs::path& media, const std::vector<fs::path>& before, double seconds) {
  const auto want = static_cast<std::uintmax_t>(44 + seconds * 48000 * 2 * 2);
  EXPECT_TRUE(testing::eventually(std::to_string(seconds) + " s of voice-over on disk", [&] {
    std::error_code ec;
    for (fs::directory_iterator it(media, ec), end; !ec && it != end; it.increment(ec))
      if (std::ranges::find(before, it->path()) == before.end() &&
          it->path().filename().string().starts_with("Voiceover ") && it->file_size(ec) >= want)
        return true;
    return false;
  }));
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path());
  return out;
}

// The tone's frequency from its rising zero crossings.
double frequency_of(const std::vector<float>& mono) {
  std::size_t rises = 0;
  for (std::size_t i = 1; i < mono.size(); ++i)
    if (mono[i - 1] < 0 && mono[i] >= 0) ++rises;
  return static_cast<double>(rises) * 48000.0 / static_cast<double>(mono.size());
}

TEST(Voiceover, IsRecordedOntoTheMicrophoneTrackAtThePlayhead) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 30}, why);
  ASSERT_TRUE(session) << why;
  const fs::path tone = session->dir() / "tone.wav";
  ASSERT_TRUE(PrivateSession::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=30", "-ac", "2",
                                   tone.string()}));
  ASSERT_TRUE(session->play_into_microphone(tone));
  testing::TestApp t;
  t.app->settings().set_quiet("audioCamera.input", "qm-test-mic");

  const auto early = t.call("voiceover_start", {{"atUs", 0}});
  ASSERT_FALSE(early.ok);
  EXPECT_EQ(early.value["message"], "open a project first");
  const auto idle = t.call("voiceover_stop");
  ASSERT_FALSE(idle.ok);
  EXPECT_EQ(idle.value["message"], "Not recording a voiceover.");

  t.ok("project_new", {{"title", "Voice"}});
  const fs::path voices = *t.app->state().project_path() / "media";
  t.ok("voiceover_start", {{"atUs", 2'000'000}});
  const auto again = t.call("voiceover_start", {{"atUs", 0}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value["message"], "Already recording a voiceover.");
  EXPECT_EQ(capture::running_captures(), 1u);
  wait_voice(voices, {}, 1.5);
  t.ok("voiceover_stop");
  EXPECT_EQ(capture::running_captures(), 0u);

  // A start before the timeline's beginning starts at 0.
  const auto first = files_in(voices);
  t.ok("voiceover_start", {{"atUs", -5}});
  wait_voice(voices, first, 0.4);
  t.ok("voiceover_stop");

  qm_core::model::project::Project project;
  {
    auto doc = t.app->state().lock_document();
    project = doc->project();
  }
  std::vector<const qm_core::model::clip::Clip*> voice;
  for (const auto& c : project.timeline.clips)
    if (c.track == TrackKind::Microphone) voice.push_back(&c);
  ASSERT_EQ(voice.size(), 2u);
  std::sort(voice.begin(), voice.end(), [](auto* a, auto* b) { return a->start.us > b->start.us; });
  EXPECT_EQ(voice[0]->start.us, 2'000'000);
  EXPECT_EQ(voice[1]->start.us, 0);
  const auto* media = qm_core::model::project::find_media(project, *voice[0]->media_id);
  ASSERT_NE(media, nullptr);
  fs::path file = media->path;
  if (file.is_relative()) file = *t.app->state().project_path() / file;
  EXPECT_EQ(file.parent_path().filename(), "media");
  EXPECT_TRUE(file.filename().string().starts_with("Voiceover ")) << file;

  const auto seconds = qm_capture::testing::probe_sound_duration(file);
  ASSERT_TRUE(seconds);
  EXPECT_GT(*seconds, 1.0);
  EXPECT_LT(*seconds, 2.5);
  EXPECT_TRUE(qm_capture::testing::decodes_cleanly(file));
  auto sound = qm_capture::testing::decode_sound(file);
  // The first moments may be silence before the stream's first block.
  ASSERT_GT(sound.size(), 48000u);
  sound.erase(sound.begin(), sound.begin() + 9600);
  EXPECT_NEAR(frequency_of(sound), 440.0, 10.0);
  const auto volume = qm_capture::testing::volume_of(file);
  const auto source = qm_capture::testing::volume_of(tone);
  ASSERT_TRUE(volume && source);
  EXPECT_NEAR(volume->max_db, source->max_db, 1.5);

  std::size_t levels = 0;
  for (const auto& e : t.shell.events())
    if (e.name == "voiceover:level") ++levels;
  EXPECT_GT(levels, 0u);
  // At most one level each 50 ms (the 1.9 s recorded allow about 40).
  EXPECT_LT(levels, 50u);
}

TEST(Voiceover, LevelsAreSentAtMostOnceEach50Ms) {
  const std::tuple<std::int64_t, std::int64_t, bool> cases[] = {
      {1000, 0, true},     {1049, 1000, false}, {1050, 1000, true},
      {900, 1000, false},  // the clock set back: nothing until it passes the last by 50 ms
      {1000, 1000, false},
  };
  for (const auto& [now, last, due] : cases)
    EXPECT_EQ(capture::voiceover_level_due(now, last), due) << now << " after " << last;
}

}  // namespace
}  // namespace qm_desktop
