// What the cut-out tools read of a clip's media entry inside the host, one lookup per tool, the
// progress they hand on, and their small texts.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::cutout {

struct CutOutPicture {
  std::string media_id, path;
  std::optional<std::string> matte;
  qm_core::model::media::MediaKind kind = qm_core::model::media::MediaKind::video;
};
struct PersonPicture {
  std::int64_t duration_us = 0;          // 0 when not known
  std::uint32_t width = 9, height = 16;  // 9 × 16 when not known
  std::string media_id, path;
  std::optional<std::string> matte;
  bool has_faces = false;
  qm_core::model::media::MediaKind kind = qm_core::model::media::MediaKind::video;
};
struct SubjectPicture {
  std::string media_id, path;
  qm_core::model::media::MediaKind kind = qm_core::model::media::MediaKind::video;
  std::vector<std::string> subjects;  // ids of its named cut-outs, in order
};
struct SubjectFrame {
  std::string media_id, path;
  double at_seconds = 0;  // where the source shows the clip at the asked time
};

// The clip whose id text is exactly `clip_id`: "no clip <id>" when none, the tool's "no
// picture" text when it shows no media entry of the project.
std::expected<CutOutPicture, std::string> cutout_picture_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id);
std::expected<PersonPicture, std::string> person_picture_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id);
std::expected<SubjectPicture, std::string> subject_picture_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id);
// `at` (timeline µs, default the clip's start) held inside the clip, mapped into its source.
std::expected<SubjectFrame, std::string> subject_frame_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id,
    std::optional<std::int64_t> at);

// The matte run's progress as the tool's task: person_prepare's matte fills the first 90 %.
std::function<void(float)> progress_forwarder(ToolHost& host, std::string_view tool);

// "Subject": a cut-out subject's label when the agent gives none.
std::string default_subject_label();
// Whether anything exists at the path (the text is consumed).
bool path_exists_consuming(std::string path);

}  // namespace qm_mcp::cutout
