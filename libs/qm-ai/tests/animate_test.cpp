// Video clips from a picture against a local stand-in for Runway's image-to-video service and
// an https file server for the finished clip: the body each model is sent, the audio fallback,
// polling with its status words, the clip saved beside an older one (ffprobe reads it), and each
// failure with its text.
#include "qm/ai/animate.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "fake_server.hpp"
#include "tls_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace an = qm_ai::animate;
using an::AnimateModel;
using nlohmann::json;
using qm_ai_test::FakeAnswer;
using qm_ai_test::FakeRequest;
using qm_ai_test::FakeServer;
using qm_ai_test::ScopedEnv;

// Only the members the tests share are set; seconds, aspect and the end picture keep their
// defaults unless a test changes them. The base64 text expected in the bodies is that of these
// picture bytes.
an::AnimateRequest picture_request(AnimateModel model, std::string prompt = "waves roll in") {
  an::AnimateRequest r;
  r.picture = "PNGBYTES";
  r.picture_type = "image/png";
  r.prompt = std::move(prompt);
  r.model = model;
  return r;
}

// Runs each row through the body builder, the credit functions and the name lookup. Bodies are
// compared whole, so a member too many fails just like a missing one.
TEST(AnimateBody, EachModelGetsItsOwnMembersLengthsAndCredits) {
  const std::string uri = "data:image/png;base64,UE5HQllURVM=";
  const struct {
    AnimateModel model;
    // The length asked for, which may differ from the duration sent. Gen4Turbo goes to 5 or 10,
    // with 7 giving 5 and 8 giving 10. The rows for Kling3Pro and Wan3 are held to a range: 1
    // becomes 3 and 20 becomes 15 for the first, 0 becomes 2 and 31 becomes 30 for the second.
    std::uint32_t seconds;
    // Gen4Turbo has a ratio for each of the first four shapes; 3:4 and an empty aspect both fall
    // back to 1280:720. The Kling3Pro row with 9:16 expects no ratio at all.
    std::string aspect;
    // An end picture turns promptImage from a plain URI into a list with a first and a last entry.
    // In the Wan3 rows it also brings in the ratio member.
    bool end;
    json members;  // besides model, promptImage and promptText
    // Counted from the duration sent, not the one asked for: Kling3Pro asked for 20 seconds is
    // charged for 15, which at 12 a second makes 180.
    std::uint32_t credits;
    // Equals credits in the rows without an end picture and with one alike, except for Hailuo3,
    // where 6 seconds cost 64 instead of 62.
    std::uint32_t credits_between;
  } cases[] = {
      {AnimateModel::Gen4Turbo, 7, "1:1", false, {{"duration", 5}, {"ratio", "960:960"}}, 25, 25},
      {AnimateModel::Gen4Turbo, 8, "4:5", false, {{"duration", 10}, {"ratio", "832:1104"}}, 50, 50},
      {AnimateModel::Gen4Turbo, 0, "9:16", false, {{"duration", 5}, {"ratio", "720:1280"}}, 25, 25},
      {AnimateModel::Gen4Turbo, 5, "16:9", false, {{"duration", 5}, {"ratio", "1280:720"}}, 25, 25},
      {AnimateModel::Gen4Turbo, 5, "3:4", false, {{"duration", 5}, {"ratio", "1280:720"}}, 25, 25},
      {AnimateModel::Gen4Turbo, 5, "", false, {{"duration", 5}, {"ratio", "1280:720"}}, 25, 25},
      {AnimateModel::Kling3Pro, 1, "9:16", false, {{"duration", 3}, {"audio", true}}, 36, 36},
      {AnimateModel::Kling3Pro, 20, "", true, {{"duration", 15}, {"audio", true}}, 180, 180},
      {AnimateModel::Wan3, 0, "", false, {{"duration", 2}}, 40, 40},
      {AnimateModel::Wan3, 31, "", true, {{"duration", 30}, {"ratio", "auto_1080p"}}, 600, 600},
      {AnimateModel::Hailuo3,
       6,
       "1:1",
       false,
       {{"duration", 6}, {"ratio", "adaptive"}, {"resolution", "768p"}},
       62,
       64},
  };
  for (const auto& c : cases) {
    // The blanks and the newline around the prompt must be gone from the promptText expected
    // below.
    auto r = picture_request(c.model, "  waves roll in \n");
    r.seconds = c.seconds;
    r.aspect = c.aspect;
    if (c.end) r.end_picture = std::pair<std::string, std::string>{"ENDBYTES", "image/jpeg"};
    auto body = an::clip_request_body(r, true);
    ASSERT_TRUE(body) << body.error();
    json expected = c.members;
    expected["model"] = std::string(an::model_name(c.model));
    expected["promptText"] = "waves roll in";
    expected["promptImage"] =
        c.end
            ? json::array({{{"position", "first"}, {"uri", uri}},
                           {{"position", "last"}, {"uri", "data:image/jpeg;base64,RU5EQllURVM="}}})
            : json(uri);
    EXPECT_EQ(*body, expected) << an::model_name(c.model) << " " << c.seconds;
    EXPECT_EQ(an::clip_credits(c.model, c.seconds), c.credits)
        << an::model_name(c.model) << " " << c.seconds;
    EXPECT_EQ(an::clip_credits_between(c.model, c.seconds), c.credits_between);
    EXPECT_EQ(an::model_from_name(an::model_name(c.model)), c.model);
  }
  // The model as a JSON value: a name exactly, or an object holding one name with null.
  const struct {
    json value;
    std::string result;
  } models[] = {
      {"gen4_turbo", "gen4_turbo"},
      {{{"wan3", nullptr}}, "wan3"},
      {"Gen4_Turbo",
       "unknown variant `Gen4_Turbo`, expected one of `gen4_turbo`, `kling3.0_pro`, `wan3`, "
       "`hailuo3`"},
      {"gen4-turbo",
       "unknown variant `gen4-turbo`, expected one of `gen4_turbo`, `kling3.0_pro`, `wan3`, "
       "`hailuo3`"},
      {0, "invalid type: integer `0`, expected string or map"},
      {json::object(), "invalid value: map, expected map with a single key"},
      {{{"wan3", nullptr}, {"hailuo3", nullptr}},
       "invalid value: map, expected map with a single key"},
      {json::array({"wan3"}), "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : models) {
    // A row's result holds either the model's name or the error text, so one comparison covers
    // both outcomes.
    const auto m = an::model_from_value(c.value);
    EXPECT_EQ(m ? std::string(an::model_name(*m)) : m.error(), c.result) << c.value.dump();
  }

  // The body is written with its members in byte order.
  EXPECT_EQ(an::clip_request_body(picture_request(AnimateModel::Hailuo3), false)->dump(),
            R"({"duration":5,"model":"hailuo3","promptImage":"data:image/png;base64,UE5HQllURVM=",)"
            R"("promptText":"waves roll in","ratio":"adaptive","resolution":"768p"})");

  // Prompts: blank ones are left out or refused; long ones are cut at a character.
  const std::string refused = "this model needs a prompt: say what happens in the clip";
  // The ideographic space U+3000 has to count as blank too, not just the ASCII ones.
  EXPECT_EQ(an::clip_request_body(picture_request(AnimateModel::Wan3, " \u3000 "), true).error(),
            refused);
  // Four million bytes would also be too big once encoded, so getting the prompt's refusal shows
  // which check comes first.
  auto huge = picture_request(AnimateModel::Hailuo3, " ");
  huge.picture = std::string(4'000'000, 'x');
  EXPECT_EQ(an::clip_request_body(huge, true).error(), refused);  // before the picture is encoded
  // These two models work without a prompt, so a blank one is left out of the body instead of
  // being refused.
  for (const auto m : {AnimateModel::Gen4Turbo, AnimateModel::Kling3Pro})
    EXPECT_FALSE(an::clip_request_body(picture_request(m, "\t"), true)->contains("promptText"));
  std::string long_prompt;
  for (int i = 0; i < 750; ++i)
    long_prompt += "ab\xc3\xa9\xe2\x82\xac";  // four characters, seven bytes
  const auto cut =
      an::clip_request_body(picture_request(AnimateModel::Kling3Pro, long_prompt), false);
  // 750 repeats make 3000 characters and 250 repeats make 1000, so the limit counts characters. A
  // limit of 1000 bytes would have kept fewer than 143 repeats.
  EXPECT_EQ((*cut)["promptText"].get<std::string>(), long_prompt.substr(0, 250 * 7));
  EXPECT_FALSE(cut->contains("audio"));
  auto ending = picture_request(AnimateModel::Gen4Turbo);
  ending.end_picture = std::pair<std::string, std::string>{"E", "image/png"};
  EXPECT_EQ(an::clip_request_body(ending, true).error(),
            "Gen-4 Turbo can't end on a chosen frame: pick Kling 3.0 Pro, Wan 3.0 or Hailuo 3");

  // A data URI of exactly 5,000,000 bytes passes; a longer one fails.
  const std::string type = "image/x-png";  // 24 bytes of prefix with "data:" and ";base64,"
  // 3,749,982 bytes are 1,249,994 groups of three, so base64 makes 4,999,976 characters and the
  // prefix brings that to 5,000,000. One more byte starts a new group of four and goes over.
  ASSERT_EQ(an::picture_data_uri(std::string(3'749'982, 'p'), type)->size(), 5'000'000u);
  EXPECT_EQ(an::picture_data_uri(std::string(3'749'983, 'p'), type).error(),
            "the picture is too big to send (over 5 MB)");
}

// Gives each test its own folder, a local server with scripted answers and an environment that
// points the client at it. Tests call serve before animate_picture and read runway_.requests()
// afterwards to see what was sent.
class Animate : public ::testing::Test {
 protected:
  Animate() {
    char pattern[] = "/tmp/qm-ai-animate-XXXXXX";
    // mkdtemp writes the final name into the pattern itself, which is why that is a local array
    // and not a string literal.
    dir_ = ::mkdtemp(pattern);
  }
  ~Animate() override { fs::remove_all(dir_); }

  // The stand-in answers submits with `submit` (in turn) and polls with `polls` (in turn, the
  // last one kept).
  void serve(std::vector<FakeAnswer> submits, std::vector<FakeAnswer> polls) {
    // The lock is shared with answer, which the server may call from another thread while a test
    // sets the next script.
    std::lock_guard hold(lock_);
    submits_ = std::move(submits);
    polls_ = std::move(polls);
  }
  FakeAnswer answer(const FakeRequest& r) {
    std::lock_guard hold(lock_);
    // Any path other than the submit path takes its answer from the poll script.
    auto& list = r.path == "/v1/image_to_video" ? submits_ : polls_;
    if (list.empty()) return FakeAnswer{.status = 404, .body = "{}"};
    FakeAnswer a = list.front();
    // The last answer stays in the list, so a job scripted as RUNNING remains so however often it
    // is polled.
    if (list.size() > 1) list.erase(list.begin());
    return a;
  }

  fs::path dir_;
  std::mutex lock_;
  std::vector<FakeAnswer> submits_, polls_;
  // Declared after the lock and the lists, so it is destroyed before them and its handler can't
  // reach members that are gone. url_ has to follow it because it needs the server's address.
  FakeServer runway_{[this](const FakeRequest& r) { return answer(r); }};
  ScopedEnv no_keychain_{"QM_NO_KEYCHAIN", "1"};
  ScopedEnv url_{"QM_RUNWAY_API_URL", runway_.url().c_str()};
  // Starts each test without a key, so one left in the developer's environment can't be used.
  // Tests that need a key set their own.
  ScopedEnv key_{"RUNWAYML_API_SECRET", nullptr};
  // Polling every 10 ms keeps the tests fast; the 30 seconds only end a test that would otherwise
  // hang.
  an::AnimateOptions quick_{.poll_every = std::chrono::milliseconds(10),
                            .give_up_after = std::chrono::seconds(30)};
};

TEST_F(Animate, AJobIsSubmittedPolledAndItsClipSavedBesideAnOlderOne) {
  // The clip needs an https server, as a plain http link is refused, and the client is told to
  // trust this server's own authority through the CA file setting.
  qm_ai_test::TlsServer files(dir_ / "tls");
  ScopedEnv trust(qm_ai::http::k_ca_file_setting, files.authority().c_str());
  // Makes a real one-second H.264 clip, so the ffmpeg and ffprobe programs must be installed for
  // this test.
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc2=s=160x90:r=24:d=1 -c:v libx264 "
                         "-pix_fmt yuv420p -y '" +
                         (files.served() / "clip.mp4").native() + "'")
                            .c_str()),
            0);
  // The id contains a slash, which the poll paths checked at the end must still show. The second
  // poll answer has no status at all, and polling must carry on past it.
  serve({{.body = R"({"id":"task-9/x"})"}},
        {{.body = R"({"status":"PENDING"})"},
         {.body = R"({"progress":0.5})"},
         {.body = json{{"status", "SUCCEEDED"}, {"output", {files.url("/clip.mp4")}}}.dump()}});
  // The blanks around the key must not reach the authorization header.
  ScopedEnv key("RUNWAYML_API_SECRET", " rw-ANIMATE-KEY-1 ");
  const fs::path destination = dir_ / "out" / "clip.mp4";
  fs::create_directories(destination.parent_path());
  std::ofstream(destination) << "older clip";
  std::vector<std::string> heard;
  auto r = picture_request(AnimateModel::Gen4Turbo);
  r.aspect = "9:16";
  auto saved = an::animate_picture(
      r, destination, [&](const std::string& s) { heard.push_back(s); }, quick_);
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(*saved, dir_ / "out" / "clip 2.mp4");
  // The answer without a status is heard as an empty string, and the final SUCCEEDED isn't passed
  // on.
  EXPECT_EQ(heard, (std::vector<std::string>{"PENDING", ""}));
  FILE* p = ::popen(("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                     saved->native() + "'")
                        .c_str(),
                    "r");
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  ::pclose(p);
  EXPECT_STREQ(line, "h264,160,90\n");
  std::ifstream older(destination);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older clip");

  const auto requests = runway_.requests();
  // One submit and three polls. The download goes to the other server, so it isn't counted here.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/image_to_video");
  EXPECT_EQ(json::parse(requests[0].body), *an::clip_request_body(r, true));
  for (const auto& q : requests) {
    EXPECT_EQ(q.headers.at("authorization"), "Bearer rw-ANIMATE-KEY-1");
    EXPECT_EQ(q.headers.at("x-runway-version"), "2024-11-06");
  }
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].path, "/v1/tasks/task-9/x");
  }
}

