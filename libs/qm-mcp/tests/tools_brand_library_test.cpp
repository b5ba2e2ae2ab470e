// The brand kits folder as the person's library: listing kits (order, name filter, the open
// project's kit), saving one from the call's fields, making one from a web site through the
// host's site reader, the taken-name refusal, the person's favourites and the six entries.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/brand_favourites.hpp"
#include "qm/mcp/tools/site_reader.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/brand/brand_tools.hpp"
#include "tools_support.hpp"

namespace tools_brand_library_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::brand::Brand;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Runs the brand kit tools against real folders in a temporary directory and checks their JSON
// answers together with the brand.json files they leave. The fixture points a memory host's
// library folder at that directory, so kits written by a test and kits written by a tool land in
// the same place, one folder per kit. Tests are mostly tables of cases that share one host or one
// kits folder, so the order of the cases can matter. The site reader is set through a free
// function and not on a host, so the website test puts the default back when it is done.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Binary mode gives the bytes back as stored, and a file that can't be opened reads as empty text.
std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fills the name and the four colours a new kit can't do without; the other fields keep their
// defaults, so a test sets just what it is about.
Brand kit_named(const std::string& name) {
  Brand kit;
  kit.name = name;
  kit.primary = "#112233";
  kit.accent = "#445566";
  kit.background = "#FFFFFF";
  kit.text = "#000000";
  return kit;
}

// A memory host with the person's starred ids.
class StarredHost final : public qm_mcp::ToolHost {
 public:
  // Takes over the inner host, which must not be null because the forwarding calls dereference it.
  // stars_ uses parentheses since braces around a json value can wrap it in an array.
  StarredHost(std::unique_ptr<qm_mcp::MemoryHost> inner, json stars)
      : inner_(std::move(inner)), stars_(std::move(stars)) {}
  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override {
    return inner_->with_project(step);
  }
  qm_mcp::Answer project_new(std::string_view title) override { return inner_->project_new(title); }
  qm_mcp::Answer project_open(const fs::path& p) override { return inner_->project_open(p); }
  qm_mcp::Answer project_save(const json& r) override { return inner_->project_save(r); }
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override { return inner_->project_list(); }
  fs::path library_folder() const override { return inner_->library_folder(); }
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time at,
                                                           std::uint32_t width) override {
    return inner_->render_frame(at, width);
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(const Project& p,
                                                                   qm_core::Time at,
                                                                   std::uint32_t width) override {
    return inner_->render_project_frame(p, at, width);
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& r) override {
    return inner_->export_video(r);
  }
  // Answers from the test's own list instead of asking inner_; the favourites tool reports these
  // ids under "mine".
  json favourites() override { return stars_; }

 private:
  std::unique_ptr<qm_mcp::MemoryHost> inner_;
  json stars_;
};

class BrandLibrary : public ::testing::Test {
 protected:
  // Unset so that a value from the surrounding shell can't reach the code under test. env_ is a
  // member, so it is built before this body runs and sees the variable as it was.
  BrandLibrary() : env_({"QM_BRAND_KITS_DIR"}) { ::unsetenv("QM_BRAND_KITS_DIR"); }

  // Names the path without creating it. The folder first exists once save_kit, write or a tool
  // makes it, which the test of an empty listing relies on.
  fs::path kits() const { return dir_.path() / "library" / "Brands"; }
  // The folder's name is independent of the kit's name: "acme" can hold a kit called "Acme".
  // Saving to the same folder again replaces its brand.json.
  void save_kit(const std::string& folder, const Brand& kit) const {
    write(kits() / folder / "brand.json", qm_core::rec::to_text(kit, qm_core::rec::Style::pretty));
  }

