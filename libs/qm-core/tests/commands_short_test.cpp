// Short commands (make, change, copy and delete shorts; add, trim, split, remove and reorder
// their pieces; shorts from markers) and caption lines split and joined. Shorts are compared as
// short texts ("1 0..2 2 4..6": each piece's fixture number, or "new", and its span in
// seconds) so a row reads as the short it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "qm/core/commands/captions/caption_lines.hpp"
#include "qm/core/commands/short/short_add.hpp"
#include "qm/core/commands/short/short_delete.hpp"
#include "qm/core/commands/short/short_duplicate.hpp"
#include "qm/core/commands/short/short_modify.hpp"
#include "qm/core/commands/short/short_piece_add.hpp"
#include "qm/core/commands/short/short_piece_modify.hpp"
#include "qm/core/commands/short/short_piece_remove.hpp"
#include "qm/core/commands/short/short_piece_split.hpp"
#include "qm/core/commands/short/short_pieces_reorder.hpp"
#include "qm/core/commands/short/shorts_from_markers.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_short_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using model::clip::ClipTransition;
using model::clip::TextAnimator;
using model::clip::TextContent;
using model::marker::Marker;
using model::marker::MarkerKind;
using model::project::Aspect;
using model::shorts::HeadlinePlace;
using model::shorts::Short;
using model::shorts::ShortCaptions;
using model::shorts::ShortFraming;
using model::shorts::ShortHeadline;
using model::shorts::ShortPiece;
using qm_core::MarkerId;
using qm_core::PieceId;
using qm_core::Range;
using qm_core::ShortId;
using qm_core::commands::CommandCall;
using qm_core::commands::captions::caption_lines::CaptionMerge;
using qm_core::commands::captions::caption_lines::CaptionSplit;
using qm_core::commands::shorts::short_add::PieceSpan;
using qm_core::commands::shorts::short_add::ShortAdd;
using qm_core::commands::shorts::short_delete::ShortDelete;
using qm_core::commands::shorts::short_duplicate::ShortDuplicate;
using qm_core::commands::shorts::short_modify::ShortModify;
using qm_core::commands::shorts::short_piece_add::ShortPieceAdd;
using qm_core::commands::shorts::short_piece_modify::ShortPieceModify;
using qm_core::commands::shorts::short_piece_remove::ShortPieceRemove;
using qm_core::commands::shorts::short_piece_split::ShortPieceSplit;
using qm_core::commands::shorts::short_pieces_reorder::ShortPiecesReorder;
using qm_core::commands::shorts::shorts_from_markers::ShortsFromMarkers;

// The largest time value. Cases use it to push sums and differences to the edge of 64 bits, and
// secs_text prints it as "max".
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
const std::string kWithin = "a piece must sit within the timeline";
const std::string kTooShort = "a piece must be at least 0.2 s";
const std::string kOneSecond = "a short must be at least 1 s";
const std::string kAtMost = "a short takes at most 32 pieces";
const std::string kNoMarkers = "no chapter or range marker long enough (1 s) to make a short from";
// The message holds a true minus sign, U+2212, and is compared exactly, so a plain hyphen here
// would fail the rows that expect it.
const std::string kSplitWord =
    "split between two words (word must be 1 to the word count \u2212 1)";

// ---- fixtures ----

ShortId sid(int n) { return id_of<ShortId>(n); }
// Ids are built from small numbers, so a test can name a piece and read it back. pieces_text
// relies on their byte layout to tell them from ids a command made.
PieceId pid(int n) { return id_of<PieceId>(n); }
MarkerId markid(int n) { return id_of<MarkerId>(n); }

ShortPiece piece(int n, double from, double to) { return {pid(n), {secs(from), secs(to)}}; }

// Builds the short directly and checks nothing, which lets tests start from states the commands
// refuse, such as a piece that runs past the end of the timeline.
Short make_short(int n, std::vector<ShortPiece> pieces, std::string title = "Clip") {
  Short s;
  s.id = sid(n);
  s.title = std::move(title);
  s.pieces = std::move(pieces);
  return s;
}

// A 10 s timeline holding `shorts`.
Project with_shorts(std::vector<Short> shorts, double length = 10) {
  // One title clip spans the whole length and so fixes where the timeline ends. Passing 5 leaves a
  // piece at 4..6 hanging over the end.
  Project p = project({title(1, 0, length)});
  p.timeline.shorts = std::move(shorts);
  return p;
}

// Short 1: pieces 1 [0, 2) and 2 [4, 6).
Project two_pieces() { return with_shorts({make_short(1, {piece(1, 0, 2), piece(2, 4, 6)})}); }

// Prints microseconds as seconds without trailing zeros: 5500000 gives "5" and 500000, hence
// "5.5". Padding to six digits keeps leading zeros, so 50000 reads "0.05" and not "0.5".
std::string secs_text(Time t) {
  if (t.us == kMax) return "max";
  std::string s = std::to_string(t.us / 1000000);
  std::int64_t frac = t.us % 1000000;
  if (frac < 0) frac = -frac;
  // Whole seconds leave here, because the loop that strips zeros would otherwise empty the string
  // and then read its last character.
  if (frac == 0) return s;
  std::string f = std::to_string(frac);
  f = std::string(6 - f.size(), '0') + f;
  while (f.back() == '0') f.pop_back();
  return s + "." + f;
}

// "1 0..2 2 4..6"; a piece with an id not made by the fixtures shows as "new".
std::string pieces_text(const Short& s) {
  std::string out;
  for (const ShortPiece& p : s.pieces) {
    if (!out.empty()) out += ' ';
    // A fixture id has 0xC0 in its first byte, zeros in the middle and its number in the last
    // byte. An id with any other pattern prints as "new", so rows can expect fresh ids without
    // knowing their value.
    bool fixture = p.id.uuid.bytes[0] == 0xC0;
    for (int i = 1; i < 15; ++i) fixture = fixture && p.id.uuid.bytes[i] == 0;
    out += (fixture ? std::to_string(p.id.uuid.bytes[15]) : std::string("new")) + " " +
           secs_text(p.range.start) + ".." + secs_text(p.range.end);
  }
  return out;
}

// The after of the single short change, or the refusal's text.
std::string changed_pieces(const Result& r) {
  // Folds refusal, no change and one change into a single string, so a table needs one expected
  // column for all three. A result with several changes, or of another kind, gets its own text and
  // can't pass for a short.
  if (!r) return r.error().message();
  if (r->empty()) return "(unchanged)";
  if (r->size() != 1 || !std::holds_alternative<ch::ShortChanged>(r->front()))
    return "not one short change";
  return pieces_text(std::get<ch::ShortChanged>(r->front()).after);
}

