/*
 * Gives the design review's rules one way to measure, so that they agree on when a clip shows, how
 * big a picture is and what counts as speech. Times are whole microseconds on the timeline, and a
 * clip's end comes from clip_end_us, on which on_screen and video_end build. The picture measures
 * share one size test. Nothing here changes the project or keeps state between calls.
 */
#include <algorithm>
#include <limits>

#include <unicode/uchar.h>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/design_review/rule_context.hpp"

namespace qm_mcp::design_review::rules {

using qm_core::model::animation::AnimProp;

// An end too large for 64 bits becomes the largest value, so a clip with a huge duration runs on
// instead of wrapping round to an end before its start.
std::int64_t clip_end_us(const Clip& clip) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(clip.start.us, clip.duration.us, &out))
    out = std::numeric_limits<std::int64_t>::max();
  return out;
}

std::int64_t video_end(const Project& project) {
  std::int64_t end = 0;
  for (const Clip& c : project.timeline.clips) end = std::max(end, clip_end_us(c));
  return end;
}

// The start counts and the end doesn't: a clip from 0 to 2 s shows at 1'999'999 but not at
// 2'000'000, so of two clips set back to back only one is on screen at the cut.
bool on_screen(const Clip& clip, std::int64_t t) {
  return clip.start.us <= t && t < clip_end_us(clip);
}

const TextContent* text_of(const Clip& clip) {
  if (!clip.content) return nullptr;
  return std::get_if<TextContent>(&*clip.content);
}

namespace {

// A picture clip's shown size at t (the larger side times the scale, keyframes applied) when it
// is on screen then and at least 0.15 of the canvas. Stills are freeze-frame clips.
std::optional<float> big_picture_size(const Clip& c, std::int64_t t) {
  if (c.kind != ClipKind::ScreenVideo && c.kind != ClipKind::CameraVideo &&
      c.kind != ClipKind::Broll && c.kind != ClipKind::Image && c.kind != ClipKind::FreezeFrame)
    return std::nullopt;
  if (!on_screen(c, t)) return std::nullopt;
  // The transform is asked for by time since the clip's start, not by timeline time.
  const auto at = qm_core::model::clip::transform_at(c, qm_core::Time{t - c.start.us});
  const float size = std::max(at.width, at.height) * at.scale;
  // Written as a negation so that a size that is not a number is dropped too. Sides of 0.5 and 0.3
  // at scale 0.2 give 0.1, which is too small.
  if (!(size >= 0.15f)) return std::nullopt;
  return size;
}

}  // namespace

std::vector<const Clip*> text_clips(const Project& project) {
  return visible_text_clips(project.timeline.clips);
}

std::vector<std::string> ids_on_screen(const std::vector<const Clip*>& clips, std::int64_t t) {
  return clip_ids_at(clips, t);
}

std::vector<std::pair<std::string, float>> pictures_at(const Project& project, std::int64_t t) {
  std::vector<std::pair<std::string, float>> out;
  for (const Clip& c : project.timeline.clips)
    if (const auto size = big_picture_size(c, t)) out.emplace_back(c.id.to_string(), *size);
  return out;
}

// Stops at the first match, which need not be the biggest picture.
std::optional<std::pair<std::string, float>> first_big_picture_at(const std::vector<Clip>& clips,
                                                                  std::int64_t t) {
  for (const Clip& c : clips)
    if (const auto size = big_picture_size(c, t)) return std::pair{c.id.to_string(), *size};
  return std::nullopt;
}

std::size_t word_count(std::string_view text) {
  return qm_core::text::utf8::split_white_space(text).size();
}

// The sign tells the direction: opacity going from 1 to 0 gives -1. With fewer than two keys
// nothing moves, so the result is 0. Keys at the same time keep their stored order, which settles
// which of them counts as first or last.
float keyframe_delta(const Clip& clip, AnimProp property, std::int64_t window, bool exit) {
  auto keys = edge_keyframes(clip.keyframes, property, exit, clip.duration.us, window);
  if (keys.size() < 2) return 0;
  std::stable_sort(keys.begin(), keys.end(),
                   [](auto* a, auto* b) { return a->time.us < b->time.us; });
  return keys.back()->value - keys.front()->value;
}

// Needs a colon and no letter: "12:30" passes, "Score 3:1" doesn't. Digits aren't asked for.
bool is_clock_text(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return false;
  for (std::size_t at = 0; at < text.size();)
    if (u_isUAlphabetic(static_cast<UChar32>(qm_core::text::utf8::next(text, at)))) return false;
  return true;
}

// A microphone clip or a transcript on any media settles it at once. Otherwise the audible screen
// and camera clips must add up to more than half the video.
bool speech_carries(const Project& project) {
  std::int64_t voiced = 0;
  for (const Clip& c : project.timeline.clips) {
    if (c.kind == ClipKind::MicrophoneAudio) return true;
    if ((c.kind == ClipKind::ScreenVideo || c.kind == ClipKind::CameraVideo) && !c.muted &&
        c.volume > 0 && c.media_id) {
      const auto* media = qm_core::model::project::find_media(project, *c.media_id);
      if (media && media->has_audio) voiced += c.duration.us;
    }
  }
  for (const auto& m : project.media)
    if (m.transcript) return true;
  const std::int64_t end = video_end(project);
  // With 10 s of video, 6 s of voiced clips pass (10 < 12) and 5 s don't (10 < 10). Overlapping
  // clips are each added in full. An empty project gives 0 < 0, so no speech.
  return end < 2 * voiced;
}

// Brings colours to one form so that they compare as plain text: " #1a2b3c " becomes "1A2B3C".
std::string normalised_colour(std::string_view colour) {
  std::string_view t = qm_core::text::utf8::trim_white_space(colour);
  while (!t.empty() && t.front() == '#') t.remove_prefix(1);
  std::string out(t);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

bool is_visual(ClipKind kind) {
  switch (kind) {
    case ClipKind::ScreenVideo:
    case ClipKind::CameraVideo:
    case ClipKind::Broll:
    case ClipKind::FreezeFrame:
    case ClipKind::Title:
    case ClipKind::Caption:
    case ClipKind::Image:
    case ClipKind::Overlay:
    case ClipKind::Shape:
    case ClipKind::Path:
    case ClipKind::Effect:
      return true;
    // A kind that isn't listed counts as not visual, so a new visible kind needs its own case.
    default:
      return false;
  }
}

// The number of characters stays the same but the number of bytes may not, so byte positions in
// the result don't fit the original text.
std::string lower_text(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();)
    qm_core::text::utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(
                                         qm_core::text::utf8::next(text, at)))));
  return out;
}

std::string upper_text(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();)
    qm_core::text::utf8::append(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(
                                         qm_core::text::utf8::next(text, at)))));
  return out;
}

DesignIssue issue(std::string_view rule, std::string_view severity, std::string detail,
                  std::string fix) {
  DesignIssue out;
  out.rule = rule;
  out.severity = severity;
  out.detail = std::move(detail);
  out.fix = std::move(fix);
  return out;
}

}  // namespace qm_mcp::design_review::rules
