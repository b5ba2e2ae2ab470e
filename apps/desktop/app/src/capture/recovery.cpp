/*
 * Turns the package of an interrupted recording into a usable project. recover_recording reads the
 * marker, checks that the process it names isn't another one still running, opens the package,
 * finalises the media files and collects them through the helpers here. The pieces go to
 * finish_recording and the result is saved into the package. Finalising must come before
 * collecting, since the helpers judge the files as they then stand. The outcome is emitted and
 * also held under a mutex until take_recovered_recording fetches it.
 */
#include "capture/recovery.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "capture/camera.hpp"
#include "capture/finish.hpp"
#include "capture/marker.hpp"
#include "qm/capture/capture.hpp"
#include "qm/capture/file_names.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/library/package/package.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::capture {

namespace fs = std::filesystem;

namespace {

std::mutex recovered_mutex;
std::optional<RecoveredRecording> recovered;

bool process_alive(std::uint32_t pid) {
  // 0 and numbers past pid_t would name a process group or every process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 delivers nothing and just tests whether the process exists. EPERM also means it
  // exists, but belongs to someone this process may not signal.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<std::pair<std::uint32_t, fs::path>> numbered(const fs::path& media,
                                                         std::string_view prefix) {
  std::vector<std::pair<std::uint32_t, fs::path>> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(media, ec))
    if (auto n = qm_capture::recording_file_number(entry.path(), prefix))
      out.emplace_back(*n, entry.path());
  // Directory order is unspecified, so the pairs are sorted by number: piece 2 comes before piece
  // 10, which sorting by name would reverse. A folder that can't be read gives an empty list.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

nlohmann::json to_json(const RecoveredRecording& r) {
  nlohmann::json j = nlohmann::json::object();
  j["title"] = r.title;
  j["path"] = r.path;
  j["duration_us"] = r.duration_us;
  return j;
}

std::vector<qm_capture::RecordedPiece> pieces_in(const fs::path& media) {
  std::vector<qm_capture::RecordedPiece> pieces;
  for (const auto& [n, path] : numbered(media, "screen")) {
    qm_capture::RecordedPiece piece;
    piece.path = path;
    fs::path sidecar = path;
    sidecar.replace_extension("input.json");
    std::error_code ec;
    if (fs::exists(sidecar, ec)) piece.input = sidecar;
    pieces.push_back(std::move(piece));
  }
  for (const auto& [n, path] : numbered(media, "mic")) {
    // Numbers 0 and 1 both mean the first piece, and 3 means the third. A sound file past the last
    // screen piece is dropped.
    const std::size_t at = n == 0 ? 0 : n - 1;
    if (at < pieces.size()) pieces[at].microphone = path;
  }
  for (const auto& [n, path] : numbered(media, "system")) {
    const std::size_t at = n == 0 ? 0 : n - 1;
    if (at < pieces.size()) pieces[at].system_sound = path;
  }
  return pieces;
}

std::vector<qm_capture::RecordedPiece> broll_pieces_in(const fs::path& media) {
  std::map<std::uint32_t, fs::path> broll;
  for (const auto& [n, path] : numbered(media, "broll")) broll.emplace(n, path);
  // A second source's piece pairs with the screen piece of its number while every earlier
  // screen piece had its partner.
  std::vector<qm_capture::RecordedPiece> out;
  for (const auto& [n, path] : numbered(media, "screen")) {
    const auto partner = broll.find(n);
    // Stopping at the first gap keeps index i here matched to index i of pieces_in. With screens
    // 1, 2, 3 and second-source files 1 and 3, just the first pair is returned.
    if (partner == broll.end()) break;
    qm_capture::RecordedPiece piece;
    piece.path = partner->second;
    out.push_back(std::move(piece));
  }
  return out;
}

std::optional<fs::path> camera_file_in(const fs::path& media) {
  for (const char* name : {"camera.mp4", "camera.mov"}) {
    const fs::path path = media / name;
    std::error_code ec;
    // Being there isn't enough: the file must also probe as media, so an unreadable mp4 still lets
    // the mov have its turn.
    if (fs::is_regular_file(path, ec) && qm_engine::probe::probe_media_streams(path.string()))
      return path;
  }
  return std::nullopt;
}

void recover_recording(app::App& app) {
  std::ifstream in(marker_path(), std::ios::binary);
  if (!in) return;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  in.close();
  const auto marker = read_marker(text);
  if (!marker) return;
  // A marker with this process's own number comes from an earlier process whose number was reused,
  // so it counts as left behind. Another live process keeps its marker and its recording.
  if (marker->pid != static_cast<std::uint32_t>(::getpid()) && process_alive(marker->pid)) return;
  // Removed before the package is opened, so a package that fails below isn't tried again at the
  // next start.
  remove_marker();
  const fs::path package = marker->package;
  auto project = qm_library::package::open_project_package_simple(package);
  if (!project) return;
  // Clips on the timeline mean the recording was already finished into this project; going on
  // would replace that work.
  if (!project->timeline.clips.empty()) return;
  const fs::path media = package / "media";
  const auto cut_off = qm_capture::finalise_interrupted_media(media);
  for (const auto& name : cut_off)
    std::fprintf(stderr, "[capture] %s was cut off before its first second\n", name.c_str());
  restore_camera_file(media);
  const auto pieces = pieces_in(media);
  // The title is copied here because the project is moved into the finish input below. The
  // duration stays 0 unless finishing and saving both succeed, yet the result is still announced.
  RecoveredRecording result{project->metadata.title, package.string(), 0};
  if (!pieces.empty()) {
    FinishInput input{std::move(*project), pieces, marker->started_ms};
    if (auto camera = camera_file_in(media)) input.camera = CameraPlacement{*camera, 0};
    if (auto broll = broll_pieces_in(media); !broll.empty())
      input.broll = BrollPieces{std::move(broll), marker->broll.value_or("B-roll")};
    const auto look = app.settings().camera_bubble();
    input.look = CameraLook{look.shape, look.mirror};
    auto finished = finish_recording(std::move(input));
    if (!finished) {
      std::fprintf(stderr, "[capture] recovering a recording: %s\n",
                   finished.error().debug_text().c_str());
    } else if (auto saved =
                   qm_library::package::save_project_package_simple(package, finished->project);
               !saved) {
      std::fprintf(stderr, "[capture] recovered recording couldn't be saved\n");
    } else {
      result.duration_us = finished->duration_us;
    }
  }
  {
    // Stored before the event goes out, so a listener that asks for it at once finds it.
    std::lock_guard lock(recovered_mutex);
    recovered = result;
  }
  app.emit("capture:recovered", to_json(result));
}

std::optional<RecoveredRecording> take_recovered_recording() {
  std::lock_guard lock(recovered_mutex);
  auto out = std::move(recovered);
  // Moving from an optional leaves it engaged, so the reset is what makes a second call return
  // none.
  recovered.reset();
  return out;
}

}  // namespace qm_desktop::capture
