// `preset_apply`: every shipped catalogue item applied to a layer it suits, as one undo step,
// with its defaults and with every value changed; the value and placement refusals; the
// expansion's building blocks; and the change list read off the working copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/preset/expand.hpp"
#include "commands/preset/motion.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_preset_apply_test {

using namespace qm_test::clips;
namespace pr = qm_core::catalog::presets;
namespace pre = qm_core::commands::preset;
namespace rec = qm_core::rec;
using qm_core::commands::CommandCall;
using qm_core::commands::preset::apply::PresetApply;
using qm_core::edit::Document;
using qm_core::model::clip::PresetRef;
using json = nlohmann::json;

// A screen recording (with its pointer log, for the looks that follow clicks, and its person cut
// out, for the presenter items) and a picture on the images lane above it, both from 1 s to 7 s,
// and a second screen clip after a cut at 7 s.
Project layers() {
  Clip recording = with_media(clip(1, TrackKind::Screen, 1, 6, ClipKind::ScreenVideo), 1);
  recording.transform.x = 0.1f;
  recording.transform.width = 0.6f;
  recording.transform.height = 0.5f;
  // A stylised grade, so that a look (even "no look") or a grade effect always changes it.
  qm_core::model::clip::ColorGrade graded;
  graded.gradient_map = qm_core::model::clip::GradientMap{{"#000000", "#FFFFFF"}, 50, false};
  recording.grade = graded;
  Clip picture = with_media(clip(2, TrackKind::Images, 1, 6, ClipKind::Image), 2);
  picture.content = qm_core::model::clip::ClipContent(qm_core::model::clip::ImageContent{});
  MediaRef recorded = media(1, MediaKind::video, 20.0);
  recorded.input = "m1.input.json";
  recorded.matte = "m1.matte.mp4";  // the person cut out, for the presenter items
  Clip next = with_media(clip(3, TrackKind::Screen, 7, 3, ClipKind::ScreenVideo), 1, 6);
  return project({recording, picture, next}, {recorded, media(2, MediaKind::image, std::nullopt)});
}

pr::JsonObject object(const json& o) {
  pr::JsonObject out;
  for (const auto& [k, v] : o.items()) out.emplace(k, rec::JsonValue(v));
  return out;
}

PresetApply apply_args(std::string id, std::optional<ClipId> target, json values = json::object(),
                       std::optional<Time> start = secs(2)) {
  PresetApply a;
  a.preset_id = std::move(id);
  a.start = start;
  a.target = target;
  a.values = object(values);
  return a;
}

// A value of the declared kind that differs from its default and stays inside its range.
json other_value(const pr::PresetValue& v) {
  const json& d = v.default_value.get();
  if (v.kind == "choice") {
    for (const std::string& o : v.options)
      if (json(o) != d) return o;
    return d;
  }
  if (v.kind == "toggle") return !(d.is_boolean() && d.get<bool>());
  if (v.kind == "colour" || v.kind == "color") return d == json("#3366CC") ? "#CC6633" : "#3366CC";
  // Icon values must name icons of the icon set.
  if (v.kind == "icon") return d == json("star") ? "heart" : "star";
  if (v.kind == "icon_list") return d == json("star, heart") ? "heart" : "star, heart";
  if (d.is_number()) {
    const double lo = v.min.value_or(d.get<double>() - 1);
    const double hi = v.max.value_or(d.get<double>() + 1);
    const double mid = lo + (hi - lo) * 0.37;
    return mid == d.get<double>() ? lo : mid;
  }
  if (d.is_string()) return d.get<std::string>() + "x";
  return d;
}

std::vector<const Clip*> carrying(const Project& p, const std::string& id) {
  std::vector<const Clip*> out;
  for (const Clip& c : p.timeline.clips)
    if (c.preset_ref && c.preset_ref->id == id) out.push_back(&c);
  return out;
}

// The fixture for an item that needs a person on camera: the person is cut out of the footage
// and the picture, with a face found every quarter second.
Project with_person(Project p) {
  for (MediaRef& m : p.media) {
    m.matte = m.id.to_string() + ".matte.png";
    for (int k = 0; k <= 80; ++k) {
      const float t = 0.25f * static_cast<float>(k);
      m.faces.push_back({t, 0.45f, 0.35f, 0.12f, 0.22f});
    }
  }
  return p;
}

