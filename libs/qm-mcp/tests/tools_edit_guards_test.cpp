// The guards in front of clip_modify, preset_apply and a batch's preset calls.
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/group.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/design_review/clip_modify_checks.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "tools/dispatch/door.hpp"
#include "tools/dispatch/edit_guards.hpp"
#include "tools/dispatch/edit_prepass.hpp"
#include "tools_support.hpp"

namespace tools_edit_guards_test {

using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::animation::AnimProp;
using qm_core::model::animation::Keyframe;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::FrameSize;
using qm_core::model::clip::GroupLayout;
using qm_core::model::project::Project;
using namespace tools_support;
namespace design_fix = qm_mcp::design_fix;

// Builds a title clip that the checks see as text content. Tests vary the words and x; y is fixed
// at 0.2, and the span runs from 0 to 3'000'000, so clips made here overlap in time unless a test
// changes that.
Clip text_clip(std::string words, float x = 0.1f) {
  Clip c = clip_at(0, 3'000'000, qm_core::model::clip::TrackKind::Titles);
  c.kind = qm_core::model::clip::ClipKind::Title;
  // Read from JSON so that every other field takes its stored default.
  auto text = qm_core::rec::from_tree<qm_core::model::clip::TextContent>(
      json{{"text", std::move(words)}, {"size", 60}, {"weight", 400}, {"color", "#ffffff"}});
  EXPECT_TRUE(text.has_value());
  c.content = qm_core::model::clip::ClipContent(*text);
  c.transform.x = x;
  c.transform.y = 0.2f;
  return c;
}

// A clip whose content kind is "shape", used where a check has to meet something other than text.
Clip shape_clip() {
  Clip c = clip_at(0, 3'000'000, qm_core::model::clip::TrackKind::Shapes);
  c.kind = qm_core::model::clip::ClipKind::Shape;
  c.content = qm_core::model::clip::ClipContent(qm_core::model::clip::ShapeContent{});
  return c;
}

// Makes a group with a layout. Clips belong together when their groups carry the same id, so a
// test calls this once per member with one shared id. The frame is what decides the outcome of a
// move: hug lets the group move, safe_area and fill_canvas make it refuse.
ClipGroup laid_out(qm_core::GroupId id, FrameSize frame) {
  ClipGroup g;
  g.id = id;
  g.name = "Card";
  GroupLayout layout;
  layout.frame = frame;
  g.layout = layout;
  return g;
}

std::string id_of(const Clip& c) { return c.id.to_string(); }

// Fields not set here keep the defaults of Keyframe, so tests state just the property, time and
// value they depend on.
Keyframe key(AnimProp prop, std::int64_t at, float value) {
  Keyframe k;
  k.property = prop;
  k.time = qm_core::Time{at};
  k.value = value;
  return k;
}

// The rewrite applies when the ids are known text clips and the content is an object. It then
// answers with new arguments in which "content" has become "style"; otherwise it answers nothing
// and the call goes on as it was sent.
TEST(ClipModifyChecks, ContentAsStyle) {
  const Clip a = text_clip("One"), b = text_clip("Two"), s = shape_clip();
  const Project p = project_with({a, b, s});
  struct Case {
    const char* what;
    json args;
    // No value means the arguments are to be left alone, which differs from a rewrite that ends in
    // an empty style.
    std::optional<json> expected;
  };
  // The second row shows the merge: content gives color #ff0000 and size 80, style gives color
  // #00ff00, and the result is color #00ff00 with size 80. "type" says what the content is and
  // isn't a style member, so it is left out, which is why a content with nothing but a type
  // becomes an empty style.
  const Case cases[] = {
      {"text content on two text clips becomes style",
       json{{"clip_ids", {id_of(a), id_of(b)}},
            {"content", {{"type", "text"}, {"color", "#ff0000"}}}},
       json{{"clip_ids", {id_of(a), id_of(b)}}, {"style", {{"color", "#ff0000"}}}}},
      {"the explicit style wins on equal keys, other members stay",
       json{{"clip_ids", {id_of(a)}},
            {"label", "L"},
            {"content", {{"color", "#ff0000"}, {"size", 80}}},
            {"style", {{"color", "#00ff00"}}}},
       json{{"clip_ids", {id_of(a)}},
            {"label", "L"},
            {"style", {{"color", "#00ff00"}, {"size", 80}}}}},
      {"only the type gives an empty style",
       json{{"clip_ids", {id_of(a)}}, {"content", {{"type", "text"}}}},
       json{{"clip_ids", {id_of(a)}}, {"style", json::object()}}},
      {"a clip of another kind leaves the arguments alone",
       json{{"clip_ids", {id_of(a), id_of(s)}},
            {"content", {{"type", "text"}, {"color", "#ff0000"}}}},
       std::nullopt},
      {"an unknown id leaves them alone",
       json{{"clip_ids", {id_of(a), qm_core::ClipId::random().to_string()}},
            {"content", {{"color", "#f00"}}}},
       std::nullopt},
      {"no ids", json{{"clip_ids", json::array()}, {"content", {{"color", "#f00"}}}}, std::nullopt},
      {"content that isn't an object", json{{"clip_ids", {id_of(a)}}, {"content", "text"}},
       std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(design_fix::content_as_style(p, c.args), c.expected) << c.what;

  // The kinds the rewrite compares, in the ids' order.
  Clip bare = clip_at(0, 1'000'000, qm_core::model::clip::TrackKind::Shapes);
  // Without content a clip has no kind to name, and the last check below shows that this gives no
  // list at all.
  bare.content.reset();
  const Project q = project_with({a, s, bare});
  using Ids = std::vector<std::string>;
  // The answer follows the ids and not the timeline: the shape is asked for first though it stands
  // second in the project, and the repeated id gives a repeated kind.
  EXPECT_EQ(design_fix::clip_content_kinds(Ids{id_of(s), id_of(a), id_of(a)}, q),
            (Ids{"shape", "text", "text"}));
  // No ids give an empty list here, which isn't a failure; content_as_style has to turn that case
  // away itself.
  EXPECT_EQ(design_fix::clip_content_kinds(Ids{}, q), Ids{});
  // One unknown id voids the whole answer. A shorter list would no longer line up with the ids and
  // could pass for a list of text clips.
  EXPECT_EQ(design_fix::clip_content_kinds(Ids{id_of(a), qm_core::ClipId::random().to_string()}, q),
            std::nullopt);
  EXPECT_EQ(design_fix::clip_content_kinds(Ids{id_of(bare)}, q), std::nullopt) << "no content";
}

// The check has three outcomes: arguments for moving the whole group, a refusal with a text for
// the caller, or NotAMove, which leaves the call to run as an ordinary edit.
TEST(ClipModifyChecks, GroupMove) {
  const auto free_group = qm_core::GroupId::random(), safe_group = qm_core::GroupId::random();
  Clip a = text_clip("A", 0.1f), b = text_clip("B", 0.3f), apart = text_clip("C", 0.5f);
  Clip s1 = text_clip("S1"), s2 = text_clip("S2"), plain = text_clip("P");
  a.group = laid_out(free_group, FrameSize::hug);
  b.group = laid_out(free_group, FrameSize::hug);
  apart.group = laid_out(free_group, FrameSize::hug);
  apart.sizing = qm_core::model::clip::LayerSizing{};
  // An absolute layer keeps its own place but remains in the group. It goes along when a sibling
  // is moved, yet moving it by itself is no group move, as the table below shows.
  apart.sizing->absolute = true;
  s1.group = laid_out(safe_group, FrameSize::safe_area);
  s2.group = laid_out(safe_group, FrameSize::safe_area);
  const Project p = project_with({a, b, apart, s1, s2, plain});

  // One member is named with an absolute x, and the answer turns that into a shift for the group:
  // b stands at 0.3 and asks for 0.5, so dx is 0.2. No y was given, so dy is 0 and the group keeps
  // its height on the canvas.
  const auto nudge = design_fix::group_move(p, json{{"clip_ids", {id_of(b)}}, {"x", 0.5}});
  ASSERT_TRUE(std::holds_alternative<json>(nudge));
  const json& moved = std::get<json>(nudge);
  EXPECT_EQ(moved["clip_ids"], json({id_of(a), id_of(b), id_of(apart)}))
      << "every member, in timeline order";
  // Compared with a tolerance because the clip stores x as a float, and 0.3f is not exactly 0.3.
  EXPECT_NEAR(moved["dx"].get<double>(), 0.5 - 0.3, 1e-6);
  EXPECT_EQ(moved["dy"].get<double>(), 0.0);

  const auto refused = design_fix::group_move(p, json{{"clip_ids", {id_of(s1)}}, {"y", 0.5}});
  ASSERT_TRUE(std::holds_alternative<design_fix::GroupRefusal>(refused));
  // The text is checked whole because it is the caller's way out: it names the group and the
  // commands that do work on such a layout.
  EXPECT_EQ(
      std::get<design_fix::GroupRefusal>(refused).text,
      "Not moved: group " + safe_group.to_string() +
          " is laid out on the safe area, which places its layers on any canvas, so a move "
          "can't stay and would split it. Move it with clip_group_layout on that group: "
          "`justify` and `align` (start, center, end) pick the edge it sits by, `padding` and "
          "`padding_y` how far in (px at 1080). Or set a layer apart with clip_set_sizing "
          "{absolute: true} to place it on its own.");

  struct NotMove {
    const char* what;
    json args;
  };
  // Each row spoils one condition of a plain group move. The first matters most for callers: a
  // rotation sent along with x can't be expressed as a shift, so the call has to stay an ordinary
  // edit.
  const NotMove none[] = {
      {"an extra key", json{{"clip_ids", {id_of(a)}}, {"x", 0.5}, {"rotation", 10}}},
      {"x that isn't a number", json{{"clip_ids", {id_of(a)}}, {"x", "0.5"}}},
      {"a member set apart", json{{"clip_ids", {id_of(apart)}}, {"x", 0.5}}},
      {"a clip in no group", json{{"clip_ids", {id_of(plain)}}, {"x", 0.5}}},
      {"members of two groups", json{{"clip_ids", {id_of(a), id_of(s1)}}, {"x", 0.5}}},
      {"an unknown id",
       json{{"clip_ids", {id_of(a), qm_core::ClipId::random().to_string()}}, {"x", 0.5}}},
  };
  for (const NotMove& c : none)
    EXPECT_TRUE(std::holds_alternative<design_fix::NotAMove>(design_fix::group_move(p, c.args)))
        << c.what;
}

// Two separate causes are checked per clip: keyframes on a property that the call sets, and a
// layout that places the clip. A clip can have both, and then it gets two warnings.
TEST(ClipModifyChecks, GeometryWarnings) {
  const auto group = qm_core::GroupId::random();
  Clip keyed_x = text_clip("X"), keyed_xy = text_clip("XY"), grouped = text_clip("G");
  keyed_x.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::X, 500'000, 0.2f)};
  keyed_xy.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::Y, 0, 0.1f)};
  grouped.keyframes = {key(AnimProp::X, 0, 0.1f)};
  grouped.group = laid_out(group, FrameSize::hug);
  const Project p = project_with({keyed_x, keyed_xy, grouped});
  // These two helpers build the expected texts from a clip's id, so the table can say which
  // warnings come and in what order.
  const auto keys = [](const Clip& c) {
    return "Keyframes control this on " + id_of(c) + ": change them with keyframe_set too.";
  };
  const auto layout = [](const Clip& c) {
    return "Auto layout places " + id_of(c) +
           ": move its group with clip_group_layout (justify, align, padding), or set the layer "
           "apart with clip_set_sizing {absolute: true}. Don't take layers out of a saved "
           "preset's group: what's left behind (its sound, a bar) no longer goes with it.";
  };
  struct Case {
    const char* what;
    json args;
    std::vector<std::string> expected;
  };
  // The keyframe check goes by property: keys on x don't concern a new width, and keys on both x
  // and y still give one warning for the clip. In the row with repeated ids, the call names
  // grouped, keyed_x, grouped; the answer has keyed_x first, as in the timeline, and grouped once
  // with its two warnings.
  const Case cases[] = {
      {"width on a clip keyed on x only", json{{"clip_ids", {id_of(keyed_x)}}, {"width", 0.5}}, {}},
      {"x and y on a clip keyed on both: one warning",
       json{{"clip_ids", {id_of(keyed_xy)}}, {"x", 0.5}, {"y", 0.5}},
       {keys(keyed_xy)}},
      {"a laid-out clip keyed on x: keyframes first",
       json{{"clip_ids", {id_of(grouped)}}, {"x", 0.5}},
       {keys(grouped), layout(grouped)}},
      {"ids twice, timeline order",
       json{{"clip_ids", {id_of(grouped), id_of(keyed_x), id_of(grouped)}}, {"x", 0.5}},
       {keys(keyed_x), keys(grouped), layout(grouped)}},
      {"no geometry", json{{"clip_ids", {id_of(keyed_x)}}, {"opacity", 0.5}}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(design_fix::geometry_warnings(p, c.args), c.expected) << c.what;
}

TEST(EditGuardReads, NewClipIdsAndWhichCheckAnswers) {
  const auto group = qm_core::GroupId::random();
  Clip kept = text_clip("Kept"), changed = text_clip("Changed"), added = text_clip("New");
  Clip member = text_clip("M", 0.2f), other = text_clip("O", 0.4f);
  member.group = laid_out(group, FrameSize::hug);
  other.group = laid_out(group, FrameSize::hug);
  // The ids are noted before the edit and compared with the host's clips after it, so an id
  // missing from this set is what makes a clip new.
  const std::set<std::string> before{id_of(kept), id_of(changed), id_of(member), id_of(other)};
  // Same id, new position: the comparison looks at ids alone, so this must not count as new.
  Clip changed_now = changed;
  changed_now.transform.x = 0.7f;
  Clip replaced = kept;
  // Same content, new id: this does count as new, although nothing on the canvas looks different.
  replaced.id = qm_core::ClipId::random();
  struct NewIds {
    const char* what;
    std::vector<Clip> clips;
    std::vector<std::string> expected;
  };
  const NewIds ids[] = {
      {"nothing added", {kept, changed, member, other}, {}},
      {"a clip only changed is not new", {kept, changed_now, member, other}, {}},
      {"added, in clip order", {added, kept, changed, member, other}, {id_of(added)}},
      {"a clip replaced by one with a new id",
       {replaced, changed, member, other},
       {id_of(replaced)}},
  };
  for (const NewIds& c : ids) {
    // A new host per row, so the clips of one row can't be seen by the next.
    qm_mcp::MemoryHost host(project_with(c.clips));
    EXPECT_EQ(qm_mcp::dispatch::preset_new_clip_ids(host, before).value(), c.expected) << c.what;
  }
  // A host without a project gives no value, which callers can tell apart from an empty list, the
  // answer for a project where nothing was added.
  qm_mcp::MemoryHost none;
  EXPECT_FALSE(qm_mcp::dispatch::preset_new_clip_ids(none, before).has_value());

  // The content check answers first; the move check runs only when it has nothing.
  const Project p = project_with({member, other});
  // These arguments carry both a restyle and an x on a group member. The restyle is answered and
  // the move is left at NotAMove, so the caller gets one rewrite to run, not two.
  const auto content = qm_mcp::dispatch::clip_modify_prechecks(
      p, json{{"clip_ids", {id_of(member)}}, {"content", {{"color", "#ff0000"}}}, {"x", 0.5}});
  ASSERT_TRUE(content.content.has_value());
  EXPECT_EQ((*content.content)["style"], json({{"color", "#ff0000"}}));
  EXPECT_TRUE(std::holds_alternative<design_fix::NotAMove>(content.move));
  // The same clip and x without the content: now the move check runs and names both members though
  // one was sent.
  const auto move =
      qm_mcp::dispatch::clip_modify_prechecks(p, json{{"clip_ids", {id_of(member)}}, {"x", 0.5}});
  EXPECT_FALSE(move.content.has_value());
  ASSERT_TRUE(std::holds_alternative<json>(move.move));
  EXPECT_EQ(std::get<json>(move.move)["clip_ids"], json({id_of(member), id_of(other)}));
}

// Clip a is both keyed on x and placed by a layout, which is the way to get two warnings out of
// one clip.
TEST(ClipModifyGuard, TwoWarningsComeAsOneBlockJoinedByASpace) {
  const auto group = qm_core::GroupId::random();
  Clip a = text_clip("A"), b = text_clip("B", 0.3f);
  a.keyframes = {key(AnimProp::X, 0, 0.1f)};
  a.group = laid_out(group, FrameSize::hug);
  b.group = laid_out(group, FrameSize::hug);
  // Both clips span the same time, so they are put on separate lanes.
  b.lane_index = 1;
  qm_mcp::MemoryHost host(project_with({a, b}));
  // The turn makes it no plain move, so the group isn't moved and both warnings are said.
  const json args{{"clip_ids", {id_of(a)}}, {"x", 0.5}, {"rotation", 5}};
  std::vector<std::string> warnings;
  // The callback has to return an Answer, but what the test needs leaves through the captured
  // variable, so a null answer will do.
  host.with_project([&](Document& d) {
    warnings = qm_mcp::dispatch::clip_modify_warnings(d.project(), args);
    return qm_mcp::Answer(json(nullptr));
  });
  // The warnings are first asked for directly, so the dispatcher's text can be compared with them
  // and not with a second copy of the wording.
  ASSERT_EQ(warnings.size(), 2u);
  const json answer = qm_mcp::dispatch::call_tool(host, "clip_modify", args);
  ASSERT_FALSE(is_error(answer)) << answer.dump();
  // The first block is the edit's own answer, and the second holds the warnings together. A block
  // per warning would make this three.
  ASSERT_EQ(answer["content"].size(), 2u) << answer.dump();
  EXPECT_EQ(answer["content"][1]["text"], warnings[0] + " " + warnings[1]);
}

// ---- through the dispatcher ----

TEST(ClipModifyGuard, RestylesMovesTheGroupWarnsOrRefuses) {
  // The second group fills the canvas, so the last step meets the refusal, while the first group
  // hugs its layers and can move.
  const auto group = qm_core::GroupId::random(), pinned = qm_core::GroupId::random();
  Clip a = text_clip("A", 0.1f), b = text_clip("B", 0.3f), keyed = text_clip("K");
  Clip s = text_clip("S");
  a.group = laid_out(group, FrameSize::hug);
  b.group = laid_out(group, FrameSize::hug);
  keyed.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::X, 500'000, 0.4f)};
  s.group = laid_out(pinned, FrameSize::fill_canvas);
  // One lane each, since they overlap in time.
  b.lane_index = 1;
  keyed.lane_index = 2;
  s.lane_index = 3;
  qm_mcp::MemoryHost host(project_with({a, b, keyed, s}));
  // Copies the clip out of the project as it is now. The copy is needed because the document is
  // reached only inside the callback, and the id has to be in the project since the result is read
  // without a check.
  const auto clip = [&](const Clip& c) {
    std::optional<Clip> out;
    host.with_project([&](Document& d) {
      out = *d.project().timeline.find_clip(c.id);
      return qm_mcp::Answer(json(nullptr));
    });
    return *out;
  };

  // Content sent as a restyle.
  const json restyled = qm_mcp::dispatch::call_tool(
      host, "clip_modify",
      json{{"clip_ids", {id_of(a)}}, {"content", {{"type", "text"}, {"color", "#ff0000"}}}});
  ASSERT_FALSE(is_error(restyled)) << restyled.dump();
  // Kept in a variable because the pointer taken on the next line points into it; taken from a
  // temporary it would dangle.
  const Clip restyled_a = clip(a);
  const auto* text = std::get_if<qm_core::model::clip::TextContent>(&*restyled_a.content);
  ASSERT_NE(text, nullptr);
  // The color was sent in lower case and is stored in upper case, so a comparison with the text
  // that was sent would fail.
  EXPECT_EQ(text->color, "#FF0000");
  EXPECT_EQ(text->text, "A") << "the words stay";

  // One member moved: the whole group moves with it.
  const json moved =
      qm_mcp::dispatch::call_tool(host, "clip_modify", json{{"clip_ids", {id_of(b)}}, {"x", 0.5}});
  ASSERT_FALSE(is_error(moved)) << moved.dump();
  EXPECT_EQ(moved["content"].back()["text"], std::string(qm_mcp::dispatch::group_moved_note));
  // The layout then places the members again; both went right, together.
  EXPECT_GT(clip(a).transform.x, 0.1f);
  EXPECT_GT(clip(b).transform.x, 0.3f);

  // Geometry under keyframes: applied, with the warning.
  const json warned = qm_mcp::dispatch::call_tool(host, "clip_modify",
                                                  json{{"clip_ids", {id_of(keyed)}}, {"x", 0.6}});
  ASSERT_FALSE(is_error(warned)) << warned.dump();
  EXPECT_EQ(warned["content"].back()["text"],
            "Keyframes control this on " + id_of(keyed) + ": change them with keyframe_set too.");
  // The dispatcher's own marker skips the guard, and the command never sees it.
  const json marked = qm_mcp::dispatch::call_tool(
      host, "clip_modify", json{{"clip_ids", {id_of(keyed)}}, {"x", 0.7}, {"_warned", false}});
  ASSERT_FALSE(is_error(marked)) << marked.dump();
  EXPECT_EQ(marked["content"].size(), 1u) << marked.dump();
  EXPECT_NEAR(clip(keyed).transform.x, 0.7f, 1e-5);

  // A group pinned to the canvas: refused, nothing moves.
  const json refused =
      qm_mcp::dispatch::call_tool(host, "clip_modify", json{{"clip_ids", {id_of(s)}}, {"x", 0.5}});
  ASSERT_TRUE(is_error(refused));
  EXPECT_TRUE(first_text(refused).starts_with("Not moved: group " + pinned.to_string() +
                                              " is laid out on the canvas"))
      << first_text(refused);
  // text_clip put it at 0.1, and it is still there, so the refusal came before any change to the
  // project.
  EXPECT_NEAR(clip(s).transform.x, 0.1f, 1e-5);
}

// The title gets a large box around the middle of the canvas so that the sticker applied at the
// same time lands on it.
TEST(PresetApplyGuard, SaysWhatTheNewLayersStillGetWrong) {
  Clip hi = text_clip("Hi", 0.3f);
  hi.transform.width = 0.4f;
  hi.transform.height = 0.3f;
  hi.transform.y = 0.35f;
  qm_mcp::MemoryHost host(project_with({hi}));
  // Over the title: applied, and the overlap that no fix can take away is said.
  const json over = qm_mcp::dispatch::call_tool(host, "preset_apply",
                                                json{{"preset_id", "text.sticker"}, {"start", 0}});
  ASSERT_FALSE(is_error(over)) << over.dump();
  // The layer is added even though it overlaps: the note comes as a second block after the edit's
  // answer and doesn't turn the call into an error.
  ASSERT_EQ(over["content"].size(), 2u) << over.dump();
  const std::string note = over["content"][1]["text"].get<std::string>();
  // The note opens with the words of the new layer and closes with those of the clip it covers, so
  // the caller learns both sides of the overlap.
  EXPECT_TRUE(note.starts_with(std::string(qm_mcp::dispatch::display_note_start) + "\"WOW\""))
      << note;
  EXPECT_TRUE(note.ends_with("Hi\". Shorten the words or pick another item.")) << note;
  // Clear of everything: no note.
  const json clear = qm_mcp::dispatch::call_tool(
      host, "preset_apply", json{{"preset_id", "text.sticker"}, {"start", 20'000'000}});
  ASSERT_FALSE(is_error(clear)) << clear.dump();
  EXPECT_EQ(clear["content"].size(), 1u) << clear.dump();
}

// The scan finds calls by an exact command name in an object. A capital, a trailing space, a
// number as the command, and items that aren't objects are passed over without an error, so a
// malformed batch can still be scanned.
TEST(BatchPresetScan, VisitsEachPresetApplyOnceInOrder) {
  const json calls = json::parse(R"([
    {"command": "preset_apply", "args": {"n": 1}},
    {"command": "Preset_apply"}, {"command": "preset_apply "}, {"command": 5}, "preset_apply", 7,
    {"command": "clip_move"},
    {"command": "preset_apply", "args": {"n": 2}}])");
  // The caller owns the cursor: it starts at 0 and goes into each call unchanged, because it is
  // what lets the next call go on after the last find.
  std::size_t cursor = 0;
  std::vector<int> seen;
  // A null pointer ends the scan. The loop reads "n" from each find, and the near misses carry no
  // args, so the list of numbers shows which calls were picked.
  while (const json* call = qm_mcp::dispatch::next_preset_apply_call(calls, cursor))
    seen.push_back((*call)["args"]["n"].get<int>());
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(qm_mcp::dispatch::next_preset_apply_call(calls, cursor), nullptr)
      << "used up stays used up";
  std::size_t empty_cursor = 0;
  EXPECT_EQ(qm_mcp::dispatch::next_preset_apply_call(json::array(), empty_cursor), nullptr);
}

// The dispatcher's door, counting the calls that pass it.
int door_calls = 0;
// Takes the place of the dispatcher's usual door function and hands the call on to it, so the
// tools behave as usual while the count rises.
qm_mcp::Answer counted_run(qm_mcp::ToolHost& host, std::string_view name, json args) {
  ++door_calls;
  return qm_mcp::dispatch::run_dispatched(host, name, std::move(args));
}

// When the guard rewrites a call, it must carry out the new edit itself. Sending it through the
// door again would count as a second tool call and run the guards a second time.
TEST(ClipModifyGuard, ItsStepRunsTheEditWithoutASecondCallThroughTheDoor) {
  const auto group = qm_core::GroupId::random();
  Clip a = text_clip("A", 0.1f), b = text_clip("B", 0.3f), keyed = text_clip("K");
  a.group = laid_out(group, FrameSize::hug);
  b.group = laid_out(group, FrameSize::hug);
  b.lane_index = 1;
  keyed.keyframes = {key(AnimProp::X, 0, 0.1f), key(AnimProp::X, 500'000, 0.4f)};
  keyed.lane_index = 2;
  struct Case {
    const char* what;
    json args;
    std::size_t blocks;  // the answer's content blocks: the edit's, and a note or warning
  };
  // The rows take the guard's different paths: a restyle, a group move, a warning, and nothing to
  // say. A restyle has one block because the rewrite isn't announced, while a group move has two
  // because its note is.
  const Case cases[] = {
      {"content sent as a restyle",
       json{{"clip_ids", {id_of(a)}}, {"content", {{"type", "text"}, {"color", "#ff0000"}}}}, 1},
      {"one member of a group moved: the group moves", json{{"clip_ids", {id_of(b)}}, {"x", 0.5}},
       2},
      {"geometry under keyframes: a warning", json{{"clip_ids", {id_of(keyed)}}, {"x", 0.6}}, 2},
      {"nothing to check", json{{"clip_ids", {id_of(a)}}, {"opacity", 0.5}}, 1},
  };
  // The door is shared by the whole test program, so the counting one is put in for this loop and
  // the usual one set back after it; left in place, it would stay in front of the tests that
  // follow.
  qm_mcp::dispatch::set_door({&counted_run, &qm_mcp::dispatch::listed_tools});
  for (const Case& c : cases) {
    // A new host per row gives the same starting positions and an empty undo list, which the check
    // for one step relies on.
    qm_mcp::MemoryHost host(project_with({a, b, keyed}));
    door_calls = 0;
    const auto answer = qm_mcp::dispatch::run_tool(host, "clip_modify", c.args);
    ASSERT_TRUE(answer.has_value()) << c.what << ": " << answer.error();
    // The one call is the one made just above. A count of 2 would mean that the guard had sent its
    // rewritten edit through the door again.
    EXPECT_EQ(door_calls, 1) << c.what;
    EXPECT_EQ((*answer)["content"].size(), c.blocks) << c.what << ": " << answer->dump();
    host.with_project([&](Document& d) {
      // Whatever the guard did, the user undoes it in one go, including the row where two clips
      // moved for one that was named.
      EXPECT_EQ(d.undo_steps().size(), 1u) << c.what;
      return qm_mcp::Answer(json(nullptr));
    });
  }
  qm_mcp::dispatch::set_door({&qm_mcp::dispatch::run_dispatched, &qm_mcp::dispatch::listed_tools});
}

}  // namespace tools_edit_guards_test
