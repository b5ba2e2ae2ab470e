/*
 * Turns a packed RGB picture into a JPEG of a chosen size, and remuxes a media file into an MP4
 * that carries a JPEG as its cover. The first function scales and encodes in memory; the second
 * copies the source's packets without decoding them and adds one more stream for the picture. They
 * share no state: the cover arrives as plain bytes with its width and height. FFmpeg contexts,
 * frames and packets sit in owning handles, so an early return frees them.
 */
#include "qm/engine/encode/mjpeg.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include "encode/ffmpeg_handles.hpp"

namespace qm_engine::encode {
namespace {

struct ScalerFree {
  void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};
struct InputClose {
  void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); }
};
struct OutputFree {
  // avformat_free_context leaves the I/O handle open, so it is closed first; pb is null before
  // avio_open and again after avio_closep.
  void operator()(AVFormatContext* oc) const noexcept {
    if (oc->pb) avio_closep(&oc->pb);
    avformat_free_context(oc);
  }
};
std::unexpected<EncoderError> ffmpeg(int code) { return ffmpeg_failure(code); }

}  // namespace

std::expected<std::vector<std::uint8_t>, EncoderError> rgb_to_jpeg(
    std::span<const std::uint8_t> rgb_rows, std::uint32_t width, std::uint32_t height,
    std::uint32_t out_width, std::uint32_t out_height) {
  // Counted in size_t so that large sides don't wrap in 32 bits: a 2 x 2 picture needs 2 * 2 * 3 =
  // 12 bytes. Rows are taken as tightly packed, and surplus bytes are ignored.
  if (width == 0 || height == 0 || rgb_rows.size() < std::size_t{width} * height * 3)
    return ffmpeg(AVERROR(EINVAL));
  FramePtr rgb(av_frame_alloc());
  FramePtr yuv(av_frame_alloc());
  if (!rgb || !yuv) return ffmpeg(AVERROR(ENOMEM));
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = static_cast<int>(width);
  rgb->height = static_cast<int>(height);
  if (const int rc = av_frame_get_buffer(rgb.get(), 32); rc < 0) return ffmpeg(rc);
  // Row by row because the frame's stride is padded to a multiple of 32: ten pixels fill 30 bytes,
  // but the next row starts at least 32 bytes on.
  for (std::uint32_t y = 0; y < height; ++y)
    std::memcpy(rgb->data[0] + std::size_t(y) * static_cast<std::size_t>(rgb->linesize[0]),
                rgb_rows.data() + std::size_t(y) * width * 3, std::size_t{width} * 3);

  yuv->format = AV_PIX_FMT_YUVJ420P;
  yuv->width = static_cast<int>(out_width);
  yuv->height = static_cast<int>(out_height);
  if (const int rc = av_frame_get_buffer(yuv.get(), 32); rc < 0) return ffmpeg(rc);
  std::unique_ptr<SwsContext, ScalerFree> scaler(
      sws_getContext(rgb->width, rgb->height, AV_PIX_FMT_RGB24, yuv->width, yuv->height,
                     AV_PIX_FMT_YUVJ420P, SWS_AREA, nullptr, nullptr, nullptr));
  if (!scaler) return ffmpeg(AVERROR(EINVAL));
  if (const int rc = sws_scale(scaler.get(), rgb->data, rgb->linesize, 0, rgb->height, yuv->data,
                               yuv->linesize);
      rc < 0)
    return ffmpeg(rc);

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return std::unexpected<EncoderError>(Unavailable{"mjpeg"});
  CodecContextPtr enc(avcodec_alloc_context3(codec));
  if (!enc) return ffmpeg(AVERROR(ENOMEM));
  enc->width = yuv->width;
  enc->height = yuv->height;
  enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
  enc->time_base = AVRational{1, 25};
  // Fixed quality instead of a bit rate: FF_QP2LAMBDA is 118, so scale 4 becomes 472. The frame is
  // given the same value below, since the encoder takes its quality from the picture.
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = FF_QP2LAMBDA * 4;
  if (const int rc = avcodec_open2(enc.get(), codec, nullptr); rc < 0) return ffmpeg(rc);
  yuv->pts = 0;
  yuv->quality = enc->global_quality;
  if (const int rc = avcodec_send_frame(enc.get(), yuv.get()); rc < 0) return ffmpeg(rc);
  if (const int rc = avcodec_send_frame(enc.get(), nullptr); rc < 0) return ffmpeg(rc);
  PacketPtr packet(av_packet_alloc());
  if (!packet) return ffmpeg(AVERROR(ENOMEM));
  std::vector<std::uint8_t> jpeg;
  while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
    jpeg.insert(jpeg.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet.get());
  }
  return jpeg;
}

