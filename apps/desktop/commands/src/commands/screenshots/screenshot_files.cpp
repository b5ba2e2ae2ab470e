/*
 * Screenshots are captured, filed, listed, trashed and copied elsewhere here. A capture is named
 * by local time and mode, moved from where the capture library left it into the screenshots
 * folder, then described by the same JSON entry the listing uses. Nothing is kept between calls:
 * the folder on disk is the only record, so listing reads it afresh. Trashing accepts paths
 * directly inside that folder, while saving a copy leaves its path check to
 * `screenshot_share_path`. A failure comes back as a rejected result, a cancelled capture as an
 * empty answer.
 */
#include "commands/screenshots/screenshot_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/folders.hpp"
#include "commands/projects/project_commands.hpp"
#include "commands/system/system_commands.hpp"
#include "qm/capture/capture.hpp"
#include "qm/capture/file_names.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace screenshot {

fs::path screenshots_folder() { return base::pictures_dir() / "Quillmont" / "Screenshots"; }

std::string screenshot_file_name(const std::tm& t, std::string_view mode) {
  // Any mode other than "screen" and "window" is labelled as an area.
  const char* label = mode == "screen" ? " (Screen)" : mode == "window" ? " (Window)" : " (Area)";
  // `tm_year` counts from 1900 and `tm_mon` from 0: 126 and 11 give "2026-12".
  return fmt::format("Screenshot {:04}-{:02}-{:02} at {:02}.{:02}.{:02}{}.png", t.tm_year + 1900,
                     t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, label);
}

}  // namespace screenshot

namespace {

Result plain(std::string text) { return reject(base::app_error_internal(std::move(text))); }

// Taking and listing both answer with this shape, so a key changed here changes for both.
json entry_json(const qm_capture::ScreenshotEntry& e) {
  json out = json::object();
  out["path"] = e.path;
  out["name"] = e.name;
  out["modified_ms"] = e.modified_ms;
  out["size_bytes"] = e.size_bytes;
  out["annotated"] = e.annotated;
  return out;
}

// Two screenshots in one second with one mode: the second is "… (Area) 2.png".
fs::path free_name(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path target = folder / name;
  const std::string stem = fs::path(name).stem().string();
  // `symlink_status` doesn't follow links, so a dangling link also counts as a taken name. The
  // stem loses only ".png", as just the last dot splits it, and the dots in the time stay.
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n)
    target = folder / fmt::format("{} {}.png", stem, n);
  return target;
}

// The portal's file to its place: renamed, or copied and removed when the rename can't be done.
std::expected<void, std::string> move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // A rename can't cross file systems, hence the copy below.
  fs::rename(from, to, ec);
  if (!ec) return {};
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(ec.message());
  // Once the copy is in place the move counts as done, even if the source can't be removed: this
  // `ec` isn't read.
  fs::remove(from, ec);
  return {};
}

}  // namespace

Result screenshot_take(ScreenshotFileContext& c) {
  const std::string& mode = c.args.at<std::string>("mode");
  const fs::path folder = screenshot::screenshots_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return plain(ec.message());
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  ::localtime_r(&now, &local);
  // Named before the capture starts, so the time is that of the request, not of the moment a
  // dialog was closed.
  const fs::path target = free_name(folder, screenshot::screenshot_file_name(local, mode));
  // Window and area both pass true here; they differ only in the file's label.
  auto taken = qm_capture::take_screenshot(mode != "screen");
  if (!taken) return plain(qm_capture::to_text(taken.error()));
  if (!*taken) return Answer{};  // the person cancelled the portal's dialog
  if (auto moved = move_file(**taken, target); !moved) return plain(moved.error());
  const auto entry = qm_capture::screenshot_entry(target);
  if (!entry) return Answer{};
  return Answer{entry_json(*entry)};
}

Result screenshots_list(ScreenshotFileContext&) {
  const fs::path folder = screenshot::screenshots_folder();
  std::vector<qm_capture::ScreenshotEntry> entries;
  std::error_code ec;
  // A folder that doesn't exist yet sets `ec` and gives an empty list, not an error. A failure
  // midway ends the loop and keeps the entries read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    // Lowers ASCII letters only, so ".PNG" is listed whatever the locale.
    std::ranges::transform(ext, ext.begin(), [](char ch) {
      return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    });
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") continue;
    if (auto entry = qm_capture::screenshot_entry(it->path())) entries.push_back(std::move(*entry));
  }
  // Newest first; entries with equal times keep the order the directory gave them.
  std::ranges::stable_sort(entries, std::greater<>{}, &qm_capture::ScreenshotEntry::modified_ms);
  json out = json::array();
  for (const auto& e : entries) out.push_back(entry_json(e));
  return Answer{std::move(out)};
}

Result screenshot_trash(ScreenshotFileContext& c) {
  const fs::path path = c.args.at<std::string>("path");
  const fs::path folder = screenshot::screenshots_folder();
  // Component by component: a trailing separator doesn't matter, a link or ".." does.
  const auto components = [](const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p)
      if (!part.empty()) out.push_back(part.string());
    return out;
  };
  // The whole parent must match, so a picture in a subfolder is refused. `has_filename` refuses
  // the folder itself written with a trailing slash, whose parent would otherwise match.
  if (!path.has_parent_path() || !path.has_filename() ||
      components(path.parent_path()) != components(folder))
    return reject(base::app_error_coded("screenshot.notAScreenshot", {},
                                        "That isn't a Quillmont screenshot."));
  if (auto trashed = move_to_trash(path); !trashed) return reject(trashed.error());
  return Answer{};
}

Result shot_save_as(ScreenshotFileContext& c) {
  auto source = screenshot_share_path(c.args.at<std::string>("path"));
  if (!source) return reject(source.error());
  const fs::path dest = c.args.at<std::string>("dest");
  const auto components = [](const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p.lexically_normal())
      if (!part.empty()) out.push_back(part.string());
    return out;
  };
  // Copying a file onto itself is an error for `copy_file`, so the same place is answered as done.
  // Both paths are normalised first: "/a/./b.png" equals "/a/b.png".
  if (components(*source) == components(dest)) return Answer{};
  std::error_code ec;
  fs::copy_file(*source, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) return plain(ec.message());
  return Answer{};
}

Result shot_copy(ScreenshotFileContext& c) {
  // A refused path is reported with its own error, ahead of the answer about the platform.
  if (auto source = screenshot_share_path(c.args.at<std::string>("path")); !source)
    return reject(source.error());
  return reject(base::app_error_coded("screenshot.copyUnavailable", {},
                                      "copying pictures isn't available on this platform yet"));
}

}  // namespace qm_desktop::commands
