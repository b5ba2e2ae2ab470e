// The font, icon and emoji tools against a web font service of the test's own (a local HTTP
// server handing out stylesheets, a catalogue and real font files copied from this computer's
// fonts): searching the catalogue and its cache, installing and removing families, script
// font packs and the export's font check. Installed files are checked with fontconfig.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qm/core/catalog/emoji.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/logic/writing_systems.hpp"
#include "qm/engine/text/font_packs.hpp"
#include "qm/engine/text/text_system.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/fake_http.hpp"
#include "support/temp_env.hpp"
#include "tools/fonts/catalogue.hpp"
#include "tools/fonts/folder_lock.hpp"
#include "tools/fonts/font_tools.hpp"
#include "tools/fonts/script_packs.hpp"
#include "tools/fonts/web_fonts.hpp"
#include "tools_support.hpp"

namespace tools_fonts_test {

namespace fs = std::filesystem;
namespace fonts = qm_mcp::fonts;
namespace scripts = qm_core::logic::scripts;
namespace model = qm_core::model;
using nlohmann::json;
using qm_mcp_test::FakeHttp;
using qm_mcp_test::FakeResponse;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// A path that can't be opened gives an empty string and no error, because the iterator of a failed
// stream equals the end at once. The fonts_read member and the ASSERT_FALSE checks on dejavu() and
// the other fonts rely on that to notice a font that couldn't be read.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The parent folders come first because an output stream creates a file but no directories. The
// stream is a temporary that closes at the end of its statement, so the bytes are written and the
// file's time is set before the caller goes on; the cache tests change that time right afterwards.
void write_bytes(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs the command through the shell and collects its standard output. The exit status is dropped,
// so a program that is missing and one that finds nothing both give an empty string; the fc-list
// checks further down read empty as "no such font".
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// This computer's font file for a family, as fontconfig finds it.
std::string system_font_bytes(const std::string& family) {
  // fc-match names its closest match when the family isn't installed, so non-empty bytes don't
  // prove that the family was found. Tests that depend on the family itself read it back from the
  // written file with family_in_file. The quotes keep a name with spaces in one argument.
  const std::string file = command_output("fc-match -f '%{file}' '" + family + "'");
  return read_bytes(file);
}

// The family fontconfig reads from a font file.
std::string family_in_file(const fs::path& file) {
  // fc-scan reads the file it is given, whether or not fontconfig knows its folder. A font can
  // carry its family name several times, for example in several languages; index 0 takes the
  // first, so the answer is one name that can be compared directly.
  return command_output("fc-scan --format '%{family[0]}' '" + file.string() + "'");
}

// Builds one stylesheet block. An empty style or weight leaves its line out, and the address goes
// in as given, so a caller can wrap it in quotes. The format always says truetype, which means a
// .woff2 face differs from the others by its address alone.
std::string face(const std::string& weight, const std::string& style, const std::string& url) {
  std::string block = "/* latin */\n@font-face {\n  font-family: 'Test';\n";
  if (!style.empty()) block += "  font-style: " + style + ";\n";
  if (!weight.empty()) block += "  font-weight: " + weight + ";\n";
  return block + "  font-display: swap;\n  src: url(" + url + ") format('truetype');\n}\n";
}

// Builds the title clip from which the pack tests derive their needs: the words decide the script,
// the weight decides which font file is wanted, and the font name can turn the choice to a serif
// family.
model::clip::Clip text_clip(std::string words, std::uint16_t weight = 400,
                            std::optional<std::string> font = std::nullopt) {
  auto c = tools_support::clip_at(0, 1'000'000, model::clip::TrackKind::Titles);
  c.kind = model::clip::ClipKind::Title;
  model::clip::TextContent t;
  t.text = std::move(words);
  t.weight = weight;
  t.font = std::move(font);
  // There has to be a content object before the arrow on the next line may reach into it. The
  // emplace then makes text the alternative it holds.
  c.content = model::clip::ClipContent{};
  c.content->emplace<model::clip::TextContent>(std::move(t));
  return c;
}

// Read at first use: every process of the test program starts from these statics, and the
// other tests have no need of the fonts.
const std::string& dejavu() {
  static const std::string bytes = system_font_bytes("DejaVu Sans");
  return bytes;
}
const std::string& thai_sans() {
  static const std::string bytes = system_font_bytes("Noto Sans Thai");
  return bytes;
}
const std::string& naskh() {
  static const std::string bytes = system_font_bytes("Noto Naskh Arabic");
  return bytes;
}

// A fonts folder of the test's own and the web font service pointed at the local server.
class Fonts : public ::testing::Test {
 protected:
  // The real service is saved before the local one takes its place, and TearDown puts it back. The
  // service is global state, so without this pair a later test in the same process would still ask
  // for a server that is gone.
  void SetUp() override {
    qm_mcp_test::EnvGuard::set("QUILLMONT_FONTS", dir.path().string());
    saved = fonts::font_service();
    fonts::set_font_service(service());
  }
  void TearDown() override { fonts::set_font_service(saved); }

  // The second address is the prefix a font file must start with to be accepted, the one file_url
  // builds on. A face that points elsewhere is dropped when the stylesheet is read, so test
  // stylesheets have to take their addresses from file_url.
  fonts::FontService service() const {
    return {{server.base() + "/css2", server.base() + "/files/", false},
            server.base() + "/metadata/fonts"};
  }
  fonts::FontSource source() const { return service().source; }
  std::string file_url(const std::string& name) const { return server.base() + "/files/" + name; }
  const fs::path& folder() const { return dir.path(); }
  // The paths and queries the server has received, in the order it recorded them, since the last
  // forget_requests. Tests compare this list to show which files were fetched, and expect it empty
  // where the answer has to come from disk.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.target);
    return out;
  }

  // The system's fonts are read before the fake server's thread starts, which hands them out.
  bool fonts_read = !dejavu().empty() && !thai_sans().empty() && !naskh().empty();
  // Members are built from top to bottom and destroyed in reverse, so the order here matters: the
  // folder and the guard on its variable exist before SetUp sets that variable, and the server is
  // gone before the folder it served is.
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env{"QUILLMONT_FONTS"};
  FakeHttp server;
  fonts::FontService saved;
};

// ---------------------------------------------------------------------------------------------
// Icons and emoji

TEST_F(Fonts, EmojiSearchAnswersCatalogueRowsAndRefusesArgumentsOfTheWrongKind) {
  qm_mcp::MemoryHost host;
  const auto& catalogue = qm_core::catalog::emoji_catalogue();
  // More than 30 entries are needed, or the row count below wouldn't show a cut and the loop could
  // index past the end of the catalogue.
  ASSERT_GT(catalogue.entries().size(), 30u);

  // An empty query lists the catalogue in order, cut to 30, each row with the entry's fields.
  const json all = first_json(qm_mcp::dispatch::call_tool(host, "emoji_search", json::object()));
  ASSERT_EQ(all.at("emoji").size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) {
    const auto& e = catalogue.entries()[i];
    const json& row = all["emoji"][i];
    // Whole objects are compared, so an extra field fails the test just as a missing or wrong one
    // does.
    EXPECT_EQ(row, (json{{"glyph", e.emoji.glyph},
                         {"group", std::string(catalogue.group_of(i))},
                         {"id", e.emoji.id},
                         {"moving", e.moving},
                         {"name", e.emoji.name},
                         {"tones", e.tones}}))
        << i;
  }
  // Keys in byte order, compact.
  const std::string text =
      first_text(qm_mcp::dispatch::call_tool(host, "emoji_search", {{"limit", 1}}));
  EXPECT_TRUE(text.starts_with("{\"emoji\":[{\"glyph\":")) << text;

  // An emoji character is a query; the group narrows.
  const json fire =
      first_json(qm_mcp::dispatch::call_tool(host, "emoji_search", {{"query", "🔥"}}));
  ASSERT_FALSE(fire["emoji"].empty());
  EXPECT_EQ(fire["emoji"][0]["id"], "fire");
  const json animals = first_json(
      qm_mcp::dispatch::call_tool(host, "emoji_search", {{"group", "animals"}, {"limit", 500}}));
  // The loop below passes when there are no rows at all, so the list has to be shown non-empty
  // first. The limit of 500 lifts the usual cut at 30 so that more of the group is checked.
  ASSERT_FALSE(animals["emoji"].empty());
  for (const json& row : animals["emoji"]) EXPECT_EQ(row["group"], "animals") << row.dump();

  struct Case {
    json limit;
    std::size_t rows;
  };
  // Zero is a real limit and gives no rows, while a negative one counts as not given: -5 falls
  // back to the default of 30.
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{-5, 30}}) {
    const json r =
        first_json(qm_mcp::dispatch::call_tool(host, "emoji_search", {{"limit", c.limit}}));
    EXPECT_EQ(r["emoji"].size(), c.rows) << c.limit.dump();
  }
  // A value of the wrong kind is refused, naming it.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "emoji_search", {{"query", 7}})),
            "emoji_search: query: invalid type: integer `7`, expected a string");
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "emoji_search", {{"limit", "4"}})),
            "emoji_search: limit: invalid type: string \"4\", expected a whole number");
}

