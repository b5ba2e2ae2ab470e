#include "tools/checks/layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/flex/measure.hpp"
#include "qm/core/logic/loop_check.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/frames_ahead.hpp"
#include "tools/checks/clip_facts.hpp"

namespace qm_mcp::layout_check {

using nlohmann::json;
using qm_core::Range;
using qm_core::Time;
using qm_core::model::clip::AnimatedTransform;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TextContent;
using qm_core::model::project::Project;
using Rect = std::array<float, 4>;

namespace {

using checks::frame_us;
using checks::text_of;

// Frames drawn per clip for words over pictures: the first, middle and last such rest moment.
constexpr std::size_t rendered_moments = 3;
// The rendered frames' width (the height follows the aspect). Words are judged against the mean
// luminance under their box, which a frame this small gives as a larger one does, for a quarter of
// the drawing of one at 640.
constexpr std::uint32_t rendered_width = 320;

// Moments looked at per clip: every tenth of a second, at most this many.
constexpr int max_samples = 200;
constexpr std::int64_t sample_step_us = 100'000;
// Words this size (px at 1080) or more, or bold ones from the smaller size, count as big.
constexpr float big_text_size = 48;
constexpr float big_bold_size = 36;
// How close two readings must be for a layer to count as still.
constexpr float still_tolerance = 1e-4f;

bool same_pose(const AnimatedTransform& a, const AnimatedTransform& b) {
  const float pairs[][2] = {{a.x, b.x},
                            {a.y, b.y},
                            {a.width, b.width},
                            {a.height, b.height},
                            {a.rotation, b.rotation},
                            {a.opacity, b.opacity},
                            {a.scale, b.scale},
                            {a.progress, b.progress},
                            {a.reveal, b.reveal},
                            {a.blur, b.blur}};
  for (const auto& p : pairs)
    if (!(std::fabs(p[0] - p[1]) <= still_tolerance)) return false;
  return true;
}

// The at-rest moments of the clip inside the range: not fading, not moving, visible.
std::vector<Time> rest_moments(const Project& project, const Clip& clip,
                               const std::optional<Range>& range) {
  std::vector<Time> out;
  const std::int64_t frame = frame_us(project);
  std::int64_t first = clip.start.us + clip.fade_in.us;
  std::int64_t last = qm_core::model::timeline::clip_end(clip).us - clip.fade_out.us - frame;
  if (range) {
    first = std::max(first, range->start.us);
    last = std::min(last, range->end.us);
  }
  if (last < first) return out;
  const std::int64_t span = last - first;
  const std::int64_t step = std::max(sample_step_us, span / max_samples + 1);
  for (std::int64_t t = first;; t += step) {
    const Time at{std::min(t, last)};
    const AnimatedTransform now = qm_core::model::clip::transform_at(clip, at);
    const AnimatedTransform next = qm_core::model::clip::transform_at(clip, Time{at.us + frame});
    const bool shows = qm_core::model::clip::visible_opacity(clip, now.opacity, at) > 0.01f;
    if (shows && same_pose(now, next)) out.push_back(at);
    if (at.us >= last) break;
  }
  return out;
}

std::string words_of(const TextContent& text) {
  std::string shown = text.shown_text();
  std::ranges::replace(shown, '\n', ' ');
  return shown;
}

bool intersects(const Rect& a, const Rect& b) {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// WCAG relative luminance of an 8-bit sRGB colour; the channel curve is tabled once, since
// rendered frames ask it for every pixel under the words.
double luminance_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  static const std::array<double, 256> linear = [] {
    std::array<double, 256> t{};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      t[v] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return 0.2126 * linear[r] + 0.7152 * linear[g] + 0.0722 * linear[b];
}

std::optional<double> luminance(std::string_view colour) {
  const auto digits = qm_core::model::hex_colour_digits(
      colour, {qm_core::model::HashRule::optional, false, true, true});
  if (!digits) return std::nullopt;
  using qm_core::model::hex_pair;
  return luminance_of(static_cast<std::uint8_t>(hex_pair(*digits, 0)),
                      static_cast<std::uint8_t>(hex_pair(*digits, 2)),
                      static_cast<std::uint8_t>(hex_pair(*digits, 4)));
}

// What the words are drawn on when that is one known colour: their own box, else the canvas
// when no picture layer shows under them. None when a picture is behind them.
std::optional<std::string> colour_behind(const Project& project, const Clip& clip,
                                         const TextContent& text, const Rect& ink, Time at) {
  if (text.background && !text.background->color.empty()) return text.background->color;
  if (text.box_color) {
    if (!text.box_color->empty()) return *text.box_color;
  } else if (clip.kind == ClipKind::Caption) {
    return std::string("#000000");  // captions' own dark box
  }
  const auto [cw, ch] = project.canvas_size();
  for (const Clip& other : project.timeline.clips) {
    if (&other == &clip || text_of(other)) continue;
    if (!qm_core::model::timeline::is_visual_track(other.track)) continue;
    if (other.start > at || !(at < qm_core::model::timeline::clip_end(other))) continue;
    const AnimatedTransform t = qm_core::model::clip::transform_at(other, at);
    if (qm_core::model::clip::visible_opacity(other, t.opacity, at) <= 0.01f) continue;
    if (intersects(ink, Rect{t.x * cw, t.y * ch, t.width * cw, t.height * ch})) return std::nullopt;
  }
  return project.background.value_or("#000000");
}

void widen(std::optional<LayoutIssue>& slot, const Clip& clip, const std::string& words,
           std::string_view kind, Time at, std::string detail) {
  if (!slot) {
    slot = LayoutIssue{std::string(kind), clip.id, words, at, at, std::move(detail)};
    return;
  }
  slot->from = std::min(slot->from, at);
  slot->to = std::max(slot->to, at);
}

struct Found {
  std::optional<LayoutIssue> off_frame, edge, overflow, contrast, overlap;
};

// WCAG: 3:1 for big words (48 px, or 36 px bold), 4.5:1 for the rest.
void faint_check(Found& f, const Clip& clip, const TextContent& text, const std::string& words,
                 Time at, double ratio) {
  const bool big = text.size >= big_text_size || (text.size >= big_bold_size && text.weight >= 700);
  if (ratio < (big ? 3.0 : 4.5))
    widen(f.contrast, clip, words, "contrast", at,
          fmt::format("The words are too faint on what's behind them: contrast {:.1f}:1 where {} "
                      "text needs {}:1. Pick a lighter or darker colour, or give the text a box.",
                      ratio, big ? "big" : "small", big ? "3" : "4.5"));
}

}  // namespace

json to_json(const LayoutIssue& issue) {
  return json{{"kind", issue.kind},   {"clip_id", issue.clip_id.to_string()},
              {"text", issue.text},   {"from_us", issue.from.us},
              {"to_us", issue.to.us}, {"detail", issue.detail}};
}

json to_json(const std::vector<LayoutIssue>& issues) {
  json out = json::array();
  for (const LayoutIssue& i : issues) out.push_back(to_json(i));
  return out;
}

namespace {
double ratio_of(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }
}  // namespace

std::optional<double> contrast_ratio(std::string_view a, std::string_view b) {
  const auto la = luminance(a), lb = luminance(b);
  if (!la || !lb) return std::nullopt;
  return ratio_of(*la, *lb);
}

std::optional<double> rendered_contrast(std::string_view colour, const Frame& frame,
                                        const Rect& box, float canvas_width, float canvas_height) {
  const auto words = luminance(colour);
  if (!words || frame.width == 0 || frame.height == 0 ||
      frame.rgba.size() < std::size_t{frame.width} * frame.height * 4)
    return std::nullopt;
  const double sx = frame.width / double(canvas_width), sy = frame.height / double(canvas_height);
  const auto clamp_to = [](double v, std::uint32_t side) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, double(side)));
  };
  const std::uint32_t x0 = clamp_to(std::floor(box[0] * sx), frame.width);
  const std::uint32_t x1 = clamp_to(std::ceil((box[0] + box[2]) * sx), frame.width);
  const std::uint32_t y0 = clamp_to(std::floor(box[1] * sy), frame.height);
  const std::uint32_t y1 = clamp_to(std::ceil((box[1] + box[3]) * sy), frame.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  double sum = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const std::uint8_t* px = &frame.rgba[(std::size_t{y} * frame.width + x) * 4];
      sum += luminance_of(px[0], px[1], px[2]);
    }
  return ratio_of(*words, sum / (double(x1 - x0) * double(y1 - y0)));
}

