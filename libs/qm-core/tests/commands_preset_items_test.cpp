// Catalogue items after they were added: found again from any of their layers, their typed words
// read back into their values, rebuilt with new values keeping the hand edits and layer ids; and
// the variables of a saved preset's layers, checked by kind and written into the fields they set.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/preset/items.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/project/project_set_aspect.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/preset/variables.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_edits.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_preset_items_test {

using namespace qm_test::clips;
namespace pr = qm_core::catalog::presets;
namespace pre = qm_core::commands::preset;
namespace mp = qm_core::model::preset;
namespace rec = qm_core::rec;
using qm_core::commands::CommandCall;
using qm_core::commands::preset::apply::PresetApply;
using qm_core::commands::preset::apply::PresetVariablesSet;
using qm_core::edit::Document;
using qm_core::model::clip::ClipGroup;
using qm_core::model::clip::GroupPart;
using qm_core::model::clip::PresetRef;
using qm_core::model::clip::ShapeContent;
using qm_core::model::clip::TextContent;
using json = nlohmann::json;

// Copies a JSON object into the map type the commands take, wrapping each value without changing
// its kind, so 64 stays a number and true stays a boolean. An empty object gives an empty map,
// which stands for "no values given".
pr::JsonObject object(const json& o) {
  pr::JsonObject out;
  for (const auto& [k, v] : o.items()) out.emplace(k, rec::JsonValue(v));
  return out;
}

// Arguments for changing an item's values, asked for through one of its layers. The tests use them
// in two ways: handed straight to set_preset_variables to look at the returned changes, or wrapped
// in a CommandCall so that a Document applies them as an undo step.
PresetVariablesSet values_set(ClipId id, const json& values) {
  PresetVariablesSet a;
  a.clip_id = id;
  a.values = object(values);
  return a;
}

// Both forms need a clip that already holds text content: an empty content is dereferenced
// unchecked, and std::get throws for a shape, picture or generator. The non-const form hands out a
// reference into the clip, so edits through it change that clip.
TextContent& text_in(Clip& c) { return std::get<TextContent>(*c.content); }
const TextContent& text_in(const Clip& c) { return std::get<TextContent>(*c.content); }

// A title layer with known text, size 80, weight 700 and white colour. The lane matters once the
// clips go into a project, where it decides the order of the changes; tests that pass plain
// vectors of clips to the helpers leave them all on lane 0.
Clip text_clip(int n, std::string words, std::uint16_t lane = 0) {
  Clip c = title(n, 1, 4);
  c.lane_index = lane;
  TextContent t;
  t.text = std::move(words);
  t.size = 80;
  t.weight = 700;
  t.color = "#FFFFFF";
  c.content = qm_core::model::clip::ClipContent(std::move(t));
  return c;
}

// ---- a saved preset's variables ----

TEST(PresetVariables, TheSizeOfAFieldsReading) {
  const auto reading = [](json object) {
    pr::JsonObject out;
    for (auto& [k, v] : object.items()) out.emplace(k, rec::JsonValue(v));
    return out;
  };
  struct Case {
    json object;
    std::optional<double> size;
  };
  // Only a JSON number under "size" counts, whole or fractional, and its sign is kept: -3 is
  // handed back, not refused. The string "48" isn't parsed. The large value is 2^53 + 1, which no
  // double can hold; it lies halfway between two doubles and rounds to 2^53.
  const Case cases[] = {
      {json{{"size", 1.5}}, 1.5},
      {json{{"size", 48}}, 48.0},
      {json{{"size", -3}}, -3.0},
      {json{{"size", 9007199254740993ull}}, 9007199254740992.0},  // as far as a double allows
      {json{{"size", "48"}}, std::nullopt},
      {json{{"size", nullptr}}, std::nullopt},
      {json{{"size", json::array({1})}}, std::nullopt},
      {json{{"length", 2}}, std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pre::preset_field_size(reading(c.object)), c.size) << c.object.dump();
    // The same object wrapped as a successful result has to give the same size, so a caller can
    // pass on a field lookup without unwrapping it first.
    const std::expected<pr::JsonObject, qm_core::edit::CoreError> read = reading(c.object);
    EXPECT_EQ(pre::preset_field_size(read), c.size);
  }
  // A failed lookup reads as "no size", the same answer as an object without one; its error isn't
  // passed on.
  const std::expected<pr::JsonObject, qm_core::edit::CoreError> failed =
      std::unexpected(qm_core::edit::CoreError::invalid("no such field"));
  EXPECT_EQ(pre::preset_field_size(failed), std::nullopt);
}

