/*
 * Plays interleaved stereo floats at 48 kHz through ALSA, by way of a ring that callers fill and
 * the stream's own thread drains. AudioDevice::open chooses a configuration, creates the ring and
 * starts a stream whose callback stores the latency and calls fill_output. That function steps
 * through the ring at the ratio of the two rates, interpolates between neighbouring frames and
 * writes silence when too little is queued. The ring's lock guards its state between the two
 * sides, while the latency is a lone atomic. The callback shares ownership of both, so neither
 * depends on where the AudioDevice object lives.
 */
#include "qm/engine/preview/audio_device.hpp"
#include "qm/engine/thread_name.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include <alsa/asoundlib.h>

namespace qm_engine::preview {

namespace {

// The rate of the samples in the ring. A device running at another rate is served by the step
// passed to fill_output.
constexpr std::uint32_t kRate = 48000;

// A single subtraction replaces the modulo, so i must be below twice the capacity: with capacity
// 8, index 9 becomes 1.
std::size_t wrap(std::size_t i, std::size_t capacity) { return i >= capacity ? i - capacity : i; }

}  // namespace

// Keeps the next keep_frames frames of the old sound, drops the rest and puts the new samples
// behind them, all under one lock so the device cannot drain the ring in between. If less is
// queued, silence fills the gap: keeping 100 frames with 60 samples queued leaves those 60 and
// adds 140 zeros. The new sound therefore starts exactly keep_frames frames after the current
// head.
bool PreviewRing::replace(std::size_t keep_frames, std::span<const float> more) {
  const std::scoped_lock hold(lock);
  if (broken) return false;
  // Clearing the lowest bit keeps whole left and right pairs; an odd count would swap the channels
  // of everything appended after it.
  const std::size_t kept = std::min(2 * keep_frames, available & ~std::size_t{1});
  available = kept;
  // The fraction between two frames belongs to the old sound. It is kept while old frames remain,
  // so their playback goes on smoothly, and dropped when none do.
  if (kept == 0) position = 0;
  if (kept < 2 * keep_frames) append(std::vector<float>(2 * keep_frames - kept, 0.0f));
  return append(more);
}

bool PreviewRing::push(std::span<const float> more) {
  const std::scoped_lock hold(lock);
  if (broken) return false;
  return append(more);
}

// The caller must hold the lock. A full ring grows instead of refusing or overwriting: with
// capacity 8, 6 samples queued and 4 more coming, the new size is max(16, 10) = 16.
bool PreviewRing::append(std::span<const float> more) {
  const std::size_t capacity = samples.size();
  if (available + more.size() > capacity) {
    std::vector<float> grown(std::max(capacity * 2, available + more.size()));
    // Copying in play order from head unrolls the ring, which is why head can restart at 0 in the
    // new storage.
    for (std::size_t i = 0; i < available; ++i) grown[i] = samples[wrap(head + i, capacity)];
    samples = std::move(grown);
    head = 0;
  }
  const std::size_t cap = samples.size();
  // head + available may lie past the end, and at may reach the end after a write, so the index is
  // wrapped before each store.
  std::size_t at = head + available;
  for (float v : more) {
    at = wrap(at, cap);
    samples[at++] = v;
  }
  available += more.size();
  return true;
}

void PreviewRing::clear() {
  const std::scoped_lock hold(lock);
  if (broken) return;
  head = 0;
  available = 0;
  position = 0;
}

std::size_t PreviewRing::queued_samples() {
  const std::scoped_lock hold(lock);
  return broken ? 0 : available;
}

// Writes one output group per device frame. step is how many ring frames pass per device frame,
// and ring.position holds the fraction already passed between the head frame and the next. With
// step 1 and position 0 the samples go through unchanged.
void fill_output(PreviewRing& ring, std::span<float> output, std::uint32_t channels, double step) {
  const std::scoped_lock hold(ring.lock);
  if (ring.broken) {
    std::fill(output.begin(), output.end(), 0.0f);
    return;
  }
  const std::size_t ch = std::max<std::uint32_t>(channels, 1);
  const std::size_t cap = ring.samples.size();
  for (std::size_t at = 0; at < output.size(); at += ch) {
    const std::size_t n = std::min(ch, output.size() - at);
    auto group = output.subspan(at, n);
    // Interpolation needs two stereo frames, so four samples. The last frame therefore stays
    // queued until more arrives, and the output is silent meanwhile.
    if (ring.available < 4) {
      std::fill(group.begin(), group.end(), 0.0f);
      continue;
    }
    const auto f = static_cast<float>(ring.position);
    const float l0 = ring.samples[ring.head], r0 = ring.samples[wrap(ring.head + 1, cap)];
    const float l1 = ring.samples[wrap(ring.head + 2, cap)],
                r1 = ring.samples[wrap(ring.head + 3, cap)];
    // Channels past the second keep this silence.
    std::fill(group.begin(), group.end(), 0.0f);
    group[0] = l0 + (l1 - l0) * f;
    if (n > 1) group[1] = r0 + (r1 - r0) * f;
    ring.position += step;
    // Position 0.5 with step 1.088 becomes 1.588: one frame is consumed and 0.588 is left. The
    // test on available keeps the unsigned count from going below zero when a large step runs past
    // what is queued.
    while (ring.position >= 1 && ring.available > 1) {
      ring.position -= 1;
      ring.head = wrap(ring.head + 2, cap);
      ring.available -= 2;
    }
  }
}

// The first float format whose range covers 48 kHz wins, so no resampling is needed in
// fill_output. Otherwise the fallback is used at its max_rate, provided it takes floats. The lower
// bound of 1 on channels and rate keeps later sizes and divisions from meeting a zero.
std::optional<OutputConfig> choose_output_config(std::span<const DeviceConfig> supported,
                                                 std::optional<DeviceConfig> fallback) {
  for (const auto& c : supported)
    if (c.float32 && c.min_rate <= kRate && kRate <= c.max_rate)
      return OutputConfig{std::max<std::uint32_t>(c.channels, 1), kRate};
  if (!fallback || !fallback->float32) return std::nullopt;
  return OutputConfig{std::max<std::uint32_t>(fallback->channels, 1),
                      std::max<std::uint32_t>(fallback->max_rate, 1)};
}

namespace {

// One ALSA playback stream, written by a thread of its own that calls the data callback for
// every period.
class AlsaStream final : public OutputStream {
 public:
  // Takes ownership of pcm, which the destructor closes. The floor of 64 frames on the period
  // keeps the block buffer from being empty and the half-period test in run() above zero.
  AlsaStream(snd_pcm_t* pcm, OutputConfig config, snd_pcm_uframes_t buffer,
             snd_pcm_uframes_t period, DataCallback callback)
      : pcm_(pcm),
        config_(config),
        buffer_(buffer),
        period_(std::max<snd_pcm_uframes_t>(period, 64)),
        callback_(std::move(callback)) {}
  // run() uses pcm_ until it returns, so the thread must be joined before the handle is dropped
  // and closed. A stream whose thread did not start skips the join and still closes the handle.
  ~AlsaStream() override {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }
  bool start() {
    try {
      thread_ = std::thread([this] { run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

 private:
  void run() {
    qm_engine::name_this_thread("qm-audio-device");
    std::vector<float> buffer(static_cast<std::size_t>(period_) * config_.channels);
    // Both written and elapsed_frames count from this instant; their difference is how far the
    // writing is ahead of real time.
    const auto t0 = DeviceClock::now();
    std::int64_t written = 0;  // device frames
    const auto elapsed_frames = [&](DeviceClock::time_point now) {
      return std::chrono::duration_cast<std::chrono::microseconds>(now - t0).count() *
             static_cast<std::int64_t>(config_.rate) / 1000000;
    };
    while (!stop_.load()) {
      snd_pcm_wait(pcm_, 20);
      snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        // Recovery restarts the stream after an underrun or a suspend. An error it cannot mend
        // ends the thread.
        if (snd_pcm_recover(pcm_, static_cast<int>(avail), 1) < 0) return;
        continue;
      }
      const auto now = DeviceClock::now();
      // A device that takes everything at once (ALSA's null and file plugins) is held to the
      // monotonic clock: never more than one buffer ahead of it.
      const std::int64_t room = elapsed_frames(now) + static_cast<std::int64_t>(buffer_) - written;
      const std::int64_t n =
          std::min<std::int64_t>({avail, room, static_cast<std::int64_t>(period_)});
      // Less than half a period is not worth a callback, and a negative room ends up here too. A
      // period of 480 frames at 48000 Hz then sleeps a quarter of its 10 ms, 2500 us.
      if (n < static_cast<std::int64_t>(period_) / 2) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(period_ * 1000000 / config_.rate / 4));
        continue;
      }
      // The delay is the number of frames still to be played before the next one written is heard.
      // If ALSA gives none, the lead over the clock stands in. A delay of 960 frames at 48000 Hz
      // puts heard 20 ms after now.
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0)
        delay = std::max<std::int64_t>(written - elapsed_frames(now), 0);
      const auto heard = now + std::chrono::microseconds(static_cast<std::int64_t>(delay) *
                                                         1000000 / config_.rate);
      auto out = std::span<float>(buffer).first(static_cast<std::size_t>(n) * config_.channels);
      callback_(out, now, heard);
      const float* at = out.data();
      snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(n);
      // A write may take fewer frames than offered, so the pointer, the rest and the total move by
      // what was accepted. After a recovery the same rest is offered again, so the block already
      // taken from the ring is not lost.
      while (left > 0 && !stop_.load()) {
        const snd_pcm_sframes_t w = snd_pcm_writei(pcm_, at, left);
        if (w < 0) {
          if (snd_pcm_recover(pcm_, static_cast<int>(w), 1) < 0) return;
          continue;
        }
        at += static_cast<std::size_t>(w) * config_.channels;
        left -= static_cast<snd_pcm_uframes_t>(w);
        written += w;
      }
    }
  }

