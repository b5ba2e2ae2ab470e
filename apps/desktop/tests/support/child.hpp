// Outside programs (ffprobe, du) run from tests: an argument vector, no shell, standard output
// gathered.
#pragma once

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace qm_desktop::testing {

struct ChildOutput {
  int status = -1;
  std::string out;
};

inline ChildOutput run_child(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ChildOutput result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    result.out.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// ffprobe's codec, width and height of a picture file, as "codec,width,height\n".
inline std::string probe_picture(const std::string& file) {
  return run_child({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height",
                    "-of", "csv=p=0", file})
      .out;
}

}  // namespace qm_desktop::testing
