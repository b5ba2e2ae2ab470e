// Saved caption styles through the tool router: the styles folder and its file names, saving
// from fields and from a caption, listing with the brand kit's stars first, deleting and
// renaming, and a saved or starred style put into the caption tools' arguments.
#include <sys/stat.h>

#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/caption_styles/caption_styles.hpp"
#include "qm/mcp/tools/caption_styles/style_store.hpp"
#include "tools_support.hpp"

namespace tools_caption_styles_test {

namespace fs = std::filesystem;
namespace styles = qm_mcp::caption_styles;
using nlohmann::json;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// A memory host whose person has starred ids of their own.
class StarringHost final : public qm_mcp::ToolHost {
 public:
  // Without a project the inner host is default-built, which gives a test a host where no project
  // was supplied; otherwise it works on the copy passed in here.
  explicit StarringHost(std::optional<Project> project)
      : inner_(project ? qm_mcp::MemoryHost(*project) : qm_mcp::MemoryHost()) {}
  // Left public so a test can set the person's stars after the host is built; it is an empty array
  // until then, which stands for a person who starred nothing.
  json stars = json::array();

  qm_mcp::Answer with_project(const qm_mcp::ProjectStep& step) override {
    return inner_.with_project(step);
  }
  qm_mcp::Answer project_new(std::string_view t) override { return inner_.project_new(t); }
  qm_mcp::Answer project_open(const fs::path& p) override { return inner_.project_open(p); }
  qm_mcp::Answer project_save(const json& r) override { return inner_.project_save(r); }
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override { return inner_.project_list(); }
  fs::path library_folder() const override { return inner_.library_folder(); }
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time at,
                                                           std::uint32_t w) override {
    return inner_.render_frame(at, w);
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(const Project& p,
                                                                   qm_core::Time at,
                                                                   std::uint32_t w) override {
    return inner_.render_project_frame(p, at, w);
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest& r) override {
    return inner_.export_video(r);
  }
  // Answers from the field above instead of asking the inner host, which is the reason this
  // wrapper exists; the project and rendering calls are forwarded unchanged.
  json favourites() override { return stars; }

 private:
  qm_mcp::MemoryHost inner_;
};

// Reads in binary so that comparisons cover the exact bytes. A file that can't be opened gives an
// empty string, not an error.
std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the parent folders first, so a test can plant a file before any save has made the styles
// folder. The stream is a temporary, so it is closed by the end of the statement and the next call
// sees the whole text.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Every test works on a styles folder below its own temporary directory, named through the
// environment variable. Styles therefore live on disk and not in a host: one saved through one
// host is visible to the next host in the same test.
class CaptionStyles : public ::testing::Test {
 protected:
  // Both the directory and the guard are members, so they exist before the body runs: the guard is
  // handed the variable's name before the body changes it, and folder() already has a path to
  // build on.
  CaptionStyles() : env_({"QM_CAPTION_STYLES"}) {
    ::setenv("QM_CAPTION_STYLES", folder().c_str(), 1);
  }

  // Only composes the path and creates nothing, so a test can check that the folder is absent
  // until something is saved.
  fs::path folder() const { return dir_.path() / "styles"; }

  // A host over a project with one title clip; `brand_stars` gives the project a brand kit.
  std::unique_ptr<StarringHost> host(std::optional<std::vector<std::string>> brand_stars = {}) {
    Project p = tools_support::project_with();
    // No value and an empty list mean different things: no value leaves the project without a
    // brand kit, while an empty list gives it a kit that stars nothing. The star-choosing test
    // depends on that difference.
    if (brand_stars) {
      p.presentation.brand.emplace();
      p.presentation.brand->name = "Acme";
      p.presentation.brand->favourites = *brand_stars;
    }
    // The host takes a copy of the project, so the brand kit has to be filled in before this line;
    // later changes to `p` would not reach it.
    auto h = std::make_unique<StarringHost>(p);
    // Overwritten by each call, so the id belongs to the host made last. The title is there as a
    // clip that has text but is no caption.
    title_id_ = added_clip(*h, "clip_add_text", {{"text", "Big title"}, {"start", 0}});
    return h;
  }

  // Expects exactly one new clip, so callers must pass text short enough to stay one caption. The
  // checks don't stop the test, but a missing `added_clip_ids` makes `at` throw, which ends it.
  static std::string added_clip(qm_mcp::ToolHost& h, const char* tool, json args) {
    const json r = qm_mcp::dispatch::call_tool(h, tool, std::move(args));
    EXPECT_FALSE(is_error(r)) << first_text(r);
    const json answer = first_json(r);
    EXPECT_EQ(answer.at("added_clip_ids").size(), 1u) << answer.dump();
    return answer.at("added_clip_ids").at(0).get<std::string>();
  }

  // Checks nothing, so it also serves the tests that expect a refusal and want to read its text.
  static json call(qm_mcp::ToolHost& h, const char* tool, json args) {
    return qm_mcp::dispatch::call_tool(h, tool, std::move(args));
  }

