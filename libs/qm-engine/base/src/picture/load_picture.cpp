#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <webp/decode.h>

#include "picture/frame_picture.hpp"
#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/engine/assets/builtin_pictures.hpp"
#include "qm/engine/assets/cursor_looks.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::sprite {
namespace {

namespace av = decode::av;

// The first picture of the file's best video stream.
av::Frame first_frame(AVFormatContext* in, int stream, AVCodecContext* codec) {
  av::Frame frame(av_frame_alloc());
  av::Packet packet(av_packet_alloc());
  if (!frame || !packet) return nullptr;
  while (av_read_frame(in, packet.get()) >= 0) {
    const bool ours = packet->stream_index == stream;
    const bool sent = ours && avcodec_send_packet(codec, packet.get()) >= 0;
    av_packet_unref(packet.get());
    if (sent && avcodec_receive_frame(codec, frame.get()) >= 0) return frame;
  }
  avcodec_send_packet(codec, nullptr);
  if (avcodec_receive_frame(codec, frame.get()) >= 0) return frame;
  return nullptr;
}

std::optional<Picture> first_video_picture(const std::string& path, std::uint32_t size) {
  auto in = open_video(path);
  if (!in) return std::nullopt;
  av::Codec codec = av::open_stream_decoder(in->video(), 0);
  if (!codec) return std::nullopt;
  av::Frame frame = first_frame(in->input.get(), in->stream, codec.get());
  if (!frame) return std::nullopt;
  return frame_picture(*frame, size);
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

std::optional<VideoInput> open_video(const std::string& path) {
  int err = 0;
  VideoInput v{av::open_input(path, err), -1};
  if (!v.input) return std::nullopt;
  v.stream = av_find_best_stream(v.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v.stream < 0) return std::nullopt;
  const AVCodecParameters* par = v.video()->codecpar;
  if (!av::size_acceptable(par->width, par->height)) return std::nullopt;
  return v;
}

std::optional<Picture> frame_picture(const AVFrame& frame, std::uint32_t size) {
  if (frame.width <= 0 || frame.height <= 0) return std::nullopt;
  const int w = frame.width, h = frame.height;
  float s = static_cast<float>(std::max<std::uint32_t>(size, 16)) / static_cast<float>(std::max(w, h));
  s = std::min(s, 1.0f);
  auto scaled = [&](int n) {
    const double v = std::round(static_cast<double>(n) * s);
    return static_cast<int>(std::clamp(v, 1.0, 65535.0));
  };
  const int ow = scaled(w), oh = scaled(h);
  const auto fmt = static_cast<AVPixelFormat>(frame.format);
  av::Scaler sws(sws_getContext(w, h, fmt, ow, oh, AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr));
  if (!sws) return std::nullopt;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
  if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    // Pictures from YUV sources are read in their own matrix (untagged: BT.601 up to 576 lines,
    // else BT.709) and range.
    int* inv = nullptr;
    int* table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws.get(), &inv, &src_range, &table, &dst_range, &brightness,
                                 &contrast, &saturation) >= 0) {
      int space = frame.colorspace;
      if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED)
        space = h <= 576 ? SWS_CS_ITU601 : SWS_CS_ITU709;
      if (frame.color_range == AVCOL_RANGE_JPEG) src_range = 1;
      sws_setColorspaceDetails(sws.get(), sws_getCoefficients(space), src_range, table, dst_range,
                               brightness, contrast, saturation);
    }
  }
  av::Frame out(av_frame_alloc());
  if (!out) return std::nullopt;
  out->format = AV_PIX_FMT_RGBA;
  out->width = ow;
  out->height = oh;
  if (av_frame_get_buffer(out.get(), 32) < 0) return std::nullopt;
  if (sws_scale(sws.get(), frame.data, frame.linesize, 0, h, out->data, out->linesize) < 0)
    return std::nullopt;
  Picture p;
  p.width = static_cast<std::uint32_t>(ow);
  p.height = static_cast<std::uint32_t>(oh);
  p.pixels.resize(std::size_t{p.width} * p.height * 4);
  for (int y = 0; y < oh; ++y)
    std::memcpy(p.pixels.data() + std::size_t(y) * ow * 4, out->data[0] + std::ptrdiff_t{out->linesize[0]} * y,
                std::size_t(ow) * 4);
  return p;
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
