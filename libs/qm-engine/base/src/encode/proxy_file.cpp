#include "qm/engine/encode/proxy_file.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <variant>

extern "C" {
#include <libavutil/opt.h>
}

#include "decode/av_util.hpp"
#include "decode/codec_frame.hpp"
#include "encode/channel.hpp"
#include "encode/hardware_frames.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/encode/proxy_stages.hpp"

namespace qm_engine::encode {

namespace {

namespace av = decode::av;
namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kEncoders = {"h264_vaapi", "h264_nvenc", "h264_vulkan", "libvpx-vp9"};
constexpr std::size_t kInFlight = 4;

struct OutputFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

std::string ffmpeg_text(int rc) { return "ffmpeg: " + av::error_text(rc); }

std::string decode_text(const decode::DecodeError& e) {
  if (e.kind == decode::DecodeError::Kind::no_video_stream) return "decode: no video stream";
  if (e.kind == decode::DecodeError::Kind::ffmpeg) return "decode: " + av::error_text(e.av_code);
  return "decode: " + e.text();
}

// Removes the output unless the copy was finished.
struct OutputGuard {
  fs::path path;
  bool done = false;
  ~OutputGuard() {
    if (done) return;
    std::error_code ec;
    fs::remove(path, ec);
  }
};

void name_thread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

// One decoded frame, or how reading ended.
struct ReadEnd {
  std::optional<std::string> error;  // none: the source ended
};
using Read = std::variant<decode::CodecFrame, ReadEnd>;
// One frame at the proxy's size (NV12), with its time in µs.
struct Shrunk {
  av::Frame frame;
  std::int64_t time_us = 0;
};
using Shrink = std::variant<Shrunk, ReadEnd>;

std::uint32_t even_side(double v) {
  const auto rounded = static_cast<std::int64_t>(std::lround(v / 2.0)) * 2;
  return static_cast<std::uint32_t>(std::max<std::int64_t>(rounded, 2));
}

struct OpenedEncoder {
  av::Codec codec;
  std::string name;
  std::optional<HardwareFrames> hardware;
};

std::optional<OpenedEncoder> open_encoder(std::uint32_t w, std::uint32_t h, std::uint32_t fps, bool global_header) {
  for (const std::string_view name : kEncoders) {
    const AVCodec* codec = avcodec_find_encoder_by_name(std::string(name).c_str());
    if (!codec) continue;
    OpenedEncoder e{av::Codec(avcodec_alloc_context3(codec)), std::string(name), std::nullopt};
    if (!e.codec) continue;
    AVCodecContext* c = e.codec.get();
    c->width = static_cast<int>(w);
    c->height = static_cast<int>(h);
    c->time_base = AVRational{1, 1'000'000};
    c->framerate = AVRational{static_cast<int>(fps), 1};
    // A key picture every second keeps scrubbing cheap.
    c->gop_size = static_cast<int>(fps);
    if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const AVHWDeviceType device = name == "h264_vaapi"    ? AV_HWDEVICE_TYPE_VAAPI
                                  : name == "h264_vulkan" ? AV_HWDEVICE_TYPE_VULKAN
                                                          : AV_HWDEVICE_TYPE_NONE;
    if (device != AV_HWDEVICE_TYPE_NONE) {
      auto frames = HardwareFrames::create(device, w, h);
      if (!frames) continue;
      c->pix_fmt = frames->pixel_format();
      c->hw_frames_ctx = av_buffer_ref(frames->frames_context());
      e.hardware = std::move(*frames);
    } else if (name == "libvpx-vp9") {
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      av_opt_set(c->priv_data, "deadline", "realtime", 0);
      av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
      av_opt_set_int(c->priv_data, "row-mt", 1, 0);
      av_opt_set_int(c->priv_data, "crf", 34, 0);
      c->bit_rate = 0;
    } else {
      c->pix_fmt = AV_PIX_FMT_NV12;
    }
    if (avcodec_open2(c, codec, nullptr) >= 0) return e;
  }
  return std::nullopt;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> proxy_size(std::uint32_t width, std::uint32_t height) {
  const double w = width == 0 ? 1.0 : width, h = height == 0 ? 1.0 : height;
  const double s = std::min({1280.0 / std::max(w, h), 720.0 / std::min(w, h), 1.0});
  return {even_side(s * width), even_side(s * height)};
}

std::uint32_t proxy_frame_rate(int num, int den) {
  if (num <= 0 || den <= 0) return 30;
  return static_cast<std::uint32_t>(std::clamp<long>(std::lround(static_cast<double>(num) / den), 1, 240));
}

std::optional<std::int64_t> proxy_length_us(const fs::path& proxy) {
  auto info = probe::probe_media_streams(proxy.string());
  if (!info || !info->duration_us) return std::nullopt;
  return *info->duration_us;
}

std::expected<void, std::string> write_proxy(const fs::path& source, const fs::path& output, bool hardware_decoding,
                                             const std::function<void(double)>& progress,
                                             const std::function<bool()>& keep_going) {
  // Only the file itself (a playlist can't make FFmpeg read other paths), read as it is coded.
  decode::ReadOptions options;
  options.threads = 1;
  options.converted_animation = false;
  options.keep_alpha = false;
  options.prefer_alpha_formats = false;
  // A damaged packet (a file cut off) is passed over: what can be read makes the proxy, and the
  // job's length check decides what a short one is worth.
  options.skip_refused_packets = true;
  auto opened = decode::VideoDecoder::open(source.string(), hardware_decoding, options);
  if (!opened) return std::unexpected(decode_text(opened.error()));
  auto decoder = std::make_shared<decode::VideoDecoder>(std::move(*opened));
  const AVStream* ist = &decode::DecoderAccess::stream(*decoder);
  const AVFormatContext* in = &decode::DecoderAccess::input(*decoder);
  const double duration_us = ist->duration > 0 ? static_cast<double>(ist->duration) * av_q2d(ist->time_base) * 1e6
                             : in->duration > 0 ? static_cast<double>(in->duration)
                                                : 0.0;
  const std::uint32_t fps = proxy_frame_rate(ist->avg_frame_rate.num, ist->avg_frame_rate.den);

  // The reader: the source's frames in order, then how it ended.
  auto [read_out, read_in] = Channel<Read>::make(kInFlight);
  std::jthread reader([decoder, out = std::move(read_out)]() mutable {
    name_thread("qm-proxy-read");
    for (;;) {
      decode::CodecFrame frame;
      auto got = decoder->next_codec_frame(frame);
      if (!got) {
        out.send(ReadEnd{decode_text(got.error())});
        return;
      }
      if (!*got) {
        out.send(ReadEnd{});
        return;
      }
      if (!out.send(std::move(frame))) return;
    }
  });

  auto first = read_in.receive();
  if (!first) return std::unexpected("cancelled");
  if (auto* end = std::get_if<ReadEnd>(&*first)) return std::unexpected(end->error.value_or("decode: no video stream"));
  const auto& first_frame = std::get<decode::CodecFrame>(*first);
  const auto [ow, oh] = proxy_size(static_cast<std::uint32_t>(first_frame.width()),
                                   static_cast<std::uint32_t>(first_frame.height()));

  // The scaler: every frame at the proxy's size.
  auto [shrink_out, shrink_in] = Channel<Shrink>::make(kInFlight);
  std::jthread scaler([first = std::move(*first), in = std::move(read_in), out = std::move(shrink_out), ow, oh]() mutable {
    name_thread("qm-proxy-shrink");
    av::Scaler sws;
    std::optional<Read> next = std::move(first);
    while (next) {
      if (auto* end = std::get_if<ReadEnd>(&*next)) {
        out.send(*end);
        return;
      }
      const AVFrame* f = &decode::av_frame_of(std::get<decode::CodecFrame>(*next));
      if (!sws)
        sws.reset(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), static_cast<int>(ow),
                                 static_cast<int>(oh), AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr));
      av::Frame scaled(av_frame_alloc());
      if (!sws || !scaled) {
        out.send(ReadEnd{"decode: the footage can't be scaled"});
        return;
      }
      scaled->format = AV_PIX_FMT_NV12;
      scaled->width = static_cast<int>(ow);
      scaled->height = static_cast<int>(oh);
      if (av_frame_get_buffer(scaled.get(), 32) < 0) {
        out.send(ReadEnd{"decode: out of memory"});
        return;
      }
      sws_scale(sws.get(), f->data, f->linesize, 0, f->height, scaled->data, scaled->linesize);
      const std::int64_t t = std::get<decode::CodecFrame>(*next).time_us();
      if (!out.send(Shrunk{std::move(scaled), t})) return;
      next = in.receive();
    }
  });

