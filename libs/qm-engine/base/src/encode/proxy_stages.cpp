/*
 * Decodes a video to timed NV12 frames, scales them, opens an encoder for them, and judges whether
 * a written proxy is long enough. The stages are joined by callbacks: decode_source pushes frames
 * into a sink, while scale_frames pulls from a source and pushes into a sink. A sink that returns
 * false stops its stage, which then reports success, so the side that stopped it has to know why.
 * Frame times stay in microseconds throughout.
 */
#include "qm/engine/encode/proxy_stages.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "decode/av_util.hpp"
#include "encode/encoder_open_lock.hpp"
#include "encode/hardware_frames.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::proxy {

namespace fs = std::filesystem;
namespace av = decode::av;

void FrameFree::operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }

std::string to_text(const EngineError& error) {
  if (const auto* f = std::get_if<Ffmpeg>(&error)) return "ffmpeg: " + av::error_text(f->code);
  if (const auto* d = std::get_if<Decode>(&error)) return "decode: " + d->error.text();
  if (std::holds_alternative<NoH264Encoder>(error)) return "no H.264 encoder";
  const auto& s = std::get<ProxyShort>(error);
  return fmt::format("the proxy covers only {:.1f}s of {:.1f}s", s.covered_s, s.total_s);
}

namespace {

std::unexpected<EngineError> ffmpeg(int code) { return std::unexpected<EngineError>(Ffmpeg{code}); }

std::unexpected<EngineError> decode_failure(decode::DecodeError e) {
  return std::unexpected<EngineError>(Decode{std::move(e)});
}

// The source itself as it is coded: no video made from an animation in its place, no decoder
// picked for alpha, one decoding thread; a packet the codec refuses (a damaged file) is passed
// over, so what can be read makes the proxy and the length check judges a short one.
decode::ReadOptions source_reading() {
  decode::ReadOptions options;
  options.threads = 1;
  options.converted_animation = false;
  options.keep_alpha = false;
  options.prefer_alpha_formats = false;
  options.skip_refused_packets = true;
  return options;
}

bool ends_with(std::string_view s, std::string_view end) { return s.ends_with(end); }

// A new NV12 frame holding the decoded frame's planes, row by row.
std::expected<FramePtr, EngineError> nv12_copy(const decode::DecodedFrame& f) {
  FramePtr out(av_frame_alloc());
  if (!out) return ffmpeg(AVERROR(ENOMEM));
  out->format = AV_PIX_FMT_NV12;
  out->width = int(f.width());
  out->height = int(f.height());
  if (const int rc = av_frame_get_buffer(out.get(), 32); rc < 0) return ffmpeg(rc);
  const auto luma = f.luma(), chroma = f.chroma();
  for (std::uint32_t y = 0; y < f.height(); ++y)
    std::memcpy(out->data[0] + std::ptrdiff_t(y) * out->linesize[0],
                luma.data() + y * f.luma_stride(), f.width());
  // Half as many rows as luma but just as many bytes in each: width / 2 pairs of two bytes.
  for (std::uint32_t y = 0; y < f.height() / 2; ++y)
    std::memcpy(out->data[1] + std::ptrdiff_t(y) * out->linesize[1],
                chroma.data() + y * f.chroma_stride(), f.width());
  return out;
}

}  // namespace

// The average frame rate as a whole number from 1 to 240: 30000/1001 is 29.97 and gives 30, while
// 1/5 rounds to 0 and is raised to 1. None when the file can't be opened, has no video stream or
// states no usable rate.
std::optional<std::uint32_t> source_fps(const fs::path& path) {
  int err = 0;
  const av::Input in = av::open_input(path.string(), err);
  if (!in) return std::nullopt;
  const int stream = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return std::nullopt;
  const AVRational r = in->streams[stream]->avg_frame_rate;
  if (r.num <= 0 || r.den <= 0) return std::nullopt;
  const double fps = std::round(double(r.num) / double(r.den));  // halves away from zero
  return std::uint32_t(std::clamp(fps, 1.0, 240.0));
}

struct ProxyEncoder::State {
  av::Codec codec;
  std::optional<encode::HardwareFrames> hardware;
};

ProxyEncoder::ProxyEncoder(std::unique_ptr<State> s) : s_(std::move(s)) {}
ProxyEncoder::ProxyEncoder(ProxyEncoder&&) noexcept = default;
ProxyEncoder& ProxyEncoder::operator=(ProxyEncoder&&) noexcept = default;
ProxyEncoder::~ProxyEncoder() = default;
AVCodecContext* ProxyEncoder::context() const { return s_ ? s_->codec.get() : nullptr; }
bool ProxyEncoder::hardware() const { return s_ && s_->hardware; }

std::expected<AVFrame*, EngineError> ProxyEncoder::upload_hardware_frame(const AVFrame& frame) {
  if (!hardware()) return ffmpeg(AVERROR(EINVAL));
  auto uploaded = s_->hardware->upload(frame);
  if (uploaded) return *uploaded;
  const auto* f = std::get_if<encode::Ffmpeg>(&uploaded.error());
  return ffmpeg(f ? f->code : AVERROR_UNKNOWN);
}

