// reference_compare: render the open project at evenly spread moments as export renders it,
// score each against the reference's frame at the matching time, and show the worst moment (and
// any asked for) side by side.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <compare>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/export/thumbnail.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/reference/likeness.hpp"
#include "tools/reference/reference.hpp"

namespace qm_mcp::reference {

using nlohmann::json;

namespace {

// Scoring uses this width whatever width the caller asks for; that one applies only to the
// pictures shown, so it can't change the scores.
constexpr std::uint32_t score_width = 640;
constexpr const char* no_score = "couldn't score: no frames from the reference or the project";

struct Rgb {
  std::vector<std::uint8_t> pixels;  // packed RGB
  std::uint32_t width = 0, height = 0;
};

// Reads a rendered picture (JPEG or PNG, told from its first bytes) as packed RGB.
std::optional<Rgb> decode_picture(const Picture& bytes) {
  // Together with the process id this gives each call its own file name, so calls on several
  // threads or in several processes don't overwrite each other's pictures.
  static std::atomic<std::uint64_t> counter{0};
  const bool png = bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
                   bytes[3] == 'G';
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) return std::nullopt;
  const auto path = dir / ("qm-reference-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + (png ? ".png" : ".jpg"));
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed write, on a full disk for instance, may leave part of a file behind, so it is
    // removed before giving up.
    if (!out) {
      std::filesystem::remove(path, ec);
      return std::nullopt;
    }
  }
  // The loader takes a path, which is why the bytes go through a temporary file. The file is
  // removed before the result is checked, so a failed load doesn't leave it behind.
  auto picture = qm_engine::sprite::load_picture(path.string(), 1u << 20);
  std::filesystem::remove(path, ec);
  if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
  Rgb rgb;
  rgb.width = picture->width;
  rgb.height = picture->height;
  const std::size_t n = std::size_t{rgb.width} * rgb.height;
  rgb.pixels.resize(n * 3);
  // Alpha is dropped over black, as a straight-alpha picture shows on an opaque frame.
  for (std::size_t i = 0; i < n; ++i) {
    // Adding 127 before the division rounds to the nearest value: 101 at alpha 128 gives 13055 /
    // 255 = 51, where plain division would give 50.
    const unsigned a = picture->pixels[i * 4 + 3];
    for (int c = 0; c < 3; ++c)
      rgb.pixels[i * 3 + c] =
          static_cast<std::uint8_t>((picture->pixels[i * 4 + c] * a + 127) / 255);
  }
  return rgb;
}

// Fractions of a microsecond are cut off. NaN and values outside the 64-bit range are handled
// first, because casting them to an integer is undefined.
std::int64_t micros(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double us = seconds * 1'000'000.0;
  if (us >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (us <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(us);
}

json rounded(double v, int decimals) {
  const double r = round_to(v, decimals);
  // JSON has no way to write NaN or infinity, so they become null.
  return std::isfinite(r) ? json(r) : json(nullptr);
}

std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

json image_block(std::span<const std::uint8_t> bytes) {
  json b = json::object();
  b["data"] = base64_encode(bytes);
  b["mimeType"] = "image/jpeg";
  b["type"] = "image";
  return b;
}

json text_block(std::string text) {
  json b = json::object();
  b["text"] = std::move(text);
  b["type"] = "text";
  return b;
}

}  // namespace

// Takes the latest end among all clips, in microseconds, so the order of the clips doesn't matter.
// An empty timeline gives 0.
Answer project_end(qm_core::edit::Document& d) {
  std::int64_t end = 0;
  for (const auto& c : d.project().timeline.clips) end = std::max(end, c.start.us + c.duration.us);
  return json(end);
}

// Reads the arguments, fetches the reference, picks the moments, scores each one, then builds the
// report and the pictures. A failure to get the source, the project, the reference frames or a
// render ends the whole call with that error; a render that can't be decoded only drops its moment
// from the scores.
Answer compare(ToolHost& host, const json& args, Download download) {
  const bool object = args.is_object();
  const auto find = [&](const char* key) -> const json* {
    if (!object) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
  };
  const json* source = find("source");
  if (!source || !source->is_string())
    return std::unexpected("source is required: the reference you studied");
  double offset = 0;
  if (const json* v = find("offset"); v && v->is_number()) offset = v->get<double>();
  // A width that whole_number doesn't accept keeps this default, while an accepted one is clamped:
  // 100 becomes 160.
  std::uint32_t width = 480;
  if (const json* v = find("width"))
    if (const auto n = whole_number(*v))
      width = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 160, 1280));
  std::vector<double> asked;
  if (const json* v = find("times"); v && v->is_array()) {
    for (const json& e : *v) {
      // The limit counts accepted times, so negative numbers and other values are skipped without
      // using up one of the four places.
      if (asked.size() == 4) break;
      if (e.is_number() && e.get<double>() >= 0) asked.push_back(e.get<double>());
    }
  }
  std::uint32_t samples = 12;
  if (const json* v = find("samples"))
    if (const auto n = whole_number(*v))
      samples = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 2, 30));

  auto path = resolve_source(host, source->get<std::string>(), download);
  if (!path) return std::unexpected(std::move(path.error()));

  auto end = host.with_project(project_end);
  if (!end) return std::unexpected(std::move(end.error()));
  double project_length = 0;
  // An unsigned value above the signed 64-bit maximum would change its meaning when read as
  // signed, so it is passed over and the length stays 0.
  if (end->is_number_integer() &&
      (end->is_number_unsigned() ? end->get<std::uint64_t>() <= std::uint64_t(INT64_MAX) : true))
    project_length = static_cast<double>(end->get<std::int64_t>()) / 1'000'000.0;

  // Moments are spread over the time both sides cover. A 20 s project against a 15 s reference
  // with an offset of 5 s gives 10 s. If the reference's length can't be read, the project's
  // length is used alone.
  double span = project_length;
  if (auto probe = qm_engine::probe::probe_media_streams(*path); probe && probe->duration_us) {
    const double reference_span = static_cast<double>(*probe->duration_us) / 1'000'000.0 - offset;
    if (!std::isnan(reference_span)) span = std::min(project_length, reference_span);
  }
  // An offset past the end of the reference makes the span negative; with 0, the spread moments
  // all fall on the start.
  if (span < 0) span = 0;

  std::vector<double> moments;
  // Takes the middle of equal slices, which keeps clear of the very first and last frames: 12
  // samples over 12 s give 0.5, 1.5 and so on up to 11.5.
  for (std::uint32_t i = 0; i < samples; ++i) moments.push_back((i + 0.5) * span / samples);
  moments.insert(moments.end(), asked.begin(), asked.end());
  // std::sort needs a consistent order, which plain < doesn't give when a NaN is present;
  // strong_order does.
  std::sort(moments.begin(), moments.end(),
            [](double x, double y) { return std::strong_order(x, y) < 0; });
  std::vector<double> kept;
  // Drops a moment less than a millisecond after the last one kept, such as an asked time that
  // falls on a sample. This relies on the sort above.
  for (double m : moments)
    if (kept.empty() || !(std::abs(m - kept.back()) < 0.001)) kept.push_back(m);
  moments = std::move(kept);

  std::vector<double> reference_times;
  // A negative offset can point before the reference starts; such moments use its first instant.
  // The times stay in ascending order, because the same offset is added to each.
  for (double m : moments) reference_times.push_back(std::max(m + offset, 0.0));
  auto frames = frames_at(*path, reference_times);
  if (!frames) return std::unexpected(std::move(frames.error()));
  if (moments.empty()) return std::unexpected(no_score);

  std::vector<MomentScore> scored;
  for (std::size_t i = 0; i < std::min(moments.size(), frames->size()); ++i) {
    auto jpeg = host.render_frame(qm_core::Time{micros(moments[i])}, score_width);
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    const auto picture = decode_picture(*jpeg);
    if (!picture) continue;
    // planes_from_rgb halves its picture, so the reference is reduced to the same half size and
    // both sets of planes line up pixel by pixel. A 640 x 360 render gives 320 x 180.
    const std::uint32_t W = picture->width / 2, H = picture->height / 2;
    const auto ours = likeness::planes_from_rgb(picture->pixels, picture->width, picture->height);
    const auto theirs = likeness::planes_from_nv12((*frames)[i], W, H);
    MomentScore m;
    m.at = moments[i];
    std::tie(m.likeness, m.areas) = likeness::luma_ssim(ours, theirs);
    m.colour = likeness::colour_likeness(ours, theirs);
    scored.push_back(m);
  }
  if (scored.empty()) return std::unexpected(no_score);

  double like_sum = 0, colour_sum = 0;
  for (const MomentScore& m : scored) {
    like_sum += m.likeness;
    colour_sum += m.colour;
  }
  const double n = static_cast<double>(scored.size());
  std::size_t worst = 0;
  for (std::size_t i = 1; i < scored.size(); ++i) {
    const double a = scored[i].likeness + (1 - scored[i].colour);
    const double b = scored[worst].likeness + (1 - scored[worst].colour);
    if (std::strong_order(a, b) < 0) worst = i;
  }
  const MomentScore& w = scored[worst];
  std::vector<AreaScore> areas;
  // Each score carries its area's index, because the sort below loses the position in the grid.
  // The lowest likeness comes first, and equal areas keep their grid order.
  for (std::size_t i = 0; i < 9; ++i) areas.push_back({i, w.areas[i]});
  std::stable_sort(areas.begin(), areas.end(), [](const AreaScore& x, const AreaScore& y) {
    return std::strong_order(x.likeness, y.likeness) < 0;
  });

  json report = json::object();
  report["likeness"] = rounded(like_sum / n, 3);
  report["colour"] = rounded(colour_sum / n, 3);
  report["moments"] = moment_rows(scored);
  json worst_row = json::object();
  worst_row["at"] = rounded(w.at, 2);
  worst_row["likeness"] = rounded(w.likeness, 3);
  worst_row["colour"] = rounded(w.colour, 3);
  worst_row["areas"] = worst_area_rows(areas, 2);
  report["worst"] = std::move(worst_row);
  report["note"] =
      "moments: [project seconds, likeness, colour]. Fix the worst area of the worst moment "
      "first (its frames are below), then compare again.";

  // The moments shown side by side.
  std::vector<double> shown{w.at};
  // An asked time within a millisecond of the moment already in the list would show the same pair
  // twice, so it is left out.
  for (double t : asked)
    if (std::abs(t - w.at) > 0.001) shown.push_back(t);
  std::vector<double> shown_reference;
  for (double t : shown) shown_reference.push_back(std::max(t + offset, 0.0));
  // The frames are fetched in ascending reference time but shown in the order of the list, so the
  // indices are sorted instead of the times. Shown times of 8, 2 and 5 with no offset give the
  // order 1, 2, 0, and the first frame fetched goes back to place 1.
  std::vector<std::size_t> order(shown.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return std::strong_order(shown_reference[x], shown_reference[y]) < 0;
  });
  const std::vector<double> ascending = values_at(order, shown_reference);
  auto shown_frames = frames_at(*path, ascending);
  if (!shown_frames) return std::unexpected(std::move(shown_frames.error()));
  // Points into shown_frames, which must stay alive and unchanged until the pictures are written.
  // An entry left null only means that its reference picture is omitted; the captions and the
  // project's render still appear.
  std::vector<const DecodedFrame*> frame_of(shown.size(), nullptr);
  for (std::size_t k = 0; k < order.size() && k < shown_frames->size(); ++k)
    frame_of[order[k]] = &(*shown_frames)[k];

  json content = json::array();
  content.push_back(text_block(dispatch::compact_json(report)));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    content.push_back(text_block("At " + two_decimals(shown[i]) + " s \u2014 the reference (its " +
                                 two_decimals(shown_reference[i]) + " s):"));
    if (frame_of[i]) {
      if (auto jpeg = qm_engine::thumbnail::frame_to_jpeg(*frame_of[i], width))
        content.push_back(image_block(*jpeg));
    }
    content.push_back(text_block("Yours:"));
    // Rendered again because the scoring pictures had a fixed width and weren't kept.
    auto ours = host.render_frame(qm_core::Time{micros(shown[i])}, width);
    if (!ours) return std::unexpected(std::move(ours.error()));
    content.push_back(image_block(*ours));
  }
  json answer = json::object();
  answer["content"] = std::move(content);
  return answer;
}

}  // namespace qm_mcp::reference