TEST_F(Fonts, IconsSearchAnswersTheIconNames) {
  qm_mcp::MemoryHost host;
  const json rocket =
      first_json(qm_mcp::dispatch::call_tool(host, "icons_search", {{"query", "rocket"}}));
  ASSERT_TRUE(rocket["icons"].is_array());
  ASSERT_FALSE(rocket["icons"].empty());
  EXPECT_EQ(rocket["icons"][0], "rocket");
  // Each name offered has to be one the icon catalogue can look up again, otherwise a client could
  // pick an icon from the search that can't be drawn.
  for (const json& name : rocket["icons"])
    EXPECT_NE(qm_core::catalog::icon_by_name(name.get<std::string>()), nullptr) << name;
  const json two = first_json(
      qm_mcp::dispatch::call_tool(host, "icons_search", {{"query", "chart"}, {"limit", 2}}));
  EXPECT_EQ(two["icons"].size(), 2u);
  const json deflt = first_json(
      qm_mcp::dispatch::call_tool(host, "icons_search", {{"query", "a"}, {"limit", -1}}));
  // As with the emoji search, a negative limit becomes the default of 30 and isn't read as zero.
  EXPECT_EQ(deflt["icons"].size(), 30u);
}

// ---------------------------------------------------------------------------------------------
// The catalogue and its search

TEST(FontCatalogue, EntriesAndServiceRowsKeepWhatTheSearchNeeds) {
  struct Case {
    json item;
    std::optional<fonts::CatalogueFamily> want;
  };
  const std::vector<Case> cases = {
      {{{"name", "Inter"}, {"category", "Sans Serif"}, {"popularity", 12}},
       fonts::CatalogueFamily{"Inter", "Sans Serif", 12}},
      {{{"name", "A"}, {"category", "Serif"}, {"popularity", -3}},
       fonts::CatalogueFamily{"A", "Serif", 9999}},
      {{{"name", "B"}, {"popularity", 1.5}}, fonts::CatalogueFamily{"B", "", 9999}},
      {{{"name", "C"}, {"category", nullptr}, {"popularity", "4"}},
       fonts::CatalogueFamily{"C", "", 9999}},
      {{{"name", 5}, {"category", "Serif"}, {"popularity", 1}}, std::nullopt},
      {{{"category", "Serif"}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(fonts::catalogue_entry(c.item), c.want) << c.item.dump();

  const json service = json::array({{{"family", "Inter"},
                                     {"category", "Sans Serif"},
                                     {"popularity", 3},
                                     {"axes", json::array()}},
                                    {{"family", "Odd"}, {"category", 7}}});
  // The reduction renames family to name, keeps three fields and drops the rest, such as axes. It
  // checks no types: the category 7 passes through and the missing popularity turns into null.
  // Sorting out such values is left to the step that reads entries, which catalogue_entry shows
  // above.
  EXPECT_EQ(fonts::catalogue_family_rows(service),
            json::parse(R"([{"category":"Sans Serif","name":"Inter","popularity":3},
                            {"category":7,"name":"Odd","popularity":null}])"));
}

TEST(FontCatalogue, SearchRanksByMatchThenPopularity) {
  const std::vector<fonts::CatalogueFamily> families = {
      {"Noto Serif Interlaced", "Serif", 50},
      {"Inter Tight", "Sans Serif", 40},
      {"Inter", "Sans Serif", 90},
      {"Winter Sans", "Display", 5},
      {"Interstate", "Sans Serif", 10},
      {"Roboto", "Sans Serif", 1},
      {"Lora", "Serif", 9999},
      {"Merriweather", "Serif", 500},
      {"Playfair", "", 2},
      {"Unknown", "Serif", 9999},
  };
  const auto names = [](const std::vector<fonts::CatalogueFamily>& found) {
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.name);
    return out;
  };
  struct Case {
    std::string query;
    std::optional<std::string> category;
    std::size_t limit;
    std::vector<std::string> want;
  };
  // For the first case the query is trimmed and its case ignored, then matches fall into three
  // tiers: the exact name (Inter, despite popularity 90), names that start with it (Interstate 10,
  // Inter Tight 40), and names that contain it (Winter Sans 5, Noto Serif Interlaced 50). Within a
  // tier the lower popularity number comes first. A category ignores case too but must match
  // whole, so Sans finds nothing among the Sans Serif families.
  const std::vector<Case> cases = {
      {"  INTER \n",
       std::nullopt,
       20,
       {"Inter", "Interstate", "Inter Tight", "Winter Sans", "Noto Serif Interlaced"}},
      {"", std::nullopt, 4, {"Roboto", "Playfair", "Winter Sans", "Interstate"}},
      {"", "serif", 20, {"Noto Serif Interlaced", "Merriweather", "Lora", "Unknown"}},
      {"", "SANS SERIF", 2, {"Roboto", "Interstate"}},
      {"inter", "Serif", 20, {"Noto Serif Interlaced"}},
      {"", "Sans", 20, {}},
      {"zzz", std::nullopt, 20, {}},
      {"", std::nullopt, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names(fonts::search_families(families, c.query, c.category, c.limit)), c.want)
        << "'" << c.query << "' " << c.category.value_or("-");
}

TEST_F(Fonts, CatalogueCacheIsUsedForSevenDaysThenFetchedAgain) {
  // The cache's age is its file's modification time, so the test moves that time instead of
  // waiting. Each write sets it to now, which is why the time is always changed after the content
  // is written.
  const fs::path cache = folder() / "catalog.json";
  write_bytes(
      cache,
      R"([{"name":"Cached","category":"Serif","popularity":1},{"name":3,"category":"Serif","popularity":2}])");
  const json service_answer = {
      {"familyMetadataList",
       {{{"family", "Fetched"}, {"category", "Display"}, {"popularity", 2}, {"subsets", {"latin"}}},
        {{"family", "Plain"}}}}};
  // The handler runs while a request is being answered and reads service_answer by reference, so
  // that value has to stay alive for as long as this handler is in place.
  server.on([&](const std::string& target) {
    if (target == "/metadata/fonts") return FakeResponse{200, ")]}'\n" + service_answer.dump()};
    return FakeResponse{404, "no"};
  });

  // 6 days 23 hours old: read without asking the service; a non-text name is skipped.
  fs::last_write_time(cache, fs::file_time_type::clock::now() - std::chrono::hours(6 * 24 + 23));
  auto fresh = fonts::catalogue();
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(*fresh, (std::vector<fonts::CatalogueFamily>{{"Cached", "Serif", 1}}));
  EXPECT_TRUE(targets().empty());

  // Seven days old: fetched again past the guard line, and the reduced list replaces the cache.
  fs::last_write_time(cache, fs::file_time_type::clock::now() - std::chrono::hours(7 * 24));
  auto fetched = fonts::catalogue();
  ASSERT_TRUE(fetched) << fetched.error();
  // Plain came without a category or a popularity. The cache file keeps both as null, and reading
  // them gives the empty category and 9999.
  EXPECT_EQ(*fetched,
            (std::vector<fonts::CatalogueFamily>{{"Fetched", "Display", 2}, {"Plain", "", 9999}}));
  EXPECT_EQ(targets(), std::vector<std::string>{"/metadata/fonts"});
  EXPECT_EQ(
      read_bytes(cache),
      R"([{"category":"Display","name":"Fetched","popularity":2},{"category":null,"name":"Plain","popularity":null}])");
  // The new cache is fresh; dated in the future it is not.
  server.forget_requests();
  EXPECT_TRUE(fonts::catalogue());
  EXPECT_TRUE(targets().empty());
  fs::last_write_time(cache, fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(fonts::catalogue());
  EXPECT_EQ(targets().size(), 1u);
  // The lock file stays for the next writer; no temporary file does.
  for (const auto& entry : fs::directory_iterator(folder()))
    EXPECT_TRUE(entry.path().filename() == "catalog.json" ||
                entry.path().filename() == fonts::catalogue_lock_name)
        << "left behind: " << entry.path();

  // A stale cache is no fallback when the service fails.
  fs::last_write_time(cache, fs::file_time_type::clock::now() - std::chrono::hours(8 * 24));
  server.on([](const std::string&) { return FakeResponse{503, "down"}; });
  auto failed = fonts::catalogue();
  ASSERT_FALSE(failed);
  // An error status counts as a failed request, reported with 22, curl's exit code for that case.
  // Only the start of the message is compared, since the status text follows it.
  EXPECT_TRUE(failed.error().starts_with("couldn't reach Google Fonts: curl: (22)"))
      << failed.error();
}

TEST_F(Fonts, CatalogueRefusesAnswersOfAnotherShape) {
  struct Case {
    std::string body;
    std::string error_start;
  };
  // The first body has no JSON to find, the second lacks the expected list, and the third has it
  // as an object where an array is needed; these three share one message. Broken JSON is told
  // apart by carrying the parser's own message.
  const std::vector<Case> cases = {
      {"<html>no braces</html>", "unexpected answer from Google Fonts"},
      {")]}'\n{\"families\":[]}", "unexpected answer from Google Fonts"},
      {"{\"familyMetadataList\":{}}", "unexpected answer from Google Fonts"},
      {"{\"familyMetadataList\":[", "[json.exception.parse_error"},
  };
  for (const Case& c : cases) {
    server.on([&](const std::string&) { return FakeResponse{200, c.body}; });
    auto got = fonts::catalogue();
    ASSERT_FALSE(got) << c.body;
    EXPECT_TRUE(got.error().starts_with(c.error_start)) << c.body << " -> " << got.error();
    // A refused answer must not be stored. With a cache on disk the next round of this loop would
    // be answered from it, and the server's new body would never be read.
    EXPECT_FALSE(fs::exists(folder() / "catalog.json"));
  }
  // A fresh cache that is valid JSON but no array is an empty catalogue; broken JSON fails.
  write_bytes(folder() / "catalog.json", "{\"a\":1}");
  auto empty = fonts::catalogue();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  write_bytes(folder() / "catalog.json", "[{");
  EXPECT_FALSE(fonts::catalogue());
}

TEST_F(Fonts, FontsSearchMarksFamiliesInstalledByTheirExactFolderName) {
  // The file has just been written, so it counts as fresh and the searches below run without a
  // request. Inter Tight has a null category to show that the tool answers it as an empty text.
  write_bytes(folder() / "catalog.json",
              R"([{"name":"Inter","category":"Sans Serif","popularity":2},
                  {"name":"Lora","category":"Serif","popularity":1},
                  {"name":"Inter Tight","category":null,"popularity":3}])");
  fs::create_directories(folder() / "Inter");
  // This folder differs from the family Lora in one letter's case, which is enough for Lora to be
  // reported as not installed: folder names are compared exactly, unlike queries and categories.
  fs::create_directories(folder() / "lora");
  qm_mcp::MemoryHost host;
  const json all = first_json(qm_mcp::dispatch::call_tool(host, "fonts_search", json::object()));
  EXPECT_EQ(all, json::parse(R"({"fonts":[{"category":"Serif","family":"Lora","installed":false},
                                         {"category":"Sans Serif","family":"Inter","installed":true},
                                         {"category":"","family":"Inter Tight","installed":false}]})"));
  struct Case {
    json args;
    std::size_t rows;
  };
  // Traced against the three families above: 0 gives none, -5 falls back to the default and gives
  // all three, the category matches Inter alone because Inter Tight has none, and the query
  // matches Inter and Inter Tight.
  for (const Case& c : {Case{{{"limit", 0}}, 0}, Case{{{"limit", -5}}, 3}, Case{{{"limit", 1}}, 1},
                        Case{{{"category", "sans serif"}}, 1}, Case{{{"query", "inter"}}, 2}}) {
    const json r = first_json(qm_mcp::dispatch::call_tool(host, "fonts_search", c.args));
    EXPECT_EQ(r["fonts"].size(), c.rows) << c.args.dump();
  }
  // Values of the wrong kind are refused, naming them.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "fonts_search", {{"limit", 2.5}})),
            "fonts_search: limit: invalid type: floating point `2.5`, expected a whole number");
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "fonts_search", {{"category", 5}})),
            "fonts_search: category: invalid type: integer `5`, expected a string");
  EXPECT_TRUE(targets().empty());
  // The catalogue's failure is the tool's.
  fs::remove(folder() / "catalog.json");
  server.on([](const std::string&) { return FakeResponse{200, "nothing"}; });
  const json failed = qm_mcp::dispatch::call_tool(host, "fonts_search", {{"query", "x"}});
  EXPECT_TRUE(is_error(failed));
  EXPECT_EQ(first_text(failed), "unexpected answer from Google Fonts");
}

