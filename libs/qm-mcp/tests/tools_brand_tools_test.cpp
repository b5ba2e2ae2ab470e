// The brand kits folder and the two tools that bring a kit's LUT and character into the open
// project: finding the project's kit, choosing the entry, the saved-project rule, the commands
// each builds and its undo step, and the code-layer cache the character goes through.
#include <fstream>
#include <regex>

#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/brand/brand_tools.hpp"
#include "tools_support.hpp"

namespace tools_brand_tools_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::brand::Brand;
using qm_core::model::brand::KitCharacter;
using qm_core::model::brand::KitLut;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// The parent folders are made first because an ofstream creates a file but not the folders above
// it. Binary mode keeps the bytes as given, and the temporary stream is closed at the end of the
// statement, so the file is complete when this returns. An existing file is replaced.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A size of 2 needs 2 × 2 × 2 = 8 rows. Red is the innermost loop because a .cube file lists its
// entries with red changing fastest: "0 0 0", "1 0 0", "0 1 0" and so on to "1 1 1". Each row
// equals its own grid position, so the LUT leaves colours as they are.
std::string identity_cube() {
  std::string s = "LUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        s += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
  return s;
}

class BrandTools : public ::testing::Test {
 protected:
  // The variable is unset so that a kits folder named in the shell running the tests can't take
  // the place of the one under library_folder, which host() sets.
  BrandTools() : env_({"QM_BRAND_KITS_DIR"}) {
    ::unsetenv("QM_BRAND_KITS_DIR");
    write(dir_.path() / "a.cube", identity_cube());
    write(dir_.path() / "b.cube", identity_cube());
    write(dir_.path() / "Mascot.riv", "RIVE");
    Brand kit;
    kit.name = "Acme";
    // Both LUTs have the same content and differ in name, file and last flag. B has that flag set
    // and is the one brand_lut_apply picks when no name is given, although A comes first, so
    // taking the first entry would fail the test.
    kit.luts = {KitLut{"A", (dir_.path() / "a.cube").string(), 2, 0, false, false},
                KitLut{"B", (dir_.path() / "b.cube").string(), 2, 0, false, true}};
    kit.characters = {
        KitCharacter{"Mascot", (dir_.path() / "Mascot.riv").string(), 1, 0, 4, false}};
    save_kit("acme", kit);
  }

  // This has to agree with host(): it passes the library folder, and the kits are looked for in
  // Brands below it.
  fs::path kits() const { return dir_.path() / "library" / "Brands"; }
  // The folder name is given apart from the kit's name, so a test can tell a lookup by name from
  // one by folder. Saving to the same folder again replaces its brand.json.
  void save_kit(const std::string& folder, const Brand& kit) const {
    write(kits() / folder / "brand.json", qm_core::rec::to_text(kit, qm_core::rec::Style::pretty));
  }

  // A host over a project branded `brand` (none: no brand), saved in a package when asked.
  std::unique_ptr<qm_mcp::MemoryHost> host(std::optional<std::string> brand, bool saved = true) {
    // The project starts with this single clip, which the tests reach as timeline.clips[0]. A clip
    // added by a tool comes after it.
    Project p = tools_support::project_with({tools_support::clip_at(0, 4'000'000)});
    if (brand) {
      p.presentation.brand.emplace();
      p.presentation.brand->name = *brand;
    }
    auto h = std::make_unique<qm_mcp::MemoryHost>(p);
    h->options().library_folder = dir_.path() / "library";
    // Only the path is set; the fixture doesn't create the package. With saved as false no path is
    // set, which is how a test gets an unsaved project.
    if (saved) h->options().project_path = dir_.path() / "Film.qmproj";
    return h;
  }

