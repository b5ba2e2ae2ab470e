// Single captions added and edited, and captions restyled and retimed in bulk: refusals, word
// times (speech, kept, spread), capitals kept, places and colours kept through a restyle, and
// the alignment of captions with the speech. Captions are compared as short texts
// ("4 1.3..3 [0 0.3 0.5]": id, span and word times) so a row reads as the caption it makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "logic/caption_layouts.hpp"
#include "logic/range_cut.hpp"
#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/captions/caption_edit.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/time/saturating.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_caption_edit_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace logic = qm_core::logic;
namespace model = qm_core::model;
using logic::CaptionStyle;
using logic::CaptionWord;
using model::clip::TextAnimator;
using model::clip::TextBackground;
using model::clip::TextContent;
using model::clip::TextSpan;
using model::clip::Transform;
using model::media::Transcript;
using model::media::Word;
using qm_core::commands::CommandCall;
using qm_core::commands::captions::caption_add::CaptionAdd;
using qm_core::commands::captions::caption_add::CaptionsRestyle;
using qm_core::commands::captions::caption_edit::CaptionEdit;
using qm_core::commands::captions::caption_edit::CaptionsRetime;
using qm_core::commands::captions::captions_generate::CaptionPosition;

// Times are whole microseconds in 64 bits, so this is the latest time there is. The limit tests
// build on it, and secs_text prints it as "max".
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The same refusal stands for several outcomes: no transcript, no good enough match, and captions
// that already fit. A row expecting it can't tell these apart, so the row's name says which one it
// sets up.
constexpr const char* kNoRetime =
    "no captions to retime (they already match the speech, or there's no transcript)";

// ---- fixtures ----

std::string secs_text(Time t) {
  // A saturated sum ends exactly here, so a word shows the saturation better than nineteen digits
  // would.
  if (t.us == kMax) return "max";
  const bool negative = t.us < 0;
  // The negation is done on the unsigned value because negating the smallest signed 64-bit number
  // would overflow. Unsigned subtraction from 0 gives the right magnitude for that value too.
  const std::uint64_t us =
      negative ? 0 - static_cast<std::uint64_t>(t.us) : static_cast<std::uint64_t>(t.us);
  std::string s = (negative ? "-" : "") + std::to_string(us / 1000000);
  if (us % 1000000 == 0) return s;
  std::string f = std::to_string(us % 1000000);
  // The remainder loses its leading zeros in to_string, so they are put back to six digits before
  // the trailing ones are cut. 50000 µs becomes "050000" and then "05", so the result is 0.05 and
  // not 0.5. The remainder isn't 0 here, so the trimming loop stops at a digit other than zero.
  f = std::string(6 - f.size(), '0') + f;
  while (f.back() == '0') f.pop_back();
  return s + "." + f;
}

// Returns a reference into the clip, so the clip must outlive it. For a clip without text the test
// is marked failed and a shared empty content is returned, which lets the caller run on without
// reading a missing value.
const TextContent& text_of(const Clip& c) {
  static const TextContent none;
  if (!c.content || !std::holds_alternative<TextContent>(*c.content)) {
    ADD_FAILURE() << "not a text clip";
    return none;
  }
  return std::get<TextContent>(*c.content);
}

// A caption without an animator and one whose animator holds no times both give an empty list, so
// both print as "[]" in a row.
std::vector<Time> times_of(const Clip& c) {
  const TextContent& t = text_of(c);
  return t.animator ? t.animator->times : std::vector<Time>{};
}

// "4 1.3..3 [0 0.3]": the caption's id, its span and its word times.
std::string line(const Clip& c) {
  // Only the last byte of the id is printed, which is where the numbers the tests give their clips
  // show up. It is enough to tell apart the few clips of a row. The end is added with saturation,
  // so a caption running past the 64-bit limit prints "max" instead of a wrapped negative time.
  std::string s = std::to_string(c.id.uuid.bytes[15]) + " " + secs_text(c.start) + ".." +
                  secs_text(qm_core::time::saturating_add(c.start, c.duration)) + " [";
  bool first = true;
  for (Time t : times_of(c)) {
    s += (first ? "" : " ") + secs_text(t);
    first = false;
  }
  return s + "]";
}

// The after of every clip-changed entry as a line; a refusal as its text.
std::vector<std::string> changed_lines(const Result& r) {
  // A refusal becomes a list of one text, so a table row can expect changed captions or a refusal
  // in the same field and the comparison is the same for both.
  if (!r) return {r.error().message()};
  std::vector<std::string> out;
  for (const Change& c : *r) out.push_back(line(changed(c).after));
  return out;
}

std::vector<Time> secs_list(std::initializer_list<double> values) {
  std::vector<Time> out;
  for (double v : values) out.push_back(secs(v));
  return out;
}

Word word(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), secs(from), secs(to), filler};
}

// The transcript hangs on the media, not on a clip. A project hears these words only where a clip
// of media n lies on the timeline.
MediaRef transcribed(int n, std::vector<Word> words) {
  MediaRef m = media(n, MediaKind::video, 600);
  m.transcript = Transcript{std::nullopt, std::nullopt, std::move(words)};
  return m;
}

// A caption showing `text` with one stored time per entry of `times`.
Clip caption(int n, double start, double length, std::string text, std::vector<Time> times = {}) {
  Clip c = clip(n, TrackKind::Captions, start, length, ClipKind::Caption);
  TextContent t;
  t.text = std::move(text);
  t.color = "#FFFFFF";
  // An empty list leaves the caption without an animator instead of giving it an empty one. Rows
  // use this for captions that have no stored word times.
  if (!times.empty()) {
    t.animator = TextAnimator{};
    t.animator->times = std::move(times);
  }
  c.label = t.text;  // the fixtures' texts are single-spaced, as written back
  c.content = std::move(t);
  return c;
}

