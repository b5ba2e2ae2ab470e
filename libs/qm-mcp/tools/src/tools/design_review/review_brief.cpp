/*
 * Turns the design review's issues into the brief an agent works from. compose gathers the words
 * the request is read from and the clips to leave alone, then has classify take out the
 * suggestions that the request or a saved design speaks against. Only what is left is scored,
 * graded and split into defect and suggestion rows; the rest is listed under "set_aside" with a
 * reason. Defects pass through classify untouched, so a request can't wave one away.
 */
#include "tools/design_review/review_brief.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/prop_lock.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/design_review/rule_context.hpp"

namespace qm_mcp::review_brief {

using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;
namespace utf8 = qm_core::text::utf8;

namespace {

// Rules that count as measured defects. A rule id missing here is a suggestion, which a request or
// a saved design can set aside, so a new measured rule must be added. Keep the array's size equal
// to the number of ids: spare places would hold empty ids.
constexpr std::array<std::string_view, 23> defect_rules{
    "text_cut",     "text_shrunk",    "text_too_small",   "too_quick_to_read", "sample_comment",
    "sample_words", "placeholder",    "placeholder_copy", "yourbrand",         "safe_zone",
    "empty_frame",  "faces_not_read", "card_on_face",     "caption_on_face",   "off_brand_colour",
    "square_logo",  "heavy_effects",  "unlevelled_mix",   "overflow",          "contrast",
    "overlap",      "edge",           "offscreen"};

// Ties a group of suggestion rules to the wishes that overrule them. Phrases must be in lower
// case, because they are searched for in text that request_text has lowered.
struct Topic {
  std::vector<std::string_view> rules;
  std::vector<std::string_view> phrases;
  std::string_view reason;
};

// Built once, on the first call. Each rule stands in a single topic, which request_reason relies
// on, while a phrase may serve several: "minimal" answers both the flat look and the understated
// type. Within a topic the first phrase found is the one quoted, so the order decides the wording
// of the reason.
const std::vector<Topic>& topics() {
  static const std::vector<Topic> table{
      {{"no_music", "thin_sound", "off_beat", "busy_sound"},
       {"no music", "without music", "voice only", "no soundtrack", "silent",
        "no background music"},
       "the brief asks for no music"},
      {{"flat_video", "loud_texture", "stacked_texture"},
       {"flat", "2d", "no 3d", "no depth", "minimal", "clean look", "no effects"},
       "the brief asks for a flat, plain look"},
      {{"timid_headline", "no_type_scale"},
       {"small headline", "subtle", "understated", "minimal", "quiet type", "keep the size",
        "don't enlarge", "same size"},
       "the brief asks for understated type"},
      {{"even_pacing", "static_stretch", "dead_opening"},
       {"calm", "slow", "meditative", "steady pace", "no fast cuts", "relaxed", "long takes"},
       "the brief asks for a calm, steady pace"},
      {{"plain_captions"},
       {"plain captions", "simple captions", "subtitles", "subtitle style", "accessible captions"},
       "the brief asks for plain captions"},
      {{"bare_talking_head", "hand_made_titles"},
       {"talking head only", "no graphics", "no b-roll", "no broll", "just the speaker", "raw"},
       "the brief asks for the speaker without added graphics"},
      {{"weak_ending", "repeated_ending"},
       {"loop", "seamless", "no end card", "no call to action", "no cta"},
       "the brief asks for a loop or no end card"},
  };
  return table;
}

// Letters, digits and other numeric characters belong to a word; spaces, punctuation and hyphens
// end it. So "flat" is found in "flat-looking" but not in "flatter".
bool word_char(char32_t c) {
  return u_isUAlphabetic(static_cast<UChar32>(c)) ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
         u_isdigit(static_cast<UChar32>(c)) ||
         u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The character that ends just before `at`.
std::optional<char32_t> char_before(std::string_view text, std::size_t at) {
  if (at == 0) return std::nullopt;
  // Steps back over UTF-8 continuation bytes to the character's first byte, so that an accented
  // letter before a phrase is read whole and still counts as part of a word.
  std::size_t start = at - 1;
  while (start > 0 && utf8::is_continuation(text[start])) --start;
  std::size_t p = start;
  return utf8::next(text, p);
}

// Looks at the last three words before the phrase. In "please don't make it flat" these are "it",
// "make" and "don't", so "flat" is not taken as a wish. A negation further back has no effect.
bool negated(std::string_view text, std::size_t at) {
  const auto pieces = utf8::split_white_space(text.substr(0, at));
  for (std::size_t i = 0; i < 3 && i < pieces.size(); ++i) {
    const std::string_view w = pieces[pieces.size() - 1 - i];
    if (w == "no" || w == "not" || w == "never" || w.ends_with("n't")) return true;
  }
  return false;
}

// Gives the reason a suggestion goes against the request, with the matched phrase quoted, or
// nothing. "No music, please" arrives as "no music, please" and gives: the brief asks for no music
// ("no music"). A rule without a topic can't be overruled this way.
std::optional<std::string> request_reason(const RequestText& request, std::string_view rule) {
  for (const Topic& topic : topics()) {
    if (std::find(topic.rules.begin(), topic.rules.end(), rule) == topic.rules.end()) continue;
    for (std::string_view phrase : topic.phrases) {
      const std::string& text = request.text;
      // Each occurrence is tried, since an early one may sit inside a longer word or be negated
      // while a later one counts.
      for (std::size_t at = text.find(phrase); at != std::string::npos;
           at = text.find(phrase, at + 1)) {
        const auto before = char_before(text, at);
        std::size_t after_at = at + phrase.size();
        const std::optional<char32_t> after =
            after_at < text.size() ? std::optional<char32_t>(utf8::next(text, after_at))
                                   : std::nullopt;
        if ((before && word_char(*before)) || (after && word_char(*after))) continue;
        // Phrases that start with "no " carry their own negation, so the words before them aren't
        // checked for another.
        if (!phrase.starts_with("no ") && negated(text, at)) continue;
        return std::string(topic.reason) + " (\"" + std::string(phrase) + "\")";
      }
    }
    // The rule's own topic had no match, and no other topic holds the rule, so the search ends
    // here.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool is_defect(const DesignIssue& issue) {
  return std::find(defect_rules.begin(), defect_rules.end(), issue.rule) != defect_rules.end();
}

bool is_suggestion(const DesignIssue& issue) { return !is_defect(issue); }

// Joins the brief, the project's notes and the brand's notes, and names those that gave something.
// The line breaks keep the last word of one text from running into the first of the next. A blank
// brief or blank brand notes name no source; project notes do as soon as there is one. Lowering
// comes last, over the whole text.
RequestText request_text(const Project& project, const std::optional<std::string>& brief) {
  RequestText out;
  std::string text;
  if (brief && !utf8::trim_white_space(*brief).empty()) {
    text += *brief + "\n";
    out.sources.emplace_back("brief");
  }
  for (const auto& note : project.presentation.notes) text += note.text + "\n";
  if (!project.presentation.notes.empty()) out.sources.emplace_back("project notes");
  if (const auto& brand = project.presentation.brand;
      brand && brand->notes && !utf8::trim_white_space(*brand->notes).empty()) {
    text += *brand->notes;
    out.sources.emplace_back("brand notes");
  }
  out.text = design_review::rules::lower_text(text);
  return out;
}

// Maps clip ids to why their design is kept. A catalogue item comes first, then a group copied
// from a saved preset, then locks, so a locked clip in such a group reads as the saved preset.
KeptDesigns kept_designs(const Project& project) {
  KeptDesigns out;
  const auto& clips = project.timeline.clips;
  for (const Clip& c : clips) {
    const std::string id = c.id.to_string();
    if (c.preset_ref) {
      out[id] = "catalogue item " + c.preset_ref->id;
    } else if (!c.group || !c.group->copy_of) {
      if (qm_core::prop_lock::has_locks(c)) out[id] = "locked (prop_lock)";
    } else {
      out[id] = "saved preset " + *c.group->copy_of;
    }
  }
  // One kept clip protects its whole group. The groups are collected over all clips first, because
  // a kept clip may be stored after its group mates; clips that already have a reason keep it.
  std::set<std::string> groups;
  for (const Clip& c : clips)
    if (c.group && out.contains(c.id.to_string())) groups.insert(c.group->id.to_string());
  for (const Clip& c : clips)
    if (c.group && groups.contains(c.group->id.to_string()) && !out.contains(c.id.to_string()))
      out[c.id.to_string()] = "part of saved group " + c.group->name;
  return out;
}

// Splits the issues, keeping their order. The request is asked before the saved designs, so its
// reason wins when both apply.
SetAside classify(const Project& project, std::vector<DesignIssue> review,
                  const std::optional<std::string>& brief) {
  const RequestText request = request_text(project, brief);
  const KeptDesigns kept = kept_designs(project);
  SetAside out;
  out.set_aside = json::array();
  for (DesignIssue& issue : review) {
    std::optional<std::string> why;
    if (is_suggestion(issue)) {
      why = request_reason(request, issue.rule);
      // All of the issue's clips must be kept designs: with one free clip among them the
      // suggestion still has something to act on. An issue without clips can't be set aside here,
      // as all_of is true for an empty list. The reason quotes the first clip only.
      if (!why && !issue.clip_ids.empty() &&
          std::all_of(issue.clip_ids.begin(), issue.clip_ids.end(),
                      [&](const auto& id) { return kept.contains(id); }))
        why = "a saved design, kept as designed: " + kept.at(issue.clip_ids.front());
    }
    if (why) {
      out.set_aside.push_back(
          json{{"rule", std::string(issue.rule)}, {"clip_ids", issue.clip_ids}, {"why", *why}});
    } else {
      out.kept.push_back(std::move(issue));
    }
  }
  return out;
}

json finding_row(const DesignIssue& issue, const KeptDesigns& kept) {
  json out = design_review::to_json(issue);
  out["kind"] = is_defect(issue) ? "defect" : "suggestion";
  // The detail moves to "evidence", which is there in every row, null when the issue has no
  // detail.
  out["evidence"] = out.contains("detail") ? out["detail"] : json(nullptr);
  out.erase("detail");
  std::vector<std::string> reasons = saved_designs_of(issue.clip_ids, kept);
  if (!reasons.empty()) {
    out["saved_design"] = std::move(reasons);
    out["fix"] =
        issue.fix +
        " It's a saved design: change its values (preset_variables_set) rather than its look.";
  }
  return out;
}

// Names without an entry are skipped and equal reasons repeat, so the result can't be matched to
// the names by position.
std::vector<std::string> saved_designs_of(const std::vector<std::string>& names,
                                          const KeptDesigns& kept) {
  std::vector<std::string> out;
  for (const std::string& name : names)
    if (auto it = kept.find(name); it != kept.end()) out.push_back(it->second);
  return out;
}

json defect_rows(const std::vector<DesignIssue>& findings, const KeptDesigns& kept) {
  json out = json::array();
  for (const DesignIssue& issue : findings)
    if (is_defect(issue)) out.push_back(finding_row(issue, kept));
  return out;
}

json suggestion_rows(const std::vector<DesignIssue>& findings, const KeptDesigns& kept) {
  json out = json::array();
  for (const DesignIssue& issue : findings)
    if (!is_defect(issue)) out.push_back(finding_row(issue, kept));
  return out;
}

json compose(const Project& project, std::vector<DesignIssue> review,
             const std::optional<std::string>& brief) {
  // Read here for its sources; classify reads the request again for itself.
  const RequestText request = request_text(project, brief);
  const KeptDesigns kept = kept_designs(project);
  SetAside split = classify(project, std::move(review), brief);
  // Scored after the split, so what was set aside costs no points.
  const std::uint32_t score = design_fix::design_score(split.kept);
  // 90 is an A and 89 a B, 75 a B and 74 a C, 60 a C and 59 a D. The verdict has no step at 60: C
  // and D share the last one.
  const char* grade = score >= 90 ? "A" : score >= 75 ? "B" : score >= 60 ? "C" : "D";
  const char* verdict =
      score >= 90   ? "Ready: polish only if asked."
      : score >= 75 ? "Close: fix the defects and the high and medium suggestions, then stop."
                    : "Not ready: fix the defects first, then the suggestions from the top, then "
                      "review once more.";
  json out = json::object();
  out["score"] = score;
  out["grade"] = grade;
  out["verdict"] = verdict;
  out["brief_read_from"] = request.sources;
  out["defects"] = defect_rows(split.kept, kept);
  out["suggestions"] = suggestion_rows(split.kept, kept);
  out["set_aside"] = std::move(split.set_aside);
  out["how"] =
      "Defects are measured (evidence has the numbers) and should be fixed. Suggestions are taste: "
      "follow "
      "them unless the person asked otherwise; tell design_review the request with `brief` and "
      "record "
      "lasting wishes with project_note_add. Saved designs and locked clips aren't restyled.";
  return out;
}

}  // namespace qm_mcp::review_brief
