// The sound of a built-in file's body, read from memory: whatever FFmpeg opens, with the stored
// name as the format's hint, as interleaved stereo float at 48 kHz.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "decode/av_util.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"

namespace qm_engine::builtin {
namespace {

namespace av = decode::av;

// A cursor over bytes owned by the caller. `at` never passes bytes.size(): reads advance by at
// most what is left and seeks outside the range are refused, so the subtraction in read_memory
// cannot wrap.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int read_memory(void* opaque, std::uint8_t* buf, int size) {
  auto* r = static_cast<MemoryReader*>(opaque);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(size), r->bytes.size() - r->at);
  // FFmpeg expects a read callback to report the end as AVERROR_EOF, not as a count of zero.
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buf, r->bytes.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(opaque);
  const auto size = static_cast<std::int64_t>(r->bytes.size());
  // A size query only asks for the length, so the cursor must stay where it is.
  if (whence & AVSEEK_SIZE) return size;
  std::int64_t to = offset;
  if ((whence & 3) == SEEK_CUR) to += static_cast<std::int64_t>(r->at);
  if ((whence & 3) == SEEK_END) to += size;
  // Seeking exactly to the end is allowed; the next read then returns AVERROR_EOF. A refused seek
  // leaves the cursor unchanged.
  if (to < 0 || to > size) return -1;
  r->at = static_cast<std::size_t>(to);
  return to;
}

// avio_context_free does not release the buffer, and FFmpeg may have replaced the one first handed
// over, so the current one is freed through the context before the context itself.
struct IoFree {
  void operator()(AVIOContext* io) const {
    if (!io) return;
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

// Linear resampling to 48 kHz, frame i and i + 1 blended by the fraction.
std::vector<float> to_48k(const std::vector<float>& in, int rate) {
  const std::size_t frames = in.size() / 2;
  const auto out_frames = static_cast<std::size_t>(std::floor(double(frames) * 48000.0 / rate));
  std::vector<float> out(2 * out_frames);
  for (std::size_t j = 0; j < out_frames; ++j) {
    const double p = double(j) * rate / 48000.0;
    const auto i = static_cast<std::size_t>(std::floor(p));
    const double f = p - double(i);
    for (std::size_t c = 0; c < 2; ++c) {
      const float a = i < frames ? in[2 * i + c] : 0.0f;
      const float b = i + 1 < frames ? in[2 * (i + 1) + c] : a;
      out[2 * j + c] = static_cast<float>(a + (b - a) * f);
    }
  }
  return out;
}

}  // namespace

// Opens a demuxer over `body`, decodes its best audio stream at the source rate into `samples`,
// and resamples once at the end. Returns nullopt when setup fails or no sound comes out, so a
// returned vector is never empty. `body` is read in place and must stay valid during the call.
std::optional<std::vector<float>> decode_asset_audio(std::span<const std::uint8_t> body,
                                                     std::string_view name) {
  constexpr int kBuffer = 64 * 1024;
  MemoryReader reader{body, 0};
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
  if (!buffer) return std::nullopt;
  // Declared after `reader` and before `input`: destruction runs in reverse, so the demuxer goes
  // first, then the I/O context, then the cursor they read through.
  std::unique_ptr<AVIOContext, IoFree> io(
      avio_alloc_context(buffer, kBuffer, 0, &reader, read_memory, nullptr, seek_memory));
  if (!io) {
    // Without a context nothing else owns the buffer yet.
    av_free(buffer);
    return std::nullopt;
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return std::nullopt;
  raw->pb = io.get();
  // Marks `pb` as the caller's, so closing the input leaves it for `io` to free.
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The stored name stands for the file name the format is guessed from.
  const std::string hint(name);
  // On failure avformat_open_input frees the context itself, which is why `raw` gets an owner only
  // afterwards.
  if (avformat_open_input(&raw, hint.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  av::Input input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return std::nullopt;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) return std::nullopt;
  const AVCodecParameters* par = input->streams[stream]->codecpar;
  // A missing rate counts as 48000, which also skips the resampling at the end.
  const int rate = par->sample_rate > 0 ? par->sample_rate : 48000;
  av::Codec codec = av::open_stream_decoder(input->streams[stream], 1);
  if (!codec) return std::nullopt;

  std::vector<float> samples;
  std::unique_ptr<SwrContext, SwrFree> convert;
  int convert_channels = 0;
  av::Frame frame(av_frame_alloc());
  av::Packet packet(av_packet_alloc());
  if (!frame || !packet) return std::nullopt;
  // Empties the decoder into `samples`. The loop stops on any negative code, whether more input is
  // needed or the stream is over; false means only that the converter could not be set up.
  const auto take = [&]() {
    while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
      const int channels = std::max(1, frame->ch_layout.nb_channels);
      // The converter keeps rate and layout and only turns the decoder's sample format into
      // interleaved float. It is rebuilt when the channel count changes, because the layout is
      // fixed at setup.
      if (!convert || convert_channels != channels) {
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, channels);
        SwrContext* s = nullptr;
        if (swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(s) < 0) {
          swr_free(&s);
          av_channel_layout_uninit(&layout);
          return false;
        }
        av_channel_layout_uninit(&layout);
        convert.reset(s);
        convert_channels = channels;
      }
      // Input and output rates are equal, so room for nb_samples frames is enough.
      std::vector<float> block(static_cast<std::size_t>(frame->nb_samples) * std::size_t(channels));
      auto* out = reinterpret_cast<std::uint8_t*>(block.data());
      const int got =
          swr_convert(convert.get(), &out, frame->nb_samples,
                      const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
      for (int i = 0; i < std::max(got, 0); ++i) {
        // Mono is copied to both sides; beyond two channels only the first two are kept. With 6
        // channels, frame 2 starts at block[12] and yields elements 12 and 13.
        const float first = block[std::size_t(i) * std::size_t(channels)];
        samples.push_back(first);
        samples.push_back(channels >= 2 ? block[std::size_t(i) * std::size_t(channels) + 1]
                                        : first);
      }
      av_frame_unref(frame.get());
    }
    return true;
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const bool ours = packet->stream_index == stream;
    const bool sent = ours && avcodec_send_packet(codec.get(), packet.get()) >= 0;
    // Released before any branch, so packets of other streams and refused ones are freed too. A
    // refused packet is skipped and decoding goes on.
    av_packet_unref(packet.get());
    if (sent && !take()) return std::nullopt;
  }
  // A null packet puts the decoder into draining mode, and the last take() collects the frames it
  // was still holding.
  avcodec_send_packet(codec.get(), nullptr);
  if (!take()) return std::nullopt;
  if (rate != 48000) samples = to_48k(samples, rate);
  if (samples.empty()) return std::nullopt;
  return samples;
}

}  // namespace qm_engine::builtin
