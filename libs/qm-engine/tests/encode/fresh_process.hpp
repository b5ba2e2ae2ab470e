// A case about state a process keeps once (a folder set once for the whole run, a service
// started at its first use, a request read only as the program ends) runs its checks in a fresh
// process of its own test program, so what other cases of the same run did first can't decide
// its outcome, and what it leaves behind reaches no case after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "encode/media_tools.hpp"

namespace qm_engine::encode::testing {

// True in the fresh process: the caller goes on with the case's checks there. In the first
// process this runs the current case alone in a fresh process of this program, expects it to
// pass, and returns false: the caller returns at once.
//   if (!in_fresh_process()) return;
inline bool in_fresh_process() {
  constexpr const char* kMarker = "QM_TEST_IN_FRESH_PROCESS";
  if (std::getenv(kMarker)) return true;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const ChildResult child =
      run({"env", std::string(kMarker) + "=1",
           std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
  EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
  EXPECT_NE(child.out.find("[  PASSED  ] 1 test."), std::string::npos) << child.out;
  return false;
}

}  // namespace qm_engine::encode::testing