// ---------------------------------------------------------------------------------------------
// Stylesheets

TEST(FontStylesheets, FacesAreReadFromTheirBlocks) {
  const std::string p = "https://files.test/";
  // One face per rule. Plain, single-quoted and double-quoted addresses are read, and so are
  // quoted values and +300. Left out of font_faces are the italic c, the weight range of d, the
  // .woff2 file e, the foreign address f, and i, whose 70000 is more than 16 bits hold. The first
  // line shows that the words @font-face alone don't open a block.
  const std::string css =
      "junk before @font-face is not a block\n" + face("400", "normal", p + "a.ttf") +
      face("700", "normal", "'" + p + "b.ttf'") + face("400", "italic", p + "c.ttf") +
      face("100 900", "normal", p + "d.ttf") + face("500", "normal", p + "e.woff2") +
      face("600", "normal", "https://elsewhere.test/f.ttf") +
      face("+300", "", "\"" + p + "g.ttf\"") + face("'800'", "'normal'", p + "h.ttf") +
      face("70000", "normal", p + "i.ttf");
  EXPECT_EQ(fonts::font_faces(css, p),
            (std::vector<fonts::FontFace>{
                {400, p + "a.ttf"}, {700, p + "b.ttf"}, {300, p + "g.ttf"}, {800, p + "h.ttf"}}));
  // A family keeps its italics, once per style key, and takes digits only.
  const std::string family_css =
      css + face("400", "normal", p + "again.ttf") + face("700", "italic", p + "j.ttf");
  // The keys here are text, the weight with an i added for italics, so 70000 is kept although
  // font_faces drops it, and +300 is dropped although font_faces reads it. The second 400 face,
  // again.ttf, loses to a.ttf because the first face of a key wins.
  EXPECT_EQ(fonts::family_style_files(family_css, p),
            (std::vector<fonts::StyleFile>{{"400", p + "a.ttf"},
                                           {"700", p + "b.ttf"},
                                           {"400i", p + "c.ttf"},
                                           {"800", p + "h.ttf"},
                                           {"70000", p + "i.ttf"},
                                           {"700i", p + "j.ttf"}}));
  // The first occurrence of the property wins, and its value runs to the semicolon with the spaces
  // around it removed. A property that isn't there is told apart from an empty value by nullopt.
  EXPECT_EQ(fonts::css_value("font-weight: 400 ; font-weight: 700;", "font-weight:"), "400");
  EXPECT_EQ(fonts::css_value("font-style:normal", "font-weight:"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Installing and removing families

TEST_F(Fonts, InstallFetchesEveryStyleOnceAndFontconfigReadsTheFiles) {
  ASSERT_FALSE(dejavu().empty());
  // Six faces come down to three files. r.ttf takes the key 400, so r-cyrillic.ttf is passed over;
  // i.ttf gives 400i; b.woff2 and the range in v.ttf can't be used, which leaves the key 700 free
  // for b.ttf. With the stylesheet that makes the four requests counted below.
  const std::string css =
      face("400", "normal", file_url("r.ttf")) + face("400", "normal", file_url("r-cyrillic.ttf")) +
      face("400", "italic", file_url("i.ttf")) + face("700", "normal", file_url("b.woff2")) +
      face("100 900", "normal", file_url("v.ttf")) + face("700", "normal", file_url("b.ttf"));
  server.on([&](const std::string& target) {
    // The name arrives trimmed and with its space as a plus sign. Only the first request form is
    // answered, so an install that fell through to a later form would get 404 and fail here.
    if (target.starts_with("/css2?family=Test+Sans:ital,wght@0,100;0,200;"))
      return FakeResponse{200, css, "text/css"};
    if (target.starts_with("/files/")) return FakeResponse{200, dejavu(), "font/ttf"};
    return FakeResponse{404, "no"};
  });
  // The counter belongs to the whole process and earlier tests may have moved it, so the test
  // compares it with a value read beforehand and not with a fixed number.
  const std::uint64_t generation = qm_engine::text::font_generation();
  qm_mcp::MemoryHost host;
  const json r = qm_mcp::dispatch::call_tool(host, "fonts_install", {{"family", "  Test Sans \t"}});
  ASSERT_FALSE(is_error(r)) << first_text(r);
  EXPECT_EQ(first_text(r), R"({"family":"Test Sans","styles":["400","400i","700"]})");
  EXPECT_GT(qm_engine::text::font_generation(), generation);
  const fs::path family = folder() / "Test Sans";
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(family)) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"400.ttf", "400i.ttf", "700.ttf"}));
  for (const std::string& f : files) {
    EXPECT_EQ(read_bytes(family / f), dejavu()) << f;
    EXPECT_EQ(family_in_file(family / f), "DejaVu Sans") << f;
  }
  EXPECT_EQ(targets().size(), 4u);  // the stylesheet, then r.ttf, i.ttf and b.ttf

  // Everything present: only the stylesheet is asked for again.
  server.forget_requests();
  const json again = qm_mcp::dispatch::call_tool(host, "fonts_install", {{"family", "Test Sans"}});
  EXPECT_EQ(first_text(again), first_text(r));
  EXPECT_EQ(targets().size(), 1u);
  // This function answers family folder names, not the names of the files inside them.
  EXPECT_EQ(fonts::installed_font_files(), std::vector<std::string>{"Test Sans"});
}

TEST_F(Fonts, InstallFallsBackThroughTheThreeRequestForms) {
  ASSERT_FALSE(dejavu().empty());
  struct Case {
    const char* name;
    bool italic_form;  // answers the first form
    bool weight_form;  // answers the second
    std::vector<std::string> styles;
    std::size_t stylesheet_requests;
  };
  // Both is served by the first form. Upright gets status 400 for it and is served by the second,
  // with no italics. Single gets 400, then a successful stylesheet without faces, and is served by
  // the bare name. That makes one, two and three stylesheet requests.
  for (const Case& c : {Case{"Both", true, true, {"400", "400i"}, 1},
                        Case{"Upright", false, true, {"400", "700"}, 2},
                        Case{"Single", false, false, {"400"}, 3}}) {
    server.forget_requests();
    server.on([&](const std::string& target) {
      // Targets are compared whole, so a request with another order or number of weights finds no
      // match and gets 404. The install then moves on to the next form, and the styles or the
      // request count no longer fit the case.
      const std::string base = std::string("/css2?family=") + c.name;
      if (target.starts_with("/files/")) return FakeResponse{200, dejavu()};
      if (target ==
          base +
              ":ital,wght@0,100;0,200;0,300;0,400;0,500;0,600;0,700;0,800;0,900;1,100;1,200;1,300;"
              "1,400;1,500;1,600;1,700;1,800;1,900")
        return c.italic_form ? FakeResponse{200, face("400", "normal", file_url("a.ttf")) +
                                                     face("400", "italic", file_url("b.ttf"))}
                             : FakeResponse{400, "bad axis"};
      // A successful answer without any face is no answer either.
      if (target == base + ":wght@100;200;300;400;500;600;700;800;900")
        return c.weight_form ? FakeResponse{200, face("400", "normal", file_url("a.ttf")) +
                                                     face("700", "normal", file_url("c.ttf"))}
                             : FakeResponse{200, "/* nothing */"};
      if (target == base) return FakeResponse{200, face("400", "normal", file_url("a.ttf"))};
      return FakeResponse{404, "no"};
    });
    auto got = fonts::install_family_in(source(), folder(), c.name);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.styles) << c.name;
    std::size_t sheets = 0;
    for (const std::string& t : targets()) sheets += t.starts_with("/css2") ? 1 : 0;
    EXPECT_EQ(sheets, c.stylesheet_requests) << c.name;
  }
}

