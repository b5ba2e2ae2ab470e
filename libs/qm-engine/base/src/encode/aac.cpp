/*
 * Encodes stereo float sound as AAC or Opus through FFmpeg and, when asked, decodes the packets
 * again to measure the peak that a listener would get. The final stage sends a block, drains the
 * packets that are ready and feeds them to the check before handing them back. A call without a
 * block flushes the encoder first and the decoder after it, and the peak is complete once that
 * call succeeds. Timestamps count sample frames from the encoder through to the check, which is
 * how decoded sound is matched to its input.
 */
#include "encode/aac.hpp"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "qm/engine/audio/helpers.hpp"

namespace qm_engine::encode::aac {

std::expected<AacEncoder, EncoderError> AacEncoder::open(bool global_header, SoundCodec codec) {
  const bool opus = codec == SoundCodec::Opus;
  const AVCodec* enc =
      opus ? avcodec_find_encoder_by_name("libopus") : avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!enc) return std::unexpected<EncoderError>(Unavailable{opus ? "libopus" : "aac"});
  CodecContextPtr ctx(avcodec_alloc_context3(enc));
  if (!ctx) return ffmpeg_failure(AVERROR(ENOMEM));
  ctx->sample_rate = kSampleRate;
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (const int rc = av_channel_layout_copy(&ctx->ch_layout, &stereo); rc < 0)
    return ffmpeg_failure(rc);
  // libopus takes interleaved floats only.
  ctx->sample_fmt = opus ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
  ctx->bit_rate = kBitRate;
  ctx->time_base = AVRational{1, kSampleRate};
  if (global_header) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (!opus) av_dict_set(&options, "aac_pns", "0", 0);
  const int rc = avcodec_open2(ctx.get(), enc, &options);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
  // not opening worked.
  av_dict_free(&options);
  if (rc < 0) return ffmpeg_failure(rc);
  AacEncoder out;
  // Copies of the encoder share this context but count next_pts_ separately, so blocks should go
  // through one copy.
  out.context_ = std::shared_ptr<AVCodecContext>(ctx.release(), CodecContextFree{});
  return out;
}

std::uint64_t AacEncoder::block_frames() const {
  const int size = context_->frame_size;
  const bool variable = (context_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  // A fixed frame size must be returned as it is: 960 stays 960, where the fallback below would
  // make it 1024.
  if (size > 0 && !variable && context_->codec_id != AV_CODEC_ID_AAC)
    return static_cast<std::uint64_t>(size);
  return static_cast<std::uint64_t>(std::max(size, 1024));
}

std::expected<void, EncoderError> AacEncoder::send_block(std::span<const float> samples,
                                                         std::uint64_t frames) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return ffmpeg_failure(AVERROR(ENOMEM));
  frame->format = context_->sample_fmt;
  frame->nb_samples = static_cast<int>(frames);
  frame->sample_rate = kSampleRate;
  if (const int rc = av_channel_layout_copy(&frame->ch_layout, &context_->ch_layout); rc < 0)
    return ffmpeg_failure(rc);
  // The buffer is sized from the format, sample count and channel layout, so these are set first.
  if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0) return ffmpeg_failure(rc);
  const std::size_t n = static_cast<std::size_t>(frames);
  // Whole stereo pairs, cut to the frame: 5 samples for a frame of 4 copy 4 floats and fill the
  // other 4 with silence.
  const std::size_t have = std::min(samples.size() / 2 * 2, 2 * n);
  if (frame->format == AV_SAMPLE_FMT_FLT) {
    auto* out = reinterpret_cast<float*>(frame->data[0]);
    std::copy_n(samples.data(), have, out);
    std::fill(out + have, out + 2 * n, 0.0f);
  } else {
    auto* left = reinterpret_cast<float*>(frame->data[0]);
    auto* right = reinterpret_cast<float*>(frame->data[1]);
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = 2 * i < samples.size() ? samples[2 * i] : 0.0f;
      right[i] = 2 * i + 1 < samples.size() ? samples[2 * i + 1] : 0.0f;
    }
  }
  // In units of 1/48000, so blocks of 1024 start at 0, 1024, 2048.
  frame->pts = static_cast<std::int64_t>(next_pts_);
  next_pts_ += frames;
  if (const int rc = avcodec_send_frame(context_.get(), frame.get()); rc < 0)
    return ffmpeg_failure(rc);
  return {};
}

std::expected<void, EncoderError> AacEncoder::send_end() {
  // A null frame starts the flush; the encoder takes no more blocks after it.
  if (const int rc = avcodec_send_frame(context_.get(), nullptr); rc < 0) return ffmpeg_failure(rc);
  return {};
}

// A block may yield no packet or several, as the encoder can hold sound back, so callers must not
// pair packets with blocks.
void AacEncoder::drain_packets(std::vector<PacketPtr>& into) {
  for (;;) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || avcodec_receive_packet(context_.get(), packet.get()) < 0) return;
    into.push_back(std::move(packet));
  }
}

std::expected<AacDecodeCheck, EncoderError> AacDecodeCheck::create(const AacEncoder& encoder) {
  AVCodecParameters* par = avcodec_parameters_alloc();
  if (!par) return ffmpeg_failure(AVERROR(ENOMEM));
  // Errors are carried in rc up to the single free below, so the parameters are released on
  // failure too.
  int rc = avcodec_parameters_from_context(par, encoder.context());
  const AVCodec* dec = rc < 0 ? nullptr : avcodec_find_decoder(par->codec_id);
  AacDecodeCheck check;
  if (rc >= 0 && !dec) rc = AVERROR_DECODER_NOT_FOUND;
  if (rc >= 0) {
    check.decoder_.reset(avcodec_alloc_context3(dec));
    rc =
        check.decoder_ ? avcodec_parameters_to_context(check.decoder_.get(), par) : AVERROR(ENOMEM);
  }
  avcodec_parameters_free(&par);
  if (rc < 0) return ffmpeg_failure(rc);
  // Tells the decoder the unit of packet times, which feed relies on to place the decoded frames.
  check.decoder_->pkt_timebase = AVRational{1, kSampleRate};
  if (rc = avcodec_open2(check.decoder_.get(), dec, nullptr); rc < 0) return ffmpeg_failure(rc);
  check.frame_.reset(av_frame_alloc());
  if (!check.frame_) return ffmpeg_failure(AVERROR(ENOMEM));
  check.true_peak_ = std::make_unique<dsp::TruePeakInterpolator>();
  return check;
}

