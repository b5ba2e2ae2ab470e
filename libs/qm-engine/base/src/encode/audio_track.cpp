/*
 * Encodes a sound track on a chain of threads while the caller's thread does the muxing. Samples
 * pass through channels from a block cutter, through optional peak guard stages, to the encoder,
 * and the finished packets come back to be written to the output. The stream is added first, then
 * the peak guard is chosen, and the stream's time base is recorded once the header is written. The
 * first push or the finish starts the threads. A stage that fails ends its thread and leaves its
 * error in an outcome slot, which is read only at the finish.
 */
#include "encode/audio_track.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include "encode/aac.hpp"
#include "encode/block_cutter.hpp"
#include "encode/channel.hpp"
#include "encode/ffmpeg_handles.hpp"
#include "encode/peak_guard.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::encode {

namespace {

using Samples = std::vector<float>;
using Block = std::vector<float>;
// A block between the sound's stages; `clean` when a peak guard stage before let it go
// unchanged with nothing lowered (`PeakGuardStage::clean_until`).
struct StageBlock {
  Block samples;
  bool clean = false;
};
using BlockChannel = Channel<StageBlock>;
using PacketChannel = Channel<PacketPtr>;

constexpr std::size_t kQueueDepth = 64;

// What one pipeline thread ended with.
struct ThreadOutcome {
  std::expected<AudioTrackSummary, EncoderError> result = AudioTrackSummary{};
  // Set when the body threw. The result then still holds its default success value, so this flag
  // has to be checked first.
  bool panicked = false;
};

// Runs the body on a new thread and stores what it returns. The outcome is held by reference and
// must stay at one address until the thread is joined. Catching everything matters because an
// exception leaving a thread function would terminate the process.
template <class Body>
std::jthread start_thread(std::string name, ThreadOutcome& outcome, Body body) {
  return std::jthread([name = std::move(name), &outcome, body = std::move(body)]() mutable {
    qm_engine::name_this_thread(name);
    try {
      outcome.result = body();
    } catch (...) {
      outcome.panicked = true;
    }
  });
}

}  // namespace

// Settings held between adding the stream and starting the threads; starting consumes them.
struct AudioTrack::Configured {
  aac::AacEncoder encoder;
  SoundCodec codec = SoundCodec::Aac;
  std::uint32_t passes = 0;
  float ceiling_db = -1.0f;
};

struct AudioTrack::Running {
  // Outcomes outlive the threads that write them; threads are joined before the channel ends
  // below them are dropped only in the failure paths, where dropping ends the threads.
  std::vector<std::unique_ptr<ThreadOutcome>> outcomes;
  std::vector<std::jthread> threads;
  Channel<Samples>::Sender samples;
  PacketChannel::Receiver packets;

  ~Running() {
    // Closing both ends lets every stage run out; then each thread is joined in start order.
    samples.close();
    packets.close();
    // The finish may already have joined some of these threads, and joining one twice would throw.
    for (auto& t : threads)
      if (t.joinable()) t.join();
  }
};

AudioTrack::AudioTrack() = default;
AudioTrack::AudioTrack(AudioTrack&&) noexcept = default;
AudioTrack& AudioTrack::operator=(AudioTrack&&) noexcept = default;
AudioTrack::~AudioTrack() = default;

// Opens the encoder before adding the stream, because the stream's codec parameters are copied
// from the opened encoder. A new stream is appended to the context, so its index is the stream
// count less one.
std::expected<AudioTrack, EncoderError> AudioTrack::add_stream(AVFormatContext* out,
                                                               bool global_header,
                                                               SoundCodec codec) {
  auto encoder = aac::AacEncoder::open(global_header, codec);
  if (!encoder) return std::unexpected(encoder.error());
  AVStream* stream = avformat_new_stream(out, encoder->context()->codec);
  if (!stream) return ffmpeg_failure(AVERROR_UNKNOWN);
  if (const int rc = avcodec_parameters_from_context(stream->codecpar, encoder->context()); rc < 0)
    return ffmpeg_failure(rc);
  stream->time_base = AVRational{1, aac::kSampleRate};
  AudioTrack track;
  track.stream_index_ = static_cast<int>(out->nb_streams) - 1;
  track.configured_ = std::make_unique<Configured>(Configured{std::move(*encoder), codec});
  return track;
}

bool AudioTrack::present() const { return configured_ || running_ || stream_index_ >= 0; }

// Takes effect only before the threads start, since starting empties the configuration.
void AudioTrack::set_peak_guard(std::uint32_t passes, float ceiling_db) {
  if (!configured_) return;
  configured_->passes = passes;
  configured_->ceiling_db = ceiling_db;
}

