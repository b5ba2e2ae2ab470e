// Screen recordings through the portal and PipeWire of a private session, checked with ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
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
using Producer = PrivateSession::Producer;

// The frames of `us` microseconds at `fps`: a recorder's time is its frames' count in whole
// microseconds.
std::uint64_t frames_in(std::uint64_t us, std::uint32_t fps) {
  return (us * fps + 500'000) / 1'000'000;
}

// Polls `ready` until it holds: the recorder's and the rig's own counts, however slowly the
// machine runs. False after a minute: a stuck recording, not a slow one.
bool eventually(const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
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
  auto recorder = Recorder::start(options, media, "screen", [&](float level) {
    std::lock_guard lock(level_mutex);
    levels.push_back(level);
  });
  ASSERT_TRUE(recorder) << to_text(recorder.error());
  const auto frames_recorded = [&] { return frames_in((*recorder)->recorded_us(), source.fps); };
  const auto sidecar_path = media / "screen-1.input.json";
  // The clicks the sidecar holds once it holds `count` of them (it is rewritten as they come).
  const auto logged_clicks = [&](std::size_t count) {
    nlohmann::json clicks;
    EXPECT_TRUE(eventually([&] {
      const auto sidecar = read_json(sidecar_path);
      if (!sidecar.is_object() || sidecar["clicks"].size() < count) return false;
      clicks = sidecar["clicks"];
      return true;
    })) << "the sidecar holds "
        << count << " clicks";
    return clicks;
  };
  // A click on a picture the producer holds on screen from before it until well after it, so
  // the frame under the click shows that picture however late the stream delivers. Held until
  // the recorder has taken it (16 copies in a row, twice the stream's buffers) and written 4
  // frames since, then the click, and held until 4 frames past the click's own frame are
  // written. The picture is half the producer's loop away from what it was showing, so no
  // picture taken before the hold passes for it. The held picture and the click's time.
  const auto click_on_held = [&](std::size_t count, const std::function<void()>& click) {
    const std::uint64_t held = (session->shown_picture() + source.frames / 2) % source.frames;
    std::string why;
    EXPECT_TRUE(session->hold_picture(held, 16, why)) << why;
    const std::uint64_t taken = frames_recorded();
    EXPECT_TRUE(eventually([&] { return frames_recorded() >= taken + 4; }));
    const std::uint64_t before = (*recorder)->recorded_us();
    click();
    const auto clicks = logged_clicks(count);
    const auto t_us = clicks.back()[0].get<std::uint64_t>();
    // On the piece's clock, which is at most a frame behind what was written before the click.
    EXPECT_GE(t_us + 1'000'000 / source.fps + 1, before);
    const auto frame = t_us * source.fps / 1'000'000;
    EXPECT_TRUE(eventually([&] { return frames_recorded() >= frame + 4; }));
    session->let_picture_go();
    return std::pair{held, t_us};
  };

  ASSERT_TRUE(eventually([&] { return (*recorder)->recorded_us() >= 1'500'000; }));
  std::vector<std::uint64_t> held;
  const auto [first_held, pressed_us] = click_on_held(1, [&] {
    (*recorder)->clicked(40, 30, Button::left);
    (*recorder)->key_pressed(/*KEY_S*/ 31, Held{});              // typed text: not logged
    (*recorder)->key_pressed(/*KEY_S*/ 31, Held{.ctrl = true});  // a shortcut: logged
  });
  held.push_back(first_held);
  // The left button is let go two seconds after its press on the piece's clock: what the
  // recorder has written runs at most a frame ahead of that clock.
  ASSERT_TRUE(eventually([&] {
    return (*recorder)->recorded_us() >= pressed_us + 2'000'000 + 1'000'000 / source.fps + 1;
  }));
  held.push_back(click_on_held(2, [&] {
                   // Not the button that is down: nothing changes.
                   (*recorder)->released(Button::right);
                   (*recorder)->released(Button::left);
                   // Held down to the end of the piece.
                   (*recorder)->clicked(200, 100, Button::right);
                 }).first);
  ASSERT_TRUE(eventually([&] { return (*recorder)->recorded_us() >= 6'000'000; }));
  const std::uint64_t recorded_before_stop = (*recorder)->recorded_us();
  const auto periods = session->frame_periods(Producer::screen);
  // Logged last: the piece is written up to the stop, however late the writer's last round came.
  (*recorder)->pointer_moved(100, 50);
  auto pieces = (*recorder)->stop();
  // A frame a period from the producer's first picture: no more than the periods it counted.
  ASSERT_TRUE(periods);
  EXPECT_LE(frames_in(recorded_before_stop, source.fps), *periods + 1);
  ASSERT_TRUE(pieces) << to_text(pieces.error());
  ASSERT_EQ(pieces->size(), 1u);
  const RecordedPiece& piece = pieces->front();
  EXPECT_EQ(piece.path, media / "screen-1.mp4");
  ASSERT_TRUE(piece.input);
  EXPECT_EQ(*piece.input, sidecar_path);
  ASSERT_TRUE(piece.microphone);
  EXPECT_EQ(*piece.microphone, media / "mic-1.mp4");

  // The file is as long as the recorder counted, as ffprobe reads it and counts its pictures.
  const auto facts = testing::probe_video(piece.path);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->codec, "vp9");
  EXPECT_EQ(facts->width, source.width);
  EXPECT_EQ(facts->height, source.height);
  EXPECT_GE(piece.duration_us, recorded_before_stop);
  EXPECT_EQ((*recorder)->recorded_us(), piece.duration_us);
  EXPECT_NEAR(static_cast<double>(piece.duration_us) / 1e6, facts->duration_s, 0.1);
  const auto picture_count = testing::count_pictures(piece.path);
  ASSERT_TRUE(picture_count);
  EXPECT_EQ(*picture_count, frames_in(piece.duration_us, source.fps));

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
    if (p < 30.0 && around)
      std::tie(k, p) = best_match(all.subspan(f * bytes, bytes), produced, bytes);
    matched.push_back(k);
    worst = std::min(worst, p);
  }
  EXPECT_GE(worst, 30.0);
  std::vector<std::size_t> distinct = matched;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // Under load the encoder may drop a picture (repeated by the decode), never most of them.
  EXPECT_GE(distinct.size(), matched.size() / 2) << "the pictures were not frozen";

  // The clicks land on the frames that show the pictures held on screen at the time.
  const auto sidecar = read_json(*piece.input);
  ASSERT_TRUE(sidecar.is_object());
  ASSERT_EQ(sidecar["clicks"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto t_us = sidecar["clicks"][i][0].get<std::uint64_t>();
    const std::size_t frame = static_cast<std::size_t>(t_us * source.fps / 1'000'000);
    ASSERT_LT(frame, matched.size());
    EXPECT_EQ(matched[frame], held[i]) << "click " << i << " at frame " << frame;
  }
  // The pointer moved just before the stop lies inside the piece.
  ASSERT_FALSE(sidecar["moves"].empty());
  EXPECT_LE(sidecar["moves"].back()[0].get<std::uint64_t>(), piece.duration_us);
  // [press, release, x, y, button]: the position as shares of the recorded picture.
  EXPECT_DOUBLE_EQ(sidecar["clicks"][0][2].get<double>(), 40.0 / source.width);
  EXPECT_DOUBLE_EQ(sidecar["clicks"][0][3].get<double>(), 30.0 / source.height);
  EXPECT_EQ(sidecar["clicks"][1][4], 1);
  // The left button was let go after the two seconds it was held; the right one, still down at
  // the stop, at the piece's end.
  EXPECT_GE(sidecar["clicks"][0][1].get<std::uint64_t>(),
            sidecar["clicks"][0][0].get<std::uint64_t>() + 2'000'000);
  EXPECT_LE(sidecar["clicks"][0][1].get<std::uint64_t>(),
            sidecar["clicks"][1][0].get<std::uint64_t>());
  EXPECT_EQ(sidecar["clicks"][1][1].get<std::uint64_t>(), piece.duration_us);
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
  EXPECT_NEAR(testing::tone_pitch(middle), 1000.0, 10.0);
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
  ASSERT_TRUE(session->add_camera(PictureSource{160, 120, 30, 90}, why, "yuy2")) << why;
  const fs::path media = session->dir() / "media";
  auto recorder =
      testing::Child::spawn({QM_CAPTURE_RIG_RECORD, media.string(), "qm-test-mic", "camera"},
                            session->dir() / "record.log");
  ASSERT_TRUE(recorder);
  // Killed once the screen has recorded 3.3 s by its own count, however slowly the machine runs.
  const auto recorded = testing::wait_for_rig(*recorder, 3'300'000, why);
  ASSERT_TRUE(recorded) << why;
  // Stopped where it is, so the producers' periods counted next cover every frame it wrote. It
  // writes a frame a period from each producer's first picture: the files are no longer than
  // those periods (a period's rounding).
  recorder->kill_now(SIGSTOP);
  const auto screen_periods = session->frame_periods(Producer::screen);
  const auto camera_periods = session->frame_periods(Producer::camera);
  recorder->kill_now(SIGKILL);
  const double recorded_s = static_cast<double>(recorded->screen_us) / 1e6;
  recorder->wait();
  ASSERT_TRUE(screen_periods && camera_periods);
  const double screen_periods_s = static_cast<double>(*screen_periods + 1) / 30;
  const double camera_periods_s = static_cast<double>(*camera_periods + 1) / 30;
  // A piece cut off before its first second is written.
  std::ofstream(media / "screen-2.mp4") << "";

  const auto moved = finalise_interrupted_media(media);
  EXPECT_EQ(moved, std::vector<std::string>{"screen-2.mp4"});
  EXPECT_TRUE(fs::exists(media / "screen-2.cut-off.mp4"));
  // The camera's take is the camera file now, with every second written before the kill.
  EXPECT_FALSE(fs::exists(media / "camera.take.mp4"));
  const auto camera = testing::probe_video(media / "camera.mov");
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->width, 160u);
  // The fragment still open at the kill is lost: up to a second.
  EXPECT_GE(camera->duration_s, static_cast<double>(recorded->camera_us) / 1e6 - 1.0);
  EXPECT_LE(camera->duration_s, camera_periods_s);
  std::string camera_messages;
  EXPECT_TRUE(testing::decodes_cleanly(media / "camera.mov", &camera_messages)) << camera_messages;

  const fs::path piece = media / "screen-1.mp4";
  std::string messages;
  EXPECT_TRUE(testing::decodes_cleanly(piece, &messages)) << messages;
  const auto facts = testing::probe_video(piece);
  ASSERT_TRUE(facts);
  EXPECT_GE(facts->duration_s, recorded_s - 1.0);
  EXPECT_LE(facts->duration_s, screen_periods_s);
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

