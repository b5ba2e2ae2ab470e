// The media fuzz targets' one file: the input's bytes under a chosen name in a private folder,
// each version with its own modification time, so the readers' caches (kept per path, size and
// time) never answer for an earlier input.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.hpp"

namespace qm_fuzz {

inline const std::string& scratch_folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/qm-fuzz-media-XXXXXX";
    if (!::mkdtemp(name)) fail("mkdtemp");
    return std::string(name);
  }();
  return folder;
}

inline std::string media_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  static std::int64_t version = 0;
  const std::string path = scratch_folder() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("open", path);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fail("write", path);
    done += static_cast<std::size_t>(n);
  }
  const timespec times[2] = {{++version, 0}, {version, 0}};
  ::futimens(fd, times);
  ::close(fd);
  return path;
}

}  // namespace qm_fuzz
