/*
 * Finds out whether a picture file is animated, when its frames start, and keeps its decoded
 * frames in memory within a byte budget. Probing reads frame times without decoding; the frame
 * cache then uses that answer to pick a size, decode and line up the frames with the times. WebP
 * goes through the WebP library and other formats through FFmpeg. Answers are tied to the file's
 * size and modification time, so a replaced file is read again. Each cache has its own mutex,
 * which isn't held while a file is read or decoded.
 */
#include "qm/engine/picture/animated.hpp"

#include <sys/stat.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "picture/frame_picture.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_engine {
namespace {

namespace av = decode::av;

// Which version of a file an answer belongs to.
struct Stamp {
  std::int64_t size = 0, sec = 0, nsec = 0;
  bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stamp_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

// Rescales to microseconds with rounding: 3 ticks of 1/30 s become 100000.
std::int64_t to_us(std::int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 1000000}); }

bool is_webp(const std::string& path) { return sprite::has_extension(path, "webp"); }

// A WebP file's bytes, up to a bound no real animation comes near.
std::optional<std::vector<std::uint8_t>> file_bytes(const std::string& path) {
  constexpr std::uintmax_t kMostBytes = std::uintmax_t{256} << 20;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMostBytes) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  // A file that shrank after its size was taken gives a short read, which counts as a failure.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::nullopt;
  return bytes;
}

