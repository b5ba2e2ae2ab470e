/*
 * Runs a detached thread that turns queued requests into decoders already standing at the asked
 * time. The handle queues a request; the worker drains that queue into a batch, takes in the
 * decoders handed back since the last one, prepares each request with an idle or a new decoder,
 * and queues a reply for the handle to collect. Both sides hold the channels through a shared
 * pointer, so either may end first. One mutex guards the queues and the two flags by which each
 * side learns that the other has gone; the busy record has a mutex of its own.
 */
#include "decode/decode_ahead.hpp"
#include "qm/engine/thread_name.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qm_engine::decode::ahead {

struct DecoderReturn {
  std::string path;
  VideoDecoder decoder;
};

struct Channels {
  std::mutex m;
  std::condition_variable requests_cv;
  std::condition_variable replies_cv;
  std::deque<AheadRequest> requests;
  std::deque<DecoderReturn> returns;
  std::deque<AheadReply> replies;
  bool handle_gone = false;  // closes the request channel and drops the reply receiver
  bool worker_gone = false;

  // Not held together with `m` anywhere, so the two locks have no order to keep.
  mutable std::mutex busy_m;
  std::optional<BusyRecord> busy;

  std::atomic<std::uint64_t> opened{0};
  // Filled in before the thread starts and only read afterwards, so it needs no lock.
  AheadOptions options;
};

std::optional<PreparedDecoder> decode_ahead_prepare(const std::string& path, std::int64_t time,
                                                    bool hardware,
                                                    std::optional<VideoDecoder> decoder,
                                                    std::uint64_t* opened) {
  if (!decoder) {
    ReadOptions options;
    options.threads = kPreviewDecodeThreads;
    auto made = VideoDecoder::open(path, hardware, options);
    // Counted before the result is looked at, so an open that fails counts too.
    if (opened) ++*opened;
    if (!made) return std::nullopt;
    decoder = std::move(*made);
  }
  // A time before the start is read as the start: -5 becomes 0.
  auto pair = decoder->frames_at(std::max<std::int64_t>(time, 0));
  if (!pair) return std::nullopt;  // the decoder closes as it goes out of scope
  return PreparedDecoder{std::move(*decoder), std::move(pair->first), std::move(pair->second)};
}

namespace {

// The worker's own state: idle decoders per path and the order paths were last returned in.
struct Idle {
  std::size_t path_limit;
  std::size_t per_path_limit;
  std::unordered_map<std::string, std::vector<VideoDecoder>> decoders;
  std::vector<std::string> order;  // oldest first

  void take_back(DecoderReturn r) {
    // Taking the path out and adding it at the end makes it the newest and keeps it in the list
    // once. When the path already has its full number of decoders, the returned one closes with
    // `r`.
    std::erase(order, r.path);
    order.push_back(r.path);
    auto& list = decoders[r.path];
    if (list.size() < per_path_limit) list.push_back(std::move(r.decoder));
  }

  void evict() {
    // With a limit of 2 and the order a, b, c, the decoders of a are closed and b, c stay.
    while (order.size() > path_limit) {
      decoders.erase(order.front());
      order.erase(order.begin());
    }
  }

  std::optional<VideoDecoder> take(const std::string& path, bool hardware) {
    auto it = decoders.find(path);
    if (it == decoders.end()) return std::nullopt;
    auto& list = it->second;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // A hardware decoder does not serve a software request, nor the other way round.
      if (list[i].hardware() != hardware) continue;
      VideoDecoder d = std::move(list[i]);
      // The last decoder fills the gap, since order within a path does not matter; the test avoids
      // moving an element onto itself.
      if (i + 1 != list.size()) list[i] = std::move(list.back());
      list.pop_back();
      return d;
    }
    return std::nullopt;
  }
};

void set_busy(Channels& ch, std::optional<BusyRecord> record) {
  std::lock_guard lock(ch.busy_m);
  ch.busy = std::move(record);
}

// One batch: the first request and every one queued behind it, of several decode requests with
// one key only the newest, in arrival order; forget requests all stay.
std::vector<AheadRequest> collect(AheadRequest first, std::deque<AheadRequest>& more) {
  std::vector<AheadRequest> batch{std::move(first)};
  for (auto& r : more) {
    // Queued A at 1, B at 2, A at 3 gives the batch B at 2, A at 3. A forget request also removes
    // an earlier decode request with its key, but is itself never removed.
    std::erase_if(batch, [&](const AheadRequest& b) { return b.key == r.key && !b.forget; });
    batch.push_back(std::move(r));
  }
  more.clear();
  return batch;
}