// Each row runs check_value on its own, with the variable always called "v", so the refusals show
// how the name is quoted in the message. An accepted value is turned into an empty string, which
// lets one comparison cover both outcomes.
TEST(PresetVariables, ValuesCheckedByKind) {
  using K = mp::VarKind;
  // The choices go along with every row, not just the Choice ones. That is why the Text and Media
  // rows, whose values aren't in this list, also show that other kinds pay no attention to it.
  const std::vector<std::string> sides{"Left", "Right"};
  struct Case {
    K kind;
    std::optional<std::uint16_t> max;
    std::optional<std::array<float, 2>> range;
    std::string value;
    std::string refusal;  // "" when accepted
  };
  const std::array<float, 2> percent{0, 100};
  // What is trimmed differs by kind: " 42 " and " Yes " pass with their spaces, but " #4F7CFF" is
  // refused. Colours take six or eight hex digits in either case, toggles ignore case, and choices
  // match it exactly. Text length counts characters, not bytes: ten emoji are 40 bytes of UTF-8
  // and still fit a limit of 10, while "elevenchars" has 11 letters and doesn't.
  const std::vector<Case> cases = {
      {K::Colour, {}, {}, "#4F7CFF", ""},
      {K::Colour, {}, {}, "#4f7cff80", ""},
      {K::Colour, {}, {}, "#4F7CF", "\"v\" needs a colour like #4F7CFF"},
      {K::Colour, {}, {}, "4F7CFF", "\"v\" needs a colour like #4F7CFF"},
      {K::Colour, {}, {}, " #4F7CFF", "\"v\" needs a colour like #4F7CFF"},
      {K::Colour, {}, {}, "#GGGGGG", "\"v\" needs a colour like #4F7CFF"},
      {K::Number, {}, percent, " 42 ", ""},
      {K::Number, {}, percent, "150", "\"v\" must be between 0 and 100"},
      {K::Number, {}, {}, "12px", "\"v\" needs a number"},
      {K::Number, {}, {}, "nan", "\"v\" needs a number"},
      {K::Toggle, {}, {}, " Yes ", ""},
      {K::Toggle, {}, {}, "ON", ""},
      {K::Toggle, {}, {}, " 1", ""},
      {K::Toggle, {}, {}, "maybe", "\"v\" needs true or false"},
      {K::Choice, {}, {}, "Right", ""},
      {K::Choice, {}, {}, "left", "\"v\" must be one of: Left, Right"},
      {K::Text, 10, {}, "😀😀😀😀😀😀😀😀😀😀", ""},
      {K::Text, 10, {}, "elevenchars", "\"v\" is longer than 10 characters"},
      {K::Text, {}, {}, std::string(5000, 'a'), ""},
      {K::Media, {}, {}, "anything", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto r = mp::check_value("v", c.kind, c.max, c.range, sides, c.value);
    EXPECT_EQ(r ? std::string() : r.error().message(), c.refusal);
  }
}

TEST(PresetVariables, FieldsReadAndWritten) {
  using F = mp::VarField;
  // Both layers start with a detail that a write should remove: the text has one styled span, the
  // shape four separate corner values. The checks after the table rely on them being there.
  Clip text = text_clip(1, "Hello");
  text_in(text).spans.push_back({});
  Clip shape = clip(2, TrackKind::Shapes, 0, 2, ClipKind::Shape);
  shape.content = qm_core::model::clip::ClipContent(ShapeContent{});
  std::get<ShapeContent>(*shape.content).corners = std::array<float, 4>{1, 2, 3, 4};

  // Writing then reading back, on a copy of the layer each time.
  struct Case {
    const Clip* layer;
    F field;
    std::string write;
    std::optional<std::string> read;  // none: the layer has no such field
  };
  // Numbers out of range are held to the nearest limit, and opacity is read as a percentage with
  // at most two decimals, so 12.3456 comes back as 12.35. Words that aren't a number act
  // differently by field: opacity keeps its old 100, but a size of "big" replaces the layer's 80
  // with 1. Alignment names match by case, and "Right" reads back as center.
  const std::vector<Case> cases = {
      {&text, F::Opacity, "250", "100"},
      {&text, F::Opacity, "-5", "0"},
      {&text, F::Opacity, "12.3456", "12.35"},
      {&text, F::Opacity, "half", "100"},  // no number: left alone
      {&text, F::Size, "0.5", "1"},
      {&text, F::Size, "big", "1"},
      {&text, F::Size, " 64 ", "64"},
      {&text, F::Text, "New words", "New words"},
      {&text, F::Font, "Inter", "Inter"},
      {&text, F::Align, "right", "right"},
      {&text, F::Align, "Right", "center"},
      {&text, F::Color, "#ff0000", "#ff0000"},
      {&text, F::Radius, "8", std::nullopt},
      {&shape, F::Color, "#00FF00", "#00FF00"},
      {&shape, F::Stroke, "#123456", "#123456"},
      {&shape, F::Radius, "-3", "0"},
      {&shape, F::Blur, "12.5", "12.5"},
      {&shape, F::Text, "x", std::nullopt},
      {&shape, F::Media, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    Clip copy = *c.layer;
    mp::write_field(copy, c.field, c.write, std::nullopt);
    EXPECT_EQ(mp::read_field(c.field, copy), c.read);
  }

  Clip retyped = text;
  mp::write_field(retyped, F::Text, "Plain", std::nullopt);
  EXPECT_TRUE(text_in(retyped).spans.empty()) << "new words take the layer's own style";
  // One radius for the whole shape takes the place of the four corner values set at the top, so
  // those have to be gone after the write.
  Clip cornered = shape;
  mp::write_field(cornered, F::Radius, "6", std::nullopt);
  EXPECT_FALSE(std::get<ShapeContent>(*cornered.content).corners);
  EXPECT_EQ(mp::read_field(F::Color, shape), std::nullopt) << "a shape without a fill";
  EXPECT_EQ(mp::read_field(F::Font, text), "") << "no font: the default one";

  // Visibility has no field of its own here; it is written into opacity. Showing a layer that
  // already shows leaves its 0.4 alone, hiding sets 0, and showing it again gives full opacity,
  // because the earlier 0.4 isn't remembered. A word that is neither yes nor no changes nothing.
  Clip faint = text;
  faint.transform.opacity = 0.4f;
  mp::write_field(faint, F::Visible, "true", std::nullopt);
  EXPECT_FLOAT_EQ(faint.transform.opacity, 0.4f);
  mp::write_field(faint, F::Visible, "off", std::nullopt);
  EXPECT_EQ(faint.transform.opacity, 0.0f);
  EXPECT_EQ(mp::read_field(F::Visible, faint), "false");
  mp::write_field(faint, F::Visible, "yes", std::nullopt);
  EXPECT_EQ(faint.transform.opacity, 1.0f);
  mp::write_field(faint, F::Visible, "maybe", std::nullopt);
  EXPECT_EQ(faint.transform.opacity, 1.0f);

  Clip picture = with_media(clip(3, TrackKind::Images, 0, 2, ClipKind::Image), 1);
  EXPECT_EQ(mp::read_field(F::Media, picture), "") << "media reads blank: as designed";
  // For a media field the last argument carries the new media id and the text is left unused. The
  // other writes in this test pass nullopt there.
  mp::write_field(picture, F::Media, "ignored", mid(2));
  EXPECT_EQ(picture.media_id, mid(2));
}

// One variable bound to one field of a layer. The label is copied from b.name, not from the
// parameter, because the parameter has already been moved from at that point. The value stays
// empty unless given, as for the logo below.
mp::VarBinding binding(std::string name, mp::VarKind kind, mp::VarField field,
                       std::string value = "") {
  mp::VarBinding b;
  b.name = std::move(name);
  b.label = b.name;
  b.kind = kind;
  b.field = field;
  b.value = std::move(value);
  return b;
}

// A lower third put in from a saved preset: a title and its shadow both bind Title, a bar binds
// Accent, a logo binds Logo; a stranger outside the group binds Title too.
Project lower_third() {
  using K = mp::VarKind;
  using F = mp::VarField;
  // The four layers of the item carry a copy of this same group; the shared group id is what ties
  // them together, and the stranger below goes without it.
  ClipGroup g;
  g.id = gid(1);
  g.name = "Lower third";
  // The title sits on lane 1 and its shadow on lane 0, the reverse of their ids. That lets a test
  // tell timeline order from id order.
  Clip words = text_clip(1, "Name", 1);
  words.group = g;
  words.preset_vars = {binding("Title", K::Text, F::Text, "Name")};
  Clip shadow = text_clip(2, "Name", 0);
  shadow.group = g;
  // Title has to stay the first variable of this layer, since the test reads the changed value
  // from the front of the list. The Accent value matches the white that text_clip gives, so the
  // binding and the layer agree from the start.
  shadow.preset_vars = {binding("Title", K::Text, F::Text, "Name"),
                        binding("Accent", K::Colour, F::Color, "#FFFFFF")};
  Clip logo = with_media(clip(3, TrackKind::Images, 1, 4, ClipKind::Image), 1);
  logo.group = g;
  logo.preset_vars = {binding("Logo", K::Media, F::Media)};
  // Belongs to the group but binds nothing, so a call that starts here has to find the variables
  // on the other layers of the group.
  Clip plain = clip(4, TrackKind::Shapes, 1, 4, ClipKind::Shape);
  plain.group = g;
  // The same variable name and words, but no group. If it turned up among the changes, variables
  // would be matched by name across the project instead of within one item.
  Clip stranger = text_clip(5, "Name", 3);
  stranger.preset_vars = {binding("Title", K::Text, F::Text, "Name")};
  return project(
      {words, shadow, logo, plain, stranger},
      {media(1, MediaKind::image, std::nullopt), media(2, MediaKind::image, std::nullopt)});
}

// The changes come back as a list and the project itself is const, so each call below starts from
// the same lower third and none sees the result of an earlier one.
TEST(PresetVariablesSet, SavedPresetLayersChangeWhereTheirVariablesSetThem) {
  const Project p = lower_third();
  const auto& set = [&](ClipId id, const json& v) {
    return pre::set_preset_variables(p, values_set(id, v), pr::builtin());
  };

  // Both layers binding Title take it, found from a layer that binds nothing itself.
  auto r = set(cid(4), {{"Title", "Hello"}});
  ASSERT_TRUE(r) << r.error().message();
  // Three layers in the project bind Title, yet two changes are expected: the stranger stays out,
  // and the layers of the group that don't bind Title produce no change either.
  ASSERT_EQ(r->size(), 2u);
  for (const auto& c : *r) {
    const auto& ch = changed(c);
    EXPECT_EQ(text_in(ch.after).text, "Hello");
    // The words on the layer and the value stored in its binding have to move together; otherwise
    // the binding would go on reporting "Name" for a layer that shows "Hello".
    EXPECT_EQ(ch.after.preset_vars.front().value, "Hello");
  }
  EXPECT_EQ(changed((*r)[0]).after.id, cid(2)) << "in timeline order: the shadow's lane is lower";
  EXPECT_EQ(changed((*r)[1]).after.id, cid(1));

  // Values given as numbers and booleans are their JSON text; the same value again emits nothing.
  r = set(cid(1), {{"Title", 64}});
  ASSERT_TRUE(r);
  EXPECT_EQ(text_in(changed(r->front()).after).text, "64");
  r = set(cid(1), {{"Title", "Name"}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  r = set(cid(1), json::object());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());

  // A media variable takes the id of a project media item, and the layer shows it.
  r = set(cid(1), {{"Logo", mid(2).to_string()}});
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(changed(r->front()).after.media_id, mid(2));
  EXPECT_EQ(changed(r->front()).after.preset_vars.front().value, mid(2).to_string());

  // The lock is on lane 0, where the shadow lies, while the calls below start from the title on
  // lane 1. One locked layer that the value would change is enough to refuse the whole call.
  Project locked = p;
  lock(locked, TrackKind::Titles, 0);
  struct Refusal {
    const Project* project;
    json values;
    std::string message;
  };
  // An unknown name is answered with the variables of the whole item, each listed once although
  // Title is bound by two layers. The path to a logo is refused because a media value has to be
  // the id of an item already in the project, not a file.
  const std::vector<Refusal> refusals = {
      {&p,
       {{"Subtitle", "x"}},
       "this preset has no variable \"Subtitle\" (it has: Title, Accent, Logo)"},
      {&p, {{"Title", json::array()}}, "\"Title\" needs words, a number or true/false"},
      {&p, {{"Accent", "red"}}, "\"Accent\" needs a colour like #4F7CFF"},
      {&p,
       {{"Logo", "/home/me/logo.png"}},
       "\"Logo\" needs the id of a picture or video in the project"},
      // Every value is checked before anything changes: the good Title does nothing either.
      {&p, {{"Accent", "#12345"}, {"Title", "Fine"}}, "\"Accent\" needs a colour like #4F7CFF"},
      {&locked, {{"Title", "Hello"}}, ""},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.values.dump());
    auto refused =
        pre::set_preset_variables(*f.project, values_set(cid(1), f.values), pr::builtin());
    ASSERT_FALSE(refused);
    // An empty message marks the locked row, which is told by the type of its error so that the
    // wording of that error can change without breaking the test.
    if (f.message.empty()) {
      EXPECT_NE(refused.error().as<qm_core::edit::error::LaneLocked>(), nullptr)
          << refused.error().message();
      continue;
    }
    EXPECT_EQ(refused.error().message(), f.message);
  }
  auto missing = pre::set_preset_variables(p, values_set(cid(9), {{"Title", "x"}}), pr::builtin());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().as<qm_core::edit::error::NotFound>(), nullptr);
}

// ---- finding an item's layers ----

ClipGroup member_of(GroupId outer, std::vector<GroupPart> parts = {}) {
  // Group membership as a path: the outer group first, then the parts from the outside in. Layers
  // belong to the same sub-group when their outer id and their parts agree; with no parts a layer
  // sits directly in the outer group.
  ClipGroup g;
  g.id = outer;
  g.name = "Scene";
  g.parts = std::move(parts);
  return g;
}

// The tests below set the inner flag for rows that an item makes for itself, and leave it off for
// a sub-group that came from an item put into a larger group.
GroupPart part(int n, bool inner) {
  GroupPart p;
  p.id = gid(n);
  p.name = "part " + std::to_string(n);
  p.inner = inner;
  return p;
}

// Ids in the order the lookup returned the layers, so comparing them checks the order as well as
// the membership.
std::vector<ClipId> ids(const pre::ItemLayers& item) {
  std::vector<ClipId> out;
  for (const Clip& c : item.layers) out.push_back(c.id);
  return out;
}

TEST(PresetItems, FoundFromAnyOfTheirLayers) {
  // All the items share this one reference, so equal preset ids can't be what separates them; the
  // lookup has to go by the group paths.
  const PresetRef ref{"text.poster_block", {}};
  // A loose layer is its own item.
  Clip loose = text_clip(1, "Solo");
  loose.preset_ref = ref;
  // Two items put into one group, each in its own sub-group with its own reference.
  Clip a1 = text_clip(2, "A"), a2 = text_clip(3, "A2"), b1 = text_clip(4, "B"),
       b2 = text_clip(5, "B2");
  a1.group = a2.group = member_of(gid(10), {part(11, false)});
  b1.group = b2.group = member_of(gid(10), {part(12, false)});
  a1.preset_ref = ref;
  b1.preset_ref = ref;
  // One item whose reference sits at the outer level, with rows inside it.
  Clip c1 = text_clip(6, "C"), c2 = text_clip(7, "C2"), c3 = text_clip(8, "C3");
  c1.group = member_of(gid(20));
  c2.group = c3.group = member_of(gid(20), {part(21, true)});
  c1.preset_ref = ref;
  // An outer item holding an item put in: the outer reference at the outer level.
  Clip d1 = text_clip(9, "D"), d2 = text_clip(10, "D2"), d3 = text_clip(11, "D3");
  d1.group = member_of(gid(30));
  d2.group = d3.group = member_of(gid(30), {part(31, false)});
  d1.preset_ref = ref;
  d2.preset_ref = ref;
  const std::vector<Clip> clips{loose, a1, a2, b1, b2, c1, c2, c3, d1, d2, d3};

  // Level is the depth at which the item was found: 0 for a loose layer or a whole outer group, 1
  // for the first part of the path.
  struct Case {
    int asked;
    std::vector<int> layers;
    std::size_t level;
  };
  // Layer 5 has no reference of its own and is found through layer 4, which shares part 12. Layer
  // 8 finds none within part 21, so the search widens to the outer group, where layer 6 has one.
  // Asking from layer 9 gives that layer alone: 10 and 11 share its outer group but form an item
  // with its own reference.
  const std::vector<Case> cases = {
      {1, {1}, 0},       {5, {4, 5}, 1},    {2, {2, 3}, 1},
      {8, {6, 7, 8}, 0}, {11, {10, 11}, 1}, {9, {9}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    auto item = pre::preset_item_layers(clips, cid(c.asked));
    ASSERT_TRUE(item);
    std::vector<ClipId> want;
    for (int n : c.layers) want.push_back(cid(n));
    EXPECT_EQ(ids(*item), want);
    EXPECT_EQ(item->level, c.level);
  }
  auto none = pre::preset_item_layers(clips, cid(99));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().as<qm_core::edit::error::NotFound>()->kind, "clip");
}

// ---- rebuilding a catalogue item ----

// A screen recording under where the items go.
Project backdrop() {
  // Each call builds an equal project with the same ids, so a test may call it again later as the
  // "before" side of a comparison instead of keeping a copy.
  return project({with_media(clip(50, TrackKind::Screen, 0, 10, ClipKind::ScreenVideo), 1)},
                 {media(1, MediaKind::video, 20.0)});
}

// Items go in at one second, inside the recording. No target is set, which is what titles and
// overlays need; a test that restyles a layer has to fill it in.
PresetApply apply_args(std::string id, const json& values = json::object()) {
  PresetApply a;
  a.preset_id = std::move(id);
  a.start = secs(1);
  a.values = object(values);
  return a;
}

// Finds new layers by id, not by position, so it still works when clips were reordered. The
// pointers lead into the clips of the second project and go stale once that project is edited or
// replaced, which is why the tests copy the ids before their next edit.
std::vector<const Clip*> added_by(const Project& before, const Project& after) {
  std::vector<const Clip*> out;
  for (const Clip& c : after.timeline.clips)
    if (!before.timeline.find_clip(c.id)) out.push_back(&c);
  return out;
}

// The first text layer among those given, looked up again in the project. ADD_FAILURE records the
// failure without leaving the function, so something has to be returned; the static clip keeps
// that reference valid for the caller.
const Clip& only_text(const Project& p, const std::vector<const Clip*>& layers) {
  for (const Clip* c : layers)
    if (c->content && std::holds_alternative<TextContent>(*c->content)) return find(p, c->id);
  ADD_FAILURE() << "no text layer";
  static const Clip none;
  return none;
}

TEST(PresetRebuild, NewWordsKeepTheHandOffsetAndTheLayerAsOneUndoStep) {
  Document doc(backdrop());
  const Project empty = doc.project();
  ASSERT_TRUE(doc.apply(CommandCall(apply_args("text.poster_block"))));
  const auto made = added_by(empty, doc.project());
  ASSERT_EQ(made.size(), 1u);
  const ClipId id = made.front()->id;
  // The position as the design made it, read before the hand edit. After the rebuild x should be
  // this plus the 0.1 offset, while y, which nobody touched, should be unchanged.
  const float design_x = find(doc.project(), id).transform.x;
  const float design_y = find(doc.project(), id).transform.y;

  // Moved by hand, then given new words.
  ASSERT_TRUE(doc.apply(change_clip(id, [](Clip& c) { c.transform.x += 0.1f; })));
  // Taken after the hand move and before the rebuild, so it is the state that a single undo should
  // return to, offset included.
  const std::string before_text = rec::to_text(doc.project());
  const std::size_t steps = doc.undo_steps().size();
  auto done = doc.apply(CommandCall(values_set(id, {{"text", "Hello"}})));
  ASSERT_TRUE(done) << done.error().message();
  // The rebuild may change the text, the reference and more, but it has to reach the history as
  // one step; the undo further down depends on that.
  ASSERT_EQ(doc.undo_steps().size(), steps + 1);
  EXPECT_EQ(doc.undo_steps().back().label, "Change values");

  const Project& after = doc.project();
  ASSERT_EQ(after.timeline.clips.size(), empty.timeline.clips.size() + 1) << "no layer added";
  const Clip& rebuilt = find(after, id);
  EXPECT_EQ(text_in(rebuilt).text, "Hello");
  EXPECT_FLOAT_EQ(rebuilt.transform.x, design_x + 0.1f);
  EXPECT_FLOAT_EQ(rebuilt.transform.y, design_y);
  ASSERT_TRUE(rebuilt.preset_ref);
  EXPECT_EQ(rebuilt.preset_ref->values.at("text"), rec::JsonValue(json("Hello")));
  EXPECT_TRUE(qm_core::model::project::check_after_edit(after));

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(rec::to_text(doc.project()), before_text);
  ASSERT_TRUE(doc.redo());

  // The same values again change nothing.
  const std::string rebuilt_text = rec::to_text(doc.project());
  // Applied directly to the project, the command just returns its changes and the document records
  // nothing. An empty list is the proof that the same value is no edit.
  auto again = CommandCall(values_set(id, {{"text", "Hello"}})).apply(doc.project());
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->empty());

  // Words typed on the layer become the item's value, in the same undo step, so the next
  // rebuild (a new colour) keeps them.
  const std::size_t before_typing = doc.undo_steps().size();
  ASSERT_TRUE(doc.apply(change_clip(id, [](Clip& c) { text_in(c).text = "Typed by hand"; })));
  EXPECT_EQ(doc.undo_steps().size(), before_typing + 1);
  // The document itself read the typed words back into the stored value. Without that the
  // reference would still say "Hello", and the rebuild for the new colour would have that to build
  // from.
  EXPECT_EQ(find(doc.project(), id).preset_ref->values.at("text"),
            rec::JsonValue(json("Typed by hand")));
  ASSERT_TRUE(doc.apply(CommandCall(values_set(id, {{"color", "#FF0000"}}))));
  EXPECT_EQ(text_in(find(doc.project(), id)).text, "Typed by hand");
  EXPECT_EQ(text_in(find(doc.project(), id)).color, "#FF0000");
  EXPECT_FLOAT_EQ(find(doc.project(), id).transform.x, design_x + 0.1f);
  (void)rebuilt_text;
}

