// Recording from the window's commands in the capture library's private session (PipeWire,
// wireplumber, a picture producer and a stand-in portal), checked with ffprobe; and the
// recovery of a recording whose program was killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "capture/agent_record.hpp"
#include "capture/marker.hpp"
#include "capture/recording.hpp"
#include "capture/recovery.hpp"
#include "commands/capture/capture_commands.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/library/package/package.hpp"
#include "rig/media_check.hpp"
#include "rig/private_session.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_capture::testing::PictureSource;
using qm_capture::testing::PrivateSession;
using qm_core::model::clip::TrackKind;

// Until the recording holds more than `us` of recorded time, by its own count.
void wait_recorded(std::uint64_t us = 0) {
  ASSERT_TRUE(testing::eventually(std::to_string(us) + " us recorded", [us] {
    return static_cast<std::uint64_t>(capture::recording_status().elapsed_us) > us;
  }));
}

// Whether an input port of the node `sink` has a link, in the lines of `pw-link -l -i`: each
// input port, then a "  |<- " line for each output linked into it.
bool playing_into(const std::string& links, const std::string& sink) {
  std::istringstream lines(links);
  bool port = false;
  for (std::string line; std::getline(lines, line);) {
    if (port && line.find("|<-") != std::string::npos) return true;
    if (line.find("|<-") == std::string::npos) port = line.starts_with(sink + ":");
  }
  return false;
}

std::vector<const qm_core::model::clip::Clip*> clips_on(const qm_core::model::project::Project& p,
                                                        TrackKind track) {
  std::vector<const qm_core::model::clip::Clip*> out;
  for (const auto& c : p.timeline.clips)
    if (c.track == track) out.push_back(&c);
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->start.us < b->start.us; });
  return out;
}

