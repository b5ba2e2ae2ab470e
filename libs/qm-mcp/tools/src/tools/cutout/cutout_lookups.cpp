/*
 * Looks up a clip by its id text and copies out what each cut-out tool needs to know about the
 * media behind it. The four lookups share one search, which hands back pointers into the document,
 * and they return plain copies that stay usable after the document is let go. The frame lookup
 * also turns a timeline moment into seconds in the source file. The helpers at the end pass
 * progress to the host and test whether a path exists.
 */
#include "tools/cutout/cutout_lookups.hpp"

#include <algorithm>
#include <filesystem>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_mcp::cutout {

using qm_core::model::clip::Clip;
using qm_core::model::media::MediaRef;

namespace {

// The first clip with that id text and its media entry; the texts of the Part's refusals.
std::expected<std::pair<const Clip*, const MediaRef*>, std::string> clip_media(
    const qm_core::edit::Document& document, const std::string& clip_id,
    std::string_view no_picture) {
  // The returned pointers lead into the document and hold only while it is unchanged. The first
  // clip with the id settles the answer: if it has no media entry, the search stops with the "no
  // picture" text.
  const auto& project = document.project();
  for (const Clip& c : project.timeline.clips) {
    if (c.id.to_string() != clip_id) continue;
    const MediaRef* media =
        c.media_id ? qm_core::model::project::find_media(project, *c.media_id) : nullptr;
    if (media == nullptr) return std::unexpected(std::string(no_picture));
    return std::pair{&c, media};
  }
  return std::unexpected("no clip " + clip_id);
}

}  // namespace

std::expected<CutOutPicture, std::string> cutout_picture_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id) {
  auto found = clip_media(document, clip_id, "that clip has no picture to cut out");
  if (!found) return std::unexpected(found.error());
  const MediaRef& m = *found->second;
  return CutOutPicture{m.id.to_string(), m.path, m.matte, m.kind};
}

std::expected<PersonPicture, std::string> person_picture_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id) {
  auto found = clip_media(document, clip_id, "that clip has no picture");
  if (!found) return std::unexpected(found.error());
  const MediaRef& m = *found->second;
  return PersonPicture{m.duration ? m.duration->us : 0,
                       m.width.value_or(9),
                       m.height.value_or(16),
                       m.id.to_string(),
                       m.path,
                       m.matte,
                       !m.faces.empty(),
                       m.kind};
}

std::expected<SubjectPicture, std::string> subject_picture_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id) {
  auto found = clip_media(document, clip_id, "that clip has no picture");
  if (!found) return std::unexpected(found.error());
  const MediaRef& m = *found->second;
  SubjectPicture out{m.id.to_string(), m.path, m.kind, {}};
  for (const auto& named : m.mattes) out.subjects.push_back(named.id);
  return out;
}

std::expected<SubjectFrame, std::string> subject_frame_lookup(
    const qm_core::edit::Document& document, const std::string& clip_id,
    std::optional<std::int64_t> at) {
  auto found = clip_media(document, clip_id, "that clip has no picture");
  if (!found) return std::unexpected(found.error());
  const Clip& c = *found->first;
  const std::int64_t start = c.start.us, length = c.duration.us;
  const std::int64_t wanted = at.value_or(start);
  // The clip's end is exclusive, so the last moment is one microsecond before it: with start
  // 2,000,000 and length 3,000,000, a request for 9,000,000 becomes 4,999,999. An empty clip uses
  // its start, since clamp needs a low limit that isn't above the high one.
  const std::int64_t held = length > 0 ? std::clamp(wanted, start, start + length - 1) : start;
  const auto map = c.time_map();
  // The offset is counted from the clip's start, and the source's in-point is added after it. An
  // offset of 1,500,000 µs with an in-point of 10,000,000 µs gives 11.5 seconds.
  const double source =
      qm_core::model::timing::source_offset(map, static_cast<double>(held - start)) +
      static_cast<double>(map.source_in.us);
  return SubjectFrame{found->second->id.to_string(), found->second->path, source / 1'000'000.0};
}

std::function<void(float)> progress_forwarder(ToolHost& host, std::string_view tool) {
  const std::string name(tool);
  const float share = name == "person_prepare" ? 0.9f : 1.0f;
  // The name is copied because the view may end before the run does. The host is held by reference
  // and must outlive the returned function. For person_prepare a fraction of 0.5 is reported as
  // 0.45.
  return [&host, name, share](float fraction) { host.task_progress(name, fraction * share); };
}

std::string default_subject_label() { return "Subject"; }

bool path_exists_consuming(std::string path) {
  std::error_code ec;
  // A path that can't be examined, for example for want of permission, counts as not there.
  const bool there = std::filesystem::exists(std::filesystem::path(std::move(path)), ec);
  return there && !ec;
}

}  // namespace qm_mcp::cutout
