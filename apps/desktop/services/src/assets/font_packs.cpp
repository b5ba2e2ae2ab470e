/*
 * Gets script font families in two independent ways. For the background way, a project handed over
 * by the free functions at the end lands in a one-place slot; the worker thread picks it up, asks
 * the hooks which families it needs and fetches them one after another, publishing each state
 * change through a hook. For an export, the calling thread blocks while a detached thread fetches,
 * and the two share only a channel of reports and a final answer. Slot, state, pass count and
 * worker pointer each have their own mutex, and hooks that report changes run with none of them
 * held.
 */
#include "assets/font_packs.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/core.h>

#include "qm/core/logic/writing_systems.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_desktop::assets {

using nlohmann::json;

json to_json(const FontPackEntry& entry) {
  json out = json::object();
  out["id"] = entry.id;
  out["family"] = entry.family;
  out["done"] = entry.done;
  out["total"] = entry.total;
  out["system_font"] = entry.system_font;
  return out;
}

json to_json(const FontPackState& state) {
  json out = json::object();
  // Both keys are always present: "getting" is null when nothing is being fetched, and "failed" is
  // an empty array rather than null.
  out["getting"] = state.getting ? to_json(*state.getting) : json(nullptr);
  out["failed"] = json::array();
  for (const auto& f : state.failed) out["failed"].push_back(to_json(f));
  return out;
}

FontPackWorker::FontPackWorker(PackWorkerHooks hooks) : hooks_(std::move(hooks)) {
  // Started in the body, once every other member exists, because run() uses them at once. The
  // member is declared last, so it is also destroyed, and thereby joined, before the mutexes and
  // the state it uses.
  thread_ = std::jthread([this](std::stop_token stop) {
    qm_engine::name_this_thread("qm-font-packs");
    run(std::move(stop));
  });
}

FontPackWorker::~FontPackWorker() {
  thread_.request_stop();
  slot_changed_.notify_all();
}

void FontPackWorker::request(std::shared_ptr<const Project> project) {
  {
    std::lock_guard lock(slot_mutex_);
    // Replaces a project that hasn't been picked up yet, so the worker skips straight to the
    // newest one.
    waiting_ = std::move(project);
  }
  slot_changed_.notify_all();
}

FontPackState FontPackWorker::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

std::uint64_t FontPackWorker::passes() const {
  std::lock_guard lock(passes_mutex_);
  return passes_;
}

// `count` is a total since the worker started, and a burst of requests adds only one. There is no
// timeout.
void FontPackWorker::wait_passes(std::uint64_t count) const {
  std::unique_lock lock(passes_mutex_);
  passes_changed_.wait(lock, [&] { return passes_ >= count; });
}

// Compares copies from before and after the step, so a step that changes nothing sends no event.
// The hook gets its own copy outside the lock and may therefore call state() without a deadlock.
void FontPackWorker::change(const std::function<void(FontPackState&)>& step) {
  std::optional<FontPackState> changed;
  {
    std::lock_guard lock(state_mutex_);
    const FontPackState before = state_;
    step(state_);
    if (state_ != before) changed = state_;
  }
  if (changed && hooks_.state_changed) hooks_.state_changed(*changed);
}

FontPackEntry FontPackWorker::entry_for(const PackFamilyNeed& need) const {
  FontPackEntry e;
  e.id = need.id;
  e.family = need.family;
  e.total = need.estimate;
  e.system_font = hooks_.system_font && hooks_.system_font(need.id);
  return e;
}

void FontPackWorker::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::shared_ptr<const Project> project;
    {
      std::unique_lock lock(slot_mutex_);
      // Gives false only when a stop was requested and the slot is still empty.
      if (!slot_changed_.wait(lock, stop, [&] { return waiting_ != nullptr; })) return;
      project = std::move(waiting_);
    }
    // A burst of requests (a person typing) is served once, with the newest project.
    {
      std::unique_lock lock(slot_mutex_);
      // The predicate is never true, so new requests don't end or lengthen the pause; only a stop
      // cuts it short. With 400 ms, requests at 0, 100 and 300 ms give one pass at about 400 ms,
      // with the third project.
      slot_changed_.wait_for(lock, stop, hooks_.pause, [] { return false; });
      if (stop.stop_requested()) return;
      if (waiting_) project = std::move(waiting_);
    }
    serve(*project);
    {
      std::lock_guard lock(passes_mutex_);
      ++passes_;
    }
    passes_changed_.notify_all();
  }
}

