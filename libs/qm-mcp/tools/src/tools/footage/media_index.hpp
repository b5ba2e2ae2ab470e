// What the media index keeps of the frames it reads on this computer: lines of text without
// private ones (an e-mail address, a key or a password seen in a recording stays out), and the
// picture tags with kind words drawn from the lines ("text", "code", "ui", "text-heavy",
// "chart") so that footage can be found by what is on screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace qm_mcp::media_index {

struct TagScore {
  std::string word;
  float score = 0;
};

// What the reader gives for one sampled frame.
struct FrameReading {
  std::vector<std::string> lines;
  std::vector<TagScore> tags;
  std::int64_t time = 0;
};

// The indexed form: the lines kept and the tag words (scores dropped, kinds appended).
struct IndexedReading {
  std::vector<std::string> lines;
  std::vector<std::string> tags;
  std::int64_t time = 0;
  bool operator==(const IndexedReading&) const = default;
};

// The lines trimmed, blank ones and those the privacy rules find anything in dropped.
std::vector<std::string> keep_public_lines(const std::vector<std::string>& lines);
IndexedReading analyze_frame_reading(FrameReading reading);
std::vector<IndexedReading> analyze_frame_readings(std::vector<FrameReading> readings);

enum class LookFailure : std::uint8_t { unavailable, stopped, failed };

// The frames at the times read on this computer and analysed, when the tag model is installed
// in the models folder (nothing is downloaded for the index); without it `unavailable`.
std::expected<std::vector<IndexedReading>, LookFailure> read_frames_on_device(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop);

}  // namespace qm_mcp::media_index
