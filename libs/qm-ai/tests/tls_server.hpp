// An https server on 127.0.0.1 for the client tests (Python's own server over TLS), serving the
// files of a folder with a certificate that a test authority, made for the run by openssl,
// signed for 127.0.0.1 and localhost. The client trusts that authority only through the
// setting that names it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm_ai_test {

// A child process ended with its value; its first line of output is kept.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line_.push_back(c);
    ::close(out[0]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& first_line() const { return line_; }

 private:
  pid_t pid_ = -1;
  std::string line_;
};

inline int run_quietly(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) line += "'" + a + "' ";
  return std::system((line + ">/dev/null 2>&1").c_str());
}

// `name`-ca.pem (the authority) and `name`-server.pem/.key (signed by it) in `dir`.
inline void make_authority(const std::filesystem::path& dir, const std::string& name) {
  const std::string ca = (dir / (name + "-ca")).native();
  ASSERT_EQ(
      run_quietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                   "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                   "/CN=" + name + " test authority", "-keyout", ca + ".key", "-out", ca + ".pem"}),
      0);
  const std::string server = (dir / (name + "-server")).native();
  ASSERT_EQ(run_quietly({"openssl", "req", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                         "-keyout", server + ".key", "-out", server + ".csr"}),
            0);
  const std::filesystem::path ext = dir / (name + ".ext");
  FILE* f = std::fopen(ext.c_str(), "w");
  std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\n", f);
  std::fclose(f);
  ASSERT_EQ(run_quietly({"openssl", "x509", "-req", "-in", server + ".csr", "-CA", ca + ".pem",
                         "-CAkey", ca + ".key", "-CAcreateserial", "-days", "2", "-extfile",
                         ext.native(), "-out", server + ".pem"}),
            0);
}

class TlsServer {
 public:
  // Serves `dir`/"served" with a certificate of the authority "ours" made in `dir`.
  explicit TlsServer(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(served());
    make_authority(dir_, "ours");
    static const char* script =
        "import functools, http.server, ssl, sys\n"
        "class H(http.server.SimpleHTTPRequestHandler):\n"
        "    def log_message(self, *a): pass\n"
        "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0),\n"
        "    functools.partial(H, directory=sys.argv[3]))\n"
        "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
        "c.load_cert_chain(sys.argv[1], sys.argv[2])\n"
        "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
        "print(s.server_address[1], flush=True)\n"
        "s.serve_forever()\n";
    child_ = std::make_unique<Child>(
        std::vector<std::string>{"python3", "-c", script, (dir_ / "ours-server.pem").native(),
                                 (dir_ / "ours-server.key").native(), served().native()});
    EXPECT_FALSE(child_->first_line().empty()) << "the TLS server didn't start";
  }
  std::filesystem::path served() const { return dir_ / "served"; }
  std::filesystem::path authority() const { return dir_ / "ours-ca.pem"; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + child_->first_line() + path;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Child> child_;
};

}  // namespace qm_ai_test
