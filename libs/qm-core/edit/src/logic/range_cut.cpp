/*
 * Works out what cutting time ranges does to a project and returns it as a list of changes,
 * leaving the project itself alone. Both cuts measure a clip against all ranges through
 * intersections_of, then choose by clip: captions lose words, speech clips are replaced by pieces,
 * and the rest are moved or shortened by a ripple but left alone by a lift. New positions come
 * from cut_length_before on the old timeline, so no clip's result depends on another's. A ripple
 * then hands the same cuts to the shorts and zooms.
 */
#include "logic/range_cut.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "logic/zooms.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;

namespace {

namespace utf8 = text::utf8;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TextContent;
using model::clip::TrackKind;

bool blank(const std::string& text) { return utf8::split_white_space(text).empty(); }

// The white space that ends `text` (none when it ends in a word).
std::string trailing_space(std::string_view text) {
  // `tail` follows the end of the last character that is not white space; a text of white space
  // alone is therefore returned whole.
  std::size_t at = 0, tail = 0;
  while (at < text.size())
    if (!utf8::is_white_space(utf8::next(text, at))) tail = at;
  return std::string(text.substr(tail));
}

std::string joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

const TextContent* text_of(const Clip& clip) {
  return clip.content ? std::get_if<TextContent>(&*clip.content) : nullptr;
}

// `parts` keep the order of the cuts and are clipped to the clip; `total` equals the covered time
// only because the cuts don't overlap.
struct Intersections {
  std::vector<Range> parts;
  Time total{};
};

Intersections intersections_of(const Clip& clip, std::span<const Range> cuts) {
  Intersections out;
  const Time end = clip_end(clip);
  for (const Range& r : cuts) {
    // A cut that only touches the clip's start or end is no hit. For a clip from 2 s to 5 s, a cut
    // from 4 s to 7 s gives the part 4 s to 5 s.
    if (!(r.start < end && r.end > clip.start)) continue;
    const Range part{std::max(r.start, clip.start), std::min(r.end, end)};
    out.parts.push_back(part);
    out.total = time::saturating_add(out.total, time::saturating_sub(part.end, part.start));
  }
  return out;
}

// The caption's kept words, each at its new time from `new_start`; `ripple` takes the cut time
// before each word out of its place on the timeline.
CaptionWords kept_caption_words(const Clip& clip, const CaptionWords& words,
                                std::span<const Range> cuts, bool ripple, Time new_start) {
  if (!ripple) {
    model::media::WordsAndOffsets outside =
        model::media::words_outside_cuts(words.words, words.times, clip.start, cuts);
    return {std::move(outside.words), std::move(outside.offsets)};
  }
  CaptionWords kept;
  // Words are retimed by the same measure that moves the clips, so both stay in step.
  const auto removed = [&](Time t) { return cut_length_before(cuts, t).us; };
  for (auto& [word, at] : model::media::words_outside_cuts_retimed(
           words.words, words.times, clip.start, cuts, removed, new_start)) {
    kept.words.push_back(std::move(word));
    kept.times.push_back(at);
  }
  return kept;
}

// The speech clip replaced by its pieces between the intersections; `ripple` moves each piece
// earlier by the cut time before it.
void cut_speech_clip(const Clip& clip, const Intersections& hits, std::span<const Range> cuts,
                     bool ripple, edit::ChangeList& out) {
  edit::push_clip_removed(out, clip);
  std::vector<Range> bounds = hits.parts;
  const Time end = clip_end(clip);
  // An empty range at the clip's end makes the loop emit the piece after the last cut too. A clip
  // of 0-10 s with cuts 2-3 s and 6-7 s gives pieces 0-2, 3-6 and 7-10 s, which a ripple starts at
  // 0, 2 and 5 s.
  bounds.push_back({end, end});
  Time cursor = clip.start;
  bool first = true;
  for (const Range& b : bounds) {
    // A cut at the clip's very start leaves no piece here, and `first` stays true, so the clip's
    // id goes to the first piece that really exists.
    if (time::saturating_sub(b.start, cursor).us > 0) {
      Clip piece = speech_piece(clip, cursor, b.start, first);
      first = false;
      piece.start = ripple ? time::saturating_sub(cursor, cut_length_before(cuts, cursor)) : cursor;
      edit::push_clip_added(out, std::move(piece));
    }
    cursor = b.end;
  }
}

void ripple_caption(const Clip& clip, const Intersections& hits, std::span<const Range> cuts,
                    Time shift, edit::ChangeList& out) {
  if (hits.total >= clip.duration) {
    edit::push_clip_removed(out, clip);
    return;
  }
  Clip copy = clip;
  copy.start = time::saturating_sub(clip.start, shift);
  copy.duration = time::saturating_sub(clip.duration, hits.total);
  // Without a usable time per word the text stays whole and only the start and duration change.
  if (const auto words = usable_caption_words(clip)) {
    const CaptionWords kept = kept_caption_words(clip, *words, cuts, true, copy.start);
    if (kept.words.empty()) {
      edit::push_clip_removed(out, clip);
      return;
    }
    set_caption_words(copy, kept.words, kept.times);
  }
  edit::push_clip_changed(out, clip, std::move(copy));
}

}  // namespace

