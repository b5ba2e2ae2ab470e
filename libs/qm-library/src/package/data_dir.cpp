/*
 * Works out the folder for the program's own data, from XDG_DATA_HOME if it is usable and
 * otherwise from the home folder. It only builds the path and creates nothing.
 */
#include "qm/library/package/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qm_library {

namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, so a fixed size stands in.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, so `found` must be tested too. `pw_dir`
  // points into `buf`; the returned path copies it before `buf` goes away.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  if (const char* profile = std::getenv("USERPROFILE"); profile && *profile) return profile;
  return {};
}

}  // namespace

std::filesystem::path data_dir() {
  std::filesystem::path base;
  // A relative value is ignored, as the XDG base directory rules ask.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    base = xdg;
  else
    base = home_dir() / ".local/share";
  return base / "app.quillmont";
}

}  // namespace qm_library
