#include "qm/engine/decode/pool.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <vector>

#include "decode/deadline.hpp"
#include "decode/decode_ahead.hpp"
#include "decode/loop_frames.hpp"
#include "decode/read_ahead.hpp"
#include "qm/engine/decode/kept_frames.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::decode::pool {
namespace {

using Instant = std::chrono::steady_clock::time_point;

constexpr std::int64_t tolerance_us = 2000;
constexpr std::int64_t seek_ahead_us = 2'000'000;
constexpr std::uint64_t sweep_every = 32;
constexpr auto idle_limit = std::chrono::seconds(30);
constexpr std::size_t max_busy_decoders = 12;
constexpr std::uint32_t soft_error_limit = 3;
constexpr std::uint32_t hw_error_limit = 3;
constexpr auto stuck_after = std::chrono::seconds(3);
constexpr auto failure_pause = std::chrono::seconds(10);
constexpr std::int64_t warm_span_us = 200'000;
constexpr std::int64_t play_ahead_us = 500'000;

// Every decoder opened here decodes in software, so switching a decoder between hardware and
// software would only reopen the same kind of decoder.
constexpr bool hardware_decoding_available = false;

std::string decoder_key(const std::string& path, std::uint64_t slot) {
  if (slot == 0) return path;
  std::string key = path;
  key.push_back('\0');
  key += std::to_string(slot);
  return key;
}

std::string media_of(const std::string& key) { return key.substr(0, key.find('\0')); }

using Step = std::expected<std::optional<DecodedFrame>, DecodeError>;

DecodeError stuck_error(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string seconds = std::to_string(ms / 1000);
  if (ms % 1000) seconds += "." + std::to_string(ms % 1000 / 100);
  return DecodeError{DecodeError::Kind::stuck, 0, seconds};
}

// Runs a decoding step under the pool's deadline; none when it did not end in time.
template <class T, class F>
std::optional<T> within(DeadlineWorker& worker, std::chrono::milliseconds limit, F step) {
  auto answer = std::make_shared<std::optional<T>>();
  auto job = std::make_shared<F>(std::move(step));
  if (!worker.run([answer, job] { answer->emplace((*job)()); }, limit)) return std::nullopt;
  return std::move(*answer);
}

// A step on the decoder of a slot: the decoder travels with the step and comes back when it
// ends in time; after the deadline it stays with the thread that was let go.
template <class F>
auto on_decoder(DeadlineWorker& worker, std::chrono::milliseconds limit,
                std::optional<VideoDecoder>& decoder, F step) -> decltype(step(*decoder)) {
  using Result = decltype(step(*decoder));
  auto held = std::make_shared<VideoDecoder>(std::move(*decoder));
  decoder.reset();
  auto r = within<Result>(worker, limit,
                          [held, step = std::move(step)]() mutable { return step(*held); });
  if (!r) return std::unexpected(stuck_error(limit));
  decoder = std::move(*held);
  return std::move(*r);
}

// A decoder and its read-ahead; the decoder is absent while lent to the read-ahead thread.
struct DecoderSlot {
  std::optional<VideoDecoder> decoder;
  std::unique_ptr<ReadAhead> read_ahead;
  bool hw = false;
  bool read_ahead_on = false;
  std::size_t read_ahead_depth = ReadAhead::capacity;
  std::size_t read_ahead_held = ReadAhead::held_by_reader;

  void stop_read_ahead() {
    if (!read_ahead) return;
    auto back = read_ahead->stop();
    read_ahead.reset();
    decoder = std::move(back);
  }

