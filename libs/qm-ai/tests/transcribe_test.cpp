// The cloud speech-to-text engines against local stand-ins for ElevenLabs and Groq: the form
// each is sent (fields in order, the key as a header line, the recording or its parts, whose WAV
// headers ffprobe reads), the model fallback, the words taken from each documented reply form,
// and the failures with their texts. The reply records' reading rules are a table of texts.
#include "qm/ai/reply_records.hpp"
#include "qm/ai/transcribe.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "fake_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace tr = qm_ai::transcribe;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;
using Kind = tr::TranscribeError::Kind;

// Only a part's name and bytes are kept; its other headers, such as a file name, are dropped.
struct FormField {
  std::string name;
  std::string value;  // a file part's bytes
};

// The parts of a multipart body, in order.
std::vector<FormField> form_fields(const FakeRequest& r) {
  // Header names are looked up in lower case, and at() throws when the request has no content
  // type.
  const std::string type = r.headers.at("content-type");
  // The 9 is the length of "boundary=". The rest of the header is taken as it stands, so the
  // boundary has to be the last parameter and unquoted. In the body each delimiter has two more
  // dashes in front.
  const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
  std::vector<FormField> out;
  for (std::size_t at = r.body.find(boundary); at != std::string::npos;) {
    // The 2 skips the line break after a delimiter. After the closing delimiter it skips the final
    // "--" instead; no further delimiter follows, so the loop ends there.
    const std::size_t head = at + boundary.size() + 2;
    // The line break before a delimiter belongs to the delimiter, so it is matched here and stays
    // out of the value. Searching for the delimiter rather than a line end lets a value hold line
    // breaks, as WAV bytes may.
    const std::size_t next = r.body.find("\r\n" + boundary, head);
    if (next == std::string::npos) break;
    const std::size_t blank = r.body.find("\r\n\r\n", head);
    const std::string headers = r.body.substr(head, blank - head);
    // The first match is taken, and `filename="` would match as well, so this counts on the name
    // standing before any file name.
    const std::size_t name = headers.find("name=\"") + 6;
    out.push_back({headers.substr(name, headers.find('"', name) - name),
                   r.body.substr(blank + 4, next - blank - 4)});
    // Steps over the line break so that `at` is again on the first dash of a delimiter, as the
    // loop expects.
    at = next + 2;
  }
  return out;
}

std::vector<std::string> names(const std::vector<FormField>& fields) {
  std::vector<std::string> out;
  for (const auto& f : fields) out.push_back(f.name);
  return out;
}

// A missing field gives "(none)" and not an empty text, so that a comparison tells it from a field
// sent empty.
std::string value_of(const std::vector<FormField>& fields, const std::string& name) {
  for (const auto& f : fields)
    if (f.name == name) return f.value;
  return "(none)";
}

