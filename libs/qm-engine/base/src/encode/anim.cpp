#include "qm/engine/encode/anim.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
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

// Limited-range BT.709 to RGB in thousandths, so that every sum is exact and a half rounds
// away from zero as it should: R = 1.164 (Y - 16) + 1.793 (Cr - 128) and so on.
struct YuvTables {
  std::array<int, 256> y{}, r_cr{}, g_cb{}, g_cr{}, b_cb{};
  YuvTables() {
    for (int v = 0; v < 256; ++v) {
      const auto i = static_cast<std::size_t>(v);
      y[i] = 1164 * (v - 16);
      r_cr[i] = 1793 * (v - 128);
      g_cb[i] = -213 * (v - 128);
      g_cr[i] = -533 * (v - 128);
      b_cb[i] = 2112 * (v - 128);
    }
  }
};

// A sum in thousandths to a byte: negative sums clamp to 0 whichever way they round.
inline std::uint8_t to_byte(int thousandths) {
  if (thousandths <= 0) return 0;
  const int v = (thousandths + 500) / 1000;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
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

// The encoder's bytes are gathered in memory and written by the writer, which keeps the last
// frame's bytes for a frame that repeats it.
int gif_write(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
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

FrameDelays::FrameDelays(AnimKind kind, std::uint32_t fps)
    : units_per_second_(kind == AnimKind::gif ? 100 : 1000),
      least_(kind == AnimKind::gif ? 2 : 10),
      fps_(std::max<std::uint32_t>(fps, 1)) {}

std::uint32_t FrameDelays::next() {
  ++frames_;
  // The true end of this frame in units, rounded half up.
  const std::uint64_t end = (2 * frames_ * units_per_second_ + fps_) / (2 * fps_);
  const std::uint64_t delay = std::max(end > shown_ ? end - shown_ : 0, least_);
  shown_ += delay;
  return static_cast<std::uint32_t>(delay);
}

namespace {

// The pixels of `rect` (x, y, width, height) of an NV12 frame as packed RGB rows of the
// rectangle's width. Each pixel takes the chroma pair of its 2 x 2 block.
void nv12_rect_to_rgb(const AnimFrame& f, std::array<std::uint32_t, 4> rect,
                      std::span<std::uint8_t> rgb) {
  static const YuvTables t;
  const auto [x0, y0, w, h] = rect;
  for (std::uint32_t y = y0; y < y0 + h; ++y) {
    const std::uint8_t* luma = f.luma.data() + std::size_t{y} * f.width;
    const std::uint8_t* chroma = f.chroma.data() + std::size_t{y / 2} * f.width;
    std::uint8_t* out = rgb.data() + std::size_t{y - y0} * w * 3;
    for (std::uint32_t x = x0; x < x0 + w;) {
      const std::uint32_t pair = x & ~1u;
      const std::uint8_t cb = chroma[pair], cr = chroma[pair + 1 < f.width ? pair + 1 : pair];
      const int r = t.r_cr[cr], g = t.g_cb[cb] + t.g_cr[cr], b = t.b_cb[cb];
      for (; x < pair + 2 && x < x0 + w; ++x) {
        const int yf = t.y[luma[x]];
        std::uint8_t* px = out + std::size_t{x - x0} * 3;
        px[0] = to_byte(yf + r);
        px[1] = to_byte(yf + g);
        px[2] = to_byte(yf + b);
      }
    }
  }
}

}  // namespace

void nv12_to_rgb(const AnimFrame& f, std::span<std::uint8_t> rgb) {
  nv12_rect_to_rgb(f, {0, 0, f.width, f.height}, rgb);
}

std::optional<AnimError> refusal(AnimKind kind, std::uint64_t width, std::uint64_t height) {
  if (kind == AnimKind::gif) {
    if (width > gif_max_side || height > gif_max_side)
      return GifError{fmt::format("a GIF is at most {} pixels a side; {} x {} is too large",
                                  gif_max_side, width, height)};
  } else if (width > webp_max_side || height > webp_max_side) {
    return WebpError{
        fmt::format("an animated WebP is at most {} pixels a side; {} x {} is too large",
                    webp_max_side, width, height)};
  }
  if (width == 0 || height == 0)
    return IoError{fmt::format("a picture of {} x {} has no pixels", width, height)};
  return std::nullopt;
}

namespace {

// One frame on its way: what came in (kept for comparing with the next frame), and once a
// coder is done with it, the bytes that go to the file or the error.
// Puts the delay into a coded frame: a GIF frame opens with its graphic control extension
// (21 F9 04, flags, then the delay in 16 bits), a WebP frame with its ANMF chunk header (the
// duration in 24 bits after the tag, the size and the rectangle).
void put_delay(std::vector<std::uint8_t>& frame, AnimKind kind, std::uint32_t delay) {
  if (kind == AnimKind::gif) {
    if (frame.size() < 6 || frame[0] != 0x21 || frame[1] != 0xF9) return;
    const auto d = static_cast<std::uint16_t>(std::min<std::uint32_t>(delay, 0xFFFF));
    frame[4] = static_cast<std::uint8_t>(d & 0xFF);
    frame[5] = static_cast<std::uint8_t>(d >> 8);
  } else {
    if (frame.size() < 23 || std::memcmp(frame.data(), "ANMF", 4) != 0) return;
    const std::uint32_t d = std::min<std::uint32_t>(delay, 0xFFFFFF);
    for (int i = 0; i < 3; ++i) frame[20 + i] = static_cast<std::uint8_t>((d >> (8 * i)) & 0xFF);
  }
}

struct Job {
  std::shared_ptr<const std::vector<std::uint8_t>> input;  // NV12 planes or RGBA
  // The frame before, when only what changed since it is stored.
  std::shared_ptr<const std::vector<std::uint8_t>> previous;
  bool rgba = false;
  bool repeat = false;  // the same as the frame before: its bytes are written again
  bool done = false;
  std::vector<std::uint8_t> bytes;
  std::optional<AnimError> error;
};

// x, y, width, height in pixels.
using Rect = std::array<std::uint32_t, 4>;

// Turns frames into the bytes of the file; each coder thread has one, with tables of its own.
// A frame with the frame before it stores only the rectangle that changed (the rest of the
// picture stays as that frame left it). Its delay is left 0 for the writer to put in.
struct FrameCoder {
  std::uint32_t width = 0, height = 0;
  AnimKind kind = AnimKind::gif;
  bool alpha = false;  // the picture keeps its transparency
  std::vector<std::uint8_t> rgb;
  gif::Quantiser quantiser;
  gif::IndexedFrame indexed;
  GifFileType* gif = nullptr;  // frames only: its header goes nowhere
  std::vector<std::uint8_t> gif_bytes;

  FrameCoder(std::uint32_t w, std::uint32_t h, AnimKind k, bool a)
      : width(w), height(h), kind(k), alpha(a) {}
  FrameCoder(const FrameCoder&) = delete;
  FrameCoder& operator=(const FrameCoder&) = delete;
  ~FrameCoder() {
    if (gif) {
      int err = 0;
      EGifCloseFile(gif, &err);
    }
  }

  // The rectangle (x, y, width, height) holding every pixel that differs between two frames
  // of the same form; none when they are the same.
  std::optional<Rect> changed(const std::vector<std::uint8_t>& a,
                              const std::vector<std::uint8_t>& b, bool rgba) const {
    std::uint32_t x0 = width, x1 = 0, y0 = height, y1 = 0;  // x1, y1 past the last
    const auto grow = [&](std::uint32_t xa, std::uint32_t xb, std::uint32_t ya, std::uint32_t yb) {
      x0 = std::min(x0, xa), x1 = std::max(x1, std::min(xb, width));
      y0 = std::min(y0, ya), y1 = std::max(y1, std::min(yb, height));
    };
    // The first and one past the last byte that differ in a row.
    const auto row = [](const std::uint8_t* p, const std::uint8_t* q,
                        std::size_t n) -> std::optional<std::array<std::size_t, 2>> {
      if (std::memcmp(p, q, n) == 0) return std::nullopt;
      std::size_t first = 0, last = n;
      while (p[first] == q[first]) ++first;
      while (p[last - 1] == q[last - 1]) --last;
      return std::array<std::size_t, 2>{first, last};
    };
    if (rgba) {
      const std::size_t stride = std::size_t{width} * 4;
      for (std::uint32_t y = 0; y < height; ++y)
        if (const auto d = row(a.data() + y * stride, b.data() + y * stride, stride))
          grow(std::uint32_t((*d)[0] / 4), std::uint32_t(((*d)[1] + 3) / 4), y, y + 1);
    } else {
      const std::size_t luma = std::size_t{width} * height;
      for (std::uint32_t y = 0; y < height; ++y)
        if (const auto d =
                row(a.data() + y * std::size_t{width}, b.data() + y * std::size_t{width}, width))
          grow(std::uint32_t((*d)[0]), std::uint32_t((*d)[1]), y, y + 1);
      // A chroma pair colours the 2 x 2 block of pixels it sits over.
      for (std::uint32_t r = 0; r < (height + 1) / 2; ++r) {
        const std::size_t at = luma + std::size_t{r} * width;
        if (const auto d = row(a.data() + at, b.data() + at, width))
          grow(std::uint32_t((*d)[0]) & ~1u, (std::uint32_t((*d)[1] - 1) | 1u) + 1, 2 * r,
               2 * r + 2);
      }
    }
    if (x0 >= x1 || y0 >= y1) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }

  std::expected<std::vector<std::uint8_t>, AnimError> code(
      const std::vector<std::uint8_t>& input, bool rgba,
      const std::vector<std::uint8_t>* previous) {
    Rect rect{0, 0, width, height};
    if (previous) {
      const auto moved = changed(*previous, input, rgba);
      // Nothing changed: a GIF shows one see-through pixel over the picture, a WebP one pixel
      // of it again.
      if (!moved && kind == AnimKind::gif) return unchanged_gif_frame();
      rect = moved.value_or(Rect{0, 0, 1, 1});
      if (kind == AnimKind::webp) {
        // A WebP frame's offsets are even.
        rect[2] += rect[0] & 1u, rect[0] &= ~1u;
        rect[3] += rect[1] & 1u, rect[1] &= ~1u;
      }
    }
    const bool whole = rect == Rect{0, 0, width, height};
    std::span<const std::uint8_t> pixels(input);
    int channels = 4;
    if (!rgba) {
      const std::size_t n = std::size_t{width} * height;
      rgb.resize(std::size_t{rect[2]} * rect[3] * 3);
      nv12_rect_to_rgb(AnimFrame{width, height, pixels.first(n), pixels.subspan(n)}, rect, rgb);
      pixels = rgb;
      channels = 3;
    } else if (!alpha) {
      // An opaque picture has no see-through pixels, whatever the frames' alpha says.
      rgb.resize(std::size_t{rect[2]} * rect[3] * 3);
      for (std::uint32_t y = 0; y < rect[3]; ++y) {
        const std::uint8_t* from = input.data() + (std::size_t{rect[1] + y} * width + rect[0]) * 4;
        std::uint8_t* to = rgb.data() + std::size_t{y} * rect[2] * 3;
        for (std::uint32_t x = 0; x < rect[2]; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
      }
      pixels = rgb;
      channels = 3;
    } else if (!whole) {
      rgb.resize(std::size_t{rect[2]} * rect[3] * 4);
      for (std::uint32_t y = 0; y < rect[3]; ++y)
        std::memcpy(rgb.data() + std::size_t{y} * rect[2] * 4,
                    input.data() + (std::size_t{rect[1] + y} * width + rect[0]) * 4,
                    std::size_t{rect[2]} * 4);
      pixels = rgb;
    }
    return kind == AnimKind::gif ? gif_frame(pixels, channels, rect)
                                 : webp_frame(pixels, channels, rect);
  }

  std::expected<void, AnimError> open_gif_frames() {
    if (gif) return {};
    int err = 0;
    gif = EGifOpen(&gif_bytes, gif_write, &err);
    if (!gif) return gif_failure(err);
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, nullptr) ==
        GIF_ERROR)
      return gif_failure(gif->Error);
    return {};
  }

  // A frame that leaves the picture as it is: one see-through pixel, the picture kept under it.
  std::expected<std::vector<std::uint8_t>, AnimError> unchanged_gif_frame() {
    if (auto ok = open_gif_frames(); !ok) return std::unexpected(std::move(ok.error()));
    gif_bytes.clear();
    ColorMapObject* map = GifMakeMapObject(2, nullptr);
    if (!map) return std::unexpected<AnimError>(GifError{"out of memory for a palette"});
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    GifPixelType clear[1] = {0};
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, 1, 1, false, map) != GIF_ERROR;
    GifFreeMapObject(map);
    ok = ok && EGifPutLine(gif, clear, 1) != GIF_ERROR;
    if (!ok) return gif_failure(gif->Error);
    return std::exchange(gif_bytes, {});
  }

  std::expected<std::vector<std::uint8_t>, AnimError> gif_frame(
      std::span<const std::uint8_t> pixels, int channels, Rect rect) {
    if (auto ok = open_gif_frames(); !ok) return std::unexpected(std::move(ok.error()));
    gif_bytes.clear();
    quantiser.quantise(pixels, rect[2], rect[3], channels, indexed);
    const gif::IndexedFrame& f = indexed;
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
    gcb.DelayTime = 0;
    gcb.TransparentColor = f.transparent >= 0 ? f.transparent : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
              EGifPutImageDesc(gif, static_cast<int>(rect[0]), static_cast<int>(rect[1]),
                               static_cast<int>(rect[2]), static_cast<int>(rect[3]), false,
                               map) != GIF_ERROR;
    GifFreeMapObject(map);
    // The whole rectangle in one call: rows follow one another in the indices.
    ok = ok &&
         EGifPutLine(gif, indexed.indices.data(), static_cast<int>(rect[2] * rect[3])) != GIF_ERROR;
    if (!ok) return gif_failure(gif->Error);
    return std::exchange(gif_bytes, {});
  }

  std::expected<std::vector<std::uint8_t>, AnimError> webp_frame(
      std::span<const std::uint8_t> pixels, int channels, Rect rect) {
    WebPConfig config;
    if (!WebPConfigInit(&config))
      return std::unexpected<AnimError>(WebpError{"the encoder's version does not match"});
    config.lossless = 1;
    config.method = kWebpMethod;
    config.quality = kWebpEffort;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
      return std::unexpected<AnimError>(WebpError{"the encoder's version does not match"});
    picture.use_argb = 1;
    picture.width = static_cast<int>(rect[2]);
    picture.height = static_cast<int>(rect[3]);
    const int stride = static_cast<int>(rect[2]) * channels;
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
    std::expected<std::vector<std::uint8_t>, AnimError> outcome;
    if (!encoded) {
      outcome = std::unexpected<AnimError>(
          WebpError{fmt::format("encoding a frame failed (error {})", code)});
    } else if (still.size() < 20 || std::memcmp(still.data() + 12, "VP8L", 4) != 0) {
      outcome = std::unexpected<AnimError>(WebpError{"the encoder wrote no lossless frame"});
    } else {
      const std::uint32_t n = std::uint32_t{still[16]} | std::uint32_t{still[17]} << 8 |
                              std::uint32_t{still[18]} << 16 | std::uint32_t{still[19]} << 24;
      if (n > still.size() - 20) {
        outcome = std::unexpected<AnimError>(WebpError{"the encoder wrote a short frame"});
      } else {
        outcome = anmf(still.subspan(20, n), rect);
      }
    }
    WebPMemoryWriterClear(&memory);
    return outcome;
  }

  // One frame's ANMF chunk holding its VP8L sub-chunk, placed at its rectangle (even offsets,
  // stored halved).
  std::vector<std::uint8_t> anmf(std::span<const std::uint8_t> bitstream, Rect rect) const {
    const std::uint64_t pad = bitstream.size() & 1;
    const std::uint64_t sub = 8 + bitstream.size() + pad;
    const std::uint64_t payload = 16 + sub;
    std::vector<std::uint8_t> chunk;
    chunk.reserve(8 + payload);
    put_code(chunk, "ANMF");
    put_u32(chunk, static_cast<std::uint32_t>(std::min<std::uint64_t>(payload, 0xFFFFFFFFu)));
    put_u24(chunk, rect[0] / 2);
    put_u24(chunk, rect[1] / 2);
    put_u24(chunk, rect[2] - 1);
    put_u24(chunk, rect[3] - 1);
    put_u24(chunk, 0);  // the duration
    chunk.push_back(0x02);  // no blending, no disposal: the frame replaces its rectangle
    put_code(chunk, "VP8L");
    put_u32(chunk, static_cast<std::uint32_t>(bitstream.size()));
    chunk.insert(chunk.end(), bitstream.begin(), bitstream.end());
    if (pad) chunk.push_back(0);
    return chunk;
  }
};

}  // namespace

