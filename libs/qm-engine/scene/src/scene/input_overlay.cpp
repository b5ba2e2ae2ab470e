/*
 * Turns a recording's input log into what is drawn over its picture at a time t: click ripples,
 * the pointer and key chips. Pointer and click positions start as shares of the whole recording,
 * shown_at turns them into shares of the cropped and flipped view, and map_point puts those on the
 * canvas through the placement's turn, tilt and perspective. pointer_on_frame and drawn_pointer
 * answer with that position alone, while draw_cursor and draw_key_chips append quads and sprites
 * to the scene. Nothing is kept between calls, so a frame depends only on the arguments and times
 * can be asked for in any order.
 */
#include "scene/input_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qm/core/time/saturating.hpp"
#include "scene/key_captions.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_engine::scene {

namespace project = qm_core::model::presentation;
using draw_list::Shape;

namespace {

// How long a click's ripple lives, in µs: it is drawn from the press until just before 450 ms have
// passed.
constexpr std::int64_t kRipple = 450000;

// Only the ratio of width to height matters, since draw_cursor fixes the height. The hot spot is a
// share of the drawn size, measured from the top left corner.
struct Art {
  const char* name;
  float width, height, hot_x, hot_y;
};
constexpr Art kPointer{"pointer", 218, 256, 0.04f, 0};
constexpr Art kMac{"mac_cursor", 152, 256, 0.04f, 0};
constexpr Art kWindows{"windows", 171, 256, 0.04f, 0};
constexpr Art kHand{"hand_pointer", 206, 256, 0.33f, 0.024f};
constexpr Art kPixelHand{"hand_pixel", 116, 150, 0.349f, 0.01f};
constexpr Art kHand3d{"3d_hand", 256, 253, 0.126f, 0.04f};
constexpr Art kDragDark{"drag_dark", 256, 252, 0.53f, 0.38f};
constexpr Art kDragLight{"drag_light", 223, 256, 0.5f, 0.4f};
constexpr Art kDragPixel{"drag_pixel", 152, 160, 0.52f, 0.42f};
constexpr Art kDrag3d{"drag_3d", 256, 251, 0.52f, 0.4f};

// The built-in picture of a look, normally and while dragging; none for system, ring, custom.
const Art* art_of(project::CursorLook look, bool dragging) {
  using L = project::CursorLook;
  // The drag looks give the same picture whether or not a button is held. A null answer makes
  // draw_cursor find its picture another way, or draw none.
  switch (look) {
    case L::pointer:
      return dragging ? &kDragDark : &kPointer;
    case L::mac:
      return dragging ? &kDragLight : &kMac;
    case L::windows:
      return dragging ? &kDragLight : &kWindows;
    case L::hand:
      return dragging ? &kDragLight : &kHand;
    case L::pixel_hand:
      return dragging ? &kDragPixel : &kPixelHand;
    case L::hand3d:
      return dragging ? &kDrag3d : &kHand3d;
    case L::drag_dark:
      return &kDragDark;
    case L::drag_light:
      return &kDragLight;
    case L::drag_pixel:
      return &kDragPixel;
    case L::drag3d:
      return &kDrag3d;
    default:
      return nullptr;
  }
}

// drawn_pointer and draw_cursor both take their smoothing from here, so that the position reported
// and the pointer drawn agree for one style.
float smoothing_of(project::CursorMotion m) {
  switch (m) {
    case project::CursorMotion::rapid:
      return 0;
    case project::CursorMotion::quick:
      return 0.035f;
    case project::CursorMotion::slow:
      return 0.14f;
    default:
      return 0.07f;
  }
}

// Lets a position stray 1% beyond the recording on each side. A NaN fails the comparisons and so
// counts as off it.
bool on_recording(float x, float y) {
  return x >= -0.01f && x <= 1.01f && y >= -0.01f && y <= 1.01f;
}

// Sizes drawn at this point are divided by w, so that what lies further away (w above 1) comes out
// smaller.
struct Mapped {
  float x = 0, y = 0, w = 1;  // frame px and perspective divisor
};

// Shares of the shown part, or none outside it by more than a 2 px margin.
std::optional<std::array<float, 2>> shown_at(const RecordingPlacement& p, const OverlayFrame& f,
                                             float x, float y) {
  const float cw = std::max(p.crop_width, 0.000001f), ch = std::max(p.crop_height, 0.000001f);
  // With crop_x 0.25 and crop_width 0.5, a recording share of 0.3 becomes 0.1 of the view, or 0.9
  // when flipped. The crop is undone before the flip, because the flip mirrors the visible part
  // and not the whole recording.
  const float su = (x - p.crop_x) / cw, sv = (y - p.crop_y) / ch;
  const float u = p.flip_h ? 1 - su : su, v = p.flip_v ? 1 - sv : sv;
  // Two canvas pixels as a share of the placed picture: on a 1920 px canvas with a width of 0.5
  // that is 2 / 960, about 0.002.
  const float mu = 2 / std::max(f.width * p.width, 1e-6f),
              mv = 2 / std::max(f.height * p.height, 1e-6f);
  // Written as a negated range test so that a NaN share is refused too.
  if (!(u >= -mu && u <= 1 + mu && v >= -mv && v <= 1 + mv)) return std::nullopt;
  return std::array<float, 2>{u, v};
}

// Takes view shares (y down) to canvas pixels: centre and scale with y up, turn in the plane, tilt
// about x and then y, divide by the perspective, and flip y back. Untilted, w is 1: a share of
// 0.75 in a full-width picture on a 1920 px canvas gives X = 480, nx = 0.5 and x = 1440.
Mapped map_point(const RecordingPlacement& p, const OverlayFrame& f, std::array<float, 2> uv) {
  const float W = f.width, H = f.height;
  const float X = (2 * uv[0] - 1) * p.width * W / 2, Y = -(2 * uv[1] - 1) * p.height * H / 2;
  const float r = p.rotation;
  const float x1 = X * std::cos(r) + Y * std::sin(r), y1 = Y * std::cos(r) - X * std::sin(r);
  const float a = p.tilt_x, b = p.tilt_y;
  const float y2 = y1 * std::cos(a), z = y1 * std::sin(a);
  const float x3 = x1 * std::cos(b) + z * std::sin(b), z3 = z * std::cos(b) - x1 * std::sin(b);
  const float D = (f.perspective > 0 ? f.perspective : 1.8f) * H;
  // The floor of 0.1 keeps a strongly tilted point that nears or passes the eye from dividing by
  // zero or changing sign.
  const float w = std::max((z3 + D) / std::max(D, 1e-6f), 0.1f);
  // With q at 0 the terms reduce to x3 / w + p.x, so the picture recedes towards its own centre.
  // With q at the placement's centre they become (x3 + p.x) / w, and the whole placement recedes
  // towards the middle of the canvas. The two agree when w is 1.
  const float qx = f.shared_vanishing_point ? p.x : 0, qy = f.shared_vanishing_point ? p.y : 0;
  const float nx = (x3 / std::max(W / 2, 1e-6f) + (p.x - qx) * w + qx) / w;
  const float ny = (y2 / std::max(H / 2, 1e-6f) + (p.y - qy) * w + qy) / w;
  return {W * (nx + 1) / 2, H * (1 - ny) / 2, w};
}

// Gives only the geometry, turned and tilted like the recording. The caller sets the fill or
// stroke, and passes a radius already divided by the point's w.
Shape ellipse(const Mapped& m, float radius, const RecordingPlacement& p) {
  Shape q;
  q.rect = {m.x - radius, m.y - radius, 2 * radius, 2 * radius};
  q.shape = {float(std::uint8_t(draw_list::ShapeKind::Ellipse)), 0, 0, p.rotation};
  q.extra = {4, 0.5f, 1, 1};
  q.fx = {0, 0, p.tilt_x, p.tilt_y};
  return q;
}

void push_picture(draw_list::Scene& s, layers::TextLayer l) {
  draw_list::Sprite sprite;
  sprite.layer = std::make_shared<const layers::TextLayer>(std::move(l));
  draw_list::scene_push_sprite(s, sprite);
}

// A drag is a held click of flag 0 whose pointer is now more than 4 units of the log's rectangle
// from the press. It uses the unsmoothed position, and measures the straight distance, so moving
// back near the press ends the drag look.
bool dragging_at(const input_log::InputLog& log, std::int64_t t) {
  const auto at = input_log::pointer_position_at(log.moves, t);
  if (!at) return false;
  for (const input_log::Click& c : log.clicks) {
    if (c.flag != 0 || !(c.press <= t && c.release > t)) continue;
    const double dx = (double(at->x) - c.x) * log.rect[2], dy = (double(at->y) - c.y) * log.rect[3];
    if (std::hypot(dx, dy) > 4) return true;
  }
  return false;
}

// The smoothed pointer at t, drawn `glide.weight` of the way towards where it was at the glide's
// source time (the other one alone when only one exists).
std::optional<input_log::PointerSample> glided_pointer(const input_log::InputLog& log,
                                                       std::int64_t t,
                                                       const std::optional<LoopGlide>& glide,
                                                       float smoothing) {
  // With a weight of 0.25, a pointer at x 0.8 gliding back to 0.4 is put at 0.7. Only x and y are
  // blended; the cursor index stays that of time t unless the other sample stands in alone.
  auto at = input_log::smoothed_pointer_at(log, t, smoothing);
  if (glide && glide->weight > 0) {
    const auto back = input_log::smoothed_pointer_at(log, glide->source_time, smoothing);
    if (!at) {
      at = back;
    } else if (back) {
      at->x += (back->x - at->x) * glide->weight;
      at->y += (back->y - at->y) * glide->weight;
    }
  }
  return at;
}

}  // namespace