// Only standard output is collected and the exit status is dropped, so a failing command shows up
// as a text that doesn't match. Appending by count keeps zero bytes, which raw samples can hold.
std::string run_text(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Gives each test its own folder, removed with all its files at the end, and a list of the
// progress values reported to it.
class Transcribe : public ::testing::Test {
 protected:
  Transcribe() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a literal.
    char pattern[] = "/tmp/qm-ai-stt-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~Transcribe() override { fs::remove_all(dir_); }

  // A mono 16 kHz WAV of exactly `samples` samples with the plain 44-byte header, made by ffmpeg.
  fs::path speech(std::uint64_t samples, const std::string& name = "speech.wav") {
    const fs::path file = dir_ / name;
    // The bitexact flag keeps ffmpeg from adding its own tag to the file, which would make the
    // header longer than 44 bytes.
    const std::string command =
        "ffmpeg -v error -f lavfi -i sine=f=440:r=16000 -af atrim=end_sample=" +
        std::to_string(samples) + " -ac 1 -c:a pcm_s16le -bitexact -y '" + file.native() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Two bytes a sample: 1600 samples make 44 + 3200 = 3244 bytes. The tests' sums on upload
    // sizes rest on this.
    EXPECT_EQ(fs::file_size(file), 44 + samples * 2);
    return file;
  }
  // What ffprobe reads of a WAV file's bytes: codec, rate, channels, samples.
  std::string probe(const std::string& bytes) {
    // The name is the same on each call, so one file is left however often this runs; the Groq
    // test counts on that when it lists the folder.
    const fs::path file = dir_ / "probed.wav";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before ffprobe opens the file.
    std::ofstream(file, std::ios::binary) << bytes;
    return run_text(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts -of "
        "csv=p=0 '" +
        file.native() + "'");
  }

  fs::path dir_;
  ScopedEnv no_keychain_{"QM_NO_KEYCHAIN", "1"};
  std::vector<float> progress_;
  // Values are appended in the order they are reported and pile up over calls, so a test that
  // checks them after several calls has to clear the list in between.
  tr::Progress on_progress_ = [this](float f) { progress_.push_back(f); };
};

// The first answer refuses the model, naming it in capitals, and the same recording must then be
// sent again with the older model. The second answer's words each try one reading rule.
TEST_F(Transcribe, ElevenLabsFallsBackToTheOlderModelAndKeepsOnlyTimedWords) {
  const fs::path audio = speech(1600);
  int asked = 0;
  FakeServer service([&](const FakeRequest&) {
    // Only the first request is refused, so a third one would be answered too; the count of
    // requests below is what rules it out.
    if (++asked == 1)
      return FakeAnswer{.status = 422,
                        .body = R"({"detail":{"message":"MODEL scribe_v2 is not enabled"}})"};
    return FakeAnswer{.body = R"js({"language_code":"eng","text":"ignored","words":[
      {"text":" Hello ","start":-0.2,"end":0.5,"type":"word","logprob":-0.1},
      {"text":" ","start":0.5,"end":0.6,"type":"spacing"},
      {"text":"(laughs)","start":0.6,"end":0.9,"type":"audio_event"},
      {"text":"untimed","start":1.0},
      {"text":"world","start":1.0000005,"end":0.9},
      {"text":"again","start":2,"end":2.25}]})js"};
  });
  ScopedEnv url("QM_ELEVENLABS_API_URL", service.url().c_str());
  ScopedEnv key("ELEVENLABS_API_KEY", "el-STT-KEY-1");
  // The asked language goes out as "en", while the transcript's language is the one the reply
  // names, "eng".
  auto made = tr::transcribe_elevenlabs({.audio = audio, .language = "en-US"}, on_progress_);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(made->language, "eng");
  using qm_core::model::media::Word;
  // Traced from the reply: " Hello " is trimmed and its start of -0.2 s raised to 0. The spacing,
  // the audio event and the word without an end are dropped. "world" starts at 1,000,000.5 µs,
  // rounded to 1,000,001, and its earlier end is raised to its start. "world" and "again" have no
  // type and are kept all the same.
  const std::vector<Word> words = {{"Hello", {0}, {500'000}},
                                   {"world", {1'000'001}, {1'000'001}},
                                   {"again", {2'000'000}, {2'250'000}}};
  EXPECT_EQ(made->words, words);
  // There were two requests but one 0.1: the second try doesn't report its start again.
  EXPECT_EQ(progress_, (std::vector<float>{0.1f, 1.0f}));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Both tries must carry the full form, recording included, and differ in the model alone.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].path, "/v1/speech-to-text");
    EXPECT_EQ(requests[i].headers.at("xi-api-key"), "el-STT-KEY-1");
    const auto fields = form_fields(requests[i]);
    EXPECT_EQ(names(fields),
              (std::vector<std::string>{"model_id", "timestamps_granularity", "tag_audio_events",
                                        "file", "language_code"}));
    EXPECT_EQ(value_of(fields, "model_id"), i == 0 ? "scribe_v2" : "scribe_v1");
    EXPECT_EQ(value_of(fields, "timestamps_granularity"), "word");
    EXPECT_EQ(value_of(fields, "tag_audio_events"), "false");
    EXPECT_EQ(value_of(fields, "language_code"), "en");
    EXPECT_EQ(probe(value_of(fields, "file")), "pcm_s16le,16000,1,1600\n");
  }
}