  // On a refusal the failure is recorded and a null value comes back, because an error's text need
  // not be JSON that could be parsed.
  static json saved_ok(qm_mcp::ToolHost& h, json args) {
    const json r = call(h, "caption_style_save", std::move(args));
    EXPECT_FALSE(is_error(r)) << first_text(r);
    return is_error(r) ? json() : first_json(r).at("saved");
  }

  // Keeps the order of the tool's answer, so callers test the sorting along with the names.
  static std::vector<std::string> listed_names(qm_mcp::ToolHost& h) {
    std::vector<std::string> names;
    const json listed = first_json(call(h, "caption_styles", json::object()));
    for (const json& s : listed.at("styles")) names.push_back(s.at("name").get<std::string>());
    return names;
  }

  // The content and place of a clip, to compare looks.
  static json look_of(qm_mcp::ToolHost& h, const std::string& id) {
    // Stays null when no clip has the id. Start and length are left out on purpose of the
    // comparison, which covers only the content tree and the transform.
    json out;
    (void)h.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      for (const auto& c : d.project().timeline.clips)
        if (c.id.to_string() == id)
          out = json{{"content", qm_core::rec::to_tree(*c.content)},
                     {"transform", qm_core::rec::to_tree(c.transform)}};
      // The step has to return some answer; the look has already left through the captured
      // variable, so this one is discarded.
      return json(nullptr);
    });
    return out;
  }

  std::vector<std::string> files() const {
    std::vector<std::string> out;
    // With an error code the iterator treats a missing folder as an empty one instead of throwing,
    // so this works before the first save and after remove_all.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec)) out.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted before tests compare them. Every
    // entry is included, whatever its extension, which lets a leftover temporary file show up.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Declared before the guard, so it is destroyed after it: the directory outlives the guard that
  // deals with the variable pointing into it.
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
  std::string title_id_;
};

TEST_F(CaptionStyles, FileNamesFollowTheNameRule) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
  };
  // Letters are lowered beyond ASCII and keep their accents, as in ÉLAN to élan. Each run of other
  // characters becomes one hyphen, with none at the ends, so `--a__b--c--` gives `a-b-c`. A name
  // that leaves no letter or digit has no file at all.
  const Case cases[] = {
      {"  Bold Yellow!  ", "bold-yellow.json"},
      {"Café — Noir", "café-noir.json"},
      {"Überschrift 2", "überschrift-2.json"},
      {"--a__b--c--", "a-b-c.json"},
      {"ÉLAN\tvital", "élan-vital.json"},
      {"x١٢", "x١٢.json"},  // Arabic-Indic digits are digits
      {"!!!", nullptr},
      {"★★★", nullptr},
      {" \u00a0\u3000", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto path = styles::style_file_path(c.name);
    if (!c.file) {
      EXPECT_FALSE(path.has_value()) << c.name;
    } else {
      ASSERT_TRUE(path.has_value()) << c.name;
      // Compares the whole path, so this also shows that the folder comes from the variable the
      // fixture set.
      EXPECT_EQ(*path, folder() / c.file) << c.name;
    }
  }
  ::unsetenv("QM_CAPTION_STYLES");
  ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
  // With its own variable unset the folder falls back to a fixed path below XDG_DATA_HOME. The new
  // value is seen at once, so the environment must be read on each call and not remembered from
  // the loop above.
  EXPECT_EQ(styles::styles_dir(), dir_.path() / "data" / "app.quillmont" / "caption-styles");
}

TEST_F(CaptionStyles, SavingFromFieldsWritesTheFileAndAnswersTheStyle) {
  auto h = host();
  EXPECT_FALSE(fs::exists(folder()));  // made only by a save
  // Three things are tried at once: the padded name, a missing style, and `colour`, which is not a
  // known field.
  const json saved = saved_ok(
      *h, {{"name", "  Bold Yellow!  "}, {"accent", "#FFD60A"}, {"lines", 2}, {"colour", "red"}});
  // The answer repeats the name as it was sent, spaces included, while the file below holds it
  // trimmed. The missing style became `highlight`, and the unknown `colour` was dropped without an
  // error, leaving `color` null.
  EXPECT_EQ(saved, json::parse(R"({"name": "  Bold Yellow!  ", "style": "highlight",
      "accent": "#FFD60A", "color": null, "font": null, "position": null, "scale": null,
      "lines": 2})"));
  EXPECT_EQ(files(), (std::vector<std::string>{"bold-yellow.json"}));
  // Compared as bytes because parsed JSON would hide the key order, the two-space indent and the
  // absence of a final newline. Unset fields are written as null and not left out.
  EXPECT_EQ(read_all(folder() / "bold-yellow.json"),
            "{\n"
            "  \"name\": \"Bold Yellow!\",\n"
            "  \"style\": \"highlight\",\n"
            "  \"accent\": \"#FFD60A\",\n"
            "  \"color\": null,\n"
            "  \"font\": null,\n"
            "  \"position\": null,\n"
            "  \"scale\": null,\n"
            "  \"lines\": 2\n"
            "}");

  saved_ok(*h, {{"name", "Loud"},
                {"style", "neon"},
                {"scale", 1.5},
                {"position", "top"},
                {"overrides", {{"stroke", "#000000"}, {"stroke_width", 4}}}});
  // Unlike the other fields, `overrides` is written only when given: the file above has no such
  // key, not even as null.
  EXPECT_EQ(read_all(folder() / "loud.json"),
            "{\n"
            "  \"name\": \"Loud\",\n"
            "  \"style\": \"neon\",\n"
            "  \"accent\": null,\n"
            "  \"color\": null,\n"
            "  \"font\": null,\n"
            "  \"position\": \"top\",\n"
            "  \"scale\": 1.5,\n"
            "  \"lines\": null,\n"
            "  \"overrides\": {\n"
            "    \"stroke\": \"#000000\",\n"
            "    \"stroke_width\": 4\n"
            "  }\n"
            "}");

  // The same name in other letters and spacing replaces the file; the list holds it once.
  saved_ok(*h, {{"name", "bold yellow"}, {"style", "karaoke"}});
  EXPECT_EQ(files(), (std::vector<std::string>{"bold-yellow.json", "loud.json"}));
  // The last spelling saved is the one listed. Sorting ignores letter case, since by plain byte
  // order the capital L of Loud would come before the small b.
  EXPECT_EQ(listed_names(*h), (std::vector<std::string>{"bold yellow", "Loud"}));
  EXPECT_EQ(styles::saved_style("BOLD YELLOW").value().style,
            qm_core::model::project::CaptionStyle::karaoke);
}

