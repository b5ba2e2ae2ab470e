/*
 * Reads hex colour texts into float channels from 0 to 1, writes them back as hex text or packed
 * bytes, turns a colour's hue, and writes SVG path data for rounded rectangles and rings.
 * Everything written as a colour goes through to_byte, so clamping and rounding are the same for
 * text and for packed values. The functions share no state; rounded_ring_path builds its band from
 * two calls of rounded_rect_path that run in opposite directions.
 */
#include "qm/engine/layers/colors.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "qm/core/model/hex_colour.hpp"

namespace qm_engine::layers {

namespace {

// The channel of the digit pair at `at` (hex digits, already checked).
float channel(std::string_view digits, std::size_t at) {
  return float(qm_core::model::hex_pair(digits, at)) / 255.0f;
}

std::uint8_t to_byte(float v) {
  // The negated test also catches NaN, which fails every comparison, so it gives 0 and never
  // reaches lround.
  if (!(v > 0)) return 0;
  if (v > 1) return 255;
  return std::uint8_t(std::clamp(std::lround(v * 255.0f), 0L, 255L));
}

}  // namespace

std::optional<Rgba> parse_hex_rgba(std::string_view t) {
  const auto digits = qm_core::model::hex_colour_digits(t, {.eight = true});
  if (!digits) return std::nullopt;
  // Alpha starts at 1 and is overwritten only when the digits hold a fourth pair.
  Rgba c{0, 0, 0, 1};
  for (std::size_t i = 0; i * 2 < digits->size(); ++i) c[i] = channel(*digits, i * 2);
  return c;
}

std::optional<Rgb> parse_hex_rgb_ignoring_alpha(std::string_view t) {
  if (t.size() != 7 && t.size() != 9) return std::nullopt;
  // A 9-byte text whose alpha pair splits a multi-byte character is not a colour.
  if (t.size() == 9 && (std::uint8_t(t[7]) & 0xC0) == 0x80) return std::nullopt;
  // The alpha pair is cut off before parsing, so #FF0000 and #FF000080 both give 1, 0, 0.
  const auto digits = qm_core::model::hex_colour_digits(t.substr(0, 7), {});
  if (!digits) return std::nullopt;
  Rgb c{};
  for (std::size_t i = 0; i < 3; ++i) c[i] = channel(*digits, i * 2);
  return c;
}

std::string rgb_hex_text(const Rgba& c) {
  return fmt::format("#{:02X}{:02X}{:02X}", to_byte(c[0]), to_byte(c[1]), to_byte(c[2]));
}

std::uint32_t pack_rgba(const Rgba& c) {
  // Red takes the lowest byte and alpha the highest: opaque red is 0xFF0000FF.
  return std::uint32_t(to_byte(c[0])) | std::uint32_t(to_byte(c[1])) << 8 |
         std::uint32_t(to_byte(c[2])) << 16 | std::uint32_t(to_byte(c[3])) << 24;
}

// Turns the hue by `turn` degrees and keeps alpha and the largest and smallest channel; a text
// that doesn't parse comes back unchanged. #FF0000 turned by 120 has ch 1 and h 0, so hp is 2 and
// x is 0, which gives #00FF00FF.
std::string hue_turned_color(std::string_view color, float turn) {
  auto c = parse_hex_rgba(color);
  if (!c) return std::string(color);
  const float r = (*c)[0], g = (*c)[1], b = (*c)[2];
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), ch = mx - mn;
  Rgba out = *c;
  // A grey has no hue, and a ch near zero would spoil the divisions below, so its channels stay as
  // they are.
  if (ch >= 0.00001f) {
    float h;
    if (mx == r) {
      h = std::fmod((g - b) / ch, 6.0f);
      // fmod keeps the sign of its first argument, so a negative hue has to be brought back into 0
      // to 6.
      if (h < 0) h += 6;
    } else if (mx == g) {
      h = (b - r) / ch + 2;
    } else {
      h = (r - g) / ch + 4;
    }
    float deg = std::fmod(h * 60 + turn, 360.0f);
    if (deg < 0) deg += 360;
    const float hp = deg / 60;
    const float x = ch * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    Rgb rgb;
    switch (int(std::floor(hp))) {
      case 0:
        rgb = {ch, x, 0};
        break;
      case 1:
        rgb = {x, ch, 0};
        break;
      case 2:
        rgb = {0, ch, x};
        break;
      case 3:
        rgb = {0, x, ch};
        break;
      case 4:
        rgb = {x, 0, ch};
        break;
      // Takes sector 5, and also an hp of exactly 6, which comes up when a tiny negative deg plus
      // 360 rounds to 360; x is then 0, the same colour as at 0.
      default:
        rgb = {ch, 0, x};
        break;
    }
    for (int i = 0; i < 3; ++i) out[i] = rgb[i] + mn;
  }
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", to_byte(out[0]), to_byte(out[1]), to_byte(out[2]),
                     to_byte(out[3]));
}

