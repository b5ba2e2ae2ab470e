/*
 * Runs the motion analyses of media files, keeps their results in memory and as JSON cache files,
 * and answers which correction a clip needs at a given time. A request looks in the Registry, then
 * in the cache folder, and otherwise queues a job for the single Worker thread, whose analysis
 * stores the path and raises the generation count. correction() turns a path into a plan, which it
 * keeps for later calls. The Registry's lock guards all shared state but the generation; the
 * Worker's queue has its own lock, which must not be taken while the Registry's is held, since
 * stop() takes them in the opposite order.
 */
#include "qm/engine/stabilize/registry.hpp"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>

#include "fs/atomic_write.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/stabilize/motion.hpp"
#include "qm/engine/track/region_tracker.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::stabilize {

namespace fs = std::filesystem;
namespace clip_model = qm_core::model::clip;
using qm_core::MediaId;

namespace {

// What a media file looked like: its size and modification time; none when it cannot be read.
struct Stamp {
  std::uintmax_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const Stamp&) const = default;
};

// Asks for size and time without exceptions. If either cannot be read there is no stamp at all, so
// two stamps compare only when both are complete.
std::optional<Stamp> stamp_of(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return Stamp{size, std::int64_t(time.time_since_epoch().count())};
}

using TargetKey = std::pair<MediaId, std::uint64_t>;

struct StoredPath {
  std::shared_ptr<const CameraPath> path;
  std::optional<Stamp> stamp;  // of the media file the path was made of
};

struct Failure {
  std::string reason;
  std::optional<Stamp> stamp;  // of the media file when it failed
  bool unstarted = false;      // no thread could run it: a later ask tries again
};

struct StoredTarget {
  std::shared_ptr<const CameraPath> path;
  float start = 0;
  float end = 0;
};

// Source, span start and end (ms), strength and aspect bit patterns, mode.
using CorrectionKey = std::tuple<MediaId, std::optional<std::uint64_t>, std::int64_t, std::int64_t,
                                 std::uint32_t, std::uint32_t, int>;

struct Registry {
  // Guards every member below except `generation`, which is atomic so that it can be polled
  // without waiting.
  std::mutex lock;
  std::map<MediaId, StoredPath> paths;
  // Progress from 0 to 1. An entry exists from the moment a job is asked for, so a queued job
  // reads as running too.
  std::map<MediaId, float> running;
  // Requests to end an analysis that has already begun; the analysis removes its own entry when it
  // finishes.
  std::set<MediaId> cancelling;
  std::map<MediaId, Failure> failed;
  std::map<TargetKey, StoredTarget> targets;
  std::map<TargetKey, float> targets_running;
  std::map<TargetKey, Failure> targets_failed;
  std::set<TargetKey> targets_cancelling;
  bool stopping = false;  // the worker is being stopped: every running analysis ends
  // Finished plans, shared by pointer so that clearing the map does not pull a plan away from a
  // caller still using it.
  std::map<CorrectionKey, std::shared_ptr<const StabilizePlan>> tables;
  std::atomic<std::uint64_t> generation{0};
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives the worker, which is stopped at exit
  return *r;
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(s).str();
}

// A cache file counts only when it is not older than the media file it was made of.
bool cache_is_current(const fs::path& cache, const std::string& media_path) {
  std::error_code ec;
  const auto made = fs::last_write_time(cache, ec);
  if (ec) return false;
  const auto media = fs::last_write_time(media_path, ec);
  if (ec) return true;  // the media cannot be looked at: nothing says the cache is stale
  return made >= media;
}

// Failures are ignored: the result stays usable in memory, and only a later process has to analyse
// again.
void write_cache(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return;
  (void)qm_library::posix::write_file_atomically(file, text, ".part");
}

// Truncates to whole milliseconds, so 1.2345 s gives 1234. Converting a NaN or an out-of-range
// double to an integer is undefined, so those are caught first; 9.2e18 lies just below the largest
// 64-bit value.
std::int64_t ms_of(float seconds) {
  const double v = double(seconds) * 1000.0;
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(v);
}

std::int64_t us_of(double seconds) {
  const double v = seconds * 1'000'000.0;
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(v);
}

void name_thread(const char* name) { qm_engine::name_this_thread(name); }

TargetKey key_of(const MediaRef& media, const StabilizeTarget& target) {
  return {media.id, target_hash(target)};
}

bool covers(const StoredTarget& t, float start, float end) {
  return t.start <= start + 0.05f && t.end >= end - 0.05f;
}

struct Outcome {
  std::optional<CameraPath> path;
  std::string reason;  // when failed
  bool cancelled = false;
};

