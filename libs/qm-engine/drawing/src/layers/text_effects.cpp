/*
 * Works out which characters of a text are on show at time t under its effect. text_effect_at
 * picks the branch for the effect and returns a ShownText. Typewriter and the last stage of Retype
 * go through typed_text, which cuts the text and keeps the styling of its spans, while Counter,
 * Cycle, Scramble and the earlier Retype versions return plain text without spans. The result
 * depends only on the arguments, so any moment can be computed without the ones before it.
 */
#include "qm/engine/layers/text_effects.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "qm/core/model/hex_colour.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/layers/colors.hpp"

namespace qm_engine::scene {

// Gives one output per input span, in the same order, because typed_text looks up colours by span
// index. Alpha digits are cut off and alpha is set to 255, so "#ff800040" becomes 255, 128, 0,
// 255. A colour of another length, or one that can't be read, leaves the span without a colour.
std::vector<RenderSpan> render_spans(std::span<const qm_core::model::clip::TextSpan> spans) {
  std::vector<RenderSpan> out;
  out.reserve(spans.size());
  for (const auto& sp : spans) {
    RenderSpan r{sp.text, sp.font, sp.size, sp.tracking, sp.weight, sp.italic, std::nullopt};
    const std::string_view text = sp.color ? std::string_view(*sp.color) : std::string_view();
    if (text.size() == 7 || text.size() == 9)
      if (const auto digits = qm_core::model::hex_colour_digits(text.substr(0, 7), {})) {
        const auto pair = [&](std::size_t i) {
          return std::uint8_t(qm_core::model::hex_digit_value((*digits)[2 * i]) * 16 +
                              qm_core::model::hex_digit_value((*digits)[2 * i + 1]));
        };
        r.color = std::array<std::uint8_t, 4>{pair(0), pair(1), pair(2), 255};
      }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace qm_engine::scene

namespace qm_engine::layers {

namespace utf8 = qm_core::text::utf8;
namespace te = qm_core::model::clip::text_effect;
using qm_core::model::clip::TextSpan;

namespace {

// Counts code points, not bytes. utf8::next moves the position forward, so the loop header
// advances only the count.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < s.size(); ++n) utf8::next(s, at);
  return n;
}

// The first n characters, never splitting one.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < s.size(); ++i) utf8::next(s, at);
  return std::string(s.substr(0, at));
}

std::u32string code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t at = 0; at < s.size();) out.push_back(utf8::next(s, at));
  return out;
}

// The cursor is on for the first half of each half second: t = 0.2 gives 0.4, which is on, and t =
// 0.3 gives 0.6, which is off.
bool blink_on(double t) { return 2 * t - std::floor(2 * t) < 0.5; }

ShownText plain(std::string text) { return {std::move(text), {}}; }

std::string counter_text(const te::Counter& c, double t) {
  // Before the delay ends progress is 0, and after the duration it stays at 1. The floor of 0.001
  // prevents a division by zero.
  const double p = std::clamp((t - c.delay.secs()) / std::max(c.duration.secs(), 0.001), 0.0, 1.0);
  const double v = c.from + (c.to - c.from) * double(c.easing.apply(float(p)));
  // The number is formatted without its sign so that the grouping below counts digits only.
  std::string num = fmt::format("{:.{}f}", std::fabs(v), std::min<int>(c.decimals, 6));
  if (c.separators) {
    const auto dot = num.find('.');
    std::string whole = num.substr(0, dot), frac = dot == std::string::npos ? "" : num.substr(dot);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      // A comma goes in wherever the digits still to come are a multiple of three, so 1234567
      // becomes 1,234,567. The fraction was split off first and is not grouped.
      if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
      grouped += whole[i];
    }
    num = grouped + frac;
  }
  // A value that prints as zero gets no sign.
  if (v < 0 && num.find_first_of("123456789") != std::string::npos) num = "-" + num;
  return c.prefix + num + c.suffix;
}

// White space stays as it is, so gaps between words and line breaks hold their place while the
// letters around them change.
bool scramble_keeps(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 133 || c == 160 || c == 5760 ||
         (c >= 8192 && c <= 8202) || c == 8232 || c == 8233 || c == 8239 || c == 8287 || c == 12288;
}

std::string scramble_text(std::string_view text, const te::Scramble& s, double t) {
  static constexpr char kNoise[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#%&*$@";
  const auto cps = code_points(text);
  const double p = std::clamp((t - s.delay.secs()) / std::max(s.duration.secs(), 0.001), 0.0, 1.0);
  // Characters settle from the left: with 10 characters and progress 0.35, the first 3 are final.
  const auto settled = std::size_t(std::floor(double(cps.size()) * p));
  // The seed changes 20 times a second. Noise depends only on this seed and the character's index,
  // so drawing the same moment again gives the same text.
  const auto seed = std::uint64_t(std::floor(std::max(t, 0.0) * 20));
  std::string out;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (i < settled || scramble_keeps(cps[i])) {
      utf8::append(out, cps[i]);
      continue;
    }
    const std::uint64_t h =
        ((std::uint64_t(i) * 2654435769ULL) ^ (seed * 31ULL)) * 2685821657736338717ULL;
    // 42 is the number of characters in kNoise without its terminating zero, so the index must
    // follow if the set changes.
    out += kNoise[(h >> 40) % 42];
  }
  return out;
}