// The radii come in pairs, horizontal then vertical, clockwise from the top-left corner.
std::string rounded_rect_path(std::array<float, 4> rect, const CornerRadii& a, bool reverse) {
  // The share of the radius between the box's corner and a control point: a radius of 10 at L = T
  // = 0 curves from 0 10 by way of 0 4.48 and 4.48 0 to 10 0.
  constexpr float k = 0.44771522f;
  const auto [L, T, R, B] = rect;
  struct Piece {
    float sx, sy, c1x, c1y, c2x, c2y, ex, ey;
  };
  Piece forward[4] = {
      {L, T + a[1], L, T + k * a[1], L + k * a[0], T, L + a[0], T},
      {R - a[2], T, R - k * a[2], T, R, T + k * a[3], R, T + a[3]},
      {R, B - a[5], R, B - k * a[5], R - k * a[4], B, R - a[4], B},
      {L + a[6], B, L + k * a[6], B, L, B - k * a[7], L, B - a[7]},
  };
  std::string out;
  for (int i = 0; i < 4; ++i) {
    Piece p = reverse ? forward[3 - i] : forward[i];
    // Running backwards needs both the corners in reverse order and each curve's ends and control
    // points swapped.
    if (reverse) p = {p.ex, p.ey, p.c2x, p.c2y, p.c1x, p.c1y, p.sx, p.sy};
    for (float* v : {&p.sx, &p.sy, &p.c1x, &p.c1y, &p.c2x, &p.c2y, &p.ex, &p.ey})
      *v += 0.0f;  // no "-0.00"
    out += fmt::format("{} {:.2f} {:.2f} C {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} ",
                       i == 0 ? "M" : "L", p.sx, p.sy, p.c1x, p.c1y, p.c2x, p.c2y, p.ex, p.ey);
  }
  out += "Z";
  return out;
}

std::string rounded_ring_path(float W, float H, std::array<float, 4> r, std::array<float, 4> out_,
                              std::array<float, 4> in_) {
  for (float& v : r) v = std::max(v, 0.0f);
  // One factor shrinks all radii together, so that two corners on one side don't overlap: with W
  // 100 and top radii of 80 and 80 it is 0.625, and each becomes 50.
  float f = 1;
  auto limit = [&f](float side, float sum) {
    sum = std::max(sum, 0.001f);
    if (!std::isnan(sum)) f = std::min(f, side / sum);
  };
  limit(W, r[0] + r[1]);
  limit(H, r[1] + r[2]);
  limit(W, r[2] + r[3]);
  limit(H, r[3] + r[0]);
  for (float& v : r) v *= f;
  // sides: top 0, right 1, bottom 2, left 3
  auto radii = [&r](std::array<float, 4> s, float sign) {
    auto one = [&](float rad, float h, float v) {
      // A square corner stays square when the outline grows, instead of gaining the side's width
      // as a radius.
      if (rad <= 0) return std::array<float, 2>{0, 0};
      return std::array<float, 2>{std::max(rad + sign * h, 0.0f), std::max(rad + sign * v, 0.0f)};
    };
    const auto tl = one(r[0], s[3], s[0]), tr = one(r[1], s[1], s[0]), br = one(r[2], s[1], s[2]),
               bl = one(r[3], s[3], s[2]);
    return CornerRadii{tl[0], tl[1], tr[0], tr[1], br[0], br[1], bl[0], bl[1]};
  };
  std::string path =
      rounded_rect_path({-out_[3], -out_[0], W + out_[1], H + out_[2]}, radii(out_, 1), false);
  if (std::ranges::any_of(in_, [](float v) { return v > 0; })) {
    path += " ";
    path += rounded_rect_path({in_[3], in_[0], W - in_[1], H - in_[2]}, radii(in_, -1), true);
  }
  return path;
}

}  // namespace qm_engine::layers
