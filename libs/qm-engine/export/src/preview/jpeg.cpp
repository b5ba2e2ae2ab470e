/*
 * Compresses RGBA pixels to a JPEG in memory with libjpeg, optionally storing a time in a comment
 * marker that jpeg_time_us reads back without decoding the picture. encode_jpeg checks the input
 * and owns the output buffer, while compress makes the library calls. A library error jumps out of
 * those calls and comes back as false with its message in Failure.
 */
#include "qm/engine/preview/jpeg.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <jpeglib.h>

namespace qm_engine::preview {

namespace {

constexpr std::string_view kTimeTag = "qm-time:";

// base has to stay the first member: on_error casts the library's pointer to it back to Failure.
struct Failure {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit doesn't return, and its default ends the process, so this jumps
// back into compress.
void on_error(j_common_ptr info) {
  auto* failure = reinterpret_cast<Failure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// Plain C state only between setjmp and longjmp: nothing here has a destructor to skip.
bool compress(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, int quality,
              const char* comment, unsigned char** out, unsigned long* size, Failure& failure) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&failure.base);
  // Set after jpeg_std_error, which fills in the default handlers and would overwrite it.
  failure.base.error_exit = on_error;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = width;
  info.image_height = height;
  // Input size and colour space must be set before jpeg_set_defaults, which derives its settings
  // from them. The fourth byte, alpha, is ignored.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  // libjpeg takes extra markers only between starting the compression and the first scanline.
  if (comment[0])
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment),
                      static_cast<unsigned>(std::strlen(comment)));
  const std::size_t stride = std::size_t{width} * 4;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgba + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(
    std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, int quality,
    std::optional<std::int64_t> time_us) {
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4)
    return std::unexpected("the picture's bytes don't match its size");
  // Large enough for the 8 tag characters, up to 20 for the number and the closing zero.
  char comment[48] = "";
  if (time_us)
    std::snprintf(comment, sizeof comment, "%.*s%lld", static_cast<int>(kTimeTag.size()),
                  kTimeTag.data(), static_cast<long long>(*time_us));
  // A null pointer makes libjpeg allocate the buffer with malloc, so it is released with free
  // below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  Failure failure{};
  const bool ok = compress(rgba.data(), width, height, quality, comment, &out, &size, failure);
  std::vector<std::uint8_t> bytes;
  if (ok && out) bytes.assign(out, out + size);
  std::free(out);
  if (!ok) return std::unexpected(std::string("JPEG: ") + failure.message);
  return bytes;
}

std::optional<std::int64_t> jpeg_time_us(std::span<const std::uint8_t> jpeg) {
  // Markers up to the first scan: FF xx, then a big-endian length that counts itself.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    // Stops at the first scan, where compressed data begins, or at a length that would run past
    // the end.
    if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size()) break;
    if (marker == 0xFE) {
      const std::string_view text(reinterpret_cast<const char*>(jpeg.data() + at + 4), length - 2);
      if (text.starts_with(kTimeTag)) {
        // Copied because strtoll needs a closing zero, which the span doesn't have. Text left over
        // after the number rejects the marker.
        std::string digits(text.substr(kTimeTag.size()));
        char* end = nullptr;
        const long long v = std::strtoll(digits.c_str(), &end, 10);
        if (end && *end == '\0' && !digits.empty()) return v;
      }
    }
    // Two marker bytes plus the counted length: a segment at 2 with length 16 leads to 20.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace qm_engine::preview
