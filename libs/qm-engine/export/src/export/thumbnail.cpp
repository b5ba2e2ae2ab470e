/*
 * Makes a JPEG of a single video frame, and turns decoded frames by quarter turns. media_jpeg_at
 * seeks the frame, has rotate_nv12 turn it by the stream's rotation and hands it to frame_to_jpeg,
 * which converts it to RGB and leaves scaling and packing to the encoder. Turning comes before
 * sizing, so the width limit applies to the picture as it is seen. Failures of the decoder and of
 * FFmpeg share one error type, which fmt_error puts into words.
 */
#include "qm/engine/export/thumbnail.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/encode/error.hpp"
#include "qm/engine/encode/mjpeg.hpp"

namespace qm_engine::thumbnail {
namespace {

std::unexpected<Error> ffmpeg(int code) { return std::unexpected<Error>(FfmpegError{code}); }

// The colour sums can fall outside a byte, and casting such a float would be undefined, so they
// are clamped first.
std::uint8_t to_byte(float x) {
  return static_cast<std::uint8_t>(std::clamp(std::round(x), 0.0f, 255.0f));
}

// Writes RGB rows of `row_pitch` bytes.
void convert(const decode::DecodedFrame& frame, std::uint8_t* out, std::size_t row_pitch) {
  const auto luma = frame.luma();
  const auto chroma = frame.chroma();
  const std::uint32_t w = frame.width(), h = frame.height();
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* yl = luma.data() + y * frame.luma_stride();
    // Chroma has half as many rows: luma rows 0 and 1 both read chroma row 0.
    const std::uint8_t* cl = chroma.data() + (y / 2) * frame.chroma_stride();
    std::uint8_t* o = out + y * row_pitch;
    for (std::uint32_t x = 0; x < w; ++x) {
      // U and V lie side by side, one pair for two pixels, so pixels 4 and 5 both read bytes 4 and
      // 5.
      const std::uint32_t c = x & ~1u;
      // Stretches video range to full range: luma 16 becomes 0 and 235 becomes 255. Chroma is
      // centred on 128 and spans 224 steps.
      const float yy = (yl[x] - 16.0f) * 255.0f / 219.0f;
      const float u = (cl[c] - 128.0f) * 255.0f / 224.0f;
      const float v = (cl[c + 1] - 128.0f) * 255.0f / 224.0f;
      // These are the BT.709 weights for values already in full range.
      o[3 * x] = to_byte(yy + 1.5748f * v);
      o[3 * x + 1] = to_byte(yy - 0.1873f * u - 0.4681f * v);
      o[3 * x + 2] = to_byte(yy + 1.8556f * u);
    }
  }
}

// Gives an even number of at least 2: 0 and 3 give 2, and 5 gives 4. A width limit of 0 therefore
// still yields a picture.
std::uint32_t at_least_two_even(std::uint32_t x) { return (x < 3 ? 2 : x) & ~1u; }

}  // namespace

std::string fmt_error(const Error& error) {
  if (const auto* d = std::get_if<decode::DecodeError>(&error)) return d->text();
  if (const auto* f = std::get_if<FfmpegError>(&error)) return encode::ffmpeg_failure_text(f->code);
  return "no JPEG encoder";
}

std::vector<std::uint8_t> nv12_to_rgb(const decode::DecodedFrame& frame) {
  if (frame.empty()) return {};
  std::vector<std::uint8_t> rgb(std::size_t{frame.width()} * frame.height() * 3);
  convert(frame, rgb.data(), std::size_t{frame.width()} * 3);
  return rgb;
}

std::expected<std::vector<std::uint8_t>, Error> frame_to_jpeg(const decode::DecodedFrame& frame,
                                                              std::uint32_t max_width) {
  if (frame.empty()) return ffmpeg(-EINVAL);
  const std::uint32_t src_w = frame.width(), src_h = frame.height();
  const std::uint32_t out_w = at_least_two_even(std::min(src_w, max_width));
  // The height keeps the source's shape: 1920 x 1080 limited to 640 gives 640 x 360. The product
  // is taken in 64 bits so that large sides can't overflow.
  const std::uint32_t out_h = at_least_two_even(
      static_cast<std::uint32_t>(std::uint64_t{out_w} * src_h / std::max<std::uint32_t>(src_w, 1)));

  const std::vector<std::uint8_t> rgb = nv12_to_rgb(frame);
  auto jpeg = encode::rgb_to_jpeg(rgb, src_w, src_h, out_w, out_h);
  if (!jpeg) {
    // FFmpeg's code is kept for the message; any other encoder error is reported as having no
    // encoder.
    if (const auto* f = std::get_if<encode::Ffmpeg>(&jpeg.error())) return ffmpeg(f->code);
    return std::unexpected<Error>(NoEncoder{});
  }
  return std::move(*jpeg);
}