// One server serves all the cases, with the answer swapped before each call. The cases fix how
// many requests a failure costs, its kind and how its text begins.
TEST_F(Transcribe, ElevenLabsFailuresAreReportedWithTheirTexts) {
  const fs::path audio = speech(160);
  FakeAnswer answer;
  std::mutex lock;
  FakeServer service([&](const FakeRequest&) {
    // The server's handler reads the answer that the test body replaces between cases, so both
    // sides take the lock.
    std::lock_guard hold(lock);
    return answer;
  });
  ScopedEnv url("QM_ELEVENLABS_API_URL", service.url().c_str());
  // The service's reason is found in `detail.message`, in a plain `detail` or in `error`. Only the
  // 400 speaks of the model, so only it costs a second request; that one gets the same answer, and
  // its reason is reported. A reply with a good status that can't be read is a Message, not a
  // RequestFailed.
  const struct {
    FakeAnswer answer;
    std::size_t requests;
    Kind kind;
    std::string text;  // its start
  } cases[] = {
      {{.status = 401, .body = R"({"detail":{"message":"invalid api key"}})"},
       1,
       Kind::RequestFailed,
       "transcription request failed: invalid api key"},
      {{.status = 400, .body = R"({"detail":"model scribe_v1 is gone too"})"},
       2,
       Kind::RequestFailed,
       "transcription request failed: model scribe_v1 is gone too"},
      {{.status = 500, .body = R"({"error":"upstream down"})"},
       1,
       Kind::RequestFailed,
       "transcription request failed: upstream down"},
      {{.body = "<html>not json</html>"}, 1, Kind::Message, "unexpected reply: "},
      {{.body = R"({"words":[{"start":1,"end":2}]})"},
       1,
       Kind::Message,
       "unexpected reply: missing field `text`"},
  };
  ScopedEnv key("ELEVENLABS_API_KEY", "el-STT-KEY-2");
  for (const auto& c : cases) {
    {
      std::lock_guard hold(lock);
      answer = c.answer;
    }
    // The server keeps the requests of all the cases, so each case counts from here.
    const auto before = service.requests().size();
    progress_.clear();
    auto made = tr::transcribe_elevenlabs({.audio = audio}, on_progress_);
    ASSERT_FALSE(made) << c.text;
    EXPECT_EQ(made.error().kind, c.kind) << made.error().text();
    // Only the start is compared, because an unreadable reply's text goes on with the reader's own
    // details.
    EXPECT_TRUE(made.error().text().starts_with(c.text)) << made.error().text();
    // The key must not turn up in a text that is shown to the user.
    EXPECT_EQ(made.error().text().find("el-STT-KEY-2"), std::string::npos);
    EXPECT_EQ(service.requests().size() - before, c.requests) << c.text;
    // Without a language: four fields.
    EXPECT_EQ(form_fields(service.requests().back()).size(), 4u);
    // Progress reaches 1 only once the service has answered well.
    EXPECT_EQ(progress_.back() == 1.0f, c.kind == Kind::Message) << c.text;
  }
  ScopedEnv none("ELEVENLABS_API_KEY", nullptr);
  const auto before = service.requests().size();
  progress_.clear();
  // Without a key the call fails before it sends a request or reports any progress.
  auto no_key = tr::transcribe_elevenlabs({.audio = audio}, on_progress_);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error().text(), "add your API key in Settings › AI & Transcription › Providers");
  EXPECT_EQ(service.requests().size(), before);
  EXPECT_TRUE(progress_.empty());
}

