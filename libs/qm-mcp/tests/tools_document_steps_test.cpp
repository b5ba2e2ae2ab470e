// The tool modules' document steps: a spec's raw commands folded into one undo step, the
// loudness-matching pass, the background-removal need of a clip effect, and the shared small
// readers and orders.
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/project/project.hpp"
#include "tools/modules/document_steps.hpp"
#include "tools_support.hpp"

namespace tools_document_steps_test {

using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::edit::Document;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;

// One context and one document go through every call here, so the checks build on each other: the
// count rises from 0 to 3 over the successful commands and then has to stay there through two
// failures.
TEST(SpecCommand, AddsInOneStepAndNamesPlaceAndCommandInErrors) {
  Document doc(tools_support::project_with());
  qm_mcp::spec::SpecCommandContext context{"spec-build-1", 0};
  const auto first = qm_mcp::spec::apply_spec_command(
      context, doc, json{{"command", "clip_add_text"}, {"args", {{"text", "One"}, {"start", 0}}}},
      "layers[0]");
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->size(), 1u);
  // The id handed back is that of the clip now last in the timeline, so a caller can find what its
  // command added.
  EXPECT_EQ((*first)[0], doc.project().timeline.clips.back().id);
  const auto second = qm_mcp::spec::apply_spec_command(
      context, doc, json{{"command", "clip_add_text"}, {"args", {{"text", "Two"}, {"start", 0}}}},
      "layers[1]");
  ASSERT_TRUE(second);
  // A command that adds no clip succeeds with no ids and still counts.
  const auto none = qm_mcp::spec::apply_spec_command(
      context, doc, json{{"command", "project_set_background"}, {"args", {{"color", "#101010"}}}},
      "background");
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(context.applied, 3u);
  // Three commands went in, two texts and a background, yet undo sees a single step, so one undo
  // takes back the whole build.
  EXPECT_EQ(doc.undo_steps().size(), 1u);  // all of one build fold into one step

  // Without a "command" key there is no name to report, so the error shows "?" in its place after
  // the caller's place text.
  const auto unnamed =
      qm_mcp::spec::apply_spec_command(context, doc, json{{"args", json::object()}}, "layers[2]");
  ASSERT_FALSE(unnamed);
  EXPECT_TRUE(unnamed.error().starts_with("layers[2] (?): ")) << unnamed.error();
  // The id is freshly made and belongs to no clip, so the command itself refuses. Its error is
  // then prefixed with the place and the command's name.
  const auto refused = qm_mcp::spec::apply_spec_command(
      context, doc,
      json{{"command", "clip_delete"}, {"args", {{"clip_ids", {ClipId::random().to_string()}}}}},
      "layers[3]");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("layers[3] (clip_delete): ")) << refused.error();
  EXPECT_EQ(context.applied, 3u);
}

TEST(MatchLoudness, FactorsHeldToTwoAndClipsLeftOut) {
  Clip loud = tools_support::clip_at(0, 1'000'000, TrackKind::Microphone);
  // Copies share the id of the original, and the meter below tells clips apart by id, so three of
  // them need new ones.
  Clip quiet = loud, silent = loud, keyed = loud;
  quiet.id = ClipId::random();
  silent.id = ClipId::random();
  keyed.id = ClipId::random();
  // A single keyframe on the volume is enough to leave the clip out of the matching.
  keyed.keyframes = {{qm_core::model::animation::AnimProp::Volume, Time{0}, 0.5f, {}, false}};
  for (Clip* c : {&loud, &quiet, &silent, &keyed})
    c->kind = qm_core::model::clip::ClipKind::MicrophoneAudio;
  const Document doc(tools_support::project_with({loud, quiet, silent, keyed}));
  // The keyed clip gets a reading of its own, so its absence from the report comes from its
  // keyframe and not from a missing measurement. The silent clip has no reading.
  const auto meter = [&](const Clip& c) -> std::optional<double> {
    if (c.id == loud.id) return -8.04;
    if (c.id == quiet.id) return -30.0;
    if (c.id == keyed.id) return -20.0;
    return std::nullopt;
  };
  std::vector<qm_core::commands::CommandCall> commands;
  json report;
  // The target is -14. The loud clip reads -8.04, so it needs -5.96 dB, a factor of 10^(-5.96/20),
  // about 0.503, reported as 0.5. The quiet one at -30 would need 16 dB, about 6.3, and is held to
  // 2. The silent clip, the keyed clip and the last id, which matches no clip, get neither a
  // command nor a row.
  qm_mcp::mixing::match_loudness_pass(doc,
                                      {loud.id, quiet.id, silent.id, keyed.id, ClipId::random()},
                                      -14, "voice", meter, commands, report);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].name(), "clip_set_volume");
  // The reading is reported with one decimal, -8.04 as -8.0, and the rows keep the order of the
  // ids passed in.
  EXPECT_EQ(report, json::parse(R"([{"clip":")" + loud.id.to_string() +
                                R"(","kind":"voice","was_lufs":-8.0,"volume":0.5},{"clip":")" +
                                quiet.id.to_string() +
                                R"(","kind":"voice","was_lufs":-30.0,"volume":2.0}])"));
}

