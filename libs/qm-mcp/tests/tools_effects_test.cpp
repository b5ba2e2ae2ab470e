// The effect-lab tools: listing built-in and project effects, and putting one on a cut or a clip
// from the built-in table, the project or an effect file, as one undo step.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "effects/effect_fixture.hpp"
#include "encode/media_tools.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/effects/effect_package.hpp"
#include "support/tool_calls.hpp"
#include "tools/effects/effects.hpp"
#include "tools_support.hpp"

namespace tools_effects_test {

namespace fs = std::filesystem;
namespace fx = qm_mcp::effects;
namespace presets = qm_core::catalog::presets;
namespace ce = qm_core::model::clip_effect;
namespace effect_package = qm_mcp::effect_package;
using nlohmann::json;
using qm_core::EffectId;
using qm_core::Time;
using qm_core::model::project::Project;
using qm_core::model::project::ProjectEffect;
using qm_mcp::Answer;
using tools_support::call;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// One layer showing the given clip: the least stack an effect may hold.
qm_core::model::effect_graph::EffectGraphLayer clip_layer(
    qm_core::model::transition_effect::EffectClip which) {
  return qm_engine::effects::testing::layer(
      "clip", qm_core::model::effect_graph::LayerKind::Clip{which, {}});
}

// A new random id comes with every call, so two effects made with the same name are still
// different ones. Keep the returned object when a test has to compare ids later.
ProjectEffect transition(std::string name, std::int64_t duration_us = 600000) {
  ProjectEffect e;
  e.format = 2;
  e.stack = {clip_layer(qm_core::model::transition_effect::EffectClip::incoming)};
  e.id = EffectId::random();
  e.name = std::move(name);
  e.duration = Time{duration_us};
  return e;
}

// Starts from a transition of 1 s and overwrites what differs: the format, the kind and the stack,
// whose layer now shows the clip itself instead of the incoming one. The name, the id and the
// duration stay.
ProjectEffect clip_effect(std::string name, ce::EffectNeeds needs = ce::EffectNeeds::none) {
  ProjectEffect e = transition(std::move(name), 1000000);
  e.format = 3;
  e.kind = ce::EffectKind::clip;
  e.stack = {clip_layer(qm_core::model::transition_effect::EffectClip::self)};
  ce::ClipEffectSettings s;
  s.needs = needs;
  s.cost_class = ce::CostClass::light;
  // The last three numbers are least, greatest and default value, in that order; the list test
  // expects them back as min 0, max 2 and default 1.
  s.controls = {ce::EffectControl{"glow", "Glow", ce::ControlKind::number, 0, 2, 1}};
  e.clip = s;
  return e;
}

presets::PresetEntry item(std::string id, presets::PresetHow how, std::string use_when = "") {
  presets::PresetEntry p;
  p.id = std::move(id);
  p.how = std::move(how);
  p.use_when = std::move(use_when);
  return p;
}

// A small built-in table: two effects share a name, and one catalogue item names no effect.
struct Table {
  // The map's order is part of the test: keys come out sorted, so `a_swipe` precedes `b_swipe`
  // whichever was inserted first. `std::less<>` allows a lookup by string_view without making a
  // string.
  std::map<std::string, ProjectEffect, std::less<>> effects;
  std::vector<presets::PresetEntry> catalogue;
  // Both lambdas hold `this`, and the lookup returns a pointer into the map. The table must
  // therefore stay where it is for as long as the Builtins, or an effect found through it, is in
  // use.
  fx::Builtins builtins() const {
    return fx::Builtins{[this](std::string_view key) -> const ProjectEffect* {
                          auto it = effects.find(key);
                          return it == effects.end() ? nullptr : &it->second;
                        },
                        [this] {
                          std::vector<std::string> keys;
                          for (const auto& [k, v] : effects) keys.push_back(k);
                          return keys;
                        },
                        catalogue};
  }
};

Table table() {
  Table t;
  // The two durations show which Swipe was taken. The catalogue points to `b_swipe` with 500000,
  // while a search by name finds `a_swipe` with 700000 because its key sorts first.
  t.effects["b_swipe"] = transition("Swipe", 500000);
  t.effects["a_swipe"] = transition("Swipe", 700000);
  t.effects["glitch"] = clip_effect("Glitch Shake");
  t.effects["sparkles"] = clip_effect("Sparkles", ce::EffectNeeds::subject);
  // A clip effect with no `clip` settings, made from a transition by hand because `clip_effect`
  // would fill them in. The list must supply defaults for it, such as the class "heavy".
  ProjectEffect bare = transition("Zoom Blur", 900000);
  bare.format = 3;
  bare.kind = ce::EffectKind::clip;
  bare.stack = {clip_layer(qm_core::model::transition_effect::EffectClip::self)};
  bare.variants = {{"Soft", {}}, {"Hard", {}}};
  t.effects["zoom"] = bare;
  // Both "gone" items point to a key the table lacks, so the lists must leave them out. `sparkles`
  // is the reverse: it has no item here, so it is not listed but can still be used by its name.
  t.catalogue = {item("transition.swipe", presets::how::TransitionEffect{"b_swipe"}),
                 item("transition.gone", presets::how::TransitionEffect{"missing"}),
                 item("effect.glitch", presets::how::ClipEffect{"glitch"}, "on a beat"),
                 item("effect.zoom", presets::how::ClipEffect{"zoom"}, "a fast push"),
                 item("effect.gone", presets::how::ClipEffect{"missing"})};
  return t;
}

// Two video clips that meet at 2 s on one lane, and a third alone; the second shows only its
// cut-out subject.
Project cut_project() {
  using tools_support::clip_at;
  // The first clip ends at 0 + 2000000, exactly where the second starts, and that gives the cut
  // for the transition tests. The third begins at 6 s and touches neither.
  Project p = tools_support::project_with(
      {clip_at(0, 2000000), clip_at(2000000, 2000000), clip_at(6000000, 2000000)});
  qm_core::model::media::MediaRef video;
  video.id = qm_core::MediaId::random();
  video.path = "/videos/take.mp4";
  video.duration = Time{10000000};
  video.width = 1920;
  video.height = 1080;
  p.media.push_back(video);
  for (auto& c : p.timeline.clips) c.media_id = video.id;
  // Lets the subject test compare a clip that already has its background removed with one that has
  // not.
  p.timeline.clips[1].remove_background = true;
  return p;
}

// `project_` stays as it was at the start and supplies the clip ids, while the edits happen in the
// host's project. Read results through `now()` or `text_now()`, not from `project_`.
class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = cut_project();
    host_.emplace(project_);
  }
  // Calls the effect tools directly with the test's table. There are three outcomes: no value when
  // the name is not one of these tools, an Answer holding an error, or an Answer holding the
  // result.
  std::optional<Answer> handle(std::string_view name, json args = json::object()) {
    return fx::call(*host_, name, args, builtins_);
  }
  // A refusal fails the test with its text and gives a null JSON value, so the caller has
  // something to go on with.
  json ok(std::string_view name, json args) {
    auto a = handle(name, std::move(args));
    EXPECT_TRUE(a.has_value());
    EXPECT_TRUE(*a) << a->error();
    return *a ? json::parse(first_text(**a)) : json();
  }
  // If the call was not refused, the returned marker makes the caller's comparison of the text
  // show what happened.
  std::string refused(std::string_view name, json args) {
    auto a = handle(name, std::move(args));
    EXPECT_TRUE(a.has_value());
    EXPECT_FALSE(*a);
    return *a ? std::string("(not refused)") : a->error();
  }
  // The project is copied out inside the callback, so the checks work on a snapshot that later
  // calls do not alter.
  Project now() {
    Project p;
    host_->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      p = d.project();
      return json();
    });
    return p;
  }
  // The whole project in its stored text form. Comparing two of these catches any difference that
  // would be saved, not just one in the fields a test thinks of.
  std::string text_now() { return qm_core::rec::to_text(now()); }
  std::string clip(std::size_t i) const { return project_.timeline.clips[i].id.to_string(); }

  Table table_ = table();
  fx::Builtins builtins_ = table_.builtins();
  Project project_;
  std::optional<qm_mcp::MemoryHost> host_;
};

