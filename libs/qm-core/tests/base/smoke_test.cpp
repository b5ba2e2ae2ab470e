/*
 * Checks that the core library links and reports its own name and a version of three dotted
 * numbers.
 */
#include "qm/core/version.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::MatchesRegex;

TEST(CoreSmoke, NamesItself) { EXPECT_EQ(qm_core::library_name(), "qm-core"); }

TEST(CoreSmoke, VersionIsMajorMinorPatch) {
  EXPECT_THAT(std::string(qm_core::version()), MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
}

}  // namespace
