// The edit document answers two questions of every new clip without walking the timeline: the
// lane a new clip goes on (lanes searched by time while the clips pass the check and stand in the
// written order) and whether an id is now used twice (ids counted as the lists are written).
// Along seeded runs of commands, lists that reuse ids, undo, redo and copies of the document,
// both answers must be what a walk of every clip answers, and a refusal must be the whole
// check's, in its words.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_duplicate.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_split.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "support/clip_fixtures.hpp"

namespace document_lane_and_id_index_test {

namespace ch = qm_core::edit::change;
namespace cc = qm_core::commands::clip;
using namespace qm_test::clips;
using qm_core::Range;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::edit::EditCall;
using qm_core::model::project::check_after_edit;
using qm_core::model::timeline::Timeline;

std::string told(const std::expected<void, CoreError>& r) {
  return r ? std::string("passes") : r.error().message();
}

// Ids beyond the fixtures' 256.
ClipId nth_id(std::uint32_t n) {
  ClipId id{};
  id.uuid.bytes[0] = 0xD0;
  for (int b = 0; b < 4; ++b) id.uuid.bytes[15 - b] = static_cast<std::uint8_t>(n >> (8 * b));
  return id;
}

// `count` clips over four tracks: titles on lanes 0 to 3, overlapping across lanes, with gaps;
// shapes and captions beside them; every tenth title on a lane of its own far up.
std::vector<Clip> row(std::size_t count) {
  std::vector<Clip> clips;
  for (std::size_t i = 0; i < count; ++i) {
    const double start = 0.7 * static_cast<double>(i / 4);
    const auto lane = static_cast<std::uint16_t>(i % 10 == 9 ? 40 : i % 4);
    Clip c = i % 7 == 3 ? clip(0, TrackKind::Shapes, start, 0.5, ClipKind::Shape, lane)
             : i % 7 == 5
                 ? clip(0, TrackKind::Captions, start, 0.6, ClipKind::Caption, lane)
                 : clip(0, TrackKind::Titles, start + 0.1 * lane, 0.5, ClipKind::Title, lane);
    c.id = nth_id(static_cast<std::uint32_t>(i + 1));
    clips.push_back(std::move(c));
  }
  return clips;
}

const TrackKind probed_tracks[] = {TrackKind::Titles, TrackKind::Shapes, TrackKind::Captions,
                                   TrackKind::Images, TrackKind::Music};

// What a list does to the timeline, ids aside (commands make random ones): each entry's kind and
// the place it leaves a clip at.
std::string shape_of(const std::expected<ChangeList, CoreError>& r) {
  if (!r) return "refused: " + r.error().message();
  std::string s;
  const auto place = [&](const char* what, const Clip& c) {
    s += std::string(what) + " " + std::string(qm_core::model::clip::display_name(c.track)) + "/" +
         std::to_string(c.lane_index) + " " + std::to_string(c.start.us) + "+" +
         std::to_string(c.duration.us) + "; ";
  };
  for (const Change& c : *r) {
    if (const auto* a = std::get_if<ch::ClipAdded>(&c)) place("add", a->clip);
    if (const auto* x = std::get_if<ch::ClipRemoved>(&c)) place("remove", x->clip);
    if (const auto* m = std::get_if<ch::ClipChanged>(&c)) place("change", m->after);
  }
  return s;
}

// How many ids more than one clip has, walked.
std::size_t repeated_ids(const Project& p) {
  std::map<ClipId, int> seen;
  std::size_t repeated = 0;
  for (const Clip& c : p.timeline.clips)
    if (++seen[c.id] == 2) ++repeated;
  return repeated;
}

struct IndexRun {
  const char* what;
  unsigned seed;
  std::size_t clips;
  int steps;
  bool in_order;  // the project comes in with its clips in the written order
  bool locked;    // titles lane 2 is locked
};

class Steps {
 public:
  explicit Steps(unsigned seed) : rng_(seed) {}

  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  Time at(const Project& p) {
    const std::int64_t end = std::max<std::int64_t>(p.timeline.duration().us, 4'000'000);
    return Time::from_us(static_cast<std::int64_t>(pick(static_cast<std::size_t>(end / 50'000))) *
                         50'000);
  }
  Time length() { return Time::from_us(static_cast<std::int64_t>(1 + pick(30)) * 100'000); }
  const Clip& any(const Project& p) { return p.timeline.clips[pick(p.timeline.clips.size())]; }

  // A command, or a list that brings in clips with ids already used, as a list made from a
  // project.
  std::function<Result(const Project&)> next(const Project& p, std::string& kind) {
    const auto command = [](CommandCall call) {
      return [call = std::move(call)](const Project& on) { return call.apply(on); };
    };
    const auto fixed = [](ChangeList l) {
      return [l = std::move(l)](const Project&) -> Result { return l; };
    };
    const bool empty = p.timeline.clips.empty();
    switch (empty ? 0 : pick(9)) {
      case 0:
      case 1: {
        kind = "add a text";
        cc::clip_add_content::ClipAddText a;
        a.text = "T";
        a.start = at(p);
        a.duration = length();
        a.caption = pick(5) == 0;
        return command(a);
      }
      case 2: {
        kind = "move";
        cc::clip_move::ClipMove m;
        m.clip_ids = {any(p).id};
        if (pick(2))
          m.to = at(p);
        else
          m.delta = Time::from_us(static_cast<std::int64_t>(pick(40)) * 100'000 - 2'000'000);
        if (pick(3) == 0) m.lane_index = static_cast<std::uint16_t>(pick(5));
        return command(m);
      }
      case 3: {
        kind = "delete";
        return command(cc::clip_delete::ClipDelete{{any(p).id}});
      }
      case 4: {
        kind = "split";
        const Clip& c = any(p);
        cc::clip_split::ClipSplit s;
        s.clip_id = c.id;
        s.at = Time::from_us(c.start.us + c.duration.us / 2);
        return command(s);
      }
      case 5: {
        kind = "duplicate";
        cc::clip_duplicate::ClipDuplicate d;
        d.clip_ids = {any(p).id};
        if (pick(2)) d.at = at(p);
        return command(d);
      }
      case 6: {
        // Far up on a lane of its own, so the id is the only thing wrong.
        kind = "an id used again";
        Clip c = clip(0, TrackKind::Titles, 1.0, 0.5, ClipKind::Title, 900);
        c.id = any(p).id;
        ChangeList l;
        qm_core::edit::push_clip_added(l, c);
        return fixed(std::move(l));
      }
      case 7: {
        // The clip that had the id goes, and two come in with it.
        kind = "two in with the id of one gone";
        const Clip& gone = any(p);
        ChangeList l;
        for (std::uint16_t lane : {901, 902}) {
          Clip c = clip(0, TrackKind::Titles, 1.0, 0.5, ClipKind::Title, lane);
          c.id = gone.id;
          qm_core::edit::push_clip_added(l, c);
        }
        qm_core::edit::push_clip_removed(l, gone);
        return fixed(std::move(l));
      }
      default: {
        kind = "a clip in and one out";
        Clip c = clip(0, TrackKind::Titles, 0.0, 0.5, ClipKind::Title,
                      static_cast<std::uint16_t>(pick(6)));
        c.start = at(p);
        c.id = nth_id(static_cast<std::uint32_t>(1'000'000 + pick(1'000'000)));
        ChangeList l;
        qm_core::edit::push_clip_added(l, c);
        qm_core::edit::push_clip_removed(l, any(p));
        return fixed(std::move(l));
      }
    }
  }

 private:
  std::mt19937 rng_;
};

TEST(LaneAndIdIndex, AnswerWhatAWalkOfEveryClipAnswers) {
  const IndexRun runs[] = {
      {"a new project", 1, 0, 500, true, false},
      {"a few clips", 2, 30, 500, true, true},
      {"hundreds of clips", 3, 400, 300, true, false},
      {"thousands of clips", 4, 3000, 80, true, true},
      {"clips out of order as they came in", 5, 200, 300, false, false},
      {"clips out of order, a lane locked", 6, 60, 400, false, true},
  };
  for (const IndexRun& run : runs) {
    SCOPED_TRACE(run.what);
    Project base = qm_core::model::project::new_project("Index");
    base.timeline.clips = row(run.clips);
    if (run.in_order)
      ASSERT_TRUE(qm_core::edit::patch::apply({}, base));
    else
      std::reverse(base.timeline.clips.begin(), base.timeline.clips.end());
    if (run.locked) lock(base, TrackKind::Titles, 2);
    ASSERT_EQ(told(check_after_edit(base)), "passes");

    auto d = std::make_unique<Document>(base);
    d->prepare({});
    Steps steps(run.seed);
    int searched_by_time = 0;
    int counted = 0;
    int id_refusals = 0;
    int done = 0;
    for (int step = 0; step < run.steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const std::size_t r = steps.pick(14);
      if (r == 0) {
        (void)d->undo();
      } else if (r == 1) {
        (void)d->redo();
      } else if (r == 2) {
        // A dry run works on a copy, which starts without the hints or the counts.
        d = std::make_unique<Document>(*d);
      } else {
        const Project& now = d->project();
        std::string kind;
        const auto edit = steps.next(now, kind);
        SCOPED_TRACE(kind);
        // Made from the document's project (lanes searched by time while its hints are on) and
        // from a copy (every clip walked): the same list, ids aside.
        const Project copy = now;
        ASSERT_FALSE(copy.timeline.clip_hints.on);
        const Result list = edit(now);
        ASSERT_EQ(shape_of(list), shape_of(edit(copy)));
        if (!list) continue;
        Project expected = now;
        ASSERT_TRUE(qm_core::edit::patch::apply_whole(*list, expected));
        const std::string whole = told(check_after_edit(expected));
        const Project before = now;
        const auto applied =
            d->apply(EditCall{"Step", [&](const Project&) -> Result { return *list; }});
        ASSERT_EQ(applied ? std::string("passes") : applied.error().message(), whole);
        EXPECT_TRUE(d->project() == (applied ? expected : before));
        if (whole.starts_with("clip id ")) {
          EXPECT_TRUE(whole.ends_with(" is used twice")) << whole;
          ++id_refusals;
        }
        if (applied) ++done;
      }
      const Project& p = d->project();
      if (const auto repeated = p.timeline.clip_hints.ids_repeated()) {
        ++counted;
        EXPECT_EQ(*repeated, repeated_ids(p));
      }
      const Timeline walked = p.timeline;
      searched_by_time += p.timeline.clip_hints.on ? 1 : 0;
      for (int probe = 0; probe < 6; ++probe) {
        const TrackKind track = probed_tracks[steps.pick(std::size(probed_tracks))];
        const Time start = steps.at(p);
        const Range range{start, Time::from_us(start.us + steps.length().us)};
        const auto fast = p.timeline.lane_above_overlaps(track, range);
        const auto slow = walked.lane_above_overlaps(track, range);
        ASSERT_EQ(fast ? std::to_string(*fast) : fast.error().message(),
                  slow ? std::to_string(*slow) : slow.error().message())
            << qm_core::model::clip::display_name(track) << " " << range.start.us << ".."
            << range.end.us;
      }
    }
    // Both ways were taken, often: edits done and refused for an id used twice, lanes searched
    // by time, ids counted.
    EXPECT_GT(done, run.steps / 4);
    EXPECT_GT(id_refusals, run.steps / 50);
    EXPECT_GT(searched_by_time, run.steps / 3);
    EXPECT_GT(counted, run.steps / 3);
  }
}

}  // namespace document_lane_and_id_index_test
