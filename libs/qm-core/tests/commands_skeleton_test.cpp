// The picture rig and text-mask commands: clip_set_skeleton, bone_pose, bone_ik, skeleton_bind
// and clip_set_mask, called through CommandCall.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/commands/clip/clip_set_mask.hpp"
#include "qm/core/commands/clip/skeleton.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/model/skeleton.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_skeleton_test {

using namespace qm_test::clips;
namespace model = qm_core::model;
using model::skeleton::Bone;
using model::skeleton::BoneKeyframe;
using model::skeleton::Skeleton;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_set_mask::ClipSetMask;
using qm_core::commands::clip::skeleton::BoneIk;
using qm_core::commands::clip::skeleton::BonePose;
using qm_core::commands::clip::skeleton::ClipSetSkeleton;
using qm_core::commands::clip::skeleton::SkeletonBind;
using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// Runs the arguments through CommandCall and returns its Result, so the tests built on this helper
// cover the wrapper as well as the command behind it. The project is taken by const reference: a
// command hands back changes and leaves p as it was.
template <class Args>
Result apply(const Project& p, Args args) {
  return CommandCall(std::move(args)).apply(p);
}

// parent is the index of another bone in the same skeleton's bones vector. Left empty, it makes a
// root bone. The angle keeps its default, which the tests below read as 0.
Bone bone(float fx, float fy, float tx, float ty, std::optional<std::uint16_t> parent = {}) {
  Bone b;
  b.from = {fx, fy};
  b.to = {tx, ty};
  b.parent = parent;
  return b;
}

// An upper and a lower arm meeting at (0.5, 0.5), keyed from the source animation's 1 s on.
Skeleton arm() {
  Skeleton s;
  s.aspect = 1;
  // A key's time is the clip time plus this offset. With 1 s here, the key stored at 2 s plays 1 s
  // into the clip, and a pose asked for at clip time 0 is stored at 1 s.
  s.time_offset = secs(1);
  s.bones = {bone(0.2f, 0.5f, 0.5f, 0.5f), bone(0.5f, 0.5f, 0.8f, 0.5f, 0)};
  BoneKeyframe k;
  k.time = secs(2);
  k.angle = 10;
  // Deliberately not Linear, which is what a newly made key gets, so a test can tell a kept easing
  // from a reset one.
  k.easing = model::animation::easing::EaseOut{};
  s.bones[1].keys = {k};
  return s;
}

// These numbers become clip ids through cid(). The tests use 42 as the id of a clip that does not
// exist, so no fixture clip may take it.
constexpr int picture_clip = 1;  // a 5 s picture layer
constexpr int video_clip = 2;    // an image clip showing a video file
constexpr int orphan_clip = 3;   // an image clip whose media is gone
constexpr int text_clip = 4;
constexpr int shape_clip = 5;

Clip with_text(Clip c) {
  c.content = model::clip::TextContent{};
  return c;
}

// The picture fills 0 to 5 s and the video clip 6 to 8 s of the same Images lane, while the title
// and the shape sit on lanes of their own. Pass std::nullopt for a picture without a rig. The
// picture shows media 1, an image, and the video clip shows media 2, so two clips of the same
// ClipKind differ only in their media.
Project rig(std::optional<Skeleton> skeleton = arm()) {
  Clip pic = with_media(clip(picture_clip, TrackKind::Images, 0, 5, ClipKind::Image), 1);
  pic.skeleton = std::move(skeleton);
  Clip shape = clip(shape_clip, TrackKind::Shapes, 0, 2, ClipKind::Shape);
  shape.content = model::clip::ShapeContent{};
  return project({pic, with_media(clip(video_clip, TrackKind::Images, 6, 2, ClipKind::Image, 0), 2),
                  with_text(title(text_clip, 0, 3)), shape},
                 {media(1, MediaKind::image, std::nullopt), media(2, MediaKind::video, 4)});
}

// The document refuses such a project, but a body may still meet one.
Project with_orphan() {
  // The added clip points at media 9, which rig() does not list. It starts at 9 s, clear of the
  // video clip that ends at 8 s.
  Project p = rig();
  p.timeline.clips.push_back(
      with_media(clip(orphan_clip, TrackKind::Images, 9, 2, ClipKind::Image, 0), 9));
  return p;
}