void FontPackWorker::serve(const Project& project) {
  std::vector<PackFamilyNeed> needs =
      hooks_.needs ? hooks_.needs(project) : std::vector<PackFamilyNeed>{};
  const auto now = hooks_.now();
  // A family that failed is tried again only once the wait after its failure has passed.
  std::erase_if(needs, [&](const PackFamilyNeed& n) {
    const auto at = failed_at_.find(n.family);
    // The bound is inclusive: with a wait of 60 s, a family that failed exactly 60 s ago is still
    // left out. It stays in the state's failed list meanwhile.
    return at != failed_at_.end() && now - at->second <= hooks_.retry_after;
  });
  const auto same_family = [](const PackFamilyNeed& n) {
    return [&n](const FontPackEntry& e) { return e.id == n.id && e.family == n.family; };
  };
  for (const PackFamilyNeed& need : needs) {
    const FontPackEntry entry = entry_for(need);
    change([&](FontPackState& s) { s.getting = entry; });
    const auto began = hooks_.now();
    std::optional<PackClock::time_point> last;
    const auto progress = [&](std::uint64_t done, std::uint64_t total) {
      const auto t = hooks_.now();
      // Until a first report is passed on, time counts from the start of the fetch. Reports at 50,
      // 120, 180 and 230 ms send those at 120 and 230; 180 is only 60 ms after the last one sent.
      if (t - last.value_or(began) < std::chrono::milliseconds(100)) return;
      last = t;
      change([&](FontPackState& s) {
        if (!s.getting) return;
        s.getting->done = done;
        s.getting->total = total;
      });
    };
    // A missing fetch hook counts as success, since a default std::expected<void, …> holds a
    // value.
    auto fetched = hooks_.fetch ? hooks_.fetch(need, progress) : std::expected<void, std::string>{};
    if (fetched) {
      failed_at_.erase(need.family);
      // One step for both edits, so the page gets a single event and never sees the family gone
      // from "getting" but still listed as failed.
      change([&](FontPackState& s) {
        s.getting.reset();
        std::erase_if(s.failed, same_family(need));
      });
      if (hooks_.fetched) hooks_.fetched();
    } else {
      std::fprintf(stderr, "%s\n",
                   fmt::format("[fonts] couldn't download {}", need.family).c_str());
      // Read again rather than taken from `now`, so the retry wait runs from the end of this
      // attempt, however long the download took.
      failed_at_[need.family] = hooks_.now();
      const FontPackEntry fresh = entry_for(need);
      change([&](FontPackState& s) {
        s.getting.reset();
        // Removing the old entry before adding the new one keeps a family listed once and moves it
        // to the end, in order of latest failure.
        std::erase_if(s.failed, same_family(need));
        s.failed.push_back(fresh);
      });
    }
  }
}

PackWaitHooks default_pack_wait_hooks() {
  return {[](const Project& p) { return qm_mcp::fonts::project_pack_needs(p); },
          [](const Project& p, const qm_mcp::fonts::PackFetchProgress& progress) {
            return qm_mcp::fonts::ensure_project_packs(p, progress);
          },
          [](std::string_view id) -> std::optional<std::string> {
            const auto* pack = qm_core::logic::scripts::pack_by_id(id);
            return pack ? qm_engine::font_packs::system_font_for(*pack) : std::nullopt;
          }};
}

namespace {

// The fetch thread's reports and its last word, read by the waiting export.
struct PackChannel {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  // The outer optional tells whether an answer was stored, the inner one whether that answer
  // carries a list of families.
  std::optional<std::optional<std::vector<std::string>>> final;
  bool closed = false;
};

}  // namespace