// Applies the item through a document and checks what every application must give.
void applies_cleanly(const pr::PresetEntry& e, const json& values) {
  SCOPED_TRACE(e.id + " " + values.dump());
  const Project before = e.needs ? with_person(layers()) : layers();
  const std::string before_text = rec::to_text(before);
  Document doc(before);
  // Layer items work on the recording; cut items find the cut under the start.
  const bool on_cut = e.where_ == "cut";
  // The app icon look is for pictures: it goes on the picture above the recording.
  const bool picture = std::holds_alternative<pr::how::AppIcon>(e.how);
  const std::optional<ClipId> target = on_cut ? std::nullopt : std::optional(cid(picture ? 2 : 1));
  auto done =
      doc.apply(CommandCall(apply_args(e.id, target, values, on_cut ? secs(7.02) : secs(2))));
  ASSERT_TRUE(done) << done.error().message();
  ASSERT_EQ(doc.undo_steps().size(), 1u);
  EXPECT_EQ(doc.undo_steps().back().label, "Add preset");
  const Project& after = doc.project();
  EXPECT_NE(rec::to_text(after), before_text) << "the item changed nothing";

  // The reference sits on the first added clip, and only there; an item that only changes its
  // layer adds no clip and keeps none.
  const Clip* first_added = nullptr;
  for (const qm_core::edit::ChangeList& list : doc.undo_steps().back().changes)
    for (const auto& change : list)
      if (const auto* a = std::get_if<qm_core::edit::change::ClipAdded>(&change); a && !first_added)
        first_added = &a->clip;
  const auto refs = carrying(after, e.id);
  if (std::holds_alternative<pr::how::Recipe>(e.how)) {
    EXPECT_NE(first_added, nullptr) << "the recipe built no layer";
  }
  if (first_added) {
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0]->id, first_added->id);
    EXPECT_EQ(refs[0]->preset_ref->target, target);
  } else {
    EXPECT_TRUE(refs.empty());
  }

  EXPECT_TRUE(qm_core::model::project::check_after_edit(after));
  auto read = rec::from_text<Project>(rec::to_text(after));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(rec::to_text(*read), rec::to_text(after));

  ASSERT_TRUE(doc.undo());
  EXPECT_EQ(rec::to_text(doc.project()), before_text);
}

TEST(PresetApply, EveryShippedItemAppliesWithItsDefaultsAndWithEveryValueChanged) {
  const auto all = pr::all();
  ASSERT_FALSE(all.empty());
  for (const pr::PresetEntry& e : all) {
    applies_cleanly(e, json::object());
    json changed = json::object();
    for (const pr::PresetValue& v : e.values) changed[v.name] = other_value(v);
    for (const pr::PresetValue& v : e.values)
      EXPECT_NE(changed[v.name], v.default_value.get()) << e.id << " " << v.name;
    applies_cleanly(e, changed);
  }
}

// What the layers a recipe adds look like, leaving out the ids each build makes afresh.
std::string scene_of(const Project& before, const Project& after) {
  std::string out;
  for (const Clip& c : after.timeline.clips) {
    if (before.timeline.find_clip(c.id)) continue;
    out += c.label.value_or("") + "|" + (c.content ? rec::to_text(*c.content) : "") + "|" +
           rec::to_text(c.transform) + "|" + std::to_string(c.keyframes.size()) + "\n";
  }
  return out;
}

// Items of one recipe that fix its look or design each build a scene of their own: a look the
// recipe doesn't know would fall back to its default look, the same scene as another item's.
TEST(PresetApply, RecipeItemsThatFixALookEachBuildTheirOwnScene) {
  std::map<std::string, std::map<std::string, std::string>> seen;  // recipe: scene -> item
  std::size_t fixed = 0;
  for (const pr::PresetEntry& e : pr::all()) {
    const auto* how = std::get_if<pr::how::Recipe>(&e.how);
    if (!how || !how->fixed) continue;
    SCOPED_TRACE(e.id);
    ++fixed;
    json options = json::object();
    for (const auto& [k, v] : *how->fixed) options[k] = v.get();
    const Project p = with_person(layers());
    auto call = qm_core::commands::preset::motion::call_from_parts(
        "recipe_add", json{{"recipe", how->recipe},
                           {"start", secs(2).us},
                           {"target", cid(1).to_string()},
                           {"options", options}});
    ASSERT_TRUE(call) << call.error().message();
    Document doc(p);
    auto done = doc.apply(*call);
    ASSERT_TRUE(done) << done.error().message();
    const std::string scene = scene_of(p, doc.project());
    ASSERT_FALSE(scene.empty()) << "nothing was built";
    const auto [at, fresh] = seen[how->recipe].emplace(scene, e.id);
    EXPECT_TRUE(fresh) << "builds the same scene as " << at->second;
  }
  EXPECT_GT(fixed, 0u);
}