std::uint32_t frames_ahead() { return std::clamp(std::thread::hardware_concurrency() / 4, 1u, 3u); }

struct AnimWriter::State {
  PendingFile pending;
  std::FILE* file = nullptr;
  std::vector<char> buffer = std::vector<char>(kBufferBytes);
  std::uint32_t width = 0, height = 0;
  AnimKind kind = AnimKind::gif;
  bool alpha = false;
  FrameDelays delays{AnimKind::gif, 1};
  GifFileType* gif = nullptr;  // the file's header, loop block and trailer
  std::uint64_t written = 0;  // bytes in the file so far
  std::vector<std::uint8_t> gif_bytes;  // what that encoder wrote since the last put

  // Frames are coded on coder threads, several at once, and written in their order. The last
  // frame as it came, which the next frame is compared with, and as it went to the file: in a
  // see-through GIF a frame that repeats it (a held title, a pause) is written again without
  // being converted or coded again.
  std::shared_ptr<const std::vector<std::uint8_t>> last_input;
  bool last_rgba = false;
  std::vector<std::uint8_t> last_output;
  std::deque<std::shared_ptr<Job>> in_order;  // frames not yet written, oldest first
  std::deque<std::shared_ptr<Job>> waiting;  // frames no coder has taken yet
  std::mutex mutex;
  std::condition_variable work, finished;
  bool stopping = false;
  std::uint32_t ahead = 0;  // frames that may be on their way past add_frame
  std::optional<AnimError> failure;  // the first error, answered from then on
  std::vector<std::jthread> coders;

