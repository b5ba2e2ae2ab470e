/*
 * Turns the chosen still, a moment of the timeline or an image file, into JPEG bytes and places
 * them as an exported file's cover. Both kinds of source are first reduced to a project and a time
 * in microseconds, so one renderer call draws either. Errors travel up as text until the embedding
 * step, which prints them and returns nothing, just as when no cover is set.
 */
#include "qm/engine/export/export_source.hpp"

#include <cstdio>

#include "qm/engine/decode/probe.hpp"
#include "qm/engine/export/cover.hpp"
#include "qm/engine/export/frame_renderer.hpp"

namespace qm_engine::export_ {

std::optional<ExportSource> cover_source(const qm_core::model::project::Project& project) {
  const auto& cover = project.presentation.cover;
  if (!cover) return std::nullopt;
  // A cover's own image wins over its time.
  if (cover->image) return MediaFile{*cover->image};
  return ProjectFrame{cover->time.us};
}

std::expected<std::pair<qm_core::model::project::Project, std::int64_t>, std::string>
export_source_project(const qm_core::model::project::Project& project, const ExportSource& source) {
  if (const auto* frame = std::get_if<ProjectFrame>(&source))
    return std::pair{project, frame->time_us};
  auto media = probe::probe_media(std::get<MediaFile>(source).path);
  if (!media) return std::unexpected(media.error().text());
  namespace clip = qm_core::model::clip;
  qm_core::model::project::Project copy = project;
  // The file becomes the only clip of a copy, lasting one second from 0 and drawn at time 0. Zooms
  // go too, since they were timed for the clips just removed.
  copy.timeline.clips.clear();
  copy.timeline.zooms.clear();
  // Read before the move on the next line gives the probed media away.
  const auto id = media->id;
  copy.media = {std::move(*media)};
  auto shown = clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, qm_core::Time{},
                                qm_core::Time::from_us(1'000'000));
  shown.media_id = id;
  shown.content = clip::ClipContent{clip::ImageContent{}};
  copy.timeline.clips.push_back(std::move(shown));
  return std::pair{std::move(copy), std::int64_t{0}};
}

std::expected<std::vector<std::uint8_t>, std::string> render_source_jpeg(
    const qm_core::model::project::Project& project, const ExportSource& source,
    std::uint32_t width, std::uint32_t height) {
  // Clearing the lowest bit rounds an odd side down to an even one: 1081 becomes 1080.
  auto renderer = FrameRenderer::create(width & ~1u, height & ~1u);
  if (!renderer) return std::unexpected(to_text(renderer.error()));
  auto drawn = export_source_project(project, source);
  if (!drawn) return std::unexpected(drawn.error());
  auto jpeg = renderer->render_jpeg(drawn->first, drawn->second);
  if (!jpeg) return std::unexpected(to_text(jpeg.error()));
  return std::move(*jpeg);
}

std::optional<std::string> embed_cover_art(const qm_core::model::project::Project& project,
                                           const std::string& export_path, std::uint32_t width,
                                           std::uint32_t height) {
  const auto source = cover_source(project);
  if (!source) return std::nullopt;
  auto jpeg = render_source_jpeg(project, *source, width, height);
  if (!jpeg) {
    std::fprintf(stderr, "[export] %s\n", jpeg.error().c_str());
    return std::nullopt;
  }
  return place_cover(export_path, *jpeg, width, height);
}

}  // namespace qm_engine::export_
