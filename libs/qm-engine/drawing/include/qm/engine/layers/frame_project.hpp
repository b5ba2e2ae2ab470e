#pragma once

// The project as one frame is drawn from it, never copied: the project's settings, lanes and
// media, the clips the frame draws from (the project's own, or one side of a transition, with
// the clips the frame adds: the watermark, auto layout frames, sides run on past their cut),
// the lane stack they stack in, and media entries the project doesn't hold (the watermark's
// picture). The clips and entries it points at must outlive it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/time.hpp"

namespace qm_engine::input_log {
struct InputLog;
}

namespace qm_engine::layers {

// What frames read from files, looked up before they are built (building one reads none): the
// entry of the picture the watermark shows and the input logs of the recordings.
struct FrameFacts {
  std::optional<qm_core::model::media::MediaRef> watermark_picture;
  // By the log's path; a log that can't be read is left out.
  std::map<std::string, std::shared_ptr<const input_log::InputLog>, std::less<>> input_logs;

  std::shared_ptr<const input_log::InputLog> input_log(std::string_view path) const;
  static const FrameFacts& none();
};

struct FrameProject {
  const qm_core::model::project::Project& project;
  const FrameFacts& facts;
  std::vector<const qm_core::model::clip::Clip*> clips;  // in the timeline's order
  std::vector<qm_core::model::timeline::LaneKey> stack;  // the visual lanes, bottom first
  std::vector<const qm_core::model::media::MediaRef*> more_media;  // after the project's own

  // The project's own clips and lane stack.
  explicit FrameProject(const qm_core::model::project::Project& whole,
                        const FrameFacts& facts = FrameFacts::none());
  // Some of its clips, and clips of the frame's own, stacked as the project's lanes are.
  FrameProject(const qm_core::model::project::Project& whole, const FrameFacts& facts,
               std::vector<const qm_core::model::clip::Clip*> clips);

  // The project's entry first, then the frame's own.
  const qm_core::model::media::MediaRef* find_media(const qm_core::MediaId& id) const;
  const qm_core::model::media::MediaRef* media_of(const qm_core::model::clip::Clip& clip) const;
  const qm_core::model::clip::Clip* find_clip(const qm_core::ClipId& id) const;
  // A clip without content drawn as its media's picture: a picture clip, or a freeze frame
  // that holds a still (one holding a video's frame is drawn as that video).
  bool shows_picture(const qm_core::model::clip::Clip& clip) const;
  // The latest clip end among the clips (0 without clips).
  qm_core::Time duration() const;
};

}  // namespace qm_engine::layers
