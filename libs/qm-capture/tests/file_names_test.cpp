#include "qm/capture/file_names.hpp"

#include <gtest/gtest.h>

namespace qm_capture {
namespace {

TEST(RecordingFileNumber, ReadsTheNumberOfPrefixDashNumberMp4OrMov) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"/any/folder/screen-1.mp4", 1},
      {"screen-10.mov", 10},
      {"screen-007.mp4", 7},
      {"screen-+3.mp4", 3},
      {"screen-4294967295.mp4", 4294967295u},
      {"screen-4294967296.mp4", std::nullopt},
      {"screen.mp4", std::nullopt},
      {"screen-.mp4", std::nullopt},
      {"screen-1.MP4", std::nullopt},
      {"screen-1.mkv", std::nullopt},
      {"screen-1.input.json", std::nullopt},
      {"screen-1.cut-off.mp4", std::nullopt},
      {"screen-a.mp4", std::nullopt},
      {"screen--1.mp4", std::nullopt},
      {"screen- 1.mp4", std::nullopt},
      {"screen_1.mp4", std::nullopt},
      {"screens-1.mp4", std::nullopt},
      {"broll-2.mp4", std::nullopt},
      {"screen-1", std::nullopt},
      {"/screen-1.mp4/", std::nullopt},
  };
  for (const auto& [path, number] : cases)
    EXPECT_EQ(recording_file_number(path, "screen"), number) << path;
  EXPECT_EQ(recording_file_number("mic-2.mp4", "mic"), 2u);
}

TEST(PercentDecode, DecodesEachEscapeOnceAndLeavesTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"%2Fhome%2Fme%2Fshot.png", "/home/me/shot.png"},
      {"a+b", "a+b"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%252F", "%2F"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_text(in), out) << in;
}

}  // namespace
}  // namespace qm_capture
