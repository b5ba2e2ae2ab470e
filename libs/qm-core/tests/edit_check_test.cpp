// The project checks: the gate after every edit, the full validation report, and the limits of
// a picture layer's skeleton.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/skeleton.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/recovery.hpp"
#include "support/clip_fixtures.hpp"

namespace edit_check_test {

using namespace qm_test::clips;
namespace edit = qm_core::edit;
namespace model = qm_core::model;
namespace rec = qm_core::rec;
using model::project::ValidationReport;
using model::skeleton::Bone;
using model::skeleton::Skeleton;
using qm_core::Range;

// The largest time there is, used to build sums that would overflow if they were added plainly.
constexpr std::int64_t max_us = std::numeric_limits<std::int64_t>::max();

// The clip id as the messages print it.
std::string id(int n) { return cid(n).to_string(); }

Time us(std::int64_t v) { return Time::from_us(v); }

// One screen clip on a 10 s recording.
Project project() {
  // The clip reads source 0 to 5 s at normal speed, which leaves 5 s of media spare, and the
  // timeline ends at 5 s. Cases below count on both. Messages about overlaps call this clip “m1”,
  // after its media.
  Clip c = clip(1, TrackKind::Screen, 0, 5);
  c.media_id = mid(1);
  return qm_test::clips::project({c}, {media(1, MediaKind::video, 10)});
}

// Needs at least one clip, and the reference goes stale once the clip list grows.
Clip& first(Project& p) { return p.timeline.clips.front(); }

// Folds the result into one optional, nothing for a pass and the message for a refusal, so a table
// can hold both kinds of outcome.
std::optional<std::string> problem(const Project& p) {
  const auto r = model::project::check_after_edit(p);
  if (r) return std::nullopt;
  return r.error().message();
}

// The edit gate stops at one problem, so each row spells out the exact message, which also fixes
// the order of the checks where a row breaks several rules.
TEST(CheckAfterEdit, FirstProblemOfTheProject) {
  struct Case {
    const char* name;
    std::function<void(Project&)> edit;
    std::optional<std::string> want;
  };
  // The clip is 5 s long at speed 1, so starting the source at end − 5 makes it stop reading at
  // end. For 10.001 the source starts at 5.001 s.
  const auto source_end = [](double end_s) {
    return [end_s](Project& p) { first(p).source_in = secs(end_s - 5); };
  };
  const auto add = [](Clip c) { return [c](Project& p) { p.timeline.clips.push_back(c); }; };
  // Limits are tested from both sides. A clip may read 1 ms past its media, so 10.001 s passes and
  // 10.0011 s does not. Lanes have no such slack: a start at 4.999999 s against an end at 5 s is
  // already an overlap.
  const std::vector<Case> cases = {
      {"as it is", [](Project&) {}, std::nullopt},
      {"touching clips", add(clip(2, TrackKind::Screen, 5, 1)), std::nullopt},
      {"a microsecond of overlap",
       [](Project& p) { p.timeline.clips.push_back(clip(2, TrackKind::Screen, 4.999999, 1)); },
       "clips “m1” and " + id(2) + " would overlap on the same lane"},
      {"an id twice on two lanes",
       [](Project& p) {
         // Lane 1 keeps the two clips from overlapping, so the repeated id is the one thing left
         // to report.
         Clip again = clip(1, TrackKind::Screen, 0, 1);
         again.lane_index = 1;
         p.timeline.clips.push_back(again);
       },
       "clip id " + id(1) + " is used twice"},
      {"no length", [](Project& p) { first(p).duration = us(0); },
       "clip " + id(1) + " must have a positive length"},
      {"before the start", [](Project& p) { first(p).start = us(-1); },
       "clip " + id(1) + " starts before 0:00"},
      {"wrong track", add(clip(2, TrackKind::Titles, 0, 1, ClipKind::Music)),
       "a Music clip can't go on the Titles track"},
      {"missing media", [](Project& p) { first(p).media_id = mid(9); },
       "media " + mid(9).to_string() + " not found"},
      {"a millisecond past the media", source_end(10.001), std::nullopt},
      {"past the media", source_end(10.0011),
       "clip " + id(1) + " uses more of its media than exists"},
      {"looped past the media",
       [&](Project& p) {
         // A looping clip wraps round, so reading up to 30 s of a 10 s file is allowed.
         source_end(30)(p);
         first(p).looped = true;
       },
       std::nullopt},
      {"plays once past the media",
       [&](Project& p) {
         source_end(30)(p);
         first(p).play_once = true;
       },
       std::nullopt},
      {"looped from before the media",
       [](Project& p) {
         // Looping lifts the limit at the media's end but not the one at its start: a source
         // position before 0 is refused all the same.
         first(p).looped = true;
         first(p).source_in = us(-1);
       },
       "clip " + id(1) + " uses more of its media than exists"},
      {"twice as fast reads twice as far",
       [](Project& p) {
         // 5.0006 s at double speed reads 10.0012 s, which is 1.2 ms past the media and so over
         // the 1 ms allowance. The limit applies to source time, not to the clip's length.
         first(p).speed = 2;
         first(p).duration = secs(5.0006);
       },
       "clip " + id(1) + " uses more of its media than exists"},
      {"a held frame needs its frame only",
       [](Project& p) {
         // A freeze frame reads a single frame, so neither its 60 s length nor starting 0.1 s
         // before the media's end counts against it.
         first(p).kind = ClipKind::FreezeFrame;
         first(p).source_in = secs(9.9);
         first(p).duration = secs(60);
       },
       std::nullopt},
      {"overlapping zooms",
       [](Project& p) {
         // The later block is stored first, so the check can't rely on the stored order to find
         // the shared half second from 2 to 2.5 s.
         model::zoom::ZoomBlock a, b;
         a.range = Range{secs(2), secs(4)};
         b.range = Range{secs(1), secs(2.5)};
         p.timeline.zooms = {a, b};
       },
       "zoom blocks can't overlap"},
      {"touching zooms",
       [](Project& p) {
         // A range's end is exclusive: one block may end at 2 s and the next begin there.
         model::zoom::ZoomBlock a, b;
         a.range = Range{secs(1), secs(2)};
         b.range = Range{secs(2), secs(3)};
         p.timeline.zooms = {a, b};
       },
       std::nullopt},
      {"play area past the end", [](Project& p) { p.timeline.play_area = Range{secs(1), secs(6)}; },
       "the play area must sit within the timeline"},
      {"play area without clips",
       [](Project& p) {
         // Even an empty play area is refused once no clips are left; there is no timeline for it
         // to sit in.
         p.timeline.clips.clear();
         p.timeline.play_area = Range{us(0), us(0)};
       },
       "the play area must sit within the timeline"},
      {"crafted times saturate", [](Project& p) { first(p).speed = 1e30f; },
       "clip " + id(1) + " uses more of its media than exists"},
      {"crafted times past the longest timeline",
       [](Project& p) {
         // Start plus duration goes beyond what 64 bits hold, so the sum has to saturate; wrapped
         // round to a negative end it would look short. The speed breaks the media limit too, and
         // the row expects the timeline's length to be reported first.
         first(p).start = us(max_us - 10);
         first(p).duration = us(max_us);
         first(p).speed = 1e30f;
       },
       "clip “m1” ends past 24 hours, the longest a timeline may run"},
  };
  for (const Case& c : cases) {
    Project p = project();
    c.edit(p);
    EXPECT_EQ(problem(p), c.want) << c.name;
  }
}

// The project's timeline is 5 s long, so that is the bound the pieces are held to.
TEST(CheckAfterEdit, ShortsNeedPiecesWithinTheTimeline) {
  using model::shorts::ShortPiece;
  const auto piece = [](double a, double b) { return ShortPiece{{}, Range{secs(a), secs(b)}}; };
  struct Case {
    const char* name;
    std::vector<ShortPiece> pieces;
    std::optional<std::string> want;
  };
  // Each limit has a row just beyond it: 33 pieces against 32, a piece of 199,999 µs against 0.2
  // s, and 0.5 s + 0.499999 s against the 1 s total. The two rows that land exactly on a limit
  // pass, so the limits are inclusive.
  const std::vector<Case> cases = {
      {"no piece", {}, "a short needs at least one piece"},
      {"thirty-three pieces", std::vector(33, piece(0, 1)), "a short takes at most 32 pieces"},
      {"past the end", {piece(4, 5.5)}, "a piece must sit within the timeline"},
      {"too short a piece", {piece(0, 1), piece(2, 2.199999)}, "a piece must be at least 0.2 s"},
      {"exactly 0.2 s and enough in all", {piece(0, 0.2), piece(1, 2)}, std::nullopt},
      {"exactly 1 s in all", {piece(0, 0.5), piece(2, 2.5)}, std::nullopt},
      {"a microsecond under 1 s in all",
       {piece(0, 0.5), piece(2, 2.499999)},
       "a short must be at least 1 s"},
  };
  for (const Case& c : cases) {
    Project p = project();
    model::shorts::Short s;
    s.pieces = c.pieces;
    p.timeline.shorts = {s};
    EXPECT_EQ(problem(p), c.want) << c.name;
  }
}

// An overlap names the two clips as the timeline shows them: a label, else the text, else the
// media file's name (48 characters at most); two of one name, and clips with none, by id.
TEST(CheckAfterEdit, AnOverlapNamesTheClipsAsThePersonKnowsThem) {
  // Each of these returns a function that gives a clip one kind of name, so a row can combine any
  // two of them.
  const auto labelled = [](std::string label) { return [label](Clip& c) { c.label = label; }; };
  const auto text = [](std::string words) {
    return [words](Clip& c) {
      model::clip::TextContent t;
      t.text = words;
      c.content = model::clip::ClipContent{t};
    };
  };
  const auto footage = [](int n) { return [n](Clip& c) { c.media_id = mid(n); }; };
  const auto none = [](Clip&) {};
  struct Case {
    const char* name;
    std::function<void(Clip&)> first, second;
    std::string want;
    bool footage = false;  // screen clips of media; else titles
  };
  // In the blank label row the first clip has neither a usable label nor text, so its id is shown,
  // while the text has its line break and runs of spaces folded to single spaces. Of 60 letters 48
  // are kept, followed by an ellipsis. Two clips both called “Title” get their ids added, even
  // though one name is a label and the other a text.
  const std::vector<Case> cases = {
      {"labels", labelled("Intro"), labelled("Logo"), "“Intro” and “Logo”"},
      {"a blank label gives way to the text", labelled("  "), text("  Big\n launch   day "),
       id(1) + " and “Big launch day”"},
      {"a long text is cut", text(std::string(60, 'a')), labelled("Logo"),
       "“" + std::string(48, 'a') + "…” and “Logo”"},
      {"media files by name", footage(7), footage(8), "“take 2.mp4” and “m8”", true},
      {"two of one name", labelled("Title"), text("Title"),
       "“Title” (" + id(1) + ") and “Title” (" + id(2) + ")"},
      {"nameless clips by id", none, none, id(1) + " and " + id(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto track = c.footage ? TrackKind::Screen : TrackKind::Titles;
    const auto kind = c.footage ? ClipKind::ScreenVideo : ClipKind::Title;
    // The clips run 0–5 s and 4–6 s on one lane, so each row fails the same way and just the names
    // differ.
    Clip a = clip(1, track, 0, 5, kind);
    Clip b = clip(2, track, 4, 2, kind);
    c.first(a);
    c.second(b);
    MediaRef take = media(7, MediaKind::video, 10);
    // The message must show the last part of the path, without the folders.
    take.path = "/home/someone/clips/take 2.mp4";
    const Project p = qm_test::clips::project({a, b}, {take, media(8, MediaKind::video, 10)});
    EXPECT_EQ(problem(p), "clips " + c.want + " would overlap on the same lane");
  }
}

TEST(CheckAfterEdit, LanesAreVisitedInLaneOrder) {
  // Overlaps on two lanes; the list order does not decide which is reported.
  Project p = project();
  // The titles are stored first, yet the screen lane's overlap is the one expected. These clips
  // have no media and no label, so they are named by id.
  p.timeline.clips = {clip(5, TrackKind::Titles, 0, 2, ClipKind::Title),
                      clip(6, TrackKind::Titles, 1, 2, ClipKind::Title),
                      clip(7, TrackKind::Screen, 0, 2), clip(8, TrackKind::Screen, 1, 2)};
  const std::string want = "clips " + id(7) + " and " + id(8) + " would overlap on the same lane";
  EXPECT_EQ(problem(p), want);
  // Reversing the list swaps the lanes and also the clips within each. The message still has clip
  // 7 ahead of clip 8, so neither order comes from storage.
  std::reverse(p.timeline.clips.begin(), p.timeline.clips.end());
  EXPECT_EQ(problem(p), want);
}

// Unlike the gate after an edit, validate gathers all it finds. The project is broken in several
// ways at once to show that one finding does not hide the next.
TEST(Validate, CollectsSortedErrorsAndWarnings) {
  Project p = project();
  Clip a = clip(2, TrackKind::Titles, 0, 2, ClipKind::Title);
  // Both keys lie outside the 2 s clip, one before it and one after, but the clip is reported
  // once.
  a.keyframes = {model::animation::Keyframe{}, model::animation::Keyframe{}};
  a.keyframes[0].time = secs(-1);
  a.keyframes[1].time = secs(3);
  Clip b = clip(3, TrackKind::Titles, 1, 2, ClipKind::Title);
  b.parent = cid(9);
  p.timeline.clips.push_back(a);
  p.timeline.clips.push_back(b);
  p.media.push_back(p.media.front());
  using model::timeline::LaneKey;
  // One lane is listed twice and one has no clips. Both are warnings, so they don't make a project
  // invalid.
  p.timeline.stack = {LaneKey{TrackKind::Screen, 0}, LaneKey{TrackKind::Screen, 0},
                      LaneKey{TrackKind::Images, 2}};
  // The last picture ends at 5.0 s, so the music runs 0.6 s on its own.
  Clip music = clip(4, TrackKind::Music, 0, 5.6, ClipKind::Music);
  p.timeline.clips.push_back(music);

  const ValidationReport r = model::project::validate(p);
  EXPECT_FALSE(r.valid);
  // The errors come sorted as text, not in the order in which the faults were added above.
  EXPECT_EQ(r.errors, (std::vector<std::string>{
                          "clip " + id(2) + " has a keyframe outside its duration",
                          "clip " + id(3) + " references missing parent " + id(9),
                          "clips " + id(2) + " and " + id(3) + " overlap on the same lane",
                          "media id " + mid(1).to_string() + " is used twice",
                      }));
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{
                "audio extends 0.6s past the last visual clip (5.6s vs 5.0s) — trim audio or "
                "extend visuals to avoid a black tail",
                "duplicate stack lane LaneKey { track: Screen, lane_index: 0 }",
                "stack lane LaneKey { track: Images, lane_index: 2 } has no clips",
            }));
  // Pins the field names and their order in the written report, with valid ahead of errors.
  const std::string text = rec::to_text(r);
  EXPECT_TRUE(text.starts_with("{\"valid\":false,\"errors\":[\"clip ")) << text;

  // The music was added last, so back() is that clip. With 0.4 s of tail its warning goes and the
  // two about the stack remain.
  p.timeline.clips.back().duration = secs(5.4);
  EXPECT_EQ(model::project::validate(p).warnings.size(), 2u) << "0.4 s of audio tail is fine";
  EXPECT_TRUE(model::project::validate(project()).valid);
}

// Takes the project through text and back first, to show that reading accepts such parents and
// that validate is where they come to light. Following them without a guard would not end.
TEST(Validate, ParentCyclesReadFromAFileAreReportedNotFollowed) {
  Project p = project();
  Clip a = clip(2, TrackKind::Titles, 0, 1, ClipKind::Title);
  Clip b = clip(3, TrackKind::Titles, 2, 1, ClipKind::Title);
  Clip c = clip(4, TrackKind::Shapes, 0, 1, ClipKind::Shape);
  // Clips 2 and 3 point at each other. Their times and lanes are kept apart so no overlap joins
  // the expected errors.
  a.parent = cid(3);
  b.parent = cid(2);
  c.parent = cid(4);  // its own parent
  p.timeline.clips.insert(p.timeline.clips.end(), {a, b, c});
  const auto read = rec::from_text<Project>(rec::to_text(p));
  ASSERT_TRUE(read) << read.error().message;

  const ValidationReport r = model::project::validate(*read);
  EXPECT_EQ(r.errors, (std::vector<std::string>{"clip " + id(2) + " has a parenting cycle",
                                                "clip " + id(3) + " has a parenting cycle",
                                                "clip " + id(4) + " has a parenting cycle"}));
  // Repair has to refuse as well, with the first of the cycle errors, and leave the project it was
  // given exactly as it was.
  Project copy = *read;
  const auto repaired = qm_core::recovery::repair_lanes(copy, true);
  ASSERT_FALSE(repaired);
  EXPECT_EQ(repaired.error().message(),
            "Cannot safely repair: clip " + id(2) + " has a parenting cycle");
  EXPECT_EQ(copy, *read);
}

// A chain of parents as deep as a file makes it, stored in no order, with a branch joining it
// half way: each chain is walked once, and where the main chain's top leads says what every
// clip on it, and on the branch, reports; a clip below more parents than a layer moves with is
// told as well, unless its chain is a cycle.
TEST(Validate, ParentChainsOfAnyDepthReportWhereTheyEnd) {
  // Walking from each of the 20,000 clips to the top separately would take about 200 million
  // steps, which is why a chain must not be walked again for each clip on it.
  constexpr int depth = 20000;
  constexpr int branch = 300;
  // Writes k into the last three bytes, highest first, giving each clip its own id and letting the
  // ids sort in the order of k.
  const auto nth = [](int k) {
    ClipId id = cid(0);
    id.uuid.bytes[12] = 0x5A;  // apart from the project's own clip
    id.uuid.bytes[13] = static_cast<std::uint8_t>(k >> 16);
    id.uuid.bytes[14] = static_cast<std::uint8_t>(k >> 8);
    id.uuid.bytes[15] = static_cast<std::uint8_t>(k);
    return id;
  };
  // Clip k (from 1) moves with clip k - 1; the branch's first moves with the chain's middle.
  std::vector<Clip> chain;
  std::vector<int> above;  // the clips over each while the top has no parent
  for (int k = 1; k <= depth + branch; ++k) {
    // Clip k starts at k seconds and lasts 1 s, so the clips share a lane and touch without
    // overlapping. All of them end within six hours.
    Clip c = clip(0, TrackKind::Titles, static_cast<double>(k), 1, ClipKind::Title);
    c.id = nth(k);
    // The branch's first clip, 20001, hangs from clip 10000; the others hang from the clip before
    // them.
    if (k > 1) c.parent = nth(k == depth + 1 ? depth / 2 : k - 1);
    chain.push_back(std::move(c));
    // Clip 20001 has clips 1 to 10000 over it: 10000 + 20001 − 20000 − 1 = 10000.
    above.push_back(k <= depth ? k - 1 : depth / 2 + k - depth - 1);
  }
  // Must be built before the shuffle, while above[i] still belongs to chain[i]. Clip 33 has 32
  // parents and passes; clip 34 is the first reported.
  const auto too_deep = [&] {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < chain.size(); ++i)
      if (above[i] > 32)
        all.push_back("clip " + chain[i].id.to_string() +
                      " has more than 32 parents above it; a layer moves with at most 32");
    return all;
  }();
  // A fixed seed, so a failing order comes back on the next run.
  std::shuffle(chain.begin(), chain.end(), std::mt19937(94));
  // One past the last number given out, so no clip carries this id.
  const ClipId missing = nth(depth + branch + 1);
  // With nth(10) as the top's parent, clips 1 to 10 form the cycle and the rest merely lead into
  // it; with nth(depth) the whole main chain is the cycle and just the branch leads in. Every clip
  // reports the cycle either way.
  const struct {
    const char* name;
    std::optional<ClipId> top_parent;
    std::string each_clip;  // what every clip of the chain reports, if anything
    bool deep;              // whether the clips too far down report so
  } cases[] = {
      {"up to a clip without a parent", std::nullopt, "", true},
      {"up to a missing parent", missing, " references missing parent " + missing.to_string(),
       true},
      {"round into a cycle of its first ten", nth(10), " has a parenting cycle", false},
      {"round to itself", nth(depth), " has a parenting cycle", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = project();
    p.timeline.clips.insert(p.timeline.clips.end(), chain.begin(), chain.end());
    // After the shuffle the top may be anywhere, so it is found by its id.
    for (Clip& top : p.timeline.clips)
      if (top.id == nth(1)) top.parent = c.top_parent;
    // Where the parent is missing, a clip that is too deep reports twice, once for its depth and
    // once for where the chain ends. Under a cycle a depth has no meaning, so that message is left
    // out.
    std::vector<std::string> want = c.deep ? too_deep : std::vector<std::string>{};
    if (!c.each_clip.empty())
      for (const Clip& one : chain) want.push_back("clip " + one.id.to_string() + c.each_clip);
    // The list was collected in shuffled order, while the report is sorted.
    std::sort(want.begin(), want.end());
    const ValidationReport r = model::project::validate(p);
    EXPECT_EQ(r.errors, want);
    EXPECT_FALSE(r.valid);
  }
}

// A chain as long as linking allows reports nothing; one parent more reports the clip at the
// bottom, whose placement would not follow the top.
TEST(Validate, AChainOfParentsIsBoundWhereLinkingStops) {
  // Two counts on each side of the change: 31 and 32 pass, 33 reports one clip and 34 reports two.
  for (const int parents : {31, 32, 33, 34}) {
    SCOPED_TRACE(std::to_string(parents) + " parents above the bottom clip");
    Project p = project();
    for (int k = 0; k <= parents; ++k) {
      // Numbering from 10 keeps these ids clear of the project's own clip 1.
      Clip c = clip(10 + k, TrackKind::Titles, static_cast<double>(k), 1, ClipKind::Title);
      if (k > 0) c.parent = cid(10 + k - 1);
      p.timeline.clips.push_back(std::move(c));
    }
    std::vector<std::string> want;
    // k is also the number of parents above clip 10 + k, so the first clip reported is 43. With 31
    // or 32 parents the loop doesn't run and the report must be empty.
    for (int k = 33; k <= parents; ++k)
      want.push_back("clip " + id(10 + k) +
                     " has more than 32 parents above it; a layer moves with at most 32");
    std::sort(want.begin(), want.end());
    const ValidationReport r = model::project::validate(p);
    EXPECT_EQ(r.errors, want);
    EXPECT_EQ(r.valid, want.empty());
  }
}

TEST(Validate, EveryApplyEndsWithTheCheck) {
  edit::Document doc(project());
  const Project start = doc.project();
  // The change list itself builds without error; the fault shows only in the project it leads to,
  // where 4–6 s runs into the clip at 0–5 s. It is therefore the check at the end of apply that
  // refuses it.
  const auto overlap = edit::EditCall{"Add", [](const Project&) {
                                        edit::ChangeList l;
                                        edit::push_clip_added(l, clip(2, TrackKind::Screen, 4, 2));
                                        return std::expected<edit::ChangeList, CoreError>(l);
                                      }};
  const auto r = doc.apply(overlap);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "clips “m1” and " + id(2) + " would overlap on the same lane");
  // A refused edit must leave no trace: the project equals its earlier copy and there is nothing
  // to undo.
  EXPECT_EQ(doc.project(), start);
  EXPECT_TRUE(doc.undo_steps().empty());
}