// Blocks the calling thread, which alone runs `cancelled` and `progress`.
exports::FontsWait wait_font_packs(
    const Project& project, const std::function<bool()>& cancelled,
    const std::function<void(std::uint64_t, std::uint64_t)>& progress, const PackWaitHooks& hooks) {
  const std::vector<PackFamilyNeed> needs =
      hooks.needs ? hooks.needs(project) : std::vector<PackFamilyNeed>{};
  if (needs.empty()) return exports::FontsReady{};
  // The families the fetch couldn't get, told as the fonts they are.
  const auto missing = [&](const std::vector<std::string>& families) {
    std::vector<exports::MissingFont> out;
    for (const auto& family : families) {
      exports::MissingFont font;
      font.family = family;
      // A family that isn't among the needs is still reported, with its name alone.
      const auto need = std::ranges::find(needs, family, &PackFamilyNeed::family);
      if (need != needs.end()) {
        font.id = need->id;
        font.bytes = need->estimate;
        const auto* pack = qm_core::logic::scripts::pack_by_id(need->id);
        font.script = pack ? std::string(pack->name) : need->id;
        if (hooks.system_font) font.system_font = hooks.system_font(need->id);
      }
      out.push_back(std::move(font));
    }
    return out;
  };
  // Channel and project copy are shared with the fetcher because it may outlive this call after a
  // cancel; it must not refer to the caller's objects.
  auto channel = std::make_shared<PackChannel>();
  auto copy = std::make_shared<const Project>(project);
  try {
    std::thread fetcher([channel, copy, ensure = hooks.ensure] {
      qm_engine::name_this_thread("qm-export-fonts");
      std::optional<std::vector<std::string>> answer;
      if (ensure)
        answer = ensure(*copy, [&](std::uint64_t done, std::uint64_t total) {
          std::lock_guard lock(channel->mutex);
          channel->reports.emplace_back(done, total);
          channel->changed.notify_all();
        });
      std::lock_guard lock(channel->mutex);
      channel->final = std::move(answer);
      channel->closed = true;
      channel->changed.notify_all();
    });
    fetcher.detach();
  } catch (const std::system_error&) {
    return std::vector<exports::MissingFont>{};
  }
  std::optional<PackClock::time_point> last_sent;
  for (;;) {
    if (cancelled && cancelled()) return exports::FontsCancelled{};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::optional<std::optional<std::vector<std::string>>> final;
    bool closed = false;
    {
      std::unique_lock lock(channel->mutex);
      // The timeout lets a cancel be noticed within about 100 ms even when no report comes.
      channel->changed.wait_for(lock, std::chrono::milliseconds(100),
                                [&] { return !channel->reports.empty() || channel->closed; });
      // Taken out in one swap, so the progress callback runs without the lock and can't hold up
      // the fetcher.
      reports.swap(channel->reports);
      if (channel->closed) {
        closed = true;
        final = std::move(channel->final);
      }
    }
    for (const auto& [done, total] : reports) {
      const auto t = PackClock::now();
      // Times are those of reading, not of reporting. If the first batch is (10,100), (20,100),
      // (100,100), the first and last are sent and the middle one is dropped.
      if (done >= total || !last_sent || t - *last_sent > std::chrono::milliseconds(99)) {
        last_sent = t;
        if (progress) progress(done, total);
      }
    }
    // Checked after the reports are passed on, so those that came with the answer aren't lost.
    if (closed) {
      if (!final) return std::vector<exports::MissingFont>{};
      // An answer without a list counts as ready, just like an empty list; a missing `ensure` hook
      // ends here too.
      if (!*final || (*final)->empty()) return exports::FontsReady{};
      return missing(**final);
    }
  }
}

}  // namespace qm_desktop::assets

namespace qm_desktop::assets {

namespace {

std::mutex& worker_mutex() {
  static std::mutex m;
  return m;
}
// Use only with worker_mutex() held.
std::unique_ptr<FontPackWorker>& worker_slot() {
  static std::unique_ptr<FontPackWorker> w;
  return w;
}

}  // namespace

void start_font_pack_worker(PackWorkerHooks hooks) {
  std::lock_guard lock(worker_mutex());
  // A second start keeps the running worker and drops the new hooks.
  if (worker_slot()) return;
  try {
    worker_slot() = std::make_unique<FontPackWorker>(std::move(hooks));
  } catch (const std::system_error&) {
    // Without the thread no pack is fetched in the background.
  }
}

void stop_font_pack_worker() {
  // Declared outside the locked block so the worker is destroyed, and its thread joined, after the
  // mutex is let go. A hook calling font_pack_state() during the join would otherwise deadlock.
  std::unique_ptr<FontPackWorker> going;
  {
    std::lock_guard lock(worker_mutex());
    going = std::move(worker_slot());
  }
}

void request_font_packs(std::shared_ptr<const Project> project) {
  std::lock_guard lock(worker_mutex());
  if (worker_slot()) worker_slot()->request(std::move(project));
}

FontPackState font_pack_state() {
  std::lock_guard lock(worker_mutex());
  return worker_slot() ? worker_slot()->state() : FontPackState{};
}

}  // namespace qm_desktop::assets
