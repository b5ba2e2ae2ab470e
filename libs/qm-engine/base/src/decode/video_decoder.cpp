/*
 * Opens a video or picture file with FFmpeg and hands out its frames by reading forward, by
 * seeking to a time, or by answering a list of times. Packets go from the demuxer to the codec,
 * frames come back through system memory if a device decoded them, get a time in microseconds
 * counted from the stream's start, and are then converted or given out as they are. All of this
 * shares one demuxer and codec position, so a seek or a read through one method moves the others
 * too. Seeks may land late, and the callers that need an exact frame check for it and try again
 * further back.
 */
#include "qm/engine/decode/video_decoder.hpp"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/av_util.hpp"
#include "decode/codec_frame.hpp"
#include "decode/convert.hpp"
#include "decode/frame_picture.hpp"
#include "qm/engine/picture/animated.hpp"

namespace qm_engine::decode {
namespace {

// A lone value that publishes no other data, so relaxed loads and stores are enough.
std::atomic<bool> g_hw_decode{true};

// Slack for timestamps rounded to a coarse time base. In milliseconds a frame due at 66667 us is
// stored as 67000; asked for 66667, the limit becomes 68667 and the frame still counts as showing.
constexpr std::int64_t tolerance_us = 2000;
constexpr AVRational micro{1, 1000000};
// A run of unreadable packets this long is an error, not noise to skip.
constexpr int max_bad_packets = 1000;

// HEVC streams may carry alpha in a format FFmpeg offers besides its default: take the first
// software format with alpha.
AVPixelFormat prefer_alpha(AVCodecContext* ctx, const AVPixelFormat* offered) {
  for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f) {
    // Hardware formats are passed over even when they have alpha, because no device is attached
    // for this callback.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
    if (d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
  }
  return avcodec_default_get_format(ctx, offered);
}

// The software format the codec offers when the hardware one it was given can't be had.
AVPixelFormat first_software(AVCodecContext* ctx, const AVPixelFormat* offered) {
  for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
    if (d && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
  }
  return avcodec_default_get_format(ctx, offered);
}

// The device's surface format when the codec offers it (its hardware part started), else software.
AVPixelFormat prefer_hardware(AVCodecContext* ctx, const AVPixelFormat* offered) {
  // The callback gets no argument of ours, so attach_hardware leaves the wanted surface format in
  // the context's opaque pointer as an integer.
  const auto wanted = static_cast<AVPixelFormat>(reinterpret_cast<std::intptr_t>(ctx->opaque));
  for (const AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == wanted) return *f;
  return first_software(ctx, offered);
}

DecodeError message(std::string text) {
  return DecodeError{DecodeError::Kind::message, 0, std::move(text)};
}

bool still_demuxer(const AVFormatContext* in) {
  // A demuxer's name may be missing, and the length check below keeps the subtraction from
  // wrapping on names shorter than five characters. A name such as "png_pipe" matches by its
  // ending, "image2" anywhere in the name.
  std::string_view name = in->iformat && in->iformat->name ? in->iformat->name : "";
  return name.find("image2") != std::string_view::npos ||
         (name.size() >= 5 && name.substr(name.size() - 5) == "_pipe");
}

}  // namespace

void set_hw_decode_enabled(bool on) { g_hw_decode.store(on, std::memory_order_relaxed); }
bool hw_decode_enabled() { return g_hw_decode.load(std::memory_order_relaxed); }

ReadOptions ReadOptions::picture_source(bool keep_alpha, int threads) {
  ReadOptions options;
  options.threads = threads;
  options.converted_animation = false;
  options.keep_alpha = keep_alpha;
  options.prefer_alpha_formats = false;
  options.require_size = true;
  options.skip_refused_packets = true;
  return options;
}

CodecFrame::CodecFrame() : s_(std::make_unique<State>()) {}
CodecFrame::CodecFrame(CodecFrame&&) noexcept = default;
CodecFrame& CodecFrame::operator=(CodecFrame&&) noexcept = default;
CodecFrame::~CodecFrame() = default;
// A moved-from object has no state at all, so the accessors go through this test before they touch
// the frame.
bool CodecFrame::empty() const { return !s_ || !s_->filled; }
int CodecFrame::width() const { return empty() ? 0 : s_->frame->width; }
int CodecFrame::height() const { return empty() ? 0 : s_->frame->height; }
std::int64_t CodecFrame::time_us() const { return s_ ? s_->time_us : 0; }
std::optional<sprite::Picture> CodecFrame::picture(std::uint32_t size) const {
  if (empty()) return std::nullopt;
  return sprite::frame_picture(*s_->frame, size);
}

struct CodecFrameConverter::State {
  FrameConverter converter;
};

CodecFrameConverter::CodecFrameConverter() : s_(std::make_unique<State>()) {}
CodecFrameConverter::CodecFrameConverter(CodecFrameConverter&&) noexcept = default;
CodecFrameConverter& CodecFrameConverter::operator=(CodecFrameConverter&&) noexcept = default;
CodecFrameConverter::~CodecFrameConverter() = default;

std::expected<void, DecodeError> CodecFrameConverter::convert(const CodecFrame& frame,
                                                              DecodedFrame& out) {
  if (frame.empty()) return std::unexpected(DecodeError{DecodeError::Kind::message, 0, "no frame"});
  // The time is written before the conversion, so `out` carries the new time even when the
  // conversion fails.
  out.set_time_us(frame.time_us());
  return s_->converter.convert(frame.state().frame.get(), out);
}

struct VideoDecoder::State {
  std::string path;
  ReadOptions options;
  av::Input in;
  int stream = -1;
  AVRational tb{1, 1};
  std::int64_t start_pts = 0;  // the stream's own start, in its time base
  // Stands in as the length of a frame that states none; it keeps this value, a thirtieth of a
  // second, when the stream gives no usable rate.
  std::int64_t frame_interval_us = 33333;
  av::Codec codec;
  av::Packet packet;
  av::Frame decoded;
  FrameConverter converter;
  bool end_sent = false;
  bool hw_wanted = false;
  // The hardware device's surface format when one decodes; its frames come back through `system`.
  AVPixelFormat hw_format = AV_PIX_FMT_NONE;
  av::Frame system;
  bool has_alpha = false;
  bool still = false;
  std::optional<DecodedFrame> still_frame;
  bool has_last = false;
  std::int64_t last_time = 0;
  std::int64_t last_duration = 0;
  // Counts what the codec gave out, including frames read only to reach a later time.
  std::uint64_t decoded_count = 0;
  // Why a codec-frame reading stopped early (0 for a clean end), told once it has drained.
  int read_failure = 0;