// Decodes the video frame by frame and adds up the motion between neighbours, giving one path
// sample per frame. It works without the registry lock except for short looks, so status calls are
// not held up. `before` must be taken before the file is opened; comparing against it keeps a path
// from mixing two versions of the file.
Outcome run_analysis(const MediaRef& media, const std::optional<Stamp>& before) {
  Registry& reg = registry();
  if (!before) return {std::nullopt, "The media file cannot be read.", false};
  auto decoder = decode::VideoDecoder::open(media.path, false);
  if (!decoder)
    return {std::nullopt, "The media file cannot be opened as video: " + decoder.error().text(),
            false};
  const double total = media.duration ? double(media.duration->us) / 1'000'000.0 : 0.0;
  CameraPath path;
  // Running totals in double, so that adding thousands of small steps loses less than it would in
  // float.
  double x = 0, y = 0, a = 0, s = 0;
  float last_progress = 0;
  decode::DecodedFrame frame;
  std::optional<AnalysisImage> earlier;
  for (std::size_t n = 0;; ++n) {
    {
      std::lock_guard hold(reg.lock);
      // An empty reason with the cancelled flag: analyze() then records neither a path nor a
      // failure.
      if (reg.stopping || reg.cancelling.contains(media.id)) return {std::nullopt, {}, true};
    }
    // Looks at the file at frames 29, 59, 89 and so on, because asking the file system at each
    // frame would be needless work. The check after the loop covers the remaining frames.
    if (n % 30 == 29) {
      const auto now = stamp_of(media.path);
      if (!now) return {std::nullopt, "The media file disappeared while it was analysed.", false};
      if (*now != *before)
        return {std::nullopt, "The media file changed while it was analysed.", false};
    }
    auto got = decoder->next_frame_into(frame);
    if (!got) return {std::nullopt, "A frame cannot be decoded: " + got.error().text(), false};
    if (!*got) break;
    AnalysisImage image = analysis_image(frame);
    const float t = float(double(frame.time_us()) / 1'000'000.0);
    // Frames of different size cannot be compared. Then, or when no motion is found, the totals
    // stay and the sample repeats the previous position.
    if (earlier && earlier->width == image.width && earlier->height == image.height) {
      if (auto m = frame_motion(earlier->samples, image.samples, image.width, image.height)) {
        // Shifts are stored as fractions of the frame, independent of the analysis image's size.
        // Scale is summed as a logarithm because zoom factors multiply; the floor of 0.5 keeps the
        // logarithm finite.
        x += double(m->tx / float(image.width));
        y += double(m->ty / float(image.height));
        a += double(m->rot);
        s += double(std::log(std::max(1.0f + m->scale, 0.5f)));
      }
    }
    path.t.push_back(t);
    path.x.push_back(float(x));
    path.y.push_back(float(y));
    path.a.push_back(float(a));
    path.s.push_back(float(s));
    earlier = std::move(image);
    // Without a known duration the progress stays at 0. Steps of more than 0.01 keep the lock from
    // being taken again for each frame.
    if (total > 0) {
      const float p = float(double(t) / total);
      if (p > last_progress + 0.01f) {
        std::lock_guard hold(reg.lock);
        if (auto it = reg.running.find(media.id); it != reg.running.end())
          it->second = std::min(p, 1.0f);
        last_progress = p;
      }
    }
  }
  // Catches a change made after the last look in the loop, before the path is accepted.
  const auto after = stamp_of(media.path);
  if (!after) return {std::nullopt, "The media file disappeared while it was analysed.", false};
  if (*after != *before)
    return {std::nullopt, "The media file changed while it was analysed.", false};
  if (path.t.empty()) return {std::nullopt, "The media file has no video frames.", false};
  return {std::move(path), {}, false};
}

// The one thread that runs the analyses, oldest asked first: owned by the process, stopped
// and joined when it ends (a running analysis stops at its next frame, queued ones are dropped).
// It carries the name of the kind of analysis it runs: "qm-stabilize" or "qm-stabilize-target".
struct Job {
  MediaRef media;
  std::optional<StabilizeTarget> target;  // none: the media's camera path
  float start = 0, end = 0;
  // Matches a target job by the hash of its target, and a camera path job only when no hash is
  // given, so the two kinds for one media file are not confused.
  bool is(const MediaId& id, const std::optional<std::uint64_t>& target_key) const {
    if (media.id != id || target.has_value() != target_key.has_value()) return false;
    return !target || target_hash(*target) == *target_key;
  }
};

// Whether a job was queued; when not, why (empty while the worker is being stopped).
struct Submitted {
  bool queued = false;
  std::string failure;
};

class Worker {
 public:
  ~Worker() { stop(); }

