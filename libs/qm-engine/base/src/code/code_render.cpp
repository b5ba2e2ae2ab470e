#include "qm/engine/code/code_render.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include <fmt/core.h>

#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frames.hpp"

namespace qm_engine::code {

namespace fs = std::filesystem;
using qm_core::logic::CodeRender;

namespace {

// Layers whose page failed in this process, with the warning they answer.
struct Failures {
  std::mutex lock;
  std::map<std::string, std::string, std::less<>> by_key;
};

Failures& failures() {
  static Failures f;
  return f;
}

std::optional<std::string> failed(const std::string& key) {
  std::scoped_lock guard(failures().lock);
  const auto it = failures().by_key.find(key);
  if (it == failures().by_key.end()) return std::nullopt;
  return it->second;
}

void mark_failed(const std::string& key, const std::string& warning) {
  std::scoped_lock guard(failures().lock);
  failures().by_key.emplace(key, warning);
}

// The code layers of the project, one per distinct drawing, in timeline order.
std::vector<CodeRender> code_jobs(const qm_core::model::project::Project& project) {
  std::vector<CodeRender> jobs;
  std::set<std::string> seen;
  for (const auto& clip : project.timeline.clips) {
    auto job = qm_core::logic::code_layer::inputs(project, clip);
    if (!job || !seen.insert(job->key).second) continue;
    jobs.push_back(std::move(*job));
  }
  return jobs;
}

class LockFile {
 public:
  explicit LockFile(const fs::path& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return;
    }
  }
  ~LockFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  const std::optional<std::string>& error() const { return error_; }

 private:
  int fd_;
  std::optional<std::string> error_;
};

// Draws one layer; answers its warning, or none when its frames are in place.
std::optional<std::string> draw_layer(CodePageRenderer& renderer, const CodeRender& job,
                                      const fs::path& folder) {
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) return made.message();
  const LockFile lock(folder / (job.key + ".lock"));
  if (lock.error()) return *lock.error();
  const fs::path done_folder = folder / job.key;
  std::error_code ec;
  if (fs::exists(done_folder / "done", ec)) return std::nullopt;

  if (const auto missing = missing_code_pictures(job.page); !missing.empty()) {
    std::string names;
    for (const auto& n : missing) names += (names.empty() ? "" : ", ") + n;
    return fmt::format("A graphic's picture is missing ({}); it stays blank until the file is back.", names);
  }

  const fs::path part = folder / fmt::format("{}.part-{}", job.key, ::getpid());
  fs::remove_all(part, ec);
  fs::create_directories(part, ec);
  if (ec) return ec.message();

  CodeRender drawn_job = job;
  drawn_job.page = with_code_fonts(job.page, folder);
  auto drawn = renderer.render(drawn_job, part);
  if (drawn) {
    std::ofstream(part / "done").close();
    if (!fs::exists(part / "done", ec)) drawn = std::unexpected(std::string("the frames couldn't be marked done"));
  }
  if (drawn) {
    fs::remove_all(done_folder, ec);
    fs::rename(part, done_folder, ec);
    if (ec) drawn = std::unexpected(ec.message());
  }
  if (!drawn) {
    fs::remove_all(part, ec);
    return "A graphic didn't render: " + drawn.error();
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> render_code_layers(const qm_core::model::project::Project& project) {
  const auto folder = code_cache_dir();
  if (!folder) return {};
  std::vector<std::string> warnings;
  std::shared_ptr<CodePageRenderer> renderer;
  for (const CodeRender& job : code_jobs(project)) {
    if (code_frames_file(job)) continue;
    if (auto known = failed(job.key)) {
      warnings.push_back(std::move(*known));
      continue;
    }
    // The web engine is only started for a project that has a layer to draw.
    if (!renderer) renderer = code_page_renderer();
    if (!renderer) return warnings;
    if (auto why = renderer->unavailable()) {
      warnings.push_back("A graphic didn't render: " + *why);
      continue;
    }
    if (auto warning = draw_layer(*renderer, job, *folder)) {
      mark_failed(job.key, *warning);
      warnings.push_back(std::move(*warning));
    }
  }
  return warnings;
}

bool code_layers_pending(const qm_core::model::project::Project& project) {
  if (!code_cache_dir()) return false;
  for (const CodeRender& job : code_jobs(project))
    if (!code_frames_file(job) && !failed(job.key)) return true;
  return false;
}

}  // namespace qm_engine::code
