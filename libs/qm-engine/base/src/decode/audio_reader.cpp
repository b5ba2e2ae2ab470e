/*
 * Pulls interleaved stereo float frames out of either a local media file or a feed filled
 * elsewhere, and hands them out in blocks of the size asked for. For a file, step() demuxes and
 * decodes a packet, convert() pushes its frames through a resampler, and the result queues in
 * `buffer`, from which read() takes. For a feed, the samples come from a shared queue under its
 * lock, with a bounded wait, and no decoding happens here. Blocks are padded with silence, so a
 * caller must ask ended() to tell the end from quiet sound. Opening at a later start seeks early
 * and leaves a count of frames to drop, which read() honours before it delivers anything.
 */
#include "qm/engine/audio/reader.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "decode/av_util.hpp"
#include "qm/engine/audio/audio_feed.hpp"
#include "qm/engine/audio/denoise.hpp"

namespace qm_engine::audio {

namespace {

// FFmpeg's own error codes are tags far outside the operating system's errno range.
bool is_named_error(int rc) { return rc < -4095; }

// 48000 / 10⁶ reduces to 6 / 125, so 1000000 µs gives 48000 frames and 100 µs gives 600 / 125 = 4.
// The 128-bit product cannot overflow.
std::int64_t frames_for_us(std::int64_t us) {
  // trunc(us / 10⁶ × 48000) without floating-point error, saturating.
  const __int128 v = static_cast<__int128>(us) * 6 / 125;
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

}  // namespace

// Owns the raw FFmpeg handles and all reading state. Either the handles are set up by open() or
// `feed` is set by shared(); in feed mode the handles stay null.
struct AudioReader::Impl {
  AVFormatContext* input = nullptr;
  AVCodecContext* decoder = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream_index = -1;
  AVRational time_base{0, 1};
  std::int64_t stream_start = 0;  // in stream ticks
  std::optional<Time> duration;

  // What the resampler was built for.
  int in_rate = 0;
  int in_format = -1;
  AVChannelLayout in_layout{};

  // Holds whole stereo frames, so its size and `head` stay even; both count floats, not frames.
  std::vector<float> buffer;  // first in, first out from `head`
  std::size_t head = 0;
  // Frames handed back through put_back(). Only read_with_carry() serves them; read() and
  // buffered() do not look here.
  std::vector<float> carry;
  std::unique_ptr<Denoiser> denoiser;
  // Output frames still to be dropped before the requested start is reached.
  std::uint64_t pending_skip = 0;
  // No more input will come. `buffer` may still hold sound in file mode; in feed mode the flag is
  // set only once the feed is empty as well.
  bool ended = false;
  // Sticky: once set it stays, and decoding may still continue after it.
  bool failed = false;
  int rebuilds = 0;

  // Shared-feed mode: no input of its own; sound comes from the feed thread.
  std::shared_ptr<AudioFeed> feed;
  bool first_read = true;
  std::uint64_t lost_frames = 0;

  // `stop` is set under the lock so that a thread testing it before waiting cannot miss the
  // change. The free functions accept null handles, which covers feed mode and an open() that gave
  // up halfway.
  ~Impl() {
    if (feed) {
      {
        const std::scoped_lock hold(feed->lock);
        feed->stop = true;
      }
      feed->signal.notify_all();
    }
    swr_free(&resampler);
    av_channel_layout_uninit(&in_layout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
  }

  std::size_t buffered() const { return buffer.size() - head; }

  // Erases the consumed front only once it makes up at least half of the buffer, so the cost of
  // moving samples is spread over many reads. With 8000 floats, a head of 3000 stays and one of
  // 4000 triggers the erase.
  void compact() {
    if (head > 0 && head >= buffer.size() / 2) {
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
  }

  // Drops at most what is buffered and lowers `pending_skip` by that amount, leaving the rest for
  // later. With 4800 pending and 1024 buffered, 1024 go and 3776 remain.
  void discard_frames(std::uint64_t frames) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, buffered() / 2));
    head += 2 * n;
    pending_skip -= std::min<std::uint64_t>(pending_skip, n);
    compact();
  }

  // Appends what the resampler still holds (at a format change and at the end of input).
  void drain_resampler() {
    if (!resampler) return;
    for (;;) {
      // The extra 64 frames keep the room above zero even when the estimate is zero or an error.
      const int room = std::max(swr_get_out_samples(resampler, 0), 0) + 64;
      const std::size_t at = buffer.size();
      buffer.resize(at + 2 * static_cast<std::size_t>(room));
      auto* out = reinterpret_cast<std::uint8_t*>(buffer.data() + at);
      // Null input asks the resampler to flush; the loop repeats until nothing more comes out.
      const int got = swr_convert(resampler, &out, room, nullptr, 0);
      buffer.resize(at + 2 * static_cast<std::size_t>(std::max(got, 0)));
      if (got <= 0) break;
    }
  }

