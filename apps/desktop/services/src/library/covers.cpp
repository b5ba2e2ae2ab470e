/*
 * Keeps the cover pictures of project packages up to date on a single background worker. Requests
 * are filtered by modification time and queued; the worker opens a package, compares its key with
 * the stored one, and draws or extracts a new picture when they differ. The seen map and the queue
 * have separate mutexes that are not held together, and the atomic running_ flag decides who
 * starts a worker. The changed callback runs at the end of a worker's run, outside both locks.
 */
#include "library/covers.hpp"

#include <algorithm>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "jobs/pending_file.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/library/package/package.hpp"
#include "qm/library/projects/listing.hpp"

namespace qm_desktop::library {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using qm_core::model::project::Project;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The answer becomes part of the cover key, so a cover made while this was false is made again
// once it turns true.
bool code_layers_ready(const Project& project) {
  // No code layer's pages are drawn ahead in this build: a project with one is not ready yet.
  return std::ranges::none_of(project.timeline.clips, [&](const auto& clip) {
    return qm_core::logic::code_layer::inputs(project, clip).has_value();
  });
}

// Takes the first match in list order, not in time. A returned clip has a media id that resolves
// in this project, which is why the callers dereference both without checking.
const qm_core::model::clip::Clip* poster_clip(const Project& project) {
  using qm_core::model::clip::TrackKind;
  for (const auto& clip : project.timeline.clips)
    if ((clip.track == TrackKind::Screen || clip.track == TrackKind::Broll) && clip.media_id &&
        qm_core::model::project::find_media(project, *clip.media_id))
      return &clip;
  return nullptr;
}

// A media path as stored: absolute, or inside the package.
std::string media_file(const fs::path& package, const std::string& stored) {
  const fs::path p(stored);
  return (p.is_absolute() ? p : package / p).string();
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing key file reads as empty text, which can't equal a key because keys start with a word
  // such as "poster:".
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), {}};
}

bool write_whole(const fs::path& file, std::string_view bytes) {
  jobs::PendingFile pending(file);
  {
    std::ofstream out(pending.temp_path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings out errors still hidden by buffering, and a failed open or write also shows
    // here. The block then closes the stream before the commit.
    if (!out.flush()) return false;
  }
  return pending.commit().has_value();
}

}  // namespace

// The frame renderer of the last size asked for: making one costs far more than a frame, so a
// run of covers of one shape shares it.
struct CoverRenderer {
  std::optional<engine::FrameRenderer> frames;

  std::optional<Bytes> render(const Project& project, std::uint32_t short_side, std::int64_t at) {
    const auto [width, height] = cover_size(project, short_side);
    if (!frames || frames->width() != width || frames->height() != height) {
      // The old renderer is released before the new one is made, so two don't exist at once. If
      // making it fails, the empty slot makes the next call try again.
      frames.reset();
      auto made = engine::FrameRenderer::create(width, height);
      if (!made) return std::nullopt;
      frames.emplace(std::move(*made));
    }
    auto jpeg = frames->render_jpeg(project, std::max<std::int64_t>(at, 0));
    if (!jpeg) return std::nullopt;
    return std::move(*jpeg);
  }
};

namespace {

std::optional<Bytes> still(const std::string& file, std::int64_t at, std::uint32_t max_width) {
  auto jpeg = qm_engine::thumbnail::media_jpeg_at(file, std::max<std::int64_t>(at, 0), max_width);
  if (!jpeg) return std::nullopt;
  return std::move(*jpeg);
}

std::optional<std::int64_t> modified(const fs::path& file) {
  std::error_code ec;
  const auto t = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return t.time_since_epoch().count();
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> cover_size(const Project& project,
                                                   std::uint32_t short_side) {
  // For 16:9 and a short side of 480, 16 * 480 / 9 gives 853, plus one is 854, already even. With
  // 360 it is 640, plus one is 641, cut back to 640. The product is taken in 64 bits and the long
  // side is capped at 16384; a shape with a zero side gives a square.
  const auto [w, h] = project.aspect.sides();
  if (w == 0 || h == 0) return {short_side, short_side};
  const auto longer = [&](std::uint64_t big, std::uint64_t small) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>((big * short_side / small + 1) & ~std::uint64_t{1}, 16384));
  };
  if (w < h) return {short_side, longer(h, w)};
  return {longer(w, h), short_side};
}

std::string cover_key(const Project& project) {
  const char* ready = code_layers_ready(project) ? "true" : "false";
  if (const auto& cover = project.presentation.cover)
    return fmt::format("pick:{}:{}:{}", cover->time.us, cover->image.value_or(""), ready);
  if (const auto* clip = poster_clip(project)) {
    const auto* media = qm_core::model::project::find_media(project, *clip->media_id);
    // Readiness is left out here because this picture is read straight from the media file and no
    // layers are drawn into it.
    return fmt::format("poster:{}:{}", qm_core::text::utf8::lossy(media->path), clip->source_in.us);
  }
  return fmt::format("render:{}", ready);
}

