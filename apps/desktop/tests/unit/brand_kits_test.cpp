// Brand kits in the asset library as the page drives them: saved, renamed, listed with their
// projects and missing files, shared as one file and unpacked again, and applied to a project.
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/brand.hpp"
#include "qm/core/rec/api.hpp"
#include "support/child.hpp"
#include "support/files.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::brand::Brand;
using qm_desktop::testing::read_file;
using qm_desktop::testing::write_file;
using testing::TestApp;

// Red varies fastest, then green, then blue, which is the row order a .cube file uses. Size 2
// gives eight rows of 0 and 1, and size 3 gives 27 rows stepping through 0, 0.5 and 1. The size
// must be at least 2, because size 1 would divide zero by zero and print NaN.
std::string cube_text(int size) {
  std::string text = "LUT_3D_SIZE " + std::to_string(size) + "\n";
  for (int b = 0; b < size; ++b)
    for (int g = 0; g < size; ++g)
      for (int r = 0; r < size; ++r)
        text += std::to_string(r / double(size - 1)) + " " + std::to_string(g / double(size - 1)) +
                " " + std::to_string(b / double(size - 1)) + "\n";
  return text;
}

// Going through the record type keeps the JSON in the shape the app itself uses, so a renamed
// field breaks here at compile time. The text colour is a parameter because applying a kit is
// checked by the colour a text clip takes on.
json brand(const std::string& name, const std::string& text_colour = "#101820") {
  Brand b;
  b.name = name;
  b.primary = "#0B5FFF";
  b.accent = "#FFB000";
  b.background = "#FFFFFF";
  b.text = text_colour;
  b.heading_font = "Oswald";
  return qm_core::rec::to_tree(b);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own app and library
// folder. The setting has to be in place before the first kit is saved, since the tests look for
// kits under this folder's "Brands".
struct Kits : ::testing::Test {
  Kits() {
    library = t.base / "Library";
    t.ok("settings_set", {{"key", "library.folder"}, {"value", library.string()}});
  }
  // A null previous leaves the key out of the call altogether, which is a plain save. A name there
  // makes the call a rename of that kit, or an update when the name is unchanged.
  json save(json b, json previous = nullptr) {
    json args = {{"brand", std::move(b)}};
    if (!previous.is_null()) args["previous"] = previous;
    return t.ok("brand_kit_save", args);
  }
  // Keeps the order of the reply, so a caller can check the sorting as well as the contents.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& k : t.ok("brand_kits")) out.push_back(k["brand"]["name"]);
    return out;
  }
  TestApp t;
  fs::path library;
};

