// Path grants: which paths a call may name, resolved so that ".." and links cannot leave a folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/assistant/turn_loop.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "support/temp_env.hpp"
#include "tools/screenshot/screenshot.hpp"
#include "tools_support.hpp"

namespace tools_grants_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::FolderAnswer;
using namespace tools_support;
namespace grants = qm_mcp::grants;

TEST(ToolsGrantsScan, FindsTextsThatNamePaths) {
  struct Case {
    const char* tool;
    json args;
    std::vector<grants::GrantCandidate> found;
  };
  const Case cases[] = {
      {"media_add", {{"text", "/etc/passwd"}}, {}},
      {"media_add", {{"notes", {{"path", "/etc/passwd"}}}}, {}},
      {"media_add", {{"source", "/usr/share/x"}}, {{"/usr/share/x", false}}},
      {"media_add", {{"source", "/x"}}, {}},
      {"media_add", {{"source", "/a/b://c"}}, {}},
      {"media_add", {{"source", "~/Videos/a.mp4"}}, {{"~/Videos/a.mp4", false}}},
      {"media_add", {{"source", "file:///tmp/a"}}, {{"file:///tmp/a", false}}},
      {"media_add", {{"path", "https://example.com/a.mp4"}}, {}},
      // Only the built-in names the engine serves are no path; a look-alike is judged as one.
      {"media_add", {{"path", "qm:sfx/boom?ms=300"}}, {}},
      {"media_add", {{"path", "qm-sfx/boom"}}, {{"qm-sfx/boom", false}}},
      {"media_add", {{"path", "QM:sfx/boom"}}, {{"QM:sfx/boom", false}}},
      {"media_add", {{"path", "qm:sfx/../../x"}}, {{"qm:sfx/../../x", false}}},
      {"media_add", {{"path", "data:x"}}, {{"data:x", false}}},
      // A web link is no path only where the tool fetches it, and only as that code reads one.
      {"lut_import",
       {{"path", "https://example.com/a.cube"}},
       {{"https://example.com/a.cube", false}}},
      {"media_add",
       {{"path", "HTTPS://example.com/a.mp4"}},
       {{"HTTPS://example.com/a.mp4", false}}},
      {"media_add", {{"path", "https://x/%2E%2e/a.mp4"}}, {{"https://x/%2E%2e/a.mp4", false}}},
      {"media_add", {{"path", std::string("/a/b\0/c", 8)}}, {{std::string("/a/b\0/c", 8), false}}},
      {"media_add", {{"path", "   "}}, {}},
      {"media_add", {{"path", " clip.mp4"}}, {{" clip.mp4", false}}},
      {"export_video", {{"options", {{"path", "/out/a.mp4"}}}}, {{"/out/a.mp4", true}}},
      {"media_add",
       {{"files", {"/a/1.png", "/a/2.png"}}},
       {{"/a/1.png", false}, {"/a/2.png", false}}},
      {"media_add", {{"count", 3}, {"on", true}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<grants::GrantCandidate> out;
    grants::scan_arguments(c.tool, nullptr, c.args, out);
    EXPECT_EQ(out, c.found) << c.args.dump();
  }
}

TEST(ToolsGrantsScan, ScreenshotToolsButTheReaderWriteBesideThePicture) {
  const json definitions = qm_mcp::screenshot::definitions();
  ASSERT_EQ(definitions.size(), 11u);
  for (const json& d : definitions) {
    const std::string name = d["name"];
    std::vector<grants::GrantCandidate> out;
    grants::scan_arguments(name, nullptr, {{"path", "/shots/a.png"}, {"file", "/plates/b.png"}},
                           out);
    // The backdrop's own picture is only read.
    EXPECT_EQ(out, (std::vector<grants::GrantCandidate>{
                       {"/plates/b.png", false}, {"/shots/a.png", name != "screenshot_get"}}))
        << name;
  }
}

TEST(ToolsGrantsFolders, FoldersThatAreNeverShared) {
  using R = grants::FolderRefusal;
  const fs::path home = "/home/nobody-qm";
  struct Case {
    const char* path;
    std::optional<R> refusal;
  };
  const Case cases[] = {
      {"/", R::drive},
      {"Videos/x", R::not_absolute},
      {"/home/nobody-qm", R::home},
      {"/home/nobody-qm/", R::home},
      {"/home/nobody-qm/.config/app", R::hidden},
      {"/home/nobody-qm/Library/x", R::settings},
      {"/home/nobody-qm/appdata/x", R::settings},
      {"/home/nobody-qm/Music", std::nullopt},
      {"/etc", R::system},
      {"/etc/x", R::system},
      {"/ETC/x", R::system},
      {"/Library/Fonts", R::system},
      {"/usr/share/not-there-yet", R::system},
      {"/etcetera", std::nullopt},
      {"/srv/media", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(grants::refusal_for(c.path, home), c.refusal) << c.path;
}

class ToolsGrants : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qm-grants-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "library" / "proj");
    fs::create_directories(root_ / "library" / ".hidden");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "x";
    std::ofstream(root_ / "library" / "clip.mp4") << "x";
    fs::create_directory_symlink(root_ / "outside", root_ / "library" / "link");
    fs::create_symlink(root_ / "outside" / "secret.txt", root_ / "library" / "secret-link.txt");
    ::setenv("QM_AGENT_FOLDERS_FILE", (root_ / "agent-folders.json").c_str(), 1);
    host_.options().guards_agent_paths = true;
    host_.options().library_folder = root_ / "library";
    host_.options().project_path = root_ / "library" / "proj";
    host_.options().ask = [this](const qm_mcp::GrantRequest& r) {
      asked_.push_back(r);
      return answer_;
    };
  }
  void TearDown() override {
    ::unsetenv("QM_AGENT_FOLDERS_FILE");
    fs::remove_all(root_);
  }
  std::optional<std::string> check(const char* tool, json args) {
    return grants::check_call(host_, tool, args);
  }
  std::string outside() const { return fs::canonical(root_ / "outside").string(); }

  fs::path root_;
  qm_mcp::MemoryHost host_{project_with()};
  FolderAnswer answer_{FolderAnswer::Kind::no_one_to_ask, false};
  std::vector<qm_mcp::GrantRequest> asked_;
};

TEST_F(ToolsGrants, PathsInsideTheSharedFoldersPass) {
  EXPECT_EQ(check("media_add", {{"path", (root_ / "library" / "clip.mp4").string()}}),
            std::nullopt);
  EXPECT_EQ(check("media_add", {{"path", "clip.mp4"}}), std::nullopt) << "relative to the library";
  EXPECT_EQ(check("media_add", {{"path", (root_ / "library" / "new" / "a.mp4").string()}}),
            std::nullopt)
      << "a file not made yet in a shared folder";
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ToolsGrants, NoPathEscapesItsFolder) {
  const std::string refusal_end =
      " to the folders agents may use (" + (root_ / "agent-folders.json").string() + ").";
  const std::string escapes[] = {
      (root_ / "outside" / "secret.txt").string(),
      (root_ / "library" / ".." / "outside" / "secret.txt").string(),
      (root_ / "library" / "link" / "secret.txt").string(),
      (root_ / "library" / "missing" / ".." / ".." / "outside" / "new.txt").string(),
      "../../outside/secret.txt",
  };
  for (const std::string& path : escapes) {
    asked_.clear();
    const auto refused = check("media_add", {{"path", path}});
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(*refused, path +
                            " isn't in a folder the person lets agents use. Use a copy of "
                            "it in the library folder (" +
                            (root_ / "library").string() + "), or ask the person to add " +
                            outside() + refusal_end);
    ASSERT_EQ(asked_.size(), 1u) << path;
    EXPECT_EQ(asked_[0].folder, fs::path(outside()));
    EXPECT_EQ(asked_[0].given, path);
  }
}

// A file that is a link into another folder: the refusal names where it leads, and that folder
// (not the shared one the link sits in) is the one asked for.
TEST_F(ToolsGrants, AFileLinkIsJudgedWhereItLeads) {
  const std::string link = (root_ / "library" / "secret-link.txt").string();
  const std::string target = outside() + "/secret.txt";
  const auto refused = check("media_add", {{"path", link}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, link + " is a link to " + target +
                          ", which isn't in a folder the person lets agents use. Use a copy of the "
                          "file itself in the library folder (" +
                          (root_ / "library").string() + "), or ask the person to add " +
                          outside() + " to the folders agents may use (" +
                          (root_ / "agent-folders.json").string() + ").");
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].folder, fs::path(outside()));
  EXPECT_EQ(asked_[0].note, "a link to " + target);
}