struct DemuxFree {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderFree {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// FFmpeg reads only still WebP pictures: animated ones are read by the WebP library, frame
// lengths from the file without decoding.
std::shared_ptr<const animated::AnimatedInfo> read_webp_info(const std::string& path) {
  const auto bytes = file_bytes(path);
  if (!bytes) return nullptr;
  // The demuxer points into these bytes and doesn't copy them, so they are declared first and
  // outlive it.
  const WebPData data{bytes->data(), bytes->size()};
  std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&data));
  if (!demux) return nullptr;
  const std::uint32_t n = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  const std::uint32_t w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  // A single frame is a still picture, for which the answer is null.
  if (n < 2 || !av::size_acceptable(int(w), int(h))) return nullptr;
  auto info = std::make_shared<animated::AnimatedInfo>();
  WebPIterator it;
  std::int64_t end = 0;
  // Frame numbers start at 1 here, and the iterator needs releasing only after this call
  // succeeded.
  if (WebPDemuxGetFrame(demux.get(), 1, &it)) {
    do {
      info->starts.push_back(end);
      // WebP lengths are in milliseconds. Frames of 100 and 50 ms start at 0 and 100000, and end
      // becomes 150000.
      end += std::int64_t(std::max(it.duration, 0)) * 1000;
    } while (WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  if (info->starts.size() < 2) return nullptr;
  info->frame_count = std::uint32_t(info->starts.size());
  // The total stays past the last start even when the last frame has no length.
  info->duration = std::uint64_t(std::max(end, info->starts.back() + 1));
  info->width = w;
  info->height = h;
  info->has_alpha = (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0;
  // Worked out in double, since width, height and frame count multiplied could overflow 32 bits.
  info->large = double(w) * h * 4 * info->frame_count > double(picture_cache::kPictureLimit);
  return info;
}

// One pass over the stream's packets: a frame per packet, each starting at its time (or where
// the one before it ended when it has none).
std::shared_ptr<const animated::AnimatedInfo> read_info(const std::string& path) {
  if (is_webp(path)) return read_webp_info(path);
  auto video = sprite::open_video(path);
  if (!video) return nullptr;
  AVFormatContext* in = video->input.get();
  const int stream = video->stream;
  const AVStream* st = video->video();
  const AVCodecParameters* par = st->codecpar;
  const AVRational tb = st->time_base;
  // A packet without a length shows for one frame of the stream's rate, else a tenth of a second.
  std::int64_t fallback = 100000;
  // One frame at the average rate: 25 per second gives 40000 µs. It never falls below 1.
  if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
    fallback = std::max<std::int64_t>(av_rescale_q(1, av_inv_q(st->avg_frame_rate), {1, 1000000}), 1);
  auto info = std::make_shared<animated::AnimatedInfo>();
  av::Packet packet(av_packet_alloc());
  if (!packet) return nullptr;
  std::optional<std::int64_t> first;
  std::int64_t end = 0;
  constexpr std::size_t kMostFrames = 100000;
  while (av_read_frame(in, packet.get()) >= 0) {
    // Packets past the frame bound are still read and released, but add no starts.
    if (packet->stream_index == stream && info->starts.size() < kMostFrames) {
      const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      std::int64_t start = end;
      if (ts != AV_NOPTS_VALUE) {
        // Times count from the first timed packet. With a time base of 1/100, packets at 5 and 15
        // start at 0 and 100000.
        if (!first) first = ts;
        start = to_us(ts - *first, tb);
      }
      // Starts must never go down, because frame_index_at searches them by halving; a packet with
      // an earlier time gets the start of the one before it.
      if (!info->starts.empty()) start = std::max(start, info->starts.back());
      const std::int64_t length = packet->duration > 0 ? to_us(packet->duration, tb) : fallback;
      info->starts.push_back(std::max<std::int64_t>(start, 0));
      // A frame lasts at least 1 µs, and a shorter later frame can't pull the end back.
      end = std::max(end, info->starts.back() + std::max<std::int64_t>(length, 1));
    }
    av_packet_unref(packet.get());
  }
  if (info->starts.size() < 2) return nullptr;
  info->frame_count = std::uint32_t(info->starts.size());
  info->duration = std::uint64_t(std::max(end, info->starts.back() + 1));
  info->width = std::uint32_t(par->width);
  info->height = std::uint32_t(par->height);
  info->has_alpha = av::alpha_capable(AVPixelFormat(par->format));
  info->large = double(info->width) * info->height * 4 * info->frame_count > double(picture_cache::kPictureLimit);
  return info;
}

// Remembers one answer per path with the stamp it was made for; the mutex guards the map. A new
// stamp for the same path replaces the old answer.
template <class T>
struct StampedAnswers {
  std::mutex mutex;
  std::unordered_map<std::string, std::pair<Stamp, T>> answers;
};

}  // namespace

namespace animated {

std::shared_ptr<const AnimatedInfo> probe(const std::string& path) {
  if (path.empty() || !qm_core::logic::may_be_animated_image(path)) return nullptr;
  // Taken before the file is read: if the file changes meanwhile, the answer is stored under the
  // old stamp and the next call reads it again.
  const auto stamp = stamp_of(path);
  if (!stamp) return nullptr;
  static StampedAnswers<std::shared_ptr<const AnimatedInfo>> cache;
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.answers.find(path); it != cache.answers.end() && it->second.first == *stamp)
      return it->second.second;
  }
  auto info = read_info(path);
  std::lock_guard lock(cache.mutex);
  // Null is stored too, so a still picture isn't read again until it changes. Two threads may both
  // have read the file, and the later answer stays.
  cache.answers.insert_or_assign(path, std::pair{*stamp, info});
  return info;
}

std::size_t frame_index_at(const AnimatedInfo& info, std::int64_t t) {
  // Finds the last frame starting at or before t. With starts 0, 100000 and 150000, t = 120000
  // stops at index 2 and gives frame 1. Times before the first start give 0, and times past the
  // end give the last frame, with no looping.
  const auto it = std::upper_bound(info.starts.begin(), info.starts.end(), t);
  return it == info.starts.begin() ? 0 : std::size_t(it - info.starts.begin()) - 1;
}

}  // namespace animated

bool picture_changes_over_time(const std::string& path) {
  if (path.empty() || path.starts_with("qm:")) return false;
  const auto stamp = stamp_of(path);
  if (!stamp) return false;
  static StampedAnswers<bool> cache;
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.answers.find(path); it != cache.answers.end() && it->second.first == *stamp)
      return it->second.second;
  }
  // The cheaper stamped probe goes first; only when it finds no animation are the media streams
  // examined, where a real video counts as changing and a still picture doesn't.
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

// One path at one decoded size. The entry goes in before decoding starts, so others can wait on
// its future. bytes stays 0 while decoding and after a failure, which is how the rest of the cache
// tells such entries from finished ones.
struct Entry {
  Stamp stamp;
  std::shared_future<FramesPtr> ready;
  std::size_t bytes = 0;
  std::uint64_t used = 0;
};

