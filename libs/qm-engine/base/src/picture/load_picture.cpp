/*
 * Turns a source string into an RGBA picture, choosing the decoder from the string itself.
 * Addresses starting with "qm:" lead to cursor looks, emoji artwork or built-in pictures; other
 * strings are file paths, read as PNG by extension or else as the first frame of a video. A branch
 * that fails returns nothing and does not fall through to the next one. Bitmaps decoded here are
 * shrunk by fit_picture, while SVG artwork is drawn directly at its final size.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <webp/decode.h>

#include "files/regular_file.hpp"
#include "picture/emoji_pixels.hpp"
#include "picture/file_names.hpp"
#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/engine/assets/builtin_pictures.hpp"
#include "qm/engine/assets/cursor_looks.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::sprite {
namespace {

// The first picture of the file's best video stream.
std::optional<Picture> first_video_picture(const std::string& path, std::uint32_t size) {
  auto decoder =
      decode::VideoDecoder::open(path, false, decode::ReadOptions::picture_source(false, 0));
  if (!decoder) return std::nullopt;
  decode::CodecFrame frame;
  auto got = decoder->next_codec_frame(frame);
  // An error and a stream that yields no frame both count as no picture.
  if (!got || !*got) return std::nullopt;
  return frame.picture(size);
}

}  // namespace

bool has_extension(const std::string& path, std::string_view ext) {
  // The last dot decides, and the lengths are compared before any copy is made: in "a.png" the dot
  // is at 1 and 5 - 1 equals 3 + 1. A slash after the dot means the dot belongs to a directory
  // name.
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.size() - dot != ext.size() + 1 ||
      path.find('/', dot) != std::string::npos)
    return false;
  std::string own = path.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 would be where char is signed.
  for (char& c : own) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return own == ext;
}

namespace {

// An SVG document drawn by librsvg into a side x side square (its own proportions kept, centred).
std::optional<Picture> draw_svg(const std::string& svg, std::uint32_t side) {
  // GLib expects the error pointer to start as null; a call that fails may fill it, and it is then
  // owned and freed here.
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(side), int(side));
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle box{0, 0, double(side), double(side)};
  const bool drawn = rsvg_handle_render_document(handle, cr, &box, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  g_object_unref(handle);
  // Cairo wants pending drawing flushed before the pixels are read directly from memory.
  cairo_surface_flush(surface);
  std::optional<Picture> out;
  if (drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    // Cairo's premultiplied words are B, G, R, A bytes on a little-endian machine.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stepped by Cairo's stride, which may be wider than side * 4, while the copy is
    // packed without gaps.
    const std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface));
    std::vector<std::uint8_t> rgba(std::size_t(side) * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
      for (std::uint32_t x = 0; x < side; ++x) {
        const unsigned char* p = data + y * stride + std::size_t(x) * 4;
        std::uint8_t* q = rgba.data() + (std::size_t(y) * side + x) * 4;
        // Red and blue trade places here; the values stay premultiplied until the whole copy goes
        // through unpremultiply.
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = p[3];
      }
    out = Picture{};
    out->width = side;
    out->height = side;
    out->pixels = emoji::unpremultiply(rgba);
  }
  // The pixel data belongs to the surface, so this comes after the copy. It also runs when drawing
  // failed, in which case the result is still empty.
  cairo_surface_destroy(surface);
  return out;
}

// An emoji of the look packs: the Color look is an SVG document, drawn at the size asked for (it
// is sharp at any size), the 3D look a WebP picture.
std::optional<Picture> emoji_picture(const std::string& source, std::uint32_t size) {
  // The artwork is a pair of look and file bytes. Only the SVG branch raises the size to 16
  // itself, since the WebP branch gets the same floor inside fit_picture.
  const auto art = qm_core::catalog::emoji_address_artwork(source);
  if (!art) return std::nullopt;
  const std::string& bytes = art->second;
  if (art->first == qm_core::catalog::EmojiLook::color)
    return draw_svg(bytes, std::max<std::uint32_t>(size, 16));
  int w = 0, h = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::uint8_t* rgba = WebPDecodeRGBA(data, bytes.size(), &w, &h);
  if (!rgba) return std::nullopt;
  Picture p;
  p.width = std::uint32_t(w);
  p.height = std::uint32_t(h);
  // The decoder's buffer has to be released with WebPFree, so the pixels are copied into the
  // picture's own storage first.
  p.pixels.assign(rgba, rgba + std::size_t(w) * std::size_t(h) * 4);
  WebPFree(rgba);
  return fit_picture(std::move(p), size);
}

}  // namespace

// The size bounds the longer side and bitmaps are not enlarged, so a PNG smaller than asked for
// comes back at its own size. Prefixes are tested before extensions, which keeps an address such
// as "qm:bg/a.png" from being opened as a file.
std::optional<Picture> load_picture(const std::string& source, std::uint32_t size) {
  constexpr std::string_view kCursor = "qm:cursor/";
  if (source.size() >= kCursor.size() && source.compare(0, kCursor.size(), kCursor) == 0) {
    const auto png = assets::cursor_look_png(std::string_view(source).substr(kCursor.size()));
    if (!png) return std::nullopt;
    auto p = decode_png(*png);
    if (!p) return std::nullopt;
    return fit_picture(std::move(*p), size);
  }
  if (source.starts_with("qm:emoji/")) {
    return emoji_picture(source, size);
  }
  if (source.starts_with("qm:bg/")) return assets::builtin_picture(source, size);
  // A "qm:" address of no kind handled above is refused here, so it can't reach the file branches
  // below.
  if (source.size() >= 3 && source.compare(0, 3, "qm:") == 0) return std::nullopt;
  if (has_extension(source, "png")) {
    auto p = load_png_file(source);
    if (!p) return std::nullopt;
    return fit_picture(std::move(*p), size);
  }
  // FFmpeg's own open would wait on a FIFO or a device for a writer.
  if (files::not_regular(source)) return std::nullopt;
  return first_video_picture(source, size);
}

}  // namespace qm_engine::sprite
