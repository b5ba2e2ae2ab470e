/*
 * Finds what would make a loop from `start` to `end` visibly jump when it restarts.
 * `loop_check_issues` evaluates every clip outside the sound tracks at both times. A clip seen at
 * only one end is reported as appearing or disappearing; one seen at both goes to `compare`, which
 * checks its properties one by one against small tolerances. Each finding passes through
 * `push_loop_issue`, which names the layer and stores the two values with a hint. One clip can
 * yield several issues, and they come out in timeline order.
 */
#include "qm/core/logic/loop_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <variant>

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/world_placement.hpp"
#include "qm/core/model/project/world_transform.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;
using model::timeline::is_sound_track;

namespace {

using model::clip::AnimatedTransform;
using model::clip::Clip;
using model::clip::ClipKind;

// The buffer bounds the result: anything past 63 characters is cut off.
std::string fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// Nearly transparent or nearly zero-sized counts as not seen, so a clip that has faded out by the
// join is treated as absent there.
bool visible(const AnimatedTransform& t) { return t.opacity > 0.004f && t.scale > 0.0005f; }

// How far apart two angles are, a whole turn counting as none.
float turn_difference(float a, float b) {
  // `fmod` keeps the sign of its first argument, hence the added turn. For 10 and 350 the
  // remainder is −340, then 20, and min(20, 340) gives 20 degrees.
  float d = std::fmod(a - b, 360.0f);
  if (d < 0) d += 360.0f;
  return std::min(d, 360.0f - d);
}

// The kind alone isn't enough: the media behind the clip must also be found and be video, so a
// still picture used as Broll doesn't count.
bool shows_footage(const model::project::Project& project, const Clip& clip) {
  switch (clip.kind) {
    case ClipKind::ScreenVideo:
    case ClipKind::CameraVideo:
    case ClipKind::Broll:
    case ClipKind::Overlay:
      break;
    default:
      return false;
  }
  const model::media::MediaRef* media = media_of(project, clip);
  return media && media->kind == model::media::MediaKind::video;
}

void compare(std::vector<LoopIssue>& out, const model::project::Project& project, const Clip& clip,
             const AnimatedTransform& a, const AnimatedTransform& b) {
  // Centres are compared, not corners, so a box resized about its middle isn't also reported as
  // moved: x 0.4 with width 0.2 and x 0.45 with width 0.1 both centre on 0.5.
  const float ax = a.x + a.width / 2, ay = a.y + a.height / 2;
  const float bx = b.x + b.width / 2, by = b.y + b.height / 2;
  const float jump = std::hypot(bx - ax, by - ay);
  if (jump > 0.002f)
    push_loop_issue(out, clip, "position",
                    "jumps " + fixed(jump * 100.0, 1) +
                        "% of the canvas at the join: end where it starts (same x and y in its "
                        "last key as its first).",
                    ax, bx);
  // Scale and box size are multiplied first, as only the resulting size matters: scale 2 with
  // width 0.2 matches scale 1 with width 0.4.
  const float aw = a.scale * a.width, ah = a.scale * a.height;
  const float bw = b.scale * b.width, bh = b.scale * b.height;
  if (std::abs(aw - bw) > 0.002f || std::abs(ah - bh) > 0.002f)
    push_loop_issue(out, clip, "size",
                    "is a different size at the two ends: bring scale or width and height back "
                    "to their first values.",
                    aw, bw);
  if (turn_difference(a.rotation, b.rotation) > 0.5f)
    push_loop_issue(out, clip, "rotation",
                    "is turned differently at the two ends: end on the start angle, or a whole "
                    "number of turns from it (0 → 360).",
                    a.rotation, b.rotation);
  // Each tolerance is in the unit of its own value. `what` serves both as the issue's kind and as
  // the first word of its note, so a new row needs nothing else.
  const struct {
    const char* what;
    float start, end, tolerance;
  } values[] = {
      {"opacity", a.opacity, b.opacity, 0.01f},
      {"blur", a.blur, b.blur, 0.5f},
      {"draw_on", a.progress, b.progress, 0.01f},
      {"reveal", a.reveal, b.reveal, 0.01f},
      {"depth", a.z, b.z, 1.0f},
  };
  for (const auto& v : values)
    if (std::abs(v.start - v.end) > v.tolerance)
      push_loop_issue(out, clip, v.what,
                      std::string(v.what) + " is " + fixed(v.start, 2) + " at the start and " +
                          fixed(v.end, 2) + " at the end: make them the same.",
                      v.start, v.end);
  if (turn_difference(a.rotate_x, b.rotate_x) > 0.5f ||
      turn_difference(a.rotate_y, b.rotate_y) > 0.5f)
    push_loop_issue(out, clip, "tilt",
                    "is tilted differently at the two ends: end on the start tilt, or a whole "
                    "turn from it.",
                    a.rotate_y, b.rotate_y);
  // Reported for any video layer seen at both ends, because the frames themselves aren't compared;
  // the two values are therefore just 0.
  if (shows_footage(project, clip))
    push_loop_issue(out, clip, "footage",
                    "is video: its last frame isn't its first unless the footage itself loops. "
                    "Cut the loop where the footage repeats, or cross-fade it.",
                    0, 0);
}

}  // namespace