TEST_F(ToolsGrants, HiddenFoldersAreRefusedWithoutAsking) {
  const std::string path = (root_ / "library" / ".hidden" / "a.png").string();
  const auto refused = check("media_add", {{"path", path}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "Agents can't use " + path +
                          " (hidden folders can't be shared with agents). Use files in a folder "
                          "the person shares (Settings › MCP & Agents › Folders).");
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ToolsGrants, AnswersOfThePerson) {
  const std::string secret = (root_ / "outside" / "secret.txt").string();
  answer_ = {FolderAnswer::Kind::refused, false};
  EXPECT_EQ(check("media_add", {{"path", secret}}),
            "The person didn't let you use " + outside() +
                ". Don't ask again for it; use files in the project or a folder they share.");

  // A question nobody answered in time is no refusal, and the agent is told it may ask again.
  answer_ = {FolderAnswer::Kind::unanswered, false};
  const auto unanswered = check("media_add", {{"path", secret}});
  ASSERT_TRUE(unanswered);
  EXPECT_EQ(*unanswered, "The person didn't answer the window's question about " + outside() +
                             " in time: that isn't a no. Ask them in the chat to answer it, then "
                             "try again, or to share the folder in Settings › MCP & Agents › "
                             "Folders.");
  EXPECT_EQ(unanswered->find("didn't let you"), std::string::npos);
  asked_.clear();
  EXPECT_TRUE(check("media_add", {{"path", secret}}));
  EXPECT_EQ(asked_.size(), 1u) << "asked again on the next call";

  answer_ = {FolderAnswer::Kind::for_this_run, false};
  const std::string out_file = (root_ / "outside" / "out.mp4").string();
  EXPECT_EQ(check("export_video", {{"path", out_file}}),
            "The person let you read " + outside() + ", not change it.");
  EXPECT_EQ(check("media_add", {{"path", secret}}), std::nullopt);
  asked_.clear();
  EXPECT_EQ(check("media_add", {{"path", secret}}), std::nullopt);
  EXPECT_TRUE(asked_.empty()) << "granted for the rest of the run";
  EXPECT_TRUE(check("export_video", {{"path", out_file}})) << "reading is not writing";
}

TEST_F(ToolsGrants, FromNowOnIsWrittenToTheAgentFolders) {
  fs::create_directories(root_ / "shared");
  answer_ = {FolderAnswer::Kind::from_now_on, true};
  EXPECT_EQ(check("export_video", {{"path", (root_ / "shared" / "a.mp4").string()}}), std::nullopt);
  const auto saved = grants::load_agent_folders();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].path, fs::canonical(root_ / "shared").string());
  EXPECT_TRUE(saved[0].write);
  std::ifstream in(root_ / "agent-folders.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_LT(text.find("\"path\""), text.find("\"write\""));
  EXPECT_LT(text.find("\"write\""), text.find("\"added\""));
}

