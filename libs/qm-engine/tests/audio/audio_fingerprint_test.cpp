// The mix's fingerprint: edits that change what the project sounds like change it, and edits the
// mix never hears (titles, colours, the loudness target of exports) leave it as it was.
#include <gtest/gtest.h>

#include <functional>

#include "qm/engine/audio/audio_fingerprint.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::audio {
namespace audio_fingerprint_test {

using namespace qm_engine::scene::testing;
namespace timeline = qm_core::model::timeline;

// Two music clips and a title.
Project sounding() {
  // The rows of the test below address clips by position, so the order built here matters: the two
  // music clips land at indices 0 and 1, and the title added last is index 2.
  Project p;
  for (const char* name : {"/m/a.wav", "/m/b.wav"}) {
    auto& m = add_media(p, name, std::nullopt, std::nullopt, ms(4000));
    m.kind = media::MediaKind::audio;
    m.has_audio = true;
    auto c = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, ms(0), ms(4000));
    c.media_id = m.id;
    // The list size is read before the push, so the first clip gets lane 0 and the second lane 1,
    // the numbers the mute, solo and balance rows use.
    c.lane_index = static_cast<std::uint16_t>(p.timeline.clips.size());
    p.timeline.clips.push_back(std::move(c));
  }
  add_shape(p, "#ffffff", 0, ms(0), ms(2000), clip::TrackKind::Titles);
  return p;
}

TEST(AudioFingerprint, ChangesWithWhatTheMixHearsOnly) {
  struct Row {
    const char* what;
    std::function<void(Project&)> edit;
    bool changes;
  };
  // The reference points into the lanes vector, so it has to be used before another lane is
  // pushed.
  const auto lane = [](Project& p, std::uint16_t index) -> timeline::LaneState& {
    p.timeline.lanes.push_back({});
    p.timeline.lanes.back().key = {clip::TrackKind::Music, index};
    return p.timeline.lanes.back();
  };
  // A key of that property on the first music clip.
  const auto key = [](qm_core::model::animation::AnimProp prop) {
    // The property is captured by value because the returned edit runs long after this outer call
    // has ended.
    return [prop](Project& p) {
      qm_core::model::animation::Keyframe k;
      k.property = prop;
      k.value = 0.2f;
      p.timeline.clips[0].keyframes.push_back(k);
    };
  };
  // Both music clips start at 0 and last 4000 ms, so the swap row changes their place in the list
  // but no timing. The two key rows differ only in the property, which pins the result on what is
  // animated, not on a key being there.
  const Row rows[] = {
      {"moving the title", [](Project& p) { p.timeline.clips[2].start = ms(900); }, false},
      {"the title's opacity", [](Project& p) { p.timeline.clips[2].transform.opacity = 0.5f; },
       false},
      {"the background", [](Project& p) { p.background = "#ff0000"; }, false},
      {"the loudness target", [](Project& p) { p.presentation.mix.loudness = -14.0f; }, false},
      {"a music clip's volume", [](Project& p) { p.timeline.clips[0].volume = 0.5f; }, true},
      {"a music clip moved", [](Project& p) { p.timeline.clips[1].start = ms(500); }, true},
      {"muting a lane", [&](Project& p) { lane(p, 0).muted = true; }, true},
      {"soloing a lane", [&](Project& p) { lane(p, 1).solo = true; }, true},
      {"a lane's mix", [&](Project& p) { lane(p, 1).mix.balance = 0.5f; }, true},
      {"the limiter off", [](Project& p) { p.presentation.mix.limit = false; }, true},
      {"the peak", [](Project& p) { p.presentation.mix.peak = -3.0f; }, true},
      {"the order of the clips",
       [](Project& p) { std::swap(p.timeline.clips[0], p.timeline.clips[1]); }, true},
      {"a volume key", key(qm_core::model::animation::AnimProp::Volume), true},
      {"an x key", key(qm_core::model::animation::AnimProp::X), false},
  };
  const Project base = sounding();
  const auto before = audio_fingerprint(base);
  EXPECT_EQ(audio_fingerprint(sounding()) == before, false) << "fresh ids make a new mix";
  for (const auto& row : rows) {
    // Each row edits its own copy of the base, which keeps the base's ids. The fingerprint
    // therefore matches before the edit, and a difference afterwards can come only from that row's
    // edit.
    Project p = base;
    EXPECT_EQ(audio_fingerprint(p), before) << "the same project";
    row.edit(p);
    EXPECT_EQ(audio_fingerprint(p) != before, row.changes) << row.what;
  }
}

}  // namespace audio_fingerprint_test
}  // namespace qm_engine::audio
