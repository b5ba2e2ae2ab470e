// The input line cap: a line longer than the cap is answered as unparsable, reading goes on
// after its line feed, and memory stays bounded however long the line is.
#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/stdin_reader.hpp"
#include "support/served_loop.hpp"

namespace {

using qm_mcp::server::max_input_line;
using qm_mcp_test::FakeTools;
using qm_mcp_test::ServedLoop;

const std::string pong = R"({"id":2,"jsonrpc":"2.0","result":{}})";
// A line past the cap is a parse error that says so, and it still names its request: the id is
// read as the line is skipped.
const std::string too_long =
    "parse error: the line is longer than 10 MiB (10485760 bytes), the most one message may take";
std::string parse_error_for(const std::string& id) {
  return R"({"error":{"code":-32700,"message":")" + too_long + R"("},"id":)" + id +
         R"(,"jsonrpc":"2.0"})";
}

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Sends `count` bytes of 'x' a mebibyte at a time, so the test itself holds little.
void send_filler(ServedLoop& loop, std::size_t count) {
  const std::string chunk(std::size_t{1} << 20, 'x');
  for (; count >= chunk.size(); count -= chunk.size()) loop.send(chunk);
  loop.send(std::string_view(chunk).substr(0, count));
}

TEST(ServerLineCap, A100MiBLineWithoutLineFeedIsAParseErrorAndMemoryStaysBounded) {
  FakeTools tools;
  ServedLoop loop(tools);
  const long before = peak_rss_kib();
  send_filler(loop, std::size_t{100} << 20);
  loop.close_input();
  EXPECT_EQ(loop.all_lines(), std::vector<std::string>{parse_error_for("null")});
  EXPECT_TRUE(loop.finish().has_value());
  // The reader holds at most one capped line and a read's worth; 100 MiB kept would show.
  EXPECT_LT(peak_rss_kib() - before, 80L << 10);
}

struct CapCase {
  const char* what;
  std::size_t line_bytes;  // the first line's length without its line feed
  std::vector<std::string> answers;
};

TEST(ServerLineCap, ALineUpToTheCapIsReadAndOnePastItIsSkippedToItsLineFeed) {
  // {"id":1,"method":"ping","pad":"xxx..."}: a request padded to the given length.
  const std::string head = R"({"id":1,"method":"ping","pad":")";
  const std::string tail = R"("})";
  const std::vector<CapCase> cases = {
      {"at the cap: answered", max_input_line, {R"({"id":1,"jsonrpc":"2.0","result":{}})", pong}},
      {"one byte past the cap: a parse error for its id, then the next line",
       max_input_line + 1,
       {parse_error_for("1"), pong}},
      {"far past the cap, across many reads", 3 * max_input_line, {parse_error_for("1"), pong}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTools tools;
    ServedLoop loop(tools);
    loop.send(head);
    send_filler(loop, c.line_bytes - head.size() - tail.size());
    loop.send(tail + "\n" + R"({"id":2,"method":"ping"})" + "\n");
    loop.close_input();
    EXPECT_EQ(loop.all_lines(), c.answers);
    EXPECT_TRUE(loop.finish().has_value());
  }
}

// The official SDK writes the id last, after the arguments: it is found at the line's end.
TEST(ServerLineCap, AnIdAfterTheArgumentsOfAnOverLongLineIsAnsweredToo) {
  FakeTools tools;
  ServedLoop loop(tools);
  loop.send(R"({"method":"tools/call","params":{"name":"t","arguments":{"text":")");
  send_filler(loop, max_input_line + 10);
  loop.send(R"("}},"jsonrpc":"2.0","id":"call-7"})"
            "\n");
  loop.close_input();
  EXPECT_EQ(loop.all_lines(), std::vector<std::string>{parse_error_for(R"("call-7")")});
  EXPECT_TRUE(loop.finish().has_value());
  EXPECT_TRUE(tools.calls().empty());
}

}  // namespace
