// Fixing one transcript word with the captions that show it (transcript_word_set) and putting
// cut speech back in (speech_restore). Clip changes read as short lines ("~1 0..6 in 0").
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/commands/captions/speech_restore.hpp"
#include "qm/core/commands/captions/transcript_word_set.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/time/saturating.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_transcript_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using model::media::Transcript;
using model::media::Word;
using qm_core::commands::CommandCall;
using qm_core::commands::captions::speech_restore::SpeechRestore;
using qm_core::commands::captions::transcript_word_set::TranscriptWordSet;
using qm_test::round_trip::command;
using qm_test::round_trip::Row;
using Lines = std::vector<std::string>;

// The arguments are wrapped in a CommandCall instead of being handed to the command directly, so
// these tests also cover the step that picks a command from its argument type.
template <class Args>
Result apply(const Project& p, Args args) {
  return CommandCall(std::move(args)).apply(p);
}

// std::to_string gives six decimals, which is exactly one microsecond, so no tick is lost in the
// text. Trailing zeros go first and then a bare point: "5.998500" reads "5.9985" and "10.000000"
// reads "10". The point stops the trimming, so the zero in 10 stays.
std::string secs_text(Time t) {
  std::string s = std::to_string(static_cast<double>(t.us) / 1e6);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// Works backwards from an id to its fixture number by trying cid(0) to cid(63). An id made by a
// command matches none of them and reads "new", which lets a test expect an added clip without
// knowing its id. Fixture clips need numbers below 64 to be named.
std::string name_of(const ClipId& id) {
  for (int n = 0; n < 64; ++n)
    if (id == cid(n)) return std::to_string(n);
  return "new";
}

// Shows the end instead of the length, so a clip that grew and a clip that moved are easy to tell
// apart. The source start appears only for clips with media, and the text and word times only for
// text content. Word times are printed as stored, as offsets from the clip's start.
std::string clip_line(const Clip& c) {
  std::string s = name_of(c.id) + " " + secs_text(c.start) + ".." +
                  secs_text(qm_core::time::saturating_add(c.start, c.duration));
  if (c.media_id) s += " in " + secs_text(c.source_in);
  if (c.content)
    if (const auto* t = std::get_if<model::clip::TextContent>(&*c.content)) {
      s += " \"" + t->text + "\"";
      if (t->animator)
        for (Time w : t->animator->times) s += " " + secs_text(w);
    }
  return s;
}

// Clip entries as lines; a media-changed entry as "media" and the words it changed.
Lines lines(const Result& r) {
  // An EXPECT, because a gtest ASSERT can't be used in a function that returns a value. A refusal
  // prints its message here and comes back as no lines, so the caller's comparison fails too.
  EXPECT_TRUE(r) << refusal(r);
  Lines out;
  if (!r) return out;
  for (const Change& c : *r) {
    if (const auto* a = std::get_if<ch::ClipAdded>(&c))
      out.push_back("+" + clip_line(a->clip));
    else if (const auto* m = std::get_if<ch::ClipChanged>(&c))
      out.push_back("~" + clip_line(m->after));
    else if (const auto* md = std::get_if<ch::MediaChanged>(&c)) {
      std::string s = "media";
      // Both sides must have a transcript, and the old one at least as many words as the new,
      // since words are compared by position. That fits a command that rewrites a word in place.
      const auto& before = md->before.transcript->words;
      const auto& after = md->after.transcript->words;
      for (std::size_t i = 0; i < after.size(); ++i)
        if (!(after[i] == before[i]))
          s += " " + std::to_string(i) + "=" + after[i].text + (after[i].filler ? " (filler)" : "");
      out.push_back(s);
    } else {
      // A change of another kind still takes up a line, so an unexpected one breaks the exact
      // comparison instead of going unseen.
      out.push_back("other");
    }
  }
  return out;
}

// Times are seconds in the recording itself, not on the timeline.
Word word(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), secs(from), secs(to), filler};
}

MediaRef transcribed(int n, std::vector<Word> words) {
  MediaRef m = media(n, MediaKind::video, 600);
  m.transcript = Transcript{"en", std::nullopt, std::move(words)};
  return m;
}

