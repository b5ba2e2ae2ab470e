// Editing speech by its words: range cuts on every track (ripple and lift), the word finders of
// the clean-up plan, and the commands speech_cut, fillers_remove and speech_move. Change lists
// are compared as short lines ("+1 0..2 in 0 fades 0/0.008") so a table row reads as the edit.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "logic/filler_words.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "qm/core/commands/captions/fillers_remove.hpp"
#include "qm/core/commands/captions/speech_cleanup.hpp"
#include "qm/core/commands/captions/speech_move.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/speech_cleanup_plan.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/time/saturating.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_speech_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace logic = qm_core::logic;
namespace fillers = qm_core::logic::fillers;
namespace model = qm_core::model;
using logic::CleanupCut;
using logic::CutKind;
using model::media::TimelineWord;
using model::media::Transcript;
using model::media::Word;
using qm_core::Range;
using qm_core::commands::CommandCall;
using qm_core::commands::captions::fillers_remove::FillersRemove;
using qm_core::commands::captions::speech_cleanup::CutRange;
using qm_core::commands::captions::speech_cleanup::SpeechCut;
using qm_core::commands::captions::speech_move::SpeechMove;

// The largest microsecond count a Time can hold. The tests use it for a cut with no practical end
// and for a move as far right as time goes, where plain addition would overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// ---- fixtures ----

std::string secs_text(Time t) {
  // Integer division truncates towards zero, so the remainder takes the sign of the time. For -0.5
  // s the quotient is 0 and the sign would be lost, so the text is rebuilt as "-0". Dividing
  // before negating also keeps the smallest 64-bit value in range.
  std::string s = std::to_string(t.us / 1000000);
  std::int64_t frac = t.us % 1000000;
  if (t.us < 0 && frac != 0) s = "-" + std::to_string(-(t.us / 1000000));
  if (frac < 0) frac = -frac;
  if (frac == 0) return s;
  std::string f = std::to_string(frac);
  // Pads to six digits before the trailing zeros go, so 5000 µs becomes "005000", then "005", and
  // prints as 0.005 rather than 0.5. The fraction is not zero here, so the loop stops at a real
  // digit.
  f = std::string(6 - f.size(), '0') + f;
  while (f.back() == '0') f.pop_back();
  return s + "." + f;
}

// Turns a fixture id back into its number by trying 0 to 63. An id outside that range reads as
// "new", so the tables check that a split piece got an id of its own without knowing its value.
// Fixture numbers must stay below 64, or an existing clip would read as new.
std::string name_of(const ClipId& id) {
  for (int n = 0; n < 64; ++n)
    if (id == cid(n)) return std::to_string(n);
  return "new";
}

// Writes the parts of a clip that an edit can move. The "in" part appears just for clips with a
// media, and the fades when at least one of them is not zero. The end is added with saturation, so
// a clip placed at the limits of time can still be printed.
std::string clip_line(const Clip& c) {
  std::string s = name_of(c.id) + " " + secs_text(c.start) + ".." +
                  secs_text(qm_core::time::saturating_add(c.start, c.duration));
  if (c.media_id) s += " in " + secs_text(c.source_in);
  if (c.fade_in.us || c.fade_out.us)
    s += " fades " + secs_text(c.fade_in) + "/" + secs_text(c.fade_out);
  if (c.content)
    if (const auto* t = std::get_if<model::clip::TextContent>(&*c.content)) {
      // Prints the plain text, not the styled spans, followed by the word times, which count from
      // the clip's start and not from the start of the timeline.
      s += " \"" + t->text + "\"";
      if (t->animator)
        for (Time w : t->animator->times) s += " " + secs_text(w);
    }
  return s;
}

// Keeps the order of the change list, so the expected tables pin the order as well as the content.
// For a changed item just the state after the edit is printed. A kind with no branch here becomes
// "other", so an unexpected change still breaks the comparison.
std::vector<std::string> lines(const ChangeList& list) {
  std::vector<std::string> out;
  for (const Change& c : list) {
    if (const auto* a = std::get_if<ch::ClipAdded>(&c))
      out.push_back("+" + clip_line(a->clip));
    else if (const auto* r = std::get_if<ch::ClipRemoved>(&c))
      out.push_back("-" + name_of(r->clip.id));
    else if (const auto* m = std::get_if<ch::ClipChanged>(&c))
      out.push_back("~" + clip_line(m->after));
    else if (const auto* z = std::get_if<ch::ZoomChanged>(&c))
      out.push_back("zoom " + secs_text(z->after.range.start) + ".." +
                    secs_text(z->after.range.end));
    else if (std::get_if<ch::ZoomRemoved>(&c))
      out.push_back("zoom removed");
    else if (const auto* sc = std::get_if<ch::ShortChanged>(&c)) {
      std::string s = "short";
      for (const auto& p : sc->after.pieces)
        s += " " + secs_text(p.range.start) + ".." + secs_text(p.range.end);
      out.push_back(s);
    } else if (std::get_if<ch::ShortRemoved>(&c))
      out.push_back("short removed");
    else
      out.push_back("other");
  }
  return out;
}

// A refused command records a test failure with its message and gives an empty list, so the
// comparison that follows fails normally instead of reading a result that isn't there.
std::vector<std::string> lines(const Result& r) {
  EXPECT_TRUE(r) << refusal(r);
  return r ? lines(*r) : std::vector<std::string>{};
}

// The last argument is the transcript's own filler mark, which is separate from the word lists: a
// word on no list can still be found as a filler through it.
Word word(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), secs(from), secs(to), filler};
}

// An empty word list still attaches a transcript. Tests that are only about ranges rely on this:
// the media counts as transcribed, so commands are not refused, yet there are no words to
// influence the cut.
MediaRef transcribed(int n, std::vector<Word> words, std::optional<std::string> language = {}) {
  MediaRef m = media(n, MediaKind::video, 600);
  m.transcript = Transcript{std::move(language), std::nullopt, std::move(words)};
  return m;
}

// The clip kind follows the track, and a track other than microphone or camera gives a screen
// video. The media defaults to number 1, so the project normally has to list that media, with a
// transcript if the command needs one.
Clip recording(int n, TrackKind track, double start, double length, int media_n = 1,
               double source_in = 0) {
  const ClipKind kind = track == TrackKind::Microphone ? ClipKind::MicrophoneAudio
                        : track == TrackKind::Camera   ? ClipKind::CameraVideo
                                                       : ClipKind::ScreenVideo;
  Clip c = clip(n, track, start, length, kind);
  c.media_id = mid(media_n);
  c.source_in = secs(source_in);
  return c;
}

// Music gets no media of its own, which is why its lines carry no "in" part. Tests that want a
// transcribed song set media_id afterwards.
Clip music(int n, double start, double length) {
  return clip(n, TrackKind::Music, start, length, ClipKind::Music);
}