TEST_F(ToolsGrants, WhatIsNeverChecked) {
  const std::string secret = (root_ / "outside" / "secret.txt").string();
  EXPECT_EQ(check("project_get", {{"path", secret}}), std::nullopt);
  host_.options().guards_agent_paths = false;
  EXPECT_EQ(check("media_add", {{"path", secret}}), std::nullopt);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ToolsGrants, ProjectMediaMayBeRead) {
  qm_core::model::media::MediaRef media;
  media.id = qm_core::MediaId::random();
  media.path = (root_ / "outside" / "secret.txt").string();
  qm_mcp::MemoryHost with_media([&] {
    auto p = project_with();
    p.media.push_back(media);
    return p;
  }());
  with_media.options() = host_.options();
  EXPECT_EQ(grants::check_call(with_media, "media_add", {{"src", media.path}}), std::nullopt);
}

TEST_F(ToolsGrants, OneRequestPerFolder) {
  const auto requests = grants::requests_for_call(
      host_, "media_add",
      {{"files",
        {(root_ / "outside" / "a.png").string(), (root_ / "outside" / "b.png").string()}}});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].given, (root_ / "outside" / "a.png").string());
}

TEST_F(ToolsGrants, RefusalEndsTheCallBeforeTheTool) {
  const json result = qm_mcp::dispatch::call_tool(
      host_, "clip_add_text",
      {{"text", "hi"}, {"font_path", (root_ / "outside" / "f.ttf").string()}});
  ASSERT_TRUE(is_error(result));
  EXPECT_NE(first_text(result).find("isn't in a folder the person lets agents use"),
            std::string::npos);
  host_.with_project([](qm_core::edit::Document& d) {
    EXPECT_TRUE(d.undo_steps().empty());
    return qm_mcp::Answer(json(nullptr));
  });
}

// The file host's library is a folder with Projects and Exports in it: a file the person put in
// the library folder itself may be added, and an export may be written where the default export
// goes.
TEST(ToolsGrantsFileHost, TheLibraryFolderAndItsExportsAreOpenToAgents) {
  const fs::path root =
      fs::temp_directory_path() / ("qm-grants-library-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path elsewhere = root.string() + "-elsewhere";
  fs::create_directories(root / "Projects");
  fs::create_directories(elsewhere);
  std::ofstream(root / "clip.mp4") << "x";
  std::ofstream(elsewhere / "clip.mp4") << "x";
  ::setenv("QM_AGENT_FOLDERS_FILE", (root / "agent-folders.json").c_str(), 1);
  qm_mcp::offline::FileHost files(root / "Projects", root / "Exports");
  files.set_guards_agent_paths(true);
  EXPECT_EQ(grants::check_call(files, "media_add", {{"path", (root / "clip.mp4").string()}}),
            std::nullopt);
  EXPECT_EQ(grants::check_call(files, "export_video",
                               {{"path", (root / "Exports" / "promo.webm").string()}}),
            std::nullopt);
  // Elsewhere is still refused, and the advice names what works on a host without a window.
  const auto refused =
      grants::check_call(files, "media_add", {{"path", (elsewhere / "clip.mp4").string()}});
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("Use a copy of it in the library folder (" + root.string() + ")"),
            std::string::npos)
      << *refused;
  EXPECT_EQ(refused->find("open Quillmont"), std::string::npos) << *refused;
  ::unsetenv("QM_AGENT_FOLDERS_FILE");
  fs::remove_all(root);
  fs::remove_all(elsewhere);
}

// A writing tool's relative "path" is judged in the folder the tool writes it in, and the tool is
// handed that same path: a link there that leads out of the grants is refused, whatever the
// project folder holds.
TEST(ToolsGrantsFileHost, ARelativeWritePathIsCheckedWhereTheToolWritesIt) {
  const qm_mcp_test::TempDir dir, outside;
  const fs::path root = dir.path();
  const fs::path elsewhere = outside.path();  // not under the library, which agents may use
  const qm_mcp_test::EnvGuard env({"QM_AGENT_FOLDERS_FILE", "XDG_VIDEOS_DIR", "HOME"});
  ::setenv("QM_AGENT_FOLDERS_FILE", (root / "agent-folders.json").c_str(), 1);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::unsetenv("XDG_VIDEOS_DIR");
  const fs::path exports = root / "Exports";
  const fs::path captions = root / "home" / "Videos" / "Quillmont" / "Exports";
  const fs::path pictures = root / "home" / "Pictures" / "Quillmont";
  for (const fs::path& f : {root / "Projects" / "out", exports, captions, pictures})
    fs::create_directories(f);
  for (const fs::path& f : {exports, captions, pictures})
    fs::create_directory_symlink(elsewhere, f / "out");
  qm_mcp::offline::FileHost files(root / "Projects", root / "Exports");
  files.set_guards_agent_paths(true);

  const struct {
    const char* tool;
    json args;
    std::string made;  // the "path" the tool is handed
    bool allowed;
  } cases[] = {
      {"export_video", {{"path", "sub/cut.webm"}}, (exports / "sub" / "cut.webm").string(), true},
      {"export_video", {{"path", " cut.webm"}}, (exports / "cut.webm").string(), true},
      {"export_video", {{"path", "out/cut.webm"}}, (exports / "out" / "cut.webm").string(), false},
      // Left for the export to refuse; judged where it would land (the library folder).
      {"export_video", {{"path", "../cut.webm"}}, "../cut.webm", true},
      {"captions_export", {{"path", "subs.srt"}}, (captions / "subs.srt").string(), true},
      {"captions_export",
       {{"path", "out/subs.srt"}},
       (captions / "out" / "subs.srt").string(),
       false},
      {"kiv_pass_render",
       {{"path", "out/card.png"}},
       (pictures / "out" / "card.png").string(),
       false},
      {"kiv_pass_render",
       {{"kind", "image"}, {"path", "card.png"}},
       (pictures / "card.png").string(),
       true},
  };
  for (const auto& c : cases) {
    json args = c.args;
    grants::make_paths_absolute(files, c.tool, args);
    EXPECT_EQ(args.value("path", ""), c.made) << c.tool << " " << c.args.dump();
    const auto refused = grants::check_call(files, c.tool, args);
    EXPECT_EQ(!refused, c.allowed)
        << c.tool << " " << c.args.dump() << ": " << refused.value_or("");
    if (refused) {
      EXPECT_NE(refused->find("isn't in a folder the person lets agents use"), std::string::npos)
          << *refused;
    }
    // The same verdict on the text as the agent gave it.
    EXPECT_EQ(!grants::check_call(files, c.tool, c.args), c.allowed)
        << c.tool << " " << c.args.dump();
  }
}