// Uses EXPECT and an early return because gtest's ASSERT macros can't be used in a function that
// returns a value. After a failure the list comes back short or empty, so callers check its size
// before indexing.
std::vector<Short> added_shorts(const Result& r) {
  std::vector<Short> out;
  EXPECT_TRUE(r) << refusal(r);
  if (!r) return out;
  for (const Change& c : *r) {
    const auto* a = std::get_if<ch::ShortAdded>(&c);
    EXPECT_NE(a, nullptr) << "not an added short";
    if (!a) continue;
    EXPECT_FALSE(a->at);
    out.push_back(a->short_);
  }
  return out;
}

// Like added_shorts, records a failure and carries on with an empty value, so a wrong result shows
// up as failed checks and not as a bad std::get.
Short changed_short(const Result& r) {
  if (!r || r->size() != 1 || !std::holds_alternative<ch::ShortChanged>(r->front())) {
    ADD_FAILURE() << "not one short change: " << refusal(r);
    return {};
  }
  return std::get<ch::ShortChanged>(r->front()).after;
}

std::vector<PieceSpan> spans(std::initializer_list<std::pair<double, double>> list) {
  std::vector<PieceSpan> out;
  for (auto [from, to] : list) out.push_back({secs(from), secs(to)});
  return out;
}

// Sets the pieces alone. The other arguments keep their defaults, which the tests of defaults
// depend on.
ShortAdd add_of(std::vector<PieceSpan> pieces) {
  ShortAdd a;
  a.pieces = std::move(pieces);
  return a;
}

// The range end stays unset unless given, which is a different input from a range that ends at the
// marker's own time; the marker tables use both.
Marker marker(int n, MarkerKind kind, double at, std::optional<double> range_end = {},
              std::string title = "") {
  Marker m;
  m.id = markid(n);
  m.kind = kind;
  m.time = secs(at);
  if (range_end) m.range_end = secs(*range_end);
  m.title = std::move(title);
  return m;
}

// Runs a command the way a caller sending JSON would: text, envelope, then apply. `args` is pasted
// in as raw JSON, so it has to be a complete object with its strings already quoted.
Result call(const Project& p, const std::string& command, const std::string& args) {
  auto c = CommandCall::from_value(
      nlohmann::json::parse(R"({"command": ")" + command + R"(", "args": )" + args + "}"));
  // gtest evaluates the streamed message only when the check fails, so error() is not read on a
  // call that parsed.
  EXPECT_TRUE(c) << c.error().message;
  if (!c) return std::unexpected(CoreError::invalid("unreadable call"));
  return c->apply(p);
}

// ---- short_add ----

TEST(ShortAdd, Refusals) {
  std::vector<PieceSpan> many;
  // 33 pieces of 0.2 s, one every 0.3 s. The last is 9.6..9.8, inside the 10 s timeline, so each
  // piece is valid and the count is the only thing to refuse.
  for (int i = 0; i < 33; ++i) many.push_back({secs(i * 0.3), secs(i * 0.3 + 0.2)});
  struct Case {
    const char* name;
    Project project;
    std::vector<PieceSpan> pieces;
    std::string refused;
  };
  // Each row breaks one limit by the smallest step, except where order matters. The span from -1
  // to 0 µs is both outside the timeline and far too short, and its text shows that place is
  // tested before length. One piece of 999999 µs passes the 0.2 s limit and fails the 1 s total.
  const Case cases[] = {
      {"no pieces", with_shorts({}), {}, "pieces must list at least one item"},
      {"a span ending at its start", with_shorts({}), spans({{0, 2}, {1, 1}}),
       "range end (1000000) must be after start (1000000)"},
      {"the first backwards span is named", with_shorts({}), spans({{3, 2}, {5, 4}}),
       "range end (2000000) must be after start (3000000)"},
      {"33 pieces", with_shorts({}), many, kAtMost},
      {"a piece of 199999 µs",
       with_shorts({}),
       {{secs(0), secs(2)}, {secs(3), Time{3199999}}},
       kTooShort},
      {"999999 µs in all", with_shorts({}), {{Time{0}, Time{999999}}}, kOneSecond},
      {"ending 1 µs after the timeline", with_shorts({}), {{secs(8), Time{10000001}}}, kWithin},
      {"starting before 0", with_shorts({}), {{Time{-1}, secs(2)}}, kWithin},
      {"within is tested before the length", with_shorts({}), {{Time{-1}, Time{0}}}, kWithin},
      {"a project without clips", Project(project({})), spans({{0, 2}}), kWithin},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(run(c.project, add_of(c.pieces))), c.refused) << c.name;
}

TEST(ShortAdd, MakesOneShortOfThePiecesWithDefaults) {
  const Project p = with_shorts({make_short(1, {piece(1, 0, 2)}), make_short(2, {piece(2, 0, 2)}),
                                 make_short(3, {piece(3, 0, 2)})});
  // Pieces may repeat and run backwards in time: the same span is given twice round an earlier
  // one, and all three stay in the order given.
  ShortAdd a = add_of({{secs(9), secs(10)}, {Time{0}, Time{200000}}, {secs(9), secs(10)}});
  // Trimming covers the wide space U+3000 as well as plain spaces, so this title counts as blank.
  // The default then takes the number after the three shorts already there, "Short 4".
  a.title = " \u3000 ";
  const auto shorts = added_shorts(run(p, a));
  ASSERT_EQ(shorts.size(), 1u);
  const Short& s = shorts[0];
  EXPECT_EQ(s.title, "Short 4");
  EXPECT_EQ(s.pieces.size(), 3u);
  EXPECT_EQ(s.pieces[0].range, (Range{secs(9), secs(10)}));
  EXPECT_EQ(s.pieces[1].range, (Range{Time{0}, Time{200000}}));
  // Two of the pieces have equal spans, so only their ids can tell them apart in later piece
  // commands.
  std::set<PieceId> ids;
  for (const ShortPiece& piece : s.pieces) ids.insert(piece.id);
  EXPECT_EQ(ids.size(), 3u) << "each piece takes a fresh id";
  EXPECT_NE(s.id, ShortId{});
  EXPECT_FALSE(s.aspect);
  EXPECT_EQ(s.framing, ShortFraming::fill);
  EXPECT_TRUE(s.included);
  EXPECT_TRUE(s.captions.as_project());
  EXPECT_FALSE(s.headline);
}

