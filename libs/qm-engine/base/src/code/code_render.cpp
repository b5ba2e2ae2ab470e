#include "qm/engine/code/code_render.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include <fmt/core.h>

#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/code/code_frames.hpp"
#include "qm/engine/code/live_frames.hpp"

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
  explicit LockFile(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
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

// A layer about to be drawn: its folder locked, and the folder it is drawn into under a name of
// its own.
struct Prepared {
  std::unique_ptr<LockFile> lock;
  fs::path part, done_folder;
  CodeRender job;  // with the cache's fonts
};

// Either the layer prepared, or its warning, or neither when its frames are already in place
// (another process drew them meanwhile).
std::expected<std::optional<Prepared>, std::string> prepare_layer(const CodeRender& job,
                                                                  const fs::path& folder) {
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) return std::unexpected(made.message());
  auto lock = std::make_unique<LockFile>(folder / (job.key + ".lock"));
  if (lock->error()) return std::unexpected(*lock->error());
  const fs::path done_folder = folder / job.key;
  std::error_code ec;
  if (fs::exists(done_folder / "done", ec)) return std::nullopt;

  if (const auto missing = missing_code_pictures(job.page); !missing.empty()) {
    std::string names;
    for (const auto& n : missing) names += (names.empty() ? "" : ", ") + n;
    return std::unexpected(fmt::format(
        "A graphic's picture is missing ({}); it stays blank until the file is back.", names));
  }

  const fs::path part = folder / fmt::format("{}.part-{}", job.key, ::getpid());
  fs::remove_all(part, ec);
  fs::create_directories(part, ec);
  if (ec) return std::unexpected(ec.message());
  CodeRender drawn_job = job;
  drawn_job.page = with_code_fonts(job.page, folder);
  return Prepared{std::move(lock), part, done_folder, std::move(drawn_job)};
}

// Puts a drawn layer's folder in place: "done" written, then renamed to the layer's own name.
// Answers its warning, or none; a layer that didn't draw leaves no folder.
std::optional<std::string> put_in_place(const Prepared& p, std::expected<void, std::string> drawn) {
  std::error_code ec;
  if (drawn) {
    std::ofstream(p.part / "done").close();
    if (!fs::exists(p.part / "done", ec))
      drawn = std::unexpected(std::string("the frames couldn't be marked done"));
  }
  if (drawn) {
    fs::remove_all(p.done_folder, ec);
    fs::rename(p.part, p.done_folder, ec);
    if (ec) drawn = std::unexpected(ec.message());
  }
  if (!drawn) {
    fs::remove_all(p.part, ec);
    return "A graphic didn't render: " + drawn.error();
  }
  return std::nullopt;
}

// Draws one layer; answers its warning, or none when its frames are in place.
std::optional<std::string> draw_layer(CodePageRenderer& renderer, const CodeRender& job,
                                      const fs::path& folder) {
  auto prepared = prepare_layer(job, folder);
  if (!prepared) return std::move(prepared.error());
  if (!*prepared) return std::nullopt;
  const Prepared& p = **prepared;
  return put_in_place(p, renderer.render(p.job, p.part));
}

// Whether the layer's frames are settled here: in place, or known to fail.
bool settled_here(const CodeRender& job) {
  return finished_code_frames_file(job) || failed(job.key);
}

}  // namespace