// The cases run in order against one library, so the Acme saved first is still there when a later
// case tries to rename onto its folder.
TEST_F(Kits, SavingNamesFoldersRenamesAndRefusesClashes) {
  struct Case {
    const char* what;
    std::string name;
    json previous;
    std::string code;    // refusal, or "" for saved
    std::string folder;  // the kit folder's name when saved
  };
  save(brand("Acme"));
  // The folder name is derived from the kit name: each reserved character becomes a dash, so
  // "A/B:C?" gives "A-B-C-", and a name with nothing left after its dots falls back to "Brand".
  // "Acme." comes down to the folder "Acme", which is taken, so it is refused even though Acme is
  // the kit being renamed. A previous kit that no longer exists does not stop a save.
  const std::vector<Case> cases = {
      {"two spaces", "  ", nullptr, "brand.nameMissing", ""},
      {"only dots", "...", nullptr, "", "Brand"},
      {"reserved characters", "A/B:C?", nullptr, "", "A-B-C-"},
      {"a rename onto the same folder", "Acme.", "Acme", "brand.exists", ""},
      {"a rename whose old folder is gone", "Fresh", "Gone", "", "Fresh"},
  };
  for (const auto& c : cases) {
    json args = {{"brand", brand(c.name)}};
    if (!c.previous.is_null()) args["previous"] = c.previous;
    const auto reply = t.call("brand_kit_save", args);
    if (!c.code.empty()) {
      ASSERT_FALSE(reply.ok) << c.what;
      EXPECT_EQ(reply.value["code"], c.code) << c.what;
      continue;
    }
    ASSERT_TRUE(reply.ok) << c.what << reply.value.dump();
    EXPECT_EQ(fs::path(reply.value["folder"].get<std::string>()), library / "Brands" / c.folder)
        << c.what;
    EXPECT_EQ(reply.value["projects"], 0);
    EXPECT_EQ(reply.value["shared"], false);
  }
  // The blocked rename left Acme where it was.
  EXPECT_TRUE(fs::is_regular_file(library / "Brands/Acme/brand.json"));
  // "brand.json" is two-space pretty JSON that an outside reader takes.
  const auto reread = testing::run_child(
      {"python3", "-c",
       "import json,sys; d=json.load(open(sys.argv[1])); print(d['name'], d['primary'])",
       (library / "Brands/Acme/brand.json").string()});
  EXPECT_EQ(reread.out, "Acme #0B5FFF\n");
  // A line break followed by exactly two spaces and the key shows the indentation, which the
  // Python reader would accept in any form.
  EXPECT_NE(read_file(library / "Brands/Acme/brand.json").find("\n  \"name\""), std::string::npos);
  int changed = 0;
  // The comparison adds 0 or 1. Acme, "...", "A/B:C?" and "Fresh" count, while the two refused
  // saves must not announce a change.
  for (const auto& e : t.shell.events()) changed += e.name == "brands:changed";
  EXPECT_EQ(changed, 4);  // the four saves that were made
}

TEST_F(Kits, ARenameMovesTheKitsOwnFilesAndTheListShowsUseAndMissingFiles) {
  write_file(t.base / "warm.cube", cube_text(2));
  save(brand("Old"));
  const json lut =
      t.ok("brand_kit_add_lut", {{"kit", "Old"}, {"path", (t.base / "warm.cube").string()}});
  const json again =
      t.ok("brand_kit_add_lut", {{"kit", "Old"}, {"path", (t.base / "warm.cube").string()}});
  // Adding the same file twice gives back the same path, so the kit does not collect duplicate
  // copies.
  EXPECT_EQ(lut["path"], again["path"]);
  EXPECT_EQ(lut["name"], "warm");
  EXPECT_EQ(read_file(lut["path"].get<std::string>()), read_file(t.base / "warm.cube"));
  json b = brand("New");
  // Two entries for one look: the first points at the kit's own copy, the second at the original
  // outside. The rename must rewrite the first path to the new folder and leave the second alone.
  b["luts"] = json::array({lut, lut});
  b["luts"][1]["path"] = (t.base / "warm.cube").string();  // outside the kit: left as it is
  const json renamed = save(b, "Old");
  EXPECT_FALSE(fs::exists(library / "Brands/Old"));
  const auto luts = renamed["brand"]["luts"];
  EXPECT_EQ(fs::path(luts[0]["path"].get<std::string>()).parent_path(), library / "Brands/New");
  EXPECT_EQ(luts[1]["path"], (t.base / "warm.cube").string());
  EXPECT_EQ(renamed["missing"], json::array());

  // Until now the outside file existed, so the rename reported nothing missing. Removing it makes
  // the second entry the one missing path in the later listing, while the kit's own copy still
  // counts as present.
  fs::remove(t.base / "warm.cube");
  save(brand("gamma"));
  save(brand("Alpha"));
  save(brand("beta"));
  // Two projects use New, one Alpha.
  for (const auto* kit : {"New", "New", "Alpha"}) {
    t.ok("project_new", {{"title", std::string("Uses ") + kit}});
    // The brand set here has the kit's name but none of its LUTs, so a project counts as using New
    // without holding an identical brand.
    t.ok("command_execute",
         {{"call", {{"command", "project_set_brand"}, {"args", {{"brand", brand(kit)}}}}}});
    t.ok("project_save");
  }
  const json kits = t.ok("brand_kits");
  // The order ignores case: sorting by bytes would put "New" before "beta". The indexes 0 and 3
  // used below rely on this order.
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "beta", "gamma", "New"}));
  EXPECT_EQ(kits[0]["projects"], 1);
  EXPECT_EQ(kits[3]["projects"], 2);
  EXPECT_EQ(kits[3]["missing"], json::array({(t.base / "warm.cube").string()}));

  // A kit whose brand.json doesn't read is left out of the list, yet can still be deleted.
  write_file(library / "Brands/Broken/brand.json", "{not json");
  EXPECT_EQ(names().size(), 4u);
  // The file gives no readable name, so the kit is found by its folder name.
  EXPECT_TRUE(t.ok("brand_kit_delete", {{"name", "Broken"}}).is_null());
  EXPECT_TRUE(t.ok("brand_kit_delete", {{"name", "gamma"}}).is_null());
  EXPECT_FALSE(fs::exists(library / "Brands/gamma"));
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("HOME")) / ".local/share/Trash/files"));
  const auto gone = t.call("brand_kit_delete", {{"name", "gamma"}});
  ASSERT_FALSE(gone.ok);
  EXPECT_EQ(gone.value["code"], "brand.missing");
}

