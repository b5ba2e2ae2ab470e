// The module's entry: the two tool definitions, the routing of a call, the study's argument
// bounds, where a `source` text leads and the frame reader both tools take reference frames from.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/decode/video_decoder.hpp"
#include "tools/host/animation_video.hpp"
#include "tools/media/fetch_download.hpp"
#include "tools/reference/reference.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::reference {

using nlohmann::json;

namespace {

// Describes the two reference tools to the client, routes a call to the one named, and prepares
// what they work from. study_args turns loose JSON into bounded settings, resolve_source turns a
// link, media id or path into a local file, and frames_at decodes that file once to pick a frame
// for each wanted time. Failures travel back as text in the expected results. Nothing is stored
// between calls.
json typed(const char* type, const char* description = nullptr) {
  json p = json::object();
  p["type"] = type;
  if (description) p["description"] = description;
  return p;
}

// Only `source` is required, for both tools; every other property has to work when left out.
json object_schema(json properties) {
  json s = json::object();
  s["type"] = "object";
  s["properties"] = std::move(properties);
  s["required"] = json::array({"source"});
  return s;
}

// Unicode white space at either end, as UTF-8.
std::string_view trim_space(std::string_view s) {
  static constexpr std::string_view spaces[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                                "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                                "\u2029", "\u202f", "\u205f", "\u3000"};
  // Strips one end until neither an ASCII blank nor a listed sequence is left, so mixed runs go
  // too. The listed spaces take several bytes each and must be removed whole.
  const auto strip = [&](bool front) {
    for (;;) {
      if (s.empty()) return;
      const char c = front ? s.front() : s.back();
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        front ? s.remove_prefix(1) : s.remove_suffix(1);
        continue;
      }
      bool cut = false;
      for (std::string_view sp : spaces) {
        if (front ? s.starts_with(sp) : s.ends_with(sp)) {
          front ? s.remove_prefix(sp.size()) : s.remove_suffix(sp.size());
          cut = true;
          break;
        }
      }
      if (!cut) return;
    }
  };
  strip(true);
  strip(false);
  return s;
}

bool regular_file(const std::filesystem::path& p) {
  // With an error code the check does not throw on file system errors; a path that cannot be
  // examined simply counts as no file.
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && !ec;
}

double seconds_of(std::int64_t us, std::int64_t zero) {
  // The subtraction is done on integers, so a large start time costs no precision.
  return static_cast<double>(us - zero) / 1'000'000.0;
}

}  // namespace

std::optional<std::uint64_t> whole_number(const json& value) {
  // Tested first because an unsigned value may exceed the signed range. A float such as 12.0 is
  // not an integer to the JSON library and gives none.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// The ranges and defaults quoted in the study's texts, such as 4 to 30 key frames and 60 seconds,
// repeat limits set in study_args, so the two must change together.
std::vector<json> definitions() {
  json study_props = json::object();
  study_props["source"] = typed("string");
  study_props["from"] = typed("number", "Seconds into the reference (default 0).");
  study_props["to"] = typed("number", "Seconds into the reference (default from + 60).");
  study_props["frames"] = typed("integer", "Key frames to return, 4\u201330 (default 12).");
  study_props["shot_frames"] =
      typed("boolean",
            "Also a small picture from the middle of every shot, in `thumbs` (for a shot list; "
            "default false).");
  json compare_props = json::object();
  compare_props["source"] = typed("string");
  compare_props["samples"] = typed("integer");
  json times = typed("array");
  times["items"] = typed("number");
  compare_props["times"] = std::move(times);
  compare_props["offset"] = typed("number");
  compare_props["width"] = typed("integer", "Shown frames' width, default 480.");
  std::vector<json> out;
  out.push_back(tools::tool_entry(
      "reference_study",
      "Watches a reference video, GIF or picture and measures its motion, so you can rebuild "
      "it: cuts and shot lengths, each shot's camera move (scale, pan, rotation, as layer "
      "keyframes) with its measured speed curve as a cubic_bezier easing, impacts and the cut "
      "rhythm (BPM), and the palette; returns key frames to look at (shot starts and ends, the "
      "middle of each move, impacts). `source`: a file path, an https link straight to the file "
      "(.mp4, .mov, .webm, .gif; pages like YouTube don't work) or a media id in the project. Up "
      "to 60 s at a time (`from`/`to` in seconds pick the part). Call it before building "
      "anything from a reference video, then rebuild with keyframes, recipes and transitions, "
      "and check with reference_compare.",
      object_schema(std::move(study_props))));
  out.push_back(tools::tool_entry(
      "reference_compare",
      "Scores your project against the reference (same renderer as export) and shows where they "
      "differ most. `likeness` is SSIM on brightness (1 = identical; 0.95+ reads as the same "
      "video), `colour` how alike the colours are (SSIM can't see a wrong hue), both overall "
      "and for each sampled moment, plus the worst moment's two worst areas (top left \u2026 "
      "bottom right) and that moment's frames, the reference's then yours. Fix the worst area "
      "of the worst moment first, then compare again; stop when it reaches your target or stops "
      "rising. `samples`: moments to score (default 12, spread over both); `times`: project "
      "seconds to show side by side as well (at most 4); `offset`: seconds to add to get the "
      "reference's time (when your version starts later or earlier).",
      object_schema(std::move(compare_props))));
  return out;
}

// The names must match those in definitions. The downloader is passed in as a function pointer, so
// study and compare do not depend on a particular one.
std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "reference_study") return study(host, args, fetch::media_fetch_download);
  if (name == "reference_compare") return compare(host, args, fetch::media_fetch_download);
  return std::nullopt;
}

