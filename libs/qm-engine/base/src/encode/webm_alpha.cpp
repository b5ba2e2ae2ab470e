#include "qm/engine/encode/webm_alpha.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "encode/encoder_open_lock.hpp"
#include "encode/ffmpeg_handles.hpp"
#include "encode/pending_file.hpp"
#include "encode/split_chroma.hpp"
#include "encode/webm_alpha_pixels.hpp"
#include "encode/zeroed_pages.hpp"

namespace qm_engine::encode::alpha {
namespace {

struct OutputFree {
  void operator()(AVFormatContext* oc) const noexcept {
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) avio_closep(&oc->pb);
    avformat_free_context(oc);
  }
};

}  // namespace

struct AlphaVideoWriter::State {
  std::optional<PendingFile> file;
  std::unique_ptr<AVFormatContext, OutputFree> output;
  CodecContextPtr encoder;
  AVRational stream_time_base{1, 1000};
  AVRational encoder_time_base{1, 30};
  FramePtr frame;
  PacketPtr packet;
  std::int64_t next_pts = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The last RGBA picture converted: one that repeats it (a held title) keeps its planes.
  std::vector<std::uint8_t> last_rgba;
  // Held pictures: the times of key frames still in the encoder, and how many frames after
  // each are its packet again; the picture held now, and its packet once the encoder gave it.
  std::map<std::int64_t, std::int64_t> copies;
  std::optional<std::int64_t> held_pts;
  PacketPtr held_packet;

  // A VP9 packet that is one key frame, no hidden frames bundled with it.
  static bool lone_key_frame(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return false;
    const std::uint8_t last = data[size - 1];
    if ((last & 0xe0) == 0xc0) return false;  // a superframe's index
    // frame_marker 2, profile 0 or 1 (two bits, then a reserved zero for profile 3),
    // show_existing_frame 0, frame_type 0 (key).
    if ((data[0] >> 6) != 2) return false;
    // Profile 3 puts a reserved bit before these; its frames are never held.
    const int profile = ((data[0] >> 5) & 1) | (((data[0] >> 4) & 1) << 1);
    const int show_existing = (data[0] >> 3) & 1;
    const int frame_type = (data[0] >> 2) & 1;
    return profile != 3 && show_existing == 0 && frame_type == 0;
  }

  // A frame that shows the held key frame again: VP9's one-byte "show existing frame" header
  // naming reference slot 0, which a key frame fills (as it fills every slot), for the picture
  // and for its alpha plane after the alpha packet's BlockAddID. Nothing is decoded, and the
  // decoder's state stays that of the key frame, from which the encoder goes on.
  std::expected<void, EncoderError> write_copy(const AVPacket& key, std::int64_t n) {
    PacketPtr copy(av_packet_alloc());
    if (!copy) return ffmpeg_failure(AVERROR(ENOMEM));
    if (const int rc = av_new_packet(copy.get(), 1); rc < 0) return ffmpeg_failure(rc);
    copy->data[0] = std::uint8_t((key.data[0] & 0xf0) | 0x08);
    std::size_t alpha_size = 0;
    if (const std::uint8_t* alpha =
            av_packet_get_side_data(&key, AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL, &alpha_size)) {
      std::uint8_t* to =
          av_packet_new_side_data(copy.get(), AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL, 9);
      if (!to) return ffmpeg_failure(AVERROR(ENOMEM));
      std::memcpy(to, alpha, 8);
      to[8] = std::uint8_t((alpha[8] & 0xf0) | 0x08);
    }
    copy->stream_index = key.stream_index;
    copy->pts = key.pts + n;
    copy->dts = key.dts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : key.dts + n;
    copy->duration = 1;
    av_packet_rescale_ts(copy.get(), encoder_time_base, stream_time_base);
    if (const int rc = av_interleaved_write_frame(output.get(), copy.get()); rc < 0)
      return ffmpeg_failure(rc);
    return {};
  }

