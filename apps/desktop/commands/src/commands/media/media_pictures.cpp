/*
 * Keeps a small picture for videos and a waveform for items with sound in the cache's "thumbs"
 * folder, named by media id. The two listing commands answer with what is on disk and pass the
 * rest to thumbnail_job_start, whose jobs write the files and announce them by "media:thumbnail"
 * and "media:waveform" events. `in_flight`, guarded by its mutex, is shared by these jobs: an id
 * goes in when an item is taken and has to come out however the work ends.
 */
#include "commands/media/media_pictures.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>

#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/audio/speech.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "jobs/jobs.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::media::MediaKind;

namespace {

// The items some job has taken and not finished, so two jobs never make the same files.
std::mutex in_flight_mutex;
std::set<std::string> in_flight;

// An id left behind would keep its item from being taken again for as long as the program runs.
void leave_flight(const std::string& id) {
  const std::scoped_lock hold(in_flight_mutex);
  in_flight.erase(id);
}

std::string text_of(const fs::path& p) { return qm_core::text::utf8::lossy(p.native()); }

fs::path peaks_path(const fs::path& folder, const MediaRef& m) {
  return folder / (m.id.to_string() + ".peaks");
}

// Peaks shorter than waveform_length count as absent, so the item is worked out afresh; a missing
// file gives the same result.
std::optional<std::vector<std::uint8_t>> read_usable_peaks(const fs::path& folder,
                                                           const MediaRef& m) {
  std::ifstream in(peaks_path(folder, m), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < waveform_length(m)) return std::nullopt;
  return bytes;
}

bool file_there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Written beside the final name and moved over it, so no reader ever takes half a file.
bool write_whole(const fs::path& target, const void* data, std::size_t size) {
  const fs::path part = target.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(part, target, ec);
  if (ec) fs::remove(part, ec);
  return !ec;
}

// Runs on a job's thread and makes only what isn't on disk yet. Results go out as events, since
// the command that asked has answered by then.
void make_item_pictures(shell::Shell& shell, const fs::path& folder, const MediaRef& m) {
  if (m.kind != MediaKind::audio) {
    const fs::path path = thumbnail_path(folder, m);
    if (m.kind == MediaKind::video && !file_there(path)) {
      // A tenth of the way in, at most one second: a 5 second video uses 500,000 µs, a 60 second
      // one 1,000,000. Without a duration the first frame is used.
      const std::int64_t at =
          m.duration ? std::min<std::int64_t>(m.duration->us / 10, 1'000'000) : 0;
      if (auto jpeg = qm_engine::thumbnail::media_jpeg_at(m.path, at, 640))
        (void)write_whole(path, jpeg->data(), jpeg->size());
    }
    // Looks at the disk again, so this covers a picture just made, one made earlier and an image's
    // own file, and stays silent when making it failed.
    if (file_there(path))
      shell.emit("media:thumbnail", json{{"media_id", m.id.to_string()}, {"path", text_of(path)}});
  }
  if (m.has_audio || m.kind == MediaKind::audio) {
    auto peaks = read_usable_peaks(folder, m);
    // Peaks that couldn't be stored are still sent from memory below; peaks that couldn't be
    // worked out send no event.
    if (!peaks) {
      peaks = audio_peaks(m.path, waveform_length(m));
      if (!peaks) return;
      (void)write_whole(peaks_path(folder, m), peaks->data(), peaks->size());
    }
    shell.emit("media:waveform", json{{"media_id", m.id.to_string()}, {"peaks", *peaks}});
  }
}

bool has_sound(const MediaRef& m) { return m.has_audio || m.kind == MediaKind::audio; }

std::vector<MediaRef> project_media(state::AppState& state) {
  auto doc = state.lock_document();
  return doc->project().media;
}

}  // namespace

// Creates the folder when it is missing, so callers can rely on it even after the cache was
// deleted.
std::expected<fs::path, base::AppError> thumbnails_folder() {
  const fs::path folder = qm_core::folders::cache_dir() / "thumbs";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(base::app_error_internal(ec.message()));
  return folder;
}

// An image is its own thumbnail, so the path may lie outside `folder`; other kinds get "<id>.jpg"
// there, whether or not it exists yet.
fs::path thumbnail_path(const fs::path& folder, const MediaRef& media) {
  if (media.kind == MediaKind::image) return media.path;
  return folder / (media.id.to_string() + ".jpg");
}

std::optional<json> media_thumbnail_entry(const fs::path& folder, const MediaRef& media) {
  const fs::path path = thumbnail_path(folder, media);
  if (!file_there(path)) return std::nullopt;
  return json{{"media_id", media.id.to_string()}, {"path", text_of(path)}};
}

