// The session project, history, cut and version tools: argument reading, the host operations
// they call and the answers they give, on the in-memory host, a recording host and the file host.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "project_tools/arms.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/project_tools/project_tools.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace project_tools_session_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::Answer;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Goes in by tool name through dispatch, so a test covers the argument reading, the tool's own
// work and the shaping of the answer together.
json call(qm_mcp::ToolHost& host, std::string_view name, json args = json::object()) {
  return qm_mcp::dispatch::call_tool(host, name, std::move(args));
}

// Remembers what the arms hand to the host.
class RecordingHost final : public qm_mcp::ToolHost {
 public:
  // These lists grow in call order, so a test can check what reached the host and, by an unchanged
  // size, that a refused call never did.
  std::vector<std::string> titles;
  std::vector<fs::path> opened;
  std::vector<json> go_back;
  std::vector<json> switched;

  // A tool that needs the open project's content can't succeed on this host; it serves the tools
  // that go straight to another host operation.
  Answer with_project(const qm_mcp::ProjectStep&) override {
    return std::unexpected(std::string("no project here"));
  }
  Answer project_new(std::string_view title) override {
    titles.emplace_back(title);
    return json("made");
  }
  // Keeps the path as it arrives, after any locating, so the tilde test can compare it with the
  // real folder.
  Answer project_open(const fs::path& p) override {
    opened.push_back(p);
    return json{{"path", p.string()}};
  }
  Answer project_save(const json&) override { return json{{"saved", nullptr}}; }
  Answer open_project_switch(const json& which) override {
    switched.push_back(which);
    return json::object();
  }
  // Keeps the whole request, with the fields added on the way, so the test can compare it as one
  // object.
  Answer version_go_back(const json& request) override {
    go_back.push_back(request);
    return json{{"note", "asked"}};
  }
  bool guards_agent_paths() const override { return false; }
  Answer project_list() override { return json::array(); }
  fs::path library_folder() const override { return {}; }
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time, std::uint32_t) override {
    return std::unexpected(std::string("no"));
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(
      const qm_core::model::project::Project&, qm_core::Time, std::uint32_t) override {
    return std::unexpected(std::string("no"));
  }
  Answer export_video(const qm_mcp::ToolExportRequest&) override {
    return std::unexpected(std::string("no"));
  }
  json favourites() override { return json::array(); }
};

TEST(SessionTools, ProjectNewTitleIsTextOrUntitled) {
  RecordingHost host;
  // An absent title and an empty one differ: only the absent one becomes "Untitled", while ""
  // reaches the host as it is.
  const struct {
    json args;
    std::string title;
  } cases[] = {
      {json::object(), "Untitled"},
      {{{"title", ""}}, ""},
      {{{"title", "My video"}}, "My video"},
  };
  for (const auto& c : cases) {
    const json r = call(host, "project_new", c.args);
    ASSERT_FALSE(is_error(r)) << c.args;
    // A host answer that is a JSON string keeps its quotes.
    EXPECT_EQ(first_text(r), "\"made\"");
  }
  EXPECT_EQ(host.titles, (std::vector<std::string>{"Untitled", "", "My video"}));
  // A title that isn't text is refused, naming it; no project is made.
  EXPECT_EQ(first_text(call(host, "project_new", {{"title", 5}})),
            "project_new: title: invalid type: integer `5`, expected a string");
  // Still the three titles from the loop: the type check comes before the host call.
  EXPECT_EQ(host.titles.size(), 3u);
}

