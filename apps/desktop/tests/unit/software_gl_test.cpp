// Whether the machine draws GL on the CPU: a device folder without a render node, or software GL
// asked for through the environment as Mesa reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/software_gl.hpp"
#include "support/files.hpp"

namespace qm_desktop::shell {
namespace {

namespace fs = std::filesystem;

TEST(SoftwareGl, OnlyARenderNodeMeansAGpuUnlessSoftwareIsAskedFor) {
  // The process id in the name keeps two runs at the same time from deleting each other's folder.
  const fs::path root =
      fs::temp_directory_path() / ("qm-software-gl-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    std::vector<std::string> devices;  // none: the folder is missing
    // An empty `devices` alone doesn't mean a missing folder: with `missing` false the folder is
    // made and left empty, which is a case of its own.
    bool missing;
    bool always_software;
    bool software;
  };
  const std::vector<Case> cases{
      {"no device folder", {}, true, false, true},
      {"an empty device folder", {}, false, false, true},
      {"a display card without a render node", {"card0"}, false, false, true},
      {"a card and its render node", {"card0", "renderD128"}, false, false, false},
      {"a second render node alone", {"renderD129"}, false, false, false},
      {"a render node, software asked for", {"card0", "renderD128"}, false, true, true},
      {"no device folder, software asked for", {}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = root / "dri";
    // Every case starts from nothing. Otherwise a `renderD128` left by the case before would still
    // be there for the next one.
    fs::remove_all(root);
    if (!c.missing) fs::create_directories(folder);
    // Empty ordinary files stand in for the devices, so the answers here rest on file names, not
    // on real device nodes.
    for (const auto& name : c.devices) qm_desktop::testing::write_file(folder / name, "");
    EXPECT_EQ(software_gl_only(folder, c.always_software), c.software);
  }
  fs::remove_all(root);
}

TEST(SoftwareGl, TheVariableReadsAsMesaReadsIt) {
  // The null stands for a variable that isn't set. The cast gives the list a single element type;
  // a bare `nullptr` beside string literals wouldn't compile.
  for (const char* no :
       {static_cast<const char*>(nullptr), "", "0", "n", "no", "NO", "f", "false", "False"})
    EXPECT_FALSE(variable_says_yes(no)) << (no ? no : "unset");
  for (const char* yes : {"1", "y", "yes", "true", "TRUE", "2", "on"})
    EXPECT_TRUE(variable_says_yes(yes)) << yes;
}

}  // namespace
}  // namespace qm_desktop::shell