// The value was "Part one" and the typed words differ from it in case alone, so they count as the
// same words: the stored value keeps its own capitals instead of taking the typed ones.
TEST(PresetRebuild, WordsRetypedInAnotherCaseKeepTheirValue) {
  Document doc(backdrop());
  const Project empty = doc.project();
  ASSERT_TRUE(doc.apply(CommandCall(apply_args("text.chapter_numeral", {{"text", "Part one"}}))));
  const ClipId id = added_by(empty, doc.project()).front()->id;
  ASSERT_TRUE(doc.apply(change_clip(id, [](Clip& c) { text_in(c).text = "PART ONE"; })));
  EXPECT_EQ(find(doc.project(), id).preset_ref->values.at("text"),
            rec::JsonValue(json("Part one")));
}

// An item of several layers has to be rebuilt as a whole from one of them. The title is the layer
// asked about and the one edited by hand, while the card and the grain have to keep their ids as
// well.
TEST(PresetRebuild, ATitleOnPaperIsOneGroupRebuiltInPlace) {
  Document doc(backdrop());
  const Project empty = doc.project();
  ASSERT_TRUE(doc.apply(CommandCall(apply_args("text.editorial"))));
  const auto made = added_by(empty, doc.project());
  ASSERT_EQ(made.size(), 3u) << "card, grain and title";
  std::vector<ClipId> made_ids;
  for (const Clip* c : made) {
    made_ids.push_back(c->id);
    ASSERT_TRUE(c->group);
    EXPECT_EQ(c->group->name, "Editorial");
  }
  const ClipId title_id = only_text(doc.project(), made).id;
  // Shortened by hand by one second, then rebuilt from the title's layer with new words.
  ASSERT_TRUE(doc.apply(change_clip(title_id, [](Clip& c) { c.duration = secs(2); })));
  auto done = doc.apply(CommandCall(values_set(title_id, {{"text", "Second issue"}})));
  ASSERT_TRUE(done) << done.error().message();
  const auto now = added_by(empty, doc.project());
  std::vector<ClipId> now_ids;
  for (const Clip* c : now) now_ids.push_back(c->id);
  // Both lists are sorted because the order of the clips may differ after a rebuild; what counts
  // is that the same set of ids is there.
  std::sort(made_ids.begin(), made_ids.end());
  std::sort(now_ids.begin(), now_ids.end());
  EXPECT_EQ(now_ids, made_ids) << "the same three layers, none added or lost";
  const Clip& title_after = find(doc.project(), title_id);
  EXPECT_EQ(text_in(title_after).text, "Second issue");
  EXPECT_EQ(title_after.duration, secs(2));
  // One layer carries the reference for the whole item. A second one left behind by the rebuild
  // would make the lookup see two items in this group.
  std::size_t refs = 0;
  for (const Clip* c : now) refs += c->preset_ref.has_value();
  EXPECT_EQ(refs, 1u);
  EXPECT_TRUE(qm_core::model::project::check_after_edit(doc.project()));
}

