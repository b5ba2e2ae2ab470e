// The length the edit document keeps between edits is the walked length of its timeline after
// every kind of edit that can move the end: adds past it and inside it, moves, trims and removals
// of the last clip and of others, batches, undo and redo, and edits refused after they were
// written. The length is asked for before each edit, so each starts from a kept one.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/document.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace document_length_test {

using namespace qm_test::clips;
using qm_core::edit::Document;
using qm_core::edit::EditCall;

TEST(DocumentLength, IsTheWalkedLengthAfterEveryEditThatMovesTheEnd) {
  // Titles on lane 0 end at 2, 5 and 10 s; one on lane 1 ends at 8 s.
  const auto on = [](Clip c, std::uint16_t lane) {
    c.lane_index = lane;
    return c;
  };
  Document d(project(
      {title(1, 0.0, 2.0), title(2, 3.0, 2.0), title(3, 8.0, 2.0), on(title(4, 6.0, 2.0), 1)}));
  const auto added = [&](Clip c) { return d.apply(adding_clip(std::move(c))).has_value(); };
  const auto moved = [&](int n, double start) {
    return d.apply(change_clip(cid(n), [start](Clip& c) { c.start = secs(start); })).has_value();
  };
  const auto trimmed = [&](int n, double length) {
    return d.apply(change_clip(cid(n), [length](Clip& c) { c.duration = secs(length); }))
        .has_value();
  };
  struct Step {
    const char* what;
    double length;  // seconds, once the step is written
    std::function<bool()> run;
  };
  const Step steps[] = {
      {"as opened", 10.0, [] { return true; }},
      {"added past the end", 14.0, [&] { return added(title(5, 12.0, 2.0)); }},
      {"added inside", 14.0, [&] { return added(on(title(6, 10.5, 1.0), 2)); }},
      {"added ending on the end", 14.0, [&] { return added(on(title(7, 13.0, 1.0), 1)); }},
      {"two added past the end as one step", 21.0,
       [&] {
         const EditCall calls[] = {adding_clip(title(8, 15.0, 1.0)),
                                   adding_clip(title(9, 17.0, 4.0))};
         return d.apply_batch("Add two", calls).has_value();
       }},
      {"the last moved earlier", 20.5, [&] { return moved(9, 16.5); }},
      {"another moved past the end", 26.0, [&] { return moved(4, 24.0); }},
      {"the last trimmed shorter", 25.0, [&] { return trimmed(4, 1.0); }},
      {"the last trimmed longer", 27.0, [&] { return trimmed(4, 3.0); }},
      {"one inside trimmed longer, past the end", 30.0, [&] { return trimmed(6, 19.5); }},
      {"the last removed", 27.0, [&] { return d.apply(removing_clip(cid(6))).has_value(); }},
      {"the removal undone", 30.0, [&] { return d.undo().has_value(); }},
      {"the trim past the end undone too", 27.0, [&] { return d.undo().has_value(); }},
      {"redone", 30.0, [&] { return d.redo().has_value(); }},
      {"an add past the end refused once written (an id used twice)", 30.0,
       [&] { return !added(title(1, 40.0, 1.0)); }},
      {"a batch past the end refused at its second add", 30.0,
       [&] {
         const EditCall calls[] = {adding_clip(title(10, 50.0, 1.0)),
                                   adding_clip(title(2, 60.0, 1.0))};
         return !d.apply_batch("Add two", calls).has_value();
       }},
      {"all but the first removed as one step", 2.0,
       [&] {
         std::vector<EditCall> calls;
         for (const int n : {2, 3, 4, 5, 6, 7, 8, 9}) calls.push_back(removing_clip(cid(n)));
         return d.apply_batch("Remove", calls).has_value();
       }},
      {"the first removed", 0.0, [&] { return d.apply(removing_clip(cid(1))).has_value(); }},
      {"added to an empty timeline", 3.5, [&] { return added(title(11, 3.0, 0.5)); }},
      {"everything undone", 10.0,
       [&] {
         while (!d.undo_steps().empty())
           if (!d.undo()) return false;
         return true;
       }},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(d.length().us, d.project().timeline.duration().us) << "before: " << step.what;
    ASSERT_TRUE(step.run()) << step.what;
    EXPECT_EQ(d.project().timeline.duration().us, secs(step.length).us) << step.what;
    ASSERT_EQ(d.length().us, d.project().timeline.duration().us) << step.what;
  }
}

}  // namespace document_length_test