TEST(CaptureCommands, ARecordingWithAPauseIsFinishedIntoItsProjectAndOpened) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 60}, why);
  ASSERT_TRUE(session) << why;
  ASSERT_TRUE(session->add_camera(PictureSource{160, 120, 30, 60}, why, "yuy2")) << why;
  const fs::path tone = session->dir() / "tone.wav";
  ASSERT_TRUE(PrivateSession::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=440:sample_rate=48000:duration=30", "-ac", "2",
                                   tone.string()}));
  ASSERT_TRUE(session->play_into_microphone(tone));
  const auto pictures_shown = [&] {
    const auto log = session->producer_log();
    return log.empty() ? std::uint64_t{0} : log.back().first + 1;
  };
  testing::TestApp t;
  // What the tray is told as the session goes, each change once.
  std::mutex told_mutex;
  std::vector<std::string> told;
  capture::on_recording_changed([&](const capture::RecordingStatus& s) {
    const std::string state = !s.recording ? "idle" : s.paused ? "paused" : "recording";
    std::lock_guard lock(told_mutex);
    if (told.empty() || told.back() != state) told.push_back(state);
  });

  const json options = {{"source", "display:portal"},
                        {"system_audio", false},
                        {"microphone", true},
                        {"microphone_device", "qm-test-mic"}};
  t.ok("capture_start",
       {{"options", options},
        {"camera", "default"},
        {"defaults", {{"click_sounds", false}, {"typing_sounds", true}, {"draw_cursor", true}}}});
  const auto again = t.call("capture_start", {{"options", options}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.value["code"], "capture.alreadyRecording") << again.value.dump();

  // The marker names the package and this process while the recording runs.
  std::ifstream marker_file(capture::marker_path());
  const auto marker = capture::read_marker({std::istreambuf_iterator<char>(marker_file), {}});
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->pid, static_cast<std::uint32_t>(::getpid()));

  wait_recorded(1'500'000);
  capture::log_click(20, 20, qm_capture::Button::left);
  t.ok("capture_pause", {{"paused", true}});
  t.ok("capture_pause", {{"paused", true}});
  const auto paused = t.ok("capture_status");
  EXPECT_EQ(paused["paused"], true);
  const auto held = paused["elapsed_us"].get<std::uint64_t>();
  // The screen goes on while paused: none of what it shows meanwhile counts. Held until the
  // producer has handed out a dozen more pictures, however slowly the machine runs.
  ASSERT_TRUE(testing::eventually("pictures shown while paused", [&, from = pictures_shown()] {
    return pictures_shown() >= from + 12;
  }));
  EXPECT_EQ(t.ok("capture_status")["elapsed_us"], held) << "no time counts while paused";
  t.ok("capture_pause", {{"paused", false}});
  wait_recorded(held + 1'500'000);
  const auto result = t.ok("capture_stop");

  EXPECT_FALSE(fs::exists(capture::marker_path()));
  EXPECT_TRUE(result["title"].get<std::string>().starts_with("Recording ")) << result.dump();
  EXPECT_TRUE(result["warning"].is_null());
  const fs::path package = result["path"].get<std::string>();
  EXPECT_EQ(t.app->state().project_path(), package);
  auto project = qm_library::package::open_project_package_simple(package);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->metadata.title, result["title"]);
  EXPECT_FALSE(project->presentation.sounds.clicks);
  EXPECT_TRUE(project->presentation.sounds.typing);

  // Two pieces (the pause ended the first), end to end, each as long as ffprobe says.
  const auto screen = clips_on(*project, TrackKind::Screen);
  const auto mic = clips_on(*project, TrackKind::Microphone);
  const auto input = clips_on(*project, TrackKind::InteractionSounds);
  ASSERT_EQ(screen.size(), 2u);
  ASSERT_EQ(mic.size(), 2u);
  ASSERT_EQ(input.size(), 2u);
  double total_s = 0;
  for (int i = 0; i < 2; ++i) {
    const fs::path piece = package / "media" / ("screen-" + std::to_string(i + 1) + ".mp4");
    const auto facts = qm_capture::testing::probe_video(piece);
    ASSERT_TRUE(facts) << piece;
    EXPECT_NEAR(static_cast<double>(screen[static_cast<std::size_t>(i)]->duration.us) / 1e6,
                facts->duration_s, 0.1);
    EXPECT_EQ(mic[static_cast<std::size_t>(i)]->start, screen[static_cast<std::size_t>(i)]->start);
    EXPECT_EQ(input[static_cast<std::size_t>(i)]->start,
              screen[static_cast<std::size_t>(i)]->start);
    total_s += facts->duration_s;
  }
  EXPECT_EQ(screen[1]->start.us, screen[0]->duration.us);
  EXPECT_GE(total_s, 2.8);
  // The camera straight from its node: one file holding both stretches, reaching about as far
  // as the screen's pieces end to end (it starts a moment after the screen, and is stopped after
  // it, however long the screen's files take to finish).
  const auto camera = clips_on(*project, TrackKind::Camera);
  ASSERT_EQ(camera.size(), 1u);
  const auto camera_facts = qm_capture::testing::probe_video(package / "media" / "camera.mov");
  ASSERT_TRUE(camera_facts);
  EXPECT_NEAR(static_cast<double>(camera[0]->duration.us) / 1e6, camera_facts->duration_s, 0.1);
  const double camera_end_s =
      static_cast<double>(camera[0]->start.us) / 1e6 + camera_facts->duration_s;
  EXPECT_GE(camera_end_s, total_s - 0.5);
  // The recording lasts as long as its files reach, the camera's included.
  EXPECT_NEAR(static_cast<double>(result["duration_us"].get<std::uint64_t>()) / 1e6,
              std::max(total_s, camera_end_s), 0.1);
  EXPECT_FALSE(fs::exists(package / "media" / "camera.take.mp4"));

  const auto stopped = t.call("capture_stop");
  ASSERT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.value["code"], "capture.notRecording");
  capture::on_recording_changed({});
  EXPECT_EQ(told, (std::vector<std::string>{"recording", "paused", "recording", "idle"}));
}

