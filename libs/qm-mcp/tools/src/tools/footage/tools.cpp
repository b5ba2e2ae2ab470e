// `media_describe` and `media_contact_sheet`: the description of one video or picture (or a
// brief one of each), and a grid of a file's frames labelled with their source times.

#include <fmt/format.h>

#include "qm/mcp/tools/results.hpp"
#include "tools/footage/footage.hpp"
#include "tools/footage/index_steps.hpp"
#include "tools/watch/inspect.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::footage {

using nlohmann::json;
using qm_core::model::media::MediaKind;

namespace {

std::string_view kind_name(MediaKind kind) {
  switch (kind) {
    case MediaKind::audio:
      return "audio";
    case MediaKind::image:
      return "image";
    case MediaKind::video:
      break;
  }
  return "video";
}

// These words go into the "how" text of media_describe, so a reader can tell a file with no text
// or tags from one that was not read.
std::string_view reading_words(VisionStatus vision) {
  switch (vision) {
    case VisionStatus::done:
      return "read on this computer";
    case VisionStatus::failed:
      return "the on-device reader failed on this file, so no text or tags";
    case VisionStatus::unavailable:
      break;
  }
  return "no on-device reader here, so no text or tags";
}

// The pointer refers into project.media, so the project must outlive it and its media list must
// not change meanwhile. Both callers keep their own project copy until they return.
std::expected<const MediaRef*, std::string> find_media_by_id(const Project& project,
                                                             const std::string& id) {
  for (const MediaRef& m : project.media)
    if (m.id.to_string() == id) return &m;
  return std::unexpected(watch::media_not_found(id));
}

json ranges_json(std::span<const Range> ranges) {
  json out = json::array();
  for (const Range& r : ranges) out.push_back(json::array({r[0], r[1]}));
  return out;
}

// The middles of n equal parts of [start, end).
std::vector<std::int64_t> spread_times(std::int64_t start, std::int64_t end, std::int64_t n) {
  std::vector<std::int64_t> out;
  const std::int64_t span = end - start;
  for (std::int64_t i = 0; i < n; ++i) {
    // Multiplying by the odd number before dividing keeps the precision, and 128 bits keep a long
    // span from overflowing. For 0 to 12000000 and n = 4 the times are 1500000, 4500000, 7500000
    // and 10500000, so neither the first nor the last moment of the range is sampled.
    const __int128 at = static_cast<__int128>(span) * (2 * i + 1) / (2 * n);
    out.push_back(start + static_cast<std::int64_t>(at));
  }
  return out;
}

// Whole numbers are held to 4..24, so 2 becomes 4 and 100 becomes 24. A missing, negative,
// fractional or non-numeric value gives 12.
std::int64_t frames_asked(const json& args) {
  const auto it = args.find("frames");
  if (it == args.end()) return 12;
  // Unsigned values are clamped in their own type first, because one above the int64 maximum would
  // not survive the signed conversion.
  if (it->is_number_unsigned())
    return static_cast<std::int64_t>(std::clamp<std::uint64_t>(it->get<std::uint64_t>(), 4, 24));
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return std::clamp<std::int64_t>(it->get<std::int64_t>(), 4, 24);
  return 12;
}

}  // namespace

// Has two answers: without a string media_id it gives a brief entry for each video and picture in
// the project, and with one it describes that file shot by shot. A media_id of another type gets
// the brief list rather than an error, while an id that isn't found is an error.
Answer media_describe(ToolHost& host, const json& args) {
  auto project = watch::open_project_copy(host);
  if (!project) return std::unexpected(std::move(project.error()));
  const auto id_it = args.is_object() ? args.find("media_id") : args.end();
  if (!args.is_object() || id_it == args.end() || !id_it->is_string()) {
    json media = json::array();
    for (const MediaRef& m : project->media)
      if (auto brief = media_brief(*project, m)) media.push_back(std::move(*brief));
    return dispatch::text_result(dispatch::compact_json(json{{"media", std::move(media)}}));
  }
  const std::string id = id_it->get<std::string>();
  auto found = find_media_by_id(*project, id);
  if (!found) return std::unexpected(std::move(found.error()));
  const MediaRef& media = **found;
  if (media.kind == MediaKind::audio)
    return std::unexpected(
        std::string("That's a sound: measure it with media_preview (levels, onsets, silences)."));
  const std::atomic<bool> never{false};
  auto d = describe_media(media, never);
  if (!d) return std::unexpected(std::move(d.error()));
  // Worked out once, then used both for the "used" flag of the shots and for the used_us list, so
  // the two agree.
  const std::vector<Range> used = used_source_ranges(*project, media);
  json shots = json::array();
  for (const Shot& s : d->shots) shots.push_back(shot_output(media, d->looks, s, used));
  json o = json::object();
  o["media_id"] = id;
  o["file"] = media_file_name(media);
  o["kind"] = std::string(kind_name(media.kind));
  o["length_us"] = d->length_us;
  // Width and height are filled in separately, so one can be null while the other is known, and
  // the array keeps two places.
  o["size"] = json::array({media.width ? json(*media.width) : json(nullptr),
                           media.height ? json(*media.height) : json(nullptr)});
  o["has_audio"] = media.has_audio;
  o["transcribed"] = media.transcript.has_value();
  o["faces_known"] = !media.faces.empty();
  o["shots"] = std::move(shots);
  o["usable_us"] = ranges_json(d->usable);
  o["used_us"] = ranges_json(used);
  o["how"] = fmt::format(
      "Worked out on this computer from sampled frames: camera is how much the picture moves, "
      "focus is fine detail, light is brightness; text and tags come from a few looks a shot "
      "({}). Tags are kinds, not names: confirm with media_contact_sheet.",
      reading_words(d->vision));
  return dispatch::text_result(dispatch::compact_json(o));
}