// "Hello there." then a filler and six words, on a screen recording of media 1.
std::vector<Word> talk() {
  // "um" is the only filler. "ok" stands alone after a gap of 2 s and lasts just 0.05 s, which the
  // retime rows need to reach the shortest caption length. Nothing is said after 5.05 s, so
  // captions placed at 10 s have no speech under them.
  return {word("Hello", 0, 0.4),  word("there.", 0.5, 0.9), word("um", 1.0, 1.2, true),
          word("this", 1.3, 1.5), word("is", 1.6, 1.7),     word("a", 1.8, 1.9),
          word("test", 2.0, 2.3), word("of", 2.4, 2.5),     word("captions", 2.6, 3.0),
          word("ok", 5.0, 5.05)};
}

// The screen clip starts at 0, so a word's time in the transcript is also its time on the
// timeline: "this" is said at 1.3 s in both. The expected values in the rows rely on that.
Project talk_project(std::vector<Clip> more = {}) {
  std::vector<Clip> clips = {with_media(clip(1, TrackKind::Screen, 0, 60), 1)};
  for (Clip& c : more) clips.push_back(std::move(c));
  return project(std::move(clips), {transcribed(1, talk())});
}

Project silent_project(std::vector<Clip> clips) { return project(std::move(clips)); }

// The cast is sound because the project is passed as non-const, so the clip itself may be written
// to. The reference points into the project's clips and must not be kept while clips are added or
// removed.
Clip& at(Project& p, int n) { return const_cast<Clip&>(find(p, cid(n))); }

// Pairs words and times by position. There must be at least as many times as words, since the
// index isn't checked against the second list.
std::vector<CaptionWord> timed(std::vector<std::string> words, std::vector<Time> times) {
  std::vector<CaptionWord> out;
  for (std::size_t i = 0; i < words.size(); ++i) out.push_back({words[i], times[i]});
  return out;
}

// Runs a command the way it arrives from outside, from JSON to apply, so the reading of the
// arguments is tested along with the command. `args` must be the text of a JSON object. A call
// that can't be read fails the test and comes back as a refusal, so callers have a result to look
// at either way.
Result call(const Project& p, const std::string& command, const std::string& args) {
  auto c = CommandCall::from_value(
      nlohmann::json::parse(R"({"command": ")" + command + R"(", "args": )" + args + "}"));
  EXPECT_TRUE(c) << c.error().message;
  if (!c) return std::unexpected(CoreError::invalid("unreadable call"));
  return c->apply(p);
}

// Insists on a result of exactly one entry that adds a clip. Anything else fails the test, with
// the refusal text in the message, and gives a default clip so that the checks after it can still
// run.
Clip added_clip(const Result& r) {
  if (!r || r->size() != 1 || !std::holds_alternative<ch::ClipAdded>(r->front())) {
    ADD_FAILURE() << "not one added clip: " << refusal(r);
    return {};
  }
  return std::get<ch::ClipAdded>(r->front()).clip;
}

// ---- caption_add ----

TEST(CaptionAdd, Refusals) {
  Project p = silent_project({});
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      // The text is looked at first, even when the times are wrong too.
      {R"({"text": " \t\u3000 ", "start": -1, "duration": 0})", "text can't be empty"},
      {R"({"text": "hi", "start": -1})", "start must be ≥ 0 and duration positive"},
      {R"({"text": "hi", "start": 0, "duration": 0})", "start must be ≥ 0 and duration positive"},
      {R"({"text": "hi", "start": 0, "duration": -5})", "start must be ≥ 0 and duration positive"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(call(p, "caption_add", c.args)), c.message) << c.args;
}

TEST(CaptionAdd, MakesOneCaptionWithItsWordsSpreadOverFourFifths) {
  const Project p = silent_project({});
  const Result r = call(p, "caption_add",
                        R"({"text": "one two  three four five", "start": 3000000,
                            "duration": 1000000, "style": "bounce", "accent": "#00FF00"})");
  const Clip c = added_clip(r);
  EXPECT_EQ(c.kind, ClipKind::Caption);
  EXPECT_EQ(c.track, TrackKind::Captions);
  EXPECT_EQ(c.lane_index, 0);
  // The words take four fifths of the caption's length: 0.8 s over five words gives a step of 0.16
  // s. The id is cut off the line because the command makes it up and the test can't know it.
  EXPECT_EQ(line(c).substr(line(c).find(' ') + 1), "3..4 [0 0.16 0.32 0.48 0.64]");
  EXPECT_EQ(c.label, "one two  three four five");  // the text as given

  // Only the look of these arguments is used, as input for the builder. The command's content and
  // transform must equal what the builder makes from the same words, times and a 1920 by 1080
  // canvas, so a change to the style itself doesn't break this test.
  CaptionAdd args;
  args.look.accent = "#00FF00";
  const logic::BuiltCaption want = logic::build_caption_with_overrides(
      CaptionStyle::bounce, args.look,
      timed({"one", "two", "three", "four", "five"}, secs_list({0, 0.16, 0.32, 0.48, 0.64})),
      secs(1), 1920, 1080);
  EXPECT_EQ(c.content, want.content);
  EXPECT_EQ(c.transform, want.transform);
}