  // Starts the thread with the first job and reuses it afterwards. If the thread cannot be started
  // the job is not queued and the caller gets the reason. The caller marks the job as running
  // beforehand and must take that mark back when the result says it was not queued.
  Submitted submit(Job job) {
    std::lock_guard hold(lock_);
    if (stopping_) return {};
    if (!thread_.joinable()) {
      try {
        // The new thread first waits for `lock_`, held here, so it cannot look at the queue before
        // the job is in it.
        thread_ = starter_ ? starter_([this] { main(); }) : std::thread([this] { main(); });
      } catch (const std::system_error& e) {
        return {false, "The analysis cannot be started: " + e.code().message() + "."};
      }
      owner_ = ::getpid();
    }
    queue_.push_back(std::move(job));
    wake_.notify_one();
    return {true, {}};
  }

  // Affects only a thread started later; one already running goes on.
  void use_starter(testing::ThreadStarter starter) {
    std::lock_guard hold(lock_);
    starter_ = std::move(starter);
  }

  // Takes a job that has not begun yet out of the queue.
  std::optional<Job> take(const MediaId& id, const std::optional<std::uint64_t>& target_key) {
    // After a successful take the worker will not run the job, so the caller has to clear its
    // running mark or run the analysis itself.
    std::lock_guard hold(lock_);
    const auto it =
        std::ranges::find_if(queue_, [&](const Job& j) { return j.is(id, target_key); });
    if (it == queue_.end()) return std::nullopt;
    Job job = std::move(*it);
    queue_.erase(it);
    return job;
  }

  // Ends the thread and drops the queue, but leaves the worker usable: once both flags are
  // cleared, a later submit starts a new thread. Submissions made meanwhile are turned away
  // without a reason, so they are not recorded as failures.
  void stop() {
    std::deque<Job> dropped;
    std::thread thread;
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
      // Queue and thread handle are moved out under the lock but dealt with after it is released,
      // because main() needs `lock_` to see the flag and joining while holding it would never end.
      dropped.swap(queue_);
      thread.swap(thread_);
    }
    Registry& reg = registry();
    {
      std::lock_guard hold(reg.lock);
      // Tells the analysis in progress to end; `stopping_` alone is seen only between jobs. The
      // dropped jobs lose their running marks here, as nothing else would remove them.
      reg.stopping = true;
      for (const Job& j : dropped) {
        if (j.target)
          reg.targets_running.erase(key_of(j.media, *j.target));
        else
          reg.running.erase(j.media.id);
      }
    }
    wake_.notify_all();
    if (thread.joinable()) {
      // A forked child holds a copy of the handle but not the thread.
      if (owner_ == ::getpid())
        thread.join();
      else
        thread.detach();
    }
    // `lock_` is held until both flags are cleared, so a new job cannot be accepted while an
    // analysis would still see reg.stopping.
    std::lock_guard hold(lock_);
    stopping_ = false;
    std::lock_guard hold_reg(reg.lock);
    reg.stopping = false;
  }

 private:
  void main();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::thread thread_;
  pid_t owner_ = 0;
  testing::ThreadStarter starter_;  // none: a plain std::thread
};

Worker& worker() {
  static Worker w;
  return w;
}

// Whether an analysis in `state` is to be started: one not started, or one that failed only
// because no thread could run it, whose failure is then taken back so that it can be asked again.
template <class Key>
bool to_start(StabilizeState state, Registry& reg, std::map<Key, Failure>& failed, const Key& key) {
  if (state == StabilizeState::NotStarted) return true;
  if (state != StabilizeState::Failed) return false;
  // The state was read without this lock held throughout, so the entry is looked up again.
  // Failures of an analysis that really ran stay recorded and are not started again from here.
  std::lock_guard hold(reg.lock);
  const auto it = failed.find(key);
  if (it == failed.end() || !it->second.unstarted) return false;
  failed.erase(it);
  return true;
}

}  // namespace

fs::path cache_folder() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("QM_STABILIZE_CACHE"); env && *env) return fs::path(env);
  return qm_core::folders::cache_dir() / "stabilize";
}

fs::path cache_file(const std::string& name) { return cache_folder() / (name + ".json"); }

// Hashes the exact bits of the four region values and the time, written byte by byte from the
// lowest, so the result does not depend on the machine's byte order. The hash names the cache
// file: a changed layout would leave existing files unfound. Equal numbers with different bits,
// such as 0.0 and -0.0, give different hashes.
std::uint64_t target_hash(const StabilizeTarget& target) {
  unsigned char bytes[24];
  for (int i = 0; i < 4; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(target.region[std::size_t(i)]);
    for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = static_cast<unsigned char>(bits >> (8 * k));
  }
  const auto at = std::uint64_t(target.at.us);
  for (int k = 0; k < 8; ++k) bytes[16 + k] = static_cast<unsigned char>(at >> (8 * k));
  qm_core::text::SipHash13 h;
  h.write(bytes, sizeof bytes);
  return h.finish();
}

