// The steps the speaker tools (reframe_follow, faces_find, punch_ins) share: where a covering
// video shows inside a box, the pans that follow a face like a camera operator, those keys in
// clip time, the sentences of a transcript as the clip plays them and the punch-ins on them.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/ai/vision/faces.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::speaker {

// The shares of a covering video's width and height that show inside a box.
struct Visible {
  float vw = 1, vh = 1;
  bool operator==(const Visible&) const = default;
};

// The box is `width` × `height` of the canvas; none when the clip shows no media entry of the
// project or its size isn't known. The clip's own fit is not consulted.
std::optional<Visible> cover_fractions(const qm_core::model::project::Project& project,
                                       const qm_core::model::clip::Clip& clip, float width,
                                       float height);

// The pan (−1 … 1) that centres `c` (a share of the video) on an axis showing `v` of it.
float centring_pan(float c, float v);

struct FacePoint {
  double t = 0;  // seconds of the file
  float x = 0, y = 0;
};
struct FollowKey {
  double t = 0;  // seconds of the file
  float pan_x = 0, pan_y = 0;
  bool operator==(const FollowKey&) const = default;
};

// The pans that keep the face in frame: positions smoothed by the median over ±0.5 s, a first
// key, then a hold and a glide 0.6 s later whenever the face leaves the middle 36 % of the shown
// window.
std::vector<FollowKey> follow_path(std::span<const FacePoint> points, Visible visible);

struct ClipKey {
  std::int64_t time_us = 0;  // from the clip's start
  float pan_x = 0, pan_y = 0;
  bool operator==(const ClipKey&) const = default;
};

// The keys that fall inside the part of the file the clip plays, in microseconds from its start.
std::vector<ClipKey> follow_keys_for_clip(std::span<const FollowKey> keys,
                                          const qm_core::model::clip::Clip& clip);
inline std::vector<ClipKey> pan_keys_to_timeline(std::span<const FollowKey> keys,
                                                 const qm_core::model::clip::Clip& clip) {
  return follow_keys_for_clip(keys, clip);
}

struct Sentence {
  std::int64_t start = 0, end = 0;  // timeline µs
  std::size_t words = 0;
  bool operator==(const Sentence&) const = default;
};

// The transcript's sentences as the clip plays them: fillers left out, only words wholly inside
// the played part, split at a pause of 0.7 s or more and after ".", "!" or "?".
std::vector<Sentence> clip_sentences(std::span<const qm_core::model::media::Word> words,
                                     const qm_core::model::clip::Clip& clip);

struct PunchIn {
  std::int64_t start = 0, end = 0;
  float zoom = 1;
  bool operator==(const PunchIn&) const = default;
};

// Every other sentence of at least 0.6 s cuts in closer; short lines (under six words, not the
// first) closest; zooms at most 1.6.
std::vector<PunchIn> punch_in_plan(std::span<const Sentence> sentences, float strength);
// The same with the sentences numbered from `first`.
std::vector<PunchIn> punch_in_choices(std::span<const Sentence> sentences, std::size_t first,
                                      float strength);

// One {"t", "x", "y", "w", "h"} row per face, in order, as `media_set_faces` takes them.
nlohmann::json face_box_rows(std::span<const qm_ai::vision::FaceSample> boxes);
// The same list under the name the faces tool's steps give it.
constexpr auto face_boxes_json = face_box_rows;

// A face's box on the canvas: timeline seconds, top-left and size as fractions of the canvas.
struct CanvasFace {
  double t = 0;
  float x = 0, y = 0, w = 0, h = 0;
};
// One {"t", "x", "y", "w", "h"} per box: t to hundredths, the rest to thousandths in 32-bit
// floats (halves away from zero).
nlohmann::json face_boxes_on_canvas_json(std::span<const CanvasFace> boxes);

// The sample nearest to `seconds` (the earliest of equally near ones) when it lies within 1 s.
const qm_ai::vision::FaceSample* nearest_face(std::span<const qm_ai::vision::FaceSample> faces,
                                              double seconds);

// The clip's pans at timeline time `at`: keyed ones where it has keys, else its cover fit's
// still pan (0, 0 with another fit).
std::pair<float, float> pans_at(const qm_core::model::clip::Clip& clip, std::int64_t at);

// The `zoom_add` call of one punch-in, aimed at the face when one is seen within 1 s.
nlohmann::json punch_in_call(const PunchIn& punch, std::span<const qm_ai::vision::FaceSample> faces,
                             const qm_core::model::clip::Clip& clip, Visible visible);
// The calls of every punch-in, in order.
std::vector<nlohmann::json> punch_in_zoom_commands(std::span<const PunchIn> punches,
                                                   const qm_core::model::clip::Clip& clip,
                                                   std::span<const qm_ai::vision::FaceSample> faces,
                                                   Visible visible);

// One key as keyframe_set takes it: {"easing": "ease_in_out", "time", "value"}, the value the
// 32-bit float's exact value (null when not finite).
nlohmann::json eased_key(std::int64_t time_us, float value);
// The eased keys of the follow keys' pan_x, and of their pan_y, in order.
nlohmann::json pan_keys_x(std::span<const ClipKey> keys);
nlohmann::json pan_keys_y(std::span<const ClipKey> keys);

// Copies of a clip, the path of the video it shows and the open project.
struct ClipVideo {
  qm_core::model::clip::Clip clip;
  std::string path;
  qm_core::model::project::Project project;
};
using VideoClipSnapshot = ClipVideo;
// The step inside the host: the clip whose id text is exactly `clip_id` into `slot`; "no clip
// with that id" or "that clip isn't a video".
std::expected<void, std::string> video_clip_snapshot(const qm_core::edit::Document& document,
                                                     const std::string& clip_id,
                                                     std::optional<VideoClipSnapshot>& slot);
// The same through the host; its own text when it can't run the step.
std::expected<ClipVideo, std::string> clip_and_video(ToolHost& host, const std::string& clip_id);

// The speaker tool's calls applied as one undo step with `label`: the edit's result or why not.
Answer apply_labelled(qm_core::edit::Document& document, const std::string& label,
                      const std::vector<qm_core::commands::CommandCall>& commands);

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};
// {"x", "y", "w", "h"} rounded to thousandths.
nlohmann::json rect_json(const Rect& rect);

// The face finder the speaker tools and person_prepare call: every 0.25 s of the file. Tests
// may aim it at a detector file of their own (the real one is fetched and digest-checked).
std::expected<std::vector<qm_ai::vision::FaceSample>, std::string> find_faces(
    const std::string& video);
void set_face_model_for_tests(std::optional<std::filesystem::path> model);

}  // namespace qm_mcp::speaker
