/*
 * Tests moving assets between library folders and finding them again afterwards. `move_assets`
 * must never replace a file, must carry the labels to the new key and must record the old path in
 * the index's `moved` map. `find_moved` reads that record first and otherwise searches by name.
 * The tests work on real files in scratch folders.
 */
#include "qm/library/assets/index.hpp"
#include "qm/library/assets/move.hpp"
#include "support/scratch.hpp"

namespace qm_assets_move_test {

namespace fs = std::filesystem;
using namespace qm_library::assets;
using qm_library_test::read_bytes;
using qm_library_test::ScratchDir;
using qm_library_test::write_bytes;

// For moves that should succeed. It reports a failure and returns an empty list, so the test that
// called it carries on.
std::vector<fs::path> move(const fs::path& root, std::vector<fs::path> paths, const char* folder) {
  const auto moved = move_assets(root, paths, folder);
  EXPECT_TRUE(moved) << (moved ? "" : moved.error().text);
  return moved ? moved->paths : std::vector<fs::path>{};
}

TEST(AssetMove, TakenNamesGetTheNextNumber) {
  ScratchDir lib;
  // Each file holds its own path as text, so a later read shows which file ended up where.
  for (const char* f : {"a.png", "dest/a.png", "dest/a 2.png", "notes", "dest/notes", "x.tar.gz"})
    write_bytes(lib / f, f);
  // With a.png and a 2.png taken the next free name is a 3.png; the number goes before the
  // extension, or at the end when there is none. A name that is free stays as it is.
  const auto got = move(lib.path(), {lib / "a.png", lib / "notes", lib / "x.tar.gz"}, "dest");
  EXPECT_EQ(got, (std::vector<fs::path>{lib / "dest/a 3.png", lib / "dest/notes 2",
                                        lib / "dest/x.tar.gz"}));
  EXPECT_EQ(read_bytes(lib / "dest/a 3.png"), "a.png");
  EXPECT_EQ(read_bytes(lib / "dest/a.png"), "dest/a.png");  // never replaced
  EXPECT_EQ(read_bytes(lib / "dest/notes"), "dest/notes");
}

// The first move records a/f.png to b/f.png. The second adds b/f.png to c/f.png and turns the
// first record to c/f.png as well, so one lookup is enough however often a file moved.
TEST(AssetMove, LabelsFollowAndMovesChain) {
  ScratchDir lib;
  write_bytes(lib / "a/f.png", "f");
  Index index;
  index.items["a/f.png"] = Labels{"logo", {"blue"}};
  ASSERT_TRUE(save_index(lib.path(), index));

  move(lib.path(), {lib / "a/f.png"}, "b");
  move(lib.path(), {lib / "b/f.png"}, "c");
  Index now = load_index(lib.path());
  EXPECT_EQ(now.moved,
            (std::map<std::string, std::string>{{"a/f.png", "c/f.png"}, {"b/f.png", "c/f.png"}}));
  EXPECT_EQ(now.items.at("c/f.png"), (Labels{"logo", {"blue"}}));
  // The labels moved with the file: no entry stays under the old keys.
  EXPECT_EQ(now.items.size(), 1u);

  // Back to where it began: the two other places now lead to a/f.png, and the record for a/f.png
  // itself is gone, since it would point at itself.
  move(lib.path(), {lib / "c/f.png"}, "a");
  now = load_index(lib.path());
  EXPECT_EQ(now.moved,
            (std::map<std::string, std::string>{{"b/f.png", "a/f.png"}, {"c/f.png", "a/f.png"}}));
  EXPECT_EQ(now.items.at("a/f.png"), (Labels{"logo", {"blue"}}));
}

TEST(AssetMove, IntoItsOwnFolderStaysButTheIndexIsWritten) {
  ScratchDir lib;
  write_bytes(lib / "k/f.png", "f");
  // The file's own name doesn't count as taken, so it isn't renamed to f 2.png. Nothing is
  // recorded as moved.
  EXPECT_EQ(move(lib.path(), {lib / "k/f.png"}, "k/"), std::vector<fs::path>{lib / "k/f.png"});
  EXPECT_TRUE(fs::exists(lib / "k/f.png"));
  EXPECT_EQ(read_bytes(lib / ".quillmont-library.json"), "{\n  \"items\": {}\n}");
}

TEST(AssetMove, RefusalsAndFailures) {
  ScratchDir lib;
  write_bytes(lib / "a.png", "a");
  write_bytes(lib / "b.png", "b");
  // The folder's text is refused before anything is created, inside the library or beside it.
  EXPECT_EQ(move_assets(lib.path(), std::vector<fs::path>{lib / "a.png"}, "../out").error(),
            AssetError::message("../out can't be a folder name"));
  EXPECT_FALSE(fs::exists(lib.path().parent_path() / "out"));

  // A path outside ends the call; files already moved stay moved, the index is not saved.
  const auto outside =
      move_assets(lib.path(), std::vector<fs::path>{lib / "a.png", "/elsewhere/x.png"}, "d");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), AssetError::message("/elsewhere/x.png isn't in the library"));
  EXPECT_TRUE(fs::exists(lib / "d/a.png"));
  EXPECT_FALSE(fs::exists(lib / ".quillmont-library.json"));

  // The folder is fine and the path is inside the library, but the file isn't there, so the error
  // is of kind io.
  const auto missing = move_assets(lib.path(), std::vector<fs::path>{lib / "gone.png"}, "d");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AssetError::Kind::io);
}