// A caption whose animator stores `times` (seconds from its start) when any are given.
Clip caption(int n, double start, double length, std::string text, std::vector<double> times) {
  // With no times the animator stays unset instead of holding an empty list. The caption "no
  // times" in the move tests depends on this, as a caption without word times can't be split.
  Clip c = clip(n, TrackKind::Captions, start, length, ClipKind::Caption);
  model::clip::TextContent t;
  t.text = std::move(text);
  if (!times.empty()) {
    t.animator = model::clip::TextAnimator{};
    for (double s : times) t.animator->times.push_back(secs(s));
  }
  c.content = std::move(t);
  return c;
}

model::zoom::ZoomBlock zoom(int n, double from, double to) {
  model::zoom::ZoomBlock z;
  z.id.uuid.bytes[15] = static_cast<std::uint8_t>(n);
  z.range = {secs(from), secs(to)};
  z.strength = 2;
  return z;
}

// Ranges are passed on in the order given, without sorting or merging. Tests that call the cut
// functions directly give them in order and apart from each other; joining overlapping ranges is
// tested through speech_cut.
std::vector<Range> cuts(std::initializer_list<std::pair<double, double>> spans) {
  std::vector<Range> out;
  for (auto [a, b] : spans) out.push_back({secs(a), secs(b)});
  return out;
}

// ---- range cuts on every track ----

TEST(RippleCut, SplitsSpeechShortensTheRestAndMovesWhatFollows) {
  // Cutting 2..3 and 5..6 leaves 0..2, 3..5 and 6..10 of the recording, which close up to 0..2,
  // 2..4 and 4..8. The "in" values stay 0, 3 and 6, so each piece still plays its own part of the
  // source. Title 3 lies after both cuts and moves 2 s, from 8 to 6. Title 5 ends before the first
  // cut and so has no line.
  Project p = project({recording(1, TrackKind::Screen, 0, 10), music(2, 0, 20), title(3, 8, 1),
                       title(4, 2.2, 0.5), title(5, 0, 1)},
                      {transcribed(1, {})});
  // Zoom 1 lies behind both cuts and moves from 7..9 to 5..7. Zoom 2 lies wholly inside the first
  // cut, so nothing of it is left and it is removed.
  p.timeline.zooms = {zoom(1, 7, 9), zoom(2, 2.1, 2.2)};
  model::shorts::Short s;
  // The first piece, 1..4, contains the cut 2..3 and shrinks to 1..3. The second, 6..9, starts
  // where the second cut ends and moves to 4..7. Unlike a recording, a piece that spans a cut is
  // shortened, not split.
  s.pieces = {{{}, {secs(1), secs(4)}}, {{}, {secs(6), secs(9)}}};
  p.timeline.shorts = {s};
  EXPECT_EQ(lines(logic::ripple_cut_ranges(p, cuts({{2, 3}, {5, 6}}))),
            (std::vector<std::string>{
                "-1", "+1 0..2 in 0 fades 0/0.008", "+new 2..4 in 3 fades 0.008/0.008",
                "+new 4..8 in 6 fades 0.008/0",
                "~4 2..2.000001",  // wholly inside a cut: a 1 µs title at the cut point
                "~3 6..7",
                "~2 0..18",  // never split: shortened by both cuts
                "short 1..3 4..7", "zoom 5..7",
                "zoom removed",  // left shorter than 0.2 s
            }));
}

TEST(RippleCut, PiecesKeepTheirOwnIdsAndGetShortEdgeFades) {
  // Two tracks of one recording split at the same points; the first piece keeps each id even
  // when the cut takes the clip's start.
  Clip screen = recording(1, TrackKind::Screen, 0, 10);
  // The first cut takes 0..1 and this fade's edge with it. The first piece now begins at a cut, so
  // it gets the short edge fade instead of 0.5 s.
  screen.fade_in = secs(0.5);
  screen.fade_out = secs(20);  // longer than any piece: held to the piece
  const Project p =
      project({screen, recording(2, TrackKind::Microphone, 0, 10)}, {transcribed(1, {})});
  // What remains is 1..1.02 and 9.98..10, two pieces of 20 ms. The usual edge fade of 8 ms shrinks
  // to 5 ms on them, a quarter of the piece. The last piece keeps the clip's own end, so its
  // fade-out is the clip's: 20 s held to 0.02 for the screen, and 0 for the microphone.
  EXPECT_EQ(
      lines(logic::ripple_cut_ranges(p, cuts({{0, 1}, {1.02, 9.98}}))),
      (std::vector<std::string>{
          "-1", "+1 0..0.02 in 1 fades 0.005/0.005", "+new 0.02..0.04 in 9.98 fades 0.005/0.02",
          "-2", "+2 0..0.02 in 1 fades 0.005/0.005", "+new 0.02..0.04 in 9.98 fades 0.005/0"}));
}

TEST(RippleCut, CaptionsLoseTheWordsInsideACut) {
  // Word times count from the caption's start, so caption 4 says its words at 1.2 s and 1.7 s.
  // Both fall in the cut 1..3, and the caption goes although it lasts until 3.2 s. Caption 3 has
  // five times for six words, so no word can be matched to a time: its text and times stay and
  // just its length changes.
  const Project p =
      project({caption(1, 0, 4, "one two three four", {0, 1, 2, 3}),  // "two" at the cut's start
               caption(2, 1.5, 0.5, "gone", {0}),                     // wholly inside the cut
               caption(3, 0, 4, "five times for these six words", {0, 1, 2, 3, 3.5}),
               caption(4, 1.2, 2, "inside only", {0, 0.5}),  // every word said in the cut
               caption(5, 0, 4, "early late", {0.5, 3.5})},  // no word said in the cut
              {});
  // A word at the cut's end (3 s) stays; the one at its start (1 s) goes.
  EXPECT_EQ(lines(logic::ripple_cut_ranges(p, cuts({{1, 3}}))),
            (std::vector<std::string>{"~1 0..2 \"one four\" 0 1",
                                      "~3 0..2 \"five times for these six words\" 0 1 2 3 3.5",
                                      "~5 0..2 \"early late\" 0.5 1.5", "-4", "-2"}));
  // With the gap left open, "four" keeps its time of 3 s, where the ripple moved it to 1 s.
  // Caption 3 has no line here, since neither its words nor its length change.
  EXPECT_EQ(lines(logic::lift_cut_ranges(p, cuts({{1, 3}}))),
            (std::vector<std::string>{"~1 0..4 \"one four\" 0 3", "~5 0..4 \"early late\" 0.5 3.5",
                                      "-4", "-2"}));
}

