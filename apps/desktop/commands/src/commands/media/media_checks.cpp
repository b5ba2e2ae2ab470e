/*
 * Answers questions about the open project's media and clips, mostly by walking its lists and
 * building JSON. The missing, unused and speech clean-up answers are worked out with the document
 * lock held. Searching the library, making a still and asking after slow motion first copy what
 * they need, release the lock and work on the copy, so their answer describes the project as it
 * was at that moment.
 */
#include "commands/media/media_checks.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "assets/brand_kits.hpp"
#include "qm/library/assets/move.hpp"
#include "settings/settings.hpp"
#include "qm/core/logic/speech_cleanup_plan.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/freeze/freeze_frame.hpp"
#include "qm/core/rec/api.hpp"
#include "state/app_state.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

Result media_missing(ProjectFilesContext& c) {
  json out = json::array();
  auto doc = c.state.lock_document();
  for (const auto& m : doc->project().media) {
    // Built-in sources have no file on disk and would otherwise be listed as missing.
    if (m.path.starts_with("qm:")) continue;
    std::error_code ec;
    (void)fs::status(m.path, ec);
    // A path that can't be examined, for example behind a folder without permission, is listed as
    // missing too.
    if (ec || !fs::exists(m.path, ec)) out.push_back(m.id.to_string());
  }
  return out;
}

Result speech_cleanup_plan(ProjectFilesContext& c) {
  auto doc = c.state.lock_document();
  auto plan = qm_core::logic::plan_speech_cleanup(
      doc->project(), c.args.at<qm_core::rec::JsonValue>("request").get());
  if (plan) return Answer(std::move(*plan));
  // The planner fails in two ways: a core error is passed on as one, while plain text is reported
  // as a bad `request` argument.
  if (const auto* core = std::get_if<qm_core::edit::CoreError>(&plan.error()))
    return reject(base::app_error_from_core(*core));
  return reject_text(fmt::format("invalid args `request` for command `{}`: {}", c.call.name,
                                 std::get<std::string>(plan.error())));
}

Result media_unused(ProjectFilesContext& c) {
  json out = json::array();
  auto doc = c.state.lock_document();
  const auto& project = doc->project();
  for (const auto& m : project.media) {
    // Use means a clip on the timeline with this media id; clips without media match nothing.
    const bool used = std::ranges::any_of(project.timeline.clips, [&](const auto& clip) {
      return clip.media_id && *clip.media_id == m.id;
    });
    if (used) continue;
    std::error_code ec;
    const auto size = fs::file_size(m.path, ec);
    // An item whose size can't be read, such as one whose file is gone, is still listed, with 0
    // bytes.
    out.push_back({{"id", m.id.to_string()}, {"path", m.path}, {"bytes", ec ? 0 : size}});
  }
  return out;
}

std::optional<json> moved_media_entry(const fs::path& library,
                                      const qm_core::model::media::MediaRef& m) {
  const auto found = qm_library::assets::find_moved(library, m.path);
  std::error_code ec;
  // The library's answer is checked on disk, so a path that no longer exists or names a folder
  // gives no entry.
  if (!found || !fs::is_regular_file(*found, ec)) return std::nullopt;
  return json{{"media_id", m.id.to_string()}, {"path", qm_core::text::utf8::path_text(*found)}};
}

Result media_find_moved(ProjectFilesContext& c) {
  const fs::path library = assets::asset_library_folder(c.settings.get("library.folder"));
  // Just the media list is copied, so the disk and library lookups below run without the lock.
  std::vector<qm_core::model::media::MediaRef> media;
  {
    auto doc = c.state.lock_document();
    media = doc->project().media;
  }
  json out = json::array();
  for (const auto& m : media) {
    if (m.path.empty() || m.path.starts_with("qm:")) continue;
    std::error_code ec;
    if (fs::exists(m.path, ec) && !ec) continue;  // still in place: not looked up
    if (auto entry = moved_media_entry(library, m)) out.push_back(std::move(*entry));
  }
  return out;
}

// Makes the picture from a copy of the project, and adds it to the asset scope only when that
// succeeded, before the reply tells the page its path.
Result freeze_frame_picture(ProjectFilesContext& c) {
  const auto clip = c.args.at<qm_core::rec::Uuid>("clipId");
  const auto at = c.args.at<std::int64_t>("at");
  qm_core::model::project::Project copy;
  {
    auto doc = c.state.lock_document();
    copy = doc->project();
  }
  const fs::path folder = qm_engine::freeze_frame::picture_folder(c.state.project_path());
  auto made = qm_engine::freeze_frame::make_picture(copy, qm_core::ClipId{clip}, at, folder);
  if (!made) return reject(base::app_error_internal(made.error()));
  c.assets.allow_file(made->path);
  return Answer::json_text(qm_core::rec::to_text(*made));
}

Result clipboard_files(ProjectFilesContext&) { return json::array(); }

// How far the smooth slow motion of a clip has got; null for a clip that isn't there (any more).
Result slow_motion_status(ProjectFilesContext& c) {
  const qm_core::ClipId id{c.args.at<qm_core::rec::Uuid>("clipId")};
  qm_core::model::project::Project copy;
  {
    auto doc = c.state.lock_document();
    copy = doc->project();
  }
  const auto clip =
      std::ranges::find_if(copy.timeline.clips, [&](const auto& one) { return one.id == id; });
  // A clip deleted since the page last looked is an ordinary answer, null, and differs from
  // "not_needed", which is about a clip that exists.
  if (clip == copy.timeline.clips.end()) return Answer(nullptr);
  using qm_engine::flow::ClipFlow;
  // The iterator points into `copy`, so the clip and the project passed here belong to the same
  // moment.
  const auto status = qm_engine::flow::clip_status(copy, *clip);
  switch (status.status) {
    case ClipFlow::running:
      return json{{"state", "running"}, {"progress", std::clamp(status.progress, 0.0f, 1.0f)}};
    case ClipFlow::ready:
      return json{{"state", "ready"}, {"progress", 1}};
    case ClipFlow::failed:
      return json{{"state", "failed"}, {"progress", 0}};
    // Leaves the switch for the shared answer below, where a status without a case of its own
    // would also end up.
    case ClipFlow::not_needed:
      break;
  }
  return json{{"state", "not_needed"}, {"progress", 0}};
}

}  // namespace qm_desktop::commands
