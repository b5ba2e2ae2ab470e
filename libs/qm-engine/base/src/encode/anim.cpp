#include "qm/engine/encode/anim.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <gif_lib.h>
#include <webp/encode.h>

#include "encode/gif_palette.hpp"
#include "encode/pending_file.hpp"

namespace qm_engine::encode::anim {
namespace {

constexpr std::size_t kBufferBytes = 8192;
// Lossless WebP effort: the fastest method still makes files a fraction of the raw frames'.
constexpr int kWebpMethod = 0;
constexpr float kWebpEffort = 10;

std::unexpected<AnimError> io_failure(int code) {
  return std::unexpected<AnimError>(IoError{std::generic_category().message(code)});
}

std::unexpected<AnimError> gif_failure(int code) {
  const char* text = GifErrorString(code);
  return std::unexpected<AnimError>(GifError{text ? text : fmt::format("error {}", code)});
}

std::string pending_text(const EncoderError& e) { return to_text(e); }

// Limited-range BT.709 to RGB, each term looked up by its sample.
struct YuvTables {
  std::array<double, 256> y{}, r_cr{}, g_cb{}, g_cr{}, b_cb{};
  YuvTables() {
    for (int v = 0; v < 256; ++v) {
      y[static_cast<std::size_t>(v)] = 1.164 * (v - 16);
      r_cr[static_cast<std::size_t>(v)] = 1.793 * (v - 128);
      g_cb[static_cast<std::size_t>(v)] = -0.213 * (v - 128);
      g_cr[static_cast<std::size_t>(v)] = -0.533 * (v - 128);
      b_cb[static_cast<std::size_t>(v)] = 2.112 * (v - 128);
    }
  }
};

std::uint8_t to_byte(double v) {
  // Halves away from zero, then into 0..255.
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put_u24(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  out.push_back(static_cast<std::uint8_t>((v >> 16) & 0xFF));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}
void put_code(std::vector<std::uint8_t>& out, const char (&code)[5]) {
  // Byte by byte: GCC 12 at -O2 takes a ranged insert into an empty vector for an overflow.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(code[i]));
}

int gif_write(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<std::FILE*>(gif->UserData);
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), file));
}

}  // namespace

std::string to_text(const AnimError& error) {
  struct Text {
    std::string operator()(const IoError& e) const { return e.text; }
    std::string operator()(const GifError& e) const { return "gif: " + e.message; }
    std::string operator()(const WebpError& e) const { return "webp: " + e.message; }
  };
  return std::visit(Text{}, error);
}

std::uint32_t delay_ms(std::uint32_t fps) {
  const std::uint32_t d = 1000 / std::max<std::uint32_t>(fps, 1);
  return d <= 10 ? 10 : d;
}

std::uint16_t gif_delay(std::uint32_t delay) {
  return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(delay / 10, 2, 0xFFFF));
}

void nv12_to_rgb(const AnimFrame& f, std::span<std::uint8_t> rgb) {
  static const YuvTables t;
  for (std::uint32_t y = 0; y < f.height; ++y) {
    const std::uint8_t* luma = f.luma.data() + std::size_t{y} * f.width;
    const std::uint8_t* chroma = f.chroma.data() + std::size_t{y / 2} * f.width;
    std::uint8_t* out = rgb.data() + std::size_t{y} * f.width * 3;
    for (std::uint32_t x = 0; x < f.width; ++x) {
      const double yf = t.y[luma[x]];
      const std::uint8_t cb = chroma[2 * (x / 2)], cr = chroma[2 * (x / 2) + 1];
      out[3 * x] = to_byte(yf + t.r_cr[cr]);
      out[3 * x + 1] = to_byte(yf + t.g_cb[cb] + t.g_cr[cr]);
      out[3 * x + 2] = to_byte(yf + t.b_cb[cb]);
    }
  }
}

std::optional<AnimError> refusal(AnimKind kind, std::uint64_t width, std::uint64_t height) {
  if (kind == AnimKind::gif) {
    if (width > gif_max_side || height > gif_max_side)
      return GifError{fmt::format("a GIF is at most {} pixels a side; {} x {} is too large",
                                  gif_max_side, width, height)};
  } else if (width > webp_max_side || height > webp_max_side) {
    return WebpError{fmt::format("an animated WebP is at most {} pixels a side; {} x {} is too large",
                                 webp_max_side, width, height)};
  }
  if (width == 0 || height == 0)
    return IoError{fmt::format("a picture of {} x {} has no pixels", width, height)};
  return std::nullopt;
}

struct AnimWriter::State {
  PendingFile pending;
  std::FILE* file = nullptr;
  std::vector<char> buffer = std::vector<char>(kBufferBytes);
  std::uint32_t width = 0, height = 0, delay = 0;
  AnimKind kind = AnimKind::gif;
  bool alpha = false;
  GifFileType* gif = nullptr;
  std::uint64_t written = 0;  // WebP: bytes in the file so far
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> chunk;

  explicit State(PendingFile p) : pending(std::move(p)) {}
  ~State() {
    if (gif) {
      int err = 0;
      EGifCloseFile(gif, &err);
    }
    if (file) std::fclose(file);
  }