TEST(CaptureRecovery, AKilledRecordingIsFinishedAtTheNextStartAndPlaysToWithinASecondOfTheKill) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 60}, why);
  ASSERT_TRUE(session) << why;
  ASSERT_TRUE(session->add_camera(PictureSource{160, 120, 30, 60}, why)) << why;
  testing::TestApp t;
  auto project = qm_core::model::project::new_project("Recording 2026-12-30 at 10.00.00");
  auto package =
      qm_library::package::create_project_package(t.app->state().library_folder(), project);
  ASSERT_TRUE(package);
  // The screen and the camera straight from its node, as a recording without the bubble.
  auto recorder = qm_capture::testing::Child::spawn(
      {std::string(QM_CAPTURE_RIG_RECORD), (*package / "media").string(), "qm-test-mic", "camera"},
      session->dir() / "record.log");
  ASSERT_TRUE(recorder);
  capture::write_marker(
      {package->string(), 1, std::nullopt, static_cast<std::uint32_t>(recorder->pid())});
  // Killed once the screen has recorded 2.6 s by its own count, however slowly the machine
  // runs. The recovered recording is measured against that, and can't be longer than the
  // producers' frame periods counted while the recorder is stopped where it is: it writes a frame
  // a period from each producer's first picture, so its files reach no further.
  const auto recorded = qm_capture::testing::wait_for_rig(*recorder, 2'600'000, why);
  ASSERT_TRUE(recorded) << why;
  recorder->kill_now(SIGSTOP);
  using Producer = PrivateSession::Producer;
  const auto screen_periods = session->frame_periods(Producer::screen);
  const auto camera_periods = session->frame_periods(Producer::camera);
  recorder->kill_now(SIGKILL);
  ASSERT_TRUE(screen_periods && camera_periods);
  const double periods_s = static_cast<double>(std::max(*screen_periods, *camera_periods) + 1) / 30;
  const double recorded_s = static_cast<double>(recorded->screen_us) / 1e6;
  recorder->wait();

  capture::recover_recording(*t.app);
  EXPECT_FALSE(fs::exists(capture::marker_path()));
  const auto recovered = t.ok("capture_recovered");
  ASSERT_TRUE(recovered.is_object()) << recovered.dump();
  EXPECT_EQ(recovered["title"], "Recording 2026-12-30 at 10.00.00");
  EXPECT_EQ(recovered["path"], package->string());
  const double seconds = static_cast<double>(recovered["duration_us"].get<std::uint64_t>()) / 1e6;
  // The fragment still open at the kill is lost: up to a second.
  EXPECT_GE(seconds, recorded_s - 1.0);
  EXPECT_LE(seconds, periods_s + 0.1);
  EXPECT_TRUE(t.ok("capture_recovered").is_null()) << "handed out once";
  bool announced = false;
  for (const auto& e : t.shell.events())
    if (e.name == "capture:recovered") announced = e.payload == recovered;
  EXPECT_TRUE(announced);

  auto saved = qm_library::package::open_project_package_simple(*package);
  ASSERT_TRUE(saved);
  const auto screen = clips_on(*saved, TrackKind::Screen);
  ASSERT_EQ(screen.size(), 1u);
  const auto facts = qm_capture::testing::probe_video(*package / "media" / "screen-1.mp4");
  ASSERT_TRUE(facts);
  EXPECT_NEAR(static_cast<double>(screen[0]->duration.us) / 1e6, facts->duration_s, 0.1);
  std::string messages;
  EXPECT_TRUE(qm_capture::testing::decodes_cleanly(*package / "media" / "screen-1.mp4", &messages))
      << messages;
  // The camera's take became the camera file and its clip.
  const auto camera = clips_on(*saved, TrackKind::Camera);
  ASSERT_EQ(camera.size(), 1u);
  EXPECT_FALSE(fs::exists(*package / "media" / "camera.take.mp4"));
  const auto camera_facts = qm_capture::testing::probe_video(*package / "media" / "camera.mov");
  ASSERT_TRUE(camera_facts);
  EXPECT_NEAR(static_cast<double>(camera[0]->duration.us) / 1e6, camera_facts->duration_s, 0.1);
}