  // A host over a project branded `brand` (none: no brand); no project at all when asked.
  std::unique_ptr<qm_mcp::MemoryHost> host(std::optional<Brand> brand, bool open = true) {
    Project p = tools_support::project_with({tools_support::clip_at(0, 4'000'000)});
    p.presentation.brand = std::move(brand);
    // With open false the host is built without a project and p is dropped, so a brand passed
    // along with it has no effect.
    auto h =
        open ? std::make_unique<qm_mcp::MemoryHost>(p) : std::make_unique<qm_mcp::MemoryHost>();
    // The same "library" folder that kits() builds on; if the two differed, the tools would look
    // where the tests never write.
    h->options().library_folder = dir_.path() / "library";
    return h;
  }
  std::unique_ptr<qm_mcp::MemoryHost> host_named(const std::string& name) {
    return host(kit_named(name));
  }

  // Takes the ToolHost base, so the same helper serves MemoryHost and StarredHost.
  static json call(qm_mcp::ToolHost& h, const char* tool, const json& args) {
    return qm_mcp::dispatch::call_tool(h, tool, args);
  }
  // Keeps the order of the rows, so a comparison checks sorting as well as content. at() throws if
  // a row lacks its brand or name, which fails the test.
  static std::vector<std::string> listed_names(const json& rows) {
    std::vector<std::string> names;
    for (const json& row : rows) names.push_back(row.at("brand").at("name"));
    return names;
  }