// The mutex guards all fields. Whatever removes an entry must also take its bytes off held. clock
// goes up with each use and orders entries by age without reading the time.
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
        // Entries with 0 bytes would free nothing, and one still decoding has callers waiting on
        // it.
        if ((keep && it->first == *keep) || it->second.bytes == 0) continue;
        if (oldest == entries.end() || it->second.used < oldest->second.used) oldest = it;
      }
      // Nothing more can go, so held may stay above the budget, for example when the kept entry
      // alone exceeds it.
      if (oldest == entries.end()) return;
      held -= oldest->second.bytes;
      entries.erase(oldest);
    }
  }
};

Cache& cache() {
  static Cache c;
  return c;
}

// Adds one decoded frame; a repeat of the one before is kept once.
void keep_frame(Frames& out, sprite::Picture pic) {
  // The repeat shares the same picture and adds nothing to bytes: ten equal frames cost as much as
  // one, yet still fill ten indexes.
  if (!out.frames.empty() && *out.frames.back() == pic) {
    out.frames.push_back(out.frames.back());
    return;
  }
  // Counted before the move, which takes the pixels away.
  out.bytes += pic.pixels.size();
  out.frames.push_back(std::make_shared<const sprite::Picture>(std::move(pic)));
}

// The probe's frame count is kept: a decoder that gives fewer repeats its last, extra ones are
// dropped.
FramesPtr finish_frames(std::shared_ptr<Frames> out, const animated::AnimatedInfo& info) {
  // The padding and the size below both need at least one frame.
  if (out->frames.empty()) return nullptr;
  out->frames.resize(std::min<std::size_t>(out->frames.size(), info.frame_count));
  while (out->frames.size() < info.frame_count) out->frames.push_back(out->frames.back());
  out->width = out->frames.front()->width;
  out->height = out->frames.front()->height;
  return out;
}

FramesPtr decode_webp_frames(const std::string& path, const animated::AnimatedInfo& info, std::uint32_t side) {
  const auto bytes = file_bytes(path);
  if (!bytes) return nullptr;
  const WebPData data{bytes->data(), bytes->size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
  options.color_mode = MODE_RGBA;  // straight alpha
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderFree> decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo anim{};
  // A canvas size unlike the probed one means the file no longer matches the info, so its frame
  // times can't be relied on either.
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &anim) || anim.canvas_width != info.width ||
      anim.canvas_height != info.height)
    return nullptr;
  auto out = std::make_shared<Frames>();
  const std::size_t bytes_per_frame = std::size_t(anim.canvas_width) * anim.canvas_height * 4;
  while (WebPAnimDecoderHasMoreFrames(decoder.get()) && out->frames.size() < info.frame_count) {
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    // One bad frame fails the whole animation. The timestamp isn't used, as frame times come from
    // the probe.
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) return nullptr;
    // The canvas belongs to the decoder and is overwritten by the next frame, so its pixels are
    // copied out.
    sprite::Picture pic{{canvas, canvas + bytes_per_frame}, anim.canvas_width, anim.canvas_height};
    keep_frame(*out, sprite::fit_picture(std::move(pic), side));
  }
  return finish_frames(std::move(out), info);
}

// Every frame decoded and reduced to `side`.
FramesPtr decode_frames(const std::string& path, const animated::AnimatedInfo& info, std::uint32_t side) {
  if (is_webp(path)) return decode_webp_frames(path, info, side);
  auto video = sprite::open_video(path);
  if (!video) return nullptr;
  AVFormatContext* in = video->input.get();
  const int stream = video->stream;
  av::Codec codec = av::open_stream_decoder(video->video(), 1);
  if (!codec) return nullptr;
  av::Frame frame(av_frame_alloc());
  av::Packet packet(av_packet_alloc());
  if (!frame || !packet) return nullptr;
  auto out = std::make_shared<Frames>();
  bool failed = false;
  // Takes out every frame the decoder has ready. Frames past the probed count are received and
  // released without being converted; a frame that can't be converted stops the decoding.
  auto take = [&] {
    while (!failed && avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
      if (out->frames.size() < info.frame_count) {
        auto pic = sprite::frame_picture(*frame, side);
        if (pic) keep_frame(*out, std::move(*pic));
        failed = !pic;
      }
      av_frame_unref(frame.get());
    }
  };
  while (!failed && av_read_frame(in, packet.get()) >= 0) {
    if (packet->stream_index == stream) avcodec_send_packet(codec.get(), packet.get());
    av_packet_unref(packet.get());
    // Emptying the decoder after each packet leaves it room to accept the next.
    take();
  }
  // A null packet ends the stream, making the decoder give out the frames it still holds back.
  avcodec_send_packet(codec.get(), nullptr);
  take();
  if (failed) return nullptr;
  return finish_frames(std::move(out), info);
}