void decode_ahead_main(const std::shared_ptr<Channels>& channels) {
  Channels& ch = *channels;
  Idle idle{ch.options.path_limit, ch.options.per_path_limit, {}, {}};
  for (;;) {
    std::vector<AheadRequest> batch;
    {
      std::unique_lock lock(ch.m);
      ch.requests_cv.wait(lock, [&] { return ch.handle_gone || !ch.requests.empty(); });
      // Tested before the queue is touched, so requests still waiting when the handle goes are not
      // worked off.
      if (ch.handle_gone) break;
      AheadRequest first = std::move(ch.requests.front());
      ch.requests.pop_front();
      // Handing a decoder back does not wake the worker; it is picked up here with the next
      // request, in time to serve that same batch.
      std::deque<DecoderReturn> returned = std::move(ch.returns);
      ch.returns.clear();
      batch = collect(std::move(first), ch.requests);
      // Taking decoders back may close some of them, so the lock is let go first and the handle's
      // calls need not wait for that.
      lock.unlock();
      for (auto& r : returned) idle.take_back(std::move(r));
    }
    idle.evict();
    for (auto& req : batch) {
      if (req.forget) {
        idle.decoders.erase(req.path);
        continue;
      }
      if (ch.options.before_prepare) ch.options.before_prepare(req);
      set_busy(ch, BusyRecord{std::chrono::steady_clock::now(), req.path});
      std::uint64_t opened = 0;
      // Up to three tries: an idle decoder if one fits (else a new one), then a freshly opened
      // one, then software decoding if hardware was asked for. A bad idle decoder therefore does
      // not fail the request by itself.
      auto prepared = decode_ahead_prepare(req.path, req.time, req.hardware,
                                           idle.take(req.path, req.hardware), &opened);
      if (!prepared)
        prepared = decode_ahead_prepare(req.path, req.time, req.hardware, std::nullopt, &opened);
      if (!prepared && req.hardware)
        prepared = decode_ahead_prepare(req.path, req.time, false, std::nullopt, &opened);
      ch.opened.fetch_add(opened);
      set_busy(ch, std::nullopt);
      // Nothing at that time (past the media's end): the decoder closes here.
      if (prepared && !prepared->frame) prepared.reset();
      std::lock_guard lock(ch.m);
      // The handle may have gone during the decoding; nobody would collect the reply, so the
      // decoder closes here.
      if (ch.handle_gone) return;
      ch.replies.push_back(AheadReply{req.key, req.time, std::move(prepared)});
      ch.replies_cv.notify_all();
    }
  }
}

}  // namespace

AheadHandle::AheadHandle(std::shared_ptr<Channels> channels) : channels_(std::move(channels)) {}

std::unique_ptr<AheadHandle> AheadHandle::start(AheadOptions options) {
  auto ch = std::make_shared<Channels>();
  ch->options = std::move(options);
  try {
    std::thread([ch] {
      qm_engine::name_this_thread("qm-decode-ahead");
      // An exception that left the thread's function would end the whole process.
      try {
        decode_ahead_main(ch);
      } catch (...) {
        // Ends quietly: the pool then decodes by itself.
      }
      // Reached after a normal end and after an exception alike, so no stale busy record stays and
      // a caller waiting for a reply is woken.
      set_busy(*ch, std::nullopt);
      std::lock_guard lock(ch->m);
      ch->worker_gone = true;
      ch->returns.clear();
      ch->replies_cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<AheadHandle>(new AheadHandle(std::move(ch)));
}

AheadHandle::~AheadHandle() {
  // Declared outside the locked block so that the decoders close after the mutex is released.
  std::deque<DecoderReturn> returned;
  std::deque<AheadReply> replies;
  {
    std::lock_guard lock(channels_->m);
    channels_->handle_gone = true;
    returned = std::move(channels_->returns);
    replies = std::move(channels_->replies);
    channels_->returns.clear();
    channels_->replies.clear();
  }
  channels_->requests_cv.notify_all();
  // The decoders close here, on the pool's side, as the messages go.
}

bool AheadHandle::request(AheadRequest request) {
  {
    std::lock_guard lock(channels_->m);
    if (channels_->worker_gone) return false;
    channels_->requests.push_back(std::move(request));
  }
  channels_->requests_cv.notify_all();
  return true;
}

void AheadHandle::give_back(std::string path, VideoDecoder decoder) {
  std::unique_lock lock(channels_->m);
  if (channels_->worker_gone) {
    lock.unlock();
    return;  // `decoder` closes as it goes out of scope
  }
  channels_->returns.push_back(DecoderReturn{std::move(path), std::move(decoder)});
}

// A default time point is the clock's epoch, long past, so the wait checks its condition and
// returns at once.
std::optional<AheadReply> AheadHandle::try_reply() { return reply_until(Instant{}); }

std::optional<AheadReply> AheadHandle::reply_until(Instant deadline) {
  std::unique_lock lock(channels_->m);
  channels_->replies_cv.wait_until(
      lock, deadline, [&] { return !channels_->replies.empty() || channels_->worker_gone; });
  // Replies queued before the worker ended are still handed out; nothing means that the deadline
  // passed or the worker is gone.
  if (channels_->replies.empty()) return std::nullopt;
  AheadReply r = std::move(channels_->replies.front());
  channels_->replies.pop_front();
  return r;
}

std::optional<BusyRecord> AheadHandle::busy() const {
  std::lock_guard lock(channels_->busy_m);
  return channels_->busy;
}

std::uint64_t AheadHandle::opened() const { return channels_->opened.load(); }

}  // namespace qm_engine::decode::ahead