// A font service that answers every connection on a thread of its own, holds the stylesheet
// until `sheets_together` requests for it have come in, and sends font files in slow pieces:
// installs started together are then downloading into one folder at the same moment.
class SlowFontService {
 public:
  // Opens the socket and starts to answer at once. The stylesheet is set later with set_css,
  // because its addresses contain the port, which isn't known until the constructor has run.
  SlowFontService(std::string font, int sheets_together)
      : font_(std::move(font)), together_(sheets_together) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the system choose a free one; getsockname reads back which.
    // A fixed port could clash with another test process running at the same time.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener_, 16) != 0)
      ADD_FAILURE() << "the slow server can't listen";
    socklen_t length = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    // The thread starts in the body and not in the initializer list, because accept_loop uses
    // members declared after acceptor_, such as answering_, and these are built by now.
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  SlowFontService(const SlowFontService&) = delete;
  SlowFontService& operator=(const SlowFontService&) = delete;
  // The order matters. Once the accepting thread has ended, answering_ can't grow any more and may
  // be walked without a lock, and nothing polls the listener when it is closed. An answer still
  // waiting for its partner can hold this up for its ten seconds.
  ~SlowFontService() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& t : answering_) t.join();
    ::close(listener_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Takes the lock because the server is already accepting by the time this is called, and the
  // answering threads read css_ under the same mutex.
  void set_css(std::string css) {
    std::lock_guard hold(mutex_);
    css_ = std::move(css);
  }
  int file_requests() const { return files_; }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The timeout of 50 ms brings the loop back to look at stop_ even when nobody connects;
      // without it the destructor would wait forever in join. A timeout and an error both start
      // the next round.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // Only the accepting thread adds to answering_, so the list needs no lock until the
      // destructor has joined that thread. The lambda copies the connection number, since the
      // variable is gone after this round.
      if (conn >= 0)
        answering_.emplace_back([this, conn] {
          // answer returns early in several places, so the connection is closed here, once, for
          // each of those ways out.
          answer(conn);
          ::close(conn);
        });
    }
  }
  void answer(int conn) {
    std::string head;
    char buffer[4096];
    // A request can arrive in several pieces, so reading goes on until the blank line that ends
    // the headers. A client that hangs up before that gets no answer.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    // The target lies between the first two spaces of the request line. In "GET /files/r.ttf
    // HTTP/1.1" they are at 3 and 16, so the text starts at 4 and is 16 - 3 - 1 = 12 characters
    // long.
    const std::size_t sp = head.find(' ');
    const std::string target = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    std::string body = "no";
    int status = 404;
    if (target.starts_with("/css2")) {
      std::unique_lock hold(mutex_);
      ++sheets_;
      ready_.notify_all();
      // Waiting releases the mutex, which lets the next request in to count itself and wake this
      // one. The count is never lowered, so once enough have come, later stylesheets are answered
      // without a pause. The ten seconds keep a lone request from hanging: it gets its stylesheet
      // anyway.
      ready_.wait_for(hold, std::chrono::seconds(10), [&] { return sheets_ >= together_; });
      body = css_;
      status = 200;
    } else if (target.starts_with("/files/")) {
      ++files_;
      body = font_;
      status = 200;
    }
    const std::string header = "HTTP/1.1 " + std::to_string(status) +
                               " Answer\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a client that has hung up into an error return. Without it the
    // SIGPIPE signal would end the whole test program.
    if (::send(conn, header.data(), header.size(), MSG_NOSIGNAL) <= 0) return;
    constexpr std::size_t pieces = 12;
    // Adding one keeps the piece above zero for short bodies and limits the count to twelve. For
    // 1200 bytes it is 101: eleven full pieces make 1111, and the last one carries 89. With the
    // pauses a file takes about 180 ms, long enough for two installs to overlap.
    const std::size_t piece = body.size() / pieces + 1;
    for (std::size_t sent = 0; sent < body.size();) {
      const std::size_t n = std::min(piece, body.size() - sent);
      if (::send(conn, body.data() + sent, n, MSG_NOSIGNAL) <= 0) return;
      sent += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

  std::string css_, font_;
  int together_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> files_{0};
  // Guards css_ and sheets_, and goes with ready_. The two atomics do without it: stop_ is set by
  // the test's thread and read by the accepting one, and files_ is raised by answering threads and
  // read by the test.
  std::mutex mutex_;
  std::condition_variable ready_;
  int sheets_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> answering_;
};

// An install in a process of its own: this test program started again with only the test below,
// which installs the family named in its environment and prints what the install answered. (A
// fork alone would copy the locks other threads hold at that moment.)
constexpr const char* child_env = "QM_TEST_FONT_INSTALL";

// The values left at -1 mean that no child was started; child_answer checks the pid before it
// touches the descriptor.
struct InstallingChild {
  pid_t pid = -1;
  int answer_fd = -1;
};

InstallingChild install_in_child(const fonts::FontSource& source, const fs::path& folder,
                                 const char* family) {
  int out[2];
  // Both ends close when a program is started, but the copy that adddup2 makes on standard output
  // doesn't. The child therefore holds the writing end as its standard output alone, and neither
  // child inherits the other's pipe.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The link names the running test program itself, so the child is the same build wherever the
  // program lies. Path and filter are kept as strings because argv needs writable characters that
  // outlive the call.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=FontInstallChild.InstallsForItsParent";
  char* argv[] = {self.data(), filter.data(), nullptr};
  // Four values travel in one variable, separated by line breaks: the stylesheet address, the file
  // prefix, the folder and the family. The child test splits them in this order, so the two places
  // have to change together.
  std::vector<std::string> env = {std::string(child_env) + "=" + source.css_address + "\n" +
                                  source.file_prefix + "\n" + folder.string() + "\n" + family};
  // The rest of the environment is passed on, but a value of this variable that is already there
  // is skipped. Otherwise the child would have it twice, and which one getenv finds would be left
  // to chance.
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with(child_env)) env.emplace_back(*e);
  std::vector<char*> envp;
  // The pointers are taken once the list is complete. Adding a string afterwards could move the
  // others, and the pointers to them would no longer be good.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // The parent's writing end is closed below whether or not the start worked. child_answer reads
  // until the end of the pipe, and that comes only when no process holds the writing end any more.
  const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawn returns the error number itself, with zero for success. After a failure nobody
  // will read the pipe, so the reading end has to be closed here.
  if (spawned != 0) {
    ::close(out[0]);
    return {};
  }
  return {pid, out[0]};
}

