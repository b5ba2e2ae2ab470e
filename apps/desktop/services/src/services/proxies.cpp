/*
 * Makes smaller copies of large videos for the preview, with a separate sound copy, and tells the
 * page and the stream about them. scan and remake fill a queue; worker threads take items from it,
 * run_job writes the files, and worker_loop reports the end and publishes what is ready. Files are
 * named after the source's content, so a changed source gets a new proxy. generation_ ends jobs
 * begun before a reset, while restart_ and discard_ mark media whose files are being made again.
 * Each set has its own mutex, and workers and callers share them all.
 */
#include "services/proxies.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library/project_file.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/encode/proxy_stages.hpp"
#include "qm/engine/running_exports/running_exports.hpp"
#include "qm/engine/preview/proxy.hpp"
#include "qm/engine/preview/sound_copy.hpp"
#include "services/frame_watch.hpp"
#include "services/host.hpp"
#include "services/preview_slot.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::preview {

namespace fs = std::filesystem;
namespace engine = qm_engine::preview;
using nlohmann::json;

namespace {

// Videos with more pixels than this get a proxy; a 1920x1080 one has exactly this many and gets
// none.
constexpr std::uint64_t kMaxPixels = 1920ull * 1080ull;
// Bytes hashed at each end of a file, 64 KiB.
constexpr std::size_t kPrint = 65536;

const char* reason_text(ProxyReason r) {
  switch (r) {
    case ProxyReason::space:
      return "space";
    case ProxyReason::unreadable:
      return "unreadable";
    case ProxyReason::encoder:
      return "encoder";
    case ProxyReason::slow:
      return "slow";
    case ProxyReason::other:
      return "other";
  }
  return "other";
}

// JSON output throws on invalid UTF-8, which a file name may contain, so such bytes are replaced
// first.
std::string path_text(const fs::path& p) { return qm_core::text::utf8::lossy(p.string()); }

// The byte order is fixed as lowest first, so the hash, which becomes part of file names, doesn't
// depend on the machine.
void put_u64(qm_core::text::SipHash13& h, std::uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  h.write(b, 8);
}

// Fingerprints by path, size and modification time, so a file is read again only after it changed.
struct FingerprintKey {
  std::string path;
  std::uintmax_t size;
  fs::file_time_type modified;
  bool operator<(const FingerprintKey& o) const {
    return std::tie(path, size, modified) < std::tie(o.path, o.size, o.modified);
  }
};
// Guards the map below. It isn't held while a file is hashed, so two threads may hash the same
// file and store the same result.
std::mutex fingerprints_m;
std::map<FingerprintKey, std::uint32_t> fingerprints;

// A file that can't be opened counts as having no alpha.
bool video_has_alpha(const fs::path& file) {
  auto d = qm_engine::decode::VideoDecoder::open(file.string(), false);
  return d && d->has_alpha();
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

// Hashes the size, the first 64 KiB and, for files over 128 KiB, the last 64 KiB, so even a very
// large source needs two short reads. A file of 1000000 bytes has its tail read from offset
// 934464; one of 100000 bytes is represented by its size and head. None when the file can't be
// opened, measured or read.
std::optional<std::uint32_t> content_fingerprint(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  qm_core::text::SipHash13 h;
  put_u64(h, size);
  std::string head(std::min<std::uintmax_t>(size, kPrint), '\0');
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return std::nullopt;
  // Each block is preceded by its length, so head and tail can't run into each other in the hash.
  put_u64(h, head.size());
  h.write(head);
  if (size > 2 * kPrint) {
    std::string tail(kPrint, '\0');
    in.seekg(static_cast<std::streamoff>(size - kPrint));
    if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return std::nullopt;
    put_u64(h, tail.size());
    h.write(tail);
  }
  return static_cast<std::uint32_t>(h.finish() & 0xFFFFFFFFu);
}

json to_json(const ProxyJob& job) {
  nlohmann::ordered_json out;
  out["media_id"] = job.media_id.to_string();
  out["state"] = job.state;
  out["progress"] = job.progress;
  // Absent values are sent as null, so the page finds the same keys in every job.
  out["path"] = job.path ? json(path_text(*job.path)) : json(nullptr);
  out["sound_path"] = job.sound_path ? json(path_text(*job.sound_path)) : json(nullptr);
  out["reason"] = job.reason ? json(reason_text(*job.reason)) : json(nullptr);
  out["waiting"] = job.waiting;
  return json::parse(out.dump());
}

// Tells by the media's record alone whether it is large enough. 3840x2160 is 8294400 pixels and
// qualifies; 1920x1080 doesn't. An unknown height or width leaves the media out, the width because
// it counts as 0. The product is taken in 64 bits so that large sizes can't wrap.
bool proxy_eligible(const MediaRef& m) {
  if (m.kind != qm_core::model::media::MediaKind::video || m.input || m.path.starts_with("qm:"))
    return false;
  if (!m.height) return false;
  return std::uint64_t{m.width.value_or(0)} * std::uint64_t{*m.height} > kMaxPixels;
}

// Gives the proxy's name, such as "<id>.0012ab34.v2.mp4", where the middle part is the source's
// fingerprint. When the source can't be found or read, the name goes without that part. This does
// more than build a path: it may hash the source and rename an existing proxy, so it is not free
// to call.
fs::path proxy_path(const fs::path& folder, const MediaRef& media,
                    const std::optional<fs::path>& file) {
  const std::string id = media.id.to_string();
  const fs::path bare = folder / (id + ".v2.mp4");
  std::error_code ec;
  if (!file) return bare;
  const auto size = fs::file_size(*file, ec);
  if (ec) return bare;
  const auto modified = fs::last_write_time(*file, ec);
  if (ec) return bare;
  const FingerprintKey key{file->string(), size, modified};
  std::optional<std::uint32_t> print;
  {
    std::lock_guard lock(fingerprints_m);
    if (auto it = fingerprints.find(key); it != fingerprints.end()) print = it->second;
  }
  if (!print) {
    print = content_fingerprint(*file);
    if (!print) return bare;
    std::lock_guard lock(fingerprints_m);
    // Stored under the size and time read before hashing; a later change to either makes a new key
    // and the file is hashed again.
    fingerprints[key] = *print;
  }
  const fs::path named = folder / fmt::format("{}.{:08x}.v2.mp4", id, *print);
  // A proxy made while the file couldn't be read takes the fingerprinted name.
  if (!file_exists(named) && file_exists(bare)) fs::rename(bare, named, ec);
  return named;
}

fs::path sound_copy_path(const fs::path& proxy) {
  // Only the last extension is replaced: "a.0012ab34.v2.mp4" becomes "a.0012ab34.v2.sound-v1.wav",
  // so the sound copy follows the fingerprint too.
  fs::path p = proxy;
  return p.replace_extension("sound-v1.wav");
}

namespace {

struct ProxyFailure {
  ProxyReason reason = ProxyReason::other;
  std::string text;
};

}  // namespace

// How a job ended, for worker_loop. A default value means done; stopped is neither reported to the
// page nor recorded as a failure, so the media can be queued again.
struct Proxies::Outcome {
  enum Kind { done, failed, stopped } kind = done;
  ProxyReason reason = ProxyReason::other;
  std::string text;
};

Proxies::Proxies(services::Host& app, fs::path folder) : app_(app), folder_(std::move(folder)) {
  if (folder_.empty()) folder_ = qm_core::folders::cache_dir() / "proxies";
}

// closing_ comes first so that no further workers are started, then the new generation makes
// running jobs unwanted. The threads are joined outside the lock because a worker on its way out
// may be in spawn_workers, which takes threads_m_.
Proxies::~Proxies() {
  closing_.store(true);
  generation_.fetch_add(1);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_m_);
    threads = std::move(threads_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

std::optional<fs::path> Proxies::media_file(const MediaRef& media) const {
  return library::project_file(app_.state().project_path(), media.path);
}

// Keeps the last progress of queued and running media for proxy_status_entry, forgets it on any
// other state, and sends the event after the lock is released.
void Proxies::emit(const ProxyJob& job) {
  {
    std::lock_guard lock(progress_m_);
    if (job.state == "queued" || job.state == "making")
      progress_[job.media_id] = job.progress;
    else
      progress_.erase(job.media_id);
  }
  app_.emit("media:proxy", to_json(job));
}

// False once a reset has raised the generation or a remake has asked for this media again. run_job
// passes this answer on to the copies, which stop on false.
bool Proxies::job_wanted(std::uint64_t generation, const MediaId& id) const {
  if (generation_.load() != generation) return false;
  std::lock_guard lock(restart_m_);
  return restart_.empty() || !restart_.contains(id);
}

// QM_PROXY_WORKERS wins over everything else when it is a whole number, held within 1 to 4: "9"
// gives 4, "0" gives 1, and "2x" is ignored. Otherwise an export or a playing preview leaves one
// worker; at other times machines with 8 or more hardware threads get two. An unknown thread count
// is reported as 0 and gives one.
std::size_t Proxies::worker_count() const {
  if (const char* env = std::getenv("QM_PROXY_WORKERS")) {
    std::string_view v(env);
    if (v.starts_with('+')) v.remove_prefix(1);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (!v.empty() && ec == std::errc{} && end == v.data() + v.size())
      return std::clamp<std::uint64_t>(n, 1, 4);
  }
  if (qm_engine::running_exports::running_export_count() > 0 || playing_.load()) return 1;
  return std::thread::hardware_concurrency() >= 8 ? 2 : 1;
}

// Starts workers until the limit is reached or the queue is empty. It may be called at any time,
// also when there is nothing to do, and takes queue_m_ and threads_m_, so a caller must hold
// neither.
void Proxies::spawn_workers() {
  if (closing_.load()) return;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return;
  for (;;) {
    std::size_t running = running_.load();
    std::size_t queued;
    {
      std::lock_guard lock(queue_m_);
      queued = queue_.size();
    }
    if (queued == 0 || running >= worker_count()) return;
    // The place is counted before the thread exists, so two callers can't both fill the last one.
    // A failed exchange reads the counts anew.
    if (!running_.compare_exchange_weak(running, running + 1)) continue;
    std::lock_guard lock(threads_m_);
    // Finished threads stay in this list until the destructor joins them.
    threads_.emplace_back([this] { worker_loop(); });
  }
}

// Takes one item after another until the queue is empty or there are too many workers. A worker
// gives back its place in running_ on each way out.
void Proxies::worker_loop() {
  for (;;) {
    // Surplus workers leave after their job when an export starts or the preview plays.
    std::size_t running = running_.load();
    if (worker_count() < running) {
      // The exchange lets one worker leave per surplus place: when the limit falls from 2 to 1 and
      // both workers see 2, one succeeds and the other reads 1 and stays.
      if (running_.compare_exchange_strong(running, running - 1)) return;
      continue;
    }
    std::optional<MediaRef> job;
    {
      std::lock_guard lock(queue_m_);
      if (!queue_.empty() && !closing_.load()) {
        job = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (!job) {
      running_.fetch_sub(1);
      // An item queued after this worker found nothing, but while it was still counted, may have
      // been refused a worker; this looks again with the lower count.
      spawn_workers();
      return;
    }
    const MediaId id = job->id;
    {
      std::lock_guard lock(active_m_);
      active_.push_back(id);
    }
    emit({id, "making", 0, {}, {}, {}, false});
    const std::uint64_t generation = generation_.load();
    const Outcome out = run_job(*job, generation);
    {
      std::lock_guard lock(active_m_);
      std::erase(active_, id);
    }
    {
      std::lock_guard lock(waiting_m_);
      waiting_.erase(id);
    }
    // A reset happened during the job. Its sets are already cleared, so the result is dropped
    // without an event or a failure entry.
    if (generation_.load() != generation) continue;
    bool again = false;
    {
      std::lock_guard lock(restart_m_);
      again = restart_.erase(id) > 0;
    }
    if (again) {
      {
        std::lock_guard lock(discard_m_);
        // Marked before queueing, so that whichever worker takes the item deletes the old files
        // first.
        discard_.insert(id);
      }
      enqueue_front(*job);
      continue;
    }
    if (out.kind == Outcome::done) {
      // The name is worked out again because the source may have become readable, or changed,
      // during the job.
      const auto proxy = proxy_path(folder_, *job, media_file(*job));
      const auto sound = sound_copy_path(proxy);
      emit({id,
            "ready",
            1,
            proxy,
            job->has_audio && file_exists(sound) ? std::optional(sound) : std::nullopt,
            {},
            false});
      publish();
    } else if (out.kind == Outcome::failed) {
      std::fprintf(stderr, "proxy for media %s: %s\n", id.to_string().c_str(), out.text.c_str());
      {
        std::lock_guard lock(failed_m_);
        // Keeps needs_proxy from queueing the media at every scan; remake and reset clear it.
        failed_[id] = out.reason;
      }
      emit({id, "failed", 0, {}, {}, out.reason, false});
    }
    // An export or the playing may have ended during the job, which allows more workers than
    // before.
    spawn_workers();
  }
}

namespace {

// The job's error as the failure line shows it, and the reason the page is told.
ProxyFailure failure_of(const std::string& text) {
  if (text.starts_with("decode: ")) return {ProxyReason::unreadable, text};
  if (text == "no H.264 encoder") return {ProxyReason::encoder, text};
  // A full disk is recognised by the system's own message text inside the ffmpeg error, so
  // "ffmpeg: " followed by words that contain it gives the reason "space".
  if (text.starts_with("ffmpeg: ") && text.find(std::strerror(ENOSPC)) != std::string::npos)
    return {ProxyReason::space, text};
  return {ProxyReason::other, text.starts_with("ffmpeg: ") ? text : "ffmpeg: " + text};
}

// The length a proxy of the media has to cover; none when the media's is not known.
std::optional<std::int64_t> media_length_us(const MediaRef& media) {
  if (!media.duration) return std::nullopt;
  return media.duration->us;
}

// The copy is written beside the proxy under this name and renamed at the end, so an interrupted
// copy is never found under the proxy's name.
fs::path part_path(const fs::path& proxy) { return fs::path(proxy.string() + ".part"); }

}  // namespace

// Tries with hardware decoding if it is on, then without. A hardware try that fails or comes out
// short is discarded and repeated in software; a software result that is short is returned with
// its part file still in place. A silent source, a cancelled job or a missing encoder ends it at
// once, as decoding differently wouldn't help.
ProxyAttempt proxy_attempts(bool hardware_decoding,
                            const std::function<ProxyAttempt(bool hardware)>& attempt,
                            const std::function<void()>& discard_part) {
  std::vector<bool> tries;
  if (hardware_decoding) tries.push_back(true);
  tries.push_back(false);
  ProxyAttempt end;
  for (std::size_t i = 0; i < tries.size(); ++i) {
    const bool last = i + 1 == tries.size();
    end = attempt(tries[i]);
    if (end.end == ProxyAttempt::whole) return end;
    // Short without hardware decoding: kept by the caller.
    if (end.end == ProxyAttempt::short_of_media && last) return end;
    discard_part();
    if (end.end == ProxyAttempt::silent || end.end == ProxyAttempt::cancelled ||
        end.end == ProxyAttempt::no_encoder)
      return end;
  }
  return end;
}

// Has a side effect: a proxy that turns out too short is deleted here, so that callers queue or
// make it again.
bool proxy_is_ready(const fs::path& proxy, const MediaRef& media) {
  if (!file_exists(proxy)) return false;
  if (qm_engine::proxy::is_whole(proxy, media_length_us(media))) return true;
  std::fprintf(stderr, "proxy for media %s: stops short, making it again\n",
               media.id.to_string().c_str());
  remove_quietly(proxy);
  return false;
}

// Makes what is missing for one media: first removes files marked for discarding, then copies the
// video unless a ready proxy exists, then the sound. It runs on a worker without a lock held
// across the copying, and its answer is turned into events by worker_loop.
Proxies::Outcome Proxies::run_job(const MediaRef& media, std::uint64_t generation) {
  const auto file = media_file(media);
  if (!file) return {Outcome::failed, ProxyReason::unreadable, "decode: no video stream"};
  const fs::path proxy = proxy_path(folder_, media, file);
  const fs::path marker = qm_engine::proxy::whole_marker_path(proxy),
                 sound = sound_copy_path(proxy), part = part_path(proxy);
  bool discard = false;
  {
    std::lock_guard lock(discard_m_);
    discard = discard_.contains(media.id);
  }
  if (discard) {
    // A player may still hold the old files open for a moment: tried again for 5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      bool all = true;
      for (const auto& p : {sound, marker, part, proxy}) {
        std::error_code ec;
        if (fs::exists(p, ec) && !fs::remove(p, ec)) all = false;
      }
      if (all || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // When the old proxy can't be deleted in time it is checked like any other below, and the
    // video isn't copied again if it is whole.
    if (file_exists(proxy))
      std::fprintf(stderr, "proxy for media %s: still in use, kept\n",
                   media.id.to_string().c_str());
    std::lock_guard lock(discard_m_);
    // Unmarked only after the deletion, because until then the mark keeps the old files from being
    // published or shown as ready.
    discard_.erase(media.id);
  }

  // Below any progress, so the first report is always sent. The value outlasts a try: a second one
  // starting again at 0 sends nothing until it passes the first one's progress or "waiting"
  // changes.
  float last = -1;
  bool last_waiting = false;
  const auto wanted = [&] { return job_wanted(generation, media.id); };
  // Sent on a step of 0.02 or a change of "waiting" (no frame for 5 s); asked after every 15th
  // frame and every second without one whether the job is still wanted.
  const auto report = [&](double p, bool waiting) {
    // After 0.10 was sent, 0.11 stays silent and 0.13 goes out.
    if (p - last >= 0.02 || waiting != last_waiting) {
      last = static_cast<float>(p);
      last_waiting = waiting;
      {
        std::lock_guard lock(waiting_m_);
        if (waiting)
          waiting_.insert(media.id);
        else
          waiting_.erase(media.id);
      }
      emit({media.id, "making", last, {}, {}, {}, waiting});
    }
    return wanted();
  };
  if (!proxy_is_ready(proxy, media)) {
    const fs::path source = *file;
    const auto attempt = [&](bool hardware) -> ProxyAttempt {
      // The copy's thread may go on after this job has given up on it, so its function holds the
      // paths by value and nothing of this call.
      auto watched = watch_frames(
          [source, part, hardware](const std::function<void(double)>& frame,
                                   const std::function<bool()>& keep_going) {
            return engine::make_proxy(source, part, hardware, frame, keep_going);
          },
          report, watch_limits_);
      if (!watched) return {ProxyAttempt::silent, "the source stopped answering"};
      auto& copied = *watched;
      if (copied && *copied == engine::ProxyStatus::Cancelled)
        return {ProxyAttempt::cancelled, "cancelled"};
      if (!copied)
        return {
            copied.error() == "no H.264 encoder" ? ProxyAttempt::no_encoder : ProxyAttempt::failed,
            copied.error()};
      // A copy can end without an error and still miss the end of the source, so its length is
      // checked; an unknown length is passed as 0.
      if (auto covers = qm_engine::proxy::check_covers(part, media_length_us(media).value_or(0));
          !covers)
        return {ProxyAttempt::short_of_media, qm_engine::proxy::to_text(covers.error())};
      return {ProxyAttempt::whole, {}};
    };
    const ProxyAttempt last = proxy_attempts(qm_engine::decode::hw_decode_enabled(), attempt,
                                             [&] { remove_quietly(part); });
    switch (last.end) {
      case ProxyAttempt::silent:
        return {Outcome::failed, ProxyReason::slow, last.text};
      case ProxyAttempt::cancelled:
        return {Outcome::stopped, {}, "cancelled"};
      case ProxyAttempt::failed:
      case ProxyAttempt::no_encoder: {
        const auto failed = failure_of(last.text);
        return {Outcome::failed, failed.reason, failed.text};
      }
      case ProxyAttempt::whole:
      case ProxyAttempt::short_of_media: {
        // A proxy short even without hardware decoding is kept, marked so it isn't checked again.
        const bool kept_short = last.end == ProxyAttempt::short_of_media;
        // A marker left by an earlier short proxy would otherwise vouch for the new one.
        if (!kept_short) remove_quietly(marker);
        std::error_code ec;
        fs::rename(part, proxy, ec);
        if (ec) {
          remove_quietly(part);
          // Counted as stopped, so no failure is recorded and a later scan may queue the media
          // again.
          return {Outcome::stopped, {}, "cancelled"};
        }
        // Opening the file creates it; the marker has no content.
        if (kept_short) std::ofstream{marker};
        break;
      }
    }
  }
  bool skip_sound = !media.has_audio || file_exists(sound);
  {
    std::lock_guard lock(no_sound_m_);
    skip_sound = skip_sound || no_sound_.contains(media.id);
  }
  if (!skip_sound) {
    auto copied = engine::write_sound_copy(*file, sound, wanted);
    if (copied && *copied == engine::SoundCopyStatus::Cancelled)
      return {Outcome::stopped, {}, "cancelled"};
    // Missing or failed sound doesn't fail the job, since the video proxy is usable without it.
    // The media is remembered so that scans don't queue it again for its sound alone.
    if (!copied || *copied == engine::SoundCopyStatus::NoSound) {
      std::lock_guard lock(no_sound_m_);
      no_sound_.insert(media.id);
    }
  }
  return {};
}

// Goes from cheap to costly: the failure set and the record's size come before the file is opened
// to look for alpha. It also answers true when just the sound copy is missing; run_job then finds
// the video ready and makes the sound alone.
bool Proxies::needs_proxy(const MediaRef& m) {
  {
    std::lock_guard lock(failed_m_);
    if (failed_.contains(m.id)) return false;
  }
  if (!proxy_eligible(m)) return false;
  const auto file = media_file(m);
  if (file && video_has_alpha(*file)) return false;
  const fs::path proxy = proxy_path(folder_, m, file);
  if (!proxy_is_ready(proxy, m)) return true;
  if (!m.has_audio || file_exists(sound_copy_path(proxy))) return false;
  std::lock_guard lock(no_sound_m_);
  return !no_sound_.contains(m.id);
}

// Queues the media that need work and aren't queued or being made already. The checks read files,
// so they run before the queue's lock is taken.
void Proxies::scan(const std::vector<MediaRef>& media) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return;
  std::vector<MediaRef> work;
  for (const auto& m : media)
    if (needs_proxy(m)) work.push_back(m);
  if (!work.empty()) {
    std::lock_guard queue_lock(queue_m_);
    std::vector<MediaId> active;
    {
      std::lock_guard lock(active_m_);
      active = active_;
    }
    for (const auto& m : work) {
      // proxy_path never gives this name without a version, so a file under it would only take up
      // space.
      remove_quietly(folder_ / (m.id.to_string() + ".mp4"));
      if (std::ranges::find(active, m.id) != active.end()) continue;
      if (std::ranges::any_of(queue_, [&](const MediaRef& q) { return q.id == m.id; })) continue;
      queue_.push_back(m);
      emit({m.id, "queued", 0, {}, {}, {}, false});
    }
  }
  // Called even when nothing was added, because items queued earlier may still be without a
  // worker.
  spawn_workers();
}

// Puts the media ahead of waiting work. The lock is released first because spawn_workers takes it
// too.
void Proxies::enqueue_front(const MediaRef& media) {
  {
    std::lock_guard lock(queue_m_);
    queue_.push_front(media);
  }
  emit({media.id, "queued", 0, {}, {}, {}, false});
  spawn_workers();
}

// Makes proxies again on request and answers the ids it accepted, each once. Earlier failures are
// forgotten so they don't block the new try. Media in work are marked in restart_, which stops the
// job and has its worker queue them again; the others are marked in discard_ and queued here.
std::vector<MediaId> Proxies::remake(const std::vector<MediaRef>& media) {
  std::vector<MediaId> ids;
  std::vector<MediaRef> kept;
  for (const auto& m : media) {
    if (!proxy_eligible(m) || std::ranges::find(ids, m.id) != ids.end()) continue;
    {
      std::lock_guard lock(failed_m_);
      failed_.erase(m.id);
    }
    {
      std::lock_guard lock(no_sound_m_);
      no_sound_.erase(m.id);
    }
    ids.push_back(m.id);
    bool running;
    {
      std::lock_guard lock(active_m_);
      running = std::ranges::find(active_, m.id) != active_.end();
    }
    if (running) {
      {
        std::lock_guard lock(restart_m_);
        restart_.insert(m.id);
      }
      emit({m.id, "queued", 0, {}, {}, {}, false});
    } else {
      {
        std::lock_guard lock(discard_m_);
        discard_.insert(m.id);
      }
      kept.push_back(m);
    }
  }
  // Comes before queueing: the preview is sent lists without the marked media, so it can let go of
  // the old files before a worker deletes them.
  publish();
  for (const auto& m : kept) enqueue_front(m);
  return ids;
}

void Proxies::set_playing(bool on) {
  playing_.store(on);
  // The limit may rise again when playing ends. When it starts, nothing is interrupted; surplus
  // workers leave after their job.
  if (!on) spawn_workers();
}

void Proxies::set_use_proxies(bool on) {
  use_proxies_.store(on);
  publish();
}

// The media being made again, whose files on disk are old. The two locks are taken in turn, so
// callers must hold neither.
std::set<MediaId> Proxies::remade() const {
  std::set<MediaId> out;
  {
    std::lock_guard lock(discard_m_);
    out.insert(discard_.begin(), discard_.end());
  }
  std::lock_guard lock(restart_m_);
  out.insert(restart_.begin(), restart_.end());
  return out;
}

// Maps each media's path, as the project writes it, to its proxy file. Existence is enough here,
// since a finished copy alone gets the proxy's name.
std::map<std::string, std::string> Proxies::ready_proxies(const std::vector<MediaRef>& media) {
  const std::set<MediaId> skipped = remade();
  std::map<std::string, std::string> video;
  for (const auto& m : media) {
    if (skipped.contains(m.id)) continue;
    const fs::path proxy = proxy_path(folder_, m, media_file(m));
    if (file_exists(proxy)) video[m.path] = proxy.string();
  }
  return video;
}

// Sends the preview the full current lists, which replace what it was told before. The media list
// is copied so that the document isn't locked while files are looked up. It locks the document
// and, through send, the slot's stream, so it must be called without the slot's content_mutex_.
void Proxies::publish() {
  std::vector<MediaRef> media;
  {
    auto doc = app_.state().lock_document();
    media = doc->project().media;
  }
  const std::set<MediaId> skipped = remade();
  std::map<std::string, std::string> sound;
  for (const auto& m : media) {
    if (skipped.contains(m.id)) continue;
    const fs::path proxy = proxy_path(folder_, m, media_file(m));
    if (m.has_audio && file_exists(sound_copy_path(proxy)))
      sound[m.path] = sound_copy_path(proxy).string();
  }
  app_.preview().send(engine::SetProxies{ready_proxies(media), use_proxies_.load()});
  app_.preview().send(engine::SetSoundCopies{std::move(sound)});
}

namespace {

// The regular files directly inside `folder` (a folder that can't be listed counts nothing).
std::uint64_t bytes_directly_in(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_regular_file(e)) {
      const auto size = it->file_size(e);
      if (!e) total += size;
    }
  }
  return total;
}

// Deletes the regular files of `folder` (and, when `deep`, of its subfolders); the bytes freed.
std::uint64_t delete_files(const fs::path& folder, bool deep) {
  // Gathered first and deleted afterwards, because whether a directory iterator notices changes
  // made during its walk is unspecified.
  std::vector<fs::path> files;
  std::error_code ec;
  if (deep) {
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e;
      // is_regular_file follows links, so links have to be ruled out separately.
      if (it->is_regular_file(e) && !it->is_symlink(e)) files.push_back(it->path());
    }
  } else {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e;
      if (it->is_regular_file(e) && !it->is_symlink(e)) files.push_back(it->path());
    }
  }
  std::uint64_t freed = 0;
  for (const auto& f : files) {
    std::error_code e;
    const auto size = fs::file_size(f, e);
    if (fs::remove(f, e) && !e) freed += size;
  }
  return freed;
}

fs::path descriptions_folder() { return qm_core::folders::cache_dir() / "media-describe"; }

}  // namespace

std::uint64_t Proxies::cache_bytes() const {
  return bytes_directly_in(descriptions_folder()) + bytes_directly_in(folder_);
}

// The reset comes first, so that jobs are told to stop and the preview is sent empty lists before
// the files go. The proxy folder is cleared with its subfolders, the descriptions' folder at its
// top level.
std::uint64_t Proxies::clear_files() {
  reset();
  return delete_files(descriptions_folder(), false) + delete_files(folder_, true);
}

// Forgets everything known about the project's proxies, without touching files. The generation is
// raised first, so running jobs stop at their next question and their results are dropped. active_
// is left alone because each worker removes its own entry.
void Proxies::reset() {
  generation_.fetch_add(1);
  {
    std::lock_guard lock(queue_m_);
    queue_.clear();
  }
  // The mutexes are taken one at a time, never together, so this can't deadlock with code that
  // holds one of them.
  for (auto* m : {&failed_m_, &progress_m_, &waiting_m_, &restart_m_, &discard_m_, &no_sound_m_}) {
    std::lock_guard lock(*m);
    if (m == &failed_m_) failed_.clear();
    if (m == &progress_m_) progress_.clear();
    if (m == &waiting_m_) waiting_.clear();
    if (m == &restart_m_) restart_.clear();
    if (m == &discard_m_) discard_.clear();
    if (m == &no_sound_m_) no_sound_.clear();
  }
  // The stream gets "off" with the empty list, but use_proxies_ keeps its value and the next
  // publish sends it again.
  app_.preview().send(engine::SetProxies{{}, false});
  app_.preview().send(engine::SetSoundCopies{});
}

// The order of the checks decides the answer. Media being made again come first, since their old
// file may still exist or their job still be listed. A file comes before the queue, so media
// queued just for a sound copy show as ready. None when there is nothing to tell.
std::optional<ProxyJob> Proxies::proxy_status_entry(const MediaRef& m) {
  const auto progress = [&] {
    std::lock_guard lock(progress_m_);
    auto it = progress_.find(m.id);
    return it == progress_.end() ? 0.0f : it->second;
  };
  {
    // Both locks are taken together, so a media can't be missed while it moves from one set to the
    // other.
    std::scoped_lock lock(restart_m_, discard_m_);
    if (restart_.contains(m.id) || discard_.contains(m.id))
      return ProxyJob{m.id, "queued", progress(), {}, {}, {}, false};
  }
  {
    std::lock_guard lock(active_m_);
    if (std::ranges::find(active_, m.id) != active_.end()) {
      std::lock_guard w(waiting_m_);
      return ProxyJob{m.id, "making", progress(), {}, {}, {}, waiting_.contains(m.id)};
    }
  }
  const fs::path proxy = proxy_path(folder_, m, media_file(m));
  if (file_exists(proxy)) {
    const auto sound = sound_copy_path(proxy);
    return ProxyJob{m.id,
                    "ready",
                    1,
                    proxy,
                    m.has_audio && file_exists(sound) ? std::optional(sound) : std::nullopt,
                    {},
                    false};
  }
  {
    std::lock_guard lock(queue_m_);
    if (std::ranges::any_of(queue_, [&](const MediaRef& q) { return q.id == m.id; }))
      return ProxyJob{m.id, "queued", progress(), {}, {}, {}, false};
  }
  {
    std::lock_guard lock(failed_m_);
    if (auto it = failed_.find(m.id); it != failed_.end())
      return ProxyJob{m.id, "failed", progress(), {}, {}, it->second, false};
  }
  return std::nullopt;
}

std::vector<ProxyJob> Proxies::jobs(const std::vector<MediaRef>& media) {
  std::vector<ProxyJob> out;
  // Media without a status are left out, so the answer may be shorter than the list given.
  for (const auto& m : media)
    if (auto j = proxy_status_entry(m)) out.push_back(std::move(*j));
  return out;
}

}  // namespace qm_desktop::preview
