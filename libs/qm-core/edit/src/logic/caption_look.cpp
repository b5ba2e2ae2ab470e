/*
 * Works out which caption style and look would rebuild an existing text clip. The clip's text is
 * split into words with evenly spread times, each style is built from them with an empty look, and
 * both contents are compared as JSON trees. Differences become overrides, the size ratio becomes
 * the scale, and differing span colours become the text colour or accent. The candidate with the
 * fewest overrides wins, then the one with the fewest tweaks.
 */
#include "logic/caption_look.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/model/clip/text_lists.hpp"

namespace qm_core::logic {

namespace {

using model::clip::ClipContent;
using model::clip::TextContent;
using model::clip::TextSpan;

// `infer_caption_look` casts each number from 0 to this one to a style, so the enum must stay
// without gaps, and a style placed after this one is not tried until this moves.
constexpr CaptionStyle last_style = CaptionStyle::lockup;

// The size is covered by the look's scale and the spans by its colours; the text belongs to the
// clip and not to its look.
bool never_compared(const std::string& key) {
  return key == "spans" || key == "type" || key == "text" || key == "size";
}

// Word times are left out because the rebuilt caption has only guessed ones, which would make the
// animator differ for almost any clip.
nlohmann::json without_times(const nlohmann::json& v) {
  nlohmann::json out = v;
  if (out.is_object()) out.erase("times");
  return out;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_colour(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The fields of the clip's content that differ from the style's built content: the clip's
// value where it differs, JSON null where the clip lacks a field the style sets.
nlohmann::json overrides_against(const nlohmann::json& clip, const nlohmann::json& style) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : clip.items()) {
    if (never_compared(key)) continue;
    const auto theirs = style.find(key);
    if (key == "animator") {
      nlohmann::json mine = without_times(value);
      if (theirs == style.end() || !rec::json_equal(mine, without_times(*theirs)))
        out[key] = std::move(mine);
      continue;
    }
    if (theirs == style.end() || !rec::json_equal(value, *theirs)) out[key] = value;
  }
  // A null here is an instruction: `build_caption_with_overrides` erases the field when it meets
  // one.
  for (const auto& [key, value] : style.items())
    if (!never_compared(key) && !clip.contains(key)) out[key] = nullptr;
  return out;
}

struct Candidate {
  CaptionStyle style;
  CaptionLook look;
  std::size_t overrides = 0;

  // The composed styles differ only in their spans and sizes, which are not compared: among
  // equal overrides the style that needs fewer colour and scale tweaks is the likelier one.
  std::size_t tweaks() const {
    return static_cast<std::size_t>(look.scale.has_value()) + look.color.has_value() +
           look.accent.has_value();
  }
  bool better_than(const Candidate& o) const {
    return overrides < o.overrides || (overrides == o.overrides && tweaks() < o.tweaks());
  }
};

Candidate candidate_for(CaptionStyle style, const TextContent& clip_text,
                        const nlohmann::json& clip_json, const TextContent& built,
                        const nlohmann::json& built_json) {
  Candidate out{style, {}, 0};
  nlohmann::json overrides = overrides_against(clip_json, built_json);
  out.overrides = overrides.size();

  if (built.size > 0) {
    // The ratio is kept to two decimals: a clip of size 57 against a built 50 gives 1.14. Ratios
    // within about a hundredth of 1 count as no scaling.
    const float s = std::round(clip_text.size / built.size * 100) / 100;
    if (std::fabs(s - 1) > 0.01f) out.look.scale = s;
  }

  // Spans are paired by position, and those without a partner are ignored.
  const std::size_t pairs = std::min(clip_text.spans.size(), built.spans.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const TextSpan& mine = clip_text.spans[i];
    const TextSpan& theirs = built.spans[i];
    if (!mine.color || !theirs.color || same_colour(*mine.color, *theirs.color)) continue;
    // The style was built with an empty look, so white stands for the text colour and #FFD60A for
    // the accent. A clip span in green where the style has #FFD60A yields a green accent; the
    // first differing pair decides.
    if (same_colour(*theirs.color, "#ffffff") && !out.look.color) out.look.color = *mine.color;
    if (same_colour(*theirs.color, "#FFD60A") && !out.look.accent) out.look.accent = *mine.color;
  }

  if (!overrides.empty()) out.look.overrides = rec::JsonValue(std::move(overrides));
  return out;
}

}  // namespace

std::vector<CaptionWord> words_spread_evenly(std::span<const std::string_view> words, Time span) {
  std::vector<CaptionWord> out;
  out.reserve(words.size());
  const auto n = static_cast<__int128>(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The 128-bit product cannot overflow for long spans. Three words over 1,000,000 µs start at
    // 0, 333,333 and 666,666. With no words the loop does not run, so nothing is divided by zero.
    const __int128 at = static_cast<__int128>(i) * span.us / n;
    out.push_back(CaptionWord{std::string(words[i]), Time{static_cast<std::int64_t>(at)}});
  }
  return out;
}

std::optional<std::pair<CaptionStyle, CaptionLook>> infer_caption_look(
    const model::project::Project& project, const model::clip::Clip& clip) {
  if (!clip.content) return std::nullopt;
  const auto* text = std::get_if<TextContent>(&*clip.content);
  if (!text) return std::nullopt;
  const std::vector<std::string_view> texts = model::text_lists::split_words(text->text);
  if (texts.empty()) return std::nullopt;
  const auto [w, h] = project.canvas_size();
  const nlohmann::json clip_json = rec::to_tree(*clip.content);
  if (!clip_json.is_object()) return std::nullopt;

  // Most of the clip, so that the last word does not start at its very end.
  const Time span{static_cast<std::int64_t>(static_cast<__int128>(clip.duration.us) * 8 / 10)};
  const std::vector<CaptionWord> words = words_spread_evenly(texts, span);

  std::optional<Candidate> best;
  for (auto i = 0; i <= static_cast<int>(last_style); ++i) {
    const auto style = static_cast<CaptionStyle>(i);
    // The empty look matters: any colour or scale given here would hide the very difference being
    // looked for.
    const BuiltCaption built = build_caption(style, CaptionLook{}, words, clip.duration, w, h);
    const auto* built_text = std::get_if<TextContent>(&built.content);
    if (!built_text) continue;
    const nlohmann::json built_json = rec::to_tree(built.content);
    if (!built_json.is_object()) continue;
    Candidate c = candidate_for(style, *text, clip_json, *built_text, built_json);
    // Only a strictly better candidate replaces the best, so a full tie goes to the style with the
    // lower number.
    if (!best || c.better_than(*best)) best = std::move(c);
  }
  if (!best) return std::nullopt;
  return std::pair{best->style, std::move(best->look)};
}

}  // namespace qm_core::logic