// The camera's first picture as ffmpeg itself reads the rig's file of `format`, in BGRx: the
// colours a recording must show.
std::vector<std::uint8_t> camera_reference(const PrivateSession& session, const std::string& format,
                                           std::uint32_t width, std::uint32_t height) {
  const fs::path out = session.dir() / ("reference-" + format + ".bgrx");
  std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
  if (format == "mjpg") {
    argv.insert(argv.end(), {"-f", "mjpeg"});
  } else {
    const std::string pix = format == "bgrx"   ? "bgr0"
                            : format == "yuy2" ? "yuyv422"
                            : format == "i420" ? "yuv420p"
                                               : "nv12";
    argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", pix, "-s",
                             std::to_string(width) + "x" + std::to_string(height)});
  }
  argv.insert(argv.end(), {"-i", session.camera_pictures_file().string(), "-frames:v", "1",
                           "-pix_fmt", "bgr0", "-f", "rawvideo", out.string()});
  if (!PrivateSession::run(argv)) return {};
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The largest difference of one colour's mean over the picture, and of its mean over any 8 x 8
// block where `b` is flat (inside a bar, away from the edges that chroma resampling blurs).
std::pair<double, double> colour_differences(std::span<const std::uint8_t> a,
                                             std::span<const std::uint8_t> b, std::uint32_t width,
                                             std::uint32_t height) {
  double whole = 0;
  double block = 0;
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) sum += double(a[i + c]) - double(b[i + c]);
    whole = std::max(whole, std::abs(sum / double(a.size() / 4)));
  }
  for (std::uint32_t by = 0; by + 8 <= height; by += 8)
    for (std::uint32_t bx = 0; bx + 8 <= width; bx += 8) {
      std::array<double, 3> d{};
      std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
      // Flat with 4 pixels around it: chroma is shared by neighbouring pixels.
      for (std::uint32_t y = by < 4 ? 0 : by - 4; y < std::min(by + 12, height); ++y)
        for (std::uint32_t x = bx < 4 ? 0 : bx - 4; x < std::min(bx + 12, width); ++x) {
          const std::size_t i = (std::size_t{y} * width + x) * 4;
          const bool inside = y >= by && y < by + 8 && x >= bx && x < bx + 8;
          for (std::size_t c = 0; c < 3; ++c) {
            low[c] = std::min<int>(low[c], b[i + c]);
            high[c] = std::max<int>(high[c], b[i + c]);
            if (inside) d[c] += double(a[i + c]) - double(b[i + c]);
          }
        }
      bool flat = true;
      for (std::size_t c = 0; c < 3; ++c) flat = flat && high[c] - low[c] <= 4;
      if (!flat) continue;
      for (std::size_t c = 0; c < 3; ++c) block = std::max(block, std::abs(d[c] / 64));
    }
  return {whole, block};
}

