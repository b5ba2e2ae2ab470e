/*
 * Turns a script into back-to-back timed scenes and adds them to the timeline as markers and
 * titles. The text is split into paragraphs, then sentences, then grouped into scenes; word counts
 * give each scene a reading time, which may be scaled to a requested total. Scene times count from
 * zero, and the start offset is added only when commands or answer rows are built, so both must be
 * given the same start. The whole plan is made before the document is touched, then either held
 * for approval or applied as one batch.
 */
#include "tools/storyboard/storyboard.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/review.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::storyboard {

using nlohmann::json;
namespace utf8 = qm_core::text::utf8;
using qm_core::time::saturating_add;
using qm_core::time::saturating_sub;

namespace {

constexpr const char* kLabel = "Storyboard";
// A full scene of 22 words takes 22 × 0.38 + 0.6 = 8.96 s to read before any scaling.
constexpr std::size_t kMostWordsTogether = 22;
constexpr std::size_t kTitleWords = 9;
constexpr std::size_t kMarkerWords = 5;

std::string joined(std::span<const std::string_view> words) {
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += ' ';
    out.append(w);
  }
  return out;
}

std::size_t word_count(std::string_view text) { return utf8::split_white_space(text).size(); }

// Also evens out spacing, because the words are split and joined again. Asking for more words than
// there are gives them all.
std::string first_words(std::string_view text, std::size_t n) {
  const auto words = utf8::split_white_space(text);
  return joined(std::span(words).first(std::min(n, words.size())));
}

// The pieces of the script between occurrences of "\n\n", in order.
std::vector<std::string_view> paragraphs(std::string_view script) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (true) {
    // A longer run of newlines leaves empty or newline-led pieces, and an empty script gives one
    // empty piece; storyboard_scenes drops the blank ones.
    const std::size_t at = script.find("\n\n", from);
    out.push_back(
        script.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 2;
  }
  return out;
}

// What the tool reads of its arguments; the schema is not enforced.
struct Request {
  std::string script;
  std::optional<double> seconds;
  std::int64_t start = 0;
  bool titles = true;
};

// Only a missing script is an error. A "seconds" or "titles" of the wrong type is ignored, leaving
// no target length and titles switched on.
std::expected<Request, std::string> read_request(const json& args) {
  Request r;
  const std::string* script = tools::text_member(args, "script");
  if (!script) return std::unexpected("script is required");
  r.script = *script;
  if (const json* s = tools::member(args, "seconds"); s && s->is_number())
    r.seconds = s->get<double>();
  r.start = tools::non_negative_integer(args, "start");
  if (const json* t = tools::member(args, "titles"); t && t->is_boolean())
    r.titles = t->get<bool>();
  return r;
}

// The scenes and the commands made from them, kept together because the scenes are still needed
// for the answer once the commands have run.
struct Plan {
  std::vector<StoryboardScene> scenes;
  std::vector<qm_core::commands::CommandCall> commands;
};

// Works on the request alone and touches no document, so a bad script is refused before a project
// is needed.
std::expected<Plan, std::string> plan_of(const Request& r) {
  const std::vector<std::string> texts = storyboard_scenes(r.script);
  if (texts.empty()) return std::unexpected("the script is empty");
  std::vector<double> read;
  scene_read_seconds(texts, read);
  // Starts at zero to keep the scenes relative; r.start goes into the commands, and adding it here
  // too would shift them twice.
  std::int64_t cursor = 0;
  Plan plan;
  plan.scenes = scene_times(texts, read, storyboard_scale_factor(r.seconds, read), cursor);
  plan.commands = scene_commands(plan.scenes, r.start, r.titles);
  return plan;
}

// The scenes as the person sees them while the storyboard waits: times and words, no clips yet.
json held_scenes(const Plan& plan, std::int64_t start) {
  json out = json::array();
  for (json& row : scene_rows(plan.scenes, 0, start, {})) {
    // No clips exist yet, so the column is removed rather than shown as null.
    row.erase("title_clip_id");
    out.push_back(std::move(row));
  }
  return out;
}

