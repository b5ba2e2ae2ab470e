// Frames of a video file at a time, for pictures drawn by the sprite pass. Each file keeps one
// open reader that decodes forward from where it stands, and seeks only when the time asked for
// is behind it or far ahead.
#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <optional>

#include "qm/engine/caches/caches.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/picture/animated.hpp"

namespace qm_engine::picture_cache {
namespace {

constexpr std::size_t kOpenReaders = 4;
// Further ahead than this a reader seeks instead of decoding its way there.
constexpr std::int64_t kDecodeAhead = 2000000;

struct Version {
  std::int64_t size = 0, sec = 0, nsec = 0;
  bool operator==(const Version&) const = default;
};

// None but for a regular file: the decoder's open would wait on a FIFO or a device for a writer,
// and the drawing with it.
std::optional<Version> version_of(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Version{std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec),
                 std::int64_t(st.st_mtim.tv_nsec)};
}

struct Reader {
  std::string path;
  Version version;
  std::optional<decode::VideoDecoder> decoder;
  decode::CodecFrame incoming;
  // The frame showing and the one after it, µs from the first frame; `next` is empty until
  // decoded, and stays empty at the end of the stream.
  decode::CodecFrame shown, next;
  bool has_shown = false, has_next = false, ended = false;
  // The last picture handed out, to answer a repeat without converting again.
  std::shared_ptr<const sprite::Picture> picture;
  std::int64_t picture_us = -1;
  std::uint32_t picture_size = 0;
  std::mutex mutex;

  std::uint64_t decoded() const { return decoder->frames_decoded(); }

  // The next decoded picture into `incoming`; false at the end of the stream or on failure.
  bool decode_one() {
    if (ended) return false;
    auto got = decoder->next_codec_frame(incoming);
    if (got && *got) return true;
    ended = true;
    return false;
  }

  void seek(std::int64_t t) {
    decoder->seek_before(t);
    has_shown = has_next = ended = false;
  }

  // Stands the reader on the frame showing at t.
  bool move_to(std::int64_t t) {
    if (has_shown && shown.time_us() <= t && (has_next ? next.time_us() > t : ended)) return true;
    // A reader just opened or moved decodes from where it stands; one a little behind the time
    // decodes its way there; any other seeks.
    const bool ahead = has_shown && shown.time_us() <= t && t - shown.time_us() <= kDecodeAhead;
    const bool fresh = !has_shown && !ended;
    if (!ahead && !fresh) seek(t);
    while (true) {
      if (!has_next) {
        if (!decode_one()) return has_shown;  // the last frame stays
        std::swap(next, incoming);
        has_next = true;
      }
      // Before its first frame a video shows that frame.
      if (!has_shown || next.time_us() <= t) {
        std::swap(shown, next);
        has_shown = true;
        has_next = false;
        continue;
      }
      return true;
    }
  }
};

std::unique_ptr<Reader> open_reader(const std::string& path, const Version& v) {
  auto decoder =
      decode::VideoDecoder::open(path, false, decode::ReadOptions::picture_source(true, 1));
  if (!decoder) return nullptr;
  auto r = std::make_unique<Reader>();
  r->path = path;
  r->version = v;
  r->decoder.emplace(std::move(*decoder));
  return r;
}

struct Readers {
  std::mutex mutex;
  std::list<std::shared_ptr<Reader>> open;  // most recently used first
  std::uint64_t decoded = 0;
};

// Kept by the caches' owner bound to the drawing thread, else by the process.
Readers& readers() { return caches::current().get<Readers>(); }

std::shared_ptr<Reader> reader_for(const std::string& path) {
  const auto v = version_of(path);
  if (!v) return nullptr;
  Readers& all = readers();
  {
    std::lock_guard lock(all.mutex);
    for (auto it = all.open.begin(); it != all.open.end(); ++it) {
      if ((*it)->path != path) continue;
      auto r = *it;
      all.open.erase(it);
      if (r->version == *v) {
        all.open.push_front(r);
        return r;
      }
      break;  // a replaced file is opened again
    }
  }
  std::shared_ptr<Reader> r = open_reader(path, *v);
  if (!r) return nullptr;
  std::lock_guard lock(all.mutex);
  all.open.push_front(r);
  while (all.open.size() > kOpenReaders) all.open.pop_back();
  return r;
}

}  // namespace

std::shared_ptr<const sprite::Picture> video_frame(const std::string& path, std::uint32_t size,
                                                   std::int64_t t) {
  if (path.empty() || path.starts_with("qm:")) return nullptr;
  const auto r = reader_for(path);
  if (!r) return nullptr;
  std::lock_guard lock(r->mutex);
  const std::uint64_t before = r->decoded();
  const bool stands = r->move_to(t);
  {
    Readers& all = readers();
    std::lock_guard count(all.mutex);
    all.decoded += r->decoded() - before;
  }
  if (!stands) return nullptr;
  if (r->picture && r->picture_us == r->shown.time_us() && r->picture_size == size)
    return r->picture;
  auto pic = r->shown.picture(size);
  if (!pic) return nullptr;
  r->picture = std::make_shared<const sprite::Picture>(std::move(*pic));
  r->picture_us = r->shown.time_us();
  r->picture_size = size;
  return r->picture;
}

std::uint64_t video_frames_decoded() {
  Readers& all = readers();
  std::lock_guard lock(all.mutex);
  return all.decoded;
}

}  // namespace qm_engine::picture_cache