// Only the Camera track gives a camera clip; another track gives a screen recording. At normal
// speed, source second s is heard at start + s - source_in: with start 30 and source_in 4, a word
// at 5 s is heard at 31 s.
Clip recording(int n, TrackKind track, double start, double length, int media_n, double source_in) {
  const ClipKind kind = track == TrackKind::Camera ? ClipKind::CameraVideo : ClipKind::ScreenVideo;
  return with_media(clip(n, track, start, length, kind), media_n, source_in);
}

// The times count from the caption's own start, so a caption at 10.4 s with a time of 0.6 shows
// that word at 11 s. Nothing here checks that there are as many times as words; clip 13 below
// depends on that. The lane lets captions overlap in time.
Clip caption(int n, double start, double length, std::string text, std::vector<double> times,
             std::uint16_t lane = 0) {
  Clip c = clip(n, TrackKind::Captions, start, length, ClipKind::Caption, lane);
  model::clip::TextContent t;
  t.text = std::move(text);
  t.animator = model::clip::TextAnimator{};
  for (double s : times) t.animator->times.push_back(secs(s));
  c.content = std::move(t);
  return c;
}

// ---- transcript_word_set ----

// Media 1's word 2 "wrold" is heard at 11 s through clip 1 and at 21 s through clip 2; word 4,
// the same mishearing said later, at 31 s through clip 3. Media 2 has two words 0.1 s apart.
Project misheard() {
  // Clips 1 and 2 play only source 0–3 s, so the later "wrold" at 5 s is heard through clip 3
  // alone. Caption 10 reaches the word at 10.4 + 0.6 = 11 s and caption 11 at 20.9 + 0.1 = 21 s.
  // Media 3 has no transcript and no clip.
  return project(
      {recording(1, TrackKind::Screen, 10, 3, 1, 0), recording(2, TrackKind::Screen, 20, 3, 1, 0),
       recording(3, TrackKind::Screen, 30, 2, 1, 4), recording(4, TrackKind::Camera, 0, 1, 2, 0),
       caption(10, 10.4, 2, "(the) Wrold, is", {0, 0.6, 1.6}),
       caption(11, 20.9, 1, "wrold", {0.1}, 1),
       caption(12, 31, 1, "wrold", {0}, 2),          // the later one: left alone
       caption(13, 10.9, 1, "wrold is", {0.1}, 3),   // times don't match its words
       caption(14, 11.06, 1, "wrold", {0}, 4),       // 60 ms after the word: still it
       caption(15, 11.060001, 1, "wrold", {0}, 5)},  // 1 µs further: not
      {transcribed(1, {word("So", 0, 0.3), word("the", 0.4, 0.6), word("wrold", 1, 1.4),
                       word("is", 2, 2.2), word("wrold", 5, 5.4)}),
       transcribed(2, {word("a", 0, 0.05), word("b", 0.1, 0.15)}), media(3, MediaKind::video, 10)});
}

// Some cases are wrong in more than one way, to pin which refusal comes first. The first one has
// blank text, an unknown media id, no word position and a project without a transcript, and still
// the text is what gets named.
TEST(TranscriptWordSet, RefusalsInTheirOrder) {
  const Project p = misheard();
  // Media 3 is on the timeline here but has no transcript, and no other media has one either.
  const Project untranscribed =
      project({recording(1, TrackKind::Screen, 0, 3, 3, 0)}, {media(3, MediaKind::video, 10)});
  // Projects are held by pointer, so the two above must outlive the table.
  struct Case {
    const char* name;
    const Project* project;
    TranscriptWordSet args;
    std::string refusal;
  };
  // Without a media id the index counts in media 1, whose words are 0–4, so 5 is the first one
  // past the end. A start of 11.060001 s is 60.001 ms after word 2. The text " wrold " is trimmed
  // before it is compared, so it counts as no change.
  const std::vector<Case> cases = {
      {"blank text first",
       &untranscribed,
       {.media_id = mid(9), .text = " \t "},
       "a word can't be empty; cut it instead"},
      {"nothing transcribed",
       &untranscribed,
       {.index = 0, .text = "x"},
       "nothing is transcribed yet; transcribe first"},
      {"unknown media",
       &p,
       {.media_id = mid(9), .index = 0, .text = "x"},
       "media " + mid(9).to_string() + " not found"},
      {"no transcript",
       &p,
       {.media_id = mid(3), .index = 0, .text = "x"},
       "no such word in the transcript"},
      {"index past the end", &p, {.index = 5, .text = "x"}, "no such word in the transcript"},
      {"nothing starts there",
       &p,
       {.at = secs(15), .text = "x"},
       "no word starts there; use a word's start from script_get"},
      {"just over 60 ms off",
       &p,
       {.at = secs(11.060001), .text = "x"},
       "no word starts there; use a word's start from script_get"},
      {"at on media without transcript",
       &p,
       {.media_id = mid(3), .at = secs(0), .text = "x"},
       "no word starts there; use a word's start from script_get"},
      {"neither index nor at", &p, {.text = "x"}, "give the word's index or its start time (at)"},
      {"same text", &p, {.index = 2, .text = " wrold "}, "the word already says that"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(apply(*c.project, c.args)), c.refusal);
  }
}

