/*
 * Tests how file names and files on disk are read: the number in a recording's name,
 * percent-decoded text, and the entry made for a screenshot. The first two tests run tables of
 * plain strings. The third creates real files in a temporary folder, since times, sizes, sidecars
 * and links matter there, and removes the folder at the end.
 */
#include "qm/capture/file_names.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

namespace qm_capture {
namespace {

TEST(RecordingFileNumber, ReadsTheNumberOfPrefixDashNumberMp4OrMov) {
  // The number must fill the whole stretch between "screen-" and a lowercase .mp4 or .mov. Leading
  // zeros and one plus sign are accepted, a space or second dash isn't. 4294967295 is the largest
  // 32-bit value; one more gives no number instead of wrapping to 0.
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
  // Decoded output isn't scanned again, so %252F ends as %2F and not as a slash. Broken escapes
  // and plus signs stay as they are. The lone byte FF isn't valid UTF-8 and becomes the
  // replacement character, EF BF BD.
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

TEST(ScreenshotEntryOfFile, NamesTimesSizesAndMarksAsTheFilesSay) {
  char pattern[] = "/tmp/qm-capture-shots-XXXXXX";
  // mkdtemp writes the final name over the X's, which is why pattern is a writable array.
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::filesystem::path dir = pattern;
  std::ofstream(dir / "Shot 1.png") << "12345";
  std::ofstream(dir / "Shot 1 edited.png") << "1";
  std::ofstream(dir / "Marked.png") << "";
  std::ofstream(dir / "Marked.png.marks.json") << R"({"marks": [{"kind": "arrow"}]})";
  std::ofstream(dir / "Empty marks.png") << "";
  std::ofstream(dir / "Empty marks.png.marks.json") << R"({"marks": []})";
  std::ofstream(dir / ".hidden") << "";
  // The nanoseconds are chosen to tell cutting from rounding: 987654321 ns must give 987 ms, not
  // 988.
  const timespec times[2] = {{1700000000, 987654321}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "Shot 1.png").c_str(), times, 0), 0);

  const auto shot = screenshot_entry(dir / "Shot 1.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->name, "Shot 1");
  EXPECT_EQ(shot->path, (dir / "Shot 1.png").string());
  EXPECT_EQ(shot->modified_ms, 1700000000987u);
  EXPECT_EQ(shot->size_bytes, 5u);
  EXPECT_FALSE(shot->annotated);
  // Either sign is enough: the "edited" name has no sidecar, and "Marked" has a sidecar with one
  // mark. An empty marks list doesn't count.
  const std::pair<const char*, bool> annotated[] = {
      {"Shot 1 edited.png", true}, {"Marked.png", true}, {"Empty marks.png", false}};
  for (const auto& [name, expected] : annotated) {
    const auto e = screenshot_entry(dir / name);
    ASSERT_TRUE(e) << name;
    EXPECT_EQ(e->annotated, expected) << name;
  }
  // A leading dot starts the name, not an extension, so nothing is stripped.
  EXPECT_EQ(screenshot_entry(dir / ".hidden")->name, ".hidden");
  EXPECT_FALSE(screenshot_entry(dir / "missing.png"));
  // The link itself exists but its target doesn't, and that must give no entry.
  std::filesystem::create_symlink(dir / "gone.png", dir / "dangling.png");
  EXPECT_FALSE(screenshot_entry(dir / "dangling.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qm_capture
