// Screen recordings through the portal and PipeWire of a private session, checked with ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "qm/capture/capture.hpp"
#include "qm/capture/recorder.hpp"
#include "rig/media_check.hpp"
#include "rig/private_session.hpp"

namespace qm_capture {
namespace {

namespace fs = std::filesystem;
using testing::PictureSource;
using testing::PrivateSession;

std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Index of the producer's picture that `picture` shows best, and how well; near `around` when
// given (pictures follow one another), else among all.
std::pair<std::size_t, double> best_match(std::span<const std::uint8_t> picture,
                                          std::span<const std::uint8_t> produced,
                                          std::size_t picture_bytes,
                                          std::optional<std::size_t> around = std::nullopt) {
  std::pair<std::size_t, double> best{0, -1};
  const std::size_t count = produced.size() / picture_bytes;
  std::vector<std::size_t> candidates;
  if (around) {
    for (std::size_t d = 0; d <= 6; ++d) candidates.push_back((*around + count - 2 + d) % count);
  } else {
    for (std::size_t k = 0; k < count; ++k) candidates.push_back(k);
  }
  for (const std::size_t k : candidates) {
    const double p = testing::psnr(picture, produced.subspan(k * picture_bytes, picture_bytes));
    if (p > best.second) best = {k, p};
  }
  return best;
}

// The zero crossings of a tone give its frequency.
double tone_frequency(std::span<const float> s, double rate) {
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return static_cast<double>(crossings) / 2.0 / (static_cast<double>(s.size()) / rate);
}

nlohmann::json read_json(const fs::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(ScreenRecording, RecordsTheProducersPicturesTheMicrophoneToneAndTheClicksOnTheirFrames) {
  const PictureSource source{320, 180, 30, 150};
  std::string why;
  auto session = PrivateSession::start(source, why);
  ASSERT_TRUE(session) << why;
  const fs::path tone = session->dir() / "tone.wav";
  ASSERT_TRUE(PrivateSession::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=1000:sample_rate=48000:duration=30", "-af",
                                   "volume=0.5", "-ac", "2", tone.string()}));
  ASSERT_TRUE(session->play_into_microphone(tone));

  const auto mics = microphones();
  const auto mic = std::find_if(mics.begin(), mics.end(),
                                [](const AudioInput& a) { return a.id == "qm-test-mic"; });
  ASSERT_NE(mic, mics.end()) << "the virtual microphone is listed";
  EXPECT_EQ(mic->name, "Test microphone");

  RecordOptions options;
  options.source = "display:portal";
  options.system_audio = false;
  options.microphone = true;
  options.microphone_device = "qm-test-mic";
  const fs::path media = session->dir() / "media";
  std::vector<float> levels;
  std::mutex level_mutex;
  // Nothing can be recorded before the recorder starts: the bound of the file's length.
  const std::int64_t start_ns = monotonic_ns();
  auto recorder = Recorder::start(options, media, "screen", [&](float level) {
    std::lock_guard lock(level_mutex);
    levels.push_back(level);
  });
  ASSERT_TRUE(recorder) << to_text(recorder.error());
  while ((*recorder)->recorded_us() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::int64_t first_picture_ns = monotonic_ns();
  // Clicks at about 1.5 s and 3.5 s; the time of each is kept to find the producer's picture.
  std::vector<std::int64_t> click_ns;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  click_ns.push_back(monotonic_ns());
  (*recorder)->clicked(40, 30, Button::left);
  (*recorder)->key_pressed(/*KEY_S*/ 31, Held{});                 // typed text: not logged
  (*recorder)->key_pressed(/*KEY_S*/ 31, Held{.ctrl = true});     // a shortcut: logged
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  click_ns.push_back(monotonic_ns());
  (*recorder)->clicked(200, 100, Button::right);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double recorded_s = static_cast<double>(monotonic_ns() - first_picture_ns) / 1e9;
  auto pieces = (*recorder)->stop();
  // The writer's last round may add what came in while it was asked to stop; the first picture
  // may have come in a while before this thread saw it, on a loaded machine.
  const double stopped_s = static_cast<double>(monotonic_ns() - start_ns) / 1e9;
  ASSERT_TRUE(pieces) << to_text(pieces.error());
  ASSERT_EQ(pieces->size(), 1u);
  const RecordedPiece& piece = pieces->front();
  EXPECT_EQ(piece.path, media / "screen-1.mp4");
  ASSERT_TRUE(piece.input);
  EXPECT_EQ(*piece.input, media / "screen-1.input.json");
  ASSERT_TRUE(piece.microphone);
  EXPECT_EQ(*piece.microphone, media / "mic-1.mp4");

  const auto facts = testing::probe_video(piece.path);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->codec, "vp9");
  EXPECT_EQ(facts->width, source.width);
  EXPECT_EQ(facts->height, source.height);
  EXPECT_GE(facts->duration_s, recorded_s - 0.1);
  EXPECT_LE(facts->duration_s, stopped_s + 0.25);
  EXPECT_NEAR(static_cast<double>(piece.duration_us) / 1e6, facts->duration_s, 0.1);

