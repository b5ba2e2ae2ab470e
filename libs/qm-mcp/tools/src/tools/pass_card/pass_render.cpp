// kiv_pass_render: the card's texts, its icon file and the output path, and the card built as
// ordinary projects: drawn by the engine's frame renderer (pictures) or exported (the loops).
#include "qm/mcp/tools/pass_card/pass_render.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <system_error>
#include <unordered_set>

#include <fmt/core.h>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/text/measuring.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/json_access.hpp"
#include "tools/pass_card/pass_tools.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/shared/timeline_facts.hpp"

namespace qm_mcp::kiv_pass {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::project::Project;

namespace {

// Position matters: format_named casts the index found here to a PassFormat and format_name casts
// back, so the order must follow the enumerators' values, as must the sizes below.
constexpr std::array<std::string_view, 8> kFormatNames = {"square", "wide",    "story", "stage",
                                                          "panel",  "paywall", "cover", "mini"};
// Width and height in pixels. The positions in card_frame and in the functions that place words
// around the card are written for these sizes, so a changed size needs those numbers changed too.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> kFormatSizes = {{{1080, 1080},
                                                                                  {1200, 630},
                                                                                  {1080, 1920},
                                                                                  {880, 400},
                                                                                  {726, 230},
                                                                                  {880, 296},
                                                                                  {880, 200},
                                                                                  {240, 60}}};

}  // namespace

std::optional<PassFormat> format_named(std::string_view name) {
  // The match is exact and case counts: "Square" gives nothing.
  for (std::size_t i = 0; i < kFormatNames.size(); ++i)
    if (kFormatNames[i] == name) return static_cast<PassFormat>(i);
  return std::nullopt;
}

// at() throws for a value outside the table instead of reading past its end; format_size does the
// same.
std::string_view format_name(PassFormat f) { return kFormatNames.at(static_cast<std::size_t>(f)); }

std::pair<std::uint32_t, std::uint32_t> format_size(PassFormat f) {
  return kFormatSizes.at(static_cast<std::size_t>(f));
}

// The four formats that show the card without words or chips around it, the same ones for which
// format_extras adds nothing. Mini is left out because it has no card.
bool is_two_layer(PassFormat f) {
  return f == PassFormat::stage || f == PassFormat::panel || f == PassFormat::paywall ||
         f == PassFormat::cover;
}

// Works in whole days, UTC. For 1700000000: days 19675, z 739143, era 5, doe 8658, yoe 23, doy
// 258, mp 8, so day 14, month 11, year 2023, printed as "14 · 11 · 23".
std::string date_text(std::int64_t unix_seconds) {
  // Days to the proleptic Gregorian calendar (days from civil, inverted).
  std::int64_t days = unix_seconds / 86400;
  // Division cuts toward zero, so a time before 1970 would land a day late: -1 / 86400 is 0, yet
  // the day is -1. An exact multiple such as -86400 has no remainder and stays as it is.
  if (unix_seconds % 86400 < 0) --days;
  // Moves day 0 from 1 January 1970 to 1 March of year 0. With years that begin in March the leap
  // day comes last and doesn't shift the months before it.
  const std::int64_t z = days + 719468;
  // One era is 400 years, or 146097 days, after which the calendar repeats. The adjustment for a
  // negative z makes the division round down, so doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Five months in a row from there take 153 days (31, 30, 31, 30,
  // 31), which lets a plain division find the month without a table.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // The second remainder keeps the two digits from going negative for years below 0: -1 becomes
  // 99.
  const std::int64_t yy = ((year % 100) + 100) % 100;
  return fmt::format("{:02} · {:02} · {:02}", day, month, yy);
}

// The same words the window's pass dialog prints, so a card the tool server draws matches it.
PassText card_text(const PassState& state) {
  PassText t;
  t.brand = "Quillmont";
  t.kiv = "KIV";
  t.member = "Member";
  t.name = state.name;
  t.edition_label = "No.";
  // Always five digits on the card: 42 prints as "00042", and numbers above 99999 print as "99999"
  // so the stub's layout keeps its width.
  t.edition =
      fmt::format("{:05}", std::min<std::uint32_t>(edition_number(state.local_seed), 99999));
  t.date = date_text(state.issued_at);
  t.admit = "Admit one";
  t.made_with = "Made with Quillmont";
  t.headline = "Motion, made here.";
  // The chips and the wide format's tag list read entries 0, 1 and 2 by index, so there must be
  // three.
  t.tags = {"motion", "design", "video"};
  t.url = "quillmont.app";
  return t;
}

std::string shorten_chars(std::string_view text, std::size_t n) {
  if (qm_core::text::utf8::char_count(text) <= n) return std::string(text);
  // The ellipsis counts towards n, so n - 1 characters of the text are kept: "Quill" cut to 4
  // gives "Qui…". Without this guard, n - 1 would wrap at 0 and keep the whole text.
  if (n == 0) return "";
  return std::string(qm_core::text::utf8::first_chars(text, n - 1)) + "…";
}

