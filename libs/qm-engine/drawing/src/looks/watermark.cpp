/*
 * Builds the clip that draws a project's watermark at one frame time. A picture mark goes through
 * two stages: its path is chosen and probed through a cache shared by callers, then the resulting
 * entry is passed in for each frame. The clip step sizes a box from the frame's shorter side, asks
 * for its place and opacity at that time, and writes both into the clip's transform. Placement
 * keeps no state between calls, so frames can be asked for in any order.
 */
#include "looks/watermark.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "qm/engine/caches/caches.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_engine::looks {

namespace wm = qm_core::model::watermark;
namespace clip = qm_core::model::clip;
namespace media = qm_core::model::media;
using qm_core::Time;
using qm_core::model::project::Project;

namespace {

// Microseconds a hopping mark takes to fade in after a jump, and again to fade out before the
// next.
constexpr double kHopFadeUs = 250000;

// Probed pictures by path for the owner's life, failures too, so a path is probed once.
struct PictureCache {
  std::mutex mutex;
  std::map<std::string, std::optional<media::MediaRef>> entries;
};
// The cache belongs to the current caches owner, so entries found under one owner are not seen
// under another.
PictureCache& picture_cache() { return caches::current().get<PictureCache>(); }

std::optional<media::MediaRef> probed(const std::string& path) {
  PictureCache& c = picture_cache();
  // The lock is held through the probe as well, so two threads asking for the same new path cannot
  // both probe it. The price is that a slow file holds up every other lookup. The returned copy is
  // made before the lock is let go.
  std::scoped_lock lock(c.mutex);
  auto it = c.entries.find(path);
  if (it == c.entries.end()) {
    auto ref = probe::probe_media(path);
    it = c.entries.emplace(path, ref ? std::optional(std::move(*ref)) : std::nullopt).first;
  }
  return it->second;
}

// 0 to 1 and back over two periods.
float triangle(double phase) {
  // A phase of 3.25 wraps to 1.25 and gives 0.75 on the way back. Callers pass phases of zero or
  // more.
  const double f = std::fmod(phase, 2.0);
  return float(f <= 1 ? f : 2 - f);
}

}  // namespace

WatermarkPlacement watermark_placement_at(const wm::Watermark& w, Time time, float bw, float bh,
                                          float aspect) {
  float mx = 0.04f, my = 0.04f;
  // Still and hopping marks keep to a centred area of aspect 0.8, with a margin of 4% of that
  // area. At 16:9, k is 0.45, so mx is 0.275 + 0.018 = 0.293 while my stays 0.04. A drifting mark
  // uses the whole frame with plain 4% margins.
  if (w.motion != wm::WatermarkMotion::drift) {
    if (aspect > 0.8f) {
      const float k = 0.8f / aspect;
      mx = (1 - k) / 2 + 0.04f * k;
    } else {
      const float k = aspect / 0.8f;
      my = (1 - k) / 2 + 0.04f * k;
    }
  }
  // A box too big for the space between the margins gets the same near and far position, so far
  // never falls before near.
  const float near_x = mx, far_x = std::max(1 - mx - bw, mx);
  const float near_y = my, far_y = std::max(1 - my - bh, my);
  auto at_corner = [&](wm::WatermarkCorner c) {
    const bool right =
        c == wm::WatermarkCorner::top_right || c == wm::WatermarkCorner::bottom_right;
    const bool bottom =
        c == wm::WatermarkCorner::bottom_left || c == wm::WatermarkCorner::bottom_right;
    return std::array<float, 2>{right ? far_x : near_x, bottom ? far_y : near_y};
  };
  // Times before zero count as zero; a negative quotient could not be cast to the unsigned count
  // of stays below.
  const double t = double(std::max<std::int64_t>(time.us, 0));
  // Keeps the divisor above zero for empty or negative intervals.
  const double I = w.interval.us < 2 ? 1.0 : double(w.interval.us);
  WatermarkPlacement out;
  out.opacity = w.opacity;
  switch (w.motion) {
    case wm::WatermarkMotion::still: {
      const auto p = at_corner(w.corner);
      out.x = p[0];
      out.y = p[1];
      break;
    }
    case wm::WatermarkMotion::hop: {
      constexpr wm::WatermarkCorner cycle[4] = {
          wm::WatermarkCorner::top_left, wm::WatermarkCorner::bottom_right,
          wm::WatermarkCorner::top_right, wm::WatermarkCorner::bottom_left};
      // The cycle is entered at the chosen corner. Starting at top right (index 2) with a 3 s
      // interval, 7 s is two stays in, and (2 + 2) % 4 leads to top left.
      const auto start = std::size_t(std::ranges::find(cycle, w.corner) - std::begin(cycle));
      const auto stays = std::uint64_t(t / I);
      const auto p = at_corner(cycle[(start + stays) % 4]);
      out.x = p[0];
      out.y = p[1];
      // Opacity reaches zero at each jump, which hides the change of corner; 0.1 s into a stay it
      // is 0.4 of the set opacity. The mark also starts invisible at time 0, and an interval under
      // half a second never reaches the full value.
      const double r = std::fmod(t, I);
      out.opacity *= float(std::clamp(std::min(r, I - r) / kHopFadeUs, 0.0, 1.0));
      break;
    }
    case wm::WatermarkMotion::drift: {
      const bool right = w.corner == wm::WatermarkCorner::top_right ||
                         w.corner == wm::WatermarkCorner::bottom_right;
      const bool bottom = w.corner == wm::WatermarkCorner::bottom_left ||
                          w.corner == wm::WatermarkCorner::bottom_right;
      // The vertical sweep takes 1.37 times as long as the horizontal one, so the mark does not
      // run back and forth on one diagonal. At t = I, vx is 1 and vy about 0.73.
      float vx = triangle(t / I), vy = triangle(t / (1.37 * I));
      // Flipping an axis makes the drift start from the chosen corner, as both sweeps are 0 at
      // time 0.
      if (right) vx = 1 - vx;
      if (bottom) vy = 1 - vy;
      out.x = near_x + (far_x - near_x) * vx;
      out.y = near_y + (far_y - near_y) * vy;
      break;
    }
  }
  return out;
}

