#include "commands/body.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/zoom/zoom_modify.hpp"

#include <utility>

#include "logic/zooms.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::zoom {

namespace zoom_add {

Result run(const Project&, const ZoomAdd& args) {
  auto blocks = logic::stepped_zoom_blocks(args);
  if (!blocks) return std::unexpected(std::move(blocks.error()));
  std::vector<edit::Change> list;
  list.reserve(blocks->size());
  for (auto& b : *blocks) list.emplace_back(edit::change::ZoomAdded{std::move(b)});
  return list;
}

}  // namespace zoom_add

namespace zoom_modify {

Result run(const Project& project, const ZoomModify& args) {
  const model::zoom::ZoomBlock* block = project.timeline.find_zoom(args.zoom_id);
  if (!block) return std::unexpected(edit::CoreError::not_found("zoom", args.zoom_id));
  auto after = logic::modified_zoom(*block, args);
  if (!after) return std::unexpected(std::move(after.error()));
  std::vector<edit::Change> list;
  list.emplace_back(edit::change::ZoomChanged{*block, std::move(*after)});
  return list;
}

}  // namespace zoom_modify

}  // namespace qm_core::commands::zoom