  explicit State(PendingFile p) : pending(std::move(p)) {}
  ~State() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    work.notify_all();
    coders.clear();  // joins them
    if (gif) {
      int err = 0;
      EGifCloseFile(gif, &err);
    }
    if (file) std::fclose(file);
  }

  void start_coders() {
    const std::uint32_t n = std::max<std::uint32_t>(ahead, 1);
    for (std::uint32_t i = 0; i < n; ++i)
      coders.emplace_back([this] {
        FrameCoder coder(width, height, kind, alpha);
        std::unique_lock lock(mutex);
        for (;;) {
          work.wait(lock, [this] { return stopping || !waiting.empty(); });
          if (stopping) return;
          std::shared_ptr<Job> job = std::move(waiting.front());
          waiting.pop_front();
          lock.unlock();
          auto coded = coder.code(*job->input, job->rgba, job->previous.get());
          lock.lock();
          if (coded)
            job->bytes = std::move(*coded);
          else
            job->error = std::move(coded.error());
          job->done = true;
          finished.notify_all();
        }
      });
  }

  std::expected<void, AnimError> put(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return io_failure(errno);
    written += bytes.size();
    return {};
  }

  std::expected<void, AnimError> put_gif_bytes() {
    auto ok = put(gif_bytes);
    gif_bytes.clear();
    return ok;
  }

  std::expected<void, AnimError> open_gif() {
    int err = 0;
    gif = EGifOpen(&gif_bytes, gif_write, &err);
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
    return put_gif_bytes();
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
    put_u16(head, 0);  // loop for ever
    return put(head);
  }

  std::expected<void, AnimError> write_out(std::span<const std::uint8_t> bytes) {
    // The RIFF size once this chunk is in must fit its 32 bits.
    if (kind == AnimKind::webp && written - 8 + bytes.size() > webp_max_bytes)
      return std::unexpected<AnimError>(WebpError{fmt::format(
          "an animated WebP holds at most 4 GiB ({} bytes); this export passes it at this frame: "
          "export fewer frames, a smaller size or a GIF",
          webp_max_bytes)});
    return put(bytes);
  }

  // Writes the coded frames at the front, in order; waits for the oldest while more than
  // `most` frames are on their way. The first error stops the writer.
  std::expected<void, AnimError> drain(std::size_t most) {
    if (failure) return std::unexpected(*failure);
    auto outcome = drain_in_order(most);
    if (!outcome) failure = outcome.error();
    return outcome;
  }

  std::expected<void, AnimError> drain_in_order(std::size_t most) {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex);
        if (in_order.empty()) return {};
        if (in_order.size() <= most && !in_order.front()->repeat && !in_order.front()->done)
          return {};
        if (!in_order.front()->repeat) finished.wait(lock, [&] { return in_order.front()->done; });
        job = std::move(in_order.front());
        in_order.pop_front();
      }
      if (!job->repeat) {
        if (job->error) return std::unexpected(std::move(*job->error));
        last_output = std::move(job->bytes);
      }
      put_delay(last_output, kind, delays.next());
      if (auto ok = write_out(last_output); !ok) return ok;
    }
  }

  // `first` and `second`: the NV12 planes, or the RGBA picture and nothing.
  std::expected<void, AnimError> frame(std::span<const std::uint8_t> first,
                                       std::span<const std::uint8_t> second, bool rgba) {
    if (failure) return std::unexpected(*failure);
    auto job = std::make_shared<Job>();
    job->rgba = rgba;
    const std::size_t n = first.size() + second.size();
    // A see-through GIF clears each frame before the next (so clear pixels stay clear), so its
    // frames are whole; the others store what changed since the frame before.
    const bool by_change = !(kind == AnimKind::gif && alpha);
    if (by_change) {
      auto input = std::make_shared<std::vector<std::uint8_t>>();
      input->reserve(n);
      input->insert(input->end(), first.begin(), first.end());
      input->insert(input->end(), second.begin(), second.end());
      job->input = input;
      if (last_input && last_rgba == rgba && last_input->size() == n)
        job->previous = std::move(last_input);
      last_input = std::move(input);
      last_rgba = rgba;
    } else if (last_input && last_rgba == rgba && last_input->size() == n &&
               std::equal(first.begin(), first.end(), last_input->begin()) &&
               std::equal(second.begin(), second.end(),
                          last_input->begin() + static_cast<std::ptrdiff_t>(first.size()))) {
      // The coders are deterministic: the same frame would come out as the same bytes.
      job->repeat = true;
    } else {
      auto input = std::make_shared<std::vector<std::uint8_t>>();
      input->reserve(n);
      input->insert(input->end(), first.begin(), first.end());
      input->insert(input->end(), second.begin(), second.end());
      job->input = input;
      last_input = std::move(input);
      last_rgba = rgba;
    }
    {
      const std::lock_guard lock(mutex);
      in_order.push_back(job);
      if (!job->repeat) waiting.push_back(job);
    }
    if (!job->repeat) work.notify_one();
    return drain(ahead);
  }
};

