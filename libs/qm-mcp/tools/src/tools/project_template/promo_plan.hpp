// The promo's choices made before anything is placed: the seed, the ink over the background, the
// app section's length, the shots cut on the template's pace (snapped to the music's beat), the
// on-screen lines or callouts, the style of each shot and the sizes and halves of its words.
// Pure functions of their inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/catalog/template_lines.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_mcp::template_promo {

struct Shot {
  std::int64_t start = 0;
  std::int64_t length = 0;
  bool operator==(const Shot&) const = default;
};

struct Callout {
  std::size_t shot = 0;
  std::string text;
  bool operator==(const Callout&) const = default;
};

enum class Style { camera_move, stacked_cards, laptop, gallery, floating_card, desktop };

// Seconds to µs, truncated toward zero; past the 64-bit range the largest value, NaN 0.
std::int64_t seconds_to_us(double seconds);
// Red, green and blue of "#RRGGBB" weighted 0.299/0.587/0.114; a channel that doesn't read is 0.
float background_luma(std::string_view colour);
// "#0B0B12" over a light background (luma above 0.6), "#FFFFFF" otherwise.
std::string ink_for(std::string_view background);

// What follows the app section: a 2 s closing title and a 4 s end card.
inline constexpr std::int64_t promo_tail_us = 6'000'000;

// The app section, kept so that with the tail the video lasts the template's length: with a
// voice, the end of the last phrase that fits its longest length less the tail, at least its
// shortest less the tail; without, the recordings' total held to that range (and to 1 s at
// least).
std::int64_t app_length_us(
    std::span<const qm_core::catalog::project_template::PhraseLine> voiced_lines, bool voiced,
    std::span<const qm_core::model::media::MediaRef* const> recordings, double shortest_s,
    double longest_s);

// The shots over [0, length): drawn from the pace [shortest, longest] by the seeded generator,
// snapped to whole beats when that stays within the pace; a last stretch under the shortest
// joins the shot before it.
std::vector<Shot> cut_shots(std::int64_t length, double shortest_s, double longest_s,
                            std::optional<double> beat_s, std::uint64_t seed);

// The pitch line as one on-screen line (under 7 words) or two, split at the joining word
// nearest the middle (a split "and" dropped).
std::vector<std::string> pitch_lines(std::string_view line);
// Where the on-screen lines go: line j at shot j × step + 1, never the last shot.
std::vector<Callout> place_lines(std::span<const std::string> lines, std::size_t shots);
// Up to three callouts from the speech: a phrase of 3 words or more whose shot is at least three
// after the last callout's (the first after shot 1) and isn't the last.
std::vector<Callout> speech_callouts(
    std::span<const qm_core::catalog::project_template::PhraseLine> lines,
    std::span<const Shot> shots);

// The wheel of shot styles from a seed: each call gives the next styled shot's style.
class StyleWheel {
 public:
  StyleWheel(std::uint64_t seed, bool gallery) : seed_(seed), gallery_(gallery) {}
  Style next();

 private:
  std::uint64_t seed_;
  bool gallery_;
  bool started_ = false;
  std::size_t position_ = 0;
};

// The title card's size: the frame width × 0.88 over 0.68 per character of its longest word, at
// most 420.
float title_size(std::string_view title, float frame_width);
// A callout half's size: 0.9 × the frame width over 0.72 per character, at most 250.
float callout_size(std::string_view half, float frame_width);
// The callout's first half (the larger) and second half (empty for one word).
std::pair<std::string, std::string> callout_halves(std::string_view text);

// Where a stretch of `length` starts in a recording for timeline time `at`: `at` modulo the
// recording's slack (its duration less the stretch, 1 µs when under 2 µs or unknown).
std::int64_t wrapped_source_in(const qm_core::model::media::MediaRef& recording, std::int64_t at,
                               std::int64_t length);

}  // namespace qm_mcp::template_promo