TEST_F(CaptionStyles, RefusedSavesSayWhyAndWriteNothing) {
  auto h = host();
  // Exactly at the limit. The save below pads it to 64 characters and still succeeds, so the name
  // must be trimmed before it is counted.
  const std::string sixty(60, 'a');
  std::string sixty_wide;
  // Each é takes two bytes in UTF-8, so this name is 120 bytes long but 60 characters; its
  // acceptance shows that the limit counts characters.
  for (int i = 0; i < 60; ++i) sixty_wide += "é";
  saved_ok(*h, {{"name", "  " + sixty + "  "}});
  saved_ok(*h, {{"name", sixty_wide}});
  // The two accepted names are the baseline; after all the refusals the folder must list exactly
  // these files again.
  const auto before = files();
  ASSERT_EQ(before.size(), 2u);

  struct Case {
    json args;
    const char* error_start;
  };
  // The name cases separate two rules: an empty or 61-character name breaks the length rule, while
  // `!!!` passes it and fails because no file name can be made from it. The last two separate an
  // id that can't be parsed from a well-formed one that matches no clip.
  const Case cases[] = {
      {{{"name", "   "}}, "give the style a name (up to 60 characters)"},
      {{{"name", sixty + "b"}}, "give the style a name (up to 60 characters)"},
      {{{"name", "!!!"}}, "that name has no letters or digits"},
      {{{"name", "★★★"}, {"style", "pop"}}, "that name has no letters or digits"},
      {json::object(), "missing field `name`"},
      {{{"name", 7}}, "caption_style_save: name: invalid type: integer `7`, expected a string"},
      {{{"name", "Bold"}, {"style", nullptr}}, "invalid type: null, expected"},
      {{{"name", "Bold"}, {"style", "fancy"}},
       "unknown variant `fancy`, expected one of `highlight`"},
      {{{"name", "Bold"}, {"position", "left"}}, "unknown variant `left`"},
      {{{"name", "Bold"}, {"lines", 256}}, "invalid value: integer `256`"},
      {{{"name", "Bold"}, {"scale", "big"}},
       "caption_style_save: scale: invalid type: string \"big\", expected a number"},
      // From a clip the fields don't count; the name is checked when saving.
      {{{"clip_id", "not-a-uuid"}, {"name", "Bold"}}, "UUID parsing failed"},
      {{{"clip_id", "00000000-0000-0000-0000-000000000001"}, {"name", "Bold"}}, "no such clip"},
  };
  for (const Case& c : cases) {
    const json r = call(*h, "caption_style_save", c.args);
    ASSERT_TRUE(is_error(r)) << c.args.dump();
    // Only the start is compared, because some messages go on with details, such as the full list
    // of accepted variants, that this test doesn't fix.
    EXPECT_TRUE(first_text(r).starts_with(c.error_start))
        << c.args.dump() << "\n  gave: " << first_text(r);
  }
  EXPECT_EQ(files(), before);
}

