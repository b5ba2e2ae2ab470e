// Music on the music track, fitted to a length on bar lines, and new audio swapped into clips
// already on the timeline; each as one undo step under its own merge key.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/clip_beats.hpp"
#include "qm/core/logic/media_identity.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/bounded_args.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/json_access.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/music/music_steps.hpp"

namespace qm_mcp::music {

using nlohmann::json;
using qm_core::Time;
using qm_core::edit::Document;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaRef;
namespace tsat = qm_core::time;
namespace cmd = qm_core::commands;

namespace {

// The least length in µs (0.1 s) that `place_step` aims for before it looks at bar lines.
constexpr std::int64_t kShortest = 100'000;

// A JSON integer that fits signed 64 bits.
std::optional<std::int64_t> integer_of(const json& args, std::string_view key) {
  const json* v = tools::member(args, key);
  if (!v) return std::nullopt;
  // The unsigned case must come first, because `is_number_integer` is also true for unsigned
  // values and the cast would wrap one above the signed maximum. So 9,223,372,036,854,775,808
  // counts as not given.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

std::optional<double> number_of(const json& args, std::string_view key) {
  const json* v = tools::member(args, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Halves away from zero.
double round_half_away(double v) { return std::round(v); }

// The first media entry of the project that is the same source, else none.
const MediaRef* same_source(const qm_core::model::project::Project& project,
                            const MediaRef& media) {
  // The pointer leads into the project's own media list, so callers copy the entry before they
  // apply a command that may change that list.
  for (const MediaRef& m : project.media)
    if (qm_core::logic::same_media(m, media)) return &m;
  return nullptr;
}

std::string merge_key(std::string_view word) {
  // The random part keeps two steps of the same kind apart: calls within one step share the key,
  // while the next placement gets another and stays its own undo step.
  return std::string(word) + "-" + qm_core::rec::Uuid::random().to_string();
}

// The label a clip of this media is given when placed: a built-in track's title, else none.
std::string placed_label(const MediaRef* media) {
  if (!media) return {};
  // Media that matches no catalogue row yields empty text, which `relabel_calls` treats the same
  // as a clip without a label.
  const MusicItem* row = builtin_row_of_path(media->path);
  return row ? row->title : std::string();
}

// After a swap, the label each listed clip should have: one that was its old track's title (or
// none) follows the new media; a label the person wrote stays. Calls only for labels that change.
std::expected<std::vector<qm_core::commands::CommandCall>, std::string> relabel_calls(
    const qm_core::model::project::Project& before, const json& clip_ids, const MediaRef& entry) {
  // This must run on the project as it was before the swap, since the old title is found through
  // the media each clip still points to.
  std::vector<qm_core::commands::CommandCall> calls;
  const std::string next = placed_label(&entry);
  for (const auto& c : before.timeline.clips) {
    const std::string id = c.id.to_string();
    // Ids are compared as JSON strings, so a list entry that isn't a string matches no clip here.
    if (std::find(clip_ids.begin(), clip_ids.end(), json(id)) == clip_ids.end()) continue;
    const std::string now = c.label.value_or("");
    // A clip labelled with its old track's title takes the new one. A clip labelled "Intro" over
    // that same track differs from the title and is left alone, as is a clip that already has the
    // new label.
    if (now == next || now != placed_label(qm_core::model::project::media_of(before, c))) continue;
    cmd::clip::clip_modify::ClipModify relabel;
    relabel.clip_ids = {c.id};
    relabel.label = next;
    calls.push_back(std::move(relabel));
  }
  return calls;
}

// Undoes what the step applied when it fails partway, so a failed call leaves the project and
// its history as they were.
Answer undo_on_failure(Document& document, std::size_t depth, Answer answer) {
  // The depth check skips the rollback when the step failed before it added anything to the
  // history. The result of the rollback is dropped so that the caller gets the first error.
  if (!answer && document.undo_steps().size() > depth) (void)document.roll_back_to(depth);
  return answer;
}

}  // namespace

Answer pretty(const json& value) {
  // The replace handler turns invalid UTF-8, as a file name may hold, into replacement characters;
  // the default handler would throw.
  return dispatch::text_result(value.dump(2, ' ', false, json::error_handler_t::replace));
}

std::int64_t bar_length(float bpm) {
  // NaN is caught first because std::max would return it unchanged from its first argument.
  if (std::isnan(bpm)) return 0;
  const double b = std::max(static_cast<double>(bpm), 1.0);
  // The beat is rounded before it is multiplied, so a bar is exactly four whole-microsecond beats.
  // 120 bpm gives 500,000 and 2,000,000; 90 bpm gives 666,667 and 2,666,668.
  const std::int64_t beat = tsat::round_saturating(60'000'000.0 / b);
  return tsat::round_saturating(4.0 * static_cast<double>(beat));
}

std::expected<void, std::string> check_placement_args(const json& args) {
  // The checks stop at the first argument refused, so only one error is reported at a time.
  // `duration` has a minimum of 1 and the fades a minimum of 0.
  if (auto d = tools::bounded_micros(args, "duration", 1); !d) return std::unexpected(d.error());
  for (const char* key : {"fade_in", "fade_out"})
    if (auto f = tools::bounded_micros(args, key, 0); !f) return std::unexpected(f.error());
  if (auto v = tools::bounded_number(args, "volume", 0, 2); !v) return std::unexpected(v.error());
  if (auto d = tools::bounded_number(args, "duck", 0, 1); !d) return std::unexpected(d.error());
  return {};
}

std::expected<Placement, std::string> read_placement(const MediaRef& media, const json& args,
                                                     const std::string& label) {
  if (auto ok = check_placement_args(args); !ok) return std::unexpected(ok.error());
  Placement p;
  p.media = media;
  // A missing start and a negative one both become 0, the beginning of the timeline.
  p.start = std::max<std::int64_t>(integer_of(args, "start").value_or(0), 0);
  p.duration = integer_of(args, "duration");
  p.volume = number_of(args, "volume").value_or(0.8);
  const MusicItem* row = builtin_row_of_path(media.path);
  // The loop kind is known only for catalogue music; a file of the person's own loops only when
  // the length asked for exceeds its own.
  p.is_loop = row && row->kind == "loop";
  // Left empty when not given, because the default depends on the bar length and the final length,
  // which `place_step` works out.
  p.fade_out = integer_of(args, "fade_out");
  p.fade_in = integer_of(args, "fade_in").value_or(0);
  p.duck = static_cast<float>(number_of(args, "duck").value_or(0.6));
  p.label = label;
  if (row) p.clip_label = row->title;
  return p;
}

Answer place_step(Document& document, const Placement& p) {
  // Taken before the first command, so a rollback also removes the media import.
  const std::size_t depth = document.undo_steps().size();
  return undo_on_failure(document, depth, [&]() -> Answer {
    const std::string key = merge_key("music");
    const std::int64_t E = document.project().timeline.duration().us;
    const std::int64_t S = p.start;

    // When the project already has this source, its entry is used instead of the probed one: the
    // clip then points to the existing id, and the length and beats come from that entry.
    MediaRef media = p.media;
    if (const MediaRef* found = same_source(document.project(), p.media)) {
      media = *found;
    } else {
      if (auto done = document.apply_coalescing(cmd::media::media_import::MediaImport{media}, key);
          !done)
        return std::unexpected(done.error().message());
    }
    const std::int64_t D = media.duration.value_or(Time{}).us;

    // Without a given duration the music fills the rest of the edit: an edit of 30 s and a start
    // at 10 s ask for 20 s. A start at or past the end asks for the whole piece. A given duration
    // overrides both, and the floor applies last.
    std::int64_t T = E - S > 0 ? E - S : D;
    if (p.duration) T = *p.duration;
    T = std::max(T, kShortest);

    cmd::clip::clip_add_from_media::ClipAddFromMedia add_args;
    add_args.media_id = media.id;
    add_args.track = TrackKind::Music;
    add_args.start = Time{S};
    add_args.volume = static_cast<float>(p.volume);
    if (p.clip_label) add_args.label = *p.clip_label;
    const cmd::CommandCall add(std::move(add_args));
    // The ids are noted before the add so that the new clip can be recognised afterwards as the
    // music clip whose id wasn't there.
    std::vector<qm_core::ClipId> before;
    for (const auto& c : document.project().timeline.clips) before.push_back(c.id);
    if (auto done = document.apply_coalescing(add, key); !done)
      return std::unexpected(done.error().message());
    const qm_core::model::clip::Clip* added = nullptr;
    for (const auto& c : document.project().timeline.clips)
      if (c.track == TrackKind::Music &&
          std::find(before.begin(), before.end(), c.id) == before.end()) {
        added = &c;
        break;
      }
    if (!added) return std::unexpected(std::string("the music clip wasn't added"));
    // The id and length are copied out here, since the commands below change the clips that
    // `added` points into.
    const qm_core::ClipId id = added->id;
    const std::int64_t added_duration = added->duration.us;

    std::int64_t B = 0, F = 0;
    // With no known beats the bar stays 0, which turns off the bar fitting below and leaves the
    // length as asked.
    if (media.beats) {
      B = bar_length(media.beats->bpm);
      F = media.beats->first.us;
    }
    const bool loops = T > D || p.is_loop;
    std::int64_t L = T;
    // A piece that is asked for at exactly its own length and isn't a loop is left whole.
    // Everything else with a known bar is moved to a bar line when one is near enough.
    if (B > 0 && (T != D || p.is_loop)) {
      const double bar = static_cast<double>(B);
      // Bars are counted from the first beat, not from the start of the file. With a 2 s bar, a
      // first beat at 0.5 s and 20 s asked for, 19.5 / 2 = 9.75 rounds to 10 bars, which end at
      // 20.5 s. The minimum of one bar also covers a length shorter than the first beat's offset.
      double n = std::max(1.0, round_half_away(static_cast<double>(T - F) / bar));
      // When the length asked for fits inside the edit but the rounded bars would run past its
      // end, one bar is dropped. In the 20 s example with an edit of 20 s, 20.5 s is too long, so
      // 9 bars are tried, ending at 18.5 s.
      if (tsat::saturating_add(S, T) <= E &&
          E < tsat::saturating_add(tsat::saturating_add(S, F), tsat::trunc_saturating(n * bar)) &&
          n > 1)
        n -= 1;
      const std::int64_t C = tsat::saturating_add(F, tsat::trunc_saturating(n * bar));
      // Music that doesn't loop can't be cut later than its own end, so such a bar line falls back
      // to the length asked for.
      const std::int64_t candidate = loops ? C : (C <= D ? C : T);
      const std::int64_t gap = C >= T ? tsat::saturating_sub(C, T) : tsat::saturating_sub(T, C);
      // A bar line more than half a bar away is ignored. Here 18.5 s is 1.5 s off with a limit of
      // 1 s, so the music stays at 20 s; in a longer edit 20.5 s is only 0.5 s off and is taken.
      if (gap <= B / 2) L = candidate;
    }
    std::int64_t fade_out = 0;
    // Music that plays once to its own end gets no default fade. Otherwise the default is one bar
    // kept to 0.3–1.5 s: a 2 s bar gives 1.5 s, a 1 s bar gives 1 s, and unknown beats give 0.3 s.
    if (!loops && L == D)
      fade_out = p.fade_out.value_or(0);
    else
      // The default fade never outlasts the music it shapes; a given one is checked below.
      fade_out = p.fade_out.value_or(std::min(std::clamp<std::int64_t>(B, 300'000, 1'500'000), L));
    // A fade longer than the music it shapes is a mistaken number, not a slower fade.
    for (const auto& [name, fade] :
         {std::pair{"fade_in", p.fade_in}, std::pair{"fade_out", fade_out}})
      if (fade > L)
        return std::unexpected(fmt::format(
            "{} ({:.2f} s) is longer than the music placed ({:.2f} s): give at most {} µs", name,
            static_cast<double>(fade) / 1e6, static_cast<double>(L) / 1e6, L));

    const std::string id_text = id.to_string();
    // The commands are gathered in order and applied together below. Looping is switched on before
    // the trim because the fitted length can exceed the media's own.
    std::vector<qm_core::commands::CommandCall> fits;
    namespace audio = cmd::clip::clip_set_audio;
    if (loops) fits.push_back(audio::ClipSetLoop{{id}, true});
    // The trim sets the clip's end as a timeline position, start plus length, and is skipped when
    // the add already gave the right length.
    if (L != added_duration)
      fits.push_back(cmd::clip::clip_trim::ClipTrim{id, cmd::clip::clip_trim::TrimEdge::end,
                                                    Time{tsat::saturating_add(S, L)}});
    audio::ClipSetFades fades;
    fades.clip_ids = {id};
    fades.fade_in = Time{p.fade_in};
    fades.fade_out = Time{fade_out};
    fits.push_back(std::move(fades));
    if (p.duck > 0) {
      audio::ClipSetDuck duck;
      duck.clip_ids = {id};
      duck.duck = p.duck;
      fits.push_back(std::move(duck));
    }
    // Any refusal here returns an error from the inner function, and `undo_on_failure` then takes
    // back the clip and the import as well.
    for (const auto& call : fits)
      if (auto done = document.apply_coalescing(call, key); !done)
        return std::unexpected(done.error().message());

    // The clip is looked up again so that the answer reports what the project holds after all the
    // commands, not the values computed above.
    const auto& project = document.project();
    const auto* clip = project.timeline.find_clip(id);
    if (!clip) return std::unexpected(std::string("lost the clip"));
    std::optional<float> bpm;
    if (const MediaRef* m = qm_core::model::project::media_of(project, *clip); m && m->beats)
      bpm = m->beats->bpm;
    json out = beats_json(qm_core::logic::clip_beat_times(project, *clip), bpm);
    out["clip_id"] = id_text;
    out["label"] = p.label;
    out["start_s"] = static_cast<double>(S) / 1'000'000.0;
    out["end_s"] =
        static_cast<double>(tsat::saturating_add(clip->start.us, clip->duration.us)) / 1'000'000.0;
    out["looped"] = clip->looped;
    // Two pieces of music at once is rarely meant: say which is already there.
    const std::int64_t end = tsat::saturating_add(clip->start.us, clip->duration.us);
    for (const auto& other : project.timeline.clips) {
      // Muted clips are passed over since they aren't heard.
      if (other.track != TrackKind::Music || other.id == id || other.muted) continue;
      const std::int64_t other_end = tsat::saturating_add(other.start.us, other.duration.us);
      // Clips that only touch don't count: music from 0 to 10 s is no overlap for a clip that
      // starts at 10 s. Only the first overlap found is reported.
      if (other.start.us >= end || other_end <= clip->start.us) continue;
      out["notes"] = json::array({fmt::format(
          "Music is already playing here ({}, {:.2f}–{:.2f} s): both are heard together. To "
          "change the music, undo this and call music_add with `replace` and that clip's id.",
          other.label.value_or(other.id.to_string()), static_cast<double>(other.start.us) / 1e6,
          static_cast<double>(other_end) / 1e6)});
      break;
    }
    return out;
  }());
}

Answer add_music(ToolHost& host, const MediaRef& media, const json& args,
                 const std::string& label) {
  // The arguments are read before the project is opened, so a refused value changes nothing, and
  // `project_changed` is sent only after the step has succeeded.
  const auto placement = read_placement(media, args, label);
  if (!placement) return std::unexpected(placement.error());
  auto answer = host.with_project([&](Document& d) { return place_step(d, *placement); });
  if (!answer) return answer;
  host.project_changed();
  return pretty(*answer);
}

Answer replace_clips(ToolHost& host, MediaRef media, json clip_ids) {
  auto answer = host.with_project([&](Document& document) -> Answer {
    const std::size_t depth = document.undo_steps().size();
    return undo_on_failure(document, depth, [&]() -> Answer {
      const std::string key = merge_key("replace");
      // A source the project already has lends its own entry, so the clips point to the existing
      // id and no import is made.
      MediaRef entry = media;
      const MediaRef* found = same_source(document.project(), media);
      if (found) entry = *found;
      // Read before anything is applied, so ids that don't read change nothing.
      auto swap = cmd::CommandCall::from_args<cmd::clip::clip_replace_media::ClipReplaceMedia>(
          json{{"clip_ids", clip_ids}, {"media_id", entry.id.to_string()}});
      if (!swap) return std::unexpected(swap.error().message);
      // The new labels are worked out before the swap, while the clips still lead to their old
      // media, and applied after it.
      const auto relabels = relabel_calls(document.project(), clip_ids, entry);
      if (!relabels) return std::unexpected(relabels.error());
      // The import goes first because the swap names the media by id.
      if (!found) {
        if (auto done =
                document.apply_coalescing(cmd::media::media_import::MediaImport{entry}, key);
            !done)
          return std::unexpected(done.error().message());
      }
      if (auto done = document.apply_coalescing(*swap, key); !done)
        return std::unexpected(done.error().message());
      // The same key keeps the label changes in the undo step of the swap.
      for (const auto& call : *relabels)
        if (auto done = document.apply_coalescing(call, key); !done)
          return std::unexpected(done.error().message());
      return json{{"media_id", entry.id.to_string()}, {"replaced", clip_ids}};
    }());
  });
  if (!answer) return answer;
  host.project_changed();
  return pretty(*answer);
}

}  // namespace qm_mcp::music
