// A web server on the loopback address serving one folder (Python's own), the digest of a file
// as sha256sum gives it, and a command's output: the outside references of the tests.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace qm_ai::test {

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::filesystem::path root;
  explicit Server(std::filesystem::path folder) : root(std::move(folder)) {
    port = 20000 + getpid() % 20000;
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that died
      execlp("python3", "python3", "-m", "http.server", std::to_string(port).c_str(), "--bind",
             "127.0.0.1", "--directory", root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100; ++i) {  // until it answers
      if (std::system(
              ("curl -s -o /dev/null http://127.0.0.1:" + std::to_string(port) + "/").c_str()) == 0)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Server() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
  }
};

inline std::string sha256_of(const std::filesystem::path& p) {
  std::string cmd = "sha256sum " + p.string();
  std::string out(64, ' ');
  FILE* f = popen(cmd.c_str(), "r");
  auto n = fread(out.data(), 1, 64, f);
  pclose(f);
  out.resize(n);
  return out;
}

// What a command prints on its standard output.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  char buffer[65536];
  while (auto n = fread(buffer, 1, sizeof buffer, f)) out.append(buffer, n);
  pclose(f);
  return out;
}

}  // namespace qm_ai::test