// The cut 5..7 starts exactly where the recording ends, so the clip is neither split nor faded.
// Zoom 2 runs 6..9: its start lies inside the cut and falls to 5, and its end moves by the full 2
// s to 7.
TEST(RippleCut, ACutAfterEveryClipMovesOnlyWhatReachesPastIt) {
  Project p =
      project({recording(1, TrackKind::Screen, 0, 5), title(2, 1, 2)}, {transcribed(1, {})});
  p.timeline.zooms = {zoom(1, 1, 2), zoom(2, 6, 9)};
  EXPECT_EQ(lines(logic::ripple_cut_ranges(p, cuts({{5, 7}}))),
            (std::vector<std::string>{"zoom 5..7"}));
}

// The pieces stay where they were said, so the start of each equals its "in" value: 3 in 3 and 6
// in 6. The edges at the cuts get the same 8 ms fades as in a ripple. Music, title and zoom
// produce no line at all.
TEST(LiftCut, LeavesTheGapAndEverythingButSpeechAndCaptions) {
  Project p = project({recording(1, TrackKind::Screen, 0, 10), music(2, 0, 20), title(3, 8, 1)},
                      {transcribed(1, {})});
  p.timeline.zooms = {zoom(1, 7, 9)};
  EXPECT_EQ(lines(logic::lift_cut_ranges(p, cuts({{2, 3}, {5, 6}}))),
            (std::vector<std::string>{"-1", "+1 0..2 in 0 fades 0/0.008",
                                      "+new 3..5 in 3 fades 0.008/0.008",
                                      "+new 6..10 in 6 fades 0.008/0"}));
}

TEST(RangeCut, CaptionWordsFollowStyledSpans) {
  // The plain text is left empty on purpose: the three words can then come only from the styled
  // spans, "big " and "red dog".
  Clip c = caption(1, 0, 4, "", {0, 1, 2});
  auto& text = std::get<model::clip::TextContent>(*c.content);
  text.spans.resize(2);
  text.spans[0].text = "big ";
  text.spans[1].text = "red dog";
  EXPECT_EQ(logic::caption_words(c), (std::vector<std::string>{"big", "red", "dog"}));

  // Three words replace three, so each goes back into the span that held its predecessor and the
  // styling survives. The plain text stays empty, while the label takes the joined words.
  Clip same_count = c;
  logic::set_caption_words(same_count, {"a", "b", "c"}, {Time{0}, Time{5}, Time{9}});
  const auto& kept = std::get<model::clip::TextContent>(*same_count.content);
  EXPECT_EQ(kept.text, "");
  EXPECT_EQ(kept.spans[0].text, "a ");  // the space between the runs stays
  EXPECT_EQ(kept.spans[1].text, "b c");
  EXPECT_EQ(kept.animator->times, (std::vector<Time>{Time{0}, Time{5}, Time{9}}));
  EXPECT_EQ(same_count.label, "a b c");

  // Two words can't be laid over three styled ones, so the spans are dropped and the words become
  // plain text. The times are replaced only when there is one for each word; here one time meets
  // two words, and the three old times remain.
  Clip fewer = c;
  logic::set_caption_words(fewer, {"a", "b"}, {Time{0}});  // one time for two words: kept
  const auto& dropped = std::get<model::clip::TextContent>(*fewer.content);
  EXPECT_TRUE(dropped.spans.empty());
  EXPECT_EQ(dropped.text, "a b");
  EXPECT_EQ(dropped.animator->times.size(), 3u);
}

// ---- words, fillers and the clean-up finders ----

TEST(FillerWords, ComparisonFormAndLanguageLookup) {
  // The comparison form is lower case, beyond ASCII too, and loses the punctuation around the word
  // but not the apostrophe inside it. A word made of punctuation alone becomes empty.
  EXPECT_EQ(fillers::normalise_word("Um,"), "um");
  EXPECT_EQ(fillers::normalise_word("It's—"), "it's");
  EXPECT_EQ(fillers::normalise_word("ÄHM!"), "ähm");
  EXPECT_EQ(fillers::normalise_word("…"), "");
  // The three flags are the expected answers of the three lookups: certain filler, discourse word
  // that may be a filler, and common word whose doubling counts as a slip. They are independent,
  // so "so" has both of the last two.
  struct Case {
    std::optional<std::string> language;
    const char* word;
    bool filler, maybe, repeat;
  };
  // The language may carry a region after "-" or "_", differ in case, have spaces around it, be a
  // three-letter code or, like " ENGLISH ", a name. No language at all is looked up in the English
  // lists, as an unknown one is.
  const Case cases[] = {
      {std::nullopt, "Um,", true, false, false}, {"en-GB", "um", true, false, false},
      {" ENGLISH ", "uhm", true, false, false},  {"fil", "parang", false, true, false},
      {"sv", "uh", true, false, false},  // unknown languages: the English lists
      {"sv", "um", true, false, false},          {"sv", "so", false, true, true},
      {"en", "so", false, true, true},           {"en", "the", false, false, true},
      {"en", "that", false, false, false},  // may be doubled
      {"de_AT", "Ähm", true, false, false},      {"ja", "えーと", true, false, false},
      {"jpn", "なんか", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " in " + c.language.value_or("none"));
    EXPECT_EQ(fillers::is_filler(c.language, c.word), c.filler);
    EXPECT_EQ(fillers::is_discourse_word(c.language, c.word), c.maybe);
    EXPECT_EQ(fillers::is_common_word(c.language, c.word), c.repeat);
  }
}