TEST(CaptionAdd, CanvasOfTheAspectSafeZoneAndBrandFont) {
  struct Case {
    const char* name;
    model::project::Aspect aspect;
    float width, height;
  };
  // The shorter side is 1080 in each row and the longer one follows from the ratio: 4:5 gives 1080
  // × 5 / 4 = 1350, and 2:1 gives 1080 × 2 = 2160.
  const Case cases[] = {
      {"9:16", model::project::Aspect::tall(), 1080, 1920},
      {"16:9", model::project::Aspect::wide(), 1920, 1080},
      {"1:1", model::project::Aspect::square(), 1080, 1080},
      {"4:5", model::project::Aspect::portrait(), 1080, 1350},
      {"custom 2:1", model::project::Aspect::custom(2, 1), 2160, 1080},
  };
  // Start, duration and style are left unset, so the expected values below also pin their
  // defaults: the highlight style and a length of 2 s. Four fifths of that are 1.6 s, which over
  // eight words makes the step of 0.2 s.
  CaptionAdd args;
  args.text = "A rather long caption line to lay out";
  const auto words = timed({"A", "rather", "long", "caption", "line", "to", "lay", "out"},
                           secs_list({0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = silent_project({});
    p.aspect = c.aspect;
    const Clip got = added_clip(qm_core::commands::captions::caption_add::run(p, args));
    const auto want = logic::build_caption_with_overrides(CaptionStyle::highlight, {}, words,
                                                          secs(2), c.width, c.height);
    EXPECT_EQ(got.content, want.content);
    EXPECT_EQ(got.transform, want.transform);
  }

  // A tall project with a safe zone moves the caption into it; the brand's body font is used
  // when the call names none.
  Project tall = silent_project({});
  tall.aspect = model::project::Aspect::tall();
  tall.presentation.safe_zone = model::brand::SafeZone::tiktok;
  tall.presentation.brand = model::brand::Brand{};
  tall.presentation.brand->body_font = "Lato";
  const Clip got = added_clip(qm_core::commands::captions::caption_add::run(tall, args));
  // Starting from the result itself takes over the id, label and span, which this test isn't
  // about. Transform and content are then replaced by values worked out here, so the comparison of
  // whole clips really checks those two.
  Clip want = got;
  logic::CaptionLook look;
  look.font = "Lato";
  auto built = logic::build_caption_with_overrides(CaptionStyle::highlight, look, words, secs(2),
                                                   1080, 1920);
  want.transform = built.transform;
  want.content = built.content;
  logic::fit_caption_to_safe_zone(tall, want);
  EXPECT_EQ(got, want);
  // Without this the test would also pass if the safe zone moved nothing, because then fitting
  // would leave both sides at the built place.
  EXPECT_NE(got.transform, built.transform);
  EXPECT_EQ(text_of(got).font, "Lato");
}

TEST(CaptionAdd, LaneLabelAndLimits) {
  // The first lane above every caption it overlaps, past locked lanes.
  Project p = silent_project({caption(2, 0, 5, "x"), caption(3, 10, 5, "y")});
  at(p, 3).lane_index = 2;
  lock(p, TrackKind::Captions, 1);
  struct Case {
    double start, length;
    std::uint16_t lane;
  };
  // 4..6 s overlaps "x" in lane 0, and lane 1 is locked, so lane 2 is taken. 5..10 s only touches
  // "x" and "y" at their ends, which isn't an overlap, so lane 0 is free. 9..11 s overlaps "y" in
  // lane 2 and goes to lane 3, not to the free lane 0 below it.
  for (const Case& c : {Case{4, 2, 2}, Case{5, 5, 0}, Case{9, 2, 3}}) {
    CaptionAdd args;
    args.text = "hi";
    args.start = secs(c.start);
    args.duration = secs(c.length);
    EXPECT_EQ(added_clip(qm_core::commands::captions::caption_add::run(p, args)).lane_index, c.lane)
        << c.start;
  }

  // 45 characters, two of them two bytes long: the label keeps 40 whole characters.
  CaptionAdd longer;
  longer.text = "Ça va très bien, merci, et vous? Oui, merci!";
  longer.text += "!";
  // Guards the input of the next check. Were the text shorter than 40 characters, the label would
  // not be cut and the check would prove nothing.
  ASSERT_EQ(qm_core::logic::char_count(longer.text), 45u);
  EXPECT_EQ(added_clip(qm_core::commands::captions::caption_add::run(p, longer)).label,
            "Ça va très bien, merci, et vous? Oui, me");

  // At the 64-bit limit the word times neither wrap nor overflow, and the lane search holds.
  CaptionAdd huge;
  huge.text = "a b";
  huge.start = Time{kMax - 1};
  huge.duration = Time{kMax};
  const Clip c = added_clip(qm_core::commands::captions::caption_add::run(p, huge));
  // Four fifths of the largest time, shared by two words and rounded down, is the second word's
  // time. Multiplying by 4 before dividing by 5 in 64 bits would overflow, which is what this
  // value catches.
  EXPECT_EQ(times_of(c), (std::vector<Time>{Time{0}, Time{3689348814741910322}}));
}

// ---- caption_edit ----

TEST(CaptionEdit, Refusals) {
  // The caption has as many stored times as words, and there is no speech, so its times are kept.
  // The two "nothing changed" rows need this: times spread afresh would be 0 and 0.8 s instead of
  // 0 and 1 s, and that would be a change.
  Project p = silent_project(
      {caption(2, 1, 2, "a b", secs_list({0, 1})), title(3, 0, 1), caption(4, 5, 1, "locked")});
  at(p, 4).lane_index = 1;
  lock(p, TrackKind::Captions, 1);
  const std::string two = R"("clip_id": ")" + cid(2).to_string() + R"(")";
  struct Case {
    std::string args;
    std::string message;
  };
  // Rows with two wrong values also fix the order of the checks: a negative start is reported
  // before a duration of 0. "a  b" counts as unchanged because words are compared, not the spaces
  // between them, and 1000000 µs is the start the caption already has.
  const Case cases[] = {
      {R"({"clip_id": ")" + cid(9).to_string() + R"("})",
       CoreError::not_found("clip", cid(9)).message()},
      {R"({"clip_id": ")" + cid(4).to_string() + R"(", "text": "x"})",
       CoreError::lane_locked(TrackKind::Captions, 1).message()},
      {R"({"clip_id": ")" + cid(3).to_string() + R"(", "text": "x"})", "that clip isn't a caption"},
      {"{" + two + R"(, "start": -1, "duration": 0})", "start must be ≥ 0"},
      {"{" + two + R"(, "duration": 0})", "duration must be positive"},
      {"{" + two + R"(, "duration": -1})", "duration must be positive"},
      {"{" + two + R"(, "text": " \n "})", "a caption needs words (delete it instead)"},
      {"{" + two + R"(, "text": ""})", "a caption needs words (delete it instead)"},
      // Same words, kept times, same label: nothing to do.
      {"{" + two + "}", "nothing changed"},
      {"{" + two + R"(, "text": "a  b", "start": 1000000})", "nothing changed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(call(p, "caption_edit", c.args)), c.message) << c.args;
}

TEST(CaptionEdit, CapitalsStayCapitals) {
  struct Case {
    const char* current;
    const char* text;
    const char* want;
  };
  // The new text is put in capitals only if the current one has at least one letter and all its
  // letters are upper case. Digits, spaces and punctuation don't count against it, so "HELLO
  // WORLD!" qualifies. The first row also shows that the words are written back with single
  // spaces.
  const Case cases[] = {
      {"HELLO WORLD!", "good  morning", "GOOD MORNING"},
      {"ÉTÉ À PARIS", "straße", "STRASSE"},  // full upper-casing
      {"HELLO World", "good morning", "good morning"},
      {"HELLO é", "good morning", "good morning"},     // any lower-case letter, ASCII or not
      {"123 !!", "good morning", "good morning"},      // no letter at all
      {"HELLO 東京", "good morning", "good morning"},  // a letter without case
      {"ÅSA ǅ", "good morning", "good morning"},       // a title-case letter is not upper case
  };
  for (const Case& c : cases) {
    // The current words are given without stored times, as only the text and the label matter
    // here.
    const Project p = silent_project({caption(2, 1, 2, c.current)});
    CaptionEdit args;
    args.clip_id = cid(2);
    args.text = c.text;
    const Result r = qm_core::commands::captions::caption_edit::run(p, args);
    ASSERT_TRUE(r) << refusal(r);
    EXPECT_EQ(text_of(changed(r->front()).after).text, c.want) << c.current;
    EXPECT_EQ(changed(r->front()).after.label, c.want) << c.current;
  }
}

TEST(CaptionEdit, WordTimes) {
  // A kept word holds its place on the timeline. With the caption at 10 s these are 10, 10.5 and
  // 11.5 s. Moving the start to 9 s makes them 1, 1.5 and 2.5 s from the start, and the last is
  // held at 1.999 s, 1 ms before the end of the 2 s caption. Moving it to 10.5 s would put the
  // first at -0.5 s, so it becomes 0. In a caption shorter than 1 ms no room is left and the words
  // all go to 0.
  const std::vector<Time> stored = secs_list({0, 0.5, 1.5});
  struct Case {
    const char* name;
    Project project;
    CaptionEdit args;
    std::string want;
  };
  // An argument left empty leaves its field unset, and the command then keeps the caption's own
  // value.
  const auto edit = [](std::optional<std::string> text, std::optional<double> start,
                       std::optional<double> length) {
    CaptionEdit a;
    a.clip_id = cid(2);
    a.text = std::move(text);
    if (start) a.start = secs(*start);
    if (length) a.duration = secs(*length);
    return a;
  };
  // Speech is tried first and is used when the number of words said within the caption equals the
  // number of its words; the words themselves aren't compared. From 1.3 to 2.5 s five are said, at
  // 1.3, 1.6, 1.8, 2.0 and 2.4 s, which gives 0, 0.3, 0.5, 0.7 and 1.1 s. At 1.25..2.45 s "of"
  // still counts although it ends at 2.5 s. With three caption words against those five, the
  // stored times are kept instead.
  const Case cases[] = {
      // Kept timing: each word stays at its timeline time, within the caption.
      {"moved later", silent_project({caption(2, 10, 2, "a b c", stored)}),
       edit(std::nullopt, 10.5, std::nullopt), "2 10.5..12.5 [0 0 1]"},
      {"moved earlier", silent_project({caption(2, 10, 2, "a b c", stored)}),
       edit("x y z", 9, std::nullopt), "2 9..11 [1 1.5 1.999]"},
      {"shortened", silent_project({caption(2, 10, 2, "a b c", stored)}),
       edit(std::nullopt, std::nullopt, 1), "2 10..11 [0 0.5 0.999]"},
      {"shorter than the end gap", silent_project({caption(2, 10, 2, "a b c", stored)}),
       edit(std::nullopt, std::nullopt, 0.0005), "2 10..10.0005 [0 0 0]"},
      // Spread: the words change in number, so the old times don't carry over.
      {"spread when the count changes",
       silent_project({caption(2, 10, 2, "a b c", secs_list({0, 1}))}), edit("d e", {}, {}),
       "2 10..12 [0 0.8]"},
      // Speech: as many words said inside the caption as it has.
      {"timed to the speech",
       talk_project(
           {caption(2, 1.3, 1.2, "this is a test of", secs_list({0, 0.1, 0.2, 0.3, 0.4}))}),
       edit(std::nullopt, std::nullopt, std::nullopt), "2 1.3..2.5 [0 0.3 0.5 0.7 1.1]"},
      {"the count alone decides a speech match",
       talk_project({caption(2, 1.3, 1.2, "v w x y z", secs_list({0, 0, 0, 0, 0}))}),
       edit(std::nullopt, 1.25, std::nullopt), "2 1.25..2.45 [0.05 0.35 0.55 0.75 1.15]"},
      {"fillers are not speech", talk_project({caption(2, 0, 1.29, "x y", secs_list({0.1, 0.2}))}),
       edit("hi there", std::nullopt, std::nullopt), "2 0..1.29 [0 0.5]"},
      {"speech count differs: kept", talk_project({caption(2, 1.3, 1.2, "x y z", stored)}),
       edit("p q r", {}, {}), "2 1.3..2.5 [0 0.5 1.199]"},
  };
  // In the spread row the new text has two words and two times are stored, yet the times aren't
  // kept. What counts is that the caption showed three words before. Keeping them would give 0 and
  // 1 s, while the spread gives 0 and 0.8 s.
  for (const Case& c : cases) {
    EXPECT_EQ(changed_lines(qm_core::commands::captions::caption_edit::run(c.project, c.args)),
              std::vector<std::string>{c.want})
        << c.name;
  }
}

TEST(CaptionEdit, OnlyTheIdCanStillRewriteTheLabelAndAtTheLimits) {
  Project p = silent_project({caption(2, 10, 2, "a b", secs_list({0, 1}))});
  // With the label gone, an edit that names only the id has something to write, so it isn't
  // refused with "nothing changed". The text and the times stay as they are.
  p.timeline.clips[0].label.reset();
  CaptionEdit args;
  args.clip_id = cid(2);
  const Result r = qm_core::commands::captions::caption_edit::run(p, args);
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(changed(r->front()).after.label, "a b");
  EXPECT_EQ(changed(r->front()).before, p.timeline.clips[0]);

  // Kept times near the 64-bit limit saturate instead of wrapping.
  args.start = Time{kMax - 5};
  args.duration = Time{kMax};
  const Result late = qm_core::commands::captions::caption_edit::run(p, args);
  ASSERT_TRUE(late) << refusal(late);
  // The words were at 10 and 11 s on the timeline, both far before the new start, so both are held
  // at 0. The start prints in full, while the end has reached the limit and prints as "max".
  EXPECT_EQ(line(changed(late->front()).after), "2 9223372036854.775802..max [0 0]");
}

TEST(CaptionEdit, StyledRunsKeepTheirStylingAndSpaces) {
  // The text is blank, so the caption's words are read from its runs.
  Clip c = caption(2, 0, 2, "", secs_list({0, 1}));
  auto& t = std::get<TextContent>(*c.content);
  t.spans.resize(2);
  t.spans[0].text = "Big  ";
  t.spans[0].color = "#FF0000";
  t.spans[1].text = "news\n";
  CaptionEdit args;
  args.clip_id = cid(2);
  args.text = "Small print";
  const Result r = qm_core::commands::captions::caption_edit::run(silent_project({c}), args);
  ASSERT_TRUE(r) << refusal(r);
  const TextContent& after = text_of(changed(r->front()).after);
  // Two words replace two words, so the runs survive and each takes as many words as it had. A run
  // keeps the white space it ended in, here two spaces and a line break, and its colour. The text
  // itself stays empty, or the words would be held twice.
  ASSERT_EQ(after.spans.size(), 2u);
  EXPECT_EQ(after.spans[0].text, "Small  ");
  EXPECT_EQ(after.spans[0].color, "#FF0000");
  EXPECT_EQ(after.spans[1].text, "print\n");
  EXPECT_EQ(after.text, "");
}

// The shared word routines every caption edit writes through.
TEST(CaptionWords, ReadAndWriteBack) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> spans;
    std::vector<std::string> words_read;
    std::vector<std::string> write;
    std::string want_text;
    std::vector<std::string> want_spans;
  };
  // Words come from the text unless it is blank, and then from the runs. On writing, the runs are
  // kept only if they hold as many words as are written; otherwise they are dropped and the text
  // takes the words. "Big  news\n" held two words, so it takes "Small print" with a single space
  // inside and its own line break at the end. A run without words is left alone. In the row that
  // writes no words, the runs hold none either, so they stay and only the text is emptied.
  const Case cases[] = {
      {"blank text reads the spans",
       "  ",
       {"Hello ", "world"},
       {"Hello", "world"},
       {"Hi", "there"},
       "  ",
       {"Hi ", "there"}},
      {"count differs: spans dropped",
       "one two",
       {"one ", "two"},
       {"one", "two"},
       {"a", "b", "c"},
       "a b c",
       {}},
      {"runs end in their own white space",
       "",
       {"Big  news\n", "now"},
       {"Big", "news", "now"},
       {"Small", "print", "then"},
       "",
       {"Small print\n", "then"}},
      {"a run of spaces takes no word",
       "",
       {"a ", " \t", "b"},
       {"a", "b"},
       {"x", "y"},
       "",
       {"x ", " \t", "y"}},
      {"nothing written to wordless runs", "text", {" ", ""}, {"text"}, {}, "", {" ", ""}},
      {"Unicode white space",
       "one\u3000two\u00A0three",
       {},
       {"one", "two", "three"},
       {"four"},
       "four",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip = caption(2, 0, 1, c.text);
    auto& t = std::get<TextContent>(*clip.content);
    for (const std::string& s : c.spans) {
      TextSpan span;
      span.text = s;
      t.spans.push_back(span);
    }
    EXPECT_EQ(logic::caption_words(clip), c.words_read);
    logic::set_caption_words(clip, c.write, {});
    EXPECT_EQ(t.text, c.want_text);
    std::vector<std::string> spans;
    for (const TextSpan& s : t.spans) spans.push_back(s.text);
    EXPECT_EQ(spans, c.want_spans);
  }
  // A clip without text has no words to read, but writing still sets its label. The label is cut
  // at 40 characters, and the four accented letters count as one each although they take two
  // bytes.
  Clip shape = clip(3, TrackKind::Shapes, 0, 1, ClipKind::Shape);
  EXPECT_TRUE(logic::caption_words(shape).empty());
  logic::set_caption_words(
      shape, {"Ünïcödé", "letters", "count", "once", "in", "a", "label,", "all", "of", "them"}, {});
  EXPECT_EQ(shape.label, "Ünïcödé letters count once in a label, a");
}

// ---- captions_restyle ----

Transform place(float x, float y, float width, float height, float rotation = 0) {
  Transform t;
  t.x = x;
  t.y = y;
  t.width = width;
  t.height = height;
  t.rotation = rotation;
  return t;
}

CaptionsRestyle restyle(CaptionStyle style) {
  CaptionsRestyle a;
  a.style = style;
  return a;
}

TEST(CaptionsRestyle, PicksCaptionsAndRefuses) {
  Clip shape = clip(5, TrackKind::Shapes, 0, 1, ClipKind::Shape);
  Clip titled = title(6, 0, 1);
  TextContent title_text;
  title_text.text = "Big title";
  titled.content = title_text;
  Clip empty = caption(7, 20, 1, " ");
  Project p = silent_project({caption(2, 10, 2, "a b"), shape, titled, empty});

  // Ids that lead to nothing usable are passed over: 9 is no clip at all, 5 is a shape and 7 is a
  // caption of blanks. Only when none is left does the command refuse. With no ids given, just the
  // captions are taken, so the title is restyled only when it is listed.
  const auto restyled_ids = [&](std::vector<int> ids) {
    CaptionsRestyle args = restyle(CaptionStyle::plain);
    for (int n : ids) args.clip_ids.push_back(cid(n));
    const Result r = qm_core::commands::captions::caption_add::run(p, args);
    std::vector<std::string> out;
    if (!r) return std::vector<std::string>{r.error().message()};
    for (const Change& c : *r) out.push_back(std::to_string(changed(c).after.id.uuid.bytes[15]));
    return out;
  };
  EXPECT_EQ(restyled_ids({}), (std::vector<std::string>{"2"}));
  // A listed title is restyled like a caption; a shape and a caption without words pass.
  EXPECT_EQ(restyled_ids({6, 5, 7, 9}), (std::vector<std::string>{"6"}));
  EXPECT_EQ(restyled_ids({5, 7, 9}),
            (std::vector<std::string>{"there are no captions to restyle"}));
  EXPECT_EQ(refusal(qm_core::commands::captions::caption_add::run(silent_project({shape}),
                                                                  restyle(CaptionStyle::pop))),
            "there are no captions to restyle");

  // One locked caption stops the whole restyle.
  Project locked = silent_project({caption(2, 10, 2, "a b"), caption(3, 0, 1, "c")});
  at(locked, 3).lane_index = 1;
  lock(locked, TrackKind::Captions, 1);
  EXPECT_EQ(refusal(call(locked, "captions_restyle", R"({"style": "karaoke"})")),
            CoreError::lane_locked(TrackKind::Captions, 1).message());
}

TEST(CaptionsRestyle, WordTimesFromSpeechStoredOrSpread) {
  struct Case {
    const char* name;
    Clip caption;
    std::vector<std::string> words;  // as the builder gets them
    std::vector<Time> times;
  };
  // The order of choice is speech, then stored times, then an even spread. The last two rows lie
  // at 10 s, where nothing is said. Sorting the stored times 0.5, 0.1, 0.5 and 0.3 s moves the
  // words with them, giving b, d, a, c; "a" and "c" share a time and keep their order. The spread
  // is 1.6 s over four words, a step of 0.4 s.
  const Case cases[] = {
      {"speech wins over stored times",
       caption(2, 1.3, 1.2, "this is a test of", secs_list({0, 0.1, 0.2, 0.3, 0.4})),
       {"this", "is", "a", "test", "of"},
       secs_list({0, 0.3, 0.5, 0.7, 1.1})},
      {"stored times, ordered by time",
       caption(2, 10, 2, "a b c d", secs_list({0.5, 0.1, 0.5, 0.3})),
       {"b", "d", "a", "c"},
       secs_list({0.1, 0.3, 0.5, 0.5})},
      {"spread without times",
       caption(2, 10, 2, "a b c d"),
       {"a", "b", "c", "d"},
       secs_list({0, 0.4, 0.8, 1.2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = qm_core::commands::captions::caption_add::run(talk_project({c.caption}),
                                                                   restyle(CaptionStyle::karaoke));
    ASSERT_TRUE(r) << refusal(r);
    const auto want = logic::build_caption_with_overrides(
        CaptionStyle::karaoke, {}, timed(c.words, c.times), c.caption.duration, 1920, 1080);
    EXPECT_EQ(changed(r->front()).after.content, want.content);
    EXPECT_EQ(changed(r->front()).before, c.caption);
  }
}

TEST(CaptionsRestyle, PlaceKeptWhenMovedOffTheStylesPlaces) {
  // These are the times the command itself arrives at for two words in 2 s: 1.6 s over two words
  // gives a step of 0.8 s. Both sides must use the same words and times for the built transforms
  // to be comparable.
  const auto words = timed({"a", "b"}, secs_list({0, 0.8}));
  const Transform built =
      logic::build_caption_with_overrides(CaptionStyle::stacked, {}, words, secs(2), 1920, 1080)
          .transform;
  struct Case {
    const char* name;
    Transform before;
    std::optional<CaptionPosition> position;
    bool takes_new_place;
  };
  // A caption counts as still in a style's place when its bottom edge is at 0.86, its centre at
  // 0.5 or its top at 0.1, with x near 0.08 and width near 0.84. Small differences are forgiven:
  // 0.0015 off in x and width passes in the middle row, while 0.0021 off in x counts as dragged.
  // Any row treated as dragged keeps its place unless the call asks for a position.
  const Case cases[] = {
      {"bottom", place(0.08f, 0.86f - 0.1f, 0.84f, 0.1f), {}, true},
      {"middle", place(0.0815f, 0.5f - 0.05f, 0.8385f, 0.1f), {}, true},
      {"top", place(0.08f, 0.1f, 0.84f, 0.3f), {}, true},
      {"dragged", place(0.1f, 0.3f, 0.6f, 0.01f), {}, false},
      {"dragged, taller than the new style", place(0.1f, 0.3f, 0.6f, 0.5f), {}, false},
      {"rotated by 1°", place(0.08f, 0.76f, 0.84f, 0.1f, 1), {}, false},
      {"x off by 0.0021", place(0.0821f, 0.76f, 0.84f, 0.1f), {}, false},
      {"dragged, but a position is asked for", place(0.1f, 0.3f, 0.6f, 0.01f),
       CaptionPosition::middle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip before = caption(2, 10, 2, "a b");
    before.transform = c.before;
    // Values other than the defaults, so the rows show what becomes of them: a kept place keeps
    // its opacity and z, while a new place replaces the whole transform, these two included.
    before.transform.opacity = 0.5f;
    before.transform.z = 30;
    CaptionsRestyle args = restyle(CaptionStyle::stacked);
    args.look.position = c.position;
    const Result r = qm_core::commands::captions::caption_add::run(silent_project({before}), args);
    ASSERT_TRUE(r) << refusal(r);
    const Transform& t = changed(r->front()).after.transform;
    if (c.takes_new_place) {
      const Transform want = c.position
                                 ? logic::build_caption_with_overrides(
                                       CaptionStyle::stacked, args.look, words, secs(2), 1920, 1080)
                                       .transform
                                 : built;
      EXPECT_EQ(t, want);
      continue;
    }
    Transform want = c.before;
    want.opacity = 0.5f;
    want.z = 30;
    // A kept place never gets lower than the new style needs, so the words still fit. The caption
    // at y 0.3 with height 0.01 has its centre at 0.305; it grows to the built height around that
    // point. One that is already taller, like the row with height 0.5, keeps its height and so its
    // y as well.
    want.height = std::max(c.before.height, built.height);
    want.y = c.before.y + c.before.height / 2 - want.height / 2;  // the centre stays
    EXPECT_EQ(t, want);
  }

  // A caption without a readable height keeps its top and takes the new height.
  Clip damaged = caption(2, 10, 2, "a b");
  // Working out a centre from a height that is not a number would make y not a number too, and the
  // caption would lose its place. So y is taken over untouched and only the height is replaced.
  damaged.transform = place(0.1f, 0.3f, 0.6f, std::numeric_limits<float>::quiet_NaN());
  const Result r = qm_core::commands::captions::caption_add::run(silent_project({damaged}),
                                                                 restyle(CaptionStyle::stacked));
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(changed(r->front()).after.transform.y, 0.3f);
  EXPECT_EQ(changed(r->front()).after.transform.height, built.height);
}

TEST(CaptionsRestyle, ColoursKeptWhenAsked) {
  TextBackground old_bar;
  old_bar.color = "#123456";
  const auto old_caption = [&](std::optional<std::string> box, bool bar) {
    Clip c = caption(2, 10, 2, "a b");
    auto& t = std::get<TextContent>(*c.content);
    t.color = "#ABCDEF";
    t.box_color = std::move(box);
    if (bar) t.background = old_bar;
    return c;
  };
  // What the style makes by itself for the same words and canvas. Rows use its colours wherever
  // the old caption's must not carry over.
  const TextContent style = std::get<TextContent>(
      logic::build_caption_with_overrides(
          CaptionStyle::highlight, {}, timed({"a", "b"}, secs_list({0, 0.8})), secs(2), 1920, 1080)
          .content);
  // The rows tell the old bar from the style's own background. If the style had none, they could
  // not tell a replaced background from a missing one.
  ASSERT_TRUE(style.background);
  struct Case {
    const char* name;
    Clip before;
    bool keep;
    std::optional<std::string> color;
    const char* overrides;
    std::string want_color;
    std::optional<std::string> want_box;
    std::optional<TextBackground> want_background;
  };
  // Keeping colours carries over the text colour, the box colour and the background. A colour in
  // the call still wins over the old text colour. Box and background go together: overrides that
  // name either one stop both old values from being carried over, so naming only box_color brings
  // back the style's background, not the old bar. An old caption with no background of its own
  // leaves the style's in place.
  const Case cases[] = {
      {"not kept",
       old_caption("#654321", true),
       false,
       {},
       nullptr,
       style.color,
       style.box_color,
       style.background},
      {"kept", old_caption("#654321", true), true, {}, nullptr, "#ABCDEF", "#654321", old_bar},
      {"the call's colour wins", old_caption("#654321", true), true, "#00FF00", nullptr, "#00FF00",
       "#654321", old_bar},
      {"overrides name the box",
       old_caption("#654321", true),
       true,
       {},
       R"({"box_color": "#111111"})",
       "#ABCDEF",
       "#111111",
       style.background},
      {"overrides name the background",
       old_caption("#654321", false),
       true,
       {},
       R"({"background": null})",
       "#ABCDEF",
       style.box_color,
       std::nullopt},
      {"a box without a background",
       old_caption("#654321", false),
       true,
       {},
       nullptr,
       "#ABCDEF",
       "#654321",
       style.background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptionsRestyle args = restyle(CaptionStyle::highlight);
    args.keep_colours = c.keep;
    args.look.color = c.color;
    // A null pointer stands for a call without overrides. That differs from overrides that set a
    // field to null, as in the row that removes the background.
    if (c.overrides)
      args.look.overrides = qm_core::rec::JsonValue(nlohmann::json::parse(c.overrides));
    const Result r =
        qm_core::commands::captions::caption_add::run(silent_project({c.before}), args);
    ASSERT_TRUE(r) << refusal(r);
    const TextContent& t = text_of(changed(r->front()).after);
    EXPECT_EQ(t.color, c.want_color);
    EXPECT_EQ(t.box_color, c.want_box);
    EXPECT_EQ(t.background, c.want_background);
  }
}

TEST(CaptionsRestyle, AnUnchangedCaptionStillGetsItsEntry) {
  Project p = silent_project({caption(2, 10, 2, "a b")});
  const Result first =
      qm_core::commands::captions::caption_add::run(p, restyle(CaptionStyle::neon));
  ASSERT_TRUE(first) << refusal(first);
  // The first restyle must be applied before the second, so that the second finds a caption that
  // already looks as asked. A caption_edit in that position is refused with "nothing changed", but
  // a restyle gives an entry whose before and after are equal.
  p = applied(p, *first);
  const Result again =
      qm_core::commands::captions::caption_add::run(p, restyle(CaptionStyle::neon));
  ASSERT_TRUE(again) << refusal(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ(changed(again->front()).before, changed(again->front()).after);
}

// ---- captions_retime ----

TEST(CaptionsRetime, FitsCaptionsToTheSpeech) {
  struct Case {
    const char* name;
    std::vector<Clip> captions;
    // An empty list means that all captions are retimed.
    std::vector<int> picked;
    std::vector<std::string> want;
  };
  // A caption moves to the run of spoken words, as many as its own, that matches best, and at
  // least half must match. "this is the best" matches 2 of 4 against "this is a test" and takes
  // the times of all four spoken words; "this was the best" matches only 1 of 4. "a of" scores 1
  // of 2 at both "a test" and "test of", so the earlier one at 1.8 s wins. The end is the last
  // word's end, but at least 0.2 s after the start, so "ok" lasts to 5.2 s and not 5.05 s.
  const Case cases[] = {
      {"case and punctuation aside",
       {caption(3, 0.2, 1, "HELLO, there!", secs_list({0, 0.5})),
        caption(4, 1.5, 2, "this is a test of captions", secs_list({0, 0, 0, 0, 0, 0}))},
       {},
       {"3 0..0.9 [0 0.5]", "4 1.3..3 [0 0.3 0.5 0.7 1.1 1.3]"}},
      {"half the words match",
       {caption(3, 1.3, 1, "this is the best", secs_list({0, 0, 0, 0}))},
       {},
       {"3 1.3..2.3 [0 0.3 0.5 0.7]"}},
      {"fewer than half match", {caption(3, 1.3, 1, "this was the best")}, {}, {kNoRetime}},
      {"more words than are said", {caption(3, 4, 1, "ok ok")}, {}, {kNoRetime}},
      {"equal scores: the earlier offset",
       {caption(3, 1.3, 1.7, "a of", secs_list({0, 0}))},
       {},
       {"3 1.8..2.3 [0 0.2]"}},
      {"a short caption lasts 0.2 s",
       {caption(3, 5, 1, "ok", secs_list({0.3}))},
       {},
       {"3 5..5.2 [0]"}},
      {"unless the next one starts sooner",
       {caption(3, 5, 1, "ok", secs_list({0.3})), caption(4, 5.1, 1, "zzz")},
       {},
       {"3 5..5.1 [0]"}},
      // An unpicked caption's end bounds the next one's search: "a test" is not heard after
      // 2 s, so the second caption finds no match.
      {"unpicked caption bounds the search",
       {caption(3, 0, 2, "hello there"), caption(4, 1.9, 0.6, "a test")},
       {4},
       {kNoRetime}},
      {"picked, the first one ends sooner",
       {caption(3, 0, 2, "hello there"), caption(4, 1.9, 0.6, "a test")},
       {},
       {"3 0..0.9 []", "4 1.8..2.3 []"}},
      {"already fitted",
       {caption(3, 0, 0.9, "Hello there.", secs_list({0, 0.5}))},
       {},
       {kNoRetime}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = talk_project(c.captions);
    CaptionsRetime args;
    for (int n : c.picked) args.clip_ids.push_back(cid(n));
    // The expected lines come in timeline order here. Empty brackets mean that a caption without
    // stored word times gets a new span but no times: a retime doesn't add them.
    EXPECT_EQ(changed_lines(qm_core::commands::captions::caption_edit::run(p, args)), c.want);
  }
}

TEST(CaptionsRetime, LockedCaptionsAreLeftAndASecondRunHasNothingToDo) {
  Project p = talk_project({caption(3, 0.2, 1, "hello there", secs_list({0, 0.5})),
                            caption(4, 1.5, 2, "this is a test of captions")});
  // A lane of its own lets the lock reach caption 3 and not caption 4.
  at(p, 3).lane_index = 1;
  lock(p, TrackKind::Captions, 1);
  const Result r = call(p, "captions_retime", "{}");
  // Caption 3 also lies off its speech and would have been moved, so its absence shows that locked
  // captions are skipped without refusing the rest.
  EXPECT_EQ(changed_lines(r), (std::vector<std::string>{"4 1.3..3 []"}));
  ASSERT_TRUE(r);
  const Clip& after = changed(r->front()).after;
  EXPECT_EQ(after.label, "this is a test of captions");
  EXPECT_EQ(text_of(after).text, "this is a test of captions");

  const Project once = applied(p, *r);
  // With caption 4 now on its speech, only the locked one is still off, and it doesn't count as
  // something to do. The check after it gets the same refusal from a project that has no
  // transcript at all.
  EXPECT_EQ(refusal(call(once, "captions_retime", "{}")), kNoRetime);
  EXPECT_EQ(refusal(call(silent_project({caption(3, 0, 1, "hi")}), "captions_retime", "{}")),
            kNoRetime);
}

// ---- apply, undo, redo ----

Project edit_start() {
  // Both captions lie away from their speech, at 0.2 s instead of 0 and at 1.5 s instead of 1.3 s.
  // The retime row needs that, because on fitted captions the command would refuse and leave no
  // change to take back.
  return talk_project(
      {caption(3, 0.2, 1, "hello there", secs_list({0, 0.5})),
       caption(4, 1.5, 2, "this is a test of captions", secs_list({0, 0, 0, 0, 0, 0}))});
}

const std::vector<qm_test::round_trip::Row>& rows() {
  // Each row holds functions, not values, so its project and commands are made when a test asks
  // for them. The table is a static inside the function: it is built on first use, and the
  // returned reference stays valid afterwards.
  static const std::vector<qm_test::round_trip::Row> r = {
      {"caption_add", &edit_start,
       [] {
         CaptionAdd args;
         args.text = "New words";
         // The new caption runs from 1 to 3 s by default and overlaps both existing ones, so it is
         // placed in a lane above them.
         args.start = secs(1);
         return std::vector{qm_test::round_trip::command(CommandCall(args))};
       }},
      {"caption_edit", &edit_start,
       [] {
         CaptionEdit args;
         args.clip_id = cid(3);
         args.text = "hello again";
         args.duration = secs(1.2);
         return std::vector{qm_test::round_trip::command(CommandCall(args))};
       }},
      {"captions_restyle", &edit_start,
       [] {
         CaptionsRestyle args = restyle(CaptionStyle::pop_word);
         args.keep_colours = true;
         return std::vector{qm_test::round_trip::command(CommandCall(args))};
       }},
      {"captions_retime", &edit_start,
       [] { return std::vector{qm_test::round_trip::command(CommandCall(CaptionsRetime{}))}; }},
  };
  return r;
}

QM_ROUND_TRIP_ROWS(CaptionEdit, rows);

}  // namespace commands_caption_edit_test