// Locks the lane that holds both the picture and the video clip. Combined with std::nullopt it
// breaks two rules at once, which shows whether the lock is checked before the rig.
Project locked_rig(std::optional<Skeleton> skeleton = arm()) {
  Project p = rig(std::move(skeleton));
  lock(p, TrackKind::Images, 0);
  return p;
}

// Returns the clip's skeleton from the single change a command should yield. A function that
// returns a value cannot use the ASSERT macros, so a failure is recorded and an empty skeleton
// comes back.
Skeleton skeleton_after(const Result& r) {
  const Skeleton none;
  EXPECT_TRUE(r) << refusal(r);
  // EXPECT_TRUE above does not stop the function, so a refused result has to leave here before r
  // is dereferenced. The order of the two conditions matters for the same reason.
  if (!r || r->size() != 1) {
    ADD_FAILURE() << "expected one change";
    return none;
  }
  const auto& after = changed(r->front()).after;
  EXPECT_TRUE(after.skeleton);
  return after.skeleton ? *after.skeleton : none;
}

// The expected text is built from CoreError itself, so these rows check which error is raised and
// not how it is worded.
std::string not_found_clip(int n) { return CoreError::not_found("clip", cid(n)).message(); }
std::string locked_images() { return CoreError::lane_locked(TrackKind::Images, 0).message(); }

Skeleton broken() {
  Skeleton s = arm();
  s.bones[1].parent = 1;  // its own parent
  return s;
}

Skeleton no_bones() {
  Skeleton s;
  // A valid aspect leaves the empty bone list as the only reason for refusal, since one message
  // covers both rules.
  s.aspect = 1;
  return s;
}

// ---- refusals, in the order the commands check them ----

