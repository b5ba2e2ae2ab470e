/*
 * Turns the open document into JSON for the speech tools and applies their cuts. Reading goes word
 * by word: words collect in a buffer that is flushed as one line object at each break, and the
 * caption clips follow, sorted by start. Cleaning takes the cuts planned from a request, drops the
 * long pauses held back, sums what remains, and either returns that summary or hands the ranges to
 * a single edit command. Times are whole microseconds throughout, and no state is kept between
 * calls.
 */
#include "tools/speech/speech_steps.hpp"

#include <algorithm>
#include <variant>

#include "qm/core/commands/captions/speech_cleanup.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/speech_cleanup_plan.hpp"
#include "qm/core/logic/speech_script.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "tools/shared/command_reading.hpp"

namespace qm_mcp::speech {

using nlohmann::json;

namespace {

// The empty check comes first because back() on an empty string is undefined. Only the last
// character counts, so "3.5" does not end a line.
bool ends_sentence(const std::string& text) {
  return !text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?');
}

std::string caption_text(const qm_core::model::clip::Clip& clip) {
  const auto* content =
      clip.content ? std::get_if<qm_core::model::clip::TextContent>(&*clip.content) : nullptr;
  if (content == nullptr) return {};
  // Trimming only decides whether the text is blank; the text returned keeps its outer spaces, and
  // each newline becomes one space.
  if (!qm_core::text::utf8::trim_white_space(content->text).empty()) {
    std::string text = content->text;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  }
  std::string joined;
  for (const auto& span : content->spans) {
    if (!joined.empty()) joined += ' ';
    joined += span.text;
  }
  return joined;
}

}  // namespace

json script_words_json(std::span<const qm_core::model::media::TimelineWord> words) {
  json out = json::array();
  for (const auto& w : words) {
    json word = json::array({w.text, w.start.us, w.end.us});
    if (w.filler) word.push_back("filler");
    out.push_back(std::move(word));
  }
  return out;
}

json caption_entries_json(std::span<const qm_core::model::clip::Clip* const> captions) {
  json out = json::array();
  for (const auto* c : captions)
    out.push_back({{"clip_id", c->id.to_string()},
                   {"start", c->start.us},
                   {"end", c->start.us + c->duration.us},
                   {"text", caption_text(*c)}});
  return out;
}

json cut_ranges_json(const json& cuts) {
  json ranges = json::array();
  for (const auto& c : cuts) ranges.push_back({{"start", c["start"]}, {"end", c["end"]}});
  return ranges;
}

void close_line(std::vector<qm_core::model::media::TimelineWord>& line, json& lines) {
  if (line.empty()) return;
  std::string text;
  for (const auto& w : line) {
    if (!text.empty()) text += ' ';
    text += w.text;
  }
  lines.push_back({{"start", line.front().start.us},
                   {"end", line.back().end.us},
                   {"text", std::move(text)},
                   {"words", script_words_json(line)}});
  // The caller reuses this buffer for the next line, so it must be left empty here.
  line.clear();
}

void read_script(const qm_core::edit::Document& document, std::optional<qm_core::MediaId> media,
                 json& answer) {
  const auto& project = document.project();
  const auto words = qm_core::logic::script_words(project, media);
  json lines = json::array();
  std::vector<qm_core::model::media::TimelineWord> line;
  for (const auto& w : words) {
    if (!line.empty()) {
      const std::int64_t gap = w.start.us - line.back().end.us;
      // The tests look at the line as it stands, so a break falls before w. If the last word ends
      // at 1,000,000 µs, a word starting at 1,900,000 stays (the gap is exactly 900,000) and one
      // starting at 1,900,001 opens a new line, as does a fifteenth word.
      if (ends_sentence(line.back().text) || gap > k_line_pause_us || line.size() >= k_line_words)
        close_line(line, lines);
    }
    line.push_back(w);
  }
  // The loop closes a line only when another word arrives, so the last one is flushed here.
  close_line(line, lines);

  std::vector<const qm_core::model::clip::Clip*> shown;
  for (const auto& c : project.timeline.clips)
    if (c.kind == qm_core::model::clip::ClipKind::Caption) shown.push_back(&c);
  // Stable, so captions with the same start keep their order in the timeline's clip list.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const auto* a, const auto* b) { return a->start < b->start; });
  answer = {{"transcribed", !words.empty()},
            {"lines", std::move(lines)},
            {"captions", caption_entries_json(shown)}};
}

Answer cleanup_step(qm_core::edit::Document& document, const json& request, bool include_long,
                    bool dry_run, const json& media_id) {
  auto plan = qm_core::logic::plan_speech_cleanup(document.project(), request);
  if (!plan) {
    // A failed plan carries either a plain message or a core error; both are reduced to text for
    // the answer.
    if (const auto* text = std::get_if<std::string>(&plan.error())) return std::unexpected(*text);
    return std::unexpected(std::get<qm_core::edit::CoreError>(plan.error()).message());
  }
  json cuts = json::array();
  std::int64_t saved = 0;
  for (auto& cut : *plan) {
    const std::int64_t length = cut["end"].get<std::int64_t>() - cut["start"].get<std::int64_t>();
    // Only dead_air cuts are held back by length: a pause of 9,000,000 µs is skipped, one of
    // exactly 8,000,000 is still cut. Skipping before the sum keeps saved_us and count in step
    // with the cuts listed.
    if (!include_long && cut["kind"] == "dead_air" && length > k_long_pause_us) continue;
    saved += length;
    cuts.push_back(std::move(cut));
  }
  // The cuts are copied into the summary, not moved, because the edit below still builds its
  // ranges from them.
  json summary = {{"cuts", cuts}, {"count", cuts.size()}, {"saved_us", saved}};
  if (dry_run || cuts.empty()) return summary;
  auto call = qm_core::commands::CommandCall::from_args<
      qm_core::commands::captions::speech_cleanup::SpeechCut>(
      json{{"media_id", media_id}, {"cuts", cut_ranges_json(cuts)}});
  if (!call) return std::unexpected(call.error().message);
  auto edit = dispatch::run_edit_command(*call, document);
  if (!edit) return edit;
  return json{{"cut", std::move(summary)}, {"edit", std::move(*edit)}};
}

}  // namespace qm_mcp::speech