TEST_F(Kits, CharactersAreCheckedBeforeTheyAreCopied) {
  save(brand("Toon"));
  // The text starts with the four letters that open a real Rive file, so a check of that prefix
  // alone would let it through.
  write_file(t.base / "not.riv", "RIVE but not really");
  const auto bad =
      t.call("brand_kit_add_character", {{"kit", "Toon"}, {"path", (t.base / "not.riv").string()}});
  ASSERT_FALSE(bad.ok);
  EXPECT_FALSE(bad.value["message"].get<std::string>().empty());
  // One byte past 128 MiB is refused by its size before anything is read (a sparse file).
  ASSERT_EQ(
      testing::run_child({"truncate", "-s", "134217729", (t.base / "big.riv").string()}).status, 0);
  const auto big =
      t.call("brand_kit_add_character", {{"kit", "Toon"}, {"path", (t.base / "big.riv").string()}});
  ASSERT_FALSE(big.ok);
  EXPECT_EQ(big.value["message"], "This character is larger than 128 MB.");
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(library / "Brands/Toon"))
    files.push_back(e.path().filename());
  // Neither refused file may leave a copy or a partial one beside the kit's JSON.
  EXPECT_EQ(files, std::vector<fs::path>{"brand.json"});
}

TEST_F(Kits, AKitFileCarriesOnlyTheKitsOwnFilesAndUnpacksIntoANewKit) {
  json b = brand("Acme");
  // The kit must exist before a LUT can be added to it. It is saved again further down, once the
  // paths of its files are known.
  save(b);
  const fs::path kit = library / "Brands/Acme";
  write_file(t.base / "warm.cube", cube_text(3));
  const json lut =
      t.ok("brand_kit_add_lut", {{"kit", "Acme"}, {"path", (t.base / "warm.cube").string()}});
  // The octal escapes make ten bytes: the eight of the PNG signature, then a zero and 0xFF. Those
  // last two would expose any step that treats the content as a C string or as UTF-8 text.
  const std::string png = testing::run_child({"printf", "\\211PNG\\r\\n\\032\\n\\000\\377"}).out;
  write_file(kit / "logo.png", png);
  // The hidden file, shared.json and the subfolder are there to be left out: the packed map below
  // must hold the logo and the LUT and nothing else.
  write_file(kit / ".hidden", "x");
  write_file(kit / "shared.json", "{}");
  fs::create_directories(kit / "sub");
  b["logo"] = (kit / "logo.png").string();
  b["logo_mark"] = "/elsewhere/mark.png";  // not in the kit: absent after the import
  b["luts"] = json::array({lut});
  save(b, "Acme");

  const fs::path file = t.base / "acme.qmbrand";
  EXPECT_TRUE(t.ok("brand_kit_export", {{"name", "Acme"}, {"dest", file.string()}}).is_null());
  json doc = json::parse(read_file(file));
  EXPECT_EQ(doc["format"], "quillmont-brand-1");
  std::map<std::string, std::string> packed;
  for (const auto& f : doc["files"]) {
    // Each packed file decodes with the system's own base64 program to the file's bytes.
    write_file(t.base / "b64.txt", f[1].get<std::string>());
    packed[f[0]] = testing::run_child({"base64", "-d", (t.base / "b64.txt").string()}).out;
  }
  const std::string lut_name = fs::path(lut["path"].get<std::string>()).filename();
  EXPECT_EQ(packed,
            (std::map<std::string, std::string>{{"logo.png", png}, {lut_name, cube_text(3)}}));

  // Acme and Acme 2 are taken: the import makes Acme 3 and never touches them. Any format text
  // is taken, and a name with folders lands as its last part inside the kit.
  save(brand("Acme 2"));
  doc["format"] = "something else";
  // Taken literally from inside "Brands/Acme 3", this name would climb two levels and land in the
  // library folder itself, which is why x.png is looked for in both places. Its content is
  // borrowed from the first packed file.
  doc["files"].push_back(json::array({"../../x.png", doc["files"][0][1]}));
  write_file(file, doc.dump());
  const json imported = t.ok("brand_kit_import", {{"path", file.string()}});
  const fs::path fresh = library / "Brands/Acme 3";
  EXPECT_EQ(imported["brand"]["name"], "Acme 3");
  EXPECT_EQ(fs::path(imported["folder"].get<std::string>()), fresh);
  EXPECT_EQ(imported["shared"], true);
  EXPECT_EQ(imported["brand"]["logo"], (fresh / "logo.png").string());
  // Passes when the key is absent or null. The contains test has to come first, because indexing a
  // const json object with a missing key is undefined.
  EXPECT_FALSE(imported["brand"].contains("logo_mark") &&
               !imported["brand"]["logo_mark"].is_null());
  EXPECT_EQ(imported["brand"]["luts"][0]["path"], (fresh / lut_name).string());
  EXPECT_TRUE(fs::is_regular_file(fresh / "x.png"));
  EXPECT_FALSE(fs::exists(library / "x.png"));
  // The "{}" written into the original kit did not travel; the import writes its own shared.json
  // recording the file it came from.
  EXPECT_EQ(json::parse(read_file(fresh / "shared.json")), json({{"from", file.string()}}));
  EXPECT_EQ(read_file(kit / "logo.png"), png);

  // Too large to share: summed sizes past the limit are refused before anything is read.
  ASSERT_EQ(testing::run_child({"truncate", "-s", "402653185", (kit / "huge.mov").string()}).status,
            0);
  fs::remove(t.base / "out.qmbrand");
  const auto huge =
      t.call("brand_kit_export", {{"name", "Acme"}, {"dest", (t.base / "out.qmbrand").string()}});
  ASSERT_FALSE(huge.ok);
  EXPECT_EQ(huge.value["code"], "brandKit.exportTooLarge");
  EXPECT_FALSE(fs::exists(t.base / "out.qmbrand"));
  const auto gone =
      t.call("brand_kit_export", {{"name", "Nobody"}, {"dest", (t.base / "out.qmbrand").string()}});
  EXPECT_EQ(gone.value["code"], "brandKit.gone");
}

