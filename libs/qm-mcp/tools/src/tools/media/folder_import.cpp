/*
 * Walks a folder on disk, probes what it finds and adds the new media to the open project in one
 * batch. import_folder settles the root, copies the project's media list, then converts, probes
 * and compares file by file while only collecting commands. The project is changed at the very
 * end, so an earlier return leaves it as it was. ImportWork carries progress and cancelling
 * through that loop, its total counted beforehand from the files whose paths the project doesn't
 * know. media_import_folder wraps this for JSON arguments and a text answer.
 */
#include "tools/media/folder_import.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/core/logic/media_identity.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::media_tools {

namespace fs = std::filesystem;
namespace folder = qm_core::actions::media_import_folder;
using nlohmann::json;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;

namespace {

struct Found {
  fs::path file;
  // Empty for a file directly in the imported folder; panel_folder later turns these names into
  // the Media panel folder.
  std::vector<std::string> sub_folders;  // from the imported folder down to the file's
};

// The files to consider, depth first: a folder's own files in name order (raw bytes), then each
// sub-folder in name order. Hidden entries, links, devices and pipes are passed over, and so is
// anything that can't be read; links are never followed, so the walk stays under `root`.
std::vector<Found> walk(const fs::path& root, const folder::MediaImportFolder& request) {
  std::vector<Found> files;
  // A stack of folders still to be read, used instead of recursion.
  std::vector<Found> pending{{root, {}}};
  while (!pending.empty()) {
    Found here = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(here.file, ec);
    if (ec) continue;
    std::vector<fs::path> entries;
    // An error part-way ends this folder's listing, but the entries gathered before it are still
    // used.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().native() < b.filename().native();
    });
    std::vector<Found> sub_folders;
    for (const fs::path& entry : entries) {
      const std::string name = entry.filename().native();
      if (name.empty() || name.front() == '.') continue;
      // symlink_status describes a link itself and not its target, so a link matches neither
      // branch below. A status that follows links could lead the walk out of the root or round in
      // a circle.
      const fs::file_status status = fs::symlink_status(entry, ec);
      if (ec) continue;
      if (fs::is_regular_file(status)) {
        const auto kind = folder::kind_from_file_name(name);
        if (!kind) continue;
        // A picture that may animate probes as a video, so a video-only import still looks.
        if (!request.wants_kind(*kind) &&
            !(request.wants_kind(MediaKind::video) && qm_core::logic::may_be_animated_image(name)))
          continue;
        files.push_back({entry, here.sub_folders});
      } else if (fs::is_directory(status) && request.recursive) {
        Found sub{entry, here.sub_folders};
        sub.sub_folders.push_back(qm_core::text::utf8::path_text(entry.filename()));
        sub_folders.push_back(std::move(sub));
      }
    }
    // Pushed in reverse because the stack gives back the last one first: with sub-folders a and b,
    // b is pushed before a, so a and everything under it is read before b.
    for (auto s = sub_folders.rbegin(); s != sub_folders.rend(); ++s)
      pending.push_back(std::move(*s));
  }
  return files;
}

// The import's long work is turning large animations into the videos they are read through:
// progress counts a step for each file looked at and one for each frame of each animation so
// turned, and a cancel between files or between frames stops the import with nothing imported
// (videos already made stay in the cache, as any finished conversion does).
class ImportWork {
 public:
  // Three files of which one is a large animation of 40 frames make a total of 43. The first
  // report goes out from here, before any file is worked on.
  explicit ImportWork(const std::vector<fs::path>& files)
      : control_(qm_mcp::current_call_control()) {
    for (const fs::path& file : files) {
      ++total_;
      if (const auto info = large_animation(file.string())) total_ += info->frame_count;
    }
    tell();
  }

  bool cancelled() const { return control_.cancel_requested(); }