Answer storyboard_tool(ToolHost& host, const json& args) {
  auto request = read_request(args);
  if (!request) return std::unexpected(std::move(request.error()));
  auto plan = plan_of(*request);
  if (!plan) return std::unexpected(std::move(plan.error()));

  // An agent whose edits the person reviews proposes the scenes; they are added on approval.
  if (review::is_agent_call(host)) {
    auto held =
        review::hold_storyboard(host, "storyboard", args, held_scenes(*plan, request->start));
    if (!held) return std::unexpected("no project is open");
    return std::move(*held);
  }

  auto result = host.with_project(
      [&](qm_core::edit::Document& d) { return apply_scenes(d, plan->commands); });
  if (!result) return result;
  host.project_changed();

  std::vector<json> titles;
  // Titles are the only clips these commands add, one per scene and in scene order, so the ids can
  // be paired with scenes by position. With titles off the list stays empty and each row gets a
  // null id.
  if (request->titles)
    if (const json* ids = tools::member(*result, "added_clip_ids"); ids && ids->is_array())
      titles.assign(ids->begin(), ids->end());
  json out = json::object();
  out["scenes"] = scene_rows(plan->scenes, 0, request->start, titles);
  return review::json_answer(out);
}

}  // namespace

std::vector<std::string> split_sentences(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (std::string_view word : utf8::split_white_space(text)) {
    if (!current.empty()) current += ' ';
    current.append(word);
    const char last = word.back();
    // Only the word's last character is tested, so "3.5" does not split a sentence. The exchange
    // hands over the finished sentence and leaves current empty for the next.
    if (last == '.' || last == '!' || last == '?') out.push_back(std::exchange(current, {}));
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::vector<std::string> storyboard_scenes(std::string_view script) {
  std::vector<std::string> scenes;
  for (std::string_view piece : paragraphs(script)) {
    const std::string paragraph = joined(utf8::split_white_space(piece));
    // Blank paragraphs make no scene, so extra empty lines in a script do no harm.
    if (paragraph.empty()) continue;
    std::string chunk;
    std::size_t chunk_words = 0;
    for (std::string& sentence : split_sentences(paragraph)) {
      const std::size_t words = word_count(sentence);
      if (chunk.empty()) {
        chunk = std::move(sentence);
        chunk_words = words;
      } else if (chunk_words + words <= kMostWordsTogether) {
        chunk += ' ';
        chunk += sentence;
        chunk_words += words;
      } else {
        scenes.push_back(std::exchange(chunk, std::move(sentence)));
        chunk_words = words;
      }
    }
    // Flushed at the end of each paragraph, which is what stops a scene from running into the next
    // one.
    if (!chunk.empty()) scenes.push_back(std::move(chunk));
  }
  return scenes;
}

// Ten words give 4.4 s; three give 1.74 s and are raised to 1.8. It appends, so the caller passes
// an empty list to keep times and texts paired by index.
void scene_read_seconds(std::span<const std::string> texts, std::vector<double>& seconds) {
  for (const std::string& text : texts)
    seconds.push_back(std::max(static_cast<double>(word_count(text)) * 0.38 + 0.6, 1.8));
}

// Reading times of 4.4 and 1.8 s total 6.2, so a request for 12.4 s gives a factor of 2 and scenes
// of 8.8 and 3.6 s. The 1.8 s minimum applies before scaling: a request for 3.1 s makes that
// second scene 0.9 s. The total > 0 test avoids dividing by zero.
double storyboard_scale_factor(std::optional<double> seconds, std::span<const double> read) {
  double total = 0;
  for (double s : read) total += s;
  if (seconds && *seconds > 0 && total > 0) return *seconds / total;
  return 1;
}

std::vector<StoryboardScene> scene_times(std::span<const std::string> texts,
                                         std::span<const double> seconds, double factor,
                                         std::int64_t& cursor) {
  std::vector<StoryboardScene> out;
  const std::size_t n = std::min(texts.size(), seconds.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t length = qm_core::time::trunc_saturating(seconds[i] * factor * 1'000'000.0);
    StoryboardScene scene{texts[i], cursor, saturating_add(cursor, length)};
    // Taking the next start from this end, not from a separate sum, leaves no gap or overlap even
    // after truncation.
    cursor = scene.end;
    out.push_back(std::move(scene));
  }
  return out;
}

// Both the scene number and the title lookup use the scene's place in the full list, so starting
// at a later first does not renumber scenes or shift titles.
std::vector<json> scene_rows(std::span<const StoryboardScene> scenes, std::size_t first,
                             std::int64_t offset, std::span<const json> titles) {
  std::vector<json> rows;
  for (std::size_t i = first; i < scenes.size(); ++i) {
    json row = json::object();
    row["end_us"] = saturating_add(scenes[i].end, offset);
    row["scene"] = i + 1;
    row["start_us"] = saturating_add(scenes[i].start, offset);
    row["text"] = scenes[i].text;
    row["title_clip_id"] = i < titles.size() ? titles[i] : json(nullptr);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The number is padded to two digits: 7 gives "07", while 100 keeps all three.
std::string marker_title(std::size_t number, std::string_view text) {
  return fmt::format("{:02} {}", number, first_words(text, kMarkerWords));
}

std::string title_text(std::string_view text) {
  const std::vector<std::string> sentences = split_sentences(text);
  if (sentences.empty()) return {};
  const std::string& first = sentences.front();
  // A first sentence of nine words or fewer is kept whole, with its own end mark.
  if (word_count(first) <= kTitleWords) return first;
  std::string cut = first_words(first, kTitleWords);
  // Avoids endings such as ",…". Full stops need no handling: the sentence has more than nine
  // words, so its end mark lies beyond the cut.
  while (!cut.empty() && (cut.back() == ',' || cut.back() == ';' || cut.back() == ':'))
    cut.pop_back();
  return cut + "…";
}

// The marker and the title of a scene cover the same span. The number passed to marker_title is i
// + 1, the same number scene_rows reports.
std::vector<qm_core::commands::CommandCall> scene_commands(std::span<const StoryboardScene> scenes,
                                                           std::int64_t start, bool titles) {
  namespace cmd = qm_core::commands;
  using qm_core::Time;
  std::vector<cmd::CommandCall> calls;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const std::int64_t from = saturating_add(start, scenes[i].start);
    const std::int64_t to = saturating_add(start, scenes[i].end);
    cmd::marker::marker_add::MarkerAdd chapter;
    chapter.kind = qm_core::model::marker::MarkerKind::chapter;
    chapter.time = Time{from};
    chapter.range_end = Time{to};
    chapter.title = marker_title(i + 1, scenes[i].text);
    calls.push_back(std::move(chapter));
    if (titles) {
      cmd::clip::clip_add_content::ClipAddText title;
      title.text = title_text(scenes[i].text);
      title.start = Time{from};
      // Taken from the shifted ends, so if the additions were clamped at the integer limit the
      // title still ends with its marker.
      title.duration = Time{saturating_sub(to, from)};
      calls.push_back(std::move(title));
    }
  }
  return calls;
}

// The reported result is where storyboard_tool looks for added_clip_ids.
Answer apply_scenes(qm_core::edit::Document& document,
                    const std::vector<qm_core::commands::CommandCall>& commands) {
  return dispatch::apply_and_report(
      document, [&](qm_core::edit::Document& doc) { return doc.apply_batch(kLabel, commands); });
}

json definitions() {
  json properties = json::object();
  properties["script"] = json{{"type", "string"}};
  properties["seconds"] =
      json{{"type", "number"}, {"description", "Total length to fit the scenes to."}};
  properties["start"] = json{{"type", "integer"}, {"description", "µs (default 0)."}};
  properties["titles"] =
      json{{"type", "boolean"}, {"description", "Add a title per scene (default true)."}};
  json schema = {
      {"type", "object"}, {"properties", std::move(properties)}, {"required", {"script"}}};
  json out = json::array();
  out.push_back(tools::tool_entry(
      "storyboard",
      "Turns a script into timed scenes on the timeline: one per paragraph (or every few "
      "sentences of a long one), each as long as it takes to say (about 0.38 s a word, at least "
      "1.8 s), or fitted to `seconds` in all. Each scene gets a chapter marker and a title with "
      "its first line, ready to build on: add the scene's visuals, then group the scene's layers "
      "with clip_group_create, named like \"01 Hook\", \"02 …\". Returns the scenes with their "
      "times and title clip ids. Use it first for story, explainer and UGC scripts.",
      std::move(schema)));
  return out;
}

std::optional<Answer> call(ToolHost& host, std::string_view name, const json& args) {
  if (name != "storyboard") return std::nullopt;
  return storyboard_tool(host, args);
}

}  // namespace qm_mcp::storyboard