// The longer side the frames are decoded at: the size wanted (at least 16, never more than the
// picture's own), less when all frames at that size would pass the limit for one picture.
std::uint32_t decode_side(const animated::AnimatedInfo& info, std::uint32_t size) {
  const double longer = std::max(info.width, info.height);
  double side = std::min<double>(std::max<std::uint32_t>(size, 16), longer);
  const double k = side / longer;
  const double bytes = std::round(info.width * k) * std::round(info.height * k) * 4 * info.frame_count;
  // Bytes grow with the square of the side, hence the root: frames needing four times the limit at
  // side 400 are decoded at 200.
  if (bytes > double(kPictureLimit)) side = std::floor(side * std::sqrt(double(kPictureLimit) / bytes));
  return std::uint32_t(std::max(side, 1.0));
}

}  // namespace

// Gives all frames of the animation, decoded once per file version and side. The first caller for
// a key decodes; others with the same key wait for its result. The result is shared, so it stays
// valid for its holders after the entry has left the cache.
FramesPtr frames(const std::string& path, std::uint32_t size) {
  const auto info = animated::probe(path);
  if (!info) return nullptr;
  const auto stamp = stamp_of(path);
  if (!stamp) return nullptr;
  const std::uint32_t side = decode_side(*info, size);
  // The key holds the side actually decoded, so different requests can share an entry: sizes 5 and
  // 16 both ask for 16, or less for a smaller picture.
  const std::string key = path + '\n' + std::to_string(side);
  Cache& c = cache();
  std::promise<FramesPtr> promise;
  {
    std::unique_lock lock(c.mutex);
    auto it = c.entries.find(key);
    // A failed decode also matches here and gives null again until the file's stamp changes.
    if (it != c.entries.end() && it->second.stamp == *stamp) {
      it->second.used = ++c.clock;
      // Copied because the entry may be erased once the lock is gone. Waiting under the lock would
      // block every other user of the cache.
      const auto ready = it->second.ready;
      lock.unlock();
      return ready.get();  // waits while another caller decodes it
    }
    // A replaced file (or one that failed before and has changed since) is decoded again.
    if (it != c.entries.end()) {
      c.held -= it->second.bytes;
      c.entries.erase(it);
    }
    c.entries.insert_or_assign(key, Entry{*stamp, promise.get_future().share(), 0, ++c.clock});
  }
  FramesPtr made;
  // An exception must not skip set_value, or the waiting callers would get a broken promise
  // instead of null.
  try {
    made = decode_frames(path, *info, side);
  } catch (...) {
    made = nullptr;
  }
  promise.set_value(made);
  std::lock_guard lock(c.mutex);
  // Looked up again because the entry may have been cleared or replaced by a newer stamp while the
  // lock was free. Only now do its bytes count, and trimming spares it in favour of older entries.
  if (auto it = c.entries.find(key); it != c.entries.end() && it->second.stamp == *stamp && made) {
    it->second.bytes = made->bytes;
    c.held += made->bytes;
    c.trim(&key);
  }
  return made;
}

// An index past the end gives the last frame. The picture returned stays alive on its own after
// its entry is trimmed.
std::shared_ptr<const sprite::Picture> frame(const std::string& path, std::uint32_t size, std::size_t index) {
  const auto f = frames(path, size);
  if (!f || f->frames.empty()) return nullptr;
  return f->frames[std::min(index, f->frames.size() - 1)];
}

void set_budget(std::size_t bytes) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.budget = bytes;
  // No entry is spared: a budget of 0 drops all finished ones, while those still decoding stay.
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
  // Entries still decoding or failed have 0 bytes and aren't counted.
  for (const auto& [key, e] : c.entries) n += e.bytes > 0;
  return n;
}

void clear() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  for (auto it = c.entries.begin(); it != c.entries.end();) {
    // The zero wait only asks whether decoding has ended, which lets failed entries go too. Those
    // in progress stay for their waiting callers.
    if (it->second.bytes > 0 || it->second.ready.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      c.held -= it->second.bytes;
      it = c.entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace picture_cache
}  // namespace qm_engine
