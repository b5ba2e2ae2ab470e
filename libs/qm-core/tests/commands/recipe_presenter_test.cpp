// Layers a recipe makes of the footage it sits on: where the face is over time, the face anchor
// that follows it, the cut-out person continuing the footage from the shot's start, and the
// stills that fill picture slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commands/recipe/presenter.hpp"
#include "support/clip_fixtures.hpp"

namespace recipe_presenter_test {

using namespace qm_core::commands::recipe;
using namespace qm_core::commands::recipe::presenter;
using namespace qm_test::clips;

RecipeSubject subject(std::vector<qm_core::model::media::FaceSample> faces) {
  RecipeSubject s;
  s.clip = with_media(clip(1, TrackKind::Screen, 0, 10), 1);
  s.clip.transform = {};
  s.clip.transform.x = 0.1f;
  s.clip.transform.y = 0.2f;
  s.clip.transform.width = 0.5f;
  s.clip.transform.height = 0.5f;
  s.faces = std::move(faces);
  return s;
}

TEST(PresenterLayers, FacePointsAndTheAnchorThatFollowsThem) {
  // Without face samples the face sits half across and 36% down the footage's box.
  const auto none = face_point(subject({}), secs(1));
  EXPECT_FLOAT_EQ(none.x, 0.35f);
  EXPECT_FLOAT_EQ(none.y, 0.38f);
  EXPECT_FLOAT_EQ(none.size, 0.12f);

  // One sample serves every time; samples a hair apart interpolate without blowing up.
  const auto one = face_point(subject({{2, 0.5f, 0.5f, 0.1f, 0.2f}}), secs(7));
  EXPECT_NEAR(one.x, 0.35f, 1e-6);
  EXPECT_NEAR(one.size, 0.1f, 1e-6);
  const auto close = face_point(subject({{1, 0, 0, 0, 0}, {1.0001f, 1, 1, 0, 0}}), secs(1));
  EXPECT_TRUE(std::isfinite(close.x));

  Project p = project({});
  RecipeBuilder b;
  b.project = &p;
  b.duration = 1;
  const auto i = face_anchor(b, subject({}), 1);
  std::vector<std::int64_t> times;
  for (const auto& k : b.clips[i].keyframes)
    if (k.property == AnimProp::X) {
      times.push_back(k.time.us);
      EXPECT_NEAR(k.value, 0.34f, 1e-6);
    }
  EXPECT_EQ(times, (std::vector<std::int64_t>{0, 250000, 500000, 750000, 1000000}));
  EXPECT_EQ(b.clips[i].label, "Face anchor");
  EXPECT_EQ(b.clips[i].transform.opacity, 0);
}

TEST(PresenterLayers, PersonContinuesTheFootageFromTheShot) {
  Project p = project({});
  RecipeBuilder b;
  b.project = &p;
  b.start = secs(3);
  RecipeSubject s = subject({});
  s.clip.speed = 2;
  s.clip.source_in = secs(1);
  s.clip.keyframes = {key(AnimProp::X, 2000), key(AnimProp::X, 5000, 0.5f)};
  const auto i = person_layer(b, s, 2);
  const Clip& c = b.clips[i];
  EXPECT_EQ(c.source_in, secs(7));  // 1 s in, then 3 s at twice the speed
  EXPECT_TRUE(c.remove_background);
  EXPECT_TRUE(c.muted);
  EXPECT_EQ(c.label, "Person");
  ASSERT_EQ(c.keyframes.size(), 1u);
  EXPECT_EQ(c.keyframes[0].time, secs(2));
  EXPECT_EQ(c.group->parts.back().name, "Person");
  EXPECT_FALSE(b.clips[video_layer(b, s, 2)].remove_background);
}

TEST(PresenterLayers, StillsFillSlotsWhenTheCallNamesNoMedia) {
  auto m = media(1, MediaKind::video, 10.0);
  m.stills = {mid(11), mid(12), mid(13)};
  Project p = project(
      {with_media(clip(1, TrackKind::Screen, 0, 10), 1)},
      {m, media(11, MediaKind::image, std::nullopt), media(12, MediaKind::image, std::nullopt),
       media(13, MediaKind::image, std::nullopt)});
  RecipeBuilder b;
  b.project = &p;
  b.start = secs(1);
  RecipeAdd args;
  const auto i = still_layer(b, args, 5, {0, 0, 0.5f, 0.5f}, 0, 2, 0);
  ASSERT_TRUE(i);
  EXPECT_EQ(b.clips[*i].media_id, mid(13));
  args.media = {mid(12).to_string()};
  EXPECT_EQ(b.clips[*still_layer(b, args, 5, {0, 0, 0.5f, 0.5f}, 0, 2, 0)].media_id, mid(12));
  // Unknown keys and sound place nothing.
  EXPECT_FALSE(presenter::media_layer(b, "missing", {0, 0, 1, 1}, 0, 1, 0));
}

}  // namespace recipe_presenter_test