TEST_F(CaptionStyles, SavingFromACaptionKeepsItsWholeLook) {
  auto h = host();
  const std::string caption = added_clip(*h, "caption_add",
                                         {{"text", "we ship on friday"},
                                          {"start", 0},
                                          {"style", "karaoke"},
                                          {"accent", "#FF3366"},
                                          {"scale", 1.25}});
  // The style argument is ignored when the look comes from a clip.
  const json saved = saved_ok(*h, {{"name", " Friday "}, {"clip_id", caption}, {"style", "neon"}});
  // Saving from a clip answers the trimmed name, whereas saving from fields repeats it as sent.
  EXPECT_EQ(saved.at("name"), "Friday");
  EXPECT_EQ(saved.at("style"), "karaoke");
  EXPECT_EQ(saved.at("scale"), 1.25) << saved.dump();
  // Read straight from the path the name rule gives, so the trimmed name is checked on disk as
  // well as in the answer.
  EXPECT_EQ(styles::read_saved_style_file(folder() / "friday.json")->name, "Friday");

  // The saved look makes the same caption again.
  const std::string again = added_clip(
      *h, "caption_add", {{"text", "we ship on friday"}, {"start", 0}, {"saved", "friday"}});
  // Covers accent and scale too, which were set on the first caption and reach the second only
  // through the saved file.
  EXPECT_EQ(look_of(*h, again), look_of(*h, caption));

  struct Case {
    json args;
    std::string error;
  };
  // The title has text but is still refused as a source. With a clip id a missing name gets the
  // length rule's message, not the `missing field` error that the fields route gives.
  const Case cases[] = {
      {{{"clip_id", title_id_}, {"name", "T"}}, "that isn't a caption with words"},
      {{{"clip_id", caption}}, "give the style a name (up to 60 characters)"},
  };
  for (const Case& c : cases) {
    const json r = call(*h, "caption_style_save", c.args);
    ASSERT_TRUE(is_error(r)) << c.args.dump();
    EXPECT_EQ(first_text(r), c.error);
  }

  // The id is real but belongs to the other host's project. Here only a refusal with some text is
  // required, and that no file was written for X.
  StarringHost empty(std::nullopt);
  const json r = call(empty, "caption_style_save", {{"clip_id", caption}, {"name", "X"}});
  ASSERT_TRUE(is_error(r));
  EXPECT_FALSE(first_text(r).empty());
  EXPECT_FALSE(fs::exists(folder() / "x.json"));
}

TEST_F(CaptionStyles, ListingSkipsWhatIsNoStyleAndPutsTheBrandsFirst) {
  auto h = host(std::vector<std::string>{"saved-caption:loud", "caption:Zebra", "sfx:whoosh"});
  saved_ok(*h, {{"name", "Zebra"}, {"style", "pop"}});
  saved_ok(*h, {{"name", "alpha"}});
  saved_ok(*h, {{"name", "Loud"}, {"style", "neon"}});
  // This and the next three are passed over for one reason each: an extension in capitals, no
  // style, a style that isn't built in, and a different extension.
  write(folder() / "UPPER.JSON", R"({"name": "Upper", "style": "pop"})");
  write(folder() / "nostyle.json", R"({"name": "No style"})");
  write(folder() / "foreign.json", R"({"name": "Foreign", "style": "sparkle"})");
  write(folder() / "notes.txt", R"({"name": "Notes", "style": "pop"})");
  // Still listed: the file name need not match the style's name, and an unknown key does no harm.
  write(folder() / "mine.json", R"({"name": "Beta", "style": "plain", "extra": [1, 2]})");
  fs::create_directories(folder() / "folder.json");
  // Opening a pipe for reading blocks until a writer appears, so a listing that opened every
  // `.json` entry would hang here. The kind of file has to be checked first.
  ASSERT_EQ(::mkfifo((folder() / "pipe.json").c_str(), 0600), 0);
  // A link to a device that never reaches its end: reading it whole would not finish, so the check
  // must look at the link's target.
  fs::create_symlink("/dev/zero", folder() / "zero.json");

  const json listed = first_json(call(*h, "caption_styles", json::object()));
  std::vector<std::pair<std::string, bool>> seen;
  for (const json& s : listed.at("styles"))
    seen.emplace_back(s.at("name").get<std::string>(), s.at("in_brand").get<bool>());
  // "caption:Zebra" stars Zebra; "saved-caption:loud" is not the stored name's letters.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                      {"Zebra", true}, {"alpha", false}, {"Beta", false}, {"Loud", false}}));
  // A listing entry is the saved style plus `in_brand`; `overrides` is absent because this style
  // has none.
  EXPECT_EQ(listed.at("styles").at(0), json::parse(R"({"name": "Zebra", "style": "pop",
      "accent": null, "color": null, "font": null, "position": null, "scale": null,
      "lines": null, "in_brand": true})"));

  fs::remove_all(folder());
  // A missing folder is an empty list and not an error, the state of anyone who has saved nothing
  // yet.
  EXPECT_EQ(first_text(call(*h, "caption_styles", json::object())), R"({"styles":[]})");
}

