/*
 * Finds private text in a clip's video and hides the finds the person keeps, in two calls that
 * share what is held in memory. The search reads the file's text, or takes an earlier reading
 * while path, size and change time still match, tracks the finds in it and stores those that get a
 * place on the timeline under the clip's id. The blur starts from that stored list, so it refuses
 * a clip not yet searched, and writes all of it, each find on or off, in one command. The readings
 * and the lists have a lock each, neither held during the slow reading, which a shared flag can
 * stop.
 */
#include "tools/privacy/privacy_tools.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "qm/ai/privacy/privacy.hpp"
#include "qm/ai/privacy/video_text.hpp"
#include "qm/core/commands/clip/clip_set_privacy.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/speaker/speaker_steps.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::privacy {

using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::FindKind;
using qm_core::model::clip::PrivacyFind;

namespace {

// One file's text reading with the path, size and change time it was made from; all three must
// match for it to be used again. The reading is shared and const, so a search can go on using it
// after the cache has let it go.
struct CachedReading {
  std::string path;
  std::uint64_t size = 0;
  __int128 mtime_ns = 0;
  std::shared_ptr<const qm_ai::vision::TextScan> reading;
};

std::mutex cache_lock;
std::vector<CachedReading> reading_cache;  // newest first, at most three
// Guards last_finds alone. It is held just long enough to copy a list in or out.
std::mutex finds_lock;
// The latest search of each clip, by clip id. It lives in this process and not in the project, so
// after a restart a clip has to be searched again before it can be blurred.
std::map<std::string, std::vector<PrivacyFind>> last_finds;
// One flag serves every reading: stop_reading sets it and the scan holds a share of it.
auto stop_flag = std::make_shared<std::atomic<bool>>(false);

// The one table behind the names read from "kinds", the names in the answers and the list in the
// tool's definition. A kind missing here can't be asked for and is answered as "words".
constexpr std::pair<FindKind, std::string_view> kind_names[] = {
    {FindKind::email, "email"}, {FindKind::phone, "phone"}, {FindKind::card, "card"},
    {FindKind::iban, "iban"},   {FindKind::key, "key"},     {FindKind::password, "password"},
    {FindKind::words, "words"},
};

std::string_view name_of(FindKind k) {
  for (auto [kind, name] : kind_names)
    if (kind == k) return name;
  return "words";
}

double round_to(double v, double step) { return std::round(v / step) * step; }

using speaker::clip_and_video;

// Where on the timeline the find first shows in the clip; none when it never does.
std::optional<std::int64_t> placed_at(const Clip& clip, std::int64_t first, std::int64_t last) {
  const auto map = clip.time_map();
  const std::int64_t start = clip.start.us, duration = clip.duration.us;
  auto shown = [&](std::int64_t t) {
    return qm_core::model::timing::source_time(map, static_cast<double>(t));
  };
  // The moments of the file shown at the clip's start and end. The find's times are file times
  // too, so they are compared with these and not with the timeline.
  const double s0 = shown(start), s1 = shown(start + duration);
  if (s1 >= s0 && static_cast<double>(first) <= s1) {
    if (static_cast<double>(first) <= s0) return start;
    if (duration <= 1000) return start + duration;
    // Halves the clip until the find's first moment is known to 1000 µs, keeping hi at a time that
    // already shows it. Take a clip from 10 s to 18 s that plays the file from 5 s at normal
    // speed, and a find at 7 s: the middle, 14 s, shows 9 s, so hi becomes 14 s, then 12 s, and
    // stays there while lo closes in. This needs file time that doesn't fall along the clip.
    std::int64_t lo = start, hi = start + duration;
    while (hi - lo > 1000) {
      std::int64_t mid = lo + (hi - lo) / 2;
      if (shown(mid) >= static_cast<double>(first))
        hi = mid;
      else
        lo = mid;
    }
    return hi;
  }
  if (static_cast<double>(first) < s0 && s0 < static_cast<double>(last)) return start;
  // A find that begins after the last moment of a clip played forwards ends up here.
  return std::nullopt;
}

// The two notes differ in how much of a line a find covers. The answer carries the one that fits
// whole_lines, since only matched text can leave a giveaway beside it.
const char* note_whole =
    "Nothing is blurred yet. Each find covers the whole line it's in. Show these to the person, "
    "then "
    "privacy_blur_add with the ids they keep. Text reading can miss small or blurry text; they can "
    "add a Privacy "
    "blur by hand for anything missed.";
const char* note_matched =
    "Nothing is blurred yet. Each find covers only the matched text: where the rest of its line "
    "gives it away (a "
    "browser tab's title, an address bar), run again with whole_lines: true. Show these to the "
    "person, then "
    "privacy_blur_add with the ids they keep. Text reading can miss small or blurry text; they can "
    "add a Privacy "
    "blur by hand for anything missed.";

Answer privacy_find(ToolHost& host, const json& args) {
  const std::string* clip_id = tools::text_member(args, "clip_id");
  if (!clip_id) return std::unexpected("clip_id is required");
  auto video = clip_and_video(host, *clip_id);
  if (!video) return std::unexpected(video.error());

  qm_ai::privacy::FindOptions options;
  // A given array replaces the default kinds altogether. If none of its names is known and no
  // words are given, the search is refused below instead of falling back to the default.
  if (const json* kinds = tools::member(args, "kinds"); kinds && kinds->is_array())
    options.kinds = kinds_from_json(*kinds);
  if (const json* words = tools::member(args, "words"); words && words->is_array()) {
    for (const auto& w : *words) {
      // At most 50 words are taken and the rest dropped; elements that aren't text are skipped and
      // don't count towards the 50.
      if (options.words.size() == 50) break;
      if (w.is_string()) options.words.push_back(w.get<std::string>());
    }
  }
  // Giving words is enough to look for them: the kind is added when "kinds" was left out or didn't
  // name it, and is not added twice.
  if (!options.words.empty() &&
      std::find(options.kinds.begin(), options.kinds.end(), FindKind::words) == options.kinds.end())
    options.kinds.push_back(FindKind::words);
  if (const json* whole = tools::member(args, "whole_lines"); whole && whole->is_boolean())
    options.whole_lines = whole->get<bool>();
  if (options.kinds.empty()) return std::unexpected("nothing to look for: give kinds or words");

  const auto started = std::chrono::steady_clock::now();
  CachedReading key{video->path, 0, 0, nullptr};
  struct stat st{};
  // If the file's details can't be read, size and time both stay 0 and the call goes on.
  if (::stat(video->path.c_str(), &st) == 0) {
    key.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds are widened to 128 bits before they are multiplied, so the nanoseconds can't
    // overflow. Times before 1970 stay 0.
    if (st.st_mtim.tv_sec >= 0)
      key.mtime_ns = static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
  std::shared_ptr<const qm_ai::vision::TextScan> reading;
  {
    // The lock ends with this block, before any scan, so a long reading doesn't hold up a search
    // of another file. Two searches of the same new file can therefore both read it; the later one
    // to finish replaces the other's entry.
    std::scoped_lock hold(cache_lock);
    for (const auto& e : reading_cache)
      if (e.path == key.path && e.size == key.size && e.mtime_ns == key.mtime_ns) {
        reading = e.reading;
        break;
      }
  }
  if (!reading) {
    // An earlier stop leaves the flag set, and without this the new reading would find it set from
    // the beginning.
    stop_flag->store(false);
    auto scan = qm_ai::vision::scan_video_text(video->path, stop_flag,
                                               [&](float f) { report_progress(host, f); });
    // A stop is answered with the bare word "stopped", an unavailable reader with its own text,
    // and all other trouble with a lead-in saying what failed. Nothing is cached in these cases.
    if (!scan) {
      if (std::holds_alternative<qm_ai::vision::Stopped>(scan.error()))
        return std::unexpected("stopped");
      if (std::holds_alternative<qm_ai::vision::ReadUnavailable>(scan.error()))
        return std::unexpected(qm_ai::vision::error_text(scan.error()));
      return std::unexpected("couldn't read the text: " + qm_ai::vision::error_text(scan.error()));
    }
    reading = std::make_shared<const qm_ai::vision::TextScan>(std::move(*scan));
    std::scoped_lock hold(cache_lock);
    // Any older reading of this path goes first, so a file that changed doesn't take up two of the
    // three places.
    std::erase_if(reading_cache, [&](const CachedReading& e) { return e.path == key.path; });
    key.reading = reading;
    // New readings go to the front and the oldest falls off the end. Using a cached reading
    // doesn't move it, so age counts from when it was read, not last used.
    reading_cache.insert(reading_cache.begin(), key);
    if (reading_cache.size() > 3) reading_cache.resize(3);
  }

  // Tracking runs on every call, even with a cached reading, so other kinds, words or whole_lines
  // can be tried without reading the video again.
  auto tracked = qm_ai::privacy::track_finds(reading->frames, options, reading->duration_us);
  std::vector<PrivacyFind> finds;
  json answers = json::array();
  for (auto& item : tracked) {
    // The times are taken here because the item is moved away below. An item without keys counts
    // as 0 to 0.
    std::int64_t first = item.keys.empty() ? 0 : item.keys.front().t.us;
    std::int64_t last = item.keys.empty() ? 0 : item.keys.back().t.us;
    auto at = placed_at(video->clip, first, last);
    if (!at) continue;
    auto find = qm_ai::privacy::from_tracked(std::move(item));
    // Microseconds become seconds, "at" to a hundredth and "for" to a tenth: 12,345,678 µs is
    // answered as 12.35.
    answers.push_back(json{{"id", find.id.to_string()},
                           {"kind", std::string(name_of(find.kind))},
                           {"label", find.label},
                           {"at", round_to(static_cast<double>(*at) / 1e6, 0.01)},
                           {"for", round_to(static_cast<double>(last - first) / 1e6, 0.1)}});
    finds.push_back(std::move(find));
  }
  {
    std::scoped_lock hold(finds_lock);
    // The clip's earlier list is replaced even when nothing was found. An empty list still counts
    // as a search, so privacy_blur_add accepts the clip afterwards.
    last_finds[*clip_id] = std::move(finds);
  }
  // A cached reading reports no progress of its own, so this is what brings the task to its end.
  report_progress(host, 1.0f);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return dispatch::json_text_result(
      json{{"ok", true},
           {"finds", std::move(answers)},
           {"read_seconds", round_to(seconds, 0.1)},
           {"note", options.whole_lines ? note_whole : note_matched}});
}

Answer privacy_blur_add(ToolHost& host, const json& args) {
  const std::string* clip_id = tools::text_member(args, "clip_id");
  if (!clip_id) return std::unexpected("clip_id is required");
  auto video = clip_and_video(host, *clip_id);
  if (!video) return std::unexpected(video.error());
  std::vector<PrivacyFind> finds;
  {
    std::scoped_lock hold(finds_lock);
    auto it = last_finds.find(*clip_id);
    if (it == last_finds.end()) return std::unexpected("run privacy_find on that clip first");
    // A copy is taken, so switching finds on and off below leaves the stored search as it was and
    // a second call can pick differently from the same ids.
    finds = it->second;
  }
  // Three cases: no array leaves this empty and blurs all, an array keeps only the ids in it, and
  // an empty array blurs none. Ids that match no find are ignored, so "blurred" can be lower than
  // the number given.
  std::optional<std::vector<std::string>> picked;
  if (const json* ids = tools::member(args, "find_ids"); ids && ids->is_array()) {
    picked.emplace();
    for (const auto& id : *ids)
      if (id.is_string()) picked->push_back(id.get<std::string>());
  }
  std::size_t blurred = 0;
  for (auto& f : finds) {
    f.on = !picked || std::find(picked->begin(), picked->end(), f.id.to_string()) != picked->end();
    blurred += f.on;
  }
  // The style is built in layers: the defaults, then the style the clip already has, then whatever
  // pixelate and amount say. Picking finds again without them keeps the person's settings.
  qm_core::model::clip::Privacy style;
  if (video->clip.privacy_finds) style = video->clip.privacy_finds->style;
  if (const json* p = tools::member(args, "pixelate"); p && p->is_boolean())
    style.pixelate = p->get<bool>();
  if (const json* a = tools::member(args, "amount"); a && a->is_number())
    style.amount = static_cast<float>(a->get<double>());
  // All the finds go in, those switched off too, so they remain in the clip's list to be turned on
  // later.
  const qm_core::commands::CommandCall call =
      qm_core::commands::clip::clip_set_privacy::ClipSetPrivacy{{video->clip.id}, finds, style};
  auto applied = host.with_project([&](qm_core::edit::Document& d) { return apply_blur(d, call); });
  if (!applied) return std::unexpected(applied.error());
  host.project_changed();
  return dispatch::json_text_result(
      json{{"ok", true}, {"blurred", blurred}, {"listed", finds.size()}});
}

}  // namespace

// Only sets the flag and returns at once; the search itself answers "stopped" when its scan gives
// up.
void stop_reading() { stop_flag->store(true); }

Answer apply_blur(qm_core::edit::Document& document,
                  const qm_core::commands::CommandCall& command) {
  return dispatch::apply_and_report(
      document, [&](qm_core::edit::Document& doc) { return doc.apply(command); });
}

std::vector<FindKind> kinds_from_json(const json& elements) {
  std::vector<FindKind> out;
  // The type is checked before get_ref, which throws on an element that isn't text. Names must
  // match in case, and a name given twice is listed twice.
  for (const auto& k : elements) {
    if (!k.is_string()) continue;
    for (auto [kind, name] : kind_names)
      if (k.get_ref<const std::string&>() == name) out.push_back(kind);
  }
  return out;
}

void report_progress(ToolHost& host, float progress) {
  host.task_progress("privacy_find", progress);
}

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name == "privacy_find") return privacy_find(host, args);
  if (name == "privacy_blur_add") return privacy_blur_add(host, args);
  return std::nullopt;
}

