// Room tone fills a lane's short gaps with the recording's own quiet sound at a gentle level.

#include "audio/room_tone.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_test_media.hpp"
#include "audio/sound_measures.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::audio {
namespace {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;

fs::path made(const fs::path& dir, const std::string& name, const std::string& source,
              double seconds) {
  const fs::path file = dir / (name + ".wav");
  std::string err;
  EXPECT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", source + ":d=" + std::to_string(seconds), "-ac",
                             "2", "-ar", "48000", "-c:a", "pcm_f32le", file.string()},
                            &err))
      << err;
  return file;
}

// Two clips of one file on a microphone lane with room tone on, the second `gap_us` after the
// first ends.
Project gapped(const fs::path& file, std::int64_t gap_us, float volume = 1) {
  Project p = qm_core::model::project::new_project("room");
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = file.string();
  m.kind = qm_core::model::media::MediaKind::audio;
  m.duration = Time{3000000};
  m.has_audio = true;
  p.media.push_back(m);
  for (const std::int64_t start : {std::int64_t{0}, 1000000 + gap_us}) {
    auto c =
        Clip::make(ClipKind::MicrophoneAudio, TrackKind::Microphone, Time{start}, Time{1000000});
    c.media_id = m.id;
    c.volume = volume;
    p.timeline.clips.push_back(c);
  }
  qm_core::model::timeline::LaneState lane;
  lane.key = {TrackKind::Microphone, 0};
  lane.room_tone = true;
  p.timeline.lanes.push_back(lane);
  return p;
}

TEST(RoomTone, FillsShortGapsAtTheSetLevel) {
  const fs::path dir = media::fresh_work_dir();
  // A loud room: white noise at RMS 0.1, five times the level room tone is turned down to.
  const fs::path room = made(dir, "room", "anoisesrc=color=white:r=48000:a=0.17320508:seed=5", 3);
  struct Case {
    std::int64_t gap_us;
    float volume;
    std::optional<double> level_db;  // none: the gap stays silent
  };
  for (const auto [gap, volume, level] :
       {Case{30000, 1, {}}, Case{1000000, 1, 20 * std::log10(0.02)},
        Case{1000000, 0.5f, 20 * std::log10(0.01)}, Case{5000001, 1, {}}}) {
    AudioMixer mixer = AudioMixer::make(gapped(room, gap, volume));
    ASSERT_EQ(mixer.room_tone_beds.size(), level ? 1u : 0u) << gap;
    if (!level) continue;
    // The middle of the gap, past the bed's 30 ms ramps.
    const auto heard = mixer.mix(Time{1100000}, 38400);
    EXPECT_NEAR(measures::rms_db(heard, 0, 38400), *level, 1.0) << gap << " at volume " << volume;
  }
}

TEST(RoomTone, NoLoopFromSilenceOrAShortFileAndOneLoopPerFile) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path silent = made(dir, "silent", "anullsrc=r=48000:cl=stereo", 3);
  const fs::path brief = made(dir, "brief", "anoisesrc=color=white:r=48000:a=0.1", 0.5);
  EXPECT_FALSE(room_tone_loop(silent.string()).has_value());
  EXPECT_FALSE(room_tone_loop(silent.string()).has_value()) << "remembered";
  EXPECT_FALSE(room_tone_loop(brief.string()).has_value());
  // A room shorter than the analysis span: only what the file holds is searched.
  const fs::path room = made(dir, "room", "anoisesrc=color=pink:r=48000:a=0.05:seed=9", 2);
  const auto once = room_tone_loop(room.string()), again = room_tone_loop(room.string());
  ASSERT_TRUE(once && again);
  EXPECT_EQ(once->get(), again->get());
  EXPECT_EQ((*once)->size(), 2u * 24000);
  EXPECT_GT(measures::rms_db(**once, 0, 24000), -60.0);
}

}  // namespace
}  // namespace qm_engine::audio