// ---- skeletons ----

Bone bone(std::string name, float fx, float fy, float tx, float ty,
          std::optional<std::uint16_t> parent = std::nullopt) {
  Bone b;
  b.name = std::move(name);
  b.from = {fx, fy};
  b.to = {tx, ty};
  b.parent = parent;
  return b;
}

// A straight two-bone arm along y = 0.5, each bone 0.3 long. The lower bone starts where the upper
// ends and has it as parent, as the IK test needs.
Skeleton arm() {
  Skeleton s;
  s.aspect = 1;
  s.bones = {bone("upper", 0.2f, 0.5f, 0.5f, 0.5f), bone("lower", 0.5f, 0.5f, 0.8f, 0.5f, 0)};
  return s;
}

// The clip's length counts because the keys must fit the span it plays; the rows below assume the
// default 5 s.
std::optional<std::string> skeleton_problem(const Skeleton& s, Time clip_duration = secs(5)) {
  const auto r = model::skeleton::check(s, clip_duration);
  if (r) return std::nullopt;
  return r.error().message();
}

TEST(SkeletonCheck, LimitsInOrder) {
  using model::skeleton::BoneKeyframe;
  struct Case {
    const char* name;
    std::function<void(Skeleton&)> edit;
    std::optional<std::string> want;
  };
  const char* span =
      "Bone keys must be finite, sorted, unique and inside the source animation span";
  // Replaces the first bone's keys with a single one at the given second, which isolates the span
  // limit.
  const auto key_at = [](double s) {
    return [s](Skeleton& k) { k.bones[0].keys = {BoneKeyframe{secs(s), 10, {}}}; };
  };
  // A week is 604,800 s, so the first refused offset is one microsecond more. In the last rows the
  // offset moves the span: with +2 s a 5 s clip accepts a key at 7 s, with −2 s one at −2 s, but a
  // negative offset does not stretch the far end, so 5.1 s is refused.
  const std::vector<Case> cases = {
      {"as it is", [](Skeleton&) {}, std::nullopt},
      {"a week and a microsecond", [](Skeleton& s) { s.time_offset = us(604'800'000'001); },
       "Skeleton animation span exceeds one week"},
      {"no bones", [](Skeleton& s) { s.bones.clear(); },
       "Skeleton needs 1–64 bones and aspect 0.01–100"},
      {"NaN aspect", [](Skeleton& s) { s.aspect = std::nanf(""); },
       "Skeleton needs 1–64 bones and aspect 0.01–100"},
      {"own parent", [](Skeleton& s) { s.bones[1].parent = 1; },
       "Invalid bone parent, name or angle"},
      {"angle over 36000", [](Skeleton& s) { s.bones[0].angle = 36'001; },
       "Invalid bone parent, name or angle"},
      {"joint outside", [](Skeleton& s) { s.bones[0].from[0] = 1.1f; },
       "Rest joints must be 0–1 and bones must have positive length"},
      {"no length", [](Skeleton& s) { s.bones[0].to = s.bones[0].from; },
       "Rest joints must be 0–1 and bones must have positive length"},
      {"key at the end of the span", key_at(5), std::nullopt},
      {"key a microsecond later",
       [](Skeleton& s) { s.bones[0].keys = {BoneKeyframe{us(5'000'001), 0, {}}}; }, span},
      {"keys out of order",
       [](Skeleton& s) {
         s.bones[0].keys = {BoneKeyframe{secs(2), 0, {}}, BoneKeyframe{secs(1), 0, {}}};
       },
       span},
      {"offset 2 s reaches 7 s",
       [&](Skeleton& s) {
         s.time_offset = secs(2);
         key_at(7)(s);
       },
       std::nullopt},
      {"offset -2 s starts at -2 s",
       [&](Skeleton& s) {
         s.time_offset = secs(-2);
         key_at(-2)(s);
       },
       std::nullopt},
      {"offset -2 s ends at 5 s",
       [&](Skeleton& s) {
         s.time_offset = secs(-2);
         key_at(5.1)(s);
       },
       span},
  };
  for (const Case& c : cases) {
    Skeleton s = arm();
    c.edit(s);
    EXPECT_EQ(skeleton_problem(s), c.want) << c.name;
  }
}

TEST(SkeletonCheck, MeshLimits) {
  Skeleton s = arm();
  ASSERT_TRUE(model::skeleton::bind_grid(s, 2, 2));
  EXPECT_EQ(skeleton_problem(s), std::nullopt);
  // Stays valid through the test because just the triangle list is resized afterwards.
  auto& v = s.mesh->vertices[0];
  // The weights add up to 1.0005, close enough to 1 to pass; the 1.002 tried next is not.
  v.weights = {0.5f, 0.5f, 0.0005f, 0};
  EXPECT_EQ(skeleton_problem(s), std::nullopt);
  v.weights = {0.5f, 0.5f, 0.002f, 0};
  EXPECT_EQ(skeleton_problem(s), "Mesh UVs, bone indices or normalized weights are invalid");
  // Restores a sum of 1, since the weight error would otherwise be reported in place of the
  // triangle one.
  v.weights = {1, 0, 0, 0};
  // A 2 by 2 grid has 9 vertices, so 99 points at none of them.
  s.mesh->triangles.back() = 99;
  EXPECT_EQ(skeleton_problem(s), "Mesh triangle index outside vertices");
  // Takes the bad index away but leaves 23 entries, which no longer divide into triangles of
  // three.
  s.mesh->triangles.pop_back();
  EXPECT_EQ(skeleton_problem(s), "Mesh exceeds topology limits");
}

TEST(SkeletonCheck, OnlyAStillImageMayCarryOne) {
  Project p = project();
  first(p).skeleton = arm();
  EXPECT_EQ(problem(p), "Native skeleton requires a still-image overlay");
  model::media::MediaRef still;
  still.id = mid(2);
  still.kind = model::media::MediaKind::image;
  p.media.push_back(still);
  Clip& c = first(p);
  // Kind, track and media change together: a clip kind has to suit its track, and the rig needs a
  // still image behind it.
  c.kind = ClipKind::Image;
  c.track = TrackKind::Images;
  c.media_id = mid(2);
  EXPECT_EQ(problem(p), std::nullopt);
  c.skeleton->bones[1].parent = 1;
  EXPECT_EQ(problem(p), "Invalid bone parent, name or angle") << "the rig's own limits first";
}

TEST(SkeletonPose, KeysHoldAtTheEndsAndChildrenFollow) {
  using model::skeleton::BoneKeyframe;
  Skeleton s = arm();
  // The first key holds before 1 s and the last after 2 s, so the times 0 and 3 s read 90° and
  // 180° without any interpolation.
  s.bones[0].keys = {BoneKeyframe{secs(1), 90, {}}, BoneKeyframe{secs(2), 180, {}}};
  const auto before = model::skeleton::pose(s, secs(0));
  const auto after = model::skeleton::pose(s, secs(3));
  ASSERT_EQ(before.size(), 2u);
  // 90° about (0.2, 0.5): the elbow (0.5, 0.5) goes to (0.2, 0.8).
  const auto& m = before[0];
  // A pose is an affine matrix: x' = a·x + c·y + e and y' = b·x + d·y + f. Both lines put the rest
  // position of the elbow through it.
  EXPECT_NEAR(m.a * 0.5f + m.c * 0.5f + m.e, 0.2f, 1e-5);
  EXPECT_NEAR(m.b * 0.5f + m.d * 0.5f + m.f, 0.8f, 1e-5);
  // 180° after the last key; the child's start joint follows its parent.
  const auto& c = after[1];
  // Half a turn about (0.2, 0.5) takes (0.5, 0.5) to (−0.1, 0.5). The lower bone has no keys, so
  // this comes entirely from its parent.
  EXPECT_NEAR(c.a * 0.5f + c.c * 0.5f + c.e, -0.1f, 1e-5);
  EXPECT_NEAR(c.b * 0.5f + c.d * 0.5f + c.f, 0.5f, 1e-5);
  EXPECT_TRUE(model::skeleton::pose(Skeleton{}, secs(0)).empty());
}

TEST(SkeletonIk, ReachesOrStraightensAndRefusesBadChains) {
  const Skeleton s = arm();
  // The target is 1.0 away from the shoulder at (0.2, 0.5) and the arm reaches 0.6, so it can just
  // point there: the parent turns −90° and the lower bone stays in line at 0°. Up is negative
  // because y grows downwards.
  const auto far = model::skeleton::solve_ik(s, 1, 0.2f, -0.5f, secs(0), 1);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->parent, 0);
  EXPECT_EQ(far->end, 1);
  EXPECT_NEAR(far->parent_angle, -90.0f, 1e-3) << "straight up, out of reach";
  EXPECT_NEAR(far->end_angle, 0.0f, 1e-3);
  // The arm has bones 0 and 1, so 2 names none. Bone 0 exists but has no parent to make up a pair.
  EXPECT_EQ(model::skeleton::solve_ik(s, 2, 0, 0, secs(0), 1).error().message(), "No IK end bone");
  EXPECT_EQ(model::skeleton::solve_ik(s, 0, 0, 0, secs(0), 1).error().message(),
            "IK needs a two-bone chain");
  EXPECT_EQ(model::skeleton::solve_ik(s, 1, 101, 0, secs(0), 1).error().message(),
            "IK target must be finite local coordinates");
  Skeleton apart = s;
  // Moves the lower bone's start 0.1 away from the upper one's end; the solver needs one common
  // elbow.
  apart.bones[1].from = {0.6f, 0.5f};
  EXPECT_EQ(model::skeleton::solve_ik(apart, 1, 0, 0, secs(0), 1).error().message(),
            "IK bones must share a rest joint");
}

TEST(SkeletonBind, GridWeightsAndRefusals) {
  Skeleton one;
  one.aspect = 1;
  one.bones = {bone("only", 0.1f, 0.1f, 0.9f, 0.9f)};
  // 3 columns and 2 rows of cells give 4 · 3 = 12 vertices, and 6 cells of two triangles give 36
  // indices.
  ASSERT_TRUE(model::skeleton::bind_grid(one, 3, 2));
  ASSERT_EQ(one.mesh->vertices.size(), 12u);
  EXPECT_EQ(one.mesh->triangles.size(), 36u);
  for (const auto& v : one.mesh->vertices) {
    // With one bone to follow, all the weight goes into the first slot. The unused slots hold bone
    // 0 with weight 0, so their indices still point at a real bone.
    EXPECT_EQ(v.bones, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(v.weights, (std::array<float, 4>{1, 0, 0, 0}));
  }
  // Vertices run row by row, four to a row, so the first cell has corners 0, 1, 4 and 5. Its two
  // triangles share the edge from 1 to 4.
  EXPECT_EQ(
      (std::vector<std::uint32_t>(one.mesh->triangles.begin(), one.mesh->triangles.begin() + 6)),
      (std::vector<std::uint32_t>{0, 1, 4, 4, 1, 5}));
  EXPECT_EQ(model::skeleton::bind_grid(one, 1, 2).error().message(),
            "Mesh rows/columns must be 2–32; create bones first");
  // The grid size is fine here; what is refused is a skeleton without bones, which leaves the
  // vertices nothing to follow.
  Skeleton none;
  EXPECT_FALSE(model::skeleton::bind_grid(none, 2, 2));
}

}  // namespace edit_check_test