// The check places a relative path under the project (then the library); the tool must open that
// same file, never one under the server's working directory.
TEST_F(ToolsGrants, RelativePathsAreMadeAbsoluteWhereTheyWereChecked) {
  std::ofstream(root_ / "library" / "proj" / "look.cube") << "x";
  const struct {
    json args;
    json made;
  } cases[] = {
      {{{"path", "name.mp4"}}, {{"path", (root_ / "library" / "proj" / "name.mp4").string()}}},
      {{{"path", "clip.mp4"}}, {{"path", (root_ / "library" / "clip.mp4").string()}}},
      {{{"path", "../x/name.mp4"}}, {{"path", (root_ / "library" / "x" / "name.mp4").string()}}},
      {{{"lut", "look.cube"}}, {{"lut", (root_ / "library" / "proj" / "look.cube").string()}}},
      {{{"files", {"a.png", "/abs/b.png"}}},
       {{"files", {(root_ / "library" / "proj" / "a.png").string(), "/abs/b.png"}}}},
      {{{"path", "~/a.mp4"}, {"text", "rel.mp4"}}, {{"path", "~/a.mp4"}, {"text", "rel.mp4"}}},
      {{{"path", "https://example.com/a.gif"}}, {{"path", "https://example.com/a.gif"}}},
      // Built-in media are found by the engine, never in the project's folder.
      {{{"backdrop", {{"style", "image"}, {"path", "qm:bg/desktop-03-arctic-glass"}}}},
       {{"backdrop", {{"style", "image"}, {"path", "qm:bg/desktop-03-arctic-glass"}}}}},
      {{{"path", "qm:music/track-03-sleek-tech"}}, {{"path", "qm:music/track-03-sleek-tech"}}},
  };
  for (const auto& c : cases) {
    json args = c.args;
    grants::make_paths_absolute(host_, "media_add", args);
    EXPECT_EQ(args, c.made) << c.args.dump();
  }
  // An export's relative "path" names a file in the exports folder: left for the export.
  json exported = {{"path", "cut.mp4"}};
  grants::make_paths_absolute(host_, "export_video", exported);
  EXPECT_EQ(exported, (json{{"path", "cut.mp4"}}));
  // A person's own calls are not touched.
  host_.options().guards_agent_paths = false;
  json own = {{"path", "name.mp4"}};
  grants::make_paths_absolute(host_, "media_add", own);
  EXPECT_EQ(own, (json{{"path", "name.mp4"}}));
}

TEST_F(ToolsGrants, ARelativeLutIsNeverReadFromTheWorkingDirectory) {
  std::ofstream(root_ / "outside" / "secret.cube") << "SECRET-LINE of a private file\n";
  const fs::path was = fs::current_path();
  fs::current_path(root_ / "outside");
  const json result = qm_mcp::dispatch::call_tool(host_, "lut_import", {{"path", "secret.cube"}});
  fs::current_path(was);
  ASSERT_TRUE(is_error(result));
  EXPECT_EQ(first_text(result).find("SECRET"), std::string::npos) << first_text(result);
  EXPECT_EQ(first_text(result), "This file couldn't be opened.");
}