std::expected<Frame, std::string> HostFrames::operator()(const Project& project, Time at) const {
  return host->render_project_rgba(project, at, rendered_width);
}

void HostFrames::ahead(const std::vector<std::pair<const Project*, Time>>& moments) const {
  auto* reader = dynamic_cast<FramesAhead*>(host);
  if (!reader || moments.empty()) return;
  std::vector<FrameAhead> frames;
  for (const auto& [project, at] : moments) frames.push_back({project, at, rendered_width});
  reader->read_frames_ahead(frames);
}

FrameSource host_frames(ToolHost& host) { return HostFrames{&host}; }

std::optional<Rect> text_ink_rect(const Project& project, const Clip& clip, Time at) {
  const TextContent* text = text_of(clip);
  if (!text) return std::nullopt;
  const auto [cw, ch] = project.canvas_size();
  const AnimatedTransform t = qm_core::model::clip::transform_at(clip, at);
  const float scale = t.scale > 0 ? t.scale : 1;
  // The box scales about its centre.
  const float bw = t.width * cw * scale, bh = t.height * ch * scale;
  const float bx = t.x * cw + (t.width * cw - bw) / 2, by = t.y * ch + (t.height * ch - bh) / 2;
  qm_core::flex::measure::TextRun run;
  run.text = text->shown_text();
  run.font = text->font ? text->font : project.default_font;
  run.size = text->size * scale;
  run.weight = t.weight ? static_cast<std::uint16_t>(*t.weight) : text->weight;
  run.italic = text->italic;
  run.tracking = t.tracking.value_or(text->tracking);
  run.word_spacing = text->word_spacing;
  run.line_height = text->line_height.value_or(1.2f);
  const auto measured = qm_core::flex::measure::measure_text(run, true, bw);
  const float w = std::min(measured.width, bw);
  const float h = static_cast<float>(measured.lines) * run.size * run.line_height;
  float left = bx;
  if (text->align == qm_core::model::clip::TextAlign::center)
    left = bx + (bw - w) / 2;
  else if (text->align == qm_core::model::clip::TextAlign::right)
    left = bx + bw - w;
  float top = by + (bh - h) / 2;
  if (text->valign == qm_core::model::clip::TextVAlign::top)
    top = by;
  else if (text->valign == qm_core::model::clip::TextVAlign::bottom)
    top = by + bh - h;
  return Rect{left, top, w, h};
}

