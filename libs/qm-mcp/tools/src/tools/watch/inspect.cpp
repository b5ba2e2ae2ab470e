/*
 * Turns media into small pictures and a few numbers. Frames come from the video decoder, or from a
 * JPEG when the decoder gives none, and are shrunk as NV12 and paired with the time asked for.
 * They can then be measured on a coarse luma map, or turned to RGB, tiled with time labels and
 * written through NV12 as one JPEG. Nothing is kept between calls, so motion needs the previous
 * frame handed in by the caller.
 */
#include "tools/watch/inspect.hpp"
#include "tools/host/animation_video.hpp"
#include "tools/text/base64.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/engine/picture/jpeg_read.hpp"
#include "qm/core/model/luma.hpp"

namespace qm_mcp::watch::inspect {

namespace {

// Clamps before the cast, because converting an out-of-range double to a byte is undefined: 300
// gives 255 and -3 gives 0.
std::uint8_t clamp_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 letters pass through unharmed.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// 3 x 5 glyphs, rows top to bottom, the high of three bits the left column.
struct Glyph {
  char c;
  std::array<std::uint8_t, 5> rows;
};
// In '2', the rows 7, 1, 7, 4, 7 are a full bar, a right dot, a bar, a left dot and a bar.
// Whatever seconds_label prints for a time must have its glyph here, or it vanishes from the
// sheet.
constexpr std::array<Glyph, 16> kGlyphs = {{
    {' ', {0, 0, 0, 0, 0}},
    {'#', {5, 7, 5, 7, 5}},
    {'-', {0, 0, 7, 0, 0}},
    {'.', {0, 0, 0, 0, 2}},
    {'0', {7, 5, 5, 5, 7}},
    {'1', {2, 6, 2, 2, 7}},
    {'2', {7, 1, 7, 4, 7}},
    {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}},
    {'5', {7, 4, 7, 1, 7}},
    {'6', {7, 4, 7, 5, 7}},
    {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}},
    {'9', {7, 5, 7, 1, 7}},
    {':', {0, 2, 0, 2, 0}},
    {'s', {0, 3, 6, 3, 6}},
}};

const Glyph* glyph_of(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// The luma map: at most 160 columns, rows by the frame's shape, values 0..1.
struct LumaMap {
  std::uint32_t columns = 1;
  std::uint32_t rows = 1;
  std::vector<float> values;
};

// Takes one pixel per cell, without averaging: 1920 x 1080 gives 160 x 90 cells, read every 12
// pixels. Rows and columns are at least 1, so even an empty frame yields a value; pixels beyond
// the plane count as video black, 16.
LumaMap luma_map(const DecodedFrame& frame) {
  const std::uint32_t w = frame.width(), h = frame.height();
  LumaMap m;
  m.columns = w == 0 ? 1 : std::min<std::uint32_t>(w, 160);
  m.rows = std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>(std::uint64_t{h} * m.columns / std::max<std::uint32_t>(w, 1)));
  const auto luma = frame.luma();
  for (std::uint32_t i = 0; i < m.rows; ++i) {
    const std::uint64_t sy = std::uint64_t{h} * i / m.rows;
    for (std::uint32_t j = 0; j < m.columns; ++j) {
      const std::uint64_t sx = std::uint64_t{w} * j / m.columns;
      const std::uint64_t at = sy * w + sx;
      m.values.push_back((at < luma.size() ? luma[at] : 16) / 255.0f);
    }
  }
  return m;
}

float thousandths(float v) {
  return static_cast<float>(std::round(std::clamp(v, 0.0f, 1.0f) * 1000.0f) / 1000.0f);
}

}  // namespace

