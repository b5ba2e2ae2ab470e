// Beat and bar times of music clips, where the edit cuts, and lining the cuts and sounds up
// with the first music clip's beats.

#include <algorithm>
#include <cmath>
#include <map>

#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/clip_beats.hpp"
#include "qm/core/time/saturating.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/music/music.hpp"
#include "tools/music/music_steps.hpp"

namespace qm_mcp::music {

using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::project::Project;
namespace tsat = qm_core::time;

namespace {

// Reports the beats and bars of a clip, finds where the picture cuts, and fits the first music
// clip and the sound effects to each other and to those cuts. Fitting works on a copy of the
// project: it searches for the best shift of the beats, builds the edits, and then applies them in
// order to the document. Times are whole microseconds until they are written to JSON as seconds.
// The beat lookups rely on sorted lists, so beats are sorted before they are searched.
constexpr std::size_t kMostBeats = 400;
constexpr std::size_t kMostBars = 100;
// Cuts less than 150 ms after the last one kept are treated as part of it.
constexpr std::int64_t kCutGap = 150'000;
// A cut up to 80 ms before or after a beat counts as on it.
constexpr std::int64_t kOnBeat = 80'000;
// Sound effects are pulled in from further away, up to 140 ms.
constexpr std::int64_t kSnapReach = 140'000;
// Shifts of the music are tried every 10 ms; beats 500 ms apart give 50 candidates.
constexpr std::int64_t kShiftStep = 10'000;

// Starts of these kinds are not cuts in the picture. A kind not listed here falls to the default
// and does count as a cut.
bool is_sound_or_caption(ClipKind kind) {
  switch (kind) {
    case ClipKind::Caption:
    case ClipKind::MicrophoneAudio:
    case ClipKind::SystemAudio:
    case ClipKind::Music:
    case ClipKind::SoundEffect:
    case ClipKind::InteractionSound:
      return true;
    default:
      return false;
  }
}

// The smaller is taken from the larger, so the result is not negative, and a huge difference stops
// at the type's limit instead of overflowing.
std::int64_t distance(std::int64_t a, std::int64_t b) {
  return a >= b ? tsat::saturating_sub(a, b) : tsat::saturating_sub(b, a);
}

// The distance from t to the nearest of the sorted beats, and that beat (the earlier on a tie).
std::pair<std::int64_t, std::int64_t> nearest(const std::vector<std::int64_t>& beats,
                                              std::int64_t t) {
  // The first beat at or after t and the one just before it are the only candidates. With no
  // beats, the gap stays at the largest value, so nothing counts as near.
  auto it = std::lower_bound(beats.begin(), beats.end(), t);
  std::int64_t best = 0, gap = std::numeric_limits<std::int64_t>::max();
  if (it != beats.end()) best = *it, gap = distance(*it, t);
  if (it != beats.begin()) {
    const std::int64_t before = *std::prev(it);
    // The <= is what gives a tie to the earlier beat: for beats at 100 and 200 and t at 150, the
    // result is 100.
    if (distance(before, t) <= gap) best = before, gap = distance(before, t);
  }
  return {gap, best};
}

std::size_t on_beat_count(const std::vector<std::int64_t>& beats,
                          const std::vector<qm_core::Time>& cuts) {
  std::size_t n = 0;
  for (const auto& c : cuts)
    if (nearest(beats, c.us).first <= kOnBeat) ++n;
  return n;
}

const Clip* clip_with_id(const Project& project, const std::string& id) {
  for (const Clip& c : project.timeline.clips)
    if (c.id.to_string() == id) return &c;
  return nullptr;
}

}  // namespace

// Rounds to hundredths of a second: 1,234,567 µs becomes 123.46, then 123, then 1.23.
double centi_seconds(std::int64_t us) {
  return std::round(static_cast<double>(us) / 10'000.0) / 100.0;
}

json beats_json(std::span<const Beat> beats, std::optional<float> bpm) {
  json all = json::array(), bars = json::array();
  for (const Beat& b : beats) {
    // Beats and bars have separate limits, so bars are still collected after the beat list is
    // full.
    if (all.size() < kMostBeats) all.push_back(centi_seconds(b.at.us));
    if (b.bar && bars.size() < kMostBars) bars.push_back(centi_seconds(b.at.us));
  }
  json out = json::object();
  out["bars"] = std::move(bars);
  out["beats"] = std::move(all);
  // JSON has no NaN or infinity, so a tempo that is absent or not finite is written as null.
  out["bpm"] = bpm && std::isfinite(*bpm) ? json(static_cast<double>(*bpm)) : json(nullptr);
  return out;
}

std::vector<qm_core::Time> cut_times(const qm_core::model::timeline::Timeline& timeline) {
  // Each counted clip stands for its group, when it has one; a key keeps its earliest start.
  std::map<std::string, std::int64_t> starts;
  for (const Clip& c : timeline.clips) {
    if (is_sound_or_caption(c.kind)) continue;
    // The prefixes keep a group and a clip apart should their ids have the same text.
    const std::string key = c.group ? "g" + c.group->id.to_string() : "c" + c.id.to_string();
    auto [it, added] = starts.emplace(key, c.start.us);
    if (!added) it->second = std::min(it->second, c.start.us);
  }
  std::vector<std::int64_t> sorted;
  for (const auto& [key, start] : starts) sorted.push_back(start);
  // The map is ordered by key text, not by time, so the starts have to be sorted before the
  // spacing check.
  std::sort(sorted.begin(), sorted.end());
  std::vector<qm_core::Time> out;
  // Each start is compared with the last one kept, not with its neighbour: 0, 100 ms and 200 ms
  // give cuts at 0 and 200 ms.
  for (std::int64_t t : sorted)
    if (out.empty() || tsat::saturating_sub(t, out.back().us) >= kCutGap)
      out.push_back(qm_core::Time{t});
  return out;
}

Answer clip_beats_step(const Project& project, const std::string& id) {
  const Clip* clip = clip_with_id(project, id);
  if (!clip) return std::unexpected(std::string("no clip with that id"));
  std::optional<float> bpm;
  if (const auto* m = qm_core::model::project::media_of(project, *clip); m && m->beats)
    bpm = m->beats->bpm;
  return beats_json(qm_core::logic::clip_beat_times(project, *clip), bpm);
}

std::expected<ClipSound, std::string> clip_sound(const Project& project, const std::string& id) {
  const Clip* clip = clip_with_id(project, id);
  if (!clip) return std::unexpected(std::string("no clip with that id"));
  const auto* media = qm_core::model::project::media_of(project, *clip);
  if (!media) return std::unexpected(std::string("that clip has no sound"));
  ClipSound out;
  out.path = media->path;
  out.media_id = media->id;
  out.looped = clip->looped;
  // A clip not marked as looped still counts as one when its path contains "loop" in either case;
  // folder names are part of that text.
  if (!out.looped) {
    std::string lower = media->path;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    out.looped = lower.find("loop") != std::string::npos;
  }
  return out;
}

// Cuts stay where they are; the music is shifted to suit them, and then sound effects are moved to
// the shifted beats. A missing music clip or missing beats ends the step before any edit.
Answer edit_to_beats_step(qm_core::edit::Document& document) {
  const Project project = document.project();
  const Clip* music = nullptr;
  for (const Clip& c : project.timeline.clips)
    if (c.kind == ClipKind::Music) {
      music = &c;
      break;
    }
  if (!music)
    return std::unexpected(std::string("no music on the timeline: add it with music_add first"));
  std::vector<std::int64_t> beats;
  for (const Beat& b : qm_core::logic::clip_beat_times(project, *music)) beats.push_back(b.at.us);
  if (beats.empty())
    return std::unexpected(std::string("this music has no beats yet: run beats_detect on it"));
  std::sort(beats.begin(), beats.end());
  const std::vector<qm_core::Time> cuts = cut_times(project.timeline);
  const std::size_t before = on_beat_count(beats, cuts);

  // How far into the music playback should begin; zero leaves the music as it is.
  std::int64_t w = 0;
  if (beats.size() > 1 && !cuts.empty()) {
    std::int64_t gap = std::numeric_limits<std::int64_t>::max();
    // Only shifts below the smallest gap between beats are tried, since moving an even grid by a
    // full gap brings the same grid back. Two beats at the same time make the gap zero, and the
    // search is skipped.
    for (std::size_t i = 1; i < beats.size(); ++i) gap = std::min(gap, beats[i] - beats[i - 1]);
    if (gap >= 1) {
      std::size_t best_count = 0;
      std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
      std::vector<std::int64_t> moved(beats.size());
      for (std::int64_t s = 0; s < gap; s += kShiftStep) {
        for (std::size_t i = 0; i < beats.size(); ++i) moved[i] = tsat::saturating_sub(beats[i], s);
        std::size_t c = 0;
        std::int64_t d = 0;
        for (const auto& cut : cuts) {
          const std::int64_t g = nearest(moved, cut.us).first;
          if (g <= kOnBeat) ++c;
          d = tsat::saturating_add(d, g);
        }
        // More cuts on the beat wins, then the smaller total distance; on a full tie the earlier,
        // smaller shift stays. With beats at 0 and 500 ms and a cut at 400 ms, a shift of 20 ms
        // first brings the cut within 80 ms, and 100 ms wins with a distance of zero.
        if (s == 0 || c > best_count || (c == best_count && d < best_distance)) {
          best_count = c;
          best_distance = d;
          w = s;
        }
      }
    }
  }

  namespace cmd = qm_core::commands;
  using qm_core::Time;
  // Every edit is built before any is applied; a refusal takes back the ones before it.
  std::vector<cmd::CommandCall> calls;
  // Trimming the start by w and moving the clip back by w leaves it starting at the same place but
  // playing from w further in. For music at 0 and w of 100 ms, the start goes to 100 ms and then
  // back to 0. The order matters, as the trim point is given for the unmoved clip.
  if (w > 0) {
    calls.push_back(cmd::clip::clip_trim::ClipTrim{music->id, cmd::clip::clip_trim::TrimEdge::start,
                                                   Time{tsat::saturating_add(music->start.us, w)}});
    cmd::clip::clip_move::ClipMove back;
    back.clip_ids = {music->id};
    back.delta = Time{-w};
    calls.push_back(std::move(back));
  }
  std::vector<std::int64_t> moved;
  // Where the beats will be once the music edits are applied, worked out here because no edit has
  // been made yet.
  for (std::int64_t b : beats) moved.push_back(tsat::saturating_sub(b, w));
  std::size_t sounds_moved = 0;
  for (const Clip& c : project.timeline.clips) {
    if (c.kind != ClipKind::SoundEffect) continue;
    const auto [gap, beat] = nearest(moved, c.start.us);
    // An effect already on its beat needs no edit, and a beat shifted to before zero is no valid
    // target. An effect at 1,000 ms with its nearest beat at 1,120 ms is 120 ms away and moves.
    if (beat != c.start.us && beat >= 0 && gap <= kSnapReach) {
      cmd::clip::clip_move::ClipMove snap;
      snap.clip_ids = {c.id};
      snap.delta = Time{tsat::saturating_sub(beat, c.start.us)};
      calls.push_back(std::move(snap));
      ++sounds_moved;
    }
  }
  // Taken before the first edit, so a refusal part way through can return the document to this
  // depth.
  const std::size_t depth = document.undo_steps().size();
  for (const auto& call : calls)
    if (auto done = document.apply(call); !done) {
      (void)document.roll_back_to(depth);
      return std::unexpected(done.error().message());
    }

  // Counted from the computed beats and the cuts found earlier, without reading the document
  // again.
  json off = json::array();
  std::size_t after = 0;
  for (const auto& cut : cuts) {
    if (nearest(moved, cut.us).first <= kOnBeat)
      ++after;
    else
      off.push_back(static_cast<double>(cut.us) / 1'000'000.0);
  }
  json out = json::object();
  out["cuts"] = cuts.size();
  out["cuts_off_beat_s"] = std::move(off);
  out["music_starts_later_by_s"] = static_cast<double>(w) / 1'000'000.0;
  out["on_beat_after"] = after;
  out["on_beat_before"] = before;
  out["sounds_moved"] = sounds_moved;
  return out;
}

}  // namespace qm_mcp::music
