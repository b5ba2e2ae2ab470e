// Shared pieces of the package and lock tests: snapshots, projects and children.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/uuid.hpp"
#include "support/scratch.hpp"

namespace qm_package_test {

namespace fs = std::filesystem;
using qm_core::model::project::Project;
using qm_library_test::names_in;
using qm_library_test::read_bytes;
using qm_library_test::ScratchDir;
using qm_library_test::write_bytes;

// Every entry under `root` with its bytes (folders as "<dir>"), to show that nothing changed.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string key = fs::relative(e.path(), root).string();
    out[key] = e.is_symlink()     ? "<link " + fs::read_symlink(e.path()).string() + ">"
               : e.is_directory() ? std::string("<dir>")
                                  : read_bytes(e.path());
  }
  return out;
}

// A small valid project with a fixed id.
inline Project sample_project(std::string title = "Talk") {
  Project p = qm_core::model::project::new_project(std::move(title));
  p.id = *qm_core::rec::Uuid::parse("6f1c2a44-0b7e-4d52-9a51-3c2d1e0f9a10");
  return p;
}

// A forked child running a body whose answer comes back through a pipe.
struct Child {
  pid_t pid = -1;
  int answer = -1;
};

// Fork before starting threads: a child forked while other threads run may inherit a held
// lock.
inline Child spawn(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string out = body();
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// The child's answer, or why it died.
inline std::string finish(Child child) {
  if (child.pid < 0) return "could not fork";
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(child.answer, buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(child.answer);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (!WIFEXITED(status)) return out + " (child died, status " + std::to_string(status) + ")";
  return out;
}

inline std::string in_child(const std::function<std::string()>& body) {
  return finish(spawn(body));
}

// In a child: gives up the power to pass permission bits (a root test run has it) by entering
// a new user namespace where the files' owner is not mapped. `still_allowed` tries what the
// bits should now stop. Answers an empty text, or why it cannot, for GTEST_SKIP.
inline std::string drop_permission_override(const std::function<bool()>& still_allowed) {
  if (::geteuid() == 0 && ::unshare(CLONE_NEWUSER) != 0)
    return "running as root and cannot enter a user namespace, so permission bits do not "
           "stop this process";
  if (still_allowed()) return "this process passes permission bits (it has CAP_DAC_OVERRIDE)";
  return {};
}

// The same, for a folder that should refuse new files.
inline std::string drop_write_override(const fs::path& read_only_dir) {
  return drop_permission_override([&] {
    const fs::path probe = read_only_dir / ".probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  });
}

}  // namespace qm_package_test
