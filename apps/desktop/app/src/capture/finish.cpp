/*
 * Turns recorded files into timeline edits. finish_recording probes each file, collects import and
 * clip commands, and applies them to a Document as one batch; the links, the device frame and the
 * camera's look follow in batches of their own, because they name clips by ids that are read back
 * from the timeline. A screen or second source piece that can't be probed ends the whole run with
 * an error, while an unreadable sound or camera file, or a refused device frame, is only logged.
 */
#include "capture/finish.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "capture/recording.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_set_device.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/lane/lane_set_flags.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_desktop::capture {

namespace {

namespace fs = std::filesystem;
using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia;
using qm_core::commands::clip::clip_link::ClipLink;
using qm_core::commands::clip::clip_modify::ClipModify;
using qm_core::commands::clip::clip_set_device::ClipSetDevice;
using qm_core::commands::lane::lane_set_flags::LaneRename;
using qm_core::commands::media::media_import::MediaImport;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaRef;

// Stands in wherever a width or height is missing or zero, which also keeps the divisions below
// from dividing by zero.
constexpr double kWide = 16.0 / 9.0;

// Sets no duration and no rectangle; callers that need them fill them in.
ClipAddFromMedia clip_of(const MediaRef& media, TrackKind track, Time start) {
  ClipAddFromMedia add;
  add.media_id = media.id;
  add.track = track;
  add.start = start;
  return add;
}

double aspect_of(const MediaRef& media) {
  if (!media.width || !media.height || *media.width == 0 || *media.height == 0) return kWide;
  return static_cast<double>(*media.width) / static_cast<double>(*media.height);
}

double project_aspect(const qm_core::model::project::Project& project) {
  const auto [w, h] = project.aspect.sides();
  if (w == 0 || h == 0) return kWide;
  return static_cast<double>(w) / static_cast<double>(h);
}

// A piece rebuilt from its files has no duration of its own: the file's counts.
std::int64_t length_of(const qm_capture::RecordedPiece& piece, const MediaRef& media) {
  if (piece.duration_us > 0) return static_cast<std::int64_t>(piece.duration_us);
  // With no duration from either source the length is 0, and the next piece then starts at the
  // same time as this one.
  return media.duration ? media.duration->us : 0;
}

std::expected<MediaRef, base::AppError> probe(const fs::path& path) {
  auto media = qm_engine::probe::probe_media(path.string());
  if (!media) return std::unexpected(base::app_error_internal(media.error().text()));
  return std::move(*media);
}

// What later steps need to know about a screen piece: where the second source's clip goes, how
// long it may be, and which media to link.
struct PlacedPiece {
  Time start;
  std::int64_t length = 0;
  std::vector<qm_core::MediaId> media;  // the screen's, then the microphone's and what played
};

std::expected<void, base::AppError> apply_batch(qm_core::edit::Document& doc,
                                                const std::vector<CommandCall>& calls) {
  // An empty list is a success without an edit, as when no piece has anything to link.
  if (calls.empty()) return {};
  if (auto ok = doc.apply_batch("Recording", calls); !ok)
    return std::unexpected(base::app_error_internal(ok.error().message()));
  return {};
}

std::vector<qm_core::ClipId> clips_of(const qm_core::model::project::Project& project,
                                      TrackKind track, const qm_core::MediaId& media) {
  std::vector<qm_core::ClipId> out;
  for (const auto& clip : project.timeline.clips)
    if (clip.track == track && clip.media_id && *clip.media_id == media) out.push_back(clip.id);
  return out;
}

}  // namespace

// Rectangles are fractions of the canvas, so a height is the width times r / a. In a 16:9 project
// a 16:9 clip gets 0.45 by 0.45 and y = 0.04 + (0.92 - 0.45) / 2 = 0.275. A 9:16 clip would need a
// height of 1.42, more than the box's 0.92, so the height becomes 0.92 and the width about 0.29.
BrollLayout broll_layout(double r, double m, double b) {
  // Each clip fits its box with its own shape and sits in the box's middle.
  const auto fit = [r](double a, double box_w, double box_h, double x, double y) {
    double w = box_w, h = box_w * r / a;
    if (h > box_h) {
      h = box_h;
      w = box_h * a / r;
    }
    return CanvasRect{static_cast<float>(x + (box_w - w) / 2),
                      static_cast<float>(y + (box_h - h) / 2), static_cast<float>(w),
                      static_cast<float>(h)};
  };
  // The limit lies a hair under 1, so a square project goes side by side even after rounding. The
  // boxes leave 0.04 at the outer edges and 0.02 between them.
  if (r >= 0.99999997) return {fit(m, 0.45, 0.92, 0.04, 0.04), fit(b, 0.45, 0.92, 0.51, 0.04)};
  return {fit(m, 0.92, 0.45, 0.04, 0.04), fit(b, 0.92, 0.45, 0.04, 0.51)};
}