  // The resampler follows the frame: rate, layout and format may change mid-stream.
  bool configure(const AVFrame& f, AVChannelLayout& layout) {
    if (resampler && f.sample_rate == in_rate && f.format == in_format &&
        av_channel_layout_compare(&layout, &in_layout) == 0)
      return true;
    if (resampler) {
      // The old resampler's tail must enter the buffer before sound of the new format, or it would
      // be lost.
      drain_resampler();
      swr_free(&resampler);
      ++rebuilds;
    }
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    const int rc =
        swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, kEngineRate, &layout,
                            static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&stereo);
    if (rc < 0 || swr_init(resampler) < 0) {
      swr_free(&resampler);
      return false;
    }
    // Recorded only after success. On failure the resampler is null, so the next frame tries to
    // build one again.
    in_rate = f.sample_rate;
    in_format = f.format;
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_copy(&in_layout, &layout);
    return true;
  }

  void convert(AVFrame& f) {
    if (f.nb_samples <= 0 || f.sample_rate <= 0) return;
    AVChannelLayout layout{};
    if (f.ch_layout.nb_channels > 0 && f.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_copy(&layout, &f.ch_layout);
    } else {
      // A frame that gives only a channel count gets the default layout for it, with one channel
      // as the minimum.
      av_channel_layout_default(&layout, std::max(1, f.ch_layout.nb_channels));
    }
    const bool ready = configure(f, layout);
    av_channel_layout_uninit(&layout);
    if (!ready) {
      failed = true;
      return;
    }
    const int room = std::max(swr_get_out_samples(resampler, f.nb_samples), 0) + 64;
    const std::size_t at = buffer.size();
    buffer.resize(at + 2 * static_cast<std::size_t>(room));
    // Taken after the resize, which may move the storage. The second resize trims the unused room,
    // or all of it if the conversion failed.
    auto* out = reinterpret_cast<std::uint8_t*>(buffer.data() + at);
    const int got = swr_convert(resampler, &out, room,
                                const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples);
    buffer.resize(at + 2 * static_cast<std::size_t>(std::max(got, 0)));
  }

  // Returns exactly `frames` frames, silence where the feed fell short. The wait ends early when
  // enough samples are there or the feed has ended.
  std::vector<float> read_shared(std::size_t frames) {
    std::vector<float> out(2 * frames, 0.0f);
    // The first read waits up to 300 ms, later ones at most 40 ms, which bounds how long a late
    // feed can hold up the caller.
    const auto wait = std::chrono::milliseconds(first_read ? 300 : 40);
    first_read = false;
    std::unique_lock hold(feed->lock);
    feed->signal.wait_for(hold, wait,
                          [&] { return feed->ended || feed->samples.size() >= 2 * frames; });
    // Clearing the lowest bit keeps left and right paired: 5 floats give 4, and the odd one waits
    // for its partner.
    const std::size_t take = std::min(out.size(), feed->samples.size() & ~std::size_t{1});
    std::copy_n(feed->samples.begin(), take, out.begin());
    feed->samples.erase(feed->samples.begin(),
                        feed->samples.begin() + static_cast<std::ptrdiff_t>(take));
    // Silence after the end is not a loss and is not counted. For 480 frames with 700 floats at
    // hand, (960 - 700) / 2 = 130 frames are missing.
    if (take < out.size() && !feed->ended) {
      const std::uint64_t missing = (out.size() - take) / 2;
      feed->underruns += missing;
      lost_frames += missing;
    }
    ended = feed->ended && feed->samples.empty();
    hold.unlock();
    // Wakes threads waiting on the feed now that samples were removed; unlocking first lets them
    // take the lock at once.
    feed->signal.notify_all();
    return out;
  }