  // A held frame's packet, checked: only a lone key frame (its alpha plane's too, after its
  // 8-byte BlockAddID) can stand again for the frames after it.
  static std::expected<void, EncoderError> holdable(const AVPacket& key) {
    std::size_t alpha_size = 0;
    const std::uint8_t* alpha =
        av_packet_get_side_data(&key, AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL, &alpha_size);
    if (!(key.flags & AV_PKT_FLAG_KEY) || !lone_key_frame(key.data, std::size_t(key.size)) ||
        (alpha && (alpha_size <= 8 || !lone_key_frame(alpha + 8, alpha_size - 8))))
      return std::unexpected<EncoderError>(
          PictureMismatch{"a held picture wasn't encoded as a lone key frame"});
    return {};
  }

  // Writes every packet the encoder has released; the first refusal to give one ends it.
  std::expected<void, EncoderError> drain() {
    while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
      if (packet->size == 0 && packet->side_data_elems == 0) {
        av_packet_unref(packet.get());
        return ffmpeg_failure(AVERROR_INVALIDDATA);
      }
      packet->stream_index = 0;
      if (packet->duration == 0) packet->duration = 1;
      PacketPtr key;
      std::int64_t repeats = 0;
      if (const auto it = copies.find(packet->pts); it != copies.end()) {
        repeats = it->second;
        copies.erase(it);
        if (auto ok = holdable(*packet); !ok) return ok;
        key.reset(av_packet_clone(packet.get()));
        if (!key) return ffmpeg_failure(AVERROR(ENOMEM));
      }
      av_packet_rescale_ts(packet.get(), encoder_time_base, stream_time_base);
      if (const int rc = av_interleaved_write_frame(output.get(), packet.get()); rc < 0)
        return ffmpeg_failure(rc);
      if (!key) continue;
      for (std::int64_t n = 1; n <= repeats; ++n)
        if (auto wrote = write_copy(*key, n); !wrote) return wrote;
      if (held_pts && *held_pts == key->pts) held_packet = std::move(key);
    }
    return {};
  }

  // Hands the frame, filled by the caller, to the encoder as the next picture (a key frame
  // when it is held).
  std::expected<void, EncoderError> send_frame(bool held = false) {
    frame->pts = next_pts++;
    frame->pict_type = held ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    held_packet.reset();
    held_pts.reset();
    if (held) {
      held_pts = frame->pts;
      copies[frame->pts] = 0;
    }
    if (const int rc = avcodec_send_frame(encoder.get(), frame.get()); rc < 0)
      return ffmpeg_failure(rc);
    return drain();
  }
};

AlphaVideoWriter::AlphaVideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
AlphaVideoWriter::AlphaVideoWriter(AlphaVideoWriter&&) noexcept = default;
AlphaVideoWriter& AlphaVideoWriter::operator=(AlphaVideoWriter&&) noexcept = default;
AlphaVideoWriter::~AlphaVideoWriter() = default;

std::expected<AlphaVideoWriter, EncoderError> AlphaVideoWriter::open(const std::string& path,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     std::uint32_t fps, bool webm,
                                                                     bool give_back_zeroed) {
  return open_with_crf(path, width, height, fps, webm, "24", give_back_zeroed);
}