  Step next_frame(PoolCounters& counters, DeadlineWorker& worker, std::chrono::milliseconds limit) {
    if (!read_ahead_on) {
      if (!decoder) return std::optional<DecodedFrame>{};
      return on_decoder(worker, limit, decoder, [](VideoDecoder& d) { return d.next_frame(); });
    }
    if (!read_ahead) {
      if (!decoder) return std::optional<DecodedFrame>{};
      read_ahead = ReadAhead::start(decoder, read_ahead_depth, read_ahead_held);
      if (!read_ahead) return std::optional<DecodedFrame>{};
      ++counters.read_aheads;
    }
    auto item = read_ahead->receive_within(limit);
    if (!item) return std::unexpected(stuck_error(limit));
    return std::move(*item);
  }
};

struct DecoderEntry {
  std::optional<double> frame_rate;
  DecoderSlot slot;
  bool has_position = false;
  std::int64_t position = 0;
  std::optional<DecodedFrame> current_frame;
  std::optional<DecodedFrame> lookahead_frame;
  std::uint64_t last_pass = 0;
  bool at_end = false;
};

std::optional<double> rate_of(const VideoDecoder& d) {
  if (d.frame_rate_num() > 0 && d.frame_rate_den() > 0)
    return static_cast<double>(d.frame_rate_num()) / d.frame_rate_den();
  return std::nullopt;
}

// Between advance_entry and decode_at only: a decode error.
using Advance = std::variant<DecodedFrame, Unchanged, Missing, DecodeError>;

// The making of one animation's video, shared by the pool and the thread making it.
struct ConversionState {
  std::string path;
  std::atomic<std::uint32_t> done{0}, total{0};
  std::atomic<bool> finished{false};
  std::optional<std::string> error;  // set before `finished`
};

// What the conversion threads tell the pool: guarded by `mutex`, woken on each finish.
struct ConversionBoard {
  std::mutex mutex;
  std::condition_variable finished;
  std::uint64_t finishes = 0;
  // Raised by each cancel: a conversion begun before it stops.
  std::atomic<std::uint64_t> cancels{0};
};

struct RunningConversion {
  std::shared_ptr<ConversionState> state;
  std::jthread thread;  // asked to stop and joined when the conversion is let go
};

// What a decoder of an animated picture opens: the animation's video once made, else the file.
// Nothing while a large animation's video is not made yet.
std::optional<std::string> animation_source(const std::string& path) {
  if (!qm_core::logic::may_be_animated_image(path)) return path;
  const auto info = animated::probe(path);
  if (!info || !info->large) return path;
  const auto target = animated::video_target(path);
  if (!target) return path;
  std::error_code ec;
  if (std::filesystem::exists(*target, ec)) return target->string();
  return std::nullopt;
}

// No decoder yet: its animation's video is being made.
struct NotYet {};

}  // namespace

struct DecoderPool::Impl {
  Clock clock;
  std::map<std::string, DecoderEntry> decoders;
  std::map<std::string, std::string> failed_media;
  std::map<std::string, std::uint32_t> soft_errors;
  std::set<std::string> hw_disabled;
  std::map<std::string, std::uint32_t> hw_errors;
  std::map<std::string, Instant> last_used;
  std::map<std::pair<std::string, std::uint64_t>, DecodedFrame> held_frames;
  // Decoder key -> the frame of a loop-frame list it got last, and in which pass.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> loop_cursor;
  std::uint64_t render_pass = 0;
  std::uint64_t blend_budget = 0;
  bool read_ahead = false;
  bool for_export = false;
  bool lean = false;
  // On from the start: an export's first frames are taken to go on whole until one doesn't.
  std::shared_ptr<std::atomic<bool>> planar_kept = std::make_shared<std::atomic<bool>>(true);
  PoolCounters counters;
  // Every open, seek and decode of the rendering thread runs on `steps` and is waited for this
  // long at most.
  std::chrono::milliseconds deadline = default_decode_deadline;
  DeadlineWorker steps;

  // Background positioning for the preview: the general worker serves every path but the
  // originals of proxied media while settled, which the original worker serves.
  std::unique_ptr<ahead::AheadHandle> general_worker, original_worker;
  std::map<std::string, std::int64_t> pending_requests;  // key -> time asked
  std::map<std::string, ahead::AheadReply> results;      // key -> positioned decoder
  std::map<std::string, Instant> worker_failures;        // media path -> last failure
  std::map<std::string, std::string> proxies;            // media path -> proxy file
  std::optional<std::set<std::string>> proxy_files;
  bool settled = false;
  bool playing = false;

  Instant now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

  bool hw_wanted(const std::string& path) const {
    return hw_decode_enabled() && !hw_disabled.contains(path);
  }

  // Animations' videos being made, by the animation's path, and those that could not be.
  std::shared_ptr<KeptFrames> kept;
  std::map<std::string, FileStamp> seen_stamps;  // the version of each file last read here

  // Every decoder of the path, with what the pool remembers of their readers: the next frame
  // of the path opens a new decoder.
  void close_path(const std::string& path) {
    for (auto it = decoders.begin(); it != decoders.end();) {
      if (media_of(it->first) != path) {
        ++it;
        continue;
      }
      last_used.erase(it->first);
      results.erase(it->first);
      pending_requests.erase(it->first);
      it = decoders.erase(it);
    }
    std::erase_if(held_frames, [&](const auto& kv) { return kv.first.first == path; });
  }