// Joins the words with single spaces, so "Blue   Fox " becomes "Blue Fox". A name with no words
// gives nothing, and the card then shows the member text alone. A name of 30 characters keeps its
// first 27 plus an ellipsis.
std::optional<std::string> clean_name(std::string_view name) {
  std::string spaced;
  spaces_for_controls(name, spaced);
  std::string joined;
  for (std::string_view word : qm_core::text::utf8::split_white_space(spaced)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  if (joined.empty()) return std::nullopt;
  return shorten_chars(joined, 28);
}

// ---- the icon ----

namespace {

// Highest byte first, the order PNG uses for its numbers: 512 is written as 00 00 02 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// In a PNG chunk the length counts the data alone, while the checksum covers the type and the
// data. That is why the two are joined in body before crc32 runs and the length is written
// separately.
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
  // Each row is one filter byte and 512 pixels of 4 bytes: 512 × 2049 = 1,049,088 bytes.
  rows.reserve(static_cast<std::size_t>(n) * (n * 4 + 1));
  for (int y = 0; y < n; ++y) {
    // Filter type 0, meaning the row's bytes are stored as they are. PNG expects this byte at the
    // head of each row; without it the pixels would shift and the picture would not decode.
    rows += '\0';
    for (int x = 0; x < n; ++x) {
      // Measured from the picture's centre at pixel centres, hence the 0.5. cx and cy tell how far
      // the pixel lies past the corner circles' centres, which stand 160 px from the middle on
      // each axis.
      const double cx = std::abs(x + 0.5 - n / 2.0) - (n / 2.0 - 96),
                   cy = std::abs(y + 0.5 - n / 2.0) - (n / 2.0 - 96);
      // Signed distance to the rounded square: below 0 inside, above 0 outside. The corner radius
      // is 88, so the straight edges lie 160 + 88 = 248 px from the middle and leave an 8 px
      // see-through margin.
      const double outside =
          std::hypot(std::max(cx, 0.0), std::max(cy, 0.0)) + std::min(std::max(cx, cy), 0.0) - 88;
      // The edge fades over one pixel: half a pixel inside is fully opaque, on the line is 0.5,
      // half a pixel outside is clear. The ring below uses the same step.
      const double alpha = std::clamp(0.5 - outside, 0.0, 1.0);
      // Runs along the diagonal, from 0 at the top left to just under 1 at the bottom right.
      const double t = (x + y) / (2.0 * n);
      double r = 0x25 + (0xEC - 0x25) * t, g = 0x63 + (0x48 - 0x63) * t,
             b = 0xEB + (0x99 - 0xEB) * t;
      // A ring of radius 120 with 22 px to each side, so it covers 98 to 142 px from the middle.
      // Where light is 1 the colour becomes pure white.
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
  // compressBound gives the largest size the result can have, so one call is enough. compress2
  // then overwrites packed_size with the real length, and the resize drops the unused tail, which
  // must not end up in the IDAT chunk.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9);
  packed.resize(packed_size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, n);
  put_u32(header, n);
  // The length is passed explicitly because the bytes contain zeros: read as a plain C string it
  // would end after two bytes. They are the bit depth, the colour type, and the compression,
  // filter and interlace methods.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

// Replaces an existing file. The flush comes before the last test so that bytes still in the
// buffer, and a full disk, are found out here rather than in the destructor, which can't report
// anything.
std::expected<void, std::string> write_file(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace

// Drawn and packed at the first call and kept until the program ends, so the reference stays valid
// and later calls cost nothing.
const std::string& carried_icon() {
  static const std::string icon = make_icon();
  return icon;
}

std::expected<fs::path, std::string> icon_path(const fs::path& cache_folder) {
  const fs::path path = cache_folder / "kiv-pass" / "icon.png";
  std::error_code ec;
  const auto length = fs::file_size(path, ec);
  // An existing icon is kept when its length matches the carried one. A missing file sets ec and
  // falls through to the writing below, as does a file of another length.
  if (!ec && length == carried_icon().size()) return path;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  if (auto written = write_file(path, carried_icon()); !written)
    return std::unexpected(written.error());
  return path;
}

// ---- the card ----

std::optional<std::string> check_still_request(const fs::path& icon, std::uint32_t width,
                                               std::uint32_t height) {
  std::error_code ec;
  if (!fs::is_regular_file(icon, ec))
    return "the app icon is missing: " + qm_core::text::utf8::path_text(icon.filename());
  // Both sides must be at least 1 and the longer one at most 7680 pixels; 7681 × 100 is refused.
  if (width < 1 || height < 1 || std::max(width, height) > 7680)
    return fmt::format("unsupported size {}×{}", width, height);
  return std::nullopt;
}

namespace {

// The first colour doubles as the project's plain background, so the list must never be empty.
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
    case PassPalette::orchid_flutes:
      return {"flutes", {"#3B0F5C", "#D9A7E8", "#B14FD8"}, 0.7f, 0.04f};
    case PassPalette::dusk_drift:
      return {"mesh", {"#140B24", "#E7226C", "#7B3FF2", "#FF8A4C", "#2A1A5E"}, 0.7f, 0.06f};
    case PassPalette::ink_flow:
      return {"flow", {"#07070C", "#1E3A8A", "#6D28D9", "#E7226C"}, 0.75f, 0.06f};
    case PassPalette::daylight_halo:
      return {
          "halo", {"#EFEFEF", "#3B82F6", "#7C3AED", "#EC4899", "#FB7185", "#FDBA74"}, 0.85f, 0.14f};
  }
  // Reached for a value outside the enumeration. The call can't recurse further, because the
  // midnight case returns directly.
  return palette_look(PassPalette::midnight_halo);
}

// The five colours of the words and chips around the card.
struct InkSet {
  // The last two hex digits are the alpha: F2 is 242 / 255, about 0.95. Words have it turned into
  // clip opacity by CardBuilder::text, while chip fills and borders pass it on inside the colour.
  const char *primary, *secondary, *tertiary, *chip_fill, *chip_border;
};

InkSet ink_set(PassPalette p) {
  // The daylight palette starts from a light grey, so it takes dark ink; the others are dark and
  // take white.
  if (p == PassPalette::daylight_halo)
    return {"#0D0D0FF2", "#0D0D0FB3", "#0D0D0F99", "#0D0D0F0F", "#0D0D0F1F"};
  return {"#FFFFFFF2", "#FFFFFFCC", "#FFFFFF99", "#FFFFFF1A", "#FFFFFF38"};
}

// One loop in microseconds, 6 s. The backdrop's loop length, each clip's duration, the keyframes
// and the exported length all use it, so they start over together.
constexpr std::int64_t kLoop = 6000000;
constexpr double kDeg = std::numbers::pi / 180;

// A rotated rectangle on the canvas that card-local pixels are mapped into.
struct Frame {
  // cx and cy are the centre, and the turn is about that point. Width and height are those of the
  // rectangle before it is turned.
  double cx, cy, w, h, angle;  // pixels, radians
};

// Where the card lies on each format; none for mini, which shows the badge alone.
std::optional<Frame> card_frame(PassFormat f) {
  // The card's height is fixed at 0.46 of its width, so 880 wide gives 404.8 high.
  const auto frame = [](double cx, double cy, double w, double degrees) {
    return Frame{cx, cy, w, 0.46 * w, degrees * kDeg};
  };
  switch (f) {
    case PassFormat::square:
      return frame(540, 500, 880, 6);
    case PassFormat::wide:
      return frame(850, 300, 600, 5);
    case PassFormat::story:
      // Turned a quarter, so the card stands upright: its 1240 px width runs down the canvas, from
      // y 200 to y 1440.
      return frame(540, 820, 1240, 90);
    case PassFormat::stage:
      return frame(440, 200, 520, 4);
    case PassFormat::panel:
      return frame(363, 115, 360, 3);
    case PassFormat::paywall:
      return frame(655, 151, 354, 4);
    case PassFormat::cover:
      return frame(730, 113, 202, 4);
    case PassFormat::mini:
      return std::nullopt;
  }
  return std::nullopt;
}

// The lowest and leftmost points of the turned card.
double rotated_bottom(const Frame& f) {
  // Half the height of the upright box around the turned card, added to the centre. For square:
  // (0.1045 × 880 + 0.9945 × 404.8) / 2 is about 247.3, so the bottom lies near y 747.3.
  return f.cy + (std::abs(std::sin(f.angle)) * f.w + std::abs(std::cos(f.angle)) * f.h) / 2;
}
double rotated_left(const Frame& f) {
  // The same for the width. For wide: (0.9962 × 600 + 0.0872 × 276) / 2 is about 310.9, so the
  // card begins near x 539.1.
  return f.cx - (std::abs(std::cos(f.angle)) * f.w + std::abs(std::sin(f.angle)) * f.h) / 2;
}

// Sizes are in canvas pixels, tracking is a share of the size and line_height a multiple of it.
// Most styles are filled by position, so the order of the fields is part of their use.
struct TextStyle {
  std::string text;
  const char* font = "Inter";
  const char* color = "#FFFFFF";
  double size = 16;
  double tracking = 0;
  double line_height = 1.2;
  int weight = 400;
};

enum class Align : std::uint8_t { left, center, right };

// Measures with the same font, weight, tracking and line height that text() gives the clip, so
// widths worked out here hold for what is drawn. Both ways of starting a card call
// ensure_text_measurer before anything gets here.
double measured_width(const TextStyle& s) {
  qm_core::flex::measure::TextRun run;
  run.text = s.text;
  run.font = std::string(s.font);
  run.tracking = static_cast<float>(s.tracking);
  run.size = static_cast<float>(s.size);
  run.weight = static_cast<std::uint16_t>(s.weight);
  run.line_height = static_cast<float>(s.line_height);
  return qm_core::flex::measure::measure_text(run, false, 0).width;
}

// The style shrunk until its text fits `limit`: at most four steps, the last not measured.
TextStyle fit_to_width(TextStyle s, double limit) {
  double width = measured_width(s);
  for (int step = 0; step < 4 && width > limit && width > 0; ++step) {
    // Scales by how far the text is over, with half a percent to spare: size 20 measuring 200
    // against a limit of 100 becomes 9.95. It is measured again because a width need not follow
    // the size exactly.
    s.size *= limit / width * 0.995;
    if (step < 3) width = measured_width(s);
  }
  return s;
}

std::size_t line_count(std::string_view text) {
  // An empty text counts as one line, and a newline at the end counts one more.
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The card under construction: every element goes through the ordinary edit commands on a
// scratch document, and stacks above the ones added before it.
class CardBuilder {
 public:
  // `alone`: nothing but what is drawn on a see-through canvas (the card picture).
  CardBuilder(std::uint32_t width, std::uint32_t height, const PassLook& look, bool alone = false)
      : w_(width), h_(height), unit_(std::min(width, height) / 1080.0) {
    Project p = qm_core::model::project::new_project(alone ? "Kiv Pass Card" : "Kiv Pass");
    p.aspect = qm_core::model::project::Aspect{qm_core::model::project::Aspect::Shape::custom,
                                               width, height};
    const PaletteLook pl = palette_look(look.palette);
    // The plain colour beside the animated backdrop is the palette's first.
    p.background = pl.colors.front();
    p.default_font = "Inter";
    // An angle that is infinite or not a number becomes 0. fmod keeps the sign, so -30 stays -30
    // and the next line makes it 330.
    float angle = std::isfinite(look.angle) ? std::fmod(look.angle, 360.0f) : 0.0f;
    if (angle < 0) angle += 360.0f;
    // Capped at 9999 for the backdrop only; the foil on the card works from the uncapped seed.
    const json backdrop = {{"style", "animated"},
                           {"pattern", pl.pattern},
                           {"colors", pl.colors},
                           {"speed", 1.0},
                           {"scale", 1.0},
                           {"intensity", pl.intensity},
                           {"angle", angle},
                           {"loop_length", kLoop},
                           {"seed", std::min<std::uint32_t>(look.seed, 9999)},
                           {"grain", pl.grain}};
    auto read = qm_core::rec::from_tree<qm_core::model::project::Backdrop>(backdrop);
    // A constructor has no error to return, so if the animated description is not accepted the
    // card still gets built, on a blur backdrop with amount 0.
    if (read) {
      p.backdrop = std::move(*read);
    } else {
      auto plain = qm_core::rec::from_tree<qm_core::model::project::Backdrop>(
          json{{"style", "blur"}, {"amount", 0}});
      if (plain) p.backdrop = std::move(*plain);
    }
    // Comes last so that it overrides both the colour and the backdrop set above; either one left
    // in place would belong to the card picture's project.
    if (alone) {
      p.background.reset();
      p.backdrop =
          qm_core::model::project::Backdrop{qm_core::model::project::Backdrop::Transparent{}};
    }
    // The document is made once the project is complete. It is an optional so that image,
    // add_picture and blur_behind_last can later replace it with one built from an edited copy.
    doc_.emplace(std::move(p));
  }

  // The whole canvas as a frame: canvas pixels map to themselves.
  Frame canvas() const { return Frame{w_ / 2, h_ / 2, w_, h_, 0}; }

  // A rectangle (x, y, w, h) in the frame's own pixels, as a canvas rectangle (its turn is the
  // frame's).
  json placed(const Frame& f, double x, double y, double w, double h) const {
    // A clip turns about its own centre, so only the centre is moved by the frame's turn and the
    // rectangle is laid around it upright. In the story frame a 100 × 100 box at (0, 0) has lx
    // -570 and ly -235.2, and a quarter turn puts its centre at (775.2, 250), the canvas's upper
    // right. The result is in shares of the canvas.
    const double lx = x + w / 2 - f.w / 2, ly = y + h / 2 - f.h / 2;
    const double cx = f.cx + lx * std::cos(f.angle) - ly * std::sin(f.angle);
    const double cy = f.cy + lx * std::sin(f.angle) + ly * std::cos(f.angle);
    return json{
        {"x", (cx - w / 2) / w_}, {"y", (cy - h / 2) / h_}, {"width", w / w_}, {"height", h / h_}};
  }

  // Adds a clip by its command over the loop, then gives it the frame's turn and `look`
  // (opacity, blend) when they say anything.
  template <class Record>
  std::expected<void, std::string> add(json args, const Frame& f, json look = json::object()) {
    using qm_core::commands::CommandCall;
    const std::string_view command = CommandCall::name_of<Record>();
    // Every element lasts the whole loop, so the card looks complete at whichever moment a still
    // is taken.
    args["start"] = 0;
    args["duration"] = kLoop;
    auto call = CommandCall::from_args<Record>(args);
    if (!call) return std::unexpected(call.error().message);
    // The ids are noted before the command runs, because the clip it adds is recognised as the one
    // whose id was not there before.
    std::unordered_set<std::string> before;
    dispatch::extend_with_clip_ids(before, doc_->project().timeline.clips);
    auto done = doc_->apply(*call);
    if (!done) return std::unexpected(done.error().message());
    // The command files the new clip by its place, not always last.
    const auto& clips = doc_->project().timeline.clips;
    const auto added = std::ranges::find_if(
        clips, [&](const auto& c) { return !before.contains(c.id.to_string()); });
    if (added == clips.end()) return std::unexpected(std::string(command) + " added no clip");
    const auto& newest = *added;
    // Noting the lane here is what fixes the drawing order: project() hands this list over as the
    // timeline's stack, so the order of the calls is the order of the layers.
    stack_.push_back(qm_core::model::timeline::LaneKey{newest.track, newest.lane_index});
    // An index, not an id. It is good until a later command files another clip in front of it, so
    // newest() and blur_behind_last are for use right after the add.
    newest_ = static_cast<std::size_t>(added - clips.begin());
    // Frames hold radians and clips take degrees. With no turn and no look the second command is
    // skipped.
    if (f.angle != 0) look["rotation"] = f.angle / kDeg;
    if (look.empty()) return {};
    look["clip_ids"] = json::array({newest.id.to_string()});
    auto modify = CommandCall::from_args<qm_core::commands::clip::clip_modify::ClipModify>(look);
    if (!modify) return std::unexpected(modify.error().message);
    if (auto changed = doc_->apply_single(*modify); !changed)
      return std::unexpected(changed.error().message());
    return {};
  }

  std::expected<void, std::string> shape(const Frame& f, double x, double y, double w, double h,
                                         json fields, json look = json::object()) {
    fields["rect"] = placed(f, x, y, w, h);
    // Callers give these two in canvas pixels, while the project counts in units of 1/1080 of the
    // shorter side. On a 630 px high canvas a 10 px radius is stored as about 17.1.
    for (const char* key : {"corner_radius", "stroke_width"})
      if (fields.contains(key)) fields[key] = fields[key].get<double>() / unit_;
    return add<qm_core::commands::clip::clip_add_content::ClipAddShape>(std::move(fields), f,
                                                                        std::move(look));
  }

  // A text whose first baseline is at `baseline`, its box as wide as the measured text and a
  // size and 8 px more; nothing for an empty text. The measured width.
  std::expected<double, std::string> text(const TextStyle& s, const Frame& f, Align align, double x,
                                          double baseline) {
    // An empty or blank text adds no clip and counts as 0 wide, so a caller that places something
    // after it still gets a usable width.
    if (qm_core::text::utf8::trim_white_space(s.text).empty()) return 0.0;
    const double width = measured_width(s);
    // The slack of one size and 8 px keeps the box wider than the measured line. It isn't part of
    // the returned width.
    const double box_w = width + s.size + 8;
    const double box_h = static_cast<double>(line_count(s.text)) * s.line_height * s.size;
    // The first line's middle is taken to be 0.364 of the size above the baseline. With size 100,
    // line height 1.2 and baseline 500, the box starts at 500 - 36.4 - 60 = 403.6.
    const double top = baseline - 0.364 * s.size - s.line_height * s.size / 2;
    double left = x;
    // Here x is the text's middle, and for right-aligned text its end. One letter's tracking,
    // halved when centred, is added back so that the spacing after the last letter doesn't pull
    // the visible text to the left.
    if (align == Align::center) left += -box_w / 2 + s.tracking * s.size / 2;
    if (align == Align::right) left += -box_w + s.tracking * s.size;
    static constexpr const char* kAlign[] = {"left", "center", "right"};
    // Titles take an opaque colour: a colour's own alpha becomes the clip's opacity.
    std::string colour = s.color;
    json look = json::object();
    // Nine characters mean "#RRGGBBAA": "#FFFFFF99" becomes "#FFFFFF" with opacity 153 / 255 =
    // 0.6.
    if (colour.size() == 9) {
      if (const auto alpha = qm_core::model::hex_alpha(colour)) look["opacity"] = *alpha;
      colour.resize(7);
    }
    json args{{"text", s.text},
              {"rect", placed(f, left, top, box_w, box_h)},
              {"size", s.size / unit_},
              {"weight", s.weight},
              {"color", colour},
              {"font", s.font},
              {"align", kAlign[static_cast<int>(align)]},
              {"tracking", s.tracking},
              {"line_height", s.line_height}};
    if (auto added = add<qm_core::commands::clip::clip_add_content::ClipAddText>(std::move(args), f,
                                                                                 std::move(look));
        !added)
      return std::unexpected(added.error());
    // The measured width without the box's slack, so draw_bottom_line can set the member text
    // right after the name.
    return width;
  }

  // A picture of a media entry, placed in the frame.
  void image(const qm_core::MediaId& media, const Frame& f, double x, double y, double w, double h,
             bool app_icon) {
    Project p = doc_->project();
    qm_core::model::clip::Clip c;
    c.id = qm_core::ClipId::random();
    c.kind = qm_core::model::clip::ClipKind::Image;
    c.track = qm_core::model::clip::TrackKind::Images;
    // Pictures all last the whole loop, so two of them can't share a lane. Each takes the one
    // above the highest lane used so far.
    std::uint16_t lane = 0;
    for (const auto& other : p.timeline.clips)
      if (other.track == c.track)
        lane = std::max<std::uint16_t>(lane, static_cast<std::uint16_t>(other.lane_index + 1));
    c.lane_index = lane;
    c.media_id = media;
    c.duration = qm_core::Time{kLoop};
    const json r = placed(f, x, y, w, h);
    c.transform.x = r["x"].get<float>();
    c.transform.y = r["y"].get<float>();
    c.transform.width = r["width"].get<float>();
    c.transform.height = r["height"].get<float>();
    c.transform.rotation = static_cast<float>(f.angle / kDeg);
    c.placed = true;
    qm_core::model::clip::ImageContent content;
    // The mark fills its square and may be cropped, while the card picture is fitted in whole so
    // its edges and notches survive.
    content.app_icon = app_icon;
    content.fit =
        app_icon ? qm_core::model::clip::ImageFit::cover : qm_core::model::clip::ImageFit::contain;
    c.content = qm_core::model::clip::ClipContent{content};
    stack_.push_back(qm_core::model::timeline::LaneKey{c.track, c.lane_index});
    // The picture goes to the very end of the clips, which card_project relies on when it takes
    // back(). newest_ is left alone and still names the last clip added by a command.
    p.timeline.clips.push_back(std::move(c));
    doc_.emplace(std::move(p));
  }

  // A picture file as a media entry of the project.
  qm_core::MediaId add_picture(const fs::path& file, std::uint32_t width, std::uint32_t height) {
    Project p = doc_->project();
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = qm_core::text::utf8::path_text(file);
    m.kind = qm_core::model::media::MediaKind::image;
    // The size is the caller's word and isn't read from the file, so it must match the picture:
    // 512 × 512 for the mark, kCardWidth × kCardHeight for the card.
    m.width = width;
    m.height = height;
    p.media.push_back(m);
    doc_.emplace(std::move(p));
    return m.id;
  }

  // The frosted glass behind the newest shape, in canvas pixels.
  void blur_behind_last(double px) {
    Project p = doc_->project();
    // Does nothing when the newest clip isn't a shape, so it must follow the shape it is meant for
    // directly. The radius is given in canvas pixels and stored in project units, as in shape().
    auto& content = p.timeline.clips.at(newest_).content;
    if (auto* shape =
            content ? std::get_if<qm_core::model::clip::ShapeContent>(&*content) : nullptr)
      shape->background_blur = static_cast<float>(px / unit_);
    doc_.emplace(std::move(p));
  }

  // Must run before anything that draws the mark, since mark() hands out the id stored here. 512
  // is the size make_icon draws.
  qm_core::MediaId add_mark(const fs::path& icon) { return mark_ = add_picture(icon, 512, 512); }
  const qm_core::MediaId& mark() const { return mark_; }

  // The project, its lanes stacked in the order their elements were added.
  Project project() const {
    Project p = doc_->project();
    // Lanes are numbered per track, so they alone don't say whether a picture lies above a shape;
    // the list gathered during the adds does.
    p.timeline.stack = stack_;
    return p;
  }
  // Where the clip added last by its command stands in the timeline's clips.
  std::size_t newest() const { return newest_; }
  double unit() const { return unit_; }
  double width() const { return w_; }
  double height() const { return h_; }

 private:
  // unit_ is the number of canvas pixels in one project unit, the shorter side / 1080. On wide it
  // is 630 / 1080, about 0.583, so a 64 px headline is stored as about 109.7.
  double w_, h_, unit_;
  qm_core::MediaId mark_;
  std::optional<qm_core::edit::Document> doc_;
  std::vector<qm_core::model::timeline::LaneKey> stack_;
  std::size_t newest_ = 0;  // where the newest added clip stands
};

// The first and last stops are repeated as the plain two-colour ends. An empty list gives black at
// both ends instead of reading from an empty vector.
json gradient(const char* kind, double angle, std::vector<std::pair<double, std::string>> stops) {
  json list = json::array();
  for (const auto& [at, color] : stops) list.push_back(json{{"at", at}, {"color", color}});
  return json{{"kind", kind},
              {"from", stops.empty() ? "#000000" : stops.front().second},
              {"to", stops.empty() ? "#000000" : stops.back().second},
              {"angle", angle},
              {"stops", std::move(list)}};
}

std::string number(double v) { return fmt::format("{}", v); }

// The ticket's outline in a w × h box: a rounded rectangle with half-round notches in the top and
// bottom edges at the stub line x = k. The rounds are written as cubic curves (each quarter
// circle by its usual 0.5523 handles): the shape renderer draws an elliptical arc as a straight
// line, which would cut the corners and leave the notches out.
std::string ticket_path(double w, double h, double r, double n, double k) {
  constexpr double c = 0.5522847498;
  // Runs clockwise from the end of the top left corner, and each curve starts where the line
  // before it stopped. With k = 100 and n = 10 the top notch goes from (90, 0) down to (100, 10)
  // and up to (110, 0).
  std::string d = "M" + number(r) + " 0 H" + number(k - n);
  const auto curve = [&d](double x1, double y1, double x2, double y2, double x, double y) {
    d += " C" + number(x1) + " " + number(y1) + " " + number(x2) + " " + number(y2) + " " +
         number(x) + " " + number(y);
  };
  curve(k - n, c * n, k - c * n, n, k, n);  // the top notch
  curve(k + c * n, n, k + n, c * n, k + n, 0);
  d += " H" + number(w - r);
  curve(w - r + c * r, 0, w, r - c * r, w, r);
  d += " V" + number(h - r);
  curve(w, h - r + c * r, w - r + c * r, h, w - r, h);
  d += " H" + number(k + n);
  // The bottom edge is walked from right to left, so this notch enters at k + n and leaves at k -
  // n, with its deepest point n above the edge.
  curve(k + n, h - c * n, k + c * n, h - n, k, h - n);  // the bottom notch
  curve(k - c * n, h - n, k - n, h - c * n, k - n, h);
  d += " H" + number(r);
  curve(r - c * r, h, 0, h - r + c * r, 0, h - r);
  d += " V" + number(r);
  curve(0, r - c * r, r - c * r, 0, r, 0);
  return d + " Z";
}

using Step = std::expected<void, std::string>;

Step draw_glow(CardBuilder& b, const Frame& f, PassPalette palette) {
  // The glow is an ellipse 1.4 times as wide and 1.9 times as high as the card, centred on it, and
  // its colour runs out to nothing at the rim. On the light palette the middle is weaker, about
  // 0.30 opaque instead of 0.40.
  const char* inner = palette == PassPalette::daylight_halo ? "#EC48994D" : "#EC489966";
  return b.shape(f, -0.2 * f.w, -0.45 * f.h, 1.4 * f.w, 1.9 * f.h,
                 json{{"shape", "ellipse"},
                      {"gradient", gradient("radial", 0,
                                            {{0, inner}, {0.55, "#EC489922"}, {1, "#EC489900"}})}});
}

// The card's bottom line: the name with the member text after it, shrunk and then shortened
// until both fit; the member text alone without a name.
Step draw_bottom_line(CardBuilder& b, const Frame& f, const PassText& text, double s, double k) {
  // The line starts 24 s in from the left and must stop 18 s before the stub line, which leaves k
  // - 42 s.
  const double a = k - 42 * s;
  const std::optional<std::string> name = text.name ? clean_name(*text.name) : std::nullopt;
  if (!name) {
    TextStyle member{text.member, "Inter", "#FFFFFFD9", 13 * s, 0, 1.2, 500};
    auto drawn = b.text(fit_to_width(member, a), f, Align::left, 24 * s, f.h - 22 * s);
    if (!drawn) return std::unexpected(drawn.error());
    return {};
  }
  TextStyle who{*name, "Inter", "#FFFFFF", 13 * s, 0, 1.2, 600};
  TextStyle member{text.member, "Inter", "#FFFFFFB3", 11 * s, 0, 1.2, 500};
  const auto fits = [&] { return measured_width(who) + 10 * s + measured_width(member) <= a; };
  // Five steps of 5 % take the name from 13 s down to about 10 s at the least. The member text
  // follows at 11/13 of it so the two keep their proportion.
  for (int step = 0; step < 5 && !fits(); ++step) {
    who.size *= 0.95;
    member.size = who.size * 11 / 13;
  }
  // Each pass drops two characters: a 10-character name becomes 7 and an ellipsis, then 5 and one,
  // then 3 and one. It stops below five characters even if the line is still too long, so the loop
  // can't run forever.
  while (!fits()) {
    const std::size_t c = qm_core::text::utf8::char_count(who.text);
    if (c < 5) break;
    std::string_view base = who.text;
    // Takes off the ellipsis of the pass before, otherwise the name would end in two.
    if (base.ends_with("…")) base.remove_suffix(std::string_view("…").size());
    who.text = shorten_chars(base, c - 2);
  }
  auto drawn = b.text(who, f, Align::left, 24 * s, f.h - 22 * s);
  if (!drawn) return std::unexpected(drawn.error());
  const double name_width = *drawn;
  // The member text gets what the name left over. The floor of 10 s keeps the limit above 0 when
  // the shortest name still fills the line.
  auto after = b.text(fit_to_width(member, std::max(a - name_width - 10 * s, 10 * s)), f,
                      Align::left, 24 * s + name_width + 10 * s, f.h - 22 * s);
  if (!after) return std::unexpected(after.error());
  return {};
}

// The stub's stack, centred: edition label, edition, a rule, date, admit line.
Step draw_stub(CardBuilder& b, const Frame& f, const PassText& text, double s, double k) {
  // s is the card's scale and k the stub line. At s = 1 the stub is 145.6 px wide, its middle lies
  // at x 447.2, and texts may be 123.6 px wide, 11 px clear on each side.
  const double cx = k + (f.w - k) / 2, room = f.w - k - 22 * s;
  const TextStyle A =
      fit_to_width({text.edition_label, "Inter", "#FFFFFF99", 9 * s, 0.2, 1.2, 600}, room);
  const TextStyle B =
      fit_to_width({text.edition, "JetBrains Mono", "#FFFFFF", 17 * s, 0, 1.2, 600}, room);
  const TextStyle C =
      fit_to_width({text.date, "JetBrains Mono", "#FFFFFFCC", 11 * s, 0, 1.2, 500}, room);
  const TextStyle D = fit_to_width({text.admit, "Inter", "#FFFFFF99", 8 * s, 0.12, 1.2, 600}, room);
  // Capitals and digits are taken to be 0.727 of the size high. The baselines ya to yd add these
  // heights and the gaps between the rows, counted from the top of the first row.
  const auto cap = [](const TextStyle& t) { return 0.727 * t.size; };
  const double ya = cap(A), yb = ya + 9 * s + cap(B), yc = yb + 15 * s + cap(C),
               yd = yc + 8 * s + cap(D);
  // yd is thus the height of the whole stack. At s = 1 with nothing shrunk it is about 64.7, which
  // on a card 239.2 high puts the top at about 87.2.
  const double top = f.h / 2 - yd / 2;
  for (const auto& [style, y] :
       {std::pair{&A, ya}, std::pair{&B, yb}, std::pair{&C, yc}, std::pair{&D, yd}})
    if (auto drawn = b.text(*style, f, Align::center, cx, top + y); !drawn)
      return std::unexpected(drawn.error());
  // The rule lies 8 s below the edition's baseline, inside the 15 s gap left for it above the
  // date, and is never thinner than a pixel.
  const double rule = std::min(60 * s, room);
  return b.shape(f, cx - rule / 2, top + yb + 8 * s, rule, std::max(s, 1.0),
                 json{{"shape", "rectangle"}, {"fill", "#FFFFFF59"}});
}

// The card face in its frame: body, foil, border, perforation, mark, brand, label, bottom
// line and stub.
Step draw_card(CardBuilder& b, const Frame& f, std::uint32_t seed, PassPalette palette,
               const PassText& text, bool glow) {
  // The card is designed 520 wide and each measure on it is multiplied by s, so square, at 880,
  // has s of about 1.69. k is where the stub begins, 72 % of the width along.
  const double s = f.w / 520, k = 0.72 * f.w, r = 18 * s;
  const std::string outline = ticket_path(f.w, f.h, r, 14 * s, k);
  const json box = json::array({0, 0, f.w, f.h});
  // Elements stack in the order they are added: glow, body, foil, border, perforation, mark and
  // then the words. Moving a step changes what covers what.
  if (glow)
    if (auto g = draw_glow(b, f, palette); !g) return g;
  json body{{"shape", "path"},
            {"path", outline},
            {"view_box", box},
            {"corner_radius", r},
            {"gradient",
             gradient("linear", 90, {{0, "#0B0B14A6"}, {0.55, "#08080DC4"}, {1, "#050508E0"}})}};
  if (auto done = b.shape(f, 0, 0, f.w, f.h, body); !done) return done;
  // Goes with the glow because the card picture has nothing behind it to blur. It acts on the
  // newest clip, so it has to stay between the body and the foil.
  if (glow) b.blur_behind_last(22 * s);
  // The seed's last two digits slide the foil along its gradient, from -0.12 for 0 through none
  // for 50 to just under +0.12 for 99. With seed 0 the pink stop moves from 0.36 to 0.24.
  const double d = static_cast<double>(seed % 100) / 100 * 0.24 - 0.12;
  const auto at = [d](double p) { return std::clamp(d + p, 0.0, 1.0); };
  const json foil{{"shape", "path"},
                  {"path", outline},
                  {"view_box", box},
                  {"gradient", gradient("linear", 32,
                                        {{0, "#EC489900"},
                                         {at(0.22), "#EC489900"},
                                         {at(0.36), "#EC4899"},
                                         {at(0.46), "#7C3AED"},
                                         {at(0.56), "#22D3EE"},
                                         {at(0.66), "#FBBF24"},
                                         {at(0.80), "#FBBF2400"},
                                         {1, "#FBBF2400"}})}};
  // Screen blending can only lighten, so the foil shines over the dark body without hiding it.
  if (auto done = b.shape(f, 0, 0, f.w, f.h, foil, json{{"blend", "screen"}, {"opacity", 0.42}});
      !done)
    return done;
  const json border{{"shape", "path"},
                    {"path", outline},
                    {"view_box", box},
                    {"fill", ""},
                    {"stroke", "#FFFFFF47"},
                    {"stroke_width", std::max(s, 1.0)},
                    {"stroke_style", json{{"cap", "butt"}}}};
  if (auto done = b.shape(f, 0, 0, f.w, f.h, border); !done) return done;
  // Dash lengths are whole project units, and at least 1 so that none rounds away to nothing. On
  // square, where a unit is a pixel, the pattern of 3 s and 5 s becomes 5 and 8.
  const auto dash = [&](double v) {
    return static_cast<std::uint16_t>(std::clamp<double>(std::round(v / b.unit()), 1, 65535));
  };
  // A vertical line in the middle of a 100 × 100 box, stretched into a strip 4 s wide around the
  // stub line. It stops 21 s from each edge, 7 s clear of the notches' depth of 14 s.
  const json perforation{
      {"shape", "path"},
      {"path", "M50 0 V100"},
      {"view_box", json::array({0, 0, 100, 100})},
      {"fill", ""},
      {"stroke", "#FFFFFF66"},
      {"stroke_width", std::max(1.2 * s, 1.0)},
      {"stroke_style", json{{"cap", "round"}, {"dash", json::array({dash(3 * s), dash(5 * s)})}}}};
  if (auto done = b.shape(f, k - 2 * s, 21 * s, 4 * s, f.h - 42 * s, perforation); !done)
    return done;
  b.image(b.mark(), f, 24 * s, 22 * s, 28 * s, 28 * s, true);
  // The brand starts at 62 s, to the right of the mark, and stops 18 s before the stub line.
  const TextStyle brand =
      fit_to_width({text.brand, "Inter", "#FFFFFF", 15 * s, 0, 1.2, 600}, k - 80 * s);
  // 36 s is the middle of the mark, which is 28 s high from 22 s down. Lowering the baseline by
  // 0.364 of the final size keeps the words centred on it even when they were shrunk.
  if (auto done = b.text(brand, f, Align::left, 62 * s, 36 * s + 0.364 * brand.size); !done)
    return std::unexpected(done.error());
  // The large label ends at a baseline 46 s above the card's bottom, which leaves the line at 22 s
  // free for the name.
  const TextStyle label =
      fit_to_width({text.kiv, "Inter", "#FFFFFF", 112 * s, -0.03, 1.0, 900}, k - 42 * s);
  if (auto done = b.text(label, f, Align::left, 22 * s, f.h - 46 * s); !done)
    return std::unexpected(done.error());
  if (auto done = draw_bottom_line(b, f, text, s, k); !done) return done;
  return draw_stub(b, f, text, s, k);
}

// Three pills, one per tag, shrunk together until the row fits; the row's height.
Step tag_chips(CardBuilder& b, const PassText& text, const InkSet& ink, double x, double top,
               double max_width, double t, bool centred) {
  // A pill is its text plus 0.8 of the size on each side. The widths are measured anew for each
  // size.
  const auto widths = [&](double size) {
    const std::vector<float> pills =
        pill_widths(text.tags, static_cast<float>(size), static_cast<float>(0.8 * size));
    return std::array<double, 3>{pills[0], pills[1], pills[2]};
  };
  double chip_h = 2.2 * t;
  auto w = widths(t);
  // The last t stands for the two gaps of half a size between the three pills.
  double total = w[0] + w[1] + w[2] + t;
  // Size and pill height shrink by the same factor: a row of 1000 px against a limit of 936 takes
  // size 24 to about 22.4. Below size 8 it stops trying, even if the row is still too wide.
  while (total > max_width && t >= 8) {
    const double k = max_width / total * 0.995;
    t *= k;
    chip_h *= k;
    w = widths(t);
    total = w[0] + w[1] + w[2] + t;
  }
  // When centred, x came in as the row's middle. This must wait until the final width is known.
  if (centred) x -= total / 2;
  const Frame canvas = b.canvas();
  for (std::size_t i = 0; i < 3; ++i) {
    // A radius of half the height rounds the ends fully.
    const json pill{{"shape", "rectangle"},
                    {"fill", ink.chip_fill},
                    {"corner_radius", chip_h / 2},
                    {"stroke", ink.chip_border},
                    {"stroke_width", 1.5 * std::max(b.unit(), 0.67)},
                    {"stroke_style", json{{"cap", "butt"}}}};
    if (auto done = b.shape(canvas, x, top, w[i], chip_h, pill); !done) return done;
    if (auto done = b.text({text.tags[i], "Inter", ink.primary, t, 0, 1.2, 500}, canvas,
                           Align::center, x + w[i] / 2, top + chip_h / 2 + 0.364 * t);
        !done)
      return std::unexpected(done.error());
    x += w[i] + 0.5 * t;
  }
  return {};
}

Step square_extras(CardBuilder& b, const Frame& f, const PassText& text, const InkSet& ink) {
  const double W = b.width(), H = b.height();
  const Frame canvas = b.canvas();
  // Fitted first because the words on the left get what it leaves: W - 240 is the 136 before them,
  // the 72 margin on the right and 32 between the two.
  const TextStyle edition =
      fit_to_width({text.edition, "JetBrains Mono", ink.tertiary, 26, 0, 1.2, 500}, 260);
  const double we = measured_width(edition);
  const TextStyle made =
      fit_to_width({text.made_with, "Inter", ink.primary, 30, 0, 1.2, 600}, W - we - 240);
  b.image(b.mark(), canvas, 72, 72, 48, 48, true);
  for (auto drawn : {b.text(made, canvas, Align::left, 136, 96 + 0.364 * made.size),
                     b.text(edition, canvas, Align::right, W - 72, 105.464)})
    if (!drawn) return std::unexpected(drawn.error());
  if (auto chips = tag_chips(b, text, ink, 72, H - 124, W - 144, 24, false); !chips) return chips;
  const TextStyle url = fit_to_width({text.url, "Inter", ink.secondary, 26, 0, 1.2, 600}, 320);
  const double wu = measured_width(url);
  if (auto drawn = b.text(url, canvas, Align::right, W - 72, H - 215); !drawn)
    return std::unexpected(drawn.error());
  // The headline and the address share the baseline at H - 215, so the headline's width stops 32
  // px short of the address.
  TextStyle headline =
      fit_to_width({text.headline, "Inter", ink.primary, 76, -0.02, 1.05, 700}, W - 144 - wu - 32);
  const auto n = static_cast<double>(line_count(headline.text));
  // space is the height from 24 px below the turned card down to the baseline, and k the text's
  // height per pixel of size. For square that is about 93.7 px: one line may go up to size 128.9,
  // so 76 stands, while two lines would be cut to about 52.7.
  const double space = H - 215 - (rotated_bottom(f) + 24), k = (n - 1) * 1.05 + 0.727;
  if (headline.size > space / k) headline.size = std::max(space / k, 12.0);
  if (auto drawn =
          b.text(headline, canvas, Align::left, 72, H - 215 - (n - 1) * 1.05 * headline.size);
      !drawn)
    return std::unexpected(drawn.error());
  return {};
}

Step wide_extras(CardBuilder& b, const Frame& f, const PassText& text, const InkSet& ink) {
  // c is the width of the text column, from x 64 to 20 px short of the turned card's leftmost
  // point: about 455 px.
  const double H = b.height(), c = rotated_left(f) - 20 - 64;
  const Frame canvas = b.canvas();
  const TextStyle headline =
      fit_to_width({text.headline, "Inter", ink.primary, 64, -0.02, 1.06, 700}, c);
  const auto n = static_cast<double>(line_count(headline.text));
  const double hs = headline.size;
  // The mark's 28 px and the gap of 9.333 px after it come off the column, which is also why the
  // words start at 101.333.
  const TextStyle made =
      fit_to_width({text.made_with, "Inter", ink.primary, 20, 0, 1.2, 600}, c - 28 - 9.333);
  // The fixed 203.08 is the sum of the steps below: 54 down to the headline, 44.54 to the first
  // tag and 104.54 to the address. Changing one of them without the total puts the block off
  // centre. A single line at size 64 gives about 249.6 in all and a top near 190.2.
  const double block = (0.727 + (n - 1) * 1.06) * hs + 203.08, top = (H - block) / 2;
  b.image(b.mark(), canvas, 64, top, 28, 28, true);
  if (auto drawn = b.text(made, canvas, Align::left, 101.333, top + 14 + 0.364 * made.size); !drawn)
    return std::unexpected(drawn.error());
  const double first = top + 54 + 0.727 * hs, last = first + (n - 1) * 1.06 * hs;
  if (auto drawn = b.text(headline, canvas, Align::left, 64, first); !drawn)
    return std::unexpected(drawn.error());
  for (std::size_t i = 0; i < 3; ++i) {
    const TextStyle tag = fit_to_width({text.tags[i], "Inter", ink.secondary, 20, 0, 1.2, 500}, c);
    if (auto drawn =
            b.text(tag, canvas, Align::left, 64, last + 44.54 + 34.0 * static_cast<double>(i));
        !drawn)
      return std::unexpected(drawn.error());
  }
  const TextStyle url = fit_to_width({text.url, "Inter", ink.tertiary, 20, 0, 1.2, 600}, c);
  if (auto drawn = b.text(url, canvas, Align::left, 64, last + 44.54 + 104.54); !drawn)
    return std::unexpected(drawn.error());
  return {};
}

Step story_extras(CardBuilder& b, const Frame& f, const PassText& text, const InkSet& ink) {
  const double W = b.width(), H = b.height();
  const Frame canvas = b.canvas();
  const TextStyle made =
      fit_to_width({text.made_with, "Inter", ink.primary, 34, 0, 1.2, 600}, W - 213.333);
  // The mark, its gap and the words are centred as one row. With words 300 px wide the row is
  // 369.333, so it begins near x 355.3.
  const double m = measured_width(made), x0 = W / 2 - (m + 69.333) / 2;
  b.image(b.mark(), canvas, x0, 111, 52, 52, true);
  if (auto drawn = b.text(made, canvas, Align::left, x0 + 69.333, 137 + 0.364 * made.size); !drawn)
    return std::unexpected(drawn.error());
  TextStyle headline =
      fit_to_width({text.headline, "Inter", ink.primary, 96, -0.02, 1.05, 700}, W - 144);
  const auto n = static_cast<double>(line_count(headline.text));
  // For story the card ends at y 1440, so above is 1496 and 352 px remain down to the 72 px
  // margin. per is the headline's height per pixel of its size.
  const double above = rotated_bottom(f) + 56, space = H - 72 - above, per = 0.727 + (n - 1) * 1.05;
  // 215.81 is the part that doesn't scale: 52 from the headline to the chips and 163.81 on to the
  // address. One line at size 96 makes the block about 285.6, which fits.
  double block = per * headline.size + 215.81;
  if (block > space) {
    // Only the headline gives way, down to size 12 at the least. Two lines would be cut to about
    // 76.6.
    headline.size = std::max((space - 215.81) / per, 12.0);
    block = per * headline.size + 215.81;
  }
  // The spare room is split evenly above and below the block: about 33 px each for one line, which
  // puts the first baseline near y 1599.
  const double first = above + (space - block) / 2 + 0.727 * headline.size;
  const double last = first + (n - 1) * 1.05 * headline.size;
  if (auto drawn = b.text(headline, canvas, Align::center, W / 2, first); !drawn)
    return std::unexpected(drawn.error());
  const double chips_top = last + 52;
  if (auto chips = tag_chips(b, text, ink, W / 2, chips_top, W - 144, 28, true); !chips)
    return chips;
  const TextStyle url = fit_to_width({text.url, "Inter", ink.tertiary, 30, 0, 1.2, 600}, W - 144);
  if (auto drawn = b.text(url, canvas, Align::center, W / 2, chips_top + 163.81); !drawn)
    return std::unexpected(drawn.error());
  return {};
}

Step format_extras(CardBuilder& b, PassFormat format, const Frame& f, const PassText& text,
                   PassPalette palette) {
  const InkSet ink = ink_set(palette);
  switch (format) {
    case PassFormat::square:
      return square_extras(b, f, text, ink);
    case PassFormat::wide:
      return wide_extras(b, f, text, ink);
    case PassFormat::story:
      return story_extras(b, f, text, ink);
    // Stage, panel, paywall and cover get nothing around the card. Mini doesn't come this far,
    // since its callers return once the badge is drawn.
    default:
      return {};
  }
}

// The mini badge: a dark sweep over the whole canvas and a screen-blended foil band.
Step draw_mini(CardBuilder& b, std::uint32_t seed) {
  const Frame canvas = b.canvas();
  const json dark{
      {"shape", "rectangle"},
      {"gradient",
       gradient("linear", 90, {{0, "#0B0B148C"}, {0.55, "#08080DAA"}, {1, "#050508CC"}})}};
  if (auto done = b.shape(canvas, 0, 0, b.width(), b.height(), dark); !done) return done;
  // The same slide by seed as on the card, but shorter: from -0.08 to just under +0.08.
  const double d = static_cast<double>(seed % 100) / 100 * 0.16 - 0.08;
  const auto at = [d](double p) { return std::clamp(d + p, 0.0, 1.0); };
  const json band{{"shape", "rectangle"},
                  {"gradient", gradient("linear", 38,
                                        {{0, "#EC489900"},
                                         {at(0.16), "#EC489900"},
                                         {at(0.34), "#FF59B2"},
                                         {at(0.47), "#8C73FF"},
                                         {at(0.58), "#4DE5FF"},
                                         {at(0.69), "#FFD973"},
                                         {at(0.84), "#FFD97300"},
                                         {1, "#FFD97300"}})}};
  return b.shape(canvas, 0, 0, b.width(), b.height(), band,
                 json{{"blend", "screen"}, {"opacity", 0.62}});
}

// The card picture's pixels, twice the design width and the card's 0.46 proportion rounded down
// from 478.4.
constexpr std::uint32_t kCardWidth = 1040, kCardHeight = 478;

// Maps a phase of 0 to 1 onto the loop: 0.5 gives 3,000,000. Values outside are clamped and a NaN
// counts as 0. The remainder turns phase 1 into time 0, because the end of the loop is its
// beginning and no clip covers the moment after it.
std::int64_t still_time(float phase) {
  const double p = std::isnan(phase) ? 0.0 : std::clamp(static_cast<double>(phase), 0.0, 1.0);
  return static_cast<std::int64_t>(std::llround(p * kLoop)) % kLoop;
}

std::expected<std::vector<std::uint8_t>, std::string> render_png(const Project& project,
                                                                 std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 std::int64_t at,
                                                                 bool see_through) {
  auto renderer = qm_engine::export_::FrameRenderer::create(width, height);
  if (!renderer) return std::unexpected(qm_engine::export_::to_text(renderer.error()));
  // Has to be set before the frame is drawn; it is what gives the card picture see-through
  // surroundings.
  if (see_through) renderer->set_background_left_out(true);
  auto png = renderer->render_png(project, at);
  if (!png) return std::unexpected(qm_engine::export_::to_text(png.error()));
  return std::move(*png);
}

std::expected<void, std::string> export_loop(const Project& project, PassFormat format,
                                             const fs::path& output,
                                             const qm_engine::export_::ExportControl& control) {
  const auto [width, height] = format_size(format);
  namespace engine = qm_engine::export_;
  engine::ExportSettings settings;
  settings.path = qm_core::text::utf8::path_text(output);
  settings.width = width;
  settings.height = height;
  settings.fps = 30;
  settings.constant_quality = false;
  // 12 million at 1920 × 1080, scaled by the pixel count to the power 0.85, so smaller pictures
  // keep more bits per pixel. Square has 0.5625 of those pixels and gets about 7.36 million.
  settings.bitrate = static_cast<std::uint64_t>(
      std::floor(12000000.0 * std::pow(static_cast<double>(width) * height / 2073600.0, 0.85)));
  engine::ProjectFrames frames(project);
  auto outcome = engine::export_project(frames, nullptr, settings, kLoop, control);
  if (!outcome) return std::unexpected(engine::fmt_error(outcome.error()));
  return {};
}

// A format's project begun: the mark media, and for mini its badge, which is all it shows (no
// frame then).
std::expected<std::optional<Frame>, std::string> begin_format(CardBuilder& b, PassFormat format,
                                                              const PassLook& look,
                                                              const fs::path& icon) {
  // The measurer comes before anything is drawn because texts are measured while the card is
  // built, and the mark before the first function that places it.
  qm_engine::text::ensure_text_measurer();
  b.add_mark(icon);
  const auto frame = card_frame(format);
  // The result has two layers: an error if drawing failed, else a frame or, for mini, none.
  // Callers must test both before they use the frame.
  if (!frame)
    if (auto badge = draw_mini(b, look.seed); !badge) return std::unexpected(badge.error());
  return frame;
}

}  // namespace

Project base_project(PassFormat format, const PassLook& look) {
  const auto [width, height] = format_size(format);
  // The palette's backdrop and no clips at all.
  return CardBuilder(width, height, look).project();
}

std::expected<Project, std::string> format_project(PassFormat format, const PassLook& look,
                                                   const PassText& text, const fs::path& icon) {
  const auto [width, height] = format_size(format);
  CardBuilder b(width, height, look);
  const auto frame = begin_format(b, format, look, icon);
  if (!frame) return std::unexpected(frame.error());
  if (!*frame) return b.project();
  // The words go in before the card, so the card and its glow lie above them where they meet.
  if (auto extras = format_extras(b, format, **frame, text, look.palette); !extras)
    return std::unexpected(extras.error());
  if (auto drawn = draw_card(b, **frame, look.seed, look.palette, text, true); !drawn)
    return std::unexpected(drawn.error());
  return b.project();
}

std::expected<Project, std::string> card_still_project(const PassLook& look, const PassText& text,
                                                       const fs::path& icon) {
  qm_engine::text::ensure_text_measurer();
  CardBuilder b(kCardWidth, kCardHeight, look, true);
  b.add_mark(icon);
  if (auto drawn =
          draw_card(b, Frame{520, 239, 1040, 478, 0}, look.seed, look.palette, text, false);
      !drawn)
    return std::unexpected(drawn.error());
  return b.project();
}

std::expected<Project, std::string> card_project(PassFormat format, const PassLook& look,
                                                 const PassText& text, const fs::path& icon,
                                                 const fs::path& card_picture) {
  const auto [width, height] = format_size(format);
  CardBuilder b(width, height, look);
  const auto begun = begin_format(b, format, look, icon);
  if (!begun) return std::unexpected(begun.error());
  if (!*begun) return b.project();
  const Frame& frame = **begun;
  // The flat card as one picture, so the whole face can swing as a single clip instead of a dozen
  // separate ones.
  const qm_core::MediaId picture = b.add_picture(card_picture, kCardWidth, kCardHeight);
  if (auto extras = format_extras(b, format, frame, text, look.palette); !extras)
    return std::unexpected(extras.error());
  if (auto glow = draw_glow(b, frame, look.palette); !glow) return std::unexpected(glow.error());
  // Noted before the picture is added. image() appends at the end, so the glow keeps this index.
  const std::size_t glow_at = b.newest();
  b.image(picture, frame, 0, 0, frame.w, frame.h, false);
  Project p = b.project();
  // Both references point into p, so nothing may be added to its clips while they are in use.
  qm_core::model::clip::Clip& glow = p.timeline.clips.at(glow_at);
  qm_core::model::clip::Clip& c = p.timeline.clips.back();
  namespace anim = qm_core::model::animation;
  // Resting places are shares of the canvas, which is why the pixel distances below are divided by
  // width and height. The rotation is in degrees.
  const float gx0 = glow.transform.x, gy0 = glow.transform.y;
  const float y0 = c.transform.y, r0 = c.transform.rotation;
  for (int k = 0; k <= 24; ++k) {
    // Key 24 is key 0 again, so the loop closes exactly.
    const double u = (k % 24) / 24.0, wave = std::sin(2 * std::numbers::pi * u),
                 swing = std::cos(2 * std::numbers::pi * u);
    // Keys stand 0.25 s apart. At key 6, t is 1.5 s, wave is 1 and swing 0: the card is turned
    // 9.5° about Y, not tipped about X, 8 px lower and 1.2° further round.
    const qm_core::Time t{static_cast<std::int64_t>(std::llround(k / 24.0 * kLoop))};
    const auto key = [&](qm_core::model::clip::Clip& clip, anim::AnimProp prop, double value) {
      clip.keyframes.push_back(anim::Keyframe{prop, t, static_cast<float>(value),
                                              anim::Easing{anim::easing::Linear{}}, false});
    };
    // The glow moves against the card: it goes left while the card turns by a positive angle, and
    // up to 10 px along y on the other wave.
    key(glow, anim::AnimProp::X, gx0 - 14.0 / width * wave);
    key(glow, anim::AnimProp::Y, gy0 - 10.0 / height * swing);
    key(c, anim::AnimProp::RotateY, 9.5 * wave);
    // swing runs a quarter loop ahead of wave, so the card is tipped most when it is turned least
    // and its motion describes a circle rather than a straight to and fro.
    key(c, anim::AnimProp::RotateX, 6 * swing);
    key(c, anim::AnimProp::Y, y0 + 8.0 / height * wave);
    key(c, anim::AnimProp::Rotation, r0 + 1.2 * wave);
  }
  return p;
}

std::expected<std::vector<std::uint8_t>, std::string> format_png(PassFormat format,
                                                                 const PassLook& look,
                                                                 const PassText& text,
                                                                 const fs::path& icon) {
  const auto [width, height] = format_size(format);
  // Refused here, before a project is built or a renderer created.
  if (auto refused = check_still_request(icon, width, height)) return std::unexpected(*refused);
  auto project = format_project(format, look, text, icon);
  if (!project) return std::unexpected(project.error());
  return render_png(*project, width, height, still_time(look.phase), false);
}

std::expected<std::vector<std::uint8_t>, std::string> card_png(const PassLook& look,
                                                               const PassText& text,
                                                               const fs::path& icon) {
  if (auto refused = check_still_request(icon, kCardWidth, kCardHeight))
    return std::unexpected(*refused);
  auto project = card_still_project(look, text, icon);
  if (!project) return std::unexpected(project.error());
  return render_png(*project, kCardWidth, kCardHeight, still_time(look.phase), true);
}

std::expected<std::vector<std::uint8_t>, std::string> backdrop_png(PassFormat format,
                                                                   const PassLook& look) {
  const auto [width, height] = format_size(format);
  return render_png(base_project(format, look), width, height, still_time(look.phase), false);
}

std::expected<void, std::string> render_card_video(PassFormat format, const PassLook& look,
                                                   const PassText& text, const fs::path& icon,
                                                   const fs::path& output,
                                                   const qm_engine::export_::ExportControl& control,
                                                   bool keep_card_picture) {
  const auto [width, height] = format_size(format);
  if (auto refused = check_still_request(icon, width, height)) return std::unexpected(*refused);
  fs::path card = output;
  // Puts the card picture beside the video: "pass.mp4" gives "pass.card.png".
  card.replace_extension("card.png");
  // Removes the card picture on every way out, failures included, unless it is to be kept. It
  // lives until the export has returned, which matters because the project refers to the picture
  // by its path. The error_code form keeps the destructor from throwing.
  struct Remove {
    fs::path file;
    bool keep;
    ~Remove() {
      std::error_code ec;
      if (!keep) fs::remove(file, ec);
    }
  } remove_card{card, keep_card_picture};
  auto png = card_png(look, text, icon);
  if (!png) return std::unexpected(png.error());
  std::error_code ec;
  // A failure here isn't tested on its own: the write just below then fails and reports it.
  if (card.has_parent_path()) fs::create_directories(card.parent_path(), ec);
  if (auto written = write_file(
          card, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
      !written)
    return std::unexpected("writing pass card: " + written.error());
  const auto project = card_project(format, look, text, icon, card);
  if (!project) return std::unexpected(project.error());
  // The loop shows the card's picture, so the card's own texts and shapes are not drawn again for
  // each frame.
  return export_loop(*project, format, output, control);
}

std::expected<void, std::string> render_backdrop_video(
    PassFormat format, const PassLook& look, const fs::path& output,
    const qm_engine::export_::ExportControl& control) {
  return export_loop(base_project(format, look), format, output, control);
}

// ---- the tool ----

Answer render_tool(const json& args, const Places& places) {
  const std::string* format_text = tools::text_member(args, "format");
  // The tool offers the three shapes made to be shared whole.
  auto format = format_text ? format_named(*format_text) : std::nullopt;
  // Resetting the optional gives a known but not offered name, such as "mini", the same answer as
  // an unknown or absent one.
  if (format && *format != PassFormat::square && *format != PassFormat::wide &&
      *format != PassFormat::story)
    format.reset();
  if (!format) return std::unexpected(std::string("format must be square, wide or story"));
  const std::string* kind = tools::text_member(args, "kind");
  // Anything other than "video", including no kind at all, makes a picture.
  const bool video = kind && *kind == "video";
  const PassState state = load_state(places.data);
  const PassText text = card_text(state);
  auto icon = icon_path(places.cache);
  if (!icon) return std::unexpected(std::move(icon.error()));
  const std::string extension = video ? "mp4" : "png";
  const fs::path folder = places.home / (video ? "Videos/Quillmont" : "Pictures/Quillmont");
  const std::string* given = tools::text_member(args, "path");
  // The default name carries the edition number as it is, without the padding and the cap used on
  // the card.
  const std::string asked =
      given ? *given
            : fmt::format("Quillmont Kiv Pass {}.{}", edition_number(state.local_seed), extension);
  // The one extension that fits the kind, so a picture can't be asked for under a video's name.
  // The default name passes through the same check as a given path.
  const std::string_view allowed[] = {extension};
  auto out = safe_path::check(asked, allowed, folder, places.home);
  if (!out) return std::unexpected(std::move(out.error()));
  std::error_code ec;
  fs::create_directories(out->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // Starts after the icon and the folder are ready, so the reported time covers drawing and
  // writing. A steady clock isn't moved by changes to the system time.
  const auto started = std::chrono::steady_clock::now();
  if (video) {
    if (auto made = render_card_video(*format, state.look, text, *icon, *out); !made)
      return std::unexpected(std::move(made.error()));
  } else {
    auto png = format_png(*format, state.look, text, *icon);
    if (!png) return std::unexpected(std::move(png.error()));
    if (auto written = write_file(
            *out, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
        !written)
      return std::unexpected(std::move(written.error()));
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  return dispatch::json_text_result(json{{"path", qm_core::text::utf8::path_text(*out)},
                                         {"format", std::string(format_name(*format))},
                                         {"kind", video ? "video" : "image"},
                                         {"ms", static_cast<std::uint64_t>(ms.count())}});
}

// Widths come back in the order of the texts, with the padding counted on both sides. Font, weight
// 500 and line height 1.2 must stay equal to those tag_chips draws with, or the words would no
// longer sit properly in their pills.
std::vector<float> pill_widths(std::span<const std::string> texts, float size, float padding) {
  std::vector<float> widths;
  widths.reserve(texts.size());
  for (const std::string& text : texts) {
    qm_core::flex::measure::TextRun run;
    run.text = text;
    run.font = "Inter";
    run.size = size;
    run.weight = 500;
    run.line_height = 1.2f;
    widths.push_back(qm_core::flex::measure::measure_text(run, false, 0).width + 2 * padding);
  }
  return widths;
}

}  // namespace qm_mcp::kiv_pass
