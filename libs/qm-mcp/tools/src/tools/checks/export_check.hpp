// The edit check the Export dialog runs: what a viewer would trip over, measured. Reads the
// project only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/time.hpp"
#include "tools/checks/layout.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::export_check {

struct ExportIssue {
  std::string kind;  // contrast, text_off_frame, face_covered, cut_flash, clipped_word, loudness,
                     // clipping, cloud_media
  std::optional<qm_core::Time> at;  // none for an issue of the whole video
  std::vector<qm_core::ClipId> clip_ids;
  std::optional<std::string> text;
  bool operator==(const ExportIssue&) const = default;
};
// {"kind", "at_us", "clip_ids", "text"}: "at_us" and "text" only when present ("at_us": 0 is a
// time), "clip_ids" only when the list has any.
nlohmann::json to_json(const std::vector<ExportIssue>& issues);

// A mounted drive files on which an export would have to download as it reads them.
struct RemoteDrive {
  std::filesystem::path folder;
  std::string name;  // for people: "Dropbox", "network drive /mnt/share"
};
// The cloud folders in the home folder and the network file systems of /proc/mounts.
std::vector<RemoteDrive> remote_drives();

// face_covered, cut_flash, clipped_word and loudness always; with `full` also the rendered
// contrast and text_off_frame checks, clipping (sound files read) and cloud_media, against
// `drives`; contrast over pictures is measured on frames drawn by `frames`.
std::vector<ExportIssue> run_export_check(const qm_core::model::project::Project& project,
                                          bool full, const std::vector<RemoteDrive>& drives,
                                          const layout_check::FrameSource& frames = {});
std::vector<ExportIssue> run_export_check(const qm_core::model::project::Project& project,
                                          bool full, const layout_check::FrameSource& frames = {});

}  // namespace qm_mcp::export_check
