// The two steps the speech tools run on the open document: the script view (the spoken words in
// lines with their timeline times, and the caption clips), and the clean-up (cuts found, long
// pauses left alone unless asked, listed or applied as one speech_cut edit).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::speech {

// Pauses longer than this are left alone unless asked: in a screen recording the picture may be
// showing something while nobody talks.
inline constexpr std::int64_t k_long_pause_us = 8'000'000;
// A line ends at a sentence stop, before a pause over this, or after this many words.
inline constexpr std::int64_t k_line_pause_us = 900'000;
inline constexpr std::size_t k_line_words = 14;

// {"transcribed", "lines": [{"start", "end", "text", "words": [[text, start, end(, "filler")]]}],
// "captions": [{"clip_id", "start", "end", "text"}]} into `answer`.
void read_script(const qm_core::edit::Document& document, std::optional<qm_core::MediaId> media,
                 nlohmann::json& answer);
// Appends the line's object to `lines` and empties it; nothing for an empty line.
void close_line(std::vector<qm_core::model::media::TimelineWord>& line, nlohmann::json& lines);

// [text, start, end] per word, with a fourth element "filler" for a filler.
nlohmann::json script_words_json(std::span<const qm_core::model::media::TimelineWord> words);
// {"clip_id", "start", "end", "text"} per caption clip: its text on one line, or its words
// joined when the text is blank.
nlohmann::json caption_entries_json(std::span<const qm_core::model::clip::Clip* const> captions);
// {"start", "end"} per cut, as speech_cut takes them.
nlohmann::json cut_ranges_json(const nlohmann::json& cuts);
// The summary {"cuts", "count", "saved_us"} when only listing or nothing is left to cut; else
// {"cut": summary, "edit": the edit's result} after one speech_cut.
Answer cleanup_step(qm_core::edit::Document& document, const nlohmann::json& request,
                    bool include_long, bool dry_run, const nlohmann::json& media_id);

}  // namespace qm_mcp::speech