bool is_speech_clip(const Clip& clip) {
  return model::media::is_recording_track(clip.track) && clip.media_id;
}

std::vector<std::string> caption_words(const Clip& clip) {
  const TextContent* text = text_of(clip);
  if (!text) return {};
  if (!blank(text->text)) return model::text_lists::text_words(text->text);
  // A word that runs across two spans counts as two here, just as it does in the per-span count of
  // set_caption_words.
  std::string spans;
  for (const auto& s : text->spans) {
    if (!spans.empty()) spans += ' ';
    spans += s.text;
  }
  return model::text_lists::text_words(spans);
}

void set_caption_words(Clip& clip, const std::vector<std::string>& words,
                       const std::vector<Time>& times) {
  const std::string all = joined(words, 0, words.size());
  clip.label = std::string(utf8::first_chars(all, 40));
  if (!clip.content) return;
  auto* text = std::get_if<TextContent>(&*clip.content);
  if (!text) return;
  // A blank text beside spans stays blank, because caption_words would otherwise stop reading the
  // spans.
  if (text->spans.empty() || !blank(text->text)) text->text = all;
  if (!text->spans.empty()) {
    std::vector<std::size_t> held;
    std::size_t total = 0;
    for (const auto& s : text->spans) {
      held.push_back(utf8::split_white_space(s.text).size());
      total += held.back();
    }
    // With spans of 2 and 3 words and 5 new words, the first takes words 0 and 1 and the second
    // words 2 to 4. Another total doesn't tell which span a word belongs to, so the spans go.
    if (total == words.size()) {
      std::size_t at = 0;
      for (std::size_t i = 0; i < text->spans.size(); ++i) {
        // The white space that closed a run keeps it apart from the next one.
        std::string tail = trailing_space(text->spans[i].text);
        text->spans[i].text = joined(words, at, at + held[i]) + tail;
        at += held[i];
      }
    } else {
      text->spans.clear();
      text->text = all;
    }
  }
  if (text->animator && !text->animator->times.empty() && times.size() == words.size())
    text->animator->times = times;
}

std::optional<CaptionWords> usable_caption_words(const Clip& clip) {
  const TextContent* text = text_of(clip);
  if (!text || !text->animator || text->animator->times.empty()) return std::nullopt;
  CaptionWords out{caption_words(clip), text->animator->times};
  // On a mismatch no word can be matched to a time: a ripple then leaves the text as it is, and a
  // lift skips the caption.
  if (out.words.size() != out.times.size()) return std::nullopt;
  return out;
}

Clip speech_piece(const Clip& clip, Time lo, Time hi, bool keeps_id) {
  Clip piece = clip;
  if (!keeps_id) piece.id = ClipId::random();
  const Time length = time::saturating_sub(hi, lo);
  piece.keep_part(time::saturating_sub(lo, clip.start), length, false, Time{});
  piece.keyframes.clear();
  // At most a quarter of the piece, so two such fades fill no more than half of it: 20000 us gives
  // 5000, and 32000 us or more gives 8000.
  const Time edge{std::min<std::int64_t>(piece.duration.us / 4, 8000)};
  piece.fade_in = lo > clip.start ? edge : std::min(piece.duration, clip.fade_in);
  piece.fade_out = hi < clip_end(clip) ? edge : std::min(piece.duration, clip.fade_out);
  return piece;
}

Time cut_length_before(std::span<const Range> cuts, Time t) {
  Time sum{};
  for (const Range& r : cuts) {
    // Negative for a cut that starts after `t`, hence the floor of 0; the cap below is the cut's
    // whole length. Cuts of 2-4 s and 6-9 s with `t` at 7 s give 2 + 1 = 3 s.
    const std::int64_t into = std::max<std::int64_t>(time::saturating_sub(t.us, r.start.us), 0);
    sum =
        time::saturating_add(sum, Time{std::min(into, time::saturating_sub(r.end.us, r.start.us))});
  }
  return sum;
}

