// `media_preview`: part of a source file placed alone in a throw-away project and rendered as
// export would, with a sheet of frames taken straight from the file, their picture measures and
// the sound's measures, all in source time.

#include <chrono>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/watch/inspect.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::watch {

using nlohmann::json;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;

namespace {

// Whole numbers are held to 4..16, so 2 gives 4 and 40 gives 16; negative, fractional or
// non-numeric values give 10. The unsigned case comes first and clamps before the cast, so a
// number above the signed range can't turn negative.
std::int64_t frames_asked(const json& args) {
  if (args.is_object())
    if (auto it = args.find("frames"); it != args.end()) {
      if (it->is_number_unsigned())
        return static_cast<std::int64_t>(
            std::clamp<std::uint64_t>(it->get<std::uint64_t>(), 4, 16));
      if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return std::clamp<std::int64_t>(it->get<std::int64_t>(), 4, 16);
    }
  return 10;
}

// Paths starting with "qm:" count as present without a look at the disk. For the others the
// error_code overloads are used, so a file that can't be read is reported as absent instead of
// throwing.
bool file_present(const std::string& path) {
  if (path.starts_with("qm:")) return true;
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(path, ec);
}

}  // namespace

// Checks the arguments and the file, builds a one-clip project, renders and measures that, and
// decodes the sheet's frames from the source file itself. Time 0 of the scratch project is `start`
// in the source, so the mix measures need shifting back, while the frame times are source times
// already.
Answer media_preview(ToolHost& host, const json& args) {
  auto copy = open_project_copy(host);
  if (!copy) return std::unexpected(std::move(copy.error()));
  const json* id_arg = args.is_object() && args.contains("media_id") ? &args["media_id"] : nullptr;
  if (!id_arg || !id_arg->is_string()) return std::unexpected(std::string("media_id is required"));
  const std::string media_id = id_arg->get<std::string>();
  // Points into `copy`, which therefore has to stay alive and unchanged while `media` is in use.
  const MediaRef* media = nullptr;
  for (const MediaRef& m : copy->media)
    if (m.id.to_string() == media_id) {
      media = &m;
      break;
    }
  if (!media) return std::unexpected(media_not_found(media_id));

  // Media without a duration is treated as 5 s long, which gives read_time_range a limit to work
  // with.
  const std::int64_t length = media->duration ? media->duration->us : 5'000'000;
  auto range = read_time_range(args, length, 0, length, 20'000'000);
  if (!range) return std::unexpected(std::move(range.error()));
  const std::int64_t start = range->start, end = range->end;
  const std::int64_t frames = frames_asked(args);

  // Tested before anything is built or rendered, so a moved file gives advice on relinking instead
  // of a render error.
  if (!file_present(media->path))
    return std::unexpected("The file for media " + media_id + " is missing (" + media->path +
                           "): relink it with media_relink.");

  Project scratch = qm_core::model::project::new_project("preview");
  // The scratch project takes the media's own proportions. Without a usable size it keeps the
  // aspect new_project gave it.
  if (media->width && media->height && *media->width != 0 && *media->height != 0)
    scratch.aspect = qm_core::model::project::Aspect::custom(*media->width, *media->height);
  scratch.media.push_back(*media);

  const bool sound_only = media->kind == MediaKind::audio;
  std::int64_t placed = end - start;
  // An image clip is placed for at least 1 s, even when a shorter range was asked for. The render
  // and the measures below still cover only end - start.
  if (media->kind == MediaKind::image) placed = std::max<std::int64_t>(placed, 1'000'000);
  qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = media->id;
  place.track =
      sound_only ? qm_core::model::clip::TrackKind::Music : qm_core::model::clip::TrackKind::Screen;
  place.source_in = qm_core::Time{start};
  place.duration = qm_core::Time{placed};
  qm_core::edit::Document document(std::move(scratch));
  if (auto applied = document.apply_single(place); !applied)
    return std::unexpected(applied.error().message());
  // Read back after the command has been applied, so this copy holds the placed clip. Both the
  // render and measure_mix work from it.
  const Project rendered = document.project();

  const auto clock = std::chrono::steady_clock::now();
  auto video = render_preview_video(
      rendered, 0, end - start,
      "media-" + media_id + "-" + std::to_string(start) + "-" + std::to_string(end));
  if (!video) return std::unexpected(std::move(video.error()));

  json content = json::array();
  json frame_rows = json::array();
  if (!sound_only) {
    // The whole series is asked for, from 0 to `frames`. Ten frames over 0 to 10 s fall at 0,
    // 1,111,111 and so on up to 9,999,999 µs, the last µs inside the range.
    const auto times = even_frame_times(start, end, frames, 0, frames);
    const auto decoded = inspect::frames_at(media->path, times, 320);
    std::vector<inspect::SheetTile> tiles;
    const inspect::DecodedFrame* previous = nullptr;
    for (const auto& [at, frame] : decoded) {
      const inspect::FrameMeasures m = inspect::frame_measures(frame, previous);
      frame_rows.push_back(json{{"at_us", at},
                                {"brightness", static_cast<double>(m.brightness)},
                                {"sharpness", static_cast<double>(m.sharpness)},
                                {"motion", static_cast<double>(m.motion)}});
      tiles.push_back(inspect::SheetTile{inspect::seconds_label(at), inspect::nv12_to_rgb(frame)});
      // Points into `decoded`, which outlives the loop. The first frame is measured with a null
      // previous frame.
      previous = &frame;
    }
    // If the JPEG can't be made, the image is left out and the text report is still returned.
    if (auto jpeg = inspect::frame_jpeg(inspect::contact_sheet(tiles, 4)))
      push_content(content, json{{"type", "image"},
                                 {"data", inspect::base64_encode(*jpeg)},
                                 {"mimeType", "image/jpeg"}});
  }
  // Measured from 0 in the scratch project, with an envelope point every 100 ms. No result, as for
  // media without sound, becomes a null "audio" below.
  const auto measures = measure_mix(rendered, 0, end - start, 100'000);

  json report = json::object();
  report["video"] = path_text(video->path).value_or(std::string());
  report["media_id"] = media_id;
  report["source_start_us"] = start;
  report["source_end_us"] = end;
  report["size"] = json::array({video->width, video->height});
  report["fps"] = 24;
  report["note"] = range->note ? json(*range->note) : json(nullptr);
  report["sheet"] = "Frames labelled with their time in the file (source seconds).";
  report["frames"] = std::move(frame_rows);
  report["audio"] = measures ? mix_json_shifted(start, *measures) : json(nullptr);
  // The range after any shortening by read_time_range, so it describes the part that was rendered,
  // not the part asked for.
  report["place_with"] = json{{"source_in", start}, {"duration", end - start}};
  report["render_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - clock)
                            .count();
  push_content(content, json{{"type", "text"}, {"text", dispatch::compact_json(report)}});
  return json{{"content", std::move(content)}};
}

}  // namespace qm_mcp::watch
