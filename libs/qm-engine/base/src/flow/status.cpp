// What the scene, the tools and the export runners ask of the flow state: the flow at a source
// time, a clip's status, waiting for the flow of a timeline time, and prefetching a project.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "flow/flow_state.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/flow/cache.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::flow {

namespace model = qm_core::model;
namespace timing = qm_core::model::timing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The media being probed in the background, under a lock of its own.
struct Probing {
  std::mutex lock;
  std::set<qm_core::MediaId> keys;
};
Probing& probing() {
  static Probing p;
  return p;
}

// Starts at most one background probe per media at a time; a repeated call returns at once. The
// thread takes copies because it is detached and may outlive the caller's arguments.
void probe_in_background(const qm_core::MediaId& media, const std::filesystem::path& path) {
  auto& p = probing();
  {
    std::lock_guard g(p.lock);
    if (!p.keys.insert(media).second) return;
  }
  try {
    std::thread([media, path] {
      qm_engine::name_this_thread("qm-flow-probe");
      probe_media(media, path);
      {
        std::lock_guard g(probing().lock);
        probing().keys.erase(media);
      }
      // Signals that the answer may have changed, whether or not the probe found a plan.
      bump_generation();
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread nothing else would remove the key, and later probes of this media would be
    // refused.
    std::lock_guard g(p.lock);
    p.keys.erase(media);
  }
}

// The chunk key of a smooth clip playing slowed at timeline time t, once its source is probed.
std::optional<FlowKey> key_at(const model::project::Project& project, const model::clip::Clip& c,
                              qm_core::Time t) {
  if (!takes_flow(project, c) || t.us < c.start.us || t.us - c.start.us >= c.duration.us)
    return std::nullopt;
  const auto map = timing::clip_timing(project, c);
  // The same limit as in chunks_for_clip, so both agree on which moments are slowed.
  if (!(std::abs(timing::speed_at(map, double(t.us - c.start.us))) < 0.97)) return std::nullopt;
  const auto* m = model::project::media_of(project, c);
  if (!probe_media(m->id, m->path)) return std::nullopt;
  const auto src = source(m->id);
  if (!src || !src->plan) return std::nullopt;
  const std::int64_t n = frame_number(timing::source_time(map, double(t.us)), src->plan->frame_us);
  // With negative frames gone, plain division by 8 gives the right chunk.
  if (n < 0) return std::nullopt;
  return FlowKey{m->id, n / 8};
}

// Publishes the chunk from its cache file; false when there is none that reads.
bool read_into_store(const FlowKey& key) {
  const auto src = source(key.media);
  if (!src || !src->plan || src->stem.empty()) return false;
  auto chunk = read_chunk(cache_dir(), src->stem, key.chunk, *src->plan);
  if (!chunk) return false;
  publish(key, std::move(*chunk));
  return true;
}

}  // namespace

// Returns the flow field for a source time, or null when there is none or not yet. A non-blocking
// call queues what is missing and returns at once. A blocking call has no deadline: it stays until
// the chunk is stored or has failed, or the source loses its plan.
std::shared_ptr<const FlowField> flow_at(const qm_core::MediaId& media,
                                         const std::filesystem::path& path, bool blocking,
                                         double source_us) {
  auto& s = detail::state();
  std::unique_lock lk(s.lock);
  if (!s.sources.contains(media)) {
    // probe_media locks the state itself and the mutex is not recursive, so the lock must be
    // released first.
    lk.unlock();
    if (!blocking) {
      probe_in_background(media, path);
      return nullptr;
    }
    probe_media(media, path);
    lk.lock();
  }
  auto src = s.sources.find(media);
  if (src == s.sources.end() || src->second.settled || !src->second.plan) return nullptr;
  const std::int64_t n = frame_number(source_us, src->second.plan->frame_us);
  if (n < 0) return nullptr;
  const FlowKey key{media, n / 8};
  const std::size_t entry = std::size_t(n % 8);
  // Asks ahead near the end of a chunk: frame 14 is entry 6 of chunk 1, so chunk 2 is queued.
  if (entry > 5) {
    const FlowKey after{media, key.chunk + 1};
    if (!s.store.contains(after) && !s.failed.contains(after))
      detail::enqueue_locked(s, after, false);
  }
  for (;;) {
    if (const auto it = s.store.find(key); it != s.store.end()) {
      std::erase(s.recent, key);
      s.recent.push_back(key);
      const auto& chunk = *it->second;
      // A chunk may hold fewer than eight fields; an entry past its end gives null.
      return entry < chunk.size() ? chunk[entry] : nullptr;
    }
    if (s.failed.contains(key)) return nullptr;
    if (!blocking) {
      detail::enqueue_locked(s, key, false);
      return nullptr;
    }
    // Copied because another thread may replace the source while the file is read without the
    // lock.
    const Info plan = *src->second.plan;
    const std::string stem = src->second.stem;
    lk.unlock();
    auto chunk = stem.empty() ? std::nullopt : read_chunk(cache_dir(), stem, key.chunk, plan);
    lk.lock();
    if (chunk) {
      detail::publish_locked(s, key, std::move(*chunk));
      continue;
    }
    // The pass repeats at least every 200 ms, which renews the request and retries starting a
    // worker that could not start.
    detail::enqueue_locked(s, key, true);
    s.wake.wait_for(lk, 200ms);
    // The wait released the lock, so the source is looked up and checked again.
    src = s.sources.find(media);
    if (src == s.sources.end() || src->second.settled || !src->second.plan) return nullptr;
  }
}

// Reports a clip's state and queues its missing chunks as a side effect. The default status covers
// clips that take no flow or are never slowed enough; failed means the media has no plan. Failed
// chunks count as present, so a clip can be ready with gaps.
ClipStatus clip_status(const model::project::Project& project, const model::clip::Clip& clip) {
  if (!takes_flow(project, clip)) return {};
  const auto* m = model::project::media_of(project, clip);
  if (!probe_media(m->id, m->path)) return {ClipFlow::failed, 0};
  const auto src = source(m->id);
  if (!src || !src->plan) return {ClipFlow::failed, 0};
  const auto chunks = chunks_for_clip(project, clip, src->plan->frame_us);
  if (chunks.empty()) return {};
  const auto folder = cache_dir();
  std::vector<FlowKey> missing;
  for (const auto c : chunks)
    if (!has_chunk(FlowKey{m->id, c}, folder)) missing.push_back(FlowKey{m->id, c});
  if (missing.empty()) return {ClipFlow::ready, 1};
  auto& s = detail::state();
  std::lock_guard g(s.lock);
  // With 10 chunks, 4 missing and one of those half done, this gives 6.5 / 10 = 0.65. The cap of
  // 0.99 leaves 1 to the ready status.
  float ready = float(chunks.size() - missing.size());
  if (s.progress.active && std::ranges::find(missing, s.progress.key) != missing.end())
    ready += s.progress.progress;
  // Repeated status calls also keep these requests from expiring after 10 s.
  for (const auto& k : missing) detail::enqueue_locked(s, k, false);
  return {ClipFlow::running, std::min(0.99f, std::max(0.0f, ready / float(chunks.size())))};
}

// Polls clip_status, so waiting also renews the requests. With a zero timeout it returns the first
// status, and after the deadline the status may still be running.
ClipStatus wait_clip(const model::project::Project& project, const model::clip::Clip& clip,
                     std::chrono::nanoseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (auto st = clip_status(project, clip);; st = clip_status(project, clip)) {
    if (st.status != ClipFlow::running || Clock::now() >= deadline) return st;
    std::this_thread::sleep_for(40ms);
  }
}

std::vector<FlowKey> keys_at(const model::project::Project& project, qm_core::Time t) {
  std::vector<FlowKey> keys;
  for (const auto& c : project.timeline.clips)
    if (auto k = key_at(project, c, t)) keys.push_back(*k);
  return keys;
}

// Looks in memory alone, so a chunk that exists just as a cache file counts as missing until it is
// read in.
bool missing(std::span<const FlowKey> keys) {
  for (const auto& k : keys)
    if (!stored(k)) return true;
  return false;
}

bool missing_at(const model::project::Project& project, qm_core::Time time) {
  return missing(keys_at(project, time));
}

// One deadline covers all the keys, which are handled in order. Failed chunks count as done, so
// true does not promise that each key has flow; an empty list gives true.
bool wait_for(std::span<const FlowKey> keys, std::chrono::nanoseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto& s = detail::state();
  for (const auto& k : keys) {
    for (;;) {
      {
        std::lock_guard g(s.lock);
        if (s.store.contains(k) || s.failed.contains(k)) break;
      }
      // Comes before the deadline check, so cached chunks are loaded even with a zero timeout.
      if (read_into_store(k)) break;
      const auto now = Clock::now();
      if (now >= deadline) return false;
      std::unique_lock lk(s.lock);
      detail::enqueue_locked(s, k, true);
      // A chunk published just before the lock was taken sends no second signal, so the 200 ms cap
      // bounds the delay until the store is checked again.
      s.wake.wait_for(lk, std::min<std::chrono::nanoseconds>(deadline - now, 200ms));
    }
  }
  return true;
}

bool wait_at(const model::project::Project& project, qm_core::Time time,
             std::chrono::nanoseconds timeout) {
  return wait_for(keys_at(project, time), timeout);
}

// Queues what the project's flow clips still lack and returns without waiting. The pointers refer
// to clips inside project, which must not change during the call.
void prefetch_project(const model::project::Project& project) {
  std::vector<const model::clip::Clip*> clips;
  for (const auto& c : project.timeline.clips)
    if (takes_flow(project, c)) clips.push_back(&c);
  // Clips with the same start keep their order in the project.
  std::ranges::stable_sort(clips, {}, [](const model::clip::Clip* c) { return c->start.us; });
  const auto folder = cache_dir();
  for (const auto* c : clips) {
    const auto* m = model::project::media_of(project, *c);
    if (!probe_media(m->id, m->path)) continue;
    const auto src = source(m->id);
    if (!src || !src->plan) continue;
    // Queued as urgent, so the requests do not expire and are taken even while the worker is told
    // it is busy.
    for (const auto chunk : chunks_for_clip(project, *c, src->plan->frame_us))
      if (!has_chunk(FlowKey{m->id, chunk}, folder)) enqueue(FlowKey{m->id, chunk}, true);
  }
}

}  // namespace qm_engine::flow
