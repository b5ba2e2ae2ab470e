// Proxy media for the live preview: a small copy (at most 1280x720, video only) of every large
// video of the open project and a 16-bit WAV sound copy of media with sound, made in the
// background by at most two worker threads and kept in the cache folder's "proxies". The
// preview plays them when the person lets it; exports always read the media files.
//
// Each member has its own lock, held for one short step; only the scan holds `queue` and then
// `active` together. Nothing but the files outlives the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/model/media/media.hpp"
#include "services/frame_watch.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::preview {

using qm_core::MediaId;
using qm_core::model::media::MediaRef;

enum class ProxyReason : std::uint8_t { space, unreadable, encoder, slow, other };

// One media item's proxy as the page sees it ("media:proxy" and `media_proxies`).
struct ProxyJob {
  MediaId media_id;
  std::string state;  // "queued", "making", "ready", "failed"
  float progress = 0;
  std::optional<std::filesystem::path> path, sound_path;
  std::optional<ProxyReason> reason;
  bool waiting = false;
};
nlohmann::json to_json(const ProxyJob& job);

// Whether the media item should have a proxy: a video with more pixels than 1920x1080, not a
// screen recording with an input log, not built in, without alpha.
bool proxy_eligible(const MediaRef& media);
// The file names in the proxies folder: "<id>.<fingerprint>.v2.mp4", the sound copy beside it.
std::filesystem::path proxy_path(const std::filesystem::path& folder, const MediaRef& media,
                                 const std::optional<std::filesystem::path>& file);
std::filesystem::path sound_copy_path(const std::filesystem::path& proxy);
// How one encoding try of a proxy job ended; `text` is the failure line's text.
struct ProxyAttempt {
  enum End : std::uint8_t {
    whole,
    short_of_media,
    failed,
    no_encoder,
    cancelled,
    silent
  } end = failed;
  std::string text;
};
// The tries of one job: with hardware decoding first and then without when `hardware_decoding`
// is on, else one without. A try that fails (or comes out short) with hardware decoding leads
// to the next, except when no encoder opened, the job was stopped or the source fell silent;
// `discard_part` runs after every try whose file isn't kept. Answers the last try's end: whole,
// or short of the media on the last try, is the caller's to keep.
ProxyAttempt proxy_attempts(bool hardware_decoding,
                            const std::function<ProxyAttempt(bool hardware)>& attempt,
                            const std::function<void()>& discard_part);
// The proxy is there and whole: marked as kept, or within a second of the media's length (or
// either length unknown). One that stops short is logged and deleted.
bool proxy_is_ready(const std::filesystem::path& proxy, const MediaRef& media);
// The low 32 bits of SipHash-1-3 over the file's size, its first 64 KiB and (when larger than
// 128 KiB) its last 64 KiB; none when the file can't be read.
std::optional<std::uint32_t> content_fingerprint(const std::filesystem::path& file);

class Proxies {
 public:
  // `folder` empty: the cache folder's "proxies".
  explicit Proxies(services::Host& app, std::filesystem::path folder = {});
  // Stops the jobs at their next step and waits for the workers.
  ~Proxies();
  Proxies(const Proxies&) = delete;
  Proxies& operator=(const Proxies&) = delete;

  // Queues every item that needs work (at the back) and starts workers.
  void scan(const std::vector<MediaRef>& media);
  // Throws away and queues again (at the front) the proxies of the eligible items; their ids.
  std::vector<MediaId> remake(const std::vector<MediaRef>& media);
  // A live preview plays (one worker) or stopped (workers start again).
  void set_playing(bool on);
  void set_use_proxies(bool on);
  bool use_proxies() const { return use_proxies_.load(); }
  // Gives the live preview its proxy and sound copy tables.
  void publish();
  // Media path -> finished proxy file, for those of `media` that have one (a proxy being made
  // again counts as none).
  std::map<std::string, std::string> ready_proxies(const std::vector<MediaRef>& media);
  // Forgets every job; running ones end at their next step without an event.
  void reset();
  // The job of each item of the list that has one, in the list's order.
  std::vector<ProxyJob> jobs(const std::vector<MediaRef>& media);
  // Whether a proxy (or its sound copy) should be made for the item: a video larger than
  // 1920x1080 with no input record, not built in, without alpha, whose job hasn't failed, and whose
  // proxy isn't ready or, with sound, lacks its sound copy. A proxy that stops short is deleted.
  bool needs_proxy(const MediaRef& media);
  // The item's job as the page lists it: making, queued, ready (with the proxy and sound copy
  // that exist) or failed; none for an item without one.
  std::optional<ProxyJob> proxy_status_entry(const MediaRef& media);
  const std::filesystem::path& folder() const { return folder_; }

  // Whether the job of `id` started at `generation` is still wanted.
  bool job_wanted(std::uint64_t generation, const MediaId& id) const;

  // Bytes of the caches made again on demand: the files directly inside the footage
  // descriptions' folder and the proxies folder.
  std::uint64_t cache_bytes() const;
  // Forgets every job, then deletes the footage descriptions and every file under the proxies
  // folder; the bytes freed.
  std::uint64_t clear_files();
  // How long a copy may go without a frame before it waits or gives up (shorter in tests).
  void set_watch_limits(FrameWatchLimits limits) { watch_limits_ = limits; }

 private:
  struct Outcome;
  std::size_t worker_count() const;
  void spawn_workers();
  void worker_loop();
  Outcome run_job(const MediaRef& media, std::uint64_t generation);
  void enqueue_front(const MediaRef& media);
  void emit(const ProxyJob& job);
  std::optional<std::filesystem::path> media_file(const MediaRef& media) const;
  // The items whose proxies are thrown away or made again.
  std::set<MediaId> remade() const;

  services::Host& app_;
  std::filesystem::path folder_;

  mutable std::mutex active_m_, queue_m_, failed_m_, no_sound_m_, progress_m_, waiting_m_,
      restart_m_, discard_m_, threads_m_;
  std::vector<MediaId> active_;
  std::deque<MediaRef> queue_;
  std::map<MediaId, ProxyReason> failed_;
  std::set<MediaId> no_sound_, waiting_, restart_, discard_;
  std::map<MediaId, float> progress_;
  std::atomic<std::size_t> running_{0};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> playing_{false}, use_proxies_{false}, closing_{false};
  std::vector<std::thread> threads_;
  FrameWatchLimits watch_limits_;
};

}  // namespace qm_desktop::preview
