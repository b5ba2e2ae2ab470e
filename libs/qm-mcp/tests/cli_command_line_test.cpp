// The quillmont command line in a temporary library, each invocation on a file host of its own
// as separate processes would be: its exact outputs and exit statuses, argument reading, the
// state file, and how results and pictures are printed.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/cli/command_line.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/tool_list_entry.hpp"
#include "support/temp_env.hpp"

namespace cli_command_line_test {

namespace fs = std::filesystem;
using nlohmann::json;

// The status starts at -1, which none of the tests expects, so a result that was never filled in
// can't pass for a success.
struct Invocation {
  int status = -1;
  std::string out;
  std::string err;
};

// Gives each test an empty library and settings of its own. The constructor body changes eight
// variables, and all eight are named in the list env_ is built from before the body runs. A
// variable added to the body belongs in that list too, or its change would stay outside the guard.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine()
      : env_({"QM_MCP_OFFLINE", "QUILLMONT_CLI_STATE", "QUILLMONT_PROJECT", "QUILLMONT_SESSION",
              "XDG_DATA_HOME", "XDG_CACHE_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    ::setenv("QM_MCP_OFFLINE", "", 1);
    ::setenv("QUILLMONT_CLI_STATE", state_file().c_str(), 1);
    ::unsetenv("QUILLMONT_PROJECT");
    ::unsetenv("QUILLMONT_SESSION");
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_.path() / "cache").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_.path() / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_.path() / "settings.json").c_str(), 1);
  }

  // Only the path is made here. The file and its folder appear once a command records a project,
  // and the session file is written beside it with .session added to the name.
  fs::path state_file() const { return dir_.path() / "state" / "cli-project"; }
  // Nothing here creates this folder, so a test can tell from its existence whether a command got
  // as far as making a project.
  fs::path projects() const { return dir_.path() / "library" / "Projects"; }

  // One invocation: a fresh file host, as a new process has.
  Invocation run(std::vector<std::string> arguments, const std::string& input = {}) {
    // The host is local to the call, so what it holds in memory ends with it. Later calls see only
    // what was left on disk under dir_ and what the environment says.
    qm_mcp::offline::FileHost files(projects(), dir_.path() / "library" / "Exports");
    std::istringstream in(input);
    std::ostringstream out, err;
    Invocation r;
    // The streams are passed in, so a test can feed standard input and compare the two outputs
    // separately, without touching the test program's own.
    r.status = qm_mcp::cli::cli_main(arguments, files, {in, out, err}, {});
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  // Declared before env_, so it is built first and destroyed last: the directory that the
  // variables point into outlives the guard.
  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

// After project_new no call names a project. Each new host finds it through the state file, which
// is what joins these separate invocations into one piece of work.
TEST_F(CommandLine, BuildsAProjectAndShowsItsSummary) {
  // Asked before any project exists, so there is no state file yet and the answer is the hint.
  const Invocation none = run({"project"});
  EXPECT_EQ(none.out, "(none yet: quillmont project_new title=... or project_open path=...)\n");

  const Invocation made = run({"project_new", "title=My video"});
  ASSERT_EQ(made.status, 0) << made.err;
  // canonical fails on a path that doesn't exist, so this has to come after project_new has made
  // the folder. It also resolves symbolic links in the temporary directory's path, since the
  // printed path is the resolved one.
  const std::string package = (fs::canonical(projects()) / "My video.quillmont").string();
  EXPECT_EQ(made.out, "{\n  \"path\": \"" + package + "\",\n  \"title\": \"My video\"\n}\n");
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(run({"project"}).out, package + "\n");

  // Times are in microseconds: 2000000 is 2 s, and comes back below as the project's duration_us.
  const Invocation added =
      run({"clip_add_text", "text=Hello there", "start=0", "duration=2000000"});
  ASSERT_EQ(added.status, 0) << added.err;
  const json edit = json::parse(added.out);
  // An assertion, because the first id is read further down and indexing an empty array there
  // would be an error of its own.
  ASSERT_EQ(edit["added_clip_ids"].size(), 1u);
  EXPECT_TRUE(edit["revision"].get<std::string>().starts_with("r"));

  // Each invocation is a process of its own: its undo history starts empty.
  const json undone = json::parse(run({"history_undo"}).out);
  // The clip must survive this call. The summary below still counts one clip, so an undo that
  // reached into an earlier invocation's edits would show up there as well.
  EXPECT_EQ(undone["done"], false);
  EXPECT_TRUE(undone["note"].get<std::string>().starts_with("Nothing to undo")) << undone.dump();
  EXPECT_EQ(run({"project_save"}).out, "{\n  \"saved\": \"" + package + "\"\n}\n");

  const Invocation got = run({"project_get", "brief=true"});
  ASSERT_EQ(got.status, 0) << got.err;
  const json summary = json::parse(got.out);
  EXPECT_EQ(summary["title"], "My video");
  ASSERT_EQ(summary["clips"].size(), 1u);
  // The id was handed out by one host and is read back by another, so it must have been stored in
  // the package and not made anew on loading.
  EXPECT_EQ(summary["clips"][0]["id"], edit["added_clip_ids"][0]);
  EXPECT_EQ(summary["clips"][0]["text"], "Hello there");
  EXPECT_EQ(summary["duration_us"], 2000000);
}

TEST_F(CommandLine, ToolsListsEveryToolInCatalogueOrder) {
  const Invocation listed = run({"tools"});
  ASSERT_EQ(listed.status, 0);
  // The expected names and order come from the catalogue itself, so a new tool needs no change
  // here; only the two rows spelled out below are fixed text.
  const json tools = qm_mcp::dispatch::tools_list()["tools"];
  std::vector<std::string> lines;
  std::istringstream in(listed.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), tools.size());
  // The name is padded to 28 columns and followed by one space, 29 characters in all. For
  // project_new that is 11 letters and 18 spaces. A name longer than 28 would push its description
  // out of the column.
  EXPECT_EQ(lines[0].substr(0, 29), fmt::format("{:<28} ", tools[0]["name"].get<std::string>()));
  // The whole row is compared: the description is cut after its first sentence and loses the full
  // stop, while help prints the same text in full.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "project_new                  Starts a new, empty project (saved to the "
                      "library) and makes it this session's project"),
            lines.end());
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "history_undo                 Undoes the last edit"),
      lines.end());
}