// Reads the time base back because the muxer may replace the requested one while writing the
// header. Packets are rescaled to this value, so it must be recorded before any are written.
void AudioTrack::header_written(AVFormatContext* out) {
  if (stream_index_ < 0) return;
  const AVRational tb = out->streams[stream_index_]->time_base;
  tb_num_ = tb.num;
  tb_den_ = tb.den;
}

std::vector<std::string> AudioTrack::thread_names() const { return thread_names_; }

namespace {

// Regroups chunks of any length into blocks. When the input closes, the flush passes on what is
// left over. Blocks leave here not marked clean, as no guard has seen them yet.
std::expected<AudioTrackSummary, EncoderError> cutter_body(Channel<Samples>::Receiver in,
                                                           BlockChannel::Sender next,
                                                           std::uint64_t block_frames) {
  BlockCutter cutter(block_frames);
  while (auto chunk = in.receive())
    for (Block& b : cutter.push(*chunk)) next.send(StageBlock{std::move(b)});
  if (auto last = cutter.flush()) next.send(StageBlock{std::move(*last)});
  return AudioTrackSummary{};
}

// Runs one guard stage until its input closes, then flushes it with an empty value. Returning
// early on an error drops both channel ends, which is how the neighbouring stages learn that this
// one has stopped.
std::expected<AudioTrackSummary, EncoderError> guard_body(BlockChannel::Receiver in,
                                                          BlockChannel::Sender next,
                                                          std::uint64_t block_frames,
                                                          float ceiling_db, SoundCodec codec) {
  auto stage = aac::PeakGuardStage::create(block_frames, ceiling_db, codec);
  if (!stage) return std::unexpected(stage.error());
  auto pass_on = [&](std::optional<StageBlock> b) -> std::expected<void, EncoderError> {
    const bool clean = b && b->clean;
    // Must be read before processing, as it gives the index of the first block this call will
    // release. With 5 released before, 3 blocks coming out and a clean limit of 7, blocks 5 and 6
    // are marked clean and block 7 is not.
    std::uint64_t index = stage->released();
    auto done = b ? stage->process(std::move(b->samples), clean) : stage->process(std::nullopt);
    if (!done) return std::unexpected(done.error());
    for (Block& out : *done) {
      const bool released_clean = index++ < stage->clean_until();
      next.send(StageBlock{std::move(out), released_clean});
    }
    return {};
  };
  while (auto b = in.receive())
    if (auto ok = pass_on(std::move(*b)); !ok) return std::unexpected(ok.error());
  if (auto ok = pass_on(std::nullopt); !ok) return std::unexpected(ok.error());
  const aac::PeakGuardStats s = stage->stats();
  return AudioTrackSummary{false, -120.0f, s.probed_blocks, s.reduced_blocks,
                           s.deepest_reduction_db};
}

// Encodes each block, then passes an empty value to drain the encoder's delayed packets. The
// output peak is read only after that, so it covers the whole sound.
std::expected<AudioTrackSummary, EncoderError> final_body(BlockChannel::Receiver in,
                                                          PacketChannel::Sender packets,
                                                          bool measure, aac::AacEncoder encoder) {
  auto stage = aac::FinalAacStage::create(std::move(encoder), measure);
  if (!stage) return std::unexpected(stage.error());
  auto encode = [&](std::optional<std::span<const float>> b) -> std::expected<void, EncoderError> {
    auto done = stage->encode(b);
    if (!done) return std::unexpected(done.error());
    for (PacketPtr& p : *done) packets.send(std::move(p));
    return {};
  };
  while (auto b = in.receive())
    if (auto ok = encode(std::span<const float>(b->samples)); !ok)
      return std::unexpected(ok.error());
  if (auto ok = encode(std::nullopt); !ok) return std::unexpected(ok.error());
  const auto [measured, peak_db] = stage->output_peak_db();
  return AudioTrackSummary{measured, peak_db, 0, 0, 0.0f};
}

std::expected<void, EncoderError> write_packet(AVFormatContext* out, PacketPtr packet,
                                               int stream_index, AVRational stream_tb) {
  AVPacket* p = packet.get();
  p->stream_index = stream_index;
  // Converts from sample counts to the stream's units: a timestamp equal to the sample rate, one
  // second, becomes 1000 in a 1/1000 time base.
  av_packet_rescale_ts(p, AVRational{1, aac::kSampleRate}, stream_tb);
  // A packet without data is accepted only if it carries side data.
  if (!p->data && p->side_data_elems == 0) return ffmpeg_failure(AVERROR_INVALIDDATA);
  if (const int rc = av_interleaved_write_frame(out, p); rc != 0) return ffmpeg_failure(rc);
  return {};
}

}  // namespace