  // The project is copied inside the callback, so a test can hold a state and compare it with a
  // later one after more edits. The callback has to return an answer, hence the null that is
  // ignored. If the callback didn't run, value() would throw instead of handing back an empty
  // project.
  static Project project_of(qm_mcp::ToolHost& host) {
    std::optional<Project> copy;
    (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }

  // Members are built in the order of declaration and before the constructor's body, so the folder
  // exists when the body writes the LUTs, the character and the kit into it.
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

TEST_F(BrandTools, KitsAreReadSortedAndFoundByName) {
  // The folders are called kit-beta, kit-Alpha and kit-alpha2, so the names expected below can
  // only come from the records and not from the folders.
  for (const char* name : {"beta", "Alpha", "alpha2"}) {
    Brand kit;
    kit.name = name;
    save_kit(std::string("kit-") + name, kit);
  }
  // One folder holds a record cut off in the middle and the next holds no brand.json at all.
  // Neither may appear in the list or stop the other kits from being read.
  write(kits() / "broken" / "brand.json", "{\"name\": ");
  write(kits() / "empty" / "notes.txt", "not a kit");
  Brand umlaut;
  umlaut.name = "Ärzte";
  save_kit("umlaut", umlaut);

  const auto all = qm_mcp::brand_kits::list_kits(kits());
  std::vector<std::string> names;
  for (const Brand& k : all) names.push_back(k.name);
  // Acme comes from the fixture. Ärzte is last because its first UTF-8 byte, 0xC3, is above every
  // ASCII letter; it isn't sorted next to the A names.
  EXPECT_EQ(names, (std::vector<std::string>{"Acme", "Alpha", "alpha2", "beta", "Ärzte"}));
  // A folder that doesn't exist gives an empty list and no exception, so a library without kits
  // needs no special handling by the caller.
  EXPECT_TRUE(qm_mcp::brand_kits::list_kits(dir_.path() / "nowhere").empty());

  using qm_mcp::brand_kits::find_brand_kit;
  EXPECT_EQ(find_brand_kit(all, "ACME")->name, "Acme");
  // The name is compared as given: a leading space isn't trimmed, so it doesn't match.
  EXPECT_EQ(find_brand_kit(all, " Acme"), nullptr);
  EXPECT_EQ(find_brand_kit(all, "ärzte"), nullptr);  // only ASCII letters fold
  // This matches because Ä is already the same bytes on both sides and the remaining letters,
  // RZTE, are ASCII and fold to rzte.
  EXPECT_EQ(find_brand_kit(all, "ÄRZTE")->name, "Ärzte");

  // The kit is returned with its own spelling, not the one the project holds. The two failures
  // after it stay distinct: a project without a brand is told to set one, while a brand the
  // library lacks is named as the project writes it.
  EXPECT_EQ(qm_mcp::brand_kits::project_kit(*host("ACME")).value().name, "Acme");
  EXPECT_EQ(qm_mcp::brand_kits::project_kit(*host(std::nullopt)).error(),
            "this project has no brand kit: apply one with project_set_brand first");
  EXPECT_EQ(qm_mcp::brand_kits::project_kit(*host("Globex")).error(),
            "the brand kit Globex isn't in this library");
}

TEST_F(BrandTools, KitsReadInTheListingsOrderAndTheColoursANewKitNeeds) {
  for (const char* name : {"Beta", "Alpha"}) {
    Brand kit;
    kit.name = name;
    save_kit(std::string("kit-") + name, kit);
  }
  write(kits() / "broken" / "brand.json", "{\"name\": ");
  // Maps folder names to kit names. The broken folder is deliberately left out, so the expected
  // list skips it just as the reader must.
  const std::map<std::string, std::string> named{
      {"acme", "Acme"}, {"kit-Beta", "Beta"}, {"kit-Alpha", "Alpha"}};
  std::vector<std::string> listed, read;
  // The order of a directory walk is unspecified, so the expected order is taken from a walk of
  // the same unchanged folder and not written down as a fixed list.
  for (const auto& entry : std::filesystem::directory_iterator(kits()))
    if (auto it = named.find(entry.path().filename().string()); it != named.end())
      listed.push_back(it->second);
  // read_kits takes the iterator itself and keeps its order. Callers that need the kits by name
  // get the sorting from list_kits.
  for (const Brand& k : qm_mcp::brand_kits::read_kits(std::filesystem::directory_iterator(kits())))
    read.push_back(k.name);
  EXPECT_EQ(read, listed) << "unsorted, the broken kit skipped";

  struct Case {
    json record;
    std::optional<std::string> refusal;
  };
  // The check looks for the keys, not at their values. In the first case text is null and still
  // counts as given, so only accent and background are named; in the second, plain numbers pass.
  // An array has none of the keys, so all four are listed, in a fixed order.
  const Case cases[] = {
      {json{{"primary", "#112233"}, {"text", nullptr}}, "a new kit needs accent, background"},
      {json{{"primary", 1}, {"accent", 2}, {"background", 3}, {"text", 4}}, std::nullopt},
      {json::array(), "a new kit needs primary, accent, background, text"},
  };
  for (const Case& c : cases) {
    const auto checked = qm_mcp::brand_kits::check_colours(c.record);
    if (c.refusal) {
      EXPECT_EQ(checked.error(), *c.refusal) << c.record.dump();
    } else {
      EXPECT_TRUE(checked.has_value()) << c.record.dump();
    }
  }
}

TEST_F(BrandTools, LutApplyChoosesTheLutAndGradesClipsOrAddsALayer) {
  // One host serves all the cases, so their edits pile up: the first grades the clip with B and
  // the second changes the same clip to A. The brand is written acme here while the refusal below
  // says Acme, because the message uses the kit's spelling.
  const auto h = host("acme");
  const std::string clip = project_of(*h).timeline.clips[0].id.to_string();
  struct Case {
    const char* what;
    json args;
    std::string lut;  // the LUT's name in the project, or the refusal
    bool error = false;
    std::string undo = {};
    float intensity = 100;
  };
  // The cases cover both ways to apply a LUT. Given clip ids, the tool grades those clips; with
  // clip_ids absent or null it adds a colour layer. The number 40 is accepted as an intensity but
  // the string "40" is refused, not converted.
  const Case cases[] = {
      {"no name: the default", {{"clip_ids", {clip}}}, "B", false, "Change LUT"},
      {"a name in another case", {{"name", "a"}, {"clip_ids", {clip}}}, "A", false, "Change LUT"},
      {"a name that isn't there", {{"name", "C"}}, "the Acme kit has no such LUT", true},
      {"no clips: a colour layer", {{"name", "A"}}, "A", false, "Add color layer"},
      {"null clips: a colour layer",
       {{"clip_ids", nullptr}, {"intensity", 40}},
       "B",
       false,
       "Add color layer",
       40},
      {"an intensity that isn't a number",
       {{"clip_ids", {clip}}, {"intensity", "40"}},
       "brand_lut_apply: intensity: invalid type: string \"40\", expected a number",
       true},
      {"clips that aren't clip ids", {{"clip_ids", "all"}}, "", true},
  };
  for (const Case& c : cases) {
    const json out = qm_mcp::dispatch::call_tool(*h, "brand_lut_apply", c.args);
    ASSERT_EQ(is_error(out), c.error) << c.what << ": " << first_text(out);
    if (c.error) {
      // An empty text in an error case means that only the refusal is checked and not its wording,
      // as with clip_ids given as "all".
      if (!c.lut.empty()) {
        EXPECT_EQ(first_text(out), c.lut) << c.what;
      }
      continue;
    }
    const json result = first_json(out);
    EXPECT_EQ(result.at("undo"), c.undo) << c.what;
    const Project p = project_of(*h);
    // The undo label tells which path the tool took. A graded clip stays at index 0, while a new
    // layer is appended, so it is the last clip even after earlier cases have added theirs.
    const auto& graded = c.undo == "Change LUT" ? p.timeline.clips[0]
                                                : p.timeline.clips.back();  // the new colour layer
    // This has to stop the test, because the checks after it dereference both optionals.
    ASSERT_TRUE(graded.grade && graded.grade->lut) << c.what;
    EXPECT_EQ(graded.grade->lut->name, c.lut) << c.what;
    EXPECT_EQ(graded.grade->lut->intensity, c.intensity) << c.what;
    // The LUT now lives in the package, so the project opens without the kit.
    EXPECT_TRUE(fs::exists(dir_.path() / "Film.qmproj" / graded.grade->lut->path)) << c.what;
  }
}

TEST_F(BrandTools, LutApplyNeedsASavedProjectAndCharacterAddDoesNot) {
  // The cache folder is set through a free function and not through the host, so each test that
  // adds a character points it at its own temporary folder before the call.
  qm_engine::code::set_code_cache_dir(dir_.path() / "cache");
  const auto unsaved = host("Acme", false);
  const Project before = project_of(*unsaved);
  const json refused = qm_mcp::dispatch::call_tool(*unsaved, "brand_lut_apply", json::object());
  ASSERT_TRUE(is_error(refused));
  EXPECT_EQ(first_text(refused), "open a saved project first, so the LUT can go with it");
  // The refusal must come before any edit, so the whole project is compared and not just its
  // clips.
  EXPECT_EQ(project_of(*unsaved), before);
  // The character tool makes its edit on an unsaved project all the same.
  const json added = qm_mcp::dispatch::call_tool(*unsaved, "brand_character_add", json::object());
  ASSERT_FALSE(is_error(added)) << first_text(added);
  EXPECT_EQ(first_json(added).at("undo"), "Add code layer");
  // This host is saved, as host() does by default, so the missing brand is the only reason left to
  // refuse.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(*host(std::nullopt), "brand_lut_apply",
                                                   json::object())),
            "this project has no brand kit: apply one with project_set_brand first");
}