// The child's style keys joined with ",", or "error: " and its failure.
std::string child_answer(const InstallingChild& child) {
  if (child.pid < 0) return "no child";
  std::string text;
  char buffer[512];
  // The pipe is read to its end before the child is waited for. The other way round, a child with
  // more output than the pipe holds would block in its write while the parent waits for it to
  // finish.
  for (ssize_t n; (n = ::read(child.answer_fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(child.answer_fd);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  // GoogleTest prints its own lines to the same output, so the answer is found by this marker. It
  // has to match the text that the child test prints.
  constexpr std::string_view marker = "install answered: ";
  const std::size_t at = text.find(marker);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos)
    return "the child failed: " + text;
  // Cuts out the rest of the marker's line. With the marker at 100 and the line break at 130, 130
  // - 100 - 18 leaves the 12 characters of "400,400i,700".
  return text.substr(at + marker.size(), text.find('\n', at) - at - marker.size());
}

// In an ordinary run the variable isn't set and the test is skipped. As a child it prints a failed
// install as text and still exits with 0, so the parent reports the install's own error and not
// just a failed child.
TEST(FontInstallChild, InstallsForItsParent) {
  const char* asked = std::getenv(child_env);
  if (!asked) GTEST_SKIP() << "runs as the child of TwoProcessesInstallingIntoOneFolder";
  std::vector<std::string> parts;
  std::string_view rest = asked;
  // Each round adds the part before the next line break and then drops it together with the break.
  // The last part has no break after it, so it is added after the loop; that makes four parts for
  // three breaks.
  for (std::size_t at; (at = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(at + 1))
    parts.emplace_back(rest.substr(0, at));
  parts.emplace_back(rest);
  ASSERT_EQ(parts.size(), 4u);
  auto got = fonts::install_family_in({parts[0], parts[1], false}, parts[2], parts[3]);
  std::string text;
  if (!got)
    text = "error: " + got.error();
  else
    for (const std::string& key : *got) text += (text.empty() ? "" : ",") + key;
  std::printf("install answered: %s\n", text.c_str());
}

TEST_F(Fonts, TwoProcessesInstallingIntoOneFolderLeaveWholeFilesAndBothSucceed) {
  ASSERT_FALSE(dejavu().empty());
  // Two stylesheets have to be waiting before either is answered, one for each child. This ties
  // the number to the two installs below.
  SlowFontService service(dejavu(), 2);
  const std::string files = service.base() + "/files/";
  service.set_css(face("400", "normal", files + "r.ttf") + face("400", "italic", files + "i.ttf") +
                  face("700", "normal", files + "b.ttf"));
  const fonts::FontSource source{service.base() + "/css2", service.base() + "/files/", false};
  // Both children are started before either answer is read. Reading the first one's answer in
  // between would leave it alone at the stylesheet until the server's ten seconds are over, and
  // the installs would never meet.
  const InstallingChild first = install_in_child(source, folder(), "Race Sans");
  const InstallingChild second = install_in_child(source, folder(), "Race Sans");
  EXPECT_EQ(child_answer(first), "400,400i,700");
  EXPECT_EQ(child_answer(second), "400,400i,700");
  // The second install waited and found every file whole, so each was downloaded once.
  EXPECT_EQ(service.file_requests(), 3);
  std::set<std::string> names;
  // The listing has to match exactly, so a partial or temporary file left in the family folder by
  // either process fails the test as well as a broken font does.
  for (const auto& e : fs::directory_iterator(folder() / "Race Sans")) {
    names.insert(e.path().filename().string());
    EXPECT_EQ(read_bytes(e.path()), dejavu()) << e.path();
  }
  EXPECT_EQ(names, (std::set<std::string>{"400.ttf", "400i.ttf", "700.ttf"}));
}

TEST_F(Fonts, InstallRefusalsAndFailuresSayWhatWentWrong) {
  ASSERT_FALSE(dejavu().empty());
  qm_mcp::MemoryHost host;
  // Names refused before any request.
  const std::string long_name(65, 'a');
  struct Refused {
    json args;
    std::string text;
  };
  // A family that isn't given is treated as an empty name, while one of the wrong kind is refused
  // for its kind. A hyphen and an accented letter aren't allowed in a name. The message quotes the
  // name after trimming, so the spaces around Fira-Sans are gone.
  for (const Refused& c :
       {Refused{json::object(), "\"\" isn't a Google Fonts family name"},
        Refused{{{"family", 12}},
                "fonts_install: family: invalid type: integer `12`, expected a string"},
        Refused{{{"family", " Fira-Sans "}}, "\"Fira-Sans\" isn't a Google Fonts family name"},
        Refused{{{"family", "Café"}}, "\"Café\" isn't a Google Fonts family name"},
        Refused{{{"family", long_name}},
                "\"" + long_name + "\" isn't a Google Fonts family name"}}) {
    const json r = qm_mcp::dispatch::call_tool(host, "fonts_install", c.args);
    EXPECT_TRUE(is_error(r));
    EXPECT_EQ(first_text(r), c.text);
  }
  EXPECT_TRUE(targets().empty());
  // 64 characters is the longest name let through. It fails for another reason than the 65 above:
  // the request was made and the service doesn't know the family.
  EXPECT_TRUE(fonts::install_family_in(source(), folder(), std::string(64, 'a'))
                  .error()
                  .starts_with("Google Fonts has no family"));

  struct Failing {
    const char* name;
    std::string css;
    FakeResponse file;
    std::string text_start;
    bool folder_stays;
  };
  // The family folder is made only once there is a file to fetch, so an unknown family and one
  // with nothing but .woff2 leave none behind. The other three fail at the file and leave an empty
  // folder. The body "tru" is one byte short of the four-byte tag that a font file starts with.
  const std::vector<Failing> failing = {
      {"Nope",
       "",
       {},
       "Google Fonts has no family called \"Nope\" (fonts_search finds them)",
       false},
      {"Woff",
       face("400", "normal", file_url("a.woff2")),
       {},
       "Google Fonts sent no files for \"Woff\"",
       false},
      {"Html",
       face("400", "normal", file_url("a.ttf")),
       {200, "<html>not a font</html>"},
       "the Html download isn't a font file",
       true},
      {"Tiny",
       face("400", "normal", file_url("a.ttf")),
       {200, "tru"},
       "the Tiny download isn't a font file",
       true},
      {"Gone",
       face("400", "normal", file_url("a.ttf")),
       {404, "gone"},
       "couldn't download Gone 400: curl: (22)",
       true},
  };
  for (const Failing& c : failing) {
    server.on([&](const std::string& target) {
      if (target.starts_with("/files/")) return c.file;
      if (target.starts_with("/css2") && !c.css.empty()) return FakeResponse{200, c.css};
      return FakeResponse{404, "no"};
    });
    const json r = qm_mcp::dispatch::call_tool(host, "fonts_install", {{"family", c.name}});
    EXPECT_TRUE(is_error(r)) << c.name;
    EXPECT_TRUE(first_text(r).starts_with(c.text_start)) << c.name << ": " << first_text(r);
    const fs::path family = folder() / c.name;
    EXPECT_EQ(fs::exists(family), c.folder_stays) << c.name;
    if (fs::exists(family)) {
      EXPECT_TRUE(fs::is_empty(family)) << c.name << " keeps a partial file";
    }
  }

  // A later failure keeps the styles fetched before it; a second try fetches only the rest.
  int file_calls = 0;
  server.on([&](const std::string& target) {
    if (target.starts_with("/css2"))
      return FakeResponse{
          200, face("400", "normal", file_url("a.ttf")) + face("700", "normal", file_url("b.ttf"))};
    if (target == "/files/a.ttf") return FakeResponse{200, dejavu()};
    return FakeResponse{++file_calls == 1 ? 500 : 200, dejavu()};
  });
  auto first = fonts::install_family_in(source(), folder(), "Half");
  ASSERT_FALSE(first);
  EXPECT_TRUE(fs::exists(folder() / "Half" / "400.ttf"));
  server.forget_requests();
  auto second = fonts::install_family_in(source(), folder(), "Half");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, (std::vector<std::string>{"400", "700"}));
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "/css2?family=Half:ital,wght@0,100;0,200;0,300;0,400;0,500;0,600;0,700;"
                           "0,800;0,900;1,100;1,200;1,300;1,400;1,500;1,600;1,700;1,800;1,900",
                           "/files/b.ttf"}));
}

TEST_F(Fonts, RemoveDeletesTheFamilyOnce) {
  write_bytes(folder() / "Inter" / "400.ttf", dejavu());
  const std::uint64_t generation = qm_engine::text::font_generation();
  ASSERT_TRUE(fonts::remove_family(" Inter "));
  EXPECT_FALSE(fs::exists(folder() / "Inter"));
  // One removal moves the counter by exactly one step, which tells the text engine's users that
  // the set of fonts has changed.
  EXPECT_EQ(qm_engine::text::font_generation(), generation + 1);
  auto twice = fonts::remove_family("Inter");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "Inter isn't downloaded");
  // A plain file with the family's name isn't a downloaded family: the removal refuses it and must
  // leave it where it is. A name that holds a path, such as ../x, is refused by the same name rule
  // as in the install.
  write_bytes(folder() / "Plain", "x");
  EXPECT_EQ(fonts::remove_family("Plain").error(), "Plain isn't downloaded");
  EXPECT_EQ(fonts::remove_family("../x").error(), "\"../x\" isn't a Google Fonts family name");
  EXPECT_EQ(fonts::remove_family("  ").error(), "\"\" isn't a Google Fonts family name");
  EXPECT_TRUE(fs::exists(folder() / "Plain"));
}

TEST_F(Fonts, InstalledFontFilesListsFoldersOnly) {
  fs::create_directories(folder() / "Inter");
  fs::create_directories(folder() / "Noto Sans JP");
  // The target of the link lies beside the fonts folder, because inside it would be listed as a
  // family of its own. That also means the test has to delete it by hand. A link to a folder
  // counts as a family, while loose files don't, whatever they are called.
  fs::create_directories(folder().parent_path() / (folder().filename().string() + "-linked"));
  fs::create_directory_symlink(folder().parent_path() / (folder().filename().string() + "-linked"),
                               folder() / "Linked");
  write_bytes(folder() / "Lora", "a file");
  write_bytes(folder() / "catalog.json", "[]");
  write_bytes(folder() / "loose.ttf", dejavu());
  EXPECT_EQ(fonts::installed_font_files(),
            (std::vector<std::string>{"Inter", "Linked", "Noto Sans JP"}));
  fs::remove_all(folder().parent_path() / (folder().filename().string() + "-linked"));
  // A fonts folder that doesn't exist yet gives an empty list and no error.
  qm_mcp_test::EnvGuard::set("QUILLMONT_FONTS", (folder() / "missing").string());
  EXPECT_TRUE(fonts::installed_font_files().empty());
}

