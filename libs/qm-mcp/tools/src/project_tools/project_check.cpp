/*
 * Validates a project and, when asked, looks for its media files on disk. The model's own
 * validation forms the answer, and the file check adds a "files" part with a problem, a fix and
 * the clips concerned for each missing item.
 */
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"

namespace qm_mcp::project_reads {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Whether the file system answers with the path's metadata.
bool examinable(const fs::path& p) {
  // stat() follows links, so a link to a file that is gone counts as missing.
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

// A file under /Volumes/<drive>/ whose drive folder is gone: the drive isn't connected.
bool drive_missing(const fs::path& p) {
  // "/Volumes/Card/a.mov" splits into "/", "Volumes", "Card" and "a.mov", so the drive's name is
  // part 2 and at least three parts are needed.
  const std::vector<fs::path> parts(p.begin(), p.end());
  if (parts.size() < 3 || parts[1] != "Volumes") return false;
  return !examinable(fs::path("/Volumes") / parts[2]);
}

}  // namespace

json project_check(const Project& project, const json& args) {
  json out = qm_core::rec::to_tree(qm_core::model::project::validate(project));
  const bool check_files = args.is_object() && args.contains("check_files") &&
                           args["check_files"].is_boolean() && args["check_files"].get<bool>();
  if (!check_files) return out;

  json missing = json::array();
  for (const auto& item : project.media) {
    // Paths starting with "qm:" are passed over without a look at the disk.
    if (item.path.starts_with("qm:")) continue;
    const fs::path path(item.path);
    if (examinable(path)) continue;
    const bool drive = drive_missing(path);
    // Stays an empty array when no clip uses the missing item, which is still reported.
    json clip_ids = json::array();
    for (const auto& clip : project.timeline.clips)
      if (clip.media_id && *clip.media_id == item.id) clip_ids.push_back(clip.id.to_string());
    json entry = json::object();
    entry["media_id"] = item.id.to_string();
    entry["path"] = item.path;
    entry["problem"] = drive ? "its drive isn't connected" : "the file isn't there";
    entry["clip_ids"] = std::move(clip_ids);
    entry["fix"] =
        drive ? "connect the drive, or media_relink to a copy" : "media_relink to where it is now";
    missing.push_back(std::move(entry));
  }
  json files = json::object();
  files["checked"] = project.media.size();
  // Must be read before the next line moves the list away, since a moved-from json counts as
  // empty.
  files["ok"] = missing.empty();
  files["missing"] = std::move(missing);
  out["files"] = std::move(files);
  return out;
}

}  // namespace qm_mcp::project_reads