TEST_F(Effects, ListsBuiltInsInCatalogueOrderAndTheProjectsOwn) {
  ProjectEffect own_cut = transition("Own cut");
  // The asset is what turns "footage" to true for this effect; "Plain" has none and must show
  // false.
  own_cut.assets.push_back(
      {"pic", qm_core::model::effect_graph::AssetKind::image, "/x/a.png", {}, {}});
  ProjectEffect own_fx = clip_effect("Own glow");
  ProjectEffect plain_cut = transition("Plain");
  Project with_effects = cut_project();
  // Kinds are mixed, with the clip effect first. Each list must pick its own kind and keep the
  // project's order, so "Own cut" comes before "Plain".
  with_effects.effects = {own_fx, own_cut, plain_cut};
  host_.emplace(with_effects);

  // One built-in is expected although the table has two transitions: the list follows the
  // catalogue, which names `b_swipe` and a missing key. `a_swipe` has no item and does not appear.
  const json cuts = ok("transition_effects_list", json::object());
  EXPECT_EQ(
      cuts["built_in"],
      json::parse(R"([{"duration_us":500000,"name":"Swipe","preset_id":"transition.swipe"}])"));
  EXPECT_EQ(cuts["project"], json::array({json{{"duration_us", 600000},
                                               {"effect_id", own_cut.id.to_string()},
                                               {"footage", true},
                                               {"name", "Own cut"}},
                                          json{{"duration_us", 600000},
                                               {"effect_id", plain_cut.id.to_string()},
                                               {"footage", false},
                                               {"name", "Plain"}}}));

  // Arguments that are not an object must not stop a list.
  const json clips = ok("clip_effects_list", "not an object");
  ASSERT_EQ(clips["built_in"].size(), 2u);
  EXPECT_EQ(
      clips["built_in"][0],
      json::parse(
          R"({"class":"light","controls":[{"default":1.0,"id":"glow","kind":"number","label":"Glow","max":2.0,"min":0.0}],
                "duration_us":1000000,"name":"Glitch Shake","needs":"none","preset_id":"effect.glitch",
                "span":"whole","use_when":"on a beat","variants":["Default"]})"));
  // No settings of its own: the defaults; versions begin with "Default".
  EXPECT_EQ(clips["built_in"][1],
            json::parse(R"({"class":"heavy","controls":[],"duration_us":900000,"name":"Zoom Blur",
                "needs":"none","preset_id":"effect.zoom","span":"whole","use_when":"a fast push",
                "variants":["Default","Soft","Hard"]})"));
  ASSERT_EQ(clips["project"].size(), 1u);
  EXPECT_EQ(clips["project"][0]["effect_id"], own_fx.id.to_string());
  EXPECT_EQ(clips["project"][0]["name"], "Own glow");
  // A project's effect is known by its `effect_id`; a `preset_id` belongs to the built-in ones.
  EXPECT_FALSE(clips["project"][0].contains("preset_id"));
}

