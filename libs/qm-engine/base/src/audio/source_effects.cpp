#include "audio/source_effects.hpp"
#include "qm/engine/thread_name.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <latch>
#include <limits>
#include <memory>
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

// The job's dereverber, then its enhancer (made on first use), which it answers.
Enhancer* run_dereverb(SourceJob& job) {
  const MixSource& s = *job.source;
  SourceEffects& e = *job.effects;
  if (s.dereverb > 0) {
    if (!e.dereverber) e.dereverber.emplace(std::isinf(s.dereverb) ? 0.0f : s.dereverb);
    e.dereverber->process(job.samples);
  }
  if (!(s.enhance > 0)) return nullptr;
  if (!e.enhancer) {
    e.enhancer.emplace();
    e.enhancer->set_amount(s.enhance);
  }
  return &*e.enhancer;
}

// The stages before the voice sound: dereverb and enhance.
void run_repairs(SourceJob& job) {
  if (Enhancer* enhancer = run_dereverb(job)) enhancer->process(job.samples);
}

// The job's voice chain, made on first use and brought to the source's values.
VoiceChain* voice_chain(SourceJob& job) {
  const MixSource& s = *job.source;
  SourceEffects& e = *job.effects;
  if (!s.voice_values) return nullptr;
  if (!e.voice_chain) e.voice_chain.emplace(*s.voice_values);
  e.voice_chain->update(*s.voice_values);
  return &*e.voice_chain;
}

// The stages after the voice sound, then the mend.
void run_rest(SourceJob& job) {
  const MixSource& s = *job.source;
  SourceEffects& e = *job.effects;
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
    std::fprintf(stderr,
                 "[audio] clip %s: its effects gave non-finite samples; they were silenced and the "
                 "effects start afresh\n",
                 s.clip_id.to_string().c_str());
    e = SourceEffects{};
    e.clamp_reported = true;
  } else if (m.over && !e.clamp_reported) {
    std::fprintf(stderr,
                 "[audio] clip %s: its effects went over full scale; the peaks were clamped\n",
                 s.clip_id.to_string().c_str());
    e.clamp_reported = true;
  }
}

// One job, or two whose voice chains have the same values over the same number of frames: those
// two chains run side by side. Each job's stages still run in their order, so its sound is the
// same either way.
struct SourceUnit {
  SourceJob* first = nullptr;
  SourceJob* second = nullptr;
};

void process(const SourceUnit& unit) {
  SourceJob& a = *unit.first;
  if (!unit.second) {
    run_repairs(a);
    if (VoiceChain* chain = voice_chain(a)) chain->process(a.samples);
    run_rest(a);
    return;
  }
  SourceJob& b = *unit.second;
  Enhancer* ea = run_dereverb(a);
  Enhancer* eb = run_dereverb(b);
  if (ea && eb) {
    Enhancer::process_together(*ea, a.samples, *eb, b.samples);
  } else {
    if (ea) ea->process(a.samples);
    if (eb) eb->process(b.samples);
  }
  VoiceChain* ca = voice_chain(a);
  VoiceChain* cb = voice_chain(b);
  VoiceChain::process_together(*ca, a.samples, *cb, b.samples);
  run_rest(a);
  run_rest(b);
}

bool chains_alike(const SourceJob& a, const SourceJob& b) noexcept {
  return a.source->voice_values && b.source->voice_values &&
         *a.source->voice_values == *b.source->voice_values && a.samples.size() == b.samples.size();
}

// The jobs in units: each job with a voice chain goes with the next one whose chain is alike.
std::vector<SourceUnit> units_of(std::span<SourceJob> jobs) {
  std::vector<SourceUnit> units;
  units.reserve(jobs.size());
  std::vector<bool> taken(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (taken[i]) continue;
    SourceUnit unit{&jobs[i]};
    for (std::size_t j = i + 1; j < jobs.size() && jobs[i].source->voice_values; ++j) {
      if (!taken[j] && chains_alike(jobs[i], jobs[j])) {
        taken[j] = true;
        unit.second = &jobs[j];
        break;
      }
    }
    units.push_back(unit);
  }
  return units;
}

}  // namespace

std::vector<SourceJob> mix_jobs(std::span<MixSegment> segments,
                                std::map<ClipId, std::unique_ptr<SourceEffects>>& effects) {
  std::vector<SourceJob> jobs;
  jobs.reserve(segments.size());
  for (MixSegment& segment : segments) {
    auto& kept = effects[segment.source->clip_id];
    if (!kept) kept = std::make_unique<SourceEffects>();
    jobs.push_back({std::span<float>(segment.samples)
                        .subspan(2 * segment.first, 2 * (segment.last - segment.first)),
                    segment.source, kept.get()});
  }
  return jobs;
}

