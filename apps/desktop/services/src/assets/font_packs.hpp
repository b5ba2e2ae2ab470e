// Script font packs in the background: the worker that fetches the pack families the shown
// project lacks, the state the page shows ("fontpacks:state"), the retry rule after a failure,
// and the wait an export makes for the packs before it renders. Downloads and the folder are
// the tool layer's fonts module; this side keeps the order, the state and the events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "exports/missing_fonts.hpp"
#include "qm/mcp/tools/fonts/pack_library.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_desktop::assets {

using qm_core::model::project::Project;
using qm_mcp::fonts::PackFamilyNeed;
using PackClock = std::chrono::steady_clock;

struct FontPackEntry {
  std::string id;
  std::string family;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool system_font = false;
  bool operator==(const FontPackEntry&) const = default;
};

struct FontPackState {
  std::optional<FontPackEntry> getting;
  std::vector<FontPackEntry> failed;  // one per pack family, in the order of their failures
  bool operator==(const FontPackState&) const = default;
};

nlohmann::json to_json(const FontPackEntry& entry);
nlohmann::json to_json(const FontPackState& state);

// What the worker calls out to; tests put their own in.
struct PackWorkerHooks {
  std::function<std::vector<PackFamilyNeed>(const Project&)> needs;
  std::function<std::expected<void, std::string>(const PackFamilyNeed&,
                                                 const qm_mcp::fonts::PackFetchProgress&)>
      fetch;
  // The person chose the computer's own font for the pack and one is installed.
  std::function<bool(std::string_view id)> system_font;
  std::function<void(const FontPackState&)> state_changed;
  std::function<void()> fetched;  // after a family arrived
  std::function<PackClock::time_point()> now = [] { return PackClock::now(); };
  std::chrono::milliseconds pause{400};
  std::chrono::seconds retry_after{60};
};

// The worker thread "qm-font-packs". It serves the newest project handed to it; requests in a
// burst are served once. Stopped and joined when it goes.
class FontPackWorker {
 public:
  explicit FontPackWorker(PackWorkerHooks hooks);
  ~FontPackWorker();
  FontPackWorker(const FontPackWorker&) = delete;
  FontPackWorker& operator=(const FontPackWorker&) = delete;

  void request(std::shared_ptr<const Project> project);
  FontPackState state() const;
  // Passes the worker has made over a project (for tests that wait on it).
  std::uint64_t passes() const;
  void wait_passes(std::uint64_t count) const;

 private:
  void run(std::stop_token stop);
  void serve(const Project& project);
  // Changes the state under its lock; the event goes out after the lock is let go, when the
  // state differs from before.
  void change(const std::function<void(FontPackState&)>& step);
  FontPackEntry entry_for(const PackFamilyNeed& need) const;

  PackWorkerHooks hooks_;
  mutable std::mutex slot_mutex_;
  std::condition_variable_any slot_changed_;
  std::shared_ptr<const Project> waiting_;
  mutable std::mutex state_mutex_;
  FontPackState state_;
  mutable std::mutex passes_mutex_;
  mutable std::condition_variable passes_changed_;
  std::uint64_t passes_ = 0;
  std::map<std::string, PackClock::time_point> failed_at_;  // the worker thread's own
  std::jthread thread_;
};

// The export's wait for the packs its project needs.
struct PackWaitHooks {
  std::function<std::vector<PackFamilyNeed>(const Project&)> needs;
  std::function<std::optional<std::vector<std::string>>(const Project&,
                                                        const qm_mcp::fonts::PackFetchProgress&)>
      ensure;
  // This computer's own font for a pack's script, if it has one.
  std::function<std::optional<std::string>(std::string_view pack_id)> system_font;
};
// `progress` gets (done, total) at most every 100 ms, and always the report where done reaches
// total; null sends nothing. The fetch thread runs on after a cancel.
exports::FontsWait wait_font_packs(
    const Project& project, const std::function<bool()>& cancelled,
    const std::function<void(std::uint64_t, std::uint64_t)>& progress, const PackWaitHooks& hooks);
PackWaitHooks default_pack_wait_hooks();

}  // namespace qm_desktop::assets

namespace qm_desktop::assets {

// The program's one worker: started once at start-up, stopped before the program's state goes.
void start_font_pack_worker(PackWorkerHooks hooks);
void stop_font_pack_worker();
// Hands the worker a project to look at; nothing when it doesn't run.
void request_font_packs(std::shared_ptr<const Project> project);
FontPackState font_pack_state();

}  // namespace qm_desktop::assets
