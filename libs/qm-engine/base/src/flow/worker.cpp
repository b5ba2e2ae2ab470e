// The flow worker "qm-flow": takes queued chunk requests, finds each chunk in the cache or
// decodes its nine frames and computes its eight flows on the GPU, and stores the result in
// memory; freshly computed chunks are saved on a short-lived "qm-flow-save" thread.

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <system_error>
#include <thread>

#include "flow/flow_state.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/running_exports/running_exports.hpp"
#include "qm/engine/flow/batch.hpp"
#include "qm/engine/flow/cache.hpp"
#include "qm/engine/flow/flow_gpu.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::flow::detail {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// The reader kept open across chunks of one source.
struct HeldReader {
  std::string path;
  std::optional<decode::VideoDecoder> decoder;
  std::deque<decode::DecodedFrame> pending;     // read, not yet used
  std::optional<GreyFrame> last_grey;           // the last frame of the previous chunk
  std::int64_t last_time = kNoTime;
};

// The flow picture of a frame: factor × factor means of its luma.
GreyFrame grey_of(const decode::DecodedFrame& f, const Info& plan) {
  GreyFrame g;
  g.w = plan.w;
  g.h = plan.h;
  g.pixels.assign(std::size_t(g.w) * g.h, 0);
  const auto luma = f.luma();
  const std::uint32_t fw = f.width(), fh = f.height(), k = std::max(plan.factor, 1u);
  for (std::uint32_t y = 0; y < g.h; ++y)
    for (std::uint32_t x = 0; x < g.w; ++x) {
      std::uint32_t sum = 0, n = 0;
      for (std::uint32_t j = 0; j < k; ++j)
        for (std::uint32_t i = 0; i < k; ++i) {
          const std::uint32_t sx = x * k + i, sy = y * k + j;
          if (sx >= fw || sy >= fh) continue;
          sum += luma[std::size_t(sy) * fw + sx];
          ++n;
        }
      g.pixels[std::size_t(y) * g.w + x] = std::uint8_t(n ? (sum + n / 2) / n : 0);
    }
  return g;
}

std::vector<float> unit_values(const GreyFrame& g) {
  std::vector<float> out(g.pixels.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = float(g.pixels[i]) / 255.0f;
  return out;
}

// Puts the reader at t0: kept as it stands when the previous chunk ended where this one
// starts, else positioned (opened first on another path). False when that failed.
bool position(HeldReader& r, const std::string& path, std::int64_t t0) {
  if (r.decoder && r.path == path && r.last_grey && r.last_time <= t0 &&
      r.last_time > t0 - 200000 && r.last_time <= t0 + 2000)
    return true;
  r.last_grey.reset();
  r.last_time = kNoTime;
  r.pending.clear();
  if (!r.decoder || r.path != path) {
    r.decoder.reset();
    auto opened = decode::VideoDecoder::open(path, decode::hw_decode_enabled());
    if (!opened) opened = decode::VideoDecoder::open(path, false);
    if (!opened) return false;
    r.decoder.emplace(std::move(*opened));
    r.path = path;
  }
  auto pair = r.decoder->frames_at(t0);
  if (!pair || !pair->first) {
    r.decoder.reset();
    return false;
  }
  r.pending.push_back(std::move(*pair->first));
  if (pair->second) r.pending.push_back(std::move(*pair->second));
  return true;
}

// The next frame of the source; none at its end or on a decoding error.
std::optional<decode::DecodedFrame> next(HeldReader& r) {
  if (!r.pending.empty()) {
    auto f = std::move(r.pending.front());
    r.pending.pop_front();
    return f;
  }
  if (!r.decoder) return std::nullopt;
  auto f = r.decoder->next_frame();
  if (!f || !*f) return std::nullopt;
  return std::move(**f);
}

struct Job {
  FlowRequest request;
  Info plan;
  std::string path, stem;
};

// Sends the chunk's nine grey frames and leaves the reader after them, its last grey picture
// kept for the next chunk.
bool feed(HeldReader& r, const Info& plan, FrameChannel& channel) {
  std::size_t sent = 0;
  if (r.last_grey) {
    channel.send(*r.last_grey);
    ++sent;
  }
  std::optional<GreyFrame> last;
  std::int64_t last_time = kNoTime;
  for (; sent < kChunkPairs + 1; ++sent) {
    auto f = next(r);
    if (!f || f->empty()) {
      channel.send(std::nullopt);
      last.reset();
      continue;
    }
    last = grey_of(*f, plan);
    last_time = f->time_us();
    channel.send(*last);
  }
  r.last_grey = std::move(last);
  r.last_time = r.last_grey ? last_time : kNoTime;
  return true;
}

void save_in_background(SaveJob job) {
  try {
    std::thread([job = std::move(job)] {
      qm_engine::name_this_thread("qm-flow-save");
      const auto outcome = save_chunk(cache_dir(), job);
      forget_removed_files(outcome.removed);
    }).detach();
  } catch (const std::system_error&) {
    // The chunk stays in memory only.
  }
}

}  // namespace

