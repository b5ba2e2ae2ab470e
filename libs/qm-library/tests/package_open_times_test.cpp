// Times near the ends of the 64-bit range in a package's document: a clip past the longest
// timeline is refused at open, naming the clip, before any repair or check adds its times up;
// one that ends at the longest timeline opens.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package_test_support.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time/longest.hpp"
#include "qm/library/package/package.hpp"

namespace qm_package_open_times_test {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
namespace rec = qm_core::rec;
using namespace qm_package_test;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;

// Both ends of the signed microsecond count. Adding even one microsecond to `most`, or taking one
// from `least`, overflows, so a time set to either has to be refused on its own value and not on a
// sum.
constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
// In microseconds, from the library's own constant, so the two boundary cases follow it if it
// changes. The "24 hours" in the expected messages is written out by hand and would have to be
// changed with it.
constexpr std::int64_t longest = qm_core::time::longest_timeline.us;

TEST(PackageOpenTimes, ClipsPastTheLongestTimelineAreRefusedNamingTheClip) {
  const auto past = [](const char* name) {
    return std::string("clip “") + name + "” ends past 24 hours, the longest a timeline may run";
  };
  // `set` runs on the "Card" clip before the clip joins the project, and on the project itself for
  // times that aren't a clip's. `refusal` is just the tail of the message: the path and "isn't a
  // Quillmont project: " are put before it in the loop.
  struct Case {
    const char* what;
    std::function<void(Clip&, Project&)> set;
    std::optional<std::string> refusal;  // nothing: it opens
  };
  const std::vector<Case> cases = {
      {"a start at the 64-bit end", [](Clip& c, Project&) { c.start = Time::from_us(most); },
       past("Card")},
      {"a length of the 64-bit end", [](Clip& c, Project&) { c.duration = Time::from_us(most); },
       past("Card")},
      {"both", [](Clip& c, Project&) { c.start = c.duration = Time::from_us(most); }, past("Card")},
      {"an end a microsecond past the longest",
       [](Clip& c, Project&) {
         // One second before the limit plus 1,000,001 microseconds ends at `longest + 1`, the
         // smallest end that is refused.
         c.start = Time::from_us(longest - 1'000'000);
         c.duration = Time::from_us(1'000'001);
       },
       past("Card")},
      {"an end at the longest",
       [](Clip& c, Project&) {
         // The same start with exactly one second ends at `longest` itself: the limit is
         // inclusive.
         c.start = Time::from_us(longest - 1'000'000);
         c.duration = Time::from_us(1'000'000);
       },
       std::nullopt},
      {"media played from the 64-bit end",
       [](Clip& c, Project&) { c.source_in = Time::from_us(most); },
       "clip “Card” starts its media more than 24 hours in, longer than any media may run"},
      {"a start at the 64-bit start with the longest length",
       [](Clip& c, Project&) {
         // These two add up to -1 without overflowing, so the clip's end looks harmless. The start
         // has to be tested by itself for this to be refused.
         c.start = Time::from_us(least);
         c.duration = Time::from_us(most);
       },
       "clip “Card” has a time more than 24 hours before 0:00"},
      {"a length of the 64-bit start", [](Clip& c, Project&) { c.duration = Time::from_us(least); },
       "clip “Card” has a time more than 24 hours before 0:00"},
      {"media played from the 64-bit start",
       [](Clip& c, Project&) { c.source_in = Time::from_us(least); },
       "clip “Card” has a time more than 24 hours before 0:00"},
      {"a key at the 64-bit end",
       [](Clip& c, Project&) {
         // Property and time are set and the rest of the key stays at its defaults, so the time is
         // what the refusal is about.
         qm_core::model::animation::Keyframe key;
         key.property = qm_core::model::animation::AnimProp::Opacity;
         key.time = Time::from_us(most);
         c.keyframes.push_back(key);
       },
       "clip “Card” has a keyframe more than 24 hours from its start"},
      {"a key past the clip, within the longest",
       [](Clip& c, Project&) {
         qm_core::model::animation::Keyframe key;
         key.property = qm_core::model::animation::AnimProp::Opacity;
         // The card lasts 2 seconds, so a key at 60 lies well outside it, yet far below the 24
         // hour limit. Lying outside the clip is no reason to refuse the document.
         key.time = Time::from_secs(60);
         c.keyframes.push_back(key);
       },
       std::nullopt},
      {"a zoom to the 64-bit end",
       [](Clip&, Project& p) {
         qm_core::model::zoom::ZoomBlock z;
         // One microsecond long, so its length is fine and its position is what is refused. The
         // card keeps its good times here, and the message names no clip.
         z.range = {Time::from_us(most - 1), Time::from_us(most)};
         p.timeline.zooms.push_back(z);
       },
       "a zoom block reaches more than 24 hours from 0:00, past the longest a timeline may run"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    Project p = sample_project();
    Clip card =
        Clip::make(ClipKind::Title, TrackKind::Titles, Time::from_secs(1), Time::from_secs(2));
    card.label = "Card";
    // Must come before the `push_back` below, which copies the card: a later change to `card`
    // would not reach the project.
    c.set(card, p);
    p.timeline.clips.push_back(card);
    // Written straight from the text writer and not through a save, so opening is the first
    // package call to meet these times.
    write_bytes(dir / "project.json", rec::to_text(p, rec::Style::pretty));
    // Taken once the document is in place, so the comparison at the end shows that a refused open
    // left the folder's files as they were.
    const auto before = snapshot(dir.path());

    auto opened = pkg::open_project_package(dir.path());
    if (!c.refusal) {
      ASSERT_TRUE(opened) << c.what << ": " << opened.error().message();
      // What opened holds no clip past the longest timeline, and the edits' check agrees.
      EXPECT_LE(opened->project.timeline.duration().us, longest) << c.what;
      EXPECT_TRUE(qm_core::model::project::check_times(opened->project)) << c.what;
      continue;
    }
    ASSERT_FALSE(opened) << c.what << " opened";
    EXPECT_EQ(opened.error().message(),
              (dir / "project.json").string() + " isn't a Quillmont project: " + *c.refusal)
        << c.what;
    EXPECT_EQ(snapshot(dir.path()), before) << c.what;
  }
}

}  // namespace qm_package_open_times_test
