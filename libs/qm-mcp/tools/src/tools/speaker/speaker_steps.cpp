/*
 * Does the arithmetic behind keeping a speaker in frame and zooming in on sentences, and turns the
 * results into edit commands and JSON. Faces are found in a video, smoothed into a few pan keys,
 * and moved from file time to clip time; transcript words become sentences on the timeline, some
 * of which get a zoom aimed at the nearest face. Three clocks are in play: seconds in the file,
 * microseconds from the clip's start, and microseconds on the project timeline. Most steps are
 * plain functions of their input; the test model behind a lock is the one piece of shared state.
 */
#include "tools/speaker/speaker_steps.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/list_walks.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/commands/command_call.hpp"

namespace qm_mcp::speaker {

namespace clip = qm_core::model::clip;
namespace timing = qm_core::model::timing;
using nlohmann::json;

// Gives the share of the picture's width and height that stays visible when it covers a box, whose
// size is given as fractions of the canvas. A 1920x1080 video filling a 1080x1920 canvas has
// shapes 1.778 and 0.5625, so about 0.316 of its width and all of its height show. Empty when the
// clip has no media or the picture size is unknown.
std::optional<Visible> cover_fractions(const qm_core::model::project::Project& project,
                                       const clip::Clip& c, float width, float height) {
  if (!c.media_id) return std::nullopt;
  const auto* media = qm_core::model::project::find_media(project, *c.media_id);
  if (media == nullptr || !media->width || !media->height) return std::nullopt;
  const auto [canvas_w, canvas_h] = project.canvas_size();
  // The box is kept at least one pixel high, so the division for its shape cannot be by zero.
  const float bw = width * canvas_w, bh = std::max(height * canvas_h, 1.0f);
  const float a_vid =
      static_cast<float>(*media->width) / std::max(static_cast<float>(*media->height), 1.0f);
  const float a_box = bw / bh;
  return Visible{std::min(a_box / a_vid, 1.0f), std::min(a_vid / a_box, 1.0f)};
}

// Finds the pan, from -1 to 1, that puts point c in the middle of a window showing the share v of
// one axis. With v 0.4, c 0.5 gives 0; c 0.9 would need a window past the edge, so it is clamped
// and gives 1.
float centring_pan(float c, float v) {
  // With the whole axis visible there is nowhere to pan, and the division by 1 - v below would
  // blow up.
  if (v >= 0.999f) return 0;
  return 2 * std::clamp(c - v / 2, 0.0f, 1 - v) / (1 - v) - 1;
}

namespace {

// The middle of the window a pan shows, on one axis.
float frame_centre(float pan, float v) { return (pan + 1) / 2 * (1 - v) + v / 2; }

}  // namespace

std::vector<FollowKey> follow_path(std::span<const FacePoint> points, Visible visible) {
  std::vector<FollowKey> keys;
  if (points.empty()) return keys;
  std::vector<qm_core::model::SamplePoint> samples;
  samples.reserve(points.size());
  for (const FacePoint& p : points) samples.push_back({p.t, p.x, p.y});
  std::vector<FacePoint> smooth;
  smooth.reserve(points.size());
  // The median is taken at the samples' own times, so the count and times stay while a single
  // stray detection is evened out.
  for (const auto& s : qm_core::model::median_sample_points(samples, samples))
    smooth.push_back({s.time, s.x, s.y});
  const auto [vw, vh] = visible;
  auto key_at = [&](double t, const FacePoint& p) {
    return FollowKey{t, centring_pan(p.x, vw), centring_pan(p.y, vh)};
  };
  FacePoint framed = smooth.front();
  double next_move = framed.t;
  keys.push_back(key_at(framed.t, framed));
  // If nothing is cropped on either axis, every pan would be 0 and the first key is enough.
  if (vw >= 0.999f && vh >= 0.999f) return keys;
  for (std::size_t i = 1; i < smooth.size(); ++i) {
    const FacePoint& p = smooth[i];
    // Samples that fall within a running move are skipped; otherwise a new move could start before
    // the last one had arrived.
    if (p.t < next_move) continue;
    // Compares with the centre really shown, not with the face that was framed, because the pan
    // stops at the edge. A face at 0.05 with 0.4 visible is framed around 0.2.
    const float cx = frame_centre(centring_pan(framed.x, vw), vw),
                cy = frame_centre(centring_pan(framed.y, vh), vh);
    // The dead zone is 18% of the visible share, so with 0.4 visible the face may stray 0.072
    // before a move. An axis that shows everything is left out, since panning cannot help there.
    const bool away = (vw < 0.999f && std::abs(p.x - cx) > 0.18f * vw) ||
                      (vh < 0.999f && std::abs(p.y - cy) > 0.18f * vh);
    if (!away) continue;
    // Repeats the old framing at the moment the move begins. Without this key the pan would drift
    // all the way from the previous key. A move at 3.0 s gives keys at 3.0 and 3.6.
    keys.push_back(key_at(p.t, framed));
    keys.push_back(key_at(p.t + 0.6, p));
    framed = p;
    next_move = p.t + 0.6;
  }
  return keys;
}

// Moves keys from seconds in the file to microseconds from the clip's start, going through the
// time map so that speed is accounted for. Keys outside the part the clip plays are dropped.
std::vector<ClipKey> follow_keys_for_clip(std::span<const FollowKey> keys, const clip::Clip& c) {
  const auto map = c.time_map();
  const double source_in = static_cast<double>(map.source_in.us) / 1e6;
  const double duration = static_cast<double>(map.duration.us);
  std::vector<ClipKey> out;
  for (const auto& key : keys) {
    // One millisecond of slack keeps a key that rounding put just before the in point; the clamp
    // below then places it at 0.
    if (key.t < source_in - 0.001) continue;
    const double offset = timing::timeline_offset(map, (key.t - source_in) * 1e6);
    // Written as a negation so that an offset that is not a number is dropped as well, before it
    // reaches the cast to an integer.
    if (!(offset <= duration)) continue;
    out.push_back(
        {static_cast<std::int64_t>(std::clamp(offset, 0.0, duration)), key.pan_x, key.pan_y});
  }
  return out;
}

// Groups the words heard in the clip into sentences with start and end on the project timeline. A
// sentence ends at a full stop, exclamation mark or question mark, or at a long pause. The words
// are expected in time order, as each gap is measured from the word before.
std::vector<Sentence> clip_sentences(std::span<const qm_core::model::media::Word> words,
                                     const clip::Clip& c) {
  const auto map = c.time_map();
  const std::int64_t start = map.start.us, source_in = map.source_in.us;
  // How much of the file the clip plays, which can differ from its length on the timeline.
  const auto span =
      static_cast<std::int64_t>(timing::source_offset(map, static_cast<double>(map.duration.us)));
  auto on_timeline = [&](std::int64_t file_us) {
    return start + static_cast<std::int64_t>(
                       timing::timeline_offset(map, static_cast<double>(file_us - source_in)));
  };
  std::vector<Sentence> out;
  std::optional<Sentence> open;
  std::int64_t previous_end = 0;
  for (const auto& word : words) {
    // Fillers are passed over completely: they neither count as words nor shorten the pause
    // measured around them.
    if (word.filler) continue;
    // A word has to lie wholly within the played part; one cut by either edge is left out.
    if (word.start.us < source_in || word.end.us > source_in + span) continue;
    const std::int64_t from = on_timeline(word.start.us), to = on_timeline(word.end.us);
    // Times are whole microseconds, so this means a pause of 0.7 s or more. It is measured on the
    // timeline, as the viewer hears it, not in the file.
    if (open && from > previous_end + 699'999) {
      out.push_back(*open);
      open.reset();
    }
    if (!open)
      open = Sentence{from, to, 1};
    else
      ++open->words;
    open->end = to;
    previous_end = to;
    std::string_view text = word.text;
    // Trailing blanks would hide the closing mark. The cast is needed because std::isspace is
    // undefined for negative characters.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
      text.remove_suffix(1);
    if (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?')) {
      out.push_back(*open);
      open.reset();
    }
  }
  // Keeps the last sentence when the words run out without a closing mark.
  if (open) out.push_back(*open);
  return out;
}

// Treats the list as starting at the first sentence; punch_in_choices takes a different offset
// when the list continues an earlier one.
std::vector<PunchIn> punch_in_plan(std::span<const Sentence> sentences, float strength) {
  return punch_in_choices(sentences, 0, strength);
}

// Chooses which sentences get a zoom, by their place in a cycle of four and by their length.
// `first` is the place of the first one given, so the cycle can run on over several lists. With
// strength 1.2, a long sentence at 1 gets 1.2, one at 3 gets 1.32, and long ones at 0 and 2 get
// none.
std::vector<PunchIn> punch_in_choices(std::span<const Sentence> sentences, std::size_t first,
                                      float strength) {
  std::vector<PunchIn> out;
  for (std::size_t k = 0; k < sentences.size(); ++k) {
    const std::size_t i = first + k;
    const auto& s = sentences[k];
    // Sentences under 0.6 s get no zoom but still take up a place, so the cycle of the later ones
    // does not shift.
    if (s.end - s.start < 600'000) continue;
    float zoom = 0;
    // A sentence of fewer than six words gets the strongest zoom wherever it falls in the cycle,
    // except at the very start. At strength 1.5 this would be 1.725, which the cap below brings to
    // 1.6.
    if (i > 0 && s.words < 6)
      zoom = strength * 1.15f;
    else if (i % 4 == 1)
      zoom = strength;
    else if (i % 4 == 3)
      zoom = strength * 1.1f;
    else
      continue;
    out.push_back({s.start, s.end, zoom <= 1.6f ? zoom : 1.6f});  // a zoom that isn't a number too
  }
  return out;
}

// Writes the boxes as found, without rounding.
nlohmann::json face_box_rows(std::span<const qm_ai::vision::FaceSample> boxes) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& f : boxes)
    rows.push_back(
        {{"t", f.time}, {"x", f.center_x}, {"y", f.center_y}, {"w", f.width}, {"h", f.height}});
  return rows;
}