  // While the frames of sample times are read: which packets' frames can show at none of them.
  struct Sampling {
    std::int64_t limit = 0;  // the earliest time still wanted, plus 2 ms
    std::optional<std::int64_t> latest;  // the latest packet time read at or before `limit`
    std::vector<std::int64_t> beyond;  // packet times read after it
    void restart(std::int64_t to) {
      limit = to;
      latest.reset();
      beyond.clear();
    }
    void raise(std::int64_t to) {
      limit = std::max(limit, to);
      // Packets that were too late for the old limit may fall within the new one. With 133000 set
      // aside, raising the limit from 102000 to 135000 takes it out of `beyond` and makes it
      // `latest`, if nothing later is there already.
      std::erase_if(beyond, [&](std::int64_t t) {
        if (t > limit) return false;
        latest = std::max(latest.value_or(t), t);
        return true;
      });
    }
    // A packet at t shows at none of the times left: a later one read before it shows by then.
    bool passed(std::int64_t t) {
      // Packets come in decoding order, not in order of time. With a limit of 102000 and packets
      // at 0, 133000, 67000, 33000 and 100000, the second is set aside, 67000 becomes `latest`,
      // 33000 has passed because 67000 shows by then, and 100000 becomes the new `latest`.
      if (t > limit) {
        beyond.push_back(t);
        return false;
      }
      if (latest && t < *latest) return true;
      latest = t;
      return false;
    }
  };
  std::optional<Sampling> sampling;

  // Only an H.264 frame that no other frame refers to may be left undecoded: the others' pictures
  // are the same without it.
  AVDiscard discard_for(const AVPacket& p) {
    // A packet without a time can't be compared, so it is decoded. For one that has passed,
    // AVDISCARD_NONREF leaves the last word to the decoder, which still decodes it if other frames
    // refer to it.
    if (codec->codec_id != AV_CODEC_ID_H264 || p.pts == AV_NOPTS_VALUE) return AVDISCARD_DEFAULT;
    return sampling->passed(av_rescale_q(p.pts - start_pts, tb, micro)) ? AVDISCARD_NONREF
                                                                        : AVDISCARD_DEFAULT;
  }

  AVStream* st() const { return in->streams[stream]; }

