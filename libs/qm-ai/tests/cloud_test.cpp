/*
 * Checks the cloud helpers directly (error wording, base64, inline pictures, file names), then
 * runs generate_broll from request to saved file against a fake server in this process. An
 * end-to-end test first sets a key variable, starts its server, points the service's address
 * variable at it, and then calls generate_broll, so the order of those lines matters. The server's
 * handler shares local variables with the test body, which changes them to steer the next answer.
 * Results are judged from both sides: the returned path or error text, and the requests the server
 * recorded. Saved pictures are read back with ffprobe, which must be installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "fake_server.hpp"
#include "qm/ai/broll.hpp"
#include "qm/ai/cloud.hpp"

namespace {

using nlohmann::json;
using qm_ai::cloud::CloudError;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;
namespace cloud = qm_ai::cloud;
namespace broll = qm_ai::broll;

// What ffprobe reads of a picture file: "codec,width,height".
std::string probe(const std::filesystem::path& file) {
  // Standard error is sent into the same pipe, so a complaint from ffprobe lands in the returned
  // text and shows up in the failed comparison. The quotes let the path hold spaces.
  const std::string cmd =
      "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
      file.string() + "' 2>&1";
  std::string out;
  // If the pipe can't be opened the result stays empty, which fails the caller's comparison
  // instead of crashing.
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The trailing line break is gone by now, so callers can compare with a bare "png,1,1".
  return out;
}

TEST(CloudRunner, ReadsServiceErrorsIntoOneSentence) {
  struct Case {
    json reply;
    unsigned status;
    // Null marks the case whose expected text is built in the loop.
    const char* want;
  };
  // 401, 402 and 429 have fixed words that come first, with the service's own text after them. The
  // 500 and 503 cases put the service's text first and the status behind it. An error object
  // without a message adds nothing, so {"code":5} gives just "(500)", and "message" wins over
  // "detail".
  const Case cases[] = {
      {json::parse(R"({"error":{"message":"bad key"}})"), 401, "the key was refused (401) bad key"},
      {json::parse(R"({"errors":["no credits"]})"), 402, "out of credits (402) no credits"},
      {json::parse(R"({})"), 429, "rate limited, try again in a moment"},
      {json::parse(R"({})"), 500, "(500)"},
      {json::parse(R"({"error":{"code":5}})"), 500, "(500)"},
      {json::parse(R"({"message":"busy","detail":"x"})"), 503, "busy (503)"},
      {json(std::string(250, 'h')), 503, nullptr},
  };
  for (const auto& c : cases) {
    // A reply that is a bare string serves as the message itself, cut to 200 characters: 250 go
    // in, 200 come out, then the status.
    if (!c.want) {
      EXPECT_EQ(cloud::reply_error_text(c.reply, c.status), std::string(200, 'h') + " (503)");
      continue;
    }
    EXPECT_EQ(cloud::reply_error_text(c.reply, c.status), c.want) << c.reply.dump();
  }
  // Text that isn't JSON comes back as a JSON string, the same shape as the long case above, so a
  // reply can be handled as JSON either way.
  EXPECT_EQ(cloud::parse_reply("<html>"), json("<html>"));
  // The number among the errors is skipped and the remaining strings are joined.
  EXPECT_EQ(cloud::stability_error_text(R"({"errors":["a",1,"b"]})"), "a; b");
  EXPECT_EQ(cloud::stability_error_text(R"({"message":"m"})"), "m");
  EXPECT_EQ(cloud::stability_error_text("nope"), std::nullopt);
}

TEST(CloudRunner, Base64BothWays) {
  // RFC 4648's test vectors.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  // The lengths 0 to 6 cover each remainder of a division by 3: one byte over gives two padding
  // signs, two bytes over give one, none over gives no padding.
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(cloud::encode_base64(plain), coded);
    EXPECT_EQ(cloud::decode_base64(coded), std::string(plain));
  }
  // Line breaks inside or after the text are skipped, as wrapped base64 has them.
  EXPECT_EQ(cloud::decode_base64("Zm9v\nYmFy\r\n"), std::string("foobar"));
  // The URL alphabet writes 62 and 63 as - and _ where the usual one has + and /, so both texts
  // hold the same bytes.
  EXPECT_EQ(cloud::decode_base64("-_-_"), cloud::decode_base64("+/+/"));
  // A character from neither alphabet fails the whole text; the bytes before it are not handed
  // back.
  const auto bad = cloud::decode_base64("Zm9*");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "the picture came back garbled");
}

TEST(CloudRunner, FindsInlinePicturesAndNamesFiles) {
  // nlohmann::json keeps object keys sorted, so "a" is stored before "b" although the text has
  // them the other way round, and the picture under "a" is expected.
  EXPECT_EQ(cloud::find_inline_image(json::parse(
                R"({"b":[{"type":"image","data":"B"}],"a":{"inlineData":{"data":"A"}}})")),
            "A");
  EXPECT_EQ(cloud::find_inline_image(
                json::parse(R"([{"inline_data":{"data":"C"}},{"type":"image","data":"D"}])")),
            "C");
  // The data must be a string; a number there counts as no picture, not as an error.
  EXPECT_EQ(cloud::find_inline_image(json::parse(R"({"type":"image","data":5})")), std::nullopt);

  // Runs of other characters become one hyphen, letters are lowered and at most six words are
  // kept. An accented letter counts as a separator too, so "café" leaves "caf". With no word left
  // the name starts with "sound".
  const std::pair<const char*, const char*> names[] = {
      {"A cat, on a Mat!", "a-cat-on-a-mat-"},
      {"?!...", "sound-"},
      {"one two three four five six seven eight", "one-two-three-four-five-six-"},
      {"café au lait", "caf-au-lait-"},
  };
  for (const auto& [text, prefix] : names) {
    // What follows the prefix depends on the time, so the test pins down just the two ends of the
    // name.
    const std::string got = cloud::timestamped_file_name(text);
    EXPECT_TRUE(got.starts_with(prefix)) << got;
    EXPECT_TRUE(got.ends_with(".mp3")) << got;
  }

  auto folder = qm_ai::http::PrivateFolder::make("qm-ai-test");
  ASSERT_TRUE(folder);
  // The unnamed streams close at the end of their statements, so both files are on disk before a
  // free name is looked for.
  std::ofstream(folder->path() / "clip.png") << "1";
  std::ofstream(folder->path() / "clip 2.png") << "2";
  EXPECT_EQ(cloud::unique_path(folder->path() / "clip.png"), folder->path() / "clip 3.png");
  // The same name is expected again because unique_path picks a name without creating the file.
  // The existing "clip.png" is not overwritten.
  auto written = cloud::write_picture(folder->path() / "clip.png", "3");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, folder->path() / "clip 3.png");
}

// B-roll against fake services, with keys from the environment.
class Broll : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the bodies can use folder_
  // without checking it.
  void SetUp() override {
    auto f = qm_ai::http::PrivateFolder::make("qm-ai-broll");
    ASSERT_TRUE(f);
    folder_.emplace(std::move(*f));
  }
  // The fixture doesn't create this subfolder. generate_broll has to, and the test without a key
  // relies on it being absent.
  std::filesystem::path out() const { return folder_->path() / "made"; }
  // Set while the fixture is built, before SetUp and the test body run.
  ScopedEnv no_keychain_{"QM_NO_KEYCHAIN", "1"};
  // Optional because making the folder can fail, so it is filled in SetUp and not in the
  // constructor.
  std::optional<qm_ai::http::PrivateFolder> folder_;
};

TEST_F(Broll, OpenAiPictureIsSavedAsAPng) {
  ScopedEnv key("OPENAI_API_KEY", "sk-openai-BROLL-1");
  FakeServer server([](const FakeRequest&) {
    return FakeAnswer{.body = std::string(R"({"data":[{"b64_json":")") +
                              qm_ai_test::tiny_png_base64 + R"("}]})"};
  });
  ScopedEnv at("QM_OPENAI_API_URL", server.url().c_str());
  // The aspect is mapped to a picture size: 4:5 goes out as the upright 1024x1536, while 21:9 goes
  // out as the square.
  for (const auto& [aspect, size] :
       {std::pair{"4:5", "1024x1536"}, std::pair{"21:9", "1024x1024"}}) {
    // The blanks around the prompt must be gone both from the file name and from the prompt that
    // is sent.
    auto got =
        broll::generate_broll({"  A red fox ", aspect, 5, broll::BrollProvider::OpenAi}, out());
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_TRUE(got->filename().string().starts_with("broll-a-red-fox-")) << *got;
    EXPECT_EQ(got->extension(), ".png");
    EXPECT_EQ(probe(*got), "png,1,1");
    const json body = json::parse(server.requests().back().body);
    EXPECT_EQ(body["size"], size);
    EXPECT_EQ(body["prompt"], "A red fox");
    EXPECT_EQ(body["model"], "gpt-image-1");
  }
  EXPECT_EQ(server.requests()[0].path, "/v1/images/generations");
  EXPECT_EQ(server.requests()[0].headers.at("authorization"), "Bearer sk-openai-BROLL-1");
}

TEST_F(Broll, WithoutAKeyNothingIsMade) {
  // The null value leaves the variable unset, even if the computer running the test has such a
  // key.
  ScopedEnv key("STABILITY_API_KEY", nullptr);
  auto got = broll::generate_broll({"x", "16:9", 5, broll::BrollProvider::Stability}, out());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(),
            "add your Stability AI key in Settings › AI & Transcription › Providers");
  // The key is checked before the output folder is made, so a refusal leaves nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(out()));
}

TEST_F(Broll, GeminiFallsBackToItsSecondEndpoint) {
  ScopedEnv key("GEMINI_API_KEY", "gm-BROLL-2");
  // Counts requests over both calls below. A call sends two, so even counts are the first endpoint
  // and odd ones the second.
  int n = 0;
  bool picture_second = true;
  FakeServer server([&](const FakeRequest&) {
    if (n++ % 2 == 0)
      return FakeAnswer{.status = 404, .body = R"({"error":{"message":"no such endpoint"}})"};
    if (picture_second)
      return FakeAnswer{
          .body =
              std::string(
                  R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/png","data":")") +
              qm_ai_test::tiny_png_base64 + R"("}}]}}]})"};
    return FakeAnswer{.status = 400, .body = R"({"oops":1})"};
  });
  ScopedEnv at("QM_GEMINI_API_URL", server.url().c_str());
  auto got = broll::generate_broll({"a beach", "9:16", 5, broll::BrollProvider::Gemini}, out());
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(probe(*got), "png,1,1");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/v1beta/interactions");
  EXPECT_TRUE(seen[1].path.starts_with("/v1beta/models/") &&
              seen[1].path.ends_with(":generateContent"))
      << seen[1].path;
  EXPECT_EQ(seen[1].headers.at("x-goog-api-key"), "gm-BROLL-2");
  EXPECT_EQ(json::parse(seen[1].body)["generationConfig"]["imageConfig"]["aspectRatio"], "9:16");

  // Now both endpoints refuse. The second answer, {"oops":1}, holds no message, and the first
  // endpoint's text and status are what gets reported.
  picture_second = false;
  auto refused = broll::generate_broll({"a beach", "9:16", 5, broll::BrollProvider::Gemini}, out());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "no such endpoint (404)");
}

TEST_F(Broll, StabilitySendsAFormAndKeepsNoPartFileAfterARefusal) {
  ScopedEnv key("STABILITY_API_KEY", "st-BROLL-3");
  // This service answers with the raw picture bytes, not with base64 inside JSON, so the sample is
  // decoded first.
  std::string png = *cloud::decode_base64(qm_ai_test::tiny_png_base64);
  bool ok = true;
  FakeServer server([&](const FakeRequest&) {
    if (ok) return FakeAnswer{.content_type = "image/png", .body = png};
    return FakeAnswer{.status = 403,
                      .body = R"({"errors":["x"],"message":"Your key lacks access"})"};
  });
  ScopedEnv at("QM_STABILITY_API_URL", server.url().c_str());
  auto got = broll::generate_broll({"mountains", "1:1", 5, broll::BrollProvider::Stability}, out());
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(probe(*got), "png,1,1");
  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.path, "/v2beta/stable-image/generate/core");
  EXPECT_EQ(seen.headers.at("stability-client-id"), "Quillmont");
  // In a multipart form a blank line parts a field's header from its value, so the search proves
  // that the value belongs to this field.
  EXPECT_NE(seen.body.find("name=\"aspect_ratio\"\r\n\r\n1:1"), std::string::npos);
  EXPECT_NE(seen.body.find("name=\"output_format\"\r\n\r\npng"), std::string::npos);

  ok = false;
  auto refused =
      broll::generate_broll({"mountains", "1:1", 5, broll::BrollProvider::Stability}, out());
  ASSERT_FALSE(refused);
  // The reply has both keys, and "errors" is preferred to "message". A 403 gets the same fixed
  // words as a 401.
  EXPECT_EQ(refused.error().text(), "the key was refused (403) x");
  // The folder can be listed because the successful call above created it.
  for (const auto& e : std::filesystem::directory_iterator(out()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(Broll, HiggsfieldJobIsPolledUntilItEnds) {
  ScopedEnv key("HIGGSFIELD_API_KEY", "kid:ksecret");
  std::vector<std::string> states;
  std::size_t at = 0;
  FakeServer server([&](const FakeRequest& r) {
    if (r.method == "POST") return FakeAnswer{.body = R"({"request_id":"job-7"})"};
    // Once the list is used up the job reports "failed", so polling ends even if a call asks more
    // often than planned.
    const std::string s = at < states.size() ? states[at++] : "failed";
    // The comparison is exact: "Completed" with a capital falls through to a plain status reply
    // without a video.
    if (s == "completed")
      return FakeAnswer{
          .body = R"({"status":"completed","video":{"url":"http://127.0.0.1:1/clip.mp4"}})"};
    return FakeAnswer{.body = json{{"status", s}}.dump()};
  });
  ScopedEnv host("QM_HIGGSFIELD_API_URL", server.url().c_str());
  broll::BrollOptions options;
  // A short wait keeps the polling from slowing the test down.
  options.poll_every = std::chrono::milliseconds(20);
  std::vector<std::string> shown;
  options.on_status = [&](const std::string& s) { shown.push_back(s); };

  struct Case {
    std::vector<std::string> states;
    std::uint32_t seconds;
    const char* aspect;
    const char* sent_aspect;
    const char* want;
  };
  // Lengths from 8 seconds up are sent as 10 and shorter ones as 5, so 8 and 30 give 10 while 7
  // and 5 give 5. Aspects are mapped too: 4:5 becomes 9:16 and 21:9 becomes 16:9. In the first
  // case "Completed" doesn't end the job, so polling goes on to "failed".
  const Case cases[] = {
      {{"queued", "Completed", "failed"},
       8,
       "4:5",
       "9:16",
       "Higgsfield couldn't make that clip (not charged)"},
      {{"nsfw"}, 7, "1:1", "1:1", "Higgsfield's moderation refused that prompt (not charged)"},
      {{"canceled"}, 30, "21:9", "16:9", "the clip was cancelled"},
      // A finished clip is fetched only from an https address.
      {{"completed"}, 5, "9:16", "9:16", "unexpected download link"},
  };
  for (const auto& c : cases) {
    states = c.states;
    at = 0;
    shown.clear();
    // The server keeps the requests of earlier cases, so this count is the index of the case's
    // first request.
    const std::size_t before = server.requests().size();
    auto got = broll::generate_broll(
        {"waves", c.aspect, c.seconds, broll::BrollProvider::Higgsfield}, out(), options);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), c.want);
    const auto seen = server.requests();
    const json body = json::parse(seen.at(before).body);
    EXPECT_EQ(body["duration"], c.seconds >= 8 ? 10 : 5);
    EXPECT_EQ(body["aspect_ratio"], c.sent_aspect);
    EXPECT_EQ(body["sound"], "off");
    EXPECT_EQ(seen.at(before).path, "/kling-video/v2.6/pro/text-to-video");
    EXPECT_EQ(seen.at(before).headers.at("authorization"), "Key kid:ksecret");
    EXPECT_EQ(seen.at(before + 1).path, "/requests/job-7/status");
    // One request starts the job and one asks for each state: the first case makes 1 + 3 = 4.
    EXPECT_EQ(seen.size() - before, 1 + c.states.size());
  }
  // The first case's states again, to see what the person is shown.
  states = {"queued", "Completed", "failed"};
  at = 0;
  (void)broll::generate_broll({"waves", "4:5", 8, broll::BrollProvider::Higgsfield}, out(),
                              options);
  // Final states aren't passed to the callback. The list isn't cleared after the last case, so
  // this also proves that its "completed" wasn't shown.
  EXPECT_EQ(shown, (std::vector<std::string>{"queued", "Completed"}));
}

}  // namespace
