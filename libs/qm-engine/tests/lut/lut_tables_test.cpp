// LUT files read for the render path: the reader's errors, the 64 MiB limit checked before
// reading, and one warning per path that cannot be read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qm/engine/lut/lut_tables.hpp"

namespace qm_engine::lut {
namespace {

std::filesystem::path work_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::path(QM_TEST_WORK_DIR) / "lut" /
             (std::string(info->name()) + "." + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(LutFiles, ReadsATableAndRefusesBadFiles) {
  const auto dir = work_dir();
  {
    std::ofstream(dir / "two.cube") << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                                       "0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    std::ofstream(dir / "short.cube") << "LUT_3D_SIZE 2\n0 0 0\n";
    // 70 MB without writing them: the size alone refuses the file.
    std::ofstream(dir / "huge.cube").close();
    std::filesystem::resize_file(dir / "huge.cube", 70'000'000);
  }
  const auto two = load_file(dir / "two.cube");
  ASSERT_TRUE(two.has_value()) << two.error();
  EXPECT_EQ(two->size, 2u);
  ASSERT_EQ(two->values.size(), 24u);
  EXPECT_EQ(two->values[3], 1.0f);  // the second entry is red: red runs fastest

  const struct {
    const char* file;
    const char* words;
  } bad[] = {{"missing.cube", "couldn't be opened"},
             {"huge.cube", "larger than 64 MB"},
             {"short.cube", ""}};
  for (const auto& b : bad) {
    const auto r = load_file(dir / b.file);
    ASSERT_FALSE(r.has_value()) << b.file;
    EXPECT_NE(r.error().find(b.words), std::string::npos) << r.error();
  }
}

TEST(LutFiles, AFailedPathWarnsOnceAndStaysFailed) {
  const auto dir = work_dir();
  const std::string path = (dir / "missing.cube").string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(file_table(path), nullptr);
  EXPECT_EQ(table_for_name(path), nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[lut] a project's LUT couldn't be read: This file couldn't be opened.\n");

  // Written later, the path still gives nothing for the life of the process.
  std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  EXPECT_EQ(file_table(path), nullptr);
}

TEST(LutFiles, TablesAreSharedPerPath) {
  const auto dir = work_dir();
  const std::string path = (dir / "two.cube").string();
  std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  const auto a = file_table(path);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(table_for_name(path), a);
  EXPECT_EQ(table_for_name("grade:0123456789abcdef"), nullptr);
}

}  // namespace
}  // namespace qm_engine::lut
