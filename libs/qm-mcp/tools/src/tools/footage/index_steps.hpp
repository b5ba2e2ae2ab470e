// The media index's small measuring and collection steps: where to read a media item's frames,
// the problems its samples show, the colours of a frame, the lines of text read from one, and
// what the person did with mouse and keyboard in a stretch of a recording. Pure functions of
// their inputs (the input words read the recording's input log).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/scene/recorded_input.hpp"
#include "tools/footage/footage.hpp"

namespace qm_mcp::media_index {

using footage::Range;
using footage::Sample;
using qm_engine::decode::DecodedFrame;

// For i = 0..47 the time at position i × n / 48 (the first always kept).
std::vector<std::int64_t> thin_to_48(std::span<const std::int64_t> times);
// The middles of d / 6 s + 1 equal parts of each range, in range order; thinned to 48 when
// there are more, equal neighbours dropped.
std::vector<std::int64_t> sample_times(std::span<const Range> ranges);
// "blurry", "too dark", "too bright", "shaky", in that order, from the samples' means (the
// motion from the second sample on).
std::vector<std::string> picture_problem_words(std::span<const Sample> samples);

// A colour class (0 "white" … 9 "purple") and how many sampled pixels fell in it.
struct ColourBin {
  std::uint64_t colour = 0;
  std::uint64_t count = 0;
};
// The names of the first `n` bins that hold at least a quarter of `sampled` (1 when 0).
std::vector<std::string> colour_names(std::span<const ColourBin> bins, std::size_t n,
                                      std::uint64_t sampled);
// The frame's one or two main colour classes, the larger share first: every fourth pixel across
// and down classed by its lightness and hue.
std::vector<std::string> frame_colour_words(const DecodedFrame& frame);

// The line's code points that aren't white space.
std::vector<char32_t> visible_chars(std::string_view line);
// The number of code points of each line.
std::vector<std::size_t> line_lengths(std::span<const std::string> lines);

// The presses and key strokes of [start, end), in the log's order.
std::vector<const qm_engine::scene::RecordedPress*> clicks_in(
    std::span<const qm_engine::scene::RecordedPress> clicks, std::int64_t start, std::int64_t end);
std::vector<const qm_engine::scene::RecordedKey*> keys_in(
    std::span<const qm_engine::scene::RecordedKey> keys, std::int64_t start, std::int64_t end);
// The labels of the keys pressed with Ctrl, Alt or Super, lower-cased (Unicode), in order.
std::vector<std::string> shortcut_labels(
    std::span<const qm_engine::scene::RecordedKey* const> keys);
// A press held at least 0.25 s that ends with the pointer more than 0.03 (|Δx| + |Δy|, shares
// of the recorded area) from where it was pressed.
bool is_drag(const qm_engine::scene::RecordedPress& press);
// "click", "drag", "typing", "shortcut" and their kin, then up to 12 shortcut labels, for the
// recording's input in [start, end);
// none without an input log.
std::vector<std::string> input_event_words(const std::optional<std::string>& recording,
                                           std::int64_t start, std::int64_t end);

}  // namespace qm_mcp::media_index

namespace qm_mcp::footage {

// {"source_us", "source_s" (to two decimals, halves away from zero)} per sheet frame, in order.
nlohmann::json contact_sheet_frame_times(
    std::span<const std::pair<std::int64_t, DecodedFrame>> frames);

}  // namespace qm_mcp::footage
