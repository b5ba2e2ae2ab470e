/*
 * Feeds synthetic frames and their share of the sound to a video encoder until the file is
 * finished, and separately runs a callback in a forked process so that its limits never touch the
 * test process. The callback's text returns through a pipe.
 */
#include "encode/writer_fixture.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "encode/media_tools.hpp"

namespace qm_engine::encode::testing {

std::expected<std::optional<AudioTrackSummary>, EncoderError> write_file(const WriteJob& job) {
  auto enc = VideoEncoder::open(job.settings);
  if (!enc) return std::unexpected(enc.error());
  enc->set_peak_guard(job.guard_passes, job.ceiling_db);
  const std::size_t fps = std::max<std::uint32_t>(job.settings.fps, 1);
  // Floats per frame for two channels at 48 kHz: 96000 / 30 = 3200 at 30 fps, or 1600 stereo
  // pairs.
  const std::size_t chunk = 2 * 48000 / fps;
  std::size_t at = 0;
  for (int i = 0; i < job.frames; ++i) {
    const SyntheticFrame f = synthetic_frame(job.settings.width, job.settings.height, i);
    if (auto ok = enc->write_frame(f.view()); !ok) return std::unexpected(ok.error());
    // The last frame takes all the sound left, including what the rounded-down division left over.
    const std::size_t end =
        i + 1 == job.frames ? job.sound.size() : std::min(job.sound.size(), at + chunk);
    if (end > at) {
      if (auto ok = enc->write_audio(std::span(job.sound).subspan(at, end - at)); !ok)
        return std::unexpected(ok.error());
      at = end;
    }
  }
  return std::move(*enc).finish();
}

std::string in_child(const ChildLimits& limits, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (limits.unprivileged && ::unshare(CLONE_NEWUSER) != 0) ::_exit(3);
    if (limits.file_size) {
      // Past the limit a write fails with EFBIG instead of the signal ending the process.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{*limits.file_size, *limits.file_size};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(4);
    }
    const std::string text = body();
    [[maybe_unused]] const auto n = ::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // Drained before waiting: a child with more text than the pipe holds would block in its write
  // and never exit.
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The setup exits 3 and 4 also end up as an empty string here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

}  // namespace qm_engine::encode::testing