  // The frame for t from the kept frames, else decoded and kept. A reader answered from them
  // leaves its decoder where it stood, which then no longer knows the frame the reader has:
  // the decoder seeks for the reader's next frame rather than answer Unchanged.
  FrameAnswer kept_or_decoded(const std::string& path, std::uint64_t slot, std::int64_t t) {
    const std::string key = decoder_key(path, slot);
    const auto stamp = file_stamp(path);
    if (!stamp) return decode_at(path, key, t);
    // The keeper may already hold the new version's frames (decoded ahead): the pool's decoders
    // go by the version it saw last itself.
    const bool changed = kept->forget_if_changed(path, *stamp);
    const auto [seen, first] = seen_stamps.try_emplace(path, *stamp);
    if (changed || (!first && seen->second != *stamp)) {
      close_path(path);
      seen->second = *stamp;
    }
    if (auto frame = kept->find(path, *stamp, t)) {
      ++counters.kept_frames;
      if (auto it = decoders.find(key); it != decoders.end()) {
        it->second.has_position = false;
        it->second.current_frame.reset();
      }
      return std::move(*frame);
    }
    FrameAnswer answer = decode_at(path, key, t);
    if (const auto* f = std::get_if<DecodedFrame>(&answer); f && !f->empty()) {
      kept->keep(path, *stamp, t, *f);
      if (auto it = decoders.find(key); it != decoders.end() && it->second.frame_rate)
        kept->keep_rate(path, *stamp, *it->second.frame_rate);
    }
    return answer;
  }

  bool waits_for_conversions = true;
  DecoderPool::ConversionProgress conversion_progress;
  std::shared_ptr<ConversionBoard> board = std::make_shared<ConversionBoard>();
  std::map<std::string, RunningConversion> running;
  std::set<std::string> unconvertible;
  std::uint64_t finishes_seen = 0;

  // Starts making the animation's video on a thread of its own, unless it is being made.
  RunningConversion& start_conversion(const std::string& path) {
    if (auto it = running.find(path); it != running.end()) return it->second;
    ++counters.conversions;
    auto state = std::make_shared<ConversionState>();
    state->path = path;
    RunningConversion c{state, {}};
    c.thread =
        std::jthread([state, board = board, told = conversion_progress](std::stop_token stop) {
          qm_engine::name_this_thread("qm-animation");
          animated::ConvertControl control;
          const std::uint64_t cancels = board->cancels.load();
          control.stop = [&stop, &board, cancels] {
            return stop.stop_requested() || board->cancels.load() != cancels;
          };
          control.progress = [&](std::uint32_t done, std::uint32_t total) {
            state->done.store(done);
            state->total.store(total);
            if (told) told(state->path, done, total);
          };
          auto made = animated::video_path(state->path, control);
          if (!made) state->error = std::move(made.error());
          {
            const std::scoped_lock lock(board->mutex);
            state->finished.store(true);
            ++board->finishes;
          }
          board->finished.notify_all();
        });
    return running.emplace(path, std::move(c)).first->second;
  }

  // Takes in the conversions that have ended: a stopped one is forgotten (the next use starts
  // it again), a failed one leaves the animation read from its file.
  void collect_conversions() {
    for (auto it = running.begin(); it != running.end();) {
      if (!it->second.state->finished.load()) {
        ++it;
        continue;
      }
      const auto& error = it->second.state->error;
      if (error && *error != animated::kConversionStopped) unconvertible.insert(it->first);
      it = running.erase(it);  // joins the thread, which has ended
    }
  }

  // Waits for one animation's conversion to end.
  void wait_for_conversion(const std::string& path) {
    auto it = running.find(path);
    if (it == running.end()) return;
    const auto state = it->second.state;
    std::unique_lock lock(board->mutex);
    board->finished.wait(lock, [&] { return state->finished.load(); });
    lock.unlock();
    collect_conversions();
  }

  bool conversion_finished_since_seen() {
    const std::scoped_lock lock(board->mutex);
    if (board->finishes == finishes_seen) return false;
    finishes_seen = board->finishes;
    return true;
  }

  // The file a decoder of `path` opens, or NotYet while its video is being made (a pool that
  // waits for conversions waits for it here, off the deadline).
  std::variant<std::string, NotYet> source_of(const std::string& path) {
    if (unconvertible.contains(path)) return path;
    if (auto source = animation_source(path)) return std::move(*source);
    start_conversion(path);
    if (!waits_for_conversions) return NotYet{};
    wait_for_conversion(path);
    if (unconvertible.contains(path)) return path;
    if (auto source = animation_source(path)) return std::move(*source);
    return NotYet{};  // stopped
  }

