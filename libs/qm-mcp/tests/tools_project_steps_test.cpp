// The steps tools run on the open project: copies, the revision, the same-media search, the
// brand character batch, the added-clips list, and the preview encoder probe.
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/host/preview_probe.hpp"
#include "tools/host/project_steps.hpp"
#include "tools_support.hpp"

namespace tools_project_steps_test {

using nlohmann::json;
using namespace tools_support;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::model::media::MediaKind;
using qm_core::model::media::MediaRef;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;
namespace steps = qm_mcp::steps;

// Each entry gets a fresh random id, so two entries with the same path and size can still be told
// apart. Without `bytes` the size is unknown, and a match then has to come from the path.
MediaRef media(std::string path, std::optional<std::uint64_t> bytes = std::nullopt) {
  MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = std::move(path);
  m.kind = MediaKind::video;
  m.bytes = bytes;
  return m;
}

// This only parses the command; nothing changes until a batch or a document applies it. A command
// that doesn't parse fails the test with the parser's message.
CommandCall call(const char* command, json args) {
  auto c = CommandCall::from_value(json{{"command", command}, {"args", std::move(args)}});
  EXPECT_TRUE(c.has_value()) << c.error().message;
  return *c;
}

TEST(ProjectSteps, FindSameMediaTakesTheFirstSameSourceOrNone) {
  // `first` and `second` differ in nothing but their ids, so the id found shows which of the two
  // was taken.
  const MediaRef first = media("/lib/a.mp4", 100);
  const MediaRef second = media("/lib/a.mp4", 100);
  const MediaRef moved = media("/elsewhere/b.mp4", 200);
  // Spellings through ".." and links are the same file only where the disk says so.
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders, and the
  // removal clears what an earlier process with the same id left behind.
  const fs::path dir = fs::path(QM_TEST_WORK_DIR) / ("same-media-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "lib" / "x");
  {
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the link and the searches need it.
    std::ofstream(dir / "lib" / "c.mp4") << "c";
  }
  fs::create_symlink(dir / "lib" / "c.mp4", dir / "link.mp4");
  const MediaRef on_disk = media((dir / "lib" / "c.mp4").string());
  struct Case {
    const char* what;
    std::vector<MediaRef> entries;
    MediaRef candidate;
    std::optional<qm_core::MediaId> found;
  };
  // `moved` stands ahead of the two equal entries so that taking the first entry blindly fails.
  // Size matters once the folders differ: b.mp4 with 200 bytes matches, with 201 it doesn't. The
  // folder "x" exists, so "lib/./x/../c.mp4" leads to the real file. Tidying the last path as mere
  // text would give "/lib/a.mp4" and a false match with `first`.
  const std::vector<Case> cases = {
      {"no media", {}, media("/lib/a.mp4", 100), std::nullopt},
      {"two the same: the earlier", {moved, first, second}, media("/lib/a.mp4"), first.id},
      {"same name and size elsewhere", {first, moved}, media("/other/b.mp4", 200), moved.id},
      {"same name, other size", {moved}, media("/other/b.mp4", 201), std::nullopt},
      {"one file spelled two ways",
       {on_disk},
       media((dir / "lib/./x/../c.mp4").string()),
       on_disk.id},
      {"one file through a link", {on_disk}, media((dir / "link.mp4").string()), on_disk.id},
      {"a spelling through a folder that isn't there",
       {first},
       media("/lib/./y/../a.mp4"),
       std::nullopt},
  };
  for (const Case& c : cases) {
    Project p = project_with();
    p.media = c.entries;
    qm_mcp::MemoryHost host(p);
    // A slot left over from an earlier call is emptied when nothing matches.
    std::optional<MediaRef> slot = media("/stale.mp4");
    // The answer is null whether or not a match was found; the result comes back through `slot`,
    // which the step fills or empties while the host runs it.
    auto answer = host.with_project(steps::find_same_media(c.candidate, slot));
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_TRUE(answer->is_null()) << c.what;
    EXPECT_EQ(slot ? std::optional(slot->id) : std::nullopt, c.found) << c.what;
  }
}

TEST(ProjectSteps, BrandCharacterBatchIsOneStepOrNothing) {
  qm_mcp::MemoryHost host(project_with());
  auto added = host.with_project(
      steps::brand_character_batch({call("clip_add_text", {{"text", "Mascot"}, {"start", 0}}),
                                    call("clip_add_text", {{"text", "Wave"}, {"start", 500000}})}));
  ASSERT_TRUE(added.has_value()) << added.error();
  EXPECT_TRUE(added->is_null());

  std::optional<Document> before;
  // This copy serves twice: it shows what the first batch did, and it is the state the failed
  // batch must leave in place.
  ASSERT_TRUE(host.with_project(steps::copy_document(before)).has_value());
  ASSERT_TRUE(before.has_value());
  // Two commands went in and one undo step came out, so a single undo takes back the whole
  // character.
  ASSERT_EQ(before->undo_steps().size(), 1u);
  EXPECT_EQ(before->undo_steps().back().label, "Brand character");
  EXPECT_EQ(before->project().timeline.clips.size(), 2u);

  // The second call names a clip that isn't there: the first is taken back too.
  auto failed = host.with_project(steps::brand_character_batch(
      {call("clip_add_text", {{"text", "Extra"}, {"start", 0}}),
       call("clip_delete", {{"clip_ids", {qm_core::ClipId::random().to_string()}}})}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().empty());
  std::optional<Document> after;
  ASSERT_TRUE(host.with_project(steps::copy_document(after)).has_value());
  // Comparing whole projects catches any trace of the "Extra" text, which had been added before
  // the second call failed. The count below shows that no empty undo step stays behind either.
  EXPECT_EQ(after->project(), before->project());
  EXPECT_EQ(after->undo_steps().size(), 1u);
}

TEST(ProjectSteps, CopiesAreDetachedAndRevisionMatchesTheDocument) {
  Project p = project_with({clip_at(0, 1'000'000)});
  // An unusual ratio makes sure the aspect read back is this project's own and not a default.
  p.aspect = Aspect::custom(7, 3);
  qm_mcp::MemoryHost host(p);

  std::optional<Document> copy;
  ASSERT_TRUE(host.with_project(steps::copy_document(copy)).has_value());
  auto revision = host.with_project(steps::current_revision_text());
  ASSERT_TRUE(revision.has_value());
  // Nothing is edited between the two reads, so the copied document must carry the same revision
  // as the open one.
  EXPECT_EQ(revision->get<std::string>(), copy->revision_id());

  auto studied = steps::project_copy(host, "loop_check");
  ASSERT_TRUE(studied.has_value()) << studied.error();
  EXPECT_EQ(*studied, p);

  std::optional<Aspect> aspect;
  ASSERT_TRUE(host.with_project(steps::project_aspect_copy(aspect)).has_value());
  EXPECT_EQ(aspect, Aspect::custom(7, 3));

  // Editing the open project changes neither copy, and the revision moves on.
  ASSERT_TRUE(host.with_project([](Document& d) -> qm_mcp::Answer {
                    auto c = CommandCall::from_value(json{{"command", "clip_add_text"},
                                                          {"args", {{"text", "x"}, {"start", 0}}}});
                    if (!c || !d.apply(*c)) return std::unexpected("edit failed");
                    return json(nullptr);
                  })
                  .has_value());
  // The open project holds two clips by now; both copies still hold the one they were taken with.
  EXPECT_EQ(copy->project().timeline.clips.size(), 1u);
  EXPECT_EQ(studied->timeline.clips.size(), 1u);
  EXPECT_NE(host.with_project(steps::current_revision_text()).value(), *revision);

  // A host made without a project has nothing to copy or to give a revision for, and both must
  // come back as errors, not as empty values.
  qm_mcp::MemoryHost empty;
  EXPECT_FALSE(steps::project_copy(empty, "loop_check").has_value());
  EXPECT_FALSE(empty.with_project(steps::current_revision_text()).has_value());
}

TEST(ProjectSteps, NewClipIdsListsOnlyAddedClipsInClipOrder) {
  const auto kept = clip_at(0, 500000);
  const auto replaced = clip_at(1'000'000, 1'000'000);
  qm_mcp::MemoryHost host(project_with({kept, replaced}));
  // The set is built from a second project with the same clips. That works because clips are
  // compared by id text, and the copies keep their ids.
  const std::set<std::string> before = steps::clip_id_set(project_with({kept, replaced}));

  auto none = host.with_project(steps::new_clip_ids(before));
  ASSERT_TRUE(none.has_value());
  // With nothing added the answer is an empty array, not null.
  EXPECT_EQ(*none, json::array());

  // One clip changed, one replaced by a new one, one more added.
  auto edited = host.with_project([&](Document& d) -> qm_mcp::Answer {
    // The moved clip keeps its id and so isn't new. The deleted one is in `before` but no longer
    // on the timeline, so it isn't listed. That leaves the two text clips, one of them starting
    // where the deleted clip did.
    const std::vector<CommandCall> calls = {
        call("clip_move", {{"clip_ids", {kept.id.to_string()}}, {"delta", 250000}}),
        call("clip_delete", {{"clip_ids", {replaced.id.to_string()}}}),
        call("clip_add_text", {{"text", "in its place"}, {"start", 1'000'000}}),
        call("clip_add_text", {{"text", "later"}, {"start", 3'000'000}})};
    auto done = d.apply_batch("Preset", calls);
    if (!done) return std::unexpected(done.error().message());
    return json(nullptr);
  });
  ASSERT_TRUE(edited.has_value()) << edited.error();
  auto listed = host.with_project(steps::new_clip_ids(before));
  ASSERT_TRUE(listed.has_value());
  std::optional<Document> now;
  ASSERT_TRUE(host.with_project(steps::copy_document(now)).has_value());
  // The expected list is read from the edited timeline, not from the order of the calls, so the
  // check holds wherever the document places new clips.
  json expected = json::array();
  for (const auto& c : now->project().timeline.clips)
    if (!before.contains(c.id.to_string())) expected.push_back(c.id.to_string());
  EXPECT_EQ(listed->size(), 2u);
  EXPECT_EQ(*listed, expected);
  // An id in text form has 32 hex digits and 4 hyphens, 36 characters.
  for (const json& id : *listed) EXPECT_EQ(id.get<std::string>().size(), 36u);
}

TEST(PreviewProbe, OpensTheEncoderOnceAndLeavesNoFile) {
  // The name includes this process's id. It has to be the name the probe itself uses, or the
  // checks that no file is left would pass without looking at the right one.
  const auto probe_file = std::filesystem::temp_directory_path() /
                          ("qm-preview-probe-" + std::to_string(::getpid()) + ".mp4");
  // The machine has a software encoder for the preview's file, so the probe opens it.
  EXPECT_EQ(qm_mcp::preview::probe_preview_encoder(), 0);
  EXPECT_FALSE(std::filesystem::exists(probe_file));
  // Asked twice, the choice must agree with the probe's 0 both times, and again leave no file
  // behind.
  EXPECT_EQ(qm_mcp::preview::preview_encoder_choice(), 0);
  EXPECT_EQ(qm_mcp::preview::preview_encoder_choice(), 0);
  EXPECT_FALSE(std::filesystem::exists(probe_file));
}

}  // namespace tools_project_steps_test