TEST_F(BrandTools, CharacterAddPlaysTheCachedCopyFromItsStart) {
  // Only a whole number that isn't negative is used as the start. A negative number, a fraction
  // and a number in a string all fall back to 0 without an error, so 2.5 gives 0 and not 2.
  const std::pair<json, std::int64_t> starts[] = {{json::object(), 0},
                                                  {{{"start", -5}}, 0},
                                                  {{{"start", 2.5}}, 0},
                                                  {{{"start", "7"}}, 0},
                                                  {{{"start", 3'000'000}}, 3'000'000}};
  for (const auto& [args, start] : starts)
    EXPECT_EQ(qm_mcp::brand_kits::character_command(args, "file:///c/x.riv"),
              (json{{"command", "clip_add_code"},
                    {"args",
                     {{"preset", "rive-player"},
                      {"vars", {{"file", "file:///c/x.riv"}}},
                      {"start", start}}}}))
        << args.dump();

  qm_engine::code::set_code_cache_dir(dir_.path() / "cache");
  qm_engine::code::set_code_gallery_dir(dir_.path() / "gallery");
  const auto h = host("Acme");
  const Project before = project_of(*h);
  // Each call adds a character player of the cached copy; the file is copied once.
  const std::pair<json, std::int64_t> calls[] = {{json::object(), 0},
                                                 {{{"start", 2'000'000}}, 2'000'000}};
  for (const auto& [args, start] : calls) {
    const json out = qm_mcp::dispatch::call_tool(*h, "brand_character_add", args);
    ASSERT_FALSE(is_error(out)) << first_text(out);
    const json result = first_json(out);
    EXPECT_EQ(result.at("undo"), "Add code layer");
    ASSERT_EQ(result.at("added_clip_ids").size(), 1u);
  }
  const Project after = project_of(*h);
  // Both calls must leave a clip of their own: reusing the cached file must not merge the two
  // players into one.
  ASSERT_EQ(after.timeline.clips.size(), before.timeline.clips.size() + 2);
  std::vector<fs::path> cached;
  // The copies go into a pictures folder below the cache folder, whatever kind of file they are.
  for (const auto& e : fs::directory_iterator(dir_.path() / "cache" / "pictures"))
    cached.push_back(e.path());
  ASSERT_EQ(cached.size(), 1u);  // one copy for one unchanged file
  // New clips are appended in call order, so clip i after the original ones belongs to calls[i].
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& clip = after.timeline.clips[before.timeline.clips.size() + i];
    ASSERT_TRUE(clip.content);
    const auto* code = std::get_if<qm_core::model::clip::CodeContent>(&*clip.content);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->preset, "rive-player");
    EXPECT_EQ(clip.start.us, calls[i].second);
    EXPECT_EQ(code->vars.at("file"), "file://" + cached[0].string());
  }
  // The stored name drops Mascot altogether and keeps only the extension, after 16 lower-case hex
  // digits.
  EXPECT_TRUE(std::regex_match(cached[0].filename().string(), std::regex("[0-9a-f]{16}\\.riv")));
  // The same file name must also exist in the gallery folder, which is why that folder was set
  // before the calls.
  EXPECT_TRUE(fs::exists(dir_.path() / "gallery" / cached[0].filename()));
  // Storing the unchanged file directly gives the address the tool used, so the name depends on
  // the source file and not on who asked. A source that doesn't exist gives no value.
  const auto stored = qm_engine::code::store_code_picture(dir_.path() / "Mascot.riv");
  EXPECT_EQ(stored.value(), "file://" + cached[0].string());
  EXPECT_FALSE(qm_engine::code::store_code_picture(dir_.path() / "gone.riv").has_value());
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(*host("Acme"), "brand_character_add",
                                                   {{"name", "Robot"}})),
            "the Acme kit has no such character");
}

