/*
 * Sends requests through the HTTP client to a fake server that answers from a handler given by
 * each test, then checks both the reply and what the server recorded. A failed send returns an
 * error with a kind, and the tests tell refusals, size and time limits, cancelling and a closed
 * port apart by it. The remaining tests need no server: they cover the private folder for
 * temporary files, the host checks and the reader that cuts a stream into events.
 */
#include "qm/ai/http.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "fake_server.hpp"

namespace {

using qm_ai::http::ErrorKind;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeServer;

TEST(HttpSend, PostsBodyAndHeadersAndReadsTheAnswer) {
  FakeServer server([](const auto&) { return FakeAnswer{.status = 401, .body = R"({"e":1})"}; });
  qm_ai::http::Request req;
  req.url = server.url() + "/v1/x";
  req.headers = {"x-test: one", "content-type: application/json"};
  req.body = R"({"a":"b"})";
  auto reply = qm_ai::http::send(req);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->status, 401u);  // an error status is an answer, not a failure
  EXPECT_EQ(reply->body, R"({"e":1})");
  EXPECT_EQ(reply->content_type, "application/json");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/x");
  EXPECT_EQ(seen[0].headers.at("x-test"), "one");
  EXPECT_EQ(seen[0].body, R"({"a":"b"})");
  // A client that sends "Expect: 100-continue" may hold its body back until the server agrees, so
  // the header must not appear.
  EXPECT_FALSE(seen[0].headers.contains("expect"));
}

TEST(HttpSend, RefusesUnsafeRequestsBeforeSendingAnything) {
  FakeServer server([](const auto&) { return FakeAnswer{}; });
  struct Case {
    std::string header;
    std::string url;
  };
  // A line break inside a value would begin a new header, so the whole request is refused. The
  // explicit length 14 keeps the zero byte, where a plain literal would end at "a". The last two
  // cases have a good header and fail on their scheme alone.
  const Case cases[] = {
      {"x-api-key: abc\r\nx-evil: 1", server.url()},
      {"x-api-key: abc\ndef", server.url()},
      {std::string("x-api-key: a\0b", 14), server.url()},
      {"x-api-key: a\x01z", server.url()},
      {"x-ok: 1", "file:///etc/passwd"},
      {"x-ok: 1", "ftp://127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    qm_ai::http::Request req;
    req.url = c.url;
    req.headers = {c.header};
    auto reply = qm_ai::http::send(req);
    ASSERT_FALSE(reply) << c.header;
    EXPECT_EQ(reply.error().kind, ErrorKind::Refused);
    // The refusal never repeats the header's value.
    EXPECT_EQ(reply.error().message.find("abc"), std::string::npos);
  }
  // One server serves the whole loop, so this covers all the header cases at once: none of them
  // reached it.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpSend, CutsAnAnswerLargerThanTheLimit) {
  const std::string big(300'000, 'x');
  // The same 300,000 bytes go out once as a single body and once as two pieces of 150,000. Either
  // way the limit of 100,000 must end the request, and in the second run the first piece alone is
  // already over it.
  for (const bool announced : {true, false}) {
    FakeServer server([&](const auto&) {
      FakeAnswer a;
      if (announced)
        a.body = big;
      else
        a.pieces = {big.substr(0, 150'000), big.substr(150'000)};
      return a;
    });
    qm_ai::http::Request req;
    req.method = "GET";
    req.url = server.url() + "/big";
    req.limits.max_reply_bytes = 100'000;
    auto reply = qm_ai::http::send(req);
    ASSERT_FALSE(reply) << announced;
    EXPECT_EQ(reply.error().kind, ErrorKind::TooLarge);
    EXPECT_EQ(reply.error().message, "the answer was larger than 100000 bytes");
  }
}

TEST(HttpSend, GivesUpOnAServerThatNeverFinishes) {
  // The server does answer, with "partial", and then stays open. Getting some bytes is therefore
  // not enough: the time limit runs until the answer is complete.
  FakeServer server(
      [](const auto&) { return FakeAnswer{.pieces = {"partial"}, .never_end = true}; });
  qm_ai::http::Request req;
  req.url = server.url();
  req.limits.max_time = std::chrono::milliseconds(1500);
  auto reply = qm_ai::http::send(req);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ErrorKind::TimedOut);
  EXPECT_EQ(reply.error().message, "no complete answer within 1.5 seconds");
}

TEST(HttpSend, StopsWhenCancelledAlsoWhileTheServerIsSilent) {
  FakeServer server([](const auto&) { return FakeAnswer{.never_end = true}; });
  // The flag is declared before the thread that sets it. Locals are destroyed in reverse order and
  // a jthread joins when destroyed, so the thread is done before the flag goes away.
  std::atomic<bool> cancel{false};
  std::jthread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  qm_ai::http::Request req;
  req.url = server.url();
  // Two minutes is far beyond the 300 ms after which the flag is raised, so the time limit can't
  // be what ends the request.
  req.limits.max_time = std::chrono::milliseconds(120'000);
  qm_ai::http::Hooks hooks;
  hooks.cancel = &cancel;
  auto reply = qm_ai::http::send(req, hooks);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ErrorKind::Cancelled);
  EXPECT_EQ(reply.error().message, "the request was stopped");
}

TEST(HttpSend, HandsOverPiecesAsTheyArriveAndStopsWhenTheReaderSaysSo) {
  FakeServer server([](const auto&) {
    return FakeAnswer{.pieces = {"one ", "two ", "three"},
                      .gap = std::chrono::milliseconds(30),
                      .never_end = true};
  });
  qm_ai::http::Request req;
  req.url = server.url();
  std::string got;
  qm_ai::http::Hooks hooks;
  hooks.on_data = [&](std::string_view p) {
    got += p;
    // Returning true asks for more and false stops the request. After "one " it is true, after
    // "one two " it is false, and the client reports that stop as Cancelled, the same kind as for
    // the cancel flag.
    return got.find("two") == std::string::npos;
  };
  auto reply = qm_ai::http::send(req, hooks);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ErrorKind::Cancelled);
  // Only the first 8 characters are compared, because pieces may arrive joined and "three" could
  // already be in the same call.
  EXPECT_EQ(got.substr(0, 8), "one two ");
}

