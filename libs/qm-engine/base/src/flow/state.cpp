/*
 * Holds the process-wide flow state: the known sources, the chunks in memory, on disk or failed,
 * and the worker's queue. The fields of State are guarded by its one mutex, while three atomics
 * beside it are read without locking. Requests go through enqueue_locked, which starts a worker
 * when none runs, and finished chunks through publish_locked, which stores them, evicts old ones
 * and wakes waiters. The code also derives a source's analysis plan and keeps it as a small JSON
 * file.
 */
#include "qm/engine/flow/state.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "flow/flow_state.hpp"
#include "qm/engine/flow/cache.hpp"

namespace qm_engine::flow {

namespace fs = std::filesystem;

using detail::State;
using detail::state;

State& detail::state() {
  static State s;
  return s;
}

namespace {

// Rises with every published chunk and every bump_generation call, so a reader can detect a change
// by comparing two values.
std::atomic<std::uint64_t> g_generation{0};
std::atomic<bool> g_playing{false};
std::atomic<std::uint64_t> g_recordings{0};

// Needs the lock held. Clears store and recent together, because eviction relies on recent naming
// the stored chunks.
void drop_media(State& s, const qm_core::MediaId& media) {
  std::erase_if(s.store, [&](const auto& e) { return e.first.media == media; });
  std::erase_if(s.recent, [&](const FlowKey& k) { return k.media == media; });
  std::erase_if(s.on_disk, [&](const FlowKey& k) { return k.media == media; });
  std::erase_if(s.failed, [&](const FlowKey& k) { return k.media == media; });
}

// Moves the key to the back of recent, whose front is evicted first; erasing it beforehand keeps
// it from appearing twice.
void touch(State& s, const FlowKey& key) {
  std::erase(s.recent, key);
  s.recent.push_back(key);
}

}  // namespace

// Picks a whole-number reduction that brings the width to about 480, but at least 4. 1920 x 1080
// gives factor 4 and 3840 x 2160 gives factor 8, both 480 x 270. Sources under 16 on either side
// get no plan.
std::optional<Info> plan_for(std::uint32_t width, std::uint32_t height,
                             std::optional<double> rate) {
  if (width < 16 || height < 16) return std::nullopt;
  const std::uint32_t c = (width + 479) / 480;
  std::uint32_t factor = std::min(c >= 5 ? c : 4u, width);
  std::uint32_t w = width / factor, h = height / factor;
  // Small sources are reduced less: 100 x 100 would become 25 x 25, so the factor drops to 100 /
  // 32 = 3 and gives 33 x 33.
  if (w < 32 || h < 32) {
    factor = std::max(std::min(width, height) / 32, 1u);
    w = width / factor;
    h = height / factor;
  }
  // A missing, non-finite or too low rate counts as 33333 µs per frame; 25 fps gives 40000.
  const double frame_us =
      rate && std::isfinite(*rate) && *rate > 1.0 ? std::round(1e6 / *rate) : 33333.0;
  return Info{frame_us, width, height, factor, w, h};
}

std::string info_text(const Info& p) {
  std::string us = fmt::format("{}", p.frame_us);
  // A whole number prints without a point, so 33333 becomes 33333.0 and stays a floating-point
  // value in the JSON.
  if (us.find_first_of(".eE") == std::string::npos) us += ".0";
  return fmt::format(R"({{"frame_us":{},"src_w":{},"src_h":{},"factor":{},"w":{},"h":{}}})", us,
                     p.src_w, p.src_h, p.factor, p.w, p.h);
}

const qm_core::rec::RecordDesc& describe(const Info*) {
  namespace rec = qm_core::rec;
  using T = Info;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::frame_us>("frame_us", rec::required),
      rec::field<&T::src_w>("src_w", rec::required),
      rec::field<&T::src_h>("src_h", rec::required),
      rec::field<&T::factor>("factor", rec::required),
      rec::field<&T::w>("w", rec::required),
      rec::field<&T::h>("h", rec::required),
  };
  static constexpr rec::RecordDesc desc{
      "Info", fields, "How a source's frames were analysed for flow.", "qm_engine::flow::Info"};
  return desc;
}

std::expected<Info, qm_core::rec::ReadError> read_info_record(std::string_view text) {
  return qm_core::rec::from_text<Info>(text);
}

std::optional<Info> info_from_text(std::string_view text) {
  const auto read = read_info_record(text);
  if (!read) return std::nullopt;
  const Info& plan = *read;
  // Only a plan this program makes: flow sizes follow from the source size, within GPU limits.
  if (!(std::isfinite(plan.frame_us) && plan.frame_us > 0) || plan.factor == 0 ||
      plan.w != plan.src_w / plan.factor || plan.h != plan.src_h / plan.factor || plan.w == 0 ||
      plan.h == 0 || plan.w > 8192 || plan.h > 8192)
    return std::nullopt;
  return plan;
}

std::optional<Info> read_info(const fs::path& folder, std::string_view stem) {
  std::ifstream f(folder / info_file_name(stem), std::ios::binary);
  if (!f) return std::nullopt;
  // Reads at most 4096 bytes and then trims to what arrived; longer text is cut off before
  // parsing.
  std::string text(4096, '\0');
  f.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(f.gcount()));
  return info_from_text(text);
}

void write_info(const fs::path& folder, std::string_view stem, const Info& plan) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const auto target = folder / info_file_name(stem);
  // Written beside the target and renamed over it, so that a reader does not meet half-written
  // text under the final name. Failures are silent, and the plan then just isn't cached.
  const auto temp = fs::path(target.string() + ".flow.part");
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!(f << info_text(plan))) return;
  }
  fs::rename(temp, target, ec);
  if (ec) fs::remove(temp, ec);
}

