#include "qm/core/logic/speech_script.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "logic/speech_words.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::logic {

using nlohmann::json;

namespace {

constexpr std::int64_t k_line_pause_us = 700'000;

bool ends_sentence(const std::string& text) {
  const auto last = text.find_last_not_of("\"')]”’ ");
  return last != std::string::npos && (text[last] == '.' || text[last] == '?' || text[last] == '!');
}

}  // namespace

json speech_script_snapshot(const model::project::Project& project, std::optional<MediaId> media) {
  const std::vector<TimelineWord> words = words_for(project, media);
  json lines = json::array();
  json line;
  const auto close = [&] {
    if (line.is_null()) return;
    lines.push_back(std::move(line));
    line = nullptr;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const TimelineWord& w = words[i];
    if (!line.is_null() && w.start.us - line["end"].get<std::int64_t>() >= k_line_pause_us) close();
    if (line.is_null()) line = {{"start", w.start.us}, {"end", w.end.us}, {"text", ""}, {"words", json::array()}};
    json word = {{"text", w.text}, {"start", w.start.us}, {"end", w.end.us}};
    if (w.filler) word["filler"] = true;
    line["words"].push_back(std::move(word));
    std::string text = line["text"].get<std::string>();
    line["text"] = text.empty() ? w.text : text + " " + w.text;
    line["end"] = std::max(line["end"].get<std::int64_t>(), w.end.us);
    if (ends_sentence(w.text)) close();
  }
  close();

  json captions = json::array();
  std::vector<const model::clip::Clip*> shown;
  for (const auto& c : project.timeline.clips)
    if (c.kind == model::clip::ClipKind::Caption) shown.push_back(&c);
  std::stable_sort(shown.begin(), shown.end(), [](const auto* a, const auto* b) { return a->start < b->start; });
  for (const auto* c : shown) {
    const auto* text = c->content ? std::get_if<model::clip::TextContent>(&*c->content) : nullptr;
    captions.push_back({{"clip_id", c->id.to_string()},
                        {"start", c->start.us},
                        {"end", c->start.us + c->duration.us},
                        {"text", text ? text->text : std::string()}});
  }
  return {{"transcribed", !words.empty()}, {"lines", std::move(lines)}, {"captions", std::move(captions)}};
}

}  // namespace qm_core::logic
