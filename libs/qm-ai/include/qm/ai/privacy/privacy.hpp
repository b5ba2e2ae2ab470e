// Private text on screen recordings: the rules that find e-mail addresses, phone and card
// numbers, IBANs, keys, passwords and the person's own words in one read line, and the tracker
// that follows those finds over the sampled frames into keyed boxes for a privacy blur.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/ai/vision/text_reader.hpp"
#include "qm/core/model/clip/privacy.hpp"

namespace qm_ai::privacy {

using qm_core::model::clip::FindKind;
using vision::Box;
using vision::TextLine;

struct FindOptions {
  std::vector<FindKind> kinds{FindKind::email, FindKind::phone, FindKind::card,
                              FindKind::iban,  FindKind::key,   FindKind::password};
  std::vector<std::string> words;
  bool whole_lines = false;
};

struct LineFind {
  std::string text;   // normalised, to know the same item again; never leaves this module
  std::string label;  // letters hidden
  Box box;
  FindKind kind = FindKind::email;
};

// The box of bytes start..end of a line: its words' boxes joined, else a share of the line box.
Box match_box(const TextLine& line, std::uint64_t start, std::uint64_t end);
inline Box span_box(const TextLine& line, std::uint64_t start, std::uint64_t end) {
  return match_box(line, start, end);
}

namespace rules {
std::vector<LineFind> find_private_text(const TextLine& line, const FindOptions& options);
std::string find_label(FindKind kind, std::string_view slice);
}  // namespace rules

// One sampled frame: its lines, or none when it wasn't read (the last read text still stands).
struct FrameText {
  std::int64_t time_us = 0;
  std::optional<std::vector<TextLine>> lines;
};

struct TrackedFind {
  std::string label;
  std::vector<qm_core::model::clip::PrivacyKey> keys;
  FindKind kind = FindKind::email;
};

// One find followed over the samples: its sightings oldest first, never none.
struct TrackKey {
  std::uint64_t sample = 0;
  Box box;
};
struct FindTrack {
  std::string text;  // the find's normalised text
  std::string label;
  std::vector<TrackKey> keys;
  std::uint64_t first_sample = 0, last_sample = 0;
  FindKind kind = FindKind::email;
};

// The open tracks (in order) and those unseen for more than a second before sample `current`.
std::pair<std::vector<FindTrack>, std::vector<FindTrack>> split_stale_tracks(
    std::vector<FindTrack> open, std::size_t current, const std::vector<FrameText>& samples);
// Closed tracks by their first sample, then by the bits of their first box's y.
bool closed_track_order(const FindTrack& a, const FindTrack& b);

std::vector<TrackedFind> track_finds(const std::vector<FrameText>& frames,
                                     const FindOptions& options, std::int64_t end_us);

// A find for the clip, on, with a fresh id.
qm_core::model::clip::PrivacyFind from_tracked(TrackedFind tracked);

}  // namespace qm_ai::privacy
