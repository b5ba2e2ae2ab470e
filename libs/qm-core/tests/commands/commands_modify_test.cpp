// clip_modify and clip_paste_properties, the change steps of the per-clip modify routine
// (keyframes, group member records) and the loop-flag and JSON text helpers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/body.hpp"
#include "commands/clip/group_member_steps.hpp"
#include "commands/clip/json_replace_text.hpp"
#include "commands/clip/keyframe_steps.hpp"
#include "commands/clip/loop_flags.hpp"
#include "commands/clip/properties.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_modify_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
namespace cmd = qm_core::commands::clip;
using cmd::clip_modify::ClipModify;
using cmd::clip_paste_properties::ClipPasteProperties;
using cmd::clip_paste_properties::PropertyPart;
using json = nlohmann::json;
using model::animation::AnimProp;
using model::animation::Keyframe;

// Leaves every other field at its default, so a test sends just the values it sets afterwards.
ClipModify modify(std::vector<ClipId> ids) {
  ClipModify m;
  m.clip_ids = std::move(ids);
  return m;
}

// The clip after a one-clip clip_modify; the clip unchanged when the list is empty.
Clip modified(const Project& p, const ClipModify& m) {
  const Result r = run(p, m);
  // EXPECT rather than ASSERT, since ASSERT needs a void function. After a refusal the line below
  // falls back to the stored clip, so the caller still gets a value and its own checks go on.
  EXPECT_TRUE(r) << refusal(r);
  // An empty change list means the command succeeded with nothing to do, so the clip is read from
  // the project.
  if (!r || r->empty()) return find(p, m.clip_ids.front());
  EXPECT_EQ(r->size(), 1u);
  return changed(r->front()).after;
}

// Every text field set here differs from what the style test sends or is expected to survive it:
// the shadow is there to be removed and size 96 to be replaced, while the text must stay.
Clip title_clip(int n) {
  Clip c = clip(n, TrackKind::Titles, 0, 2, ClipKind::Title);
  model::clip::TextContent t;
  t.text = "Hello";
  t.size = 96;
  t.weight = 700;
  t.color = "#FFFFFF";
  t.shadow = model::clip::Shadow{"#000000"};
  c.content = model::clip::ClipContent(t);
  return c;
}