TEST_F(Fonts, WithoutAFontsFolderToolsSaySoOrFindNothing) {
  qm_mcp_test::EnvGuard::set("QUILLMONT_FONTS", std::string());
  ASSERT_EQ(fonts::fonts_dir(), std::nullopt);
  qm_mcp::MemoryHost host(tools_support::project_with({text_clip("สวัสดี")}));
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"fonts_search", json::object()}, {"fonts_install", {{"family", "Inter"}}}}) {
    const json r = qm_mcp::dispatch::call_tool(host, name, args);
    EXPECT_TRUE(is_error(r)) << name;
    EXPECT_EQ(first_text(r), "no home folder") << name;
  }
  // Searching, installing and removing fail without a folder, but this tool and the export check
  // answer as if there were nothing to report, even though the project holds Thai text that would
  // otherwise need a pack.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(host, "fonts_packs", {{"use_packs", {"thai"}}})),
            R"({"packs":[],"project_needs":[],"system_font":[]})");
  EXPECT_TRUE(fonts::check_export_fonts(tools_support::project_with({text_clip("สวัสดี")}), false));
  EXPECT_EQ(fonts::remove_family("Inter").error(), "no home folder");
  EXPECT_TRUE(targets().empty());
}

// Requests go through the program's own HTTP client: with no curl program on PATH they still
// reach the stand-in service, and its refusals come back in the words curl used.
TEST_F(Fonts, WithoutCurlOnThePathRequestsStillReachTheService) {
  qm_mcp_test::TempDir empty_path;
  qm_mcp_test::EnvGuard path{"PATH"};
  qm_mcp_test::EnvGuard::set("PATH", empty_path.path().string());
  EXPECT_EQ(fonts::install_family_in(source(), folder(), "Inter").error(),
            "Google Fonts has no family called \"Inter\" (fonts_search finds them)");
  EXPECT_EQ(fonts::catalogue().error(),
            "couldn't reach Google Fonts: curl: (22) The requested URL returned error: 404");
  EXPECT_EQ(
      fonts::fetch_pack_in(source(), folder(), *scripts::pack_by_id("thai"), false, {400}, nullptr)
          .error(),
      "couldn't reach Google Fonts for Noto Sans Thai: curl: (22) The requested URL returned "
      "error: 404");
  EXPECT_FALSE(fs::exists(folder() / "Inter"));
}

TEST(FontCommand, RequestsRunWithTheirLimits) {
  // The strict flag decides https_only and nothing else; the limits on redirects, size and time
  // are the same for both values.
  for (const bool strict : {false, true}) {
    const auto r = fonts::font_get("https://fonts.example/css2", strict);
    EXPECT_EQ(r.address, "https://fonts.example/css2");
    EXPECT_EQ(r.https_only, strict);
    EXPECT_EQ(r.max_redirects, 5u);
    EXPECT_EQ(r.max_bytes, 20'000'000u);
    EXPECT_EQ(r.max_time, std::chrono::seconds(300));
    EXPECT_TRUE(r.fail_on_error_status);
  }
}

// ---------------------------------------------------------------------------------------------
// Script font packs

const scripts::ScriptPack& pack(std::string_view id) { return *scripts::pack_by_id(id); }

TEST_F(Fonts, PackWeightsAreSnappedBeforeTheyAreAskedFor) {
  ASSERT_FALSE(naskh().empty());
  struct Case {
    const char* id;
    bool serif;
    std::vector<std::uint16_t> asked;
    std::string query;  // after "?family="
  };
  // Weights go to the nearest hundred, with halves going up, and are held within what the family
  // has: 449 gives 400, 450 gives 500, 50 gives 100 and 1000 gives 900. The Arabic serif spans 400
  // to 700, so 900, 100 and 550 become 700, 400 and 600. The result is sorted and free of
  // duplicates, which is why 380 and 420 make a single 400.
  const std::vector<Case> cases = {
      {"thai", false, {380, 420}, "Noto+Sans+Thai:wght@400"},
      {"thai", false, {449, 450, 50, 1000}, "Noto+Sans+Thai:wght@100;400;500;900"},
      {"arab", true, {900, 100, 550}, "Noto+Naskh+Arabic:wght@400;600;700"},
      {"orya", true, {300, 800}, "Noto+Serif+Oriya:wght@400;700"},
  };
  for (const Case& c : cases) {
    server.forget_requests();
    // Each request is refused on purpose. The test is about the address that was asked for, and a
    // failure leaves no files that could shorten the next case's list.
    server.on([](const std::string&) { return FakeResponse{503, "down"}; });
    auto got = fonts::fetch_pack_in(source(), folder(), pack(c.id), c.serif, c.asked, nullptr);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("couldn't reach Google Fonts for " +
                                        std::string(c.serif ? pack(c.id).serif : pack(c.id).sans) +
                                        ": curl: (22)"))
        << got.error();
    EXPECT_EQ(targets(), std::vector<std::string>{"/css2?family=" + std::string(c.query)});
  }
  // Weights on disk are not asked for; with all of them there, nothing is.
  write_bytes(folder() / "Noto Naskh Arabic" / "400.ttf", naskh());
  write_bytes(folder() / "Noto Naskh Arabic" / "700.ttf", naskh());
  server.forget_requests();
  // 900, 100 and 400 snap to 700, 400 and 400, and both files are on disk. The result counts
  // downloaded bytes, so zero here is a success with nothing to do.
  auto none =
      fonts::fetch_pack_in(source(), folder(), pack("arab"), true, {900, 100, 400}, nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  EXPECT_TRUE(targets().empty());
}

TEST_F(Fonts, PackDownloadKeepsOnlyFontsThatDrawTheScript) {
  ASSERT_FALSE(thai_sans().empty());
  // The italic face shares weight 400 with the first and must not be chosen for it. The 500 face
  // leads to DejaVu Sans, which is a valid font but has no Thai letters, so it passes as a file
  // and fails as a pack.
  const std::string css = face("400", "normal", file_url("thai-400.ttf")) +
                          face("400", "italic", file_url("x.ttf")) +
                          face("700", "normal", file_url("thai-700.ttf")) +
                          face("500", "normal", file_url("latin.ttf"));
  server.on([&](const std::string& target) {
    if (target.starts_with("/css2")) return FakeResponse{200, css};
    if (target == "/files/latin.ttf") return FakeResponse{200, dejavu()};
    return FakeResponse{200, thai_sans()};
  });
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const fonts::PackProgress progress = [&](std::uint64_t d, std::uint64_t e) {
    reports.emplace_back(d, e);
  };
  const std::uint64_t generation = qm_engine::text::font_generation();
  auto got = fonts::fetch_pack_in(source(), folder(), pack("thai"), false, {700, 400}, progress);
  ASSERT_TRUE(got) << got.error();
  // The result is the number of bytes received, two copies of the same file here. The generation
  // rises once for each file put in place, hence by two.
  EXPECT_EQ(*got, 2 * thai_sans().size());
  EXPECT_EQ(qm_engine::text::font_generation(), generation + 2);
  for (const char* w : {"400.ttf", "700.ttf"}) {
    EXPECT_EQ(read_bytes(folder() / "Noto Sans Thai" / w), thai_sans());
    EXPECT_EQ(family_in_file(folder() / "Noto Sans Thai" / w), "Noto Sans Thai");
  }
  ASSERT_FALSE(reports.empty());
  // The first number is what has arrived and the second what is expected. The expected size starts
  // from the pack's estimate for two weights and may grow when the files turn out larger, so
  // progress never passes its total and never runs backwards.
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_LE(reports[i].first, reports[i].second);
    EXPECT_GE(reports[i].second, 2 * pack("thai").sans_bytes);
    if (i > 0) {
      EXPECT_GE(reports[i].first, reports[i - 1].first);
    }
  }
  EXPECT_EQ(reports.back().first, 2 * thai_sans().size());

  // A weight the stylesheet lacks, and a file that doesn't draw Thai.
  auto missing = fonts::fetch_pack_in(source(), folder(), pack("thai"), false, {300}, nullptr);
  EXPECT_EQ(missing.error(), "Google Fonts sent no Noto Sans Thai file for weight 300");
  auto latin = fonts::fetch_pack_in(source(), folder(), pack("thai"), false, {500}, nullptr);
  EXPECT_EQ(latin.error(), "the Noto Sans Thai download isn't a font file");
  // Neither the temporary name nor the final one may remain. A 500.ttf left here would count as
  // present at the next request, and the right file would never be fetched.
  EXPECT_FALSE(fs::exists(folder() / "Noto Sans Thai" / ".500.part"));
  EXPECT_FALSE(fs::exists(folder() / "Noto Sans Thai" / "500.ttf"));
}

TEST_F(Fonts, InstalledPacksCountWeightFilesOnly) {
  write_bytes(folder() / "Noto Sans Hebrew" / "400.ttf", std::string(10, 'a'));
  write_bytes(folder() / "Noto Sans Hebrew" / "700.TTF", std::string(32, 'b'));
  write_bytes(folder() / "Noto Sans Hebrew" / "+300.ttf", std::string(5, 'c'));
  write_bytes(folder() / "Noto Sans Hebrew" / "notes.txt", "x");
  write_bytes(folder() / "Noto Sans Hebrew" / "400-old.ttf", std::string(100, 'd'));
  write_bytes(folder() / "Noto Sans Hebrew" / "70000.ttf", std::string(100, 'e'));
  write_bytes(folder() / "Noto Serif JP" / "900.ttf", std::string(7, 'f'));
  fs::create_directories(folder() / "Noto Sans Thai");
  // A weight file is a number that fits 16 bits with a ttf ending in either case, so 400.ttf,
  // 700.TTF and +300.ttf count, and their sizes add up to 10 + 32 + 5 = 47. The text file, 400-old
  // and 70000 are passed over. The Thai folder holds no weights, so it isn't a pack at all.
  const auto packs = fonts::installed_packs_in(folder());
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0], (fonts::InstalledPack{&pack("jpan"), true, {900}, 7}));
  EXPECT_EQ(packs[1], (fonts::InstalledPack{&pack("hebr"), false, {300, 400, 700}, 47}));
  EXPECT_EQ(fonts::pack_rows(packs), json::parse(R"([
      {"family":"Noto Serif JP","id":"jpan","script":"Japanese","size":"0.1 MB","weights":[900]},
      {"family":"Noto Sans Hebrew","id":"hebr","script":"Hebrew","size":"0.1 MB","weights":[300,400,700]}])"));
}

