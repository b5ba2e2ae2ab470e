// Taste notes: kept for the person or the project's brand kit, removed by id, shown first by
// notes_get.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/taste.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_taste_test {

using nlohmann::json;
using namespace tools_support;
namespace fs = std::filesystem;
namespace taste = qm_mcp::taste;

// A project whose brand may have a saved kit, with the person's notes in a private file.
struct TasteSetup {
  // Members are destroyed in reverse order, so the host goes first and the directory its files
  // live in goes last.
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env{"QM_TASTE_FILE", "QM_BRAND_KITS_DIR"};
  std::unique_ptr<qm_mcp::MemoryHost> host;
  // Both variables are set before the host is built, so its notes and kits resolve inside the
  // temporary directory. `brand` and `saved_kit` are independent: a project can carry a brand that
  // matches none of the kits on disk.
  explicit TasteSetup(std::optional<std::string> brand = std::nullopt, bool saved_kit = false) {
    ::setenv("QM_TASTE_FILE", (dir.path() / "me" / "taste-notes.json").c_str(), 1);
    ::setenv("QM_BRAND_KITS_DIR", (dir.path() / "kits").c_str(), 1);
    auto project = project_with();
    if (brand) {
      project.presentation.brand.emplace();
      project.presentation.brand->name = *brand;
    }
    // The kit is named "ACME" while the test's project says "Acme", so a match has to survive the
    // difference in case. The "other" kit is there to be passed over.
    if (saved_kit) {
      fs::create_directories(dir.path() / "kits" / "other");
      std::ofstream(dir.path() / "kits" / "other" / "brand.json") << R"({"name": "Other"})";
      fs::create_directories(dir.path() / "kits" / "acme");
      std::ofstream(dir.path() / "kits" / "acme" / "brand.json") << R"({"name": "ACME"})";
    }
    host = std::make_unique<qm_mcp::MemoryHost>(std::move(project));
  }
  json call(const char* name, json args) { return qm_mcp::dispatch::call_tool(*host, name, args); }
  std::string text(const char* name, json args) { return first_text(call(name, std::move(args))); }
};

TEST(TasteNotes, KeptForThePersonOnceIgnoringCase) {
  TasteSetup s;
  // With no scope and no brand in the project the note goes to the person, and the spaces around
  // it are trimmed before it is stored.
  EXPECT_EQ(s.text("taste_note_add", {{"text", "  never neon "}}),
            "Kept for you, for every video (id me-1).");
  EXPECT_EQ(s.text("taste_note_add", {{"text", "Calm serif titles"}, {"scope", "me"}}),
            "Kept for you, for every video (id me-2).");
  // A repeat that differs only in case answers with the first note's id and adds nothing; the
  // first spelling stays.
  EXPECT_EQ(s.text("taste_note_add", {{"text", "NEVER NEON"}}),
            "Already kept for you, for every video (id me-1).");
  // The file holds bare numbers; the "me-" prefix appears only in the answers.
  EXPECT_EQ(taste::load_notes(s.host->taste_file()),
            (std::vector<taste::TasteNote>{{1, "never neon"}, {2, "Calm serif titles"}}));
  EXPECT_EQ(s.text("notes_get", json::object()),
            "Your taste (every video):\n- never neon [id me-1]\n- Calm serif titles [id me-2]\n");
  // An overlong note is accepted and cut, here from 500 characters to 300, not refused.
  EXPECT_EQ(s.text("taste_note_add", {{"text", std::string(500, 'x')}}),
            "Kept for you, for every video (id me-3).");
  EXPECT_EQ(taste::load_notes(s.host->taste_file()).back().text, std::string(300, 'x'));
}

TEST(TasteNotes, TheNewestSixtyStayAndIdsKeepGrowing) {
  TasteSetup s;
  // One more than the limit: adding note 61 pushes out note 1, which leaves ids 2 to 61. Ids
  // aren't renumbered when a note drops out.
  for (int i = 1; i <= 61; ++i) s.call("taste_note_add", {{"text", "note " + std::to_string(i)}});
  const auto notes = taste::load_notes(s.host->taste_file());
  ASSERT_EQ(notes.size(), 60u);
  EXPECT_EQ(notes.front().id, 2u);
  EXPECT_EQ(notes.back().id, 61u);
}