  // Every recorded picture is one of the producer's (PSNR >= 30 dB), and they move on.
  const std::size_t bytes = std::size_t{source.width} * source.height * 4;
  std::ifstream in(session->pictures_file(), std::ios::binary);
  const std::vector<std::uint8_t> produced{std::istreambuf_iterator<char>(in), {}};
  const auto recorded = testing::decode_pictures(piece.path, source.width, source.height);
  ASSERT_GE(recorded.size(), bytes * 140);
  const std::span<const std::uint8_t> all(recorded);
  std::vector<std::size_t> matched;
  double worst = 99;
  for (std::size_t f = 0; (f + 1) * bytes <= recorded.size(); ++f) {
    auto around = matched.empty() ? std::nullopt : std::optional(matched.back());
    auto [k, p] = best_match(all.subspan(f * bytes, bytes), produced, bytes, around);
    // Lost track: look everywhere.
    if (p < 30.0 && around) std::tie(k, p) = best_match(all.subspan(f * bytes, bytes), produced, bytes);
    matched.push_back(k);
    worst = std::min(worst, p);
  }
  EXPECT_GE(worst, 30.0);
  std::vector<std::size_t> distinct = matched;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // Under load the encoder may drop a picture (repeated by the decode), never most of them.
  EXPECT_GE(distinct.size(), matched.size() / 2) << "the pictures were not frozen";

  // The clicks land on the frames that showed what the producer showed at that moment.
  const auto sidecar = read_json(*piece.input);
  ASSERT_TRUE(sidecar.is_object());
  ASSERT_EQ(sidecar["clicks"].size(), 2u);
  const auto log = session->producer_log();
  for (std::size_t i = 0; i < 2; ++i) {
    const auto t_us = sidecar["clicks"][i][0].get<std::uint64_t>();
    const std::size_t frame = static_cast<std::size_t>(t_us * source.fps / 1'000'000);
    ASSERT_LT(frame, matched.size());
    std::uint64_t shown = 0;
    for (const auto& [index, ns] : log)
      if (ns <= click_ns[i]) shown = index;
    const auto expected = static_cast<long>(shown % source.frames);
    // Within 100 ms: the stream's own latency and the scheduling of a loaded machine.
    EXPECT_LE(std::abs(static_cast<long>(matched[frame]) - expected), 3)
        << "click " << i << " at frame " << frame;
  }
  // [press, release, x, y, button]: the position as shares of the recorded picture.
  EXPECT_DOUBLE_EQ(sidecar["clicks"][0][2].get<double>(), 40.0 / source.width);
  EXPECT_DOUBLE_EQ(sidecar["clicks"][0][3].get<double>(), 30.0 / source.height);
  EXPECT_EQ(sidecar["clicks"][1][4], 1);
  ASSERT_EQ(sidecar["keys"].size(), 1u) << sidecar["keys"].dump();
  EXPECT_EQ(sidecar["keys"][0]["label"], "Ctrl+S");
  EXPECT_EQ(sidecar["keys"][0]["mods"], 1);