std::expected<void, EncoderError> AacDecodeCheck::feed(const AVPacket* packet,
                                                       const PeakSink& sink) {
  if (const int rc = avcodec_send_packet(decoder_.get(), packet); rc < 0) return ffmpeg_failure(rc);
  AVFrame* f = frame_.get();
  // Takes out all ready frames before returning, so the decoder has room for the next packet.
  while (avcodec_receive_frame(decoder_.get(), f) >= 0) {
    const int channels = f->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f->format)) != 0;
    const bool is_float =
        av_get_packed_sample_fmt(static_cast<AVSampleFormat>(f->format)) == AV_SAMPLE_FMT_FLT;
    if (channels < 1 || !is_float) {
      av_frame_unref(f);
      return ffmpeg_failure(AVERROR_PATCHWELCOME);
    }
    const auto* p0 = reinterpret_cast<const float*>(f->data[0]);
    const auto* p1 = planar && channels >= 2 ? reinterpret_cast<const float*>(f->data[1]) : p0;
    // Frames are placed by their time, so the encoder's priming (AAC decodes it, Opus skips
    // it) is left out and frame k is the encoder's input frame k.
    if (f->pts != AV_NOPTS_VALUE) position_ = f->pts;
    const int n = std::max(f->nb_samples, 0);
    // Drops what lies before time 0: a frame of 960 at -312 loses 312 samples and keeps 648 from
    // position 0. One wholly before 0 keeps none, so the unsigned cast below never sees a negative
    // position.
    const int first = position_ < 0 ? static_cast<int>(std::min<std::int64_t>(-position_, n)) : 0;
    position_ += first;
    // The frame's stereo samples, then their true peaks in one pass (the same values the
    // sample-at-a-time interpolator gives), reported in the same order as before.
    stereo_.clear();
    for (int i = first; i < n; ++i) {
      const float left = planar ? p0[i] : p0[i * channels];
      stereo_.push_back(left);
      stereo_.push_back(channels < 2 ? left : planar ? p1[i] : p0[i * channels + 1]);
    }
    true_peaks_.resize(stereo_.size() / 2);
    true_peak_->push_block(stereo_, true_peaks_);
    for (std::size_t j = 0; j < true_peaks_.size(); ++j) {
      const auto k = static_cast<std::uint64_t>(position_++);
      decoded_frames_ = std::max(decoded_frames_, k + 1);
      const float al = std::fabs(stereo_[2 * j]), ar = std::fabs(stereo_[2 * j + 1]);
      // A NaN in one channel gives way to the other channel's value; std::max alone could let it
      // through.
      sink(k, std::isnan(al) ? ar : std::isnan(ar) ? al : std::max(al, ar));
      // The estimate belongs six frames back; for the first six, k - 6 would wrap below zero.
      if (k > 5) sink(k - 6, true_peaks_[j]);
    }
    av_frame_unref(f);
  }
  return {};
}

std::expected<FinalAacStage, EncoderError> FinalAacStage::create(AacEncoder encoder, bool measure) {
  FinalAacStage stage(std::move(encoder));
  stage.block_frames_ = stage.encoder_.block_frames();
  if (measure) {
    auto check = AacDecodeCheck::create(stage.encoder_);
    if (!check) return std::unexpected(check.error());
    stage.check_.emplace(std::move(*check));
  }
  return stage;
}

std::expected<std::vector<PacketPtr>, EncoderError> FinalAacStage::encode(
    std::optional<std::span<const float>> block) {
  // A short block is padded with silence to block_frames_, so the encoder gets frames of one size.
  if (block) {
    if (auto ok = encoder_.send_block(*block, block_frames_); !ok)
      return std::unexpected(ok.error());
  } else if (auto ok = encoder_.send_end(); !ok) {
    return std::unexpected(ok.error());
  }
  std::vector<PacketPtr> packets;
  encoder_.drain_packets(packets);
  if (check_) {
    // Sample peaks and true-peak estimates fold into the same peak_. The sink is made anew for
    // each call, so its pointer to the stage stays right after the stage has been moved.
    const PeakSink sink = [this](std::uint64_t, float v) { audio::keep_peak(peak_, v); };
    for (const PacketPtr& p : packets)
      if (auto ok = check_->feed(p.get(), sink); !ok) return std::unexpected(ok.error());
    // Flushed after the last packets, so frames the decoder still holds are measured too.
    if (!block)
      if (auto ok = check_->feed(nullptr, sink); !ok) return std::unexpected(ok.error());
  }
  return packets;
}

// Without a check the peak stays 0 and reads as -120 dB, so look at the flag first.
std::pair<bool, float> FinalAacStage::output_peak_db() const {
  return {check_.has_value(), level_db(peak_)};
}

// 0.5 gives about -6.02 dB. The floor also keeps zero and NaN away from the logarithm, since the
// comparison fails for both.
float level_db(float linear) { return linear > 0.000001f ? 20.0f * std::log10(linear) : -120.0f; }

}  // namespace qm_engine::encode::aac