std::expected<AnimWriter, AnimError> AnimWriter::open(const std::string& path, std::uint32_t width,
                                                      std::uint32_t height, std::uint32_t fps,
                                                      AnimKind kind, bool alpha,
                                                      std::uint32_t ahead) {
  if (auto refused = refusal(kind, width, height)) return std::unexpected(std::move(*refused));
  auto pending = PendingFile::create(path);
  if (!pending) return std::unexpected<AnimError>(IoError{pending_text(pending.error())});
  auto state = std::make_unique<State>(std::move(*pending));
  state->width = width;
  state->height = height;
  state->delays = FrameDelays(kind, fps);
  state->kind = kind;
  state->alpha = alpha;
  state->ahead = std::min<std::uint32_t>(ahead, 8);
  state->file = std::fopen(state->pending.temp_path().c_str(), "wb");
  if (!state->file) return io_failure(errno);
  std::setvbuf(state->file, state->buffer.data(), _IOFBF, state->buffer.size());
  auto opened = kind == AnimKind::gif ? state->open_gif() : state->open_webp();
  if (!opened) return std::unexpected(std::move(opened.error()));
  state->start_coders();
  return AnimWriter(std::move(state));
}

AnimWriter::AnimWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
AnimWriter::AnimWriter(AnimWriter&&) noexcept = default;
AnimWriter& AnimWriter::operator=(AnimWriter&&) noexcept = default;
AnimWriter::~AnimWriter() = default;