// Times are rounded to hundredths and the boxes to thousandths. JSON has no form for infinity or a
// value that is not a number, so those become null.
json face_boxes_on_canvas_json(std::span<const CanvasFace> boxes) {
  const auto finite = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
  const auto thousandths = [&](float v) {
    return finite(static_cast<double>(std::round(v * 1000.0f) / 1000.0f));
  };
  json rows = json::array();
  for (const CanvasFace& b : boxes)
    rows.push_back({{"t", finite(std::round(b.t * 100.0) / 100.0)},
                    {"x", thousandths(b.x)},
                    {"y", thousandths(b.y)},
                    {"w", thousandths(b.w)},
                    {"h", thousandths(b.h)}});
  return rows;
}

// The pointer leads into `faces` and is good only as long as they are. Of two faces equally near
// in time the earlier in the list wins.
const qm_ai::vision::FaceSample* nearest_face(std::span<const qm_ai::vision::FaceSample> faces,
                                              double seconds) {
  const qm_ai::vision::FaceSample* best = nullptr;
  for (const auto& face : faces)
    if (best == nullptr || std::abs(face.time - seconds) < std::abs(best->time - seconds))
      best = &face;
  // A face a full second or more away says too little about this moment. The negated test also
  // refuses a distance that is not a number.
  if (best == nullptr || !(std::abs(best->time - seconds) < 1.0)) return nullptr;
  return best;
}