// Only a 400 whose text mentions audio leads to a second submit. A 400 about something else and a
// 422 about audio both end the job at once with the server's own text.
TEST_F(Animate, KlingIsAskedAgainWithoutSoundOnlyForARefusalThatNamesIt) {
  ScopedEnv key("RUNWAYML_API_SECRET", "rw-ANIMATE-KEY-2");
  const struct {
    FakeAnswer refusal;
    std::size_t submits;
    std::string text;
  } cases[] = {
      {{.status = 400, .body = R"({"error":"audio is not supported for this input"})"},
       2,
       "Runway couldn't make that clip"},
      {{.status = 400, .body = R"({"error":"bad picture"})"}, 1, "bad picture"},
      {{.status = 422, .body = R"({"error":"audio is not supported"})"},
       1,
       "audio is not supported"},
  };
  for (const auto& c : cases) {
    // The accepted second submit leads to a FAILED poll, so each row ends in an error, and the
    // text shows whether the job got past the refusal.
    serve({c.refusal, {.body = R"({"id":"t1"})"}}, {{.body = R"({"status":"FAILED"})"}});
    // The server keeps the requests of earlier rows, so counting starts from here.
    const auto before = runway_.requests().size();
    auto made =
        an::animate_picture(picture_request(AnimateModel::Kling3Pro), dir_ / "k.mp4", {}, quick_);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().text().find(c.text), std::string::npos) << made.error().text();
    const auto requests = runway_.requests();
    std::size_t submits = 0;
    for (std::size_t i = before; i < requests.size(); ++i)
      if (requests[i].path == "/v1/image_to_video") {
        const json body = json::parse(requests[i].body);
        // The first submit asks for sound and the second must not.
        EXPECT_EQ(body.contains("audio"), submits == 0) << c.text;
        ++submits;
      }
    EXPECT_EQ(submits, c.submits) << c.text;
  }
}

