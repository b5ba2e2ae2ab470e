// Waiting for a file system clock that stamps times coarsely to move past a stamp, so a change
// made next shows in a file's times.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>

namespace qm_mcp_test {

// Writes a file in `folder` (on the same file system) until it is stamped later than `stamp`.
inline void wait_for_file_clock_past(const std::filesystem::path& folder, const timespec& stamp) {
  const std::filesystem::path probe = folder / ".clock-probe";
  for (struct stat st{};;) {
    std::ofstream(probe) << 'x';
    ASSERT_EQ(::stat(probe.c_str(), &st), 0) << probe;
    if (std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec) > std::pair(stamp.tv_sec, stamp.tv_nsec))
      break;
  }
  std::filesystem::remove(probe);
}

}  // namespace qm_mcp_test