TEST(CaptureRecovery, LeavesMarkersItMustNotTouch) {
  testing::TestApp t;
  struct Case {
    std::string text;
    bool stays;
  };
  // pid 1 is alive and not this process; an unparsable marker is never removed.
  const Case cases[] = {
      {R"({"package":"/nowhere","started_ms":1,"broll":null,"pid":1})", true},
      {R"({"package":"/nowhere","started_ms":1})", true},
      {"not json", true},
      {R"({"package":"/nowhere","started_ms":1,"pid":4294967295})", false},
  };
  for (const auto& c : cases) {
    fs::create_directories(capture::marker_path().parent_path());
    std::ofstream(capture::marker_path()) << c.text;
    capture::recover_recording(*t.app);
    EXPECT_EQ(fs::exists(capture::marker_path()), c.stays) << c.text;
    EXPECT_TRUE(t.ok("capture_recovered").is_null()) << c.text;
  }
  const capture::InProgress m{"/a/b", 12, "B-roll", 7};
  EXPECT_EQ(capture::marker_text(m),
            R"({"package":"/a/b","started_ms":12,"broll":"B-roll","pid":7})");
  EXPECT_EQ(capture::read_marker(capture::marker_text(m)), m);
}

TEST(CaptureRecovery, PutsTheNumberedPiecesInOrderWithTheirSidecarsAndMicrophones) {
  testing::TempDir dir;
  for (const char* name :
       {"screen-10.mp4", "screen-2.mp4", "screen.mp4", "screen-x.mp4", "screen-3.mkv",
        "screen-2.input.json", "mic-2.mp4", "mic-9.mp4", "broll-2.mp4"})
    std::ofstream(dir.path() / name) << "";
  const auto pieces = capture::pieces_in(dir.path());
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].path, dir.path() / "screen-2.mp4");
  EXPECT_EQ(pieces[0].input, dir.path() / "screen-2.input.json");
  EXPECT_FALSE(pieces[0].microphone);
  EXPECT_EQ(pieces[1].path, dir.path() / "screen-10.mp4");
  EXPECT_FALSE(pieces[1].input);
  EXPECT_EQ(pieces[1].microphone, dir.path() / "mic-2.mp4");
}

// A second screen's piece pairs with the screen piece of its number only while every earlier
// screen piece had its partner.
TEST(CaptureRecovery, PairsTheSecondScreensPiecesWhileNoneIsMissing) {
  struct Case {
    std::vector<const char*> files;
    std::vector<const char*> want;
  } cases[] = {
      {{"screen-1.mp4", "screen-2.mp4", "screen-3.mp4", "broll-1.mp4", "broll-3.mp4"},
       {"broll-1.mp4"}},
      {{"screen-1.mp4", "screen-2.mov", "broll-2.mov", "broll-1.mp4"},
       {"broll-1.mp4", "broll-2.mov"}},
      {{"screen-1.mp4", "broll-2.mp4"}, {}},
      {{"broll-1.mp4"}, {}},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    for (const char* name : c.files) std::ofstream(dir.path() / name) << "";
    std::vector<fs::path> got;
    for (const auto& piece : capture::broll_pieces_in(dir.path()))
      got.push_back(piece.path.filename());
    EXPECT_EQ(got, std::vector<fs::path>(c.want.begin(), c.want.end())) << c.files.size();
  }
}

