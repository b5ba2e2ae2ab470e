// app_self_check: the export self-test's report as the tool's one text block, never an error,
// whatever the arguments; and its place in the tool list.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/version.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/app_check/app_check.hpp"
#include "tools_support.hpp"

namespace tools_app_check_test {

using nlohmann::json;
using namespace tools_support;

// Runs app_self_check through the dispatcher on an in-memory host and takes its report apart line
// by line. The layout is a heading with the pass count, a blank line, details of the computer,
// another blank line, then one line for each check. lines_of splits the text so that the checks
// can be counted back from the end, whatever the number of detail lines. The other tests ask which
// names the tool answers to and how the tool list presents it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AppSelfCheck, AnswersTheReportTextWhateverTheArguments) {
  qm_mcp::MemoryHost host;
  // Arguments of any shape are not read, and the answer says so after the report.
  const json args = {{"codec", "prores"}, {"quick", true}, {"checks", json::array({1, 2})}};
  const json answer = qm_mcp::dispatch::call_tool(host, "app_self_check", args);
  // Checks that fail here (no hardware H.264 encoder on a test machine) stay in the report.
  ASSERT_FALSE(is_error(answer)) << answer.dump();
  ASSERT_EQ(answer["content"].size(), 2u);
  // The ignored names come in the sorted order of the JSON object's keys, so "checks" is first
  // although "codec" was written first.
  EXPECT_EQ(
      answer["content"][1]["text"],
      "Warning: app_self_check doesn't take the arguments \"checks\", \"codec\", \"quick\", so "
      "they were ignored.");
  EXPECT_EQ(answer["content"][0]["type"], "text");
  const std::string text = first_text(answer);
  const auto lines = lines_of(text);
  // Nine is the least the layout allows: heading, blank, one detail line, blank and six checks. It
  // also keeps the indexes used below within the list.
  ASSERT_GE(lines.size(), 9u) << text;
  EXPECT_TRUE(text.ends_with("\n"));
  const std::string head = "Quillmont " + std::string(qm_core::version()) + " self-check: ";
  EXPECT_TRUE(lines[0].starts_with(head)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" of 6 passed")) << lines[0];
  EXPECT_EQ(lines[1], "");

  // The six check lines close the report, in table order, each PASS or FAIL with its time.
  const std::vector<std::string> names = {"H.264 export, 1080p",
                                          "HEVC export, 1080p",
                                          "Quality presets give different files",
                                          "Export with a set bitrate",
                                          "WebM see-through export",
                                          "Code layer cache"};
  // Counting from the end works because getline yields no empty last line after the closing
  // newline. With 12 lines the checks start at index 6 and the blank line before them is index 5.
  const std::size_t first_check = lines.size() - names.size();
  EXPECT_EQ(lines[first_check - 1], "");
  int passed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& line = lines[first_check + i];
    const bool pass = line.starts_with("PASS  ");
    EXPECT_TRUE(pass || line.starts_with("FAIL  ")) << line;
    // The verdict and its two spaces take 6 characters, so the name starts at index 6. The 3 added
    // to its length cover the two spaces and the opening bracket of the time.
    EXPECT_EQ(line.substr(6, names[i].size() + 3), names[i] + "  (") << line;
    EXPECT_NE(line.find(" ms)  "), std::string::npos) << line;
    passed += pass;
  }
  // The heading's count must agree with the PASS lines counted here, so the test holds whichever
  // encoders the machine has.
  EXPECT_EQ(lines[0], head + std::to_string(passed) + " of 6 passed");
  EXPECT_TRUE(lines[first_check + 4].starts_with("PASS  ")) << text;  // WebM needs no hardware
  EXPECT_NE(text.find("\nKernel: "), std::string::npos) << text;
  EXPECT_NE(text.find("\nCores: "), std::string::npos) << text;
  EXPECT_EQ(text.find("ProRes"), std::string::npos);

  // No project was opened, read or changed.
  EXPECT_FALSE(host.has_project());
  EXPECT_EQ(host.changes(), 0u);
}

TEST(AppSelfCheck, AnswersOnlyItsOwnName) {
  // Near misses: a longer name, another case, a trailing space, nothing at all and a missing
  // prefix. An empty optional means the name is not this tool's.
  for (const char* name :
       {"app_self_check_save", "App_self_check", "app_self_check ", "", "self_check"})
    EXPECT_FALSE(qm_mcp::app_check::call(name).has_value()) << name;
}

TEST(AppSelfCheck, ListedOnceBetweenCodePresetsAndCaptionStyles) {
  const json tools = qm_mcp::dispatch::tools_list()["tools"];
  std::vector<std::string> names;
  for (const json& t : tools) names.push_back(t["name"]);
  const auto at = [&](const std::string& n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  // One entry must be there before its position is used, since a name that is not found gives the
  // list's length, which is no valid index.
  ASSERT_EQ(std::count(names.begin(), names.end(), "app_self_check"), 1);
  EXPECT_LT(at("code_presets"), at("app_self_check"));
  EXPECT_LT(at("app_self_check"), at("caption_styles"));
  const json& entry = tools[static_cast<std::size_t>(at("app_self_check"))];
  EXPECT_EQ(entry["description"],
            "Checks this computer can do everything Quillmont exports: H.264, HEVC, the quality "
            "presets, a set bitrate, ProRes 422 HQ and ProRes 4444 (macOS only), WebM "
            "see-through, and the code-layer cache. Encodes made-up frames (no project is read or "
            "changed) and returns the report: this computer's model, processor and system "
            "version, and pass or fail with timings and how each encoder worked. Takes about 10 "
            "seconds. Use it when an export fails on one computer and not another.");
  EXPECT_EQ(entry["inputSchema"]["type"], "object");
  EXPECT_TRUE(entry["inputSchema"].value("properties", json::object()).empty());
}

}  // namespace tools_app_check_test