TEST_F(Kits, RefusedKitFilesLeaveNothingBehind) {
  const json b = brand("Refused");
  // The bytes go through a file so that binary content survives, and -w0 stops base64 from
  // breaking its output into lines.
  const auto encode = [&](const std::string& bytes) {
    write_file(t.base / "raw.bin", bytes);
    return testing::run_child({"base64", "-w0", (t.base / "raw.bin").string()}).out;
  };
  // json::array keeps each entry a two-element array. Nested braces holding pairs of strings would
  // be taken for an object instead.
  const auto files = [](std::vector<std::pair<std::string, std::string>> entries) {
    json out = json::array();
    for (auto& [name, text] : entries) out.push_back(json::array({name, text}));
    return out;
  };
  struct Case {
    const char* what;
    std::string text;
    std::string code;
    bool has_error = false;
  };
  // Each text gets one step further than the kind before it: parsing, the required keys, base64
  // decoding, then the check of the content. The upper-case ".CUBE" shows that the extension is
  // matched without regard to case, and the good a.png ahead of it shows that a failure on a later
  // file still leaves no kit folder.
  const std::vector<Case> cases = {
      {"not JSON", "PK\x03\x04", "brandKit.notAKit"},
      {"no files", json({{"format", "x"}, {"brand", b}}).dump(), "brandKit.notAKit"},
      {"no brand", json({{"format", "x"}, {"files", json::array()}}).dump(), "brandKit.notAKit"},
      {"a stray character",
       json({{"format", "x"}, {"brand", b}, {"files", files({{"a.png", "QUJD*A=="}})}}).dump(),
       "brandKit.damaged"},
      {"a .CUBE that isn't a LUT",
       json({{"format", "x"},
             {"brand", b},
             {"files", files({{"a.png", encode("fine")}, {"LOOK.CUBE", encode("hello")}})}})
           .dump(),
       "brandKit.badLut", true},
      {"a .riv that isn't a character",
       json({{"format", "x"}, {"brand", b}, {"files", files({{"toon.riv", encode("nope")}})}})
           .dump(),
       "brandKit.badCharacter", true},
  };
  for (const auto& c : cases) {
    write_file(t.base / "kit.qmbrand", c.text);
    const auto reply = t.call("brand_kit_import", {{"path", (t.base / "kit.qmbrand").string()}});
    ASSERT_FALSE(reply.ok) << c.what;
    EXPECT_EQ(reply.value["code"], c.code) << c.what;
    if (c.has_error) {
      const std::string error = reply.value["params"]["error"];
      EXPECT_FALSE(error.empty()) << c.what;
      // The specific reason is passed as a parameter and also closes the message, so the page can
      // show either.
      EXPECT_TRUE(reply.value["message"].get<std::string>().ends_with(error)) << c.what;
    }
    EXPECT_FALSE(fs::exists(library / "Brands/Refused")) << c.what;
  }
  // This is 512 MiB plus one byte, all zeros. Such content is not JSON either, so getting the size
  // code instead of "brandKit.notAKit" shows that the size is checked first.
  ASSERT_EQ(
      testing::run_child({"truncate", "-s", "536870913", (t.base / "big.qmbrand").string()}).status,
      0);
  EXPECT_EQ(t.call("brand_kit_import", {{"path", (t.base / "big.qmbrand").string()}}).value["code"],
            "brandKit.tooLarge");
}