TEST_F(CaptionStyles, FindingTrimsAndFoldsOnlyAsciiLetters) {
  // The file names here are unrelated to the styles, so a match can only come from the name stored
  // inside each file.
  write(folder() / "a.json", R"({"name": "Bold Yellow", "style": "pop"})");
  write(folder() / "b.json", R"({"name": "Bold Yellow!", "style": "neon"})");
  write(folder() / "c.json", R"({"name": "Élan", "style": "plain"})");
  struct Case {
    const char* wanted;
    const char* found;  // nullptr: none
  };
  // Lookup is stricter than the file name rule. `bold-yellow` is the file name form but not the
  // name, so it finds nothing, and `élan` misses `Élan` although both would be stored in the same
  // file.
  const Case cases[] = {
      {"  bold yellow ", "Bold Yellow"},
      {"BOLD YELLOW", "Bold Yellow"},
      {"bold yellow!", "Bold Yellow!"},
      {"bold-yellow", nullptr},
      {"élan", nullptr},
      {"Élan", "Élan"},
  };
  for (const Case& c : cases) {
    const auto found = styles::saved_style(c.wanted);
    if (!c.found)
      EXPECT_FALSE(found.has_value()) << c.wanted;
    else
      EXPECT_EQ(found.value_or(styles::SavedStyle{}).name, c.found) << c.wanted;
  }

  // Names equal but for ASCII case: whichever the folder lists first is found by both.
  write(folder() / "d.json", R"({"name": "TWIN", "style": "pop"})");
  write(folder() / "e.json", R"({"name": "twin", "style": "neon"})");
  const auto listed = styles::list_saved_styles();
  std::vector<std::string> twins;
  for (const auto& s : listed)
    if (s.name == "TWIN" || s.name == "twin") twins.push_back(s.name);
  // Both must be listed: names that differ only in case are not merged when they sit in separate
  // files.
  ASSERT_EQ(twins.size(), 2u);
  // Which twin wins depends on the directory order, so the test fixes only that lookup agrees with
  // the listing and that the case of the request makes no difference.
  EXPECT_EQ(styles::saved_style("twin")->name, twins[0]);
  EXPECT_EQ(styles::saved_style(" TWIN ")->name, twins[0]);
}

TEST_F(CaptionStyles, DeletingFindsByNameAndRemovesOnlyThatStylesFile) {
  auto h = host();
  saved_ok(*h, {{"name", "Bold"}});
  const json r = call(*h, "caption_style_delete", {{"name", "  bold  "}});
  ASSERT_FALSE(is_error(r)) << first_text(r);
  // The answer repeats the name as it was asked for, not the stored `Bold`.
  EXPECT_EQ(first_json(r), json({{"deleted", "  bold  "}}));
  EXPECT_TRUE(files().empty());

  // A style in a file named by hand is found but not deleted; nor is the file the rule names
  // when it holds another style.
  write(folder() / "mine.json", R"({"name": "Bold", "style": "pop"})");
  // For Loud the rule names this file, but it holds `Loud!`, a different style that must survive.
  // The real Loud sits in mine2.json, where deletion doesn't go looking.
  write(folder() / "loud.json", R"({"name": "Loud!", "style": "pop"})");
  write(folder() / "mine2.json", R"({"name": "Loud", "style": "neon"})");
  for (const char* name : {"Bold", "Loud", "never saved"}) {
    const json refused = call(*h, "caption_style_delete", {{"name", name}});
    ASSERT_TRUE(is_error(refused)) << name;
    // A style kept under another file name gets the same message as one that was never saved.
    EXPECT_EQ(first_text(refused), "no saved caption style called \"" + std::string(name) + "\"");
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"loud.json", "mine.json", "mine2.json"}));
}

TEST_F(CaptionStyles, RenamingRewritesOrMovesTheFile) {
  auto h = host();
  // Rebuilds the folder for each case, since a rename changes or moves the file the next case
  // starts from.
  const auto fresh = [&] {
    fs::remove_all(folder());
    saved_ok(*h, {{"name", "Bold"}, {"style", "pop"}, {"accent", "#112233"}});
  };
  struct Case {
    const char* to;
    std::vector<std::string> files;
    const char* stored;  // the name the new file holds
  };
  // The first two new names lead to the same file, which is rewritten in place and must not be
  // removed as the old one. Only Loud moves, and the single expected file shows that bold.json is
  // gone.
  const Case cases[] = {
      {"bold", {"bold.json"}, "bold"},
      {" Bold! ", {"bold.json"}, "Bold!"},
      {"Loud", {"loud.json"}, "Loud"},
  };
  for (const Case& c : cases) {
    fresh();
    // The old name is found as in any lookup, trimmed and without regard to ASCII case.
    ASSERT_TRUE(styles::rename_style(" BOLD ", c.to)) << c.to;
    EXPECT_EQ(files(), c.files) << c.to;
    const auto moved = styles::read_saved_style_file(folder() / c.files.front());
    ASSERT_TRUE(moved) << c.to;
    EXPECT_EQ(moved->name, c.stored);
    // The accent was set only by the original save, so this shows that the look is carried over
    // with the new name.
    EXPECT_EQ(moved->look.accent, "#112233");
  }

  fresh();
  const std::string before = read_all(folder() / "bold.json");
  EXPECT_EQ(styles::rename_style("Bold", "!!!").error(), "that name has no letters or digits");
  EXPECT_EQ(styles::rename_style("Gone", "New").error(), "no saved style called \"Gone\"");
  EXPECT_EQ(files(), (std::vector<std::string>{"bold.json"}));
  // A refused rename leaves the old file byte for byte as it was, so both names must be checked
  // before anything is written or removed.
  EXPECT_EQ(read_all(folder() / "bold.json"), before);
}