  // Makes the video of a large animation before the file is probed; false when the import was
  // cancelled meanwhile. Any other failure leaves the file to be probed as it is.
  bool convert(const std::string& path) {
    const auto info = large_animation(path);
    if (!info) return true;
    qm_engine::animated::ConvertControl convert;
    convert.stop = [this] { return control_.cancel_requested(); };
    // Progress tells the frames done so far in this animation, not the frames since the last
    // report, so each report is added to this fixed start.
    const std::uint64_t before = done_;
    convert.progress = [this, before](std::uint32_t frames, std::uint32_t) {
      done_ = before + frames;
      tell();
    };
    // Lasts until this method returns, so the tool layer stays released for the whole conversion.
    const ToolLayerReleased released;
    const auto made = qm_engine::animated::video_path(path, convert);
    // Counts all the frames even when fewer were reported, as after a failed conversion, so the
    // sum still agrees with the total.
    done_ = before + info->frame_count;
    return made || made.error() != qm_engine::animated::kConversionStopped;
  }

  // One file looked at.
  void step() {
    ++done_;
    tell();
  }
  // Files past the import limit take one step each without their animation frames, so the count
  // can still be short of the total when the loop ends.
  void finish() {
    done_ = total_;
    tell();
  }

 private:
  // Null when the name rules an animation out, when probing fails and when the animation isn't
  // large; callers treat all three as nothing to convert.
  static std::shared_ptr<const qm_engine::animated::AnimatedInfo> large_animation(
      const std::string& path) {
    if (!qm_core::logic::may_be_animated_image(path)) return nullptr;
    auto info = qm_engine::animated::probe(path);
    return info && info->large ? info : nullptr;
  }
  void tell() const {
    // Files may change on disk between the counting and the work, so the count is capped to keep
    // it from passing the total.
    if (control_.progress) control_.progress(std::min(done_, total_), total_);
  }

  // Held by reference, so the call's control must outlive this object.
  const CallControl& control_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

constexpr std::string_view kCancelled = "media_import_folder cancelled; nothing was imported";

}  // namespace