TEST(PresetRebuild, Refusals) {
  Project p = backdrop();
  Document doc(p);
  ASSERT_TRUE(doc.apply(CommandCall(apply_args("text.outline"))));
  const ClipId id = added_by(p, doc.project()).front()->id;
  // The same project with the reference renamed to an id that the built-in catalogue doesn't have,
  // as when an entry was taken out after the item had been added.
  Project gone = doc.project();
  for (Clip& c : gone.timeline.clips)
    if (c.preset_ref) c.preset_ref->id = "text.retired";
  Project locked = doc.project();
  lock(locked, TrackKind::Titles, find(locked, id).lane_index);

  struct Case {
    const char* what;
    const Project* project;
    PresetVariablesSet args;
    std::string message;
  };
  // Rows keep pointers to the projects above, so those must outlive the loop and the document
  // mustn't be edited in between. Value names match by case: "Text" isn't "text". The long value
  // has 121 characters, one over the limit of 120. An empty message stands for the locked lane,
  // which is checked by its error type.
  const std::vector<Case> cases = {
      {"not from a preset", &p, values_set(cid(50), {{"text", "x"}}),
       "this layer wasn't added from a preset"},
      {"entry gone", &gone, values_set(id, {{"text", "x"}}), "this layer's preset is missing"},
      {"undeclared value", &doc.project(), values_set(id, {{"Text", "x"}}),
       "text.outline has no value \"Text\" (it has: text, color, length)"},
      {"too long", &doc.project(), values_set(id, {{"text", std::string(121, 'a')}}),
       "text is too long: 120 characters at most"},
      {"locked lane", &locked, values_set(id, {{"text", "x"}}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = pre::set_preset_variables(*c.project, c.args, pr::builtin());
    ASSERT_FALSE(r);
    if (c.message.empty())
      EXPECT_NE(r.error().as<qm_core::edit::error::LaneLocked>(), nullptr) << r.error().message();
    else
      EXPECT_EQ(r.error().message(), c.message);
  }
}

// The new layers come in the opposite order to the old ones on the same track. Pairing by order
// would give "Beta" the id of "Alpha", and hand edits would then move to the wrong words.
TEST(PresetRebuild, LayersMatchByTextBeforeOrderAndPathsOfChanges) {
  // Swapped texts on one track find their own old layers.
  std::vector<Clip> old_layers{text_clip(1, "Alpha"), text_clip(2, "Beta")};
  std::vector<Clip> fresh{text_clip(11, "Beta"), text_clip(12, "Alpha")};
  pre::carry_layer_identity(old_layers, fresh, false);
  EXPECT_EQ(fresh[0].id, cid(2));
  EXPECT_EQ(fresh[1].id, cid(1));

  // The path is the prefix that the walk works with. It goes in empty each time and has to come
  // back empty, since the same variable serves all three calls and the expected paths start at the
  // root.
  pre::JsonPath path;
  std::vector<pre::JsonPath> out;
  // Arrays of equal length are compared item by item, so the path ends at index 1. When the
  // lengths differ, the next call reports the array as a whole, and keys present on just one side
  // are reported from either side.
  pre::collect_changed_paths(json{{"a", {1, 2}}}, json{{"a", {1, 3}}}, path, out);
  EXPECT_EQ(out, (std::vector<pre::JsonPath>{{json("a"), json(1)}}));
  out.clear();
  pre::collect_changed_paths(json{{"a", {1}}}, json{{"a", {1, 2}}}, path, out);
  EXPECT_EQ(out, (std::vector<pre::JsonPath>{{json("a")}}));
  out.clear();
  pre::collect_changed_paths(json{{"a", 1}}, json{{"b", 1}}, path, out);
  EXPECT_EQ(out, (std::vector<pre::JsonPath>{{json("a")}, {json("b")}}));
}

TEST(PresetRebuild, ALayerRetimedToItsDesign) {
  using P = qm_core::model::animation::AnimProp;
  // A 4 s layer with two opacity keys and three x keys; the design layer is 6 s long from 2 s
  // with two opacity keys and one x key.
  Clip layer = text_clip(1, "Alpha");
  layer.start = secs(1);
  layer.duration = secs(4);
  // The keys of the two properties are mixed on purpose: the result is compared index by index, so
  // the list has to keep this order even though the properties are retimed by different rules.
  layer.keyframes = {key(P::Opacity, 0, 0), key(P::X, 500, 0.1f), key(P::Opacity, 3000, 1),
                     key(P::X, 2000, 0.2f), key(P::X, 3500, 0.3f)};
  Clip design = text_clip(2, "Beta");
  design.start = secs(2);
  design.duration = secs(6);
  design.keyframes = {key(P::Opacity, 200), key(P::X, 100), key(P::Opacity, 5000)};

  const Clip longer = pre::retime_layer(layer, design);
  EXPECT_EQ(longer.id, layer.id);
  EXPECT_EQ(longer.start, secs(2));
  EXPECT_EQ(longer.duration, secs(6));
  // Opacity: as many keys as the design, so its times; x: the key in the first half stays, the
  // later two move by the 2 s the layer grew (the key at exactly half its length stays).
  const std::vector<std::pair<std::int64_t, float>> want{
      {200, 0}, {500, 0.1f}, {5000, 1}, {2000, 0.2f}, {5500, 0.3f}};
  ASSERT_EQ(longer.keyframes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(longer.keyframes[i].time, Time::from_ms(want[i].first)) << i;
    EXPECT_EQ(longer.keyframes[i].value, want[i].second) << i;
    EXPECT_EQ(longer.keyframes[i].property, layer.keyframes[i].property) << i;
  }

  // Shorter: later keys move back and never before 0 or past the new end, and one property's
  // keys stay in time order.
  design.duration = secs(1);
  design.keyframes.clear();
  const Clip shorter = pre::retime_layer(layer, design);
  std::vector<std::int64_t> x_times, opacity_times;
  for (const auto& k : shorter.keyframes) {
    EXPECT_GE(k.time.us, 0);
    EXPECT_LE(k.time, secs(1));
    (k.property == P::X ? x_times : opacity_times).push_back(k.time.us);
  }
  EXPECT_EQ(opacity_times, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(x_times, (std::vector<std::int64_t>{500'000, 500'000, 1'000'000}));
  // The design says "Beta", but retiming takes only its timing here: the words and the style
  // remain those of the layer.
  EXPECT_EQ(shorter.content, layer.content);
}

}  // namespace commands_preset_items_test

namespace commands_preset_items_test {

// ---- media values ----

// A gallery: picture places 1, 2, 3 and 5 (and one labelled oddly), the reference on place 1
// holding two pictures.
Project gallery(std::string odd_label) {
  // Clips 60 to 65 lie one to a lane, so they can overlap in time. The odd label always lands on
  // clip 64 and "Photos" on clip 65, and the tests below ask by those ids. The 7 in the stored
  // list is there as an item that isn't a string.
  ClipGroup g = member_of(gid(40));
  std::vector<Clip> clips;
  const std::vector<std::string> labels{"Picture 1", "Picture 2",          "Picture 3",
                                        "Picture 5", std::move(odd_label), "Photos"};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    Clip c = with_media(clip(60 + static_cast<int>(i), TrackKind::Images, 0, 4, ClipKind::Image,
                             static_cast<std::uint16_t>(i)),
                        1);
    c.label = labels[i];
    c.group = g;
    clips.push_back(std::move(c));
  }
  clips.front().preset_ref = PresetRef{
      "graphic.gallery.test", object({{"pictures", {"a", 7, "b"}}, {"photos", json::array()}})};
  return project(clips, {media(1, MediaKind::image, std::nullopt)});
}

TEST(PresetMediaValues, PicturePlacesAndMediaLists) {
  const Project p = gallery("Picture +4");
  // Clip 62 is labelled "Picture 3", so the new file goes into the third place. The 7 is dropped
  // and "b" moves up to second, and the largest label, "Picture 5", makes the list five long with
  // blanks for places four and five.
  auto r = pre::pictures_value_after_replace(p, cid(62), 1, "new");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, cid(62));
  EXPECT_EQ(r->second.at("pictures"), rec::JsonValue(json{"a", "b", "new", "", ""}))
      << "the list grows to the largest place; other items kept in order";
  // A stored list longer than the places is cut to them.
  Project long_list = p;
  for (Clip& c : long_list.timeline.clips)
    if (c.preset_ref)
      c.preset_ref->values.insert_or_assign("pictures",
                                            rec::JsonValue(json{"a", "b", "c", "d", "e", "f"}));
  r = pre::pictures_value_after_replace(long_list, cid(60), 1, "x");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.at("pictures"), rec::JsonValue(json{"x", "b", "c", "d", "e"}));

  struct Case {
    std::string label;
    std::optional<std::size_t> count;  // the list's length, or none
  };
  // The number after the word starts at 1 and may have a plus sign, extra spaces before it or
  // spaces after it; a leading space, a small letter or trailing letters make the label no place
  // at all. "Picture +4" gives 5 because "Picture 5" is still the largest. 99999999 would fit an
  // integer and is refused all the same, so a label can't make the list that long.
  const std::vector<Case> cases = {
      {"Picture", {}},          {"Picture 0", {}},
      {"Picture -2", {}},       {"Picture +4", 5},
      {" Picture 7", {}},       {"Picture 7  ", 7},
      {"Picture  7", 7},        {"picture 7", {}},
      {"Picture 7x", {}},       {"Picture 99999999999999999999", {}},
      {"Picture 99999999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = pre::pictures_value_after_replace(gallery(c.label), cid(64), 1, "m");
    ASSERT_EQ(got.has_value(), c.count.has_value());
    if (got) {
      EXPECT_EQ(got->second.at("pictures").get().size(), *c.count);
    }
  }
  EXPECT_FALSE(pre::pictures_value_after_replace(p, cid(62), 2, "m")) << "two files at once";
  EXPECT_FALSE(pre::pictures_value_after_replace(p, cid(99), 1, "m"));

  // The entry has the id that the gallery's reference names, and its two list values differ in how
  // they can be recognised: "Photos" is the label of the first, while "Logo media" matches the
  // name logo_media and not the label "Logo".
  const pr::Catalogue catalogue(
      R"([{"id":"graphic.gallery.test","name":"G","tab":"graphics","section":"presets",)"
      R"("group":"g","how":{"type":"recipe","recipe":"gallery"},"use_when":"",)"
      R"("values":[{"name":"photos","label":"Photos","kind":"media_list","default":[]},)"
      R"({"name":"logo_media","label":"Logo","kind":"media_list","default":[]}]}])");
  // Checked first, because with an empty catalogue the lookups that expect nothing would pass for
  // the wrong reason.
  ASSERT_EQ(catalogue.all().size(), 1u);
  Project lists = gallery("Logo media");
  // The same clip twice is still one value, so repeats in a selection do no harm. Clips that name
  // different values, an empty selection and a clip labelled "Picture 1", which names no list
  // value, all give nothing.
  const std::vector<ClipId> same{cid(65), cid(65)};
  auto slot = pre::media_list_value_for_clips(lists, same, catalogue);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->second, "photos") << "the label names the value as people see it or by name";
  auto by_name = pre::media_list_value_for_clips(lists, std::vector{cid(64)}, catalogue);
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->second, "logo_media");
  EXPECT_FALSE(pre::media_list_value_for_clips(lists, std::vector{cid(64), cid(65)}, catalogue))
      << "two different values";
  EXPECT_FALSE(pre::media_list_value_for_clips(lists, std::vector<ClipId>{}, catalogue));
  EXPECT_FALSE(pre::media_list_value_for_clips(lists, std::vector{cid(60)}, catalogue));
}