fs::path target_cache_file(const MediaId& media, const StabilizeTarget& target) {
  // Sixteen hex digits and the terminating zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(target_hash(target)));
  return cache_folder() / (media.to_string() + "-target-" + hex + ".json");
}

// Looks in memory, then in the cache file, and gives null when neither holds a usable path; it
// does not start an analysis. The lock is released while the file is read, so two callers may load
// the same path, and the later one replaces an equal entry.
std::shared_ptr<const CameraPath> camera_path(const MediaRef& media) {
  Registry& reg = registry();
  const auto now = stamp_of(media.path);
  {
    std::lock_guard hold(reg.lock);
    if (auto it = reg.paths.find(media.id); it != reg.paths.end()) {
      // Only a proven change rejects the path: when either stamp is missing, the stored path stays
      // in use.
      if (!now || !it->second.stamp || *now == *it->second.stamp) return it->second.path;
      reg.paths.erase(it);  // the file changed since: its path no longer holds
      // The keys of the plans carry the media id but nothing about the file's version, so plans of
      // the old path would still be found. All are dropped; they are rebuilt on demand.
      reg.tables.clear();
    }
  }
  const auto file = cache_file(media.id.to_string());
  if (!cache_is_current(file, media.path)) return nullptr;
  const auto text = read_text(file);
  if (!text) return nullptr;
  auto read = read_camera_path(*text);
  if (!read) return nullptr;
  auto parsed = usable_camera_path(std::move(*read));
  if (!parsed) return nullptr;
  auto shared = std::make_shared<const CameraPath>(std::move(*parsed));
  std::lock_guard hold(reg.lock);
  reg.paths[media.id] = {shared, now};
  return shared;
}

StabilizeStatus status(const MediaRef& media) {
  // Whether it runs is read before whether its path is there: an analysis that ends between the
  // two looks then reads as ready, never as not started.
  Registry& reg = registry();
  std::optional<float> running;
  {
    std::lock_guard hold(reg.lock);
    if (auto it = reg.running.find(media.id); it != reg.running.end()) running = it->second;
  }
  if (camera_path(media)) return {StabilizeState::Ready, 1, {}};
  if (running) return {StabilizeState::Running, *running, {}};
  std::optional<Stamp> now;
  {
    std::lock_guard hold(reg.lock);
    auto f = reg.failed.find(media.id);
    if (f == reg.failed.end()) return {};
    // A failure without a stamp cannot be compared with the file, so it stands. Otherwise the file
    // is looked at without the lock, and the entry is searched again below because it may have
    // gone meanwhile.
    if (!f->second.stamp) return {StabilizeState::Failed, 0, f->second.reason};
  }
  now = stamp_of(media.path);
  std::lock_guard hold(reg.lock);
  auto f = reg.failed.find(media.id);
  if (f == reg.failed.end()) return {};
  // A file that changed since its analysis failed is worth another look.
  if (now && f->second.stamp && *now != *f->second.stamp) {
    reg.failed.erase(f);
    return {};
  }
  return {StabilizeState::Failed, 0, f->second.reason};
}

// Runs on the worker thread, or on the caller's in wait_for_project. The caller must have put the
// media into reg.running.
void analyze(const MediaRef& media) {
  Registry& reg = registry();
  const auto before = stamp_of(media.path);
  Outcome out = run_analysis(media, before);
  // Held to the end, including the write of the cache file, so that others see the running mark go
  // and the result appear in one step.
  std::lock_guard hold(reg.lock);
  reg.running.erase(media.id);
  reg.cancelling.erase(media.id);
  if (out.cancelled) return;
  if (!out.path) {
    // The stamp is taken now, not from before the run: status() offers another try only once the
    // file differs from this state.
    reg.failed[media.id] = {out.reason, stamp_of(media.path)};
    return;
  }
  auto shared = std::make_shared<const CameraPath>(std::move(*out.path));
  write_cache(cache_file(media.id.to_string()), path_json(*shared));
  // Stored with the stamp from before the run, which run_analysis has just compared with the
  // file's state at the end.
  reg.paths[media.id] = {shared, before};
  reg.failed.erase(media.id);
  // Raised only for a new path, not for a failure or a cancelled run, so a caller can compare
  // counts to learn that results came in.
  reg.generation.fetch_add(1);
}

