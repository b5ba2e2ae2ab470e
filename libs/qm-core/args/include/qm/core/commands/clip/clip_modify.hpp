// Arguments of clip_modify: clip properties changed in one step. Every value left out (or
// null) leaves that property as it is.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/blend.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/frame.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_modify {

struct ClipModify {
  std::vector<ClipId> clip_ids;
  std::optional<float> x;  // shares of the canvas
  std::optional<float> y;
  std::optional<float> width;
  std::optional<float> height;
  std::optional<float> rotation;
  std::optional<float> opacity;
  std::optional<bool> flip_h;
  std::optional<bool> flip_v;
  std::optional<std::string> label;  // empty clears it
  std::optional<model::clip::ColorGrade> grade;
  std::optional<model::clip::FrameStyle> frame;
  std::optional<model::clip::Crop> crop;
  std::optional<model::clip::ContentFit> fit;
  std::optional<bool> remove_background;
  std::optional<model::clip::RemoveKind> remove_kind;
  std::optional<model::clip::BackdropKey> backdrop;
  std::optional<float> rotate_x;
  std::optional<float> rotate_y;
  std::optional<float> z;
  std::optional<float> focus;
  std::optional<float> focus_x;
  std::optional<float> focus_y;
  std::optional<model::clip::Reveal> reveal;
  bool remove_reveal = false;
  std::optional<bool> reverse;
  std::optional<bool> loop;
  std::optional<bool> play_once;
  std::optional<float> pivot_x;
  std::optional<float> pivot_y;
  std::optional<model::clip::BlendMode> blend;
  std::optional<bool> clip_to_frame;
  std::optional<model::clip::Echo> echo;
  std::optional<model::clip::ZoomSync> zoom_sync;
  bool remove_zoom_sync = false;
  std::optional<model::clip::ClipContent> content;
  // Content fields to change, applied after `content`; inside it null removes a field.
  std::optional<std::map<std::string, rec::JsonValue>> style;
  bool operator==(const ClipModify&) const = default;
};

const rec::RecordDesc& describe(const ClipModify*);

// The body (commands/clip/properties.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipModify& args);

}  // namespace qm_core::commands::clip::clip_modify