std::expected<AlphaVideoWriter, EncoderError> AlphaVideoWriter::open_with_crf(
    const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t fps,
    bool webm, std::string_view crf, bool give_back_zeroed) {
  if (!webm) return std::unexpected<EncoderError>(ProResMacOnly{});
  const AVCodec* codec = avcodec_find_encoder_by_name("libvpx-vp9");
  if (!codec) return std::unexpected<EncoderError>(Unavailable{"libvpx-vp9"});
  if (width == 0 || height == 0 || width > 16384 || height > 16384)
    return std::unexpected<EncoderError>(PictureMismatch{"the size must be 1 to 16384 a side"});

  auto st = std::make_unique<State>();
  st->width = width;
  st->height = height;
  AVFormatContext* raw = nullptr;
  if (const int rc = avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str());
      rc < 0 || !raw)
    return ffmpeg_failure(rc < 0 ? rc : AVERROR_UNKNOWN);
  st->output.reset(raw);
  AVFormatContext* oc = raw;
  auto pending = PendingFile::create(path);
  if (!pending) return std::unexpected(pending.error());
  st->file.emplace(std::move(*pending));
  av_free(oc->url);
  oc->url = av_strdup(st->file->temp_path().c_str());
  if (!oc->url) return ffmpeg_failure(AVERROR(ENOMEM));
  if (!(oc->oformat->flags & AVFMT_NOFILE)) {
    if (const int rc = avio_open(&oc->pb, oc->url, AVIO_FLAG_WRITE); rc < 0)
      return ffmpeg_failure(rc);
  }

  const int rate = static_cast<int>(std::clamp<std::uint32_t>(fps, 1, 1'000'000));
  st->encoder.reset(avcodec_alloc_context3(codec));
  if (!st->encoder) return ffmpeg_failure(AVERROR(ENOMEM));
  AVCodecContext* c = st->encoder.get();
  c->width = static_cast<int>(width);
  c->height = static_cast<int>(height);
  c->pix_fmt = AV_PIX_FMT_YUVA420P;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  c->time_base = AVRational{1, rate};
  c->framerate = AVRational{rate, 1};
  c->gop_size = 2 * std::max<int>(static_cast<int>(fps), 1);
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Encoder threads as the ffmpeg program gives them, but at most four: the picture and its
  // alpha plane are each cut in four tile columns at the sizes exported, and more threads mostly
  // wait on each other, which costs a busy machine time. The stream is the same for any count
  // from two up.
  c->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  st->encoder_time_base = c->time_base;

  AVDictionary* options = nullptr;
  const std::string crf_text(crf);
  av_dict_set(&options, "crf", crf_text.c_str(), 0);
  av_dict_set(&options, "b", "0", 0);
  av_dict_set(&options, "deadline", "good", 0);
  av_dict_set(&options, "cpu-used", "4", 0);
  av_dict_set(&options, "row-mt", "1", 0);
  int rc = 0;
  {
    std::lock_guard lock(encoder_open_lock());
    std::vector<MappedRange> before;
    if (give_back_zeroed) before = large_private_maps(kZeroedBlockAtLeast);
    rc = avcodec_open2(c, codec, &options);
    if (rc >= 0 && give_back_zeroed) give_back_zeroed_pages(before, kZeroedBlockAtLeast);
  }
  av_dict_free(&options);
  if (rc < 0) return ffmpeg_failure(rc);

  AVStream* stream = avformat_new_stream(oc, nullptr);
  if (!stream) return ffmpeg_failure(AVERROR_UNKNOWN);
  if (rc = avcodec_parameters_from_context(stream->codecpar, c); rc < 0) return ffmpeg_failure(rc);
  stream->time_base = AVRational{1, rate};
  stream->avg_frame_rate = AVRational{rate, 1};
  // The muxer marks the track as see-through (AlphaMode) only when told so.
  av_dict_set(&stream->metadata, "alpha_mode", "1", 0);
  if (rc = avformat_write_header(oc, nullptr); rc < 0) return ffmpeg_failure(rc);
  st->stream_time_base = stream->time_base;

  st->frame.reset(av_frame_alloc());
  st->packet.reset(av_packet_alloc());
  if (!st->frame || !st->packet) return ffmpeg_failure(AVERROR(ENOMEM));
  st->frame->format = AV_PIX_FMT_YUVA420P;
  st->frame->width = c->width;
  st->frame->height = c->height;
  st->frame->color_primaries = c->color_primaries;
  st->frame->color_trc = c->color_trc;
  st->frame->colorspace = c->colorspace;
  st->frame->color_range = c->color_range;
  if (rc = av_frame_get_buffer(st->frame.get(), 32); rc < 0) return ffmpeg_failure(rc);
  return AlphaVideoWriter(std::move(st));
}

std::expected<void, EncoderError> AlphaVideoWriter::write_rgba_frame(
    std::span<const std::uint8_t> rgba) {
  return write_rgba(rgba, false);
}

std::expected<void, EncoderError> AlphaVideoWriter::write_held_rgba_frame(
    std::span<const std::uint8_t> rgba) {
  return write_rgba(rgba, true);
}

