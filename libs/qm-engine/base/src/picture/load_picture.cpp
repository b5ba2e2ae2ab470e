#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <webp/decode.h>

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
  auto decoder = decode::VideoDecoder::open(path, false, decode::ReadOptions::picture_source(false, 0));
  if (!decoder) return std::nullopt;
  decode::CodecFrame frame;
  auto got = decoder->next_codec_frame(frame);
  if (!got || !*got) return std::nullopt;
  return frame.picture(size);
}

}  // namespace

bool has_extension(const std::string& path, std::string_view ext) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || path.size() - dot != ext.size() + 1 || path.find('/', dot) != std::string::npos)
    return false;
  std::string own = path.substr(dot + 1);
  for (char& c : own) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return own == ext;
}

namespace {

// Standard base64 (padding optional); none at the first byte outside the alphabet.
std::optional<std::vector<std::uint8_t>> unbase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | std::uint32_t(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(std::uint8_t((bits >> held) & 0xFF));
    }
  }
  return out;
}

// An emoji of the look packs: the colour look is an SVG document around one PNG picture (a
// data address), the 3d look a WebP picture.
std::optional<Picture> emoji_picture(const std::string& source) {
  const auto art = qm_core::catalog::emoji_address_artwork(source);
  if (!art) return std::nullopt;
  const std::string& bytes = art->second;
  if (art->first == qm_core::catalog::EmojiLook::three_d) {
    int w = 0, h = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::uint8_t* rgba = WebPDecodeRGBA(data, bytes.size(), &w, &h);
    if (!rgba) return std::nullopt;
    Picture p;
    p.width = std::uint32_t(w);
    p.height = std::uint32_t(h);
    p.pixels.assign(rgba, rgba + std::size_t(w) * std::size_t(h) * 4);
    WebPFree(rgba);
    return p;
  }
  constexpr std::string_view kData = "data:image/png;base64,";
  const std::size_t at = bytes.find(kData);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + kData.size();
  const std::size_t to = bytes.find('"', from);
  if (to == std::string::npos) return std::nullopt;
  const auto png = unbase64(std::string_view(bytes).substr(from, to - from));
  if (!png) return std::nullopt;
  return decode_png(*png);
}

}  // namespace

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
    auto p = emoji_picture(source);
    if (!p) return std::nullopt;
    return fit_picture(std::move(*p), size);
  }
  if (source.starts_with("qm:bg/")) return assets::builtin_picture(source, size);
  if (source.size() >= 3 && source.compare(0, 3, "qm:") == 0) return std::nullopt;
  if (has_extension(source, "png")) {
    auto p = load_png_file(source);
    if (!p) return std::nullopt;
    return fit_picture(std::move(*p), size);
  }
  return first_video_picture(source, size);
}

}  // namespace qm_engine::sprite