  // Opens a decoder of `path`; the caller has seen its source is at hand (source_of).
  std::expected<VideoDecoder, DecodeError> open(const std::string& path, bool hw) {
    auto source = source_of(path);
    if (std::holds_alternative<NotYet>(source))
      return std::unexpected(
          DecodeError{DecodeError::Kind::message, 0, "the animation's video is not made"});
    ++counters.opens;
    ReadOptions options;
    options.converted_animation = false;  // `source` is already what the decoder reads
    options.threads = !for_export ? kPreviewDecodeThreads
                      : lean      ? kLeanExportDecodeThreads
                                  : kExportDecodeThreads;
    if (for_export && !lean) options.planar_kept_while = planar_kept;
    auto opened = within<std::expected<VideoDecoder, DecodeError>>(
        steps, deadline, [file = std::get<std::string>(std::move(source)), hw, options] {
          return VideoDecoder::open(file, hw, options);
        });
    if (!opened) return std::unexpected(stuck_error(deadline));
    return std::move(*opened);
  }

  DecoderEntry make_entry(VideoDecoder dec) {
    DecoderEntry e;
    e.frame_rate = rate_of(dec);
    e.slot.hw = dec.hardware();
    e.slot.read_ahead_on = read_ahead;
    if (lean) e.slot.read_ahead_depth = 1;
    // An ample export lends its footage's frames on to the encoder: they come back to be
    // decoded into again.
    if (for_export && !lean)
      e.slot.read_ahead_held = ReadAhead::held_by_reader + ReadAhead::lent_to_encoder;
    e.slot.decoder = std::move(dec);
    return e;
  }

  Advance seek(DecoderEntry& e, const std::string& path, std::int64_t t) {
    const bool wanted = hw_wanted(path);
    if (hardware_decoding_available && wanted && e.slot.hw != wanted) {
      if (auto fresh = open(path, wanted)) {
        DecoderEntry swapped = make_entry(std::move(*fresh));
        e.slot = std::move(swapped.slot);
        e.frame_rate = swapped.frame_rate;
      }
    }
    e.slot.stop_read_ahead();
    std::optional<DecodedFrame> f, n;
    if (e.slot.decoder) {
      ++counters.seeks;
      auto pair = on_decoder(steps, deadline, e.slot.decoder, [t](VideoDecoder& d) {
        return d.frames_at(std::max<std::int64_t>(t, 0));
      });
      if (!pair) return pair.error();
      f = std::move(pair->first);
      n = std::move(pair->second);
    }
    e.has_position = f.has_value();
    if (f) e.position = f->time_us();
    e.at_end = !n.has_value();
    e.lookahead_frame = std::move(n);
    if (!f) return Missing{};
    return std::move(*f);
  }

  Advance advance_entry(const std::string& path, const std::string& key, std::int64_t t) {
    auto it = decoders.find(key);
    if (it == decoders.end()) return Missing{};
    DecoderEntry& e = it->second;
    std::optional<DecodedFrame> c = std::move(e.current_frame);
    e.current_frame.reset();
    if (!c && e.last_pass + 1 < render_pass) {
      // Not used in this pass or the one before: wherever it stands is stale.
      e.last_pass = render_pass;
      return seek(e, path, t);
    }
    if (c) {
      e.position = c->time_us();
      e.has_position = true;
    }
    const bool ahead = e.lookahead_frame && e.lookahead_frame->time_us() + seek_ahead_us >= t;
    e.last_pass = render_pass;
    if (!(e.has_position && t + tolerance_us >= e.position)) return seek(e, path, t);
    if (t - e.position >= seek_ahead_us && !e.at_end && !ahead) return seek(e, path, t);
    for (;;) {
      std::optional<DecodedFrame> n;
      if (e.lookahead_frame) {
        n = std::move(e.lookahead_frame);
        e.lookahead_frame.reset();
      } else if (e.at_end) {
        break;
      } else {
        auto step = e.slot.next_frame(counters, steps, deadline);
        if (!step) return step.error();
        if (!*step) {
          e.at_end = true;
          break;
        }
        ++counters.forward_frames;
        n = std::move(*step);
      }
      if (n->time_us() > t + tolerance_us) {
        e.lookahead_frame = std::move(n);
        break;
      }
      e.position = n->time_us();
      e.has_position = true;
      c = std::move(n);
    }
    if (c) return std::move(*c);
    return Unchanged{};
  }

  ahead::AheadHandle* worker(bool original) {
    auto& w = original ? original_worker : general_worker;
    if (!w) w = ahead::AheadHandle::start({original ? 2u : 4u, original ? 1u : 2u, {}});
    return w.get();
  }

