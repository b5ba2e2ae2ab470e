#include "qm/engine/picture/animated.hpp"

#include <sys/stat.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <future>
#include <mutex>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "qm/engine/caches/caches.hpp"
#include "decode/frame_picture.hpp"
#include "files/regular_file.hpp"
#include "picture/file_names.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/encode/webm_alpha.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/gpu/gpu.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine {
namespace {

namespace av = decode::av;

// Which version of a file an answer belongs to.
struct Stamp {
  std::int64_t size = 0, sec = 0, nsec = 0;
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stamp_of(const std::string& path) {
  struct stat st{};
  // Only a regular file: opening a FIFO or a device would wait for a writer that may never come.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Stamp{std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec),
               std::int64_t(st.st_mtim.tv_nsec)};
}

std::int64_t to_us(std::int64_t ts, AVRational tb) {
  return av_rescale_q(ts, tb, AVRational{1, 1000000});
}

// An animation is refused beyond these, before any frame is decoded: a few bytes of header can
// claim hours of frames on a huge canvas, and turning that into a video would take the machine.
constexpr std::int64_t kMostDuration = 300'000'000;  // µs, one pass
constexpr std::size_t kMostFrames = 20000;
constexpr std::uint64_t kMostCanvasPixels = 2560 * 1440;

// What probing found: an animation, or why one can't be used (empty when the file simply isn't
// an animation).
struct Probed {
  std::shared_ptr<const animated::AnimatedInfo> info;
  std::string refusal;
};

std::optional<std::string> limits_refusal(const std::string& path, std::uint64_t width,
                                          std::uint64_t height, std::size_t frames,
                                          std::int64_t duration) {
  // The side rule of every picture drawn, in the media probe's words: a frame wider than the
  // largest texture isn't drawn.
  if (width > gpu::kMaxTextureDimension2D || height > gpu::kMaxTextureDimension2D)
    return qm_core::text::utf8::path_text(std::filesystem::path(path).filename()) + " is " +
           std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
           std::to_string(gpu::kMaxTextureDimension2D) +
           " pixels a side an animated picture may have";
  if (width * height > kMostCanvasPixels)
    return "this animated picture's canvas (" + std::to_string(width) + " x " +
           std::to_string(height) + ") is larger than 2560 x 1440 pixels";
  if (frames > kMostFrames)
    return "this animated picture has more than " + std::to_string(kMostFrames) + " frames";
  if (duration > kMostDuration) return "this animated picture runs longer than 5 minutes";
  return std::nullopt;
}

bool is_webp(const std::string& path) { return sprite::has_extension(path, "webp"); }

// A WebP file's bytes, up to a bound no real animation comes near.
std::optional<std::vector<std::uint8_t>> file_bytes(const std::string& path) {
  auto bytes = files::read_regular(path, std::size_t{256} << 20);
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::move(*bytes);
}

struct DemuxFree {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderFree {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// FFmpeg reads only still WebP pictures: animated ones are read by the WebP library, frame
// lengths from the file without decoding.
Probed read_webp_info(const std::string& path) {
  const auto bytes = file_bytes(path);
  if (!bytes) return {};
  const WebPData data{bytes->data(), bytes->size()};
  std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
  if (!demux) return {};
  const std::uint32_t n = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  const std::uint32_t w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  if (n < 2 || !av::size_acceptable(int(w), int(h))) return {};
  if (auto refused = limits_refusal(path, w, h, n, 0)) return {nullptr, *refused};
  auto info = std::make_shared<animated::AnimatedInfo>();
  WebPIterator it;
  std::int64_t end = 0;
  if (WebPDemuxGetFrame(demux.get(), 1, &it)) {
    do {
      info->starts.push_back(end);
      end += std::int64_t(std::max(it.duration, 0)) * 1000;
    } while (end <= kMostDuration && WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  if (auto refused = limits_refusal(path, w, h, info->starts.size(), end))
    return {nullptr, *refused};
  if (info->starts.size() < 2) return {};
  info->frame_count = std::uint32_t(info->starts.size());
  info->duration = std::uint64_t(std::max(end, info->starts.back() + 1));
  info->width = w;
  info->height = h;
  info->has_alpha = (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0;
  info->large = true;  // the video decoder doesn't read animated WebP
  return {info, {}};
}

// One pass over the stream's packets: a frame per packet, each starting at its time (or where
// the one before it ended when it has none).
Probed read_info(const std::string& path) {
  if (is_webp(path)) return read_webp_info(path);
  auto video = sprite::open_video(path);
  if (!video) return {};
  AVFormatContext* in = video->input.get();
  // Only GIF and animated PNG files animate here: another container under such a name is a
  // video and read as one.
  const std::string_view format = in->iformat->name;
  if (format != "gif" && format != "apng") return {};
  const int stream = video->stream;
  const AVStream* st = video->video();
  const AVCodecParameters* par = st->codecpar;
  const AVRational tb = st->time_base;
  // A packet without a length shows for one frame of the stream's rate, else a tenth of a second.
  std::int64_t fallback = 100000;
  if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
    fallback =
        std::max<std::int64_t>(av_rescale_q(1, av_inv_q(st->avg_frame_rate), {1, 1000000}), 1);
  if (auto refused = limits_refusal(path, std::uint32_t(std::max(par->width, 0)),
                                    std::uint32_t(std::max(par->height, 0)), 0, 0))
    return {nullptr, *refused};
  auto info = std::make_shared<animated::AnimatedInfo>();
  av::Packet packet(av_packet_alloc());
  if (!packet) return {};
  std::optional<std::int64_t> first;
  std::int64_t end = 0;
  // Times past the limit stop the reading at once; below it no sum can overflow.
  const auto clamped = [](std::int64_t us) {
    return std::clamp<std::int64_t>(us, 0, kMostDuration + 1);
  };
  while (end <= kMostDuration && info->starts.size() <= kMostFrames &&
         av_read_frame(in, packet.get()) >= 0) {
    if (packet->stream_index == stream) {
      const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      std::int64_t start = end;
      if (ts != AV_NOPTS_VALUE) {
        if (!first) first = ts;
        // A difference that overflows is past any limit.
        std::int64_t since = 0;
        start = __builtin_sub_overflow(ts, *first, &since) ? kMostDuration + 1
                                                           : clamped(to_us(since, tb));
      }
      if (!info->starts.empty()) start = std::max(start, info->starts.back());
      const std::int64_t length =
          packet->duration > 0 ? clamped(to_us(packet->duration, tb)) : fallback;
      info->starts.push_back(start);
      end = std::max(end, info->starts.back() + std::max<std::int64_t>(length, 1));
    }
    av_packet_unref(packet.get());
  }
  if (auto refused = limits_refusal(path, std::uint32_t(par->width), std::uint32_t(par->height),
                                    info->starts.size(), end))
    return {nullptr, *refused};
  if (info->starts.size() < 2) return {};
  info->frame_count = std::uint32_t(info->starts.size());
  info->duration = std::uint64_t(std::max(end, info->starts.back() + 1));
  info->width = std::uint32_t(par->width);
  info->height = std::uint32_t(par->height);
  info->has_alpha = av::alpha_capable(AVPixelFormat(par->format));
  // The video decoder reads GIF itself, but slowly when it is long or big; animated PNG not at all.
  const bool gif = format == "gif";
  info->large =
      !gif || info->frame_count > 600 || std::uint64_t(info->width) * info->height > 921600;
  return {info, {}};
}

template <class T>
struct StampedAnswers {
  std::mutex mutex;
  std::unordered_map<std::string, std::pair<Stamp, T>> answers;
};

}  // namespace

namespace animated {

namespace {

Probed probed(const std::string& path) {
  if (path.empty() || !qm_core::logic::may_be_animated_image(path)) return {};
  const auto stamp = stamp_of(path);
  if (!stamp) return {};
  auto& cache = caches::current().get<StampedAnswers<Probed>>();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.answers.find(path); it != cache.answers.end() && it->second.first == *stamp)
      return it->second.second;
  }
  Probed found = read_info(path);
  std::lock_guard lock(cache.mutex);
  cache.answers.insert_or_assign(path, std::pair{*stamp, found});
  return found;
}

}  // namespace

std::shared_ptr<const AnimatedInfo> probe(const std::string& path) { return probed(path).info; }

std::optional<std::string> refusal(const std::string& path) {
  Probed found = probed(path);
  if (found.refusal.empty()) return std::nullopt;
  return std::move(found.refusal);
}

std::size_t frame_index_at(const AnimatedInfo& info, std::int64_t t) {
  const auto it = std::upper_bound(info.starts.begin(), info.starts.end(), t);
  return it == info.starts.begin() ? 0 : std::size_t(it - info.starts.begin()) - 1;
}

}  // namespace animated

bool picture_changes_over_time(const std::string& path) {
  if (path.empty() || path.starts_with("qm:")) return false;
  const auto stamp = stamp_of(path);
  if (!stamp) return false;
  auto& cache = caches::current().get<StampedAnswers<bool>>();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.answers.find(path); it != cache.answers.end() && it->second.first == *stamp)
      return it->second.second;
  }
  bool changes = animated::probe(path) != nullptr;
  if (!changes) {
    const auto streams = probe::probe_media_streams(path);
    changes = streams && streams->has_video && !streams->is_picture;
  }
  std::lock_guard lock(cache.mutex);
  cache.answers.insert_or_assign(path, std::pair{*stamp, changes});
  return changes;
}

namespace picture_cache {
namespace {

using FramesPtr = std::shared_ptr<const Frames>;

struct Entry {
  Stamp stamp;
  std::shared_future<FramesPtr> ready;
  std::size_t bytes = 0;
  std::uint64_t used = 0;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
  std::size_t budget = kDefaultBudget;
  std::size_t held = 0;
  std::uint64_t clock = 0;

