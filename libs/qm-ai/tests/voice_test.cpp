/*
 * Checks speech made from a script, and the lists of voices, through two engines chosen by a flag:
 * true asks ElevenLabs, here a local server, and false runs the system's espeak. Keys and the
 * server's address are passed in environment variables, so they have to be set before the call
 * they are meant for. Fixture tests write below a private folder and then look at the files left
 * there as well as at the requests sent. The test of the real program is skipped where none is
 * installed.
 */
#include "qm/ai/voice.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "fake_server.hpp"
#include "qm/ai/http.hpp"

namespace {

using nlohmann::json;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;
namespace voice = qm_ai::voice;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string probe_codec(const std::filesystem::path& file) {
  // Error output is joined to the result, so a failed probe shows its reason in the comparison.
  const std::string cmd =
      "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class VoiceOver : public ::testing::Test {
 protected:
  // ASSERT_TRUE returns from the function it stands in, which a constructor doesn't allow, so the
  // folder is made here.
  void SetUp() override {
    auto f = qm_ai::http::PrivateFolder::make("qm-ai-voice");
    ASSERT_TRUE(f);
    folder_.emplace(std::move(*f));
  }
  // Only named here, not created: the test of an empty script relies on its not being there yet.
  std::filesystem::path out() const { return folder_->path() / "vo"; }
  ScopedEnv no_keychain_{"QM_NO_KEYCHAIN", "1"};
  std::optional<qm_ai::http::PrivateFolder> folder_;
};

// One server plays both the good and the refusing service, switched by `refuse` between calls.
TEST_F(VoiceOver, ElevenLabsReadsTheScriptIntoAnMp3) {
  ScopedEnv key("ELEVENLABS_API_KEY", "el-VOICE-KEY-5");
  bool refuse = false;
  FakeServer server([&](const FakeRequest&) {
    if (refuse)
      return FakeAnswer{
          .status = 401,
          .body = R"({"detail":{"status":"quota_exceeded","message":"quota exceeded"}})"};
    return FakeAnswer{.content_type = "audio/mpeg", .body = "ID3-fake-mp3-bytes"};
  });
  ScopedEnv at("QM_ELEVENLABS_API_URL", server.url().c_str());
  // Voice and model: both missing, both blank, both given. Blank must count as missing.
  const std::pair<std::optional<std::string>, std::optional<std::string>> choices[] = {
      {std::nullopt, std::nullopt},
      {std::string(), std::string("   ")},
      {std::string("voice/9"), std::string(" eleven_turbo ")}};
  for (const auto& [v, m] : choices) {
    auto got = voice::voice_over(true, "  Hello there, world!\n", v, m, out());
    ASSERT_TRUE(got) << got.error().text();
    // The file's name is made from the script's words, in lower case and joined by dashes, with an
    // ending after them.
    EXPECT_TRUE(got->filename().string().starts_with("voiceover-hello-there-world-")) << *got;
    EXPECT_EQ(got->extension(), ".mp3");
    EXPECT_EQ(slurp(*got), "ID3-fake-mp3-bytes");
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/v1/text-to-speech/pNInz6obpgDQGcFmaJgB");
  EXPECT_EQ(seen[1].path, "/v1/text-to-speech/pNInz6obpgDQGcFmaJgB");
  // The slash in the voice is escaped, so it stays within one step of the path and can't change
  // the address.
  EXPECT_EQ(seen[2].path, "/v1/text-to-speech/voice%2F9");
  EXPECT_EQ(seen[0].headers.at("xi-api-key"), "el-VOICE-KEY-5");
  // The whole body is compared, so this also shows that the script is trimmed before it is sent.
  EXPECT_EQ(seen[0].body, R"({"model_id":"eleven_multilingual_v2","text":"Hello there, world!"})");
  EXPECT_EQ(json::parse(seen[1].body)["model_id"], "eleven_multilingual_v2");
  // A given model is trimmed as well.
  EXPECT_EQ(json::parse(seen[2].body)["model_id"], "eleven_turbo");

  refuse = true;
  auto refused = voice::voice_over(true, "again", std::nullopt, std::nullopt, out());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "sound generation failed: quota exceeded");
  // Neither the three good calls nor the refused one may leave a half-written file behind.
  for (const auto& e : std::filesystem::directory_iterator(out()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(VoiceOver, RefusesAnEmptyScriptAndAMissingKey) {
  auto empty = voice::voice_over(true, " \n\t ", std::nullopt, std::nullopt, out());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "sound generation failed: the script is empty");
  // The script is checked before anything is written: not even the output folder is made.
  EXPECT_FALSE(std::filesystem::exists(out()));
  ScopedEnv key("ELEVENLABS_API_KEY", nullptr);
  auto no_key = voice::voice_over(true, "hi", std::nullopt, std::nullopt, out());
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().kind, voice::SoundError::Kind::NoKey);
}

// An entry without a name and one that isn't an object are passed over, and the rest of the list
// still counts.
TEST_F(VoiceOver, ListsElevenLabsVoices) {
  FakeServer server([](const FakeRequest&) {
    return FakeAnswer{
        .body =
            R"({"voices":[{"voice_id":"v1","name":"Adam"},{"voice_id":"v2"},7,{"voice_id":"v3","name":"Bella","labels":{}}]})"};
  });
  ScopedEnv at("QM_ELEVENLABS_API_URL", server.url().c_str());
  {
    // Without a key the list is empty, which is no failure, and nothing is sent. The block ends
    // this setting before the key is set below.
    ScopedEnv key("ELEVENLABS_API_KEY", nullptr);
    auto none = voice::list_voices(true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(server.requests().empty());
  }
  ScopedEnv key("ELEVENLABS_API_KEY", "el-VOICE-KEY-5");
  auto got = voice::list_voices(true);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, (std::vector<voice::Voice>{{"v1", "Adam", std::nullopt},
                                             {"v3", "Bella", std::nullopt}}));
  EXPECT_EQ(server.requests().at(0).path, "/v1/voices");
}

// The second column is the language and the fourth the name, with underscores turned into spaces.
// The heading line isn't told apart and reads like a voice, while a line with fewer than four
// columns gives nothing.
TEST(SystemVoice, ReadsTheVoiceList) {
  using voice::system_voice::SystemVoice;
  const std::pair<const char*, std::optional<SystemVoice>> lines[] = {
      {" 5  en-us           --/M      English_(America)  gmw/en-US  (en 2)",
       SystemVoice{"en-us", "English (America)", "en-us"}},
      {"Pty Language       Age/Gender VoiceName", SystemVoice{"Language", "VoiceName", "Language"}},
      {" 5  af  --/M", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, want] : lines)
    EXPECT_EQ(voice::system_voice::parse_voice_line(line), want) << line;
}

TEST_F(VoiceOver, TheSystemVoiceSpeaksIntoAWavFileAndLeavesNoScriptBehind) {
  if (!voice::system_voice::find_program()) GTEST_SKIP() << "no espeak-ng or espeak here";
  auto tmp = qm_ai::http::PrivateFolder::make("qm-ai-tmp");
  ASSERT_TRUE(tmp);
  // Temporary files are sent to a folder of this test's own, so a script left behind would show as
  // a folder that isn't empty.
  ScopedEnv tmpdir("TMPDIR", tmp->path().c_str());
  auto got = voice::voice_over(false, "Testing one two.", std::nullopt, std::nullopt, out());
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->extension(), ".wav");
  // Looks into the file, as the extension alone doesn't prove the format.
  EXPECT_EQ(probe_codec(*got), "pcm_s16le");
  EXPECT_TRUE(std::filesystem::is_empty(tmp->path()));
  auto voices = voice::list_voices(false);
  ASSERT_TRUE(voices);
  ASSERT_FALSE(voices->empty());
  for (const auto& v : *voices) {
    ASSERT_TRUE(v.language);
    // Languages in the list are without a region: "en", not "en-us".
    EXPECT_EQ(v.language->find('-'), std::string::npos) << *v.language;
  }
  // A synthesiser that writes no file fails, and the script's file goes all the same.
  auto bad =
      voice::system_voice::speak_to_file("x", std::nullopt, out() / "no-such-folder" / "x.wav");
  // The output's folder doesn't exist, so the program has nowhere to write the WAV file.
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::filesystem::is_empty(tmp->path()));
}

}  // namespace
