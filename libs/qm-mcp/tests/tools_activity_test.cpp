// The agent activity log.
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/tools/activity.hpp"

namespace tools_activity_test {

namespace fs = std::filesystem;
using nlohmann::json;
namespace activity = qm_mcp::activity;

// Checks the activity log through the file it writes: one JSON object per line, with the newest
// entry first when read back. Each test gets its own path through QM_ACTIVITY_FILE, in a folder
// that doesn't exist yet, and either records entries or fills the file by hand first. The tests on
// cutting rely on two numbers, a size limit of 1 MiB and 2000 lines kept. The cut runs beside the
// calls, so settle() comes before a look at the shortened file.
class ToolsActivity : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep parallel runs and neighbouring tests out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("qm-activity-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    file_ = dir_ / "nested" / "agent-activity.jsonl";
    ::setenv("QM_ACTIVITY_FILE", file_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QM_ACTIVITY_FILE");
    fs::remove_all(dir_);
  }
  std::string content() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
  fs::path file_;
};

TEST_F(ToolsActivity, CallLineHoldsSortedArgumentNamesOnly) {
  json args = json::object();
  args["b"] = "secret value";
  args["a"] = 1;
  const std::string agent = std::string(50, 'x') + "ééééééééééééééééééééé";  // 70 characters
  activity::record_call({agent, "clip_move", &args, "files", 12, true});
  const std::string line = content();
  ASSERT_FALSE(line.empty()) << "the missing folder is made";
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find("secret"), std::string::npos);
  const json entry = json::parse(line);
  EXPECT_EQ(entry["args"], json::array({"a", "b"}));
  // The agent's name is cut to 60 characters, not bytes: 50 of one byte and 10 of two bytes make
  // 70 bytes.
  EXPECT_EQ(entry["agent"], std::string(50, 'x') + "éééééééééé");
  EXPECT_EQ(entry["category"], "edit");
  EXPECT_EQ(entry["kind"], "call");
  EXPECT_EQ(entry["ms"], 12);
  EXPECT_EQ(entry["place"], "files");
  EXPECT_EQ(line.find("{\"agent\":"), 0u);
  // The keys stand in alphabetical order in the line: agent, args, at.
  EXPECT_LT(line.find("\"args\""), line.find("\"at\""));

  // Arguments that aren't an object have no names, so this call is logged with an empty list.
  const json list = json::array({1, 2});
  activity::record_call({"a", "guide", &list, "app", 0, false});
  json many = json::object();
  // The names run from k100 to k124. The first 20 are kept, so the last one logged is k119.
  for (int i = 0; i < 25; ++i) many["k" + std::to_string(100 + i)] = i;
  activity::record_call({"a", "guide", &many, "app", 0, false});
  const auto recent = activity::recent(2);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0]["args"].size(), 20u);
  EXPECT_EQ(recent[0]["args"][19], "k119");
  EXPECT_EQ(recent[1]["args"], json::array());
  EXPECT_EQ(recent[1]["category"], "read");
}

// Names in key order, each cut to its first 40 characters (not bytes).
TEST_F(ToolsActivity, ArgumentNamesAreCutToFortyCharacters) {
  json args = json::object();
  args["b"] = 1;
  args["a"] = 2;
  args[std::string(45, 'k')] = 3;
  std::string wide;
  // 40 characters but 80 bytes, so a cut by bytes would shorten it. Its first byte is above ASCII,
  // which puts it after the k's in key order.
  for (int i = 0; i < 40; ++i) wide += "é";
  args[wide] = 4;
  EXPECT_EQ(activity::arg_names(args),
            (std::vector<std::string>{"a", "b", std::string(40, 'k'), wide}));
  EXPECT_TRUE(activity::arg_names(json::array({1})).empty());
}

TEST_F(ToolsActivity, RecentSkipsLinesThatDoNotParse) {
  activity::record_script("agent", "Fade", 3, true, "Fade", 40, {"media_fetch"});
  activity::record_call({"a", "one", nullptr, "app", 1, true});
  activity::record_call({"a", "two", nullptr, "app", 1, true});
  // Leaves a broken line and an empty one at the end of the log. recent(3) must still find three
  // entries, so skipped lines don't use up the number asked for.
  std::ofstream(file_, std::ios::app) << "{\"cut\n\n";
  const auto recent = activity::recent(3);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0]["tool"], "two");
  EXPECT_EQ(recent[2]["kind"], "script");
  EXPECT_EQ(recent[2]["not_undone"], json::array({"media_fetch"}));
  EXPECT_TRUE(activity::recent(0).empty());
  activity::clear();
  EXPECT_TRUE(activity::recent(5).empty());
  activity::clear();  // nothing to remove
}