  // However the copy ends, the scaler is let go before it is waited for (and with it the reader).
  struct LetGo {
    Channel<Shrink>::Receiver& in;
    ~LetGo() { in.close(); }
  } let_go{shrink_in};

  OutputGuard guard{output};
  AVFormatContext* raw_out = nullptr;
  if (int rc = avformat_alloc_output_context2(&raw_out, nullptr, "mp4", output.c_str()); rc < 0)
    return std::unexpected(ffmpeg_text(rc));
  std::unique_ptr<AVFormatContext, OutputFree> out(raw_out);
  auto encoder = open_encoder(ow, oh, fps, (out->oformat->flags & AVFMT_GLOBALHEADER) != 0);
  if (!encoder) return std::unexpected("no H.264 encoder");
  AVCodecContext* enc = encoder->codec.get();
  AVStream* ost = avformat_new_stream(out.get(), nullptr);
  if (!ost) return std::unexpected(ffmpeg_text(AVERROR(ENOMEM)));
  avcodec_parameters_from_context(ost->codecpar, enc);
  ost->time_base = AVRational{1, 1'000'000};
  // The footage's rotation goes along, so the proxy shows upright exactly as the footage does.
  proxy::copy_display_matrix(*in, *out);
  if (int rc = avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE); rc < 0) return std::unexpected(ffmpeg_text(rc));
  AVDictionary* header = nullptr;
  av_dict_set(&header, "movflags", "+faststart", 0);
  const int wrote_header = avformat_write_header(out.get(), &header);
  av_dict_free(&header);
  if (wrote_header < 0) return std::unexpected(ffmpeg_text(wrote_header));

