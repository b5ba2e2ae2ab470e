// Captions from speech: the limits each style and request give, cutting words into lines, the
// span list of a composed block, and the captions_generate command (errors, replacing earlier
// captions and keeping where they were dragged, keeping their look). Lines are compared as
// short texts ("1.3..2.5 this is a test of") so a table row reads as the captions it makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "logic/caption_lines.hpp"
#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/time/saturating.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_captions_generate_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace logic = qm_core::logic;
namespace model = qm_core::model;
using logic::CaptionLimits;
using logic::CaptionLine;
using logic::CaptionStyle;
using model::clip::TextContent;
using model::media::TimelineWord;
using model::media::Transcript;
using model::media::Word;
using qm_core::commands::CommandCall;
using qm_core::commands::captions::captions_generate::CaptionPosition;
using qm_core::commands::captions::captions_generate::CaptionsGenerate;

// The largest time in microseconds stands for the end of time. secs_text prints it as "max", so a
// row can show that a time was held at the limit instead of wrapping.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// ---- fixtures ----

std::string secs_text(Time t) {
  // Just the exact limit prints as "max". A time 10 µs short of it still prints its digits, which
  // lets a start close to the limit be told from an end held at it.
  if (t.us == kMax) return "max";
  const bool negative = t.us < 0;
  // The sign is taken off in unsigned arithmetic, where subtracting from 0 is defined for every
  // value. Negating the signed count would overflow for the smallest 64-bit number.
  const std::uint64_t us =
      negative ? 0 - static_cast<std::uint64_t>(t.us) : static_cast<std::uint64_t>(t.us);
  std::string s = (negative ? "-" : "") + std::to_string(us / 1000000);
  // Whole seconds return here, so the fraction below has at least one digit that isn't zero. The
  // loop that strips trailing zeros relies on that to stop before the string is empty.
  if (us % 1000000 == 0) return s;
  std::string f = std::to_string(us % 1000000);
  // The fraction is padded back to six digits because to_string drops leading zeros. 1050000 µs
  // leaves 50000, which becomes "050000" and then "1.05"; without the padding it would read 1.5.
  f = std::string(6 - f.size(), '0') + f;
  while (f.back() == '0') f.pop_back();
  return s + "." + f;
}

// Both kinds of result go through this one format: the cut lines, with their words given one by
// one, and the caption clips, whose whole text is passed as a single word. Their rows can
// therefore be written alike.
std::string line_text(Time start, Time end, const std::vector<std::string>& words) {
  std::string s = secs_text(start) + ".." + secs_text(end);
  for (const std::string& w : words) s += " " + w;
  return s;
}

std::vector<std::string> texts(const std::vector<CaptionLine>& lines) {
  std::vector<std::string> out;
  for (const CaptionLine& l : lines) {
    std::vector<std::string> words;
    for (const auto& w : l.words) words.push_back(w.text);
    out.push_back(line_text(l.start, l.end, words));
  }
  return out;
}

// The result refers into the clip, so the clip has to outlive it. The fallback is static for the
// same reason: after a failed check there is still an object to refer to, and the test goes on
// with an empty text.
const TextContent& text_of(const Clip& c) {
  static const TextContent none;
  if (!c.content || !std::holds_alternative<TextContent>(*c.content)) {
    ADD_FAILURE() << "not a text clip";
    return none;
  }
  return std::get<TextContent>(*c.content);
}

// The pointers lead into the change list and keep its order. The list must stay alive while they
// are used; where a test passes a temporary result, it copies the clip within the same expression.
std::vector<const Clip*> added(const ChangeList& list) {
  std::vector<const Clip*> out;
  for (const Change& c : list)
    if (const auto* a = std::get_if<ch::ClipAdded>(&c)) out.push_back(&a->clip);
  return out;
}

// "-3" for a removed clip, "+0..0.9 Hello there." for a new caption.
std::vector<std::string> lines(const Result& r) {
  // This has to be an EXPECT, since a fatal gtest assertion can't be used in a function that
  // returns a value. A refused command is reported with its message and then gives an empty list.
  EXPECT_TRUE(r) << refusal(r);
  std::vector<std::string> out;
  if (!r) return out;
  // The order of the changes is kept, so rows also check that removals come before additions. A
  // change of another kind shows up as "other" and makes the comparison fail instead of going
  // unnoticed.
  for (const Change& c : *r) {
    if (const auto* a = std::get_if<ch::ClipAdded>(&c))
      out.push_back("+" + line_text(a->clip.start,
                                    qm_core::time::saturating_add(a->clip.start, a->clip.duration),
                                    {text_of(a->clip).text}));
    else if (const auto* rm = std::get_if<ch::ClipRemoved>(&c))
      out.push_back("-" + std::to_string(rm->clip.id.uuid.bytes[15]));
    else
      out.push_back("other");
  }
  return out;
}

// A word with its times on the timeline, in seconds, as the line cutter takes it. The similar
// helper below makes a word of a transcript, whose times count from the start of the media file.
TimelineWord tw(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), secs(from), secs(to), filler};
}

