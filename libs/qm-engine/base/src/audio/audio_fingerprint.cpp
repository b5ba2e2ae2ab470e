/*
 * Boils down what a project's sound depends on to one 64-bit SipHash value, so two projects that
 * feed the same bytes get the same number. Clips, presentation sounds and lane mixes go in as JSON
 * text, while limiter settings and transition cues go in mostly as raw numbers, all into one
 * running hash. The order of the feeds is part of the result, so moving or adding one changes the
 * value for an unchanged project.
 */
#include "qm/engine/audio/audio_fingerprint.hpp"

#include <cstring>
#include <variant>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/audio/transition_sounds.hpp"

namespace qm_engine::audio {

namespace {

using nlohmann::json;
namespace animation = qm_core::model::animation;

struct Feed {
  qm_core::text::SipHash13 hash;
  void text(std::string_view s) {
    // The closing 0xFF, a byte UTF-8 doesn't use, keeps neighbouring texts apart: "ab" then "c"
    // feeds other bytes than "a" then "bc".
    hash.write(s);
    const unsigned char end = 0xFF;
    hash.write(&end, 1);
  }
  template <class T>
  void number(T v) {
    // Fixed-size values need no end mark; callers spell out T so the width stays the same if a
    // field's type changes.
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    hash.write(b, sizeof(T));
  }
};

// A missing key becomes null instead of being left out, so later values keep their places in the
// array.
json field(const json& tree, const char* key) {
  auto it = tree.find(key);
  return it == tree.end() ? json(nullptr) : *it;
}

}  // namespace

std::uint64_t audio_fingerprint(const qm_core::model::project::Project& project) {
  Feed f;
  for (const auto* clip : audible_clips(project)) {
    const json tree = qm_core::rec::to_tree(*clip);
    json item = json::array({clip->id.to_string()});
    for (const char* key :
         {"track",      "start",    "duration",  "source_in", "speed",    "speed_curve",
          "volume",     "looped",   "reverse",   "fade_in",   "fade_out", "duck",
          "duck_under", "duck_dip", "duck_back", "denoise",   "pitch",    "keep_pitch",
          "fade_shape", "balance",  "channels",  "voice",     "space",    "crossfade"})
      item.push_back(field(tree, key));
    json keys = json::array();
    // Keyframes of other properties are passed over, so animating them leaves the fingerprint
    // alone.
    for (const auto& k : clip->keyframes)
      if (k.property == animation::AnimProp::Volume || k.property == animation::AnimProp::Balance)
        keys.push_back(qm_core::rec::to_tree(k));
    item.push_back(std::move(keys));
    json media = nullptr;
    if (clip->media_id)
      for (const auto& m : project.media)
        if (m.id == *clip->media_id) {
          const json t = qm_core::rec::to_tree(m);
          media = json::array({field(t, "duration"), m.path, field(t, "input")});
        }
    item.push_back(std::move(media));
    f.text(item.dump());
  }
  f.text(qm_core::rec::to_tree(project.presentation.sounds).dump());
  for (const auto& lane : project.timeline.lanes)
    if (!qm_core::model::timeline::is_default_mix(lane.mix) || lane.room_tone)
      f.text(json::array(
                 {qm_core::rec::to_tree(lane.key), qm_core::rec::to_tree(lane.mix), lane.room_tone})
                 .dump());
  f.number<std::uint8_t>(project.presentation.mix.limit ? 1 : 0);
  f.number<float>(project.presentation.mix.peak);
  for (const auto& cue : transition_cues(project)) {
    f.number<std::int64_t>(cue.cut.us);
    f.number<std::int64_t>(cue.half.us);
    f.number<std::int64_t>(cue.offset.us);
    const auto* file = std::get_if<SoundFile>(&cue.source);
    // The flag keeps a file path apart from a built-in name spelled the same.
    f.number<std::int64_t>(file ? 1 : 0);
    f.text(file ? file->path : std::get<BuiltinSoundName>(cue.source).name);
    f.number<std::uint32_t>(cue.gain_percent);
  }
  return f.hash.finish();
}

}  // namespace qm_engine::audio
