// The one live preview of the window: the frame stream the page attached (if any), and the view
// settings every project shown in it goes through. Each member has its own lock, taken one at a
// time; the document is always locked before any of them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "services/proxies.hpp"
#include "records/preview_records.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/preview/stream.hpp"

namespace qm_desktop::services {
class Host;
}

namespace qm_desktop::preview {

namespace engine = qm_engine::preview;

class PreviewSlot {
 public:
  explicit PreviewSlot(services::Host& app);
  ~PreviewSlot();
  PreviewSlot(const PreviewSlot&) = delete;
  PreviewSlot& operator=(const PreviewSlot&) = delete;

  // The stream at that size, started when none is attached (answers true then), else resized.
  bool attach(std::uint32_t width, std::uint32_t height, std::int64_t start_us);
  void detach();
  std::shared_ptr<engine::LatestFrame> latest() const;
  bool attached() const;
  std::optional<engine::StreamStats> stats() const;

  // A project copy through the stored view settings to the stream.
  void set_project(qm_core::model::project::Project copy);
  // The open project (nothing when the document can't be had).
  void push_open_project();
  // After an edit, with the document still locked: a copy goes to the stream when one is
  // attached; nothing is copied otherwise.
  void project_changed(const qm_core::model::project::Project& project);
  void send(engine::StreamMessage message);
  // Resizes the stream to a requested size, by the quality's factor; nothing when none.
  void resize(std::uint32_t width, std::uint32_t height);
  // While an export runs, the paused preview keeps no renderer between frames (a stream
  // attached meanwhile starts so too).
  void set_resting(bool on);
  // Waits up to `limit` for the resting preview to let its renderer go; a playing one (or none
  // attached) ends the wait at once.
  void wait_rested(std::chrono::milliseconds limit) const;

  // View settings; each setter answers whether it changed anything.
  bool set_selection(std::optional<qm_core::ClipId> clip);
  bool set_ghosts(std::optional<records::Ghosts> ghosts);
  void set_short(std::optional<qm_core::ShortId> id);
  void set_loop_span(std::optional<records::LoopSpan> span);

  records::PreviewQuality quality() const;
  void set_quality(records::PreviewQuality q);
  std::pair<std::uint32_t, std::uint32_t> last_size() const;
  std::int64_t last_sought() const { return last_sought_.load(); }
  void set_last_sought(std::int64_t t) { last_sought_.store(t); }
  bool use_proxies() const { return proxies_->use_proxies(); }
  void set_use_proxies(bool on);
  // The proxy media made for the preview.
  Proxies& proxies() { return *proxies_; }

  // The sound meter's reading at t: readings before it are used up, so asking for an earlier
  // time afterwards answers none.
  std::optional<qm_engine::audio::LevelSnapshot> levels_at(std::int64_t t);

 private:
  engine::LoopSpan loop_record() const;

  services::Host& app_;
  std::unique_ptr<Proxies> proxies_;
  mutable std::mutex ghosts_mutex_;
  std::optional<records::Ghosts> ghosts_;
  mutable std::mutex content_mutex_;
  std::shared_ptr<engine::PreviewStream> stream_;  // shared with a wait for it to rest
  mutable std::mutex selection_mutex_;
  std::optional<qm_core::ClipId> selection_;
  mutable std::mutex short_mutex_;
  std::optional<qm_core::ShortId> short_;
  mutable std::mutex loop_mutex_;
  std::optional<records::LoopSpan> loop_;

  mutable std::mutex quality_mutex_;
  records::PreviewQuality quality_ = records::PreviewQuality::auto_;
  mutable std::mutex size_mutex_;
  std::pair<std::uint32_t, std::uint32_t> last_size_{0, 0};
  std::atomic<std::int64_t> last_sought_{0};
  bool resting_ = false;  // under content_mutex_
  std::mutex levels_mutex_;
  std::int64_t levels_used_before_ = std::numeric_limits<std::int64_t>::min();
};

// The render size of a preview rectangle: physical pixels fitted into `max_size`, snapped to
// fixed fractions of its width so that small window changes keep the stream's size.
std::pair<std::uint32_t, std::uint32_t> preview_render_size(
    const records::StageRect& rect, double scale,
    std::optional<std::array<std::uint32_t, 2>> max_size);

}  // namespace qm_desktop::preview