  // GoogleTest builds a new fixture for each test, so kits saved in one test don't show up in
  // another.
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

// Covers what a listing leaves out, how it is sorted and filtered, and when a row counts as the
// project's kit, then the two helpers that look at a kit's colours and name.
TEST_F(BrandLibrary, ListingSortsFiltersAndMarksTheProjectsKit) {
  // No folder yet: an empty listing, not a failure.
  const json none = call(*host(std::nullopt), "brand_kits", json::object());
  ASSERT_FALSE(is_error(none));
  EXPECT_EQ(first_text(none), "[]");

  for (const char* name : {"beta", "Alpha", "alpha2", "Ärzte"})
    save_kit(std::string("k-") + name, kit_named(name));
  // Three folders that must be passed over without failing the listing: cut-off JSON, JSON that
  // isn't an object, and a folder with no brand.json.
  write(kits() / "broken" / "brand.json", "{\"name\": ");
  write(kits() / "not-a-kit" / "brand.json", "[1, 2]");
  write(kits() / "empty" / "notes.txt", "no kit here");

  struct Case {
    const char* what;
    std::optional<std::string> project_brand;  // none: no brand; "-": no project open
    json args;
    std::vector<std::string> names;
    // Runs parallel to names: entry i is the matches_project value of row i.
    std::vector<bool> matches;
  };
  // The filter compares whole names: "ALPHA" finds "Alpha" but not "alpha2". Ärzte sorts last
  // because its first letter is encoded in bytes above the ASCII range.
  const Case cases[] = {
      {"every kit, sorted by lower-cased name",
       std::nullopt,
       json::object(),
       {"Alpha", "alpha2", "beta", "Ärzte"},
       {false, false, false, false}},
      {"no project open",
       "-",
       json::object(),
       {"Alpha", "alpha2", "beta", "Ärzte"},
       {false, false, false, false}},
      {"filter in another case", std::nullopt, {{"name", "ALPHA"}}, {"Alpha"}, {false}},
      {"filter isn't trimmed", std::nullopt, {{"name", " alpha"}}, {}, {}},
      {"project's kit, ASCII case apart",
       "BETA",
       json::object(),
       {"Alpha", "alpha2", "beta", "Ärzte"},
       {false, false, true, false}},
      {"project's kit, full lower-casing", "ÄRZTE", {{"name", "ärzte"}}, {"Ärzte"}, {true}},
  };
  for (const Case& c : cases) {
    // An empty optional is unequal to "-", so a case without a brand still opens a project; only
    // the "-" case runs without one.
    const bool open = c.project_brand != "-";
    std::optional<Brand> brand;
    if (open && c.project_brand) brand = kit_named(*c.project_brand);
    const json out = call(*host(brand, open), "brand_kits", c.args);
    ASSERT_FALSE(is_error(out)) << c.what;
    const json rows = first_json(out);
    EXPECT_EQ(listed_names(rows), c.names) << c.what;
    std::vector<bool> matches;
    for (const json& row : rows) matches.push_back(row.at("matches_project"));
    EXPECT_EQ(matches, c.matches) << c.what;
  }
  // Pretty-printed with two spaces, keys in byte order.
  const std::string text = first_text(call(*host(std::nullopt), "brand_kits", {{"name", "beta"}}));
  EXPECT_TRUE(text.starts_with("[\n  {\n    \"brand\": {\n      \"accent\": \"#445566\",")) << text;

  // A key counts as there even when its value is null; a value that isn't an object lacks all.
  constexpr std::string_view needed[] = {"primary", "accent", "background", "text"};
  using qm_mcp::brand_kits::missing_colour_keys;
  EXPECT_EQ(missing_colour_keys(json{{"primary", "#112233"}, {"text", nullptr}}, needed),
            (std::vector<std::string>{"accent", "background"}));
  // Missing keys come back in the order of needed, not in the order of the object's own keys.
  EXPECT_EQ(missing_colour_keys(json::array(), needed),
            (std::vector<std::string>{"primary", "accent", "background", "text"}));

  using qm_mcp::brand_kits::check_name_free;
  EXPECT_TRUE(check_name_free(kits(), "gamma").has_value());
  // The refusal repeats the name as the caller wrote it, BETA, although the stored kit is called
  // beta.
  EXPECT_EQ(check_name_free(kits(), "BETA").error(),
            "a brand kit named BETA is already there: pass another name, or change it with "
            "brand_kit_save");
  // This differs from the listing's filter above, where "ärzte" does find "Ärzte".
  EXPECT_TRUE(check_name_free(kits(), "ärzte").has_value());  // only ASCII letters fold
  // A kits folder that doesn't exist holds no names, so the name is free and no error comes back.
  EXPECT_TRUE(check_name_free(dir_.path() / "nowhere", "beta").has_value());
}

// One host and one kits folder serve the whole table, refusals first. Each refused Globex call
// must leave nothing behind, or the later successful one would change a kit instead of making it.
TEST_F(BrandLibrary, SavingMakesAndChangesKits) {
  write(dir_.path() / "logo.png", "PNG");
  // Starts with a secondary colour, a tagline and a favourite, so the last case can show one field
  // cleared by null, one cleared by a blank and one left alone.
  save_kit("acme", [] {
    Brand b = kit_named("Acme");
    b.secondary = "#ABCDEF";
    b.tagline = "Rockets";
    b.favourites = {"look:warm"};
    return b;
  }());
  write(kits() / "Taken" / "readme.txt", "a folder that isn't a kit");
  const auto h = host(std::nullopt);
  // Lower-case digits and the spaces around accent are deliberate input: the checks at the end
  // expect the stored form to be trimmed and in capitals.
  const json full{{"primary", "#e7226c"},
                  {"accent", " #00FF00 "},
                  {"background", "#000000"},
                  {"text", "#ffffff"}};
  // base is taken by value, so full stays unchanged from case to case. A null in extra replaces
  // the value instead of removing the key, which is how "can't be cleared" is tested.
  const auto with = [&](json base, const json& extra) {
    for (auto& [k, v] : extra.items()) base[k] = v;
    return base;
  };

  struct Case {
    const char* what;
    json args;
    std::string error;  // empty: saved
    bool made = false;
    std::string folder = {};
  };
  // "1234567" has the same length as a proper colour, so it is the missing # that gets it refused.
  // The name "..." leaves nothing usable as a file name, and its kit goes into the folder "Brand".
  // ACME matches the stored Acme with case ignored, so made is false and the file stays in "acme".
  const Case cases[] = {
      {"a blank name", {{"name", "   "}}, "give the brand a name"},
      {"a name that isn't text",
       {{"name", 5}},
       "brand_kit_save: name: invalid type: integer `5`, expected a string"},
      {"a new kit with a name only",
       {{"name", "Globex"}},
       "a new kit needs primary, accent, background, text"},
      {"a new kit with two colours",
       {{"name", "Globex"}, {"primary", "#112233"}, {"accent", "#112233"}},
       "a new kit needs background, text"},
      {"five digits", with(full, {{"name", "Globex"}, {"primary", "#12345"}}),
       "primary must be a colour like #E7226C"},
      {"no leading #", with(full, {{"name", "Globex"}, {"accent", "1234567"}}),
       "accent must be a colour like #E7226C"},
      {"a colour name", with(full, {{"name", "Globex"}, {"text", "white"}}),
       "text must be a colour like #E7226C"},
      {"primary can't be cleared", with(full, {{"name", "Globex"}, {"primary", nullptr}}),
       "primary must be a colour like #E7226C"},
      {"a number for text", with(full, {{"name", "Globex"}, {"tagline", 3}}),
       "brand_kit_save: tagline: invalid type: integer `3`, expected a string"},
      {"a logo that isn't there", with(full, {{"name", "Globex"}, {"logo", "/no/such/logo.png"}}),
       "logo: there's no file at /no/such/logo.png"},
      {"a folder of that name is there", with(full, {{"name", "Taken"}}),
       "a folder named Taken is already in the brand kits: choose another name"},
      {"a new kit, trimmed, colours in capitals",
       with(full, {{"name", "  Globex  "}, {"logo", (dir_.path() / "logo.png").string()}}), "",
       true, "Globex"},
      {"a name safe_file_name empties", with(full, {{"name", "..."}}), "", true, "Brand"},
      {"an existing kit in another case",
       {{"name", "ACME"},
        {"secondary", nullptr},
        {"tagline", " "},
        {"cta", "Buy now"},
        {"favourites", {"music:x"}}},
       "",
       false,
       "acme"},
  };
  for (const Case& c : cases) {
    const json out = call(*h, "brand_kit_save", c.args);
    // An empty error text means the call must succeed, so this one check covers both directions
    // before the texts are compared.
    ASSERT_EQ(is_error(out), !c.error.empty()) << c.what << ": " << first_text(out);
    if (!c.error.empty()) {
      EXPECT_EQ(first_text(out), c.error) << c.what;
      continue;
    }
    const std::string text = first_text(out);
    EXPECT_TRUE(text.starts_with("{\n  \"brand\": {")) << c.what;
    const json result = json::parse(text);
    EXPECT_EQ(result.at("made"), c.made) << c.what;
    EXPECT_EQ(result.at("ok"), true);
    EXPECT_EQ(result.at("next"),
              "The open project is unchanged: project_set_brand {brand: <this kit>, apply: true} "
              "uses it.");
    // What the answer shows is what the kit's file now holds.
    const auto stored = qm_core::rec::from_text<Brand>(read(kits() / c.folder / "brand.json"));
    ASSERT_TRUE(stored.has_value()) << c.what;
    EXPECT_EQ(result.at("brand"), qm_core::rec::to_tree(*stored)) << c.what;
  }
  // The list is kept in a variable because find_brand_kit hands back plain pointers rather than
  // copies. Looking up "globex" finds "Globex", as the lookup ignores case.
  const auto all = qm_mcp::brand_kits::list_kits(kits());
  const Brand* globex = qm_mcp::brand_kits::find_brand_kit(all, "globex");
  ASSERT_NE(globex, nullptr);
  EXPECT_EQ(globex->name, "Globex");
  // Given as "#e7226c" and stored in capitals; the accent came as " #00FF00 " and lost its spaces.
  EXPECT_EQ(globex->primary, "#E7226C");
  EXPECT_EQ(globex->accent, "#00FF00");
  EXPECT_EQ(globex->text, "#FFFFFF");
  EXPECT_EQ(globex->logo, (dir_.path() / "logo.png").string());
  const Brand* acme = qm_mcp::brand_kits::find_brand_kit(all, "acme");
  ASSERT_NE(acme, nullptr);
  EXPECT_EQ(acme->name, "Acme");  // the stored name stays
  EXPECT_EQ(acme->secondary, std::nullopt);
  EXPECT_EQ(acme->tagline, std::nullopt);
  EXPECT_EQ(acme->cta, "Buy now");
  EXPECT_EQ(acme->favourites, std::vector<std::string>{"look:warm"});  // not settable here
  // The call on ACME didn't mention primary, so the old colour stays: a key left out means "keep",
  // while null or a blank clears an optional field.
  EXPECT_EQ(acme->primary, "#112233");
}

// Passes one tool's answer straight into the next: save, list, apply the listed brand, list again.
// It uses one host throughout, because applying changes that host's project and the second listing
// has to see it.
TEST_F(BrandLibrary, ASavedKitIsListedThenAppliedAndTheListingMarksIt) {
  const auto h = host(std::nullopt);
  const json saved = call(*h, "brand_kit_save",
                          {{"name", "Globex"},
                           {"primary", "#112233"},
                           {"accent", "#E7226C"},
                           {"background", "#000000"},
                           {"text", "#FFFFFF"}});
  ASSERT_FALSE(is_error(saved)) << first_text(saved);
  const auto listed = [&] { return first_json(call(*h, "brand_kits", json::object())); };
  const json before = listed();
  // Accepts the rows either as a bare array or under "kits", so the test depends on the rows and
  // not on what wraps them.
  const json rows = before.is_array() ? before : before.at("kits");
  ASSERT_EQ(listed_names(rows), std::vector<std::string>{"Globex"}) << before.dump();
  EXPECT_EQ(rows[0].at("matches_project"), false);
  const json applied =
      call(*h, "project_set_brand", {{"brand", rows[0].at("brand")}, {"apply", true}});
  ASSERT_FALSE(is_error(applied)) << first_text(applied);
  std::optional<std::string> name;
  (void)h->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    // The name is copied out, since the document is only at hand within the step. A project
    // without a brand leaves it empty and the comparison below fails.
    if (const auto& b = d.project().presentation.brand) name = b->name;
    return json(nullptr);
  });
  EXPECT_EQ(name, "Globex");
  const json after = listed();
  EXPECT_EQ((after.is_array() ? after : after.at("kits"))[0].at("matches_project"), true)
      << after.dump();
}