TEST(CaptureCommands, AnswerWhatThisDesktopCanRecordInTheirFixedForms) {
  testing::TestApp t;
  // The answer's own text: keys in the record's order.
  const auto sources =
      front::call_command(*t.app, base::IpcCall{"capture_sources", json::object(), "main"});
  ASSERT_TRUE(sources && sources->text);
  EXPECT_EQ(
      *sources->text,
      R"([{"id":"display:portal","kind":"display","name":"Screen","app":null,"x":0.0,"y":0.0,"width":1920.0,"height":1080.0,"scale":1.0},)"
      R"({"id":"window:portal","kind":"window","name":"Window","app":null,"x":0.0,"y":0.0,"width":1920.0,"height":1080.0,"scale":1.0}])");
  EXPECT_EQ(
      t.ok("capture_devices"),
      json::parse(R"({"supported": false, "access": "denied", "devices": [], "waiting": []})"));
  EXPECT_EQ(t.ok("capture_thumbnails", {{"ids", {"display:portal"}}}), json::array());
  EXPECT_EQ(t.ok("capture_set_mic_level", {{"level", 0.5}}), false);
  EXPECT_TRUE(t.ok("capture_mic_level").is_null());
  EXPECT_EQ(t.ok("capture_status"),
            json::parse(R"({"recording": false, "paused": false, "elapsed_us": 0})"));
  const auto preview = t.call("capture_device_preview", {{"id", "x"}});
  ASSERT_FALSE(preview.ok);
  EXPECT_NE(preview.value.dump().find("Recording isn't available on this platform yet."),
            std::string::npos);
  const auto no_source = t.call("capture_start", {{"options", {{"fps", 30}}}});
  ASSERT_FALSE(no_source.ok);
  EXPECT_NE(no_source.value.dump().find("missing field `source`"), std::string::npos)
      << no_source.value.dump();
  const auto paused = t.call("capture_pause", {{"paused", true}});
  ASSERT_FALSE(paused.ok);
  EXPECT_EQ(paused.value["code"], "capture.notRecording");
  EXPECT_TRUE(t.ok("capture_discard").is_null());
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

TEST(AgentRecording, AnswersEachActionAndSendsNoEventOnFailure) {
  testing::TestApp t;
  struct Case {
    const char* action;
    std::optional<json> answer;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"pause", std::nullopt, "Not recording."},
      {"resume", std::nullopt, "Not recording."},
      {"stop", std::nullopt, "Not recording."},
      {"status", json{{"recording", false}, {"paused", false}, {"elapsed_us", 0}}, std::nullopt},
      {"dance", std::nullopt, "unknown recording action dance"},
      {"Status", std::nullopt, "unknown recording action Status"},
  };
  for (const auto& c : cases) {
    const auto got = capture::agent_record(*t.app, c.action, json::object());
    if (c.error) {
      ASSERT_FALSE(got) << c.action;
      EXPECT_EQ(got.error(), *c.error);
    } else {
      ASSERT_TRUE(got) << c.action << ": " << got.error();
      EXPECT_EQ(*got, *c.answer);
    }
  }
  const auto sources = capture::agent_record(*t.app, "sources", json::object());
  ASSERT_TRUE(sources);
  EXPECT_EQ((*sources)["sources"].size(), 2u);
  EXPECT_EQ((*sources)["devices"]["access"], "denied");
  for (const auto& e : t.shell.events()) EXPECT_NE(e.name, "capture:agent");

  const std::pair<std::optional<json>, std::uint32_t> widths[] = {
      {json("rec-max"), 3840},
      {json("rec-compact"), 1600},
      {json("rec-balanced"), 2560},
      {json("REC-MAX"), 2560},
      {json(5), 2560},
      {std::nullopt, 2560},
  };
  for (const auto& [quality, width] : widths)
    EXPECT_EQ(capture::max_width_for_quality(quality ? &*quality : nullptr), width)
        << (quality ? quality->dump() : "missing");
}

TEST(AgentRecording, StartsOnTheSourceWhoseNameMatchesAndStopsIntoAProject) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 30}, why);
  ASSERT_TRUE(session) << why;
  testing::TestApp t;
  const auto started =
      capture::agent_record(*t.app, "start", {{"source", "wINDOW"}, {"fps", 60.0}});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, (json{{"recording", true}, {"source", "window:portal"}, {"name", "Window"}}));
  const auto again = capture::start_recording_from_settings(*t.app, "display:portal", 30, false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Already recording.");
  wait_recorded(1'200'000);
  const auto stopped = capture::agent_record(*t.app, "stop", json::object());
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ((*stopped)["opened"], true);
  const auto facts = qm_capture::testing::probe_video(
      fs::path((*stopped)["project"].get<std::string>()) / "media" / "screen-1.mp4");
  ASSERT_TRUE(facts);
  // "fps": 60.0 is not the integer 60: recorded at 30 frames a second.
  std::string rate;
  ASSERT_TRUE(PrivateSession::run(
      {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=r_frame_rate",
       "-of", "csv=p=0",
       fs::path((*stopped)["project"].get<std::string>()) / "media" / "screen-1.mp4"},
      &rate));
  EXPECT_EQ(rate, "30/1\n");
  std::vector<json> events;
  for (const auto& e : t.shell.events())
    if (e.name == "capture:agent") events.push_back(e.payload);
  EXPECT_EQ(events, (std::vector<json>{{{"recording", true}, {"paused", false}},
                                       {{"recording", false}, {"paused", false}}}));
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

TEST(CaptureCommands, DiscardStopsWithoutFinishingAndTrashesThePackage) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 30}, why);
  ASSERT_TRUE(session) << why;
  testing::TestApp t;
  t.ok("capture_start", {{"options", {{"source", "display:portal"}, {"system_audio", false}}}});
  std::ifstream marker_file(capture::marker_path());
  const auto marker = capture::read_marker({std::istreambuf_iterator<char>(marker_file), {}});
  ASSERT_TRUE(marker);
  wait_recorded();
  EXPECT_EQ(capture::running_captures(), 1u);
  EXPECT_TRUE(t.ok("capture_discard").is_null());
  EXPECT_EQ(capture::running_captures(), 0u);
  EXPECT_FALSE(fs::exists(marker->package)) << "moved to the Trash";
  EXPECT_FALSE(fs::exists(capture::marker_path()));
  EXPECT_EQ(t.ok("capture_status")["recording"], false);
  EXPECT_NE(t.app->state().project_path(), fs::path(marker->package));
}

