// LUT files read for the render path: the reader's errors, the 64 MiB limit checked before
// reading, and one warning per path that cannot be read; grades baked into tables and
// written as ".cube" files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "compositor/references.hpp"
#include "qm/core/logic/grade_bake.hpp"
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

TEST(GradeTables, GradesNameTheirFileOrABakedTable) {
  const auto dir = work_dir();
  const std::string path = (dir / "two.cube").string();
  std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  qm_core::model::clip::ColorGrade plain;
  EXPECT_EQ(grade_table_name(plain), std::nullopt);
  plain.lut = qm_core::model::clip::LutRef{path, "two", 2, 100, false};
  plain.brightness = 30;  // a slider alone is the shader's: the file is used as it is
  EXPECT_EQ(grade_table_name(plain), path);

  qm_core::model::clip::ColorGrade toned = plain;
  toned.exposure = 50;
  const auto name = grade_table_name(toned);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, qm_core::logic::grade_bake::bake_key(toned));
  const auto table = table_for_name(*name);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size, 33u);
  const std::vector<float> values(table->values.begin(), table->values.end());
  const auto base = file_table(path);
  EXPECT_EQ(values, qm_core::logic::grade_bake::bake_lut(
                        toned, qm_core::logic::grade_bake::LutView{base->size, base->values}, 33));

  // A missing file: the rest of the grade is baked without it, with the file's one warning.
  qm_core::model::clip::ColorGrade lost = toned;
  lost.lut->path = (dir / "missing.cube").string();
  ::testing::internal::CaptureStderr();
  const auto lost_name = grade_table_name(lost);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("couldn't be read"), std::string::npos);
  ASSERT_TRUE(lost_name.has_value());
  const auto lost_table = table_for_name(*lost_name);
  ASSERT_NE(lost_table, nullptr);
  EXPECT_EQ(lost_table->values, qm_core::logic::grade_bake::bake_lut(lost, std::nullopt, 33));
}

TEST(GradeTables, TheLeastRecentlyUsedOfTwentyFiveGoes) {
  std::vector<qm_core::model::clip::ColorGrade> grades(25);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < grades.size(); ++i) {
    grades[i].exposure = float(i + 1);
    if (i < 24) names.push_back(*grade_table_name(grades[i]));
  }
  // Using the first again makes the second the oldest.
  EXPECT_EQ(grade_table_name(grades[0]), names[0]);
  names.push_back(*grade_table_name(grades[24]));
  EXPECT_NE(table_for_name(names[0]), nullptr);
  EXPECT_EQ(table_for_name(names[1]), nullptr);
  for (std::size_t i = 2; i < names.size(); ++i) EXPECT_NE(table_for_name(names[i]), nullptr) << i;
  // A grade that left the list is baked again when it is used.
  EXPECT_EQ(grade_table_name(grades[1]), names[1]);
  EXPECT_NE(table_for_name(names[1]), nullptr);
}

// A grade written as a ".cube" file and applied by ffmpeg's lut3d matches ffmpeg's own filters
// for the same colour operations.
TEST(GradeTables, CubeFilesAgreeWithFfmpeg) {
  namespace ref = qm_engine::compositor::testing;
  const auto dir = work_dir();
  const std::string source = "testsrc2=s=320x180:r=1";
  struct Case {
    const char* name;
    qm_core::model::clip::ColorGrade grade;
    std::string reference;
  };
  qm_core::model::clip::ColorGrade brighter;
  brighter.exposure = 50;  // twice the light
  qm_core::model::clip::ColorGrade mono;
  mono.look = "mono";  // Rec. 709 grey, contrast 1.1 about the middle
  const Case cases[] = {
      {"exposure", brighter, "format=rgb24,colorchannelmixer=rr=2:gg=2:bb=2"},
      {"mono", mono,
       "format=rgb24,colorchannelmixer=rr=0.2126:rg=0.7152:rb=0.0722:gr=0.2126:gg=0.7152:"
       "gb=0.0722:br=0.2126:bg=0.7152:bb=0.0722,"
       "lutrgb=r='clipval*1.1-12.75':g='clipval*1.1-12.75':b='clipval*1.1-12.75'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cube = dir / (std::string(c.name) + ".cube");
    std::ofstream(cube) << qm_core::logic::grade_bake::cube_text(c.grade, std::nullopt, c.name);
    const auto ours = ref::ffmpeg_frame(
        dir, source, "format=rgb24,lut3d=file=" + cube.string() + ":interp=trilinear",
        std::string(c.name) + ".lut.rgb");
    const auto theirs =
        ref::ffmpeg_frame(dir, source, c.reference, std::string(c.name) + ".ref.rgb");
    ASSERT_EQ(ours.size(), std::size_t{320} * 180 * 3);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 40.0);
    RecordProperty(std::string(c.name) + "_psnr_db", std::to_string(db));
  }
}

}  // namespace
}  // namespace qm_engine::lut