std::optional<std::array<float, 2>> pointer_on_frame(const input_log::InputLog& log, std::int64_t t,
                                                     const std::optional<LoopGlide>& glide,
                                                     const RecordingPlacement& placement,
                                                     float perspective, bool shared_vanishing_point,
                                                     float smoothing, float width, float height) {
  // These are the same steps draw_cursor takes to place its pointer, but without its occlusion,
  // visibility and auto-hide checks, so a position can come back when no pointer is drawn.
  const auto at = glided_pointer(log, t, glide, smoothing);
  if (!at || !on_recording(at->x, at->y)) return std::nullopt;
  const OverlayFrame frame{width, height, 1, perspective, shared_vanishing_point};
  const auto uv = shown_at(placement, frame, at->x, at->y);
  if (!uv) return std::nullopt;
  const Mapped m = map_point(placement, frame, *uv);
  return std::array<float, 2>{m.x, m.y};
}

std::optional<std::array<float, 2>> drawn_pointer(const input_log::InputLog& log, std::int64_t t,
                                                  const RecordingPlacement& placement,
                                                  const OverlayFrame& frame,
                                                  const project::CursorStyle& style) {
  // Passes no glide, so while draw_cursor is given one with a weight above 0 the two positions can
  // differ.
  return pointer_on_frame(log, t, std::nullopt, placement, frame.perspective,
                          frame.shared_vanishing_point, smoothing_of(style.motion), frame.width,
                          frame.height);
}

