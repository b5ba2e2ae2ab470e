/*
 * Checks how the server program decides what to do from its command line and environment. Tables
 * of argument lists go through choose_launch, which gives a role, the arguments to pass on and a
 * tool list, or an error text when the list is unknown. The mode it settles on is the kind of name
 * instructions_for turns into the text for the agent. The last test changes the environment of the
 * whole test process, so it removes its variable again at the end.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/mcp/server/launch.hpp"

namespace {

using qm_mcp::server::choose_launch;
using qm_mcp::server::instructions_for;
using qm_mcp::server::Launch;
using qm_mcp::server::Role;

// The program name decides first: as `quillmont` everything is a command line and the arguments
// pass through untouched, even --tools. As `quillmont-mcp`, `cli` and `--assistant` count only as
// the first argument and are dropped from what is passed on, so "x cli" starts the server. Help is
// shown when it stands alone; with "--tools all" after it the server starts with that list. An
// empty argument list also means the server.
TEST(ServerLaunch, ProgramNameAndFirstArgumentChooseTheRole) {
  struct Case {
    std::vector<std::string> arguments;
    // Compared as a whole, so each row fixes the role, the remaining arguments and the tool list
    // together.
    Launch launch;
  };
  const std::vector<Case> cases = {
      {{"/usr/bin/quillmont", "tools"}, {Role::command_line, {"tools"}, "common"}},
      {{"./quillmont.sh"}, {Role::command_line, {}, "common"}},
      {{"/opt/quillmont", "--tools", "all"}, {Role::command_line, {"--tools", "all"}, "common"}},
      {{"quillmont-mcp", "cli", "tools"}, {Role::command_line, {"tools"}, "common"}},
      {{"quillmont-mcp", "cli"}, {Role::command_line, {}, "common"}},
      {{"quillmont-mcp", "--assistant", "make a title", "Demo"},
       {Role::assistant_test, {"make a title", "Demo"}, "common"}},
      {{"quillmont-mcp", "x", "cli"}, {Role::server, {}, "common"}},
      {{"/usr/bin/quillmont-mcp"}, {Role::server, {}, "common"}},
      {{}, {Role::server, {}, "common"}},
      {{"quillmont-mcp", "--help"}, {Role::usage, {}, "common"}},
      {{"quillmont-mcp", "-h"}, {Role::usage, {}, "common"}},
      // The command line answers its own help.
      {{"/usr/bin/quillmont", "--help"}, {Role::command_line, {"--help"}, "common"}},
      {{"quillmont-mcp", "--help", "--tools", "all"}, {Role::server, {}, "all"}},
  };
  for (const auto& c : cases) {
    // One row has no arguments at all, so the first may not be read unchecked.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    EXPECT_EQ(choose_launch(c.arguments), c.launch);
  }
}

// Both "--tools all" and "--tools=all" are read, and the first one wins: "--tools lite --tools
// code" gives lite. Without the option the list is common.
TEST(ServerLaunch, ToolModeIsTheArgumentAfterTheFirstToolsOption) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"quillmont-mcp", "--tools", "all"}, "all"},
      {{"quillmont-mcp", "--verbose", "--tools", "lite", "--tools", "code"}, "lite"},
      {{"quillmont-mcp", "--tools=all"}, "all"},
      {{"quillmont-mcp", "--tools", "common"}, "common"},
      {{"quillmont-mcp"}, "common"},
  };
  for (const auto& [arguments, mode] : cases) {
    SCOPED_TRACE(arguments.back());
    EXPECT_EQ(choose_launch(arguments).role, Role::server);
    EXPECT_EQ(choose_launch(arguments).tool_mode, mode);
  }
}

// A tool list the server doesn't have is refused, naming the ones it has, rather than served
// as the default list without a word.
TEST(ServerLaunch, AnUnknownToolListIsRefused) {
  // Names match exactly, so "Lite" is refused. An empty value is an unknown name, while an option
  // with nothing after it gets its own text.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"quillmont-mcp", "--tools", "bogus"},
       "--tools takes all, lite, code or common, not \"bogus\""},
      {{"quillmont-mcp", "--tools", ""}, "--tools takes all, lite, code or common, not \"\""},
      {{"quillmont-mcp", "--tools=Lite"}, "--tools takes all, lite, code or common, not \"Lite\""},
      {{"quillmont-mcp", "--tools"}, "--tools needs a tool list: all, lite, code or common"},
  };
  for (const auto& [arguments, error] : cases) {
    SCOPED_TRACE(arguments.back());
    const auto launch = choose_launch(arguments);
    EXPECT_EQ(launch.role, Role::refused);
    EXPECT_EQ(launch.error, error);
  }
}

TEST(ServerLaunch, EachModeHasItsInstructions) {
  // Byte lengths catch a changed word; the openings tell the three texts apart.
  EXPECT_EQ(instructions_for("all").size(), 576u);
  EXPECT_EQ(instructions_for("code").size(), 945u);
  EXPECT_EQ(instructions_for("common").size(), 752u);
  EXPECT_NE(instructions_for("all").find("Every tool is listed."), std::string_view::npos);
  EXPECT_NE(instructions_for("code").find("(read its CODE section first)"), std::string_view::npos);
  // The lite list is a few tools, so its text is its own.
  EXPECT_NE(instructions_for("lite").find("Only a few tools are listed"), std::string_view::npos);
  // Unlike choose_launch, this function refuses nothing: a name it doesn't know, in the wrong case
  // too, gets the common text.
  for (const char* mode : {"", "ALL", "Lite", "anything"})
    EXPECT_EQ(instructions_for(mode), instructions_for("common")) << mode;
}

TEST(ServerLaunch, OfflineIsThePresenceOfTheVariable) {
  ::unsetenv("QM_MCP_OFFLINE");
  EXPECT_FALSE(qm_mcp::server::offline_requested());
  ::setenv("QM_MCP_OFFLINE", "", 1);
  EXPECT_TRUE(qm_mcp::server::offline_requested());
  ::setenv("QM_MCP_OFFLINE", "0", 1);
  // The value isn't read, so "0" turns offline mode on just as the empty value does.
  EXPECT_TRUE(qm_mcp::server::offline_requested());
  ::unsetenv("QM_MCP_OFFLINE");
}

}  // namespace