DecodedFrame scale_to_width(const DecodedFrame& frame, std::uint32_t target) {
  const std::uint32_t w = frame.width(), h = frame.height();
  if (w < 2 || target >= w) return frame;
  // NV12 shares one chroma pair among 2 x 2 pixels, so both sides must be even and not zero. From
  // 1920 x 1080, a target of 427 gives width 426, then height 239, cut to 238.
  const std::uint32_t out_w = std::max<std::uint32_t>(target & ~1u, 2);
  const std::uint32_t h0 = static_cast<std::uint32_t>(std::uint64_t{h} * out_w / w);
  const std::uint32_t out_h = h0 < 3 ? 2 : h0 & ~1u;
  DecodedFrame out;
  const auto bytes = out.reshape(out_w, out_h, false);
  const auto luma = frame.luma();
  const auto chroma = frame.chroma();
  const std::size_t luma_size = std::size_t{out_w} * out_h;
  for (std::uint32_t i = 0; i < out_h; ++i) {
    const std::size_t sy = std::size_t{h} * i / out_h;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::size_t at = sy * w + std::size_t{x} * w / out_w;
      bytes[std::size_t{i} * out_w + x] = at < luma.size() ? luma[at] : 16;
    }
  }
  // 128 is neutral chroma, so samples skipped below for want of source data come out grey instead
  // of tinted.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(luma_size), bytes.end(), 128);
  for (std::uint32_t j = 0; j < out_h / 2; ++j) {
    const std::size_t sy = std::size_t{h} * j / out_h;
    for (std::uint32_t x = 0; x < out_w / 2; ++x) {
      // The doubling comes after the division, so the offset is always even and lands on the first
      // byte of a pair. From 1920 to 480 wide, x = 3 reads bytes 24 and 25.
      const std::size_t at = sy * w + 2 * (std::size_t{x} * w / out_w);
      if (at + 1 >= chroma.size()) continue;
      bytes[luma_size + std::size_t{j} * out_w + 2 * x] = chroma[at];
      bytes[luma_size + std::size_t{j} * out_w + 2 * x + 1] = chroma[at + 1];
    }
  }
  out.set_time_us(frame.time_us());
  return out;
}

std::vector<std::pair<std::int64_t, DecodedFrame>> frames_at(const std::string& path,
                                                             std::span<const std::int64_t> times,
                                                             std::uint32_t width,
                                                             const std::atomic<bool>* stop) {
  std::vector<std::pair<std::int64_t, DecodedFrame>> out;
  // A cancelled making of an animation's video leaves no frames to read.
  if (!animation_video::make_for_call(path)) return out;
  qm_engine::decode::ReadOptions options;
  options.threads = qm_engine::decode::kSamplingDecodeThreads;
  if (auto decoder = qm_engine::decode::VideoDecoder::open(path, false, options)) {
    std::uint32_t turns = 0;
    if (const auto info = qm_engine::probe::probe_media_streams(path))
      turns = (info->rotation / 90) % 4;
    // The result can be shorter than `times`, so each frame carries the requested time, even a
    // negative one that was sought as 0.
    for (const std::int64_t t : times) {
      if (stop && stop->load()) return {};
      std::optional<DecodedFrame> frame;
      // The outer test is for a failed call, the inner one for a call that found no frame; either
      // way the decoder's next frame is tried before the time is given up.
      if (auto seek = decoder->seek_frame(std::max<std::int64_t>(t, 0)); seek && *seek) {
        frame = std::move(**seek);
      } else if (auto next = decoder->next_frame(); next && *next) {
        frame = std::move(**next);
      }
      if (!frame || frame->empty()) continue;
      // Turned before scaling, so `width` applies to the upright picture: 1920 x 1080 turned once
      // is 1080 x 1920, and at 480 wide becomes 480 x 852.
      out.emplace_back(t, scale_to_width(qm_engine::thumbnail::rotate_nv12(*frame, turns), width));
    }
  }
  // One decoded frame is enough to skip the JPEG road, even if other times gave none.
  if (!out.empty()) return out;
  const std::string ext = ascii_lower(std::filesystem::path(path).extension().string());
  if (ext != ".jpg" && ext != ".jpeg") return out;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  // A file that can't be opened sets the fail bit without end of file, and leaves here with no
  // frames.
  if (!in.good() && !in.eof()) return out;
  const auto picture = decode_jpeg(bytes);
  if (!picture) return out;
  return repeat_still(times, scale_to_width(rgb_to_nv12(*picture), width));
}

std::vector<std::pair<std::int64_t, DecodedFrame>> repeat_still(std::span<const std::int64_t> times,
                                                                const DecodedFrame& picture) {
  std::vector<std::pair<std::int64_t, DecodedFrame>> out;
  out.reserve(times.size());
  for (const std::int64_t t : times) out.emplace_back(t, picture);
  return out;
}

RgbPicture nv12_to_rgb(const DecodedFrame& frame) {
  return RgbPicture{frame.width(), frame.height(), qm_engine::thumbnail::nv12_to_rgb(frame)};
}