TEST(SessionTools, PathArgumentsAreRequiredTexts) {
  RecordingHost host;
  for (const char* tool : {"project_open", "open_project_switch", "open_project_close"}) {
    // A missing path and a null one get the same answer, without the tool's name in front; a value
    // of the wrong type gets the prefixed message checked below.
    for (const json& args : {json::object(), json{{"path", nullptr}}}) {
      const json r = call(host, tool, args);
      ASSERT_TRUE(is_error(r)) << tool << args;
      EXPECT_EQ(first_text(r), "path is required");
    }
    EXPECT_EQ(first_text(call(host, tool, {{"path", 3}})),
              std::string(tool) + ": path: invalid type: integer `3`, expected a string");
  }
  // Three project_open calls were made above, and all three were refused before the host was
  // asked.
  EXPECT_TRUE(host.opened.empty());
  // The window's switch gets the text unchanged, without locating it.
  call(host, "open_project_switch", {{"path", "~/Videos/A.quillmont"}});
  EXPECT_EQ(host.switched, std::vector<json>{json("~/Videos/A.quillmont")});
}

TEST(SessionTools, OpenLocatesATildePathThatDoesNotExistAsWritten) {
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env({"HOME"});
  ::setenv("HOME", dir.path().c_str(), 1);
  // This folder has to exist for the third check below, which depends on the path being found as
  // written.
  fs::create_directories(dir.path() / "Videos" / "A.quillmont");
  // With HOME set to the temporary folder, "~" becomes that folder and the "." step drops out.
  EXPECT_EQ(qm_mcp::project_tools::located_path("~/Videos/./A.quillmont"),
            (dir.path() / "Videos" / "A.quillmont").string());
  // "/no/such" isn't expected to exist, so ".." is resolved on the text alone: "such/.." cancels
  // out and "/no/thing" remains.
  EXPECT_EQ(qm_mcp::project_tools::located_path("/no/such/../thing"), "/no/thing");
  const std::string existing = (dir.path() / "Videos" / "." / "A.quillmont").string();
  // A path that exists as written comes back untouched, with its "/./" still in it. Strings are
  // compared, so a tidied path would fail here.
  EXPECT_EQ(qm_mcp::project_tools::located_path(existing), existing);

  RecordingHost host;
  call(host, "project_open", {{"path", "~/Videos/A.quillmont"}});
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(host.opened[0], dir.path() / "Videos" / "A.quillmont");
}

TEST(SessionTools, AgentDoneNeedsNothing) {
  qm_mcp::MemoryHost host;
  // The unknown argument is ignored rather than refused, so a stray key doesn't stop an agent from
  // handing the project back.
  const json r = call(host, "agent_done", {{"anything", 1}});
  EXPECT_FALSE(is_error(r));
  EXPECT_EQ(first_text(r), "Done: the project is the person's again. A later edit takes it back.");
}

// Each answer says whether a step moved and which, or why none could.
TEST(HistoryTools, UndoAndRedoAnswerWhetherAStepMoved) {
  qm_mcp::MemoryHost host(tools_support::project_with());
  // A step that can't move is a normal answer with done false, not an error. The redo form is
  // expected twice: before any undo, and again once the redos have run out.
  const json nothing_to_undo = {
      {"done", false}, {"note", "Nothing to undo: no edit of this project is left to take back."}};
  const json nothing_to_redo = {
      {"done", false}, {"note", "Nothing to redo: nothing was undone since the last edit."}};
  EXPECT_EQ(first_json(call(host, "history_undo")), nothing_to_undo);
  EXPECT_EQ(host.changes(), 1u);  // saved and told even when nothing moved
  // Three edits give three undo steps: "Add text" twice, then "Change canvas size". The table
  // below walks back over the last two only.
  ASSERT_FALSE(is_error(call(host, "clip_add_text", {{"text", "a"}, {"start", 0}})));
  ASSERT_FALSE(is_error(call(host, "clip_add_text", {{"text", "b"}, {"start", 0}})));
  ASSERT_FALSE(is_error(call(host, "project_set_aspect", {{"aspect", "1:1"}})));
  EXPECT_EQ(first_json(call(host, "history_redo")), nothing_to_redo);
  // The steps share one history, so their order matters: the undos take back the aspect and then
  // clip "b", the redos bring back "b" and then the aspect, and the fifth step finds nothing left.
  const struct {
    const char* tool;
    json answer;
  } steps[] = {
      {"history_undo", {{"done", true}, {"undone", "Change canvas size"}}},
      {"history_undo", {{"done", true}, {"undone", "Add text"}}},
      {"history_redo", {{"done", true}, {"redone", "Add text"}}},
      {"history_redo", {{"done", true}, {"redone", "Change canvas size"}}},
      {"history_redo", nothing_to_redo},
  };
  for (const auto& step : steps) EXPECT_EQ(first_json(call(host, step.tool)), step.answer);
  // The second undo had taken clip "b" away; two clips here show that the redo restored the clip
  // itself and not just a label in its answer.
  EXPECT_EQ(first_json(call(host, "project_get"))["clips"].size(), 2u);
}