TEST(PresetApply, Refusals) {
  const Project p = layers();
  Project deleted = p;
  std::erase_if(deleted.timeline.clips, [](const Clip& c) { return c.id == cid(1); });
  const Project audio_only =
      project({with_media(clip(3, TrackKind::Images, 0, 5), 3)}, {media(3, MediaKind::audio, 5.0)});
  struct Case {
    const char* what;
    const Project* project;
    PresetApply args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"unknown id", &p, apply_args("camera.nope", cid(1)),
       R"(unknown preset "camera.nope": presets_list shows the ids)"},
      {"case matters", &p, apply_args("Camera.slow_push", cid(1)),
       R"(unknown preset "Camera.slow_push": presets_list shows the ids)"},
      {"unknown value", &p, apply_args("animate.entrance.fade", cid(1), {{"Length", 1}}),
       R"(animate.entrance.fade has no value "Length" (it has: length))"},
      {"out of range", &p, apply_args("camera.slow_push", cid(1), {{"strength", 3}}),
       "strength must be between 0 and 2"},
      {"negative start", &p, apply_args("animate.entrance.fade", cid(1), {}, Time::from_us(-1)),
       "start must be ≥ 0"},
      {"motion without a layer", &p, apply_args("animate.exit.fade", std::nullopt),
       "select a layer first"},
      {"focus without a layer", &p, apply_args("effects.focus.spotlight", std::nullopt),
       "select a layer first"},
      {"blur without a layer", &p, apply_args("animate.blur.sweep", std::nullopt),
       "select a layer first"},
      {"deleted layer", &deleted, apply_args("animate.emphasis.pulse", cid(1)),
       "no clip with id " + cid(1).to_string()},
      {"camera with nothing under the playhead", &p,
       apply_args("camera.pan_left", std::nullopt, {}, secs(11)),
       "choose a picture or video layer"},
      {"camera over sound only", &audio_only, apply_args("camera.pan_left", std::nullopt),
       "choose a picture or video layer"},
      {"transition off any cut", &p, apply_args("transition.dissolve", std::nullopt, {}, secs(5)),
       "put the playhead on a cut, or select a clip after one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = run(*c.project, c.args);
    ASSERT_FALSE(r);
    if (std::string(c.what) == "deleted layer") {
      const auto* nf = r.error().as<qm_core::edit::error::NotFound>();
      ASSERT_NE(nf, nullptr) << r.error().message();
      EXPECT_EQ(nf->kind, "clip");
      EXPECT_EQ(nf->id, cid(1).to_string());
      continue;
    }
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(PresetApply, CameraMoveFindsTheTopmostPictureUnderTheStart) {
  const Project p = layers();
  auto r = run(p, apply_args("camera.slow_push", std::nullopt));
  ASSERT_TRUE(r) << r.error().message();
  const Project after = applied(p, *r);
  EXPECT_TRUE(find(after, cid(2)).media_shot) << "the images lane draws above the screen";
  EXPECT_FALSE(find(after, cid(1)).media_shot);
}

TEST(PresetApply, TransitionsGoOnTheClipAfterTheCut) {
  // Two clips meeting at 5 s on one lane, one more 30 ms after a clip on another lane, and a
  // clip on a third lane starting at 5 s with nothing before it.
  const Project p =
      project({with_media(clip(1, TrackKind::Screen, 0, 5), 1),
               with_media(clip(2, TrackKind::Screen, 5, 5), 1),
               with_media(clip(3, TrackKind::Screen, 0, 2, ClipKind::ScreenVideo, 1), 1),
               with_media(clip(4, TrackKind::Screen, 2.03, 3, ClipKind::ScreenVideo, 1), 1),
               with_media(clip(5, TrackKind::Camera, 8, 2, ClipKind::CameraVideo), 1)},
              {media(1, MediaKind::video, 60.0)});
  struct Case {
    double start;
    json values;
    std::optional<ClipId> target;
    std::optional<ClipId> incoming;  // none: no cut found
    std::optional<std::uint8_t> variant;
  };
  const Case cases[] = {
      {5.03, json::object(), std::nullopt, cid(2), 0},
      {4.97, {{"variant", "golden"}}, std::nullopt, cid(2), 2},
      {5.05, json::object(), std::nullopt, std::nullopt, std::nullopt},
      {2.0, {{"variant", "GOLDEN"}}, std::nullopt, cid(4), 0},  // a 30 ms gap is still a cut
      {8, json::object(), std::nullopt, std::nullopt, std::nullopt},
      {0, {{"variant", 3}}, cid(2), cid(2), 3},  // a picked clip is taken as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + c.values.dump());
    auto r = run(p, apply_args("transition.film_burn", c.target, c.values, secs(c.start)));
    if (!c.incoming) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), "put the playhead on a cut, or select a clip after one");
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    const Project after = applied(p, *r);
    const Clip& in = find(after, *c.incoming);
    ASSERT_TRUE(in.transition_in);
    EXPECT_EQ(in.transition_in->variant, *c.variant);
    EXPECT_EQ(in.transition_in->duration, secs(1)) << "the default length";
  }
}

