#pragma once

// A sound device for the preview's tests: its stream asks for a buffer every few milliseconds
// on a thread of its own, as a device's callback would, and keeps every frame it was given with
// the instant that frame is heard. Optionally it forwards each buffer to a real stream (ALSA's
// file plugin), so what the program heard and what reached the device can both be checked.
// On a hand-moved clock (`ManualTime`) it has no thread: the test plays it buffer by buffer,
// moving the clock with it, and every instant it reports is exact.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "qm/engine/preview/audio_device.hpp"

namespace qm_engine::preview::testing {

using namespace std::chrono_literals;

// A device clock that moves only when the test moves it. The output thread's waits on it look
// every millisecond whether they are over; `wait_resting` tells when the thread has taken up
// what was sent and done what the present instant asks, and waits on this clock again.
class ManualTime final : public DeviceTime {
 public:
  DeviceClock::time_point now() override {
    std::unique_lock hold(lock_);
    if (holder_ && *holder_ != std::this_thread::get_id()) {
      ++held_reads_;
      changed_.notify_all();
      changed_.wait(hold, [&] { return !holder_; });
      --held_reads_;
    }
    return now_;
  }
  // Until `let_go_reads`, a thread other than this one that reads the time waits: the test holds
  // the output thread at its next look at the clock and plays the device meanwhile.
  void hold_reads() {
    const std::scoped_lock hold(lock_);
    holder_ = std::this_thread::get_id();
  }
  // Waits (the test's deadline aside) until a thread waits on a held read.
  bool wait_read_held() {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, 60s, [&] { return held_reads_ > 0; });
  }
  void let_go_reads() {
    {
      const std::scoped_lock hold(lock_);
      holder_.reset();
    }
    changed_.notify_all();
  }
  void advance(DeviceClock::duration by) {
    const std::scoped_lock hold(lock_);
    now_ += by;
  }
  void wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                  DeviceClock::time_point until, const std::function<bool()>& ready) override {
    for (;;) {
      const bool done = ready();
      bool resting = false;
      {
        const std::scoped_lock hold(lock_);
        resting = !done && now_ < until;
        resting_ = resting;
        ++looks_;
      }
      changed_.notify_all();
      if (!resting) return;
      wake.wait_for(lock, 1ms);
    }
  }
  // Waits (the test's deadline aside) until the waiting thread has looked twice since the call
  // and found nothing to do: the second look began after whatever the test did before.
  bool wait_resting() {
    std::unique_lock hold(lock_);
    const std::uint64_t from = looks_;
    return changed_.wait_for(hold, 60s, [&] { return resting_ && looks_ >= from + 2; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  DeviceClock::time_point now_{1h};
  std::uint64_t looks_ = 0;
  bool resting_ = false;
  std::optional<std::thread::id> holder_;
  int held_reads_ = 0;
};

struct Heard {
  std::mutex lock;
  std::vector<float> samples;  // interleaved stereo, every frame handed to the device
  // (index of a buffer's first frame, the instant it is heard)
  std::vector<std::pair<std::size_t, DeviceClock::time_point>> marks;
  // On a hand-moved clock: the open stream's callback, which `RecordingHost::play` calls.
  std::mutex device_lock;
  DataCallback device;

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
  RecordingHost(std::shared_ptr<Heard> heard, std::shared_ptr<ManualTime> time)
      : heard_(std::move(heard)), forward_(nullptr), time_(std::move(time)) {}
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
      callback(buffer, called, when);
      const std::scoped_lock hold(heard->lock);
      heard->marks.emplace_back(heard->samples.size() / 2, when);
      heard->samples.insert(heard->samples.end(), buffer.begin(), buffer.end());
    };
    if (forward_) return forward_->start(config, std::move(keep));
    if (time_) return std::make_unique<SteppedStream>(heard_, std::move(keep));
    return std::make_unique<Stream>(std::move(keep));
  }

  // On the hand-moved clock: the device asks for `buffers` 10 ms buffers, each at the clock's
  // present and heard 20 ms later, the clock moving on 10 ms after each; after each the output
  // is left to catch up with the new present (unless `catch_up` is false: the test holds it).
  // False when no device is open or the output doesn't come to rest.
  bool play(int buffers, bool catch_up = true) {
    std::vector<float> buffer(960);
    for (int i = 0; i < buffers; ++i) {
      {
        const std::scoped_lock hold(heard_->device_lock);
        if (!heard_->device) return false;
        const auto now = time_->now();
        heard_->device(buffer, now, now + 20ms);
      }
      time_->advance(10ms);
      if (catch_up && !time_->wait_resting()) return false;
    }
    return true;
  }

 private:
  struct SteppedStream final : OutputStream {
    SteppedStream(std::shared_ptr<Heard> h, DataCallback cb) : heard(std::move(h)) {
      const std::scoped_lock hold(heard->device_lock);
      heard->device = std::move(cb);
    }
    ~SteppedStream() override {
      const std::scoped_lock hold(heard->device_lock);
      heard->device = nullptr;
    }
    std::shared_ptr<Heard> heard;
  };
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
  std::shared_ptr<ManualTime> time_;
};

}  // namespace qm_engine::preview::testing