TEST(TranscriptWordSet, FindsTheWordByItsTimelineStart) {
  const Project p = misheard();
  // Gives the media line alone, which comes ahead of any caption changes, or the refusal text when
  // no word was found. A wrong match and a missing match therefore both show up as a readable
  // difference.
  const auto fixed = [&](TranscriptWordSet args) {
    // No fixture word is "Z", so the fix can't be refused for saying what is already there.
    args.text = "Z";
    const Result r = apply(p, args);
    return r ? lines(r).front() : refusal(r);
  };
  // The 60 ms limit is inclusive on both sides of the word's start at 11 s.
  EXPECT_EQ(fixed({.at = secs(11.06)}), "media 2=Z");
  EXPECT_EQ(fixed({.at = secs(10.94)}), "media 2=Z");
  EXPECT_EQ(fixed({.at = secs(21)}), "media 2=Z");  // through the second placement
  // Word 4 starts at source 5 s and clip 3 starts at 30 s from source 4 s, which puts it at 31 s.
  EXPECT_EQ(fixed({.at = secs(31)}), "media 4=Z");
  EXPECT_EQ(fixed({.index = 1, .at = secs(11)}), "media 1=Z");  // the index wins
  // Equally far from two words: the earlier one.
  EXPECT_EQ(fixed({.media_id = mid(2), .at = secs(0.05)}), "media 0=Z");
  // The words of media 2 start at 0 and 0.1 s. At 0.05 s both are 50 ms away; one microsecond
  // later the second is nearer, at 49.999 ms.
  EXPECT_EQ(fixed({.media_id = mid(2), .at = secs(0.050001)}), "media 1=Z");
}

// Words are matched without regard to case or the punctuation round them: "Wrold," becomes
// "World,", keeping the caption's comma and taking its capital from the typed text. Captions 12,
// 13 and 15 must be missing from the result, and no word time may move.
TEST(TranscriptWordSet, CaptionsShowingTheWordChangeWithIt) {
  const Project p = misheard();
  // Punctuation typed round the fix stays in the transcript, not in the captions.
  EXPECT_EQ(lines(apply(p, TranscriptWordSet{.index = 2, .text = " \"World!\" "})),
            (Lines{"media 2=\"World!\"", "~10 10.4..12.4 \"(the) World, is\" 0 0.6 1.6",
                   "~11 20.9..21.9 \"World\" 0.1", "~14 11.06..12.06 \"World\" 0"}));
  // Every matching word of a caption at one of the word's starts changes.
  const Project twice = project(
      {recording(1, TrackKind::Screen, 10, 3, 1, 0), recording(2, TrackKind::Camera, 10.5, 3, 1, 0),
       caption(10, 11, 1, "wrold... WROLD?", {0, 0.5})},
      {transcribed(1, {word("wrold", 1, 1.4)})});
  // The word at source 1 s is heard at 11 s through the screen clip and at 11.5 s through the
  // camera clip, which are the caption's times 0 and 0.5. Both words change, and each keeps its
  // own punctuation.
  EXPECT_EQ(lines(apply(twice, TranscriptWordSet{.index = 0, .text = "world"})),
            (Lines{"media 0=world", "~10 11..12 \"world... world?\" 0 0.5"}));
}