  snd_pcm_t* pcm_;
  OutputConfig config_;
  snd_pcm_uframes_t buffer_;
  snd_pcm_uframes_t period_;
  DataCallback callback_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class AlsaHost final : public OutputHost {
 public:
  std::optional<std::vector<DeviceConfig>> supported_configs() override {
    snd_pcm_t* pcm = open_default();
    if (!pcm) return std::nullopt;
    snd_pcm_hw_params_t* hw = nullptr;
    // This memory is on the stack and lasts until the function returns, so it needs no free on the
    // way out.
    snd_pcm_hw_params_alloca(&hw);
    std::optional<std::vector<DeviceConfig>> out;
    if (snd_pcm_hw_params_any(pcm, hw) >= 0) {
      DeviceConfig c;
      unsigned lo = 0, hi = 0, cmax = 0;
      int dir = 0;
      snd_pcm_hw_params_get_rate_min(hw, &lo, &dir);
      snd_pcm_hw_params_get_rate_max(hw, &hi, &dir);
      snd_pcm_hw_params_get_channels_max(hw, &cmax);
      c.min_rate = lo;
      c.max_rate = hi;
      // Stereo where the device has it; our callback puts left and right on the first two.
      c.channels = std::clamp<unsigned>(cmax, 1, 2);
      c.float32 = snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_FLOAT_LE) == 0;
      out = std::vector<DeviceConfig>{c};
    }
    snd_pcm_close(pcm);
    return out;
  }
  // Narrows the range to one rate, since choose_output_config reads the fallback's max_rate. A
  // device from 8000 to 44100 Hz gives 44100, and one starting at 96000 Hz gives 96000.
  std::optional<DeviceConfig> default_config() override {
    auto all = supported_configs();
    if (!all || all->empty()) return std::nullopt;
    DeviceConfig c = all->front();
    // ALSA has no default rate of its own: the nearest the device has to 48 kHz.
    c.max_rate = std::clamp<std::uint32_t>(kRate, c.min_rate, c.max_rate);
    c.min_rate = c.max_rate;
    return c;
  }
  std::unique_ptr<OutputStream> start(OutputConfig config, DataCallback callback) override {
    snd_pcm_t* pcm = open_default();
    if (!pcm) return nullptr;
    // The last two arguments let ALSA resample by itself and ask for a total latency of 40000 us.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           config.channels, config.rate, 1, 40000) < 0) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (snd_pcm_get_params(pcm, &buffer, &period) < 0) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    auto stream = std::make_unique<AlsaStream>(pcm, config, buffer, period, std::move(callback));
    // The stream already owns the handle, so a failed start closes it through the destructor.
    if (!stream->start()) return nullptr;
    return stream;
  }