TEST_F(ToolsActivity, BigLogKeepsItsLastLines) {
  fs::create_directories(file_.parent_path());
  {
    std::ofstream out(file_, std::ios::binary);
    // Each line takes 447 to 450 bytes, depending on the digits of `n`. The 2500 lines make
    // 1,123,890 bytes, past the 1,048,576 checked below.
    const std::string pad(430, 'p');
    for (int i = 0; i < 2500; ++i) out << "{\"n\":" << i << ",\"pad\":\"" << pad << "\"}\n";
  }
  ASSERT_GT(fs::file_size(file_), 1'048'576u);
  activity::record_call({"a", "last", nullptr, "app", 1, true});
  // Waits for the cut that the entry above set off; before that the file may still have its full
  // length.
  activity::settle();
  const std::string after = content();
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2000);
  EXPECT_EQ(after.back(), '\n');
  EXPECT_EQ(activity::recent(1)[0]["tool"], "last");
  // 2500 lines and the new entry make 2501. Keeping 2000 drops the first 501, numbered 0 to 500,
  // so the log now begins at 501.
  EXPECT_EQ(json::parse(after.substr(0, after.find('\n')))["n"], 501);
}

// The cut runs beside the calls: held once it has written the kept lines aside, the entries
// appended meanwhile are written at once, and carried over when it puts the shorter log in place.
TEST_F(ToolsActivity, EntriesGoOnWhileTheLogIsCut) {
  fs::create_directories(file_.parent_path());
  {
    std::ofstream out(file_, std::ios::binary);
    const std::string pad(430, 'p');
    for (int i = 0; i < 2500; ++i) out << "{\"n\":" << i << ",\"pad\":\"" << pad << "\"}\n";
  }
  std::promise<void> reached, go;
  std::shared_future<void> going = go.get_future().share();
  // Runs inside the cut: it tells the test that the cut has got this far, then holds it until `go`
  // is set. A promise can be set once, so the hook serves a single cut.
  activity::set_trim_hook([&reached, going] {
    reached.set_value();
    going.wait();
  });
  activity::record_call({"a", "first", nullptr, "app", 1, true});
  // Makes sure that the next two entries arrive during the cut and not before it, when they would
  // count among the lines to be shortened.
  reached.get_future().wait();
  activity::record_call({"a", "second", nullptr, "app", 1, true});
  activity::record_call({"a", "third", nullptr, "app", 1, true});
  // Written while the cut is held, not yet cut.
  const std::string held = content();
  EXPECT_EQ(std::count(held.begin(), held.end(), '\n'), 2503);
  go.set_value();
  activity::settle();
  // The hook refers to `reached`, a local of this test, so it is taken out before that goes away,
  // and after settle() has seen the cut through.
  activity::set_trim_hook({});
  const std::string after = content();
  // The cut saw 2501 lines, the 2500 and "first", and kept 2000. "second" and "third" came later
  // and are added on top, which makes 2002.
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2002);
  EXPECT_EQ(json::parse(after.substr(0, after.find('\n')))["n"], 501);
  const auto recent = activity::recent(3);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0]["tool"], "third");
  EXPECT_EQ(recent[1]["tool"], "second");
  EXPECT_EQ(recent[2]["tool"], "first");
}

TEST_F(ToolsActivity, LogOfExactlyOneMebibyteIsLeftAlone) {
  fs::create_directories(file_.parent_path());
  // The entry appended below; the file is padded so that it ends at exactly 1 MiB with it.
  activity::record_call({"a", "x", nullptr, "app", 1, true});
  const std::string entry = content();
  fs::remove(file_);
  // More than the 2000 lines a cut keeps, so a cut made by mistake would show in the line count.
  const std::size_t lines = 2100;
  const std::size_t target = 1'048'576 - entry.size();
  {
    std::ofstream out(file_, std::ios::binary);
    std::size_t written = 0;
    for (std::size_t i = 0; i < lines; ++i) {
      const std::size_t left = lines - i;
      // Shares the bytes left evenly among the lines left. The division rounds down, but the last
      // line has `left` at 1 and takes all that remains, so the total is exactly `target`. Lines
      // come to about 499 bytes, newline included.
      const std::size_t len = (target - written) / left;
      out << std::string(len - 1, 'q') << '\n';
      written += len;
    }
  }
  ASSERT_EQ(fs::file_size(file_) + entry.size(), 1'048'576u);
  activity::record_call({"a", "x", nullptr, "app", 1, true});
  // Timestamps may differ by a digit count only far in the future; the size is what counts.
  ASSERT_EQ(fs::file_size(file_), 1'048'576u);
  const std::string after = content();
  // All 2100 filler lines and the entry are still there: the limit must be passed, not just
  // reached, before the log is cut.
  EXPECT_EQ(static_cast<std::size_t>(std::count(after.begin(), after.end(), '\n')), lines + 1);
}

}  // namespace tools_activity_test