  std::expected<void, AnimError> put(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return io_failure(errno);
    written += bytes.size();
    return {};
  }

  std::expected<void, AnimError> open_gif() {
    int err = 0;
    gif = EGifOpen(file, gif_write, &err);
    if (!gif) return gif_failure(err);
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, nullptr) ==
        GIF_ERROR)
      return gif_failure(gif->Error);
    // The application block that makes players loop for ever.
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof netscape, netscape) == GIF_ERROR ||
        EGifPutExtensionBlock(gif, sizeof forever, forever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif) == GIF_ERROR)
      return gif_failure(gif->Error);
    return {};
  }

  std::expected<void, AnimError> open_webp() {
    std::vector<std::uint8_t> head;
    put_code(head, "RIFF");
    put_u32(head, 0);  // the size, written at the end
    put_code(head, "WEBP");
    put_code(head, "VP8X");
    put_u32(head, 10);
    head.push_back(alpha ? 0x12 : 0x02);  // animation, and alpha when frames carry it
    head.insert(head.end(), 3, 0);
    put_u24(head, width - 1);
    put_u24(head, height - 1);
    put_code(head, "ANIM");
    put_u32(head, 6);
    head.insert(head.end(), {0x00, 0x00, 0x00, 0xFF});  // opaque black, as B G R A
    put_u16(head, 0);                                   // loop for ever
    return put(head);
  }

  std::expected<void, AnimError> gif_frame(std::span<const std::uint8_t> pixels, int channels) {
    const gif::IndexedFrame f = gif::quantise(pixels, width, height, channels);
    int size = 2;
    while (size < static_cast<int>(f.palette.size())) size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    if (!map) return std::unexpected<AnimError>(GifError{"out of memory for a palette"});
    for (std::size_t i = 0; i < f.palette.size(); ++i)
      map->Colors[i] = GifColorType{f.palette[i][0], f.palette[i][1], f.palette[i][2]};
    GraphicsControlBlock gcb{};
    // A see-through frame clears the canvas first, so earlier frames do not show through it.
    gcb.DisposalMode = f.transparent >= 0 ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = gif_delay(delay);
    gcb.TransparentColor = f.transparent >= 0 ? f.transparent : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height),
                               false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    for (std::uint32_t y = 0; ok && y < height; ++y) {
      auto* row = const_cast<GifPixelType*>(f.indices.data() + std::size_t{y} * width);
      ok = EGifPutLine(gif, row, static_cast<int>(width)) != GIF_ERROR;
    }
    if (!ok) {
      if (std::ferror(file)) return io_failure(errno ? errno : EIO);
      return gif_failure(gif->Error);
    }
    return {};
  }

  std::expected<void, AnimError> webp_frame(std::span<const std::uint8_t> pixels, int channels) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return std::unexpected<AnimError>(WebpError{"the encoder's version does not match"});
    config.lossless = 1;
    config.method = kWebpMethod;
    config.quality = kWebpEffort;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return std::unexpected<AnimError>(WebpError{"the encoder's version does not match"});
    picture.use_argb = 1;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    const int stride = static_cast<int>(width) * channels;
    const int imported = channels == 4 ? WebPPictureImportRGBA(&picture, pixels.data(), stride)
                                       : WebPPictureImportRGB(&picture, pixels.data(), stride);
    if (!imported) {
      WebPPictureFree(&picture);
      return std::unexpected<AnimError>(WebpError{"out of memory for a frame"});
    }
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    const int encoded = WebPEncode(&config, &picture);
    const int code = picture.error_code;
    WebPPictureFree(&picture);
    const std::span<const std::uint8_t> still(memory.mem, memory.size);
    // The still is "RIFF" size "WEBP" then its "VP8L" chunk: the bitstream is that payload.
    std::expected<void, AnimError> outcome;
    if (!encoded) {
      outcome = std::unexpected<AnimError>(WebpError{fmt::format("encoding a frame failed (error {})", code)});
    } else if (still.size() < 20 || std::memcmp(still.data() + 12, "VP8L", 4) != 0) {
      outcome = std::unexpected<AnimError>(WebpError{"the encoder wrote no lossless frame"});
    } else {
      const std::uint32_t n = std::uint32_t{still[16]} | std::uint32_t{still[17]} << 8 |
                              std::uint32_t{still[18]} << 16 | std::uint32_t{still[19]} << 24;
      if (n > still.size() - 20) {
        outcome = std::unexpected<AnimError>(WebpError{"the encoder wrote a short frame"});
      } else {
        outcome = anmf(still.subspan(20, n));
      }
    }
    WebPMemoryWriterClear(&memory);
    return outcome;
  }

  // One frame's ANMF chunk holding its VP8L sub-chunk, appended to the file.
  std::expected<void, AnimError> anmf(std::span<const std::uint8_t> bitstream) {
    const std::uint64_t pad = bitstream.size() & 1;
    const std::uint64_t sub = 8 + bitstream.size() + pad;
    const std::uint64_t payload = 16 + sub;
    if (written + payload > webp_max_bytes)  // the RIFF size once this chunk is in
      return std::unexpected<AnimError>(WebpError{fmt::format(
          "an animated WebP holds at most 4 GiB ({} bytes); this export passes it at this frame: "
          "export fewer frames, a smaller size or a GIF",
          webp_max_bytes)});
    chunk.clear();
    put_code(chunk, "ANMF");
    put_u32(chunk, static_cast<std::uint32_t>(payload));
    put_u24(chunk, 0);
    put_u24(chunk, 0);
    put_u24(chunk, width - 1);
    put_u24(chunk, height - 1);
    put_u24(chunk, delay);
    chunk.push_back(0x02);  // no blending, no disposal: each frame replaces the canvas
    put_code(chunk, "VP8L");
    put_u32(chunk, static_cast<std::uint32_t>(bitstream.size()));
    if (auto ok = put(chunk); !ok) return ok;
    if (auto ok = put(bitstream); !ok) return ok;
    if (pad) {
      const std::uint8_t zero = 0;
      return put(std::span(&zero, 1));
    }
    return {};
  }

  std::expected<void, AnimError> frame(std::span<const std::uint8_t> pixels, int channels) {
    return kind == AnimKind::gif ? gif_frame(pixels, channels) : webp_frame(pixels, channels);
  }
};