// Takes a time on the project timeline and makes it relative to the clip, as its keyframes are.
// The pan of a cover fit, or 0 without one, is handed over as the value to use where keyframes
// give none.
std::pair<float, float> pans_at(const clip::Clip& c, std::int64_t at) {
  float still_x = 0, still_y = 0;
  if (c.fit && c.fit->mode == clip::ImageFit::cover) {
    still_x = c.fit->x;
    still_y = c.fit->y;
  }
  const auto keys = std::span<const qm_core::model::animation::Keyframe>(c.keyframes);
  const auto x = clip::keyed_value_at(keys, qm_core::model::animation::AnimProp::PanX,
                                      qm_core::Time{at - c.start.us}, still_x);
  const auto y = clip::keyed_value_at(keys, qm_core::model::animation::AnimProp::PanY,
                                      qm_core::Time{at - c.start.us}, still_y);
  return {x.value, y.value};
}

// Aims one zoom at the face nearest to the middle of the punch. `visible` must hold shares above
// zero, as both are divided by.
json punch_in_call(const PunchIn& punch, std::span<const qm_ai::vision::FaceSample> faces,
                   const clip::Clip& c, Visible visible) {
  // The target when no face is close enough in time: the middle across, a little above it in
  // height.
  float tx = 0.5f, ty = 0.4f;
  if (!faces.empty()) {
    const auto map = c.time_map();
    const std::int64_t middle = (punch.start + punch.end) / 2;
    // Detections are timed in seconds of the file, so the middle of the punch goes from the
    // timeline through the clip's time map first.
    const double seconds =
        (static_cast<double>(map.source_in.us) +
         timing::source_offset(map, static_cast<double>(middle - map.start.us))) /
        1e6;
    if (const auto* face = nearest_face(faces, seconds)) {
      const auto [pan_x, pan_y] = pans_at(c, middle);
      // Turns a place in the whole picture into one in the visible window: subtract the window's
      // left edge, then divide by its width. A face at 0.6 with pan 0 and 0.4 visible has its edge
      // at 0.3 and lands at 0.75. The clamp keeps the target away from the border.
      tx = std::clamp((face->center_x - (pan_x + 1) * (1 - visible.vw) / 2) / visible.vw, 0.15f,
                      0.85f);
      ty = std::clamp((face->center_y - (pan_y + 1) * (1 - visible.vh) / 2) / visible.vh, 0.15f,
                      0.85f);
    }
  }
  return json{
      {"command",
       std::string(
           qm_core::commands::CommandCall::name_of<qm_core::commands::zoom::zoom_add::ZoomAdd>())},
      {"args",
       {{"range", {{"start", punch.start}, {"end", punch.end}}},
        {"target_x", tx},
        {"target_y", ty},
        {"strength", punch.zoom},
        {"motion", "basic"},
        {"entry", 0.06},
        {"exit", 0.06}}}};
}