TEST_F(Effects, EveryToolNeedsAnOpenProject) {
  qm_mcp::MemoryHost empty;
  for (const char* name : {"transition_effects_list", "clip_effects_list"}) {
    auto a = fx::call(empty, name, json::object(), builtins_);
    ASSERT_TRUE(a.has_value());
    EXPECT_FALSE(*a) << name;
  }
  // The clip and the effect name are both given, so what is left to refuse is the missing project.
  auto use = fx::call(empty, "clip_effect_use",
                      json{{"clip_id", clip(0)}, {"name", "glitch shake"}}, builtins_);
  ASSERT_TRUE(use.has_value());
  EXPECT_FALSE(*use);
  // A name outside this set gives no value even when no project is open, so the name is settled
  // before the project is asked for.
  EXPECT_FALSE(fx::call(empty, "clip_effect_update", json::object(), builtins_).has_value());
}

TEST(EffectsLookup, NameInAnyCaseOrExactIdFirstKeyWins) {
  const Table t = table();
  const fx::Builtins b = t.builtins();
  const ProjectEffect& a_swipe = t.effects.at("a_swipe");
  const ProjectEffect& glitch = t.effects.at("glitch");
  // The same id in capitals. Names are matched in any case but ids are not, so this must find
  // nothing.
  std::string upper_id = glitch.id.to_string();
  // `std::toupper` is undefined for negative values, which a plain char can have, hence the cast
  // to unsigned char first.
  for (char& c : upper_id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    bool clips_only;
    const ProjectEffect* want;
  } cases[] = {
      {"swipe", false, &a_swipe},  // two named Swipe: the key that sorts first
      {"SWIPE", false, &a_swipe},
      {"gLiTcH sHaKe", false, &glitch},  // a clip effect plays on a cut too
      {"Glitch Shake", true, &glitch},
      {glitch.id.to_string(), true, &glitch},
      {upper_id, true, nullptr},  // the id only as it is written
      {"Swipe", true, nullptr},   // a transition is no clip effect
      {"Glitch", false, nullptr},
      {"", false, nullptr},
  };
  // Pointers are compared, so the lookup must return the table's own entry and not an equal copy.
  for (const Case& c : cases)
    EXPECT_EQ(fx::find_builtin(b, c.name, c.clips_only), c.want) << c.name << " " << c.clips_only;
}