std::optional<std::string> watermark_picture_path(
    const wm::Watermark& w, const std::optional<qm_core::model::brand::Brand>& brand) {
  if (const auto* image = std::get_if<wm::WatermarkSource::Image>(&w.source)) return image->path;
  const auto* logo = std::get_if<wm::WatermarkSource::Logo>(&w.source);
  if (!logo || !brand) return std::nullopt;
  const std::optional<std::string>* variant = &brand->logo;
  switch (logo->variant) {
    case wm::LogoVariant::main:
      break;
    case wm::LogoVariant::wordmark:
      variant = &brand->logo_wordmark;
      break;
    case wm::LogoVariant::mark:
      variant = &brand->logo_mark;
      break;
    case wm::LogoVariant::inverted:
      variant = &brand->logo_inverted;
      break;
  }
  if (*variant) return **variant;
  // The main logo can be unset too, and then the answer is none.
  return brand->logo;
}

std::optional<media::MediaRef> watermark_picture(const Project& project) {
  const auto& watermark = project.presentation.watermark;
  if (!watermark || std::holds_alternative<wm::WatermarkSource::Text>(watermark->source))
    return std::nullopt;
  const auto path = watermark_picture_path(*watermark, project.presentation.brand);
  if (!path) return std::nullopt;
  // The caller gets its own copy, whose address it can hand to `watermark_clip` for many frames
  // without taking the lock again.
  return probed(*path);
}

std::optional<clip::Clip> watermark_clip(const Project& project, const media::MediaRef* picture,
                                         Time drawn_until, Time time, std::uint32_t width,
                                         std::uint32_t height) {
  const auto& watermark = project.presentation.watermark;
  if (!watermark) return std::nullopt;
  const wm::Watermark& w = *watermark;
  // A zero side counts as one pixel, so the divisions below stay defined.
  const float W = float(std::max(width, 1u)), H = float(std::max(height, 1u));
  const float m = std::min(W, H);
  const Time t{std::max<std::int64_t>(time.us, 0)};
  const Time length{std::max(drawn_until.us, t.us + 1000000)};
  const auto& brand = project.presentation.brand;
  clip::Clip mark;
  float bw = 0, bh = 0;
  if (const auto* text = std::get_if<wm::WatermarkSource::Text>(&w.source)) {
    // Text is measured in units where the frame's shorter side is 1080. With size 0.2, S is 64.8;
    // ten characters at 1920 x 1080 give a width of 7.2 * 64.8 / 1920 = 0.243. The width is an
    // estimate from the character count, not a measurement of the font.
    const float S = w.size * 1080 * 0.3f;
    const float n = float(qm_core::text::utf8::char_count(text->text));
    mark = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time{}, length);
    clip::TextContent content;
    content.text = text->text;
    content.color = "#FFFFFF";
    content.weight = 700;
    content.size = S;
    content.max_lines = 1;
    content.fill = true;
    content.align = clip::TextAlign::center;
    if (brand && brand->heading_font)
      content.font = brand->heading_font;
    else if (brand && brand->body_font)
      content.font = brand->body_font;
    else
      content.font = project.default_font;
    mark.content = clip::ClipContent{std::move(content)};
    bw = std::min((0.62f * n + 1) * S / (W * 1080 / m), 0.92f);
    bh = std::min(1.5f * S / (H * 1080 / m), 0.5f);
  } else {
    const media::MediaRef* entry = picture;
    // This only asks whether the sizes are present; a width of 0 passes and is raised to 1 in the
    // ratio below.
    if (!entry || !entry->width || !entry->height) return std::nullopt;
    mark = clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Titles, Time{}, length);
    mark.media_id = entry->id;
    clip::ImageContent content;
    content.fit = clip::ImageFit::contain;
    mark.content = clip::ClipContent{std::move(content)};
    // The size is a share of the shorter side, turned into frame fractions. At 1920 x 1080, size
    // 0.2 is 216 px or 0.1125 of the width, and a 400 x 200 picture is then 108 px or 0.1 of the
    // height.
    bw = m * w.size / W;
    bh = std::min(m * w.size * (float(*entry->height) / float(std::max(*entry->width, 1u))) / H,
                  0.9f);
  }
  // Needs the final box size, since the far corners depend on it.
  const auto place = watermark_placement_at(w, t, bw, bh, W / H);
  mark.transform.x = place.x;
  mark.transform.y = place.y;
  mark.transform.width = bw;
  mark.transform.height = bh;
  mark.transform.opacity = place.opacity;
  mark.track = kWatermarkLane.track;
  mark.lane_index = kWatermarkLane.lane_index;
  return mark;
}

}  // namespace qm_engine::looks
