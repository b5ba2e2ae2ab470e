/*
 * Posts a form with a text field and a sound file to a local server that plays the speech service,
 * and checks both directions. Each case sets the status and body to answer with; post_form must
 * return that body or turn it into an UploadError. What the server recorded then shows that the
 * header, the field and the file's bytes arrived.
 */
#include "qm/ai/speech_upload.hpp"

#include <gtest/gtest.h>

#include "fake_server.hpp"

namespace {

using qm_ai::speech_upload::UploadError;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;

TEST(SpeechUpload, SendsTheFormAndReadsTheServicesMessages) {
  auto folder = qm_ai::http::PrivateFolder::make("qm-ai-stt");
  ASSERT_TRUE(folder);
  auto sound = folder->create_file("talk.wav", "RIFF....WAVEfmt ");
  ASSERT_TRUE(sound);
  struct Case {
    unsigned status;
    std::string body;
    std::optional<UploadError> want;  // none: the body comes back
  };
  // The message is looked for in detail.message, in detail as plain text, then in error.message. A
  // detail of another shape gives the whole body as the message, and an empty body gives a Failed
  // error naming the status.
  const Case cases[] = {
      {200, R"({"text":"hello","words":[]})", std::nullopt},
      {401, R"({"detail":{"status":"invalid_api_key","message":"Invalid API key"}})",
       UploadError{UploadError::Kind::Service, "Invalid API key"}},
      {422, R"({"detail":"file too short"})",
       UploadError{UploadError::Kind::Service, "file too short"}},
      {400, R"({"error":{"message":"model not found","type":"invalid_request_error"}})",
       UploadError{UploadError::Kind::Service, "model not found"}},
      {400, R"({"detail":[1],"error":"ignored"})",
       UploadError{UploadError::Kind::Service, R"({"detail":[1],"error":"ignored"})"}},
      {500, "", UploadError{UploadError::Kind::Failed, "transcription request failed (500)"}},
  };
  for (const auto& c : cases) {
    // The handler refers to c, so each case gets its own server, gone before the next begins.
    FakeServer server(
        [&](const FakeRequest&) { return FakeAnswer{.status = c.status, .body = c.body}; });
    auto got = qm_ai::speech_upload::post_form(
        server.url() + "/v1/speech-to-text", {"xi-api-key: el-stt-key"},
        {{.name = "model_id", .value = "scribe_v1"},
         {.name = "file", .file = *sound, .file_name = "talk.wav", .content_type = "audio/wav"}});
    if (!c.want) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.body);
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_EQ(got.error(), *c.want);
    }
    const auto seen = server.requests();
    // One request even after a 500: a failed upload isn't repeated.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers.at("xi-api-key"), "el-stt-key");
    EXPECT_NE(seen[0].body.find("name=\"model_id\"\r\n\r\nscribe_v1"), std::string::npos);
    EXPECT_NE(seen[0].body.find("RIFF....WAVEfmt "), std::string::npos);
  }
  // A file that isn't there is the caller's fault, found before anything is sent.
  FakeServer server([](const FakeRequest&) { return FakeAnswer{}; });
  auto missing = qm_ai::speech_upload::post_form(
      server.url(), {}, {{.name = "file", .file = folder->path() / "gone.wav"}});
  ASSERT_FALSE(missing);
}

}  // namespace