// ---- a new canvas shape ----

TEST(PresetRebuild, ItemsAreRebuiltForANewCanvasKeepingTheirLayers) {
  // Two items are on the timeline when the shape changes: one layer from the first and three from
  // the second. The aspect command alone has to rebuild both, since no values are set here.
  Document doc(backdrop());
  const Project empty = doc.project();
  ASSERT_TRUE(doc.apply(CommandCall(apply_args("text.poster_block", {{"text", "Wide"}}))));
  ASSERT_TRUE(doc.apply(CommandCall(apply_args("text.editorial"))));
  const auto made = added_by(empty, doc.project());
  ASSERT_EQ(made.size(), 4u);
  std::vector<ClipId> made_ids;
  for (const Clip* c : made) made_ids.push_back(c->id);
  const ClipId wide = made.front()->id;
  ASSERT_TRUE(doc.apply(change_clip(wide, [](Clip& c) { c.transform.y += 0.05f; })));
  // Read after the hand move and before the new shape, so the comparison at the end covers the
  // design position and the 0.05 together.
  const float moved_y = find(doc.project(), wide).transform.y;

  qm_core::commands::project::project_set_aspect::ProjectSetAspect tall;
  tall.aspect = qm_core::model::project::Aspect::tall();
  auto done = doc.apply(CommandCall(tall));
  ASSERT_TRUE(done) << done.error().message();
  const auto now = added_by(empty, doc.project());
  std::vector<ClipId> now_ids;
  for (const Clip* c : now) now_ids.push_back(c->id);
  std::sort(made_ids.begin(), made_ids.end());
  std::sort(now_ids.begin(), now_ids.end());
  EXPECT_EQ(now_ids, made_ids);
  EXPECT_EQ(text_in(find(doc.project(), wide)).text, "Wide");
  EXPECT_FLOAT_EQ(find(doc.project(), wide).transform.y, moved_y) << "the hand move stays";
  EXPECT_TRUE(qm_core::model::project::check_after_edit(doc.project()));
}

}  // namespace commands_preset_items_test

