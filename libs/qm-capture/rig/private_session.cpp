/*
 * Builds a throwaway desktop session out of helper processes, each held by a Child that reads its
 * standard output through a pipe and stops it when destroyed. The session folder and bus address
 * are handed on through this process's own environment, so they must be set before the helpers
 * that need them are spawned. Where a helper has to be ready first, a line it prints or a socket
 * it makes is waited for. Afterwards the producers are watched through log files, read from the
 * start on each call, and steered through a hold file. Teardown runs newest child first, then the
 * environment is put back.
 */
#include "rig/private_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

extern char** environ;

namespace qm_capture::testing {

namespace fs = std::filesystem;

// The source is left with -1 in both fields, so its destructor neither signals nor closes
// anything. Without that, children_ growing and moving its elements would stop running helpers.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::exchange(other.out_, -1)),
      buffered_(std::move(other.buffered_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    this->~Child();
    pid_ = std::exchange(other.pid_, -1);
    out_ = std::exchange(other.out_, -1);
    buffered_ = std::move(other.buffered_);
  }
  return *this;
}

// Asks with SIGTERM first and polls 100 times at 20 ms, about 2 seconds of grace, before SIGKILL.
// Both ways end in waitpid, so no zombie is left behind.
Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once reaped, the number may be given to another process, so it is forgotten here and the
        // SIGKILL below is skipped.
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  if (out_ >= 0) ::close(out_);
}

std::optional<Child> Child::spawn(const std::vector<std::string>& argv, const fs::path& log) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of other programs started later. The child still gets
  // its standard output, because the copy dup2 makes doesn't carry the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  // Opened for appending because several helpers write their error output to the same session log.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> args;
  // The pointers go into argv's own strings, which outlive the spawn call; the list must end with
  // a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // The name is looked up in PATH, and environ is read at this moment, so a child sees the setenv
  // calls made before it. An error comes back as the return value, not in errno.
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // This process's copy of the write end has to be closed as well, on success and failure alike:
  // while it is open, read_line would never see the end of the child's output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  Child c;
  c.pid_ = pid;
  c.out_ = pipe_fds[0];
  return c;
}

