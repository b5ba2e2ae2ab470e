#include "qm/engine/preview/sound_output.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <alsa/asoundlib.h>

#include "preview/thread_count.hpp"

namespace qm_engine::preview {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBlock = 1200;      // 25 ms
constexpr std::int64_t kLead = 4800;      // never more than 100 ms ahead of the wall clock
constexpr unsigned kLatencyUs = 100000;

class AlsaSink final : public SoundSink {
 public:
  explicit AlsaSink(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~AlsaSink() override { snd_pcm_close(pcm_); }

  bool write(std::span<const float> frames) override {
    const float* at = frames.data();
    snd_pcm_uframes_t left = frames.size() / 2;
    while (left > 0) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, at, left);
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      at += n * 2;
      left -= static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
  }
  std::int64_t delay_frames() override {
    snd_pcm_sframes_t d = 0;
    if (snd_pcm_delay(pcm_, &d) < 0) return 0;
    return std::max<snd_pcm_sframes_t>(d, 0);
  }
  void drop() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }

 private:
  snd_pcm_t* pcm_;
};

std::once_flag no_device_said;

void say_no_device(const std::string& why) {
  std::call_once(no_device_said, [&] {
    std::fprintf(stderr, "preview sound: no sound device (%s); the preview clock runs from the monotonic clock\n",
                 why.c_str());
  });
}

std::int64_t frames_to_us(std::int64_t frames) { return frames * 1000000 / kSoundRate; }

}  // namespace

std::unique_ptr<SoundSink> open_default_device(std::string& why) {
  snd_pcm_t* pcm = nullptr;
  if (const int rc = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0); rc < 0) {
    why = snd_strerror(rc);
    return nullptr;
  }
  if (const int rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                        2, kSoundRate, 1, kLatencyUs);
      rc < 0) {
    why = snd_strerror(rc);
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaSink>(pcm);
}

struct SoundOutput::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::unique_ptr<SoundSink> sink;
  bool open_default = true;
  bool tried_open = false;
  audio::Substitutes copies;

  // The running play, under `mutex`.
  std::uint64_t generation = 0;
  bool playing = false;
  std::int64_t from_us = 0;
  std::optional<Clock::time_point> started;  // when the first block went out
  std::int64_t written = 0;
  std::int64_t heard = 0;  // frames heard at `measured`
  Clock::time_point measured{};

  std::thread thread;

  void run(std::uint64_t generation, std::shared_ptr<const qm_core::model::project::Project> project,
           std::int64_t from_us);
  void run_burst(std::uint64_t generation, const qm_core::model::project::Project& project, std::int64_t at_us,
                 std::size_t frames);
  // The default device, tried on the first play (once).
  void open_once();
};

SoundOutput::SoundOutput(std::unique_ptr<SoundSink> sink, bool open_default)
    : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->open_default = open_default && !state_->sink;
}

SoundOutput::~SoundOutput() { stop(); }

void SoundOutput::set_sound_copies(audio::Substitutes copies) {
  std::lock_guard lock(state_->mutex);
  state_->copies = std::move(copies);
}

void SoundOutput::State::open_once() {
  if (!tried_open && open_default) {
    tried_open = true;
    std::string why;
    sink = open_default_device(why);
    if (!sink) say_no_device(why);
  } else if (!sink && !tried_open) {
    tried_open = true;
    say_no_device("none given");
  }
}

void SoundOutput::burst(std::shared_ptr<const qm_core::model::project::Project> project, std::int64_t at_us,
                        std::size_t frames) {
  stop();
  State& st = *state_;
  st.open_once();
  if (!st.sink || !project || frames == 0) return;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(st.mutex);
    generation = ++st.generation;
  }
  st.thread = std::thread([state = state_, generation, project = std::move(project), at_us, frames] {
    state->run_burst(generation, *project, at_us, frames);
  });
}

