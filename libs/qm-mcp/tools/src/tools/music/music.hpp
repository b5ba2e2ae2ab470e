// The music tools: the built-in music, sound-effect and background lists, music on the music
// track fitted to a length on bar lines, beats found in a clip's sound, the edit lined up with
// the music, and new music made by an outside service with the person's own key.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/logic/clip_beats.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/shared/recent_use.hpp"

namespace qm_mcp::music {

// The module's eight tool entries, in list order.
nlohmann::json definitions();
// The answer of one of the eight tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

// ---- Putting music on the timeline ----

// Places the probed music on the music track as one undo step: imported when the project lacks
// it, looped, cut on a bar line, faded and ducked as the arguments ("start", "duration",
// "volume", "fade_in", "fade_out", "duck") ask; then `project_changed`. Answers the clip id, its
// place and its beat and bar times as one text block; an error text changes nothing it reports.
Answer add_music(ToolHost& host, const qm_core::model::media::MediaRef& media,
                 const nlohmann::json& args, const std::string& label);

// Swaps the media into the listed clips (the JSON values of a `replace` list, as given), which
// keep their place, length and settings; the media is imported first when the project lacks
// it. One undo step; answers {"media_id", "replaced"} as one text block.
Answer replace_clips(ToolHost& host, qm_core::model::media::MediaRef media,
                     nlohmann::json clip_ids);

// ---- The used-music record ----

// Catalogue id -> when it was last put into a video (seconds since the Unix epoch).
using MusicUsed = recent::MusicUse;

// "music-used.json" in the data folder; empty when missing or malformed.
MusicUsed load_used();
// Records now as the built-in track's last use; failures to write are dropped.
void record_music_use(const std::string& id);
// A fresh track or loop of `kind` whose moods contain one of the words; `variation` picks
// among them (modulo their count). Falls back to every match when all were used recently.
std::optional<std::string> pick_track(std::span<const std::string> words, std::string_view kind,
                                      std::uint64_t variation);
// One of the given ids that names a track or loop, fresh ones first, picked by `variation`.
std::optional<std::string> pick_from_candidates(std::span<const std::string> ids,
                                                std::uint64_t variation);
// "within the hour", "N h ago" or "N days ago".
std::string used_ago_text(std::uint64_t seconds);

// ---- Beats and cuts ----

using Beat = qm_core::logic::Beat;

// {"bars": the first 100 bar beats, "beats": the first 400 beats (seconds to 0.01),
//  "bpm": the tempo or null}.
nlohmann::json beats_json(std::span<const Beat> beats, std::optional<float> bpm);
// Where a new picture starts on the timeline, ascending, at least 0.15 s apart.
std::vector<qm_core::Time> cut_times(const qm_core::model::timeline::Timeline& timeline);

}  // namespace qm_mcp::music
