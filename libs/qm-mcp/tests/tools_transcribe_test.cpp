// transcribe through the tool server: speech made by espeak-ng on the microphone track, its
// sound handed to the engine as a 16 kHz WAV file (checked with ffprobe), the words stored on
// the media entry as one undo step and turned into captions by captions_auto. The on-device
// engine is played by a small helper program; Whisper answers what it is missing.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools_project_copy.hpp"
#include "tools_support.hpp"

namespace tools_transcribe_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

constexpr std::int64_t s = 1'000'000;

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class TranscribeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    speech_ = dir_ / "speech.wav";
    ASSERT_EQ(
        std::system(("espeak-ng -s 150 -w " + speech_.string() + " 'hello there world' 2>/dev/null")
                        .c_str()),
        0);
    // The helper keeps a copy of the sound it was given and its arguments, and answers three
    // words; for a file whose name holds "fail" it fails.
    helper_ = dir_ / "helper.sh";
    std::ofstream(helper_)
        << "#!/bin/sh\n"
        << "case \"$1\" in *" << failing_
        << "*) echo 'error the recogniser gave up' >&2; exit 3;; esac\n"
        << "cp \"$1\" " << (dir_ / "given.wav").string() << "\n"
        << "printf '%s\\n' \"$@\" > " << (dir_ / "args.txt").string() << "\n"
        << "echo 'progress 0.5' >&2\n"
        << "echo '{\"words\": [{\"text\": \"Hello\", \"start\": 0.1, \"end\": 0.4}, "
           "{\"text\": \"there\", \"start\": 0.5, \"end\": 0.8}, {\"text\": \"world.\", "
           "\"start\": 0.9, \"end\": 1.3}], \"language\": \"en\"}'\n";
    chmod(helper_.c_str(), 0755);
    setenv("QM_SPEECH_HELPER", helper_.c_str(), 1);
  }
  void TearDown() override { unsetenv("QM_SPEECH_HELPER"); }

  qm_core::MediaId add_recording(Project& p, std::int64_t start,
                                 TrackKind track = TrackKind::Microphone) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = speech_.string();
    m.duration = Time{2 * s};
    m.has_audio = true;
    p.media.push_back(m);
    Clip c = tools_support::clip_at(start, 2 * s, track);
    c.kind = track == TrackKind::Camera ? qm_core::model::clip::ClipKind::CameraVideo
                                        : qm_core::model::clip::ClipKind::MicrophoneAudio;
    c.media_id = m.id;
    p.timeline.clips.push_back(c);
    return m.id;
  }
  static Project project_of(qm_mcp::ToolHost& host, std::vector<std::string>* labels = nullptr) {
    return tools_support::open_project_copy(host, labels);
  }
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  fs::path speech_, helper_;
  std::string failing_ = "never-fails";
};