  // Decodes one packet of the chosen stream, which may yield no frame at all. Returns whether the
  // first frame decoded in this call carried a timestamp, and that time in seconds from the
  // stream's start. Does nothing once ended or in feed mode.
  std::pair<bool, double> step() {
    if (ended || feed) return {false, 0.0};
    bool first = true;
    bool timed = false;
    double first_time = 0.0;
    const auto receive = [&] {
      while (avcodec_receive_frame(decoder, frame) == 0) {
        if (first) {
          first = false;
          if (frame->pts != AV_NOPTS_VALUE) {
            timed = true;
            // With a 1/48000 time base, a pts 96000 ticks past the start becomes 2000000 µs, so
            // 2.0 s.
            first_time = static_cast<double>(av_rescale_q(frame->pts - stream_start, time_base,
                                                          AVRational{1, 1000000})) /
                         1e6;
          }
        }
        convert(*frame);
        av_frame_unref(frame);
      }
    };
    for (;;) {
      const int rc = av_read_frame(input, packet);
      if (rc < 0) {
        // A read error ends the input just as the real end does, but also sets `failed`. Either
        // way the decoder is flushed first and the resampler after it, since the last frames still
        // pass through the resampler.
        ended = true;
        if (rc != AVERROR_EOF) failed = true;
        avcodec_send_packet(decoder, nullptr);
        receive();
        drain_resampler();
        return {timed, first_time};
      }
      if (packet->stream_index != stream_index) {
        av_packet_unref(packet);
        continue;
      }
      const int sent = avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
      // Codes from the errno range, such as EAGAIN, do not count as failure. Frames are collected
      // in either case.
      if (sent < 0 && is_named_error(sent)) failed = true;
      receive();
      return {timed, first_time};
    }
  }
};

