#include "qm/engine/export/entry_steps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_engine::export_ {
namespace {

namespace fs = std::filesystem;

enum class Answer : std::uint8_t { none, ok, unreadable };

// Shared with the checking threads, which may outlive the call when a file hangs.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Answer> states;
  std::size_t pending = 0;
};

// A file that isn't there passes: the export goes on without it, as the preview shows it. Only a
// file that is there and can't be read, or doesn't answer, holds the export back.
Answer try_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Answer::ok : Answer::unreadable;
  char buffer[4096];
  const bool ok = ::read(fd, buffer, sizeof buffer) >= 0;
  ::close(fd);
  return ok ? Answer::ok : Answer::unreadable;
}

}  // namespace

std::vector<std::string> check_media(const qm_core::model::project::Project& project,
                                     std::span<const Range> ranges,
                                     std::chrono::milliseconds deadline) {
  std::vector<std::string> paths;
  for (const auto& c : project.timeline.clips) {
    if (!c.media_id) continue;
    const std::int64_t start = c.start.us, end = qm_core::model::timeline::clip_end(c).us;
    const bool used = std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) {
      return start < r.end_us && r.start_us < end;
    });
    if (!used) continue;
    const auto m = std::find_if(project.media.begin(), project.media.end(),
                                [&](const auto& ref) { return ref.id == *c.media_id; });
    if (m == project.media.end() || m->path.empty() || m->path.starts_with("qm:")) continue;
    const fs::path p(m->path);
    if (std::any_of(paths.begin(), paths.end(),
                    [&](const std::string& q) { return fs::path(q) == p; }))
      continue;
    paths.push_back(m->path);
  }
  if (paths.empty()) return {};

  auto answers = std::make_shared<Answers>();
  answers->states.assign(paths.size(), Answer::none);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    try {
      // Detached on purpose: a file on a hung drive must not hold the export past the deadline.
      std::thread([answers, i, path = paths[i]] {
        qm_engine::name_this_thread("qm-export-media-check");
        const Answer a = try_read(path);
        std::lock_guard lock(answers->mutex);
        answers->states[i] = a;
        --answers->pending;
        answers->changed.notify_all();
      }).detach();
      std::lock_guard lock(answers->mutex);
      ++answers->pending;
    } catch (const std::exception&) {
      // No thread to spare (the process is out of memory or threads): the file is read here,
      // so a full machine isn't taken for a missing drive.
      const Answer a = try_read(paths[i]);
      std::lock_guard lock(answers->mutex);
      answers->states[i] = a;
    }
  }
  std::vector<std::string> unreadable;
  std::unique_lock lock(answers->mutex);
  answers->changed.wait_for(lock, deadline, [&] {
    return std::none_of(answers->states.begin(), answers->states.end(),
                        [](Answer a) { return a == Answer::none; });
  });
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (answers->states[i] != Answer::ok) unreadable.push_back(paths[i]);
  return unreadable;
}

encode::VideoCodec mp4_video_codec(std::uint32_t width, std::uint32_t height) {
  return encode::hardware_encoder_opens(encode::VideoCodec::H264, width, height)
             ? encode::VideoCodec::H264
             : encode::VideoCodec::Vp9;
}

std::vector<encode::Chapter> chapters(const qm_core::model::project::Project& project,
                                      std::int64_t start_us, std::int64_t end_us) {
  std::vector<encode::Chapter> list;
  for (const auto& m : project.timeline.markers) {
    if (m.kind != qm_core::model::marker::MarkerKind::chapter) continue;
    const std::int64_t at = m.time.us - start_us;
    if (at >= 0 && at < end_us - start_us) list.push_back({at, 0, m.title});
  }
  std::stable_sort(
      list.begin(), list.end(),
      [](const encode::Chapter& a, const encode::Chapter& b) { return a.start_us < b.start_us; });
  if (list.empty()) return list;
  if (list.front().start_us > 0) list.insert(list.begin(), encode::Chapter{0, 0, "Start"});
  for (std::size_t i = 0; i < list.size(); ++i)
    list[i].end_us = i + 1 < list.size() ? list[i + 1].start_us : end_us - start_us;
  return list;
}

std::string display_name(const std::string& path) {
  const std::string last = fs::path(path).filename().native();
  return qm_core::text::utf8::lossy(last.empty() ? path : last);
}

std::uint64_t file_len(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace qm_engine::export_