// Does nothing when the path is ready, being made, or has failed in an analysis that ran. The lock
// is not held between reading the state and marking the job, so the mark is checked again to keep
// two callers from queueing the same media twice.
void start(const MediaRef& media) {
  Registry& reg = registry();
  if (!to_start(status(media).state, reg, reg.failed, media.id)) return;
  {
    std::lock_guard hold(reg.lock);
    if (reg.running.contains(media.id)) return;
    reg.running[media.id] = 0;
  }
  const Submitted sent = worker().submit(Job{media, std::nullopt, 0, 0});
  if (sent.queued) return;
  // No reason means the worker is being stopped: the mark is removed and the state returns to not
  // started. With a reason, the failure is flagged as unstarted, which lets to_start try again.
  const auto now = sent.failure.empty() ? std::nullopt : stamp_of(media.path);
  std::lock_guard hold(reg.lock);
  reg.running.erase(media.id);
  if (!sent.failure.empty()) reg.failed[media.id] = {sent.failure, now, true};
}

// A job still queued is simply removed. One already begun gets a cancel mark, which run_analysis
// sees before its next frame; a mark that comes after the last frame has no effect and the path is
// kept.
void cancel(const MediaRef& media) {
  Registry& reg = registry();
  if (worker().take(media.id, std::nullopt)) {
    std::lock_guard hold(reg.lock);
    reg.running.erase(media.id);
    return;
  }
  std::lock_guard hold(reg.lock);
  // Marked only while running, since a leftover mark would cancel the next analysis of this media.
  if (reg.running.contains(media.id)) reg.cancelling.insert(media.id);
}

void cancel_target(const MediaRef& media, const StabilizeTarget& target) {
  Registry& reg = registry();
  const TargetKey key = key_of(media, target);
  // Taken from the queue before reg.lock is acquired, because the worker's lock must come first.
  if (worker().take(media.id, key.second)) {
    std::lock_guard hold(reg.lock);
    reg.targets_running.erase(key);
    return;
  }
  std::lock_guard hold(reg.lock);
  if (reg.targets_running.contains(key)) reg.targets_cancelling.insert(key);
}

void stop_analyses() { worker().stop(); }

namespace testing {
void use_thread_starter(ThreadStarter starter) { worker().use_starter(std::move(starter)); }
}  // namespace testing

// Gives the path of a followed box only if it covers the requested span. The cache file reads
// [path,[start,end]], and anything but white space after it makes it invalid.
std::shared_ptr<const CameraPath> target_path(const MediaRef& media, const StabilizeTarget& target,
                                              float start, float end) {
  Registry& reg = registry();
  const TargetKey key = key_of(media, target);
  {
    std::lock_guard hold(reg.lock);
    // An entry that does not cover the span gives null without a look at the disk.
    if (auto it = reg.targets.find(key); it != reg.targets.end())
      return covers(it->second, start, end) ? it->second.path : nullptr;
  }
  const auto file = target_cache_file(media.id, target);
  if (!cache_is_current(file, media.path)) return nullptr;
  const auto text = read_text(file);
  if (!text) return nullptr;
  std::size_t at = 0;
  if (!parse_char_at(*text, at, '[')) return nullptr;
  auto path = parse_path_at(*text, at);
  if (!path || !parse_char_at(*text, at, ',') || !parse_char_at(*text, at, '[')) return nullptr;
  const auto s = parse_float_at(*text, at);
  if (!s || !parse_char_at(*text, at, ',')) return nullptr;
  const auto e = parse_float_at(*text, at);
  if (!e || !parse_char_at(*text, at, ']') || !parse_char_at(*text, at, ']')) return nullptr;
  while (at < text->size() && std::isspace(static_cast<unsigned char>((*text)[at]))) ++at;
  if (at != text->size()) return nullptr;
  StoredTarget stored{std::make_shared<const CameraPath>(std::move(*path)), *s, *e};
  std::lock_guard hold(reg.lock);
  // Stored even when it does not cover this request, so the file need not be read again for the
  // next one.
  reg.targets[key] = stored;
  return covers(stored, start, end) ? stored.path : nullptr;
}

StabilizeStatus target_status(const MediaRef& media, const StabilizeTarget& target, float start,
                              float end) {
  // Read in the same order as a camera path's state: running first, then the path.
  Registry& reg = registry();
  const TargetKey key = key_of(media, target);
  std::optional<float> running;
  {
    std::lock_guard hold(reg.lock);
    if (auto it = reg.targets_running.find(key); it != reg.targets_running.end())
      running = it->second;
  }
  if (target_path(media, target, start, end)) return {StabilizeState::Ready, 1, {}};
  if (running) return {StabilizeState::Running, *running, {}};
  // A recorded failure applies to the box, whatever span was asked for.
  std::lock_guard hold(reg.lock);
  if (auto f = reg.targets_failed.find(key); f != reg.targets_failed.end())
    return {StabilizeState::Failed, 0, f->second.reason};
  return {};
}

