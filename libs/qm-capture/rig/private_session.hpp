// A private desktop session for the capture tests: a session bus (dbus-daemon), a PipeWire
// server with wireplumber and a virtual microphone node "qm-test-mic" on a runtime folder of
// its own, a picture producer node and the stand-in screen cast portal. The test process's
// XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS point at them while it lives.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm_capture::testing {

// A child process started with an argument vector; its standard output is read line by line.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  static std::optional<Child> spawn(const std::vector<std::string>& argv,
                                    const std::filesystem::path& log);
  // The next line of its output, waiting at most `timeout_ms`.
  std::optional<std::string> read_line(int timeout_ms);
  void kill_now(int signal);
  // Waits for it to end; its exit status.
  int wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// What a recording rig (qm_capture_rig_record) said before it was stopped: when its first
// picture was seen and when the recording was asked for (CLOCK_MONOTONIC nanoseconds), and the
// time its screen and camera had recorded by their own counts.
struct RigRecording {
  std::int64_t seen_ns = 0;
  std::int64_t asked_ns = 0;
  std::uint64_t screen_us = 0;
  std::uint64_t camera_us = 0;
};

// Reads the rig's lines until its screen has recorded at least `screen_us`, and over a second
// more than when its click was logged (so the input sidecar holding the click has been written),
// however slowly it runs; the reason in `why` when it stops answering.
std::optional<RigRecording> wait_for_rig(Child& rig, std::uint64_t screen_us, std::string& why);

struct PictureSource {
  std::uint32_t width = 160;
  std::uint32_t height = 90;
  std::uint32_t fps = 30;
  std::uint32_t frames = 150;
};

class PrivateSession {
 public:
  // Everything up, or the reason it could not be (the test fails with it).
  static std::unique_ptr<PrivateSession> start(const PictureSource& pictures, std::string& why,
                                               bool portal_refuses = false);
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;
  ~PrivateSession();

  const std::filesystem::path& dir() const { return dir_; }
  // The producer's pictures as raw BGRx, one after another.
  const std::filesystem::path& pictures_file() const { return pictures_; }
  // Picture index -> CLOCK_MONOTONIC nanoseconds at which the producer handed it out.
  std::vector<std::pair<std::uint64_t, std::int64_t>> producer_log() const;
  // The picture of `pictures_file()` the producer handed out last.
  std::uint64_t shown_picture() const;
  // Has the producer hand out its picture `picture` (an index into `pictures_file()`) in place
  // of its next ones until `let_picture_go`, and waits until it has handed it out `copies` times
  // in a row. A stream has at most 8 buffers and the producer fills only those the recorder has
  // given back, so past 8 copies the recorder has taken the held picture and takes no other
  // until the hold ends, however late the stream delivers. False with the reason in `why` when
  // the producer stops handing out pictures.
  bool hold_picture(std::uint64_t picture, std::uint64_t copies, std::string& why);
  // The producer's pictures go on from where the hold stopped them.
  void let_picture_go();
  // The pictures the camera added with `add_camera` has handed out so far.
  std::uint64_t camera_pictures_sent() const;
  // The frame periods the screen's or the camera's producer has counted since its stream began,
  // whether a buffer was free for a picture in each or not: the pictures it would have sent.
  // Waits until the producer counts one after the call, so the count covers every frame a
  // recorder wrote before it however late the producer runs; nullopt when it counts none within
  // a minute.
  enum class Producer { screen, camera };
  std::optional<std::uint64_t> frame_periods(Producer producer) const;
  // Adds a camera node ("qm-test-camera", role Camera) showing ffmpeg's colour bars, offering
  // them in `format` ("bgrx", "yuy2", "nv12", "i420" or "mjpg"); false with the reason in `why`
  // when it could not be made.
  bool add_camera(const PictureSource& pictures, std::string& why,
                  const std::string& format = "bgrx");
  // The camera's pictures as the node sends them (raw pictures one after another, or JPEG ones).
  std::filesystem::path camera_pictures_file() const { return dir_ / "camera.pictures"; }
  // Plays `wav` into the virtual microphone with pw-cat; it runs until the session ends.
  bool play_into_microphone(const std::filesystem::path& wav);

  // Runs a program to its end (argument vector, no shell); true when it exits 0.
  static bool run(const std::vector<std::string>& argv, std::string* output = nullptr);

 private:
  PrivateSession() = default;
  std::filesystem::path dir_;
  std::filesystem::path pictures_;
  std::vector<Child> children_;  // stopped in reverse order
  std::string old_runtime_;
  std::string old_bus_;
};

}  // namespace qm_capture::testing