TEST(CommandLineText, EachToolsEntryMadeAloneIsItsEntryInTheList) {
  // Some defaults are fresh ids (a new privacy find's), made anew with each schema.
  const std::regex id("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  // Works on the entry's whole text, so an id is replaced however deep in the schema it sits.
  // Without this, two schemas made one after the other would differ in their defaults.
  const auto steady = [&id](const json& entry) {
    return std::regex_replace(entry.dump(), id, "<id>");
  };
  const json tools = qm_mcp::dispatch::tools_list()["tools"];
  ASSERT_FALSE(tools.empty());
  for (const json& tool : tools) {
    const std::string name = tool["name"];
    EXPECT_EQ(steady(qm_mcp::dispatch::tools_list_entry(name)), steady(tool)) << name;
  }
  // The lookup is exact: an empty name, a missing last letter, a capital, a command that isn't a
  // tool and a trailing space each give null, not the closest entry.
  for (const char* unknown : {"", "project_lis", "Project_list", "tools", "clip_split "})
    EXPECT_TRUE(qm_mcp::dispatch::tools_list_entry(unknown).is_null()) << unknown;
}

TEST_F(CommandLine, HelpShowsTheArguments) {
  const Invocation help = run({"help", "project_new"});
  ASSERT_EQ(help.status, 0);
  // Compared in full, including the two spaces that end the argument's line.
  EXPECT_EQ(help.out,
            "project_new\n\nStarts a new, empty project (saved to the library) and makes it this "
            "session's project. With the app open it works in the background, with its own "
            "undo, and the person's window doesn't change (project_show shows it).\n\n"
            "Arguments:\n  title <string> (required)  \n");
  // Only the end is compared, so the description can change freely. The required argument comes
  // first and the optional ones carry no mark.
  const Invocation cut = run({"help", "project_cut"});
  EXPECT_TRUE(
      cut.out.ends_with("Arguments:\n  aspect <string> (required)  \n"
                        "  fit <string>  \n  title <string>  \n"))
      << cut.out;

  // A tool name that isn't known is status 1 with the message on the error stream, leaving
  // standard output empty for whoever reads it.
  const Invocation unknown = run({"help", "project_nwe"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "No tool named project_nwe. `quillmont tools project_nwe` finds close ones.\n");

  const Invocation usage = run({"help"});
  EXPECT_EQ(usage.out, std::string(qm_mcp::cli::usage_text()) + "\n");
  EXPECT_EQ(run({"--help"}).out, usage.out);
  EXPECT_EQ(run({}).status, 0);
  // The same usage text goes to different places: asked for, it is printed on standard output with
  // status 0; after an option that isn't known, it goes to the error stream with status 2.
  const Invocation wrong = run({"--verbose"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, usage.out);
}

TEST_F(CommandLine, UnknownToolListsTheNearestFive) {
  const Invocation r = run({"project_nwe", "title=x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(r.err.starts_with("No tool named project_nwe. Nearest: project_new, ")) << r.err;
  ASSERT_TRUE(r.err.ends_with(". (quillmont tools <words> searches.)\n")) << r.err;
  // Drops the fixed beginning so that only the names and the closing hint are left. The hint has
  // no comma, so four commas mean five names.
  const std::string nearest =
      r.err.substr(std::string("No tool named project_nwe. Nearest: ").size());
  EXPECT_EQ(std::count(nearest.begin(), nearest.end(), ','), 4) << nearest;
  // The name is refused before a project folder is made, so a typing mistake leaves nothing behind
  // in the library.
  EXPECT_FALSE(fs::exists(projects()));
}

// Two kinds of failure are kept apart: status 2 when the command line itself can't be read, and
// status 1 when the arguments were read but the tool refused them.
TEST_F(CommandLine, BadArguments) {
  // A project has to be open, so that the last call is refused for its start value and not for
  // want of a project.
  run({"project_new", "title=Args"});
  const Invocation no_equals = run({"clip_add_text", "text"});
  EXPECT_EQ(no_equals.status, 2);
  EXPECT_EQ(no_equals.err, "`text`: arguments are key=value, or --json '{…}'\n");

  const Invocation json_last = run({"clip_add_text", "--json"});
  EXPECT_EQ(json_last.status, 2);
  EXPECT_EQ(json_last.err, "--json needs a value ('{…}', or - to read it from stdin)\n");

  // This is valid JSON, but an array has no argument names, so it is refused like text that can't
  // be read.
  const Invocation not_object = run({"clip_add_text", "--json", "[1]"});
  EXPECT_EQ(not_object.status, 2);
  EXPECT_TRUE(not_object.err.starts_with("--json must be a JSON object, like")) << not_object.err;

  // A value the tool refuses: the tool's message, then where to look.
  const Invocation refused = run({"clip_add_text", "text=Hi", "start=soon"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with("clip_add_text: ")) << refused.err;
  EXPECT_TRUE(refused.err.ends_with("\n(quillmont help clip_add_text shows its arguments)\n"))
      << refused.err;
}

TEST_F(CommandLine, GuideTakesItsTopicInEachArgumentForm) {
  const Invocation bare = run({"guide", "SOUND"});
  ASSERT_EQ(bare.status, 0) << bare.err;
  const Invocation index = run({"guide"});
  ASSERT_EQ(index.status, 0) << index.err;
  // Guards the comparisons that follow: if the topic were ignored, each form would print the index
  // and they would all agree.
  ASSERT_NE(bare.out, index.out);
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"guide", "topic=SOUND"},
        std::vector<std::string>{"guide", "--json", "{\"topic\": \"SOUND\"}"}}) {
    const Invocation got = run(form);
    EXPECT_EQ(got.status, 0) << form[1] << ": " << got.err;
    EXPECT_EQ(got.out, bare.out) << form[1];
  }
  // A lone - after --json means that the object is read from standard input.
  const Invocation piped = run({"guide", "--json", "-"}, "{\"topic\": \"SOUND\"}");
  EXPECT_EQ(piped.out, bare.out);
}

TEST_F(CommandLine, JsonFromStandardInputAfterByteOrderMarks) {
  run({"project_new", "title=Piped"});
  // The first three bytes are the UTF-8 byte order mark, which must not be taken as part of the
  // JSON. The hex escape ends at the brace, since that isn't a hex digit.
  const Invocation piped =
      run({"clip_add_text", "--json", "-"}, "\xEF\xBB\xBF{\"text\": \"From stdin\", \"start\": 0}");
  ASSERT_EQ(piped.status, 0) << piped.err;
  const json got = json::parse(run({"project_get", "brief=true"}).out);
  EXPECT_EQ(got["clips"][0]["text"], "From stdin");
}

TEST_F(CommandLine, ProjectFromTheEnvironmentLeavesTheStateFileAlone) {
  run({"project_new", "title=First"});
  // Keeps the newline that ends the output; it is cut off further down, where the path is used as
  // an argument.
  const std::string first = run({"project"}).out;
  const std::string second_path =
      json::parse(run({"project_new", "title=Second"}).out)["path"].get<std::string>();
  EXPECT_EQ(run({"project"}).out, second_path + "\n");

  // A guard for this test's own change, built before the variable is set.
  qm_mcp_test::EnvGuard guard({"QUILLMONT_PROJECT"});
  ::setenv("QUILLMONT_PROJECT", second_path.c_str(), 1);
  std::string first_path = first.substr(0, first.size() - 1);
  // Without the variable, opening the first project would record it in the state file. With the
  // variable set, the file must go on naming the second.
  ASSERT_EQ(run({"project_open", "path=" + first_path}).status, 0);
  std::ifstream state(state_file());
  // The whole file is read and compared with the bare path, so a newline added at its end would
  // fail here too.
  std::string saved((std::istreambuf_iterator<char>(state)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, second_path);
  // The variable still names the second project, so printing the first shows that --project wins
  // over the environment.
  EXPECT_EQ(run({"project", "--project", first_path}).out, first_path + "\n");
}

// Goes through the sources of a token from weakest to strongest: one kept in a file, one made from
// --project, and one given by QUILLMONT_SESSION.
TEST_F(CommandLine, SessionTokens) {
  qm_mcp_test::EnvGuard guard({"QUILLMONT_SESSION"});
  const std::string made = qm_mcp::cli::session_token({});
  EXPECT_TRUE(made.starts_with("cli:")) << made;
  // Four characters of prefix and a 36-character id.
  EXPECT_EQ(made.size(), 4u + 36u);
  EXPECT_EQ(qm_mcp::cli::session_token({}), made);  // kept in the session file
  EXPECT_TRUE(fs::exists(dir_.path() / "state" / "cli-project.session"));
  // The path needs no project behind it: the token is made from its text, so the same path gives
  // the same session in each process.
  const std::vector<std::string> with_project = {"project_get", "--project", "/p/A.quillmont"};
  EXPECT_EQ(qm_mcp::cli::session_token(with_project), "cli:/p/A.quillmont");
  ::setenv("QUILLMONT_SESSION", "mine", 1);
  EXPECT_EQ(qm_mcp::cli::session_token(with_project), "mine");
}

TEST_F(CommandLine, RunNeedsTheScriptBeforeOptionsWithValues) {
  const std::string usage = "quillmont run <script.js | -> [--label <name>] [--dry-run]\n";
  EXPECT_EQ(run({"run"}).err, usage);
  // The script is expected straight after run. Here --label stands in its place, so the call ends
  // with the usage line, although a script does follow later.
  const Invocation label_first = run({"run", "--label", "Titles", "script.js"});
  EXPECT_EQ(label_first.status, 2);
  EXPECT_EQ(label_first.err, usage);
  // The arguments are in order this time, so the message is about the file, though the status is 2
  // as before.
  const Invocation missing = run({"run", (dir_.path() / "none.js").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.starts_with("Couldn't read the script ")) << missing.err;
}

TEST_F(CommandLine, RunEditsInOneStepAndAnswersTheScriptsValue) {
  ASSERT_EQ(run({"project_new", "title=Scripted"}).status, 0);
  const fs::path script = dir_.path() / "two.js";
  // The stream is a temporary, destroyed at the end of this statement, so the script is closed and
  // complete on disk before run reads it.
  std::ofstream(script) << "await qm.clip_add_text({text: 'A', start: 0});\n"
                           "await qm.clip_add_text({text: 'B', start: 0});\n"
                           "return (await qm.project_get({brief: true})).clips.length;";
  const Invocation ran = run({"run", script.string(), "--label", "Two"});
  EXPECT_EQ(ran.status, 0) << ran.err << ran.out;
  // The 2 is counted by the script itself through project_get, so both clips were already visible
  // to a later call in the same script.
  EXPECT_NE(ran.out.find("\"result\": 2"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find(": Two\""), std::string::npos) << "the undo step's name";

  const fs::path failing = dir_.path() / "fails.js";
  std::ofstream(failing) << "throw new Error('stop here')";
  const Invocation failed = run({"run", failing.string()});
  EXPECT_EQ(failed.status, 1);
  // The two outputs are joined, so the test asks for the message without fixing which stream
  // carries it.
  EXPECT_NE((failed.out + failed.err).find("Error: stop here"), std::string::npos) << failed.err;
}

TEST(CommandLineText, ShortDescriptions) {
  using qm_mcp::cli::short_description;
  // With nothing after it, the full stop stays. Only a sentence followed by another loses its
  // stop, as in the next case.
  EXPECT_EQ(short_description("Undoes the last edit."), "Undoes the last edit.");
  EXPECT_EQ(short_description("First. Second."), "First");
  // A stop ends the sentence only before white space, so the one in 1.2 doesn't count. The line
  // break becomes a space.
  EXPECT_EQ(short_description("v1.2 is out\nnow. Then"), "v1.2 is out now");
  EXPECT_EQ(short_description(std::string(120, 'a')), std::string(110, 'a'));
  // The limit of 110 counts characters, not bytes. µ takes two bytes in UTF-8, so the kept text is
  // 111 bytes long; a cut at 110 bytes would leave half a letter.
  const std::string wide = std::string(109, 'a') + "µµ";
  EXPECT_EQ(short_description(wide), std::string(109, 'a') + "µ");
}

TEST(CommandLineText, ListArguments) {
  // Three kinds of argument: a plain list, a plain string, and one that may be a list or null.
  // Only the first is turned from text into a list.
  const json schema = {{"properties",
                        {{"clip_ids", {{"type", "array"}}},
                         {"text", {{"type", "string"}}},
                         {"either", {{"type", json::array({"array", "null"})}}}}}};
  // Text is split at commas, with spaces trimmed and empty items dropped, so [1,2,,] gives the
  // numbers 1 and 2. An unclosed bracket stays part of its item, and [{x}] stays a string as it
  // is. A value that is already a list isn't touched.
  const struct {
    json given;
    json expected;
  } cases[] = {
      {"a,b", json::array({"a", "b"})},
      {"[a, b]", json::array({"a", "b"})},
      {"[1,2,,]", json::array({1, 2})},
      {"[\"a\",b", json::array({"[\"a\"", "b"})},
      {"[{x}]", "[{x}]"},
      {json::array({"kept"}), json::array({"kept"})},
      {"[]", json::array()},
  };
  for (const auto& c : cases) {
    // The other two arguments hold a comma in each round, so a split that ignored the schema would
    // be caught.
    json args = {{"clip_ids", c.given}, {"text", "a,b"}, {"either", "a,b"}};
    qm_mcp::cli::coerce_list_arguments(schema, args);
    EXPECT_EQ(args["clip_ids"], c.expected) << c.given;
    EXPECT_EQ(args["text"], "a,b");
    EXPECT_EQ(args["either"], "a,b");
  }
}

TEST(CommandLineText, EditDistance) {
  using qm_mcp::cli::edit_distance;
  EXPECT_EQ(edit_distance("", ""), 0u);
  // Three edits: k becomes s, e becomes i, and g is added.
  EXPECT_EQ(edit_distance("kitten", "sitting"), 3u);
  // Two swapped letters cost two edits, one for each place that differs; a swap isn't counted as a
  // single step.
  EXPECT_EQ(edit_distance("project_nwe", "project_new"), 2u);
  // Counted in characters: by bytes the distance would be 2, since µ takes two.
  EXPECT_EQ(edit_distance("µ", "u"), 1u);
}

TEST(CommandLineText, ResultsAndPictures) {
  qm_mcp_test::TempDir dir;
  // Covers each way an item is printed: JSON text is laid out again with indents and sorted keys,
  // other text goes out as it is, and pictures become files. The second picture can't be decoded
  // and gets no file.
  const json result = {
      {"content",
       json::array({json{{"type", "text"}, {"text", R"({"b":1,"a":[true]})"}},
                    json{{"type", "text"}, {"text", "plain"}},
                    json{{"type", "image"}, {"data", "iVBORw=="}, {"mimeType", "image/png"}},
                    json{{"type", "image"}, {"data", "not base64!"}},
                    json{{"type", "image"}, {"data", "/9j/"}, {"mimeType", "image/jpeg"}}})}};
  std::istringstream in;
  std::ostringstream out, err;
  qm_mcp::cli::print_result(result, dir.path(), "render_frame", {in, out, err});
  // A directory is listed in no particular order, so the names are sorted before they are told
  // apart by position.
  std::vector<fs::path> saved;
  for (const auto& e : fs::directory_iterator(dir.path())) saved.push_back(e.path().filename());
  std::sort(saved.begin(), saved.end());
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_TRUE(saved[0].string().starts_with("render_frame-"));
  // The number counts pictures, not content items: this is the third item but the first picture.
  // The undecodable one still uses up number 2, so the last file ends in -3, and its extension
  // follows its media type.
  EXPECT_TRUE(saved[0].string().ends_with("-1.png")) << saved[0];
  EXPECT_TRUE(saved[1].string().ends_with("-3.jpg")) << saved[1];
  const std::string printed = out.str();
  EXPECT_TRUE(printed.starts_with("{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}\nplain\npicture: "))
      << printed;
  EXPECT_EQ(err.str(), "");

  std::ostringstream out2, err2;
  // A result marked as an error goes to the error stream alone, so a caller that reads standard
  // output never takes the message for an answer. No picture directory is given here.
  qm_mcp::cli::print_result(
      json{{"content", json::array({json{{"type", "text"}, {"text", "It failed"}}})},
           {"isError", true}},
      std::nullopt, "x", {in, out2, err2});
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), "It failed\n");
}

}  // namespace cli_command_line_test