Word word(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), secs(from), secs(to), filler};
}

// The media is 600 s long, far past the last word used in these tests, so the length of the file
// doesn't limit which words are found.
MediaRef transcribed(int n, std::vector<Word> words) {
  MediaRef m = media(n, MediaKind::video, 600);
  m.transcript = Transcript{std::nullopt, std::nullopt, std::move(words)};
  return m;
}

// With source_in left at 0, a word said at t in the file falls at start + t on the timeline.
// Raising source_in moves the words earlier and leaves out those said before it.
Clip recording(int n, double start, double length, int media_n, double source_in = 0) {
  return with_media(clip(n, TrackKind::Screen, start, length), media_n, source_in);
}

// The text "old" tells a leftover caption from a generated one. The clip is put on the Captions
// track, which is where the command looks for captions to replace.
Clip caption(int n, double start, double length) {
  Clip c = clip(n, TrackKind::Captions, start, length, ClipKind::Caption);
  c.content = TextContent{};
  std::get<TextContent>(*c.content).text = "old";
  return c;
}

// "Hello there." then a filler and six words, on a screen recording of media 1.
std::vector<Word> talk() {
  // The pauses here are 0.1 s, or 0.4 s between "there." and "this" once the filler is skipped.
  // Both are under the 0.6 s limit, so lines of this talk are cut by the full stop and the word
  // limit, not by silence.
  return {word("Hello", 0, 0.4),  word("there.", 0.5, 0.9), word("um", 1.0, 1.2, true),
          word("this", 1.3, 1.5), word("is", 1.6, 1.7),     word("a", 1.8, 1.9),
          word("test", 2.0, 2.3), word("of", 2.4, 2.5),     word("captions", 2.6, 3.0)};
}

// The recording goes in first, and later tests rely on it being clips[0] when they change its
// track, start or source_in. Extra clips follow in the order given.
Project talk_project(std::vector<Clip> more = {}) {
  std::vector<Clip> clips = {recording(1, 0, 60, 1)};
  for (Clip& c : more) clips.push_back(std::move(c));
  return project(std::move(clips), {transcribed(1, talk())});
}

// Runs the command's function directly on a project, without the JSON step. The project is const,
// so the outcome is just the list of changes; a test that needs the new state has to apply them.
Result generate(const Project& p, CaptionsGenerate args = {}) {
  return qm_core::commands::captions::captions_generate::run(p, args);
}

// ---- limits and lines ----

TEST(CaptionLines, WordsPerLineOfEachStyle) {
  // Index by index, as the styles' descriptions give them.
  const std::uint8_t want[35] = {5, 5, 5, 5, 5, 3, 4, 5, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5,
                                 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 4, 6, 6};
  // The loop casts 0 to 34 to the style enum, so the table depends on the order of the
  // enumerators. A style added in the middle shifts the rows after it. The single 3, at index 5,
  // agrees with the three words expected of pop_word below.
  for (std::size_t i = 0; i < 35; ++i)
    EXPECT_EQ(logic::style_words_per_line(static_cast<CaptionStyle>(i)), want[i]) << i;
}