// A part holds 9,600,000 samples, which is 600 s at 16 kHz. Times in a reply count from the start
// of its part, so the second part's 1.2 s has to come out as 601.2 s.
TEST_F(Transcribe, GroqSendsLongRecordingsInPartsAndShiftsTheirWords) {
  // One sample more than a part holds: two parts, the second of one sample.
  const fs::path audio = speech(tr::k_groq_part_samples + 1);
  std::vector<std::string> uploads;
  std::mutex lock;
  FakeServer service([&](const FakeRequest& r) {
    std::lock_guard hold(lock);
    uploads.push_back(value_of(form_fields(r), "file"));
    // The answer depends on the order of arrival, so the parts have to be sent first to last.
    if (uploads.size() == 1)
      return FakeAnswer{
          .body =
              R"({"task":"transcribe","language":null,"words":[{"word":" One","start":0.25,"end":0.5}]})"};
    return FakeAnswer{
        .body =
            R"({"language":"English","words":[{"word":"two","start":1.2,"end":1.5,"extra":1}]})"};
  });
  ScopedEnv url("QM_GROQ_API_URL", service.url().c_str());
  ScopedEnv key("GROQ_API_KEY", "gsk-STT-KEY-3");
  auto made = tr::transcribe_groq({.audio = audio, .language = "FIL"}, on_progress_);
  ASSERT_TRUE(made) << made.error().text();
  // The first part's reply has a null language, so the second part's is taken.
  EXPECT_EQ(made->language, "English");
  using qm_core::model::media::Word;
  EXPECT_EQ(made->words, (std::vector<Word>{{"One", {250'000}, {500'000}},
                                            {"two", {601'200'000}, {601'500'000}}}));
  // Progress is the share of parts done: 0 of 2, 1 of 2, 2 of 2.
  EXPECT_EQ(progress_, (std::vector<float>{0.0f, 0.5f, 1.0f}));

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.path, "/openai/v1/audio/transcriptions");
    EXPECT_EQ(r.headers.at("authorization"), "Bearer gsk-STT-KEY-3");
    const auto fields = form_fields(r);
    EXPECT_EQ(names(fields),
              (std::vector<std::string>{"model", "response_format", "timestamp_granularities[]",
                                        "file", "language"}));
    EXPECT_EQ(value_of(fields, "model"), "whisper-large-v3-turbo");
    EXPECT_EQ(value_of(fields, "response_format"), "verbose_json");
    EXPECT_EQ(value_of(fields, "timestamp_granularities[]"), "word");
    // "FIL" is put in lower case and then sent as "tl", with each part.
    EXPECT_EQ(value_of(fields, "language"), "tl");
  }
  ASSERT_EQ(uploads.size(), 2u);
  // WAV sizes are little-endian, so the bytes are taken from the highest down. The cast to
  // unsigned char keeps a byte above 127 from being widened as a negative number.
  const auto u32 = [](const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
  };
  // Each part needs a header of its own. The size at byte 4 counts all that follows it, which is
  // the data plus 36, and the one at byte 40 the data alone: 19,200,036 and 19,200,000 here, 38
  // and 2 for the one-sample part.
  EXPECT_EQ(uploads[0].size(), 44u + 19'200'000u);
  EXPECT_EQ(u32(uploads[0], 4), 19'200'036u);
  EXPECT_EQ(u32(uploads[0], 40), 19'200'000u);
  EXPECT_EQ(uploads[1].size(), 46u);
  EXPECT_EQ(u32(uploads[1], 4), 38u);
  EXPECT_EQ(u32(uploads[1], 40), 2u);
  EXPECT_EQ(probe(uploads[0]), "pcm_s16le,16000,1,9600000\n");
  EXPECT_EQ(probe(uploads[1]), "pcm_s16le,16000,1,1\n");
  // The second part holds the recording's last sample.
  const std::string whole = run_text("tail -c 2 '" + audio.native() + "'");
  EXPECT_EQ(uploads[1].substr(44), whole);
  // The part files are gone; the recording stays.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"probed.wav", "speech.wav"}));
}

TEST_F(Transcribe, GroqSendsAShortRecordingWholeAndReportsUnreadableAudio) {
  FakeServer service([&](const FakeRequest&) { return FakeAnswer{.body = R"({})"}; });
  ScopedEnv url("QM_GROQ_API_URL", service.url().c_str());
  ScopedEnv key("GROQ_API_KEY", "gsk-STT-KEY-4");
  // The two ends of the range that goes in one request: no samples at all, and exactly a full
  // part. The test above shows that one sample more makes two requests.
  for (const std::uint64_t samples : {std::uint64_t{0}, tr::k_groq_part_samples}) {
    const fs::path audio = speech(samples, "s" + std::to_string(samples) + ".wav");
    const auto before = service.requests().size();
    auto made = tr::transcribe_groq({.audio = audio}, on_progress_);
    ASSERT_TRUE(made) << made.error().text();
    // The reply `{}` is a good one: no words and no language, not a failure.
    EXPECT_TRUE(made->words.empty());
    EXPECT_EQ(made->language, std::nullopt);
    ASSERT_EQ(service.requests().size(), before + 1) << samples;
    EXPECT_EQ(form_fields(service.requests().back()).size(), 4u);
    // The upload has the size of the file itself, header included.
    EXPECT_EQ(value_of(form_fields(service.requests().back()), "file").size(), 44 + samples * 2);
  }
  // A file shorter than its header counts as no samples and goes whole.
  const fs::path stub = dir_ / "stub.wav";
  std::ofstream(stub, std::ios::binary) << "RIFF";
  EXPECT_TRUE(tr::transcribe_groq({.audio = stub}, on_progress_));
  // Unlike the stub, a file that can't be opened is a failure, with a kind of its own.
  auto missing = tr::transcribe_groq({.audio = dir_ / "missing.wav"}, on_progress_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, Kind::ReadAudio);
  EXPECT_TRUE(missing.error().text().starts_with("couldn't read the audio: "))
      << missing.error().text();
}

