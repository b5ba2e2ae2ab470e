#pragma once

// A sound device for the preview's tests: its stream asks for a buffer every few milliseconds
// on a thread of its own, as a device's callback would, and keeps every frame it was given with
// the instant that frame is heard. Optionally it forwards each buffer to a real stream (ALSA's
// file plugin), so what the program heard and what reached the device can both be checked.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "qm/engine/preview/audio_device.hpp"

namespace qm_engine::preview::testing {

struct Heard {
  std::mutex lock;
  std::vector<float> samples;  // interleaved stereo, every frame handed to the device
  // (index of a buffer's first frame, the instant it is heard)
  std::vector<std::pair<std::size_t, DeviceClock::time_point>> marks;
  // While this holds of what was heard, the device asks for no buffer: a test holds it at a
  // known point. It must be let go before the device is closed.
  std::function<bool(const std::vector<float>&)> hold_while;
  bool held = false;  // the device waits on `hold_while`
  std::condition_variable changed;

  void hold(std::function<bool(const std::vector<float>&)> while_true) {
    const std::scoped_lock guard(lock);
    hold_while = std::move(while_true);
  }
  void let_go() {
    {
      const std::scoped_lock guard(lock);
      hold_while = nullptr;
    }
    changed.notify_all();
  }
  // Waits (the test's deadline aside) until the device is held.
  bool wait_held() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(60), [&] { return held; });
  }
  // Before each buffer: waits while the test holds the device.
  void wait_while_held() {
    std::unique_lock guard(lock);
    const auto holding = [&] { return hold_while && hold_while(samples); };
    if (!holding()) return;
    held = true;
    changed.notify_all();
    changed.wait(guard, [&] { return !holding(); });
    held = false;
  }

  std::vector<float> copy() {
    const std::scoped_lock hold(lock);
    return samples;
  }
  // The instant frame `frame` is heard.
  DeviceClock::time_point instant_of(std::size_t frame) {
    const std::scoped_lock hold(lock);
    DeviceClock::time_point at{};
    std::size_t from = 0;
    for (const auto& [first, when] : marks) {
      if (first > frame) break;
      from = first;
      at = when;
    }
    return at +
           std::chrono::microseconds(static_cast<std::int64_t>(frame - from) * 1000000 / 48000);
  }
};

class RecordingHost final : public OutputHost {
 public:
  explicit RecordingHost(std::shared_ptr<Heard> heard, OutputHost* forward = nullptr)
      : heard_(std::move(heard)), forward_(forward) {}
  std::optional<std::vector<DeviceConfig>> supported_configs() override {
    return std::vector<DeviceConfig>{DeviceConfig{2, 8000, 192000, true}};
  }
  std::optional<DeviceConfig> default_config() override {
    return DeviceConfig{2, 48000, 48000, true};
  }
  std::unique_ptr<OutputStream> start(OutputConfig config, DataCallback callback) override {
    auto keep = [heard = heard_, callback = std::move(callback)](std::span<float> buffer,
                                                                 DeviceClock::time_point called,
                                                                 DeviceClock::time_point when) {
      heard->wait_while_held();
      callback(buffer, called, when);
      const std::scoped_lock hold(heard->lock);
      heard->marks.emplace_back(heard->samples.size() / 2, when);
      heard->samples.insert(heard->samples.end(), buffer.begin(), buffer.end());
    };
    if (forward_) return forward_->start(config, std::move(keep));
    return std::make_unique<Stream>(std::move(keep));
  }

 private:
  // 10 ms buffers on the monotonic clock, heard 20 ms after they are asked for.
  struct Stream final : OutputStream {
    explicit Stream(DataCallback cb) : callback(std::move(cb)) {
      thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "test-device");
        std::vector<float> buffer(960);
        auto next = DeviceClock::now();
        while (!stop.load()) {
          const auto now = DeviceClock::now();
          callback(buffer, now, now + std::chrono::milliseconds(20));
          next += std::chrono::milliseconds(10);
          std::this_thread::sleep_until(next);
        }
      });
    }
    ~Stream() override {
      stop.store(true);
      thread.join();
    }
    DataCallback callback;
    std::atomic<bool> stop{false};
    std::thread thread;
  };
  std::shared_ptr<Heard> heard_;
  OutputHost* forward_;
};

}  // namespace qm_engine::preview::testing
