// The music module's call function and the tools it runs.

#include <algorithm>
#include <cmath>
#include <set>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_set_beats.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/items/item_tests.hpp"
#include "tools/json_access.hpp"
#include "tools/mixing/mixing.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/music/music_steps.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::music {

using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::project::Project;

namespace {

// The standard 64-bit FNV offset basis and prime, used by `shuffle_key`; another value for either
// would reorder the shuffled lists.
constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Whole minutes, so lists asked for within the same clock minute come in the same order: seconds
// 120 to 179 all give 2.
std::uint64_t minute_seed() { return now_seconds() / 60; }

// ---- The lists ----

Answer sfx_list(const json& args) {
  std::optional<std::string> group;
  if (const std::string* g = tools::text_member(args, "group")) group = *g;
  std::optional<std::string> query;
  // A blank query counts as none. The words are lowered here, while the group is passed on as
  // given.
  if (const std::string* q = tools::text_member(args, "query"); q && !text::trim(*q).empty())
    query = text::lower(*q);
  json out = json::array();
  // The presets come first, then the recorded sounds from the catalogue; `recorded` tells them
  // apart, and only recorded ones carry a length.
  for (const auto& preset : qm_engine::builtin::preset_infos())
    if (items::sound_effect_matches(group, query, preset.id, preset.label, preset.group))
      out.push_back(json{{"group", preset.group},
                         {"id", preset.id},
                         {"label", preset.label},
                         {"recorded", false}});
  for (const MusicItem& row : builtin_sounds()) {
    if (row.kind != "sound") continue;
    if (!items::recorded_sound_matches(group, query, row.id, row.title, row.group)) continue;
    out.push_back(json{{"group", row.group ? json(*row.group) : json(nullptr)},
                       {"id", row.id},
                       {"label", row.title},
                       {"recorded", true},
                       {"seconds", static_cast<double>(row.seconds)}});
  }
  return pretty(out);
}

Answer background_list(const json& args) {
  const std::string* group = tools::text_member(args, "group");
  // Read once before sorting: a seed that changed during the sort would make the comparisons
  // contradict each other.
  const std::uint64_t minute = minute_seed();
  std::vector<const BackgroundItem*> rows;
  for (const BackgroundItem& row : builtin_backgrounds())
    if (!group || row.group == *group) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(), [&](const BackgroundItem* a, const BackgroundItem* b) {
    // Groups stay together in ascending order, and only the rows inside a group are shuffled.
    if (a->group != b->group) return a->group < b->group;
    return shuffle_key(a->id, minute) < shuffle_key(b->id, minute);
  });
  json out = json::array();
  for (const BackgroundItem* row : rows)
    out.push_back(json{{"group", row->group},
                       {"id", row->id},
                       {"path", std::string(kBackgroundPrefix) + row->id},
                       {"title", row->title}});
  return pretty(out);
}

Answer music_list(const json& args) {
  std::optional<std::string> mood;
  if (const std::string* m = tools::text_member(args, "mood")) mood = text::lower(*m);
  const std::string* kind = tools::text_member(args, "kind");
  const bool include_recent = tools::true_member(args, "include_recent");
  // A missing, negative or fractional energy leaves the minimum at 0, which filters out nothing.
  std::uint8_t energy = 0;
  if (const json* e = tools::member(args, "energy")) {
    if (e->is_number_unsigned() || (e->is_number_integer() && e->get<std::int64_t>() >= 0))
      energy = static_cast<std::uint8_t>(e->get<std::uint64_t>() & 0xff);
  }
  // Entries that aren't strings are passed over without an error.
  std::set<std::string> exclude;
  if (const json* x = tools::member(args, "exclude"); x && x->is_array())
    for (const json& v : *x)
      if (v.is_string()) exclude.insert(v.get<std::string>());

  const MusicUsed used = load_used();
  // One reading of the clock serves every row, so the hold-back test and the "ago" texts agree on
  // the time.
  const std::uint64_t now = now_seconds();
  const std::uint64_t minute = minute_seed();
  struct Candidate {
    const MusicItem* row;
    std::uint64_t last;  // 0: never used
    bool recent;
  };
  std::vector<Candidate> candidates;
  for (const MusicItem& row : builtin_sounds()) {
    // Sound effects share the catalogue with the music; `sfx_list` shows exactly the rows skipped
    // here.
    if (row.kind == "sound") continue;
    if (kind && row.kind != *kind) continue;
    if (row.energy < energy) continue;
    if (exclude.contains(row.id)) continue;
    if (!items::music_matches_mood(mood, row.title, row.moods)) continue;
    auto it = used.find(row.id);
    const std::uint64_t last = it == used.end() ? 0 : it->second;
    // A track used 14 days ago (1,209,600 s) is inside the window and held back; one used 22 days
    // ago (1,900,800 s) is not. A track without an entry is never recent, although its `last` is
    // 0.
    const bool recent = it != used.end() && seconds_since(last, now) <= kRecencyWindow;
    candidates.push_back({&row, last, recent});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const Candidate& a, const Candidate& b) {
                     // Never-used tracks carry 0 and come first, followed by the longest unused.
                     // Equal times, chiefly the never-used ones, are shuffled by the minute.
                     if (a.last != b.last) return a.last < b.last;
                     return shuffle_key(a.row->id, minute) < shuffle_key(b.row->id, minute);
                   });
  // The pointers lead into `candidates`, which must not grow or be reordered from here on.
  std::vector<const Candidate*> listed;
  for (const Candidate& c : candidates)
    if (include_recent || !c.recent) listed.push_back(&c);
  // When every match was used recently, all are listed, so the filters alone decide whether the
  // answer is empty.
  if (listed.empty())
    for (const Candidate& c : candidates) listed.push_back(&c);

  json list = json::array();
  for (const Candidate* c : listed) {
    const MusicItem& row = *c->row;
    json item{{"bpm", static_cast<double>(row.bpm)},
              {"energy", row.energy},
              {"id", row.id},
              {"kind", row.kind},
              {"moods", row.moods},
              {"seconds", static_cast<double>(row.seconds)},
              {"title", row.title}};
    // `last_used` and `recently_used` are present only for tracks with an entry in the used-music
    // record.
    if (auto it = used.find(row.id); it != used.end()) {
      const std::uint64_t ago = seconds_since(it->second, now);
      item["last_used"] = used_ago_text(ago);
      item["recently_used"] = ago < kRecencyWindow;
    }
    list.push_back(std::move(item));
  }
  json out = json::object();
  out["generate"] = has_provider_key("elevenlabs") || has_provider_key("stability");
  out["music"] = std::move(list);
  // With 12 matches of which 5 are recent, 7 are listed and this says 5. After the fallback it is
  // 0; the subtraction can't wrap, since `listed` holds each candidate at most once.
  out["recently_used_hidden"] = candidates.size() - listed.size();
  return pretty(out);
}