TEST_F(TranscribeTool, WordsLandOnTheMediaAndBecomeCaptions) {
  Project p = tools_support::project_with();
  const auto id = add_recording(p, 0);
  add_recording(p, 5 * s, TrackKind::Camera);  // a second clip of another recording
  p.timeline.clips.back().media_id = id;      // ... of the same media: transcribed once
  qm_mcp::MemoryHost host(p);

  const json done = qm_mcp::dispatch::call_tool(host, "transcribe",
                                                {{"engine", "on_device"}, {"language", "en"}});
  ASSERT_FALSE(is_error(done)) << first_text(done);
  // The batch's edit result with what was transcribed.
  const json answer = first_json(done);
  EXPECT_EQ(answer["words"], 3);
  EXPECT_EQ(answer["media"], 1);
  EXPECT_EQ(answer["language"], "en");
  EXPECT_EQ(answer["engine"], "on_device");
  EXPECT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_TRUE(answer.contains("changed_clip_ids")) << answer.dump();

  // The engine was given a 16 kHz mono 16-bit WAV file of the recording's whole sound.
  const json given = json::parse(
      run("ffprobe -v error -show_streams -show_format -of json " + (dir_ / "given.wav").string()));
  const json source =
      json::parse(run("ffprobe -v error -show_format -of json " + speech_.string()));
  EXPECT_EQ(given["streams"][0]["sample_rate"], "16000");
  EXPECT_EQ(given["streams"][0]["channels"], 1);
  EXPECT_EQ(given["streams"][0]["sample_fmt"], "s16");
  // Its trailing silence may be trimmed, never the sound: it lasts to where ffmpeg hears the
  // last sound end.
  const std::string pauses = run("ffmpeg -v info -i " + speech_.string() +
                                 " -af silencedetect=noise=-60dB:d=0.05 -f null - 2>&1");
  const auto last = pauses.rfind("silence_start: ");
  ASSERT_NE(last, std::string::npos) << pauses;
  const double sound_ends = std::stod(pauses.substr(last + 15));
  const double given_length = std::stod(given["format"]["duration"].get<std::string>());
  EXPECT_GE(given_length, sound_ends - 0.01);
  EXPECT_LE(given_length, std::stod(source["format"]["duration"].get<std::string>()) + 0.01);
  EXPECT_EQ(run("cat " + (dir_ / "args.txt").string())
                .substr(run("cat " + (dir_ / "args.txt").string()).find('\n') + 1),
            "en-US\n");
  // The call's own sound folder is gone.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_FALSE(fs::exists(entry.path() / (id.to_string() + ".wav"))) << entry.path();

  std::vector<std::string> labels;
  const Project after = project_of(host, &labels);
  EXPECT_EQ(labels.back(), "Transcribe");
  const auto& transcript = after.media[0].transcript;
  ASSERT_TRUE(transcript);
  EXPECT_EQ(transcript->engine, "on_device");
  ASSERT_EQ(transcript->words.size(), 3u);
  EXPECT_EQ(transcript->words[2].text, "world.");
  EXPECT_EQ(transcript->words[2].start, Time{900'000});

  const json again = qm_mcp::dispatch::call_tool(host, "transcribe", {{"engine", "on_device"}});
  EXPECT_EQ(first_json(again), (json{{"media", 0},
                                     {"note",
                                      "every speech recording already has a transcript; pass "
                                      "media_id to re-transcribe one"}}));

  const json captions = qm_mcp::dispatch::call_tool(host, "captions_auto", json::object());
  ASSERT_FALSE(is_error(captions)) << first_text(captions);
  std::string said;
  for (const auto& c : project_of(host).timeline.clips)
    if (c.track == TrackKind::Captions && c.content)
      if (const auto* t = std::get_if<qm_core::model::clip::TextContent>(&*c.content))
        said += t->text + " ";
  EXPECT_NE(said.find("Hello"), std::string::npos) << said;
  EXPECT_NE(said.find("world"), std::string::npos) << said;
}

TEST_F(TranscribeTool, RefusalsAndAFailureHalfWay) {
  {
    Project p = tools_support::project_with();
    const auto id = add_recording(p, 0);
    qm_mcp::MemoryHost host(p);
    struct Refusal {
      json args;
      std::string text;
    } refusals[] = {
        {{{"engine", "Whisper"}}, "engine must be on_device, whisper, elevenlabs or groq"},
        {{{"engine", "on_device"}, {"media_id", upper(id.to_string())}},
         "no recording with speech on the timeline (or no such media)"},
    };
    for (const auto& r : refusals) {
      const json got = qm_mcp::dispatch::call_tool(host, "transcribe", r.args);
      EXPECT_TRUE(is_error(got)) << r.args.dump();
      EXPECT_EQ(first_text(got), r.text);
    }
    // Whisper says what it is missing.
    const auto empty_models = dir_ / "no-models";
    fs::create_directories(empty_models);
    setenv("QM_MODELS", empty_models.c_str(), 1);
    const json whisper = qm_mcp::dispatch::call_tool(host, "transcribe", json::object());
    ASSERT_TRUE(is_error(whisper));
    EXPECT_TRUE(first_text(whisper).starts_with(
        "Whisper isn't installed: libwhisper.so.1 was not found in "))
        << first_text(whisper);
  }
  {
    qm_mcp::MemoryHost host(tools_support::project_with());
    const json none = qm_mcp::dispatch::call_tool(host, "transcribe", json::object());
    EXPECT_EQ(first_text(none), "no recording with speech on the timeline");
  }
  // The second of two recordings fails: the first one's words are kept as one undo step.
  Project p = tools_support::project_with();
  add_recording(p, 0);
  const auto second = add_recording(p, 3 * s);
  failing_ = second.to_string();
  SetUp();
  qm_mcp::MemoryHost host(p);
  const json failed = qm_mcp::dispatch::call_tool(host, "transcribe", {{"engine", "on_device"}});
  ASSERT_TRUE(is_error(failed));
  EXPECT_EQ(first_text(failed), "on-device transcription failed: the recogniser gave up");
  std::vector<std::string> labels;
  const Project after = project_of(host, &labels);
  EXPECT_EQ(labels.back(), "Transcribe");
  EXPECT_TRUE(after.media[0].transcript);
  EXPECT_FALSE(after.media[1].transcript);
}

}  // namespace tools_transcribe_test