TEST(TranscriptWordSet, TheFillerFlagFollowsTheNewText) {
  const Project p = project({recording(1, TrackKind::Screen, 0, 3, 1, 0)},
                            {transcribed(1, {word("so", 0, 0.3), word("um", 0.4, 0.6, true)})});
  EXPECT_EQ(lines(apply(p, TranscriptWordSet{.index = 0, .text = "Um"})),
            (Lines{"media 0=Um (filler)"}));
  EXPECT_EQ(lines(apply(p, TranscriptWordSet{.index = 1, .text = "I'm"})), (Lines{"media 1=I'm"}));
}

// In JSON a time is a whole number of microseconds, so 11000000 is 11 s. That finds the word
// through clip 1, yet caption 11 sits over clip 2 at 21 s: one fix reaches the captions at the
// word's other placements as well.
TEST(TranscriptWordSet, ReadsAndAppliesAsJson) {
  qm_core::edit::Document doc(misheard());
  auto call = CommandCall::from_value(nlohmann::json::parse(
      R"({"command":"transcript_word_set","args":{"at":11000000,"text":"world"}})"));
  ASSERT_TRUE(call) << call.error().message;
  ASSERT_TRUE(doc.apply(*call));
  EXPECT_EQ(doc.project().media[0].transcript->words[2].text, "world");
  const auto* c = std::get_if<model::clip::TextContent>(&*find(doc.project(), cid(11)).content);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, "world");
}

// ---- speech_restore ----

Clip music(int n, double start, double length) {
  return clip(n, TrackKind::Music, start, length, ClipKind::Music);
}

// Source 4–6 s of recording 1 was cut: piece 1 plays 0–4 s, piece 2 plays 6–10 s from 4 s.
Project cut_once(double piece_end = 4) {
  // The sound clips cover both sides of the rule: music 3 runs 2–12 s, across the cut, while music
  // 4 ends exactly on it. The title at 6 s lies wholly after it. Another piece_end leaves piece 1
  // a little short of source 4 s, to probe the tolerance.
  return project({recording(1, TrackKind::Screen, 0, piece_end, 1, 0),
                  recording(2, TrackKind::Screen, piece_end, 4, 1, 6), music(3, 2, 10),
                  clip(4, TrackKind::Music, 0, piece_end, ClipKind::Music, 1), title(5, 6, 1)},
                 {transcribed(1, {word("back", 4.2, 4.6)})});
}

TEST(SpeechRestore, ThePieceBeforeGrowsAndEverythingAfterMoves) {
  // The range is 2 s long, so piece 1 grows by 2 s and clips 2 and 5 start 2 s later. Music 3
  // spans the cut and is stretched to 14 s instead of moved. Music 4 ends at the cut and is not in
  // the list. The exact comparison also pins the order of the changes.
  EXPECT_EQ(lines(apply(cut_once(), SpeechRestore{.start = secs(4), .end = secs(6)})),
            (Lines{"~1 0..6 in 0", "~2 6..10 in 6", "~5 8..9", "~3 2..14"}));
  // Within 2 ms of the range's start the piece still grows; 2.5 ms short, a piece is added.
  EXPECT_EQ(lines(apply(cut_once(3.9985), SpeechRestore{.start = secs(4), .end = secs(6)})),
            (Lines{"~1 0..5.9985 in 0", "~2 5.9985..9.9985 in 6", "~5 8..9", "~3 2..14"}));
  // Growing adds the range's length and doesn't close the small gap, hence 5.9985 s above and not
  // 6. Here piece 1 is left as it is, and the new clip starts where it ends, playing from source 4
  // s for the full 2 s.
  EXPECT_EQ(lines(apply(cut_once(3.9975), SpeechRestore{.start = secs(4), .end = secs(6)})),
            (Lines{"~2 5.9975..9.9975 in 6", "~5 8..9", "~3 2..14", "+new 3.9975..5.9975 in 4"}));
}