TEST(ShortAdd, TitleTrimmedHeadlineKeptAsGivenAndChoicesTaken) {
  ShortAdd a = add_of(spans({{0, 1}}));
  a.title = "  Hook  ";
  a.aspect = Aspect::tall();
  a.framing = ShortFraming::stacked;
  a.captions = ShortCaptions{ShortCaptions::Off{}};
  // short_add stores headline text with its outer spaces, whereas short_modify trims it. The two
  // commands differ here on purpose of these expectations, so a shared helper would break one of
  // the tests.
  a.headline = ShortHeadline{"  Big news ", HeadlinePlace::middle, secs(1)};
  const auto shorts = added_shorts(run(with_shorts({}), a));
  ASSERT_EQ(shorts.size(), 1u);
  EXPECT_EQ(shorts[0].title, "Hook");
  EXPECT_EQ(shorts[0].aspect, Aspect::tall());
  EXPECT_EQ(shorts[0].framing, ShortFraming::stacked);
  EXPECT_EQ(shorts[0].captions, ShortCaptions{ShortCaptions::Off{}});
  EXPECT_EQ(shorts[0].headline, (ShortHeadline{"  Big news ", HeadlinePlace::middle, secs(1)}));

  // A headline of nothing but white space is dropped whole, together with its place and its
  // length.
  a.headline = ShortHeadline{" \t ", HeadlinePlace::middle, secs(1)};
  const auto blank = added_shorts(run(with_shorts({}), a));
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_FALSE(blank[0].headline);
}

TEST(ShortAdd, ThirtyTwoPiecesAndExactLimitsPass) {
  std::vector<PieceSpan> many;
  for (int i = 0; i < 32; ++i) many.push_back({secs(i * 0.3), secs(i * 0.3 + 0.2)});
  EXPECT_EQ(added_shorts(run(with_shorts({}), add_of(many))).size(), 1u);
  // Five pieces of exactly 0.2 s, the last ending at the timeline's end: 1 s in all.
  EXPECT_EQ(added_shorts(run(with_shorts({}),
                             add_of(spans({{0, 0.2}, {0, 0.2}, {1, 1.2}, {5, 5.2}, {9.8, 10}}))))
                .size(),
            1u);
}

// ---- short_delete and short_duplicate ----

TEST(ShortDelete, RemovesInTheOrderGivenOrFailsWhole) {
  const Project p = with_shorts({make_short(1, {piece(1, 0, 2)}), make_short(2, {piece(2, 3, 5)})});
  EXPECT_EQ(refusal(run(p, ShortDelete{})), "short_ids must list at least one item");
  // The first id exists and the second doesn't. The whole command is refused, so no short is
  // removed before the bad id is met.
  EXPECT_EQ(refusal(run(p, ShortDelete{{sid(1), sid(9)}})),
            "short " + sid(9).to_string() + " not found");
  const Result r = run(p, ShortDelete{{sid(2), sid(1)}});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  // The changes follow the ids as listed, not the project's order: short 2 was named first and is
  // removed first.
  EXPECT_EQ(std::get<ch::ShortRemoved>((*r)[0]).short_, p.timeline.shorts[1]);
  EXPECT_EQ(std::get<ch::ShortRemoved>((*r)[1]).short_, p.timeline.shorts[0]);
}

TEST(ShortDuplicate, CopiesWithFreshIdsAndTitlesByShape) {
  Short source = make_short(1, {piece(1, 0, 2), piece(2, 4, 6)}, "Intro");
  // These fields are set away from their defaults, so a copy that lost one of them would differ
  // from the source.
  source.framing = ShortFraming::fit;
  source.included = false;
  source.captions = ShortCaptions{ShortCaptions::Off{}};
  source.headline = ShortHeadline{"Hi", HeadlinePlace::lower_third, secs(2)};
  // Shortened under the short: a copy is still made.
  const Project p = with_shorts({source}, 5);

  EXPECT_EQ(refusal(run(p, ShortDuplicate{sid(7), {}})),
            "short " + sid(7).to_string() + " not found");
  struct Case {
    std::optional<Aspect> aspect;
    std::string title;
  };
  // Without an aspect the title gains "copy"; with one it gains the ratio, whether the aspect is a
  // preset (9:16) or custom (3:2).
  const Case cases[] = {{std::nullopt, "Intro copy"},
                        {Aspect::tall(), "Intro 9:16"},
                        {Aspect::custom(3, 2), "Intro 3:2"}};
  for (const Case& c : cases) {
    const auto copies = added_shorts(run(p, ShortDuplicate{sid(1), c.aspect}));
    ASSERT_EQ(copies.size(), 1u);
    const Short& copy = copies[0];
    EXPECT_EQ(copy.title, c.title);
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(copy.aspect, c.aspect);
    ASSERT_EQ(copy.pieces.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NE(copy.pieces[i].id, source.pieces[i].id);
      EXPECT_EQ(copy.pieces[i].range, source.pieces[i].range);
    }
    // Overwrites just the fields that may differ, then compares whole shorts. A field added to
    // Short later is covered without touching this test, as long as its equality includes it.
    Short same = copy;
    same.id = source.id;
    same.title = source.title;
    same.aspect = source.aspect;
    same.pieces = source.pieces;
    EXPECT_EQ(same, source) << "every other field is copied";
  }
}

// ---- short_modify ----

TEST(ShortModify, ChangesTheFieldsGiven) {
  Short start = make_short(1, {piece(1, 0, 2)}, "Old");
  start.headline = ShortHeadline{"Before", HeadlinePlace::middle, secs(1)};
  const Project p = with_shorts({start});

  // With no field set the command succeeds with an empty list of changes; it is not refused.
  EXPECT_EQ(changed_pieces(run(p, ShortModify{sid(1)})), "(unchanged)");
  EXPECT_EQ(refusal(run(p, ShortModify{sid(5)})), "short " + sid(5).to_string() + " not found");

  ShortModify m{sid(1)};
  m.title = "  New  ";
  m.aspect = Aspect::square();
  m.framing = ShortFraming::follow_speaker;
  m.included = false;
  m.captions = ShortCaptions{ShortCaptions::Off{}};
  m.headline = ShortHeadline{" Fresh ", HeadlinePlace::middle, secs(1)};
  const Short after = changed_short(run(p, m));
  EXPECT_EQ(after.title, "New");
  EXPECT_EQ(after.aspect, Aspect::square());
  EXPECT_EQ(after.framing, ShortFraming::follow_speaker);
  EXPECT_FALSE(after.included);
  EXPECT_EQ(after.captions, ShortCaptions{ShortCaptions::Off{}});
  EXPECT_EQ(after.headline, (ShortHeadline{"Fresh", HeadlinePlace::middle, secs(1)}));
  EXPECT_EQ(after.pieces, start.pieces);

  // A headline given replaces the stored one whole. The stored place (middle) and length (1 s) are
  // not merged in: the result has the defaults of ShortHeadline, top and 3 s.
  ShortModify text_only{sid(1)};
  text_only.headline = ShortHeadline{"Only words"};
  EXPECT_EQ(changed_short(run(p, text_only)).headline,
            (ShortHeadline{"Only words", HeadlinePlace::top, Time{3000000}}));

  // Blank text is the way to take a headline off, since an unset headline argument leaves the
  // stored one alone.
  ShortModify clear{sid(1)};
  clear.headline = ShortHeadline{"   ", HeadlinePlace::middle, secs(1)};
  EXPECT_FALSE(changed_short(run(p, clear)).headline);
}