bool make_cover(const fs::path& package, const Project& project) {
  CoverRenderer renderer;
  return make_cover(package, project, renderer);
}

bool make_cover(const fs::path& package, const Project& project, CoverRenderer& renderer) {
  const fs::path picture = qm_library::package::project_cover_path(package);
  const fs::path key_file = fs::path(picture).replace_extension("key");
  const std::string key = cover_key(project);
  std::error_code ec;
  // The picture must exist as well as the key matching, so a deleted cover is made again.
  if (read_text(key_file) == key && fs::exists(picture, ec)) return false;

  std::optional<Bytes> jpeg;
  if (const auto& cover = project.presentation.cover) {
    if (cover->image)
      jpeg = still(media_file(package, *cover->image), 0, cover_size(project, 480).first);
    else
      jpeg = renderer.render(project, 480, cover->time.us);
  } else if (const auto* clip = poster_clip(project)) {
    const auto* media = qm_core::model::project::find_media(project, *clip->media_id);
    jpeg = still(media_file(package, media->path), clip->source_in.us, 640);
  } else {
    // An empty timeline has no frame to show. Otherwise the frame is a sixth of the way in: 10 s
    // for a 60 s project.
    const std::int64_t duration = project.timeline.duration().us;
    if (duration < 1) return false;
    jpeg = renderer.render(project, 360, duration / 6);
  }
  if (!jpeg) return false;
  // Only the package's own thumbnails folder is made: a package renamed or moved to the Trash
  // while its cover was drawn must not come back as a folder holding nothing but a cover.
  fs::create_directory(picture.parent_path(), ec);
  // The picture goes before its key. If the key write fails, the next call finds no match and
  // makes the cover again; in the other order, a failed picture write would leave a new key beside
  // an old picture.
  if (!write_whole(picture, {reinterpret_cast<const char*>(jpeg->data()), jpeg->size()}))
    return false;
  (void)write_whole(key_file, key);
  return true;
}

Covers::Covers(jobs::Jobs& jobs, std::function<void()> changed)
    : jobs_(jobs), changed_(std::move(changed)) {}

void Covers::request(const std::vector<CoverRequest>& requests) {
  std::vector<fs::path> kept;
  {
    std::lock_guard lock(seen_mutex_);
    for (const auto& r : requests) {
      // An existing entry is left alone by try_emplace, so its old time can still be compared. A
      // package sent twice with time 100 is queued once; any other time, even an earlier one,
      // queues it again.
      auto [it, fresh] = seen_.try_emplace(r.package, r.modified_ms);
      if (fresh || it->second != r.modified_ms) kept.push_back(r.package);
      it->second = r.modified_ms;
    }
  }
  if (kept.empty()) return;
  {
    std::lock_guard lock(queue_mutex_);
    // A path still waiting isn't added twice. One being worked on has already left the queue, so
    // it can be queued again for its newer state.
    for (auto& path : kept)
      if (std::ranges::find(queue_, path) == queue_.end()) queue_.push_back(std::move(path));
  }
  // The exchange returns the former value, so of several callers at once just the one that found
  // false starts a worker.
  if (!running_.exchange(true))
    jobs_.start("qm-covers", [this](jobs::JobContext& job) { work(job); });
}

void Covers::request_saved(const fs::path& package) {
  if (const auto saved = qm_library::projects::package_modified(package))
    request({CoverRequest{saved->package, saved->modified_ms}});
}

void Covers::work(const jobs::JobContext& job) {
  bool changed = false;
  CoverRenderer renderer;
  for (;;) {
    while (!job.cancelled()) {
      fs::path next;
      {
        std::lock_guard lock(queue_mutex_);
        if (queue_.empty()) break;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      auto loaded = qm_library::package::open_project_package(next);
      // The package stays in the seen map, so it is tried again when a request brings a different
      // modification time.
      if (!loaded) continue;
      const fs::path picture = qm_library::package::project_cover_path(next);
      // Comparing file times tells whether the picture was replaced; a file that didn't exist
      // before has no time and so counts as changed.
      const auto before = modified(picture);
      (void)make_cover(next, loaded->project, renderer);
      if (modified(picture) != before) changed = true;
    }
    // The flag must be cleared before the last look at the queue. The other way round, a request
    // could add work after that look, still find the flag set and start nobody, leaving the work
    // waiting.
    running_ = false;
    // Work queued after the loop looked: this worker takes it back unless a new one did.
    bool more = false;
    {
      std::lock_guard lock(queue_mutex_);
      more = !queue_.empty();
    }
    // The exchange comes last so that the flag isn't set again by a worker that is about to stop.
    if (job.cancelled() || !more || running_.exchange(true)) break;
  }
  if (changed && !job.cancelled() && changed_) changed_();
}

}  // namespace qm_desktop::library