// ---- Beats ----

Answer music_beats(ToolHost& host, const json& args) {
  const std::string* id = tools::text_member(args, "clip_id");
  if (!id) return std::unexpected(std::string("clip_id is required"));
  // The step only reads, so no `project_changed` follows.
  auto answer = host.with_project([&](Document& d) { return clip_beats_step(d.project(), *id); });
  if (!answer) return answer;
  return pretty(*answer);
}

Answer apply_one(ToolHost& host, const qm_core::commands::CommandCall& call) {
  return host.with_project([&](Document& d) { return dispatch::run_edit_command(call, d); });
}

// A media path of the project as a file to read: relative paths lie in the project's package.
std::string readable_path(ToolHost& host, const std::string& path) {
  // Built-in "qm:" names and absolute paths pass unchanged. A relative path is joined to the
  // project's folder, or stays as it is when the project has none.
  if (path.starts_with("qm:") || std::filesystem::path(path).is_absolute()) return path;
  if (auto folder = host.project_path()) return (*folder / path).string();
  return path;
}

Answer beats_detect_one(ToolHost& host, const json& args) {
  const std::string* id = tools::text_member(args, "clip_id");
  if (!id) return std::unexpected(std::string("clip_id is required"));
  // Filled in through the capture, because the callback can return only a JSON answer. The sound's
  // details are copied out so that detection can run after `with_project` has returned.
  std::optional<ClipSound> sound;
  auto found = host.with_project([&](Document& d) -> Answer {
    auto s = clip_sound(d.project(), *id);
    if (!s) return std::unexpected(std::move(s.error()));
    sound = std::move(*s);
    return json(nullptr);
  });
  if (!found) return std::unexpected(std::move(found.error()));
  if (!sound) return std::unexpected(std::string("no clip with that id"));

  std::optional<qm_core::model::media::BeatGrid> grid;
  // Built-in music whose catalogue entry already has beats is not analysed; its stored grid is
  // used as it is.
  if (auto builtin = builtin_media_entry(sound->path); builtin && builtin->beats)
    grid = builtin->beats;
  else
    grid = detect_file(readable_path(host, sound->path), sound->looped);
  if (!grid) return std::unexpected(std::string("couldn't find a steady beat in that sound"));

  // The grid is stored on the media, not on the clip, so it belongs to the source that other clips
  // may share.
  auto applied = apply_one(
      host, qm_core::commands::media::media_set_beats::MediaSetBeats{sound->media_id, *grid});
  if (!applied) return std::unexpected(std::move(applied.error()));
  host.project_changed();
  // The same arguments are answered again by `music_beats`, so the reply is read from the project
  // after the change.
  return music_beats(host, args);
}

