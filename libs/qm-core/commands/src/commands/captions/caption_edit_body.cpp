#include "commands/body.hpp"
#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/captions/caption_edit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/text_cleanup.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "model/clip/unicode_case.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

namespace {

namespace utf8 = qm_core::text::utf8;
namespace unicode = model::clip::unicode;
using edit::CoreError;
using logic::CaptionWord;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TextContent;
using model::clip::TrackKind;
using model::clip::Transform;
using model::media::TimelineWord;
using time::saturating_add;
using time::saturating_sub;

constexpr Time retime_margin = Time::from_ms(400);
constexpr Time shortest_retimed = Time::from_ms(200);
constexpr Time kept_time_end_gap = Time::from_ms(1);

Time end_of(const Clip& c) { return saturating_add(c.start, c.duration); }

const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view w : utf8::split_white_space(text)) out.emplace_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Word i of n at i × (80 % of `duration`) / n, so the words fill the first 80 % of the
// caption. Worked in 128 bits: a duration near the 64-bit limit would overflow `× 8`.
std::vector<Time> spread_evenly(std::size_t n, Time duration) {
  const __int128 span = static_cast<__int128>(duration.us) * 8 / 10;
  const __int128 count = static_cast<__int128>(std::max<std::size_t>(n, 1));
  std::vector<Time> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(Time{static_cast<std::int64_t>(static_cast<__int128>(i) * span / count)});
  return out;
}

std::vector<CaptionWord> timed(const std::vector<std::string>& words,
                               const std::vector<Time>& times) {
  std::vector<CaptionWord> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) out.push_back({words[i], times[i]});
  return out;
}

// The project's speech as the captions hear it: the non-filler words of the first transcribed
// media on a speech track, on the timeline and sorted by start.
class Speech {
 public:
  explicit Speech(const Project& project) {
    for (const Clip& c : project.timeline.clips) {
      if (!logic::is_speech_clip(c)) continue;
      const model::media::MediaRef* m = find_media(project, *c.media_id);
      if (!m || !m->transcript) continue;
      for (TimelineWord& w : logic::speech_words(project, c.media_id))
        if (!w.filler) words_.push_back(std::move(w));
      break;
    }
  }

  // The words that start in [from, to).
  std::span<const TimelineWord> in_range(Time from, Time to) const {
    const auto by_start = [](const TimelineWord& w, Time t) { return w.start < t; };
    const auto lo = std::lower_bound(words_.begin(), words_.end(), from, by_start);
    const auto hi = std::lower_bound(lo, words_.end(), std::max(from, to), by_start);
    return {lo, hi};
  }

 private:
  std::vector<TimelineWord> words_;
};

// Each spoken word's start from `start`, never before it.
std::vector<Time> times_from(std::span<const TimelineWord> said, Time start) {
  std::vector<Time> out;
  out.reserve(said.size());
  for (const TimelineWord& w : said)
    out.push_back(std::max(saturating_sub(w.start, start), Time{}));
  return out;
}

// Letters, and none of them lower case or uncased: a caption written in capitals.
bool all_capitals(std::string_view text) {
  bool letter = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = utf8::next(text, at);
    if (!unicode::is_alphabetic(c)) continue;
    if (!unicode::is_uppercase(c)) return false;
    letter = true;
  }
  return letter;
}

// A word as the alignment compares it: its letters and digits, lower-cased.
std::string comparison_form(std::string_view word) {
  std::u32string lower;
  for (std::size_t at = 0; at < word.size();) {
    const char32_t c = utf8::next(word, at);
    if (unicode::is_alphanumeric(c)) unicode::append_lower(lower, c);
  }
  std::string out;
  for (char32_t c : lower) utf8::append(out, c);
  return out;
}

// The offset into `said` where the caption's words line up best: at least half of them
// matching, the most matches winning and the earliest of equals.
std::optional<std::size_t> best_offset(const std::vector<std::string>& words,
                                       std::span<const TimelineWord> said) {
  const std::size_t n = words.size();
  if (n == 0 || n > said.size()) return std::nullopt;
  std::vector<std::string> mine, theirs;
  for (const std::string& w : words) mine.push_back(comparison_form(w));
  for (const TimelineWord& w : said) theirs.push_back(comparison_form(w.text));
  std::optional<std::size_t> best;
  std::size_t best_score = 0;
  for (std::size_t o = 0; o + n <= said.size(); ++o) {
    std::size_t score = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (mine[i] == theirs[o + i]) ++score;
    if (score * 2 < n) continue;
    if (!best || score > best_score) {
      best = o;
      best_score = score;
    }
  }
  return best;
}

bool near(float a, float b) { return std::fabs(a - b) < 0.002f; }