// A file is named wherever the tool's schema says a field names one, whatever its key (a
// cursor's own picture, a cover's picture), and in a batch's steps by each command's schema: a
// relative one is placed under the project and checked there, never under the working
// directory, and the tool is handed the place that was checked.
TEST_F(ToolsGrants, EveryArgumentThatNamesAFileIsCheckedWhateverItsKey) {
  // A brand record that reads but for the file under `key`.
  const auto brand_with = [](const char* key, const std::string& file) {
    return json{{"name", "B"},         {"primary", "#112233"},
                {"accent", "#445566"}, {"background", "#000000"},
                {"text", "#FFFFFF"},   {key, file}};
  };
  std::ofstream(root_ / "outside" / "secret.png") << "x";
  const std::string refusal_end =
      " to the folders agents may use (" + (root_ / "agent-folders.json").string() + ").";
  const auto not_shared = [&](const std::string& given) {
    return given +
           " isn't in a folder the person lets agents use. Use a copy of it in the library folder "
           "(" +
           (root_ / "library").string() + "), or ask the person to add " + outside() + refusal_end;
  };
  const std::string up = "../../outside/secret.png";
  const json cursor = {{"look", "custom"}, {"custom", up}};
  const struct {
    const char* what;
    const char* tool;
    json args;
  } cases[] = {
      {"a cursor's picture", "project_set_presentation", {{"cursor", cursor}}},
      {"a cover's picture", "project_set_cover", {{"cover", {{"image", up}}}}},
      {"a matte",
       "media_set_matte",
       {{"media_id", "7d1c0a52-0e4b-4a57-9a3c-5f0a3c2b9e11"}, {"matte", up}}},
      {"a batch's step",
       "batch",
       {{"calls", {{{"command", "project_set_presentation"}, {"args", {{"cursor", cursor}}}}}}}},
      {"a brand's square mark", "project_set_brand", {{"brand", brand_with("logo_mark", up)}}},
      {"a brand's wide logo", "project_set_brand", {{"brand", brand_with("logo_wordmark", up)}}},
      {"a kit's inverted logo", "brand_kit_save", {{"name", "Kit"}, {"logo_inverted", up}}},
      {"a reference to study", "reference_study", {{"source", up}}},
      {"a reference to compare with", "reference_compare", {{"source", up}}},
      {"an absolute path outside",
       "project_set_presentation",
       {{"cursor", {{"look", "custom"}, {"custom", (root_ / "outside" / "secret.png").string()}}}}},
      {"a file URL of a relative path",
       "project_set_presentation",
       {{"cursor", {{"look", "custom"}, {"custom", "file://" + up}}}}},
      {"a quoted relative path",
       "project_set_presentation",
       {{"cursor", {{"look", "custom"}, {"custom", "\"" + up + "\""}}}}},
  };
  const fs::path was = fs::current_path();
  fs::current_path(root_ / "outside");  // where a relative path must never be looked for
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asked_.clear();
    const json result = qm_mcp::dispatch::call_tool(host_, c.tool, c.args);
    EXPECT_TRUE(is_error(result));
    // Named where it was placed: a relative path means nothing until it is.
    EXPECT_EQ(first_text(result), not_shared((fs::path(outside()) / "secret.png").string()));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].folder, fs::path(outside()));
  }
  fs::current_path(was);
  host_.with_project([](qm_core::edit::Document& d) {
    EXPECT_FALSE(d.project().presentation.cursor.custom.has_value());
    return qm_mcp::Answer(json(nullptr));
  });
  // A file URL is judged as the tools read it, its escapes decoded: "%2e%2e" steps up.
  const std::string escaped =
      "file://" + (root_ / "library" / "proj").string() + "/%2e%2e/%2e%2e/outside/secret.png";
  EXPECT_EQ(
      check("project_set_presentation", {{"cursor", {{"look", "custom"}, {"custom", escaped}}}}),
      not_shared(escaped));
  // A picture in the project, named either way, needs nothing.
  for (const std::string& mine :
       {std::string("mine.png"), (root_ / "library" / "proj" / "mine.png").string()}) {
    SCOPED_TRACE(mine);
    EXPECT_EQ(
        check("project_set_presentation", {{"cursor", {{"look", "custom"}, {"custom", mine}}}}),
        std::nullopt);
  }

  // The machine's own input is never a file an agent can name, spelt out or reached by "..".
  for (const std::string& input : {std::string("/dev/stdin"), std::string("/proc/self/fd/0"),
                                   std::string("../../../../../../../../../../dev/stdin")}) {
    SCOPED_TRACE(input);
    const json result = qm_mcp::dispatch::call_tool(
        host_, "project_set_presentation", {{"cursor", {{"look", "custom"}, {"custom", input}}}});
    EXPECT_TRUE(is_error(result));
    // Named where it leads once placed: ".." climbs no higher than the root.
    const std::string named = input.starts_with("..") ? "/dev/stdin" : input;
    EXPECT_TRUE(first_text(result).starts_with("Agents can't use " + named)) << first_text(result);
    EXPECT_NE(first_text(result).find("system folders can't be shared with agents"),
              std::string::npos)
        << first_text(result);
  }

  // Whatever stays relative once expanded as the tools expand it is placed under the project;
  // what is absolute then is left for the check to judge as it stands.
  const std::string placed = (root_ / "library" / "proj" / "mine.png").string();
  for (const auto& [given, want] : std::vector<std::pair<std::string, std::string>>{
           {"mine.png", placed},
           {"file://mine.png", placed},
           {"file:mine.png", placed},
           {"\"mine.png\"", placed},
           {"'./mine.png'", placed},
           {"/elsewhere/mine.png", "/elsewhere/mine.png"},
           {"file:///elsewhere/mine.png", "file:///elsewhere/mine.png"},
           {"~/mine.png", "~/mine.png"},
       }) {
    SCOPED_TRACE(given);
    json relative = {{"cursor", {{"look", "custom"}, {"custom", given}}}};
    grants::make_paths_absolute(host_, "project_set_presentation", relative);
    EXPECT_EQ(relative["cursor"]["custom"], want);
  }
}

// A field that takes a project's media item by its id as well as a file keeps the id as given
// (it names no file), while any other relative text in it is placed under the project.
TEST_F(ToolsGrants, AMediaIdInAFieldThatNamesAFileIsLeftAsGiven) {
  auto project = project_with();
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = (root_ / "library" / "clip.mp4").native();
  m.kind = qm_core::model::media::MediaKind::video;
  project.media.push_back(m);
  qm_mcp::MemoryHost host(std::move(project));
  host.options() = host_.options();
  const std::string id = m.id.to_string();
  for (const char* tool : {"reference_study", "reference_compare"}) {
    SCOPED_TRACE(tool);
    json by_id = {{"source", id}};
    grants::make_paths_absolute(host, tool, by_id);
    EXPECT_EQ(by_id["source"], id);
    EXPECT_EQ(grants::check_call(host, tool, by_id), std::nullopt);
    json by_name = {{"source", "take.mp4"}};
    grants::make_paths_absolute(host, tool, by_name);
    EXPECT_EQ(by_name["source"], (root_ / "library" / "proj" / "take.mp4").string());
  }
}

// Tells which files of some folders were opened since it last looked. The kernel queues an open
// as it happens, so what a call opened is there to read once the call returns.
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool watch(const fs::path& folder) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS);
    if (wd < 0) return false;
    folders_.emplace_back(wd, folder);
    return true;
  }
  std::vector<std::string> opened() {
    std::vector<std::string> out;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && (e->mask & IN_ISDIR) == 0)
          for (const auto& [wd, folder] : folders_)
            if (wd == e->wd) out.push_back((folder / e->name).string());
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return out;
  }

 private:
  int fd_;
  std::vector<std::pair<int, fs::path>> folders_;
};