TEST_F(CaptionStyles, ADamagedStyleFileIsPassedOverAndKept) {
  auto h = host();
  saved_ok(*h, {{"name", "Other"}});
  // Cut off in the middle of a string, as a write that stopped halfway would leave it, so it is
  // not valid JSON.
  const std::string damaged = "{\n  \"name\": \"Bold\",\n  \"style\": \"po";
  write(folder() / "bold.json", damaged);

  EXPECT_EQ(listed_names(*h), (std::vector<std::string>{"Other"}));
  const json r = call(*h, "caption_add", {{"text", "hi"}, {"start", 0}, {"saved", "Bold"}});
  ASSERT_TRUE(is_error(r));
  // The error offers the names that can be used, and the damaged file is not among them.
  EXPECT_EQ(first_text(r), "no saved caption style called \"Bold\"; saved: Other");
  EXPECT_EQ(call(*h, "caption_style_delete", {{"name", "Bold"}}).value("isError", false), true);
  saved_ok(*h, {{"name", "Third"}});
  // Neither the refused deletion nor saving another style may touch the damaged file, which could
  // still be repaired by hand.
  EXPECT_EQ(read_all(folder() / "bold.json"), damaged);

  // Saving the name again puts a whole style in its place; no temporary file is left behind.
  saved_ok(*h, {{"name", "Bold"}, {"style", "pop"}});
  EXPECT_EQ(styles::read_saved_style_file(folder() / "bold.json")->name, "Bold");
  EXPECT_EQ(files(), (std::vector<std::string>{"bold.json", "other.json", "third.json"}));

  // A folder that can't be made is the file system's error, and nothing is written.
  write(dir_.path() / "plain-file", "x");
  ::setenv("QM_CAPTION_STYLES", (dir_.path() / "plain-file" / "styles").c_str(), 1);
  // A parent of the new folder is a plain file, so creating the folder fails with ENOTDIR.
  const json blocked = call(*h, "caption_style_save", {{"name", "Bold"}});
  ASSERT_TRUE(is_error(blocked));
  // Takes the expected text from the C++ library instead of spelling it out, since the wording
  // differs between platforms.
  EXPECT_EQ(first_text(blocked), std::error_code(ENOTDIR, std::generic_category()).message());
}

