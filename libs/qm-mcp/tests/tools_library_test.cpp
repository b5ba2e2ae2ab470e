// The asset library tools through the tool router: every file listed with its kit, folder,
// category and tags; the six filters; labels and moves, with paths typed as agents type them.
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/library/library.hpp"
#include "tools_support.hpp"

namespace tools_library_test {

namespace fs = std::filesystem;
using nlohmann::json;
using tools_support::first_text;

// The fixture behind most tests here: it builds a small library on disk, points the environment
// and an in-memory host at it, then drives the tools by name as an agent would. The helpers turn
// answers into sets or single rows, so a test compares files by their path relative to the library
// root.
class Library : public ::testing::Test {
 protected:
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env{"QM_BRAND_KITS_DIR", "HOME"};
  // Built from dir, so it has to stay declared after it: members are initialised in the order they
  // are declared.
  fs::path root = dir.path() / "Library";
  qm_mcp::MemoryHost host;

  void SetUp() override {
    // A set QM_BRAND_KITS_DIR wins over the host's library_folder option, so a value from the
    // machine running the tests would send the tools to another folder.
    qm_mcp_test::EnvGuard::set("QM_BRAND_KITS_DIR", std::nullopt);
    // Home is the parent of the library, which makes "~/Library/whoosh.wav" name the same file as
    // root / "whoosh.wav".
    qm_mcp_test::EnvGuard::set("HOME", dir.path().string());
    host.options().library_folder = root;
    // Nine files picked for their near misses. Campaigns2 sits beside Campaigns to catch a folder
    // filter that compares by prefix, and acme and ACME differ only in case, so they are two
    // folders only on a case-sensitive file system.
    for (const char* file :
         {"Summer Sale Hero.png", "intro.mp4", "whoosh.wav", "Campaigns/launch.mp4",
          "Campaigns/Summer/beach.jpg", "Campaigns2/other.png", "Brands/acme/logo.png",
          "Brands/ACME/mark.png", "Brands/Zeta/product.mp4"}) {
      // An output stream doesn't create folders, so the parents must exist before the file is
      // opened.
      fs::create_directories((root / file).parent_path());
      // The content isn't real media, so the kinds the tests expect can't come from decoding it.
      // The temporary stream closes at the end of the statement.
      std::ofstream(root / file) << "bytes";
    }
  }

  // The answer as JSON, or {"error": text}; also checks that answers are indented.
  json call(std::string_view name, json args = json::object()) {
    // A failed call becomes an object with an "error" member, so tests can check for refusals and
    // successes through the same return type.
    auto answer = qm_mcp::dispatch::run_tool(host, name, std::move(args));
    if (!answer) return json{{"error", answer.error()}};
    const std::string text = first_text(*answer);
    // Parsing and writing the text again gives the same bytes only if the tool used a two-space
    // indent and the library's sorted key order.
    EXPECT_EQ(text, json::parse(text).dump(2)) << "answers are written two spaces a level";
    return json::parse(text);
  }
  // The files left by the given filters, as a set, so their order isn't checked. An error answer
  // has no "files" member and at() throws, which fails the test instead of passing for an empty
  // list.
  std::set<std::string> listed(json args = json::object()) {
    std::set<std::string> out;
    const json answer = call("library_assets", std::move(args));
    for (const json& f : answer.at("files"))
      out.insert(fs::path(f.at("path").get<std::string>()).lexically_relative(root).string());
    return out;
  }
  // Asks for the whole list again at each call, so it sees the labels and moves made just before.
  // A file that isn't listed gives null, on which a later at() throws.
  json row_of(const std::string& relative) {
    const json answer = call("library_assets");
    for (const json& f : answer.at("files"))
      if (f.at("path") == (root / relative).string()) return f;
    return nullptr;
  }
};

TEST_F(Library, ListsEveryFileWithItsKitFolderAndKind) {
  const json answer = call("library_assets");
  EXPECT_EQ(answer.at("count"), answer.at("files").size());
  EXPECT_EQ(answer.at("files").size(), 9u);
  EXPECT_EQ(answer.at("library"), root.string());
  EXPECT_EQ(answer.at("add"),
            "Put a file in the project, on the timeline, with media_add {path: its path}. These "
            "aren't in the project's Media yet, so they have no media id.");
  const json folders = answer.at("folders");
  // Looks only for these three, so other folders in the answer don't fail the test.
  for (const char* f : {"Campaigns", "Campaigns/Summer", "Campaigns2"})
    EXPECT_NE(std::find(folders.begin(), folders.end(), f), folders.end()) << folders.dump();

  const json beach = row_of("Campaigns/Summer/beach.jpg");
  EXPECT_EQ(beach.at("folder"), "Campaigns/Summer");
  EXPECT_EQ(beach.at("kind"), "image");
  EXPECT_EQ(beach.at("brand"), nullptr);
  EXPECT_EQ(beach.at("category_set"), false);
  EXPECT_EQ(beach.at("tags"), json::array());
  EXPECT_EQ(row_of("Brands/Zeta/product.mp4").at("brand"), "Zeta");
  EXPECT_EQ(row_of("Brands/Zeta/product.mp4").at("kind"), "video");
  EXPECT_EQ(row_of("whoosh.wav").at("kind"), "audio");
  // Comparing the whole set of keys makes an added member fail as well as a missing one.
  std::set<std::string> keys;
  for (const auto& [k, v] : beach.items()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"brand", "category", "category_set", "folder", "kind",
                                         "path", "tags"}));
}