std::vector<json> punch_in_zoom_commands(std::span<const PunchIn> punches, const clip::Clip& c,
                                         std::span<const qm_ai::vision::FaceSample> faces,
                                         Visible visible) {
  std::vector<json> calls;
  calls.reserve(punches.size());
  for (const PunchIn& punch : punches) calls.push_back(punch_in_call(punch, faces, c, visible));
  return calls;
}

// Looks the clip up by the text of its id and fills `slot` only on success, so after an error it
// is as the caller left it.
std::expected<void, std::string> video_clip_snapshot(const qm_core::edit::Document& document,
                                                     const std::string& clip_id,
                                                     std::optional<VideoClipSnapshot>& slot) {
  const auto& project = document.project();
  for (const auto& c : project.timeline.clips) {
    if (c.id.to_string() != clip_id) continue;
    // A clip without media is handled as a null here and gets the same message as one that is not
    // a video.
    const auto* media =
        c.media_id ? qm_core::model::project::find_media(project, *c.media_id) : nullptr;
    if (!media || media->kind != qm_core::model::media::MediaKind::video)
      return std::unexpected(std::string("that clip isn't a video"));
    slot = ClipVideo{c, media->path, project};
    return {};
  }
  return std::unexpected(std::string("no clip with that id"));
}

std::expected<ClipVideo, std::string> clip_and_video(ToolHost& host, const std::string& clip_id) {
  std::optional<ClipVideo> found;
  auto ran = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    auto taken = video_clip_snapshot(d, clip_id, found);
    if (!taken) return std::unexpected(taken.error());
    return json(nullptr);
  });
  if (!ran) return std::unexpected(ran.error());
  // Dereferencing is fine here because the callback reports success only after filling `found`.
  return std::move(*found);
}

// Takes the document itself, for callers already inside with_project. The whole list is one batch
// under the label, and so one undo step.
Answer apply_labelled(qm_core::edit::Document& document, const std::string& label,
                      const std::vector<qm_core::commands::CommandCall>& commands) {
  return dispatch::apply_and_report(
      document, [&](qm_core::edit::Document& doc) { return doc.apply_batch(label, commands); });
}

// A value that is not finite is written as null, because JSON has no number for it.
json eased_key(std::int64_t time_us, float value) {
  return {{"easing", "ease_in_out"},
          {"time", time_us},
          {"value", std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr)}};
}

// The two pans are separate animated properties, so each gets its own list; both use the same key
// times.
json pan_keys_x(std::span<const ClipKey> keys) {
  json list = json::array();
  for (const ClipKey& k : keys) list.push_back(eased_key(k.time_us, k.pan_x));
  return list;
}

json pan_keys_y(std::span<const ClipKey> keys) {
  json list = json::array();
  for (const ClipKey& k : keys) list.push_back(eased_key(k.time_us, k.pan_y));
  return list;
}

json rect_json(const Rect& rect) {
  // Widening to double before rounding keeps the text short: 0.1234 becomes 0.123 and not the
  // nearest float written out in full.
  const auto thousandths = [](float v) {
    return std::round(static_cast<double>(v) * 1000.0) / 1000.0;
  };
  return {{"x", thousandths(rect.x)},
          {"y", thousandths(rect.y)},
          {"w", thousandths(rect.w)},
          {"h", thousandths(rect.h)}};
}

namespace {
// Guards model_for_tests, which a test may set while another thread looks for faces; take it for
// each read and write.
std::mutex model_lock;
std::optional<std::filesystem::path> model_for_tests;
}  // namespace

void set_face_model_for_tests(std::optional<std::filesystem::path> model) {
  std::scoped_lock hold(model_lock);
  model_for_tests = std::move(model);
}

std::expected<std::vector<qm_ai::vision::FaceSample>, std::string> find_faces(
    const std::string& video) {
  std::optional<std::filesystem::path> model;
  {
    // The path is copied and the lock let go before the search, so a long analysis does not hold
    // up set_face_model_for_tests or another search.
    std::scoped_lock hold(model_lock);
    model = model_for_tests;
  }
  // A model set by a test is used in place of the default one; the remaining arguments are the
  // same for both calls.
  auto found = model ? qm_ai::vision::find_faces_with_model(*model, video, 0.25)
                     : qm_ai::vision::find_faces(video, 0.25);
  if (!found) return std::unexpected(qm_ai::vision::error_text(found.error()));
  return std::move(*found);
}

}  // namespace qm_mcp::speaker