TEST(SpeechWords, WidenToPauses) {
  // B has a pause of 0.3 s before it and 0.8 s after. Cutting it whole leaves 120 ms of silence
  // after A and 80 ms before C, which gives 0.5 + 0.12 = 0.62 and 2 - 0.08 = 1.92.
  const std::vector<TimelineWord> w = {
      {"A", secs(0), secs(0.5)}, {"B", secs(0.8), secs(1.2)}, {"C", secs(2), secs(2.5)}};
  struct Case {
    const char* name;
    Range range, want;
  };
  // A range is widened just when it holds whole words; one that cuts into a word or lies between
  // words comes back as given. The last word has a neighbour on the left only, so its start widens
  // to 1.2 + 0.12 = 1.32 while its end stays at 2.5.
  const Case cases[] = {
      {"whole word", {secs(0.8), secs(1.2)}, {secs(0.62), secs(1.92)}},
      {"1 µs early still takes it", {Time{799999}, secs(1.2)}, {Time{620000}, secs(1.92)}},
      // A word may stick out of the range by 1 µs at either end and still be cut whole.
      {"1 µs late", {Time{800001}, secs(1.2)}, {Time{620000}, secs(1.92)}},
      {"2 µs late", {Time{800002}, secs(1.2)}, {Time{800002}, secs(1.2)}},
      {"1 µs short of the word's end", {secs(0.8), Time{1199999}}, {secs(0.62), secs(1.92)}},
      {"2 µs short of it", {secs(0.8), Time{1199998}}, {secs(0.8), Time{1199998}}},
      {"last word of the list", {secs(2), secs(2.4)}, {secs(2), secs(2.4)}},
      {"last word whole", {secs(2), secs(2.5)}, {secs(1.32), secs(2.5)}},
      {"between words", {secs(1.3), secs(1.5)}, {secs(1.3), secs(1.5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logic::widen_to_pauses(c.range, w), c.want);
  }
  // Without words there are no pauses to widen to, so the range is returned unchanged. A natural
  // cut on a media without a transcript relies on this.
  EXPECT_EQ(logic::widen_to_pauses({secs(1), secs(2)}, {}), (Range{secs(1), secs(2)}));
}

TEST(SpeechWords, MediaOfTheFindersInClipOrderEachOnce) {
  // Clip 1 is listed first but starts at 5 s, so media 3, heard from 0 s, leads. Media 2 is used
  // by two clips and must appear once. Media 5 has a transcript but sits on the music track, so it
  // doesn't count as speech.
  const Project p = project(
      {recording(1, TrackKind::Screen, 5, 1, 2), recording(2, TrackKind::Camera, 0, 1, 3),
       recording(3, TrackKind::Microphone, 0, 1, 2),
       recording(4, TrackKind::Screen, 7, 1, 4),  // no transcript
       [] {
         Clip c = music(5, 0, 1);
         c.media_id = mid(5);
         return c;
       }()},
      {transcribed(2, {}), transcribed(3, {}), media(4, MediaKind::video, 9), transcribed(5, {})});
  EXPECT_EQ(logic::speech_media_ids(p, std::nullopt), (std::vector<MediaId>{mid(3), mid(2)}));
  // A media named by the caller is returned as it is, even though the project has no media 9. This
  // is why commands with a named media get past the check for a transcript.
  EXPECT_EQ(logic::speech_media_ids(p, mid(9)), (std::vector<MediaId>{mid(9)}));
  EXPECT_EQ(logic::speech_media_ids(project({music(1, 0, 1)}), std::nullopt).error().message(),
            "nothing is transcribed yet; transcribe first");
}

// The walks under their names: a media's words, the first transcribed speech media's, and its
// spoken words in a range, start inclusive and end exclusive, fillers left out.
TEST(SpeechWords, MediaWordsWordsForAndSpokenWordsBetween) {
  // This song has the same transcript as the speech, so any walk that failed to skip the music
  // track would show its words in the results below.
  Clip on_music = music(9, 0, 10);
  on_music.media_id = mid(3);
  const std::vector<Word> said = {word("so", 0, 0.5), word("um", 1, 1.5, true),
                                  word("hello", 2, 2.5), word("world", 3, 3.5)};
  // Clips 1 and 2 play the same media at the same place, so a plain walk over the clips would give
  // each word twice. Clip 3 uses a media without a transcript and must be passed over.
  const Project p =
      project({on_music,  // the music track carries no speech
               recording(1, TrackKind::Camera, 0, 10, 2),  // first in clip order with a transcript
               recording(2, TrackKind::Camera, 0, 10, 2),  // the same words at the same place
               recording(3, TrackKind::Microphone, 20, 5, 1)},  // media 1 has none
              {media(1, MediaKind::audio, 30), transcribed(2, said), transcribed(3, said)});
  const auto texts = [](const std::vector<TimelineWord>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.text + "@" + secs_text(w.start));
    return out;
  };
  EXPECT_EQ(texts(logic::media_words(p, mid(2))),
            (std::vector<std::string>{"so@0", "um@1", "hello@2", "world@3"}))
      << "each word once";
  EXPECT_TRUE(logic::media_words(p, mid(1)).empty()) << "no transcript";
  EXPECT_TRUE(logic::media_words(p, mid(3)).empty()) << "only on the music track";
  EXPECT_TRUE(logic::media_words(p, mid(7)).empty()) << "no such media";
  EXPECT_EQ(logic::first_transcribed_speech_media(p), mid(2));
  EXPECT_EQ(logic::words_for(p, std::nullopt), logic::media_words(p, mid(2)));
  // "world" starts exactly at the end of the range, 3 s, and is left out; "um" lies inside it but
  // is marked as a filler. The next check starts exactly on "hello" at 2 s, which is included.
  EXPECT_EQ(texts(logic::spoken_words_between(p, {secs(0), secs(3)})),
            (std::vector<std::string>{"so@0", "hello@2"}));
  EXPECT_EQ(texts(logic::spoken_words_between(p, {secs(2), secs(3.5)})),
            (std::vector<std::string>{"hello@2", "world@3"}));
  const Project only_music = project({on_music}, {transcribed(3, said)});
  EXPECT_EQ(logic::first_transcribed_speech_media(only_music), std::nullopt);
  EXPECT_TRUE(logic::words_for(only_music, std::nullopt).empty());
  EXPECT_TRUE(logic::spoken_words_between(only_music, {secs(0), secs(10)}).empty());
}

// Words laid out from 0 s on one screen recording of media 1.
Project talk(std::vector<Word> words, std::optional<std::string> language = {}) {
  // The clip starts at 0 s and plays its source from 0 s, so a word's time in the transcript is
  // also its time on the timeline. Its 60 s outlast the words, which is where the long tail in the
  // dead-air and cut results comes from.
  return project({recording(1, TrackKind::Screen, 0, 60)},
                 {transcribed(1, std::move(words), language)});
}

// Searches with no media named. A refusal is recorded as a test failure and gives an empty list,
// so the caller can still compare.
std::vector<CleanupCut> fillers_of(const Project& p, std::vector<std::string> extra = {}) {
  auto r = logic::find_fillers(p, std::nullopt, extra);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? *r : std::vector<CleanupCut>{};
}

TEST(FindFillers, CutsAndSuggestions) {
  // The fields of an expected cut are start, end, kind, surrounding text, word and whether it is
  // suggested.
  struct Case {
    const char* name;
    std::vector<Word> words;
    std::vector<CleanupCut> want;
  };
  // A filler's cut widens into its pauses, leaving 120 ms before and 80 ms after, or half of a
  // pause too short for that: between 1 and 1.1 the cut starts at 1.05. A repeat is not widened
  // but runs from the first word's start to the second's, here 0..0.4. The text keeps punctuation,
  // while the word loses it but keeps its capitals. The two flagged words give overlapping cuts,
  // 0..2.92 and 1.12..4, so the list may hold overlaps.
  const Case cases[] = {
      {"um between long pauses",
       {word("hello,", 0, 1), word("um", 2, 2.3), word("there.", 4, 5)},
       {{secs(1.12), secs(3.92), CutKind::filler, "hello, um there.", "um", true}}},
      {"short pause before: half of it stays",
       {word("hi", 0, 1), word("uh", 1.1, 1.4), word("there", 3, 4)},
       {{secs(1.05), secs(2.92), CutKind::filler, "hi uh there", "uh", true}}},
      {"a lone so among words is found, not suggested",
       {word("and", 0, 1), word("so", 1.1, 1.3), word("then", 1.4, 2)},
       {{secs(1.05), secs(1.35), CutKind::maybe_filler, "and so then", "so", false}}},
      {"so, after a pause stands alone",
       {word("done.", 0, 1), word("So,", 1.5, 1.8), word("next", 1.9, 2.5)},
       {{secs(1.12), secs(1.85), CutKind::maybe_filler, "done. So, next", "So", true}}},
      {"the the",
       {word("the", 0, 0.2), word("the", 0.4, 0.6), word("end", 0.7, 1)},
       {{secs(0), secs(0.4), CutKind::repeat, "the the end", "the", true}}},
      {"the ... the is no repeat", {word("the", 0, 0.2), word("the", 0.7, 0.9)}, {}},
      {"a clipped uh is dropped", {word("uh", 0, 0.05)}, {}},
      {"flagged by the transcript",
       {word("hmmph", 0, 1, true), word("like", 3, 4, true)},
       {{secs(0), secs(2.92), CutKind::filler, "hmmph like", "hmmph", true},
        {secs(1.12), secs(4), CutKind::maybe_filler, "hmmph like", "like", true}}},
      {"context of three words each side",
       {word("a1", 0, 0.1), word("a2", 0.2, 0.3), word("a3", 0.4, 0.5), word("a4", 0.6, 0.7),
        word("um", 1, 1.5), word("b1", 2, 2.1), word("b2", 2.2, 2.3), word("b3", 2.4, 2.5),
        word("b4", 2.6, 2.7)},
       {{secs(0.82), secs(1.92), CutKind::filler, "a2 a3 a4 um b1 b2 b3", "um", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fillers_of(talk(c.words)), c.want);
  }
}

TEST(FindFillers, ExtraWordsAndTheBrandsOwnAreFillersAnywhere) {
  // Neither word is on its own in a pause; the gaps around them are 0.1 s. They are suggested all
  // the same, because a word named by the caller or the brand counts as a certain filler.
  Project p = talk(
      {word("we", 0, 0.2), word("basically", 0.3, 1), word("Yeah", 1.1, 1.5), word("go", 1.6, 2)});
  p.presentation.brand = model::brand::Brand{};
  p.presentation.brand->filler_words = {"Basically"};
  // "yeah!" has to match the spoken "Yeah", and the brand's "Basically" the spoken "basically", so
  // both lists are compared in the normalised form. The cut reports the word as it was spoken.
  const auto found = fillers_of(p, {"yeah!"});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, CutKind::filler);
  EXPECT_EQ(found[0].word, "basically");
  EXPECT_TRUE(found[0].suggested);
  EXPECT_EQ(found[1].word, "Yeah");
  EXPECT_TRUE(found[1].suggested);
}

TEST(FindDeadAir, PausesLongerThanTheShortestLoseAllButTheKeptSilence) {
  // Speech clip 0..10 s; words 1–2 s, 3–4 s (1 s pause), 4.24–5 s, 5.23–6 s.
  const Project p =
      talk({word("one", 1, 2), word("two", 3, 4), word("three", 4.24, 5), word("four", 5.23, 6)});
  // Takes seconds and gives the cuts as text. The kept silence comes off each end of a pause that
  // touches speech: with 0.15 s kept, the pause 2..3 gives the cut 2.15..2.85. The pauses of 0.24
  // s and 0.23 s are below the shortest of 0.7 s and give none.
  const auto plan = [&](double min_gap, double keep) {
    auto r = logic::find_dead_air(p, std::nullopt, {secs(min_gap), secs(keep)});
    EXPECT_TRUE(r);
    std::vector<std::string> out;
    for (const CleanupCut& c : *r) {
      EXPECT_EQ(c.kind, CutKind::dead_air);
      EXPECT_TRUE(c.suggested);
      out.push_back(secs_text(c.start) + ".." + secs_text(c.end));
    }
    return out;
  };
  // The clip runs to 60 s: a trailing gap; the leading one keeps silence only before speech.
  EXPECT_EQ(plan(0.7, 0.15), (std::vector<std::string>{"0..0.85", "2.15..2.85", "6.15..60"}));
  // A shortest pause of 0 counts as 0.1 s; 240 ms less 2 × 80 ms leaves an 80 ms cut, 230 ms none.
  EXPECT_EQ(plan(0, 0.08),
            (std::vector<std::string>{"0..0.92", "2.08..2.92", "4.08..4.16", "6.08..60"}));
}

// The plan in its JSON forms: each request kind reaches its finder with its options (times in
// microseconds), the cuts come back as records, and requests that can't be read name the reader.
TEST(SpeechCleanupPlan, JsonRequestsAndAnswers) {
  // "um," is followed by a pause of 0.6 s, so the same few words serve the dead-air and filler
  // requests, and nothing is said twice for the retake request to find.
  const Project p = talk({word("one", 1, 2), word("um,", 2.1, 2.4, true), word("two", 3, 4)});
  const auto plan = [&](const char* request) {
    return logic::plan_speech_cleanup(p, nlohmann::json::parse(request));
  };
  const auto dead_air = plan(R"({"kind": "dead_air", "min_gap": 700000, "keep": 150000})");
  ASSERT_TRUE(dead_air);
  ASSERT_FALSE(dead_air->empty());
  // The comparison covers the whole record, so it also shows that a dead-air cut has no "word" or
  // "text" key. The leading pause of 1 s less the 150 ms kept gives the end of 850000 µs.
  EXPECT_EQ((*dead_air)[0],
            nlohmann::json::parse(
                R"({"start": 0, "end": 850000, "kind": "dead_air", "suggested": true})"));
  const auto fillers = plan(R"({"kind": "fillers", "words": []})");
  ASSERT_TRUE(fillers);
  ASSERT_EQ(fillers->size(), 1u) << fillers->dump();
  EXPECT_EQ((*fillers)[0]["kind"], "filler");
  EXPECT_EQ((*fillers)[0]["word"], "um");
  EXPECT_TRUE((*fillers)[0].contains("text"));
  // The array form of fillers, and keys no form names, are read too.
  EXPECT_EQ(plan(R"(["fillers", null, []])"), fillers);
  EXPECT_EQ(plan(R"({"kind": "fillers", "dry_run": true, "colour": "red"})"), fillers);
  // Finding nothing is a valid answer with an empty list, not a refusal.
  const auto retakes = plan(R"({"kind": "retakes", "match_words": 4, "window": 25})");
  ASSERT_TRUE(retakes);
  EXPECT_TRUE(retakes->empty());

  // The expected text is the beginning of the message. The array form is read for fillers alone;
  // dead_air and retakes refuse it. 9223372036854775808 is one more than a signed 64-bit integer
  // holds, so it is refused as a bad value, not as a wrong type.
  const struct {
    const char* request;
    const char* error;
  } refused[] = {
      {R"(null)", "invalid type: null, expected internally tagged enum CleanupRequest"},
      {R"("dead_air")",
       "invalid type: string \"dead_air\", expected internally tagged enum CleanupRequest"},
      {R"({})", "missing field `kind`"},
      {R"({"kind": "pauses"})",
       "unknown variant `pauses`, expected one of `dead_air`, `retakes`, `fillers`"},
      {R"(["dead_air", null])",
       "invalid type: sequence, expected struct variant CleanupRequest::DeadAir"},
      {R"(["retakes"])", "invalid type: sequence, expected struct variant CleanupRequest::Retakes"},
      {R"({"kind": "fillers", "media_id": "nope"})", "UUID parsing failed: "},
      {R"({"kind": "fillers", "media_id": 7})",
       "invalid type: integer `7`, expected a formatted UUID string"},
      {R"({"kind": "dead_air", "min_gap": 0.7})",
       "invalid type: floating point `0.7`, expected i64"},
      {R"({"kind": "dead_air", "keep": null})", "invalid type: null, expected i64"},
      {R"({"kind": "dead_air", "min_gap": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"kind": "retakes", "match_words": -1})", "invalid value: integer `-1`, expected usize"},
      {R"({"kind": "fillers", "words": 1})", "invalid type: integer `1`, expected a sequence"},
      {R"({"kind": "fillers", "words": [1]})", "invalid type: integer `1`, expected a string"},
  };
  // A request that can't be read is answered with a string, while a refusal by the planner itself
  // comes back as a CoreError. The check on the held type keeps these two apart, so callers can
  // tell a malformed request from a project that isn't ready.
  for (const auto& r : refused) {
    const auto answer = plan(r.request);
    ASSERT_FALSE(answer) << r.request;
    ASSERT_TRUE(std::holds_alternative<std::string>(answer.error())) << r.request;
    EXPECT_TRUE(std::get<std::string>(answer.error()).starts_with(r.error))
        << std::get<std::string>(answer.error());
  }
  // With nothing transcribed the planner's own refusal comes back.
  const auto untranscribed =
      logic::plan_speech_cleanup(project({}, {}), nlohmann::json::parse(R"({"kind": "dead_air"})"));
  ASSERT_FALSE(untranscribed);
  EXPECT_TRUE(std::holds_alternative<qm_core::edit::CoreError>(untranscribed.error()));
}

// Three tries start at 0, 2 and 4 s, and one cut, 0..4, covers both abandoned ones instead of one
// cut each. It ends where the last try starts, so the "um" at 3.6 s goes too, though the cut's
// text leaves it out.
TEST(FindRetakes, OnlyTheLastTryOfARestartedClauseIsKept) {
  // Empty options mean the finder's defaults, so the cases below pin those: four matching words
  // are enough, and a second try 16 s after the first is too far away.
  const auto plan = [](std::vector<Word> words) {
    auto r = logic::find_retakes(talk(std::move(words)), std::nullopt, {});
    EXPECT_TRUE(r);
    return *r;
  };
  // "Open the settings panel," twice then a third time, each a clause.
  EXPECT_EQ(
      plan({word("Open", 0, 0.3), word("the", 0.4, 0.5), word("settings", 0.6, 1),
            word("panel,", 1.1, 1.5), word("Open", 2, 2.3), word("the", 2.4, 2.5),
            word("settings", 2.6, 3), word("panel,", 3.1, 3.5), word("um", 3.6, 3.8, true),
            word("Open", 4, 4.3), word("the", 4.4, 4.5), word("settings", 4.6, 5),
            word("panel", 5.1, 5.5), word("now", 5.6, 6)}),
      (std::vector<CleanupCut>{{secs(0), secs(4), CutKind::retake,
                                "Open the settings panel, Open the settings panel,", "", true}}));
  // Only one meaningful word ("want"): never a retake.
  EXPECT_TRUE(
      plan({word("so", 0, 0.2), word("I", 0.3, 0.4), word("want", 0.5, 0.8), word("to.", 0.9, 1),
            word("so", 1.5, 1.7), word("I", 1.8, 1.9), word("want", 2, 2.3), word("to", 2.4, 2.5)})
          .empty());
  // A restart 16 s later is not taken.
  EXPECT_TRUE(plan({word("Open", 0, 0.3), word("the", 0.4, 0.5), word("settings", 0.6, 1),
                    word("panel.", 1.1, 1.5), word("Open", 16, 16.3), word("the", 16.4, 16.5),
                    word("settings", 16.6, 17), word("panel", 17.1, 17.5)})
                  .empty());
}

TEST(CleanupPlan, RunsTheNamedFinderAndNeedsTranscribedSpeech) {
  // The pauses give the dead-air finder something to cut and "um" does the same for the filler
  // finder, so one project shows that the type of the request picks the finder.
  const Project p = talk({word("one", 1, 2), word("um", 2.1, 2.5), word("two", 4, 5)});
  auto fillers = logic::cleanup_plan(p, logic::FillersRequest{});
  ASSERT_TRUE(fillers);
  ASSERT_EQ(fillers->size(), 1u);
  EXPECT_EQ((*fillers)[0].word, "um");
  auto dead_air = logic::cleanup_plan(p, logic::DeadAirRequest{});
  ASSERT_TRUE(dead_air);
  EXPECT_EQ(dead_air->front().kind, CutKind::dead_air);
  // The check for transcribed speech comes before the search, so an empty project is refused
  // rather than answered with an empty plan.
  EXPECT_EQ(logic::cleanup_plan(project({}), logic::RetakesRequest{}).error().message(),
            "nothing is transcribed yet; transcribe first");
}

// ---- speech_cut ----

TEST(SpeechCut, Refusals) {
  // The media exists and is on a speech track but has no transcript, so the refusal can come only
  // from the missing transcript.
  const Project bare = project({recording(1, TrackKind::Screen, 0, 10), music(2, 0, 10)},
                               {media(1, MediaKind::video, 600)});
  const Project talking = talk({word("hi", 0, 1)});
  // An empty text in the last field means the command must succeed.
  struct Case {
    const char* name;
    const Project* project;
    SpeechCut args;
    std::string refused;
  };
  // Ranges are clipped at 0 before the check, so one that ends before 0 leaves nothing to cut,
  // just like an empty one. The last case names its media and so skips the check for a transcript;
  // with no words to widen to, its natural cut stays 1..2.
  const Case cases[] = {
      {"no transcript",
       &bare,
       {std::nullopt, {{secs(1), secs(2)}}},
       "nothing is transcribed yet; transcribe first"},
      {"no ranges", &talking, {std::nullopt, {}}, "nothing to cut"},
      {"only before 0", &talking, {std::nullopt, {{secs(-5), secs(-1)}}}, "nothing to cut"},
      {"empty range", &talking, {std::nullopt, {{secs(2), secs(2)}}}, "nothing to cut"},
      {"a named media goes ahead", &bare, {mid(1), {{secs(1), secs(2)}}, true}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(*c.project, c.args)), c.refused);
  }
}

TEST(SpeechCut, MergesRangesAndRaisesNegativeStarts) {
  // The first three ranges touch and join into 0..3 once -3 is raised to 0; 5.5..5.7 disappears
  // inside 5..6. That removes 4 s of 60, so 3..5 lands at 0..2 and 6..60 at 2..56. Cutting
  // touching ranges one by one would leave needless changes or shift later ranges twice.
  const Project p = talk({});
  EXPECT_EQ(lines(run(p, SpeechCut{std::nullopt,
                                   {{secs(1), secs(2)},
                                    {secs(-3), secs(1)},
                                    {secs(2), secs(3)},
                                    {secs(5), secs(6)},
                                    {secs(5.5), secs(5.7)}}})),
            (std::vector<std::string>{"-1", "+1 0..2 in 3 fades 0.008/0.008",
                                      "+new 2..56 in 6 fades 0.008/0"}));
}

TEST(SpeechCut, NaturalWidensToThePausesAsJson) {
  // Widening turns the cut of B, 0.8..1.2, into 0.62..1.92, which takes out 1.3 s and shortens the
  // 3 s of music to 1.7 s.
  Project p =
      project({recording(1, TrackKind::Screen, 0, 3), music(2, 0, 3)},
              {transcribed(1, {word("A", 0, 0.5), word("B", 0.8, 1.2), word("C", 2, 2.5)})});
  // The JSON gives times in microseconds and says nothing about ripple. The result closes the gap,
  // so leaving that key out means a ripple; a lift has to be asked for, as the calls below do with
  // their last argument.
  auto call = CommandCall::from_value(nlohmann::json::parse(
      R"({"command": "speech_cut", "args": {"cuts": [{"start": 800000, "end": 1200000}], "natural": true}})"));
  ASSERT_TRUE(call);
  EXPECT_EQ(lines(call->apply(p)),
            (std::vector<std::string>{"-1", "+1 0..0.62 in 0 fades 0/0.008",
                                      "+new 0.62..1.7 in 1.92 fades 0.008/0", "~2 0..1.7"}));
  // Without `natural` the range is cut exactly; lifted, the music keeps its timing.
  EXPECT_EQ(lines(run(p, SpeechCut{std::nullopt, {{secs(0.8), secs(1.2)}}, false, false})),
            (std::vector<std::string>{"-1", "+1 0..0.8 in 0 fades 0/0.008",
                                      "+new 1.2..3 in 1.2 fades 0.008/0"}));
  // A named media without a transcript has no words: the range stays as given.
  EXPECT_EQ(lines(run(p, SpeechCut{mid(7), {{secs(0.8), secs(1.2)}}, true, false})),
            (std::vector<std::string>{"-1", "+1 0..0.8 in 0 fades 0/0.008",
                                      "+new 1.2..3 in 1.2 fades 0.008/0"}));
}

TEST(SpeechCut, ARangeToTheEndOfTimeHoldsAtTheLimits) {
  // Nothing of the recording remains after 5 s, so there is no second piece. Title 2 lies wholly
  // in the cut and shrinks to 1 µs at 5 s, as it would for a cut of ordinary length.
  const Project p =
      project({recording(1, TrackKind::Screen, 0, 10), title(2, 8, 1)}, {transcribed(1, {})});
  EXPECT_EQ(lines(run(p, SpeechCut{std::nullopt, {{secs(5), Time{kMax}}}})),
            (std::vector<std::string>{"-1", "+1 0..5 in 0 fades 0/0.008", "~2 5..5.000001"}));
}

// ---- fillers_remove ----

TEST(FillersRemove, CutsEverySuggestedFillerInOneRipple) {
  const Project p = talk({word("hello,", 0, 1), word("um", 2, 2.3), word("right", 4, 5),
                          word("the", 5.1, 5.3), word("the", 5.4, 5.6), word("end", 5.7, 6),
                          word("like", 6.1, 6.3), word("this", 6.4, 7)});
  // "um" 1.12..3.92; "the the" 5.1..5.4; "right" and "like" are not alone and stay.
  EXPECT_EQ(lines(run(p, FillersRemove{})),
            (std::vector<std::string>{"-1", "+1 0..1.12 in 0 fades 0/0.008",
                                      "+new 1.12..2.3 in 3.92 fades 0.008/0.008",
                                      "+new 2.3..56.9 in 5.4 fades 0.008/0"}));
}

TEST(FillersRemove, Refusals) {
  EXPECT_EQ(refusal(run(project({recording(1, TrackKind::Screen, 0, 10)},
                                {media(1, MediaKind::video, 600)}),
                        FillersRemove{})),
            "nothing is transcribed yet; transcribe first");
  // Here there is a transcript but nothing in it to remove, which has its own message, different
  // from that for missing transcription.
  EXPECT_EQ(refusal(run(talk({word("clean", 0, 1), word("speech", 1.1, 2)}), FillersRemove{})),
            "no fillers to remove");
  // Media 9 is not in the project. Naming it skips the transcript check, and as it has no words,
  // the answer is that there are no fillers. The "um" of media 1 must not be cut in its place.
  EXPECT_EQ(refusal(run(talk({word("um", 0, 1)}), FillersRemove{mid(9), {}})),
            "no fillers to remove");
}

// ---- speech_move ----

TEST(SpeechMove, Refusals) {
  const Project bare =
      project({recording(1, TrackKind::Screen, 0, 30)}, {media(1, MediaKind::video, 600)});
  // No words are needed: a move works on times, and an empty transcript is enough to pass the
  // check.
  const Project p = talk({});
  struct Case {
    const char* name;
    const Project* project;
    SpeechMove args;
    std::string refused;
  };
  // The times are start, end and destination. A destination strictly inside the stretch is
  // refused, and one on either edge would change nothing, so it gets a message of its own. The
  // backwards stretch must be caught as such, before its destination is looked at.
  const Case cases[] = {
      {"no transcript",
       &bare,
       {std::nullopt, secs(10), secs(12), secs(20)},
       "nothing is transcribed yet; transcribe first"},
      {"a named media goes ahead", &bare, {mid(1), secs(10), secs(12), secs(20)}, ""},
      {"empty stretch", &p, {std::nullopt, secs(5), secs(5), secs(6)}, "nothing to move"},
      {"backwards stretch", &p, {std::nullopt, secs(6), secs(5), secs(1)}, "nothing to move"},
      {"inside", &p, {std::nullopt, secs(5), secs(8), secs(6)}, "words can't go inside themselves"},
      {"at start", &p, {std::nullopt, secs(5), secs(8), secs(5)}, "the words are already there"},
      {"at end", &p, {std::nullopt, secs(5), secs(8), secs(8)}, "the words are already there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(*c.project, c.args)), c.refused);
  }
}

TEST(SpeechMove, MovesTheStretchLaterWithEverythingInIt) {
  // The destination is a point on the timeline before the move. The 2 s from 10..12 end at 20, so
  // they land at 18..20, and what lay between, 12..20, moves 2 s earlier. Title 2 goes with the
  // stretch by 8 s, and title 3 moves from 15 to 13.
  Project p = project({recording(1, TrackKind::Screen, 0, 30), title(2, 10.5, 1), title(3, 15, 1),
                       title(4, 20, 1), music(5, 5, 35)},
                      {transcribed(1, {})});
  // Zoom 1 lies wholly in the stretch and moves with it. Zoom 2 crosses the stretch's end at 12 s
  // and stays where it is, so it has no line.
  p.timeline.zooms = {zoom(1, 10.5, 11.5), zoom(2, 11, 13)};
  EXPECT_EQ(lines(run(p, SpeechMove{std::nullopt, secs(10), secs(12), secs(20)})),
            (std::vector<std::string>{
                "-1",
                "+1 0..10 in 0 fades 0/0.008",
                "+new 18..20 in 10 fades 0.008/0.008",
                "+new 10..18 in 12 fades 0.008/0.008",
                "+new 20..30 in 20 fades 0.008/0",
                "~2 18.5..19.5",
                "~3 13..14",  // title 4 at 20 s stays, music across the edges stays whole
                "zoom 18.5..19.5",
            }));
}

TEST(SpeechMove, MovesEarlierAndSplitsCaptionsByTheirWords) {
  // Caption 1 splits at 1 s and 4 s, and each part's word times are counted again from its own
  // start: "b" at 1.5 s becomes 0.5 in the part that began at 1 s. "late" is said at 4.5 s, so the
  // part from 4 s is the one that survives, and it keeps the caption's id.
  const Project p =
      project({caption(1, 0, 6, "a b c d e f", {0.5, 1.5, 2.5, 3.5, 4.5, 5.5}),
               caption(2, 3, 2, "no times", {}),  // stays: nothing to split it by
               caption(3, 3, 2, "late", {1.5}),  // its part before 4 s has no word
               recording(4, TrackKind::Screen, 2, 2.000999, 1),  // last part 999 µs long: dropped
               title(5, 0.5, 0.5)},
              {transcribed(1, {})});
  // The stretch 4..6 s goes to 1 s: [4, 6) lands at 1..3, [1, 4) moves 2 s later.
  EXPECT_EQ(lines(run(p, SpeechMove{std::nullopt, secs(4), secs(6), secs(1)})),
            (std::vector<std::string>{
                "-4",
                "+4 4..6 in 0 fades 0/0.008",
                "-1",
                "+1 0..1 \"a\" 0.5",
                "+new 3..6 \"b c d\" 0.5 1.5 2.5",
                "+new 1..3 \"e f\" 0.5 1.5",
                "-3",
                "+3 1..2 \"late\" 0.5",
            }));
}

TEST(SpeechMove, AStretchLandsExactlyAtTheLimits) {
  // Only the moved second goes to the limit. Moving left, what was before it, 0..5, shifts 1 s
  // later; moving right, what was after it, 6..10, shifts 1 s earlier. The rest of the recording
  // stays put.
  const Project p = project({recording(1, TrackKind::Screen, 0, 10)}, {transcribed(1, {})});
  // The distance from 5 s to this value doesn't fit in 64 bits, so a plain subtraction would
  // overflow. The stretch must still start exactly here and keep its full second.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(lines(run(p, SpeechMove{std::nullopt, secs(5), secs(6), Time{kMin}})),
            (std::vector<std::string>{"-1", "+1 1..6 in 0 fades 0/0.008",
                                      "+new -9223372036854.775808..-9223372036853.775808 in 5 "
                                      "fades 0.008/0.008",
                                      "+new 6..10 in 6 fades 0.008/0"}));
  // Here the stretch has to end, not start, at the limit. It lands one second before the largest
  // time and keeps its length.
  EXPECT_EQ(lines(run(p, SpeechMove{std::nullopt, secs(5), secs(6), Time{kMax}})),
            (std::vector<std::string>{"-1", "+1 0..5 in 0 fades 0/0.008",
                                      "+new 9223372036853.775807..9223372036854.775807 in 5 "
                                      "fades 0.008/0.008",
                                      "+new 5..9 in 6 fades 0.008/0"}));
}

// ---- apply, undo, redo ----

Project round_trip_talk() {
  // One project serves all the rows, so it holds two tracks of one recording, a caption timed like
  // the transcript, a title, music and a zoom. The "um" must stay: without a filler to suggest,
  // fillers_remove would be refused and its row would have nothing to apply.
  Project p =
      project({recording(1, TrackKind::Screen, 0, 10), recording(2, TrackKind::Microphone, 0, 10),
               caption(3, 0, 4, "so, um right", {0, 2, 3}), title(4, 6, 1), music(5, 0, 10)},
              {transcribed(1, {word("so,", 0, 1), word("um", 2, 2.3), word("right", 3, 4)})});
  p.timeline.zooms = {zoom(1, 5, 6)};
  return p;
}

// Each row has a name, a function that builds the project and one that builds the commands, so a
// row starts from a fresh project. The list is static because callers get a reference to it.
const std::vector<qm_test::round_trip::Row>& rows() {
  using qm_test::round_trip::command;
  static const std::vector<qm_test::round_trip::Row> r = {
      {"speech_cut", round_trip_talk,
       [] { return std::vector{command(SpeechCut{std::nullopt, {{secs(1), secs(2.5)}}, true})}; }},
      {"speech_cut_lift", round_trip_talk,
       [] {
         // The last argument turns the ripple off, so this row takes the path that leaves the gap,
         // over the same range as the row before.
         return std::vector{command(SpeechCut{std::nullopt, {{secs(1), secs(2.5)}}, false, false})};
       }},
      {"fillers_remove", round_trip_talk, [] { return std::vector{command(FillersRemove{})}; }},
      {"speech_move", round_trip_talk,
       [] { return std::vector{command(SpeechMove{std::nullopt, secs(2), secs(3), secs(8)})}; }},
  };
  return r;
}

// Hands the rows to the shared round-trip tests. A new speech command is covered by adding a row
// above, as long as its arguments are accepted on the project the row names.
QM_ROUND_TRIP_ROWS(SpeechCommands, rows);

}  // namespace commands_speech_test