  void request_frame(const std::string& path, const std::string& key, std::int64_t t) {
    if (auto it = pending_requests.find(key); it != pending_requests.end() && it->second == t)
      return;
    if (auto it = results.find(key); it != results.end() && it->second.time == t) return;
    const bool hw = hw_wanted(path);
    auto* w = worker(settled && proxies.contains(path));
    if (!w || !w->request({key, path, t, hw, false})) return;
    pending_requests[key] = t;
    ++counters.ahead_requests;
  }

  void park_decoder(const std::string& path, VideoDecoder decoder) {
    ahead::AheadHandle* to = general_worker.get();
    if (proxies.contains(path) && original_worker) to = original_worker.get();
    if (to) to->give_back(path, std::move(decoder));
  }

  void release_entry(const std::string& path, DecoderEntry entry) {
    entry.slot.stop_read_ahead();
    if (entry.slot.decoder) park_decoder(path, std::move(*entry.slot.decoder));
  }

  // A worker on one job for 3 s or more is let go, and the requests it served withdrawn.
  void check_stuck(bool original) {
    auto& w = original ? original_worker : general_worker;
    if (!w) return;
    const auto busy = w->busy();
    if (!busy || std::chrono::steady_clock::now() - busy->since < stuck_after) return;
    w.reset();
    worker_failures[busy->path] = now();
    if (settled) {
      std::erase_if(pending_requests, [&](const auto& kv) {
        return proxies.contains(media_of(kv.first)) == original;
      });
    } else if (!original) {
      pending_requests.clear();
    }
  }

  void accept_result(ahead::AheadReply r) {
    if (!r.prepared) {
      if (auto it = pending_requests.find(r.key);
          it != pending_requests.end() && it->second == r.time)
        pending_requests.erase(it);
      worker_failures[media_of(r.key)] = now();
      return;
    }
    if (auto it = pending_requests.find(r.key);
        it != pending_requests.end() && it->second == r.time) {
      const std::string key = r.key;
      results.insert_or_assign(key, std::move(r));
      return;
    }
    park_decoder(media_of(r.key), std::move(r.prepared->decoder));
  }

  void drain_results() {
    check_stuck(false);
    check_stuck(true);
    for (auto* w : {&general_worker, &original_worker})
      while (*w)
        if (auto r = (*w)->try_reply())
          accept_result(std::move(*r));
        else
          break;
  }

  void adopt_result(const std::string& key, std::int64_t t) {
    auto it = results.find(key);
    if (it == results.end() || it->second.time > t + tolerance_us) return;
    ahead::AheadReply r = std::move(it->second);
    results.erase(it);
    pending_requests.erase(key);
    if (!r.prepared) return;
    DecoderEntry e = make_entry(std::move(r.prepared->decoder));
    e.current_frame = std::move(r.prepared->frame);
    e.lookahead_frame = std::move(r.prepared->next);
    e.at_end = !e.lookahead_frame.has_value();
    if (auto old = decoders.find(key); old != decoders.end()) {
      DecoderEntry gone = std::move(old->second);
      decoders.erase(old);
      release_entry(media_of(key), std::move(gone));
    }
    decoders.emplace(key, std::move(e));
    ++counters.adopted;
  }

  bool has_pending() const {
    if (!running.empty()) return true;
    if (results.empty()) return !pending_requests.empty();
    for (const auto& [key, t] : pending_requests) {
      auto it = results.find(key);
      if (it == results.end() || it->second.time != t) return true;
    }
    return false;
  }

  void set_playing(bool on) {
    if (!on || playing) {
      playing = on;
      return;
    }
    playing = true;
    if (!hardware_decoding_available || !proxy_files) return;
    std::vector<std::pair<std::string, std::int64_t>> wanted;
    for (const auto& [key, e] : decoders) {
      const auto path = media_of(key);
      if (proxy_files->contains(path) && !e.slot.hw && hw_wanted(path) && e.has_position)
        wanted.emplace_back(key, e.position + play_ahead_us);
    }
    for (const auto& [key, t] : wanted) request_frame(media_of(key), key, t);
  }

  void set_settled(bool on) {
    if (on == settled) return;
    settled = on;
    if (on) return;
    std::vector<std::string> originals;
    for (const auto& [key, t] : pending_requests)
      if (proxies.contains(media_of(key))) originals.push_back(key);
    for (const auto& [key, r] : results)
      if (proxies.contains(media_of(key))) originals.push_back(key);
    for (const auto& key : originals) {
      pending_requests.erase(key);
      if (auto it = results.find(key); it != results.end()) {
        ahead::AheadReply r = std::move(it->second);
        results.erase(it);
        if (r.prepared) park_decoder(media_of(key), std::move(r.prepared->decoder));
      }
    }
  }