  // The microphone file holds the tone at its level, as long as the pictures.
  const auto mic_seconds = testing::probe_sound_duration(*piece.microphone);
  ASSERT_TRUE(mic_seconds);
  EXPECT_NEAR(*mic_seconds, facts->duration_s, 0.5);
  const auto sound = testing::decode_sound(*piece.microphone);
  ASSERT_GT(sound.size(), 48000u * 3);
  const std::span<const float> middle(sound.data() + 48000, 48000 * 2);
  EXPECT_NEAR(tone_frequency(middle, 48000), 1000.0, 10.0);
  const auto recorded_volume = testing::volume_of(*piece.microphone);
  const auto source_volume = testing::volume_of(tone);
  ASSERT_TRUE(recorded_volume && source_volume);
  EXPECT_NEAR(recorded_volume->mean_db, source_volume->mean_db, 1.5);
  {
    // The levels reported while recording are the sound's peaks.
    std::lock_guard lock(level_mutex);
    ASSERT_FALSE(levels.empty());
    const double peak_db = 20 * std::log10(*std::max_element(levels.begin(), levels.end()));
    EXPECT_NEAR(peak_db, source_volume->max_db, 1.0);
  }
}

TEST(ScreenRecording, AKilledRecordingKeepsEverySecondWrittenBeforeTheKill) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 90}, why);
  ASSERT_TRUE(session) << why;
  const fs::path media = session->dir() / "media";
  auto recorder = testing::Child::spawn({QM_CAPTURE_RIG_RECORD, media.string(), "qm-test-mic"},
                                        session->dir() / "record.log");
  ASSERT_TRUE(recorder);
  const auto line = recorder->read_line(20'000);
  ASSERT_TRUE(line && line->starts_with("recording ")) << line.value_or("no answer");
  const std::int64_t began_ns = std::stoll(line->substr(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(3300));
  recorder->kill_now(SIGKILL);
  const double recorded_s = static_cast<double>(monotonic_ns() - began_ns) / 1e9;
  recorder->wait();
  // A piece cut off before its first second is written.
  std::ofstream(media / "screen-2.mp4") << "";

  const auto moved = finalise_interrupted_media(media);
  EXPECT_EQ(moved, std::vector<std::string>{"screen-2.mp4"});
  EXPECT_TRUE(fs::exists(media / "screen-2.cut-off.mp4"));

  const fs::path piece = media / "screen-1.mp4";
  std::string messages;
  EXPECT_TRUE(testing::decodes_cleanly(piece, &messages)) << messages;
  const auto facts = testing::probe_video(piece);
  ASSERT_TRUE(facts);
  EXPECT_GE(facts->duration_s, recorded_s - 1.0);
  // The first picture was written a moment before the recorder said so.
  EXPECT_LE(facts->duration_s, recorded_s + 0.5);
  const auto mic_seconds = testing::probe_sound_duration(media / "mic-1.mp4");
  ASSERT_TRUE(mic_seconds);
  EXPECT_GE(*mic_seconds, recorded_s - 1.5);
  // The sidecar is rewritten as the recording goes, so the click made before the kill is there.
  const auto sidecar = read_json(media / "screen-1.input.json");
  ASSERT_TRUE(sidecar.is_object());
  EXPECT_EQ(sidecar["clicks"].size(), 1u);
}

TEST(ScreenRecording, ACancelledChooserIsAMissingPermissionAndOtherSourcesAreRefused) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 30}, why, /*refuses=*/true);
  ASSERT_TRUE(session) << why;
  struct Case {
    std::string source;
    CaptureError error;
  };
  const Case cases[] = {
      {"display:portal", NoPermission{}},
      {"device:phone-1", Unsupported{}},
      {"camera:front", SourceGone{}},
  };
  for (const auto& c : cases) {
    RecordOptions options;
    options.source = c.source;
    auto recorder = Recorder::start(options, session->dir() / "media", "screen");
    ASSERT_FALSE(recorder) << c.source;
    EXPECT_EQ(to_text(recorder.error()), to_text(c.error)) << c.source;
  }
}

}  // namespace
}  // namespace qm_capture

namespace qm_capture {
namespace {

// A camera of the sound and video server is listed and recorded straight from its node.
TEST(CameraRecording, TheServersCameraIsListedAndRecordedFromItsNode) {
  std::string why;
  auto session = testing::PrivateSession::start(testing::PictureSource{160, 90, 30, 300}, why);
  ASSERT_TRUE(session) << why;
  EXPECT_TRUE(cameras().empty());
  ASSERT_TRUE(session->add_camera(testing::PictureSource{160, 120, 30, 300}, why)) << why;
  const auto listed = cameras();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], (AudioInput{"camera:qm-test-camera", "Test camera"}));
  RecordOptions options;
  options.source = listed[0].id;
  options.system_audio = false;
  auto recorder = Recorder::start(options, session->dir() / "media", "camera");
  ASSERT_TRUE(recorder) << to_text(recorder.error());
  while ((*recorder)->recorded_us() < 1'500'000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto pieces = (*recorder)->stop();
  ASSERT_TRUE(pieces) << to_text(pieces.error());
  ASSERT_EQ(pieces->size(), 1u);
  const auto facts = testing::probe_video(pieces->front().path);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 160u);
  EXPECT_EQ(facts->height, 120u);
  EXPECT_GE(facts->duration_s, 1.4);
}

}  // namespace
}  // namespace qm_capture