TEST(HttpSend, ReportsAClosedPortAsUnreachable) {
  std::string url;
  {
    // The server lives only in this block. Its address is kept, and once it is gone nothing should
    // be listening on that port.
    FakeServer gone([](const auto&) { return FakeAnswer{}; });
    url = gone.url();
  }
  qm_ai::http::Request req;
  req.url = url;
  auto reply = qm_ai::http::send(req);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ErrorKind::Unreachable);
}

TEST(HttpSend, SendsAFormWithAFileAndWritesTheAnswerToAFile) {
  auto folder = qm_ai::http::PrivateFolder::make("qm-ai-test");
  ASSERT_TRUE(folder);
  auto sound = folder->create_file("clip.wav", "RIFFdata");
  ASSERT_TRUE(sound);
  FakeServer server([](const auto&) { return FakeAnswer{.body = "answer bytes"}; });
  qm_ai::http::Request req;
  req.url = server.url() + "/upload";
  req.form = {
      {.name = "model_id", .value = "m1"},
      {.name = "file", .file = *sound, .file_name = "clip.wav", .content_type = "audio/wav"}};
  // The answer goes into the private folder, next to the uploaded file, so it disappears with the
  // folder.
  req.output_file = folder->path() / "out.bin";
  auto reply = qm_ai::http::send(req);
  ASSERT_TRUE(reply) << reply.error().message;
  // With an output file set, the answer's bytes go there and the body stays empty. "answer bytes"
  // is 12 characters long, hence the size checked next.
  EXPECT_TRUE(reply->body.empty());
  EXPECT_EQ(std::filesystem::file_size(*req.output_file), 12u);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].headers.at("content-type").starts_with("multipart/form-data; boundary="));
  EXPECT_NE(seen[0].body.find("name=\"model_id\"\r\n\r\nm1"), std::string::npos);
  EXPECT_NE(seen[0].body.find("filename=\"clip.wav\"\r\nContent-Type: audio/wav\r\n\r\nRIFFdata"),
            std::string::npos);
  // The answer's file is made anew: a second request to the same place fails and keeps it.
  auto again = qm_ai::http::send(req);
  ASSERT_FALSE(again);
  EXPECT_EQ(std::filesystem::file_size(*req.output_file), 12u);
}

