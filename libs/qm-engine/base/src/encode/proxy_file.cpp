#include "qm/engine/encode/proxy_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "decode/av_util.hpp"
#include "decode/codec_frame.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/encode/proxy_stages.hpp"

namespace qm_engine::encode {

namespace {

namespace av = decode::av;

struct OutputFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

std::string av_text(const char* what, int rc) { return std::string(what) + ": " + av::error_text(rc); }

std::uint32_t even(double v) { return std::max<std::uint32_t>(2, static_cast<std::uint32_t>(std::lround(v)) & ~1u); }

// Removes the temporary file unless the job got as far as renaming it.
struct PartGuard {
  std::filesystem::path path;
  bool done = false;
  ~PartGuard() {
    if (done) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

std::string open_failure(const decode::DecodeError& e) {
  if (e.kind == decode::DecodeError::Kind::no_video_stream)
    return av_text("no video to copy", AVERROR_STREAM_NOT_FOUND);
  if (e.kind != decode::DecodeError::Kind::ffmpeg) return "can't open the footage: " + e.text();
  if (e.av_code == AVERROR_DECODER_NOT_FOUND) return av_text("no video to copy", e.av_code);
  return av_text("can't open the footage", e.av_code);
}

}  // namespace

std::expected<ProxyOutcome, std::string> write_proxy(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     const std::function<void(double)>& progress,
                                                     const std::function<bool()>& keep_going) {
  // Only the file itself (a playlist can't make FFmpeg read other paths), read as it is coded.
  decode::ReadOptions options;
  options.threads = 1;
  options.converted_animation = false;
  options.keep_alpha = false;
  options.prefer_alpha_formats = false;
  auto decoder = decode::VideoDecoder::open(source.string(), false, options);
  if (!decoder) return std::unexpected(open_failure(decoder.error()));
  const AVFormatContext* in = &decode::DecoderAccess::input(*decoder);
  const AVStream* ist = &decode::DecoderAccess::stream(*decoder);
  const int w = ist->codecpar->width, h = ist->codecpar->height;
  if (w <= 1280 && h <= 720) return ProxyOutcome::NotNeeded;
  const double k = std::min(1280.0 / w, 720.0 / h);
  const std::uint32_t ow = even(w * k), oh = even(h * k);

  PartGuard part{destination.string() + ".part"};
  AVFormatContext* raw_out = nullptr;
  if (int rc = avformat_alloc_output_context2(&raw_out, nullptr, "mp4", part.path.c_str()); rc < 0)
    return std::unexpected(av_text("can't make the proxy file", rc));
  std::unique_ptr<AVFormatContext, OutputFree> out(raw_out);

  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!encoder) return std::unexpected("no JPEG encoder");
  av::Codec enc(avcodec_alloc_context3(encoder));
  AVRational rate = ist->avg_frame_rate.num > 0 ? ist->avg_frame_rate : AVRational{30, 1};
  enc->width = static_cast<int>(ow);
  enc->height = static_cast<int>(oh);
  enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
  enc->time_base = ist->time_base.num > 0 ? ist->time_base : av_inv_q(rate);
  enc->framerate = rate;
  enc->flags |= AV_CODEC_FLAG_QSCALE;
  enc->global_quality = FF_QP2LAMBDA * 4;
  if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (int rc = avcodec_open2(enc.get(), encoder, nullptr); rc < 0)
    return std::unexpected(av_text("can't open the JPEG encoder", rc));
  AVStream* ost = avformat_new_stream(out.get(), nullptr);
  if (!ost) return std::unexpected("out of memory");
  avcodec_parameters_from_context(ost->codecpar, enc.get());
  ost->time_base = enc->time_base;
  // The footage's rotation goes along, so the proxy shows upright exactly as the footage does.
  proxy::copy_display_matrix(*in, *out);

  if (int rc = avio_open(&out->pb, part.path.c_str(), AVIO_FLAG_WRITE); rc < 0)
    return std::unexpected(av_text("can't write the proxy file", rc));
  if (int rc = avformat_write_header(out.get(), nullptr); rc < 0)
    return std::unexpected(av_text("can't write the proxy file", rc));

  av::Packet encoded(av_packet_alloc());
  av::Frame scaled(av_frame_alloc());
  scaled->format = AV_PIX_FMT_YUVJ420P;
  scaled->width = static_cast<int>(ow);
  scaled->height = static_cast<int>(oh);
  if (av_frame_get_buffer(scaled.get(), 32) < 0) return std::unexpected("out of memory");
  av::Scaler scaler;
  const double duration = ist->duration > 0 ? static_cast<double>(ist->duration) * av_q2d(ist->time_base)
                          : in->duration > 0 ? static_cast<double>(in->duration) / AV_TIME_BASE
                                             : 0.0;

  const auto drain = [&]() -> std::expected<void, std::string> {
    for (;;) {
      const int rc = avcodec_receive_packet(enc.get(), encoded.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return std::unexpected(av_text("JPEG encoding failed", rc));
      av_packet_rescale_ts(encoded.get(), enc->time_base, ost->time_base);
      encoded->stream_index = ost->index;
      if (int w2 = av_interleaved_write_frame(out.get(), encoded.get()); w2 < 0)
        return std::unexpected(av_text("can't write the proxy file", w2));
    }
  };
  decode::CodecFrame codec_frame;
  for (;;) {
    auto got = decoder->next_codec_frame(codec_frame);
    if (!got) {
      const decode::DecodeError& e = got.error();
      if (e.kind == decode::DecodeError::Kind::ffmpeg) return std::unexpected(av_text("decoding failed", e.av_code));
      return std::unexpected("decoding failed: " + e.text());
    }
    if (!*got) break;
    if (!keep_going()) return ProxyOutcome::Cancelled;
    const AVFrame* frame = &decode::av_frame_of(codec_frame);
    if (!scaler)
      scaler.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  static_cast<int>(ow), static_cast<int>(oh), AV_PIX_FMT_YUVJ420P,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) return std::unexpected("can't scale the footage");
    if (av_frame_make_writable(scaled.get()) < 0) return std::unexpected("out of memory");
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize);
    scaled->pts = av_rescale_q(frame->best_effort_timestamp, ist->time_base, enc->time_base);
    // Called for every frame, also when the length is unknown: a watcher takes the calls as
    // the sign that frames still come.
    if (progress)
      progress(duration > 0 ? std::clamp(static_cast<double>(frame->best_effort_timestamp) *
                                             av_q2d(ist->time_base) / duration,
                                         0.0, 1.0)
                            : 0.0);
    if (int s = avcodec_send_frame(enc.get(), scaled.get()); s < 0) return std::unexpected(av_text("JPEG encoding failed", s));
    if (auto ok = drain(); !ok) return std::unexpected(ok.error());
  }
  avcodec_send_frame(enc.get(), nullptr);
  if (auto ok = drain(); !ok) return std::unexpected(ok.error());
  if (int rc = av_write_trailer(out.get()); rc < 0) return std::unexpected(av_text("can't finish the proxy file", rc));
  avio_closep(&out->pb);
  std::error_code ec;
  std::filesystem::rename(part.path, destination, ec);
  if (ec) return std::unexpected("can't rename " + part.path.string() + ": " + ec.message());
  part.done = true;
  if (progress) progress(1.0);
  return ProxyOutcome::Written;
}

}  // namespace qm_engine::encode