// ---- against a catalogue of our own ----

std::string entry(const std::string& id, const std::string& how, const std::string& extra) {
  return R"({"id":")" + id +
         R"(","name":"N","tab":"effects","section":"animate","group":"G",)"
         R"("use_when":"U","where":"layer","how":)" +
         how + (extra.empty() ? "" : "," + extra) + "}";
}

const pr::Catalogue& own() {
  static const pr::Catalogue c(
      "[" +
      entry("fx.in", R"({"type":"motion","group":"entrance","name":"Fade"})",
            R"("aliases":["fx.old_in"],"values":[{"name":"length","label":"L","kind":"seconds",)"
            R"("default":0.5,"min":0.1,"max":5}])") +
      "," + entry("fx.ramp", R"({"type":"blur_ramp","style":"ramp"})", "") + "," +
      entry("fx.code", R"({"type":"code","preset":"no-such-page"})", "") + "]");
  return c;
}

const Clip& layer_of(const Project& p) { return find(p, cid(1)); }

TEST(PresetApply, FormerIdsAndTheAskedForDuration) {
  const Project p = layers();
  struct Case {
    const char* id;
    json values;
    std::optional<Time> duration;
    double length;  // the entrance's length, in seconds
  };
  const Case cases[] = {
      {"fx.old_in", json::object(), std::nullopt, 0.5},
      {"fx.in", json::object(), secs(3), 3},
      {"fx.in", {{"length", 1}}, secs(3), 1},  // a length in the values wins
      {"fx.in", json::object(), secs(9), 5},   // held inside the value's range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.values.dump());
    PresetApply a = apply_args(c.id, cid(1), c.values);
    a.duration = c.duration;
    auto r = pre::apply_preset(p, a, own());
    ASSERT_TRUE(r) << r.error().message();
    const Project applied_project = applied(p, *r);
    const Clip& after = layer_of(applied_project);
    // The fade's last opacity key sits at the entrance's length (at most two thirds of 6 s).
    std::int64_t last = -1;
    for (const auto& k : after.keyframes) last = std::max(last, k.time.us);
    EXPECT_EQ(last, std::min<std::int64_t>(secs(c.length).us, 4'000'000));
  }

  // An item without a length ignores the duration.
  PresetApply ramp = apply_args("fx.ramp", cid(1));
  ramp.duration = secs(3);
  EXPECT_TRUE(pre::apply_preset(p, ramp, own()));
  EXPECT_EQ(
      pre::apply_preset(p, apply_args("fx.ramp", cid(1), {{"length", 1}}), own()).error().message(),
      R"(fx.ramp has no value "length" (it has: ))");
  // A code item whose page this build doesn't carry gets the code layer's own refusal.
  auto unbuilt = pre::apply_preset(p, apply_args("fx.code", cid(1)), own());
  ASSERT_FALSE(unbuilt);
  EXPECT_TRUE(unbuilt.error().message().starts_with("no preset no-such-page (presets: "))
      << unbuilt.error().message();
}