// One of the places the caption styles put a caption (bottom, middle or top), unrotated.
bool at_default_place(const Transform& t) {
  if (!near(t.x, 0.08f) || !near(t.width, 0.84f) || t.rotation != 0) return false;
  return near(t.y, 0.86f - t.height) || near(t.y, 0.5f - 0.5f * t.height) || near(t.y, 0.1f);
}

bool overrides_name(const caption_add::CaptionsRestyle& args, const char* key) {
  if (!args.look.overrides) return false;
  const nlohmann::json& o = args.look.overrides->get();
  return o.is_object() && o.contains(key);
}

// The caption rebuilt in the call's style. It keeps its colours when asked to (where the call
// sets none) and its place when it was moved off the style's places and the call names none.
Clip restyle_caption(const caption_add::CaptionsRestyle& args, const logic::CaptionLook& resolved,
                     const Clip& caption, std::span<const CaptionWord> words,
                     std::pair<float, float> canvas) {
  logic::BuiltCaption built = logic::build_caption_with_overrides(
      args.style, resolved, words, caption.duration, canvas.first, canvas.second);

  auto* text = std::get_if<TextContent>(&built.content);
  const TextContent* old_text = text_of(caption);
  if (args.keep_colours && text && old_text) {
    if (!args.look.color) text->color = old_text->color;
    if (!overrides_name(args, "box_color") && !overrides_name(args, "background")) {
      if (old_text->box_color && !old_text->box_color->empty())
        text->box_color = old_text->box_color;
      if (old_text->background) text->background = old_text->background;
    }
  }

  Clip out = caption;
  out.content = std::move(built.content);
  if (args.look.position || at_default_place(caption.transform)) {
    out.transform = built.transform;
    return out;
  }
  const Transform& old = caption.transform;
  Transform& t = out.transform;
  if (std::isnan(old.height)) {
    // No height to keep a centre by: the top stays.
    t.height = built.transform.height;
    return out;
  }
  t.height = std::max(old.height, built.transform.height);
  t.y = old.y + old.height / 2 - t.height / 2;
  return out;
}

}  // namespace

// ---- caption_add ----

namespace caption_add {

Result run(const Project& project, const CaptionAdd& args) {
  const std::vector<std::string> words = words_of(args.text);
  if (words.empty()) return std::unexpected(CoreError::invalid("text can't be empty"));
  if (args.start.us < 0 || args.duration.us < 1)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and duration positive"));

  Clip caption = Clip::make(ClipKind::Caption, TrackKind::Captions, args.start, args.duration);
  const logic::CaptionLook resolved = logic::caption_settings_with_brand_font(args.look, project);
  const std::vector<CaptionWord> said = timed(words, spread_evenly(words.size(), args.duration));
  const auto [width, height] = project.canvas_size();
  logic::BuiltCaption built =
      logic::build_caption_with_overrides(args.style, resolved, said, args.duration, width, height);
  caption.transform = built.transform;
  caption.content = std::move(built.content);
  logic::fit_caption_to_safe_zone(project, caption);
  caption.label = text::first_chars(args.text, 40);

  const auto lane = project.timeline.lane_above_overlaps(
      TrackKind::Captions, Range{args.start, saturating_add(args.start, args.duration)});
  if (!lane) return std::unexpected(lane.error());
  if (project.timeline.lane_locked(TrackKind::Captions, *lane))
    return std::unexpected(CoreError::lane_locked(TrackKind::Captions, *lane));
  caption.lane_index = *lane;

  edit::ChangeList changes;
  edit::push_clip_added(changes, std::move(caption));
  return changes;
}

Result run(const Project& project, const CaptionsRestyle& args) {
  const std::pair<float, float> canvas = project.canvas_size();
  const logic::CaptionLook resolved = logic::caption_settings_with_brand_font(args.look, project);
  const Speech speech(project);

  edit::ChangeList changes;
  for (const Clip& clip : project.timeline.clips) {
    const bool picked =
        args.clip_ids.empty()
            ? clip.kind == ClipKind::Caption
            : std::find(args.clip_ids.begin(), args.clip_ids.end(), clip.id) != args.clip_ids.end();
    const TextContent* text = text_of(clip);
    if (!picked || !text) continue;
    if (auto editable = project.timeline.clip_for_edit(clip.id); !editable)
      return std::unexpected(editable.error());
    const std::vector<std::string> words = logic::caption_words(clip);
    if (words.empty()) continue;

    std::vector<CaptionWord> said;
    const auto spoken = speech.in_range(clip.start, end_of(clip));
    const std::vector<Time>* stored = text->animator ? &text->animator->times : nullptr;
    if (spoken.size() == words.size()) {
      said = timed(words, times_from(spoken, clip.start));
    } else if (stored && stored->size() == words.size()) {
      said = timed(words, *stored);
      std::stable_sort(said.begin(), said.end(), [](const CaptionWord& a, const CaptionWord& b) {
        return a.start < b.start;
      });
    } else {
      said = timed(words, spread_evenly(words.size(), clip.duration));
    }
    edit::push_clip_changed(changes, clip, restyle_caption(args, resolved, clip, said, canvas));
  }
  if (changes.empty())
    return std::unexpected(CoreError::invalid("there are no captions to restyle"));
  return changes;
}

}  // namespace caption_add