TEST_F(Effects, TransitionFromABuiltInIsOneUndoStepThatAddsItOnce) {
  const std::string before = text_now();
  // The lower-case name finds `a_swipe`, the first key in order, not the `b_swipe` that the
  // catalogue lists.
  const json got = ok("transition_effect_use", json{{"clip_id", clip(1)}, {"name", "swipe"}});
  const ProjectEffect& swipe = table_.effects.at("a_swipe");
  EXPECT_EQ(got["clip_id"], clip(1));
  EXPECT_EQ(got["effect_id"], swipe.id.to_string());
  EXPECT_EQ(got["result"]["ok"], true);
  EXPECT_EQ(got["result"]["undo"], "Transition");
  Project p = now();
  ASSERT_EQ(p.effects.size(), 1u);
  // The built-in goes into the project whole and under its own id. That shared id is how a second
  // use can tell that the project already has it.
  EXPECT_EQ(*p.effects[0], swipe);
  const auto* into = p.timeline.find_clip(project_.timeline.clips[1].id);
  ASSERT_TRUE(into && into->transition_in);
  EXPECT_EQ(into->transition_in->effect, swipe.id);

  // The project's copy, edited there, is what plays the next time; nothing is added again.
  ASSERT_FALSE(is_error(call(
      *host_, "transition_effect_edit",
      json{
          {"effect", swipe.id.to_string()},
          {"ops", json::array({{{"op", "set"}, {"path", "/name"}, {"value", "Swipe (mine)"}}})}})));
  // The numeric `path` must be passed over and the name used. "Swipe" still finds the built-in
  // although the project's copy has been renamed by now, and the matching id keeps it from being
  // added a second time.
  ok("transition_effect_use", json{{"clip_id", clip(1)}, {"name", "Swipe"}, {"path", 7}});
  p = now();
  ASSERT_EQ(p.effects.size(), 1u);
  EXPECT_EQ(p.effects[0]->name, "Swipe (mine)");

  // One undo takes back the second use, two the first, to the very text before.
  ASSERT_FALSE(is_error(call(*host_, "history_undo")));
  ASSERT_FALSE(is_error(call(*host_, "history_undo")));
  // Three undos run backwards over the three edits: the second use, the rename, and the first use
  // together with the effect it added.
  ASSERT_FALSE(is_error(call(*host_, "history_undo")));
  EXPECT_EQ(text_now(), before);
}

TEST_F(Effects, RefusalsChangeNothing) {
  const std::string before = text_now();
  // The parser's own words follow this, so the cases check just the part in front of them.
  const std::string bad_id = "clip_id: UUID parsing failed: ";
  const std::string no_effect = "name the effect: `name`, `path` or `effect_id`";
  struct Case {
    const char* tool;
    json args;
    // An empty start asks for a refusal with some text, whatever it says. A value of the wrong
    // type counts as not given: the number 12 as `effect_id` brings the "name the effect" text,
    // while the string "12" is read as an id and fails there.
    std::string starts;  // the text begins so
  } cases[] = {
      {"transition_effect_use", "not an object", "give the clip_id of the clip after the cut"},
      {"clip_effect_use", "not an object", "give the clip_id of the video it plays on"},
      {"transition_effect_use",
       {{"clip_id", 5}, {"name", "Swipe"}},
       "give the clip_id of the clip after the cut"},
      {"clip_effect_use", {{"clip_id", "nope"}, {"name", "Glitch Shake"}}, bad_id},
      {"transition_effect_use",
       {{"clip_id", clip(1)}, {"effect_id", "12"}},
       "effect_id: UUID parsing failed: "},
      {"transition_effect_use", {{"clip_id", clip(1)}, {"effect_id", 12}}, no_effect},
      {"clip_effect_use", {{"clip_id", clip(1)}}, no_effect},
      {"transition_effect_use",
       {{"clip_id", clip(1)}, {"name", "Fade"}},
       "no built-in effect named Fade; transition_effects_list has them"},
      {"clip_effect_use",
       {{"clip_id", clip(1)}, {"name", "Swipe"}},
       "no built-in clip effect named Swipe; clip_effects_list has them"},
      {"clip_effect_use",
       {{"clip_id", clip(1)}, {"path", "/x/fx.qmeffect"}},
       "open a saved project first, so the effect's footage can go with it"},
      {"clip_effect_use", {{"clip_id", clip(1)}, {"name", "Glitch Shake"}, {"span", "middle"}}, ""},
      {"clip_effect_use", {{"clip_id", clip(1)}, {"name", "Glitch Shake"}, {"variant", -1}}, ""},
      // An effect the project doesn't hold, and a clip it doesn't have: the edit's own refusals.
      {"transition_effect_use",
       {{"clip_id", clip(1)}, {"effect_id", EffectId::random().to_string()}},
       ""},
      {"clip_effect_use",
       {{"clip_id", qm_core::ClipId::random().to_string()}, {"name", "Glitch Shake"}},
       ""},
  };
  for (const Case& c : cases) {
    const std::string text = refused(c.tool, c.args);
    EXPECT_TRUE(text.starts_with(c.starts)) << c.args.dump() << " -> " << text;
    EXPECT_FALSE(text.empty()) << c.args.dump();
    // Every refusal is checked against the full stored text, so a built-in effect left in the
    // project by an edit that failed halfway would show up.
    EXPECT_EQ(text_now(), before) << c.args.dump();
  }
}