DecodedFrame rgb_to_nv12(const RgbPicture& picture) {
  // An odd last column or row is dropped: 5 x 3 becomes 4 x 2. A side under 2 leaves the frame
  // empty, which frame_jpeg turns into no result.
  const std::uint32_t w = picture.width & ~1u, h = picture.height & ~1u;
  DecodedFrame out;
  if (w == 0 || h == 0) return out;
  const auto bytes = out.reshape(w, h, false);
  const std::size_t luma_size = std::size_t{w} * h;
  std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(luma_size), 16);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(luma_size), bytes.end(), 128);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Steps by the picture's own width, not the evened `w`; otherwise each row of an odd-width
      // picture would start one pixel further off.
      const std::size_t at = (std::size_t{y} * picture.width + x) * 3;
      if (at + 2 >= picture.pixels.size()) continue;
      const float r = picture.pixels[at], g = picture.pixels[at + 1], b = picture.pixels[at + 2];
      const float l = qm_core::model::luma709(r, g, b);
      // Squeezes full range into video range: 0 becomes 16 and 255 becomes 235.
      bytes[std::size_t{y} * w + x] = clamp_byte(l * 219.0f / 255.0f + 16.0f);
      // The top left pixel of each 2 x 2 block sets the chroma for all four, with no averaging. A
      // grey pixel has r = g = b = l, so both bytes are 128.
      if (x % 2 == 0 && y % 2 == 0) {
        const std::size_t c = luma_size + std::size_t{y / 2} * w + x;
        bytes[c] = clamp_byte((b - l) / 1.8556f * 224.0f / 255.0f + 128.0f);
        bytes[c + 1] = clamp_byte((r - l) / 1.5748f * 224.0f / 255.0f + 128.0f);
      }
    }
  }
  return out;
}

std::optional<RgbPicture> decode_jpeg(std::span<const std::uint8_t> bytes) {
  auto jpeg = qm_engine::sprite::read_jpeg(bytes);
  // Greyscale and four-channel JPEGs are turned away, as RgbPicture holds three bytes a pixel.
  if (!jpeg || jpeg->components != 3) return std::nullopt;
  return RgbPicture{jpeg->width, jpeg->height, std::move(jpeg->rgb)};
}

RgbPicture contact_sheet(std::span<const SheetTile> tiles, std::uint32_t requested) {
  const std::size_t count = tiles.size();
  // No more columns than tiles, and at least one: 10 tiles with 4 requested make 4 columns and,
  // rounding up, 3 rows.
  const std::uint32_t columns =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::min<std::size_t>(
                                     requested, std::max<std::size_t>(count, 1))));
  const std::uint32_t rows =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>((count + columns - 1) / columns));
  // The largest width and height among the tiles set the cell size, so the centring below can't
  // wrap its unsigned subtraction.
  std::uint32_t g = 0, f = 0;
  for (const SheetTile& t : tiles) {
    g = std::max(g, t.picture.width);
    f = std::max(f, t.picture.height);
  }
  if (count == 0) g = f = 2;
  RgbPicture sheet;
  sheet.width = columns * (g + 4) + 4;
  sheet.height = rows * (f + 4) + 4;
  sheet.pixels.assign(std::size_t{sheet.width} * sheet.height * 3, 24);
  // Drops points off the sheet, so a label wider than its tile is cut at the edge instead of
  // writing outside the buffer. It can still run over a neighbouring tile.
  const auto put = [&](std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t gr,
                       std::uint8_t b) {
    if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) return;
    std::uint8_t* p =
        &sheet
             .pixels[(static_cast<std::size_t>(y) * sheet.width + static_cast<std::size_t>(x)) * 3];
    p[0] = r;
    p[1] = gr;
    p[2] = b;
  };
  const std::int64_t s = g >= 320 ? 3 : 2;
  for (std::size_t i = 0; i < count; ++i) {
    const RgbPicture& pic = tiles[i].picture;
    const std::int64_t col = static_cast<std::int64_t>(i % columns);
    const std::int64_t row = static_cast<std::int64_t>(i / columns);
    // Cells are 4 pixels apart and smaller pictures sit centred: with g = 320, a 180 wide picture
    // in the second column starts at 324 + 70 + 4 = 398.
    const std::int64_t left = col * (g + 4) + (g - pic.width) / 2 + 4;
    const std::int64_t top = row * (f + 4) + (f - pic.height) / 2 + 4;
    for (std::uint32_t y = 0; y < pic.height; ++y)
      for (std::uint32_t x = 0; x < pic.width; ++x) {
        const std::size_t at = (std::size_t{y} * pic.width + x) * 3;
        if (at + 2 >= pic.pixels.size()) continue;
        put(left + x, top + y, pic.pixels[at], pic.pixels[at + 1], pic.pixels[at + 2]);
      }
    std::vector<const Glyph*> glyphs;
    for (char c : tiles[i].label)
      if (const Glyph* gl = glyph_of(c)) glyphs.push_back(gl);
    const std::int64_t box_left = left + 4, box_top = top + 4;
    // Each glyph takes 3 columns and a gap, plus a leading margin. Characters without a glyph take
    // no room. "12.35s" at s = 3 needs (24 + 1) * 3 = 75 by 21 pixels. Picture, box and glyphs are
    // drawn in that order, each over the last.
    const std::int64_t box_w = (4 * static_cast<std::int64_t>(glyphs.size()) + 1) * s;
    for (std::int64_t y = 0; y < 7 * s; ++y)
      for (std::int64_t x = 0; x < box_w; ++x) put(box_left + x, box_top + y, 0, 0, 0);
    for (std::size_t k = 0; k < glyphs.size(); ++k)
      for (std::int64_t r = 0; r < 5; ++r)
        for (std::int64_t c = 0; c < 3; ++c) {
          // 4 >> c picks the bit for column c from the left: a row of 6 lights the first two.
          if (!(glyphs[k]->rows[static_cast<std::size_t>(r)] & (4 >> c))) continue;
          const std::int64_t gy = box_top + (r + 1) * s;
          const std::int64_t gx = box_left + (4 * static_cast<std::int64_t>(k) + 1 + c) * s;
          for (std::int64_t dy = 0; dy < s; ++dy)
            for (std::int64_t dx = 0; dx < s; ++dx) put(gx + dx, gy + dy, 255, 255, 255);
        }
  }
  return sheet;
}