TEST_F(Library, FiltersAreLowerCasedAndEachNarrowsTheList) {
  // Here "summer sale" is a single tag, while intro.mp4 below gets "summer" and "sale" apart. The
  // query and tag cases depend on that difference, so both calls must succeed first.
  ASSERT_FALSE(
      call("library_organize", {{"paths", {"Campaigns/launch.mp4"}}, {"tags", {"summer sale"}}})
          .contains("error"));
  ASSERT_FALSE(call("library_organize", {{"paths", {"intro.mp4"}}, {"tags", {"summer", "sale"}}})
                   .contains("error"));
  struct Case {
    const char* what;
    json args;
    std::set<std::string> files;
  };
  // The query "Summer Sale" meets a file name and the one tag holding both words, but not
  // intro.mp4 with its separate tags. "paigns2" matches inside a folder name, while "summer/"
  // finds nothing, so folder and file name aren't searched as one joined path. The tag "Summer"
  // must equal a whole tag, which leaves out "summer sale". The last row calls listed() while the
  // table is built, so it expects the full list.
  const std::vector<Case> cases = {
      {"brand NONE: outside every kit",
       {{"brand", "NONE"}},
       {"Summer Sale Hero.png", "intro.mp4", "whoosh.wav", "Campaigns/launch.mp4",
        "Campaigns/Summer/beach.jpg", "Campaigns2/other.png"}},
      {"brand Acme meets acme and ACME",
       {{"brand", "Acme"}},
       {"Brands/acme/logo.png", "Brands/ACME/mark.png"}},
      {"a folder and those inside it",
       {{"folder", "campaigns"}},
       {"Campaigns/launch.mp4", "Campaigns/Summer/beach.jpg"}},
      {"the whole query is one piece",
       {{"query", "Summer Sale"}},
       {"Summer Sale Hero.png", "Campaigns/launch.mp4"}},
      {"a query in a folder name", {{"query", "summer/"}}, {}},
      {"a query meets the folder", {{"query", "paigns2"}}, {"Campaigns2/other.png"}},
      {"a tag", {{"tag", "Summer"}}, {"intro.mp4"}},
      {"a kind", {{"kind", "AUDIO"}}, {"whoosh.wav"}},
      {"kind and folder together",
       {{"kind", "video"}, {"folder", "campaigns"}},
       {"Campaigns/launch.mp4"}},
      {"a number is no filter", {{"kind", 3}, {"category", 1}}, listed()},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.args), c.files) << c.what;
  // The category filter: every row listed under it carries that category.
  const std::string category = row_of("whoosh.wav").at("category");
  // The category is read from the row, not written here, so the test holds whichever one the tool
  // gives the file.
  const auto under = listed({{"category", category}});
  EXPECT_TRUE(under.contains("whoosh.wav"));
  for (const std::string& f : under) EXPECT_EQ(row_of(f).at("category"), category) << f;
}

TEST_F(Library, OrganizeLabelsThenMovesAndAnswersThePaths) {
  // A relative path, one under home with a tilde, and one quoted.
  const json labelled =
      call("library_organize", {{"paths",
                                 {"intro.mp4", "~/Library/whoosh.wav",
                                  "\"" + (root / "Campaigns2/other.png").string() + "\""}},
                                {"category", "broll"},
                                {"tags", {"Hero", "launch"}}});
  // The answer gives absolute paths in the order they were asked for, whatever form each was typed
  // in.
  EXPECT_EQ(labelled, (json{{"paths",
                             {(root / "intro.mp4").string(), (root / "whoosh.wav").string(),
                              (root / "Campaigns2/other.png").string()}}}));
  json intro = row_of("intro.mp4");
  EXPECT_EQ(intro.at("category"), "broll");
  EXPECT_EQ(intro.at("category_set"), true);
  // Tags are stored in lower case: "Hero" comes back as "hero".
  EXPECT_EQ(intro.at("tags"), (json::array({"hero", "launch"})));

  // The 7 in remove_tags isn't text; it is passed over and "hero" is still removed.
  ASSERT_FALSE(
      call("library_organize",
           {{"paths", {"intro.mp4"}}, {"add_tags", {"summer"}}, {"remove_tags", {"hero", 7}}})
          .contains("error"));
  EXPECT_EQ(row_of("intro.mp4").at("tags"), (json::array({"launch", "summer"})));

  // Only paths: nothing changes.
  EXPECT_EQ(call("library_organize", {{"paths", {"intro.mp4"}}}),
            (json{{"paths", {(root / "intro.mp4").string()}}}));
  EXPECT_EQ(row_of("intro.mp4").at("tags"), (json::array({"launch", "summer"})));

  // Labels go first, then the move takes them along.
  const json moved =
      call("library_organize",
           {{"paths", {"intro.mp4"}}, {"add_tags", {"moved"}}, {"folder", "Brands/Zeta"}});
  ASSERT_EQ(moved.at("paths").size(), 1u);
  // The old path is gone after the move, so the next call has to use the one in the answer.
  const std::string now = moved["paths"][0];
  EXPECT_EQ(fs::path(now).parent_path(), root / "Brands/Zeta");
  EXPECT_FALSE(fs::exists(root / "intro.mp4"));
  const json after = row_of("Brands/Zeta/intro.mp4");
  EXPECT_EQ(after.at("brand"), "Zeta");
  EXPECT_EQ(after.at("category"), "broll");
  // "moved" was added last but stands between the others: tags come back in alphabetical order.
  EXPECT_EQ(after.at("tags"), (json::array({"launch", "moved", "summer"})));

  // An empty tag list clears; "auto" forgets the hand-set category; "" moves to the root.
  ASSERT_FALSE(
      call("library_organize",
           {{"paths", {now}}, {"tags", json::array()}, {"category", "auto"}, {"folder", ""}})
          .contains("error"));
  const json back = row_of("intro.mp4");
  EXPECT_EQ(back.at("tags"), json::array());
  EXPECT_EQ(back.at("category_set"), false);
}