TEST_F(Effects, ClipEffectGoesOnTheClipWithItsSettings) {
  // The name is in lower case, and the clip used is the one that stands alone, since an effect on
  // a clip needs no cut.
  const json got =
      ok("clip_effect_use", json{{"clip_id", clip(2)},
                                 {"name", "glitch shake"},
                                 {"span", "intro"},
                                 {"target", "below"},
                                 {"controls", json::array({{{"id", "glow"}, {"value", 1.5}}})}});
  EXPECT_EQ(got["result"]["undo"], "Effect");
  // This effect needs no subject, so no cut-out is asked for and the field stays null.
  EXPECT_TRUE(got["remove_background"].is_null());
  const Project p = now();
  const auto* c = p.timeline.find_clip(project_.timeline.clips[2].id);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->effects.size(), 1u);
  EXPECT_EQ(c->effects[0].effect, table_.effects.at("glitch").id);
  EXPECT_EQ(c->effects[0].span, ce::EffectSpan::Intro);
  ASSERT_EQ(c->effects[0].controls.size(), 1u);
  // The JSON number is held as a float in the project, hence the float comparison; 1.5 lies inside
  // the control's range of 0 to 2.
  EXPECT_FLOAT_EQ(c->effects[0].controls[0].value, 1.5f);
}

TEST_F(Effects, AnEffectThatNeedsTheSubjectAsksForTheCutOutOnlyWhenTheClipHasNone) {
  // The cut-out tool isn't in this build: its failure is reported, and the effect stays on.
  const json off = ok("clip_effect_use", json{{"clip_id", clip(0)}, {"name", "Sparkles"}});
  ASSERT_TRUE(off["remove_background"].is_object()) << off.dump();
  EXPECT_TRUE(off["remove_background"]["error"].is_string());
  // The effect is in the project before the cut-out is tried, and a failure there does not take it
  // back.
  EXPECT_EQ(now().timeline.find_clip(project_.timeline.clips[0].id)->effects.size(), 1u);

  // Clip 1 has `remove_background` set by `cut_project`, so there is nothing to ask for and the
  // field is null.
  const json on = ok("clip_effect_use", json{{"clip_id", clip(1)}, {"name", "Sparkles"}});
  EXPECT_TRUE(on["remove_background"].is_null());
}

TEST_F(Effects, TheDispatcherRoutesTheToolsHere) {
  // The program's own table: the built-in lists come from it, the project's from the project.
  const json listed = call(*host_, "clip_effects_list", json::object());
  ASSERT_FALSE(is_error(listed)) << listed.dump();
  EXPECT_TRUE(first_json(listed)["built_in"].is_array());
  EXPECT_EQ(first_json(listed)["project"], json::array());
  // The text is the one `fx::call` gives in RefusalsChangeNothing, which shows that the call
  // arrived at these tools.
  const json unnamed = call(*host_, "transition_effect_use", json{{"clip_id", clip(1)}});
  ASSERT_TRUE(is_error(unnamed));
  EXPECT_EQ(first_text(unnamed), "name the effect: `name`, `path` or `effect_id`");
}

