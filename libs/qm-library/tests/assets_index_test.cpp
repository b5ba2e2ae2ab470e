/*
 * Tests the asset library's index, the `.quillmont-library.json` file in the library's root. They
 * go from the pure parts (relative keys, folder names, tag normal form, the written text) to the
 * calls that read, change and save the file. An index may be read, absent or unreadable, and much
 * of the code checks that an unreadable one is kept under another name before a new one takes its
 * place. Two tests fork a child process: one to save without write permission, one to be killed in
 * the middle of saving.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "qm/core/rec/api.hpp"
#include "qm/library/assets/index.hpp"
#include "qm/library/assets/keys.hpp"
#include "qm/library/assets/listing.hpp"
#include "qm/library/assets/relabel.hpp"
#include "qm/library/assets/tags.hpp"
#include "support/scratch.hpp"

namespace qm_assets_index_test {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;
using namespace qm_library::assets;
using qm_library_test::read_bytes;
using qm_library_test::ScratchDir;
using qm_library_test::write_bytes;

// The roots and paths here are plain text and need not exist. Trailing and doubled slashes and `.`
// vanish, and the root itself has the empty key.
TEST(AssetKeys, RelativeKeyIsLexical) {
  struct Case {
    const char* root;
    const char* path;
    std::expected<std::string, std::string> want;
  };
  // Paths are compared by whole parts, so `/library/x` is not inside `/lib` although the text
  // begins the same. A path that starts in the root but climbs out through `..` gets its own
  // message. The byte FF is not UTF-8 and becomes U+FFFD, written EF BF BD, so a key is valid
  // text.
  const Case cases[] = {
      {"/lib", "/lib/a.png", "a.png"},
      {"/lib", "/lib/Brands/kit/logo.png", "Brands/kit/logo.png"},
      {"/lib/", "/lib//x/./y.png", "x/y.png"},
      {"/lib", "/lib", ""},
      {"lib", "lib/a.png", "a.png"},
      {"/lib", "/lib/../etc/passwd", std::unexpected("a path leaving the library")},
      {"/lib", "/lib/a/../../b", std::unexpected("a path leaving the library")},
      {"/lib", "/library/x", std::unexpected("/library/x isn't in the library")},
      {"/lib", "/other/a.png", std::unexpected("/other/a.png isn't in the library")},
      {"/lib", "/lib/bad\xff.png", "bad\xEF\xBF\xBD.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(relative_key(c.root, c.path), c.want) << c.path;
}

TEST(AssetKeys, FolderTextsNameFoldersUnderTheRoot) {
  struct Case {
    const char* text;
    std::expected<fs::path, std::string> want;
  };
  // Both slash directions separate parts and empty parts are dropped, so text with nothing but
  // slashes names the root itself. One bad part refuses the whole text, and the message repeats
  // that text as it was typed, backslash included.
  const Case cases[] = {
      {"Brands\\kit", fs::path("/lib/Brands/kit")},
      {"Brands/kit", fs::path("/lib/Brands/kit")},
      {"//a///b/", fs::path("/lib/a/b")},
      {"", fs::path("/lib")},
      {"/", fs::path("/lib")},
      {".hidden", std::unexpected(".hidden can't be a folder name")},
      {"a/../b", std::unexpected("a/../b can't be a folder name")},
      {"C:", std::unexpected("C: can't be a folder name")},
      {"a\\.git", std::unexpected("a\\.git can't be a folder name")},
  };
  for (const Case& c : cases) EXPECT_EQ(folder_path("/lib", c.text), c.want) << c.text;
}

// Missing parents are made along the way, and asking for a folder that is already there succeeds.
TEST(AssetKeys, CreateFolderMakesParentsAndRefusesTheRoot) {
  ScratchDir lib;
  const auto made = create_folder(lib.path(), "Clients/Acme/Logos");
  ASSERT_TRUE(made) << made.error().text;
  EXPECT_TRUE(fs::is_directory(lib / "Clients/Acme/Logos"));
  EXPECT_TRUE(create_folder(lib.path(), "Clients/Acme/Logos"));  // existing is fine

  // `folder_path` accepts this text as the root, so the refusal has to come from `create_folder`.
  EXPECT_EQ(create_folder(lib.path(), "/").error(), AssetError::message("name the folder"));
  EXPECT_EQ(create_folder(lib.path(), "..").error(),
            AssetError::message(".. can't be a folder name"));
  // A plain file stands where a parent folder is needed. The name itself is fine, so the error is
  // of kind io and not a message.
  write_bytes(lib / "file", "x");
  const auto blocked = create_folder(lib.path(), "file/sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, AssetError::Kind::io);
}

// The normal form is lower case, with runs of white space joined to one space and the ends
// trimmed. A text that ends up empty or longer than 40 bytes is no tag.
TEST(AssetTags, NormalForm) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  // The length counts after the joining: 20 + 1 + 20 = 41 is one too many, while 40 letters pass.
  // In the last row E2 82 is the start of a three-byte character cut short by the g, so the two
  // bytes together become one U+FFFD, and the lone FF becomes another.
  const Case cases[] = {
      {"  Big   Sky  ", "big sky"},
      {"big sky", "big sky"},
      {"BIG SKY", "big sky"},
      {"Big\tSky\n", "big sky"},
      {"Big\u00A0\u3000Sky", "big sky"},  // Unicode white space
      {"ÉTÉ", "été"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {std::string(40, 'a'), std::string(40, 'a')},
      {std::string(41, 'a'), std::nullopt},
      {std::string(20, 'A') + " " + std::string(20, 'B'), std::nullopt},  // 41 bytes once joined
      {"Ta\xE2\x82g \xFF", "ta\uFFFDg \uFFFD"},  // each broken sequence is one U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_tag(c.text), c.want) << c.text;

  // Six texts give three tags: the spellings of big sky fall together, the blank one is dropped
  // and the rest is sorted.
  const std::vector<std::string> list = {"Big Sky", " big  sky", "BIG SKY",
                                         "Zebra",   "   ",       "apple"};
  EXPECT_EQ(normalise_tags(list), (std::vector<std::string>{"apple", "big sky", "zebra"}));
}

// Compares the exact bytes: two spaces of indent, keys in sorted order though b.png was added
// first, no newline at the end. An absent category leaves out its key.
TEST(AssetIndex, FileFormatIsPrettySortedAndEndsAtTheBrace) {
  Index index;
  index.items["b.png"] = Labels{"logo", {"blue", "brand"}};
  index.items["a.png"] = Labels{std::nullopt, {"x"}};
  EXPECT_EQ(index_text(index),
            "{\n"
            "  \"items\": {\n"
            "    \"a.png\": {\n"
            "      \"tags\": [\n"
            "        \"x\"\n"
            "      ]\n"
            "    },\n"
            "    \"b.png\": {\n"
            "      \"category\": \"logo\",\n"
            "      \"tags\": [\n"
            "        \"blue\",\n"
            "        \"brand\"\n"
            "      ]\n"
            "    }\n"
            "  }\n"
            "}");
  // An empty `moved` is left out, while an empty `items` is still written.
  EXPECT_EQ(index_text(Index{}), "{\n  \"items\": {}\n}");
  index.moved["old.png"] = "new.png";
  // The searched text runs on to the final brace, which pins `moved` as the last key.
  EXPECT_NE(index_text(index).find("\"moved\": {\n    \"old.png\": \"new.png\"\n  }\n}"),
            std::string::npos);
}

// `version` and `note` are unknown keys and don't make the file unreadable. An entry without any
// keys reads as default labels.
TEST(AssetIndex, ReadingIgnoresOtherKeysAndDefaultsEverything) {
  ScratchDir lib;
  write_bytes(lib / ".quillmont-library.json",
              R"({"version": 3, "items": {"a.png": {"tags": ["t"], "note": 1}, "b.png": {}}})");
  const IndexRead read = read_index(lib.path());
  EXPECT_EQ(read.state, IndexState::read);
  EXPECT_EQ(read.index.items.at("a.png").tags, std::vector<std::string>{"t"});
  EXPECT_EQ(read.index.items.at("b.png"), Labels{});
  EXPECT_TRUE(read.index.moved.empty());

  // A library without an index is absent, not unreadable, so there is nothing to keep aside when
  // the first label is saved.
  ScratchDir empty;
  EXPECT_EQ(read_index(empty.path()).state, IndexState::absent);
}

TEST(AssetRelabel, FirstLabelCreatesTheIndex) {
  ScratchDir lib;
  write_bytes(lib / "sky.png", "png");
  const fs::path files[] = {lib / "sky.png"};
  Relabel r;
  r.category = "background";
  r.add_tags = {"  Big Sky "};
  // The result has two layers: the outer one tells whether the call worked, the inner one holds
  // the old index when it had to be set aside.
  const auto done = relabel(lib.path(), files, r);
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_FALSE(*done);  // nothing had to be kept aside
  EXPECT_EQ(read_bytes(lib / ".quillmont-library.json"),
            "{\n  \"items\": {\n    \"sky.png\": {\n      \"category\": \"background\",\n"
            "      \"tags\": [\n        \"big sky\"\n      ]\n    }\n  }\n}");
  // No temporary file stays behind.
  EXPECT_EQ(qm_library_test::names_in(lib.path()),
            (std::set<std::string>{".quillmont-library.json", "sky.png"}));
}

// Takes each request through the whole path: the index is saved, the request parsed from JSON,
// `relabel` applied and the file loaded again. An entry left with neither category nor tags is
// removed.
TEST(AssetRelabel, RequestsApplyInOrder) {
  struct Case {
    const char* name;
    Labels before;
    const char* request;  // JSON
    std::optional<Labels> after;  // none: the entry is gone
  };
  // The add-then-remove row fixes the order. From {a}, adding gives {a, both, new}, and removing
  // both and a leaves {new}; the other way round, both would survive. Tags in a request are
  // normalised for removal as well, so BOTH matches both.
  const Case cases[] = {
      {"auto without tags removes the entry",
       {"logo", {}},
       R"({"category": "auto"})",
       std::nullopt},
      {"auto keeps tags", {"logo", {"a"}}, R"({"category": "auto"})", Labels{std::nullopt, {"a"}}},
      {"category replaces", {"logo", {"a"}}, R"({"category": "place"})", Labels{"place", {"a"}}},
      {"tags replace",
       {"logo", {"a", "b"}},
       R"({"tags": ["C", "c", " d "]})",
       Labels{"logo", {"c", "d"}}},
      {"add then remove",
       {std::nullopt, {"a"}},
       R"({"add_tags": ["New", "both"], "remove_tags": ["BOTH", "a"]})",
       Labels{std::nullopt, {"new"}}},
      {"empty request keeps", {"icon", {"z"}}, "{}", Labels{"icon", {"z"}}},
      {"tags null is absent", {"icon", {"z"}}, R"({"tags": null})", Labels{"icon", {"z"}}},
      {"removing every tag", {std::nullopt, {"a"}}, R"({"remove_tags": ["a"]})", std::nullopt},
  };
  for (const Case& c : cases) {
    ScratchDir lib;
    Index index;
    index.items["f.png"] = c.before;
    // A second entry that no request names, to show that the rest of the index comes through
    // untouched.
    index.items["other.png"] = Labels{"music", {}};
    ASSERT_TRUE(save_index(lib.path(), index));
    const auto request = rec::from_text<Relabel>(c.request);
    ASSERT_TRUE(request) << c.name << ": " << request.error().message;
    // This file is never written to disk: `relabel` works from the path alone.
    const fs::path files[] = {lib / "f.png"};
    ASSERT_TRUE(relabel(lib.path(), files, *request)) << c.name;
    const Index after = load_index(lib.path());
    if (c.after)
      EXPECT_EQ(after.items.at("f.png"), *c.after) << c.name;
    else
      EXPECT_FALSE(after.items.contains("f.png")) << c.name;
    EXPECT_EQ(after.items.at("other.png"), (Labels{"music", {}})) << c.name;
  }
}

// Covers refusals by category and by path, then checks that none of them left an index behind.
TEST(AssetRelabel, RefusalsWriteNothing) {
  ScratchDir lib;
  const fs::path inside[] = {lib / "a.png"};
  Relabel bad;
  // Categories are compared exactly, unlike tags, which are brought to lower case.
  bad.category = "Logo";
  EXPECT_EQ(relabel(lib.path(), inside, bad).error(),
            AssetError::message("unknown category Logo; one of logo, product, people, place, "
                                "background, icon, screenshot, broll, music, sfx, other"));

  Relabel ok;
  ok.add_tags = {"x"};
  // The good path comes first and the bad one second. The call must still refuse as a whole,
  // without saving a label for a.png.
  const fs::path outside[] = {lib / "a.png", "/elsewhere/b.png"};
  EXPECT_EQ(relabel(lib.path(), outside, ok).error(),
            AssetError::message("/elsewhere/b.png isn't in the library"));
  // This begins with the library's root and then climbs out, so it gets the message about leaving,
  // not the one about a path elsewhere.
  const fs::path leaving[] = {lib / "../b.png"};
  EXPECT_EQ(relabel(lib.path(), leaving, ok).error(),
            AssetError::message("a path leaving the library"));
  EXPECT_FALSE(fs::exists(lib / ".quillmont-library.json"));

  // A repeated key fails to parse, so neither of the two lists is picked silently.
  const auto repeated = rec::from_text<Relabel>(R"({"tags": [], "tags": ["a"]})");
  EXPECT_FALSE(repeated);
}

TEST(AssetForget, WritesOnlyWhenAnEntryGoes) {
  ScratchDir lib;
  Index index;
  index.items["a.png"] = Labels{"logo", {}};
  index.moved["x.png"] = "a.png";
  ASSERT_TRUE(save_index(lib.path(), index));
  const auto before = fs::last_write_time(lib / ".quillmont-library.json");
  // Neither path has an entry. The one outside the library is passed over by `forget`, where
  // `relabel` would refuse it.
  const fs::path unknown[] = {lib / "b.png", "/not/inside.png"};
  ASSERT_TRUE(forget(lib.path(), unknown));
  // An unchanged write time shows that the file wasn't saved again with the same content.
  EXPECT_EQ(fs::last_write_time(lib / ".quillmont-library.json"), before);

  const fs::path known[] = {lib / "a.png"};
  ASSERT_TRUE(forget(lib.path(), known));
  const Index after = load_index(lib.path());
  EXPECT_TRUE(after.items.empty());
  // Forgetting a file drops its labels only. The record that x.png became a.png stays.
  EXPECT_EQ(after.moved, index.moved);
}

// An index that doesn't read is never replaced in place: its bytes are kept under another
// name, the caller hears about it, and the new index holds only the new labels.
TEST(AssetIndexUnreadable, KeptAsideAndReportedBeforeANewIndex) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Unreadable covers more than broken syntax: the nested arrays, the list under `items` and the
  // bare number are all well-formed JSON, yet none is an index.
  const Case cases[] = {
      {"empty", ""},
      {"truncated", R"({"items": {"a.png": {"category": "lo)"},
      {"trailing garbage", R"({"items": {}} x)"},
      {"invalid UTF-8", "{\"items\": {\"a\xff.png\": {}}}"},
      {"deep nesting", std::string(200, '[') + std::string(200, ']')},
      {"wrong type", R"({"items": []})"},
      {"repeated key", R"({"items": {}, "items": {}})"},
      {"not an object", "42"},
  };
  for (const Case& c : cases) {
    ScratchDir lib;
    write_bytes(lib / ".quillmont-library.json", c.bytes);
    EXPECT_EQ(read_index(lib.path()).state, IndexState::unreadable) << c.name;

    // Listing reads it as empty and leaves it alone.
    write_bytes(lib / "a.png", "png");
    // The asset is still listed, without labels, and the index file itself doesn't count as one.
    ASSERT_EQ(list_assets(lib.path(), nullptr).size(), 1u) << c.name;
    EXPECT_EQ(read_bytes(lib / ".quillmont-library.json"), c.bytes) << c.name;

    const fs::path files[] = {lib / "a.png"};
    Relabel r;
    r.category = "logo";
    const auto done = relabel(lib.path(), files, r);
    ASSERT_TRUE(done) << c.name << ": " << done.error().text;
    // The inner value must be set here: it tells the caller where the old bytes went and why they
    // didn't read.
    ASSERT_TRUE(done->has_value()) << c.name;
    const KeptIndex& kept = **done;
    EXPECT_EQ(kept.kept_as, lib / ".quillmont-library.json.unreadable") << c.name;
    EXPECT_EQ(read_bytes(kept.kept_as), c.bytes) << c.name;
    EXPECT_FALSE(kept.problem.empty()) << c.name;
    EXPECT_NE(kept.notice().find(".quillmont-library.json.unreadable"), std::string::npos);
    // Compares the whole index. Nothing is carried over from the old bytes, even where a part of
    // them could be made out.
    Index want;
    want.items["a.png"] = Labels{"logo", {}};
    EXPECT_EQ(load_index(lib.path()), want) << c.name;
  }
}

// Breaks the index twice in the same library. The second copy gets a number after its name, so the
// first one isn't overwritten.
TEST(AssetIndexUnreadable, AnEarlierKeptFileStays) {
  ScratchDir lib;
  const fs::path files[] = {lib / "a.png"};
  Relabel r;
  r.add_tags = {"t"};
  write_bytes(lib / ".quillmont-library.json", "first {");
  ASSERT_TRUE(relabel(lib.path(), files, r));
  write_bytes(lib / ".quillmont-library.json", "second {");
  const auto done = relabel(lib.path(), files, r);
  // Checks both layers, since the lines below look inside the inner one.
  ASSERT_TRUE(done && *done);
  EXPECT_EQ((*done)->kept_as, lib / ".quillmont-library.json.unreadable 2");
  EXPECT_EQ(read_bytes(lib / ".quillmont-library.json.unreadable"), "first {");
  EXPECT_EQ(read_bytes(lib / ".quillmont-library.json.unreadable 2"), "second {");
}

// An unreadable index counts as empty, so a.png has no entry to drop. With nothing to write there
// is no need to move the file aside, and the inner value stays empty.
TEST(AssetIndexUnreadable, ForgetWithNothingToDropLeavesItAlone) {
  ScratchDir lib;
  write_bytes(lib / ".quillmont-library.json", "{oops");
  const fs::path files[] = {lib / "a.png"};
  const auto done = forget(lib.path(), files);
  ASSERT_TRUE(done);
  EXPECT_FALSE(*done);
  EXPECT_EQ(read_bytes(lib / ".quillmont-library.json"), "{oops");
}

// The library folder is read-only to the writer, so the bad file can't be moved aside: the
// call fails and the file stays as it was. Root writes anywhere, so a child gives up root first.
TEST(AssetIndexUnreadable, NotWrittenWhenItCannotBeKeptAside) {
  ScratchDir lib;
  write_bytes(lib / ".quillmont-library.json", "{oops");
  ::chmod(lib.path().c_str(), 0555);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through `_exit` on each path, so it runs no destructors or exit handlers of
  // the parent and never goes on to the other tests.
  if (child == 0) {
    // The group has to change first: once the user id is given up, the process may no longer
    // change its group. Exit code 3 tells a failed switch from a wrong result, which is 1.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const fs::path files[] = {lib / "a.png"};
    Relabel r;
    r.add_tags = {"t"};
    const auto done = relabel(lib.path(), files, r);
    ::_exit(!done && done.error().kind == AssetError::Kind::io ? 0 : 1);
  }
  // The child must have ended before the folder becomes writable again, or its save could succeed.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(lib.path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  // The child exits with 0 only if `relabel` failed with an error of kind io.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(lib / ".quillmont-library.json"), "{oops");
  // No half-made copy or temporary file may be left beside the index.
  EXPECT_EQ(qm_library_test::names_in(lib.path()),
            std::set<std::string>{".quillmont-library.json"});
}

TEST(AssetIndex, SaveRefusesTextThatIsNotUtf8) {
  ScratchDir lib;
  Index index;
  // The tag is put straight into the index, past `normalise_tag`, which would have replaced the
  // bad byte. The save has to catch it itself, before any file appears.
  index.items["a.png"] = Labels{std::nullopt, {"bad\xff"}};
  const auto saved = save_index(lib.path(), index);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, AssetError::Kind::message);
  EXPECT_FALSE(fs::exists(lib / ".quillmont-library.json"));
}

// A writer killed at any moment leaves an index that reads as the old or the new one.
TEST(AssetIndex, KilledSavesNeverLeaveATornIndex) {
  ScratchDir lib;
  // Makes an index of 2000 entries whose tags name the generation. The number of entries is the
  // same in each generation, so the check below holds for the old index and the new one alike.
  auto big = [](int generation) {
    Index index;
    for (int i = 0; i < 2000; ++i)
      index.items["file-" + std::to_string(i) + ".png"] =
          Labels{"logo", {"gen " + std::to_string(generation)}};
    return index;
  };
  // A good index is in place before the first kill, so absent is never a valid outcome.
  ASSERT_TRUE(save_index(lib.path(), big(0)));
  // The fixed seed gives the same sequence of delays on each run, though where a kill lands still
  // depends on the machine.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves without end; only the kill stops this loop.
      for (int g = 1;; ++g) (void)save_index(lib.path(), big(g));
    }
    // Waits 200 to 5199 µs, so that the kills land at different points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 5000));
    ::kill(child, SIGKILL);
    // Returns only when the child is gone, so nothing writes while the index is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    const IndexRead read = read_index(lib.path());
    ASSERT_EQ(read.state, IndexState::read) << "round " << round << ": " << read.problem;
    ASSERT_EQ(read.index.items.size(), 2000u);
  }
  // Leftover temporary files are hidden from the listing and ignored by readers.
  write_bytes(lib / "shown.png", "png");
  // Exactly one: the 2000 names exist only in the index, and the listing goes by the files on
  // disk.
  EXPECT_EQ(list_assets(lib.path(), nullptr).size(), 1u);
}

}  // namespace qm_assets_index_test