TEST_F(Kits, ApplyingAKitRecoloursTheProjectInOneUndoStep) {
  const json kit = save(brand("Blue", "#202A44"))["brand"];
  t.ok("project_new", {{"title", "Styled"}});
  t.ok("command_execute",
       {{"call", {{"command", "clip_add_text"}, {"args", {{"text", "Hello"}, {"start", 0}}}}}});
  // Fetches the project anew on each call, so the same lambda reads the colour before the change,
  // after it and after the undo.
  const auto colour = [&] {
    const json project = t.ok("project_get");
    return project["timeline"]["clips"][0]["content"]["color"].get<std::string>();
  };
  EXPECT_EQ(colour(), "#FFFFFF");
  const json reply = t.ok(
      "command_execute",
      {{"call", {{"command", "project_set_brand"}, {"args", {{"brand", kit}, {"apply", true}}}}}});
  EXPECT_EQ(reply["undo_label"], "Change brand");
  EXPECT_EQ(colour(), "#202A44");
  EXPECT_EQ(t.ok("project_get")["presentation"]["brand"]["name"], "Blue");
  // A single undo must bring back both the clip's colour and the absent brand. If applying the kit
  // took two steps, one of them would still be in place here.
  t.ok("history_undo");
  EXPECT_EQ(colour(), "#FFFFFF");
  const json after = t.ok("project_get");
  EXPECT_FALSE(after["presentation"].contains("brand") &&
               !after["presentation"]["brand"].is_null());
}

}  // namespace
}  // namespace qm_desktop