TEST_F(Effects, WithoutATableTheProgramsOwnAnswersTheFourToolsAndOnlyThem) {
  // The lists and the refused uses are both here, so the comparison below covers results as well
  // as error texts.
  const std::vector<std::pair<std::string, json>> calls = {
      {"transition_effects_list", json::object()},
      {"clip_effects_list", json::object()},
      {"transition_effect_use", json{{"clip_id", clip(1)}}},
      {"clip_effect_use", json{{"clip_id", clip(0)}, {"name", "no such effect"}}},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    auto own = fx::call(*host_, name, args, fx::program_builtins());
    auto plain = fx::call(*host_, name, args);
    ASSERT_TRUE(own.has_value());
    ASSERT_TRUE(plain.has_value());
    // Both must have succeeded or both failed before either side is opened, because reading the
    // value of a failed answer is not allowed.
    ASSERT_EQ(own->has_value(), plain->has_value());
    if (own->has_value())
      EXPECT_EQ(**own, **plain);
    else
      EXPECT_EQ(own->error(), plain->error());
  }
  // Names that look related, and the empty one, must give no value, which leaves them for other
  // tools to answer.
  for (const char* other : {"clip_effect_update", "preset_apply", "clip_effects", ""})
    EXPECT_FALSE(fx::call(*host_, other, json::object()).has_value()) << other;
}

// ---- effect files ----

class EffectFiles : public Effects {
 protected:
  // The base has to run first, since it creates the host whose options are set at the end. Without
  // `project_path` a use with `path` is refused with "open a saved project first".
  void SetUp() override {
    Effects::SetUp();
    dir_ = qm_engine::encode::testing::scratch_dir();
    package_ = dir_ / "Promo.quillmont";
    fs::create_directories(package_);
    host_->options().project_path = package_;
  }
  void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    qm_engine::encode::testing::write_bytes(file, bytes);
  }
  // A zip made by Python's zipfile: entries alternate stored and deflated, except the one
  // `bzip2` names, which is compressed another way; with an archive comment of `comment` bytes.
  fs::path zip(const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& entries,
               const std::string& bzip2 = "", std::size_t comment = 0) {
    // The script reads the archive path from argv[1], the bzip2 entry from argv[2], the comment
    // length from argv[3], and pairs of entry name and content file from 4 on. For the first entry
    // (4 - 2) % 4 is 2, so it is deflated; for the second (6 - 2) % 4 is 0, so it is stored.
    std::vector<std::string> argv = {
        "python3",
        "-c",
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "z.comment = b'c' * int(sys.argv[3])\n"
        "for i in range(4, len(sys.argv), 2):\n"
        "    z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read(),\n"
        "               zipfile.ZIP_BZIP2 if sys.argv[i] == sys.argv[2] else\n"
        "               zipfile.ZIP_DEFLATED if (i - 2) % 4 else zipfile.ZIP_STORED)\n"
        "z.close()\n",
        (dir_ / name).string(),
        bzip2.empty() ? std::string("\x01") : bzip2,
        std::to_string(comment)};
    int n = 0;
    for (const auto& [entry, bytes] : entries) {
      // Contents travel through files, so they may be of any length and hold any bytes. The
      // numbering restarts with each archive and overwrites the parts of the one before, which
      // `run` has finished reading by then.
      const fs::path part = dir_ / ("part" + std::to_string(n++));
      write(part, bytes);
      argv.push_back(entry);
      argv.push_back(part.string());
    }
    // Needs a `python3` that can be started by that name; otherwise the exit code check fails and
    // shows the error output.
    const auto r = qm_engine::encode::testing::run(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return dir_ / name;
  }
  fs::path dir_, package_;
};

// The effect is taken by value, so the original keeps its own asset list. `file` is written just
// as given, which lets a test store a path that leads out of the package.
ProjectEffect with_asset(ProjectEffect e, std::string file) {
  e.assets.push_back(
      {"pic", qm_core::model::effect_graph::AssetKind::image, std::move(file), {}, {}});
  return e;
}