// A kit with favourite_sound off loses its music and sfx favourites, and the person's own starred
// sounds are left out as well. The table separates the kit saved in the folder from the copy
// inside the project.
TEST_F(BrandLibrary, FavouritesTakeTheKitsSoundRule) {
  Brand quiet = kit_named("Quiet");
  quiet.favourite_sound = false;
  // The prefix must match exactly, colon and case included: music:theme and sfx:whoosh are
  // dropped, while Music:Loud and musical:x stay.
  quiet.favourites = {"music:theme", "text:bold", "sfx:whoosh", "Music:Loud", "musical:x"};
  save_kit("quiet", quiet);
  Brand loud = quiet;
  loud.name = "Loud";
  loud.favourite_sound = true;
  save_kit("loud", loud);
  const json mine = {"music:a", "text:b", "sfx:c", "look:d"};

  struct Case {
    const char* what;
    std::optional<Brand> brand;  // the project's own record
    bool open;
    json expected;
  };
  // With no kit of that name in the folder, the project's own record is used. Its music:own is
  // dropped by its own rule, yet mine comes back whole and no sound note is added.
  Brand elsewhere = kit_named("Elsewhere");  // not in the folder
  elsewhere.favourite_sound = false;
  elsewhere.favourites = {"music:own", "caption:pop"};
  // This copy has no favourites of its own, so the ids expected for it can only come from the
  // folder's Quiet kit, found with case ignored. The answer keeps the project's spelling, QUIET.
  Brand quiet_in_project = kit_named("QUIET");  // the project's copy, in another case
  const Case cases[] = {
      {"no project open", std::nullopt, false, {{"brand", nullptr}, {"mine", mine}}},
      {"no brand", std::nullopt, true, {{"brand", nullptr}, {"mine", mine}}},
      {"a kit without favourite sound",
       quiet_in_project,
       true,
       {{"brand", {{"favourites", {"text:bold", "Music:Loud", "musical:x"}}, {"name", "QUIET"}}},
        {"mine", {"text:b", "look:d"}},
        {"sound",
         "This brand doesn't use favourite music or sounds: choose them fresh for this video, and "
         "not the ones used last time."}}},
      {"a kit with favourite sound",
       loud,
       true,
       {{"brand", {{"favourites", loud.favourites}, {"name", "Loud"}}}, {"mine", mine}}},
      {"a kit missing from the folder",
       elsewhere,
       true,
       {{"brand", {{"favourites", {"caption:pop"}}, {"name", "Elsewhere"}}}, {"mine", mine}}},
  };
  for (const Case& c : cases) {
    // The starred host owns a new inner host for each case; only the kits folder is shared.
    StarredHost h(host(c.brand, c.open), mine);
    const json out = call(h, "favourites", json::object());
    ASSERT_FALSE(is_error(out)) << c.what;
    EXPECT_EQ(first_json(out), c.expected) << c.what;
  }

  using qm_core::model::brand::brand_favourites_in_use;
  EXPECT_EQ(brand_favourites_in_use(Brand{}), std::vector<std::string>{});
  EXPECT_EQ(brand_favourites_in_use(loud), loud.favourites);
  // Copies quiet, so favourite_sound is off. "sfx" has no colon and stays, while "sfx:" and
  // "music:" are dropped even with nothing after the colon.
  Brand odd = quiet;
  odd.favourites = {"sfx", "sfx:", "music:", "musical:x"};
  EXPECT_EQ(brand_favourites_in_use(odd), (std::vector<std::string>{"sfx", "musical:x"}));
}