// The program's own windows leave a recording of the whole display (unless it is asked to be
// in it), the camera bubble closing, and come back when the recording stops or is thrown away.
TEST(CaptureCommands, TheWindowsLeaveARecordingOfTheWholeDisplayAndComeBackAtItsEnd) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 120}, why);
  ASSERT_TRUE(session) << why;
  testing::TestApp t;
  const auto window = [](const char* label) {
    shell::WindowConfig config;
    config.label = label;
    return config;
  };
  for (const char* label : {"main", "recorder", "settings"}) t.shell.open_window(window(label));
  struct Case {
    json options;
    const char* end;
    bool hidden;
  } cases[] = {
      {{{"source", "display:portal"}, {"system_audio", false}}, "capture_discard", true},
      {{{"source", "display:portal"}, {"system_audio", false}, {"include_self", true}},
       "capture_discard",
       false},
      {{{"source", "window:portal"}, {"system_audio", false}}, "capture_discard", false},
      {{{"source", "display:portal"}, {"system_audio", false}}, "capture_stop", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump() + " " + c.end);
    t.shell.open_window(window("camera-bubble"));
    t.ok("capture_start", {{"options", c.options}});
    wait_recorded();
    EXPECT_EQ(t.shell.window_shown("main"), !c.hidden);
    EXPECT_EQ(t.shell.window_shown("recorder"), !c.hidden);
    EXPECT_EQ(t.shell.has_window("camera-bubble"), !c.hidden);
    EXPECT_TRUE(t.shell.window_shown("settings")) << "only the recorder windows leave";
    t.ok(c.end);
    EXPECT_TRUE(t.shell.window_shown("main"));
    EXPECT_TRUE(t.shell.window_shown("recorder"));
  }
}

}  // namespace
}  // namespace qm_desktop