// Camera clip 3 plays source 10–14 s and clip 4 goes on from 16.0015 s, a gap of 2.0015 s. That is
// within 2 ms of the 2 s cut, so clip 3 grows along with the screen piece. Clip 5 comes from other
// media and just moves.
TEST(SpeechRestore, ACameraCutInSyncGrowsWithIt) {
  const Project p = project(
      {recording(1, TrackKind::Screen, 0, 4, 1, 0), recording(2, TrackKind::Screen, 4, 4, 1, 6),
       recording(3, TrackKind::Camera, 0, 4, 2, 10),
       recording(4, TrackKind::Camera, 4, 4, 2, 16.0015),
       recording(5, TrackKind::Camera, 8, 1, 3, 0)},
      {transcribed(1, {}), media(2, MediaKind::video, 60), media(3, MediaKind::video, 60)});
  EXPECT_EQ(lines(apply(p, SpeechRestore{.media_id = mid(1), .start = secs(4), .end = secs(6)})),
            (Lines{"~1 0..6 in 0", "~2 6..10 in 6", "~3 0..6 in 10", "~4 6..10 in 16.0015",
                   "~5 10..11 in 0"}));
  // A camera gap that is not the cut's length: the camera clip before stays.
  Project off = p;
  // Index 3 is clip 4, by its place in the fixture list. The camera gap is now 2.0025 s, 2.5 ms
  // off the cut, so clip 3 is missing from the expected changes while the later camera clips still
  // move by 2 s.
  off.timeline.clips[3].source_in = secs(16.0025);
  EXPECT_EQ(lines(apply(off, SpeechRestore{.start = secs(4), .end = secs(6)})),
            (Lines{"~1 0..6 in 0", "~2 6..10 in 6", "~4 6..10 in 16.0025", "~5 10..11 in 0"}));
}

// The piece plays from source 2 s, so there is no earlier piece to grow. A 2 s clip takes its
// place at 1 s and pushes it to 3 s. The title ends at 1 s, where the new clip goes in, and stays.
TEST(SpeechRestore, ARangeBeforeEveryPieceGoesInFrontOfTheFirst) {
  Clip piece = recording(1, TrackKind::Screen, 1, 4, 1, 2);
  // These three settings show what the new clip takes from its neighbour: the volume and track
  // carry over, the speed curve and keyframes don't.
  piece.speed_curve = model::speed_curve::SpeedCurve{};
  piece.keyframes = {key(model::animation::AnimProp::X, 100)};
  piece.volume = 0.5f;
  const Project p = project({piece, title(2, 0, 1)}, {transcribed(1, {})});
  const Result r = apply(p, SpeechRestore{.start = secs(0), .end = secs(2)});
  EXPECT_EQ(lines(r), (Lines{"~1 3..7 in 2", "+new 1..3 in 0"}));
  // Must hold before the second change is read as an added clip below; std::get throws on another
  // kind.
  ASSERT_TRUE(r && r->size() == 2);
  const Clip& added = std::get<ch::ClipAdded>((*r)[1]).clip;
  EXPECT_NE(added.id, piece.id);
  EXPECT_FALSE(added.speed_curve);
  EXPECT_TRUE(added.keyframes.empty());
  EXPECT_EQ(added.volume, 0.5f);
  EXPECT_EQ(added.track, TrackKind::Screen);
}

// At double speed the missing 1 s of source takes 0.5 s of timeline, so clip 1 ends at 2.5 s and
// clip 2 moves by 0.5 s. The keyframe at 2000 sits on the old end and stays. The one at 2001 lay
// past it and goes, or it would start to act inside the restored part.
TEST(SpeechRestore, TheAnchorsSpeedSetsTheLengthAndLateKeyframesGo) {
  Clip a = recording(1, TrackKind::Screen, 0, 2, 1, 0);
  a.speed = 2;  // plays source 0–4 s
  a.keyframes = {key(model::animation::AnimProp::X, 2000),
                 key(model::animation::AnimProp::X, 2001)};
  const Project p = project({a, recording(2, TrackKind::Screen, 2, 1, 1, 5)}, {transcribed(1, {})});
  const Result r = apply(p, SpeechRestore{.start = secs(4), .end = secs(5)});
  EXPECT_EQ(lines(r), (Lines{"~1 0..2.5 in 0", "~2 2.5..3.5 in 5"}));
  ASSERT_TRUE(r && !r->empty());
  EXPECT_EQ(changed(r->front()).after.keyframes,
            (std::vector{key(model::animation::AnimProp::X, 2000)}));
}