TEST(ShortModify, Refusals) {
  ShortModify blank{sid(1)};
  // The framing change is valid, yet the blank title refuses the whole command. short_add treats a
  // blank title differently and fills in a numbered one.
  blank.title = " \t ";
  blank.framing = ShortFraming::fit;
  EXPECT_EQ(refusal(run(two_pieces(), blank)), "a short needs a title");

  // The timeline now ends at 5 s, before the second piece does.
  const Project shortened = with_shorts({make_short(1, {piece(1, 0, 2), piece(2, 4, 6)})}, 5);
  ShortModify rename{sid(1)};
  rename.title = "Renamed";
  // The pieces are checked again even when a command leaves them alone, so a short that now
  // overhangs the timeline can't be renamed. The check comes before the test for "nothing given",
  // so even an empty modify is refused.
  EXPECT_EQ(refusal(run(shortened, rename)), kWithin);
  EXPECT_EQ(refusal(run(shortened, ShortModify{sid(1)})), kWithin);
}

// ---- piece commands ----

TEST(ShortPieceAdd, InsertsAtItsPlaceOrLast) {
  const Project p = with_shorts({make_short(1, {piece(1, 0, 1), piece(2, 2, 3), piece(3, 4, 5)})});
  struct Case {
    const char* name;
    Time start, end;
    std::optional<std::uint64_t> index;
    std::string result;
  };
  // An index at or past the piece count means last, up to the largest 64-bit value. The widest
  // span runs from the smallest to the largest time, whose difference doesn't fit in 64 bits, so
  // its place has to be judged before its length is worked out.
  const Case cases[] = {
      {"index 0 goes first", secs(6), secs(7), 0, "new 6..7 1 0..1 2 2..3 3 4..5"},
      {"index 1", secs(6), secs(7), 1, "1 0..1 new 6..7 2 2..3 3 4..5"},
      {"index 3 is past the end", secs(6), secs(7), 3, "1 0..1 2 2..3 3 4..5 new 6..7"},
      {"index 99 goes last", secs(6), secs(7), 99, "1 0..1 2 2..3 3 4..5 new 6..7"},
      {"largest index", secs(6), secs(7), std::numeric_limits<std::uint64_t>::max(),
       "1 0..1 2 2..3 3 4..5 new 6..7"},
      {"no index goes last", secs(9), secs(10), std::nullopt, "1 0..1 2 2..3 3 4..5 new 9..10"},
      {"too short", Time{0}, Time{150000}, 0, kTooShort},
      {"backwards", secs(5), secs(4), 0, "range end (4000000) must be after start (5000000)"},
      {"an empty span", secs(2), secs(2), 0, "range end (2000000) must be after start (2000000)"},
      {"the widest span", Time{std::numeric_limits<std::int64_t>::min()}, Time{kMax}, 0, kWithin},
      {"past the last clip", secs(9), Time{10000001}, 0, kWithin},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_pieces(run(p, ShortPieceAdd{sid(1), c.start, c.end, c.index})), c.result)
        << c.name;

  EXPECT_EQ(refusal(run(p, ShortPieceAdd{sid(4), secs(5), secs(4), {}})),
            "short " + sid(4).to_string() + " not found")
      << "the short is looked up first";

  std::vector<ShortPiece> full;
  // A short already at the limit of 32 pieces. The piece added, 0..1, is valid by itself, so the
  // refusal comes from the count.
  for (int i = 0; i < 32; ++i) full.push_back(piece(i + 1, i * 0.3, i * 0.3 + 0.2));
  EXPECT_EQ(
      refusal(run(with_shorts({make_short(1, full)}), ShortPieceAdd{sid(1), secs(0), secs(1), {}})),
      kAtMost);
}

