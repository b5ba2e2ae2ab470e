// The capture tests' private session as a program of its own, for tests that start the desktop
// program inside it: a session bus, PipeWire with wireplumber and the virtual microphone
// "qm-test-mic" (a tone playing into it), the screen cast's picture producer and portal, and a
// camera node "qm-test-camera".
//
//   qm_capture_rig_session [no-camera | camera-yuy2 | camera-nv12 | camera-i420 | camera-mjpg]
//
// The camera sends BGRx pictures unless the argument names another format.
// Prints "XDG_RUNTIME_DIR=..." and "DBUS_SESSION_BUS_ADDRESS=..." and then "ready", and keeps the
// session until its standard input closes. On failure prints "failed: <why>" and exits 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "rig/private_session.hpp"

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string arg = argc == 2 ? argv[1] : "";
  const bool camera = arg != "no-camera";
  const std::string format = arg.starts_with("camera-") ? arg.substr(7) : "bgrx";
  using qm_capture::testing::PictureSource;
  using qm_capture::testing::PrivateSession;
  std::string why;
  auto session = PrivateSession::start(PictureSource{320, 180, 30, 300}, why);
  if (session && camera && !session->add_camera(PictureSource{160, 120, 30, 300}, why, format))
    session.reset();
  if (session) {
    const auto tone = session->dir() / "tone.wav";
    if (!PrivateSession::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=48000:duration=120", "-ac", "2",
                              tone.string()}) ||
        !session->play_into_microphone(tone)) {
      why = "the tone could not be played into the microphone";
      session.reset();
    }
  }
  if (!session) {
    std::printf("failed: %s\n", why.c_str());
    return 1;
  }
  std::printf("XDG_RUNTIME_DIR=%s\nDBUS_SESSION_BUS_ADDRESS=%s\nready\n",
              std::getenv("XDG_RUNTIME_DIR"), std::getenv("DBUS_SESSION_BUS_ADDRESS"));
  std::fflush(stdout);
  char buf[256];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}