std::vector<std::string> render_code_layers(const qm_core::model::project::Project& project) {
  const auto folder = code_cache_dir();
  if (!folder) return {};
  std::vector<std::string> warnings;
  std::shared_ptr<CodePageRenderer> renderer;
  for (const CodeRender& job : code_jobs(project)) {
    if (finished_code_frames_file(job)) continue;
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
    if (!settled_here(job)) return true;
  return false;
}

struct LiveCodeLayers::Layer {
  Prepared prepared;
  fs::path stand_in;
  std::shared_ptr<LiveFrames> frames;
  std::function<void(std::string)> stop;
  std::atomic<bool> stopped{false};  // by us: the layer isn't known to fail
  bool settled = false;
};

namespace {

// Where a live layer's clip draws from: a stand-in video in a folder of its own.
fs::path stand_in_path(const fs::path& folder, const std::string& key) {
  static std::atomic<std::uint32_t> made{0};
  return folder / fmt::format("{}.live-{}-{}", key, ::getpid(), made++) / "frames.webm";
}

}  // namespace

LiveCodeLayers::LiveCodeLayers(const qm_core::model::project::Project& project,
                               std::stop_token stop) {
  const auto folder = code_cache_dir();
  if (!folder) return;
  std::shared_ptr<CodePageRenderer> renderer;
  const std::vector<CodeRender> jobs = code_jobs(project);
  // The layers drawn at the same time share the capture's lanes, so that no more pages are
  // open at once than for one layer.
  const auto sharing = std::uint32_t(
      std::ranges::count_if(jobs, [](const CodeRender& j) { return !settled_here(j); }));
  for (const CodeRender& job : jobs) {
    if (finished_code_frames_file(job)) continue;
    if (auto known = code::failed(job.key)) {
      warnings_.push_back(std::move(*known));
      continue;
    }
    if (!renderer) renderer = code_page_renderer();
    if (!renderer) return;
    if (auto why = renderer->unavailable()) {
      warnings_.push_back("A graphic didn't render: " + *why);
      continue;
    }
    auto prepared = prepare_layer(job, *folder);
    if (!prepared) {
      mark_failed(job.key, prepared.error());
      warnings_.push_back(std::move(prepared.error()));
      continue;
    }
    if (!*prepared) continue;
    auto layer = std::make_unique<Layer>();
    layer->prepared = std::move(**prepared);
    const CodeRender& drawn = layer->prepared.job;
    std::error_code ec;
    layer->stand_in = stand_in_path(*folder, job.key);
    fs::create_directories(layer->stand_in.parent_path(), ec);
    layer->frames = std::make_shared<LiveFrames>(drawn.frames, drawn.fps,
                                                 layer->prepared.part / "frames.webm", sharing);
    if (!ec && write_live_stand_in(layer->stand_in)) {
      const auto frames = layer->frames;
      layer->stop = renderer->start(
          drawn, layer->prepared.part, frames, [frames](std::expected<void, std::string> r) {
            frames->end(r ? std::nullopt : std::optional<std::string>(std::move(r.error())));
          });
    }
    if (!layer->stop) {
      // Drawn whole, before the export.
      fs::remove_all(layer->stand_in.parent_path(), ec);
      const Prepared p = std::move(layer->prepared);
      layer.reset();
      if (auto warning = put_in_place(p, renderer->render(p.job, p.part))) {
        mark_failed(job.key, *warning);
        warnings_.push_back(std::move(*warning));
      }
      continue;
    }
    register_live_frames(job.key, layer->stand_in, layer->frames);
    layers_.push_back(std::move(layer));
  }
  if (!layers_.empty() && stop.stop_possible())
    on_stop_.emplace(stop, std::function<void()>([this] {
                       for (const auto& l : layers_) {
                         l->stopped = true;
                         l->frames->stop();
                       }
                     }));
}

bool LiveCodeLayers::failed() const {
  for (const auto& l : layers_)
    if (!l->stopped && l->frames->failure()) return true;
  return false;
}

bool LiveCodeLayers::settle() {
  bool ok = true;
  for (const auto& l : layers_) {
    if (l->settled) {
      ok = ok && !l->frames->failure();
      continue;
    }
    l->frames->release();
    if (l->stopped && !l->frames->ended()) l->stop("the export stopped");
    l->frames->wait_end();
    l->settled = true;
    unregister_live_frames(l->prepared.job.key);
    std::error_code ec;
    fs::remove_all(l->stand_in.parent_path(), ec);
    auto failure = l->frames->failure();
    if (failure && l->stopped) {
      // Stopped before its end: it is drawn again next time.
      fs::remove_all(l->prepared.part, ec);
      ok = false;
    } else if (auto warning = put_in_place(
                   l->prepared, failure
                                    ? std::expected<void, std::string>(std::unexpected(*failure))
                                    : std::expected<void, std::string>())) {
      mark_failed(l->prepared.job.key, *warning);
      ok = false;
    }
    forget_code_frames(l->prepared.part / "frames.webm");
    l->prepared.lock.reset();
  }
  return ok;
}

LiveCodeLayers::~LiveCodeLayers() {
  on_stop_.reset();
  for (const auto& l : layers_) {
    if (l->settled || l->frames->ended()) continue;
    l->stopped = true;
    l->frames->stop();
  }
  (void)settle();
}

}  // namespace qm_engine::code
