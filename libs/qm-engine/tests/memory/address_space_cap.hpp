#pragma once

// Limits the process's address space to what it has mapped now and `room` more while it lives,
// as `ulimit -v` does to a process that has grown to its limit. The room is kept small and the
// work under it short: a sanitized program's own bookkeeping may not fail to map.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace qm_engine::testing {

class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(std::uint64_t room) {
    ::getrlimit(RLIMIT_AS, &before_);
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    rlimit cap = before_;
    cap.rlim_cur = pages * std::uint64_t(::sysconf(_SC_PAGESIZE)) + room;
    EXPECT_EQ(::setrlimit(RLIMIT_AS, &cap), 0);
  }
  ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &before_); }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

 private:
  rlimit before_{};
};

}  // namespace qm_engine::testing
