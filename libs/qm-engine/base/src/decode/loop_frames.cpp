#include "decode/loop_frames.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <variant>

#include "qm/core/logic/canvas.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::decode {
namespace {

struct Loading {};
struct Unavailable {};  // not taken, or its decode failed
using Entry = std::variant<Loading, Unavailable, std::shared_ptr<const LoopFrames>>;

// One per process, made on first use and never destroyed: a decode still running when the
// program ends must find it there.
struct LoopFrameTable {
  std::mutex mutex;
  std::map<std::string, Entry> entries;
  std::uint64_t reserved = 0;
};

LoopFrameTable& table() {
  static auto* t = new LoopFrameTable;
  return *t;
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool same_picture(const DecodedFrame& a, const DecodedFrame& b) {
  return a.width() == b.width() && a.height() == b.height() && a.has_alpha() == b.has_alpha() &&
         same_bytes(a.luma(), b.luma()) && same_bytes(a.chroma(), b.chroma()) &&
         same_bytes(a.alpha(), b.alpha());
}

// The estimated size of all the picture's frames; none when it is not an animation the decoder
// reads from its own file (a large one is read from the video made of it, which the pool makes
// and can cancel).
std::optional<std::uint64_t> estimate(const std::string& path) {
  if (!qm_core::logic::may_be_animated_image(path)) return std::nullopt;
  const auto info = animated::probe(path);
  if (!info || info->large) return std::nullopt;
  std::uint64_t n = info->frame_count;
  if (n == 0) n = (info->duration + 9999) / 10000;  // one frame per 10 ms
  if (n == 0) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t{info->width} * info->height;
  // Past the limit in any case: the product could overflow.
  if (pixels > kLoopFramesMostEstimate || n > kLoopFramesMostEstimate)
    return kLoopFramesMostEstimate + 1;
  const unsigned __int128 e = static_cast<unsigned __int128>(pixels) * n * 5;
  return e > kLoopFramesMostEstimate ? kLoopFramesMostEstimate + 1 : static_cast<std::uint64_t>(e);
}

std::mutex job_start_mutex;
std::function<void(const std::string&)>& job_start() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// The body of a "qm-loop-frames" thread.
void loop_frames_job(const std::string& path, std::uint64_t reserved) {
  {
    std::function<void(const std::string&)> hook;
    {
      const std::lock_guard lock(job_start_mutex);
      hook = job_start();
    }
    if (hook) hook(path);
  }
  auto frames = loop_frames::decode(path);
  LoopFrameTable& t = table();
  const std::lock_guard lock(t.mutex);
  if (!frames) {
    t.reserved -= std::min(reserved, t.reserved);
    t.entries.insert_or_assign(path, Unavailable{});
    return;
  }
  t.entries.insert_or_assign(path, std::make_shared<const LoopFrames>(std::move(*frames)));
}

}  // namespace

std::shared_ptr<const LoopFrames> loop_frames_cached(const std::string& path) {
  LoopFrameTable& t = table();
  const std::lock_guard lock(t.mutex);
  if (auto it = t.entries.find(path); it != t.entries.end()) {
    if (auto* ready = std::get_if<std::shared_ptr<const LoopFrames>>(&it->second)) return *ready;
    return nullptr;
  }
  const auto e = estimate(path);
  if (!e || *e > kLoopFramesMostEstimate || t.reserved + *e / 2 > kLoopFramesMostReserved) {
    t.entries.emplace(path, Unavailable{});
    return nullptr;
  }
  const std::uint64_t reserve = *e / 2;
  t.reserved += reserve;
  t.entries.emplace(path, Loading{});
  try {
    // Detached: nobody waits for it; it publishes its frames in the table.
    std::thread([path, reserve] {
      name_this_thread("qm-loop-frames");
      loop_frames_job(path, reserve);
    }).detach();
  } catch (const std::system_error&) {
    t.reserved -= std::min(reserve, t.reserved);
    t.entries.insert_or_assign(path, Unavailable{});
  }
  return nullptr;
}

std::uint64_t loop_frames_reserved_bytes() {
  LoopFrameTable& t = table();
  const std::lock_guard lock(t.mutex);
  return t.reserved;
}

LoopFramesState loop_frames_state(const std::string& path) {
  LoopFrameTable& t = table();
  const std::lock_guard lock(t.mutex);
  const auto it = t.entries.find(path);
  if (it == t.entries.end()) return LoopFramesState::absent;
  if (std::holds_alternative<Loading>(it->second)) return LoopFramesState::loading;
  if (std::holds_alternative<Unavailable>(it->second)) return LoopFramesState::unavailable;
  return LoopFramesState::ready;
}

namespace loop_frames {

void set_job_start(std::function<void(const std::string& path)> hook) {
  const std::lock_guard lock(job_start_mutex);
  job_start() = std::move(hook);
}

std::expected<LoopFrames, DecodeError> decode(const std::string& path) {
  ReadOptions options;
  options.converted_animation = false;
  auto decoder = VideoDecoder::open(path, false, options);
  if (!decoder) return std::unexpected(std::move(decoder.error()));
  LoopFrames kept;
  DecodedFrame work;
  for (;;) {
    auto read = decoder->next_frame_into(work);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) break;
    if (!kept.empty() && same_picture(kept.back(), work)) continue;
    // The kept copy shares the buffer, so the next read writes into a fresh one.
    kept.push_back(work);
  }
  if (kept.empty()) return std::unexpected(DecodeError{DecodeError::Kind::message, 0, "no frame"});
  std::stable_sort(kept.begin(), kept.end(), [](const DecodedFrame& a, const DecodedFrame& b) {
    return a.time_us() < b.time_us();
  });
  return kept;
}

}  // namespace loop_frames
}  // namespace qm_engine::decode