TEST(HistoryTools, CutRefusesBeforeItSaves) {
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env({"XDG_DATA_HOME", "QM_ACTIVITY_FILE"});
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  qm_mcp::offline::FileHost files(dir.path() / "Projects", dir.path() / "Exports");
  ASSERT_FALSE(is_error(call(files, "project_new", {{"title", "Master"}})));
  // Counts the entries in Projects, so a cut that made its copy before refusing would show up as a
  // second one.
  const auto packages = [&] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path() / "Projects")) ++n;
    return n;
  };

  const json no_aspect = call(files, "project_cut");
  EXPECT_EQ(first_text(no_aspect), "aspect is required");
  const json bad_aspect = call(files, "project_cut", {{"aspect", 5}});
  ASSERT_TRUE(is_error(bad_aspect));
  EXPECT_EQ(first_text(bad_aspect),
            "project_cut: aspect: invalid type: integer `5`, expected a string");
  EXPECT_EQ(packages(), 1u);

  // A host whose save names no package can't be cut.
  qm_mcp::MemoryHost memory(tools_support::project_with());
  // The aspect is valid this time, so the refusal comes from the save that a cut starts with.
  EXPECT_EQ(first_text(call(memory, "project_cut", {{"aspect", "9:16"}})),
            "save the project first");
}

TEST(HistoryTools, CutMakesAReformattedCopyAndOpensIt) {
  qm_mcp_test::TempDir dir;
  qm_mcp_test::EnvGuard env({"XDG_DATA_HOME", "QM_ACTIVITY_FILE"});
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  qm_mcp::offline::FileHost files(dir.path() / "Projects", dir.path() / "Exports");
  const std::string master =
      first_json(call(files, "project_new", {{"title", "Master"}}))["path"].get<std::string>();
  const json cut = call(files, "project_cut", {{"aspect", "9:16"}, {"title", "Reel"}});
  // The copy is made, retitled and opened before the reformat runs on it.
  const fs::path copy = fs::canonical(dir.path() / "Projects" / "Reel.quillmont");
  // These checks stand ahead of the one that the cut succeeded, so they still tell whether the
  // copy was made and opened if only the reformat failed.
  EXPECT_EQ(files.project_path(), copy);
  EXPECT_EQ(first_json(call(files, "project_get", {{"fields", {"settings"}}}))["title"], "Reel");
  ASSERT_FALSE(is_error(cut)) << first_text(cut);
  const json answer = first_json(cut);
  EXPECT_EQ(answer["master"], master);
  EXPECT_EQ(answer["aspect"], "9:16");
  EXPECT_EQ(answer["note"], "The cut is open. Edit it like any project; the master is unchanged.");
  // Both sides are made canonical because the temporary folder may be reached through a symbolic
  // link, which would give one package two spellings.
  EXPECT_EQ(fs::canonical(answer["cut"].get<std::string>()), copy);
  EXPECT_EQ(first_json(call(files, "project_get"))["aspect"], "9:16");
  // The reformat is the cut's one undo step; the master keeps its shape.
  EXPECT_EQ(first_json(call(files, "history_undo"))["done"], true);
  EXPECT_EQ(first_json(call(files, "project_get"))["aspect"], "16:9");
  // After the undo the open copy is 16:9 too, so the last check says something about the master
  // only if this open succeeded; hence the assert.
  ASSERT_FALSE(is_error(call(files, "project_open", {{"path", master}})));
  EXPECT_EQ(first_json(call(files, "project_get"))["aspect"], "16:9");
}