// The camera's frame is the centre and size on the canvas, its view the crop. The flips come
// separately, as they are not read from the camera.
RecordingPlacement placement_of(const draw_list::Camera& cam, bool flip_h, bool flip_v) {
  RecordingPlacement p;
  p.flip_h = flip_h;
  p.flip_v = flip_v;
  p.x = cam.frame.x;
  p.y = cam.frame.y;
  p.width = cam.frame.z;
  p.height = cam.frame.w;
  p.crop_x = cam.view.x;
  p.crop_y = cam.view.y;
  p.crop_width = cam.view.z;
  p.crop_height = cam.view.w;
  p.rotation = cam.look.x;
  p.tilt_x = cam.look.z;
  p.tilt_y = cam.look.w;
  return p;
}

std::array<float, 3> hex_rgb_or_white(std::string_view text) {
  using qm_core::model::hex_pair;
  // Six or eight digits after any "#"s; an eight-digit colour's alpha is not read here.
  const auto digits = qm_core::model::hex_colour_digits(
      text, {.hash = qm_core::model::HashRule::any, .six = true, .eight = true});
  // Unreadable text gives white rather than a failure. "#FF8000" gives 1, 128 / 255 (about 0.502)
  // and 0.
  if (!digits) return {1, 1, 1};
  return {float(hex_pair(*digits, 0)) / 255, float(hex_pair(*digits, 2)) / 255,
          float(hex_pair(*digits, 4)) / 255};
}

