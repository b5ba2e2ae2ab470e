#include "qm/ai/outpaint.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fake_server.hpp"

namespace {

using nlohmann::json;
using qm_ai::outpaint::OutpaintProvider;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;
namespace cloud = qm_ai::cloud;

class Outpaint : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = qm_ai::http::PrivateFolder::make("qm-ai-outpaint");
    ASSERT_TRUE(f);
    folder_.emplace(std::move(*f));
    png_ = *cloud::decode_base64(qm_ai_test::tiny_png_base64);
    auto pic = folder_->create_file("still.png", png_);
    ASSERT_TRUE(pic);
    still_ = *pic;
  }
  ScopedEnv no_keychain_{"QM_NO_KEYCHAIN", "1"};
  std::optional<qm_ai::http::PrivateFolder> folder_;
  std::string png_;
  std::filesystem::path still_;
};

TEST_F(Outpaint, StabilityGetsTheSidesAndThePicture) {
  ScopedEnv key("STABILITY_API_KEY", "st-OUT-1");
  bool ok = true;
  FakeServer server([&](const FakeRequest&) {
    if (ok) return FakeAnswer{.content_type = "image/png", .body = png_};
    return FakeAnswer{.status = 400, .body = R"({"errors":["left: must be at most 2000"]})"};
  });
  ScopedEnv at("QM_STABILITY_API_URL", server.url().c_str());
  const auto out = folder_->path() / "wide" / "still-wide.png";
  std::filesystem::create_directories(out.parent_path());
  std::ofstream(out) << "older";
  qm_ai::outpaint::OutpaintRequest req{still_, "16:9", "  ", 5000,
                                       10,     0,      7,    OutpaintProvider::Stability};
  auto got = qm_ai::outpaint::outpaint_picture(req, out);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, folder_->path() / "wide" / "still-wide 2.png");
  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen.path, "/v2beta/stable-image/edit/outpaint");
  EXPECT_EQ(seen.headers.at("authorization"), "Bearer st-OUT-1");
  for (const char* field :
       {"name=\"left\"\r\n\r\n2000", "name=\"right\"\r\n\r\n10", "name=\"up\"\r\n\r\n0",
        "name=\"down\"\r\n\r\n7", "name=\"output_format\"\r\n\r\npng"})
    EXPECT_NE(seen.body.find(field), std::string::npos) << field;
  EXPECT_EQ(seen.body.find("name=\"prompt\""), std::string::npos);
  EXPECT_NE(seen.body.find("name=\"image\"; filename=\"still.png\""), std::string::npos);
  EXPECT_NE(seen.body.find(png_), std::string::npos);

  ok = false;
  req.prompt = "more sky";
  auto refused = qm_ai::outpaint::outpaint_picture(req, out);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "left: must be at most 2000 (400)");
  EXPECT_NE(server.requests().at(1).body.find("name=\"prompt\"\r\n\r\nmore sky"),
            std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(out.parent_path()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(Outpaint, GeminiGetsThePictureInlineWithTheInstruction) {
  ScopedEnv key("GEMINI_API_KEY", "gm-OUT-2");
  bool picture = true;
  FakeServer server([&](const FakeRequest&) {
    if (!picture)
      return FakeAnswer{.body = R"({"candidates":[{"content":{"parts":[{"text":"no"}]}}]})"};
    return FakeAnswer{
        .body = std::string(R"({"candidates":[{"content":{"parts":[{"inlineData":{"data":")") +
                qm_ai_test::tiny_png_base64 + R"("}}]}}]})"};
  });
  ScopedEnv at("QM_GEMINI_API_URL", server.url().c_str());
  qm_ai::outpaint::OutpaintRequest req{still_, "9:16", " a beach ", 0,
                                       0,      0,      0,           OutpaintProvider::Gemini};
  auto got = qm_ai::outpaint::outpaint_picture(req, folder_->path() / "tall.png");
  ASSERT_TRUE(got) << got.error().text();
  const auto seen = server.requests().at(0);
  const json body = json::parse(seen.body);
  const json& parts = body["contents"][0]["parts"];
  EXPECT_EQ(parts[0]["inline_data"]["data"], qm_ai_test::tiny_png_base64);
  EXPECT_EQ(parts[0]["inline_data"]["mime_type"], "image/png");
  EXPECT_TRUE(parts[1]["text"].get<std::string>().starts_with(
      "Extend this picture outward to fill a 9:16 frame."));
  EXPECT_TRUE(parts[1]["text"].get<std::string>().ends_with(
      "Add no text, logos or people. Past the edges: a beach"));
  EXPECT_EQ(body["generationConfig"]["imageConfig"]["aspectRatio"], "9:16");
  EXPECT_EQ(seen.headers.at("x-goog-api-key"), "gm-OUT-2");
  picture = false;
  auto none = qm_ai::outpaint::outpaint_picture(req, folder_->path() / "tall.png");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "Gemini sent no picture");
}

TEST(OutpaintProviders, AreThoseWithAKeyStabilityFirst) {
  ScopedEnv no_keychain("QM_NO_KEYCHAIN", "1");
  struct Case {
    const char* stability;
    const char* gemini;
    std::vector<OutpaintProvider> want;
  };
  const Case cases[] = {{nullptr, nullptr, {}},
                        {nullptr, "gm-k", {OutpaintProvider::Gemini}},
                        {"st-k", "gm-k", {OutpaintProvider::Stability, OutpaintProvider::Gemini}},
                        {"  ", "gm-k", {OutpaintProvider::Gemini}}};
  for (const auto& c : cases) {
    ScopedEnv s("STABILITY_API_KEY", c.stability);
    ScopedEnv g("GEMINI_API_KEY", c.gemini);
    EXPECT_EQ(qm_ai::outpaint::outpaint_providers(), c.want);
  }
  ScopedEnv g("GEMINI_API_KEY", nullptr);
  auto no_key =
      qm_ai::outpaint::outpaint_picture({.provider = OutpaintProvider::Gemini}, "/tmp/never.png");
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().text(),
            "add your Gemini key in Settings › AI & Transcription › Providers");
}

}  // namespace