// The text is cut at the first "-" or "_" and put in lower case, and only then is "fil" turned
// into "tl". That last step needs the whole subtag to match, so "filx" stays as it is. An empty
// language stays empty.
TEST(TranscriptionLanguage, IsThePrimarySubtagInLowerCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"en-US", "en"}, {"pt_BR", "pt"}, {"FIL", "tl"},    {"fil-PH", "tl"},     {"Fi", "fi"},
      {"", ""},        {"DE", "de"},    {"filx", "filx"}, {"zh-Hant-TW", "zh"},
  };
  for (const auto& [language, code] : cases)
    EXPECT_EQ(tr::transcription_language_code(language), code) << language;
}

// Unknown keys are passed over, but a key given twice or a value of the wrong type fails. The
// helper's reply must have `words`; the other two may leave it out. ElevenLabs words may lack
// their times or have them null, while Groq and helper words need both. Records may also come as
// arrays read by position: there an ElevenLabs word may leave off its type, as in ["a",0,1], but
// not its end.
TEST(SpeechReplies, EachFormReadsByItsRules) {
  namespace el = tr::elevenlabs;
  namespace gq = tr::groq;
  namespace hp = tr::helper;
  const struct {
    const char* form;
    std::string text;
    std::string error;  // empty: it reads; else a piece of the failure's text
  } cases[] = {
      {"elevenlabs", "{}", ""},
      {"groq", " {}", ""},
      {"helper", "{}", "missing field `words`"},
      {"elevenlabs", R"({"words":[{"text":"a"}]})", ""},
      {"elevenlabs", R"({"words":[{"text":"a","start":null,"end":1}]})", ""},
      {"groq", R"({"words":[{"word":"a","end":1}]})", "missing field `start`"},
      {"groq", R"({"language":null,"words":[]})", ""},
      {"elevenlabs", R"({"language_code":"en","language_code":"fr"})",
       "duplicate field `language_code`"},
      {"elevenlabs", R"({"words":[{"text":"a","start":"1"}]})", "invalid type"},
      {"elevenlabs", R"(["en",[["a",0,1]]])", ""},
      {"elevenlabs", R"([])", "struct Reply with 2 elements"},
      {"groq", R"({"words":[["a",0]]})", "struct ReplyWord with 3 elements"},
      {"elevenlabs", R"({"words":[["a",0]]})", "struct ReplyWord with 4 elements"},
      {"helper", R"({"language":"en","words":[{"text":"a","start":0,"end":1.5,"p":0.9}],"x":[1]})",
       ""},
      {"helper", R"({"words":[{"text":"a","start":0}]})", "missing field `end`"},
      {"groq", R"([])", "struct Reply with 2 elements"},
  };
  for (const auto& c : cases) {
    // Stays empty when the text reads, which is how the table marks a success.
    std::string error;
    const std::string form = c.form;
    if (form == "elevenlabs") {
      if (auto r = el::read_reply(c.text); !r) error = r.error().message;
    } else if (form == "groq") {
      if (auto r = gq::read_reply(c.text); !r) error = r.error().message;
    } else {
      if (auto r = hp::read_reply(c.text); !r) error = r.error().message;
    }
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.form << " " << c.text;
    } else {
      // A piece is enough: the rest of the message may change without breaking the table.
      EXPECT_NE(error.find(c.error), std::string::npos)
          << c.form << " " << c.text << " -> " << error;
    }
  }
  // A null start and a missing one read alike, as no value. A missing type reads as an empty text.
  auto el_reply = el::read_reply(R"({"words":[{"text":"a","start":null}]})");
  ASSERT_TRUE(el_reply);
  EXPECT_EQ(el_reply->words.at(0).start, std::nullopt);
  EXPECT_EQ(el_reply->words.at(0).type, "");
}

}  // namespace