// Replaces the site reader with one that writes files and counts its calls, so the test can tell
// which checks run before the site is read and whether the work folder is cleared on every outcome
// tried.
TEST_F(BrandLibrary, KitFromAWebsiteMovesTheLogosAndSavesTheFindings) {
  save_kit("acme", kit_named("Acme"));
  write(kits() / "Globex" / "readme.txt", "a folder that isn't a kit");
  // Compared with the running total in each case, so a check that moved to the other side of the
  // read would show up.
  int reads = 0;
  // A site reader that saves two logos into the work folder it is given.
  json site = {{"name", " Initech "},
               {"website", "https://initech.example/"},
               {"colors", {"#336699", "#ff8800", "#222222"}},
               {"primary", "#336699"},
               {"accent", nullptr},
               {"background", "#fafafa"},
               {"text", nullptr},
               {"fonts", {"Inter", "Lora"}},
               {"description", "Printers that work."}};
  std::string gone_logo;
  // Captures by reference, so later changes to site and gone_logo alter what the next read returns
  // without setting the reader again. The captured variables are locals, so the reader must not be
  // called once the test has ended.
  const auto reader = [&](const std::string& url, const fs::path& folder) -> qm_mcp::Answer {
    ++reads;
    // Refuses before writing anything, which leaves the caller with an empty work folder to
    // remove.
    if (url == "bad") return std::unexpected(std::string("that isn't a web address"));
    // The work folder lies directly inside the kits folder under a dotted name, so work_folders
    // can find leftovers by that prefix.
    EXPECT_TRUE(folder.filename().string().starts_with(".from-website-"));
    EXPECT_EQ(folder.parent_path(), kits());
    write(folder / "logo.svg", "<svg/>");
    write(folder / "icon.png", "PNG");
    json found = site;
    // These paths point into the work folder. They have to be rewritten when the files move to the
    // kit's folder, or the stored kit would name files that are gone.
    found["logos"] = {(folder / "logo.svg").string(), (folder / "icon.png").string(), gone_logo};
    found["logo_mark"] = (folder / "icon.png").string();
    return found;
  };
  qm_mcp::brand_kits::set_site_reader(reader);
  const auto h = host(std::nullopt);
  const auto work_folders = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(kits()))
      n += e.path().filename().string().starts_with(".from-website-");
    return n;
  };

  struct Case {
    const char* what;
    json args;
    std::string error;
    int reads;  // site reads so far
  };
  // A name given in the call is compared with the existing kits before any read, so ACME is
  // refused with the count still at 0. The clash with the Globex folder only shows after the read,
  // at 2.
  const Case cases[] = {
      {"no url", json::object(), "give the site's address as url", 0},
      {"a blank url", {{"url", "  "}}, "give the site's address as url", 0},
      {"a taken name, before reading",
       {{"url", "initech.example"}, {"name", "ACME"}},
       "a brand kit named ACME is already there: pass another name, or change it with "
       "brand_kit_save",
       0},
      {"the reader's refusal", {{"url", "bad"}}, "that isn't a web address", 1},
      {"a folder of that name",
       {{"url", "initech.example"}, {"name", "Globex"}},
       "a folder named Globex is already in the brand kits: pass another name",
       2},
  };
  for (const Case& c : cases) {
    const json out = call(*h, "brand_kit_from_website", c.args);
    ASSERT_TRUE(is_error(out)) << c.what;
    EXPECT_EQ(first_text(out), c.error) << c.what;
    EXPECT_EQ(reads, c.reads) << c.what;
    // directory_iterator throws on a folder that doesn't exist, so leftovers are counted only when
    // there is a kits folder.
    if (fs::exists(kits())) {
      EXPECT_EQ(work_folders(), 0) << c.what;
    }
  }

  gone_logo = (dir_.path() / "never-saved.png").string();  // can be neither moved nor copied
  const json made = call(*h, "brand_kit_from_website", {{"url", " https://initech.example "}});
  ASSERT_FALSE(is_error(made)) << first_text(made);
  const json result = first_json(made);
  const fs::path folder = kits() / "Initech";
  // "found" repeats the site's values as read: accent stays null and #fafafa stays in lower case,
  // while the brand below has them filled in and in capitals. The logo that was never saved is
  // left out, and the other two already carry their new paths.
  EXPECT_EQ(result.at("found"),
            (json{{"accent", nullptr},
                  {"background", "#fafafa"},
                  {"primary", "#336699"},
                  {"text", nullptr},
                  {"colours", {"#336699", "#ff8800", "#222222"}},
                  {"fonts", {"Inter", "Lora"}},
                  {"logos", {(folder / "logo.svg").string(), (folder / "icon.png").string()}},
                  {"description", "Printers that work."}}));
  EXPECT_EQ(result.at("made"), true);
  EXPECT_FALSE(result.contains("note"));  // the page was drawn, or read with no drawer to ask
  const auto stored = qm_core::rec::from_text<Brand>(read(folder / "brand.json"));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(result.at("brand"), qm_core::rec::to_tree(*stored));
  EXPECT_EQ(stored->name, "Initech");
  EXPECT_EQ(stored->primary, "#336699");
  // The site gave no accent. The first listed colour, #336699, is already the primary, so #ff8800
  // is taken and stored in capitals.
  EXPECT_EQ(stored->accent, "#FF8800");  // the site's next colour
  EXPECT_EQ(stored->background, "#FAFAFA");
  EXPECT_EQ(stored->text, "#111111");  // dark text on the light page
  // The first font found becomes the heading font and the second the body font.
  EXPECT_EQ(stored->heading_font, "Inter");
  EXPECT_EQ(stored->body_font, "Lora");
  EXPECT_EQ(stored->logo, (folder / "logo.svg").string());
  EXPECT_EQ(stored->logo_mark, (folder / "icon.png").string());
  EXPECT_EQ(read(folder / "logo.svg"), "<svg/>");
  EXPECT_EQ(work_folders(), 0);

  // The same site again: its name is taken now, found after reading; nothing is left behind.
  const json again = call(*h, "brand_kit_from_website", {{"url", "initech.example"}});
  EXPECT_EQ(first_text(again),
            "a brand kit named Initech is already there: pass another name, or change it with "
            "brand_kit_save");
  EXPECT_EQ(work_folders(), 0);

  // A site without a name takes its host name; a page read and not drawn says why.
  site["name"] = "  ";
  site["note"] = "the page was read, not drawn: web pages need a display";
  const json unnamed =
      call(*h, "brand_kit_from_website", {{"url", "https://www.hooli.example/about"}});
  ASSERT_FALSE(is_error(unnamed)) << first_text(unnamed);
  EXPECT_EQ(first_json(unnamed).at("brand").at("name"), "hooli.example");
  EXPECT_EQ(first_json(unnamed).at("note"), site["note"]);

  // The programs' own reader is back: it refuses what isn't a web address before any lookup.
  qm_mcp::brand_kits::set_site_reader({});
  const json plain =
      call(*host(std::nullopt), "brand_kit_from_website", {{"url", "ftp://example.test/"}});
  ASSERT_TRUE(is_error(plain));
  EXPECT_EQ(first_text(plain), "that isn't a web address");
  EXPECT_EQ(work_folders(), 0);
}