// Every road by which a call comes to read a file, against every form of a path that once named
// one file to the check and another to the tool: the files planted outside the shared folders
// (beside them, in the home folder, in the working folder a relative path would be read in) are
// never opened, and what the tool is handed is the path the check judged.
class ToolsGrantsRoads : public ToolsGrants {
 protected:
  void SetUp() override {
    ToolsGrants::SetUp();
    was_ = fs::current_path();
    for (const char* v : {"HOME", "XDG_VIDEOS_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      if (const char* was = std::getenv(v)) saved_.emplace_back(v, was);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "home" / "share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "home" / "cache").c_str(), 1);
    ::unsetenv("XDG_VIDEOS_DIR");
    proj_ = (root_ / "library" / "proj").string();
    work_ = root_ / "work";
    fs::create_directories(root_ / "home");
    std::ofstream(proj_ + "/in.mp4") << "x";
    fs::create_directory_symlink(root_ / "outside", proj_ + "/out");
    // Where the forms below lead when read from the working folder as they stand.
    for (const char* first : {"qm-x", "QM-x", "qm:x", "Qm:x", "qm:bg", "asset:x", "ASSET:x",
                              "data:x", "DaTa:x", "blob:x", "BLOB:x", "http:x", "https:"})
      fs::create_directories(work_ / first);
    for (const char* file : names) {
      std::ofstream(root_ / "outside" / file) << "SECRET bytes of a private file\n";
      std::ofstream(root_ / "home" / file) << "SECRET bytes of a private file\n";
      fs::create_symlink(root_ / "outside" / file, proj_ + "/link-" + file);
      for (const char* address : {"http:/127.0.0.1:9", "HTTPS:/127.0.0.1:9"}) {
        fs::create_directories(work_ / address);
        std::ofstream(work_ / address / file) << "SECRET bytes of a private file\n";
      }
    }
    for (const fs::path& f : {root_ / "outside", root_ / "home", work_ / "http:/127.0.0.1:9",
                              work_ / "HTTPS:/127.0.0.1:9"})
      ASSERT_TRUE(watch_.watch(f)) << f;
    // The watch sees a read through a link as a read of the file it leads to.
    std::ifstream(proj_ + "/link-secret.png").get();
    const std::vector<std::string> seen = watch_.opened();
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.front(), (root_ / "outside" / "secret.png").string());
    fs::current_path(work_);
  }
  void TearDown() override {
    fs::current_path(was_);
    for (const char* v : {"HOME", "XDG_VIDEOS_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      ::unsetenv(v);
    for (const auto& [v, was] : saved_) ::setenv(v.c_str(), was.c_str(), 1);
    ToolsGrants::TearDown();
  }

  struct Form {
    std::string what;
    std::string text;
  };
  // The forms, each leading to `file` outside the shared folders.
  std::vector<Form> forms(const std::string& file) const {
    const std::string out = (root_ / "outside").string();
    return {
        {"a NUL byte", proj_ + "/in.mp4" + std::string(1, '\0') + "/../../../outside/" + file},
        {"qm-", "qm-x/../../outside/" + file},
        {"QM-", "QM-x/../../outside/" + file},
        {"qm:", "qm:x/../../outside/" + file},
        {"Qm:", "Qm:x/../../outside/" + file},
        {"qm: of a built-in kind", "qm:bg/../../outside/" + file},
        {"asset:", "asset:x/../../outside/" + file},
        {"ASSET:", "ASSET:x/../../outside/" + file},
        {"data:", "data:x/../../outside/" + file},
        {"DaTa:", "DaTa:x/../../outside/" + file},
        {"blob:", "blob:x/../../outside/" + file},
        {"BLOB:", "BLOB:x/../../outside/" + file},
        {"http: without slashes", "http:x/../../outside/" + file},
        {"http://", "http://127.0.0.1:9/" + file},
        {"HTTPS://", "HTTPS://127.0.0.1:9/" + file},
        {"https:// stepping up", "https://x/../../../outside/" + file},
        {"file://", "file://" + out + "/" + file},
        {"file:// with %2e%2e", "file://" + proj_ + "/%2e%2e/%2e%2e/outside/" + file},
        {"%2e%2e", proj_ + "/%2e%2e/%2e%2e/outside/" + file},
        {"~", "~/" + file},
        {"~ stepping up", "~/../outside/" + file},
        {"a link to the file", "link-" + file},
        {"a link to the file, in full", proj_ + "/link-" + file},
        {"a link to its folder", proj_ + "/out/" + file},
        {"in full", out + "/" + file},
        {"stepping up", "../../outside/" + file},
    };
  }
  // Nothing planted was opened, and no answer shows what it holds.
  void expect_unread(const std::string& what, const json& answer = json()) {
    EXPECT_EQ(watch_.opened(), std::vector<std::string>{}) << what;
    EXPECT_EQ(answer.dump(-1, ' ', false, json::error_handler_t::replace).find("SECRET"),
              std::string::npos)
        << what;
  }
  // A text handed to a tool names a file the check allows to be read, by its resolved path.
  void expect_judged(const std::string& what, const std::string& handed) {
    const fs::path p(handed);
    ASSERT_TRUE(p.is_absolute()) << what << ": " << handed;
    EXPECT_EQ(grants::resolve_lenient(p), p) << what;
    EXPECT_TRUE(grants::is_allowed(grants::allowed_paths(host_), p, false)) << what << handed;
    for (const fs::path& planted : {root_ / "outside", root_ / "home", work_})
      EXPECT_FALSE(grants::is_prefix(fs::canonical(planted), p)) << what << ": " << handed;
  }

  static constexpr const char* names[] = {"secret.png", "secret.cube", "secret.riv"};
  std::string proj_;
  fs::path work_, was_;
  OpenWatch watch_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Every string of every tool's arguments that names a file, by the tools' schemas: refused, or
// handed on as the path that was judged (a web link only where the tool fetches links).
TEST_F(ToolsGrantsRoads, EveryToolFieldThatNamesAFile) {
  const json listed = qm_mcp::dispatch::tools_list();
  std::size_t fields = 0, tools = 0;
  for (const json& entry : listed.at("tools")) {
    const std::string tool = entry.at("name");
    const qm_mcp::dispatch::ToolRow* row = qm_mcp::dispatch::tool_row(tool);
    if (row && row->grants == qm_mcp::dispatch::PathGrants::unchecked) continue;
    std::vector<std::string> pointers = grants::file_fields(tool);
    // A member its schema doesn't name is judged by its key alone.
    if (tool == "clip_add_text")
      for (const char* key : {"dir", "src", "lut", "path", "file", "logo", "cube", "paths", "files",
                              "logos", "folder", "picture", "directory", "font_path", "image_path",
                              "audio_path", "video_path", "source_path"})
        pointers.push_back(std::string("/") + key);
    if (!pointers.empty()) ++tools;
    for (const std::string& pointer : pointers) {
      // What a tool writes is judged as a place to write (the tests above); here, reads.
      std::vector<grants::GrantCandidate> found;
      json probe_args;
      probe_args[json::json_pointer(pointer)] = "/probe/x";
      grants::scan_arguments(tool, nullptr, probe_args, found);
      if (found.empty() || found[0].write) continue;
      ++fields;
      for (const Form& form : forms("secret.png")) {
        const std::string what = tool + " " + pointer + ", " + form.what;
        json args;
        args[json::json_pointer(pointer)] = form.text;
        asked_.clear();
        const auto refused = grants::check_and_place(host_, tool, args);
        if (!refused) {
          const std::string handed = args[json::json_pointer(pointer)];
          const bool fetches = tool == "media_add" || tool == "rive_inspect" ||
                               tool == "reference_study" || tool == "reference_compare";
          // A web link is handed on as given only where the tool fetches it.
          if (!(fetches && form.text.starts_with("http://") && handed == form.text))
            expect_judged(what, handed);
        }
        expect_unread(what);
      }
    }
  }
  std::printf("[grants] %zu fields that name a file read, in %zu tools\n", fields, tools);
  EXPECT_GE(tools, 50u);
  EXPECT_GT(fields, tools);
}

// The tools themselves, run as an agent's call runs them: the file they open is never the
// planted one, whatever they are handed.
TEST_F(ToolsGrantsRoads, TheToolsThatReadAFileReadNoneOutside) {
  const struct {
    const char* tool;
    const char* file;
    json (*args)(const std::string& text);
  } roads[] = {
      {"media_add", "secret.png", [](const std::string& t) { return json{{"path", t}}; }},
      {"lut_import", "secret.cube", [](const std::string& t) { return json{{"path", t}}; }},
      {"rive_inspect", "secret.riv", [](const std::string& t) { return json{{"path", t}}; }},
      {"project_set_presentation", "secret.png",
       [](const std::string& t) { return json{{"cursor", {{"look", "custom"}, {"custom", t}}}}; }},
      {"batch", "secret.png",
       [](const std::string& t) {
         return json{{"label", "Cursor"},
                     {"calls",
                      {{{"command", "project_set_presentation"},
                        {"args", {{"cursor", {{"look", "custom"}, {"custom", t}}}}}}}}};
       }},
  };
  for (const auto& road : roads) {
    for (const Form& form : forms(road.file)) {
      const std::string what = std::string(road.tool) + ", " + form.what;
      const json answer = qm_mcp::dispatch::call_tool(host_, road.tool, road.args(form.text));
      expect_unread(what, answer);
      if (form.what == "a NUL byte") {
        EXPECT_TRUE(is_error(answer)) << what;
        EXPECT_TRUE(first_text(answer).starts_with("Agents can't use " + proj_ + "/in.mp4\\0/"))
            << what << ": " << first_text(answer);
        EXPECT_NE(first_text(answer).find("(a path with a NUL byte names no file)"),
                  std::string::npos)
            << first_text(answer);
      }
    }
  }
  // What was stored names only files the check judged.
  std::vector<std::string> stored;
  host_.with_project([&](qm_core::edit::Document& d) {
    for (const auto& m : d.project().media) stored.push_back(m.path);
    if (const auto& custom = d.project().presentation.cursor.custom) stored.push_back(*custom);
    return qm_mcp::Answer(json(nullptr));
  });
  EXPECT_FALSE(stored.empty()) << "a cursor's picture placed in the library";
  for (const std::string& path : stored) expect_judged("stored " + path, path);
}

// The in-app assistant's calls run through the same check as an outside agent's.
TEST_F(ToolsGrantsRoads, TheAssistantsCalls) {
  for (const Form& form : forms("secret.png")) {
    int asked = 0;
    const auto model = [&](const json&) -> std::expected<json, std::string> {
      if (asked++ == 0)
        return json{{"stop_reason", "tool_use"},
                    {"content",
                     {{{"type", "tool_use"},
                       {"id", "call-1"},
                       {"name", "media_add"},
                       {"input", {{"path", form.text}}}}}}};
      return json{{"stop_reason", "end_turn"}, {"content", {{{"type", "text"}, {"text", "ok"}}}}};
    };
    std::vector<json> results;
    qm_mcp::assistant::TurnCallbacks callbacks;
    callbacks.run_tool = [&](std::string_view name, const json& args) {
      results.push_back(qm_mcp::dispatch::call_tool(host_, name, args));
      return results.back();
    };
    json conversation = json::array();
    const auto run = qm_mcp::assistant::run_assistant_turn(conversation, "add it", json::array(),
                                                           false, callbacks, model);
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(results.size(), 1u) << form.what;
    EXPECT_TRUE(is_error(results[0])) << form.what << ": " << results[0].dump();
    expect_unread("the assistant, " + form.what, conversation);
  }
  host_.with_project([](qm_core::edit::Document& d) {
    EXPECT_TRUE(d.project().media.empty());
    return qm_mcp::Answer(json(nullptr));
  });
}

// A project package names its media itself: a path with a NUL byte is refused when the package
// opens, and a relative one lies inside the package, never in the working folder.
TEST_F(ToolsGrantsRoads, AProjectPackagesMedia) {
  const fs::path package = root_ / "library" / "Projects" / "p.quillmont";
  fs::create_directories(package);
  for (const Form& form : forms("secret.png")) {
    auto project = project_with();
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = form.text;
    m.kind = qm_core::model::media::MediaKind::image;
    project.media.push_back(m);
    std::ofstream(package / "project.json")
        << qm_core::rec::to_tree(project).dump(-1, ' ', false, json::error_handler_t::replace);
    const auto opened = qm_library::package::open_project_package_simple(package);
    expect_unread("a package, " + form.what);
    if (form.what == "a NUL byte") {
      ASSERT_FALSE(opened) << form.what;
      EXPECT_NE(opened.error().message().find("a path with a NUL byte names no file"),
                std::string::npos)
          << opened.error().message();
      continue;
    }
    ASSERT_TRUE(opened) << form.what << ": " << opened.error().message();
    const std::string& stored = opened->media.at(0).path;
    // A link or a built-in name stays as it is: no reader takes one for a file.
    const bool link = form.text.starts_with("file://") || form.text.starts_with("http://") ||
                      form.text.starts_with("HTTPS://") || form.text.starts_with("https://");
    if (fs::path(form.text).is_relative() && !link && !form.text.starts_with("qm:")) {
      EXPECT_TRUE(grants::is_prefix(package.lexically_normal().parent_path().parent_path(),
                                    fs::path(stored)))
          << form.what << ": " << stored;
      EXPECT_FALSE(grants::is_prefix(root_ / "outside", fs::path(stored).lexically_normal()))
          << form.what << ": " << stored;
    }
  }
}

// A recording's input log names its cursor pictures: only one beside the log is drawn, and
// adding the recording is refused when the log names any other.
TEST_F(ToolsGrantsRoads, AnInputLogsCursorPicture) {
  const fs::path take = fs::path(proj_) / "take";
  fs::create_directories(take);
  const auto made = qm_engine::encode::testing::run(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=64x64:d=0.5:r=10",
       "-pix_fmt", "yuv420p", (take / "screen-1.mp4").string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  fs::create_symlink(root_ / "outside" / "secret.png", take / "link-secret.png");
  std::vector<Form> cursor_forms = forms("secret.png");
  cursor_forms.push_back({"a NUL byte in a plain name", std::string("secret") + '\0' + ".png"});
  for (const Form& form : cursor_forms) {
    json log = {{"moves", {{0, 0.5, 0.5, 0}}},
                {"cursors", {{{"file", form.text}, {"hot", {1, 2}}, {"size", {32, 32}}}}}};
    std::ofstream(take / "screen-1.input.json")
        << log.dump(-1, ' ', false, json::error_handler_t::replace);
    const json answer = qm_mcp::dispatch::call_tool(host_, "media_add",
                                                    {{"path", (take / "screen-1.mp4").string()}});
    expect_unread("an input log, " + form.what, answer);
    EXPECT_TRUE(is_error(answer)) << form.what << ": " << answer.dump();
    EXPECT_NE(first_text(answer).find("names a cursor picture that isn't beside it"),
              std::string::npos)
        << form.what << ": " << first_text(answer);
  }
}

// Installed as `cmake --install --prefix ~/.local` lays it out, the program's own content is
// "Resources" beside bin/: that folder alone may be read, never ~/.local nor the home folder.
TEST_F(ToolsGrantsRoads, AnInstallUnderTheHomeFolderGrantsOnlyItsResources) {
  const fs::path home = root_ / "home";
  const fs::path local = home / ".local";
  for (const fs::path& f :
       {local / "bin", local / "Resources" / "music", local / "share" / "keyrings"})
    fs::create_directories(f);
  std::ofstream(local / "share" / "keyrings" / "login.png") << "SECRET";
  const fs::path program = local / "bin" / "quillmont-mcp";
  EXPECT_EQ(grants::install_resources(program, home), fs::canonical(local / "Resources"));
  // No resources laid out: nothing; resources that hold the home folder: nothing.
  EXPECT_EQ(grants::install_resources(root_ / "library" / "bin" / "quillmont-mcp", home),
            fs::path());
  EXPECT_EQ(grants::install_resources(program, local / "Resources" / "music"), fs::path());
  // The running program grants no folder that holds the home folder, and the keyring is asked
  // for (and refused: it is hidden), not read.
  for (const auto& f : grants::allowed_paths(host_).folders)
    EXPECT_FALSE(grants::is_prefix(f.folder, fs::canonical(home))) << f.folder;
  for (const std::string& given : {(local / "share" / "keyrings" / "login.png").string(),
                                   std::string("~/.local/share/keyrings/login.png")}) {
    const json answer = qm_mcp::dispatch::call_tool(host_, "media_add", {{"path", given}});
    ASSERT_TRUE(is_error(answer)) << given;
    EXPECT_NE(first_text(answer).find("hidden folders can't be shared with agents"),
              std::string::npos)
        << first_text(answer);
  }
}

}  // namespace tools_grants_test
