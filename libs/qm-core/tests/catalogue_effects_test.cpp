// The built-in clip effects and transition effects: every definition the program carries reads
// and passes the checks an effect added by hand passes, and every catalogue item of them adds its
// definition once and puts it on the cut or the layer, as one undo step.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "logic/effect_check.hpp"
#include "logic/effect_lookup.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace {

using namespace qm_test::clips;
namespace fs = std::filesystem;
namespace presets = qm_core::catalog::presets;
using qm_core::commands::CommandCall;
using qm_core::commands::preset::apply::PresetApply;
using qm_core::edit::Document;
using qm_core::model::clip_effect::EffectKind;
using qm_core::model::clip_effect::EffectSpan;
using json = nlohmann::json;

const fs::path kEffectFolder = fs::path(QM_TEST_SOURCE_DIR) / ".." / "catalog" / "data" / "effects";

// Clip A (0–2 s) and clip B (2–4 s) meet on one screen lane at 2 s.
Project cut_project() {
  return project({with_media(clip(1, TrackKind::Screen, 0, 2, ClipKind::ScreenVideo), 1),
                  with_media(clip(2, TrackKind::Screen, 2, 2, ClipKind::ScreenVideo), 1, 2)},
                 {media(1, MediaKind::video, 8.0)});
}

PresetApply apply_args(std::string id, double start, std::optional<ClipId> target = {},
                       const json& values = json::object()) {
  PresetApply a;
  a.preset_id = std::move(id);
  a.start = secs(start);
  a.target = target;
  for (const auto& [k, v] : values.items()) a.values.emplace(k, qm_core::rec::JsonValue(v));
  return a;
}

TEST(BuiltInEffects, EveryCarriedFileReadsAndPassesTheChecksOfAnAddedEffect) {
  // The folder the bundle is packed from is the reference: each file is one effect, by its key.
  std::set<std::string> files;
  for (const auto& f : fs::directory_iterator(kEffectFolder)) files.insert(f.path().filename());
  ASSERT_FALSE(files.empty());
  const auto& library = qm_core::catalog::effect_library();
  std::set<std::string> ids;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const fs::path path(name);
    const std::string key = path.stem();
    const auto found = library.find(key);
    ASSERT_NE(found, library.end()) << name << " is not in the built-in library";
    const auto& effect = found->second;
    EXPECT_EQ(effect.kind,
              path.extension() == ".qmeffect" ? EffectKind::clip : EffectKind::transition);
    // Each variant is checked as the whole effect it makes.
    auto ok = qm_core::logic::check_transition_effect(effect);
    EXPECT_TRUE(ok) << (ok ? "" : ok.error().message());
    // Keys read across a cycle need one: a transition has none, and a clip effect without a
    // cycle length reads such a value at its first key for the whole run.
    if (qm_core::rec::to_text(effect).find("\"cycle\":true") != std::string::npos) {
      EXPECT_EQ(effect.kind, EffectKind::clip) << "a transition's values run once across it";
      EXPECT_TRUE(effect.clip && effect.clip->cycle && effect.clip->cycle->us > 0)
          << "values keyed across a cycle the effect doesn't have";
    }
    EXPECT_TRUE(ids.insert(effect.id.to_string()).second) << "an id shared with another effect";
  }
  EXPECT_EQ(library.size(), files.size());
}

