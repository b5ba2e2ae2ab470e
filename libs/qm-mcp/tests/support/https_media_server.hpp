// The test https server (support/https_media_server.py) on 127.0.0.1, reached by curl under the
// public-looking names media.example.test and other.example.test: its certificate is made for
// the run by openssl (it also names 127.0.0.1, so a redirect there that were followed would be
// answered and seen in the log). The downloads never read a curl configuration: they pin the
// connection themselves (see `fetch::testing::serve_names`) and trust the certificate through
// CURL_CA_BUNDLE (`certificate()`). A curl configuration in a private CURL_HOME pins both names to
// 127.0.0.1 and trusts it too, for curl commands a test makes itself. Nothing leaves this computer;
// even without the pin the reserved ".test" names resolve nowhere.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "encode/media_tools.hpp"
#include "tools/media/fetch_download.hpp"

extern char** environ;

namespace qm_mcp_test {

class HttpsMediaServer {
 public:
  // Serves the files of dir/"served"; keeps its certificate, log and curl setup in `dir`.
  explicit HttpsMediaServer(std::filesystem::path dir) : dir_(std::move(dir)) {
    namespace fs = std::filesystem;
    fs::create_directories(served());
    const auto made = qm_engine::encode::testing::run(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=media.example.test", "-addext",
         "subjectAltName=DNS:media.example.test,DNS:other.example.test,IP:127.0.0.1", "-keyout",
         (dir_ / "key.pem").native(), "-out", (dir_ / "cert.pem").native()});
    EXPECT_EQ(made.exit_code, 0) << made.err;

    // The server reads its standard input to the end, so it stops with this process however
    // this process ends.
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    const std::string script = std::string(QM_TEST_SOURCE_DIR) + "/support/https_media_server.py";
    std::vector<std::string> argv = {"python3",
                                     script,
                                     (dir_ / "cert.pem").native(),
                                     (dir_ / "key.pem").native(),
                                     served().native(),
                                     log_path().native()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    keep_alive_ = in[1];
    EXPECT_EQ(spawned, 0);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    EXPECT_GT(port_, 0) << "the test server didn't start";

    // The downloads look names up themselves and pin the connection: the two names count as a
    // documentation address and are reached here.
    qm_mcp::fetch::testing::serve_names({"media.example.test", "other.example.test"}, "192.0.2.10",
                                        "127.0.0.1");
    fs::create_directories(curl_home());
    std::ofstream rc(curl_home() / ".curlrc");
    for (const char* host : {"media.example.test", "other.example.test"})
      rc << "resolve = \"" << host << ":" << port_ << ":127.0.0.1\"\n";
    rc << "cacert = \"" << (dir_ / "cert.pem").native() << "\"\n";
  }
  HttpsMediaServer(const HttpsMediaServer&) = delete;
  HttpsMediaServer& operator=(const HttpsMediaServer&) = delete;
  ~HttpsMediaServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (keep_alive_ >= 0) ::close(keep_alive_);
  }

  std::filesystem::path served() const { return dir_ / "served"; }
  std::filesystem::path curl_home() const { return dir_ / "curl-home"; }
  std::filesystem::path certificate() const { return dir_ / "cert.pem"; }
  int port() const { return port_; }
  std::string url(std::string_view path, std::string_view host = "media.example.test") const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }
  // The paths asked for so far, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::filesystem::path log_path() const { return dir_ / "requests.log"; }
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int keep_alive_ = -1;
  int port_ = 0;
};

}  // namespace qm_mcp_test
