/*
 * Exercises the local socket link between the tool server and the application, and the pid file
 * that tells whether the application is running. FakeApp plays the application on its own thread
 * behind a real LinkListener, while the test thread connects and makes calls; each call sends one
 * JSON line and takes one line back. Other tests cover where the socket lives, the file modes that
 * keep it private, and how failures are told apart from results. Two tests fork a child that
 * becomes another user, so they run only as root. Sockets and pid files are made in temporary
 * folders.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/mcp/server/app_link.hpp"
#include "qm/mcp/server/app_process.hpp"
#include "qm/mcp/server/link_listener.hpp"
#include "qm/mcp/server/link_paths.hpp"
#include "support/temp_env.hpp"

namespace {

namespace bridge = qm_mcp::bridge;
using bridge::LinkStatus;
using nlohmann::json;
using qm_mcp_test::EnvGuard;
using qm_mcp_test::TempDir;

// Uses lstat, so a symbolic link is judged itself and not its target. The mask keeps the set-id
// and sticky bits as well as the permissions. If the call fails, the test is marked failed and the
// answer is 0.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Reads a byte at a time so that nothing after the line feed is taken from the socket. If the peer
// closes first, the answer is whatever came before, possibly empty.
std::string read_request(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

void write_bytes(int fd, const std::string& bytes) {
  // An empty reply stands for an application that reads the request and closes without answering.
  if (bytes.empty()) return;
  // MSG_NOSIGNAL turns a vanished peer into a failed check; without it SIGPIPE would end the whole
  // test program.
  EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// The application's end for one connection: answers the n-th request with replies[n], then
// closes the connection.
class FakeApp {
 public:
  // The listener is opened before the thread starts, so a test can connect as soon as the
  // constructor returns.
  FakeApp(const std::filesystem::path& socket, std::vector<std::string> replies) {
    auto listener = bridge::LinkListener::open(socket);
    if (!listener) {
      // A constructor can't use the ASSERT macros, so the failure is recorded by hand. No thread
      // is started then, and finish() answers an empty list.
      ADD_FAILURE() << listener.error();
      return;
    }
    // The thread owns the listener and the accepted connection, and the connection closes when the
    // function returns. It also writes to this object through `this`, so a FakeApp must not be
    // moved.
    thread_ = std::thread([this, l = std::move(*listener), replies = std::move(replies)]() mutable {
      // Blocks until someone connects, so a test must connect before it calls finish() or lets the
      // object go.
      auto peer = l.accept();
      if (!peer) return;
      for (const auto& reply : replies) {
        requests_.push_back(read_request(peer->get()));
        write_bytes(peer->get(), reply);
      }
    });
  }
  // Joining here is required: destroying a std::thread that is still joinable ends the program.
  ~FakeApp() { finish(); }
  // Waits for the app to be done with its connection; answers the requests it read.
  std::vector<std::string> finish() {
    // The join comes before requests_ is read, because until then the thread may still be adding
    // to it. A second call finds nothing to join and gives the same list.
    if (thread_.joinable()) thread_.join();
    return requests_;
  }

 private:
  std::vector<std::string> requests_;
  std::thread thread_;
};

// XDG_RUNTIME_DIR is preferred, then TMPDIR, then /tmp, and a value that is empty or not absolute
// is passed over. The runtime folder belongs to one user already; the temporary ones may be
// shared, so there the folder name carries the user id.
TEST(ServerLink, SocketAndPidFileLiveInTheUsersOwnFolder) {
  EnvGuard env{"XDG_RUNTIME_DIR", "TMPDIR"};
  const std::string uid = std::to_string(::geteuid());
  struct Case {
    std::optional<std::string> runtime, tmp;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"/run/user/5", "/var/tmp", "/run/user/5/quillmont"},
      {std::nullopt, "/var/tmp", "/var/tmp/quillmont-" + uid},
      {"", std::nullopt, "/tmp/quillmont-" + uid},  // empty and relative values don't count
      {"run", "tmp", "/tmp/quillmont-" + uid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EnvGuard::set("XDG_RUNTIME_DIR", c.runtime);
    EnvGuard::set("TMPDIR", c.tmp);
    EXPECT_EQ(bridge::socket_dir(), c.folder);
    EXPECT_EQ(bridge::socket_path(), c.folder + "/quillmont-mcp.sock");
    EXPECT_EQ(bridge::pid_file_path(), c.folder + "/mcp-app.pid");
  }
}

TEST(ServerLink, ListenerClosesItsFolderAndSocketToOthers) {
  TempDir temp;
  const auto folder = temp.path() / "runtime" / "quillmont";
  // The folder exists beforehand with mode 0755, so opening the listener has to tighten a folder
  // it didn't create.
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  const auto socket = folder / "quillmont-mcp.sock";
  {
    auto first = bridge::LinkListener::open(socket);
    ASSERT_TRUE(first.has_value()) << first.error();
  }
  // A socket left behind by an earlier run is replaced.
  auto listener = bridge::LinkListener::open(socket);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(socket) & 0777, 0600u);

  // Only a leftover socket may be replaced. An ordinary file at that path makes the opening fail.
  const auto in_the_way = folder / "file";
  ASSERT_TRUE(std::ofstream(in_the_way).good());
  auto refused = bridge::LinkListener::open(in_the_way);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("not a socket"), std::string::npos) << refused.error();
}

// The text is the bare number, with no line feed after it.
TEST(ServerLink, PidFileIsWrittenInDecimalAndPrivate) {
  TempDir temp;
  const auto pid_file = temp.path() / "mcp-app.pid";
  ASSERT_TRUE(bridge::write_pid_file(pid_file, 4242).has_value());
  std::ifstream in(pid_file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "4242");
  EXPECT_EQ(mode_of(pid_file) & 0777, 0600u);
}

TEST(ServerLink, OneRequestLineAndOneReplyPerCall) {
  // Begins with the very sentence the link uses for a closed connection, to prove that the status
  // comes from the link's state and not from the text of a result.
  const std::string quoting = "Quillmont app closed the connection, the tool said";
  struct Case {
    const char* what;
    std::string reply;
    LinkStatus status;
    json result;  // for answered and for the fixed failure texts
  };
  // The shape of a tool result that failed: one text block in `content`, and isError set.
  const auto error_result = [](const std::string& text) {
    return json{{"content", {{{"text", text}, {"type", "text"}}}}, {"isError", true}};
  };
  // Takes the expected wording from the parser itself. The line feed is part of the text handed to
  // it, as it can affect the message.
  const auto parse_message = [](const std::string& text) {
    return "bad reply from app: " + qm_core::rec::parse_json(text).error().message;
  };
  // A last line without a line feed still counts if bytes came before the close. Text that isn't
  // JSON is bad_reply, but bytes that aren't UTF-8 are reported like a closed connection.
  const std::vector<Case> cases = {
      {"a reply line", "{\"content\":[]}\n", LinkStatus::answered, {{"content", json::array()}}},
      {"white space around the value", " {\"a\":1} \r\n", LinkStatus::answered, {{"a", 1}}},
      {"no final line feed before the close", "{\"a\":2}", LinkStatus::answered, {{"a", 2}}},
      {"an empty line", "\n", LinkStatus::bad_reply, error_result(parse_message("\n"))},
      {"two values on a line", "1 2\n", LinkStatus::bad_reply,
       error_result(parse_message("1 2\n"))},
      {"closed before any byte", "", LinkStatus::app_closed,
       error_result("Quillmont app closed the connection")},
      {"not UTF-8", "\"\xFF\"\n", LinkStatus::app_closed,
       error_result("Quillmont app closed the connection")},
      {"a result that quotes the failure sentence is still a result",
       error_result(quoting).dump() + "\n", LinkStatus::answered, error_result(quoting)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    const auto socket = temp.path() / "link" / "quillmont-mcp.sock";
    std::vector<std::string> requests;
    {
      FakeApp app(socket, {c.reply});
      auto link = bridge::connect(socket);
      ASSERT_TRUE(link.has_value());
      const auto reply = link->call("project_get", json{{"a", 1}});
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.result, c.result);
      // A bad reply is not a link failure: in this table only app_closed counts as one.
      EXPECT_EQ(bridge::is_link_failure(reply), c.status == LinkStatus::app_closed);
      EXPECT_EQ(bridge::is_app_closed(reply), c.status == LinkStatus::app_closed);
      // Closes this end first, so that an application still waiting for a request sees the end and
      // finish() can return.
      link.reset();
      requests = app.finish();
    }
    // nlohmann::json keeps object keys sorted, which puts "args" before "tool" whatever order they
    // were set in.
    EXPECT_EQ(requests,
              std::vector<std::string>{"{\"args\":{\"a\":1},\"tool\":\"project_get\"}\n"});
  }
}

// Both lines are sent in answer to the first request, so the link has to keep what it read past
// the first line feed for the next call. The empty second reply lets the application read the
// second request before it closes.
TEST(ServerLink, ASecondReplyLineAnswersTheNextCall) {
  TempDir temp;
  const auto socket = temp.path() / "link" / "s";
  FakeApp app(socket, {"{\"n\":1}\n{\"n\":2}\n", ""});
  auto link = bridge::connect(socket);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->call("a", json::object()).result, json({{"n", 1}}));
  EXPECT_EQ(link->call("b", json::object()).result, json({{"n", 2}}));
}

TEST(ServerLink, CallsAfterTheAppWentAwayAreLinkFailures) {
  TempDir temp;
  const auto socket = temp.path() / "link" / "s";
  // Declared outside the block because it must outlive the application. The block's end joins the
  // thread, so the connection is already closed at the first call.
  std::optional<bridge::AppLink> link;
  {
    FakeApp app(socket, {});  // accepts, then closes at once
    link = bridge::connect(socket);
    ASSERT_TRUE(link.has_value());
  }
  // The failure may show as connection_lost or as a closed connection, so both are accepted with
  // their own text. Repeating the call shows that a dead link keeps failing and doesn't come back.
  for (int i = 0; i < 3; ++i) {
    const auto reply = link->call("project_get", json::object());
    ASSERT_TRUE(bridge::is_link_failure(reply));
    const std::string text = reply.result["content"][0]["text"];
    if (reply.status == LinkStatus::connection_lost) {
      EXPECT_FALSE(bridge::is_app_closed(reply));
      // rfind with position 0 can match only at the start, so this tests for a prefix; the reason
      // after it is left open.
      EXPECT_EQ(text.rfind("Quillmont app connection lost: ", 0), 0u) << text;
    } else {
      EXPECT_EQ(text, "Quillmont app closed the connection");
    }
  }
}

// connect() checks the folder's mode each time: the same listener is refused at 0755 and reached
// again at 0700.
TEST(ServerLink, NoLinkWithoutAListenerOrOutsideAPrivateFolder) {
  TempDir temp;
  const auto folder = temp.path() / "link";
  EXPECT_FALSE(bridge::connect(folder / "s").has_value());  // no folder, no socket
  auto listener = bridge::LinkListener::open(folder / "s");
  ASSERT_TRUE(listener.has_value());
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(bridge::connect(folder / "s").has_value());
  ::chmod(folder.c_str(), 0700);
  // Nobody calls accept() here; the system completes the connection from the listener's waiting
  // queue.
  EXPECT_TRUE(bridge::connect(folder / "s").has_value());
  EXPECT_FALSE(bridge::connect(folder / "missing").has_value());
}

// Peers of another user need two users; as root a child can become "nobody".
constexpr uid_t nobody = 65534;

// The zeroed struct and the size less one keep the path terminated. A path longer than the field
// would be cut, so test folders must stay short.
sockaddr_un address_of(const std::filesystem::path& p) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
  return a;
}

TEST(ServerLink, TheAppTurnsAwayAPeerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  TempDir temp;
  const auto folder = temp.path() / "link";
  auto listener = bridge::LinkListener::open(folder / "s");
  ASSERT_TRUE(listener.has_value());
  // Open the way on purpose, so that only the peer check stands between.
  ::chmod(temp.path().c_str(), 0711);
  ::chmod(folder.c_str(), 0711);
  ::chmod((folder / "s").c_str(), 0666);
  // Prepared before the fork, so the child has only system calls left to make.
  const sockaddr_un address = address_of(folder / "s");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit, which skips destructors; otherwise it would clean up the parent's
  // temporary folder. Its exit code tells which step failed.
  if (child == 0) {
    if (::setuid(nobody) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    char c;
    ::_exit(::read(fd, &c, 1) == 0 ? 0 : 4);  // the app closes without a word
  }
  // Waits for the child to connect, then gives an error instead of a connection once the peer's
  // user is known.
  auto accepted = listener->accept();
  ASSERT_FALSE(accepted.has_value());
  EXPECT_EQ(accepted.error(), "refused an agent link from user 65534");
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit code 0 means the child did connect and then read the end of the stream, so it was turned
  // away without a byte.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ServerLink, TheToolServerWontTalkToAListenerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  TempDir temp;
  const auto folder = temp.path() / "link";
  // The listener itself is dropped at once; only the private folder it made is wanted.
  ASSERT_TRUE(bridge::LinkListener::open(folder / "unused").has_value());  // makes it private
  const sockaddr_un address = address_of(folder / "s");
  // The child writes one byte here once it is listening. Without that wait, connect() could fail
  // merely because nobody listens yet, and the test would pass for the wrong reason.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Bound here as root, but listening, which is what a peer sees, as nobody.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding has to come before the change of user, since the private folder lets nobody else
    // create a file in it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    // The order matters: the user at the time of listen() is the one a connecting peer is shown.
    if (::setuid(nobody) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
    (void)!::write(ready[1], "r", 1);
    // The server may connect before it learns who listens, but it must close without sending, so
    // the read has to answer 0.
    const int peer = ::accept(fd, nullptr, nullptr);
    char c;
    ::_exit(peer >= 0 && ::read(peer, &c, 1) == 0 ? 0 : 4);  // nothing is ever sent
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_FALSE(bridge::connect(folder / "s").has_value());
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(ready[0]);
  ::close(ready[1]);
}

// White space around the number is dropped, the no-break space (C2 A0) included, and one plus sign
// is allowed. The largest value is 4294967295; one more is refused, not wrapped. The literals are
// split after a hex escape because the digits that follow would otherwise be read as part of it.
TEST(ServerLink, PidFileTextIsOneUnsigned32BitNumber) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {" 4242\n", 4242},
      {"+4242", 4242},
      {"\xC2\xA0"
       "17\r\n",
       17},
      {"4294967295", 4294967295u},
      {"-1", std::nullopt},
      {"4242x", std::nullopt},
      {"", std::nullopt},
      {" \n", std::nullopt},
      {"4294967296", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"4 2", std::nullopt},
      {"\xFF"
       "1",
       std::nullopt},
  };
  for (const auto& [text, pid] : cases) {
    // PrintToString escapes the raw bytes, so a failing row can be read in the log.
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(bridge::parse_pid_text(text), pid);
  }
}

TEST(ServerLink, AppProcessIsAliveOnlyForALiveProcessNamedInThePidFile) {
  EnvGuard env{"XDG_RUNTIME_DIR"};
  TempDir temp;
  ::setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
  // The file is written by hand below, so the folder that would hold it has to be made first.
  std::filesystem::create_directories(bridge::socket_dir());
  EXPECT_FALSE(bridge::app_process_alive());  // no pid file

  // Gives an id that belonged to a real process and no longer does. The child must also be waited
  // for: until then it remains as a zombie, and its id still counts as taken.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::to_string(::getpid()) + "\n", true},
      {std::to_string(child), false},                       // ended
      {"0", false},                                         // would name our own process group
      {std::to_string(std::uint64_t{INT_MAX} + 1), false},  // kill(2) would read -1: everyone
      {"4294967295", false},
      {"nonsense", false},
  };
  for (const auto& [text, alive] : cases) {
    SCOPED_TRACE(text);
    // The temporary stream empties the file, writes and closes it within this statement, so the
    // check below reads the whole text.
    std::ofstream(bridge::pid_file_path()) << text;
    EXPECT_EQ(bridge::app_process_alive(), alive);
  }

  // A live process that began after the file was written got the id of one that ended
  // without removing its file.
  const auto started = bridge::process_start_seconds(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(started);
  EXPECT_LE(*started, static_cast<std::int64_t>(::time(nullptr)));
  // The loop above left "nonsense" in the file, so a valid id is written again before its time is
  // changed.
  std::ofstream(bridge::pid_file_path()) << ::getpid();
  const auto written = std::filesystem::last_write_time(bridge::pid_file_path());
  // Dates the file 400 days back, before this process started, so the id in it can't have meant
  // this process.
  std::filesystem::last_write_time(bridge::pid_file_path(), written - std::chrono::hours(24 * 400));
  EXPECT_FALSE(bridge::app_process_alive());
  // With the old time back the same text counts as alive again, so the date alone made the
  // difference.
  std::filesystem::last_write_time(bridge::pid_file_path(), written);
  EXPECT_TRUE(bridge::app_process_alive());
}

// The warning is added only where `content` is an array. A bare value, or a `content` of another
// kind, is left exactly as it was.
TEST(ServerLink, CodeLayerWarningGoesLastIntoAContentArray) {
  json bare = "text";
  bridge::add_code_layer_warning(bare);
  EXPECT_EQ(bare, "text");
  json no_array = {{"content", "x"}};
  bridge::add_code_layer_warning(no_array);
  EXPECT_EQ(no_array, json({{"content", "x"}}));

  json result = {{"content", {{{"text", "done"}, {"type", "text"}}}}};
  bridge::add_code_layer_warning(result);
  // The existing block keeps its place and the warning follows it, so a reader of the first block
  // still finds the tool's own answer.
  ASSERT_EQ(result["content"].size(), 2u);
  EXPECT_EQ(result["content"][0]["text"], "done");
  EXPECT_EQ(result["content"][1],
            json({{"type", "text"},
                  {"text",
                   "Quillmont isn't open, so code layers won't draw in frames or exports. Open the "
                   "app: this connection moves to it on the next call."}}));
}

}  // namespace