std::expected<AnimWriter, AnimError> AnimWriter::open(const std::string& path,
                                                      std::uint32_t width,
                                                      std::uint32_t height, std::uint32_t fps,
                                                      AnimKind kind, bool alpha) {
  if (auto refused = refusal(kind, width, height)) return std::unexpected(std::move(*refused));
  auto pending = PendingFile::create(path);
  if (!pending) return std::unexpected<AnimError>(IoError{pending_text(pending.error())});
  auto state = std::make_unique<State>(std::move(*pending));
  state->width = width;
  state->height = height;
  state->delay = delay_ms(fps);
  state->kind = kind;
  state->alpha = alpha;
  state->file = std::fopen(state->pending.temp_path().c_str(), "wb");
  if (!state->file) return io_failure(errno);
  std::setvbuf(state->file, state->buffer.data(), _IOFBF, state->buffer.size());
  auto opened = kind == AnimKind::gif ? state->open_gif() : state->open_webp();
  if (!opened) return std::unexpected(std::move(opened.error()));
  return AnimWriter(std::move(state));
}

AnimWriter::AnimWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
AnimWriter::AnimWriter(AnimWriter&&) noexcept = default;
AnimWriter& AnimWriter::operator=(AnimWriter&&) noexcept = default;
AnimWriter::~AnimWriter() = default;

std::uint32_t AnimWriter::delay() const { return state_->delay; }

std::expected<void, AnimError> AnimWriter::add_frame(const AnimFrame& frame) {
  State& s = *state_;
  const std::size_t pixels = std::size_t{s.width} * s.height;
  if (frame.width != s.width || frame.height != s.height || frame.luma.size() < pixels ||
      frame.chroma.size() < std::size_t{s.width} * ((s.height + 1) / 2))
    return std::unexpected<AnimError>(IoError{fmt::format(
        "a frame of {} x {} does not fit the {} x {} picture", frame.width, frame.height,
        s.width, s.height)});
  s.rgb.resize(pixels * 3);
  nv12_to_rgb(frame, s.rgb);
  return s.frame(s.rgb, 3);
}

std::expected<void, AnimError> AnimWriter::add_rgba_frame(std::span<const std::uint8_t> rgba) {
  State& s = *state_;
  if (rgba.size() != std::size_t{s.width} * s.height * 4)
    return std::unexpected<AnimError>(IoError{fmt::format(
        "a picture of {} bytes does not fit the {} x {} picture", rgba.size(), s.width, s.height)});
  return s.frame(rgba, 4);
}

std::expected<void, AnimError> AnimWriter::finish() && {
  std::unique_ptr<State> owned = std::move(state_);
  State& s = *owned;
  if (s.kind == AnimKind::gif) {
    int err = 0;
    GifFileType* gif = std::exchange(s.gif, nullptr);
    // Writes the trailer ";" and frees the encoder; the file stays ours.
    if (EGifCloseFile(gif, &err) == GIF_ERROR) return gif_failure(err);
  } else {
    // The RIFF size counts everything after its own eight bytes.
    std::vector<std::uint8_t> size;
    put_u32(size, static_cast<std::uint32_t>(s.written - 8));
    if (std::fflush(s.file) != 0 || std::fseek(s.file, 4, SEEK_SET) != 0 ||
        std::fwrite(size.data(), 1, 4, s.file) != 4)
      return io_failure(errno);
  }
  if (std::fflush(s.file) != 0) return io_failure(errno);
  const int closed = std::fclose(std::exchange(s.file, nullptr));
  if (closed != 0) return io_failure(errno);
  if (auto committed = s.pending.commit(); !committed)
    return std::unexpected<AnimError>(IoError{pending_text(committed.error())});
  return {};
}

}  // namespace qm_engine::encode::anim
