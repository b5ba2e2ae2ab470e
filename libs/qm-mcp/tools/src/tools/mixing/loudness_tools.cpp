// Loudness matching of chosen clips and the automatic mix of the whole project.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/project/project_set_presentation.hpp"
#include "qm/engine/audio/listen.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "tools/mixing/mixing.hpp"
#include "tools/modules/document_steps.hpp"

namespace qm_mcp::mixing {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
namespace listen = qm_engine::audio::listen;

namespace {

// Farther than this from the target after levelling, a clip is reported as not matched.
constexpr double kMatchedWithinLu = 0.5;

// A clip's volume stops at 2 (+6 dB): a take quieter than that under the target stays under it.
// The entry then carries how far short it is, and the note says which clip and what to do, so
// the shortfall is never silent.
void note_shortfall(const Clip& clip, double measured, double target, float volume, json& entry,
                    json& notes) {
  const double reached = measured + 20.0 * std::log10(std::max(static_cast<double>(volume), 1e-6));
  const double short_by = target - reached;
  if (!(short_by > kMatchedWithinLu)) return;
  entry["short_by_lu"] = rounded(short_by, 1);
  const std::string name =
      clip.label ? "\"" + *clip.label + "\" (" + clip.id.to_string() + ")" : clip.id.to_string();
  notes.push_back(fmt::format(
      "Clip {} couldn't be matched: it measures {:.1f} LUFS, and at the highest volume (2.0) it "
      "reaches {:.1f} LUFS, {:.1f} LU under the target {:.1f} LUFS. Raise its level before it "
      "reaches the timeline (record it again, or boost it with `clip_set_voice` preset custom "
      "and `makeup` dB), or choose a lower target.",
      name, measured, reached, short_by, target));
}

struct Measured {
  ClipId id;
  double lufs = 0;
  float volume = 1;  // the clip's own, before the match
};

// The listed clips that can be levelled, each heard alone in `heard_in` (a working copy may
// carry sound settings the project doesn't have yet); clips with volume keys or no sound are
// left out. Listening is the slow part, so it is done before the project is touched.
std::vector<Measured> measure(const Project& heard_in, const Project& copy,
                              const std::vector<ClipId>& ids) {
  std::vector<Measured> out;
  for (const ClipId& id : ids) {
    const Clip* c = copy.timeline.find_clip(id);
    if (!c || has_volume_keys(*c)) continue;
    const auto lufs = listen::clip_loudness(heard_in, id);
    if (!lufs || !std::isfinite(*lufs)) continue;
    out.push_back({id, *lufs, c->volume});
  }
  return out;
}

// The loudness pass over measured clips on the open document: a volume edit and a report entry
// each (without a kind when `kind` is empty), and for each clip the volume cap leaves short its
// shortfall and a note.
std::expected<void, std::string> level(ToolHost& host, const Project& copy,
                                       const std::vector<Measured>& measured, double target,
                                       std::string_view kind, std::vector<CommandCall>& calls,
                                       json& entries, json& notes) {
  std::vector<ClipId> ids;
  for (const Measured& m : measured) ids.push_back(m.id);
  const LoudnessMeter meter = [&](const Clip& c) -> std::optional<double> {
    const auto m = std::ranges::find(measured, c.id, &Measured::id);
    if (m == measured.end()) return std::nullopt;
    return m->lufs;
  };
  json made = json::array();
  if (auto passed = host.with_project([&](qm_core::edit::Document& d) -> Answer {
        match_loudness_pass(d, ids, target, kind, meter, calls, made);
        return json();
      });
      !passed)
    return std::unexpected(std::move(passed.error()));
  for (json& entry : made) {
    if (kind.empty()) entry.erase("kind");
    const auto m = std::ranges::find_if(
        measured, [&](const Measured& x) { return x.id.to_string() == entry["clip"]; });
    if (m != measured.end())
      note_shortfall(*copy.timeline.find_clip(m->id), m->lufs, target,
                     qm_engine::audio::loudness_match_gain(m->lufs, target), entry, notes);
    entries.push_back(std::move(entry));
  }
  return {};
}

}  // namespace

Answer clips_match_loudness(ToolHost& host, const json& args) {
  auto copy = project_copy(host);
  if (!copy) return std::unexpected(std::move(copy.error()));
  std::set<std::string> wanted;
  if (auto it = args.find("clip_ids"); it != args.end() && it->is_array())
    for (const json& v : *it)
      if (v.is_string()) wanted.insert(v.get<std::string>());
  std::vector<const Clip*> picked;
  std::set<ClipId> seen;
  for (const Clip& c : copy->timeline.clips)
    if (wanted.contains(c.id.to_string()) && seen.insert(c.id).second) picked.push_back(&c);
  if (picked.empty()) return std::unexpected(std::string("none of those clips are in the project"));

  std::vector<ClipId> picked_ids;
  for (const Clip* c : picked) picked_ids.push_back(c->id);
  const std::vector<Measured> measured = measure(*copy, *copy, picked_ids);
  if (measured.empty())
    return std::unexpected(std::string("none of those clips have sound to listen to"));

  double target = 0;
  if (auto it = args.find("target_lufs"); it != args.end() && it->is_number()) {
    const double given = it->get<double>();
    // A target outside what a clip's volume can sensibly reach is a mistake, not a wish.
    if (!(given >= -40.0 && given <= -6.0))
      return std::unexpected(fmt::format(
          "target_lufs must be from −40 to −6 LUFS (voice is usually −16); got {}", it->dump()));
    target = given;
  } else {
    // The middle of where they are now, so the overall level stays.
    std::vector<double> levels;
    for (const Measured& m : measured) {
      const double volume = std::max(static_cast<double>(m.volume), 0.001);
      levels.push_back(m.lufs + 20.0 * std::log10(std::isnan(volume) ? 0.001 : volume));
    }
    std::ranges::sort(levels);
    target = levels[levels.size() / 2];
  }

  std::vector<CommandCall> calls;
  json clips = json::array();
  json notes = json::array();
  if (auto levelled = level(host, *copy, measured, target, "", calls, clips, notes); !levelled)
    return std::unexpected(std::move(levelled.error()));
  if (auto applied = apply_step(host, "Match loudness", calls); !applied)
    return std::unexpected(std::move(applied.error()));
  json answer{{"target_lufs", rounded(target, 1)},
              {"clips", std::move(clips)},
              {"left_alone", picked.size() - measured.size()}};
  if (!notes.empty()) answer["notes"] = std::move(notes);
  return answer_of(answer);
}

namespace {

enum class SoundClass { voice, music, effect, footage };

constexpr double kVoiceTarget = -16.0;
constexpr double kEffectTarget = -20.0;
constexpr float kDuck = 0.6f;

const char* class_text(SoundClass c) {
  switch (c) {
    case SoundClass::voice:
      return "voice";
    case SoundClass::music:
      return "music";
    case SoundClass::effect:
      return "sound effect";
    case SoundClass::footage:
      return "footage sound";
  }
  return "";
}

}  // namespace

Answer audio_auto_mix(ToolHost& host, const json& args) {
  auto copy = project_copy(host);
  if (!copy) return std::unexpected(std::move(copy.error()));
  const auto dry_run_it = args.find("dry_run");
  const bool dry_run =
      dry_run_it != args.end() && dry_run_it->is_boolean() && dry_run_it->get<bool>();

  std::vector<ClipId> voice, music, effects, footage;
  for (const Clip* c : qm_engine::audio::audible_clips(*copy)) {
    switch (c->track) {
      case TrackKind::Microphone:
      case TrackKind::Camera:
      case TrackKind::Screen:
        voice.push_back(c->id);
        break;
      case TrackKind::Music:
        music.push_back(c->id);
        break;
      case TrackKind::SoundEffects:
        effects.push_back(c->id);
        break;
      case TrackKind::Broll:
        footage.push_back(c->id);
        break;
      default:
        break;
    }
  }
  // With nobody else speaking, the B-roll's own sound is the voice.
  if (voice.empty()) std::swap(voice, footage);
  if (voice.empty() && music.empty() && effects.empty() && footage.empty())
    return std::unexpected(std::string("nothing on the timeline makes a sound to mix"));
  const double music_target = voice.empty() ? kVoiceTarget : -26.0;

  auto working = *copy;
  std::vector<CommandCall> calls;
  std::vector<ClipId> clear;
  for (auto& c : working.timeline.clips) {
    if (std::ranges::find(voice, c.id) == voice.end() || c.voice) continue;
    if (working.timeline.lane_state(c.track, c.lane_index).mix.voice) continue;
    c.voice = qm_core::model::sound::VoiceFx{};
    clear.push_back(c.id);
  }
  if (!clear.empty()) {
    qm_core::commands::clip::clip_sound::ClipSetVoice set;
    set.clip_ids = clear;
    set.voice = qm_core::model::sound::VoiceFx{};
    calls.emplace_back(std::move(set));
  }

  json entries = json::array();
  json notes = json::array();
  // Each class in turn, heard in the working copy (a voice that just got the clear voice sound
  // is measured with it).
  const std::tuple<const std::vector<ClipId>&, SoundClass, double> classes[] = {
      {voice, SoundClass::voice, kVoiceTarget},
      {music, SoundClass::music, music_target},
      {effects, SoundClass::effect, kEffectTarget},
      {footage, SoundClass::footage, kEffectTarget}};
  for (const auto& [ids, kind, target] : classes)
    if (auto levelled = level(host, *copy, measure(working, *copy, ids), target, class_text(kind),
                              calls, entries, notes);
        !levelled)
      return std::unexpected(std::move(levelled.error()));

  const bool ducks = !voice.empty() && !music.empty();
  if (ducks) {
    qm_core::commands::clip::clip_set_audio::ClipSetDuck duck;
    duck.clip_ids = music;
    duck.duck = kDuck;
    duck.under = qm_core::model::clip::DuckUnder::Voice;
    calls.emplace_back(std::move(duck));
  }
  if (!copy->presentation.mix.limit) {
    qm_core::commands::project::project_set_presentation::ProjectSetPresentation set;
    set.mix = copy->presentation.mix;
    set.mix->limit = true;
    calls.emplace_back(std::move(set));
  }

  if (!dry_run && !calls.empty()) {
    if (auto applied = apply_step(host, "Auto mix", calls); !applied)
      return std::unexpected(std::move(applied.error()));
  }
  const auto count = [](const std::vector<ClipId>& ids) { return ids.size(); };
  json answer =
      json{{"voice", json{{"clips", count(voice)},
                          {"lufs", kVoiceTarget},
                          {"clear_voice_added_to", clear.size()}}},
           {"music", json{{"clips", count(music)},
                          {"lufs", music_target},
                          {"ducks_under_voice", ducks ? static_cast<double>(kDuck) : 0.0}}},
           {"sound_effects", json{{"clips", count(effects)}, {"lufs", kEffectTarget}}},
           {"footage_sound", json{{"clips", count(footage)}, {"lufs", kEffectTarget}}},
           {"limit_peaks", true},
           {"clips", std::move(entries)},
           {"applied", !dry_run}};
  if (!notes.empty()) answer["notes"] = std::move(notes);
  return answer_of(answer);
}

}  // namespace qm_mcp::mixing
