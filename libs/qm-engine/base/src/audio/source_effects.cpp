#include "audio/source_effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qm_engine::audio {

namespace {

constexpr std::size_t kMaxThreads = 8;

// Non-finite samples become silence and the rest is held to full scale; answers what it found.
struct Mended {
  bool non_finite = false, over = false;
};
Mended mend(std::span<float> samples) noexcept {
  bool non_finite = false, over = false;
  for (float& v : samples) {
    const bool finite = std::abs(v) <= std::numeric_limits<float>::max();
    const float x = finite ? v : 0.0f;
    non_finite |= !finite;
    over |= x > 1.0f || x < -1.0f;
    v = std::clamp(x, -1.0f, 1.0f);
  }
  return {non_finite, over};
}

void process(SourceJob& job) {
  const MixSource& s = *job.source;
  SourceEffects& e = *job.effects;
  if (s.dereverb > 0) {
    if (!e.dereverber) e.dereverber.emplace(std::isinf(s.dereverb) ? 0.0f : s.dereverb);
    e.dereverber->process(job.samples);
  }
  if (s.enhance > 0) {
    if (!e.enhancer) {
      e.enhancer.emplace();
      e.enhancer->set_amount(s.enhance);
    }
    e.enhancer->process(job.samples);
  }
  if (s.voice_values) {
    if (!e.voice_chain) e.voice_chain.emplace(*s.voice_values);
    e.voice_chain->update(*s.voice_values);
    e.voice_chain->process(job.samples);
  }
  if (s.character) {
    if (!e.character || e.character->character() != *s.character) e.character.emplace(*s.character);
    e.character->process(job.samples, s.character_amount);
  }
  if (s.space_kind) {
    if (!e.reverb || e.reverb->kind() != *s.space_kind) e.reverb.emplace(*s.space_kind);
    e.reverb->process(job.samples, s.space_mix);
  }
  const Mended m = mend(job.samples);
  if (m.non_finite) {
    // A state that let a non-finite value through would keep feeding it back.
    std::fprintf(stderr, "[audio] clip %s: its effects gave non-finite samples; they were silenced and the effects start afresh\n",
                 s.clip_id.to_string().c_str());
    e = SourceEffects{};
    e.clamp_reported = true;
  } else if (m.over && !e.clamp_reported) {
    std::fprintf(stderr, "[audio] clip %s: its effects went over full scale; the peaks were clamped\n",
                 s.clip_id.to_string().c_str());
    e.clamp_reported = true;
  }
}

}  // namespace

bool heavy(const MixSource& s) noexcept {
  return s.dereverb > 0 || s.enhance > 0 || s.voice_values || s.character || s.space_kind;
}

namespace {

// Threads kept for the mixer's effect chains: starting threads for every block cost more than
// the chains of a short block themselves. Made on first use and kept for the process's life.
// A batch is one call's jobs; the calling thread takes jobs from its own batch too, and every
// claim and completion is counted under the lock, so once a batch is done no worker touches it.
class EffectWorkers {
 public:
  static EffectWorkers& shared() {
    static EffectWorkers* const workers = new EffectWorkers(std::min(kMaxThreads, usable_cpus()) - 1);
    return *workers;
  }

  // The processors this process may run on (fewer than the machine has under a CPU set or
  // `taskset`), at least one.
  static std::size_t usable_cpus() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
  }

  // A forked child has none of the threads (and maybe a lock a worker held): it runs alone.
  std::size_t size() const noexcept { return forked_ ? 0 : threads_.size(); }

  void run(std::span<SourceJob> jobs) {
    Batch batch{jobs};
    {
      std::lock_guard lock(lock_);
      queue_.push_back(&batch);
    }
    for (std::size_t i = 1; i < std::min(jobs.size(), threads_.size() + 1); ++i) wake_.notify_one();
    std::unique_lock lock(lock_);
    while (SourceJob* job = claim(batch)) {
      lock.unlock();
      process(*job);
      lock.lock();
      ++batch.done;
    }
    finished_.wait(lock, [&] { return batch.done == jobs.size(); });
  }

 private:
  struct Batch {
    std::span<SourceJob> jobs;
    std::size_t next = 0, done = 0;
  };

  explicit EffectWorkers(std::size_t count) {
    pthread_atfork(nullptr, nullptr, [] { forked_ = true; });
    for (std::size_t i = 0; i < count; ++i)
      threads_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "qm-mix-effects");
        work();
      });
  }

  // The batch's next job, taken off the queue with its last one; the lock is held.
  SourceJob* claim(Batch& batch) {
    if (batch.next >= batch.jobs.size()) return nullptr;
    SourceJob* job = &batch.jobs[batch.next++];
    if (batch.next == batch.jobs.size()) std::erase(queue_, &batch);
    return job;
  }

  [[noreturn]] void work() {
    std::unique_lock lock(lock_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Batch& batch = *queue_.front();
      SourceJob* job = claim(batch);
      lock.unlock();
      process(*job);
      lock.lock();
      if (++batch.done == batch.jobs.size()) finished_.notify_all();
    }
  }

  static inline bool forked_ = false;
  std::mutex lock_;
  std::condition_variable wake_, finished_;
  std::deque<Batch*> queue_;
  std::vector<std::thread> threads_;
};

}  // namespace

void run_source_jobs(std::span<SourceJob> jobs) {
  const auto heavy_jobs = static_cast<std::size_t>(
      std::ranges::count_if(jobs, [](const SourceJob& j) { return heavy(*j.source); }));
  if (heavy_jobs < 2 || EffectWorkers::shared().size() == 0) {
    for (auto& job : jobs) process(job);
    return;
  }
  EffectWorkers::shared().run(jobs);
}

}  // namespace qm_engine::audio