// Each row has one submit answer, one poll answer and the exact text expected. The first row lacks
// both a key and a prompt, so its text shows that the key is checked first.
TEST_F(Animate, FailuresAnswerTheirTexts) {
  const struct {
    const char* key;
    an::AnimateRequest request;
    FakeAnswer submit;
    FakeAnswer poll;
    // Zero seconds still allow one poll: the last row expects two requests before the timeout is
    // reported.
    std::chrono::seconds give_up;
    std::string text;
    // 0 means the request was refused before anything was sent, 1 that the submit's answer ended
    // it, and 2 that one poll followed.
    std::size_t requests;
  } cases[] = {
      {nullptr,
       picture_request(AnimateModel::Wan3, ""),
       {},
       {},
       std::chrono::seconds(30),
       "add your Runway key in Settings › AI & Transcription › Providers",
       0},
      {"rw-3",
       picture_request(AnimateModel::Wan3, ""),
       {},
       {},
       std::chrono::seconds(30),
       "this model needs a prompt: say what happens in the clip",
       0},
      {"rw-3",
       picture_request(AnimateModel::Gen4Turbo),
       {.body = R"({"id":5})"},
       {},
       std::chrono::seconds(30),
       "Runway sent no task id",
       1},
      {"rw-3",
       picture_request(AnimateModel::Gen4Turbo),
       {.body = R"({"id":"a"})"},
       {.body = R"({"status":"FAILED","failure":"picture flagged"})"},
       std::chrono::seconds(30),
       "picture flagged",
       2},
      {"rw-3",
       picture_request(AnimateModel::Gen4Turbo),
       {.body = R"({"id":"a"})"},
       {.body = R"({"status":"CANCELLED"})"},
       std::chrono::seconds(30),
       "Runway couldn't make that clip",
       2},
      {"rw-3",
       picture_request(AnimateModel::Gen4Turbo),
       {.body = R"({"id":"a"})"},
       {.body = R"({"status":"SUCCEEDED","output":[]})"},
       std::chrono::seconds(30),
       "Runway sent no video",
       2},
      {"rw-3",
       picture_request(AnimateModel::Gen4Turbo),
       {.body = R"({"id":"a"})"},
       {.body = R"({"status":"SUCCEEDED","output":["http://127.0.0.1:9/clip.mp4"]})"},
       std::chrono::seconds(30),
       "unexpected download link",
       2},
      {"rw-3",
       picture_request(AnimateModel::Gen4Turbo),
       {.body = R"({"id":"a"})"},
       {.status = 500, .body = R"({"error":"poll broke"})"},
       std::chrono::seconds(30),
       "poll broke (500)",
       2},
      {"rw-3",
       picture_request(AnimateModel::Gen4Turbo),
       {.body = R"({"id":"a"})"},
       {.body = R"({"status":"RUNNING"})"},
       std::chrono::seconds(0),
       "timed out waiting for the clip",
       2},
  };
  for (const auto& c : cases) {
    serve({c.submit}, {c.poll});
    ScopedEnv key("RUNWAYML_API_SECRET", c.key);
    const auto before = runway_.requests().size();
    auto options = quick_;
    options.give_up_after = c.give_up;
    auto made = an::animate_picture(c.request, dir_ / "f.mp4", {}, options);
    ASSERT_FALSE(made) << c.text;
    EXPECT_EQ(made.error().text(), c.text);
    EXPECT_EQ(runway_.requests().size() - before, c.requests) << c.text;
    // A failed job must leave nothing at the destination, not even an empty file.
    EXPECT_FALSE(fs::exists(dir_ / "f.mp4"));
  }
}

}  // namespace
