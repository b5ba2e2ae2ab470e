/*
 * Joins the video streams of several files into one WebM by copying packets, with no decoding. The
 * first part sets up the single output stream and opens the target; later parts must have the same
 * picture size. Each part's packets are rescaled to the output's time base and moved on by the
 * length of the parts before it, worked out from a running packet count. The first error ends the
 * join, and the owning pointers then release the contexts and the packet.
 */
#include "qm/engine/encode/webm_join.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <memory>

namespace qm_engine::encode::alpha {

namespace fs = std::filesystem;

namespace {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// Freeing an output context doesn't close its file, so that is done first, while the context still
// holds it. Before avio_open has run pb is null, and only the context is freed.
struct OutputFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string said(int rc, const fs::path& file) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  return file.filename().string() + ": " + text;
}

}  // namespace

std::expected<void, std::string> join_videos(std::span<const fs::path> parts,
                                             const fs::path& target) {
  if (parts.empty()) return std::unexpected(std::string("no videos to join"));
  AVFormatContext* raw = nullptr;
  if (const int rc = avformat_alloc_output_context2(&raw, nullptr, "webm", target.c_str());
      rc < 0 || !raw)
    return std::unexpected(said(rc, target));
  const std::unique_ptr<AVFormatContext, OutputFree> out(raw);
  // One packet serves the whole join: av_interleaved_write_frame takes over its contents and
  // leaves it blank, so only skipped packets need an unref.
  const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) return std::unexpected(said(AVERROR(ENOMEM), target));
  AVStream* stream = nullptr;
  std::int64_t before = 0;  // pictures in the parts already written, one a packet
  for (const fs::path& part : parts) {
    AVFormatContext* in_raw = nullptr;
    if (const int rc = avformat_open_input(&in_raw, part.c_str(), nullptr, nullptr); rc < 0)
      return std::unexpected(said(rc, part));
    const std::unique_ptr<AVFormatContext, InputCloser> in(in_raw);
    if (const int rc = avformat_find_stream_info(in.get(), nullptr); rc < 0)
      return std::unexpected(said(rc, part));
    // Gives a stream index or a negative error code, which is why the index itself can be passed
    // to said.
    const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return std::unexpected(said(index, part));
    const AVStream* from = in->streams[index];
    if (!stream) {
      stream = avformat_new_stream(out.get(), nullptr);
      if (!stream) return std::unexpected(said(AVERROR(ENOMEM), target));
      if (const int rc = avcodec_parameters_copy(stream->codecpar, from->codecpar); rc < 0)
        return std::unexpected(said(rc, part));
      // The tag belongs to the input's container; 0 lets the muxer choose its own.
      stream->codecpar->codec_tag = 0;
      // Only a hint: writing the header may change it, so the rescaling below reads
      // stream->time_base again, after the header is written.
      stream->time_base = from->time_base;
      stream->avg_frame_rate = from->avg_frame_rate;
      // The muxer marks the track as see-through only when told so.
      av_dict_set(&stream->metadata, "alpha_mode", "1", 0);
      // Opened only once the first part has been probed, so a first part that can't be read leaves
      // an existing target untouched.
      if (const int rc = avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return std::unexpected(said(rc, target));
      if (const int rc = avformat_write_header(out.get(), nullptr); rc < 0)
        return std::unexpected(said(rc, target));
    } else if (from->codecpar->width != stream->codecpar->width ||
               from->codecpar->height != stream->codecpar->height) {
      return std::unexpected(part.filename().string() +
                             ": a picture size unlike the first video's");
    }
    // Each part starts where the pictures before it end, counted at the video's rate.
    const AVRational frame =
        av_inv_q(from->avg_frame_rate.num > 0 ? from->avg_frame_rate : AVRational{30, 1});
    // With 60 packets before, 30 pictures a second and a millisecond time base, the offset is
    // 2000.
    const std::int64_t offset = av_rescale_q(before, frame, stream->time_base);
    for (;;) {
      const int rc = av_read_frame(in.get(), packet.get());
      if (rc == AVERROR_EOF) break;
      if (rc < 0) return std::unexpected(said(rc, part));
      if (packet->stream_index != index) {
        av_packet_unref(packet.get());
        continue;
      }
      // The offset is in the output's time base, so the timestamps must be converted before it is
      // added.
      av_packet_rescale_ts(packet.get(), from->time_base, stream->time_base);
      // AV_NOPTS_VALUE is a marker, not a time; adding to it would make it look like a real
      // timestamp.
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
      ++before;
      packet->stream_index = stream->index;
      packet->pos = -1;
      if (const int w = av_interleaved_write_frame(out.get(), packet.get()); w < 0)
        return std::unexpected(said(w, target));
    }
  }
  // Also writes out the packets the muxer still holds for interleaving, so the file is complete
  // only after this.
  if (const int rc = av_write_trailer(out.get()); rc < 0) return std::unexpected(said(rc, target));
  return {};
}

}  // namespace qm_engine::encode::alpha