bool heavy(const MixSource& s) noexcept {
  return s.dereverb > 0 || s.enhance > 0 || s.voice_values || s.character || s.space_kind;
}

namespace {

// Threads kept for the mixer's effect chains: starting threads for every block cost more than
// the chains of a short block themselves. Made on first use and kept for the process's life.
// A batch is one call's jobs, dealt out in fixed shares: the calling thread takes jobs 0, n,
// 2n, …, worker w jobs w, w + n, …, so a source keeps to one thread from block to block and its
// effect states stay in that processor's caches. Taking a share and counting what is done
// happen under the lock, and a batch leaves the queue once every share is taken, so once it is
// done no worker touches it.
class EffectWorkers {
 public:
  static EffectWorkers& shared() {
    static EffectWorkers* const workers =
        new EffectWorkers(std::min(kMaxThreads, usable_cpus()) - 1);
    return *workers;
  }

  // The processors this process may run on (fewer than the machine has under a CPU set or
  // `taskset`), at least one.
  static std::size_t usable_cpus() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
  }

  // A forked child has none of the threads (and maybe a lock a worker held): it runs alone.
  std::size_t size() const noexcept { return forked_ ? 0 : workers_.size(); }

  void run(std::span<const SourceUnit> jobs) {
    const std::size_t shares = std::min(jobs.size(), workers_.size() + 1);
    if (shares < 2) {
      for (const auto& job : jobs) process(job);
      return;
    }
    Batch batch{jobs, shares};
    {
      std::lock_guard lock(lock_);
      queue_.push_back(&batch);
    }
    for (std::size_t w = 1; w < shares; ++w) workers_[w - 1]->wake.notify_one();
    const std::size_t mine = work_share(batch, 0);
    std::unique_lock lock(lock_);
    batch.done += mine;
    finished_.wait(lock, [&] { return batch.done == jobs.size(); });
  }

 private:
  struct Batch {
    std::span<const SourceUnit> jobs;
    std::size_t shares;
    std::size_t taken = 1;  // the caller's share
    std::size_t done = 0;
    std::uint32_t served = 0;  // a bit for each worker that took its share
  };
  struct Worker {
    std::condition_variable wake;
    std::thread thread;
  };

  explicit EffectWorkers(std::size_t count) {
    pthread_atfork(nullptr, nullptr, [] { forked_ = true; });
    for (std::size_t w = 1; w <= count; ++w) workers_.push_back(std::make_unique<Worker>());
    // Every thread is up and waiting before the first batch: a thread still starting holds the
    // C library's (or a sanitiser's) locks for a moment, and a process forked then would find
    // them taken for good.
    std::latch started(static_cast<std::ptrdiff_t>(count));
    for (std::size_t w = 1; w <= count; ++w)
      workers_[w - 1]->thread = std::thread([this, w, &started] {
        qm_engine::name_this_thread("qm-mix-effects");
        started.count_down();
        work(w);
      });
    started.wait();
  }

  static std::size_t work_share(Batch& batch, std::size_t share) {
    std::size_t n = 0;
    for (std::size_t j = share; j < batch.jobs.size(); j += batch.shares, ++n)
      process(batch.jobs[j]);
    return n;
  }

  // The oldest batch with a share for worker w not yet taken; the lock is held.
  Batch* next_for(std::size_t w) const noexcept {
    for (Batch* b : queue_)
      if (w < b->shares && !(b->served >> w & 1u)) return b;
    return nullptr;
  }

  [[noreturn]] void work(std::size_t w) {
    Worker& me = *workers_[w - 1];
    std::unique_lock lock(lock_);
    for (;;) {
      Batch* batch = nullptr;
      me.wake.wait(lock, [&] { return (batch = next_for(w)) != nullptr; });
      batch->served |= 1u << w;
      if (++batch->taken == batch->shares) std::erase(queue_, batch);
      lock.unlock();
      const std::size_t n = work_share(*batch, w);
      lock.lock();
      if ((batch->done += n) == batch->jobs.size()) finished_.notify_all();
    }
  }

  static inline bool forked_ = false;
  std::mutex lock_;
  std::condition_variable finished_;
  std::deque<Batch*> queue_;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace

void run_source_jobs(std::span<SourceJob> jobs) {
  const std::vector<SourceUnit> units = units_of(jobs);
  const auto heavy_units = static_cast<std::size_t>(
      std::ranges::count_if(units, [](const SourceUnit& u) { return heavy(*u.first->source); }));
  if (heavy_units < 2 || EffectWorkers::shared().size() == 0) {
    for (const auto& unit : units) process(unit);
    return;
  }
  EffectWorkers::shared().run(units);
}

}  // namespace qm_engine::audio