TEST_F(CaptionStyles, StarredIdsChooseTheCaptionToolsStyle) {
  // The host is a temporary that is gone after this statement; the style stays on disk, which is
  // what the functions below consult.
  saved_ok(*host(), {{"name", "Bold"}, {"style", "neon"}});
  // Carries both a style and a saved name, to show that a star replaces the two together and
  // leaves the text alone.
  const json own = {{"text", "hi"}, {"style", "pop"}, {"saved", "Mine"}};
  struct Case {
    const char* tool;
    json args;
    std::vector<std::string> stars;
    json expected;
  };
  // The first usable star wins: `look:1` is no caption star and `saved-caption:Gone` names nothing
  // saved, so both are passed over. `caption:Bold` is no built-in style and therefore becomes
  // `saved`. Only a boolean true for `ignore_brand` keeps the call's style; the string "true"
  // doesn't. The key is removed either way, but a tool outside the caption tools keeps its
  // arguments untouched, as do arguments that are not an object.
  const Case cases[] = {
      {"captions_generate",
       {{"style", "pop"}, {"ignore_brand", true}},
       {"caption:karaoke"},
       {{"style", "pop"}}},
      {"captions_generate",
       {{"style", "pop"}, {"ignore_brand", "true"}},
       {"caption:karaoke"},
       {{"style", "karaoke"}}},
      {"caption_add", own, {"look:1", "caption:karaoke"}, {{"text", "hi"}, {"style", "karaoke"}}},
      {"caption_add",
       own,
       {"saved-caption:Gone", "saved-caption:bold"},
       {{"text", "hi"}, {"saved", "bold"}}},
      {"caption_add", own, {"caption:Bold"}, {{"text", "hi"}, {"saved", "Bold"}}},
      {"caption_add", own, {"caption:Fancy", "caption:"}, {{"text", "hi"}, {"style", ""}}},
      {"caption_add", own, {"caption:Fancy", "sfx:boom"}, own},
      {"caption_add", own, {}, own},
      {"captions_restyle", {{"ignore_brand", false}}, {"caption:minimal"}, {{"style", "minimal"}}},
      {"clip_modify", {{"ignore_brand", true}}, {"caption:karaoke"}, {{"ignore_brand", true}}},
      {"caption_add", json::array({1}), {"caption:karaoke"}, json::array({1})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(styles::apply_starred_style(c.tool, c.args, c.stars), c.expected)
        << c.tool << " " << c.args.dump();
  }

  const std::vector<std::string> tags_a{"caption:karaoke", "saved-caption:Bold"};
  const std::vector<std::string> tags_b{"caption:karaoke", "caption:pop", "saved-caption:Gone"};
  const std::vector<std::string> tags_c{"caption:bold"};
  // Built-in styles are passed over, so the second tag counts. The next list has only built-ins
  // and a name that isn't saved, hence nothing.
  EXPECT_EQ(styles::saved_style_in_tags(tags_a), "Bold");
  EXPECT_EQ(styles::saved_style_in_tags(tags_b), std::nullopt);
  // A `caption:` tag can name a saved style too, and the result keeps the tag's letters, not the
  // stored `Bold`.
  EXPECT_EQ(styles::saved_style_in_tags(tags_c), "bold");
}

TEST_F(CaptionStyles, SavedStylesExpandIntoTheCallsOwnArguments) {
  auto h = host();
  const json none_yet = call(*h, "caption_add", {{"text", "hi"}, {"saved", "Bold"}});
  ASSERT_TRUE(is_error(none_yet));
  // With nothing saved the message says so instead of ending in an empty list of names.
  EXPECT_EQ(first_text(none_yet), "no saved caption style called \"Bold\" (none saved yet)");

  saved_ok(*h, {{"name", "Bold"},
                {"style", "neon"},
                {"accent", "#112233"},
                {"font", "Inter"},
                {"overrides", {{"stroke", "#000000"}}}});
  saved_ok(*h, {{"name", "alpha"}});
  struct Case {
    const char* tool;
    json args;
    json expected;  // null: unchanged
  };
  // The saved style supplies every field, nulls included, and `saved` itself disappears. Fields in
  // the call win: the second case keeps its own accent. `overrides` is replaced whole and not
  // merged, so `shadow` remains and the saved `stroke` is lost. A `saved` that is no string, or
  // another tool, means nothing to expand.
  const Case cases[] = {
      {"caption_add",
       {{"saved", " bold "}, {"text", "hi"}},
       json::parse(R"({"style": "neon", "accent": "#112233", "color": null, "font": "Inter",
           "position": null, "scale": null, "lines": null, "overrides": {"stroke": "#000000"},
           "text": "hi"})")},
      {"captions_restyle",
       {{"saved", "Bold"}, {"accent", "#FFFFFF"}, {"overrides", {{"shadow", true}}}},
       json::parse(R"({"style": "neon", "accent": "#FFFFFF", "color": null, "font": "Inter",
           "position": null, "scale": null, "lines": null, "overrides": {"shadow": true}})")},
      {"captions_generate",
       {{"saved", "alpha"}, {"style", "pop"}},
       json::parse(R"({"style": "pop", "accent": null, "color": null, "font": null,
           "position": null, "scale": null, "lines": null})")},
      {"caption_add", {{"saved", 3}}, nullptr},
      {"clip_modify", {{"saved", "Bold"}}, nullptr},
  };
  for (const Case& c : cases) {
    // There are three outcomes: an error when the named style doesn't exist, an empty optional
    // when there is nothing to expand, and otherwise the new arguments.
    const auto expanded = styles::expand_saved_style(c.tool, c.args);
    ASSERT_TRUE(expanded.has_value()) << c.args.dump() << expanded.error();
    if (c.expected.is_null())
      EXPECT_FALSE(expanded->has_value()) << c.args.dump();
    else
      EXPECT_EQ(expanded->value_or(json()), c.expected) << c.args.dump();
  }
  EXPECT_EQ(styles::expand_saved_style("caption_add", {{"saved", "Gone"}}).error(),
            "no saved caption style called \"Gone\"; saved: alpha, Bold");

  // Through the router the caption gets the saved look, and the project is untouched on error.
  const std::string by_name =
      added_clip(*h, "caption_add", {{"text", "hi there"}, {"start", 0}, {"saved", "BOLD"}});
  const std::string by_hand = added_clip(*h, "caption_add",
                                         {{"text", "hi there"},
                                          {"start", 0},
                                          {"style", "neon"},
                                          {"accent", "#112233"},
                                          {"font", "Inter"},
                                          {"overrides", {{"stroke", "#000000"}}}});
  // The two captions differ only in how the look was asked for, so equal looks show that the
  // router expands the name before the tool runs.
  EXPECT_EQ(look_of(*h, by_name), look_of(*h, by_hand));
  const auto count = [&] {
    std::size_t n = 0;
    (void)h->with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      n = d.project().timeline.clips.size();
      return json(nullptr);
    });
    return n;
  };
  // Taken after both captions were added, so the refused call is the only thing that could change
  // the number.
  const std::size_t before = count();
  EXPECT_TRUE(is_error(call(*h, "caption_add", {{"text", "x"}, {"saved", "Gone"}})));
  EXPECT_EQ(count(), before);
}