// Types each version, holds it, then erases back to the prefix it shares with the next one; the
// real text follows the last version. With version "cart", text "cat", speed 10 and erase 20,
// typing takes 0.4 s, erasing to "ca" takes 0.1 s after the hold, and then "t" is typed.
ShownText retype_at(std::string_view text, std::span<const TextSpan> spans, const te::Retype& r,
                    double t) {
  std::vector<std::u32string> seq;
  for (const auto& v : r.versions) seq.push_back(code_points(v));
  const double s = std::max(double(r.speed), 0.1), e = std::max(double(r.erase), 0.1);
  // u is the time left after the finished stages, and k is how many characters are already on
  // screen when the next typing stage starts.
  double u = t - r.delay.secs();
  std::size_t k = 0;
  auto shown_version = [&](const std::u32string& v, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < std::min(n, v.size()); ++i) utf8::append(out, v[i]);
    if (r.cursor) out += "|";
    return plain(std::move(out));
  };
  for (std::size_t i = 0; i < seq.size(); ++i) {
    const auto& v = seq[i];
    const double chars = double(v.size());
    const double typing = (chars - double(k)) / s;
    // Before the delay ends u is negative, so the first version shows no characters, only the
    // cursor if there is one.
    if (u < typing) return shown_version(v, k + std::size_t(std::floor(s * std::max(u, 0.0))));
    u -= typing;
    if (u < r.hold.secs()) return shown_version(v, v.size());
    u -= r.hold.secs();
    const std::u32string next = i + 1 < seq.size() ? seq[i + 1] : code_points(text);
    std::size_t c = 0;
    while (c < v.size() && c < next.size() && v[c] == next[c]) ++c;
    const double erase_time = (chars - double(c)) / e;
    if (u < erase_time) return shown_version(v, v.size() - std::size_t(std::floor(e * u)));
    u -= erase_time;
    k = c;
  }
  std::size_t total = 0;
  if (spans.empty()) {
    total = char_count(text);
  } else {
    for (const auto& sp : spans) total += char_count(sp.text);
  }
  // The typing of the real text starts from the k characters that the last erase left. From here
  // typed_text brings in the span styling, which the versions don't have.
  const std::size_t shown = std::min(k + std::size_t(std::floor(s * std::max(u, 0.0))), total);
  // The cursor is steady while characters are still to come and blinks once the text is complete.
  const bool cursor = r.cursor && (shown < total || blink_on(t));
  return typed_text(text, spans, shown, cursor);
}

}  // namespace

// Keeps the first n characters, counted across all spans, and drops the spans after the cut. When
// there are spans the output text is joined from them and the text argument is not read. For spans
// "ab" and "cd" with n = 3, the runs are "ab" and "c".
ShownText typed_text(std::string_view text, std::span<const TextSpan> spans, std::size_t n,
                     bool cursor) {
  ShownText out;
  if (spans.empty()) {
    out.text = first_chars(text, n);
    if (cursor) out.text += "|";
    return out;
  }
  std::size_t budget = n;
  const std::vector<scene::RenderSpan> drawn = scene::render_spans(spans);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& sp = spans[i];
    if (budget == 0) break;
    ShownRun run;
    run.span = sp;
    run.span.text = first_chars(sp.text, budget);
    budget -= std::min(budget, char_count(sp.text));
    if (const auto& c = drawn[i].color) {
      // Red goes in the lowest byte and alpha in the highest; spec_for in the text layer code
      // unpacks in this order.
      run.color = std::uint32_t((*c)[0]) | std::uint32_t((*c)[1]) << 8 |
                  std::uint32_t((*c)[2]) << 16 | std::uint32_t((*c)[3]) << 24;
      run.has_color = true;
    }
    out.text += run.span.text;
    out.spans.push_back(std::move(run));
  }
  if (cursor) {
    ShownRun bar;
    bar.span.text = "|";
    out.text += "|";
    out.spans.push_back(std::move(bar));
  }
  return out;
}

ShownText text_effect_at(std::string_view text, std::span<const TextSpan> spans,
                         const std::optional<qm_core::model::clip::TextEffect>& effect, double t) {
  // The largest size_t as a budget never runs out before the text does, so the whole text is kept
  // along with its span colours.
  auto unchanged = [&] { return typed_text(text, spans, std::size_t(-1), false); };
  if (!effect) return unchanged();
  return std::visit(
      [&](const auto& e) -> ShownText {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, te::Typewriter>) {
          std::size_t total = 0;
          if (spans.empty()) {
            total = char_count(text);
          } else {
            for (const auto& sp : spans) total += char_count(sp.text);
          }
          const double typed = std::floor(std::max(double(e.speed), 0.1) * (t - e.delay.secs()));
          // Zero and negative counts are caught before the cast, because converting a negative
          // double to an unsigned type is undefined.
          const std::size_t shown = typed <= 0 ? 0 : std::min(std::size_t(typed), total);
          const bool cursor = e.cursor && (shown < total || blink_on(t));
          return typed_text(text, spans, shown, cursor);
        } else if constexpr (std::is_same_v<E, te::Retype>) {
          return retype_at(text, spans, e, t);
        } else if constexpr (std::is_same_v<E, te::Counter>) {
          return plain(counter_text(e, t));
        } else if constexpr (std::is_same_v<E, te::Cycle>) {
          if (e.words.empty()) return unchanged();
          const double d = t - e.delay.secs();
          std::size_t index = 0;
          if (d > 0) {
            const double k =
                std::floor((d + e.change.secs()) / std::max(e.hold.secs() + e.change.secs(), 0.01));
            index = std::min(std::size_t(std::max(k, 0.0)), e.words.size() - 1);
          }
          return plain(e.words[index]);
        } else if constexpr (std::is_same_v<E, te::Scramble>) {
          return plain(scramble_text(text, e, t));
        } else {
          // Other effects, Sweep among them, don't alter the characters.
          return unchanged();
        }
      },
      static_cast<const qm_core::model::clip::TextEffectBase&>(*effect));
}

}  // namespace qm_engine::layers
