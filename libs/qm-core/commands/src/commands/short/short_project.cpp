/*
 * Builds the project that a short stands for. project_for_short copies the source project, changes
 * the canvas shape, then applies framing, captions and headline, and returns the copy with the
 * pieces' ranges still in source time. short_to_project takes that result, cuts the clips, markers
 * and zooms to the ranges and lays them end to end under new ids. reframe_project uses the same
 * framing helpers on a whole project. The canvas shape has to be set first, because the helpers
 * pick clips by the boxes they have after the refit.
 */
#include "qm/core/commands/short_project.hpp"

#include <algorithm>
#include <map>
#include <variant>

#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/logic/split.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/lanes.hpp"

namespace qm_core::commands::shorts {

namespace clip = model::clip;
namespace project = model::project;
namespace anim = model::animation;
namespace add_content = commands::clip::clip_add_content;
namespace caption_add = commands::captions::caption_add;
using edit::CoreError;

namespace {

// A clip without media counts as no video.
bool is_video(const Project& p, const clip::Clip& c) {
  const model::media::MediaRef* m = project::media_of(p, c);
  return m && m->kind == model::media::MediaKind::video;
}

// Applies a command's changes to the project they were worked out from, and hands on an error from
// either step. The list is finished before the project is touched, so a command may read the same
// copy that is then written.
std::expected<void, CoreError> write(Result changes, Project& into) {
  if (!changes) return std::unexpected(std::move(changes.error()));
  return edit::patch::apply(*changes, into);
}

// The copy's clips refitted for the aspect, as the canvas-shape edit lays them out.
std::expected<void, CoreError> set_aspect(Project& copy, const Aspect& aspect) {
  return write(run(copy, commands::project::project_set_aspect::ProjectSetAspect{aspect}), copy);
}

// Every listed clip fits its box the one way, keeping its point: footage of one kind must not
// show whole in one clip and cropped in the next because each was added differently.
void set_fit(Project& p, std::span<const std::size_t> positions, clip::ImageFit mode) {
  // Positions are used unchecked, so they must come from a list made after the last change to the
  // clips.
  for (const std::size_t i : positions) {
    auto& fit = p.timeline.clips[i].fit;
    fit = clip::ContentFit{mode, fit ? fit->x : 0.0f, fit ? fit->y : 0.0f};
  }
}

// The same for footage and pictures: footage by the clip's fit, a picture by its look (made for
// it when it had none), which is what draws it.
void set_picture_fit(Project& p, std::span<const std::size_t> positions, clip::ImageFit mode) {
  for (const std::size_t i : positions) {
    clip::Clip& c = p.timeline.clips[i];
    const model::media::MediaRef* m = project::media_of(p, c);
    if (m && m->kind == model::media::MediaKind::image) {
      // Starts from the picture's present look, so that only its fit changes. Content of another
      // kind would be replaced, which is why full_frame_picture_clips leaves such clips out.
      clip::ImageContent look;
      if (c.content)
        if (const auto* had = std::get_if<clip::ImageContent>(&*c.content)) look = *had;
      look.fit = mode;
      c.content = clip::ClipContent(std::move(look));
    } else {
      set_fit(p, std::span(&i, 1), mode);
    }
  }
}

// The member pointer picks which half of a pan key is written, px or py. New keys go at the end of
// the list, so the caller must sort it by time afterwards.
void replace_pan_keys(clip::Clip& c, anim::AnimProp prop, std::span<const project::ClipPanKey> keys,
                      float project::ClipPanKey::* pan) {
  std::erase_if(c.keyframes, [prop](const auto& k) { return k.property == prop; });
  for (const auto& k : keys) {
    anim::Keyframe key;
    key.property = prop;
    key.time = k.at;
    key.value = k.*pan;
    key.easing = anim::Easing{};  // ease in and out
    c.keyframes.push_back(key);
  }
}

// Screen over the lower part, camera across the top, for a short with both.
void stack(Project& p, const Aspect& aspect) {
  const std::vector<std::size_t> screens = full_frame_video_clips(p);
  const std::vector<std::size_t> cameras = camera_video_clips(p);
  // A short with only one of the two keeps its layout.
  if (screens.empty() || cameras.empty()) return;
  const auto [cw, ch] = project::pixel_canvas(aspect);
  float bottom = 0;
  for (const std::size_t i : cameras) {
    clip::Clip& c = p.timeline.clips[i];
    const model::media::MediaRef* m = project::media_of(p, c);
    // Missing or zero sizes fall back to 16:9, which also avoids a division by zero.
    const float ratio = m && m->width && m->height && *m->height > 0
                            ? float(*m->width) / float(*m->height)
                            : 16.0f / 9.0f;
    c.transform.x = 0;
    c.transform.y = 0.08f;
    c.transform.width = 1;
    // The height, as a share of the canvas, that keeps the footage's shape at full width. On a
    // 9:16 canvas, 16:9 footage gets 0.5625 / 1.778, about 0.316; on a 16:9 canvas it would get 1
    // and is held to 0.5.
    c.transform.height = std::min(float(cw) / float(ch) / ratio, 0.5f);
    c.fit = clip::ContentFit{clip::ImageFit::cover, 0, 0};
    if (c.frame) c.frame->padding = 0;
    // Cameras share the same top edge, so the tallest decides where the screen begins.
    bottom = std::max(bottom, c.transform.y + c.transform.height);
  }
  for (const std::size_t i : screens) {
    clip::Clip& c = p.timeline.clips[i];
    c.transform.x = 0.04f;
    c.transform.y = bottom + 0.015f;
    c.transform.width = 0.92f;
    // Fills down to 0.92 of the canvas. With the camera ending at 0.396, the screen starts at
    // 0.411 and is 0.509 high. The camera ends at 0.58 at the lowest, which leaves 0.325, so the
    // 0.2 floor matters only if the numbers above change.
    c.transform.height = std::max(0.92f - (bottom + 0.015f), 0.2f);
    c.fit = clip::ContentFit{clip::ImageFit::cover, 0, 0};
    // A new frame starts without feather or dim; an existing one keeps its own. Padding, corners
    // and mask are then set for both.
    if (!c.frame) {
      clip::FrameStyle frame;
      frame.feather = 0;
      frame.dim = 0;
      c.frame = std::move(frame);
    }
    c.frame->padding = 0;
    c.frame->corner_radius = 32;
    c.frame->mask = clip::FrameMask::rounded;
    // Keys for position, size and scale were made for the old box and would pull the screen out of
    // the new one. Other keys stay.
    std::erase_if(c.keyframes, [](const auto& k) {
      using P = anim::AnimProp;
      return k.property == P::X || k.property == P::Y || k.property == P::Width ||
             k.property == P::Height || k.property == P::Scale;
    });
  }
}

}  // namespace

// Gives an empty list for media without faces; reframe_clips_follow_subject then covers the box
// but adds no pan keys.
std::vector<model::project::SubjectSample> face_track(const model::media::MediaRef& media) {
  std::vector<model::project::SubjectSample> out;
  out.reserve(media.faces.size());
  for (const auto& f : media.faces) out.push_back({double(f.t), f.x, f.y});
  return out;
}

// The small margins let a box pass that is off by rounding, and a box larger than the canvas
// passes too. The result holds positions in the clip list, so it goes stale when clips are added,
// removed or reordered.
std::vector<std::size_t> full_frame_video_clips(const Project& p) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < p.timeline.clips.size(); ++i) {
    const clip::Clip& c = p.timeline.clips[i];
    const auto& t = c.transform;
    if ((c.track == clip::TrackKind::Screen || c.track == clip::TrackKind::Broll) &&
        is_video(p, c) && t.x <= 0.001f && t.y <= 0.001f && t.width >= 0.999f && t.height >= 0.999f)
      out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> full_frame_picture_clips(const Project& p) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < p.timeline.clips.size(); ++i) {
    const clip::Clip& c = p.timeline.clips[i];
    const auto& t = c.transform;
    // Text and other content that is not a picture is left out, even when its box fills the
    // canvas. A clip with no content of its own is judged by its media.
    const bool looks_as_picture =
        !c.content || std::holds_alternative<clip::ImageContent>(*c.content);
    const model::media::MediaRef* m = looks_as_picture ? project::media_of(p, c) : nullptr;
    if ((c.track == clip::TrackKind::Screen || c.track == clip::TrackKind::Broll ||
         c.track == clip::TrackKind::Images) &&
        m && m->kind != model::media::MediaKind::audio && t.x <= 0.001f && t.y <= 0.001f &&
        t.width >= 0.999f && t.height >= 0.999f)
      out.push_back(i);
  }
  return out;
}

