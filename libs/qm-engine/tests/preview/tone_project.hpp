#pragma once

// A project for the preview's sound tests: one music clip of a sine that ffmpeg makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "encode/media_tools.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::preview::testing {

// A sine of `hz` at half scale from 0 for `seconds`, its file "tone-<hz>.wav" in `dir`.
inline qm_core::model::project::Project tone_project(const std::filesystem::path& dir, int hz,
                                                     int seconds) {
  using namespace qm_engine::scene::testing;
  const auto file = dir / ("tone-" + std::to_string(hz) + ".wav");
  const auto made = qm_engine::encode::testing::run(
      {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
       "sine=f=" + std::to_string(hz) + ":r=48000:d=" + std::to_string(seconds), "-af",
       "volume=0.5", "-ac", "2", "-c:a", "pcm_f32le", "-y", file.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  auto p = qm_core::model::project::new_project("tone");
  auto& m = add_media(p, file.native(), std::nullopt, std::nullopt, ms(1000 * seconds));
  m.kind = qm_core::model::media::MediaKind::audio;
  m.has_audio = true;
  auto c =
      clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, ms(0), ms(1000 * seconds));
  c.media_id = m.id;
  p.timeline.clips.push_back(c);
  return p;
}

}  // namespace qm_engine::preview::testing
