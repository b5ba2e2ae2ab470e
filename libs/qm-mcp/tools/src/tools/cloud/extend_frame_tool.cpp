/*
 * Paints new picture around a clip that leaves part of the canvas empty and lays it behind the
 * clip. The layout step works out where the clip's picture sits and how much canvas is left on
 * each side. The tool then takes the clip's first frame, crops and resizes it to that layout, and
 * sends it with the margins to the chosen service. The result covers the whole canvas on a lane
 * behind the clip, which itself stays unchanged. That only lines up if the frame sent and the
 * margins share one scale.
 */
#include "tools/cloud/extend_frame_tool.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "qm/ai/http.hpp"
#include "qm/ai/outpaint.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "tools/cloud/frame_refs.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::generate {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace cmd = qm_core::commands;
using nlohmann::json;
using qm_ai::outpaint::OutpaintProvider;
using qm_engine::sprite::Picture;

namespace {

constexpr const char* k_tool = "clip_extend_frame";

// A clip hanging over the canvas edge has a negative margin there, which becomes 0: nothing needs
// painting on that side. For example, 524.6 gives 525 and -12 gives 0.
std::uint32_t margin(float v) { return static_cast<std::uint32_t>(std::max(0.0f, std::round(v))); }

// The crop fractions of the picture in whole pixels, at least one, inside the picture.
Picture crop_picture(const Picture& p, const ExtendLayout& l) {
  // The origin is held to the last column and row so that at least one pixel remains to copy. This
  // relies on a picture of at least one pixel each way, as width - 1 is unsigned.
  const auto x = std::min<std::uint32_t>(
      static_cast<std::uint32_t>(std::max(0.0f, l.crop_x * p.width)), p.width - 1);
  const auto y = std::min<std::uint32_t>(
      static_cast<std::uint32_t>(std::max(0.0f, l.crop_y * p.height)), p.height - 1);
  // The size is limited to what lies right of x and below y, so the row copy can't read outside
  // the picture. For a width of 1920, crop_x 0.25 and crop_w 0.5 give x 480 and w 960.
  const auto w = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::max(0.0f, l.crop_w * p.width)), 1, p.width - x);
  const auto h = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::max(0.0f, l.crop_h * p.height)), 1, p.height - y);
  // An uncropped picture is returned as it is, without the row copy.
  if (x == 0 && y == 0 && w == p.width && h == p.height) return p;
  Picture out;
  out.width = w;
  out.height = h;
  out.pixels.resize(std::size_t{w} * h * 4);
  // Pixels are four bytes each and rows follow one another without padding. With a width of 1920
  // and x 480, y 0, row 1 starts at byte (1920 + 480) × 4 = 9600.
  for (std::uint32_t row = 0; row < h; ++row)
    std::copy_n(
        p.pixels.begin() + static_cast<std::ptrdiff_t>(((std::size_t{y} + row) * p.width + x) * 4),
        std::size_t{w} * 4,
        out.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * w * 4));
  return out;
}

}  // namespace