TEST(CatalogueEffects, EachItemAddsItsDefinitionOnceAndSetsTheCutOrTheLayer) {
  const Project start = cut_project();
  for (const presets::PresetEntry& e : presets::all()) {
    const auto* cut = std::get_if<presets::how::TransitionEffect>(&e.how);
    const auto* layer = std::get_if<presets::how::ClipEffect>(&e.how);
    if (!cut && !layer) continue;
    SCOPED_TRACE(e.id);
    const auto* effect = qm_core::logic::clip_effect::builtin(cut ? cut->effect : layer->effect);
    ASSERT_NE(effect, nullptr);
    Document doc(start);
    // Twice: on the same cut, or on both clips.
    auto done = doc.apply(CommandCall(cut ? apply_args(e.id, 2.02) : apply_args(e.id, 1, cid(1))));
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(doc.undo_steps().size(), 1u) << "one undo step";
    auto again = doc.apply(CommandCall(cut ? apply_args(e.id, 2.02) : apply_args(e.id, 3, cid(2))));
    ASSERT_TRUE(again) << again.error().message();
    const Project& p = doc.project();
    ASSERT_EQ(p.effects.size(), 1u) << "the definition is added once";
    EXPECT_EQ(*p.effects.front(), *effect);
    if (cut) {
      const auto& tr = find(p, cid(2)).transition_in;
      ASSERT_TRUE(tr);
      EXPECT_EQ(tr->effect, effect->id);
      EXPECT_EQ(tr->duration, effect->duration) << "without a length, the effect's own";
    } else {
      const auto& uses = find(p, cid(1)).effects;
      ASSERT_FALSE(uses.empty());
      EXPECT_EQ(uses.back().effect, effect->id);
    }
    while (!doc.undo_steps().empty()) ASSERT_TRUE(doc.undo());
    EXPECT_EQ(qm_core::rec::to_text(doc.project()), qm_core::rec::to_text(start));
  }
}

TEST(CatalogueEffects, VersionsLengthsAndPlacesFollowTheValues) {
  const Project start = cut_project();
  struct Case {
    const char* id;
    double at;
    json values;
    std::uint8_t variant;
    std::optional<double> length;       // seconds on the clip, none: not set
    std::optional<double> inside_clip;  // where a "length" span starts inside the clip
  };
  const std::vector<Case> cases = {
      {"clip_effect.rain-snow", 1, {{"variant", "Snow"}}, 1, {}, {}},
      {"clip_effect.rain-snow", 1, {{"variant", "Rain"}}, 0, {}, {}},
      {"clip_effect.rain-snow", 1, {{"variant", "Default"}}, 0, {}, {}},
      {"clip_effect.rain-snow", 1, {{"variant", 1}}, 1, {}, {}},
      // A length of 0 reaches the command as 1 µs, which it raises to its shortest, 0.1 s.
      {"clip_effect.camera-flash", 1.5, {{"length", 0}}, 0, 0.1, 1.5},
      // After the clip's end: the span starts at the clip's end.
      {"clip_effect.camera-flash", 7, json::object(), 0, 0.5, 2.0},
      {"clip_effect.shockwave", 0.25, {{"length", 0.8}}, 0, 0.8, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.values.dump());
    Document doc(start);
    auto done = doc.apply(CommandCall(apply_args(c.id, c.at, cid(1), c.values)));
    ASSERT_TRUE(done) << done.error().message();
    const auto& use = find(doc.project(), cid(1)).effects.back();
    EXPECT_EQ(use.variant, c.variant);
    EXPECT_EQ(use.length, c.length ? std::optional(secs(*c.length)) : std::nullopt);
    if (c.inside_clip) {
      EXPECT_EQ(use.span, EffectSpan::Length);
      EXPECT_EQ(use.at, secs(*c.inside_clip));
    }
  }

  // A cut item needs a cut under the playhead (or a picked clip after one); an unknown effect
  // is named before that.
  Document doc(start);
  EXPECT_EQ(doc.apply(CommandCall(apply_args("transition.effect.fade", 1.0))).error().message(),
            "put the playhead on a cut, or select a clip after one");
  auto with_length =
      doc.apply(CommandCall(apply_args("transition.effect.fade", 1.0, cid(2), {{"length", 1.5}})));
  ASSERT_TRUE(with_length) << with_length.error().message();
  EXPECT_EQ(find(doc.project(), cid(2)).transition_in->duration, secs(1.5));
}

}  // namespace
