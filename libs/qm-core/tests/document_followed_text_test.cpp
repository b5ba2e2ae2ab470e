// The document's kept texts after commands that add, move, delete and split clips: brought in
// line by following the reported changes, they give the bytes the whole project writes, and the
// list is walked whole only where the changes can't be followed.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace document_followed_text_test {

namespace rec = qm_core::rec;
using qm_core::commands::CommandCall;
using qm_core::edit::Document;
using qm_core::model::project::Project;

CommandCall call_of(const std::string& json) {
  auto call = rec::from_text<CommandCall>(json);
  EXPECT_TRUE(call) << json << ": " << (call ? std::string() : call.error().message);
  return call ? *call : CommandCall{};
}

std::string whole_package_text(const Project& p) {
  Project copy = p;
  copy.metadata.recovery_notes.clear();
  return rec::to_text(copy, rec::Style::pretty);
}

// Where two long texts first differ, with a little of each from there.
std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 200 ? 0 : at - 200;
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(at) + ":\n" + got.substr(from, 400) +
         "\n---- the whole project's:\n" + want.substr(from, 400);
}

void expect_same_text(const std::string& got, const std::string& want) {
  EXPECT_TRUE(got == want) << first_difference(got, want);
}

// The saved text, the compact text and the revision, each against the whole project's.
void expect_whole(Document& d, const std::string& where) {
  SCOPED_TRACE(where);
  const auto text = d.package_text();
  ASSERT_TRUE(text.has_value()) << text.error().error.message;
  expect_same_text(*text, whole_package_text(d.project()));
  expect_same_text(d.compact_text(), rec::to_text(d.project(), rec::Style::compact));
  EXPECT_EQ(d.revision_id(), qm_core::model::project::revision_id(d.project()));
}

std::string add_text(int n, std::int64_t start_us) {
  return R"({"command":"clip_add_text","args":{"text":"Title )" + std::to_string(n) +
         R"(","start":)" + std::to_string(start_us) + R"(,"duration":500000}})";
}

// Titles one after another, a hundred to a batch, as an agent builds a long project.
void build_by_batches(Document& d, int titles) {
  for (int first = 0; first < titles; first += 100) {
    std::vector<CommandCall> calls;
    for (int i = first; i < std::min(titles, first + 100); ++i)
      calls.push_back(call_of(add_text(i, std::int64_t{i} * 500000)));
    ASSERT_TRUE(d.apply_batch("Titles", calls));
    expect_whole(d, "after the batch from title " + std::to_string(first));
    if (::testing::Test::HasFailure()) return;
  }
}

class CommandRun {
 public:
  CommandRun(Document& d, std::uint32_t seed) : d_(d), rng_(seed) {}

  // One seeded step; answers what it was, for the failure message.
  std::string step() {
    const auto& clips = d_.project().timeline.clips;
    const auto any = [&] { return clips[pick(clips.size())].id.to_string(); };
    const std::int64_t at = static_cast<std::int64_t>(pick(4000)) * 250000;
    switch (clips.empty() ? 0 : pick(10)) {
      case 0:
        (void)d_.apply(call_of(add_text(next_++, at)));
        return "add";
      case 1: {
        // Several at once, some before the others, some after.
        std::vector<CommandCall> calls;
        for (std::size_t k = 0, n = 2 + pick(30); k < n; ++k)
          calls.push_back(
              call_of(add_text(next_++, static_cast<std::int64_t>(pick(4000)) * 250000)));
        (void)d_.apply_batch("Some", calls);
        return "batch of adds";
      }
      case 2: {
        const std::string lane = pick(3) == 0 ? R"(,"lane_index":)" + std::to_string(pick(3)) : "";
        (void)d_.apply(call_of(R"({"command":"clip_move","args":{"clip_ids":[")" + any() +
                               R"("],"to":)" + std::to_string(at) + lane + "}}"));
        return "move";
      }
      case 3: {
        // Two moved together by the same distance, one of them maybe moved past the other.
        (void)d_.apply(call_of(R"({"command":"clip_move","args":{"clip_ids":[")" + any() +
                               R"(",")" + any() + R"("],"delta":)" +
                               std::to_string(at - 500'000'000) + "}}"));
        return "move two";
      }
      case 4: {
        std::string ids = "\"" + any() + "\"";
        for (std::size_t k = 0, n = pick(3); k < n; ++k) ids += ",\"" + any() + "\"";
        (void)d_.apply(call_of(R"({"command":"clip_delete","args":{"clip_ids":[)" + ids + "]}}"));
        return "delete";
      }
      case 5: {
        const auto& c = clips[pick(clips.size())];
        const std::int64_t middle = c.start.us + c.duration.us / 2;
        (void)d_.apply(call_of(R"({"command":"clip_split","args":{"clip_id":")" + c.id.to_string() +
                               R"(","at":)" + std::to_string(middle) + "}}"));
        return "split";
      }
      case 6:
      case 7:
        (void)d_.undo();
        return "undo";
      case 8:
        (void)d_.redo();
        return "redo";
      default: {
        // The adds go in, then the move of a clip that isn't there refuses the batch, which
        // takes them out again.
        const CommandCall calls[] = {
            call_of(add_text(next_++, at)), call_of(add_text(next_++, at + 250000)),
            call_of(R"({"command":"clip_move","args":{"clip_ids":["00000000-0000-4000-8000-)"
                    R"(00000000beef"],"delta":1000000}})")};
        EXPECT_FALSE(d_.apply_batch("Refused", calls));
        return "refused batch";
      }
    }
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  Document& d_;
  std::mt19937 rng_;
  int next_ = 100000;
};

