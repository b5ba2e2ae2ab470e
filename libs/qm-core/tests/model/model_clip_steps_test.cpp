/*
 * Tests the small clip helpers used around edits: classifying changed keys, comparing clips,
 * finding taken lane space, looking up layouts and ids, and storing project names. The builders
 * below make clips with random ids, so expectations read ids from the clips instead of spelling
 * them out. Two of the helpers are called with both clip values and clip pointers, and must work
 * through either kind of list. Each test builds its own data.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip_steps.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project_name.hpp"

namespace model_clip_steps_test {

using namespace qm_core;
using model::clip::Clip;
using model::clip::TrackKind;
namespace steps = model::clip;

// Fields not set here keep the defaults of Clip, so a test can change one field and know that
// nothing else differs but the id.
Clip clip_at(TrackKind track, std::uint16_t lane, std::int64_t start_us, std::int64_t duration_us) {
  Clip c;
  c.id = ClipId::random();
  c.track = track;
  c.lane_index = lane;
  c.start = Time::from_us(start_us);
  c.duration = Time::from_us(duration_us);
  return c;
}

// The layout has to be assigned before its slot is written, because the optional starts empty. The
// tree stays unset, which the first-tree test relies on.
Clip flex_layer(std::uint32_t slot, TrackKind track = TrackKind::Titles) {
  Clip c = clip_at(track, 0, 0, 1'000'000);
  c.flex = model::flex::ClipFlex{};
  c.flex->slot = slot;
  return c;
}

Clip text_layer(std::uint32_t slot, std::string text) {
  Clip c = flex_layer(slot);
  model::clip::TextContent t;
  t.text = std::move(text);
  c.content = model::clip::ClipContent(std::move(t));
  return c;
}

// One "start" or "duration" is enough to touch timing, while every key must be "size" for a
// size-only change. An empty list therefore counts as size-only, and repeats do no harm.
TEST(ClipSteps, KeyListTests) {
  using V = std::vector<std::string>;
  struct Case {
    V keys;
    bool timing, only_size;
  };
  const Case cases[] = {
      {{}, false, true},
      {{"size"}, false, true},
      {{"size", "size"}, false, true},
      {{"size", "color"}, false, false},
      {{"start"}, true, false},
      {{"color", "duration"}, true, false},
      {{"starts", "Duration", "durations", "star"}, false, false},  // exact texts only
      {{""}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(steps::timing_touched(c.keys), c.timing) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(steps::only_size_changed(c.keys), c.only_size) << ::testing::PrintToString(c.keys);
  }

  using nlohmann::json;
  // Key names are compared with their case, so "Length" counts as a different key. A JSON value
  // that is not an object has no keys and gives false.
  EXPECT_FALSE(steps::has_key_besides_length(json::object()));
  EXPECT_FALSE(steps::has_key_besides_length(json{{"length", 2}}));
  EXPECT_TRUE(steps::has_key_besides_length(json{{"length", 2}, {"title", "x"}}));
  EXPECT_TRUE(steps::has_key_besides_length(json{{"Length", 2}}));
  EXPECT_FALSE(steps::has_key_besides_length(json::array({"size"})));  // not an object
  // The same helper takes a std::map, where again only the keys matter.
  const std::map<std::string, int> values{{"length", 1}};
  EXPECT_FALSE(steps::has_key_besides_length(values));
  EXPECT_TRUE(steps::has_key_besides_length(std::map<std::string, int>{{"a", 1}, {"length", 1}}));
}

// Two clips with the same properties give equal values even when their ids, links, presets and
// media differ. Place still counts, so another lane index makes them unequal.
TEST(ClipSteps, ClipPropsLeaveTheIdentityOut) {
  Clip a = clip_at(TrackKind::Shapes, 2, 0, 2'000'000);
  Clip b = a;
  b.id = ClipId::random();
  b.preset_ref = model::clip::PresetRef{};
  b.link = LinkId::random();
  b.media_id = MediaId::random();
  // Makes sure the clips really differ, or the next check would prove nothing.
  EXPECT_NE(a, b);
  EXPECT_EQ(steps::clip_props_value(a), steps::clip_props_value(b));
  const nlohmann::json v = steps::clip_props_value(b);
  for (const char* k : {"id", "group", "preset_ref", "link", "media_id"})
    EXPECT_FALSE(v.contains(k)) << k;
  EXPECT_TRUE(v.contains("start"));

  Clip moved = a;
  moved.lane_index = 3;
  EXPECT_NE(steps::clip_props_value(a), steps::clip_props_value(moved));
}

// A span is taken when it starts before a clip's end and ends after its start, on the same track
// and lane. Starting at 2'000'000, where the clip ends, is free; one microsecond earlier is not.
TEST(ClipSteps, LaneRangeTakenOverlapsStrictly) {
  const std::vector<Clip> clips{clip_at(TrackKind::Shapes, 1, 0, 2'000'000)};
  struct Case {
    TrackKind track;
    std::uint16_t lane;
    std::int64_t start, duration;
    bool taken;
  };
  const Case cases[] = {
      {TrackKind::Shapes, 1, 2'000'000, 1'000'000, false},  // starts where the clip ends
      {TrackKind::Shapes, 1, 1'999'999, 1'000'000, true},
      {TrackKind::Shapes, 1, -1'000'000, 1'000'000, false},  // ends where the clip starts
      {TrackKind::Shapes, 1, -1'000'000, 1'000'001, true},
      {TrackKind::Shapes, 1, 500'000, 0, true},               // an empty span inside
      {TrackKind::Shapes, 2, 500'000, 1'000'000, false},     // another lane index
      {TrackKind::Titles, 1, 500'000, 1'000'000, false},     // another track
      {TrackKind::Shapes, 1, 0, std::numeric_limits<std::int64_t>::max(), true},  // no wrap
  };
  // The list of pointers has to give the same answers as the list of clips.
  std::vector<const Clip*> refs{&clips[0]};
  for (const Case& c : cases) {
    EXPECT_EQ(steps::lane_range_taken(clips, c.track, c.lane, Time::from_us(c.start),
                                      Time::from_us(c.duration)),
              c.taken)
        << c.start << " " << c.duration << " lane " << c.lane;
    EXPECT_EQ(steps::lane_range_taken(refs, c.track, c.lane, Time::from_us(c.start),
                                      Time::from_us(c.duration)),
              c.taken);
  }
  EXPECT_FALSE(steps::lane_range_taken(std::span<const Clip>{}, TrackKind::Shapes, 1, {}, {}));
}

// The first clip that has a tree wins; clips without a layout, or with a layout but no tree, are
// passed over.
TEST(ClipSteps, FirstFlexTreeAndClipIdsAt) {
  std::vector<Clip> clips{clip_at(TrackKind::Titles, 0, 0, 1), flex_layer(1), flex_layer(2),
                          flex_layer(3)};
  EXPECT_EQ(steps::first_flex_tree(clips), std::nullopt);  // layouts without a tree
  model::flex::FlexLayout second, third;
  // Different root counts make the two trees unequal, so the checks can tell which one was
  // returned.
  second.roots.resize(1);
  third.roots.resize(2);
  clips[2].flex->tree = second;
  clips[3].flex->tree = third;
  EXPECT_EQ(steps::first_flex_tree(clips), second);
  const std::vector<const Clip*> refs{&clips[3], &clips[2]};
  EXPECT_EQ(steps::first_flex_tree(refs), third);  // list order, not project order

  // These are positions in the clip list. The result is a set, so the repeated 3 adds its id once
  // and two ids remain.
  const std::vector<std::size_t> at{3, 0, 3};
  EXPECT_EQ(steps::clip_ids_at(at, clips), (std::set<ClipId>{clips[0].id, clips[3].id}));
  EXPECT_TRUE(steps::clip_ids_at({}, clips).empty());
}

TEST(ClipSteps, GroupCopiesDifferByTextAndPlacement) {
  // Two layers in slot 1 and one in slot 2; the copies pair by slot and track, in order.
  const std::vector<Clip> existing{text_layer(1, "First"), text_layer(1, "Second"), flex_layer(2)};
  // Fresh ids on otherwise equal clips show that the comparison does not look at ids.
  const auto copy = [&] {
    std::vector<Clip> out;
    for (const Clip& c : existing) {
      Clip n = c;
      n.id = ClipId::random();
      out.push_back(n);
    }
    return out;
  };
  EXPECT_FALSE(steps::group_copy_differs(copy(), existing, true));

  auto swapped = copy();
  // The first copy in slot 1 now says "Second" but is compared with "First", so order within a
  // slot matters.
  std::swap(swapped[0], swapped[1]);  // the k-th of a slot meets the k-th
  EXPECT_TRUE(steps::group_copy_differs(swapped, existing, false));

  auto retyped = copy();
  // std::get throws unless the content is text, which holds here because index 1 was built as a
  // text layer.
  std::get<model::clip::TextContent>(*retyped[1].content).text = "Other";
  EXPECT_TRUE(steps::group_copy_differs(retyped, existing, false));

  auto untexted = copy();
  untexted[0].content.reset();  // only one of the two is a text
  EXPECT_TRUE(steps::group_copy_differs(untexted, existing, false));

  struct Move {
    float dx;
    bool placement, differs;
  };
  // Placement has a small tolerance: a change of 0.0009 in height passes and 0.0011 counts as
  // different. With the placement flag off, even 0.5 is ignored.
  for (const Move m :
       {Move{0.0009f, true, false}, Move{0.0011f, true, true}, Move{0.5f, false, false}}) {
    auto moved = copy();
    moved[2].transform.height += m.dx;
    EXPECT_EQ(steps::group_copy_differs(moved, existing, m.placement), m.differs) << m.dx;
  }

  auto other_track = copy();
  other_track[2].track = TrackKind::Shapes;  // no counterpart on that track: passed over
  // Would count as a difference if the layer were still paired with one in the existing group.
  other_track[2].transform.x = 0.5f;
  EXPECT_FALSE(steps::group_copy_differs(other_track, existing, true));

  // Layers beyond those in the existing group are not differences, and a clip without a layout has
  // no slot to pair by.
  auto extra = copy();
  extra.push_back(text_layer(1, "Third"));  // a third layer of slot 1 has no counterpart
  extra.push_back(clip_at(TrackKind::Titles, 0, 0, 1));  // no flex layout
  EXPECT_FALSE(steps::group_copy_differs(extra, existing, true));
}

TEST(ClipSteps, InvalidErrorAndProjectNames) {
  const std::string text = "the first clip's sound couldn't be found";
  const edit::CoreError e = steps::invalid_error(text);
  // The typed lookup gives a null pointer for another kind of error, so the test stops here before
  // reading the reason.
  ASSERT_NE(e.as<edit::error::Invalid>(), nullptr);
  EXPECT_EQ(e.as<edit::error::Invalid>()->reason, text);

  // White space goes from both ends, including Unicode spaces such as the no-break space, but
  // inner double spaces stay. A blank name is stored as an empty title and does not keep the old
  // one.
  struct Case {
    const char* given;
    const char* stored;
  };
  const Case names[] = {
      {"  Launch video \n", "Launch video"},
      {"\u00a0\u2003Demo\u3000", "Demo"},
      {"Two  words", "Two  words"},
      {"   ", ""},
  };
  for (const Case& c : names) {
    model::project::Metadata m;
    // A title set beforehand shows that each call replaces it, even with an empty name.
    m.title = "Old";
    model::project::project_name_set(m, c.given);
    EXPECT_EQ(m.title, c.stored) << c.given;
  }
}

}  // namespace model_clip_steps_test