std::expected<void, AnimError> AnimWriter::add_frame(const AnimFrame& frame) {
  State& s = *state_;
  const std::size_t pixels = std::size_t{s.width} * s.height;
  if (frame.width != s.width || frame.height != s.height || frame.luma.size() < pixels ||
      frame.chroma.size() < std::size_t{s.width} * ((s.height + 1) / 2))
    return std::unexpected<AnimError>(
        IoError{fmt::format("a frame of {} x {} does not fit the {} x {} picture", frame.width,
                            frame.height, s.width, s.height)});
  return s.frame(frame.luma.first(pixels),
                 frame.chroma.first(std::size_t{s.width} * ((s.height + 1) / 2)), false);
}

std::expected<void, AnimError> AnimWriter::add_rgba_frame(std::span<const std::uint8_t> rgba) {
  State& s = *state_;
  if (rgba.size() != std::size_t{s.width} * s.height * 4)
    return std::unexpected<AnimError>(IoError{fmt::format(
        "a picture of {} bytes does not fit the {} x {} picture", rgba.size(), s.width, s.height)});
  return s.frame(rgba, {}, true);
}

std::expected<void, AnimError> AnimWriter::finish() && {
  std::unique_ptr<State> owned = std::move(state_);
  State& s = *owned;
  if (auto ok = s.drain(0); !ok) return ok;
  if (s.kind == AnimKind::gif) {
    int err = 0;
    GifFileType* gif = std::exchange(s.gif, nullptr);
    // Gives the trailer ";" and frees the encoder; the file stays ours.
    if (EGifCloseFile(gif, &err) == GIF_ERROR) return gif_failure(err);
    if (auto ok = s.put_gif_bytes(); !ok) return ok;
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