// As with relabelling, the old bytes are kept under another name and reported, and the new index
// holds the record of this move.
TEST(AssetMove, UnreadableIndexIsKeptAside) {
  ScratchDir lib;
  write_bytes(lib / "a.png", "a");
  write_bytes(lib / ".quillmont-library.json", "{\"items\": {\"a.png\"");
  const auto moved = move_assets(lib.path(), std::vector<fs::path>{lib / "a.png"}, "d");
  ASSERT_TRUE(moved);
  ASSERT_TRUE(moved->kept_index);
  EXPECT_EQ(read_bytes(moved->kept_index->kept_as), "{\"items\": {\"a.png\"");
  EXPECT_EQ(load_index(lib.path()).moved.at("a.png"), "d/a.png");
}

TEST(AssetFindMoved, RecordedMoveThenSearchByName) {
  ScratchDir lib;
  write_bytes(lib / "old/logo.png", "l");
  move(lib.path(), {lib / "old/logo.png"}, "new");
  EXPECT_EQ(find_moved(lib.path(), lib / "old/logo.png"), lib / "new/logo.png");
  // An existing file was not moved.
  EXPECT_EQ(find_moved(lib.path(), lib / "new/logo.png"), std::nullopt);
  // A path outside the library gets no answer, although a file of that name exists inside.
  EXPECT_EQ(find_moved(lib.path(), "/elsewhere/logo.png"), std::nullopt);

  // Without a record: the one file of that name, down to three folders below the root.
  write_bytes(lib / "x/y/z/only.png", "o");
  EXPECT_EQ(find_moved(lib.path(), lib / "only.png"), lib / "x/y/z/only.png");
  // One folder deeper than the search goes, so the only match isn't found. The hidden folder below
  // is skipped as well.
  write_bytes(lib / "x/y/z/w/deep.png", "d");
  EXPECT_EQ(find_moved(lib.path(), lib / "deep.png"), std::nullopt);
  write_bytes(lib / ".hidden/h.png", "h");
  EXPECT_EQ(find_moved(lib.path(), lib / "h.png"), std::nullopt);

  // Two candidates: no answer.
  write_bytes(lib / "p/twice.png", "1");
  write_bytes(lib / "q/twice.png", "2");
  EXPECT_EQ(find_moved(lib.path(), lib / "twice.png"), std::nullopt);

  // A recorded target that is gone falls back to the search.
  fs::rename(lib / "new/logo.png", lib / "x/logo.png");
  // The record still says new/logo.png. That file is gone, and the one logo.png left in the
  // library is taken instead.
  EXPECT_EQ(find_moved(lib.path(), lib / "old/logo.png"), lib / "x/logo.png");
}

}  // namespace qm_assets_move_test
