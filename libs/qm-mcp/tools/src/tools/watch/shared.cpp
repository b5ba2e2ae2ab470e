// Steps the watch tools share: the project copy, time arguments and ranges, cuts, mix measures as
// JSON, the names of tracks and clips, and the report rows built from them.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/text/unbuilt_tools.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::watch {

using nlohmann::json;

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Adds without wrapping. Overflow needs both numbers to have the same sign, so the sign of b alone
// tells which limit to return: kMax + 1 stays kMax.
std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : kMin;
  return out;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> whole_us(const json& v) {
  // Must come before the integer test, which is also true for unsigned values; reading a number
  // above kMax as signed would wrap. Floating-point numbers get nothing, even 2.0.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMax)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// Rounds to the nearest µs, so 1.5 gives 1,500,000. NaN becomes 0 and values out of range stop at
// the limits, since casting them would be undefined. The upper literal rounds to 2^63 as a double,
// hence >= and not >.
std::int64_t seconds_to_us(double seconds) {
  const double us = seconds * 1e6;
  if (std::isnan(us)) return 0;
  if (us >= 9223372036854775807.0) return kMax;
  if (us <= -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(std::round(us));
}

std::string id_text(const Clip& clip) { return clip.id.to_string(); }

}  // namespace

// The path as text for a JSON report, or nothing if its bytes aren't valid UTF-8, which the JSON
// library refuses to write out by default.
std::optional<std::string> path_text(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!qm_core::text::utf8::valid(text)) return std::nullopt;
  return text;
}

// Names media_overview only when the catalogue offers it, so the advice doesn't point to a tool
// the caller can't use.
std::string media_not_found(std::string_view id) {
  const std::string_view listing = text::catalogue_offers(tool_names::media_overview)
                                       ? tool_names::media_overview
                                       : tool_names::project_get;
  return fmt::format("media {} not found: see {} for ids", id, listing);
}

// Copies the project inside the host's callback, so the long renders and measures that follow
// don't hold on to the open document. The null answer carries nothing; the result is `copy`. If
// the callback didn't run and the host gave no error, the copy is still empty and reported as no
// open project.
std::expected<Project, std::string> open_project_copy(ToolHost& host) {
  std::optional<Project> copy;
  auto answer = host.with_project([&](qm_core::edit::Document& document) -> Answer {
    copy = document.project();
    return json(nullptr);
  });
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!copy) return std::unexpected(std::string("No project is open."));
  return std::move(*copy);
}

// Tries three spellings in order: name_us in whole µs, name_s in seconds, then the bare name in
// µs. So start_s = 1.5 and start = 1500000 mean the same. A value of the wrong type isn't an
// error; the search goes on to the next spelling, and with none left the caller's default applies.
std::optional<std::int64_t> time_argument(const json& args, std::string_view name) {
  if (!args.is_object()) return std::nullopt;
  const std::string base(name);
  if (auto it = args.find(base + "_us"); it != args.end())
    if (auto v = whole_us(*it)) return v;
  if (auto it = args.find(base + "_s"); it != args.end() && it->is_number())
    return seconds_to_us(it->get<double>());
  if (auto it = args.find(base); it != args.end())
    if (auto v = whole_us(*it)) return v;
  return std::nullopt;
}

// Turns the arguments into a non-empty range inside [0, total) of at most max_span. For a 60 s
// timeline and a 20 s limit, asking for 10 to 50 s gives 10 to 30 s with a note. A start at or
// past the end is an error, not a range moved to fit.
std::expected<TimeRange, std::string> read_time_range(const json& args, std::int64_t total,
                                                      std::int64_t default_start,
                                                      std::int64_t default_end,
                                                      std::int64_t max_span) {
  std::int64_t start = time_argument(args, "start").value_or(default_start);
  if (start < 0) start = 0;
  // The default end already respects max_span, so the note about shortening appears only when the
  // caller gave an end.
  std::int64_t end =
      time_argument(args, "end").value_or(std::min(default_end, add_sat(start, max_span)));
  // A total of 0 sets no upper limit.
  if (total > 0 && end > total) end = total;
  if (start < end) {
    TimeRange range{start, end, std::nullopt};
    if (end - start > max_span) {
      range.end = add_sat(start, max_span);
      range.note = fmt::format(
          "Shortened to {:.0f} s from the start ({} µs); ask for the next part separately.",
          static_cast<double>(max_span) / 1e6, range.end);
    }
    return range;
  }
  return std::unexpected(fmt::format(
      "The range is empty: start {} µs, end {} µs (the timeline is {:.2f} s). Times ending in "
      "_us are µs; _s are seconds.",
      start, end, static_cast<double>(total) / 1e6));
}