namespace commands_preset_items_test {

TEST(PresetVariablesSet, QuickUpdatesInPlace) {
  // Words retyped where the document didn't read them back (a file edited elsewhere): a new
  // colour is put on the layer in place, the typed words stay.
  Project p = backdrop();
  // Works on a plain project without a Document, so the words typed further down aren't read back
  // into the reference. The stored value and the layer disagree on purpose, and a rebuild from the
  // stored values would lose the typed words.
  auto added = pre::apply_preset(p, apply_args("text.poster_block"), pr::builtin());
  ASSERT_TRUE(added);
  p = applied(p, *added);
  const ClipId id = added_by(backdrop(), p).front()->id;
  for (Clip& c : p.timeline.clips)
    if (c.id == id) text_in(c).text = "Hand typed";
  auto r = pre::set_preset_variables(p, values_set(id, {{"color", "#FF0000"}}), pr::builtin());
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  const Clip& after = changed(r->front()).after;
  EXPECT_EQ(after.id, id);
  EXPECT_EQ(text_in(after).text, "Hand typed");
  EXPECT_EQ(text_in(after).color, "#FF0000");
  EXPECT_EQ(after.preset_ref->values.at("color"), rec::JsonValue(json("#FF0000")));

  // A new size alone scales the item about its middle.
  const pr::Catalogue sized(
      R"([{"id":"fx.sized","name":"Sized","tab":"text","section":"titles","group":"g",)"
      R"("how":{"type":"text_style","args":{"text":"Hi","size":100},"enter":{}},"use_when":"",)"
      R"("values":[{"name":"size","label":"Size","kind":"slider","default":100,"min":10,"max":400}]}])");
  ASSERT_EQ(sized.all().size(), 1u);
  Project q = backdrop();
  auto made = pre::apply_preset(q, apply_args("fx.sized"), sized);
  ASSERT_TRUE(made) << made.error().message();
  q = applied(q, *made);
  // Refers to the clip inside q, not to a copy. The temporary list of pointers is gone after this
  // line, but q lives on and isn't changed by the call below, so the old measurements stay
  // readable.
  const Clip& before = *added_by(backdrop(), q).front();
  auto grown = pre::set_preset_variables(q, values_set(before.id, {{"size", 150}}), sized);
  ASSERT_TRUE(grown) << grown.error().message();
  ASSERT_EQ(grown->size(), 1u);
  const Clip& big = changed(grown->front()).after;
  const auto& t0 = before.transform;
  // The factor is 150 / 100 = 1.5, applied to box and font size alike, while the middle stays put.
  // A box 0.4 wide at x 0.3, for example, becomes 0.6 wide at x 0.2: the middle is 0.5 both times.
  EXPECT_FLOAT_EQ(big.transform.width, t0.width * 1.5f);
  EXPECT_FLOAT_EQ(big.transform.x + big.transform.width / 2, t0.x + t0.width / 2);
  EXPECT_FLOAT_EQ(big.transform.y + big.transform.height / 2, t0.y + t0.height / 2);
  EXPECT_FLOAT_EQ(text_in(big).size, text_in(before).size * 1.5f);
  EXPECT_EQ(big.preset_ref->values.at("size"), rec::JsonValue(json(150)));
}

}  // namespace commands_preset_items_test