  void set_proxies(std::map<std::string, std::string> map) {
    if (map == proxies) return;
    std::set<std::string> files;
    for (const auto& [media, file] : map) files.insert(file);
    std::vector<std::string> dropped;
    if (proxy_files)
      for (const auto& f : *proxy_files)
        if (!files.contains(f)) dropped.push_back(f);
    const auto is_dropped = [&](const std::string& key) {
      return std::ranges::find(dropped, media_of(key)) != dropped.end();
    };
    std::erase_if(decoders, [&](const auto& kv) { return is_dropped(kv.first); });
    std::erase_if(results, [&](const auto& kv) { return is_dropped(kv.first); });
    for (const auto& f : dropped)
      for (auto* w : {general_worker.get(), original_worker.get()})
        if (w) w->request({f, f, 0, false, true});
    proxy_files = std::move(files);
    pending_requests.clear();
    worker_failures.clear();
    auto left = std::move(results);
    results.clear();
    for (auto& [key, r] : left)
      if (r.prepared) park_decoder(media_of(key), std::move(r.prepared->decoder));
    proxies = std::move(map);
  }

  bool poll(std::chrono::milliseconds timeout) {
    drain_results();
    collect_conversions();
    if (conversion_finished_since_seen()) return true;
    if (results.empty() && !running.empty() && !general_worker && !original_worker) {
      // Only conversions to wait for.
      std::unique_lock lock(board->mutex);
      if (board->finished.wait_for(lock, timeout,
                                   [&] { return board->finishes != finishes_seen; })) {
        finishes_seen = board->finishes;
        lock.unlock();
        collect_conversions();
        return true;
      }
      return false;
    }
    if (results.empty()) {
      auto* w = settled && original_worker ? original_worker.get() : general_worker.get();
      if (w)
        if (auto r = w->reply_until(std::chrono::steady_clock::now() + timeout))
          accept_result(std::move(*r));
    }
    return !results.empty();
  }

  bool recently_failed(const std::string& path) const {
    auto it = worker_failures.find(path);
    return it != worker_failures.end() && now() - it->second <= failure_pause;
  }

  // The frame of a proxied path: the original while settled when it is at hand (warm or just
  // positioned), else the proxy's, with the original asked for in the background.
  std::optional<FrameAnswer> proxied_frame(const std::string& path, std::uint64_t slot,
                                           std::int64_t t) {
    auto p = proxies.find(path);
    if (p == proxies.end() || failed_media.contains(p->second)) return std::nullopt;
    const std::string proxy = p->second;
    if (settled) {
      const std::string key = decoder_key(path, slot);
      const auto r = results.find(key);
      const bool exact = r != results.end() && r->second.time == t;
      const auto d = decoders.find(key);
      const bool warm = d != decoders.end() && d->second.last_pass + 1 >= render_pass &&
                        d->second.has_position && t + tolerance_us >= d->second.position &&
                        t - d->second.position < warm_span_us;
      if (exact || warm) {
        FrameAnswer a = decode_at(path, key, t);
        if (!std::holds_alternative<Missing>(a)) return a;
      } else if (!recently_failed(path)) {
        worker_failures.erase(path);
        request_frame(path, key, t);
      }
    }
    FrameAnswer a = decode_at(proxy, decoder_key(proxy, slot), t);
    if (std::holds_alternative<Missing>(a) && failed_media.contains(proxy))
      return decode_at(path, decoder_key(path, slot), t);
    if (std::holds_alternative<DecodedFrame>(a)) ++counters.proxy_frames;
    return a;
  }

  // The frame for t from a picture's decoded frames: a copy, or Unchanged for the frame this
  // reader got in this pass or the one before.
  FrameAnswer loop_frame(const std::string& path, std::uint64_t slot, std::int64_t t,
                         const LoopFrames& frames) {
    const auto after =
        std::upper_bound(frames.begin(), frames.end(), t + tolerance_us,
                         [](std::int64_t at, const DecodedFrame& f) { return at < f.time_us(); });
    const std::uint64_t index =
        after == frames.begin() ? 0 : std::uint64_t(after - frames.begin()) - 1;
    const std::string key = decoder_key(path, slot);
    const auto last = loop_cursor.find(key);
    const bool same = last != loop_cursor.end() && last->second.first == index &&
                      last->second.second + 1 >= render_pass;
    loop_cursor.insert_or_assign(key, std::pair{index, render_pass});
    if (same) return Unchanged{};
    return frames[index].try_clone();
  }