// Works in canvas pixels first, then scales to the size sent. A 1920×1080 recording contained in a
// full 1080×1920 canvas becomes 1080 × 607.5 at y 656.25. The scale is 1536 / 1920 = 0.8, so
// 864×486 is sent with 525 to paint above and below, and 525 + 486 + 525 is the full 1536.
ExtendLayout extend_layout(const ClipSnapshot& s) {
  const clip::Clip& c = s.clip;
  const float cw = s.canvas_width, ch = s.canvas_height;
  std::array<float, 4> box = {c.transform.x * cw, c.transform.y * ch, c.transform.width * cw,
                              c.transform.height * ch};
  // A framed clip shows its picture inside the frame, so the box shrinks to that inner area about
  // its own centre. With a scale of 0.9, a box 1000 wide at x 0 becomes 900 wide at x 50.
  if (c.frame) {
    const auto inner = clip::video_box(*c.frame, box);
    const float t = inner.scale;
    const auto [bx, by, bw, bh] = inner.box;
    box = {bx + bw * (1 - t) / 2, by + bh * (1 - t) / 2, bw * t, bh * t};
  }
  const auto [bx, by, bw, bh] = box;
  ExtendLayout l;
  const float a = static_cast<float>(s.media_width) / static_cast<float>(s.media_height);
  // The height is taken as at least one pixel, so a flat box can't divide by zero.
  const float b = bw / std::max(bh, 1.0f);
  // A clip without a fit counts as contain. A fit that is neither contain nor cover goes past both
  // branches: the whole picture takes the whole box, stretched if their ratios differ.
  const clip::ImageFit fit = c.fit ? c.fit->mode : clip::ImageFit::contain;
  l.x = bx, l.y = by, l.width = bw, l.height = bh;
  if (fit == clip::ImageFit::contain) {
    // A picture wider than its box is limited by the box's width, a narrower one by its height;
    // what is left over is split evenly, so the picture is centred.
    if (a > b) {
      l.width = bw;
      l.height = bw / a;
    } else {
      l.height = bh;
      l.width = bh * a;
    }
    l.x = bx + (bw - l.width) / 2;
    l.y = by + (bh - l.height) / 2;
  } else if (fit == clip::ImageFit::cover) {
    // Cover keeps the box and trims the picture equally on two opposite sides. A 16:9 picture in a
    // square box keeps crop_w 1 / 1.778 = 0.5625 of its width, starting at crop_x 0.21875.
    if (a > b) {
      l.crop_w = b / a;
      l.crop_x = (1 - l.crop_w) / 2;
    } else {
      l.crop_h = a / b;
      l.crop_y = (1 - l.crop_h) / 2;
    }
  }
  // One canvas pixel of slack on each edge keeps rounding in the layout from passing for a gap to
  // paint.
  l.fills_canvas = l.x <= 1 && l.y <= 1 && l.x + l.width >= cw - 1 && l.y + l.height >= ch - 1;
  // The canvas's longer side maps to 1536 pixels. Picture and margins use this same factor, so
  // together they keep the canvas's proportions.
  const float scale = 1536.0f / std::max(cw, ch);
  l.sent_width = std::max<std::uint32_t>(
      64, static_cast<std::uint32_t>(std::max(0.0f, std::round(l.width * scale))));
  l.sent_height = std::max<std::uint32_t>(
      64, static_cast<std::uint32_t>(std::max(0.0f, std::round(l.height * scale))));
  l.left = margin(l.x * scale);
  l.right = margin((cw - l.x - l.width) * scale);
  l.top = margin(l.y * scale);
  l.bottom = margin((ch - l.y - l.height) * scale);
  return l;
}