  std::expected<void, DecodeError> open_input() {
    int err = 0;
    // A large animation is read from the video it was turned into.
    in = av::open_input(options.converted_animation ? animated::decode_path(path) : path, err);
    if (!in) return std::unexpected(av::ffmpeg_error(err));
    still = still_demuxer(in.get());
    stream = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return std::unexpected(DecodeError{DecodeError::Kind::no_video_stream, 0, {}});
    const AVStream* s = st();
    const AVCodecParameters* par = s->codecpar;
    // Without require_size a stream that states neither width nor height is let through, since its
    // size may become known only on decoding. One that states either is checked.
    if ((options.require_size || par->width || par->height) &&
        !av::size_acceptable(par->width, par->height))
      return std::unexpected(message("picture too large"));
    // A broken time base would make every rescale below meaningless, so microseconds take its
    // place.
    tb = s->time_base.den > 0 && s->time_base.num > 0 ? s->time_base : AVRational{1, 1000000};
    // The stream's own start comes first, then the container's, which is in AV_TIME_BASE units and
    // has to be rescaled. With neither, start_pts stays at zero. It is subtracted from timestamps
    // on the way out and added to seek targets on the way in.
    if (s->start_time != AV_NOPTS_VALUE) {
      start_pts = s->start_time;
    } else if (in->start_time != AV_NOPTS_VALUE) {
      start_pts = av_rescale_q(in->start_time, AV_TIME_BASE_Q, tb);
    }
    AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate
                                                                             : s->r_frame_rate;
    // The interval is the inverse of the rate: 25/1 becomes 1/25 of a second, or 40000 us.
    if (rate.num > 0 && rate.den > 0) frame_interval_us = av_rescale_q(1, av_inv_q(rate), micro);
    has_alpha = av::alpha_tagged(s) || av::alpha_capable(static_cast<AVPixelFormat>(par->format));
    return open_codec();
  }

  std::expected<void, DecodeError> open_codec() {
    const AVStream* s = st();
    const AVCodec* dec = nullptr;
    // The built-in VP8/VP9 decoders drop the alpha side channel; libvpx reads it.
    if (options.keep_alpha && av::alpha_tagged(s)) {
      if (s->codecpar->codec_id == AV_CODEC_ID_VP9)
        dec = avcodec_find_decoder_by_name("libvpx-vp9");
      if (s->codecpar->codec_id == AV_CODEC_ID_VP8) dec = avcodec_find_decoder_by_name("libvpx");
    }
    // Also reached when this FFmpeg has no libvpx decoder built in; the picture then decodes
    // without its alpha.
    if (!dec) dec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!dec) return std::unexpected(av::ffmpeg_error(AVERROR_DECODER_NOT_FOUND));
    if (dec->type != AVMEDIA_TYPE_VIDEO)
      return std::unexpected(av::ffmpeg_error(AVERROR_INVALIDDATA));
    codec.reset(avcodec_alloc_context3(dec));
    if (!codec) return std::unexpected(av::ffmpeg_error(AVERROR(ENOMEM)));
    int err = avcodec_parameters_to_context(codec.get(), s->codecpar);
    if (err < 0) return std::unexpected(av::ffmpeg_error(err));
    codec->pkt_timebase = s->time_base;
    // FFmpeg's frame-threaded picture decoders (animated PNG above all) can wait forever on a
    // damaged file when they are flushed or freed: pictures decode on one thread.
    const AVCodecID id = s->codecpar->codec_id;
    const bool picture = still || id == AV_CODEC_ID_APNG || id == AV_CODEC_ID_PNG ||
                         id == AV_CODEC_ID_GIF || id == AV_CODEC_ID_WEBP;
    // Slice threading with a count of one keeps frame threads from starting at all for pictures.
    codec->thread_count = picture ? 1 : options.threads;
    codec->thread_type = picture ? FF_THREAD_SLICE : FF_THREAD_FRAME;
    if (options.prefer_alpha_formats && s->codecpar->codec_id == AV_CODEC_ID_HEVC)
      codec->get_format = prefer_alpha;
    // This runs again when a seek has to reopen the file, so the format found for the previous
    // context must not linger. The device has to be attached before avcodec_open2, and since that
    // comes after prefer_alpha is set, a device that opens replaces that callback with its own.
    hw_format = AV_PIX_FMT_NONE;
    if (options.hardware_decoding && !picture) attach_hardware(dec);
    err = avcodec_open2(codec.get(), dec, nullptr);
    if (err < 0) return std::unexpected(av::ffmpeg_error(err));
    end_sent = false;
    has_last = false;
    return {};
  }