// Arguments that are missing or of the wrong type leave the default in place instead of failing
// the call.
StudyArgs study_args(const json& args) {
  StudyArgs a;
  const auto number = [&](const char* key) -> std::optional<double> {
    if (!args.is_object()) return std::nullopt;
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  a.from = std::max(number("from").value_or(0.0), 0.0);
  a.to = a.from + 60;
  // The span is capped at 60 seconds: from 10 and to 100 studies 10 to 70.
  if (const auto to = number("to")) a.to = std::min(*to, a.from + 60);
  if (args.is_object()) {
    // The count is clamped while still 64 bits wide, so a huge number becomes 30 instead of
    // wrapping when narrowed; 2 becomes 4.
    if (const auto it = args.find("frames"); it != args.end())
      if (const auto n = whole_number(*it))
        a.frames = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 4, 30));
    if (const auto it = args.find("shot_frames"); it != args.end() && it->is_boolean())
      a.shot_frames = it->get<bool>();
  }
  return a;
}

// Tries a link first, then a media id in the project, then a local path. White space around the
// text is ignored.
std::expected<std::string, std::string> resolve_source(ToolHost& host, std::string_view source,
                                                       Download download) {
  const std::string_view text = trim_space(source);
  if (text.starts_with("https://")) return download(text);
  if (text.starts_with("http://")) return std::unexpected("only https links can be fetched");
  // A media id first: the path check leaves an id as given, so it must never be read as a file
  // name in the working directory.
  auto found = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    for (const auto& m : d.project().media)
      if (m.id.to_string() == text) return json(m.path);
    // Null means the project was read but has no such id. A failure to reach the project leaves
    // found without a value, which is kept for the end of the method.
    return json(nullptr);
  });
  if (found && found->is_string()) {
    std::filesystem::path p = found->get<std::string>();
    // A relative media path is taken from the project's own location when it has one.
    if (p.is_relative()) {
      if (const auto package = host.project_path()) p = *package / p;
    }
    if (regular_file(p)) return p.string();
  }
  std::string_view path = text;
  if (path.starts_with("file://")) path.remove_prefix(7);
  if (regular_file(std::filesystem::path(std::string(path)))) return std::string(path);
  // The project's error is reported only after the path check, so a plain file still works when
  // the project cannot be read.
  if (!found) return std::unexpected(std::move(found.error()));
  return std::unexpected("no file, https link or project media called \"" + std::string(text) +
                         "\"");
}

std::expected<std::vector<DecodedFrame>, std::string> frames_at(const std::string& path,
                                                                std::span<const double> times) {
  using qm_engine::decode::VideoDecoder;
  // Has to succeed before the decoder opens the path; its error ends the call.
  if (auto made = animation_video::make_for_call(path); !made)
    return std::unexpected(std::move(made.error()));
  auto decoder = VideoDecoder::open(path, false);
  if (!decoder) return std::unexpected(decoder.error().text());
  std::vector<DecodedFrame> out;
  // Checked after the open, so an unreadable file is reported even when no times are wanted.
  if (times.empty()) return out;
  std::optional<DecodedFrame> previous;
  DecodedFrame current;
  std::optional<std::int64_t> zero;
  std::size_t next = 0;
  for (;;) {
    DecodedFrame frame;
    auto got = decoder->next_frame_into(frame);
    if (!got) return std::unexpected(got.error().text());
    if (!*got) break;
    // Times count from the first decoded frame, so a stream whose clock starts above zero still
    // begins at 0.
    if (!zero) zero = frame.time_us();
    // Keeps just the last two frames, moved rather than copied; current is refilled on the next
    // line.
    if (zero && !current.empty()) previous = std::move(current);
    current = std::move(frame);
    const double now = seconds_of(current.time_us(), *zero);
    // A loop, because several wanted times can fall before one frame. The wanted times must
    // ascend, as next never goes back. The extra microsecond absorbs rounding.
    while (next < times.size() && now + 0.000001 >= times[next]) {
      const double t = times[next];
      // Picks the nearer neighbour: with frames at 0.40 and 0.50 s, a wanted 0.43 is 0.03 from the
      // earlier and 0.07 from the later, so the earlier is taken. A tie goes to the later.
      const bool take_previous =
          previous && (now - t) > (t - seconds_of(previous->time_us(), *zero));
      // Copied, not moved, since the same frame may also answer the next wanted time.
      out.push_back(take_previous ? *previous : current);
      ++next;
    }
    // Stops as soon as the last time is served, leaving the rest of the video undecoded.
    if (next == times.size()) return out;
  }
  // Times past the end get the last frame. If nothing was decoded, the result is empty although
  // times were asked for, so its size may differ from theirs.
  if (!current.empty())
    while (out.size() < times.size()) out.push_back(current);
  return out;
}

}  // namespace qm_mcp::reference