TEST(DocumentSteps, SmallReadersAndOrders) {
  EXPECT_EQ(qm_mcp::effects::error_object("no such effect"), (json{{"error", "no such effect"}}));
  // Blank text and values that aren't strings are dropped. What is kept isn't trimmed, so " x "
  // keeps its spaces.
  const auto fills = qm_mcp::choose::fill_texts(json{{"a", "  "}, {"b", " x "}, {"c", 3}});
  EXPECT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills.at("b"), " x ");
  Clip media_clip = tools_support::clip_at(0, 1);
  media_clip.media_id = qm_core::MediaId::random();
  // The second clip has no media id, so it gets no entry in the map, not an empty one.
  const auto ids = qm_mcp::figma::clip_media_ids({media_clip, tools_support::clip_at(0, 1)});
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids.at(media_clip.id.to_string()), media_clip.media_id->to_string());

  // Only the last part of the path counts, and capitals matter: "B.mov" comes first because "B"
  // sorts before "a", and "a.mov" goes before "ab.mov" because "." sorts before "b". The folders
  // /a and /z play no part.
  std::vector<std::filesystem::path> files{"/x/b.mov", "/a/ab.mov", "/z/a.mov", "/y/B.mov"};
  std::ranges::sort(files, qm_mcp::import_folder::by_file_name);
  EXPECT_EQ(files,
            (std::vector<std::filesystem::path>{"/y/B.mov", "/z/a.mov", "/a/ab.mov", "/x/b.mov"}));
  // Here case is ignored, unlike the file order above: "alp" is a prefix of "alpha" and goes
  // first, then the two beta names.
  std::vector<std::string> names{"beta", "Alpha", "alp", "Beta2"};
  std::ranges::sort(names, qm_mcp::import_folder::by_lowercase_text);
  EXPECT_EQ(names, (std::vector<std::string>{"alp", "Alpha", "beta", "Beta2"}));
  // FNV-1a with no seed is the published hash: "a" is 0xaf63dc4c8601ec8c.
  EXPECT_EQ(qm_mcp::music::seeded_hash("a", 0), 0xaf63dc4c8601ec8cull);
  EXPECT_NE(qm_mcp::music::seeded_hash("a", 1), qm_mcp::music::seeded_hash("a", 0));
  // The group decides before any hash is looked at: "calm" sorts before "drive", whatever seed 7
  // makes of "z" and "a".
  EXPECT_TRUE(qm_mcp::music::by_group_then_hash("calm", "z", "drive", "a", 7));
}

TEST(DocumentSteps, BackgroundRemovalNeed) {
  auto effect = qm_core::model::project::ProjectEffect{};
  effect.id = qm_core::EffectId::random();
  effect.kind = qm_core::model::clip_effect::EffectKind::clip;
  effect.clip = qm_core::model::clip_effect::ClipEffectSettings{};
  effect.clip->needs = qm_core::model::clip_effect::EffectNeeds::person;
  // The second effect differs from the first in its id and its need alone, so the answers below
  // can only differ because of the need.
  auto plain = effect;
  plain.id = qm_core::EffectId::random();
  plain.clip->needs = qm_core::model::clip_effect::EffectNeeds::none;
  Clip cut = tools_support::clip_at(0, 1), whole = tools_support::clip_at(0, 1);
  cut.remove_background = true;
  auto project = tools_support::project_with({cut, whole});
  project.effects = {
      qm_core::model::project::Shared<qm_core::model::project::ProjectEffect>(effect),
      qm_core::model::project::Shared<qm_core::model::project::ProjectEffect>(plain)};
  const Document doc(project);
  using qm_mcp::effects::needs_background_removal;
  // Removal is needed when the effect needs a person and the clip's background isn't removed yet;
  // the cut clip already has that done. An unknown clip counts as not done and gives true, while
  // an unknown effect has no need to read and gives false.
  EXPECT_TRUE(needs_background_removal(doc, effect.id, whole.id));
  EXPECT_FALSE(needs_background_removal(doc, effect.id, cut.id));
  EXPECT_TRUE(needs_background_removal(doc, effect.id, ClipId::random()));
  EXPECT_FALSE(needs_background_removal(doc, plain.id, whole.id));
  EXPECT_FALSE(needs_background_removal(doc, qm_core::EffectId::random(), whole.id));
}

}  // namespace tools_document_steps_test