  // The first of VA-API and Vulkan that the codec can decode on and whose device opens.
  void attach_hardware(const AVCodec* dec) {
    // VA-API is tried first. A type without a matching configuration, or whose device can't be
    // created, is passed over, and when none is left the context is unchanged and decodes in
    // software.
    for (const AVHWDeviceType type : {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VULKAN}) {
      AVPixelFormat surface = AV_PIX_FMT_NONE;
      for (int i = 0; const AVCodecHWConfig* config = avcodec_get_hw_config(dec, i); ++i)
        if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) &&
            config->device_type == type) {
          surface = config->pix_fmt;
          break;
        }
      if (surface == AV_PIX_FMT_NONE) continue;
      AVBufferRef* device = nullptr;
      if (av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0) < 0) continue;
      // Kept from one opening of the codec to the next; it is only the landing place for
      // transfers.
      if (!system) system.reset(av_frame_alloc());
      if (!system) {
        av_buffer_unref(&device);
        return;
      }
      // The codec context takes over this reference and releases it when it is freed, so it is not
      // unreferenced here.
      codec->hw_device_ctx = device;
      codec->opaque = reinterpret_cast<void*>(static_cast<std::intptr_t>(surface));
      codec->get_format = prefer_hardware;
      hw_format = surface;
      return;
    }
  }

  // A frame on the device copied into system memory, in its place.
  std::expected<void, DecodeError> to_system_memory(AVFrame* frame) {
    // The codec may have settled on a software format despite the device, so the frame's own
    // format decides whether a copy is needed.
    if (hw_format == AV_PIX_FMT_NONE || frame->format != hw_format) return {};
    av_frame_unref(system.get());
    int err = av_hwframe_transfer_data(system.get(), frame, 0);
    // The transfer copies pixels only. Timestamps, duration and colour properties have to follow
    // separately, since frame_time and the conversion read them from the frame.
    if (err >= 0) err = av_frame_copy_props(system.get(), frame);
    if (err < 0) {
      av_frame_unref(frame);
      return std::unexpected(av::ffmpeg_error(err));
    }
    av_frame_unref(frame);
    // The caller's frame was emptied just above, as av_frame_move_ref needs, and `system` is left
    // blank for the next transfer.
    av_frame_move_ref(frame, system.get());
    return {};
  }

  // Time from the stream's own start; a frame without a timestamp follows the one before it.
  std::int64_t frame_time(const AVFrame* f) {
    std::int64_t t;
    // Call this once for each frame, in the order the codec gives them, because it moves last_time
    // on. After a frame at 100000 lasting 40000, one without a timestamp gets 140000; the first
    // one after a seek gets 0, as has_last was cleared.
    if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
      t = av_rescale_q(f->best_effort_timestamp - start_pts, tb, micro);
    } else {
      t = has_last ? last_time + last_duration : 0;
    }
    last_duration =
        f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, tb, micro) : frame_interval_us;
    last_time = t;
    has_last = true;
    return t;
  }

  // One frame from the codec into `decoded`: true, false at the end of the stream, or an error.
  std::expected<bool, DecodeError> receive() {
    if (!in || !codec) return std::unexpected(message("the file could not be read again"));
    // Counts unreadable reads in a row; a good packet of this stream sets it back to zero, so
    // damage scattered through a long file does not add up to an error.
    int bad = 0;
    for (;;) {
      // The codec is asked first, because one packet may yield several frames or none. Only when
      // it wants more input is a packet read and sent, and then it is asked again.
      int r = avcodec_receive_frame(codec.get(), decoded.get());
      if (r == 0) {
        ++decoded_count;
        if (auto in_memory = to_system_memory(decoded.get()); !in_memory)
          return std::unexpected(in_memory.error());
        return true;
      }
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) return std::unexpected(av::ffmpeg_error(r));
      // After the end was sent there is nothing more to feed it, so a request for input also
      // counts as the end.
      if (end_sent) return false;
      bool sent = false;
      while (!sent) {
        r = av_read_frame(in.get(), packet.get());
        if (r == AVERROR_INVALIDDATA) {
          if (++bad > max_bad_packets) return std::unexpected(av::ffmpeg_error(r));
          continue;
        }
        if (r < 0) {
          // A file that ends inside unreadable data (cut short, say) is reported, not
          // passed off as a clean end.
          if (bad > 0) return std::unexpected(av::ffmpeg_error(AVERROR_INVALIDDATA));
          // Some demuxers report another error when the data simply runs out; if the file itself
          // is at its end, that counts as a clean end.
          if (r != AVERROR_EOF && !avio_feof(in->pb)) return std::unexpected(av::ffmpeg_error(r));
          // An empty packet puts the codec into draining, so the frames it held back for
          // reordering or threading still come out. The break leaves only the inner loop, and the
          // outer one collects them.
          r = avcodec_send_packet(codec.get(), nullptr);
          if (r < 0 && r != AVERROR_EOF) return std::unexpected(av::ffmpeg_error(r));
          end_sent = true;
          break;
        }
        if (packet->stream_index != stream) {
          av_packet_unref(packet.get());
          continue;
        }
        bad = 0;
        // Has to be set before the packet is sent, as it applies to the decoding of that packet.
        // Without sampling the setting is left alone.
        if (sampling) codec->skip_frame = discard_for(*packet);
        r = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        // With skip_refused_packets a packet the codec rejects is dropped and the next one is
        // read.
        if (r < 0 && r != AVERROR(EAGAIN) && !options.skip_refused_packets)
          return std::unexpected(av::ffmpeg_error(r));
        sent = true;
      }
    }
  }

  std::expected<bool, DecodeError> next_into(DecodedFrame& out) {
    auto got = receive();
    if (!got || !*got) return got;
    const std::int64_t t = frame_time(decoded.get());
    out.set_time_us(t);
    auto ok = converter.convert(decoded.get(), out);
    // Released before the result is looked at, so a failed conversion does not keep the codec's
    // buffer. At the end of the stream `out` has not been touched at all.
    av_frame_unref(decoded.get());
    if (!ok) return std::unexpected(ok.error());
    return true;
  }

  // One frame from the codec into `frame`, as a codec-frame reader asks: the reading that ends,
  // cleanly or not, drains what the codec still holds.
  std::expected<bool, DecodeError> receive_codec(CodecFrame& out) {
    if (!in || !codec) return std::unexpected(message("the file could not be read again"));
    CodecFrame::State& f = out.state();
    if (!f.frame) return std::unexpected(av::ffmpeg_error(AVERROR(ENOMEM)));
    // The previous picture is let go first, so that `out` is empty whenever this returns false or
    // an error.
    av_frame_unref(f.frame.get());
    f.filled = false;
    for (;;) {
      const int got = avcodec_receive_frame(codec.get(), f.frame.get());
      if (got >= 0) {
        ++decoded_count;
        if (auto in_memory = to_system_memory(f.frame.get()); !in_memory)
          return std::unexpected(in_memory.error());
        f.time_us = frame_time(f.frame.get());
        f.filled = true;
        return true;
      }
      // At this point the codec is either finished or has failed, or it asks for input after the
      // end was already sent. The first and last are a plain end, and any other code is an error.
      if (got != AVERROR(EAGAIN) || end_sent) {
        if (got == AVERROR_EOF || got == AVERROR(EAGAIN)) return false;
        return std::unexpected(av::ffmpeg_error(got));
      }
      const int r = av_read_frame(in.get(), packet.get());
      // Any failed read starts the drain here, unreadable data included, where receive() would
      // skip some of it. The cause is put aside so that the frames still in the codec come out
      // first; next_codec_frame reports it afterwards.
      if (r < 0) {
        avcodec_send_packet(codec.get(), nullptr);
        end_sent = true;
        if (r != AVERROR_EOF) read_failure = r;
        continue;
      }
      if (packet->stream_index == stream) {
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN) && !options.skip_refused_packets) {
          av_packet_unref(packet.get());
          return std::unexpected(av::ffmpeg_error(sent));
        }
      }
      av_packet_unref(packet.get());
    }
  }

  void seek_before(std::int64_t t_us) {
    if (!in || !codec) return;
    const std::int64_t ts = start_pts + av_rescale_q(std::max<std::int64_t>(t_us, 0), micro, tb);
    // A file that can't seek by time is read again from its start.
    if (av_seek_frame(in.get(), stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(in.get(), stream, 0, AVSEEK_FLAG_BYTE);
    // Drops frames buffered from the old position and also ends draining, so a codec that had
    // reached the end accepts packets again.
    avcodec_flush_buffers(codec.get());
    end_sent = false;
    has_last = false;
    read_failure = 0;
  }

  std::expected<void, DecodeError> seek(std::int64_t t_us) {
    if (!in || !codec) return std::unexpected(message("the file could not be read again"));
    if (t_us < 0) t_us = 0;
    // Rounding down keeps the target within the tolerance: with a time base of 1/1000, asking for
    // 1000000 us gives 1002000 us and so a target of 1002.
    const std::int64_t target =
        start_pts + av_rescale_q_rnd(t_us + tolerance_us, micro, tb, AV_ROUND_DOWN);
    // First only a point at or before the target will do. If the demuxer has none, the second call
    // accepts a later one, and the caller has to notice that the first frame lies too late.
    int r = avformat_seek_file(in.get(), stream, INT64_MIN, target, target, 0);
    if (r < 0) r = avformat_seek_file(in.get(), stream, INT64_MIN, target, INT64_MAX, 0);
    if (r < 0) {
      // Demuxers that cannot seek (some picture sequences) are read again from the start.
      in.reset();
      // Reopening leaves the reader at the start of the file, from where callers read forward to
      // their time. If it fails, `in` or `codec` can be left null, which is why the reading
      // methods test both first.
      codec.reset();
      auto reopened = open_input();
      if (!reopened) return reopened;
    } else {
      avcodec_flush_buffers(codec.get());
    }
    end_sent = false;
    has_last = false;
    return {};
  }

  std::expected<void, DecodeError> seek_start() {
    if (!in || !codec) return std::unexpected(message("the file could not be read again"));
    // The upper bound is the stream's own start, so no later point is accepted. The older seek
    // call is the second try, and opening the file again the last.
    if (avformat_seek_file(in.get(), stream, INT64_MIN, INT64_MIN, start_pts, 0) < 0 &&
        av_seek_frame(in.get(), stream, start_pts, AVSEEK_FLAG_BACKWARD) < 0) {
      in.reset();
      codec.reset();
      return open_input();
    }
    avcodec_flush_buffers(codec.get());
    end_sent = false;
    has_last = false;
    return {};
  }

  std::optional<std::int64_t> key_point_before(std::int64_t t_us) const {
    if (!in) return std::nullopt;
    // Uses the same tolerance and rounding as seek(), so both aim at the same timestamp. The
    // answer comes from the demuxer's index alone, without moving the position; a stream with no
    // entry there gives none.
    const std::int64_t target =
        start_pts +
        av_rescale_q_rnd(std::max<std::int64_t>(t_us, 0) + tolerance_us, micro, tb, AV_ROUND_DOWN);
    const AVIndexEntry* e =
        avformat_index_get_entry_from_timestamp(st(), target, AVSEEK_FLAG_BACKWARD);
    if (!e) return std::nullopt;
    return av_rescale_q(e->timestamp - start_pts, tb, micro);
  }

  // A frame as the codec gave it, held unconverted, with its time.
  struct Held {
    av::Frame frame{av_frame_alloc()};
    std::int64_t time = 0;
    bool filled = false;
    void clear() {
      // `time` keeps its old value, so it means something only while `filled` is true.
      av_frame_unref(frame.get());
      filled = false;
    }
  };

  // Receives frames until one lies after `limit` (held in `next`) or the stream ends; `shown`
  // is then the last at or before it.
  std::expected<void, DecodeError> read_to(std::int64_t limit, Held& shown, Held& next,
                                           bool& ended) {
    // `next` is left over from the call before. With frames at 0, 33333 and 66667, a limit of
    // 42000 leaves 33333 shown and 66667 next. A limit of 62000 then returns without reading,
    // while one of 72000 makes 66667 the shown frame and reads on for its successor.
    if (next.filled) {
      if (next.time > limit) return {};
      std::swap(shown, next);
      next.clear();
    }
    while (!ended) {
      auto got = receive();
      if (!got) return std::unexpected(got.error());
      if (!*got) {
        ended = true;
        break;
      }
      const std::int64_t t = frame_time(decoded.get());
      Held& into = t <= limit ? shown : next;
      // av_frame_move_ref wants an empty destination. Each frame at or before the limit replaces
      // the one shown so far, so frames merely passed over are never converted.
      av_frame_unref(into.frame.get());
      av_frame_move_ref(into.frame.get(), decoded.get());
      into.time = t;
      into.filled = true;
      if (t > limit) break;
    }
    return {};
  }

  // As frames_at does for one time: the seek lands late, so it seeks again further back, at last
  // from the start. `shown` (else `next`, when every frame lies after t) is then t's frame.
  std::expected<void, DecodeError> seek_for(std::int64_t t, Held& shown, Held& next, bool& ended) {
    for (std::int64_t back : {std::int64_t{0}, std::int64_t{1'000'000}, std::int64_t{-1}}) {
      // The negative value marks the last try, from the start. For t at 5 s the seeks go to 5 s,
      // then 4 s, then the start, each only if the one before gave no frame at or before t.
      const bool last = back < 0;
      auto sought = last ? seek_start() : seek(t - back);
      if (!sought) return sought;
      // Packet times gathered before the seek say nothing about what is read after it, and a stale
      // `latest` could leave a needed frame undecoded.
      sampling->restart(t + tolerance_us);
      shown.clear();
      next.clear();
      ended = false;
      if (auto read = read_to(t + tolerance_us, shown, next, ended); !read) return read;
      // The last try is accepted whatever it found: from the start, an empty `shown` means that no
      // frame lies at or before t.
      if (shown.filled || last) return {};
      if (!next.filled ? t <= 0 : next.time <= 0) return {};
    }
    return {};
  }

  std::expected<std::vector<std::optional<DecodedFrame>>, DecodeError> frames_showing_at(
      std::span<const std::int64_t> times) {
    std::vector<std::optional<DecodedFrame>> out;
    out.reserve(times.size());
    sampling.emplace();
    // Runs on every way out, errors included, so that ordinary reading afterwards decodes all
    // frames again. The codec is tested because a failed reopening can leave it null.
    struct Done {
      State& s;
      ~Done() {
        s.sampling.reset();
        if (s.codec) s.codec->skip_frame = AVDISCARD_DEFAULT;
      }
    } done{*this};
    Held shown, next;
    bool ended = false, placed = false;
    std::int64_t before = 0;
    std::optional<DecodedFrame> answered;  // the last frame answered since the last seek
    for (const std::int64_t asked : times) {
      const std::int64_t t = std::max<std::int64_t>(asked, 0);
      // The furthest time already decoded; a key point at or before it gives no shortcut.
      std::int64_t reached = shown.filled ? shown.time : 0;
      if (next.filled) reached = std::max(reached, next.time);
      const auto key = placed && t >= before ? key_point_before(t) : std::nullopt;
      // Reading on is chosen unless a seek would skip something. With 2 s reached and 9 s asked, a
      // key point at 8 s makes it seek, while one at 1.5 s would only decode the same frames
      // again. Without a known key point it reads on, and a time earlier than the previous one
      // always seeks.
      const bool on = placed && t >= before && (!key || *key <= reached);
      if (on) {
        // Must come before read_to, whose packets are judged against this limit.
        sampling->raise(t + tolerance_us);
        if (auto read = read_to(t + tolerance_us, shown, next, ended); !read)
          return std::unexpected(read.error());
      } else {
        if (auto sought = seek_for(t, shown, next, ended); !sought)
          return std::unexpected(sought.error());
        // Frames without timestamps are timed anew after a seek, so an equal time no longer proves
        // that it is the same frame.
        answered.reset();
      }
      placed = true;
      before = t;
      // When every frame lies after t, the first one is shown instead.
      const Held& frame = shown.filled ? shown : next;
      if (!frame.filled) {
        // An empty entry keeps the results in step with the times asked for.
        out.emplace_back();
        continue;
      }
      // Times closer together than the frames often fall on the same one; it is converted once and
      // the result is given out again.
      if (!answered || answered->time_us() != frame.time) {
        DecodedFrame f;
        f.set_time_us(frame.time);
        if (auto ok = converter.convert(frame.frame.get(), f); !ok)
          return std::unexpected(ok.error());
        answered = std::move(f);
      }
      out.push_back(*answered);
    }
    return out;
  }
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> s) : s_(std::move(s)) {}
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;
VideoDecoder::~VideoDecoder() = default;

std::expected<VideoDecoder, DecodeError> VideoDecoder::open(const std::string& path,
                                                            bool hw_wanted) {
  return open(path, hw_wanted, ReadOptions{});
}

std::expected<VideoDecoder, DecodeError> VideoDecoder::open(const std::string& path, bool hw_wanted,
                                                            const ReadOptions& options) {
  auto s = std::make_unique<State>();
  s->path = path;
  s->options = options;
  s->converter.leave_planar_while(options.planar_kept_while);
  s->hw_wanted = hw_wanted;
  s->packet.reset(av_packet_alloc());
  s->decoded.reset(av_frame_alloc());
  if (!s->packet || !s->decoded) return std::unexpected(av::ffmpeg_error(AVERROR(ENOMEM)));
  auto ok = s->open_input();
  if (!ok) return std::unexpected(ok.error());
  return VideoDecoder(std::move(s));
}

bool VideoDecoder::hardware() const { return s_->hw_format != AV_PIX_FMT_NONE; }
bool VideoDecoder::has_alpha() const { return s_->has_alpha; }
bool VideoDecoder::is_still() const { return s_->still; }
int VideoDecoder::frame_rate_num() const { return s_->st()->avg_frame_rate.num; }
int VideoDecoder::frame_rate_den() const { return s_->st()->avg_frame_rate.den; }
std::uint32_t VideoDecoder::width() const {
  return static_cast<std::uint32_t>(std::max(s_->st()->codecpar->width, 0));
}
std::uint32_t VideoDecoder::height() const {
  return static_cast<std::uint32_t>(std::max(s_->st()->codecpar->height, 0));
}
std::uint64_t VideoDecoder::frames_decoded() const { return s_->decoded_count; }

int VideoDecoder::nominal_rate_num() const {
  const AVStream* st = s_->st();
  // Both this and nominal_rate_den choose by the average rate's numerator, so the two numbers
  // always belong to the same fraction.
  return st->avg_frame_rate.num > 0 ? st->avg_frame_rate.num : st->r_frame_rate.num;
}
int VideoDecoder::nominal_rate_den() const {
  const AVStream* st = s_->st();
  return st->avg_frame_rate.num > 0 ? st->avg_frame_rate.den : st->r_frame_rate.den;
}
std::string VideoDecoder::container() const {
  return s_->in && s_->in->iformat && s_->in->iformat->name ? s_->in->iformat->name : "";
}

std::expected<bool, DecodeError> VideoDecoder::next_codec_frame(CodecFrame& frame) {
  auto got = s_->receive_codec(frame);
  if (got && !*got && s_->read_failure != 0) {
    // Taking the failure clears it, so it is told once; a further call then finds a plain end of
    // stream.
    const int failure = std::exchange(s_->read_failure, 0);
    return std::unexpected(av::ffmpeg_error(failure));
  }
  return got;
}

void VideoDecoder::seek_before(std::int64_t t_us) { s_->seek_before(t_us); }

// The references point into the decoder's current input. They end with the decoder, and also when
// a seek has to open the file again.
const AVFormatContext& DecoderAccess::input(const VideoDecoder& decoder) { return *decoder.s_->in; }
const AVStream& DecoderAccess::stream(const VideoDecoder& decoder) { return *decoder.s_->st(); }

std::optional<std::int64_t> DecoderAccess::key_point_before(const VideoDecoder& decoder,
                                                            std::int64_t t_us) {
  return decoder.s_->key_point_before(t_us);
}

std::expected<std::vector<std::optional<DecodedFrame>>, DecodeError>
DecoderAccess::frames_showing_at(VideoDecoder& decoder,
                                 std::span<const std::int64_t> ascending_us) {
  // A still has one frame for all times, which seek_frame decodes once and keeps, so the sampling
  // pass and its seeks are not needed.
  if (decoder.is_still()) {
    std::vector<std::optional<DecodedFrame>> out;
    for (const std::int64_t t : ascending_us) {
      auto frame = decoder.seek_frame(t);
      if (!frame) return std::unexpected(frame.error());
      out.push_back(std::move(*frame));
    }
    return out;
  }
  return decoder.s_->frames_showing_at(ascending_us);
}

// Lets the caller pass in a frame to be filled again, where next_frame starts from a new one each
// time.
std::expected<bool, DecodeError> VideoDecoder::next_frame_into(DecodedFrame& frame) {
  return s_->next_into(frame);
}

std::expected<std::optional<DecodedFrame>, DecodeError> VideoDecoder::next_frame() {
  DecodedFrame f;
  auto got = s_->next_into(f);
  if (!got) return std::unexpected(got.error());
  if (!*got) return std::optional<DecodedFrame>{};
  return std::optional<DecodedFrame>(std::move(f));
}

std::expected<FramePair, DecodeError> VideoDecoder::frames_at(std::int64_t t_us) {
  State& s = *s_;
  if (s.still) {
    if (!s.still_frame) {
      DecodedFrame f;
      auto got = s.next_into(f);
      if (!got) return std::unexpected(got.error());
      // An empty result is not remembered, so the next call tries to read again.
      if (!*got) return FramePair{};
      s.still_frame = std::move(f);
    }
    return FramePair{s.still_frame, std::nullopt};
  }
  // Seek points are approximate (rounded timestamps, demuxers that land late): when the seek
  // overshoots, seek again further back, at last from the start.
  for (std::int64_t back : {std::int64_t{0}, std::int64_t{1'000'000}, std::int64_t{-1}}) {
    const bool last = back < 0;
    auto sought = last ? s.seek_start() : s.seek(t_us - back);
    if (!sought) return std::unexpected(sought.error());
    std::optional<DecodedFrame> kept;
    DecodedFrame cur;
    bool overshot = false;
    for (;;) {
      auto got = s.next_into(cur);
      if (!got) return std::unexpected(got.error());
      if (!*got) {
        // The stream ended before any frame came out. Unless this was the try from the start or t
        // is not above zero, the seek is taken to have landed too late.
        if (!kept && !last && t_us > 0) overshot = true;
        if (overshot) break;
        return FramePair{std::move(kept), std::nullopt};
      }
      if (cur.time_us() <= t_us + tolerance_us) {
        if (kept) {
          // Swapping gives the older frame back to `cur`, so its storage can take the next picture
          // while reading forward to t.
          std::swap(*kept, cur);
        } else {
          kept = std::move(cur);
          cur = DecodedFrame{};
        }
        continue;
      }
      // The second frame has already been taken from the codec, so a next_frame after this
      // continues with the one behind it.
      if (kept) return FramePair{std::move(kept), std::move(cur)};
      // The first frame read already lies past t. For t at 1 s and a first frame at 1.2 s, the
      // seek to 1 s overshot; the next goes to 0 s and the last to the start. A first frame at or
      // before zero is taken as the stream's beginning, and no further try is made.
      if (!last && cur.time_us() > 0 && t_us + tolerance_us >= 0) {
        overshot = true;
        break;
      }
      // Every frame lies after t: the first one shows, and the pair still names its successor.
      DecodedFrame next;
      auto more = s.next_into(next);
      if (!more) return std::unexpected(more.error());
      return FramePair{std::move(cur),
                       *more ? std::optional<DecodedFrame>(std::move(next)) : std::nullopt};
    }
  }
  return FramePair{};
}

std::expected<std::optional<DecodedFrame>, DecodeError> VideoDecoder::seek_frame(
    std::int64_t t_us) {
  auto pair = frames_at(t_us);
  if (!pair) return std::unexpected(pair.error());
  return std::move(pair->first);
}

}  // namespace qm_engine::decode