namespace commands_preset_items_test {

// ---- items that add layers or restyle one ----

TEST(PresetKinds, TitlesOverlaysLooksDevicesAndIcons) {
  using qm_core::model::clip::ColorGrade;
  using qm_core::model::clip::ImageContent;
  Project base = backdrop();
  Clip picture = with_media(clip(51, TrackKind::Images, 0, 10, ClipKind::Image), 2);
  // The picture gets a fit of its own, and the recording below a brightness and a posterize, so
  // the checks can tell what a preset keeps from what it replaces.
  ImageContent contained;
  contained.fit = qm_core::model::clip::ImageFit::contain;
  picture.content = qm_core::model::clip::ClipContent(contained);
  base.timeline.clips.push_back(picture);
  base.media.push_back(media(2, MediaKind::image, std::nullopt));
  for (Clip& c : base.timeline.clips)
    if (c.id == cid(50)) {
      ColorGrade g;
      g.brightness = 12;
      g.posterize = qm_core::model::clip::Posterize{4, 0, 100};
      c.grade = g;
    }
  // The base was put together by hand, so an empty patch is applied first: if the set-up weren't
  // accepted, each failure after this would point at the wrong place.
  ASSERT_TRUE(qm_core::edit::patch::apply({}, base));

  // Applies one preset to the untouched base and returns the result, so the looks below don't
  // build on one another. If the preset is refused the failure is recorded and the base comes
  // back, which lets the test go on.
  const auto run = [&](std::string id, std::optional<ClipId> target, const json& values) {
    PresetApply a = apply_args(std::move(id), values);
    a.target = target;
    auto r = pre::apply_preset(base, a, pr::builtin());
    EXPECT_TRUE(r) << r.error().message();
    return r ? applied(base, *r) : base;
  };

  // A title without paper is one layer, with its two entrance properties keyed.
  Project p = run("text.poster_block", std::nullopt, json::object());
  auto made = added_by(base, p);
  ASSERT_EQ(made.size(), 1u);
  // Collected into a set because a property has several keys in its entrance; what matters is
  // which properties move, not how many keys they have.
  std::set<AnimProp> keyed;
  for (const auto& k : made.front()->keyframes) keyed.insert(k.property);
  EXPECT_EQ(keyed, (std::set<AnimProp>{AnimProp::Scale, AnimProp::Opacity}));
  EXPECT_EQ(made.front()->duration, secs(3));

  // An overlay with a blank colour takes the default one, and builds up over half a second.
  p = run("overlay.grain", std::nullopt, {{"color", ""}, {"length", 2}});
  made = added_by(base, p);
  ASSERT_EQ(made.size(), 1u);
  const auto& gen = std::get<qm_core::model::clip::GeneratorContent>(*made.front()->content);
  EXPECT_EQ(gen.color, "#F2EDE4");
  EXPECT_EQ(made.front()->duration, secs(2));
  ASSERT_EQ(made.front()->keyframes.size(), 2u);
  EXPECT_EQ(made.front()->keyframes.back().time, secs(0.5));

  // Looks replace the stylised parts of the old grade and keep its sliders.
  p = run("look.duotone", cid(50), json::object());
  const ColorGrade& duo = *find(p, cid(50)).grade;
  EXPECT_FALSE(duo.look);
  ASSERT_TRUE(duo.gradient_map);
  EXPECT_EQ(duo.gradient_map->stops, (std::vector<std::string>{"#1B1F5E", "#FF6F61"}));
  EXPECT_FALSE(duo.posterize);
  EXPECT_EQ(duo.brightness, 12);
  p = run("look.film_stock", cid(50), json::object());
  const ColorGrade& film = *find(p, cid(50)).grade;
  EXPECT_EQ(film.look, "film");
  ASSERT_TRUE(film.grain);
  EXPECT_EQ(film.grain->amount, 35);
  EXPECT_EQ(film.blacks, 8);
  EXPECT_EQ(film.brightness, 12);
  // A grade effect on a layer without a grade starts from the default grade.
  p = run("grade_effect.vignette", cid(51), json::object());
  // Compared as a whole grade, so besides the vignette of 40 every field has to be at its default;
  // a preset that set something else as well would fail here.
  ColorGrade vignette;
  vignette.vignette = 40;
  EXPECT_EQ(find(p, cid(51)).grade, vignette);

  // A device frame passes the choices given, and none that is blank.
  p = run("device.laptop", cid(50), {{"fit", ""}, {"tilt", "left"}});
  const auto& frame = find(p, cid(50)).frame;
  ASSERT_TRUE(frame && frame->device);
  EXPECT_EQ(frame->device->kind, qm_core::model::clip::DeviceKind::laptop);

  // The app icon keeps a picture's own fit; a layer that isn't a picture is covered.
  p = run("look.app_icon", cid(51), json::object());
  const auto& icon = std::get<ImageContent>(*find(p, cid(51)).content);
  EXPECT_TRUE(icon.app_icon);
  EXPECT_EQ(icon.fit, qm_core::model::clip::ImageFit::contain);
  ASSERT_TRUE(icon.shadow);
  EXPECT_EQ(icon.shadow->y, 14);

  // No layers and no target: presets that restyle a layer have nothing to work on and answer with
  // what to select. The app icon asks for a picture, the others for a video.
  const Project bare = project({});
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"look.mono", "select a video first"},
      {"grade_effect.blur", "select a video first"},
      {"device.phone", "select a video first"},
      {"look.app_icon", "select a picture first"},
  };
  for (const auto& [id, message] : refusals) {
    auto r = pre::apply_preset(bare, apply_args(id), pr::builtin());
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error().message(), message) << id;
  }
}

}  // namespace commands_preset_items_test

