// The transcription front door: engine names, the speech helper's exchange (played by small
// shell programs), phrase grouping of unspaced scripts, and the message keys of the engines'
// sentences.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qm/ai/transcribe/engine.hpp"
#include "qm/ai/transcribe/phrases.hpp"

namespace {

namespace fs = std::filesystem;
namespace tr = qm_ai::transcribe;
using Kind = tr::TranscribeError::Kind;
using qm_core::Time;
using qm_core::model::media::Word;

// Writes an executable shell script that plays the speech helper and returns its path. A second
// script of the same name replaces the first, which the table of runs below uses: its cases all
// share "run", so each must finish before the next is written.
fs::path helper_script(const std::string& name, const std::string& body) {
  auto dir = fs::temp_directory_path() / ("qm-helper-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body;
  // The helper is started as a program of its own, so the file needs the execute permission.
  chmod(path.c_str(), 0755);
  return path;
}

Word word(std::string text, std::int64_t start, std::int64_t end) {
  return Word{std::move(text), Time::from_us(start), Time::from_us(end), false};
}

TEST(TranscribeEngines, NamesAreExact) {
  EXPECT_EQ(tr::engine_named("whisper"), tr::TranscribeEngine::Whisper);
  EXPECT_EQ(tr::engine_named("on_device"), tr::TranscribeEngine::OnDevice);
  // Names aren't trimmed or folded: a capital, a hyphen for the underscore or a space at the end
  // makes them unknown.
  for (auto bad : {"Whisper", "on-device", "", "groq "}) EXPECT_FALSE(tr::engine_named(bad)) << bad;
  // Going from engine to name and back keeps the two mappings in step; a name changed on one side
  // alone fails here.
  for (auto e : {tr::TranscribeEngine::OnDevice, tr::TranscribeEngine::ElevenLabs,
                 tr::TranscribeEngine::Groq, tr::TranscribeEngine::Whisper})
    EXPECT_EQ(tr::engine_named(tr::engine_name(e)), e);
  // The part before the first hyphen or underscore is taken in lower case, and fil becomes tl.
  // That holds for the whole part only, so filipino stays, and a code that starts with its
  // separator gives an empty text.
  struct Case {
    const char* code;
    const char* primary;
  } cases[] = {{"en-US", "en"},          {"PT_br", "pt"},      {"FIL", "tl"}, {"fil-PH", "tl"},
               {"filipino", "filipino"}, {"zh-Hant-TW", "zh"}, {"-x", ""},    {"en", "en"}};
  for (auto c : cases) EXPECT_EQ(tr::primary_language(c.code), c.primary) << c.code;
}

TEST(TranscribeEngines, HelperPlace) {
  // The variable's path is returned as it stands, without a look at whether the file exists; that
  // comes up when the helper is run. Removing the variable then lets the search go on to its next
  // place.
  setenv("QM_SPEECH_HELPER", "/no/such/helper", 1);
  EXPECT_EQ(tr::speech_helper_path(), fs::path("/no/such/helper"));
  unsetenv("QM_SPEECH_HELPER");
  EXPECT_FALSE(tr::speech_helper_path());  // nothing beside the test program
}

TEST(SpeechHelper, ArgumentsProgressAndFailures) {
  const auto args_file = fs::temp_directory_path() / ("qm-helper-args-" + std::to_string(getpid()));
  // This helper writes its arguments to a file, one per line, and then answers with no words. Each
  // run overwrites the file, so a case sees only its own arguments.
  const auto echo_args =
      helper_script("args", "printf '%s\\n' \"$@\" > " + args_file.string() +
                                "\necho '{\"words\": [], \"language\": null}'\n");
  // A bare pt gets the region BR, while tl and fil both become fil-PH. A code with a region, and
  // EN, go through unchanged, and without a language the helper gets no second argument at all.
  struct Locale {
    std::optional<std::string> language;
    std::vector<std::string> args;
  } locales[] = {{"pt", {"a.wav", "pt-BR"}},   {"pt-PT", {"a.wav", "pt-PT"}},
                 {"EN", {"a.wav", "EN"}},      {"tl", {"a.wav", "fil-PH"}},
                 {"fil", {"a.wav", "fil-PH"}}, {std::nullopt, {"a.wav"}}};
  for (const auto& l : locales) {
    tr::TranscribeRequest r{"a.wav", l.language, echo_args, {}, {}};
    // The empty callback is allowed: a caller that doesn't want progress passes nothing.
    auto got = tr::run_speech_helper(r, {});
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_TRUE(got->words.empty());
    EXPECT_FALSE(got->language);
    std::ifstream in(args_file);
    std::vector<std::string> seen;
    for (std::string line; std::getline(in, line);) seen.push_back(line);
    EXPECT_EQ(seen, l.args) << l.language.value_or("-");
  }

  // The texts sent to >&2 are the helper's progress and error lines; standard output holds only
  // the reply. An expected error is compared as a beginning, so "unexpected reply: " accepts any
  // detail after it, whereas joined words must match in full.
  struct Run {
    const char* what;
    std::string body;
    std::vector<float> progress;
    std::string result;  // an error's text, or the words joined by "|"
  } runs[] = {
      {"progress lines",
       "echo 'progress 0.5' >&2; echo 'progress   0.5  ' >&2; echo 'progress: 0.5' >&2; echo "
       "'Progress 0.5' >&2\n"
       "echo 'progress abc' >&2; printf 'progress 1.7\\r\\n' >&2\n"
       "echo '{\"words\": [{\"text\": \"  hello \", \"start\": 1.5, \"end\": 1.2}, {\"text\": \"  "
       "\", \"start\": 2, "
       "\"end\": 3}], \"language\": \"en\", \"extra\": 1}'\n",
       {0.5f, 0.5f, 1.7f},
       "hello"},
      {"two errors then exit 1",
       "echo 'error first' >&2; echo 'error second' >&2; exit 1\n",
       {},
       "on-device transcription failed: second"},
      {"an error then success",
       "echo 'error passing' >&2; echo '[[[\"hi\", 0, 1]], \"fr\"]'\n",
       {},
       "hi"},
      {"no error line",
       "echo 'error' >&2; echo 'errors found' >&2; exit 1\n",
       {},
       "on-device transcription failed"},
      {"killed", "kill -9 $$\n", {}, "on-device transcription failed"},
      {"words missing",
       "echo '{\"language\": \"en\"}'\n",
       {},
       "unexpected reply: missing field `words`"},
      {"two documents", "echo '{\"words\": []} {}'\n", {}, "unexpected reply: "},
      {"a key twice",
       "echo '{\"words\": [], \"words\": []}'\n",
       {},
       "unexpected reply: a key is given twice"},
      {"a word of the wrong kind",
       "echo '{\"words\": [7]}'\n",
       {},
       "unexpected reply: invalid type: number, expected struct ReplyWord"},
  };
  // Of the six progress lines three count: the exact word, then spaces, then a number, with
  // trailing spaces or a carriage return allowed, and 1.7 isn't cut to 1. The last error line
  // gives the message, but only if the helper fails; a bare "error" and "errors found" are no
  // error lines. Words are trimmed, and one that is only spaces is dropped.
  for (const auto& run : runs) {
    std::vector<float> progress;
    tr::TranscribeRequest r{"a.wav", std::nullopt, helper_script("run", run.body), {}, {}};
    auto got = tr::run_speech_helper(r, [&](float f) { progress.push_back(f); });
    EXPECT_EQ(progress, run.progress) << run.what;
    if (got) {
      std::string joined;
      for (const auto& w : got->words) joined += (joined.empty() ? "" : "|") + w.text;
      EXPECT_EQ(joined, run.result) << run.what;
    } else {
      EXPECT_TRUE(got.error().text().starts_with(run.result))
          << run.what << ": " << got.error().text();
    }
  }
  // The word ends before it starts. Its end is raised to its start, so both come to 1 500 000
  // microseconds, and the word is kept with no length.
  tr::TranscribeRequest timed{"a.wav",
                              std::nullopt,
                              helper_script("t",
                                            "echo '{\"words\": [{\"text\": \"hello\", "
                                            "\"start\": 1.5, \"end\": 1.2}]}'\n"),
                              {},
                              {}};
  auto words = tr::run_speech_helper(timed, {});
  ASSERT_TRUE(words);
  EXPECT_EQ(words->words, std::vector<Word>{word("hello", 1'500'000, 1'500'000)});

  // No path and a path with nothing there give the same kind of error, so a caller can tell a
  // missing helper from one that ran and failed.
  for (const fs::path& helper : {fs::path{}, fs::path("/no/such/helper")}) {
    tr::TranscribeRequest r{"a.wav", std::nullopt, helper, {}, {}};
    auto got = tr::run_speech_helper(r, {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::NoHelper);
  }
}

TEST(SpeechHelper, ALongReplyIsReadWhileTheHelperStillWrites) {
  // 20 000 words on standard output (far past a pipe's capacity), with progress written after it.
  const auto helper = helper_script(
      "long",
      "awk 'BEGIN { printf \"{\\\"words\\\": [\"; for (i = 0; i < 20000; i++) "
      "printf \"{\\\"text\\\": \\\"w%d\\\", \\\"start\\\": %d, \\\"end\\\": %d},\", i, i, i; "
      "printf \"{\\\"text\\\": \\\"last\\\", \\\"start\\\": 20000, \\\"end\\\": 20001}], "
      "\\\"language\\\": \\\"en\\\"}\" }'\n"
      "echo 'progress 1' >&2\n");
  int reports = 0;
  tr::TranscribeRequest r{"a.wav", std::nullopt, helper, {}, {}};
  // If the caller waited for the helper to end before reading, the helper would block on the full
  // pipe and neither would go on. This also goes through the general entry, which adds the
  // engine's name to the result.
  auto got =
      tr::transcribe_with_engine(tr::TranscribeEngine::OnDevice, r, [&](float) { ++reports; });
  ASSERT_TRUE(got) << got.error().text();
  // The loop writes w0 to w19999, and the closing "last" makes 20001.
  EXPECT_EQ(got->words.size(), 20001u);
  EXPECT_EQ(got->words.back().text, "last");
  EXPECT_EQ(got->engine, "on_device");
  EXPECT_EQ(got->language, "en");
  EXPECT_EQ(reports, 1);
}

// Cuts take their times from the word's length in characters, spread evenly. The Chinese word has
// 21 characters over 2 200 000 microseconds, so the cut after ten falls at 1 000 000 + 10 x 2 200
// 000 / 21 = 2 047 619. The Japanese one has 24 over 2 400 000 and is cut after its 14th, the
// comma, at 1 400 000.
TEST(Phrases, UnspacedScriptsComeToPhraseSize) {
  struct Case {
    const char* what;
    std::vector<Word> in, out;
  } cases[] = {
      {"English unchanged",
       {word("hello", 0, 10), word(".", 10, 20), word("world", 30, 40)},
       {word("hello", 0, 10), word(".", 10, 20), word("world", 30, 40)}},
      {"Japanese cut after the comma",
       {word("今日はとても良い天気ですね、散歩に行きましょう。", 0, 2'400'000)},
       {word("今日はとても良い天気ですね、", 0, 1'400'000),
        word("散歩に行きましょう。", 1'400'000, 2'400'000)}},
      {"Chinese in tens",
       {word("我们今天讨论的是人工智能在视频编辑中的应用", 1'000'000, 3'200'000)},
       {word("我们今天讨论的是人工", 1'000'000, 2'047'619),
        word("智能在视频编辑中的应", 2'047'619, 3'095'238), word("用", 3'095'238, 3'200'000)}},
      {"short neighbours joined up to a phrase end",
       {word("你", 0, 200'000), word("好", 250'000, 400'000), word("。", 450'000, 500'000),
        word("世", 900'000, 1'000'000)},
       {word("你好。", 0, 500'000), word("世", 900'000, 1'000'000)}},
      {"a leading hesitation split off",
       {word("えーと今日は", 0, 1'200'000)},
       {word("えーと", 0, 600'000), word("今日は", 600'000, 1'200'000)}},
      {"a hesitation alone stays", {word("えーと、", 0, 100)}, {word("えーと、", 0, 100)}},
      {"no cut inside Latin letters",
       {word("iPhone15を買いました", 0, 1300)},
       {word("iPhone15を買いました", 0, 1300)}},
      {"an ideographic space joins only as punctuation",
       {word("你好", 0, 100), word("\u3000", 150, 200)},
       {word("你好\u3000", 0, 200)}},
      {"a word that ends before it starts",
       {word("我们今天讨论的是人工智能在", 500, 400)},
       {word("我们今天讨论的是人工", 500, 500), word("智能在", 500, 500)}},
  };
  // Joined words run from the first start to the last end, gaps included: three pieces at 0, 250
  // 000 and 450 000 become one phrase from 0 to 500 000, and the full stop keeps the next word
  // out. In the last case the end lies before the start, so both pieces get the start, 500, for
  // all their times.
  for (const auto& c : cases) EXPECT_EQ(tr::phrases::group_phrases(c.in), c.out) << c.what;

  std::string thai;
  // This letter takes three bytes in UTF-8, which is why the lengths below are divided by 3. The
  // 50 letters come out as 18, 18 and the remaining 14, a longer piece than the ten of the Chinese
  // case.
  for (int i = 0; i < 50; ++i) thai += "ก";
  auto pieces = tr::phrases::group_phrases({word(thai, 0, 5000)});
  std::vector<std::size_t> lengths;
  for (const auto& p : pieces) lengths.push_back(p.text.size() / 3);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{18, 18, 14}));

  // General punctuation alone doesn't make a text unspaced, but the middle dot of Japanese does.
  // An ideographic space between characters counts as spacing, so that text is left out.
  EXPECT_FALSE(tr::phrases::is_unspaced_text("…!"));
  EXPECT_TRUE(tr::phrases::is_unspaced_text("・"));
  EXPECT_FALSE(tr::phrases::is_unspaced_text("你\u3000好"));
}

TEST(TranscribeErrors, MessageKeysOfTheSentences) {
  using P = std::vector<std::pair<std::string_view, std::string>>;
  // A sentence is matched by its fixed parts, capitals included, and what stands between or after
  // them becomes the "error" value, even when it is empty. With the colon, "on-device
  // transcription failed" therefore gives a key with an empty value; without it, the Simple key
  // with none.
  struct Case {
    std::string text;
    std::optional<tr::ErrorKey> key;
  } cases[] = {
      {"Whisper couldn't tell the language (xx); pick one",
       tr::ErrorKey{"transcribe.whisperDetectLanguage", P{{"error", "xx"}}}},
      {"Whisper couldn't tell the language (); pick one",
       tr::ErrorKey{"transcribe.whisperDetectLanguage", P{{"error", ""}}}},
      {"Whisper couldn't tell the language (pick", std::nullopt},
      {"on-device transcription failed", tr::ErrorKey{"transcribe.onDeviceFailedSimple", {}}},
      {"on-device transcription failed: ",
       tr::ErrorKey{"transcribe.onDeviceFailed", P{{"error", ""}}}},
      {"couldn't read the audio: permission denied",
       tr::ErrorKey{"transcribe.readAudio", P{{"error", "permission denied"}}}},
      {"Couldn't read the audio: permission denied", std::nullopt},
      {tr::TranscribeError{Kind::WhisperDownload, {}}.text(),
       tr::ErrorKey{"transcribe.whisperDownload", {}}},
      {tr::TranscribeError{Kind::NoKey, {}}.text(), tr::ErrorKey{"transcribe.noKey", {}}},
      {"transcription request failed", tr::ErrorKey{"transcribe.requestFailedSimple", {}}},
      {"Whisper failed: boom", tr::ErrorKey{"transcribe.whisperFailed", P{{"error", "boom"}}}},
  };
  // Two of the texts come from TranscribeError itself, so rewording those sentences without
  // changing the key table fails here.
  for (const auto& c : cases) EXPECT_EQ(tr::transcribe_error_key(c.text), c.key) << c.text;
  // The fixed beginning has 36 characters and the fixed end 11, so 47 is the shortest text that
  // can hold both without overlap. Anything shorter, like the one broken off after "(pick", can't
  // match.
  EXPECT_EQ(std::string("Whisper couldn't tell the language (); pick one").size(), 47u);
}

}  // namespace