json definitions() {
  // Taken from kind_names, so the names offered are the ones kinds_from_json accepts.
  json kinds = json::array();
  for (auto [kind, name] : kind_names) kinds.push_back(std::string(name));
  json find_props{
      {"clip_id", {{"type", "string"}}},
      {"kinds",
       {{"type", "array"},
        {"items", {{"type", "string"}, {"enum", kinds}}},
        {"description", "What to look for (default all but words)."}}},
      {"words",
       {{"type", "array"},
        {"items", {{"type", "string"}}},
        {"description",
         "The person's own words to find (names, clients), whole words, any case."}}},
      {"whole_lines",
       {{"type", "boolean"},
        {"description",
         "Hide the whole line a find is in, not only the find (default false). Use it for browser "
         "tab titles, address "
         "bars and file names, where the words round a find give it away."}}},
  };
  json blur_props{
      {"clip_id", {{"type", "string"}}},
      {"find_ids", {{"type", "array"}, {"items", {{"type", "string"}}}}},
      {"pixelate", {{"type", "boolean"}}},
      {"amount",
       {{"type", "number"},
        {"description", "Blur radius or block size, px at 1080p (default 28)."}}},
  };
  return json::array({
      tools::tool_entry(
          "privacy_find",
          "Reads the text in a video clip's file on the device (a screen recording) and lists what "
          "shouldn't be "
          "shown: emails, phone numbers, card numbers, IBANs, keys and tokens, passwords after "
          "their label, and the "
          "person's own words. Changes nothing. Each find has an id, its kind, a label with its "
          "letters hidden, and "
          "when it shows (`at`: timeline seconds, `for`: seconds on screen). Show the person the "
          "list and blur what "
          "they keep with privacy_blur_add. Reading can miss small or blurry text: say so.",
          json{{"type", "object"},
               {"properties", find_props},
               {"required", json::array({"clip_id"})}}),
      tools::tool_entry("privacy_blur_add",
                        "Blurs finds from the last privacy_find on that clip, in the clip's own "
                        "picture, so they follow its zooms, "
                        "crops and moves: `find_ids` (default all). The clip's list becomes this "
                        "search: the finds not picked are "
                        "kept in it, off, and an earlier search's list is replaced. One undo step; "
                        "the person can switch each one "
                        "on or off in Adjust › Privacy.",
                        json{{"type", "object"},
                             {"properties", blur_props},
                             {"required", json::array({"clip_id"})}}),
  });
}

}  // namespace qm_mcp::privacy
