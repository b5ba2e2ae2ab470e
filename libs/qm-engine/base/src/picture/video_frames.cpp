// Frames of a video file at a time, for pictures drawn by the sprite pass. Each file keeps one
// open reader that decodes forward from where it stands, and seeks only when the time asked for
// is behind it or far ahead.
#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <mutex>

#include "picture/frame_picture.hpp"
#include "qm/engine/picture/animated.hpp"

namespace qm_engine::picture_cache {
namespace {

namespace av = decode::av;

constexpr std::size_t kOpenReaders = 4;
// Further ahead than this a reader seeks instead of decoding its way there.
constexpr std::int64_t kDecodeAhead = 2000000;

struct Version {
  std::int64_t size = 0, sec = 0, nsec = 0;
  bool operator==(const Version&) const = default;
};

std::optional<Version> version_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Version{std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
}

struct Reader {
  std::string path;
  Version version;
  sprite::VideoInput input;
  av::Codec codec;
  av::Packet packet{av_packet_alloc()};
  av::Frame incoming{av_frame_alloc()};
  // The frame showing and the one after it, µs from the first frame; `next` is empty until
  // decoded, and stays empty at the end of the stream.
  av::Frame shown{av_frame_alloc()}, next{av_frame_alloc()};
  std::int64_t shown_us = 0, next_us = 0;
  bool has_shown = false, has_next = false, ended = false;
  std::uint64_t decoded = 0;
  std::int64_t first_pts = 0;
  AVRational tb{1, 1000000};
  // The last picture handed out, to answer a repeat without converting again.
  std::shared_ptr<const sprite::Picture> picture;
  std::int64_t picture_us = -1;
  std::uint32_t picture_size = 0;
  std::mutex mutex;

  std::int64_t micros(const AVFrame& f) const {
    std::int64_t ts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
    if (ts == AV_NOPTS_VALUE) return has_shown ? shown_us : 0;
    return av_rescale_q(ts - first_pts, tb, AVRational{1, 1000000});
  }

  // The next decoded picture into `incoming`; false at the end of the stream or on failure.
  bool decode_one() {
    while (true) {
      const int got = avcodec_receive_frame(codec.get(), incoming.get());
      if (got >= 0) {
        ++decoded;
        return true;
      }
      if (got != AVERROR(EAGAIN) || ended) return false;
      if (av_read_frame(input.input.get(), packet.get()) < 0) {
        avcodec_send_packet(codec.get(), nullptr);
        ended = true;
        continue;
      }
      if (packet->stream_index == input.stream) avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
    }
  }

  void seek(std::int64_t t) {
    const std::int64_t ts = first_pts + av_rescale_q(std::max<std::int64_t>(t, 0), AVRational{1, 1000000}, tb);
    // A file that can't seek by time is read again from its start.
    if (av_seek_frame(input.input.get(), input.stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(input.input.get(), input.stream, 0, AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(codec.get());
    av_frame_unref(shown.get());
    av_frame_unref(next.get());
    has_shown = has_next = ended = false;
  }

  // Stands the reader on the frame showing at t.
  bool move_to(std::int64_t t) {
    if (has_shown && shown_us <= t && (has_next ? next_us > t : ended)) return true;
    // A reader just opened or moved decodes from where it stands; one a little behind the time
    // decodes its way there; any other seeks.
    const bool ahead = has_shown && shown_us <= t && t - shown_us <= kDecodeAhead;
    const bool fresh = !has_shown && !ended;
    if (!ahead && !fresh) seek(t);
    while (true) {
      if (!has_next) {
        if (!decode_one()) return has_shown;  // the last frame stays
        av_frame_move_ref(next.get(), incoming.get());
        next_us = micros(*next);
        has_next = true;
      }
      // Before its first frame a video shows that frame.
      if (!has_shown || next_us <= t) {
        av_frame_unref(shown.get());
        av_frame_move_ref(shown.get(), next.get());
        shown_us = next_us;
        has_shown = true;
        has_next = false;
        continue;
      }
      return true;
    }
  }
};

std::unique_ptr<Reader> open_reader(const std::string& path, const Version& v) {
  auto input = sprite::open_video(path);
  if (!input) return nullptr;
  auto r = std::make_unique<Reader>();
  r->path = path;
  r->version = v;
  r->codec = av::open_see_through_decoder(input->video(), 1);
  if (!r->codec || !r->packet || !r->incoming || !r->shown || !r->next) return nullptr;
  const AVStream* st = input->video();
  if (st->time_base.num > 0 && st->time_base.den > 0) r->tb = st->time_base;
  if (st->start_time != AV_NOPTS_VALUE) r->first_pts = st->start_time;
  r->input = std::move(*input);
  return r;
}

struct Readers {
  std::mutex mutex;
  std::list<std::shared_ptr<Reader>> open;  // most recently used first
  std::uint64_t decoded = 0;
};

Readers& readers() {
  static Readers r;
  return r;
}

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
  const std::uint64_t before = r->decoded;
  const bool stands = r->move_to(t);
  {
    Readers& all = readers();
    std::lock_guard count(all.mutex);
    all.decoded += r->decoded - before;
  }
  if (!stands) return nullptr;
  if (r->picture && r->picture_us == r->shown_us && r->picture_size == size) return r->picture;
  auto pic = sprite::frame_picture(*r->shown, size);
  if (!pic) return nullptr;
  r->picture = std::make_shared<const sprite::Picture>(std::move(*pic));
  r->picture_us = r->shown_us;
  r->picture_size = size;
  return r->picture;
}

std::uint64_t video_frames_decoded() {
  Readers& all = readers();
  std::lock_guard lock(all.mutex);
  return all.decoded;
}

}  // namespace qm_engine::picture_cache
