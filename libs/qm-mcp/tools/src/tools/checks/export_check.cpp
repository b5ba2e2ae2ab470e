/*
 * Runs a row of independent checks over a project, each adding its findings to one shared list,
 * which is then sorted by time. `run_export_check` decides which run: the ones that render frames,
 * decode sound files or look at drives need `full`, while the others read only the project's own
 * data. Timeline times are turned into source times wherever a check compares against faces or
 * transcripts, since those are stamped in the file's time. `to_json` writes the result for the
 * caller.
 */
#include "tools/checks/export_check.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/folders.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/decoded_file.hpp"
#include "tools/checks/clip_facts.hpp"
#include "tools/checks/layout.hpp"

namespace qm_mcp::export_check {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TextContent;
using qm_core::model::media::MediaKind;
using qm_core::model::project::Project;
using qm_core::model::timeline::clip_end;

namespace {

using checks::clock;
using checks::frame_us;
using checks::is_picture_clip;
using checks::sounds;
using checks::text_of;

// A cut this close to a word's edge (µs) leaves the word whole.
constexpr std::int64_t word_edge_us = 30'000;
// Gaps and clips this many frames long or shorter flash at a cut.
constexpr std::int64_t flash_frames = 2;

// Titles may hold line breaks; spaces keep the quoted words within one line of the message.
std::string one_line(std::string text) {
  std::ranges::replace(text, '\n', ' ');
  return text;
}

// The source time (µs) of a clip at a timeline time inside it.
std::int64_t source_us(const Clip& clip, Time at) {
  // The offset into the clip goes through its time map, so speed changes are respected, and is
  // then added to where the clip starts in its file.
  const auto map = clip.time_map();
  return clip.source_in.us + static_cast<std::int64_t>(qm_core::model::timing::source_offset(
                                 map, double(at.us - clip.start.us)));
}

void faces_covered(const Project& project, std::vector<ExportIssue>& out) {
  // The ink rectangle is compared in canvas pixels, so face positions are scaled by these.
  const auto [cw, ch] = project.canvas_size();
  for (const Clip& text_clip : project.timeline.clips) {
    const TextContent* text = text_of(text_clip);
    if (!text || text->text.empty()) continue;
    // The middle of the words' time on screen.
    const Time at{text_clip.start.us + text_clip.duration.us / 2};
    // The drawn words count, not the clip's box, so a wide box with short text beside a face
    // raises nothing. No rectangle means there is nothing to compare.
    const auto ink = layout_check::text_ink_rect(project, text_clip, at);
    if (!ink) continue;
    for (const Clip& video : project.timeline.clips) {
      // Footage of every size is considered, with its end exclusive, so at a cut only the later
      // clip matches.
      if (!is_picture_clip(video) || video.start > at || !(at < clip_end(video))) continue;
      const auto* media = qm_core::model::project::media_of(project, video);
      if (!media || media->faces.empty()) continue;
      const double t = double(source_us(video, at)) / 1e6;
      const auto nearest = std::ranges::min_element(
          media->faces, {}, [&](const auto& f) { return std::fabs(double(f.t) - t); });
      // Faces are samples in time. One more than a second from this moment says too little about
      // where the face is now.
      if (std::fabs(double(nearest->t) - t) > 1.0) continue;
      // Evaluated at `at`, so footage that moves or zooms is placed where it stands at that
      // moment.
      const auto box = qm_core::model::clip::transform_at(video, at);
      // The centre becomes a left edge within the footage, then a place on the canvas. On a 1920
      // wide canvas, a box at x 0.5 and 0.5 wide with a face at x 0.5 and w 0.2 gives (0.5 + 0.4 *
      // 0.5) * 1920 = 1344, and a width of 192.
      const float fx = (box.x + (nearest->x - nearest->w / 2) * box.width) * cw;
      const float fy = (box.y + (nearest->y - nearest->h / 2) * box.height) * ch;
      const float fw = nearest->w * box.width * cw, fh = nearest->h * box.height * ch;
      const auto& r = *ink;
      // Both rectangles are left, top, width and height; they must overlap on both axes, and
      // touching edges don't count.
      if (r[0] < fx + fw && fx < r[0] + r[2] && r[1] < fy + fh && fy < r[1] + r[3]) {
        out.push_back({"face_covered",
                       at,
                       {text_clip.id, video.id},
                       fmt::format("\"{}\" covers the speaker's face at {}: move it under the "
                                   "chin (captions_clear_face) or to the side.",
                                   one_line(text->shown_text()), clock(at))});
        // One issue per text clip is enough, even when several pictures with faces lie under it.
        break;
      }
    }
  }
}

void cut_flashes(const Project& project, std::vector<ExportIssue>& out) {
  // At 30 fps this is 2 * 33333 = 66666 µs, used for both short clips and gaps.
  const std::int64_t limit = flash_frames * frame_us(project);
  // Gaps are looked for within one lane of one track, since clips in different lanes don't follow
  // each other.
  std::map<std::pair<int, int>, std::vector<const Clip*>> lanes;
  for (const Clip& c : project.timeline.clips) {
    if (!is_picture_clip(c)) continue;
    // The frame count in the message is rounded up: 40,000 µs at 30 fps is more than one frame and
    // reads as 2 frames. A clip of zero length is left out.
    if (c.duration.us > 0 && c.duration.us <= limit)
      out.push_back({"cut_flash",
                     c.start,
                     {c.id},
                     fmt::format("A clip only {} frame{} long flashes at {}: make it longer or "
                                 "take it out.",
                                 (c.duration.us + frame_us(project) - 1) / frame_us(project),
                                 c.duration.us > frame_us(project) ? "s" : "", clock(c.start))});
    // A clip reported as too short still joins its lane, so the gaps on either side of it are
    // judged as well.
    lanes[{int(c.track), int(c.lane_index)}].push_back(&c);
  }
  for (auto& [lane, clips] : lanes) {
    // The project's clip order isn't assumed to be time order, and the loop below compares direct
    // neighbours only.
    std::ranges::stable_sort(clips, {}, [](const Clip* c) { return c->start.us; });
    for (std::size_t i = 1; i < clips.size(); ++i) {
      const Time gap_start = clip_end(*clips[i - 1]);
      const std::int64_t gap = clips[i]->start.us - gap_start.us;
      // Zero means the clips meet and a negative value means they overlap; a gap over the limit is
      // taken as meant.
      if (gap <= 0 || gap > limit) continue;
      // Only a blink of background: nothing else covers the gap.
      bool covered = false;
      // A single other clip has to span the whole gap. Two that cover it only between them don't
      // count.
      for (const Clip& c : project.timeline.clips)
        if (is_picture_clip(c) && c.start <= gap_start && clips[i]->start <= clip_end(c) &&
            &c != clips[i - 1] && &c != clips[i])
          covered = true;
      if (covered) continue;
      out.push_back({"cut_flash",
                     gap_start,
                     {clips[i - 1]->id, clips[i]->id},
                     fmt::format("The background blinks through a {} µs gap at the cut at {}: "
                                 "close the gap.",
                                 gap, clock(gap_start))});
    }
  }
}

void clipped_words(const Project& project, std::vector<ExportIssue>& out) {
  for (const Clip& c : project.timeline.clips) {
    // Only muting is tested here, so a clip at volume 0 is still checked.
    if (c.muted || c.duration.us <= 0) continue;
    const auto* media = qm_core::model::project::media_of(project, c);
    if (!media || !media->transcript || (!media->has_audio && media->kind != MediaKind::audio))
      continue;
    // Both cuts are put into the file's time, where the transcript's words are stamped, while the
    // timeline time is kept alongside for the report.
    const std::int64_t cut_in = source_us(c, c.start);
    const std::int64_t cut_out = source_us(c, clip_end(c));
    for (const auto& word : media->transcript->words) {
      for (const auto& [cut, at] : {std::pair{cut_in, c.start}, std::pair{cut_out, clip_end(c)}}) {
        // The cut must lie deeper than 30 ms inside the word: one spoken from 1,000,000 to
        // 1,400,000 is clipped only by a cut between 1,030,000 and 1,370,000. A word of 60 ms or
        // less can never match.
        if (!(word.start.us + word_edge_us < cut && cut < word.end.us - word_edge_us)) continue;
        // A cut at the very start or end of the file cuts nothing.
        if (cut <= 0 || (media->duration && cut >= media->duration->us)) continue;
        out.push_back({"clipped_word",
                       at,
                       {c.id},
                       fmt::format("The cut at {} goes through the word \"{}\": move it to "
                                   "before or after the word.",
                                   clock(at), word.text)});
      }
    }
  }
}

void loudness(const Project& project, std::vector<ExportIssue>& out) {
  // A set target settles the matter for the whole project, whatever the clips are like.
  if (project.presentation.mix.loudness) return;
  std::vector<ClipId> sounding;
  for (const Clip& c : project.timeline.clips)
    if (sounds(project, c)) sounding.push_back(c.id);
  if (sounding.empty()) return;
  // It carries no time because it concerns the whole video; the clips that sound are listed
  // instead.
  out.push_back({"loudness", std::nullopt, std::move(sounding),
                 "The sound has no loudness target, so it may play too quiet or too loud: "
                 "project_set_presentation {mix: {loudness: -14}} levels it."});
}

// A level to one decimal, never "-0.0".
double shown_db(float db) {
  // Rounding -0.04 gives negative zero, which equals 0.0 and is swapped for the plain zero below.
  const double v = std::round(static_cast<double>(db) * 10.0) / 10.0;
  return v == 0.0 ? 0.0 : v;
}

// Sound files cut off at full scale: distortion no level setting takes back out. Each file is
// read once; the issue names every clip that plays it.
void clipped_sound(const Project& project, std::vector<ExportIssue>& out) {
  std::map<std::string, std::vector<const Clip*>> by_file;
  for (const Clip& c : project.timeline.clips) {
    if (!sounds(project, c)) continue;
    const auto* media = qm_core::model::project::media_of(project, c);
    // `sounds` has already made sure the media exists. Paths starting with "qm:" are not handed to
    // the file reader.
    if (media->path.empty() || media->path.starts_with("qm:")) continue;
    by_file[media->path].push_back(&c);
  }
  // Within a file the clips keep project order, so `first` is the earliest in that order and not
  // necessarily in time.
  for (const auto& [path, clips] : by_file) {
    const auto peak = qm_engine::audio::file_peak(fs::path(path));
    // A file whose peak can't be had is passed over without an issue.
    if (!peak || !peak->clips()) continue;
    const Clip& first = *clips.front();
    // Where the first cut-off top falls on the timeline, when the first clip plays it.
    Time at = first.start;
    const std::int64_t into = peak->first_flat_us - first.source_in.us;
    // Source and timeline run in step only at speed 1. With the first flat top at 5 s, a source
    // start of 2 s and a clip at 10 s, the issue lands at 13 s. Otherwise it stays at the clip's
    // start.
    if (into >= 0 && into < first.duration.us && first.speed == 1.0f)
      at = Time{first.start.us + into};
    std::vector<ClipId> ids;
    for (const Clip* c : clips) ids.push_back(c->id);
    out.push_back({"clipping", at, std::move(ids),
                   fmt::format("{} is cut off at full scale (peak {:.1f} dBFS, {} times, the first "
                               "{:.1f} s into the file): it sounds distorted, and lowering its "
                               "volume doesn't take that out. Record it again lower, or use "
                               "another take.",
                               fs::path(path).filename().string(), shown_db(peak->peak_db),
                               peak->flat_tops, static_cast<double>(peak->first_flat_us) / 1e6)});
  }
}

void cloud_media(const Project& project, const std::vector<RemoteDrive>& drives,
                 std::vector<ExportIssue>& out) {
  std::vector<std::string> names;
  std::vector<ClipId> clips;
  for (const Clip& c : project.timeline.clips) {
    const auto* media = qm_core::model::project::media_of(project, c);
    // Drive folders are compared as path prefixes, which a relative path could not match
    // meaningfully.
    if (!media || media->path.empty() || !fs::path(media->path).is_absolute()) continue;
    // Takes out "." and ".." parts by text alone, without touching the drive, so that the prefix
    // test sees the plain folder names.
    const fs::path file = fs::path(media->path).lexically_normal();
    for (const RemoteDrive& d : drives) {
      // Compares whole path parts, not characters: /mnt/net holds /mnt/net/a.mp4 but not
      // /mnt/network/a.mp4. The file is inside when the drive's folder is used up first.
      const auto [end, rest] = std::ranges::mismatch(d.folder, file);
      if (end != d.folder.end()) continue;
      if (std::ranges::find(names, d.name) == names.end()) names.push_back(d.name);
      clips.push_back(c.id);
      // The first matching drive takes the clip, so its id is listed once even when drive folders
      // are nested.
      break;
    }
  }
  if (names.empty()) return;
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
  out.push_back({"cloud_media", std::nullopt, std::move(clips),
                 fmt::format("Footage is on {}: the export downloads it as it goes, so it can "
                             "take longer.",
                             joined)});
}

}  // namespace

json to_json(const std::vector<ExportIssue>& issues) {
  json out = json::array();
  for (const ExportIssue& i : issues) {
    json issue{{"kind", i.kind}};
    // Fields without a value are left out, not written as null, so an issue of the whole video has
    // no `at_us`.
    if (i.at) issue["at_us"] = i.at->us;
    if (!i.clip_ids.empty()) {
      json ids = json::array();
      for (const ClipId& id : i.clip_ids) ids.push_back(id.to_string());
      issue["clip_ids"] = std::move(ids);
    }
    if (i.text) issue["text"] = *i.text;
    out.push_back(std::move(issue));
  }
  return out;
}

// Gathers cloud folders by their usual names under the home folder, then network mounts from the
// system's mount table.
std::vector<RemoteDrive> remote_drives() {
  std::vector<RemoteDrive> out;
  const fs::path home = qm_core::folders::home_dir();
  for (const char* name : {"Dropbox", "OneDrive", "Google Drive", "GoogleDrive", "pCloudDrive",
                           "MEGA", "Nextcloud", "ownCloud", "Box"}) {
    // The error code form doesn't throw; a folder that can't be looked at counts as absent.
    std::error_code ec;
    if (fs::is_directory(home / name, ec)) out.push_back({home / name, name});
  }
  // Where this file doesn't exist the stream fails to open, the loop never runs and only the home
  // folders are returned.
  std::ifstream mounts("/proc/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, folder, type;
    // The first three fields of a mount line are device, mount point and file system type; shorter
    // lines are skipped.
    if (!(fields >> device >> folder >> type)) continue;
    const bool network = type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" ||
                         type == "smbfs" || type == "davfs" || type == "fuse.sshfs" ||
                         type == "fuse.rclone" || type == "fuse.gvfsd-fuse" || type == "afs";
    if (network) out.push_back({fs::path(folder), "network drive " + folder});
  }
  return out;
}

std::vector<ExportIssue> run_export_check(const Project& project, bool full,
                                          const std::vector<RemoteDrive>& drives,
                                          const layout_check::FrameSource& frames) {
  std::vector<ExportIssue> out;
  if (full)
    for (const auto& issue : layout_check::check_layout(project, std::nullopt, frames)) {
      // The layout check finds other kinds too, but only these two are passed on, and `off_frame`
      // is renamed for this report.
      if (issue.kind == "contrast")
        out.push_back(
            {"contrast", issue.from, {issue.clip_id}, "\"" + issue.text + "\": " + issue.detail});
      else if (issue.kind == "off_frame")
        out.push_back({"text_off_frame",
                       issue.from,
                       {issue.clip_id},
                       "\"" + issue.text + "\": " + issue.detail});
    }
  faces_covered(project, out);
  cut_flashes(project, out);
  clipped_words(project, out);
  loudness(project, out);
  // These read whole sound files or concern only the export's length, so a quick check leaves them
  // out.
  if (full) {
    clipped_sound(project, out);
    cloud_media(project, drives, out);
  }
  // In time order; an issue of the whole video stands with those at the start.
  std::ranges::stable_sort(out, {}, [](const ExportIssue& i) { return i.at.value_or(Time{}).us; });
  return out;
}

std::vector<ExportIssue> run_export_check(const Project& project, bool full,
                                          const layout_check::FrameSource& frames) {
  // Drives are looked up only for a full check, since the quick one never uses them.
  return run_export_check(project, full, full ? remote_drives() : std::vector<RemoteDrive>{},
                          frames);
}

}  // namespace qm_mcp::export_check