TEST_F(Fonts, MissingPacksLeaveOutWhatIsOnDiskAndScriptsDrawnBySystemFonts) {
  // The weight 380 snaps to 400 for Thai. The two Hebrew clips, 700 and 420, merge into one need
  // with 400 and 700. Noto Serif on the Devanagari clip asks for the serif family, and the Latin
  // clip needs no pack.
  const auto project = tools_support::project_with(
      {text_clip("สวัสดี", 380), text_clip("שלום", 700), text_clip("שלום", 420),
       text_clip("नमस्ते", 400, "Noto Serif"), text_clip("Hello", 900)});
  // Looks at the folder afresh with each call, because the test changes what is on disk between
  // them.
  const auto needs = [&] { return fonts::missing_packs_in(folder(), project); };
  EXPECT_EQ(needs(), (std::vector<fonts::PackNeed>{{&pack("thai"), false, {400}},
                                                   {&pack("deva"), true, {400}},
                                                   {&pack("hebr"), false, {400, 700}}}));
  // The content is no font at all: whether a weight is there is judged by the file's name. Thai
  // then has what it needs and drops out, while Hebrew still lacks 400.
  write_bytes(folder() / "Noto Sans Hebrew" / "700.ttf", "x");
  write_bytes(folder() / "Noto Sans Thai" / "400.ttf", "x");
  EXPECT_EQ(needs(), (std::vector<fonts::PackNeed>{{&pack("deva"), true, {400}},
                                                   {&pack("hebr"), false, {400}}}));
  EXPECT_EQ(fonts::needed_pack_rows(needs()), json::parse(R"([
      {"family":"Noto Serif Devanagari","id":"deva","script":"Devanagari","size":"0.2 MB","weights":[400]},
      {"family":"Noto Sans Hebrew","id":"hebr","script":"Hebrew","size":"0.1 MB","weights":[400]}])"));
  const std::vector<std::string> deva = {"deva"};
  ASSERT_TRUE(qm_engine::font_packs::set_system_font(folder(), deva, true));
  // Devanagari drops out although none of its files are on disk, because its script is now marked
  // to be drawn with the system's font. Hebrew isn't marked and stays.
  EXPECT_EQ(needs(), (std::vector<fonts::PackNeed>{{&pack("hebr"), false, {400}}}));
}

TEST_F(Fonts, FetchingAProjectsPacksGoesOnPastAFailure) {
  ASSERT_FALSE(thai_sans().empty());
  server.on([&](const std::string& target) {
    if (target.starts_with("/css2?family=Noto+Sans+Devanagari")) return FakeResponse{503, "down"};
    if (target.starts_with("/css2?family=Noto+Sans+Thai"))
      return FakeResponse{200, face("400", "normal", file_url("thai.ttf"))};
    if (target.starts_with("/css2?family=Noto+Sans+Hebrew"))
      return FakeResponse{200, face("400", "normal", file_url("hebrew.ttf"))};
    if (target == "/files/thai.ttf") return FakeResponse{200, thai_sans()};
    return FakeResponse{200, dejavu()};  // DejaVu Sans draws Hebrew
  });
  const auto project =
      tools_support::project_with({text_clip("สวัสดี"), text_clip("नमस्ते"), text_clip("שלום")});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  // A pack that can't be fetched is added to the list of failures and the others are still tried.
  // The call as a whole succeeds, so a caller has to look at the list to learn whether something
  // is missing.
  auto failures = fonts::fetch_missing_packs_in(
      source(), folder(), project,
      [&](std::uint64_t d, std::uint64_t e) { reports.emplace_back(d, e); });
  ASSERT_TRUE(failures);
  ASSERT_EQ(failures->size(), 1u);
  const fonts::PackFailure& f = (*failures)[0];
  EXPECT_EQ(f.id, "deva");
  EXPECT_EQ(f.name, "Devanagari");
  EXPECT_EQ(f.family, "Noto Sans Devanagari");
  // Nothing of this file was received, so the size in the failure is the pack's estimate.
  EXPECT_EQ(f.bytes, pack("deva").sans_bytes);
  // Whether the failure names a system font depends on the computer the test runs on, so
  // fontconfig is asked for a font with the letter U+0915 and the two answers have to agree.
  EXPECT_EQ(f.system_font.has_value(), !command_output("fc-list ':charset=0915' family").empty());
  EXPECT_TRUE(fs::exists(folder() / "Noto Sans Thai" / "400.ttf"));
  EXPECT_TRUE(fs::exists(folder() / "Noto Sans Hebrew" / "400.ttf"));

  const std::uint64_t total =
      pack("thai").sans_bytes + pack("deva").sans_bytes + pack("hebr").sans_bytes;
  ASSERT_FALSE(reports.empty());
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_LE(reports[i].first, reports[i].second);
    EXPECT_GE(reports[i].second, total);
    if (i > 0) {
      EXPECT_GE(reports[i].first, reports[i - 1].first);
    }
  }
  // The Hebrew reports count on from the Thai file and the failed need's estimate.
  EXPECT_EQ(reports.back().first,
            pack("thai").sans_bytes + pack("deva").sans_bytes + dejavu().size());
  // The total starts as the sum of the three estimates. Finished needs count with their estimate,
  // but the running one counts with its real bytes; when DejaVu Sans is larger than the Hebrew
  // estimate, the count passes that sum and the total is raised to meet it.
  EXPECT_EQ(reports.back().second, std::max(total, reports.back().first));

  // Afterwards only the failed need is left.
  EXPECT_EQ(fonts::missing_packs_in(folder(), project),
            (std::vector<fonts::PackNeed>{{&pack("deva"), false, {400}}}));
}

TEST_F(Fonts, InstallingAPacksFamilyFetchesItsTwoWeightsAndDrawsWithItAgain) {
  ASSERT_FALSE(thai_sans().empty());
  // This weight isn't among the two that the install asks for. It shows that the styles in the
  // answer are what the folder holds afterwards, not just what was fetched this time.
  write_bytes(folder() / "Noto Sans Thai" / "100.ttf", thai_sans());
  const std::vector<std::string> thai = {"thai"};
  ASSERT_TRUE(qm_engine::font_packs::set_system_font(folder(), thai, true));
  server.on([&](const std::string& target) {
    if (target == "/css2?family=Noto+Sans+Thai:wght@400;700")
      return FakeResponse{
          200, face("400", "normal", file_url("a.ttf")) + face("700", "normal", file_url("b.ttf"))};
    if (target.starts_with("/files/")) return FakeResponse{200, thai_sans()};
    return FakeResponse{404, "no"};
  });
  qm_mcp::MemoryHost host;
  const json r = qm_mcp::dispatch::call_tool(host, "fonts_install", {{"family", "Noto Sans Thai"}});
  ASSERT_FALSE(is_error(r)) << first_text(r);
  EXPECT_EQ(first_json(r),
            json::parse(R"({"family":"Noto Sans Thai","styles":["100","400","700"]})"));
  // Installing the family takes back the mark to use the system's font. With the mark still there,
  // the script would go on being drawn without the files just downloaded.
  EXPECT_TRUE(qm_engine::font_packs::read_system_font_tags(folder()).empty());
  // The family's own name only, letter case included.
  server.forget_requests();
  (void)qm_mcp::dispatch::call_tool(host, "fonts_install", {{"family", "noto sans thai"}});
  ASSERT_FALSE(targets().empty());
  // The pack's way asks for the two weights alone. The long form with italics shows that the
  // lower-case name was treated as an ordinary family.
  EXPECT_TRUE(targets()[0].starts_with("/css2?family=noto+sans+thai:ital,wght@")) << targets()[0];
}