TEST(RigCommands, RefusalsInTheirOrder) {
  const std::string bad_time = "Joint key time must be inside the current clip";
  const std::string no_rig = "Create a skeleton before posing/binding";
  const std::string bad_bone = "Invalid bone parent, name or angle";
  // Holds a CommandCall instead of a concrete argument type, so that pose, IK and bind rows fit in
  // one table.
  struct Case {
    const char* name;
    Project project;
    CommandCall call;
    std::string refusal;
  };
  const ClipId pic = cid(picture_clip);
  // Rows that break several rules at once fix the order of the checks. For example, a locked lane,
  // a time of -1 s and no rig together must report the lock, and a time of 6 s without a rig must
  // report the time. Likewise, binding one column to a broken rig reports the bone, not the grid
  // size. An empty last argument of a pose or IK means no time was given. A keyed angle of -40000
  // is reported by the key rule, because it would be stored in a key and not as the base angle.
  const Case cases[] = {
      {"pose: missing clip", rig(), BonePose{cid(42), 0, 5, {}}, not_found_clip(42)},
      {"pose: locked lane before a bad time", locked_rig(std::nullopt),
       BonePose{pic, 0, 5, secs(-1)}, locked_images()},
      {"pose: bad time before a missing rig", rig(std::nullopt), BonePose{pic, 0, 5, secs(6)},
       bad_time},
      {"pose: one microsecond past the end", rig(), BonePose{pic, 0, 5, Time::from_us(5'000'001)},
       bad_time},
      {"pose: before the start", rig(), BonePose{pic, 0, 5, Time::from_us(-1)}, bad_time},
      {"pose: no rig", rig(std::nullopt), BonePose{pic, 0, 5, {}}, no_rig},
      {"pose: a broken rig even for a fine pose", rig(broken()), BonePose{pic, 0, 5, {}}, bad_bone},
      {"pose: bone out of range", rig(), BonePose{pic, 2, 5, {}}, "Bone index does not exist"},
      {"pose: angle past the limit", rig(), BonePose{pic, 0, 36001, {}}, bad_bone},
      {"pose: non-finite angle", rig(), BonePose{pic, 0, NAN, {}}, bad_bone},
      {"pose: keyed angle past the limit", rig(), BonePose{pic, 1, -40000, secs(1)},
       "Bone keys must be finite, sorted, unique and inside the source animation span"},
      {"ik: missing clip", rig(), BoneIk{cid(42), 1, {0.5f, 0.5f}, 1, {}}, not_found_clip(42)},
      {"ik: locked lane without a rig", locked_rig(std::nullopt),
       BoneIk{pic, 1, {0.5f, 0.5f}, 1, {}}, locked_images()},
      {"ik: bad time before a missing rig", rig(std::nullopt),
       BoneIk{pic, 1, {0.5f, 0.5f}, 1, Time::from_us(-1)}, bad_time},
      {"ik: past the end", rig(), BoneIk{pic, 1, {0.5f, 0.5f}, 1, Time::from_us(5'000'001)},
       bad_time},
      {"ik: no rig", rig(std::nullopt), BoneIk{pic, 1, {0.5f, 0.5f}, 1, {}}, no_rig},
      {"ik: a broken rig", rig(broken()), BoneIk{pic, 1, {0.5f, 0.5f}, 1, {}}, bad_bone},
      {"ik: a root bone has no chain", rig(), BoneIk{pic, 0, {0.5f, 0.5f}, 1, {}},
       "IK needs a two-bone chain"},
      {"ik: no such bone", rig(), BoneIk{pic, 7, {0.5f, 0.5f}, 1, {}}, "No IK end bone"},
      {"ik: target far outside", rig(), BoneIk{pic, 1, {500, 0.5f}, 1, {}},
       "IK target must be finite local coordinates"},
      {"bind: missing clip", rig(), SkeletonBind{cid(42), 16, 16}, not_found_clip(42)},
      {"bind: locked lane", locked_rig(), SkeletonBind{pic, 16, 16}, locked_images()},
      {"bind: no rig", rig(std::nullopt), SkeletonBind{pic, 16, 16}, no_rig},
      {"bind: a broken rig", rig(broken()), SkeletonBind{pic, 1, 16}, bad_bone},
      {"bind: too few columns", rig(), SkeletonBind{pic, 1, 16},
       "Mesh rows/columns must be 2–32; create bones first"},
      {"bind: too many rows", rig(), SkeletonBind{pic, 8, 33},
       "Mesh rows/columns must be 2–32; create bones first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Should a command succeed by mistake, the refusal text is empty and the comparison fails.
    // EXPECT lets the remaining rows run.
    EXPECT_EQ(refusal(c.call.apply(c.project)), c.refusal);
  }
}

// ---- bone_pose ----

TEST(BonePose, BaseAngleOrOneKeyAtTheClipTimePlusTheOffset) {
  // The blocks share this project without affecting each other, because applying a command never
  // edits it.
  const Project p = rig();
  const Bone stored = arm().bones[1];
  {
    SCOPED_TRACE("no time: only the base angle");
    const Skeleton s = skeleton_after(apply(p, BonePose{cid(picture_clip), 1, -30, {}}));
    ASSERT_EQ(s.bones.size(), 2u);
    EXPECT_EQ(s.bones[1].angle, -30);
    EXPECT_EQ(s.bones[1].keys, stored.keys);
    EXPECT_EQ(s.bones[0], arm().bones[0]);
  }
  {
    SCOPED_TRACE("the time of a key: its angle, its easing kept");
    // Clip time 1 s plus the 1 s offset is 2 s, exactly where the stored key sits, so that key is
    // changed in place and the count stays at one.
    const Skeleton s = skeleton_after(apply(p, BonePose{cid(picture_clip), 1, 45, secs(1)}));
    ASSERT_EQ(s.bones[1].keys.size(), 1u);
    EXPECT_EQ(s.bones[1].keys[0].time, secs(2));
    EXPECT_EQ(s.bones[1].keys[0].angle, 45);
    EXPECT_EQ(s.bones[1].keys[0].easing, stored.keys[0].easing);
    EXPECT_EQ(s.bones[1].angle, stored.angle);
  }
  {
    SCOPED_TRACE("an earlier new time: a linear key in front");
    // Clip time 0 becomes 1 s, before the stored key at 2 s. Keys must stay sorted, so the new one
    // takes index 0 and the old one moves to index 1 unchanged.
    const Skeleton s = skeleton_after(apply(p, BonePose{cid(picture_clip), 1, 5, secs(0)}));
    ASSERT_EQ(s.bones[1].keys.size(), 2u);
    EXPECT_EQ(s.bones[1].keys[0].time, secs(1));
    EXPECT_EQ(s.bones[1].keys[0].angle, 5);
    EXPECT_EQ(s.bones[1].keys[0].easing,
              model::animation::Easing{model::animation::easing::Linear{}});
    EXPECT_EQ(s.bones[1].keys[1], stored.keys[0]);
  }
  {
    SCOPED_TRACE("the clip's end is inside");
    // Clip time 5 s is accepted and stored at 6 s, while the refusal table shows that one
    // microsecond more is turned down.
    const Skeleton s = skeleton_after(apply(p, BonePose{cid(picture_clip), 0, 12, secs(5)}));
    ASSERT_EQ(s.bones[0].keys.size(), 1u);
    EXPECT_EQ(s.bones[0].keys[0].time, secs(6));
  }
}

TEST(BonePose, ReadsAndAppliesAsJson) {
  // The time in the JSON is in microseconds: 500000 is 0.5 s, which the offset moves to 1.5 s.
  auto call = CommandCall::from_value(nlohmann::json::parse(
      R"({"command":"bone_pose","args":{"clip_id":")" + cid(picture_clip).to_string() +
      R"(","bone":0,"angle":20,"time":500000}})"));
  ASSERT_TRUE(call) << call.error().message;
  const Project p = rig();
  const Project out = applied(p, *call->apply(p));
  // s refers into out, so out has to stay a named variable for as long as s is read.
  const Skeleton& s = *find(out, cid(picture_clip)).skeleton;
  ASSERT_EQ(s.bones[0].keys.size(), 1u);
  EXPECT_EQ(s.bones[0].keys[0].time, Time::from_ms(1500));
  EXPECT_EQ(s.bones[0].keys[0].angle, 20);
}