void SoundOutput::State::run_burst(std::uint64_t my_generation, const qm_core::model::project::Project& project,
                                   std::int64_t at_us, std::size_t frames) {
  ThreadCount counted;
  pthread_setname_np(pthread_self(), "qm-preview-snd");
  audio::Substitutes substitutes;
  {
    std::lock_guard lock(mutex);
    substitutes = copies;
  }
  auto mixer = audio::AudioMixer::build(project, substitutes);
  mixer.phone_check = audio::phone_check_switch();
  auto block = mixer.render(qm_core::Time{std::max<std::int64_t>(at_us, 0)}, frames);
  block.resize(frames * 2, 0.0f);
  // 5 ms in and out, so a burst never clicks.
  const std::size_t fade = std::min<std::size_t>(240, frames / 2);
  for (std::size_t i = 0; i < fade; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(fade);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      block[2 * i + ch] *= g;
      block[2 * (frames - 1 - i) + ch] *= g;
    }
  }
  {
    std::lock_guard lock(mutex);
    if (generation != my_generation) return;
  }
  if (sink && !sink->write(block)) {
    std::fprintf(stderr, "preview sound: the device failed; the clock carries on without it\n");
    std::lock_guard lock(mutex);
    sink.reset();
  }
}

void SoundOutput::play(std::shared_ptr<const qm_core::model::project::Project> project,
                       std::int64_t from_us) {
  stop();
  State& st = *state_;
  st.open_once();
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(st.mutex);
    generation = ++st.generation;
    st.playing = true;
    st.from_us = from_us;
    st.started.reset();
    st.written = 0;
    st.heard = 0;
  }
  st.thread = std::thread([state = state_, generation, project = std::move(project), from_us] {
    state->run(generation, project, from_us);
  });
}

void SoundOutput::stop() {
  State& st = *state_;
  {
    std::lock_guard lock(st.mutex);
    ++st.generation;
    st.playing = false;
  }
  st.wake.notify_all();
  if (st.thread.joinable()) st.thread.join();
  if (st.sink) st.sink->drop();
}

std::optional<std::int64_t> SoundOutput::position_us() const {
  const State& st = *state_;
  std::lock_guard lock(state_->mutex);
  if (!st.playing || !st.started) return std::nullopt;
  const auto now = Clock::now();
  const auto since = [&](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(now - t).count();
  };
  if (!st.sink) return st.from_us + since(*st.started);
  // What the device has played, carried forward from its last report; never past what was
  // written nor ahead of the wall clock (a device that doesn't pace, like the null one).
  std::int64_t heard_us = frames_to_us(st.heard) + since(st.measured);
  heard_us = std::min({heard_us, frames_to_us(st.written), since(*st.started)});
  return st.from_us + std::max<std::int64_t>(heard_us, 0);
}

bool SoundOutput::has_device() const {
  std::lock_guard lock(state_->mutex);
  return state_->sink != nullptr;
}

std::uint64_t SoundOutput::frames_written() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<std::uint64_t>(state_->written);
}

void SoundOutput::State::run(std::uint64_t my_generation,
                             std::shared_ptr<const qm_core::model::project::Project> project,
                             std::int64_t start_us) {
  ThreadCount counted;
  pthread_setname_np(pthread_self(), "qm-preview-snd");
  audio::Substitutes substitutes;
  {
    std::lock_guard lock(mutex);
    substitutes = copies;
  }
  auto mixer = audio::AudioMixer::build(*project, substitutes);
  mixer.level_queue = audio::level_queue();
  mixer.phone_check = audio::phone_check_switch();
  std::int64_t position = 0;  // frames since start_us
  Clock::time_point t0{};
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (generation != my_generation) return;
    }
    auto block = mixer.render(qm_core::Time{start_us + frames_to_us(position)}, kBlock);
    block.resize(kBlock * 2, 0.0f);
    const auto now = Clock::now();
    if (position == 0) {
      t0 = now;
      std::lock_guard lock(mutex);
      if (generation != my_generation) return;
      started = now;
      measured = now;
    }
    // Keep within a short lead of the wall clock: a device that takes frames at once (or no
    // device) must not run the clock ahead.
    const auto lead_until = t0 + std::chrono::microseconds(frames_to_us(position - kLead));
    {
      std::unique_lock lock(mutex);
      wake.wait_until(lock, lead_until, [&] { return generation != my_generation; });
      if (generation != my_generation) return;
    }
    if (sink && !sink->write(block)) {
      std::fprintf(stderr, "preview sound: the device failed; the clock carries on without it\n");
      std::lock_guard lock(mutex);
      sink.reset();
      started = t0;
    }
    position += static_cast<std::int64_t>(kBlock);
    const std::int64_t delay = sink ? sink->delay_frames() : 0;
    std::lock_guard lock(mutex);
    if (generation != my_generation) return;
    written = position;
    heard = std::max<std::int64_t>(position - delay, 0);
    measured = Clock::now();
  }
}

}  // namespace qm_engine::preview