std::optional<std::vector<std::uint8_t>> frame_jpeg(const RgbPicture& picture) {
  const DecodedFrame frame = rgb_to_nv12(picture);
  if (frame.empty()) return std::nullopt;
  auto jpeg = qm_engine::thumbnail::frame_to_jpeg(frame, frame.width());
  if (!jpeg) return std::nullopt;
  return std::move(*jpeg);
}

std::string seconds_label(std::int64_t us) {
  return fmt::format("{:.2f}s", static_cast<double>(us) / 1e6);
}

// Brightness undoes video range, so a mean luma of 16 gives 0 and 235 gives 1. Sharpness is the
// mean difference of inner cells from their four neighbours, times 12: 0.05 gives 0.6, and a flat
// picture 0. Maps under 3 x 3 have no inner cells and also give 0.
FrameMeasures frame_measures(const DecodedFrame& frame, const DecodedFrame* previous) {
  const LumaMap m = luma_map(frame);
  const float n = static_cast<float>(std::max<std::size_t>(m.values.size(), 1));
  float sum = 0;
  for (float v : m.values) sum += v;
  const float mean = sum / n;
  float laplace = 0;
  std::size_t cells = 0;
  if (m.rows >= 3 && m.columns >= 3) {
    const auto at = [&](std::uint32_t i, std::uint32_t j) {
      return m.values[std::size_t{i} * m.columns + j];
    };
    for (std::uint32_t i = 1; i + 1 < m.rows; ++i)
      for (std::uint32_t j = 1; j + 1 < m.columns; ++j) {
        laplace +=
            std::abs(4 * at(i, j) - at(i, j - 1) - at(i, j + 1) - at(i - 1, j) - at(i + 1, j));
        ++cells;
      }
  }
  const float l = cells == 0 ? 0.0f : laplace / static_cast<float>(cells);
  float motion = 0;
  if (previous) {
    const LumaMap p = luma_map(*previous);
    // Maps of different shape can't be compared cell by cell, so the change counts as full motion.
    // Otherwise a mean difference of 0.1 gives 0.4, and 0.25 or more gives 1.
    if (p.columns != m.columns || p.rows != m.rows) {
      motion = 1;
    } else {
      float diff = 0;
      for (std::size_t i = 0; i < m.values.size(); ++i) diff += std::abs(m.values[i] - p.values[i]);
      motion = std::min(diff / n * 4.0f, 1.0f);
    }
  }
  return FrameMeasures{thousandths((mean - 16.0f / 255.0f) * 255.0f / 219.0f),
                       thousandths(12.0f * l), thousandths(motion)};
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  return text::base64_encode(bytes);
}

}  // namespace qm_mcp::watch::inspect
