/*
 * Runs probe_media on a real video made by ffmpeg, on a text file and on a missing path, then
 * reads the outcome back through source(). The plan must also be on disk under the stem built from
 * the id and the file's fingerprint.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "audio/audio_test_media.hpp"
#include "qm/engine/flow/cache.hpp"
#include "qm/engine/flow/fingerprint.hpp"
#include "qm/engine/flow/state.hpp"

namespace qm_engine::flow {
namespace {
namespace media = qm_engine::audio::test_media;

TEST(FlowProbe, PlansVideosAndRemembersWhatGetsNoFlow) {
  const auto dir = media::fresh_work_dir();
  // Set before the first probe, since probing writes the info file into this directory.
  setenv("QM_FLOW_CACHE", (dir / "cache").c_str(), 1);
  const auto video = dir / "clip.mkv";
  std::string err;
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=1",
                             "-c:v", "ffv1", video.string()},
                            &err))
      << err;
  const auto id = qm_core::MediaId::random();
  ASSERT_TRUE(probe_media(id, video));
  const auto src = source(id);
  ASSERT_TRUE(src && src->plan);
  // 25 frames a second is 40000 µs each, and factor 4 turns 1280 × 720 into 320 × 180.
  EXPECT_EQ(*src->plan, (Info{40000.0, 1280, 720, 4, 320, 180}));
  EXPECT_EQ(src->stem, cache_stem(id, *file_fingerprint(video)));
  EXPECT_EQ(read_info(dir / "cache", src->stem), src->plan);  // kept for the next run

  // Not a video: no flow, and settled until forgotten; a missing file has no stem.
  const auto text = dir / "notes.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // probe opens it.
  std::ofstream(text) << "not a video";
  const auto other = qm_core::MediaId::random();
  EXPECT_FALSE(probe_media(other, text));
  EXPECT_TRUE(source(other)->settled);
  const auto gone = qm_core::MediaId::random();
  EXPECT_FALSE(probe_media(gone, dir / "missing.mp4"));
  EXPECT_EQ(source(gone)->stem, "");
  unsetenv("QM_FLOW_CACHE");
}

}  // namespace
}  // namespace qm_engine::flow
