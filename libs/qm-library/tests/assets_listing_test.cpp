/*
 * Tests how library files are classed and listed. The first two tests check pure functions: the
 * media class from a file's extension, and the kind guessed from name, class and duration. The
 * rest share a fixture that builds one scratch library with labels and lists it through a probe
 * that counts its calls, so they can check the order, the fields and how often a duration was
 * asked for.
 */
#include <map>

#include "qm/library/assets/index.hpp"
#include "qm/library/assets/kinds.hpp"
#include "qm/library/assets/listing.hpp"
#include "support/scratch.hpp"

namespace qm_assets_listing_test {

namespace fs = std::filesystem;
using namespace qm_library::assets;
using qm_library_test::ScratchDir;
using qm_library_test::write_bytes;

// The class comes from the text after the last dot, in any letter case. A name that only starts
// with a dot, ends in one or has its dot in a folder's name has no extension.
TEST(AssetKinds, MediaClassFromTheExtension) {
  struct Case {
    const char* name;
    std::optional<MediaClass> want;
  };
  const Case cases[] = {
      {"clip.mp4", MediaClass::video},
      {"Clip.MOV", MediaClass::video},
      {"a.webm", MediaClass::video},
      {"Logo Final.PNG", MediaClass::picture},
      {"x.jpeg", MediaClass::picture},
      {"x.TiFf", MediaClass::picture},
      {"song.mp3", MediaClass::audio},
      {"s.opus", MediaClass::audio},
      {"notes.txt", std::nullopt},
      {"noext", std::nullopt},
      {".png", std::nullopt},
      {"trailing.", std::nullopt},
      {"archive.png.zip", std::nullopt},
      {"dir.d/file", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(media_class(c.name), c.want) << c.name;
}

// Words in the name are tried first. Without a match a video is broll, a picture is other, and a
// sound goes by its length.
TEST(AssetKinds, GuessedFromNameClassAndDuration) {
  struct Case {
    const char* name;
    MediaClass cls;
    std::optional<double> secs;
    const char* want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Ten seconds is the border for sounds: 9.5 is sfx, 10.0 is music. A missing or NaN duration
  // counts as music. A name that matches wins over the length, as the 30-second whoosh shows.
  const Case cases[] = {
      {"Logo Final.PNG", MediaClass::picture, {}, "logo"},
      {"team-logo.jpg", MediaClass::picture, {}, "logo"},  // the logo group comes first
      {"team.jpg", MediaClass::picture, {}, "people"},
      {"app-favicon.png", MediaClass::picture, {}, "icon"},
      {"Screen Shot 2024.png", MediaClass::picture, {}, "screenshot"},
      {"bg-dark.png", MediaClass::picture, {}, "background"},
      {"mockup.png", MediaClass::picture, {}, "product"},
      {"inbox.png", MediaClass::picture, {}, "product"},  // plain substring: "box"
      {"holiday.jpg", MediaClass::picture, {}, "other"},
      {"ÉQUIPE LOGO.png", MediaClass::picture, {}, "logo"},  // Unicode lower case
      {"screenshot.mov", MediaClass::video, {}, "screenshot"},
      {"Product Demo.mp4", MediaClass::video, {}, "screenshot"},
      {"clip.mov", MediaClass::video, {}, "broll"},
      {"white-noise.mp3", MediaClass::audio, 120.0, "sfx"},  // "white" holds "hit"
      {"song.mp3", MediaClass::audio, {}, "music"},
      {"song.mp3", MediaClass::audio, 9.5, "sfx"},
      {"song.mp3", MediaClass::audio, 10.0, "music"},
      {"song.mp3", MediaClass::audio, nan, "music"},
      {"Whoosh 3.wav", MediaClass::audio, 30.0, "sfx"},
  };
  // The -1 only stands for no duration in the failure text.
  for (const Case& c : cases)
    EXPECT_EQ(guess_kind(c.name, c.cls, c.secs), c.want) << c.name << " " << c.secs.value_or(-1);
}

// A library tree with every case of the walk: depth, hidden entries, brands, labels.
class AssetListing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nine of these fourteen files are assets to list. Two have no media extension, two are hidden
    // or in a hidden folder, and deep.png lies four folders down, one more than the walk goes.
    for (const char* f :
         {"B.png", "a.png", "song.mp3", "notes.txt", "noext", ".DS_Store", ".cache/thumb.png",
          "a/b/c/f.png", "a/b/c/d/deep.png", "Brands/kit/logo.png", "Brands/kit/sub/x.jpg",
          "Brands/logo.png", "places/paris.jpg", "edited/pic.png"})
      write_bytes(lib / f, "data");
    Index index;
    index.items["places/paris.jpg"] = Labels{"place", {"france"}};
    index.items["edited/pic.png"] = Labels{"Logo", {"hand"}};  // not a kind: guessed
    ASSERT_TRUE(save_index(lib.path(), index));
  }

  // Lists the library with a probe that notes each file it is asked about and knows no durations,
  // so sounds are guessed without a length.
  std::vector<LibraryAsset> list() {
    return list_assets(lib.path(), [this](const fs::path& p) -> std::optional<double> {
      ++probed[fs::relative(p, lib.path()).string()];
      return std::nullopt;
    });
  }

  ScratchDir lib;
  // Calls of the probe by relative path. Each call of `list` adds to it, so a test that checks
  // counts should list once.
  std::map<std::string, int> probed;
};

// Names sort by bytes, so capitals come before small letters. A folder's files appear at the
// folder's own place: a/b/c/f.png precedes a.png because the name a is shorter than a.png and
// equal up to there.
TEST_F(AssetListing, WalksDepthFirstInByteOrder) {
  std::vector<std::string> keys;
  for (const LibraryAsset& a : list()) keys.push_back(fs::relative(a.path, lib.path()).string());
  EXPECT_EQ(keys, (std::vector<std::string>{"B.png", "Brands/kit/logo.png", "Brands/kit/sub/x.jpg",
                                            "Brands/logo.png", "a/b/c/f.png", "a.png",
                                            "edited/pic.png", "places/paris.jpg", "song.mp3"}));
}

// The brand is the name of the folder directly under Brands and holds for its subfolders too. A
// file lying in Brands itself has none, and a file in the root has an empty folder text.
TEST_F(AssetListing, FilesCarryFolderBrandKindAndTags) {
  std::map<std::string, LibraryAsset> by_key;
  for (LibraryAsset& a : list()) by_key[fs::relative(a.path, lib.path()).string()] = a;

  const LibraryAsset& kit_logo = by_key.at("Brands/kit/logo.png");
  EXPECT_EQ(kit_logo.folder, "Brands/kit");
  EXPECT_EQ(kit_logo.brand, "kit");
  EXPECT_EQ(kit_logo.kind, "logo");
  EXPECT_FALSE(kit_logo.labelled);
  EXPECT_EQ(by_key.at("Brands/kit/sub/x.jpg").brand, "kit");
  EXPECT_EQ(by_key.at("Brands/logo.png").folder, "Brands");
  EXPECT_EQ(by_key.at("Brands/logo.png").brand, std::nullopt);
  EXPECT_EQ(by_key.at("a.png").folder, "");

  const LibraryAsset& paris = by_key.at("places/paris.jpg");
  EXPECT_EQ(paris.kind, "place");
  EXPECT_TRUE(paris.labelled);
  EXPECT_EQ(paris.tags, std::vector<std::string>{"france"});

  // The stored category has a capital and so is no known kind. The kind is guessed and the file
  // counts as unlabelled, but its tags are kept.
  const LibraryAsset& edited = by_key.at("edited/pic.png");
  EXPECT_EQ(edited.kind, "other");
  EXPECT_FALSE(edited.labelled);
  EXPECT_EQ(edited.tags, std::vector<std::string>{"hand"});

  EXPECT_EQ(by_key.at("song.mp3").media_class, MediaClass::audio);
  // The name says nothing and the probe gave no length, which leaves music.
  EXPECT_EQ(by_key.at("song.mp3").kind, "music");
}

// A valid category makes a guess needless, so of the nine listed files paris.jpg is never probed:
// 9 - 1 = 8.
TEST_F(AssetListing, ProbeAskedOnceForEachGuessedFileOnly) {
  list();
  EXPECT_EQ(probed.count("places/paris.jpg"), 0u);
  EXPECT_EQ(probed.at("song.mp3"), 1);
  EXPECT_EQ(probed.at("edited/pic.png"), 1);  // guessed, whatever its class
  EXPECT_EQ(probed.size(), 8u);
}

// Brands is left out but the folders in it are shown. a/b/c is the third level and the last one
// listed, so a/b/c/d is missing, as is the hidden .cache.
TEST_F(AssetListing, FoldersDownToThreeLevelsWithoutBrandsItself) {
  EXPECT_EQ(list_folders(lib.path()),
            (std::vector<std::string>{"Brands/kit", "Brands/kit/sub", "a", "a/b", "a/b/c", "edited",
                                      "places"}));
}

// A root that doesn't exist gives empty lists, not an error.
TEST(AssetListingBroken, MissingRootListsNothing) {
  EXPECT_TRUE(list_assets("/nonexistent/library", nullptr).empty());
  EXPECT_TRUE(list_folders("/nonexistent/library").empty());
}

}  // namespace qm_assets_listing_test