TEST_F(Fonts, FontsPacksReportsPacksSystemFontsAndTheProjectsNeeds) {
  write_bytes(folder() / "Noto Sans Thai" / "400.ttf", std::string(5'700'000, 'a'));
  // Two scripts are marked for the system's font, and use_packs then takes the mark from kore. The
  // id xyz belongs to no pack and is passed over without an error, and jpan, which wasn't named,
  // keeps its mark.
  const std::vector<std::string> on = {"kore", "jpan"};
  ASSERT_TRUE(qm_engine::font_packs::set_system_font(folder(), on, true));

  qm_mcp::MemoryHost without;
  const json r =
      qm_mcp::dispatch::call_tool(without, "fonts_packs", {{"use_packs", {"kore", "xyz"}}});
  ASSERT_FALSE(is_error(r)) << first_text(r);
  EXPECT_EQ(
      first_text(r),
      R"({"packs":[{"family":"Noto Sans Thai","id":"thai","script":"Thai","size":"5.7 MB","weights":[400]}],)"
      R"("project_needs":[],"system_font":["jpan"]})");
  EXPECT_EQ(qm_engine::font_packs::read_system_font_tags(folder()),
            (std::set<std::string>{"jpan"}));

  // Thai is on disk in 400 but the clip wants 700, so that weight is still needed. Korean lost its
  // mark in the call above and is needed again, while Japanese keeps its mark and is left out of
  // the needs.
  qm_mcp::MemoryHost with(tools_support::project_with(
      {text_clip("สวัสดี", 700), text_clip("한국어"), text_clip("ひらがな")}));
  const json needs = first_json(qm_mcp::dispatch::call_tool(with, "fonts_packs", json::object()));
  EXPECT_EQ(needs["project_needs"], json::parse(R"([
      {"family":"Noto Sans KR","id":"kore","script":"Korean","size":"6.2 MB","weights":[400]},
      {"family":"Noto Sans Thai","id":"thai","script":"Thai","size":"0.1 MB","weights":[700]}])"));
  EXPECT_EQ(needs["system_font"], json::array({"jpan"}));
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(with, "fonts_packs", {{"use_packs", "kore"}})),
            "fonts_packs: use_packs: invalid type: string \"kore\", expected an array");
  // A call refused for its arguments must change nothing: the marks are the same as before it.
  EXPECT_EQ(qm_engine::font_packs::read_system_font_tags(folder()),
            (std::set<std::string>{"jpan"}));
  EXPECT_TRUE(targets().empty());
}

// ---------------------------------------------------------------------------------------------
// The export's font check

TEST(FontAdvice, SizesAndSentencesOfTheAdvice) {
  struct Size {
    std::uint64_t bytes;
    const char* text;
  };
  // Sizes are millions of bytes with one decimal and never less than 0.1, so 20,000 bytes, which
  // would round to 0.0, still show as 0.1 MB, and 11,407,216 show as 11.4 MB.
  for (const Size& c :
       {Size{0, "0.1 MB"}, Size{20'000, "0.1 MB"}, Size{40'000, "0.1 MB"},
        Size{2'000'000, "2.0 MB"}, Size{5'700'000, "5.7 MB"}, Size{11'407'216, "11.4 MB"}})
    EXPECT_EQ(fonts::size_text(c.bytes), c.text) << c.bytes;

  // The fourth value is the system's own font for the script, or none. It decides the advice: when
  // each failed script has one, exporting with it is offered; otherwise the scripts without one
  // are named as showing boxes. That is why Japanese is listed among the failures below but not in
  // that warning.
  const fonts::PackFailure jp{"jpan", "Japanese", "Noto Sans JP", "Hiragino Sans", 2 * 5'703'608};
  const fonts::PackFailure kr{"kore", "Korean", "Noto Sans KR", std::nullopt, 6'170'740};
  const fonts::PackFailure th{"thai", "Thai", "Noto Sans Thai", std::nullopt, 20'000};
  EXPECT_EQ(fonts::missing_font_advice({jp}),
            "Couldn't download the Japanese font (Noto Sans JP, 11.4 MB) (no connection?). Try "
            "again when "
            "online, or export with this computer's own font for it (the preview uses it too).");
  EXPECT_EQ(fonts::missing_font_advice({jp, kr, th}),
            "Couldn't download the Japanese font (Noto Sans JP, 11.4 MB) and the Korean font (Noto "
            "Sans KR, "
            "6.2 MB) and the Thai font (Noto Sans Thai, 0.1 MB) (no connection?). This computer "
            "has no font "
            "for Korean or Thai either, so that text would show as boxes. Try again when online.");
}

TEST_F(Fonts, ExportOfflineIsRefusedUnlessSystemFontsAreAskedFor) {
  // Nothing listens on port 1: every request fails as it does offline.
  fonts::set_font_service(
      {{"http://127.0.0.1:1/css2", "http://127.0.0.1:1/files/", false}, "http://127.0.0.1:1/m"});
  const auto project =
      tools_support::project_with({text_clip("ひらがな"), text_clip("한국어", 700)});
  qm_mcp::MemoryHost host(project);
  // Stands in for the real export and only answers a path, so what is tested is whether the font
  // check lets the call through to it.
  host.options().export_video = [](const qm_mcp::ToolExportRequest&) -> qm_mcp::Answer {
    return nlohmann::json{{"path", "/tmp/out.mp4"}};
  };
  const json refused =
      qm_mcp::dispatch::call_tool(host, "export_variants", {{"aspects", {"16:9"}}});
  ASSERT_TRUE(is_error(refused));
  const std::string text = first_text(refused);
  // This part is the same on any computer, as the sizes come from the packs' estimates for one
  // weight each. What follows depends on the fonts installed here, so its exact wording is
  // compared only when neither script can be drawn.
  const std::string opening =
      "Not exported: Couldn't download the Japanese font (Noto Sans JP, 5.7 MB) and the Korean "
      "font "
      "(Noto Sans KR, 6.2 MB) (no connection?).";
  EXPECT_TRUE(text.starts_with(opening)) << text;
  EXPECT_TRUE(
      text.ends_with(" Pass system_fonts: true to export with this computer's font for it."))
      << text;
  // fontconfig says whether this computer draws either script at all.
  const bool has_jp = !command_output("fc-list ':charset=3042' family").empty();
  const bool has_kr = !command_output("fc-list ':charset=d55c' family").empty();
  if (!has_jp && !has_kr) {
    EXPECT_EQ(text,
              opening +
                  " This computer has no font for Japanese or Korean either, so that text would "
                  "show as boxes. Try again when online. Pass system_fonts: true to export with "
                  "this computer's font for it.");
  }
  // export_video refuses the same way; system_fonts of the wrong kind is refused, naming it.
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(
                host, "export_video", {{"accept_review", true}, {"system_fonts", false}})),
            text);
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(
                host, "export_video", {{"accept_review", true}, {"system_fonts", "yes"}})),
            "export_video: system_fonts: invalid type: string \"yes\", expected a boolean");

  // With system fonts the export goes on, and the scripts are no longer downloaded.
  const json passed = qm_mcp::dispatch::call_tool(host, "export_variants",
                                                  {{"aspects", {"16:9"}}, {"system_fonts", true}});
  ASSERT_FALSE(is_error(passed)) << first_text(passed);
  EXPECT_EQ(first_json(passed)["files"][0]["path"], "/tmp/out.mp4");
  // The choice is stored as marks in the fonts folder and so outlasts the call. The last check
  // below passes without system_fonts, although the service still can't be reached.
  EXPECT_EQ(qm_engine::font_packs::read_system_font_tags(folder()),
            (std::set<std::string>{"jpan", "kore"}));
  EXPECT_TRUE(fonts::missing_packs_in(folder(), project).empty());
  EXPECT_TRUE(fonts::check_export_fonts(project, false));
}

TEST_F(Fonts, ExportWithoutPackScriptsOrWithPacksOnDiskAsksForNothing) {
  const auto latin = tools_support::project_with({text_clip("Hello, world", 700)});
  const auto thai = tools_support::project_with({text_clip("สวัสดี", 400)});
  write_bytes(folder() / "Noto Sans Thai" / "400.ttf", thai_sans());
  // A download would fail with this answer, so the checks below can succeed only by not needing
  // one: Latin text belongs to no pack, and the Thai weight is already on disk.
  server.on([](const std::string&) { return FakeResponse{503, "down"}; });
  EXPECT_TRUE(fonts::check_export_fonts_in(source(), folder(), latin, false));
  EXPECT_TRUE(fonts::check_export_fonts(thai, false));
  // Without an open project the check is skipped and the tool's own handling answers.
  qm_mcp::MemoryHost none;
  EXPECT_EQ(first_text(qm_mcp::dispatch::call_tool(none, "export_variants", json::object())),
            "aspects is required");
  EXPECT_TRUE(targets().empty());
}

TEST(FontToolList, DefinitionsComeInTheirOrderWithTheirArguments) {
  const json list = qm_mcp::dispatch::tools_list().at("tools");
  // The full list holds other tools as well, so the font tools are looked up by name and their
  // place in it doesn't matter. Their order is checked on definitions() alone. A tool missing from
  // the list makes at() throw, which fails the test.
  std::map<std::string, json> by_name;
  for (const json& t : list) by_name[t["name"].get<std::string>()] = t;
  const json defs = fonts::definitions();
  std::vector<std::string> names;
  for (const json& d : defs) names.push_back(d["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"fonts_search", "fonts_install", "fonts_packs",
                                             "icons_search", "emoji_search"}));
  EXPECT_EQ(by_name.at("fonts_install")["inputSchema"]["required"], json::array({"family"}));
  EXPECT_EQ(by_name.at("icons_search")["inputSchema"]["required"], json::array({"query"}));
  EXPECT_FALSE(by_name.at("emoji_search")["inputSchema"].contains("required"));
  // The values are spelled as in the catalogue's category field, because the search matches a
  // category whole: a shortened Sans would find nothing.
  EXPECT_EQ(by_name.at("fonts_search")["inputSchema"]["properties"]["category"]["enum"],
            json::array({"Sans Serif", "Serif", "Display", "Handwriting", "Monospace"}));
  EXPECT_EQ(by_name.at("emoji_search")["inputSchema"]["properties"]["group"]["enum"].size(), 9u);
  EXPECT_EQ(by_name.at("fonts_packs")["inputSchema"]["properties"]["use_packs"]["items"],
            json({{"type", "string"}}));
}

}  // namespace tools_fonts_test
