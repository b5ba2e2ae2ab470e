// The README's main job as a project: a title over a filled box, `seconds` long (what
// scripts/first-project.sh builds through the command line).
#pragma once

#include <utility>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_bench {

inline qm_core::model::project::Project first_project(int seconds) {
  namespace clip = qm_core::model::clip;
  using qm_core::Time;
  auto p = qm_core::model::project::new_project("First video");
  auto box = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{},
                              Time::from_secs(seconds));
  box.transform = {0.1f, 0.62f, 0.8f, 0.12f};
  clip::ShapeContent shape;
  shape.fill = "#3D5AFE";
  box.content = clip::ClipContent{std::move(shape)};
  p.timeline.clips.push_back(std::move(box));
  auto title = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time{},
                                Time::from_secs(seconds));
  title.transform = {0.1f, 0.3f, 0.8f, 0.25f};
  clip::TextContent text;
  text.text = "Hello from Quillmont";
  text.size = 120;
  text.color = "#FFFFFF";
  title.content = clip::ClipContent{std::move(text)};
  p.timeline.clips.push_back(std::move(title));
  return p;
}

}  // namespace qm_bench