// ---- bone_ik ----

// Where the posed tip of bone `i` is at clip time `t`.
std::array<float, 2> tip(const Skeleton& s, std::size_t i, Time t) {
  // Takes the bone's matrix by value, then applies it to the bone's unposed end point: x becomes
  // a*x + c*y + e and y becomes b*x + d*y + f.
  const auto m = model::skeleton::pose(s, t)[i];
  const auto& p = s.bones[i].to;
  return {m.a * p[0] + m.c * p[1] + m.e, m.b * p[0] + m.d * p[1] + m.f};
}

TEST(BoneIk, BothBonesTurnSoTheTipReachesTheTarget) {
  const Project p = rig();
  // The chain starts at (0.2, 0.5) and each bone is 0.3 long. The target is about 0.36 away,
  // within the full reach of 0.6, so the arm has to bend to touch it. Unposed, the tip lies at
  // (0.8, 0.5).
  const std::array<float, 2> target{0.5f, 0.7f};
  {
    SCOPED_TRACE("base pose");
    const Skeleton s = skeleton_after(apply(p, BoneIk{cid(picture_clip), 1, target, 1, {}}));
    ASSERT_EQ(s.bones.size(), 2u);
    EXPECT_NE(s.bones[0].angle, 0);
    // Without a time, IK writes base angles only and must leave existing keys alone.
    EXPECT_EQ(s.bones[1].keys, arm().bones[1].keys);
    // The lower bone's key still rules its own angle; without it the tip reaches the target.
    Skeleton unkeyed = s;
    unkeyed.bones[1].keys.clear();
    const auto at = tip(unkeyed, 1, secs(0));
    EXPECT_NEAR(at[0], target[0], 1e-4);
    EXPECT_NEAR(at[1], target[1], 1e-4);
  }
  {
    SCOPED_TRACE("keyed at 3 s: one key on each bone, the tip on target there");
    // Clip time 3 s is stored at 4 s. The upper bone had no keys and gets its first; the lower
    // bone already had one at 2 s, so the new key lands at index 1. This call also passes -1 where
    // the first block passes 1, and the tip must reach the target either way.
    const Skeleton s = skeleton_after(apply(p, BoneIk{cid(picture_clip), 1, target, -1, secs(3)}));
    ASSERT_EQ(s.bones[0].keys.size(), 1u);
    ASSERT_EQ(s.bones[1].keys.size(), 2u);
    EXPECT_EQ(s.bones[0].keys[0].time, secs(4));
    EXPECT_EQ(s.bones[1].keys[1].time, secs(4));
    // A keyed IK pose must not leak into the base angle.
    EXPECT_EQ(s.bones[0].angle, 0);
    // No keys need clearing here, because both bones have a key at exactly this time.
    const auto at = tip(s, 1, secs(3));
    EXPECT_NEAR(at[0], target[0], 1e-4);
    EXPECT_NEAR(at[1], target[1], 1e-4);
  }
}