// Takes cameras of any box size, unlike the full-frame lists.
std::vector<std::size_t> camera_video_clips(const Project& p) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < p.timeline.clips.size(); ++i)
    if (p.timeline.clips[i].track == clip::TrackKind::Camera && is_video(p, p.timeline.clips[i]))
      out.push_back(i);
  return out;
}

void reframe_clips_follow_subject(Project& p, std::span<const std::size_t> positions,
                                  const SubjectTrack& track) {
  for (const std::size_t i : positions) {
    if (i >= p.timeline.clips.size()) continue;
    // A copy, because the fit is changed below while the follow keys are still worked out from the
    // clip as it was.
    const clip::Clip before = p.timeline.clips[i];
    const model::media::MediaRef* media = project::media_of(p, before);
    std::vector<project::SubjectSample> samples;
    if (media && track) samples = track(*media);
    const auto window =
        project::media_crop_window(p, before, before.transform.width, before.transform.height);
    clip::Clip& c = p.timeline.clips[i];
    // Set before the test for samples, so footage without a subject still covers its box and keeps
    // its point.
    c.fit = clip::ContentFit{clip::ImageFit::cover, before.fit ? before.fit->x : 0.0f,
                             before.fit ? before.fit->y : 0.0f};
    if (samples.empty() || !window) continue;
    const auto [sx, sy] = *window;
    const auto keys = project::clip_follow_keys(before, samples, sx, sy);
    // An axis that shows its full extent has no room to pan, so its keys are left alone. Wide
    // footage in a tall box is cropped at the sides and gets new PanX keys only.
    if (sx < 0.999f) replace_pan_keys(c, anim::AnimProp::PanX, keys, &project::ClipPanKey::px);
    if (sy < 0.999f) replace_pan_keys(c, anim::AnimProp::PanY, keys, &project::ClipPanKey::py);
    // The new keys were put at the end, among them PanY after PanX, so the list is brought back
    // into time order; keys at the same time keep their order.
    std::stable_sort(c.keyframes.begin(), c.keyframes.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
  }
}

std::expected<Project, CoreError> reframe_project(const Project& project, const Aspect& aspect,
                                                  ShortFraming framing, const SubjectTrack& track) {
  Project copy = project;
  // With the same shape the copy comes back unchanged, whatever framing was asked for.
  if (aspect == project.aspect) return copy;
  if (auto set = set_aspect(copy, aspect); !set) return std::unexpected(std::move(set.error()));
  const std::vector<std::size_t> full = full_frame_video_clips(copy);
  if (framing == ShortFraming::follow_speaker) reframe_clips_follow_subject(copy, full, track);
  // The whole picture, with bars, or the canvas covered: pictures as well as footage.
  const std::vector<std::size_t> pictures = full_frame_picture_clips(copy);
  if (framing == ShortFraming::fill) set_picture_fit(copy, pictures, clip::ImageFit::cover);
  if (framing == ShortFraming::fit) set_picture_fit(copy, pictures, clip::ImageFit::contain);
  return copy;
}

std::expected<ShortProject, CoreError> project_for_short(const Project& project,
                                                         const ShortId& id) {
  const model::shorts::Short* s = project.timeline.find_short(id);
  if (!s) return std::unexpected(CoreError::not_found("short", id));
  ShortProject out{project, {}};
  Project& copy = out.project;
  // A short without a shape, or with the project's own, needs no refit.
  const bool reshaped = s->aspect && !(*s->aspect == project.aspect);
  if (reshaped)
    if (auto set = set_aspect(copy, *s->aspect); !set)
      return std::unexpected(std::move(set.error()));
  const Aspect shape = copy.aspect;
  switch (s->framing) {
    case ShortFraming::fit:
      // On an unchanged canvas the clips keep the fit they have. The fill case below has no such
      // test and covers the canvas either way.
      if (reshaped) set_fit(copy, full_frame_video_clips(copy), clip::ImageFit::contain);
      break;
    case ShortFraming::fill:
      set_fit(copy, full_frame_video_clips(copy), clip::ImageFit::cover);
      break;
    case ShortFraming::follow_speaker:
      reframe_clips_follow_subject(copy, full_frame_video_clips(copy), face_track);
      break;
    case ShortFraming::stacked:
      stack(copy, shape);
      break;
  }
  // Captions have three outcomes: Off removes the caption clips, Style restyles them, and any
  // other setting leaves them as they are.
  if (std::holds_alternative<model::shorts::captions::Off>(s->captions)) {
    std::erase_if(copy.timeline.clips,
                  [](const clip::Clip& c) { return c.kind == clip::ClipKind::Caption; });
  } else if (const auto* style = std::get_if<model::shorts::captions::Style>(&s->captions)) {
    const bool any = std::ranges::any_of(
        copy.timeline.clips, [](const clip::Clip& c) { return c.kind == clip::ClipKind::Caption; });
    // Without caption clips there is nothing to restyle, so the command is not run.
    if (any) {
      caption_add::CaptionsRestyle restyle;
      restyle.style = style->style;
      if (auto ok = write(run(copy, restyle), copy); !ok)
        return std::unexpected(std::move(ok.error()));
    }
  }
  // The headline starts with the first piece, so a short without pieces cannot show one.
  if (!s->pieces.empty() && s->headline) {
    std::string text = s->headline->text;
    // Blank text gives npos, which has to be caught first because substr would throw on it. The
    // text then ends up empty and no clip is added.
    const auto first = text.find_first_not_of(" \t\r\n");
    text = first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (!text.empty()) {
      const Range& piece = s->pieces.front().range;
      const std::int64_t length = std::max<std::int64_t>(piece.end.us - piece.start.us, 0);
      // Raised to at least 0.5 s, then cut to the piece, so the piece has the last word. In a 3 s
      // piece a hold of 0.2 s becomes 0.5 s and one of 4 s becomes 3 s; a 0.3 s piece shows it for
      // 0.3 s.
      const std::int64_t hold =
          std::min(std::max<std::int64_t>(s->headline->hold.us, 500'000), length);
      add_content::ClipAddText add;
      add.text = text;
      add.start = piece.start;
      add.duration = Time::from_us(hold);
      const float y = s->headline->place == model::shorts::HeadlinePlace::top      ? 0.1f
                      : s->headline->place == model::shorts::HeadlinePlace::middle ? 0.42f
                                                                                   : 0.7f;
      // The side margins are 0.08 each. With a height of 0.16, the middle place spans 0.42 to 0.58
      // and so is centred.
      add.rect = add_content::CanvasRect{0.08f, y, 0.84f, 0.16f};
      add.size = 64;
      add.box_color = "#000000B3";
      if (auto ok = write(run(copy, add), copy); !ok) return std::unexpected(std::move(ok.error()));
    }
  }
  // Kept in the short's order, which need not be timeline order.
  for (const auto& piece : s->pieces) out.ranges.push_back(piece.range);
  return out;
}

std::expected<Project, CoreError> short_to_project(const Project& project, const ShortId& id) {
  auto shown = project_for_short(project, id);
  if (!shown) return std::unexpected(std::move(shown.error()));
  // The prepared project stays whole as the source to cut from, while its copy below is emptied
  // and refilled.
  const Project& from = shown->project;
  Project out = from;
  out.id = rec::Uuid::random();
  // The lookup cannot fail here, as project_for_short has already found this id in the same
  // project.
  out.metadata.title = project.timeline.find_short(id)->title;
  out.timeline.clips.clear();
  out.timeline.markers.clear();
  out.timeline.zooms.clear();
  out.timeline.shorts.clear();
  // The length laid down so far, which is where the next range begins in the new project.
  std::int64_t at = 0;
  for (const Range& range : shown->ranges) {
    // Moves source time to new time. Ranges of 10 to 15 s and 30 to 34 s get offsets of -10 s and
    // -25 s, so a clip at 31 s lands at 6 s.
    const std::int64_t offset = at - range.start.us;
    // Both maps start empty for each range. A clip that shows in two ranges becomes two clips, and
    // parents and groups link up within one range, not across them.
    std::map<ClipId, ClipId> clips;
    std::map<GroupId, GroupId> groups;
    // Marks where this range's clips begin. The parent pass must not go over earlier ones: their
    // parents already hold new ids, which this map does not know, and would be cleared.
    const std::size_t first = out.timeline.clips.size();
    for (const clip::Clip& c : from.timeline.clips) {
      // A clip that merely touches an edge of the range is left out.
      if (!(c.start < range.end) || !(range.start < model::timeline::clip_end(c))) continue;
      clip::Clip piece = c;
      // The head is cut off first and the tail is then cut from what remains, so a clip longer
      // than the range loses both ends. Both cuts use source times, so the shift has to come after
      // them.
      if (piece.start < range.start) {
        piece = logic::split_clip(from, piece, range.start).second;
        piece.start = range.start;
      }
      if (range.end < model::timeline::clip_end(piece))
        piece = logic::split_clip(from, piece, range.end).first;
      piece.id = ClipId::random();
      // Keyed by the source clip's id, because that is what other clips' parents still refer to.
      clips[c.id] = piece.id;
      piece.start = Time::from_us(piece.start.us + offset);
      if (piece.group) {
        // The first member of a group makes the new id and later members find it, so the group
        // stays together.
        auto [found, added] = groups.try_emplace(piece.group->id, GroupId::random());
        piece.group->id = found->second;
      }
      if (piece.content)
        if (auto* lab = std::get_if<clip::LabEffectContent>(&*piece.content))
          if (const ClipId* target = lab->target.clip_id())
            if (const auto copied = clips.find(*target); copied != clips.end())
              lab->target = clip::EffectTarget::clip(copied->second);
      out.timeline.clips.push_back(std::move(piece));
    }
    // A parent follows into the same piece; one left outside it lets its child go.
    for (std::size_t i = first; i < out.timeline.clips.size(); ++i) {
      auto& parent = out.timeline.clips[i].parent;
      if (!parent) continue;
      const auto found = clips.find(*parent);
      if (found == clips.end())
        parent.reset();
      else
        parent = found->second;
    }
    for (const auto& m : from.timeline.markers) {
      // A marker belongs to the range that holds its start; the range's end is not part of it. Its
      // own end, if it has one, is cut to the range.
      if (m.time < range.start || !(m.time < range.end)) continue;
      auto copy = m;
      copy.id = MarkerId::random();
      copy.time = Time::from_us(m.time.us + offset);
      if (copy.range_end)
        copy.range_end = Time::from_us(std::min(*copy.range_end, range.end).us + offset);
      out.timeline.markers.push_back(std::move(copy));
    }
    for (const auto& z : from.timeline.zooms) {
      // A zoom needs only to overlap the range and is cut on both sides: for the range 10 to 15 s,
      // a zoom of 8 to 12 s becomes 0 to 2 s.
      if (!(z.range.start < range.end) || !(range.start < z.range.end)) continue;
      auto copy = z;
      copy.id = ZoomId::random();
      copy.range.start = Time::from_us(std::max(z.range.start, range.start).us + offset);
      copy.range.end = Time::from_us(std::min(z.range.end, range.end).us + offset);
      out.timeline.zooms.push_back(std::move(copy));
    }
    at += range.end.us - range.start.us;
  }
  // An empty change list puts the clips in the order every edit keeps.
  if (auto ordered = edit::patch::apply(edit::ChangeList{}, out); !ordered)
    return std::unexpected(std::move(ordered.error()));
  // The finished project is checked as a whole, so a caller gets either one that passed or the
  // error.
  if (auto checked = model::project::check_after_edit(out); !checked)
    return std::unexpected(std::move(checked.error()));
  return out;
}

}  // namespace qm_core::commands::shorts
