// The plan, copy and type rules, and the pass over the text layers.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "qm/core/model/flex/flex.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/captions/caption_faces.hpp"
#include "tools/design_review/rule_context.hpp"
#include "tools/design_review/sample_words.hpp"
#include "tools/shared/timeline_facts.hpp"

namespace qm_mcp::design_review::rules {

namespace utf8 = qm_core::text::utf8;

namespace {

// An issue naming clips, placed at the first one's start.
DesignIssue at_clips(std::string_view rule, std::string_view severity,
                     const std::vector<const Clip*>& clips, std::string detail, std::string fix) {
  DesignIssue out = issue(rule, severity, std::move(detail), std::move(fix));
  for (const Clip* c : clips) out.clip_ids.push_back(c->id.to_string());
  // Uses the first clip in the order given, which is the earliest only if the caller's list is in
  // time order. An empty list leaves the time as issue() set it.
  if (!clips.empty()) out.at_us = clips.front()->start.us;
  return out;
}

// A clip counts as designed when it comes from a preset or belongs to a group. title_pass leaves
// such clips out of the hand-made count and the size buckets, and doesn't record their base
// colour.
bool is_designed(const Clip& clip) {
  return static_cast<bool>(clip.preset_ref) || static_cast<bool>(clip.group);
}

// Searched for anywhere in lower-cased text, so entries must be lower case. The array size must
// match the entries too: a spare slot would be an empty string, which is found in every text and
// would flag every layer.
constexpr std::array<std::string_view, 21> placeholder_needles{
    "0.0",        "00k",          "00,000",    "$00",       "00%",          "00h",
    "code00",     "for 00 days",  "your app",  "yourbrand", "@yourname",    "your product",
    "your store", "second store", "your name", "your role", "project name", "00+",
    "$00.0k",     "00.0%",        "+00%"};

// Matched by title_pass against the start of the trimmed, lower-cased title, as a whole phrase.
// These are stricter than the needles above, since words like "headline" can occur in real copy.
constexpr std::array<std::string_view, 12> placeholder_phrases{
    "your title", "title here", "subtitle", "lorem ipsum", "make it move", "your text",
    "headline",   "tagline",    "add text", "your brand",  "company name", "click here"};

// Compared with whole words from launch_words, so an entry must be lower case and contain no
// spaces; a hyphen is fine because the splitter keeps it.
constexpr std::array<std::string_view, 10> stock_words{
    "unlock",     "seamless",      "seamlessly",  "effortless",  "effortlessly",
    "next-level", "revolutionize", "introducing", "supercharge", "game-changer"};

// Words of letters, digits and hyphens.
std::vector<std::string> launch_words(std::string_view lowered) {
  std::vector<std::string> out;
  std::string word;
  // No step in the header: utf8::next moves at past the character it reads. "next-level, 10x!"
  // yields "next-level" and "10x".
  for (std::size_t at = 0; at < lowered.size();) {
    const char32_t ch = utf8::next(lowered, at);
    const auto c = static_cast<UChar32>(ch);
    if (ch == U'-' || u_isalpha(c) || u_isdigit(c)) {
      utf8::append(word, ch);
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // built.
      word.clear();
    }
  }
  // Text that ends in a letter or digit has no separator to close its last word, so it is added
  // here.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace

// Echoes the written plan back as an issue so the video can be judged against it, or asks for one
// when it is absent. Either way it raises at most one issue.
void plan(const Context& c, Issues& out) {
  for (const auto& note : c.project.presentation.notes) {
    const std::string_view trimmed = utf8::trim_white_space(note.text);
    // The first note starting with "idea:" in any case wins, and the return keeps later ones from
    // being reported too. The message quotes the note in its own casing.
    if (lower_text(trimmed).starts_with("idea:")) {
      out.push_back(issue("story", "low", "The plan: " + std::string(trimmed),
                          "Watch it beat by beat against this: does each beat do its job, does the "
                          "story turn where planned, is there one thing to look at in each frame? "
                          "Rebuild the weakest two."));
      return;
    }
  }
  // Reached only when no note held a plan. Videos of 8 s or less are let off.
  if (c.end > 8'000'000)
    out.push_back(issue("no_story", "low", "No idea or beats written down for this video.",
                        "Write them (project_note_add {text: \"Idea: \u2026 Beats: \u2026\", by: "
                        "\"ai\"}) so every pass is judged against the same plan."));
}

void text_cut(const Context& c, Issues& out) {
  // The flag selects which squeezed layers come back: true here for those cut off, false in
  // text_shrunk for those made smaller. The two results differ in severity, high against low.
  const std::vector<const Clip*> cut = squeezed_text_clips(c.project.timeline.clips, true);
  if (!cut.empty())
    out.push_back(at_clips(
        "text_cut", "high", cut,
        fmt::format("{} text layers are too long for their preset and are cut off.", cut.size()),
        "Shorten the words; presets_list gives each field's limit."));
}

void text_shrunk(const Context& c, Issues& out) {
  const std::vector<const Clip*> shrunk = squeezed_text_clips(c.project.timeline.clips, false);
  if (!shrunk.empty())
    out.push_back(at_clips(
        "text_shrunk", "low", shrunk,
        fmt::format("{} text layers were made smaller to fit their preset.", shrunk.size()),
        "Shorten the words to bring them back to the designed size."));
}

void sample_comment(const Context& c, Issues& out) {
  // These are already id strings rather than clips, so the issue is filled directly instead of
  // through at_clips and gets no start time from a clip.
  std::vector<std::string> cards = comment_cards_without_comment(c.project.timeline.clips);
  if (cards.empty()) return;
  DesignIssue made =
      issue("sample_comment", "high",
            "A comment card still shows sample words that look like a real viewer's.",
            "Replace them with a comment someone actually wrote.");
  made.clip_ids = std::move(cards);
  out.push_back(std::move(made));
}

// Gathers every text layer holding a needle into a single issue, captions included. title_pass
// instead raises one issue per title for its phrases.
void placeholder(const Context& c, Issues& out) {
  std::vector<const Clip*> found;
  for (const Clip& clip : c.project.timeline.clips) {
    const TextContent* t = text_of(clip);
    if (!t) continue;
    const std::string l = lower_text(t->text);
    if (std::any_of(placeholder_needles.begin(), placeholder_needles.end(),
                    [&](std::string_view n) { return l.find(n) != std::string::npos; }))
      found.push_back(&clip);
  }
  if (!found.empty())
    out.push_back(
        at_clips("placeholder", "high", found,
                 fmt::format("{} text layers still show sample words or numbers.", found.size()),
                 "Replace them with real facts, or empty the field so it collapses."));
}

void title_pass(Context& c, Issues& out) {
  TextPass& g = c.text;
  const float body_min = c.pick(32, 44);
  for (const Clip& clip : c.project.timeline.clips) {
    const TextContent* t = text_of(clip);
    if (!t) continue;
    const std::string id = clip.id.to_string();
    // Text without a font of its own is filed under "(default)", which then counts as a family.
    // Ids are added per use, so a clip whose spans name fonts can appear several times.
    g.families[t->font ? *t->font : std::string("(default)")].push_back(id);
    for (const auto& span : t->spans)
      if (span.font) g.families[*span.font].push_back(id);
    const bool designed = is_designed(clip);
    // Only the base colour depends on this. Span colours are recorded for designed clips too.
    if (!designed) g.colours[normalised_colour(t->color)].push_back(id);
    for (const auto& span : t->spans)
      if (span.color) g.colours[normalised_colour(*span.color)].push_back(id);
    // The limit follows the type size: a 100 px text is heavy once its outline is wider than 4.
    // This sits above the caption branch so that captions are checked as well.
    if (t->stroke_width > 0.04f * t->size) g.heavy.push_back(id);

    if (clip.kind == ClipKind::Caption) {
      g.caption_sizes.push_back(t->size);
      // Captions contribute fonts, colours, outlines and sizes, then leave here. The title counts
      // and all the copy and reading checks below don't apply to them.
      continue;
    }
    ++g.titles;
    if (!designed) ++g.hand_made;
    const std::string own = normalised_colour(t->color);
    // A title counts as accented once if any span's colour differs from its own. Normalising both
    // sides keeps two spellings of one colour from looking like an accent.
    if (std::any_of(t->spans.begin(), t->spans.end(),
                    [&](const auto& s) { return s.color && normalised_colour(*s.color) != own; }))
      ++g.accented;
    // Rounds to the nearest 4 px so that tiny differences don't count as separate sizes: 47 and 49
    // both land on 48, while 50 goes to 52.
    if (!designed) g.size_buckets.insert(static_cast<std::int64_t>(std::round(t->size / 4.0f)) * 4);
    g.biggest = std::max(g.biggest, t->size);
    const std::size_t words = word_count(t->text);

    // placeholder_copy
    const std::string_view trimmed = utf8::trim_white_space(t->text);
    const std::string l = lower_text(trimmed);
    for (std::string_view phrase : placeholder_phrases) {
      // Matches the whole title or the phrase followed by a space, so "headline here" is caught
      // but "headlines" isn't. The length test must come before the index that reads the character
      // after the phrase.
      if (l == phrase ||
          (l.starts_with(phrase) && l.size() > phrase.size() && l[phrase.size()] == ' ')) {
        out.push_back(at_clips("placeholder_copy", "high", {&clip},
                               fmt::format("\"{}\" is placeholder copy.", trimmed),
                               "Write the real line: specific to the product or story, from the "
                               "brand's own words."));
        break;
      }
    }
    // stock_copy
    for (const std::string& word : launch_words(lower_text(t->text))) {
      // The first stock word is enough; the break below keeps a title with several from raising
      // one issue for each.
      if (std::find(stock_words.begin(), stock_words.end(), word) != stock_words.end()) {
        out.push_back(at_clips("stock_copy", "medium", {&clip},
                               fmt::format("\"{}\" is a stock launch word.", word),
                               "Say what it does, in the product's own concrete terms: the number, "
                               "the action, the result."));
        break;
      }
    }
    if (words >= 1 && t->size < body_min)
      out.push_back(
          at_clips("text_too_small", "medium", {&clip},
                   fmt::format("{:.0f} px text is hard to read on a phone.", t->size),
                   fmt::format("Body text at least {:.0f} px on this format.", body_min)));
    if (words > 14)
      out.push_back(at_clips("wall_of_text", "medium", {&clip},
                             fmt::format("{} words in one title.", words),
                             "Cut to 12 words or fewer, or split it across two beats; let the "
                             "voice-over or captions carry the rest."));
    // Titles with a text effect and clock text are exempt from the reading-time test, as is text
    // with no words.
    if (words >= 1 && !t->effect && !is_clock_text(t->text)) {
      // Three words need 0.3 x 3 + 0.5 = 1.4 s. One word works out at 0.8 s and is raised to the 1
      // s minimum.
      const double need = std::max(0.3 * static_cast<double>(words) + 0.5, 1.0);
      const double shown = static_cast<double>(clip.duration.us) / 1'000'000.0;
      // The 0.05 s of slack forgives small shortfalls: for three words 1.38 s passes and 1.3 s
      // doesn't.
      if (shown + 0.05 < need)
        out.push_back(at_clips(
            "too_quick_to_read", "medium", {&clip},
            fmt::format("On screen {:.1f} s; {} words need about {:.1f} s.", shown, words, need),
            "Hold it longer (0.3 s a word + 0.5 s) or cut words."));
    }
  }
}

void too_many_fonts(const Context& c, Issues& out) {
  const auto& families = c.text.families;
  // Two families are allowed, with "(default)" counting as one of them.
  if (families.size() < 3) return;
  // Holds pointers to the id lists instead of copies, which works because the families in the
  // context aren't changed while this runs.
  std::vector<std::pair<std::string, const std::vector<std::string>*>> ordered;
  for (const auto& [name, ids] : families) ordered.emplace_back(name, &ids);
  // Puts the most used families first, so the two to keep lead the list. The stable sort leaves
  // ties in the order they had in families.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a.second->size() > b.second->size();
  });
  DesignIssue made;
  made.rule = "too_many_fonts";
  made.severity = "high";
  // Starts at index 2 to skip the two main families. With 9, 4 and 1 uses, only the clip in the
  // third is named as the one to change.
  for (std::size_t i = 2; i < ordered.size(); ++i)
    made.clip_ids.insert(made.clip_ids.end(), ordered[i].second->begin(), ordered[i].second->end());
  std::string names;
  for (const auto& [name, ids] : families) names += (names.empty() ? "" : ", ") + name;
  made.detail = fmt::format("{} type families: {}.", families.size(), names);
  made.fix =
      "Two at most: one for headlines, one for everything else (the brand's heading and body "
      "fonts).";
  out.push_back(std::move(made));
}

void no_type_scale(const Context& c, Issues& out) {
  // The buckets hold sizes of hand-made titles only, already rounded to 4 px, so seven here means
  // seven clearly different sizes.
  if (c.text.titles >= 3 && c.text.size_buckets.size() >= 7)
    out.push_back(issue("no_type_scale", "medium",
                        fmt::format("{} different title sizes.", c.text.size_buckets.size()),
                        "Use 2 or 3 sizes, and reuse them."));
}

void timid_headline(const Context& c, Issues& out) {
  const float headline_min = c.pick(96, 130), headline_max = c.pick(160, 220);
  // Judges the biggest title of all, designed ones included, and stays silent when there are no
  // titles. headline_max plays no part in the test; it only completes the range in the advice.
  if (c.text.titles >= 1 && c.text.biggest < headline_min)
    out.push_back(issue("timid_headline", "medium",
                        fmt::format("The biggest title is {:.0f} px.", c.text.biggest),
                        fmt::format("Give it one bold headline, {:.0f}\u2013{} px on this format.",
                                    headline_min, headline_max)));
}

void caption_too_small(const Context& c, Issues& out) {
  // Sorted as a copy, since the context is read-only here.
  std::vector<float> sizes = c.text.caption_sizes;
  if (sizes.size() < 3) return;
  std::sort(sizes.begin(), sizes.end());
  // The median keeps a few captions shrunk for a long word from deciding the result. With an even
  // count it takes the upper middle: 36, 38, 60 and 62 give 60.
  const float median = sizes[sizes.size() / 2];
  const float caption_min = c.pick(40, 56);
  if (median < caption_min)
    out.push_back(issue("caption_too_small", "medium",
                        fmt::format("Captions are about {:.0f} px.", median),
                        fmt::format("Make them at least {:.0f} px ({} on this format reads well): "
                                    "captions_restyle {{scale}}. A long word fits by shrinking its "
                                    "own caption only.",
                                    caption_min, c.vertical ? "70-90 px" : "48-60 px")));
}

void dim_caption_words(const Context& c, Issues& out) {
  std::size_t dimmed = 0;
  for (const Clip& clip : c.project.timeline.clips) {
    if (clip.kind != ClipKind::Caption) continue;
    const TextContent* t = text_of(clip);
    if (!t || !t->animator || !t->animator->active) continue;
    const float rest = t->animator->active->rest_opacity;
    // Up to 0.05 the unsaid words are treated as hidden and from 0.8 as full strength; only the
    // range between counts as dimmed.
    if (rest > 0.05f && rest < 0.8f) ++dimmed;
  }
  // Needs at least three captions and more than half of them dimmed: of ten, five pass and six are
  // reported. The total comes from title_pass.
  if (c.text.caption_sizes.size() >= 3 && c.text.caption_sizes.size() < 2 * dimmed)
    out.push_back(issue("dim_caption_words", "medium",
                        fmt::format("{} captions show their unsaid words dimmed.", dimmed),
                        "Hide words until they're said, or show the whole line at full strength "
                        "with one word highlighted (captions_restyle)."));
}

void plain_captions(const Context& c, Issues& out) {
  if (!c.speech || c.end <= 8'000'000) return;
  // A caption style among the brand's favourites switches the rule off, because the look was then
  // chosen for the brand.
  if (const auto& brand = c.project.presentation.brand)
    for (const std::string& f : brand->favourites)
      if (f.starts_with("caption:") || f.starts_with("saved-caption:")) return;
  std::size_t total = 0, plain = 0;
  for (const Clip& clip : c.project.timeline.clips) {
    if (clip.kind != ClipKind::Caption) continue;
    const TextContent* t = text_of(clip);
    if (!t) continue;
    ++total;
    // Plain means no styled spans and text unchanged by upper-casing. A caption without letters,
    // such as "2024", meets that too.
    if (t->spans.empty() && t->text == upper_text(t->text)) ++plain;
  }
  // At least six captions, of which 70% or more are plain. Multiplying keeps it in whole numbers:
  // 7 of 10 gives 70 >= 70 and fires.
  if (total >= 6 && plain * 10 >= total * 7)
    out.push_back(
        issue("plain_captions", "high",
              fmt::format("{} of {} captions are one size in capitals: a stock subtitle look.",
                          plain, total),
              "Design them: a few words on the chest, small words with one far bigger in a "
              "contrasting face or colour (text with spans)."));
}

void heavy_stroke(const Context& c, Issues& out) {
  // The ids were collected by title_pass from titles and captions alike, so one issue covers both.
  if (c.text.heavy.empty()) return;
  DesignIssue made =
      issue("heavy_stroke", "high", "A thick outline on the text looks cheap.",
            "Remove it, or keep it under 3% of the type size; a soft shadow reads better.");
  made.clip_ids = c.text.heavy;
  out.push_back(std::move(made));
}

void hand_made_titles(const Context& c, Issues& out) {
  // Fires when more than half are hand-made: 3 of 5 gives 5 < 6 and is reported, while 2 of 4
  // gives 4 < 4 and passes.
  if (c.text.titles >= 3 && c.text.titles < 2 * c.text.hand_made)
    out.push_back(
        issue("hand_made_titles", "low",
              fmt::format("{} of {} titles are hand-made.", c.text.hand_made, c.text.titles),
              "Fine when made on purpose for this look. Otherwise start from the catalogue "
              "(presets_choose, preset_apply) and restyle it: its items are spaced by "
              "designers and refit to the text."));
}

void caption_on_face(const Context& c, Issues& out) {
  // The face comparison is done by captions_over_faces; this rule only turns the captions it
  // returns into one issue, with their ids converted to text.
  const auto over = caption_faces::captions_over_faces(c.project);
  if (over.captions.empty()) return;
  DesignIssue made = issue("caption_on_face", "high", "Captions cross the speaker's face.",
                           "Move them below the chin (captions_clear_face does it).");
  made.clip_ids = dispatch::id_texts(over.captions);
  out.push_back(std::move(made));
}

void sample_words_rule(const Context& c, Issues& out) {
  const std::vector<std::string> lines = sample_words(c.project);
  if (lines.empty()) return;
  std::string joined;
  // All the lines go into one message, separated by semicolons because a line may itself contain
  // commas. The issue quotes the words and carries no clip ids.
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "; ") + line;
  out.push_back(
      issue("sample_words", "high", "Still showing sample words: " + joined + ".",
            "Replace each with real words using preset_variables_set, or remove the item."));
}

}  // namespace qm_mcp::design_review::rules
