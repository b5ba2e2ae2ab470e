// The Lottie and SVG export: checks the request, lays out the frame grid, builds the
// background layer, picks and orders the clips, samples each clip's transform once per frame,
// and writes the document the chosen writer makes of it.
#include "qm/engine/vector/export_vector.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <system_error>

#include <fmt/core.h>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/world_placement.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/world_transform.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/text/text_path.hpp"
#include "qm/engine/text/text_system.hpp"
#include "qm/engine/vector/lottie.hpp"
#include "qm/engine/vector/picture_ops.hpp"
#include "qm/engine/vector/svg.hpp"

namespace qm_engine::vector {

namespace clip = qm_core::model::clip;
namespace project_ns = qm_core::model::project;
using project_ns::Project;

namespace {

// The extra microsecond keeps a 30 s span that is one microsecond over from being refused.
constexpr double kLongestSeconds = 30.000001;
// At 30 frames per second this is the full 30 s; at 60 it is 15 s.
constexpr std::uint64_t kMeshFrames = 900;
constexpr std::uint32_t kMeshSide = 2048;
constexpr std::uint64_t kMeshBytes = 134217728;

// Nearest integer, halves away from zero; negative or not a number counts as 0; saturating.
std::uint64_t count_of(double v) {
  // Written this way round because a NaN fails every comparison and so lands here too.
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  // The literal rounds to 2^64 as a double, the first value that no longer fits. Casting it would
  // be undefined, so it is caught before the cast.
  if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(r);
}

// Either the kind or the track is enough: a clip of another kind placed on the Camera track still
// counts, and so stops the export.
bool counts_as_video(const clip::Clip& c) {
  using K = clip::ClipKind;
  using T = clip::TrackKind;
  return c.kind == K::ScreenVideo || c.kind == K::CameraVideo || c.kind == K::Broll ||
         c.kind == K::FreezeFrame || c.track == T::Screen || c.track == T::Camera ||
         c.track == T::Broll;
}

bool visual_track(clip::TrackKind t) {
  using T = clip::TrackKind;
  return t == T::Screen || t == T::Camera || t == T::Broll || t == T::Titles || t == T::Captions ||
         t == T::Images || t == T::Shapes || t == T::Effects;
}

// A lane is matched by track and index together. A clip whose lane has no entry in the list is
// shown.
bool lane_hidden(const Project& p, const clip::Clip& c) {
  return std::any_of(p.timeline.lanes.begin(), p.timeline.lanes.end(), [&](const auto& l) {
    return l.hidden && l.key.track == c.track && l.key.lane_index == c.lane_index;
  });
}

// A transparent backdrop gives 0 and any other backdrop gives 1. The alpha of the background
// colour matters only when there is no backdrop; a colour that can't be parsed counts as opaque.
float background_opacity(const Project& p) {
  if (p.backdrop && std::holds_alternative<project_ns::Backdrop::Transparent>(*p.backdrop))
    return 0;
  if (p.backdrop || !p.background) return 1;
  const auto c = parse_hex_colour(*p.background);
  return c ? c->a : 1;
}

// A layer that doesn't move: every per-frame list gets end - start equal entries, entry 0
// belonging to frame start. The subtraction is unsigned, so end must not be below start.
VectorLayer still_layer(std::string name, VectorShape shape, std::uint64_t start, std::uint64_t end,
                        float width, float height) {
  VectorLayer l;
  l.name = std::move(name);
  l.shapes.push_back(std::move(shape));
  const std::uint64_t n = end - start;
  // The layer's origin sits at the centre of the canvas, which is why pictures are given -w/2,
  // -h/2 as their corner. Scales and opacities are percentages, while the two progress values run
  // from 0 to 1.
  l.positions.assign(n, Vec2{width / 2, height / 2});
  l.scales.assign(n, Vec2{100, 100});
  l.rotations.assign(n, 0);
  l.opacities.assign(n, 100);
  l.draw_progress.assign(n, 1);
  l.wipe_progress.assign(n, 1);
  l.start = start;
  l.end = end;
  l.box_width = width;
  l.box_height = height;
  return l;
}

std::optional<VectorLayer> solid_background(std::optional<Colour> colour, std::uint64_t frames,
                                            float w, float h) {
  if (!colour) return std::nullopt;
  VectorPath p;
  p.geometry = RectGeometry{w, h, 0};
  p.fill = colour;
  return still_layer("Background", std::move(p), 0, frames, w, h);
}

std::optional<VectorLayer> background_layer(const Project& p, std::uint64_t frames, float w,
                                            float h, std::vector<std::string>& notes) {
  // Blur has no picture of its own here, so it falls back to the plain background colour just as a
  // missing backdrop does. A colour with alpha 0 gives no layer at all.
  if (!p.backdrop || std::holds_alternative<project_ns::Backdrop::Blur>(*p.backdrop)) {
    if (background_opacity(p) == 0) return std::nullopt;
    return solid_background(parse_hex_colour(p.background.value_or("#09090B")), frames, w, h);
  }
  const auto& b = *p.backdrop;
  if (const auto* g = std::get_if<project_ns::Backdrop::Gradient>(&b)) {
    notes.push_back("The gradient background is drawn in its first colour.");
    if (g->stops.empty()) return std::nullopt;
    return solid_background(parse_hex_colour(g->stops.front().color), frames, w, h);
  }
  if (const auto* img = std::get_if<project_ns::Backdrop::Image>(&b)) {
    auto pic = sprite::load_picture(img->path, 2048);
    if (!pic || pic->width == 0 || pic->height == 0) return std::nullopt;
    // Cut to the frame's proportions first, because the layer draws the result at exactly w by h
    // and would otherwise stretch it.
    const auto cut = crop_to_aspect(*pic, w, h, false);
    auto png = encode_png_rgba(cut.width, cut.height, cut.pixels);
    if (!png) return std::nullopt;
    return still_layer("Background", VectorPicture{std::move(*png), w, h, -w / 2, -h / 2}, 0,
                       frames, w, h);
  }
  if (std::holds_alternative<project_ns::Backdrop::Video>(b)) {
    notes.push_back("The video background is left out: Lottie and SVG are graphics only.");
    return std::nullopt;
  }
  if (const auto* a = std::get_if<project_ns::Backdrop::Animated>(&b)) {
    notes.push_back("The animated background is drawn in its first colour.");
    if (a->colors.empty()) return std::nullopt;
    return solid_background(parse_hex_colour(a->colors.front()), frames, w, h);
  }
  return std::nullopt;  // transparent
}

std::string kind_name(clip::ClipKind k) { return std::string(clip::display_name(k)); }

bool keyed(const clip::Clip& c, std::initializer_list<qm_core::model::animation::AnimProp> props) {
  return std::any_of(c.keyframes.begin(), c.keyframes.end(), [&](const auto& k) {
    return std::find(props.begin(), props.end(), k.property) != props.end();
  });
}

// Maps frame numbers to timeline microseconds. The fps must stay at least 1, as time_of divides by
// it.
struct Grid {
  std::int64_t start = 0;
  std::uint32_t fps = 1;
  std::uint64_t frames = 1;
  std::int64_t time_of(std::uint64_t n) const {
    // Worked out from n each time rather than by adding a rounded frame length, so the error never
    // builds up: at 30 fps frame 1 is 33333 and frame 3 is exactly 100000.
    return start + std::int64_t(std::llround(double(n) / fps * 1e6));
  }
  // The end of the last whole frame, which can differ from the requested end: 1.01 s at 30 fps
  // rounds to 30 frames and ends at 1 s.
  std::int64_t end() const { return time_of(frames); }
};

// Renders the whole project once per frame and makes each picture a layer that lasts a single
// frame. It therefore replaces the background and clip layers instead of adding to them.
std::expected<std::vector<VectorLayer>, std::string> mesh_layers(const Project& p,
                                                                 const VectorExportOptions& o,
                                                                 const Grid& g,
                                                                 std::vector<std::string>& notes) {
  notes.push_back(
      "Mesh deformation is baked into PNG frame images using the shared GPU renderer. This file is "
      "a faithful "
      "image sequence, not editable vector bones/mesh; keep the Quillmont project for editing.");
  // Checked before the renderer is created, so a request that is too large costs no rendering.
  if (g.frames > kMeshFrames || std::max(o.width, o.height) > kMeshSide)
    return std::unexpected(
        "Mesh Lottie/SVG baking supports up to 2048 px and 900 frames. Reduce size/range/frame "
        "rate, or export video.");
  auto renderer = export_::FrameRenderer::create(o.width, o.height);
  if (!renderer) return std::unexpected(export_::to_text(renderer.error()));
  std::vector<VectorLayer> layers;
  std::uint64_t total = 0;
  const float w = float(o.width), h = float(o.height);
  for (std::uint64_t n = 0; n < g.frames; ++n) {
    auto png = renderer->render_png(p, g.time_of(n));
    if (!png) return std::unexpected(export_::to_text(png.error()));
    // The running total is tested before the frame is kept, so the loop stops at the first picture
    // that would pass the limit.
    if (total + png->size() > kMeshBytes)
      return std::unexpected(
          "Mesh vector baking exceeded 128 MB of PNG frames. Use a shorter range or export video.");
    total += png->size();
    // The end is exclusive: layer n covers only frame n, so no two pictures show together.
    layers.push_back(still_layer(fmt::format("Mesh frame {}", n),
                                 VectorPicture{std::move(*png), w, h, -w / 2, -h / 2}, n, n + 1, w,
                                 h));
  }
  return layers;
}

// Shifts r by whole turns until it lies within half a turn of p. With r = -170 and p = 170, d goes
// from -160 to 200 and the result is 190, a step of 20 degrees instead of -340.
float unwrap(float r, float p) {
  float d = std::fmod(r - p + 180.0f, 360.0f);
  // fmod keeps the sign of its first argument, so a negative remainder is lifted into 0 to 360.
  if (d < 0) d += 360;
  return d + p - 180;
}

// The letters of a text on a path, one layer each after the layer of the path's line (when it
// shows): every frame, each letter sits at its distance along the path as the frame lays it
// (with that frame's start on the path), carried by the clip's move, turn and scale, and turned
// with the path.
void push_letter_layers(std::vector<VectorLayer>& layers, VectorLayer clip_layer,
                        const PathLetters& letters,
                        const std::vector<std::optional<float>>& offsets) {
  const std::string name = clip_layer.name;
  const std::size_t n = clip_layer.positions.size();
  std::vector<VectorLayer> made(letters.shapes.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    VectorLayer& l = made[i];
    l.name = fmt::format("{} · letter {}", name, i + 1);
    l.shapes.push_back(letters.shapes[i]);
    l.glow = clip_layer.glow;
    l.wipe_angle = clip_layer.wipe_angle;
    l.start = clip_layer.start;
    l.end = clip_layer.end;
    l.box_width = clip_layer.box_width;
    l.box_height = clip_layer.box_height;
    l.scales = clip_layer.scales;
    l.opacities = clip_layer.opacities;
    // The letters are shown whole: the clip's own draw and wipe progress stays with the layer of
    // the path's line.
    l.draw_progress.assign(n, 1);
    l.wipe_progress.assign(n, 1);
  }
  std::optional<text::TextPathLayout> layout;
  std::optional<float> laid_for;
  for (std::size_t f = 0; f < n; ++f) {
    const std::optional<float> offset = f < offsets.size() ? offsets[f] : std::nullopt;
    // Laying out the path is repeated only when the start offset differs from the last one used,
    // so a text with a fixed start is laid out once. A failed layout is tried again on the next
    // frame.
    if (!layout || offset != laid_for) {
      // Cleared first, so that a failing geometry doesn't leave the letters on the layout of an
      // earlier offset.
      layout.reset();
      laid_for = offset;
      if (const auto g = text::text_path_geometry(letters.path, letters.box_width,
                                                  letters.box_height, letters.size, offset))
        layout = text::text_path_layout(*g, letters.all_rects, letters.margin, 1);
    }
    const Vec2 p = clip_layer.positions[f], s = clip_layer.scales[f];
    const float r = clip_layer.rotations[f] * std::numbers::pi_v<float> / 180;
    const float cr = std::cos(r), sr = std::sin(r);
    // A mirrored clip turns its letters the other way.
    const float turn_sign = s.x * s.y < 0 ? -1.0f : 1.0f;
    for (std::size_t i = 0; i < made.size(); ++i) {
      text::PiecePlace at;
      if (layout) at = text::place_piece(*layout, letters.rects[i]);
      // The place on the path is brought to the clip's size, then turned and moved with it below.
      // For at.x = 50, k = 2 and a scale of 200, lx is 50; with the clip turned by 90 degrees that
      // becomes 50 down from its position.
      const float lx = at.x / letters.k * s.x / 100, ly = at.y / letters.k * s.y / 100;
      VectorLayer& l = made[i];
      l.positions.push_back({p.x + cr * lx - sr * ly, p.y + sr * lx + cr * ly});
      float turn = clip_layer.rotations[f] + turn_sign * at.angle * 180 / std::numbers::pi_v<float>;
      // Keeps each letter's turn close to its previous frame, or a path angle jumping from 180 to
      // -180 degrees would spin the letter almost a full turn.
      if (!l.rotations.empty()) turn = unwrap(turn, l.rotations.back());
      l.rotations.push_back(turn);
    }
  }
  // The clip's layer is moved away only now, because the loops above still read its positions,
  // scales and rotations.
  if (!clip_layer.shapes.empty()) {
    clip_layer.name = name + " · path";
    layers.push_back(std::move(clip_layer));
  }
  for (VectorLayer& l : made) layers.push_back(std::move(l));
}

}  // namespace

// Both ends are exclusive, so a clip that stops exactly where the range starts doesn't count.
// Without a range every video clip counts, hidden lanes included.
std::uint64_t count_video_clips(const Project& project, std::optional<TimeRange> range) {
  // A part of the timeline that shows only graphics exports although video plays elsewhere.
  const auto plays = [&](const clip::Clip& c) {
    return !range || (c.start.us < range->end_us &&
                      range->start_us < qm_core::model::timeline::clip_end(c).us);
  };
  return std::uint64_t(
      std::count_if(project.timeline.clips.begin(), project.timeline.clips.end(),
                    [&](const clip::Clip& c) { return counts_as_video(c) && plays(c); }));
}

// Turns the project into layers in drawing order. The checks run from cheap to costly: video
// clips, length, then either the baked mesh route or one layer or more per drawable clip. Notes
// are appended as it goes, and the same note may appear several times.
std::expected<VectorDoc, std::string> build_vector_doc(const Project& project,
                                                       const VectorExportOptions& o,
                                                       std::vector<std::string>& notes) {
  const auto& clips = project.timeline.clips;
  if (const std::uint64_t n = count_video_clips(project, o.range))
    return std::unexpected(
        fmt::format("Lottie and SVG are for graphics (titles, shapes, pictures). This project has "
                    "{} video clip{} "
                    "(recordings, camera or B-roll): export it as MP4 or MOV, or remove them.",
                    n, n == 1 ? "" : "s"));
  const std::string empty = "Nothing to export: the timeline is empty.";
  Grid g;
  std::int64_t span = 0;
  // A range starts the grid at its own start; otherwise the grid runs from 0 to the end of the
  // last clip.
  if (o.range) {
    g.start = o.range->start_us;
    span = o.range->end_us - o.range->start_us;
  } else {
    for (const auto& c : clips) span = std::max(span, qm_core::model::timeline::clip_end(c).us);
  }
  // A range whose end is not after its start ends here as well.
  if (span <= 0) return std::unexpected(empty);
  const double seconds = double(span) / 1e6;
  if (seconds > kLongestSeconds)
    return std::unexpected(
        fmt::format("Lottie and SVG are for short graphics (up to 30 s); this is {:.1f} s. Set a "
                    "play area around the part "
                    "you need.",
                    std::round(seconds * 10) / 10));
  // A request of 0 becomes 1, which keeps the divisions by fps in Grid valid.
  g.fps = std::clamp<std::uint32_t>(o.fps, 1, 60);
  // At least one frame, even for a span shorter than half a frame. 2.5 s at 30 fps gives 75.
  g.frames = std::max<std::uint64_t>(1, count_of(seconds * g.fps));

  VectorDoc doc;
  doc.frames = g.frames;
  doc.width = float(o.width);
  doc.height = float(o.height);
  doc.fps = g.fps;
  const float W = doc.width, H = doc.height;

  // One clip with a skeleton, wherever it sits on the timeline, switches the whole document to
  // baked pictures.
  if (std::any_of(clips.begin(), clips.end(),
                  [](const clip::Clip& c) { return bool(c.skeleton); })) {
    auto layers = mesh_layers(project, o, g, notes);
    if (!layers) return std::unexpected(std::move(layers.error()));
    doc.layers = std::move(*layers);
    return doc;
  }

  // The clips to draw, captions last, then by lane in the stacking order, then by start.
  const auto stack = project.timeline.lane_stack();
  // Position of the clip's lane in the stack. A lane that isn't listed ranks after all the listed
  // ones.
  const auto lane_rank = [&](const clip::Clip& c) {
    for (std::size_t i = 0; i < stack.size(); ++i)
      if (stack[i].track == c.track && stack[i].lane_index == c.lane_index) return i;
    return stack.size();
  };
  std::vector<const clip::Clip*> picked;
  for (const auto& c : clips)
    if (g.start < qm_core::model::timeline::clip_end(c).us && c.start.us < g.end() &&
        visual_track(c.track) && !lane_hidden(project, c))
      picked.push_back(&c);
  // The sort is stable, so clips that tie on all three keys keep their order from the timeline.
  std::stable_sort(picked.begin(), picked.end(), [&](const clip::Clip* a, const clip::Clip* b) {
    const bool ca = a->track == clip::TrackKind::Captions,
               cb = b->track == clip::TrackKind::Captions;
    if (ca != cb) return cb;
    const auto ra = lane_rank(*a), rb = lane_rank(*b);
    if (ra != rb) return ra < rb;
    return a->start.us < b->start.us;
  });
  text::TextSystem texts = text::new_font_system();

  // Goes in first, so that it lies beneath the layers of the clips.
  if (auto bg = background_layer(project, g.frames, W, H, notes))
    doc.layers.push_back(std::move(*bg));

  // Clips are sampled where the frame draws them: through their groups' motions and their
  // parent chains.
  const auto world = project_ns::with_world_transforms(project);
  // Must stay in scope until the last transform has been sampled. It points into world, which is
  // declared before it and so outlives it.
  const clip::WorldPlacementScope placed(world ? &*world : nullptr);
  const bool groups_move = world && !world->table().empty();

  // Size relative to a frame whose shorter side is 1080: 1920 by 1080 gives 1, 960 by 540 gives
  // 0.5.
  const float u = std::min(W, H) / 1080.0f;
  for (const clip::Clip* cp : picked) {
    const clip::Clip& c = *cp;
    // The reverse of Grid::time_of, rounded to the nearest frame. At 30 fps a time 40000
    // microseconds after the start is 1.2, so frame 1. Times before the start give 0 and times
    // past the end give the frame count.
    const auto frame_of = [&](std::int64_t t) {
      const double v = double(t - g.start) / 1e6 * g.fps;
      return std::min(g.frames, count_of(v));
    };
    const std::uint64_t start = frame_of(c.start.us),
                        end = frame_of(qm_core::model::timeline::clip_end(c).us);
    // A clip so short that both ends round to the same frame is skipped: 10 ms from the start at
    // 30 fps is 0.3, so 0 to 0.
    if (start >= end) continue;
    // The box uses the clip's resting size. An animated size goes into the scale of each frame, so
    // the shapes are built only once.
    const float bw = c.transform.width * W, bh = c.transform.height * H;
    auto content = clip_to_vector(c, project, bw, bh, texts, notes, u);
    if (!content) continue;
    using P = qm_core::model::animation::AnimProp;
    if (keyed(c, {P::Blur, P::RotateX, P::RotateY, P::Z, P::Glitch, P::Focus}))
      notes.push_back("3D tilt, depth, blur, glitch and focus are left out (flat 2D motion only).");
    VectorLayer L;
    L.name = c.label ? *c.label : kind_name(c.kind);
    L.shapes = std::move(content->shapes);
    L.glow = content->glow;
    L.start = start;
    L.end = end;
    L.box_width = bw;
    L.box_height = bh;
    std::vector<std::optional<float>> path_offsets;  // per frame, for letters on a path
    const bool grouped =
        c.parent.has_value() || c.pivot.has_value() || (groups_move && c.group.has_value());
    for (std::uint64_t f = start; f < end; ++f) {
      // The loop counts frames of the whole document, while the lists start at the layer's first
      // frame, so entry f - start belongs to frame f.
      const auto a = clip::transform_at(c, qm_core::Time{g.time_of(f)});
      // The transform holds the top left corner and size as fractions of the canvas, the layer
      // wants the centre in pixels: x = 0.25 and width = 0.5 on 1920 give 960.
      L.positions.push_back({(a.x + a.width / 2) * W, (a.y + a.height / 2) * H});
      // Growth against the resting size: a width going from 0.5 to 0.75 at scale 1 gives 150
      // percent. A resting width of 0 would divide by zero, so it counts as no change.
      const float rw = c.transform.width > 0 ? a.width / c.transform.width : 1;
      const float rh = c.transform.height > 0 ? a.height / c.transform.height : 1;
      Vec2 s{rw * a.scale * 100, rh * a.scale * 100};
      // A flip is a negative scale. push_letter_layers reads the sign of the two scales together
      // to tell a mirrored clip.
      if (c.transform.flip_h) s.x = -s.x;
      if (c.transform.flip_v) s.y = -s.y;
      L.scales.push_back(s);
      float r = a.rotation;
      // Only a clip placed through a parent, pivot or moving group is held within half a turn of
      // its previous frame. Other clips keep the sampled angle, so a larger jump between two
      // frames survives.
      if (grouped && !L.rotations.empty()) r = unwrap(r, L.rotations.back());
      L.rotations.push_back(r);
      L.opacities.push_back(
          std::clamp(clip::visible_opacity(c, a.opacity, qm_core::Time{g.time_of(f)}), 0.0f, 1.0f) *
          100);
      L.draw_progress.push_back(std::clamp(a.progress, 0.0f, 1.0f));
      L.wipe_progress.push_back(std::clamp(a.reveal, 0.0f, 1.0f));
      // One entry per frame, in step with the positions, as push_letter_layers uses the same index
      // for both.
      path_offsets.push_back(a.path_offset);
    }
    // Has to come before the letters are split off, because each letter layer copies the wipe
    // angle.
    if (c.reveal) {
      if (c.reveal->kind == clip::RevealKind::Wipe)
        L.wipe_angle = c.reveal->angle;
      else
        notes.push_back("Only wipe reveals carry over; other reveal shapes show the layer whole.");
    }
    if (content->letters) {
      push_letter_layers(doc.layers, std::move(L), *content->letters, path_offsets);
      continue;
    }
    doc.layers.push_back(std::move(L));
  }
  return doc;
}

// Builds the complete text before touching the disk, so a refused project leaves an existing file
// as it was. The summary is filled only after the file has been written and closed.
std::expected<VectorExportSummary, std::string> export_vector(const Project& project,
                                                              const VectorExportOptions& o,
                                                              VectorFormat format) {
  std::vector<std::string> notes;
  auto doc = build_vector_doc(project, o, notes);
  if (!doc) return std::unexpected(std::move(doc.error()));
  const std::string text = format == VectorFormat::Svg
                               ? write_svg(*doc, o.loop)
                               : write_lottie(*doc, project.metadata.title, o.loop);
  namespace fs = std::filesystem;
  const fs::path path(o.path);
  std::error_code ec;
  // A bare file name has no parent, and there is then no folder to create.
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  {
    // Binary mode keeps line ends as written, so the size reported below matches the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    out.write(text.data(), std::streamsize(text.size()));
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // check that follows.
    out.close();
    if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  }
  // unique removes only neighbours that are equal, so the notes are sorted first. Several clips
  // often leave the same note.
  std::sort(notes.begin(), notes.end());
  notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  VectorExportSummary s;
  s.path = o.path;
  s.notes = std::move(notes);
  s.bytes = text.size();
  s.frames = doc->frames;
  // The length comes from the requested span, not from the frame count: 1.01 s at 30 fps reports
  // 1.01 although 30 frames were made.
  s.seconds = doc->frames ? double(o.range ? o.range->end_us - o.range->start_us : 0) / 1e6 : 0;
  // Measured the same way as in build_vector_doc, from 0 to the end of the last clip.
  if (!o.range) {
    std::int64_t span = 0;
    for (const auto& c : project.timeline.clips)
      span = std::max(span, qm_core::model::timeline::clip_end(c).us);
    s.seconds = double(span) / 1e6;
  }
  // Counts the background and each letter of a text on a path as layers of their own, so it can
  // exceed the number of clips.
  s.layers = doc->layers.size();
  return s;
}

}  // namespace qm_engine::vector