// Follows the box from its own moment forward and backward, joins both runs into one path and
// stores it with the span it covers. As with analyze(), the running mark must be set beforehand,
// and the result is published under one hold of the lock.
void analyze_target(const MediaRef& media, const StabilizeTarget& target, float start, float end) {
  Registry& reg = registry();
  const TargetKey key = key_of(media, target);
  // Half a second more on each side than asked, but not before 0.
  const std::int64_t u = us_of(std::max(double(start) - 0.5, 0.0));
  const std::int64_t v = us_of(double(end) + 0.5);
  const std::int64_t at = target.at.us;
  const double F = double(std::max<std::int64_t>(v - at, 0));
  const double B = double(std::max<std::int64_t>(at - u, 0));
  const double T = F + B;
  // The forward run's share of the progress, by length. For a span of 2 to 6 s and a box set at 3
  // s, u = 1.5 s and v = 6.5 s, so F = 3.5 s, B = 1.5 s and w = 0.7. Below two microseconds there
  // is nothing to share out, and the division by zero is avoided.
  const float w = float(T < 2 ? F : F / T);
  // Makes the callback for one run: it maps that run's 0 to 1 onto its part of the whole progress
  // and returns true when the run should stop. It takes the lock itself, so the tracker must be
  // called without it.
  const auto report = [&](float offset, float weight) {
    return [&reg, key, offset, weight](float f) {
      std::lock_guard hold(reg.lock);
      if (auto it = reg.targets_running.find(key); it != reg.targets_running.end())
        it->second = offset + weight * f;
      return reg.stopping || reg.targets_cancelling.contains(key);
    };
  };
  const track::TrackBox box{target.region[0], target.region[1], target.region[2], target.region[3]};
  const track::ShapeTest whole_box = [](float, float) { return true; };
  std::vector<track::TrackSample> forward, backward;
  std::optional<std::string> error;
  if (at < v) {
    auto run = track::track_region(media.path, at, v, box, whole_box, report(0, w));
    if (run)
      forward = std::move(*run);
    else
      error = run.error();
  }
  // Skipped when the forward run failed, since half a path would not be used anyway.
  if (!error && u < at) {
    auto run = track::track_region(media.path, at, u, box, whole_box, report(w, 1 - w));
    if (run)
      backward = std::move(*run);
    else
      error = run.error();
  }
  std::lock_guard hold(reg.lock);
  reg.targets_running.erase(key);
  // A cancel request that came in after the tracking finished still discards the result. Nothing
  // is recorded, so the target reads as not started again.
  if (reg.targets_cancelling.erase(key) || (error && *error == "cancelled")) return;
  // The backward run goes from the box's moment towards the start, so it is reversed to make the
  // times ascend. Both runs contain that moment, so one copy is removed when they are joined.
  std::vector<track::TrackSample> merged(backward.rbegin(), backward.rend());
  if (!forward.empty() && !merged.empty()) merged.pop_back();
  merged.insert(merged.end(), forward.begin(), forward.end());
  if (error || merged.empty()) {
    reg.targets_failed[key] = {"The target box cannot be followed through the video.", {}};
    return;
  }
  CameraPath path;
  for (const auto& s : merged) {
    path.t.push_back(float(double(s.time) / 1'000'000.0));
    path.x.push_back(s.dx);
    path.y.push_back(s.dy);
    // The factor is pi / 180, as paths hold radians. Scale is stored as a logarithm like in
    // run_analysis, with a floor that keeps it finite.
    path.a.push_back(s.rotation * 0.017453292f);
    path.s.push_back(std::log(std::max(s.scale, 0.05f)));
  }
  // Tracking can end before the span does. The path is then held at its outermost values, so that
  // the smoothing has samples over the whole span.
  extend_curves(path, false, end);
  extend_curves(path, true, start);
  // The recorded span is the wider of the requested one and the path's, so the same request is
  // covered next time. Start 2.0 with a first sample at 1.5 records 1.5. A NaN from source_span is
  // replaced by the path's own time.
  float s0 = start, e0 = end;
  if (!std::isnan(path.t.front()))
    s0 = std::isnan(s0) ? path.t.front() : std::min(s0, path.t.front());
  if (!std::isnan(path.t.back())) e0 = std::isnan(e0) ? path.t.back() : std::max(e0, path.t.back());
  // The text must be finished before the path is moved into the registry below.
  std::string text = "[";
  append_path_json(text, path);
  text += ",[";
  append_float_json(text, s0);
  text += ',';
  append_float_json(text, e0);
  text += "]]";
  write_cache(target_cache_file(media.id, target), text);
  reg.targets[key] = {std::make_shared<const CameraPath>(std::move(path)), s0, e0};
  reg.targets_failed.erase(key);
  reg.generation.fetch_add(1);
}

