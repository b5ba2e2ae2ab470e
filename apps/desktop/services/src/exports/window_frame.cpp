/*
 * Draws one frame of a project at a given time through renderers kept between calls. The JPEG path
 * takes its own copy and changes it in a fixed order: shape and clip list first, then the cut to
 * the top clip if asked, then the swap to proxy paths. The frame size is worked out after these
 * steps because they can change the aspect. The RGBA path does none of this and draws the project
 * as given. A failure to get a renderer and a failure to draw both come back as text.
 */
#include "exports/window_frame.hpp"

#include <algorithm>
#include <limits>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/mcp/tools/export/reframe.hpp"

namespace qm_desktop::exports {

namespace engine = qm_engine::export_;
using qm_core::model::project::Project;

// Fit leaves the switch through its break, so a value outside the enum also ends up as fit.
qm_mcp::ReframeMode reframe_mode(records::ReframeMode mode) {
  switch (mode) {
    case records::ReframeMode::fill:
      return qm_mcp::ReframeMode::fill;
    case records::ReframeMode::follow_cursor:
      return qm_mcp::ReframeMode::follow_cursor;
    case records::ReframeMode::fit:
      break;
  }
  return qm_mcp::ReframeMode::fit;
}

std::expected<Project, std::string> framed_copy(Project copy, const FrameOptions& options) {
  if (options.aspect) {
    // Equal shapes skip the reframe, so the existing layout is kept even when a mode was passed.
    if (options.reframe && !(*options.aspect == copy.aspect)) {
      auto reframed = qm_mcp::reframed_copy(copy, *options.aspect, *options.reframe);
      if (!reframed) return std::unexpected(std::move(reframed.error()));
      copy = std::move(*reframed);
    } else {
      copy.aspect = *options.aspect;
    }
  }
  // Clips are matched by the text of their ids. A list that is present but empty removes all
  // clips, unlike an absent one, and the filter runs after the reframe, which therefore still sees
  // the full timeline.
  if (options.clips) {
    std::erase_if(copy.timeline.clips, [&](const auto& clip) {
      return std::ranges::find(*options.clips, clip.id.to_string()) == options.clips->end();
    });
  }
  return copy;
}

void isolate_top_clip(Project& copy, std::int64_t at_us) {
  namespace timeline = qm_core::model::timeline;
  auto& clips = copy.timeline.clips;
  // Clips on hidden lanes are never drawn.
  std::erase_if(clips, [&](const auto& clip) {
    return copy.timeline.lane_state(clip.track, clip.lane_index).hidden;
  });
  // Negative times count as 0, the same clamp the drawing calls use, so the clip picked here is
  // the one on screen in that frame.
  const qm_core::Time at{std::max<std::int64_t>(at_us, 0)};
  const auto stack = copy.timeline.lane_stack();
  const auto lane_pos = [&](const qm_core::model::clip::Clip& clip) {
    const auto it = std::ranges::find(stack, timeline::LaneKey{clip.track, clip.lane_index});
    // A lane missing from the stack gets the largest position and so ranks above the listed ones.
    return it == stack.end() ? std::numeric_limits<std::size_t>::max()
                             : std::size_t(it - stack.begin());
  };
  // The topmost: the highest lane, and on one lane the later start (drawn last).
  const qm_core::model::clip::Clip* top = nullptr;
  for (const auto& clip : clips) {
    // The end is exclusive: with clips over 0 to 2 s and 2 to 4 s on one lane, a time of exactly 2
    // s picks the second.
    if (!timeline::is_visual_track(clip.track) ||
        !(clip.start <= at && at < timeline::clip_end(clip)))
      continue;
    // With the same lane and the same start, the clip later in the list wins because the
    // comparison is >=.
    if (!top || lane_pos(clip) > lane_pos(*top) ||
        (lane_pos(clip) == lane_pos(*top) && clip.start >= top->start))
      top = &clip;
  }
  if (!top) return;
  const auto* media = qm_core::model::project::media_of(copy, *top);
  // Without a known media size there is no shape to give the frame, so the other clips, the aspect
  // and the background stay as they are.
  if (!media || !media->width || !media->height) return;
  // This must be a copy: top points into the clips vector, whose contents are replaced below.
  qm_core::model::clip::Clip only = *top;
  // Opacity is the one transform value kept; the others fall back to their defaults, so the clip
  // is no longer moved or scaled.
  only.transform = {.opacity = only.transform.opacity};
  only.placed = false;
  only.pivot.reset();
  only.crop.reset();
  only.sizing.reset();
  only.pin.reset();
  only.fit.reset();
  // Keys of the placement would move it out of the frame again.
  using qm_core::model::animation::AnimProp;
  std::erase_if(only.keyframes, [](const auto& key) {
    return key.property == AnimProp::X || key.property == AnimProp::Y ||
           key.property == AnimProp::Width || key.property == AnimProp::Height ||
           key.property == AnimProp::Scale || key.property == AnimProp::Rotation;
  });
  clips.assign(1, std::move(only));
  // Sides are rounded down to even and held at 2 or more: 1081 becomes 1080, and 1 becomes 2. This
  // replaces any aspect set earlier from the options.
  copy.aspect =
      qm_core::model::project::Aspect::custom(std::max<std::uint32_t>(*media->width, 2) & ~1u,
                                              std::max<std::uint32_t>(*media->height, 2) & ~1u);
  copy.background = "#000000";
  copy.backdrop.reset();
}

void use_proxies(Project& copy, const std::map<std::string, std::string>& proxies) {
  for (auto& media : copy.media)
    if (const auto it = proxies.find(media.path); it != proxies.end()) media.path = it->second;
}

std::expected<qm_mcp::Picture, std::string> render_snapshot_frame(KeptRenderer& renderers,
                                                                  Project copy, std::int64_t at_us,
                                                                  std::uint32_t width,
                                                                  const FrameOptions& options) {
  auto project = framed_copy(std::move(copy), options);
  if (!project) return std::unexpected(std::move(project.error()));
  // Runs after the clip filter, so the top clip is chosen among the clips that were asked for.
  if (!options.whole_project) isolate_top_clip(*project, at_us);
  use_proxies(*project, options.proxies);
  const FrameSize size = frame_size(project->aspect, width);
  // The result is nested: the outer error means no renderer could be had for this size, the inner
  // one that the drawing failed. Both are checked below before the picture is moved out.
  auto jpeg = renderers.with(size.width, size.height, [&](engine::FrameRenderer& renderer) {
    // The renderers are shared: the canvas colour is put back for the next frame.
    renderer.set_background_left_out(options.see_through);
    auto drawn = renderer.render_jpeg(*project, std::max<std::int64_t>(at_us, 0));
    renderer.set_background_left_out(false);
    return drawn;
  });
  if (!jpeg) return std::unexpected(std::move(jpeg.error()));
  if (!*jpeg) return std::unexpected(engine::to_text(jpeg->error()));
  return std::move(**jpeg);
}

std::expected<qm_mcp::RgbaFrame, std::string> render_snapshot_rgba(KeptRenderer& renderers,
                                                                   const Project& project,
                                                                   std::int64_t at_us,
                                                                   std::uint32_t width) {
  const FrameSize size = frame_size(project.aspect, width);
  auto rgba = renderers.with(size.width, size.height, [&](engine::FrameRenderer& renderer) {
    return renderer.render_rgba(project, std::max<std::int64_t>(at_us, 0));
  });
  if (!rgba) return std::unexpected(std::move(rgba.error()));
  if (!*rgba) return std::unexpected(engine::to_text(rgba->error()));
  return qm_mcp::RgbaFrame{size.width, size.height, std::move(**rgba)};
}

}  // namespace qm_desktop::exports