// Pins the shape of the tool entries that clients read. The indexes passed to schema follow the
// order of names, so reordering the definitions means changing the numbers here too.
TEST_F(BrandLibrary, TheSixEntries) {
  const json entries = qm_mcp::brand_kits::definitions();
  std::vector<std::string> names;
  for (const json& e : entries) {
    names.push_back(e.at("name"));
    // Exactly name, description and inputSchema; a further key in an entry would fail here.
    EXPECT_EQ(e.size(), 3u);
    EXPECT_EQ(e.at("inputSchema").at("type"), "object");
    EXPECT_EQ(e.at("description").get<std::string>().find('\n'), std::string::npos);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"favourites", "brand_kits", "brand_kit_save",
                                             "brand_kit_from_website", "brand_lut_apply",
                                             "brand_character_add"}));
  // A second call must give an equal list, so the definitions can't depend on anything that
  // changes between calls.
  EXPECT_EQ(entries, qm_mcp::brand_kits::definitions());
  const auto schema = [&](std::size_t i) { return entries[i].at("inputSchema"); };
  EXPECT_EQ(schema(0), (json{{"type", "object"}, {"properties", json::object()}}));
  for (std::size_t i : {1u, 4u, 5u}) EXPECT_FALSE(schema(i).contains("required")) << names[i];
  // json{"name"} is an array with one string, which is the form "required" takes in a JSON schema.
  EXPECT_EQ(schema(2).at("required"), json{"name"});
  EXPECT_EQ(schema(3).at("required"), json{"url"});
  EXPECT_EQ(schema(2).at("properties").size(), 16u);
  int described = 0;
  // schema returns a copy and items() only refers to it, so the copy needs a name to outlive the
  // loop.
  const json save_properties = schema(2).at("properties");
  for (const auto& [key, p] : save_properties.items()) {
    EXPECT_EQ(p.at("type"), "string") << key;
    // contains gives a bool, so this counts the properties that carry a description.
    described += p.contains("description");
  }
  EXPECT_EQ(described, 6);
  EXPECT_EQ(schema(4).at("properties").at("clip_ids"),
            (json{{"type", "array"}, {"items", {{"type", "string"}}}}));
  EXPECT_EQ(schema(5).at("properties").at("start").at("type"), "integer");
  // The tool list carries the six in their order.
  const json listed = qm_mcp::dispatch::tools_list();
  std::vector<std::string> all;
  for (const json& t : listed.at("tools")) all.push_back(t.at("name"));
  const auto at = std::ranges::find(all, "favourites");
  ASSERT_NE(at, all.end());
  // Compares six neighbouring tools starting at favourites, so a tool listed in between them would
  // fail as much as a changed order.
  EXPECT_EQ(std::vector<std::string>(at, at + 6), names);
}

}  // namespace tools_brand_library_test
