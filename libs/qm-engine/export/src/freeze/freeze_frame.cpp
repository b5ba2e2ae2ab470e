/*
 * Makes a still picture of what a clip shows at one timeline moment and returns it as a media
 * reference. make_picture turns the timeline time into a source time, builds a file name from the
 * source's stem and that time, and decodes when no file of that name exists yet. A decoded frame
 * is turned upright, converted to RGB and written under a temporary name, then renamed, so a
 * half-written picture does not take the final name. New or found, the file is probed to fill the
 * result. Failures travel back as text.
 */
#include "qm/engine/freeze/freeze_frame.hpp"

#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "qm/core/folders.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/engine/picture/png_write.hpp"

namespace qm_engine::freeze_frame {

namespace fs = std::filesystem;
using qm_core::model::media::MediaRef;

namespace {

// Frames this close before the moment count as showing it.
constexpr std::int64_t tolerance_us = 1000;

// The source time shown at the timeline time, never before the source's start.
std::int64_t source_us_at(const qm_core::model::clip::Clip& clip, std::int64_t at_us) {
  const double t = qm_core::model::timing::source_time(clip.time_map(), static_cast<double>(at_us));
  const std::int64_t us = qm_core::time::trunc_saturating(t);
  return us < 0 ? 0 : us;
}

// The frame shown at `source_us`: the seek's frame, then later frames as long as they still lie
// within the tolerance of the moment.
std::expected<decode::DecodedFrame, std::string> frame_at(const std::string& path,
                                                          std::int64_t source_us) {
  auto decoder = decode::VideoDecoder::open(path, false);
  if (!decoder) return std::unexpected(decoder.error().text());
  auto pair = decoder->frames_at(source_us);
  if (!pair) return std::unexpected(pair.error().text());
  decode::DecodedFrame current;
  // A seek may come back without a frame of its own. The next frame decoded then stands in, and
  // "no frame there" is returned if the stream has none left.
  if (pair->first) {
    current = std::move(*pair->first);
  } else {
    auto got = decoder->next_frame_into(current);
    if (!got) return std::unexpected(got.error().text());
    if (!*got) return std::unexpected(std::string("no frame there"));
  }
  // The seek already read the frame after its own; it is the first one looked at here.
  std::optional<decode::DecodedFrame> next;
  if (pair->first) next = std::move(pair->second);
  // With source_us 50000 and frames at 33333 and 66667, the later frame lies past 51000, so the
  // one at 33333 is kept. With source_us 66000 the limit is 67000, so the frame at 66667 is taken
  // and the loop ends.
  while (qm_core::time::saturating_add(current.time_us(), tolerance_us) < source_us) {
    if (!next) {
      decode::DecodedFrame read;
      auto got = decoder->next_frame_into(read);
      if (!got) return std::unexpected(got.error().text());
      // At the end of the stream the frame in hand stays, so a moment past the last frame gives
      // that last frame.
      if (!*got) break;
      next = std::move(read);
    }
    if (next->time_us() > qm_core::time::saturating_add(source_us, tolerance_us)) break;
    current = std::move(*next);
    // Moving the frame out leaves the optional engaged; without the reset the next turn would use
    // the emptied frame instead of reading a new one.
    next.reset();
  }
  return current;
}

// An 8-bit RGB picture as a PNG file; the picture writer's text on failure.
std::expected<void, std::string> write_png(const fs::path& file,
                                           const std::vector<std::uint8_t>& rgb,
                                           std::uint32_t width, std::uint32_t height) {
  return sprite::write_png_file(file, {rgb, width, height, sprite::PngChannels::rgb});
}

}  // namespace

fs::path picture_folder(const std::optional<fs::path>& project_folder) {
  if (project_folder) return *project_folder / "media";
  return qm_core::folders::videos_dir() / "Freeze frames";
}

// "/a/clip.mp4" at 1234567 us gives "Freeze clip 1.235s.png". make_picture finds earlier pictures
// by this name, so a change of format makes it render them again.
std::string picture_file_name(const std::string& media_path, std::int64_t source_us) {
  const fs::path path(media_path);
  std::string stem = path.has_stem() ? qm_core::text::utf8::lossy(path.stem().string()) : "video";
  return fmt::format("Freeze {} {:.3f}s.png", stem, static_cast<double>(source_us) / 1e6);
}

std::expected<MediaRef, std::string> make_picture(const qm_core::model::project::Project& project,
                                                  const qm_core::ClipId& clip_id,
                                                  std::int64_t at_us, const fs::path& folder) {
  const auto* clip = project.timeline.find_clip(clip_id);
  if (!clip) return std::unexpected("no clip " + clip_id.to_string());
  // A clip without a media id and a clip whose id the project does not list both end as null here
  // and get the same error.
  const MediaRef* media =
      clip->media_id ? qm_core::model::project::find_media(project, *clip->media_id) : nullptr;
  if (!media) return std::unexpected(std::string("freeze frame needs a video clip"));

  const std::int64_t source_us = source_us_at(*clip, at_us);
  const fs::path file = folder / picture_file_name(media->path, source_us);
  std::error_code ec;
  // A picture already there is reused without decoding. If the check itself fails, exists returns
  // false and the picture is made again.
  if (!fs::exists(file, ec)) {
    auto frame = frame_at(media->path, source_us);
    if (!frame) return std::unexpected(std::move(frame.error()));

    // Quarter turns: a rotation of 270 gives 3, and 450 gives 5 % 4 = 1. If the probe fails the
    // frame stays as decoded.
    std::uint32_t turns = 0;
    if (const auto info = probe::probe_media_streams(media->path))
      turns = (info->rotation / 90u) % 4u;
    const decode::DecodedFrame upright = thumbnail::rotate_nv12(*frame, turns);
    const std::vector<std::uint8_t> rgb = thumbnail::nv12_to_rgb(upright);
    const std::uint64_t w = upright.width(), h = upright.height();
    // The zero tests come first because h is a divisor. Dividing the maximum by 3 and h keeps w *
    // h * 3 from wrapping before it is compared; a 1920 by 1080 picture needs 6220800 bytes.
    if (w == 0 || h == 0 || w > std::numeric_limits<std::uint64_t>::max() / 3 / h ||
        rgb.size() < w * h * 3)
      return std::unexpected(std::string("bad frame size"));

    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(ec.message());
    fs::path temporary = file;
    // The name ends in ".png.tmp" and stays in the same folder, so the rename does not have to
    // cross file systems.
    temporary.replace_extension("png.tmp");
    if (auto written = write_png(temporary, rgb, upright.width(), upright.height()); !written) {
      fs::remove(temporary, ec);
      return std::unexpected(std::move(written.error()));
    }
    fs::rename(temporary, file, ec);
    if (ec) {
      const std::string text = ec.message();
      // The cleanup has its own error code, so the caller is told why the rename failed and not
      // how the removal went.
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return std::unexpected(text);
    }
  }

  auto probed = probe::probe_media(file.string());
  if (!probed) return std::unexpected(probed.error().text());
  return std::move(*probed);
}

}  // namespace qm_engine::freeze_frame