std::expected<ProxyEncoder, EngineError> open_encoder(const std::string& name, std::uint32_t width,
                                                      std::uint32_t height, std::uint32_t fps,
                                                      bool global_header) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) return std::unexpected<EngineError>(NoH264Encoder{});
  auto s = std::make_unique<ProxyEncoder::State>();
  // The name's suffix picks the device. When its frames can't be set up, the error is the same as
  // for an unknown encoder name, so a caller sees both as an encoder that isn't there.
  const bool vaapi = ends_with(name, "_vaapi"), vulkan = ends_with(name, "_vulkan");
  if (vaapi || vulkan) {
    auto hw = encode::HardwareFrames::create(
        vaapi ? AV_HWDEVICE_TYPE_VAAPI : AV_HWDEVICE_TYPE_VULKAN, width, height);
    if (!hw) return std::unexpected<EngineError>(NoH264Encoder{});
    s->hardware = std::move(*hw);
  }
  s->codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = s->codec.get();
  if (!c) return ffmpeg(AVERROR(ENOMEM));
  c->width = int(width);
  c->height = int(height);
  if (s->hardware) {
    c->pix_fmt = s->hardware->pixel_format();
    c->sw_pix_fmt = AV_PIX_FMT_NV12;
    c->hw_frames_ctx = av_buffer_ref(s->hardware->frames_context());
    if (!c->hw_frames_ctx) return ffmpeg(AVERROR(ENOMEM));
  } else {
    // scale_frames makes NV12, so its frames don't fit a libvpx-vp9 context as they are: that one
    // expects Cb and Cr in separate planes.
    c->pix_fmt = name == "libvpx-vp9" ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
  }
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  // Microseconds, so a TimedFrame's time can serve as its pts unchanged and uneven frame spacing
  // is kept; fps only feeds the nominal rate and the key frame distance.
  c->time_base = AVRational{1, 1'000'000};
  c->framerate = AVRational{int(fps), 1};
  c->bit_rate = 4'000'000;
  // A key frame about every half second: 30 fps gives 15. At 1 fps the division gives 0, which is
  // raised to 1.
  c->gop_size = int(std::max<std::uint32_t>(fps / 2, 1));
  c->max_b_frames = 0;
  if (global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (ends_with(name, "_nvenc")) av_dict_set(&options, "preset", "p1", 0);
  if (name == "libvpx-vp9") {
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "row-mt", "1", 0);
    // No frames held ahead: real time draws nothing from them.
    av_dict_set(&options, "lag-in-frames", "0", 0);
  }
  int rc = 0;
  {
    // The same lock open_codec takes for VideoEncoder, so encoders opened by either path open one
    // at a time; it covers the open alone.
    std::lock_guard lock(encode::encoder_open_lock());
    rc = avcodec_open2(c, codec, &options);
  }
  av_dict_free(&options);
  if (rc < 0) return ffmpeg(rc);  // the hardware part goes with `s`
  return ProxyEncoder(std::move(s));
}

// Carries the source's display matrix (its rotation or flip) to the first output stream, since
// scale_frames doesn't turn the pixels. Call it once that stream exists and before the header is
// written, or the muxer won't see it.
void copy_display_matrix(const AVFormatContext& input, AVFormatContext& output) {
  const int stream = av_find_best_stream(const_cast<AVFormatContext*>(&input), AVMEDIA_TYPE_VIDEO,
                                         -1, -1, nullptr, 0);
  if (stream < 0 || output.nb_streams < 1) return;
  std::size_t size = 0;
  const std::uint8_t* matrix =
      av_stream_get_side_data(input.streams[stream], AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix || size == 0) return;
  if (std::uint8_t* copy =
          av_stream_new_side_data(output.streams[0], AV_PKT_DATA_DISPLAYMATRIX, size))
    std::memcpy(copy, matrix, size);
}

