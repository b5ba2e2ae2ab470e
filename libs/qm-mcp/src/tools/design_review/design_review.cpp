#include "tools/design_review/design_review.hpp"

#include "tools/design_review/review.hpp"
#include "tools/design_review/review_brief.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/project/project_set_presentation.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/checks/export_check.hpp"
#include "tools/checks/clip_facts.hpp"
#include "tools/checks/layout.hpp"
#include "tools/choose/cutout.hpp"
#include "tools/design_review/sample_words.hpp"

namespace qm_mcp::design_review {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TextContent;
using qm_core::model::project::Project;
using qm_core::model::timeline::clip_end;

namespace {

using checks::clock;
using checks::is_picture_clip;
using checks::sounds;
using checks::text_of;

// Stretches of nothing on screen this long or longer read as black frames.
constexpr std::int64_t black_gap_us = 500'000;
// A single picture held this long with nothing over it drags.
constexpr std::int64_t long_shot_us = 20'000'000;
constexpr std::size_t remembered_reviews = 20;
constexpr std::int64_t ending_fade_us = 500'000;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// The person's words the review reads: the brief, then the project's notes.
std::string request_text(const Project& project, const std::optional<std::string>& brief) {
  std::string out = brief.value_or("");
  for (const auto& note : project.presentation.notes) out += "\n" + note.text;
  return lower(out);
}

// The words of a request that set a suggestion of each area aside.
const std::map<std::string_view, std::vector<std::string_view>>& waivers() {
  static const std::map<std::string_view, std::vector<std::string_view>> table{
      {"sound", {"no music", "no sound", "silent", "without music", "without sound"}},
      {"ending", {"hard cut", "abrupt", "no fade"}},
      {"pacing", {"slow", "calm", "long shot", "long take"}},
      {"fonts", {"mixed fonts", "several fonts", "many fonts"}},
      {"repetition", {"repeat", "same as last", "like the last"}},
  };
  return table;
}

void black_frames(const Project& project, std::vector<ReviewNote>& out) {
  std::vector<std::pair<std::int64_t, std::int64_t>> shown;
  for (const Clip& c : project.timeline.clips)
    if (qm_core::model::timeline::is_visual_track(c.track) && c.duration.us > 0)
      shown.emplace_back(c.start.us, clip_end(c).us);
  if (shown.empty()) return;
  std::ranges::sort(shown);
  std::int64_t covered = 0;
  for (const auto& [a, b] : shown) {
    if (a - covered >= black_gap_us)
      out.push_back({"black_frames", "defect",
                     fmt::format("Nothing is on screen from {} to {}: a black gap. Close it or "
                                 "put something there.",
                                 clock(Time{covered}), clock(Time{a})),
                     fmt::format("{} µs with no layer", a - covered), {}, false, {}});
    covered = std::max(covered, b);
  }
}

std::string review_print(const Project& project) {
  std::set<std::string> parts;
  for (const Clip& c : project.timeline.clips) {
    if (const TextContent* t = text_of(c)) parts.insert("t:" + t->text);
    if (const auto* m = qm_core::model::project::media_of(project, c)) parts.insert("m:" + m->path);
  }
  std::string joined;
  for (const std::string& p : parts) joined += p + '\x1f';
  return joined;
}

fs::path reviews_file() { return qm_core::folders::data_dir() / "design-reviews.json"; }

json read_reviews() {
  std::ifstream in(reviews_file());
  if (!in) return json::array();
  json list = json::parse(in, nullptr, false);
  return list.is_array() ? list : json::array();
}

void repeats_recent(const Project& project, bool remember, std::vector<ReviewNote>& out) {
  const std::string print = review_print(project);
  if (print.empty()) return;
  const std::string id = project.id.to_string();
  json list = read_reviews();
  for (const json& item : list)
    if (item.is_object() && item.value("project", "") != id && item.value("print", "") == print) {
      out.push_back({"repetition", "medium",
                     "This video repeats a recent one: the same words and footage. Change the "
                     "look or the copy so it doesn't feel like a rerun.",
                     {}, {}, false, {}});
      break;
    }
  if (!remember) return;
  json kept = json::array();
  kept.push_back(json{{"project", id}, {"print", print}});
  for (const json& item : list)
    if (item.is_object() && item.value("project", "") != id && kept.size() < remembered_reviews)
      kept.push_back(item);
  std::error_code ec;
  fs::create_directories(reviews_file().parent_path(), ec);
  std::ofstream(reviews_file()) << kept.dump();
}

void taste(const Project& project, std::vector<ReviewNote>& out) {
  const Time length = project.timeline.duration();
  // Fonts: more than two families read as a ransom note.
  std::set<std::string> fonts;
  std::map<std::string, std::vector<ClipId>> texts;
  for (const Clip& c : project.timeline.clips)
    if (const TextContent* t = text_of(c)) {
      fonts.insert(t->font.value_or(project.default_font.value_or("")));
      const std::string words{qm_core::text::utf8::trim_ascii_space(t->text)};
      if (!words.empty() && c.kind != qm_core::model::clip::ClipKind::Caption)
        texts[words].push_back(c.id);
    }
  if (fonts.size() > 2)
    out.push_back({"fonts", "medium",
                   fmt::format("{} fonts: keep to two (one for titles, one for body text).",
                               fonts.size()),
                   {}, {}, false, {}});
  // Sound.
  if (length.us > 5'000'000 &&
      std::ranges::none_of(project.timeline.clips, [&](const Clip& c) { return sounds(project, c); }))
    out.push_back({"sound", "medium",
                   "The video is silent: add music (music_add) or sound effects "
                   "(sfx_generate) under it.",
                   {}, {}, false, {}});
  // Pacing.
  for (const Clip& c : project.timeline.clips)
    if (is_picture_clip(c) && c.duration.us >= long_shot_us) {
      bool covered = false;
      for (const Clip& o : project.timeline.clips)
        if (&o != &c && o.content && o.start < clip_end(c) && c.start < clip_end(o)) covered = true;
      if (!covered) {
        out.push_back({"pacing", "low",
                       fmt::format("One shot holds for {:.0f} s with nothing over it: cut it, "
                                   "zoom in or add a title.",
                                   c.duration.secs()),
                       {}, {c.id}, false, {}});
        break;
      }
    }
  // Repetition of the same words.
  for (const auto& [words, ids] : texts)
    if (ids.size() > 1)
      out.push_back({"repetition", "low",
                     fmt::format("\"{}\" shows {} times: say it once, or vary it.",
                                 qm_core::text::utf8::first_chars(words, 40), ids.size()),
                     {}, ids, false, {}});
  // Ending: the last picture stops dead.
  const Clip* last = nullptr;
  for (const Clip& c : project.timeline.clips)
    if (qm_core::model::timeline::is_visual_track(c.track) && clip_end(c) == length &&
        length.us > 0)
      last = &c;
  if (last && last->fade_out.us == 0 && last->duration.us > 2 * ending_fade_us)
    out.push_back({"ending", "medium",
                   "The video stops dead on its last frame: fade the last layer out.", {},
                   {last->id}, last->locked_props.empty(), {}});
}

// Words that should never reach a finished video: cut-off text, sample copy of templates and
// catalogue items, demonstration comments. Each is settled by editing words, so each is high.
constexpr std::array<std::string_view, 21> placeholder_needles{
    "0.0",        "00k",         "00,000",      "$00",          "00%",       "00h",
    "code00",     "for 00 days", "your app",    "yourbrand",    "@yourname", "your product",
    "your store", "second store", "your name",  "your role",    "project name", "00+",
    "$00.0k",     "00.0%",       "+00%"};
constexpr std::array<std::string_view, 12> placeholder_phrases{
    "your title", "title here", "subtitle", "lorem ipsum",  "make it move", "your text",
    "headline",   "tagline",    "add text", "your brand",   "company name", "click here"};

ReviewNote copy_note(std::string text, std::string evidence, std::vector<ClipId> ids) {
  return {"copy", "high", std::move(text), std::move(evidence), std::move(ids), false, {}};
}

void copy_rules(const Project& project, std::vector<ReviewNote>& out) {
  std::vector<ClipId> cut, comments, placeholders;
  for (const Clip& c : project.timeline.clips) {
    if (c.flex && c.flex->truncated) cut.push_back(c.id);
    if (c.preset_ref && c.preset_ref->id.starts_with("graphic.comment.") &&
        !c.preset_ref->values.contains("comment"))
      comments.push_back(c.id);
    if (const TextContent* t = text_of(c)) {
      const std::string words = lower(t->text);
      if (std::ranges::any_of(placeholder_needles, [&](std::string_view needle) {
            return words.find(needle) != std::string::npos;
          }))
        placeholders.push_back(c.id);
    }
  }
  if (!cut.empty())
    out.push_back(copy_note(fmt::format("{} text layers are too long for their preset and are cut "
                                        "off. Shorten the words; each field has its limit.",
                                        cut.size()),
                            "text_cut", cut));
  if (!comments.empty())
    out.push_back(copy_note("A comment card still shows sample words that look like a real "
                            "viewer's. Replace them with a comment someone actually wrote.",
                            "sample_comment", comments));
  if (!placeholders.empty())
    out.push_back(copy_note(fmt::format("{} text layers still show sample words or numbers. "
                                        "Replace them with real facts, or empty the field so it "
                                        "collapses.",
                                        placeholders.size()),
                            "placeholder", placeholders));
  for (const Clip& c : project.timeline.clips) {
    const TextContent* t = text_of(c);
    if (!t || c.kind == qm_core::model::clip::ClipKind::Caption) continue;
    const std::string_view trimmed = qm_core::text::utf8::trim_ascii_space(t->text);
    const std::string words = lower(trimmed);
    const bool placeholder = std::ranges::any_of(placeholder_phrases, [&](std::string_view p) {
      return words == p || (words.starts_with(p) && words.size() > p.size() &&
                            words[p.size()] == ' ');
    });
    if (placeholder)
      out.push_back(copy_note(fmt::format("\"{}\" is placeholder copy. Write the real line: "
                                          "specific to the product or story, from the brand's own "
                                          "words.",
                                          trimmed),
                              "placeholder_copy", {c.id}));
  }
  const std::vector<std::string> samples = sample_words(project);
  if (!samples.empty()) {
    std::string joined;
    for (const std::string& line : samples) joined += (joined.empty() ? "" : "; ") + line;
    out.push_back(copy_note("Still showing sample words: " + joined +
                                ". Replace each with real words using preset_variables_set, or "
                                "remove the item.",
                            "sample_words", {}));
  }
}

}  // namespace

ReviewReport run_design_review(const Project& project, bool layout, bool remember,
                               const layout_check::FrameSource& frames) {
  ReviewReport r;
  if (layout)
    for (const auto& issue : layout_check::check_layout(project, std::nullopt, frames))
      r.defects.push_back({issue.kind == "contrast" ? "readability" : "layout", "defect",
                           "\"" + issue.text + "\": " + issue.detail,
                           fmt::format("{} from {} to {} µs", issue.kind, issue.from.us, issue.to.us),
                           {issue.clip_id}, false, {}});
  for (const auto& issue : export_check::run_export_check(project, false)) {
    if (issue.kind == "loudness") {
      r.defects.push_back({"sound", "defect", issue.text, "no loudness target", issue.clip_ids,
                           true, {}});
      continue;
    }
    const std::string area = issue.kind == "cut_flash"      ? "black_frames"
                             : issue.kind == "clipped_word" ? "sound"
                                                            : "layout";
    r.defects.push_back({area, "defect", issue.text,
                         fmt::format("{} at {} µs", issue.kind, issue.at.us), issue.clip_ids,
                         false, {}});
  }
  black_frames(project, r.defects);
  copy_rules(project, r.suggestions);
  // Cut-out effects past the video's budget make the export crawl.
  if (auto heavy = choose::cutout_budget_note(project))
    r.suggestions.push_back({"effects", "high",
                             *heavy + " Shorten or remove cut-out effects so the video exports on budget.",
                             "heavy_effects", {}, false, {}});
  taste(project, r.suggestions);
  repeats_recent(project, remember, r.suggestions);

  int score = 100 - 15 * static_cast<int>(r.defects.size());
  for (const ReviewNote& s : r.suggestions)
    score -= s.severity == "high" ? 8 : s.severity == "medium" ? 4 : 1;
  r.score = std::max(0, score);
  const char grade = r.score >= 90 && r.defects.empty() ? 'A'
                     : r.score >= 75                    ? 'B'
                     : r.score >= 55                    ? 'C'
                                                        : 'D';
  r.grade = std::string(1, grade);
  return r;
}

namespace {

// The suggestions with the request words that set each aside.
std::vector<ReviewNote> with_waivers(const Project& project, const ReviewReport& review,
                                     const std::optional<std::string>& brief) {
  const std::string request = request_text(project, brief);
  std::vector<ReviewNote> out = review.suggestions;
  for (ReviewNote& s : out) {
    const auto row = waivers().find(s.area);
    if (row == waivers().end()) continue;
    for (std::string_view word : row->second)
      if (request.find(word) != std::string::npos) s.set_aside_by.emplace_back(word);
  }
  return out;
}

std::vector<CommandCall> commands_for(const Project& project, const ReviewNote& note) {
  std::vector<CommandCall> out;
  if (!note.automatic) return out;
  if (note.area == "sound") {
    qm_core::commands::project::project_set_presentation::ProjectSetPresentation set;
    set.mix = project.presentation.mix;
    set.mix->loudness = -14;
    out.emplace_back(std::move(set));
  } else if (note.area == "ending") {
    qm_core::commands::clip::clip_set_audio::ClipSetFades fades;
    fades.clip_ids = note.clip_ids;
    fades.fade_out = Time{ending_fade_us};
    out.emplace_back(std::move(fades));
  }
  return out;
}

json note_json(const ReviewNote& n) {
  json ids = json::array();
  for (const ClipId& id : n.clip_ids) ids.push_back(id.to_string());
  json out = json{{"area", n.area}, {"severity", n.severity}, {"text", n.text},
                  {"clip_ids", std::move(ids)}, {"auto", n.automatic}};
  if (!n.evidence.empty()) out["evidence"] = n.evidence;
  return out;
}

}  // namespace

std::vector<FixNote> review_notes(const Project& project, const ReviewReport& review,
                                  const std::optional<std::string>& brief) {
  std::vector<FixNote> out;
  for (const ReviewNote& d : review.defects) out.push_back({d, commands_for(project, d)});
  for (const ReviewNote& s : with_waivers(project, review, brief))
    if (s.set_aside_by.empty()) out.push_back({s, commands_for(project, s)});
  return out;
}

json review_answer(const Project& project, const ReviewReport& review,
                   const std::optional<std::string>& brief) {
  json defects = json::array(), suggestions = json::array(), set_aside = json::array();
  for (const ReviewNote& d : review.defects) defects.push_back(note_json(d));
  for (const ReviewNote& s : with_waivers(project, review, brief)) {
    if (s.set_aside_by.empty()) {
      suggestions.push_back(note_json(s));
      continue;
    }
    json aside = note_json(s);
    aside["because"] = "the request says \"" + s.set_aside_by.front() + "\"";
    set_aside.push_back(std::move(aside));
  }
  const bool has_brief = brief && !qm_core::text::utf8::trim_ascii_space(*brief).empty();
  json read_from = has_brief                              ? json("brief")
                   : !project.presentation.notes.empty() ? json("project notes")
                                                          : json(nullptr);
  const char* verdict =
      review.grade == "A"   ? "Ready: polish only if asked."
      : review.grade == "B" ? "Close: fix the defects and the high and medium suggestions, then stop."
                            : "Not ready: fix the defects first, then the suggestions from the "
                              "top, then review once more.";
  return json{{"score", review.score},
              {"grade", review.grade},
              {"verdict", verdict},
              {"brief_read_from", std::move(read_from)},
              {"defects", std::move(defects)},
              {"suggestions", std::move(suggestions)},
              {"set_aside", std::move(set_aside)},
              {"how",
               "Defects are measured (evidence has the numbers) and should be fixed. Suggestions "
               "are taste: follow them unless the person asked otherwise; tell design_review the "
               "request with `brief` and record lasting wishes with project_note_add. Saved "
               "designs and locked clips aren't restyled."}};
}

json export_blockers(const Project& project) {
  json out = json::array();
  for (const DesignIssue& issue : review_brief::set_aside(project, review(project, false, false), std::nullopt).kept)
    if (issue.severity == "high") out.push_back(to_json(issue));
  return out;
}

}  // namespace qm_mcp::design_review
