/*
 * Writes a video's pictures again as a smaller MP4, without sound, using the first encoder that
 * opens. Three threads work in a row: one decodes, one scales, and the calling thread encodes and
 * writes, with a channel between neighbours. Closing a channel is the signal both ways: from the
 * sender it means no more frames, from the receiver it lets the stage before stop. The two stages
 * leave their outcomes in variables of write_proxy, to be read only after their threads are
 * joined. Once the output is being set up, a failure or cancellation deletes it.
 */
#include "qm/engine/encode/proxy_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "decode/av_util.hpp"
#include "encode/channel.hpp"
#include "qm/engine/encode/proxy_stages.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::encode {

namespace {

namespace av = decode::av;
namespace fs = std::filesystem;

// Tried in this order, so the software VP9 encoder comes last. write_proxy compares against its
// name, so the two must change together.
constexpr std::array<std::string_view, 4> kEncoders = {"h264_vaapi", "h264_nvenc", "h264_vulkan",
                                                       "libvpx-vp9"};
constexpr std::size_t kInFlight = 4;
constexpr std::uint32_t kRateWhenUnknown = 30;
// Frame times go to the encoder in microseconds, and drain rescales packets from this unit, so the
// encoder's own time base has to match it.
constexpr AVRational kMicroseconds{1, 1'000'000};

struct OutputFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

std::string ffmpeg_text(int rc) { return proxy::to_text(proxy::Ffmpeg{rc}); }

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

// Rounds to the nearest even number, at least 2, as 4:2:0 pictures halve both sides: 641 gives
// lround(320.5) * 2 = 642, and 0.3 gives 2.
std::uint32_t even_side(double v) {
  const auto rounded = static_cast<std::int64_t>(std::lround(v / 2.0)) * 2;
  return static_cast<std::uint32_t>(std::max<std::int64_t>(rounded, 2));
}

struct ChosenEncoder {
  proxy::ProxyEncoder encoder;
  std::string_view name;
};

// The first of the list that opens; when none does, the last one's failure.
std::expected<ChosenEncoder, proxy::EngineError> open_first_encoder(std::uint32_t w,
                                                                    std::uint32_t h,
                                                                    std::uint32_t fps,
                                                                    bool global_header) {
  proxy::EngineError failure = proxy::NoH264Encoder{};
  for (const std::string_view name : kEncoders) {
    auto opened = proxy::open_encoder(std::string(name), w, h, fps, global_header);
    if (opened) return ChosenEncoder{std::move(*opened), name};
    failure = opened.error();
  }
  return std::unexpected(failure);
}

// The source's length for the progress: its video stream's, else the file's; 0 when unknown.
double length_us(const AVFormatContext& in) {
  const int stream = av_find_best_stream(const_cast<AVFormatContext*>(&in), AVMEDIA_TYPE_VIDEO, -1,
                                         -1, nullptr, 0);
  if (stream >= 0 && in.streams[stream]->duration > 0)
    return static_cast<double>(in.streams[stream]->duration) *
           av_q2d(in.streams[stream]->time_base) * 1e6;
  return in.duration > 0 ? static_cast<double>(in.duration) : 0.0;
}

}  // namespace

// Fits the picture within 1280 on the long side and 720 on the short one, whichever way it is
// turned, with a scale of at most 1: 1440 x 1080 takes min(0.889, 0.667, 1) and becomes 960 x 720.
// Rounding can still add a pixel, as 641 x 361 becomes 642 x 362. A zero side counts as 1 in the
// divisions and comes out as 2.
std::pair<std::uint32_t, std::uint32_t> proxy_size(std::uint32_t width, std::uint32_t height) {
  const double w = width == 0 ? 1.0 : width, h = height == 0 ? 1.0 : height;
  const double s = std::min({1280.0 / std::max(w, h), 720.0 / std::min(w, h), 1.0});
  return {even_side(s * width), even_side(s * height)};
}