std::expected<void, EncoderError> AlphaVideoWriter::repeat_frame() {
  State& st = *state_;
  if (!st.held_pts)
    return std::unexpected<EncoderError>(PictureMismatch{"no held picture to repeat"});
  const std::int64_t n = st.next_pts++ - *st.held_pts;
  // Once the encoder has given the held frame's packet its copies follow it at once; until
  // then they wait for it.
  if (st.held_packet) return st.write_copy(*st.held_packet, n);
  ++st.copies[*st.held_pts];
  return {};
}

std::expected<void, EncoderError> AlphaVideoWriter::write_rgba(std::span<const std::uint8_t> rgba,
                                                               bool held) {
  State& st = *state_;
  const std::size_t want = std::size_t{st.width} * st.height * 4;
  if (rgba.size() != want)
    return std::unexpected<EncoderError>(PictureMismatch{
        "expected " + std::to_string(want) + " RGBA bytes, got " + std::to_string(rgba.size())});
  AVFrame* f = st.frame.get();
  // The encoder may still hold the previous picture's buffers; a copy keeps their bytes.
  if (const int rc = av_frame_make_writable(f); rc < 0) return ffmpeg_failure(rc);
  if (!std::ranges::equal(rgba, st.last_rgba)) {
    const auto stride = [&](int plane) { return static_cast<std::size_t>(f->linesize[plane]); };
    rgba_to_yuva_in_bands(rgba.data(), st.width, st.height,
                          YuvaPlanes{f->data[0], stride(0), f->data[1], stride(1), f->data[2],
                                     stride(2), f->data[3], stride(3)});
    st.last_rgba.assign(rgba.begin(), rgba.end());
  }
  return st.send_frame(held);
}

std::expected<void, EncoderError> AlphaVideoWriter::write_yuva_frame(
    std::span<const std::uint8_t> luma, std::span<const std::uint8_t> chroma,
    std::span<const std::uint8_t> alpha) {
  State& st = *state_;
  const std::size_t w = st.width, h = st.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  if (luma.size() != w * h || alpha.size() != w * h || chroma.size() != cw * ch * 2)
    return std::unexpected<EncoderError>(PictureMismatch{
        "expected planes of " + std::to_string(w * h) + ", " + std::to_string(cw * ch * 2) +
        " and " + std::to_string(w * h) + " bytes, got " + std::to_string(luma.size()) + ", " +
        std::to_string(chroma.size()) + " and " + std::to_string(alpha.size())});
  AVFrame* f = st.frame.get();
  if (const int rc = av_frame_make_writable(f); rc < 0) return ffmpeg_failure(rc);
  st.last_rgba.clear();
  for (std::size_t y = 0; y < h; ++y) {
    std::memcpy(f->data[0] + y * static_cast<std::size_t>(f->linesize[0]), luma.data() + y * w, w);
    std::memcpy(f->data[3] + y * static_cast<std::size_t>(f->linesize[3]), alpha.data() + y * w, w);
  }
  for (std::size_t y = 0; y < ch; ++y)
    split_chroma_row(chroma.data() + y * cw * 2,
                     f->data[1] + y * static_cast<std::size_t>(f->linesize[1]),
                     f->data[2] + y * static_cast<std::size_t>(f->linesize[2]), cw);
  return st.send_frame();
}

std::expected<void, EncoderError> AlphaVideoWriter::write_audio(std::span<const float>) {
  return {};
}

std::expected<void, EncoderError> AlphaVideoWriter::finish() && {
  const std::unique_ptr<State> st = std::move(state_);
  if (const int rc = avcodec_send_frame(st->encoder.get(), nullptr); rc < 0)
    return ffmpeg_failure(rc);
  if (auto drained = st->drain(); !drained) return drained;
  if (const int rc = av_write_trailer(st->output.get()); rc < 0) return ffmpeg_failure(rc);
  if (st->output->pb) {
    if (const int rc = avio_closep(&st->output->pb); rc < 0) return ffmpeg_failure(rc);
  }
  return st->file->commit();
}

}  // namespace qm_engine::encode::alpha
