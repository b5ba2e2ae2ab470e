/*
 * Finds the sounds that go with a project's transitions and turns them into one-shots for the
 * mixer. The project is first reduced to cues, each with a source, a cut time, half the
 * transition's length, an offset and a volume. The cues are then resolved to samples, and each
 * sound is shifted so that its loudest moment falls on the cut, and trimmed with fades where it
 * reaches too far. A cue whose sound can't be found is left out and the rest go on.
 */
#include "qm/engine/audio/transition_sounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include "audio/sfx_synth.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/core/logic/transitions.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::audio {

namespace model = qm_core::model;
using model::clip::TransitionKind;

namespace {

// A quarter of a second is kept beyond the transition on either side.
constexpr std::int64_t kMarginUs = 250000;
// 480 frames are 10 ms at 48 kHz, the step in which the loudest moment is looked for.
constexpr std::size_t kChunkFrames = 480;

std::int64_t frames_to_us(std::int64_t frames) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(frames) / 48000.0 * 1e6));
}
std::int64_t us_to_frames(std::int64_t us) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(us) / 1e6 * 48000.0));
}

std::uint32_t percent_of(std::optional<float> volume) {
  const float v = volume.value_or(1.0f);
  // A missing volume or NaN plays at 100; the rest is held to 0..200, so 0.5 gives 50 and 3.0
  // gives 200.
  const double clamped = std::isnan(v) ? 1.0 : std::clamp(static_cast<double>(v), 0.0, 2.0);
  return static_cast<std::uint32_t>(std::llround(clamped * 100.0));
}

std::optional<SoundSource> source_of(const model::project::Project& project,
                                     const model::clip::ClipTransition& t) {
  // The transition's own sound comes first, then the sound of its effect, then the automatic one
  // for its kind. A chosen media item that is not in the project gives no source at all and
  // doesn't fall through to the automatic sound.
  if (t.sound_with) {
    if (const auto* b = t.sound_with->builtin_sound())
      return BuiltinSoundName{std::string(model::clip::builtin_transition_sound_id(b->index))};
    const auto* media = model::project::find_media(project, *t.sound_with->media_id());
    if (!media) return std::nullopt;
    return SoundFile{media->path};
  }
  if (t.effect) {
    for (const auto& e : project.effects)
      if (e->id == *t.effect) {
        if (e->sound)
          return BuiltinSoundName{
              std::string(model::clip::builtin_transition_sound_id(e->sound->index))};
        // An effect without a sound of its own leaves the loop for the automatic sound below, as
        // does an effect id that is not found.
        break;
      }
  }
  return BuiltinSoundName{std::string(automatic_transition_sound(t.kind))};
}

}  // namespace

std::string_view automatic_transition_sound(TransitionKind kind) {
  switch (kind) {
    case TransitionKind::dip_white:
    case TransitionKind::analog_flash:
    case TransitionKind::flash:
      return "fx-shutter";
    case TransitionKind::push_left:
    case TransitionKind::push_right:
    case TransitionKind::push_up:
    case TransitionKind::push_down:
    case TransitionKind::slide_left:
    case TransitionKind::slide_right:
    case TransitionKind::slide_up:
    case TransitionKind::slide_down:
    case TransitionKind::scribble:
    case TransitionKind::wipe_right:
    case TransitionKind::wipe_left:
      return "fx-swipe";
    case TransitionKind::zoom_in:
    case TransitionKind::zoom_out:
    case TransitionKind::zoom_blur:
    case TransitionKind::speed_ramp:
      return "fx-zoom-hit";
    case TransitionKind::spin:
    case TransitionKind::iris:
      return "fx-rope-spin";
    case TransitionKind::film_erase:
    case TransitionKind::grunge_cut:
    case TransitionKind::scratch_cut:
    case TransitionKind::frame_jump:
    case TransitionKind::dust_flicker:
    case TransitionKind::film_roll:
    case TransitionKind::sprocket_slide:
      return "fx-projector";
    case TransitionKind::neon_burn:
    case TransitionKind::film_burn:
    case TransitionKind::burnt_edges:
    case TransitionKind::cross_burn:
      return "fx-paper-burn";
    case TransitionKind::light_scrawl:
    case TransitionKind::prism_flare:
    case TransitionKind::light_leak:
    case TransitionKind::lens_flare:
      return "fx-cymbal-swell";
    case TransitionKind::whip_pan:
      return "fx-strap-whip";
    case TransitionKind::ink:
      return "fx-brush-stroke";
    default:
      return "fx-air-swell";  // dissolve, dip_black, blur and any look without its own
  }
}