// Works like start(), with the same second check under the lock, but for one box and span. Its
// failures carry no stamp.
void start_target(const MediaRef& media, const StabilizeTarget& target, float start, float end) {
  Registry& reg = registry();
  const TargetKey key = key_of(media, target);
  if (!to_start(target_status(media, target, start, end).state, reg, reg.targets_failed, key))
    return;
  {
    std::lock_guard hold(reg.lock);
    if (reg.targets_running.contains(key)) return;
    reg.targets_running[key] = 0;
  }
  const Submitted sent = worker().submit(Job{media, target, start, end});
  if (sent.queued) return;
  std::lock_guard hold(reg.lock);
  reg.targets_running.erase(key);
  if (!sent.failure.empty()) reg.targets_failed[key] = {sent.failure, {}, true};
}

namespace {

// Waits for jobs until told to stop. A job runs with `lock_` released, so others can be queued,
// taken back or dropped meanwhile; stopping is checked before the queue, so no further job begins.
void Worker::main() {
  for (;;) {
    Job job;
    {
      std::unique_lock hold(lock_);
      wake_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    if (job.target) {
      name_thread("qm-stabilize-target");
      analyze_target(job.media, *job.target, job.start, job.end);
    } else {
      name_thread("qm-stabilize");
      analyze(job.media);
    }
  }
}

}  // namespace

// The stretch of the media, in seconds, that the clip plays. The two ends are put in order because
// a time map may run backwards. If one end is NaN the other is used for both; if both are, the
// span is NaN.
std::pair<float, float> source_span(const Clip& clip) {
  const auto map = clip.time_map();
  const double a = qm_core::model::timing::source_time(map, double(clip.start.us)) / 1e6;
  const double b =
      qm_core::model::timing::source_time(map, double(clip.start.us + clip.duration.us)) / 1e6;
  if (std::isnan(a)) return {float(b), float(b)};
  if (std::isnan(b)) return {float(a), float(a)};
  return {float(std::min(a, b)), float(std::max(a, b))};
}

namespace {

// A clip in target mode with no box set gives null as well, and its callers then use the camera
// path of the whole media.
const StabilizeTarget* target_of(const Clip& clip) {
  if (!clip.stabilize || clip.stabilize->mode != clip_model::StabilizeMode::Target) return nullptr;
  return clip.stabilize->target ? &*clip.stabilize->target : nullptr;
}

}  // namespace

StabilizeStatus ensure_started(const Clip& clip, const MediaRef& media) {
  if (const auto* target = target_of(clip)) {
    const auto [s, e] = source_span(clip);
    start_target(media, *target, s, e);
    return target_status(media, *target, s, e);
  }
  start(media);
  return status(media);
}

// Blocks until each stabilized clip's analysis has been dealt with. Jobs the worker has not begun
// are run on the calling thread, which shortens the wait behind other jobs. It returns normally
// even when an analysis fails.
void wait_for_project(const qm_core::model::project::Project& project) {
  std::set<MediaId> seen;
  std::set<TargetKey> seen_targets;
  Registry& reg = registry();
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  for (const auto& clip : project.timeline.clips) {
    if (!clip.stabilize || !clip.media_id) continue;
    const MediaRef* media = qm_core::model::project::find_media(project, *clip.media_id);
    if (!media) continue;
    if (const auto* target = target_of(clip)) {
      if (!seen_targets.insert(key_of(*media, *target)).second) continue;
      const auto [s, e] = source_span(clip);
      if (target_path(*media, *target, s, e)) continue;
      // One still waiting for the worker runs here; one the worker began is waited for.
      if (worker().take(media->id, target_hash(*target))) {
        analyze_target(*media, *target, s, e);
        continue;
      }
      while (target_status(*media, *target, s, e).state == StabilizeState::Running) pause();
      if (target_path(*media, *target, s, e)) continue;
      {
        std::lock_guard hold(reg.lock);
        // Set by hand because this run bypasses start_target: without the mark there would be no
        // progress to report, and cancel_target would find nothing to cancel.
        reg.targets_running[key_of(*media, *target)] = 0;
      }
      analyze_target(*media, *target, s, e);
      continue;
    }
    if (!seen.insert(media->id).second) continue;
    if (camera_path(*media)) continue;
    if (worker().take(media->id, std::nullopt)) {
      analyze(*media);
      continue;
    }
    while (status(*media).state == StabilizeState::Running) pause();
    // One that never ran (its thread could not be started) runs here too.
    if (!to_start(status(*media).state, reg, reg.failed, media->id)) continue;
    {
      std::lock_guard hold(reg.lock);
      reg.running[media->id] = 0;
    }
    analyze(*media);
  }
}

std::uint64_t results_generation() { return registry().generation.load(); }

// Gives nothing while the path is not there, but asks for its analysis, so that a later call can
// succeed. It can be called for each frame: the plan is kept, and only the lookup and
// plan_correction repeat.
std::optional<Correction> correction(const Clip& clip, const MediaRef& media, qm_core::Time time) {
  if (!clip.stabilize) return std::nullopt;
  const auto [start, end] = source_span(clip);
  std::shared_ptr<const CameraPath> path;
  std::optional<std::uint64_t> target_key;
  if (const auto* target = target_of(clip)) {
    path = target_path(media, *target, start, end);
    if (!path) {
      start_target(media, *target, start, end);
      return std::nullopt;
    }
    target_key = target_hash(*target);
  } else {
    path = camera_path(media);
    if (!path) {
      // Qualified because the local `start` from the span hides the function.
      stabilize::start(media);
      return std::nullopt;
    }
  }
  // 16:9, used when the media's size is unknown or its height is zero.
  float aspect = 1.7777778f;
  if (media.width && media.height && *media.height != 0)
    aspect = float(*media.width) / float(*media.height);
  // Floats enter by their bits, which gives a strict order even for NaN; a NaN compared as a float
  // would break the map. Spans that differ by less than a millisecond may share a plan.
  const CorrectionKey key{media.id,
                          target_key,
                          ms_of(start),
                          ms_of(end),
                          std::bit_cast<std::uint32_t>(clip.stabilize->strength),
                          std::bit_cast<std::uint32_t>(aspect),
                          int(clip.stabilize->mode)};
  Registry& reg = registry();
  std::shared_ptr<const StabilizePlan> plan;
  {
    std::lock_guard hold(reg.lock);
    if (auto it = reg.tables.find(key); it != reg.tables.end()) plan = it->second;
  }
  if (!plan) {
    // Built without the lock, so two threads may build the same plan; the later one replaces an
    // equal one.
    plan = std::make_shared<const StabilizePlan>(
        build_plan(*path, *clip.stabilize, start, end, aspect));
    std::lock_guard hold(reg.lock);
    // Changing the strength leaves a plan behind for each value tried, so the map is emptied once
    // it has passed 64 entries. Plans in use live on through their shared pointers.
    if (reg.tables.size() > 64) reg.tables.clear();
    reg.tables[key] = plan;
  }
  const double source = qm_core::model::timing::source_time(clip.time_map(), double(time.us));
  return plan_correction(*plan, *path, float(source / 1e6));
}

std::optional<std::array<float, 4>> transform_at(const Clip& clip, const MediaRef& media,
                                                 qm_core::Time time) {
  const auto c = correction(clip, media, time);
  if (!c) return std::nullopt;
  return std::array<float, 4>{c->x, c->y, c->rotation, c->zoom};
}

// The clip's own crop narrowed and shifted by the correction. While there is no correction, the
// clip's crop is returned unchanged, which may be none. The crop is asked for by time since the
// clip's start, the correction by timeline time.
std::optional<clip_model::Crop> correction_at(const Clip& clip, const MediaRef& media,
                                              qm_core::Time time) {
  auto crop = clip_model::crop_at(clip, qm_core::Time{time.us - clip.start.us});
  const auto c = correction(clip, media, time);
  if (!c) return crop;
  const std::array<float, 4> window = crop ? crop->kept_rect() : std::array<float, 4>{0, 0, 1, 1};
  const auto insets = corrected_crop(window, clip.stabilize->margin(), *c);
  return clip_model::Crop{insets[0], insets[1], insets[2], insets[3]};
}

// Asking also starts the analysis if needed. Without a clip id, or when no stabilized clip of this
// media matches it, the answer concerns the camera path of the whole media. An unknown media id
// gives nothing.
std::optional<PrepStatus> prep_status(const qm_core::model::project::Project& project,
                                      const MediaId& media_id,
                                      const std::optional<qm_core::ClipId>& clip_id) {
  const MediaRef* media = qm_core::model::project::find_media(project, media_id);
  if (!media) return std::nullopt;
  const Clip* chosen = nullptr;
  if (clip_id)
    for (const auto& c : project.timeline.clips)
      if (c.id == *clip_id && c.media_id == media_id && c.stabilize) chosen = &c;
  StabilizeStatus s;
  if (chosen) {
    s = ensure_started(*chosen, *media);
  } else {
    s = status(*media);
    if (s.state == StabilizeState::NotStarted) {
      start(*media);
      // Read again so that the answer shows the job just queued, or the failure to start it. It
      // can still be not started when the worker is being stopped, and is then reported as
      // missing.
      s = status(*media);
    }
  }
  switch (s.state) {
    case StabilizeState::NotStarted:
      return PrepStatus{"missing", 0};
    case StabilizeState::Running:
      return PrepStatus{"running", s.progress};
    case StabilizeState::Ready:
      return PrepStatus{"ready", 1};
    case StabilizeState::Failed:
      return PrepStatus{"failed", 0};
  }
  return PrepStatus{"missing", 0};
}

}  // namespace qm_engine::stabilize
