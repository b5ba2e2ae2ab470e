// The preview's sound device: a ring of 48 kHz interleaved stereo f32 that the output thread
// fills and the device's own callback drains, converting the rate by linear interpolation and
// placing left and right on the device's first two channels. The output stream is our small
// layer over ALSA: a thread that hands the callback each buffer with the instant it was asked
// for and the instant its first frame will be heard, paced by the monotonic clock where the
// device does not pace itself (ALSA's null and file plugins).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qm_engine::preview {

using DeviceClock = std::chrono::steady_clock;

// Where the preview's sound and its play clock read the time and wait on it: the monotonic clock,
// or in tests a clock moved by hand. It is read once a pass or a buffer, never a sample.
class DeviceTime {
 public:
  virtual ~DeviceTime() = default;
  virtual DeviceClock::time_point now() = 0;
  // Waits on `wake` (`lock` held) until `ready` holds or this clock reaches `until`
  // (`time_point::max()`: no limit).
  virtual void wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                          DeviceClock::time_point until, const std::function<bool()>& ready) = 0;
};
// The monotonic clock, shared.
const std::shared_ptr<DeviceTime>& monotonic_time();

// What the output callback reads from, under its lock.
struct PreviewRing {
  std::mutex lock;
  std::vector<float> samples;  // ring storage; its size is the capacity
  std::size_t head = 0;        // next sample to read
  std::size_t available = 0;   // unread samples
  double position = 0;         // between the frame at `head` and the next one
  bool broken = false;

  explicit PreviewRing(std::size_t capacity = 48000 * 2 * 8) : samples(capacity) {}
  // Appends at the back (growing the storage when full); false when broken.
  bool push(std::span<const float> more);
  void clear();
  // Keeps the first `keep_frames` frames queued (silence where fewer are), drops the rest and
  // appends `more`, in one step.
  bool replace(std::size_t keep_frames, std::span<const float> more);
  std::size_t queued_samples();

 private:
  bool append(std::span<const float> more);  // under `lock`
};

// Fills a device buffer of `channels` interleaved channels from the ring, `step` ring frames per
// device frame; silence where fewer than two frames are left.
void fill_output(PreviewRing& ring, std::span<float> output, std::uint32_t channels, double step);

// One output configuration a device offers.
struct DeviceConfig {
  std::uint32_t channels = 2;
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  bool float32 = true;
};
struct OutputConfig {
  std::uint32_t channels = 2;
  std::uint32_t rate = 48000;
  bool operator==(const OutputConfig&) const = default;
};
// The first float configuration whose rates include 48,000, at 48,000; else the default one at
// its own rate when it is float; else none. Channels and rate come out at least 1.
std::optional<OutputConfig> choose_output_config(std::span<const DeviceConfig> supported,
                                                 std::optional<DeviceConfig> fallback);

// Called for every device buffer: the buffer, when the call was made and when its first frame
// is heard.
using DataCallback = std::function<void(std::span<float> buffer, DeviceClock::time_point called,
                                        DeviceClock::time_point heard)>;

// A running output stream; dropping it stops it.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
};

// The sound system: the default output device's configurations and its streams.
class OutputHost {
 public:
  virtual ~OutputHost() = default;
  // None when there is no default device or its configurations can't be read.
  virtual std::optional<std::vector<DeviceConfig>> supported_configs() = 0;
  virtual std::optional<DeviceConfig> default_config() = 0;
  // Built and started; none when either fails.
  virtual std::unique_ptr<OutputStream> start(OutputConfig config, DataCallback callback) = 0;
};
// ALSA's "default" device.
OutputHost& alsa_host();

class AudioDevice {
 public:
  // None when there is no device, no usable configuration or the stream can't start.
  static std::optional<AudioDevice> open(OutputHost& host = alsa_host());

  AudioDevice(AudioDevice&&) noexcept = default;
  AudioDevice& operator=(AudioDevice&&) noexcept = default;
  ~AudioDevice();

  void clear();
  bool push(std::span<const float> samples);
  // What is queued gives way to `samples` after `keep_frames` more of it, in one step: the
  // callback hears one or the other, never an empty ring between.
  bool replace(std::size_t keep_frames, std::span<const float> samples);
  // Sound in the ring not played yet.
  std::chrono::microseconds queued();
  // The last measured delay from a callback to the speaker, at most 1 s.
  std::chrono::microseconds latency() const;
  OutputConfig config() const { return config_; }

 private:
  AudioDevice() = default;
  std::shared_ptr<PreviewRing> ring_;
  std::shared_ptr<std::atomic<std::uint64_t>> latency_;
  std::unique_ptr<OutputStream> stream_;
  OutputConfig config_;
};

}  // namespace qm_engine::preview