// Picks evenly spread times in the asked range, decodes a frame for them, and answers with one
// labelled JPEG grid plus a text report. Unlike media_describe, it can't go on without a media_id.
Answer media_contact_sheet(ToolHost& host, const json& args) {
  auto project = watch::open_project_copy(host);
  if (!project) return std::unexpected(std::move(project.error()));
  const auto id_it = args.is_object() ? args.find("media_id") : args.end();
  if (!args.is_object() || id_it == args.end() || !id_it->is_string())
    return std::unexpected(std::string("media_id is required"));
  const std::string id = id_it->get<std::string>();
  auto found = find_media_by_id(*project, id);
  if (!found) return std::unexpected(std::move(found.error()));
  const MediaRef& media = **found;
  if (media.kind == MediaKind::audio)
    return std::unexpected(std::string("That's a sound: listen with media_preview instead."));
  auto path = media_file_path(media);
  if (!path) return std::unexpected(std::move(path.error()));

  // 0 stands for no known length, which also covers media with a stored duration of zero.
  const std::int64_t duration = media.duration ? media.duration->us : 0;
  std::int64_t start = watch::time_argument(args, "start").value_or(0);
  if (start < 0) start = 0;
  std::int64_t end = watch::time_argument(args, "end").value_or(duration);
  // The end is capped only when the length is known. With a 10 s file and a start of 12 s, end
  // becomes 10 s, and the check below reports an empty range.
  if (duration > 0) end = std::min(end, duration);
  const std::int64_t count = frames_asked(args);

  // With no length there is nothing to spread over, so a single frame at time 0 is asked for, and
  // start, end and the frame count don't affect which frame is read.
  std::vector<std::int64_t> times{0};
  if (duration != 0) {
    if (start >= end)
      return std::unexpected(
          fmt::format("The range is empty (the file is {:.2f} s long; times are source µs).",
                      static_cast<double>(duration) / 1e6));
    times = spread_times(start, end, count);
  }
  const auto decoded = watch::inspect::frames_at(*path, times, 320);
  // Only a complete failure stops the tool. If some of the times gave frames, the sheet is made
  // from those.
  if (decoded.empty()) return std::unexpected(std::string("Couldn't read frames from that file."));
  std::vector<watch::inspect::SheetTile> tiles;
  // Labels use the time returned with the decoded frame, and the report's list is built from the
  // same frames, so picture and text match even when fewer frames came back than were asked for.
  for (const auto& [t, frame] : decoded)
    tiles.push_back({watch::inspect::seconds_label(t), watch::inspect::nv12_to_rgb(frame)});
  json frames = contact_sheet_frame_times(decoded);
  // The layout follows the number asked for, not the number decoded: the default of 12 takes 4,
  // and 13 or more takes 6.
  const auto jpeg =
      watch::inspect::frame_jpeg(watch::inspect::contact_sheet(tiles, count < 13 ? 4 : 6));
  if (!jpeg) return std::unexpected(std::string("Couldn't encode the sheet."));

  json report = json::object();
  report["media_id"] = id;
  report["length_us"] = duration;
  report["frames"] = std::move(frames);
  report["sheet"] =
      "Left to right, top to bottom; each frame is labelled with its time in the file (seconds).";
  report["next"] = "media_preview to watch a range with sound; media_describe for usable ranges.";
  // The answer has two parts, the image as base64 and then the report as text, since the report
  // holds the times and the hint for the next step.
  json content = json::array();
  content.push_back(json{{"type", "image"},
                         {"data", watch::inspect::base64_encode(*jpeg)},
                         {"mimeType", "image/jpeg"}});
  content.push_back(json{{"type", "text"}, {"text", dispatch::compact_json(report)}});
  return json{{"content", std::move(content)}};
}

}  // namespace qm_mcp::footage
