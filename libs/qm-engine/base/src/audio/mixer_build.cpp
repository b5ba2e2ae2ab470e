/*
 * Turns a project into a ready mixer. The clips that can be heard are picked first, then each one
 * that plays from a recording or a built-in sound becomes a MixSource with its settings brought
 * into range. Touching clips are overlapped for crossfades after that, because this needs both
 * neighbours in the list, and the room tone is derived from the changed sources. One-shot sounds
 * and the limiter come last.
 */
#include "qm/engine/audio/mixer.hpp"

#include <algorithm>
#include <cmath>

#include "audio/frame_math.hpp"
#include "audio/interaction_sounds.hpp"
#include "audio/room_tone.hpp"
#include "audio/source_state.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/logic/clip_beats.hpp"
#include "qm/core/logic/transitions.hpp"
#include "qm/core/logic/trim_checks.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/audio/transition_sounds.hpp"
#include "qm/engine/audio/voice_chain.hpp"

namespace qm_engine::audio {

namespace project_ns = qm_core::model::project;
using clip::TrackKind;

namespace {

// Every track whose clips can be heard: the recordings' own sound and the sound tracks.
bool is_heard_track(TrackKind t) {
  return t == TrackKind::Screen || t == TrackKind::Camera || t == TrackKind::Broll ||
         qm_core::model::timeline::is_sound_track(t);
}

// NaN goes to the low end, so a broken setting is quiet rather than loud.
float clamp_f(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }
// Balance has no quiet end, so NaN falls to the centre here instead of hard to one side.
float clamp_centre(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }

// A solo on a lane that makes no sound is ignored; otherwise it would silence the whole project.
bool any_solo(const project_ns::Project& project) {
  return std::ranges::any_of(project.timeline.lanes, [](const auto& lane) {
    return lane.solo && is_heard_track(lane.key.track);
  });
}

// Decides whether a clip takes part in the mix at all. Mute, volume and multicam choice on the
// clip are tested first, then the lane's mute and solo, and last whether its media has anything to
// play.
bool heard(const project_ns::Project& project, const clip::Clip& c, bool solo_on) {
  // Written as a negated comparison so that a NaN volume counts as silent too.
  if (!is_heard_track(c.track) || c.muted || !(c.volume > 0)) return false;
  if (!qm_core::model::clip::multicam_hears(c)) return false;
  const auto lane = project.timeline.lane_state(c.track, c.lane_index);
  if (lane.muted || (solo_on && !lane.solo)) return false;
  const auto* media = project_ns::media_of(project, c);
  if (!media) return false;
  // Interaction sounds are made from recorded input, so that is required here in place of an audio
  // stream.
  if (c.track == TrackKind::InteractionSounds) return media->input.has_value();
  return media->kind == qm_core::model::media::MediaKind::audio || media->has_audio;
}

bool has_edge_transitions_track(TrackKind t) {
  return t == TrackKind::Screen || t == TrackKind::Broll;
}

// (transition at the start, transition at the end) of a screen or B-roll clip, or of the one a
// clip on another track is linked to with the same span.
std::pair<bool, bool> edge_transitions(const project_ns::Project& project, const clip::Clip& c) {
  const auto& clips = project.timeline.clips;
  const clip::Clip* owner = &c;
  if (!has_edge_transitions_track(c.track)) {
    owner = nullptr;
    for (const auto* partner : qm_core::logic::linked_clips_with_same_span(clips, c))
      if (has_edge_transitions_track(partner->track)) {
        owner = partner;
        break;
      }
    if (!owner) return {false, false};
  }
  const bool at_start = owner->transition_in.has_value();
  // A transition is stored on the clip it leads into, so the one at this clip's end is found on
  // the clip that starts there.
  const auto* next = qm_core::logic::clip_starting_at_end(clips, *owner);
  const bool at_end = next && next->transition_in.has_value();
  return {at_start, at_end};
}

std::int64_t trunc_mul(std::int64_t us, double factor) {
  return frames::trunc_i64(static_cast<double>(us) * factor);
}

// Gathers all that the mixer needs to know about one clip, combining the clip's own settings with
// those of its lane. Numbers from the project are clamped here, so that later steps such as the
// crossfade arithmetic can divide by the speed.
MixSource make_source(const project_ns::Project& project, const clip::Clip& c,
                      const qm_core::model::media::MediaRef& media,
                      const Substitutes& substitutes) {
  MixSource s;
  s.timing = qm_core::model::timing::clip_timing(project, c);
  s.path = media.path;
  // Paths starting with "qm:" name built-in sounds, which have no file to substitute. For others
  // the substitute is tried first and the original path is kept as the fallback.
  if (!media.path.starts_with("qm:")) {
    if (auto it = substitutes.find(media.path); it != substitutes.end()) {
      s.path = it->second;
      s.fallback_path = media.path;
    }
  }
  for (const auto& key : c.keyframes) {
    if (key.property == qm_core::model::animation::AnimProp::Volume) s.volume_keys.push_back(key);
    if (key.property == qm_core::model::animation::AnimProp::Balance) s.balance_keys.push_back(key);
  }
  const auto lane = project.timeline.lane_state(c.track, c.lane_index);
  // A voice setting on the clip replaces the lane's as a whole; the two are not merged field by
  // field.
  const auto& voice = c.voice ? c.voice : lane.mix.voice;
  s.voice = voice;
  if (voice) {
    const auto values = sanitize(voice_values_of(*voice));
    // Values that would change nothing are left unset.
    if (!bypassed(values)) s.voice_values = values;
  }
  if (c.space) {
    s.space_mix = c.space->mix;
    if (c.space->mix > 0) s.space_kind = c.space->kind;
  }
  if (voice) {
    s.enhance = clamp_f(voice->enhance, 0, 1);
    s.dereverb = clamp_f(voice->dereverb, 0, 1);
    const float amount = clamp_f(voice->character_amount, 0, 1);
    if (voice->character && amount > 0) {
      s.character = voice->character;
      s.character_amount = amount;
    }
  }
  s.clip_id = c.id;
  s.start = c.start;
  // The saturating sum keeps a clip with an extreme start or duration from wrapping round to an
  // end before its start.
  s.end = Time{frames::add_sat(c.start.us, c.duration.us)};
  s.source_in = c.source_in;
  // The floor of 0.01 keeps the speed above zero, as apply_crossfades divides by it.
  s.speed = std::isnan(c.speed) ? 1.0 : std::max(static_cast<double>(c.speed), 0.01);
  const auto [transition_at_start, transition_at_end] = edge_transitions(project, c);
  // Where a transition meets the edge the fade lasts at least 5 ms: a fade of 2000 us becomes
  // 5000, one of 20000 stays.
  s.fade_in = transition_at_start ? std::max(c.fade_in, Time{5000}) : c.fade_in;
  s.fade_out = transition_at_end ? std::max(c.fade_out, Time{5000}) : c.fade_out;
  // Zero stands for the default here, 250 ms for the attack and 500 ms for the release, so an
  // instant duck cannot be asked for with 0.
  s.duck_attack = c.duck_dip.us == 0 ? Time{250000} : c.duck_dip;
  s.duck_release = c.duck_back.us == 0 ? Time{500000} : c.duck_back;
  const double semitones =
      std::isnan(c.pitch) ? 0.0 : std::clamp(static_cast<double>(c.pitch), -12.0, 12.0);
  // Twelve semitones up give a ratio of 2.0, twelve down 0.5.
  s.pitch_ratio = std::pow(2.0, semitones / 12.0);
  // With kept pitch the speed stays out of the rate. At speed 2 and no shift the rate is 1.0 with
  // kept pitch and 2.0 without, and needs_stretch compares exactly these two numbers.
  s.rate = (c.keep_pitch ? 1.0 : s.speed) * s.pitch_ratio;
  s.lane_index = static_cast<std::int16_t>(c.lane_index);
  s.track = c.track;
  s.volume = clamp_f(c.volume, 0, 2);
  s.duck = clamp_f(c.duck, 0, 1);
  // Enhancing brings noise reduction along: enhance 0.5 raises denoise to at least 0.4, and a
  // higher setting of the clip's own wins.
  s.denoise = clamp_f(std::max(c.denoise, 0.8f * s.enhance), 0, 1);
  s.lane_level = clamp_f(lane.mix.volume, 0, 2);
  s.balance = clamp_centre(c.balance);
  s.lane_balance = clamp_centre(lane.mix.balance);
  s.looped = c.looped;
  s.keep_pitch = c.keep_pitch;
  s.duck_under = static_cast<std::uint8_t>(c.duck_under);
  s.fade_shape = c.fade_shape;
  s.channels = c.channels;
  return s;
}

// The later clip L of a touching pair on one lane borrows handle from both sides; the overlap
// is centred on the cut.
void apply_crossfades(const project_ns::Project& project, std::vector<MixSource>& sources) {
  using qm_core::model::timing::varies;
  // Sources are changed in place, so a clip with a crossfade at both ends meets the second one
  // with the span that the first has already altered.
  for (const auto& c : project.timeline.clips) {
    if (c.crossfade.us <= 0) continue;
    auto later = std::ranges::find(sources, c.id, &MixSource::clip_id);
    if (later == sources.end()) continue;
    MixSource& l = *later;
    // The neighbour must end within 1000 us of this clip's start, on the same track and lane,
    // which lets small rounding gaps still count as touching.
    auto earlier = std::ranges::find_if(sources, [&](const MixSource& e) {
      return e.lane_index == l.lane_index && e.track == l.track && e.clip_id != l.clip_id &&
             std::abs(e.end.us - l.start.us) < 1001;
    });
    if (earlier == sources.end()) continue;
    MixSource& e = *earlier;
    // The handle sums below assume one constant speed and a straight run through the media, which
    // varying and looped clips don't have.
    if (varies(e.timing) || varies(l.timing) || e.looped || l.looped) continue;
    std::int64_t tail = 0;
    if (const auto* e_clip = project.timeline.find_clip(e.clip_id)) {
      const auto* media = project_ns::media_of(project, *e_clip);
      if (media && media->duration) {
        // The tail is the unused media after the earlier clip, in timeline time. With 10 s of
        // media, a source in-point of 2 s and 3 s of clip at speed 2, the out point is 8 s and the
        // tail (10 - 8) / 2 = 1 s. If the media's duration is unknown the tail stays 0 and no
        // crossfade is made.
        const double out_point = static_cast<double>(e.source_in.us) +
                                 static_cast<double>(e.end.us - e.start.us) * e.speed;
        tail = std::max<std::int64_t>(
            0, frames::trunc_i64((static_cast<double>(media->duration->us) - out_point) / e.speed));
      }
    }
    // The head is the unused media before the later clip's in-point, also in timeline time: 600000
    // us at speed 1.5 give 400000.
    const std::int64_t head =
        frames::trunc_i64(static_cast<double>(std::max<std::int64_t>(0, l.source_in.us)) / l.speed);
    // `z` is the part of the overlap on one side of the cut, limited by the handles and by half of
    // either clip. A crossfade of 1000000 us asks for 500000; with a tail of 300000 it becomes
    // 300000, and the overlap is 600000 long.
    const std::int64_t z = std::min(
        {c.crossfade.us / 2, tail, head, (e.end.us - e.start.us) / 2, (l.end.us - l.start.us) / 2});
    if (z <= 0) continue;
    e.end = Time{frames::add_sat(e.end.us, z)};
    e.crossfade_out = Time{2 * z};
    // The timing holds its own copy of the span, so it has to follow every change to the source's
    // start, end or in-point.
    e.timing.duration = Time{e.end.us - e.start.us};
    l.start = Time{l.start.us - z};
    // Starting `z` earlier means reading z * speed earlier in the media, so the picture of source
    // time at the cut stays where it was. The limit by the head keeps the in-point from going
    // below zero.
    l.source_in = Time{l.source_in.us - trunc_mul(z, l.speed)};
    l.crossfade_in = Time{2 * z};
    l.timing.start = l.start;
    l.timing.source_in = l.source_in;
    l.timing.duration = Time{l.end.us - l.start.us};
  }
}

}  // namespace

// The pointers refer to clips inside `project`, in timeline order, so they hold only while the
// project lives and its clip list is unchanged.
std::vector<const clip::Clip*> audible_clips(const project_ns::Project& project) {
  const bool solo_on = any_solo(project);
  std::vector<const clip::Clip*> out;
  for (const auto& c : project.timeline.clips)
    if (heard(project, c, solo_on)) out.push_back(&c);
  return out;
}

namespace {

// A looped built-in track turns round on its last bar line, 50 ms of what rings on past it faded
// under the next pass.
LoopTurn track_turn(const qm_core::model::media::MediaRef& media, std::uint64_t total) {
  const auto turn = qm_core::logic::loop_turn(media);
  if (!turn) return {};
  // Loop points are turned from times into frames, with negative times taken as 0.
  const auto frame_at = [](Time t) { return frames::rounded(std::max<std::int64_t>(t.us, 0)); };
  return held_turn(LoopTurn{frame_at(turn->start), frame_at(turn->end), 2400}, total);
}

}  // namespace

AudioMixer AudioMixer::make(const project_ns::Project& project) { return build(project, {}); }

AudioMixer AudioMixer::build(const project_ns::Project& project, const Substitutes& substitutes) {
  AudioMixer mixer;
  const auto heard_clips = audible_clips(project);

  for (const auto* c : heard_clips) {
    // Spans are taken from the clips as they stand in the project, before any crossfade lengthens
    // a source.
    const std::pair<Time, Time> span{c->start, Time{frames::add_sat(c->start.us, c->duration.us)}};
    if (c->track == TrackKind::Screen || c->track == TrackKind::Camera ||
        c->track == TrackKind::Microphone)
      mixer.voice_spans.push_back(span);
    if (c->track == TrackKind::SoundEffects) mixer.effect_spans.push_back(span);
  }
  // Pairs sort by start, then by end where starts are equal.
  std::ranges::sort(mixer.voice_spans);
  std::ranges::sort(mixer.effect_spans);

  // Each media file is decoded at most once per build, a failure included.
  std::map<std::string, std::optional<DecodedAudio>> preloads;
  for (const auto* c : heard_clips) {
    // Interaction sounds are added as one-shots further down, and reversed clips get no source.
    if (c->track == TrackKind::InteractionSounds || c->reverse) continue;
    const auto* media = project_ns::media_of(project, *c);
    if (!media) continue;
    MixSource s = make_source(project, *c, *media, substitutes);
    const bool builtin = media->path.starts_with("qm:");
    if (builtin) {
      // Built-in sounds are made, not read: once per build, held like a preloaded file.
      auto it = preloads.find(media->path);
      if (it == preloads.end()) {
        std::optional<DecodedAudio> made;
        if (auto samples = builtin::builtin_audio(media->path))
          made = std::make_shared<const std::vector<float>>(std::move(*samples));
        // A failed attempt is stored as an empty entry, so other clips with the same media path
        // don't repeat it.
        it = preloads.emplace(media->path, std::move(made)).first;
      }
      s.preloaded = it->second;
      // Samples are interleaved stereo, hence half as many frames. The turn is set only here;
      // looped files keep the default one.
      if (c->looped && s.preloaded) s.turn = track_turn(*media, (**s.preloaded).size() / 2);
    } else if (c->looped && media->duration && media->duration->us <= 180000000) {
      // Looped files of up to three minutes are held in memory whole. Longer ones, and those of
      // unknown duration, stay without preloaded samples.
      auto it = preloads.find(media->path);
      if (it == preloads.end()) {
        // The entry is keyed by the original media path even when the substitute is what gets
        // decoded.
        auto decoded = decoded_file_recent(s.path);
        if (!decoded && s.fallback_path) decoded = decoded_file_recent(*s.fallback_path);
        it = preloads.emplace(media->path, std::move(decoded)).first;
      }
      s.preloaded = it->second;
    }
    mixer.sources.push_back(std::move(s));
  }

  // This has to run before the room tone, which would otherwise be worked out from spans without
  // their overlaps.
  apply_crossfades(project, mixer.sources);
  mixer.room_tone_beds = audio::room_tone_beds(mixer.sources, project.timeline.lanes);
  // The click and key sounds are synthesized only for a build that can play them.
  if (std::ranges::any_of(heard_clips, [](const clip::Clip* c) {
        return c->track == TrackKind::InteractionSounds;
      }))
    mixer.one_shots = interaction_one_shots(heard_clips, project, click_and_typing_sounds(project));
  for (auto& shot : transition_one_shots(transition_cues(project)))
    mixer.one_shots.push_back(std::move(shot));

  const auto& mix = project.presentation.mix;
  if (mix.limit) {
    // A NaN peak becomes -1, other values are held between -12 and 0. With `limit` off the mixer
    // has no limiter at all.
    const float peak = std::isnan(mix.peak) ? -1.0f : std::clamp(mix.peak, -12.0f, 0.0f);
    mixer.limiter.emplace(peak);
  }
  return mixer;
}

}  // namespace qm_engine::audio
