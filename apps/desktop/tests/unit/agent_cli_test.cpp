// The `quillmont` command on the person's search path: the link put in place, and the status
// check through the login shell, which runs with fixed arguments and is stopped when it hangs.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/agent/agent_commands.hpp"
#include "support/test_app.hpp"

namespace {

namespace cli = qm_desktop::commands::cli;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

struct CommandLink : ::testing::Test {
  void SetUp() override {
    link = dir.path() / "home" / ".local" / "bin" / "quillmont";
    program = dir.path() / "app" / "quillmont-mcp";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    const char* shell = std::getenv("SHELL");
    kept_shell = shell ? std::optional<std::string>(shell) : std::nullopt;
  }
  void TearDown() override {
    if (kept_shell)
      ::setenv("SHELL", kept_shell->c_str(), 1);
    else
      ::unsetenv("SHELL");
  }
  // A stand-in login shell: prints `out` (or sleeps) whatever it is asked, and notes its arguments.
  void fake_shell(const std::string& body) {
    const fs::path shell = dir.path() / "fake-shell";
    std::ofstream(shell) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << (dir.path() / "args").string()
                         << "'\n"
                         << body << "\n";
    fs::permissions(shell, fs::perms::owner_all);
    ::setenv("SHELL", shell.c_str(), 1);
  }
  std::string shell_args() {
    std::ifstream in(dir.path() / "args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  qm_desktop::testing::TempDir dir;
  fs::path link;
  fs::path program;
  std::optional<std::string> kept_shell;
};

TEST_F(CommandLink, InstallMakesTheFoldersAndReplacesOnlyALink) {
  fake_shell("exit 1");
  EXPECT_EQ(cli::status(link, program, 2s)["installed"], false);
  EXPECT_EQ(cli::install(link, program), std::nullopt);
  EXPECT_EQ(fs::read_symlink(link), program);

  // An older link anywhere is the program's own and is replaced.
  fs::remove(link);
  fs::create_symlink("/somewhere/else", link);
  EXPECT_EQ(cli::status(link, program, 2s)["installed"], false);
  EXPECT_EQ(cli::install(link, program), std::nullopt);
  EXPECT_EQ(fs::read_symlink(link), program);

  // A file of the person's own is left alone.
  fs::remove(link);
  std::ofstream(link) << "mine";
  EXPECT_EQ(
      cli::install(link, program),
      link.string() + " already exists and isn't Quillmont's: rename it, then install again.");
  EXPECT_FALSE(fs::is_symlink(link));
}

TEST_F(CommandLink, StatusAsksTheLoginShellWithFixedArguments) {
  ASSERT_EQ(cli::install(link, program), std::nullopt);
  const struct {
    std::string shell;
    bool on_path;
  } cases[] = {
      {"echo '  " + link.string() + "  '", true},
      {"echo /usr/bin/quillmont", false},
      {"exit 3", false},
  };
  for (const auto& c : cases) {
    fake_shell(c.shell);
    const json status = cli::status(link, program, 5s);
    EXPECT_EQ(status["path"], link.string());
    EXPECT_EQ(status["installed"], true);
    EXPECT_EQ(status["on_path"], c.on_path) << c.shell;
    EXPECT_EQ(status["path_line"],
              c.on_path ? json(nullptr) : json("export PATH=\"$HOME/.local/bin:$PATH\""))
        << c.shell;
    EXPECT_EQ(shell_args(), "-lic|command -v quillmont|");
  }
}

TEST_F(CommandLink, AHangingShellProfileIsStopped) {
  ASSERT_EQ(cli::install(link, program), std::nullopt);
  // The profile hangs, and so does what it started; neither holds the check.
  fake_shell("sleep 60 & sleep 60");
  EXPECT_EQ(cli::login_shell_lookup(300ms), std::nullopt);
  EXPECT_EQ(cli::status(link, program, 300ms)["on_path"], false);
}

}  // namespace
