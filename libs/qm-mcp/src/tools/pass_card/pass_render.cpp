// kiv_pass_render: the card's texts, its icon file and the output path, and the card drawn by
// the engine's frame renderer (a picture) or exported (the looping video).
#include <zlib.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <system_error>

#include <fmt/core.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/json_access.hpp"
#include "tools/pass_card/pass_render.hpp"
#include "tools/pass_card/pass_tools.hpp"
#include "tools/safe_path/safe_path.hpp"

namespace qm_mcp::kiv_pass {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::Project;

std::optional<PassFormat> format_named(std::string_view name) {
  if (name == "square") return PassFormat::square;
  if (name == "wide") return PassFormat::wide;
  if (name == "story") return PassFormat::story;
  return std::nullopt;
}

std::string_view format_name(PassFormat f) {
  switch (f) {
    case PassFormat::square: return "square";
    case PassFormat::wide: return "wide";
    case PassFormat::story: return "story";
  }
  return "square";
}

std::pair<std::uint32_t, std::uint32_t> format_size(PassFormat f) {
  switch (f) {
    case PassFormat::square: return {1080, 1080};
    case PassFormat::wide: return {1200, 630};
    case PassFormat::story: return {1080, 1920};
  }
  return {1080, 1080};
}

// Gives day, month and two-digit year in UTC. Second 0 gives z = 719468, era 4, doe 135080, yoe
// 369 and doy 306, hence mp 10, day 1, month 1, year 1970: "01 · 01 · 70".
std::string date_text(std::int64_t unix_seconds) {
  // Days to the proleptic Gregorian calendar (days from civil, inverted).
  std::int64_t days = unix_seconds / 86400;
  // Division truncates toward zero, so times before 1970 need one day less: second -1 belongs to
  // day -1, not day 0.
  if (unix_seconds % 86400 < 0) --days;
  // Counts from 1 March of year 0, so that a leap day falls at the end of a counting year.
  const std::int64_t z = days + 719468;
  // An era is 400 years or 146097 days; the offset for negative z makes the division round down.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0; the lengths of five successive months from March add up to 153
  // days.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the counting year that began the March before.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const std::int64_t yy = ((year % 100) + 100) % 100;
  return fmt::format("{:02} · {:02} · {:02}", day, month, yy);
}

// The cap keeps the number within the five digits that draw_card() prints; render_tool() uses the
// uncapped number in its file name.
PassText card_text(const PassState& state) {
  return PassText{std::min<std::uint32_t>(edition_number(state.local_seed), 99999), "Kiv",
                  date_text(state.issued_at), state.name};
}

// ---- the icon ----

namespace {

// Most significant byte first, as PNG requires: 512 becomes 00 00 02 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers type and data together.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                static_cast<uInt>(body.size()))));
}

// The program's mark: a rounded square in the midnight palette's blue-to-pink sweep with a
// light ring, drawn at 512 × 512 and written as an RGBA PNG. The same bytes every run.
std::string make_icon() {
  constexpr int n = 512;
  std::string rows;
  // Each row is one filter byte and 512 pixels of 4 bytes, 2049 bytes in all.
  rows.reserve(static_cast<std::size_t>(n) * (n * 4 + 1));
  for (int y = 0; y < n; ++y) {
    rows += '\0';
    for (int x = 0; x < n; ++x) {
      // Distances are measured from the centre of each pixel. The square's core reaches 160 pixels
      // from the middle and the corner radius adds 88, so the straight edges lie 248 pixels out,
      // leaving an 8-pixel margin.
      const double cx = std::abs(x + 0.5 - n / 2.0) - (n / 2.0 - 96), cy = std::abs(y + 0.5 - n / 2.0) - (n / 2.0 - 96);
      const double outside = std::hypot(std::max(cx, 0.0), std::max(cy, 0.0)) + std::min(std::max(cx, cy), 0.0) - 88;
      // The distance is negative inside, and the edge fades over one pixel: -0.5 gives 1, 0 gives
      // 0.5 and 0.5 gives 0.
      const double alpha = std::clamp(0.5 - outside, 0.0, 1.0);
      const double t = (x + y) / (2.0 * n);
      double r = 0x25 + (0xEC - 0x25) * t, g = 0x63 + (0x48 - 0x63) * t, b = 0xEB + (0x99 - 0xEB) * t;
      // The ring is centred on radius 120 with 22 pixels either side, so it covers radii 98 to
      // 142.
      const double ring = std::abs(std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) - 120) - 22;
      const double light = std::clamp(0.5 - ring, 0.0, 1.0);
      r += (255 - r) * light;
      g += (255 - g) * light;
      b += (255 - b) * light;
      rows += static_cast<char>(std::lround(r));
      rows += static_cast<char>(std::lround(g));
      rows += static_cast<char>(std::lround(b));
      rows += static_cast<char>(std::lround(alpha * 255));
    }
  }
  // compressBound() gives the worst case, so one call is enough; compress2() then writes the real
  // length into packed_size and the spare bytes are cut off.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9);
  packed.resize(packed_size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, n);
  put_u32(header, n);
  // The explicit length matters: the text holds zero bytes, and without it the string would end
  // after two.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

// Replaces the file's contents; the folder must already exist. The flush before the last check
// brings out errors held back by buffering, such as a full disk.
std::expected<void, std::string> write_file(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace

// Drawn on the first call and kept until the program ends, so the reference stays valid.
const std::string& carried_icon() {
  static const std::string icon = make_icon();
  return icon;
}

// Returns a picture file that the card's project can refer to by path, writing it when needed. A
// file of the expected length counts as current and its contents aren't compared.
std::expected<fs::path, std::string> icon_path(const fs::path& cache_folder) {
  const fs::path path = cache_folder / "kiv-pass" / "icon.png";
  std::error_code ec;
  const auto length = fs::file_size(path, ec);
  if (!ec && length == carried_icon().size()) return path;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  if (auto written = write_file(path, carried_icon()); !written) return std::unexpected(written.error());
  return path;
}

// ---- the card ----

std::optional<std::string> check_still_request(const fs::path& icon, std::uint32_t width, std::uint32_t height) {
  // Both sides must be at least 1 and the longer at most 7680. The error code overload turns a
  // failed lookup into the missing-icon message instead of an exception.
  std::error_code ec;
  if (!fs::is_regular_file(icon, ec))
    return "the app icon is missing: " + qm_core::text::utf8::path_text(icon.filename());
  if (width < 1 || height < 1 || std::max(width, height) > 7680)
    return fmt::format("unsupported size {}×{}", width, height);
  return std::nullopt;
}

namespace {

// One palette's backdrop settings. colors must not be empty: CardBuilder takes the first as the
// plain background colour.
struct PaletteLook {
  const char* pattern;
  std::vector<std::string> colors;
  float intensity;
  float grain;
};

PaletteLook palette_look(PassPalette p) {
  switch (p) {
    case PassPalette::midnight_halo:
      return {"halo", {"#0B0B12", "#2563EB", "#7C3AED", "#EC4899", "#FB923C"}, 0.9f, 0.10f};
    case PassPalette::orchid_flutes: return {"flutes", {"#3B0F5C", "#D9A7E8", "#B14FD8"}, 0.7f, 0.04f};
    case PassPalette::dusk_drift:
      return {"mesh", {"#140B24", "#E7226C", "#7B3FF2", "#FF8A4C", "#2A1A5E"}, 0.7f, 0.06f};
    case PassPalette::ink_flow: return {"flow", {"#07070C", "#1E3A8A", "#6D28D9", "#E7226C"}, 0.75f, 0.06f};
    case PassPalette::daylight_halo:
      return {"halo", {"#EFEFEF", "#3B82F6", "#7C3AED", "#EC4899", "#FB7185", "#FDBA74"}, 0.85f, 0.14f};
  }
  // A value outside the enumerators falls back to midnight_halo, whose case returns, so the
  // recursion is one level deep.
  return palette_look(PassPalette::midnight_halo);
}

// The loop length in microseconds, six seconds. Clip durations, the backdrop's loop, the last
// keyframe and the exported length all use it, so they stay in step.
constexpr std::int64_t kLoop = 6000000;

// The card's rotated frame on a canvas.
struct Frame {
  double cx, cy, w, h, angle;  // pixels, radians
};

// Heights are 0.46 of the width, close to the proportions of the 1040 × 478 card picture. The
// story card stands on end: turned by 90 degrees, its 1240 width runs from y 200 to y 1440.
Frame card_frame(PassFormat f) {
  const double deg = std::numbers::pi / 180;
  switch (f) {
    case PassFormat::square: return {540, 500, 880, 880 * 0.46, 6 * deg};
    case PassFormat::wide: return {850, 300, 600, 600 * 0.46, 5 * deg};
    case PassFormat::story: return {540, 820, 1240, 1240 * 0.46, 90 * deg};
  }
  return {540, 500, 880, 880 * 0.46, 6 * deg};
}

// Builds the card through ordinary edit commands on a scratch document.
class CardBuilder {
 public:
  // `alone`: the card by itself on a see-through canvas, to be drawn into the video.
  CardBuilder(std::uint32_t width, std::uint32_t height, const PassLook& look, const fs::path& icon,
              bool alone = false)
      : w_(width), h_(height), unit_(std::min(width, height) / 1080.0) {
    Project p = qm_core::model::project::new_project(alone ? "Kiv Pass Card" : "Kiv Pass");
    p.aspect = qm_core::model::project::Aspect{qm_core::model::project::Aspect::Shape::custom, width, height};
    const PaletteLook pl = palette_look(look.palette);
    p.background = pl.colors.front();
    p.default_font = "Inter";
    // Brought into the range from 0 up to 360, so -30 becomes 330; an infinite or NaN angle
    // becomes 0, as fmod() has no useful result for it.
    float angle = std::isfinite(look.angle) ? std::fmod(look.angle, 360.0f) : 0.0f;
    if (angle < 0) angle += 360.0f;
    const json backdrop = {{"style", "animated"}, {"pattern", pl.pattern},        {"colors", pl.colors},
                           {"speed", 1.0},        {"scale", 1.0},                 {"intensity", pl.intensity},
                           {"angle", angle},      {"loop_length", kLoop},         {"seed", std::min<std::uint32_t>(look.seed, 9999)},
                           {"grain", pl.grain}};
    auto read = qm_core::rec::from_tree<qm_core::model::project::Backdrop>(backdrop);
    if (read) p.backdrop = std::move(*read);
    if (alone) {
      p.background.reset();
      p.backdrop = qm_core::model::project::Backdrop{qm_core::model::project::Backdrop::Transparent{}};
    }
    qm_core::model::media::MediaRef mark;
    mark.id = qm_core::MediaId::random();
    mark.path = qm_core::text::utf8::path_text(icon);
    mark.kind = qm_core::model::media::MediaKind::image;
    // The size must match what make_icon() draws.
    mark.width = 512;
    mark.height = 512;
    p.media.push_back(mark);
    mark_ = mark.id;
    doc_.emplace(std::move(p));
  }

  // A rectangle (x, y, w, h) in the frame's own pixels, as a canvas rectangle and its turn.
  json placed(const Frame& f, double x, double y, double w, double h) const {
    // The rectangle's centre is turned about the frame's centre, then the unturned size is laid
    // around it; the caller turns the clip itself by f.angle. In the story frame a 100-pixel-wide
    // box at x 1140, centred in height, has lx 570 and ly 0 and lands at canvas (540, 1390),
    // towards the bottom.
    const double lx = x + w / 2 - f.w / 2, ly = y + h / 2 - f.h / 2;
    const double cx = f.cx + lx * std::cos(f.angle) - ly * std::sin(f.angle);
    const double cy = f.cy + lx * std::sin(f.angle) + ly * std::cos(f.angle);
    return json{{"x", (cx - w / 2) / w_}, {"y", (cy - h / 2) / h_}, {"width", w / w_}, {"height", h / h_}};
  }

  // Each shape or text takes two commands on doc_: one adds it for the whole loop, the next turns
  // it. Call it before image(), mark() or add_picture(): these carry the project out of doc_, and
  // project() then ignores later changes to doc_.
  std::expected<void, std::string> add(std::string_view command, json args, const Frame& f) {
    args["start"] = 0;
    args["duration"] = kLoop;
    auto call = dispatch::read_command(command, args);
    if (!call) return std::unexpected(call.error());
    auto done = doc_->apply_single(*call);
    if (!done) return std::unexpected(done.error().message());
    // The newest clip turns with the card.
    const auto& clips = doc_->project().timeline.clips;
    auto turn = dispatch::read_command(
        "clip_modify", json{{"clip_ids", json::array({last_added_id(clips).to_string()})},
                            {"rotation", f.angle * 180 / std::numbers::pi}});
    if (!turn) return std::unexpected(turn.error());
    if (auto turned = doc_->apply_single(*turn); !turned) return std::unexpected(turned.error().message());
    return {};
  }

  // x is the left edge, middle or right edge of the words according to align. The box is 1.2 sizes
  // high with its centre 0.364 sizes above the baseline: size 100 on baseline 200 gives a top of
  // 103.6 and a height of 120.
  std::expected<void, std::string> text(const Frame& f, const std::string& words, double x, double baseline,
                                        double size, int weight, const char* colour, const char* font,
                                        const char* align, double width) {
    // Blank words add no clip, which is how an absent name is left out.
    if (qm_core::text::utf8::trim_white_space(words).empty()) return {};
    const double box_h = 1.2 * size;
    const double top = baseline - 0.364 * size - box_h / 2;
    double left = x;
    if (std::string_view(align) == "center") left -= width / 2;
    if (std::string_view(align) == "right") left -= width;
    return add("clip_add_text",
               json{{"text", words}, {"rect", placed(f, left, top, width, box_h)}, {"size", size / unit_},
                    {"weight", weight}, {"color", colour}, {"font", font}, {"align", align}},
               f);
  }

  std::expected<void, std::string> mark(const Frame& f, double x, double y, double side) {
    image(mark_, f, x, y, side, side, true);
    return {};
  }

  // A picture of a media entry, placed in the frame; the new clip.
  qm_core::model::clip::Clip& image(const qm_core::MediaId& media, const Frame& f, double x, double y,
                                    double w, double h, bool app_icon) {
    // The first image or picture copies the project out of doc_; later ones move project_ out,
    // change it and put it back. The returned reference points into the clip list and is good only
    // until the next clip is added or the builder goes away.
    Project p = project_ ? std::move(*project_) : doc_->project();
    qm_core::model::clip::Clip c;
    c.id = qm_core::ClipId::random();
    c.kind = qm_core::model::clip::ClipKind::Image;
    c.track = qm_core::model::clip::TrackKind::Images;
    c.media_id = media;
    c.duration = qm_core::Time{kLoop};
    const json r = placed(f, x, y, w, h);
    c.transform.x = r["x"].get<float>();
    c.transform.y = r["y"].get<float>();
    c.transform.width = r["width"].get<float>();
    c.transform.height = r["height"].get<float>();
    c.transform.rotation = static_cast<float>(f.angle * 180 / std::numbers::pi);
    c.placed = true;
    qm_core::model::clip::ImageContent content;
    content.app_icon = app_icon;
    content.fit = app_icon ? qm_core::model::clip::ImageFit::cover : qm_core::model::clip::ImageFit::contain;
    c.content = qm_core::model::clip::ClipContent{content};
    p.timeline.clips.push_back(std::move(c));
    project_ = std::move(p);
    return project_->timeline.clips.back();
  }

  // A picture file as a media entry of the project.
  qm_core::MediaId add_picture(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    // Uses the same hand-over from doc_ as image(). The entry holds a path, not the pixels, so the
    // file must exist until rendering is done.
    Project p = project_ ? std::move(*project_) : doc_->project();
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = qm_core::text::utf8::path_text(file);
    m.kind = qm_core::model::media::MediaKind::image;
    m.width = width;
    m.height = height;
    p.media.push_back(m);
    project_ = std::move(p);
    return m.id;
  }

  Project project() { return project_ ? *project_ : doc_->project(); }
  double unit() const { return unit_; }

 private:
  static qm_core::ClipId last_added_id(const std::vector<qm_core::model::clip::Clip>& clips) {
    return clips.back().id;
  }
  // unit_ is canvas pixels per unit, with 1080 units along the shorter side: 1 for a 1080 × 1080
  // canvas, about 0.44 for the 478-pixel-high card. Pixel sizes given to commands are divided by
  // it.
  double w_, h_, unit_;
  qm_core::MediaId mark_;
  std::optional<qm_core::edit::Document> doc_;
  // Empty until the first image() or add_picture(), then the current project in place of doc_.
  std::optional<Project> project_;
};

// The soft pink glow behind the card, in its frame.
std::expected<void, std::string> draw_glow(CardBuilder& b, const Frame& f, PassPalette palette) {
  const char* inner = palette == PassPalette::daylight_halo ? "#EC48994D" : "#EC489966";
  const json gradient = {{"kind", "radial"}, {"from", inner}, {"to", "#EC489900"}, {"angle", 0},
                         {"stops", json::array({{{"at", 0}, {"color", inner}},
                                                {{"at", 0.55}, {"color", "#EC489922"}},
                                                {{"at", 1}, {"color", "#EC489900"}}})}};
  // The ellipse reaches past the card by 20% of its width at each side and 45% of its height above
  // and below. It has to be added first, to lie under the card and to be the front clip that
  // card_video_project() animates.
  return b.add("clip_add_shape",
               json{{"shape", "ellipse"}, {"rect", b.placed(f, -0.2 * f.w, -0.45 * f.h, 1.4 * f.w, 1.9 * f.h)},
                    {"gradient", gradient}},
               f);
}

// The card face in its frame: body and border, the stub's line, the words and the mark.
std::expected<void, std::string> draw_card(CardBuilder& b, const Frame& f, const PassText& text) {
  // Measures below are for a card 520 wide and are scaled by s; k is where the stub begins, at 72%
  // of the width. A 1040-pixel card has s = 2 and k = 748.8.
  const double s = f.w / 520, k = 0.72 * f.w;
  const auto step = [](std::expected<void, std::string> r) { return r; };
  json body_gradient = {{"kind", "linear"}, {"from", "#0B0B14A6"}, {"to", "#050508E0"}, {"angle", 90},
                        {"stops", json::array({{{"at", 0}, {"color", "#0B0B14A6"}},
                                               {{"at", 0.55}, {"color", "#08080DC4"}},
                                               {{"at", 1}, {"color", "#050508E0"}}})}};
  if (auto r = step(b.add("clip_add_shape",
                          json{{"shape", "rectangle"}, {"rect", b.placed(f, 0, 0, f.w, f.h)},
                               {"corner_radius", 18 * s / b.unit()}, {"gradient", body_gradient},
                               {"stroke", "#FFFFFF47"}, {"stroke_width", std::max(s, 1.0) / b.unit()}},
                          f));
      !r)
    return std::unexpected(r.error());
  if (auto r = b.add("clip_add_shape",
                     json{{"shape", "rectangle"}, {"rect", b.placed(f, k - s, 21 * s, 2 * s, f.h - 42 * s)},
                          {"fill", "#FFFFFF66"}},
                     f);
      !r)
    return std::unexpected(r.error());
  const std::string edition = fmt::format("No. {:05}", text.edition);
  // Width and centre of the stub's words, which leaves 11 * s free on either side: at s = 2 the
  // width is 247.2 around x 894.4.
  const double stub = f.w - k - 22 * s, cx = k + (f.w - k) / 2;
  // All five are added, in this order, before the loop looks at the results, so the first error is
  // returned after the rest were tried. Adding 0.364 of the size to 36 * s cancels the shift in
  // text() and centres the first line level with the mark, which spans 22 * s to 50 * s.
  for (auto r : {b.text(f, "Quillmont", 62 * s, 36 * s + 0.364 * 15 * s, 15 * s, 600, "#FFFFFF", "Inter", "left", k - 80 * s),
                 b.text(f, text.kiv, 22 * s, f.h - 46 * s, 112 * s, 900, "#FFFFFF", "Inter", "left", k - 42 * s),
                 b.text(f, text.name.value_or(""), 24 * s, f.h - 22 * s, 13 * s, 600, "#FFFFFF", "Inter", "left", k - 42 * s),
                 b.text(f, edition, cx, f.h / 2 - 6 * s, 17 * s, 600, "#FFFFFF", "JetBrains Mono", "center", stub),
                 b.text(f, text.date, cx, f.h / 2 + 20 * s, 11 * s, 500, "#D1D1D4", "JetBrains Mono", "center", stub)})
    if (!r) return std::unexpected(r.error());
  // The mark comes last because it moves the builder on to project_, after which add() has no
  // effect on the result.
  return b.mark(f, 24 * s, 22 * s, 28 * s);
}

std::expected<Project, std::string> format_project(PassFormat format, const PassLook& look,
                                                   const PassText& text, const fs::path& icon) {
  const auto [width, height] = format_size(format);
  CardBuilder b(width, height, look, icon);
  const Frame f = card_frame(format);
  if (auto glow = draw_glow(b, f, look.palette); !glow) return std::unexpected(glow.error());
  if (auto drawn = draw_card(b, f, text); !drawn) return std::unexpected(drawn.error());
  return b.project();
}

// Twice the 520-pixel design width, with 1040 * 0.46 = 478.4 rounded to whole pixels.
constexpr std::uint32_t kCardWidth = 1040, kCardHeight = 478;

// The card alone, 1040 × 478, on a see-through canvas.
std::expected<std::vector<std::uint8_t>, std::string> card_alone_png(const PassLook& look, const PassText& text,
                                                                     const fs::path& icon) {
  if (auto refused = check_still_request(icon, kCardWidth, kCardHeight)) return std::unexpected(*refused);
  CardBuilder b(kCardWidth, kCardHeight, look, icon, true);
  // The frame fills the canvas and isn't turned; card_video_project() turns the finished picture
  // instead.
  if (auto drawn = draw_card(b, Frame{520, 239, 1040, 478, 0}, text); !drawn) return std::unexpected(drawn.error());
  auto renderer = qm_engine::export_::FrameRenderer::create(kCardWidth, kCardHeight);
  if (!renderer) return std::unexpected(qm_engine::export_::to_text(renderer.error()));
  renderer->set_background_left_out(true);
  auto png = renderer->render_png(b.project(), 0);
  if (!png) return std::unexpected(qm_engine::export_::to_text(png.error()));
  return std::move(*png);
}

// The looping video's project: the backdrop, and the card picture swaying on it, key 24 equal
// to key 0 so the six seconds loop.
std::expected<Project, std::string> card_video_project(PassFormat format, const PassLook& look,
                                                       const fs::path& icon, const fs::path& card) {
  const auto [width, height] = format_size(format);
  CardBuilder b(width, height, look, icon);
  const Frame f = card_frame(format);
  if (auto glow = draw_glow(b, f, look.palette); !glow) return std::unexpected(glow.error());
  const qm_core::MediaId picture = b.add_picture(card, kCardWidth, kCardHeight);
  b.image(picture, f, 0, 0, f.w, f.h, false);
  Project p = b.project();
  // The project holds just two clips here, the glow added first and the card picture last. The
  // references stay valid because nothing more is added to the clip list.
  qm_core::model::clip::Clip& glow = p.timeline.clips.front();
  qm_core::model::clip::Clip& c = p.timeline.clips.back();
  namespace anim = qm_core::model::animation;
  const float gx0 = glow.transform.x, gy0 = glow.transform.y;
  const float y0 = c.transform.y, r0 = c.transform.rotation;
  // 25 keys, a quarter second apart, with straight lines between them follow the sine closely. Key
  // 24 falls on 6,000,000, where the angle has gone once round.
  for (int k = 0; k <= 24; ++k) {
    const double u = k / 24.0, wave = std::sin(2 * std::numbers::pi * u), swing = std::cos(2 * std::numbers::pi * u);
    const qm_core::Time t{static_cast<std::int64_t>(std::llround(u * kLoop))};
    const auto key = [&](qm_core::model::clip::Clip& clip, anim::AnimProp prop, double value) {
      clip.keyframes.push_back(
          anim::Keyframe{prop, t, static_cast<float>(value), anim::Easing{anim::easing::Linear{}}, false});
    };
    // Positions are fractions of the canvas, so pixel offsets are divided by its size: 14 pixels
    // of 1080 is about 0.013.
    key(glow, anim::AnimProp::X, gx0 - 14.0 / width * wave);
    key(glow, anim::AnimProp::Y, gy0 - 10.0 / height * swing);
    key(c, anim::AnimProp::RotateY, 9.5 * wave);
    key(c, anim::AnimProp::RotateX, 6 * swing);
    key(c, anim::AnimProp::Y, y0 + 8.0 / height * wave);
    key(c, anim::AnimProp::Rotation, r0 + 1.2 * wave);
  }
  return p;
}

// Maps the phase to a time in the loop: 0.25 gives 1,500,000. Phase 1 wraps to 0, the same moment
// of the loop, and so stays below the clips' end. NaN is handled first because clamp() lets it
// through and llround() has no useful result for it.
std::int64_t still_time(float phase) {
  const double p = std::isnan(phase) ? 0.0 : std::clamp(static_cast<double>(phase), 0.0, 1.0);
  return static_cast<std::int64_t>(std::llround(p * kLoop)) % kLoop;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> card_still_png(PassFormat format, const PassLook& look,
                                                                     const PassText& text, const fs::path& icon) {
  const auto [width, height] = format_size(format);
  if (auto refused = check_still_request(icon, width, height)) return std::unexpected(*refused);
  auto project = format_project(format, look, text, icon);
  if (!project) return std::unexpected(project.error());
  auto renderer = qm_engine::export_::FrameRenderer::create(width, height);
  if (!renderer) return std::unexpected(qm_engine::export_::to_text(renderer.error()));
  auto png = renderer->render_png(*project, still_time(look.phase));
  if (!png) return std::unexpected(qm_engine::export_::to_text(png.error()));
  return std::move(*png);
}

std::expected<void, std::string> render_card_video(PassFormat format, const PassLook& look, const PassText& text,
                                                   const fs::path& icon, const fs::path& output,
                                                   const qm_engine::export_::ExportControl& control) {
  const auto [width, height] = format_size(format);
  if (auto refused = check_still_request(icon, width, height)) return std::unexpected(*refused);
  // The card is drawn once and moves as a picture; the still goes again whatever happens.
  fs::path card = output;
  // Sits beside the output: "pass.mp4" gives "pass.card.png".
  card.replace_extension("card.png");
  // Declared before the file is written so that a failed write is cleaned up too, and destroyed
  // after the export has used the picture. The error code overload keeps a failed removal from
  // throwing in the destructor.
  struct Remove {
    fs::path file;
    ~Remove() {
      std::error_code ec;
      fs::remove(file, ec);
    }
  } remove_card{card};
  auto png = card_alone_png(look, text, icon);
  if (!png) return std::unexpected(png.error());
  if (auto written = write_file(card, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
      !written)
    return std::unexpected("writing pass card: " + written.error());
  const auto project = card_video_project(format, look, icon, card);
  if (!project) return std::unexpected(project.error());
  namespace engine = qm_engine::export_;
  engine::ExportSettings settings;
  settings.path = qm_core::text::utf8::path_text(output);
  settings.width = width;
  settings.height = height;
  settings.fps = 30;
  settings.constant_quality = false;
  // 12 Mbit/s at 1920 × 1080 pixels, falling more slowly than the area: the story card has the
  // same area and gets the full rate, the square one has 0.5625 of it and gets about 7.4 Mbit/s.
  settings.bitrate = static_cast<std::uint64_t>(
      12000000.0 * std::pow(static_cast<double>(width) * height / 2073600.0, 0.85));
  engine::ProjectFrames frames(*project);
  auto outcome = engine::export_project(frames, nullptr, settings, kLoop, control);
  if (!outcome) return std::unexpected(engine::fmt_error(outcome.error()));
  return {};
}

// ---- the tool ----

Answer render_tool(const json& args, const Places& places) {
  const std::string* format_text = tools::text_member(args, "format");
  const auto format = format_text ? format_named(*format_text) : std::nullopt;
  if (!format) return std::unexpected(std::string("format must be square, wide or story"));
  const std::string* kind = tools::text_member(args, "kind");
  const bool video = kind && *kind == "video";
  const PassState state = load_state(places.data);
  const PassText text = card_text(state);
  auto icon = icon_path(places.cache);
  if (!icon) return std::unexpected(std::move(icon.error()));
  const std::string extension = video ? "mp4" : "png";
  const fs::path folder = places.home / (video ? "Videos/Quillmont" : "Pictures/Quillmont");
  const std::string* given = tools::text_member(args, "path");
  const std::string asked =
      given ? *given : fmt::format("Quillmont Kiv Pass {}.{}", edition_number(state.local_seed), extension);
  // The view points into extension, which must outlive the check.
  const std::string_view allowed[] = {extension};
  auto out = safe_path::check(asked, allowed, folder, places.home);
  if (!out) return std::unexpected(std::move(out.error()));
  std::error_code ec;
  // Folders are made only once the path has been accepted; one that already exists isn't an error.
  fs::create_directories(out->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // Only rendering and writing are timed, on a clock that changes to the system time don't move.
  const auto started = std::chrono::steady_clock::now();
  if (video) {
    if (auto made = render_card_video(*format, state.look, text, *icon, *out); !made)
      return std::unexpected(std::move(made.error()));
  } else {
    auto png = card_still_png(*format, state.look, text, *icon);
    if (!png) return std::unexpected(std::move(png.error()));
    if (auto written = write_file(*out, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        !written)
      return std::unexpected(std::move(written.error()));
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  return dispatch::json_text_result(json{{"path", qm_core::text::utf8::path_text(*out)},
                                         {"format", std::string(format_name(*format))},
                                         {"kind", video ? "video" : "image"},
                                         {"ms", static_cast<std::uint64_t>(ms.count())}});
}

}  // namespace qm_mcp::kiv_pass
