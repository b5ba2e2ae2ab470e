// Putting one clip's grade on others, writing it as a ".cube" file, and the scopes as numbers.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/core/logic/grade_bake.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/colour/colour.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::color {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::commands::CommandCall;

namespace {

// The label as a file name: whatever isn't a letter, a digit or a space becomes "-".
std::string file_stem(std::string_view title) {
  // Works on whole characters rather than bytes, so an accented letter survives in one piece. Each
  // refused character gives its own dash: "Day 1/2: warm" becomes "Day 1-2- warm".
  std::string out;
  for (char32_t c : text::chars(title)) {
    if (c == U' ' || text::is_alphabetic(c) || text::is_numeric(c))
      qm_core::text::utf8::append(out, c);
    else
      out += '-';
  }
  return text::trim(out);
}

// The title without control characters and double quotes.
std::string clean_title(std::string_view title) {
  // Goes byte by byte. The cast matters where char is signed: the bytes of a non-ASCII UTF-8
  // character would be negative there, fail the 0x20 test and be dropped.
  std::string out;
  for (char c : title)
    if (c != '"' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

// Seconds to two decimals, halves away from zero, from whole microseconds.
double two_decimals(std::int64_t us) {
  // Dividing by 10,000 gives hundredths of a second: 1,235,000 µs is 123.5, which rounds to 124
  // and comes back as 1.24.
  return std::round(static_cast<double>(us) / 10'000.0) / 100.0;
}

}  // namespace

// Reads the source clip's grade once, picks the clips to receive it and hands all the commands to
// one labelled step. The targets come from `scope` when that is a string, otherwise from the clips
// named in the arguments.
Answer grade_apply(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  const auto& clips = project->timeline.clips;
  auto source = clip_argument(clips, args, "from_clip_id");
  if (!source) return std::unexpected(std::move(source.error()));
  const ColorGrade grade = grade_or_neutral(**source);

  std::vector<ClipId> targets;
  const auto scope = args.find("scope");
  // An unknown scope string is refused rather than passed over, so a misspelt scope can't fall
  // through to the clip selection below.
  if (scope != args.end() && scope->is_string()) {
    const std::string& text = scope->get_ref<const std::string&>();
    if (text == "lane")
      targets = same_lane_clips(clips, **source);
    else if (text == "media")
      targets = same_media_clips(clips, **source);
    else
      return std::unexpected(fmt::format("scope is \"media\" or \"lane\", not \"{}\"", text));
  } else {
    targets = selected_clip_ids(clips, args);
    // The source may be among the named clips. Taking it out keeps it from being given its own
    // grade again and from being counted in the reply.
    std::erase(targets, (*source)->id);
  }
  // Checked before apply_step, so a call with nothing to change ends as a refusal and not as an
  // edit without commands.
  if (targets.empty())
    return std::unexpected(std::string("there are no other clips to put the grade on"));
  if (auto applied = apply_step(host, "Apply grade", grade_commands(targets, grade)); !applied)
    return std::unexpected(std::move(applied.error()));
  return dispatch::json_text_result(json{{"clips", targets.size()}});
}

// Bakes one clip's grade into a ".cube" file, at the given path once it has passed the check or
// else under the clip's label in the exports folder. The project is read but not changed.
Answer grade_export_lut(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  auto clip = clip_argument(project->timeline.clips, args, "clip_id");
  if (!clip) return std::unexpected(std::move(clip.error()));
  const ColorGrade grade = grade_or_neutral(**clip);
  // The trim only decides whether the label is blank. The label itself goes on untrimmed, and
  // file_stem trims it again for the file name.
  const std::string title = (*clip)->label && !text::trim(*(*clip)->label).empty()
                                ? *(*clip)->label
                                : std::string("Grade");
  const std::filesystem::path exports = grants::write_folder(host, "grade_export_lut", args);

  std::filesystem::path target;
  if (auto it = args.find("path"); it != args.end() && it->is_string()) {
    static constexpr std::string_view kCube[] = {"cube"};
    // A given path has to pass this check, against the "cube" ending and the exports folder,
    // before any folder is made. A refusal goes back as it is, with no fallback to the default
    // name.
    auto checked = safe_path::check(it->get_ref<const std::string&>(), kCube, exports);
    if (!checked) return std::unexpected(std::move(checked.error()));
    target = std::move(*checked);
  } else {
    // file_stem has already turned slashes and dots into dashes, so the label adds a single name
    // directly under exports and no further folders.
    target = exports / (file_stem(title) + ".cube");
  }
  std::error_code ec;
  // A folder that already exists is not an error for create_directories, so `ec` is set only when
  // one is really missing and can't be made.
  if (target.has_parent_path()) {
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  const PixelGrade prepared = prepare_with_lut(grade);
  // A ".cube" title stands in double quotes on one line, so clean_title takes out quotes and line
  // breaks before the label goes in.
  const std::string cube =
      qm_core::logic::grade_bake::cube_text(grade, prepared.prepared.lut, clean_title(title));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  out.write(cube.data(), static_cast<std::streamsize>(cube.size()));
  // Closing flushes what is still buffered, so a full disk may show only here. The stream is
  // tested again after it for that reason.
  out.close();
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return dispatch::json_text_result(json{{"path", target.string()}, {"size", 33}});
}

// Collects moments to measure, checks them against the timeline, then renders and measures each
// frame. Explicit times come first, then a spread over the clip, then a spread over the whole
// timeline.
Answer scope_read(ToolHost& host, const json& args) {
  auto project = open_project(host);
  if (!project) return std::unexpected(std::move(project.error()));
  const std::int64_t length = project->timeline.duration().us;

  std::optional<std::int64_t> samples;
  // A negative count leaves `samples` unset, so the defaults of 3 for a clip and 5 for the
  // timeline apply. Other counts are held to 2–12: 0 becomes 2 and 40 becomes 12.
  if (auto n = integer_of(args.contains("samples") ? &args["samples"] : nullptr); n && *n >= 0)
    samples = std::clamp<std::int64_t>(*n, 2, 12);

  std::vector<std::int64_t> moments;
  // Both lists are read and joined, with `times_us` ahead of `times`. Items that aren't usable
  // numbers are passed over without an error.
  if (auto it = args.find("times_us"); it != args.end() && it->is_array())
    for (const json& item : *it)
      if (auto t = integer_of(&item)) moments.push_back(*t);
  if (auto it = args.find("times"); it != args.end() && it->is_array())
    for (const json& item : *it)
      if (item.is_number()) {
        const double us = std::round(item.get<double>() * 1e6);
        // Converting NaN or a value beyond 64 bits to an integer is undefined in C++, so those
        // cases are settled first. NaN becomes 0, and a huge value becomes the nearest limit,
        // which the range check below then refuses.
        moments.push_back(std::isnan(us)                 ? 0
                          : us >= 9.2233720368547748e18  ? std::numeric_limits<std::int64_t>::max()
                          : us <= -9.2233720368547748e18 ? std::numeric_limits<std::int64_t>::min()
                                                         : static_cast<std::int64_t>(us));
      }
  const auto spread = [&](std::int64_t start, std::int64_t span, std::int64_t n) {
    const auto count = static_cast<std::size_t>(n);
    for (const std::int64_t t : sample_times(start, span, count, 0, count)) moments.push_back(t);
  };
  // Reached also when the lists were given but held nothing usable. Once one explicit time was
  // read, `clip_id` and `samples` no longer choose the moments.
  if (moments.empty()) {
    if (args.contains("clip_id")) {
      auto clip = clip_argument(project->timeline.clips, args, "clip_id");
      if (!clip) return std::unexpected(std::move(clip.error()));
      spread((*clip)->start.us, (*clip)->duration.us, samples.value_or(3));
    } else if (length > 0) {
      spread(0, length, samples.value_or(5));
    } else {
      return std::unexpected(std::string("the timeline is empty: there is no picture to measure"));
    }
  }
  // Every moment is checked before the first render, even those beyond the twelfth, so one bad
  // time refuses the whole call. A time equal to the length is still accepted.
  for (const std::int64_t t : moments)
    if (t < 0 || t > length)
      return std::unexpected(fmt::format(
          "{:.2f} s is outside the video, which is {:.1f} s long. `times` is in seconds, "
          "`times_us` in microseconds.",
          static_cast<double>(t) / 1e6, static_cast<double>(length) / 1e6));
  // The cut follows the order of collection, so with twelve or more `times_us` entries none of the
  // `times` entries are measured.
  if (moments.size() > 12) moments.resize(12);

  std::vector<TimedScope> measured;
  json frames = json::array();
  // A frame that can't be rendered or decoded ends the call with its error, and the frames
  // measured before it are not returned.
  for (const std::int64_t t : moments) {
    auto jpeg = host.render_frame(qm_core::Time{t}, 384);
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    auto picture = decode_picture(*jpeg);
    if (!picture) return std::unexpected(std::move(picture.error()));
    // Kept beyond this round because scope_issues judges the measured frames together after the
    // loop. The JSON record is taken from it before it is moved away.
    TimedScope frame{static_cast<double>(t) / 1e6,
                     scope_frame(picture->rgb, picture->width, picture->height)};
    json record = frame.scope.to_json_value();
    record["time_us"] = t;
    record["time"] = two_decimals(t);
    frames.push_back(std::move(record));
    measured.push_back(std::move(frame));
  }
  return dispatch::json_text_result(json{
      {"frames", std::move(frames)},
      {"issues", scope_issues(measured)},
      {"scale",
       "levels 0-100 (black to white); shares and clipping in percent of the frame's pixels"}});
}

}  // namespace qm_mcp::color