TEST(VersionTools, GoBackPassesThePathsAndSaysAnAgentAsked) {
  RecordingHost host;
  ASSERT_FALSE(is_error(call(host, "version_go_back")));
  ASSERT_FALSE(is_error(call(host, "version_go_back", {{"keep_copies", {"/a.quillmont"}}})));
  ASSERT_EQ(host.go_back.size(), 2u);
  // Without arguments the list is empty rather than missing, and the two flags are filled in
  // although the caller gave neither.
  EXPECT_EQ(host.go_back[0],
            json({{"keep_copies", json::array()}, {"agent_asked", true}, {"confirmed", false}}));
  EXPECT_EQ(host.go_back[1]["keep_copies"], json::array({"/a.quillmont"}));
  const json refused = call(host, "version_go_back", {{"keep_copies", "/a.quillmont"}});
  ASSERT_TRUE(is_error(refused));
  EXPECT_EQ(first_text(refused),
            "version_go_back: keep_copies: invalid type: string \"/a.quillmont\", expected an "
            "array");
  EXPECT_EQ(host.go_back.size(), 2u);
}

TEST(Catalogue, EntriesInCatalogueOrderBeforeBatch) {
  std::vector<std::string> names;
  for (const json& e : qm_mcp::project_tools::definitions()) names.push_back(e["name"]);
  // The whole list is compared, so adding, dropping or moving an entry fails here. Its 18 names
  // also feed the position of batch below: 18 and 8 others put it 26 places after notes_get.
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "notes_get", "guide", "project_get", "project_validate", "skeleton_get",
                "project_list", "project_new", "project_open", "project_show", "open_projects_list",
                "open_project_switch", "open_project_close", "version_go_back", "project_save",
                "project_cut", "agent_done", "history_undo", "history_redo"}));

  const json tools = qm_mcp::dispatch::tools_list()["tools"];
  std::size_t at_notes = 0, at_batch = 0, at_last_command = 0;
  // Each match overwrites the last, so at_last_command ends on the final edit command. If
  // notes_get were missing, at_notes would stay 0 and the less-than check below would fail, since
  // no index is below 0.
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (tools[i]["name"] == "notes_get") at_notes = i;
    if (tools[i]["name"] == "batch") at_batch = i;
    if (qm_mcp::dispatch::is_edit_command(tools[i]["name"].get<std::string>())) at_last_command = i;
  }
  EXPECT_LT(at_last_command, at_notes);
  // The export check, export_variants and the two shorts tools (right after project_get), the
  // proxy, folder-import and capture tools (right after open_project_close) and the slow motion
  // check (right after version_go_back) stand among them.
  EXPECT_EQ(at_batch, at_notes + names.size() + 8);
}

TEST(Catalogue, GoBackSchemaIsTheRecordsOwn) {
  // Stays null if no entry has the name, and then the first check below fails.
  json schema;
  for (const json& e : qm_mcp::project_tools::definitions())
    if (e["name"] == "version_go_back") schema = e["inputSchema"];
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  EXPECT_EQ(schema["title"], "VersionGoBack");
  EXPECT_EQ(schema["type"], "object");
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_EQ(schema["properties"]["keep_copies"]["default"], json::array());
  // With no required list a call without arguments is valid, and keep_copies falls back to the
  // empty array, as the go-back test sees at the host.
  EXPECT_FALSE(schema.contains("required")) << schema.dump();
  const std::string description = schema["description"];
  // Four line breaks make five lines: the description keeps its breaks in the schema.
  EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 4);
  EXPECT_TRUE(description.starts_with("Goes back to the version of Quillmont")) << description;
}

}  // namespace project_tools_session_test