TEST(CaptionLines, LimitsOfTheRequest) {
  // Unset and 0 mean different things here. An unset max_words takes the style's own number, while
  // 0 asks for whole sentences; lines set to 0 acts as 1.
  struct Case {
    const char* name;
    CaptionStyle style;
    std::optional<std::uint8_t> max_words, lines;
    CaptionLimits want;
  };
  // The wanted limits are words, longest silence and longest line. Words and length are multiplied
  // by the lines: 5 × 2 gives 10 words and 2.8 × 2 gives 5.6 s, while the silence stays at 0.6 s.
  // Clamping comes before the product, so 5 lines count as 3 and give 15 words and 8.4 s.
  // Sentences ignore the lines and keep 1.2 s and 8 s.
  const Case cases[] = {
      {"style default", CaptionStyle::highlight, {}, {}, {5, secs(0.6), secs(2.8)}},
      {"pop_word", CaptionStyle::pop_word, {}, {}, {3, secs(0.6), secs(2.8)}},
      {"two lines", CaptionStyle::highlight, {}, 2, {10, secs(0.6), secs(5.6)}},
      {"lines 0 acts as 1", CaptionStyle::tucked, {}, 0, {6, secs(0.6), secs(2.8)}},
      {"lines 5 acts as 3", CaptionStyle::highlight, {}, 5, {15, secs(0.6), secs(8.4)}},
      {"max_words 20 acts as 12", CaptionStyle::highlight, 20, {}, {12, secs(0.6), secs(2.8)}},
      {"max_words 1 times lines", CaptionStyle::highlight, 1, 3, {3, secs(0.6), secs(8.4)}},
      {"sentences", CaptionStyle::highlight, 0, 3, {std::nullopt, secs(1.2), secs(8)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(logic::caption_limits(c.style, c.max_words, c.lines), c.want) << c.name;
}

TEST(CaptionLines, CutIntoLines) {
  const CaptionLimits five{5, secs(0.6), secs(2.8)};
  // No value for the words means that no count ends a line; a sentence mark, a long pause or the 8
  // s length does.
  const CaptionLimits sentences{std::nullopt, secs(1.2), secs(8)};
  struct Case {
    const char* name;
    std::vector<TimelineWord> words;
    CaptionLimits limits;
    bool skip_fillers;
    std::vector<std::string> want;
  };
  // The limits are inclusive: "long words" runs exactly 2.8 s and stays whole, and "here", ending
  // at 3.0, opens a new line. A line shorter than 0.3 s is stretched, but not past the start of
  // the next: "Go." at 0..0.1 would reach 0.3 and stops at 0.2, where "b" begins. If the next line
  // starts at the same moment nothing is left, and the line is dropped.
  const Case cases[] = {
      {"a full stop ends a line",
       {tw("Done.", 0, 0.5), tw("Next", 0.6, 1)},
       five,
       true,
       {"0..0.5 Done.", "0.6..1 Next"}},
      {"so do ! and ?",
       {tw("Wow!", 0, 0.5), tw("Why?", 0.6, 1), tw("Yes", 1.1, 1.5)},
       five,
       true,
       {"0..0.5 Wow!", "0.6..1 Why?", "1.1..1.5 Yes"}},
      {"a 0.6 s silence keeps the line",
       {tw("a", 0, 0.4), tw("b", 1.0, 1.4)},
       five,
       true,
       {"0..1.4 a b"}},
      {"a 0.7 s silence starts a new one",
       {tw("a", 0, 0.4), tw("b", 1.1, 1.5)},
       five,
       true,
       {"0..0.4 a", "1.1..1.5 b"}},
      {"the word limit",
       {tw("1", 0, 0.1), tw("2", 0.2, 0.3), tw("3", 0.4, 0.5), tw("4", 0.6, 0.7), tw("5", 0.8, 0.9),
        tw("6", 1.0, 1.1)},
       five,
       true,
       {"0..0.9 1 2 3 4 5", "1..1.3 6"}},
      {"a line may not run past its length",
       {tw("long", 0, 2.0), tw("words", 2.1, 2.8), tw("here", 2.9, 3.0)},
       five,
       true,
       {"0..2.8 long words", "2.9..3.2 here"}},
      {"fillers are not counted and not shown",
       {tw("um", 0, 0.2, true), tw("1", 0.3, 0.4), tw("2", 0.5, 0.6), tw("uh", 0.7, 0.8, true),
        tw("3", 0.9, 1.0), tw("4", 1.1, 1.2), tw("5", 1.3, 1.4), tw("6", 1.5, 1.6)},
       five,
       true,
       {"0.3..1.4 1 2 3 4 5", "1.5..1.8 6"}},
      {"fillers counted and shown when kept",
       {tw("um", 0, 0.2, true), tw("1", 0.3, 0.4), tw("2", 0.5, 0.6), tw("uh", 0.7, 0.8, true),
        tw("3", 0.9, 1.0), tw("4", 1.1, 1.2)},
       five,
       false,
       {"0..1 um 1 2 uh 3", "1.1..1.4 4"}},
      {"a stretch of fillers alone makes no line",
       {tw("Hi.", 0, 0.4), tw("um", 2, 2.2, true), tw("uh", 2.3, 2.5, true), tw("So", 4, 4.4)},
       five,
       true,
       {"0..0.4 Hi.", "4..4.4 So"}},
      {"a short word lasts 0.3 s", {tw("a", 0, 0.1)}, five, true, {"0..0.3 a"}},
      {"and ends where the next line begins",
       {tw("Go.", 0, 0.1), tw("b", 0.2, 0.4)},
       five,
       true,
       {"0..0.2 Go.", "0.2..0.5 b"}},
      {"a line left without length is dropped",
       {tw("Go.", 1, 1), tw("b", 1, 1.4)},
       five,
       true,
       {"1..1.4 b"}},
      {"sentences: up to the full stop",
       {tw("one", 0, 0.5), tw("two", 0.6, 1), tw("three", 1.1, 1.5), tw("four", 1.6, 2),
        tw("five", 2.1, 2.5), tw("six.", 2.6, 3), tw("Next", 3.1, 3.5)},
       sentences,
       true,
       {"0..3 one two three four five six.", "3.1..3.5 Next"}},
      {"sentences: a 1.2 s pause keeps, a longer one cuts",
       {tw("a", 0, 0.5), tw("b", 1.7, 2), tw("c", 3.3, 3.5)},
       sentences,
       true,
       {"0..2 a b", "3.3..3.6 c"}},
      {"sentences: at most 8 s",
       {tw("a", 0, 3), tw("b", 3.5, 6), tw("c", 6.5, 8), tw("d", 8.5, 8.6)},
       sentences,
       true,
       {"0..8 a b c", "8.5..8.8 d"}},
      {"no words", {}, five, true, {}},
  };
  // The third argument decides whether fillers are dropped or treated as ordinary words. Dropped
  // ones neither use up the word limit nor set a line's start or end.
  for (const Case& c : cases)
    EXPECT_EQ(texts(logic::cut_caption_lines(c.words, c.limits, c.skip_fillers)), c.want) << c.name;
}

TEST(CaptionLines, TimesAtTheLimitsHold) {
  const CaptionLimits five{5, secs(0.6), secs(2.8)};
  // A word at the very end of time: its line's 0.3 s floor saturates instead of wrapping, and
  // the silence before it is measured without overflow.
  const std::vector<TimelineWord> words = {{"a", Time{-kMax}, Time{-kMax + 10}},
                                           {"b", Time{kMax - 10}, Time{kMax}}};
  // The gap between the two words is nearly twice the 64-bit range, so a plain subtraction would
  // overflow and could read as no silence at all. The second line would need to end 300000 µs
  // after its start, which is past the limit, and is held at "max".
  EXPECT_EQ(texts(logic::cut_caption_lines(words, five, true)),
            (std::vector<std::string>{line_text(Time{-kMax}, Time{-kMax + 300000}, {"a"}),
                                      line_text(Time{kMax - 10}, Time{kMax}, {"b"})}));
}

TEST(CaptionLines, CloseALine) {
  std::vector<CaptionLine> out;
  std::vector<TimelineWord> buffer = {tw("um", 0, 0.1, true), tw("uh", 0.2, 0.3, true)};
  // Closing a line empties the buffer even when nothing is added, so the words of a dropped line
  // can't leak into the next one.
  logic::caption_line_close(buffer, true, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(buffer.empty());

  // The line starts at "so", 0.2, and its last shown word ends at 0.3. That is 0.1 s long, so the
  // 0.3 s minimum moves the end to 0.5, and the filler running to 1.5 has no part in it.
  buffer = {tw("um", 0, 0.1, true), tw("so", 0.2, 0.3), tw("uh", 0.4, 1.5, true)};
  logic::caption_line_close(buffer, true, out);
  ASSERT_EQ(out.size(), 1u);  // the trailing filler's end does not count
  // The words in a line keep their timeline times, here 0.2 and not 0. They are counted from the
  // start of the caption only when the command builds the clip.
  EXPECT_EQ(out[0], (CaptionLine{secs(0.2), secs(0.5), {{"so", secs(0.2)}}}));
  EXPECT_TRUE(buffer.empty());

  // With fillers kept, "um" sets the start and is shown. The 0.7 s length is over the minimum, so
  // the end is that of the last word.
  buffer = {tw("um", 0, 0.1, true), tw("so", 0.2, 0.7)};
  logic::caption_line_close(buffer, false, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], (CaptionLine{secs(0), secs(0.7), {{"um", secs(0)}, {"so", secs(0.2)}}}));
}

TEST(CaptionLines, WordsLoseTheirWhiteSpaceAndTrailingCommas) {
  std::vector<CaptionLine> out;
  // A word of commas alone goes; the line still ends where its last spoken word does.
  std::vector<TimelineWord> buffer = {tw(" Well,", 0, 0.3), tw("yes,,", 0.4, 0.6),
                                      tw(",", 0.7, 0.8), tw("a,b", 0.9, 1.2)};
  // Space around a word and commas at its end are removed, while a comma inside, as in "a,b",
  // stays. The words keep their own start times, so removing the lone comma leaves no trace in the
  // times of the others.
  logic::caption_line_close(buffer, false, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0],
            (CaptionLine{
                secs(0), secs(1.2), {{"Well", secs(0)}, {"yes", secs(0.4)}, {"a,b", secs(0.9)}}}));
  // A line of commas only makes no caption.
  buffer = {tw(",", 2, 2.2), tw(" ,, ", 2.3, 2.5)};
  // The output list is the one filled above, so a size still at 1 shows that this call added
  // nothing.
  logic::caption_line_close(buffer, false, out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(CaptionLines, SpansOfAComposedBlock) {
  float total = 0;
  // The running total and the smallest size are passed by reference and carried from call to call.
  // The smallest starts at 100, above the sizes added below, so that the first real span lowers
  // it.
  float smallest = 100;
  std::vector<model::clip::TextSpan> spans;
  model::clip::TextSpan s;
  s.text = "  ";
  // A span of spaces alone changes neither the list nor the two running numbers; otherwise its
  // size of 10 would become the smallest.
  logic::caption_span_add(total, smallest, spans, s, 10);
  EXPECT_TRUE(spans.empty());
  EXPECT_EQ(total, 0);
  EXPECT_EQ(smallest, 100);

  s.text = "we\n";
  s.color = "#FFD60A";
  // The same span object is used again with a new text, so its colour carries over. The size comes
  // from the argument, and the line break at the end of the text is kept because it separates the
  // lines of the block.
  logic::caption_span_add(total, smallest, spans, s, 40);
  s.text = "ship";
  logic::caption_span_add(total, smallest, spans, s, 90);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].text, "we\n");
  EXPECT_EQ(spans[0].size, 40.0f);
  EXPECT_EQ(spans[0].color, "#FFD60A");
  EXPECT_EQ(total, 130);
  EXPECT_EQ(smallest, 40);

  s.text = "late";
  // Comparisons with a NaN are false, so the order of operands in a minimum decides whether it
  // gets through. The span is still added, and the smallest size must stay at the last real
  // number.
  logic::caption_span_add(total, smallest, spans, s, std::nanf(""));
  EXPECT_EQ(spans.size(), 3u);
  EXPECT_EQ(smallest, 40);  // a size that is no number leaves the smallest
}

// ---- the command ----

TEST(CaptionsGenerate, RefusalsAsJson) {
  // The clip plays 100 s to 105 s of the file, and the word is said at 10 s. The media has a
  // transcript and is on a speech track, yet none of its words fall inside the clip, which has a
  // message of its own.
  Project words_elsewhere =
      project({recording(1, 0, 5, 1, 100)}, {transcribed(1, {word("late", 10, 11)})});
  Project only_fillers =
      project({recording(1, 0, 5, 1)},
              {transcribed(1, {word("um", 0, 0.2, true), word("uh", 1, 1.2, true)})});
  Project untranscribed = project({recording(1, 0, 5, 2)}, {media(2, MediaKind::video, 60)});
  Project music_only = talk_project();
  // The same recording, words included, is moved to the Music track. Without a media_id the
  // command then finds no speech track with a transcript and answers as if nothing had been
  // transcribed.
  music_only.timeline.clips[0].track = TrackKind::Music;
  struct Case {
    const char* name;
    Project project;
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"no media with that id", talk_project(),
       R"({"media_id": "c0000000-0000-0000-0000-000000000009"})",
       "this media has no transcript yet"},
      {"media without a transcript", untranscribed,
       R"({"media_id": "c0000000-0000-0000-0000-000000000002"})",
       "this media has no transcript yet"},
      {"nothing transcribed", untranscribed, "{}", "nothing is transcribed yet; transcribe first"},
      {"transcribed media off the speech tracks", music_only, "{}",
       "nothing is transcribed yet; transcribe first"},
      {"no words inside the clips", words_elsewhere, "{}",
       "no transcribed words are on the timeline"},
      {"only fillers", only_fillers, "{}", "only fillers were said here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These cases go through the JSON form of the command. Reading it has to succeed, so that the
    // refusal compared below comes from applying the command and not from parsing its arguments.
    auto call = CommandCall::from_value(nlohmann::json::parse(
        std::string(R"({"command": "captions_generate", "args": )") + c.args + "}"));
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(refusal(call->apply(c.project)), c.message);
  }
  // Kept fillers make lines of their own.
  CaptionsGenerate keep;
  // The two fillers are 0.8 s apart, over the 0.6 s limit, so they become two lines. Each lasts
  // 0.2 s and is stretched to 0.3 s.
  keep.skip_fillers = false;
  EXPECT_EQ(lines(generate(only_fillers, keep)),
            (std::vector<std::string>{"+0..0.3 um", "+1..1.3 uh"}));
}

TEST(CaptionsGenerate, LinesBecomeCaptionClips) {
  const Project p = talk_project();
  const Result r = generate(p);
  // After "Hello there." ends at its full stop, the five words from "this" to "of" fill a line.
  // "captions" is the sixth and gets a line of its own.
  EXPECT_EQ(lines(r),
            (std::vector<std::string>{"+0..0.9 Hello there.", "+1.3..2.5 this is a test of",
                                      "+2.6..3 captions"}));
  ASSERT_TRUE(r);
  for (const Clip* c : added(*r)) {
    EXPECT_EQ(c->kind, ClipKind::Caption);
    EXPECT_EQ(c->track, TrackKind::Captions);
    EXPECT_EQ(c->lane_index, 0);
    EXPECT_FALSE(c->media_id);
  }
  // Word times are carried from the start of each caption, so the builder gets 0, 0.3, ...
  const std::vector<logic::CaptionWord> second = {{"this", secs(0)},
                                                  {"is", secs(0.3)},
                                                  {"a", secs(0.5)},
                                                  {"test", secs(0.7)},
                                                  {"of", secs(1.1)}};
  // The expected clip is built by calling the caption builder with what the command should pass
  // it: the word times from the caption's start, its length of 2.5 - 1.3 = 1.2 s, and the canvas
  // size. Comparing whole contents then covers fields that aren't listed here.
  const auto [w, h] = p.canvas_size();
  const logic::BuiltCaption want =
      logic::build_caption_with_overrides(CaptionStyle::highlight, {}, second, secs(1.2), w, h);
  EXPECT_EQ(added(*r)[1]->content, want.content);
  EXPECT_EQ(added(*r)[1]->transform, want.transform);

  // Fillers kept count and show; a time shift of the clip moves the captions with it.
  CaptionsGenerate keep;
  // "um" now takes one of the five places, so the line ends with "test" at 2.3 and "of" moves to
  // the next.
  keep.skip_fillers = false;
  EXPECT_EQ(lines(generate(p, keep)),
            (std::vector<std::string>{"+0..0.9 Hello there.", "+1..2.3 um this is a test",
                                      "+2.4..3 of captions"}));
  Project later = p;
  later.timeline.clips[0].start = secs(10);
  // Playing from 1.3 s leaves out "Hello there." and the filler. The rest is shifted by 10 - 1.3,
  // so "this" lands at 10 and "captions", said at 2.6, at 11.3.
  later.timeline.clips[0].source_in = secs(1.3);
  EXPECT_EQ(lines(generate(later)),
            (std::vector<std::string>{"+10..11.2 this is a test of", "+11.3..11.7 captions"}));
}

TEST(CaptionsGenerate, WordsPerLineFromTheRequest) {
  struct Case {
    const char* name;
    CaptionsGenerate args;
    std::vector<std::string> want;
  };
  CaptionsGenerate one;
  one.max_words = 1;
  CaptionsGenerate one_two_lines = one;
  one_two_lines.look.lines = 2;
  CaptionsGenerate sentences;
  sentences.max_words = 0;
  CaptionsGenerate pop_word;
  pop_word.style = CaptionStyle::pop_word;
  // With one word a line the 0.3 s minimum meets the next line: "is", said at 1.6..1.7, would last
  // to 1.9 but stops at 1.8, where "a" begins. Two lines of one word allow two words a caption,
  // and pop_word brings its own three without max_words being set.
  const Case cases[] = {
      {"one word",
       one,
       {"+0..0.4 Hello", "+0.5..0.9 there.", "+1.3..1.6 this", "+1.6..1.8 is", "+1.8..2 a",
        "+2..2.3 test", "+2.4..2.6 of", "+2.6..3 captions"}},
      {"one word, two lines",
       one_two_lines,
       {"+0..0.9 Hello there.", "+1.3..1.7 this is", "+1.8..2.3 a test", "+2.4..3 of captions"}},
      {"sentences", sentences, {"+0..0.9 Hello there.", "+1.3..3 this is a test of captions"}},
      {"the style's own",
       pop_word,
       {"+0..0.9 Hello there.", "+1.3..1.9 this is a", "+2..3 test of captions"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(generate(talk_project(), c.args)), c.want) << c.name;
}

TEST(CaptionsGenerate, ReplacesTheCaptionsInItsSpan) {
  // Caption 5 ends as the speech starts and 6 begins after it: both stay. 3 and 4 overlap.
  Project p =
      talk_project({caption(3, 0.5, 1), caption(4, 2.9, 1), caption(5, -1, 1), caption(6, 3, 1)});
  // The speech runs from 0 to 3. A caption that merely touches one end isn't in the span, while
  // caption 4, from 2.9 to 3.9, overlaps it by 0.1 s and is removed whole, not shortened.
  const Result r = generate(p);
  EXPECT_EQ(lines(r),
            (std::vector<std::string>{"-3", "-4", "+0..0.9 Hello there.",
                                      "+1.3..2.5 this is a test of", "+2.6..3 captions"}));
  // A second run replaces the first run's captions and leaves none of them in the span.
  ASSERT_TRUE(r);
  const Project once = applied(p, *r);
  const Result again = generate(once);
  ASSERT_TRUE(again);
  std::vector<std::string> removed;
  // The ids are compared in full here. The short "-3" form prints just the last byte, which suits
  // the numbered clips of the fixtures but not ids made by the command.
  for (const Change& c : *again)
    if (const auto* rm = std::get_if<ch::ClipRemoved>(&c))
      removed.push_back(rm->clip.id.to_string());
  std::vector<std::string> first_run;
  for (const Clip* c : added(*r)) first_run.push_back(c->id.to_string());
  // The comparison is ordered: the second run must remove the first run's captions in the order
  // they were added, and nothing else.
  EXPECT_EQ(removed, first_run);
  const Project twice = applied(once, *again);
  std::size_t captions = 0;
  for (const Clip& c : twice.timeline.clips) captions += c.track == TrackKind::Captions;
  EXPECT_EQ(captions, 5u);  // three new ones, and 5 and 6
}

TEST(CaptionsGenerate, ADraggedCaptionKeepsItsPlace) {
  const Project bare = talk_project();
  const Result bare_run = generate(bare);
  ASSERT_TRUE(bare_run);
  const std::vector<const Clip*> fresh_lines = added(*bare_run);
  // A copy is taken because the pointers lead into bare_run. It holds the place and size that the
  // style gives when there is no earlier caption.
  const Clip fresh = *fresh_lines[0];

  // Dragged up and narrowed, left-aligned: the new captions take its box and alignment,
  // centred where it was and at least as tall as the style makes them.
  Clip dragged = caption(3, 0, 3);
  // The four numbers are x, y, width and height. The height of 0.01 is less than the style needs,
  // so the new caption must grow, and it does so around the old centre: 0.2 + 0.01 / 2 = 0.205,
  // the value checked below.
  dragged.transform = {0.3f, 0.2f, 0.5f, 0.01f};
  std::get<TextContent>(*dragged.content).align = model::clip::TextAlign::left;
  const Result r = generate(talk_project({dragged}));
  ASSERT_TRUE(r);
  ASSERT_EQ(added(*r).size(), fresh_lines.size());
  // The old place applies to every new caption, not just the first. Each line has its own height
  // from the style, so the comparison is made line by line with the run that had no caption to
  // replace.
  for (std::size_t i = 0; i < fresh_lines.size(); ++i) {
    const Clip* c = added(*r)[i];
    EXPECT_FLOAT_EQ(c->transform.x, 0.3f);
    EXPECT_FLOAT_EQ(c->transform.width, 0.5f);
    EXPECT_FLOAT_EQ(c->transform.height, std::max(0.01f, fresh_lines[i]->transform.height));
    EXPECT_FLOAT_EQ(c->transform.y + c->transform.height / 2, 0.205f);
    EXPECT_EQ(text_of(*c).align, model::clip::TextAlign::left);
  }

  // A rotated caption at the default box is not at a default place either.
  Clip tilted = caption(3, 0, 3);
  // The box starts as the default one, so the rotation is what marks the caption as moved. The
  // height of 0.5 is there to show whether the box was taken.
  tilted.transform = fresh.transform;
  tilted.transform.rotation = 1;
  tilted.transform.height = 0.5f;
  const Clip taken = *added(*generate(talk_project({tilted})))[0];
  EXPECT_FLOAT_EQ(taken.transform.height, 0.5f);
  EXPECT_EQ(taken.transform.rotation, 0);  // the box is taken, not the turn

  // At one of the default places (or with a position asked for) the style's place is kept.
  struct Case {
    const char* name;
    model::clip::Transform old;
    std::optional<CaptionPosition> position;
  };
  // The default places are recognised by position, whatever the height: the bottom edge at 0.86,
  // the centre at 0.5, or the top edge at 0.1. The middle row is off by 0.0015 in x and in width,
  // so a small difference must still count as the default.
  const float hh = 0.2f;
  const Case cases[] = {
      {"bottom", {0.08f, 0.86f - hh, 0.84f, hh}, {}},
      {"middle", {0.0815f, 0.5f - hh / 2, 0.8385f, hh}, {}},
      {"top", {0.08f, 0.1f, 0.84f, hh}, {}},
      {"dragged, but a position is asked for", {0.3f, 0.2f, 0.5f, 0.01f}, CaptionPosition::top},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip old = caption(3, 0, 3);
    old.transform = c.old;
    CaptionsGenerate args;
    args.look.position = c.position;
    // The wanted place comes from a run with the same arguments on a project without captions.
    // Equal transforms mean that the old caption had no influence.
    const Clip want = *added(*generate(bare, args))[0];
    const Result got = generate(talk_project({old}), args);
    ASSERT_TRUE(got);
    EXPECT_EQ(added(*got)[0]->transform, want.transform);
  }
}

TEST(CaptionsGenerate, TheSafeZoneFitsCaptionsThatReplaceNone) {
  Project tall = talk_project();
  tall.aspect = model::project::Aspect::tall();
  tall.presentation.safe_zone = model::brand::SafeZone::tiktok;
  const auto [w, h] = tall.canvas_size();
  const std::vector<logic::CaptionWord> said = {{"Hello", secs(0)}, {"there.", secs(0.5)}};
  // The expected clip is made by hand for "Hello there.", 0 to 0.9. It is built in the style first
  // and fitted afterwards, since the fit works on the clip's finished transform and content.
  Clip want = Clip::make(ClipKind::Caption, TrackKind::Captions, secs(0), secs(0.9));
  const logic::BuiltCaption built =
      logic::build_caption_with_overrides(CaptionStyle::highlight, {}, said, secs(0.9), w, h);
  want.transform = built.transform;
  want.content = built.content;
  logic::fit_caption_to_safe_zone(tall, want);
  // If the built caption already lay inside the safe zone, the comparisons below would pass
  // without the fit being used. This check stops the test in that case.
  ASSERT_NE(want.transform, built.transform) << "the fixture should need the fit";

  const Result fresh = generate(tall);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(added(*fresh)[0]->transform, want.transform);
  EXPECT_EQ(added(*fresh)[0]->content, want.content);

  // Replacing a dragged caption, the new ones take its place as it is.
  Clip dragged = caption(3, 0, 3);
  dragged.transform = {0.3f, 0.2f, 0.5f, 0.5f};
  // The dragged caption covers the whole speech, so it is replaced and its box is passed on. The x
  // and width must come through unchanged even though the project still has a safe zone.
  tall.timeline.clips.push_back(dragged);
  const Result replacing = generate(tall);
  ASSERT_TRUE(replacing);
  EXPECT_FLOAT_EQ(added(*replacing)[0]->transform.x, 0.3f);
  EXPECT_FLOAT_EQ(added(*replacing)[0]->transform.width, 0.5f);
}

TEST(CaptionsGenerate, KeepLookFollowsTheFirstCaption) {
  // An earlier caption made in pop_word: its look (and its three words a line) carries over;
  // the request's style does not.
  const std::vector<logic::CaptionWord> said = {{"old", secs(0)}, {"words", secs(0.3)}};
  const logic::BuiltCaption made =
      logic::build_caption_with_overrides(CaptionStyle::pop_word, {}, said, secs(1), 1920, 1080);
  // At 50 s the caption lies outside the speech, so it isn't replaced. It serves just as the
  // source of the look, which is searched for on the whole timeline.
  Clip old = caption(3, 50, 1);
  old.content = made.content;
  old.transform = made.transform;
  Clip later = caption(4, 55, 1);  // a later caption in another look does not count
  later.content =
      logic::build_caption_with_overrides(CaptionStyle::plain, {}, said, secs(1), 1920, 1080)
          .content;

  CaptionsGenerate args;
  args.keep_look = true;
  args.style = CaptionStyle::plain;
  // The later caption stands before the old one in the clip list. The first caption is thus the
  // earliest in time, not the first in the list.
  const Result r = generate(talk_project({later, old}), args);
  EXPECT_EQ(lines(r), (std::vector<std::string>{"+0..0.9 Hello there.", "+1.3..1.9 this is a",
                                                "+2..3 test of captions"}));
  // Checks the step that keep_look depends on: the style can be read back from the finished clip,
  // which in this test is given nothing that names it.
  const auto inferred = logic::infer_caption_look(talk_project(), old);
  ASSERT_TRUE(inferred);
  EXPECT_EQ(inferred->first, CaptionStyle::pop_word);

  // The request's lines still apply; its other tweaks do not.
  args.look.lines = 2;
  args.look.color = "#FF0000";
  // Three words a line from the old look times two lines from the request allow six words, so
  // "this is a test of captions" fits in one caption.
  const Result two = generate(talk_project({later, old}), args);
  EXPECT_EQ(lines(two), (std::vector<std::string>{"+0..0.9 Hello there.",
                                                  "+1.3..3 this is a test of captions"}));
  ASSERT_TRUE(two);
  EXPECT_NE(text_of(*added(*two)[0]).color, "#FF0000");

  // Without keep_look, or with no caption on the timeline, the request's style counts.
  args.keep_look = false;
  args.look.lines.reset();
  EXPECT_EQ(lines(generate(talk_project({old}), args)).size(), 3u);
  args.keep_look = true;
  // There is no caption to take a look from, so the request's plain style is used with its five
  // words a line.
  EXPECT_EQ(lines(generate(talk_project(), args)),
            (std::vector<std::string>{"+0..0.9 Hello there.", "+1.3..2.5 this is a test of",
                                      "+2.6..3 captions"}));
}

TEST(CaptionsGenerate, BrandFontAndLockedLanes) {
  Project p = talk_project({caption(3, 0, 1)});
  model::brand::Brand brand;
  brand.body_font = "Brand Sans";
  p.presentation.brand = brand;
  // The lane is locked while caption 3 is on it and overlaps the speech. The command must still
  // remove that caption and add the new ones.
  lock(p, TrackKind::Captions, 0);
  const Result r = generate(p);
  EXPECT_EQ(lines(r).front(), "-3");  // locks are not consulted
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(*added(*r)[0]).font, "Brand Sans");
  CaptionsGenerate own;
  // A font given in the request wins over the brand's body font, which fills in only when the
  // request names none.
  own.look.font = "Serif One";
  const Result mine = generate(p, own);
  ASSERT_TRUE(mine);
  EXPECT_EQ(text_of(*added(*mine)[0]).font, "Serif One");
}

TEST(CaptionsGenerate, OnlyTheNamedMedia) {
  // Two files are heard over the same ten seconds, one on the screen track and one on the
  // microphone track. Their words are 4.5 s apart, so without a media_id they still form two
  // lines, in timeline order.
  Project p =
      project({recording(1, 0, 10, 1),
               with_media(clip(2, TrackKind::Microphone, 0, 10, ClipKind::MicrophoneAudio), 2)},
              {transcribed(1, {word("screen", 0, 0.5)}), transcribed(2, {word("voice", 5, 5.5)})});
  CaptionsGenerate args;
  args.media_id = mid(2);
  EXPECT_EQ(lines(generate(p, args)), (std::vector<std::string>{"+5..5.5 voice"}));
  EXPECT_EQ(lines(generate(p)), (std::vector<std::string>{"+0..0.5 screen", "+5..5.5 voice"}));
}

// ---- apply, undo, redo ----

Project with_old_captions() { return talk_project({caption(3, 0.5, 1), caption(6, 3, 1)}); }

// Each row pairs a function that makes the starting project with one that makes the commands, so a
// run begins from a fresh state. The second row covers removals and additions together: caption 3
// overlaps the speech and caption 6 begins as it ends.
const std::vector<qm_test::round_trip::Row>& rows() {
  static const std::vector<qm_test::round_trip::Row> r = {
      {"captions_generate", [] { return talk_project(); },
       [] { return std::vector{qm_test::round_trip::command(CommandCall(CaptionsGenerate{}))}; }},
      {"captions_generate_replacing", &with_old_captions,
       [] {
         CaptionsGenerate args;
         args.max_words = 0;
         args.style = CaptionStyle::tucked;
         return std::vector{qm_test::round_trip::command(CommandCall(args))};
       }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(CaptionsGenerate, rows);

}  // namespace commands_captions_generate_test