  av::Packet packet(av_packet_alloc());
  const auto drain = [&]() -> std::expected<void, std::string> {
    for (;;) {
      const int rc = avcodec_receive_packet(enc, packet.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return std::unexpected(ffmpeg_text(rc));
      packet->stream_index = 0;
      av_packet_rescale_ts(packet.get(), AVRational{1, 1'000'000}, ost->time_base);
      if (int w = av_interleaved_write_frame(out.get(), packet.get()); w < 0) return std::unexpected(ffmpeg_text(w));
    }
  };
  // VP9 takes planar 4:2:0: the same size, point-sampled.
  av::Scaler planar;
  av::Frame converted;
  if (encoder->name == "libvpx-vp9") {
    planar.reset(sws_getContext(static_cast<int>(ow), static_cast<int>(oh), AV_PIX_FMT_NV12, static_cast<int>(ow),
                                static_cast<int>(oh), AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    converted.reset(av_frame_alloc());
    if (!planar || !converted) return std::unexpected(ffmpeg_text(AVERROR(ENOMEM)));
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = static_cast<int>(ow);
    converted->height = static_cast<int>(oh);
    if (int rc = av_frame_get_buffer(converted.get(), 32); rc < 0) return std::unexpected(ffmpeg_text(rc));
  }
  for (;;) {
    auto next = shrink_in.receive();
    if (!next) return std::unexpected("cancelled");
    if (auto* end = std::get_if<ReadEnd>(&*next)) {
      if (end->error) return std::unexpected(*end->error);
      break;
    }
    if (keep_going && !keep_going()) return std::unexpected("cancelled");
    auto& shrunk = std::get<Shrunk>(*next);
    AVFrame* frame = shrunk.frame.get();
    frame->pts = shrunk.time_us;
    if (encoder->hardware) {
      auto uploaded = encoder->hardware->upload(*frame);
      if (!uploaded) return std::unexpected("ffmpeg: " + to_text(uploaded.error()));
      frame = *uploaded;
    } else if (planar) {
      if (int rc = av_frame_make_writable(converted.get()); rc < 0) return std::unexpected(ffmpeg_text(rc));
      sws_scale(planar.get(), frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize);
      converted->pts = shrunk.time_us;
      frame = converted.get();
    }
    if (int rc = avcodec_send_frame(enc, frame); rc < 0) return std::unexpected(ffmpeg_text(rc));
    if (auto ok = drain(); !ok) return std::unexpected(ok.error());
    // Called for every frame: a watcher takes the calls as the sign that frames still come.
    if (progress)
      progress(std::clamp(static_cast<double>(shrunk.time_us) / std::max(duration_us, 1.0), 0.0, 1.0));
  }
  avcodec_send_frame(enc, nullptr);
  if (auto ok = drain(); !ok) return std::unexpected(ok.error());
  if (int rc = av_write_trailer(out.get()); rc < 0) return std::unexpected(ffmpeg_text(rc));
  avio_closep(&out->pb);
  guard.done = true;
  if (progress) progress(1.0);
  return {};
}

}  // namespace qm_engine::encode