// The accepted range at the end of this test is not trimmed to the gap: 3.999–6.001 s adds its
// full 2.002 s, so piece 1 ends at 6.002 s and everything after moves by the same amount.
TEST(SpeechRestore, Refusals) {
  const Project p = cut_once();
  struct Case {
    const char* name;
    Project project;
    SpeechRestore args;
    std::string refusal;
  };
  // Overlap is measured in source time. Piece 1 plays up to 4 s, so a range from 3.997 s repeats 3
  // ms of it, more than is tolerated. The range 7–8 s lies wholly inside piece 2, which plays 6–10
  // s.
  const std::vector<Case> cases = {
      {"nothing transcribed",
       project({music(3, 0, 2)}),
       {.start = secs(1), .end = secs(2)},
       "nothing is transcribed yet; transcribe first"},
      {"empty range", p, {.start = secs(4), .end = secs(4)}, "nothing to bring back"},
      {"backwards", p, {.start = secs(5), .end = secs(4)}, "nothing to bring back"},
      {"not on the timeline",
       p,
       {.media_id = mid(7), .start = secs(1), .end = secs(2)},
       "that recording isn't on the timeline"},
      {"3 ms already in",
       p,
       {.start = secs(3.997), .end = secs(6)},
       "those words are already in the video"},
      {"inside a piece",
       p,
       {.start = secs(7), .end = secs(8)},
       "those words are already in the video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(apply(c.project, c.args)), c.refusal);
  }
  // 1 ms of overlap at each end is within the tolerance.
  EXPECT_EQ(
      lines(apply(p, SpeechRestore{.start = secs(3.999), .end = secs(6.001)})),
      (Lines{"~1 0..6.002 in 0", "~2 6.002..10.002 in 6", "~5 8.002..9.002", "~3 2..14.002"}));
}

// ---- apply, undo, redo ----

Project small_misheard() {
  // The caption shows its word at 0.9 + 0.1 = 1 s, where the word starts, so one fix changes both
  // the media and a clip, and undo has to bring back both.
  return project({recording(1, TrackKind::Screen, 0, 3, 1, 0), caption(10, 0.9, 1, "wrold", {0.1})},
                 {transcribed(1, {word("wrold", 1, 1.4)})});
}

Project cut_clean() {
  // Music 3 spans the cut at 4 s, so this one command grows a piece, moves a piece and stretches a
  // sound.
  return project({recording(1, TrackKind::Screen, 0, 4, 1, 0),
                  recording(2, TrackKind::Screen, 4, 4, 1, 6), music(3, 2, 10)},
                 {transcribed(1, {word("back", 4.2, 4.6)})});
}

Project cut_before_all() {
  // The only piece starts at source 2 s, so bringing back 0–2 s adds a clip; undo then has a clip
  // to take away as well as a move to reverse.
  return project({recording(1, TrackKind::Screen, 1, 4, 1, 2)}, {transcribed(1, {})});
}

// Built on the first call and kept, so the reference stays valid. A row holds functions that make
// its project and commands, not the finished values.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"transcript_word_set", small_misheard,
       [] { return std::vector{command(TranscriptWordSet{.index = 0, .text = "world,"})}; }},
      {"speech_restore_grows_a_piece", cut_clean,
       [] { return std::vector{command(SpeechRestore{.start = secs(4), .end = secs(6)})}; }},
      {"speech_restore_adds_a_piece", cut_before_all,
       [] { return std::vector{command(SpeechRestore{.start = secs(0), .end = secs(2)})}; }},
  };
  return table;
}

QM_ROUND_TRIP_ROWS(TranscriptCommands, rows);

}  // namespace commands_transcript_test
