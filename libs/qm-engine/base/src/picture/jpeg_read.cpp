#include "qm/engine/picture/jpeg_read.hpp"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qm_engine::sprite {
namespace {

constexpr std::uint32_t max_side = 16384;

// The reader's errors end the decode through a jump back into `decode_into`, with its text.
struct Failure {
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
  char message[JMSG_LENGTH_MAX] = {};
  bool too_large = false;
};

[[noreturn]] void failed(j_common_ptr info) {
  auto* failure = reinterpret_cast<Failure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->back, 1);
}
void quiet(j_common_ptr, int) {}

// Kept free of objects with destructors, since an error leaves it by a long jump; the rows go
// into a buffer made before the jump point.
bool decode_into(std::span<const std::uint8_t> bytes, RgbPicture& out, Failure& failure) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = failed;
  failure.manager.emit_message = quiet;
  if (setjmp(failure.back)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  if (info.image_width > max_side || info.image_height > max_side) {
    failure.too_large = true;
    jpeg_destroy_decompress(&info);
    return false;
  }
  out.components = static_cast<std::uint32_t>(info.num_components);
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + std::size_t{info.output_scanline} * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::expected<RgbPicture, std::string> read_jpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::unexpected(std::string("no JPEG bytes"));
  RgbPicture out;
  Failure failure;
  if (decode_into(bytes, out, failure)) return out;
  if (failure.too_large)
    return std::unexpected(std::string("the picture is larger than 16384 pixels a side"));
  return std::unexpected(std::string(failure.message));
}

}  // namespace qm_engine::sprite
