/*
 * Works out a promo's plan as plain values before anything is placed. The app section's length
 * comes first, because cut_shots divides that length into back-to-back shots, and the callout
 * functions then choose shots by their index in that list. StyleWheel is the only stateful piece:
 * it turns a seed into a repeating run of styles, one per call. The rest turns a colour into ink,
 * and words into line breaks and sizes. Times are 64-bit microseconds, and the same seed gives the
 * same cuts and styles.
 */
#include "tools/project_template/promo_plan.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include "qm/core/model/clip/text_lists.hpp"
#include "tools/project_template/template_steps.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::template_promo {

namespace tpl = qm_core::catalog::project_template;
using qm_core::model::media::MediaRef;

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two characters read as an unsigned 8-bit hexadecimal number; a leading '+' is accepted.
int channel(std::string_view rest, std::size_t at) {
  if (rest.size() < at + 2) return 0;
  const char a = rest[at];
  const char b = rest[at + 1];
  // "+A" reads as 10; a bad digit after the plus gives -1, which max turns into 0.
  if (a == '+') return std::max(hex_digit(b), 0);
  const int high = hex_digit(a);
  const int low = hex_digit(b);
  return high < 0 || low < 0 ? 0 : high * 16 + low;
}

std::string joined(std::span<const std::string> words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

bool ascii_equal(std::string_view a, std::string_view b) {
  // Sizes are compared first because this form of std::equal reads b for as long as a lasts. The
  // lambda takes unsigned char because std::tolower is undefined for negative values.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

constexpr std::array<Style, 7> wheel = {
    Style::camera_move, Style::stacked_cards, Style::camera_move, Style::laptop,
    Style::gallery,     Style::floating_card, Style::desktop};

}  // namespace

std::int64_t seconds_to_us(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double us = seconds * 1'000'000.0;
  // The range is tested before the cast, since converting a double outside the 64-bit range is
  // undefined.
  if (us >= 9.2233720368547758e18 || us <= -9.2233720368547758e18)
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(us);
}

float background_luma(std::string_view colour) {
  // Strips every leading '#'. Empty text, or nothing but '#', leaves all three channels at 0, so
  // ink_for answers white.
  const auto first = colour.find_first_not_of('#');
  const std::string_view rest =
      first == std::string_view::npos ? std::string_view{} : colour.substr(first);
  const float r = static_cast<float>(channel(rest, 0)) / 255.0f;
  const float g = static_cast<float>(channel(rest, 2)) / 255.0f;
  const float b = static_cast<float>(channel(rest, 4)) / 255.0f;
  return r * 0.299f + g * 0.587f + b * 0.114f;
}

std::string ink_for(std::string_view background) {
  return background_luma(background) > 0.6f ? "#0B0B12" : "#FFFFFF";
}

std::int64_t app_length_us(std::span<const tpl::PhraseLine> voiced_lines, bool voiced,
                           std::span<const MediaRef* const> recordings, double shortest_s,
                           double longest_s) {
  // The closing title and the end card follow the app section, so the whole video keeps to the
  // template's length when the app section keeps to it less their seconds.
  const double tail = static_cast<double>(promo_tail_us) / 1'000'000.0;
  const double lo = std::max(shortest_s - tail, 1.0);
  // hi is never below lo, which std::clamp requires. A template of 15 to 30 s gives 9 to 24 s; one
  // of 4 to 5 s gives 1 to 1.
  const double hi = std::max(longest_s - tail, lo);
  double seconds = 0;
  if (voiced) {
    double best = 0;
    for (const auto& line : voiced_lines) {
      const double end = static_cast<double>(line.end.us) / 1'000'000.0;
      // With hi at 24 s and phrases ending at 8, 20 and 26 s, best is 20. When no phrase fits,
      // best stays 0 and lo decides.
      if (end <= hi) best = std::max(best, end);
    }
    seconds = std::max(lo, best);
  } else {
    for (const MediaRef* r : recordings)
      if (r->duration) seconds += static_cast<double>(r->duration->us) / 1'000'000.0;
    seconds = std::clamp(seconds, lo, hi);
  }
  return seconds_to_us(seconds);
}

std::vector<Shot> cut_shots(std::int64_t length, double shortest_s, double longest_s,
                            std::optional<double> beat_s, std::uint64_t seed) {
  std::vector<Shot> shots;
  if (length < 1) return shots;
  const double span = longest_s - shortest_s;
  const std::int64_t min = seconds_to_us(shortest_s);
  std::uint64_t state = seed;
  std::int64_t start = 0;
  while (start < length) {
    // Unsigned arithmetic wraps, so the sequence is defined for any seed. d runs from 0 to 99,
    // which keeps x at or above the shortest and just under the longest: a pace of 2 to 4 s with d
    // = 50 gives 3 s.
    state = state * 0x100000001b3ULL + 1;
    const auto d = static_cast<double>((state >> 8) % 100);
    double x = d * span / 100.0 + shortest_s;
    if (beat_s && *beat_s > 0) {
      // At least one beat. With beats of 0.5 s, 2.8 s rounds to 6 beats, or 3.0 s; with beats of 5
      // s and a pace of 2 to 4 s the snapped value falls outside, so x stays.
      const double k = std::max(1.0, std::round(x / *beat_s));
      const double snapped = k * *beat_s;
      if (snapped >= shortest_s && snapped <= longest_s) x = snapped;
    }
    // A pace of zero length would never reach the end; a shot is at least 1 µs.
    std::int64_t shot = std::max<std::int64_t>(seconds_to_us(x), 1);
    const std::int64_t remaining = length - start;
    // Also trims a shot that would pass the end, as the difference is then negative. With 3 s
    // left, a shortest of 2 s and a draw of 2.5 s, the shot takes all 3 s, so the last one may
    // exceed the longest pace.
    if (remaining - shot < min) shot = remaining;
    shots.push_back(Shot{start, shot});
    start += shot;
  }
  return shots;
}

std::vector<std::string> pitch_lines(std::string_view line) {
  const std::vector<std::string> words = qm_core::model::text_lists::text_words(line);
  const std::size_t n = words.size();
  if (n < 7) return {std::string(line)};
  const std::size_t mid = n / 2;
  // The search starts at word 1 so the first line is never empty, and the starting distance is the
  // maximum so that the first joining word found replaces it.
  const auto nearest = project_template::nearest_joining_word(
      words, 1, n, mid, {std::numeric_limits<std::size_t>::max(), mid});
  // Ten words have their middle at 5: a joining word at 3 is taken, one at 2 is too far and the
  // split stays at 5.
  const std::size_t split = nearest.distance < 3 ? nearest.index : mid;
  const std::size_t second_from = ascii_equal(words[split], "and") ? split + 1 : split;
  std::vector<std::string> out;
  out.push_back(joined(std::span(words).subspan(0, split)));
  std::string second = joined(std::span(words).subspan(std::min(second_from, n)));
  if (!second.empty()) out.push_back(std::move(second));
  return out;
}

std::vector<Callout> place_lines(std::span<const std::string> lines, std::size_t shots) {
  std::vector<Callout> out;
  // Twelve shots and two lines give 10 / 3 = 3, so the lines land on shots 4 and 7. Lines that
  // would reach the last shot are dropped.
  std::size_t step = (shots > 2 ? shots - 2 : 0) / (lines.size() + 1);
  if (step < 3) step = 2;
  for (std::size_t j = 1; j <= lines.size(); ++j)
    if (j * step + 2 < shots) out.push_back(Callout{j * step + 1, lines[j - 1]});
  return out;
}

std::vector<Callout> speech_callouts(std::span<const tpl::PhraseLine> lines,
                                     std::span<const Shot> shots) {
  std::vector<Callout> out;
  std::size_t previous = 1;
  for (const auto& line : lines) {
    if (out.size() == 3) break;
    const auto at = std::ranges::find_if(shots, [&](const Shot& s) {
      // The end is exclusive, so a phrase starting exactly on a cut belongs to the later shot.
      return s.start <= line.start.us && line.start.us < s.start + s.length;
    });
    if (at == shots.end()) continue;
    const auto index = static_cast<std::size_t>(at - shots.begin());
    if (index < previous + 3 || index + 1 == shots.size()) continue;
    if (qm_core::model::text_lists::text_words(line.text).size() < 3) continue;
    out.push_back(Callout{index, tpl::key_phrase(line.text, 3)});
    previous = index;
  }
  return out;
}

Style StyleWheel::next() {
  const auto counted = [&](std::size_t p) {
    return gallery_ || wheel[p % wheel.size()] != Style::gallery;
  };
  const auto settle = [&] {
    while (!counted(position_)) position_ = (position_ + 1) % wheel.size();
  };
  if (!started_) {
    started_ = true;
    // Skips are counted over usable styles only. Seed 5 without the gallery steps past index 4 and
    // starts at desktop; with it, the start is floating_card.
    for (std::uint64_t skip = seed_ % wheel.size(); skip > 0; --skip) {
      settle();
      position_ = (position_ + 1) % wheel.size();
    }
  }
  settle();
  const Style style = wheel[position_];
  position_ = (position_ + 1) % wheel.size();
  return style;
}

float title_size(std::string_view title, float frame_width) {
  std::size_t longest = 0;
  for (const auto& w : qm_core::model::text_lists::text_words(title))
    longest = std::max(longest, text::char_count(w));
  // An empty title counts as one character, avoiding a division by zero. A longest word of 10
  // characters in a 1920 frame gives 1689.6 / 6.8, about 248.
  const float per = longest == 0 ? 0.68f : static_cast<float>(longest) * 0.68f;
  return std::min(frame_width * 0.88f / per, 420.0f);
}

float callout_size(std::string_view half, float frame_width) {
  const std::size_t c = std::max<std::size_t>(text::char_count(half), 1);
  return std::min(0.9f * frame_width / (static_cast<float>(c) * 0.72f), 250.0f);
}

std::pair<std::string, std::string> callout_halves(std::string_view text) {
  const std::vector<std::string> words = qm_core::model::text_lists::text_words(text);
  const std::size_t second = words.size() / 2;
  // An odd word goes to the first half: five words split 3 and 2.
  const std::size_t first = words.size() - second;
  return {joined(std::span(words).subspan(0, first)), joined(std::span(words).subspan(first))};
}

std::int64_t wrapped_source_in(const MediaRef& recording, std::int64_t at, std::int64_t length) {
  std::int64_t slack = 1;
  if (recording.duration && recording.duration->us - length >= 2)
    slack = recording.duration->us - length;
  const std::int64_t r = at % slack;
  // The remainder of a negative `at` is negative, so slack is added to bring it into [0, slack). A
  // 10 s recording and a 3 s stretch have 7 s of slack, and `at` = 16 s starts at 2 s.
  return r < 0 ? r + slack : r;
}

}  // namespace qm_mcp::template_promo