TEST_F(EffectFiles, APackageUnpacksIntoTheProjectAndPlaysOnTheCut) {
  const ProjectEffect effect = with_asset(transition("Burn"), "assets/burn.png");
  // 3000 equal bytes make deflate do real work, and as the first entry the picture is the deflated
  // one. The record in second place is stored, so one archive covers both ways of reading.
  const std::string picture(3000, 'p');
  const fs::path file = zip("burn.qmtransition", {{"assets/burn.png", picture},
                                                  {"effect.json", qm_core::rec::to_text(effect)},
                                                  {"assets/", ""}});
  // The file is used; the name beside it is never looked up.
  const json got = ok("transition_effect_use",
                      json{{"clip_id", clip(1)}, {"path", file.string()}, {"name", "nothing"}});
  EXPECT_EQ(got["effect_id"], effect.id.to_string());
  // The unpacked files go into a folder named by the effect's id inside the project package, with
  // the entry's own path kept below it.
  const fs::path copied = package_ / "effects" / effect.id.to_string() / "assets" / "burn.png";
  EXPECT_EQ(qm_engine::encode::testing::read_bytes(copied), picture);
  const Project p = now();
  ASSERT_EQ(p.effects.size(), 1u);
  ASSERT_EQ(p.effects[0]->assets.size(), 1u);
  // The project's effect must point to the unpacked copy, no longer to the relative path in the
  // record.
  EXPECT_EQ(fs::path(p.effects[0]->assets[0].file), copied);

  // As a clip effect it is refused, though its footage is unpacked all the same.
  fs::remove_all(package_ / "effects");
  EXPECT_EQ(refused("clip_effect_use", json{{"clip_id", clip(2)}, {"path", file.string()}}),
            "that file is a transition: use transition_effect_use");
  EXPECT_TRUE(fs::exists(copied));
  // Still the one effect from the first use; the refused call added none.
  EXPECT_EQ(now().effects.size(), 1u);
}

TEST_F(EffectFiles, AnEffectFileBringsItsFootageAlong) {
  write(dir_ / "lab" / "glow.png", "glow-bytes");
  // The asset's path is relative to the folder of the effect file, where the picture was written
  // just above.
  const ProjectEffect effect = with_asset(clip_effect("Lab glow"), "glow.png");
  const fs::path file = dir_ / "lab" / "glow.qmeffect";
  write(file, qm_core::rec::to_text(effect));
  const json got = ok("clip_effect_use", json{{"clip_id", clip(2)}, {"path", file.string()}});
  EXPECT_EQ(got["effect_id"], effect.id.to_string());
  // The picture lay beside the effect file, yet the copy goes into an "assets" folder, the same
  // layout a package gets.
  const fs::path copied = package_ / "effects" / effect.id.to_string() / "assets" / "glow.png";
  EXPECT_EQ(qm_engine::encode::testing::read_bytes(copied), "glow-bytes");
  const Project p = now();
  ASSERT_EQ(p.effects.size(), 1u);
  EXPECT_EQ(fs::path(p.effects[0]->assets[0].file), copied);
  EXPECT_EQ(p.timeline.find_clip(project_.timeline.clips[2].id)->effects.size(), 1u);
}

TEST_F(EffectFiles, FilesThatCannotBeImported) {
  const std::string good = qm_core::rec::to_text(with_asset(transition("T"), "a.png"));
  write(dir_ / "broken.qmeffect", "{\"name\": ");
  // Begins with the letters of a zip signature but has no end record, so a look at the first bytes
  // alone would not be enough to refuse it.
  write(dir_ / "fake.qmtransition", "PK not really a zip");
  // The longest comment a zip can carry and one byte more: the end record is out of reach.
  const fs::path too_long = zip("long.qmtransition", {{"effect.json", good}}, "", 65535);
  // A zip's end record is 22 bytes plus a comment of at most 65535, so it starts no more than
  // 65557 bytes from the end. The extra byte moves it to 65558, just past that limit.
  std::ofstream(too_long, std::ios::binary | std::ios::app) << 'c';
  const std::string before = text_now();
  // The names with "..", a leading slash or a backslash are refused as entries of the archive. In
  // "outside" the one entry has a fine name, and it is the asset path inside the record that leads
  // out.
  struct Case {
    fs::path file;
    std::string starts;
  } cases[] = {
      {dir_ / "none.qmeffect", (dir_ / "none.qmeffect").string() + ": "},
      {dir_ / "broken.qmeffect", (dir_ / "broken.qmeffect").string() + ": "},
      {dir_ / "fake.qmtransition", "this .qmtransition isn't a package Quillmont can read"},
      {zip("packed.qmtransition", {{"effect.json", good}}, "effect.json"),
       "effect.json is compressed; save the effect from the Rovuzedira Vir again"},
      {too_long, "this .qmtransition isn't a package Quillmont can read"},
      {zip("empty.qmtransition", {{"a.png", "x"}}), "the package has no effect.json"},
      {zip("bad.qmtransition", {{"effect.json", "[1,"}}),
       (dir_ / "bad.qmtransition").string() + ": "},
      {zip("up.qmtransition", {{"effect.json", good}, {"../a.png", "x"}}),
       "../a.png: not a file name a package can hold"},
      {zip("abs.qmtransition", {{"effect.json", good}, {"/a.png", "x"}}),
       "/a.png: not a file name a package can hold"},
      {zip("back.qmtransition", {{"effect.json", good}, {"a\\b.png", "x"}}),
       "a\\b.png: not a file name a package can hold"},
      {zip("outside.qmtransition",
           {{"effect.json", qm_core::rec::to_text(with_asset(transition("T"), "../a.png"))}}),
       "../a.png: not inside the package"},
  };
  // The cases share one project, so each must leave its text as it was for the next one to start
  // clean.
  for (const Case& c : cases) {
    const std::string text =
        refused("transition_effect_use", json{{"clip_id", clip(1)}, {"path", c.file.string()}});
    EXPECT_TRUE(text.starts_with(c.starts)) << c.file << " -> " << text;
    EXPECT_EQ(text_now(), before) << c.file;
  }
  EXPECT_FALSE(fs::exists(dir_ / "a.png"));
}