TEST_F(Library, OrganizeRefusals) {
  struct Case {
    const char* what;
    json args;
    std::string error;
  };
  const std::string no_paths = "give the files' paths (from library_assets)";
  const std::vector<Case> cases = {
      {"no paths", json::object(), no_paths},
      {"an empty list", {{"paths", json::array()}}, no_paths},
      {"only non-text elements", {{"paths", {1, nullptr, true}}}, no_paths},
      {"paths as one text", {{"paths", "intro.mp4"}}, no_paths},
      {"a file that isn't there first",
       {{"paths", {"nowhere.mp4", "intro.mp4"}}, {"tags", {"x"}}},
       no_paths},
      {"a category in capitals",
       {{"paths", {"intro.mp4"}}, {"category", "Logo"}},
       "unknown category Logo; one of logo, product, people, place, background, icon, screenshot, "
       "broll, music, sfx, other"},
  };
  // A call that wrongly succeeds has no "error" member and gives "", which differs from every
  // expected text.
  for (const Case& c : cases)
    EXPECT_EQ(call("library_organize", c.args).value("error", ""), c.error) << c.what;
  // Only the end of the message is compared. The file must still be in place, since a refused
  // folder name may not move anything.
  for (const char* folder : {".hidden", "a:b"}) {
    const std::string error =
        call("library_organize", {{"paths", {"intro.mp4"}}, {"folder", folder}}).value("error", "");
    EXPECT_TRUE(error.ends_with(" can't be a folder name")) << folder << " -> " << error;
    EXPECT_TRUE(fs::exists(root / "intro.mp4"));
  }
  // A refused relabel leaves every file's labels as they were.
  EXPECT_EQ(row_of("intro.mp4").at("category_set"), false);
}

TEST_F(Library, LocatedPathsStopAtTheFirstTextThatNamesNoFile) {
  const std::vector<fs::path> folders{root};
  const json paths = {"intro.mp4", 5, "missing.mp4", "whoosh.wav"};
  // "missing.mp4" ends the list, so whoosh.wav is left out although it exists.
  EXPECT_EQ(qm_mcp::library::located_paths(paths, folders),
            std::vector<fs::path>{root / "intro.mp4"});
}

TEST(LibraryFolder, IsTheParentOfTheBrandKitsFolder) {
  qm_mcp_test::EnvGuard env{"QM_BRAND_KITS_DIR"};
  qm_mcp::MemoryHost host;
  host.options().library_folder = "/srv/media/Library";
  qm_mcp_test::EnvGuard::set("QM_BRAND_KITS_DIR", std::nullopt);
  EXPECT_EQ(qm_mcp::library::library_folder(host), fs::path("/srv/media/Library"));
  qm_mcp_test::EnvGuard::set("QM_BRAND_KITS_DIR", "/elsewhere/Kits");
  EXPECT_EQ(qm_mcp::library::library_folder(host), fs::path("/elsewhere"));
  // The parent of the root path is the root itself, so the result doesn't become empty.
  qm_mcp_test::EnvGuard::set("QM_BRAND_KITS_DIR", "/");
  EXPECT_EQ(qm_mcp::library::library_folder(host), fs::path("/"));

  // A library whose path isn't UTF-8 can't be listed in a JSON answer.
  qm_mcp_test::EnvGuard::set("QM_BRAND_KITS_DIR", "/srv/caf\xe9/Brands");
  const auto answer = qm_mcp::dispatch::run_tool(host, "library_assets", json::object());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "path contains invalid UTF-8 characters");
}

}  // namespace tools_library_test