// Tells whether the pointer lies over a smaller recording among the others, comparing all
// rectangles in the coordinates the logs share. Like dragging_at, it uses the unsmoothed position.
bool cursor_occluded(const input_log::InputLog& log, std::int64_t t,
                     std::span<const input_log::InputLog* const> others) {
  const auto at = input_log::pointer_position_at(log.moves, t);
  if (!at || !on_recording(at->x, at->y)) return false;
  const double area = log.rect[2] * log.rect[3];
  if (!(area > 0)) return false;
  const double sx = log.rect[0] + double(at->x) * log.rect[2];
  const double sy = log.rect[1] + double(at->y) * log.rect[3];
  for (const input_log::InputLog* o : others) {
    if (!o) continue;
    const double a = o->rect[2] * o->rect[3];
    // Only a rectangle smaller by more than 1 in area can hide the pointer. This also lets the log
    // itself be in the list, and keeps two recordings of the same area from hiding each other's
    // pointer.
    if (!(a > 0 && a < area - 1)) continue;
    if (sx >= o->rect[0] && sx <= o->rect[0] + o->rect[2] && sy >= o->rect[1] &&
        sy <= o->rect[1] + o->rect[3])
      return true;
  }
  return false;
}

void draw_cursor(draw_list::Scene& s, const input_log::InputLog& log, const std::string& log_path,
                 std::int64_t t, const RecordingPlacement& p, float zoom, const OverlayFrame& f,
                 const project::CursorStyle& style,
                 std::span<const input_log::InputLog* const> others,
                 const std::optional<LoopGlide>& glide) {
  // Comes before the ripples, so an occluded pointer takes its click highlights with it.
  if (cursor_occluded(log, t, others)) return;
  // A zoom that isn't finite counts as 1, and the clamp bounds how far it can scale the pointer. k
  // then carries unit, zoom and style size into the pointer, ripple and ring sizes below.
  const float scale = f.unit * std::clamp(std::isfinite(zoom) ? zoom : 1.0f, 0.05f, 20.0f);
  const float k = scale * (std::isfinite(style.size) ? style.size : 1.5f);

  if (style.click_highlight) {
    const auto rgb = hex_rgb_or_white(style.highlight_color);
    const float opacity = std::isfinite(style.highlight_opacity) ? style.highlight_opacity : 0;
    for (const input_log::Click& c : log.clicks) {
      const std::int64_t age = qm_core::time::saturating_sub(t, c.press);
      if (age < 0 || age >= kRipple || !on_recording(c.x, c.y)) continue;
      const auto uv = shown_at(p, f, c.x, c.y);
      if (!uv) continue;
      // e runs from 1 at the press down to 0. The radius grows fast and then settles: 8k at the
      // press, 27.25k halfway (e = 0.5) and close to 30k at the end, while the opacity falls
      // evenly with e.
      const float e = 1 - float(age) / float(kRipple);
      const Mapped m = map_point(p, f, *uv);
      Shape q = ellipse(m, ((1 - e * e * e) * 22 + 8) * k / m.w, p);
      const draw_list::Vec4 colour{rgb[0], rgb[1], rgb[2], e * opacity};
      if (style.click_ring) {
        q.stroke = colour;
        q.shape.z = std::max(3 * k, 1.5f);
      } else {
        q.fill = colour;
      }
      draw_list::scene_push_quad(s, q, 0);
    }
  }
  // Stands after the ripples on purpose of order: a style that hides the pointer can still
  // highlight its clicks, and auto-hide below doesn't touch them either.
  if (!style.show) return;

  float v = 1;
  if (style.auto_hide) {
    std::int64_t last = 0;
    if (const auto moved = input_log::pointer_time_at_or_before(log.moves, t)) last = *moved;
    const input_log::Click* last_click = nullptr;
    for (const input_log::Click& c : log.clicks)
      if (c.press <= t) last_click = &c;
    // A button still held has its release capped to t, which makes the idle time 0 and keeps the
    // pointer visible through a long press without movement.
    if (last_click) last = std::max(last, std::min(last_click->release, t));
    const float hide = std::isfinite(style.hide_after) ? style.hide_after : 1.5f;
    // Fully visible until the hide delay has passed, then faded out over 250 ms. With a delay of
    // 1.5 s, an idle time of 1.625 s gives 0.5 and 1.75 s gives 0.
    v = std::clamp(1 - (float(qm_core::time::saturating_sub(t, last)) - hide * 1e6f) / 250000.0f,
                   0.0f, 1.0f);
  }
  if (!(v > 0)) return;

  const auto at = glided_pointer(log, t, glide, smoothing_of(style.motion));
  if (!at || !on_recording(at->x, at->y)) return;
  const auto uv = shown_at(p, f, at->x, at->y);
  if (!uv) return;
  const bool dragging = dragging_at(log, t);
  const float h = 30 * k;

  // The ring has no picture and no drag variant, so it is drawn as a quad and leaves before the
  // picture steps.
  if (style.look == project::CursorLook::ring) {
    const Mapped m = map_point(p, f, *uv);
    Shape q = ellipse(m, 14 * k / m.w, p);
    q.fill = {1, 1, 1, 0.18f * v};
    q.stroke = {1, 1, 1, 0.95f * v};
    q.shape.z = std::max(2.5f * k, 1.5f);
    draw_list::scene_push_quad(s, q, 0);
    return;
  }

  std::string source;
  std::array<float, 2> size{}, hot{};
  const Art* art = art_of(style.look, dragging);
  if (style.look == project::CursorLook::system) {
    const input_log::CursorImage* image =
        log.cursors.empty() ? nullptr
                            : &log.cursors[at->cursor < log.cursors.size() ? at->cursor : 0];
    // A picture that isn't beside the log is none of the recording's: drawn as if it had none.
    auto beside = image ? input_log::cursor_picture_path(log_path, image->file) : std::nullopt;
    if (!beside) {
      art = dragging ? &kDragLight : &kMac;
    } else {
      source = std::move(*beside);
      // A recorded picture keeps its own pixel size times k, unlike the built-in and custom ones,
      // whose height is fixed at 30k.
      size = {image->size[0] * k, image->size[1] * k};
      hot = {image->hot[0] * k, image->hot[1] * k};
    }
  } else if (style.look == project::CursorLook::custom) {
    if (!style.custom || style.custom->empty()) return;
    source = *style.custom;
    size = {h, h};
    hot = {0.08f * h, 0.04f * h};
  }
  // art is null for a system picture that was found and for a custom one, so their source and size
  // survive this block. A height of 60 makes kHand about 48.3 wide, with its hot spot about 15.9
  // across and 1.4 down.
  if (art) {
    source = std::string("qm:cursor/") + art->name;
    size = {h * art->width / art->height, h};
    hot = {art->hot_x * size[0], art->hot_y * h};
  }
  if (!(size[0] > 0 && size[1] > 0)) return;

  // Placed flat in the recording's frame, cut to its rectangle, then turned with it.
  const float W = f.width, H = f.height;
  // Repeats map_point's scaling without turn, tilt or perspective, because the cut below needs
  // edges parallel to the axes. The layer's rotation, tilt and pivot bring those back.
  const float px = W / 2 * (p.x + 1 + (2 * (*uv)[0] - 1) * p.width);
  const float py = H / 2 * (1 - p.y + (2 * (*uv)[1] - 1) * p.height);
  const float cx = W / 2 * (p.x + 1), cy = H / 2 * (1 - p.y);
  const float l0 = px - hot[0], t0 = py - hot[1];
  const float left = std::max(l0, cx - p.width * W / 2), top = std::max(t0, cy - p.height * H / 2);
  const float right = std::min(l0 + size[0], cx + p.width * W / 2);
  const float bottom = std::min(t0 + size[1], cy + p.height * H / 2);
  // Less than half a pixel left in either direction isn't worth a sprite, and stopping here also
  // keeps empty sizes out of the crop.
  if (!(right - left >= 0.5f && bottom - top >= 0.5f)) return;
  const float mx = (left + right) / 2 - cx, my = (top + bottom) / 2 - cy;
  const float cr = std::cos(p.rotation), sr = std::sin(p.rotation);
  const float kw = right - left, kh = bottom - top;
  layers::TextLayer l;
  l.source = layers::ImageSource{source, std::uint32_t(std::ceil(std::max(size[0], size[1])))};
  // The kept piece's centre is turned about the frame's centre, y down, and half the size taken
  // off to get the box's corner. At a quarter turn, a piece 100 px right of the centre lands 100
  // px below it.
  l.position = {cx + cr * mx - sr * my - kw / 2, cy + sr * mx + cr * my - kh / 2};
  l.size = {kw, kh};
  // The crop is in shares of the uncut picture: a 60 px wide pointer that sticks out 15 px on the
  // left starts at 0.25 and keeps 0.75.
  l.crop_origin = {(left - l0) / size[0], (top - t0) / size[1]};
  l.crop_size = {kw / size[0], kh / size[1]};
  l.fit = 2;
  l.opacity = v;
  l.rotation = p.rotation;
  l.tilt = {p.tilt_x, p.tilt_y};
  l.pivot = std::array<float, 2>{cx, cy};
  push_picture(s, std::move(l));
}