std::vector<TransitionSoundCue> transition_cues(const model::project::Project& project) {
  std::vector<TransitionSoundCue> cues;
  for (const auto& c : project.timeline.clips) {
    // A transition is silent unless its sound is switched on.
    if (!c.transition_in || !c.transition_in->sound) continue;
    const auto lane = project.timeline.lane_state(c.track, c.lane_index);
    // A hidden lane silences its transitions just as a muted one does.
    if (lane.hidden || lane.muted) continue;
    const auto& t = *c.transition_in;
    const auto places = qm_core::logic::transition_places(project.timeline, c);
    // No place for the transition in the timeline means there is nothing to hear.
    if (places.empty()) continue;
    std::int64_t length = t.duration.us;
    if (places.front().kind == qm_core::logic::TransitionPlace::Kind::FromBelow)
      length = std::min(length, c.duration.us);  // a transition in from nothing
    auto source = source_of(project, t);
    if (!source) continue;
    // Half the length is what the trimming counts from the cut to each side: a 1 s transition from
    // nothing on a 0.4 s clip is cut to 0.4 s and gives 0.2 s here.
    cues.push_back(TransitionSoundCue{std::move(*source), c.start, Time{length / 2},
                                      t.sound_offset.value_or(Time{0}),
                                      percent_of(t.sound_volume)});
  }
  return cues;
}

// Returns the timeline start and the samples to play from there. The start can be negative when
// the loudest moment comes later in the sound than the cut does in the timeline and nothing is
// trimmed.
std::pair<Time, std::vector<float>> shape_transition_sound(const TransitionSoundCue& cue,
                                                           const std::vector<float>& samples) {
  // The loudest moment: the first 10 ms chunk with the largest mean absolute sample.
  std::int64_t peak_frame = kChunkFrames / 2;
  // Below any mean, so the first chunk is taken even when silent; later ones must be strictly
  // louder. Without samples the peak stays at frame 240.
  double best = -1;
  for (std::size_t at = 0, chunk = 0; at < samples.size(); at += 2 * kChunkFrames, ++chunk) {
    const std::size_t end = std::min(samples.size(), at + 2 * kChunkFrames);
    double sum = 0;
    for (std::size_t i = at; i < end; ++i) sum += std::abs(samples[i]);
    // The last chunk may be shorter, so it is divided by its own length.
    const double mean = sum / static_cast<double>(end - at);
    if (mean > best) {
      best = mean;
      // The middle of the chunk: chunk 3 gives 3 · 480 + 240 = 1680 frames, or 35 ms.
      peak_frame = static_cast<std::int64_t>(chunk * kChunkFrames + kChunkFrames / 2);
    }
  }
  const std::int64_t hit = cue.cut.us + cue.offset.us;
  // With that peak at 35 ms and a hit at 2 s, the sound starts at 1.965 s.
  const std::int64_t start = hit - frames_to_us(peak_frame);
  const auto total = static_cast<std::int64_t>(samples.size() / 2);
  // The window never begins before the timeline does. A hit at 20 ms with the peak at 35 ms starts
  // the sound at −15 ms, so its first 720 frames are cut.
  const std::int64_t from_us = std::max<std::int64_t>(hit - cue.half.us - kMarginUs, 0);
  const std::int64_t to_us = hit + cue.half.us + kMarginUs;
  const std::int64_t a = std::clamp<std::int64_t>(us_to_frames(from_us - start), 0, total);
  const std::int64_t b = std::clamp<std::int64_t>(us_to_frames(to_us - start), 0, total);
  const bool cut_start = a > 0, cut_end = b < total;
  // A sound that fits in the window keeps its natural start and end, without fades; an empty range
  // also returns it unchanged.
  if ((!cut_start && !cut_end) || b <= a) return {Time{start}, samples};

  const std::int64_t kept = b - a;
  std::vector<float> out(samples.begin() + 2 * a, samples.begin() + 2 * b);
  // Up to 50 ms in and 200 ms out, each at most half of what is kept so the two don't overlap; at
  // least 1, as both are divided by.
  const std::int64_t fade_in = std::min<std::int64_t>(2400, std::max<std::int64_t>(1, kept / 2));
  const std::int64_t fade_out = std::min<std::int64_t>(9600, std::max<std::int64_t>(1, kept / 2));
  for (std::int64_t i = 0; i < kept; ++i) {
    float g = 1;
    // Fades apply only at an end that was cut; the sound's own attack or ending stays as it is.
    if (cut_start && i < fade_in) g = static_cast<float>(i) / static_cast<float>(fade_in);
    const std::int64_t from_end = kept - 1 - i;
    if (cut_end && from_end < fade_out)
      g = std::min(g, static_cast<float>(from_end) / static_cast<float>(fade_out));
    out[static_cast<std::size_t>(2 * i)] *= g;
    out[static_cast<std::size_t>(2 * i + 1)] *= g;
  }
  // The start moves on by the frames cut away, so the loudest moment stays on the hit.
  return {Time{start + frames_to_us(a)}, std::move(out)};
}