namespace commands_preset_items_test {

// ---- fitting a fresh expansion to the item ----

Clip on_path(Clip c, std::vector<GroupPart> parts) {
  // Both the item's layers and the new ones go into the same outer group, so the parts are the one
  // thing that can differ between their paths.
  c.group = member_of(gid(90), std::move(parts));
  return c;
}

// Marks a layer as laid out in the given slot. Layers without this mark are loose, and the layout
// test below treats the two differently.
Clip in_slot(Clip c, std::uint32_t slot) {
  qm_core::model::flex::ClipFlex f;
  f.slot = slot;
  c.flex = f;
  return c;
}

TEST(PresetRebuild, FreshLayersTakeTheItemsGroupPathsByTheIdentityPasses) {
  const GroupPart p1 = part(1, true), p2 = part(2, true);
  // The words are the same as the item's but the track isn't. Matching has to stop at the track,
  // so this layer gets no path even though its text would fit.
  Clip other_track = text_clip(12, "Alpha");
  other_track.track = TrackKind::Shapes;
  struct Case {
    const char* what;
    std::vector<Clip> item, rebuilt;
    std::vector<std::vector<GroupPart>> parts;  // of each rebuilt layer after
    bool changed;
  };
  // In the swapped row "Beta" comes back on lane 0, where "Alpha" was, and still has to take p2,
  // the path of the old "Beta". When no words match, as with "Omega", the same lane is enough. The
  // result says whether a path was really changed, so a layer already in place gives false.
  const std::vector<Case> cases = {
      {"same place and words",
       {on_path(text_clip(1, "Alpha"), {p1})},
       {on_path(text_clip(11, "Alpha"), {})},
       {{p1}},
       true},
      {"already on the item's path",
       {on_path(text_clip(1, "Alpha"), {p1})},
       {on_path(text_clip(11, "Alpha"), {p1})},
       {{p1}},
       false},
      // Words before lanes: each new layer finds the old layer with its words, not its lane.
      {"words swapped between lanes",
       {on_path(text_clip(1, "Alpha", 0), {p1}), on_path(text_clip(2, "Beta", 1), {p2})},
       {on_path(text_clip(11, "Beta", 0), {}), on_path(text_clip(12, "Alpha", 1), {})},
       {{p2}, {p1}},
       true},
      {"new words on the same lane",
       {on_path(text_clip(1, "Alpha"), {p1})},
       {on_path(text_clip(11, "Omega"), {})},
       {{p1}},
       true},
      {"a layer of another track",
       {on_path(text_clip(1, "Alpha"), {p1})},
       {on_path(other_track, {})},
       {{}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call writes into its argument, so it gets a copy; the ids in the row itself are then
    // still there to compare with.
    std::vector<Clip> rebuilt = c.rebuilt;
    EXPECT_EQ(pre::fit_rebuilt_clips(c.item, rebuilt, 1920, 1080), c.changed);
    ASSERT_EQ(rebuilt.size(), c.parts.size());
    for (std::size_t i = 0; i < rebuilt.size(); ++i) {
      EXPECT_EQ(rebuilt[i].id, c.rebuilt[i].id) << "ids stay as the expansion gave them";
      EXPECT_EQ(rebuilt[i].group->parts, c.parts[i]) << i;
    }
  }
  // A fresh layer outside any group is left alone.
  std::vector<Clip> loose{text_clip(11, "Alpha")};
  EXPECT_FALSE(pre::fit_rebuilt_clips(std::vector<Clip>{on_path(text_clip(1, "Alpha"), {p1})},
                                      loose, 1920, 1080));
  EXPECT_FALSE(loose[0].group);
}

// The item as it stands is compared with the layers its design made, and the answer says whether
// the slots have to be worked out again. Only layers in slots count: retyping the loose backdrop
// asks for nothing.
TEST(PresetRebuild, ALayoutIsSolvedAgainOnlyWhenTheItemsFlexLayersCallForIt) {
  // Two words in slots 1 and 2 and a loose backdrop, on a 1920 × 1080 canvas.
  const auto design = [] {
    Clip a = in_slot(text_clip(1, "Alpha"), 1);
    a.transform.width = 0.3f;
    Clip b = in_slot(text_clip(2, "Beta"), 2);
    return std::vector<Clip>{a, b, text_clip(3, "Backdrop", 1)};
  };
  const auto edited = [&](auto edit) {
    std::vector<Clip> v = design();
    edit(v);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<Clip> compared;
    bool same_aspect = true;
    bool flex_in_new = true;
    bool needed;
  };
  // Sizes are fractions of the canvas but are compared in pixels: on 1920 across, a change of 0.4
  // px is let pass as rounding and one of 0.6 px counts as an edit. A new canvas shape matters
  // only when the new layers have slots, and a layer missing from a slot or added to one counts as
  // well.
  const std::vector<Case> cases = {
      {"as the design made it", design(), true, true, false},
      {"a new canvas shape", design(), false, true, true},
      {"a new canvas shape, nothing laid out", design(), false, false, false},
      {"words typed in a slot", edited([](auto& v) { text_in(v[0]).text = "Typed"; }), true, true,
       true},
      {"a font size set by hand", edited([](auto& v) { text_in(v[1]).size = 96; }), true, true,
       true},
      {"0.4 px wider", edited([](auto& v) { v[0].transform.width += 0.4f / 1920; }), true, true,
       false},
      {"0.6 px wider", edited([](auto& v) { v[0].transform.width += 0.6f / 1920; }), true, true,
       true},
      {"a slot's layer deleted", edited([](auto& v) { v.erase(v.begin() + 1); }), true, true, true},
      {"a layer added to a slot",
       edited([](auto& v) { v.push_back(in_slot(text_clip(4, "Gamma"), 1)); }), true, true, true},
      {"the loose layer retyped", edited([](auto& v) { text_in(v[2]).text = "Other"; }), true, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, because the row without a layout strips the slots from it.
    std::vector<Clip> fresh = design();
    if (!c.flex_in_new)
      for (Clip& f : fresh) f.flex.reset();
    EXPECT_EQ(pre::relayout_needed(c.compared, design(), fresh, 1920, 1080, c.same_aspect),
              c.needed);
  }
}

TEST(PresetRebuild, AHandLengthCarriesTheDesignsKeysWithIt) {
  using P = qm_core::model::animation::AnimProp;
  // A 5 s title fading out over its last half second, shortened by hand.
  Clip old_layer = text_clip(1, "Alpha");
  old_layer.duration = secs(5);
  old_layer.keyframes = {key(P::Opacity, 0, 0), key(P::Opacity, 4500, 1), key(P::Opacity, 5000, 0)};
  // Three versions of one layer take part: the design it was made from, the layer as it stands
  // now, and the new design. The difference between the first two is the hand edit, and it is put
  // onto the third, which here has the same timing but other words.
  Clip fresh_design = old_layer;
  fresh_design.id = cid(3);
  text_in(fresh_design).text = "Omega";
  struct Case {
    Time shortened_to;
    Time length;
    std::vector<std::int64_t> key_ms;
  };
  // From 5 s to 3 s the keys at 4500 and 5000 become 2500 and 3000, so the fade still ends with
  // the layer. In the second row 50 ms is raised to 100 ms and the shift is 4900 ms: 4500 would
  // fall to -400 and is held at 0, and 5000 becomes 100.
  const Case cases[] = {
      // Keys in the first half stay; later ones move by the 2 s the layer lost.
      {secs(3), secs(3), {0, 2500, 3000}},
      // Never shorter than 0.1 s; the moved keys are held inside it.
      {Time::from_ms(50), Time::from_ms(100), {0, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortened_to.us);
    Clip current = old_layer;
    current.id = cid(2);
    current.duration = c.shortened_to;
    std::vector<Clip> fresh{fresh_design};
    pre::refit_rebuilt_layers(std::vector<Clip>{current}, std::vector<Clip>{old_layer}, fresh, 1920,
                              1080, true, false);
    EXPECT_EQ(fresh[0].duration, c.length);
    std::vector<std::int64_t> ms;
    for (const auto& k : fresh[0].keyframes) ms.push_back(k.time.us / 1000);
    EXPECT_EQ(ms, c.key_ms);
    EXPECT_EQ(text_in(fresh[0]).text, "Omega");
  }
}

// The text animator belongs to the motion, not to the words: the layer's 900 ms one gives way to
// the design's 300 ms one, while the text beside it in the same content is kept.
TEST(PresetRebuild, ARetimedTextTakesItsDesignsOwnMotion) {
  Clip layer = text_clip(1, "Alpha");
  qm_core::model::clip::TextAnimator mine;
  mine.duration = Time::from_ms(900);
  text_in(layer).animator = mine;
  Clip design = text_clip(2, "Beta");
  qm_core::model::clip::TextAnimator theirs;
  theirs.duration = Time::from_ms(300);
  text_in(design).animator = theirs;
  const Clip out = pre::retime_layer(layer, design);
  EXPECT_EQ(text_in(out).animator, theirs);
  EXPECT_EQ(text_in(out).text, "Alpha") << "the words stay the layer's";
}

}  // namespace commands_preset_items_test
namespace commands_preset_items_test {

// The rebuilt item takes what its new expansion set beside its layers: a gallery, whose lanes
// its recipe stacks over the footage, goes back over the footage after the footage's lane was
// put on top.
TEST(PresetRebuild, TheNewExpansionsLaneOrderStays) {
  using qm_core::model::timeline::LaneKey;
  Document doc(backdrop());
  const Project empty = doc.project();
  ASSERT_TRUE(doc.apply(CommandCall(apply_args("graphic.gallery.diagonal_wall"))));
  const auto made = added_by(empty, doc.project());
  ASSERT_FALSE(made.empty());
  const ClipId id = made.front()->id;
  // A copy, not a reference, so it still holds the order the gallery asked for when it is compared
  // with the other document. The front of the stack is the lowest lane, which is why the footage
  // is expected there.
  const std::vector<LaneKey> applied = doc.project().timeline.stack;
  const LaneKey footage{TrackKind::Screen, 0};
  ASSERT_EQ(applied.front(), footage) << "the gallery stacks over the footage";

  // Taking the footage out and adding it at the end puts it on top of the gallery. A second
  // document starts from this state, so its history holds nothing but the rebuild.
  Project moved = doc.project();
  std::erase(moved.timeline.stack, footage);
  moved.timeline.stack.push_back(footage);
  Document edited(moved);
  const std::string before = rec::to_text(edited.project());
  auto done = edited.apply(CommandCall(values_set(id, {{"heading", "Selected work"}})));
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(edited.project().timeline.stack, applied);
  EXPECT_TRUE(qm_core::model::project::check_after_edit(edited.project()));
  // The undo has to bring back the whole project text as it was before the rebuild, with the
  // layers and the changed lane order returning in one step.
  ASSERT_TRUE(edited.undo());
  EXPECT_EQ(rec::to_text(edited.project()), before);
}

}  // namespace commands_preset_items_test