TEST(PrivateFolder, IsOwnerOnlyAndMakesEachFileOnce) {
  // Declared outside the block so that the path can still be checked after the folder object is
  // destroyed, which must delete the folder and what is in it.
  std::filesystem::path where;
  {
    auto folder = qm_ai::http::PrivateFolder::make("qm-ai-test");
    ASSERT_TRUE(folder);
    where = folder->path();
    struct stat st{};
    ASSERT_EQ(::stat(where.c_str(), &st), 0);
    // The mask 0777 drops the file type bits that stat also puts into st_mode and leaves the
    // permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto f = folder->create_file("req.json", "{}");
    ASSERT_TRUE(f);
    ASSERT_EQ(::stat(f->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A name already taken is an error, so an earlier file is never overwritten.
    EXPECT_FALSE(folder->create_file("req.json", "{}"));
    // A link planted in its place is not followed.
    std::filesystem::create_symlink("/tmp", where / "link.json");
    EXPECT_FALSE(folder->create_file("link.json", "{}"));
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

TEST(LoopbackHost, KnowsTheLocalAddresses) {
  const std::pair<std::string, bool> cases[] = {
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.5.6.7", true},
      {"::1", true},
      {"[::1]", true},
      {"Localhost", false},
      {"128.0.0.1", false},
      {"127.0.0", false},
      {"127.0.0.1.example.com", false},
      {"localhost.example", false},
      {"", false},
  };
  for (const auto& [host, want] : cases)
    EXPECT_EQ(qm_ai::http::is_loopback_host(host), want) << host;
  // The host comes back without user name, port or the brackets of an IPv6 address, in the form
  // the loopback check takes.
  EXPECT_EQ(qm_ai::http::url_host("http://user@127.0.0.1:11434/v1"), "127.0.0.1");
  EXPECT_EQ(qm_ai::http::url_host("http://[::1]:8080/"), "::1");
  EXPECT_EQ(qm_ai::http::url_host("https://api.example.com"), "api.example.com");
}

TEST(EventReader, JoinsEventsAcrossPieces) {
  qm_ai::http::EventReader r;
  std::vector<qm_ai::http::Event> got;
  // The cuts fall at awkward places. The first "\r\n" is split over two pieces and must count as
  // one line end, or an empty line would seem to close event "a" early. Two data lines join with a
  // line feed into "1\n2". "data:x" has no space and no event name, so it becomes "message", and
  // "event: b" has to be remembered until its data comes in the next piece.
  const std::string pieces[] = {"event: a\r", "\ndata: 1\r\n", "data: 2\r\n\r\n: comment\n",
                                "data:x\n\nevent: b\n", "data: {}\n\n"};
  for (const auto& p : pieces)
    for (auto& e : r.feed(p)) got.push_back(std::move(e));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "a");
  EXPECT_EQ(got[0].data, "1\n2");
  EXPECT_EQ(got[1].name, "message");
  EXPECT_EQ(got[1].data, "x");
  EXPECT_EQ(got[2].name, "b");
  EXPECT_EQ(got[2].data, "{}");
}

}  // namespace