// Built by batches the list is walked whole once, for its first batch; every later batch is
// followed. Then, along seeded runs of commands, undos and redos, the saved text stays the whole
// project's after every step, and most reshapings of the list are followed.
TEST(DocumentFollowedTexts, EqualTheWholeWriteAlongSeededCommandRuns) {
  struct Case {
    int titles;
    std::vector<std::uint32_t> seeds;
    int steps;
  };
  const Case cases[] = {
      {0, {1, 2, 3}, 100}, {40, {4, 5, 6}, 100}, {700, {7, 8, 9}, 60}, {2500, {10, 11}, 30}};
  for (const Case& c : cases)
    for (const std::uint32_t seed : c.seeds) {
      SCOPED_TRACE(std::to_string(c.titles) + " titles, seed " + std::to_string(seed));
      Document d{Project{}};
      build_by_batches(d, c.titles);
      if (HasFailure()) return;
      const auto built = d.text_walks();
      if (c.titles > 0) {
        EXPECT_EQ(built.whole, 1u);
        EXPECT_EQ(built.followed, static_cast<std::uint64_t>((c.titles + 99) / 100 - 1));
      }
      CommandRun run(d, seed);
      for (int i = 0; i < c.steps; ++i) {
        const std::string what = run.step();
        expect_whole(d, "step " + std::to_string(i) + ": " + what);
        if (HasFailure()) return;
      }
      const auto after = d.text_walks();
      if (c.titles >= 700) {
        EXPECT_GT(after.followed - built.followed, static_cast<std::uint64_t>(c.steps / 3));
        EXPECT_LT(after.whole - built.whole, static_cast<std::uint64_t>(c.steps / 10));
      }
    }
}

// Snapshots taken between followed changes keep their own moment's text, and the runs they share
// with the document are never written through.
TEST(DocumentFollowedTexts, SnapshotsKeepTheirTextAcrossFollowedChanges) {
  for (const std::uint32_t seed : {21u, 22u, 23u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Document d{Project{}};
    build_by_batches(d, 600);
    CommandRun run(d, seed);
    std::vector<std::pair<qm_core::edit::PackageSnapshot, std::string>> kept;
    for (int i = 0; i < 40; ++i) {
      (void)run.step();
      auto snapshot = d.package_snapshot();
      ASSERT_TRUE(snapshot.has_value());
      kept.emplace_back(std::move(*snapshot), whole_package_text(d.project()));
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
      SCOPED_TRACE("snapshot " + std::to_string(k));
      expect_same_text(kept[k].first.text(), kept[k].second);
      std::string joined;
      for (const std::string_view part : kept[k].first.parts()) joined += part;
      expect_same_text(joined, kept[k].second);
    }
  }
}

}  // namespace document_followed_text_test