  FrameAnswer decode_at(const std::string& path, const std::string& key, std::int64_t t) {
    if (failed_media.contains(path)) return Missing{};
    last_used[key] = now();
    adopt_result(key, t);
    if (!decoders.contains(key)) {
      if (std::holds_alternative<NotYet>(source_of(path))) return Missing{};
      auto dec = open(path, hw_wanted(path));
      if (!dec) {
        failed_media[path] = dec.error().text();
        if (dec.error().kind == DecodeError::Kind::stuck)
          fprintf(stderr, "[decode] giving up on %s: %s\n", path.c_str(),
                  dec.error().text().c_str());
        return Missing{};
      }
      decoders.emplace(key, make_entry(std::move(*dec)));
    }
    Advance r = advance_entry(path, key, t);
    if (auto* err = std::get_if<DecodeError>(&r)) {
      auto it = decoders.find(key);
      const bool was_hw = it != decoders.end() && it->second.slot.hw;
      if (it != decoders.end()) decoders.erase(it);
      if (was_hw) {
        if (++hw_errors[path] > hw_error_limit) hw_disabled.insert(path);
        if (auto soft = open(path, false)) {
          decoders.emplace(key, make_entry(std::move(*soft)));
          return decode_at(path, key, t);
        }
      }
      // A decoder that stopped answering is not asked again: each try would cost the deadline.
      if (err->kind == DecodeError::Kind::stuck || ++soft_errors[path] >= soft_error_limit) {
        fprintf(stderr, "[decode] giving up on %s: %s\n", path.c_str(), err->text().c_str());
        failed_media[path] = err->text();
      }
      return Missing{};
    }
    soft_errors.erase(path);
    if (auto* f = std::get_if<DecodedFrame>(&r)) return std::move(*f);
    if (std::holds_alternative<Unchanged>(r)) return Unchanged{};
    return Missing{};
  }

  // A lean export's decoders that sat out this pass and the one before: the export has gone
  // past their frames (it never goes back), and a later use would seek anyway.
  void close_passed() {
    for (auto it = decoders.begin(); it != decoders.end();) {
      if (it->second.last_pass + 2 >= render_pass) {
        ++it;
        continue;
      }
      const std::string& key = it->first;
      std::erase_if(held_frames, [&](const auto& kv) {
        return decoder_key(kv.first.first, kv.first.second) == key;
      });
      last_used.erase(key);
      results.erase(key);
      pending_requests.erase(key);
      ++counters.evictions;
      it = decoders.erase(it);
    }
  }

  void sweep() {
    ++render_pass;
    if (lean && for_export) close_passed();
    if (render_pass % sweep_every != 0) return;
    const Instant t = now();
    std::vector<std::string> evict;
    std::vector<std::pair<Instant, std::string>> busy;
    for (const auto& [key, entry] : decoders) {
      auto used = last_used.find(key);
      if (used == last_used.end() || t - used->second > idle_limit) {
        evict.push_back(key);
      } else {
        busy.emplace_back(used->second, key);
      }
    }
    if (busy.size() > max_busy_decoders) {
      std::stable_sort(busy.begin(), busy.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t i = 0; i < busy.size() - max_busy_decoders; ++i)
        evict.push_back(busy[i].second);
    }
    if (evict.empty()) return;
    for (const auto& key : evict) {
      decoders.erase(key);
      last_used.erase(key);
      results.erase(key);
      pending_requests.erase(key);
      ++counters.evictions;
    }
    std::set<std::string> media;
    for (const auto& [key, entry] : decoders) media.insert(media_of(key));
    std::erase_if(held_frames, [&](const auto& kv) { return !media.contains(kv.first.first); });
  }
};

DecoderPool::DecoderPool(Clock clock) : impl_(std::make_unique<Impl>()) {
  impl_->clock = std::move(clock);
}
DecoderPool::DecoderPool(DecoderPool&&) noexcept = default;
DecoderPool& DecoderPool::operator=(DecoderPool&&) noexcept = default;
DecoderPool::~DecoderPool() = default;

