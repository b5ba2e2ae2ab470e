// Frames decoded ahead into a keeper, several decoders at once: the design review knows every
// moment it will draw before it draws the first, and its frames then find their footage kept.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "decode/codec_frame.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/engine/decode/kept_frames.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::decode::pool {
namespace {

// One decoder's moments of a file, ascending.
struct Share {
  std::string path;
  FileStamp stamp;
  std::vector<std::int64_t> times;
  int threads = 1;
  std::optional<double> rate;  // frames a second, as the pools' decoders would tell it
};

// What the readers tell the caller, which may stop waiting before they end.
struct Board {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
  std::size_t kept = 0;
  std::atomic<std::size_t> next{0};
  std::vector<Share> shares;
};

ReadOptions read_options(int threads) {
  ReadOptions options;
  options.threads = threads;
  options.converted_animation = false;
  return options;
}

std::size_t read_share(KeptFrames& kept, const Share& share) {
  auto decoder = VideoDecoder::open(share.path, false, read_options(share.threads));
  if (!decoder) return 0;
  auto frames = DecoderAccess::frames_showing_at(*decoder, share.times);
  if (!frames) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < frames->size(); ++i)
    if (const auto& f = (*frames)[i]; f && !f->empty()) {
      kept.keep(share.path, share.stamp, share.times[i], *f);
      ++n;
    }
  if (n > 0 && share.rate) kept.keep_rate(share.path, share.stamp, *share.rate);
  return n;
}

// The moments of one file not kept yet, in as many shares as there are readers for them: the
// moments after one key frame stay together (one decoder reads them on from it), and the
// stretches go longest first to the share with the least to decode.
void share_out(KeptFrames& kept, const std::string& path, std::vector<std::int64_t> times,
               unsigned readers, std::vector<Share>& out) {
  if (qm_core::logic::may_be_animated_image(path)) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  const auto stamp = file_stamp(path);
  if (!stamp) return;
  std::ranges::sort(times);
  times.erase(std::unique(times.begin(), times.end()), times.end());
  std::erase_if(times, [&](std::int64_t t) { return kept.find(path, *stamp, t).has_value(); });
  if (times.empty()) return;
  auto probe = VideoDecoder::open(path, false, read_options(1));
  if (!probe) return;
  const std::optional<double> rate =
      probe->frame_rate_num() > 0 && probe->frame_rate_den() > 0
          ? std::optional(static_cast<double>(probe->frame_rate_num()) / probe->frame_rate_den())
          : std::nullopt;
  const std::size_t frame_bytes =
      std::max<std::size_t>(std::size_t{probe->width()} * probe->height() * 3 / 2, 1);
  const std::size_t fit = kept.byte_budget() / 2 / frame_bytes;
  if (times.size() > fit) times.resize(fit);
  if (times.empty()) return;
  std::map<std::int64_t, std::vector<std::int64_t>> stretches;
  for (const std::int64_t t : times)
    stretches[DecoderAccess::key_point_before(*probe, t).value_or(0)].push_back(t);
  std::vector<std::pair<std::int64_t, const std::vector<std::int64_t>*>> costs;
  for (const auto& [key, in] : stretches) costs.emplace_back(in.back() - key + 1, &in);
  std::ranges::stable_sort(costs, std::greater{}, [](const auto& c) { return c.first; });
  const std::size_t n = std::min<std::size_t>(std::max(readers, 1u), stretches.size());
  std::vector<std::int64_t> load(n, 0);
  std::vector<Share> made(n, Share{path, *stamp, {}, 1, rate});
  for (const auto& [cost, in] : costs) {
    const auto least = std::size_t(std::ranges::min_element(load) - load.begin());
    load[least] += cost;
    made[least].times.insert(made[least].times.end(), in->begin(), in->end());
  }
  for (Share& s : made) {
    std::ranges::sort(s.times);
    out.push_back(std::move(s));
  }
}

}  // namespace

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    if (const int n = CPU_COUNT(&set); n > 0) return static_cast<unsigned>(n);
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t keep_ahead(const std::shared_ptr<KeptFrames>& kept, std::vector<FileMoment> moments,
                       unsigned readers, std::chrono::milliseconds limit) {
  if (!kept || moments.empty()) return 0;
  readers = std::max(readers, 1u);
  std::map<std::string, std::vector<std::int64_t>> by_path;
  for (FileMoment& m : moments) by_path[std::move(m.path)].push_back(m.time_us);
  auto board = std::make_shared<Board>();
  for (auto& [path, times] : by_path)
    share_out(*kept, path, std::move(times), readers, board->shares);
  if (board->shares.empty()) return 0;
  // Processors left over when there are fewer shares than readers go to the decoders' threads.
  const int threads = static_cast<int>(std::max<std::size_t>(readers / board->shares.size(), 1));
  for (Share& s : board->shares) s.threads = threads;
  const std::size_t count = std::min<std::size_t>(readers, board->shares.size());
  board->running = count;
  for (std::size_t i = 0; i < count; ++i)
    std::thread([board, kept] {
      qm_engine::name_this_thread("qm-keep-ahead");
      std::size_t n = 0;
      for (std::size_t at; (at = board->next.fetch_add(1)) < board->shares.size();)
        n += read_share(*kept, board->shares[at]);
      {
        const std::scoped_lock lock(board->mutex);
        board->kept += n;
        --board->running;
      }
      board->ended.notify_all();
    }).detach();
  std::unique_lock lock(board->mutex);
  board->ended.wait_for(lock, limit, [&] { return board->running == 0; });
  return board->kept;
}

}  // namespace qm_engine::decode::pool