  // The least recently used decoded entries leave until the rest fit; `keep` stays.
  void trim(const std::string* keep) {
    while (held > budget) {
      auto oldest = entries.end();
      for (auto it = entries.begin(); it != entries.end(); ++it) {
        if ((keep && it->first == *keep) || it->second.bytes == 0) continue;
        if (oldest == entries.end() || it->second.used < oldest->second.used) oldest = it;
      }
      if (oldest == entries.end()) return;
      held -= oldest->second.bytes;
      entries.erase(oldest);
    }
  }
};

// Kept by the caches' owner bound to the drawing thread, else by the process.
Cache& cache() { return caches::current().get<Cache>(); }

// Adds one decoded frame; a repeat of the one before is kept once.
void keep_frame(Frames& out, sprite::Picture pic) {
  if (!out.frames.empty() && *out.frames.back() == pic) {
    out.frames.push_back(out.frames.back());
    return;
  }
  out.bytes += pic.pixels.size();
  out.frames.push_back(std::make_shared<const sprite::Picture>(std::move(pic)));
}

// The probe's frame count is kept: a decoder that gives fewer repeats its last, extra ones are
// dropped.
FramesPtr finish_frames(std::shared_ptr<Frames> out, const animated::AnimatedInfo& info) {
  if (out->frames.empty()) return nullptr;
  out->frames.resize(std::min<std::size_t>(out->frames.size(), info.frame_count));
  while (out->frames.size() < info.frame_count) out->frames.push_back(out->frames.back());
  out->width = out->frames.front()->width;
  out->height = out->frames.front()->height;
  return out;
}

}  // namespace
}  // namespace picture_cache

namespace {

// Every frame of an animation in order, reduced to `side`, handed to `sink`; a sink that
// answers false stops the reading. False when the file can't be read to its end.
using FrameSink = std::function<bool(sprite::Picture&&)>;

bool read_webp_frames(const std::string& path, const animated::AnimatedInfo& info,
                      std::uint32_t side, const FrameSink& sink) {
  const auto bytes = file_bytes(path);
  if (!bytes) return false;
  const WebPData data{bytes->data(), bytes->size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_RGBA;  // straight alpha
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderFree> decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo anim{};
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &anim) ||
      anim.canvas_width != info.width || anim.canvas_height != info.height)
    return false;
  const std::size_t bytes_per_frame = std::size_t(anim.canvas_width) * anim.canvas_height * 4;
  for (std::uint32_t n = 0; WebPAnimDecoderHasMoreFrames(decoder.get()) && n < info.frame_count;
       ++n) {
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) return false;
    sprite::Picture pic{{canvas, canvas + bytes_per_frame}, anim.canvas_width, anim.canvas_height};
    if (!sink(sprite::fit_picture(std::move(pic), side))) return true;
  }
  return true;
}