TEST(PresetApply, MotionOnAWholeGroup) {
  Clip a = clip(5, TrackKind::Titles, 0, 4, ClipKind::Title);
  Clip b = clip(6, TrackKind::Shapes, 0, 4, ClipKind::Title);
  qm_core::model::clip::ClipGroup g;
  g.id = gid(1);
  g.name = "Card";
  a.group = b.group = g;
  const Project p = project({a, b});

  PresetApply in = apply_args("fx.in", cid(99), {{"length", 0.5}});
  in.group_id = gid(1);
  auto r = pre::apply_preset(p, in, own());
  ASSERT_TRUE(r) << r.error().message();
  const Project after = applied(p, *r);
  ASSERT_FALSE(find(after, cid(5)).group_motions.empty()) << "the target is not used";
  EXPECT_EQ(find(after, cid(5)).group_motions, find(after, cid(6)).group_motions);
  EXPECT_TRUE(carrying(after, "fx.in").empty()) << "no layer was added";

  PresetApply look = apply_args("fx.code", std::nullopt);
  look.group_id = gid(1);
  EXPECT_EQ(pre::apply_preset(p, look, own()).error().message(),
            "only Motion items (entrances, exits, emphasis) go on a whole group: pick one layer");
}

// ---- building blocks ----

// Recipe items build their scene from the values: each typed word reaches one of its layers,
// and the whole scene lasts the asked-for length.
TEST(PresetRecipes, TheValuesReachTheBuiltScene) {
  struct Case {
    const char* id;
    json values;
    const char* word;
  };
  const Case cases[] = {
      {"text.chrome", {{"text", "ORBIT"}}, "ORBIT"},
      {"text.product.classic_stack", {{"brand", "Acme"}, {"model", "Rocket 9"}}, "Rocket 9"},
      {"text.presenter.pill_lower_third", {{"name", "Ada Byron"}}, "Ada Byron"},
      {"text.checklist.numbered", {{"items", "Plan, Shoot, Cut"}}, "Shoot"},
      {"graphic.cta.download_button", {{"button", "Grab it"}}, "Grab it"},
      {"text.feature.icon_left", {{"heading", "Auto captions"}}, "Auto captions"},
      {"text.explainer.how_it_works", {{"steps", "Plan, Record, Publish"}}, "Record"},
      {"text.explainer.icon_step", {{"text", "Press record"}}, "Press record"},
      {"graphic.before_after.twin", {{"heading", "Old grade, new grade"}}, "Old grade, new grade"},
      {"graphic.saas.typed_prompt", {{"prompt", "Cut my podcast"}}, "Cut my podcast"},
      {"graphic.comment.reply_bubble", {{"comment", "Is it free?"}}, "Is it free?"},
      {"graphic.audio.vinyl_record", {{"artist", "Quiet Owls"}}, "Quiet Owls"},
      {"graphic.element.poll", {{"question", "Tabs or spaces?"}}, "Tabs or spaces?"},
      {"graphic.chip.split", {{"text", "Team"}, {"value", "$30"}}, "$30"},
      {"presenter.headline_wall", {{"words", "Quiet launch, Loud reviews"}}, "Loud reviews"},
      {"presenter.word_behind", {{"text", "calm"}}, "CALM"},
  };
  const Project p = with_person(layers());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    json values = c.values;
    values["length"] = 2.5;
    auto r = pre::apply_preset(p, apply_args(c.id, std::nullopt, values), pr::builtin());
    ASSERT_TRUE(r) << r.error().message();
    bool found = false;
    std::int64_t end = 0;
    for (const auto& change : *r)
      if (const auto* a = std::get_if<qm_core::edit::change::ClipAdded>(&change)) {
        const auto* t = a->clip.content
                            ? std::get_if<qm_core::model::clip::TextContent>(&*a->clip.content)
                            : nullptr;
        found = found || (t && t->text.find(c.word) != std::string::npos);
        end = std::max(end, a->clip.start.us + a->clip.duration.us);
      }
    EXPECT_TRUE(found) << c.word;
    EXPECT_EQ(end, secs(2 + 2.5).us);
  }
}