Answer import_folder(ToolHost& host, const folder::MediaImportFolder& request) {
  if (auto checked = request.check(); !checked) return std::unexpected(checked.error().message());

  std::vector<fs::path> bases;
  if (auto project = host.project_path()) bases.push_back(*project);
  if (fs::path library = host.library_folder(); !library.empty()) bases.push_back(library);
  const fs::path located = safe_path::locate(request.path, bases, home_dir());
  std::error_code ec;
  // The folder the walk starts from, links and ".." resolved: the one the path names.
  const fs::path root = located.empty() ? fs::path() : fs::canonical(located, ec);
  // The error left by canonical has to be tested first, because is_directory writes its own result
  // into the same variable.
  if (ec || root.empty() || !fs::is_directory(root, ec))
    return std::unexpected("no folder at " + request.path);
  std::string own_name = qm_core::text::utf8::path_text(root.filename());
  // A root such as "/" has no file name, and the panel folder and undo label need one.
  if (own_name.empty()) own_name = "Imported";

  // A copy, so the slow converting and probing below runs outside with_project. Each accepted
  // entry is added to it as well.
  std::vector<MediaRef> known;
  auto copied = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    known = d.project().media;
    return json(nullptr);
  });
  if (!copied) return std::unexpected(std::move(copied.error()));

  std::size_t already = 0;
  std::size_t left = 0;
  json not_imported = json::array();
  json warnings = json::array();
  std::vector<qm_core::commands::CommandCall> calls;
  json media_ids = json::array();
  const std::vector<Found> found_files = walk(root, request);
  std::vector<fs::path> new_files;
  // The same path test as in the main loop, so the files counted in the total are those that later
  // take a step.
  for (const Found& found : found_files)
    if (std::none_of(known.begin(), known.end(),
                     [&](const MediaRef& m) { return m.path == found.file.string(); }))
      new_files.push_back(found.file);
  ImportWork work(new_files);
  for (const Found& found : found_files) {
    const std::string path = found.file.string();
    // Known by path, so the file is skipped without being opened. It takes no step, as it was left
    // out of the total.
    if (std::any_of(known.begin(), known.end(),
                    [&](const MediaRef& m) { return m.path == path; })) {
      ++already;
      continue;
    }
    if (work.cancelled()) return std::unexpected(std::string(kCancelled));
    // The limit counts accepted files, not files looked at: unreadable ones and duplicates don't
    // use it up. With 305 new files that all import, 300 are taken and `left` becomes 5. Those
    // left over are not probed, so some may yet prove unreadable.
    if (calls.size() >= folder_import_limit) {
      ++left;
      work.step();
      continue;
    }
    if (!work.convert(path)) return std::unexpected(std::string(kCancelled));
    work.step();
    auto probed = qm_engine::probe::probe_media(path);
    if (!probed) {
      not_imported.push_back(json{{"file", qm_core::text::utf8::path_text(found.file)},
                                  {"why", probed.error().text()}});
      continue;
    }
    MediaRef entry = std::move(*probed);
    // The walk chose by file name; the probed kind decides. A picture let through for a video-only
    // import is dropped here, without being reported, unless it did probe as a video.
    if (!request.wants_kind(entry.kind)) continue;
    // This time the probed media is compared and not just the path. Since `known` grows with each
    // accepted entry, two files in the folder that count as the same media are imported once.
    if (std::any_of(known.begin(), known.end(),
                    [&](const MediaRef& m) { return qm_core::logic::same_media(m, entry); })) {
      ++already;
      continue;
    }
    std::string panel = request.panel_folder(own_name, found.sub_folders);
    entry.folder = panel.empty() ? std::nullopt : std::optional<std::string>(std::move(panel));
    if (auto note = qm_engine::probe::unread_input_log(entry)) warnings.push_back(std::move(*note));
    media_ids.push_back(entry.id.to_string());
    calls.push_back(qm_core::commands::media::media_import::MediaImport{entry});
    // The move comes last because the lines above still read the entry and copy it into its
    // command.
    known.push_back(std::move(entry));
  }

  // The last point at which a cancel is heeded; after this the batch is applied.
  if (work.cancelled()) return std::unexpected(std::string(kCancelled));
  work.finish();
  // With nothing new, no batch is applied and no change is announced; the answer still gives the
  // counts.
  if (!calls.empty()) {
    const std::string label = "Import folder " + own_name;
    auto applied = host.with_project([&](qm_core::edit::Document& d) -> Answer {
      auto batch = d.apply_batch(label, calls);
      if (!batch) return std::unexpected(batch.error().message());
      return json(nullptr);
    });
    if (!applied) return std::unexpected(std::move(applied.error()));
    host.project_changed();
  }

  json answer = json::object();
  answer["already_in_project"] = already;
  answer["imported"] = media_ids.size();
  answer["media_folder"] = request.panel_folder(own_name, {});
  answer["media_ids"] = std::move(media_ids);
  if (left > 0) {
    answer["left"] = left;
    answer["note"] = fmt::format(
        "{} more files weren't imported (at most {} a call): call again to import the next ones.",
        left, folder_import_limit);
  }
  if (!not_imported.empty()) answer["not_imported"] = std::move(not_imported);
  if (!warnings.empty()) answer["warnings"] = std::move(warnings);
  return answer;
}

Answer media_import_folder(ToolHost& host, const json& args) {
  auto read = qm_core::rec::from_tree<folder::MediaImportFolder>(args);
  if (!read) return std::unexpected("arguments: " + read.error().message);
  auto answer = import_folder(host, *read);
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

// The 300 in this text is written out by hand and must be changed together with
// folder_import_limit.
json media_import_folder_entry() {
  return tools::tool_entry(
      "media_import_folder",
      "Imports every video, audio and picture file in a folder into the open project in one "
      "undo step, keeping its sub-folders as Media panel folders (under the folder's own name, "
      "or `into_folder`). Files the project has already are skipped; at most 300 a call (the "
      "answer says how many are left). Use it for a folder of footage the person points you "
      "to. Only folders the person lets agents use: the first time, Quillmont asks them (Allow "
      "once / Always allow / Deny); if they deny, don't ask again. Proxies are made in the "
      "background with the app open.",
      folder::media_import_folder_schema());
}

}  // namespace qm_mcp::media_tools
