// The timing, motion and sound rules, and the opening, the ending and unsourced numbers.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "qm/core/logic/clip_beats.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/design_review/rule_context.hpp"
#include "tools/music/music.hpp"

namespace qm_mcp::design_review::rules {

using qm_core::model::animation::AnimProp;
namespace utf8 = qm_core::text::utf8;

namespace {

std::size_t count_kind(const Project& p, ClipKind kind) {
  return static_cast<std::size_t>(std::count_if(p.timeline.clips.begin(), p.timeline.clips.end(),
                                                [&](const Clip& c) { return c.kind == kind; }));
}

bool has_kind(const Project& p, ClipKind kind) { return count_kind(p, kind) > 0; }

// The sounds a viewer hears on the moves: sound-effect clips and the transitions that play
// their sound at the cut.
std::int64_t sound_count(const Project& p) {
  // Sums two sources of sound, since a transition carries its own and needs no sound-effect clip.
  // The check on transition_in comes first because a clip may have no transition to read.
  const auto transitions =
      std::count_if(p.timeline.clips.begin(), p.timeline.clips.end(),
                    [](const Clip& c) { return c.transition_in && c.transition_in->sound; });
  // Converted to a signed count so the rules can compare it directly with quotients of c.end,
  // which are signed too.
  return static_cast<std::int64_t>(count_kind(p, ClipKind::SoundEffect)) + transitions;
}

// Times here are in microseconds, so this is 0.8 s. seam_reversed passes it to keyframe_delta for
// both the leaving and the arriving beat, which keeps the two moves measured over the same span.
constexpr std::int64_t motion_window = 800'000;

}  // namespace

// Gathers the moments of both kinds of interrupt into one list, merges those close together, then
// compares the number left with an allowance that depends on the video's length. The issue is
// placed at the first interrupt over the allowance, not at the first one found.
void too_many_interrupts(const Context& c, Issues& out) {
  std::vector<std::int64_t> times;
  const auto& clips = c.project.timeline.clips;
  for (const Clip& clip : clips) {
    if (clip.kind != ClipKind::Music) continue;
    // Volume at the previous keyframe, unset at the start of each music clip so that one track's
    // level doesn't carry over into the next.
    std::optional<float> before;
    for (const auto* k : volume_keyframes(clip.keyframes)) {
      // Counts the crossing below 0.15, not each quiet keyframe: volumes 1.0, 0.1, 0.05, 1.0, 0.1
      // give two drops. A clip whose first volume keyframe is already low counts as a drop too.
      // This depends on the keyframes coming in time order.
      if (k->value < 0.15f && (!before || *before >= 0.15f))
        times.push_back(clip.start.us + k->time.us);
      // Updated for every keyframe, loud or quiet, because the next drop counts only if the volume
      // came back to 0.15 or more in between.
      before = k->value;
    }
  }
  // Collected once before the loop, as each short title is tested against the same list of blocks.
  const std::vector<const Clip*> blocks = full_frame_shapes(clips);
  for (const Clip& clip : clips) {
    if (clip.kind != ClipKind::Title) continue;
    const TextContent* t = text_of(clip);
    if (!t) continue;
    const std::size_t words = word_count(t->text);
    // Only titles of one or two words count as an interrupt. Empty text gives zero words and is
    // left out here.
    if (words < 1 || words > 2) continue;
    const bool on_block = !clip_ids_at(blocks, clip.start.us).empty();
    if (on_block) times.push_back(clip.start.us);
  }
  // The drops and the titles were added in separate passes, so the list must be sorted before
  // neighbours can be merged.
  std::sort(times.begin(), times.end());
  std::vector<std::int64_t> kept;
  // Each time is compared with the last one kept, not the last one seen. Times of 0, 0.6 and 1.2 s
  // keep 0 and 1.2: the middle one is too close to 0, and 1.2 is then measured from 0.
  for (const std::int64_t t : times)
    if (kept.empty() || t - kept.back() >= 1'000'000) kept.push_back(t);
  // Two interrupts are allowed up to and including 60 s, four beyond that.
  const std::size_t limit = c.end <= 60'000'000 ? 2 : 4;
  if (kept.size() <= limit) return;
  DesignIssue made =
      issue("too_many_interrupts", "medium",
            fmt::format(
                "{} pattern interrupts (music dropping out, a word on a full-frame block) in {} s.",
                kept.size(), c.end / 1'000'000),
            "Keep the ones where attention could drift and let the rest flow: a break only "
            "works against a steady pattern (guide {topic: \"EDITING LANGUAGE\"}).");
  // The index is valid because the early return leaves more than limit entries, and it points at
  // the first interrupt past the allowance.
  made.at_us = kept[limit];
  out.push_back(std::move(made));
}

// Compares how each beat moves at its end with how beats starting near that end move in. One
// reversed seam is let through; the issue needs two, and it lists the arriving clips.
void seam_reversed(const Context& c, Issues& out) {
  std::vector<const Clip*> beats = title_image_shape_clips(c.project.timeline.clips);
  // Ordering by start time makes the first seam found belong to the earliest-starting beat that
  // has one, and that seam gives the issue its time. Beats with equal starts keep their timeline
  // order.
  std::stable_sort(beats.begin(), beats.end(),
                   [](auto* a, auto* b) { return a->start.us < b->start.us; });
  // Both moves must exceed 0.02 on the same axis and differ in sign. An exit of -0.5 followed by
  // an entrance of 0.4 is opposite; -0.5 then -0.4 carries on, and -0.5 then 0.01 counts as no
  // move on that axis.
  const auto opposite = [](float a, float b) {
    return std::fabs(a) > 0.02f && std::fabs(b) > 0.02f && ((a > 0) != (b > 0));
  };
  std::vector<std::pair<std::string, std::int64_t>> seams;
  for (const Clip* a : beats) {
    const float ex = keyframe_delta(*a, AnimProp::X, motion_window, true);
    const float ey = keyframe_delta(*a, AnimProp::Y, motion_window, true);
    // A beat that barely moves on both axes has no direction to reverse, so the inner search is
    // skipped.
    if (std::fabs(ex) <= 0.02f && std::fabs(ey) <= 0.02f) continue;
    const std::int64_t a_end = clip_end_us(*a);
    for (const Clip* b : beats) {
      // The next beat may start up to 0.3 s before or after this one ends, so overlapping beats
      // and small gaps both count as a seam.
      if (std::llabs(b->start.us - a_end) > 300'000) continue;
      const float nx = keyframe_delta(*b, AnimProp::X, motion_window, false);
      const float ny = keyframe_delta(*b, AnimProp::Y, motion_window, false);
      if (std::fabs(nx) <= 0.02f && std::fabs(ny) <= 0.02f) continue;
      if (opposite(ex, nx) || opposite(ey, ny)) {
        seams.emplace_back(b->id.to_string(), a_end);
        // Stops at the first reversed neighbour so one exit gives at most one seam, even when
        // several layers arrive together.
        break;
      }
    }
  }
  if (seams.size() < 2) return;
  DesignIssue made =
      issue("seam_reversed", "low",
            fmt::format("{} seams where a beat leaves one way and the next arrives the other way.",
                        seams.size()),
            "Carry the direction across the cut: the entrance continues the exit's axis and "
            "direction (guide {topic: \"SEAMS\"}).");
  made.at_us = seams.front().second;
  for (const auto& s : seams) made.clip_ids.push_back(s.first);
  out.push_back(std::move(made));
}

// Steps through the video in quarter seconds and tracks two independent stretches, one with
// nothing visible and one with nothing moving. Each is reported when a later sample ends it. With
// no backdrop, a long empty stretch also counts as still, so it can raise both issues.
void empty_and_static(const Context& c, Issues& out) {
  const auto& clips = c.project.timeline.clips;
  // A background or backdrop prevents empty_frame but doesn't count as movement, so a bare
  // backdrop can still become a static stretch.
  const bool backdrop = c.project.background || c.project.backdrop;
  // The start of the empty or still stretch under way; none (-1) when there is none.
  constexpr std::int64_t none = -1;
  std::int64_t empty_start = none, still_start = none;
  for (std::int64_t t = 0; t <= c.end; t += 250'000) {
    // A sample landing on c.end counts as moving, and further down as not empty, which closes any
    // stretch still open there. No clip is examined for that sample.
    bool any_visual = false, moving = t >= c.end;
    if (t < c.end)
      for (const Clip& clip : clips) {
        if (!is_visual(clip.kind) || !on_screen(clip, t)) continue;
        any_visual = true;
        const std::int64_t into = t - clip.start.us;
        // The first and last 0.6 s of a clip count as movement even without keyframes, as do video
        // clips throughout. A lone 4 s image is therefore still from the 0.75 s sample until the
        // 3.5 s sample, and is reported as 2.75 s.
        bool move = into < 600'000 || clip_end_us(clip) - t < 600'000 ||
                    clip.kind == ClipKind::ScreenVideo || clip.kind == ClipKind::CameraVideo ||
                    clip.kind == ClipKind::Broll;
        // With at least two keyframes the clip moves from its earliest to its latest, holds
        // between them included. minmax_element finds that span without needing the keyframes in
        // time order. Keyframe times are relative to the clip, hence the comparison with into.
        if (!move && clip.keyframes.size() >= 2) {
          const auto [lo, hi] = std::minmax_element(
              clip.keyframes.begin(), clip.keyframes.end(),
              [](const auto& a, const auto& b) { return a.time.us < b.time.us; });
          move = lo->time.us <= into && into <= hi->time.us;
        }
        if (!move && (content_as<qm_core::model::clip::CodeContent>(clip) ||
                      content_as<qm_core::model::clip::CameraContent>(clip)))
          move = true;
        // Generated content counts as movement only when its speed is above zero; at zero it is
        // treated like a still image.
        if (!move)
          if (const auto* g = content_as<qm_core::model::clip::GeneratorContent>(clip);
              g && g->speed > 0)
            move = true;
        moving = moving || move;
      }
    const bool empty = t < c.end && !any_visual && !backdrop;
    if (empty) {
      if (empty_start == none) empty_start = t;
    } else if (empty_start != none) {
      // Stretches are multiples of the 0.25 s step, so one empty sample (0.25 s) passes and the
      // shortest gap reported is 0.5 s.
      if (t - empty_start >= 300'000) {
        DesignIssue made =
            issue("empty_frame", "high",
                  fmt::format("Nothing on screen for {:.1f} s.",
                              static_cast<double>(t - empty_start) / 1e6),
                  "Close the gap or set a backdrop (project_set_backdrop) so it never goes black.");
        made.at_us = empty_start;
        out.push_back(std::move(made));
      }
      // Reset whether or not the stretch was long enough to report, so the next gap is measured
      // from its own start.
      empty_start = none;
    }
    if (!moving) {
      if (still_start == none) still_start = t;
    } else if (still_start != none) {
      // Still stretches get more room than empty ones: eight steps, or 2 s, before they are
      // reported.
      if (t - still_start >= 2'000'000) {
        DesignIssue made = issue(
            "static_stretch", "medium",
            fmt::format("Nothing moves for {:.1f} s.", static_cast<double>(t - still_start) / 1e6),
            "Keep something alive: a slow camera push (clip_add_camera, scale 1 \u2192 1.06), a "
            "drifting layer, or cut sooner.");
        made.at_us = still_start;
        out.push_back(std::move(made));
      }
      still_start = none;
    }
  }
}

void even_pacing(const Context& c, Issues& out) {
  std::vector<std::int64_t> lengths = title_durations(c.project.timeline.clips);
  // Fewer than four titles are too few to show a rhythm, and this return also protects front() and
  // back() from an empty list.
  if (lengths.size() < 4) return;
  std::sort(lengths.begin(), lengths.end());
  const std::int64_t longest = lengths.back(), shortest = lengths.front();
  // Fires when the spread is at most an eighth of the longest title. For 2.0, 2.1, 2.1 and 2.2 s
  // the spread is 0.2 against 0.275, so it fires; with a shortest of 1.9 s the spread is 0.3 and
  // it doesn't.
  if (longest / 8 >= longest - shortest)
    out.push_back(issue(
        "even_pacing", "low",
        fmt::format("{} beats all about {:.1f} s long.", lengths.size(),
                    static_cast<double>(longest) / 1e6),
        "Vary the rhythm: a quick hook (1\u20131.5 s), short punchy middle beats, a longer hold on "
        "the payoff and the CTA."));
}

void thin_sound(const Context& c, Issues& out) {
  const std::int64_t sfx = sound_count(c.project);
  // Asks for one sound per full 5 s. The division drops the remainder, so both 10 s and 14 s need
  // two. Videos with speech or of 8 s and under are exempt.
  if (!c.speech && c.end > 8'000'000 && sfx < c.end / 5'000'000)
    out.push_back(
        issue("thin_sound", "medium", fmt::format("{} sounds in {} s.", sfx, c.end / 1'000'000),
              "Give the meaningful changes their own sound (sfx_list, sfx_generate {preset}): soft "
              "for small moves, big for the turns."));
}

// The counterpart of thin_sound for videos with speech, counting graphics instead of sounds.
void bare_talking_head(const Context& c, Issues& out) {
  if (!c.speech || c.end <= 8'000'000) return;
  std::int64_t graphics = 0;
  for (const Clip& clip : c.project.timeline.clips)
    if (clip.kind == ClipKind::Title || clip.kind == ClipKind::Image ||
        clip.kind == ClipKind::Overlay || clip.kind == ClipKind::Shape)
      ++graphics;
  // One graphic is expected per full 6 s, so 20 s of video needs three. Clips are counted wherever
  // they sit, even if they all share one moment.
  if (graphics < c.end / 6'000'000)
    out.push_back(
        issue("bare_talking_head", "low",
              fmt::format("{} graphics in {} s of speech.", graphics, c.end / 1'000'000),
              "Where seeing it would help, show what's being said: a number, a word, the thing "
              "itself, a card beside the person with the face clear. Leave it if the speaker "
              "carries it."));
}

// Measures each cut against its nearest beat and fires when under half of them land. Only the
// first music clip in timeline order supplies beats.
void off_beat(const Context& c, Issues& out) {
  const auto& clips = c.project.timeline.clips;
  auto music = std::find_if(clips.begin(), clips.end(),
                            [](const Clip& k) { return k.kind == ClipKind::Music; });
  if (music == clips.end()) return;
  const auto beats = qm_core::logic::clip_beat_times(c.project, *music);
  // Speech exempts the video, and without beats there is nothing to measure against.
  if (beats.empty() || c.speech) return;
  const auto cuts = music::cut_times(c.project.timeline);
  if (cuts.size() < 3) return;
  std::size_t on = 0;
  for (const auto cut : cuts) {
    // Holds -1 until the first beat is compared, so that first gap is taken whatever its size.
    std::int64_t nearest = -1;
    for (const auto& b : beats) {
      const std::int64_t gap = std::llabs(b.at.us - cut.us);
      if (nearest < 0 || gap < nearest) nearest = gap;
    }
    // A cut may be up to 80 ms early or late and still count as on the beat.
    if (nearest >= 0 && nearest <= 80'000) ++on;
  }
  // Doubling avoids a fraction: two of four cuts on the beat pass (4 < 4 is false), while two of
  // five fail (4 < 5).
  if (on * 2 < cuts.size())
    out.push_back(
        issue("off_beat", "high",
              fmt::format("Only {} of {} cuts fall on the music's beats.", on, cuts.size()),
              "Run edit_to_beats, then retime the cuts it lists to whole bars (music_beats)."));
}

void busy_sound(const Context& c, Issues& out) {
  const std::int64_t sfx = sound_count(c.project);
  // The limit is one sound per whole second, so 10.5 s allows ten. This can't fire together with
  // thin_sound, whose threshold is never above this one.
  if (!c.speech && sfx > c.end / 1'000'000)
    out.push_back(issue(
        "busy_sound", "medium", fmt::format("{} sounds in {} s.", sfx, c.end / 1'000'000),
        "Fewer and better: keep the sounds on the big moves and let the music carry the rest."));
}

void unlevelled_mix(const Context& c, Issues& out) {
  // Applies only when there is a music clip and no loudness has been set; any value that is set
  // satisfies it, whatever the level.
  if (c.end > 8'000'000 && !c.project.presentation.mix.loudness &&
      has_kind(c.project, ClipKind::Music))
    out.push_back(issue("unlevelled_mix", "medium",
                        "The export isn't levelled, so it may sound quiet next to other videos.",
                        "Set a level: project_set_presentation {mix: {loudness: -14}}."));
}

void no_music(const Context& c, Issues& out) {
  // Music or a microphone recording is enough to pass. Sound effects alone are not, so a video
  // with plenty of them can still get this issue.
  if (c.end > 8'000'000 && !has_kind(c.project, ClipKind::Music) &&
      !has_kind(c.project, ClipKind::MicrophoneAudio))
    out.push_back(
        issue("no_music", "medium", "No music or voice: it will play silent.",
              "Add a track that fits the brand (music_list, music_add) and cut on its beats."));
}

// Looks at the text on screen 0.3 s before the end and takes the largest size as drawn. If no text
// is there the rule stays silent, leaving that case to weak_ending.
void small_ending(const Context& c, Issues& out) {
  const std::int64_t t = c.end - 300'000;
  std::vector<const Clip*> last;
  float biggest = 0;
  for (const Clip* clip : text_clips_at(c.project.timeline.clips, t)) {
    last.push_back(clip);
    // The scale is read at that moment, relative to the clip's start, because keyframes may have
    // grown or shrunk the text. An 80 px title at scale 0.8 counts as 64 px.
    const float scale =
        qm_core::model::clip::transform_at(*clip, qm_core::Time{t - clip->start.us}).scale;
    biggest = std::max(biggest, text_of(*clip)->size * scale);
  }
  // The bar is three quarters of the figure pick returns: 72 px for 96, or 97.5 px for 130. Videos
  // of 4 s or less are exempt.
  if (last.empty() || c.end <= 4'000'000 || biggest >= 0.75f * c.pick(96, 130)) return;
  DesignIssue made =
      issue("small_ending", "medium",
            fmt::format("The last frame's biggest words are {:.0f} px.", biggest),
            "Make the ending a designed frame: the logo or product big, one action line as big "
            "as a headline, then the button or address (TASTE: the ending).");
  made.at_us = t;
  for (const Clip* clip : last) made.clip_ids.push_back(clip->id.to_string());
  out.push_back(std::move(made));
}

void weak_ending(const Context& c, Issues& out) {
  if (c.end <= 8'000'000 || c.project.presentation.template_use) return;
  // A single clip must cover the ending by itself. In a 20 s video it has to start by 18.5 s and
  // last until at least 19.9 s; two clips that share the time between them don't count.
  const bool held = std::any_of(
      c.project.timeline.clips.begin(), c.project.timeline.clips.end(), [&](const Clip& k) {
        const bool kind = k.kind == ClipKind::Title || k.kind == ClipKind::Image ||
                          k.kind == ClipKind::Overlay ||
                          content_as<qm_core::model::clip::CodeContent>(k);
        return kind && k.start.us <= c.end - 1'500'000 && clip_end_us(k) >= c.end - 100'000;
      });
  if (held) return;
  DesignIssue made =
      issue("weak_ending", "medium", "The last 1.5 s has no logo, CTA or line to remember.",
            "End on the logo and one call to action (with the URL), held at least 1.5 s.");
  made.at_us = c.end - 1'500'000;
  out.push_back(std::move(made));
}

// Builds one string from everything the project can cite, then looks up each number shown in a
// text layer. Numbers not found there are reported together in one issue.
void unsourced_number(const Context& c, Issues& out) {
  std::string sources;
  for (const auto& note : c.project.presentation.notes)
    sources += (sources.empty() ? "" : " ") + note.text;
  if (c.project.presentation.template_use) sources += c.project.presentation.template_use->brief;
  // The space before each word keeps neighbours apart; without it a spoken "20" and "5" would read
  // as "205".
  for (const auto& m : c.project.media)
    if (m.transcript)
      for (const auto& w : m.transcript->words) sources += " " + w.text;
  std::vector<std::string> ids, tokens;
  for (const Clip& clip : c.project.timeline.clips) {
    if (clip.kind == ClipKind::Caption) continue;
    const TextContent* t = text_of(clip);
    if (!t || is_clock_text(t->text) || clip.label == std::optional<std::string>("Step number"))
      continue;
    const std::string& text = t->text;
    // Walks the bytes by hand, with no step in the loop header because a run of digits moves i
    // past its end. Going byte by byte works on UTF-8 since the bytes of a multi-byte character
    // never equal an ASCII digit, comma or dot.
    for (std::size_t i = 0; i < text.size();) {
      const auto part = [&](char ch) { return (ch >= '0' && ch <= '9') || ch == ',' || ch == '.'; };
      if (!part(text[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < text.size() && part(text[j])) ++j;
      // A view into the clip's text, trimmed below without copying. "1,200." becomes "1,200", so
      // punctuation that ends a sentence isn't taken as part of the number.
      std::string_view run(text.data() + i, j - i);
      i = j;
      while (!run.empty() && (run.front() == ',' || run.front() == '.')) run.remove_prefix(1);
      while (!run.empty() && (run.back() == ',' || run.back() == '.')) run.remove_suffix(1);
      // Drops runs that were only punctuation, such as "...", which trimming has left empty.
      if (run.find_first_of("0123456789") == std::string_view::npos) continue;
      // The lookup compares characters, not values, so a source must contain the number as it is
      // written on screen, separators included.
      if (sources.find(run) != std::string::npos) continue;
      // Added once per number, so a clip with two unsourced numbers has its id listed twice, in
      // step with tokens.
      ids.push_back(clip.id.to_string());
      tokens.emplace_back(run);
    }
  }
  if (tokens.empty()) return;
  std::string joined;
  for (const auto& t : tokens) joined += (joined.empty() ? "" : ", ") + t;
  DesignIssue made =
      issue("unsourced_number", "low", "On screen with nothing behind it: " + joined + ".",
            "Keep a number only if the person gave it, and save it with project_note_add. In a "
            "lesson too: a statistic you can't source is often wrong. Otherwise remove it, and "
            "say it without one. Never invent one.");
  made.clip_ids = std::move(ids);
  out.push_back(std::move(made));
}

void dead_opening(const Context& c, Issues& out) {
  // The largest single clip decides, not the sum of all. Staying at zero when nothing is visible
  // at 0.5 s means an empty opening is reported as 0%.
  float biggest = 0;
  for (const Clip& clip : c.project.timeline.clips)
    if (is_visual(clip.kind) && on_screen(clip, 500'000))
      biggest = std::max(biggest, clip.transform.width * clip.transform.height);
  // Width times height is treated as a share of the frame: a 0.4 by 0.4 clip gives 0.16 and is
  // reported, while 0.5 by 0.4 reaches the limit and passes.
  if (biggest >= 0.2f) return;
  DesignIssue made = issue(
      "dead_opening", "medium",
      fmt::format("At 0.5 s the biggest thing fills {:.0f}% of the frame.",
                  static_cast<double>(biggest) * 100),
      "Open big: the person or the main message should fill the frame from the first moment.");
  made.at_us = 0;
  out.push_back(std::move(made));
}

void repeated_ending(const Context& c, Issues& out) {
  std::set<std::string> seen;
  // Built before the search so the loop can add ids straight to it; it is pushed only if some were
  // added.
  DesignIssue made = issue("repeated_ending", "medium", "The ending says the same words twice.",
                           "End on one lockup: logo, one line, one button.");
  for (const Clip& clip : c.project.timeline.clips) {
    // Considers text whose clip ends within the last 3 s, however early it started. In a 20 s
    // video, a clip ending at 17 s is ignored.
    if (clip.kind == ClipKind::Caption || clip_end_us(clip) <= c.end - 3'000'000) continue;
    const TextContent* t = text_of(clip);
    if (!t) continue;
    // Case and outer white space are removed, so "Try it now" and " TRY IT NOW " count as the same
    // words.
    const std::string key = lower_text(utf8::trim_white_space(t->text));
    if (key.empty()) continue;
    // insert reports false when the key was there already, so the first clip with the words isn't
    // listed and each later one is.
    if (!seen.insert(key).second) made.clip_ids.push_back(clip.id.to_string());
  }
  if (!made.clip_ids.empty()) out.push_back(std::move(made));
}

}  // namespace qm_mcp::design_review::rules