// A look at a file before importing it leaves everything as it is; the unpacked folders of
// effects the project no longer holds can be cleared away, and nothing else in "effects".
TEST_F(EffectFiles, PeekingReadsTheEffectAsStoredAndPruningRemovesOnlyUnusedEffectFolders) {
  const ProjectEffect effect = with_asset(transition("Burn"), "assets/burn.png");
  // The end record is found behind the longest comment a zip can carry.
  const fs::path package =
      zip("burn.qmtransition",
          {{"assets/burn.png", "png"}, {"effect.json", qm_core::rec::to_text(effect)}}, "", 65535);
  const fs::path plain = dir_ / "lab" / "glow.qmeffect";
  write(plain, qm_core::rec::to_text(with_asset(clip_effect("Glow"), "glow.png")));
  write(dir_ / "broken.qmeffect", "{\"name\": ");
  // One byte long and the first letter of a zip signature: too short to compare two bytes, so it
  // must be read as a plain record and fail there.
  write(dir_ / "P", "P");

  auto peeked = effect_package::peek_effect_file(package);
  ASSERT_TRUE(peeked.has_value()) << peeked.error();
  EXPECT_EQ(peeked->id, effect.id);
  // Peeking leaves the path as it is in the record, whereas an import rewrites it to the unpacked
  // copy.
  EXPECT_EQ(peeked->assets[0].file, "assets/burn.png");
  auto bare = effect_package::peek_effect_file(plain);
  ASSERT_TRUE(bare.has_value()) << bare.error();
  EXPECT_EQ(bare->assets[0].file, "glow.png");
  EXPECT_FALSE(fs::exists(package_ / "effects")) << "nothing unpacked";
  // A record that does not read gives the reader's message alone; one byte "P" is no package.
  for (const fs::path& bad : {dir_ / "broken.qmeffect", dir_ / "P"}) {
    auto refused_file = effect_package::peek_effect_file(bad);
    ASSERT_FALSE(refused_file.has_value()) << bad;
    // An import puts the file's path in front of the reader's message, as
    // FilesThatCannotBeImported expects for the same broken file; peeking must not.
    EXPECT_FALSE(refused_file.error().starts_with(bad.string())) << refused_file.error();
    EXPECT_NE(refused_file.error(), "this .qmtransition isn't a package Quillmont can read");
  }

  const auto kept = qm_core::EffectId::random(), gone = qm_core::EffectId::random();
  const fs::path effects = package_ / "effects";
  // Four entries for the pruning: the folder of an effect in use, that of one no longer used, a
  // folder whose name is no id, and a plain file whose name is one. Just the second may go.
  write(effects / kept.to_string() / "assets" / "a.png", "a");
  write(effects / gone.to_string() / "assets" / "b.png", "b");
  write(effects / "notes" / "n.txt", "n");
  write(effects / qm_core::EffectId::random().to_string(), "a file named like an effect");
  // The set names the effects to keep, and the result is the number of folders removed.
  EXPECT_EQ(effect_package::prune_effect_folders(package_, {kept}), 1u);
  EXPECT_TRUE(fs::exists(effects / kept.to_string() / "assets" / "a.png"));
  EXPECT_FALSE(fs::exists(effects / gone.to_string()));
  EXPECT_TRUE(fs::exists(effects / "notes" / "n.txt"));
  // Four entries less the one removed leaves 3. This is also the check that the plain file named
  // like an effect is still there.
  EXPECT_EQ(std::distance(fs::directory_iterator(effects), fs::directory_iterator()), 3);
  // A project folder that does not exist has nothing to prune, which gives 0 and not an error.
  EXPECT_EQ(effect_package::prune_effect_folders(dir_ / "nowhere", {kept}), 0u);
}

}  // namespace tools_effects_test
