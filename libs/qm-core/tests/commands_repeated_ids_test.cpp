// A delete that names one id twice removes the record once, and its undo gives back exactly
// the project before it: one record, in its place, and a project that still validates.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/media/media_remove.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_repeated_ids_test {

using namespace qm_test::clips;
namespace cmd = qm_core::commands;
namespace model = qm_core::model;
using cmd::CommandCall;
using qm_core::MarkerId;
using qm_core::Range;
using qm_core::ZoomId;
using qm_core::edit::Document;

// The ids go in out of order, so markers 11, 10, 12 sit at 2 s, 1 s and 3 s. Records 10 and 20 and
// media 31 each stand in the middle of their list, so an undo that appends the record or sorts by
// id gives a project that differs from the start.
Project sample() {
  Project p = project({clip(1, TrackKind::Screen, 0, 2)},
                      {media(30, MediaKind::video, 60), media(31, MediaKind::video, 60),
                       media(32, MediaKind::audio, 60)});
  // The only clip uses media 30, which leaves 31 free to be removed without touching the timeline.
  p.timeline.clips[0].media_id = mid(30);
  for (int n : {11, 10, 12}) {
    model::marker::Marker m;
    m.id = id_of<MarkerId>(n);
    m.time = secs(n - 9);
    p.timeline.markers.push_back(m);
  }
  for (int n : {21, 20, 22}) {
    model::zoom::ZoomBlock z;
    z.id = id_of<ZoomId>(n);
    z.range = Range{secs(n - 20), secs(n - 20 + 0.5)};
    z.strength = 2;
    p.timeline.zooms.push_back(z);
  }
  return p;
}

struct Case {
  const char* name;
  CommandCall call;
  std::function<std::size_t(const Project&)> count;  // records of the deleted kind
  // Counts distinct ids, not list entries: the list 20, 22, 20 removes 2.
  std::size_t removed;
};

TEST(RepeatedIds, ADeleteNamingOneIdTwiceRemovesItOnceAndUndoesExactly) {
  const std::vector<Case> cases = {
      {"zoom_delete", cmd::zoom::zoom_delete::ZoomDelete{{id_of<ZoomId>(20), id_of<ZoomId>(20)}},
       [](const Project& p) { return p.timeline.zooms.size(); }, 1},
      {"zoom_delete with another between",
       cmd::zoom::zoom_delete::ZoomDelete{
           {id_of<ZoomId>(20), id_of<ZoomId>(22), id_of<ZoomId>(20)}},
       [](const Project& p) { return p.timeline.zooms.size(); }, 2},
      {"marker_delete",
       cmd::marker::marker_delete::MarkerDelete{{id_of<MarkerId>(10), id_of<MarkerId>(10)}},
       [](const Project& p) { return p.timeline.markers.size(); }, 1},
      {"media_remove", cmd::media::media_remove::MediaRemove{{mid(31), mid(31)}},
       [](const Project& p) { return p.media.size(); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc(sample());
    // A copy, not a reference, because the document changes below and the start is compared again
    // after the undo.
    const Project start = doc.project();
    auto applied = doc.apply(c.call);
    ASSERT_TRUE(applied) << applied.error().message();
    // With three records of each kind, a repeated id must leave 2, and the list with another id
    // between must leave 1.
    EXPECT_EQ(c.count(doc.project()), c.count(start) - c.removed);
    const Project after = doc.project();

    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(doc.project() == start);
    // The written text is compared as well, so a difference that shows only in the saved form also
    // fails.
    EXPECT_EQ(qm_core::rec::to_text(doc.project()), qm_core::rec::to_text(start));
    // The first error is read only when the check fails, that is, when the list is not empty.
    EXPECT_TRUE(model::project::validate(doc.project()).errors.empty())
        << model::project::validate(doc.project()).errors.front();
    // Redo must land on the same project as the first apply, so the repeated id may not count
    // twice there either.
    ASSERT_TRUE(doc.redo());
    EXPECT_TRUE(doc.project() == after);
  }
}

// Dropping repeats must not turn a list of unknown ids into an accepted call that does nothing.
TEST(RepeatedIds, AnUnknownIdIsStillRefusedWhenRepeated) {
  Document doc(sample());
  const CommandCall call =
      cmd::zoom::zoom_delete::ZoomDelete{{id_of<ZoomId>(99), id_of<ZoomId>(99)}};
  auto applied = doc.apply(call);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().code(), "not_found");
}

}  // namespace commands_repeated_ids_test