void draw_key_chips(draw_list::Scene& s, const input_log::InputLog& log, std::int64_t t,
                    const project::KeysStyle& style, const OverlayFrame& f) {
  if (!style.show) return;
  // Whole microseconds, so that a hold of 1.2 s ends at 1,200,000 µs whatever the float holds.
  const double hold =
      std::isfinite(style.hold) ? double(std::llround(double(style.hold) * 1e6)) : 0;
  std::vector<const input_log::KeyPress*> chips;
  for (const input_log::KeyPress& k : log.keys) {
    if (!(k.t <= t && double(qm_core::time::saturating_sub(t, k.t)) < hold)) continue;
    // Only the bits 1, 4 and 8 make a press count as modified; one with just bit 2 set is left out
    // unless the style shows unmodified keys.
    if (!style.unmodified && (k.mods & (1u | 4u | 8u)) == 0) continue;
    chips.push_back(&k);
  }
  const std::size_t most = std::max<std::size_t>(style.max_chips, 1);
  // Drops from the front, keeping the last presses in log order: of five chips with a limit of
  // three, the first two go. A limit of 0 still shows one.
  if (chips.size() > most) chips.erase(chips.begin(), chips.end() - std::ptrdiff_t(most));
  if (chips.empty()) return;

  const float u = style.font_size * f.unit * style.size;
  const float pad = 0.6f * u, gap = 0.4f * u, chip_h = 1.9f * u;
  const float radius = style.radius * f.unit * style.size;
  std::vector<std::string> labels;
  for (const input_log::KeyPress* k : chips) labels.push_back(k->label);
  const std::vector<float> widths = key_caption_widths(labels, u, pad);
  float total = 0;
  for (float w : widths) total += w;
  // The row is centred on style.x, gaps included. With u = 20 the gap is 8, so chips 50 and 70
  // wide make 128: centred on 960, they start at 896 and 954.
  total += float(chips.size() - 1) * gap;
  const auto bg = hex_rgb_or_white(style.background);
  const auto fg = hex_rgb_or_white(style.text_color);
  float x = f.width * style.x - total / 2;
  const float top = f.height * style.y - chip_h / 2;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const double age = double(qm_core::time::saturating_sub(t, chips[i]->t));
    // Fades in over 125 ms and out over the last 250 ms of the hold, whichever is lower. With a
    // hold of 1.2 s, an age of 1.1 s gives 0.4. A hold under 375 ms never reaches full opacity, as
    // the two ramps cross below 1.
    float fade = float(age / 125000);
    const double out = (hold - age) / 250000;
    if (!std::isnan(out)) fade = std::min(fade, float(out));
    fade = std::clamp(fade, 0.0f, 1.0f);
    Shape q;
    q.rect = {x, top, widths[i], chip_h};
    q.fill = {bg[0], bg[1], bg[2], style.background_opacity * fade};
    q.shape = {0, radius, 0, 0};
    q.extra = {4, 0.5f, 1, 1};
    draw_list::scene_push_quad(s, q, 0);

    text::TextSpec spec;
    spec.text = chips[i]->label;
    spec.size = u;
    spec.weight = 600;
    spec.line_height = 1.2f;
    spec.color = {std::uint8_t(std::lround(fg[0] * 255)), std::uint8_t(std::lround(fg[1] * 255)),
                  std::uint8_t(std::lround(fg[2] * 255)), 255};
    spec.align = text::TextAlign::Center;
    spec.width = widths[i];
    layers::TextLayer l;
    l.source = layers::TextSource{std::move(spec)};
    l.position = {x, top};
    l.size = {widths[i], chip_h};
    // The text colour stays opaque and the layer carries the fade, so the label fades in step with
    // its background.
    l.opacity = fade;
    l.align_in_box = true;
    l.h_align = 1;
    l.v_align = 0.5f;
    push_picture(s, std::move(l));
    x += widths[i] + gap;
  }
}

}  // namespace qm_engine::scene
