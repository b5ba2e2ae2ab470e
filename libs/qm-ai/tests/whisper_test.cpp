// Whisper on this computer: the model catalogue and its download (digests decide what is kept),
// the loader against the real library from npm (its records checked, a non-model refused in
// the library's own words), and the whole road through a stand-in library with the same
// functions, on speech made by espeak-ng and timed against ffmpeg's silence detector.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "local_web_server.hpp"
#include "qm/ai/transcribe/whisper.hpp"

namespace whisper_test {

namespace fs = std::filesystem;
namespace tr = qm_ai::transcribe;
using Kind = tr::TranscribeError::Kind;
using qm_ai::test::Server;
using qm_ai::test::sha256_of;

// Every scratch folder goes when the test program ends: a fetched model stand-in is 96 MB.
struct ScratchFolders {
  // Paths in the order scratch() handed them out; a name used twice is listed twice, which does no
  // harm as removing a missing folder is no error.
  std::vector<fs::path> made;
  ~ScratchFolders() {
    // The error-code form is used because an exception leaving a destructor would end the program;
    // a folder that can't be removed is passed over.
    std::error_code ec;
    for (const auto& dir : made) fs::remove_all(dir, ec);
  }
};

// Gives an empty folder under the system's temporary one. The process number keeps two runs at the
// same time apart, but within one run the same name means the same path, and a second call deletes
// what the first put there. The static list is destroyed at normal program exit, which is when the
// folders go.
fs::path scratch(const std::string& name) {
  static ScratchFolders folders;
  auto dir = fs::temp_directory_path() / ("qm-whisper-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  folders.made.push_back(dir);
  return dir;
}

// A folder of models whose runtime folder holds the given library.
fs::path models_with(const std::string& name, const fs::path& library) {
  auto dir = scratch(name);
  fs::create_directories(dir / "linux-runtime");
  fs::create_symlink(library, dir / "linux-runtime" / "libwhisper.so.1");
  // The variable belongs to the whole process and stays set after the test, so a test that needs
  // its own models folder has to set it again.
  setenv("QM_MODELS", dir.c_str(), 1);
  return dir;
}

// Writes mono 16-bit PCM at 16 kHz behind a header of exactly 44 bytes. Numbers are written as
// they lie in memory, which gives a valid file only on a little-endian machine. An empty list
// leaves the header alone, a valid file without sound.
void write_wav(const fs::path& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  // The RIFF size counts everything after its own first eight bytes: 44 - 8 = 36 bytes of header
  // plus the samples. For 1600 samples that is 36 + 3200 = 3236.
  u32(36 + bytes);
  out << "WAVEfmt ";
  // In order: length of the format block, PCM, one channel, samples per second, bytes per second
  // (16000 * 2), bytes per frame, bits per sample. The comma operator runs them left to right, so
  // the fields land in this order.
  u32(16), u16(1), u16(1), u32(16000), u32(32000), u16(2), u16(16);
  out << "data";
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

std::string run(const std::string& command) { return qm_ai::test::command_output(command); }

// Passed in place of the machine's own features, so the engine tests get past the processor check
// on any computer.
const tr::CpuFeatures all_features{true, true, true};

// Makes a catalogue entry for a file written by a test, with the digest of its present content, so
// the file must be complete before the call. Name and digest are static so that they outlast the
// call; the next call rewrites both, so use one entry before making another.
tr::WhisperModelFile own_entry(const fs::path& file) {
  static std::string digest;
  static std::string name;
  digest = sha256_of(file);
  name = file.filename().string();
  return {name, 1000, digest};
}

// English without a quality gets the English-only file, whatever the case or region of the tag;
// any other language, or none, gets the general one. "turbo" wins over the language, but only in
// lower case: "Turbo" is ignored and English decides again.
TEST(WhisperModels, ChoiceOfFile) {
  struct Case {
    std::optional<std::string> language, quality;
    std::string_view file;
  } cases[] = {
      {"en-GB", std::nullopt, "ggml-small.en.bin"},
      {"EN", std::nullopt, "ggml-small.en.bin"},
      {"en", "turbo", "ggml-large-v3-turbo-q5_0.bin"},
      {std::nullopt, std::nullopt, "ggml-small.bin"},
      {"de", std::nullopt, "ggml-small.bin"},
      {"en", "Turbo", "ggml-small.en.bin"},
  };
  for (const auto& c : cases) {
    tr::TranscribeRequest r;
    r.language = c.language;
    r.quality = c.quality;
    EXPECT_EQ(tr::whisper_model_file(tr::whisper_model_choice(r)).file_name, c.file)
        << c.language.value_or("-") << " " << c.quality.value_or("-");
  }
  // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits.
  EXPECT_EQ(tr::whisper_model_file(1).sha256.size(), 64u);
  // With the override gone the built-in address is used; only its last part is checked here.
  unsetenv("QM_WHISPER_MODEL_URL");
  EXPECT_TRUE(tr::whisper_model_url("ggml-small.bin").ends_with("/ggml-small.bin"));
}

// The steps build on each other: the refusals need a folder without the model, the good fetch then
// leaves whole.bin there, and the last two parts reuse that file and damage it.
TEST(WhisperModels, DownloadsAreCheckedAndNeverLeftHalfDone) {
  const auto served = scratch("served");
  // Files of the smallest size a real model can have, and one byte short of it.
  auto sized = [&](const std::string& name, std::uintmax_t size, char fill) {
    // The stream is a temporary and closes at the end of the statement, so the one byte is on disk
    // before the resize, which fills the rest with zeros. That first byte makes the two files
    // differ.
    std::ofstream(served / name) << fill;
    fs::resize_file(served / name, size);
    return served / name;
  };
  const auto whole = sized("whole.bin", tr::k_whisper_smallest_download, 'w');
  // Its own correct digest goes into the table below, so only its size can be the reason for
  // refusing it.
  const auto short_one = sized("short.bin", tr::k_whisper_smallest_download - 1, 's');
  Server server(served);
  setenv("QM_WHISPER_MODEL_URL", ("http://127.0.0.1:" + std::to_string(server.port)).c_str(), 1);
  const auto models = scratch("fetched") / "not" / "there";  // made by the download
  setenv("QM_MODELS", models.c_str(), 1);

  std::vector<std::string> stages;
  std::vector<float> progress;
  tr::TranscribeRequest request;
  request.stage = [&](std::string_view s) { stages.emplace_back(s); };
  const std::string whole_digest = sha256_of(whole);
  const std::string wrong(64, '0');

  struct Refused {
    const char* what;
    tr::WhisperModelFile entry;
  } refused[] = {
      {"wrong digest", {"whole.bin", tr::k_whisper_smallest_download, wrong}},
      {"one byte short", {"short.bin", tr::k_whisper_smallest_download, sha256_of(short_one)}},
      {"not on the server", {"absent.bin", tr::k_whisper_smallest_download, wrong}},
  };
  // Whatever went wrong, the caller gets the same kind and sentence, and neither the model nor its
  // ".part" file stays behind. The empty progress function must be accepted too.
  for (const auto& r : refused) {
    auto got = tr::ensure_whisper_model_file(request, {}, r.entry);
    ASSERT_FALSE(got) << r.what;
    EXPECT_EQ(got.error().kind, Kind::WhisperDownload) << r.what;
    EXPECT_EQ(got.error().text(),
              "couldn't download the Whisper model; check the connection and try again");
    EXPECT_FALSE(fs::exists(models / r.entry.file_name)) << r.what;
    std::string part(r.entry.file_name);
    EXPECT_FALSE(fs::exists(models / (part + ".part"))) << r.what;
  }

  // The same request served the refused attempts, so stages noted then must not count here.
  stages.clear();
  // The listed size is double what the server sends, and the fetch must still succeed: the digest
  // decides, not the listed size.
  const tr::WhisperModelFile right{"whole.bin", 2 * tr::k_whisper_smallest_download, whole_digest};
  auto fetched =
      tr::ensure_whisper_model_file(request, [&](float f) { progress.push_back(f); }, right);
  ASSERT_TRUE(fetched) << fetched.error().text();
  EXPECT_EQ(fetched->path, models / "whole.bin");
  // After a fetch the base is 0.4, the share of the progress bar the download has used; it is 0
  // when the file was already there.
  EXPECT_FLOAT_EQ(fetched->progress_base, 0.4f);
  EXPECT_EQ(stages, std::vector<std::string>{"model"});
  EXPECT_EQ(sha256_of(fetched->path), whole_digest);
  // Reports during the download stop at 0.99 * 0.4 = 0.396, just under the base, so work that goes
  // on from 0.4 never moves the bar back.
  for (float f : progress) EXPECT_LE(f, 0.99f * 0.4f);

  // Present and whole: used at once, nothing reported.
  stages.clear();
  auto again = tr::ensure_whisper_model_file(request, {}, right);
  ASSERT_TRUE(again);
  EXPECT_FLOAT_EQ(again->progress_base, 0.0f);
  EXPECT_TRUE(stages.empty());

  // Changed in the folder: deleted and fetched anew.
  {
    // Opening for both reading and writing keeps the old content. One byte changes and the size
    // stays the same, so only the digest can show the damage; the block closes the file before it
    // is checked.
    std::fstream f(models / "whole.bin", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1000);
    f << 'x';
  }
  auto fresh = tr::ensure_whisper_model_file(request, {}, right);
  ASSERT_TRUE(fresh) << fresh.error().text();
  EXPECT_FLOAT_EQ(fresh->progress_base, 0.4f);
  EXPECT_EQ(sha256_of(models / "whole.bin"), whole_digest);
  // The local server ends with this test, so its address must not reach later ones.
  unsetenv("QM_WHISPER_MODEL_URL");
}

// Both functions feed one counter from 0 to 100 that keeps the higher value. Percentages are
// clamped (140 gives 100, -5 gives 0), and a segment's end is taken as a share of the total.
TEST(WhisperProgress, SharedPercentOnlyRises) {
  std::atomic<int> counter{0};
  tr::percent_progress(counter, 140);
  EXPECT_EQ(counter, 100);
  counter = 0;
  tr::percent_progress(counter, -5);
  EXPECT_EQ(counter, 0);
  // 450 of 1000 is 45 percent, so the 30 that follows is lower and changes nothing.
  tr::segment_progress(counter, 1000, 450);
  tr::percent_progress(counter, 30);
  EXPECT_EQ(counter, 45);
  counter = 30;
  tr::segment_progress(counter, 1000, 200);
  EXPECT_EQ(counter, 30);
  counter = 0;
  struct Seg {
    // The rows share one counter and depend on their order: 250 of 1000 gives 25, 200 would give
    // 20 and is ignored, and 5000 would give 500 and is cut to 100.
    std::int64_t end;
    int after;
  } segs[] = {{250, 25}, {200, 25}, {5000, 100}};
  for (auto s : segs) {
    tr::segment_progress(counter, 1000, s.end);
    EXPECT_EQ(counter, s.after) << s.end;
  }
  counter = 0;
  tr::segment_progress(counter, 1000, -40);
  EXPECT_EQ(counter, 0);
}

TEST(WhisperSegments, WordsFromSegments) {
  using S = tr::WhisperSegment;
  // A bracket stays open across segments. In "[foo", "bar", "baz]" all three are dropped and
  // reading resumes at "kept"; one that never closes drops everything after it. Blank segments
  // give no word, and the rest lose their outer spaces.
  struct Case {
    const char* what;
    std::vector<S> segments;
    std::vector<std::string> texts;
  } cases[] = {
      {"brackets on their own",
       {{" [Music]", 0, 1}, {" (laughs)", 1, 2}, {" Hello", 2, 3}},
       {"Hello"}},
      {"a bracket closed later",
       {{" [foo", 0, 1}, {" bar", 1, 2}, {" baz]", 2, 3}, {" kept", 3, 4}},
       {"kept"}},
      {"never closed", {{" one", 0, 1}, {" (two", 1, 2}, {" three", 2, 3}}, {"one"}},
      {"empty and blank", {{"", 0, 1}, {"   ", 1, 2}, {" x ", 2, 3}}, {"x"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& w : tr::whisper_segment_words(c.segments)) got.push_back(w.text);
    EXPECT_EQ(got, c.texts) << c.what;
  }
  // Odd times are mended rather than refused: an end before its start is raised to the start (1.2
  // becomes 1.5), and a negative or not-a-number start becomes 0.
  auto timed = tr::whisper_segment_words(
      {{"a", 1.5, 1.2}, {"b", -2.0, 0.0000005}, {"c", std::nan(""), 2.25}});
  ASSERT_EQ(timed.size(), 3u);
  EXPECT_EQ(timed[0].start.us, 1'500'000);
  EXPECT_EQ(timed[0].end.us, 1'500'000);
  EXPECT_EQ(timed[1].start.us, 0);
  EXPECT_EQ(timed[1].end.us, 1);  // half a microsecond rounds away from zero
  EXPECT_EQ(timed[2].start.us, 0);
  EXPECT_EQ(timed[2].end.us, 2'250'000);
  EXPECT_FALSE(timed[2].filler);
}

TEST(WhisperSamples, HeaderScaleAndDetectionSpan) {
  // Exactly the length of the header, so no samples are left. The filler letters show that the
  // header is skipped by length and not read.
  std::string bytes(44, 'h');
  EXPECT_TRUE(tr::wav_samples(bytes).empty());
  // The length is given because the text begins with a zero byte, where a plain C string would
  // end.
  bytes += std::string("\x00\x80\xff\x7f\x01", 5);  // -32768, 32767, and an odd last byte
  auto s = tr::wav_samples(bytes);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_FLOAT_EQ(s[0], -1.0f);
  // Samples are divided by 32768, so the lowest reaches -1 exactly while the highest stays just
  // below 1.
  EXPECT_FLOAT_EQ(s[1], 32767.0f / 32768.0f);
  // This form has no header: bytes 00 40 are 0x4000, and 16384 / 32768 = 0.5.
  const auto pcm = tr::samples_from_pcm16(std::string("\x00\x40\xff\x7f", 4));
  EXPECT_EQ(pcm, (std::vector<float>{0.5f, 0.999969482421875f}));
  EXPECT_TRUE(tr::samples_from_pcm16("").empty());

  // Twelve seconds of faint sound and two loud ones: the span must start at sample 192000, where
  // the loud part begins. Sound that is faint throughout gives 0, the beginning.
  std::vector<float> quiet_then_loud(16000 * 14, 0.005f);
  for (std::size_t i = 16000 * 12; i < quiet_then_loud.size(); ++i)
    quiet_then_loud[i] = (i % 2 ? 0.2f : -0.2f);
  EXPECT_EQ(tr::speech_span_start(quiet_then_loud), 16000u * 12);
  EXPECT_EQ(tr::speech_span_start(std::vector<float>(32000, 0.001f)), 0u);
}

TEST(WhisperEngine, ProcessorFeaturesAreCheckedFirst) {
  setenv("QM_MODELS", scratch("no-cpu").c_str(), 1);
  // Each row lacks a different feature. The folder has no library and the audio doesn't exist, so
  // getting this error and no stage shows that the processor is checked before either is touched.
  for (auto cpu : {tr::CpuFeatures{true, true, false}, tr::CpuFeatures{false, true, true},
                   tr::CpuFeatures{true, false, true}}) {
    std::vector<std::string> stages;
    tr::TranscribeRequest r;
    r.audio = "/nonexistent.wav";
    r.stage = [&](std::string_view s) { stages.emplace_back(s); };
    auto got = tr::transcribe_whisper(r, {}, cpu);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::WhisperUnsupportedCpu);
    EXPECT_TRUE(stages.empty());
  }
}

TEST(WhisperEngine, AMissingLibrarySaysWhereItLooked) {
  const auto dir = scratch("no-library");
  setenv("QM_MODELS", dir.c_str(), 1);
  tr::TranscribeRequest r;
  r.audio = "/nonexistent.wav";
  auto got = tr::transcribe_whisper(r, {}, all_features);
  ASSERT_FALSE(got);
  // A search from the end limited to position 0 tests whether the text starts with these words;
  // the places searched come after them.
  EXPECT_EQ(
      got.error().text().rfind("Whisper isn't installed: libwhisper.so.1 was not found in ", 0), 0u)
      << got.error().text();
  EXPECT_NE(got.error().text().find((dir / "linux-runtime").string()), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "ggml-small.bin.part"));  // no model fetched for a missing library
}

TEST(WhisperEngine, TheRealLibraryLoadsAndRefusesANonModel) {
  const auto dir =
      models_with("real", fs::path(QM_AI_TEST_MODELS) / "linux-runtime" / "libwhisper.so.1");
  auto version = tr::whisper_library_version();  // its records matched ours, or it is refused
  ASSERT_TRUE(version) << version.error().text();
  EXPECT_TRUE(std::regex_match(*version, std::regex(R"(\d+\.\d+\.\d+.*)"))) << *version;

  std::ofstream(dir / "not-a-model.bin") << std::string(4096, 'z');
  write_wav(dir / "a.wav", std::vector<std::int16_t>(1600, 0));
  tr::TranscribeRequest r;
  r.audio = dir / "a.wav";
  r.language = "en";
  auto got = tr::transcribe_whisper_using(r, {}, all_features, own_entry(dir / "not-a-model.bin"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::WhisperLoadModel);
  // The library's own words follow ours.
  EXPECT_GT(got.error().text().size(), std::string("Whisper couldn't load its model: ").size() + 3)
      << got.error().text();
}

// No speech model can be had here, so the real library decodes one made for the test: the
// smallest published layer count with a narrow state and every weight zero. It says nothing
// useful, but the whole road runs through the real library: our records go to it by value, its
// callbacks come back, and its segments are read.
TEST(WhisperEngine, TheRealLibraryDecodesAModelMadeForTheTest) {
  const auto dir =
      models_with("zero", fs::path(QM_AI_TEST_MODELS) / "linux-runtime" / "libwhisper.so.1");
  ASSERT_EQ(std::system(("python3 " QM_TEST_SOURCE_DIR "/make-zero-whisper-model.py " +
                         (dir / "zero.bin").string())
                            .c_str()),
            0);
  std::vector<std::int16_t> tone(16000 * 2);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<std::int16_t>(6000 * std::sin(i * 0.05));
  write_wav(dir / "tone.wav", tone);
  // The first round names the language and the second leaves it open, so the library's detection
  // runs as well.
  for (const std::optional<std::string>& language :
       {std::optional<std::string>("en"), std::optional<std::string>()}) {
    std::vector<std::string> stages;
    std::vector<float> progress;
    tr::TranscribeRequest r;
    r.audio = dir / "tone.wav";
    r.language = language;
    r.stage = [&](std::string_view s) { stages.emplace_back(s); };
    auto got = tr::transcribe_whisper_using(
        r, [&](float f) { progress.push_back(f); }, all_features, own_entry(dir / "zero.bin"));
    ASSERT_TRUE(got) << got.error().text();
    // There is no "model" stage because nothing had to be fetched.
    EXPECT_EQ(stages, (std::vector<std::string>{"load", "transcribe"}));
    ASSERT_TRUE(got->language);
    if (language)
      EXPECT_EQ(got->language, "en");
    else
      EXPECT_FALSE(got->language->empty());  // the library's short name of what it detected
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // With zero weights the words can't be foreseen, so only the order of their times is checked.
    for (const auto& w : got->words) EXPECT_LE(w.start, w.end);
  }
}

struct StandIn : ::testing::Test {
  fs::path dir;
  void SetUp() override { dir = models_with("stand-in", QM_WHISPER_STAND_IN); }
  // Each call overwrites the same file and the digest kept by own_entry, so an entry holds only
  // until the next call.
  tr::WhisperModelFile model(const std::string& body) {
    std::ofstream(dir / "stand-in.bin") << "whisper stand-in\n" << body;
    return own_entry(dir / "stand-in.bin");
  }
};

TEST_F(StandIn, SpeechFromEspeakIsTimedWhereItIsHeard) {
  // Three words with long gaps, resampled to the engine's form by ffmpeg.
  const auto speech = dir / "speech.wav";
  run("espeak-ng -g 60 -s 150 -w " + (dir / "raw.wav").string() + " 'one two three' 2>/dev/null");
  run("ffmpeg -v error -y -i " + (dir / "raw.wav").string() + " -ar 16000 -ac 1 -f s16le " +
      (dir / "speech.pcm").string());
  // The raw output has no header and two bytes per sample, so half the file size is the number of
  // samples.
  std::vector<std::int16_t> pcm(fs::file_size(dir / "speech.pcm") / 2);
  std::ifstream(dir / "speech.pcm", std::ios::binary)
      .read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  ASSERT_GT(pcm.size(), 16000u);
  write_wav(speech, pcm);
  // Where ffmpeg hears each pause begin (a word's end) and end again (the next word's start).
  const auto detected = run("ffmpeg -v info -i " + speech.string() +
                            " -af silencedetect=noise=-34dB:d=0.15 -f null - 2>&1");
  // Speech begins with the file, so the first word has no pause before it and its start is put in
  // by hand.
  std::vector<double> starts{0.0}, ends;
  std::regex edge(R"(silence_(start|end): ([0-9.]+))");
  // The names cross over: a silence's start is a word's end, and a silence's end is the next
  // word's start.
  for (auto it = std::sregex_iterator(detected.begin(), detected.end(), edge);
       it != std::sregex_iterator(); ++it)
    ((*it)[1] == "start" ? ends : starts).push_back(std::stod((*it)[2]));
  // Two pauses between the words and one after the last; any other number would pair words with
  // the wrong edges.
  ASSERT_EQ(ends.size(), 3u) << detected;
  starts.resize(3);  // the last pause ends with the file

  std::vector<std::string> stages;
  std::vector<float> progress;
  tr::TranscribeRequest r;
  r.audio = speech;
  r.stage = [&](std::string_view s) { stages.emplace_back(s); };
  // The request names no language, so the script's "language de" line supplies the detected one.
  auto got = tr::transcribe_whisper_using(
      r, [&](float f) { progress.push_back(f); }, all_features,
      model("language de\none\ntwo\nthree\n"));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->language, "de");  // detected, as the library says
  EXPECT_EQ(stages, (std::vector<std::string>{"load", "transcribe"}));
  ASSERT_EQ(got->words.size(), 3u);
  EXPECT_EQ(got->words[0].text, "one");
  EXPECT_EQ(got->words[2].text, "three");
  // Each word ends where ffmpeg hears the pause begin; it starts where the pause before it ends
  // (ffmpeg counts a soft onset such as "th" as sound a little sooner).
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(got->words[i].end.secs(), ends[i], 0.02) << i;
    EXPECT_NEAR(got->words[i].start.secs(), starts[i], 0.1) << i;
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.front(), 0.0f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(StandIn, TwoWindowsLanguagesAndFailures) {
  // 300.5 s: a beep at 1 s and one 0.2 s into the second window.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(300.5 * 16000), 0);
  // Writes 3200 samples, 0.2 s of sound, without checking the length, so a beep must begin by
  // 300.3 s to fit.
  auto beep = [&](double at) {
    for (std::size_t i = 0; i < 3200; ++i)
      samples[static_cast<std::size_t>(at * 16000) + i] =
          static_cast<std::int16_t>(8000 * std::sin(i * 0.3));
  };
  beep(1.0);
  beep(300.2);
  write_wav(dir / "long.wav", samples);
  tr::TranscribeRequest r;
  r.audio = dir / "long.wav";
  // The library knows Javanese by the older code "jw", so "jv" has to be translated before it is
  // passed on.
  r.language = "jv";
  auto got = tr::transcribe_whisper_using(r, {}, all_features, model("alpha\nbeta\n"));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->language, "jw");
  ASSERT_EQ(got->words.size(), 2u);
  EXPECT_NEAR(got->words[0].start.secs(), 1.0, 0.011);
  // Times must count from the start of the file: one left relative to the second window would read
  // 0.2.
  EXPECT_NEAR(got->words[1].start.secs(), 300.2, 0.011);
  EXPECT_NEAR(got->words[1].end.secs(), 300.4, 0.011);

  // No samples, a language given: no words, the language, and progress straight to the end.
  write_wav(dir / "empty.wav", {});
  std::vector<float> progress;
  r.audio = dir / "empty.wav";
  // The region is dropped, so "pt-BR" comes back as "pt".
  r.language = "pt-BR";
  auto empty = tr::transcribe_whisper_using(
      r, [&](float f) { progress.push_back(f); }, all_features, model(""));
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(empty->language, "pt");
  EXPECT_TRUE(empty->words.empty());
  EXPECT_EQ(progress, std::vector<float>{1.0f});

  // Each row pairs a script or a missing audio file with the exact sentence the person should see,
  // including the library's or the system's own reason where there is one.
  struct Failure {
    const char* what;
    std::string body;
    std::optional<std::string> language;
    fs::path audio;
    std::string text;
  } failures[] = {
      {"decode fails", "fail out of memory\n", "en", dir / "long.wav",
       "Whisper failed: out of memory"},
      {"decode throws", "throw\n", "en", dir / "long.wav", "Whisper stopped unexpectedly"},
      {"language unknown", "language xx\n", std::nullopt, dir / "long.wav",
       "Whisper couldn't tell the language (unknown language); pick one"},
      {"audio missing", "", "en", dir / "absent.wav",
       "couldn't read the audio: No such file or directory"},
  };
  for (const auto& f : failures) {
    tr::TranscribeRequest q;
    q.audio = f.audio;
    q.language = f.language;
    std::vector<float> seen;
    auto failed = tr::transcribe_whisper_using(
        q, [&](float p) { seen.push_back(p); }, all_features, model(f.body));
    ASSERT_FALSE(failed) << f.what;
    EXPECT_EQ(failed.error().text(), f.text) << f.what;
    // A progress of 1 means finished, so a failed run must never report it.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), 1.0f), seen.end()) << f.what;
  }

  std::ofstream(dir / "broken.bin") << "not the stand-in\n";
  r.audio = dir / "long.wav";
  auto refused = tr::transcribe_whisper_using(r, {}, all_features, own_entry(dir / "broken.bin"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "Whisper couldn't load its model: invalid model data (bad magic)");
}

}  // namespace whisper_test
