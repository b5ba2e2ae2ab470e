// Pairing a clip of one list with the like clip at the same place in another list, and where
// both clips come to rest.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "logic/clip_counterpart.hpp"
#include "support/clip_fixtures.hpp"

namespace logic_counterpart_test {

using namespace qm_test::clips;
namespace model = qm_core::model;
using qm_core::logic::clip_counterpart;
using qm_core::logic::Counterpart;

// A shape at x = n / 10 so that each clip's box tells which one was paired.
Clip slotted(int n, std::optional<std::uint32_t> slot, TrackKind track = TrackKind::Shapes) {
  Clip c = clip(n, track, 0, 1, track == TrackKind::Titles ? ClipKind::Title : ClipKind::Shape);
  c.transform.x = static_cast<float>(n) / 10;
  c.transform.y = 0.5f;
  c.transform.width = 0.2f;
  c.transform.height = 0.1f;
  if (slot) {
    c.flex.emplace();
    c.flex->slot = *slot;
  }
  return c;
}

std::optional<float> paired_x(const std::vector<Clip>& from, const std::vector<Clip>& to,
                              std::size_t n) {
  const auto r = clip_counterpart(from, to, n, from[n]);
  if (!r) return std::nullopt;
  return r->counterpart_box[0];
}

TEST(ClipCounterpart, PairsByPlaceAmongLikeClips) {
  const std::vector<Clip> a = {
      slotted(1, 2),                     // first of slot 2
      slotted(2, 3),                     // another slot
      slotted(3, 2, TrackKind::Titles),  // another track
      slotted(4, 2),                     // second of slot 2
      slotted(5, std::nullopt),          // first without a slot
      slotted(6, 2),                     // third of slot 2
  };
  const std::vector<Clip> b = {
      slotted(11, std::nullopt),
      slotted(12, 2, TrackKind::Titles),
      slotted(13, 2),
      slotted(14, 3),
      slotted(15, 2),
  };
  struct Case {
    const char* name;
    std::size_t n;
    std::optional<float> x;
  };
  const Case cases[] = {
      {"first of its slot", 0, 1.3f},
      {"other slots and tracks between peers change nothing", 3, 1.5f},
      {"third of its slot where the other list holds two", 5, std::nullopt},
      {"without a slot pairs only with clips without one", 4, 1.1f},
      {"another slot", 1, 1.4f},
      {"another track", 2, 1.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paired_x(a, b, c.n), c.x);
  }
  EXPECT_FALSE(clip_counterpart(a, {}, 0, a[0]));
}

TEST(ClipCounterpart, RestingBoxesAndTheTextFlag) {
  Clip c = slotted(1, 0);
  c.keyframes = {key(AnimProp::X, 2000, 0.4f), key(AnimProp::X, 0, 0.1f),
                 key(AnimProp::Y, 1000, 0.7f), key(AnimProp::Y, 1000, 0.8f),
                 key(AnimProp::Width, 3000, 0.9f)};
  Clip other = slotted(2, 0);
  other.content = model::clip::ClipContent(model::clip::TextContent{});
  const std::vector<Clip> a = {c}, b = {other};

  const auto r = clip_counterpart(a, b, 0, c);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Counterpart{false, {0.4f, 0.8f, 0.2f, 0.1f}, {0.2f, 0.5f, 0.2f, 0.1f}}))
      << "latest key wins, the later of equal times; sizes are never keyed";

  const auto back = clip_counterpart(b, a, 0, other);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->text);
  EXPECT_EQ(back->counterpart_box, (std::array{0.4f, 0.8f, 0.2f, 0.1f}));

  // A clip passed at the end of its list counts every like clip before it.
  EXPECT_FALSE(clip_counterpart(a, b, 1, c));
}

}  // namespace logic_counterpart_test