AudioReader::AudioReader(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
AudioReader::~AudioReader() = default;

// Every early return leaves cleanup to ~Impl, which frees whatever was set up by then.
std::optional<AudioReader> AudioReader::open(const std::filesystem::path& path, Time start) {
  auto impl = std::make_unique<Impl>();
  if (decode::av::open_local_file(&impl->input, path.string()) < 0) return std::nullopt;
  if (avformat_find_stream_info(impl->input, nullptr) < 0) return std::nullopt;
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(impl->input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (index < 0 || !codec) return std::nullopt;
  impl->stream_index = index;
  // Lets the demuxer drop the other streams' packets; step() still filters by index.
  for (unsigned i = 0; i < impl->input->nb_streams; ++i)
    if (static_cast<int>(i) != index) impl->input->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = impl->input->streams[index];
  impl->decoder = avcodec_alloc_context3(codec);
  if (!impl->decoder || avcodec_parameters_to_context(impl->decoder, stream->codecpar) < 0)
    return std::nullopt;
  impl->decoder->pkt_timebase = stream->time_base;
  if (avcodec_open2(impl->decoder, codec, nullptr) < 0) return std::nullopt;
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->packet || !impl->frame) return std::nullopt;
  // A denominator of at least 1 keeps the later rescaling from dividing by zero.
  impl->time_base = AVRational{stream->time_base.num, std::max(1, stream->time_base.den)};
  impl->stream_start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  // The container's duration is in microseconds already; zero or negative means unknown and leaves
  // it unset.
  if (impl->input->duration > 0) impl->duration = Time{impl->input->duration};

  if (start.us > 0) {
    // Aims 100 ms before the start, clamped at zero: 2000000 µs becomes 1900000. The surplus is
    // decoded and then dropped.
    const std::int64_t target = start.us < 100000 ? 0 : start.us - 100000;
    const std::int64_t target_ticks =
        av_rescale_q(target, AVRational{1, 1000000}, impl->time_base) + impl->stream_start;
    if (av_seek_frame(impl->input, index, target_ticks, AVSEEK_FLAG_BACKWARD) >= 0) {
      // Decoder state from before the seek must not mix with packets from the new position.
      avcodec_flush_buffers(impl->decoder);
      double first = 0.0;
      for (;;) {
        // Steps until a timestamp shows where the seek really landed; the sound decoded meanwhile
        // is already in `buffer`. If the input ends first, the position counts as 0.
        const auto [timed, t] = impl->step();
        if (timed) {
          first = t;
          break;
        }
        if (impl->ended) break;
      }
      const auto first_us = static_cast<std::int64_t>(std::llround(first * 1e6));
      // Landing at 1.88 s for a start of 2 s gives 120000 µs, so 5760 frames to skip. Sound that
      // begins after the start skips nothing.
      const std::int64_t skip = frames_for_us(std::max<std::int64_t>(0, start.us - first_us));
      impl->pending_skip = static_cast<std::uint64_t>(skip);
      // Drops what is decoded so far; the remainder stays in `pending_skip` for read().
      impl->discard_frames(impl->pending_skip);
    } else {
      // Without a seek, reading begins at the front, so the whole start is skipped: 2 s is 96000
      // frames.
      impl->pending_skip = static_cast<std::uint64_t>(frames_for_us(start.us));
    }
  }
  return AudioReader(std::move(impl));
}

AudioReader AudioReader::shared(std::shared_ptr<AudioFeed> feed) {
  auto impl = std::make_unique<Impl>();
  impl->feed = std::move(feed);
  return AudioReader(std::move(impl));
}

std::pair<bool, double> AudioReader::decode_step() { return impl_->step(); }

// Decodes until the pending skip plus the request is buffered or the input ends. With 100 frames
// to skip and 480 wanted, that is 1160 floats. The result always has 2 * frames floats, with
// silence past the end.
std::vector<float> AudioReader::read(std::size_t frames) {
  auto& d = *impl_;
  if (d.feed) return d.read_shared(frames);
  while (d.buffered() < 2 * (d.pending_skip + frames) && !d.ended) d.step();
  d.discard_frames(d.pending_skip);
  std::vector<float> out(2 * frames, 0.0f);
  const std::size_t take = std::min(out.size(), d.buffered() & ~std::size_t{1});
  std::copy_n(d.buffer.begin() + static_cast<std::ptrdiff_t>(d.head), take, out.begin());
  d.head += take;
  d.compact();
  return out;
}

// Serves returned frames first and fetches only the shortfall, so a request covered by `carry`
// decodes nothing. The denoiser, if attached, is given this reader to pull from.
std::vector<float> AudioReader::read_with_carry(std::size_t frames) {
  auto& carry = impl_->carry;
  const std::size_t from_carry = std::min(carry.size() / 2, frames);
  std::vector<float> out;
  out.reserve(2 * frames);
  out.insert(out.end(), carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(2 * from_carry));
  carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(2 * from_carry));
  if (from_carry < frames) {
    const auto rest = impl_->denoiser ? impl_->denoiser->read(*this, frames - from_carry)
                                      : read(frames - from_carry);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  return out;
}

// Hands over what is queued without decoding or waiting. Frames put back in `carry` are not
// included, and in feed mode an odd last float is discarded.
std::vector<float> AudioReader::take_buffered() {
  auto& d = *impl_;
  if (d.feed) {
    const std::scoped_lock hold(d.feed->lock);
    std::vector<float> out(d.feed->samples.begin(),
                           d.feed->samples.begin() + static_cast<std::ptrdiff_t>(
                                                         d.feed->samples.size() & ~std::size_t{1}));
    d.feed->samples.clear();
    return out;
  }
  // Frames before the requested start must not leak out; what cannot be dropped yet stays pending.
  d.discard_frames(d.pending_skip);
  std::vector<float> out(
      d.buffer.begin() + static_cast<std::ptrdiff_t>(d.head),
      d.buffer.begin() + static_cast<std::ptrdiff_t>(d.head + (d.buffered() & ~std::size_t{1})));
  d.buffer.clear();
  d.head = 0;
  return out;
}

// Inserts at the front, so the latest call is served first: to get A then B, put back B before A.
// An odd last float is ignored.
void AudioReader::put_back(std::span<const float> samples) {
  const std::size_t n = samples.size() & ~std::size_t{1};
  impl_->carry.insert(impl_->carry.begin(), samples.begin(),
                      samples.begin() + static_cast<std::ptrdiff_t>(n));
}

std::optional<Time> AudioReader::duration() const noexcept { return impl_->duration; }
std::uint64_t AudioReader::pending_skip() const noexcept { return impl_->pending_skip; }
// Counts floats, not frames, in both modes; the feed's queue is shared, so it is measured under
// the lock.
std::size_t AudioReader::buffered() const noexcept {
  if (impl_->feed) {
    const std::scoped_lock hold(impl_->feed->lock);
    return impl_->feed->samples.size();
  }
  return impl_->buffered();
}
// Grows only in feed mode, through read_shared().
std::uint64_t AudioReader::lost_frames() const noexcept { return impl_->lost_frames; }
bool AudioReader::ended() const noexcept { return impl_->ended; }
bool AudioReader::failed() const noexcept { return impl_->failed; }
int AudioReader::resampler_rebuilds() const noexcept { return impl_->rebuilds; }

// Replaces any earlier denoiser along with its state. Only read_with_carry() goes through it;
// read() delivers the plain sound.
void AudioReader::attach_denoiser(float amount) {
  impl_->denoiser = std::make_unique<Denoiser>(amount);
}

std::vector<float> denoised_frames(AudioReader& reader, std::size_t count) {
  return reader.read_with_carry(count);
}

}  // namespace qm_engine::audio