bool read_frames(const std::string& path, const animated::AnimatedInfo& info, std::uint32_t side,
                 const FrameSink& sink) {
  if (is_webp(path)) return read_webp_frames(path, info, side, sink);
  // The picture itself, never the video it may have been turned into.
  auto decoder =
      decode::VideoDecoder::open(path, false, decode::ReadOptions::picture_source(false, 1));
  if (!decoder) return false;
  decode::CodecFrame frame;
  std::uint32_t given = 0;
  for (;;) {
    // A reading that stops early keeps the frames it gave.
    auto got = decoder->next_codec_frame(frame);
    if (!got || !*got) return true;
    if (given >= info.frame_count) continue;
    auto pic = frame.picture(side);
    if (!pic) return false;
    ++given;
    if (!sink(std::move(*pic))) return true;
  }
}

}  // namespace

namespace picture_cache {
namespace {

// Every frame decoded and reduced to `side`.
FramesPtr decode_frames(const std::string& path, const animated::AnimatedInfo& info,
                        std::uint32_t side) {
  auto out = std::make_shared<Frames>();
  const bool read = read_frames(path, info, side, [&](sprite::Picture&& pic) {
    keep_frame(*out, std::move(pic));
    return true;
  });
  if (!read) return nullptr;
  return finish_frames(std::move(out), info);
}

// The longer side the frames are decoded at: the size wanted (at least 16, never more than the
// picture's own), less when all frames at that size would pass the limit for one picture.
std::uint32_t decode_side(const animated::AnimatedInfo& info, std::uint32_t size) {
  const double longer = std::max(info.width, info.height);
  double side = std::min<double>(std::max<std::uint32_t>(size, 16), longer);
  const double k = side / longer;
  const double bytes =
      std::round(info.width * k) * std::round(info.height * k) * 4 * info.frame_count;
  if (bytes > double(kPictureLimit))
    side = std::floor(side * std::sqrt(double(kPictureLimit) / bytes));
  return std::uint32_t(std::max(side, 1.0));
}

// The entry under `key` for this version of the file, made by `make` on first use; callers
// asking while it is made wait for it. A replaced file (or one that failed before and has
// changed since) is made again.
FramesPtr cached(const std::string& key, const Stamp& stamp,
                 const std::function<FramesPtr()>& make) {
  Cache& c = cache();
  std::promise<FramesPtr> promise;
  {
    std::unique_lock lock(c.mutex);
    auto it = c.entries.find(key);
    if (it != c.entries.end() && it->second.stamp == stamp) {
      it->second.used = ++c.clock;
      const auto ready = it->second.ready;
      lock.unlock();
      return ready.get();  // waits while another caller decodes it
    }
    if (it != c.entries.end()) {
      c.held -= it->second.bytes;
      c.entries.erase(it);
    }
    c.entries.insert_or_assign(key, Entry{stamp, promise.get_future().share(), 0, ++c.clock});
  }
  FramesPtr made;
  try {
    made = make();
  } catch (...) {
    made = nullptr;
  }
  promise.set_value(made);
  std::lock_guard lock(c.mutex);
  if (auto it = c.entries.find(key); it != c.entries.end() && it->second.stamp == stamp && made) {
    it->second.bytes = made->bytes;
    c.held += made->bytes;
    c.trim(&key);
  }
  return made;
}

}  // namespace

FramesPtr frames(const std::string& path, std::uint32_t size) {
  const auto info = animated::probe(path);
  if (!info) return nullptr;
  const auto stamp = stamp_of(path);
  if (!stamp) return nullptr;
  const std::uint32_t side = decode_side(*info, size);
  return cached(path + '\n' + std::to_string(side), *stamp,
                [&] { return decode_frames(path, *info, side); });
}

std::shared_ptr<const sprite::Picture> still(const std::string& path) {
  if (path.empty() || path.starts_with("qm:") || picture_changes_over_time(path)) return nullptr;
  const auto stamp = stamp_of(path);
  if (!stamp) return nullptr;
  const auto made = cached(path + "\nstill", *stamp, [&]() -> FramesPtr {
    auto pic = sprite::load_picture(path, std::numeric_limits<std::uint32_t>::max());
    if (!pic || pic->pixels.size() > kPictureLimit) return nullptr;
    auto out = std::make_shared<Frames>();
    out->width = pic->width;
    out->height = pic->height;
    out->bytes = pic->pixels.size();
    out->frames.push_back(std::make_shared<const sprite::Picture>(std::move(*pic)));
    return out;
  });
  return made ? made->frames.front() : nullptr;
}

void prepare(const std::string& path) {
  if (path.empty() || path.starts_with("qm:")) return;
  const auto stamp = stamp_of(path);
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  for (auto it = c.entries.begin(); it != c.entries.end();) {
    const std::string& key = it->first;
    const bool ours = key.size() > path.size() && key.starts_with(path) && key[path.size()] == '\n';
    const bool settled =
        it->second.ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (ours && settled && (!stamp || it->second.stamp != *stamp)) {
      c.held -= it->second.bytes;
      it = c.entries.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<const sprite::Picture> frame(const std::string& path, std::uint32_t size,
                                             std::size_t index) {
  const auto f = frames(path, size);
  if (!f || f->frames.empty()) return nullptr;
  return f->frames[std::min(index, f->frames.size() - 1)];
}

void set_budget(std::size_t bytes) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.budget = bytes;
  c.trim(nullptr);
}

std::size_t held_bytes() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.held;
}

std::size_t held_entries() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  std::size_t n = 0;
  for (const auto& [key, e] : c.entries) n += e.bytes > 0;
  return n;
}

void clear() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  for (auto it = c.entries.begin(); it != c.entries.end();) {
    if (it->second.bytes > 0 ||
        it->second.ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      c.held -= it->second.bytes;
      it = c.entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace picture_cache

namespace animated {
namespace {

std::mutex folder_mutex;
std::filesystem::path& folder_override() {
  static std::filesystem::path folder;
  return folder;
}

std::filesystem::path video_folder() {
  {
    std::lock_guard lock(folder_mutex);
    if (!folder_override().empty()) return folder_override();
  }
  return qm_core::folders::cache_dir() / "animated";
}

// One lock per video being made, kept for the life of the process.
std::shared_ptr<std::mutex> target_lock(const std::string& target) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;
  std::lock_guard lock(mutex);
  auto& slot = locks[target];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

// How long each frame shows, µs; a delay under 20 ms shows for a tenth of a second, as players
// show it.
std::vector<std::int64_t> frame_lengths(const AnimatedInfo& info) {
  std::vector<std::int64_t> lengths;
  for (std::size_t k = 0; k < info.starts.size(); ++k) {
    const std::int64_t end =
        k + 1 < info.starts.size() ? info.starts[k + 1] : std::int64_t(info.duration);
    const std::int64_t d = end - info.starts[k];
    lengths.push_back(d < 20000 ? 100000 : d);
  }
  return lengths;
}

// The first of 10, 20, 25 and 50 frames a second at which every frame lasts a whole number of
// video frames, else 100.
std::uint32_t video_rate(const std::vector<std::int64_t>& lengths) {
  for (const std::uint32_t rate : {10u, 20u, 25u, 50u})
    if (std::ranges::all_of(lengths, [&](std::int64_t d) { return d * rate % 1000000 == 0; }))
      return rate;
  return 100;
}

std::expected<void, std::string> write_video(const std::string& path, const AnimatedInfo& info,
                                             const std::string& target,
                                             const ConvertControl& control) {
  const auto lengths = frame_lengths(info);
  const std::uint32_t rate = video_rate(lengths);
  auto writer = encode::alpha::AlphaVideoWriter::open_with_crf(target, info.width, info.height,
                                                               rate, true, "10");
  if (!writer) return std::unexpected(encode::to_text(writer.error()));
  // Frame k is written until the video has reached the picture's own time at its end, to
  // within half a video frame, and at least once.
  const std::int64_t step = 1000000 / std::int64_t(rate);
  std::int64_t total = 0, written = 0;
  std::size_t k = 0;
  std::string failure;
  const bool read =
      read_frames(path, info, std::max(info.width, info.height), [&](sprite::Picture&& pic) {
        if (pic.width != info.width || pic.height != info.height) {
          failure = "a frame is not the size of the picture";
          return false;
        }
        total += lengths[std::min(k++, lengths.size() - 1)];
        const std::int64_t until = std::max(written + 1, (total + step / 2) / step);
        for (; written < until; ++written)
          if (auto ok = writer->write_rgba_frame(pic.pixels); !ok) {
            failure = encode::to_text(ok.error());
            return false;
          }
        if (control.progress) control.progress(std::uint32_t(k), info.frame_count);
        if (control.stop && control.stop()) {
          failure = kConversionStopped;
          return false;
        }
        return true;
      });
  if (!failure.empty()) return std::unexpected(failure);
  if (!read || k < 2) return std::unexpected(std::string("the picture's frames can't be read"));
  if (auto done = std::move(*writer).finish(); !done)
    return std::unexpected(encode::to_text(done.error()));
  return {};
}

}  // namespace

std::optional<std::filesystem::path> video_target(const std::string& path) {
  const auto stamp = stamp_of(path);
  if (!stamp) return std::nullopt;
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&](std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ull;
  };
  for (const char ch : path) add(std::uint8_t(ch));
  for (int i = 0; i < 8; ++i) add(std::uint8_t(std::uint64_t(stamp->size) >> (8 * i)));
  // Nanoseconds since the epoch as 16 little-endian bytes (0 before it); the upper eight are
  // zero until the year 2554.
  std::uint64_t ns = 0;
  if (stamp->sec >= 0) ns = std::uint64_t(stamp->sec) * 1000000000u + std::uint64_t(stamp->nsec);
  for (int i = 0; i < 16; ++i) add(i < 8 ? std::uint8_t(ns >> (8 * i)) : 0);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx-v1.webm", static_cast<unsigned long long>(h));
  return video_folder() / name;
}

std::expected<std::string, std::string> video_path(const std::string& path,
                                                   const ConvertControl& control) {
  const auto target = video_target(path);
  if (!target) return std::unexpected(std::string("the file can't be read"));
  const std::string out = target->string();
  std::error_code ec;
  if (std::filesystem::exists(*target, ec)) return out;
  const auto lock_of_target = target_lock(out);
  std::lock_guard lock(*lock_of_target);
  if (std::filesystem::exists(*target, ec)) return out;  // made while this caller waited
  const auto info = probe(path);
  if (!info) return std::unexpected(std::string("not an animated picture"));
  std::filesystem::create_directories(target->parent_path(), ec);
  if (ec)
    return std::unexpected("the folder " + target->parent_path().string() +
                           " can't be made: " + ec.message());
  if (control.progress) control.progress(0, info->frame_count);
  if (auto made = write_video(path, *info, out, control); !made)
    return std::unexpected(made.error());
  return out;
}

std::string decode_path(const std::string& path) {
  if (!qm_core::logic::may_be_animated_image(path)) return path;
  const auto info = probe(path);
  if (!info || !info->large) return path;
  auto video = video_path(path);
  return video ? *video : path;
}

void set_video_folder(std::filesystem::path folder) {
  std::lock_guard lock(folder_mutex);
  folder_override() = std::move(folder);
}

}  // namespace animated
}  // namespace qm_engine