Answer beats_detect_many(ToolHost& host, const json& ids) {
  std::vector<std::string> wanted;
  for (const json& v : ids)
    if (v.is_string()) wanted.push_back(v.get<std::string>());
  // Detection works on a copy of the project, and only storing the result goes back to the live
  // one.
  auto project = mixing::project_copy(host);
  if (!project) return std::unexpected(std::move(project.error()));
  // Chosen in timeline order, whatever the order of the ids. Ids that match nothing are dropped,
  // and it is an error only when none match.
  std::vector<qm_core::ClipId> chosen;
  for (const auto& c : project->timeline.clips)
    if (items::clip_id_listed(wanted, c)) chosen.push_back(c.id);
  if (chosen.empty()) return std::unexpected(std::string("none of those clips are in the project"));
  auto beat = detect_in_clips(*project, chosen);
  if (!beat)
    return std::unexpected(std::string("couldn't find a steady beat in those clips together"));
  // Unlike the one-clip case, the result is kept as the timeline's beat and the media's own beats
  // are left alone.
  auto applied = apply_one(host, qm_core::commands::timeline::beat::TimelineSetBeat{*beat});
  if (!applied) return std::unexpected(std::move(applied.error()));
  host.project_changed();
  json out = json::object();
  out["bpm"] = static_cast<double>(beat->bpm);
  out["first"] = centi_seconds(beat->first.us);
  out["from"] = centi_seconds(beat->range.start.us);
  out["kept_as"] = "the timeline's beat (timeline_set_beat {beat: null} clears it)";
  out["to"] = centi_seconds(beat->range.end.us);
  return pretty(out);
}

Answer beats_detect(ToolHost& host, const json& args) {
  // Any array takes this route, even when `clip_id` is given too; an empty one ends in the "none
  // of those clips" error.
  if (const json* ids = tools::member(args, "clip_ids"); ids && ids->is_array())
    return beats_detect_many(host, *ids);
  return beats_detect_one(host, args);
}

Answer edit_to_beats(ToolHost& host) {
  // A failed step returns its error before `project_changed` is sent.
  auto answer = host.with_project([](Document& d) { return edit_to_beats_step(d); });
  if (!answer) return answer;
  host.project_changed();
  return pretty(*answer);
}

// ---- Music on the timeline ----

Answer music_add(ToolHost& host, const json& args) {
  const std::string* id = tools::text_member(args, "id");
  const std::string* given = tools::text_member(args, "path");
  if (!id && !given) return std::unexpected(std::string("give `id` (from music_list) or `path`"));
  // Checked before the use is recorded and the file probed, so a refused argument doesn't mark a
  // track as used.
  if (auto ok = check_placement_args(args); !ok) return std::unexpected(ok.error());
  std::string path;
  // `id` wins when both are given. It must name a catalogue entry before a path is built from it,
  // and the use is recorded only after that.
  if (id) {
    if (!builtin_sound_by_name(*id)) return std::unexpected("no music " + *id + "; see music_list");
    record_music_use(*id);
    path = builtin_music_path(*id);
  } else if (const MusicItem* row = builtin_row_of_path(*given)) {
    record_music_use(row->id);
    path = *given;
  } else {
    path = safe_path::locate_text(*given, {}, home_dir());
  }
  auto media = probe_media(path);
  if (!media) return std::unexpected(std::move(media.error()));
  // Looked up again from the final path, so a built-in track gets its title whether it came by
  // `id` or by `path`; any other file is labelled with its path.
  const MusicItem* row = builtin_row_of_path(path);
  const std::string label = row ? row->title : path;
  // A filled `replace` list swaps the media into those clips, and `start`, `duration`, fades and
  // the like are not used. An empty list places the music as a new clip.
  if (const json* replace = tools::member(args, "replace");
      replace && replace->is_array() && !replace->empty())
    return replace_clips(host, std::move(*media), *replace);
  return add_music(host, *media, args, label);
}

}  // namespace

// Each byte is mixed in by XOR and then multiplied, with unsigned overflow wrapping as the hash
// intends. The bytes are read as unsigned char so that those above 127 aren't sign-extended. The
// same id and minute always give the same key.
std::uint64_t shuffle_key(std::string_view id, std::uint64_t minute) {
  std::uint64_t h = kFnvBasis ^ minute;
  for (unsigned char c : id) {
    h ^= c;
    h *= kFnvPrime;
  }
  return h;
}

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  // The eight names all differ in length, from 8 to 15 characters, so the length picks the one
  // name worth comparing. A new tool needs its comparison under the case of its own length or it
  // is never reached.
  switch (name.size()) {
    case 8:
      if (name == "sfx_list") return sfx_list(args);
      break;
    case 9:
      if (name == "music_add") return music_add(host, args);
      break;
    case 10:
      if (name == "music_list") return music_list(args);
      break;
    case 11:
      if (name == "music_beats") return music_beats(host, args);
      break;
    case 12:
      if (name == "beats_detect") return beats_detect(host, args);
      break;
    case 13:
      if (name == "edit_to_beats") return edit_to_beats(host);
      break;
    case 14:
      if (name == "music_generate") return music_generate(host, args);
      break;
    case 15:
      if (name == "background_list") return background_list(args);
      break;
    default:
      break;
  }
  // Reached for an unknown length as well as for a known length with another name; the empty
  // result tells the caller that the name isn't one of these tools, which differs from a tool's
  // error.
  return std::nullopt;
}

}  // namespace qm_mcp::music