// ---- skeleton_bind ----

TEST(SkeletonBind, ReplacesTheMeshAndKeepsThePose) {
  Skeleton posed = arm();
  posed.bones[0].angle = 15;
  // The rig starts with a 16 by 16 mesh, so the smaller counts below can only come from a mesh
  // that was replaced.
  ASSERT_TRUE(model::skeleton::bind_grid(posed, 16, 16));
  const Skeleton s = skeleton_after(apply(rig(posed), SkeletonBind{cid(picture_clip), 4, 2}));
  ASSERT_TRUE(s.mesh);
  // 4 columns and 2 rows give 5 * 3 = 15 vertices. The 8 cells are split into 2 triangles of 3
  // indices each, so the flat index list holds 48 entries.
  EXPECT_EQ(s.mesh->vertices.size(), 15u);
  EXPECT_EQ(s.mesh->triangles.size(), 48u);
  EXPECT_EQ(s.bones, posed.bones);
}

// ---- clip_set_skeleton ----

TEST(ClipSetSkeleton, OnlyStillPicturesTakeARig) {
  const std::string refused = "Skeletons need a still-image overlay layer";
  struct Case {
    const char* name;
    Project project;
    ClipSetSkeleton args;
    std::string refusal;
  };
  // The still-picture rule applies only when a skeleton is being set: removing one from a video
  // clip is accepted. The lane lock applies to removal too.
  const Case cases[] = {
      {"missing clip", rig(), {cid(42), arm()}, not_found_clip(42)},
      {"removal on a locked lane",
       locked_rig(),
       {cid(picture_clip), std::nullopt},
       locked_images()},
      {"a video file", rig(), {cid(video_clip), arm()}, refused},
      {"media gone", with_orphan(), {cid(orphan_clip), arm()}, refused},
      {"text", rig(), {cid(text_clip), arm()}, refused},
      {"a broken skeleton",
       rig(),
       {cid(picture_clip), broken()},
       "Invalid bone parent, name or angle"},
      {"no bones",
       rig(),
       {cid(picture_clip), no_bones()},
       "Skeleton needs 1–64 bones and aspect 0.01–100"},
      {"removal from a video file", rig(), {cid(video_clip), std::nullopt}, ""},
      {"removal where there is none", rig(std::nullopt), {cid(picture_clip), std::nullopt}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = apply(c.project, c.args);
    EXPECT_EQ(refusal(r), c.refusal);
    // Even a removal that finds no skeleton yields one change, unlike clip_set_mask, which yields
    // none when nothing differs.
    if (r) {
      EXPECT_EQ(r->size(), 1u);
    }
  }
}

TEST(ClipSetSkeleton, FillsInTheSpanAndTheDefaultGrid) {
  Skeleton given = arm();
  // arm() sets neither a duration nor a mesh, so both are filled in: the duration from the
  // picture's 5 s length, the mesh as a 16 by 16 grid with 17 * 17 vertices.
  const Skeleton s =
      skeleton_after(apply(rig(std::nullopt), ClipSetSkeleton{cid(picture_clip), given}));
  EXPECT_EQ(s.animation_duration, secs(5));
  ASSERT_TRUE(s.mesh);
  EXPECT_EQ(s.mesh->vertices.size(), 17u * 17u);
  EXPECT_EQ(s.bones, given.bones);

  Skeleton own = arm();
  // 9 s and a 2 by 2 grid both differ from the defaults, so comparing the whole skeleton proves
  // that given values are not overwritten.
  own.animation_duration = secs(9);
  ASSERT_TRUE(model::skeleton::bind_grid(own, 2, 2));
  EXPECT_EQ(skeleton_after(apply(rig(std::nullopt), ClipSetSkeleton{cid(picture_clip), own})), own);
}

// ---- clip_set_mask ----

TEST(ClipSetMask, TextLayersOnly) {
  // The number of changes is listed apart from the refusal, because a call can succeed and still
  // change nothing.
  struct Case {
    const char* name;
    Project project;
    ClipSetMask args;
    std::string refusal;
    std::size_t changes;
  };
  // The flag is set directly on the clip, so the rows that start from a masked title do not depend
  // on the command under test.
  Project masked = rig();
  for (Clip& c : masked.timeline.clips)
    if (c.id == cid(text_clip)) c.mask = true;
  Project locked = rig();
  lock(locked, TrackKind::Titles, 0);
  // In the rows with two ids the valid title comes first, so a later bad id must still refuse the
  // whole call. Setting the value a clip already has succeeds with an empty list of changes.
  const Case cases[] = {
      {"a shape among them, even to turn off",
       rig(),
       {{cid(text_clip), cid(shape_clip)}, false},
       "only text layers can be masks",
       0},
      {"a picture", rig(), {{cid(picture_clip)}, true}, "only text layers can be masks", 0},
      {"none listed", rig(), {{}, true}, "clip_ids must list at least one item", 0},
      {"missing clip", rig(), {{cid(text_clip), cid(42)}, true}, not_found_clip(42), 0},
      {"locked lane",
       locked,
       {{cid(text_clip)}, true},
       CoreError::lane_locked(TrackKind::Titles, 0).message(),
       0},
      {"on", rig(), {{cid(text_clip)}, true}, "", 1},
      {"already on", masked, {{cid(text_clip)}, true}, "", 0},
      {"off again", masked, {{cid(text_clip)}, false}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = apply(c.project, c.args);
    EXPECT_EQ(refusal(r), c.refusal);
    // A refused result holds no list of changes, so the checks below must be skipped.
    if (!r) continue;
    ASSERT_EQ(r->size(), c.changes);
    // front() may not be called on an empty list, which is what the already-on row returns.
    if (c.changes) {
      EXPECT_EQ(changed(r->front()).after.mask, c.args.mask);
    }
  }
}

// ---- undo and redo ----

const std::vector<Row>& rows() {
  // Built once, on the first call, and returned by reference. Each row has a name, a function that
  // makes the starting project and one that makes the commands, so every call of those functions
  // gives fresh values. SetSkeleton starts without a rig and RemoveSkeleton with one, so undo is
  // tried in both directions.
  static const std::vector<Row> r = {
      {"SetSkeleton", [] { return rig(std::nullopt); },
       [] { return std::vector{command(ClipSetSkeleton{cid(picture_clip), arm()})}; }},
      {"RemoveSkeleton", [] { return rig(); },
       [] { return std::vector{command(ClipSetSkeleton{cid(picture_clip), std::nullopt})}; }},
      {"PoseBone", [] { return rig(); },
       [] { return std::vector{command(BonePose{cid(picture_clip), 1, 25, secs(2)})}; }},
      {"PoseIkChain", [] { return rig(); },
       [] { return std::vector{command(BoneIk{cid(picture_clip), 1, {0.5f, 0.7f}, 1, {}})}; }},
      {"BindMesh", [] { return rig(); },
       [] { return std::vector{command(SkeletonBind{cid(picture_clip), 3, 3})}; }},
      {"TextMask", [] { return rig(); },
       [] { return std::vector{command(ClipSetMask{{cid(text_clip)}, true})}; }},
  };
  return r;
}

// Takes the function itself and not its result, with Skeleton as the name for this group of rows.
QM_ROUND_TRIP_ROWS(Skeleton, rows);

}  // namespace commands_skeleton_test