std::expected<void, std::string> write_proxy(const fs::path& source, const fs::path& output,
                                             bool hardware_decoding,
                                             const std::function<void(double)>& progress,
                                             const std::function<bool()>& keep_going) {
  using proxy::TimedFrame;
  // Each stage's outcome, read once its thread has been joined.
  std::expected<void, proxy::EngineError> read_end, shrink_end;

  // The decode stage: the source's frames in order.
  auto [read_out, read_in] = Channel<TimedFrame>::make(kInFlight);
  // The answer of send goes back to decode_source, so a closed receiver can end the decoding.
  // Closing `out` afterwards, on success or failure, lets the next stage's receive come back empty
  // instead of waiting.
  std::jthread reader([&read_end, source, hardware_decoding, out = std::move(read_out)]() mutable {
    qm_engine::name_this_thread("qm-proxy-read");
    read_end = proxy::decode_source(source, hardware_decoding,
                                    [&out](TimedFrame f) { return out.send(std::move(f)); });
    out.close();
  });

  // The first frame is awaited here because the proxy's size comes from it. If none comes,
  // read_end tells a source without frames from a failed decode.
  auto first = read_in.receive();
  if (!first) {
    reader.join();
    return std::unexpected(read_end ? "decode: no video stream" : proxy::to_text(read_end.error()));
  }
  const auto [ow, oh] = proxy_size(static_cast<std::uint32_t>(first->frame->width),
                                   static_cast<std::uint32_t>(first->frame->height));

  // The scale stage: every frame at the proxy's size, the first one first.
  auto [shrink_out, shrink_in] = Channel<TimedFrame>::make(kInFlight);
  std::jthread scaler([&shrink_end, first = std::move(*first), in = std::move(read_in),
                       out = std::move(shrink_out), ow, oh]() mutable {
    qm_engine::name_this_thread("qm-proxy-shrink");
    // The first frame has already left the channel, so it is kept here and handed out before the
    // channel is read; otherwise the proxy would lose its opening picture.
    std::optional<TimedFrame> pending = std::move(first);
    shrink_end = proxy::scale_frames(
        [&]() -> std::optional<TimedFrame> {
          if (pending) return std::exchange(pending, std::nullopt);
          return in.receive();
        },
        [&out](TimedFrame f) { return out.send(std::move(f)); }, ow, oh);
    in.close();
    out.close();
  });

  // However the copy ends, the scaler is let go before it is waited for (and with it the reader).
  struct LetGo {
    Channel<TimedFrame>::Receiver& in;
    // Runs before the threads are joined on an early return, being declared after them: the closed
    // channel ends the scaler, the scaler closes its own input, and that ends the reader. The
    // declaration must stay below both threads.
    ~LetGo() { in.close(); }
  } let_go{shrink_in};

  int opened = 0;
  const av::Input in = av::open_input(source.string(), opened);
  if (!in) return std::unexpected(proxy::to_text(proxy::Decode{av::ffmpeg_error(opened)}));
  const double duration_us = length_us(*in);
  const std::uint32_t fps = proxy::source_fps(source).value_or(kRateWhenUnknown);

  // Made only now, so that a failure before this point leaves a file already at the path alone.
  // Declared before `out`, it is destroyed after it, when the file is closed.
  OutputGuard guard{output};
  AVFormatContext* raw_out = nullptr;
  if (int rc = avformat_alloc_output_context2(&raw_out, nullptr, "mp4", output.c_str()); rc < 0)
    return std::unexpected(ffmpeg_text(rc));
  std::unique_ptr<AVFormatContext, OutputFree> out(raw_out);
  auto chosen = open_first_encoder(ow, oh, fps, (out->oformat->flags & AVFMT_GLOBALHEADER) != 0);
  if (!chosen) return std::unexpected(proxy::to_text(chosen.error()));
  proxy::ProxyEncoder& encoder = chosen->encoder;
  AVCodecContext* enc = encoder.context();
  AVStream* ost = avformat_new_stream(out.get(), nullptr);
  if (!ost) return std::unexpected(ffmpeg_text(AVERROR(ENOMEM)));
  if (int rc = avcodec_parameters_from_context(ost->codecpar, enc); rc < 0)
    return std::unexpected(ffmpeg_text(rc));
  // Only a request: avformat_write_header may choose another, so drain reads the value from the
  // stream.
  ost->time_base = kMicroseconds;
  // The footage's rotation goes along, so the proxy shows upright exactly as the footage does.
  proxy::copy_display_matrix(*in, *out);
  if (int rc = avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE); rc < 0)
    return std::unexpected(ffmpeg_text(rc));
  AVDictionary* header = nullptr;
  av_dict_set(&header, "movflags", "+faststart", 0);
  const int wrote_header = avformat_write_header(out.get(), &header);
  av_dict_free(&header);
  if (wrote_header < 0) return std::unexpected(ffmpeg_text(wrote_header));

  av::Packet packet(av_packet_alloc());
  if (!packet) return std::unexpected(ffmpeg_text(AVERROR(ENOMEM)));
  const auto drain = [&]() -> std::expected<void, std::string> {
    for (;;) {
      const int rc = avcodec_receive_packet(enc, packet.get());
      // Not errors: EAGAIN means the encoder wants another frame first, EOF that it has been
      // flushed and emptied.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return std::unexpected(ffmpeg_text(rc));
      packet->stream_index = 0;
      av_packet_rescale_ts(packet.get(), kMicroseconds, ost->time_base);
      if (int w = av_interleaved_write_frame(out.get(), packet.get()); w < 0)
        return std::unexpected(ffmpeg_text(w));
    }
  };
  // VP9 takes planar 4:2:0: the same size, point-sampled.
  av::Scaler planar;
  av::Frame converted;
  if (chosen->name == "libvpx-vp9") {
    planar.reset(sws_getContext(static_cast<int>(ow), static_cast<int>(oh), AV_PIX_FMT_NV12,
                                static_cast<int>(ow), static_cast<int>(oh), AV_PIX_FMT_YUV420P,
                                SWS_POINT, nullptr, nullptr, nullptr));
    converted.reset(av_frame_alloc());
    if (!planar || !converted) return std::unexpected(ffmpeg_text(AVERROR(ENOMEM)));
    converted->format = AV_PIX_FMT_YUV420P;
    converted->width = static_cast<int>(ow);
    converted->height = static_cast<int>(oh);
    if (int rc = av_frame_get_buffer(converted.get(), 32); rc < 0)
      return std::unexpected(ffmpeg_text(rc));
  }
  while (auto next = shrink_in.receive()) {
    // Asked once a frame, before encoding it; an empty function means the copy can't be cancelled.
    if (keep_going && !keep_going()) return std::unexpected("cancelled");
    AVFrame* frame = next->frame.get();
    frame->pts = next->t_us;
    if (encoder.hardware()) {
      auto uploaded = encoder.upload_hardware_frame(*frame);
      if (!uploaded) return std::unexpected(proxy::to_text(uploaded.error()));
      frame = *uploaded;
    } else if (planar) {
      // The encoder may still hold a reference to the previous picture; in that case this gives
      // `converted` a fresh buffer, so the new pixels don't overwrite it.
      if (int rc = av_frame_make_writable(converted.get()); rc < 0)
        return std::unexpected(ffmpeg_text(rc));
      sws_scale(planar.get(), frame->data, frame->linesize, 0, frame->height, converted->data,
                converted->linesize);
      converted->pts = next->t_us;
      frame = converted.get();
    }
    if (int rc = avcodec_send_frame(enc, frame); rc < 0) return std::unexpected(ffmpeg_text(rc));
    if (auto ok = drain(); !ok) return std::unexpected(ok.error());
    // Called for every frame: a watcher takes the calls as the sign that frames still come.
    if (progress)
      progress(std::clamp(static_cast<double>(next->t_us) / std::max(duration_us, 1.0), 0.0, 1.0));
  }
  // The frames have ended: cleanly, or at the reader's or the scaler's failure, in that order.
  scaler.join();
  reader.join();
  // Checked before the flush, because a failed stage also just ends the frames, and the shortened
  // file would otherwise be finished as if complete.
  if (!read_end) return std::unexpected(proxy::to_text(read_end.error()));
  if (!shrink_end) return std::unexpected(proxy::to_text(shrink_end.error()));
  // The null frame makes the encoder release the pictures it was holding back.
  avcodec_send_frame(enc, nullptr);
  if (auto ok = drain(); !ok) return std::unexpected(ok.error());
  if (int rc = av_write_trailer(out.get()); rc < 0) return std::unexpected(ffmpeg_text(rc));
  avio_closep(&out->pb);
  guard.done = true;
  if (progress) progress(1.0);
  return {};
}

}  // namespace qm_engine::encode