// The refusals and the frame grab come before any folder, temporary file or request is made, so a
// clip that can't be extended costs nothing.
Answer clip_extend_frame(ToolHost& host, const json& args) {
  const std::string* id = tools::text_member(args, "clip_id");
  if (!id) return std::unexpected(std::string("give the clip_id"));
  OutpaintProvider provider = OutpaintProvider::Stability;
  if (const std::string* named = tools::text_member(args, "provider")) {
    if (*named == "stability")
      provider = OutpaintProvider::Stability;
    else if (*named == "gemini")
      provider = OutpaintProvider::Gemini;
    else
      return std::unexpected("unknown provider " + *named);
  } else {
    // Without a named provider, the first one listed is used, and an empty list is answered with
    // the request to add a key. A provider given by name skips this lookup.
    const auto with_keys = qm_ai::outpaint::outpaint_providers();
    if (with_keys.empty())
      return std::unexpected(std::string(
          "add a Stability AI or Gemini key in Settings › AI & Transcription › Providers"));
    provider = with_keys.front();
  }
  auto snap = clip_snapshot(host, *id);
  if (!snap) return std::unexpected(snap.error());
  const clip::Clip& c = snap->clip;
  // The layout reads only the position and size of the transform, so a turned or tilted clip would
  // not line up with the margins computed for it. Angles up to 0.01 either way count as straight.
  if (std::abs(c.transform.rotation) > 0.01f || std::abs(c.transform.rotate_x) > 0.01f ||
      std::abs(c.transform.rotate_y) > 0.01f)
    return std::unexpected(std::string(
        "straighten the clip first (no turn or 3D tilt): the new picture has to line up with it"));
  if (c.frame && c.frame->device)
    return std::unexpected(std::string("a clip in a device already sits on its own background"));
  const ExtendLayout layout = extend_layout(*snap);

  // The picture the clip shows at its in point.
  ClipSnapshot at_in = *snap;
  // With reverse set, the clip's start maps to the end of its source range. Clearing it on a copy
  // gives the frame at the in point and leaves the snapshot used for placing as it was.
  at_in.clip.reverse = false;
  auto picture = grab_clip_frame(at_in, c.start.us);
  if (!picture) return std::unexpected(picture.error());
  if (layout.fills_canvas)
    return std::unexpected(std::string("it already fills the canvas: nothing to extend"));
  // Cropping comes first because the sent size describes the visible part only. Resizing the whole
  // picture to it would squeeze hidden edges into view.
  const Picture sent =
      resize_triangle(crop_picture(*picture, layout), layout.sent_width, layout.sent_height);

  host.task_progress(k_tool, 0.2f);
  const fs::path folder = generated_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // The picture sent goes through a private folder of its own (0700, the file made exclusively),
  // never a fixed name in the shared temporary folder; the folder goes when the call ends.
  auto scratch = qm_ai::http::PrivateFolder::make("qm-extend-");
  if (!scratch) return std::unexpected(scratch.error());
  auto png = qm_engine::sprite::encode_png(
      {sent.pixels, sent.width, sent.height, qm_engine::sprite::PngChannels::rgba, 0});
  if (!png) return std::unexpected(png.error());
  auto temporary = scratch->create_file(
      "qm-extend-" + std::to_string(::getpid()) + ".png",
      std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  if (!temporary) return std::unexpected(temporary.error());

  qm_ai::outpaint::OutpaintRequest request;
  request.image = *temporary;
  request.aspect = snap->aspect;
  if (const std::string* prompt = tools::text_member(args, "prompt")) request.prompt = *prompt;
  request.left = layout.left;
  request.right = layout.right;
  request.up = layout.top;
  request.down = layout.bottom;
  request.provider = provider;
  const std::string label = c.label.value_or("clip");
  auto made = qm_ai::outpaint::outpaint_picture(request,
                                                folder / ("extended-" + file_slug(label) + ".png"));
  // The temporary picture is removed before the result is looked at, so it goes after a failed
  // request too. An error in removing it is ignored.
  fs::remove(*temporary, ec);
  if (!made) return std::unexpected(made.error().text());
  host.task_progress(k_tool, 0.9f);

  auto entry = media_for_file(host, *made);
  if (!entry) return std::unexpected(std::move(entry.error()));
  const std::uint16_t lane = next_lane_on_track(snap->clips, clip::TrackKind::Images);
  // The new lane goes directly behind the clip's own, so the clip covers the middle of the painted
  // picture and layers further back are hidden by it.
  const auto stack = stack_with_lane_behind(snap->stack, lane, c.track, c.lane_index);
  cmd::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = entry->id;
  place.track = clip::TrackKind::Images;
  place.lane_index = lane;
  place.start = c.start;
  place.duration = c.duration;
  // The painted picture stands for the whole canvas, not the clip's box. Cover fills the canvas
  // even if the service returns slightly different proportions.
  place.rect = whole_canvas();
  place.fit = clip::ImageFit::cover;
  place.label = "Extended background";
  // The import comes before the clip that names its id, and the stack is set once the new lane has
  // a clip. No delete follows, because the original still plays on top.
  const cmd::CommandCall commands[] = {media_import(*entry), std::move(place),
                                       cmd::clip::clip_arrange::LaneStackSet{stack}};
  return apply_edits(
      host, "Extend background", commands,
      json{{"file", qm_core::text::utf8::lossy(made->native())},
           {"provider", provider == OutpaintProvider::Stability ? "stability" : "gemini"}});
}

// The two provider names are the ones the run compares as text, so a new service has to be added
// in both places. The schema gives no default; the run picks one from the saved keys.
json clip_extend_frame_entry() {
  json p = json::object();
  p["clip_id"] = json{{"type", "string"}};
  p["provider"] = json{{"type", "string"}, {"enum", json::array({"stability", "gemini"})}};
  p["prompt"] = json{{"type", "string"}};
  return tools::tool_entry("clip_extend_frame",
                           "Fills the canvas around a clip that doesn't cover it (a 16:9 recording "
                           "in a 9:16 project, a framed clip) "
                           "with new picture, so there are no bars: the clip's first frame is "
                           "extended past its edges with the "
                           "person's Stability AI key (exact, default) or Gemini key, and placed "
                           "behind the clip as a picture layer for "
                           "the clip's length (\"Extended background\"). Best for footage where "
                           "the camera doesn't move (screen "
                           "recordings, talking heads). Not for rotated or tilted clips or clips "
                           "in a device. `prompt` optionally says "
                           "what's past the edges. One undo step.",
                           json{{"type", "object"},
                                {"properties", std::move(p)},
                                {"required", json::array({"clip_id"})}});
}

}  // namespace qm_mcp::generate