// The pointer is never read; its type only selects this overload. The tables are static so that
// the returned reference stays valid.
const rec::RecordDesc& describe(const LoopIssue*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LoopIssue::clip_id>("clip_id", rec::required, "The clip."),
      rec::field<&LoopIssue::layer>("layer", rec::required, "The clip's name for people."),
      rec::field<&LoopIssue::what>("what", rec::required, "The kind of mismatch."),
      rec::field<&LoopIssue::at_start>("at_start", rec::required,
                                       "The compared value at the loop's start."),
      rec::field<&LoopIssue::at_end>("at_end", rec::required,
                                     "The compared value at the loop's end."),
      rec::field<&LoopIssue::note>("note", rec::required, "How to make it join."),
  };
  static constexpr rec::RecordDesc desc{"LoopIssue", fields,
                                        "One way a layer looks different at a loop's two ends."};
  return desc;
}

// Tries the label, then the first line of the text, then the name of the clip's kind. Trimming
// only tests for blanks: a label comes back with its spaces. If the text's first line is blank,
// later lines aren't tried.
std::string layer_name(const Clip& clip) {
  if (clip.label && !text::utf8::trim_ascii_space(*clip.label).empty()) return *clip.label;
  if (clip.content)
    if (const auto* text = std::get_if<model::clip::TextContent>(&*clip.content)) {
      std::string_view line = text->text;
      line = line.substr(0, line.find('\n'));
      // Text with Windows line ends leaves a '\r' after the cut at '\n': "Title\r\nMore" gives
      // "Title".
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!text::utf8::trim_ascii_space(line).empty())
        return std::string(text::utf8::first_chars(line, 40));
    }
  return std::string(model::clip::display_name(clip.kind));
}

void push_loop_issue(std::vector<LoopIssue>& issues, const Clip& clip, std::string_view what,
                     std::string note, float at_start, float at_end) {
  issues.push_back(
      LoopIssue{clip.id, layer_name(clip), std::string(what), at_start, at_end, std::move(note)});
}

std::vector<LoopIssue> loop_check_issues(const model::project::Project& project, Time start,
                                         Time end) {
  std::vector<LoopIssue> out;
  // Each clip is compared where its groups and parent put it.
  const auto world = model::project::with_world_transforms(project);
  // The scope is given a pointer into `world`, so `world` must be declared before it: locals are
  // destroyed in reverse order, and the scope goes first. It covers the `transform_at` calls
  // below.
  const model::clip::WorldPlacementScope placed(world ? &*world : nullptr);
  for (const Clip& clip : project.timeline.clips) {
    if (is_sound_track(clip.track)) continue;
    const Time clip_stop = clip_end(clip);
    std::optional<AnimatedTransform> first, last;
    if (clip.start <= start && start < clip_stop) first = model::clip::transform_at(clip, start);
    // Unlike the start test, this one accepts a clip that stops exactly at `end`. In a loop of 0–5
    // s a clip at 0–5 s is seen at both ends, one at 2–5 s only at the end, and one starting at 5
    // s at neither.
    if (!(clip.start >= end) && !(clip_stop < end)) last = model::clip::transform_at(clip, end);
    // Being in time isn't enough, the clip must also be visible. One seen at neither end, such as
    // a clip at 1–4 s in a loop of 0–5 s, gives no issue.
    const bool at_start = first && visible(*first);
    const bool at_end = last && visible(*last);
    if (at_start && !at_end)
      push_loop_issue(out, clip, "disappears",
                      "shows at the loop's start but not at its end: it pops in when the loop "
                      "restarts. Run it to the end, or fade it out before the end and in after "
                      "the start.",
                      first->opacity, 0);
    else if (at_end && !at_start)
      push_loop_issue(out, clip, "appears",
                      "shows at the loop's end but not at its start: it vanishes when the loop "
                      "restarts. Start it at the loop's start, or fade it out before the end.",
                      0, last->opacity);
    else if (at_start && at_end)
      compare(out, project, clip, *first, *last);
  }
  return out;
}

}  // namespace qm_core::logic