TEST(TasteNotes, RemovingByIdAndItsErrors) {
  TasteSetup s;
  for (int i = 1; i <= 4; ++i) s.call("taste_note_add", {{"text", "note " + std::to_string(i)}});
  // A bare number means the person's own note, so 3 is the same as "me-3"; a plus sign before the
  // digits is accepted too. Notes 1 and 4 remain.
  EXPECT_EQ(s.text("taste_note_remove", {{"id", 3}}), "Removed.");
  EXPECT_EQ(s.text("taste_note_remove", {{"id", "me-+2"}}), "Removed.");
  // A number too large to hold counts as malformed, while "me-3" is well formed but was removed
  // above. The scope is case-sensitive, and "brand-2" parses, then fails because this project has
  // no brand.
  const struct {
    json id;
    std::string text;
  } errors[] = {
      {"brand-x", "brand-x isn't a taste note id: notes_get lists them"},
      {"me-", "me- isn't a taste note id: notes_get lists them"},
      {"+", "+ isn't a taste note id: notes_get lists them"},
      {"me-99999999999", "me-99999999999 isn't a taste note id: notes_get lists them"},
      {"me-3", "no taste note me-3: notes_get lists them"},
      {"Me-1", "scope is brand or me, not Me"},
      {"brand-2",
       "this project has no brand kit: keep it as the person's own (scope: \"me\"), "
       "or apply a kit first"},
  };
  EXPECT_EQ(first_text(s.call("taste_note_remove", {{"id", true}})),
            "taste_note_remove: id: invalid type: boolean `true`, expected a string or a whole "
            "number");
  for (const auto& e : errors) {
    const json answer = s.call("taste_note_remove", {{"id", e.id}});
    EXPECT_TRUE(is_error(answer)) << e.id;
    EXPECT_EQ(first_text(answer), e.text) << e.id;
  }
  EXPECT_EQ(first_text(s.call("taste_note_remove", json::object())), "id is required");
  EXPECT_EQ(first_text(s.call("taste_note_add", {{"text", "  "}})), "text is required");
  // Four notes less the two removed: none of the refused calls, the blank add included, changed
  // the file.
  EXPECT_EQ(taste::load_notes(s.host->taste_file()).size(), 2u);
}

TEST(TasteNotes, TheBrandsKitKeepsTheBrandsTaste) {
  TasteSetup s("Acme", true);
  // No scope is given, yet the note goes to the brand, because the project's brand has a saved
  // kit.
  EXPECT_EQ(s.text("taste_note_add", {{"text", "playful"}}),
            "Kept for Acme, for every video with this brand (id brand-1).");
  EXPECT_TRUE(fs::exists(s.dir.path() / "kits" / "acme" / "taste.json"));
  EXPECT_FALSE(fs::exists(s.dir.path() / "kits" / "acme" / "taste.part"));
  // Only brand notes: the brand's heading comes first, with no blank line before it.
  EXPECT_EQ(s.text("notes_get", json::object()),
            "Acme's taste (videos with this brand):\n- playful [id brand-1]\n");
  // An explicit scope overrides that default. Each scope counts its own ids, so this is me-1
  // beside brand-1.
  s.call("taste_note_add", {{"text", "less busy"}, {"scope", "me"}});
  EXPECT_EQ(s.text("notes_get", json::object()),
            "Your taste (every video):\n- less busy [id me-1]\n\nAcme's taste (videos with this "
            "brand):\n- playful [id brand-1]\n");

  // This constructor points the variables at a second directory, so `s` isn't used past here and
  // the person's ids start again at 1.
  TasteSetup unsaved("Nimbus", true);
  EXPECT_EQ(first_text(unsaved.call("taste_note_add", {{"text", "x"}, {"scope", "brand"}})),
            "Nimbus isn't a saved brand kit, so its taste has nowhere to go: save the kit first, "
            "or keep it as the person's own (scope: \"me\")");
  // Asking for the brand's scope without a saved kit is an error, but leaving the scope out falls
  // back to the person.
  EXPECT_EQ(unsaved.text("taste_note_add", {{"text", "x"}}),
            "Kept for you, for every video (id me-1).");
}

TEST(TasteNotes, AMalformedFileReadsAsEmptyAndIsReplaced) {
  TasteSetup s;
  // An output stream doesn't create folders; without this the write would fail silently and the
  // test would only see a missing file.
  fs::create_directories(s.host->taste_file().parent_path());
  std::ofstream(s.host->taste_file()) << "{not json";
  EXPECT_EQ(s.text("notes_get", json::object()), "No notes yet.");
  EXPECT_EQ(s.text("taste_note_add", {{"text", "bold"}}),
            "Kept for you, for every video (id me-1).");
  EXPECT_EQ(taste::load_notes(s.host->taste_file()), (std::vector<taste::TasteNote>{{1, "bold"}}));
}

}  // namespace tools_taste_test