std::expected<void, EngineError> decode_source(const fs::path& path, bool hardware,
                                               const SendFrame& sink) {
  const decode::ReadOptions options = source_reading();
  decode::ReadOptions on_device = options;
  on_device.hardware_decoding = hardware;
  auto decoder = decode::VideoDecoder::open(path.string(), hardware, on_device);
  if (!decoder) return decode_failure(decoder.error());
  if (hardware && !decoder->hardware())
    std::fprintf(
        stderr,
        "[proxy] %s: hardware decoding is unavailable (no VA-API or Vulkan decoder opened); "
        "decoding in software\n",
        path.c_str());
  auto first = decoder->next_frame();
  // Nothing has been sent yet, so a hardware decoder that fails on its first frame is replaced by
  // a software one reading from the start, with no seek.
  if (!first && decoder->hardware()) {
    decoder = decode::VideoDecoder::open(path.string(), false, options);
    if (!decoder) return decode_failure(decoder.error());
    first = decoder->next_frame();
  }
  if (!first) return decode_failure(first.error());
  if (!*first)
    return decode_failure(decode::DecodeError{decode::DecodeError::Kind::no_video_stream, 0, {}});
  std::optional<decode::DecodedFrame> frame = std::move(*first);
  // The frame a resumed decoder found after the one it stands on, taken before reading on.
  std::optional<decode::DecodedFrame> after;
  // The lowest value, so a first frame at a zero or negative time still passes the check below.
  std::int64_t last_sent = std::numeric_limits<std::int64_t>::min();
  while (frame) {
    // Times sent strictly rise: a frame whose time repeats or goes back is dropped before its
    // planes are copied.
    if (frame->time_us() > last_sent) {
      auto copy = nv12_copy(*frame);
      if (!copy) return std::unexpected(copy.error());
      const std::int64_t t = frame->time_us();
      if (!sink(TimedFrame{std::move(*copy), t})) return {};
      last_sent = t;
    }
    if (after) {
      frame = std::exchange(after, std::nullopt);
      continue;
    }
    auto next = decoder->next_frame();
    if (next) {
      frame = std::move(*next);
      continue;
    }
    // The decoder that takes over below is a software one, so a second failure ends the stage
    // here.
    if (!decoder->hardware()) return decode_failure(next.error());
    // The hardware decoder failed: software goes on from just after the last frame sent (the
    // frame showing then is that one, which the time check drops, and the one after it).
    decoder = decode::VideoDecoder::open(path.string(), false, options);
    if (!decoder) return decode_failure(decoder.error());
    // With the last frame sent at 40000 and the next at 80000, asking for 40001 gives the frame of
    // 40000 as `first`, which is dropped above, and that of 80000 as `second`.
    auto resumed = decoder->frames_at(last_sent + 1);
    if (!resumed) return decode_failure(resumed.error());
    frame = std::move(resumed->first);
    after = std::move(resumed->second);
  }
  return {};
}

// Pulls until the source gives none and sends each picture on at its own time, stretched to
// exactly width by height: keeping the proportions is up to the caller.
std::expected<void, EngineError> scale_frames(const ReceiveFrame& source, const SendFrame& sink,
                                              std::uint32_t width, std::uint32_t height) {
  av::Scaler scaler;
  int from_format = AV_PIX_FMT_NONE, from_w = 0, from_h = 0;
  while (auto in = source()) {
    const AVFrame* f = in->frame.get();
    if (!f) continue;
    // A scaler is tied to one input size and format, known only from the first frame on, so it is
    // made late and made again when a frame differs.
    if (!scaler || f->format != from_format || f->width != from_w || f->height != from_h) {
      scaler.reset(sws_getContext(f->width, f->height, AVPixelFormat(f->format), int(width),
                                  int(height), AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr));
      if (!scaler) return ffmpeg(AVERROR(EINVAL));
      from_format = f->format, from_w = f->width, from_h = f->height;
    }
    FramePtr out(av_frame_alloc());
    if (!out) return ffmpeg(AVERROR(ENOMEM));
    out->format = AV_PIX_FMT_NV12;
    out->width = int(width);
    out->height = int(height);
    if (const int rc = av_frame_get_buffer(out.get(), 32); rc < 0) return ffmpeg(rc);
    if (const int rc =
            sws_scale(scaler.get(), f->data, f->linesize, 0, f->height, out->data, out->linesize);
        rc < 0)
      return ffmpeg(rc);
    if (!sink(TimedFrame{std::move(out), in->t_us})) return {};
  }
  return {};
}

// Beside the proxy with the extension swapped: clip.mp4 gives clip.whole.
fs::path whole_marker_path(const fs::path& proxy) {
  fs::path marker = proxy;
  marker.replace_extension("whole");
  return marker;
}

// Up to a second short is accepted: with 10 s expected, 9.0 s passes and 8.9 s gives ProxyShort.
// Only a measured shortfall is an error: with no expected length, or a proxy whose duration can't
// be read, the check passes.
std::expected<void, EngineError> check_covers(const fs::path& proxy, std::int64_t expected_us) {
  if (expected_us <= 0) return {};
  const auto probed = probe::probe_media(proxy.string());
  if (!probed || !probed->duration) return {};
  const std::int64_t d = probed->duration->us;
  if (d < expected_us - 1'000'000)
    return std::unexpected<EngineError>(
        ProxyShort{float(double(d) / 1e6), float(double(expected_us) / 1e6)});
  return {};
}

// The marker settles it without probing. The error_code overload keeps a file system error from
// throwing; it counts as no marker. Without an expected length 0 is passed, which check_covers
// accepts, so the answer is then true.
bool is_whole(const fs::path& proxy, std::optional<std::int64_t> expected_us) {
  std::error_code ec;
  if (fs::exists(whole_marker_path(proxy), ec)) return true;
  return check_covers(proxy, expected_us.value_or(0)).has_value();
}

}  // namespace qm_engine::proxy
