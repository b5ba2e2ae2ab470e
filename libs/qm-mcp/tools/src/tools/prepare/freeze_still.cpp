#include <optional>
#include <utility>

#include "qm/core/commands/clip/clip_freeze_frame.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/freeze/freeze_frame.hpp"
#include "tools/host/animation_video.hpp"
#include "tools/prepare/argument_preparation.hpp"

namespace qm_mcp::dispatch {

using nlohmann::json;
using qm_core::commands::clip::clip_freeze_frame::ClipFreezeFrame;

std::expected<void, std::string> add_freeze_frame_picture(ToolHost& host, json& arguments) {
  if (arguments.is_object()) {
    const auto picture = arguments.find("picture");
    if (picture != arguments.end() && !picture->is_null()) return {};
  }
  auto read = qm_core::rec::from_tree<ClipFreezeFrame>(arguments);
  if (!read) return std::unexpected(std::move(read.error().message));

  std::optional<qm_core::model::project::Project> project;
  auto copied = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    project = d.project();
    return json(nullptr);
  });
  if (!copied) return std::unexpected(std::move(copied.error()));
  if (!project) return std::unexpected(std::string("no project is open"));

  // A large animation's video is made here, where the client hears how far it has got and can
  // cancel it, rather than unseen inside the still's first frame.
  if (const auto* clip = project->timeline.find_clip(read->clip_id); clip && clip->media_id)
    if (const auto* media = qm_core::model::project::find_media(*project, *clip->media_id))
      if (auto made = animation_video::make_for_call(media->path); !made)
        return std::unexpected(std::move(made.error()));

  const auto folder = qm_engine::freeze_frame::picture_folder(host.project_path());
  // A still that can't be made is the command's to report: it runs without one.
  if (auto still =
          qm_engine::freeze_frame::make_picture(*project, read->clip_id, read->at.us, folder))
    arguments["picture"] = qm_core::rec::to_tree(*still);
  return {};
}

}  // namespace qm_mcp::dispatch