// What a recipe item hands to `recipe_add`, value by value.
TEST(PresetRecipes, ArgumentsFromTheValues) {
  pr::PresetEntry item;
  item.id = "recipe.test";
  item.where_ = "playhead";
  item.seconds = 3;
  pr::PresetValue text;
  text.name = "text";
  text.kind = "text";
  text.default_value = rec::JsonValue(json("LAUNCH"));
  item.values = {text};
  const pr::how::Recipe plain{"chrome", std::nullopt};
  const pr::how::Recipe styled{"product_title", object({{"style", "frosted_glass"}, {"size", 1}})};
  const Project p = layers();
  struct Case {
    const pr::how::Recipe* how;
    json values;
    json expected;  // beside "recipe" and "start" (2 s)
  };
  const json none = json::array();
  const std::vector<Case> cases{
      {&plain, json::object(), {{"words", none}, {"values", none}}},
      {&plain, {{"values", "3, x, 4.5"}}, {{"words", none}, {"values", {3.0, 4.5}}}},
      {&plain, {{"values", 7}}, {{"words", none}, {"values", {7.0}}}},
      {&plain, {{"values", json::array({1, "2", 3})}}, {{"words", none}, {"values", {1.0, 3.0}}}},
      {&plain,
       {{"values", " -0.5 ,1e3,, +2, nan, inf"}},
       {{"words", none}, {"values", {-0.5, 1000.0, 2.0}}}},
      {&plain, {{"values", json::object()}}, {{"words", none}, {"values", none}}},
      // A blank text blanks the declared line; white space alone is no value.
      {&plain, {{"text", ""}}, {{"text", ""}, {"words", none}, {"values", none}}},
      {&plain, {{"text", "  "}}, {{"words", none}, {"values", none}}},
      {&plain,
       {{"subtitle", ""}, {"color", ""}, {"accent", "#112233"}, {"font", "Inter"}},
       {{"accent", "#112233"}, {"font", "Inter"}, {"words", none}, {"values", none}}},
      {&plain,
       {{"words", "fast, smart\n"}, {"media", json::array({"m1", "m2"})}},
       {{"words", {"fast, smart"}}, {"media", {"m1", "m2"}}, {"values", none}}},
      {&plain, {{"words", json::array({"a", 4, "b"})}}, {{"words", {"a", "b"}}, {"values", none}}},
      // Names the command doesn't take are recipe options, over the item's fixed ones.
      {&styled,
       {{"size", 2}},
       {{"words", none}, {"values", none}, {"options", {{"style", "frosted_glass"}, {"size", 2}}}}},
      {&styled,
       {{"brand", "Acme"}, {"model", "One"}, {"length", 2.5}, {"empty", nullptr}},
       {{"duration", 2'500'000},
        {"words", none},
        {"values", none},
        {"options",
         {{"style", "frosted_glass"}, {"size", 1}, {"brand", "Acme"}, {"model", "One"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.dump());
    json expected = c.expected;
    expected["recipe"] = c.how->recipe;
    expected["start"] = secs(2).us;
    EXPECT_EQ(pre::recipe_add_arguments(item, *c.how, secs(2), std::nullopt, object(c.values), p),
              expected);
  }

  // The picked layer is the target; the recipes drawn over a layer also get its box.
  const Clip& recording = *p.timeline.find_clip(cid(1));
  const json over = pre::recipe_add_arguments(item, {"sheen", std::nullopt}, secs(2), cid(1),
                                              pr::JsonObject{}, p);
  EXPECT_EQ(over["target"], cid(1).to_string());
  EXPECT_EQ(over["rect"], (json{{"x", recording.transform.x},
                                {"y", recording.transform.y},
                                {"width", recording.transform.width},
                                {"height", recording.transform.height}}));
  const json titled = pre::recipe_add_arguments(item, plain, secs(2), cid(1), pr::JsonObject{}, p);
  EXPECT_EQ(titled["target"], cid(1).to_string());
  EXPECT_FALSE(titled.contains("rect"));
  EXPECT_FALSE(pre::recipe_add_arguments(item, {"sheen", std::nullopt}, secs(2), cid(99),
                                         pr::JsonObject{}, p)
                   .contains("rect"));

  // Centred on a cut: half the length earlier, never before 0.
  item.where_ = "cut_centre";
  item.seconds = 0.8f;
  EXPECT_EQ(
      pre::recipe_add_arguments(item, plain, secs(2), std::nullopt, pr::JsonObject{}, p)["start"],
      secs(1.6).us);
  EXPECT_EQ(pre::recipe_add_arguments(item, plain, secs(1), std::nullopt, object({{"length", 5}}),
                                      p)["start"],
            0);
}

TEST(PresetBlocks, ValuesGivenAndLengths) {
  for (const json& absent : {json(nullptr), json::array(), json(""), json(" \t\xe2\x80\x83")})
    EXPECT_FALSE(pre::value_given(absent)) << absent.dump();
  for (const json& present :
       {json(" Title "), json(0), json(false), json::array({1}), json::object()})
    EXPECT_TRUE(pre::value_given(present)) << present.dump();

  struct Case {
    json length;
    std::optional<std::int64_t> us;
  };
  const Case cases[] = {{2.0000007, 2000001}, {2, 2000000},       {-0.0000005, -1},
                        {"2", std::nullopt},  {1e300, INT64_MAX}, {nullptr, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length.dump());
    const auto got = pre::given_length(object({{"length", c.length}}));
    ASSERT_EQ(got.has_value(), c.us.has_value());
    if (got) {
      EXPECT_EQ(got->us, *c.us);
    }
  }
  EXPECT_FALSE(pre::given_length({}));
}

TEST(PresetBlocks, TargetClip) {
  Clip screen = with_media(clip(1, TrackKind::Screen, 0, 5), 1);
  Clip camera = with_media(clip(2, TrackKind::Camera, 0, 5, ClipKind::CameraVideo), 1);
  Clip later_screen = with_media(clip(3, TrackKind::Screen, 1, 5), 1);
  Clip title_clip = title(4, 0, 5);
  Clip sound = with_media(clip(5, TrackKind::Broll, 0, 5), 2);
  Clip unknown_media = with_media(clip(6, TrackKind::Images, 0, 5), 9);
  const std::vector<MediaRef> m = {media(1, MediaKind::video, 20.0),
                                   media(2, MediaKind::audio, 20.0)};
  struct Case {
    const char* what;
    Project project;
    std::optional<ClipId> target;
    double at;
    std::optional<ClipId> want;
  };
  const Case cases[] = {
      {"camera above screen", project({screen, camera}, m), std::nullopt, 2, cid(2)},
      {"same lane: the later", project({screen, later_screen}, m), std::nullopt, 2, cid(3)},
      {"the end is outside", project({screen}, m), std::nullopt, 5, std::nullopt},
      {"never titles, sound or missing media", project({title_clip, sound, unknown_media}, m),
       std::nullopt, 1, std::nullopt},
      {"a picked clip of any kind", project({screen, title_clip}, m), cid(4), 9, cid(4)},
      {"a picked clip that is gone", project({screen}, m), cid(4), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = pre::target_clip(c.project, c.target, secs(c.at));
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->id, *c.want);
    }
  }
}

// ---- the change list ----

TEST(PresetChanges, OnlyTheFirstNewLayerCarriesTheReference) {
  const Project before = project({title(1, 0, 5)});
  Project after = before;
  for (int n : {4, 2, 3}) after.timeline.clips.push_back(title(n, 1, 2));
  after.timeline.clips.front().transform.x = 0.5f;
  const PresetRef ref{"text.x", object({{"a", 1}}), std::nullopt};

  const auto list = pre::collect_preset_changes(before, after, ref);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(changed(list[0]).after.transform.x, 0.5f);
  std::vector<std::optional<PresetRef>> refs;
  for (std::size_t i = 1; i < list.size(); ++i)
    refs.push_back(std::get<qm_core::edit::change::ClipAdded>(list[i]).clip.preset_ref);
  EXPECT_EQ(refs, (std::vector<std::optional<PresetRef>>{ref, std::nullopt, std::nullopt}));

  // A scratch that already holds an equal reference gets no second one.
  Project rebuilt = before;
  rebuilt.timeline.clips[0].preset_ref = ref;
  Project rebuilt_after = rebuilt;
  rebuilt_after.timeline.clips.push_back(title(2, 1, 2));
  const auto again = pre::collect_preset_changes(rebuilt, rebuilt_after, ref);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FALSE(std::get<qm_core::edit::change::ClipAdded>(again[0]).clip.preset_ref);
}

TEST(PresetChanges, RemovalsLaneOrderAndNewEffects) {
  const Project before = project({title(1, 0, 5), title(2, 0, 5)});
  Project after = before;
  after.timeline.clips.erase(after.timeline.clips.begin());
  after.timeline.stack = {{TrackKind::Titles, 0}, {TrackKind::Screen, 0}};
  qm_core::model::project::ProjectEffect fx;
  fx.id = qm_test::clips::id_of<qm_core::EffectId>(7);
  fx.name = "Glow";
  after.effects.emplace_back(fx);
  const auto list = pre::collect_preset_changes(before, after, PresetRef{"x", {}, std::nullopt});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(std::get<qm_core::edit::change::ClipRemoved>(list[0]).clip.id, cid(1));
  EXPECT_EQ(std::get<qm_core::edit::change::StackChanged>(list[1]).after, after.timeline.stack);
  const auto& effect = std::get<qm_core::edit::change::ClipEffectChanged>(list[2]);
  EXPECT_FALSE(effect.before);
  ASSERT_TRUE(effect.after);
  EXPECT_EQ((*effect.after)->name, "Glow");

  EXPECT_TRUE(pre::collect_preset_changes(before, before, PresetRef{}).empty());
}

TEST(PresetChanges, LaneStatesAndMediaTheExpansionTouchedAreKept) {
  const Project before = project({title(1, 0, 5)}, {media(1, MediaKind::video, 10.0)});
  Project after = before;
  qm_core::model::timeline::LaneState hidden;
  hidden.key = {TrackKind::Titles, 0};
  hidden.hidden = true;
  after.timeline.lanes.push_back(hidden);
  after.media[0].duration = secs(12);
  after.media.push_back(media(2, MediaKind::image, std::nullopt));
  const auto list = pre::collect_preset_changes(before, after, PresetRef{});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(std::get<qm_core::edit::change::LaneChanged>(list[0]).after.hidden);
  EXPECT_EQ(std::get<qm_core::edit::change::MediaChanged>(list[1]).after.duration, secs(12));
  EXPECT_EQ(std::get<qm_core::edit::change::MediaAdded>(list[2]).media.id, mid(2));
  EXPECT_EQ(applied(before, list), after);
}

TEST(PresetChanges, NewFixedTitlesAreRefittedToTheCanvas) {
  auto text_clip = [](float y, float height, bool in_layout,
                      const char* text =
                          "A title long enough to wrap over several lines in a narrow box") {
    Clip c = title(2, 0, 3);
    qm_core::model::clip::TextContent t;
    t.text = text;
    t.size = 120;
    c.content = qm_core::model::clip::ClipContent(t);
    c.transform.y = y;
    c.transform.width = 0.3f;
    c.transform.height = height;
    if (in_layout) {
      qm_core::model::clip::ClipGroup g;
      g.id = gid(1);
      g.layout = qm_core::model::clip::GroupLayout{};
      c.group = g;
    }
    return c;
  };
  using qm_core::model::clip::TextSizing;
  using qm_core::model::clip::TextVAlign;
  struct Case {
    const char* what;
    Clip clip;
    TextSizing sizing;
    TextVAlign valign;
  };
  const Case cases[] = {
      {"overflows low", text_clip(0.6f, 0.2f, false), TextSizing::fit, TextVAlign::bottom},
      {"overflows high", text_clip(0.1f, 0.2f, false), TextSizing::fit, TextVAlign::top},
      {"overflows centred", text_clip(0.4f, 0.2f, false), TextSizing::fit, TextVAlign::middle},
      {"fits", text_clip(0.6f, 0.3f, false, "Hi"), TextSizing::fit, TextVAlign::middle},
      {"auto layout", text_clip(0.6f, 0.2f, true), TextSizing::fixed, TextVAlign::middle},
  };
  const Project before = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project after = before;
    after.timeline.clips.push_back(c.clip);
    const auto list = pre::collect_preset_changes(before, after, PresetRef{});
    ASSERT_EQ(list.size(), 1u);
    const Clip& got = std::get<qm_core::edit::change::ClipAdded>(list[0]).clip;
    const auto& t = std::get<qm_core::model::clip::TextContent>(*got.content);
    EXPECT_EQ(t.sizing, c.sizing);
    EXPECT_EQ(t.valign, c.valign);
  }
}

}  // namespace commands_preset_apply_test