// 100 values a second, held to 400..200,000: 2 seconds give 400, a minute 6,000 and an hour
// 200,000. Stored peaks are measured against this too, so raising it makes shorter stored files be
// worked out again.
std::size_t waveform_length(const MediaRef& media) {
  if (!media.duration) return 1000;
  const double n = std::clamp(media.duration->secs() * 100.0, 400.0, 200'000.0);
  return static_cast<std::size_t>(n);
}

// The engine's waveform of the file (a built-in "qm:" source's own sound): n runs, each the
// square root of its peak.
std::optional<std::vector<std::uint8_t>> audio_peaks(const std::string& path, std::size_t n) {
  return qm_engine::audio::waveform(path, n);
}

// Takes the items no other job holds and works through them in the background. `background` and
// `shell` are captured by reference and must outlive the jobs.
void thumbnail_job_start(jobs::Jobs& background, web::AssetScope& assets, shell::Shell& shell,
                         std::vector<MediaRef> items) {
  std::vector<MediaRef> kept;
  {
    // Testing and taking happen in one insert under the lock, so two callers can't both get the
    // same item. The work itself runs without this lock.
    const std::scoped_lock hold(in_flight_mutex);
    for (auto& m : items)
      if (in_flight.insert(m.id.to_string()).second) kept.push_back(std::move(m));
  }
  if (kept.empty()) return;
  // Opened before the job starts, so the page may load a picture as soon as its event arrives.
  assets.allow_folder(qm_core::folders::cache_dir() / "thumbs");
  background.start("qm-thumbnails", [&background, &shell,
                                     kept = std::move(kept)](jobs::JobContext& job) {
    auto folder = thumbnails_folder();
    if (!folder) {
      // Gives the items back, or they could not be tried again later.
      for (const auto& m : kept) leave_flight(m.id.to_string());
      return;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const MediaRef& m = kept[i];
      if (job.cancelled()) {
        // Releases from the current item on; the earlier ones were handed to jobs that release
        // them themselves.
        for (std::size_t j = i; j < kept.size(); ++j) leave_flight(kept[j].id.to_string());
        return;
      }
      // Each item on a thread of its own: one that hangs holds the next back 8 seconds at most.
      struct Signal {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
      };
      // Shared ownership, because an item's job may run on after the 8 seconds, when this loop has
      // dropped its own pointer.
      auto signal = std::make_shared<Signal>();
      background.start("qm-thumbnail", [&shell, folder = *folder, m, signal](jobs::JobContext&) {
        make_item_pictures(shell, folder, m);
        // Released by the item's own job, not by the waiting loop, so a slow item stays taken
        // until its work has really ended.
        leave_flight(m.id.to_string());
        const std::scoped_lock hold(signal->lock);
        signal->done = true;
        signal->changed.notify_all();
      });
      std::unique_lock wait(signal->lock);
      // The condition is checked before waiting, so a job that finished first isn't missed and a
      // stray wake-up doesn't end the wait early.
      signal->changed.wait_for(wait, std::chrono::seconds(8), [&] { return signal->done; });
    }
  });
}

// Returns the pictures that exist now and starts a job for what is missing, without waiting for
// it.
Result media_thumbnails(MediaPictureContext& c) {
  auto folder = thumbnails_folder();
  if (!folder) return reject(folder.error());
  const auto media = project_media(c.state);
  c.assets.allow_folder(*folder);
  // Images are shown from their own place, outside the thumbnails folder, so these files need
  // permission one by one; only absolute paths get it.
  for (const auto& m : media)
    if (m.kind == MediaKind::image && m.path.starts_with("/")) c.assets.allow_file(m.path);
  json out = json::array();
  std::vector<MediaRef> work;
  for (const auto& m : media) {
    auto entry = m.kind == MediaKind::audio ? std::nullopt : media_thumbnail_entry(*folder, m);
    const bool has_picture = entry.has_value();
    if (entry) out.push_back(std::move(*entry));
    // Images aren't queued for a picture. An item with sound is queued when its peaks are missing,
    // even if its picture exists.
    if ((m.kind == MediaKind::video && !has_picture) ||
        (has_sound(m) && !read_usable_peaks(*folder, m)))
      work.push_back(m);
  }
  if (!work.empty()) thumbnail_job_start(c.background, c.assets, c.shell, std::move(work));
  return out;
}

// Queues through the same job as media_thumbnails, so a video sent from here also gets a missing
// picture, and calling both commands doesn't double the work.
Result media_waveforms(MediaPictureContext& c) {
  auto folder = thumbnails_folder();
  if (!folder) return reject(folder.error());
  json out = json::array();
  std::vector<MediaRef> work;
  for (const auto& m : project_media(c.state)) {
    if (!has_sound(m)) continue;
    if (auto peaks = read_usable_peaks(*folder, m))
      out.push_back({{"media_id", m.id.to_string()}, {"peaks", *peaks}});
    else
      work.push_back(m);
  }
  if (!work.empty()) thumbnail_job_start(c.background, c.assets, c.shell, std::move(work));
  return out;
}

// Deletes the regular files in the folder, waveforms as well as pictures, and answers with the
// bytes freed. Imported images aren't touched, as they are shown from their own paths.
Result media_clear_thumbnails(MediaPictureContext&) {
  auto folder = thumbnails_folder();
  if (!folder) return reject(folder.error());
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) return reject(base::app_error_internal(ec.message()));
  std::uint64_t freed = 0;
  for (const auto& e : it) {
    std::error_code fe;
    if (!e.is_regular_file(fe)) continue;
    // Read before the removal, when the size can still be had. A file that can't be measured is
    // left in place, and one that can't be removed isn't counted.
    const auto size = e.file_size(fe);
    if (fe) continue;
    if (fs::remove(e.path(), fe) && !fe) freed += size;
  }
  return json(freed);
}

}  // namespace qm_desktop::commands