// Lines already buffered are handed out before the pipe is touched, even with a timeout of 0. One
// read may bring several lines or part of one; the rest stays in buffered_ for the next call.
// Timeout, end of output and a read error all give nullopt, so a caller can't tell them apart.
std::optional<std::string> Child::read_line(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    // The time left is worked out anew each round, so output arriving in small pieces can't
    // stretch the wait beyond timeout_ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buf[512];
    const ssize_t n = ::read(out_, buf, sizeof(buf));
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

// Only sends the signal. The process is still held and has to be collected by wait or the
// destructor.
void Child::kill_now(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

// Blocks without a limit and returns the raw waitpid status, to be read with WIFEXITED and
// WEXITSTATUS as run does. It gives -1 when no process is held, as on a second call.
int Child::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

bool PrivateSession::run(const std::vector<std::string>& argv, std::string* output) {
  auto child = Child::spawn(argv, "/dev/null");
  if (!child) return false;
  // The output is drained before the wait, since a program blocked on a full pipe would not end.
  // The 60 seconds apply to each line, not to the whole run.
  std::string all;
  while (auto line = child->read_line(60'000)) all += *line + "\n";
  const int status = child->wait();
  if (output) *output = std::move(all);
  // A program ended by a signal counts as failed too; `output` has been filled by then in either
  // case.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<RigRecording> wait_for_rig(Child& rig, std::uint64_t screen_us, std::string& why) {
  RigRecording r;
  const auto started = rig.read_line(60'000);
  if (!started || std::sscanf(started->c_str(), "recording %" SCNd64 " %" SCNd64, &r.seen_ns,
                              &r.asked_ns) != 2) {
    why = "the rig didn't start recording: " + started.value_or("no answer");
    return std::nullopt;
  }
  // The first count that moved after the first line is of a round of the writer's after the
  // click; the sidecar is written within a second of the writer's clock after it.
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> clicked_at;
  // Both conditions must hold. With counts of 400000 and then 500000, clicked_at is 500000 and the
  // bound 1700000; a screen_us of 3000000 would raise it to 3000000. The test of clicked_at comes
  // first because it is dereferenced after it.
  while (!clicked_at || r.screen_us < std::max(screen_us, *clicked_at + 1'200'000)) {
    const auto line = rig.read_line(60'000);
    if (!line || std::sscanf(line->c_str(), "recorded %" SCNu64 " %" SCNu64, &r.screen_us,
                             &r.camera_us) != 2) {
      why = "the rig stopped answering: " + line.value_or("no answer");
      return std::nullopt;
    }
    if (!first)
      first = r.screen_us;
    else if (!clicked_at && r.screen_us > *first)
      clicked_at = r.screen_us;
  }
  return r;
}

namespace {

// How long a helper process of the session may take to get ready. It bounds a wait that normally
// ends in well under a second; a sanitized helper on a loaded machine has been seen to need more
// than ten seconds, so the bound is generous: it only decides how late a broken session is told.
constexpr int kStartBoundMs = 60'000;

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Checks, then sleeps 50 ms, until the deadline. `ready` runs on the calling thread, so a slow
// check can overrun the bound, and a timeout of 0 gives false without checking at all.
bool wait_for(const std::function<bool()>& ready, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

std::unique_ptr<PrivateSession> PrivateSession::start(const PictureSource& pictures,
                                                      std::string& why, bool portal_refuses) {
  std::unique_ptr<PrivateSession> s(new PrivateSession());
  // A writable array, because mkdtemp puts the real name over the X's in place.
  char pattern[] = "/tmp/qm-capture-rig-XXXXXX";
  if (!::mkdtemp(pattern)) {
    why = "no temporary folder";
    return nullptr;
  }
  s->dir_ = pattern;
  const fs::path runtime = s->dir_ / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // Saved before the first change below: the destructor restores from these two, and it also runs
  // when a later step returns nullptr.
  s->old_runtime_ = env_or_empty("XDG_RUNTIME_DIR");
  s->old_bus_ = env_or_empty("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::unsetenv("PIPEWIRE_REMOTE");
  const fs::path log = s->dir_ / "session.log";

  // The session bus.
  auto bus = Child::spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, log);
  if (!bus) {
    why = "dbus-daemon could not be started (package dbus)";
    return nullptr;
  }
  const auto address = bus->read_line(kStartBoundMs);
  if (!address || address->empty()) {
    why = "dbus-daemon gave no address";
    return nullptr;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
  s->children_.push_back(std::move(*bus));

  // PipeWire and its session manager.
  auto server = Child::spawn({"pipewire"}, log);
  if (!server) {
    why = "pipewire could not be started (package pipewire)";
    return nullptr;
  }
  s->children_.push_back(std::move(*server));
  // The socket is the sign that clients can connect; wireplumber and pw-cli below both need it.
  if (!wait_for([&] { return fs::exists(runtime / "pipewire-0"); }, kStartBoundMs)) {
    why = "pipewire made no socket in its runtime folder; see " + log.string();
    return nullptr;
  }
  auto manager = Child::spawn({"wireplumber"}, log);
  if (!manager) {
    why = "wireplumber could not be started (package wireplumber)";
    return nullptr;
  }
  s->children_.push_back(std::move(*manager));
  // pw-cli exits as soon as it has made the node; object.linger keeps the microphone on the server
  // after its maker has gone.
  if (!run({"pw-cli", "create-node", "adapter",
            "{ factory.name=support.null-audio-sink node.name=qm-test-mic "
            "node.description=\"Test microphone\" media.class=Audio/Source/Virtual "
            "audio.position=[FL FR] object.linger=true }"})) {
    why = "the virtual microphone could not be made (pw-cli, package pipewire-bin)";
    return nullptr;
  }

  // The pictures, made by ffmpeg.
  s->pictures_ = s->dir_ / "pictures.bgrx";
  // Raw pictures without any header, 4 bytes a pixel: at the default 160x90 each takes 57600
  // bytes, and 150 of them 8640000. The producer is therefore told the size and rate as arguments.
  if (!run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
            "testsrc2=s=" + std::to_string(pictures.width) + "x" + std::to_string(pictures.height) +
                ":r=" + std::to_string(pictures.fps),
            "-frames:v", std::to_string(pictures.frames), "-pix_fmt", "bgr0", "-f", "rawvideo",
            s->pictures_.string()})) {
    why = "ffmpeg could not make the pictures";
    return nullptr;
  }
  auto producer = Child::spawn({QM_CAPTURE_RIG_PRODUCER, s->pictures_.string(),
                                std::to_string(pictures.width), std::to_string(pictures.height),
                                std::to_string(pictures.fps), (s->dir_ / "producer.log").string()},
                               log);
  if (!producer) {
    why = "the picture producer did not start";
    return nullptr;
  }
  const auto node_line = producer->read_line(kStartBoundMs);
  if (!node_line || !node_line->starts_with("node ")) {
    why = "the picture producer made no node; see " + log.string();
    return nullptr;
  }
  // Skips the 5 characters of "node ", so "node 42" gives "42". It stays text because it only goes
  // on to the portal as an argument, which is why the portal starts after the producer.
  const std::string node = node_line->substr(5);
  s->children_.push_back(std::move(*producer));

  std::vector<std::string> portal_args{QM_CAPTURE_RIG_PORTAL, node, std::to_string(pictures.width),
                                       std::to_string(pictures.height)};
  if (portal_refuses) portal_args.emplace_back("refuse");
  auto portal = Child::spawn(portal_args, log);
  // Comparing with an optional makes a timeout or a closed pipe count as a wrong answer, without a
  // separate check.
  if (!portal || portal->read_line(kStartBoundMs) != std::optional<std::string>("ready")) {
    why = "the stand-in portal did not take its name; see " + log.string();
    return nullptr;
  }
  s->children_.push_back(std::move(*portal));
  return s;
}

bool PrivateSession::add_camera(const PictureSource& pictures, std::string& why,
                                const std::string& format) {
  const fs::path frames = camera_pictures_file();
  const std::string size = std::to_string(pictures.width) + "x" + std::to_string(pictures.height);
  std::vector<std::string> encode;
  if (format == "bgrx")
    encode = {"-pix_fmt", "bgr0", "-f", "rawvideo"};
  else if (format == "yuy2")
    encode = {"-pix_fmt", "yuyv422", "-f", "rawvideo"};
  else if (format == "nv12")
    encode = {"-pix_fmt", "nv12", "-f", "rawvideo"};
  else if (format == "i420")
    encode = {"-pix_fmt", "yuv420p", "-f", "rawvideo"};
  else if (format == "mjpg")
    encode = {"-pix_fmt", "yuvj422p", "-c:v", "mjpeg", "-q:v", "2", "-f", "mjpeg"};
  // Only an unknown format leaves the list empty. It is refused before ffmpeg runs or a node is
  // made.
  if (encode.empty()) {
    why = "no camera format " + format;
    return false;
  }
  std::vector<std::string> make{
      "ffmpeg",    "-v",
      "error",     "-y",
      "-f",        "lavfi",
      "-i",        "smptebars=s=" + size + ":r=" + std::to_string(pictures.fps),
      "-frames:v", std::to_string(pictures.frames)};
  make.insert(make.end(), encode.begin(), encode.end());
  make.push_back(frames.string());
  if (!run(make)) {
    why = "ffmpeg could not make the camera's pictures";
    return false;
  }
  // The producer gets the same `format` that chose ffmpeg's options above; the two must agree,
  // since the producer cuts the file into pictures by it.
  auto camera =
      Child::spawn({QM_CAPTURE_RIG_PRODUCER, frames.string(), std::to_string(pictures.width),
                    std::to_string(pictures.height), std::to_string(pictures.fps),
                    (dir_ / "camera.log").string(), "camera", format},
                   dir_ / "session.log");
  if (!camera) {
    why = "the camera producer did not start";
    return false;
  }
  const auto node_line = camera->read_line(kStartBoundMs);
  if (!node_line || !node_line->starts_with("node ")) {
    why = "the camera producer made no node; see " + (dir_ / "session.log").string();
    return false;
  }
  // Stopped before the server.
  children_.push_back(std::move(*camera));
  return true;
}

// Popped one by one from the back, so the clients go before the PipeWire server and the server
// before the bus. The environment changes back only after that. Setting QM_KEEP_RIG leaves the
// folder and its logs on disk.
PrivateSession::~PrivateSession() {
  while (!children_.empty()) children_.pop_back();
  if (old_runtime_.empty())
    ::unsetenv("XDG_RUNTIME_DIR");
  else
    ::setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
  if (old_bus_.empty())
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  else
    ::setenv("DBUS_SESSION_BUS_ADDRESS", old_bus_.c_str(), 1);
  if (!std::getenv("QM_KEEP_RIG")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

namespace {

// The producer's log lines: hand-out count, CLOCK_MONOTONIC nanoseconds, picture of its file.
struct Handout {
  std::uint64_t index = 0;
  std::int64_t ns = 0;
  std::uint64_t picture = 0;
};

// Reads up to the first entry that doesn't parse as three numbers. A log that doesn't exist yet
// gives an empty list, not an error.
std::vector<Handout> read_producer_log(const fs::path& log) {
  std::vector<Handout> out;
  std::ifstream in(log);
  Handout h;
  while (in >> h.index >> h.ns >> h.picture) out.push_back(h);
  return out;
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::int64_t>> PrivateSession::producer_log() const {
  std::vector<std::pair<std::uint64_t, std::int64_t>> out;
  for (const Handout& h : read_producer_log(dir_ / "producer.log")) out.emplace_back(h.index, h.ns);
  return out;
}

std::uint64_t PrivateSession::shown_picture() const {
  const auto log = read_producer_log(dir_ / "producer.log");
  // 0 also stands for a log with no hand-outs yet, the same value as the file's first picture.
  return log.empty() ? 0 : log.back().picture;
}

bool PrivateSession::hold_picture(std::uint64_t picture, std::uint64_t copies, std::string& why) {
  const fs::path hold = dir_ / "producer.log.hold";
  // Written under another name and then renamed within the folder, so the producer finds either no
  // new hold or a complete one, never half a number. The temporary stream is closed before the
  // rename.
  const fs::path part = fs::path(hold).concat(".part");
  std::ofstream(part) << picture << "\n";
  fs::rename(part, hold);
  // The copies handed out in a row at the log's end: once the producer has read the hold, every
  // picture it hands out is the held one.
  const auto in_a_row = [&] {
    const auto log = read_producer_log(dir_ / "producer.log");
    std::uint64_t n = 0;
    // Counts back from the newest entry to the first different picture: a log ending in 7, 3, 3, 3
    // gives 3 for picture 3.
    for (auto h = log.rbegin(); h != log.rend() && h->picture == picture; ++h) ++n;
    return n;
  };
  if (wait_for([&] { return in_a_row() >= copies; }, 60'000)) return true;
  // On failure the hold file stays in place until let_picture_go removes it.
  why = "the producer handed out " + std::to_string(in_a_row()) + " copies of picture " +
        std::to_string(picture) + " in a row, not " + std::to_string(copies);
  return false;
}

void PrivateSession::let_picture_go() {
  std::error_code ec;
  fs::remove(dir_ / "producer.log.hold", ec);
}

std::uint64_t PrivateSession::camera_pictures_sent() const {
  return read_producer_log(dir_ / "camera.log").size();
}

std::optional<std::uint64_t> PrivateSession::frame_periods(Producer producer) const {
  const fs::path log =
      dir_ / (producer == Producer::screen ? "producer.log.periods" : "camera.log.periods");
  // One line a period: the count so far. The second line after the call was counted after the
  // call: the first may have been counted before it and written after.
  const auto counted = [&] {
    std::ifstream in(log);
    std::uint64_t lines = 0;
    std::uint64_t periods = 0;
    for (std::uint64_t n = 0; in >> n; ++lines) periods = n;
    return std::pair{lines, periods};
  };
  const std::uint64_t before = counted().first;
  std::uint64_t periods = 0;
  if (!wait_for(
          [&] {
            const auto [lines, n] = counted();
            periods = n;
            // Waits on lines, not on the count, which can jump by more than one. With 10 lines
            // before, it needs 12, and the count returned is the last one read then.
            return lines >= before + 2;
          },
          60'000))
    return std::nullopt;
  return periods;
}

bool PrivateSession::play_into_microphone(const fs::path& wav) {
  // The session manager links no player to a source node: the tone's ports are linked by hand.
  auto player = Child::spawn(
      {"pw-cat", "--playback", "--target", "0", "-P", "{ node.name=qm-test-tone }", wav.string()},
      dir_ / "session.log");
  if (!player) return false;
  // Stopped first, before the server.
  children_.push_back(std::move(*player));
  // The player's ports appear only once it has connected, and pw-link can't link them earlier, so
  // the port list is polled for its right channel first.
  const bool ports = wait_for(
      [] {
        std::string out;
        return run({"pw-link", "-o"}, &out) &&
               out.find("qm-test-tone:output_FR") != std::string::npos;
      },
      kStartBoundMs);
  // Left goes to left and right to right, and the result is true only if both links were made. On
  // failure the player still belongs to the session and stops with it.
  return ports && run({"pw-link", "qm-test-tone:output_FL", "qm-test-mic:input_FL"}) &&
         run({"pw-link", "qm-test-tone:output_FR", "qm-test-mic:input_FR"});
}

}  // namespace qm_capture::testing