TEST(ShortPieceModify, TrimsOrMovesOnePiece) {
  const Project p = two_pieces();
  struct Case {
    const char* name;
    PieceId piece;
    std::optional<Time> start, end;
    std::string result;
  };
  // A time left out keeps the piece's own, and the pair is then checked together. A new end of 4 s
  // on piece 2 meets its kept start of 4 s and is refused as an empty range, and the message shows
  // both values, the kept one included.
  const Case cases[] = {
      {"nothing given", pid(2), {}, {}, "(unchanged)"},
      {"the same times", pid(2), secs(4), secs(6), "(unchanged)"},
      {"a new start", pid(2), secs(3), {}, "1 0..2 2 3..6"},
      {"both", pid(1), secs(7), secs(9), "1 7..9 2 4..6"},
      {"an end before the piece's start",
       pid(2),
       {},
       secs(4),
       "range end (4000000) must be after start (4000000)"},
      {"a start after the piece's end",
       pid(1),
       secs(3),
       {},
       "range end (2000000) must be after start (3000000)"},
      {"too short", pid(1), {}, Time{100000}, kTooShort},
      {"past the end", pid(2), {}, Time{10000001}, kWithin},
      {"a short piece that passes", pid(1), {}, Time{300000}, "1 0..0.3 2 4..6"},
      {"no such piece", pid(9), secs(0), {}, "piece " + pid(9).to_string() + " not found"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_pieces(run(p, ShortPieceModify{sid(1), c.piece, c.start, c.end})), c.result)
        << c.name;
  // Cutting 0..1 to 0.9 s passes the 0.2 s limit for a piece but leaves the whole short under 1 s.
  EXPECT_EQ(changed_pieces(run(with_shorts({make_short(1, {piece(1, 0, 1)})}),
                               ShortPieceModify{sid(1), pid(1), {}, Time{900000}})),
            kOneSecond);
}

TEST(ShortPieceSplit, CutsAPieceInTwoInPlace) {
  const Project p = two_pieces();
  struct Case {
    const char* name;
    PieceId piece;
    Time at;
    std::string result;
  };
  // The left part keeps the piece's id and the right part takes a new one. The cut has to lie
  // strictly inside, so both ends are refused. Cutting 0..2 at 1.9 s leaves 0.1 s on the right,
  // which fails the length check.
  const Case cases[] = {
      {"inside", pid(1), secs(1), "1 0..1 new 1..2 2 4..6"},
      {"the second piece", pid(2), secs(5.5), "1 0..2 2 4..5.5 new 5.5..6"},
      {"at the start", pid(1), secs(0), "the split must fall inside the piece"},
      {"at the end", pid(1), secs(2), "the split must fall inside the piece"},
      {"outside", pid(1), secs(3), "the split must fall inside the piece"},
      {"a part under 0.2 s", pid(1), Time{1900000}, kTooShort},
      {"no such piece", pid(3), secs(1), "piece " + pid(3).to_string() + " not found"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_pieces(run(p, ShortPieceSplit{sid(1), c.piece, c.at})), c.result) << c.name;

  std::vector<ShortPiece> full;
  for (int i = 0; i < 32; ++i) full.push_back(piece(i + 1, i * 0.3, i * 0.3 + 0.25));
  // Widens the first piece to 1 s so that a cut at 0.5 s gives two valid halves. That leaves the
  // 33rd piece as the one reason to refuse.
  full[0].range.end = secs(1);
  EXPECT_EQ(refusal(run(with_shorts({make_short(1, full)}),
                        ShortPieceSplit{sid(1), pid(1), Time{500000}})),
            kAtMost);
}

TEST(ShortPieceRemove, KeepsTheOthersInOrder) {
  const Project p = with_shorts({make_short(1, {piece(1, 0, 1), piece(2, 2, 3), piece(3, 4, 5)})});
  struct Case {
    const char* name;
    ShortId short_id;
    std::vector<PieceId> ids;
    std::string result;
  };
  // An id listed twice counts once. An empty list is refused before the short is looked up, as the
  // row with unknown short 9 shows, and an unknown piece refuses the removal of the known ones
  // beside it.
  const Case cases[] = {
      {"one piece", sid(1), {pid(2)}, "1 0..1 3 4..5"},
      {"listed twice", sid(1), {pid(1), pid(1)}, "2 2..3 3 4..5"},
      {"none listed, before the short is sought",
       sid(9),
       {},
       "piece_ids must list at least one item"},
      {"no such short", sid(9), {pid(1)}, "short " + sid(9).to_string() + " not found"},
      {"the first unknown id is named",
       sid(1),
       {pid(8), pid(1)},
       "piece " + pid(8).to_string() + " not found"},
      {"every piece",
       sid(1),
       {pid(3), pid(1), pid(2)},
       "a short keeps at least one piece: delete the short with short_delete"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_pieces(run(p, ShortPieceRemove{c.short_id, c.ids})), c.result) << c.name;

  // Two pieces of 0.6 s make 1.2 s. Taking one away leaves 0.6 s, under the 1 s a short needs.
  const Project short_pair = with_shorts({make_short(1, {piece(1, 0, 0.6), piece(2, 1, 1.6)})});
  EXPECT_EQ(refusal(run(short_pair, ShortPieceRemove{sid(1), {pid(1)}})), kOneSecond);
}

TEST(ShortPiecesReorder, NeedsEveryPieceOnce) {
  const Project p = with_shorts({make_short(1, {piece(1, 0, 1), piece(2, 2, 3), piece(3, 4, 5)})});
  const std::string kOnce = "piece_ids must list every piece of the short once";
  struct Case {
    const char* name;
    std::vector<PieceId> ids;
    std::string result;
  };
  // A matching count isn't enough: one id three times has the right length but misses two pieces.
  // An id that belongs to no piece is named in the message, while repeats and gaps share the
  // general text.
  const Case cases[] = {
      {"reversed", {pid(3), pid(2), pid(1)}, "3 4..5 2 2..3 1 0..1"},
      {"the same order", {pid(1), pid(2), pid(3)}, "(unchanged)"},
      {"two of three", {pid(1), pid(2)}, kOnce},
      {"one id three times", {pid(1), pid(1), pid(1)}, kOnce},
      {"a repeat among four", {pid(1), pid(2), pid(3), pid(3)}, kOnce},
      {"an id of no piece", {pid(1), pid(7), pid(3)}, "piece " + pid(7).to_string() + " not found"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed_pieces(run(p, ShortPiecesReorder{sid(1), c.ids})), c.result) << c.name;
  // Here the short is looked up before the list is checked, the reverse of short_piece_remove, so
  // an empty list still reports the missing short.
  EXPECT_EQ(refusal(run(p, ShortPiecesReorder{sid(2), {}})),
            "short " + sid(2).to_string() + " not found");
}

// ---- shorts_from_markers ----

// "title 3..5" per new short.
std::vector<std::string> made(const Result& r) {
  // A refusal becomes a one-item list, so the table below can hold refusals and made shorts in the
  // same column.
  if (!r) return {r.error().message()};
  std::vector<std::string> out;
  for (const Short& s : added_shorts(r)) {
    EXPECT_EQ(s.pieces.size(), 1u);
    EXPECT_TRUE(s.included);
    EXPECT_EQ(s.framing, ShortFraming::fill);
    out.push_back(s.title + " " + secs_text(s.pieces[0].range.start) + ".." +
                  secs_text(s.pieces[0].range.end));
  }
  return out;
}

Project marked(std::vector<Marker> markers, int existing_shorts = 0) {
  std::vector<Short> shorts;
  // The shorts already there matter for numbering alone: their count shifts the "Short N" given to
  // untitled markers.
  for (int i = 0; i < existing_shorts; ++i)
    shorts.push_back(make_short(i + 1, {piece(i + 1, 0, 2)}));
  Project p = with_shorts(std::move(shorts));
  p.timeline.markers = std::move(markers);
  return p;
}

TEST(ShortsFromMarkers, OneShortPerMarkedPart) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    Project project;
    std::optional<MarkerKind> kind;
    V result;
  };
  // A marker with a range uses it, cut at the timeline's end: 8..12 becomes 8..10. A chapter
  // without one runs to the next chapter in time, or to the end. Parts under 1 s are passed over,
  // such as a last chapter at 9.2 with 0.8 s left. Numbers start after the shorts already there
  // and count titled ones too: with two there and "First" made, the next untitled one is "Short
  // 4".
  const Case cases[] = {
      {"no markers", marked({}), {}, V{kNoMarkers}},
      {"every part under 1 s",
       marked({marker(1, MarkerKind::note, 1, 1.5), marker(2, MarkerKind::chapter, 9.2)}),
       {},
       V{kNoMarkers}},
      {"chapters run to the next chapter, the last to the end",
       marked({marker(2, MarkerKind::chapter, 4, {}, " Middle "),
               marker(1, MarkerKind::chapter, 1, {}, "Start"), marker(3, MarkerKind::note, 2)}),
       {},
       V{"Start 1..4", "Middle 4..10"}},
      {"a range is clipped at the end; exactly 1 s is taken",
       marked({marker(1, MarkerKind::todo, 8, 12, "Tail"), marker(2, MarkerKind::note, 2, 3)}),
       {},
       V{"Short 1 2..3", "Tail 8..10"}},
      {"nothing starts at or after the end",
       marked({marker(1, MarkerKind::note, 10, 12), marker(2, MarkerKind::chapter, 10)}),
       {},
       V{kNoMarkers}},
      {"a range ending at its time counts as none",
       marked({marker(1, MarkerKind::note, 2, 2), marker(2, MarkerKind::chapter, 3, 3)}),
       {},
       V{"Short 1 3..10"}},
      {"a start before 0 is passed over",
       marked({marker(1, MarkerKind::chapter, -2), marker(2, MarkerKind::chapter, 1)}),
       {},
       V{"Short 1 1..10"}},
      {"notes without a range make none",
       marked({marker(1, MarkerKind::note, 1), marker(2, MarkerKind::chapter, 3, 5)}),
       MarkerKind::note, V{kNoMarkers}},
      {"a chapter with a range makes its range",
       marked({marker(1, MarkerKind::chapter, 1, 3), marker(2, MarkerKind::chapter, 2)}),
       MarkerKind::chapter, V{"Short 1 1..3", "Short 2 2..10"}},
      {"numbers count from the shorts there and count titled ones",
       marked({marker(1, MarkerKind::chapter, 0, {}, "First"), marker(2, MarkerKind::chapter, 3),
               marker(3, MarkerKind::chapter, 6)},
              2),
       {},
       V{"First 0..3", "Short 4 3..6", "Short 5 6..10"}},
      {"markers at one time go by id",
       marked({marker(5, MarkerKind::note, 2, 4), marker(4, MarkerKind::todo, 2, 5)}),
       {},
       V{"Short 1 2..5", "Short 2 2..4"}},
      {"a next chapter beyond the end fails the whole command",
       marked({marker(1, MarkerKind::note, 1, 3), marker(2, MarkerKind::chapter, 5, {}, "Long"),
               marker(3, MarkerKind::chapter, 11)},
              0),
       MarkerKind::chapter, V{kWithin}},
  };
  for (const Case& c : cases) {
    ShortsFromMarkers args;
    args.kind = c.kind;
    EXPECT_EQ(made(run(c.project, args)), c.result) << c.name;
  }
}

TEST(ShortsFromMarkers, TakesTheAspectGiven) {
  ShortsFromMarkers args;
  args.aspect = Aspect::portrait();
  // A single chapter at 0 covers the whole timeline, so exactly one short is made and the aspect
  // is all that differs from the defaults.
  const auto shorts = added_shorts(run(marked({marker(1, MarkerKind::chapter, 0)}), args));
  ASSERT_EQ(shorts.size(), 1u);
  EXPECT_EQ(shorts[0].aspect, Aspect::portrait());
  EXPECT_TRUE(shorts[0].captions.as_project());
  EXPECT_FALSE(shorts[0].headline);
}

// ---- caption_split and caption_merge ----

// A caption of `text`, with one stored time per entry of `times` when given.
Clip caption(int n, double start, double length, std::string text, std::vector<Time> times = {},
             std::uint16_t lane = 0) {
  Clip c = clip(n, TrackKind::Captions, start, length, ClipKind::Caption, lane);
  TextContent t;
  t.text = std::move(text);
  // With no times the animator stays unset, which is the state where word times are worked out
  // from the caption's length. The split and merge tests treat that differently from stored times.
  if (!times.empty()) {
    t.animator = TextAnimator{};
    t.animator->times = std::move(times);
  }
  // The label copies the text, so it has to be set before the content is moved into the clip on
  // the next line.
  c.label = t.text;
  c.content = std::move(t);
  return c;
}

std::vector<Time> us_list(std::initializer_list<std::int64_t> values) {
  std::vector<Time> out;
  for (auto v : values) out.push_back(Time{v});
  return out;
}

const TextContent& text_of(const Clip& c) {
  // A static empty value gives the function something valid to refer to after a failure, since it
  // returns a reference and gtest's ASSERT can't be used here.
  static const TextContent none;
  if (!c.content || !std::holds_alternative<TextContent>(*c.content)) {
    ADD_FAILURE() << "not a text clip";
    return none;
  }
  return std::get<TextContent>(*c.content);
}

// Gives an empty list when there is no animator, so "no stored times" can be checked without
// testing the optional first.
std::vector<Time> times_of(const Clip& c) {
  const TextContent& t = text_of(c);
  return t.animator ? t.animator->times : std::vector<Time>{};
}

struct Split {
  Clip first, second;
};

// A split is recorded as a change to the original, which keeps the first words, followed by the
// added clip with the rest. Tests read the two by position, so that order is part of what they
// check.
Split split_of(const Result& r) {
  if (!r || r->size() != 2 || !std::holds_alternative<ch::ClipChanged>((*r)[0]) ||
      !std::holds_alternative<ch::ClipAdded>((*r)[1])) {
    ADD_FAILURE() << "not a changed and an added clip: " << refusal(r);
    return {};
  }
  return {std::get<ch::ClipChanged>((*r)[0]).after, std::get<ch::ClipAdded>((*r)[1]).clip};
}

TEST(CaptionSplit, Refusals) {
  Project p = project({caption(1, 0, 2, "one"), caption(2, 3, 2, "two words"), title(3, 6, 2),
                       caption(4, 20, 2, "locked words", {}, 1)});
  // Locks lane 1, where caption 4 sits. The other captions are on lane 0 and stay open, so their
  // rows reach the word check.
  lock(p, TrackKind::Captions, 1);
  struct Case {
    const char* name;
    ClipId clip;
    std::uint64_t word;
    std::string refused;
  };
  // `word` is the number of words left in the first part, so it runs from 1 to the count minus 1.
  // A one-word caption has no valid value, and "two words" accepts only 1.
  const Case cases[] = {
      {"one word at 1", cid(1), 1, kSplitWord},
      {"one word at 0", cid(1), 0, kSplitWord},
      {"word 0", cid(2), 0, kSplitWord},
      {"word = count", cid(2), 2, kSplitWord},
      {"huge word", cid(2), std::numeric_limits<std::uint64_t>::max(), kSplitWord},
      {"not a caption", cid(3), 1, "that clip isn't a caption"},
      {"missing", cid(9), 1, "clip " + cid(9).to_string() + " not found"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(run(p, CaptionSplit{c.clip, c.word})), c.refused) << c.name;
  const Result locked = run(p, CaptionSplit{cid(4), 1});
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), CoreError::lane_locked(TrackKind::Captions, 1));
}

TEST(CaptionSplit, SpreadTimesSplitAtTheWord) {
  Clip c = caption(1, 1, 2, "this is a test");
  c.fade_in = secs(0.1);
  c.fade_out = secs(0.2);
  c.transition_in = ClipTransition{};
  const Project p = project({c});
  const Split s = split_of(run(p, CaptionSplit{cid(1), 2}));
  EXPECT_EQ(s.first.id, cid(1));
  EXPECT_EQ(s.first.start, secs(1));
  // The expected times fit words spread evenly over the first 80% of the caption: 2 s * 0.8 / 4
  // words = 0.4 s each, so word 2 begins at 0.8 s. The second part takes the remaining 1.2 s and
  // starts at 1 + 0.8 = 1.8 s.
  EXPECT_EQ(s.first.duration, Time{800000});
  EXPECT_EQ(text_of(s.first).text, "this is");
  EXPECT_EQ(s.first.label, "this is");
  // The outer edges stay with the part that has them: the fade in and the transition in go to the
  // first, the fade out to the second. The new cut between them gets neither.
  EXPECT_EQ(s.first.fade_in, secs(0.1));
  EXPECT_EQ(s.first.fade_out, Time{});
  EXPECT_TRUE(s.first.transition_in);

  EXPECT_NE(s.second.id, cid(1));
  EXPECT_NE(s.second.id, ClipId{});
  EXPECT_EQ(s.second.start, Time{1800000});
  EXPECT_EQ(s.second.duration, Time{1200000});
  EXPECT_EQ(text_of(s.second).text, "a test");
  EXPECT_EQ(s.second.fade_in, Time{});
  EXPECT_EQ(s.second.fade_out, secs(0.2));
  EXPECT_FALSE(s.second.transition_in);
  EXPECT_TRUE(times_of(s.second).empty()) << "spread times stay derived";
  EXPECT_EQ(s.second.lane_index, c.lane_index);
}

TEST(CaptionSplit, StoredTimes) {
  struct Case {
    const char* name;
    std::vector<Time> times;
    std::uint64_t word;
    std::int64_t split;
    std::vector<Time> first, second;
  };
  // A stored time strictly inside the caption is the cut; otherwise the word's even share of the
  // length is used, 2 s * 2 / 3 = 1333333 µs. Later times are then counted from the cut: 2500000 -
  // 1333333 = 1166667. Where that would fall below 0, as for 1000000 - 1500000, it becomes 0.
  const Case cases[] = {
      {"a stored time inside", us_list({0, 300000, 900000, 1500000}), 2, 900000,
       us_list({0, 300000}), us_list({0, 600000})},
      {"a stored time past the end", us_list({0, 300000, 2500000}), 2, 1333333,
       us_list({0, 300000}), us_list({1166667})},
      {"a stored time of 0 falls back", us_list({0, 0, 0}), 1, 666666, us_list({0}),
       us_list({0, 0})},
      {"earlier words clamp at 0", us_list({0, 1500000, 1000000}), 1, 1500000, us_list({0}),
       us_list({0, 0})},
  };
  for (const Case& c : cases) {
    // The text needs as many words as there are stored times, so the four-time row gets four words
    // and the others three.
    const Project p = project(
        {caption(1, 0, 2, std::string(c.times.size() == 4 ? "a b c d" : "a b c"), c.times)});
    const Split s = split_of(run(p, CaptionSplit{cid(1), c.word}));
    EXPECT_EQ(s.first.duration, Time{c.split}) << c.name;
    EXPECT_EQ(s.second.start, Time{c.split}) << c.name;
    EXPECT_EQ(s.second.duration, Time{2000000 - c.split}) << c.name;
    EXPECT_EQ(times_of(s.first), c.first) << c.name;
    EXPECT_EQ(times_of(s.second), c.second) << c.name;
  }
}

TEST(CaptionSplit, SplitPointClampedInsideTheCaption) {
  // 3 µs and two words: the spread split point 1 stays; 2 µs: the only point is 1.
  for (std::int64_t length : {2, 3}) {
    Clip c = caption(1, 0, 1, "a b");
    // The length is set in microseconds after building. At 2 µs the spread point is 2 * 0.8 / 2 =
    // 0.8, which truncates to 0 and is raised to 1; at 3 µs it is 1.2, which gives 1. Both parts
    // thus keep at least 1 µs.
    c.duration = Time{length};
    const Split s = split_of(run(project({c, title(2, 0, 1)}), CaptionSplit{cid(1), 1}));
    EXPECT_EQ(s.first.duration, Time{1}) << length;
    EXPECT_EQ(s.second.start, Time{1}) << length;
    EXPECT_EQ(s.second.duration, Time{length - 1}) << length;
  }
  Clip tiny = caption(1, 0, 1, "a b");
  // A caption of 1 µs has no whole microsecond strictly between its ends, so no cut could leave
  // two parts with a length.
  tiny.duration = Time{1};
  EXPECT_EQ(refusal(run(project({tiny, title(2, 0, 1)}), CaptionSplit{cid(1), 1})),
            "that caption is too short to split");
}

struct Merge {
  Clip merged, removed;
};

// A merge is recorded as a change to the earlier caption, which survives, followed by the removal
// of the one the command named.
Merge merge_of(const Result& r) {
  if (!r || r->size() != 2 || !std::holds_alternative<ch::ClipChanged>((*r)[0]) ||
      !std::holds_alternative<ch::ClipRemoved>((*r)[1])) {
    ADD_FAILURE() << "not a changed and a removed clip: " << refusal(r);
    return {};
  }
  return {std::get<ch::ClipChanged>((*r)[0]).after, std::get<ch::ClipRemoved>((*r)[1]).clip};
}

TEST(CaptionMerge, JoinsToTheLatestEarlierCaption) {
  Clip first = caption(1, 1, 1, "hello there", us_list({0, 500000}));
  first.fade_in = secs(0.1);
  first.fade_out = secs(0.1);
  Clip second = caption(2, 2.5, 1.5, "general kenobi");
  second.fade_out = secs(0.3);
  // Caption 3 also starts before caption 2, but caption 1 starts later and is the nearer one. The
  // title at 2 s starts later still and is passed over because it isn't a caption.
  const Project p = project({first, second, caption(3, 0, 1, "early"), title(4, 2, 1)});
  const Merge m = merge_of(run(p, CaptionMerge{cid(2)}));
  EXPECT_EQ(m.removed, find(p, cid(2)));
  EXPECT_EQ(m.merged.id, cid(1));
  EXPECT_EQ(m.merged.start, secs(1));
  // From the first caption's start at 1 s to the second's end at 2.5 + 1.5 = 4 s, so the gap
  // between them becomes part of the joined caption.
  EXPECT_EQ(m.merged.duration, secs(3));
  EXPECT_EQ(m.merged.fade_in, secs(0.1));
  EXPECT_EQ(m.merged.fade_out, secs(0.3));
  EXPECT_EQ(text_of(m.merged).text, "hello there general kenobi");
  // Stored times on the first: the second's spread times (0, 0.6 s) move by 1.5 s.
  EXPECT_EQ(times_of(m.merged), us_list({0, 500000, 1500000, 2100000}));
}

TEST(CaptionMerge, TimesNearTheLimitHold) {
  Clip late = caption(2, 0, 1, "c d");
  // One microsecond before the largest time, so the clip's end and its shifted second word would
  // both overflow. They stop at the largest value: the spread times 0 and 400000 become kMax - 1
  // and kMax.
  late.start = Time{kMax - 1};
  const Project p = project({caption(1, 0, 1, "a b", us_list({0, 500000})), late});
  const Merge m = merge_of(run(p, CaptionMerge{cid(2)}));
  EXPECT_EQ(m.merged.duration, Time{kMax});
  EXPECT_EQ(times_of(m.merged), us_list({0, 500000, kMax - 1, kMax}));
}

TEST(CaptionMerge, PreviousCaptionChoiceAndRefusals) {
  // Earlier caption ends after the joined one: its end stays.
  const Project longer = project({caption(1, 0, 5, "a b"), caption(2, 1, 1, "c", us_list({0}))});
  EXPECT_EQ(merge_of(run(longer, CaptionMerge{cid(2)})).merged.duration, secs(5));

  // Same start does not count; among equal latest starts the last in list order wins, any lane.
  // The list order is lane 0 (3, 1, 2), then lane 2 (4).
  const Project p = project({caption(1, 2, 1, "same start"), caption(2, 2, 1, "target"),
                             caption(3, 1, 1, "x"), caption(4, 1, 1, "y", {}, 2)});
  // Guards the list order that the next check rests on. Captions 3 and 4 both start at 1 s, so if
  // the fixture sorted clips another way the expected winner would change.
  ASSERT_EQ(p.timeline.clips.back().id, cid(4));
  EXPECT_EQ(merge_of(run(p, CaptionMerge{cid(2)})).merged.id, cid(4));
  EXPECT_EQ(refusal(run(p, CaptionMerge{cid(3)})), "there's no caption before this one");
  EXPECT_EQ(
      refusal(run(project({caption(1, 0, 1, "a"), caption(2, 0, 1, "b")}), CaptionMerge{cid(2)})),
      "there's no caption before this one");

  EXPECT_EQ(refusal(run(p, CaptionMerge{cid(9)})), "clip " + cid(9).to_string() + " not found");
  EXPECT_EQ(refusal(run(project({caption(1, 0, 1, "a"), title(2, 2, 1)}), CaptionMerge{cid(2)})),
            "that clip isn't a caption");

  // The caption named is on an open lane and the earlier one on a locked lane. The merge would
  // change both, so the lock on either is enough to refuse it.
  Project locked = project({caption(1, 0, 1, "a", {}, 1), caption(2, 2, 1, "b")});
  lock(locked, TrackKind::Captions, 1);
  const Result r = run(locked, CaptionMerge{cid(2)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), CoreError::lane_locked(TrackKind::Captions, 1));
}

// ---- through the command envelope ----

TEST(ShortCommands, ReadFromJson) {
  const Project p = two_pieces();
  // The quotes are part of these strings because they are pasted straight into JSON.
  const std::string s1 = "\"" + sid(1).to_string() + "\"";
  const std::string p1 = "\"" + pid(1).to_string() + "\"";
  // Times in JSON are whole microseconds, so 500000 cuts the piece at 0.5 s.
  EXPECT_EQ(changed_pieces(
                call(p, "short_piece_split",
                     R"({"short_id": )" + s1 + R"(, "piece_id": )" + p1 + R"(, "at": 500000})")),
            "1 0..0.5 new 0.5..2 2 4..6");
  // `index` is left out of the JSON, which reads as unset and puts the piece last, as in the
  // direct call.
  EXPECT_EQ(changed_pieces(call(p, "short_piece_add",
                                R"({"short_id": )" + s1 + R"(, "start": 0, "end": 1000000})")),
            "1 0..2 2 4..6 new 0..1");
  EXPECT_EQ(refusal(call(p, "short_add", R"({"pieces": []})")),
            "pieces must list at least one item");
  EXPECT_EQ(made(call(marked({marker(1, MarkerKind::chapter, 0, {}, "All")}), "shorts_from_markers",
                      "{}")),
            std::vector<std::string>{"All 0..10"});
  // Four words over 2 s with no stored times, so the cut falls at 0.8 s as it does in the direct
  // split test.
  EXPECT_EQ(split_of(call(project({caption(1, 0, 2, "a b c d")}), "caption_split",
                          R"({"clip_id": ")" + cid(1).to_string() + R"(", "word": 2})"))
                .first.duration,
            Time{800000});
}

// ---- apply, undo, redo ----

Project rig() {
  // Gives each command in the table something to change: two shorts with pieces to edit, a chapter
  // and a ranged note to make shorts from, one caption with stored times to split, and a later one
  // without them to join to it.
  Project p =
      project({title(1, 0, 10),
               caption(2, 1, 2, "one two three four", us_list({0, 400000, 800000, 1200000})),
               caption(3, 3.5, 1, "five six")});
  Short a = make_short(1, {piece(1, 0, 2), piece(2, 4, 6)}, "A");
  Short b = make_short(2, {piece(3, 5, 7)}, "B");
  p.timeline.shorts = {a, b};
  p.timeline.markers = {marker(1, MarkerKind::chapter, 2, {}, "Part"),
                        marker(2, MarkerKind::note, 7, 9)};
  return p;
}

template <class Args>
std::function<std::vector<qm_core::edit::EditCall>()> step(Args args) {
  // Captures the arguments by value, because the temporaries in the table are gone by the time the
  // function runs. A fresh call is built from them each time it is invoked.
  return [args] { return std::vector{qm_test::round_trip::command(CommandCall(args))}; };
}

const std::vector<qm_test::round_trip::Row>& rows() {
  // Built once on first use and kept for the whole run, so the reference returned stays valid. The
  // lambda is there because `modify` has to be filled in by statements before the list can be
  // written.
  static const std::vector<qm_test::round_trip::Row> r = [] {
    ShortModify modify{sid(1)};
    modify.title = "Renamed";
    modify.headline = ShortHeadline{"Top"};
    return std::vector<qm_test::round_trip::Row>{
        {"short_add", &rig, step(add_of(spans({{8, 10}, {0, 1}})))},
        {"short_modify", &rig, step(modify)},
        {"short_delete", &rig, step(ShortDelete{{sid(2), sid(1)}})},
        {"short_duplicate", &rig, step(ShortDuplicate{sid(2), Aspect::tall()})},
        {"short_piece_add", &rig, step(ShortPieceAdd{sid(2), secs(0), secs(1), 0})},
        {"short_piece_modify", &rig, step(ShortPieceModify{sid(1), pid(1), secs(8), secs(9)})},
        {"short_piece_split", &rig, step(ShortPieceSplit{sid(1), pid(2), secs(5)})},
        {"short_piece_remove", &rig, step(ShortPieceRemove{sid(1), {pid(1)}})},
        {"short_pieces_reorder", &rig, step(ShortPiecesReorder{sid(1), {pid(2), pid(1)}})},
        {"shorts_from_markers", &rig, step(ShortsFromMarkers{})},
        {"caption_split", &rig, step(CaptionSplit{cid(2), 1})},
        {"caption_merge", &rig, step(CaptionMerge{cid(3)})},
    };
  }();
  return r;
}

QM_ROUND_TRIP_ROWS(ShortCommands, rows);

}  // namespace commands_short_test
