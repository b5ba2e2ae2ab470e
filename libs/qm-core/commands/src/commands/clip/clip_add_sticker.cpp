// `clip_add_sticker`: a built-in sticker as an image layer showing its picture from the stickers
// folder; the picture's media item is added the first time the project uses that sticker.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/body.hpp"
#include "logic/film_layers.hpp"
#include "qm/core/catalog/stickers.hpp"
#include "qm/core/commands/clip/sticker_layer.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/ids/new_id.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::sticker_layer {

namespace {

// Centred, its longer side 320 px at the 1080 px reference, in its own proportions.
clip_add_content::CanvasRect default_place(const Project& project,
                                           const catalog::Sticker& sticker) {
  const auto [canvas_w, canvas_h] = project.canvas_size();
  const float w = static_cast<float>(sticker.width);
  const float h = static_cast<float>(sticker.height);
  // A 512 by 256 sticker gets scale 0.625 and so measures 320 by 160. On a 1920 by 1080 canvas
  // that is a width of about 0.167 and a height of about 0.148.
  const float scale = 320.0f / std::max(w, h);
  clip_add_content::CanvasRect r;
  r.width = scale * w / canvas_w;
  r.height = scale * h / canvas_h;
  r.x = 0.5f - r.width / 2;
  r.y = 0.5f - r.height / 2;
  return r;
}

}  // namespace

Result run(const Project& project, const ClipAddSticker& args) {
  const catalog::Sticker* sticker = catalog::find_sticker(args.sticker);
  if (!sticker) {
    // The known ids go into the error along with the name that was not found.
    std::vector<std::string_view> ids;
    for (const catalog::Sticker& s : catalog::builtin_stickers()) ids.push_back(s.id);
    return std::unexpected(logic::name_not_found_error("sticker", args.sticker, ids));
  }
  if (args.duration.us < 1)
    return std::unexpected(edit::CoreError::invalid("duration must be positive"));
  // The end is needed for the lane search below, so an end that cannot be represented stops the
  // call here.
  auto end = logic::checked_end(args.start, args.duration);
  if (!end) return std::unexpected(std::move(end.error()));

  const clip_add_content::CanvasRect place =
      args.rect ? *args.rect : default_place(project, *sticker);
  // Written as "not greater than" so that NaN fails too.
  if (!(place.width > 0) || !(place.height > 0))
    return std::unexpected(edit::CoreError::invalid("rect width and height must be positive"));

  // The sticker goes above the image layers it overlaps in time, so it is not hidden beneath them.
  auto lane =
      project.timeline.lane_above_overlaps(model::clip::TrackKind::Images, Range{args.start, *end});
  if (!lane) return std::unexpected(std::move(lane.error()));

  edit::ChangeList out;
  // The path is what identifies a sticker's media item. It must be built the same way for each
  // call, or the search below misses the earlier item and a second one is added.
  const std::string path = folders::sticker_file_path(sticker->id).string();
  MediaId media_id;
  const auto known = std::ranges::find(project.media, path, &model::media::MediaRef::path);
  if (known != project.media.end()) {
    // The sticker was used before, so the new clip shares its media item and the change list holds
    // the clip alone.
    media_id = known->id;
  } else {
    model::media::MediaRef media;
    // The id is made here, not by whoever applies the changes, because the clip below has to refer
    // to it.
    media.id = MediaId{ids::new_random_id()};
    media.path = path;
    media.kind = model::media::MediaKind::image;
    media.width = sticker->width;
    media.height = sticker->height;
    media.transparent = true;
    media.has_audio = false;
    media.rotation = 0;
    // Copied before the record is moved into the change list.
    media_id = media.id;
    // Recorded ahead of the clip, so the media exists by the time a clip naming it is added.
    edit::push_media_added(out, std::move(media));
  }

  model::clip::Clip clip = model::clip::Clip::make(
      model::clip::ClipKind::Image, model::clip::TrackKind::Images, args.start, args.duration);
  clip.lane_index = *lane;
  clip.media_id = media_id;
  clip.label = sticker->name;
  clip.transform.x = place.x;
  clip.transform.y = place.y;
  clip.transform.width = place.width;
  clip.transform.height = place.height;
  model::clip::ImageContent image;
  // Contain shows the whole sticker undistorted even when the given rect has another shape.
  image.fit = model::clip::ImageFit::contain;
  clip.content = model::clip::ClipContent(image);
  edit::push_clip_added(out, std::move(clip));
  return out;
}

}  // namespace qm_core::commands::clip::sticker_layer