 private:
  static snd_pcm_t* open_default() {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    return pcm;
  }
};

class MonotonicTime final : public DeviceTime {
 public:
  DeviceClock::time_point now() override { return DeviceClock::now(); }
  void wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                  DeviceClock::time_point until, const std::function<bool()>& ready) override {
    // The largest time point means no deadline. A plain wait keeps that value out of any clock
    // arithmetic.
    if (until == DeviceClock::time_point::max())
      wake.wait(lock, ready);
    else
      wake.wait_until(lock, until, ready);
  }
};

}  // namespace

const std::shared_ptr<DeviceTime>& monotonic_time() {
  static const std::shared_ptr<DeviceTime> time = std::make_shared<MonotonicTime>();
  return time;
}

OutputHost& alsa_host() {
  static AlsaHost host;
  return host;
}

// Gives nothing when the host cannot be asked, when no float format fits, or when the stream does
// not start. The callback captures the ring and the latency rather than the device, because the
// device is moved out to the caller while the thread is already running.
std::optional<AudioDevice> AudioDevice::open(OutputHost& host) {
  const auto supported = host.supported_configs();
  if (!supported) return std::nullopt;
  const auto config = choose_output_config(*supported, host.default_config());
  if (!config) return std::nullopt;
  AudioDevice device;
  device.config_ = *config;
  device.ring_ = std::make_shared<PreviewRing>();
  device.latency_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  // A 44100 Hz device steps about 1.088 ring frames at a time, a 96000 Hz device 0.5.
  const double step =
      static_cast<double>(kRate) / static_cast<double>(std::max<std::uint32_t>(config->rate, 1));
  device.stream_ = host.start(
      *config,
      [ring = device.ring_, latency = device.latency_, channels = config->channels, step](
          std::span<float> buffer, DeviceClock::time_point called, DeviceClock::time_point heard) {
        // A time before the call is ignored, leaving the previous latency in place. Larger values
        // are capped at one second.
        if (heard >= called) {
          const auto d =
              std::chrono::duration_cast<std::chrono::microseconds>(heard - called).count();
          latency->store(static_cast<std::uint64_t>(std::min<std::int64_t>(d, 1000000)));
        }
        fill_output(*ring, buffer, channels, step);
      });
  if (!device.stream_) return std::nullopt;
  return device;
}

// Letting the stream go first ends its thread before the other members are released.
AudioDevice::~AudioDevice() { stream_.reset(); }

void AudioDevice::clear() {
  if (ring_) ring_->clear();
}

bool AudioDevice::push(std::span<const float> samples) { return ring_ && ring_->push(samples); }
bool AudioDevice::replace(std::size_t keep_frames, std::span<const float> samples) {
  return ring_ && ring_->replace(keep_frames, samples);
}

// Covers what waits in the ring, not what the device itself still holds; latency() gives that
// part. 9600 samples are 4800 frames, so 100 ms.
std::chrono::microseconds AudioDevice::queued() {
  if (!ring_) return std::chrono::microseconds(0);
  const double seconds = static_cast<double>(ring_->queued_samples() / 2) / kRate;
  return std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
}

std::chrono::microseconds AudioDevice::latency() const {
  return std::chrono::microseconds(latency_ ? static_cast<std::int64_t>(latency_->load()) : 0);
}

}  // namespace qm_engine::preview