std::optional<DecodedAudio> builtin_sound(std::string_view name) {
  if (auto samples = builtin::builtin_audio_shared(assets::builtin_music_path(name)))
    return samples;
  // The list of names already reported is shared by all callers, so it is read and changed under
  // the lock, and each missing name is printed once.
  static std::mutex lock;
  // The transparent comparison lets a string view be looked up without building a string first.
  static std::set<std::string, std::less<>> told;
  std::lock_guard guard(lock);
  if (told.find(name) == told.end()) {
    told.emplace(name);
    std::fprintf(stderr,
                 "[audio] built-in sound \"%.*s\" is not in the music folder %s; its transition "
                 "plays silent\n",
                 static_cast<int>(name.size()), name.data(), assets::music_dir().c_str());
  }
  return std::nullopt;
}

std::vector<OneShot> transition_one_shots(const std::vector<TransitionSoundCue>& cues) {
  std::vector<OneShot> shots;
  for (const auto& cue : cues) {
    std::optional<DecodedAudio> samples;
    if (const auto* file = std::get_if<SoundFile>(&cue.source)) {
      samples = decoded_file(file->path);
    } else {
      const auto& name = std::get<BuiltinSoundName>(cue.source).name;
      // Names outside "fx-" are sound presets, synthesized with seed 1.
      if (name.starts_with("fx-")) {
        samples = builtin_sound(name);
      } else if (const auto* preset = sfx::find_preset(name)) {
        samples = std::make_shared<const std::vector<float>>(sfx::synthesize(preset->request(1)));
      }
    }
    // Covers both a source that gave no result and a result holding a null pointer.
    if (!samples || !*samples) continue;
    auto [start, shaped] = shape_transition_sound(cue, **samples);
    // A volume of 100 plays at 0.8 and 200 at 1.6.
    shots.push_back(OneShot{std::make_shared<const std::vector<float>>(std::move(shaped)), start,
                            static_cast<float>(cue.gain_percent) * 0.8f / 100.0f});
  }
  return shots;
}

}  // namespace qm_engine::audio