// Turns a plane clockwise, moving `element` bytes as one unit. With one turn, a plane 3 wide and 2
// high becomes 2 wide and 3 high, and its top left element lands at row 0, column 1.
std::vector<std::uint8_t> rotate_plane(std::span<const std::uint8_t> plane, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t element,
                                       std::uint32_t turns) {
  std::vector<std::uint8_t> out(plane.size(), 0);
  turns %= 4;
  const std::size_t e = element;
  for (std::uint32_t r = 0; r < height; ++r) {
    for (std::uint32_t c = 0; c < width; ++c) {
      std::size_t dst_row = r, dst_col = c, dst_width = width;
      if (turns == 1) dst_row = c, dst_col = height - 1 - r, dst_width = height;
      if (turns == 2) dst_row = height - 1 - r, dst_col = width - 1 - c;
      if (turns == 3) dst_row = width - 1 - c, dst_col = r, dst_width = height;
      const std::size_t src = (std::size_t{r} * width + c) * e;
      const std::size_t dst = (dst_row * dst_width + dst_col) * e;
      // When the plane holds less than its sides promise, the elements it lacks stay zero instead
      // of being read from beyond its end.
      if (src + e > plane.size() || dst + e > out.size()) continue;
      std::memcpy(out.data() + dst, plane.data() + src, e);
    }
  }
  return out;
}

decode::DecodedFrame rotate_nv12(const decode::DecodedFrame& frame, std::uint32_t turns) {
  turns %= 4;
  // A side of 1 halves to no chroma pairs at all, so such a frame is returned unturned.
  if (turns == 0 || frame.width() <= 1 || frame.height() <= 1) return frame;
  const std::uint32_t w = frame.width(), h = frame.height();
  const auto luma = rotate_plane(frame.luma(), w, h, 1, turns);
  // Counted in pairs of two bytes, so each U stays in front of its V.
  const auto chroma = rotate_plane(frame.chroma(), w / 2, h / 2, 2, turns);
  const bool odd = turns % 2 == 1;
  decode::DecodedFrame out;
  // A quarter turn either way swaps the sides; a half turn keeps them.
  const auto bytes = out.reshape(odd ? h : w, odd ? w : h, frame.has_alpha());
  std::memcpy(bytes.data(), luma.data(), luma.size());
  std::memcpy(bytes.data() + luma.size(), chroma.data(), chroma.size());
  if (frame.has_alpha())
    std::memcpy(bytes.data() + luma.size() * 3 / 2, frame.alpha().data(), frame.alpha().size());
  out.set_time_us(frame.time_us());
  return out;
}

std::expected<std::vector<std::uint8_t>, Error> media_jpeg_at(const std::string& path,
                                                              std::int64_t time_us,
                                                              std::uint32_t max_width) {
  // One frame at a seek: FFmpeg's own thread count (up to 16) would add some 100 MB of frame
  // threads' frames at 1080p, while the window may be exporting beside it.
  decode::ReadOptions options;
  options.threads = decode::kSamplingDecodeThreads;
  auto decoder = decode::VideoDecoder::open(path, false, options);
  if (!decoder) return std::unexpected<Error>(decoder.error());
  auto found = decoder->seek_frame(time_us);
  if (!found) return std::unexpected<Error>(found.error());
  decode::DecodedFrame frame;
  // When the seek finds no frame, the next one the decoder gives is taken instead; only when that
  // is missing too does the call fail.
  if (*found) {
    frame = **found;
  } else {
    auto next = decoder->next_frame_into(frame);
    if (!next) return std::unexpected<Error>(next.error());
    if (!*next)
      return std::unexpected<Error>(
          decode::DecodeError{decode::DecodeError::Kind::no_video_stream, 0, {}});
  }
  std::uint32_t turns = 0;
  // Rotation in degrees becomes quarter turns, so 90 gives 1 and 270 gives 3. If this probe fails,
  // the picture is left unturned.
  if (const auto info = probe::probe_media_streams(path)) turns = (info->rotation / 90) % 4;
  return frame_to_jpeg(rotate_nv12(frame, turns), max_width);
}

}  // namespace qm_engine::thumbnail