void DecoderPool::set_read_ahead(bool on) { impl_->read_ahead = on; }
bool DecoderPool::read_ahead() const { return impl_->read_ahead; }
void DecoderPool::set_for_export(bool on) { impl_->for_export = on; }
void DecoderPool::set_lean(bool on) { impl_->lean = on; }
bool DecoderPool::lean() const { return impl_->lean; }
void DecoderPool::keep_decoded_planar(bool on) {
  impl_->planar_kept->store(on, std::memory_order_relaxed);
}
bool DecoderPool::for_export() const { return impl_->for_export; }
void DecoderPool::set_blend_budget(std::uint64_t n) { impl_->blend_budget = n; }
void DecoderPool::set_decode_deadline(std::chrono::milliseconds limit) { impl_->deadline = limit; }
void DecoderPool::set_kept_frames(std::shared_ptr<KeptFrames> kept) {
  impl_->kept = std::move(kept);
}
std::uint64_t DecoderPool::blend_budget() const { return impl_->blend_budget; }
void DecoderPool::sweep() { impl_->sweep(); }
bool DecoderPool::hw_wanted(const std::string& path) const { return impl_->hw_wanted(path); }
void DecoderPool::set_playing(bool on) { impl_->set_playing(on); }
void DecoderPool::set_settled(bool on) { impl_->set_settled(on); }
void DecoderPool::set_proxies(std::map<std::string, std::string> proxies) {
  impl_->set_proxies(std::move(proxies));
}
bool DecoderPool::poll(std::chrono::milliseconds timeout) { return impl_->poll(timeout); }
void DecoderPool::set_waits_for_conversions(bool on) { impl_->waits_for_conversions = on; }
void DecoderPool::set_conversion_progress(ConversionProgress progress) {
  impl_->conversion_progress = std::move(progress);
}
std::vector<DecoderPool::Conversion> DecoderPool::conversions() const {
  std::vector<Conversion> out;
  for (const auto& [path, c] : impl_->running)
    if (!c.state->finished.load())
      out.push_back({path, c.state->done.load(), c.state->total.load()});
  return out;
}
void DecoderPool::cancel_conversions() { ++impl_->board->cancels; }
bool DecoderPool::has_pending() const { return impl_->has_pending(); }
const PoolCounters& DecoderPool::counters() const { return impl_->counters; }
std::size_t DecoderPool::decoder_count() const { return impl_->decoders.size(); }

bool DecoderPool::has_decoder(const std::string& path, std::uint64_t slot) const {
  return impl_->decoders.contains(decoder_key(path, slot));
}

std::optional<std::string> DecoderPool::failure(const std::string& path) const {
  auto it = impl_->failed_media.find(path);
  if (it == impl_->failed_media.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> DecoderPool::frame_interval(const std::string& path,
                                                        std::uint64_t slot) const {
  // Without a decoder of its own the reader may have been answered from the kept frames, which
  // know the rate of the file they were kept from.
  std::optional<double> rate;
  if (auto it = impl_->decoders.find(decoder_key(path, slot)); it != impl_->decoders.end())
    rate = it->second.frame_rate;
  else if (impl_->kept)
    rate = impl_->kept->rate(path);
  if (!rate || !(*rate > 1.0)) return std::nullopt;
  const double us = std::round(1e6 / *rate);
  if (std::isnan(us)) return 0;
  if (us >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(us);
}

void DecoderPool::hold_frame(const std::string& path, std::uint64_t slot,
                             const DecodedFrame& frame) {
  // A share of its planes: a frame handed out is never written again (the decoder writes only
  // into planes nobody else holds), so holding it needs no copy of its 3 MB a frame.
  impl_->held_frames.insert_or_assign({path, slot}, frame);
}

std::optional<DecodedFrame> DecoderPool::held_frame(const std::string& path,
                                                    std::uint64_t slot) const {
  auto it = impl_->held_frames.find({path, slot});
  if (it == impl_->held_frames.end()) return std::nullopt;
  return it->second;
}

FrameAnswer DecoderPool::still_frame(const std::string&, std::int64_t, std::uint32_t,
                                     std::uint32_t) const {
  return Missing{};
}

FrameAnswer video_frame_at(DecoderPool& pool, const std::string& path, std::int64_t t,
                           std::uint64_t slot) {
  auto& impl = *pool.impl_;
  impl.drain_results();
  if (!impl.proxies.contains(path))
    if (const auto frames = loop_frames_cached(path); frames && !frames->empty())
      return impl.loop_frame(path, slot, t, *frames);
  if (auto proxied = impl.proxied_frame(path, slot, t)) return std::move(*proxied);
  if (impl.kept) return impl.kept_or_decoded(path, slot, t);
  return impl.decode_at(path, decoder_key(path, slot), t);
}

}  // namespace qm_engine::decode::pool
