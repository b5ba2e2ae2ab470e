// Keys travel only in header lines of requests made inside this process: no client starts
// the curl program (a stand-in on PATH records any argument vector it is given), and no answer
// or error text carries a key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fake_server.hpp"
#include "qm/ai/assistant.hpp"
#include "qm/ai/broll.hpp"
#include "qm/ai/compatible.hpp"
#include "qm/ai/http.hpp"
#include "qm/ai/voice.hpp"

namespace {

using nlohmann::json;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;

TEST(KeyLeaks, NoClientPutsAKeyInAnArgumentVectorOrAText) {
  auto folder = qm_ai::http::PrivateFolder::make("qm-ai-leak");
  ASSERT_TRUE(folder);
  const auto bin = folder->path() / "bin";
  std::filesystem::create_directory(bin);
  const auto record = folder->path() / "curl-args.txt";
  {
    std::ofstream s(bin / "curl");
    s << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\nexit 7\n";
  }
  ::chmod((bin / "curl").c_str(), 0755);
  const std::string path =
      bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ScopedEnv on_path("PATH", path.c_str());
  ScopedEnv no_keychain("QM_NO_KEYCHAIN", "1");

  const char* keys[] = {"sk-ant-LEAK-0001", "sk-comp-LEAK-0002", "sk-oai-LEAK-0003",
                        "el-LEAK-0004"};
  ScopedEnv k1("ANTHROPIC_API_KEY", keys[0]);
  ScopedEnv k2("QUILLMONT_COMPATIBLE_API_KEY", keys[1]);
  ScopedEnv k3("OPENAI_API_KEY", keys[2]);
  ScopedEnv k4("ELEVENLABS_API_KEY", keys[3]);
  // Every service answers with an error that echoes nothing of the request.
  FakeServer server([](const FakeRequest&) {
    return FakeAnswer{.status = 401,
                      .body = R"({"type":"error","error":{"message":"invalid x-api-key"}})"};
  });
  ScopedEnv a("QM_ANTHROPIC_API_URL", server.url().c_str());
  ScopedEnv b("QM_OPENAI_API_URL", server.url().c_str());
  ScopedEnv c("QM_ELEVENLABS_API_URL", server.url().c_str());

  std::vector<std::string> texts;
  qm_ai::assistant::ChatRequest chat;
  chat.messages = json::array({{{"role", "user"}, {"content", "hi"}}});
  for (const bool stream : {false, true}) {
    qm_ai::assistant::SendOptions o;
    o.stream = stream;
    auto r = qm_ai::assistant::send_messages(chat, o);
    ASSERT_FALSE(r);
    texts.push_back(r.error().text());
  }
  for (const unsigned provider : {10u, 3u}) {
    auto r = qm_ai::assistant::compatible::send({server.url(), "m", provider}, "", json::array(),
                                                chat.messages);
    ASSERT_FALSE(r);
    texts.push_back(r.error().text());
  }
  auto pic = qm_ai::broll::generate_broll({"a fox", "16:9", 5, qm_ai::broll::BrollProvider::OpenAi},
                                          folder->path() / "out");
  ASSERT_FALSE(pic);
  texts.push_back(pic.error().text());
  auto vo =
      qm_ai::voice::voice_over(true, "hello", std::nullopt, std::nullopt, folder->path() / "out");
  ASSERT_FALSE(vo);
  texts.push_back(vo.error().text());
  // A server that isn't there: the transport's own error texts.
  {
    std::string gone_url;
    {
      FakeServer gone([](const FakeRequest&) { return FakeAnswer{}; });
      gone_url = gone.url();
    }
    ScopedEnv d("QM_ANTHROPIC_API_URL", gone_url.c_str());
    auto r = qm_ai::assistant::send_messages(chat);
    ASSERT_FALSE(r);
    texts.push_back(r.error().text());
  }

  EXPECT_EQ(server.requests().size(), 6u);
  EXPECT_FALSE(std::filesystem::exists(record)) << "the curl program was run";
  for (const auto& t : texts)
    for (const char* k : keys) EXPECT_EQ(t.find(k), std::string::npos) << t;
}

}  // namespace
