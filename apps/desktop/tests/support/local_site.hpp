// The test web server (support/local_site.py) on 127.0.0.1, serving a folder; it stops when
// this process closes its standard input, however the process ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm_desktop::testing {

// The constructor returns once the server has printed its first line, the port, so url() can be
// used straight away.
class LocalSite {
 public:
  explicit LocalSite(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    int in[2];
    int out[2];
    // Leaves pid_ at -1 and port_ at 0, so the destructor has no child to wait for.
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    const std::string script = std::string(QM_TEST_SOURCE_DIR) + "/support/local_site.py";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execlp("python3", "python3", script.c_str(), folder_.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::fcntl(in[1], F_SETFD, FD_CLOEXEC);
    // Nothing is written to it; closing it is the stop signal. Close-on-exec keeps programs
    // started later from holding it open, which would hide the end of input from the server.
    input_ = in[1];
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    // Stays 0 when the server ended without printing a number.
    port_ = std::atoi(line.c_str());
  }
  ~LocalSite() {
    // Must come before waitpid, or both sides would wait for each other.
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  LocalSite(const LocalSite&) = delete;
  LocalSite& operator=(const LocalSite&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
};

}  // namespace qm_desktop::testing
