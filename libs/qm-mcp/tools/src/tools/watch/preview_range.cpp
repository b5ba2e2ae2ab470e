// `preview_range`: a stretch of the timeline rendered as export would, a sheet of its frames
// (spread over the range and on both sides of each cut) and a report of its cuts, clips, sounds
// and how the cuts fall against the sound.

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/results.hpp"
#include "tools/watch/inspect.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::watch {

using nlohmann::json;

namespace {

// 1,000,000 / 24 is 41,666.67, rounded down. It belongs with the 24 fps of the preview render and
// is the least distance between two frames on the sheet.
constexpr std::int64_t kFramePeriod = 41'666;  // one frame at 24 fps

// Gives 4 to 16 for a whole number from 0 up and 10 for anything else. Unsigned values are clamped
// in their own type first, so huge ones end at 16.
std::size_t sheet_frames(const json& args) {
  if (args.is_object())
    if (auto it = args.find("frames"); it != args.end()) {
      if (it->is_number_unsigned())
        return std::clamp<std::uint64_t>(it->get<std::uint64_t>(), 4, 16);
      if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return std::clamp<std::int64_t>(it->get<std::int64_t>(), 4, 16);
    }
  return 10;
}

// Frames on both sides of the first cuts, then frames spread over the range; sorted, with
// frames closer than a frame period to the one before dropped, at most 16.
std::vector<std::int64_t> frame_times(std::span<const std::int64_t> cuts, std::size_t frames,
                                      std::int64_t start, std::int64_t end) {
  // Each cut gives up to two times, so frames / 2 cuts can use up the whole count: with 10 frames,
  // the first five cuts give up to 10 times.
  std::vector<std::int64_t> times = frames_around_cuts(cuts, frames / 2, kFramePeriod, start, end);
  std::int64_t n = static_cast<std::int64_t>(frames) - static_cast<std::int64_t>(times.size());
  // At least two spread frames are added even when the cuts took the whole count, so 10 can become
  // 12. It also keeps n - 1 from being zero in the division below.
  if (n < 3) n = 2;
  for (std::int64_t i = 0; i < n; ++i)
    times.push_back(start + i * (end - start - kFramePeriod) / (n - 1));
  std::ranges::sort(times);
  std::vector<std::int64_t> kept;
  // Needs the sorted order, as each time is compared only with the last one kept. With 0 and
  // 30,000 the second is dropped.
  for (const std::int64_t t : times)
    if (kept.empty() || t - kept.back() >= kFramePeriod) kept.push_back(t);
  // Asking for 16 can give 18 times with the two spread ones. The cut takes them from the end, so
  // the latest times go.
  if (kept.size() > 16) kept.resize(16);
  return kept;
}

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  const auto d = std::chrono::steady_clock::now() - since;
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

// Works on a copy of the project: the range is settled first, then the video is rendered, the cuts
// listed, the sheet built and the mix measured, and the report joins them. A failed render of the
// video or of a single frame ends the call with its error.
Answer preview_range(ToolHost& host, const json& args) {
  auto copy = open_project_copy(host);
  if (!copy) return std::unexpected(std::move(copy.error()));
  const Project& project = *copy;
  const std::int64_t timeline_end = project.timeline.duration().us;
  // Stops here because read_time_range takes a total of 0 as having no limit and would not catch
  // an empty timeline.
  if (timeline_end == 0)
    return std::unexpected(std::string("The timeline is empty: nothing to preview."));

  // A play area, if set, is the default range; explicit start and end arguments override it, but
  // not the timeline's end.
  std::int64_t default_start = 0, default_end = timeline_end;
  if (const auto& area = project.timeline.play_area) {
    default_start = area->start.us;
    default_end = area->end.us;
  }
  auto range = read_time_range(args, timeline_end, default_start, default_end, 20'000'000);
  if (!range) return std::unexpected(std::move(range.error()));
  const std::int64_t start = range->start, end = range->end;
  const std::size_t frames = sheet_frames(args);

  const auto clock = std::chrono::steady_clock::now();
  auto video = render_preview_video(project, start, end,
                                    "range-" + std::to_string(start) + "-" + std::to_string(end));
  if (!video) return std::unexpected(std::move(video.error()));

  json cuts = cut_list(project, start, end);
  // Taken out before `cuts` is moved into the report, as both the sheet and the sync rows need the
  // times.
  const std::vector<std::int64_t> cut_times = json_at_us_times(cuts);

  std::vector<inspect::SheetTile> tiles;
  for (const std::int64_t t : frame_times(cut_times, frames, start, end)) {
    auto jpeg = host.render_frame(qm_core::Time{t}, 320);
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    // A picture that can't be decoded only loses its tile; the others keep their own time labels.
    if (auto picture = inspect::decode_jpeg(*jpeg))
      tiles.push_back(inspect::SheetTile{inspect::seconds_label(t), std::move(*picture)});
  }
  const inspect::RgbPicture sheet = inspect::contact_sheet(tiles, 4);

  const auto measures = measure_mix(project, start, end, 100'000);

  std::vector<const Clip*> in_range = clips_in_range(project.timeline.clips, start, end);
  // clip_rows keeps only the first 60, so this order decides which clips are reported: by start,
  // then track, then lane. The pointers lead into `project`, which is not changed here.
  std::ranges::stable_sort(in_range, [](const Clip* a, const Clip* b) {
    if (a->start.us != b->start.us) return a->start.us < b->start.us;
    if (a->track != b->track) return a->track < b->track;
    return a->lane_index < b->lane_index;
  });

  json report = json::object();
  report["video"] = path_text(video->path).value_or(std::string());
  report["duration_us"] = end - start;
  report["start_us"] = start;
  report["end_us"] = end;
  report["size"] = json::array({video->width, video->height});
  report["fps"] = 24;
  report["note"] = range->note ? json(*range->note) : json(nullptr);
  report["sheet"] =
      "Frames left to right, top to bottom; each is labelled with its timeline time in seconds.";
  report["cuts"] = std::move(cuts);
  report["clips"] = clip_rows(in_range, 60);
  report["sound_starts"] = sound_starts(project.timeline.clips, start, end);
  report["audio"] = measures ? mix_json(*measures) : json(nullptr);
  // Uses the same cut times as the sheet. Without measures there are no onsets to compare with, so
  // the list is empty rather than filled with null rows.
  report["sync"] = measures ? cut_onset_rows(cut_times, measures->onsets) : json::array();
  report["render_ms"] = elapsed_ms(clock);

  json content = json::array();
  if (auto jpeg = inspect::frame_jpeg(sheet))
    push_content(content, json{{"type", "image"},
                               {"data", inspect::base64_encode(*jpeg)},
                               {"mimeType", "image/jpeg"}});
  push_content(content, json{{"type", "text"}, {"text", dispatch::compact_json(report)}});
  return json{{"content", std::move(content)}};
}

}  // namespace qm_mcp::watch