TEST(ClipModify, ChecksBeforeAnyClipIsLookedUp) {
  const Project p = project({title_clip(1)});
  struct Case {
    const char* name;
    std::function<void(ClipModify&)> set;
    // An empty string marks a value that passes the checks.
    std::string refused;
  };
  const Case cases[] = {
      {"grade", [](ClipModify& m) { m.grade = model::clip::ColorGrade{}, m.grade->contrast = 500; },
       "grade.contrast must be −100…100, got 500"},
      {"width 0", [](ClipModify& m) { m.width = 0; }, "width must be 0 (exclusive)–100 (got 0)"},
      {"width 100 passes", [](ClipModify& m) { m.width = 100; }, ""},
      {"height above 100", [](ClipModify& m) { m.height = 101; },
       "height must be 0 (exclusive)–100 (got 101)"},
      {"opacity", [](ClipModify& m) { m.opacity = 1.5f; }, "opacity must be 0–1 (got 1.5)"},
      {"backdrop", [](ClipModify& m) { m.backdrop = model::clip::BackdropKey{"#12345"}; },
       "backdrop colour is #RRGGBB"},
      {"style on a clip that isn't there",
       [](ClipModify& m) { m.style = std::map<std::string, qm_core::rec::JsonValue>{}; },
       "no clip " + cid(9).to_string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing clip is listed too: the value checks come first.
    ClipModify m = modify({cid(1), cid(9)});
    c.set(m);
    // Clip 1 exists and clip 9 does not, so each run is refused in the end, and the message tells
    // which check came first.
    const std::string got = refusal(run(p, m));
    // A value that passes gets as far as the clip lookup: width 100 is in range, so the refusal is
    // about clip 9. Width 0 is refused on the value itself and clip 9 is never mentioned.
    EXPECT_EQ(got, c.refused.empty() ? "clip " + cid(9).to_string() + " not found" : c.refused);
  }
  // An empty id list is refused, not treated as a request with nothing to do.
  EXPECT_EQ(refusal(run(p, modify({}))), "clip_ids must list at least one item");
}

TEST(ClipModify, HowValuesLand) {
  Clip base = title_clip(1);
  // An old-style focus point on the transform, with no focus settings on the clip itself. The
  // focus case below expects 0.2 to be carried over and both transform fields to be reset.
  base.transform.focus = 7;
  base.transform.focus_x = 0.2f;
  const Project p = project({base});
  struct Case {
    const char* name;
    std::function<void(ClipModify&)> set;
    std::function<void(const Clip&)> check;
  };
  // Values close to neutral are stored as no setting at all: a crop of 5e-5 on all four edges and
  // a pivot 5e-5 off the centre both vanish, while a crop of 0.001 on a single edge is kept.
  // Out-of-range numbers in this table are clamped, not refused, unlike the width and opacity
  // cases of the test above.
  const Case cases[] = {
      {"x marks the clip placed", [](ClipModify& m) { m.x = 0.1f; },
       [](const Clip& c) {
         // A new x also sets this flag, even though the request never mentions it. That is why a
         // position field can produce a change where the number alone would not.
         EXPECT_TRUE(c.placed);
         EXPECT_EQ(c.transform.x, 0.1f);
       }},
      {"crop of almost nothing",
       [](ClipModify& m) { m.crop = model::clip::Crop{5e-5f, 5e-5f, 5e-5f, 5e-5f}; },
       [](const Clip& c) { EXPECT_FALSE(c.crop); }},
      {"crop of one edge", [](ClipModify& m) { m.crop = model::clip::Crop{0.001f, 0, 0, 0}; },
       [](const Clip& c) { EXPECT_TRUE(c.crop); }},
      {"contain at the centre",
       [](ClipModify& m) { m.fit = model::clip::ContentFit{model::clip::ImageFit::contain}; },
       [](const Clip& c) { EXPECT_FALSE(c.fit); }},
      {"fit clamped",
       [](ClipModify& m) {
         m.fit = model::clip::ContentFit{model::clip::ImageFit::cover, 5, 0.2f};
       },
       [](const Clip& c) {
         // ASSERT returns from this lambda only, which keeps the next line from reading an empty
         // optional while the loop goes on with the other cases.
         ASSERT_TRUE(c.fit);
         // 5 is cut to the upper limit 1; the 0.2 given for the other axis is already in range.
         EXPECT_EQ(c.fit->x, 1.0f);
       }},
      {"z clamped", [](ClipModify& m) { m.z = 30000; },
       [](const Clip& c) { EXPECT_EQ(c.transform.z, 20000.0f); }},
      {"focus on a clip without focus settings", [](ClipModify& m) { m.focus = 150; },
       [](const Clip& c) {
         ASSERT_TRUE(c.focus);
         // With no settings to change, a blur value creates them, and the shape it creates is a
         // lens. The shape matters for the limit: a lens takes 150 as it is, whereas the band at
         // the end of this test is cut to 120.
         EXPECT_EQ(c.focus->shape, model::focus::FocusShape::Lens);
         EXPECT_EQ(c.focus->blur, 150.0f);
         EXPECT_EQ(c.focus->x, 0.2f) << "from the transform's old focus point";
         // The old fields go back to 0 and 0.5 once the point has moved to the clip's focus
         // settings, so the focus is not held in two places.
         EXPECT_EQ(c.transform.focus, 0.0f);
         EXPECT_EQ(c.transform.focus_x, 0.5f);
       }},
      {"pivot at the centre is no pivot", [](ClipModify& m) { m.pivot_x = 0.50005f; },
       [](const Clip& c) { EXPECT_FALSE(c.pivot); }},
      {"pivot clamped", [](ClipModify& m) { m.pivot_x = 3; },
       [](const Clip& c) { EXPECT_EQ(c.pivot, (std::array{2.0f, 0.5f})); }},
      {"reveal and its removal",
       [](ClipModify& m) {
         m.reveal = model::clip::Reveal{};
         // Setting and removing in one request is allowed, and the removal wins.
         m.remove_reveal = true;
       },
       [](const Clip& c) { EXPECT_FALSE(c.reveal); }},
      {"echo capped", [](ClipModify& m) { m.echo = model::clip::Echo{20}; },
       [](const Clip& c) { EXPECT_EQ(c.echo->count, 8); }},
      {"echo off", [](ClipModify& m) { m.echo = model::clip::Echo{0}; },
       [](const Clip& c) { EXPECT_FALSE(c.echo); }},
      {"label of spaces", [](ClipModify& m) { m.label = "   "; },
       [](const Clip& c) { EXPECT_FALSE(c.label); }},
      {"label trimmed", [](ClipModify& m) { m.label = "  Intro "; },
       [](const Clip& c) { EXPECT_EQ(c.label, "Intro"); }},
      {"clip_to_frame", [](ClipModify& m) { m.clip_to_frame = true; },
       [](const Clip& c) { EXPECT_FALSE(c.zoom_whole_frame); }},
      {"neutral grade removes it", [](ClipModify& m) { m.grade = model::clip::ColorGrade{}; },
       [](const Clip& c) { EXPECT_FALSE(c.grade); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipModify m = modify({cid(1)});
    c.set(m);
    // Each case starts again from the same unmodified project, so no case sees the result of an
    // earlier one and their order doesn't matter.
    c.check(modified(p, m));
  }

  Clip banded = base;
  banded.focus = model::focus::Focus{};  // a band
  const Project q = project({banded});
  ClipModify m = modify({cid(1)});
  // The same 150 that the lens kept: the limit depends on the shape already on the clip.
  m.focus = 150;
  EXPECT_EQ(modified(q, m).focus->blur, 120.0f);
}

TEST(ClipModify, SameValuesGiveNoChange) {
  const Project p = project({title_clip(1)});
  ClipModify m = modify({cid(1)});
  m.x = 0;
  // Opacity 1 and an empty label are what the clip already has; an empty label counts as no label.
  m.opacity = 1;
  m.label = "";
  // `placed` would change with x: without position fields nothing at all changes.
  m.x.reset();
  const Result r = run(p, m);
  ASSERT_TRUE(r);
  // Success with an empty list, not a refusal. The helper modified() relies on this when it falls
  // back to the stored clip.
  EXPECT_TRUE(r->empty());
}

TEST(ClipModify, StyleMergesIntoTheContent) {
  Clip shape = clip(2, TrackKind::Shapes, 0, 2, ClipKind::Shape);
  shape.content = model::clip::ClipContent(model::clip::ShapeContent{});
  const Project p = project({title_clip(1), shape, clip(3, TrackKind::Music, 0, 1, ClipKind::Music),
                             clip(4, TrackKind::Camera, 0, 1, ClipKind::CameraVideo)});
  // The style is passed as JSON for short notation: a brace list whose entries are all pairs
  // starting with a string becomes an object.
  auto styled = [](std::vector<ClipId> ids, json style) {
    ClipModify m = modify(std::move(ids));
    // The optional has to hold a map before the loop can write keys into it.
    m.style.emplace();
    for (auto& [k, v] : style.items()) (*m.style)[k] = qm_core::rec::JsonValue(v);
    return m;
  };

  const Clip t =
      modified(p, styled({cid(1)}, {{"shadow", nullptr}, {"type", "shape"}, {"size", 50}}));
  // std::get throws if the content is no longer text, so this line also checks that the "type" key
  // did not turn the title into a shape.
  const auto& text = std::get<model::clip::TextContent>(*t.content);
  // A null value in the style deletes the key, so the shadow is gone and not merely reset to a
  // default one.
  EXPECT_FALSE(text.shadow);
  EXPECT_EQ(text.size, 50);
  EXPECT_EQ(text.text, "Hello") << "the rest stays; a top-level type is ignored";

  // Content and style in one request: the content replaces the old one first and the style is
  // merged into it afterwards. In the other order the ellipse would overwrite the corner radius of
  // 12.
  ClipModify with_content = styled({cid(2)}, {{"corner_radius", 12}});
  model::clip::ShapeContent ellipse;
  ellipse.shape = model::clip::ShapeKind::ellipse;
  with_content.content = model::clip::ClipContent(ellipse);
  const Clip reshaped = modified(p, with_content);
  const auto& s = std::get<model::clip::ShapeContent>(*reshaped.content);
  EXPECT_EQ(s.shape, model::clip::ShapeKind::ellipse) << "the style lands on the given content";
  EXPECT_EQ(s.corner_radius, 12);

  // A music clip has nothing to merge a style into, so the request is refused instead of being
  // ignored.
  EXPECT_EQ(refusal(run(p, styled({cid(3)}, {{"size", 1}}))),
            "clip " + cid(3).to_string() + " has no style to change");
  EXPECT_TRUE(run(p, styled({cid(4)}, {{"corner_radius", 3}}))) << "camera clips style as images";
  // A value of the wrong type is refused with a message under the "style: " prefix; only the
  // prefix is compared, so the rest of the wording may change.
  EXPECT_TRUE(refusal(run(p, styled({cid(1)}, {{"size", "big"}}))).starts_with("style: "));
}

TEST(MergeStyle, IsJsonMergePatchPerKey) {
  json target = {{"a", {{"b", 1}, {"c", 2}}}, {"d", 3}};
  // Under "a", the null deletes b, c is not mentioned and stays, and e is added with its nested
  // object.
  cmd::merge_style(target, "a", json{{"b", nullptr}, {"e", {{"f", 1}}}});
  // An object sent over a plain number replaces it: 3 becomes {"x": 1}.
  cmd::merge_style(target, "d", json{{"x", 1}});
  // Null for a key that isn't there must leave no trace; a stored null would fail the comparison
  // below.
  cmd::merge_style(target, "gone", nullptr);
  EXPECT_EQ(target, (json{{"a", {{"c", 2}, {"e", {{"f", 1}}}}}, {"d", {{"x", 1}}}}));
}

// ---- clip_paste_properties ----

TEST(ClipPasteProperties, PartsAndRefusals) {
  Clip source = clip(1, TrackKind::Captions, 0, 2, ClipKind::Caption);
  // The second number is y and the fifth the rotation, the two values read back from the targets
  // below.
  source.transform = {0.1f, 0.7f, 0.8f, 0.1f, 5, 0.5f};
  source.grade = model::clip::ColorGrade{};
  source.grade->contrast = 20;
  source.keyframes = {{AnimProp::Opacity, secs(0), 0}};
  Clip target = clip(2, TrackKind::Captions, 3, 2, ClipKind::Caption);
  Clip title = clip(3, TrackKind::Titles, 0, 2, ClipKind::Title);
  const Project p = project({source, target, title});

  // The source is not a valid target of itself, and naming it twice doesn't help: no target is
  // left.
  EXPECT_EQ(refusal(run(p, ClipPasteProperties{cid(1), {cid(1), cid(1)}})),
            "pick other clips to paste onto");
  EXPECT_EQ(refusal(run(p, ClipPasteProperties{cid(9), {cid(2)}})),
            "no clip " + cid(9).to_string());

  // The third field limits the paste to the listed parts. The source also differs in its box,
  // rotation and keyframes, none of which may come along.
  const Result colour = run(p, ClipPasteProperties{cid(1), {cid(2)}, {PropertyPart::color}});
  ASSERT_TRUE(colour && colour->size() == 1);
  // Comparing the whole clip with a copy that differs in the grade alone proves that nothing else
  // was touched.
  Clip want = target;
  want.grade = source.grade;
  EXPECT_EQ(changed(colour->front()).after, want) << "only the grade";

  // With no list of parts the paste takes more than the colour: the transform and the keyframes
  // come along too.
  const Result placed = run(p, ClipPasteProperties{cid(1), {cid(2), cid(3)}});
  ASSERT_TRUE(placed && placed->size() == 2);
  const Clip& caption = changed((*placed)[0]).after;
  EXPECT_EQ(caption.transform.y, 0.7f) << "captions take the box";
  EXPECT_EQ(caption.keyframes, source.keyframes);
  // The changes come in the order of the target ids, so the second one is the title.
  const Clip& other = changed((*placed)[1]).after;
  // A title takes the rotation from the same transform whose position it refuses.
  EXPECT_EQ(other.transform.rotation, 5.0f);
  EXPECT_EQ(other.transform.y, 0.0f) << "a title keeps its box";
}

TEST(PasteParts, StyleKeepsTheTargetsWords) {
  Clip source = clip(1, TrackKind::Captions, 0, 2, ClipKind::Caption);
  model::clip::TextContent look;
  look.text = "Source";
  look.size = 70;
  look.animator = model::clip::TextAnimator{};
  // One time per word of the source text. They would not fit the words of another clip, which is
  // why the animator is pasted without them.
  look.animator->times = {secs(0), secs(1)};
  source.content = model::clip::ClipContent(look);
  Clip target = clip(2, TrackKind::Captions, 0, 2, ClipKind::Caption);
  model::clip::TextContent words;
  words.text = "Mine";
  target.content = model::clip::ClipContent(words);
  const std::vector parts{PropertyPart::style};
  // Works on the target in place and returns no change list, unlike the commands run through
  // run().
  cmd::paste_parts(source, target, parts);
  const auto& t = std::get<model::clip::TextContent>(*target.content);
  EXPECT_EQ(t.text, "Mine");
  EXPECT_EQ(t.size, 70);
  ASSERT_TRUE(t.animator);
  EXPECT_TRUE(t.animator->times.empty()) << "the target had no animator, so no word times";

  Clip shape = clip(3, TrackKind::Shapes, 0, 1, ClipKind::Shape);
  shape.content = model::clip::ClipContent(model::clip::ShapeContent{});
  // Taken before the paste, so that the comparison covers the whole clip and not just its content.
  const Clip before = shape;
  cmd::paste_parts(source, shape, parts);
  EXPECT_EQ(shape, before) << "different content kinds leave the content";
}

// ---- change steps ----

TEST(KeyframeSteps, AddDeleteSetLock) {
  Clip c = clip(1, TrackKind::Titles, 0, 5, ClipKind::Title);
  // The last value of the first key is its lock. The add below hits the same property and time.
  c.keyframes = {{AnimProp::X, secs(1), 0.1f, {}, true}, {AnimProp::Opacity, secs(2), 1}};
  // A property has at most one key at a given time, so this replaces the locked 0.1 instead of
  // adding a second key. Together with the Y key that makes three: X and Y at 1 s, Opacity at 2 s.
  cmd::add_keyframe(c, AnimProp::X, secs(1), {}, 0.3f);
  cmd::add_keyframe(c, AnimProp::Y, secs(1), {}, 0.4f);
  ASSERT_EQ(c.keyframes.size(), 3u);
  EXPECT_EQ(c.keyframes[0].value, 0.3f);
  EXPECT_FALSE(c.keyframes[0].locked) << "replaced by an unlocked key";
  EXPECT_EQ(c.keyframes[1].property, AnimProp::Y) << "same time: lower property first";

  const Clip before = c;
  // There is no key at 3 s, so deleting it does nothing and raises no error.
  cmd::delete_keyframe(c, AnimProp::X, secs(3));
  EXPECT_EQ(c, before);
  // An empty list and no list mean different things: the empty one locks nothing, while
  // std::nullopt further down locks every key.
  cmd::lock_keyframes(c, true, std::vector<cmd::motion_tools::KeyRef>{});
  EXPECT_EQ(c, before) << "an empty list names no key";
  cmd::lock_keyframes(c, true, std::vector{cmd::motion_tools::KeyRef{AnimProp::Y, secs(1)}});
  EXPECT_TRUE(c.keyframes[1].locked);
  EXPECT_FALSE(c.keyframes[0].locked);
  cmd::lock_keyframes(c, true, std::nullopt);
  for (const Keyframe& k : c.keyframes) EXPECT_TRUE(k.locked);

  // Replacing with an empty set removes all keys of X. Y and Opacity remain, locked or not.
  cmd::replace_property_keyframes(c, AnimProp::X, {});
  EXPECT_EQ(c.keyframes.size(), 2u);
}

TEST(GroupMemberSteps, MotionAtRestAndOtherGroups) {
  Clip c = clip(1, TrackKind::Shapes, 0, 2, ClipKind::Shape);
  model::clip::GroupMotion other{gid(2)};
  other.x = 0.1f;
  model::clip::GroupMotion mine{gid(1)};
  mine.x = 0.2f;
  // The record of group 1 comes first on purpose: the checks below show that replacing it moves it
  // to the end.
  c.group_motions = {mine, other};
  model::clip::GroupMotion moved{gid(1)};
  moved.scale = 2;
  // The record is replaced as a whole, not merged: the x of 0.2 is not carried into the new one.
  cmd::set_group_motion(c, moved);
  ASSERT_EQ(c.group_motions.size(), 2u);
  EXPECT_EQ(c.group_motions[0].group, gid(2));
  EXPECT_EQ(c.group_motions[1], moved) << "the new record goes after the others";

  model::clip::GroupMotion rest{gid(1)};
  // An entrance alone doesn't count as motion, so the record is still at rest. Setting a record at
  // rest removes the group's entry, which leaves one of two.
  rest.in_out = {model::clip::GroupInOut{"entrance", "Fade"}};
  EXPECT_TRUE(cmd::motion_at_rest(rest));
  cmd::set_group_motion(c, rest);
  EXPECT_EQ(c.group_motions.size(), 1u);
  model::clip::GroupMotion nan{gid(1)};
  // NaN compares unequal to everything, so it must come out as not at rest.
  nan.scale = std::nanf("");
  EXPECT_FALSE(cmd::motion_at_rest(nan));

  c.group_masks = {model::clip::GroupMask{gid(1)}, model::clip::GroupMask{gid(2)}};
  // No mask given means remove this group's mask; the one of group 2 stays.
  cmd::set_group_mask(c, gid(1), std::nullopt);
  ASSERT_EQ(c.group_masks.size(), 1u);
  EXPECT_EQ(c.group_masks[0].group, gid(2));

  const Clip before = c;
  // Switching only acts on a record that already exists and never creates one.
  cmd::switch_group_multicam(c, model::clip::GroupMulticam{gid(1)});
  EXPECT_EQ(c, before) << "no multicam record of that group";
}

TEST(SetLoopFlags, CutsBackToTheMediaWhenItStopsLooping) {
  struct Case {
    const char* name;
    MediaKind kind;
    double source_in, speed;
    // An unset flag was not part of the request, though turning looping on still clears play once,
    // as the first case shows.
    std::optional<bool> looped, play_once;
    bool was_looped, was_play_once;
    double want_length;
    bool want_looped, want_play_once;
  };
  // The clip is 10 s long and the media 8 s. When looping stops, the length is cut to (8 -
  // in-point) / speed: 8 s at speed 1, 4 s at speed 2. An in-point of 9 s leaves no media to cut
  // to, so the 10 s stay, and a picture has no end to reach.
  const Case cases[] = {
      {"loop on over play once", MediaKind::video, 0, 1, true, {}, false, true, 10, true, false},
      {"loop off: cut to the media",
       MediaKind::video,
       0,
       1,
       false,
       {},
       true,
       false,
       8,
       false,
       false},
      {"at speed 2", MediaKind::video, 0, 2, false, {}, true, false, 4, false, false},
      {"in-point past the end", MediaKind::video, 9, 1, false, {}, true, false, 10, false, false},
      {"a picture", MediaKind::image, 0, 1, false, {}, true, false, 10, false, false},
      {"play once off keeps a loop",
       MediaKind::video,
       0,
       1,
       {},
       false,
       true,
       false,
       10,
       true,
       false},
      {"both on: play once wins", MediaKind::video, 0, 1, true, true, false, false, 10, false,
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Clip c = clip(1, TrackKind::Broll, 0, 10, ClipKind::Broll);
    c.media_id = mid(1);
    c.source_in = secs(k.source_in);
    c.speed = static_cast<float>(k.speed);
    c.looped = k.was_looped;
    c.play_once = k.was_play_once;
    const std::vector m{media(1, k.kind, 8)};
    cmd::set_loop_flags(m, c, k.looped, k.play_once);
    // The length is checked in every case, so a case that must not cut, such as play once turned
    // off on a loop, is covered as well.
    EXPECT_EQ(c.duration, secs(k.want_length));
    EXPECT_EQ(c.looped, k.want_looped);
    EXPECT_EQ(c.play_once, k.want_play_once);
  }
}

TEST(JsonReplaceText, ArraysOnly) {
  // Strings directly in an array are replaced, at any depth of nested arrays shown here. The
  // object is not entered, even though it sits in an array, so its "old" stays.
  json v = json::array({"old", json::array({"old", "x"}), json{{"k", "old"}}});
  cmd::json_replace_text(v, "old", "new");
  EXPECT_EQ(v, json::array({"new", json::array({"new", "x"}), json{{"k", "old"}}}));
}

TEST(ClipSetSlowMotion, IsTheRoutineItself) {
  const Project p = project({clip(1, TrackKind::Screen, 0, 2)});
  const Result r =
      run(p, cmd::clip_set_speed::ClipSetSlowMotion{{cid(1)}, model::clip::SlowMotion::Smooth});
  ASSERT_TRUE(r && r->size() == 1);
  EXPECT_EQ(changed(r->front()).after.slow_motion, model::clip::SlowMotion::Smooth);
}

// A keyed position moves with the clip: an entrance's slide keyframes shift by what x or y
// moved, so the new place shows and the slide keeps its shape; other keyframes stay.
TEST(ClipModify, AKeyedPositionMovesWithTheClip) {
  Project p = project({title_clip(1)});
  // A reference into the project, so the edits below change the clip the command will read.
  Clip& c = p.timeline.clips.front();
  c.transform.x = 0.3f;
  c.transform.y = 0.4f;
  using model::animation::AnimProp;
  c.keyframes = {Keyframe{AnimProp::X, Time::from_ms(0), 0.1f},
                 Keyframe{AnimProp::X, Time::from_ms(500), 0.3f},
                 Keyframe{AnimProp::Opacity, Time::from_ms(0), 0.0f}};
  ClipModify m = modify({c.id});
  m.x = 0.5f;
  // There is no Y key to shift, and none is added: y changes on the transform alone and the key
  // count stays at three.
  m.y = 0.6f;
  const Clip after = modified(p, m);
  EXPECT_FLOAT_EQ(after.transform.x, 0.5f);
  EXPECT_FLOAT_EQ(after.transform.y, 0.6f);
  ASSERT_EQ(after.keyframes.size(), 3u);
  // x moves from 0.3 to 0.5, so each X key gets the same 0.2 added: 0.1 becomes 0.3 and 0.3
  // becomes 0.5. Without the shift the last key would still pull the clip to 0.3 after the slide.
  EXPECT_NEAR(after.keyframes[0].value, 0.3f, 1e-6);
  EXPECT_NEAR(after.keyframes[1].value, 0.5f, 1e-6);
  EXPECT_EQ(after.keyframes[2].value, 0.0f);
  // The clip is seen where it was put once the slide is over.
  EXPECT_NEAR(model::clip::transform_at(after, Time::from_ms(1500)).x, 0.5f, 1e-5);
}

}  // namespace commands_modify_test