// A camera of the sound and video server is listed and recorded straight from its node, in
// each format a camera sends, into one file of its size whose colours are the camera's.
TEST(CameraRecording, EachFormatOfTheServersCameraIsRecordedInItsColours) {
  for (const std::string format : {"bgrx", "yuy2", "nv12", "i420", "mjpg"}) {
    SCOPED_TRACE(format);
    std::string why;
    auto session = PrivateSession::start(PictureSource{160, 90, 30, 300}, why);
    ASSERT_TRUE(session) << why;
    EXPECT_TRUE(cameras().empty());
    const PictureSource camera{160, 120, 30, 300};
    ASSERT_TRUE(session->add_camera(camera, why, format)) << why;
    const auto listed = cameras();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (AudioInput{"camera:qm-test-camera", "Test camera"}));
    const fs::path file = session->dir() / "media" / "camera.mov";
    auto recorder = CameraRecorder::start("default", file);
    ASSERT_TRUE(recorder) << recorder.error();
    ASSERT_TRUE(eventually([&] { return (*recorder)->recorded_us() >= 1'500'000; }));
    const std::uint64_t recorded_us = (*recorder)->recorded_us();
    const auto periods = session->frame_periods(Producer::camera);
    auto take = (*recorder)->stop();
    ASSERT_TRUE(take) << take.error();
    // A frame a period from the camera's first picture: no more than the periods it counted.
    ASSERT_TRUE(periods);
    EXPECT_LE(frames_in(recorded_us, camera.fps), *periods + 1);
    EXPECT_EQ(take->path, file);
    EXPECT_FALSE(fs::exists(camera_take_path(file)));
    const auto facts = testing::probe_video(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, camera.width);
    EXPECT_EQ(facts->height, camera.height);
    EXPECT_GE(facts->duration_s, 1.4);
    const auto pictures = testing::count_pictures(file);
    ASSERT_TRUE(pictures);
    EXPECT_GE(*pictures, 44u);
    EXPECT_EQ(*pictures, frames_in((*recorder)->recorded_us(), camera.fps));
    EXPECT_NEAR(static_cast<double>(*pictures), facts->duration_s * camera.fps, 2.0);

    // The bars in the colours ffmpeg reads from the camera's own pictures.
    const auto reference = camera_reference(*session, format, camera.width, camera.height);
    const std::size_t bytes = std::size_t{camera.width} * camera.height * 4;
    ASSERT_EQ(reference.size(), bytes);
    const auto recorded = testing::decode_pictures(file, camera.width, camera.height);
    ASSERT_GE(recorded.size(), bytes * 40);
    const std::span<const std::uint8_t> middle(recorded.data() + bytes * 20, bytes);
    EXPECT_GE(testing::psnr(middle, reference), 30.0);
    const auto [whole, block] = colour_differences(middle, reference, camera.width, camera.height);
    EXPECT_LE(whole, 2.0);
    EXPECT_LE(block, 4.0);
  }
}