// The tracks whose clip edges count as cuts. A track named neither here nor in is_sound_track
// gives no cuts and no sound starts.
bool is_picture_track(TrackKind track) {
  return track == TrackKind::Screen || track == TrackKind::Camera || track == TrackKind::Broll;
}

bool is_sound_track(TrackKind track) {
  return track == TrackKind::Microphone || track == TrackKind::SystemAudio ||
         track == TrackKind::Music || track == TrackKind::SoundEffects ||
         track == TrackKind::InteractionSounds;
}

// Rounds to hundredths of a second: 1,234,567 µs is 123.46 hundredths, so 1.23.
double centi_seconds(std::int64_t us) {
  return std::round(static_cast<double>(us) / 10'000.0) / 100.0;
}

// Compares to the exact µs, which works because cut_list takes its times from these same sums.
std::vector<std::string> clips_ending_at(std::span<const Clip> clips, std::int64_t t) {
  std::vector<std::string> out;
  for (const Clip& c : clips)
    if (is_picture_track(c.track) && add_sat(c.start.us, c.duration.us) == t)
      out.push_back(id_text(c));
  return out;
}

std::vector<std::string> clips_starting_at(std::span<const Clip> clips, std::int64_t t) {
  std::vector<std::string> out;
  for (const Clip& c : clips)
    if (is_picture_track(c.track) && c.start.us == t) out.push_back(id_text(c));
  return out;
}

// Describes each cut by the picture clips that end and start there. In a gap one of the lists is
// empty, and without a transition that field stays null.
json cut_rows(std::span<const std::int64_t> cuts, std::span<const Clip> clips) {
  json out = json::array();
  for (const std::int64_t t : cuts) {
    json row = json::object();
    row["at_us"] = t;
    row["at_s"] = centi_seconds(t);
    row["out"] = clips_ending_at(clips, t);
    row["in"] = clips_starting_at(clips, t);
    row["transition"] = nullptr;
    // Looks at clips on all tracks, not just picture ones, and takes the first in timeline order
    // that starts here with a transition.
    for (const Clip& c : clips)
      if (c.start.us == t && c.transition_in) {
        row["transition"] = qm_core::rec::to_tree(*c.transition_in);
        break;
      }
    out.push_back(std::move(row));
  }
  return out;
}

json cut_list(const Project& project, std::int64_t start, std::int64_t end) {
  std::vector<std::int64_t> times;
  for (const Clip& c : project.timeline.clips) {
    if (!is_picture_track(c.track)) continue;
    // Strictly inside the range, so clips that start or end right at its borders make no cut
    // there.
    for (const std::int64_t t : {c.start.us, add_sat(c.start.us, c.duration.us)})
      if (start < t && t < end) times.push_back(t);
  }
  // Sorting has to come first, as unique removes only neighbours. Two clips meeting at 2 s give
  // that time twice and end up as one cut; a gap between them gives two.
  std::ranges::sort(times);
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return cut_rows(times, project.timeline.clips);
}

// One row per cut with the onset closest to it. The nearest onset is given however far away it is,
// but an offset only within half a second either way; with no onsets both stay null.
json cut_onset_rows(std::span<const std::int64_t> cuts, std::span<const std::int64_t> onsets) {
  json out = json::array();
  for (const std::int64_t c : cuts) {
    json row = json::object();
    row["cut_us"] = c;
    row["nearest_onset_us"] = nullptr;
    row["offset_ms"] = nullptr;
    std::optional<std::int64_t> best;
    for (const std::int64_t o : onsets) {
      // Subtracts as unsigned, larger minus smaller, so that times far apart can't overflow.
      const auto distance = [c](std::int64_t x) {
        return x > c ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(c)
                     : static_cast<std::uint64_t>(c) - static_cast<std::uint64_t>(x);
      };
      // Strictly closer, so of two onsets equally far from the cut the one listed first is kept.
      if (!best || distance(o) < distance(*best)) best = o;
    }
    if (best) {
      row["nearest_onset_us"] = *best;
      const std::int64_t offset = *best - c;
      // Positive when the sound comes after the cut. The division drops the fraction: 41,666 µs
      // gives 41 ms.
      if (offset >= -500'000 && offset <= 500'000) row["offset_ms"] = offset / 1000;
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Keeps the caller's order and stops at `limit` without saying that rows were left out, so the
// clips that matter most have to come first.
json clip_rows(std::span<const Clip* const> clips, std::size_t limit) {
  json out = json::array();
  for (const Clip* c : clips) {
    if (out.size() >= limit) break;
    json row = json::object();
    row["id"] = id_text(*c);
    row["track"] = track_kind_name(c->track);
    row["lane"] = c->lane_index;
    row["name"] = clip_display_name(*c);
    row["start_us"] = c->start.us;
    row["end_us"] = add_sat(c->start.us, c->duration.us);
    row["source_in_us"] = c->source_in.us;
    out.push_back(std::move(row));
  }
  return out;
}

// Makes plain ASCII of up to `count` characters: letters, digits and '-' stay, anything else
// becomes '_'. Counting is by character, not byte, so "Café 1" gives "Caf__1", with one '_' for
// the two bytes of "é".
std::string audition_name_chars(std::string_view name, std::size_t count) {
  std::string out;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < name.size() && taken < count; ++taken) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out.push_back(kept ? static_cast<char>(c) : '_');
    // One character for one: a multi-byte character is passed over whole.
    ++i;
    while (c >= 0xC0 && i < name.size() && qm_core::text::utf8::is_continuation(name[i])) ++i;
  }
  return out;
}

json mix_json(const MixMeasurement& m) {
  // JSON has no infinity or NaN, so such values are written as null.
  const auto number = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
  json out = json::object();
  out["integrated_lufs"] = m.integrated_lufs ? number(*m.integrated_lufs) : json(nullptr);
  out["max_short_term_lufs"] =
      m.max_short_term_lufs ? number(*m.max_short_term_lufs) : json(nullptr);
  out["true_peak_db"] = number(static_cast<double>(m.true_peak_db));
  out["clipped_samples"] = m.clipped_samples;
  json silences = json::array();
  for (const auto& [a, b] : m.silences) silences.push_back(json::array({a, b}));
  out["silences_us"] = std::move(silences);
  out["onsets_us"] = m.onsets;
  json envelope = json::array();
  for (float v : m.envelope) envelope.push_back(number(static_cast<double>(v)));
  out["envelope_db"] = std::move(envelope);
  out["envelope_step_us"] = m.envelope_step;
  return out;
}

// For a mix measured from 0 that belongs at `offset` in its source. Only silences and onsets hold
// points in time and are moved: a silence of 0 to 400,000 with an offset of 2 s becomes 2,000,000
// to 2,400,000. The envelope is a row of values and now starts at `offset`.
json mix_json_shifted(std::int64_t offset, const MixMeasurement& m) {
  json out = mix_json(m);
  for (json& pair : out["silences_us"])
    for (json& v : pair) v = add_sat(v.get<std::int64_t>(), offset);
  out["onsets_us"] = shift_json_times(out["onsets_us"], offset);
  return out;
}

void push_content(json& content, json value) { content.push_back(std::move(value)); }

// Uses the serialized form of the track, so reports name tracks as the project data does. A form
// that isn't a string gives empty text.
std::string track_kind_name(TrackKind track) {
  const json form = qm_core::rec::to_tree(track);
  return form.is_string() ? form.get<std::string>() : std::string();
}

// The clip's label if it has one, else the text of its content, else an empty string. Text is
// looked for directly in the content first, and under "Text" only when there is no "text" key at
// the top.
std::string clip_display_name(const Clip& clip) {
  if (clip.label && !clip.label->empty()) return *clip.label;
  const json content = clip.content ? qm_core::rec::to_tree(*clip.content) : json(nullptr);
  std::string text;
  if (content.is_object() && content.contains("text")) {
    if (content["text"].is_string()) text = content["text"].get<std::string>();
  } else if (content.is_object()) {
    const json::json_pointer pointer("/Text/text");
    if (content.contains(pointer) && content.at(pointer).is_string())
      text = content.at(pointer).get<std::string>();
  }
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes aren't counted, so the limit is 48 characters, not bytes. The cut falls
    // at the first byte of the 49th, which never splits a character.
    if (qm_core::text::utf8::is_continuation(text[i])) continue;
    if (++chars > 48) return text.substr(0, i) + "…";
  }
  return text;
}

// Takes clips that overlap the half-open range: one that ends exactly at `start` or begins exactly
// at `end` is left out. The entries keep the clips' full times, not cut to the range, and point to
// the caller's clips.
std::vector<TrackEntry> track_clips_in_range(std::span<const Clip* const> clips, TrackKind track,
                                             std::int64_t start, std::int64_t end) {
  std::vector<TrackEntry> out;
  for (const Clip* c : clips) {
    const std::int64_t clip_end = add_sat(c->start.us, c->duration.us);
    if (c->track == track && c->start.us < end && clip_end > start)
      out.push_back(TrackEntry{c->start.us, clip_end, c});
  }
  return out;
}

// Entries that start from t up to, but not including, 150 ms later.
std::vector<std::string> stacked_effect_ids(std::span<const TrackEntry> after, std::int64_t t) {
  std::vector<std::string> out;
  for (const TrackEntry& e : after)
    if (e.start >= t && e.start < add_sat(t, 150'000)) out.push_back(id_text(*e.clip));
  return out;
}

// Reads back the times of rows such as those from cut_rows. Rows without a whole-number at_us are
// skipped, so the result may be shorter than the input.
std::vector<std::int64_t> json_at_us_times(const json& values) {
  std::vector<std::int64_t> out;
  if (!values.is_array()) return out;
  for (const json& v : values) {
    if (!v.is_object()) continue;
    auto it = v.find("at_us");
    if (it == v.end()) continue;
    if (auto t = whole_us(*it)) out.push_back(*t);
  }
  return out;
}

// For each of the first k cuts, one time a full gap before it and one half a gap after. A cut at
// 2,000,000 with a gap of 41,666 gives 1,958,334 and 2,020,833. Times outside [start, end) are
// dropped, and cuts close together can leave the list out of order, so the caller has to sort it.
std::vector<std::int64_t> frames_around_cuts(std::span<const std::int64_t> cuts, std::size_t k,
                                             std::int64_t gap, std::int64_t start,
                                             std::int64_t end) {
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < cuts.size() && i < k; ++i)
    for (const std::int64_t t : {add_sat(cuts[i], -gap), add_sat(cuts[i], gap / 2)})
      if (start <= t && t < end) out.push_back(t);
  return out;
}

json sound_starts(std::span<const Clip> clips, std::int64_t start, std::int64_t end) {
  json out = json::array();
  for (const Clip& c : clips) {
    // Only clips that begin inside the range are listed; one already playing at `start` is not.
    if (!is_sound_track(c.track) || c.start.us < start || c.start.us >= end) continue;
    json row = json::object();
    row["id"] = id_text(c);
    row["track"] = track_kind_name(c.track);
    row["name"] = clip_display_name(c);
    row["start_us"] = c.start.us;
    out.push_back(std::move(row));
  }
  return out;
}

// Returns pointers into `clips`, so they hold only as long as the caller keeps those clips alive
// and in place. Group clips are left out, and clips that only touch the range don't count.
std::vector<const Clip*> clips_in_range(std::span<const Clip> clips, std::int64_t start,
                                        std::int64_t end) {
  std::vector<const Clip*> out;
  for (const Clip& c : clips)
    if (c.track != TrackKind::Group && c.start.us < end &&
        add_sat(c.start.us, c.duration.us) > start)
      out.push_back(&c);
  return out;
}

// Times a to b - 1 out of n spread evenly over [s, e), so a caller can take the whole series or a
// slice of it. The first is s and the last e - 1, still inside the range: s = 0, e = 9,000,001 and
// n = 4 give 0, 3,000,000, 6,000,000 and 9,000,000.
std::vector<std::int64_t> even_frame_times(std::int64_t s, std::int64_t e, std::int64_t n,
                                           std::int64_t a, std::int64_t b) {
  std::vector<std::int64_t> out;
  // With n = 1 the divisor would be zero; it becomes 1, and index 0 gives s.
  const std::int64_t divisor = std::max<std::int64_t>(n - 1, 1);
  for (std::int64_t i = a; i < b; ++i) out.push_back(s + ((e - s - 1) * i) / divisor);
  return out;
}

// Moves each whole-number time by d, stopping at the 64-bit limits. Other values are dropped, and
// anything but an array gives an empty list.
std::vector<std::int64_t> shift_json_times(const json& values, std::int64_t d) {
  std::vector<std::int64_t> out;
  if (!values.is_array()) return out;
  for (const json& v : values)
    if (auto t = whole_us(v)) out.push_back(add_sat(*t, d));
  return out;
}

}  // namespace qm_mcp::watch