// Does nothing without a configuration, which covers both an absent track and one already started,
// so callers may call it every time.
std::expected<void, EncoderError> AudioTrack::start() {
  if (!configured_) return {};
  Configured config = std::move(*configured_);
  configured_.reset();
  // Read now because the encoder is later moved into the last thread.
  const std::uint64_t n = config.encoder.block_frames();
  // Declared before the channel ends so that, on a failure, those ends are destroyed first and the
  // threads being joined are not left waiting on them.
  auto running = std::make_unique<Running>();
  auto [samples_tx, samples_rx] = Channel<Samples>::make(kQueueDepth);
  auto [packets_tx, packets_rx] = PacketChannel::make(0);
  auto [block_tx, block_rx] = BlockChannel::make(kQueueDepth);
  running->samples = std::move(samples_tx);
  running->packets = std::move(packets_rx);
  std::vector<std::string> names;
  try {
    auto launch = [&](std::string name, auto body) {
      // Each outcome has its own allocation, so growing the vector does not move one that a
      // running thread refers to.
      running->outcomes.push_back(std::make_unique<ThreadOutcome>());
      running->threads.push_back(start_thread(name, *running->outcomes.back(), std::move(body)));
      names.push_back(std::move(name));
    };
    launch("qm-export-aac-blocks",
           [in = std::move(samples_rx), next = std::move(block_tx), n]() mutable {
             return cutter_body(std::move(in), std::move(next), n);
           });
    BlockChannel::Receiver previous = std::move(block_rx);
    // Each pass adds two guard stages, each fed by the one before. Two passes give four guards and
    // six threads in all; zero passes connect the cutter straight to the encoder and turn off peak
    // measuring.
    for (std::uint32_t i = 0; i < 2 * config.passes; ++i) {
      auto [tx, rx] = BlockChannel::make(kQueueDepth);
      launch("qm-export-aac-probe", [in = std::move(previous), next = std::move(tx), n,
                                     ceiling = config.ceiling_db, codec = config.codec]() mutable {
        return guard_body(std::move(in), std::move(next), n, ceiling, codec);
      });
      previous = std::move(rx);
    }
    launch("qm-export-aac",
           [in = std::move(previous), out = std::move(packets_tx), measure = config.passes > 0,
            encoder = std::move(config.encoder)]() mutable {
             return final_body(std::move(in), std::move(out), measure, std::move(encoder));
           });
  } catch (const std::exception&) {
    // The threads already started end as their channels close; `running` joins them.
    return ffmpeg_failure(AVERROR(EAGAIN));
  }
  thread_names_ = std::move(names);
  running_ = std::move(running);
  return {};
}

// Copies the samples, as the caller owns the span, then writes whatever packets are ready without
// waiting for more. Packets may therefore belong to earlier pushes.
std::expected<void, EncoderError> AudioTrack::push_samples(std::span<const float> samples,
                                                           AVFormatContext* out) {
  if (auto ok = start(); !ok) return ok;
  if (!running_) return {};
  running_->samples.send(Samples(samples.begin(), samples.end()));
  const AVRational tb{tb_num_, tb_den_};
  while (auto p = running_->packets.try_receive())
    if (auto ok = write_packet(out, std::move(*p), stream_index_, tb); !ok) return ok;
  return {};
}

std::expected<AudioTrackSummary, EncoderError> AudioTrack::finish(AVFormatContext* out) {
  if (auto ok = start(); !ok) return std::unexpected(ok.error());
  // Taking ownership here means every return below, errors included, closes the channels and joins
  // the remaining threads.
  const std::unique_ptr<Running> running = std::move(running_);
  if (!running) return AudioTrackSummary{};
  // Signals the end of the sound. Each stage flushes and drops its sender in turn, until the
  // packet channel closes and ends the loop below.
  running->samples.close();
  const AVRational tb{tb_num_, tb_den_};
  while (auto p = running->packets.receive())
    if (auto ok = write_packet(out, std::move(*p), stream_index_, tb); !ok)
      return std::unexpected(ok.error());
  AudioTrackSummary sum;
  bool have_measure = false;
  // Threads are visited in pipeline order, so the earliest failing stage is the one reported.
  // Block counts add up across guards, so one block can count several times. Reductions are
  // negative, so the minimum is the deepest: -1.5 and -3 give -3.
  for (std::size_t i = 0; i < running->threads.size(); ++i) {
    running->threads[i].join();
    const ThreadOutcome& o = *running->outcomes[i];
    if (o.panicked) return ffmpeg_failure(AVERROR_BUG);
    if (!o.result) return std::unexpected(o.result.error());
    const AudioTrackSummary& r = *o.result;
    if (r.measured && !have_measure) {
      have_measure = true;
      sum.measured = true;
      sum.output_peak_db = r.output_peak_db;
    }
    sum.probed_blocks += r.probed_blocks;
    sum.reduced_blocks += r.reduced_blocks;
    sum.deepest_reduction_db = std::min(sum.deepest_reduction_db, r.deepest_reduction_db);
  }
  return sum;
}

}  // namespace qm_engine::encode
