// The library's cover pictures: each package's "thumbnails/cover.jpg", with a key file beside it
// ("cover.key") naming what the picture was made from, so a cover is made again only when that
// changes. Listing the library hands the packages whose cover is missing or older than the
// project to one cover worker, which makes them one after another and tells the pages with
// "library:covers" when a run changed any picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/jobs.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_desktop::library {

struct CoverRequest {
  std::filesystem::path package;
  std::uint64_t modified_ms = 0;
};

// What the cover is made from: "pick:<time>:<picture>:<ready>" for the project's own cover
// setting, "poster:<media path>:<in-point>" for the first screen or b-roll clip with its media,
// else "render:<ready>"; <ready> tells whether every code layer's pages are drawn.
std::string cover_key(const qm_core::model::project::Project& project);

// The cover's sides for a shape W:H with short side `short_side`: the long side is
// long * short / short-of-the-shape, plus one, made even.
std::pair<std::uint32_t, std::uint32_t> cover_size(const qm_core::model::project::Project& project,
                                                   std::uint32_t short_side);

// Brings the package's cover up to date on the calling thread; true when a new picture was
// written. A failed render or write leaves both files as they were.
bool make_cover(const std::filesystem::path& package,
                const qm_core::model::project::Project& project);
// The same with a renderer kept between covers.
struct CoverRenderer;
bool make_cover(const std::filesystem::path& package,
                const qm_core::model::project::Project& project, CoverRenderer& renderer);

class Covers {
 public:
  // `changed` is called after a run that wrote at least one picture.
  Covers(jobs::Jobs& jobs, std::function<void()> changed);
  Covers(const Covers&) = delete;
  Covers& operator=(const Covers&) = delete;

  // Queues the packages not handed in before with the same modification time; returns at once.
  void request(const std::vector<CoverRequest>& requests);
  // The same for a package just saved, with its "project.json" time as the listing reads it.
  void request_saved(const std::filesystem::path& package);

 private:
  void work(const jobs::JobContext& job);

  jobs::Jobs& jobs_;
  std::function<void()> changed_;
  std::mutex seen_mutex_;
  std::map<std::filesystem::path, std::uint64_t> seen_;
  std::mutex queue_mutex_;
  std::deque<std::filesystem::path> queue_;
  std::atomic<bool> running_{false};
};

}  // namespace qm_desktop::library