namespace qm_desktop {
namespace {

TEST(CaptureCommands, WhatTheComputerPlaysIsRecordedOnTheSystemSoundTrack) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 300}, why);
  ASSERT_TRUE(session) << why;
  // The computer's speakers: a sink of its own, playing a 660 Hz tone made by ffmpeg.
  ASSERT_TRUE(
      PrivateSession::run({"pw-cli", "create-node", "adapter",
                           "{ factory.name=support.null-audio-sink node.name=qm-test-speakers "
                           "media.class=Audio/Sink audio.position=[FL FR] object.linger=true }"}));
  const fs::path tone = session->dir() / "speakers.wav";
  ASSERT_TRUE(PrivateSession::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=660:sample_rate=48000:duration=30", "-ac", "2",
                                   tone.string()}));
  auto player = qm_capture::testing::Child::spawn(
      {"pw-cat", "--playback", "--target", "qm-test-speakers", tone.string()},
      session->dir() / "speakers.log");
  ASSERT_TRUE(player);
  // Playing before the recording starts: the player's stream is linked into the speakers.
  ASSERT_TRUE(testing::eventually(
      "the player linked into the speakers",
      [] {
        std::string links;
        return PrivateSession::run({"pw-link", "-l", "-i"}, &links) &&
               playing_into(links, "qm-test-speakers");
      },
      std::chrono::seconds(20)));
  testing::TestApp t;
  t.ok("capture_start", {{"options", {{"source", "display:portal"}, {"system_audio", true}}}});
  wait_recorded(2'500'000);
  const auto result = t.ok("capture_stop");
  player->kill_now(SIGTERM);
  (void)player->wait();
  const fs::path package = result["path"].get<std::string>();
  auto project = qm_library::package::open_project_package_simple(package);
  ASSERT_TRUE(project);
  const auto played = clips_on(*project, TrackKind::SystemAudio);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0]->start, clips_on(*project, TrackKind::Screen)[0]->start);
  const fs::path file = package / "media" / "system-1.mp4";
  ASSERT_TRUE(qm_capture::testing::decodes_cleanly(file));
  const auto sound = qm_capture::testing::decode_sound(file);
  ASSERT_GT(sound.size(), 48000u);
  // ffmpeg's decode of the file: the tone's pitch, and its level against the source's.
  const std::vector<float> middle(sound.begin() + sound.size() / 4,
                                  sound.begin() + 3 * sound.size() / 4);
  EXPECT_NEAR(qm_capture::testing::tone_pitch(middle), 660, 12);
  const auto got = qm_capture::testing::volume_of(file);
  const auto want = qm_capture::testing::volume_of(tone);
  ASSERT_TRUE(got && want);
  EXPECT_NEAR(got->max_db, want->max_db, 2.0);
  std::fprintf(stderr, "[test] system sound: %.1f Hz, peak %.2f dB (the source's %.2f dB)\n",
               qm_capture::testing::tone_pitch(middle), got->max_db, want->max_db);
}

// A recording with an input log gets its automatic zooms once it opens, unless "editor.auto" is
// off; a camera that isn't there leaves the recording without it and says so.
TEST(CaptureCommands,
     ARecordingWithClicksIsZoomedUnlessAutomaticZoomsAreOffAndAMissingCameraIsSaid) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 300}, why);
  ASSERT_TRUE(session) << why;
  testing::TestApp t;
  commands::zoom_after_recordings(true);
  const auto record = [&](bool camera) {
    json args = {{"options", {{"source", "display:portal"}, {"system_audio", false}}}};
    if (camera) args["camera"] = "default";
    t.ok("capture_start", args);
    wait_recorded();
    // A click in the middle of the 160 × 90 picture, logged by the recorder into the piece's own
    // input log as it logs what the person does.
    capture::log_click(80, 45, qm_capture::Button::left);
    // Held two seconds of real time: the length of the press is what the log must keep.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    capture::log_release(qm_capture::Button::left);
    const auto result = t.ok("capture_stop");
    const fs::path package = result["path"].get<std::string>();
    // [press, release, x, y, button]: let go two seconds after it was pressed.
    std::ifstream sidecar(package / "media" / "screen-1.input.json");
    const auto input = json::parse(sidecar, nullptr, false);
    EXPECT_TRUE(input.is_object());
    if (input.is_object() && input["clicks"].size() == 1)
      EXPECT_GE(input["clicks"][0][1].get<std::uint64_t>(),
                input["clicks"][0][0].get<std::uint64_t>() + 2'000'000)
          << input["clicks"].dump();
    else
      ADD_FAILURE() << input.dump();
    auto project = qm_library::package::open_project_package_simple(package);
    EXPECT_TRUE(project);
    return std::pair{result, project ? project->timeline.zooms.size() : 0u};
  };
  const auto [zoomed, zooms] = record(true);
  EXPECT_GE(zooms, 1u);
  EXPECT_EQ(zoomed["warning"], "The camera wasn't recorded: no camera is connected")
      << zoomed.dump();
  t.ok("settings_set", {{"key", "editor.auto"}, {"value", false}});
  const auto [plain, none] = record(false);
  EXPECT_EQ(none, 0u);
  EXPECT_TRUE(plain["warning"].is_null());
  commands::zoom_after_recordings(false);
}

}  // namespace
}  // namespace qm_desktop