// A pause holds the camera's file and the resume goes on in it: one file with both stretches,
// the pause left out.
TEST(CameraRecording, APausedCameraKeepsEveryStretchInItsOneFile) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 300}, why);
  ASSERT_TRUE(session) << why;
  const PictureSource camera{160, 120, 30, 300};
  ASSERT_TRUE(session->add_camera(camera, why, "yuy2")) << why;
  const fs::path file = session->dir() / "media" / "camera.mov";
  auto recorder = CameraRecorder::start("", file);
  ASSERT_TRUE(recorder) << recorder.error();
  ASSERT_TRUE(eventually([&] { return (*recorder)->recorded_us() >= 1'000'000; }));
  ASSERT_TRUE((*recorder)->pause(true));
  ASSERT_TRUE((*recorder)->pause(true));
  const auto held = (*recorder)->recorded_us();
  // The camera's periods before the pause are all counted in `paused_from`, and none after the
  // resume in `paused_to`.
  const auto paused_from = session->frame_periods(Producer::camera);
  // Paused while the camera sends a second of pictures, by its own count.
  const std::uint64_t sent_at_pause = session->camera_pictures_sent();
  ASSERT_TRUE(
      eventually([&] { return session->camera_pictures_sent() >= sent_at_pause + camera.fps; }));
  EXPECT_EQ((*recorder)->recorded_us(), held) << "no picture is written while paused";
  const auto paused_to = session->frame_periods(Producer::camera);
  ASSERT_TRUE((*recorder)->pause(false));
  ASSERT_TRUE(eventually([&] { return (*recorder)->recorded_us() >= held + 1'000'000; }));
  const auto recorded = (*recorder)->recorded_us();
  const auto periods = session->frame_periods(Producer::camera);
  auto take = (*recorder)->stop();
  ASSERT_TRUE(take) << take.error();
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1)
      << "one file in the folder";
  const auto facts = testing::probe_video(file);
  ASSERT_TRUE(facts);
  EXPECT_GE(facts->duration_s, static_cast<double>(recorded) / 1e6 - 0.1);
  const auto pictures = testing::count_pictures(file);
  ASSERT_TRUE(pictures);
  EXPECT_EQ(*pictures, frames_in((*recorder)->recorded_us(), camera.fps));
  // A frame a period of the camera's, the pause's periods left out (a period's rounding at each
  // end of it).
  ASSERT_TRUE(paused_from && paused_to && periods);
  EXPECT_GE(*paused_to, *paused_from + camera.fps - 1);
  EXPECT_LE(frames_in(recorded, camera.fps), *periods - (*paused_to - *paused_from) + 2)
      << "the pause is left out";
  std::string messages;
  EXPECT_TRUE(testing::decodes_cleanly(file, &messages)) << messages;
}

// Without a camera the recorder doesn't start.
TEST(CameraRecording, NoCameraIsSaid) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 30}, why);
  ASSERT_TRUE(session) << why;
  const auto none = CameraRecorder::start("default", session->dir() / "media" / "camera.mov");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no camera is connected");
  ASSERT_TRUE(session->add_camera(PictureSource{160, 120, 30, 30}, why)) << why;
  const auto other =
      CameraRecorder::start("camera:another", session->dir() / "media" / "camera.mov");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "no camera is connected");
}

}  // namespace
}  // namespace qm_capture