std::vector<model::zoom::TimeSpan> removed_spans(std::span<const Range> cuts) {
  std::vector<model::zoom::TimeSpan> out;
  for (const Range& r : cuts) out.push_back({r.start, time::saturating_sub(r.end, r.start)});
  return out;
}

edit::ChangeList ripple_cut_ranges(const model::project::Project& project,
                                   std::span<const Range> cuts) {
  const auto& timeline = project.timeline;
  edit::ChangeList out;
  for (const Clip& clip : timeline.clips) {
    const Intersections hits = intersections_of(clip, cuts);
    // Only cut time before the clip's old start moves it; time cut inside it shortens or splits it
    // instead.
    const Time shift = cut_length_before(cuts, clip.start);
    const bool cut = !hits.parts.empty();
    if (cut && clip.kind == ClipKind::Caption) {
      ripple_caption(clip, hits, cuts, shift, out);
    } else if (cut && is_speech_clip(clip)) {
      cut_speech_clip(clip, hits, cuts, true, out);
    } else if (shift.us >= 1 || cut) {
      // Titles, music and the rest are never split: a cut across them shortens them.
      Clip copy = clip;
      copy.start = time::saturating_sub(clip.start, shift);
      // A speech clip gets here only when no cut touches it, so its length stands. A title of 4-10
      // s under a cut of 3-6 s moves to 3 s and lasts 4 s; one wholly inside a cut stays, 1 us
      // long.
      if (!is_speech_clip(clip))
        copy.duration = std::max(Time{1}, time::saturating_sub(clip.duration, hits.total));
      edit::push_clip_changed(out, clip, std::move(copy));
    }
  }
  const std::vector<model::zoom::TimeSpan> removed = removed_spans(cuts);
  ripple_shorts(timeline.shorts, removed, out);
  logic::shift_zooms_for_removed_time(timeline.zooms, removed, out);
  return out;
}

edit::ChangeList lift_cut_ranges(const model::project::Project& project,
                                 std::span<const Range> cuts) {
  edit::ChangeList out;
  for (const Clip& clip : project.timeline.clips) {
    const Intersections hits = intersections_of(clip, cuts);
    if (hits.parts.empty()) continue;
    if (clip.kind == ClipKind::Caption) {
      const auto words = usable_caption_words(clip);
      if (!words) continue;
      const CaptionWords kept = kept_caption_words(clip, *words, cuts, false, clip.start);
      if (kept.words.empty()) {
        edit::push_clip_removed(out, clip);
        continue;
      }
      Clip copy = clip;
      set_caption_words(copy, kept.words, kept.times);
      if (!(copy == clip)) edit::push_clip_changed(out, clip, std::move(copy));
    } else if (is_speech_clip(clip)) {
      cut_speech_clip(clip, hits, cuts, false, out);
    }
  }
  return out;
}

namespace {

// The shortest piece a short keeps; a short of 1 s or less is no short.
constexpr std::int64_t shortest_short_piece = 200000;
// Compared with `<=`: a total of 999999 us is removed, 1000000 us stays.
constexpr std::int64_t longest_dropped_short = 999999;

}  // namespace

void ripple_shorts(std::span<const model::shorts::Short> shorts,
                   std::span<const model::zoom::TimeSpan> removed, edit::ChangeList& out) {
  // Without removed time nothing is tested, so pieces that were already short stay.
  if (removed.empty()) return;
  auto pulled = [&](Time t) {
    std::int64_t pull = 0;
    for (const auto& span : removed) {
      // An end that lies inside a span lands where the span began: with 1 s removed at 2 s, a
      // piece from 1 s to 2.5 s becomes 1 s to 2 s.
      const std::int64_t into = time::saturating_sub(t.us, span.start.us);
      pull = time::saturating_add(pull, std::max<std::int64_t>(0, std::min(into, span.length.us)));
    }
    return Time{time::saturating_sub(t.us, pull)};
  };
  for (const auto& s : shorts) {
    model::shorts::Short after = s;
    after.pieces.clear();
    std::int64_t total = 0;
    for (const auto& piece : s.pieces) {
      model::shorts::ShortPiece moved = piece;
      moved.range = Range{pulled(piece.range.start), pulled(piece.range.end)};
      const std::int64_t length = time::saturating_sub(moved.range.end.us, moved.range.start.us);
      if (length < shortest_short_piece) continue;
      total = time::saturating_add(total, length);
      after.pieces.push_back(std::move(moved));
    }
    if (total <= longest_dropped_short)
      out.emplace_back(edit::change::ShortRemoved{s});
    else if (!(after == s))
      out.emplace_back(edit::change::ShortChanged{s, std::move(after)});
  }
}

}  // namespace qm_core::logic