TEST_F(CaptionStyles, BrandStarsOrThePersonsChooseTheStyleOfACaptionCall) {
  saved_ok(*host(), {{"name", "Bold"}, {"style", "neon"}, {"accent", "#112233"}});
  // The call used for every case below; its own style shows in the result only when no star takes
  // over.
  const json pop = {{"text", "hi there"}, {"start", 0}, {"style", "pop"}};
  const json bold = {{"text", "hi there"}, {"start", 0}, {"style", "neon"}, {"accent", "#112233"}};
  const json karaoke = {{"text", "hi there"}, {"start", 0}, {"style", "karaoke"}};
  // Each look as a host without stars makes it.
  const auto plainly = [&](const json& args) {
    // A new host each time, with neither kit nor stars, so that nothing but the arguments decides
    // the look.
    auto h = host();
    return look_of(*h, added_clip(*h, "caption_add", args));
  };
  const json pop_look = plainly(pop);
  const json bold_look = plainly(bold);
  const json karaoke_look = plainly(karaoke);
  // If a starred look equalled the call's own, the cases below could pass without the star having
  // had any effect.
  ASSERT_NE(pop_look, bold_look);
  ASSERT_NE(pop_look, karaoke_look);

  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> brand_stars;
    json own_stars;
    bool ignore_brand;
    const json* look;
  };
  // A brand kit shuts out the person's stars even when it stars nothing, so the third case keeps
  // pop. They count only when the project has no kit at all.
  const Case cases[] = {
      {"the kit's star wins over the person's", std::vector<std::string>{"saved-caption:Bold"},
       json::array({"caption:karaoke"}), false, &bold_look},
      {"ignore_brand keeps the call's own style", std::vector<std::string>{"saved-caption:Bold"},
       json::array({"caption:karaoke"}), true, &pop_look},
      {"a kit that stars nothing still decides", std::vector<std::string>{},
       json::array({"caption:karaoke"}), false, &pop_look},
      {"without a kit the person's star counts", std::nullopt, json::array({"caption:karaoke"}),
       false, &karaoke_look},
      {"a person's star naming a saved style", std::nullopt, json::array({"saved-caption:bold"}),
       false, &bold_look},
  };
  for (const Case& c : cases) {
    auto h = host(c.brand_stars);
    // Set after host() has added its title clip, so these stars are in place only for the caption
    // call under test.
    h->stars = c.own_stars;
    json args = pop;
    if (c.ignore_brand) args["ignore_brand"] = true;
    EXPECT_EQ(look_of(*h, added_clip(*h, "caption_add", args)), *c.look) << c.what;
  }
}

TEST_F(CaptionStyles, TheProjectSummaryNamesStarsOfStylesThatAreGone) {
  auto h = host(std::vector<std::string>{"saved-caption:Bold", "caption:Gone Style",
                                         "caption:karaoke", "saved-caption:gone"});
  // Saved in small letters while the kit stars `Bold`; lookup ignores ASCII case, so that star is
  // not broken. `karaoke` is built in and needs no file.
  saved_ok(*h, {{"name", "bold"}});
  const json summary = first_json(call(*h, "project_get", json::object()));
  std::vector<std::string> broken;
  // A summary without the key counts as having no broken references. An entry of another kind
  // would add an empty string and fail the comparison.
  for (const json& b : summary.value("broken_refs", json::array()))
    broken.push_back(b.value("brand_favourite", ""));
  // The broken stars come in the order the kit holds them, each with its prefix.
  EXPECT_EQ(broken, (std::vector<std::string>{"caption:Gone Style", "saved-caption:gone"}));
}

TEST_F(CaptionStyles, ToolsAreListedWithTheirSchemas) {
  const json list = qm_mcp::dispatch::tools_list();
  std::vector<std::string> names;
  for (const json& t : list.at("tools")) names.push_back(t.at("name").get<std::string>());
  const auto at = [&](const char* n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  // The three tools must stay side by side in the order list, save, delete; the two checks after
  // these fix where the group stands among the other tools.
  EXPECT_EQ(at("caption_style_save"), at("caption_styles") + 1);
  EXPECT_EQ(at("caption_style_delete"), at("caption_styles") + 2);
  EXPECT_LT(at("code_presets"), at("caption_styles"));
  EXPECT_LT(at("caption_style_delete"), at("project_checkpoint"));

  // The definitions are read by position: 0 lists, 1 saves and 2 deletes, so reordering them
  // breaks the checks below.
  const json defs = styles::definitions();
  EXPECT_EQ(defs.at(0).at("inputSchema"), json::parse(R"({"type": "object", "properties": {}})"));
  EXPECT_EQ(defs.at(0).at("description"),
            "The person's saved caption styles (My styles in the Captions panel): each one's name, "
            "the built-in style underneath and its changes. Use one with `saved: \"<name>\"` on "
            "captions_generate, captions_restyle or caption_add.");
  const json& save = defs.at(1).at("inputSchema");
  EXPECT_EQ(save.at("required"), json::array({"name"}));
  EXPECT_EQ(save.at("properties").at("position").at("enum"),
            json::array({"bottom", "middle", "top"}));
  // Only the opening sentence is fixed here, so the rest of this description can change without
  // touching the test, unlike the first tool's, which is compared whole.
  EXPECT_TRUE(defs.at(1)
                  .at("description")
                  .get<std::string>()
                  .starts_with("Saves a caption look as a named style (My styles), for the person "
                               "and agents to reuse."));
  EXPECT_EQ(defs.at(2).at("inputSchema").at("required"), json::array({"name"}));
}

}  // namespace tools_caption_styles_test