std::uint64_t generation() noexcept { return g_generation.load(); }
void bump_generation() noexcept { ++g_generation; }
void set_playing(bool on) noexcept { g_playing = on; }
bool playing() noexcept { return g_playing.load(); }

std::uint64_t running_recording_count() noexcept { return g_recordings.load(); }
// Counts recordings for as long as these objects live, so overlapping recordings add up.
RunningRecording::RunningRecording() noexcept { ++g_recordings; }
RunningRecording::~RunningRecording() { --g_recordings; }

// A new stem means different file contents, so the media's chunks and failures are dropped before
// the source is replaced. An unchanged stem keeps them.
void set_source(const qm_core::MediaId& media, FlowSource source) {
  auto& s = state();
  std::lock_guard g(s.lock);
  if (const auto it = s.sources.find(media);
      it != s.sources.end() && it->second.stem != source.stem)
    drop_media(s, media);
  // Overrides whatever the caller passed: a source is settled exactly when it has no plan.
  source.settled = !source.plan;
  s.sources.insert_or_assign(media, std::move(source));
}

std::optional<FlowSource> source(const qm_core::MediaId& media) {
  auto& s = state();
  std::lock_guard g(s.lock);
  const auto it = s.sources.find(media);
  if (it == s.sources.end()) return std::nullopt;
  return it->second;
}

// Needs the lock held. The key moves to the back of recent before the eviction loop, so older
// chunks go first. Holders of a shared pointer keep an evicted chunk alive.
void detail::publish_locked(State& s, const FlowKey& key, std::shared_ptr<const FlowChunk> chunk) {
  s.store.insert_or_assign(key, std::move(chunk));
  // The store now answers for this key; after eviction has_chunk looks for the file again.
  s.on_disk.erase(key);
  touch(s, key);
  while (s.recent.size() > kChunksInMemory) {
    s.store.erase(s.recent.front());
    s.recent.pop_front();
  }
  ++g_generation;
  s.wake.notify_all();
}

void publish(const FlowKey& key, std::shared_ptr<const FlowChunk> chunk) {
  auto& s = state();
  std::lock_guard g(s.lock);
  detail::publish_locked(s, key, std::move(chunk));
}

void detail::enqueue_locked(State& s, const FlowKey& key, bool urgent) {
  enqueue_request(s.queue, key, urgent, std::chrono::steady_clock::now());
  if (!s.running) {
    try {
      std::thread(flow_worker).detach();
      // Set after the start so that a failed start leaves it false. The caller still holds the
      // lock, so the new worker cannot read the state before this is done.
      s.running = true;
    } catch (const std::system_error&) {
      s.running = false;  // the next request tries again
    }
  }
  s.wake.notify_all();
}

void enqueue(const FlowKey& key, bool urgent) {
  auto& s = state();
  std::lock_guard g(s.lock);
  detail::enqueue_locked(s, key, urgent);
}

bool worker_running() {
  auto& s = state();
  std::lock_guard g(s.lock);
  return s.running;
}

FlowProgress progress() {
  auto& s = state();
  std::lock_guard g(s.lock);
  return s.progress;
}

WorkerCounts worker_counts() {
  auto& s = state();
  std::lock_guard g(s.lock);
  return s.counts;
}

// Looking a chunk up counts as using it and delays its eviction.
std::shared_ptr<const FlowChunk> stored(const FlowKey& key) {
  auto& s = state();
  std::lock_guard g(s.lock);
  const auto it = s.store.find(key);
  if (it == s.store.end()) return nullptr;
  touch(s, key);
  return it->second;
}

void mark_failed(const FlowKey& key) {
  auto& s = state();
  std::lock_guard g(s.lock);
  s.failed.insert(key);
  s.wake.notify_all();
}

// True means there is nothing left to compute, which includes chunks that failed. The file check
// runs without the lock so that disk access does not hold up other threads, and a hit is
// remembered in on_disk to spare the next check.
bool has_chunk(const FlowKey& key, const fs::path& folder) {
  auto& s = state();
  std::string stem;
  {
    std::lock_guard g(s.lock);
    if (s.store.contains(key) || s.on_disk.contains(key) || s.failed.contains(key)) return true;
    const auto it = s.sources.find(key.media);
    if (it == s.sources.end()) return false;
    stem = it->second.stem;
  }
  std::error_code ec;
  if (stem.empty() || !fs::is_regular_file(folder / chunk_file_name(stem, key.chunk), ec))
    return false;
  std::lock_guard g(s.lock);
  s.on_disk.insert(key);
  return true;
}

void forget_removed_files(std::span<const std::string> removed_names) {
  if (removed_names.empty()) return;
  // Views into removed_names, valid because the caller's strings outlive this call.
  const std::set<std::string_view> names(removed_names.begin(), removed_names.end());
  auto& s = state();
  std::lock_guard g(s.lock);
  std::erase_if(s.on_disk, [&](const FlowKey& k) {
    const auto it = s.sources.find(k.media);
    return it != s.sources.end() && names.contains(chunk_file_name(it->second.stem, k.chunk));
  });
}

// Forgets chunks and failures but keeps sources and the queue.
void forget() {
  auto& s = state();
  std::lock_guard g(s.lock);
  s.store.clear();
  s.recent.clear();
  s.on_disk.clear();
  s.failed.clear();
  // Lets probe_media try again for sources that had no plan.
  for (auto& [media, src] : s.sources) src.settled = false;
}

}  // namespace qm_engine::flow