std::vector<LayoutIssue> check_layout(const Project& project, std::optional<Range> range,
                                      const FrameSource& frames) {
  const auto [cw, ch] = project.canvas_size();
  const float mx = cw * edge_margin, my = ch * edge_margin;
  std::vector<const Clip*> texts;
  for (const Clip& c : project.timeline.clips)
    if (text_of(c) && !qm_core::text::utf8::trim_ascii_space(text_of(c)->text).empty())
      texts.push_back(&c);
  std::map<const Clip*, Found> found;
  // The frames to draw under words over pictures: the project without the clip, at some of the
  // moments, with where its words are then.
  struct Drawn {
    const Clip* clip;
    Project without;
    std::vector<std::pair<Time, Rect>> moments;
  };
  std::vector<Drawn> drawn;
  for (const Clip* c : texts) {
    const TextContent& text = *text_of(*c);
    const std::string words = words_of(text);
    Found& f = found[c];
    // The earlier titles that share some of this one's time.
    std::vector<const Clip*> earlier;
    for (const Clip* o : texts) {
      if (o == c) break;
      if (o->start < qm_core::model::timeline::clip_end(*c) &&
          c->start < qm_core::model::timeline::clip_end(*o))
        earlier.push_back(o);
    }
    // Rest moments whose words lie over a picture, with where the words are then.
    std::vector<std::pair<Time, Rect>> over_pictures;
    for (const Time at : rest_moments(project, *c, range)) {
      const auto ink = text_ink_rect(project, *c, at);
      if (!ink || (*ink)[2] <= 0 || (*ink)[3] <= 0) continue;
      const auto [x, y, w, h] = *ink;
      if (x < -0.5f || y < -0.5f || x + w > cw + 0.5f || y + h > ch + 0.5f)
        widen(f.off_frame, *c, words, "off_frame", at, "Part of the text is outside the frame.");
      else if (x < mx || y < my || x + w > cw - mx || y + h > ch - my)
        widen(f.edge, *c, words, "edge", at,
              "The text touches the frame's edge margin (4%): players and apps may cover it.");
      const AnimatedTransform t = qm_core::model::clip::transform_at(*c, at);
      const float box_h = t.height * ch * (t.scale > 0 ? t.scale : 1);
      if (text.sizing == qm_core::model::clip::TextSizing::fixed && h > box_h + 0.5f)
        widen(f.overflow, *c, words, "overflow", at,
              "The text is taller than its box: make the box taller or the text smaller.");
      // Words used as a mask show what is under them through their letters, not their colour.
      if (c->mask) {
      } else if (const auto behind = colour_behind(project, *c, text, *ink, at)) {
        if (const auto ratio = contrast_ratio(text.color, *behind))
          faint_check(f, *c, text, words, at, *ratio);
      } else {
        over_pictures.push_back({at, *ink});
      }
      // A title over an earlier one that shows at the same moment: reported on the later clip.
      for (const Clip* o : earlier) {
        if (!(o->start <= at && at < qm_core::model::timeline::clip_end(*o))) continue;
        if (qm_core::model::clip::visible_opacity(*o, at) <= 0.01f) continue;
        const auto other = text_ink_rect(project, *o, at);
        if (!other || !intersects(*ink, *other)) continue;
        widen(f.overlap, *c, words, "overlap", at,
              fmt::format("It overlaps \"{}\".", words_of(*text_of(*o))));
        break;
      }
    }
    if (frames && !over_pictures.empty()) {
      // The frame under the words: the project drawn without this clip.
      Drawn d{c, project, {}};
      std::erase_if(d.without.timeline.clips, [&](const Clip& o) { return o.id == c->id; });
      const std::size_t n = over_pictures.size();
      std::vector<std::size_t> picks{0};
      if (n > 2) picks.push_back(n / 2);
      if (n > 1) picks.push_back(n - 1);
      picks.resize(std::min(picks.size(), rendered_moments));
      for (const std::size_t i : picks) d.moments.push_back(over_pictures[i]);
      drawn.push_back(std::move(d));
    }
  }
  // Every frame is known before the first is drawn: the host may read their footage at once.
  if (const auto* host = frames.target<HostFrames>(); host && !drawn.empty()) {
    std::vector<std::pair<const Project*, Time>> moments;
    for (const Drawn& d : drawn)
      for (const auto& m : d.moments) moments.emplace_back(&d.without, m.first);
    host->ahead(moments);
  }
  for (const Drawn& d : drawn) {
    const TextContent& text = *text_of(*d.clip);
    for (const auto& [at, ink] : d.moments) {
      const auto frame = frames(d.without, at);
      if (!frame) break;
      if (const auto ratio = rendered_contrast(text.color, *frame, ink, cw, ch))
        faint_check(found[d.clip], *d.clip, text, words_of(text), at, *ratio);
    }
  }
  std::vector<LayoutIssue> out;
  for (const Clip* c : texts) {
    Found& f = found[c];
    for (auto* slot : {&f.off_frame, &f.edge, &f.overflow, &f.overlap, &f.contrast})
      if (*slot) out.push_back(std::move(**slot));
  }
  return out;
}

}  // namespace qm_mcp::layout_check