TEST_F(BrandTools, CodePictureNames) {
  using qm_engine::code::code_picture_name;
  // The extension is lowered, so PNG becomes png; the next check shows that a path without an
  // extension gets jpg.
  EXPECT_TRUE(std::regex_match(code_picture_name("/srv/pics/Photo.PNG", 10, 5),
                               std::regex("[0-9a-f]{16}\\.png")));
  EXPECT_TRUE(std::regex_match(code_picture_name("/srv/pics/photo", 10, 5),
                               std::regex("[0-9a-f]{16}\\.jpg")));
  // FNV-1a 64 of "/a|1|2", by hand from the offset basis and prime.
  std::uint64_t h = 0xcbf29ce484222325ull;
  // FNV-1a applies the exclusive or before the multiplication; swapping them gives a different
  // hash. The product wraps modulo 2^64, which unsigned arithmetic guarantees, and the bytes are
  // taken as unsigned so that one above 127 wouldn't be sign-extended.
  for (const unsigned char c : std::string("/a|1|2")) h = (h ^ c) * 0x100000001b3ull;
  char expected[32];
  // The hash is padded to 16 digits so that a small value keeps the length. With ".jpg" and the
  // ending zero that makes 21 bytes, which fits the buffer of 32.
  std::snprintf(expected, sizeof expected, "%016llx.jpg", static_cast<unsigned long long>(h));
  EXPECT_EQ(code_picture_name("/a", 1, 2), expected);
  // A changed file gets a new name.
  EXPECT_NE(code_picture_name("/a", 1, 2), code_picture_name("/a", 1, 3));
}

}  // namespace tools_brand_tools_test