bool export_or_recording_running() {
  return running_exports::running_export_count() > 0 || running_recording_count() > 0;
}

BatchWorld batch_world() {
  return BatchWorld{export_or_recording_running,
                    [] { return playing(); },
                    [](const FlowKey& key) {
                      auto& s = state();
                      std::lock_guard g(s.lock);
                      UrgentQueued out;
                      for (const auto& r : s.queue)
                        if (r.urgent) {
                          out.any = true;
                          out.this_job = out.this_job || r.key == key;
                        }
                      return out;
                    },
                    [](const FlowKey& key, float progress) {
                      auto& s = state();
                      std::lock_guard g(s.lock);
                      if (s.progress.active && s.progress.key == key)
                        s.progress.progress = progress;
                    },
                    [](std::chrono::microseconds d) { std::this_thread::sleep_for(d); },
                    [] { return Clock::now(); }};
}

void flow_worker() {
  qm_engine::name_this_thread("qm-flow");
  auto& s = state();
  HeldReader reader;
  std::unique_ptr<FlowGpu> gpu;
  const BatchWorld world = batch_world();
  for (;;) {
    std::unique_lock lk(s.lock);
    const auto req = take_request(s.queue, Clock::now(), export_or_recording_running());
    if (!req) {
      if (s.queue.empty()) {
        s.running = false;
        return;
      }
      s.wake.wait_for(lk, 250ms);
      continue;
    }
    const FlowKey key = req->key;
    if (s.store.contains(key) || s.failed.contains(key)) continue;
    const auto src = s.sources.find(key.media);
    if (src == s.sources.end() || !src->second.plan) continue;
    const Info plan = *src->second.plan;
    const std::string path = src->second.path.string(), stem = src->second.stem;
    // In progress from the moment it leaves the queue, so that it is never out of sight (neither
    // queued, nor in progress, nor stored) while its cached copy is read.
    s.progress = {true, key, 0};
    lk.unlock();

    const auto folder = cache_dir();
    if (auto cached = read_chunk(folder, stem, key.chunk, plan)) {
      lk.lock();
      s.progress.active = false;
      ++s.counts.from_cache;
      publish_locked(s, key, std::move(*cached));
      continue;
    }

    const auto fail = [&] {
      lk.lock();
      s.progress.active = false;
      s.failed.insert(key);
      ++s.counts.failed;
      s.wake.notify_all();
    };
    const std::int64_t t0 =
        qm_core::time::round_saturating(double(key.chunk) * 8.0 * plan.frame_us);
    if (!position(reader, path, t0)) {
      fail();
      continue;
    }
    if (!gpu || gpu->width() != plan.w || gpu->height() != plan.h) {
      gpu.reset();
      auto ctx = gpu::gpu_shared_device();
      if (!ctx) {
        fail();
        continue;
      }
      gpu = std::make_unique<FlowGpu>(*ctx, plan.w, plan.h);
    }
    std::atomic<bool> urgent{req->urgent};
    const FlowStep step = [&](const GreyFrame& a, const GreyFrame& b,
                              bool gentle) -> std::shared_ptr<const FlowField> {
      auto field = gpu->run(unit_values(a), unit_values(b), gentle);
      if (!field) return nullptr;
      field->id = next_field_id();
      field->cover = {float(plan.factor) * float(plan.w) / float(std::max(plan.src_w, 1u)),
                      float(plan.factor) * float(plan.h) / float(std::max(plan.src_h, 1u))};
      return std::make_shared<const FlowField>(std::move(*field));
    };
    const auto outcome = flow_batch(
        key, [&](FrameChannel& c) { return feed(reader, plan, c); }, step, urgent, world);
    if (!outcome ||
        (*outcome && std::ranges::none_of(**outcome, [](const auto& f) { return f != nullptr; }))) {
      fail();
      continue;
    }
    if (!*outcome) {  // gave way to another urgent request
      lk.lock();
      s.progress.active = false;
      enqueue_locked(s, key, false);
      continue;
    }
    FlowChunk chunk(**outcome);
    save_in_background(SaveJob{stem, key.chunk, plan.w, plan.h, chunk, clear_generation()});
    lk.lock();
    s.progress.active = false;
    ++s.counts.computed;
    publish_locked(s, key, std::make_shared<const FlowChunk>(std::move(chunk)));
  }
}

}  // namespace qm_engine::flow::detail