std::expected<void, int> copy_mp4_with_cover(const std::string& source,
                                             const std::string& destination,
                                             std::span<const std::uint8_t> jpeg,
                                             std::uint32_t width, std::uint32_t height) {
  AVFormatContext* raw_in = nullptr;
  if (const int rc = avformat_open_input(&raw_in, source.c_str(), nullptr, nullptr); rc < 0)
    return std::unexpected(rc);
  std::unique_ptr<AVFormatContext, InputClose> in(raw_in);
  if (const int rc = avformat_find_stream_info(in.get(), nullptr); rc < 0)
    return std::unexpected(rc);

  AVFormatContext* raw_out = nullptr;
  if (const int rc = avformat_alloc_output_context2(&raw_out, nullptr, "mp4", destination.c_str());
      rc < 0 || !raw_out)
    return std::unexpected(rc < 0 ? rc : AVERROR_UNKNOWN);
  std::unique_ptr<AVFormatContext, OutputFree> out(raw_out);

  // Output streams are made in source order with the cover after them, so a source of two streams
  // gives a map of {0, 1} and cover index 2.
  std::vector<int> map(in->nb_streams, -1);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* s = avformat_new_stream(out.get(), nullptr);
    if (!s) return std::unexpected(AVERROR(ENOMEM));
    if (const int rc = avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar); rc < 0)
      return std::unexpected(rc);
    // A tag from the source's container may not be valid in MP4; zero lets the muxer choose its
    // own.
    s->codecpar->codec_tag = 0;
    s->time_base = in->streams[i]->time_base;
    av_dict_copy(&s->metadata, in->streams[i]->metadata, 0);
    map[i] = s->index;
  }
  AVStream* cover = avformat_new_stream(out.get(), nullptr);
  if (!cover) return std::unexpected(AVERROR(ENOMEM));
  cover->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  cover->codecpar->codec_id = AV_CODEC_ID_MJPEG;
  cover->codecpar->width = static_cast<int>(width);
  cover->codecpar->height = static_cast<int>(height);
  // Marks the stream as a still picture, so that the muxer stores its packet as cover art, not as
  // a video track.
  cover->disposition = AV_DISPOSITION_ATTACHED_PIC;
  av_dict_copy(&out->metadata, in->metadata, 0);

  if (const int rc = avio_open(&out->pb, destination.c_str(), AVIO_FLAG_WRITE); rc < 0)
    return std::unexpected(rc);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(out.get(), &options);
  av_dict_free(&options);
  if (header < 0) return std::unexpected(header);

  PacketPtr packet(av_packet_alloc());
  if (!packet) return std::unexpected(AVERROR(ENOMEM));
  if (const int rc = av_new_packet(packet.get(), static_cast<int>(jpeg.size())); rc < 0)
    return std::unexpected(rc);
  std::copy(jpeg.begin(), jpeg.end(), packet->data);
  packet->stream_index = cover->index;
  packet->flags |= AV_PKT_FLAG_KEY;
  // Takes over the packet's data and leaves the packet blank, ready for av_read_frame to fill.
  if (const int rc = av_interleaved_write_frame(out.get(), packet.get()); rc < 0)
    return std::unexpected(rc);

  while (true) {
    const int rc = av_read_frame(in.get(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) return std::unexpected(rc);
    const int from = packet->stream_index;
    // A demuxer can announce further streams while reading; those have no entry in the map, and
    // their packets are dropped.
    if (from < 0 || static_cast<unsigned>(from) >= map.size()) {
      av_packet_unref(packet.get());
      continue;
    }
    // avformat_write_header may have changed the time bases asked for above, so the output
    // stream's current one is used.
    av_packet_rescale_ts(packet.get(), in->streams[from]->time_base,
                         out->streams[map[from]]->time_base);
    packet->pos = -1;
    packet->stream_index = map[from];
    if (const int w = av_interleaved_write_frame(out.get(), packet.get()); w < 0)
      return std::unexpected(w);
  }
  if (const int rc = av_write_trailer(out.get()); rc < 0) return std::unexpected(rc);
  // Closed by hand, not left to OutputFree, because a failed last flush shows only in this return
  // value.
  if (const int rc = avio_closep(&out->pb); rc < 0) return std::unexpected(rc);
  return {};
}

}  // namespace qm_engine::encode