// ---- caption_edit ----

namespace caption_edit {

Result run(const Project& project, const CaptionEdit& args) {
  const auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(found.error());
  const Clip& clip = **found;
  if (clip.kind != ClipKind::Caption)
    return std::unexpected(CoreError::invalid("that clip isn't a caption"));

  Clip copy = clip;
  if (args.start) {
    if (args.start->us < 0) return std::unexpected(CoreError::invalid("start must be ≥ 0"));
    copy.start = *args.start;
  }
  if (args.duration) {
    if (args.duration->us <= 0)
      return std::unexpected(CoreError::invalid("duration must be positive"));
    copy.duration = *args.duration;
  }

  const std::vector<std::string> current = logic::caption_words(clip);
  std::vector<std::string> words = current;
  if (args.text) {
    // A caption set in capitals stays in capitals whatever case the new words come in.
    words = words_of(all_capitals(joined(current))
                         ? model::clip::apply_case(*args.text, model::clip::TextCase::upper)
                         : *args.text);
  }
  if (words.empty())
    return std::unexpected(CoreError::invalid("a caption needs words (delete it instead)"));

  std::vector<Time> times;
  // The span points into the speech record, which must outlive every read of it.
  const Speech speech(project);
  const auto spoken = speech.in_range(copy.start, end_of(copy));
  const TextContent* text = text_of(clip);
  const std::vector<Time>* stored =
      text && text->animator && !text->animator->times.empty() ? &text->animator->times : nullptr;
  if (spoken.size() == words.size()) {
    times = times_from(spoken, copy.start);
  } else if (stored && current.size() == words.size() && stored->size() == words.size()) {
    // Each word stays where it was on the timeline, as far as the caption still covers it.
    const Time last = std::max(saturating_sub(copy.duration, kept_time_end_gap), Time{});
    for (Time t : *stored)
      times.push_back(
          std::clamp(saturating_sub(saturating_add(t, clip.start), copy.start), Time{}, last));
  } else {
    times = spread_evenly(words.size(), copy.duration);
  }
  logic::set_caption_words(copy, words, times);

  if (copy == clip) return std::unexpected(CoreError::invalid("nothing changed"));
  edit::ChangeList changes;
  edit::push_clip_changed(changes, clip, std::move(copy));
  return changes;
}

Result run(const Project& project, const CaptionsRetime& args) {
  std::vector<const Clip*> captions;
  for (const Clip& c : project.timeline.clips)
    if (c.kind == ClipKind::Caption) captions.push_back(&c);
  std::stable_sort(captions.begin(), captions.end(),
                   [](const Clip* a, const Clip* b) { return a->start < b->start; });
  const Speech speech(project);

  edit::ChangeList changes;
  Time previous_end{};
  for (std::size_t k = 0; k < captions.size(); ++k) {
    const Clip& c = *captions[k];
    const Clip* next = k + 1 < captions.size() ? captions[k + 1] : nullptr;
    const bool picked =
        args.clip_ids.empty() ||
        std::find(args.clip_ids.begin(), args.clip_ids.end(), c.id) != args.clip_ids.end();
    if (!picked || !project.timeline.clip_for_edit(c.id)) {
      previous_end = end_of(c);
      continue;
    }

    const std::vector<std::string> words = logic::caption_words(c);
    const Time from = std::max(saturating_sub(c.start, retime_margin), previous_end);
    Time to = saturating_add(end_of(c), retime_margin);
    if (next) to = std::min(to, next->start);
    const auto spoken = speech.in_range(from, to);
    const std::optional<std::size_t> offset = best_offset(words, spoken);
    if (!offset) {
      previous_end = end_of(c);
      continue;
    }

    const auto said = spoken.subspan(*offset, words.size());
    const Time start = std::max(said.front().start, previous_end);
    Time end = std::max(said.back().end, saturating_add(start, shortest_retimed));
    if (next) end = std::min(end, next->start);
    Clip copy = c;
    copy.start = start;
    copy.duration = saturating_sub(end, start);
    logic::set_caption_words(copy, words, times_from(said, start));
    previous_end = end;
    if (copy != c) edit::push_clip_changed(changes, c, std::move(copy));
  }
  if (changes.empty())
    return std::unexpected(CoreError::invalid(
        "no captions to retime (they already match the speech, or there's no transcript)"));
  return changes;
}

}  // namespace caption_edit

}  // namespace qm_core::commands::captions