std::optional<CameraBox> camera_box(const std::string& shape, double r) {
  double a = 0;
  float radius = 0;
  if (shape == "landscape") {
    a = 4.0 / 3.0;
    radius = 28;
  } else if (shape == "rounded") {
    a = 1.0;
    radius = 40;
  } else {
    return std::nullopt;
  }
  // In a tall project the size follows the width: at 9:16, s is 0.5625, and a "rounded" camera is
  // 0.28 of the width.
  const double s = std::min(r, 1.0);
  const double g = 0.05 * s;
  const double h = std::min(0.28 * s / a, 0.9);
  const double w = std::min(0.9 * r, 0.28 * s * a) / r;
  return CameraBox{
      CanvasRect{static_cast<float>((r - w * r - g) / r), static_cast<float>(1 - h - g),
                 static_cast<float>(w), static_cast<float>(h)},
      radius};
}

std::string broll_label(const std::string& name) { return "Second screen \u00b7 " + name; }

std::expected<Finished, base::AppError> finish_recording(FinishInput input) {
  // Taken now because the project is moved into the document below.
  const double r = project_aspect(input.project);
  const bool with_broll = input.broll && !input.broll->pieces.empty();
  std::optional<BrollLayout> layout;
  if (with_broll) {
    // The first piece of each source sets the boxes for all of its pieces. A failed probe falls
    // back to 16:9 here; the loops below probe again and report the error.
    const auto first_aspect = [](const std::vector<qm_capture::RecordedPiece>& pieces) {
      if (pieces.empty()) return kWide;
      auto media = qm_engine::probe::probe_media(pieces.front().path.string());
      return media ? aspect_of(*media) : kWide;
    };
    layout = broll_layout(r, first_aspect(input.pieces), first_aspect(input.broll->pieces));
  }

  qm_core::edit::Document doc(std::move(input.project));
  std::vector<CommandCall> calls;
  std::vector<PlacedPiece> placed;
  std::vector<qm_core::MediaId> screens;
  Time at{};
  for (const auto& piece : input.pieces) {
    auto media = probe(piece.path);
    if (!media) return std::unexpected(media.error());
    PlacedPiece p{at, length_of(piece, *media), {media->id}};
    screens.push_back(media->id);
    calls.emplace_back(MediaImport{*media});
    auto screen = clip_of(*media, TrackKind::Screen, at);
    if (layout) screen.rect = layout->screen;
    calls.emplace_back(std::move(screen));
    // Uses the screen's own media, so linking by that id picks up this clip too.
    if (piece.input) calls.emplace_back(clip_of(*media, TrackKind::InteractionSounds, at));
    for (const auto& [file, track, what] :
         {std::tuple{piece.microphone, TrackKind::Microphone, "microphone"},
          std::tuple{piece.system_sound, TrackKind::SystemAudio, "system sound"}}) {
      // A piece may lack either sound, and an unreadable one is skipped without ending the run.
      if (!file) continue;
      auto sound = qm_engine::probe::probe_media(file->string());
      if (!sound) {
        std::fprintf(stderr, "[capture] %s file: %s\n", what, sound.error().text().c_str());
        continue;
      }
      calls.emplace_back(MediaImport{*sound});
      calls.emplace_back(clip_of(*sound, track, at));
      // Only sounds that got a clip are noted for linking.
      p.media.push_back(sound->id);
    }
    // The screen piece's length alone moves the position on: pieces of 4 s and 6 s start at 0 and
    // 4 s, however long their sounds are.
    at = Time::from_us(at.us + p.length);
    placed.push_back(std::move(p));
  }
  std::optional<qm_core::MediaId> camera_media;
  if (input.camera) {
    // A camera file that can't be read leaves the screen's recording as it is.
    auto camera = qm_engine::probe::probe_media(input.camera->path.string());
    if (!camera) {
      std::fprintf(stderr, "[capture] camera file: %s\n", camera.error().text().c_str());
    } else {
      // A camera that came up within a quarter second counts as starting with the screen.
      std::int64_t start = std::max<std::int64_t>(input.camera->start_us, 0);
      // A start of 200 ms becomes 0; one of exactly 250 ms stays.
      if (start < 250'000) start = 0;
      calls.emplace_back(MediaImport{*camera});
      calls.emplace_back(clip_of(*camera, TrackKind::Camera, Time::from_us(start)));
      camera_media = camera->id;
    }
  }
  if (with_broll) {
    // Second source pieces beyond the last screen piece have no partner and are left out.
    const std::size_t n = std::min(input.broll->pieces.size(), placed.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto& piece = input.broll->pieces[i];
      auto media = probe(piece.path);
      if (!media) return std::unexpected(media.error());
      calls.emplace_back(MediaImport{*media});
      auto add = clip_of(*media, TrackKind::Broll, placed[i].start);
      add.lane_index = 0;
      // Cut to the screen piece, so it can't run into the next one: 5.2 s beside a 5 s screen
      // becomes 5 s. A shorter piece keeps its own length.
      add.duration = Time::from_us(std::min(length_of(piece, *media), placed[i].length));
      add.rect = layout->broll;
      add.label = broll_label(input.broll->name);
      calls.emplace_back(std::move(add));
    }
    calls.emplace_back(LaneRename{TrackKind::Broll, 0, broll_label(input.broll->name)});
  }
  // The document is first edited here, so the probe errors above return before any change to it.
  if (auto ok = apply_batch(doc, calls); !ok) return std::unexpected(ok.error());

  // The clips of one piece move together.
  std::vector<CommandCall> links;
  // p.media holds the screen and its sounds, so the camera's and the second source's clips stay
  // unlinked.
  for (const auto& p : placed) {
    ClipLink link;
    for (const auto& clip : doc.project().timeline.clips) {
      if (clip.start != p.start || !clip.media_id) continue;
      for (const auto& id : p.media)
        if (*clip.media_id == id) link.clip_ids.push_back(clip.id);
    }
    // A piece with only a screen clip has nothing to be linked to.
    if (link.clip_ids.size() >= 2) links.emplace_back(std::move(link));
  }
  if (auto ok = apply_batch(doc, links); !ok) return std::unexpected(ok.error());

  // A phone's recording shows in the phone; a frame the clips refuse leaves them as they are.
  if (input.device) {
    ClipSetDevice device;
    for (const auto& id : screens)
      for (const auto& clip : clips_of(doc.project(), TrackKind::Screen, id))
        device.clip_ids.push_back(clip);
    device.device = *input.device;
    if (auto ok = apply_batch(doc, {CommandCall{std::move(device)}}); !ok)
      std::fprintf(stderr, "[capture] device frame: %s\n", error_message(ok.error()).c_str());
  }

  if (camera_media) {
    const auto camera_clips = clips_of(doc.project(), TrackKind::Camera, *camera_media);
    const auto box = camera_box(input.look.shape, r);
    // With no box and no mirroring there is nothing to change, and no further edit is made.
    if (!camera_clips.empty() && (box || input.look.mirror)) {
      ClipModify look;
      look.clip_ids = camera_clips;
      if (box) {
        look.x = box->rect.x;
        look.y = box->rect.y;
        look.width = box->rect.width;
        look.height = box->rect.height;
        qm_core::model::clip::FrameStyle frame;
        // Padding, feather and dim are zeroed so that only the rounded corners remain of the
        // frame.
        frame.padding = 0;
        frame.feather = 0;
        frame.dim = 0;
        frame.corner_radius = box->corner_radius;
        frame.mask = qm_core::model::clip::FrameMask::rounded;
        look.frame = std::move(frame);
        // The camera fills its box, cropped to it.
        look.fit = qm_core::model::clip::ContentFit{qm_core::model::clip::ImageFit::cover, 0, 0};
      }
      // Mirroring doesn't depend on the box: a shape that keeps its own placement can still be
      // flipped.
      if (input.look.mirror) look.flip_h = true;
      if (auto ok = apply_batch(doc, {CommandCall{std::move(look)}}); !ok)
        return std::unexpected(ok.error());
    }
  }
  const auto duration = doc.project().timeline.duration();
  // The length is read from the finished timeline, not summed from the pieces, and is held at 0 or
  // more before it becomes unsigned.
  return Finished{doc.project(),
                  static_cast<std::uint64_t>(std::max<std::int64_t>(duration.us, 0))};
}

}  // namespace qm_desktop::capture
